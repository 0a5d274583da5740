// Navigation, positions, bookmarks and searching of TDataSet.

#include "engine/TDataSet.h"

#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"

#include <algorithm>

// -- navigation

void TDataSet::moveTo(int row, bool notify)
{
    if (row == m_cur)
        return;
    m_cur = row;
    if (m_cur >= 0)
        m_rows[m_cur].calcStamp = 0;  // calculated again on arrival
    if (!notify)
        return;
    notifyRecordChange();
    if (afterScroll)
        afterScroll(*this);
}

void TDataSet::first()
{
    checkActive();
    checkBrowseMode();
    moveTo(m_rows.empty() ? -1 : 0, true);
    m_bof = true;
    m_eof = m_rows.empty();
}

void TDataSet::last()
{
    checkActive();
    checkBrowseMode();
    moveTo(m_rows.size() - 1, true);
    m_eof = true;
    m_bof = m_rows.empty();
}

void TDataSet::next()
{
    checkActive();
    checkBrowseMode();
    if (m_cur + 1 < m_rows.size()) {
        moveTo(m_cur + 1, true);
        m_bof = m_eof = false;
    } else {
        m_eof = true;
    }
}

void TDataSet::prior()
{
    checkActive();
    checkBrowseMode();
    if (m_cur > 0) {
        moveTo(m_cur - 1, true);
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
}

void TDataSet::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    if (m_rows.empty()) {
        m_bof = m_eof = true;
        return;
    }
    const qint64 target = qint64(m_cur) + distance;
    const int last = m_rows.size() - 1;
    moveTo(int(std::clamp<qint64>(target, 0, last)), true);
    m_bof = target < 0;
    m_eof = target > last;
}

void TDataSet::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    if (m_rows.empty())
        return;
    moveTo(std::clamp(recNo - 1, 0, m_rows.size() - 1), true);
    m_bof = m_eof = false;
}

QVariant TDataSet::valueAt(int row, int field)
{
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= fieldCount())
        return {};
    TRecord &r = m_rows[row];
    const TField *f = m_fieldList[field];
    if (f->isCalculated()) {
        ensureCalc(r);
        return FieldValues::toClient(f->type(), r.values[field]);
    }
    if (isLongType(f->type()) && !keepsLongValues())
        return readLongValue(r, field);
    return FieldValues::toClient(f->type(), r.values[field]);
}

QVariantList TDataSet::valuesAt(const QList<int> &rows, int field)
{
    QVariantList values;
    for (int row : rows)
        values << valueAt(row, field);
    return values;
}

// -- loading

void TDataSet::reload(bool keepCurrent)
{
    std::vector<TRecord> loaded;
    loadRecords(loaded);
    applyLoadedRecords(std::move(loaded), keepCurrent ? bookmark() : 0, keepCurrent ? m_cur : 0);
    if (!keepCurrent)
        m_bof = true;
}

void TDataSet::applyLoadedRecords(std::vector<TRecord> &&loaded, TBookmark keep, int fallbackRow)
{
    if (m_filtered && m_onFilter)
        std::erase_if(loaded, [this](TRecord &r) { return !passesFilter(r); });
    m_rows.assign(std::move(loaded));
    m_longKey = 0;
    m_longValues.clear();
    int row = keep ? rowOf(keep) : -1;
    if (row < 0)
        row = m_rows.empty() ? -1 : std::clamp(fallbackRow, 0, m_rows.size() - 1);
    m_cur = row;
    m_bof = m_eof = m_rows.empty();
    notifyRecordChange();
}

void TDataSet::refresh()
{
    checkActive();
    checkBrowseMode();
    reload();
}

// -- order

int TDataSet::compareOrder(const TRecord &a, const TRecord &b) const
{
    const QList<int> key = keyFields();
    for (int f : key) {
        int c = FieldValues::compare(m_fieldList[f]->type(), a.values[f], b.values[f]);
        if (c != 0)
            return keyDescending() ? -c : c;
    }
    return 0;
}

bool TDataSet::keyOrderIsExact(int) const
{
    return true;
}

int TDataSet::placementOf(const TRecord &record) const
{
    return m_rows.partitionPoint([&](const TRecord &r) {
        const int c = compareOrder(r, record);
        return c < 0 || (c == 0 && r.key < record.key);
    });
}

// -- bookmarks

