/*
 * Tests the imaging layer end to end: choosing codecs by type name, lossless round trips, JPEG
 * scaling and EXIF orientation, BMP and PNG edge cases, raster transforms, reduction, and the
 * pixel and size limits. Helpers in the anonymous namespace build the inputs: patterned or
 * two-half rasters, hand-assembled BMP and PGM files, and encoder-written TIFF files patched in
 * place. The pixel budget in TImagingLimits is global, so the one test that lowers it sets the
 * default back, and tests that count refusals read the counter before and after each decode. The
 * oversize-header cases run decodeOutcome in a child with a capped address space and read its
 * result as an Outcome.
 */
#include "platform/imaging/BmpCodec.h"
#include "platform/imaging/EImagingError.h"
#include "platform/imaging/RasterTransforms.h"
#include "platform/imaging/Reduction.h"
#include "platform/imaging/TPicture.h"
#include "platform/imaging/TPictureCodec.h"
#include "support/AddressSpace.h"
#include "support/TestImages.h"

#include <QTest>


namespace {

// A picture whose every pixel differs from its neighbours, in the given format.
TRaster pattern(int w, int h, TPixelFormat format)
{
    TRaster r(w, h, format);
    QList<QRgb> palette;
    // Palette4 gets 16 entries and every other format 256, but the loop only fills them when
    // hasPalette(format) holds, so rasters without a palette get an empty list.
    const int colours = format == TPixelFormat::Palette4 ? 16 : 256;
    for (int i = 0; i < colours && hasPalette(format); ++i)
        palette << qRgb((i * 37) & 255, (i * 91) & 255, (i * 13) & 255);
    r.setPalette(palette);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Colour pixels are three bytes at 3 * x in the scan line; the values wrap in uint8_t,
            // so at x = 16 the first byte is back to 0.
            if (format == TPixelFormat::Rgb24) {
                uint8_t *p = r.scanLine(y) + 3 * x;
                p[0] = uint8_t(x * 16);
                p[1] = uint8_t(y * 16);
                p[2] = uint8_t((x + y) * 8);
            } else {
                // Indices stay below the format's level count: for Palette4 at x = 2, y = 1 the
                // index is (14 + 3) % 16 = 1.
                const int levels = format == TPixelFormat::BlackWhite1 ? 2
                                   : (format == TPixelFormat::Gray4 || format == TPixelFormat::Palette4) ? 16
                                                                                                          : 256;
                r.setIndex(x, y, (x * 7 + y * 3) % levels);
            }
        }
    }
    return r;
}

// Two solid halves: left red, right blue.
TRaster halves(int w, int h)
{
    TRaster r(w, h, TPixelFormat::Rgb24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = r.scanLine(y) + 3 * x;
            // For w = 64 the boundary falls at x = 32. The JPEG tests read the left half back as
            // red, so byte 0 is the red channel; byte 1 is never written here.
            p[0] = x < w / 2 ? 255 : 0;
            p[2] = x < w / 2 ? 0 : 255;
        }
    return r;
}

// A bitmap file with an info header, a palette and its rows as stored.
QByteArray bitmapFile(int w, int h, int bits, int compression, const QList<QRgb> &palette, const QByteArray &rows)
{
    // Every field is little-endian: u16 writes the low byte first, and u32 writes two u16 halves
    // with the low half first.
    QByteArray file("BM");
    auto u16 = [&file](quint16 v) { file.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)); u16(quint16(v >> 16)); };
    // Pixel data follows the 14-byte file header, the 40-byte info header and 4 bytes per palette
    // entry, so a two-colour palette puts it at 62.
    const int pixelsAt = 14 + 40 + 4 * int(palette.size());
    // File header: total file size, a zero reserved field, then the offset of the pixel data.
    u32(pixelsAt + rows.size()); u32(0); u32(pixelsAt);
    // Info header: its own size 40, width, height, one plane, bits per pixel, compression, the
    // byte count of the rows, and two zero resolution fields.
    u32(40); u32(w); u32(h); u16(1); u16(bits); u32(compression); u32(rows.size()); u32(0); u32(0);
    // The colours-used field is the palette size, so a palette shorter than 2^bits entries is
    // declared as it is.
    u32(palette.size()); u32(0);
    // Each palette entry is stored as blue, green, red, then a zero pad byte.
    for (QRgb c : palette)
        file.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    return file + rows;
}

