// The database commands of the main window: new, open local and open server database,
// the recent-database list and the Help menu's web and mail commands.

#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "app/TOpenDBForm.h"
#include "app/TServerLogins.h"

#include "catalogue/DatabaseKey.h"
#include "catalogue/RecentEntry.h"
#include "catalogue/TMainData.h"
#include "engine/TDatabase.h"
#include "platform/keyring/TQtKeyring.h"
#include "pictures/TViewerPane.h"
#include "platform/settings/TRecentList.h"
#include "platform/system/FileFacts.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TBrowseFolder.h"
#include "platform/widgets/DesignScale.h"
#include "platform/widgets/TBusyCursor.h"
#include "platform/widgets/TRecentMenu.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QInputDialog>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

#include <algorithm>

namespace {

const QString kHelpSection = QStringLiteral("Help");

} // namespace

// The recent-database menu and six File and Help actions are wired to their handlers here, each a
// single connection.
void TMainForm::connectDatabaseCommands()
{
    Ui::TMainForm &u = *m_ui;
    connect(m_recentMenu, &TRecentMenu::clicked, this, &TMainForm::mruMnuLastDatabasesClick);
    connect(u.mnuWebHelp, &QAction::triggered, this, &TMainForm::mnuWebHelpClick);
    connect(u.mnuWebDownloadUpdates, &QAction::triggered, this, &TMainForm::mnuWebDownloadUpdatesClick);
    connect(u.mnuWebEmail, &QAction::triggered, this, &TMainForm::mnuWebEmailClick);
    connect(u.mnuNewLocalDatabase, &QAction::triggered, this, &TMainForm::mnuNewLocalDatabaseClick);
    connect(u.mnuOpenLocalDatabase, &QAction::triggered, this, &TMainForm::mnuOpenLocalDatabaseClick);
    connect(u.mnuOpenDatabaseServer, &QAction::triggered, this, &TMainForm::mnuOpenDatabaseServerClick);
}

// An injected keyring takes precedence in keyring(); passing null makes keyring() fall back to the
// desktop keyring again.
void TMainForm::setKeyring(TKeyring *keyring)
{
    m_keyring = keyring;
}

// The injected keyring is returned when there is one; otherwise a TQtKeyring is made on first need
// and the same one is reused on every later call.
TKeyring &TMainForm::keyring()
{
    if (m_keyring)
        return *m_keyring;
    if (!m_desktopKeyring)
        m_desktopKeyring = std::make_shared<TQtKeyring>();
    return *m_desktopKeyring;
}

void TMainForm::mnuOpenDatabaseServerClick()
{
    QString openServer;
    // Only an active server connection fills in the dialog's server name; with a local database or
    // none open the dialog starts empty.
    if (m_data.ffComEngMain.active() && !IsLocal)
        openServer = m_data.ffComEngMain.serverName();
    statusPanel(0)->setText(tr("Connecting..."));
    // Events are processed so the status text is painted before the server dialog takes over.
    QCoreApplication::processEvents();
    runServerDialog(openServer, QString(), QString());
    statusPanel(0)->clear();
    UpdateCommands();
}

void TMainForm::mruMnuLastDatabasesClick(const QString &entry)
{
    TBusyCursor busy;
    statusPanel(0)->setText(tr("Connecting..."));
    QString databaseName, serverName;
    int protocol = 0;
    // A true result is handled as a local folder entry, the entry itself being the folder;
    // otherwise the decoded server name, database name and protocol are used.
    if (DecodeRecentEntry(entry, &databaseName, &serverName, &protocol)) {
        m_viewer->ClearShownPicture();
        statusPanel(2)->clear();
        // The entry is checked through its database file, not the folder, so a folder left without
        // that file counts as missing and the entry is dropped from the list.
        const QString file = TDatabase::localFilePath(entry);
        if (!QFileInfo::exists(file)) {
            // The database that is open stays open.
            m_prompter.error(tr("Database not found at: %1").arg(entry));
            mruMnuLastDatabases->remove(entry);
        } else {
            try {
                ReadOnlyDb = FileFacts::isReadOnlyFile(file);
                DbOpen = false;
                // The category filter is loaded for the entry's folder before opening; if opening
                // fails, the reload after the branches puts back the filter of whatever database
                // is open then.
                loadCategoryFilter(DatabaseKey::forFolder(entry));
                // On success the entry moves to the top of the recent list; on failure it is
                // removed, so the list keeps only entries that opened.
                if (m_data.OpenDatabase(true, entry, ReadOnlyDb, false, QString(), 0)) {
                    IsLocal = true;
                    ShowDatabaseState(entry);
                    LinkPictureTable();
                    mruMnuLastDatabases->moveToTop(entry);
                } else {
                    ShowDatabaseState(QString());
                    mruMnuLastDatabases->remove(entry);
                }
            } catch (const std::exception &) {
                // Any std::exception while opening is reported as a possible second opening; the
                // window shows no database and the entry is removed.
                m_prompter.error(tr("Error opening %1. (Already opened?)").arg(entry));
                ShowDatabaseState(QString());
                mruMnuLastDatabases->remove(entry);
            }
        }
    } else if (const QString problem = RecentEntry::serverProblem(serverName, databaseName); !problem.isEmpty()) {
        // An entry whose names do not stand for one database on one server opens nothing.
        m_prompter.error(problem);
        // The entry is removed so the same faulty entry is not offered again.
        mruMnuLastDatabases->remove(entry);
    } else if (openRecentServer(serverName, databaseName, protocol, entry)) {
        // The database opened is the one of the entry unless the person chose another in
        // the dialog.
        if (ServerEntry(m_data.ffdbMain.aliasName(), m_data.ffComEngMain.serverName(),
                        m_data.ffComEngMain.protocol()) == entry)
            mruMnuLastDatabases->moveToTop(entry);
    }
    // This runs after every branch, so the filter always matches databaseKey() of the database
    // open now, whichever branch ran.
    loadCategoryFilter(databaseKey());
    statusPanel(0)->clear();
    UpdateCommands();
}

