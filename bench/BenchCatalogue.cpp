/*
 * Builds and measures benchmark catalogues: `make` has TMainData create an empty catalogue, then
 * fills it through a raw SQLite connection in one transaction, and `addDirectly` times inserts
 * made the same raw way. `RawFile` is that connection and registers the catalogue's text collation
 * first. `perItem` turns a loop of work into wall and CPU milliseconds per item, and `timedOpen`
 * times each cursor as OpenDatabase opens it. The memory figures are read from the process's /proc
 * status file.
 */
#include "BenchCatalogue.h"

#include "catalogue/TMainData.h"
#include "engine/FieldValues.h"
#include "engine/TDatabase.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/system/Prompter.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>

namespace BenchCatalogue {

namespace {

// SQLite collation callback; the user-data pointer is ignored and the lengths are byte counts of
// text that is not NUL-terminated.
int collate(void *, int aLen, const void *a, int bLen, const void *b)
{
    return FieldValues::compareTextUtf8(static_cast<const char *>(a), aLen, static_cast<const char *>(b), bLen);
}

// A connection straight to the catalogue's file, ordering text as the program does.
class RawFile
{
public:
    explicit RawFile(const QString &folder)
    {
        const QByteArray path = TDatabase::localFilePath(folder).toUtf8();
        if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path.toStdString());
        // Must come before any statement touching a column or index declared with KINSCOPE_CI, or
        // SQLite fails with "no such collation sequence".
        sqlite3_create_collation(m_db, "KINSCOPE_CI", SQLITE_UTF8, nullptr, collate);
    }
    // Statements prepared here must be finalized before this runs, or sqlite3_close refuses with
    // SQLITE_BUSY.
    ~RawFile() { sqlite3_close(m_db); }
    RawFile(const RawFile &) = delete;
    RawFile &operator=(const RawFile &) = delete;

    // Throws with the SQL and SQLite's message; the message is freed first because sqlite3_exec
    // allocates it.
    void exec(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = std::string(sql) + ": " + (error ? error : "?");
            sqlite3_free(error);
            throw std::runtime_error(text);
        }
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(m_db));
        return stmt;
    }
    // Accepts SQLITE_ROW as well as SQLITE_DONE and resets afterwards, so the same statement can
    // be rebound and run again; the reset keeps earlier bindings.
    void step(sqlite3_stmt *stmt)
    {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(std::string("insert: ") + sqlite3_errmsg(m_db));
        sqlite3_reset(stmt);
    }

private:
    sqlite3 *m_db = nullptr;
};

void bindText(sqlite3_stmt *stmt, int column, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, because `utf8` is destroyed when this returns.
    sqlite3_bind_text(stmt, column, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindBlob(sqlite3_stmt *stmt, int column, const QByteArray &bytes)
{
    // SQLITE_STATIC does not copy, so `bytes` must outlive every step of the statement; callers
    // pass the sample's pictures, which do.
    sqlite3_bind_blob(stmt, column, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
}

// Category Id c takes name c - 1, and the count of names caps how many categories `make` can
// create.
const char *const kCategoryNames[] = {"Family", "Holidays", "Weddings", "Birthdays", "School", "Garden",
                                      "Beach", "Christmas", "Grandparents", "Pets", "Friends", "Church",
                                      "Farm", "Military", "Reunions", "Babies", "Houses", "Cars",
                                      "Portraits", "Travel"};

} // namespace

// A gradient with a checkerboard of 30 x 20 cells adding 40 to green; at x 45, y 10 the pixel is
// 82, 135, 137. Red never exceeds 179, so no value overflows a byte.
void writeSampleJpeg(const QString &fileName)
{
    TRaster raster(240, 160, TPixelFormat::Rgb24);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            uint8_t *p = raster.scanLine(y) + 3 * x;
            p[0] = uint8_t(60 + x / 2);
            p[1] = uint8_t(90 + y / 2 + ((x / 30 + y / 20) % 2) * 40);
            p[2] = uint8_t(140 - y / 3);
        }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(TPictureCodecs::jpeg().encode(raster)) < 0)
        throw std::runtime_error("cannot write " + fileName.toStdString());
}