// A TIFF file as our encoder writes it (little-endian), with its Orientation tag set.
QByteArray withTiffOrientation(QByteArray tiff, int orientation)
{
    auto u16at = [&tiff](qsizetype at) { return int(uint8_t(tiff[at]) | (uint8_t(tiff[at + 1]) << 8)); };
    // The offset of the first IFD is the 32-bit little-endian value at byte 4, read as two 16-bit
    // halves.
    const qsizetype ifd = u16at(4) | (qsizetype(u16at(6)) << 16);
    const int entries = u16at(ifd);
    for (int i = 0; i < entries; ++i) {
        // An IFD starts with a 2-byte entry count, and each entry is 12 bytes: tag, type, count,
        // then a 4-byte value field.
        const qsizetype entry = ifd + 2 + 12 * i;
        // Tag 274 is Orientation; its single SHORT value fits in the value field, so bytes 8 and 9
        // of the entry hold it.
        if (u16at(entry) == 274) {
            tiff[entry + 8] = char(orientation);
            tiff[entry + 9] = 0;
            return tiff;
        }
    }
    // An empty result means no Orientation tag was found; tiffBandsAndOrientations checks for
    // this.
    return {};
}

// A portable graymap of w x h pixels.
QByteArray graymap(int w, int h)
{
    // Binary PGM header with a maximum value of 255, followed by w * h bytes of one gray; the
    // qsizetype multiply keeps large sizes from overflowing int.
    return QByteArrayLiteral("P5 ") + QByteArray::number(w) + ' ' + QByteArray::number(h) + " 255\n" +
           QByteArray(qsizetype(w) * h, '\x40');
}

// How decoding ended, as a child process reports it.
enum Outcome { RefusedByTheLimit = 0, Decoded = 1, RefusedOtherwise = 2 };

// Decodes once and classifies the end: an EImagingError raised while TImagingLimits::refusals()
// grew is a limit refusal, and any other EImagingError is RefusedOtherwise. It returns int so the
// value can come back through AddressSpace::runLimited; exceptions of other types are not caught
// here.
int decodeOutcome(const QByteArray &bytes, const QString &type, QSize maxSize)
{
    const qint64 refusals = TImagingLimits::refusals();
    TDecodeOptions options;
    options.maxSize = maxSize;
    try {
        TPictureCodecs::forViewing(type)->decode(bytes, options);
    } catch (const EImagingError &) {
        return TImagingLimits::refusals() > refusals ? RefusedByTheLimit : RefusedOtherwise;
    }
    return Decoded;
}

} // namespace

