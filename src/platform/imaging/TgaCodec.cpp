/*
 * Decodes Targa pictures into a TRaster and encodes rasters as uncompressed Targa. decode reads in
 * a fixed order through one ByteReader. readHeader checks the 18-byte header and skips the image
 * ID. readColourMap consumes the colour map. readPixels then feeds each stored pixel, raw or
 * run-length, to a PixelSink, which uses the descriptor's origin bits to turn storage order into
 * rows and columns. Colour-mapped pictures become 8-bit indexes with a palette, gray ones 8-bit
 * gray, the rest 24-bit colour; encode writes a bottom-left-origin header and then the rows from
 * the last up, in blue, green, red order.
 */
#include "platform/imaging/TgaCodec.h"

#include "platform/imaging/ByteReader.h"

namespace {

// Turns one stored pixel of the given bit depth into a colour. 15- and 16-bit pixels are
// little-endian with five bits each of red, green and blue, scaled to 0..255: the bytes 0x1F, 0x7C
// give 0x7C1F, so red 31 becomes 255, green 0 stays 0 and blue 31 becomes 255. 24- and 32-bit
// pixels are stored blue, green, red; any other depth is read as one gray byte.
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

// The fields of the 18-byte header, checked.
struct TgaHeader
{
    int mapType = 0, mapFirst = 0, mapLength = 0, mapBits = 0;
    int kind = 0;   // 1 colour-mapped, 2 true colour, 3 gray
    bool rle = false;
    // depth is in bits per pixel as stored in the file.
    int width = 0, height = 0, depth = 0;
    bool topDown = false, rightToLeft = false;
    // Bytes a pixel takes in the file, rounding bits up: 15 gives 2, 24 gives 3, 8 gives 1.
    int pixelBytes() const { return (depth + 7) / 8; }
};

// The header and the image ID after it; leaves the reader at the colour map.
TgaHeader readHeader(ByteReader &in, QSize maxSize, TDecodeInfo *info)
{
    TgaHeader h;
    // The fields come in this order: ID length, map type, image type, the map's first index and
    // length, map entry bits, then four origin bytes that are skipped, then width, height, depth
    // and descriptor.
    const int idLength = in.u8();
    h.mapType = in.u8();
    const int type = in.u8();
    h.mapFirst = in.u16le();
    h.mapLength = in.u16le();
    h.mapBits = in.u8();
    in.skip(4);
    h.width = in.u16le();
    h.height = in.u16le();
    h.depth = in.u8();
    const int descriptor = in.u8();
    // Descriptor bit 0x20 puts the first stored row at the top, and bit 0x10 puts the first stored
    // column at the right.
    h.topDown = descriptor & 0x20;
    h.rightToLeft = descriptor & 0x10;

    // The low three bits give the kind and bit 3 marks run-length encoding: type 10 is kind 2,
    // true colour, with rle set.
    h.kind = type & 7;
    h.rle = type & 8;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        in.fail(QCoreApplication::translate("TgaCodec", "image type %1.").arg(type));
    if (h.kind == 1 && (h.mapType != 1 || h.depth != 8))
        in.fail(QCoreApplication::translate("TgaCodec", "a colour-mapped picture needs a colour map and 8-bit indexes."));
    if (h.kind == 2 && h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
        in.fail(QCoreApplication::translate("TgaCodec", "%1 bits per true-colour pixel.").arg(h.depth));
    if (h.kind == 3 && h.depth != 8 && h.depth != 16)
        in.fail(QCoreApplication::translate("TgaCodec", "%1 bits per gray pixel.").arg(h.depth));
    // The size is checked against the limits before any raster is made for it.
    TImagingLimits::check(h.width, h.height, maxSize);
    if (info) {
        info->fullWidth = h.width;
        info->fullHeight = h.height;
    }
    // The image ID is skipped only after the header's checks, which leaves the reader at the
    // colour map.
    in.skip(size_t(idLength));
    return h;
}

// The colour map, which a picture that is not colour-mapped may have too (it is passed);
// entries before the map's first index are black.
QList<QRgb> readColourMap(ByteReader &in, const TgaHeader &h)
{
    QList<QRgb> palette;
    if (h.mapType != 1)
        return palette;
    if (h.mapBits != 15 && h.mapBits != 16 && h.mapBits != 24 && h.mapBits != 32)
        in.fail(QCoreApplication::translate("TgaCodec", "colour map entries of %1 bits.").arg(h.mapBits));
    const int entryBytes = (h.mapBits + 7) / 8;
    // The map's bytes are taken even when the picture is not colour-mapped, so that the reader
    // moves on to the pixels.
    const uint8_t *map = in.take(size_t(h.mapLength) * size_t(entryBytes));
    if (h.kind == 1) {
        // Indexes are 8 bits, so the first index plus the length may reach at most 256. With first
        // 16 and length 240, the palette gets 16 black entries and then 240 colours.
        if (h.mapFirst + h.mapLength > 256 || h.mapLength == 0)
            in.fail(QCoreApplication::translate("TgaCodec", "a colour map of %1 entries from %2.")
                        .arg(h.mapLength)
                        .arg(h.mapFirst));
        palette = QList<QRgb>(h.mapFirst, qRgb(0, 0, 0));
        for (int i = 0; i < h.mapLength; ++i)
            palette << colourOf(map + i * entryBytes, h.mapBits);
    }
    return palette;
}

// Puts pixels in the order they are stored, whatever the picture's origin.
class PixelSink
{
public:
    // The total is 64-bit so that width times height cannot overflow: 65535 × 65535 is beyond
    // int's range.
    PixelSink(const TgaHeader &h, TRaster &out) : m_h(h), m_out(out), m_total(qint64(h.width) * h.height) {}

    bool full() const { return m_done >= m_total; }
    qint64 total() const { return m_total; }

    // One stored pixel; an index beyond the colour map shows as its last colour.
    void put(const uint8_t *p)
    {
        const int line = int(m_done / m_h.width);
        const int col = int(m_done % m_h.width);
        const int y = m_h.topDown ? line : m_h.height - 1 - line;
        const int x = m_h.rightToLeft ? m_h.width - 1 - col : col;
        if (m_h.kind == 2) {
            const QRgb c = colourOf(p, m_h.depth);
            // Rgb24 rows hold three bytes a pixel: red, green, blue.
            uint8_t *d = m_out.scanLine(y) + 3 * x;
            d[0] = uint8_t(qRed(c));
            d[1] = uint8_t(qGreen(c));
            d[2] = uint8_t(qBlue(c));
        } else {
            // Colour-mapped and gray pixels both go in as their first byte. For a colour-mapped
            // picture, an index of 200 with 100 palette colours becomes 99.
            int v = p[0];
            const int colours = int(m_out.palette().size());
            if (m_h.kind == 1 && v >= colours)
                v = colours - 1;
            m_out.setIndex(x, y, v);
        }
        ++m_done;
    }

private:
    const TgaHeader &m_h;
    TRaster &m_out;
    qint64 m_total;
    qint64 m_done = 0;
};

// The pixels, stored or in run-length packets (a packet never fills more than the picture).
void readPixels(ByteReader &in, const TgaHeader &h, TRaster &out)
{
    PixelSink sink(h, out);
    const size_t pixelBytes = size_t(h.pixelBytes());
    // An uncompressed picture's byte count is known in advance, so a short file is reported as
    // truncated before any pixel is placed. Run-length data is checked only as it is read.
    if (!h.rle && qint64(in.remaining()) < sink.total() * h.pixelBytes())
        in.truncated();
    while (!sink.full()) {
        if (!h.rle) {
            sink.put(in.take(pixelBytes));
            continue;
        }
        // A packet header's low seven bits hold the count minus one, and its top bit marks a run.
        // 0x83 repeats the one pixel that follows 4 times; 0x02 is followed by 3 stored pixels.
        const int header = in.u8();
        const int count = (header & 0x7f) + 1;
        if (header & 0x80) {
            const uint8_t *p = in.take(pixelBytes);
            // Both loops stop once the sink is full. A packet that runs past the last pixel
            // therefore neither writes outside the raster nor takes its extra pixels from the
            // reader.
            for (int i = 0; i < count && !sink.full(); ++i)
                sink.put(p);
        } else {
            for (int i = 0; i < count && !sink.full(); ++i)
                sink.put(in.take(pixelBytes));
        }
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
    // Byte 2 is the image type and byte 16 the pixel depth. Only types and depths the decoder can
    // read pass, though the depth is not matched to the type here.
    const int type = uint8_t(bytes[2]);
    const int depth = uint8_t(bytes[16]);
    return (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) &&
           (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

TRaster TgaCodec::decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const
{
    ByteReader in(bytes, QT_TRANSLATE_NOOP("ByteReader", "Targa"));
    // The three reads must run in this order, since each leaves the reader where the next one
    // begins.
    const TgaHeader header = readHeader(in, options.maxSize, info);
    const QList<QRgb> palette = readColourMap(in, header);
    const TPixelFormat format = header.kind == 1 ? TPixelFormat::Palette8
                                : header.kind == 3 ? TPixelFormat::Gray8
                                                   : TPixelFormat::Rgb24;
    TRaster out(header.width, header.height, format);
    // The palette is empty unless the picture is colour-mapped.
    out.setPalette(palette);
    readPixels(in, header, out);
    return out;
}

QByteArray TgaCodec::encode(const TRaster &source) const
{
    const TRaster raster = source.toJpegEncodable();
    if (raster.isEmpty())
        throw EImagingError(tr("There is no picture to save."));
    // Width and height go into 16-bit fields, so 65535 is the largest size.
    if (raster.width() > 65535 || raster.height() > 65535)
        throw EImagingError(tr("A Targa picture can be at most 65535 pixels wide and high."));
    const bool gray = raster.format() == TPixelFormat::Gray8;
    QByteArray out;
    // ID length 0 and colour map type 0, so neither an ID nor a map follows the header.
    ByteWriter::u8(out, 0);
    ByteWriter::u8(out, 0);
    ByteWriter::u8(out, gray ? 3 : 2);
    // Five zero bytes for the unused colour map fields, then a zero x and y origin.
    out.append(5, '\0');
    ByteWriter::u16le(out, 0);
    ByteWriter::u16le(out, 0);
    ByteWriter::u16le(out, uint16_t(raster.width()));
    ByteWriter::u16le(out, uint16_t(raster.height()));
    ByteWriter::u8(out, gray ? 8 : 24);
    // Descriptor 0 means origin bottom-left, which is why rows are written from the last to the
    // first.
    ByteWriter::u8(out, 0);
    for (int y = raster.height() - 1; y >= 0; --y) {
        const uint8_t *s = raster.scanLine(y);
        if (gray) {
            out.append(reinterpret_cast<const char *>(s), raster.width());
            continue;
        }
        for (int x = 0; x < raster.width(); ++x) {
            // Rgb24 rows hold red, green, blue, while Targa stores blue, green, red.
            out.append(char(s[3 * x + 2]));
            out.append(char(s[3 * x + 1]));
            out.append(char(s[3 * x]));
        }
    }
    return out;
}
