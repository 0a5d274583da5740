#pragma once

#include "platform/imaging/TPictureCodec.h"

#include <QCoreApplication>

// Windows icons: reads the largest image of the file (a bitmap or a PNG image), writes a
// one-image icon of at most 256 x 256 pixels.
class IcoCodec : public TPictureCodec
{
    Q_DECLARE_TR_FUNCTIONS(IcoCodec)

public:
    const char *name() const override;
    TRaster decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const override;
    QByteArray encode(const TRaster &raster) const override;
    bool recognises(const QByteArray &bytes) const override;
};
