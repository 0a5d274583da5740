/*
 * Implements a table cursor over a database backend. Opening maps each field to its table column
 * and resolves the order, then loadRecords reads the short fields in one select, restricted by
 * order, range and master value; long values are read per record when asked for. The order, range
 * and master-link setters follow one pattern: they store the choice, and only when the cursor is
 * open they check browse mode, recompute and reload. Stores go through guarded backend calls, and
 * each one is published as a TRowChange. Every other open cursor on the table merges that change
 * into its held rows in applyChange, and reads the row again when the change lacks a field it
 * needs.
 */
#include "engine/TTable.h"

#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/TDataSource.h"
#include "engine/TDatabase.h"

TTable::TTable(QObject *parent) : TDataSet(parent) {}

// Closes before unregistering from the database, and drops both master connections so later master
// signals no longer reach masterChanged on this object.
TTable::~TTable()
{
    close();
    if (m_database)
        m_database->unregisterDataSet(this);
    disconnect(m_masterData);
    disconnect(m_masterState);
}

void TTable::setDatabase(TDatabase *database)
{
    // Setting the same database again does nothing, so it does not close an open cursor; a real
    // switch closes it and moves the registration.
    if (database == m_database)
        return;
    close();
    if (m_database)
        m_database->unregisterDataSet(this);
    m_database = database;
    if (m_database)
        m_database->registerDataSet(this);
}

void TTable::setTableName(const QString &tableName)
{
    if (tableName == m_tableName)
        return;
    // The existing fields were made for the old table, so they are cleared before the name
    // changes; an identical name keeps them.
    clearFields();
    m_tableName = tableName;
}

void TTable::setFieldNames(const QStringList &names)
{
    // Unlike setTableName, this clears the fields even when the list is unchanged.
    clearFields();
    m_fieldNames = names;
}

const TTableDef &TTable::tableDef() const
{
    if (!m_database)
        throw EDatabaseError(tr("%1: no database").arg(objectName()));
    return m_database->tableDef(m_tableName);
}

TBackend &TTable::backend() const
{
    // Expects a database to be set; doOpen checks for one before any backend call.
    return m_database->backend();
}

QList<TFieldDef> TTable::dataFieldDefs() const
{
    const TTableDef &def = tableDef();
    // With no list, all table fields in table order; otherwise the listed fields in list order, so
    // names {"B","A"} map data field 0 to table field B. An unknown name throws.
    if (m_fieldNames.isEmpty())
        return def.fields;
    QList<TFieldDef> defs;
    for (const QString &name : m_fieldNames) {
        const TFieldDef *f = def.field(name);
        if (!f)
            throw EDatabaseError(tr("%1: Field '%2' not found in table %3").arg(objectName(), name, m_tableName));
        defs.append(*f);
    }
    return defs;
}

bool TTable::canModify() const
{
    // A read-only database makes every cursor on it read-only, on top of the base class's rules.
    return TDataSet::canModify() && !(m_database && m_database->isReadOnly());
}

// -- order

void TTable::setIndexName(const QString &indexName)
{
    // Choosing an index by name discards the field-list choice, and setIndexFieldNames does the
    // reverse, so resolveOrder sees at most one of them.
    m_indexName = indexName;
    m_indexFieldNames.clear();
    reorder();
}

void TTable::setIndexFieldNames(const QString &fieldNames)
{
    m_indexFieldNames = fieldNames;
    m_indexName.clear();
    reorder();
}

void TTable::reorder()
{
    // A closed cursor only stores the choice, which doOpen resolves later.
    if (!active())
        return;
    checkBrowseMode();
    resolveOrder();
    reload();
}

