#include "catalogue/CatalogueSchema.h"
#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/TBackend.h"
#include "support/ExpectError.h"
#include "support/PgCluster.h"
#include "support/TestDb.h"

#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

// Both backends give the same answers as the client: one order of text, dates that do
// not depend on the server's settings, and row keys that are never handed out twice.
class TestBackends : public QObject
{
    Q_OBJECT

    // A server database reached through its own connection objects.
    struct ServerDatabase
    {
        TTransport transport{QStringLiteral("ServerTransport")};
        TSession session{QStringLiteral("ServerSession"), &transport};
        TDatabase database{QStringLiteral("ServerDatabase"), &session};
        std::vector<std::unique_ptr<TTable>> tables;

        explicit ServerDatabase(const QString &databaseName)
        {
            transport.setProtocol(TTransport::TcpIp);
            transport.setServerName(PgCluster::shared().serverName());
            transport.activate();
            session.activate();
            database.setAliasName(databaseName);
            database.setSchema(&CatalogueSchema::schema());
            database.activate();
        }
        TTable *table(const QString &tableName, const QString &indexName)
        {
            auto t = std::make_unique<TTable>();
            t->setObjectName(tableName + QString::number(tables.size()));
            t->setDatabase(&database);
            t->setTableName(tableName);
            t->setIndexName(indexName);
            t->open();
            tables.push_back(std::move(t));
            return tables.back().get();
        }
    };

    // Each row as "value #key" ("<null>" for no value), walking the cursor from First to Eof.
    static QStringList rows(TTable *t, const QString &field)
    {
        QStringList out;
        const int f = t->fieldByName(field)->index();
        for (int row = 0; row < t->rowCount(); ++row) {
            const QVariant v = t->valueAt(row, f);
            out << (v.isNull() ? QStringLiteral("<null>") : v.toString()) + QStringLiteral(" #%1").arg(t->bookmarkAt(row));
        }
        return out;
    }

    // The one value the query gives in a local database file, read past the program.
    static QString sqliteValue(const QString &file, const char *sql)
    {
        sqlite3 *conn = nullptr;
        QString value;
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(conn, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            sqlite3_finalize(stmt);
        }
        sqlite3_close(conn);
        return value;
    }

    // The permission bits in octal ("600").
    static QString modeOf(const QString &path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_mode & 07777, 8) : QString();
    }

    static QStringList values(const QStringList &rows)
    {
        QStringList out;
        for (const QString &r : rows)
            out << r.section(QStringLiteral(" #"), 0, 0);
        return out;
    }

    // Names stored in this order (row keys ascending), and the order a person expects of
    // them; names that compare equal keep the order they were stored in.
    static QVariantList storedNames()
    {
        QVariantList names;
        for (const char *n : {"Zeller", "Öhman", "ärger", "Ohm", "Straße", "STRASSE", "Strasse", "Stras", "Ørsted",
                              "Orsted", "İstanbul", "Istanbul", "istanbul", "Isztambul", "van der Berg", "Van Der Berg",
                              "Vandenberg", "van den Berg", "10 Downing Street", "9 Elms", "", "-dash", "~tilde",
                              "(bracket)", "_under", "Muller", "MÜLLER", "Müller", "Mullers", "Émile", "emile",
                              "Eve", "Åberg", "Aaron", "Σοφία", "Zoë", "zoe"})
            names << QString::fromUtf8(n);
        names.insert(3, QVariant());  // no name
        return names;
    }
    static QStringList expectedOrder()
    {
        return {"<null>",  "",          "_under",     "-dash",     "(bracket)", "~tilde",     "10 Downing Street",
                "9 Elms",  "Aaron",     "Åberg",      "ärger",     "emile",     "Émile",      "Eve",
                "Istanbul", "istanbul", "İstanbul",   "Isztambul", "Muller",    "MÜLLER",     "Müller",
                "Mullers", "Ohm",       "Öhman",      "Orsted",    "Ørsted",    "Stras",      "STRASSE",
                "Strasse", "Straße",    "van den Berg", "van der Berg", "Van Der Berg", "Vandenberg", "Zeller",
                "zoe",     "Zoë",       "Σοφία"};
    }

