#include "platform/settings/TRecentList.h"

#include "platform/settings/TSettingsStore.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

namespace {
constexpr int kMenuTextWidth = 420;  // pixels of entry text before it is shortened
}

TRecentList::TRecentList(QObject *parent, int maxItems) : QObject(parent), m_maxItems(maxItems) {}

void TRecentList::setItems(const QStringList &items)
{
    m_items.clear();
    for (const QString &item : items) {
        if (!item.isEmpty() && !m_items.contains(item) && m_items.size() < m_maxItems)
            m_items << item;
    }
    rebuildMenu();
}

bool TRecentList::addIfAbsent(const QString &entry)
{
    if (entry.isEmpty() || m_items.contains(entry))
        return false;
    m_items.prepend(entry);
    while (m_items.size() > m_maxItems)
        m_items.removeLast();
    rebuildMenu();
    return true;
}

void TRecentList::moveToTop(const QString &entry)
{
    m_items.removeAll(entry);
    addIfAbsent(entry);
}

void TRecentList::remove(const QString &entry)
{
    if (m_items.removeAll(entry) > 0)
        rebuildMenu();
}

void TRecentList::attachToMenu(QMenu *menu, QAction *before)
{
    m_menu = menu;
    m_before = before;
    rebuildMenu();
}

QString TRecentList::caption(int index, const QString &entry)
{
    if (index < 9)
        return QStringLiteral("&%1 %2").arg(index + 1).arg(entry);
    return QStringLiteral("&%1 %2").arg(QChar(u'A' + (index - 9))).arg(entry);
}

void TRecentList::rebuildMenu()
{
    for (QAction *action : std::as_const(m_actions))
        delete action;
    m_actions.clear();
    delete m_separator;
    m_separator = nullptr;
    if (!m_menu || m_items.isEmpty())
        return;

    const QFontMetrics metrics(m_menu->font());
    m_separator = new QAction(m_menu);
    m_separator->setSeparator(true);
    QList<QAction *> added;
    for (int i = 0; i < m_items.size(); ++i) {
        const QString entry = m_items[i];
        QString shown = metrics.elidedText(entry, Qt::ElideMiddle, kMenuTextWidth);
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        auto *action = new QAction(caption(i, shown), m_menu);
        action->setObjectName(QStringLiteral("mruMnuLastDatabases%1").arg(i));
        connect(action, &QAction::triggered, this, [this, entry] { emit clicked(entry); });
        m_actions << action;
    }
    m_menu->insertAction(m_before, m_separator);
    m_menu->insertActions(m_before, m_actions);
}

void TRecentList::load(TSettingsStore &store, const QString &section)
{
    store.open();
    const int count = store.readInteger(section, QStringLiteral("Count"), 0);
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << store.readString(section, QString::number(i));
    store.close();
    setItems(items);
}

void TRecentList::save(TSettingsStore &store, const QString &section) const
{
    store.open();
    store.eraseSection(section);
    store.writeInteger(section, QStringLiteral("Count"), int(m_items.size()));
    for (int i = 0; i < m_items.size(); ++i)
        store.writeString(section, QString::number(i), m_items[i]);
    store.close();
}
