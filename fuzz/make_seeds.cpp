// make_seeds OUTDIR: writes small valid files of every format the fuzz targets read into
// OUTDIR/<type>/, so each fuzzer starts from files that reach its pixel rows, not only
// from the hostile set (which has mostly broken headers). The files come from our own
// encoders where they write the variant, and are put together here where they do not
// (run-length bitmaps, bit-field masks, colour-mapped Targa, portable pixmaps...).
#include "platform/imaging/BmpCodec.h"
#include "platform/imaging/ByteReader.h"
#include "platform/imaging/TPictureCodec.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <tuple>

#include <jpeglib.h>

namespace {

QString g_out;

void write(const char *type, const char *name, const QByteArray &bytes)
{
    const QString dir = g_out + QLatin1Char('/') + QLatin1String(type);
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", type, name);
        std::exit(1);
    }
}

// A picture of varied bytes in any format, with a full palette where it has one.
TRaster picture(int w, int h, TPixelFormat format)
{
    TRaster r(w, h, format);
    if (hasPalette(format)) {
        QList<QRgb> palette;
        for (int i = 0; i < (1 << bitsPerPixel(format)); ++i)
            palette << qRgb(i * 37, 255 - i, i * 13);
        r.setPalette(palette);
    }
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < r.bytesPerLine(); ++i)
            r.scanLine(y)[i] = uint8_t(i * 7 + y * 29);
    return r;
}

QByteArray encode(const char *type, const TRaster &r)
{
    return TPictureCodecs::forType(QLatin1String(type))->encode(r);
}

// A bitmap file with any info header size, compression and masks; `pixels` as stored.
QByteArray bitmap(uint32_t headerSize, int w, int h, int bits, uint32_t compression, int colours,
                  const QByteArray &masks, const QByteArray &pixels)
{
    QByteArray head;
    ByteWriter::u32le(head, headerSize);
    if (headerSize == 12) {
        ByteWriter::u16le(head, uint16_t(w));
        ByteWriter::u16le(head, uint16_t(h));
        ByteWriter::u16le(head, 1);
        ByteWriter::u16le(head, uint16_t(bits));
    } else {
        ByteWriter::u32le(head, uint32_t(w));
        ByteWriter::u32le(head, uint32_t(h));
        ByteWriter::u16le(head, 1);
        ByteWriter::u16le(head, uint16_t(bits));
        ByteWriter::u32le(head, compression);
        ByteWriter::u32le(head, uint32_t(pixels.size()));
        ByteWriter::u32le(head, 2835);
        ByteWriter::u32le(head, 2835);
        ByteWriter::u32le(head, uint32_t(colours));
        ByteWriter::u32le(head, 0);
        head.append(masks);
        head.append(QByteArray(qsizetype(headerSize) - head.size() > 0 ? qsizetype(headerSize) - head.size() : 0, '\0'));
    }
    for (int i = 0; i < colours; ++i) {
        head.append(char(i * 40));
        head.append(char(255 - i * 16));
        head.append(char(i * 8));
        if (headerSize != 12)
            head.append('\0');
    }
    QByteArray out("BM");
    ByteWriter::u32le(out, uint32_t(14 + head.size() + pixels.size()));
    ByteWriter::u32le(out, 0);
    ByteWriter::u32le(out, uint32_t(14 + head.size()));
    return out + head + pixels;
}

QByteArray repeat(const char *bytes, int size, int times)
{
    QByteArray one(bytes, size), out;
    for (int i = 0; i < times; ++i)
        out.append(one);
    return out;
}

