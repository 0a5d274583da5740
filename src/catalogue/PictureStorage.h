#pragma once

#include "platform/imaging/TRaster.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

class TPictureCodec;

// The three stored forms of a picture, made from its pixels without touching any table,
// so that they can be made on any thread.
//
// - the full picture: the original file's own bytes when the caller has them (a picture
//   that comes unchanged from a file of its type), else the picture in 24-bit colour
//   encoded by its type's codec with that codec's default settings;
// - the medium picture: a baseline JPEG within 1024 x 768: quality 70, or 80 when the
//   picture is not reduced and its type is JPEG;
// - the thumbnail: a Windows bitmap within 75 x 50, in the picture's own pixel format
//   when reduced, in 24-bit colour otherwise.
namespace PictureStorage {

constexpr int kMediumWidth = 1024, kMediumHeight = 768;
constexpr int kThumbWidth = 75, kThumbHeight = 50;

// The largest stored medium picture and thumbnail that are read back: a little over their
// bounds. A stored copy whose header claims more is damaged, and is refused before its
// pixels are decoded.
constexpr QSize kMediumReadLimit(1280, 960);
constexpr QSize kThumbReadLimit(96, 64);

struct Prepared
{
    QByteArray original;
    QByteArray medium;
    QByteArray thumbnail;
    TRaster mediumPixels;      // as encoded
    TRaster thumbnailPixels;
    bool keptOriginal = false;
};

// The codec that writes the full picture of a type: none when the type has no codec or
// its codec only reads (a type shown by the viewer but never stored).
const TPictureCodec *storingCodec(const QString &typeName);

// The size a decoder needs to produce for the medium and thumbnail pictures of a picture
// whose full size is `full`.
QSize neededSize(QSize full);

// `pixels` may be a smaller decoding of a picture of `fullSize` (at least neededSize);
// the reduced sizes always come from the full size. Throws EImagingError, also when the
// type has no codec, or none that writes when the full picture has to be encoded.
Prepared prepare(const TRaster &pixels, QSize fullSize, const QString &typeName,
                 const std::optional<QByteArray> &originalBytes = std::nullopt);

bool isJpegType(const QString &typeName);

} // namespace PictureStorage
