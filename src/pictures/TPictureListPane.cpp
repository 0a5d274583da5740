/*
 * Shows the picture table in one of two views over fftbImages, a TDBGrid list or a TDBCtrlGrid of
 * thumbnails, held in a QStackedWidget. ShowPictureList keeps the page, buttons and menu items in
 * step. The view options read from the settings store fix the cell size, caption strip and caption
 * field. LayoutThumbnailGrid turns these and the viewport size into columns and rows, and is rerun
 * on a resize, on switching to thumbnails and after the options change. A column title click sorts
 * through TMainData and marks the column.
 */
#include "pictures/TPictureListPane.h"

#include "catalogue/TImageCache.h"
#include "catalogue/TMainData.h"
#include "pictures/TViewOptionsForm.h"
#include "platform/settings/TSettingsStore.h"
#include "platform/widgets/MenuItems.h"
#include "platform/widgets/TBusyCursor.h"
#include "platform/widgets/TDBCtrlGrid.h"
#include "platform/widgets/TDBGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>

TPictureListPane::TPictureListPane(TMainData &data, TSettingsStore &store, const Widgets &widgets, Hooks hooks)
    : QObject(widgets.window), m_data(data), m_store(store), m_w(widgets), m_hooks(std::move(hooks))
{
    buildPopupMenu();
    MenuItems::group(this, {m_w.mnuViewImagesList, m_w.mnuViewImagesThumbs});
    // The menu items do what the buttons beside the list do.
    connect(m_w.btnTableView, &QAbstractButton::clicked, this, &TPictureListPane::btnTableViewClick);
    connect(m_w.btnThumbView, &QAbstractButton::clicked, this, &TPictureListPane::btnThumbViewClick);
    connect(m_w.mnuViewImagesList, &QAction::triggered, this, &TPictureListPane::btnTableViewClick);
    connect(m_w.mnuViewImagesThumbs, &QAction::triggered, this, &TPictureListPane::btnThumbViewClick);
    connect(m_w.dbgPictures, &TDBGrid::titleClicked, this, &TPictureListPane::dbgPicturesTitleClick);
    connect(m_w.dbgPictures, &TDBGrid::cellClicked, this, &TPictureListPane::dbgPicturesCellClick);
    // Any change of the selected rows brings the commands up to date; updateCommands is called
    // without a check, so the hook must be set.
    connect(m_w.dbgPictures, &TDBGrid::selectedRowsChanged, this, [this] { m_hooks.updateCommands(); });
    m_w.dbgCtrlPictures->onBeforePaint = [this](int first, int last) { dbgCtrlPicturesBeforePaint(first, last); };
    m_w.dbgCtrlPictures->onPaintPanel = [this](QPainter &painter, const QRect &panel, int row, bool) {
        dbgCtrlPicturesPaintPanel(painter, panel, row);
    };
    connect(m_w.mnuSelectAll, &QAction::triggered, this, &TPictureListPane::mnuImagesSelectAllClick);
    connect(m_w.mnuClearSelection, &QAction::triggered, this, &TPictureListPane::mnuImagesClearSelectionClick);
    connect(m_w.mnuViewOptions, &QAction::triggered, this, &TPictureListPane::mnuViewOptionsClick);
    m_w.tsPicThumbView->installEventFilter(this);
}

void TPictureListPane::buildPopupMenu()
{
    m_popup = new QMenu(m_w.window);
    m_popup->setObjectName(QStringLiteral("mnuImageList"));
    m_popupSelectAll = MenuItems::add(m_popup, "mnuImagesSelectAll", tr("Select &All"));
    m_popupClearSelection = MenuItems::add(m_popup, "mnuImagesClearSelection", tr("&Clear Selection"));
    m_popup->addSeparator();
    QAction *categories = MenuItems::add(m_popup, "mnuImagesCategories", tr("&Categories..."));
    categories->setIcon(m_w.categoriesIcon);
    connect(m_popupSelectAll, &QAction::triggered, this, &TPictureListPane::mnuImagesSelectAllClick);
    connect(m_popupClearSelection, &QAction::triggered, this, &TPictureListPane::mnuImagesClearSelectionClick);
    // The two selection items are enabled or disabled each time just before the menu opens.
    connect(m_popup, &QMenu::aboutToShow, this, &TPictureListPane::mnuImageListPopup);

    m_w.dbgPictures->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested position is in viewport coordinates, so it is mapped from
    // the viewport to the screen.
    connect(m_w.dbgPictures, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_w.dbgPictures->viewport()->mapToGlobal(pos)); });
}

