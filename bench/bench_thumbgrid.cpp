// The thumbnail grid over a catalogue of many pictures:
//   (a) opening the catalogue to the first painted page of the grid, against decoding
//       just that page's thumbnails straight from their stored bytes;
//   (b) scrolling the grid page by page from the first record to the last, against
//       decoding every thumbnail from its stored bytes;
// and the peak memory.
//   bench_thumbgrid FOLDER --make N    make a catalogue of N pictures in FOLDER
//   bench_thumbgrid FOLDER             measure
#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "engine/TBackend.h"
#include "catalogue/PictureStorage.h"
#include "catalogue/TImageCache.h"
#include "pictures/TPictureListPane.h"
#include "platform/system/MemoryTuning.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TDBCtrlGrid.h"

#include "ui_TMainForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Creates the catalogue files, opens them and appends count pictures inside one backend
// transaction. It returns the exit code, 1 if opening fails.
int make(const QString &folder, int count)
{
    QDir().mkpath(folder);
    TSilentPrompter prompter;
    TMainData data(prompter);
    data.CreateDatabase(folder);
    if (!data.OpenDatabase(true, folder, false, false, {}, 0))
        return 1;
    // Twenty different photographs-to-be, 1600 x 1200, stored over and over.
    std::vector<PictureStorage::Prepared> prepared;
    for (int k = 0; k < 20; ++k) {
        // Each k gives different pixel patterns, and the values wrap through the uint8_t
        // conversion, so the twenty prepared pictures differ.
        TRaster r(1600, 1200, TPixelFormat::Rgb24);
        for (int y = 0; y < 1200; ++y)
            for (int x = 0; x < 1600; ++x) {
                uint8_t *p = r.scanLine(y) + 3 * x;
                p[0] = uint8_t((x * (k + 1)) / 7);
                p[1] = uint8_t((y * (k + 3)) / 5);
                p[2] = uint8_t(((x ^ y) + k * 13));
            }
        prepared.push_back(PictureStorage::prepare(r, QSize(1600, 1200), QStringLiteral("png"), QByteArray(2000, char(k))));
    }
    TBackend &backend = data.ffdbMain.backend();
    // All posts share one transaction, committed after the loop.
    backend.beginTransaction();
    for (int i = 0; i < count; ++i) {
        data.fftbImages->append();
        data.fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Picture %1").arg(i));
        // 1950-01-01 plus i days, so every record's date differs and dates rise with i.
        data.fftbImages->fieldByName(QStringLiteral("Date"))
            ->setAsDateTime(QDateTime(QDate(1950, 1, 1).addDays(i), QTime(12, 0)));
        // Records 0, 20, 40 and so on reuse the same prepared picture.
        data.StorePrepared(prepared[size_t(i % 20)], QStringLiteral("png"), QStringLiteral("picture%1.png").arg(i));
        data.fftbImages->post();
    }
    backend.commitTransaction();
    std::printf("made %d pictures in %s\n", count, qPrintable(folder));
    return 0;
}

// ru_maxrss is in kilobytes on Linux; main divides it by 1024 for megabytes.
long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set before QApplication exists, so anything that reads it at startup sees it.
    qputenv("KINSCOPE_SETTINGS_DIR", QByteArray("/tmp/kinscope-bench-settings"));
    QApplication app(argc, argv);
    MemoryTuning::keepFreedPictureMemory();
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const QString folder = QDir(args[1]).absolutePath() + QLatin1Char('/');
    if (args.size() >= 4 && args[2] == QLatin1String("--make"))
        return make(folder, args[3].toInt());

    // The stored thumbnails, read beforehand for the reference.
    std::vector<QByteArray> stored;
    {
        // The reference bytes are read with a TMainData of their own. It is closed before the
        // clock starts, so the timings do not include this read.
        TSilentPrompter prompter;
        TMainData data(prompter);
        data.OpenDatabase(true, folder, true, false, {}, 0);
        TTable *images = data.fftbImages;
        const int field = images->fieldByName(QStringLiteral("Pic_Thumb"))->index();
        for (int row = 0; row < images->rowCount(); ++row)
            stored.push_back(images->valueAt(row, field).toByteArray());
        data.CloseDatabase();
    }

    QElapsedTimer t;
    // The timed span covers making TMainData and the form, opening the catalogue through the
    // /OpenDb: argument to StartUp, the grid's layout and one paint.
    t.start();
    TSilentPrompter prompter;
    TMainData data(prompter);
    TMainForm form(data, prompter);
    // The form's size fixes the grid's columns and rows, and so the number of panels in a page.
    form.resize(800, 578);
    form.pictureList().ShowPictureList(1);
    form.show();
    form.StartUp({QStringLiteral("/OpenDb:") + folder});
    TDBCtrlGrid *grid = form.ui()->dbgCtrlPictures;
    form.pictureList().LayoutThumbnailGrid();
    // repaint() paints at once rather than queueing a paint event, so the painting falls inside
    // the timed span.
    grid->viewport()->repaint();
    const qint64 openNs = t.nsecsElapsed();
    const int page = grid->colCount() * grid->rowCount();

    t.start();
    // Bounded by the stored count when the catalogue holds less than a page.
    for (int i = 0; i < page && i < int(stored.size()); ++i)
        TPictureCodecs::bitmap().decode(stored[size_t(i)]);
    const qint64 pageDecodeNs = t.nsecsElapsed();

    QScrollBar *bar = grid->verticalScrollBar();
    t.start();
    // pages starts at 1 for the page already painted. setValue clamps to maximum, so the last step
    // may be short and the loop ends there.
    int pages = 1;
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        grid->viewport()->repaint();
        ++pages;
    }
    const qint64 scrollNs = t.nsecsElapsed();
    // Again, every thumbnail now in the cache: what painting alone costs.
    bar->setValue(0);
    t.start();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        grid->viewport()->repaint();
    }
    const qint64 cachedNs = t.nsecsElapsed();

    t.start();
    for (const QByteArray &bytes : stored)
        TPictureCodecs::bitmap().decode(bytes);
    const qint64 allDecodeNs = t.nsecsElapsed();

    std::printf("pictures %zu, grid %d x %d panels, %d pages\n", stored.size(), grid->colCount(), grid->rowCount(), pages);
    std::printf("(a) open to first painted page %8.1f ms   decoding that page's thumbnails %6.2f ms   ratio %.2fx (aim < 1.5x)\n",
                openNs / 1e6, pageDecodeNs / 1e6, double(openNs) / double(pageDecodeNs));
    std::printf("(b) scrolling page by page     %8.1f ms   decoding every thumbnail        %6.2f ms   ratio %.2fx (aim < 2x)\n",
                scrollNs / 1e6, allDecodeNs / 1e6, double(scrollNs) / double(allDecodeNs));
    std::printf("    the same again from the cache %8.1f ms\n", cachedNs / 1e6);
    // The budget is in bytes; shifting it right by 20 gives MB.
    std::printf("peak memory %ld MB (picture cache budget %lld MB)\n", peakKb() / 1024,
                static_cast<long long>(data.imageCache().budget() >> 20));
    form.close();
    return 0;
}
