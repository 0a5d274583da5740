#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "app/TCommandLine.h"
#include "app/TServerLogins.h"
#include "categories/TCategoriesPane.h"
#include "distribution/TPresentationPane.h"
#include "catalogue/TMainData.h"
#include "catalogue/DatabaseKey.h"
#include "catalogue/RecentEntry.h"
#include "engine/EDatabaseError.h"
#include "engine/TDatabase.h"
#include "pictures/TPictureListPane.h"
#include "pictures/TViewerPane.h"
#include "people/TPeoplePane.h"
#include "platform/settings/TRecentList.h"
#include "platform/system/DataLocation.h"
#include "platform/system/FileFacts.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TBusyCursor.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>

#include <algorithm>

void TMainForm::StartUp(const QStringList &arguments)
{
    TBusyCursor busy;
    RestoreWindowSettings();
    ReadOnlyDb = false;
    IsLocal = true;

    TCommandLine cmd = TCommandLine::parse(arguments, m_programFolder);
    // A relative open path is taken from the working folder, and made whole so that the
    // recent list keeps a path (a relative "Server: ..." would read back as a server).
    if (!cmd.openPath.isEmpty() && QDir::isRelativePath(cmd.openPath))
        cmd.openPath = QDir::current().filePath(cmd.openPath);
    if (!cmd.openPath.isEmpty()) {
        // Kept under the key of the folder as it is opened (with its trailing separator),
        // so that a path given without one still reaches the filter.
        const QString key = DatabaseKey::forFolder(FileFacts::withTrailingSeparator(cmd.openPath));
        if (!cmd.includedCategories.isEmpty())
            StoreCommandLineCategories(key, cmd.includedCategories, true);
        if (!cmd.excludedCategories.isEmpty())
            StoreCommandLineCategories(key, cmd.excludedCategories, false);
        // A category both shown and hidden is hidden, as in the filter's dialog; the
        // command line may have meant otherwise, so the person is told.
        QStringList both;
        const auto excluded = TCommandLine::parseCategoryList(cmd.excludedCategories);
        for (const auto &[id, name] : TCommandLine::parseCategoryList(cmd.includedCategories))
            if (std::any_of(excluded.begin(), excluded.end(), [id = id](const auto &item) { return item.first == id; }) &&
                !both.contains(QString::number(id)))
                both << QString::number(id);
        if (!both.isEmpty())
            m_prompter.inform(tr("The command line asks to show and to hide the categories with the ids %1. A hidden "
                                 "category wins: their pictures are not shown.")
                                  .arg(both.join(QStringLiteral(", "))));
    }

    QString candidate = cmd.openPath;
    if (candidate.isEmpty() && QFileInfo::exists(TDatabase::localFilePath(m_programFolder)))
        candidate = FileFacts::withTrailingSeparator(m_programFolder);

    QString serverName, databaseName;
    int protocol = -1;
    if (candidate.isEmpty() && !mruMnuLastDatabases->items().isEmpty()) {
        const QString entry = mruMnuLastDatabases->items().first();
        if (DecodeRecentEntry(entry, &databaseName, &serverName, &protocol))
            candidate = entry;
        else
            IsLocal = false;
    }

    if (IsLocal) {
        // Beside a program in a folder of its own; else in the user's data location, so
        // that a build tree or an installed program never holds the family's pictures.
        if (candidate.isEmpty())
            candidate = DataLocation::defaultDataFolder(m_programFolder);
        candidate = FileFacts::withTrailingSeparator(candidate);
        bool create = false;
        bool go = true;
        if (!QFileInfo::exists(TDatabase::localFilePath(candidate))) {
            // Nothing is made, not even the folder, before the person agrees.
            if (!m_prompter.confirm(tr("Make a new picture database in folder %1 ?").arg(candidate))) {
                go = false;
            } else if (!FileFacts::makePrivateFolder(candidate)) {
                m_prompter.error(tr("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(candidate)));
                go = false;
            } else {
                create = true;
            }
        } else {
            ReadOnlyDb = FileFacts::isReadOnlyFile(TDatabase::localFilePath(candidate));
        }
        if (go)
            openLocalAtStartUp(candidate, create);
        else
            ShowDatabaseState(QString());
    } else {
        if (serverName.isEmpty() && databaseName.isEmpty()) {
            QSettings ini(QDir(m_programFolder).filePath(QStringLiteral("server.ini")), QSettings::IniFormat);
            serverName = ini.value(QStringLiteral("LastLogin/ServerName")).toString();
            databaseName = ini.value(QStringLiteral("LastLogin/DatabaseName")).toString();
            bool ok = false;
            protocol = ini.value(QStringLiteral("LastLogin/Protocol"), -1).toInt(&ok);
            if (!ok)
                protocol = -1;
        }
        if (!serverName.isEmpty() && !databaseName.isEmpty() && protocol != -1) {
            // The names come from the recent list or server.ini, which anyone may have
            // written: names that do not stand for one database on one server open
            // nothing, and the entry stays as it is.
            if (const QString problem = RecentEntry::serverProblem(serverName, databaseName); !problem.isEmpty()) {
                m_prompter.error(problem);
                ShowDatabaseState(QString());
            } else {
                statusPanel(0)->setText(tr("Connecting..."));
                QCoreApplication::processEvents();
                // A login the server wants and the program does not have is asked for;
                // the entry stays in the list whatever happens.
                bool opened = false;
                try {
                    opened = openRecentServer(serverName, databaseName, protocol, QString());
                } catch (const std::exception &e) {
                    m_prompter.error(QString::fromUtf8(e.what()));
                }
                if (!opened)
                    ShowDatabaseState(QString());
            }
        }
    }

    statusPanel(0)->clear();
    m_pictureList->ApplyViewOptions();
    m_pictureList->LayoutThumbnailGrid();

    if (DbOpen) {
        m_pictureList->applySortName(m_pictureList->CurrentSortName);
        m_viewer->ShownPictureId = -1;
        LinkPictureTable();
        // The table opened before the window was ready for it: show its current picture.
        if (m_viewer->autoLoad())
            m_viewer->LoadShownPicture();
        if (!cmd.sortName.isEmpty()) {
            m_pictureList->CurrentSortName = cmd.sortName;
            m_pictureList->applySortName(cmd.sortName);
        } else if (const QString order = m_data.GetSortOrder(); !order.isEmpty()) {
            // On the People page the picture table follows the person and has no sort
            // order of its own; the sort name then stays for the Pictures page.
            m_pictureList->CurrentSortName = order;
        }
        if (cmd.fullscreen) {
            m_viewer->SetViewerResolution(QStringLiteral("large"));
            StartFullScreen = true;
            m_presentation->SetFullScreen(true);
        }
        if (cmd.slideshow) {
            StartSlideshow = true;
            m_presentation->SetSlideshow(true);
        }
    }
    UpdateCommands();
}

bool TMainForm::openLocalAtStartUp(QString path, bool create)
{
    DbOpen = false;
    try {
        loadCategoryFilter(DatabaseKey::forFolder(path));
        const bool opened = m_data.OpenDatabase(true, path, ReadOnlyDb, create, QString(), 0);
        ShowDatabaseState(opened ? path : QString());
        return opened;
    } catch (const std::exception &e) {
        // A database that fails to open at start-up leaves the program without one, and
        // the person is told why: the step that failed and what lies beneath it.
        try {
            ShowDatabaseState(QString());
        } catch (...) {
        }
        const auto *database = dynamic_cast<const EDatabaseError *>(&e);
        m_prompter.error(database && !database->detail().isEmpty()
                             ? tr("%1\n%2").arg(database->message(), database->detail())
                             : QString::fromUtf8(e.what()));
        return false;
    }
}

void TMainForm::ShowDatabaseState(const QString &path)
{
    CurrentPath = path;
    m_viewer->ShownPictureId = -1;
    if (m_data.ffdbMain.active()) {
        DbOpen = true;
        QString entry;
        if (IsLocal) {
            setWindowTitle(ReadOnlyDb ? tr("Kinscope (local data: %1) READ ONLY").arg(path)
                                      : tr("Kinscope (local data: %1)").arg(path));
            entry = path;
        } else {
            const QString databaseName = m_data.ffdbMain.aliasName();
            const QString serverName = m_data.ffComEngMain.serverName();
            setWindowTitle(tr("Kinscope (%1 on %2)").arg(databaseName, serverName));
            entry = ServerEntry(databaseName, serverName, m_data.ffComEngMain.protocol());
        }
        if (!ReadOnlyDb) {
            // An entry that would read back as another database is not kept.
            const bool readsBack = IsLocal ? RecentEntry::localReadsBack(entry)
                                           : RecentEntry::serverReadsBack(m_data.ffdbMain.aliasName(),
                                                                          m_data.ffComEngMain.serverName(),
                                                                          m_data.ffComEngMain.protocol());
            if (readsBack)
                mruMnuLastDatabases->addIfAbsent(entry);
            else
                m_prompter.error(tr("%1 is not kept in the list of recent databases: it would read back as "
                                    "another database.")
                                     .arg(entry));
        }
        if (m_data.fftbImages->active() && !m_data.fftbImages->isEmpty())
            m_ui->dbgPictures->selectBookmark(m_data.fftbImages->bookmark());
        if (m_pictureList->shownPage() == 1)
            m_ui->dbgCtrlPictures->viewport()->update();
    } else {
        DbOpen = false;
        setWindowTitle(tr("Kinscope (no open database)"));
        m_viewer->ClearShownPicture();
        statusPanel(2)->clear();
    }
}

QString TMainForm::ServerEntry(const QString &databaseName, const QString &serverName, int protocol)
{
    return RecentEntry::forServer(databaseName, serverName, protocol);
}

bool TMainForm::DecodeRecentEntry(const QString &entry, QString *databaseName, QString *serverName, int *protocol)
{
    return RecentEntry::decode(entry, databaseName, serverName, protocol);
}

void TMainForm::loadCategoryFilter(const QString &databaseKey)
{
    m_categories->LoadCategoryFilter(databaseKey);
}

QString TMainForm::databaseKey() const
{
    if (IsLocal)
        return DatabaseKey::forFolder(CurrentPath);
    return DatabaseKey::forServer(m_data.ffComEngMain.serverName(), m_data.ffdbMain.aliasName());
}

void TMainForm::StoreCommandLineCategories(const QString &databaseKey, const QString &list, bool include)
{
    const QString categories = databaseKey + QStringLiteral("/Categories");
    const QString section = categories + (include ? QStringLiteral("/CatInclude") : QStringLiteral("/CatExclude"));
    regstoreMainSettings.open();
    regstoreMainSettings.writeInteger(categories, QStringLiteral("DisplayMode"), 2);
    regstoreMainSettings.eraseSection(section);
    for (const auto &[id, name] : TCommandLine::parseCategoryList(list))
        regstoreMainSettings.writeString(section, QString::number(id), name);
    regstoreMainSettings.close();
}
