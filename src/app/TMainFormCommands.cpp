#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "app/TAboutForm.h"
#include "catalogue/TMainData.h"
#include "pictures/TPictureListPane.h"
#include "pictures/TViewerPane.h"
#include "people/TPeoplePane.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>

namespace {
QAction *findAction(const QWidget *root, const char *name)
{
    return root->findChild<QAction *>(QLatin1String(name));
}
} // namespace

void TMainForm::connectCommands()
{
    Ui::TMainForm &u = *m_ui;
    connect(u.mnuExit, &QAction::triggered, this, &QWidget::close);
    connect(u.mnuAbout, &QAction::triggered, this, &TMainForm::mnuAboutClick);
    connect(u.btnTableView, &QToolButton::clicked, this, [this] { showPictureListFrom(0); });
    connect(u.btnThumbView, &QToolButton::clicked, this, [this] { showPictureListFrom(1); });
    connect(u.mnuViewImagesList, &QAction::triggered, this, [this] { showPictureListFrom(0); });
    connect(u.mnuViewImagesThumbs, &QAction::triggered, this, [this] { showPictureListFrom(1); });
    connect(u.pgsLeft, &QTabWidget::currentChanged, this, [this](int page) {
        if (m_pageGuard)
            return;
        if (page == m_lastLeftPage)
            return;
        // A refused change puts the page back before anything is painted.
        m_pageGuard = true;
        m_ui->pgsLeft->setCurrentIndex(m_lastLeftPage);
        m_pageGuard = false;
        if (!pgsLeftChanging())
            return;
        m_pageGuard = true;
        m_ui->pgsLeft->setCurrentIndex(page);
        m_pageGuard = false;
        m_lastLeftPage = page;
        pgsLeftChange();
    });

    for (TDataSource *ds : {m_data.dsImages, m_data.dsPeople, dsPeopleInPicture, dsPeopleHistory})
        connect(ds, &TDataSource::stateChanged, this, &TMainForm::UpdateCommands);
    connect(u.dbgPictures, &TDBGrid::selectedRowsChanged, this, &TMainForm::UpdateCommands);
    connectViewer();
    connectPictureList();
    connectRecords();
}

void TMainForm::showPictureListFrom(int page)
{
    m_pictureList->ShowPictureList(page);
    if (page == 1)
        m_pictureList->LayoutThumbnailGrid();
}

