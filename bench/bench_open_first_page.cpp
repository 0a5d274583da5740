// Opening a catalogue to its first page of thumbnails, as the program starts: a process
// that makes TMainData, opens the catalogue with OpenDatabase and reads the thumbnails of
// the first 40 records of the picture cursor in its date order. Prints the time from the
// process's launch (given by the caller, who starts the clock just before starting it) to
// the page read, where the time went, and the memory held then.
//   bench_open_first_page FOLDER --make N      make a catalogue of N pictures
//   bench_open_first_page FOLDER LAUNCH_NS     measure; LAUNCH_NS is the wall clock, in
//                                              ns since the epoch, when the caller
//                                              started this process
#include "BenchCatalogue.h"

#include "catalogue/TMainData.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

qint64 wallNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Taken before anything of main runs: what loading the program and its libraries cost.
const qint64 g_staticStartNs = wallNs();

constexpr int kPage = 40;

} // namespace

int main(int argc, char *argv[])
{
    const qint64 mainNs = wallNs();
    QCoreApplication app(argc, argv);
    const qint64 appNs = wallNs();
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_open_first_page FOLDER --make N | bench_open_first_page FOLDER LAUNCH_NS\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath() + QLatin1Char('/');
    if (args[2] == QLatin1String("--make") && args.size() >= 4) {
        QTemporaryDir work;
        const QString sampleFile = work.filePath(QStringLiteral("sample.jpg"));
        BenchCatalogue::writeSampleJpeg(sampleFile);
        const PictureStorage::Prepared sample = TMainData::PreparePictureFile(sampleFile);
        BenchCatalogue::make(folder, args[3].toInt(), 0, 20, sample);
        std::printf("thumbnail %lld bytes, medium %lld bytes, original %lld bytes\n",
                    static_cast<long long>(sample.thumbnail.size()), static_cast<long long>(sample.medium.size()),
                    static_cast<long long>(sample.original.size()));
        return 0;
    }
    const qint64 launchNs = args[2].toLongLong();

    TSilentPrompter prompter;
    TMainData data(prompter);
    const qint64 dataNs = wallNs();
    std::vector<BenchCatalogue::CursorTime> times;
    if (!BenchCatalogue::timedOpen(data, folder, times)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(folder));
        return 1;
    }
    const qint64 openNs = wallNs();

    TTable *images = data.fftbImages;
    QList<int> rows;
    for (int row = 0; row < kPage && row < images->rowCount(); ++row)
        rows << row;
    const QVariantList thumbs = images->valuesAt(rows, images->fieldByName(QStringLiteral("Pic_Thumb"))->index());
    const qint64 doneNs = wallNs();

    qint64 bytes = 0;
    for (const QVariant &thumb : thumbs)
        bytes += thumb.toByteArray().size();
    if (thumbs.size() != rows.size() || (!rows.isEmpty() && bytes == 0)) {
        std::fprintf(stderr, "the first page's thumbnails were not read\n");
        return 1;
    }
    const long rss = BenchCatalogue::residentKb();
    const long peak = BenchCatalogue::peakResidentKb();

    // The first line is for the script: milliseconds from launch to the page read, the
    // resident and the peak resident KB.
    std::printf("done %.2f rss %ld peak %ld\n", double(doneNs - launchNs) / 1e6, rss, peak);
    std::printf("pictures %d, first page %lld thumbnails, %lld bytes\n", images->rowCount(),
                static_cast<long long>(thumbs.size()), static_cast<long long>(bytes));
    std::printf("    launch to static start (exec, libraries)   %8.1f ms\n", double(g_staticStartNs - launchNs) / 1e6);
    std::printf("    static start to main                       %8.1f ms\n", double(mainNs - g_staticStartNs) / 1e6);
    std::printf("    QCoreApplication                           %8.1f ms\n", double(appNs - mainNs) / 1e6);
    std::printf("    TMainData                                  %8.1f ms\n", double(dataNs - appNs) / 1e6);
    std::printf("    OpenDatabase                               %8.1f ms\n", double(openNs - dataNs) / 1e6);
    for (const QString &line : BenchCatalogue::describe(times))
        std::printf("    %s\n", qPrintable(line));
    std::printf("    first page's thumbnails                    %8.1f ms\n", double(doneNs - openNs) / 1e6);
    return 0;
}
