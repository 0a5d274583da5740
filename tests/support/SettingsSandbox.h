#pragma once

#include <QTemporaryDir>

#include <memory>

// Points the program's settings at an empty folder of its own for as long as it lives
// (KINSCOPE_SETTINGS_DIR), so tests never read or write the user's settings.
class SettingsSandbox
{
public:
    SettingsSandbox()
    {
        qputenv("KINSCOPE_SETTINGS_DIR", m_dir.path().toUtf8());
    }
    ~SettingsSandbox() { qunsetenv("KINSCOPE_SETTINGS_DIR"); }
    QString path() const { return m_dir.path(); }
    QString iniFile() const { return m_dir.filePath(QStringLiteral("Kinscope.ini")); }

private:
    QTemporaryDir m_dir;
};
