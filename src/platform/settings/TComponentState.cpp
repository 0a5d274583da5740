/*
 * Keeps named properties, each a pair of callbacks that read a control's value as text and apply
 * text back, and saves or restores them all inside one open/close pair of the settings store. The
 * typed adders wrap their callbacks so every value travels as text, while string lists use the
 * store's own list section. The destructor saves at most once, and only when neither save() nor
 * detach() ran first.
 */
#include "platform/settings/TComponentState.h"

#include "platform/settings/TSettingsStore.h"

TComponentState::TComponentState(TSettingsStore &store, QString section, bool active)
    : m_store(store), m_section(std::move(section)), m_active(active)
{
}

TComponentState::~TComponentState()
{
    // save() and detach() both set m_saved, so an explicit save is not repeated here; an inactive
    // state never saves on destruction.
    if (m_active && !m_saved) {
        try {
            save();
        } catch (...) {
            // Saving settings never stops the program.
        }
    }
}

QStringList TComponentState::propertyPaths() const
{
    QStringList paths;
    for (const Property &p : m_properties)
        paths << p.path;
    return paths;
}

void TComponentState::addText(const QString &path, std::function<QString()> get,
                              std::function<void(const QString &)> set)
{
    Property p;
    p.path = path;
    p.get = std::move(get);
    // Text can always be applied, so this wrapper always reports success.
    p.set = [set = std::move(set)](const QString &text) {
        set(text);
        return true;
    };
    m_properties.push_back(std::move(p));
}

void TComponentState::addInteger(const QString &path, std::function<int()> get, std::function<void(int)> set)
{
    Property p;
    p.path = path;
    p.get = [get = std::move(get)] { return QString::number(get()); };
    // Text that is not an integer, such as "12px", returns false and leaves the control untouched;
    // " 12 " is accepted because the text is trimmed.
    p.set = [set = std::move(set)](const QString &text) {
        int value = 0;
        if (!SettingsText::toInteger(text, &value))
            return false;
        set(value);
        return true;
    };
    m_properties.push_back(std::move(p));
}

void TComponentState::addBoolean(const QString &path, std::function<bool()> get, std::function<void(bool)> set)
{
    Property p;
    p.path = path;
    p.get = [get = std::move(get)] { return SettingsText::fromBoolean(get()); };
    p.set = [set = std::move(set)](const QString &text) {
        bool value = false;
        if (!SettingsText::toBoolean(text, &value))
            return false;
        set(value);
        return true;
    };
    m_properties.push_back(std::move(p));
}

void TComponentState::addStringList(const QString &path, std::function<QStringList()> get,
                                    std::function<void(const QStringList &)> set)
{
    Property p;
    p.path = path;
    p.isList = true;
    p.getList = std::move(get);
    p.setList = std::move(set);
    m_properties.push_back(std::move(p));
}

void TComponentState::save()
{
    // This is set before writing, so a save that throws part way is not tried again by the
    // destructor.
    m_saved = true;
    // One outer open keeps the store open across all the writes, so the backing store is synced
    // once, at the close below.
    m_store.open();
    for (const Property &p : m_properties) {
        if (p.isList)
            m_store.writeStringList(m_section + QLatin1Char('.') + p.path, p.getList());
        else
            m_store.writeString(m_section, p.path, p.get());
    }
    m_store.close();
}

void TComponentState::restore()
{
    m_store.open();
    for (const Property &p : m_properties) {
        if (p.isList) {
            const QString listSection = m_section + QLatin1Char('.') + p.path;
            // An empty list is saved with no "Count", so restoring it leaves the control as it is.
            if (m_store.contains(listSection, QStringLiteral("Count")))
                p.setList(m_store.readStringList(listSection));
        } else if (m_store.contains(m_section, p.path)) {
            // The result of set is not checked: text that cannot be applied simply leaves the
            // control unchanged.
            p.set(m_store.readString(m_section, p.path));
        }
    }
    m_store.close();
}