void TTable::resolveOrder()
{
    const TTableDef &def = tableDef();
    QStringList orderNames;
    // The defaults, ascending and case-insensitive, also apply when neither an index nor a field
    // list is chosen, and both lists then stay empty.
    m_descending = false;
    m_caseInsensitive = true;
    if (!m_indexName.isEmpty()) {
        const TIndexDef *ix = def.index(m_indexName);
        if (!ix)
            throw EDatabaseError(tr("%1: Index '%2' not found in table %3").arg(objectName(), m_indexName, m_tableName));
        orderNames = ix->fields;
        m_descending = ix->descending;
        m_caseInsensitive = ix->caseInsensitive;
    } else if (!m_indexFieldNames.isEmpty()) {
        // "Name;;City" splits to {Name, City}. If the table has an index for these fields, that
        // index's fields, direction and case rule are used; otherwise the listed fields alone are
        // used with the defaults.
        const QStringList wanted = m_indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (const TIndexDef *ix = def.indexForFields(wanted)) {
            orderNames = ix->fields;
            m_descending = ix->descending;
            m_caseInsensitive = ix->caseInsensitive;
        } else {
            orderNames = wanted;
        }
    }
    m_orderFields.clear();
    m_keyFields.clear();
    for (const QString &name : std::as_const(orderNames)) {
        const int defIndex = def.fieldIndex(name);
        const TField *f = findField(name);
        // Every order field must be shown by this cursor and must not be calculated, because range
        // checks and the link read its value from the held record.
        if (defIndex < 0 || !f || f->isCalculated())
            throw EDatabaseError(tr("%1: the order field '%2' must be one of the cursor's fields").arg(objectName(), name));
        // Two parallel lists: table column positions for backend selects and change matching, and
        // data field positions for reading held records.
        m_orderFields.append(defIndex);
        m_keyFields.append(f->index());
    }
}

// With keyCount 1 on a key (Name text, Id), a case-sensitive index is not exact, but it is exact
// when the index is case-insensitive and the backend orders text as the client does.
bool TTable::keyOrderIsExact(int keyCount) const
{
    // The client compares text without regard to case; an index that compares it with
    // regard to case is ordered by the storage's own rule.
    if (m_database && m_caseInsensitive && backend().ordersTextLikeClient())
        return true;
    for (int i = 0; i < keyCount && i < m_keyFields.size(); ++i)
        if (fields()[m_keyFields[i]]->type() == TFieldType::Text)
            return false;
    return true;
}

// -- ranges

void TTable::setRange(const QVariantList &start, const QVariantList &end)
{
    if (active())
        checkBrowseMode();
    // An empty start or end list means no bound on that side, because inScope skips empty bounds.
    m_range = TKeyRange{start, end};
    if (active())
        reload();
}

void TTable::cancelRange()
{
    // Without a range there is nothing to lift, so an open cursor is left undisturbed.
    if (!m_range)
        return;
    if (active())
        checkBrowseMode();
    m_range.reset();
    if (active())
        reload();
}

bool TTable::withinBound(const TRecord &record, const QVariantList &bound, bool lower) const
{
    // The storage's row-value comparison, (a, b) >= (x, y) or <=, with its rule for nulls:
    // a comparison that reaches a field without a value (in the record or the bound) does
    // not hold. In a descending order the start of the range is the larger key.
    const bool greater = lower != m_descending;
    // greater is true for a low bound in ascending order or a high bound in descending order. For
    // an ascending low bound {5}, key 7 holds and key 3 fails; equal values pass to the next
    // field, and a shorter bound that matches throughout holds.
    for (int i = 0; i < bound.size() && i < m_keyFields.size(); ++i) {
        const TField *f = fields()[m_keyFields[i]];
        const QVariant &value = record.values[f->index()];
        // Each bound value is normalised by the field's definition before it is compared with the
        // record's value.
        const QVariant limit = FieldValues::normalise(f->def(), bound[i]);
        if (value.isNull() || limit.isNull())
            return false;
        const int c = FieldValues::compare(f->type(), value, limit);
        if (c != 0)
            return greater ? c > 0 : c < 0;
    }
    return true;
}

// -- master link

