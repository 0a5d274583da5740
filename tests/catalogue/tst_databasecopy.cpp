#include "catalogue/CatalogueSchema.h"
#include "catalogue/TDatabaseCopy.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/TBackend.h"
#include "platform/imaging/ExifLocation.h"
#include "platform/imaging/JpegCodec.h"
#include "support/CatalogueCheck.h"
#include "support/RecordingPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestImages.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Copying the listed pictures, with everything they refer to, into a new local database.
class TestDatabaseCopy : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMainData> m_data;
    RecordingPrompter m_prompter;

    // Inserts a row through a cursor of its own, as another window of the program would.
    void add(const char *table, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        TestCatalogue::addRow(m_data->ffdbMain, table, values);
    }
    void person(int id, const char *last, const char *first, std::initializer_list<std::pair<const char *, QVariant>> more = {})
    {
        TTable t;
        t.setDatabase(&m_data->ffdbMain);
        t.setTableName(QStringLiteral("People"));
        t.open();
        t.append();
        t.fieldByName(QStringLiteral("Id"))->setValue(id);
        t.fieldByName(QStringLiteral("LastName"))->setValue(QString::fromUtf8(last));
        t.fieldByName(QStringLiteral("FirstName"))->setValue(QString::fromUtf8(first));
        for (const auto &[field, value] : more)
            t.fieldByName(QLatin1String(field))->setValue(value);
        t.post();
    }

    // Ten pictures; 1-3 in "Holidays", the list filtered to them.
    //   John (1) and Jane (2) in picture 1, John in 2; Tom (6) and his namesake (7) in 3,
    //   the namesake alone in 4; Al (8) only in 5.
    //   John's mother Mary (3, outside the pictures, with an address) has parents Ann (4)
    //   and Bob (5), events of her own (married to Bob's brother Carl, 10) and Ann has one too.
    //   Sue (9) took picture 1. John's portrait is picture 2, Jane's picture 9.
    void fill()
    {
        const QDateTime base(QDate(2024, 5, 1), QTime(10, 0));
        for (int i = 1; i <= 10; ++i)
            add("Images", {{"Id", i},
                           {"Title", QStringLiteral("Picture %1").arg(i)},
                           {"SubmittedDate", base},   // all added together
                           {"Pic_Original_Ext", QStringLiteral("jpg")},
                           {"Pic_Original", QByteArray("not really a jpeg ") + QByteArray::number(i)}});
        add("Category", {{"Id", 1}, {"Description", QStringLiteral("Holidays")}});
        add("Category", {{"Id", 2}, {"Description", QStringLiteral("Trips")}});
        add("Category", {{"Id", 4}, {"Description", QStringLiteral("HOLIDAYS")}});
        for (int picture : {1, 2, 3})
            add("ImageCategory", {{"ImageId", picture}, {"CategoryId", 1}});
        add("ImageCategory", {{"ImageId", 2}, {"CategoryId", 4}});   // the same category in the copy
        add("ImageCategory", {{"ImageId", 3}, {"CategoryId", 2}});
        add("ImageCategory", {{"ImageId", 5}, {"CategoryId", 2}});

        person(1, "Smith", "John", {{"MotherId", 3}, {"ImageId", 2}, {"Address1", QStringLiteral("2 Oak Lane")}});
        person(2, "Smith", "Jane", {{"ImageId", 9}});
        person(3, "Doe", "Mary", {{"MotherId", 4}, {"FatherId", 5}, {"Address1", QStringLiteral("1 Elm Street")},
                                  {"Phone1", QStringLiteral("5550100")}, {"Notes", QStringLiteral("private")}});
        person(4, "Roe", "Ann");
        person(5, "Doe", "Bob", {{"FatherId", 42}});   // a father who is in no table
        person(6, "Brown", "Tom");
        person(7, "brown", "TOM", {{"Notes", QStringLiteral("the other Tom")}});
        person(8, "Green", "Al");
        person(9, "White", "Sue");
        person(10, "Doe", "Carl");
        add("Images", {{"Id", 11}, {"Title", QStringLiteral("unlisted")}, {"SubmittedDate", base}});
        m_data->fftbImages->setOnFilterRecord([](TDataSet &ds) {
            const int id = ds.fieldByName(QStringLiteral("Id"))->asInteger();
            return id >= 1 && id <= 3;
        });
        m_data->fftbImages->setFiltered(true);
        {
            TTable images;
            images.setDatabase(&m_data->ffdbMain);
            images.setTableName(QStringLiteral("Images"));
            images.setIndexName(QStringLiteral("ByID"));
            images.open();
            QVERIFY(images.findKey({1}));
            images.edit();
            images.fieldByName(QStringLiteral("PhotographerId"))->setValue(9);
            images.post();
        }
        for (auto [picture, seq, who] : {std::tuple{1, 1, 1}, {1, 2, 2}, {2, 1, 1}, {3, 1, 6}, {3, 2, 7}, {4, 1, 7},
                                         {5, 1, 8}})
            add("ImagePeople", {{"ImageId", picture}, {"SequenceNum", seq}, {"PersonId", who}});
        add("EventType", {{"Id", 1}, {"Description", QStringLiteral("Marriage")}});
        add("EventType", {{"Id", 2}, {"Description", QStringLiteral("Birth")}});
        add("EventType", {{"Id", 3}, {"Description", QStringLiteral("Graduation")}});
        add("History", {{"Id", 1}, {"PersonId", 1}, {"EventId", 2}, {"Date", base.addYears(-30)}});
        add("History", {{"Id", 2}, {"PersonId", 3}, {"EventId", 1}, {"PartnerId", 10}, {"Date", base.addYears(-40)}});
        add("History", {{"Id", 3}, {"PersonId", 4}, {"EventId", 3}, {"Date", base.addYears(-70)}});
        add("History", {{"Id", 4}, {"PersonId", 10}, {"EventId", 1}, {"PartnerId", 3}, {"Date", base.addYears(-40)}});
        add("History", {{"Id", 5}, {"PersonId", 8}, {"EventId", 3}, {"Date", base.addYears(-20)}});
        add("History", {{"Id", 6}, {"PersonId", 7}, {"EventId", 3}, {"Date", base.addYears(-20)}});
        add("History", {{"Id", 7}, {"PersonId", 6}, {"EventId", 99}, {"Date", base.addYears(-21)}});
    }

    // Opens the copy in a catalogue module of its own.
    std::unique_ptr<TMainData> openCopy(const QString &folder)
    {
        auto copy = std::make_unique<TMainData>(m_prompter);
        if (!copy->OpenDatabase(true, folder, false, false, {}, 0))
            return {};
        return copy;
    }

    static QList<int> ids(TMainData &data, const char *table, const char *field = "Id")
    {
        QList<int> out;
        for (const QVariantList &row : CatalogueCheck::rows(data, QLatin1String(table), {QLatin1String(field)}))
            out << row.value(0).toInt();
        std::sort(out.begin(), out.end());
        return out;
    }

    QString target()
    {
        const QString folder = m_dir->filePath(QStringLiteral("copy")) + QLatin1Char('/');
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void initTestCase_data() { TestCatalogue::addBackendRows(); }

    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        m_prompter.answers.clear();
        m_prompter.shown.clear();
        QVERIFY(TestCatalogue::start(backend, m_prompter, m_dir, m_data));
        fill();
        QCOMPARE(m_data->fftbImages->recordCount(), 3);
    }

    void cleanup()
    {
        m_data.reset();
        m_dir.reset();
    }

    void copiesTheListedPicturesAndWhatTheyReferTo()
    {
        const QString folder = target();
        const TBookmark listed = m_data->fftbImages->bookmark();
        TDatabaseCopy copy(*m_data, folder);
        QCOMPARE(copy.pictures(), (QList<qint32>{1, 2, 3}));
        // Mary has an address and is in no copied picture; Sue, Ann, Bob and Carl have none.
        QCOMPARE(copy.OutsidersWithContacts(), 1);
        copy.run();

        auto c = openCopy(folder);
        QVERIFY(c);
        QCOMPARE(ids(*c, "Images"), (QList<int>{1, 2, 3}));
        // The namesake Tom (7) is Tom (6); Al is in no copied picture; Carl came as
        // Mary's partner and Ann and Bob as her parents, with their histories.
        QCOMPARE(ids(*c, "People"), (QList<int>{1, 2, 3, 4, 5, 6, 9, 10}));
        QCOMPARE(int(CatalogueCheck::rows(*c, QStringLiteral("ImagePeople"), {"ImageId", "SequenceNum", "PersonId"}).size()), 5);
        for (const QVariantList &row :
             CatalogueCheck::rows(*c, QStringLiteral("ImagePeople"), {"ImageId", "SequenceNum", "PersonId"}))
            if (row[0].toInt() == 3)
                QCOMPARE(row[2].toInt(), 6);
        QCOMPARE(ids(*c, "History"), (QList<int>{1, 2, 3, 4, 7}));
        QCOMPARE(ids(*c, "EventType"), (QList<int>{1, 2, 3}));
        // "HOLIDAYS" is "Holidays": picture 2 is in it once.
        QCOMPARE(ids(*c, "Category"), (QList<int>{1, 2}));
        QCOMPARE(int(CatalogueCheck::rows(*c, QStringLiteral("ImageCategory"), {"ImageId"}).size()), 4);
        // A disc's switches name the copy's categories: "HOLIDAYS" (4) is the copy's 1, and
        // a category the copy lacks is left out.
        QList<int> switched;
        for (const TCatRec &category : copy.copiedCategories({{4, QStringLiteral("HOLIDAYS")}, {2, QStringLiteral("Trips")},
                                                              {1, QStringLiteral("Holidays")}, {99, QStringLiteral("Gone")}}))
            switched << category.id;
        QCOMPARE(switched, (QList<int>{1, 2}));

        // John's portrait is copied; Jane's is not, and is cleared; Bob's unknown father,
        // and Tom's unknown event type, are cleared rather than left pointing at nothing.
        QCOMPARE(CatalogueCheck::danglingReferences(*c), QStringList());
        for (const QVariantList &row : CatalogueCheck::rows(*c, QStringLiteral("People"), {"Id", "ImageId", "MotherId", "FatherId", "Address1"})) {
            switch (row[0].toInt()) {
            case 1:
                QCOMPARE(row[1].toInt(), 2);
                QCOMPARE(row[2].toInt(), 3);
                break;
            case 2:
                QVERIFY(row[1].isNull());
                break;
            case 3:
                QCOMPARE(row[2].toInt(), 4);
                QCOMPARE(row[3].toInt(), 5);
                QCOMPARE(row[4].toString(), QStringLiteral("1 Elm Street"));
                break;
            case 5:
                QVERIFY(row[3].isNull());
                break;
            }
        }
        const QList<QVariantList> photographer = CatalogueCheck::rows(*c, QStringLiteral("Images"), {"Id", "PhotographerId"});
        QCOMPARE(photographer.value(0).value(1).toInt(), 9);

        // Every counter stands at the highest Id its table holds.
        for (const auto &[table, highest] : {std::pair{"Images", 3}, {"People", 10}, {"History", 7}, {"EventType", 3},
                                             {"Category", 2}}) {
            const TTableDef &def = c->ffdbMain.tableDef(QLatin1String(table));
            QCOMPARE(c->ffdbMain.backend().autoIncCounter(def), highest);
        }
        // The open database is only read, and the list stays where it was.
        QCOMPARE(int(ids(*m_data, "Images").size()), 11);
        QCOMPARE(m_data->fftbImages->bookmark(), listed);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Images.FFD")});
    }

    // Namesakes are one person only when every name part agrees: a father "John Roe" is
    // not his son "John Roe Jr.", and "Ann Roe" is not "Ann Marie Roe".
    void namesakesAgreeInEveryNamePart()
    {
        person(20, "Roe", "John", {{"SuffixName", QStringLiteral("Jr.")}, {"FatherId", 21}});
        person(21, "Roe", "John");
        person(22, "Roe", "Ann", {{"MiddleName", QStringLiteral("Marie")}});
        person(23, "Roe", "Ann");
        person(24, "Roe", "Ann", {{"MiddleName", QStringLiteral("")}});   // empty is no middle name
        for (auto [picture, seq, who] : {std::tuple{1, 3, 20}, {1, 4, 22}, {2, 2, 23}, {2, 3, 24}})
            add("ImagePeople", {{"ImageId", picture}, {"SequenceNum", seq}, {"PersonId", who}});
        add("History", {{"Id", 20}, {"PersonId", 23}, {"EventId", 3}});

        const QString folder = target();
        m_data->CopyDatabase(folder);
        auto c = openCopy(folder);
        QVERIFY(c);
        const QList<int> people = ids(*c, "People");
        for (int id : {20, 21, 22, 23})
            QVERIFY2(people.contains(id), qPrintable(QString::number(id)));
        QVERIFY(!people.contains(24));   // Ann Roe with an empty middle name is Ann Roe (23)
        for (const QVariantList &row : CatalogueCheck::rows(*c, QStringLiteral("People"), {"Id", "FatherId"})) {
            QVERIFY(row[1].isNull() || row[1].toInt() != row[0].toInt());
            if (row[0].toInt() == 20)
                QCOMPARE(row[1].toInt(), 21);
        }
        QVERIFY(ids(*c, "History").contains(20));
    }

    void leavesContactsBehindWhenAsked()
    {
        const QString folder = target();
        m_data->CopyDatabase(folder, TCopyOptions{false, false});
        auto c = openCopy(folder);
        QVERIFY(c);
        for (const QVariantList &row :
             CatalogueCheck::rows(*c, QStringLiteral("People"), {"Id", "Address1", "Phone1", "Notes", "FirstName", "MotherId"})) {
            if (row[0].toInt() == 3) {   // Mary, outside the pictures
                QVERIFY(row[1].isNull() && row[2].isNull() && row[3].isNull());
                QCOMPARE(row[4].toString(), QStringLiteral("Mary"));
                QCOMPARE(row[5].toInt(), 4);
            }
            if (row[0].toInt() == 1)   // John, in them
                QCOMPARE(row[1].toString(), QStringLiteral("2 Oak Lane"));
        }
    }

    // An error, a cancel or an occupied folder leave no database in the folder.
    void leavesNoHalfDatabase()
    {
        const QString folder = target();
        {
            TDatabaseCopy copy(*m_data, folder);
            copy.begin();
            QVERIFY(copy.step());
            QVERIFY(copy.step());
            copy.abandon();   // Cancel
        }
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        {
            TDatabaseCopy copy(*m_data, folder);
            copy.begin();
            QVERIFY(copy.step());
            // Going away mid-copy is a cancel too.
        }
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        m_data->CopyDatabase(folder);
        const QByteArray first = [&] {
            QFile f(folder + QStringLiteral("Images.FFD"));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        try {
            m_data->CopyDatabase(folder);
            QFAIL("a second copy into the folder was not refused");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(), QStringLiteral("Image Database files exist in this folder already."));
        }
        QFile f(folder + QStringLiteral("Images.FFD"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), first);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Images.FFD")});
    }

    void removesLocationFromTheOriginalsWhenAsked()
    {
        const QByteArray jpeg = JpegCodec::encodeAt(TestImages::colour(16, 8), 80);
        const QByteArray located = withGps(TestImages::withExif(jpeg, 6));
        QVERIFY(ExifLocation::hasLocation(located));
        {
            TTable images;
            images.setDatabase(&m_data->ffdbMain);
            images.setTableName(QStringLiteral("Images"));
            images.setIndexName(QStringLiteral("ByID"));
            images.open();
            QVERIFY(images.findKey({1}));
            images.edit();
            images.fieldByName(QStringLiteral("Pic_Original"))->setValue(located);
            images.post();
        }
        const QString folder = target();
        m_data->CopyDatabase(folder, TCopyOptions{true, true});
        auto c = openCopy(folder);
        QVERIFY(c);
        const QByteArray copied = CatalogueCheck::rows(*c, QStringLiteral("Images"), {"Pic_Original"}).value(0).value(0).toByteArray();
        QVERIFY(!ExifLocation::hasLocation(copied));
        QVERIFY(!copied.contains(QByteArray("\x0d\x00\x00\x00\x01\x00\x00\x00", 8)));   // 13/1 degrees
        QCOMPARE(copied.size(), located.size());
        // The rest of the EXIF block stays: the picture still turns upright.
        const TRaster upright = JpegCodec().decode(copied, {}, nullptr);
        QCOMPARE(QSize(upright.width(), upright.height()), QSize(8, 16));
        // The open database keeps its own.
        QVERIFY(ExifLocation::hasLocation(
            CatalogueCheck::rows(*m_data, QStringLiteral("Images"), {"Pic_Original"}).value(0).value(0).toByteArray()));
    }

