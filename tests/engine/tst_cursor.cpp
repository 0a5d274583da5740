/*
 * Tests the TTable cursor once per backend row that TestDb::addBackendRows supplies. Each slot
 * builds a fresh database with TestDb::make, opens cursors through t->table(table, index), fills
 * them with append and post, and then checks the cursor's behaviour against known rows: navigation
 * flags, index order, key search, ranges, filters, deletion, AutoInc numbering, event order,
 * bookmarks shared across two cursors, long-value reads and read-only refusal. The helpers
 * addImage and walk are used throughout, and walk always leaves the cursor at eof. Refused
 * operations are expected to raise EDatabaseError.
 */
#include "engine/EDatabaseError.h"
#include "support/ExpectError.h"
#include "support/TestDb.h"

#include <QTest>

// Cursor behaviour, run on both backends: navigation, order, searching, ranges, changes,
// AutoInc, bookmarks and long values.
class TestCursor : public QObject
{
    Q_OBJECT

    static QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }

    // Appends one Images record and posts it at once, so the record is stored before the caller
    // looks at it; the optional arguments are written only when given.
    static void addImage(TTable *t, const QString &title, const QDateTime &date, const QDateTime &submitted = {},
                         int submitter = 0)
    {
        t->append();
        t->fieldByName(QStringLiteral("Title"))->setValue(title);
        t->fieldByName(QStringLiteral("Date"))->setValue(date);
        // A default, invalid QDateTime means "not given": the field is left as append set it,
        // rather than being written as a null date.
        if (submitted.isValid())
            t->fieldByName(QStringLiteral("SubmittedDate"))->setValue(submitted);
        // Zero stands for "no submitter", so this helper can never store submitter id 0.
        if (submitter)
            t->fieldByName(QStringLiteral("SubmittedById"))->setValue(submitter);
        t->post();
    }

    // The values of one field, walking the cursor from First to Eof.
    static QStringList walk(TTable *t, const char *field)
    {
        QStringList out;
        // Starts at first() and stops at eof, so the cursor ends past the last record; tests that
        // read the current record afterwards must move it again.
        for (t->first(); !t->eof(); t->next())
            out << t->fieldByName(QLatin1String(field))->asString();
        return out;
    }

