// The four reports over a real catalogue, read back from the PDF files they write.

#include "support/CliRunner.h"
#include "support/PdfText.h"
#include "support/RecordingPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestImages.h"

#include "catalogue/TMainData.h"
#include "categories/TCategoryFilter.h"
#include "platform/reporting/EReportError.h"
#include "platform/settings/TSettingsStore.h"
#include "reports/TReportsData.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using Report = TReportsData::Report;

class TstReports : public QObject
{
    Q_OBJECT

    RecordingPrompter m_prompter;
    // Owns the temporary folder that holds the catalogue and every PDF a test writes; pdf() builds
    // paths inside it, so the outputs go when it is released.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMainData> m_data;
    std::unique_ptr<TReportsData> m_reports;

    bool open()
    {
        // The backend comes from the global rows added in initTestCase_data, so each test runs
        // once per backend; a failed start makes the caller's QVERIFY(open()) fail.
        QFETCH_GLOBAL(QString, backend);
        if (!TestCatalogue::start(backend, m_prompter, m_dir, m_data))
            return false;
        // The reports object is built over *m_data, which must already exist; cleanup releases the
        // three members in the reverse of the order they are made here.
        m_reports = std::make_unique<TReportsData>(*m_data);
        return true;
    }

    QString pdf(const QString &name) const { return m_dir->filePath(name); }

    // Appends one picture row, posts it, and returns the Id the table holds for the new row after
    // the post; fields not passed are set to a null QVariant.
    int addPicture(const QString &title, const QVariant &date = {}, const QVariant &location = {},
                   const QVariant &notes = {})
    {
        TTable *t = m_data->fftbImages;
        t->append();
        t->fieldByName(QStringLiteral("Title"))->setValue(title);
        t->fieldByName(QStringLiteral("Date"))->setValue(date);
        t->fieldByName(QStringLiteral("Location"))->setValue(location);
        t->fieldByName(QStringLiteral("Notes"))->setValue(notes);
        t->post();
        return t->fieldByName(QStringLiteral("Id"))->asInteger();
    }

    // Each key of more is used as a field name of fftbPeople, so callers can set MotherId,
    // NickName, address fields and the like by name.
    int addPerson(const QString &first, const QString &last, const QVariantMap &more = {})
    {
        TTable *p = m_data->fftbPeople;
        p->append();
        p->fieldByName(QStringLiteral("FirstName"))->setValue(first);
        p->fieldByName(QStringLiteral("LastName"))->setValue(last);
        for (auto it = more.begin(); it != more.end(); ++it)
            p->fieldByName(it.key())->setValue(it.value());
        p->post();
        return p->fieldByName(QStringLiteral("Id"))->asInteger();
    }

    // Puts people into the current picture's list, in this order.
    void putInPicture(const QList<int> &people)
    {
        TTable *list = m_data->fftbImagePeople;
        // SequenceNum counts up from 1 in the order given: {mary, 999, john} gets 1, 2 and 3.
        int seq = 0;
        for (int person : people) {
            list->append();
            list->fieldByName(QStringLiteral("SequenceNum"))->setValue(++seq);
            list->fieldByName(QStringLiteral("PersonId"))->setValue(person);
            list->post();
        }
    }

    int addEventType(const QString &description)
    {
        TTable *t = m_data->fftbLookupEventType;
        t->append();
        t->fieldByName(QStringLiteral("Description"))->setValue(description);
        t->post();
        return t->fieldByName(QStringLiteral("Id"))->asInteger();
    }

    // An event of the current person.
    void addEvent(const QDate &date, int eventType, const QVariant &partner = {})
    {
        TTable *h = m_data->fftbHistory;
        h->append();
        // History dates are stored as a QDateTime at midnight.
        h->fieldByName(QStringLiteral("Date"))->setValue(QDateTime(date, QTime(0, 0)));
        h->fieldByName(QStringLiteral("EventId"))->setValue(eventType);
        h->fieldByName(QStringLiteral("PartnerId"))->setValue(partner);
        h->post();
    }

