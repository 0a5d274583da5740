// The banded report engine: pages, page and band columns, growing text, hooks, pictures,
// read back from the PDF it writes.

#include "support/PdfText.h"

#include "platform/reporting/TReport.h"
#include "platform/reporting/TReportCallbackFeed.h"
#include "platform/reporting/EReportError.h"
#include "platform/reporting/TReportFeed.h"
#include "platform/reporting/TReportFile.h"
#include "platform/reporting/TReportText.h"

#include <QFile>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <bit>

namespace {

// Records as a list of named values; the current one is answered as fields.
class ListFeed : public TReportFeed
{
public:
    // Takes the records by value and moves them in, so the feed owns its own copy; the position
    // starts at the first record.
    explicit ListFeed(QList<QVariantMap> records) : m_records(std::move(records)) {}
    void first() override { m_at = 0; }
    void next() override { ++m_at; }
    // Stepping back from the first record stays at zero rather than going negative.
    void prior() override { m_at = std::max(0, m_at - 1); }
    // The end is reached once the position equals the record count, so an empty list is at its end
    // straight away.
    bool eof() override { return m_at >= m_records.size(); }
    bool hasField(const QString &name) const override
    {
        // Past the last record no field exists, which keeps the index inside the list.
        return m_at < m_records.size() && m_records[m_at].contains(name);
    }
    // QList::value gives an empty map for a position past the end, so an unknown record or name
    // yields an invalid QVariant.
    QVariant fieldValue(const QString &name) override { return m_records.value(m_at).value(name); }
    // Lets a hook tell which record is current; the picture test uses it to break the third
    // record.
    int at() const { return m_at; }

private:
    QList<QVariantMap> m_records;
    int m_at = 0;
};

// Records are numbered from one, so a count of 7 gives the titles R1 to R7, each a record with a
// single Title field.
QList<QVariantMap> titled(int count)
{
    QList<QVariantMap> records;
    for (int i = 1; i <= count; ++i)
        records << QVariantMap{{QStringLiteral("Title"), QStringLiteral("R%1").arg(i)}};
    return records;
}

TReportBox textBox(QRectF rect, const QString &line, double size = 10, bool grows = false)
{
    TReportBox box;
    box.rect = rect;
    box.lines = QStringList{line};
    box.fontSize = size;
    box.grows = grows;
    return box;
}

// Each record takes the master band plus two child bands: 71.7 + 5.6 + 5.6 = 82.9 mm. A 279.4 mm
// page less the 12.8 and 10.3 margins and the 5.6 footer leaves 250.7 mm, room for three pitches
// (248.7) but not four, so the tests expect three records per column, six per page, and the
// seventh on a second page.
TReportTemplate twoColumnTemplate()
{
    TReportTemplate t;
    t.title = QStringLiteral("Columns");
    t.page.margins = QMarginsF(11.1, 12.8, 11.1, 10.3);
    t.page.columns = 2;
    t.page.columnWidth = 96.8;
    t.master.height = 71.7;
    t.master.stretch = true;
    t.master.boxes << textBox(QRectF(16.7, 52.2, 74.4, 3.9), QStringLiteral("[Title]"), 8, true);
    TReportBand child;
    child.kind = TReportBandKind::Child;
    child.height = 5.6;
    child.stretch = true;
    // The same child band is appended twice, giving two child bands of 5.6 mm after each master
    // band.
    t.children << child << child;
    t.footer.height = 5.6;
    t.footer.boxes << textBox(QRectF(100, 0, 40, 4), QStringLiteral("Footnote"), 8);
    return t;
}

} // namespace