private slots:
    void textHasOneOrder_data() { TestDb::addBackendRows(); }
    void textHasOneOrder()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        QVERIFY(t->db().backend().ordersTextLikeClient());
        const TTableDef &def = t->db().tableDef(QStringLiteral("Category"));
        const int description = def.fieldIndex(QStringLiteral("Description"));
        // Stored as they come, an empty name too (a cursor would store it as no name).
        for (const QVariant &name : storedNames())
            t->db().backend().insertRow(def, {description}, {name}, nullptr);

        // The database's order: a cursor on the index.
        TTable *byName = t->table(QStringLiteral("Category"), QStringLiteral("ByDescription"));
        const QStringList stored = rows(byName, QStringLiteral("Description"));
        QCOMPARE(values(stored), expectedOrder());
        QCOMPARE(byName->invariantViolation(), QString());

        // The client's order of the same records: by FieldValues::compare, then the key.
        struct Row
        {
            QVariant name;
            qint64 key;
        };
        std::vector<Row> client;
        const int f = byName->fieldByName(QStringLiteral("Description"))->index();
        for (int row = 0; row < byName->rowCount(); ++row)
            client.push_back({byName->valueAt(row, f), byName->bookmarkAt(row)});
        std::sort(client.begin(), client.end(), [](const Row &a, const Row &b) {
            const int c = FieldValues::compare(TFieldType::Text, a.name, b.name);
            return c < 0 || (c == 0 && a.key < b.key);
        });
        for (size_t i = 0; i < client.size(); ++i)
            QCOMPARE(client[i].key, byName->bookmarkAt(int(i)));

        // Equal names are found as the database finds them: the first of them in order.
        QVERIFY(byName->findKey({QStringLiteral("strasse")}));
        QCOMPARE(byName->fieldByName(QStringLiteral("Description"))->asString(), QStringLiteral("STRASSE"));
        QVERIFY(byName->findKey({QStringLiteral("STRAßE")}));
        QCOMPARE(byName->fieldByName(QStringLiteral("Description"))->asString(), QStringLiteral("Straße"));
        QVERIFY(byName->findKey({QStringLiteral("ØRSTED")}));
        QCOMPARE(byName->fieldByName(QStringLiteral("Description"))->asString(), QStringLiteral("Ørsted"));
        QVERIFY(!byName->findKey({QStringLiteral("Orstedt")}));

        // A name posted through the cursor takes the place the database gives it.
        for (const char *n : {"Oehman", "ohm", "Ohman"}) {
            byName->append();
            byName->fieldByName(QStringLiteral("Description"))->setAsString(QString::fromUtf8(n));
            byName->post();
        }
        TTable *fresh = t->table(QStringLiteral("Category"), QStringLiteral("ByDescription"));
        QCOMPARE(rows(byName, QStringLiteral("Description")), rows(fresh, QStringLiteral("Description")));

        // A range over text is the same range in the database and in the client.
        fresh->setRange({QStringLiteral("muller")}, {QStringLiteral("OHM")});
        QCOMPARE(values(rows(fresh, QStringLiteral("Description"))),
                 (QStringList{"Muller", "MÜLLER", "Müller", "Mullers", "Oehman", "Ohm", "ohm"}));
    }

    // A local file whose text indexes were built in another order (by an earlier program,
    // or under another ICU) is sorted again when it is opened, and read correctly even
    // where it cannot be.
    void olderTextOrderIsRebuilt()
    {
        QTemporaryDir dir;
        const QStringList names{"Zeller", "Öhman", "ärger", "Åberg", "Berg", "Ørsted", "Zorn", "éclair", "Eve", "Ohm"};
        {
            auto db = TestDb::openFolder(dir.path(), false, true, {QStringLiteral("Category")});
            TTable *t = db->table(QStringLiteral("Category"));
            for (const QString &n : names) {
                t->append();
                t->fieldByName(QStringLiteral("Description"))->setAsString(n);
                t->post();
            }
        }
        const QString file = TDatabase::localFilePath(dir.path());
        auto rebuildInOldOrder = [&] {
            // What an earlier program left: its indexes sorted by plain case folding, in
            // which every accented letter comes after "z", and no note of the order.
            sqlite3 *conn = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &conn), SQLITE_OK);
            auto caseFolded = [](void *, int aLen, const void *a, int bLen, const void *b) {
                const QString x = QString::fromUtf8(static_cast<const char *>(a), aLen);
                const QString y = QString::fromUtf8(static_cast<const char *>(b), bLen);
                return x.compare(y, Qt::CaseInsensitive);
            };
            sqlite3_create_collation(conn, "KINSCOPE_CI", SQLITE_UTF8, nullptr, caseFolded);
            QCOMPARE(sqlite3_exec(conn, "REINDEX \"KINSCOPE_CI\"; DELETE FROM \"_meta\"", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(conn);
        };
        const QStringList expected{"Åberg", "ärger", "Berg", "éclair", "Eve", "Ohm", "Öhman", "Ørsted", "Zeller", "Zorn"};

        // Read-only, the file cannot be sorted again: the cursor keeps the file's order
        // and searches it without relying on it.
        rebuildInOldOrder();
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
        {
            auto db = TestDb::openFolder(dir.path());
            QVERIFY(db->db().isReadOnly());
            QVERIFY(!db->db().backend().ordersTextLikeClient());
            TTable *t = db->table(QStringLiteral("Category"), QStringLiteral("ByDescription"));
            QCOMPARE(t->recordCount(), names.size());
            for (const QString &n : names) {
                QVERIFY2(t->findKey({n.toUpper()}), qPrintable(n));
                QCOMPARE(t->fieldByName(QStringLiteral("Description"))->asString(), n);
            }
        }
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);

        // Writable, it is sorted again once, and then reads in the one order.
        {
            auto db = TestDb::openFolder(dir.path());
            QVERIFY(db->db().backend().ordersTextLikeClient());
            TTable *t = db->table(QStringLiteral("Category"), QStringLiteral("ByDescription"));
            QCOMPARE(values(rows(t, QStringLiteral("Description"))), expected);
            QCOMPARE(t->invariantViolation(), QString());
            t->setRange({QStringLiteral("o")}, {QStringLiteral("p")});
            QCOMPARE(values(rows(t, QStringLiteral("Description"))), (QStringList{"Ohm", "Öhman", "Ørsted"}));
            QVERIFY(db->db().backend().checkIntegrity().isEmpty());
        }
    }

    // Dates are read back as they were written, whatever the server shows dates as.
    void datesIgnoreTheServersSettings()
    {
        PgCluster &cluster = PgCluster::shared();
        const QString name = cluster.createDatabase();
        for (const char *setting : {"DateStyle = 'SQL, DMY'", "TimeZone = 'Pacific/Chatham'",
                                    "IntervalStyle = 'postgres_verbose'"}) {
            QString error;
            QVERIFY2(cluster.exec(name, QStringLiteral("ALTER DATABASE \"%1\" SET %2").arg(name, QLatin1String(setting)), &error),
                     qPrintable(error));
        }
        // Days below 13 read either way round; a time that a clock change in Chatham skips.
        const QList<QDateTime> dates{QDateTime(QDate(1899, 12, 30), QTime(23, 59, 58, 120)),
                                     QDateTime(QDate(1950, 1, 2), QTime(0, 0)),
                                     QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 789)),
                                     QDateTime(QDate(2023, 9, 24), QTime(3, 0, 0, 250)),
                                     QDateTime(QDate(2024, 2, 29), QTime(12, 0, 0, 1)),
                                     QDateTime(QDate(2024, 11, 12), QTime(23, 59, 59, 999))};
        {
            ServerDatabase db(name);
            db.database.createTable(db.database.tableDef(QStringLiteral("Images")), true);
            TTable *images = db.table(QStringLiteral("Images"), QStringLiteral("ByID"));
            for (int i = dates.size() - 1; i >= 0; --i) {
                images->append();
                images->fieldByName(QStringLiteral("Title"))->setAsString(QString::number(i));
                images->fieldByName(QStringLiteral("Date"))->setValue(dates[i]);
                images->post();
            }
        }
        // The server holds the dates that were meant, not a day and month swapped.
        QString error;
        QVERIFY2(cluster.exec(name, QStringLiteral("DO $$ BEGIN IF (SELECT count(*) FROM \"Images\" WHERE \"Date\" IN "
                                                   "('2001-02-03 04:05:06.789', '1950-01-02 00:00', "
                                                   "'2023-09-24 03:00:00.25')) <> 3 THEN RAISE EXCEPTION "
                                                   "'the stored dates differ'; END IF; END $$"),
                              &error),
                 qPrintable(error));

        ServerDatabase db(name);
        TTable *byDate = db.table(QStringLiteral("Images"), QStringLiteral("ByDate"));
        QCOMPARE(byDate->recordCount(), dates.size());
        int i = 0;
        for (byDate->first(); !byDate->eof(); byDate->next(), ++i) {
            QCOMPARE(byDate->fieldByName(QStringLiteral("Date"))->asDateTime(), dates[i]);
            QCOMPARE(byDate->fieldByName(QStringLiteral("Title"))->asString(), QString::number(i));
        }
        byDate->setRange({dates[1]}, {dates[3]});
        QCOMPARE(byDate->recordCount(), 3);
        QVERIFY(byDate->findKey({dates[2]}));
        QCOMPARE(byDate->fieldByName(QStringLiteral("Date"))->asDateTime(), dates[2]);
    }

    // A bookmark never finds another record: the key of a deleted record is not given to
    // a new one, not even after the database was closed and opened again.
    void rowKeysAreNeverReused_data() { TestDb::addBackendRows(); }
    void rowKeysAreNeverReused()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *category = t->table(QStringLiteral("Category"), QStringLiteral("ById"));
        auto add = [&](const char *name) {
            category->append();
            category->fieldByName(QStringLiteral("Description"))->setAsString(QLatin1String(name));
            category->post();
            return category->bookmark();
        };
        const TBookmark first = add("first");
        const TBookmark last = add("last");
        QVERIFY(category->gotoBookmark(last));
        category->deleteRecord();
        const TBookmark again = add("again");
        QVERIFY(again != last);
        QVERIFY(!category->bookmarkValid(last));
        QVERIFY(!category->gotoBookmark(last));
        QVERIFY(category->gotoBookmark(first));

        // Deleted last, then the database closed and opened again.
        QVERIFY(category->gotoBookmark(again));
        category->deleteRecord();
        t->db().deactivate();
        t->db().activate();
        category = t->table(QStringLiteral("Category"), QStringLiteral("ById"));
        const TBookmark afterReopen = add("after reopen");
        QVERIFY(afterReopen != again && afterReopen != last);
        QVERIFY(!category->bookmarkValid(again));
        QVERIFY(!category->bookmarkValid(last));
        QCOMPARE(category->recordCount(), 2);
    }

    // Reads held together in one read transaction end at the first change, which is on
    // disk when it returns (another reader sees it at once); indexes dropped for a bulk
    // fill come back exactly as the schema makes them, so the file opens again.
    void heldReadsAndPlainIndexes()
    {
        auto t = TestDb::make(QStringLiteral("sqlite"));
        const QString file = TDatabase::localFilePath(t->folder());
        TTable *category = t->table(QStringLiteral("Category"), QStringLiteral("ById"));
        const auto add = [&](const char *name) {
            category->append();
            category->fieldByName(QStringLiteral("Description"))->setAsString(QLatin1String(name));
            category->post();
        };
        add("before");
        TBackend &backend = t->db().backend();
        backend.holdReads();
        QCOMPARE(backend.countRows(t->db().tableDef(QStringLiteral("Category"))), 1);
        QCOMPARE(sqliteValue(file, "SELECT count(*) FROM \"Category\""), QStringLiteral("1"));
        add("during");
        QVERIFY(!backend.inTransaction());
        QCOMPARE(sqliteValue(file, "SELECT count(*) FROM \"Category\""), QStringLiteral("2"));
        backend.releaseReads();

        const char *indexCount = "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Images'";
        const QString all = sqliteValue(file, indexCount);
        const TTableDef &images = t->db().tableDef(QStringLiteral("Images"));
        t->db().beginTransaction();
        backend.dropPlainIndexes(images);
        backend.makePlainIndexes(images);
        t->db().commitTransaction();
        QCOMPARE(sqliteValue(file, indexCount), all);
        t->db().deactivate();
        t->db().activate();
        QCOMPARE(t->table(QStringLiteral("Images"), QStringLiteral("ByTitle"))->recordCount(), 0);
    }

    // A row copied inside SQLite from an attached source: as stored there but for the
    // fields given, and only within the read limits of its long fields.
    void rowCopiedFromASource()
    {
        auto source = TestDb::make(QStringLiteral("sqlite"));
        auto target = TestDb::make(QStringLiteral("sqlite"));
        TTable *images = source->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        images->append();
        images->fieldByName(QStringLiteral("Id"))->setAsInteger(7);
        images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Lake"));
        images->fieldByName(QStringLiteral("PhotographerId"))->setAsInteger(3);
        images->fieldByName(QStringLiteral("Pic_Med"))->setValue(QByteArray(100, 'm'));
        images->fieldByName(QStringLiteral("Notes"))->setAsString(QStringLiteral("ééééé"));   // 10 bytes
        images->post();
        const qint64 rowKey = images->bookmark();

        TBackend &backend = target->db().backend();
        const TTableDef &def = target->db().tableDef(QStringLiteral("Images"));
        QVERIFY(backend.attachSource(TDatabase::localFilePath(source->folder())));
        const int photographer = def.fieldIndex(QStringLiteral("PhotographerId"));
        QList<qint64> limits(def.fields.size(), -1);
        const auto copy = [&](int medium, int notes) {
            limits[def.fieldIndex(QStringLiteral("Pic_Med"))] = medium;
            limits[def.fieldIndex(QStringLiteral("Notes"))] = notes;
            return backend.copyRowFromSource(def, rowKey, {photographer}, {QVariant(9)}, limits);
        };
        QVERIFY(!copy(99, -1));
        QVERIFY(!copy(-1, 9));
        QVERIFY(!backend.copyRowFromSource(def, rowKey + 1, {}, {}, {}));
        QVERIFY(copy(100, 10));
        backend.detachSource();

        TTable *copied = target->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        QCOMPARE(copied->recordCount(), 1);
        QCOMPARE(copied->fieldByName(QStringLiteral("Id"))->asInteger(), 7);
        QCOMPARE(copied->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Lake"));
        QCOMPARE(copied->fieldByName(QStringLiteral("PhotographerId"))->asInteger(), 9);
        QCOMPARE(copied->fieldByName(QStringLiteral("Pic_Med"))->value().toByteArray(), QByteArray(100, 'm'));
        QCOMPARE(copied->fieldByName(QStringLiteral("Notes"))->asString(), QStringLiteral("ééééé"));
    }

    // A local file is data, never code: one whose schema holds a trigger, a view or a
    // virtual table (this program makes none) is refused when it is opened, writable or
    // read-only, with an error naming the object, before anything in it runs or is written.
    void foreignSchemaObjectsAreRefused_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("named");
        // Opening writable writes the note of the text order again: a trigger on it would run.
        QTest::newRow("trigger on the program's own note")
            << "CREATE TRIGGER \"reorder\" AFTER INSERT ON \"_meta\" BEGIN UPDATE \"Images\" SET \"Title\" = 'changed'; END"
            << "a trigger \"reorder\"";
        QTest::newRow("trigger on the pictures")
            << "CREATE TRIGGER \"stamp\" AFTER INSERT ON \"Images\" BEGIN UPDATE \"Images\" SET \"Title\" = 'changed'; END"
            << "a trigger \"stamp\"";
        QTest::newRow("view") << "CREATE VIEW \"Summary\" AS SELECT \"Title\" FROM \"Images\"" << "a view \"Summary\"";
        QTest::newRow("virtual table") << "CREATE VIRTUAL TABLE \"Words\" USING fts5(body)"
                                       << "a virtual table \"Words\"";
    }
    void foreignSchemaObjectsAreRefused()
    {
        QFETCH(QString, plant);
        QFETCH(QString, named);
        QTemporaryDir dir;
        {
            auto db = TestDb::openFolder(dir.path(), false, true, {QStringLiteral("Images")});
            TTable *images = db->table(QStringLiteral("Images"));
            images->append();
            images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("mine"));
            images->post();
        }
        const QString file = TDatabase::localFilePath(dir.path());
        sqlite3 *conn = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &conn), SQLITE_OK);
        const QByteArray sql = plant.toUtf8() + "; DELETE FROM \"_meta\"";
        QCOMPARE(sqlite3_exec(conn, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(conn);

        EXPECT_ERROR_CONTAINING(EDatabaseError, named, TestDb::openFolder(dir.path()));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
        EXPECT_ERROR_CONTAINING(EDatabaseError, named, TestDb::openFolder(dir.path()));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        QCOMPARE(sqliteValue(file, "SELECT \"Title\" FROM \"Images\""), QStringLiteral("mine"));
        QCOMPARE(sqliteValue(file, "SELECT count(*) FROM \"_meta\""), QStringLiteral("0"));
    }

    // Only the program's own schema opens: a file holding any table or index the program
    // does not make, or one of its own with another definition, is refused naming it,
    // before a statement reads or writes a table.
    void aLocalFileWithSomeoneElsesSchemaIsRefused_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("named");
        QTest::newRow("index over an expression")
            << "CREATE INDEX bomb ON \"Images\"(length(hex(zeroblob(200000000))), \"Id\")" << "\"bomb\"";
        QTest::newRow("partial index") << "CREATE INDEX \"few\" ON \"Images\" (\"Id\") WHERE \"Id\" > 0" << "\"few\"";
        QTest::newRow("an index of ours made partial")
            << "DROP INDEX \"Images.ByTitle\"; CREATE INDEX \"Images.ByTitle\" ON \"Images\" (\"Title\" COLLATE "
               "KINSCOPE_CI, \"Date\") WHERE length(hex(zeroblob(1000))) > 0"
            << "index \"Images.ByTitle\"";
        QTest::newRow("a table of ours with a CHECK")
            << "DROP TABLE \"Category\"; CREATE TABLE \"Category\" (\"_rk\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Id\" "
               "AUTOINC INT, \"Description\" VARCHAR(50) CHECK (length(hex(zeroblob(1000))) > 0))"
            << "table \"Category\"";
        QTest::newRow("a table of ours with a generated column")
            << "DROP TABLE \"Category\"; CREATE TABLE \"Category\" (\"_rk\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Id\" "
               "AUTOINC INT, \"Description\" VARCHAR(50), g INT AS (length(hex(zeroblob(1000)))))"
            << "table \"Category\"";
        QTest::newRow("someone else's table") << "CREATE TABLE \"Extra\" (a)" << "a table \"Extra\"";
        QTest::newRow("statistics") << "ANALYZE" << "a table \"sqlite_stat1\"";
    }
    void aLocalFileWithSomeoneElsesSchemaIsRefused()
    {
        QFETCH(QString, plant);
        QFETCH(QString, named);
        QTemporaryDir dir;
        {
            auto db = TestDb::openFolder(dir.path(), false, true);
            TTable *images = db->table(QStringLiteral("Images"));
            images->append();
            images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("mine"));
            images->post();
        }
        const QString file = TDatabase::localFilePath(dir.path());
        sqlite3 *conn = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &conn), SQLITE_OK);
        // The program's text order, for what is planted (its order does not matter here).
        sqlite3_create_collation(conn, "KINSCOPE_CI", SQLITE_UTF8, nullptr,
                                 [](void *, int aLen, const void *a, int bLen, const void *b) {
                                     const int c = std::memcmp(a, b, size_t(std::min(aLen, bLen)));
                                     return c != 0 ? c : aLen - bLen;
                                 });
        const QByteArray sql = plant.toUtf8() + "; DELETE FROM \"_meta\"";
        char *error = nullptr;
        const int rc = sqlite3_exec(conn, sql.constData(), nullptr, nullptr, &error);
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite3_close(conn);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message));

        EXPECT_ERROR_CONTAINING(EDatabaseError, named, TestDb::openFolder(dir.path()));
        // Nothing was written: opening writable notes the text order in "_meta" first thing.
        QCOMPARE(sqliteValue(file, "SELECT count(*) FROM \"_meta\""), QStringLiteral("0"));
    }

    // Files made by the program open, whichever version of it made their tables: with
    // unique row keys (today) or before them, and after their bookkeeping was written.
    void aLocalFileMadeByTheProgramOpens()
    {
        QTemporaryDir dir;
        {
            auto db = TestDb::openFolder(dir.path(), false, true);
            TTable *category = db->table(QStringLiteral("Category"));
            category->append();
            category->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Family"));
            category->post();
        }
        const QString file = TDatabase::localFilePath(dir.path());
        sqlite3 *conn = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &conn), SQLITE_OK);
        // The form of the table before row keys were kept unique, laid out by hand.
        QCOMPARE(sqlite3_exec(conn,
                              "DROP TABLE \"People\"; CREATE TABLE \"People\" (\"_rk\"   INTEGER PRIMARY KEY,\n"
                              "\"Id\" AUTOINC INT, \"FirstName\" VARCHAR(30), \"LastName\" VARCHAR(50), \"MiddleName\" "
                              "VARCHAR(30), \"SuffixName\" VARCHAR(10), \"NickName\" VARCHAR(30), \"MaidenName\" "
                              "VARCHAR(50), \"Sex\" TINYINT, \"Address1\" VARCHAR(40), \"Address2\" VARCHAR(40), \"City\" "
                              "VARCHAR(50), \"State\" VARCHAR(30), \"Zip\" VARCHAR(10), \"Phone1\" VARCHAR(10), \"Phone2\" "
                              "VARCHAR(10), \"email\" VARCHAR(50), \"BirthDate\" DATETIME, \"BirthPlace\" VARCHAR(100), "
                              "\"DeathDate\" DATETIME, \"CauseOfDeath\" VARCHAR(100), \"MotherId\" INTEGER, \"FatherId\" "
                              "INTEGER, \"ImageId\" INTEGER, \"DisplayName\" VARCHAR(80), \"Notes\" CLOB)",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(conn);
        auto db = TestDb::openFolder(dir.path());
        TTable *category = db->table(QStringLiteral("Category"));
        QCOMPARE(category->fieldByName(QStringLiteral("Description"))->asString(), QStringLiteral("Family"));
        TTable *people = db->table(QStringLiteral("People"));
        QVERIFY(people->isEmpty());
    }

    // The same on a server: the schema the tables live in holds nothing of someone else's.
    void aServerDatabaseWithSomeoneElsesSchemaIsRefused_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("named");
        QTest::newRow("index over an expression")
            << "CREATE INDEX bomb ON \"Images\" (length(repeat('x', 1000)), \"Id\")" << "CREATE INDEX bomb";
        QTest::newRow("partial index") << "CREATE INDEX few ON \"Images\" (\"Id\") WHERE \"Id\" > 0" << "INDEX few";
        QTest::newRow("an index of ours redefined")
            << "DROP INDEX \"Images.ByTitle\"; CREATE INDEX \"Images.ByTitle\" ON \"Images\" (\"Title\")"
            << "\"Images.ByTitle\"";
        QTest::newRow("CHECK") << "ALTER TABLE \"Images\" ADD CONSTRAINT slow CHECK (length(repeat('x', 1000)) > 0)"
                               << "slow CHECK";
        QTest::newRow("generated column")
            << "ALTER TABLE \"Images\" ADD COLUMN g integer GENERATED ALWAYS AS (length(repeat('x', 10))) STORED"
            << "the column g integer";
        QTest::newRow("default") << "ALTER TABLE \"Images\" ALTER COLUMN \"Title\" SET DEFAULT 'x'"
                                 << "the column Title character varying(50) collate=kinscope_ci generated= default=true";
        QTest::newRow("trigger") << "CREATE SCHEMA elsewhere; CREATE FUNCTION elsewhere.stamp() RETURNS trigger "
                                    "LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'; CREATE TRIGGER stamp BEFORE INSERT ON "
                                    "\"Images\" FOR EACH ROW EXECUTE FUNCTION elsewhere.stamp()"
                                 << "the trigger \"stamp\"";
        QTest::newRow("rule") << "CREATE RULE redirect AS ON INSERT TO \"Category\" DO INSTEAD NOTHING"
                              << "the rule \"redirect\"";
        QTest::newRow("policy") << "CREATE POLICY hide ON \"Images\" USING (false)" << "the policy \"hide\"";
        QTest::newRow("view") << "CREATE VIEW summary AS SELECT 1 AS one" << "the relation \"summary\"";
        QTest::newRow("someone else's table") << "CREATE TABLE extra (a integer)" << "the relation \"extra\"";
        QTest::newRow("child table elsewhere")
            << "CREATE SCHEMA elsewhere; CREATE TABLE elsewhere.kid () INHERITS (public.\"Images\")" << "\"kid\"";
        QTest::newRow("operator")
            << "CREATE FUNCTION eq(varchar, varchar) RETURNS boolean LANGUAGE sql AS 'SELECT true'; "
               "CREATE OPERATOR = (LEFTARG = varchar, RIGHTARG = varchar, FUNCTION = eq)"
            << "the function eq(";
    }
    void aServerDatabaseWithSomeoneElsesSchemaIsRefused()
    {
        QFETCH(QString, plant);
        QFETCH(QString, named);
        PgCluster &cluster = PgCluster::shared();
        const QString name = cluster.createDatabase();
        {
            ServerDatabase db(name);
            for (const TTableDef &def : CatalogueSchema::schema().tables)
                db.database.createTable(def, true);
        }
        {
            ServerDatabase made(name);   // a database the program made opens
            QVERIFY(made.table(QStringLiteral("Images"), QStringLiteral("ByID"))->isEmpty());
        }
        QString error;
        QVERIFY2(cluster.exec(name, plant, &error), qPrintable(error));
        EXPECT_ERROR_CONTAINING(EDatabaseError, named, ServerDatabase db(name));
    }

    // Dates a server holds outside the program's years (infinities, before Christ, past
    // 9999) read as the server wrote them and sort where it sorts them, so the cursor
    // places a new record where the server's order has it.
    void serverDatesOutsideTheProgramsYears()
    {
        PgCluster &cluster = PgCluster::shared();
        const QString name = cluster.createDatabase();
        ServerDatabase db(name);
        db.database.createTable(db.database.tableDef(QStringLiteral("Images")), true);
        QString error;
        QVERIFY2(cluster.exec(name, QStringLiteral(
                                        "INSERT INTO \"Images\" (\"Title\", \"Date\") VALUES "
                                        "('inf', 'infinity'), ('y2001', '2001-05-06 07:08:09'), ('minf', '-infinity'), "
                                        "('bc44', '0044-03-15 12:00:00 BC'), ('y20000', '20000-01-01 00:00:00.25'), "
                                        "('none', NULL), ('bc1', '0001-12-31 BC'), ('y9999', '9999-12-31 23:59:59.999')"),
                              &error),
                 qPrintable(error));
        TTable *byDate = db.table(QStringLiteral("Images"), QStringLiteral("ByDate"));
        const auto order = [](TTable *t) {
            QStringList titles;
            const int title = t->fieldByName(QStringLiteral("Title"))->index();
            for (int row = 0; row < t->rowCount(); ++row)
                titles << t->valueAt(row, title).toString();
            return titles.join(QLatin1Char(','));
        };
        const QString serverOrder = QStringLiteral(
            "SELECT string_agg(\"Title\", ',' ORDER BY \"Date\" NULLS FIRST, \"Title\" COLLATE \"C\") FROM \"Images\"");
        QCOMPARE(order(byDate), cluster.query(name, serverOrder));
        QCOMPARE(order(byDate), QStringLiteral("none,minf,bc44,bc1,y2001,y9999,y20000,inf"));

        for (byDate->first(); !byDate->eof(); byDate->next()) {
            const TField *date = byDate->fieldByName(QStringLiteral("Date"));
            const QString title = byDate->fieldByName(QStringLiteral("Title"))->asString();
            if (title == QLatin1String("none") || title.startsWith(QLatin1String("y2001")) || title == QLatin1String("y9999"))
                continue;
            QCOMPARE(date->asString(), cluster.query(name, QStringLiteral("SELECT \"Date\"::text FROM \"Images\" WHERE "
                                                                          "\"Title\" = '%1'")
                                                               .arg(title)));
        }

        // New records go where the server's order puts them; an edit of another field leaves
        // such a date as it is; a date copied from one writes the same date.
        byDate->append();
        byDate->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("new"));
        byDate->fieldByName(QStringLiteral("Date"))->setAsDateTime(QDateTime(QDate(1, 1, 1), QTime(0, 0)));
        byDate->post();
        QVERIFY(byDate->locate(QStringLiteral("Title"), QStringLiteral("inf")));
        const QVariant infinity = byDate->fieldByName(QStringLiteral("Date"))->value();
        byDate->edit();
        byDate->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("inf2"));
        byDate->post();
        QVERIFY(byDate->locate(QStringLiteral("Title"), QStringLiteral("y2001")));
        byDate->edit();
        byDate->fieldByName(QStringLiteral("Date"))->setValue(infinity);
        byDate->post();
        QCOMPARE(order(byDate), cluster.query(name, serverOrder));
        QCOMPARE(cluster.query(name, QStringLiteral("SELECT string_agg(\"Date\"::text, ',' ORDER BY \"Title\") FROM \"Images\" "
                                                    "WHERE \"Title\" IN ('inf2', 'y2001')")),
                 QStringLiteral("infinity,infinity"));
    }

    // A new local database file, and its journal while a change is being written, can be
    // read by their owner only, whatever the process's file creation mask lets through.
    void newLocalFilesAreTheOwnersAlone()
    {
        QTemporaryDir dir;
        const mode_t mask = ::umask(022);
        auto db = TestDb::openFolder(dir.path(), false, true, {QStringLiteral("Category")});
        ::umask(mask);
        const QString file = TDatabase::localFilePath(dir.path());
        QCOMPARE(modeOf(file), QStringLiteral("600"));
        TTable *category = db->table(QStringLiteral("Category"));
        db->db().beginTransaction();
        category->append();
        category->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Family"));
        category->post();
        QCOMPARE(modeOf(file + QStringLiteral("-journal")), QStringLiteral("600"));
        db->db().commitTransaction();
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-journal")));
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
    }

    // The tables are read and written where the program made them: a schema that the
    // database's search path puts first, holding tables of the same names, captures
    // nothing.
    void aSchemaEarlierInTheSearchPathCapturesNothing()
    {
        PgCluster &cluster = PgCluster::shared();
        const QString name = cluster.createDatabase();
        {
            ServerDatabase db(name);
            db.database.createTable(db.database.tableDef(QStringLiteral("Images")), true);
            TTable *images = db.table(QStringLiteral("Images"), QStringLiteral("ByID"));
            images->append();
            images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("real"));
            images->post();
        }
        QString error;
        QVERIFY2(cluster.exec(name, QStringLiteral(
                                        "CREATE SCHEMA evil; "
                                        "CREATE TABLE evil.\"Images\" (LIKE public.\"Images\" INCLUDING ALL); "
                                        "INSERT INTO evil.\"Images\" OVERRIDING SYSTEM VALUE SELECT * FROM public.\"Images\"; "
                                        "UPDATE evil.\"Images\" SET \"Title\" = 'planted'; "
                                        "CREATE TABLE evil.\"_autoinc\" (LIKE public.\"_autoinc\" INCLUDING ALL); "
                                        "INSERT INTO evil.\"_autoinc\" VALUES ('Images', 1000); "
                                        "ALTER ROLE CURRENT_USER IN DATABASE \"%1\" SET search_path = evil, public")
                                        .arg(name),
                              &error),
                 qPrintable(error));

        ServerDatabase db(name);
        TTable *images = db.table(QStringLiteral("Images"), QStringLiteral("ByID"));
        QCOMPARE(images->recordCount(), 1);
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("real"));
        images->append();
        images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("second"));
        images->post();
        QCOMPARE(images->fieldByName(QStringLiteral("Id"))->asInteger(), 2);
        QVERIFY2(cluster.exec(name, QStringLiteral(
                                        "DO $$ BEGIN "
                                        "IF (SELECT count(*) FROM public.\"Images\") <> 2 "
                                        "OR (SELECT string_agg(\"Title\", ',') FROM evil.\"Images\") <> 'planted' "
                                        "OR (SELECT counter FROM evil.\"_autoinc\") <> 1000 "
                                        "THEN RAISE EXCEPTION 'the planted schema was used'; END IF; END $$"),
                              &error),
                 qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestBackends)
#include "tst_backends.moc"
