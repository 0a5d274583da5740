#pragma once

#include "platform/imaging/TRaster.h"

#include <functional>

// The whole-picture edits of the Edit menu. Each reads its source and returns a new
// picture; none changes its argument. Long operations report their progress (0 to 100)
// row by row through an optional callback, which may stop the work by throwing before it
// reaches 100.
namespace PictureEdits {

using Progress = std::function<void(int percent)>;

// Clockwise on the screen by any angle in degrees. An angle within 0.005 of a multiple
// of 90 (modulo 360) moves pixels exactly and keeps the pixel format. Any other angle
// gives a 24-bit colour picture as large as the rotated picture's bounding box: each of
// its pixels takes the nearest source pixel through the inverse rotation about the
// centres of both pictures, and pixels outside the source get `fill`.
TRaster rotate(const TRaster &in, double degrees, QRgb fill = qRgb(0, 0, 0), const Progress &progress = {});

// Every colour component c becomes 255 - c; palette pictures change their palette,
// gray pictures keep their format with inverted levels.
TRaster negative(const TRaster &in);

// A 3 x 3 convolution: weights row by row from the top, the weighted sum divided by the
// divisor (integer division), 0 when the sum is negative, at most 255.
struct TKernel
{
    int weights[9];
    int divisor;
};
extern const TKernel kSharpen;
extern const TKernel kSmooth;
extern const TKernel kEmboss;
// A picture narrower or lower than 3 pixels comes back unchanged. Otherwise the result
// is 24-bit colour: the outermost rows and columns copied, every inner pixel convolved.
TRaster convolve(const TRaster &in, const TKernel &kernel, const Progress &progress = {});

// The HSL lightness ((max + min) / 510 of the components) raised by `amount` (negative
// lowers it), clamped to 0..1; hue and saturation are kept. 24-bit colour result.
TRaster brightness(const TRaster &in, double amount, const Progress &progress = {});
// The sine contrast curve on the HSL lightness L: S = (sin((L - 0.5) pi) + 1) / 2 and
// L becomes L + (S - L) x strength x 0.5 (strength 1 raises contrast, -1 lowers it).
// 24-bit colour result.
TRaster contrast(const TRaster &in, int strength, const Progress &progress = {});

// grey = (299 R + 587 G + 114 B) / 1000 in integers, written to all three components of
// a 24-bit colour result.
TRaster toGrey(const TRaster &in, const Progress &progress = {});

} // namespace PictureEdits
