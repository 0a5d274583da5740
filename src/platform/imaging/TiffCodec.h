#pragma once

#include "platform/imaging/TPictureCodec.h"

#include <QCoreApplication>

// TIFF through libtiff: reads the first page of any kind libtiff can turn into colour
// (gray pictures stay gray when they are 8-bit), writes 24-bit colour or 8-bit gray with
// LZW compression.
class TiffCodec : public TPictureCodec
{
    Q_DECLARE_TR_FUNCTIONS(TiffCodec)

public:
    const char *name() const override;
    TRaster decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const override;
    QByteArray encode(const TRaster &raster) const override;
    bool recognises(const QByteArray &bytes) const override;
};
