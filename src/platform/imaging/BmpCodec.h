#pragma once

#include "platform/imaging/TPictureCodec.h"

#include <QCoreApplication>

class ByteReader;

// Windows bitmap files. Reads core and info headers of every size, 1/4/8-bit palette
// (black-and-white and gray palettes become those formats), 16/24/32-bit colour with or
// without bit-field masks, RLE4 and RLE8, bottom-up and top-down rows. Writes the raster's
// own format: 1, 4 or 8 bits with a palette, or 24-bit colour; rows bottom-up.
class BmpCodec : public TPictureCodec
{
    Q_DECLARE_TR_FUNCTIONS(BmpCodec)

public:
    const char *name() const override;
    TRaster decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const override;
    QByteArray encode(const TRaster &raster) const override;
    bool recognises(const QByteArray &bytes) const override;

    // A device-independent bitmap whose info header starts at the reader's position.
    // `pixelsAt` is the offset of the pixel rows in the reader, or 0 when they follow the
    // palette. In an icon the header's height counts the mask too, and the rows are
    // followed by the mask. A picture wider or higher than a valid `maxSize` is refused.
    static TRaster decodeDib(ByteReader &in, size_t pixelsAt, bool icon, QSize maxSize = {});
    // The info header, palette and rows of a DIB (no file header); `icon` doubles the
    // height and appends an all-opaque mask.
    static QByteArray encodeDib(const TRaster &raster, bool icon);
};
