// The main window's unit of work (save all, cancel all), the people rules and pickers.

#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "catalogue/TMainData.h"
#include "people/TPeoplePane.h"
#include "pictures/TPictureListPane.h"
#include "pictures/TViewerPane.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TBusyCursor.h"
#include "platform/widgets/TLabelProgress.h"

#include <QApplication>
#include <QLabel>

void TMainForm::connectRecords()
{
    Ui::TMainForm &u = *m_ui;
    // The hooks let the people pane read the window's open state, page, sort and shown picture
    // without holding the window itself.
    TPeoplePane::Hooks hooks;
    hooks.dbOpen = [this] { return DbOpen; };
    hooks.peoplePageShown = [this] { return m_ui->pgsLeft->currentWidget() == m_ui->tsPeople; };
    hooks.currentSortName = [this] { return m_pictureList->CurrentSortName; };
    hooks.shownFileName = [this] { return m_viewer->ShownFileName; };
    // Forgetting the shown picture resets the viewer's ShownPictureId to -1.
    hooks.forgetShownPicture = [this] { m_viewer->ShownPictureId = -1; };
    m_people = std::make_unique<TPeoplePane>(
        m_data, m_prompter,
        TPeoplePane::Widgets{u.pgsPeopleDetails, u.tsPeoplePictures, u.dbgPeoplePictures, u.dbeFirstName,
                             dsPicturesForPerson},
        std::move(hooks));
    TPeoplePane *people = m_people.get();

    connect(u.btnSaveAll, &QAction::triggered, this, &TMainForm::btnSaveAllClick);
    connect(u.mnuSaveAll, &QAction::triggered, this, &TMainForm::btnSaveAllClick);
    connect(u.btnCancelEditAll, &QAction::triggered, this, &TMainForm::btnCancelEditAllClick);
    connect(u.btnMovePicPersonUp, &QToolButton::clicked, this,
            [this] { writeGuarded(this, [this] { m_data.MovePicturePerson(true); }); });
    connect(u.btnMovePicPersonDown, &QToolButton::clicked, this,
            [this] { writeGuarded(this, [this] { m_data.MovePicturePerson(false); }); });

    // The picture detail editors each flag the field the user changed.
    auto flag = [this](int index) { return [this, index] { ChangedPictureFields[size_t(index)] = true; }; };
    connect(u.dbeTitle, &TDBEdit::changed, this, flag(0));
    connect(u.dbePicLocation, &TDBEdit::changed, this, flag(1));
    connect(u.dbdepPicDate, &TDBEdit::changed, this, flag(2));
    connect(u.dbeDateDescription, &TDBEdit::changed, this, flag(3));
    connect(u.dbincsPicPhotographer, &TDBIncLookupCombo::changed, this, flag(4));
    connect(u.dbincsPicSubmitter, &TDBIncLookupCombo::changed, this, flag(5));
    connect(u.dbmPicNotes, &TDBMemo::changed, this, flag(6));

    for (TDBIncLookupCombo *picker : {u.dbincsMother, u.dbincsFather, u.dbincsPicPerson, u.dbincsPicPhotographer,
                                      u.dbincsPicSubmitter, u.dbincEventPartner})
        picker->onNewValue = [people](const QString &text) { return people->NewPeopleRecordFromCombo(text); };
    u.dbinlkPersonPicture->onNewValue = [people](const QString &text) {
        return people->dbinlkPersonPictureNewRecord(text);
    };
    u.dbinlkPersonPicture->setToolTip(QStringLiteral("Select an existing picture title or enter a new title"));
    u.dbincEventType->onNewValue = [people](const QString &text) { return people->dbincEventTypeNewRecord(text); };
    // Every navigator button goes ahead, since true is always returned; on Insert the people pane
    // prepares first.
    u.dbnavPeople->beforeAction = [people](TDBNavigator::Button b) {
        if (b == TDBNavigator::Insert)
            people->dbnavPeopleBeforeInsert();
        return true;
    };

    // The picture table follows the page, the detail tab and the person's picture list.
    connect(u.pgsPeopleDetails, &QTabWidget::currentChanged, this, [this] { LinkPictureTable(); });
    connect(u.dbgPeoplePictures, &TDBGrid::cellClicked, this, [this] { LinkPictureTable(); });
    // Only a change reported with no field, and only while the person's picture grid has focus,
    // links the picture table again.
    connect(dsPicturesForPerson, &TDataSource::dataChanged, this, [this](TField *field) {
        if (!field && m_ui->dbgPeoplePictures->hasFocus())
            LinkPictureTable();
    });
}

void TMainForm::LinkPictureTable()
{
    m_people->LinkPictureTable();
}

void TMainForm::btnSaveAllClick()
{
    TBusyCursor busy;
    // SavingAll stays true for the whole save; the viewer reads it through its savingAll hook.
    SavingAll = true;
    TTable *images = m_data.fftbImages;
    // The current image is remembered by bookmark only when the table is active and not inserting;
    // 0 means nothing to return to.
    const TBookmark position = images->active() && images->state() != TDataSetState::Insert ? images->bookmark() : 0;
    const QList<TBookmark> selected = m_ui->dbgPictures->selectedBookmarks();
    QString error;
    // The run shows "i of n" in the first panel; nothing else of the window runs meanwhile.
    TLabelProgress progress(statusPanel(0));
    try {
        m_data.SaveAllChanges(&selected, ChangedPictureFields, &progress);
    } catch (const std::exception &e) {
        // The error is kept and shown only after SavingAll is cleared and the position restored.
        error = QString::fromUtf8(e.what());
    }
    SavingAll = false;
    try {
        // The saved row is returned to only if the table is back in Browse state and the bookmark
        // is still valid; any exception while returning is ignored.
        if (position && images->active() && images->state() == TDataSetState::Browse && images->bookmarkValid(position))
            images->gotoBookmark(position);
    } catch (...) {
    }
    if (!error.isEmpty())
        m_prompter.error(error);
    UpdateCommands();
}

void TMainForm::btnCancelEditAllClick()
{
    // The viewer's ShownPictureId is reset only when it has a pending picture, before every change
    // is cancelled.
    if (m_viewer->PendingPicture)
        m_viewer->ShownPictureId = -1;
    m_data.CancelAllChanges();
    UpdateCommands();
}
