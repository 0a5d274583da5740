/*
 * Tests the archive export and the GEDCOM import against a small catalogue, once for each backend
 * row that initTestCase_data adds. Before every test, init opens a fresh catalogue in a new
 * temporary folder and fills it with a three-generation family and four pictures; cleanup closes
 * the catalogue before deleting its folder. Export tests write into an "archive" folder from
 * target() and check the picture files, the JSON and CSV listings and family.ged. Import tests
 * feed GEDCOM bytes through import() and compare familyOf snapshots, which drop ids so that two
 * catalogues holding the same family compare equal.
 */
#include "catalogue/TArchiveExport.h"
#include "catalogue/TGedcomImport.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "support/CatalogueCheck.h"
#include "support/CliRunner.h"
#include "support/RecordingPrompter.h"
#include "support/TestCatalogue.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Taking the catalogue out as picture files, listings and GEDCOM.
class TestArchive : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The catalogue under test; takesWhatFitsAndSaysWhatNot swaps an empty one in, and cleanup
    // resets it before m_dir so the database closes before its folder is deleted.
    std::unique_ptr<TMainData> m_data;
    // Handed to every TMainData these tests open, the one from emptyCatalogue included.
    RecordingPrompter m_prompter;

    // Inserts one row into the main database, with each pair giving a column name and its value.
    void add(const char *table, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        TestCatalogue::addRow(m_data->ffdbMain, table, values);
    }

    // The literals hold non-ASCII letters, so they are read as UTF-8; day() gives midnight of a
    // date.
    static QString u(const char *utf8) { return QString::fromUtf8(utf8); }
    static QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

public:
    // Forty sentences of 30 or 31 characters (over 1200 in all), each with an @, then a CRLF
    // break, an LF break and an empty line. That is long enough that the GEDCOM export must
    // continue it on CONC lines, and it tests @ doubling and line breaks carried as CONT.
    static QString longNotes()
    {
        QString notes;
        for (int i = 0; i < 40; ++i)
            notes += u("Grüße an alle @home, Zeile %1. ").arg(i);
        return notes + u("\r\nZweite Zeile\n\nnach einer leeren");
    }

