#pragma once

#include "engine/TField.h"
#include "engine/TRecord.h"
#include "engine/TRowList.h"
#include "engine/TableDef.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TDataSource;

enum class TDataSetState { Inactive, Browse, Edit, Insert, CalcFields, Filter };

// A bookmark names one record of a data set for as long as the record exists.
using TBookmark = qint64;

// A cursor over an ordered list of records, with the classic data set contract.
//
// States and transitions:
//
//     Inactive --open()--> Browse --edit()------> Edit   --post()/cancel()--> Browse
//                          Browse --insert()----> Insert --post()/cancel()--> Browse
//                          Browse --close()-----> Inactive   (any state: pending edits are lost)
//
// CalcFields and Filter are transient: they hold while a calculation or filter handler
// runs on some record, which is then the active record.
//
// Invariants while active (checked by invariantViolation()):
// - the records are in the order of the data set (its index, then the key);
// - current() is -1 exactly when there are no records, otherwise a valid position;
// - every record passes the record filter when filtering is on (as it was when the record
//   was placed: a filter that depends on something else is applied again by refresh() or
//   by switching the filter or its handler);
// - the records in scope that the filter refused are held aside, hidden, in the same order
//   and kept current by every change as the records are; a record out of scope is in
//   neither. Switching the filter or its handler sorts the held records into records and
//   hidden ones again without reading the storage; refresh() reads it.
// - in Edit the buffer is a copy of the record being edited (named by its key, which stays
//   current while it exists) with the edits applied; in Insert the buffer is a new record
//   that is not among the records until it is posted.
//
// Moving, refreshing or searching while editing first posts the edits if anything was
// changed (and cancels an untouched insert), as the classic data sets do.
//
// Event order: insert: beforeInsert, (Insert state) onNewRecord, afterInsert;
// post: updateData to the controls, beforePost, required-field check, store, the change
// announced to the other cursors, afterPost; delete: beforeDelete (still in Edit when
// editing: a refusal keeps the edits), remove, announce, afterDelete. A handler that throws
// abandons the operation where it stands; a failed store leaves the data set in Edit or
// Insert with the edits kept.
//
// Records changed by someone else (syncRecord(), used by the change feed of stored
// tables) take their place in the order at once; the current record stays current (or,
// when it left, the record that took its position becomes current) and bookmarks stay
// valid. Data sources hear dataChanged(nullptr) when the current record changed and
// rowsChanged() when only other rows did.
//
// Calculated values are kept per record while the data set's calculation generation is
// unchanged; stored tables advance it whenever anything in their database changes, so a
// value looked up in another table is computed again when next read.
class TDataSet : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(TDataSet &)>;
    using FilterHandler = std::function<bool(TDataSet &)>;

    explicit TDataSet(QObject *parent = nullptr);
    ~TDataSet() override;

    // -- fields
    const QList<TField *> &fields() const { return m_fieldList; }
    int fieldCount() const { return int(m_fieldList.size()); }
    TField *findField(const QString &name) const;
    TField *fieldByName(const QString &name) const;  // throws when absent
    // Adds a calculated field; only while inactive.
    TField *addCalcField(const QString &name, TFieldType type, int size = 0);
    // Creates the fields if they do not exist yet. Fields live until the data set's
    // definition changes, so their pointers stay valid across close and open.
    void createFields();

    // -- life cycle
    void open();
    void close();
    bool active() const { return m_state != TDataSetState::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    TDataSetState state() const { return m_state; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    virtual bool canModify() const { return !m_readOnly; }

    // -- navigation
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int distance);
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return m_rows.empty(); }
    int recordCount() const { return m_rows.size(); }
    int recNo() const { return m_cur + 1; }   // 1-based; 0 when empty
    void setRecNo(int recNo);

    // -- positional access for views: row 0 .. rowCount()-1 in order, O(1)
    int rowCount() const { return m_rows.size(); }
    QVariant valueAt(int row, int field);
    // valueAt for several rows at once; stored long values are read in one go.
    virtual QVariantList valuesAt(const QList<int> &rows, int field);
    // Calls `f(row, value)` for every row in order, with the value valueAt(row, field)
    // gives; walking all rows this way costs less than asking row by row. `f` must not
    // change the data set.
    void forEachValue(int field, const std::function<void(int, const QVariant &)> &f);
    TBookmark bookmarkAt(int row) const { return m_rows[row].key; }
    // While inserting, the row at which a view shows the new record (the records from
    // that row on are shown one row lower): the current row for insert(), the end for
    // append(); -1 when not inserting.
    int insertRow() const;

    // -- bookmarks
    TBookmark bookmark() const;          // 0 when there is no current record
    bool bookmarkValid(TBookmark bookmark) const;
    bool gotoBookmark(TBookmark bookmark);
    int rowOf(TBookmark bookmark) const;  // -1 when absent
    static QString bookmarkToText(TBookmark bookmark);
    static TBookmark bookmarkFromText(const QString &text, bool *ok = nullptr);

    // -- searching
    // The first record, in order, whose leading key fields equal `key` (text without
    // regard to case). Moves there and returns true, or stays and returns false.
    bool findKey(const QVariantList &key);
    // The row findKey would move to, without moving; -1 when there is none.
    int findKeyRow(const QVariantList &key);
    // The first record whose field equals `value`; with `partial`, whose text starts with it.
    bool locate(const QString &fieldName, const QVariant &value, bool partial = false);

    // -- changes
    void insert();
    void append();
    void edit();
    void post();
    // While editing: the controls write what they hold into the record now (as a post
    // would first); throws what they throw.
    void updateRecord();
    void cancel();
    void deleteRecord();
    bool modified() const { return m_modified; }
    void refresh();
    // Posts changed edits, cancels an untouched insert.
    void checkBrowseMode();

    // -- controls
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // -- record filter, evaluated here for every record. Changing the handler while
    // filtering, or switching filtering, asks the filter about every held record again
    // (shown or hidden) and keeps the current record when it is still shown.
    void setOnFilterRecord(FilterHandler handler);
    const FilterHandler &onFilterRecord() const { return m_onFilter; }
    void setFiltered(bool filtered);
    // The filter's rules changed: asks it about every held record again, as a switch does,
    // without reading the storage (refresh() reads it).
    void filterAgain();
    bool filtered() const { return m_filtered; }

    // Marks every calculated value stale, so it is calculated again when next read.
    void invalidateCalcFields();

    // -- events; replaceable at run time
    Handler onNewRecord, beforeInsert, afterInsert, beforeEdit, beforePost, afterPost, beforeCancel,
        afterCancel, beforeDelete, afterDelete, onCalcFields, afterScroll, afterOpen, beforeClose;

    // -- used by TField
    QVariant fieldValue(int field);
    void setFieldValue(int field, const QVariant &value);
    // Why `field` cannot be changed in the active record: its stored long value is too
    // large to read. Empty when nothing stands in the way.
    QString changeRefusal(int field);

    // An empty text when the invariants above hold, otherwise the first one broken.
    QString invariantViolation() const;

