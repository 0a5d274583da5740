#pragma once

#include <QString>

class QAbstractButton;
class QAction;
class QStackedWidget;
class TDBCtrlGrid;
class TDBGrid;
class TMainData;
class TSettingsStore;

// The main window's picture list: the table view and the thumbnail view, which one shows,
// the thumbnail cell size and caption, and the sort mark of the table view.
class TPictureListPane
{
public:
    struct Widgets
    {
        QStackedWidget *pagesPicViews;
        TDBGrid *dbgPictures;
        TDBCtrlGrid *dbgCtrlPictures;
        QAbstractButton *btnTableView;
        QAbstractButton *btnThumbView;
        QAction *mnuViewImagesList;
        QAction *mnuViewImagesThumbs;
    };

    static constexpr int kCaptionHeight = 15;
    static constexpr int kDefaultCellWidth = 75;
    static constexpr int kDefaultCellHeight = 50;

    TPictureListPane(TMainData &data, TSettingsStore &store, const Widgets &widgets);

    // 0 shows the table view, 1 the thumbnail view; the buttons and menu items follow.
    void ShowPictureList(int page);
    int shownPage() const;
    // Reads the thumbnail cell size and caption choice from the view settings.
    void ApplyViewOptions();
    // Columns and rows of the thumbnail grid from its size and the cell size.
    void LayoutThumbnailGrid();
    // Shows the sort mark of a sort name and makes it the current sort name.
    void MarkSortColumn(const QString &name);

    int ThumbCellWidth = kDefaultCellWidth;
    int ThumbCellHeight = kDefaultCellHeight;
    int ThumbCaptionMode = 0;
    int captionHeight() const { return m_captionHeight; }
    // The field the caption shows: "Title", "Pic_Original_FileName" or empty.
    const QString &captionField() const { return m_captionField; }
    QString CurrentSortName;

private:
    TMainData &m_data;
    TSettingsStore &m_store;
    Widgets m_w;
    int m_captionHeight = 0;
    QString m_captionField;
};
