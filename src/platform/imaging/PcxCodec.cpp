#include "platform/imaging/PcxCodec.h"

#include "platform/imaging/ByteReader.h"

namespace {

void appendRun(QByteArray &out, uint8_t value, int count)
{
    while (count > 0) {
        const int n = std::min(count, 63);
        if (n > 1 || (value & 0xC0) == 0xC0)
            out.append(char(0xC0 | n));
        out.append(char(value));
        count -= n;
    }
}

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

} // namespace

const char *PcxCodec::name() const
{
    return "PC Paintbrush";
}

bool PcxCodec::recognises(const QByteArray &bytes) const
{
    return bytes.size() >= 128 && uint8_t(bytes[0]) == 0x0A && uint8_t(bytes[2]) <= 1;
}

TRaster PcxCodec::decode(const QByteArray &bytes, const TDecodeOptions &, TDecodeInfo *info) const
{
    ByteReader in(bytes, "PC Paintbrush");
    const uint8_t *h = in.take(128);
    if (h[0] != 0x0A)
        in.fail(QStringLiteral("it does not start with the PC Paintbrush mark."));
    const int encoding = h[2];
    const int bpp = h[3];
    const int xmin = h[4] | (h[5] << 8), ymin = h[6] | (h[7] << 8);
    const int xmax = h[8] | (h[9] << 8), ymax = h[10] | (h[11] << 8);
    const int planes = h[65];
    const int bytesPerLine = h[66] | (h[67] << 8);
    if (encoding > 1)
        in.fail(QStringLiteral("encoding %1.").arg(encoding));
    if (xmax < xmin || ymax < ymin)
        in.fail(QStringLiteral("the picture's window is empty."));
    const int width = xmax - xmin + 1, height = ymax - ymin + 1;
    TImagingLimits::check(width, height);
    if (info) {
        info->fullWidth = width;
        info->fullHeight = height;
    }

    TPixelFormat format;
    if (bpp == 1 && planes == 1)
        format = TPixelFormat::BlackWhite1;
    else if ((bpp == 1 && planes == 4) || (bpp == 4 && planes == 1))
        format = TPixelFormat::Palette4;
    else if (bpp == 8 && planes == 1)
        format = TPixelFormat::Palette8;
    else if (bpp == 8 && (planes == 3 || planes == 4))
        format = TPixelFormat::Rgb24;
    else
        in.fail(QStringLiteral("%1 planes of %2 bits.").arg(planes).arg(bpp));
    if (bytesPerLine < (width * bpp + 7) / 8)
        in.fail(QStringLiteral("%1 bytes per line for %2 pixels.").arg(bytesPerLine).arg(width));

    QList<QRgb> palette;
    if (format == TPixelFormat::Palette4) {
        for (int i = 0; i < 16; ++i)
            palette << qRgb(h[16 + 3 * i], h[16 + 3 * i + 1], h[16 + 3 * i + 2]);
    } else if (format == TPixelFormat::Palette8) {
        // The palette is the last 769 bytes: a 12 and 256 colours.
        if (bytes.size() >= 128 + 769 && uint8_t(bytes[bytes.size() - 769]) == 12) {
            const uint8_t *p = reinterpret_cast<const uint8_t *>(bytes.constData()) + bytes.size() - 768;
            for (int i = 0; i < 256; ++i)
                palette << qRgb(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
        } else {
            format = TPixelFormat::Gray8;
        }
    }

    TRaster out(width, height, format);
    out.setPalette(palette);
    const size_t lineBytes = size_t(planes) * size_t(bytesPerLine);
    std::vector<uint8_t> line(lineBytes);
    int run = 0;
    uint8_t runValue = 0;
    for (int y = 0; y < height; ++y) {
        // Runs may carry over from one line to the next.
        for (size_t i = 0; i < lineBytes; ++i) {
            if (encoding == 0) {
                line[i] = in.u8();
                continue;
            }
            if (run == 0) {
                const uint8_t c = in.u8();
                if ((c & 0xC0) == 0xC0) {
                    run = c & 0x3F;
                    runValue = in.u8();
                    if (run == 0) {
                        --i;
                        continue;
                    }
                } else {
                    run = 1;
                    runValue = c;
                }
            }
            line[i] = runValue;
            --run;
        }
        uint8_t *d = out.scanLine(y);
        switch (format) {
        case TPixelFormat::Rgb24:
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    d[3 * x + c] = line[size_t(c) * size_t(bytesPerLine) + size_t(x)];
            break;
        case TPixelFormat::Palette4:
            if (planes == 4) {
                for (int x = 0; x < width; ++x) {
                    int v = 0;
                    for (int p = 0; p < 4; ++p)
                        v |= ((line[size_t(p) * size_t(bytesPerLine) + size_t(x >> 3)] >> (7 - (x & 7))) & 1) << p;
                    out.setIndex(x, y, v);
                }
            } else {
                std::copy_n(line.data(), size_t(out.bytesPerLine()), d);
            }
            break;
        default: std::copy_n(line.data(), size_t(out.bytesPerLine()), d); break;
        }
    }
    return out;
}

QByteArray PcxCodec::encode(const TRaster &source) const
{
    TRaster raster = source;
    if (raster.isEmpty())
        throw EImagingError(QStringLiteral("There is no picture to save."));
    if (raster.width() > 65535 || raster.height() > 65535)
        throw EImagingError(QStringLiteral("A PC Paintbrush picture can be at most 65535 pixels wide and high."));
    if (raster.format() == TPixelFormat::Gray4 || raster.format() == TPixelFormat::Palette4)
        raster = raster.toRgb24();
    const TPixelFormat f = raster.format();
    const int planes = f == TPixelFormat::Rgb24 ? 3 : 1;
    const int bpp = f == TPixelFormat::BlackWhite1 ? 1 : 8;
    int bytesPerLine = (raster.width() * bpp + 7) / 8;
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
    put16(8, raster.width() - 1);
    put16(10, raster.height() - 1);
    put16(12, 72);
    put16(14, 72);
    if (f == TPixelFormat::BlackWhite1) {
        for (int c = 0; c < 3; ++c)
            out[19 + c] = char(255);
    }
    out[65] = char(planes);
    put16(66, bytesPerLine);
    put16(68, f == TPixelFormat::Gray8 ? 2 : 1);

    std::vector<uint8_t> line(size_t(planes) * size_t(bytesPerLine));
    for (int y = 0; y < raster.height(); ++y) {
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
