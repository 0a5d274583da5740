#include "platform/imaging/PictureEdits.h"

#include <QTest>

namespace {

// A colour picture from rows of pixels.
TRaster picture(const QList<QList<QRgb>> &rows)
{
    TRaster r(int(rows.first().size()), int(rows.size()), TPixelFormat::Rgb24);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            uint8_t *p = r.scanLine(y) + 3 * x;
            p[0] = uint8_t(qRed(rows[y][x]));
            p[1] = uint8_t(qGreen(rows[y][x]));
            p[2] = uint8_t(qBlue(rows[y][x]));
        }
    return r;
}

TRaster uniform(int w, int h, QRgb colour)
{
    return picture(QList<QList<QRgb>>(h, QList<QRgb>(w, colour)));
}

QList<QList<QRgb>> pixels(const TRaster &r)
{
    QList<QList<QRgb>> rows;
    for (int y = 0; y < r.height(); ++y) {
        rows << QList<QRgb>();
        for (int x = 0; x < r.width(); ++x)
            rows.last() << (r.pixel(x, y) | 0xff000000u);
    }
    return rows;
}

QRgb greyOf(int v)
{
    return qRgb(v, v, v);
}

// 4 x 2, every pixel its own: a b c d / e f g h.
const QRgb A = qRgb(1, 0, 0), B = qRgb(2, 0, 0), C = qRgb(3, 0, 0), D = qRgb(4, 0, 0);
const QRgb E = qRgb(5, 0, 0), F = qRgb(6, 0, 0), G = qRgb(7, 0, 0), H = qRgb(8, 0, 0);
const QRgb K = qRgb(0, 0, 0);

} // namespace

using Pixels = QList<QList<QRgb>>;

class tst_PictureEdits : public QObject
{
    Q_OBJECT

private slots:
    void rotate_data();
    void rotate();
    void rotateByAnAngleEnlargesAndFillsBlack();
    void rotateKeepsFormatOnlyForQuarterTurns();
    void negative();
    void convolution_data();
    void convolution();
    void convolutionLeavesSmallPicturesAlone();
    void lightness_data();
    void lightness();
    void grey_data();
    void grey();
    void progressEndsAtHundred();
};

void tst_PictureEdits::rotate_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<Pixels>("expected");
    const Pixels same{{A, B, C, D}, {E, F, G, H}};
    const Pixels quarter{{E, A}, {F, B}, {G, C}, {H, D}};
    const Pixels half{{H, G, F, E}, {D, C, B, A}};
    const Pixels threeQuarters{{D, H}, {C, G}, {B, F}, {A, E}};
    QTest::newRow("0") << 0.0 << same;
    QTest::newRow("360") << 360.0 << same;
    QTest::newRow("nearly 360") << 359.996 << same;
    QTest::newRow("90") << 90.0 << quarter;
    QTest::newRow("450") << 450.0 << quarter;
    QTest::newRow("90.004") << 90.004 << quarter;
    QTest::newRow("180") << 180.0 << half;
    QTest::newRow("-180") << -180.0 << half;
    QTest::newRow("270") << 270.0 << threeQuarters;
    QTest::newRow("-90") << -90.0 << threeQuarters;
}

void tst_PictureEdits::rotate()
{
    QFETCH(double, degrees);
    QFETCH(Pixels, expected);
    const TRaster source = picture({{A, B, C, D}, {E, F, G, H}});
    const TRaster turned = PictureEdits::rotate(source, degrees);
    QCOMPARE(pixels(turned), expected);
    QCOMPARE(pixels(source), (Pixels{{A, B, C, D}, {E, F, G, H}}));
}

void tst_PictureEdits::rotateByAnAngleEnlargesAndFillsBlack()
{
    // A row of three turned clockwise by 45 degrees runs from the top left to the bottom
    // right of a 3 x 3 box; the rest is fill.
    const TRaster row = picture({{A, B, C}});
    QCOMPARE(pixels(PictureEdits::rotate(row, 45)), (Pixels{{A, K, K}, {K, B, K}, {K, K, C}}));
    // Counter-clockwise it runs from the bottom left to the top right.
    QCOMPARE(pixels(PictureEdits::rotate(row, -45)), (Pixels{{K, K, C}, {K, B, K}, {A, K, K}}));
    // Another fill colour goes where the source does not reach.
    const QRgb W = qRgb(255, 255, 255);
    QCOMPARE(pixels(PictureEdits::rotate(row, 45, W)), (Pixels{{A, W, W}, {W, B, W}, {W, W, C}}));

    // A white square of 10 grows to 14 x 14 with black corners and a white middle.
    const TRaster square = PictureEdits::rotate(uniform(10, 10, qRgb(255, 255, 255)), 45);
    QCOMPARE(square.width(), 14);
    QCOMPARE(square.height(), 14);
    for (const QPoint corner : {QPoint(0, 0), QPoint(13, 0), QPoint(0, 13), QPoint(13, 13)})
        QCOMPARE(square.pixel(corner.x(), corner.y()) | 0xff000000u, K);
    QCOMPARE(square.pixel(7, 7) | 0xff000000u, qRgb(255, 255, 255));
    QCOMPARE(square.pixel(7, 0) | 0xff000000u, qRgb(255, 255, 255));
}