signals:
    // Also sent while controls are disabled: for owners, not controls.
    void opened();
    void closed();

protected:
    // Subclasses describe their data fields and provide the records and their storage.
    virtual QList<TFieldDef> dataFieldDefs() const = 0;
    // Prepares opening (checks the storage); throws when the data set cannot open.
    virtual void doOpen() {}
    virtual void doClose() {}
    // Every record of the data set in order, before the record filter.
    virtual void loadRecords(std::vector<TRecord> &records) = 0;
    // A stored long value, or FieldValues::oversize(bytes) when it holds more than its
    // field may read.
    virtual QVariant readLongValue(const TRecord &record, int field) = 0;
    // The size of a stored long value that holds more than its field may read, without
    // reading it; 0 when it is within the limit (or there is none).
    virtual qint64 oversizeOf(const TRecord &, int) { return 0; }
    // Stores `record` as new; sets its key and any value the storage assigned.
    virtual void storeInsert(TRecord &record, const QList<int> &changed) = 0;
    virtual void storeUpdate(const TRecord &original, TRecord &record, const QList<int> &changed) = 0;
    virtual void storeDelete(const TRecord &record) = 0;
    // Order of records: negative, 0 or positive (ties are broken by key).
    virtual int compareOrder(const TRecord &a, const TRecord &b) const;
    // Whether a record belongs to this data set apart from the filter (range, master link).
    virtual bool inScope(const TRecord &) const { return true; }
    // Fields compared by findKey, and whether they sort as FieldValues::compare says.
    virtual QList<int> keyFields() const { return {}; }
    virtual bool keyOrderIsExact(int keyCount) const;
    virtual bool keyDescending() const { return false; }
    // Whether long values stay in the records (memory tables) or are read when asked.
    virtual bool keepsLongValues() const { return false; }
    // Values given to a new record before onNewRecord (master link fields).
    virtual void initNewRecord(TRecord &) {}

    // Reloads the records, keeping the current one when it still exists, or from the first.
    void reload(bool keepCurrent = true);
    // The record with `key` was changed elsewhere: `record` is its new content as this
    // data set holds it (long values absent), or null when it is gone. Places it by the
    // order, scope and filter, or drops it. A filter that throws keeps the record shown
    // and the error is thrown once the data set is consistent.
    void syncRecord(qint64 key, const TRecord *record);
    // Whether the record with `key` is held: among the records or hidden by the filter.
    bool holdsRecord(qint64 key) const { return m_rows.indexOf(key) >= 0 || m_hidden.indexOf(key) >= 0; }
    // A copy of the held record with `key`; only when holdsRecord(key).
    TRecord heldRecord(qint64 key) const
    {
        const int row = m_rows.indexOf(key);
        return row >= 0 ? m_rows[row] : m_hidden[m_hidden.indexOf(key)];
    }
    // The storage version of a held (or edited) record moved on without a value this data
    // set shows changing.
    void updateHeldVersion(qint64 key, qint64 version)
    {
        if (const int row = m_rows.indexOf(key); row >= 0)
            m_rows[row].version = version;
        else if (const int hidden = m_hidden.indexOf(key); hidden >= 0)
            m_hidden[hidden].version = version;
        if (key == m_editKey)
            m_editStored.version = version;
    }
    // The calculation generation: calculated values computed under another are stale.
    virtual quint32 calcGeneration() const { return 1; }
    // Tells the data sources that rows other than the current one may show other values.
    void notifyRowsChanged();
    // Called once a post or delete is stored and the data set is consistent again, before
    // its notices and after-handlers: stored tables announce the change to their peers.
    virtual void announceInsert(const TRecord &) {}
    virtual void announceUpdate(const TRecord &, const QList<int> &) {}
    virtual void announceDelete(qint64) {}
    // Drops the fields; the next open or createFields() makes them again. Inactive only.
    void clearFields();
    const TRecord *currentRecord() const;
    bool passesFilter(TRecord &record);

