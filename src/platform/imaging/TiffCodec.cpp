/*
 * Reads and writes TIFF through libtiff, with the file held in memory. A MemoryFile is libtiff's
 * client handle: the read, write, seek and size procedures move its position over its byte array,
 * and the error handler stores the library's first message in it, for callers to put into their
 * own errors. decode opens the data, checks the size limits, and lets libtiff's RGBA reader turn a
 * band of rows at a time into 32-bit pixels, which are laid on white and copied into a gray or
 * 24-bit raster. encode sets the tags for LZW-compressed 8-bit samples, writes each row, and takes
 * the bytes once the file is closed.
 */
#include "platform/imaging/TiffCodec.h"

#include "platform/imaging/EImagingError.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Rows read at a time, at least: the buffer for them holds 4 bytes a pixel.
constexpr uint32_t kBandRows = 64;

// A TIFF file in memory, for reading or for writing.
struct MemoryFile
{
    QByteArray data;
    // Offset of the next read or write; a seek may put it past the end of data.
    toff_t pos = 0;
    // The first error libtiff reported, or empty if none was.
    QString error;
};

tmsize_t readProc(thandle_t h, void *buf, tmsize_t size)
{
    auto *f = static_cast<MemoryFile *>(h);
    // At or past the end, a read gives no bytes.
    if (f->pos >= toff_t(f->data.size()))
        return 0;
    // Only what remains is copied: with 100 bytes and the position at 90, a request for 20 gives
    // 10.
    const tmsize_t n = std::min<tmsize_t>(size, tmsize_t(toff_t(f->data.size()) - f->pos));
    std::memcpy(buf, f->data.constData() + f->pos, size_t(n));
    f->pos += toff_t(n);
    return n;
}

tmsize_t writeProc(thandle_t h, void *buf, tmsize_t size)
{
    auto *f = static_cast<MemoryFile *>(h);
    const toff_t end = f->pos + toff_t(size);
    // A write past the end grows the array up to the end of the written bytes, so libtiff can
    // write at any offset it has sought to.
    if (end > toff_t(f->data.size()))
        f->data.resize(qsizetype(end));
    std::memcpy(f->data.data() + f->pos, buf, size_t(size));
    f->pos = end;
    return size;
}

toff_t seekProc(thandle_t h, toff_t off, int whence)
{
    auto *f = static_cast<MemoryFile *>(h);
    // SEEK_SET, and any other origin, counts from zero.
    toff_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? toff_t(f->data.size()) : 0;
    f->pos = base + off;
    return f->pos;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return toff_t(static_cast<MemoryFile *>(h)->data.size()); }
// The file is never mapped, so libtiff reads through readProc instead.
int mapProc(thandle_t, void **, toff_t *) { return 0; }
void unmapProc(thandle_t, void *, toff_t) {}

int onError(TIFF *, void *user, const char *, const char *fmt, va_list ap)
{
    auto *f = static_cast<MemoryFile *>(user);
    // Only the first message is kept, and vsnprintf cuts it to 511 characters.
    if (f && f->error.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        f->error = QString::fromLatin1(text);
    }
    return 1;
}

int onWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;   // warnings are not shown
}

TIFF *open(MemoryFile &file, const char *mode)
{
    // The handlers get the file as their user data, so messages land in that file's error field.
    // The options are freed right after the open.
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &file);
    // A bound on any one allocation of the library: more than the pixel budget's raster
    // never serves a picture.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(TImagingLimits::maxPixels()) * 4 + (1 << 20));
    // The mode comes from the caller: decode passes "rm", whose m stops libtiff from mapping the
    // file.
    TIFF *tif = TIFFClientOpenExt("picture", mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                  unmapProc, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

} // namespace

const char *TiffCodec::name() const
{
    return "TIFF";
}

bool TiffCodec::recognises(const QByteArray &bytes) const
{
    // "II" for little-endian or "MM" for big-endian, followed by 42 for classic TIFF or 43 for
    // BigTIFF in that byte order.
    return bytes.startsWith("II*\0") || bytes.startsWith(QByteArray("MM\0*", 4)) || bytes.startsWith("II+\0") ||
           bytes.startsWith(QByteArray("MM\0+", 4));
}

