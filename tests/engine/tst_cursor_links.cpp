/*
 * Tests how a detail cursor follows a master cursor through a TDataSource, which notices a
 * TDataSource sends, and how TMemTable sorts, searches and copies records. Each `_data` slot fills
 * the backend column from TestDb, and QTest then runs the test of the same name once for each
 * backend row. The `add` helper appends and posts one record at a time. The `column` helper reads
 * whole columns by row index with valueAt, so the expected lists are exactly the rows the cursor
 * shows, in its own order.
 */
#include "engine/EDatabaseError.h"
#include "engine/TDataSource.h"
#include "engine/TMemTable.h"
#include "support/TestDb.h"

#include <QSignalSpy>
#include <QTest>

// Cursors that follow other cursors (master and detail), the notices data sources send,
// and the memory table.
class TestCursorLinks : public QObject
{
    Q_OBJECT

    static void add(TTable *t, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        // Each call posts exactly one record, and any field not named keeps whatever value append
        // gives it.
        t->append();
        for (const auto &[field, value] : values)
            t->fieldByName(QLatin1String(field))->setValue(value);
        t->post();
    }

    static QList<int> column(TTable *t, const char *field)
    {
        QList<int> out;
        // The field index is looked up once and then used for every row from 0 to rowCount()-1.
        const int f = t->fieldByName(QLatin1String(field))->index();
        for (int row = 0; row < t->rowCount(); ++row)
            out << t->valueAt(row, f).toInt();
        return out;
    }

private slots:
    // An empty data slot like this one makes the test below run once for each backend that TestDb
    // lists.
    void masterDetail_data() { TestDb::addBackendRows(); }
    void masterDetail()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *images = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        TTable *people = t->table(QStringLiteral("People"), QStringLiteral("ById"));
        // The false argument goes with the open() call further down: this table is opened only
        // after its master source and master fields are set.
        TTable *inPicture = t->table(QStringLiteral("ImagePeople"), QStringLiteral("ByImageSeqPerson"), false);
        for (int i = 0; i < 3; ++i) {
            add(images, {{"Title", QStringLiteral("P%1").arg(i + 1)}});
            // ImageId is 3 - i, so the first person points to image 3 and the last person points
            // to image 1, which is what the portrait checks expect.
            add(people, {{"LastName", QStringLiteral("L%1").arg(i + 1)}, {"ImageId", 3 - i}});
        }
        TTable *writer = t->table(QStringLiteral("ImagePeople"));
        // Image 3's rows are written as sequence 2 and then sequence 1, so the index's order, not
        // the insertion order, makes 13 come before 14.
        for (auto [image, seq, person] : {std::tuple{1, 1, 10}, {1, 2, 11}, {2, 1, 12}, {3, 2, 14}, {3, 1, 13}})
            add(writer, {{"ImageId", image}, {"SequenceNum", seq}, {"PersonId", person}});

        TDataSource imagesSource, peopleSource;
        imagesSource.setDataSet(images);
        peopleSource.setDataSet(people);
        inPicture->setMasterSource(&imagesSource);
        // The master field Id of images is matched against the first index field of
        // ImageSeqPerson, which is ImageId.
        inPicture->setMasterFields(QStringLiteral("Id"));
        inPicture->open();

        images->first();
        QCOMPARE(column(inPicture, "PersonId"), (QList<int>{10, 11}));
        images->next();
        QCOMPARE(column(inPicture, "PersonId"), (QList<int>{12}));
        images->next();
        QCOMPARE(column(inPicture, "PersonId"), (QList<int>{13, 14}));  // in sequence order

        // A new detail record takes the master's id.
        inPicture->append();
        // Images is still on its third record, so the new detail row gets ImageId 3 before any
        // field is set.
        QCOMPARE(inPicture->fieldByName(QStringLiteral("ImageId"))->asInteger(), 3);
        inPicture->fieldByName(QStringLiteral("SequenceNum"))->setValue(3);
        inPicture->fieldByName(QStringLiteral("PersonId"))->setValue(15);
        inPicture->post();
        QCOMPARE(column(inPicture, "PersonId"), (QList<int>{13, 14, 15}));

