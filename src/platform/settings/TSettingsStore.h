#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// The program's settings for the current user: the key "Software\Kinscope" of the
// registry on Windows, an INI file under the user's configuration folder elsewhere. When
// the environment variable KINSCOPE_SETTINGS_DIR names a folder, the settings are the INI
// file "Kinscope.ini" in that folder instead, so tests, scripts and a second user never
// touch the user's own settings.
//
// A section is a group below the root, named as the registry subkey it stands for
// ("MainForm", "TViewOptionsForm", a database key + "/Categories"); nested subkeys are
// separated by "/".
//
// The store writes every value as text: integers in decimal, true/false as "True" and
// "False", string lists as a section of their own with "Count" and "Item%d". Reading a
// value that is missing, or an integer whose text is not a number, gives the caller's
// default. open() and close() nest: only the outermost pair reads and writes the backing
// store; every operation outside a pair opens and closes around itself.
class TSettingsStore
{
public:
    TSettingsStore();
    ~TSettingsStore();

    // A settings object on the root, honouring KINSCOPE_SETTINGS_DIR. For callers that
    // keep typed values (the main window's own window settings).
    static std::unique_ptr<QSettings> openRoot();

    void open();
    void close();
    bool isOpen() const { return m_depth > 0; }

    int readInteger(const QString &section, const QString &name, int defaultValue);
    void writeInteger(const QString &section, const QString &name, int value);
    QString readString(const QString &section, const QString &name, const QString &defaultValue = {});
    void writeString(const QString &section, const QString &name, const QString &value);
    bool readBoolean(const QString &section, const QString &name, bool defaultValue);
    void writeBoolean(const QString &section, const QString &name, bool value);
    bool contains(const QString &section, const QString &name);

    // A string list kept as the section `section`: "Count" (only when there is at least
    // one line) and "Item0", "Item1" ... Writing erases the section first. At most
    // kMaxListLines lines are written and read, whatever "Count" says.
    static constexpr int kMaxListLines = 100;
    QStringList readStringList(const QString &section);
    void writeStringList(const QString &section, const QStringList &lines);

    // The names of the values directly in `section`, in the store's order; none when the
    // section does not exist.
    QStringList valueNames(const QString &section);

    // Removes the section with all its values and subsections.
    void eraseSection(const QString &section);

private:
    class Scope;
    QSettings &settings();

    int m_depth = 0;
    std::unique_ptr<QSettings> m_settings;
};

// Converts texts written by the store back into values; false when the text is not one.
namespace SettingsText {
bool toInteger(const QString &text, int *value);
bool toBoolean(const QString &text, bool *value);
QString fromBoolean(bool value);
}