TBookmark TDataSet::bookmark() const
{
    return m_cur >= 0 ? m_rows[m_cur].key : 0;
}

int TDataSet::rowOf(TBookmark bookmark) const
{
    return m_rows.indexOf(bookmark);
}

bool TDataSet::bookmarkValid(TBookmark bookmark) const
{
    return active() && rowOf(bookmark) >= 0;
}

bool TDataSet::gotoBookmark(TBookmark bookmark)
{
    checkActive();
    checkBrowseMode();
    const int row = rowOf(bookmark);
    if (row < 0)
        return false;
    moveTo(row, true);
    m_bof = m_eof = false;
    return true;
}

QString TDataSet::bookmarkToText(TBookmark bookmark)
{
    return QString::number(bookmark);
}

TBookmark TDataSet::bookmarkFromText(const QString &text, bool *ok)
{
    return text.toLongLong(ok);
}

// -- searching

bool TDataSet::findKey(const QVariantList &key)
{
    checkActive();
    checkBrowseMode();
    const int row = findKeyRow(key);
    if (row < 0)
        return false;
    moveTo(row, true);
    m_bof = m_eof = false;
    return true;
}

int TDataSet::findKeyRow(const QVariantList &key)
{
    if (!active())
        return -1;
    const QList<int> fields = keyFields();
    const int n = int(std::min(key.size(), fields.size()));
    if (n == 0)
        return -1;
    QVariantList wanted;
    try {
        for (int i = 0; i < n; ++i)
            wanted.append(FieldValues::normalise(m_fieldList[fields[i]]->def(), key[i]));
    } catch (const EDatabaseError &) {
        return -1;  // a key that no field value can equal
    }
    const bool descending = keyDescending();
    auto compareKey = [&](const TRecord &r) {
        for (int i = 0; i < n; ++i) {
            const int c = FieldValues::compare(m_fieldList[fields[i]]->type(), r.values[fields[i]], wanted[i]);
            if (c != 0)
                return descending ? -c : c;
        }
        return 0;
    };
    if (keyOrderIsExact(n)) {
        const int row = m_rows.partitionPoint([&](const TRecord &r) { return compareKey(r) < 0; });
        return row < m_rows.size() && compareKey(m_rows[row]) == 0 ? row : -1;
    }
    for (int row = 0; row < m_rows.size(); ++row)
        if (compareKey(m_rows[row]) == 0)
            return row;
    return -1;
}

bool TDataSet::locate(const QString &fieldName, const QVariant &value, bool partial)
{
    checkActive();
    checkBrowseMode();
    const TField *f = fieldByName(fieldName);
    const QString text = value.toString();
    for (int row = 0; row < m_rows.size(); ++row) {
        QVariant v;
        if (f->isCalculated()) {
            ensureCalc(m_rows[row]);
            v = m_rows[row].values[f->index()];
        } else if (!isLongType(f->type()) || keepsLongValues()) {
            v = m_rows[row].values[f->index()];
        }
        bool match = false;
        if (partial && (f->type() == TFieldType::Text || f->type() == TFieldType::Memo))
            match = !v.isNull() && v.toString().startsWith(text, Qt::CaseInsensitive);
        else
            match = FieldValues::equal(f->type(), v, value.isNull() ? QVariant() : FieldValues::normalise(f->def(), value));
        if (match) {
            moveTo(row, true);
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

QString TDataSet::invariantViolation() const
{
    if (!active())
        return {};
    if (m_rows.empty() != (m_cur == -1))
        return QStringLiteral("current position %1 with %2 records").arg(m_cur).arg(m_rows.size());
    if (m_cur >= m_rows.size())
        return QStringLiteral("current position %1 beyond %2 records").arg(m_cur).arg(m_rows.size());
    if (!keyOrderIsExact(int(keyFields().size())))
        return {};  // the storage orders text its own way; the client cannot judge
    for (int i = 0; i < m_rows.size(); ++i)
        if (!inScope(m_rows[i]))
            return QStringLiteral("record %1 is out of scope").arg(i);
    for (int i = 1; i < m_rows.size(); ++i) {
        const int c = compareOrder(m_rows[i - 1], m_rows[i]);
        if (c > 0 || (c == 0 && m_rows[i - 1].key >= m_rows[i].key))
            return QStringLiteral("records %1 and %2 out of order").arg(i - 1).arg(i);
    }
    return {};
}
