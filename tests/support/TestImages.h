#pragma once

#include "platform/imaging/TPictureCodec.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

Q_DECLARE_METATYPE(TPixelFormat)

// Pictures the tests encode themselves.
namespace TestImages {

// A colour picture of distinct pixels, or a two-colour picture (left half red, right
// half blue) when `halves` is set.
TRaster colour(int width, int height, bool halves = false);
TRaster gray(int width, int height);
TRaster palette8(int width, int height);

// A JPEG file with an EXIF block holding an orientation (1..8, 0 for none) and, when
// given, an original date "YYYY:MM:DD HH:MM:SS".
QByteArray withExif(const QByteArray &jpeg, int orientation, const QString &originalDate = {});

// A run-length (RLE8) bitmap file of about 1 KB whose header claims width x height.
QByteArray rleBitmapClaiming(int width, int height);
// A progressive colour JPEG (4:4:4, libjpeg's simple progression) of `picture`.
QByteArray progressiveJpeg(const TRaster &picture);
// The JPEG file with its frame header changed to claim width x height.
QByteArray claimingSize(const QByteArray &jpeg, int width, int height);

// Writes `bytes` to `path`; false on failure.
bool write(const QString &path, const QByteArray &bytes);

} // namespace TestImages
