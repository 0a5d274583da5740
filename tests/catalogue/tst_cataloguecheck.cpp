/*
 * Tests TCatalogueCheck, which reads a catalogue by itself and returns a list of problems as lines
 * of text, and the command line's check, which prints the same lines and reports the result
 * through its exit status. The tests run once for each backend row that TestCatalogue adds. Each
 * starts on a catalogue that fill() builds with two pictures, four people, one event, a category
 * and two places in a picture, and the check must find that catalogue sound. eachFaultIsNamed then
 * damages it in one way per data row, mostly by writing rows or fields through cursors of its own
 * that skip the window's rules, and expects exactly one problem with a fixed wording.
 */
#include "catalogue/TCatalogueCheck.h"
#include "catalogue/TMainData.h"
#include "engine/TTable.h"
#include "platform/imaging/TPictureCodec.h"
#include "support/CliRunner.h"
#include "support/PgCluster.h"
#include "support/RecordingPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestImages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Proving a catalogue sound, and naming each fault in it.
class TestCatalogueCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Rebuilt for each test by TestCatalogue::start; cleanup resets it before m_dir, so the
    // catalogue is closed before its folder goes.
    std::unique_ptr<TMainData> m_data;
    RecordingPrompter m_prompter;

    // Stores a row through a cursor of its own, outside the window's rules, as a damaged
    // or foreign file would hold it.
    void put(const char *table, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        TestCatalogue::addRow(m_data->ffdbMain, table, values);
    }
    // Changes one field of the record of `table` whose `keyField` is `key`.
    void change(const char *table, const char *keyField, int key, const char *field, const QVariant &value)
    {
        // A cursor of its own on the same database, as put uses, so the window's tables keep their
        // positions.
        TTable t;
        t.setDatabase(&m_data->ffdbMain);
        t.setTableName(QLatin1String(table));
        t.open();
        // A linear scan that compares the key field as an integer and edits only the first record
        // that matches, then returns.
        for (t.first(); !t.eof(); t.next()) {
            if (t.fieldByName(QLatin1String(keyField))->asInteger() == key) {
                t.edit();
                t.fieldByName(QLatin1String(field))->setValue(value);
                t.post();
                return;
            }
        }
        // Reached only when no record has the key; this fails the test at once.
        QFAIL("no such record");
    }

    // Three generations: Ada (1) is Bea's (2) mother, Bea is Carl's (3); Carl is in the
    // farm picture (1) with his mother, his portrait is the farm picture, and he married
    // Dora (4). The beach picture (2) is a PNG.
    void fill()
    {
        const QString jpeg = QDir(m_dir->path()).filePath(QStringLiteral("farm.jpg"));
        // A 1600 by 1200 JPEG; the medium fault row later requires the stored medium copy to be
        // over 1000 bytes.
        QVERIFY(TestImages::write(jpeg, TPictureCodecs::jpeg().encode(TestImages::colour(1600, 1200))));
        const QString png = QDir(m_dir->path()).filePath(QStringLiteral("beach.png"));
        QVERIFY(TestImages::write(png, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(90, 60))));
        // AddPictureFromFile returns the new picture's Id; the fault rows rely on the JPEG being
        // picture 1 and the PNG picture 2.
        QCOMPARE(m_data->AddPictureFromFile(jpeg, {}), 1);
        QCOMPARE(m_data->AddPictureFromFile(png, {}), 2);
        // Only the farm picture is given a title; the beach picture keeps the name it was imported
        // under, which the problem lines show as beach.png.
        change("Images", "Id", 1, "Title", QStringLiteral("Farm"));
        put("People", {{"Id", 1}, {"LastName", QStringLiteral("Elder")}, {"FirstName", QStringLiteral("Ada")}});
        put("People", {{"Id", 2}, {"LastName", QStringLiteral("Elder")}, {"FirstName", QStringLiteral("Bea")}, {"MotherId", 1}});
        put("People", {{"Id", 3}, {"LastName", QStringLiteral("Young")}, {"FirstName", QStringLiteral("Carl")},
                       {"MotherId", 2}, {"ImageId", 1}});
        put("People", {{"Id", 4}, {"LastName", QStringLiteral("Young")}, {"FirstName", QStringLiteral("Dora")}});
        // Set after Dora (4) exists, so picture 1's photographer points at a real person.
        change("Images", "Id", 1, "PhotographerId", 4);
        put("EventType", {{"Id", 1}, {"Description", QStringLiteral("Marriage")}});
        put("History", {{"Id", 1}, {"PersonId", 3}, {"PartnerId", 4}, {"EventId", 1}});
        put("Category", {{"Id", 1}, {"Description", QStringLiteral("Family")}});
        put("ImageCategory", {{"ImageId", 1}, {"CategoryId", 1}});
        // Carl holds place 1 and his mother Bea place 2; the place fault reuses place 2 to make a
        // duplicate.
        put("ImagePeople", {{"ImageId", 1}, {"SequenceNum", 1}, {"PersonId", 3}});
        put("ImagePeople", {{"ImageId", 1}, {"SequenceNum", 2}, {"PersonId", 2}});
    }

    QStringList check()
    {
        // Steps the check by hand instead of calling run(). If it is unfinished or took fewer than
        // two steps, a single line is returned that no expected problem list matches.
        TCatalogueCheck check(m_data->ffdbMain);
        int steps = 0;
        while (check.step())
            ++steps;
        if (!check.finished() || steps < 2)
            return {QStringLiteral("the check did not finish")};
        return check.problems();
    }

    // The command-line program's path comes from a build-time macro.
    QString cli() const { return QStringLiteral(KINSCOPE_CLI); }
    // The command line's way to the open catalogue.
    QStringList target() const
    {
        // A local catalogue is named by its folder; a server catalogue is named by the shared
        // cluster's server name and the database's alias.
        if (m_data->ffdbMain.isLocal())
            return {m_data->ffdbMain.folder()};
        return {QStringLiteral("--server"), PgCluster::shared().serverName(), QStringLiteral("--database"),
                m_data->ffdbMain.aliasName()};
    }

