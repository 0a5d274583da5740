/*
 * Reads scanned images from a SANE device, one document or, with a feeder, documents until none
 * are left. run loops over readImage, which calls sane_start for each frame, checks the parameters
 * the device announces and passes the frame to readFrame. readFrame joins the device's blocks into
 * lines, converts each line to 1-bit, 8-bit gray or RGB888 rows and builds the QImage from them.
 * Each blocking SANE call is bracketed by enterCall and leaveCall, which record in the shared
 * TSaneWatch, under its mutex, when the call began and when data last arrived. The watch's stalled
 * flag decides whether a stop counts as a time-out or a cancel. Progress goes out through report,
 * and each image through the image callback.
 */
#include "platform/scanner/TSaneAcquisition.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// This is the largest block asked of sane_read at once. readFrame rejects a reply that claims more
// than this.
constexpr SANE_Int kReadChunk = 64 * 1024;
// Bytes a line may carry beyond its pixels (pixels the source wastes at the line's end).
constexpr qint64 kLineSlack = 64 * 1024;

// These are the single-colour passes of a three-pass colour scan, each filling one channel of an
// RGB image.
bool isChannelFrame(SANE_Frame format)
{
    return format == SANE_FRAME_RED || format == SANE_FRAME_GREEN || format == SANE_FRAME_BLUE;
}

// Samples per pixel in one line from the device: three for interleaved RGB, and one for gray and
// for each colour pass.
int channelsOf(SANE_Frame format)
{
    return format == SANE_FRAME_RGB ? 3 : 1;
}

// Sample `i` of a line, scaled to 8 bits; a set bit of a 1-bit sample is full intensity.
uchar sample(const uint8_t *in, qint64 i, int depth)
{
    // For depth 1, sample 10 is in byte 1 at bit 7 - 2 = 5, counted from the top bit. For depth
    // 16, only the high byte of the 16-bit value is kept.
    switch (depth) {
    case 1: return (in[i >> 3] >> (7 - (i & 7))) & 1 ? 255 : 0;
    case 16: {
        uint16_t v;
        std::memcpy(&v, in + 2 * i, 2);   // the machine's byte order
        return uchar(v >> 8);
    }
    default: return in[i];
    }
}

} // namespace

// The clock starts on the first call and is shared by every caller, so times from different
// acquisitions compare.
qint64 TSaneWatch::now()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed() + 1;   // never 0, which means "not inside a call"
}

TSaneAcquisition::TSaneAcquisition(SANE_Handle handle, TSaneWatch &watch, bool feeder, int xResolution,
                                   int yResolution, Callbacks callbacks)
    : m_handle(handle), m_watch(watch), m_feeder(feeder), m_xResolution(xResolution), m_yResolution(yResolution),
      m_callbacks(std::move(callbacks))
{
}

// Under the watch's mutex, this refuses to start a call once cancelled() is true. Otherwise it
// marks the call as blocking from now. The check and the mark share one lock, so a cancel cannot
// fall between them.
bool TSaneAcquisition::enterCall()
{
    const std::lock_guard lock(m_watch.mutex);
    if (cancelled())
        return false;
    m_watch.blockedSince = TSaneWatch::now();
    return true;
}

// Clears the blocking mark. When the call brought something (a good start, or a read with bytes),
// it also records the time as the device's last sign of life.
void TSaneAcquisition::leaveCall(bool sign)
{
    const std::lock_guard lock(m_watch.mutex);
    m_watch.blockedSince = 0;
    if (sign)
        m_watch.lastSign = TSaneWatch::now();
}

// A stop counts as a time-out failure when the watch has marked the device stalled, and as a plain
// cancel otherwise.
void TSaneAcquisition::stopped(TScanOutcome *outcome) const
{
    if (m_watch.stalled) {
        outcome->status = TScanOutcome::Status::Failed;
        outcome->timedOut = true;
    } else {
        outcome->status = TScanOutcome::Status::Cancelled;
    }
}

// Turns a SANE status into a message for the person scanning. The default names the raw number.
QString TSaneAcquisition::statusText(SANE_Status status)
{
    switch (int(status)) {
    case SANE_STATUS_UNSUPPORTED: return tr("The scanner does not support this operation.");
    case SANE_STATUS_CANCELLED: return tr("The scanner cancelled the scan.");
    case SANE_STATUS_DEVICE_BUSY: return tr("The scanner is busy.");
    case SANE_STATUS_INVAL: return tr("The scanner is not available or refused the settings.");
    case SANE_STATUS_EOF: return tr("The scanner sent no more data.");
    case SANE_STATUS_JAMMED: return tr("The document feeder is jammed.");
    case SANE_STATUS_NO_DOCS: return tr("The document feeder is out of documents.");
    case SANE_STATUS_COVER_OPEN: return tr("The scanner cover is open.");
    case SANE_STATUS_IO_ERROR: return tr("Error communicating with the scanner.");
    case SANE_STATUS_NO_MEM: return tr("The scanner ran out of memory.");
    case SANE_STATUS_ACCESS_DENIED: return tr("Access to the scanner was denied.");
    case 12:   // SANE_STATUS_WARMING_UP of newer SANE versions return tr("The scanner lamp is warming up; try again.");
    case 13:   // SANE_STATUS_HW_LOCKED return tr("The scanner mechanism is locked for transport.");
    default: return tr("The scanner reported error %1.").arg(int(status));
    }
}

