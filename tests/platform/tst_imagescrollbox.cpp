#include "platform/widgets/TImagePyramid.h"
#include "platform/widgets/TImageScrollBox.h"
#include "support/ScrollAreaSize.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <sys/resource.h>

namespace {

// A picture whose every pixel tells where it comes from: red and green are the low bytes
// of x and y, blue holds their next four bits each (up to 4096 x 4096).
QImage positionCoded(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = uchar(x & 255);
            p[1] = uchar(y & 255);
            p[2] = uchar((((x >> 8) & 15) << 4) | ((y >> 8) & 15));
        }
    }
    return image;
}

QPoint decoded(QRgb pixel)
{
    return QPoint(qRed(pixel) | ((qBlue(pixel) >> 4) << 8), qGreen(pixel) | ((qBlue(pixel) & 15) << 8));
}

// A photograph-like picture: smooth waves of some 64 pixels in each channel, so that
// smooth reductions of different kinds agree closely while a shift by one displayed pixel
// does not go unseen.
QImage waves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    constexpr double k = 2 * M_PI / 64;
    for (int y = 0; y < height; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = uchar(128 + 110 * std::sin(k * x));
            p[1] = uchar(128 + 110 * std::sin(k * 0.8 * y));
            p[2] = uchar(128 + 110 * std::sin(k * 0.6 * (x + y)));
        }
    }
    return image;
}

QImage checkerboard(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = ((x + y) % 2) ? 255 : 0;
    return image;
}

// The largest difference of one colour channel between two pictures of one size, and
// where it is.
int worstDifference(const QImage &a, const QImage &b, QPoint *where)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            if (d > worst) {
                worst = d;
                *where = QPoint(x, y);
            }
        }
    return worst;
}

