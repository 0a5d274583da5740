/*
 * Reads the largest image named in an icon file's directory and writes one-image icons.
 * readDirectory picks the image and checks that it lies inside the file. decode hands PNG-encoded
 * images to PngCodec and the rest to BmpCodec::decodeDib as an icon DIB. encode wraps
 * BmpCodec::encodeDib's 24-bit output in a header and one directory entry.
 */
#include "platform/imaging/IcoCodec.h"

#include "platform/imaging/BmpCodec.h"
#include "platform/imaging/ByteReader.h"
#include "platform/imaging/PngCodec.h"

namespace {

// Where one image of the file lies.
struct IconImage
{
    uint32_t at = 0, size = 0;
};

// The header and the directory: the largest image (the first of equal ones), checked to
// lie inside the file.
IconImage readDirectory(ByteReader &in)
{
    // A reserved zero word, then type 1; the || stops reading at the first mismatch.
    if (in.u16le() != 0 || in.u16le() != 1)
        in.fail(QCoreApplication::translate("IcoCodec", "it does not start as an icon does."));
    const int count = in.u16le();
    if (count == 0)
        in.fail(QCoreApplication::translate("IcoCodec", "it holds no image."));
    IconImage best;
    qint64 bestArea = -1;
    for (int i = 0; i < count; ++i) {
        const uint8_t *e = in.take(16);
        // Each entry is 16 bytes: width and height bytes where 0 stands for 256, then the image's
        // size at byte 8 and its offset at byte 12, both little-endian.
        const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        const uint32_t size = uint32_t(e[8] | (e[9] << 8) | (e[10] << 16)) | (uint32_t(e[11]) << 24);
        const uint32_t at = uint32_t(e[12] | (e[13] << 8) | (e[14] << 16)) | (uint32_t(e[15]) << 24);
        // Strictly greater, so among equal areas the first entry is kept.
        if (qint64(w) * h > bestArea) {
            bestArea = qint64(w) * h;
            best = {at, size};
        }
    }
    // Checked without overflow: the offset must lie inside the file first, then the size is
    // checked against what remains after it.
    if (best.at >= in.size() || best.size > in.size() - best.at || best.size < 8)
        in.fail(QCoreApplication::translate("IcoCodec", "its image lies outside the file."));
    return best;
}

} // namespace

const char *IcoCodec::name() const
{
    return "Windows icon";
}

bool IcoCodec::recognises(const QByteArray &bytes) const
{
    // The reserved zero word and type 1, little-endian, and room for the six-byte header.
    return bytes.size() >= 6 && bytes.startsWith(QByteArray("\0\0\1\0", 4));
}

TRaster IcoCodec::decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const
{
    ByteReader in(bytes, QT_TRANSLATE_NOOP("ByteReader", "icon"));
    const IconImage largest = readDirectory(in);
    const QByteArray image = bytes.mid(qsizetype(largest.at), qsizetype(largest.size));
    PngCodec png;
    if (png.recognises(image))
        return png.decode(image, options, info);
    ByteReader dib(image, QT_TRANSLATE_NOOP("ByteReader", "icon"));
    // Offset 0 means the rows follow the palette. The info sizes below come from the decoded
    // raster, since this path has no header read of its own.
    TRaster r = BmpCodec::decodeDib(dib, 0, true, options.maxSize);
    if (info) {
        info->fullWidth = r.width();
        info->fullHeight = r.height();
    }
    return r;
}

QByteArray IcoCodec::encode(const TRaster &source) const
{
    // Always written as 24-bit colour, whatever the source format.
    const TRaster raster = source.format() == TPixelFormat::Rgb24 ? source : source.toRgb24();
    if (raster.isEmpty())
        throw EImagingError(tr("There is no picture to save."));
    if (raster.width() > 256 || raster.height() > 256)
        throw EImagingError(tr("An icon can be at most 256 x 256 pixels; this picture is %1 x %2.")
                                .arg(raster.width())
                                .arg(raster.height()));
    const QByteArray dib = BmpCodec::encodeDib(raster, true);
    QByteArray out;
    ByteWriter::u16le(out, 0);
    ByteWriter::u16le(out, 1);
    ByteWriter::u16le(out, 1);
    // A side of 256 is stored as 0 (256 & 0xff), which readDirectory reads back as 256.
    ByteWriter::u8(out, uint8_t(raster.width() & 0xff));
    ByteWriter::u8(out, uint8_t(raster.height() & 0xff));
    ByteWriter::u8(out, 0);
    ByteWriter::u8(out, 0);
    ByteWriter::u16le(out, 1);
    ByteWriter::u16le(out, 24);
    ByteWriter::u32le(out, uint32_t(dib.size()));
    // The image starts right after the 6-byte header and the single 16-byte entry.
    ByteWriter::u32le(out, 6 + 16);
    out.append(dib);
    return out;
}