TRaster TiffCodec::decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const
{
    MemoryFile file{bytes, 0, {}};
    TIFF *tif = open(file, "rm");
    if (!tif)
        throw EImagingError(tr("Not a valid TIFF file: %1").arg(file.error));
    // Closes the file however decoding ends.
    const std::unique_ptr<TIFF, void (*)(TIFF *)> closer(tif, TIFFClose);
    uint32_t w = 0, h = 0;
    // These defaults stand for fields the file lacks; width and height stay 0 if missing.
    uint16_t samples = 1, bits = 1, photometric = PHOTOMETRIC_RGB;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // The size is checked before any pixel memory is taken.
    TImagingLimits::check(w, h, options.maxSize);
    if (info) {
        info->fullWidth = int(w);
        info->fullHeight = int(h);
    }
    // damaged prefers the library's own first error over the detail the caller gives.
    auto damaged = [&file](const QString &detail) {
        return EImagingError(tr("The TIFF file is damaged: %1").arg(file.error.isEmpty() ? detail : file.error));
    };
    char message[1024] = "";
    TIFFRGBAImage image;
    // TIFFRGBAImageOK rejects pictures the RGBA reader cannot convert, and Begin is asked to stop
    // on the first error. Either call fills message with its reason.
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&image, tif, 1, message))
        throw damaged(QString::fromLatin1(message));
    // ender is destroyed before closer, since locals go in reverse order, so the image is ended
    // before the file is closed.
    const std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage *)> ender(&image, TIFFRGBAImageEnd);
    image.req_orientation = ORIENTATION_TOPLEFT;
    // A file stored bottom up comes out of each band bottom up too.
    const bool bottomUp = image.orientation == ORIENTATION_BOTLEFT || image.orientation == ORIENTATION_BOTRIGHT ||
                          image.orientation == ORIENTATION_LEFTBOT || image.orientation == ORIENTATION_RIGHTBOT;

    // Only one-sample, 8-bit gray stays gray; other gray depths come out as colour.
    const bool gray = samples == 1 && bits == 8 &&
                      (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
    TRaster out(int(w), int(h), gray ? TPixelFormat::Gray8 : TPixelFormat::Rgb24, TRaster::Fill::Unset);

    // The picture is read a band of rows at a time into a buffer of the band's size; a
    // band is whole strips or tiles, so that each is decoded once.
    uint32_t unit = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    // The clamp keeps unit in 1..h. A missing tile length leaves 0 and becomes 1, and a
    // rows-per-strip larger than the picture becomes h, making the whole picture one band.
    unit = std::clamp<uint32_t>(unit, 1, h);
    // The band is the smallest whole number of units that reaches kBandRows, but no more than h.
    // 16-row strips give 64 rows, 100-row strips give 100, and a picture 50 rows high gives 50.
    const uint32_t bandRows = std::min(h, unit * ((kBandRows + unit - 1) / unit));
    std::vector<uint32_t> band;
    try {
        // The buffer holds w × bandRows 32-bit pixels; a failed allocation becomes an imaging
        // error instead of bad_alloc.
        band.resize(size_t(w) * size_t(bandRows));
    } catch (const std::bad_alloc &) {
        throw EImagingError(tr("There is not enough memory for a %1 x %2 picture.").arg(w).arg(h));
    }
    for (uint32_t first = 0; first < h; first += bandRows) {
        const uint32_t rows = std::min(bandRows, h - first);
        image.row_offset = int(first);
        image.col_offset = 0;
        // An error the handler recorded during the band also fails the decode, even when the call
        // itself returned success.
        if (!TIFFRGBAImageGet(&image, band.data(), w, rows) || !file.error.isEmpty())
            throw damaged(tr("its pixels cannot be read."));
        // In a bottom-up file the bands fill the raster from the bottom. With h 100 and 64-row
        // bands, the first band goes to rows 36..99 and the second, of 36 rows, to rows 0..35.
        const uint32_t top = bottomUp ? h - first - rows : first;
        for (uint32_t y = 0; y < rows; ++y) {
            uint8_t *d = out.scanLine(int(top + y));
            const uint32_t *s = band.data() + size_t(y) * w;
            for (uint32_t x = 0; x < w; ++x) {
                // Transparency is laid on white.
                const uint32_t a = TIFFGetA(s[x]);
                // Blends c over white: alpha 255 keeps c, alpha 0 gives 255, and c 0 with alpha
                // 128 gives (0 + 255 × 127) / 255 = 127.
                auto over = [a](uint32_t c) { return uint8_t((c * a + 255 * (255 - a)) / 255); };
                if (gray) {
                    // Gray pictures take only red, as the RGBA reader gives gray pixels equal red,
                    // green and blue.
                    d[x] = over(TIFFGetR(s[x]));
                } else {
                    d[3 * x] = over(TIFFGetR(s[x]));
                    d[3 * x + 1] = over(TIFFGetG(s[x]));
                    d[3 * x + 2] = over(TIFFGetB(s[x]));
                }
            }
        }
    }
    return out;
}

QByteArray TiffCodec::encode(const TRaster &source) const
{
    const TRaster raster = source.toJpegEncodable();
    if (raster.isEmpty())
        throw EImagingError(tr("There is no picture to save."));
    MemoryFile file;
    TIFF *tif = open(file, "w");
    if (!tif)
        throw EImagingError(tr("Cannot write the TIFF picture: %1").arg(file.error));
    // A Gray8 raster is written with one sample a pixel, any other with three.
    const bool gray = raster.format() == TPixelFormat::Gray8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(raster.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(raster.height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(gray ? 1 : 3));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // LZW with the horizontal predictor, which stores each sample as its difference from the
    // sample to its left.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Passing 0 to TIFFDefaultStripSize lets libtiff choose the rows per strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<uint8_t> row(size_t(raster.bytesPerLine()));
    for (int y = 0; y < raster.height(); ++y) {
        // TIFFWriteScanline takes a non-const buffer, so each row is first copied out of the
        // raster.
        std::copy_n(raster.scanLine(y), row.size(), row.data());
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) {
            const QString error = file.error;
            TIFFClose(tif);
            throw EImagingError(tr("Cannot write the TIFF picture: %1").arg(error));
        }
    }
    // The bytes are whole only after TIFFClose writes the directory, so data is taken after
    // closing.
    TIFFClose(tif);
    return file.data;
}
