#include "pictures/TPictureListPane.h"

#include "catalogue/TMainData.h"
#include "platform/settings/TSettingsStore.h"
#include "platform/widgets/TDBCtrlGrid.h"
#include "platform/widgets/TDBGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QStackedWidget>

TPictureListPane::TPictureListPane(TMainData &data, TSettingsStore &store, const Widgets &widgets)
    : m_data(data), m_store(store), m_w(widgets)
{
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
    ThumbCellWidth = m_store.readInteger(section, QStringLiteral("tbThumbWidth.Position"), kDefaultCellWidth);
    ThumbCellHeight = m_store.readInteger(section, QStringLiteral("tbThumbHeight.Position"), kDefaultCellHeight);
    ThumbCaptionMode = m_store.readInteger(section, QStringLiteral("rgTextOptions.ItemIndex"), 0);
    m_store.close();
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
