/*
 * Reads and writes PNG through libpng's simplified png_image interface. decode first scans the
 * chunks ahead of the image data for lengths past the end of the file. It then begins the read,
 * checks the size limit and picks Palette8, Gray8 or Rgb24, and finishes the read straight into
 * the raster's rows. The png_image is freed on each path shown before any throw. encode maps each
 * pixel format onto gray, RGB or an RGB colour map and calls png_image_write_to_memory twice: once
 * to learn the size and once to fill the buffer.
 */
#include "platform/imaging/PngCodec.h"

#include "platform/imaging/EImagingError.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {
// The literal ends in a terminating zero, so callers pass the length 8 explicitly.
const char kSignature[] = "\x89PNG\r\n\x1a\n";

// libpng reads a chunk before the image data by allocating and clearing its whole claimed
// length first, with no bound in the system's build: a 100-byte file whose text chunk
// claims 2 GB costs 2 GB and seconds before the read fails. Such a chunk is refused here
// first. Returns the type of the first chunk before the image data that claims more bytes
// than the file holds after it, or nothing. The image data is streamed and checked by
// libpng, which reads nothing after it; a damaged chunk type is left to libpng to name.
QByteArray overlongChunk(const QByteArray &bytes)
{
    if (!bytes.startsWith(QByteArray(kSignature, 8)))
        return {};
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData());
    const size_t size = size_t(bytes.size());
    // Each chunk is a 4-byte big-endian length and a 4-byte type, then its data and a 4-byte CRC.
    for (size_t at = 8; at + 8 <= size;) {
        const size_t length = (size_t(p[at]) << 24) | (size_t(p[at + 1]) << 16) | (size_t(p[at + 2]) << 8) | p[at + 3];
        const QByteArray type = bytes.mid(qsizetype(at) + 4, 4);
        if (type == "IDAT" || type == "IEND" || !std::all_of(type.begin(), type.end(), [](char c) { return std::isalpha(uchar(c)); }))
            break;
        const size_t left = size - at - 8;
        if (length > left)
            return type;
        // The CRC may be cut off at the end of the file; min keeps `at` within the size. An IHDR
        // at 8 with length 13 moves `at` to 8 + 8 + 13 + 4 = 33.
        at += 8 + length + std::min<size_t>(4, left - length);   // and the CRC, when there
    }
    return {};
}

[[noreturn]] void fail(png_image &image, const char *what)
{
    // The message lives in the png_image, so it is copied before png_image_free. `what` is
    // translated only here; callers mark it with QT_TRANSLATE_NOOP.
    const QString message = QString::fromLatin1(image.message);
    png_image_free(&image);
    throw EImagingError(
        QCoreApplication::translate("PngCodec", "%1: %2").arg(QCoreApplication::translate("PngCodec", what), message));
}
} // namespace

const char *PngCodec::name() const
{
    return "PNG";
}

bool PngCodec::recognises(const QByteArray &bytes) const
{
    return bytes.startsWith(QByteArray(kSignature, 8));
}