bool TMainForm::openAddress(const QString &name, const QString &fallback, const QString &scheme)
{
    // The address comes from the Help section under the given name; the fallback is used when the
    // setting is absent.
    const QString text = regstoreMainSettings.readString(kHelpSection, name, fallback);
    // StrictMode makes text with invalid characters an invalid URL instead of having Qt correct
    // it.
    const QUrl url(text, QUrl::StrictMode);
    // Only a web page over https or a mail address is handed to the desktop: the address
    // is a setting anyone may have edited, never a program or a file to run.
    if (!url.isValid() || url.scheme().compare(scheme, Qt::CaseInsensitive) != 0)
        return false;
    // The result is whatever the desktop reports, so a false here and a rejected address both lead
    // to the caller's error message.
    return QDesktopServices::openUrl(url);
}

void TMainForm::mnuWebHelpClick()
{
    if (!openAddress(QStringLiteral("WebHelp"), QStringLiteral("https://www.kinscope.org/faq/"), QStringLiteral("https")))
        m_prompter.error(tr("Unable to start web browser."));
}

void TMainForm::mnuWebDownloadUpdatesClick()
{
    if (!openAddress(QStringLiteral("WebDownloads"), QStringLiteral("https://www.kinscope.org/downloads/"),
                     QStringLiteral("https")))
        m_prompter.error(tr("Unable to start web browser."));
}

void TMainForm::mnuWebEmailClick()
{
    if (!openAddress(QStringLiteral("SupportEmail"), QStringLiteral("mailto:support@kinscope.org"),
                     QStringLiteral("mailto")))
        m_prompter.error(tr("Unable to start E-Mail."));
}

TBrowseFolder &TMainForm::folderBrowser()
{
    // One browser is made on first use and shared by the new, open and restore commands, so each
    // caller sets the title, custom button and accept rule it needs before running it.
    if (!brfOpenDir) {
        brfOpenDir = new TBrowseFolder(this);
        // Connected only when the browser is made, so the custom button never gets two
        // connections.
        connect(brfOpenDir, &TBrowseFolder::customButtonClicked, this, &TMainForm::brfOpenDirCustomButtonClick);
    }
    return *brfOpenDir;
}

