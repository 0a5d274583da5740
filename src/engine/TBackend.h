#pragma once

#include "engine/TRecord.h"
#include "engine/TableDef.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>
#include <optional>

// A row restriction on the leading fields of an order: every row whose leading fields
// lie between `low` and `high` in index order (either bound may be absent; a bound may
// name fewer fields than the order has).
struct TKeyRange
{
    QVariantList low;
    QVariantList high;
};

// What a cursor asks of its backend when it opens or refreshes.
struct TSelectSpec
{
    const TTableDef *table = nullptr;
    QList<int> fields;        // short fields to return, table field positions
    QList<int> orderFields;   // index fields, table field positions
    bool descending = false;
    bool caseInsensitive = true;
    std::optional<TKeyRange> range;          // on orderFields
    QList<QPair<int, QVariant>> equals;      // field = value (master links)
    std::optional<qint64> rowKey;            // one row only
    // The records to build: `rowWidth` values each, field i of `fields` at position
    // `targets[i]` (at i when `targets` is empty); the other positions stay null.
    int rowWidth = 0;
    QList<int> targets;

    int slotOf(int i) const { return targets.isEmpty() ? i : targets[i]; }
    int width() const { return rowWidth > 0 ? rowWidth : int(fields.size()); }
};

// One connection to one database. Implementations: SQLite for a local database folder,
// PostgreSQL for a server database. Every statement is parameterised; table and field
// names come only from the definitions. Every call throws EDatabaseError on failure.
//
// Rows are identified by a row key the backend assigns (the cursor's bookmark). Long
// fields (Memo, BLOB) never travel with `select`; `readLong` reads one value whole, and
// only when it holds no more than a limit of bytes, which the storage checks before the
// value is fetched.
// Each write is durable when the call returns.
class TBackend
{
    Q_DECLARE_TR_FUNCTIONS(TBackend)

public:
    virtual ~TBackend();

    virtual bool isReadOnly() const = 0;
    // True when the backend orders text exactly as FieldValues::compareText does.
    virtual bool ordersTextLikeClient() const = 0;

    virtual bool tableExists(const QString &tableName) = 0;
    // The table as stored: fields with their types and widths, and its indexes.
    virtual TTableDef describeTable(const QString &tableName) = 0;
    // Creates the table; with `overwrite` a table of the same name is replaced first.
    virtual void createTable(const TTableDef &def, bool overwrite) = 0;
    virtual qint64 countRows(const TTableDef &def) = 0;

    // Appends the selected records to `records`, in order.
    virtual void select(const TSelectSpec &spec, std::vector<TRecord> &records) = 0;
    // The value, or when it holds more than `limit` bytes (-1: no limit) only its size, as
    // FieldValues::oversize(bytes); a limit of 0 thus asks for the size alone.
    virtual QVariant readLong(const TTableDef &def, int field, qint64 rowKey, qint64 limit) = 0;
    // The long values of several rows, in the order of `rowKeys`, bounded as readLong's;
    // a row that is gone gives null. Backends may read them in one round trip.
    virtual QVariantList readLongMany(const TTableDef &def, int field, const QList<qint64> &rowKeys, qint64 limit);

    // Stores a new row with the given fields. When the table has an AutoInc field whose
    // value is null or 0, the backend assigns the next counter value and returns it in
    // `assignedAutoInc`; a non-zero given value is stored as it is and leaves the counter
    // alone. Returns the new row key; `version` (when given) receives the row's version.
    virtual qint64 insertRow(const TTableDef &def, const QList<int> &fields, const QVariantList &values,
                             qint32 *assignedAutoInc, qint64 *version = nullptr) = 0;
    // With a `version` other than 0, the row is written only when it still has that
    // version (otherwise ERecordChanged, or EDatabaseError when it is gone), and
    // `version` receives the row's new one.
    virtual void updateRow(const TTableDef &def, qint64 rowKey, const QList<int> &fields,
                           const QVariantList &values, qint64 *version = nullptr) = 0;
    // Returns false when no such row exists (any more).
    virtual bool deleteRow(const TTableDef &def, qint64 rowKey) = 0;
    // The table's AutoInc counter becomes max(value, current counter).
    virtual void raiseAutoInc(const TTableDef &def, qint32 value) = 0;
    virtual qint32 autoIncCounter(const TTableDef &def) = 0;