    // Collects, page by page and in the order PdfText gives the words, each word that starts with
    // prefix; the tests rely on only their titles starting with it, so the result is the printed
    // titles in print order.
    QStringList titlesIn(const QList<PdfText::Page> &pages, const QString &prefix)
    {
        QStringList titles;
        for (const PdfText::Page &page : pages)
            for (const PdfText::Word &w : page.words)
                if (w.text.startsWith(prefix))
                    titles << w.text;
        return titles;
    }

private slots:
    void initTestCase_data() { TestCatalogue::addBackendRows(); }
    // Fixes the default locale so the month names and the M/d/yyyy dates compared below do not
    // depend on the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup()
    {
        // Reports first, since they are built over m_data, then the data, then the folder.
        m_reports.reset();
        m_data.reset();
        m_dir.reset();
    }

    void fortySixPicturesMakeTwoThumbnailPages()
    {
        QVERIFY(open());
        for (int i = 1; i <= 46; ++i)
            addPicture(QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')));
        // SetSortOrder returns the order it applied, so the comparison shows Title was accepted.
        QCOMPARE(m_data->SetSortOrder(QStringLiteral("Title")), QStringLiteral("Title"));
        const QString out = pdf(QStringLiteral("thumbs.pdf"));
        // exportPdf returns the number of pages written: 46 pictures at 45 per page give 45 + 1.
        QCOMPARE(m_reports->exportPdf(Report::ImageThumbs, out), 2);
        QCOMPARE(PdfText::pageCount(out), 2);
        const QList<PdfText::Page> pages = PdfText::read(out);
        QCOMPARE(titlesIn({pages[0]}, QStringLiteral("T")).size(), 45);
        QCOMPARE(titlesIn({pages[1]}, QStringLiteral("T")), QStringList{QStringLiteral("T46")});
        // Nine rows of five: T45 ends the ninth row in the fifth column.
        const QRectF first = pages[0].find(QStringLiteral("T01")), last = pages[0].find(QStringLiteral("T45"));
        // Column pitch 38.3 times the four steps from column one to five, and row pitch 26.1 times
        // the eight steps from row one to nine.
        QVERIFY(std::abs((last.center().x() - first.center().x()) - 4 * 38.3) < 1.0);
        QVERIFY(std::abs((last.top() - first.top()) - 8 * 26.1) < 1.0);
    }

    void sevenPicturesInTheSixPerPageAlbum()
    {
        QVERIFY(open());
        for (int i = 1; i <= 7; ++i)
            addPicture(QStringLiteral("A%1").arg(i));
        m_data->SetSortOrder(QStringLiteral("Title"));
        const QString out = pdf(QStringLiteral("six.pdf"));
        // Seven pictures at six per page need two pages.
        QCOMPARE(m_reports->exportPdf(Report::PhotoAlbumn4per, out), 2);
        const QList<PdfText::Page> pages = PdfText::read(out);
        QCOMPARE(pages.size(), 2);
        const QRectF a1 = pages[0].find(QStringLiteral("A1"));
        // A1's title sits at left 16.7 and top 12.8 + 52.2 = 65.0 on the first page.
        QVERIFY(std::abs(a1.left() - 16.7) < 1.0);
        QVERIFY(std::abs(a1.top() - (12.8 + 52.2)) < 1.5);
        for (int i = 1; i < 6; ++i) {
            const QRectF box = pages[0].find(QStringLiteral("A%1").arg(i + 1));
            QVERIFY2(!box.isNull(), qPrintable(pages[0].text()));
            // Slots fill down the first column, then the second: i = 1 and 2 are rows two and
            // three of column one, and i = 3, 4, 5 restart at row one, 96.8 to the right. Row
            // pitch is 71.7 + 5.6 + 5.6 = 82.9, so A5 (i = 4) is expected at A1's left + 96.8 and
            // A1's top + 82.9.
            QVERIFY(std::abs(box.left() - (a1.left() + (i >= 3 ? 96.8 : 0))) < 0.5);
            QVERIFY(std::abs(box.top() - (a1.top() + (i % 3) * (71.7 + 5.6 + 5.6))) < 0.5);
        }
        // The seventh picture opens page two alone, in the same first slot as A1 held on page one.
        QCOMPARE(titlesIn({pages[1]}, QStringLiteral("A")), QStringList{QStringLiteral("A7")});
        QVERIFY(std::abs(pages[1].find(QStringLiteral("A7")).left() - a1.left()) < 0.1);
        QVERIFY(std::abs(pages[1].find(QStringLiteral("A7")).top() - a1.top()) < 0.1);
    }

    void albumTextsOfARecord()
    {
        QVERIFY(open());
        const int john = addPerson(QStringLiteral("John"), QStringLiteral("Smith"), {{QStringLiteral("NickName"), QStringLiteral("Jack")}});
        const int mary = addPerson(QStringLiteral("Mary"), QStringLiteral("Jones"));
        // The title carries tags and brackets that must come out printed as written; the date has
        // no time part, and the notes hold a newline.
        addPicture(QStringLiteral("<b>[PicTitle]</b>"), QDateTime(QDate(1976, 7, 4), QTime(0, 0)), QStringLiteral("Boston"),
                   QStringLiteral("first line\nsecond line"));
        // Mary first: the list's order, not the names'; a person no longer in the People
        // table adds nothing.
        putInPicture({mary, 999, john});
        // Each person reads First Last with any nickname in parentheses, and people are joined by
        // a comma and a space.
        QCOMPARE(m_data->PeopleInPictureText(), QStringLiteral("Mary Jones, John Smith (Jack)"));
        const QString out = pdf(QStringLiteral("album2.pdf"));
        // One picture fits on one page of this album.
        QCOMPARE(m_reports->exportPdf(Report::PhotoAlbumn, out), 1);
        const QList<PdfText::Page> pages = PdfText::read(out);
        const QString all = pages[0].text();
        QVERIFY2(all.contains(QStringLiteral("<b>[PicTitle]</b>")), qPrintable(all));
        // The date is in the long US form that DateLocationText gives, with the location after a
        // comma.
        QVERIFY2(all.contains(QStringLiteral("July 4, 1976, Boston")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("Mary Jones, John Smith (Jack)")), qPrintable(all));
        // The notes keep their lines: the second lies below the first.
        QVERIFY(pages[0].find(QStringLiteral("second")).top() > pages[0].find(QStringLiteral("first")).top() + 3);
        // The date and place are right-aligned at the box's right edge, 124.7 + 52.2.
        QVERIFY(std::abs(pages[0].find(QStringLiteral("Boston")).right() - 176.9) < 1.0);
    }

    void aPictureThatCannotBeReadPrintsAnEmptyBoxWithItsTitle()
    {
        QVERIFY(open());
        const QString file = m_dir->filePath(QStringLiteral("good.png"));
        // A real 300 by 200 PNG, encoded by the png codec and written into the catalogue folder,
        // becomes the first picture.
        QVERIFY(TestImages::write(file, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(300, 200))));
        // AddPictureFromFile returns the new picture's Id, positive on success; the edit below
        // sets the title on the current row, which the test expects to be this picture.
        QVERIFY(m_data->AddPictureFromFile(file, {}) > 0);
        m_data->fftbImages->edit();
        m_data->fftbImages->fieldByName(QStringLiteral("Title"))->setValue(QStringLiteral("Good"));
        m_data->fftbImages->post();
        const int broken = addPicture(QStringLiteral("Broken"));
        m_data->fftbImages->edit();
        // The second picture's Pic_Med gets bytes that are not a readable picture, so its frame
        // has nothing to draw.
        m_data->fftbImages->fieldByName(QStringLiteral("Pic_Med"))->setValue(QByteArray("\xff\xd8 not a picture"));
        m_data->fftbImages->post();
        QVERIFY(broken > 0);
        // prepare lays out the pages in memory without writing a file, so the items can be
        // inspected directly.
        const TPreparedReport prepared = m_reports->prepare(Report::PhotoAlbumn);
        QCOMPARE(prepared.pageCount(), 1);
        QStringList titles;
        int framesWithPicture = 0;
        // Picture items count only when resolvedPicture() yields an image; text items give their
        // first line, which is where titles appear.
        for (const TPreparedItem &item : prepared.pages[0].items) {
            if (item.kind == TReportBoxKind::Picture)
                framesWithPicture += !item.resolvedPicture().isNull();
            else if (item.kind == TReportBoxKind::Text && !item.lines.isEmpty())
                titles << item.lines.first();
        }
        QVERIFY(titles.contains(QStringLiteral("Good")) && titles.contains(QStringLiteral("Broken")));
        // Both records keep a frame and a title, but only the readable one resolves to an image.
        QCOMPARE(framesWithPicture, 1);
    }

