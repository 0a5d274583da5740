// The categories of every picture, as the category filter asks for them: opening the
// catalogue with TMainData::OpenDatabase, then TMainData::ImageHasCategory for the Id of
// every record of the picture cursor, each a first load of the category cache. Then, with
// the cache cleared, the category text of every picture.
//   bench_category_read FOLDER --make N   make a catalogue of N pictures in three of
//                                         twenty categories each
//   bench_category_read FOLDER            measure
#include "BenchCatalogue.h"

#include "catalogue/TMainData.h"
#include "catalogue/TImageCategoryCache.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_category_read FOLDER [--make N]\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath() + QLatin1Char('/');
    if (BenchCatalogue::makeCategoryCatalogue(args, folder))
        return 0;

    TSilentPrompter prompter;
    TMainData data(prompter);
    QElapsedTimer timer;
    timer.start();
    std::vector<BenchCatalogue::CursorTime> times;
    if (!BenchCatalogue::timedOpen(data, folder, times)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(folder));
        return 1;
    }
    const qint64 openNs = timer.nsecsElapsed();

    // The ids, as the filter finds them on the records it is asked about.
    timer.start();
    TTable *images = data.fftbImages;
    const int idField = images->fieldByName(QStringLiteral("Id"))->index();
    QList<qint32> ids;
    ids.reserve(images->rowCount());
    for (int row = 0; row < images->rowCount(); ++row)
        ids << images->valueAt(row, idField).toInt();
    const qint64 idsNs = timer.nsecsElapsed();

    timer.start();
    int inCategory = 0;
    for (qint32 id : std::as_const(ids))
        inCategory += data.ImageHasCategory(id, 7) ? 1 : 0;
    const qint64 hasNs = timer.nsecsElapsed();

    // The same questions after loading every entry in one walk over the link rows.
    data.categoryCache().Clear();
    timer.start();
    data.categoryCache().LoadAll();
    int inCategoryAll = 0;
    for (qint32 id : std::as_const(ids))
        inCategoryAll += data.ImageHasCategory(id, 7) ? 1 : 0;
    const qint64 allNs = timer.nsecsElapsed();
    if (inCategoryAll != inCategory) {
        std::fprintf(stderr, "loading every entry at once gave other answers\n");
        return 1;
    }

    data.categoryCache().Clear();
    timer.start();
    qsizetype textChars = 0;
    for (qint32 id : std::as_const(ids))
        textChars += data.categoryCache().CategoriesText(id).size();
    const qint64 textNs = timer.nsecsElapsed();

    // Where a first load's time goes: the search of the link cursor for the picture's
    // first row, and the search of the category cursor for each description, each alone;
    // and, for scale, reading every row of the link cursor in place once, as one pass over
    // it in order would.
    TTable *links = data.fftbImageCategory;
    TTable *descriptions = data.fftbCategoryLookupId;
    timer.start();
    qint64 found = 0;
    for (qint32 id : std::as_const(ids))
        found += links->findKeyRow({id}) >= 0 ? 1 : 0;
    const qint64 linkSearchNs = timer.nsecsElapsed();
    timer.start();
    for (int i = 0; i < links->rowCount(); ++i)
        found += descriptions->findKeyRow({1 + i % 20}) >= 0 ? 1 : 0;
    const qint64 descriptionSearchNs = timer.nsecsElapsed();
    const int imageField = links->fieldByName(QStringLiteral("ImageId"))->index();
    const int categoryField = links->fieldByName(QStringLiteral("CategoryId"))->index();
    timer.start();
    qint64 sum = 0;
    for (int row = 0; row < links->rowCount(); ++row)
        sum += links->valueAt(row, imageField).toInt() + links->valueAt(row, categoryField).toInt();
    const qint64 walkNs = timer.nsecsElapsed();

    // The first line is for the script.
    std::printf("open %.1f has-category %.1f categories-text %.1f load-all %.1f\n", openNs / 1e6, hasNs / 1e6,
                textNs / 1e6, allNs / 1e6);
    if (found != ids.size() + links->rowCount() || sum <= 0) {
        std::fprintf(stderr, "the searches did not find every picture and category\n");
        return 1;
    }
    std::printf("pictures %lld, category rows %d, pictures in category 7: %d, characters of category text %lld\n",
                static_cast<long long>(ids.size()), links->rowCount(), inCategory, static_cast<long long>(textChars));
    std::printf("  OpenDatabase                                          %8.1f ms\n", openNs / 1e6);
    for (const QString &line : BenchCatalogue::describe(times))
        std::printf("  %s\n", qPrintable(line));
    std::printf("  the Ids of the picture cursor's records                %8.1f ms\n", idsNs / 1e6);
    std::printf("  ImageHasCategory for every picture (first loads)       %8.1f ms\n", hasNs / 1e6);
    std::printf("  LoadAll, then ImageHasCategory for every picture       %8.1f ms\n", allNs / 1e6);
    std::printf("    of which, alone: the link cursor's findKeyRow, once a picture  %8.1f ms\n", linkSearchNs / 1e6);
    std::printf("                     the category cursor's findKeyRow, once a link %8.1f ms\n", descriptionSearchNs / 1e6);
    std::printf("    for scale: every link row read in place once (valueAt x2)      %8.1f ms\n", walkNs / 1e6);
    std::printf("  CategoriesText for every picture (cache cleared first) %8.1f ms\n", textNs / 1e6);
    return 0;
}
