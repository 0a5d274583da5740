#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class TField;
class TImageScrollBox;
class TMainData;

// The main window's picture viewer: which resolution of the current picture is shown and
// when it is loaded, what the viewer remembers of the shown picture, and the zoom, pan and
// size commands with their status texts.
class TViewerPane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        TImageScrollBox *imgMain;
        QAction *popupSmall, *popupMedium, *popupLarge;
        QAction *mainSmall, *mainMedium, *mainLarge;
        QAction *popupAutoSize, *popupFullSize, *popupHalfSize;
        QAction *mainAutoSize, *mainFullSize, *mainHalfSize;
        QAction *popupAutoLoad, *mainAutoLoad;
        QAction *popupLoad, *mainLoad;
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

    void LoadShownPicture();
    void ClearShownPicture();
    // "small", "medium" or "large"; any other name keeps the checks. Reloads.
    void SetViewerResolution(const QString &name);
    QString resolution() const;
    bool autoLoad() const;

    // -- handlers
    void dsImagesDataChange(TField *field);
    void autoLoadClicked(QAction *item);
    void loadClicked();
    void autoSizeClicked();
    void fullSizeClicked();
    void halfSizeClicked();
    void zoomInClicked();
    void zoomOutClicked();
    void panClicked();
    void imgMainQuickSelect(const QRect &rect);

    // The second status panel's text: "Auto zoom", the percent with "%", or empty when
    // the panel keeps its text.
    QString zoomText() const;
    static QString percentText(float percent);

private:
    void checkSizeItems(QAction *popup, QAction *main);
    void setPercent(double percent);

    TMainData &m_data;
    Widgets m_w;
    Hooks m_hooks;
};