        // While the master inserts, its new record has no id: no details.
        images->append();
        // The master's appended record has no Id yet, so the detail shows no rows; cancel brings
        // back image 3's details.
        QVERIFY(inPicture->isEmpty());
        images->cancel();
        QCOMPARE(column(inPicture, "PersonId"), (QList<int>{13, 14, 15}));

        // While the master's controls are disabled the detail stays; it catches up after.
        images->disableControls();
        // Moving the master while its controls are disabled does not refresh the detail;
        // enableControls then syncs it to image 1.
        images->first();
        QCOMPARE(column(inPicture, "PersonId"), (QList<int>{13, 14, 15}));
        images->enableControls();
        QCOMPARE(column(inPicture, "PersonId"), (QList<int>{10, 11}));

        // The picture table following a person's portrait: the master field and the master
        // source change at run time.
        TTable *portrait = t->table(QStringLiteral("Images"), QStringLiteral("ByID"), false);
        portrait->setMasterSource(&peopleSource);
        portrait->setMasterFields(QStringLiteral("ImageId"));
        portrait->open();
        people->first();
        // The first person has ImageId 3, and the last person has ImageId 1.
        QCOMPARE(column(portrait, "Id"), (QList<int>{3}));
        people->last();
        QCOMPARE(column(portrait, "Id"), (QList<int>{1}));
        people->edit();
        people->fieldByName(QStringLiteral("ImageId"))->clear();
        // Clearing the master field during an edit already empties the detail, before any post.
        QVERIFY(portrait->isEmpty());  // follows the field as it is edited
        people->cancel();
        QCOMPARE(column(portrait, "Id"), (QList<int>{1}));
        portrait->setMasterFields(QStringLiteral("Id"));
        // Linked by the person's own Id instead, the last person (Id 3) selects image 3.
        QCOMPARE(column(portrait, "Id"), (QList<int>{3}));
        portrait->setMasterSource(nullptr);
        // With no master source the table shows all three images.
        QCOMPARE(portrait->recordCount(), 3);
        people->close();
        portrait->setMasterSource(&peopleSource);
        QVERIFY(portrait->isEmpty());  // a closed master holds nothing
    }

    void dataSourceNotices_data() { TestDb::addBackendRows(); }
    void dataSourceNotices()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *cats = t->table(QStringLiteral("Category"), QStringLiteral("ById"));
        add(cats, {{"Description", QStringLiteral("Weddings")}});
        add(cats, {{"Description", QStringLiteral("Holidays")}});
        TDataSource source;
        source.setDataSet(cats);
        QSignalSpy data(&source, &TDataSource::dataChanged);
        QSignalSpy state(&source, &TDataSource::stateChanged);
        TField *description = cats->fieldByName(QStringLiteral("Description"));

        cats->first();
        // The second first() does not move the cursor, so only one dataChanged is counted; a null
        // field argument means the whole record changed.
        cats->first();  // already there: nothing
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.takeFirst().at(0).value<TField *>(), nullptr);

        cats->edit();
        // edit() sends a state notice; the field change below sends dataChanged with that field.
        QCOMPARE(state.count(), 1);
        description->setValue(QStringLiteral("Weddings 1950s"));
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.takeFirst().at(0).value<TField *>(), description);  // a field change
        cats->post();
        QCOMPARE(state.count(), 2);
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.takeFirst().at(0).value<TField *>(), nullptr);  // a record change

        // Disabled controls hear nothing until enabled, then one record change.
        cats->disableControls();
        // Disabling is counted: the first enableControls leaves notices held back, and only the
        // second one releases them.
        cats->disableControls();
        cats->next();
        cats->edit();
        cats->cancel();
        cats->enableControls();
        QCOMPARE(data.count(), 0);
        cats->enableControls();
        QCOMPARE(data.count(), 1);
        // The next, edit and cancel state changes arrive as a single added notice once enabled.
        QCOMPARE(state.count(), 3);  // the state changes, folded into one
        data.clear();
        state.clear();

        // A disabled source hears nothing; enabling it sends the current state.
        source.setEnabled(false);
        cats->first();
        QCOMPARE(data.count(), 0);
        source.setEnabled(true);
        // Re-enabling the source sends one data notice and one state notice for the current
        // record, even with no change in between.
        QCOMPARE(data.count(), 1);
        QCOMPARE(state.count(), 1);

        // Controls write their pending edits when asked, just before a post.
        QObject::connect(&source, &TDataSource::updateData, cats,
                         [&] { description->setValue(QStringLiteral("from the control")); });
        cats->edit();
        cats->post();
        QCOMPARE(description->asString(), QStringLiteral("from the control"));
    }

    void memoryTable()
    {
        TMemTable people;
        people.setObjectName(QStringLiteral("people"));
        people.setFieldDefs({{QStringLiteral("Id"), TFieldType::Int32, 0},
                             {QStringLiteral("DisplayName"), TFieldType::Text, 80},
                             {QStringLiteral("Notes"), TFieldType::Memo, 0}});
        // The index on DisplayName orders rows case-insensitively, so "SMITH, Alice" sorts before
        // "smith, John".
        people.setIndexFieldName(QStringLiteral("DisplayName"));
        people.open();
        int id = 0;
        for (const char *name : {"smith, John", "Adams, Zoe", "Müller, Anna", "SMITH, Alice"}) {
            people.append();
            people.fieldByName(QStringLiteral("Id"))->setValue(++id);
            people.fieldByName(QStringLiteral("DisplayName"))->setValue(QString::fromUtf8(name));
            people.fieldByName(QStringLiteral("Notes"))->setValue(QStringLiteral("note %1").arg(id));
            people.post();
        }
        QStringList order;
        for (people.first(); !people.eof(); people.next())
            order << people.fieldByName(QStringLiteral("DisplayName"))->asString();
        QCOMPARE(order, (QStringList{"Adams, Zoe", "Müller, Anna", "SMITH, Alice", "smith, John"}));
        // The third argument lets the lowercase prefix "mü" match "Müller, Anna", the third record
        // appended, which has note 3.
        QVERIFY(people.locate(QStringLiteral("DisplayName"), QStringLiteral("mü"), true));
        QCOMPARE(people.fieldByName(QStringLiteral("Notes"))->asString(), QStringLiteral("note 3"));
        // The key lookup ignores case, so "smith, john" finds Id 1.
        QVERIFY(people.findKey({QStringLiteral("smith, john")}));
        QCOMPARE(people.fieldByName(QStringLiteral("Id"))->asInteger(), 1);
        people.deleteRecord();
        QCOMPARE(people.recordCount(), 3);
        QVERIFY(people.invariantViolation().isEmpty());

        // On this opened memory table, adding a calculated field throws EDatabaseError.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, people.addCalcField(QStringLiteral("Shout"), TFieldType::Text, 80));
    }

    void memoryCopyOfATable_data() { TestDb::addBackendRows(); }
    void memoryCopyOfATable()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *people = t->table(QStringLiteral("People"), QStringLiteral("ById"), false);
        people->setFieldNames({QStringLiteral("Id"), QStringLiteral("DisplayName")});
        people->addCalcField(QStringLiteral("Upper"), TFieldType::Text, 80);
        people->onCalcFields = [](TDataSet &ds) {
            ds.fieldByName(QStringLiteral("Upper"))->setValue(ds.fieldByName(QStringLiteral("DisplayName"))->asString().toUpper());
        };
        people->open();
        add(people, {{"DisplayName", QStringLiteral("Smith, John")}});
        add(people, {{"DisplayName", QStringLiteral("Adams, Zoe")}});
        TMemTable copy;
        copy.setIndexFieldName(QStringLiteral("DisplayName"));
        // loadFrom copies the calculated field Upper as a plain stored field, which gives 3
        // fields; the DisplayName index puts Adams first.
        copy.loadFrom(*people);
        QCOMPARE(copy.fieldCount(), 3);
        QCOMPARE(copy.recordCount(), 2);
        copy.first();
        QCOMPARE(copy.fieldByName(QStringLiteral("Upper"))->asString(), QStringLiteral("ADAMS, ZOE"));
        QVERIFY(!copy.fieldByName(QStringLiteral("Upper"))->isCalculated());
        add(people, {{"DisplayName", QStringLiteral("Baker, Ann")}});
        // Reloading gives 3 records, not 2 + 3, so the earlier copy is discarded.
        copy.loadFrom(*people);  // a fresh copy replaces the old one
        QCOMPARE(copy.recordCount(), 3);
    }
};

// Generates a main() that runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestCursorLinks)
#include "tst_cursor_links.moc"
