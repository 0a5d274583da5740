/*
 * Implements the raster's packed pixel storage and the process-wide decoding limits. The sizing
 * constructor runs TImagingLimits::check, which throws before any bytes are allocated. index and
 * setIndex address 1-, 4- and 8-bit pixels inside their rows, pixel builds colours on index, and
 * the conversions to 24-bit colour and to QImage build on pixel. The pixel budget and refusal
 * count are atomics shared by all threads, so a budget set with setMaxPixels applies to every
 * later check.
 */
#include "platform/imaging/TRaster.h"

#include "platform/imaging/EImagingError.h"

#include <atomic>

namespace {
std::atomic<qint64> g_maxPixels{TImagingLimits::kDefaultMaxPixels};
std::atomic<qint64> g_refusals{0};
}

int bitsPerPixel(TPixelFormat format)
{
    switch (format) {
    case TPixelFormat::BlackWhite1: return 1;
    case TPixelFormat::Gray4:
    case TPixelFormat::Palette4: return 4;
    case TPixelFormat::Gray8:
    case TPixelFormat::Palette8: return 8;
    case TPixelFormat::Rgb24: return 24;
    }
    // This is reached only for a value outside the six enumerators.
    return 24;
}

bool hasPalette(TPixelFormat format)
{
    return format == TPixelFormat::Palette4 || format == TPixelFormat::Palette8;
}

qint64 TImagingLimits::maxPixels()
{
    return g_maxPixels.load();
}

void TImagingLimits::setMaxPixels(qint64 pixels)
{
    g_maxPixels.store(pixels);
}

void TImagingLimits::check(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0) {
        ++g_refusals;
        throw EImagingError(tr("The picture has no pixels (%1 x %2).").arg(width).arg(height));
    }
    // Each side is capped at a million first, so the 64-bit product stays near 10^12 at most and
    // cannot overflow; the message gives the budget in millions, 100 for the default.
    if (width > 1'000'000 || height > 1'000'000 || width * height > maxPixels()) {
        ++g_refusals;
        throw EImagingError(tr("The picture is too large: %1 x %2 pixels is more than the limit of %3 "
                               "million pixels.")
                                .arg(width)
                                .arg(height)
                                .arg(double(maxPixels()) / 1e6));
    }
}

void TImagingLimits::check(qint64 width, qint64 height, QSize maxSize)
{
    check(width, height);
    // A default QSize is invalid, so callers without a bound skip this test.
    if (maxSize.isValid() && (width > maxSize.width() || height > maxSize.height())) {
        ++g_refusals;
        throw EImagingError(tr("The picture is damaged: it claims %1 x %2 pixels, more than the %3 x %4 "
                               "expected here.")
                                .arg(width)
                                .arg(height)
                                .arg(maxSize.width())
                                .arg(maxSize.height()));
    }
}

qint64 TImagingLimits::refusals()
{
    return g_refusals.load();
}

TRaster::TRaster(int width, int height, TPixelFormat format, Fill fill)
    : m_width(width), m_height(height), m_format(format)
{
    TImagingLimits::check(width, height);
    // Rows round up to whole bytes: 10 pixels at 1 bit take 2 bytes, 3 pixels at 4 bits take 2,
    // and 10 colour pixels take 30.
    m_stride = int((qint64(width) * bitsPerPixel(format) + 7) / 8);
    if (fill == Fill::Zero)
        m_data.assign(size_t(m_stride) * size_t(height), 0);
    else
        m_data.resize(size_t(m_stride) * size_t(height));
}

int TRaster::index(int x, int y) const
{
    const uint8_t *row = scanLine(y);
    switch (m_format) {
    // Bits run from the high end: x = 9 is in byte 1, shifted right by 6.
    case TPixelFormat::BlackWhite1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case TPixelFormat::Gray4:
    // Even x is in the high nibble and odd x in the low one.
    case TPixelFormat::Palette4: return (x & 1) ? (row[x >> 1] & 0x0f) : (row[x >> 1] >> 4);
    case TPixelFormat::Gray8:
    case TPixelFormat::Palette8: return row[x];
    case TPixelFormat::Rgb24: return 0;
    }
    return 0;
}