void TTable::setMasterSource(TDataSource *source)
{
    if (source == m_masterSource)
        return;
    disconnect(m_masterData);
    disconnect(m_masterState);
    m_masterSource = source;
    // dataChanged passes the changed field to masterChanged, and stateChanged passes no field, so
    // any state change rechecks the value.
    if (source) {
        m_masterData = connect(source, &TDataSource::dataChanged, this, &TTable::masterChanged);
        m_masterState = connect(source, &TDataSource::stateChanged, this, [this] { masterChanged(nullptr); });
    }
    if (active()) {
        checkBrowseMode();
        // Clearing the source gives a null value, and loadRecords then loads without the link.
        m_masterValue = masterValue();
        reload();
    }
}

void TTable::setMasterFields(const QString &fieldName)
{
    if (fieldName == m_masterField)
        return;
    m_masterField = fieldName;
    // A changed field name needs a reload only when there is a master to link to.
    if (active() && m_masterSource) {
        checkBrowseMode();
        m_masterValue = masterValue();
        reload();
    }
}

// Null when the link is incomplete, the master dataset is missing or closed, or it has no field of
// that name.
QVariant TTable::masterValue() const
{
    if (!m_masterSource || m_masterField.isEmpty())
        return {};
    const TDataSet *master = m_masterSource->dataSet();
    if (!master || !master->active())
        return {};
    const TField *f = master->findField(m_masterField);
    return f ? f->value() : QVariant();
}

void TTable::masterChanged(TField *field)
{
    // Changes to other master fields are ignored, with names compared case-insensitively; a null
    // field always rechecks.
    if (!active() || (field && field->name().compare(m_masterField, Qt::CaseInsensitive) != 0))
        return;
    const QVariant value = masterValue();
    // Reloads only on a real change: two nulls count as equal, null against non-null differs, and
    // two non-nulls are compared with ==.
    if (value.isNull() == m_masterValue.isNull() && (value.isNull() || value == m_masterValue))
        return;
    checkBrowseMode();
    m_masterValue = value;
    reload(false);
}

void TTable::initNewRecord(TRecord &record)
{
    if (!m_masterSource || m_masterField.isEmpty() || m_keyFields.isEmpty())
        return;
    // The first key field is the column the link filters on, so the new record starts inside the
    // link.
    const TField *f = fields()[m_keyFields.first()];
    record.values[f->index()] = FieldValues::normalise(f->def(), m_masterValue);
}

bool TTable::inScope(const TRecord &record) const
{
    // Applies the same restrictions that loadRecords gives the backend: a null master value puts
    // nothing in scope, and the first key field must equal the master value.
    if (m_masterSource && !m_masterField.isEmpty() && !m_keyFields.isEmpty()) {
        const TField *f = fields()[m_keyFields.first()];
        if (m_masterValue.isNull()
            || !FieldValues::equal(f->type(), record.values[f->index()], FieldValues::normalise(f->def(), m_masterValue)))
            return false;
    }
    if (m_range) {
        if (!m_range->low.isEmpty() && !withinBound(record, m_range->low, true))
            return false;
        if (!m_range->high.isEmpty() && !withinBound(record, m_range->high, false))
            return false;
    }
    return true;
}

// -- storage

void TTable::doOpen()
{
    // Order matters: fields are created before m_defFields maps each one to its column (-1 if
    // calculated), and resolveOrder runs after both because it looks up fields by name.
    if (!m_database)
        throw EDatabaseError(tr("%1: no database").arg(objectName()));
    if (!m_database->active())
        throw EDatabaseError(tr("%1: database %2 is not active").arg(objectName(), m_database->databaseName()));
    const TTableDef &def = tableDef();
    if (!backend().tableExists(def.name))
        throw EDatabaseError(tr("Table %1 does not exist in the database").arg(def.name));
    createFields();
    m_defFields.clear();
    for (const TField *f : fields())
        m_defFields.append(f->isCalculated() ? -1 : def.fieldIndex(f->name()));
    resolveOrder();
    m_masterValue = masterValue();
}

