#pragma once

#include "platform/imaging/TRaster.h"

#include <QSize>

#include <optional>

// Reduced sizes and the two stretches that make reduced pictures.
namespace Reduction {

// The size of a W x H picture brought within BW x BH, or nothing when it fits already.
// f = BW / W when W / BW is the greater ratio, else BH / H; the sides are W x f and H x f
// truncated toward zero, computed in extended precision with f held as a double (so the
// limiting side can come out one pixel short of the bound); a side of 0 becomes 1.
std::optional<QSize> reducedSize(int width, int height, int boundWidth, int boundHeight);

// Each target pixel takes the source pixel its position falls on; any format, palette kept.
TRaster stretchNearest(const TRaster &source, int width, int height);
// Each target pixel is the area-weighted average of the source pixels under it; 24-bit
// colour and 8-bit gray only.
TRaster stretchAverage(const TRaster &source, int width, int height);
// The stretch the storage rules use: averaging for 24-bit colour pictures of more than
// 1024 pixels, nearest-pixel for all others.
TRaster reduce(const TRaster &source, int width, int height);

} // namespace Reduction
