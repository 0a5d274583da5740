#pragma once

#include "platform/scanner/TScanner.h"

#include <sane/sane.h>

#include <QCoreApplication>

#include <atomic>
#include <functional>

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

    TSaneAcquisition(SANE_Handle handle, const std::atomic_bool &cancel, bool feeder, int xResolution,
                     int yResolution, Callbacks callbacks);
    TScanOutcome run();

    // A sentence for a SANE status.
    static QString statusText(SANE_Status status);

private:
    enum class Read { Image, NoDocument, Stop };
    Read readImage(TScannedImage *image, TScanOutcome *outcome);
    bool readFrame(const SANE_Parameters &p, int frame, int frames, QImage *image, TScanOutcome *outcome);
    bool checkParameters(const SANE_Parameters &p, int frame, const QImage &first, QString *error) const;
    void convertLine(const SANE_Parameters &p, const uint8_t *in, uchar *out) const;
    void report(int percent);
    bool cancelled() const { return m_cancel.load(); }

    SANE_Handle m_handle;
    const std::atomic_bool &m_cancel;
    bool m_feeder;
    int m_xResolution, m_yResolution;
    Callbacks m_callbacks;
    int m_lastPercent = -1;
};
