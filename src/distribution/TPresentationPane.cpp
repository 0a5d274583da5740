#include "distribution/TPresentationPane.h"

#include "catalogue/TMainData.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

TPresentationPane::TPresentationPane(TMainData &data, const Widgets &widgets, Hooks hooks)
    : QObject(widgets.window), m_data(data), m_w(widgets), m_hooks(std::move(hooks))
{
    m_w.tmMainTimer->setInterval(kDefaultInterval);
    m_w.tmMainTimer->stop();
    connect(m_w.tmMainTimer, &QTimer::timeout, this, &TPresentationPane::tmMainTimerTimer);
    for (QAction *item : {m_w.mnuMainFullScreen, m_w.mnuFullScreen, m_w.mnuSlideShow, m_w.mnuViewSlideShow})
        item->setCheckable(true);
    connect(m_w.mnuMainFullScreen, &QAction::triggered, this, [this] { SetFullScreen(!FullScreen); });
    connect(m_w.mnuFullScreen, &QAction::triggered, this, [this] { SetFullScreen(!FullScreen); });
    connect(m_w.mnuSlideShow, &QAction::triggered, this, [this] { SetSlideshow(!SlideshowRunning); });
    connect(m_w.mnuViewSlideShow, &QAction::triggered, this, [this] { SetSlideshow(!SlideshowRunning); });
    connect(m_w.btnNext, &QAction::triggered, this, &TPresentationPane::ShowNextPicture);
    connect(m_w.btnPrevious, &QAction::triggered, this, &TPresentationPane::ShowPreviousPicture);
    // Ctrl+F works in full screen too, where the menu bar is hidden.
    m_w.window->addAction(m_w.mnuMainFullScreen);

    m_prepareTimer = new QTimer(this);
    m_prepareTimer->setSingleShot(true);
    m_prepareTimer->setInterval(50);
    connect(m_prepareTimer, &QTimer::timeout, this, &TPresentationPane::prepareNext);

    // The window sees every key released in it before its controls do.
    qApp->installEventFilter(this);
    checkItems();
}

TPresentationPane::~TPresentationPane()
{
    qApp->removeEventFilter(this);
}

int TPresentationPane::interval() const
{
    return m_w.tmMainTimer->interval();
}

bool TPresentationPane::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyRelease || watched->isWindowType())
        return QObject::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_w.window)
        return QObject::eventFilter(watched, event);
    // A key goes to the focus widget and, while no one takes it, on to its parents up to
    // the window; with no focus widget, to the window. The window acts on it once, where
    // it starts.
    const QWidget *focus = QApplication::focusWidget();
    const bool start = focus && focus->window() == m_w.window ? widget == focus : widget == m_w.window;
    auto *key = static_cast<QKeyEvent *>(event);
    if (start && !key->isAutoRepeat())
        FormKeyUp(key->key(), key->modifiers());
    return QObject::eventFilter(watched, event);
}

bool TPresentationPane::FormKeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    // The grids handle their own keys, and nothing moves while an edit is pending.
    const QWidget *focus = QApplication::focusWidget();
    for (const QWidget *grid : {m_w.dbgPictures, m_w.dbgCtrlPictures})
        if (focus && (focus == grid || grid->isAncestorOf(focus)))
            return false;
    if (m_w.btnSaveAll->isEnabled())
        return false;
    // In a field being typed into, the arrows move the caret and + and - are text: only
    // Esc leaves the presentation there.
    const bool typing = focus && (qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QAbstractSpinBox *>(focus) ||
                                  qobject_cast<const QTextEdit *>(focus) || qobject_cast<const QPlainTextEdit *>(focus) ||
                                  (qobject_cast<const QComboBox *>(focus) && static_cast<const QComboBox *>(focus)->isEditable()));
    if (typing && key != Qt::Key_Escape)
        return false;
    switch (key) {
    case Qt::Key_Escape:
        if (SlideshowRunning)
            SetSlideshow(false);
        if (FullScreen)
            SetFullScreen(false);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
        ShowPreviousPicture();
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_Right:
        ShowNextPicture();
        return true;
    case Qt::Key_Up:
        if (SlideshowRunning && interval() > kShortestInterval)
            m_w.tmMainTimer->setInterval(std::max(kShortestInterval, interval() - kIntervalStep));
        return true;
    case Qt::Key_Down:
        if (SlideshowRunning)
            m_w.tmMainTimer->setInterval(interval() + kIntervalStep);
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        // The keypad's keys only; the others type.
        if (!(modifiers & Qt::KeypadModifier))
            return false;
        if (m_hooks.zoomBy)
            m_hooks.zoomBy(key == Qt::Key_Plus ? 1.2 : 0.8);
        return true;
    default:
        return false;
    }
}

