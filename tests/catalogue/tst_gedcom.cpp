/*
 * Tests the GEDCOM date helpers and the GEDCOM reader, feeding the reader bytes through an
 * in-memory buffer. Date rows check the conversion from catalogue descriptions and the stricter
 * conversion back to a day. Reader tests write a file with TGedcomWriter and read it back under
 * four line-end styles. Each refusal is checked by part of the EDatabaseError message it throws,
 * and a device with no end checks that an overlong line is refused without being read whole.
 */
#include "catalogue/GedcomDate.h"
#include "catalogue/TGedcomReader.h"
#include "catalogue/TGedcomWriter.h"
#include "engine/EDatabaseError.h"

#include <QBuffer>
#include <QTest>

// GEDCOM dates, and the reader's bounds and refusals.
class TestGedcom : public QObject
{
    Q_OBJECT

    // An endless line of "A"s after a header, counting what the reader fetched.
    class EndlessLine : public QIODevice
    {
    public:
        // Total bytes handed out so far, which also indexes the header: the first 14 bytes are "0
        // HEAD\n1 NOTE " and every later byte is 'A'.
        qint64 fetched = 0;
        EndlessLine() { open(QIODevice::ReadOnly); }
        // Sequential, so the reader cannot ask for a size and learns how long the line is only by
        // reading it.
        bool isSequential() const override { return true; }

    protected:
        // Fills every requested byte and never returns 0, so the input never ends and only the
        // reader's own bound can stop it.
        qint64 readData(char *data, qint64 max) override
        {
            static const QByteArray head("0 HEAD\n1 NOTE ");
            qint64 n = 0;
            for (; n < max; ++n, ++fetched)
                data[n] = fetched < head.size() ? head[fetched] : 'A';
            return n;
        }
        qint64 writeData(const char *, qint64) override { return -1; }
    };

    // Any EDatabaseError the reader throws passes out of here to the caller.
    static TGedcomReader read(const QByteArray &bytes)
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        TGedcomReader reader;
        reader.read(buffer);
        return reader;
    }

