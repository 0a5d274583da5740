/*
 * Holds one database's connection to a storage backend, along with the tables registered on it.
 * The backend is an SQLite file in an alias folder when the session's transport is local,
 * otherwise a PostgreSQL server. activate checks the session and folder and connects at once
 * unless the local file is missing, in which case backend() connects on first use. Row changes are
 * published to every active registered table. Inside a transaction their keys are journalled, so a
 * rollback or failed commit makes the tables read those rows again.
 */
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
#include <QSet>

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
    // deactivate closes the tables first; they are then detached so none keeps pointing at this
    // database.
    deactivate();
    for (TTable *table : std::as_const(m_dataSets))
        table->setDatabase(nullptr);
}

void TDatabase::setAliasName(const QString &alias)
{
    // The alias picks the folder or server, so it can change only while inactive.
    if (m_active)
        throw EDatabaseError(tr("Cannot change the alias of an active database"));
    m_aliasName = alias;
}

void TDatabase::setReadOnly(bool readOnly)
{
    if (m_active)
        throw EDatabaseError(tr("Cannot change an active database to read-only or back"));
    m_readOnly = readOnly;
}

bool TDatabase::isLocal() const
{
    // A missing session or transport counts as not local.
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
    // Once connected the backend's own answer wins; before that it is the flag or a read-only
    // local file.
    if (m_backend)
        return m_backend->isReadOnly();
    return m_readOnly || (isLocal() && FileFacts::isReadOnlyFile(localFilePath(folder())));
}

void TDatabase::activate()
{
    if (m_active)
        return;
    if (!m_session || !m_session->active())
        throw EDatabaseError(tr("Database %1: its session is not active").arg(m_databaseName));
    if (isLocal()) {
        if (!m_session->isAlias(m_aliasName))
            throw EDatabaseError(tr("Unknown alias %1").arg(m_aliasName));
        const QString dir = folder();
        if (!QFileInfo(dir).isDir())
            throw EDatabaseError(tr("The folder %1 does not exist").arg(QDir::toNativeSeparators(dir)));
        // A missing local file leaves the backend unset while the database still becomes active.
        if (QFileInfo::exists(localFilePath(dir)))
            connect();
    } else {
        connect();
    }
    // Any check or connect that throws leaves the database inactive.
    m_active = true;
}

void TDatabase::deactivate()
{
    closeDataSets();
    m_backend.reset();
    m_journal.clear();
    m_active = false;
}

void TDatabase::connect()
{
    // Without a schema an empty TSchema is passed.
    if (isLocal())
        m_backend = std::make_unique<SqliteBackend>(localFilePath(folder()), m_readOnly, m_createFiles,
                                                    m_schema ? *m_schema : TSchema());
    else
        m_backend = connectServer();
}

std::unique_ptr<TBackend> TDatabase::connectServer()
{
    // The password goes to this one connection and is forgotten whatever the outcome.
    TTransport *transport = m_session->transport();
    try {
        auto server = std::make_unique<PgBackend>(transport->serverName(), m_aliasName, transport->access());
        // The password is dropped as soon as the connection is made, before the schema check,
        // which can still throw.
        transport->forgetPassword();
        server->refuseForeignObjects(m_schema ? *m_schema : TSchema());
        return server;
    } catch (...) {
        transport->forgetPassword();
        throw;
    }
}

TBackend &TDatabase::backend()
{
    if (!m_active)
        throw EDatabaseError(tr("Database %1 is not active").arg(m_databaseName));
    // Connects on first use when activate left the backend unset.
    if (!m_backend)
        connect();
    return *m_backend;
}

const TTableDef &TDatabase::tableDef(const QString &tableName) const
{
    const TTableDef *def = m_schema ? m_schema->table(tableName) : nullptr;
    if (!def)
        throw EDatabaseError(tr("Table %1 is not defined").arg(tableName));
    return *def;
}