private slots:
    // Adds the global backend rows, so each test here runs once for each of them.
    void initTestCase_data() { TestCatalogue::addBackendRows(); }

    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        // start fills m_dir and m_data for the fetched backend; fill then builds the rows on that
        // catalogue.
        QVERIFY(TestCatalogue::start(backend, m_prompter, m_dir, m_data));
        fill();
    }

    void cleanup()
    {
        m_data.reset();
        m_dir.reset();
    }

    void soundCatalogue()
    {
        TCatalogueCheck check(m_data->ffdbMain);
        // A check that has not been run yet does not report itself finished.
        QVERIFY(!check.finished());
        check.run();
        QCOMPARE(check.problems(), QStringList());
        QVERIFY(check.sound());
        QCOMPARE(check.counts().pictures, 2);
        // 2 pictures with 6 stored copies, that is three per picture: the thumbnail, the medium
        // picture and the original that the fault rows damage.
        QCOMPARE(check.counts().storedPictures, 6);
        QCOMPARE(check.counts().people, 4);
        QCOMPARE(check.counts().events, 1);
        QVERIFY2(check.summary().endsWith(QLatin1String("the database is sound.")), qPrintable(check.summary()));
        // The window's cursors are where they were: the check reads on its own.
        QCOMPARE(m_data->fftbImages->recordCount(), 2);
    }

    void eachFaultIsNamed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");   // the one problem, up to its last colon when decoded
        QTest::newRow("thumbnail") << "thumbnail" << "Picture 1 \"Farm\": its thumbnail cannot be decoded:";
        QTest::newRow("medium") << "medium" << "Picture 1 \"Farm\": its medium picture cannot be decoded:";
        QTest::newRow("original") << "original" << "Picture 2 \"beach.png\": its original cannot be decoded:";
        // Only the stored type is changed to emf, so the bytes are intact but no decoder reads
        // that type; the line has no trailing colon and is compared whole.
        QTest::newRow("no decoder") << "type" << "Picture 2 \"beach.png\": its original is of the type \"emf\", which no decoder reads";
        QTest::newRow("portrait") << "portrait" << "Person 3 \"Young, Carl\": its portrait picture 99 does not exist";
        QTest::newRow("mother") << "mother" << "Person 2 \"Elder, Bea\": its mother 77 does not exist";
        QTest::newRow("photographer") << "photographer" << "Picture 1 \"Farm\": its photographer 12 does not exist";
        // Making Carl the mother of Ada closes the loop Ada to Carl to Bea to Ada; the path lists
        // the Ids from the person through the ancestors back to the same person.
        QTest::newRow("parent cycle") << "cycle" << "Person 1 \"Elder, Ada\" is their own ancestor: 1 -> 3 -> 2 -> 1";
        // Dora as her own father gives the shortest loop, 4 -> 4.
        QTest::newRow("own father") << "self" << "Person 4 \"Young, Dora\" is their own ancestor: 4 -> 4";
        QTest::newRow("event type") << "eventtype" << "Event 1 of Person 3 \"Young, Carl\": its event type 55 does not exist";
        QTest::newRow("partner") << "partner" << "Event 1 of Person 3 \"Young, Carl\": its partner 66 does not exist";
        QTest::newRow("person in picture") << "inpicture" << "Place 3 in Picture 1 \"Farm\": its person 88 does not exist";
        // Picture 99 does not exist, so it is named without a title.
        QTest::newRow("picture of a place") << "placepicture" << "Place 1 in Picture 99: its picture 99 does not exist";
        QTest::newRow("category") << "category"
                                  << "The link of Picture 1 \"Farm\" to category 44: its category 44 does not exist";
        // The place fault adds a row for Ada at place 2 in picture 1 beside Bea, so 2 people hold
        // that place.
        QTest::newRow("place twice") << "place" << "Picture 1 \"Farm\": 2 people hold place 2 in its list of people";
        // A second People row with the Id 2 is a duplicate key; the line names the table, not a
        // person.
        QTest::newRow("Id twice") << "id" << "Two or more records of People have the Id 2";
    }

    void eachFaultIsNamed()
    {
        QFETCH(QString, fault);
        QFETCH(QString, line);
        if (fault == QLatin1String("thumbnail"))
            change("Images", "Id", 1, "Pic_Thumb", QByteArray("BM this is no bitmap"));
        else if (fault == QLatin1String("medium")) {
            TTable t;
            t.setDatabase(&m_data->ffdbMain);
            t.setTableName(QStringLiteral("Images"));
            // Reading through the ByID index lets findKey go straight to picture 1.
            t.setIndexName(QStringLiteral("ByID"));
            t.open();
            QVERIFY(t.findKey({1}));
            const QByteArray medium = t.fieldByName(QStringLiteral("Pic_Med"))->value().toByteArray();
            QVERIFY(medium.size() > 1000);
            t.close();
            // Keeping a third of the medium picture's bytes cuts it short, so decoding it fails
            // and the decoder gives a reason.
            change("Images", "Id", 1, "Pic_Med", medium.left(medium.size() / 3));
        } else if (fault == QLatin1String("original"))
            change("Images", "Id", 2, "Pic_Original", QByteArray("\x89PNG\r\n\x1a\n broken", 16));
        else if (fault == QLatin1String("type"))
            change("Images", "Id", 2, "Pic_Original_Ext", QStringLiteral("emf"));
        else if (fault == QLatin1String("portrait"))
            change("People", "Id", 3, "ImageId", 99);
        else if (fault == QLatin1String("mother"))
            change("People", "Id", 2, "MotherId", 77);
        else if (fault == QLatin1String("photographer"))
            change("Images", "Id", 1, "PhotographerId", 12);
        else if (fault == QLatin1String("cycle"))
            change("People", "Id", 1, "MotherId", 3);
        else if (fault == QLatin1String("self"))
            change("People", "Id", 4, "FatherId", 4);
        else if (fault == QLatin1String("eventtype"))
            change("History", "Id", 1, "EventId", 55);
        else if (fault == QLatin1String("partner"))
            change("History", "Id", 1, "PartnerId", 66);
        else if (fault == QLatin1String("inpicture"))
            put("ImagePeople", {{"ImageId", 1}, {"SequenceNum", 3}, {"PersonId", 88}});
        else if (fault == QLatin1String("placepicture"))
            put("ImagePeople", {{"ImageId", 99}, {"SequenceNum", 1}, {"PersonId", 1}});
        else if (fault == QLatin1String("category"))
            put("ImageCategory", {{"ImageId", 1}, {"CategoryId", 44}});
        else if (fault == QLatin1String("place"))
            put("ImagePeople", {{"ImageId", 1}, {"SequenceNum", 2}, {"PersonId", 1}});
        else if (fault == QLatin1String("id"))
            put("People", {{"Id", 2}, {"LastName", QStringLiteral("Twin")}});
        // Exactly one problem is expected, so a fault must not also produce a line about some
        // other record.
        const QStringList problems = check();
        QCOMPARE(problems.size(), 1);
        // A line ending in a colon is a decoding fault followed by the decoder's own reason, which
        // varies. So only the prefix and a space are checked, and at least two more characters
        // must follow them.
        if (line.endsWith(QLatin1Char(':'))) {
            QVERIFY2(problems[0].startsWith(line + QLatin1Char(' ')), qPrintable(problems[0]));
            QVERIFY2(problems[0].size() > line.size() + 2, "the decoder's reason is given");
        } else {
            QCOMPARE(problems[0], line);
        }
    }

    // A picture whose copies are all missing is a record without a picture; one copy
    // missing beside the others is a fault.
    void missingCopies()
    {
        // Clearing only the beach thumbnail leaves its other copies in place, which is a fault;
        // picture 3 is stored with no copies at all and must give no problem.
        change("Images", "Id", 2, "Pic_Thumb", QVariant());
        put("Images", {{"Id", 3}, {"Title", QStringLiteral("no picture yet")}});
        QCOMPARE(check(), QStringList{QStringLiteral("Picture 2 \"beach.png\": it has no thumbnail")});
    }

    // The command line says the same and answers with its exit status, and writes nothing.
    void commandLine()
    {
        QString file;
        QByteArray before;
        // For a local catalogue the window closes it and the file's SHA-256 is taken first, so the
        // hash can show later that the command line left the file unchanged.
        if (m_data->ffdbMain.isLocal()) {
            file = QDir(m_data->ffdbMain.folder()).filePath(QStringLiteral("Images.FFD"));
            m_data->CloseDatabase();   // the check opens it as another program would
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        }
        // A sound catalogue gives exit status 0 and a single line ending in the verdict.
        CliRun r = CliRun::run(cli(), QStringList{QStringLiteral("check")} + target());
        QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
        QVERIFY2(r.out.trimmed().endsWith(QLatin1String("the database is sound.")), qPrintable(r.out));
        // No newline after trimming means the output is exactly one line.
        QVERIFY2(r.out.trimmed().count(QLatin1Char('\n')) == 0, qPrintable(r.out));
        if (!file.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), before);
            // The check also leaves no journal file beside the catalogue.
            QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
            QFETCH_GLOBAL(QString, backend);
            // A fresh TMainData reopens the local catalogue so that change can write the next
            // fault through ffdbMain.
            m_data = std::make_unique<TMainData>(m_prompter);
            QVERIFY(m_data->OpenDatabase(true, QFileInfo(file).path() + QLatin1Char('/'), false, false, {}, 0));
        }

        // For a local file, the catalogue is closed again so the command line once more finds it
        // closed.
        change("People", "Id", 2, "MotherId", 77);
        if (!file.isEmpty())
            m_data->CloseDatabase();
        r = CliRun::run(cli(), QStringList{QStringLiteral("check")} + target());
        // One problem gives exit status 1, the problem line, and then a summary line ending in the
        // count.
        QCOMPARE(r.code, 1);
        const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("Person 2 \"Elder, Bea\": its mother 77 does not exist"));
        QVERIFY2(lines[1].endsWith(QLatin1String("; 1 problem found.")), qPrintable(lines[1]));

        // A folder that does not exist is refused on the error stream, also with status 1.
        r = CliRun::run(cli(), {QStringLiteral("check"), QDir(m_dir->path()).filePath(QStringLiteral("nothing here"))});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("holds no picture database")), qPrintable(r.err));
    }

    // A damaged page of the file is found by the storage's own check.
    void damagedPage()
    {
        // Only a local file has pages this test can reach, so a server catalogue is skipped.
        if (!m_data->ffdbMain.isLocal())
            QSKIP("the server keeps its own pages");
        const QString file = QDir(m_data->ffdbMain.folder()).filePath(QStringLiteral("Images.FFD"));
        m_data->CloseDatabase();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // A page among the full pictures' overflow pages, near the middle of the file.
        const qint64 page = 4096;
        // Rounding half the file size down to a multiple of 4096 overwrites one whole aligned
        // page: for a 1,000,000-byte file, 500000 / 4096 is 122, giving the offset 499712.
        const qint64 at = (f.size() / 2 / page) * page;
        QVERIFY(f.seek(at));
        QVERIFY(f.write(QByteArray(int(page), '\xee')) == page);
        f.close();
        const CliRun r = CliRun::run(cli(), {QStringLiteral("check"), QFileInfo(file).path()});
        QCOMPARE(r.code, 1);
        // The storage check's findings are reported under a "Storage: " prefix, and the exit
        // status is still 1.
        QVERIFY2(r.out.contains(QLatin1String("Storage: ")), qPrintable(r.out + r.err));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueCheck)
#include "tst_cataloguecheck.moc"
