// The cost of adding a picture to an open catalogue, per picture, whatever the catalogue
// already holds:
//   (a) plain posts through the picture cursor: append, a title, a date, a thumbnail, post,
//       each stored durably on its own, as the picture form does;
//   (b) TMainData::AddPreparedPicture with a picture prepared once beforehand (a small
//       JPEG, so that decoding does not hide the catalogue's own cost), in one category,
//       as an import does;
//   (c) the posts of (a) inside one transaction: the catalogue's cost without the disk's
//       wait for each post;
//   (d) the storage alone: the record of (b) and its category row inserted by SQLite
//       straight into the file, each picture in its own transaction, with the program's
//       durability settings: how much of any growth is the file's own;
//   (e) the same for (c): the records of (a) inserted by SQLite in one transaction.
// The pictures added are taken out again afterwards, so every run starts from the same
// catalogue.
//   bench_import_growth FOLDER --make N   make a catalogue of N pictures in FOLDER
//   bench_import_growth FOLDER POSTS      measure, adding POSTS pictures each way
#include "BenchCatalogue.h"

#include "catalogue/TMainData.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QDateTime someDate(QRandomGenerator &rng)
{
    return QDateTime(QDate(1900 + int(rng.bounded(125)), 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28))),
                     QTime(int(rng.bounded(24)), int(rng.bounded(60))));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_import_growth FOLDER --make N | bench_import_growth FOLDER POSTS\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath() + QLatin1Char('/');
    QTemporaryDir work;
    const QString sampleFile = work.filePath(QStringLiteral("sample.jpg"));
    BenchCatalogue::writeSampleJpeg(sampleFile);
    const PictureStorage::Prepared sample = TMainData::PreparePictureFile(sampleFile);

    if (args[2] == QLatin1String("--make") && args.size() >= 4) {
        BenchCatalogue::make(folder, args[3].toInt(), 3, 20, sample);
        return 0;
    }
    const int posts = std::max(1, args[2].toInt());
    const int lastId = BenchCatalogue::lastPictureId(folder);

    TSilentPrompter prompter;
    TMainData data(prompter);
    if (!data.OpenDatabase(true, folder, false, false, {}, 0)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(folder));
        return 1;
    }
    const int held = data.fftbImages->rowCount();
    TTable *images = data.fftbImages;
    TField *title = images->fieldByName(QStringLiteral("Title"));
    TField *date = images->fieldByName(QStringLiteral("Date"));
    TField *thumb = images->fieldByName(QStringLiteral("Pic_Thumb"));
    QRandomGenerator rng(7);
    const auto plainPost = [&](int i) {
        images->append();
        title->setAsString(QStringLiteral("Scan %1").arg(i));
        date->setAsDateTime(someDate(rng));
        thumb->setAsBytes(sample.thumbnail);
        images->post();
    };

    using BenchCatalogue::perItem;
    const BenchCatalogue::Cost plain = perItem(posts, plainPost);
    const QList<TCatRec> category{{3, QStringLiteral("Weddings")}};
    const BenchCatalogue::Cost prepared = perItem(posts, [&](int i) {
        const QString taken = someDate(rng).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        data.AddPreparedPicture(QStringLiteral("/photos/IMG_%1.jpg").arg(i), sample, taken, category);
    });
    data.ffdbMain.beginTransaction();
    const BenchCatalogue::Cost transaction = perItem(posts, plainPost);
    data.ffdbMain.commitTransaction();

    const int after = data.fftbImages->rowCount();
    data.CloseDatabase();
    const BenchCatalogue::Cost direct = BenchCatalogue::addDirectly(folder, posts, sample, 3);
    const BenchCatalogue::Cost directPlain = BenchCatalogue::addDirectly(folder, posts, sample, 0);
    BenchCatalogue::removePicturesAbove(folder, lastId);
    if (after != held + 3 * posts) {
        std::fprintf(stderr, "expected %d pictures after adding, found %d\n", held + 3 * posts, after);
        return 1;
    }
    // Milliseconds per picture, wall then CPU.
    std::printf("held %d plain %.3f %.3f prepared %.3f %.3f transaction %.3f %.3f storage %.3f %.3f "
                "storage-transaction %.3f %.3f\n",
                held, plain.wallMs, plain.cpuMs, prepared.wallMs, prepared.cpuMs, transaction.wallMs, transaction.cpuMs,
                direct.wallMs, direct.cpuMs, directPlain.wallMs, directPlain.cpuMs);
    return 0;
}
