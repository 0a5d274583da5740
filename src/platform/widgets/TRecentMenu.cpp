/*
 * Keeps a menu's recent-entry items in step with the list. Each change of the list drops the old
 * items and builds new ones: a separator first, then one numbered, shortened item per entry, all
 * inserted before the given item. Each item's click emits the full, unshortened entry.
 */
#include "platform/widgets/TRecentMenu.h"

#include "platform/settings/TRecentList.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

namespace {
constexpr int kMenuTextWidth = 420;  // pixels of entry text before it is shortened
}

TRecentMenu::TRecentMenu(TRecentList &list, QMenu *menu, QAction *before, const QString &objectNamePrefix)
    : QObject(menu), m_list(list), m_menu(menu), m_before(before), m_prefix(objectNamePrefix)
{
    connect(&m_list, &TRecentList::changed, this, &TRecentMenu::rebuild);
    rebuild();
}

TRecentMenu::~TRecentMenu()
{
    dropItems();
}

QString TRecentMenu::caption(int index, const QString &entry)
{
    if (index < 9)
        return QStringLiteral("&%1 %2").arg(index + 1).arg(entry);
    // From the tenth entry on, letters follow: index 9 gives &A, and index 10 gives &B.
    return QStringLiteral("&%1 %2").arg(QChar(u'A' + (index - 9))).arg(entry);
}

QList<QAction *> TRecentMenu::entryActions() const
{
    QList<QAction *> actions;
    for (const QPointer<QAction> &action : m_actions)
        actions << action.data();
    return actions;
}

void TRecentMenu::dropItems()
{
    QList<QPointer<QAction>> old = m_actions;
    old << m_separator;
    for (const QPointer<QAction> &action : std::as_const(old)) {
        if (!action)
            continue;
        if (m_menu)
            m_menu->removeAction(action);
        // Disconnecting stops an item that is still waiting for deletion from emitting clicked.
        action->disconnect(this);
        action->deleteLater();
    }
    m_actions.clear();
    m_separator = nullptr;
}

void TRecentMenu::rebuild()
{
    dropItems();
    const QStringList &items = m_list.items();
    if (!m_menu || items.isEmpty())
        return;

    const QFontMetrics metrics(m_menu->font());
    m_separator = new QAction(m_menu);
    m_separator->setSeparator(true);
    for (int i = 0; i < items.size(); ++i) {
        const QString entry = items[i];
        QString shown = metrics.elidedText(entry, Qt::ElideMiddle, kMenuTextWidth);
        // Ampersands are doubled so they show as themselves instead of being taken as
        // accelerators.
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        auto *action = new QAction(caption(i, shown), m_menu);
        action->setObjectName(m_prefix + QString::number(i));
        connect(action, &QAction::triggered, this, [this, entry] { emit clicked(entry); });
        m_actions << action;
    }
    // The separator goes in before the entries, so it sits above them.
    m_menu->insertAction(m_before, m_separator);
    m_menu->insertActions(m_before, entryActions());
}
