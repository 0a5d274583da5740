// The main window's commands: which are enabled, the page change rule and the unit of
// work (save all, cancel all).

#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "app/TAboutForm.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "people/TPeoplePane.h"
#include "pictures/TPictureDetailsPane.h"
#include "pictures/TPictureListPane.h"
#include "pictures/TViewerPane.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TBusyCursor.h"
#include "platform/widgets/TLabelProgress.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>

void TMainForm::connectCommands()
{
    Ui::TMainForm &u = *m_ui;
    connect(u.mnuExit, &QAction::triggered, this, &QWidget::close);
    connect(u.mnuAbout, &QAction::triggered, this, &TMainForm::mnuAboutClick);
    connect(u.pgsLeft, &QTabWidget::currentChanged, this, &TMainForm::pgsLeftCurrentChanged);
    connect(u.btnSaveAll, &QAction::triggered, this, &TMainForm::btnSaveAllClick);
    connect(u.mnuSaveAll, &QAction::triggered, this, &TMainForm::btnSaveAllClick);
    connect(u.btnCancelEditAll, &QAction::triggered, this, &TMainForm::btnCancelEditAllClick);
    for (TDataSource *ds : {m_data.dsImages, m_data.dsPeople, dsPeopleInPicture, dsPeopleHistory})
        connect(ds, &TDataSource::stateChanged, this, &TMainForm::UpdateCommands);

    // Paste follows the clipboard as it changes, rather than asking it at every update.
    QClipboard *clipboard = QApplication::clipboard();
    const auto readClipboard = [this, clipboard] {
        const QMimeData *clip = clipboard->mimeData();
        m_clipboardHasPicture = clip && clip->hasImage();
    };
    readClipboard();
    connect(clipboard, &QClipboard::dataChanged, this, [this, readClipboard] {
        readClipboard();
        UpdateCommands();
    });
}

bool TMainForm::peoplePageShown() const
{
    return m_ui->pgsLeft->currentWidget() == m_ui->tsPeople;
}

void TMainForm::UpdateCommands()
{
    Ui::TMainForm &u = *m_ui;
    TTable *images = m_data.fftbImages;
    const bool open = DbOpen;
    const bool readOnly = ReadOnlyDb;
    const bool people = peoplePageShown();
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
    const bool autoSizeChecked = m_viewer->autoSize();

    if (people || !images->active() || editing)
        statusPanel(0)->clear();
    else
        statusPanel(0)->setText(tr("%1 pictures").arg(images->recordCount()));

    if (!editing)
        m_details->forgetChanges();
    if (!editing && open && m_people->relinkWanted())
        LinkPictureTable();   // refused while edits were pending

    // Neither picture view moves to another picture while edits are pending.
    u.dbgPictures->setEnabled(!editing);
    u.dbgCtrlPictures->setEnabled(!editing);
    // A detail row belongs to a record of its master: without one (nothing listed, or a
    // picture not yet saved, which has no Id) there is nothing to add a row to. A new
    // person is written before its first event, so events may start with the person.
    TTable *person = m_data.fftbPeople;
    const bool personRecord = open && person->active() && (!person->isEmpty() || person->state() == TDataSetState::Insert);
    u.dbgPicturePeople->setEnabled(pictureCurrent && !pictureInserting && !severalSelected);
    u.dbnavPicPeople->setEnabled(pictureCurrent && !pictureInserting && !severalSelected);
    u.dbgPeopleHistory->setEnabled(personRecord);
    u.dbnavPeopleHistory->setEnabled(personRecord);
    u.btnCopy->setEnabled(shown);
    u.btnPan->setEnabled(shown);
    u.btnZoomIn->setEnabled(shown);
    u.btnZoomOut->setEnabled(shown && !autoSizeChecked);
    u.btnOpenFile->setEnabled(open && !readOnly);
    u.btnPaste->setEnabled(open && m_clipboardHasPicture && !readOnly);
    u.btnPrevious->setEnabled(open && !people && !editing && !atFirst);
    u.btnNext->setEnabled(open && !people && !editing && !atLast);
    u.btnNewPicture->setEnabled(open && !people && !pictureEditing && !readOnly);
    u.mnuNewPicture->setEnabled(open && !people && !pictureEditing && !readOnly);
    u.btnSaveAll->setEnabled(editing);
    u.mnuSaveAll->setEnabled(editing);
    u.btnCancelEditAll->setEnabled(editing);
    u.btnDeleteImage->setEnabled(open && !people && !readOnly);
    u.mnuExportDatabase->setEnabled(open && !people && !editing);
    // A report walks the list: never while an edit waits to be saved.
    u.mnuPrint->menuAction()->setEnabled(open && !editing);
    u.mnuMakeCD->setEnabled(open && !people && !editing);
    u.mnuExportArchive->setEnabled(open && !editing);
    u.mnuImportGedcom->setEnabled(open && !readOnly && !editing);
    u.mnuCheckDatabase->setEnabled(open);
    u.mnuRestoreBackup->setEnabled(open && IsLocal && !editing);
    u.mnuOpenLocalDatabase->setEnabled(!editing);
    u.mnuOpenDatabaseServer->setEnabled(!editing);
    u.mnuNewLocalDatabase->setEnabled(!editing);
    u.mnuSelectAll->setEnabled(!people && !editing);
    u.mnuClearSelection->setEnabled(!people && !editing);
    m_details->setDetailsEnabled(pictureCurrent || pictureInserting);
    u.pgsLeft->setEnabled(open);
    m_viewer->updateLoadItems();
    u.btnScan->setEnabled(open && scanner && !readOnly);
    u.mnuScan->setEnabled(open && scanner && !readOnly);
    u.mnuSelectImageSource->setEnabled(scanner);
    u.mnuView->menuAction()->setEnabled(open);
    u.btnAssignCategories->setEnabled(!pictureInserting);

    if (pictureEditing) {
        u.btnOpenFile->setToolTip(tr("Update current picture from an image file"));
        u.btnScan->setToolTip(tr("Update current picture from a scanner"));
        u.btnPaste->setToolTip(tr("Update current picture from the clipboard"));
    } else {
        u.btnOpenFile->setToolTip(tr("Add a new picture from an image file"));
        u.btnScan->setToolTip(tr("Add a new picture from a scanner"));
        u.btnPaste->setToolTip(tr("Add a new picture from the clipboard"));
    }
    m_viewer->setPopupAllowed(!pictureEditing);

    if (const QString zoom = m_viewer->zoomText(); !zoom.isEmpty())
        statusPanel(1)->setText(zoom);
}