    void theAlbumHoldsTheFilteredPicturesInListOrder()
    {
        QVERIFY(open());
        TTable *categories = m_data->fftbCategory;
        QList<int> cat;
        for (const char *name : {"Family", "Work"}) {
            categories->append();
            categories->fieldByName(QStringLiteral("Description"))->setValue(QLatin1String(name));
            categories->post();
            cat << categories->fieldByName(QStringLiteral("Id"))->asInteger();
        }
        // Family pictures, less those also at work; dated so that date order is not
        // title order.
        const struct { const char *title; int year; QList<int> in; } pictures[] = {
            {"P-c", 1990, {0}}, {"P-a", 2000, {0}}, {"P-x", 1980, {1}}, {"P-b", 1970, {0, 1}}, {"P-d", 1960, {0}}, {"P-n", 1950, {}}};
        // The indices in in point into cat, where 0 is Family and 1 is Work. Family without Work
        // leaves P-c 1990, P-a 2000 and P-d 1960; P-x is Work only, P-b is in both, and P-n is in
        // neither.
        for (const auto &p : pictures) {
            const int id = addPicture(QLatin1String(p.title), QDateTime(QDate(p.year, 1, 1), QTime(0, 0)));
            for (int c : p.in)
                m_data->AssignCategory(id, cat[c]);
        }
        TSettingsStore store;
        // The filter works on m_data with a fresh settings store; its mode and lists are set first
        // and it is switched on only once they are in place.
        TCategoryFilter filter(*m_data, store, {});
        filter.CategoryDisplayMode = TCategoryFilter::SelectedCategories;
        filter.IncludedCategories = {TCatRec{cat[0], QStringLiteral("Family")}};
        filter.ExcludedCategories = {TCatRec{cat[1], QStringLiteral("Work")}};
        filter.SetCategoryFilterActive(true);
        for (const char *sort : {"Date", "Title"}) {
            m_data->SetSortOrder(QLatin1String(sort));
            const QString out = pdf(QStringLiteral("filtered-%1.pdf").arg(QLatin1String(sort)));
            // The three filtered pictures fill two pages of this album, whichever sort is used.
            QCOMPARE(m_reports->exportPdf(Report::PhotoAlbumn, out), 2);
            // By date the order is P-d 1960, P-c 1990, P-a 2000; by title it is P-a, P-c, P-d.
            const QStringList expected = QLatin1String(sort) == QLatin1String("Date")
                                             ? QStringList{QStringLiteral("P-d"), QStringLiteral("P-c"), QStringLiteral("P-a")}
                                             : QStringList{QStringLiteral("P-a"), QStringLiteral("P-c"), QStringLiteral("P-d")};
            QCOMPARE(titlesIn(PdfText::read(out), QStringLiteral("P-")), expected);
        }
        // The command line prints the same with the same filter.
        if (QString(QTest::currentDataTag()) == QLatin1String("sqlite")) {
            // The folder is read while the catalogue is still open; the reports are released
            // before the database they are built over is closed, and the other process then opens
            // the same folder.
            const QString folder = m_data->ffdbMain.folder();
            m_reports.reset();
            m_data->CloseDatabase();
            const QString out = pdf(QStringLiteral("cli.pdf"));
            // The arguments are the album2 report, the catalogue folder, the output file, then the
            // Family Id to include, the Work Id to exclude and Title order, matching the filter
            // set above.
            const CliRun run = CliRun::run(QStringLiteral(KINSCOPE_CLI),
                                           {QStringLiteral("print"), QStringLiteral("album2"), folder, out,
                                            QStringLiteral("--include"), QString::number(cat[0]),
                                            QStringLiteral("--exclude"), QString::number(cat[1]),
                                            QStringLiteral("--sort"), QStringLiteral("Title")});
            QVERIFY2(run.code == 0, qPrintable(run.err));
            QCOMPARE(titlesIn(PdfText::read(out), QStringLiteral("P-")),
                     (QStringList{QStringLiteral("P-a"), QStringLiteral("P-c"), QStringLiteral("P-d")}));
            // A filter that leaves nothing says so and writes nothing.
            const QString none = pdf(QStringLiteral("none.pdf"));
            // Including and excluding the same Work category leaves no picture at all.
            const CliRun empty = CliRun::run(QStringLiteral(KINSCOPE_CLI),
                                             {QStringLiteral("print"), QStringLiteral("thumbnails"), folder, none,
                                              QStringLiteral("--include"), QString::number(cat[1]),
                                              QStringLiteral("--exclude"), QString::number(cat[1])});
            // The run exits with 1, puts the message on standard error, and never creates the
            // output file.
            QCOMPARE(empty.code, 1);
            QVERIFY2(empty.err.contains(QStringLiteral("There are no pictures to print.")), qPrintable(empty.err));
            QVERIFY(!QFile::exists(none));
        }
    }