    // An empty list when the stored database is sound, otherwise the problems found.
    virtual QStringList checkIntegrity() = 0;

    // Groups the changes that follow into one transaction that is committed, or rolled
    // back, as a whole: on disk all of it or none of it. Calls nest; only the outermost
    // begin and commit reach the database. A rollback at the outermost level rolls back at
    // once; a nested one marks the transaction for rollback, which happens at its
    // outermost end: a commit there rolls back and throws EDatabaseError.
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const { return m_transactionDepth > 0; }

    // The reads that follow share one read transaction, until releaseReads() or the next
    // change through this connection, which ends it first: on a local file one lock for
    // all of them rather than one for each statement, and a view that no other program
    // changes meanwhile. Nothing happens inside a transaction, nor on a backend without
    // that cost. For long runs of reads (a copy of the database).
    virtual void holdReads() {}
    virtual void releaseReads() {}

    // For filling a new table in bulk within a transaction: the table's indexes that allow
    // duplicates are dropped, to be made again by makePlainIndexes before the commit, so
    // that each is built once rather than kept up to date row by row. Unique indexes stay
    // and refuse a duplicate as it comes. A backend may keep the indexes throughout.
    virtual void dropPlainIndexes(const TTableDef &) {}
    virtual void makePlainIndexes(const TTableDef &) {}

    // Rows copied inside the backend from another database of the same schema: the local
    // database file `filePath` is attached for reading (outside a transaction). False when
    // this backend cannot; then copyRowFromSource copies nothing.
    virtual bool attachSource(const QString &filePath) { Q_UNUSED(filePath); return false; }
    virtual void detachSource() {}
    // Inserts into the table a copy of the attached source's row `sourceRowKey`, every field
    // as stored there except `fields`, which take `values`. Only when each long field holds
    // no more than `limits[field]` bytes (-1: no limit): otherwise, or when there is no such
    // row, nothing is copied and the result is empty. Returns the new row's key.
    virtual std::optional<qint64> copyRowFromSource(const TTableDef &def, qint64 sourceRowKey, const QList<int> &fields,
                                                    const QVariantList &values, const QList<qint64> &limits)
    {
        Q_UNUSED(def); Q_UNUSED(sourceRowKey); Q_UNUSED(fields); Q_UNUSED(values); Q_UNUSED(limits);
        return std::nullopt;
    }
    // A change inside the transaction failed: its outermost end rolls back, and a commit
    // there throws, on every backend alike (PostgreSQL gives such a transaction up anyway).
    void markRollbackOnly() { if (m_transactionDepth > 0) m_rollbackOnly = true; }

    // How many long values were read through this connection (an oversized one, whose
    // size alone was read, is not counted).
    qint64 longReads() const { return m_longReads; }

protected:
    enum class TransactionCommand { Begin, Commit, Rollback };
    virtual void runTransactionCommand(TransactionCommand command) = 0;

    // The columns and values of a new row, and whether the backend must assign the
    // AutoInc value (it is null or 0, or not given): then `values[autoIncPos]` awaits it.
    struct InsertPlan
    {
        QList<int> fields;
        QVariantList values;
        int autoIncField = -1;
        int autoIncPos = -1;
        bool assign = false;
        // Whether assigning the counter needs a transaction of the insert's own: not
        // inside one the caller began.
        bool ownTransaction = false;
    };
    InsertPlan planInsert(const TTableDef &def, const QList<int> &fields, const QVariantList &values) const;

    qint64 m_longReads = 0;
    int m_transactionDepth = 0;
    bool m_rollbackOnly = false;

    // The name of the hidden column holding the row key.
    static constexpr const char *kRowKey = "_rk";
    // The table holding the AutoInc counters.
    static constexpr const char *kCounterTable = "_autoinc";
};