private:
    friend class TDataSource;
    void addSource(TDataSource *source);
    void removeSource(TDataSource *source);

    void setState(TDataSetState state);
    void checkActive() const;
    void checkCanModify() const;
    void beginInsert(bool atEnd);
    void moveTo(int row, bool notify);
    void applyLoadedRecords(std::vector<TRecord> &&loaded, TBookmark keep, int fallbackRow);
    // Takes `ordered`, numbered afresh, as the records, less those the filter refused
    // (`passes[i]` false; an empty `passes` refuses none), which are held hidden. The record
    // `keep` is current when shown, else the one at `fallbackRow` or the nearest.
    void settleRecords(std::vector<TRecord> &&ordered, const std::vector<char> &passes, TBookmark keep, int fallbackRow);
    void ensureCalc(TRecord &record);
    TRecord &activeRecord();
    // Where `record` goes in `rows` (the records or the hidden ones) by the order.
    int placementIn(const TRowList &rows, const TRecord &record) const;
    // Whether `record` precedes `other` in the order (ties broken by key).
    bool precedes(const TRecord &record, const TRecord &other) const;
    // Where a stored or changed record belongs: out of the data set (out of scope), hidden
    // (in scope, refused by the filter) or shown. A filter that throws counts as passing;
    // the error is kept in `error`.
    enum class Fate { Dropped, Hidden, Shown };
    Fate fateAfterChange(TRecord &record, std::exception_ptr &error);
    // Removes the hidden record with `key`, when there is one.
    void dropHidden(qint64 key);
    // Puts `record` among the records (`shown`) or the hidden ones, at its place in the
    // order and numbered between its neighbours among all held records; returns its row.
    int placeRecord(TRecord &&record, bool shown);
    // Asks the filter about every held record and sorts them into records and hidden ones
    // again, keeping the current record when it is still shown, as a reload would.
    void refilter();
    void rethrowAnnounced(std::exception_ptr error);
    template <typename Notice>
    void deliver(Notice notice);
    void notifyRecordChange();
    void notifyFieldChange(TField *field);
    void notifyStateChange();
    void notifyUpdateData();

    QList<TField *> m_fieldList;
    std::vector<std::unique_ptr<TField>> m_ownedFields;
    QList<TFieldDef> m_calcDefs;
    TRecord m_empty;                // what fields read when there is no record

    TDataSetState m_state = TDataSetState::Inactive;
    bool m_readOnly = false;
    TRowList m_rows;
    TRowList m_hidden;              // in scope, refused by the filter; in order
    // Whether the records' seq rises along the order of all held records, shown and hidden,
    // so that the two lists merge by it. Numbered afresh whenever the records are sorted
    // into the two lists; a record placed where its neighbours leave no number between
    // them clears it until then.
    bool m_seqValid = true;
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;

    TRecord m_buffer;               // the record being edited or inserted
    qint64 m_editKey = 0;           // the key of the record being edited
    // The record being edited as stored now; kept up to date by syncRecord() also when the
    // record left the rows (out of range or filtered out by another cursor's change).
    TRecord m_editStored;
    bool m_editGone = false;        // it was deleted elsewhere
    QList<bool> m_changed;          // per field, in the buffer
    bool m_modified = false;
    bool m_insertAtEnd = false;
    TRecord *m_override = nullptr;  // the record a calculation or filter runs on

    // Long values of the active stored record, read when asked.
    qint64 m_longKey = 0;
    QHash<int, QVariant> m_longValues;

    FilterHandler m_onFilter;
    bool m_filtered = false;

    QList<TDataSource *> m_sources;
    int m_disableCount = 0;
    bool m_pendingStateChange = false;
};
