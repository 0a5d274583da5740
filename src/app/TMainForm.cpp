/*
 * Assembles the main window. The constructor builds the toolbars, status panels and data sources,
 * then the picture, viewer, edit, acquisition, scan, details, people, categories and presentation
 * panes. Each pane is wired through hooks back to the window's state (DbOpen, ReadOnlyDb, the
 * people page) and to one shared dialog runner. Sizes are scaled from the design font. Splitter
 * sizes restored from saved state are held as pending values until the window is shown. Closing
 * asks about pending edits and saves the component state once, and the destructor writes the
 * recent-database list.
 */
#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "app/TAboutForm.h"
#include "categories/TCategoriesPane.h"
#include "distribution/TPresentationPane.h"
#include "catalogue/TMainData.h"
#include "people/TPeoplePane.h"
#include "pictures/TPictureAcquisitionPane.h"
#include "pictures/TPictureDragOut.h"
#include "pictures/TPictureDetailsPane.h"
#include "pictures/TPictureEditPane.h"
#include "pictures/TPictureListPane.h"
#include "pictures/TPictureScanPane.h"
#include "pictures/TViewerPane.h"
#include "platform/scanner/TSaneScanner.h"
#include "platform/settings/TRecentList.h"
#include "platform/system/Prompter.h"
#include "platform/system/TempFiles.h"
#include "platform/widgets/DesignScale.h"
#include "platform/widgets/TDataAware.h"
#include "platform/widgets/TRecentMenu.h"
#include "platform/widgets/ThemeIcon.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>

namespace {

// The recent-database list is loaded from this section at start and saved to it on destruction, so
// both calls must use the same name.
const QString kRecentSection = QStringLiteral("MainForm.mruMnuLastDatabases.Items");

} // namespace

// The default runner shows a dialog modally with exec; every pane's runDialog hook calls
// m_runDialog at each use, so setDialogRunner replaces it for all of them.
TMainForm::TMainForm(TMainData &data, TPrompter &prompter, QWidget *parent)
    : QMainWindow(parent), m_ui(new Ui::TMainForm), m_data(data), m_prompter(prompter),
      m_runDialog([](QDialog &dialog) { return dialog.exec(); }),
      m_programFolder(QCoreApplication::applicationDirPath())
{
    m_ui->setupUi(this);
    tmMainTimer = new QTimer(this);
    tmMainTimer->setObjectName(QStringLiteral("tmMainTimer"));
    // 4000 ms; the timer is only created here and is handed to the presentation pane.
    tmMainTimer->setInterval(4000);

    mruMnuLastDatabases = new TRecentList(this);
    mruMnuLastDatabases->setObjectName(QStringLiteral("mruMnuLastDatabases"));
    // Filled from settings before TRecentMenu is built on it.
    mruMnuLastDatabases->load(regstoreMainSettings, kRecentSection);
    m_recentMenu = new TRecentMenu(*mruMnuLastDatabases, m_ui->mnuFile, m_ui->mnuExit,
                                   QStringLiteral("mruMnuLastDatabases"));

    buildToolbars();
    // Runs after setupUi, so the designer heights it scales are already set.
    scaleToFont();
    // The status panels must exist before makePanes, which hands statusPanel(0) and statusPanel(2)
    // to the panes.
    setUpStatusBar();
    // The data sources must exist before makePanes, which passes dsPicturesForPerson to the people
    // pane, and before bindControls, which binds all of them by name.
    makeDataSources();
    makePanes();
    bindControls();
    connectCommands();
    connectDatabaseCommands();
    connectSharingCommands();
    connectArchiveCommands();
    connectSafekeepingCommands();
    // Registers the saved-state items; the restore below acts only on what is registered here.
    setUpComponentState();
    FormCreate();
    // Restores after every pane exists; splitter sizes restored here stay pending while the window
    // is still hidden.
    compStateMainItems.restore();
    // What a control cannot store or show (a value out of range, a server gone while a
    // field is read) is said through the prompter, like every other message.
    setInputErrorHandler([this](QWidget *, const QString &message) { m_prompter.error(message); });
}

