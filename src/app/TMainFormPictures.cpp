// The main window's picture list and viewer: wiring the panes to the window's controls.

#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "catalogue/TMainData.h"
#include "catalogue/TImageCache.h"
#include "pictures/TPictureListPane.h"
#include "pictures/TViewOptionsForm.h"
#include "pictures/TViewerPane.h"
#include "platform/widgets/TBusyCursor.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>

namespace {

QAction *action(const QWidget *root, const char *name)
{
    // Each name must match a QAction under root; Q_ASSERT checks this only in debug builds.
    auto *a = root->findChild<QAction *>(QLatin1String(name));
    Q_ASSERT(a);
    return a;
}

} // namespace

void TMainForm::connectViewer()
{
    Ui::TMainForm &u = *m_ui;
    // The Widgets list pairs each popup action with its main-menu twin, so both menus drive the
    // same viewer.
    TViewerPane::Widgets w{u.imgMain,
                           action(this, "mnuImageSmall"), action(this, "mnuImageMedium"), action(this, "mnuImageLarge"),
                           u.mnuMainViewSmall, u.mnuMainViewMedium, u.mnuMainViewLarge,
                           action(this, "mnuAutoSize"), action(this, "mnuFullSize"), action(this, "mnuHalfSize"),
                           u.mnuMainAutoSize, u.mnuMainFullSize, u.mnuMainHalfSize,
                           action(this, "mnuImageAutoLoad"), u.mnuMainImageAutoLoad,
                           action(this, "mnuLoadImage"), u.mnuMainLoadImage,
                           u.btnPan, u.btnZoomIn, u.btnZoomOut,
                           statusPanel(2)};
    TViewerPane::Hooks hooks;
    hooks.peoplePageShown = [this] { return m_ui->pgsLeft->currentWidget() == m_ui->tsPeople; };
    // The current person's ImageId, or -1 when the people table is inactive, has no ImageId field,
    // or the value is null.
    hooks.portraitId = [this] {
        const TField *f = m_data.fftbPeople->active() ? m_data.fftbPeople->findField(QStringLiteral("ImageId")) : nullptr;
        return f && !f->isNull() ? f->asInteger() : -1;
    };
    hooks.savingAll = [this] { return SavingAll; };
    // The thumbnail view is the picture list's page with index 1.
    hooks.thumbnailViewShown = [this] { return m_pictureList->shownPage() == 1; };
    // The grid's selection is cleared and only the current image row is selected again; an
    // inactive or empty table leaves nothing selected.
    hooks.selectOnlyCurrent = [this] {
        TTable *images = m_data.fftbImages;
        m_ui->dbgPictures->clearRowSelection();
        if (images->active() && !images->isEmpty())
            m_ui->dbgPictures->selectBookmark(images->bookmark());
    };
    hooks.updateCommands = [this] { UpdateCommands(); };
    // The viewer is owned by m_viewer; the lambdas below hold the raw pointer v, and each
    // connection uses this as context, so it is dropped with the window.
    m_viewer = std::make_unique<TViewerPane>(m_data, w, std::move(hooks));
    TViewerPane *v = m_viewer.get();

    connect(m_data.dsImages, &TDataSource::dataChanged, this, [v](TField *field) { v->dsImagesDataChange(field); });
    // Popup and main-menu actions with the same size name set the same viewer resolution.
    const std::pair<QAction *, const char *> resolutions[] = {
        {w.popupSmall, "small"}, {w.popupMedium, "medium"}, {w.popupLarge, "large"},
        {w.mainSmall, "small"},  {w.mainMedium, "medium"},  {w.mainLarge, "large"}};
    for (const auto &[item, name] : resolutions) {
        const QString resolution = QLatin1String(name);
        connect(item, &QAction::triggered, this, [v, resolution] { v->SetViewerResolution(resolution); });
    }
    for (QAction *item : {w.popupAutoLoad, w.mainAutoLoad})
        connect(item, &QAction::triggered, this, [v, item] { v->autoLoadClicked(item); });
    for (QAction *item : {w.popupLoad, w.mainLoad})
        connect(item, &QAction::triggered, this, [v] { v->loadClicked(); });
    for (QAction *item : {w.popupAutoSize, w.mainAutoSize})
        connect(item, &QAction::triggered, this, [v] { v->autoSizeClicked(); });
    for (QAction *item : {w.popupFullSize, w.mainFullSize})
        connect(item, &QAction::triggered, this, [v] { v->fullSizeClicked(); });
    for (QAction *item : {w.popupHalfSize, w.mainHalfSize})
        connect(item, &QAction::triggered, this, [v] { v->halfSizeClicked(); });
    connect(u.btnZoomIn, &QAction::triggered, this, [v] { v->zoomInClicked(); });
    connect(u.btnZoomOut, &QAction::triggered, this, [v] { v->zoomOutClicked(); });
    connect(u.btnPan, &QAction::triggered, this, [v] { v->panClicked(); });
    connect(u.imgMain, &TImageScrollBox::quickSelect, this, [v](const QRect &r) { v->imgMainQuickSelect(r); });
    // The window starts in pan mode.
    u.btnPan->setChecked(true);
}