    void aPersonBlockGrowsWithHistory()
    {
        QVERIFY(open());
        const int wedding = addEventType(QStringLiteral("Wedding"));
        const int moved = addEventType(QStringLiteral("Moved"));
        const int mary = addPerson(QStringLiteral("Mary"), QStringLiteral("Jones"));
        // Anna's MotherId is Mary; FatherId 999 matches no person, so no Father line is printed.
        const int anna = addPerson(QStringLiteral("Anna"), QStringLiteral("Adams"),
                                   {{QStringLiteral("MotherId"), mary}, {QStringLiteral("FatherId"), 999}});
        addPerson(QStringLiteral("Bob"), QStringLiteral("Brown"));
        // After Bob's append, Bob is the current person; locating Anna makes her the one addEvent
        // writes history for.
        QVERIFY(m_data->fftbPeople->locate(QStringLiteral("Id"), anna));
        // Entered out of order: printed by date.
        addEvent(QDate(1975, 6, 1), moved);
        addEvent(QDate(1970, 7, 4), wedding, mary);
        // Twelve more events, 1980 to 1991, make fourteen in all.
        for (int year = 1980; year < 1992; ++year)
            addEvent(QDate(year, 3, 3), moved);
        // PersonHistoryText gives one line per event joined with CR LF, and a partner appears as
        // (Last, First).
        const QStringList history = m_data->PersonHistoryText().split(QStringLiteral("\r\n"));
        QCOMPARE(history.size(), 14);
        QCOMPARE(history[0], QStringLiteral("7/4/1970 Wedding (Jones, Mary)"));
        QCOMPARE(history[1], QStringLiteral("6/1/1975 Moved"));

        const QString out = pdf(QStringLiteral("people.pdf"));
        // All three people fit on one page.
        QCOMPARE(m_reports->exportPdf(Report::People, out), 1);
        const PdfText::Page page = PdfText::read(out).value(0);
        const QString all = page.text();
        QVERIFY2(all.contains(QStringLiteral("Mother: Mary Jones")), qPrintable(all));
        QVERIFY(!all.contains(QStringLiteral("Father:")));
        // Name order: Adams, Brown, Jones. Brown's block starts below Anna's fourteen
        // history lines, well past the 30.6 mm of a block without them.
        const double adams = page.find(QStringLiteral("Adams,")).top(), brown = page.find(QStringLiteral("Brown,")).top();
        // 3/3/1991 is Anna's last history line, and Brown's name must start below it.
        const double lastEvent = page.find(QStringLiteral("3/3/1991")).bottom();
        // Fourteen lines at over 4.0 each: a gap above 14 × 4.0 = 56 shows that the history pushes
        // Brown's block down.
        QVERIFY2(brown - adams > 14 * 4.0, qPrintable(QString::number(brown - adams)));
        QVERIFY(brown > lastEvent);
        // Jones's block, without history, keeps the plain height.
        QVERIFY(std::abs((page.find(QStringLiteral("Jones,")).top() - brown) - 30.6) < 0.5);
    }