TMainForm::~TMainForm()
{
    // The handler captures this, so it is cleared before the window's members go.
    setInputErrorHandler({});
    compStateMainItems.detach();
    // The recent list is written when the window goes, after it has closed.
    try {
        // A failure while writing settings is swallowed, because nothing may escape the
        // destructor.
        mruMnuLastDatabases->save(regstoreMainSettings, kRecentSection);
    } catch (...) {
    }
}

// The acquisition pane reads the folder through its hook at each use, so a later call still takes
// effect.
void TMainForm::setProgramFolder(const QString &folder)
{
    m_programFolder = folder;
}

void TMainForm::setAboutForm(TAboutForm *about)
{
    m_about = about;
}

// The panes' hooks call m_runDialog when they run a dialog, so a runner set after construction
// applies to every pane.
void TMainForm::setDialogRunner(std::function<int(QDialog &)> run)
{
    m_runDialog = std::move(run);
}

void TMainForm::FormCreate()
{
    m_tempFolder = TempFiles::TempFolder();
}

void TMainForm::buildToolbars()
{
    Ui::TMainForm &u = *m_ui;
    // Each action gets its icon by theme name through themeIcon; the button table below does the
    // same for tool buttons.
    const std::pair<QAction *, const char *> actions[] = {
        {u.btnSaveAll, "document-save"}, {u.btnCancelEditAll, "edit-undo"}, {u.btnPan, "grab"},
        {u.btnZoomIn, "zoom-in"}, {u.btnZoomOut, "zoom-out"}, {u.btnCopy, "edit-copy"},
        {u.btnPaste, "edit-paste"}, {u.btnOpenFile, "document-open"}, {u.btnScan, "scanner"},
        {u.btnPrevious, "go-previous"}, {u.btnNext, "go-next"}, {u.btnNewPicture, "document-new"},
        {u.btnDeleteImage, "user-trash"}};
    for (const auto &[action, name] : actions)
        action->setIcon(themeIcon(QLatin1String(name)));
    const std::pair<QAbstractButton *, const char *> buttons[] = {
        {u.btnAssignCategories, "bookmark-new"}, {u.btnPickCategories, "folder-saved-search"},
        {u.btnTableView, "view-list"}, {u.btnThumbView, "view-grid"},
        {u.btnMovePicPersonUp, "go-up"}, {u.btnMovePicPersonDown, "go-down"}};
    for (const auto &[button, name] : buttons)
        button->setIcon(themeIcon(QLatin1String(name)));
    // The pan and zoom-in buttons are one group: at most one is down.
    auto *zoomGroup = new QActionGroup(this);
    // ExclusiveOptional also lets the checked action be unchecked, leaving neither pan nor zoom-in
    // down; with plain Exclusive one would always stay down.
    zoomGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    zoomGroup->addAction(u.btnPan);
    zoomGroup->addAction(u.btnZoomIn);

    // The image toolbar holds only Save All and Cancel All, split by a separator.
    u.tbImages->addAction(u.btnSaveAll);
    u.tbImages->addSeparator();
    u.tbImages->addAction(u.btnCancelEditAll);

    QToolBar *tb = u.tbMain;
    // The main toolbar runs in groups: view tools, copy, picture sources, navigation, new picture,
    // delete.
    tb->addActions({u.btnPan, u.btnZoomIn, u.btnZoomOut});
    tb->addSeparator();
    tb->addAction(u.btnCopy);
    tb->addSeparator();
    tb->addActions({u.btnPaste, u.btnOpenFile, u.btnScan});
    tb->addSeparator();
    tb->addActions({u.btnPrevious, u.btnNext});
    tb->addSeparator();
    tb->addAction(u.btnNewPicture);
    tb->addSeparator();
    tb->addAction(u.btnDeleteImage);
}