bool makeCategoryCatalogue(const QStringList &args, const QString &folder)
{
    // args[1] is the folder, args[3] the count; a non-numeric count gives 0 and so a catalogue
    // with no pictures.
    if (args.size() < 4 || args[2] != QLatin1String("--make"))
        return false;
    // The temporary folder and sample are deleted on return, after `make` has used the pictures
    // prepared from them.
    QTemporaryDir work;
    const QString sampleFile = work.filePath(QStringLiteral("sample.jpg"));
    writeSampleJpeg(sampleFile);
    make(folder, args[3].toInt(), 3, 20, TMainData::PreparePictureFile(sampleFile));
    return true;
}

void make(const QString &folder, int pictures, int categoriesEach, int categoryCount,
          const PictureStorage::Prepared &sample)
{
    QDir().mkpath(folder);
    {
        TSilentPrompter prompter;
        TMainData data(prompter);
        data.CreateDatabase(QDir(folder).absolutePath() + QLatin1Char('/'));
    }
    // Example: categoryCount 25 becomes 20, and categoriesEach 3 with two categories becomes 2;
    // this keeps the distinct-pick loop below finite and within `chosen`.
    categoryCount = std::clamp(categoryCount, 0, int(std::size(kCategoryNames)));
    categoriesEach = std::clamp(categoriesEach, 0, categoryCount);

    RawFile file(folder);
    // One transaction, so the inserts are not each committed and synced.
    file.exec("BEGIN");
    sqlite3_stmt *category = file.prepare("INSERT INTO \"Category\" (\"Id\", \"Description\") VALUES (?, ?)");
    for (int c = 1; c <= categoryCount; ++c) {
        sqlite3_bind_int(category, 1, c);
        sqlite3_bind_text(category, 2, kCategoryNames[c - 1], -1, SQLITE_STATIC);
        file.step(category);
    }
    sqlite3_finalize(category);

    sqlite3_stmt *image = file.prepare(
        "INSERT INTO \"Images\" (\"Id\", \"Title\", \"Date\", \"Location\", \"SubmittedDate\", \"SubmittedById\", "
        "\"Pic_Original_FileName\", \"Pic_Original_Ext\", \"Pic_Thumb\", \"Pic_Med\", \"Pic_Original\") "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 'jpg', ?, ?, ?)");
    sqlite3_stmt *link = file.prepare("INSERT INTO \"ImageCategory\" (\"ImageId\", \"CategoryId\") VALUES (?, ?)");
    const char *words[] = {"Beach", "wedding", "Garden", "birthday", "Picnic", "Müller farm", "school", "Ørsted house"};
    const char *places[] = {"Home", "Lakeside", "Grandma's", "Church hall", "Seaside"};
    // A fixed seed, so every run writes the same records.
    QRandomGenerator rng(42);
    for (int i = 1; i <= pictures; ++i) {
        // Years 1900 to 2024 and days 1 to 28, so every generated date exists.
        const QDateTime taken(QDate(1900 + int(rng.bounded(125)), 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28))),
                              QTime(int(rng.bounded(24)), int(rng.bounded(60))));
        sqlite3_bind_int(image, 1, i);
        bindText(image, 2, QStringLiteral("%1 %2").arg(QString::fromUtf8(words[rng.bounded(8)])).arg(rng.bounded(500)));
        // Every fiftieth picture has no date taken.
        if (i % 50 == 0)
            sqlite3_bind_null(image, 3);
        else
            bindText(image, 3, FieldValues::dateToStorage(taken));
        sqlite3_bind_text(image, 4, places[rng.bounded(5)], -1, SQLITE_STATIC);
        // Submission times are one second apart from the start of 2020, so they are distinct and
        // follow the Id.
        bindText(image, 5, FieldValues::dateToStorage(QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(i)));
        sqlite3_bind_int(image, 6, 1 + int(rng.bounded(5)));
        bindText(image, 7, QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        bindBlob(image, 8, sample.thumbnail);
        bindBlob(image, 9, sample.medium);
        bindBlob(image, 10, sample.original);
        file.step(image);

        // Holds at most 20 picks after the clamp; a pick already among the first k is drawn again,
        // so a picture never links twice to one category.
        int chosen[32];
        for (int k = 0; k < categoriesEach; ++k) {
            int c;
            do
                c = 1 + int(rng.bounded(categoryCount));
            while (std::find(chosen, chosen + k, c) != chosen + k);
            chosen[k] = c;
            sqlite3_bind_int(link, 1, i);
            sqlite3_bind_int(link, 2, c);
            file.step(link);
        }
    }
    sqlite3_finalize(image);
    sqlite3_finalize(link);
    // Raises the Id counters to the highest inserted Id (0 when empty), so Ids handed out later
    // follow the inserted ones.
    file.exec("UPDATE \"_autoinc\" SET counter = (SELECT coalesce(max(\"Id\"), 0) FROM \"Images\") WHERE tbl = 'Images'");
    file.exec("UPDATE \"_autoinc\" SET counter = (SELECT coalesce(max(\"Id\"), 0) FROM \"Category\") WHERE tbl = 'Category'");
    file.exec("COMMIT");
}

