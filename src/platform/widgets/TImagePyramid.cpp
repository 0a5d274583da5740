#include "platform/widgets/TImagePyramid.h"

#include <algorithm>
#include <cmath>

namespace {

// The rounded average of four 32-bit pixels, each of the four bytes on its own: red with
// blue and alpha with green are summed in 16-bit lanes, which four bytes cannot overflow.
inline quint32 average4(quint32 a, quint32 b, quint32 c, quint32 d)
{
    constexpr quint32 lanes = 0x00ff00ffu, half = 0x00020002u;
    const quint32 rb = (a & lanes) + (b & lanes) + (c & lanes) + (d & lanes) + half;
    const quint32 ag = ((a >> 8) & lanes) + ((b >> 8) & lanes) + ((c >> 8) & lanes) + ((d >> 8) & lanes) + half;
    return ((rb >> 2) & lanes) | (((ag >> 2) & lanes) << 8);
}

// Rows of a picture not in the 32-bit format are converted this many at a time, so a
// reduction never needs a converted copy of the whole picture. Even, so that the two rows
// of a block always fall into one band.
constexpr int kBandRows = 64;

} // namespace

void TImagePyramid::setSource(const QImage &source)
{
    m_source = source;
    m_reduced.clear();
}

int TImagePyramid::deepestLevel() const
{
    int k = 0;
    for (int w = m_source.width(), h = m_source.height(); w > 1 || h > 1; ++k) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    return k;
}

int TImagePyramid::levelFor(double scale) const
{
    if (m_source.isNull() || !(scale > 0.0) || scale >= 1.0)
        return 0;
    const int deepest = deepestLevel();
    int k = 0;
    while (k < deepest && std::ldexp(scale, k + 1) <= 1.0)
        ++k;
    return k;
}

const QImage &TImagePyramid::level(int k)
{
    k = std::min(k, deepestLevel());
    while (int(m_reduced.size()) < k) {
        QImage next = halved(m_reduced.empty() ? m_source : m_reduced.back());
        if (next.isNull()) {
            // Out of memory for the reduction: the caller draws from the picture itself.
            static const QImage none;
            return none;
        }
        m_reduced.push_back(std::move(next));
    }
    return k <= 0 ? m_source : m_reduced[size_t(k - 1)];
}

QList<QSize> TImagePyramid::reducedSizes() const
{
    QList<QSize> sizes;
    for (const QImage &image : m_reduced)
        sizes << image.size();
    return sizes;
}

qint64 TImagePyramid::reducedBytes() const
{
    qint64 bytes = 0;
    for (const QImage &image : m_reduced)
        bytes += image.sizeInBytes();
    return bytes;
}

QImage TImagePyramid::halved(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const int w = image.width(), h = image.height();
    const int outWidth = (w + 1) / 2, outHeight = (h + 1) / 2;
    QImage out(outWidth, outHeight, format);
    if (out.isNull())
        return {};
    const bool direct = image.format() == format;
    QImage band;
    int bandTop = 0;
    for (int y = 0; y < outHeight; ++y) {
        const int top = 2 * y, bottom = std::min(top + 1, h - 1);
        const uchar *upper, *lower;
        if (direct) {
            upper = image.constScanLine(top);
            lower = image.constScanLine(bottom);
        } else {
            if (band.isNull() || top >= bandTop + band.height()) {
                bandTop = top;
                band = image.copy(0, top, w, std::min(kBandRows, h - top)).convertToFormat(format);
                if (band.isNull())
                    return {};
            }
            upper = band.constScanLine(top - bandTop);
            lower = band.constScanLine(bottom - bandTop);
        }
        const auto *a = reinterpret_cast<const quint32 *>(upper);
        const auto *b = reinterpret_cast<const quint32 *>(lower);
        auto *o = reinterpret_cast<quint32 *>(out.scanLine(y));
        for (int x = 0; x < w / 2; ++x)
            o[x] = average4(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]);
        if (w % 2)
            o[outWidth - 1] = average4(a[w - 1], a[w - 1], b[w - 1], b[w - 1]);
    }
    return out;
}
