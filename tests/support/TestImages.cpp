/*
 * Builds test inputs in memory: rasters with known pixel patterns, JPEG bytes from libjpeg, and
 * hand-assembled EXIF and RLE8 bitmap bytes written little-endian through u16 and u32. withExif
 * and claimingSize take JPEG bytes, such as the output of progressiveJpeg, and return an edited
 * copy; write stores any result on disk.
 */
#include "support/TestImages.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace TestImages {

TRaster colour(int width, int height, bool halves)
{
    TRaster r(width, height, TPixelFormat::Rgb24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = r.scanLine(y) + 3 * x;
            if (halves) {
                // Columns left of width / 2 are red and the rest blue: with width 5, columns 0 and
                // 1 are red and columns 2 to 4 are blue.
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
    // Offsets count from the TIFF header: with both entries, exifAt is 8 + 2 + 24 + 4 = 38 and the
    // date text starts at 38 + 2 + 12 + 4 = 56, just after the one-entry Exif IFD.
    const int exifAt = 8 + 2 + 12 * ifd0Entries + 4;
    const int textAt = exifAt + 2 + 12 + 4;
    u16(t, ifd0Entries);
    if (orientation) {
        u16(t, 0x0112);
        u16(t, 3);
        u32(t, 1);
        u16(t, orientation);
        // The short value is padded out to the entry's four-byte value field.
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
        // Twenty bytes: at most 19 characters of date plus the NUL appended below.
        u32(t, 20);
        u32(t, quint32(textAt));
        u32(t, 0);
        t.append(originalDate.toLatin1().left(19));
        t.append('\0');
    }
    QByteArray app1("Exif\0\0", 6);
    app1.append(t);
    // The segment length counts its own two length bytes but not the FF E1 marker.
    const int length = int(app1.size()) + 2;
    // The APP1 segment goes straight after the first two bytes, the start-of-image marker.
    QByteArray out = jpeg.left(2);
    out.append(char(0xFF));
    out.append(char(0xE1));
    out.append(char(length >> 8));
    out.append(char(length & 0xff));
    out.append(app1);
    out.append(jpeg.mid(2));
    return out;
}

QByteArray rleBitmapClaiming(int width, int height)
{
    QByteArray runs;
    for (int i = 0; i < 500; ++i)   // runs of 255 pixels of colour 1
        runs.append("\xff\x01", 2);
    runs.append("\x00\x01", 2);    // end of bitmap
    QByteArray out("BM");
    // The pixel data starts after the 14-byte file header, the 40-byte info header and two 4-byte
    // palette entries, at offset 62; with 1002 bytes of runs the file is 1064 bytes long.
    u32(out, quint32(14 + 40 + 8 + runs.size()));
    u32(out, 0);
    u32(out, 14 + 40 + 8);
    u32(out, 40);
    u32(out, quint32(width));
    u32(out, quint32(height));
    u16(out, 1);
    u16(out, 8);
    u32(out, 1);   // RLE8
    u32(out, quint32(runs.size()));
    u32(out, 2835);
    u32(out, 2835);
    u32(out, 2);
    u32(out, 0);
    // Two palette entries: index 0 is black, and index 1, the colour of every run, is white.
    u32(out, 0x00000000);
    u32(out, 0x00ffffff);
    return out + runs;
}

QByteArray progressiveJpeg(const TRaster &picture)
{
    const TRaster rgb = picture.toRgb24();
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);   // a failure exits: the inputs here are always valid
    jpeg_create_compress(&cinfo);
    unsigned char *data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &data, &size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so it must come after it; the sampling factors set
    // next override its default chroma subsampling.
    jpeg_set_defaults(&cinfo);
    for (int c = 0; c < 3; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t *>(rgb.scanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest left the encoded bytes in a malloc'd buffer, so they are copied before it is
    // freed.
    const QByteArray out(reinterpret_cast<const char *>(data), qsizetype(size));
    std::free(data);
    return out;
}

QByteArray claimingSize(const QByteArray &jpeg, int width, int height)
{
    QByteArray out = jpeg;
    // Walks the markers after the start of image to the frame header (SOF0 to SOF2).
    for (qsizetype at = 2; at + 9 < out.size();) {
        const uint8_t marker = uint8_t(out[at + 1]);
        const int length = (uint8_t(out[at + 2]) << 8) | uint8_t(out[at + 3]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            // In the frame header the precision byte at +4 is followed by the height and then the
            // width, each big-endian.
            out[at + 5] = char(height >> 8);
            out[at + 6] = char(height & 0xff);
            out[at + 7] = char(width >> 8);
            out[at + 8] = char(width & 0xff);
            return out;
        }
        at += 2 + length;
    }
    std::fprintf(stderr, "claimingSize: no frame header\n");
    std::abort();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace TestImages
