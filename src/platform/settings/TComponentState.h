#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TSettingsStore;

// Saves and restores named properties of a window's controls through the settings store.
// A property path is the control's name, a dot and the property's name ("pnlLHS.Width");
// it is the value's name in the section. A string-list property goes instead to a section
// of its own, named section + "." + path, as the store writes string lists.
//
// Restoring reads each property back: a value that is missing leaves the control as it
// is, and a value that cannot be applied (not a number, not "True" or "False") is ignored.
// An active state is restored by its window once the window is built and saved when the
// window closes, or, when it never closed, as the state is destroyed.
class TComponentState
{
public:
    TComponentState(TSettingsStore &store, QString section, bool active = true);
    ~TComponentState();
    TComponentState(const TComponentState &) = delete;
    TComponentState &operator=(const TComponentState &) = delete;

    const QString &section() const { return m_section; }
    bool active() const { return m_active; }
    QStringList propertyPaths() const;

    void addText(const QString &path, std::function<QString()> get, std::function<void(const QString &)> set);
    void addInteger(const QString &path, std::function<int()> get, std::function<void(int)> set);
    void addBoolean(const QString &path, std::function<bool()> get, std::function<void(bool)> set);
    void addStringList(const QString &path, std::function<QStringList()> get,
                       std::function<void(const QStringList &)> set);

    void save();
    void restore();
    // Forgets the controls: nothing is saved on destruction after this.
    void detach() { m_saved = true; }

private:
    struct Property
    {
        QString path;
        bool isList = false;
        std::function<QString()> get;
        std::function<bool(const QString &)> set;  // false when the text cannot be applied
        std::function<QStringList()> getList;
        std::function<void(const QStringList &)> setList;
    };

    TSettingsStore &m_store;
    QString m_section;
    bool m_active;
    bool m_saved = false;
    std::vector<Property> m_properties;
};
