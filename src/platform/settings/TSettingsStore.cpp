/*
 * Wraps one QSettings object that exists only while the open depth is above zero: the first open()
 * creates it through openRoot(), and the last close() syncs and drops it. Each read and write
 * holds a Scope, so a lone call opens and closes the backing store itself, while calls inside an
 * outer open() share one object. Values travel as text through SettingsText, and string lists
 * become a "Count" plus "Item%d" values.
 */
#include "platform/settings/TSettingsStore.h"

#include "platform/system/FileFacts.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

QString key(const QString &section, const QString &name)
{
    // An empty section names a value at the root; otherwise "MainForm" and "Width" give
    // "MainForm/Width".
    return section.isEmpty() ? name : section + QLatin1Char('/') + name;
}

} // namespace

// Opens the store for the lifetime of one operation.
class TSettingsStore::Scope
{
public:
    explicit Scope(TSettingsStore &store) : m_store(store) { m_store.open(); }
    ~Scope() { m_store.close(); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    TSettingsStore &m_store;
};

TSettingsStore::TSettingsStore() = default;
TSettingsStore::~TSettingsStore() = default;

std::unique_ptr<QSettings> TSettingsStore::openRoot()
{
    std::unique_ptr<QSettings> settings;
    const QString dir = qEnvironmentVariable("KINSCOPE_SETTINGS_DIR");
    if (!dir.isEmpty()) {
        settings = std::make_unique<QSettings>(QDir(dir).filePath(QStringLiteral("Kinscope.ini")), QSettings::IniFormat);
    } else {
#ifdef Q_OS_WIN
        // On Windows the registry object is returned at once, without the private folder and file
        // steps below.
        return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\Kinscope"),
                                           QSettings::NativeFormat);
#else
        settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                               QStringLiteral("Kinscope"), QStringLiteral("Kinscope"));
#endif
    }
    // The settings name the user's databases and servers: their folder and file are made
    // for the user alone, and a file rewritten later keeps its permissions.
    FileFacts::makePrivateFolder(QFileInfo(settings->fileName()).path());
    FileFacts::makePrivateFile(settings->fileName());
    return settings;
}

void TSettingsStore::open()
{
    // Only the step from depth 0 to 1 builds the QSettings object; deeper opens reuse it.
    if (m_depth++ == 0)
        m_settings = openRoot();
}

void TSettingsStore::close()
{
    // A close() without a matching open() is ignored, so the depth never goes below zero.
    if (m_depth == 0)
        return;
    if (--m_depth == 0) {
        m_settings->sync();
        m_settings.reset();
    }
}

QSettings &TSettingsStore::settings()
{
    // This is valid only while the depth is above zero; each public reader and writer holds a
    // Scope before calling it.
    return *m_settings;
}

int TSettingsStore::readInteger(const QString &section, const QString &name, int defaultValue)
{
    Scope scope(*this);
    int value = defaultValue;
    // A missing value converts to empty text, which fails toInteger, so the default comes back.
    if (!SettingsText::toInteger(settings().value(key(section, name)).toString(), &value))
        return defaultValue;
    return value;
}

void TSettingsStore::writeInteger(const QString &section, const QString &name, int value)
{
    writeString(section, name, QString::number(value));
}

QString TSettingsStore::readString(const QString &section, const QString &name, const QString &defaultValue)
{
    Scope scope(*this);
    const QVariant value = settings().value(key(section, name));
    // Only a missing value gives the default; a stored empty string is returned as it is.
    return value.isValid() ? value.toString() : defaultValue;
}

void TSettingsStore::writeString(const QString &section, const QString &name, const QString &value)
{
    Scope scope(*this);
    settings().setValue(key(section, name), value);
}

bool TSettingsStore::readBoolean(const QString &section, const QString &name, bool defaultValue)
{
    bool value = defaultValue;
    // Matching ignores case, so "true" and "FALSE" are read as well; any other text gives the
    // default.
    if (!SettingsText::toBoolean(readString(section, name), &value))
        return defaultValue;
    return value;
}

void TSettingsStore::writeBoolean(const QString &section, const QString &name, bool value)
{
    writeString(section, name, SettingsText::fromBoolean(value));
}

bool TSettingsStore::contains(const QString &section, const QString &name)
{
    Scope scope(*this);
    return settings().contains(key(section, name));
}

QStringList TSettingsStore::readStringList(const QString &section)
{
    Scope scope(*this);
    // Count is clamped to 0..kMaxListLines: a stored 500 reads 100 items, and a negative count
    // reads none.
    const int count = qBound(0, readInteger(section, QStringLiteral("Count"), 0), kMaxListLines);
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << readString(section, QStringLiteral("Item%1").arg(i));
    return lines;
}

void TSettingsStore::writeStringList(const QString &section, const QStringList &lines)
{
    Scope scope(*this);
    // Erasing first removes Item values beyond the new count and leaves no "Count" at all for an
    // empty list.
    eraseSection(section);
    if (lines.isEmpty())
        return;
    // Lines past kMaxListLines are dropped, so 150 lines are stored as Count 100 with Item0 to
    // Item99.
    const int count = int(std::min<qsizetype>(lines.size(), kMaxListLines));
    writeInteger(section, QStringLiteral("Count"), count);
    for (int i = 0; i < count; ++i)
        writeString(section, QStringLiteral("Item%1").arg(i), lines[i]);
}

QStringList TSettingsStore::valueNames(const QString &section)
{
    Scope scope(*this);
    QSettings &s = settings();
    // childKeys lists only the values directly in the section, not the keys of its subsections.
    s.beginGroup(section);
    const QStringList names = s.childKeys();
    s.endGroup();
    return names;
}

void TSettingsStore::eraseSection(const QString &section)
{
    Scope scope(*this);
    settings().remove(section);
}

namespace SettingsText {

bool toInteger(const QString &text, int *value)
{
    // *value is written only on success, so the caller's default survives text that does not
    // parse.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        *value = v;
    return ok;
}

bool toBoolean(const QString &text, bool *value)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        *value = true;
    else if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        *value = false;
    else
        return false;
    return true;
}

QString fromBoolean(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace SettingsText
