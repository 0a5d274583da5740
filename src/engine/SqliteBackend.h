#pragma once

#include "engine/TBackend.h"

#include <QCoreApplication>
#include <QHash>

#include <memory>

class LocalDatabaseLock;

struct sqlite3;
struct sqlite3_blob;
struct sqlite3_stmt;

// A local database: every table in one SQLite file ("Images.FFD" in the folder).
//
// Guarantees:
// - The file is locked for the life of the connection: a second connection, from this
//   process or another, fails at once with an error instead of waiting. A read-only
//   connection takes a shared lock, so several programs may read one database.
// - Text indexes are in FieldValues' text order; a file built in another order is
//   re-sorted when it is opened writable.
// - Row keys are never reused: a bookmark never finds another record (tables created
//   before this rule may reuse the key of the last record after it is deleted).
// - Rollback journal with full synchronisation: each write is on disk when it returns,
//   and a process killed at any moment leaves a database that passes the integrity check.
// - Opened read-only (asked for, no write permission bit, or a read-only mount), nothing
//   is written and no side file is created.
// - A file's schema runs no code: triggers and views never run, the schema may not call
//   functions with side effects, and only the program's own schema is opened: every
//   table and index in the file must be one this program makes (or made in an earlier
//   version), with its definition word for word. Anything else (a trigger, a view, a
//   virtual table, an index over an expression, a table of someone else's) is refused
//   with an error naming it, before any statement reads or writes a table.
// - A new file can be read and written by its owner only (so can its journal).
class SqliteBackend final : public TBackend
{
    Q_DECLARE_TR_FUNCTIONS(SqliteBackend)

public:
    // Opens `filePath`. With `create`, a missing file is created; otherwise it must exist.
    // The file may hold the tables of `schema` (and the program's own bookkeeping) only.
    SqliteBackend(const QString &filePath, bool readOnly, bool create, const TSchema &schema);
    ~SqliteBackend() override;

    SqliteBackend(const SqliteBackend &) = delete;
    SqliteBackend &operator=(const SqliteBackend &) = delete;

    bool isReadOnly() const override { return m_readOnly; }
    // False only for a read-only file whose text indexes were built in another order.
    bool ordersTextLikeClient() const override { return m_textOrderCurrent; }

    bool tableExists(const QString &tableName) override;
    TTableDef describeTable(const QString &tableName) override;
    void createTable(const TTableDef &def, bool overwrite) override;
    qint64 countRows(const TTableDef &def) override;
    void select(const TSelectSpec &spec, std::vector<TRecord> &records) override;
    QVariant readLong(const TTableDef &def, int field, qint64 rowKey, qint64 limit) override;
    QVariantList readLongMany(const TTableDef &def, int field, const QList<qint64> &rowKeys, qint64 limit) override;
    qint64 insertRow(const TTableDef &def, const QList<int> &fields, const QVariantList &values,
                     qint32 *assignedAutoInc, qint64 *version = nullptr) override;
    void updateRow(const TTableDef &def, qint64 rowKey, const QList<int> &fields, const QVariantList &values,
                   qint64 *version = nullptr) override;
    bool deleteRow(const TTableDef &def, qint64 rowKey) override;
    void raiseAutoInc(const TTableDef &def, qint32 value) override;
    qint32 autoIncCounter(const TTableDef &def) override;
    QStringList checkIntegrity() override;
    void holdReads() override;
    void releaseReads() override;
    void dropPlainIndexes(const TTableDef &def) override;
    void makePlainIndexes(const TTableDef &def) override;
    bool attachSource(const QString &filePath) override;
    void detachSource() override;
    std::optional<qint64> copyRowFromSource(const TTableDef &def, qint64 sourceRowKey, const QList<int> &fields,
                                            const QVariantList &values, const QList<qint64> &limits) override;

protected:
    void runTransactionCommand(TransactionCommand command) override;

    static constexpr const char *kCollation = "KINSCOPE_CI";
    // Facts about the file: "text order" names the order its text indexes are built in.
    static constexpr const char *kMetaTable = "_meta";

private:
    class Statement;

    sqlite3_stmt *prepare(const QString &sql);
    void exec(const QString &sql);
    [[noreturn]] void fail(const QString &context, int rc) const;
    void checkWritable() const;
    // Before every change: the connection is writable, and reads held together let go.
    void beginChange();
    void bind(sqlite3_stmt *stmt, int pos, const TFieldDef &def, const QVariant &value);
    QVariant column(sqlite3_stmt *stmt, int col, TFieldType type) const;
    qint32 nextAutoInc(const TTableDef &def, int autoIncField);
    void selectPlain(const TSelectSpec &spec, std::vector<TRecord> &records);
    // One long value, bounded as readLong's; `found` is false when the row is gone. `blob`
    // is a handle kept open between the reads of one field (null at first).
    QVariant readBounded(sqlite3_blob *&blob, const TTableDef &def, const TFieldDef &f, qint64 rowKey, qint64 limit,
                         bool &found);
    // Whether the table was made before row keys were kept unique (no AUTOINCREMENT).
    bool keysMayBeReused(const TTableDef &def);
    // The key of a row just inserted into such a table, moved above every key given before.
    qint64 keepRowKeyUnique(const TTableDef &def, qint64 rowKey);
    bool bringTextOrderUpToDate();
    // Settings that keep a file's schema from running code; throws when they cannot be set.
    void guardAgainstTheFile();
    // Throws, naming the object, when the file's schema holds anything this program does
    // not make, or a table or index of ours whose definition is not the program's.
    void refuseForeignObjects(const TSchema &schema);

    QString m_path;
    sqlite3 *m_db = nullptr;
    std::unique_ptr<LocalDatabaseLock> m_lock;
    bool m_readOnly = false;
    bool m_textOrderCurrent = true;
    bool m_holdingReads = false;   // in a read transaction of holdReads()
    bool m_sourceAttached = false;
    QHash<QString, sqlite3_stmt *> m_statements;
    QHash<QString, bool> m_keysReused;   // per table: made without unique row keys
};
