// Opens a cursor in "ByDate" order on the pictures of a local database and walks it from
// First to Eof, printing the milliseconds taken. With --make N, first fills the folder
// with N picture records carrying small placeholder pictures.

#include "catalogue/CatalogueSchema.h"
#include "engine/FieldValues.h"
#include "engine/TDatabase.h"
#include "engine/TEmbeddedServer.h"
#include "engine/TSession.h"
#include "engine/TTable.h"
#include "engine/TTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <cstdio>

namespace {

// SQLite collation callback: it ignores its user-data pointer and hands both byte ranges, with
// their lengths, to FieldValues::compareTextUtf8. SQLite only uses the sign of the result. A raw
// connection knows only SQLite's built-in collations, so make registers this one under
// "KINSCOPE_CI" before writing.
int collate(void *, int aLen, const void *a, int bLen, const void *b)
{
    return FieldValues::compareTextUtf8(static_cast<const char *>(a), aLen, static_cast<const char *>(b), bLen);
}

// Members are built in declaration order, so each pointer passed in (transport to session, session
// to database) refers to a member that already exists. They are destroyed in reverse order,
// database first.
struct Local
{
    TEmbeddedServer server;
    TTransport transport{QStringLiteral("bench")};
    TSession session{QStringLiteral("bench"), &transport};
    TDatabase database{QStringLiteral("bench"), &session};

    // create goes to setCreateFiles: make passes true to create a new catalogue's files, and main
    // passes false to open ones that already exist.
    Local(const QString &folder, bool create)
    {
        server.start();
        transport.setEmbeddedServer(&server);
        transport.activate();
        session.activate();
        // The alias "bench" maps to folder, and the database finds its files through that alias
        // name rather than through the path.
        session.addAlias(QStringLiteral("bench"), folder);
        database.setAliasName(QStringLiteral("bench"));
        database.setSchema(&CatalogueSchema::schema());
        database.setCreateFiles(create);
        database.activate();
    }
};

// Bulk filling goes straight to SQLite in one transaction: the program itself stores
// each record durably on its own, which is not what is measured here.
void make(const QString &folder, int count)
{
    {
        // The block ends Local's lifetime before the raw connection below opens the same file.
        // Every table of the catalogue schema is created first, so the INSERT has its table.
        Local db(folder, true);
        for (const TTableDef &def : CatalogueSchema::schema().tables)
            db.database.createTable(def, true);
    }
    sqlite3 *conn = nullptr;
    sqlite3_open(TDatabase::localFilePath(folder).toUtf8().constData(), &conn);
    sqlite3_create_collation(conn, "KINSCOPE_CI", SQLITE_UTF8, nullptr, collate);
    // All rows go into one transaction, committed at the end.
    sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // Prepared once and reused for every row through reset. Pic_Original_Ext is the literal 'jpg',
    // so ten values are bound per row.
    sqlite3_prepare_v2(conn,
                       "INSERT INTO \"Images\" (\"Id\", \"Title\", \"Date\", \"Location\", \"SubmittedDate\", "
                       "\"SubmittedById\", \"Pic_Original_FileName\", \"Pic_Original_Ext\", \"Pic_Thumb\", \"Pic_Med\", "
                       "\"Pic_Original\") VALUES (?, ?, ?, ?, ?, ?, ?, 'jpg', ?, ?, ?)",
                       -1, &stmt, nullptr);
    // Some words have non-ASCII letters, so titles compared through the collation include
    // multi-byte UTF-8. rng.bounded(8) stays within the eight entries.
    const char *words[] = {"Beach", "wedding", "Garden", "birthday", "Picnic", "Müller farm", "school", "Ørsted house"};
    // A fixed seed gives the same titles, dates and submitters on every run with the same count.
    QRandomGenerator rng(42);
    // The same picture bytes are used for every row. They outlive every step, so they are bound
    // with SQLITE_STATIC below.
    const QByteArray thumb(2000, 't'), med(8000, 'm'), original(16000, 'o');
    for (int i = 1; i <= count; ++i) {
        // For example "Beach 137": a word and a number from 0 to 499.
        const QByteArray title = QStringLiteral("%1 %2").arg(QString::fromUtf8(words[rng.bounded(8)])).arg(rng.bounded(500)).toUtf8();
        // Year from 1900 to 2024, month from 1 to 12, and day from 1 to 28, a day every month has;
        // the time is always noon.
        const QByteArray date = FieldValues::dateToStorage(QDateTime(QDate(1900 + int(rng.bounded(125)), 1 + int(rng.bounded(12)),
                                                                           1 + int(rng.bounded(28))),
                                                                     QTime(12, 0)))
                                    .toUtf8();
        // 2020-01-01 00:00 plus i seconds, so submitted dates rise strictly with Id.
        const QByteArray submitted = FieldValues::dateToStorage(QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(i)).toUtf8();
        const QByteArray file = QStringLiteral("IMG_%1.jpg").arg(i).toUtf8();
        sqlite3_bind_int(stmt, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because title, date, submitted and file
        // are destroyed at the end of each iteration.
        sqlite3_bind_text(stmt, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        // Records 50, 100, 150 and so on get no date, one in fifty.
        if (i % 50 == 0)
            sqlite3_bind_null(stmt, 3);
        else
            sqlite3_bind_text(stmt, 3, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, "Home", 4, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 5, submitted.constData(), int(submitted.size()), SQLITE_TRANSIENT);
        // SubmittedById is from 1 to 5.
        sqlite3_bind_int(stmt, 6, 1 + int(rng.bounded(5)));
        sqlite3_bind_text(stmt, 7, file.constData(), int(file.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 8, thumb.constData(), int(thumb.size()), SQLITE_STATIC);
        sqlite3_bind_blob(stmt, 9, med.constData(), int(med.size()), SQLITE_STATIC);
        sqlite3_bind_blob(stmt, 10, original.constData(), int(original.size()), SQLITE_STATIC);
        sqlite3_step(stmt);
        // reset keeps the bindings, and each one is bound again on the next iteration.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    // The inserts gave explicit Ids, so the Images row of _autoinc is set to the highest of them
    // inside the same transaction.
    sqlite3_exec(conn, "UPDATE \"_autoinc\" SET counter = (SELECT max(\"Id\") FROM \"Images\") WHERE tbl = 'Images'",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(conn);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_cursor_walk FOLDER [--make N]\n");
        return 2;
    }
    const QString folder = args[1];
    // "--make" without N falls through to the walk. A count that is not a number gives 0, which
    // makes the tables but no rows.
    if (args.size() >= 4 && args[2] == QLatin1String("--make")) {
        make(folder, args[3].toInt());
        return 0;
    }
    Local db(folder, false);
    QElapsedTimer timer;
    // The clock starts before open(), so the time printed includes opening the table as well as
    // the walk.
    timer.start();
    TTable images;
    images.setObjectName(QStringLiteral("fftbImages"));
    images.setDatabase(&db.database);
    images.setTableName(QStringLiteral("Images"));
    images.setIndexName(QStringLiteral("ByDate"));
    images.open();
    // The field is looked up once; after each move it reads the current record's value.
    TField *id = images.fieldByName(QStringLiteral("Id"));
    // The sum of Ids does not depend on the order of the walk. For a folder made with --make 1000
    // it is 500500.
    qint64 sum = 0;
    int rows = 0;
    for (images.first(); !images.eof(); images.next()) {
        sum += id->asInteger();
        ++rows;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%.1f ms for %d records (checksum %lld)\n", ms, rows, static_cast<long long>(sum));
    return 0;
}
