// Navigation, positions, bookmarks and searching of TDataSet.

#include "engine/TDataSet.h"

#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"

#include <algorithm>

// -- navigation

void TDataSet::moveTo(int row, bool notify)
{
    // Moving onto the row already current sends no notice and keeps its calculated values.
    if (row == m_cur)
        return;
    m_cur = row;
    // Row -1 means there is no current record, so there is nothing to reset.
    if (m_cur >= 0)
        m_rows[m_cur].calcStamp = 0;  // calculated again on arrival
    // With notify false only the position changes; no record change and no afterScroll.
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
    // On an empty list the position becomes -1 and both bof and eof end up true.
    moveTo(m_rows.empty() ? -1 : 0, true);
    m_bof = true;
    m_eof = m_rows.empty();
}

void TDataSet::last()
{
    checkActive();
    checkBrowseMode();
    // With no records size() - 1 is -1, so this clears the position, and bof is set below.
    moveTo(m_rows.size() - 1, true);
    m_eof = true;
    // With one record last() leaves bof false even though that record is also the first.
    m_bof = m_rows.empty();
}

void TDataSet::next()
{
    checkActive();
    checkBrowseMode();
    // At the last row, or with no records (m_cur -1 against size 0), only eof is set; the position
    // and bof stay as they were.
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
    // At row 0, or with no current record, only bof is set.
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
    // The sum is formed in 64 bits so a large distance cannot overflow int. With 4 records at row
    // 1, distance -3 gives target -2: the cursor goes to row 0 with bof true. Distance 10 gives
    // 11: row 3 with eof true.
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
    // recNo counts from 1 and is clamped, so 0 goes to the first row and a number past the end
    // goes to the last. An empty list leaves the flags untouched.
    moveTo(std::clamp(recNo - 1, 0, m_rows.size() - 1), true);
    m_bof = m_eof = false;
}

QVariant TDataSet::valueAt(int row, int field)
{
    // Out-of-range rows or fields give an invalid QVariant instead of throwing.
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= fieldCount())
        return {};
    TRecord &r = m_rows[row];
    const TField *f = m_fieldList[field];
    if (f->isCalculated()) {
        // The record's calculated values are brought up to date before one of them is read.
        ensureCalc(r);
        return FieldValues::toClient(f->type(), r.values[field]);
    }
    // Long fields whose values records do not keep are read through readLongValue, not from
    // r.values.
    if (isLongType(f->type()) && !keepsLongValues())
        return readLongValue(r, field);
    return FieldValues::toClient(f->type(), r.values[field]);
}

void TDataSet::forEachValue(int field, const std::function<void(int, const QVariant &)> &f)
{
    if (field < 0 || field >= fieldCount())
        return;
    const TField *def = m_fieldList[field];
    // Fields that need calculating or a separate long read go through valueAt row by row; the rest
    // are converted directly from each record.
    if (def->isCalculated() || (isLongType(def->type()) && !keepsLongValues())) {
        for (int row = 0; row < m_rows.size(); ++row)
            f(row, valueAt(row, field));
        return;
    }
    const TFieldType type = def->type();
    int row = 0;
    // The counter gives each visited record its index, starting at 0, in the order forEach visits
    // them.
    m_rows.forEach([&](TRecord &r) { f(row++, FieldValues::toClient(type, r.values[field])); });
}

QVariantList TDataSet::valuesAt(const QList<int> &rows, int field)
{
    QVariantList values;
    // Each requested row gives one entry, in the order asked, duplicates included; a bad row gives
    // an invalid QVariant.
    for (int row : rows)
        values << valueAt(row, field);
    return values;
}

// -- loading

namespace {

// The distance between the seq numbers of `count` records sorted afresh: they spread over
// the lower half of the numbers, leaving the upper half to records added at the end.
qint64 seqStep(size_t count)
{
    // For 3 records the step is 2^31 / 4 = 536870912, so the seqs are 536870912, 1073741824 and
    // 1610612736. The maximum with 1 applies only when count + 1 exceeds 2^31.
    return std::max<qint64>(1, (qint64(1) << 31) / qint64(count + 1));
}

} // namespace