void tst_PictureEdits::rotateKeepsFormatOnlyForQuarterTurns()
{
    TRaster palette(3, 2, TPixelFormat::Palette8);
    palette.setPalette({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    palette.setIndex(0, 0, 1);
    const TRaster quarter = PictureEdits::rotate(palette, 90);
    QCOMPARE(quarter.format(), TPixelFormat::Palette8);
    QCOMPARE(quarter.palette(), palette.palette());
    QCOMPARE(quarter.index(1, 0), 1);   // top left went to the top right

    const TRaster any = PictureEdits::rotate(palette, 30);
    QCOMPARE(any.format(), TPixelFormat::Rgb24);
}

void tst_PictureEdits::negative()
{
    QCOMPARE(pixels(PictureEdits::negative(picture({{qRgb(0, 100, 255), qRgb(1, 2, 3)}}))),
             (Pixels{{qRgb(255, 155, 0), qRgb(254, 253, 252)}}));

    // A palette picture changes its palette, not its indexes.
    TRaster palette(2, 1, TPixelFormat::Palette4);
    palette.setPalette({qRgb(0, 0, 0), qRgb(10, 20, 30)});
    palette.setIndex(1, 0, 1);
    const TRaster inverted = PictureEdits::negative(palette);
    QCOMPARE(inverted.format(), TPixelFormat::Palette4);
    QCOMPARE(inverted.index(1, 0), 1);
    QCOMPARE(inverted.palette(), (QList<QRgb>{qRgb(255, 255, 255), qRgb(245, 235, 225)}));

    // Gray levels turn over within their format.
    TRaster gray4(3, 1, TPixelFormat::Gray4);
    gray4.setIndex(0, 0, 0);
    gray4.setIndex(1, 0, 5);
    gray4.setIndex(2, 0, 15);
    const TRaster g = PictureEdits::negative(gray4);
    QCOMPARE(g.format(), TPixelFormat::Gray4);
    QCOMPARE(QList<int>({g.index(0, 0), g.index(1, 0), g.index(2, 0)}), QList<int>({15, 10, 0}));
    TRaster bw(9, 1, TPixelFormat::BlackWhite1);
    bw.setIndex(8, 0, 1);
    const TRaster b = PictureEdits::negative(bw);
    QCOMPARE(b.index(0, 0), 1);
    QCOMPARE(b.index(8, 0), 0);
}

void tst_PictureEdits::convolution_data()
{
    QTest::addColumn<int>("kernel");   // 0 sharpen, 1 smooth, 2 emboss
    QTest::addColumn<Pixels>("source");
    QTest::addColumn<Pixels>("expected");
    const QRgb v = qRgb(100, 37, 250);
    const Pixels flat(5, QList<QRgb>(4, v));
    QTest::newRow("sharpen uniform") << 0 << flat << flat;
    QTest::newRow("smooth uniform") << 1 << flat << flat;
    QTest::newRow("emboss uniform") << 2 << flat << flat;

    // A grey point in black beside a red right border, which stays: green and blue are
    // 37 x 100 / 25 = 148 and 35 x 100 / 47 = 74; red takes the border in as well,
    // (3700 - 4 x 200) / 25 = 116 and (3500 + 4 x 200) / 47 = 91.
    const QRgb P = greyOf(100), R = qRgb(200, 0, 0);
    const Pixels point{{K, K, R}, {K, P, R}, {K, K, R}};
    QTest::newRow("sharpen point") << 0 << point << Pixels{{K, K, R}, {K, qRgb(116, 148, 148), R}, {K, K, R}};
    QTest::newRow("smooth point") << 1 << point << Pixels{{K, K, R}, {K, qRgb(91, 74, 74), R}, {K, K, R}};
    // Sharpen: -2 x 200 below zero gives 0 in red.
    const Pixels dark{{K, K, K}, {K, K, R}, {K, K, K}};
    QTest::newRow("sharpen negative sum") << 0 << dark << dark;
    // Emboss of a ramp: -10 - 20 - 40 + 50 + 60 + 80 + 90 = 210 in red; the green of the
    // bottom right corner counts once.
    const Pixels ramp{{qRgb(10, 0, 0), qRgb(20, 0, 0), qRgb(30, 0, 0)},
                      {qRgb(40, 0, 0), qRgb(50, 0, 0), qRgb(60, 0, 0)},
                      {qRgb(70, 0, 0), qRgb(80, 0, 0), qRgb(90, 200, 0)}};
    Pixels embossed = ramp;
    embossed[1][1] = qRgb(210, 200, 0);
    QTest::newRow("emboss ramp") << 2 << ramp << embossed;
    // Smooth of a dark middle in blue: 12 x 255 / 47 = 65.1.
    const QRgb Bl = qRgb(0, 0, 255);
    QTest::newRow("smooth dark middle")
        << 1 << Pixels{{Bl, Bl, Bl}, {Bl, K, Bl}, {Bl, Bl, Bl}} << Pixels{{Bl, Bl, Bl}, {Bl, qRgb(0, 0, 65), Bl}, {Bl, Bl, Bl}};
    // Sharpen of a bright middle in blue: 37 x 255 / 25 = 377 is cut to 255.
    QTest::newRow("sharpen clips at 255")
        << 0 << Pixels{{K, K, K}, {K, Bl, K}, {K, K, K}} << Pixels{{K, K, K}, {K, Bl, K}, {K, K, K}};
}

void tst_PictureEdits::convolution()
{
    QFETCH(int, kernel);
    QFETCH(Pixels, source);
    QFETCH(Pixels, expected);
    const PictureEdits::TKernel *kernels[] = {&PictureEdits::kSharpen, &PictureEdits::kSmooth, &PictureEdits::kEmboss};
    QCOMPARE(pixels(PictureEdits::convolve(picture(source), *kernels[kernel])), expected);
}

void tst_PictureEdits::convolutionLeavesSmallPicturesAlone()
{
    const TRaster narrow = picture({{A, B}, {C, D}, {E, F}});
    QCOMPARE(pixels(PictureEdits::convolve(narrow, PictureEdits::kSharpen)), pixels(narrow));
    TRaster gray(2, 5, TPixelFormat::Gray8);
    gray.setIndex(1, 1, 77);
    const TRaster kept = PictureEdits::convolve(gray, PictureEdits::kEmboss);
    QCOMPARE(kept.format(), TPixelFormat::Gray8);
    QCOMPARE(kept.index(1, 1), 77);
}

void tst_PictureEdits::lightness_data()
{
    QTest::addColumn<int>("operation");   // 0 brightness +, 1 brightness -, 2 contrast +, 3 contrast -
    QTest::addColumn<QRgb>("source");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("white stays white") << 0 << greyOf(255) << greyOf(255);
    QTest::newRow("black stays black") << 1 << greyOf(0) << greyOf(0);
    // 100 / 255 + 0.03 = 107.65 / 255.
    QTest::newRow("grey brighter") << 0 << greyOf(100) << greyOf(108);
    QTest::newRow("grey darker") << 1 << greyOf(100) << greyOf(92);
    // Pure red keeps hue and saturation: L 0.53 gives a chroma of 0.94 above 0.06.
    QTest::newRow("red brighter") << 0 << qRgb(255, 0, 0) << qRgb(255, 15, 15);
    // L 0.47: chroma 0.94 from 0.
    QTest::newRow("red darker") << 1 << qRgb(255, 0, 0) << qRgb(240, 0, 0);
    // 64 / 255: S = (sin(-0.249 pi) + 1) / 2 = 0.1475, L moves half way towards it
    // (50.81) or away from it (77.19).
    QTest::newRow("dark grey more contrast") << 2 << greyOf(64) << greyOf(51);
    QTest::newRow("dark grey less contrast") << 3 << greyOf(64) << greyOf(77);
    QTest::newRow("light grey more contrast") << 2 << greyOf(200) << greyOf(213);
    QTest::newRow("light grey less contrast") << 3 << greyOf(200) << greyOf(187);
    QTest::newRow("white keeps its contrast") << 2 << greyOf(255) << greyOf(255);
}

void tst_PictureEdits::lightness()
{
    QFETCH(int, operation);
    QFETCH(QRgb, source);
    QFETCH(QRgb, expected);
    const TRaster in = uniform(2, 2, source);
    TRaster out;
    switch (operation) {
    case 0: out = PictureEdits::brightness(in, 0.03); break;
    case 1: out = PictureEdits::brightness(in, -0.03); break;
    case 2: out = PictureEdits::contrast(in, 1); break;
    default: out = PictureEdits::contrast(in, -1); break;
    }
    QCOMPARE(pixels(out), (Pixels(2, QList<QRgb>(2, expected))));
}

void tst_PictureEdits::grey_data()
{
    QTest::addColumn<QRgb>("source");
    QTest::addColumn<int>("expected");
    QTest::newRow("red") << qRgb(255, 0, 0) << 76;
    QTest::newRow("green") << qRgb(0, 255, 0) << 149;
    QTest::newRow("blue") << qRgb(0, 0, 255) << 29;
    QTest::newRow("white") << qRgb(255, 255, 255) << 255;
    QTest::newRow("mixed") << qRgb(10, 20, 30) << 18;   // (2990 + 11740 + 3420) / 1000
}

void tst_PictureEdits::grey()
{
    QFETCH(QRgb, source);
    QFETCH(int, expected);
    QCOMPARE(pixels(PictureEdits::toGrey(uniform(1, 1, source))), (Pixels{{greyOf(expected)}}));
}

void tst_PictureEdits::progressEndsAtHundred()
{
    QList<int> seen;
    PictureEdits::toGrey(uniform(3, 400, qRgb(1, 2, 3)), [&seen](int percent) { seen << percent; });
    QCOMPARE(seen.first(), 0);
    QCOMPARE(seen.last(), 100);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QVERIFY(seen.size() <= 101);
}

QTEST_GUILESS_MAIN(tst_PictureEdits)
#include "tst_pictureedits.moc"
