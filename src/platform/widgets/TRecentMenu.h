#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class TRecentList;

// Shows a recent list in a menu, before a given item behind a separating line, and
// follows the list as it changes. Each entry's caption is an accelerator, a blank and the
// entry text: "&1" to "&9" for the first nine, then "&A", "&B" and so on. Texts too long
// for a menu are shortened in the middle; clicked() always carries the whole entry.
//
// A click may change the list (an entry that no longer opens is removed): the old items
// are taken out of the menu at once but deleted only once control is back in the event
// loop, after the click that removed them has finished.
class TRecentMenu : public QObject
{
    Q_OBJECT

public:
    TRecentMenu(TRecentList &list, QMenu *menu, QAction *before, const QString &objectNamePrefix);
    ~TRecentMenu() override;

    // The menu items of the entries, in order.
    QList<QAction *> entryActions() const;
    static QString caption(int index, const QString &entry);

signals:
    void clicked(const QString &entry);

private:
    void rebuild();
    void dropItems();

    TRecentList &m_list;
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_before;
    QString m_prefix;
    // Guarded: the menu may delete its items before this goes.
    QPointer<QAction> m_separator;
    QList<QPointer<QAction>> m_actions;
};
