#pragma once

#include <QString>

// The name under which a database's category settings are kept: a local folder path with
// every "\" and "/" replaced by ".", or a server name followed by a database name.
namespace DatabaseKey {
QString forFolder(const QString &path);
QString forServer(const QString &serverName, const QString &databaseName);
}