private slots:
    void longValuesOfManyRows_data() { TestDb::addBackendRows(); }
    void longValuesOfManyRows()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *images = t->table(QStringLiteral("Images"), QStringLiteral("ByDate"));
        for (int i = 0; i < 70; ++i) {   // more than one read's worth
            images->append();
            images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("P%1").arg(i));
            // Every seventh row (i = 0, 7, 14, …) gets no thumbnail, so the batch mixes null
            // values with arrays of 100 + i bytes, each filled with char(i).
            if (i % 7)
                images->fieldByName(QStringLiteral("Pic_Thumb"))->setAsBytes(QByteArray(100 + i, char(i)));
            images->post();
        }
        const int thumb = images->fieldByName(QStringLiteral("Pic_Thumb"))->index();
        QList<int> rows;
        // The rows are requested from last to first, so valuesAt must return its values in the
        // order asked for, not in stored order.
        for (int row = images->rowCount() - 1; row >= 0; row -= 1)
            rows << row;
        rows << 3 << 3;   // repeated rows too
        const QVariantList many = images->valuesAt(rows, thumb);
        QCOMPARE(many.size(), rows.size());
        // Each batched value must equal what a single-row valueAt returns for the same row,
        // including the null thumbnails.
        for (qsizetype i = 0; i < rows.size(); ++i)
            QCOMPARE(many[i], images->valueAt(rows[i], thumb));
    }

    void navigation_data() { TestDb::addBackendRows(); }
    void navigation()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *images = t->table(QStringLiteral("Images"), QStringLiteral("ByDate"));
        // An empty table reports bof and eof together; next() leaves it at eof, and recNo reports
        // 0.
        QVERIFY(images->isEmpty());
        QVERIFY(images->bof() && images->eof());
        images->next();
        QVERIFY(images->eof());
        QCOMPARE(images->recNo(), 0);

        addImage(images, QStringLiteral("Wedding"), day(1950, 6, 3));
        addImage(images, QStringLiteral("Christening"), day(1952, 1, 20));
        addImage(images, QStringLiteral("Emigration"), day(1921, 9, 1));
        QCOMPARE(images->recordCount(), 3);
        // Under ByDate the records come back in date order (1921, 1950, 1952), not in the order
        // they were added.
        QCOMPARE(walk(images, "Title"), (QStringList{"Emigration", "Wedding", "Christening"}));

        images->first();
        QVERIFY(images->bof());
        QVERIFY(!images->eof());
        // prior() on the first record stays put with bof set; recNo 1 shows that record numbers
        // start at 1.
        images->prior();
        QVERIFY(images->bof());
        QCOMPARE(images->recNo(), 1);
        images->last();
        // This cursor already reports eof when it stands on the last record, and the record is
        // still readable there.
        QVERIFY(images->eof());
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Christening"));
        images->next();
        QVERIFY(images->eof());
        QCOMPARE(images->recNo(), 3);
        // moveBy clamps at the start: from record 3, moving by -5 lands on record 1 with bof set.
        images->moveBy(-5);
        QVERIFY(images->bof());
        QCOMPARE(images->recNo(), 1);
        images->setRecNo(2);
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Wedding"));
        // Positional access matches the walk and leaves the cursor alone.
        const int title = images->fieldByName(QStringLiteral("Title"))->index();
        // valueAt counts rows from 0 while recNo counts from 1, so row 0 is Emigration (record 1)
        // and row 2 is Christening (record 3).
        QCOMPARE(images->valueAt(0, title).toString(), QStringLiteral("Emigration"));
        QCOMPARE(images->valueAt(2, title).toString(), QStringLiteral("Christening"));
        QCOMPARE(images->recNo(), 2);
        // The cursor's own consistency check must report nothing after all these moves.
        QVERIFY(images->invariantViolation().isEmpty());
    }

    void ordersAndIndexes_data() { TestDb::addBackendRows(); }
    void ordersAndIndexes()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *images = t->table(QStringLiteral("Images"), QStringLiteral("ByDate"));
        addImage(images, QStringLiteral("beach"), day(1990, 7, 1), day(2020, 1, 1), 1);
        addImage(images, QStringLiteral("Attic"), day(1890, 1, 1), day(2022, 5, 1), 2);
        addImage(images, QStringLiteral("Cabin"), day(1990, 7, 1), day(2021, 3, 1), 1);
        // Baptism gets an invalid date, which checks where an unknown date sorts.
        addImage(images, QStringLiteral("Baptism"), QDateTime(), day(2022, 5, 1), 3);

        // Dates sort as dates, an unknown date first, ties broken by title without case.
        QCOMPARE(walk(images, "Title"), (QStringList{"Baptism", "Attic", "beach", "Cabin"}));

        // Changing the index keeps the current record.
        images->first();
        images->next();
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Attic"));
        images->setIndexName(QStringLiteral("ByTitle"));
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Attic"));
        // ByTitle ignores case, so lowercase "beach" sorts between Baptism and Cabin instead of
        // after them.
        QCOMPARE(walk(images, "Title"), (QStringList{"Attic", "Baptism", "beach", "Cabin"}));

        // The descending index lists the latest submissions first; equal dates by
        // submitter, also descending.
        images->setIndexName(QStringLiteral("BySubmittedDateSubmId"));
        // Submitted dates, latest first: 2022-05 (Attic, submitter 2; Baptism, submitter 3), then
        // 2021-03 Cabin, then 2020-01 beach; the tie in 2022-05 puts submitter 3 first.
        QCOMPARE(walk(images, "Title"), (QStringList{"Baptism", "Attic", "Cabin", "beach"}));

        // An order by leading fields picks the index that starts with them.
        images->setIndexFieldNames(QStringLiteral("Title"));
        // "Title" matches the leading field of ByTitle, so the order is the case-ignoring title
        // order again.
        QCOMPARE(walk(images, "Title"), (QStringList{"Attic", "Baptism", "beach", "Cabin"}));

        // The order in which records were stored.
        TTable *natural = t->table(QStringLiteral("Images"));
        // With no index name the cursor lists the records in the order they were stored.
        QCOMPARE(walk(natural, "Title"), (QStringList{"beach", "Attic", "Cabin", "Baptism"}));

        // An index name the table does not define raises EDatabaseError.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, images->setIndexName(QStringLiteral("ByColour")));
    }

    void searching_data() { TestDb::addBackendRows(); }
    void searching()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *people = t->table(QStringLiteral("People"), QStringLiteral("ByName"));
        // The non-ASCII capitals Ü and Ø check that case folding goes beyond ASCII, and the two
        // Smiths check which record a partial key reaches.
        struct P { const char *last, *first; } names[] = {
            {"Müller", "Anna"}, {"Ørsted", "Hans"}, {"Smith", "John"}, {"Smith", "Alice"}, {"Adams", "Zoe"}};
        for (const P &p : names) {
            people->append();
            people->fieldByName(QStringLiteral("LastName"))->setValue(QString::fromUtf8(p.last));
            people->fieldByName(QStringLiteral("FirstName"))->setValue(QString::fromUtf8(p.first));
            people->post();
        }
        auto current = [&] {
            return people->fieldByName(QStringLiteral("FirstName"))->asString() + QLatin1Char(' ')
                   + people->fieldByName(QStringLiteral("LastName"))->asString();
        };
        // A partial key finds the first match in index order, whatever the case.
        QVERIFY(people->findKey({QStringLiteral("SMITH")}));
        // Alice comes before John under ByName, so a key on the last name alone lands on her.
        QCOMPARE(current(), QStringLiteral("Alice Smith"));
        QVERIFY(people->findKey({QStringLiteral("smith"), QStringLiteral("john")}));
        QCOMPARE(current(), QStringLiteral("John Smith"));
        QVERIFY(people->findKey({QStringLiteral("MÜLLER")}));
        QCOMPARE(current(), QStringLiteral("Anna Müller"));
        QVERIFY(people->findKey({QStringLiteral("ørsted")}));
        QCOMPARE(current(), QStringLiteral("Hans Ørsted"));
        // A miss stays where it was.
        QVERIFY(!people->findKey({QStringLiteral("Jones")}));
        QCOMPARE(current(), QStringLiteral("Hans Ørsted"));

        // Exact integer key on the id index.
        people->setIndexName(QStringLiteral("ById"));
        // Ids were assigned in posting order (Müller 1, Ørsted 2, John Smith 3), so id 3 is John
        // Smith.
        QVERIFY(people->findKey({3}));
        QCOMPARE(current(), QStringLiteral("John Smith"));
        QVERIFY(!people->findKey({42}));
        // A text key that cannot become the integer id counts as a miss and raises no error.
        QVERIFY(!people->findKey({QStringLiteral("not a number")}));

        // With the third argument true, the prefix "ad" finds Adams regardless of case.
        QVERIFY(people->locate(QStringLiteral("LastName"), QStringLiteral("ad"), true));
        QCOMPARE(current(), QStringLiteral("Zoe Adams"));
        // With the default arguments, the full value "HANS" still finds Hans regardless of case.
        QVERIFY(people->locate(QStringLiteral("FirstName"), QStringLiteral("HANS")));
        QCOMPARE(current(), QStringLiteral("Hans Ørsted"));
    }

    void ranges_data() { TestDb::addBackendRows(); }
    void ranges()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *links = t->table(QStringLiteral("ImageCategory"));
        // Orders the link records by both fields, so the range bounds below compare against
        // ImageId first and CategoryId second.
        links->setIndexFieldNames(QStringLiteral("ImageId;CategoryId"));
        for (auto [image, category] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 3}, {3, 2}, {4, 1}}) {
            links->append();
            links->fieldByName(QStringLiteral("ImageId"))->setValue(image);
            links->fieldByName(QStringLiteral("CategoryId"))->setValue(category);
            links->post();
        }
        auto pairs = [&] {
            QStringList out;
            for (links->first(); !links->eof(); links->next())
                out << links->fieldByName(QStringLiteral("ImageId"))->asString() + QLatin1Char('/')
                           + links->fieldByName(QStringLiteral("CategoryId"))->asString();
            return out;
        };
        // One-field bounds include every pair whose ImageId lies from 2 to 3, both ends included:
        // 2/1, 2/3, 3/2.
        links->setRange({2}, {3});
        QCOMPARE(pairs(), (QStringList{"2/1", "2/3", "3/2"}));
        // Two-field bounds cut at the pair itself: 1/1 falls before 1/2, and 2/3 falls after 2/1.
        links->setRange({1, 2}, {2, 1});  // full keys
        QCOMPARE(pairs(), (QStringList{"1/2", "2/1"}));
        links->setRange({4}, {4});
        QCOMPARE(pairs(), (QStringList{"4/1"}));
        // A record stored outside the range leaves the cursor; one inside joins it.
        links->append();
        links->fieldByName(QStringLiteral("ImageId"))->setValue(9);
        links->fieldByName(QStringLiteral("CategoryId"))->setValue(9);
        links->post();
        // 9/9 lies outside 4..4, so after its post the range still shows only 4/1.
        QCOMPARE(pairs(), (QStringList{"4/1"}));
        links->append();
        links->fieldByName(QStringLiteral("ImageId"))->setValue(4);
        links->fieldByName(QStringLiteral("CategoryId"))->setValue(0);
        links->post();
        // 4/0 falls inside the range and sorts before 4/1.
        QCOMPARE(pairs(), (QStringList{"4/0", "4/1"}));
        links->cancelRange();
        // The six starting pairs plus 9/9 and 4/0 make 8 once the range is lifted.
        QCOMPARE(links->recordCount(), 8);

        // A range on a descending index runs from the later key to the earlier.
        TTable *images = t->table(QStringLiteral("Images"), QStringLiteral("BySubmittedDateSubmId"));
        for (int m = 1; m <= 5; ++m)
            addImage(images, QStringLiteral("M%1").arg(m), day(2000, 1, 1), day(2020, m, 1), 1);
        // On a descending index the start bound is the later date; of the five months, April down
        // to February remain.
        images->setRange({day(2020, 4, 1)}, {day(2020, 2, 1)});
        QCOMPARE(walk(images, "Title"), (QStringList{"M4", "M3", "M2"}));

        // Adding the same category to a picture twice is refused by the unique index.
        links->append();
        links->fieldByName(QStringLiteral("ImageId"))->setValue(1);
        links->fieldByName(QStringLiteral("CategoryId"))->setValue(1);
        // The duplicate 1/1 is refused on post, and the cursor stays in Insert with its buffer
        // kept; cancel discards it, so the count stays 8.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, links->post());
        QCOMPARE(links->state(), TDataSetState::Insert);
        links->cancel();
        QCOMPARE(links->recordCount(), 8);
    }

    void filter_data() { TestDb::addBackendRows(); }
    void filter()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *images = t->table(QStringLiteral("Images"), QStringLiteral("ByTitle"));
        for (const char *title : {"Alpha", "Beta", "Gamma", "Delta"})
            addImage(images, QLatin1String(title), day(2000, 1, 1));
        // The filter keeps only titles that contain a lowercase 'l'.
        images->setOnFilterRecord([](TDataSet &ds) {
            return ds.fieldByName(QStringLiteral("Title"))->asString().contains(QLatin1Char('l'));
        });
        QCOMPARE(images->recordCount(), 4);  // installed, not yet switched on
        images->setFiltered(true);
        // Alpha and Delta pass, Beta and Gamma do not; those that pass appear in ByTitle order.
        QCOMPARE(walk(images, "Title"), (QStringList{"Alpha", "Delta"}));
        // A posted record that fails the filter leaves the cursor.
        images->first();
        images->edit();
        // Aalborg still contains an 'l', so the edited record stays visible.
        images->fieldByName(QStringLiteral("Title"))->setValue(QStringLiteral("Aalborg"));
        images->post();
        QCOMPARE(walk(images, "Title"), (QStringList{"Aalborg", "Delta"}));
        images->first();
        images->edit();
        // Omega has no 'l', so after the post the record drops out of the filtered walk.
        images->fieldByName(QStringLiteral("Title"))->setValue(QStringLiteral("Omega"));
        images->post();
        QCOMPARE(walk(images, "Title"), (QStringList{"Delta"}));
        images->setFiltered(false);
        // With the filter off, all four records show in title order, including the renamed Omega.
        QCOMPARE(walk(images, "Title"), (QStringList{"Beta", "Delta", "Gamma", "Omega"}));
    }

    void deletingMovesToTheNextRecord_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("deleteRow");
        QTest::addColumn<QString>("expected");
        for (const char *b : {"sqlite", "postgres"}) {
            // The current record after a delete: deleting A of A,B,C gives B; deleting B gives C;
            // deleting C, which has no successor, gives the new last record B; deleting the only
            // record leaves the table empty.
            QTest::addRow("%s first", b) << QString::fromLatin1(b) << 3 << 1 << "B";
            QTest::addRow("%s middle", b) << QString::fromLatin1(b) << 3 << 2 << "C";
            QTest::addRow("%s last", b) << QString::fromLatin1(b) << 3 << 3 << "B";
            QTest::addRow("%s only", b) << QString::fromLatin1(b) << 1 << 1 << "";
        }
    }
    void deletingMovesToTheNextRecord()
    {
        QFETCH(QString, backend);
        QFETCH(int, count);
        QFETCH(int, deleteRow);
        QFETCH(QString, expected);
        auto t = TestDb::make(backend);
        TTable *images = t->table(QStringLiteral("Images"), QStringLiteral("ByTitle"));
        for (int i = 0; i < count; ++i)
            addImage(images, QString(QLatin1Char(char('A' + i))), day(2000, 1, 1));
        images->setRecNo(deleteRow);
        images->deleteRecord();
        QCOMPARE(images->recordCount(), count - 1);
        // On an emptied table, asString returns an empty string, which is what the "only" row
        // expects.
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), expected);
        QCOMPARE(images->isEmpty(), expected.isEmpty());
        QVERIFY(images->invariantViolation().isEmpty());
        // A cursor opened afterwards confirms that the delete reached the stored table.
        TTable *fresh = t->table(QStringLiteral("Images"));
        QCOMPARE(fresh->recordCount(), count - 1);
    }

    void autoInc_data() { TestDb::addBackendRows(); }
    void autoInc()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *cats = t->table(QStringLiteral("Category"), QStringLiteral("ById"));
        // A negative argument leaves Id null; any other value is written before post. Returns the
        // Id after post, whether the counter assigned it or the record kept the given one.
        auto add = [&](int id) {
            cats->append();
            if (id >= 0)
                cats->fieldByName(QStringLiteral("Id"))->setValue(id);
            cats->fieldByName(QStringLiteral("Description"))->setValue(QStringLiteral("c"));
            cats->post();
            return cats->fieldByName(QStringLiteral("Id"))->asInteger();
        };
        QCOMPARE(add(-1), 1);    // null: assigned
        QCOMPARE(add(0), 2);     // 0: assigned
        QCOMPARE(add(10), 10);   // given: kept, counter untouched
        QCOMPARE(add(-1), 3);
        QCOMPARE(add(4), 4);     // taken ahead of the counter ...
        QCOMPARE(add(-1), 5);    // ... and skipped by it
        cats->raiseAutoInc(20);
        QCOMPARE(add(-1), 21);
        cats->raiseAutoInc(7);   // lower than the counter: no effect
        QCOMPARE(add(-1), 22);
        // The backend's counter for the Category definition holds the last assigned number, 22.
        QCOMPARE(t->db().backend().autoIncCounter(t->db().tableDef(QStringLiteral("Category"))), 22);
        // Another cursor on the same table shares the counter.
        TTable *other = t->table(QStringLiteral("Category"));
        other->append();
        other->post();
        // A second cursor posting with no Id continues the same counter, at 23.
        QCOMPARE(other->fieldByName(QStringLiteral("Id"))->asInteger(), 23);
    }

    void changesAndEvents_data() { TestDb::addBackendRows(); }
    void changesAndEvents()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        // The cursor is created unopened so that the calculated field can be added and EventId
        // made required before open; createFields must come first so that EventId exists to be
        // flagged.
        TTable *history = t->table(QStringLiteral("History"), QStringLiteral("ById"), false);
        history->addCalcField(QStringLiteral("Doubled"), TFieldType::Int32);
        history->createFields();
        history->fieldByName(QStringLiteral("EventId"))->setRequired(true);
        QStringList events;
        // Returns a handler that captures the event list by reference and the name by value, so
        // each event appends its own name.
        auto log = [&](const char *name) { return [&events, name](TDataSet &) { events << QLatin1String(name); }; };
        history->beforeInsert = log("beforeInsert");
        history->onNewRecord = [&](TDataSet &ds) {
            events << QStringLiteral("onNewRecord");
            ds.fieldByName(QStringLiteral("Notes"))->setValue(QStringLiteral("new"));
            // An event belongs to a person: the program refuses one without.
            ds.fieldByName(QStringLiteral("PersonId"))->setValue(1);
        };
        history->afterInsert = log("afterInsert");
        history->beforePost = log("beforePost");
        history->afterPost = log("afterPost");
        history->beforeDelete = log("beforeDelete");
        history->afterDelete = log("afterDelete");
        history->onCalcFields = [&](TDataSet &ds) {
            events << QStringLiteral("calc");
            const QVariant e = ds.fieldByName(QStringLiteral("EventId"))->value();
            if (!e.isNull())
                ds.fieldByName(QStringLiteral("Doubled"))->setValue(e.toInt() * 2);
        };
        history->open();
        // Drops whatever opening the table logged, so the next checks see only the insert's
        // events.
        events.clear();

        history->insert();
        QCOMPARE(events, (QStringList{"beforeInsert", "onNewRecord", "afterInsert"}));
        QCOMPARE(history->state(), TDataSetState::Insert);
        QVERIFY(!history->modified());  // values set by onNewRecord do not count as edits
        events.clear();
        // The required field refuses the post after beforePost ran; the record stays pending.
        EXPECT_ERROR(EDatabaseError, QStringLiteral("Field 'EventId' must have a value"), history->post());
        QCOMPARE(events, (QStringList{"beforePost"}));
        QCOMPARE(history->state(), TDataSetState::Insert);
        QCOMPARE(history->fieldByName(QStringLiteral("Notes"))->asString(), QStringLiteral("new"));
        events.clear();
        history->fieldByName(QStringLiteral("EventId"))->setValue(21);
        // The calculated field follows the pending buffer: 21 * 2 = 42 before anything is posted.
        QCOMPARE(history->fieldByName(QStringLiteral("Doubled"))->asInteger(), 42);  // calculated on the buffer
        history->post();
        // Only the first three entries are compared, because further calc events may follow
        // afterAfterPost.
        QCOMPARE(events.mid(0, 3), (QStringList{"calc", "beforePost", "afterPost"}));
        QCOMPARE(history->recordCount(), 1);
        QCOMPARE(history->fieldByName(QStringLiteral("Notes"))->asString(), QStringLiteral("new"));
        // A calculated field refuses a direct set, and in Browse state a stored field does too,
        // since no edit is active.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, history->fieldByName(QStringLiteral("Doubled"))->setValue(1));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, history->fieldByName(QStringLiteral("EventId"))->setValue(1));

        // Cancel restores; an edit posts only what changed.
        history->edit();
        history->fieldByName(QStringLiteral("EventId"))->setValue(5);
        history->cancel();
        // cancel puts back the posted 21 in place of the edited 5.
        QCOMPARE(history->fieldByName(QStringLiteral("EventId"))->asInteger(), 21);

        // Moving away posts a changed edit; an untouched insert is dropped.
        history->edit();
        history->fieldByName(QStringLiteral("PartnerId"))->setValue(7);
        history->refresh();
        QCOMPARE(history->state(), TDataSetState::Browse);
        // PartnerId still reads 7 after refresh, which shows the pending edit was posted and not
        // thrown away.
        QCOMPARE(history->fieldByName(QStringLiteral("PartnerId"))->asInteger(), 7);
        history->insert();
        history->first();
        // The untouched insert was dropped when first() moved away, so the count stays 1.
        QCOMPARE(history->recordCount(), 1);

        events.clear();
        history->deleteRecord();
        QCOMPARE(events, (QStringList{"beforeDelete", "afterDelete"}));
        QVERIFY(history->isEmpty());
        // Deleting on an empty table raises EDatabaseError.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, history->deleteRecord());
        // Edit on an empty table starts an insert.
        history->edit();
        QCOMPARE(history->state(), TDataSetState::Insert);
        history->cancel();
    }

    void bookmarksAndTwoCursors_data() { TestDb::addBackendRows(); }
    void bookmarksAndTwoCursors()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *a = t->table(QStringLiteral("Images"), QStringLiteral("ByTitle"));
        // Two cursors on the same table in different orders, each with its own current record.
        TTable *b = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        for (const char *title : {"Beach", "Garden", "Kitchen"})
            addImage(a, QLatin1String(title), day(2000, 1, 1));
        a->findKey({QStringLiteral("garden")});
        const TBookmark garden = a->bookmark();
        // The bookmark is turned into text here and parsed back later, so the position survives as
        // a string.
        const QString text = TDataSet::bookmarkToText(garden);

        // Each cursor has its own current record; b sees a's records at once.
        QCOMPARE(b->recordCount(), 3);
        b->last();
        QCOMPARE(b->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Kitchen"));
        QCOMPARE(a->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Garden"));

        // b inserts ahead of Garden and deletes Beach; a keeps Garden current and its bookmark.
        addImage(b, QStringLiteral("Attic"), day(2000, 1, 1));
        b->first();
        // Beach was stored first, so on ByID it has id 1.
        QVERIFY(b->findKey({1}));
        b->deleteRecord();
        QCOMPARE(a->recordCount(), 3);
        QCOMPARE(a->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Garden"));
        QCOMPARE(a->recNo(), 2);
        a->first();
        bool ok = false;
        // bookmarkFromText sets ok when the text parses, and the bookmark brings a back to Garden.
        QVERIFY(a->gotoBookmark(TDataSet::bookmarkFromText(text, &ok)));
        QVERIFY(ok);
        QCOMPARE(a->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Garden"));
        QCOMPARE(a->recNo(), 2);

        // Positioning one cursor on another's record.
        addImage(b, QStringLiteral("Zoo"), day(2000, 1, 1));
        // gotoCurrent puts a on b's current record, Zoo, which was just added through b.
        a->gotoCurrent(*b);
        QCOMPARE(a->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Zoo"));
        QCOMPARE(a->recordCount(), 4);

        // The bookmark of a deleted record goes nowhere.
        a->findKey({QStringLiteral("Beach")});
        // Beach was deleted through b, so a's search for it misses.
        QVERIFY(!a->findKey({QStringLiteral("Beach")}));
        // Kitchen was stored third, so it has id 3.
        b->findKey({3});
        const TBookmark kitchen = b->bookmark();
        b->deleteRecord();
        // Once its record is deleted, a bookmark is invalid for the other cursor too, and going to
        // it fails.
        QVERIFY(!a->bookmarkValid(kitchen));
        QVERIFY(!a->gotoBookmark(kitchen));
    }

    void longValues_data() { TestDb::addBackendRows(); }
    void longValues()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *images = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        // 3 MB plus 17 bytes, with a pattern that depends on the position and changes between
        // neighbouring 256-byte blocks, so any misplaced block would fail the comparison.
        QByteArray picture(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (int i = 0; i < picture.size(); ++i)
            picture[i] = char((i * 7 + i / 256) & 0xff);
        const QString notes = QStringLiteral("Großmutter's notes\n\t\"quoted\"; ünïcödé \U0001F600 and a NUL-free tail");
        images->append();
        images->fieldByName(QStringLiteral("Pic_Original"))->setAsBytes(picture);
        // The thumbnail starts with a zero byte, which checks that embedded zeros survive storage.
        images->fieldByName(QStringLiteral("Pic_Thumb"))->setAsBytes(QByteArray("\x00\x01\x02", 3));
        images->fieldByName(QStringLiteral("Notes"))->setValue(notes);
        images->post();
        for (int i = 0; i < 20; ++i) {
            images->append();
            images->fieldByName(QStringLiteral("Pic_Thumb"))->setAsBytes(QByteArray(1000, char(i)));
            images->post();
        }

        // Opening and walking a cursor reads no long value.
        TTable *fresh = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        // Snapshot of the backend's long-read counter; walking the fresh cursor must not move it.
        const qint64 before = t->db().backend().longReads();
        for (fresh->first(); !fresh->eof(); fresh->next())
            QVERIFY(fresh->fieldByName(QStringLiteral("Id"))->asInteger() > 0);
        QCOMPARE(t->db().backend().longReads(), before);

        fresh->first();
        QCOMPARE(fresh->fieldByName(QStringLiteral("Pic_Original"))->asBytes(), picture);
        QCOMPARE(fresh->fieldByName(QStringLiteral("Pic_Thumb"))->asBytes(), QByteArray("\x00\x01\x02", 3));
        QCOMPARE(fresh->fieldByName(QStringLiteral("Notes"))->asString(), notes);
        QVERIFY(fresh->fieldByName(QStringLiteral("Pic_Med"))->isNull());
        // One read a value; a server may say a value is null without a read of its own.
        const qint64 read = t->db().backend().longReads();
        QVERIFY2(read == before + 4 || read == before + 3, qPrintable(QString::number(read - before)));
        fresh->fieldByName(QStringLiteral("Pic_Original"))->asBytes();  // kept while on the record
        QCOMPARE(t->db().backend().longReads(), read);

        // Editing another field leaves the pictures as they were.
        fresh->edit();
        fresh->fieldByName(QStringLiteral("Title"))->setValue(QStringLiteral("Scan"));
        fresh->post();
        TTable *third = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        // A third cursor opened afterwards reads what is actually stored, not a buffer kept by
        // fresh.
        QCOMPARE(third->fieldByName(QStringLiteral("Pic_Original"))->asBytes(), picture);
        QCOMPARE(third->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Scan"));
        // Text longer than its field is cut.
        third->edit();
        third->fieldByName(QStringLiteral("Pic_Original_Ext"))->setValue(QStringLiteral("jpegXL"));
        third->post();
        // refresh rereads the record, so the cut value seen is the one the database holds:
        // "jpegXL" is stored as "jpegX".
        third->refresh();
        QCOMPARE(third->fieldByName(QStringLiteral("Pic_Original_Ext"))->asString(), QStringLiteral("jpegX"));
    }

    void readOnlyCursor_data() { TestDb::addBackendRows(); }
    void readOnlyCursor()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *writer = t->table(QStringLiteral("Category"));
        writer->append();
        writer->post();
        // Created unopened so that the read-only flag is set before open.
        TTable *reader = t->table(QStringLiteral("Category"), {}, false);
        reader->setReadOnly(true);
        reader->open();
        QVERIFY(!reader->canModify());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, reader->edit());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, reader->insert());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, reader->deleteRecord());
        // Raising the AutoInc counter also counts as a change and is refused.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, reader->raiseAutoInc(5));
        // After the refusals the cursor is still browsing and the one stored record is unchanged.
        QCOMPARE(reader->state(), TDataSetState::Browse);
        QCOMPARE(reader->recordCount(), 1);
    }
};

// Runs the tests without a GUI application, since no widgets are involved here.
QTEST_GUILESS_MAIN(TestCursor)
#include "tst_cursor.moc"