bool TPictureListPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_w.tsPicThumbView && event->type() == QEvent::Resize)
        tsPicThumbViewResize();
    return QObject::eventFilter(watched, event);
}

void TPictureListPane::tsPicThumbViewResize()
{
    LayoutThumbnailGrid();
}

void TPictureListPane::btnTableViewClick()
{
    ShowPictureList(0);
}

void TPictureListPane::btnThumbViewClick()
{
    ShowPictureList(1);
    LayoutThumbnailGrid();
}

void TPictureListPane::dbgPicturesCellClick()
{
    m_hooks.updateCommands();
}

void TPictureListPane::ShowPictureList(int page)
{
    const bool thumbs = page == 1;
    m_w.pagesPicViews->setCurrentIndex(thumbs ? 1 : 0);
    m_w.btnTableView->setChecked(!thumbs);
    m_w.btnThumbView->setChecked(thumbs);
    m_w.mnuViewImagesList->setChecked(!thumbs);
    m_w.mnuViewImagesThumbs->setChecked(thumbs);
}

int TPictureListPane::shownPage() const
{
    return m_w.pagesPicViews->currentIndex();
}

void TPictureListPane::ApplyViewOptions()
{
    const QString section = QStringLiteral("TViewOptionsForm");
    m_store.open();
    // kDefaultCellWidth, kDefaultCellHeight and 0 are passed as the fallback values: 75 by 50
    // cells and caption mode 0.
    ThumbCellWidth = m_store.readInteger(section, QStringLiteral("tbThumbWidth.Position"), kDefaultCellWidth);
    ThumbCellHeight = m_store.readInteger(section, QStringLiteral("tbThumbHeight.Position"), kDefaultCellHeight);
    ThumbCaptionMode = m_store.readInteger(section, QStringLiteral("rgTextOptions.ItemIndex"), 0);
    m_store.close();
    // Mode 0 drops the caption strip; 1 captions with the title and 2 with the original file name,
    // both in a 15-pixel strip. Any other mode keeps the strip but leaves the field as it was, so
    // with no earlier field no text is drawn.
    if (ThumbCaptionMode == 0) {
        m_captionField.clear();
        m_captionHeight = 0;
    } else {
        m_captionHeight = kCaptionHeight;
        if (ThumbCaptionMode == 1)
            m_captionField = QStringLiteral("Title");
        else if (ThumbCaptionMode == 2)
            m_captionField = QStringLiteral("Pic_Original_FileName");
    }
    m_w.dbgCtrlPictures->viewport()->update();
}

void TPictureListPane::LayoutThumbnailGrid()
{
    // Integer division gives whole cells. A 400 by 300 viewport with 75 by 50 cells and a 15-pixel
    // caption gives 400/75 = 5 columns and 300/65 = 4 rows. A zero or negative size is never
    // divided by.
    const QSize area = m_w.dbgCtrlPictures->viewport()->size();
    if (ThumbCellWidth > 0)
        m_w.dbgCtrlPictures->setColCount(area.width() / ThumbCellWidth);
    if (m_captionHeight + ThumbCellHeight > 0)
        m_w.dbgCtrlPictures->setRowCount(area.height() / (m_captionHeight + ThumbCellHeight));
}

void TPictureListPane::MarkSortColumn(const QString &name)
{
    QHeaderView *header = m_w.dbgPictures->horizontalHeader();
    const QAbstractItemModel *model = m_w.dbgPictures->model();
    int found = -1;
    for (int c = 0; c < model->columnCount() && found < 0; ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == name)
            found = c;
    }
    // Date and Title sort ascending and Submitted descending. Another name that matches a column
    // hides the mark but still becomes CurrentSortName. A name matching no column hides the mark
    // and leaves CurrentSortName unchanged.
    const bool ascending = name == QLatin1String("Date") || name == QLatin1String("Title");
    const bool descending = name == QLatin1String("Submitted");
    if (found < 0 || (!ascending && !descending)) {
        header->setSortIndicatorShown(false);
        if (found >= 0)
            CurrentSortName = name;
        return;
    }
    header->setSortIndicatorShown(true);
    header->setSortIndicator(found, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    CurrentSortName = name;
}

void TPictureListPane::applySortName(const QString &name)
{
    if (name.isEmpty())
        return;
    // SetSortOrder returns the name it applied; an empty result leaves the mark and
    // CurrentSortName alone.
    const QString applied = m_data.SetSortOrder(name);
    if (!applied.isEmpty())
        MarkSortColumn(applied);
}

