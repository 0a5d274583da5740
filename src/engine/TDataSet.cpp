/*
 * Implements the data set cursor. Fields come from the subclass's definitions, followed by the
 * calculated ones. The life cycle runs from open through edit, insert, post, cancel and delete to
 * close, and records changed by other cursors are put back in place. Records are held in two
 * ordered lists: m_rows, the shown records that m_cur indexes, and m_hidden, the in-scope records
 * the filter refused. Field reads go through activeRecord(), while calculation and filter handlers
 * run on a temporary override set by ActiveRecordScope. Errors from filters or announcements are
 * kept in an exception_ptr and rethrown only after the lists, the current row and the notices are
 * consistent again.
 */
#include "engine/TDataSet.h"

#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/TDataSource.h"

#include <algorithm>

namespace {

// Restores the active-record override and the state when a handler returns or throws.
class ActiveRecordScope
{
public:
    // Takes references to the data set's own slot and state, so the destructor writes back into
    // them. Nested scopes restore in reverse order, so an inner handler run leaves the outer
    // override and state as they were.
    ActiveRecordScope(TRecord *&slot, TRecord *record, TDataSetState &state, TDataSetState transient)
        : m_slot(slot), m_saved(slot), m_state(state), m_savedState(state)
    {
        m_slot = record;
        m_state = transient;
    }
    // Runs on normal return and during unwinding alike, so a throwing handler never leaves
    // CalcFields or Filter state behind.
    ~ActiveRecordScope()
    {
        m_slot = m_saved;
        m_state = m_savedState;
    }
    // A copy would hold the same references and restore a second time, so copying is refused.
    ActiveRecordScope(const ActiveRecordScope &) = delete;
    ActiveRecordScope &operator=(const ActiveRecordScope &) = delete;

private:
    TRecord *&m_slot;
    TRecord *m_saved;
    TDataSetState &m_state;
    TDataSetState m_savedState;
};

} // namespace

TDataSet::TDataSet(QObject *parent) : QObject(parent) {}

TDataSet::~TDataSet() = default;

// -- fields

