#pragma once

#include "platform/imaging/TPictureCodec.h"

#include <QCoreApplication>

// Truevision Targa: colour-mapped, true-colour (15/16/24/32 bits) and gray pictures,
// uncompressed or run-length encoded, with any of the four origins. Writes uncompressed
// 24-bit colour (8-bit gray for gray pictures), origin bottom-left.
class TgaCodec : public TPictureCodec
{
    Q_DECLARE_TR_FUNCTIONS(TgaCodec)

public:
    const char *name() const override;
    TRaster decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const override;
    QByteArray encode(const TRaster &raster) const override;
    bool recognises(const QByteArray &bytes) const override;
};
