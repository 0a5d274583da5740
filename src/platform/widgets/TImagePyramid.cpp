/*
 * Builds and caches smaller copies of a picture, each level halving the previous one's sides, for
 * drawing at a reduced scale. levelFor() picks the level for a scale, and level() returns it.
 * level() builds a level from the nearest smaller cached level below it, or from the source, and
 * keeps at most two reduced levels with the most recently used last. reduced() averages blocks of
 * pixels, summing the four channels of many pixels in one 64-bit integer. setSource() empties the
 * cache.
 */
#include "platform/widgets/TImagePyramid.h"

#include <algorithm>
#include <cmath>

namespace {

// A 32-bit pixel's four bytes spread into 16-bit lanes (blue, red, green, alpha from the
// lowest), so that the pixels of a block of up to 16 x 16 can be summed in one integer.
inline quint64 spread(quint32 p)
{
    // Lane 0 holds bits 0 to 7, lane 1 bits 16 to 23, lane 2 bits 8 to 15 and lane 3 bits 24 to
    // 31. A 16 x 16 block sums to at most 256 x 255 = 65280, which fits in 16 bits.
    return quint64(p & 0x00ff00ffu) | (quint64((p >> 8) & 0x00ff00ffu) << 32);
}

constexpr int kMaxFactor = 16;

// Rows of a picture not in the 32-bit format are converted this many at a time, so a
// reduction never needs a converted copy of the whole picture.
constexpr int kBandRows = 64;

} // namespace

void TImagePyramid::setSource(const QImage &source)
{
    m_source = source;
    m_kept.clear();
}

int TImagePyramid::deepestLevel() const
{
    int k = 0;
    // Sides are halved, rounding up, until both are 1: for 5 x 3, the steps give 3 x 2, 2 x 1 and
    // 1 x 1, so the deepest level is 3.
    for (int w = m_source.width(), h = m_source.height(); w > 1 || h > 1; ++k) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    return k;
}

int TImagePyramid::levelFor(double scale) const
{
    // A NaN scale fails the scale > 0.0 test, so it maps to level 0 like a scale of zero or less.
    if (m_source.isNull() || !(scale > 0.0) || scale >= 1.0)
        return 0;
    const int deepest = deepestLevel();
    int k = 0;
    // Picks the smallest level that is still at least the requested scale. For a scale of 0.3 it
    // gives 1 (half size). For 0.25 it gives 2, where 0.25 x 4 is exactly 1.
    while (k < deepest && std::ldexp(scale, k + 1) <= 1.0)
        ++k;
    return k;
}

const QImage &TImagePyramid::level(int k)
{
    k = std::clamp(k, 0, deepestLevel());
    if (k == 0)
        return m_source;
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [k](const Level &l) { return l.k == k; });
    if (kept != m_kept.end()) {
        // The found level is rotated to the back, so the front is always the least recently used.
        std::rotate(kept, kept + 1, m_kept.end());
        return m_kept.back().image;
    }
    const QImage *from = &m_source;
    int fromK = 0;
    // Starts from the deepest kept level above k. With level 2 kept and level 4 asked for, the
    // factor is 1 << 2 = 4 instead of 16 from the source.
    for (const Level &l : m_kept)
        if (l.k < k && l.k > fromK) {
            from = &l.image;
            fromK = l.k;
        }
    QImage made = reduced(*from, 1 << (k - fromK));
    if (made.isNull()) {
        static const QImage none;
        // A failed reduction returns a shared null image, and nothing is cached for it.
        return none;
    }
    // Adding a level may drop the front entry or move the vector, so a reference returned by an
    // earlier call may not survive this one.
    if (m_kept.size() == 2)
        m_kept.erase(m_kept.begin());
    m_kept.push_back({k, std::move(made)});
    return m_kept.back().image;
}

QList<QSize> TImagePyramid::reducedSizes() const
{
    std::vector<Level> byLevel = m_kept;
    std::sort(byLevel.begin(), byLevel.end(), [](const Level &a, const Level &b) { return a.k < b.k; });
    QList<QSize> sizes;
    for (const Level &l : byLevel)
        sizes << l.image.size();
    return sizes;
}

qint64 TImagePyramid::reducedBytes() const
{
    qint64 bytes = 0;
    for (const Level &l : m_kept)
        bytes += l.image.sizeInBytes();
    return bytes;
}

QImage TImagePyramid::reduced(const QImage &image, int factor)
{
    if (image.isNull() || factor < 1)
        return {};
    // Sixteen bits a byte hold the sum of 16 x 16 pixels; larger factors go in steps.
    if (factor > kMaxFactor)
        return reduced(reduced(image, kMaxFactor), factor / kMaxFactor);
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const int w = image.width(), h = image.height();
    const int outWidth = (w + factor - 1) / factor, outHeight = (h + factor - 1) / factor;
    QImage out(outWidth, outHeight, format);
    if (out.isNull())
        return {};
    int shift = 0;
    // shift is the smallest power of two covering the factor, so for factor 4, shift 2 sends x = 0
    // to 3 into column 0.
    while ((1 << shift) < factor)
        ++shift;
    const bool direct = image.format() == format;
    QImage band;
    int bandTop = 0;
    std::vector<quint64> sums(static_cast<size_t>(outWidth));
    for (int oy = 0; oy < outHeight; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        const int top = oy * factor, rows = std::min(factor, h - top);
        for (int y = top; y < top + rows; ++y) {
            const uchar *line;
            if (direct) {
                line = image.constScanLine(y);
            } else {
                // Rows are read from the top down, so a band of up to 64 converted rows is
                // replaced only when y runs past its end.
                if (band.isNull() || y >= bandTop + band.height()) {
                    bandTop = y;
                    band = image.copy(0, y, w, std::min(kBandRows, h - y)).convertToFormat(format);
                    if (band.isNull())
                        return {};
                }
                line = band.constScanLine(y - bandTop);
            }
            const auto *p = reinterpret_cast<const quint32 *>(line);
            for (int x = 0; x < w; ++x)
                sums[size_t(x >> shift)] += spread(p[x]);
        }
        auto *o = reinterpret_cast<quint32 *>(out.scanLine(oy));
        for (int ox = 0; ox < outWidth; ++ox) {
            // An edge block may hold fewer pixels: with w = 10 and factor 4, the last column spans
            // 2 pixels. Adding n / 2 rounds each lane's average to the nearest value.
            const quint64 n = quint64(std::min(factor, w - ox * factor) * rows), s = sums[size_t(ox)];
            const auto lane = [&](int i) { return quint32((((s >> (16 * i)) & 0xffff) + n / 2) / n); };
            // Lanes go back to the byte positions spread() took them from, which restores the
            // pixel's layout.
            o[ox] = lane(0) | (lane(1) << 16) | (lane(2) << 8) | (lane(3) << 24);
        }
    }
    return out;
}
