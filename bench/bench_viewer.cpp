// The picture view on a 6000 x 4000 photograph, one zoom per process so that each peak
// of memory is its own:
//   (a) painting one 1280 x 800 screen while panning across the picture, against painting
//       the same screens from the picture already scaled (a blit: what the view did when
//       it kept the whole picture at its displayed size);
//   (b) the first screen after the zoom is set, which makes the reduced copy a reduction
//       draws from, against scaling the whole picture to its displayed size;
//   (c) the process's peak memory over what it held before the view was given the
//       picture, against the whole picture at its displayed size.
// In "fit" mode the view in auto size while the window is resized ten times, each size
// painted, against painting from an already scaled picture and against rescaling the
// whole picture for each size.
//   bench_viewer 25|100|400|fit
#include "platform/widgets/TImageScrollBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
const QSize kScreen(1280, 800);

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A photograph-to-be: broad light and colour, edges and fine grain.
QImage photograph()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    std::vector<int> column(kWidth), row(kHeight);
    for (int x = 0; x < kWidth; ++x)
        column[size_t(x)] = int(60 * std::sin(x / 310.0) + 25 * std::sin(x / 17.0) + (x / 400 % 2) * 30);
    for (int y = 0; y < kHeight; ++y)
        row[size_t(y)] = int(50 * std::cos(y / 270.0) + 20 * std::sin(y / 11.0));
    quint32 grain = 12345;
    for (int y = 0; y < kHeight; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x, p += 3) {
            grain = grain * 1664525u + 1013904223u;
            const int noise = int(grain >> 28) - 8;
            const int base = 120 + column[size_t(x)] + row[size_t(y)];
            p[0] = uchar(std::clamp(base + noise + 30, 0, 255));
            p[1] = uchar(std::clamp(base + noise, 0, 255));
            p[2] = uchar(std::clamp(base + noise - 20 + (x + y) / 200 % 40, 0, 255));
        }
    }
    return image;
}

