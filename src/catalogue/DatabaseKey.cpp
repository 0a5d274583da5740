/*
 * Makes the settings key of a database: a folder path with each backslash and slash turned into a
 * dot, or the server name and database name joined with nothing between them.
 */
#include "catalogue/DatabaseKey.h"

namespace DatabaseKey {

QString forFolder(const QString &path)
{
    QString key = path;
    key.replace(QLatin1Char('\\'), QLatin1Char('.'));
    key.replace(QLatin1Char('/'), QLatin1Char('.'));
    return key;
}

QString forServer(const QString &serverName, const QString &databaseName)
{
    return serverName + databaseName;
}

} // namespace DatabaseKey
