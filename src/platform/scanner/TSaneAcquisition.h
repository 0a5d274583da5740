#pragma once

#include "platform/scanner/TScanner.h"

#include <sane/sane.h>

#include <QCoreApplication>

#include <atomic>
#include <functional>
#include <mutex>

// What the reading thread of an acquisition and the thread that owns the scanner share.
// The owner cancels (and its watchdog stops a source that sends nothing) by setting
// `cancel` and, when the reader is held inside sane_start or sane_read, by calling
// sane_cancel itself, as SANE allows from another thread: the call then returns. The
// device is stopped with sane_cancel exactly once per acquisition, by whichever thread
// comes first; `mutex` guards that choice.
struct TSaneWatch
{
    std::atomic_bool cancel{false};
    std::atomic_bool stalled{false};          // the watchdog cancelled: nothing came for too long
    std::atomic<qint64> lastSign{0};          // when the device last sent something (now())

    std::mutex mutex;
    qint64 blockedSince = 0;                  // the reader is inside a SANE call since; 0 outside
    bool cancelSent = false;                  // sane_cancel has been called

    // Milliseconds of a monotonic clock.
    static qint64 now();
};

// One acquisition from an open SANE device, run on a worker thread: sane_start, then
// sane_read until each frame ends, assembling single-pass gray and colour frames and
// three-pass red, green and blue frames into one image. A document feeder is read page
// after page until it has no more documents; any other source gives one image.
//
// The parameters of each frame are checked before anything is read: unknown frame
// formats and depths, sizes of zero or beyond kMaxSide, and images beyond the byte or
// pixel budget are refused. A source that sends more lines than it announced is refused;
// one that ends early gives the lines it sent. 16-bit samples keep their high byte. The
// handle is always left with sane_cancel called, so it can start again.
class TSaneAcquisition
{
    Q_DECLARE_TR_FUNCTIONS(TSaneAcquisition)

public:
    struct Callbacks
    {
        std::function<void(int)> progress;                    // percent, 0 to 100
        std::function<void(const TScannedImage &)> image;
    };

    // Many SANE backends, the test device among them, read the device on a thread of their
    // own that sane_cancel stops with an asynchronous thread cancel. Landing while that
    // thread is inside the allocator (starting, freeing its buffer, ending) leaves the
    // allocator's lock held and the whole process hangs. After this long inside a call, or
    // after the reading ended, the thread waits on its pipe or its delay, where a cancel is
    // harmless.
    static constexpr qint64 kReaderSettleMs = 100;

    TSaneAcquisition(SANE_Handle handle, TSaneWatch &watch, bool feeder, int xResolution, int yResolution,
                     Callbacks callbacks);
    TScanOutcome run();
    // How long the reader is given before the device is stopped at the end; for a device
    // that reads on no thread of its own (the fuzz target's), 0.
    void setReaderSettleMs(qint64 ms) { m_readerSettleMs = ms; }

    // A sentence for a SANE status.
    static QString statusText(SANE_Status status);

private:
    enum class Read { Image, NoDocument, Stop };
    Read readImage(TScannedImage *image, TScanOutcome *outcome);
    bool readFrame(const SANE_Parameters &p, int frame, int frames, QImage *image, TScanOutcome *outcome);
    bool checkParameters(const SANE_Parameters &p, int frame, const QImage &first, QString *error) const;
    void convertLine(const SANE_Parameters &p, const uint8_t *in, uchar *out) const;
    void report(int percent);
    bool cancelled() const { return m_watch.cancel.load(); }
    // Marks the reader as inside a SANE call; false (and no call) once cancelled.
    bool enterCall();
    // Marks the call as returned; `sign` when the device sent something.
    void leaveCall(bool sign);
    // The outcome of a cancel: the caller's own, or the watchdog's for a silent device.
    void stopped(TScanOutcome *outcome) const;

    SANE_Handle m_handle;
    TSaneWatch &m_watch;
    bool m_feeder;
    int m_xResolution, m_yResolution;
    Callbacks m_callbacks;
    int m_lastPercent = -1;
    qint64 m_readerSettleMs = kReaderSettleMs;
};