// A failure's message: the value found and where.
const char *found(int value, QPoint where)
{
    static QByteArray text;
    text = QStringLiteral("%1 at (%2, %3)").arg(value).arg(where.x()).arg(where.y()).toUtf8();
    return text.constData();
}

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// The picture view draws only what is exposed, from the picture and its reduced copies.
class TestImageScrollBox : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_view = std::make_unique<TImageScrollBox>();
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QVERIFY(setViewportSize(m_view.get(), QSize(320, 240)));
    }
    void cleanup() { m_view.reset(); }

    void drawsWhatAScaledCopyWouldShow_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<double>("percent");   // 0: fit the view
        QTest::addColumn<QPoint>("scroll");
        QTest::addColumn<int>("tolerance");    // per channel; 0 for enlargements
        const QImage coded = positionCoded(300, 200);
        QTest::newRow("25 %, scrolled") << waves(2400, 1600) << 25.0 << QPoint(130, 70) << 4;
        QTest::newRow("40 %, from the half") << waves(2400, 1600) << 40.0 << QPoint(311, 203) << 4;
        QTest::newRow("80 %, from the picture") << waves(800, 600) << 80.0 << QPoint(101, 57) << 4;
        QTest::newRow("50 %, centred") << waves(400, 300) << 50.0 << QPoint() << 4;
        QTest::newRow("fit, odd sides") << waves(1001, 757) << 0.0 << QPoint() << 4;
        QTest::newRow("100 %") << positionCoded(800, 600) << 100.0 << QPoint(123, 45) << 0;
        QTest::newRow("250 %") << coded << 250.0 << QPoint(77, 33) << 0;
        QTest::newRow("400 %") << coded << 400.0 << QPoint(333, 121) << 0;
        QTest::newRow("fit, enlarged") << positionCoded(100, 60) << 0.0 << QPoint() << 0;
    }
    void drawsWhatAScaledCopyWouldShow()
    {
        QFETCH(QImage, picture);
        QFETCH(double, percent);
        QFETCH(QPoint, scroll);
        QFETCH(int, tolerance);
        m_view->setImage(picture);
        if (percent > 0)
            m_view->setZoomPercent(percent);
        m_view->setHorizontalPosition(scroll.x());
        m_view->setVerticalPosition(scroll.y());
        QCOMPARE(QPoint(m_view->horizontalPosition(), m_view->verticalPosition()), scroll);

        // What the view used to paint: the whole picture scaled to its displayed size,
        // smoothly when reduced, placed at the picture's origin on the window colour.
        const QSize shown = m_view->displayedSize();
        const double zoom = m_view->zoomPercent() / 100.0;
        const QImage scaled = picture.scaled(shown, Qt::IgnoreAspectRatio,
                                             zoom < 1.0 ? Qt::SmoothTransformation : Qt::FastTransformation);
        QImage expected(m_view->viewport()->size(), QImage::Format_RGB32);
        expected.fill(m_view->palette().window().color());
        QPainter(&expected).drawImage(m_view->pictureOrigin(), scaled);

        QPoint where;
        const int worst = worstDifference(screen(), expected, &where);
        QVERIFY2(worst <= tolerance, found(worst, where));
    }

    void reductionsDoNotAlias_data()
    {
        QTest::addColumn<double>("percent");
        for (double percent : {50.0, 45.0, 30.0, 17.0, 12.5})
            QTest::addRow("%g %%", percent) << percent;
    }
    void reductionsDoNotAlias()
    {
        // A checkerboard of single pixels averages to an even grey; sampling it at a
        // reduction instead shows stripes and moire of black and white.
        m_view->setImage(checkerboard(1600, 1200));
        QFETCH(double, percent);
        m_view->setZoomPercent(percent);
        const QImage drawn = screen();
        const QRect picture = QRect(m_view->pictureOrigin(), m_view->displayedSize()) & drawn.rect();
        for (int y = picture.top(); y <= picture.bottom(); ++y)
            for (int x = picture.left(); x <= picture.right(); ++x)
                QVERIFY2(std::abs(qGray(drawn.pixel(x, y)) - 128) <= 8, found(qGray(drawn.pixel(x, y)), QPoint(x, y)));
    }

    void memoryStaysBoundedAtAnyZoom()
    {
        // 3000 x 2000: at 400 % a scaled copy would be 12000 x 8000, 384 MB.
        const QImage picture = waves(3000, 2000);
        m_view->setImage(picture);
        const long before = peakKb();
        for (double percent : {400.0, 250.0, 100.0}) {
            m_view->setZoomPercent(percent);
            const QSize shown = m_view->displayedSize();
            QCOMPARE(m_view->horizontalScrollBar()->maximum(), shown.width() - 320);
            QCOMPARE(m_view->verticalScrollBar()->maximum(), shown.height() - 240);
            m_view->setHorizontalPosition(m_view->horizontalScrollBar()->maximum() / 2);
            m_view->setVerticalPosition(m_view->verticalScrollBar()->maximum() / 2);
            screen();
        }
        QCOMPARE(m_view->reducedSizes(), QList<QSize>());
        QVERIFY2(peakKb() - before < 48 * 1024, qPrintable(QString::number(peakKb() - before)));

        // A reduction makes the level it draws from; two levels are kept, the one drawn from
        // last and the one before, and zooming in again adds nothing.
        const std::vector<std::pair<double, QList<QSize>>> steps{
            {30.0, {QSize(1500, 1000)}},
            {4.0, {QSize(1500, 1000), QSize(188, 125)}},
            {400.0, {QSize(1500, 1000), QSize(188, 125)}},
            {60.0, {QSize(1500, 1000), QSize(188, 125)}},
            {12.0, {QSize(375, 250), QSize(188, 125)}},
            {30.0, {QSize(1500, 1000), QSize(375, 250)}},
        };
        for (const auto &[percent, kept] : steps) {
            m_view->setZoomPercent(percent);
            screen();
            QCOMPARE(m_view->reducedSizes(), kept);
            qint64 bytes = 0;
            for (const QSize &size : kept)
                bytes += 4 * size.width() * size.height();
            QCOMPARE(m_view->reducedBytes(), bytes);
        }

        // A new picture drops them.
        m_view->setImage(waves(200, 100));
        QCOMPARE(m_view->reducedSizes(), QList<QSize>());
    }

    void resizingAFittedPictureScalesNothingInAdvance()
    {
        // The view grows and shrinks in FullPage mode; each size is painted. Only the reduced
        // copies a size needs are made, never the picture at its fitted size.
        const QImage picture = waves(2400, 1800);
        m_view->setImage(picture);
        QCOMPARE(m_view->zoomMode(), TImageScrollBox::ZoomMode::FullPage);
        QList<QSize> shownSizes;
        for (int width = 340; width <= 1180; width += 80) {
            QVERIFY(setViewportSize(m_view.get(), QSize(width, width * 3 / 4 + 7)));
            const QImage drawn = screen();
            shownSizes << m_view->displayedSize();
            // The picture fills the view's width and is centred in its height.
            const QPoint origin = m_view->pictureOrigin();
            QCOMPARE(origin.x(), 0);
            QVERIFY(drawn.pixel(width / 2, origin.y() - 1) == m_view->palette().window().color().rgb());
            QVERIFY(drawn.pixel(width / 2, origin.y() + 1) != m_view->palette().window().color().rgb());
        }
        QCOMPARE(m_view->reducedSizes(), (QList<QSize>{QSize(1200, 900), QSize(600, 450)}));
        for (const QSize &shown : shownSizes)
            QVERIFY(!m_view->reducedSizes().contains(shown));
    }

    void reductionsAverageTheirBlocks()
    {
        // 5 x 3 in grey levels: blocks of 2 x 2, and of fewer pixels along the edges.
        QImage grey(5, 3, QImage::Format_Grayscale8);
        const int levels[3][5] = {{0, 10, 20, 30, 40}, {50, 60, 70, 80, 90}, {100, 110, 120, 130, 255}};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                grey.scanLine(y)[x] = uchar(levels[y][x]);
        const QImage half = TImagePyramid::reduced(grey, 2);
        QCOMPARE(half.size(), QSize(3, 2));
        const int expected[2][3] = {{30, 50, 65}, {105, 125, 255}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                QCOMPARE(qRed(half.pixel(x, y)), expected[y][x]);
        QCOMPARE(qGray(TImagePyramid::reduced(grey, 8).pixel(0, 0)), (1165 + 7) / 15);

        // Alpha is averaged with the colours premultiplied: half opaque red over a
        // transparent pixel is a quarter opaque red.
        QImage alpha(2, 1, QImage::Format_ARGB32);
        alpha.setPixel(0, 0, qRgba(255, 0, 0, 128));
        alpha.setPixel(1, 0, qRgba(0, 255, 0, 0));
        const QImage mixed = TImagePyramid::reduced(alpha, 2);
        QCOMPARE(mixed.format(), QImage::Format_ARGB32_Premultiplied);
        const QRgb stored = reinterpret_cast<const QRgb *>(mixed.constScanLine(0))[0];
        QCOMPARE(stored, qRgba(64, 0, 0, 64));

        // Factors beyond 16 go in steps and still give the average: 40 x 40 by 32.
        const QImage quilt = waves(40, 40);
        const QImage tiny = TImagePyramid::reduced(quilt, 32);
        QCOMPARE(tiny.size(), QSize(2, 2));
        int red = 0, blue = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                red += qRed(quilt.pixel(x, y));
                blue += qBlue(quilt.pixel(x, y));
            }
        QVERIFY(std::abs(qRed(tiny.pixel(0, 0)) - red / 1024.0) <= 1);
        QVERIFY(std::abs(qBlue(tiny.pixel(0, 0)) - blue / 1024.0) <= 1);
    }

    void panMovesThePictureWithTheMouse()
    {
        // 300 x 200 at 400 %: each picture pixel is a block of 4 x 4.
        m_view->setImage(positionCoded(300, 200));
        m_view->setZoomPercent(400);
        m_view->setHorizontalPosition(100);
        m_view->setVerticalPosition(80);
        QCOMPARE(m_view->mouseMode(), TImageScrollBox::MouseMode::Drag);
        mouse(QEvent::MouseButtonPress, QPoint(200, 150));
        QCOMPARE(m_view->viewport()->cursor().shape(), Qt::ClosedHandCursor);
        mouse(QEvent::MouseMove, QPoint(170, 140));
        mouse(QEvent::MouseMove, QPoint(150, 110));
        mouse(QEvent::MouseButtonRelease, QPoint(150, 110));
        QCOMPARE(m_view->viewport()->cursor().shape(), Qt::OpenHandCursor);
        QCOMPARE(QPoint(m_view->horizontalPosition(), m_view->verticalPosition()), QPoint(150, 120));
        const QImage drawn = screen();
        for (const QPoint p : {QPoint(0, 0), QPoint(319, 239), QPoint(3, 200), QPoint(161, 17)})
            QCOMPARE(decoded(drawn.pixel(p)), QPoint((p.x() + 150) / 4, (p.y() + 120) / 4));
        // Dragged past the end: the picture stops at its corner.
        mouse(QEvent::MouseButtonPress, QPoint(10, 10));
        mouse(QEvent::MouseMove, QPoint(-2000, -2000));
        mouse(QEvent::MouseButtonRelease, QPoint(-2000, -2000));
        QCOMPARE(decoded(screen().pixel(319, 239)), QPoint(299, 199));
    }

    void scrolledStripsJoinWhatIsAlreadyOnScreen_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<double>("percent");
        QTest::addColumn<int>("tolerance");   // the bilinear filter may round a strip's pixel one level apart
        QTest::newRow("enlarged") << positionCoded(300, 200) << 250.0 << 0;
        QTest::newRow("enlarged a third") << positionCoded(300, 200) << 333.0 << 0;
        QTest::newRow("reduced") << waves(2000, 1500) << 37.0 << 1;
    }
    void scrolledStripsJoinWhatIsAlreadyOnScreen()
    {
        // Scrolling moves what is on screen and paints only the strips it uncovers; after
        // many small steps the screen still shows exactly what one whole paint shows.
        QFETCH(QImage, picture);
        QFETCH(double, percent);
        QFETCH(int, tolerance);
        m_view->setImage(picture);
        m_view->setZoomPercent(percent);
        QCoreApplication::processEvents();
        for (int step = 1; step <= 12; ++step) {
            m_view->setHorizontalPosition(step * 7);
            m_view->setVerticalPosition(step * 3 + (step % 3));
            QCoreApplication::processEvents();
        }
        const QImage shown = onScreen();
        QPoint where;
        const int worst = worstDifference(shown, screen(), &where);
        QVERIFY2(worst <= tolerance, found(worst, where));
    }

    void quickSelectReportsTheDraggedRectangle_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<double>("percent");
        QTest::addColumn<QPoint>("scroll");
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<QRect>("expected");   // empty: no report
        const QImage coded = positionCoded(300, 200);
        QTest::newRow("scrolled 400 %") << coded << 400.0 << QPoint(100, 80) << QPoint(20, 30) << QPoint(120, 90)
                                        << QRect(120, 110, 100, 60);
        QTest::newRow("dragged up and left") << coded << 400.0 << QPoint(100, 80) << QPoint(120, 90)
                                             << QPoint(20, 30) << QRect(120, 110, 100, 60);
        QTest::newRow("scrolled 250 %") << coded << 250.0 << QPoint(37, 11) << QPoint(5, 6) << QPoint(300, 230)
                                        << QRect(42, 17, 295, 224);
        // 100 x 60 centred in 320 x 240 at (110, 90): the rectangle is clamped to it.
        QTest::newRow("centred, clamped") << positionCoded(100, 60) << 100.0 << QPoint() << QPoint(100, 80)
                                          << QPoint(150, 200) << QRect(0, 0, 40, 60);
        QTest::newRow("beside the picture") << positionCoded(100, 60) << 100.0 << QPoint() << QPoint(10, 10)
                                            << QPoint(100, 230) << QRect();
        QTest::newRow("a click") << coded << 400.0 << QPoint() << QPoint(50, 50) << QPoint(50, 50) << QRect();
    }
    void quickSelectReportsTheDraggedRectangle()
    {
        QFETCH(QImage, picture);
        QFETCH(double, percent);
        QFETCH(QPoint, scroll);
        QFETCH(QPoint, press);
        QFETCH(QPoint, release);
        QFETCH(QRect, expected);
        m_view->setImage(picture);
        m_view->setZoomPercent(percent);
        m_view->setHorizontalPosition(scroll.x());
        m_view->setVerticalPosition(scroll.y());
        m_view->setMouseMode(TImageScrollBox::MouseMode::QuickSelect);
        QCOMPARE(m_view->viewport()->cursor().shape(), Qt::CrossCursor);
        QSignalSpy spy(m_view.get(), &TImageScrollBox::quickSelect);
        const QImage before = screen();

        // The dotted band follows the mouse while the button is down, past the end and back,
        // and the view does not move; on release the band goes from the screen.
        mouse(QEvent::MouseButtonPress, press);
        mouse(QEvent::MouseMove, press + (release - press) * 3 / 2);
        const QImage past = onScreen();
        mouse(QEvent::MouseMove, release);
        const QImage banded = onScreen();
        QCOMPARE(QPoint(m_view->horizontalPosition(), m_view->verticalPosition()), scroll);
        if (press != release)
            QVERIFY(banded != before && banded != past);
        mouse(QEvent::MouseButtonRelease, release);
        QCOMPARE(onScreen(), before);

        if (expected.isEmpty()) {
            QCOMPARE(spy.count(), 0);
            return;
        }
        QCOMPARE(spy.count(), 1);
        const QRect rect = spy.at(0).at(0).toRect();
        QCOMPARE(rect, expected);
        // The rectangle in picture pixels is the one under the band: its top-left corner
        // is the picture pixel drawn at the band's top-left corner inside the picture.
        const QPoint corner = m_view->pictureOrigin() + rect.topLeft();
        const double zoom = m_view->zoomPercent() / 100.0;
        QCOMPARE(decoded(before.pixel(corner)),
                 QPoint(int(rect.left() / zoom), int(rect.top() / zoom)));
    }

    void zoomSettingsAreKept()
    {
        // Without a picture a percent is refused; with one it switches to Percent mode.
        m_view->setZoomPercent(50);
        QCOMPARE(m_view->zoomMode(), TImageScrollBox::ZoomMode::FullPage);
        QVERIFY(!m_view->hasPicture());
        QCOMPARE(screen().pixel(10, 10), m_view->palette().window().color().rgb());
        m_view->setImage(waves(640, 480));
        QCOMPARE(m_view->zoomPercent(), 50.0);   // fits 320 x 240
        m_view->setZoomPercent(0.1);
        QCOMPARE(m_view->zoomMode(), TImageScrollBox::ZoomMode::FullPage);
        m_view->setZoomPercent(200);
        QCOMPARE(m_view->zoomMode(), TImageScrollBox::ZoomMode::Percent);
        QCOMPARE(m_view->displayedSize(), QSize(1280, 960));
        m_view->setZoomMode(TImageScrollBox::ZoomMode::FullPage);
        QCOMPARE(m_view->horizontalScrollBar()->maximum(), 0);
        m_view->clear();
        QVERIFY(!m_view->hasPicture());
        QCOMPARE(screen().pixel(160, 120), m_view->palette().window().color().rgb());
    }

private:
    // What the window shows of the viewport once the pending paints are done, painted
    // piece by piece as the program ran.
    QImage onScreen() const
    {
        QCoreApplication::processEvents();
        QWidget *port = m_view->viewport();
        const QPoint at = port->mapTo(m_view->window(), QPoint());
        return port->screen()
            ->grabWindow(m_view->window()->winId(), at.x(), at.y(), port->width(), port->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // A whole paint of the viewport.
    QImage screen() const { return m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    void mouse(QEvent::Type type, QPoint pos)
    {
        // The left button: pressed, held while moving, released.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, m_view->viewport()->mapToGlobal(pos), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view->viewport(), &event);
    }

    std::unique_ptr<TImageScrollBox> m_view;
};

QTEST_MAIN(TestImageScrollBox)
#include "tst_imagescrollbox.moc"
