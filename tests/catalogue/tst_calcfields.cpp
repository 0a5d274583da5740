/*
 * Tests the calculated fields that the catalogue's tables fill in themselves, and the checks a
 * record must pass before it is written. Each test gets a fresh TMainData opened on a new numbered
 * subfolder of one temporary directory, so no test sees another test's rows. The helpers append
 * and post a person or a picture and return the Id the table assigned. The tests then write link
 * rows (people in a picture, pictures of a person, history events) and read back the derived
 * names, titles and descriptions, including what each shows when the linked record is absent.
 */
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "platform/system/FileFacts.h"
#include "support/ExpectError.h"
#include "support/RecordingPrompter.h"

#include <QTemporaryDir>
#include <QTest>

// The calculated fields of the catalogue's table components and the rules of its records.
class TestCalcFields : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the tests so far; init names each test's database folder after it, giving 1, 2, 3 and
    // so on.
    int m_count = 0;
    // Passed to each TMainData by reference, so it must outlive m_data; because it is declared
    // before m_data, it is destroyed after it.
    RecordingPrompter m_prompter;
    std::unique_ptr<TMainData> m_data;

    // The display name is made when the person is written: "Last, First Middle".
    int addPerson(const QString &last, const QString &first, const QString &middle = {})
    {
        TTable *p = m_data->fftbPeople;
        p->append();
        p->fieldByName(QStringLiteral("LastName"))->setValue(last);
        p->fieldByName(QStringLiteral("FirstName"))->setValue(first);
        // An empty middle name leaves the field unset rather than writing an empty string to it.
        if (!middle.isEmpty())
            p->fieldByName(QStringLiteral("MiddleName"))->setValue(middle);
        p->post();
        // Read after post, so this is the Id the table assigned to the new row.
        return p->fieldByName(QStringLiteral("Id"))->asInteger();
    }

    int addPicture(const QString &title)
    {
        TTable *t = m_data->fftbImages;
        t->append();
        t->fieldByName(QStringLiteral("Title"))->setValue(title);
        t->post();
        return t->fieldByName(QStringLiteral("Id"))->asInteger();
    }