void TDataSet::reload(bool keepCurrent)
{
    std::vector<TRecord> loaded;
    loadRecords(loaded);
    // Bookmark 0 means none to keep, so without keepCurrent the cursor falls back to row 0.
    applyLoadedRecords(std::move(loaded), keepCurrent ? bookmark() : 0, keepCurrent ? m_cur : 0);
    // settleRecords sets bof only for an empty list, so a fresh load marks the start here.
    if (!keepCurrent)
        m_bof = true;
}

void TDataSet::applyLoadedRecords(std::vector<TRecord> &&loaded, TBookmark keep, int fallbackRow)
{
    // The filter is asked about every record first: one that throws leaves everything as
    // it was.
    std::vector<char> passes;
    // An empty passes list tells settleRecords that every record is shown.
    if (m_filtered && m_onFilter) {
        passes.reserve(loaded.size());
        for (TRecord &r : loaded)
            passes.push_back(passesFilter(r));
    }
    settleRecords(std::move(loaded), passes, keep, fallbackRow);
}

void TDataSet::settleRecords(std::vector<TRecord> &&ordered, const std::vector<char> &passes, TBookmark keep,
                             int fallbackRow)
{
    const qint64 step = seqStep(ordered.size());
    std::vector<TRecord> hidden;
    int keptRow = -1;
    size_t shown = 0;
    for (size_t i = 0; i < ordered.size(); ++i) {
        TRecord &r = ordered[i];
        // Shown and hidden records share one rising numbering in load order, which lets refilter
        // merge the two lists back by seq.
        r.seq = quint32(qint64(i + 1) * step);
        r.calcStamp = 0;
        if (!passes.empty() && !passes[i]) {
            hidden.push_back(std::move(r));
            continue;
        }
        // A record is kept current only if its key equals a non-zero bookmark and it survived the
        // filter.
        if (keep && r.key == keep)
            keptRow = int(shown);
        // Shown records are compacted toward the front in place; moved-from slots past shown are
        // cut off by the resize.
        if (shown != i)
            ordered[shown] = std::move(r);
        ++shown;
    }
    ordered.resize(shown);
    m_seqValid = true;
    m_rows.assign(std::move(ordered));
    m_hidden.assign(std::move(hidden));
    // Long-value state is reset because the records it belonged to were replaced.
    m_longKey = 0;
    m_longValues.clear();
    int row = keptRow;
    if (row < 0)
        row = m_rows.empty() ? -1 : std::clamp(fallbackRow, 0, m_rows.size() - 1);
    // m_cur is set directly, not through moveTo, so afterScroll does not fire; one record change
    // is sent below.
    m_cur = row;
    m_bof = m_eof = m_rows.empty();
    notifyRecordChange();
}

