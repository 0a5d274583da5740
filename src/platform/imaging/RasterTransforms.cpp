/*
 * Makes flipped, rotated and EXIF-uprighted copies of a raster. Every operation except the
 * vertical flip goes through remap, which builds a new raster of the output size and asks a
 * coordinate function which input pixel each output pixel copies. The vertical flip copies whole
 * rows instead, and applyExifOrientation maps each orientation onto these same operations.
 */
#include "platform/imaging/RasterTransforms.h"

#include <cstring>
#include <functional>

namespace {

// out(x, y) = in(map(x, y)) for an output of the given size.
TRaster remap(const TRaster &in, int outW, int outH, const std::function<QPoint(int, int)> &source)
{
    // This is a zero-filled raster, so setIndex on packed 1- and 4-bit formats starts from clear
    // bits.
    TRaster out(outW, outH, in.format());
    out.setPalette(in.palette());
    const bool colour = in.format() == TPixelFormat::Rgb24;
    for (int y = 0; y < outH; ++y) {
        uint8_t *d = out.scanLine(y);
        for (int x = 0; x < outW; ++x) {
            const QPoint s = source(x, y);
            // Colour pixels are copied as three bytes; every other format goes by index, which
            // also handles pixels packed several to a byte.
            if (colour)
                std::memcpy(d + 3 * x, in.scanLine(s.y()) + 3 * s.x(), 3);
            else
                out.setIndex(x, y, in.index(s.x(), s.y()));
        }
    }
    return out;
}

} // namespace

namespace RasterTransforms {

TRaster flipHorizontal(const TRaster &in)
{
    const int w = in.width();
    return remap(in, w, in.height(), [w](int x, int y) { return QPoint(w - 1 - x, y); });
}

TRaster flipVertical(const TRaster &in)
{
    if (in.isEmpty())
        return in;
    // The copy has the same size, format, palette and stride, so each row can be copied whole,
    // padding included.
    TRaster out = in;
    for (int y = 0; y < in.height(); ++y)
        std::memcpy(out.scanLine(y), in.scanLine(in.height() - 1 - y), size_t(in.bytesPerLine()));
    return out;
}

TRaster rotate(const TRaster &in, int degrees)
{
    const int w = in.width(), h = in.height();
    // Folds any angle into 0..359, so -90 acts as 270 and 450 as 90; anything other than 90, 180
    // or 270 returns the picture unchanged.
    switch (((degrees % 360) + 360) % 360) {
    case 90: return remap(in, h, w, [h](int x, int y) { return QPoint(y, h - 1 - x); });
    case 180: return remap(in, w, h, [w, h](int x, int y) { return QPoint(w - 1 - x, h - 1 - y); });
    case 270: return remap(in, h, w, [w](int x, int y) { return QPoint(w - 1 - y, x); });
    default: return in;
    }
}

TRaster applyExifOrientation(TRaster in, int orientation)
{
    if (in.isEmpty() || orientation < 2 || orientation > 8)
        return in;
    const int w = in.width(), h = in.height();
    switch (orientation) {
    case 2: return flipHorizontal(in);
    case 3: return rotate(in, 180);
    case 4: return flipVertical(in);
    case 5: return remap(in, h, w, [](int x, int y) { return QPoint(y, x); });                   // transpose
    case 6: return rotate(in, 90);
    case 7: return remap(in, h, w, [w, h](int x, int y) { return QPoint(w - 1 - y, h - 1 - x); }); // transverse
    case 8: return rotate(in, 270);
    default: return in;
    }
}

} // namespace RasterTransforms
