/*
 * Reads and writes PC Paintbrush pictures. Decoding checks the 128-byte header into a PcxHeader
 * and takes the palette from the header or from the file's tail, which can turn an 8-bit picture
 * into gray. It then reads one line of every plane per row through a LineDecoder, whose run state
 * carries over between rows, and storeLine rearranges those planar bytes into the raster's row
 * layout. Encoding writes a version 5 run-length header and splits 24-bit rows into three planes
 * with an even bytesPerLine. Each plane's line is encoded separately, and 8-bit pictures get a
 * 256-colour palette at the end.
 */
#include "platform/imaging/PcxCodec.h"

#include "platform/imaging/ByteReader.h"

namespace {

// Writes `count` copies of `value` as run-length bytes. A count byte has its top two bits set and
// holds 1 to 63 in its low six bits, so a count of 130 is written as runs of 63, 63 and 4.
void appendRun(QByteArray &out, uint8_t value, int count)
{
    while (count > 0) {
        const int n = std::min(count, 63);
        // A single byte can go out bare unless its top two bits are both set, because a reader
        // would take it for a count; 0xC5 once becomes 0xC1 0xC5.
        if (n > 1 || (value & 0xC0) == 0xC0)
            out.append(char(0xC0 | n));
        out.append(char(value));
        count -= n;
    }
}

// Cuts the line into runs of equal bytes and stops each run at `length`, so the output of one call
// decodes to exactly `length` bytes.
void appendEncodedLine(QByteArray &out, const uint8_t *line, int length)
{
    int i = 0;
    while (i < length) {
        int j = i + 1;
        while (j < length && line[j] == line[i] && j - i < 63)
            ++j;
        appendRun(out, line[i], j - i);
        i = j;
    }
}

// The fields of the 128-byte header that decoding needs, checked.
struct PcxHeader
{
    const uint8_t *raw = nullptr;   // the header's bytes, for its 16-colour palette
    int encoding = 0;               // 0 stored, 1 run-length
    // bpp is bits per pixel in one plane; bytesPerLine is the stride of one plane's line, padding
    // included.
    int bpp = 0, planes = 0, bytesPerLine = 0;
    int width = 0, height = 0;
    // Chosen from bpp and planes; readPalette may later change Palette8 to Gray8.
    TPixelFormat format = TPixelFormat::Rgb24;
};

// Reads the mark at byte 0, the encoding at 2, bits per pixel at 3, the window as little-endian
// 16-bit xmin, ymin, xmax, ymax at 4 to 11, planes at 65 and bytesPerLine at 66; each check that
// fails goes to in.fail.
PcxHeader readHeader(ByteReader &in, QSize maxSize, TDecodeInfo *info)
{
    PcxHeader h;
    h.raw = in.take(128);
    const uint8_t *r = h.raw;
    if (r[0] != 0x0A)
        in.fail(QCoreApplication::translate("PcxCodec", "it does not start with the PC Paintbrush mark."));
    h.encoding = r[2];
    h.bpp = r[3];
    const int xmin = r[4] | (r[5] << 8), ymin = r[6] | (r[7] << 8);
    const int xmax = r[8] | (r[9] << 8), ymax = r[10] | (r[11] << 8);
    h.planes = r[65];
    h.bytesPerLine = r[66] | (r[67] << 8);
    if (h.encoding > 1)
        in.fail(QCoreApplication::translate("PcxCodec", "encoding %1.").arg(h.encoding));
    if (xmax < xmin || ymax < ymin)
        in.fail(QCoreApplication::translate("PcxCodec", "the picture's window is empty."));
    // The window is inclusive, so xmin 0 and xmax 639 give 640 pixels.
    h.width = xmax - xmin + 1;
    h.height = ymax - ymin + 1;
    // The size is checked against the caller's limit before any raster is allocated.
    TImagingLimits::check(h.width, h.height, maxSize);
    if (info) {
        info->fullWidth = h.width;
        info->fullHeight = h.height;
    }

    if (h.bpp == 1 && h.planes == 1)
        h.format = TPixelFormat::BlackWhite1;
    else if ((h.bpp == 1 && h.planes == 4) || (h.bpp == 4 && h.planes == 1))
        h.format = TPixelFormat::Palette4;
    else if (h.bpp == 8 && h.planes == 1)
        h.format = TPixelFormat::Palette8;
    else if (h.bpp == 8 && (h.planes == 3 || h.planes == 4))
        h.format = TPixelFormat::Rgb24;
    else
        in.fail(QCoreApplication::translate("PcxCodec", "%1 planes of %2 bits.").arg(h.planes).arg(h.bpp));
    // One plane's line must hold width x bpp bits; 13 pixels of 1 bit need (13 + 7) / 8 = 2 bytes.
    if (h.bytesPerLine < (h.width * h.bpp + 7) / 8)
        in.fail(QCoreApplication::translate("PcxCodec", "%1 bytes per line for %2 pixels.")
                    .arg(h.bytesPerLine)
                    .arg(h.width));
    return h;
}

// The 16 colours of the header for 4-bit pictures, or the trailing 256 colours of an
// 8-bit one; an 8-bit picture without them is gray.
QList<QRgb> readPalette(const QByteArray &bytes, PcxHeader &h)
{
    QList<QRgb> palette;
    // Sixteen RGB triples start at offset 16 of the header.
    if (h.format == TPixelFormat::Palette4) {
        for (int i = 0; i < 16; ++i)
            palette << qRgb(h.raw[16 + 3 * i], h.raw[16 + 3 * i + 1], h.raw[16 + 3 * i + 2]);
    } else if (h.format == TPixelFormat::Palette8) {
        // The palette is the last 769 bytes: a 12 and 256 colours.
        if (bytes.size() >= 128 + 769 && uint8_t(bytes[bytes.size() - 769]) == 12) {
            const uint8_t *p = reinterpret_cast<const uint8_t *>(bytes.constData()) + bytes.size() - 768;
            for (int i = 0; i < 256; ++i)
                palette << qRgb(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
        } else {
            // The format is changed through the reference, so decode allocates a Gray8 raster with
            // an empty palette.
            h.format = TPixelFormat::Gray8;
        }
    }
    return palette;
}

// Reads one line of every plane; a run may carry over from one line to the next, so its
// state lives across calls.
class LineDecoder
{
public:
    LineDecoder(ByteReader &in, int encoding) : m_in(in), m_encoding(encoding) {}

    // Stored data (encoding 0) is copied byte by byte. For run-length data, m_run and m_runValue
    // keep any unfinished run, so a run longer than the rest of the line fills the start of the
    // next call.
    void read(std::vector<uint8_t> &line)
    {
        for (size_t i = 0; i < line.size(); ++i) {
            if (m_encoding == 0) {
                line[i] = m_in.u8();
                continue;
            }
            if (m_run == 0) {
                const uint8_t c = m_in.u8();
                if ((c & 0xC0) == 0xC0) {
                    m_run = c & 0x3F;
                    m_runValue = m_in.u8();
                    // A count byte of 0xC0 is a zero-length run: its value byte is consumed and
                    // slot i is tried again. For i == 0 the unsigned --i wraps and the loop's ++i
                    // brings it back to 0.
                    if (m_run == 0) {
                        --i;
                        continue;
                    }
                } else {
                    // A byte without the top two bits set is a literal pixel, handled as a run of
                    // one.
                    m_run = 1;
                    m_runValue = c;
                }
            }
            line[i] = m_runValue;
            --m_run;
        }
    }

private:
    ByteReader &m_in;
    int m_encoding;
    int m_run = 0;
    uint8_t m_runValue = 0;
};

// One decoded line (the planes one after the other) into row y.
void storeLine(const std::vector<uint8_t> &line, const PcxHeader &h, TRaster &out, int y)
{
    // The distance between one plane's line and the next inside `line`.
    const size_t bpl = size_t(h.bytesPerLine);
    uint8_t *d = out.scanLine(y);
    // Plane c holds component c, so byte x of each of the first three planes makes pixel x; a
    // fourth plane is never read.
    if (h.format == TPixelFormat::Rgb24) {
        for (int x = 0; x < h.width; ++x)
            for (int c = 0; c < 3; ++c)
                d[3 * x + c] = line[size_t(c) * bpl + size_t(x)];
    } else if (h.format == TPixelFormat::Palette4 && h.planes == 4) {
        // Four 1-bit planes: plane p gives bit p of the index.
        for (int x = 0; x < h.width; ++x) {
            int v = 0;
            for (int p = 0; p < 4; ++p)
                v |= ((line[size_t(p) * bpl + size_t(x >> 3)] >> (7 - (x & 7))) & 1) << p;
            out.setIndex(x, y, v);
        }
    } else {
        // The single-plane formats already share the raster's packed row layout.
        std::copy_n(line.data(), size_t(out.bytesPerLine()), d);
    }
}

} // namespace

const char *PcxCodec::name() const
{
    return "PC Paintbrush";
}

bool PcxCodec::recognises(const QByteArray &bytes) const
{
    // Checks the same mark and the encoding 0 or 1 that readHeader requires, plus room for the
    // header.
    return bytes.size() >= 128 && uint8_t(bytes[0]) == 0x0A && uint8_t(bytes[2]) <= 1;
}

TRaster PcxCodec::decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const
{
    // QT_TRANSLATE_NOOP only marks the source name for translation; it is passed on untranslated.
    ByteReader in(bytes, QT_TRANSLATE_NOOP("ByteReader", "PC Paintbrush"));
    PcxHeader header = readHeader(in, options.maxSize, info);
    // The palette is read from `bytes` directly, not through `in`, so taking it before the pixels
    // does not move the reader.
    const QList<QRgb> palette = readPalette(bytes, header);
    TRaster out(header.width, header.height, header.format);
    out.setPalette(palette);
    LineDecoder decoder(in, header.encoding);
    // One buffer holds one line of every plane and is reused for each row.
    std::vector<uint8_t> line(size_t(header.planes) * size_t(header.bytesPerLine));
    for (int y = 0; y < header.height; ++y) {
        decoder.read(line);
        storeLine(line, header, out, y);
    }
    return out;
}

QByteArray PcxCodec::encode(const TRaster &source) const
{
    TRaster raster = source;
    if (raster.isEmpty())
        throw EImagingError(tr("There is no picture to save."));
    if (raster.width() > 65535 || raster.height() > 65535)
        throw EImagingError(tr("A PC Paintbrush picture can be at most 65535 pixels wide and high."));
    // Only 1-bit, 8-bit and 24-bit data is written, so 4-bit pictures become 24-bit colour first.
    if (raster.format() == TPixelFormat::Gray4 || raster.format() == TPixelFormat::Palette4)
        raster = raster.toRgb24();
    const TPixelFormat f = raster.format();
    const int planes = f == TPixelFormat::Rgb24 ? 3 : 1;
    const int bpp = f == TPixelFormat::BlackWhite1 ? 1 : 8;
    int bytesPerLine = (raster.width() * bpp + 7) / 8;
    // Rounds bytesPerLine up to an even count: 5 pixels at 8 bits give 5, then 6.
    bytesPerLine += bytesPerLine & 1;

    QByteArray out(128, '\0');
    out[0] = char(0x0A);
    out[1] = 5;
    out[2] = 1;
    out[3] = char(bpp);
    auto put16 = [&out](int at, int v) {
        out[at] = char(v & 0xff);
        out[at + 1] = char((v >> 8) & 0xff);
    };
    // The window runs from 0 to width - 1, so xmin and ymin stay 0 from the cleared header.
    put16(8, raster.width() - 1);
    put16(10, raster.height() - 1);
    put16(12, 72);
    put16(14, 72);
    // Header palette entry 1 (bytes 19 to 21) becomes white; entry 0 stays black from the cleared
    // header.
    if (f == TPixelFormat::BlackWhite1) {
        for (int c = 0; c < 3; ++c)
            out[19 + c] = char(255);
    }
    out[65] = char(planes);
    put16(66, bytesPerLine);
    put16(68, f == TPixelFormat::Gray8 ? 2 : 1);

    std::vector<uint8_t> line(size_t(planes) * size_t(bytesPerLine));
    for (int y = 0; y < raster.height(); ++y) {
        // Cleared so that the padding bytes past the last pixel are written as 0.
        std::fill(line.begin(), line.end(), 0);
        const uint8_t *s = raster.scanLine(y);
        if (planes == 3) {
            for (int x = 0; x < raster.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    line[size_t(c) * size_t(bytesPerLine) + size_t(x)] = s[3 * x + c];
        } else {
            std::copy_n(s, size_t(raster.bytesPerLine()), line.data());
        }
        // Each plane's line is encoded by itself.
        for (int p = 0; p < planes; ++p)
            appendEncodedLine(out, line.data() + size_t(p) * size_t(bytesPerLine), bytesPerLine);
    }
    // A gray picture gets a gray ramp, so it decodes again as Palette8 and not as Gray8. Entries
    // past the raster's own palette are black.
    if (f == TPixelFormat::Palette8 || f == TPixelFormat::Gray8) {
        out.append(char(12));
        for (int i = 0; i < 256; ++i) {
            const QRgb c = f == TPixelFormat::Gray8 ? qRgb(i, i, i)
                                                    : (i < raster.palette().size() ? raster.palette()[i] : qRgb(0, 0, 0));
            out.append(char(qRed(c)));
            out.append(char(qGreen(c)));
            out.append(char(qBlue(c)));
        }
    }
    return out;
}