void TDataSet::refilter()
{
    // The two lists merge by their seq numbers or, where a record placed since left no
    // number for it, by the order. Where the client cannot judge the storage's order
    // (text it sorts its own way) the storage sorts them again then.
    const bool merging = !m_rows.empty() && !m_hidden.empty();
    // Without valid seqs the merge relies on precedes, which is usable only when the client's
    // order matches the storage; otherwise the records are read again.
    if (merging && !m_seqValid && !keyOrderIsExact(int(keyFields().size()))) {
        reload();
        return;
    }
    // The filter is asked about every held record first (the shown ones, then the hidden),
    // each as a record just read: one that throws leaves the records as they were.
    const bool filtering = m_filtered && m_onFilter;
    std::vector<char> shownPasses, hiddenPasses;
    if (filtering) {
        const auto ask = [this](std::vector<char> &passes) {
            return [this, &passes](TRecord &r) {
                // Clearing the stamp makes calculated values be computed afresh before the filter
                // sees them.
                r.calcStamp = 0;
                passes.push_back(passesFilter(r));
            };
        };
        shownPasses.reserve(size_t(m_rows.size()));
        hiddenPasses.reserve(size_t(m_hidden.size()));
        m_rows.forEach(ask(shownPasses));
        m_hidden.forEach(ask(hiddenPasses));
    }

    // The bookmark is taken before the lists are emptied so settleRecords can find the current
    // record again.
    const TBookmark keep = bookmark();
    std::vector<TRecord> shown = m_rows.takeAll();
    std::vector<TRecord> hidden = m_hidden.takeAll();
    std::vector<TRecord> ordered;
    std::vector<char> passes;
    ordered.reserve(shown.size() + hidden.size());
    if (filtering)
        passes.reserve(shown.size() + hidden.size());
    size_t a = 0, b = 0;
    while (a < shown.size() || b < hidden.size()) {
        // When seqs tie, the hidden record comes first. With shown seqs 10, 30 and hidden 20, the
        // order is 10, 20, 30.
        const bool fromShown = b == hidden.size()
                               || (a < shown.size()
                                   && (m_seqValid ? shown[a].seq < hidden[b].seq : precedes(shown[a], hidden[b])));
        if (filtering)
            passes.push_back(fromShown ? shownPasses[a] : hiddenPasses[b]);
        ordered.push_back(std::move(fromShown ? shown[a++] : hidden[b++]));
    }
    settleRecords(std::move(ordered), passes, keep, m_cur);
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
        // Key fields are compared in turn and the first difference decides; keyDescending reverses
        // its sign.
        int c = FieldValues::compare(m_fieldList[f]->type(), a.values[f], b.values[f]);
        if (c != 0)
            return keyDescending() ? -c : c;
    }
    return 0;
}

bool TDataSet::keyOrderIsExact(int) const
{
    // The base class treats the client's comparison as matching the storage for any number of key
    // fields.
    return true;
}

bool TDataSet::precedes(const TRecord &record, const TRecord &other) const
{
    const int c = compareOrder(record, other);
    // Equal key-field values fall back to the record key, so equal records still get a fixed
    // order.
    return c < 0 || (c == 0 && record.key < other.key);
}

int TDataSet::placementIn(const TRowList &rows, const TRecord &record) const
{
    // rows must already be sorted by precedes; the result is the index of the first record that
    // does not precede record, where it would be inserted.
    return rows.partitionPoint([&](const TRecord &r) { return precedes(r, record); });
}

// -- bookmarks

TBookmark TDataSet::bookmark() const
{
    // 0 stands for no current record.
    return m_cur >= 0 ? m_rows[m_cur].key : 0;
}

int TDataSet::rowOf(TBookmark bookmark) const
{
    return m_rows.indexOf(bookmark);
}

bool TDataSet::bookmarkValid(TBookmark bookmark) const
{
    // An inactive data set holds no valid bookmarks.
    return active() && rowOf(bookmark) >= 0;
}

