#pragma once

#include <QObject>
#include <QPalette>
#include <QRect>

#include <functional>

class QAction;
class QMainWindow;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class TMainData;

// Full screen and the slideshow: the window turned into a borderless picture presentation
// and a timer stepping through the picture list, both toggles, separately or together;
// stepping to the next and previous picture with wrap-around at both ends; and the keys
// of the main window (Esc, the arrows, Page Up and Down, the keypad's + and -).
//
// Only the picture table's cursor moves; the viewer follows it. While a picture shows,
// the next one in the list is decoded beforehand for the viewer's resolution, so a step
// of the slideshow finds it ready.
class TPresentationPane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QMainWindow *window;
        QWidget *pnlLHS;
        QSplitter *spLHS;
        QWidget *pnlRHSBot;
        QSplitter *spRHS;
        QStatusBar *sbMain;
        QMenuBar *mnuMain;
        QToolBar *tbMain;
        QWidget *pnlRHS;
        QWidget *imgMain;
        QWidget *dbgPictures;       // the picture grid and the thumbnail grid handle their own keys
        QWidget *dbgCtrlPictures;
        QAction *btnSaveAll;        // enabled while an edit is pending
        QAction *mnuMainFullScreen; // View > Picture Preview > Full Screen
        QAction *mnuFullScreen;     // the viewer's pop-up
        QAction *mnuSlideShow;      // View > Slideshow
        QAction *mnuViewSlideShow;  // the viewer's pop-up
        QAction *btnNext;
        QAction *btnPrevious;
        QTimer *tmMainTimer;
    };
    struct Hooks
    {
        // Brings the Pictures page to the front the way the person's click does; false
        // when it is refused (an edit is pending).
        std::function<bool()> showPicturesPage;
        // The picture grid's highlight: the current picture alone.
        std::function<void()> selectOnlyCurrent;
        // Multiplies the viewer's zoom percentage.
        std::function<void(double)> zoomBy;
        // "small", "medium" or "large": what the viewer shows.
        std::function<QString()> resolution;
        std::function<void()> updateCommands;
    };

    static constexpr int kDefaultInterval = 4000;
    static constexpr int kShortestInterval = 1000;
    static constexpr int kIntervalStep = 500;
    static constexpr int kLeastPanel = 100;

    TPresentationPane(TMainData &data, const Widgets &widgets, Hooks hooks);
    ~TPresentationPane() override;

    void SetFullScreen(bool on);
    void SetSlideshow(bool on);
    void ShowNextPicture();
    void ShowPreviousPicture();
    // A key released anywhere in the window; true when it was acted on.
    bool FormKeyUp(int key, Qt::KeyboardModifiers modifiers);

    bool FullScreen = false;
    bool SlideshowRunning = false;
    int interval() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tmMainTimerTimer();
    void stepped();
    void prepareNext();
    void checkItems();

    TMainData &m_data;
    Widgets m_w;
    Hooks m_hooks;

    // What full screen changes, as it was before.
    QRect m_savedGeometry;
    bool m_savedMaximized = false;
    int m_savedLHSWidth = 0;
    int m_savedRHSBotHeight = 0;
    QPalette m_savedPalettes[3];
    bool m_savedFill[3] = {false, false, false};

    QTimer *m_prepareTimer = nullptr;
};
