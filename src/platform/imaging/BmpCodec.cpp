/*
 * Reads and writes Windows bitmaps as TRaster. decode checks the "BM" file header and passes the
 * pixel offset to decodeDib. decodeDib reads the info header through readHeaderFields, readMasks
 * and checkHeader, then reads the palette, and fills the raster either by run-length decoding or
 * row by row. With a pixel offset of 0 it reads the pixels right after the palette, as icons store
 * them. Indexed bitmaps become a black-white, gray or palette format chosen from their palette;
 * deeper ones become 24-bit RGB. Encoding writes a 40-byte uncompressed info header, the palette
 * and the rows bottom first, plus a zero mask for icons.
 */
#include "platform/imaging/BmpCodec.h"

#include "platform/imaging/ByteReader.h"

#include <climits>

namespace {

// These are the header's compression codes that checkHeader accepts; it refuses any other value.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// One channel of a bit-field pixel: the mask, the position of its lowest set bit, and the length
// of the run of ones from there. Example: 0x7C00 gives shift 10 and bits 5.
struct Mask
{
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Mask(uint32_t m = 0) : mask(m)
    {
        if (!m)
            return;
        // The scan stops because m has a set bit. Ones that lie above a gap in the mask are not
        // counted in bits.
        while (!((m >> shift) & 1))
            ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    uint8_t value(uint32_t pixel) const
    {
        if (!bits)
            return 0;
        const uint32_t v = (pixel & mask) >> shift;
        // With eight or more bits the top eight are kept; fewer bits are scaled to 0..255 with
        // rounding. Example: with 5 bits, v 16 gives (16*255+15)/31 = 132, and v 31 gives 255.
        return uint8_t(bits >= 8 ? v >> (bits - 8) : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
    }
};

bool isBlackWhite(const QList<QRgb> &palette)
{
    return palette.size() == 2 && palette[0] == qRgb(0, 0, 0) && palette[1] == qRgb(255, 255, 255);
}

bool isGrayRamp(const QList<QRgb> &palette, int levels)
{
    if (palette.size() != levels)
        return false;
    for (int i = 0; i < levels; ++i) {
        // For 16 levels the steps are 17 apart: 0, 17, ..., 255.
        const int v = i * 255 / (levels - 1);
        if (palette[i] != qRgb(v, v, v))
            return false;
    }
    return true;
}

TPixelFormat indexedFormat(int bitCount, const QList<QRgb> &palette)
{
    // A 1-bit palette other than black then white falls through to Palette4, and readIndexedRow
    // then unpacks its bits into indexes.
    if (bitCount == 1 && isBlackWhite(palette))
        return TPixelFormat::BlackWhite1;
    if (bitCount <= 4)
        return isGrayRamp(palette, 16) ? TPixelFormat::Gray4 : TPixelFormat::Palette4;
    return isGrayRamp(palette, 256) ? TPixelFormat::Gray8 : TPixelFormat::Palette8;
}

// Run-length rows. As in stored rows, an index beyond the palette shows as its last
// colour; pixels past a row's end or the last row are dropped.
void decodeRle(ByteReader &in, TRaster &out, bool rle4, bool bottomUp, int paletteSize)
{
    const int w = out.width(), h = out.height();
    int x = 0, line = 0;   // line counts from the first stored row; x stops at w
    auto put = [&](int value) {
        if (x >= w)
            return;
        if (line < h)
            out.setIndex(x, bottomUp ? h - 1 - line : line, paletteSize > 0 ? std::min(value, paletteSize - 1) : value);
        ++x;
    };
    // Runs come as count and value byte pairs; a zero count turns the value into an escape code.
    while (line < h) {
        const int count = in.u8();
        const int value = in.u8();
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(rle4 ? ((i & 1) ? (value & 0x0f) : (value >> 4)) : value);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++line;
            break;
        case 1: // end of bitmap
            return;
        case 2: // delta
            // A delta moves right by the first byte, clamped to the row end, and down by the
            // second byte.
            x = std::min(w, x + in.u8());
            line += in.u8();
            break;
        default: { // absolute run
            const int n = value;
            // Example: an absolute run of 5 nibbles takes 3 bytes, followed by one padding byte so
            // the next pair starts on an even offset.
            const int bytes = rle4 ? (n + 1) / 2 : n;
            const uint8_t *p = in.take(size_t(bytes));
            for (int i = 0; i < n; ++i)
                put(rle4 ? ((i & 1) ? (p[i / 2] & 0x0f) : (p[i / 2] >> 4)) : p[i]);
            if (bytes & 1)
                in.skip(1);
            break;
        }
        }
    }
}

// The fields of a DIB's info header that decoding needs, checked; `height` is the number
// of rows whatever their order.
struct DibHeader
{
    int64_t width = 0, height = 0;
    int bitCount = 0;
    uint32_t compression = kRgb, colorsUsed = 0;
    bool core = false;     // a 12-byte core header: 3-byte palette entries
    bool bottomUp = true;
    Mask red, green, blue; // for 16 and 32 bits per pixel
    bool rle() const { return compression == kRle8 || compression == kRle4; }
};

// The size, depth and compression fields of a core or info header of any version; leaves
// the reader after the header.
DibHeader readHeaderFields(ByteReader &in, size_t headerAt, uint32_t headerSize)
{
    DibHeader h;
    // A 12-byte core header stores the size as unsigned 16-bit values and has no compression or
    // colour count.
    if (headerSize == 12) {
        h.core = true;
        h.width = in.u16le();
        h.height = in.u16le();
        in.skip(2);
        h.bitCount = in.u16le();
    } else if (headerSize >= 40 && headerSize <= 1024) {
        h.width = in.i32le();
        h.height = in.i32le();
        in.skip(2);
        h.bitCount = in.u16le();
        h.compression = in.u32le();
        // Skips the image size and the two resolutions.
        in.skip(12);
        h.colorsUsed = in.u32le();
    } else {
        in.fail(QCoreApplication::translate("BmpCodec", "unknown header size %1.").arg(headerSize));
    }
    // Seeking to the end the header states passes over the extra fields of longer header versions.
    in.seek(headerAt + headerSize);
    return h;
}

// The colour masks: stored ones for bit fields, the defaults for plain 16 and 32 bits.
void readMasks(ByteReader &in, size_t headerAt, uint32_t headerSize, DibHeader &h)
{
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
        if (h.bitCount != 16 && h.bitCount != 32)
            in.fail(QCoreApplication::translate("BmpCodec", "bit fields with %1 bits per pixel.").arg(h.bitCount));
        // The masks sit in the header from version 3 on, and after a plain info header.
        in.seek(headerAt + 40);
        h.red = Mask(in.u32le());
        h.green = Mask(in.u32le());
        h.blue = Mask(in.u32le());
        // After a 40-byte header the masks follow it: three masks, or four for alpha bit fields.
        // The reader therefore moves past them to the palette.
        if (headerSize == 40)
            in.seek(headerAt + 40 + (h.compression == kAlphaBitFields ? 16 : 12));
        else
            in.seek(headerAt + headerSize);
    } else if (h.bitCount == 16) {
        // Plain 16-bit pixels default to 5 bits per channel, and plain 32-bit pixels to 8.
        h.red = Mask(0x7C00);
        h.green = Mask(0x03E0);
        h.blue = Mask(0x001F);
    } else if (h.bitCount == 32) {
        h.red = Mask(0x00FF0000);
        h.green = Mask(0x0000FF00);
        h.blue = Mask(0x000000FF);
    }
}

// Refuses depths, compressions and sizes that are not a bitmap's, or larger than
// `maxSize`, and sets the row order. In an icon the stored height counts the mask too.
void checkHeader(ByteReader &in, DibHeader &h, bool icon, QSize maxSize)
{
    switch (h.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: in.fail(QCoreApplication::translate("BmpCodec", "%1 bits per pixel.").arg(h.bitCount));
    }
    if ((h.compression == kRle8 && h.bitCount != 8) || (h.compression == kRle4 && h.bitCount != 4))
        in.fail(QCoreApplication::translate("BmpCodec", "run-length compression does not match %1 bits per pixel.")
                    .arg(h.bitCount));
    if (h.compression != kRgb && !h.rle() && h.compression != kBitFields && h.compression != kAlphaBitFields)
        in.fail(QCoreApplication::translate("BmpCodec", "compression method %1 is not supported.").arg(h.compression));

    // The height is halved before the sign test, so an icon that stores 2h rows of image and mask
    // gives h rows.
    if (icon)
        h.height /= 2;
    // A positive height means the first stored row is the bottom one.
    h.bottomUp = h.height > 0;
    if (h.height == INT_MIN || h.width <= 0 || h.height == 0)
        in.fail(QCoreApplication::translate("BmpCodec", "its size is %1 x %2.").arg(h.width).arg(h.height));
    // A negative height means the rows are stored top down; the height is made positive once the
    // checks pass.
    if (h.height < 0) {
        if (h.rle())
            in.fail(QCoreApplication::translate("BmpCodec", "a top-down bitmap cannot be run-length compressed."));
        h.height = -h.height;
    }
    TImagingLimits::check(h.width, h.height, maxSize);
}

// The info header starting at the reader's position, masks included; leaves the reader
// at the palette.
DibHeader readDibHeader(ByteReader &in, bool icon, QSize maxSize)
{
    const size_t headerAt = in.pos();
    const uint32_t headerSize = in.u32le();
    DibHeader h = readHeaderFields(in, headerAt, headerSize);
    readMasks(in, headerAt, headerSize, h);
    checkHeader(in, h, icon, maxSize);
    return h;
}

// The palette of a bitmap of up to 8 bits per pixel (empty for deeper ones).
QList<QRgb> readDibPalette(ByteReader &in, const DibHeader &h)
{
    QList<QRgb> palette;
    if (h.bitCount > 8)
        return palette;
    // A colorsUsed of 0 means the full 2^bitCount entries; more than that is refused, and fewer
    // gives a short palette.
    const uint32_t maxColors = 1u << h.bitCount;
    const uint32_t count = h.colorsUsed == 0 ? maxColors : h.colorsUsed;
    if (count > maxColors)
        in.fail(QCoreApplication::translate("BmpCodec", "%1 palette entries for %2 bits per pixel.")
                    .arg(count)
                    .arg(h.bitCount));
    // Palette entries are stored blue, green, red, plus a fourth unused byte except in core
    // headers.
    const int entry = h.core ? 3 : 4;
    const uint8_t *p = in.take(size_t(count) * size_t(entry));
    for (uint32_t i = 0; i < count; ++i)
        palette << qRgb(p[i * entry + 2], p[i * entry + 1], p[i * entry]);
    return palette;
}

// One stored row of 1, 4 or 8 bits per pixel into row y; an index beyond the palette
// shows as its last colour.
void readIndexedRow(const uint8_t *src, size_t stride, int bitCount, int paletteSize, TRaster &out, int y)
{
    const int w = out.width();
    if (bitCount == 1 && out.format() != TPixelFormat::BlackWhite1) {
        // Two colours other than black then white: the bits become palette indexes.
        for (int x = 0; x < w; ++x)
            out.setIndex(x, y, (src[x >> 3] >> (7 - (x & 7))) & 1);
    } else {
        // Otherwise the stored bytes are copied as they are, up to the raster's own row length.
        std::copy_n(src, std::min(stride, size_t(out.bytesPerLine())), out.scanLine(y));
    }
    // Clamps any index that a short palette does not cover.
    if (paletteSize > 0) {
        for (int x = 0; x < w; ++x) {
            if (out.index(x, y) >= paletteSize)
                out.setIndex(x, y, paletteSize - 1);
        }
    }
}

// One stored row of 16 or 32 bits per pixel, split by the header's masks.
void readMaskedRow(const uint8_t *src, const DibHeader &h, int w, uint8_t *dst)
{
    for (int x = 0; x < w; ++x) {
        // Pixels are read little-endian, and the output is three bytes, red first.
        const uint32_t px = h.bitCount == 16 ? uint32_t(src[2 * x] | (src[2 * x + 1] << 8))
                                             : uint32_t(src[4 * x] | (src[4 * x + 1] << 8) | (src[4 * x + 2] << 16) |
                                                        (uint32_t(src[4 * x + 3]) << 24));
        dst[3 * x] = h.red.value(px);
        dst[3 * x + 1] = h.green.value(px);
        dst[3 * x + 2] = h.blue.value(px);
    }
}

// The uncompressed rows, each padded to four bytes, in the header's order.
void readDibRows(ByteReader &in, const DibHeader &h, int paletteSize, TRaster &out)
{
    const int w = out.width(), rows = out.height();
    // Rows are padded to a multiple of four bytes. Example: 3 pixels at 24 bits make 72 bits,
    // giving (72+31)/32 = 3 words, which is 12 bytes.
    const size_t stride = ((size_t(w) * size_t(h.bitCount) + 31) / 32) * 4;
    // The whole pixel area is checked against the remaining bytes before any row is read.
    if (stride * size_t(rows) > in.remaining())
        in.truncated();
    for (int line = 0; line < rows; ++line) {
        const uint8_t *src = in.take(stride);
        const int y = h.bottomUp ? rows - 1 - line : line;
        uint8_t *dst = out.scanLine(y);
        if (h.bitCount <= 8) {
            readIndexedRow(src, stride, h.bitCount, paletteSize, out, y);
        } else if (h.bitCount == 24) {
            for (int x = 0; x < w; ++x) {
                // Stored blue, green, red becomes red, green, blue.
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else {
            readMaskedRow(src, h, w, dst);
        }
    }
}

} // namespace

const char *BmpCodec::name() const
{
    return "Windows bitmap";
}

bool BmpCodec::recognises(const QByteArray &bytes) const
{
    return bytes.startsWith("BM");
}

TRaster BmpCodec::decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const
{
    ByteReader in(bytes, QT_TRANSLATE_NOOP("ByteReader", "bitmap"));
    if (in.u8() != 'B' || in.u8() != 'M')
        in.fail(tr("it does not start with \"BM\"."));
    // Skips the file size and the reserved fields.
    in.skip(8);
    const uint32_t pixelsAt = in.u32le();
    // An offset at or past the end cannot hold any pixels.
    if (pixelsAt >= in.size())
        in.truncated();
    TRaster r = decodeDib(in, pixelsAt, false, options.maxSize);
    if (info) {
        info->fullWidth = r.width();
        info->fullHeight = r.height();
    }
    return r;
}

TRaster BmpCodec::decodeDib(ByteReader &in, size_t pixelsAt, bool icon, QSize maxSize)
{
    const DibHeader header = readDibHeader(in, icon, maxSize);
    const QList<QRgb> palette = readDibPalette(in, header);
    // A pixel offset of 0 leaves the reader where the palette ended.
    if (pixelsAt)
        in.seek(pixelsAt);
    const TPixelFormat format = header.bitCount <= 8 ? indexedFormat(header.bitCount, palette) : TPixelFormat::Rgb24;
    TRaster out(int(header.width), int(header.height), format);
    // The palette is attached only to formats that hasPalette accepts.
    if (hasPalette(format))
        out.setPalette(palette);
    if (header.rle())
        decodeRle(in, out, header.compression == kRle4, header.bottomUp, int(palette.size()));
    else
        readDibRows(in, header, int(palette.size()), out);
    return out;
}

QByteArray BmpCodec::encode(const TRaster &raster) const
{
    if (raster.isEmpty())
        throw EImagingError(tr("There is no picture to save."));
    const QByteArray dib = encodeDib(raster, false);
    // colors has to match the number of entries encodeDib writes, because it sets the pixel
    // offset. Example: Gray8 writes 256 entries, so the pixels start at 14 + 40 + 1024 = 1078.
    const int bits = bitsPerPixel(raster.format());
    const int colors = bits <= 8 ? (raster.format() == TPixelFormat::BlackWhite1 ? 2
                                    : hasPalette(raster.format()) ? int(raster.palette().size())
                                                                  : 1 << bits)
                                 : 0;
    QByteArray out;
    out.append("BM");
    // The file size is the 14-byte file header plus the DIB.
    ByteWriter::u32le(out, uint32_t(14 + dib.size()));
    ByteWriter::u32le(out, 0);
    ByteWriter::u32le(out, uint32_t(14 + 40 + 4 * colors));
    out.append(dib);
    return out;
}

QByteArray BmpCodec::encodeDib(const TRaster &raster, bool icon)
{
    const TPixelFormat f = raster.format();
    const int bits = bitsPerPixel(f) == 24 ? 24 : bitsPerPixel(f);
    QList<QRgb> palette;
    // Black-white and gray rasters get the exact palettes that indexedFormat recognises, so the
    // written file reads back in the same format.
    if (f == TPixelFormat::BlackWhite1)
        palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    else if (f == TPixelFormat::Gray4 || f == TPixelFormat::Gray8) {
        const int levels = f == TPixelFormat::Gray4 ? 16 : 256;
        for (int i = 0; i < levels; ++i) {
            const int v = i * 255 / (levels - 1);
            palette << qRgb(v, v, v);
        }
    } else if (hasPalette(f)) {
        palette = raster.palette();
    }
    const int w = raster.width(), h = raster.height();
    const size_t stride = ((size_t(w) * size_t(bits) + 31) / 32) * 4;
    const size_t maskStride = ((size_t(w) + 31) / 32) * 4;
    QByteArray out;
    ByteWriter::u32le(out, 40);
    ByteWriter::u32le(out, uint32_t(w));
    // An icon's height counts both the image and its mask.
    ByteWriter::u32le(out, uint32_t(icon ? 2 * h : h));
    ByteWriter::u16le(out, 1);
    ByteWriter::u16le(out, uint16_t(bits));
    ByteWriter::u32le(out, kRgb);
    // For an icon the image size includes the mask rows.
    ByteWriter::u32le(out, uint32_t(stride * size_t(h) + (icon ? maskStride * size_t(h) : 0)));
    ByteWriter::u32le(out, 2835);   // 72 dpi
    ByteWriter::u32le(out, 2835);
    // The colours-used field holds the palette's entry count, which is 0 for 24 bits.
    ByteWriter::u32le(out, uint32_t(palette.size()));
    ByteWriter::u32le(out, 0);
    for (QRgb c : std::as_const(palette)) {
        ByteWriter::u8(out, uint8_t(qBlue(c)));
        ByteWriter::u8(out, uint8_t(qGreen(c)));
        ByteWriter::u8(out, uint8_t(qRed(c)));
        ByteWriter::u8(out, 0);
    }
    // The row buffer starts zeroed, so the padding after the pixel bytes stays zero.
    QByteArray row(qsizetype(stride), '\0');
    // Rows are written bottom first, which matches the positive height.
    for (int y = h - 1; y >= 0; --y) {
        const uint8_t *src = raster.scanLine(y);
        if (bits == 24) {
            for (int x = 0; x < w; ++x) {
                // Red, green, blue becomes blue, green, red.
                row[3 * x] = char(src[3 * x + 2]);
                row[3 * x + 1] = char(src[3 * x + 1]);
                row[3 * x + 2] = char(src[3 * x]);
            }
        } else {
            std::copy_n(src, size_t(raster.bytesPerLine()), row.data());
        }
        out.append(row);
    }
    // The icon mask is written as all zeros.
    if (icon)
        out.append(QByteArray(qsizetype(maskStride * size_t(h)), '\0'));
    return out;
}