void TMainForm::UpdateCommands()
{
    Ui::TMainForm &u = *m_ui;
    TTable *images = m_data.fftbImages;
    const bool open = DbOpen;
    const bool readOnly = ReadOnlyDb;
    const bool people = u.pgsLeft->currentWidget() == u.tsPeople;
    const bool imagesActive = open && images->active();
    const bool editing = open && m_data.IsEditing();
    const bool pictureEditing = imagesActive && (images->state() == TDataSetState::Edit ||
                                                 images->state() == TDataSetState::Insert);
    const bool pictureInserting = imagesActive && images->state() == TDataSetState::Insert;
    const bool pictureCurrent = imagesActive && !images->isEmpty() && !images->fieldByName(QStringLiteral("Id"))->isNull();
    const bool shown = open && pictureShown();
    const bool severalSelected = open && !people && u.dbgPictures->selectedCount() > 1;
    const bool atFirst = imagesActive && images->bof();
    const bool atLast = imagesActive && images->eof();
    const bool scanner = ScannerAvailable;
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    const bool clipboardBitmap = clip && clip->hasImage();
    const bool autoSizeChecked = findAction(this, "mnuAutoSize")->isChecked();
    const bool autoLoadChecked = findAction(this, "mnuImageAutoLoad")->isChecked();

    if (people || !images->active() || editing)
        statusPanel(0)->clear();
    else
        statusPanel(0)->setText(QString::number(images->recordCount()) + QStringLiteral(" pictures"));

    if (!editing)
        ChangedPictureFields.fill(false);
    if (!editing && open && m_people->relinkWanted())
        LinkPictureTable();   // refused while edits were pending

    // Neither picture view moves to another picture while edits are pending.
    u.dbgPictures->setEnabled(!editing);
    u.dbgCtrlPictures->setEnabled(!editing);
    u.dbgPicturePeople->setEnabled(!severalSelected);
    u.btnCopy->setEnabled(shown);
    u.btnPan->setEnabled(shown);
    u.btnZoomIn->setEnabled(shown);
    u.btnZoomOut->setEnabled(shown && !autoSizeChecked);
    u.btnOpenFile->setEnabled(open && !readOnly);
    u.btnPaste->setEnabled(open && clipboardBitmap && !readOnly);
    u.btnPrevious->setEnabled(open && !people && !editing && !atFirst);
    u.btnNext->setEnabled(open && !people && !editing && !atLast);
    u.btnNewPicture->setEnabled(open && !people && !pictureEditing && !readOnly);
    u.mnuNewPicture->setEnabled(open && !people && !pictureEditing && !readOnly);
    u.btnSaveAll->setEnabled(editing);
    u.mnuSaveAll->setEnabled(editing);
    u.btnCancelEditAll->setEnabled(editing);
    u.btnDeleteImage->setEnabled(open && !people && !readOnly);
    u.mnuExportDatabase->setEnabled(open && !people && !editing);
    u.mnuMakeCD->setEnabled(open && !people && !editing);
    u.mnuOpenLocalDatabase->setEnabled(!editing);
    u.mnuOpenDatabaseServer->setEnabled(!editing);
    u.mnuNewLocalDatabase->setEnabled(!editing);
    u.mnuSelectAll->setEnabled(!people && !editing);
    u.mnuClearSelection->setEnabled(!people && !editing);
    const bool details = pictureCurrent || pictureInserting;
    for (QWidget *w : u.pnlRHSBotHeader->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->setEnabled(details);
    u.dbmPicNotes->setEnabled(details);
    u.pgsLeft->setEnabled(open);
    findAction(this, "mnuLoadImage")->setEnabled(!autoLoadChecked);
    u.mnuMainLoadImage->setEnabled(!autoLoadChecked);
    u.btnScan->setEnabled(open && scanner && !readOnly);
    u.mnuScan->setEnabled(open && scanner && !readOnly);
    u.mnuSelectImageSource->setEnabled(scanner);
    u.mnuView->menuAction()->setEnabled(open);
    u.btnAssignCategories->setEnabled(!pictureInserting);

    if (pictureEditing) {
        u.btnOpenFile->setToolTip(QStringLiteral("Update current picture from an image file"));
        u.btnScan->setToolTip(QStringLiteral("Update current picture from a scanner"));
        u.btnPaste->setToolTip(QStringLiteral("Update current picture from the clipboard"));
    } else {
        u.btnOpenFile->setToolTip(QStringLiteral("Add a new picture from an image file"));
        u.btnScan->setToolTip(QStringLiteral("Add a new picture from a scanner"));
        u.btnPaste->setToolTip(QStringLiteral("Add a new picture from the clipboard"));
    }
    m_imagePopupAllowed = !pictureEditing;

    if (const QString zoom = m_viewer->zoomText(); !zoom.isEmpty())
        statusPanel(1)->setText(zoom);
}

bool TMainForm::pgsLeftChanging()
{
    if (m_ui->btnSaveAll->isEnabled())
        return false;
    m_viewer->ShownPictureId = -1;
    return true;
}

void TMainForm::pgsLeftChange()
{
    if (m_people->PeopleAdded) {
        m_data.fftbPeople->refresh();
        m_people->PeopleAdded = false;
    }
    LinkPictureTable();
    UpdateCommands();
}

void TMainForm::mnuAboutClick()
{
    if (!m_about)
        m_about = new TAboutForm(this);
    m_about->exec();
}

void TMainForm::clearViewer()
{
    m_viewer->ClearShownPicture();
}

bool TMainForm::pictureShown() const
{
    return m_ui->imgMain->hasPicture();
}