void removePicturesAbove(const QString &folder, int lastId)
{
    RawFile file(folder);
    file.exec("BEGIN");
    // Link rows are deleted before their pictures, both in one transaction.
    for (const char *sql : {"DELETE FROM \"ImageCategory\" WHERE \"ImageId\" > ?", "DELETE FROM \"Images\" WHERE \"Id\" > ?"}) {
        sqlite3_stmt *stmt = file.prepare(sql);
        sqlite3_bind_int(stmt, 1, lastId);
        file.step(stmt);
        sqlite3_finalize(stmt);
    }
    file.exec("COMMIT");
}

// Dividing by max(1, count) keeps count 0 from dividing by zero; 100 items in 250 ms wall give
// 2.5.
Cost perItem(int count, const std::function<void(int)> &work)
{
    const auto cpuMs = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // User plus system time, seconds to ms plus microseconds over 1000.
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
               + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    };
    QElapsedTimer timer;
    const double cpu0 = cpuMs();
    timer.start();
    for (int i = 0; i < count; ++i)
        work(i);
    const double wall = double(timer.nsecsElapsed()) / 1e6;
    return {wall / std::max(1, count), (cpuMs() - cpu0) / std::max(1, count)};
}

Cost addDirectly(const QString &folder, int count, const PictureStorage::Prepared &sample, int categoryId)
{
    const bool imported = categoryId != 0;
    RawFile file(folder);
    // With a rollback journal and FULL syncing, each commit waits for the file to reach the disk.
    file.exec("PRAGMA journal_mode=DELETE");
    file.exec("PRAGMA synchronous=FULL");
    // Each step increments and returns the counter; if it returns no row, the Id stays 0.
    sqlite3_stmt *counter = file.prepare("UPDATE \"_autoinc\" SET counter = counter + 1 WHERE tbl = 'Images' RETURNING counter");
    sqlite3_stmt *image = file.prepare(
        "INSERT INTO \"Images\" (\"Id\", \"Title\", \"Date\", \"SubmittedDate\", \"Pic_Original_FileName\", "
        "\"Pic_Original_Ext\", \"Pic_Thumb\", \"Pic_Med\", \"Pic_Original\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *link = file.prepare("INSERT INTO \"ImageCategory\" (\"ImageId\", \"CategoryId\") VALUES (?, ?)");
    QRandomGenerator rng(11);
    // Plain posts share one transaction opened before the timing and committed after it, so their
    // commit is not timed; imported ones each commit inside the loop.
    if (!imported)
        file.exec("BEGIN IMMEDIATE");
    const Cost cost = perItem(count, [&](int i) {
        if (imported)
            file.exec("BEGIN IMMEDIATE");
        int id = 0;
        if (sqlite3_step(counter) == SQLITE_ROW)
            id = sqlite3_column_int(counter, 0);
        sqlite3_reset(counter);
        const QString name = imported ? QStringLiteral("IMG_%1.jpg").arg(i) : QStringLiteral("Scan %1").arg(i);
        sqlite3_bind_int(image, 1, id);
        bindText(image, 2, name);
        bindText(image, 3, FieldValues::dateToStorage(QDateTime(QDate(1900 + int(rng.bounded(125)), 1 + int(rng.bounded(12)),
                                                                      1 + int(rng.bounded(28))),
                                                                QTime(12, 0))));
        bindText(image, 4, FieldValues::dateToStorage(QDateTime::currentDateTime()));
        bindBlob(image, 7, sample.thumbnail);
        // Plain posts never bind columns 5, 6, 8 and 9, so those stay NULL; the link statement is
        // prepared but never run for them.
        if (imported) {
            bindText(image, 5, name);
            sqlite3_bind_text(image, 6, "jpg", -1, SQLITE_STATIC);
            bindBlob(image, 8, sample.medium);
            bindBlob(image, 9, sample.original);
        }
        file.step(image);
        if (imported) {
            sqlite3_bind_int(link, 1, id);
            sqlite3_bind_int(link, 2, categoryId);
            file.step(link);
            file.exec("COMMIT");
        }
    });
    if (!imported)
        file.exec("COMMIT");
    sqlite3_finalize(counter);
    sqlite3_finalize(image);
    sqlite3_finalize(link);
    return cost;
}

