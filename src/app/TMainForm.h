#pragma once

#include "platform/settings/TComponentState.h"
#include "platform/settings/TSettingsStore.h"

#include <QMainWindow>
#include <QScopedPointer>

#include <array>
#include <functional>
#include <memory>

namespace Ui {
class TMainForm;
}

class QDialog;
class QLabel;
class QTimer;
class TAboutForm;
class TBrowseFolder;
class TCategoriesPane;
class TDataSource;
class TKeyring;
class TMainData;
class TMakeCDForm;
class TPeoplePane;
class TPictureAcquisitionPane;
class TPictureDetailsPane;
class TPictureEditPane;
class TPictureListPane;
class TPictureScanPane;
class TPresentationPane;
class TPrompter;
class TRecentList;
class TRecentMenu;
class TServerLogins;
struct TServerAccess;
class TReportsData;
class TReportsPane;
class TViewerPane;

// The program's only main window: the picture list and the people pages on the left, the
// viewer and the picture details on the right, the menus and toolbars.
//
// The form is the shell: it owns the panes of the window, each with its subsystem's state
// and handlers, and keeps what belongs to no one pane: which database opens at start-up,
// what the title and the recent list say, which commands are enabled, the unit of work
// (save all, cancel all), the page change rule and the window's remembered state.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    TMainForm(TMainData &data, TPrompter &prompter, QWidget *parent = nullptr);
    ~TMainForm() override;

    Ui::TMainForm *ui() const { return m_ui.get(); }
    TMainData &mainData() const { return m_data; }

    // -- the panes
    TPictureListPane &pictureList() const { return *m_pictureList; }
    TViewerPane &viewer() const { return *m_viewer; }
    TPictureEditPane &edits() const { return *m_edits; }
    TPictureDetailsPane &details() const { return *m_details; }
    TPeoplePane &people() const { return *m_people; }
    TCategoriesPane &categories() const { return *m_categories; }
    TPictureScanPane &scanning() const { return *m_scan; }
    TReportsPane &reportsPane() const { return *m_reports; }
    TPresentationPane &presentation() const { return *m_presentation; }

    // The report module made by the program entry; the print commands make their own
    // otherwise. The window does not own it.
    void setReportsData(TReportsData *reports);
    // The About dialog, made hidden by the program entry; made on first use otherwise.
    void setAboutForm(TAboutForm *about);
    // The folder that holds the program; tests point it elsewhere.
    void setProgramFolder(const QString &folder);
    // How modal dialogs are shown; tests answer them without blocking.
    void setDialogRunner(std::function<int(QDialog &)> run);
    // Where server passwords are kept; the desktop's keyring unless set. The window does
    // not own it.
    void setKeyring(TKeyring *keyring);

    // -- start-up, title and the recent list
    void StartUp(const QStringList &arguments);
    void ShowDatabaseState(const QString &path);
    // True for a local entry; otherwise false with the server entry's parts.
    static bool DecodeRecentEntry(const QString &entry, QString *databaseName, QString *serverName, int *protocol);
    static QString ServerEntry(const QString &databaseName, const QString &serverName, int protocol);
    QString TempFolder() const { return m_tempFolder; }
    const TRecentList &recentList() const { return *mruMnuLastDatabases; }

    // -- state the commands read
    bool dbOpen() const { return DbOpen; }
    bool readOnlyDb() const { return ReadOnlyDb; }
    bool isLocal() const { return IsLocal; }
    const QString &currentPath() const { return CurrentPath; }
    bool startFullScreen() const { return StartFullScreen; }
    bool startSlideshow() const { return StartSlideshow; }

    void UpdateCommands();
    // The print commands' page switch and suspended links.
    void ShowLeftPage(QWidget *sheet);
    void SetPictureLinksEnabled(bool enabled);
    void SetPeopleLinksEnabled(bool enabled);
    QLabel *statusPanel(int index) const { return m_statusPanels[size_t(index)]; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormClose();
    void buildToolbars();
    void scaleToFont();
    void setUpStatusBar();
    void makeDataSources();
    void makePanes();
    void makeReportsPane();
    void bindControls();
    void setUpComponentState();
    void applyPendingSizes();
    void connectCommands();
    bool pictureShown() const;
    // Runs `work`, then updates the commands, also when `work` throws (the error goes on).
    void thenUpdateCommands(const std::function<void()> &work);

    // -- the unit of work
    void btnSaveAllClick();
    void btnCancelEditAllClick();

    // -- the page on the left
    bool pgsLeftChanging();
    void pgsLeftChange();
    void pgsLeftCurrentChanged(int page);
    bool peoplePageShown() const;
    void mnuAboutClick();

    // -- start-up and the window's remembered state
    void StoreCommandLineCategories(const QString &databaseKey, const QString &list, bool include);
    // Opens the local folder `path` as start-up does; false when nothing opened.
    bool openLocalAtStartUp(QString path, bool create);
    // The category filter of the database about to be opened, read before each open.
    void loadCategoryFilter(const QString &databaseKey);
    // The key of the open database's settings.
    QString databaseKey() const;

    // -- sharing: the copy for relatives and the CD image folder
    void connectSharingCommands();
    void mnuExportDatabaseClick();
    void mnuMakeCDClick();
    void MakeCDImage(const TMakeCDForm &dialog);

    // -- the archive: everything out in open formats, a family in from GEDCOM
    void connectArchiveCommands();
    void mnuExportArchiveClick();
    void mnuImportGedcomClick();
    // -- keeping the archive sound
    void connectSafekeepingCommands();
    void mnuCheckDatabaseClick();
    void mnuRestoreBackupClick();
    // The folder of the open database when it wants a rolling backup as the window closes.
    QString rollingBackupWanted();
    void makeRollingBackup(const QString &databaseFolder);

    // -- the database commands
    void connectDatabaseCommands();
    void mruMnuLastDatabasesClick(const QString &entry);
    void mnuWebHelpClick();
    void mnuWebDownloadUpdatesClick();
    void mnuWebEmailClick();
    void mnuNewLocalDatabaseClick();
    void mnuOpenLocalDatabaseClick();
    void mnuOpenDatabaseServerClick();
    TKeyring &keyring();
    // -- opening a server database (the one open stays open until the new one is)
    // The folder browser until the person chooses a folder without a database (with the
    // trailing separator) or cancels (empty).
    QString chooseNewDatabaseFolder(const QString &title);
    // Refused and Failed: the database itself cannot be used, and its recent entry goes;
    // Unreachable: nothing was learnt about the database (no answer, a time-out, a busy
    // server, a certificate in question), and the entry stays.
    enum class ServerOpen { Opened, LoginNeeded, Refused, Failed, Unreachable, Cancelled };
    // Checks the database on a connection of its own, then opens it. Says why it cannot,
    // except for a login the server refused: that reason goes to *loginReason.
    ServerOpen openServerDatabase(const QString &serverName, const QString &databaseName, int protocol,
                                  const TServerAccess &access, QString *loginReason);
    // The settings' rules with the user last used at the server and the password kept for
    // it; a kept password the keyring cannot give says why in *keyringProblem.
    TServerAccess rememberedAccess(TServerLogins &logins, const QString &serverName, QString *keyringProblem);
    // The Open Server Database dialog, filled in with what is given; with a login reason
    // it says it and asks for the user name and password. True when a database opened.
    bool runServerDialog(QString serverName, QString databaseName, QString loginReason);
    // A server entry of the recent list (empty at start-up from server.ini); asks for a
    // login the server wants and the program does not have.
    bool openRecentServer(const QString &serverName, const QString &databaseName, int protocol, const QString &entry);
    // Opens a local database folder from the database commands, saying `failure` when it
    // cannot be opened; the window follows what is open afterwards.
    void openLocalFolder(const QString &folder, bool readOnly, const QString &failure);
    void brfOpenDirCustomButtonClick();
    // The folder browser of the two local commands, made on first use; it remembers the
    // last folder chosen.
    TBrowseFolder &folderBrowser();
    // Opens the address kept in the setting `name` (or `fallback`) when it has `scheme`.
    bool openAddress(const QString &name, const QString &fallback, const QString &scheme);
    void LinkPictureTable();
    void RestoreWindowSettings();
    void SaveWindowSettings();

    QScopedPointer<Ui::TMainForm> m_ui;
    TMainData &m_data;
    TPrompter &m_prompter;
    TSettingsStore regstoreMainSettings;
    TComponentState compStateMainItems{regstoreMainSettings, QStringLiteral("MainForm")};
    std::function<int(QDialog &)> m_runDialog;

    // Data sources of the window's own controls.
    TDataSource *dsPeopleInPicture = nullptr;
    TDataSource *dsPeopleHistory = nullptr;
    TDataSource *dsPicturesForPerson = nullptr;
    TDataSource *dsLookupPeopleName = nullptr;
    TDataSource *dsLookupImageTitle = nullptr;
    TDataSource *dsLookupEventType = nullptr;

    TPictureListPane *m_pictureList = nullptr;
    TViewerPane *m_viewer = nullptr;
    TPictureEditPane *m_edits = nullptr;
    TPictureAcquisitionPane *m_acquisition = nullptr;
    TPictureScanPane *m_scan = nullptr;
    TPictureDetailsPane *m_details = nullptr;
    TPeoplePane *m_people = nullptr;
    TCategoriesPane *m_categories = nullptr;
    TReportsPane *m_reports = nullptr;
    TPresentationPane *m_presentation = nullptr;
    TRecentList *mruMnuLastDatabases = nullptr;
    TRecentMenu *m_recentMenu = nullptr;
    TBrowseFolder *brfOpenDir = nullptr;
    TKeyring *m_keyring = nullptr;
    std::shared_ptr<TKeyring> m_desktopKeyring;

    bool IsLocal = true;
    bool ReadOnlyDb = false;
    bool DbOpen = false;
    QString CurrentPath;
    // A backup opened read-only by Restore from Backup, and the database it would replace.
    QString m_restoreFrom, m_restoreInto;
    bool SavingAll = false;
    // Whether a scanner source manager is available.
    bool ScannerAvailable = false;
    // Asked for on the command line; carried out once the database is open.
    bool StartFullScreen = false;
    bool StartSlideshow = false;
    // Whether the clipboard holds a picture; follows the clipboard's change signal.
    bool m_clipboardHasPicture = false;

    std::array<QLabel *, 3> m_statusPanels{};
    QTimer *tmMainTimer = nullptr;
    TAboutForm *m_about = nullptr;
    QString m_programFolder;
    QString m_tempFolder;
    int m_lastLeftPage = 0;
    bool m_pageGuard = false;
    bool m_closed = false;
    int m_pendingLHSWidth = -1;
    int m_pendingRHSBotHeight = -1;
};