    // Each row checks one mix of present and empty parts: an empty part and its comma are left
    // out, the time of day is dropped, and the day has no leading zero.
    void dateLocationText_data()
    {
        QTest::addColumn<QVariant>("date");
        QTest::addColumn<QVariant>("location");
        QTest::addColumn<QString>("text");
        const QVariant july4 = QDateTime(QDate(1976, 7, 4), QTime(0, 0));
        QTest::newRow("both") << july4 << QVariant(QStringLiteral("Boston")) << "July 4, 1976, Boston";
        QTest::newRow("date only") << july4 << QVariant() << "July 4, 1976";
        QTest::newRow("location only") << QVariant() << QVariant(QStringLiteral("Boston")) << "Boston";
        QTest::newRow("neither") << QVariant() << QVariant() << "";
        QTest::newRow("day without leading zero") << QVariant(QDateTime(QDate(2001, 12, 9), QTime(10, 30)))
                                                  << QVariant() << "December 9, 2001";
    }
    void dateLocationText()
    {
        QFETCH(QVariant, date);
        QFETCH(QVariant, location);
        QFETCH(QString, text);
        QCOMPARE(TReportsData::DateLocationText(date, location), text);
    }

    // A comma joins city and state only when both are there, two spaces precede the zip in every
    // row that has one, even when nothing comes before it, and all parts empty give an empty
    // string.
    void cityStateZipText_data()
    {
        QTest::addColumn<QVariant>("city");
        QTest::addColumn<QVariant>("state");
        QTest::addColumn<QVariant>("zip");
        QTest::addColumn<QString>("text");
        const QVariant none;
        QTest::newRow("all") << QVariant("Boston") << QVariant("MA") << QVariant("02134") << "Boston, MA  02134";
        QTest::newRow("no city") << none << QVariant("MA") << QVariant("02134") << "MA  02134";
        QTest::newRow("zip only") << none << none << QVariant("02134") << "  02134";
        QTest::newRow("city and zip") << QVariant("Boston") << none << QVariant("02134") << "Boston  02134";
        QTest::newRow("city only") << QVariant("Boston") << none << none << "Boston";
        QTest::newRow("nothing") << none << none << none << "";
    }
    void cityStateZipText()
    {
        QFETCH(QVariant, city);
        QFETCH(QVariant, state);
        QFETCH(QVariant, zip);
        QFETCH(QString, text);
        QCOMPARE(TReportsData::CityStateZipText(city, state, zip), text);
    }

