#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

// Allocates bytes without setting them, for rasters a decoder fills completely.
template <typename T>
struct TUninitialisedAllocator : std::allocator<T>
{
    template <typename U>
    struct rebind
    {
        using other = TUninitialisedAllocator<U>;
    };
    TUninitialisedAllocator() = default;
    template <typename U>
    TUninitialisedAllocator(const TUninitialisedAllocator<U> &) noexcept
    {
    }
    template <typename U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

// The six pixel formats of a picture, numbered as the program numbers them.
enum class TPixelFormat : int {
    BlackWhite1 = 0,  // 1 bit per pixel, 0 black, 1 white
    Gray4 = 1,        // 4 bits, 16 levels
    Gray8 = 2,        // 8 bits, 256 levels
    Palette4 = 3,     // 4 bits into a palette of up to 16 colours
    Palette8 = 4,     // 8 bits into a palette of up to 256 colours
    Rgb24 = 5,        // 8 bits each of red, green, blue
};

int bitsPerPixel(TPixelFormat format);
bool hasPalette(TPixelFormat format);

// The decoding limits every codec checks before it allocates.
struct TImagingLimits
{
    // Pixels a decoded picture may have: 100 million (a 300 MB colour raster).
    static constexpr qint64 kDefaultMaxPixels = 100'000'000;
    static qint64 maxPixels();
    static void setMaxPixels(qint64 pixels);
    // Throws EImagingError unless width x height is positive and within the budget.
    static void check(qint64 width, qint64 height);
    // The same, and when `maxSize` is valid also refuses a picture wider or higher than it:
    // a place that only ever holds pictures of a bounded size takes a larger one for
    // damaged, before anything is allocated for it.
    static void check(qint64 width, qint64 height, QSize maxSize);
    // How many pictures the checks have refused so far in this process.
    static qint64 refusals();

    Q_DECLARE_TR_FUNCTIONS(TImagingLimits)
};

// A decoded raster image: width x height pixels of one format, rows from the top, each
// row packed (1- and 4-bit pixels from the high bits) and padded to a whole byte; colour
// pixels are stored red, green, blue. Palette formats carry their palette; gray formats
// have none (level i of n is gray i * 255 / (n - 1)).
class TRaster
{
public:
    TRaster() = default;
    // Allocates a raster of zero bytes, or of unset bytes for a caller that writes every
    // row; checks the pixel budget.
    enum class Fill { Zero, Unset };
    TRaster(int width, int height, TPixelFormat format, Fill fill = Fill::Zero);

    bool isEmpty() const { return m_width == 0 || m_height == 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    TPixelFormat format() const { return m_format; }
    int bytesPerLine() const { return m_stride; }
    uint8_t *scanLine(int y) { return m_data.data() + size_t(y) * size_t(m_stride); }
    const uint8_t *scanLine(int y) const { return m_data.data() + size_t(y) * size_t(m_stride); }
    using Bytes = std::vector<uint8_t, TUninitialisedAllocator<uint8_t>>;
    const Bytes &bytes() const { return m_data; }
    qint64 byteSize() const { return qint64(m_data.size()); }

    const QList<QRgb> &palette() const { return m_palette; }
    void setPalette(const QList<QRgb> &palette) { m_palette = palette; }

    // The colour of one pixel (palette and gray expanded); no bounds check.
    QRgb pixel(int x, int y) const;
    // The palette index or gray level of a pixel of a non-colour format.
    int index(int x, int y) const;
    void setIndex(int x, int y, int value);

    // The same picture in 24-bit colour, expanded without dithering.
    TRaster toRgb24() const;
    // 24-bit colour or 8-bit gray as they are; every other format in 24-bit colour.
    TRaster toJpegEncodable() const;
    // For display.
    QImage toImage() const;
    static TRaster fromImage(const QImage &image);

    bool operator==(const TRaster &other) const;

private:
    int m_width = 0;
    int m_height = 0;
    TPixelFormat m_format = TPixelFormat::Rgb24;
    int m_stride = 0;
    Bytes m_data;
    QList<QRgb> m_palette;
};