void TMainForm::connectPictureList()
{
    Ui::TMainForm &u = *m_ui;
    connect(u.dbgPictures, &TDBGrid::titleClicked, this, &TMainForm::dbgPicturesTitleClick);
    // A cell click can change the selection, so the enabled commands are worked out again.
    connect(u.dbgPictures, &TDBGrid::cellClicked, this, [this](int) { UpdateCommands(); });
    u.dbgCtrlPictures->onPaintPanel = [this](QPainter &painter, const QRect &panel, int row, bool current) {
        dbgCtrlPicturesPaintPanel(painter, panel, row, current);
    };
    // Before a batch of panels is painted, the thumbnails of rows first to last are fetched in one
    // call; each row's Id is read from the images table.
    u.dbgCtrlPictures->onBeforePaint = [this](int first, int last) {
        TTable *images = m_data.fftbImages;
        if (!DbOpen || !images->active())
            return;
        const int idField = images->fieldByName(QStringLiteral("Id"))->index();
        QList<qint32> ids;
        for (int row = first; row <= last; ++row)
            ids << images->valueAt(row, idField).toInt();
        // A failed prefetch is ignored, not reported.
        try {
            m_data.imageCache().PrefetchThumbnails(ids);
        } catch (const std::exception &) {
            // Each panel then reads its own thumbnail.
        }
    };
    connect(u.mnuSelectAll, &QAction::triggered, this, &TMainForm::mnuImagesSelectAllClick);
    connect(u.mnuClearSelection, &QAction::triggered, this, &TMainForm::mnuImagesClearSelectionClick);
    // The popup's select and clear actions reach the same handlers as the menu bar's.
    connect(action(this, "mnuImagesSelectAll"), &QAction::triggered, this, &TMainForm::mnuImagesSelectAllClick);
    connect(action(this, "mnuImagesClearSelection"), &QAction::triggered, this,
            &TMainForm::mnuImagesClearSelectionClick);
    // The popup's select and clear items are switched each time just before it shows.
    connect(mnuImageList, &QMenu::aboutToShow, this, &TMainForm::mnuImageListPopup);
    connect(u.mnuViewOptions, &QAction::triggered, this, &TMainForm::mnuViewOptionsClick);
}

void TMainForm::mnuViewOptionsClick()
{
    TViewOptionsForm dialog(regstoreMainSettings, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    // The options are stored first, then applied to the list and its thumbnail grid laid out
    // again.
    dialog.SaveViewOptions();
    m_pictureList->ApplyViewOptions();
    m_pictureList->LayoutThumbnailGrid();
}

void TMainForm::dbgPicturesTitleClick(int column)
{
    TBusyCursor busy;
    const QString title = m_ui->dbgPictures->model()->headerData(column, Qt::Horizontal).toString();
    // The clicked header's text goes to SetSortOrder; only a non-empty field name it returns is
    // marked as the sort column.
    const QString name = m_data.SetSortOrder(title);
    if (!name.isEmpty())
        m_pictureList->MarkSortColumn(name);
}

void TMainForm::dbgCtrlPicturesPaintPanel(QPainter &painter, const QRect &panel, int row, bool)
{
    TTable *images = m_data.fftbImages;
    if (!DbOpen || !images->active())
        return;
    // With a caption height of 0 or no caption field, no caption is drawn and the thumbnail may
    // use the panel's full height.
    const int caption = m_pictureList->captionHeight();
    const QString captionField = m_pictureList->captionField();
    if (caption > 0 && !captionField.isEmpty()) {
        // The strip is the panel's last caption rows: a panel with top 0 and height 100 has bottom
        // 99, so a caption of 14 gives a strip from y 86 through 99.
        const QRect strip(panel.left(), panel.bottom() - caption + 1, panel.width(), caption);
        QFont small = painter.font();
        small.setPixelSize(9);
        painter.setFont(small);
        painter.setPen(palette().windowText().color());
        const QString text = images->valueAt(row, images->fieldByName(captionField)->index()).toString();
        // Text wider than the strip is cut with an ellipsis at its right end.
        painter.drawText(strip, Qt::AlignCenter, painter.fontMetrics().elidedText(text, Qt::ElideRight, strip.width()));
    }
    const qint32 id = images->valueAt(row, images->fieldByName(QStringLiteral("Id"))->index()).toInt();
    try {
        // m_workingBitmap is one buffer reused for every panel.
        m_data.CopyThumbnailTo(id, m_workingBitmap);
    } catch (const std::exception &) {
        return;   // a thumbnail that cannot be decoded leaves the panel empty
    }
    if (m_workingBitmap.isEmpty())
        return;
    // The thumbnail fills the panel inside a 3-pixel margin, above the caption strip; its
    // proportions are not kept.
    const QRect target(panel.left() + 3, panel.top() + 3, panel.width() - 6, panel.height() - caption - 6);
    // A panel too small for the margins and caption draws no thumbnail.
    if (target.width() > 0 && target.height() > 0)
        painter.drawImage(target, m_workingBitmap.toImage());
}

void TMainForm::mnuImagesSelectAllClick()
{
    TBusyCursor busy;
    m_ui->dbgPictures->selectAllRows();
    UpdateCommands();
}

void TMainForm::mnuImagesClearSelectionClick()
{
    m_ui->dbgPictures->clearRowSelection();
    UpdateCommands();
}

void TMainForm::mnuImageListPopup()
{
    const bool editing = m_data.IsEditing();
    // Select all and clear are switched off while a record is being edited.
    action(this, "mnuImagesSelectAll")->setEnabled(!editing);
    action(this, "mnuImagesClearSelection")->setEnabled(!editing);
}
