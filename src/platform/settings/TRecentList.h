#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;
class QMenu;
class TSettingsStore;

// A most-recently-used list shown in a menu: at most maxItems() entries, most recent
// first, listed before a given menu item behind a separating line. Each entry's caption
// is an accelerator, a blank and the entry text: "&1" to "&9" for the first nine, then
// "&A", "&B" and so on. Texts too long for a menu are shortened in the middle; the
// clicked() signal always carries the whole entry.
//
// Stored as a section with "Count" and one value per entry named "0", "1", "2" ...
class TRecentList : public QObject
{
    Q_OBJECT

public:
    explicit TRecentList(QObject *parent = nullptr, int maxItems = 10);

    int maxItems() const { return m_maxItems; }
    const QStringList &items() const { return m_items; }
    void setItems(const QStringList &items);

    // Puts `entry` at the top unless the list already holds exactly that text, which then
    // keeps its place. Returns whether it was added.
    bool addIfAbsent(const QString &entry);
    // Puts `entry` at the top, moving it there when it is listed already.
    void moveToTop(const QString &entry);
    void remove(const QString &entry);

    // Lists the entries in `menu` before `before`.
    void attachToMenu(QMenu *menu, QAction *before);
    // The menu actions of the entries, in order.
    QList<QAction *> entryActions() const { return m_actions; }
    static QString caption(int index, const QString &entry);

    void load(TSettingsStore &store, const QString &section);
    void save(TSettingsStore &store, const QString &section) const;

signals:
    void clicked(const QString &entry);

private:
    void rebuildMenu();

    int m_maxItems;
    QStringList m_items;
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_before;
    QAction *m_separator = nullptr;
    QList<QAction *> m_actions;
};