void TMainForm::scaleToFont()
{
    // The form's fixed heights and the window's size were set for the design font.
    Ui::TMainForm &u = *m_ui;
    const DesignScale scale(this);
    // Each header's designer minimum height is treated as its design value and becomes its fixed,
    // scaled height.
    for (QWidget *header : {u.pnlPicHeader, u.pnlPeopleHeader, u.pnlRHSBotHeader})
        header->setFixedHeight(scale.y(header->minimumHeight()));
    u.pnlPicPeople->setMinimumHeight(scale.y(u.pnlPicPeople->minimumHeight()));
    // The scaled window size is clipped to the primary screen's available area so a large font
    // cannot push it off screen; with no primary screen the scaled size is kept.
    QSize size = scale.size(this->size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    resize(size);
}

void TMainForm::makeDataSources()
{
    // Each source is a child of the window, named for the binding step, and points at one of the
    // data module's data sets.
    auto source = [this](const char *name, TDataSet *dataSet) {
        auto *ds = new TDataSource(this);
        ds->setObjectName(QLatin1String(name));
        ds->setDataSet(dataSet);
        return ds;
    };
    dsPeopleInPicture = source("dsPeopleInPicture", m_data.fftbImagePeople);
    dsPeopleHistory = source("dsPeopleHistory", m_data.fftbHistory);
    dsPicturesForPerson = source("dsPicturesForPerson", m_data.fftbPicturesForPerson);
    dsLookupPeopleName = source("dsLookupPeopleName", m_data.kbmPeopleLookupName);
    dsLookupImageTitle = source("dsLookupImageTitle", m_data.fftbImageLookupTitle);
    dsLookupEventType = source("dsLookupEventType", m_data.fftbLookupEventType);
}

void TMainForm::makePanes()
{
    Ui::TMainForm &u = *m_ui;
    // The hooks read window state when they are called, not when they are built, so these lambdas
    // always return the current DbOpen and page.
    const auto updateCommands = [this] { UpdateCommands(); };
    const auto dbOpen = [this] { return DbOpen; };
    const auto peoplePage = [this] { return peoplePageShown(); };

    // Made first: the viewer hooks and the categories pane use m_pictureList, and the categories
    // pane reads its image-list menu while it is being built.
    m_pictureList = new TPictureListPane(
        m_data, regstoreMainSettings,
        TPictureListPane::Widgets{this, u.pagesPicViews, u.tsPicThumbView, u.dbgPictures, u.dbgCtrlPictures,
                                  u.btnTableView, u.btnThumbView, u.mnuViewImagesList, u.mnuViewImagesThumbs,
                                  u.mnuSelectAll, u.mnuClearSelection, u.mnuViewOptions,
                                  u.btnAssignCategories->icon()},
        TPictureListPane::Hooks{dbOpen, updateCommands, [this](QDialog &dialog) { return m_runDialog(dialog); }});

    TViewerPane::Hooks viewerHooks;
    viewerHooks.peoplePageShown = peoplePage;
    // Gives -1 when the people table is not active, has no ImageId field, or that field is null;
    // otherwise the current person's picture id.
    viewerHooks.portraitId = [this] {
        const TField *f = m_data.fftbPeople->active() ? m_data.fftbPeople->findField(QStringLiteral("ImageId")) : nullptr;
        return f && !f->isNull() ? f->asInteger() : -1;
    };
    viewerHooks.savingAll = [this] { return SavingAll; };
    // The picture list's page 1 is taken as the thumbnail view.
    viewerHooks.thumbnailViewShown = [this] { return m_pictureList->shownPage() == 1; };
    viewerHooks.selectOnlyCurrent = [this] { m_pictureList->selectOnlyCurrent(); };
    viewerHooks.updateCommands = updateCommands;
    m_viewer = new TViewerPane(
        m_data,
        TViewerPane::Widgets{this, u.imgMain, u.mnuMainViewSmall, u.mnuMainViewMedium, u.mnuMainViewLarge,
                             u.mnuMainAutoSize, u.mnuMainFullSize, u.mnuMainHalfSize, u.mnuMainImageAutoLoad,
                             u.mnuMainLoadImage, u.btnPan, u.btnZoomIn, u.btnZoomOut, statusPanel(2)},
        std::move(viewerHooks));

    TPictureEditPane::Hooks editHooks;
    // Picture edits need an open, writable database with the people page not shown.
    editHooks.editAllowed = [this] { return DbOpen && !ReadOnlyDb && !peoplePageShown(); };
    editHooks.runDialog = [this](QDialog &dialog) { return m_runDialog(dialog); };
    editHooks.updateCommands = updateCommands;
    m_edits = new TPictureEditPane(
        m_data, m_prompter, *m_viewer,
        TPictureEditPane::Widgets{this, u.imgMain, statusPanel(0), u.mnuImageRotate90, u.mnuImageRotate180,
                                  u.mnuImageRotate270, u.mnuImageRotateSpecify, u.mnuImageFlipHorizontal,
                                  u.mnuImageFlipVertical, u.mnuImageNegative, u.mnuImageSharpen, u.mnuImageSmooth,
                                  u.mnuImageBrightnessIncrease, u.mnuImageBrightnessDecrease,
                                  u.mnuImageContrastIncrease, u.mnuImageContrastDecrease, u.mnuImageEmboss,
                                  u.mnuImageConverttoGray},
        std::move(editHooks));

    TPictureAcquisitionPane::Hooks acquisitionHooks;
    acquisitionHooks.updateCommands = updateCommands;
    // m_people and m_categories are made further down, so these hooks may be called only after
    // makePanes has finished.
    acquisitionHooks.prepareTargetPicture = [this] { m_people->PrepareTargetPicture(); };
    acquisitionHooks.peoplePageShown = peoplePage;
    acquisitionHooks.includedCategories = [this] { return m_categories->IncludedCategories(); };
    acquisitionHooks.runDialog = [this](QDialog &dialog) { return m_runDialog(dialog); };
    acquisitionHooks.programFolder = [this] { return m_programFolder; };
    acquisitionHooks.dropAllowed = [this] { return DbOpen && !ReadOnlyDb; };
    // The enabled state of Save All serves as the test for unsaved changes.
    acquisitionHooks.unsavedChanges = [this] { return m_ui->btnSaveAll->isEnabled(); };
    acquisitionHooks.saveAllChanges = [this] { btnSaveAllClick(); };
    m_acquisition = new TPictureAcquisitionPane(
        m_data, m_prompter, *m_viewer,
        TPictureAcquisitionPane::Widgets{this, u.imgMain, u.dbgPictures, u.dbeTitle, u.btnNewPicture,
                                         u.mnuNewPicture, u.btnDeleteImage, u.btnCopy, u.btnOpenFile, u.btnPaste, statusPanel(0),
                                         u.pagesPicViews},
        std::move(acquisitionHooks));
    // The drag-out helper is not kept; it reports a drag starting and ending through the callback,
    // which sets the acquisition pane's DraggingOut flag.
    new TPictureDragOut(m_data, m_prompter, TPictureDragOut::Widgets{this, u.dbgPictures, u.dbgCtrlPictures},
                        [this](bool on) { m_acquisition->DraggingOut = on; });

    TPictureScanPane::Hooks scanHooks;
    scanHooks.updateCommands = updateCommands;
    scanHooks.includedCategories = [this] { return m_categories->IncludedCategories(); };
    scanHooks.runDialog = [this](QDialog &dialog) { return m_runDialog(dialog); };
    scanHooks.showTransformProgress = [this](int percent) { m_edits->ShowTransformProgress(percent); };
    scanHooks.peoplePageShown = peoplePage;
    scanHooks.prepareTargetPicture = [this] { m_people->PrepareTargetPicture(); };
    // The pane takes ownership of the scanner backend through the unique_ptr.
    m_scan = new TPictureScanPane(m_data, m_prompter, *m_viewer, regstoreMainSettings, std::make_unique<TSaneScanner>(),
                                  TPictureScanPane::Widgets{this, u.imgMain, u.mnuShowScanDialog, statusPanel(0)},
                                  std::move(scanHooks));
    // ScannerAvailable records whether the source manager loaded; the scan menu items are
    // connected either way.
    ScannerAvailable = m_scan->LoadSourceManager();
    connect(u.mnuSelectImageSource, &QAction::triggered, m_scan, &TPictureScanPane::mnuSelectImageSourceClick);
    connect(u.mnuScan, &QAction::triggered, m_scan, &TPictureScanPane::mnuScanClick);
    connect(u.btnScan, &QAction::triggered, m_scan, &TPictureScanPane::mnuScanClick);

    m_details = new TPictureDetailsPane(
        this, m_data,
        TPictureDetailsPane::Widgets{u.pnlRHSBotHeader, u.lbTitle, u.lbDate, u.lbPhotographer, u.lbLocation,
                                     u.lbDateDesc, u.lbSubmitter, u.dbeTitle, u.dbePicLocation, u.dbdepPicDate,
                                     u.dbeDateDescription, u.dbincsPicPhotographer, u.dbincsPicSubmitter,
                                     u.dbmPicNotes, u.btnMovePicPersonUp, u.btnMovePicPersonDown});

    TPeoplePane::Hooks peopleHooks;
    peopleHooks.dbOpen = dbOpen;
    peopleHooks.peoplePageShown = peoplePage;
    // These hooks read the picture list's and viewer's current values at each call.
    peopleHooks.currentSortName = [this] { return m_pictureList->CurrentSortName; };
    peopleHooks.shownFileName = [this] { return m_viewer->ShownFileName; };
    peopleHooks.forgetShownPicture = [this] { m_viewer->ShownPictureId = -1; };
    m_people = new TPeoplePane(
        m_data, m_prompter,
        TPeoplePane::Widgets{this, u.pgsPeopleDetails, u.tsPeoplePictures, u.dbgPeoplePictures, u.dbeFirstName,
                             dsPicturesForPerson,
                             {u.dbincsMother, u.dbincsFather, u.dbincsPicPerson, u.dbincsPicPhotographer,
                              u.dbincsPicSubmitter, u.dbincEventPartner},
                             u.dbinlkPersonPicture, u.dbincEventType, u.dbnavPeople},
        std::move(peopleHooks));

    TCategoriesPane::Hooks categoriesHooks;
    categoriesHooks.peoplePageShown = peoplePage;
    categoriesHooks.thumbnailViewShown = [this] { return m_pictureList->shownPage() == 1; };
    categoriesHooks.databaseKey = [this] { return databaseKey(); };
    categoriesHooks.runDialog = [this](QDialog &dialog) { return m_runDialog(dialog); };
    categoriesHooks.updateCommands = updateCommands;
    // Uses mnuImageList while it is being built, so the picture list pane must already exist.
    m_categories = new TCategoriesPane(
        m_data, regstoreMainSettings,
        TCategoriesPane::Widgets{this, u.lbPicCategories, u.btnPickCategories, u.btnAssignCategories,
                                 u.mnuViewCategories, u.mnuAssignCategories,
                                 m_pictureList->mnuImageList()->findChild<QAction *>(QStringLiteral("mnuImagesCategories")),
                                 u.dbgPictures},
        std::move(categoriesHooks));
    makeReportsPane();

    TPresentationPane::Hooks presentationHooks;
    // Returns whether the picture page is shown after trying; checking again catches a page change
    // that was refused.
    presentationHooks.showPicturesPage = [this] {
        if (peoplePageShown())
            m_ui->pgsLeft->setCurrentWidget(m_ui->tsPictures);   // refused while an edit is pending
        return !peoplePageShown();
    };
    presentationHooks.selectOnlyCurrent = [this] { m_pictureList->selectOnlyCurrent(); };
    presentationHooks.zoomBy = [this](double factor) { m_viewer->ZoomBy(factor); };
    presentationHooks.resolution = [this] { return m_viewer->resolution(); };
    presentationHooks.updateCommands = updateCommands;
    // The full-screen and slide-show items of the viewer's popup menu are looked up by object
    // name, so the viewer pane must exist before this point.
    QMenu *popup = m_viewer->mnuImagePopup();
    m_presentation = new TPresentationPane(
        m_data,
        TPresentationPane::Widgets{this, u.pnlLHS, u.spLHS, u.pnlRHSBot, u.spRHS, u.sbMain, u.mnuMain, u.tbMain,
                                   u.pnlRHS, u.imgMain, u.dbgPictures, u.dbgCtrlPictures, u.btnSaveAll,
                                   u.mnuMainFullScreen, popup->findChild<QAction *>(QStringLiteral("mnuFullScreen")),
                                   u.mnuSlideShow, popup->findChild<QAction *>(QStringLiteral("mnuViewSlideShow")),
                                   u.btnNext, u.btnPrevious, tmMainTimer},
        std::move(presentationHooks));

    // The crop and resize items are never shown.
    u.mnuImageCrop->setVisible(false);
    // The separator right after the crop item in the Edit menu is hidden too, so no stray divider
    // is left; it is found by position and checked to be a separator.
    u.mnuImageResize->setVisible(false);
    const QList<QAction *> editItems = u.mnuEdit->actions();
    const qsizetype crop = editItems.indexOf(u.mnuImageCrop);
    if (crop >= 0 && crop + 1 < editItems.size() && editItems[crop + 1]->isSeparator())
        editItems[crop + 1]->setVisible(false);
}

void TMainForm::setUpStatusBar()
{
    // Design widths of the three panels, scaled by the status bar's font.
    const int widths[3] = {300, 100, 100};
    const DesignScale scale(m_ui->sbMain);
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("sbMainPanel%1").arg(i));
        panel->setFixedWidth(scale.x(widths[i]));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);   // shows file names and titles from the database
        m_ui->sbMain->addWidget(panel);
        // statusPanel(i) returns these labels, so the panes given panels 0 and 2 in makePanes get
        // these.
        m_statusPanels[size_t(i)] = panel;
    }
}

