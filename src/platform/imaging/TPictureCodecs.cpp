/*
 * Maps type names to a fixed set of codec objects. Each codec is one const object with static
 * lifetime, so every lookup for a format returns the same pointer, which callers never own or
 * delete. Names are normalised before comparison, and forViewing adds the portable pixmap codec
 * only after forType finds nothing.
 */
#include "platform/imaging/TPictureCodec.h"

#include "platform/imaging/BmpCodec.h"
#include "platform/imaging/DcxCodec.h"
#include "platform/imaging/IcoCodec.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/PcxCodec.h"
#include "platform/imaging/PngCodec.h"
#include "platform/imaging/PnmCodec.h"
#include "platform/imaging/TgaCodec.h"
#include "platform/imaging/TiffCodec.h"

TPictureCodec::~TPictureCodec() = default;

namespace {
const JpegCodec g_jpeg;
const BmpCodec g_bmp;
const IcoCodec g_ico;
const PcxCodec g_pcx;
const DcxCodec g_dcx;
const PngCodec g_png;
const TgaCodec g_tga;
const TiffCodec g_tiff;
const PnmCodec g_pnm;

// Trims, lowercases and removes one leading dot, so " .JPG " becomes "jpg" while "..jpg" keeps a
// dot and matches nothing.
QString normalised(const QString &typeName)
{
    QString t = typeName.trimmed().toLower();
    if (t.startsWith(QLatin1Char('.')))
        t.remove(0, 1);
    return t;
}
} // namespace

namespace TPictureCodecs {

const TPictureCodec *forType(const QString &typeName)
{
    const QString t = normalised(typeName);
    if (t == QLatin1String("jpeg") || t == QLatin1String("jpg"))
        return &g_jpeg;
    if (t == QLatin1String("bmp"))
        return &g_bmp;
    if (t == QLatin1String("ico"))
        return &g_ico;
    if (t == QLatin1String("pcx") || t == QLatin1String("pcc"))
        return &g_pcx;
    if (t == QLatin1String("dcx"))
        return &g_dcx;
    if (t == QLatin1String("png"))
        return &g_png;
    if (t == QLatin1String("tga") || t == QLatin1String("vst") || t == QLatin1String("afi"))
        return &g_tga;
    if (t == QLatin1String("tif") || t == QLatin1String("tiff"))
        return &g_tiff;
    // "emf" and "wmf" name Windows metafiles, which have no renderer here.
    return nullptr;
}

const TPictureCodec *forViewing(const QString &typeName)
{
    if (const TPictureCodec *c = forType(typeName))
        return c;
    const QString t = normalised(typeName);
    if (t == QLatin1String("pbm") || t == QLatin1String("pgm") || t == QLatin1String("ppm") || t == QLatin1String("pnm"))
        return &g_pnm;
    return nullptr;
}

// jpeg and bitmap return the same objects that forType gives for "jpg" and "bmp".
const TPictureCodec &jpeg()
{
    return g_jpeg;
}

const TPictureCodec &bitmap()
{
    return g_bmp;
}

QByteArray encodeJpeg(const TRaster &raster, int quality)
{
    return JpegCodec::encodeAt(raster, quality);
}

} // namespace TPictureCodecs
