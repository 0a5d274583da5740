#pragma once

#include "platform/imaging/TRaster.h"

// Whole-picture geometry: any pixel format, palette kept.
namespace RasterTransforms {
TRaster flipHorizontal(const TRaster &in);
TRaster flipVertical(const TRaster &in);
// Clockwise by 90, 180 or 270 degrees.
TRaster rotate(const TRaster &in, int degrees);
// Brings a picture stored with an EXIF orientation (1..8) upright; other values change
// nothing.
TRaster applyExifOrientation(TRaster in, int orientation);
} // namespace RasterTransforms