void TMainForm::bindControls()
{
    Ui::TMainForm &u = *m_ui;
    // Maps each data-source name used by the form's controls to its TDataSource.
    bindDataControls(this, {{QStringLiteral("dsImages"), m_data.dsImages},
                            {QStringLiteral("dsPeople"), m_data.dsPeople},
                            {QStringLiteral("dsPeopleInPicture"), dsPeopleInPicture},
                            {QStringLiteral("dsPeopleHistory"), dsPeopleHistory},
                            {QStringLiteral("dsPicturesForPerson"), dsPicturesForPerson},
                            {QStringLiteral("dsLookupPeopleName"), dsLookupPeopleName},
                            {QStringLiteral("dsLookupImageTitle"), dsLookupImageTitle},
                            {QStringLiteral("dsLookupEventType"), dsLookupEventType}});
    // In-cell editors of the grids.
    u.dbgPicturePeople->setColumnEditor(0, u.dbincsPicPerson);
    u.dbgPeopleHistory->setColumnEditor(0, u.dbeEventDate);
    u.dbgPeopleHistory->setColumnEditor(1, u.dbincEventType);
    u.dbgPeopleHistory->setColumnEditor(2, u.dbincEventPartner);
    // A row inserted from a grid's navigator is typed into at once, from its first cell.
    for (const auto &[navigator, grid] : {std::pair{u.dbnavPicPeople, u.dbgPicturePeople},
                                          std::pair{u.dbnavPeopleHistory, u.dbgPeopleHistory}}) {
        // The state check skips the edit when the grid has no data set or the data set did not
        // enter insert state.
        connect(navigator, &TDBNavigator::clicked, grid, [grid](TDBNavigator::Button which) {
            if (which == TDBNavigator::Insert && grid->dataSet() && grid->dataSet()->state() == TDataSetState::Insert)
                grid->editColumn(0);
        });
    }

    // Initial sizes, in proportion to the font; the left panel and the detail panels keep
    // theirs as the window grows.
    const DesignScale scale(this);
    // The fixed side gets stretch 0 and the other side 1, so only the other side grows with the
    // window. For spRHS, with fixedSide 1 and sizes 300 and 150, the bottom pane keeps its scaled
    // 150 and the top pane takes the growth. The orientation chooses the x or y scale.
    auto sizeSplitter = [&scale](QSplitter *splitter, int fixedSide, int first, int second) {
        splitter->setStretchFactor(fixedSide, 0);
        splitter->setStretchFactor(1 - fixedSide, 1);
        if (splitter->orientation() == Qt::Horizontal)
            splitter->setSizes({scale.x(first), scale.x(second)});
        else
            splitter->setSizes({scale.y(first), scale.y(second)});
    };
    sizeSplitter(u.spLHS, 0, 350, 445);
    sizeSplitter(u.spRHS, 1, 300, 150);
    sizeSplitter(u.spPicPeople, 1, 300, 119);
    sizeSplitter(u.spPeople, 1, 200, 245);
    sizeSplitter(u.spPeopleHistory, 1, 220, 70);
}