// Clamps to 0..100 and passes on only a changed value, so many reads of one percent make one
// callback.
void TSaneAcquisition::report(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    if (m_callbacks.progress)
        m_callbacks.progress(percent);
}

TScanOutcome TSaneAcquisition::run()
{
    TScanOutcome outcome;
    for (;;) {
        // m_lastPercent is reset for each image, so each one reports its own 0.
        m_lastPercent = -1;
        report(0);
        TScannedImage image;
        const Read read = readImage(&image, &outcome);
        if (read != Read::Image)
            break;   // no more documents, a failure or a cancel
        ++outcome.images;
        report(100);
        if (m_callbacks.image)
            m_callbacks.image(image);
        // Without a feeder a single image ends the loop. With one, the loop ends when readImage
        // finds no document or stops.
        if (!m_feeder)
            break;
    }
    // Ends the acquisition however it went, so the device can start again; unless the
    // owner has stopped it already.
    bool stop = false;
    {
        // cancelSent is tested and set under one lock, so sane_cancel is called once, here or by
        // the owner, never by both.
        const std::lock_guard lock(m_watch.mutex);
        stop = !m_watch.cancelSent;
        m_watch.cancelSent = true;
    }
    if (stop) {
        // This waits m_readerSettleMs before cancelling the device.
        QThread::msleep(static_cast<unsigned long>(m_readerSettleMs));
        sane_cancel(m_handle);
    }
    return outcome;
}

// Loops over the frames of one image: one frame for gray or RGB, one for each colour in a
// three-pass scan, until the device marks a frame as the last. image carries the passes made so
// far into each later readFrame.
TSaneAcquisition::Read TSaneAcquisition::readImage(TScannedImage *out, TScanOutcome *outcome)
{
    QImage image;
    for (int frame = 0;; ++frame) {
        if (!enterCall()) {
            stopped(outcome);
            return Read::Stop;
        }
        SANE_Status status = sane_start(m_handle);
        // Only a good start counts as a sign of life.
        leaveCall(status == SANE_STATUS_GOOD);
        // Whatever the call says after a cancel, the acquisition was cancelled.
        if (cancelled()) {
            stopped(outcome);
            return Read::Stop;
        }
        // No documents at the first frame is the normal end of a feeder's stack. At a later frame
        // it is a failure, like any other status.
        if (status == SANE_STATUS_NO_DOCS && frame == 0)
            return Read::NoDocument;
        SANE_Parameters p{};
        if (status == SANE_STATUS_GOOD)
            status = sane_get_parameters(m_handle, &p);
        if (status != SANE_STATUS_GOOD) {
            outcome->status = TScanOutcome::Status::Failed;
            outcome->error = statusText(status);
            return Read::Stop;
        }
        QString error;
        if (!checkParameters(p, frame, image, &error)) {
            outcome->status = TScanOutcome::Status::Failed;
            outcome->error = error;
            return Read::Stop;
        }
        // A channel frame is one of three passes, which readFrame needs to scale its progress.
        if (!readFrame(p, frame, isChannelFrame(p.format) ? 3 : 1, &image, outcome))
            return Read::Stop;
        if (p.last_frame)
            break;
    }
    out->image = image;
    out->xResolution = m_xResolution;
    out->yResolution = m_yResolution;
    // At 300 dpi this gives 300 / 0.0254 = 11811 dots per metre.
    out->image.setDotsPerMeterX(qRound(m_xResolution / 0.0254));
    out->image.setDotsPerMeterY(qRound(m_yResolution / 0.0254));
    out->pixelFormat = TScannedImage::formatOf(out->image);
    return Read::Image;
}