void TPictureListPane::selectOnlyCurrent()
{
    TTable *images = m_data.fftbImages;
    m_w.dbgPictures->clearRowSelection();
    if (images->active() && !images->isEmpty())
        m_w.dbgPictures->selectBookmark(images->bookmark());
}

void TPictureListPane::dbgPicturesTitleClick(int column)
{
    TBusyCursor busy;
    const QString title = m_w.dbgPictures->model()->headerData(column, Qt::Horizontal).toString();
    const QString name = m_data.SetSortOrder(title);
    if (!name.isEmpty())
        MarkSortColumn(name);
}

bool TPictureListPane::listShown() const
{
    // Both panel callbacks draw nothing unless the database is open and the table active.
    return m_hooks.dbOpen() && m_data.fftbImages->active();
}

void TPictureListPane::dbgCtrlPicturesBeforePaint(int first, int last)
{
    if (!listShown())
        return;
    TTable *images = m_data.fftbImages;
    // The Id column's index is looked up once and the ids of the rows about to be painted
    // collected, so the cache can fetch their thumbnails in one call.
    const int idField = images->fieldByName(QStringLiteral("Id"))->index();
    QList<qint32> ids;
    for (int row = first; row <= last; ++row)
        ids << images->valueAt(row, idField).toInt();
    try {
        m_data.imageCache().PrefetchThumbnails(ids);
    } catch (const std::exception &) {
        // Each panel then reads its own thumbnail.
    }
}

void TPictureListPane::dbgCtrlPicturesPaintPanel(QPainter &painter, const QRect &panel, int row)
{
    if (!listShown())
        return;
    TTable *images = m_data.fftbImages;
    const int caption = m_captionHeight;
    if (caption > 0 && !m_captionField.isEmpty()) {
        // panel.bottom() is the last pixel row, so the strip starts caption - 1 rows above it: a
        // panel from y 0 to 64 with a 15-pixel caption gets a strip from 50 to 64.
        const QRect strip(panel.left(), panel.bottom() - caption + 1, panel.width(), caption);
        QFont small = painter.font();
        small.setPixelSize(9);
        painter.setFont(small);
        painter.setPen(m_w.dbgCtrlPictures->palette().windowText().color());
        const QString text = images->valueAt(row, images->fieldByName(m_captionField)->index()).toString();
        painter.drawText(strip, Qt::AlignCenter, painter.fontMetrics().elidedText(text, Qt::ElideRight, strip.width()));
    }
    const qint32 id = images->valueAt(row, images->fieldByName(QStringLiteral("Id"))->index()).toInt();
    try {
        // Every panel's thumbnail is copied into the same m_workingBitmap raster before it is
        // drawn.
        m_data.CopyThumbnailTo(id, m_workingBitmap);
    } catch (const std::exception &) {
        return;   // a thumbnail that cannot be decoded leaves the panel empty
    }
    // A record without a thumbnail keeps its caption and gets no picture.
    if (m_workingBitmap.isEmpty())
        return;
    // The thumbnail fills the panel inside a 3-pixel margin, above the caption strip; its
    // proportions are not kept.
    const QRect target(panel.left() + 3, panel.top() + 3, panel.width() - 6, panel.height() - caption - 6);
    // For a 75 by 65 panel with a 15-pixel caption the target is 69 by 44 at (3, 3); a panel too
    // small for any target draws nothing.
    if (target.width() > 0 && target.height() > 0)
        painter.drawImage(target, m_workingBitmap.toImage());
}

void TPictureListPane::mnuImagesSelectAllClick()
{
    TBusyCursor busy;
    m_w.dbgPictures->selectAllRows();
    m_hooks.updateCommands();
}

void TPictureListPane::mnuImagesClearSelectionClick()
{
    m_w.dbgPictures->clearRowSelection();
    m_hooks.updateCommands();
}

void TPictureListPane::mnuImageListPopup()
{
    // While a record is being edited, the pop-up's selection items are disabled.
    const bool editing = m_data.IsEditing();
    m_popupSelectAll->setEnabled(!editing);
    m_popupClearSelection->setEnabled(!editing);
}

void TPictureListPane::mnuViewOptionsClick()
{
    TViewOptionsForm dialog(m_store, m_w.window);
    // runDialog is called without a check, so the hook must be set; a dialog that is not accepted
    // changes nothing.
    if (m_hooks.runDialog(dialog) != QDialog::Accepted)
        return;
    dialog.SaveViewOptions();
    // The dialog writes the settings and ApplyViewOptions reads them back, so both use what the
    // store holds; the grid is then laid out for the new cell size.
    ApplyViewOptions();
    LayoutThumbnailGrid();
}
