#pragma once

#include "platform/imaging/TRaster.h"
#include "platform/settings/TComponentState.h"
#include "platform/settings/TSettingsStore.h"

#include <QDialog>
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
class QPainter;
class QMenu;
class QTimer;
class TAboutForm;
class TDataSource;
class TMainData;
class TPictureListPane;
class TViewerPane;
class TPeoplePane;
class TField;
class TPrompter;
class TRecentList;

// The program's only main window: the picture list and the people pages on the left, the
// viewer and the picture details on the right, the menus and toolbars, and the routines
// that decide which database opens at start-up, what the title says and which commands
// are enabled.
//
// The form itself holds the application-shell state; each subsystem's state and handlers
// live in a pane of the window owned here.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    TMainForm(TMainData &data, TPrompter &prompter, QWidget *parent = nullptr);
    ~TMainForm() override;

    Ui::TMainForm *ui() const { return m_ui.get(); }
    TMainData &mainData() const { return m_data; }
    TPictureListPane &pictureList() const { return *m_pictureList; }
    TViewerPane &viewer() const { return *m_viewer; }
    TPeoplePane &people() const { return *m_people; }

    // -- the unit of work
    void btnSaveAllClick();
    void btnCancelEditAllClick();

    // The About dialog, made hidden by the program entry; made on first use otherwise.
    void setAboutForm(TAboutForm *about);
    TAboutForm *aboutForm() const { return m_about; }

    // The folder that holds the program; tests point it elsewhere.
    QString programFolder() const { return m_programFolder; }
    void setProgramFolder(const QString &folder);

    // -- start-up, title and the recent list
    void StartUp(const QStringList &arguments);
    void ShowDatabaseState(const QString &path);
    // True for a local entry; otherwise false with the server entry's parts.
    static bool DecodeRecentEntry(const QString &entry, QString *databaseName, QString *serverName, int *protocol);
    static QString ServerEntry(const QString &databaseName, const QString &serverName, int protocol);
    void StoreCommandLineCategories(const QString &databaseKey, const QString &list, bool include);
    QString TempFolder() const { return m_tempFolder; }
    TRecentList *mruMnuLastDatabases = nullptr;

    // -- commands
    void UpdateCommands();
    bool pgsLeftChanging();
    void pgsLeftChange();
    void mnuAboutClick();
    void mnuViewOptionsClick();
    // Shows a modal dialog; tests replace it to answer without blocking.
    std::function<int(QDialog &)> runDialog = [](QDialog &dialog) { return dialog.exec(); };
    QLabel *statusPanel(int index) const { return m_statusPanels[size_t(index)]; }
    QMenu *mnuImagePopup = nullptr;
    QMenu *mnuImageList = nullptr;
    // Whether a right click on the viewer opens its pop-up menu.
    bool imagePopupAllowed() const { return m_imagePopupAllowed; }

    // -- window state
    void RestoreWindowSettings();
    void SaveWindowSettings();
    void FormClose();
    void pnlRHSBotHeaderResize();
    TSettingsStore regstoreMainSettings;
    TComponentState compStateMainItems{regstoreMainSettings, QStringLiteral("MainForm")};

    // -- state read and set by the commands
    bool IsLocal = true;
    bool ReadOnlyDb = false;
    bool DbOpen = false;
    QString CurrentPath;
    bool SavingAll = false;
    // Title, location, date, date description, photographer, submitter, notes.
    std::array<bool, 7> ChangedPictureFields{};
    // Whether a scanner source manager is available.
    bool ScannerAvailable = false;
    // Asked for on the command line; carried out once the database is open.
    bool StartFullScreen = false;
    bool StartSlideshow = false;

    // Data sources of the window's own controls.
    TDataSource *dsPeopleInPicture;
    TDataSource *dsPeopleHistory;
    TDataSource *dsPicturesForPerson;
    TDataSource *dsLookupPeopleName;
    TDataSource *dsLookupImageTitle;
    TDataSource *dsLookupEventType;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void buildToolbars();
    void buildPopupMenus();
    void setUpStatusBar();
    void bindControls();
    void setUpComponentState();
    void applyPendingSizes();
    void connectCommands();
    bool pictureShown() const;
    void connectViewer();
    void connectPictureList();
    void connectRecords();
    // -- picture list handlers
    void dbgPicturesTitleClick(int column);
    void dbgCtrlPicturesPaintPanel(QPainter &painter, const QRect &panel, int row, bool current);
    void mnuImagesSelectAllClick();
    void mnuImagesClearSelectionClick();
    void mnuImageListPopup();
    // Opens the local folder `path` as start-up does; false when nothing opened.
    bool openLocalAtStartUp(QString path, bool create);
    void applySortName(const QString &name);
    // Hooks of the subsystems that are not part of the window yet: the category filter
    // read before each open, and the link of the picture table to the page in view.
    void loadCategoryFilter(const QString &databaseKey) { Q_UNUSED(databaseKey) }
    void LinkPictureTable();
    void clearViewer();
    void showPictureListFrom(int page);

    QScopedPointer<Ui::TMainForm> m_ui;
    TMainData &m_data;
    TPrompter &m_prompter;
    std::unique_ptr<TPictureListPane> m_pictureList;
    std::unique_ptr<TViewerPane> m_viewer;
    std::unique_ptr<TPeoplePane> m_people;
    TRaster m_workingBitmap;   // each thumbnail is copied here before it is drawn
    std::array<QLabel *, 3> m_statusPanels{};
    QTimer *tmMainTimer = nullptr;
    TAboutForm *m_about = nullptr;
    QString m_programFolder;
    QString m_tempFolder;
    int m_lastLeftPage = 0;
    bool m_pageGuard = false;
    bool m_imagePopupAllowed = true;
    bool m_closed = false;
    int m_pendingLHSWidth = -1;
    int m_pendingRHSBotHeight = -1;
};
