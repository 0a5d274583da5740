/*
 * Makes the full, medium and thumbnail forms of a picture from its pixels. prepare picks a codec,
 * keeps or encodes the full bytes, then derives a medium JPEG and a bitmap thumbnail. Their sizes
 * are computed from the full size, not from the size of the pixels given.
 */
#include "catalogue/PictureStorage.h"

#include "platform/imaging/EImagingError.h"
#include "platform/imaging/Reduction.h"
#include "platform/imaging/TPictureCodec.h"

#include <QCoreApplication>

namespace PictureStorage {

bool isJpegType(const QString &typeName)
{
    QString t = typeName.trimmed();
    // A leading dot is ignored, so ".JPG" counts as JPEG.
    if (t.startsWith(QLatin1Char('.')))
        t.remove(0, 1);
    return t.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0;
}

const TPictureCodec *storingCodec(const QString &typeName)
{
    const TPictureCodec *codec = TPictureCodecs::forType(typeName);
    // A codec that only reads yields null, the same as no codec at all.
    return codec && codec->canEncode() ? codec : nullptr;
}

QSize neededSize(QSize full)
{
    // reducedSize gives nothing when the picture already fits 1024 x 768; the full size is then
    // what a decoder must produce.
    return Reduction::reducedSize(full.width(), full.height(), kMediumWidth, kMediumHeight).value_or(full);
}

Prepared prepare(const TRaster &pixels, QSize fullSize, const QString &typeName,
                 const std::optional<QByteArray> &originalBytes)
{
    // The kept bytes of a file are read back by the type's codec; new bytes need one that
    // writes.
    const TPictureCodec *codec = originalBytes ? TPictureCodecs::forType(typeName) : storingCodec(typeName);
    if (!codec)
        throw EImagingError(
            QCoreApplication::translate("PictureStorage", "Error saving picture. Type: %1").arg(typeName));
    Prepared p;
    if (originalBytes) {
        p.original = *originalBytes;
        p.keptOriginal = true;
    } else {
        p.original = codec->encode(pixels.toRgb24());
    }

    const auto medium = Reduction::reducedSize(fullSize.width(), fullSize.height(), kMediumWidth, kMediumHeight);
    // A reduced medium picture is always quality 70. Unreduced, a JPEG type gets quality 80 and
    // any other type 24-bit colour at quality 70.
    if (medium) {
        p.mediumPixels = Reduction::reduce(pixels, medium->width(), medium->height()).toJpegEncodable();
        p.medium = TPictureCodecs::encodeJpeg(p.mediumPixels, 70);
    } else if (isJpegType(typeName)) {
        p.mediumPixels = pixels.toJpegEncodable();
        p.medium = TPictureCodecs::encodeJpeg(p.mediumPixels, 80);
    } else {
        p.mediumPixels = pixels.toRgb24();
        p.medium = TPictureCodecs::encodeJpeg(p.mediumPixels, 70);
    }

    const auto thumb = Reduction::reducedSize(fullSize.width(), fullSize.height(), kThumbWidth, kThumbHeight);
    // Without reduction the thumbnail is converted to 24-bit colour; a reduced one keeps the
    // format Reduction::reduce returns.
    p.thumbnailPixels = thumb ? Reduction::reduce(pixels, thumb->width(), thumb->height()) : pixels.toRgb24();
    p.thumbnail = TPictureCodecs::bitmap().encode(p.thumbnailPixels);
    return p;
}

} // namespace PictureStorage
