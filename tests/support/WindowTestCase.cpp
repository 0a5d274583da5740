/*
 * Drives the program's main window in tests. init() gives each test a settings sandbox and a
 * temporary folder holding db/ and prog/, and the create helpers fill a catalogue through a silent
 * data module. start() builds a fresh TMainData and TMainForm over the recording prompter, and
 * closeWindow() and cleanup() tear them down in reverse order.
 */
#include "support/WindowTestCase.h"

#include "app/TMainForm.h"
#include "catalogue/TMainData.h"

#include <QAction>
#include <QDir>
#include <QSettings>
#include <QTest>
#include <QToolBar>

void WindowTestCase::init()
{
    m_sandbox = std::make_unique<SettingsSandbox>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_folder = m_dir->filePath(QStringLiteral("db/"));
    QDir().mkpath(m_folder);
    QDir().mkpath(programFolder());
    // The prompter is a member that outlives each test, so whatever the last test recorded is
    // cleared here.
    m_prompter.answers.clear();
    m_prompter.shown.clear();
    m_prompter.captions.clear();
    m_prompter.defaults.clear();
}

void WindowTestCase::cleanup()
{
    // The window and data module go first, before the settings sandbox and the folder they may
    // still be using.
    closeWindow();
    m_sandbox.reset();
    m_dir.reset();
}

QString WindowTestCase::programFolder() const
{
    return m_dir->filePath(QStringLiteral("prog/"));
}

void WindowTestCase::createDatabase(const std::function<void(TMainData &)> &fill)
{
    TSilentPrompter silent;
    TMainData data(silent);
    data.CreateDatabase(m_folder);
    if (fill) {
        data.OpenDatabase(true, m_folder, false, false, {}, 0);
        fill(data);
    }
    data.CloseDatabase();
}

void WindowTestCase::createServerDatabase(PgCluster &pg, const QString &prefix, QString *database,
                                          const std::function<void(TMainData &)> &fill)
{
    QString error;
    // On failure QVERIFY2 returns from this helper only, which leaves *database unset.
    QVERIFY2(pg.start(&error), qPrintable(error));
    *database = pg.createDatabase(prefix);
    TSilentPrompter silent;
    TMainData data(silent);
    data.CreateServerDatabase(pg.serverName(), *database);
    if (fill) {
        QVERIFY(data.OpenDatabase(false, *database, false, false, pg.serverName(), 1));
        fill(data);
        data.CloseDatabase();
    }
}

void WindowTestCase::start(const QStringList &args, const QStringList &answers)
{
    // Any earlier window is closed first, so one test can start the program several times.
    closeWindow();
    m_prompter.answers = answers;
    m_prompter.shown.clear();
    m_prompter.captions.clear();
    m_prompter.defaults.clear();
    m_data = std::make_unique<TMainData>(m_prompter);
    m_form = std::make_unique<TMainForm>(*m_data, m_prompter);
    // The program folder is set before StartUp, so the start-up already sees it.
    m_form->setProgramFolder(programFolder());
    m_form->StartUp(args);
}

void WindowTestCase::openDatabase()
{
    start({QStringLiteral("/OpenDb:") + m_folder});
}

void WindowTestCase::openWindow(QSize size)
{
    openDatabase();
    if (size.isValid())
        m_form->resize(size);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_form->dbOpen());
}

void WindowTestCase::closeWindow()
{
    // The form is built over *m_data, so it must be destroyed first.
    m_form.reset();
    m_data.reset();
}

bool WindowTestCase::isEnabled(const char *name) const
{
    // Actions are looked up by object name before widgets are. An unknown name ends the whole test
    // run through qFatal, not just the current test.
    if (auto *a = m_form->findChild<QAction *>(QLatin1String(name)))
        return a->isEnabled();
    auto *w = m_form->findChild<QWidget *>(QLatin1String(name));
    if (!w)
        qFatal("no command named %s", name);
    return w->isEnabled();
}

void WindowTestCase::writeSettings(const QString &section,
                                   std::initializer_list<std::pair<const char *, const char *>> values, bool replace)
{
    QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
    if (replace)
        raw.remove(section);
    for (const auto &[name, value] : values)
        raw.setValue(section + QLatin1Char('/') + QLatin1String(name), QLatin1String(value));
}

void WindowTestCase::clickButton(QAction *action)
{
    for (QToolBar *bar : m_form->findChildren<QToolBar *>()) {
        if (QWidget *button = bar->widgetForAction(action)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL("the action has no toolbar button");
}