// Each private slot is a test; a slot named X_data supplies rows that QTest feeds to slot X one at
// a time through QFETCH.
class TestImaging : public QObject
{
    Q_OBJECT

private slots:
    void reducedSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("medium");     // invalid: not reduced
        QTest::addColumn<QSize>("thumbnail");
        // A default QSize is invalid; it is what value_or gives when reducedSize returns an empty
        // optional, meaning no reduction.
        const QSize same;
        QTest::newRow("2048x1536") << QSize(2048, 1536) << QSize(1024, 768) << QSize(66, 50);
        // Expected sizes can fall one pixel under the bound in both directions: 3000 x 2000 into
        // 1024 x 768 is pinned at 1023 x 682, not 1024 x 682.
        QTest::newRow("3000x2000") << QSize(3000, 2000) << QSize(1023, 682) << QSize(75, 50);
        QTest::newRow("3264x2448") << QSize(3264, 2448) << QSize(1023, 767) << QSize(66, 50);
        QTest::newRow("2000x3000") << QSize(2000, 3000) << QSize(512, 768) << QSize(33, 49);
        QTest::newRow("640x480") << QSize(640, 480) << same << QSize(66, 50);
        QTest::newRow("100x50") << QSize(100, 50) << same << QSize(75, 37);
        QTest::newRow("1024x768") << QSize(1024, 768) << same << QSize(66, 50);
        // QSize(75, 56).boundedTo(QSize(66, 50)) is simply 66 x 50.
        QTest::newRow("1025x768") << QSize(1025, 768) << QSize(1023, 767) << QSize(75, 56).boundedTo(QSize(66, 50));
        QTest::newRow("1024x769") << QSize(1024, 769) << QSize(1022, 768) << QSize(66, 50);
        // A picture exactly at the thumbnail bound is not reduced, while 76 x 50 already is.
        QTest::newRow("75x50") << QSize(75, 50) << same << same;
        QTest::newRow("76x50") << QSize(76, 50) << same << QSize(74, 49);
        // The height never drops to 0: a 1000:1 strip keeps one row at both sizes.
        QTest::newRow("a sliver keeps one pixel") << QSize(10000, 10) << QSize(1024, 1) << QSize(74, 1);
    }

    void reducedSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, medium);
        QFETCH(QSize, thumbnail);
        const auto m = Reduction::reducedSize(picture.width(), picture.height(), 1024, 768);
        const auto t = Reduction::reducedSize(picture.width(), picture.height(), 75, 50);
        QCOMPARE(m.value_or(QSize()), medium);
        QCOMPARE(t.value_or(QSize()), thumbnail);
    }

    void typeNamesSelectCodecs()
    {
        // JPEG lookup ignores case and a leading dot, and every spelling must return the single
        // jpeg() codec object, compared by address.
        for (const char *name : {"JPG", ".jpg", "Jpeg", "jpeg"})
            QCOMPARE(TPictureCodecs::forType(QLatin1String(name)), &TPictureCodecs::jpeg());
        for (const char *name : {"bmp", "ico", "pcx", "pcc", "dcx", "png", "tga", "vst", "afi", "tif", "TIFF"})
            QVERIFY2(TPictureCodecs::forType(QLatin1String(name)), name);
        // Empty and dot-only names, and types such as ppm, get no codec from forType.
        for (const char *name : {"jpe", "gif", "ppm", "", ".", "emf", "wmf", "exe"})
            QVERIFY2(!TPictureCodecs::forType(QLatin1String(name)), name);
        // forViewing accepts types that forType refuses: ppm has a codec for decoding, but that
        // codec cannot encode.
        QVERIFY(TPictureCodecs::forViewing(QStringLiteral("ppm")));
        QVERIFY(!TPictureCodecs::forViewing(QStringLiteral("ppm"))->canEncode());
    }

    void losslessRoundTrips_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<TPixelFormat>("format");
        QTest::addColumn<TPixelFormat>("expected");
        // Every pixel format must survive the bmp codec unchanged.
        const TPixelFormat all[] = {TPixelFormat::BlackWhite1, TPixelFormat::Gray4, TPixelFormat::Gray8,
                                    TPixelFormat::Palette4, TPixelFormat::Palette8, TPixelFormat::Rgb24};
        for (TPixelFormat f : all)
            QTest::addRow("bmp %d", int(f)) << "bmp" << f << f;
        QTest::newRow("png colour") << "png" << TPixelFormat::Rgb24 << TPixelFormat::Rgb24;
        QTest::newRow("png gray") << "png" << TPixelFormat::Gray8 << TPixelFormat::Gray8;
        QTest::newRow("png palette") << "png" << TPixelFormat::Palette8 << TPixelFormat::Palette8;
        QTest::newRow("tif colour") << "tif" << TPixelFormat::Rgb24 << TPixelFormat::Rgb24;
        QTest::newRow("tif gray") << "tif" << TPixelFormat::Gray8 << TPixelFormat::Gray8;
        QTest::newRow("tga colour") << "tga" << TPixelFormat::Rgb24 << TPixelFormat::Rgb24;
        QTest::newRow("tga gray") << "tga" << TPixelFormat::Gray8 << TPixelFormat::Gray8;
        QTest::newRow("pcx colour") << "pcx" << TPixelFormat::Rgb24 << TPixelFormat::Rgb24;
        QTest::newRow("pcx palette") << "pcx" << TPixelFormat::Palette8 << TPixelFormat::Palette8;
        QTest::newRow("pcx black and white") << "pcx" << TPixelFormat::BlackWhite1 << TPixelFormat::BlackWhite1;
        QTest::newRow("dcx colour") << "dcx" << TPixelFormat::Rgb24 << TPixelFormat::Rgb24;
        QTest::newRow("ico colour") << "ico" << TPixelFormat::Rgb24 << TPixelFormat::Rgb24;
        // The only row where the decoded format differs: ico expands palette pictures to Rgb24.
        QTest::newRow("ico from palette") << "ico" << TPixelFormat::Palette8 << TPixelFormat::Rgb24;
    }

    void losslessRoundTrips()
    {
        QFETCH(QString, type);
        QFETCH(TPixelFormat, format);
        QFETCH(TPixelFormat, expected);
        const TPictureCodec *codec = TPictureCodecs::forType(type);
        QVERIFY(codec);
        // 1 x 1 is the smallest picture; 17 x 5 gives colour rows of 51 bytes, not a multiple of
        // 4; and 64 x 33 has an odd height.
        for (const QSize size : {QSize(1, 1), QSize(17, 5), QSize(64, 33)}) {
            const TRaster source = pattern(size.width(), size.height(), format);
            const QByteArray file = codec->encode(source);
            // A codec must recognise the files it wrote itself.
            QVERIFY(codec->recognises(file));
            const TRaster back = codec->decode(file);
            QCOMPARE(back.format(), expected);
            QCOMPARE(back.width(), size.width());
            QCOMPARE(back.height(), size.height());
            // Pixels are compared through toRgb24, so a codec may store palette entries in another
            // order as long as every pixel shows the same colour.
            QCOMPARE(back.toRgb24(), source.toRgb24());
        }
    }

    void jpegQualityScalingAndOrientation()
    {
        const TRaster picture = halves(64, 32);
        // The default encode must give different bytes from quality 70, so the default quality is
        // not 70.
        const QByteArray q80 = TPictureCodecs::jpeg().encode(picture);
        const QByteArray q70 = TPictureCodecs::encodeJpeg(picture, 70);
        QVERIFY(q80 != q70);
        const TRaster back = TPictureCodecs::jpeg().decode(q80);
        QCOMPARE(back.format(), TPixelFormat::Rgb24);
        // Pixel (4, 4) lies in the red half; the thresholds leave room for lossy error.
        QVERIFY(qRed(back.pixel(4, 4)) > 240 && qBlue(back.pixel(4, 4)) < 20);
        // Baseline: a start-of-frame 0 marker, never a progressive one.
        QVERIFY(q80.contains(QByteArray("\xFF\xC0", 2)));
        QVERIFY(!q80.contains(QByteArray("\xFF\xC2", 2)));

        // Gray stays gray.
        const QByteArray gray = TPictureCodecs::jpeg().encode(pattern(16, 16, TPixelFormat::Gray8));
        QCOMPARE(TPictureCodecs::jpeg().decode(gray).format(), TPixelFormat::Gray8);

        // Scaled decoding gives no less than asked for, and says how large the picture is.
        TDecodeInfo info;
        // The returned options carry a sizeNeeded callback that ignores the picture's full size
        // and always asks for the given size.
        auto needing = [](QSize size) {
            TDecodeOptions options;
            options.sizeNeeded = [size](QSize) { return size; };
            return options;
        };
        const TRaster small = TPictureCodecs::jpeg().decode(q80, needing(QSize(16, 8)), &info);
        QCOMPARE(QSize(small.width(), small.height()), QSize(16, 8));
        // The info reports the full stored size, not the scaled one.
        QCOMPARE(QSize(info.fullWidth, info.fullHeight), QSize(64, 32));
        // 16 wide cannot satisfy a request for 17, so the decoder moves to the next larger scale
        // and gives width 32, half of 64.
        QCOMPARE(TPictureCodecs::jpeg().decode(q80, needing(QSize(17, 8))).width(), 32);

        // Orientation 6: the camera was turned clockwise; the left half comes out on top.
        const TRaster upright = TPictureCodecs::jpeg().decode(TestImages::withExif(q80, 6));
        // The stored 64 x 32 picture becomes 32 x 64 once turned.
        QCOMPARE(QSize(upright.width(), upright.height()), QSize(32, 64));
        // (16, 4) is near the top of the turned picture and (16, 60) near its bottom.
        QVERIFY(qRed(upright.pixel(16, 4)) > 240);
        QVERIFY(qBlue(upright.pixel(16, 60)) > 240);
        // An orientation outside 1..8 is ignored.
        QCOMPARE(TPictureCodecs::jpeg().decode(TestImages::withExif(q80, 9)).width(), 64);
    }

    // Photo editors and many phones write an XMP segment (also APP1) beside the camera's
    // EXIF one; the orientation and date come from the EXIF segment wherever XMP stands,
    // even when the XMP packet names another orientation.
    void exifAmongOtherApp1Segments_data()
    {
        QTest::addColumn<QStringList>("segments");
        QTest::newRow("EXIF alone") << QStringList{"exif"};
        QTest::newRow("EXIF, then XMP") << QStringList{"exif", "xmp"};
        QTest::newRow("XMP, then EXIF") << QStringList{"xmp", "exif"};
        QTest::newRow("XMP, EXIF, XMP") << QStringList{"xmp", "exif", "xmp"};
    }
    void exifAmongOtherApp1Segments()
    {
        QFETCH(QStringList, segments);
        const QByteArray plain = TPictureCodecs::jpeg().encode(halves(64, 32));
        // The EXIF segment as the test helper writes it right after the start marker.
        const QByteArray withExif = TestImages::withExif(plain, 6, QStringLiteral("2019:07:14 10:30:00"));
        // The segment length is big-endian in bytes 4 and 5; it counts itself but not the two
        // marker bytes, so adding 2 covers marker plus segment.
        const int exifLength = 2 + ((uint8_t(withExif[4]) << 8) | uint8_t(withExif[5]));
        const QByteArray exif = withExif.mid(2, exifLength);
        // Confirms that withExif only inserted the segment, so the copied bytes form a complete
        // segment.
        QCOMPARE(withExif.mid(2 + exifLength), plain.mid(2));
        // The 29 bytes are the namespace identifier with its zero terminator. The packet that
        // follows names orientation 1, which the decoder must ignore in favour of EXIF's 6.
        const QByteArray packet = QByteArray("http://ns.adobe.com/xap/1.0/", 29) +
                                  "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/"
                                  "02/22-rdf-syntax-ns#\"><rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
                                  "tiff:Orientation=\"1\"/></rdf:RDF></x:xmpmeta>";
        // The length field is big-endian and counts the packet plus its own two bytes.
        const QByteArray xmp = QByteArray("\xFF\xE1", 2) + char((packet.size() + 2) >> 8) +
                               char((packet.size() + 2) & 0xff) + packet;

        // The start-of-image marker, then the segments in the row's order, then the rest of the
        // original file.
        QByteArray file = plain.left(2);
        for (const QString &s : segments)
            file += s == QLatin1String("exif") ? exif : xmp;
        file += plain.mid(2);

        TDecodeInfo info;
        const TRaster upright = TPictureCodecs::jpeg().decode(file, {}, &info);
        QCOMPARE(info.originalDate, QStringLiteral("2019:07:14 10:30:00"));
        // The info reports the upright full size, 32 x 64 after orientation 6.
        QCOMPARE(QSize(info.fullWidth, info.fullHeight), QSize(32, 64));
        // Orientation 6: the left (red) half comes out on top.
        QCOMPARE(QSize(upright.width(), upright.height()), QSize(32, 64));
        QVERIFY(qRed(upright.pixel(16, 4)) > 240);
        QVERIFY(qBlue(upright.pixel(16, 60)) > 240);
    }

    // A 1-bit bitmap whose two colours are not black then white keeps its colours and
    // reads exactly its own rows (white first is common).
    void oneBitBitmapsWithAnyTwoColours_data()
    {
        QTest::addColumn<QRgb>("zero");
        QTest::addColumn<QRgb>("one");
        QTest::newRow("black, white") << qRgb(0, 0, 0) << qRgb(255, 255, 255);
        QTest::newRow("white, black") << qRgb(255, 255, 255) << qRgb(0, 0, 0);
        QTest::newRow("red, blue") << qRgb(255, 0, 0) << qRgb(0, 0, 255);
    }
    void oneBitBitmapsWithAnyTwoColours()
    {
        QFETCH(QRgb, zero);
        QFETCH(QRgb, one);
        const int w = 20, h = 3;   // 20 bits round up to one 4-byte row
        QByteArray rows;
        for (int y = 0; y < h; ++y)
            rows.append("\xa0\x0f\x30\x00", 4);   // 1010 0000 0000 1111 0011
        // A two-entry palette with the zero colour first, so bit 0 selects zero and bit 1 selects
        // one.
        const QByteArray file = bitmapFile(w, h, 1, 0, {zero, one}, rows);
        const TRaster r = TPictureCodecs::forType(QStringLiteral("bmp"))->decode(file);
        QCOMPARE(r.width(), w);
        const QString bits = QStringLiteral("10100000000011110011");
        // Every row is identical, so bottom-up storage cannot change what each row should hold.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                QCOMPARE(r.pixel(x, y), bits[x] == QLatin1Char('1') ? one : zero);
    }

    // An index beyond a bitmap's palette shows as the palette's last colour, in stored and
    // in run-length rows alike.
    void bitmapIndexesBeyondThePalette_data()
    {
        QTest::addColumn<int>("bits");
        // Compression 0 means stored rows; 1 and 2 are the BMP 8-bit and 4-bit run-length codings.
        QTest::addColumn<int>("compression");
        QTest::addColumn<QByteArray>("rows");
        // One row of four pixels: 0, 1, 2 and 7 into a palette of three colours.
        QTest::newRow("stored, 8 bits") << 8 << 0 << QByteArray("\x00\x01\x02\x07", 4);
        QTest::newRow("runs, 8 bits") << 8 << 1 << QByteArray("\x01\x00\x01\x01\x01\x02\x01\x07\x00\x01", 10);
        QTest::newRow("absolute run, 8 bits") << 8 << 1 << QByteArray("\x00\x04\x00\x01\x02\x07\x00\x01", 8);
        QTest::newRow("stored, 4 bits") << 4 << 0 << QByteArray("\x01\x27\x00\x00", 4);
        QTest::newRow("absolute run, 4 bits") << 4 << 2 << QByteArray("\x00\x04\x01\x27\x00\x01", 6);
    }
    void bitmapIndexesBeyondThePalette()
    {
        QFETCH(int, bits);
        QFETCH(int, compression);
        QFETCH(QByteArray, rows);
        const QList<QRgb> palette{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
        const TRaster r = TPictureCodecs::bitmap().decode(bitmapFile(4, 1, bits, compression, palette, rows));
        QCOMPARE(r.width(), 4);
        for (int x = 0; x < 3; ++x)
            QCOMPARE(r.pixel(x, 0), palette[x]);
        // The out-of-range index 7 is read as 2, the palette's last entry.
        QCOMPARE(r.index(3, 0), 2);
    }

    // A chunk before the image data that claims more bytes than the file holds is refused
    // before libpng allocates its claimed length; one after the image data is never read.
    void pngChunksClaimingMoreThanTheFile_data()
    {
        QTest::addColumn<bool>("beforeImage");
        QTest::addColumn<bool>("loads");
        QTest::newRow("before the image data") << true << false;
        QTest::newRow("after the image data") << false << true;
    }
    void pngChunksClaimingMoreThanTheFile()
    {
        QFETCH(bool, beforeImage);
        QFETCH(bool, loads);
        const QByteArray png = TPictureCodecs::forType(QStringLiteral("png"))->encode(pattern(16, 16, TPixelFormat::Rgb24));
        // Right before the first IDAT chunk, or before IEND.
        const qsizetype at = beforeImage ? png.indexOf("IDAT") - 4 : png.size() - 12;
        // Checks that the splice point really is the start of the IDAT or IEND chunk.
        QCOMPARE(png.mid(at + 4, 4), beforeImage ? QByteArray("IDAT") : QByteArray("IEND"));
        const QByteArray text = QByteArray("\x7f\xff\xff\xf0tEXtComment\0x", 18);   // claims 2 GB
        // The inserted chunk holds only a few bytes after its type, far fewer than its length
        // field claims.
        const QByteArray file = png.left(at) + text + png.mid(at);
        try {
            const TRaster r = TPictureCodecs::forType(QStringLiteral("png"))->decode(file);
            QVERIFY(loads);
            // When the chunk comes after the image data, the decoded picture must match the
            // pattern exactly.
            QCOMPARE(r, pattern(16, 16, TPixelFormat::Rgb24));
        } catch (const EImagingError &e) {
            QVERIFY2(!loads, qPrintable(e.message()));
            // The refusal must name the chunk and say it runs past the end.
            QVERIFY2(e.message().contains(QLatin1String("tEXt chunk runs past the end")), qPrintable(e.message()));
        }
    }

    void transformsKeepEveryPixel()
    {
        // 5 x 3 in Palette4, so the comparisons include the palette as well as the indices.
        const TRaster p = pattern(5, 3, TPixelFormat::Palette4);
        const TRaster r90 = RasterTransforms::rotate(p, 90);
        QCOMPARE(QSize(r90.width(), r90.height()), QSize(3, 5));
        QCOMPARE(r90.index(2, 0), p.index(0, 0));   // top-left goes to top-right
        // Rotating by 270 after 90 must give back exactly p.
        QCOMPARE(RasterTransforms::rotate(r90, 270), p);
        QCOMPARE(RasterTransforms::flipHorizontal(RasterTransforms::flipHorizontal(p)), p);
        // EXIF orientation 3 is a half turn.
        QCOMPARE(RasterTransforms::applyExifOrientation(p, 3), RasterTransforms::rotate(p, 180));
    }

    void stretches()
    {
        // Nearest keeps the palette and the format.
        const TRaster p = pattern(100, 60, TPixelFormat::Palette8);
        // 100 x 60 to 10 x 6 is a factor of 10, so pixel (1, 1) is taken from (10, 10).
        const TRaster n = Reduction::reduce(p, 10, 6);
        QCOMPARE(n.format(), TPixelFormat::Palette8);
        QCOMPARE(n.palette(), p.palette());
        QCOMPARE(n.index(1, 1), p.index(10, 10));
        // Averaging a two-colour checkerboard gives the mean colour.
        TRaster board(64, 64, TPixelFormat::Rgb24);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                std::fill_n(board.scanLine(y) + 3 * x, 3, uint8_t((x + y) % 2 ? 200 : 100));
        const TRaster avg = Reduction::reduce(board, 8, 8);
        // Each 8 x 8 block holds 32 pixels of each value, so its mean is 150.
        QCOMPARE(qRed(avg.pixel(3, 3)), 150);
        // Small colour pictures take nearest pixels.
        const TRaster tiny = Reduction::reduce(pattern(32, 32, TPixelFormat::Rgb24), 16, 16);
        // 32 to 16 is a factor of 2, so pixel (1, 1) comes from (2, 2).
        QCOMPARE(tiny.pixel(1, 1), pattern(32, 32, TPixelFormat::Rgb24).pixel(2, 2));
    }

    void budgetIsCheckedBeforeAllocating()
    {
        const QByteArray bmp = TPictureCodecs::bitmap().encode(pattern(40, 40, TPixelFormat::Gray8));
        // A budget of 1000 pixels: 100 x 11 = 1100 is over it, and so is the 40 x 40 = 1600
        // bitmap.
        TImagingLimits::setMaxPixels(1000);
        QVERIFY_THROWS_EXCEPTION(EImagingError, TRaster(100, 11, TPixelFormat::Gray8));
        QVERIFY_THROWS_EXCEPTION(EImagingError, TPictureCodecs::bitmap().decode(bmp));
        // The limit is global, so the default must be restored before later tests decode anything.
        TImagingLimits::setMaxPixels(TImagingLimits::kDefaultMaxPixels);
        QCOMPARE(TPictureCodecs::bitmap().decode(bmp).width(), 40);
    }

    // A caller's maximum size is checked by every decoder from the header: a picture of
    // exactly that size decodes, one pixel more either way is refused as damaged.
    void everyDecoderRefusesPicturesOverTheCallersSize_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("file");
        const TRaster picture = pattern(100, 70, TPixelFormat::Rgb24);
        // Each encodable type writes the same 100 x 70 picture.
        for (const char *type : {"bmp", "ico", "pcx", "dcx", "png", "tga", "tif", "jpg"})
            QTest::newRow(type) << type << TPictureCodecs::forType(QLatin1String(type))->encode(picture);
        QTest::newRow("pgm") << "pgm" << graymap(100, 70);
        QTest::newRow("run-length bmp") << "bmp" << TestImages::rleBitmapClaiming(100, 70);
        QTest::newRow("progressive jpg") << "jpg" << TestImages::progressiveJpeg(picture);
        // The maximum is of the upright picture: a 70 x 100 file turned a quarter is 100 x 70.
        QTest::newRow("jpg turned by its EXIF orientation")
            << "jpg" << TestImages::withExif(TPictureCodecs::jpeg().encode(pattern(70, 100, TPixelFormat::Rgb24)), 6);
    }
    void everyDecoderRefusesPicturesOverTheCallersSize()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, file);
        // forViewing is used because pgm has no codec in forType.
        const TPictureCodec *codec = TPictureCodecs::forViewing(type);
        TDecodeOptions options;
        options.maxSize = QSize(100, 70);
        const TRaster r = codec->decode(file, options);
        QCOMPARE(QSize(r.width(), r.height()), QSize(100, 70));
        // One pixel short in either dimension must be refused.
        for (const QSize smaller : {QSize(99, 70), QSize(100, 69)}) {
            options.maxSize = smaller;
            const qint64 refusals = TImagingLimits::refusals();
            try {
                codec->decode(file, options);
                QFAIL("a picture over the maximum size was decoded");
            } catch (const EImagingError &e) {
                QVERIFY2(e.message().contains(QLatin1String("damaged")), qPrintable(e.message()));
                // The message must say the file is damaged and give the size from its header.
                QVERIFY2(e.message().contains(QLatin1String("100 x 70")), qPrintable(e.message()));
            }
            // Each refused decode counts exactly one refusal.
            QCOMPARE(TImagingLimits::refusals(), refusals + 1);
        }
    }

    // Tiny files whose headers claim huge pictures, as a damaged or crafted stored copy
    // may: refused from the header before anything large is allocated. Without the limit
    // the same bytes need far more than the child's headroom, which shows the headroom
    // catches an allocation.
    void oversizeHeadersAllocateNothing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QSize>("maxSize");
        // Caller bounds on the scale of a thumbnail and a medium view.
        const QSize thumbnail(96, 64), medium(1280, 960);
        QTest::newRow("run-length bitmap claiming 10000 x 10000")
            << "bmp" << TestImages::rleBitmapClaiming(10000, 10000) << thumbnail;
        QTest::newRow("baseline JPEG claiming 10000 x 10000")
            << "jpg" << TestImages::claimingSize(TPictureCodecs::jpeg().encode(pattern(64, 48, TPixelFormat::Rgb24)), 10000, 10000)
            << medium;
        QTest::newRow("progressive JPEG claiming 10000 x 10000")
            << "jpg" << TestImages::claimingSize(TestImages::progressiveJpeg(pattern(320, 240, TPixelFormat::Rgb24)), 10000, 10000)
            << medium;
    }
    void oversizeHeadersAllocateNothing()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, file);
        QFETCH(QSize, maxSize);
        // The file is under 100 KB, so any large allocation can only come from the size it claims.
        QVERIFY(file.size() < 100 * 1024);
        // 48 << 20 bytes is 48 MiB.
        constexpr qint64 headroom = qint64(48) << 20;
        // With the caller's bound, the decoder must refuse from the header inside the child, and
        // that refusal must be counted by the limit.
        QCOMPARE(AddressSpace::runLimited(headroom, [&] { return decodeOutcome(file, type, maxSize); }),
                 int(RefusedByTheLimit));
        if (!AddressSpace::canLimit())
            QSKIP("the address space cannot be limited under AddressSanitizer");
        // An invalid QSize sets no caller bound. Even at one byte a pixel, 10000 x 10000 needs
        // 100,000,000 bytes, about twice the headroom, so the child either runs out of memory or
        // is refused some other way.
        const int unlimited = AddressSpace::runLimited(headroom, [&] { return decodeOutcome(file, type, QSize()); });
        QVERIFY2(unlimited == AddressSpace::kOutOfMemory || unlimited == RefusedOtherwise,
                 qPrintable(QString::number(unlimited)));
    }

    // TIFF pictures are read a band of strips at a time, and every orientation that keeps
    // rows as rows comes out upright.
    void tiffBandsAndOrientations_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<TPixelFormat>("format");
        QTest::newRow("top left") << 1 << TPixelFormat::Rgb24;
        QTest::newRow("top right") << 2 << TPixelFormat::Rgb24;
        QTest::newRow("bottom right") << 3 << TPixelFormat::Rgb24;
        QTest::newRow("bottom left") << 4 << TPixelFormat::Rgb24;
        QTest::newRow("bottom left, gray") << 4 << TPixelFormat::Gray8;
    }
    void tiffBandsAndOrientations()
    {
        QFETCH(int, orientation);
        QFETCH(TPixelFormat, format);
        // 8 KB strips of 13 colour or 40 gray rows: bands of 65 or 80 rows, the last one
        // short.
        const TRaster stored = pattern(200, 150, format);
        const QByteArray file = withTiffOrientation(TPictureCodecs::forType(QStringLiteral("tif"))->encode(stored), orientation);
        // Empty means the encoder's TIFF had no Orientation tag to patch.
        QVERIFY(!file.isEmpty());
        // Orientation 2 mirrors left to right, 3 turns by 180, 4 mirrors top to bottom, and 1
        // leaves the stored rows as they are.
        const TRaster expected = orientation == 2   ? RasterTransforms::flipHorizontal(stored)
                                 : orientation == 3 ? RasterTransforms::rotate(stored, 180)
                                 : orientation == 4 ? RasterTransforms::flipVertical(stored)
                                                    : stored;
        const TRaster back = TPictureCodecs::forType(QStringLiteral("tif"))->decode(file);
        // Reorienting must not change the pixel format.
        QCOMPARE(back.format(), format);
        QCOMPARE(back.toRgb24(), expected.toRgb24());
    }
};

// QTEST_MAIN supplies main(); the moc include that follows is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestImaging)
#include "tst_imaging.moc"