// Checks one frame's parameters before any data is read: a known format and depth, a positive size
// within TScanner::kMaxSide a side, a line length that fits the pixels, a total within the byte
// and pixel limits, and passes that agree with the first.
bool TSaneAcquisition::checkParameters(const SANE_Parameters &p, int frame, const QImage &first, QString *error) const
{
    const bool channel = isChannelFrame(p.format);
    if ((p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB && !channel) ||
        (p.depth != 1 && p.depth != 8 && p.depth != 16)) {
        *error = tr("The scanner sent an image in a form this program cannot read (format %1, depth %2).")
                     .arg(int(p.format))
                     .arg(p.depth);
        return false;
    }
    // lines of -1 means the height is unknown until the data ends. 0, or anything below -1, is
    // rejected.
    if (p.pixels_per_line <= 0 || p.lines == 0 || p.lines < -1) {
        *error = tr("The scanner sent an image of %1 x %2 pixels.").arg(p.pixels_per_line).arg(p.lines);
        return false;
    }
    if (p.pixels_per_line > TScanner::kMaxSide || p.lines > TScanner::kMaxSide) {
        *error = tr("The scanner sent an image of %1 x %2 pixels; at most %3 pixels a side are taken.")
                     .arg(p.pixels_per_line)
                     .arg(p.lines)
                     .arg(TScanner::kMaxSide);
        return false;
    }
    // For 100 RGB pixels at depth 16: (100 × 3 × 16 + 7) / 8 = 600 bytes. For 10 gray pixels at
    // depth 1: 17 / 8 = 2 bytes. A line may be longer than this by at most kLineSlack.
    const qint64 needed = (qint64(p.pixels_per_line) * channelsOf(p.format) * p.depth + 7) / 8;
    if (p.bytes_per_line < needed || p.bytes_per_line > needed + kLineSlack) {
        *error = tr("The scanner sent lines of %1 bytes for %2 pixels.").arg(p.bytes_per_line).arg(p.pixels_per_line);
        return false;
    }
    if (p.lines > 0) {
        const int outChannels = channel || p.format == SANE_FRAME_RGB ? 3 : 1;
        const qint64 pixels = qint64(p.pixels_per_line) * p.lines;
        // The byte limit counts the converted image, at three bytes a pixel for any colour, so a
        // colour pass is counted as the whole RGB image.
        if (pixels * outChannels > TScanner::kMaxImageBytes || pixels > TImagingLimits::maxPixels()) {
            *error = tr("The scanner sent an image of %1 x %2 pixels, too large to take.")
                         .arg(p.pixels_per_line)
                         .arg(p.lines);
            return false;
        }
    }
    // A colour pass must say its height, because the first pass fixes the size the later passes
    // must match.
    if (frame == 0) {
        if (channel && p.lines < 0) {
            *error = tr("The scanner sent colour in separate passes without saying the image's height.");
            return false;
        }
        return true;
    }
    // A later pass carries another colour of the same colour image.
    if (!channel || first.format() != QImage::Format_RGB888 || p.pixels_per_line != first.width() ||
        p.lines != first.height()) {
        *error = tr("The scanner sent passes of one image that do not match.");
        return false;
    }
    // Frames 0, 1 and 2 are the three colours. A fourth pass is rejected.
    if (frame > 2) {
        *error = tr("The scanner sent more than three passes for one image.");
        return false;
    }
    return true;
}

// Writes one converted line into out, which has the row layout readFrame chose for the format.
void TSaneAcquisition::convertLine(const SANE_Parameters &p, const uint8_t *in, uchar *out) const
{
    const qint64 width = p.pixels_per_line;
    switch (p.format) {
    case SANE_FRAME_GRAY:
        // A 1-bit line is copied bit for bit, its first pixel in the top bit, which is the layout
        // of Format_Mono.
        if (p.depth == 1)
            std::memcpy(out, in, size_t((width + 7) / 8));   // 1 is black, as in the image's table
        else
            for (qint64 x = 0; x < width; ++x)
                out[x] = sample(in, x, p.depth);
        break;
    case SANE_FRAME_RGB:
        // Interleaved RGB samples are converted one by one, so i runs over width × 3 samples.
        for (qint64 i = 0; i < width * 3; ++i)
            out[i] = sample(in, i, p.depth);
        break;
    default: {
        // A colour pass fills only its own channel of each RGB pixel. The other channels keep what
        // earlier passes or the zeroed rows hold.
        const int c = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
        for (qint64 x = 0; x < width; ++x)
            out[3 * x + c] = sample(in, x, p.depth);
        break;
    }
    }
}

