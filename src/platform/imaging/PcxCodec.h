#pragma once

#include "platform/imaging/TPictureCodec.h"

#include <QCoreApplication>

// PC Paintbrush: 1-bit, 4-bit (one plane or four 1-bit planes), 8-bit with the trailing
// 256-colour palette (gray without one) and 24-bit (three planes). Writes run-length
// encoded version 5 files: 24-bit colour in three planes, 8-bit palette or gray with the
// trailing palette, 1-bit black and white.
class PcxCodec : public TPictureCodec
{
    Q_DECLARE_TR_FUNCTIONS(PcxCodec)

public:
    const char *name() const override;
    TRaster decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const override;
    QByteArray encode(const TRaster &raster) const override;
    bool recognises(const QByteArray &bytes) const override;
};
