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

// The most bytes of each stored copy a read fetches; the storage checks a value's size
// before it is fetched, and a larger copy is shown as too large rather than decoded.
// - A thumbnail within its read limit is a bitmap of at most 96 x 64 pixels: 288 bytes a
//   row in 24-bit colour, plus its headers and at most a 256-colour palette (19.5 KB).
//   The bound leaves room for any bitmap variant, so that a copy of a few more pixels
//   still reaches the decoder and is refused there as damaged; a page of a hundred
//   thumbnails stays within 26 MB.
// - A medium picture within its read limit is a baseline JPEG of at most 1280 x 960
//   pixels. At the qualities it is stored with (70, 80) such a JPEG is a fraction of
//   those pixels' raw bytes (3.7 MB); one larger than them is no medium copy this program
//   wrote.
// - The full picture's limit is a setting (section "Pictures", "OriginalReadLimitMB", in
//   millions of bytes); by default the raw bytes of the largest picture the decoders
//   accept, 100 million pixels in 24-bit colour, with a margin for the file's headers.
constexpr qint64 kThumbByteLimit = qint64(256) << 10;
constexpr qint64 kMediumByteLimit = qint64(kMediumReadLimit.width()) * kMediumReadLimit.height() * 3 + 65536;
constexpr int kDefaultOriginalReadLimitMB = 301;
// Notes of a picture, a person or an event: far more than anyone types.
constexpr qint64 kNotesByteLimit = qint64(1) << 20;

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