void bitmaps()
{
    const TPixelFormat formats[] = {TPixelFormat::BlackWhite1, TPixelFormat::Gray4,    TPixelFormat::Gray8,
                                    TPixelFormat::Palette4,    TPixelFormat::Palette8, TPixelFormat::Rgb24};
    for (TPixelFormat f : formats)
        write("bmp", qPrintable(QStringLiteral("format-%1.bmp").arg(int(f))), encode("bmp", picture(17, 5, f)));
    // 8 x 4 pictures in the variants our encoder never writes.
    write("bmp", "core-8bit.bmp", bitmap(12, 8, 4, 8, 0, 256, {}, repeat("\0\1\2\3", 4, 8)));
    write("bmp", "rle8.bmp", bitmap(40, 8, 4, 8, 1, 4, {}, repeat("\x04\x01\x00\x03\x02\x03\x01\x00\x00", 9, 4) + QByteArray("\0\1", 2)));
    write("bmp", "rle4.bmp",
          bitmap(40, 8, 4, 4, 2, 16, {},
                 QByteArray("\x04\x12\x00\x04\x34\x56\x00\x00\x00\x02\x01\x01\x08\x77\x00\x00\x00\x01", 18)));
    write("bmp", "top-down-16bit.bmp", bitmap(40, 8, -4, 16, 0, 0, {}, repeat("\x1f\x7c", 2, 32)));
    QByteArray masks;
    for (uint32_t m : {0x0000F800u, 0x000007E0u, 0x0000001Fu})
        ByteWriter::u32le(masks, m);
    write("bmp", "bitfields-565.bmp", bitmap(40, 8, 4, 16, 3, 0, masks, repeat("\xe0\x07", 2, 32)));
    QByteArray masks32;
    for (uint32_t m : {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu})
        ByteWriter::u32le(masks32, m);
    write("bmp", "v4-bitfields-32bit.bmp", bitmap(108, 8, 4, 32, 3, 0, masks32, repeat("\x10\x20\x30\x40", 4, 32)));
}

// An icon whose directory names a bitmap image and a larger PNG image.
void icons()
{
    write("ico", "colour.ico", encode("ico", picture(16, 16, TPixelFormat::Rgb24)));
    const QByteArray dib = BmpCodec::encodeDib(picture(8, 8, TPixelFormat::Palette4), true);
    const QByteArray png = encode("png", picture(20, 20, TPixelFormat::Rgb24));
    QByteArray out;
    ByteWriter::u16le(out, 0);
    ByteWriter::u16le(out, 1);
    ByteWriter::u16le(out, 2);
    const uint32_t first = 6 + 2 * 16;
    for (const auto &[side, bytes, at] : {std::tuple{8, dib, first}, std::tuple{20, png, first + uint32_t(dib.size())}}) {
        ByteWriter::u8(out, uint8_t(side));
        ByteWriter::u8(out, uint8_t(side));
        ByteWriter::u8(out, 0);
        ByteWriter::u8(out, 0);
        ByteWriter::u16le(out, 1);
        ByteWriter::u16le(out, 32);
        ByteWriter::u32le(out, uint32_t(bytes.size()));
        ByteWriter::u32le(out, at);
    }
    write("ico", "bitmap-and-png.ico", out + dib + png);
}

// A PC Paintbrush file of an 8 x 4 window from its header fields and stored lines.
QByteArray paintbrush(int encoding, int bpp, int planes, int bytesPerLine, const QByteArray &body)
{
    QByteArray h(128, '\0');
    h[0] = char(0x0A);
    h[1] = 5;
    h[2] = char(encoding);
    h[3] = char(bpp);
    h[8] = 7;
    h[10] = 3;
    for (int i = 0; i < 48; ++i)
        h[16 + i] = char(i * 5);
    h[65] = char(planes);
    h[66] = char(bytesPerLine);
    return h + body;
}