    // The digits are split by position: the first three go in parentheses, the next three follow,
    // and the rest come after a dash. A short number leaves the later parts empty, so "61" gives
    // "(61) -".
    void telephoneText_data()
    {
        QTest::addColumn<QVariant>("phone");
        QTest::addColumn<QString>("text");
        QTest::newRow("ten digits") << QVariant("6175550123") << "(617) 555-0123";
        QTest::newRow("seven digits") << QVariant("6175550") << "(617) 555-0";
        QTest::newRow("two digits") << QVariant("61") << "(61) -";
        QTest::newRow("none") << QVariant() << "";
    }
    void telephoneText()
    {
        QFETCH(QVariant, phone);
        QFETCH(QString, text);
        QCOMPARE(TReportsData::TelephoneText(phone), text);
    }

    // Birth and death use abbreviated months around " - ", which stays when one side is missing;
    // only when both are empty is the result an empty string.
    void birthDatesText_data()
    {
        QTest::addColumn<QVariant>("birth");
        QTest::addColumn<QVariant>("death");
        QTest::addColumn<QString>("text");
        const QVariant born = QDateTime(QDate(1920, 3, 3), QTime(0, 0));
        const QVariant died = QDateTime(QDate(1990, 11, 21), QTime(0, 0));
        QTest::newRow("both") << born << died << "Mar 3, 1920 - Nov 21, 1990";
        QTest::newRow("birth only") << born << QVariant() << "Mar 3, 1920 - ";
        QTest::newRow("death only") << QVariant() << died << " - Nov 21, 1990";
        QTest::newRow("neither: no line") << QVariant() << QVariant() << "";
    }
    void birthDatesText()
    {
        QFETCH(QVariant, birth);
        QFETCH(QVariant, death);
        QFETCH(QString, text);
        QCOMPARE(TReportsData::BirthDatesText(birth, death), text);
    }

