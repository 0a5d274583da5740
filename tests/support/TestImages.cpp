#include "support/TestImages.h"

#include <QFile>

namespace TestImages {

TRaster colour(int width, int height, bool halves)
{
    TRaster r(width, height, TPixelFormat::Rgb24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = r.scanLine(y) + 3 * x;
            if (halves) {
                p[0] = x < width / 2 ? 255 : 0;
                p[1] = 0;
                p[2] = x < width / 2 ? 0 : 255;
            } else {
                p[0] = uint8_t(x * 7);
                p[1] = uint8_t(y * 5);
                p[2] = uint8_t((x + y) * 3);
            }
        }
    return r;
}

TRaster gray(int width, int height)
{
    TRaster r(width, height, TPixelFormat::Gray8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            r.scanLine(y)[x] = uint8_t(x + y);
    return r;
}

TRaster palette8(int width, int height)
{
    TRaster r(width, height, TPixelFormat::Palette8);
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours << qRgb(i, 255 - i, (i * 7) & 255);
    r.setPalette(colours);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            r.scanLine(y)[x] = uint8_t((x * 3 + y) & 255);
    return r;
}

namespace {
void u16(QByteArray &b, int v)
{
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}
void u32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}
} // namespace

QByteArray withExif(const QByteArray &jpeg, int orientation, const QString &originalDate)
{
    // Little-endian TIFF: IFD0 at 8 with Orientation and the Exif IFD pointer, the Exif
    // IFD with DateTimeOriginal, then the date's text.
    const bool date = !originalDate.isEmpty();
    QByteArray t("II*\0", 4);
    u32(t, 8);
    const int ifd0Entries = (orientation ? 1 : 0) + (date ? 1 : 0);
    const int exifAt = 8 + 2 + 12 * ifd0Entries + 4;
    const int textAt = exifAt + 2 + 12 + 4;
    u16(t, ifd0Entries);
    if (orientation) {
        u16(t, 0x0112);
        u16(t, 3);
        u32(t, 1);
        u16(t, orientation);
        u16(t, 0);
    }
    if (date) {
        u16(t, 0x8769);
        u16(t, 4);
        u32(t, 1);
        u32(t, quint32(exifAt));
    }
    u32(t, 0);
    if (date) {
        u16(t, 1);
        u16(t, 0x9003);
        u16(t, 2);
        u32(t, 20);
        u32(t, quint32(textAt));
        u32(t, 0);
        t.append(originalDate.toLatin1().left(19));
        t.append('\0');
    }
    QByteArray app1("Exif\0\0", 6);
    app1.append(t);
    const int length = int(app1.size()) + 2;
    QByteArray out = jpeg.left(2);
    out.append(char(0xFF));
    out.append(char(0xE1));
    out.append(char(length >> 8));
    out.append(char(length & 0xff));
    out.append(app1);
    out.append(jpeg.mid(2));
    return out;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace TestImages
