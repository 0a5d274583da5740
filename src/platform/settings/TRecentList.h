#pragma once

#include <QObject>
#include <QStringList>

class TSettingsStore;

// A most-recently-used list: at most maxItems() entries, most recent first, no entry
// twice. The menu that shows it is TRecentMenu; the list itself only keeps and stores the
// entries and says when they changed.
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

    void load(TSettingsStore &store, const QString &section);
    void save(TSettingsStore &store, const QString &section) const;

signals:
    void changed();

private:
    int m_maxItems;
    QStringList m_items;
};
