/*
 * Implements the PictureEdits operations. Most of them work on a 24-bit copy made by asRgb and
 * report progress through a TRowProgress that lives as long as their row loop. brightness and
 * contrast share changeLightness and differ only in the function they apply to each pixel's HSL
 * lightness. negative instead keeps the input format by inverting bits or palette entries.
 */
#include "platform/imaging/PictureEdits.h"

#include "platform/imaging/RasterTransforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>

namespace {

// Reports a row count as a percent, once per change of the percent, and 100 at the end.
class TRowProgress
{
public:
    TRowProgress(const PictureEdits::Progress &progress, int rows) : m_progress(progress), m_rows(rows)
    {
        report(0);
    }
    // The end is reported only when the work got there: a progress callback that stopped
    // the work by throwing is not called again while that unwinds.
    ~TRowProgress()
    {
        // m_unwinding holds the number of exceptions in flight at construction. A higher number
        // here means this object is being destroyed by a throw, so 100 is not reported.
        if (std::uncaught_exceptions() == m_unwinding)
            report(100);
    }
    // qint64 keeps y x 100 from overflowing. With 200 rows, rows 0 and 1 report 0 and row 2
    // reports 1.
    void row(int y) { report(m_rows > 0 ? int(qint64(y) * 100 / m_rows) : 0); }

private:
    void report(int percent)
    {
        // Repeated percents are dropped, so a picture of any height makes at most 101 calls, and
        // the first 0 gets through because m_last starts at -1.
        if (!m_progress || percent == m_last)
            return;
        m_last = percent;
        m_progress(percent);
    }
    // Only a reference is held, so the Progress must outlive this object.
    const PictureEdits::Progress &m_progress;
    int m_rows;
    int m_last = -1;
    int m_unwinding = std::uncaught_exceptions();
};

TRaster asRgb(const TRaster &in)
{
    return in.format() == TPixelFormat::Rgb24 ? in : in.toRgb24();
}

uint8_t toByte(double unit)
{
    // Rounds half up and clamps: 0.5 becomes floor(127.5 + 0.5) = 128, and 1.2 becomes 255.
    return uint8_t(std::clamp(std::floor(unit * 255.0 + 0.5), 0.0, 255.0));
}

// Applies `change` to the HSL lightness of every pixel, keeping hue and saturation. In
// HSL every component is min + (c - min) / chroma x chroma' of the same hue, so the new
// components follow from the old ones without going through the hue.
template <typename Change>
TRaster changeLightness(const TRaster &source, Change change, const PictureEdits::Progress &progress)
{
    TRaster out = asRgb(source);
    TRowProgress rows(progress, out.height());
    for (int y = 0; y < out.height(); ++y) {
        rows.row(y);
        uint8_t *p = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, p += 3) {
            const int hi = std::max({p[0], p[1], p[2]});
            const int lo = std::min({p[0], p[1], p[2]});
            const double l = (hi + lo) / 510.0;
            const double l2 = std::clamp(change(l), 0.0, 1.0);
            // A gray pixel has no hue, so all three components take the new lightness.
            if (hi == lo) {
                p[0] = p[1] = p[2] = toByte(l2);
                continue;
            }
            const double chroma = (hi - lo) / 255.0;
            // Here hi > lo, so l lies strictly between 0 and 1 and the denominator is above 0.
            const double saturation = chroma / (1.0 - std::abs(2.0 * l - 1.0));
            const double chroma2 = (1.0 - std::abs(2.0 * l2 - 1.0)) * saturation;
            const double lo2 = l2 - chroma2 / 2.0;
            for (int c = 0; c < 3; ++c)
                p[c] = toByte(lo2 + (p[c] - lo) / 255.0 / chroma * chroma2);
        }
    }
    return out;
}

} // namespace

