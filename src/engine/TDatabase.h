#pragma once

#include "engine/TRowChange.h"
#include "engine/TableDef.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class TBackend;
class TTable;
class TSession;

// One database in a session: a local folder (through a session alias) or a database on
// a server (by its name). Table definitions come from the schema it is given.
//
// Only the program's own schema is opened: a database holding a table, index, trigger or
// anything else the program does not make is refused when it is connected, naming it,
// before any statement reads or writes a table.
//
// A local database locks its file while it is connected, so a second program opening the
// same folder fails with an error. Activation connects at once when the folder already
// holds a database, which is where that error shows; a folder without one is connected
// only when a table is first used, and the file is created then only when the database
// was told it may create files.
//
// The change feed. The database is the one place through which the cursors of a session
// hear each other: every post, delete or key change stored through one cursor is published
// here once it is stored, and handed, in the order the cursors were registered, to every
// other open cursor on the same table, which applies it to its own rows at once. A change
// has one life:
//
//     stored --publish()--> applied by every other cursor --> (in a transaction) journalled
//                                                         --> commit: forgotten
//                                                         --> rollback: Resync of each
//                                                             journalled row, to every
//                                                             cursor, newest first
//
// Every publish also advances the change generation, which marks every calculated value
// of every cursor stale (they may look values up in the table that changed) and tells the
// cursors with calculated fields on other tables that their rows may read differently.
// What the feed does not promise: changes made by other programs, or directly through
// the backend, are not seen until refresh(); a cursor that is closed hears nothing and
// reads afresh when it opens.
class TDatabase
{
    Q_DECLARE_TR_FUNCTIONS(TDatabase)

public:
    // The file that marks a local database folder and holds its tables.
    static constexpr const char *kLocalFileName = "Images.FFD";
    static QString localFilePath(const QString &folder);

    TDatabase(QString databaseName, TSession *session);
    ~TDatabase();

    TDatabase(const TDatabase &) = delete;
    TDatabase &operator=(const TDatabase &) = delete;

    const QString &databaseName() const { return m_databaseName; }
    TSession *session() const { return m_session; }
    // The alias of a local folder, or the name of the database on the server.
    const QString &aliasName() const { return m_aliasName; }
    void setAliasName(const QString &alias);
    void setSchema(const TSchema *schema) { m_schema = schema; }
    const TSchema *schema() const { return m_schema; }
    void setCreateFiles(bool create) { m_createFiles = create; }
    void setReadOnly(bool readOnly);

    bool active() const { return m_active; }
    void activate();     // throws EDatabaseError
    void deactivate();   // closes every data set first

    bool isLocal() const;
    QString folder() const;       // local only, with a trailing separator
    QString serverName() const;   // server only
    // Asked to be read-only, or the storage cannot be written.
    bool isReadOnly() const;

    // The connection; made on first use. Throws when the database cannot be reached.
    TBackend &backend();
    const TTableDef &tableDef(const QString &tableName) const;
    // The most bytes one read of a long field fetches: the field's own limit, unless one
    // was set here for this database (-1: no limit).
    void setReadLimit(const QString &tableName, const QString &fieldName, qint64 bytes);
    qint64 readLimit(const TTableDef &def, int field) const;
    void createTable(const TTableDef &def, bool overwrite);

    void closeDataSets();
    void registerDataSet(TTable *table);
    void unregisterDataSet(TTable *table);
    QList<TTable *> dataSets() const { return m_dataSets; }

    // -- the change feed
    // Hands a stored change to every other open cursor on `tableName`. Every cursor hears
    // it even when one of them fails (a record filter that throws); the first error is
    // thrown afterwards.
    void publish(const QString &tableName, const TRowChange &change);
    quint32 changeGeneration() const { return m_generation; }

    // -- transactions: the changes between begin and commit are stored all or none.
    // Calls nest; a rollback at any depth undoes the whole transaction at its outermost
    // end, where a commit then fails with an error instead of reporting success. After a
    // rollback every cursor holds the rows as stored again.
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();

private:
    void connect();
    // A connection to the server database, once its schema proved to be the program's own.
    std::unique_ptr<TBackend> connectServer();
    void undoJournal();

    QString m_databaseName;
    TSession *m_session;
    QString m_aliasName;
    const TSchema *m_schema = nullptr;
    bool m_createFiles = false;
    bool m_readOnly = false;
    bool m_active = false;
    std::unique_ptr<TBackend> m_backend;
    QHash<QString, qint64> m_readLimits;   // by "table.field", lower case
    QList<TTable *> m_dataSets;
    quint32 m_generation = 1;
    // The rows changed in the open transaction, in order.
    QList<QPair<QString, qint64>> m_journal;
};