int lastPictureId(const QString &folder)
{
    RawFile file(folder);
    sqlite3_stmt *stmt = file.prepare("SELECT coalesce(max(\"Id\"), 0) FROM \"Images\"");
    const int id = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    return id;
}

// The lambdas capture the timer, `last` and `times` by reference, so every connection is dropped
// before these locals end. Each entry spans from the previous open, or the timer start, to this
// one.
bool timedOpen(TMainData &data, const QString &folder, std::vector<CursorTime> &times)
{
    times.clear();
    QElapsedTimer timer;
    qint64 last = 0;
    QList<QMetaObject::Connection> connections;
    for (TTable *table : data.tables())
        connections << QObject::connect(table, &TDataSet::opened, table, [&, table] {
            const qint64 now = timer.nsecsElapsed();
            times.push_back({table->objectName(), double(now - last) / 1e6, table->rowCount()});
            last = now;
        });
    timer.start();
    bool ok = false;
    try {
        ok = data.OpenDatabase(true, QDir(folder).absolutePath() + QLatin1Char('/'), false, false, {}, 0);
    } catch (const std::exception &) {
        ok = false;
    }
    const qint64 end = timer.nsecsElapsed();
    for (const QMetaObject::Connection &c : std::as_const(connections))
        QObject::disconnect(c);
    // The first span also covers connecting to the file, hence the prefix.
    if (!times.empty())
        times.front().name = QStringLiteral("(connect) + ") + times.front().name;
    // The remainder from the last cursor's open to the end of the call; with no cursor opened,
    // `last` is 0 and it spans the whole call.
    times.push_back({QStringLiteral("(people lookup, image people refresh)"), double(end - last) / 1e6, 0});
    return ok;
}

QStringList describe(const std::vector<CursorTime> &times)
{
    std::vector<CursorTime> sorted = times;
    // Stable, so cursors with equal times keep their opening order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const CursorTime &a, const CursorTime &b) { return a.ms > b.ms; });
    QStringList lines;
    for (const CursorTime &t : sorted)
        lines << QString::asprintf("    %-46s %8.1f ms %8d rows", qPrintable(t.name), t.ms, t.rows);
    return lines;
}

namespace {
// Returns the number after `key`, -1 when the file cannot be read or has no such line: "VmRSS:
// 12345 kB" trims to "12345 kB", whose first word gives 12345.
long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}
} // namespace

long residentKb()
{
    // The resident set now.
    return statusKb("VmRSS:");
}

long peakResidentKb()
{
    // The highest resident set so far.
    return statusKb("VmHWM:");
}

} // namespace BenchCatalogue