void TTable::loadRecords(std::vector<TRecord> &records)
{
    records.clear();
    // The link needs an order to filter on. With a master set but no index or field list,
    // m_orderFields is empty and every row loads.
    const bool linked = m_masterSource && !m_masterField.isEmpty() && !m_orderFields.isEmpty();
    // A linked cursor with a null master value is empty, and the backend is not queried.
    if (linked && m_masterValue.isNull())
        return;
    TSelectSpec spec = selectSpec();
    spec.orderFields = m_orderFields;
    spec.descending = m_descending;
    spec.caseInsensitive = m_caseInsensitive;
    spec.range = m_range;
    if (linked) {
        const TFieldDef &f = tableDef().fields[m_orderFields.first()];
        spec.equals.append({m_orderFields.first(), FieldValues::normalise(f, m_masterValue)});
    }
    backend().select(spec, records);
}

TSelectSpec TTable::selectSpec() const
{
    const TTableDef &def = tableDef();
    TSelectSpec spec;
    spec.table = &def;
    // Calculated fields and long columns are skipped. With fields {Id, Photo, Calc}, only Id is
    // read, into slot 0, while each row keeps fieldCount slots.
    for (int i = 0; i < m_defFields.size(); ++i)
        if (m_defFields[i] >= 0 && !isLongType(def.fields[m_defFields[i]].type)) {
            spec.fields.append(m_defFields[i]);
            spec.targets.append(i);
        }
    spec.rowWidth = fieldCount();
    return spec;
}