private slots:
    void init()
    {
        m_data = std::make_unique<TMainData>(m_prompter);
        // Incrementing m_count before the folder is named gives each test its own folder under the
        // same temporary directory; the path is passed on with a trailing separator.
        const QString folder = FileFacts::withTrailingSeparator(m_dir.filePath(QString::number(++m_count)));
        QDir().mkpath(folder);
        // If opening fails, the test fails in init and its body is not run.
        QVERIFY(m_data->OpenDatabase(true, folder, false, true, QString(), -1));
    }
    // Dropping the data closes this test's catalogue; the folders stay until m_dir is destroyed
    // with the test object.
    void cleanup() { m_data.reset(); }

    void peopleInAPicture()
    {
        const int john = addPerson(QStringLiteral("Smith"), QStringLiteral("John"));
        const int mary = addPerson(QStringLiteral("Jones"), QStringLiteral("Mary"));
        addPicture(QStringLiteral("Wedding"));
        TTable *inPicture = m_data->fftbImagePeople;
        int seq = 0;
        // No person has the Id 999, so the third link row points at nobody.
        for (int person : {john, mary, 999}) {
            inPicture->append();
            inPicture->fieldByName(QStringLiteral("SequenceNum"))->setValue(++seq);
            inPicture->fieldByName(QStringLiteral("PersonId"))->setValue(person);
            inPicture->post();
        }
        // valueAt reads by row and column index, so the column index is looked up once by name.
        const int name = inPicture->fieldByName(QStringLiteral("DisplayName"))->index();
        QCOMPARE(inPicture->valueAt(0, name).toString(), QStringLiteral("Smith, John"));
        QCOMPARE(inPicture->valueAt(1, name).toString(), QStringLiteral("Jones, Mary"));
        // A missing person shows as the text (unknown), not as an empty name.
        QCOMPARE(inPicture->valueAt(2, name).toString(), QStringLiteral("(unknown)"));

        // A person deleted from the people table shows as unknown.
        QVERIFY(m_data->fftbPeople->locate(QStringLiteral("Id"), mary));
        // The link row is not written again, yet its name reads as unknown after the person is
        // deleted.
        m_data->fftbPeople->deleteRecord();
        QCOMPARE(inPicture->valueAt(1, name).toString(), QStringLiteral("(unknown)"));

        // A 128th person does not fit the sequence number: refused, nothing written.
        inPicture->append();
        // Setting the value throws at once, so the refusal comes before post is reached.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, inPicture->fieldByName(QStringLiteral("SequenceNum"))->setValue(128));
        // cancel drops the half-made append, leaving only the three rows already posted.
        inPicture->cancel();
        QCOMPARE(inPicture->recordCount(), 3);
    }

    void printNames_data()
    {
        QTest::addColumn<QStringList>("parts");  // first, middle, last, suffix, nick
        QTest::addColumn<QString>("expected");
        QTest::newRow("everything") << QStringList{"John", "Lee", "Smith", "Jr", "Jack"} << "John Lee Smith Jr (Jack)";
        // With no first or middle name, the result still starts with the space before the last
        // name: Smith gives " Smith".
        QTest::newRow("last name only") << QStringList{"", "", "Smith", "", ""} << " Smith";
        QTest::newRow("first name only") << QStringList{"John", "", "", "", ""} << "John";
        // A nickname alone keeps both the leading space and its brackets.
        QTest::newRow("nickname only") << QStringList{"", "", "", "", "Jack"} << " (Jack)";
        // With no middle or last name, the suffix follows the first name after a single space.
        QTest::newRow("first and suffix") << QStringList{"Ann", "", "", "III", ""} << "Ann III";
    }
    void printNames()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, expected);
        // PrintDisplayName is computed on this lookup table, which is also the table these rows
        // are written to.
        TTable *p = m_data->fftbPeopleLookupName;
        p->append();
        const char *fields[] = {"FirstName", "MiddleName", "LastName", "SuffixName", "NickName"};
        // parts holds the five values in the order of fields; empty strings are written as given,
        // unlike in addPerson.
        for (int i = 0; i < 5; ++i)
            p->fieldByName(QLatin1String(fields[i]))->setValue(parts[i]);
        p->post();
        QCOMPARE(p->fieldByName(QStringLiteral("PrintDisplayName"))->asString(), expected);
        // The people list copies the calculated name as a plain value.
        QVERIFY(m_data->kbmPeopleLookupName->locate(QStringLiteral("Id"), p->fieldByName(QStringLiteral("Id"))->value()));
        QCOMPARE(m_data->kbmPeopleLookupName->fieldByName(QStringLiteral("PrintDisplayName"))->asString(), expected);
        // It is never computed on the people table itself.
        QVERIFY(m_data->fftbPeople->fieldByName(QStringLiteral("PrintDisplayName"))->isNull());
    }

    void picturesOfAPerson()
    {
        const int anna = addPerson(QStringLiteral("Berg"), QStringLiteral("Anna"));
        const int beach = addPicture(QStringLiteral("Beach"));
        // Rows are written through the update table but read from fftbPicturesForPerson, which the
        // test reads after positioning the people table on Anna.
        TTable *writer = m_data->fftbImagePeopleUpdate;
        // No picture has the Id 4242, so the second link points at nothing.
        for (auto [image, seq] : {std::pair{beach, 3}, {4242, 1}}) {
            writer->append();
            writer->fieldByName(QStringLiteral("ImageId"))->setValue(image);
            writer->fieldByName(QStringLiteral("SequenceNum"))->setValue(seq);
            writer->fieldByName(QStringLiteral("PersonId"))->setValue(anna);
            writer->post();
        }
        QVERIFY(m_data->fftbPeople->locate(QStringLiteral("Id"), anna));
        TTable *list = m_data->fftbPicturesForPerson;
        QCOMPARE(list->recordCount(), 2);
        QStringList titles;
        for (list->first(); !list->eof(); list->next())
            titles << list->fieldByName(QStringLiteral("CalcTitle"))->asString();
        // Sorted so that the order the list returns rows in does not matter to the comparison.
        titles.sort();
        QCOMPARE(titles, (QStringList{"(?" "?)", "Beach (3)"}));
    }

    void historyEvents()
    {
        const int john = addPerson(QStringLiteral("Smith"), QStringLiteral("John"));
        // With these middle names the full display name is 45 characters long, "Jones, Mary
        // Elizabeth Catherine Margaret Anne", so the cut to 40 characters removes " Anne".
        const int mary = addPerson(QStringLiteral("Jones"), QStringLiteral("Mary"), QStringLiteral("Elizabeth Catherine Margaret Anne"));
        TTable *types = m_data->fftbEventType;
        types->append();
        types->fieldByName(QStringLiteral("Description"))->setValue(QStringLiteral("Wedding"));
        types->post();
        const int wedding = types->fieldByName(QStringLiteral("Id"))->asInteger();

        // Positioning the people table on John first means the new history row takes his Id as its
        // PersonId on append.
        QVERIFY(m_data->fftbPeople->locate(QStringLiteral("Id"), john));
        TTable *history = m_data->fftbHistory;
        history->append();
        QCOMPARE(history->fieldByName(QStringLiteral("PersonId"))->asInteger(), john);
        history->fieldByName(QStringLiteral("PartnerId"))->setValue(mary);
        // Posting without an event is refused with this message and the row stays in insert state,
        // so the same append can still be completed.
        EXPECT_ERROR(EDatabaseError, QStringLiteral("Event must have a value."), history->post());
        QCOMPARE(history->state(), TDataSetState::Insert);
        history->fieldByName(QStringLiteral("EventId"))->setValue(wedding);
        history->post();
        QCOMPARE(history->fieldByName(QStringLiteral("CalcEventDesc"))->asString(), QStringLiteral("Wedding"));
        // The partner's name is cut to the column's 40 characters.
        QCOMPARE(history->fieldByName(QStringLiteral("CalcPartnerDisplayName"))->asString(),
                 QStringLiteral("Jones, Mary Elizabeth Catherine Margaret"));
        history->edit();
        // No event type has the Id 77; it, like the cleared partner, leaves its calculated field
        // null rather than showing a placeholder.
        history->fieldByName(QStringLiteral("EventId"))->setValue(77);
        history->fieldByName(QStringLiteral("PartnerId"))->clear();
        history->post();
        QVERIFY(history->fieldByName(QStringLiteral("CalcEventDesc"))->isNull());
        QVERIFY(history->fieldByName(QStringLiteral("CalcPartnerDisplayName"))->isNull());
    }
};

QTEST_GUILESS_MAIN(TestCalcFields)
#include "tst_calcfields.moc"