void TPresentationPane::SetFullScreen(bool on)
{
    QMainWindow *window = m_w.window;
    // The picture is not loaded again for each size the viewer passes through.
    m_data.fftbImages->disableControls();
    QWidget *coloured[3] = {window, m_w.imgMain, m_w.pnlRHS};
    // Changing the border hides the window; one that was shown is shown again.
    const bool shown = window->isVisible();
    try {
        if (on && !FullScreen) {
            if (!window->isMinimized()) {
                m_savedMaximized = window->isMaximized();
                m_savedGeometry = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
                m_savedLHSWidth = m_w.spLHS->sizes().value(0);
                m_savedRHSBotHeight = m_w.spRHS->sizes().value(1);
            }
            m_w.pnlLHS->hide();
            m_w.pnlRHSBot->hide();
            m_w.sbMain->hide();
            m_w.mnuMain->hide();
            m_w.tbMain->hide();
            for (int i = 0; i < 3; ++i) {
                m_savedPalettes[i] = coloured[i]->palette();
                m_savedFill[i] = coloured[i]->autoFillBackground();
                QPalette black = m_savedPalettes[i];
                black.setColor(QPalette::Window, Qt::black);
                black.setColor(QPalette::Base, Qt::black);
                coloured[i]->setPalette(black);
                coloured[i]->setAutoFillBackground(true);
            }
            window->setWindowFlag(Qt::FramelessWindowHint, true);
            // A window not shown yet (at start-up) opens full screen when it is.
            if (shown)
                window->showFullScreen();
            else
                window->setWindowState(Qt::WindowFullScreen);
            FullScreen = true;
        } else if (!on && FullScreen) {
            window->setWindowFlag(Qt::FramelessWindowHint, false);
            const Qt::WindowState state = m_savedMaximized ? Qt::WindowMaximized : Qt::WindowNoState;
            if (!shown)
                window->setWindowState(state);
            else if (m_savedMaximized)
                window->showMaximized();
            else
                window->showNormal();
            if (m_savedGeometry.isValid() && !m_savedMaximized)
                window->setGeometry(m_savedGeometry);
            m_w.pnlLHS->show();
            m_w.pnlRHSBot->show();
            m_w.sbMain->show();
            m_w.mnuMain->show();
            m_w.tbMain->show();
            // Panels dragged nearly shut come back wide enough to be found.
            const QList<int> lhs = m_w.spLHS->sizes();
            const int lhsWidth = std::max(m_savedLHSWidth, kLeastPanel);
            m_w.spLHS->setSizes({lhsWidth, std::max(0, lhs.value(0) + lhs.value(1) - lhsWidth)});
            const QList<int> rhs = m_w.spRHS->sizes();
            const int botHeight = std::max(m_savedRHSBotHeight, kLeastPanel);
            m_w.spRHS->setSizes({std::max(0, rhs.value(0) + rhs.value(1) - botHeight), botHeight});
            for (int i = 0; i < 3; ++i) {
                coloured[i]->setPalette(m_savedPalettes[i]);
                coloured[i]->setAutoFillBackground(m_savedFill[i]);
            }
            FullScreen = false;
        }
    } catch (...) {
        m_data.fftbImages->enableControls();
        checkItems();
        throw;
    }
    m_data.fftbImages->enableControls();
    checkItems();
}

void TPresentationPane::SetSlideshow(bool on)
{
    if (on && m_hooks.showPicturesPage && !m_hooks.showPicturesPage())
        return;   // the People page stays while an edit is pending
    if (on)
        m_w.tmMainTimer->start();
    else
        m_w.tmMainTimer->stop();
    SlideshowRunning = on;
    checkItems();
    if (on)
        m_prepareTimer->start();
}

void TPresentationPane::checkItems()
{
    m_w.mnuMainFullScreen->setChecked(FullScreen);
    m_w.mnuFullScreen->setChecked(FullScreen);
    m_w.mnuSlideShow->setChecked(SlideshowRunning);
    m_w.mnuViewSlideShow->setChecked(SlideshowRunning);
}

void TPresentationPane::tmMainTimerTimer()
{
    // A tick never moves away from a pending edit (the move would store it unasked).
    if (m_data.IsEditing())
        return;
    ShowNextPicture();
}

void TPresentationPane::ShowNextPicture()
{
    TTable *images = m_data.fftbImages;
    if (!images->active() || images->isEmpty())
        return;
    images->next();
    if (images->eof()) {
        // The first picture gets a whole interval.
        const bool running = m_w.tmMainTimer->isActive();
        if (running)
            m_w.tmMainTimer->stop();
        images->first();
        if (SlideshowRunning)
            m_w.tmMainTimer->start();
    }
    stepped();
}

void TPresentationPane::ShowPreviousPicture()
{
    TTable *images = m_data.fftbImages;
    if (!images->active() || images->isEmpty())
        return;
    images->prior();
    if (images->bof())
        images->last();
    stepped();
}

void TPresentationPane::stepped()
{
    if (m_hooks.selectOnlyCurrent)
        m_hooks.selectOnlyCurrent();
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
    if (SlideshowRunning)
        m_prepareTimer->start();
}

void TPresentationPane::prepareNext()
{
    // Decodes the picture the next step shows into the picture cache, once this one has
    // been painted.
    TTable *images = m_data.fftbImages;
    if (!SlideshowRunning || !images->active() || images->rowCount() < 2 || !m_hooks.resolution)
        return;
    const int row = images->recNo() % images->rowCount();   // the next row, the first after the last
    const QVariant id = images->valueAt(row, images->fieldByName(QStringLiteral("Id"))->index());
    if (id.isNull())
        return;
    const QString resolution = m_hooks.resolution();
    try {
        if (resolution == QLatin1String("large"))
            m_data.GetLarge(id.toInt());
        else if (resolution == QLatin1String("medium"))
            m_data.GetMedium(id.toInt());
    } catch (...) {
        // The step itself says what is wrong with the picture.
    }
}