void TDatabase::setReadLimit(const QString &tableName, const QString &fieldName, qint64 bytes)
{
    // The key is lowercased, so table and field names match regardless of case; setting the same
    // pair again replaces the limit.
    m_readLimits.insert((tableName + QLatin1Char('.') + fieldName).toLower(), bytes);
}

qint64 TDatabase::readLimit(const TTableDef &def, int field) const
{
    const TFieldDef &f = def.fields[field];
    // With no limit set here the field definition's own readLimit applies.
    return m_readLimits.value((def.name + QLatin1Char('.') + f.name).toLower(), f.readLimit);
}

void TDatabase::createTable(const TTableDef &def, bool overwrite)
{
    backend().createTable(def, overwrite);
}

void TDatabase::closeDataSets()
{
    // Closing can unregister tables, so a copy is walked.
    const QList<TTable *> tables = m_dataSets;
    for (TTable *table : tables)
        table->close();
}

void TDatabase::registerDataSet(TTable *table)
{
    // Registering twice keeps a single entry.
    if (!m_dataSets.contains(table))
        m_dataSets.append(table);
}

void TDatabase::unregisterDataSet(TTable *table)
{
    m_dataSets.removeAll(table);
}

// -- the change feed

void TDatabase::publish(const QString &tableName, const TRowChange &change)
{
    if (++m_generation == 0)
        m_generation = 1;  // 0 means "never calculated"
    // Resync changes are not journalled, so the resyncs undoJournal publishes add nothing to the
    // journal.
    if (m_backend && m_backend->inTransaction() && change.kind != TRowChange::Kind::Resync)
        m_journal.append({tableName, change.key});
    std::exception_ptr error;
    // The copy is walked, and tables removed during delivery are skipped by the contains check.
    const QList<TTable *> tables = m_dataSets;
    for (TTable *table : tables) {
        if (!m_dataSets.contains(table) || !table->active())
            continue;
        try {
            // Tables with another name, compared case-insensitively, are told their calculated
            // values may have changed.
            if (table->tableName().compare(tableName, Qt::CaseInsensitive) == 0)
                table->applyChange(change);
            else
                table->calculatedValuesChanged();
        } catch (...) {
            // Every table still receives the change; only the first exception is rethrown once all
            // are done.
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

void TDatabase::beginTransaction()
{
    // The journal is cleared only when no transaction is open yet, so entries from an open one
    // stay.
    if (!backend().inTransaction())
        m_journal.clear();
    backend().beginTransaction();
}

void TDatabase::commitTransaction()
{
    TBackend &b = backend();
    try {
        b.commitTransaction();
    } catch (...) {
        // When the failed commit left no transaction open the storage undid the changes, so
        // cursors resync; otherwise the journal is kept.
        if (!b.inTransaction())
            undoJournal();
        throw;
    }
    // When a transaction is still open afterwards, the journal is kept.
    if (!b.inTransaction())
        m_journal.clear();
}

void TDatabase::rollbackTransaction()
{
    TBackend &b = backend();
    b.rollbackTransaction();
    if (!b.inTransaction())
        undoJournal();
}

void TDatabase::undoJournal()
{
    // The rows are as they were before the transaction: every cursor reads each changed
    // row again, newest change first, or drops it when it is gone.
    const QList<QPair<QString, qint64>> journal = std::exchange(m_journal, {});
    QSet<QPair<QString, qint64>> done;
    std::exception_ptr error;
    for (auto it = journal.crbegin(); it != journal.crend(); ++it) {
        // Each table and key pair is resynced once, newest first, so [(A,1),(A,2),(A,1)] resyncs A
        // 1, then A 2.
        if (done.contains(*it))
            continue;
        done.insert(*it);
        TRowChange change;
        change.kind = TRowChange::Kind::Resync;
        change.key = it->second;
        try {
            publish(it->first, change);
        } catch (...) {
            // Every pair is still resynced; the first error is rethrown at the end.
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}