private slots:
    // A date given with a description becomes an interpreted date followed by the description in
    // parentheses. A description alone becomes ABT, BEF or AFT, a bare month or year, or else a
    // phrase in parentheses.
    void datesFromTheCatalogue_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day") << QString() << QDate(1954, 7, 1) << "1 JUL 1954";
        QTest::newRow("day and description") << "summer 1954" << QDate(1954, 7, 1) << "INT 1 JUL 1954 (summer 1954)";
        QTest::newRow("about") << "about 1920" << QDate() << "ABT 1920";
        QTest::newRow("circa") << "c. 1920" << QDate() << "ABT 1920";
        QTest::newRow("before a month") << "Before June 1954" << QDate() << "BEF JUN 1954";
        QTest::newRow("after") << "after 1900" << QDate() << "AFT 1900";
        QTest::newRow("a year") << " 1920 " << QDate() << "1920";
        QTest::newRow("a month") << "Jun 1954" << QDate() << "JUN 1954";
        QTest::newRow("a phrase") << "summer 1954" << QDate() << "(summer 1954)";
        QTest::newRow("about something else") << "about the war" << QDate() << "(about the war)";
        // The phrase's own parentheses turn into square brackets, since a ")" inside would close
        // the phrase early.
        QTest::newRow("brackets cannot end the phrase") << "1954 (maybe)" << QDate() << "(1954 [maybe])";
        QTest::newRow("nothing") << QString() << QDate() << QString();
    }
    void datesFromTheCatalogue()
    {
        QFETCH(QString, description);
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        QCOMPARE(GedcomDate::fromDescription(description, date), expected);
    }

    // Only a complete single day converts, even with a leading zero, a lowercase month or the
    // Gregorian escape. A month or year alone, a qualifier, 31 FEB, a phrase, a range, a dual
    // year, another calendar and the empty string each give no date.
    void daysFromGedcom()
    {
        QCOMPARE(GedcomDate::toDate(QStringLiteral("4 MAR 1950")), QDate(1950, 3, 4));
        QCOMPARE(GedcomDate::toDate(QStringLiteral("@#DGREGORIAN@ 04 mar 1950")), QDate(1950, 3, 4));
        for (const char *less : {"MAR 1950", "1950", "ABT 4 MAR 1950", "31 FEB 1950", "(4 March 1950)", "BET 1900 AND 1910",
                                 "4 MAR 1950/51", "@#DJULIAN@ 4 MAR 1950", ""})
            QVERIFY2(!GedcomDate::toDate(QLatin1String(less)), less);
    }

    // What the writer splits, the reader joins: long text, line breaks, "@", any line end.
    void readsWhatIsWritten()
    {
        // Thirty repeats holding a non-ASCII letter, a character outside the BMP and an "@", so
        // the note is long enough that the writer must split it.
        QString text;
        for (int i = 0; i < 30; ++i)
            text += QStringLiteral("Grüße @ %1 from 🌍 ").arg(i);
        text += QStringLiteral("\nsecond line\n\nafter an empty one");
        TGedcomWriter w;
        w.line(0, "HEAD");
        w.record(QStringLiteral("@I1@"), "INDI");
        w.line(1, "NOTE", text);
        w.line(0, "TRLR");
        // The writer ends lines with "\n". Each pass rewrites them to one style, and the reader
        // must give the same note for all four, "\n\r" included.
        for (const QByteArray &lineEnd : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r"), QByteArray("\n\r")}) {
            QByteArray bytes = w.bytes();
            bytes.replace("\n", lineEnd);
            // The three leading bytes are a UTF-8 byte order mark, which the reader must pass over
            // before "0 HEAD".
            const TGedcomReader r = read("\xEF\xBB\xBF" + bytes);
            const int note = r.child(r.record(QStringLiteral("@I1@")), "NOTE");
            QVERIFY(note >= 0);
            QCOMPARE(r.node(note).value, text);
            // The last record's line number equals the number of lines written, so each line end
            // counts once, the two-byte ones too.
            QCOMPARE(r.node(r.records().last()).line, int(w.bytes().count('\n')));
        }
        // A value shaped like a record id, "@U1@", is read as a child of HEAD rather than refused.
        const int pointer = read("0 HEAD\n1 SUBM @U1@\n0 TRLR\n").child(0, "SUBM");
        QVERIFY(pointer > 0);
    }

    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("no header") << QByteArray("0 @I1@ INDI\n0 TRLR\n") << "line 1: a GEDCOM file starts with \"0 HEAD\"";
        QTest::newRow("no level") << QByteArray("0 HEAD\nNAME x\n0 TRLR\n") << "line 2: it does not start with a level";
        QTest::newRow("level jump") << QByteArray("0 HEAD\n2 VERS 5\n0 TRLR\n") << "line 2: level 2 follows level 0";
        QTest::newRow("bad tag") << QByteArray("0 HEAD\n1 N%ME x\n0 TRLR\n") << "line 2: it has no tag";
        QTest::newRow("cut off") << QByteArray("0 HEAD\n0 @I1@ INDI\n1 NAME Jo") << "does not end with \"0 TRLR\"";
        QTest::newRow("after the end") << QByteArray("0 HEAD\n0 TRLR\n0 @I1@ INDI\n") << "line 3: there is more after";
        QTest::newRow("two records, one name") << QByteArray("0 HEAD\n0 @I1@ INDI\n0 @I1@ INDI\n0 TRLR\n")
                                               << "line 3: a second record is called @I1@";
        QTest::newRow("not UTF-8") << QByteArray("0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME M\xFCller\n0 TRLR\n")
                                   << "line 4: it holds bytes that are not UTF-8";
        QTest::newRow("ANSEL with non-ASCII") << QByteArray("0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 NAME M\xC3\xBCller\n0 TRLR\n")
                                              << "line 4: the file says its characters are ANSEL";
        // The length is given because the bytes hold zeros, which would otherwise end the literal
        // early.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE" "0\0 \0H\0E\0A\0D\0", 14) << "it is in UTF-16";
        QTest::newRow("control character") << QByteArray("0 HEAD\n1 NOTE a\x01z\n0 TRLR\n") << "line 2: it holds a control";
        QTest::newRow("a long line") << QByteArray("0 HEAD\n1 NOTE " + QByteArray(40000, 'x') + "\n0 TRLR\n")
                                     << "line 2: the line is longer than 32768 bytes";
        QTest::newRow("deeper than 99") << [] {
            QByteArray f("0 HEAD\n");
            for (int level = 1; level <= 100; ++level)
                f += QByteArray::number(level) + " _X\n";
            return f + "0 TRLR\n";
        }() << "line 101: it does not start with a level";   // three digits
        QTest::newRow("empty") << QByteArray() << "it is empty";
    }
    void refusesWhatItCannotRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        try {
            read(file);
            QFAIL("read");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(error), qPrintable(e.message()));
        }
    }

    // A 100 MB line is refused after little more than the line bound was fetched.
    void boundsALineBeforeFetchingIt()
    {
        EndlessLine endless;
        TGedcomReader reader;
        try {
            reader.read(endless);
            QFAIL("read");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("line 2: the line is longer")), qPrintable(e.message()));
        }
        // 200 KiB leaves room for read-ahead past the 32768-byte bound but is far short of an
        // endless line.
        QVERIFY2(endless.fetched < 200 * 1024, QByteArray::number(endless.fetched).constData());
    }

    // A plain ASCII file may name any character set; UTF-8 text reads as UTF-8.
    void acceptsAsciiAndUtf8()
    {
        // Nodes are numbered in file order, so node 3 is NAME after HEAD, CHAR and INDI. A file
        // that names ANSEL but holds only ASCII is read.
        QCOMPARE(read("0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 NAME Jo /Doe/\n0 TRLR\n").node(3).value, QStringLiteral("Jo /Doe/"));
        QCOMPARE(read("0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Zo\xC3\xAB\n0 TRLR\n").node(3).value, QStringLiteral("Zoë"));
    }
};

QTEST_GUILESS_MAIN(TestGedcom)
#include "tst_gedcom.moc"