void TMainForm::pgsLeftCurrentChanged(int page)
{
    if (m_pageGuard || page == m_lastLeftPage)
        return;
    // A refused change puts the page back before anything is painted.
    m_pageGuard = true;
    m_ui->pgsLeft->setCurrentIndex(m_lastLeftPage);
    m_pageGuard = false;
    if (!pgsLeftChanging()) {
        statusPanel(0)->setText(tr("Save or cancel the changes first"));
        return;
    }
    m_pageGuard = true;
    m_ui->pgsLeft->setCurrentIndex(page);
    m_pageGuard = false;
    m_lastLeftPage = page;
    pgsLeftChange();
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
    thenUpdateCommands([this] { m_people->pageChanged(); });
}

void TMainForm::thenUpdateCommands(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        // The commands still follow what did happen before the error (a cancel that
        // failed while showing the restored record has still cancelled).
        try {
            UpdateCommands();
        } catch (...) {
        }
        throw;
    }
    UpdateCommands();
}

void TMainForm::LinkPictureTable()
{
    m_people->LinkPictureTable();
}

void TMainForm::mnuAboutClick()
{
    if (!m_about)
        m_about = new TAboutForm(this);
    m_about->exec();
}

bool TMainForm::pictureShown() const
{
    return m_ui->imgMain->hasPicture();
}

void TMainForm::btnSaveAllClick()
{
    // A picker or editor still holding typed text stores it (and asks about a new person)
    // first, so that the fields it changes are copied to the selection too.
    m_data.fftbImages->updateRecord();
    TBusyCursor busy;
    SavingAll = true;
    TTable *images = m_data.fftbImages;
    const TBookmark position = images->active() && images->state() != TDataSetState::Insert ? images->bookmark() : 0;
    const QList<TBookmark> selected = m_ui->dbgPictures->selectedBookmarks();
    QString error, changedTable;
    // The run shows "i of n" in the first panel; nothing else of the window runs meanwhile.
    TLabelProgress progress(statusPanel(0));
    try {
        m_data.SaveAllChanges(&selected, m_details->ChangedPictureFields(), &progress);
    } catch (const ERecordChanged &e) {
        error = e.message();
        changedTable = e.table();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    SavingAll = false;
    try {
        if (position && images->active() && images->state() == TDataSetState::Browse && images->bookmarkValid(position))
            images->gotoBookmark(position);
    } catch (...) {
    }
    if (!changedTable.isEmpty()) {
        // Someone else saved the record first: their change is shown on request; until
        // then the person's own edit stays, to be copied or cancelled.
        if (m_prompter.confirm(error + QStringLiteral("\n\n") +
                               tr("Show the record as it is stored now? Your unsaved changes to it are dropped.")))
            thenUpdateCommands([&] { m_data.ReloadTable(changedTable); });
    } else if (!error.isEmpty()) {
        m_prompter.error(error);
    }
    UpdateCommands();
}

void TMainForm::btnCancelEditAllClick()
{
    if (m_viewer->PendingPicture)
        m_viewer->ShownPictureId = -1;
    thenUpdateCommands([this] { m_data.CancelAllChanges(); });
}