void TMainForm::brfOpenDirCustomButtonClick()
{
    TBrowseFolder &browser = folderBrowser();
    const QString base = browser.folder();
    // The proposed name takes the lowest free number from 1: with ImageDatabase1 and
    // ImageDatabase2 present in the base folder, ImageDatabase3 is offered.
    int n = 1;
    while (QFileInfo::exists(QDir(base).filePath(QStringLiteral("ImageDatabase%1").arg(n))))
        ++n;
    QInputDialog ask(&browser);
    ask.setObjectName(QStringLiteral("dlgNewFolderName"));
    ask.setWindowTitle(tr("New Folder Name"));
    ask.setLabelText(tr("Subfolder of %1").arg(QDir::toNativeSeparators(base)));
    ask.setTextValue(QStringLiteral("ImageDatabase%1").arg(n));
    // Wide enough for the whole title in the window manager's title bar (beside its
    // buttons) and for the base folder's path.
    const QFontMetrics metrics(ask.font());
    // The width is the largest of three: the scaled 360, twice the title's width plus 160, and the
    // label's width plus 40 capped at the scaled 720, so a very long base path cannot make the
    // dialog wider than that cap.
    ask.setMinimumWidth(std::max({DesignScale(&ask).x(360), metrics.horizontalAdvance(ask.windowTitle()) * 2 + 160,
                                  std::min(metrics.horizontalAdvance(ask.labelText()) + 40, DesignScale(&ask).x(720))}));
    // A cancelled name dialog leaves the browser open and makes no folder.
    if (m_runDialog(ask) != QDialog::Accepted)
        return;
    // Surrounding spaces are dropped before the checks, so a name of only spaces counts as empty.
    const QString name = ask.textValue().trimmed();
    // The name is one folder below the base, never a path of its own.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        m_prompter.error(tr("%1 is not a folder name.").arg(name));
        return;
    }
    const QString path = QDir(base).filePath(name);
    // It is to hold a database: open to its owner only.
    if (!FileFacts::makePrivateFolder(path)) {
        m_prompter.error(tr("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The made folder's path is handed to the browser through acceptWith.
    browser.acceptWith(path);
}

QString TMainForm::chooseNewDatabaseFolder(const QString &title)
{
    TBrowseFolder &browser = folderBrowser();
    browser.setTitle(title);
    // The program folder is the starting place only the first time; afterwards the browser starts
    // where it was left.
    if (browser.folder().isEmpty())
        browser.setFolder(m_programFolder);
    browser.setCustomButtonEnabled(true);
    // No accept rule here: any folder may be accepted, and a folder that already holds a database
    // is refused after the dialog, which then opens again.
    browser.setAcceptRule({});
    // The loop ends only on Cancel, returning an empty string, or on a folder without a database
    // file, returned with a trailing separator.
    for (;;) {
        if (m_runDialog(browser) != QDialog::Accepted)
            return QString();
        const QString folder = FileFacts::withTrailingSeparator(browser.folder());
        if (!QFileInfo::exists(TDatabase::localFilePath(folder)))
            return folder;
        m_prompter.error(tr("Image Database files exist in this folder already."));
    }
}

void TMainForm::mnuNewLocalDatabaseClick()
{
    const QString folder = chooseNewDatabaseFolder(
        tr("Choose the new Image Database location below or use the Create Folder button to make a new one."));
    if (folder.isEmpty())
        return;
    TBusyCursor busy;
    try {
        // A failed creation shows the exception's text and nothing is opened.
        m_data.CreateDatabase(folder);
    } catch (const std::exception &e) {
        m_prompter.error(QString::fromUtf8(e.what()));
        return;
    }
    // No: the database that is open stays open.
    if (!m_prompter.confirm(tr("Open new database now?")))
        return;
    // The new database opens writable, whatever the folder's attributes.
    openLocalFolder(folder, false, tr("Error opening %1.").arg(folder));
}

void TMainForm::mnuOpenLocalDatabaseClick()
{
    TBrowseFolder &browser = folderBrowser();
    browser.setCustomButtonEnabled(false);
    // Only a folder that holds a database file is accepted while this rule is set.
    browser.setAcceptRule([](const QString &folder) {
        return QFileInfo::exists(TDatabase::localFilePath(FileFacts::withTrailingSeparator(folder)));
    });
    int result = QDialog::Rejected;
    try {
        result = m_runDialog(browser);
    } catch (...) {
        browser.setCustomButtonEnabled(true);
        browser.setAcceptRule({});
        throw;
    }
    browser.setCustomButtonEnabled(true);
    browser.setAcceptRule({});
    if (result != QDialog::Accepted)
        return;
    TBusyCursor busy;
    const QString folder = FileFacts::withTrailingSeparator(browser.folder());
    // The database opens read-only when its file is read-only on disk.
    openLocalFolder(folder, FileFacts::isReadOnlyFile(TDatabase::localFilePath(folder)),
                    tr("Error opening %1. (Already opened?)").arg(folder));
}

// Local opening shared by the new, open and restore commands: the shown picture and the third
// status panel are cleared first, and an exception from OpenDatabase counts as a failure to open.
void TMainForm::openLocalFolder(const QString &folder, bool readOnly, const QString &failure)
{
    m_viewer->ClearShownPicture();
    statusPanel(2)->clear();
    ReadOnlyDb = readOnly;
    // DbOpen is cleared before the attempt and tested again after ShowDatabaseState, so
    // LinkPictureTable runs only when it is true by then.
    DbOpen = false;
    loadCategoryFilter(DatabaseKey::forFolder(folder));
    bool opened = false;
    try {
        opened = m_data.OpenDatabase(true, folder, readOnly, false, QString(), 0);
    } catch (const std::exception &) {
    }
    // IsLocal is set even when opening fails.
    IsLocal = true;
    if (!opened)
        m_prompter.error(failure);
    ShowDatabaseState(opened ? folder : QString());
    if (DbOpen)
        LinkPictureTable();
    UpdateCommands();
}