void TRaster::setIndex(int x, int y, int value)
{
    uint8_t *row = scanLine(y);
    switch (m_format) {
    case TPixelFormat::BlackWhite1: {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        // The read-modify-write keeps the seven other pixels of the byte, which is why packed
        // rasters must start zeroed.
        row[x >> 3] = value ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
        break;
    }
    case TPixelFormat::Gray4:
    case TPixelFormat::Palette4:
        if (x & 1)
            row[x >> 1] = uint8_t((row[x >> 1] & 0xf0) | (value & 0x0f));
        else
            row[x >> 1] = uint8_t((row[x >> 1] & 0x0f) | ((value & 0x0f) << 4));
        break;
    case TPixelFormat::Gray8:
    case TPixelFormat::Palette8: row[x] = uint8_t(value); break;
    case TPixelFormat::Rgb24: break;
    }
}

QRgb TRaster::pixel(int x, int y) const
{
    switch (m_format) {
    case TPixelFormat::Rgb24: {
        const uint8_t *p = scanLine(y) + 3 * x;
        return qRgb(p[0], p[1], p[2]);
    }
    case TPixelFormat::BlackWhite1: return index(x, y) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    case TPixelFormat::Gray4: {
        // Scales 0..15 to 0..255: 15 x 17 = 255.
        const int v = index(x, y) * 17;
        return qRgb(v, v, v);
    }
    case TPixelFormat::Gray8: {
        const int v = index(x, y);
        return qRgb(v, v, v);
    }
    case TPixelFormat::Palette4:
    case TPixelFormat::Palette8: {
        const int i = index(x, y);
        // An index past the palette's end shows as black instead of reading outside it.
        return i < m_palette.size() ? m_palette[i] : qRgb(0, 0, 0);
    }
    }
    return 0;
}

TRaster TRaster::toRgb24() const
{
    // Colour and empty rasters come back as copies of themselves.
    if (m_format == TPixelFormat::Rgb24 || isEmpty())
        return *this;
    TRaster out(m_width, m_height, TPixelFormat::Rgb24, Fill::Unset);
    for (int y = 0; y < m_height; ++y) {
        uint8_t *d = out.scanLine(y);
        for (int x = 0; x < m_width; ++x) {
            const QRgb c = pixel(x, y);
            *d++ = uint8_t(qRed(c));
            *d++ = uint8_t(qGreen(c));
            *d++ = uint8_t(qBlue(c));
        }
    }
    return out;
}

TRaster TRaster::toJpegEncodable() const
{
    if (m_format == TPixelFormat::Rgb24 || m_format == TPixelFormat::Gray8)
        return *this;
    return toRgb24();
}

QImage TRaster::toImage() const
{
    if (isEmpty())
        return {};
    if (m_format == TPixelFormat::Rgb24) {
        // Copied row by row because QImage pads each scan line to a multiple of four bytes, while
        // these rows carry no padding.
        QImage image(m_width, m_height, QImage::Format_RGB888);
        for (int y = 0; y < m_height; ++y)
            std::copy_n(scanLine(y), size_t(m_width) * 3, image.scanLine(y));
        return image;
    }
    if (m_format == TPixelFormat::Gray8) {
        QImage image(m_width, m_height, QImage::Format_Grayscale8);
        for (int y = 0; y < m_height; ++y)
            std::copy_n(scanLine(y), size_t(m_width), image.scanLine(y));
        return image;
    }
    return toRgb24().toImage();
}

TRaster TRaster::fromImage(const QImage &image)
{
    if (image.isNull())
        return {};
    // Every input format is converted to 24-bit colour first, so the result is always Rgb24 with
    // no palette.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    TRaster out(rgb.width(), rgb.height(), TPixelFormat::Rgb24);
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), size_t(rgb.width()) * 3, out.scanLine(y));
    return out;
}

bool TRaster::operator==(const TRaster &other) const
{
    // The stride follows from width and format, so it needs no comparison of its own.
    return m_width == other.m_width && m_height == other.m_height && m_format == other.m_format &&
           m_data == other.m_data && m_palette == other.m_palette;
}