namespace PictureEdits {

// The weights of kSharpen and kSmooth sum to their divisors (25 and 47), and those of kEmboss sum
// to 1, so flat areas stay unchanged.
const TKernel kSharpen{{-1, -2, -1, -2, 37, -2, -1, -2, -1}, 25};
const TKernel kSmooth{{1, 2, 1, 2, 35, 2, 1, 2, 1}, 47};
const TKernel kEmboss{{-1, -1, 0, -1, 1, 1, 0, 1, 1}, 1};

TRaster rotate(const TRaster &in, double degrees, QRgb fill, const Progress &progress)
{
    // fmod keeps the sign of its argument, so -90 becomes -90 + 360 = 270.
    double reduced = std::fmod(degrees, 360.0);
    if (reduced < 0)
        reduced += 360.0;
    const double whole = std::round(reduced);
    // An angle of 90.004 takes the exact path as 90. An angle of 359.997 rounds to 360 and returns
    // the input untouched.
    if (std::abs(reduced - whole) <= 0.005 && int(whole) % 90 == 0) {
        // Never calls row, so the callback sees only 0 and then 100.
        TRowProgress rows(progress, 1);
        return int(whole) % 360 == 0 ? in : RasterTransforms::rotate(in, int(whole));
    }
    if (in.isEmpty())
        return in;

    const TRaster src = asRgb(in);
    const double radians = reduced * std::numbers::pi / 180.0;
    const double cosA = std::cos(radians), sinA = std::sin(radians);
    const int w = src.width(), h = src.height();
    // The bounding box of the turned picture: 100 x 50 at 30 degrees gives round(86.6 + 25) = 112
    // by round(50 + 43.3) = 93.
    const int outW = std::max(1, int(std::lround(w * std::abs(cosA) + h * std::abs(sinA))));
    const int outH = std::max(1, int(std::lround(w * std::abs(sinA) + h * std::abs(cosA))));
    TRaster out(outW, outH, TPixelFormat::Rgb24);
    const double srcCx = (w - 1) / 2.0, srcCy = (h - 1) / 2.0;
    const double outCx = (outW - 1) / 2.0, outCy = (outH - 1) / 2.0;
    const uint8_t fillRgb[3] = {uint8_t(qRed(fill)), uint8_t(qGreen(fill)), uint8_t(qBlue(fill))};
    TRowProgress rows(progress, outH);
    for (int y = 0; y < outH; ++y) {
        rows.row(y);
        uint8_t *d = out.scanLine(y);
        const double dy = y - outCy;
        for (int x = 0; x < outW; ++x, d += 3) {
            // With rows growing downwards, the matrix (cos -sin; sin cos) turns clockwise
            // on the screen; its transpose turns back.
            const double dx = x - outCx;
            // Adding 0.5 and taking the floor picks the nearest source pixel.
            const double sx = std::floor(dx * cosA + dy * sinA + srcCx + 0.5);
            const double sy = std::floor(-dx * sinA + dy * cosA + srcCy + 0.5);
            if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                std::memcpy(d, fillRgb, 3);
            else
                std::memcpy(d, src.scanLine(int(sy)) + 3 * int(sx), 3);
        }
    }
    return out;
}

TRaster negative(const TRaster &in)
{
    TRaster out = in;
    switch (in.format()) {
    case TPixelFormat::Palette4:
    case TPixelFormat::Palette8: {
        // Only the palette changes; the pixel indices stay as they are.
        QList<QRgb> palette = in.palette();
        for (QRgb &c : palette)
            c = qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
        out.setPalette(palette);
        return out;
    }
    case TPixelFormat::Rgb24:
    case TPixelFormat::Gray8:
    case TPixelFormat::BlackWhite1:
    case TPixelFormat::Gray4:
        // Inverting every bit of a packed row inverts every level; the padding bits are
        // never read.
        for (int y = 0; y < out.height(); ++y) {
            uint8_t *p = out.scanLine(y);
            for (int i = 0; i < out.bytesPerLine(); ++i)
                p[i] = uint8_t(~p[i]);
        }
        return out;
    }
    // Any format not listed above comes back as an unchanged copy.
    return out;
}

TRaster convolve(const TRaster &in, const TKernel &kernel, const Progress &progress)
{
    // The input is returned as it is, in its own format.
    if (in.width() < 3 || in.height() < 3)
        return in;
    const TRaster src = asRgb(in);
    TRaster out = src;   // the border stays as it is
    const int w = src.width(), h = src.height();
    TRowProgress rows(progress, h);
    for (int y = 1; y < h - 1; ++y) {
        rows.row(y);
        const uint8_t *lines[3] = {src.scanLine(y - 1), src.scanLine(y), src.scanLine(y + 1)};
        uint8_t *d = out.scanLine(y);
        for (int x = 1; x < w - 1; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int ky = 0; ky < 3; ++ky)
                    for (int kx = 0; kx < 3; ++kx)
                        sum += kernel.weights[ky * 3 + kx] * lines[ky][3 * (x - 1 + kx) + c];
                // Integer division truncates. With kSharpen, a centre of 100 among neighbours of
                // 90 gives (3700 - 1080) / 25 = 104.
                d[3 * x + c] = sum < 0 ? 0 : uint8_t(std::min(sum / kernel.divisor, 255));
            }
        }
    }
    return out;
}

TRaster brightness(const TRaster &in, double amount, const Progress &progress)
{
    // `amount` is in lightness units: 0.1 raises a lightness of 0.4 to 0.5.
    return changeLightness(in, [amount](double l) { return l + amount; }, progress);
}

TRaster contrast(const TRaster &in, int strength, const Progress &progress)
{
    const double k = strength;
    return changeLightness(
        in,
        [k](double l) {
            // At L = 0.5, S = 0.5 and nothing moves. At L = 0.25, S is about 0.146, and strength 1
            // gives 0.25 + (0.146 - 0.25) x 0.5, about 0.198.
            const double s = (std::sin((l - 0.5) * std::numbers::pi) + 1.0) / 2.0;
            return l + (s - l) * k * 0.5;
        },
        progress);
}

TRaster toGrey(const TRaster &in, const Progress &progress)
{
    TRaster out = asRgb(in);
    TRowProgress rows(progress, out.height());
    for (int y = 0; y < out.height(); ++y) {
        rows.row(y);
        uint8_t *p = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, p += 3) {
            // The weights sum to 1000, so pure red (255, 0, 0) gives 76 and white gives 255.
            const int grey = std::min((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000, 255);
            p[0] = p[1] = p[2] = uint8_t(grey);
        }
    }
    return out;
}

} // namespace PictureEdits
