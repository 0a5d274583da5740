#pragma once

#include "engine/TBackend.h"
#include "engine/TDataSet.h"
#include "engine/TDataSource.h"
#include "engine/TRowChange.h"

#include <QPointer>

#include <optional>

class TDatabase;
class TDataSource;

// A cursor on one table of a database. Several may be open on the same table, each with
// its own current record, order, range and master link. They are live: what one stores is
// announced through the database's change feed (see TDatabase), and every other open
// cursor on the table places, changes or drops that record in its own rows at once, by its
// own order, range, master link and filter, without reading the table again. What other
// programs store (other users of a server database) appears on refresh().
//
// Opening reads the row keys and the short fields of every record in scope in one query;
// Memo and BLOB values are read only when asked for, so opening a cursor on a table of
// large pictures reads none of them.
//
// Order: an index chosen by name, or by its leading fields; with neither, the order in
// which records were stored. Changing it while open keeps the current record.
//
// Master link: with a master source and a master field, the cursor holds the records
// whose leading index field equals that field of the master's current record, and
// follows the master as it moves. A new record gets the master's value in that field.
// With the master closed or the value null, the cursor is empty.
class TTable : public TDataSet
{
    Q_OBJECT

public:
    explicit TTable(QObject *parent = nullptr);
    ~TTable() override;

    TDatabase *database() const { return m_database; }
    void setDatabase(TDatabase *database);
    const QString &tableName() const { return m_tableName; }
    void setTableName(const QString &tableName);
    // The subset of the table's fields this cursor shows; empty for all.
    void setFieldNames(const QStringList &names);
    const TTableDef &tableDef() const;

    const QString &indexName() const { return m_indexName; }
    void setIndexName(const QString &indexName);
    // Fields separated by ';': the index whose leading fields they are.
    const QString &indexFieldNames() const { return m_indexFieldNames; }
    void setIndexFieldNames(const QString &fieldNames);

    // Restricts the cursor to the records whose leading index fields lie between `start`
    // and `end` (inclusive, in index order; a bound may name fewer fields than the index).
    void setRange(const QVariantList &start, const QVariantList &end);
    void cancelRange();
    bool hasRange() const { return m_range.has_value(); }

    TDataSource *masterSource() const { return m_masterSource; }
    void setMasterSource(TDataSource *source);
    const QString &masterFields() const { return m_masterField; }
    void setMasterFields(const QString &fieldName);

    // Moves to the record that is current in `other`, a cursor on the same table.
    void gotoCurrent(TTable &other);
    // The table's AutoInc counter becomes max(value, counter).
    void raiseAutoInc(qint32 value);

    bool canModify() const override;
    QVariantList valuesAt(const QList<int> &rows, int field) override;

    // Applies a change another cursor on this table made (called by the database's feed).
    void applyChange(const TRowChange &change);
    // Tells the data sources that calculated values may read differently (something in
    // another table of the database changed); only when the table has calculated fields.
    void calculatedValuesChanged();

protected:
    QList<TFieldDef> dataFieldDefs() const override;
    void doOpen() override;
    void loadRecords(std::vector<TRecord> &records) override;
    QVariant readLongValue(const TRecord &record, int field) override;
    qint64 oversizeOf(const TRecord &record, int field) override;
    void storeInsert(TRecord &record, const QList<int> &changed) override;
    void storeUpdate(const TRecord &original, TRecord &record, const QList<int> &changed) override;
    void storeDelete(const TRecord &record) override;
    bool inScope(const TRecord &record) const override;
    QList<int> keyFields() const override { return m_keyFields; }
    bool keyOrderIsExact(int keyCount) const override;
    bool keyDescending() const override { return m_descending; }
    void initNewRecord(TRecord &record) override;
    quint32 calcGeneration() const override;
    void announceInsert(const TRecord &record) override;
    void announceUpdate(const TRecord &record, const QList<int> &changed) override;
    void announceDelete(qint64 key) override;

private:
    // The record with `key` as this cursor holds records, read from the table; none when
    // the row is gone.
    std::optional<TRecord> fetchRow(qint64 key);
    // A record of this cursor made from a change's values; false when the change lacks a
    // field this cursor holds.
    bool recordFromChange(const TRowChange &change, TRecord &record) const;
    // Whether the fields of a change decide this cursor's order, range or link.
    bool changeTouchesScope(const TRowChange &change) const;
    TRowChange changeOf(TRowChange::Kind kind, const TRecord &record, const QList<int> &changed) const;
    void resolveOrder();
    void reorder();
    QVariant masterValue() const;
    void masterChanged(TField *field);
    // Whether the record lies on the range's side of one of its bounds.
    bool withinBound(const TRecord &record, const QVariantList &bound, bool lower) const;
    TBackend &backend() const;
    // Runs one change of the storage; a failure inside a transaction dooms the transaction.
    template <typename F>
    auto guarded(F change)
    {
        try {
            return change();
        } catch (...) {
            backend().markRollbackOnly();
            throw;
        }
    }
    // The short fields this cursor reads, for a select.
    TSelectSpec selectSpec() const;

    TDatabase *m_database = nullptr;
    QString m_tableName;
    QStringList m_fieldNames;
    QString m_indexName;
    QString m_indexFieldNames;
    std::optional<TKeyRange> m_range;

    QPointer<TDataSource> m_masterSource;
    QString m_masterField;
    QVariant m_masterValue;
    QMetaObject::Connection m_masterData, m_masterState;

    // Resolved on open.
    QList<int> m_defFields;      // table field position of each data field
    QList<int> m_orderFields;    // table field positions of the order
    QList<int> m_keyFields;      // the same as data field positions
    bool m_descending = false;
    bool m_caseInsensitive = true;
    qint32 m_assignedAutoInc = 0;  // by the last insert
};

// Lifts a table's range however the work that set it ends.
class TRangeGuard
{
public:
    explicit TRangeGuard(TTable &table) : m_table(table) {}
    ~TRangeGuard()
    {
        try {
            m_table.cancelRange();
        } catch (...) {
        }
    }
    TRangeGuard(const TRangeGuard &) = delete;
    TRangeGuard &operator=(const TRangeGuard &) = delete;

private:
    TTable &m_table;
};
