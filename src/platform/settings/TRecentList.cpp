/*
 * Keeps the entries in m_items and emits changed() from setItems, and from the other edits when
 * they alter the list. load and save map the list to a section with "Count" and values "0", "1"
 * and so on, each inside one open/close pair.
 */
#include "platform/settings/TRecentList.h"

#include "platform/settings/TSettingsStore.h"

TRecentList::TRecentList(QObject *parent, int maxItems) : QObject(parent), m_maxItems(maxItems) {}

void TRecentList::setItems(const QStringList &items)
{
    m_items.clear();
    for (const QString &item : items) {
        // Empty and repeated entries are skipped, and filling stops at maxItems: ["a", "", "a",
        // "b"] becomes ["a", "b"].
        if (!item.isEmpty() && !m_items.contains(item) && m_items.size() < m_maxItems)
            m_items << item;
    }
    emit changed();
}

bool TRecentList::addIfAbsent(const QString &entry)
{
    if (entry.isEmpty() || m_items.contains(entry))
        return false;
    m_items.prepend(entry);
    // Prepending can push the list one past maxItems, and the oldest entry then drops off the end.
    while (m_items.size() > m_maxItems)
        m_items.removeLast();
    emit changed();
    return true;
}

void TRecentList::moveToTop(const QString &entry)
{
    if (entry.isEmpty() || (!m_items.isEmpty() && m_items.first() == entry))
        return;
    // Removing the entry first lets addIfAbsent put it back at the top, which also emits
    // changed().
    m_items.removeAll(entry);
    addIfAbsent(entry);
}

void TRecentList::remove(const QString &entry)
{
    if (m_items.removeAll(entry) > 0)
        emit changed();
}

void TRecentList::load(TSettingsStore &store, const QString &section)
{
    store.open();
    // The list never holds more than maxItems() entries, so a larger count (a damaged or
    // crafted file) reads only that many.
    const int count = qBound(0, store.readInteger(section, QStringLiteral("Count"), 0), m_maxItems);
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << store.readString(section, QString::number(i));
    store.close();
    setItems(items);
}

void TRecentList::save(TSettingsStore &store, const QString &section) const
{
    store.open();
    // Erasing first drops stale values, such as "7" and "8" left behind when 7 entries are saved
    // over 9.
    store.eraseSection(section);
    store.writeInteger(section, QStringLiteral("Count"), int(m_items.size()));
    for (int i = 0; i < m_items.size(); ++i)
        store.writeString(section, QString::number(i), m_items[i]);
    store.close();
}