void paintbrushes()
{
    for (TPixelFormat f : {TPixelFormat::BlackWhite1, TPixelFormat::Palette8, TPixelFormat::Gray8, TPixelFormat::Rgb24}) {
        const QString name = QStringLiteral("format-%1.").arg(int(f));
        write("pcx", qPrintable(name + QLatin1String("pcx")), encode("pcx", picture(17, 5, f)));
        write("dcx", qPrintable(name + QLatin1String("dcx")), encode("dcx", picture(17, 5, f)));
    }
    write("pcx", "four-planes.pcx", paintbrush(1, 1, 4, 2, repeat("\xc8\x5a", 2, 4)));
    write("pcx", "4bit-one-plane.pcx", paintbrush(1, 4, 1, 4, repeat("\xc4\x12", 2, 4)));
    write("pcx", "uncompressed-gray.pcx", paintbrush(0, 8, 1, 8, repeat("\x10\x20\x30\x40\xc0\xd0\xe0\xf0", 8, 4)));
    // Two pages, the table ended by a zero.
    const QByteArray page = encode("pcx", picture(6, 3, TPixelFormat::Rgb24));
    QByteArray dcx;
    ByteWriter::u32le(dcx, 987654321);
    ByteWriter::u32le(dcx, 16);
    ByteWriter::u32le(dcx, uint32_t(16 + page.size()));
    ByteWriter::u32le(dcx, 0);
    write("dcx", "two-pages.dcx", dcx + page + page);
}

// A Targa file of an 8 x 4 picture from its header fields, colour map and pixel data.
QByteArray targa(int type, int depth, int descriptor, const QByteArray &id, int mapBits, int mapLength,
                 const QByteArray &body)
{
    QByteArray out;
    ByteWriter::u8(out, uint8_t(id.size()));
    ByteWriter::u8(out, mapLength ? 1 : 0);
    ByteWriter::u8(out, uint8_t(type));
    ByteWriter::u16le(out, 0);
    ByteWriter::u16le(out, uint16_t(mapLength));
    ByteWriter::u8(out, uint8_t(mapBits));
    out.append(4, '\0');
    ByteWriter::u16le(out, 8);
    ByteWriter::u16le(out, 4);
    ByteWriter::u8(out, uint8_t(depth));
    ByteWriter::u8(out, uint8_t(descriptor));
    out.append(id);
    for (int i = 0; i < mapLength * ((mapBits + 7) / 8); ++i)
        out.append(char(i * 11));
    return out + body;
}

void targas()
{
    write("tga", "colour.tga", encode("tga", picture(17, 5, TPixelFormat::Rgb24)));
    write("tga", "gray.tga", encode("tga", picture(17, 5, TPixelFormat::Gray8)));
    write("tga", "colour-mapped.tga", targa(1, 8, 0, "id", 24, 6, repeat("\0\1\2\3\4\5\6\7", 8, 4)));
    write("tga", "rle-colour-mapped.tga", targa(9, 8, 0x20, {}, 16, 4, repeat("\x87\x02\x03\0\1\2\3", 7, 4)));
    write("tga", "rle-32bit-top-right.tga", targa(10, 32, 0x30, {}, 0, 0, repeat("\x83\x10\x20\x30\xff\x03" "abcdefghijklmnop", 22, 4)));
    write("tga", "16bit.tga", targa(2, 16, 0, {}, 0, 0, repeat("\x1f\x7c\xe0\x03", 4, 16)));
    write("tga", "rle-gray.tga", targa(11, 8, 0, {}, 0, 0, QByteArray("\x8f\x80\x8f\x40", 4)));
}

void pixmaps()
{
    write("pnm", "p1.pbm", "P1\n# a comment\n5 3\n1 0 1 0 1\n0 1 0 1 0\n11111\n");
    write("pnm", "p2.pgm", "P2 4 2 15\n0 5 10 15\n15 10 5 0\n");
    write("pnm", "p3.ppm", "P3\n2 2\n255\n255 0 0  0 255 0\n0 0 255  255 255 255\n");
    write("pnm", "p4.pbm", QByteArray("P4\n10 2\n\xa5\xc0\x5a\x40", 12));
    write("pnm", "p5.pgm", QByteArray("P5 4 2 255\n\0\x40\x80\xff\xff\x80\x40\0", 19));
    write("pnm", "p5-16bit.pgm", QByteArray("P5 2 2 1000\n\0\0\x01\xf4\x03\xe8\x02\x00", 20));
    write("pnm", "p6.ppm", QByteArray("P6\n2 1\n255\n\xff\0\0\0\0\xff", 17));
}

