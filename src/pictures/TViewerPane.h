#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QWidget;
class TField;
class TImageScrollBox;
class TMainData;

// The main window's picture viewer: which resolution of the current picture is shown and
// when it is loaded, what the viewer remembers of the shown picture, the zoom, pan and
// size commands with their status texts, and the viewer's pop-up menu.
class TViewerPane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QWidget *window;   // owns the pop-up menu
        TImageScrollBox *imgMain;
        // The View menu's items; the pop-up menu has its own, which follow them.
        QAction *mainSmall, *mainMedium, *mainLarge;
        QAction *mainAutoSize, *mainFullSize, *mainHalfSize;
        QAction *mainAutoLoad, *mainLoad;
        QAction *btnPan, *btnZoomIn, *btnZoomOut;
        QLabel *filePanel;
    };
    struct Hooks
    {
        std::function<bool()> peoplePageShown;
        std::function<qint32()> portraitId;       // the current person's portrait, -1 for none
        std::function<bool()> savingAll;
        std::function<bool()> thumbnailViewShown;
        std::function<void()> selectOnlyCurrent;  // the picture list's selection: the current picture
        std::function<void()> updateCommands;
    };

    TViewerPane(TMainData &data, const Widgets &widgets, Hooks hooks);

    // -- state of the shown picture
    qint32 ShownPictureId = -1;
    QString ShownTypeName;
    QString ShownFileName;
    bool PendingPicture = false;
    // The image file the pending picture was read from, and the key of the image it gave:
    // while the viewer still shows that very image, the file's own bytes are stored.
    QString PendingFile;
    qint64 PendingFileImage = 0;

    void LoadShownPicture();
    void ClearShownPicture();
    // "small", "medium" or "large"; any other name keeps the checks. Reloads.
    void SetViewerResolution(const QString &name);
    QString resolution() const;
    // Multiplies the zoom percentage (the keypad's + and -); the picture then keeps that
    // zoom rather than fitting the view.
    void ZoomBy(double factor);
    bool autoLoad() const;

    bool autoSize() const;
    // The load items work only while pictures are not loaded as the record moves.
    void updateLoadItems();
    // Whether a right click on the viewer opens its pop-up menu (not while a picture is
    // being edited).
    bool popupAllowed() const { return m_popupAllowed; }
    void setPopupAllowed(bool allowed) { m_popupAllowed = allowed; }
    QMenu *mnuImagePopup() const { return m_popup; }

    // The second status panel's text: "Auto zoom", the percent with "%", or empty when
    // the panel keeps its text.
    QString zoomText() const;
    static QString percentText(float percent);

private:
    // The third status panel: the shown picture's file name and its size, height first
    // ("dog.jpg (480x640)"), whatever put the picture into the view (a record, a file, a
    // paste, a scan, an edit); empty without a picture.
    void showFileFacts();
    void buildPopupMenu();
    void connectCommands();
    void dsImagesDataChange(TField *field);
    void mnuImageAutoLoadClick(QAction *item);
    void mnuLoadImageClick();
    void mnuAutoSizeClick();
    void mnuFullSizeClick();
    void mnuHalfSizeClick();
    void btnZoomInClick();
    void btnZoomOutClick();
    void btnPanClick();
    void imgMainQuickSelect(const QRect &rect);
    void checkSizeItems(QAction *popup, QAction *main);
    void setPercent(double percent);
    void updateCommands();

    TMainData &m_data;
    Widgets m_w;
    Hooks m_hooks;
    QMenu *m_popup = nullptr;
    QAction *popupSmall = nullptr, *popupMedium = nullptr, *popupLarge = nullptr;
    QAction *popupAutoSize = nullptr, *popupFullSize = nullptr, *popupHalfSize = nullptr;
    QAction *popupAutoLoad = nullptr, *popupLoad = nullptr;
    bool m_popupAllowed = true;
};
