// Switching the picture list's category filter from "All" to one category and back: the
// choice is written to the settings and TCategoryFilter::LoadCategoryFilter reads it and
// switches the picture cursor's filter, as the window does after the Show Picture
// Categories dialog (which then also reads the picture list again to show what other
// members stored: the refresh shown for scale). Also the heap the filter's state (the
// category cache) holds, per category row.
//   bench_category_switch FOLDER --make N   make a catalogue of N pictures in three of
//                                           twenty categories each
//   bench_category_switch FOLDER            measure
#include "BenchCatalogue.h"

#include "catalogue/TImageCategoryCache.h"
#include "catalogue/TMainData.h"
#include "categories/TCategoryFilter.h"
#include "platform/settings/TSettingsStore.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>

namespace {

// Bytes of the heap in use, mapped blocks included.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

int main(int argc, char *argv[])
{
    // The filter's choice goes to settings of the benchmark's own.
    QTemporaryDir settings;
    qputenv("KINSCOPE_SETTINGS_DIR", settings.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_category_switch FOLDER [--make N]\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath() + QLatin1Char('/');
    if (BenchCatalogue::makeCategoryCatalogue(args, folder))
        return 0;

    TSilentPrompter prompter;
    TMainData data(prompter);
    std::vector<BenchCatalogue::CursorTime> times;
    if (!BenchCatalogue::timedOpen(data, folder, times)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(folder));
        return 1;
    }
    TSettingsStore store;
    TCategoryFilter filter(data, store, TCategoryFilter::Hooks{[] { return false; }, [] { return false; }, {}});
    const QString key = QStringLiteral("bench");
    const auto choose = [&](int mode) {
        store.writeInteger(TCategoryFilter::categoriesSection(key), QStringLiteral("DisplayMode"), mode);
        store.writeString(TCategoryFilter::includeSection(key), QStringLiteral("7"), QStringLiteral("Category 7"));
    };
    TTable *images = data.fftbImages;
    const int all = images->rowCount();
    const int links = data.fftbImageCategory->rowCount();

    QElapsedTimer timer;
    std::vector<double> toMs, backMs;
    int shown = 0;
    const size_t heapBefore = heapInUse();
    const long peakBefore = BenchCatalogue::peakResidentKb();
    for (int round = 0; round < 2; ++round) {
        choose(TCategoryFilter::SelectedCategories);
        timer.start();
        filter.LoadCategoryFilter(key);
        toMs.push_back(timer.nsecsElapsed() / 1e6);
        shown = images->rowCount();
        choose(TCategoryFilter::AllPictures);
        timer.start();
        filter.LoadCategoryFilter(key);
        backMs.push_back(timer.nsecsElapsed() / 1e6);
        if (images->rowCount() != all) {
            std::fprintf(stderr, "switching back to All shows %d of %d pictures\n", images->rowCount(), all);
            return 1;
        }
    }
    const long peakAfter = BenchCatalogue::peakResidentKb();
    // For scale: reading the picture cursor again with no filter, as the dialog does after the switch.
    timer.start();
    images->refresh();
    const double refreshMs = timer.nsecsElapsed() / 1e6;
    const size_t heapWithState = heapInUse();
    const int entries = data.categoryCache().size();
    const qsizetype loadedLinks = data.categoryCache().linkCount();
    data.categoryCache().Clear();
    const size_t heapWithout = heapInUse();
    const double stateBytes = double(heapWithState) - double(heapWithout);

    // The first line is for the script.
    std::printf("to %.1f back %.1f state-bytes %.0f links %d refresh %.1f\n", toMs[0], backMs[0], stateBytes, links,
                refreshMs);
    std::printf("pictures %d, category rows %d, shown in category 7: %d\n", all, links, shown);
    std::printf("  All -> category 7 (first, the filter's state built)  %8.1f ms\n", toMs[0]);
    std::printf("  category 7 -> All                                    %8.1f ms\n", backMs[0]);
    std::printf("  All -> category 7 again                              %8.1f ms\n", toMs[1]);
    std::printf("  category 7 -> All again                              %8.1f ms\n", backMs[1]);
    std::printf("    for scale: the picture cursor read again, no filter (refresh) %8.1f ms\n", refreshMs);
    std::printf("  filter state: %lld links and %d pictures' own entries, %.0f bytes of heap, %.1f bytes per category row\n",
                static_cast<long long>(loadedLinks), entries, stateBytes, links ? stateBytes / links : 0.0);
    // For scale: the links read in one walk, as the filter's first question does.
    timer.start();
    data.categoryCache().LoadAll();
    std::printf("    for scale: every link read in one walk (LoadAll)                %8.1f ms\n", timer.nsecsElapsed() / 1e6);
    std::printf("  heap in use after the switches minus before: %.0f bytes; peak resident grew by %ld KB\n",
                double(heapWithState) - double(heapBefore), peakAfter - peakBefore);
    return 0;
}
