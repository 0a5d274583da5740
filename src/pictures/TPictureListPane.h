#pragma once

#include "platform/imaging/TRaster.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>

class QAbstractButton;
class QAction;
class QDialog;
class QMenu;
class QPainter;
class QStackedWidget;
class QWidget;
class TDBCtrlGrid;
class TDBGrid;
class TMainData;
class TSettingsStore;

// The main window's picture list: the table view and the thumbnail view, which one shows,
// the thumbnail cells with their captions, the sort order chosen by a column title, the
// selection commands and the list's pop-up menu, and the view options.
class TPictureListPane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QWidget *window;   // owns the pop-up menu; the view options dialog opens over it
        QStackedWidget *pagesPicViews;
        QWidget *tsPicThumbView;
        TDBGrid *dbgPictures;
        TDBCtrlGrid *dbgCtrlPictures;
        QAbstractButton *btnTableView;
        QAbstractButton *btnThumbView;
        QAction *mnuViewImagesList;
        QAction *mnuViewImagesThumbs;
        QAction *mnuSelectAll;
        QAction *mnuClearSelection;
        QAction *mnuViewOptions;
        QIcon categoriesIcon;
    };
    struct Hooks
    {
        std::function<bool()> dbOpen;
        std::function<void()> updateCommands;
        std::function<int(QDialog &)> runDialog;   // shows a modal dialog
    };

    static constexpr int kCaptionHeight = 15;
    static constexpr int kDefaultCellWidth = 75;
    static constexpr int kDefaultCellHeight = 50;

    TPictureListPane(TMainData &data, TSettingsStore &store, const Widgets &widgets, Hooks hooks);

    // 0 shows the table view, 1 the thumbnail view; the buttons and menu items follow.
    void ShowPictureList(int page);
    int shownPage() const;
    // Reads the thumbnail cell size and caption choice from the view settings.
    void ApplyViewOptions();
    // Columns and rows of the thumbnail grid from its size and the cell size.
    void LayoutThumbnailGrid();
    // Shows the sort mark of a sort name and makes it the current sort name.
    void MarkSortColumn(const QString &name);
    // Orders the pictures by a sort name ("Title", "Date", "Submitted"...) and marks it.
    void applySortName(const QString &name);

    int ThumbCellWidth = kDefaultCellWidth;
    int ThumbCellHeight = kDefaultCellHeight;
    int ThumbCaptionMode = 0;
    int captionHeight() const { return m_captionHeight; }
    // The field the caption shows: "Title", "Pic_Original_FileName" or empty.
    const QString &captionField() const { return m_captionField; }
    QString CurrentSortName;

    QMenu *mnuImageList() const { return m_popup; }

    // Selects only the current picture.
    void selectOnlyCurrent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPopupMenu();
    void btnTableViewClick();
    void btnThumbViewClick();
    void dbgPicturesCellClick();
    void tsPicThumbViewResize();
    void dbgPicturesTitleClick(int column);
    void dbgCtrlPicturesBeforePaint(int first, int last);
    void dbgCtrlPicturesPaintPanel(QPainter &painter, const QRect &panel, int row);
    void mnuImagesSelectAllClick();
    void mnuImagesClearSelectionClick();
    void mnuImageListPopup();
    void mnuViewOptionsClick();
    bool listShown() const;

    TMainData &m_data;
    TSettingsStore &m_store;
    Widgets m_w;
    Hooks m_hooks;
    QMenu *m_popup = nullptr;
    QAction *m_popupSelectAll = nullptr;
    QAction *m_popupClearSelection = nullptr;
    TRaster m_workingBitmap;   // each thumbnail is copied here before it is drawn
    int m_captionHeight = 0;
    QString m_captionField;
};
