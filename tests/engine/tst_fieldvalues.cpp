/*
 * Tests the value rules in FieldValues: text ordering, in both the QString form and the UTF-8 byte
 * form the local backend uses, cutting text to a field's length, integer range checks, and
 * converting dates to and from their stored text and ordering them. The text and integer cases are
 * table-driven, with `_data` slots supplying the rows; the date tests walk their own lists.
 */
#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"

#include <QTest>

// Value rules every backend and cursor relies on.
class TestFieldValues : public QObject
{
    Q_OBJECT

private slots:
    // Expected is the sign of compareText(a, b). Case is ignored, and base letters are compared
    // before accents. So "Mä" < "Mz", while "Muller" < "MÜLLER" is decided only by the accent.
    // Digits are compared one by one, so "10…" < "9…".
    void textOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("ascii") << "smith" << "SMITH" << 0;
        QTest::newRow("umlaut") << "Müller" << "MÜLLER" << 0;
        QTest::newRow("slashed o") << "Ørsted" << "ørsted" << 0;
        QTest::newRow("greek") << "Σοφία" << "ΣΟΦΊΑ" << 0;
        QTest::newRow("sharp s after ss") << "Straße" << "STRASSE" << 1;
        QTest::newRow("sharp s beside ss") << "Straße" << "Strassen" << -1;
        QTest::newRow("prefix first") << "Smith" << "smithson" << -1;
        QTest::newRow("order ignores case") << "adams" << "BAKER" << -1;
        QTest::newRow("accent beside its letter") << "Mä" << "Mz" << -1;
        QTest::newRow("umlaut before z") << "ärger" << "Zeller" << -1;
        QTest::newRow("capital umlaut before z") << "Öhman" << "zeller" << -1;
        QTest::newRow("accent is a difference") << "Muller" << "MÜLLER" << -1;
        // "Mullers" is longer in base letters, and that outranks the accent on ü, which gives -1.
        QTest::newRow("letters before accents") << "Müller" << "Mullers" << -1;
        QTest::newRow("later accent differs") << "Müller" << "Mülles" << -1;
        QTest::newRow("dotted capital i") << "istanbul" << "İstanbul" << -1;
        QTest::newRow("dotless i is a letter") << "ıstanbul" << "istanbul" << 1;
        QTest::newRow("space before letters") << "van der Berg" << "vanderberg" << -1;
        QTest::newRow("spaced names") << "van der Berg" << "Van Der Berg" << 0;
        QTest::newRow("digits one by one") << "10 Downing Street" << "9 Elms" << -1;
        QTest::newRow("digits before letters") << "9 Elms" << "aaron" << -1;
        QTest::newRow("punctuation before digits") << "~tilde" << "0" << -1;
        QTest::newRow("tilde before letters") << "~tilde" << "a" << -1;
        QTest::newRow("empty first") << "" << "-" << -1;
        // The character outside the basic plane compares equal to "A" here, even though it takes
        // two UTF-16 units.
        QTest::newRow("beyond the basic plane") << "a\U0001D400" << "AA" << 0;
        QTest::newRow("symbols before letters") << "a\U0001F600" << "a\U0001D400" << -1;
    }
    void textOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(FieldValues::compareText(a, b), expected);
        // Swapping the arguments must flip the sign, and compare and equal for Text must agree
        // with compareText.
        QCOMPARE(FieldValues::compareText(b, a), -expected);
        QCOMPARE(FieldValues::compare(TFieldType::Text, a, b), expected);
        QCOMPARE(FieldValues::equal(TFieldType::Text, a, b), expected == 0);
        // The local backend's collation must agree with the client, or records placed after
        // a post would land out of order.
        const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
        // The UTF-8 form takes a pointer and a byte length, so the sizes are cast to int.
        QCOMPARE(FieldValues::compareTextUtf8(ua.constData(), int(ua.size()), ub.constData(), int(ub.size())), expected);
        QCOMPARE(FieldValues::compareTextUtf8(ub.constData(), int(ub.size()), ua.constData(), int(ua.size())), -expected);
    }

    // Bytes that are not UTF-8 (written by another tool) read as U+FFFD on both sides.
    void malformedUtf8SortsAsTheClientReadsIt()
    {
        // The QString round trip turns each invalid byte into U+FFFD, so `replaced` is what a
        // client would read back.
        const QByteArray bad("Ab\xff\xfe", 4), replaced = QString::fromUtf8(bad).toUtf8();
        QCOMPARE(FieldValues::compareTextUtf8(bad.constData(), int(bad.size()), replaced.constData(), int(replaced.size())), 0);
        const QByteArray later("Abc");
        // The malformed bytes must sort against other text the same way their QString reading
        // does.
        QCOMPARE(FieldValues::compareTextUtf8(bad.constData(), int(bad.size()), later.constData(), int(later.size())),
                 FieldValues::compareText(QString::fromUtf8(bad), QString::fromUtf8(later)));
    }

    void textIsCutAtCharacters()
    {
        // A size of 5 counts characters, not UTF-16 units or bytes.
        const TFieldDef title{QStringLiteral("Title"), TFieldType::Text, 5};
        QCOMPARE(FieldValues::normalise(title, QStringLiteral("Photograph")).toString(), QStringLiteral("Photo"));
        QCOMPARE(FieldValues::normalise(title, QStringLiteral("Ørstedø")).toString(), QStringLiteral("Ørste"));
        // A character outside the basic plane is one character, never split in half.
        const QString emoji = QStringLiteral("ab\U0001F600cd\U0001F600");
        // "ab", the emoji and "cd" are five characters, so the cut comes before the second emoji
        // even though the first one takes two units.
        QCOMPARE(FieldValues::normalise(title, emoji).toString(), QStringLiteral("ab\U0001F600cd"));
        // A null value stays null instead of becoming an empty string.
        QVERIFY(FieldValues::normalise(title, QString()).isNull());
    }

    void integersAreRangeChecked_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<bool>("accepted");
        // Int8 accepts -128 to 127, and Int32 accepts values up to 2147483647; each case one step
        // past a limit must be rejected.
        QTest::newRow("int8 max") << int(TFieldType::Int8) << 127LL << true;
        QTest::newRow("int8 min") << int(TFieldType::Int8) << -128LL << true;
        QTest::newRow("int8 over") << int(TFieldType::Int8) << 128LL << false;
        QTest::newRow("int8 under") << int(TFieldType::Int8) << -129LL << false;
        QTest::newRow("int32 max") << int(TFieldType::Int32) << 2147483647LL << true;
        QTest::newRow("int32 over") << int(TFieldType::Int32) << 2147483648LL << false;
    }
    void integersAreRangeChecked()
    {
        QFETCH(int, type);
        QFETCH(qlonglong, value);
        QFETCH(bool, accepted);
        const TFieldDef def{QStringLiteral("SequenceNum"), TFieldType(type), 0};
        bool ok = true;
        try {
            // An accepted value comes back unchanged, and a rejected one throws an error whose
            // message names the field.
            QCOMPARE(FieldValues::normalise(def, value).toLongLong(), value);
        } catch (const EDatabaseError &e) {
            ok = false;
            QVERIFY(e.message().contains(QLatin1String("SequenceNum")));
        }
        QCOMPARE(ok, accepted);
    }

    void datesRoundTripAndSort()
    {
        // A millisecond part is used so the round trip has to keep sub-second precision.
        const QDateTime old(QDate(1899, 12, 30), QTime(23, 59, 58, 120));
        const QDateTime recent(QDate(2001, 2, 3), QTime(4, 5, 6));
        // Dates carry no time zone: the wall-clock value comes back as it went in.
        const TFieldDef when{QStringLiteral("Date"), TFieldType::DateTime, 0};
        const QVariant stored = FieldValues::normalise(when, old);
        QCOMPARE(FieldValues::dateFromStorage(FieldValues::dateToStorage(stored.toDateTime())), stored.toDateTime());
        QCOMPARE(FieldValues::toClient(TFieldType::DateTime, stored).toDateTime(), old);
        // The stored text forms compare in date order.
        QVERIFY(FieldValues::dateToStorage(old) < FieldValues::dateToStorage(recent));
        // One, three or five fractional digits, with either a space or T as the separator, all
        // read as 500 ms.
        for (const char *text : {"2001-02-03 04:05:06.5", "2001-02-03T04:05:06.500", "2001-02-03 04:05:06.50000"})
            QCOMPARE(FieldValues::dateFromStorage(QString::fromLatin1(text)).time(), QTime(4, 5, 6, 500));
        QCOMPARE(FieldValues::dateFromStorage(u"1950-10-01").date(), QDate(1950, 10, 1));
        QVERIFY(!FieldValues::dateFromStorage(u"1950-13-01").isValid());
        QVERIFY(!FieldValues::dateFromStorage(u"1950-10-01 25:00").isValid());
        // A null value sorts before any date.
        QCOMPARE(FieldValues::compare(TFieldType::DateTime, QVariant(), stored), -1);  // nulls first
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, FieldValues::normalise(when, QStringLiteral("next Tuesday")));
    }

    // A server's dates outside the years 1 to 9999 are read as dates, come back in the
    // server's words, and sort before or after every date of those years.
    void serverDatesOutsideTheProgramsYears()
    {
        // The list is in ascending order. Each entry must parse, write back as the same text, and
        // compare below the entry after it.
        const QStringList ordered{QStringLiteral("-infinity"), QStringLiteral("0044-03-15 12:00:00 BC"),
                                  QStringLiteral("0001-12-31 00:00:00 BC"), QStringLiteral("0001-01-01 00:00:00.000"),
                                  QStringLiteral("9999-12-31 23:59:59.999"), QStringLiteral("20000-01-01 00:00:00.25"),
                                  QStringLiteral("infinity")};
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            const QDateTime date = FieldValues::dateFromStorage(ordered[i]);
            QVERIFY2(date.isValid(), qPrintable(ordered[i]));
            QCOMPARE(FieldValues::dateToStorage(date), ordered[i]);
            if (i > 0)
                QCOMPARE(FieldValues::compare(TFieldType::DateTime, FieldValues::dateFromStorage(ordered[i - 1]), date), -1);
        }
        // The year is -44 because QDate has no year 0, so 1 BC is year -1.
        QCOMPARE(FieldValues::dateFromStorage(u"0044-03-15 BC").date(), QDate(-44, 3, 15));
        // All of these are rejected: year 0000, 30 February, a three-digit year, a seven-digit
        // year, trailing text after infinity, and month 13.
        for (const char *text : {"0000-01-01", "1950-02-30 BC", "123-01-01", "1234567-01-01", "infinityx", "2000-13-01 BC"})
            QVERIFY2(!FieldValues::dateFromStorage(QString::fromLatin1(text)).isValid(), text);
    }
};

QTEST_GUILESS_MAIN(TestFieldValues)
#include "tst_fieldvalues.moc"
