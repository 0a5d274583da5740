#pragma once

#include "platform/imaging/TPictureCodec.h"

#include <QCoreApplication>

// JPEG: decodes baseline and progressive files (8-bit gray, colour, CMYK), at 1/2, 1/4 or
// 1/8 scale when the caller needs no more, and turns the picture upright by its EXIF
// orientation. Encodes 8-bit gray or colour (other formats are converted first) as
// baseline JPEG with the standard tables, 4:2:0 for colour.
class JpegCodec : public TPictureCodec
{
    Q_DECLARE_TR_FUNCTIONS(JpegCodec)

public:
    static constexpr int kDefaultQuality = 80;

    const char *name() const override;
    TRaster decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const override;
    QByteArray encode(const TRaster &raster) const override;
    bool recognises(const QByteArray &bytes) const override;
    static QByteArray encodeAt(const TRaster &raster, int quality);
};
