#include "platform/imaging/TgaCodec.h"

#include "platform/imaging/ByteReader.h"

namespace {

QRgb colourOf(const uint8_t *p, int bits)
{
    switch (bits) {
    case 15:
    case 16: {
        const int v = p[0] | (p[1] << 8);
        return qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
    }
    case 24:
    case 32: return qRgb(p[2], p[1], p[0]);
    default: return qRgb(p[0], p[0], p[0]);
    }
}

} // namespace

const char *TgaCodec::name() const
{
    return "Targa";
}

bool TgaCodec::recognises(const QByteArray &bytes) const
{
    // Targa files have no signature; the header's fields must make sense.
    if (bytes.size() < 18)
        return false;
    const int type = uint8_t(bytes[2]);
    const int depth = uint8_t(bytes[16]);
    return (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) &&
           (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

TRaster TgaCodec::decode(const QByteArray &bytes, const TDecodeOptions &, TDecodeInfo *info) const
{
    ByteReader in(bytes, "Targa");
    const int idLength = in.u8();
    const int mapType = in.u8();
    const int type = in.u8();
    const int mapFirst = in.u16le();
    const int mapLength = in.u16le();
    const int mapBits = in.u8();
    in.skip(4);
    const int width = in.u16le();
    const int height = in.u16le();
    const int depth = in.u8();
    const int descriptor = in.u8();

    const int kind = type & 7;   // 1 colour-mapped, 2 true colour, 3 gray
    const bool rle = type & 8;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        in.fail(QStringLiteral("image type %1.").arg(type));
    if (kind == 1 && (mapType != 1 || depth != 8))
        in.fail(QStringLiteral("a colour-mapped picture needs a colour map and 8-bit indexes."));
    if (kind == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        in.fail(QStringLiteral("%1 bits per true-colour pixel.").arg(depth));
    if (kind == 3 && depth != 8 && depth != 16)
        in.fail(QStringLiteral("%1 bits per gray pixel.").arg(depth));
    TImagingLimits::check(width, height);
    if (info) {
        info->fullWidth = width;
        info->fullHeight = height;
    }
    in.skip(size_t(idLength));

    QList<QRgb> palette;
    if (mapType == 1) {
        if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
            in.fail(QStringLiteral("colour map entries of %1 bits.").arg(mapBits));
        const int entryBytes = (mapBits + 7) / 8;
        const uint8_t *map = in.take(size_t(mapLength) * size_t(entryBytes));
        if (kind == 1) {
            if (mapFirst + mapLength > 256 || mapLength == 0)
                in.fail(QStringLiteral("a colour map of %1 entries from %2.").arg(mapLength).arg(mapFirst));
            palette = QList<QRgb>(mapFirst, qRgb(0, 0, 0));
            for (int i = 0; i < mapLength; ++i)
                palette << colourOf(map + i * entryBytes, mapBits);
        }
    }

    const TPixelFormat format = kind == 1 ? TPixelFormat::Palette8 : kind == 3 ? TPixelFormat::Gray8 : TPixelFormat::Rgb24;
    TRaster out(width, height, format);
    out.setPalette(palette);
    const int pixelBytes = (depth + 7) / 8;
    const bool topDown = descriptor & 0x20;
    const bool rightToLeft = descriptor & 0x10;
    const qint64 total = qint64(width) * height;
    if (!rle && qint64(in.remaining()) < total * pixelBytes)
        in.truncated();

    qint64 done = 0;
    auto store = [&](const uint8_t *p) {
        const int line = int(done / width);
        const int col = int(done % width);
        const int y = topDown ? line : height - 1 - line;
        const int x = rightToLeft ? width - 1 - col : col;
        if (kind == 2) {
            const QRgb c = colourOf(p, depth);
            uint8_t *d = out.scanLine(y) + 3 * x;
            d[0] = uint8_t(qRed(c));
            d[1] = uint8_t(qGreen(c));
            d[2] = uint8_t(qBlue(c));
        } else {
            int v = p[0];
            if (kind == 1 && v >= palette.size())
                v = int(palette.size()) - 1;
            out.setIndex(x, y, v);
        }
        ++done;
    };
    while (done < total) {
        if (!rle) {
            store(in.take(size_t(pixelBytes)));
            continue;
        }
        const int header = in.u8();
        const int count = (header & 0x7f) + 1;
        if (header & 0x80) {
            const uint8_t *p = in.take(size_t(pixelBytes));
            for (int i = 0; i < count && done < total; ++i)
                store(p);
        } else {
            for (int i = 0; i < count && done < total; ++i)
                store(in.take(size_t(pixelBytes)));
        }
    }
    return out;
}

QByteArray TgaCodec::encode(const TRaster &source) const
{
    const TRaster raster = source.toJpegEncodable();
    if (raster.isEmpty())
        throw EImagingError(QStringLiteral("There is no picture to save."));
    if (raster.width() > 65535 || raster.height() > 65535)
        throw EImagingError(QStringLiteral("A Targa picture can be at most 65535 pixels wide and high."));
    const bool gray = raster.format() == TPixelFormat::Gray8;
    QByteArray out;
    ByteWriter::u8(out, 0);
    ByteWriter::u8(out, 0);
    ByteWriter::u8(out, gray ? 3 : 2);
    out.append(5, '\0');
    ByteWriter::u16le(out, 0);
    ByteWriter::u16le(out, 0);
    ByteWriter::u16le(out, uint16_t(raster.width()));
    ByteWriter::u16le(out, uint16_t(raster.height()));
    ByteWriter::u8(out, gray ? 8 : 24);
    ByteWriter::u8(out, 0);
    for (int y = raster.height() - 1; y >= 0; --y) {
        const uint8_t *s = raster.scanLine(y);
        if (gray) {
            out.append(reinterpret_cast<const char *>(s), raster.width());
            continue;
        }
        for (int x = 0; x < raster.width(); ++x) {
            out.append(char(s[3 * x + 2]));
            out.append(char(s[3 * x + 1]));
            out.append(char(s[3 * x]));
        }
    }
    return out;
}