class TstReporting : public QObject
{
    Q_OBJECT

private slots:
    // Every test below needs pdftotext on the path and a usable temporary folder, so the whole run
    // stops here if either is missing.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "poppler-utils is needed");
        QVERIFY(m_dir.isValid());
    }

    void pageColumnsFillTopToBottomThenRight()
    {
        ListFeed feed(titled(7));
        TReport report(twoColumnTemplate());
        report.setFeed(&feed);
        const QString pdf = m_dir.filePath(QStringLiteral("columns.pdf"));
        // exportPdf answers the number of pages it wrote.
        QCOMPARE(report.exportPdf(pdf), 2);
        QCOMPARE(PdfText::pageCount(pdf), 2);
        const QList<PdfText::Page> pages = PdfText::read(pdf);
        QCOMPARE(pages.size(), 2);
        // The page size is read back from the PDF in millimetres and must be Letter size, 215.9 x
        // 279.4, within half a millimetre.
        QVERIFY(std::abs(pages[0].width - 215.9) < 0.5 && std::abs(pages[0].height - 279.4) < 0.5);

        const double pitch = 71.7 + 5.6 + 5.6;
        for (int i = 0; i < 6; ++i) {
            const QRectF box = pages[0].find(QStringLiteral("R%1").arg(i + 1));
            QVERIFY2(!box.isNull(), qPrintable(pages[0].text()));
            // Records 1 to 3 fill the left column and 4 to 6 the right one, one column width
            // further on; R5 (i = 4) is expected at x = 16.7 + 96.8 = 113.5 and y = 12.8 + 82.9 +
            // 52.2 = 147.9.
            const double x = 16.7 + (i >= 3 ? 96.8 : 0);
            const double y = 12.8 + (i % 3) * pitch + 52.2;
            QVERIFY2(std::abs(box.left() - x) < 1.0, qPrintable(QStringLiteral("R%1 x %2").arg(i + 1).arg(box.left())));
            QVERIFY2(std::abs(box.top() - y) < 1.5, qPrintable(QStringLiteral("R%1 y %2").arg(i + 1).arg(box.top())));
        }
        QVERIFY(pages[0].find(QStringLiteral("R7")).isNull());
        const QRectF seventh = pages[1].find(QStringLiteral("R7"));
        QCOMPARE(pages[1].find(QStringLiteral("R1")).isNull(), true);
        // The seventh record starts the second page in the same place the first record took on the
        // first page.
        QVERIFY(std::abs(seventh.left() - pages[0].find(QStringLiteral("R1")).left()) < 0.1);
        QVERIFY(std::abs(seventh.top() - pages[0].find(QStringLiteral("R1")).top()) < 0.1);
        // The page footer is on every page, the last one too, at the bottom.
        for (const PdfText::Page &page : pages) {
            QCOMPARE(page.count(QStringLiteral("Footnote")), 1);
            // The footer's text is expected to start at 279.4 - 10.3 - 5.6 = 263.5 mm, just above
            // the bottom margin.
            QVERIFY(std::abs(page.find(QStringLiteral("Footnote")).top() - (279.4 - 10.3 - 5.6)) < 1.5);
        }
    }

    // Five band columns are 32.8 + 5.5 = 38.3 mm apart; 279.4 - 11.1 - 12.8 - 6.1 = 249.4 mm holds
    // nine rows of 26.1 mm, so 45 records go on the first page and the 46th alone on the second.
    void bandColumnsMakeRowsOfRecords()
    {
        TReportTemplate t;
        t.page.margins = QMarginsF(11.1, 11.1, 11.1, 12.8);
        t.master.height = 26.1;
        t.master.columns = 5;
        t.master.columnWidth = 32.8;
        t.master.columnGap = 5.5;
        TReportBox title = textBox(QRectF(12.2, 18.9, 30.0, 4.4), QStringLiteral("[Title]"), 8);
        title.alignment = Qt::AlignHCenter;
        t.master.boxes << title;
        t.footer.height = 6.1;
        ListFeed feed(titled(46));
        TReport report(t);
        report.setFeed(&feed);
        const QString pdf = m_dir.filePath(QStringLiteral("bandcolumns.pdf"));
        QCOMPARE(report.exportPdf(pdf), 2);
        const QList<PdfText::Page> pages = PdfText::read(pdf);
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[0].words.size(), 45);
        QCOMPARE(pages[1].words.size(), 1);
        QCOMPARE(pages[1].words[0].text, QStringLiteral("R46"));
        // Record k sits in column k % 5 of row k / 5: centred in its 30 mm box.
        for (int k : {0, 4, 5, 44}) {
            const QRectF box = pages[0].find(QStringLiteral("R%1").arg(k + 1));
            // For k = 44, column 4 and row 8: the centre is 12.2 + 15 + 4 x 38.3 = 180.4 and the
            // top is 11.1 + 8 x 26.1 + 18.9 = 238.8.
            const double centre = 12.2 + 15.0 + (k % 5) * 38.3;
            const double top = 11.1 + (k / 5) * 26.1 + 18.9;
            QVERIFY2(std::abs(box.center().x() - centre) < 1.0, qPrintable(QString::number(box.center().x())));
            QVERIFY2(std::abs(box.top() - top) < 1.5, qPrintable(QString::number(box.top())));
        }
    }

    void growingTextPushesWhatIsBelowAndGrowsTheBand()
    {
        TReportTemplate t;
        t.page.margins = QMarginsF(10, 10, 10, 10);
        t.master.height = 30;
        t.master.stretch = true;
        t.master.boxes << textBox(QRectF(10, 0, 60, 5), QStringLiteral("[Long]"), 10, true)
                       << textBox(QRectF(10, 6, 60, 5), QStringLiteral("Below [Title]"), 10, true)
                       << textBox(QRectF(100, 6, 60, 5), QStringLiteral("Beside [Title]"), 10, true);
        // Sixty copies of one word with single spaces, far more than one 60 mm line holds at size
        // 10.
        const QString many = QStringLiteral("word ").repeated(60).trimmed();
        ListFeed feed({{{QStringLiteral("Title"), QStringLiteral("one")}, {QStringLiteral("Long"), many}},
                       {{QStringLiteral("Title"), QStringLiteral("two")}, {QStringLiteral("Long"), QStringLiteral("short")}}});
        TReport report(t);
        report.setFeed(&feed);
        const TPreparedReport prepared = report.prepare();
        QCOMPARE(prepared.pageCount(), 1);
        const QList<TPreparedItem> &items = prepared.pages[0].items;
        // Three boxes for each of the two records, in box order within each record.
        QCOMPARE(items.size(), 6);
        const TPreparedItem &longText = items[0];
        QVERIFY2(longText.lines.size() >= 4, qPrintable(longText.lines.join(u'|')));
        // Joining the wrapped lines with spaces gives back the field unchanged, so wrapping
        // neither drops nor splits words.
        QCOMPARE(longText.lines.join(QLatin1Char(' ')), many);
        const double growth = longText.rect.height() - 5;
        QVERIFY(growth > 10);
        // The box beneath moved down by the growth; the one beside stayed.
        QVERIFY(std::abs(items[1].rect.top() - (10 + 6 + growth)) < 0.01);
        QVERIFY(std::abs(items[2].rect.top() - (10 + 6)) < 0.01);
        // The second record starts below the grown band.
        QVERIFY(std::abs(items[3].rect.top() - (10 + 30 + growth)) < 0.01);
        QCOMPARE(items[4].lines, QStringList{QStringLiteral("Below two")});
    }

    void tagsHooksAndUserFunctions_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("printed");
        QTest::newRow("field") << "[Title]" << "R1";
        QTest::newRow("text around a tag") << "Name: [Title]!" << "Name: R1!";
        QTest::newRow("unknown tag prints nothing") << "a[Nothing]b" << "ab";
        QTest::newRow("variable calls a user function") << "[Who]" << "people of R1";
        QTest::newRow("unknown function gives nothing") << "[Other]" << "";
        // Text that a hook puts in is printed as it stands: neither tags nor markup in it are
        // expanded.
        QTest::newRow("hook content is plain text") << "[Hooked]" << "[Title] <b>not bold</b>";
    }
    void tagsHooksAndUserFunctions()
    {
        QFETCH(QString, line);
        QFETCH(QString, printed);
        TReportTemplate t;
        t.page.margins = QMarginsF(10, 10, 10, 10);
        t.master.height = 20;
        t.master.boxes << textBox(QRectF(10, 0, 150, 5), line);
        // Variables hold expressions that call user functions; each empty quoted argument arrives
        // as a null string, which the PEOPLE row checks.
        t.variables.insert(QStringLiteral("Who"), QStringLiteral("PEOPLE('', 'x', '')"));
        t.variables.insert(QStringLiteral("Other"), QStringLiteral("NOSUCH('')"));
        ListFeed feed(titled(1));
        TReport report(t);
        report.setFeed(&feed);
        QStringList seenArguments;
        // Answering false for names the test does not know is what makes the NOSUCH variable print
        // nothing.
        report.onUserFunction = [&](const QString &name, const QStringList &arguments, QString &result) {
            if (name != QLatin1String("PEOPLE"))
                return false;
            seenArguments = arguments;
            result = QStringLiteral("people of ") + feed.fieldValue(QStringLiteral("Title")).toString();
            return true;
        };
        // The hook sees the template's line with its tag still in it, which is why it compares
        // against "[Hooked]".
        report.onBeforePrint = [](TReportText &text, TReportBox &) {
            if (text.first() == QLatin1String("[Hooked]")) {
                text.clear();
                text.add(QStringLiteral("[Title] <b>not bold</b>"));
            }
        };
        const TPreparedReport prepared = report.prepare();
        QCOMPARE(prepared.pages[0].items[0].text(), printed);
        if (line == QLatin1String("[Who]"))
            QCOMPARE(seenArguments, (QStringList{QString(), QStringLiteral("x"), QString()}));
    }

    // The first box does not grow, so its long title must be cut to one line that is the start of
    // the title; the hidden box must yield no item at all.
    void hookHidesBoxesAndTextThatDoesNotGrowIsCut()
    {
        TReportTemplate t;
        t.page.margins = QMarginsF(10, 10, 10, 10);
        t.master.height = 20;
        t.master.stretch = true;
        t.master.boxes << textBox(QRectF(10, 0, 30, 4.4), QStringLiteral("[Title]"), 8, false)
                       << textBox(QRectF(10, 10, 30, 4.4), QStringLiteral("[Hidden]"));
        ListFeed feed({{{QStringLiteral("Title"), QStringLiteral("a title far too long for one line of the box")}}});
        TReport report(t);
        report.setFeed(&feed);
        report.onBeforePrint = [](TReportText &text, TReportBox &box) {
            if (text.first() == QLatin1String("[Hidden]"))
                box.visible = false;
        };
        const TPreparedReport prepared = report.prepare();
        QCOMPARE(prepared.pages[0].items.size(), 1);
        QCOMPARE(prepared.pages[0].items[0].lines.size(), 1);
        QVERIFY(QStringLiteral("a title far too long for one line of the box").startsWith(prepared.pages[0].items[0].lines[0]));
    }

    void aBandTallerThanThePageIsCutAtTheFooter()
    {
        TReportTemplate t;
        t.page.margins = QMarginsF(10, 10, 10, 10);
        t.master.height = 20;
        t.master.stretch = true;
        // The box grows with its text, so 200 lines make the band taller than any page.
        t.master.boxes << textBox(QRectF(10, 0, 100, 5), QStringLiteral("[Lines]"), 10, true);
        t.footer.height = 5;
        QStringList lines;
        for (int i = 1; i <= 200; ++i)
            lines << QStringLiteral("line%1").arg(i);
        ListFeed feed({{{QStringLiteral("Lines"), lines.join(u'\n')}}, {{QStringLiteral("Lines"), QStringLiteral("after")}}});
        TReport report(t);
        report.setFeed(&feed);
        const QString pdf = m_dir.filePath(QStringLiteral("tall.pdf"));
        QCOMPARE(report.exportPdf(pdf), 2);
        const QList<PdfText::Page> pages = PdfText::read(pdf);
        QCOMPARE(pages.size(), 2);
        QVERIFY(!pages[0].find(QStringLiteral("line1")).isNull());
        QVERIFY(pages[0].find(QStringLiteral("line200")).isNull());
        // Nothing on the first page may reach below 279.4 - 10 - 5 = 264.4 mm, the top of the
        // footer, apart from half a millimetre of tolerance.
        for (const PdfText::Word &w : pages[0].words)
            QVERIFY2(w.box.bottom() < 279.4 - 10 - 5 + 0.5, qPrintable(w.text));
        // The cut-off lines are not carried over; the second page holds only the next record.
        QCOMPARE(pages[1].words.size(), 1);
        QCOMPARE(pages[1].words[0].text, QStringLiteral("after"));
    }

    // With no records the export answers zero pages and leaves no file behind.
    void anEmptyFeedWritesNoFile()
    {
        ListFeed feed({});
        TReport report(twoColumnTemplate());
        report.setFeed(&feed);
        const QString pdf = m_dir.filePath(QStringLiteral("empty.pdf"));
        QCOMPARE(report.exportPdf(pdf), 0);
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(report.prepare().pageCount(), 0);
    }

    // The feed keeps no state of its own; the lambdas move a counter, and end is reported once it
    // reaches 3, giving records 0, 1 and 2.
    void callbackFeedWalksFromFirstToEnd()
    {
        int at = -1, firsts = 0;
        TReportCallbackFeed feed;
        feed.onFirst = [&] { at = 0; ++firsts; };
        feed.onNext = [&] { ++at; };
        feed.onPrior = [&] { --at; };
        feed.onCheckEOF = [&] { return at >= 3; };
        TReportTemplate t;
        t.page.margins = QMarginsF(10, 10, 10, 10);
        t.master.height = 10;
        t.master.boxes << textBox(QRectF(10, 0, 100, 5), QStringLiteral("[Rec]"));
        TReport report(t);
        report.setFeed(&feed);
        // The hook reads the counter while the record is current, so each item carries the number
        // of its own record.
        report.onBeforePrint = [&](TReportText &text, TReportBox &) {
            text.clear();
            text.add(QStringLiteral("record %1").arg(at));
        };
        const TPreparedReport prepared = report.prepare();
        // The walk starts from the first record exactly once during preparing.
        QCOMPARE(firsts, 1);
        QCOMPARE(prepared.pages[0].items.size(), 3);
        QCOMPARE(prepared.pages[0].items[2].text(), QStringLiteral("record 2"));
    }

    void picturesKeepTheirAspectRatioAndAreReadWhenDrawn()
    {
        TReportTemplate t;
        t.page.margins = QMarginsF(10, 10, 10, 10);
        t.master.height = 100;
        TReportBox picture;
        picture.kind = TReportBoxKind::Picture;
        picture.rect = QRectF(20, 10, 40, 40);
        picture.lines = QStringList{QStringLiteral("[Pic]")};
        t.master.boxes << picture;
        ListFeed feed(titled(3));
        int reads = 0;
        TReport report(t);
        report.setFeed(&feed);
        report.onBeforePrint = [&](TReportText &, TReportBox &box) {
            // The third record (position 2) gets a source that answers a null image.
            const bool broken = feed.at() == 2;
            box.pictureSource = [&reads, broken] {
                ++reads;
                if (broken)
                    return QImage();
                QImage wide(200, 100, QImage::Format_RGB32);
                wide.fill(Qt::red);
                return wide;
            };
        };
        const TPreparedReport prepared = report.prepare();
        QCOMPARE(prepared.pageCount(), 2);
        // Preparing stores the sources without calling them; pictures are read only when a page is
        // drawn.
        QCOMPARE(reads, 0);
        // At a scale of 4, one millimetre is four pixels, which the helper below uses to turn
        // millimetres into pixel positions.
        const QImage page = prepared.renderPage(0, 4);
        // The first page holds two records, so two pictures were read.
        QCOMPARE(reads, 2);
        auto at = [&](double xMm, double yMm) { return QColor(page.pixel(int(xMm * 4), int(yMm * 4))); };
        // A 2:1 picture in a 40 x 40 box: 40 wide, 20 high, at the box's top-left corner.
        QCOMPARE(at(21, 21), QColor(Qt::red));
        QCOMPARE(at(59, 39), QColor(Qt::red));
        QCOMPARE(at(40, 45), QColor(Qt::white));
        // The second record's band starts 100 mm lower, so its picture begins at y 120.
        QCOMPARE(at(21, 121), QColor(Qt::red));
        // A picture that cannot be had prints as an empty frame.
        const QImage second = prepared.renderPage(1, 4);
        QCOMPARE(reads, 3);
        // The frame is drawn along the box edges, so the box's left edge at x 20 is not white
        // while its middle stays white.
        QVERIFY(QColor(second.pixel(40 * 4, 40 * 4)) == QColor(Qt::white));
        QVERIFY(QColor(second.pixel(20 * 4, 30 * 4)) != QColor(Qt::white));
    }

    void printerAndPdfDrawTheSamePages()
    {
        ListFeed feed(titled(7));
        TReport report(twoColumnTemplate());
        report.setFeed(&feed);
        const QString direct = m_dir.filePath(QStringLiteral("direct.pdf"));
        report.exportPdf(direct);
        const TPreparedReport prepared = report.prepare();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString printed = m_dir.filePath(QStringLiteral("printed.pdf"));
        printer.setOutputFileName(printed);
        TPreparedReport::setUpPrinter(printer, prepared.paper);
        prepared.print(printer);
        // The printer is set to the prepared paper size, so both routes should place the same
        // words within 0.3 mm.
        const QList<PdfText::Page> a = PdfText::read(direct), b = PdfText::read(printed);
        QCOMPARE(a.size(), 2);
        QCOMPARE(b.size(), a.size());
        for (int p = 0; p < a.size(); ++p) {
            QCOMPARE(b[p].words.size(), a[p].words.size());
            for (int w = 0; w < a[p].words.size(); ++w) {
                QCOMPARE(b[p].words[w].text, a[p].words[w].text);
                QVERIFY(std::abs(b[p].words[w].box.top() - a[p].words[w].box.top()) < 0.3);
                QVERIFY(std::abs(b[p].words[w].box.left() - a[p].words[w].box.left()) < 0.3);
            }
        }
    }

    void aSavedReportOpensAsItWasAndADamagedOneIsRefused()
    {
        TReportTemplate t = twoColumnTemplate();
        TReportBox picture;
        picture.kind = TReportBoxKind::Picture;
        picture.rect = QRectF(16.7, 1.1, 76.1, 50.8);
        t.master.boxes << picture;
        ListFeed feed(titled(7));
        TReport report(t);
        report.setFeed(&feed);
        report.onBeforePrint = [](TReportText &, TReportBox &box) {
            if (box.kind == TReportBoxKind::Picture)
                box.pictureSource = [] {
                    QImage green(64, 32, QImage::Format_RGB32);
                    green.fill(Qt::green);
                    return green;
                };
        };
        const TPreparedReport prepared = report.prepare();
        const QString kept = m_dir.filePath(QStringLiteral("kept.ksr"));
        TReportFile::save(prepared, kept);
        const TPreparedReport opened = TReportFile::load(kept);
        QCOMPARE(opened.title, prepared.title);
        QCOMPARE(opened.pageCount(), 2);
        for (int p = 0; p < 2; ++p) {
            QCOMPARE(opened.pages[p].items.size(), prepared.pages[p].items.size());
            for (int i = 0; i < opened.pages[p].items.size(); ++i) {
                QCOMPARE(opened.pages[p].items[i].lines, prepared.pages[p].items[i].lines);
                QCOMPARE(opened.pages[p].items[i].rect, prepared.pages[p].items[i].rect);
            }
        }
        const auto pictureShows = [](const TPreparedReport &r) {
            const QImage page = r.renderPage(0, 2);
            // At scale 2 the point is x 20 mm, y 17.8 mm. The box starts at 12.8 + 1.1 = 13.9 mm,
            // and a 2:1 picture fitted to 76.1 mm of width is 38.05 mm high, so the point lies
            // inside it.
            const QColor inPicture(page.pixel(int(20 * 2), int((12.8 + 5) * 2)));
            return inPicture.green() > 200 && inPicture.red() < 60;
        };
        QVERIFY(pictureShows(opened));
        // Saved over the file it was opened from, it still draws the pictures it was opened
        // with, and so does the file it wrote.
        TReportFile::save(opened, kept);
        QVERIFY(pictureShows(opened));
        QVERIFY(pictureShows(TReportFile::load(kept)));

        QFile in(kept);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray whole = in.readAll();
        QByteArray lying = whole;
        // The title's length claims 2 GB.
        lying[int(qstrlen("KINSCOPE-REPORT")) + 4] = char(0x7f);
        // A sheet 60 m wide, which a preview would try to draw.
        QByteArray poster = whole;
        // The page width comes after the magic text, four bytes, the four-byte title length and
        // the title's UTF-8 bytes.
        const qsizetype widthAt = qstrlen("KINSCOPE-REPORT") + 4 + 4 + prepared.title.toUtf8().size();
        // The double's bit pattern is reinterpreted as an integer and put in big-endian order
        // before it is written over those eight bytes.
        const quint64 bits = qToBigEndian(std::bit_cast<quint64>(60000.0));
        poster.replace(widthAt, 8, QByteArray(reinterpret_cast<const char *>(&bits), 8));
        // A file cut in half, the lying length, the huge sheet and a file of another kind must
        // each make loading throw EReportError.
        const QList<QByteArray> damaged{whole.left(whole.size() / 2), lying, poster, QByteArray("%PDF-1.4 not ours")};
        for (const QByteArray &bytes : damaged) {
            QFile out(m_dir.filePath(QStringLiteral("damaged.ksr")));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
            out.close();
            QVERIFY_THROWS_EXCEPTION(EReportError, TReportFile::load(out.fileName()));
        }
    }

private:
    // Every file the tests write goes into this folder, which is removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

// QTEST_MAIN sets up a GUI application object, which the printer and page rendering in these tests
// need.
QTEST_MAIN(TstReporting)
#include "tst_reporting.moc"
