#include "engine/TDatabase.h"

#include "engine/EDatabaseError.h"
#include "engine/PgBackend.h"
#include "engine/SqliteBackend.h"
#include "engine/TTable.h"
#include "engine/TSession.h"
#include "engine/TTransport.h"
#include "platform/system/FileFacts.h"

#include <QDir>
#include <QFileInfo>

QString TDatabase::localFilePath(const QString &folder)
{
    return QDir(folder).filePath(QLatin1String(kLocalFileName));
}

TDatabase::TDatabase(QString databaseName, TSession *session)
    : m_databaseName(std::move(databaseName)), m_session(session)
{
}

TDatabase::~TDatabase()
{
    deactivate();
    for (TTable *table : std::as_const(m_dataSets))
        table->setDatabase(nullptr);
}

void TDatabase::setAliasName(const QString &alias)
{
    if (m_active)
        throw EDatabaseError(QStringLiteral("Cannot change the alias of an active database"));
    m_aliasName = alias;
}

void TDatabase::setReadOnly(bool readOnly)
{
    if (m_active)
        throw EDatabaseError(QStringLiteral("Cannot change an active database to read-only or back"));
    m_readOnly = readOnly;
}

bool TDatabase::isLocal() const
{
    return m_session && m_session->transport() && m_session->transport()->isLocal();
}

QString TDatabase::folder() const
{
    return isLocal() ? FileFacts::withTrailingSeparator(m_session->aliasPath(m_aliasName)) : QString();
}

QString TDatabase::serverName() const
{
    return isLocal() ? QString() : m_session->transport()->serverName();
}

bool TDatabase::isReadOnly() const
{
    if (m_backend)
        return m_backend->isReadOnly();
    return m_readOnly || (isLocal() && FileFacts::isReadOnlyFile(localFilePath(folder())));
}

void TDatabase::activate()
{
    if (m_active)
        return;
    if (!m_session || !m_session->active())
        throw EDatabaseError(QStringLiteral("Database %1: its session is not active").arg(m_databaseName));
    if (isLocal()) {
        if (!m_session->isAlias(m_aliasName))
            throw EDatabaseError(QStringLiteral("Unknown alias %1").arg(m_aliasName));
        const QString dir = folder();
        if (!QFileInfo(dir).isDir())
            throw EDatabaseError(QStringLiteral("The folder %1 does not exist").arg(QDir::toNativeSeparators(dir)));
        if (QFileInfo::exists(localFilePath(dir)))
            connect();
    } else {
        connect();
    }
    m_active = true;
}

void TDatabase::deactivate()
{
    closeDataSets();
    m_backend.reset();
    m_active = false;
}

void TDatabase::connect()
{
    if (isLocal())
        m_backend = std::make_unique<SqliteBackend>(localFilePath(folder()), m_readOnly, m_createFiles);
    else
        m_backend = std::make_unique<PgBackend>(m_session->transport()->serverName(), m_aliasName);
}

TBackend &TDatabase::backend()
{
    if (!m_active)
        throw EDatabaseError(QStringLiteral("Database %1 is not active").arg(m_databaseName));
    if (!m_backend)
        connect();
    return *m_backend;
}

const TTableDef &TDatabase::tableDef(const QString &tableName) const
{
    const TTableDef *def = m_schema ? m_schema->table(tableName) : nullptr;
    if (!def)
        throw EDatabaseError(QStringLiteral("Table %1 is not defined").arg(tableName));
    return *def;
}

void TDatabase::createTable(const TTableDef &def, bool overwrite)
{
    backend().createTable(def, overwrite);
}

void TDatabase::closeDataSets()
{
    const QList<TTable *> tables = m_dataSets;
    for (TTable *table : tables)
        table->close();
}

void TDatabase::registerDataSet(TTable *table)
{
    if (!m_dataSets.contains(table))
        m_dataSets.append(table);
}

void TDatabase::unregisterDataSet(TTable *table)
{
    m_dataSets.removeAll(table);
}
