#pragma once

#include "support/PgCluster.h"
#include "support/RecordingPrompter.h"
#include "support/SettingsSandbox.h"

#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "app/TMainForm.h"
#include "catalogue/TMainData.h"

// The fixture of the window tests: settings of their own, a temporary folder with a
// database folder in it, and the program's window over it, answering questions from a
// script. A test class derives from it; its init() and cleanup() run around every test
// (a class with its own init() calls this one first).
class WindowTestCase : public QObject
{
    Q_OBJECT

protected slots:
    void init();
    void cleanup();

protected:
    // Clicks the toolbar button of `action`, as a person would.
    void clickButton(QAction *action);
    // Makes the database in m_folder; `fill` adds its records before it is closed.
    void createDatabase(const std::function<void(TMainData &)> &fill = {});
    // Starts `pg` and makes a catalogue database on it, named from `prefix`, into
    // *database; `fill` adds its records. Fails the test when the server cannot start.
    void createServerDatabase(PgCluster &pg, const QString &prefix, QString *database,
                              const std::function<void(TMainData &)> &fill = {});
    // Makes the window over a new data module and runs its start-up with `args`; the
    // questions it asks are answered from `answers`.
    void start(const QStringList &args, const QStringList &answers = {});
    // Starts the window on m_folder, not shown.
    void openDatabase();
    // Starts the window on m_folder and shows it.
    void openWindow(QSize size = {});
    // Closes the window and lets the data module go.
    void closeWindow();
    // Whether the command or control of that name is enabled; fails on a name the window lacks.
    bool isEnabled(const char *name) const;
    // Writes values straight into the settings file, as another run of the program would.
    void writeSettings(const QString &section, std::initializer_list<std::pair<const char *, const char *>> values,
                       bool replace = false);
    QString programFolder() const;

    std::unique_ptr<SettingsSandbox> m_sandbox;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;   // the database folder, with a trailing separator
    RecordingPrompter m_prompter;
    std::unique_ptr<TMainData> m_data;
    std::unique_ptr<TMainForm> m_form;
};