void TMainForm::setUpComponentState()
{
    Ui::TMainForm &u = *m_ui;
    // The splitters share out their own size, which they have only once the window is
    // shown: sizes restored before that wait for it.
    compStateMainItems.addInteger(
        QStringLiteral("pnlLHS.Width"),
        [this, &u] { return m_pendingLHSWidth >= 0 ? m_pendingLHSWidth : u.spLHS->sizes().value(0); },
        [this](int width) {
            // Stored first and applied at once only if the window is already visible; otherwise
            // showEvent applies it.
            m_pendingLHSWidth = width;
            applyPendingSizes();
        });
    compStateMainItems.addInteger(
        QStringLiteral("pnlRHSBot.Height"),
        [this, &u] { return m_pendingRHSBotHeight >= 0 ? m_pendingRHSBotHeight : u.spRHS->sizes().value(1); },
        [this](int height) {
            m_pendingRHSBotHeight = height;
            applyPendingSizes();
        });
    compStateMainItems.addBoolean(
        QStringLiteral("btnTableView.Down"), [&u] { return u.btnTableView->isChecked(); },
        [&u](bool down) { u.btnTableView->setChecked(down); });
    compStateMainItems.addBoolean(
        QStringLiteral("btnThumbView.Down"), [&u] { return u.btnThumbView->isChecked(); },
        [&u](bool down) { u.btnThumbView->setChecked(down); });
}

