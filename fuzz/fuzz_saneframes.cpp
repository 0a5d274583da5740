// A libFuzzer target: assembling scanned images from what a SANE device sends. The device
// is played by this file (the four calls the acquisition makes), from the input: each
// frame's parameters (any format, depth, size, line length, also nonsense), the blocks of
// each read (any length, any status) and where the owner cancels. Whatever the device
// sends, the acquisition ends, stops the device exactly once and never reads after that,
// delivers only images within the size and pixel bounds, says why it failed, and reports
// a cancel only when there was one.
#include "FuzzInput.h"
#include "platform/imaging/TRaster.h"
#include "platform/scanner/TSaneAcquisition.h"

#include <sane/sane.h>

namespace {

const char *const kTarget = "saneframes";

struct Device
{
    FuzzInput *input = nullptr;
    TSaneWatch *watch = nullptr;
    int reads = 0;
    int cancelAfterReads = -1;   // the owner cancels after this many reads; -1 never
    int cancels = 0;
    bool started = false;
    SANE_Parameters parameters{};
};
Device g_device;

const SANE_Status kFailures[] = {SANE_STATUS_UNSUPPORTED, SANE_STATUS_CANCELLED, SANE_STATUS_DEVICE_BUSY,
                                 SANE_STATUS_INVAL,       SANE_STATUS_JAMMED,    SANE_STATUS_NO_DOCS,
                                 SANE_STATUS_COVER_OPEN,  SANE_STATUS_IO_ERROR,  SANE_STATUS_NO_MEM,
                                 SANE_STATUS_ACCESS_DENIED, SANE_Status(12),     SANE_Status(15)};

SANE_Status failure(uint8_t b)
{
    return kFailures[b % (sizeof kFailures / sizeof kFailures[0])];
}

} // namespace

extern "C" {

SANE_Status sane_start(SANE_Handle)
{
    Device &d = g_device;
    if (d.cancels > 0)
        finding(kTarget, "the device was started after it was stopped");
    if (d.input->atEnd())
        return SANE_STATUS_NO_DOCS;
    const uint8_t status = d.input->byte();
    if (status >= 240)
        return failure(status);
    SANE_Parameters &p = d.parameters;
    p.format = SANE_Frame(d.input->byte() % 6);
    const uint8_t shape = d.input->byte();
    p.last_frame = (shape & 1) ? SANE_TRUE : SANE_FALSE;
    static const SANE_Int depths[] = {1, 8, 16, 8, 4, 0};
    p.depth = depths[(shape >> 1) % 6];
    p.pixels_per_line = SANE_Int(int16_t(d.input->u16()));
    p.lines = (shape & 0x40) ? -1 : SANE_Int(int16_t(d.input->u16()));
    const SANE_Int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    const SANE_Int needed = SANE_Int((qint64(std::max(p.pixels_per_line, 0)) * channels * std::max(p.depth, 1) + 7) / 8);
    // Mostly the line length the pixels need, now and then a little more or anything.
    p.bytes_per_line = (shape & 0x80) ? SANE_Int(int16_t(d.input->u16())) : needed + (d.input->byte() % 4);
    d.started = true;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters *parameters)
{
    *parameters = g_device.parameters;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_read(SANE_Handle, SANE_Byte *data, SANE_Int maxLength, SANE_Int *length)
{
    Device &d = g_device;
    if (d.cancels > 0)
        finding(kTarget, "the device was read after it was stopped");
    if (!d.started)
        finding(kTarget, "the device was read before it was started");
    if (d.cancelAfterReads >= 0 && d.reads == d.cancelAfterReads)
        d.watch->cancel = true;   // the owner's cancel, while this read runs
    ++d.reads;
    *length = 0;
    if (d.input->atEnd()) {
        d.started = false;
        return SANE_STATUS_EOF;
    }
    const uint8_t control = d.input->byte();
    if (control == 255) {
        d.started = false;
        return SANE_STATUS_EOF;
    }
    if (control == 254)
        return failure(d.input->byte());
    if (control == 253) {   // a length no device may give
        *length = d.input->byte() % 2 ? -1 : maxLength + 1;
        return SANE_STATUS_GOOD;
    }
    // A block of up to 4 KB: the input's bytes, then a pattern when they run out.
    const SANE_Int size = std::min<SANE_Int>(maxLength, SANE_Int(control) * 16 + d.input->byte() % 16);
    const QByteArray bytes = d.input->bytes(size_t(size));
    for (SANE_Int i = 0; i < size; ++i)
        data[i] = i < bytes.size() ? SANE_Byte(bytes[i]) : SANE_Byte(i * 7);
    *length = size;
    return SANE_STATUS_GOOD;
}

void sane_cancel(SANE_Handle)
{
    ++g_device.cancels;
}

} // extern "C"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A smaller budget keeps each input fast; the checks read it the same way.
    TImagingLimits::setMaxPixels(1'000'000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    TSaneWatch watch;
    g_device = Device{};
    g_device.input = &input;
    g_device.watch = &watch;
    const uint8_t setup = input.byte();
    const bool feeder = setup & 1;
    if (setup & 2)
        g_device.cancelAfterReads = input.byte();

    int images = 0;
    TSaneAcquisition::Callbacks callbacks;
    callbacks.progress = [](int percent) {
        if (percent < 0 || percent > 100)
            finding(kTarget, "progress beyond 0 to 100");
    };
    callbacks.image = [&images](const TScannedImage &image) {
        ++images;
        const QImage &i = image.image;
        if (i.isNull() || i.width() > TScanner::kMaxSide || i.height() > TScanner::kMaxSide ||
            qint64(i.width()) * i.height() > TImagingLimits::maxPixels() || i.sizeInBytes() > TScanner::kMaxImageBytes)
            finding(kTarget, "an image is empty or beyond the size or pixel bounds");
        if (i.format() != QImage::Format_Mono && i.format() != QImage::Format_Grayscale8 &&
            i.format() != QImage::Format_RGB888)
            finding(kTarget, "an image is in a format the program does not take");
        if (TScannedImage::formatOf(i) != image.pixelFormat)
            finding(kTarget, "an image's pixel format is not the one said");
    };
    TSaneAcquisition acquisition(reinterpret_cast<SANE_Handle>(&g_device), watch, feeder, 300, 300, callbacks);
    acquisition.setReaderSettleMs(0);
    const TScanOutcome outcome = acquisition.run();

    if (g_device.cancels != 1)
        finding(kTarget, "the device was not stopped exactly once");
    if (outcome.images != images)
        finding(kTarget, "the count of images is not the count delivered");
    if (outcome.status == TScanOutcome::Status::Failed && outcome.error.trimmed().isEmpty())
        finding(kTarget, "a failure without a reason");
    if (outcome.status == TScanOutcome::Status::Cancelled && !watch.cancel)
        finding(kTarget, "a cancel without one");
    if (outcome.timedOut)
        finding(kTarget, "a time-out without the watchdog");
    return 0;
}