// A JPEG with an APP1 segment spliced in after its start marker.
QByteArray withApp1(const QByteArray &jpeg, const QByteArray &payload)
{
    QByteArray segment("\xff\xe1", 2);
    segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xff));
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

// A progressive JPEG (libjpeg's simple progression) of a picture in colour or gray: the
// decoder keeps every coefficient of such a file, within its memory limit.
QByteArray progressiveJpeg(const TRaster &picture, bool gray)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &data, &size);
    cinfo.image_width = JDIMENSION(picture.width());
    cinfo.image_height = JDIMENSION(picture.height());
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t *>(picture.scanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray out(reinterpret_cast<const char *>(data), qsizetype(size));
    std::free(data);
    return out;
}

// Our TIFF (little-endian) with its Orientation tag set: the reader turns bottom-up and
// mirrored files upright band by band.
QByteArray withTiffOrientation(QByteArray tiff, int orientation)
{
    auto u16at = [&tiff](qsizetype at) { return int(uint8_t(tiff[at]) | (uint8_t(tiff[at + 1]) << 8)); };
    const qsizetype ifd = u16at(4) | (qsizetype(u16at(6)) << 16);
    for (int i = 0; i < u16at(ifd); ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        if (u16at(entry) == 274) {
            tiff[entry + 8] = char(orientation);
            tiff[entry + 9] = 0;
        }
    }
    return tiff;
}

void wrapped()
{
    const QByteArray colour = encode("jpg", picture(24, 16, TPixelFormat::Rgb24));
    write("jpeg", "colour.jpg", colour);
    write("jpeg", "gray.jpg", encode("jpg", picture(16, 8, TPixelFormat::Gray8)));
    // Little-endian EXIF with orientation 6, then an XMP packet.
    const QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
    const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    write("jpeg", "exif-then-xmp.jpg", withApp1(withApp1(colour, xmp), exif));
    for (TPixelFormat f : {TPixelFormat::Rgb24, TPixelFormat::Gray8, TPixelFormat::Palette8}) {
        const QString name = QStringLiteral("format-%1.").arg(int(f));
        write("png", qPrintable(name + QLatin1String("png")), encode("png", picture(17, 5, f)));
        write("tiff", qPrintable(name + QLatin1String("tif")), encode("tif", picture(17, 5, f)));
    }
    write("jpeg", "progressive.jpg", progressiveJpeg(picture(24, 16, TPixelFormat::Rgb24), false));
    write("jpeg", "progressive-gray.jpg", progressiveJpeg(picture(16, 8, TPixelFormat::Gray8), true));
    // Strips of 16 rows (8 KB each), read in two bands.
    const QByteArray tall = encode("tif", picture(512, 70, TPixelFormat::Gray8));
    write("tiff", "several-strips.tif", tall);
    write("tiff", "bottom-left.tif", withTiffOrientation(tall, 4));
    write("tiff", "bottom-right.tif", withTiffOrientation(tall, 3));
}

// A large baseline JPEG whose rows are each of one shade: little data for many pixels, so
// that files of millions of pixels stay a few hundred kilobytes. Written row by row.
QByteArray largeJpeg(int w, int h, bool gray)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &data, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 50, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    QByteArray row(qsizetype(w) * cinfo.input_components, '\0');
    while (cinfo.next_scanline < cinfo.image_height) {
        row.fill(char((cinfo.next_scanline / 64) * 16));
        JSAMPROW rowPointer = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&cinfo, &rowPointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray out(reinterpret_cast<const char *>(data), qsizetype(size));
    std::free(data);
    return out;
}

