#include "platform/imaging/PnmCodec.h"

#include "platform/imaging/ByteReader.h"

#include <cctype>

const char *PnmCodec::name() const
{
    return "portable pixmap";
}

bool PnmCodec::recognises(const QByteArray &bytes) const
{
    return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6';
}

TRaster PnmCodec::decode(const QByteArray &bytes, const TDecodeOptions &, TDecodeInfo *info) const
{
    ByteReader in(bytes, "portable pixmap");
    if (in.u8() != 'P')
        in.fail(QStringLiteral("it does not start with \"P\"."));
    const int kind = in.u8() - '0';
    if (kind < 1 || kind > 6)
        in.fail(QStringLiteral("unknown kind."));
    auto skipSpace = [&] {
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
    };
    auto number = [&]() -> qint64 {
        skipSpace();
        qint64 v = 0;
        int digits = 0;
        while (!in.atEnd() && std::isdigit(in.data()[in.pos()]) && digits < 10) {
            v = v * 10 + (in.u8() - '0');
            ++digits;
        }
        if (digits == 0)
            in.fail(QStringLiteral("a number was expected."));
        return v;
    };
    const qint64 width = number(), height = number();
    const bool bitmap = kind == 1 || kind == 4;
    const qint64 maxval = bitmap ? 1 : number();
    if (maxval < 1 || maxval > 65535)
        in.fail(QStringLiteral("the largest value %1.").arg(maxval));
    TImagingLimits::check(width, height);
    if (info) {
        info->fullWidth = int(width);
        info->fullHeight = int(height);
    }
    const bool binary = kind >= 4;
    if (binary)
        in.skip(1);   // one white-space character ends the header
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;
    const TPixelFormat format = bitmap ? TPixelFormat::BlackWhite1 : channels == 3 ? TPixelFormat::Rgb24 : TPixelFormat::Gray8;
    const int w = int(width), h = int(height);
    if (binary) {
        const qint64 sampleBytes = maxval > 255 ? 2 : 1;
        const qint64 need = bitmap ? qint64((w + 7) / 8) * h : qint64(w) * h * channels * sampleBytes;
        if (qint64(in.remaining()) < need)
            in.truncated();
    }
    TRaster out(w, h, format);
    auto sample = [&]() -> int {
        qint64 v;
        if (binary)
            v = maxval > 255 ? (qint64(in.u8()) << 8) | in.u8() : in.u8();
        else
            v = number();
        if (v > maxval)
            v = maxval;
        return int(v * 255 / maxval);
    };
    for (int y = 0; y < h; ++y) {
        if (kind == 4) {
            const uint8_t *row = in.take(size_t((w + 7) / 8));
            for (int i = 0; i < (w + 7) / 8; ++i)
                out.scanLine(y)[i] = uint8_t(~row[i]);   // in PBM 1 is black
            continue;
        }
        for (int x = 0; x < w; ++x) {
            if (kind == 1) {
                skipSpace();
                const uint8_t c = in.u8();
                if (c != '0' && c != '1')
                    in.fail(QStringLiteral("a bit was expected."));
                out.setIndex(x, y, c == '0' ? 1 : 0);
            } else if (channels == 3) {
                uint8_t *d = out.scanLine(y) + 3 * x;
                for (int c = 0; c < 3; ++c)
                    d[c] = uint8_t(sample());
            } else {
                out.scanLine(y)[x] = uint8_t(sample());
            }
        }
    }
    return out;
}

QByteArray PnmCodec::encode(const TRaster &) const
{
    throw EImagingError(QStringLiteral("Portable pixmaps can be viewed but not written."));
}
