#pragma once

#include "platform/imaging/TPictureCodec.h"

// Multi-page PC Paintbrush: a table of page offsets followed by PCX pages. Reads the first
// page; writes one page.
class DcxCodec : public TPictureCodec
{
public:
    const char *name() const override;
    TRaster decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const override;
    QByteArray encode(const TRaster &raster) const override;
    bool recognises(const QByteArray &bytes) const override;
};