public:
    // The EXIF block of `jpeg` (made by TestImages::withExif, orientation only) with a GPS
    // directory added: latitude 13/1 degrees north.
    static QByteArray withGps(const QByteArray &jpeg);
};

QByteArray TestDatabaseCopy::withGps(const QByteArray &jpeg)
{
    // The little-endian TIFF block starts 10 bytes into the APP1 payload (after the
    // marker, the length and "Exif\0\0"); its IFD0 at 8 holds one entry.
    QByteArray out = jpeg;
    const int app1 = 2, tiff = app1 + 4 + 6;
    auto put16 = [](QByteArray &b, int at, quint16 v) { b[at] = char(v & 0xff); b[at + 1] = char(v >> 8); };
    auto put32 = [](QByteArray &b, int at, quint32 v) { for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff); };
    QByteArray t = out.mid(tiff, ((quint8(out[app1 + 2]) << 8) | quint8(out[app1 + 3])) - 2 - 6);
    // IFD0 becomes two entries: orientation, GPS pointer.
    QByteArray n(8 + 2 + 24 + 4, '\0');
    n.replace(0, 8, t.left(8));
    put16(n, 8, 2);
    n.replace(10, 12, t.mid(10, 12));
    const int gpsAt = int(n.size());
    put16(n, 22, 0x8825);
    put16(n, 24, 4);
    put32(n, 26, 1);
    put32(n, 30, quint32(gpsAt));
    put32(n, 34, 0);
    QByteArray g(2 + 24 + 4, '\0');
    put16(g, 0, 2);
    put16(g, 2, 1); put16(g, 4, 2); put32(g, 6, 2); g[10] = 'N';                     // GPSLatitudeRef "N"
    const int valuesAt = gpsAt + int(g.size());
    put16(g, 14, 2); put16(g, 16, 5); put32(g, 18, 3); put32(g, 22, quint32(valuesAt));  // GPSLatitude
    QByteArray v(24, '\0');
    put32(v, 0, 13); put32(v, 4, 1); put32(v, 8, 0); put32(v, 12, 1); put32(v, 16, 0); put32(v, 20, 1);
    n += g + v;
    QByteArray app("\xFF\xE1", 2);
    const int length = 2 + 6 + int(n.size());
    app.append(char(length >> 8));
    app.append(char(length & 0xff));
    app.append("Exif\0\0", 6);
    app.append(n);
    const int oldEnd = app1 + 2 + ((quint8(out[app1 + 2]) << 8) | quint8(out[app1 + 3]));
    return out.left(app1) + app + out.mid(oldEnd);
}

QTEST_GUILESS_MAIN(TestDatabaseCopy)
#include "tst_databasecopy.moc"