// The JPEG with its frame header (baseline or progressive) claiming another size: the
// data no longer covers the picture, so the decoder meets its end early.
QByteArray withFrameSize(QByteArray jpeg, int w, int h)
{
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        if (uint8_t(jpeg[i]) == 0xff && (uint8_t(jpeg[i + 1]) == 0xc0 || uint8_t(jpeg[i + 1]) == 0xc2)) {
            jpeg[i + 5] = char(h >> 8);
            jpeg[i + 6] = char(h & 0xff);
            jpeg[i + 7] = char(w >> 8);
            jpeg[i + 8] = char(w & 0xff);
            break;
        }
    }
    return jpeg;
}

// For the scaled decoding: pictures of 1 to 100 megapixels, whole and with crafted sizes,
// and a detailed picture of more than 16 KB.
void scaled()
{
    write("scaled", "two-megapixels.jpg", largeJpeg(1600, 1200, false));
    write("scaled", "twelve-megapixels.jpg", largeJpeg(4000, 3000, false));
    write("scaled", "thirty-six-megapixels-gray.jpg", largeJpeg(6000, 6000, true));
    write("scaled", "detailed.jpg", encode("jpg", picture(1024, 768, TPixelFormat::Rgb24)));
    const QByteArray small = encode("jpg", picture(64, 48, TPixelFormat::Rgb24));
    write("scaled", "small.jpg", small);
    write("scaled", "claims-12-megapixels.jpg", withFrameSize(small, 4000, 3000));
    write("scaled", "claims-99-megapixels.jpg", withFrameSize(small, 11000, 9000));
    write("scaled", "claims-over-the-budget.jpg", withFrameSize(small, 12000, 9000));
    write("scaled", "claims-one-wide-row.jpg", withFrameSize(small, 65000, 1));
    write("scaled", "progressive-claims-8-megapixels.jpg",
          withFrameSize(progressiveJpeg(picture(24, 16, TPixelFormat::Rgb24), false), 3264, 2448));
}

// A SANE device's acquisition as fuzz_saneframes reads it: a setup byte, then for each
// start a status, the frame's format, a shape byte (last frame, depth, unknown height, free
// line length), the width and height, and the reads: a block's length in 16 bytes, its
// bytes, and 255 for the frame's end.
QByteArray saneFrame(uint8_t format, uint8_t shape, uint16_t width, uint16_t height, int blocks)
{
    QByteArray frame;
    frame.append(char(0)).append(char(format)).append(char(shape));
    ByteWriter::u16le(frame, width);
    if (!(shape & 0x40))
        ByteWriter::u16le(frame, height);
    frame.append(char(0));   // the line length the pixels need
    for (int i = 0; i < blocks; ++i)
        frame.append(char(4)).append(char(0)).append(QByteArray(64, char(i * 17)));
    frame.append(char(255));
    return frame;
}