TField *TDataSet::findField(const QString &name) const
{
    // Names are mostly asked for as they are spelt: an equal name needs no case folding.
    for (TField *f : m_fieldList)
        if (f->name() == name || f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

// Same lookup as findField(), but a missing name becomes an EDatabaseError carrying the data set's
// objectName().
TField *TDataSet::fieldByName(const QString &name) const
{
    TField *f = findField(name);
    if (!f)
        throw EDatabaseError(tr("%1: Field '%2' not found").arg(objectName(), name));
    return f;
}

// Before any field exists, only the definition is recorded and nullptr is returned; createFields()
// later places it after the data fields. Once fields exist, the field is made at once at the end
// of the list.
TField *TDataSet::addCalcField(const QString &name, TFieldType type, int size)
{
    if (active())
        throw EDatabaseError(tr("%1: Cannot add a field to an open data set").arg(objectName()));
    m_calcDefs.append(TFieldDef{name, type, size});
    if (m_fieldList.isEmpty())
        return nullptr;  // made with the other fields
    // fieldCount() before the append equals the new field's position in m_fieldList, which is the
    // index the field uses to read its value.
    auto field = std::make_unique<TField>(this, m_calcDefs.last(), TField::Kind::Calculated, fieldCount());
    m_fieldList.append(field.get());
    m_ownedFields.push_back(std::move(field));
    return m_fieldList.last();
}

// Data fields come first, then calculated ones. Each field's index is its position in
// m_ownedFields, and m_fieldList is filled from that vector in the same order, so the indexes
// match the list.
void TDataSet::createFields()
{
    if (!m_fieldList.isEmpty())
        return;
    const QList<TFieldDef> defs = dataFieldDefs();
    for (const TFieldDef &def : defs)
        m_ownedFields.push_back(std::make_unique<TField>(this, def, TField::Kind::Data, int(m_ownedFields.size())));
    for (const TFieldDef &def : std::as_const(m_calcDefs))
        m_ownedFields.push_back(std::make_unique<TField>(this, def, TField::Kind::Calculated, int(m_ownedFields.size())));
    for (const auto &f : m_ownedFields)
        m_fieldList.append(f.get());
}

// Destroys every TField made so far, so pointers handed out earlier no longer point at live
// fields. m_calcDefs is kept, so the calculated fields come back on the next createFields().
void TDataSet::clearFields()
{
    if (active())
        throw EDatabaseError(tr("%1: Cannot change the fields of an open data set").arg(objectName()));
    m_fieldList.clear();
    m_ownedFields.clear();
}

// -- life cycle

void TDataSet::setReadOnly(bool readOnly)
{
    // Setting the same value while open is allowed; only an actual change throws.
    if (active() && readOnly != m_readOnly)
        throw EDatabaseError(tr("%1: Cannot change the read-only state of an open data set").arg(objectName()));
    m_readOnly = readOnly;
}

void TDataSet::open()
{
    if (active())
        return;
    // The order is doOpen(), then fields, then an empty record sized to them. The state is Browse
    // before loading so that field reads made by a filter handler during loading see an active
    // data set.
    doOpen();
    createFields();
    m_empty = TRecord{0, QVariantList(fieldCount()), 0};
    m_state = TDataSetState::Browse;
    try {
        std::vector<TRecord> loaded;
        loadRecords(loaded);
        applyLoadedRecords(std::move(loaded), 0, 0);
    } catch (...) {
        // Undoes the partial open and calls doClose() to match doOpen(). The fields stay created.
        m_rows.clear();
        m_hidden.clear();
        m_cur = -1;
        m_state = TDataSetState::Inactive;
        doClose();
        throw;
    }
    // bof starts true; eof is true only when no record was loaded.
    m_bof = true;
    m_eof = m_rows.empty();
    emit opened();
    if (afterOpen)
        afterOpen(*this);
    notifyStateChange();
    notifyRecordChange();
}

// beforeClose runs while still active; if it throws, nothing is closed. Pending edits are
// discarded without beforeCancel or afterCancel.
void TDataSet::close()
{
    if (!active())
        return;
    if (beforeClose)
        beforeClose(*this);
    doClose();
    m_rows.clear();
    m_hidden.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    m_buffer = {};
    m_editKey = 0;
    m_modified = false;
    m_longKey = 0;
    m_longValues.clear();
    m_state = TDataSetState::Inactive;
    emit closed();
    notifyStateChange();
    notifyRecordChange();
}

// Changes the state only; each caller sends its own notices at the point it chooses.
void TDataSet::setState(TDataSetState state)
{
    m_state = state;
}

void TDataSet::checkActive() const
{
    if (!active())
        throw EDatabaseError(tr("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
}

void TDataSet::checkCanModify() const
{
    if (!canModify())
        throw EDatabaseError(tr("%1: Cannot modify a read-only dataset").arg(objectName()));
}

// -- field values

TRecord &TDataSet::activeRecord()
{
    // Precedence: the handler's override, then the edit buffer, then the current row, then
    // m_empty. During a calculation on the buffer the override points at m_buffer itself.
    if (m_override)
        return *m_override;
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        return m_buffer;
    if (m_cur >= 0)
        return m_rows[m_cur];
    return m_empty;
}

const TRecord *TDataSet::currentRecord() const
{
    // Ignores the override and the edit buffer: always the held row at m_cur.
    return m_cur >= 0 ? &m_rows[m_cur] : nullptr;
}

QVariant TDataSet::fieldValue(int field)
{
    // Inactive data sets and out-of-range indexes read as a null QVariant instead of throwing.
    if (!active() || field < 0 || field >= fieldCount())
        return {};
    const TField *f = m_fieldList[field];
    TRecord &r = activeRecord();
    if (f->isCalculated()) {
        // Skips recalculation only inside the calculation handler for this very record, so the
        // handler sees the values it has set so far. Inside a filter handler, calculated fields
        // are computed first.
        if (m_state != TDataSetState::CalcFields || &r != m_override)
            ensureCalc(r);
        return r.values[field];
    }
    // Values kept in the records, including all long values of tables that keep them, are returned
    // as held.
    if (!isLongType(f->type()) || keepsLongValues())
        return r.values[field];

    // Long values: an edited value is in the buffer; a stored one is read when asked and
    // kept while the same record stays active.
    const bool inBuffer = &r == &m_buffer;
    if (inBuffer && (m_changed.value(field) || m_state == TDataSetState::Insert))
        return r.values[field];
    // Key 0 is a record never stored, so there is no long value to read.
    if (r.key == 0)
        return {};
    // The cache holds one record's long values. Reading field 3 of key 7 and then any field of key
    // 9 drops key 7's entries.
    if (m_longKey != r.key) {
        m_longValues.clear();
        m_longKey = r.key;
    }
    if (auto it = m_longValues.constFind(field); it != m_longValues.constEnd())
        return *it;
    // An oversize marker returned by readLongValue() is cached like any other value.
    const QVariant v = readLongValue(r, field);
    m_longValues.insert(field, v);
    return v;
}

void TDataSet::setFieldValue(int field, const QVariant &value)
{
    checkActive();
    // QList::value() yields nullptr for an index out of range, which is turned into an error
    // below.
    TField *f = m_fieldList.value(field);
    if (!f)
        throw EDatabaseError(tr("%1: no field %2").arg(objectName()).arg(field));
    // Calculated fields are written only by the calculation handler, into the record being
    // calculated; this sets no modified flag and sends no notice.
    if (f->isCalculated()) {
        if (m_state != TDataSetState::CalcFields || !m_override)
            throw EDatabaseError(tr("%1: Field '%2' cannot be modified").arg(objectName(), f->name()));
        m_override->values[field] = FieldValues::normalise(f->def(), value);
        return;
    }
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        throw EDatabaseError(tr("%1: Dataset not in edit or insert mode").arg(objectName()));
    // A stored value too large to read is never replaced unseen: the field is read-only
    // for this record, whatever is written to it.
    if (const QString refusal = changeRefusal(field); !refusal.isEmpty())
        throw EDatabaseError(refusal);
    // The value is normalised to the field's definition before storing. The calcStamp reset makes
    // calculated fields of the buffer recompute from the edited values.
    m_buffer.values[field] = FieldValues::normalise(f->def(), value);
    m_changed[field] = true;
    m_modified = true;
    m_buffer.calcStamp = 0;
    notifyFieldChange(f);
}

QString TDataSet::changeRefusal(int field)
{
    // Nothing stands in the way for calculated fields, non-long fields, tables that keep long
    // values, new records, or a value already replaced in this edit.
    const TField *f = m_fieldList.value(field);
    if (!active() || !f || f->isCalculated() || !isLongType(f->type()) || keepsLongValues())
        return {};
    TRecord &r = activeRecord();
    const bool inBuffer = &r == &m_buffer;
    if (r.key == 0 || (inBuffer && (m_state == TDataSetState::Insert || m_changed.value(field))))
        return {};   // a new record, or a value already replaced in this edit
    qint64 bytes = 0;
    // A value already cached for this record is measured directly; otherwise oversizeOf() gives
    // the size without reading the value.
    if (m_longKey == r.key && m_longValues.contains(field))
        bytes = FieldValues::oversizeBytes(m_longValues.value(field));
    else
        bytes = oversizeOf(r, field);
    if (bytes <= 0)
        return {};
    const QString name = f->displayLabel().isEmpty() ? f->name() : f->displayLabel();
    // The size is shown in millions of bytes, with one decimal below 10 MB: 2,500,000 bytes gives
    // "2.5", and 25,000,000 gives "25".
    return tr("%1 cannot be changed in this record: it holds %2 MB, more than this program reads. The rest of the "
              "record can be changed.")
        .arg(name, QString::number(double(bytes) / 1e6, 'f', bytes < 10'000'000 ? 1 : 0));
}

void TDataSet::ensureCalc(TRecord &record)
{
    // A record is calculated at most once per generation. Without a handler the stamp is still set
    // and the values stay as they are.
    const quint32 generation = calcGeneration();
    if (record.calcStamp == generation)
        return;
    record.calcStamp = generation;  // also guards against a handler reading its own fields
    if (!onCalcFields)
        return;
    // Calculated values are cleared first, so a field the handler leaves unset reads null rather
    // than a value from an earlier generation.
    for (int i = 0; i < fieldCount(); ++i)
        if (m_fieldList[i]->isCalculated())
            record.values[i] = QVariant();
    ActiveRecordScope scope(m_override, &record, m_state, TDataSetState::CalcFields);
    try {
        onCalcFields(*this);
    } catch (...) {
        // A failed calculation leaves the stamp stale, so the next read tries again.
        record.calcStamp = 0;
        throw;
    }
}

void TDataSet::invalidateCalcFields()
{
    // Resets the stamp on every held record, shown or hidden, and on the buffer. Each is
    // calculated again on the next read under any generation other than 0 (the default generation
    // is 1).
    m_rows.forEach([](TRecord &r) { r.calcStamp = 0; });
    m_hidden.forEach([](TRecord &r) { r.calcStamp = 0; });
    m_buffer.calcStamp = 0;
}

bool TDataSet::passesFilter(TRecord &record)
{
    // Everything passes when filtering is off or no handler is set. The handler's exceptions
    // propagate, with the scope restoring the state first.
    if (!m_filtered || !m_onFilter)
        return true;
    ActiveRecordScope scope(m_override, &record, m_state, TDataSetState::Filter);
    return m_onFilter(*this);
}

// -- changes

void TDataSet::checkBrowseMode()
{
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    // The controls write their pending values first, so m_modified also counts what they still
    // held.
    notifyUpdateData();
    if (m_modified)
        post();
    else
        cancel();
}

void TDataSet::insert()
{
    beginInsert(false);
}

void TDataSet::append()
{
    beginInsert(true);
}

void TDataSet::beginInsert(bool atEnd)
{
    // Order: active check, then saving any pending edit (which may throw), then the read-only
    // check, then beforeInsert, so a refused insert leaves the data set browsing.
    checkActive();
    checkBrowseMode();
    checkCanModify();
    if (beforeInsert)
        beforeInsert(*this);
    if (atEnd && !m_rows.empty())
        moveTo(int(m_rows.size()) - 1, false);
    m_insertAtEnd = atEnd || m_rows.empty();
    m_buffer = TRecord{0, QVariantList(fieldCount()), 0};
    // For a new record, post() stores every non-null buffer value, so m_changed is never consulted
    // for inserts.
    m_changed = QList<bool>(fieldCount(), false);
    m_longKey = 0;
    m_longValues.clear();
    setState(TDataSetState::Insert);
    try {
        initNewRecord(m_buffer);
        if (onNewRecord)
            onNewRecord(*this);
    } catch (...) {
        // A new record whose defaults cannot be set is no record: back to browsing.
        m_buffer = TRecord{};
        // No state notice is sent here, since the Insert state was never announced.
        setState(TDataSetState::Browse);
        throw;
    }
    // Cleared after the defaults are set, so an insert nobody touched is cancelled, not posted, by
    // checkBrowseMode().
    m_modified = false;
    notifyStateChange();
    notifyRecordChange();
    if (afterInsert)
        afterInsert(*this);
}

int TDataSet::insertRow() const
{
    if (m_state != TDataSetState::Insert)
        return -1;
    // With 5 rows and the current row at 2, insert() gives 2 and append() gives 5. An empty data
    // set inserts at the end, giving 0.
    return m_insertAtEnd ? int(m_rows.size()) : std::max(m_cur, 0);
}

void TDataSet::edit()
{
    checkActive();
    // Editing while already editing or inserting does nothing; on an empty data set, edit() starts
    // an insert instead.
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        return;
    checkCanModify();
    if (m_rows.empty()) {
        insert();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    // The buffer and m_editStored both start as copies of the current row. The key lets post() and
    // deleteRecord() find the row again after other changes have moved it.
    m_buffer = m_rows[m_cur];
    m_editKey = m_buffer.key;
    m_editStored = m_buffer;
    m_editGone = false;
    m_changed = QList<bool>(fieldCount(), false);
    m_modified = false;
    setState(TDataSetState::Edit);
    notifyStateChange();
}

TDataSet::Fate TDataSet::fateAfterChange(TRecord &record, std::exception_ptr &error)
{
    // Scope is tested first; the filter is asked only about records in scope.
    if (!inScope(record))
        return Fate::Dropped;
    try {
        return passesFilter(record) ? Fate::Shown : Fate::Hidden;
    } catch (...) {
        // Kept in view rather than lost from it; the caller reports the error once the
        // data set is consistent.
        if (!error)
            error = std::current_exception();
        return Fate::Shown;
    }
}

void TDataSet::dropHidden(qint64 key)
{
    // The hidden list is searched by key.
    if (m_hidden.empty())
        return;
    if (const int row = m_hidden.indexOf(key); row >= 0)
        m_hidden.erase(row);
}

int TDataSet::placeRecord(TRecord &&record, bool shown)
{
    // Both positions are computed before the record is moved, so either list can receive it.
    const int row = placementIn(m_rows, record);
    const int hiddenRow = placementIn(m_hidden, record);
    if (m_seqValid) {
        // The neighbours in the order of all held records are the nearer of each list's.
        qint64 low = 0, high = qint64(1) << 32;
        if (row > 0)
            low = std::max<qint64>(low, m_rows[row - 1].seq);
        if (row < m_rows.size())
            high = std::min<qint64>(high, m_rows[row].seq);
        if (hiddenRow > 0)
            low = std::max<qint64>(low, m_hidden[hiddenRow - 1].seq);
        if (hiddenRow < m_hidden.size())
            high = std::min<qint64>(high, m_hidden[hiddenRow].seq);
        if (high - low >= 2)
            record.seq = quint32(low + (high - low) / 2);
        else
            m_seqValid = false;
    }
    if (shown) {
        m_rows.insert(row, std::move(record));
        return row;
    }
    m_hidden.insert(hiddenRow, std::move(record));
    return hiddenRow;
}

void TDataSet::rethrowAnnounced(std::exception_ptr error)
{
    // A null pointer means nothing went wrong, and nothing is thrown.
    if (error)
        std::rethrow_exception(error);
}

void TDataSet::post()
{
    checkActive();
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        throw EDatabaseError(tr("%1: Dataset not in edit or insert mode").arg(objectName()));
    notifyUpdateData();
    if (beforePost)
        beforePost(*this);

    const bool inserting = m_state == TDataSetState::Insert;
    // The edited row is found by key, since other cursors' changes may have moved it or taken it
    // out of m_rows (-1).
    const int oldRow = inserting ? -1 : m_rows.indexOf(m_editKey);
    if (!inserting && m_editGone)
        throw EDatabaseError(tr("%1: Record not found: it was deleted by another user").arg(objectName()));
    QList<int> changed;
    for (int i = 0; i < fieldCount(); ++i) {
        const TField *f = m_fieldList[i];
        if (f->isCalculated())
            continue;
        // Uses fieldValue(), so an untouched long value of an edited record is read from storage
        // instead of being judged null in the buffer.
        if (f->required() && fieldValue(i).isNull()) {
            // Named as the person knows it, by its label, where it has one.
            if (!f->displayLabel().isEmpty())
                throw EDatabaseError(tr("%1 must have a value.").arg(f->displayLabel()));
            throw EDatabaseError(tr("Field '%1' must have a value").arg(f->name()));
        }
        // Inserts store every non-null value; edits store only the fields this edit changed.
        if (inserting ? !m_buffer.values[i].isNull() : m_changed[i])
            changed.append(i);
    }

    // The stored record: the buffer for a new one; for an edited one the record as held
    // now (another cursor may have changed fields this edit left alone) with the edits.
    TRecord record;
    if (inserting) {
        record = m_buffer;
        storeInsert(record, changed);
    } else {
        // Held, or out of this data set's rows since another cursor changed it.
        const TRecord stored = oldRow >= 0 ? m_rows[oldRow] : m_editStored;
        record = stored;
        for (int i : std::as_const(changed))
            record.values[i] = m_buffer.values[i];
        // If the store throws, nothing has been reset yet, so the data set stays in Edit or Insert
        // with the buffer intact.
        storeUpdate(stored, record, changed);
    }

    // Stored: the record takes its place in the order.
    if (!keepsLongValues())
        for (int i = 0; i < fieldCount(); ++i)
            if (isLongType(m_fieldList[i]->type()) && !m_fieldList[i]->isCalculated())
                record.values[i] = QVariant();
    record.calcStamp = 0;
    // Copied before the record is moved into a list, for the announcement.
    const TRecord announced = record;
    if (oldRow >= 0)
        m_rows.erase(oldRow);
    else if (!inserting)
        dropHidden(m_editKey);   // hidden since another cursor's change
    setState(TDataSetState::Browse);
    m_buffer = {};
    m_editKey = 0;
    m_editStored = {};
    m_modified = false;
    m_longKey = 0;
    m_longValues.clear();
    std::exception_ptr error;
    const Fate fate = fateAfterChange(record, error);
    if (fate == Fate::Shown) {
        m_cur = placeRecord(std::move(record), true);
    } else {
        // A record the filter refuses is held hidden: it shows again when the filter
        // lets it through.
        if (fate == Fate::Hidden)
            placeRecord(std::move(record), false);
        // The current row stays near where the record was. If row 4 of 5 is filtered out, 4 rows
        // remain and 4 clamps to 3.
        const int from = oldRow >= 0 ? oldRow : m_cur;
        m_cur = m_rows.empty() ? -1 : std::clamp(from, 0, m_rows.size() - 1);
    }
    m_bof = m_eof = m_rows.empty();
    try {
        if (inserting)
            announceInsert(announced);
        else
            announceUpdate(announced, changed);
    } catch (...) {
        // The filter's error, if any, wins over the announcement's. Either is rethrown only after
        // the notices and afterPost.
        if (!error)
            error = std::current_exception();
    }
    notifyStateChange();
    notifyRecordChange();
    if (afterPost)
        afterPost(*this);
    rethrowAnnounced(error);
}

void TDataSet::cancel()
{
    // Does nothing while browsing. beforeCancel can abort the cancel by throwing.
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    if (beforeCancel)
        beforeCancel(*this);
    setState(TDataSetState::Browse);
    m_buffer = {};
    m_editKey = 0;
    m_editStored = {};
    m_modified = false;
    m_longKey = 0;
    m_longValues.clear();
    notifyStateChange();
    notifyRecordChange();
    if (afterCancel)
        afterCancel(*this);
}

void TDataSet::deleteRecord()
{
    checkActive();
    // Deleting an unposted insert just cancels it.
    if (m_state == TDataSetState::Insert) {
        cancel();
        return;
    }
    checkCanModify();
    const bool wasEditing = m_state == TDataSetState::Edit;
    // While editing, the record deleted is the one being edited, wherever it is now.
    if (wasEditing && m_editGone)
        throw EDatabaseError(tr("%1: Record not found: it was deleted by another user").arg(objectName()));
    if (!wasEditing && m_rows.empty())
        throw EDatabaseError(tr("%1: Cannot perform this operation on an empty dataset").arg(objectName()));
    // The guard runs while the edits are still pending: a refused delete keeps them.
    if (beforeDelete)
        beforeDelete(*this);
    // While editing, -1 means the record is hidden (a deleted one was refused above), so the
    // stored copy is what gets deleted.
    const int row = wasEditing ? m_rows.indexOf(m_editKey) : m_cur;
    const TRecord target = row >= 0 ? m_rows[row] : m_editStored;
    storeDelete(target);
    if (wasEditing) {
        setState(TDataSetState::Browse);
        m_buffer = {};
        m_editKey = 0;
        m_editStored = {};
        m_modified = false;
    }
    if (row >= 0) {
        m_rows.erase(row);
        // Removing a row above the current one shifts the current index down by one.
        if (row < m_cur)
            --m_cur;
    } else {
        dropHidden(target.key);   // hidden since another cursor's change
    }
    m_longKey = 0;
    m_longValues.clear();
    // Deleting the last row moves to the new last: of 3 rows with the current row at 2, 2 rows
    // remain and the current row becomes 1.
    m_cur = m_rows.empty() ? -1 : std::clamp(m_cur, 0, m_rows.size() - 1);
    if (m_cur >= 0)
        m_rows[m_cur].calcStamp = 0;
    m_bof = m_eof = m_rows.empty();
    std::exception_ptr error;
    try {
        announceDelete(target.key);
    } catch (...) {
        error = std::current_exception();
    }
    // A state notice goes out only when an edit was ended.
    if (wasEditing)
        notifyStateChange();
    notifyRecordChange();
    if (afterDelete)
        afterDelete(*this);
    rethrowAnnounced(error);
}

// -- changes made elsewhere

void TDataSet::syncRecord(qint64 key, const TRecord *record)
{
    if (!active())
        return;
    // A pending edit of this record gets the new stored content, or is marked gone so post() and
    // deleteRecord() refuse it.
    if (m_state == TDataSetState::Edit && key == m_editKey) {
        if (record) {
            m_editStored = *record;
            m_editStored.calcStamp = 0;
        } else {
            m_editGone = true;
        }
    }
    const int old = m_rows.indexOf(key);
    std::exception_ptr error;
    TRecord placed;
    Fate fate = Fate::Dropped;
    if (record) {
        placed = *record;
        placed.calcStamp = 0;
        fate = fateAfterChange(placed, error);
    }
    // The hidden records follow the change too: a hidden record that now passes becomes
    // one of the records, one that left the scope or the table is gone.
    if (old < 0)
        dropHidden(key);
    const bool visible = fate == Fate::Shown;
    // Not shown before or after: only the hidden list changes, and no notice is sent.
    if (old < 0 && !visible) {
        if (fate == Fate::Hidden)
            placeRecord(std::move(placed), false);
        rethrowAnnounced(error);
        return;
    }
    if (key == m_longKey) {
        m_longKey = 0;  // its long values may have changed as well
        m_longValues.clear();
    }
    // Remembered before the lists shift, to find the current record again by key.
    const qint64 currentKey = m_cur >= 0 ? m_rows[m_cur].key : 0;
    if (old >= 0)
        m_rows.erase(old);
    if (fate != Fate::Dropped)
        placeRecord(std::move(placed), visible);

    // The current record stays current; when it left, the one now at its place is.
    int row = -1;
    if (currentKey != 0)
        row = m_rows.indexOf(currentKey);
    if (row < 0 && !m_rows.empty())
        row = std::clamp(currentKey == key ? old : m_cur, 0, m_rows.size() - 1);
    // Decides between a full record notice and the lighter rowsChanged().
    const bool currentChanged = currentKey == key || row < 0 || m_rows[row].key != currentKey;
    m_cur = row;
    if (m_rows.empty())
        m_bof = m_eof = true;
    else if (currentChanged)
        m_bof = m_eof = false;
    if (currentChanged) {
        if (m_cur >= 0)
            m_rows[m_cur].calcStamp = 0;
        notifyRecordChange();
    } else {
        notifyRowsChanged();
    }
    rethrowAnnounced(error);
}

// -- record filter

void TDataSet::setOnFilterRecord(FilterHandler handler)
{
    // A pending edit is saved first: when that fails, the filter stays as it was.
    if (active() && m_filtered)
        checkBrowseMode();
    m_onFilter = std::move(handler);
    // A handler set while filtering is off is only stored; it takes effect when filtering is
    // switched on.
    if (active() && m_filtered)
        refilter();
}

void TDataSet::setFiltered(bool filtered)
{
    if (m_filtered == filtered)
        return;
    // If saving the pending edit throws, the filtered flag stays unchanged.
    if (active())
        checkBrowseMode();
    m_filtered = filtered;
    if (active())
        refilter();
}

void TDataSet::filterAgain()
{
    // Unlike the setters, refiltering a closed data set is an error.
    checkActive();
    checkBrowseMode();
    refilter();
}

// -- controls and data sources

void TDataSet::addSource(TDataSource *source)
{
    // Registering a source twice has no effect, so each source hears each notice once.
    if (!m_sources.contains(source))
        m_sources.append(source);
}

void TDataSet::removeSource(TDataSource *source)
{
    m_sources.removeAll(source);
}

void TDataSet::disableControls()
{
    // Calls nest: controls stay disabled until every disableControls() is matched.
    ++m_disableCount;
}

void TDataSet::enableControls()
{
    // An enable without a matching disable is ignored.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    // Sends one state notice if any was suppressed, then always one record notice, so controls
    // resync after a batch.
    if (m_pendingStateChange) {
        m_pendingStateChange = false;
        notifyStateChange();
    }
    notifyRecordChange();
}

template <typename Notice>
void TDataSet::deliver(Notice notice)
{
    // Suppressed notices are dropped, not queued; only notifyStateChange() records that one was
    // missed.
    if (m_disableCount > 0)
        return;
    // A handler may remove sources; each still registered hears the notice once.
    const QList<TDataSource *> sources = m_sources;
    for (TDataSource *s : sources)
        if (m_sources.contains(s) && s->delivers())
            notice(s);
}

void TDataSet::notifyRecordChange()
{
    deliver([](TDataSource *s) { emit s->dataChanged(nullptr); });
}

void TDataSet::notifyFieldChange(TField *field)
{
    deliver([field](TDataSource *s) { emit s->dataChanged(field); });
}

void TDataSet::notifyStateChange()
{
    // Flagged before deliver() returns, so enableControls() later sends the missed state notice.
    if (m_disableCount > 0)
        m_pendingStateChange = true;
    deliver([](TDataSource *s) { emit s->stateChanged(); });
}

void TDataSet::notifyRowsChanged()
{
    deliver([](TDataSource *s) { emit s->rowsChanged(); });
}

void TDataSet::updateRecord()
{
    // Does nothing while browsing; exceptions from the controls reach the caller.
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        notifyUpdateData();
}

void TDataSet::notifyUpdateData()
{
    deliver([](TDataSource *s) { emit s->updateData(); });
}