    void peopleBlockTexts()
    {
        QVERIFY(open());
        // Ann has no city, so her city line is expected in the form the no city row gives, "MA
        // 02134".
        addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"),
                  {{QStringLiteral("Address1"), QStringLiteral("1 Main St")},
                   {QStringLiteral("Address2"), QStringLiteral("Flat 2")},
                   {QStringLiteral("State"), QStringLiteral("MA")},
                   {QStringLiteral("Zip"), QStringLiteral("02134")},
                   {QStringLiteral("Phone1"), QStringLiteral("6175550123")},
                   {QStringLiteral("Phone2"), QStringLiteral("6175559999")},
                   {QStringLiteral("email"), QStringLiteral("ann@example.org")},
                   {QStringLiteral("BirthDate"), QDateTime(QDate(1920, 3, 3), QTime(0, 0))}});
        // Each non-empty text item contributes its text in layout order, and picture items are
        // counted apart.
        const TPreparedReport prepared = m_reports->prepare(Report::People);
        QCOMPARE(prepared.pageCount(), 1);
        QStringList texts;
        int pictures = 0;
        for (const TPreparedItem &item : prepared.pages[0].items) {
            if (item.kind == TReportBoxKind::Text && !item.lines.isEmpty())
                texts << item.text();
            pictures += item.kind == TReportBoxKind::Picture;
        }
        // Address2 and Phone2 are not printed; a line's trailing blank is not drawn.
        QCOMPARE(texts, (QStringList{QStringLiteral("Lee, Ann"), QStringLiteral("1 Main St"), QStringLiteral("MA  02134"),
                                     QStringLiteral("(617) 555-0123"), QStringLiteral("ann@example.org"),
                                     QStringLiteral("Mar 3, 1920 -")}));
        // No portrait, no picture box.
        QCOMPARE(pictures, 0);
    }

    void anEmptyListSaysSoAndPrintingKeepsTheCurrentRecord()
    {
        QVERIFY(open());
        const QString out = pdf(QStringLiteral("empty.pdf"));
        // With no pictures, exportPdf returns 0 and writes no file; the People report likewise
        // prepares no page.
        QCOMPARE(m_reports->exportPdf(Report::PhotoAlbumn4per, out), 0);
        QVERIFY(!QFile::exists(out));
        QCOMPARE(m_reports->prepare(Report::People).pageCount(), 0);

        for (int i = 1; i <= 5; ++i)
            addPicture(QStringLiteral("K%1").arg(i));
        m_data->SetSortOrder(QStringLiteral("Title"));
        TTable *images = m_data->fftbImages;
        // K3 is made current before preparing, and each of the three picture reports must leave it
        // current afterwards.
        QVERIFY(images->locate(QStringLiteral("Title"), QStringLiteral("K3")));
        for (Report which : {Report::PhotoAlbumn, Report::PhotoAlbumn4per, Report::ImageThumbs}) {
            QCOMPARE(m_reports->prepare(which).pageCount() > 0, true);
            QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("K3"));
        }
        // A pending edit is neither saved nor lost by a report: it is refused.
        images->edit();
        images->fieldByName(QStringLiteral("Title"))->setValue(QStringLiteral("changed"));
        // The refusal is an EReportError thrown by prepare.
        QVERIFY_THROWS_EXCEPTION(EReportError, m_reports->prepare(Report::PhotoAlbumn));
        QCOMPARE(images->state(), TDataSetState::Edit);
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("changed"));
        // Cancel discards the edit so the table leaves Edit state before cleanup releases it.
        images->cancel();
    }
};

// QTEST_MAIN provides main, which runs every private slot, with initTestCase_data's rows applied
// to each test.
QTEST_MAIN(TstReports)
#include "tst_reports.moc"
