/*
 * Keeps an in-memory table's rows in m_store in the order they were added, each keyed from
 * m_nextKey. That counter only grows, so no key is reused after a load or emptyTable. The data set
 * reads a sorted copy through loadRecords and writes back through storeInsert, storeUpdate and
 * storeDelete, which find rows by that key.
 */
#include "engine/TMemTable.h"

#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"

#include <algorithm>

TMemTable::TMemTable(QObject *parent) : TDataSet(parent) {}

void TMemTable::setFieldDefs(const QList<TFieldDef> &defs)
{
    clearFields();
    m_defs = defs;
    m_store.clear();
}

void TMemTable::setIndexFieldName(const QString &fieldName)
{
    m_indexField = fieldName;
    // While open, the rows are read again so the new order shows at once.
    if (active()) {
        checkBrowseMode();
        reload();
    }
}

QList<int> TMemTable::keyFields() const
{
    const TField *f = m_indexField.isEmpty() ? nullptr : findField(m_indexField);
    return f ? QList<int>{f->index()} : QList<int>{};
}

void TMemTable::loadFrom(TDataSet &source)
{
    if (active())
        checkBrowseMode();
    // A table without fields takes the source's; it is closed first because field definitions are
    // set only while inactive.
    if (m_defs.isEmpty()) {
        close();
        QList<TFieldDef> defs;
        for (const TField *f : source.fields())
            defs.append(f->def());
        setFieldDefs(defs);
    }
    createFields();
    // from[i] is the source position of the field of the same name, or -1, which leaves that value
    // null in every copied row.
    QList<int> from;
    for (const TField *f : fields()) {
        const TField *s = source.findField(f->name());
        from.append(s ? s->index() : -1);
    }
    m_store.clear();
    m_store.reserve(size_t(source.rowCount()));
    for (int row = 0; row < source.rowCount(); ++row) {
        TRecord r{++m_nextKey, QVariantList(fieldCount()), true};
        for (int i = 0; i < fieldCount(); ++i)
            if (from[i] >= 0)
                r.values[i] = FieldValues::normalise(fields()[i]->def(), source.valueAt(row, from[i]));
        m_store.push_back(std::move(r));
    }
    if (active())
        reload();
    else
        open();
}

void TMemTable::emptyTable()
{
    if (active())
        cancel();
    m_store.clear();
    if (active())
        reload();
}

void TMemTable::loadRecords(std::vector<TRecord> &records)
{
    records = m_store;
    // Records equal in index order fall back to key order: two with the same name and keys 3 and 7
    // come out 3, then 7.
    std::stable_sort(records.begin(), records.end(), [this](const TRecord &a, const TRecord &b) {
        const int c = compareOrder(a, b);
        return c < 0 || (c == 0 && a.key < b.key);
    });
}

void TMemTable::storeInsert(TRecord &record, const QList<int> &)
{
    record.key = ++m_nextKey;
    m_store.push_back(record);
}

void TMemTable::storeUpdate(const TRecord &original, TRecord &record, const QList<int> &)
{
    const auto it = std::find_if(m_store.begin(), m_store.end(), [&](const TRecord &r) { return r.key == original.key; });
    if (it == m_store.end())
        throw EDatabaseError(tr("%1: Record not found").arg(objectName()));
    // The stored row keeps its original key, so later updates and deletes still find it.
    record.key = original.key;
    *it = record;
}

void TMemTable::storeDelete(const TRecord &record)
{
    std::erase_if(m_store, [&](const TRecord &r) { return r.key == record.key; });
}
