#pragma once

#include "platform/imaging/TPictureCodec.h"

#include <QCoreApplication>

// The portable pixmap family (PBM, PGM, PPM in text and binary form), for viewing only.
class PnmCodec : public TPictureCodec
{
    Q_DECLARE_TR_FUNCTIONS(PnmCodec)

public:
    const char *name() const override;
    TRaster decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const override;
    bool canEncode() const override { return false; }
    QByteArray encode(const TRaster &raster) const override;
    bool recognises(const QByteArray &bytes) const override;
};