bool TDataSet::gotoBookmark(TBookmark bookmark)
{
    checkActive();
    checkBrowseMode();
    const int row = rowOf(bookmark);
    // An unknown bookmark returns false and leaves the position and flags unchanged.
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
    // The text is read as a decimal number; unreadable text gives 0 and sets *ok to false.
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
    // Only the first n key fields take part, so one value against two key fields matches on the
    // first field alone. Surplus values are ignored.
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
        // The binary search finds the first row not below the wanted key, which is the first of
        // any equal rows under a partial key.
        const int row = m_rows.partitionPoint([&](const TRecord &r) { return compareKey(r) < 0; });
        return row < m_rows.size() && compareKey(m_rows[row]) == 0 ? row : -1;
    }
    // When the order cannot be trusted the rows are scanned from the top and the first match wins.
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
        // v stays null for long fields whose values records do not keep, so such a field compares
        // as null.
        if (f->isCalculated()) {
            ensureCalc(m_rows[row]);
            v = m_rows[row].values[f->index()];
        } else if (!isLongType(f->type()) || keepsLongValues()) {
            v = m_rows[row].values[f->index()];
        }
        bool match = false;
        // A partial search on text or memo fields is a case-insensitive prefix test, so "sm" finds
        // "Smith"; a null value never matches.
        if (partial && (f->type() == TFieldType::Text || f->type() == TFieldType::Memo))
            match = !v.isNull() && v.toString().startsWith(text, Qt::CaseInsensitive);
        else
            match = FieldValues::equal(f->type(), v, value.isNull() ? QVariant() : FieldValues::normalise(f->def(), value));
        // The first matching row, counted from the top, becomes current.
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
    // An empty string means every rule holds; otherwise the text describes the first rule found
    // broken.
    if (!active())
        return {};
    // There must be a current record exactly when there are records.
    if (m_rows.empty() != (m_cur == -1))
        return QStringLiteral("current position %1 with %2 records").arg(m_cur).arg(m_rows.size());
    if (m_cur >= m_rows.size())
        return QStringLiteral("current position %1 beyond %2 records").arg(m_cur).arg(m_rows.size());
    if (!m_hidden.empty() && !(m_filtered && m_onFilter))
        return QStringLiteral("%1 records hidden with no filter").arg(m_hidden.size());
    // No key may be both shown and hidden.
    for (int i = 0; i < m_hidden.size(); ++i)
        if (m_rows.indexOf(m_hidden[i].key) >= 0)
            return QStringLiteral("hidden record %1 is also shown").arg(i);
    // The seq numbers rise along each list; merged by them, the lists give the order of all
    // held records (checked below).
    std::vector<const TRecord *> all;
    for (const TRowList *list : {&m_rows, &m_hidden}) {
        for (int i = 0; i < list->size(); ++i) {
            // Seqs must rise strictly within each list whenever they are valid.
            if (m_seqValid && i > 0 && (*list)[i - 1].seq >= (*list)[i].seq)
                return QStringLiteral("%1 %2 and %3 out of seq")
                    .arg(list == &m_rows ? QStringLiteral("records") : QStringLiteral("hidden records"))
                    .arg(i - 1)
                    .arg(i);
            all.push_back(&(*list)[i]);
        }
    }
    if (!keyOrderIsExact(int(keyFields().size())))
        return {};  // the storage orders text its own way; the client cannot judge
    for (int i = 0; i < m_rows.size(); ++i)
        if (!inScope(m_rows[i]))
            return QStringLiteral("record %1 is out of scope").arg(i);
    for (int i = 0; i < m_hidden.size(); ++i)
        if (!inScope(m_hidden[i]))
            return QStringLiteral("hidden record %1 is out of scope").arg(i);
    // Each list on its own must follow precedes.
    for (const TRowList *list : {&m_rows, &m_hidden}) {
        for (int i = 1; i < list->size(); ++i)
            if (!precedes((*list)[i - 1], (*list)[i]))
                return QStringLiteral("%1 %2 and %3 out of order")
                    .arg(list == &m_rows ? QStringLiteral("records") : QStringLiteral("hidden records"))
                    .arg(i - 1)
                    .arg(i);
    }
    if (m_seqValid) {
        // Sorting pointers by seq merges the two lists; the merged order must then agree with
        // precedes.
        std::sort(all.begin(), all.end(), [](const TRecord *a, const TRecord *b) { return a->seq < b->seq; });
        for (size_t i = 1; i < all.size(); ++i)
            if (!precedes(*all[i - 1], *all[i]))
                return QStringLiteral("held records with seq %1 and %2 out of order")
                    .arg(all[i - 1]->seq)
                    .arg(all[i]->seq);
    }
    return {};
}
