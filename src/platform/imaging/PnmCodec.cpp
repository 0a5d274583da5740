#include "platform/imaging/PnmCodec.h"

#include "platform/imaging/ByteReader.h"

#include <cctype>

namespace {

// The header's fields: the kind (1..6: P1 text bits, P2 text gray, P3 text colour, P4..P6
// the same in binary), the size and the largest sample value (1 for bitmaps).
struct PnmHeader
{
    int kind = 0;
    qint64 width = 0, height = 0, maxval = 1;
    bool bitmap() const { return kind == 1 || kind == 4; }
    bool binary() const { return kind >= 4; }
    int channels() const { return kind == 3 || kind == 6 ? 3 : 1; }
};

// Passes white space and comments (from "#" to the end of the line).
void skipSpace(ByteReader &in)
{
    while (!in.atEnd()) {
        const uint8_t c = in.data()[in.pos()];
        if (c == '#') {
            while (!in.atEnd() && in.u8() != '\n') {
            }
        } else if (std::isspace(c)) {
            in.skip(1);
        } else {
            break;
        }
    }
}

// A decimal number of at most ten digits after any white space.
qint64 number(ByteReader &in)
{
    skipSpace(in);
    qint64 v = 0;
    int digits = 0;
    while (!in.atEnd() && std::isdigit(in.data()[in.pos()]) && digits < 10) {
        v = v * 10 + (in.u8() - '0');
        ++digits;
    }
    if (digits == 0)
        in.fail(QCoreApplication::translate("PnmCodec", "a number was expected."));
    return v;
}

PnmHeader readHeader(ByteReader &in, QSize maxSize)
{
    PnmHeader h;
    if (in.u8() != 'P')
        in.fail(QCoreApplication::translate("PnmCodec", "it does not start with \"P\"."));
    h.kind = in.u8() - '0';
    if (h.kind < 1 || h.kind > 6)
        in.fail(QCoreApplication::translate("PnmCodec", "unknown kind."));
    h.width = number(in);
    h.height = number(in);
    h.maxval = h.bitmap() ? 1 : number(in);
    if (h.maxval < 1 || h.maxval > 65535)
        in.fail(QCoreApplication::translate("PnmCodec", "the largest value %1.").arg(h.maxval));
    TImagingLimits::check(h.width, h.height, maxSize);
    return h;
}

// One sample scaled to 0..255; values above the largest are taken as the largest.
int sample(ByteReader &in, const PnmHeader &h)
{
    qint64 v;
    if (h.binary())
        v = h.maxval > 255 ? (qint64(in.u8()) << 8) | in.u8() : in.u8();
    else
        v = number(in);
    if (v > h.maxval)
        v = h.maxval;
    return int(v * 255 / h.maxval);
}

// A P1 row: one "0" or "1" a pixel, white space between them optional; in PBM 1 is black.
void readTextBitRow(ByteReader &in, TRaster &out, int y)
{
    for (int x = 0; x < out.width(); ++x) {
        skipSpace(in);
        const uint8_t c = in.u8();
        if (c != '0' && c != '1')
            in.fail(QCoreApplication::translate("PnmCodec", "a bit was expected."));
        out.setIndex(x, y, c == '0' ? 1 : 0);
    }
}

// A P4 row: eight pixels a byte, 1 black.
void readPackedBitRow(ByteReader &in, TRaster &out, int y)
{
    const int bytes = (out.width() + 7) / 8;
    const uint8_t *row = in.take(size_t(bytes));
    for (int i = 0; i < bytes; ++i)
        out.scanLine(y)[i] = uint8_t(~row[i]);
}

// A gray or colour row, text or binary.
void readSampleRow(ByteReader &in, const PnmHeader &h, TRaster &out, int y)
{
    uint8_t *d = out.scanLine(y);
    const int samples = out.width() * h.channels();
    for (int i = 0; i < samples; ++i)
        d[i] = uint8_t(sample(in, h));
}

// The pixel rows after the header; binary data is checked to be all there before the
// raster is allocated.
TRaster readRows(ByteReader &in, const PnmHeader &h)
{
    const int w = int(h.width), rows = int(h.height);
    if (h.binary()) {
        in.skip(1);   // one white-space character ends the header
        const qint64 sampleBytes = h.maxval > 255 ? 2 : 1;
        const qint64 need = h.bitmap() ? qint64((w + 7) / 8) * rows : qint64(w) * rows * h.channels() * sampleBytes;
        if (qint64(in.remaining()) < need)
            in.truncated();
    }
    const TPixelFormat format = h.bitmap()            ? TPixelFormat::BlackWhite1
                                : h.channels() == 3 ? TPixelFormat::Rgb24
                                                    : TPixelFormat::Gray8;
    TRaster out(w, rows, format);
    for (int y = 0; y < rows; ++y) {
        if (h.kind == 4)
            readPackedBitRow(in, out, y);
        else if (h.kind == 1)
            readTextBitRow(in, out, y);
        else
            readSampleRow(in, h, out, y);
    }
    return out;
}

} // namespace

const char *PnmCodec::name() const
{
    return "portable pixmap";
}

bool PnmCodec::recognises(const QByteArray &bytes) const
{
    return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6';
}

TRaster PnmCodec::decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const
{
    ByteReader in(bytes, QT_TRANSLATE_NOOP("ByteReader", "portable pixmap"));
    const PnmHeader header = readHeader(in, options.maxSize);
    if (info) {
        info->fullWidth = int(header.width);
        info->fullHeight = int(header.height);
    }
    return readRows(in, header);
}

QByteArray PnmCodec::encode(const TRaster &) const
{
    throw EImagingError(tr("Portable pixmaps can be viewed but not written."));
}