// Seeds of the targets that read text and values: NUL-separated texts as each reads them.
void others()
{
    const auto texts = [](std::initializer_list<QString> parts) {
        QByteArray out;
        for (const QString &part : parts)
            out += part.toUtf8() + QByteArray(1, '\0');
        out.chop(1);
        return out;
    };
    // Gray 8 bits (shape: last, depth index 1), colour, 1 bit, 16 bits, unknown height, three passes.
    write("saneframes", "gray.bin", char(0) + saneFrame(0, 0x03, 16, 4, 1));
    write("saneframes", "colour.bin", char(0) + saneFrame(1, 0x03, 8, 8, 3));
    write("saneframes", "lineart.bin", char(0) + saneFrame(0, 0x01, 64, 8, 1));
    write("saneframes", "sixteen-bits.bin", char(0) + saneFrame(1, 0x05, 4, 4, 2));
    write("saneframes", "hand-scanner.bin", char(0) + saneFrame(0, 0x43, 32, 0, 3));
    write("saneframes", "three-passes.bin",
          char(0) + saneFrame(2, 0x02, 8, 4, 1) + saneFrame(3, 0x02, 8, 4, 1) + saneFrame(4, 0x03, 8, 4, 1));
    write("saneframes", "feeder-cancelled.bin",
          QByteArray("\x03\x05", 2) + saneFrame(0, 0x03, 16, 4, 1) + saneFrame(0, 0x03, 16, 4, 1));

    write("dragnames", "names.bin",
          char(1) + texts({QStringLiteral("Holiday\u202Egnp.desktop"), QStringLiteral(".xsessionrc"), QStringLiteral("CON"),
                           QStringLiteral("a\u2028b\u0085c.jpg"), QStringLiteral("C:\\Photos\\Ann.JPG"),
                           QStringLiteral("Ann.jpg"), QStringLiteral("ann.jpg"), QStringLiteral("../../.. .")}));
    write("servernames", "host.bin", texts({QStringLiteral("db.example.org:5432"), QStringLiteral("Family")}));
    write("servernames", "ipv6.bin", texts({QStringLiteral("[fe80::1%eth0]:5432"), QStringLiteral("a\u202Eb")}));
    write("servernames", "socket.bin", texts({QStringLiteral("/run/postgresql,@x"), QString::fromUcs4(U"\U0001F600").repeated(70)}));
    write("recententries", "server.bin",
          texts({QStringLiteral("Server: Family on db.example.org:5432 (TCP/IP)"), QStringLiteral("Family"),
                 QStringLiteral("db.example.org:5432")}));
    write("recententries", "tricky.bin",
          texts({QStringLiteral("Server: a on b on c (NetBIOS) (IPX/SPX)"), QStringLiteral("x on y"), QStringLiteral("h")}));
    write("commandline", "cd.bin",
          texts({QStringLiteral("/opt/kinscope"), QStringLiteral("/OpenDb:.\\Data\\"), QStringLiteral("/CatInc:1:a;;2;x:3:b"),
                 QStringLiteral("/CatExc:3:b;4:Trips: 1998"), QStringLiteral("/Sort:Date"), QStringLiteral("/slideshow"),
                 QStringLiteral("-fullscreen")}));
    write("storagedates", "stored.bin", QByteArray("\x07\xd0\x02\x1d\x17\x3b\x3b\xe7\x03", 9) + "2024-02-29 23:59:59.999");
    write("storagedates", "iso.bin", QByteArray(9, '\0') + "1999-12-31T24:00:00.5+05:00");
    write("storagedates", "short.bin", QByteArray(9, '\1') + "0001-01-01 00:00");
    const QByteArray family("0 HEAD\n1 GEDC\n2 VERS 5.5.1\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Zo\xC3\xAB /M\xC3\xBCller/\n"
                            "2 GIVN Zo\xC3\xAB\n1 BIRT\n2 DATE 4 MAR 1950\n1 EVEN\n2 TYPE Marriage\n2 DATE ABT 1975\n"
                            "2 _PARTNER @I2@\n1 NOTE Gr\xC3\xBC\xC3\x9F""e @@home\n2 CONC  and more\n2 CONT next line\n"
                            "1 FAMC @F1@\n0 @I2@ INDI\n1 NAME Se\xC3\xA1n /O'Brien/\n0 @F1@ FAM\n1 WIFE @I2@\n1 CHIL @I1@\n"
                            "0 @M1@ OBJE\n1 FILE pictures/a.jpg\n1 _DATE (summer 1954)\n0 TRLR\n");
    write("gedcom", "family.ged", family);
    write("gedcom", "bom-crlf.ged", "\xEF\xBB\xBF" + QByteArray(family).replace("\n", "\r\n"));
    write("gedcom", "cr.ged", QByteArray(family).replace("\n", "\r"));
    write("gedcom", "ansel.ged", "0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 NAME Jo /Doe/\n0 TRLR\n");
    write("rowfields", "values.bin",
          QByteArray("\x03\x05\x08", 3) + "Family\u00e9" + QByteArray("\0\x05\x20\x06", 4) + QByteArray(9, '\xff') +
              QByteArray("\x01\x10\x02", 3) + QByteArray(8, '\x7f') + QByteArray("\x06\x01\x05", 3) + "x");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    bitmaps();
    icons();
    paintbrushes();
    targas();
    pixmaps();
    wrapped();
    scaled();
    others();
    return 0;
}
