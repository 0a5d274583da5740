// A libFuzzer target: decodes its input as a file of one type (KINSCOPE_FUZZ_TYPE, a name
// TPictureCodecs::forViewing knows), as importing and the picture cache do, then holds the
// picture to the raster's promises and the caller's maximum size and, for formats we can
// write without loss, saves it and reads it back. A malformed input must end in EImagingError; a crash, a sanitizer report,
// any other exception or a broken promise is a finding (the process aborts).
#include "platform/imaging/EImagingError.h"
#include "platform/imaging/TPictureCodec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const TPictureCodec *g_codec = nullptr;
bool g_lossless = false;

[[noreturn]] void finding(const char *what)
{
    std::fprintf(stderr, "fuzz_%s: %s\n", KINSCOPE_FUZZ_TYPE, what);
    std::abort();
}

// What every decoded picture promises: a size within the budget, a palette that fits its
// format and indexes inside it, and the full size the decoder reports.
void checkPicture(const TRaster &r, const TDecodeInfo &info)
{
    if (r.isEmpty() || qint64(r.width()) * r.height() > TImagingLimits::maxPixels())
        finding("a decoded picture is empty or over the pixel budget");
    const bool quarterTurn = info.fullWidth == r.height() && info.fullHeight == r.width();
    if (!(info.fullWidth == r.width() && info.fullHeight == r.height()) && !quarterTurn)
        finding("the reported full size is not the picture's");
    if (!hasPalette(r.format())) {
        if (!r.palette().isEmpty())
            finding("a picture without a palette format carries a palette");
        return;
    }
    if (r.palette().isEmpty() || r.palette().size() > (1 << bitsPerPixel(r.format())))
        finding("a palette is empty or larger than its format allows");
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (r.index(x, y) >= r.palette().size())
                finding("a pixel's index lies beyond the palette");
}

// A caller's maximum size is checked against the size the picture comes out at: one pixel
// less in either direction refuses the same bytes with an error (from the header, so this
// costs little).
void checkMaximumSize(const QByteArray &bytes, const TRaster &r)
{
    for (const QSize smaller : {QSize(r.width() - 1, r.height()), QSize(r.width(), r.height() - 1)}) {
        TDecodeOptions options;
        options.maxSize = smaller;
        try {
            g_codec->decode(bytes, options);
        } catch (const EImagingError &) {
            continue;
        }
        finding("a picture larger than the caller's maximum size was decoded");
    }
}

// Saving what was read and reading it back gives the same colours; a picture the format
// cannot hold may be refused with an error.
void checkRoundTrip(const TRaster &r)
{
    QByteArray saved;
    try {
        saved = g_codec->encode(r);
    } catch (const EImagingError &) {
        return;
    }
    TRaster back;
    try {
        back = g_codec->decode(saved);
    } catch (const EImagingError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        finding("a saved picture cannot be read back");
    }
    if (back.toRgb24() != r.toRgb24())
        finding("a saved picture reads back with other colours");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_codec = TPictureCodecs::forViewing(QStringLiteral(KINSCOPE_FUZZ_TYPE));
    if (!g_codec)
        finding("no codec for this type");
    g_lossless = g_codec->canEncode() && std::strcmp(KINSCOPE_FUZZ_TYPE, "jpeg") != 0;
    // A smaller budget keeps each input fast; the decoders check it the same way.
    TImagingLimits::setMaxPixels(1'000'000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // No copy: a read past the input's end is a read past libFuzzer's exact-sized buffer.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TDecodeInfo info;
    TRaster picture;
    try {
        picture = g_codec->decode(bytes, {}, &info);
    } catch (const EImagingError &e) {
        if (e.message().trimmed().isEmpty())
            finding("an error without a message");
        return 0;
    }
    checkPicture(picture, info);
    checkMaximumSize(bytes, picture);
    if (g_lossless)
        checkRoundTrip(picture);
    return 0;
}