private:
    // Three generations: Greta Weiß (5) is the mother of Anna Müller (3), who with Karl
    // Müller (4) has Zoë (1); Zoë married Seán O'Brien (2). Four pictures.
    void fill()
    {
        add("People", {{"Id", 5}, {"LastName", u("Weiß")}, {"FirstName", u("Greta")}, {"Sex", 1}});
        add("People", {{"Id", 4}, {"LastName", u("Müller")}, {"FirstName", u("Karl")}, {"Sex", 0},
                       {"BirthDate", day(1921, 1, 2)}});
        // Anna has a mother but no father, which makes a family of one parent; with Karl and Zoë's
        // family, that gives the two families the export counts.
        add("People", {{"Id", 3}, {"LastName", u("Müller")}, {"FirstName", u("Anna")}, {"Sex", 1}, {"MotherId", 5},
                       {"MaidenName", u("Weiß")}});
        // Zoë fills nearly every field the GEDCOM file carries, and her ImageId 2 makes picture 2
        // her portrait, which the export lists first and marks _PRIM Y.
        add("People", {{"Id", 1},
                       {"LastName", u("Müller")},
                       {"FirstName", u("Zoë")},
                       {"NickName", u("Zo")},
                       {"Sex", 1},
                       {"BirthDate", day(1950, 3, 4)},
                       {"BirthPlace", u("Köln")},
                       {"MotherId", 3},
                       {"FatherId", 4},
                       {"ImageId", 2},
                       {"Address1", u("Hauptstraße 1")},
                       {"City", u("Köln")},
                       {"Zip", u("50667")},
                       {"Phone1", u("0221-555")},
                       {"email", u("zoe@example.org")},
                       {"Notes", longNotes()}});
        // No birth date but a death date with its cause, plus a middle name and a suffix, which
        // GEDCOM holds in their own tags.
        add("People", {{"Id", 2},
                       {"LastName", u("O'Brien")},
                       {"FirstName", u("Seán")},
                       {"MiddleName", u("Patrick")},
                       {"SuffixName", u("Jr")},
                       {"Sex", 0},
                       {"DeathDate", day(2001, 2, 3)},
                       {"CauseOfDeath", u("Heart failure")}});
        add("EventType", {{"Id", 1}, {"Description", u("Marriage")}});
        add("EventType", {{"Id", 2}, {"Description", u("Graduation")}});
        // A marriage with a partner and notes; the export writes it as an EVEN of type Marriage
        // with _PARTNER.
        add("History", {{"PersonId", 1}, {"EventId", 1}, {"PartnerId", 2}, {"Date", day(1975, 6, 7)},
                        {"Notes", u("St. Mary's")}});
        add("History", {{"PersonId", 2}, {"EventId", 2}});   // no date
        add("Category", {{"Id", 1}, {"Description", u("Trips")}});
        add("Category", {{"Id", 2}, {"Description", u("Family")}});

        // The title starts with "=", which the CSV must guard. The stored name is a Windows path,
        // of which only "holiday.jpg" is kept.
        add("Images", {{"Id", 1}, {"Title", u("=HYPERLINK(\"x\")")}, {"DateDesc", u("about 1920")},
                       {"Pic_Original_FileName", u("C:\\Fotos\\holiday.jpg")}, {"Pic_Original_Ext", u("jpg")},
                       {"Pic_Original", QByteArray("first picture")}, {"PhotographerId", 4}});
        // The same base name as picture 1 in other case, with an extension that has a dot, so it
        // becomes "holiday (2).jpg". The bytes hold a NUL, hence the explicit length of 14.
        add("Images", {{"Id", 2}, {"Title", u("Zoë")}, {"Date", QDateTime(QDate(1954, 7, 1), QTime(14, 30))},
                       {"DateDesc", u("summer 1954")}, {"Location", u("Lake \"North\", Bavaria")},
                       {"Notes", u("line one\nline two")}, {"Pic_Original_FileName", u("holiday.JPG")},
                       {"Pic_Original_Ext", u(".JPG")}, {"Pic_Original", QByteArray("second\0picture", 14)}});
        // A picture record with no file: it is not counted among the 3 picture files, its JSON
        // "file" is null and no GEDCOM OBJE refers to it.
        add("Images", {{"Id", 3}, {"Title", u("no picture")}});
        // A "-1" title also gets the formula guard, and the path "../.bashrc" must end up as a
        // plain file inside pictures/.
        add("Images", {{"Id", 4}, {"Title", u("-1")}, {"DateDesc", u("summer 1954")},
                       {"Pic_Original_FileName", u("../.bashrc")}, {"Pic_Original_Ext", u("png")},
                       {"Pic_Original", QByteArray("fourth")}});
        // SequenceNum sets the order of people in the picture, Seán before Zoë, and the JSON keeps
        // that order.
        add("ImagePeople", {{"ImageId", 1}, {"SequenceNum", 1}, {"PersonId", 2}});
        add("ImagePeople", {{"ImageId", 1}, {"SequenceNum", 2}, {"PersonId", 1}});
        add("ImagePeople", {{"ImageId", 4}, {"SequenceNum", 1}, {"PersonId", 1}});
        // Added as Trips then Family; the listings give them as "Family; Trips", sorted by name.
        add("ImageCategory", {{"ImageId", 1}, {"CategoryId", 1}});
        add("ImageCategory", {{"ImageId", 1}, {"CategoryId", 2}});
    }

    // Everyone with everything the GEDCOM file carries, and their events, with people named
    // rather than numbered: two catalogues hold the same family when these are equal.
    static QStringList familyOf(TMainData &data)
    {
        // Index 0 is the Id, 1 to 20 the compared values, 21 and 22 the parent ids, and 23
        // DisplayName, which is fetched but not compared.
        const QStringList fields = {"Id",       "FirstName", "LastName",   "MiddleName", "SuffixName", "NickName",
                                    "MaidenName", "Sex",     "Address1",   "Address2",   "City",       "State",
                                    "Zip",      "Phone1",    "Phone2",     "email",      "BirthDate",  "BirthPlace",
                                    "DeathDate", "CauseOfDeath", "Notes",  "MotherId",   "FatherId",   "DisplayName"};
        const QList<QVariantList> people = CatalogueCheck::rows(data, QStringLiteral("People"), fields);
        // Maps each id to a display name built from the first five name fields, so parents and
        // partners compare by name and not by id.
        QHash<int, QString> names;
        for (const QVariantList &p : people)
            names.insert(p[0].toInt(), TMainData::DisplayNameOf(p[1].toString(), p[2].toString(), p[3].toString(),
                                                                p[4].toString(), p[5].toString()));
        QStringList out;
        for (const QVariantList &p : people) {
            QStringList values;
            for (int i = 1; i < 21; ++i)
                values << p[i].toString().replace(u("\r\n"), u("\n"));
            // A missing or zero parent id shows as "-".
            values << names.value(p[21].toInt(), u("-")) << names.value(p[22].toInt(), u("-"));
            out << values.join(u("|"));
        }
        QHash<int, QString> types;
        for (const QVariantList &t : CatalogueCheck::rows(data, QStringLiteral("EventType"), {"Id", "Description"}))
            types.insert(t[0].toInt(), t[1].toString());
        // Each event becomes person name, event type, date text, partner name or "-", and notes.
        for (const QVariantList &e : CatalogueCheck::rows(data, QStringLiteral("History"),
                                                          {"PersonId", "EventId", "Date", "PartnerId", "Notes"}))
            out << u("event|%1|%2|%3|%4|%5")
                       .arg(names.value(e[0].toInt()), types.value(e[1].toInt()), e[2].toString(),
                            names.value(e[3].toInt(), u("-")), e[4].toString());
        // Sorting makes the result independent of row order and of the ids either catalogue gave.
        out.sort();
        return out;
    }

    // Opens a second, empty catalogue named name in the same temporary folder for the current
    // backend row, or returns null so the caller can QVERIFY it. QFETCH_GLOBAL needs a test
    // function running.
    std::unique_ptr<TMainData> emptyCatalogue(const char *name)
    {
        QFETCH_GLOBAL(QString, backend);
        auto data = std::make_unique<TMainData>(m_prompter);
        if (!TestCatalogue::openNew(*data, backend, m_dir->path(), QLatin1String(name)))
            return {};
        return data;
    }

    // Runs the importer over the bytes from a read-only buffer and returns its report; an
    // EDatabaseError from run() goes on to the caller.
    static TGedcomImport::Report import(TMainData &data, const QByteArray &gedcom)
    {
        QBuffer buffer;
        buffer.setData(gedcom);
        buffer.open(QIODevice::ReadOnly);
        TGedcomImport importer(data);
        importer.run(buffer);
        return importer.report();
    }

    // The trailing slash lets callers append file names directly.
    QString target()
    {
        const QString folder = m_dir->filePath(QStringLiteral("archive")) + QLatin1Char('/');
        QDir().mkpath(folder);
        return folder;
    }

    // A missing file reads as "(missing)", so the compare that fails shows that text rather than
    // an empty array.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    // Hidden entries are listed so that a dot-named work folder left behind would show up.
    static QStringList entries(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    // Each test runs once for every backend row added here.
    void initTestCase_data() { TestCatalogue::addBackendRows(); }

    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        QVERIFY(TestCatalogue::start(backend, m_prompter, m_dir, m_data));
        fill();
    }

    // The catalogue goes before the folder that holds its files.
    void cleanup()
    {
        m_data.reset();
        m_dir.reset();
    }

    void writesPicturesAndListings()
    {
        const QString folder = target();
        TArchiveExport archive(*m_data, folder);
        archive.run();
        // Three pictures, not four: picture 3 has no file.
        QCOMPARE(archive.counts().pictures, 3);
        QCOMPARE(archive.counts().people, 5);
        // Greta with Anna, and Karl with Anna and Zoë.
        QCOMPARE(archive.counts().families, 2);
        QVERIFY(archive.problems().isEmpty());
        QCOMPARE(entries(folder),
                 (QStringList{"catalogue.csv", "catalogue.json", "family.ged", "pictures"}));

        // Every original under its safe, unique name, byte for byte.
        QCOMPARE(entries(folder + "pictures"), (QStringList{"bashrc.png", "holiday (2).jpg", "holiday.jpg"}));
        QCOMPARE(read(folder + "pictures/holiday.jpg"), QByteArray("first picture"));
        QCOMPARE(read(folder + "pictures/holiday (2).jpg"), QByteArray("second\0picture", 14));
        QCOMPARE(read(folder + "pictures/bashrc.png"), QByteArray("fourth"));

        // One JSON entry for each of the four picture records, in id order, the picture-less one
        // included.
        const QJsonArray json = QJsonDocument::fromJson(read(folder + "catalogue.json")).array();
        QCOMPARE(json.size(), 4);
        const QJsonObject first = json[0].toObject();
        QCOMPARE(first["file"].toString(), u("pictures/holiday.jpg"));
        QCOMPARE(first["title"].toString(), u("=HYPERLINK(\"x\")"));
        // Picture 1 has only a date description, so its date is null.
        QVERIFY(first["date"].isNull());
        QCOMPARE(first["dateDescription"].toString(), u("about 1920"));
        // People are named "LastName, FirstName", with a nickname in parentheses.
        QCOMPARE(first["photographer"].toObject()["name"].toString(), u("Müller, Karl"));
        QCOMPARE(first["categories"].toArray(), (QJsonArray{u("Family"), u("Trips")}));
        // The people in their order in the picture.
        QCOMPARE(first["people"].toArray()[0].toObject()["id"].toInt(), 2);
        QCOMPARE(first["people"].toArray()[1].toObject()["name"].toString(), u("Müller, Zoë (Zo)"));
        // The date is written as ISO text without milliseconds.
        QCOMPARE(json[1].toObject()["date"].toString(), u("1954-07-01T14:30:00"));
        QVERIFY(json[2].toObject()["file"].isNull());

        // RFC 4180 with the formula guard: a spreadsheet shows the text, runs nothing.
        const QByteArray csv = read(folder + "catalogue.csv");
        // A UTF-8 byte order mark comes first; the rows are split on CRLF after its three bytes.
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        const QStringList rows = QString::fromUtf8(csv.mid(3)).split(u("\r\n"));
        QCOMPARE(rows[0], u("Id,File,Title,Date,Date description,Location,Photographer,Submitter,Submitted date,"
                            "Categories,People,Notes"));
        // The formula guard prefixes an apostrophe, and the field is quoted because it has quotes,
        // which are doubled. The empty Notes field leaves a trailing comma.
        QCOMPARE(rows[1], u("1,pictures/holiday.jpg,\"'=HYPERLINK(\"\"x\"\")\",,about 1920,,\"Müller, Karl\",,,"
                            "Family; Trips,\"O'Brien, Seán Patrick Jr; Müller, Zoë (Zo)\","));
        // The newline inside the quoted notes is a bare LF, so splitting on CRLF keeps it within
        // its row.
        QCOMPARE(rows[2], u("2,pictures/holiday (2).jpg,Zoë,1954-07-01T14:30:00,summer 1954,\"Lake \"\"North\"\", "
                            "Bavaria\",,,,,,\"line one\nline two\""));
        // rows[3] is picture 3; picture 4's "-1" gets the apostrophe as well.
        QVERIFY(rows[4].startsWith(u("4,pictures/bashrc.png,'-1,")));
        // The archive was moved into place whole: no work folder is left.
        QCOMPARE(entries(folder).filter(u(".kinscope")), QStringList());
    }

    void writesTheFamilyAsGedcom()
    {
        const QString folder = target();
        TArchiveExport archive(*m_data, folder);
        archive.run();
        const QByteArray ged = read(folder + "family.ged");
        // Decoding and encoding again changes nothing only when the bytes are valid UTF-8.
        QVERIFY(QString::fromUtf8(ged).toUtf8() == ged);   // valid UTF-8
        const QList<QByteArray> lines = ged.split('\n');
        for (const QByteArray &line : lines)
            QVERIFY2(line.size() + 1 <= 255, line.constData());
        QVERIFY(ged.startsWith("0 HEAD\n"));
        QVERIFY(ged.endsWith("0 TRLR\n"));
        for (const char *expected :
             {"1 CHAR UTF-8\n", "2 VERS 5.5.1\n",
              // Zoë with her names, birth, address, portrait first and the other picture.
              "0 @I1@ INDI\n1 NAME Zoë /Müller/\n2 GIVN Zoë\n2 SURN Müller\n2 NICK Zo\n1 SEX F\n1 BIRT\n2 DATE 4 MAR "
              "1950\n2 PLAC Köln\n1 RESI\n2 ADDR Hauptstraße 1\n3 CONT Köln 50667\n3 ADR1 Hauptstraße 1\n3 CITY Köln\n"
              "3 POST 50667\n2 PHON 0221-555\n2 EMAIL zoe@@example.org\n1 EVEN\n2 TYPE Marriage\n2 DATE 7 JUN 1975\n"
              "2 _PARTNER @I2@\n2 NOTE St. Mary's\n",
              "1 OBJE @M2@\n2 _PRIM Y\n1 OBJE @M1@\n1 OBJE @M4@\n1 NOTE Grüße an alle @@home, Zeile 0.",
              // Seán: middle name and suffix, death with its cause, an event without a date.
              "1 NAME Seán Patrick /O'Brien/ Jr\n2 GIVN Seán Patrick\n2 _MIDDLE Patrick\n2 SURN O'Brien\n2 NSFX Jr\n"
              "1 SEX M\n1 DEAT\n2 DATE 3 FEB 2001\n2 CAUS Heart failure\n1 EVEN\n2 TYPE Graduation\n1 OBJE @M1@\n0 ",
              "1 NAME Anna /Weiß/\n2 TYPE maiden\n2 SURN Weiß\n",
              // Anna has only a mother; Zoë both parents.
              "1 WIFE @I5@\n1 CHIL @I3@\n", "1 HUSB @I4@\n1 WIFE @I3@\n1 CHIL @I1@\n",
              // The pictures, their dates kept as GEDCOM dates.
              "0 @M1@ OBJE\n1 FILE pictures/holiday.jpg\n2 FORM jpg\n3 TYPE photo\n2 TITL =HYPERLINK(\"x\")\n1 _DATE "
              "ABT 1920\n",
              "1 FILE pictures/holiday (2).jpg\n2 FORM jpg\n3 TYPE photo\n2 TITL Zoë\n1 _DATE INT 1 JUL 1954 (summer "
              "1954)\n",
              "1 FILE pictures/bashrc.png\n2 FORM png\n3 TYPE photo\n2 TITL -1\n1 _DATE (summer 1954)\n"})
            QVERIFY2(ged.contains(expected), expected);
        QVERIFY(!ged.contains("@M3@"));   // no file, no link
        // The long notes go on in CONC lines split between letters, the line breaks in CONT.
        QString notes;
        // Rebuilds the long notes from the file: the text after "1 NOTE " starts them, a CONC line
        // is joined as is and a CONT line after a newline.
        bool inNotes = false;
        QString previous;
        for (const QByteArray &line : lines) {
            const QString l = QString::fromUtf8(line);
            if (l.startsWith(u("1 NOTE Grüße"))) {
                inNotes = true;
                notes = l.mid(7);
            } else if (inNotes && l.startsWith(u("2 CONC "))) {
                // A split never falls on a space, neither at the end of the previous line nor at
                // the start of the CONC text.
                QVERIFY(!previous.endsWith(QLatin1Char(' ')) && l.at(7) != QLatin1Char(' '));
                notes += l.mid(7);
            } else if (inNotes && l.startsWith(u("2 CONT"))) {
                // A bare "2 CONT" line, the empty line of the notes, gives an empty mid(7) and so
                // just a newline.
                notes += QLatin1Char('\n') + l.mid(7);
            } else if (inNotes) {
                break;
            }
            previous = l;
        }
        // The expected text has @ doubled and CRLF turned into LF, the same changes the export
        // makes.
        QCOMPARE(notes, longNotes().replace(u("@"), u("@@")).replace(u("\r\n"), u("\n")));
    }

    // Notes larger than the program reads are not silently dropped: the export names them.
    void namesWhatItCannotRead()
    {
        // 1,100,000 characters is beyond what the export reads from a Notes field.
        add("People", {{"Id", 9}, {"LastName", u("Big")}, {"Notes", QString(1100000, QLatin1Char('x'))}});
        TArchiveExport archive(*m_data, target());
        archive.run();
        QCOMPARE(archive.problems(),
                 QStringList{u("People 9: its Notes (%1) were left out, being more than the program reads.")
                                 .arg(FieldValues::oversizeText(1100000))});
        // The person is still exported, without the notes, so six people are counted.
        QCOMPARE(archive.counts().people, 6);
    }

    // An occupied folder is refused, and a cancel or a failure leaves nothing behind.
    void leavesNoHalfArchive()
    {
        // begin() starts the archive, step() writes part of it and abandon() must remove it.
        const QString folder = target();
        {
            TArchiveExport archive(*m_data, folder);
            archive.begin();
            QVERIFY(archive.step());
            // After one step something is already in the folder, so the empty folder checked later
            // shows that it was removed.
            QVERIFY(!entries(folder).isEmpty());
            archive.abandon();   // Cancel
        }
        QCOMPARE(entries(folder), QStringList());
        {
            TArchiveExport archive(*m_data, folder);
            archive.begin();
            QVERIFY(archive.step());
        }   // going away mid-way is a cancel too
        QCOMPARE(entries(folder), QStringList());

        // Something of the name appears while the archive is written: nothing is moved in,
        // and what was there stays.
        {
            TArchiveExport archive(*m_data, folder);
            archive.begin();
            // A file with an archive file's name appears between begin() and finish().
            QFile other(folder + "family.ged");
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("someone else's");
            other.close();
            try {
                archive.finish();
                QFAIL("the archive was moved over a file");
            } catch (const EDatabaseError &e) {
                QVERIFY2(e.message().contains(u("family.ged")), qPrintable(e.message()));
            }
        }
        // Only the other file remains, with its content unchanged.
        QCOMPARE(entries(folder), QStringList{u("family.ged")});
        QCOMPARE(read(folder + "family.ged"), QByteArray("someone else's"));
        try {
            // With family.ged already there, run() refuses before writing anything.
            TArchiveExport(*m_data, folder).run();
            QFAIL("an occupied folder was not refused");
        } catch (const EDatabaseError &e) {
            QVERIFY(e.message().contains(u("already holds an archive")));
        }
        QCOMPARE(entries(folder), QStringList{u("family.ged")});
    }

    // The family exported and imported into an empty catalogue is the same family: names
    // in any script, a person with only a mother, an event without a date, partners. A
    // second import matches everyone and adds nothing.
    void roundTripsTheFamily()
    {
        const QString folder = target();
        TArchiveExport(*m_data, folder).run();
        auto copy = emptyCatalogue("copy");
        QVERIFY(copy);
        const TGedcomImport::Report first = import(*copy, read(folder + "family.ged"));
        // Parents set: Anna's mother and Zoë's mother and father, three in all.
        QCOMPARE(first.peopleAdded, 5);
        QCOMPARE(first.parentsSet, 3);
        QCOMPARE(first.eventsAdded, 2);
        // Four links, from Zoë to M2, M1 and M4 and from Seán to M1, and three records, M1, M2 and
        // M4.
        QVERIFY(first.notTaken.value(0).contains(u("pictures are not imported (4 links to pictures, 3 picture records)")));
        QCOMPARE(first.notTaken.size(), 1);
        const QStringList family = familyOf(*m_data);
        QCOMPARE(familyOf(*copy), family);
        QCOMPARE(CatalogueCheck::danglingReferences(*copy), QStringList());

        // A second import of the same file matches every person and event and adds none.
        const TGedcomImport::Report again = import(*copy, read(folder + "family.ged"));
        QCOMPARE(again.peopleAdded, 0);
        QCOMPARE(again.peopleMatched, 5);
        QCOMPARE(again.eventsAdded, 0);
        QCOMPARE(again.eventsMatched, 2);
        QCOMPARE(familyOf(*copy), family);
    }

    // A file from another program: what fits is taken, the rest is reported by its line,
    // and dates that name no day go to the notes.
    void takesWhatFitsAndSaysWhatNot()
    {
        auto data = emptyCatalogue("other");
        QVERIFY(data);
        // The empty catalogue becomes m_data so add() writes into it; the filled one stays in data
        // until the test ends.
        m_data.swap(data);
        // Already there: Tom Roe, born 2 Feb 1900, without a mother.
        add("People", {{"Id", 7}, {"LastName", u("Roe")}, {"FirstName", u("Tom")}, {"BirthDate", day(1900, 2, 2)}});
        // The numbers in the comments are the GEDCOM line numbers that the report cites.
        const QByteArray file = "0 HEAD\n"                        // 1
                                "1 CHAR UTF-8\n"                  // 2
                                "0 @P1@ INDI\n"                   // 3
                                "1 NAME Tom /Roe/\n"              // 4
                                "1 BIRT\n"                        // 5
                                "2 DATE 2 FEB 1900\n"             // 6
                                "1 FAMC @F1@\n"                   // 7
                                "0 @P2@ INDI\n"                   // 8
                                "1 NAME \xC3\x89lise /Roe/\n"     // 9
                                "1 SEX F\n"                       // 10
                                "1 BIRT\n"                        // 11
                                "2 DATE ABT 1875\n"               // 12
                                "1 BURI\n"                        // 13
                                "2 DATE BET 1950 AND 1951\n"      // 14
                                "2 PLAC Dublin\n"                 // 15
                                "1 _FAVOURITE_COLOUR blue\n"      // 16
                                "1 SOUR @S1@\n"                   // 17
                                "1 NOTE @N1@\n"                   // 18
                                "1 RESI\n"                        // 19
                                "2 ADDR 4 Quay Road\n"            // 20
                                "3 CONT Dublin D02\n"             // 21
                                "3 CITY Dublin\n"                 // 22
                                "3 POST D02\n"                    // 23
                                "0 @P3@ INDI\n"                   // 24
                                "1 NAME Aloysius Bartholomew Cornelius Xavier /Roe/\n"   // 25
                                "0 @F1@ FAM\n"                    // 26
                                "1 HUSB @P3@\n"                   // 27
                                "1 WIFE @P2@\n"                   // 28
                                "1 CHIL @P1@\n"                   // 29
                                "1 CHIL @P9@\n"                   // 30
                                "1 MARR\n"                        // 31
                                "2 DATE 3 MAY 1898\n"             // 32
                                "0 @N1@ NOTE She kept bees\n"     // 33
                                "1 CONC  and goats.\n"            // 34
                                "0 @S1@ SOUR\n"                   // 35
                                "1 TITL Parish book\n"            // 36
                                "0 TRLR\n";
        const TGedcomImport::Report r = import(*m_data, file);
        // Tom matches the person already there by name and birth date; Élise and Aloysius are new.
        QCOMPARE(r.peopleAdded, 2);
        QCOMPARE(r.peopleMatched, 1);
        QCOMPARE(r.parentsSet, 2);   // Tom's, in the record he had
        QCOMPARE(r.eventsAdded, 3);  // the burial, the marriage for each partner
        // Reports come in file order. SOUR is reported once at its first line with a count of 2,
        // and "Aloysius Bartholomew Cornelius" is exactly 30 characters.
        QCOMPARE(r.notTaken, (QStringList{
                                 u("line 12: the date \"ABT 1875\" names no single day; it is kept in the notes"),
                                 u("line 14: the date \"BET 1950 AND 1951\" names no single day; it is kept in the "
                                   "event's notes"),
                                 u("line 16: _FAVOURITE_COLOUR was not taken"),
                                 u("line 17: SOUR (2 times) was not taken"),
                                 u("line 25: \"Aloysius Bartholomew Cornelius Xavier\" was cut to 30 characters to fit FirstName"),
                                 u("line 30: @P9@ names no person of the file"),
                             }));
        QStringList family = familyOf(*m_data);
        const auto line = [&family](const QString &start) {
            for (const QString &l : family)
                if (l.startsWith(start))
                    return l;
            return QString();
        };
        // F becomes Sex 1, the RESI lines fill the address, and the notes join the unplaceable
        // birth date with the linked NOTE record. The CONC text " and goats." keeps its leading
        // space.
        QCOMPARE(line(u("Élise|")), u("Élise|Roe|||||1|4 Quay Road||Dublin||D02||||||||Born: ABT 1875\nShe kept bees and goats.|-|-"));
        // Tom, in his existing record, gains Élise and Aloysius as parents from family F1.
        QVERIFY(line(u("Tom|Roe")).endsWith(u("|Roe, Élise|Roe, Aloysius Bartholomew Cornelius")));
        QVERIFY(CatalogueCheck::rows(*m_data, QStringLiteral("People"), {"DisplayName"}).contains(QVariantList{u("Roe, Élise")}));
        // The marriage appears once for each partner with its full date; the burial, which has no
        // single day, has an empty date, no partner and notes holding its place and the date
        // range.
        QCOMPARE(family.filter(u("event|")),
                 (QStringList{u("event|Roe, Aloysius Bartholomew Cornelius|Marriage|") +
                                  u("1898-05-03T00:00:00.000") + u("|Roe, Élise|"),
                              u("event|Roe, Élise|Burial||-|Dublin\nDate: BET 1950 AND 1951"),
                              u("event|Roe, Élise|Marriage|") + u("1898-05-03T00:00:00.000") +
                                  u("|Roe, Aloysius Bartholomew Cornelius|")}));
        QCOMPARE(int(CatalogueCheck::rows(*m_data, QStringLiteral("People"), {"Id"}).size()), 3);

        // Again: everyone and everything is there, and no date is reported as kept anew.
        const TGedcomImport::Report again = import(*m_data, file);
        // Each of the three people now matches, and no date is reported as kept again.
        QCOMPARE(again.peopleMatched, 3);
        QCOMPARE(again.eventsAdded, 0);
        QCOMPARE(again.notTaken.filter(u("single day")), QStringList());
        QCOMPARE(familyOf(*m_data), family);
    }

    // Someone their own ancestor, in the file or through the catalogue, or a malformed
    // file: a clear error, and nothing changes.
    void refusesAndChangesNothing()
    {
        add("People", {{"Id", 20}, {"LastName", u("Doe")}, {"FirstName", u("Ann")}});
        // In the catalogue Bea is Ann's daughter.
        add("People", {{"Id", 21}, {"LastName", u("Doe")}, {"FirstName", u("Bea")}, {"MotherId", 20}});
        const QStringList before = familyOf(*m_data);
        // The cases are a cycle through two families, a person who is their own child, a cycle
        // formed only with catalogue rows (A and B match Ann and Bea), and a level that jumps from
        // 1 to 3.
        const std::pair<QByteArray, QString> cases[] = {
            {"0 HEAD\n0 @A@ INDI\n1 NAME A\n0 @B@ INDI\n1 NAME B\n0 @F1@ FAM\n1 WIFE @A@\n1 CHIL @B@\n"
             "0 @F2@ FAM\n1 WIFE @B@\n1 CHIL @A@\n0 TRLR\n",
             u("it makes @A@ (line 2) an ancestor of themselves")},
            {"0 HEAD\n0 @A@ INDI\n1 NAME A\n0 @F1@ FAM\n1 HUSB @A@\n1 CHIL @A@\n0 TRLR\n", u("an ancestor of themselves")},
            // Bea is Ann's daughter in the catalogue; the file makes Bea Ann's mother.
            {"0 HEAD\n0 @A@ INDI\n1 NAME Ann /Doe/\n0 @B@ INDI\n1 NAME Bea /Doe/\n0 @X@ INDI\n1 NAME New /Person/\n"
             "0 @F1@ FAM\n1 WIFE @B@\n1 CHIL @A@\n1 CHIL @X@\n0 TRLR\n",
             u("an ancestor of themselves")},
            {"0 HEAD\n0 @A@ INDI\n1 NAME New /Person/\n3 GIVN x\n0 TRLR\n", u("line 4: level 3 follows level 1")},
        };
        for (const auto &[file, error] : cases) {
            try {
                import(*m_data, file);
                QFAIL(file.constData());
            } catch (const EDatabaseError &e) {
                QVERIFY2(e.message().contains(error), qPrintable(e.message()));
            }
            // After each refused file the snapshot is unchanged, so nothing from a failed import
            // remains.
            QCOMPARE(familyOf(*m_data), before);
        }
    }

    void commandLine()
    {
        QFETCH_GLOBAL(QString, backend);
        // Only the sqlite backend has the database as a local folder the command can be given.
        if (backend != QLatin1String("sqlite"))
            QSKIP("the command works on a local folder");
        // The catalogue is closed before the command-line program opens the same database.
        m_data->CloseDatabase();
        const QString db = m_dir->filePath(QStringLiteral("db"));
        const QString dest = m_dir->filePath(QStringLiteral("new/archive"));
        CliRun r = CliRun::run(QStringLiteral(KINSCOPE_CLI), {u("export-archive"), db, dest});
        QCOMPARE(r.code, 0);
        // The summary counts 3 picture files, 5 people, 2 families and 2 events.
        QCOMPARE(r.out, u("Wrote 3 picture files, 5 people, 2 families and 2 events to %1/\n").arg(dest));
        QCOMPARE(entries(dest), (QStringList{"catalogue.csv", "catalogue.json", "family.ged", "pictures"}));
        // Run again to the same destination, it fails with exit code 1.
        r = CliRun::run(QStringLiteral(KINSCOPE_CLI), {u("export-archive"), db, dest});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u("already holds an archive")), qPrintable(r.err));
        // The archive folder holds no picture database, so giving it as the source fails.
        r = CliRun::run(QStringLiteral(KINSCOPE_CLI), {u("export-archive"), dest, m_dir->filePath(u("other"))});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u("holds no picture database")), qPrintable(r.err));
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
