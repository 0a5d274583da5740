#pragma once

#include "platform/imaging/TRaster.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>

// What a decoder may do instead of giving the full picture.
struct TDecodeOptions
{
    // When set, the decoder may return a smaller picture of the same proportions, as long
    // as it is at least as wide and as high as this gives for the picture's full size.
    std::function<QSize(QSize full)> sizeNeeded;
    // When valid, a file whose header gives a wider or higher picture is refused as
    // damaged before anything is allocated for its pixels: for places that only ever hold
    // pictures within a known bound.
    QSize maxSize;
};

// Facts a decoder found besides the pixels.
struct TDecodeInfo
{
    int fullWidth = 0;    // the upright picture's size before any scaled decoding
    int fullHeight = 0;
    QString originalDate; // a camera's "YYYY:MM:DD HH:MM:SS", when the file has one
};

// One file format: decodes complete files into rasters and encodes rasters into
// complete files. Every decoder checks the pixel budget and the caller's maximum size from
// the header before allocating, and turns any malformed input into EImagingError.
class TPictureCodec
{
public:
    virtual ~TPictureCodec();
    virtual const char *name() const = 0;
    virtual TRaster decode(const QByteArray &bytes, const TDecodeOptions &options = {},
                           TDecodeInfo *info = nullptr) const = 0;
    virtual bool canEncode() const { return true; }
    virtual QByteArray encode(const TRaster &raster) const = 0;
    // Whether the bytes begin as a file of this format does.
    virtual bool recognises(const QByteArray &bytes) const = 0;
};

// The codecs by type name, without regard to case and with a leading "." removed:
// "jpeg"/"jpg", "bmp", "ico", "pcx"/"pcc", "dcx", "png", "tga"/"vst"/"afi", "tif"/"tiff".
// "emf"/"wmf" name Windows metafiles, which have no renderer here: none. Every other name,
// the empty one included: none.
namespace TPictureCodecs {
const TPictureCodec *forType(const QString &typeName);
// forType, and for viewing also the portable pixmap family ("pbm", "pgm", "ppm", "pnm").
const TPictureCodec *forViewing(const QString &typeName);
const TPictureCodec &jpeg();
const TPictureCodec &bitmap();
// JPEG at a given quality: baseline, standard tables, 4:2:0 for colour.
QByteArray encodeJpeg(const TRaster &raster, int quality);
} // namespace TPictureCodecs
