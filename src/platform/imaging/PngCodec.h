#pragma once

#include "platform/imaging/TPictureCodec.h"

#include <QCoreApplication>

// PNG through libpng's simplified interface: gray pictures stay 8-bit gray, palette
// pictures keep their palette (8 bits), every other kind becomes 24-bit colour;
// transparency is laid on white. Writes the raster's own format (1-bit and 4-bit gray as
// 8-bit gray, 4-bit palettes as 8-bit ones).
class PngCodec : public TPictureCodec
{
    Q_DECLARE_TR_FUNCTIONS(PngCodec)

public:
    const char *name() const override;
    TRaster decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const override;
    QByteArray encode(const TRaster &raster) const override;
    bool recognises(const QByteArray &bytes) const override;
};
