// Showing a medium picture: a cache miss (read the stored JPEG, decode it) against
// decoding the same stored bytes alone, and a cache hit; over every picture of a database.
//   bench_medium DATABASE_FOLDER
#include "catalogue/TMainData.h"
#include "catalogue/TImageCache.h"
#include "platform/system/MemoryTuning.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    MemoryTuning::keepFreedPictureMemory();   // as the program does
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_medium DATABASE_FOLDER\n");
        return 2;
    }
    TSilentPrompter prompter;
    TMainData data(prompter);
    if (!data.OpenDatabase(true, QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/'), true, false, {}, 0))
        return 1;
    TTable *images = data.fftbImages;
    QList<qint32> ids;
    QList<QByteArray> stored;
    // This pass is untimed. It loads every Id and stored medium picture, moving the record number,
    // which counts from 1.
    for (int row = 0; row < images->rowCount(); ++row) {
        images->setRecNo(row + 1);
        ids << images->fieldByName(QStringLiteral("Id"))->asInteger();
        stored << images->fieldByName(QStringLiteral("Pic_Med"))->asBytes();
    }
    QElapsedTimer t;
    qint64 decodeNs = 0, missNs = 0, hitNs = 0, readNs = 0;
    const int medField = images->fieldByName(QStringLiteral("Pic_Med"))->index();
    // There are three rounds; at the end each total is divided by three times the number of
    // pictures.
    for (int round = 0; round < 3; ++round) {
        t.start();
        // Decoding bytes already in memory: the reference with no reading.
        for (const QByteArray &bytes : std::as_const(stored))
            TPictureCodecs::jpeg().decode(bytes);
        decodeNs += t.nsecsElapsed();
        t.start();
        // Reading the stored medium alone, with no decoding.
        for (int row = 0; row < images->rowCount(); ++row)
            images->valueAt(row, medField);
        readNs += t.nsecsElapsed();
        // Each round makes a new cache, so the first GetMedium of each id is a miss. The second
        // GetMedium of the same id is timed as a hit.
        TImageCache cache(images);
        // 4 GiB. It is shifted as qint64 because 4 << 30 does not fit in a 32-bit int.
        cache.setBudget(qint64(4) << 30);
        for (qint32 id : std::as_const(ids)) {
            t.start();
            cache.GetMedium(id);
            missNs += t.nsecsElapsed();
            t.start();
            cache.GetMedium(id);
            hitNs += t.nsecsElapsed();
        }
    }
    // For example, 500 pictures give 1500 samples per measure.
    const double n = 3.0 * ids.size();
    std::printf("pictures %lld\n", static_cast<long long>(ids.size()));
    std::printf("decode stored medium  %.3f ms per picture\n", decodeNs / n / 1e6);
    std::printf("cache miss            %.3f ms per picture (%.2fx the decode)\n", missNs / n / 1e6,
                double(missNs) / double(decodeNs));
    std::printf("read stored medium    %.3f ms per picture\n", readNs / n / 1e6);
    std::printf("cache hit             %.4f ms per picture\n", hitNs / n / 1e6);
    return 0;
}