TRaster PngCodec::decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const
{
    if (const QByteArray type = overlongChunk(bytes); !type.isEmpty())
        throw EImagingError(tr("Not a valid PNG file: its %1 chunk runs past the end of the file.")
                                .arg(QString::fromLatin1(type)));
    png_image image;
    // The simplified API expects a zeroed png_image with its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), size_t(bytes.size())))
        fail(image, QT_TRANSLATE_NOOP("PngCodec", "Not a valid PNG file"));
    try {
        // The check can throw, and the png_image must be freed before the exception leaves.
        TImagingLimits::check(image.width, image.height, options.maxSize);
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    if (info) {
        info->fullWidth = int(image.width);
        info->fullHeight = int(image.height);
    }
    // Only colour-mapped files with at most 256 entries become Palette8; the others are read as
    // gray or RGB by their colour flag.
    const bool palette = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 && image.colormap_entries <= 256;
    const bool gray = !palette && (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
    TRaster out;
    try {
        out = TRaster(int(image.width), int(image.height),
                      palette ? TPixelFormat::Palette8 : gray ? TPixelFormat::Gray8 : TPixelFormat::Rgb24);
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    // libpng composes any transparency onto this white background.
    png_color white{255, 255, 255};
    if (palette) {
        image.format = PNG_FORMAT_RGB_COLORMAP;
        // Room for 256 entries in the RGB colour-map format just requested.
        std::vector<uint8_t> colormap(size_t(PNG_IMAGE_MAXIMUM_COLORMAP_COMPONENTS(image.format)) * 256);
        if (!png_image_finish_read(&image, &white, out.scanLine(0), out.bytesPerLine(), colormap.data()))
            fail(image, QT_TRANSLATE_NOOP("PngCodec", "The PNG file is damaged"));
        QList<QRgb> colours;
        // colormap_entries is read after the finish call, so only the entries libpng filled are
        // taken.
        for (unsigned i = 0; i < image.colormap_entries; ++i)
            colours << qRgb(colormap[3 * i], colormap[3 * i + 1], colormap[3 * i + 2]);
        out.setPalette(colours);
    } else {
        image.format = gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
        if (!png_image_finish_read(&image, &white, out.scanLine(0), out.bytesPerLine(), nullptr))
            fail(image, QT_TRANSLATE_NOOP("PngCodec", "The PNG file is damaged"));
    }
    png_image_free(&image);
    return out;
}

QByteArray PngCodec::encode(const TRaster &source) const
{
    TRaster raster = source;
    if (raster.isEmpty())
        throw EImagingError(tr("There is no picture to save."));
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(raster.width());
    image.height = png_uint_32(raster.height());
    std::vector<uint8_t> colormap;
    switch (raster.format()) {
    case TPixelFormat::Rgb24: image.format = PNG_FORMAT_RGB; break;
    case TPixelFormat::Gray8: image.format = PNG_FORMAT_GRAY; break;
    case TPixelFormat::BlackWhite1:
    case TPixelFormat::Gray4: {
        // Gray levels of 1-bit and 4-bit pictures come from the red component of pixel().
        TRaster gray(raster.width(), raster.height(), TPixelFormat::Gray8);
        for (int y = 0; y < raster.height(); ++y)
            for (int x = 0; x < raster.width(); ++x)
                gray.scanLine(y)[x] = uint8_t(qRed(raster.pixel(x, y)));
        raster = gray;
        image.format = PNG_FORMAT_GRAY;
        break;
    }
    case TPixelFormat::Palette4:
    case TPixelFormat::Palette8: {
        TRaster indexed(raster.width(), raster.height(), TPixelFormat::Palette8);
        for (int y = 0; y < raster.height(); ++y)
            for (int x = 0; x < raster.width(); ++x)
                indexed.scanLine(y)[x] = uint8_t(raster.index(x, y));
        indexed.setPalette(raster.palette());
        raster = indexed;
        image.format = PNG_FORMAT_RGB_COLORMAP;
        // At least one entry is declared even for an empty palette; the resize below pads the
        // colour map with black to match.
        image.colormap_entries = png_uint_32(std::max<qsizetype>(1, raster.palette().size()));
        for (QRgb c : raster.palette()) {
            colormap.push_back(uint8_t(qRed(c)));
            colormap.push_back(uint8_t(qGreen(c)));
            colormap.push_back(uint8_t(qBlue(c)));
        }
        colormap.resize(size_t(image.colormap_entries) * 3);
        break;
    }
    }
    png_alloc_size_t size = 0;
    const void *map = colormap.empty() ? nullptr : colormap.data();
    // A null buffer makes libpng only report the size needed in `size`.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, raster.scanLine(0), raster.bytesPerLine(), map))
        fail(image, QT_TRANSLATE_NOOP("PngCodec", "Cannot write the PNG picture"));
    QByteArray out(qsizetype(size), '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, raster.scanLine(0), raster.bytesPerLine(), map))
        fail(image, QT_TRANSLATE_NOOP("PngCodec", "Cannot write the PNG picture"));
    // The second call stores the bytes it actually wrote in `size`.
    out.truncate(qsizetype(size));
    return out;
}
