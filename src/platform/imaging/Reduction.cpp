/*
 * Computes reduced picture sizes and makes the reduced pictures. reducedSize only picks the size.
 * reduce then chooses between two stretches: a nearest-pixel one, which works on every format
 * through precomputed source columns, and an area-average one, which uses per-axis weight spans
 * and a horizontal-then-vertical pass through a float buffer.
 */
#include "platform/imaging/Reduction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Reduction {

std::optional<QSize> reducedSize(int width, int height, int boundWidth, int boundHeight)
{
    if (width <= boundWidth && height <= boundHeight)
        return std::nullopt;
    const long double W = width, H = height, BW = boundWidth, BH = boundHeight;
    // Example: 400 x 100 into 200 x 200 gives W / BW = 2 > H / BH = 0.5, so f = 0.5 and the result
    // is 200 x 50; 10000 x 1 into 100 x 100 gets height 0.01, truncated to 0 and raised to 1.
    const double f = (W / BW > H / BH) ? double(BW / W) : double(BH / H);
    const long double newHeight = H * static_cast<long double>(f);
    const long double newWidth = W * static_cast<long double>(f);
    const int w = std::max(1, int(newWidth));
    const int h = std::max(1, int(newHeight));
    return QSize(w, h);
}

TRaster stretchNearest(const TRaster &source, int width, int height)
{
    const bool whole = source.format() == TPixelFormat::Rgb24 || source.format() == TPixelFormat::Gray8 ||
                       source.format() == TPixelFormat::Palette8;
    // 8-bit and colour rows are written byte for byte, so their bytes may start unset; packed rows
    // are zeroed because setIndex keeps the neighbouring bits of each byte.
    TRaster out(width, height, source.format(), whole ? TRaster::Fill::Unset : TRaster::Fill::Zero);
    out.setPalette(source.palette());
    const int sw = source.width(), sh = source.height();
    std::vector<int> xs(static_cast<size_t>(width));
    // Each target column's source column is computed once; a 10-pixel row stretched to 4 reads
    // columns 0, 2, 5 and 7.
    for (int x = 0; x < width; ++x)
        xs[size_t(x)] = int(qint64(x) * sw / width);
    const bool colour = source.format() == TPixelFormat::Rgb24;
    const bool bytes = source.format() == TPixelFormat::Gray8 || source.format() == TPixelFormat::Palette8;
    for (int y = 0; y < height; ++y) {
        const int sy = int(qint64(y) * sh / height);
        const uint8_t *s = source.scanLine(sy);
        uint8_t *d = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (colour)
                std::memcpy(d + 3 * x, s + 3 * xs[size_t(x)], 3);
            else if (bytes)
                d[x] = s[xs[size_t(x)]];
            else
                out.setIndex(x, y, source.index(xs[size_t(x)], sy));
        }
    }
    return out;
}

namespace {

// For each target index, the source indexes it covers with their weights (summing to 1).
struct Span
{
    int first;
    std::vector<float> weights;
};

// Example: 5 source pixels onto 2 gives scale 2.5; target 0 covers [0, 2.5) with weights 0.4, 0.4,
// 0.2 from sources 0..2, and target 1 covers [2.5, 5) with 0.2, 0.4, 0.4 from sources 2..4.
std::vector<Span> spans(int sourceSize, int targetSize)
{
    std::vector<Span> out(static_cast<size_t>(targetSize));
    const double scale = double(sourceSize) / targetSize;
    for (int t = 0; t < targetSize; ++t) {
        const double a = t * scale, b = (t + 1) * scale;
        Span &s = out[size_t(t)];
        s.first = int(a);
        // Clamped to the last source index, so a floating-point end slightly past sourceSize never
        // reads beyond the row.
        const int last = std::min(sourceSize - 1, int(std::ceil(b)) - 1);
        for (int i = s.first; i <= last; ++i) {
            const double cover = std::min<double>(b, i + 1) - std::max<double>(a, i);
            s.weights.push_back(float(cover / scale));
        }
    }
    return out;
}

} // namespace

TRaster stretchAverage(const TRaster &source, int width, int height)
{
    const int channels = source.format() == TPixelFormat::Rgb24 ? 3 : 1;
    const int sw = source.width(), sh = source.height();
    const std::vector<Span> hs = spans(sw, width), vs = spans(sh, height);
    // Horizontal pass into floats, one source row at a time, then the vertical pass.
    std::vector<float> rows(size_t(width) * size_t(channels) * size_t(sh));
    // The buffer holds every source row at target width: width x channels x source height floats.
    for (int y = 0; y < sh; ++y) {
        const uint8_t *s = source.scanLine(y);
        float *d = rows.data() + size_t(y) * size_t(width) * size_t(channels);
        for (int x = 0; x < width; ++x) {
            const Span &span = hs[size_t(x)];
            for (int c = 0; c < channels; ++c) {
                float sum = 0;
                for (size_t k = 0; k < span.weights.size(); ++k)
                    sum += span.weights[k] * s[(size_t(span.first) + k) * size_t(channels) + size_t(c)];
                d[size_t(x) * size_t(channels) + size_t(c)] = sum;
            }
        }
    }
    TRaster out(width, height, source.format(), TRaster::Fill::Unset);
    const size_t rowFloats = size_t(width) * size_t(channels);
    for (int y = 0; y < height; ++y) {
        const Span &span = vs[size_t(y)];
        uint8_t *d = out.scanLine(y);
        for (size_t i = 0; i < rowFloats; ++i) {
            float sum = 0;
            for (size_t k = 0; k < span.weights.size(); ++k)
                sum += span.weights[k] * rows[(size_t(span.first) + k) * rowFloats + i];
            // Rounds to nearest and clamps to the byte range.
            d[i] = uint8_t(std::clamp(int(sum + 0.5f), 0, 255));
        }
    }
    return out;
}

TRaster reduce(const TRaster &source, int width, int height)
{
    // Example: a 32 x 32 colour picture (exactly 1024 pixels) takes the nearest-pixel stretch, and
    // 33 x 32 takes the averaging one.
    if (source.format() == TPixelFormat::Rgb24 && qint64(source.width()) * source.height() > 1024)
        return stretchAverage(source, width, height);
    return stretchNearest(source, width, height);
}

} // namespace Reduction