// Sets each pending size while keeping the splitter's total. For spLHS at 350 and 445 with 400
// pending, the result is 400 and 395. With 900 pending, the other side is clamped to 0. The spRHS
// value is the bottom pane's size.
void TMainForm::applyPendingSizes()
{
    // A hidden window keeps its values pending until showEvent.
    if (!isVisible())
        return;
    Ui::TMainForm &u = *m_ui;
    if (m_pendingLHSWidth >= 0) {
        const QList<int> sizes = u.spLHS->sizes();
        u.spLHS->setSizes({m_pendingLHSWidth, std::max(0, sizes.value(0) + sizes.value(1) - m_pendingLHSWidth)});
        // Reset to -1 so each restored size is applied only once and the getter reads the live
        // size again.
        m_pendingLHSWidth = -1;
    }
    if (m_pendingRHSBotHeight >= 0) {
        const QList<int> sizes = u.spRHS->sizes();
        u.spRHS->setSizes({std::max(0, sizes.value(0) + sizes.value(1) - m_pendingRHSBotHeight), m_pendingRHSBotHeight});
        m_pendingRHSBotHeight = -1;
    }
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // After the base show, the splitters have their real size, so the pending sizes are applied
    // here.
    applyPendingSizes();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Pending edits are never dropped without asking: Yes saves them (a save that fails
    // keeps the window open with its message shown), No drops them, Cancel keeps the window.
    if (!m_closed && DbOpen && m_data.isOpen() && m_data.IsEditing()) {
        switch (m_prompter.choose(tr("Save changes before closing?"))) {
        case TPrompter::Answer::Cancel:
            event->ignore();
            return;
        case TPrompter::Answer::Yes:
            btnSaveAllClick();
            // btnSaveAllClick shows its own errors; edits still pending mean the save failed, so
            // the window stays open.
            if (m_data.IsEditing()) {
                event->ignore();
                return;
            }
            break;
        case TPrompter::Answer::No:
            // Dropping the edits cannot fail for lack of a server, but showing the
            // restored record can: the window closes all the same, saying why.
            try {
                btnCancelEditAllClick();
            } catch (const std::exception &e) {
                m_prompter.error(QString::fromUtf8(e.what()));
            }
            // Edits still pending after the cancel keep the window open.
            if (m_data.IsEditing()) {
                event->ignore();
                return;
            }
            break;
        }
    }
    if (!m_closed) {
        // Set before the state save and FormClose, so both run once even if closeEvent comes
        // again.
        m_closed = true;
        compStateMainItems.save();
        FormClose();
    }
    event->accept();
}