std::optional<TRecord> TTable::fetchRow(qint64 key)
{
    TSelectSpec spec = selectSpec();
    // The usual select narrowed to one row key, so the row has the cursor's shape; an empty result
    // means the row is gone.
    spec.rowKey = key;
    std::vector<TRecord> rows;
    backend().select(spec, rows);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

QVariantList TTable::valuesAt(const QList<int> &rows, int field)
{
    // Only a shown, non-calculated long field is read here, for all rows in one backend call;
    // anything else goes to the base class.
    if (field < 0 || field >= fieldCount() || !isLongType(fields()[field]->type()) || fields()[field]->isCalculated())
        return TDataSet::valuesAt(rows, field);
    QList<qint64> keys;
    for (int row : rows)
        keys << (row >= 0 && row < rowCount() ? bookmarkAt(row) : 0);
    return backend().readLongMany(tableDef(), m_defFields[field], keys, m_database->readLimit(tableDef(), m_defFields[field]));
}

QVariant TTable::readLongValue(const TRecord &record, int field)
{
    return backend().readLong(tableDef(), m_defFields[field], record.key,
                              m_database->readLimit(tableDef(), m_defFields[field]));
}

qint64 TTable::oversizeOf(const TRecord &record, int field)
{
    // With limit 1000, a 5000-byte value returns 5000 and an 800-byte value returns 0. A negative
    // limit, or a record without a row key, is never oversize.
    const qint64 limit = m_database->readLimit(tableDef(), m_defFields[field]);
    if (limit < 0 || record.key == 0)
        return 0;
    // A limit of 0 reads the size alone.
    const qint64 bytes = FieldValues::oversizeBytes(backend().readLong(tableDef(), m_defFields[field], record.key, 0));
    return bytes > limit ? bytes : 0;
}

void TTable::storeInsert(TRecord &record, const QList<int> &changed)
{
    const TTableDef &def = tableDef();
    // A required field this cursor does not show would be stored null.
    for (int f = 0; f < def.fields.size(); ++f) {
        if (def.fields[f].required && !m_defFields.contains(f))
            throw EDatabaseError(tr("%1: Field '%2' must have a value").arg(objectName(), def.fields[f].name));
    }
    QList<int> cols;
    QVariantList values;
    for (int i : changed) {
        // changed holds data field slots, and each one is mapped to its table column.
        cols.append(m_defFields[i]);
        values.append(record.values[i]);
    }
    qint32 assigned = 0;
    // Reset before the call, so that an insert without an AutoInc value does not leave the
    // previous insert's value for changeOf.
    m_assignedAutoInc = 0;
    record.key = guarded([&] { return backend().insertRow(def, cols, values, &assigned, &record.version); });
    if (assigned != 0) {
        const int autoInc = def.autoIncField();
        // The value goes into the record only if this cursor shows the AutoInc field, but it is
        // kept for the announcement either way.
        const int field = int(m_defFields.indexOf(autoInc));
        if (field >= 0)
            record.values[field] = assigned;
        m_assignedAutoInc = assigned;
    }
}

void TTable::storeUpdate(const TRecord &original, TRecord &record, const QList<int> &changed)
{
    QList<int> cols;
    QVariantList values;
    for (int i : changed) {
        cols.append(m_defFields[i]);
        values.append(record.values[i]);
    }
    // Written only over the row as this cursor read it; the row's new version comes back.
    record.version = original.version;
    // guarded needs a return value, hence the 0; an exception marks the transaction rollback-only
    // and propagates.
    guarded([&] {
        backend().updateRow(tableDef(), original.key, cols, values, &record.version);
        return 0;
    });
}

void TTable::storeDelete(const TRecord &record)
{
    // A record another cursor already deleted is gone either way.
    guarded([&] { return backend().deleteRow(tableDef(), record.key); });
}

// -- between cursors

void TTable::gotoCurrent(TTable &other)
{
    // Both cursors must use the same database and the same table name, ignoring case, because the
    // bookmark is looked up as a record of this cursor.
    if (other.m_database != m_database || other.m_tableName.compare(m_tableName, Qt::CaseInsensitive) != 0)
        throw EDatabaseError(tr("%1 and %2 are not cursors on the same table").arg(objectName(), other.objectName()));
    const TBookmark key = other.bookmark();
    if (key == 0)
        throw EDatabaseError(tr("%1: there is no current record to go to").arg(other.objectName()));
    if (gotoBookmark(key))
        return;
    // A failed first move is retried once after refresh rereads the rows, and a second failure
    // throws.
    refresh();
    if (!gotoBookmark(key))
        throw EDatabaseError(tr("%1: Record not found").arg(objectName()));
}

void TTable::raiseAutoInc(qint32 value)
{
    if (!m_database)
        throw EDatabaseError(tr("%1: no database").arg(objectName()));
    if (!canModify())
        throw EDatabaseError(tr("%1: Cannot modify a read-only dataset").arg(objectName()));
    // Needs a database and modify permission, but not an open cursor.
    backend().raiseAutoInc(tableDef(), value);
}

// -- the change feed

quint32 TTable::calcGeneration() const
{
    // Without a database the generation is the constant 1.
    return m_database ? m_database->changeGeneration() : 1;
}

TRowChange TTable::changeOf(TRowChange::Kind kind, const TRecord &record, const QList<int> &changed) const
{
    const TTableDef &def = tableDef();
    TRowChange change;
    change.kind = kind;
    change.key = record.key;
    change.version = record.version;
    change.origin = this;
    // Indexed by table column rather than data field, so cursors with different field lists can
    // all read the change; long values are left out.
    change.values = QVariantList(def.fields.size());
    for (int i : changed) {
        const int column = m_defFields[i];
        change.changed.append(column);
        if (!isLongType(def.fields[column].type))
            change.values[column] = record.values[i];
    }
    if (kind == TRowChange::Kind::Inserted) {
        // The AutoInc value the storage gave, also when this cursor does not show the field.
        const int autoInc = def.autoIncField();
        if (autoInc >= 0 && m_assignedAutoInc != 0)
            change.values[autoInc] = m_assignedAutoInc;
    }
    return change;
}

void TTable::announceInsert(const TRecord &record)
{
    // Every short field of a new row is known: what was not written is null.
    QList<int> fields;
    // Calculated fields, whose column is -1, are left out.
    for (int i = 0; i < fieldCount(); ++i)
        if (m_defFields[i] >= 0)
            fields.append(i);
    m_database->publish(m_tableName, changeOf(TRowChange::Kind::Inserted, record, fields));
}

void TTable::announceUpdate(const TRecord &record, const QList<int> &changed)
{
    // An update that wrote nothing is not announced.
    if (changed.isEmpty())
        return;
    m_database->publish(m_tableName, changeOf(TRowChange::Kind::Updated, record, changed));
}

void TTable::announceDelete(qint64 key)
{
    // A delete carries only the row key.
    TRowChange change;
    change.kind = TRowChange::Kind::Deleted;
    change.key = key;
    change.origin = this;
    m_database->publish(m_tableName, change);
}

bool TTable::recordFromChange(const TRowChange &change, TRecord &record) const
{
    const TTableDef &def = tableDef();
    const bool inserted = change.kind == TRowChange::Kind::Inserted;
    record = TRecord{change.key, QVariantList(fieldCount())};
    record.version = change.version;
    for (int i = 0; i < fieldCount(); ++i) {
        const int column = m_defFields[i];
        // An insert supplies every column, with unwritten ones null, while an update missing a
        // shown short column fails so that the caller reads the row instead.
        if (column < 0 || isLongType(def.fields[column].type))
            continue;
        if (!inserted && !change.changed.contains(column))
            return false;
        record.values[i] = change.values[column];
    }
    return true;
}

bool TTable::changeTouchesScope(const TRowChange &change) const
{
    // The order columns include the link column (the first) and the range columns.
    for (int column : m_orderFields)
        if (change.changed.contains(column))
            return true;
    return false;
}

void TTable::applyChange(const TRowChange &change)
{
    // Changes this cursor published itself are skipped, because its own rows already hold them.
    if (!active() || change.origin == this)
        return;
    switch (change.kind) {
    case TRowChange::Kind::Deleted:
        syncRecord(change.key, nullptr);
        return;
    case TRowChange::Kind::Inserted: {
        TRecord record;
        // recordFromChange always succeeds for an insert, so its result is not checked.
        recordFromChange(change, record);
        syncRecord(change.key, &record);
        return;
    }
    case TRowChange::Kind::Updated: {
        const TTableDef &def = tableDef();
        bool mine = false;  // whether the change wrote a field this cursor holds
        for (int column : change.changed)
            if (m_defFields.contains(column))
                mine = true;
        // An update that writes none of this cursor's columns changes only the row's version,
        // which is recorded so that a later storeUpdate from here writes over the current version.
        if (!mine) {
            if (change.version != 0)
                updateHeldVersion(change.key, change.version);
            return;
        }
        // A held row is patched: only written short columns are overwritten, and the new version
        // is taken when one is given.
        if (holdsRecord(change.key)) {
            TRecord record = heldRecord(change.key);
            for (int i = 0; i < fieldCount(); ++i) {
                const int column = m_defFields[i];
                if (column >= 0 && !isLongType(def.fields[column].type) && change.changed.contains(column))
                    record.values[i] = change.values[column];
            }
            if (change.version != 0)
                record.version = change.version;
            syncRecord(change.key, &record);
            return;
        }
        // Not held (neither shown nor hidden by the filter): it was out of scope, and may
        // be in now. A filtered cursor also takes in a row it never read (another program
        // stored it) once this program changes it.
        if (!changeTouchesScope(change) && !(filtered() && onFilterRecord()))
            return;
        // A row brought in is built from the change if the change carries every short field this
        // cursor shows; otherwise control falls through and the row is read from the table.
        TRecord record;
        if (recordFromChange(change, record)) {
            syncRecord(change.key, &record);
            return;
        }
        [[fallthrough]];
    }
    case TRowChange::Kind::Resync: {
        // Resync, and an update that lacks fields, read the row again; a missing row is synced as
        // absent.
        const std::optional<TRecord> record = fetchRow(change.key);
        syncRecord(change.key, record ? &*record : nullptr);
        return;
    }
    }
}

void TTable::calculatedValuesChanged()
{
    // Skips closed or empty cursors and those without a calculation handler; one notification
    // covers all rows, and only if some field is calculated.
    if (!active() || isEmpty() || !onCalcFields)
        return;
    for (const TField *f : fields())
        if (f->isCalculated()) {
            notifyRowsChanged();
            return;
        }
}