// Reads one frame up to end of file, joining blocks into lines of bytes_per_line and converting
// each line into rows. It then replaces *image with a new QImage built from those rows. It returns
// false with outcome filled in on any failure or stop.
bool TSaneAcquisition::readFrame(const SANE_Parameters &p, int frame, int frames, QImage *image,
                                 TScanOutcome *outcome)
{
    const qint64 bpl = p.bytes_per_line;
    const int width = p.pixels_per_line;
    const bool known = p.lines > 0;
    // Gray becomes Format_Mono at depth 1 and Format_Grayscale8 otherwise. RGB and the colour
    // passes become Format_RGB888.
    const QImage::Format format = p.format == SANE_FRAME_GRAY ? (p.depth == 1 ? QImage::Format_Mono : QImage::Format_Grayscale8)
                                                              : QImage::Format_RGB888;
    const auto fail = [outcome](const QString &error) {
        outcome->status = TScanOutcome::Status::Failed;
        outcome->error = error;
        return false;
    };

    // Rows are collected first: a source that does not say its height grows them.
    const int outStride = format == QImage::Format_Mono ? (width + 7) / 8 : format == QImage::Format_RGB888 ? width * 3 : width;
    std::vector<uchar> rows;
    // A later pass starts from the rows of the image so far, so that it adds its channel to the
    // channels already read.
    if (frame > 0) {
        rows.resize(size_t(outStride) * size_t(image->height()));
        for (int y = 0; y < image->height(); ++y)
            std::memcpy(rows.data() + size_t(y) * size_t(outStride), image->constScanLine(y), size_t(outStride));
    } else if (known) {
        rows.resize(size_t(outStride) * size_t(p.lines));
    }
    // A known height caps the rows at the announced count. An unknown height caps them at the
    // smallest of the side limit, the byte limit and the pixel limit: for a gray line of 1000
    // bytes, at most kMaxImageBytes / 1000 rows.
    const qint64 rowLimit =
        known ? p.lines
              : std::min({qint64(TScanner::kMaxSide), TScanner::kMaxImageBytes / outStride, TImagingLimits::maxPixels() / width});

    std::vector<uint8_t> line(static_cast<size_t>(bpl));
    std::vector<uint8_t> chunk(static_cast<size_t>(kReadChunk));
    qint64 filled = 0;
    qint64 row = 0;
    // frameBytes is used only for progress, and only with a known height.
    const qint64 frameBytes = known ? bpl * p.lines : 0;
    for (;;) {
        // The device is stopped once, as the acquisition ends (or by the owner).
        if (!enterCall()) {
            stopped(outcome);
            return false;
        }
        SANE_Int length = 0;
        const SANE_Status status = sane_read(m_handle, chunk.data(), kReadChunk, &length);
        // Only a good read that brought bytes counts as a sign of life. An empty read does not
        // reset the stall clock.
        leaveCall(status == SANE_STATUS_GOOD && length > 0);
        if (cancelled()) {
            stopped(outcome);
            return false;
        }
        // End of file ends the frame, however many rows have come.
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD)
            return fail(statusText(status));
        if (length < 0 || length > kReadChunk)
            return fail(tr("The scanner sent a block of %1 bytes.").arg(length));
        // A block may end in the middle of a line or hold several lines. filled carries a partial
        // line over to the next block.
        for (qint64 i = 0; i < length;) {
            const qint64 take = std::min<qint64>(length - i, bpl - filled);
            std::memcpy(line.data() + filled, chunk.data() + i, size_t(take));
            filled += take;
            i += take;
            if (filled < bpl)
                continue;
            filled = 0;
            // The limit is checked before a row is written, so rows never has to be written past
            // its end.
            if (row >= rowLimit) {
                if (known)
                    return fail(tr("The scanner sent more than the %1 lines it announced.").arg(p.lines));
                return fail(tr("The scanner sent an image too large to take."));
            }
            // Only the first pass of an unknown height grows rows, by one row for each line.
            if (!known && frame == 0)
                rows.resize(rows.size() + size_t(outStride));
            convertLine(p, line.data(), rows.data() + size_t(row) * size_t(outStride));
            ++row;
        }
        // Progress counts all passes. With 100 lines of 1000 bytes, three passes, the second pass
        // (frame 1) at row 50 reports (100000 + 50000) × 100 / 300000 = 50 %.
        if (known)
            report(int((frame * frameBytes + row * bpl + filled) * 100 / (frames * frameBytes)));
    }

    // A frame that ends before its first whole line fails. A partial last line is dropped.
    if (row == 0)
        return fail(tr("The scanner sent an empty image."));
    // A source that ends early gives the lines it sent.
    const int height = frame > 0 ? image->height() : int(row);
    // A new QImage of the size built up is null when it cannot be allocated, which is reported as
    // a memory failure.
    QImage result(width, height, format);
    if (result.isNull())
        return fail(tr("Not enough memory for the scanned image."));
    // Index 0 is white and 1 is black, so a set bit from the device prints black.
    if (format == QImage::Format_Mono)
        result.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < height; ++y)
        std::memcpy(result.scanLine(y), rows.data() + size_t(y) * size_t(outStride), size_t(outStride));
    *image = result;
    return true;
}
