// Checking a whole catalogue, as kinscope-cli check and File > Check Database do, against
// the reference the check is measured by: SQLite's own integrity check of the same file
// plus decoding every stored thumbnail and medium picture (bench/check.sh).
//   bench_check FOLDER --make N   makes a catalogue of N photographs (1600 x 1200) in FOLDER
//   bench_check FOLDER --ours     checks it and prints "wall MS", "cpu MS" and "problems N"
//   bench_check FOLDER --reference  the integrity check and the decoding, the same figures
//   bench_check FOLDER --reference-all  the same, decoding the originals too (as the check does)

#include "BenchCatalogue.h"

#include "catalogue/TCatalogueCheck.h"
#include "catalogue/TMainData.h"
#include "engine/FieldValues.h"
#include "engine/TDatabase.h"
#include "engine/TTable.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <cstring>
#include <ctime>
#include <random>

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A photograph-like picture: smooth shapes with grain, so that it compresses as a photo does.
void writeSample(const QString &fileName)
{
    const int w = 1600, h = 1200;
    TRaster raster(w, h, TPixelFormat::Rgb24);
    std::mt19937 noise(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = raster.scanLine(y) + 3 * x;
            const int grain = int(noise() % 24);
            p[0] = uint8_t(std::min(255, 40 + x / 8 + grain));
            p[1] = uint8_t(std::min(255, 60 + y / 6 + ((x / 90 + y / 70) % 2) * 50 + grain));
            p[2] = uint8_t(std::min(255, 200 - y / 8 + grain / 2));
        }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(TPictureCodecs::jpeg().encode(raster)) < 0)
        throw std::runtime_error("cannot write " + fileName.toStdString());
}

int collate(void *, int aLen, const void *a, int bLen, const void *b)
{
    return FieldValues::compareTextUtf8(static_cast<const char *>(a), aLen, static_cast<const char *>(b), bLen);
}

// SQLite's integrity check with the catalogue's collation, then every thumbnail and medium
// picture read and decoded, one after another; with `originals` also every original, at the
// smallest scale its decoder offers, as the check decodes it.
int reference(const QString &folder, bool originals)
{
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(TDatabase::localFilePath(folder));
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_create_collation(db, "KINSCOPE_CI", SQLITE_UTF8, nullptr, collate);
    int problems = 0;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        if (std::strcmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "ok") != 0)
            ++problems;
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db,
                       originals ? "SELECT \"Pic_Thumb\", \"Pic_Med\", \"Pic_Original\" FROM \"Images\""
                                 : "SELECT \"Pic_Thumb\", \"Pic_Med\" FROM \"Images\"",
                       -1, &stmt, nullptr);
    TDecodeOptions smallest;
    smallest.sizeNeeded = [](QSize) { return QSize(1, 1); };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
            const QByteArray bytes(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                                   sqlite3_column_bytes(stmt, column));
            try {
                if (column == 0)
                    TPictureCodecs::bitmap().decode(bytes);
                else if (column == 1)
                    TPictureCodecs::jpeg().decode(bytes);
                else
                    TPictureCodecs::jpeg().decode(bytes, smallest);
            } catch (...) {
                ++problems;
            }
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return problems;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bench_check FOLDER --make N | --ours | --reference\n";
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath() + QLatin1Char('/');
    if (args[2] == QLatin1String("--make") && args.size() > 3) {
        QTemporaryDir work;
        const QString sample = work.filePath(QStringLiteral("sample.jpg"));
        writeSample(sample);
        BenchCatalogue::make(folder, args[3].toInt(), 3, 20, TMainData::PreparePictureFile(sample));
        // The submitters the records name.
        TSilentPrompter prompter;
        TMainData data(prompter);
        if (!data.OpenDatabase(true, folder, false, false, {}, 0))
            return 1;
        TTable people;
        people.setDatabase(&data.ffdbMain);
        people.setTableName(QStringLiteral("People"));
        people.open();
        for (int id = 1; id <= 5; ++id) {
            people.append();
            people.fieldByName(QStringLiteral("Id"))->setValue(id);
            people.fieldByName(QStringLiteral("LastName"))->setValue(QStringLiteral("Submitter %1").arg(id));
            people.post();
        }
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = cpuMs();
    int problems = 0;
    if (args[2] == QLatin1String("--reference") || args[2] == QLatin1String("--reference-all")) {
        problems = reference(folder, args[2] == QLatin1String("--reference-all"));
    } else {
        TSilentPrompter prompter;
        TMainData data(prompter);
        if (!data.OpenDatabase(true, folder, true, false, {}, 0))
            return 1;
        TCatalogueCheck check(data.ffdbMain);
        check.run();
        problems = int(check.problems().size());
        if (problems > 0)
            QTextStream(stderr) << check.problems().first() << '\n';
    }
    out << "wall " << timer.nsecsElapsed() / 1e6 << '\n' << "cpu " << cpuMs() - cpu0 << '\n'
        << "problems " << problems << '\n';
    return 0;
}