// The view's top-left corners for the screens painted: sixteen steps of a third of a
// screen, row by row over two screens by two from the middle of the picture.
std::vector<QPoint> walk(QSize shown)
{
    std::vector<QPoint> at;
    const int maxX = std::max(0, shown.width() - kScreen.width()), maxY = std::max(0, shown.height() - kScreen.height());
    const QPoint start(maxX / 2 - kScreen.width() / 2, maxY / 2 - kScreen.height() / 2);
    for (int i = 0; i < 16; ++i)
        at.emplace_back(std::clamp(start.x() + i % 4 * kScreen.width() / 3, 0, maxX),
                        std::clamp(start.y() + i / 4 * kScreen.height() / 3, 0, maxY));
    return at;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

void setViewportSize(TImageScrollBox &view, QSize size)
{
    view.resize(size + (view.size() - view.viewport()->size()));
}

// The view shown (offscreen) with a viewport of one screen and no scroll bars.
void showView(TImageScrollBox &view)
{
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.show();
    setViewportSize(view, kScreen);
    QCoreApplication::processEvents();
}

// Painting a screen the way the view did before: the picture already scaled, placed at
// the picture's origin on the window colour.
void paintScaled(QImage &screen, const QImage &scaled, QPoint origin, const QColor &background)
{
    QPainter painter(&screen);
    painter.fillRect(screen.rect(), background);
    painter.drawImage(origin, scaled);
}

int panning(double percent)
{
    const QImage picture = photograph();
    TImageScrollBox view;
    showView(view);
    QImage screen(kScreen, QImage::Format_RGB32);
    view.viewport()->render(&screen);   // the first paint of an empty view sets up the painting
    const long before = peakKb();

    QElapsedTimer t;
    t.start();
    view.setImage(picture);
    view.setZoomPercent(percent);
    const std::vector<QPoint> at = walk(view.displayedSize());
    view.setHorizontalPosition(at[0].x());
    view.setVerticalPosition(at[0].y());
    view.viewport()->render(&screen);
    const qint64 firstNs = t.nsecsElapsed();
    t.start();
    for (const QPoint &p : at) {
        view.setHorizontalPosition(p.x());
        view.setVerticalPosition(p.y());
        view.viewport()->render(&screen);
    }
    const qint64 viewNs = t.nsecsElapsed() / qint64(at.size());
    const double viewMb = double(peakKb() - before) / 1024;
    const QSize shown = view.displayedSize();
    const double reducedMb = double(view.reducedBytes()) / (1 << 20);
    const QColor background = view.palette().window().color();

    // The reference: the part of the scaled picture the walk shows (all of it unless it
    // is too large to make here), scaled beforehand, then the same screens painted from it.
    QRect visited;
    for (const QPoint &p : at)
        visited |= QRect(p, kScreen);
    visited &= QRect(QPoint(), shown);
    const double z = percent / 100.0;
    const QRect sourcePart(int(visited.left() / z), int(visited.top() / z), int(std::ceil(visited.width() / z)) + 1,
                           int(std::ceil(visited.height() / z)) + 1);
    const QImage scaled = picture.copy(sourcePart)
                              .scaled(QSize(int(sourcePart.width() * z), int(sourcePart.height() * z)), Qt::IgnoreAspectRatio,
                                      z < 1.0 ? Qt::SmoothTransformation : Qt::FastTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    t.start();
    for (const QPoint &p : at) {
        const QPoint origin = shown.width() < kScreen.width() ? view.pictureOrigin() : visited.topLeft() - p;
        paintScaled(screen, scaled, origin, background);
    }
    const qint64 referenceNs = t.nsecsElapsed() / qint64(at.size());
    const double wholeMb = double(shown.width()) * shown.height() * 4 / (1 << 20);

    // What a zoom change cost before: the whole picture scaled to its displayed size, as
    // the view kept it; not made where that is beyond this machine's memory.
    qint64 rescaleNs = 0;
    if (wholeMb < 512) {
        t.start();
        const QImage whole = picture
                                 .scaled(shown, Qt::IgnoreAspectRatio,
                                         z < 1.0 ? Qt::SmoothTransformation : Qt::FastTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
        rescaleNs = t.nsecsElapsed();
    }

    std::printf("%g %%: picture %d x %d shown %d x %d, %zu screens of %d x %d\n", percent, kWidth, kHeight,
                shown.width(), shown.height(), at.size(), kScreen.width(), kScreen.height());
    std::printf("  (a) one screen %7.2f ms   from an already scaled picture %6.2f ms   ratio %.2fx\n", ms(viewNs),
                ms(referenceNs), double(viewNs) / double(referenceNs));
    if (rescaleNs > 0)
        std::printf("  (b) first screen at this zoom %7.2f ms   scaling the whole picture %7.2f ms   ratio %.3f\n",
                    ms(firstNs), ms(rescaleNs), double(firstNs) / double(rescaleNs));
    else
        std::printf("  (b) first screen at this zoom %7.2f ms   scaling the whole picture: not tried (%.0f MB)\n",
                    ms(firstNs), wholeMb);
    std::printf("  (c) peak memory +%.1f MB (reduced copies %.1f MB)   the whole picture scaled %.1f MB   ratio %.3f\n",
                viewMb, reducedMb, wholeMb, viewMb / wholeMb);
    return 0;
}

int fitting()
{
    const QImage picture = photograph();
    TImageScrollBox view;
    showView(view);
    QImage screen(kScreen, QImage::Format_RGB32);
    const long before = peakKb();
    view.setImage(picture);
    view.viewport()->render(&screen);   // the first paint makes the reduced copy

    std::vector<QSize> sizes;
    for (int i = 1; i <= 10; ++i)
        sizes.emplace_back(kScreen.width() - 37 * i, kScreen.height() - 23 * i);
    QElapsedTimer t;
    t.start();
    for (const QSize &size : sizes) {
        setViewportSize(view, size);
        view.viewport()->render(&screen);
    }
    const qint64 viewNs = t.nsecsElapsed() / qint64(sizes.size());
    const double viewMb = double(peakKb() - before) / 1024;
    const QColor background = view.palette().window().color();

    // What a resize cost before: the whole picture scaled to the new size, then painted.
    qint64 rescaleNs = 0, referenceNs = 0;
    for (const QSize &size : sizes) {
        setViewportSize(view, size);
        t.start();
        const QImage scaled =
            picture.scaled(view.displayedSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
        rescaleNs += t.nsecsElapsed();
        t.start();
        paintScaled(screen, scaled, view.pictureOrigin(), background);
        referenceNs += t.nsecsElapsed();
    }
    rescaleNs /= qint64(sizes.size());
    referenceNs /= qint64(sizes.size());

    std::printf("fit: picture %d x %d in a view from %d x %d down to %d x %d, %zu sizes\n", kWidth, kHeight,
                sizes.front().width(), sizes.front().height(), sizes.back().width(), sizes.back().height(), sizes.size());
    std::printf("  (a) resize and paint %7.2f ms   painting from an already scaled picture %6.2f ms   ratio %.2fx\n",
                ms(viewNs), ms(referenceNs), double(viewNs) / double(referenceNs));
    std::printf("  (b) rescaling the whole picture for each size %7.2f ms   ratio of the view's resize to it %.3f\n",
                ms(rescaleNs), double(viewNs) / double(rescaleNs));
    std::printf("  (c) peak memory +%.1f MB (reduced copies %.1f MB)\n", viewMb, double(view.reducedBytes()) / (1 << 20));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    if (args[1] == QLatin1String("fit"))
        return fitting();
    const double percent = args[1].toDouble();
    return percent > 0 ? panning(percent) : 2;
}
