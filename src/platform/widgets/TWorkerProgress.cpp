#include "platform/widgets/TWorkerProgress.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

// How long the work runs before the progress dialog appears, and how often the shown
// percent follows the work.
constexpr int kDialogDelayMs = 400;
constexpr int kPollMs = 50;

struct Cancelled
{
};

// Holds back the person's input to everything but the progress dialog, and a request to
// close a window, while the work runs: the work's inputs and the window around it must
// stay as they were until it is done.
class InputHold : public QObject
{
public:
    explicit InputHold(QWidget *allowed) : m_allowed(allowed) { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            break;
        case QEvent::Close:
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()
                && watched != m_allowed.data()) {
                event->ignore();
                return true;
            }
            return false;
        default: return false;
        }
        // Input reaches a window first and its widgets next: the widgets decide. A
        // shortcut goes to its action, which is never the dialog's.
        if (watched->isWindowType())
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        return !(widget && m_allowed && (widget == m_allowed || m_allowed->isAncestorOf(widget)));
    }

private:
    QPointer<QWidget> m_allowed;
};

} // namespace

void TWorkerProgress::Control::report(int percent)
{
    m_percent.store(percent);
    // At 100 the work is done; stopping it there would throw away a finished result.
    if (percent < 100 && m_cancelled.load())
        throw Cancelled{};
}

bool TWorkerProgress::await(QWidget *window, const QString &label,
                            const std::function<void(std::function<void()> finished)> &start)
{
    QProgressDialog progress(label, QApplication::translate("TWorkerProgress", "Cancel"), 0, 0, window);
    progress.setObjectName(QStringLiteral("dlgWorkerProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(24 * 3600 * 1000);
    progress.hide();
    InputHold hold(&progress);

    QEventLoop loop;
    auto done = std::make_shared<bool>(false);
    bool cancelled = false;
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        loop.quit();
    });
    QTimer showDialog;
    showDialog.setSingleShot(true);
    QObject::connect(&showDialog, &QTimer::timeout, &progress, [&progress] { progress.show(); });
    QPointer<QEventLoop> waiting(&loop);
    start([done, waiting] {
        *done = true;
        if (waiting)
            waiting->quit();
    });
    if (!*done) {
        showDialog.start(kDialogDelayMs);
        loop.exec();
    }
    progress.hide();
    return *done && !cancelled;
}

bool TWorkerProgress::run(QWidget *window, const QString &label, const std::function<void(Control &)> &work,
                          const std::function<void(int)> &showPercent)
{
    Control control;
    std::exception_ptr failure;
    bool cancelled = false;

    QProgressDialog progress(label, QApplication::translate("TWorkerProgress", "Cancel"), 0, 100, window);
    progress.setObjectName(QStringLiteral("dlgWorkerProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(24 * 3600 * 1000);   // shown by the timer below, not by its own estimate
    progress.hide();
    QObject::connect(&progress, &QProgressDialog::canceled, [&control] { control.m_cancelled.store(true); });
    InputHold hold(&progress);

    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer showDialog;
    showDialog.setSingleShot(true);
    QObject::connect(&showDialog, &QTimer::timeout, &progress, [&progress] { progress.show(); });
    QTimer poll;
    int shown = -1;
    QObject::connect(&poll, &QTimer::timeout, &progress, [&] {
        const int percent = control.m_percent.load();
        if (percent == shown || percent < 0)
            return;
        shown = percent;
        progress.setValue(qBound(0, percent, 100));
        if (showPercent)
            showPercent(percent);
    });

    watcher.setFuture(QtConcurrent::run([&control, &work, &failure, &cancelled] {
        try {
            work(control);
        } catch (const Cancelled &) {
            cancelled = true;
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    showDialog.start(kDialogDelayMs);
    poll.start(kPollMs);
    if (!watcher.isFinished())
        loop.exec();
    watcher.waitForFinished();
    poll.stop();
    progress.hide();
    if (showPercent && shown >= 0 && shown <= 99)
        showPercent(100);   // the progress text goes with the work
    if (failure)
        std::rethrow_exception(failure);
    return !cancelled && !control.m_cancelled.load();
}
