#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/TDataSource.h"
#include "support/TestDb.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <functional>

// Live cursors, on both backends: what one cursor stores, every other cursor on the table
// shows at once, placed by its own order, range, master link and filter, with its current
// record and bookmarks kept; a rollback is undone in every cursor.
class TestLiveCursors : public QObject
{
    Q_OBJECT

    // How a cursor is set up; a twin opened the same way reads what is stored.
    struct Config
    {
        QString name;
        QString index;
        QString indexFields;
        QStringList fields;
        QVariantList rangeLow, rangeHigh;
        bool linked = false;          // follows the photographer cursor's current Id
        bool filtered = false;        // only pictures with an even photographer or none
    };

    static QList<Config> configs()
    {
        const QVariantList low{QDateTime(QDate(2001, 1, 1), QTime(0, 0))};
        const QVariantList high{QDateTime(QDate(2003, 12, 31), QTime(0, 0))};
        return {
            {"by id, all fields", "ByID", {}, {}, {}, {}, false, false},
            {"by title, three fields", "ByTitle", {}, {"Id", "Title", "Date"}, {}, {}, false, false},
            {"by date, a range", "ByDate", {}, {"Id", "Title", "Date", "Location"}, low, high, false, false},
            {"photographer's pictures", {}, "PhotographerId", {"Id", "Title", "PhotographerId"}, {}, {}, true, false},
            {"by location, filtered", "ByLocation", {}, {"Id", "Location", "PhotographerId", "Title"}, {}, {}, false, true},
            {"by submitter, descending", "BySubmittedDateSubmId", {}, {}, {}, {}, false, false},
        };
    }

    static bool evenPhotographer(TDataSet &ds)
    {
        const TField *f = ds.fieldByName(QStringLiteral("PhotographerId"));
        return f->isNull() || f->asInteger() % 2 == 0;
    }

    static bool oddPhotographer(TDataSet &ds)
    {
        const TField *f = ds.fieldByName(QStringLiteral("PhotographerId"));
        return !f->isNull() && f->asInteger() % 2 == 1;
    }

    static void addPicture(TTable *t, const QString &title, int photographer)
    {
        t->append();
        t->fieldByName(QStringLiteral("Title"))->setAsString(title);
        t->fieldByName(QStringLiteral("PhotographerId"))->setAsInteger(photographer);
        t->post();
    }

    // Moves `t` to the picture titled `title` and changes it there.
    static void change(TTable *t, const QString &title, const char *field, const QVariant &value)
    {
        QVERIFY2(t->locate(QStringLiteral("Title"), title), qPrintable(title));
        t->edit();
        t->fieldByName(QLatin1String(field))->setValue(value);
        t->post();
    }

    static QStringList titles(TTable &t)
    {
        QStringList out;
        const int title = t.fieldByName(QStringLiteral("Title"))->index();
        for (int row = 0; row < t.rowCount(); ++row)
            out << t.valueAt(row, title).toString();
        return out;
    }

    // `cursor` holds what a cursor set up by `c` and opened now holds, with `filter` as its
    // record filter (none: not filtered).
    static void compareWithTwin(TDatabase &db, TTable &cursor, Config c, TDataSet::FilterHandler filter)
    {
        c.filtered = false;
        TTable twin;
        setUp(twin, db, c, nullptr);
        if (filter) {
            twin.setOnFilterRecord(std::move(filter));
            twin.setFiltered(true);
        }
        QCOMPARE(rowsOf(cursor), rowsOf(twin));
        QCOMPARE(cursor.invariantViolation(), QString());
    }

    static void setUp(TTable &t, TDatabase &db, const Config &c, TDataSource *master)
    {
        t.setObjectName(c.name);
        t.setDatabase(&db);
        t.setTableName(QStringLiteral("Images"));
        if (!c.fields.isEmpty())
            t.setFieldNames(c.fields);
        if (!c.index.isEmpty())
            t.setIndexName(c.index);
        else
            t.setIndexFieldNames(c.indexFields);
        if (!c.rangeLow.isEmpty())
            t.setRange(c.rangeLow, c.rangeHigh);
        if (c.linked) {
            t.setMasterSource(master);
            t.setMasterFields(QStringLiteral("Id"));
        }
        if (c.filtered) {
            t.setOnFilterRecord(&TestLiveCursors::evenPhotographer);
            t.setFiltered(true);
        }
        t.open();
    }

    // Each row as "key: value|value|...", in order.
    static QStringList rowsOf(TTable &t)
    {
        QStringList rows;
        for (int row = 0; row < t.rowCount(); ++row) {
            QStringList values;
            for (const TField *f : t.fields())
                if (!isLongType(f->type()))
                    values << t.valueAt(row, f->index()).toString();
            rows << QStringLiteral("%1: %2").arg(t.bookmarkAt(row)).arg(values.join(QLatin1Char('|')));
        }
        return rows;
    }

    // Every cursor holds exactly what a cursor opened now the same way holds.
    static void compareWithTwins(TDatabase &db, const QList<TTable *> &cursors, TDataSource *master)
    {
        const QList<Config> cs = configs();
        for (int i = 0; i < cursors.size(); ++i) {
            TTable twin;
            setUp(twin, db, cs[i], master);
            QCOMPARE(rowsOf(*cursors[i]), rowsOf(twin));
            QCOMPARE(cursors[i]->invariantViolation(), QString());
        }
    }

    static QDateTime randomDate(QRandomGenerator &rng)
    {
        return QDateTime(QDate(1999 + int(rng.bounded(7)), 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28))),
                         QTime(int(rng.bounded(24)), 0));
    }

    static void setRandomField(TTable *t, QRandomGenerator &rng)
    {
        static const QStringList titles{"apple", "Apple", "APPLE", "Beach", "garden", "Zoo", "kitchen", "Attic"};
        static const QStringList places{"Lake", "lake", "Oslo", "Bergen", "Zurich"};
        const QList<TField *> &fields = t->fields();
        TField *f = fields[int(rng.bounded(fields.size()))];
        if (f->name() == QLatin1String("Id") || isLongType(f->type()))
            f = t->fieldByName(QStringLiteral("Title"));
        switch (rng.bounded(5)) {
        case 0:
            f->clear();
            return;
        default:
            break;
        }
        if (f->type() == TFieldType::Text)
            f->setAsString(f->name() == QLatin1String("Location") ? places[int(rng.bounded(places.size()))]
                                                                   : titles[int(rng.bounded(titles.size()))]);
        else if (f->type() == TFieldType::DateTime)
            f->setAsDateTime(randomDate(rng));
        else
            f->setAsInteger(1 + int(rng.bounded(4)));
    }

private slots:
    // Random posts, key changes and deletes through every cursor; after each, every cursor
    // equals a freshly opened twin and kept its current record if that still belongs to it.
    void everyCursorSeesEveryChange_data() { TestDb::addBackendRows(); }
    void everyCursorSeesEveryChange()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *people = t->table(QStringLiteral("People"), QStringLiteral("ById"));
        for (int i = 0; i < 4; ++i) {
            people->append();
            people->post();
        }
        people->first();
        people->next();   // photographer 2
        TDataSource master;
        master.setDataSet(people);

        QList<TTable *> cursors;
        std::vector<std::unique_ptr<TTable>> owned;
        for (const Config &c : configs()) {
            owned.push_back(std::make_unique<TTable>());
            setUp(*owned.back(), t->db(), c, &master);
            cursors << owned.back().get();
        }

        QRandomGenerator rng(20261213);
        const int steps = backend == QLatin1String("sqlite") ? 300 : 120;
        for (int step = 0; step < steps; ++step) {
            TTable *writer = cursors[int(rng.bounded(cursors.size()))];
            QHash<TTable *, TBookmark> current;
            for (TTable *c : std::as_const(cursors)) {
                if (!c->isEmpty())
                    c->setRecNo(1 + int(rng.bounded(c->recordCount())));
                current.insert(c, c->bookmark());
            }
            const int op = int(rng.bounded(10));
            TBookmark written = 0;
            if (op < 4 || writer->isEmpty()) {
                writer->append();
                for (int k = 0; k < 3; ++k)
                    setRandomField(writer, rng);
                writer->post();
                written = writer->bookmark();
            } else if (op < 8) {
                written = writer->bookmark();
                writer->edit();
                setRandomField(writer, rng);
                writer->post();
            } else {
                written = writer->bookmark();
                writer->deleteRecord();
            }
            // A filtered cursor switched off shows what it hid, as changed since; switched on
            // again it hides it again.
            for (int i = 0; i < cursors.size(); ++i) {
                if (!configs()[i].filtered)
                    continue;
                cursors[i]->setFiltered(false);
                compareWithTwin(t->db(), *cursors[i], configs()[i], nullptr);
                cursors[i]->setFiltered(true);
            }
            compareWithTwins(t->db(), cursors, &master);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("step %1, op %2 through %3").arg(step).arg(op).arg(writer->objectName())));
            for (TTable *c : std::as_const(cursors)) {
                const TBookmark before = current.value(c);
                if (c == writer || before == 0 || before == written || !c->bookmarkValid(before))
                    continue;
                QVERIFY2(c->bookmark() == before, qPrintable(QStringLiteral("step %1: %2 lost its current record")
                                                                 .arg(step).arg(c->objectName())));
            }
        }
        // The detail follows its master to another photographer and still sees changes.
        people->next();
        compareWithTwins(t->db(), cursors, &master);
    }

    // What other cursors do to the records a filter hides is not lost: a record that now
    // passes shows at once, one changed but still refused shows as changed when the filter
    // lets it through, one deleted or moved out of the range never comes back.
    void hiddenRecordsFollowChangesElsewhere_data() { TestDb::addBackendRows(); }
    void hiddenRecordsFollowChangesElsewhere()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *writer = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        // Fort is hidden from the start and left alone.
        const QList<std::pair<const char *, int>> pictures{{"Attic", 1}, {"Beach", 2}, {"Cellar", 3}, {"Fort", 3},
                                                           {"Garden", 1}, {"Hut", 3}, {"Kitchen", 4}, {"Mill", 3}};
        for (const auto &[title, photographer] : pictures)
            addPicture(writer, QLatin1String(title), photographer);
        // Titles from A to M (Mill is past it), fewer fields than the writer's: the
        // Location the writer changes below is not among them.
        const Config c{"by title, filtered, a range", "ByTitle", {}, {"Id", "Title", "Date", "PhotographerId"},
                       {QStringLiteral("A")}, {QStringLiteral("M")}, false, true};
        TTable filtered;
        setUp(filtered, t->db(), c, nullptr);
        QCOMPARE(titles(filtered), (QStringList{"Beach", "Kitchen"}));
        QVERIFY(filtered.locate(QStringLiteral("Title"), QStringLiteral("Beach")));

        change(writer, QStringLiteral("Attic"), "PhotographerId", 2);   // passes now: shown at once
        QCOMPARE(titles(filtered), (QStringList{"Attic", "Beach", "Kitchen"}));
        change(writer, QStringLiteral("Garden"), "Title", QStringLiteral("Den"));   // still refused
        change(writer, QStringLiteral("Den"), "Location", QStringLiteral("Oslo"));   // a field it does not hold
        change(writer, QStringLiteral("Hut"), "Title", QStringLiteral("Yard"));     // out of the range
        change(writer, QStringLiteral("Mill"), "Title", QStringLiteral("Loft"));    // into it, refused
        change(writer, QStringLiteral("Kitchen"), "PhotographerId", 5);             // refused now
        QVERIFY(writer->locate(QStringLiteral("Title"), QStringLiteral("Cellar")));
        writer->deleteRecord();
        writer->append();   // a new picture the filter refuses
        writer->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Barn"));
        writer->fieldByName(QStringLiteral("PhotographerId"))->setAsInteger(7);
        writer->post();
        QCOMPARE(titles(filtered), (QStringList{"Attic", "Beach"}));
        QCOMPARE(filtered.fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Beach"));

        filtered.setFiltered(false);
        compareWithTwin(t->db(), filtered, c, nullptr);
        QCOMPARE(titles(filtered), (QStringList{"Attic", "Barn", "Beach", "Den", "Fort", "Kitchen", "Loft"}));
        QCOMPARE(filtered.fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Beach"));
        // The record held hidden was kept as stored (its version too), so this cursor can
        // change it.
        QVERIFY_THROWS_NO_EXCEPTION(change(&filtered, QStringLiteral("Den"), "Title", QStringLiteral("Dens")));
        QVERIFY(writer->locate(QStringLiteral("Title"), QStringLiteral("Dens")));
        QCOMPARE(writer->fieldByName(QStringLiteral("Location"))->asString(), QStringLiteral("Oslo"));

        filtered.setFiltered(true);
        compareWithTwin(t->db(), filtered, c, &TestLiveCursors::evenPhotographer);
        // Another handler sorts the same held records its own way.
        filtered.setOnFilterRecord(&TestLiveCursors::oddPhotographer);
        compareWithTwin(t->db(), filtered, c, &TestLiveCursors::oddPhotographer);
        QCOMPARE(titles(filtered), (QStringList{"Barn", "Dens", "Fort", "Kitchen", "Loft"}));
        change(writer, QStringLiteral("Beach"), "PhotographerId", 9);   // hidden until now, passes
        QCOMPARE(titles(filtered), (QStringList{"Barn", "Beach", "Dens", "Fort", "Kitchen", "Loft"}));
        filtered.setOnFilterRecord(&TestLiveCursors::evenPhotographer);
        compareWithTwin(t->db(), filtered, c, &TestLiveCursors::evenPhotographer);
        QCOMPARE(titles(filtered), (QStringList{"Attic"}));
    }

    // What a filtered cursor stores itself is held like the rest: a record it posts that the
    // filter refuses, a record it edits or deletes after another cursor's change hid it.
    // A switch keeps the current record while the filter lets it through, and otherwise
    // makes the record at its place current, and says so once.
    void ownChangesAndTheCurrentRecordAcrossSwitches_data() { TestDb::addBackendRows(); }
    void ownChangesAndTheCurrentRecordAcrossSwitches()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *writer = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        const Config c{"by title, filtered", "ByTitle", {}, {}, {}, {}, false, true};
        TTable filtered;
        setUp(filtered, t->db(), c, nullptr);
        for (const char *title : {"Attic", "Beach", "Cellar", "Garden", "Kitchen"})
            addPicture(&filtered, QLatin1String(title), 2);
        addPicture(&filtered, QStringLiteral("Mill"), 3);   // refused as it is posted
        change(&filtered, QStringLiteral("Cellar"), "PhotographerId", 1);   // refused once posted
        QCOMPARE(titles(filtered), (QStringList{"Attic", "Beach", "Garden", "Kitchen"}));

        // Edits pending while another cursor's change hides the record: the post and the
        // delete reach the hidden record, which is neither kept twice nor brought back.
        QVERIFY(filtered.locate(QStringLiteral("Title"), QStringLiteral("Beach")));
        filtered.edit();
        filtered.fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Lake"));
        change(writer, QStringLiteral("Beach"), "PhotographerId", 5);
        filtered.post();
        QVERIFY(filtered.locate(QStringLiteral("Title"), QStringLiteral("Garden")));
        filtered.edit();
        filtered.fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Bergen"));
        change(writer, QStringLiteral("Garden"), "PhotographerId", 7);
        filtered.deleteRecord();
        QCOMPARE(titles(filtered), (QStringList{"Attic", "Kitchen"}));

        TDataSource source;
        source.setDataSet(&filtered);
        QSignalSpy record(&source, &TDataSource::dataChanged);
        QVERIFY(filtered.locate(QStringLiteral("Title"), QStringLiteral("Kitchen")));
        record.clear();
        filtered.setFiltered(false);
        compareWithTwin(t->db(), filtered, c, nullptr);
        QCOMPARE(titles(filtered), (QStringList{"Attic", "Beach", "Cellar", "Kitchen", "Mill"}));
        QCOMPARE(filtered.fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Kitchen"));
        QCOMPARE(record.count(), 1);
        QVERIFY(filtered.locate(QStringLiteral("Title"), QStringLiteral("Beach")));
        QCOMPARE(filtered.fieldByName(QStringLiteral("Location"))->asString(), QStringLiteral("Lake"));

        // The current record refused: the one at its place (row 2 of the records shown)
        // becomes current; here the last of two, Kitchen.
        QVERIFY(filtered.locate(QStringLiteral("Title"), QStringLiteral("Cellar")));
        record.clear();
        filtered.setFiltered(true);
        compareWithTwin(t->db(), filtered, c, &TestLiveCursors::evenPhotographer);
        QCOMPARE(filtered.fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Kitchen"));
        QCOMPARE(record.count(), 1);

        // A switch saves a pending edit first; when the save is refused the filter stays as
        // it was, the edit stays pending, and the switch works once the edit is dropped.
        filtered.beforePost = [](TDataSet &) { throw std::runtime_error("refused"); };
        filtered.edit();
        filtered.fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Oslo"));
        QVERIFY_THROWS_EXCEPTION(std::exception, filtered.setFiltered(false));
        QVERIFY(filtered.filtered());
        QCOMPARE(filtered.state(), TDataSetState::Edit);
        QCOMPARE(filtered.invariantViolation(), QString());
        filtered.cancel();
        filtered.beforePost = nullptr;
        filtered.setFiltered(false);
        QCOMPARE(titles(filtered), (QStringList{"Attic", "Beach", "Cellar", "Kitchen", "Mill"}));
    }

    // Many records placed one after another at the same place, some shown, some hidden,
    // keep their order when the filter is switched off and on.
    void manyRecordsAtOnePlace_data() { TestDb::addBackendRows(); }
    void manyRecordsAtOnePlace()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *writer = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        addPicture(writer, QStringLiteral("A"), 2);
        addPicture(writer, QStringLiteral("Z"), 1);
        const Config c{"by title, filtered", "ByTitle", {}, {}, {}, {}, false, true};
        TTable filtered;
        setUp(filtered, t->db(), c, nullptr);
        // Each title sorts just before the one before it: every record goes straight after A.
        for (int i = 60; i > 0; --i)
            addPicture(i % 3 ? writer : &filtered, QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')), i);
        for (int round = 0; round < 2; ++round) {
            filtered.setFiltered(false);
            compareWithTwin(t->db(), filtered, c, nullptr);
            QCOMPARE(filtered.rowCount(), 62 + round);
            filtered.setFiltered(true);
            compareWithTwin(t->db(), filtered, c, &TestLiveCursors::evenPhotographer);
            addPicture(writer, QStringLiteral("M00"), 3);
        }
    }

    // A rolled-back transaction leaves every cursor as it was, also the one that wrote.
    void rollbackIsUndoneInEveryCursor_data() { TestDb::addBackendRows(); }
    void rollbackIsUndoneInEveryCursor()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *a = t->table(QStringLiteral("Images"), QStringLiteral("ByTitle"));
        TTable *b = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        for (const char *title : {"Beach", "Garden", "Kitchen"}) {
            a->append();
            a->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(title));
            a->post();
        }
        const QStringList before = rowsOf(*a), beforeB = rowsOf(*b);

        t->db().beginTransaction();
        a->append();
        a->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Attic"));
        a->post();
        QVERIFY(b->findKey({2}));
        b->edit();
        b->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Zoo"));
        b->post();
        QVERIFY(b->findKey({1}));
        b->deleteRecord();
        QCOMPARE(a->recordCount(), 3);
        t->db().rollbackTransaction();

        QCOMPARE(rowsOf(*a), before);
        QCOMPARE(rowsOf(*b), beforeB);
        QCOMPARE(a->invariantViolation(), QString());

        // A nested rollback makes the outer commit fail, and the outer work is undone too.
        t->db().beginTransaction();
        a->append();
        a->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Outer"));
        a->post();
        t->db().beginTransaction();
        b->first();
        b->deleteRecord();
        t->db().rollbackTransaction();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->db().commitTransaction());
        QCOMPARE(rowsOf(*a), before);
        QCOMPARE(rowsOf(*b), beforeB);
        TTable *fresh = t->table(QStringLiteral("Images"), QStringLiteral("ByTitle"));
        QCOMPARE(rowsOf(*fresh), before);
    }

    // Data sources hear a record change only when their current record changed, a rows
    // change when only other rows did, and nothing for a change that is not theirs.
    void noticesSayWhatChanged_data() { TestDb::addBackendRows(); }
    void noticesSayWhatChanged()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *writer = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        for (const char *title : {"Beach", "Garden", "Kitchen"}) {
            writer->append();
            writer->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(title));
            writer->post();
        }
        TTable *reader = t->table(QStringLiteral("Images"), QStringLiteral("ByTitle"));
        TTable *ranged = t->table(QStringLiteral("Images"), QStringLiteral("ByTitle"));
        ranged->setRange({QStringLiteral("K")}, {QStringLiteral("Kz")});
        QVERIFY(reader->findKey({QStringLiteral("Garden")}));
        TDataSource source, rangedSource;
        source.setDataSet(reader);
        rangedSource.setDataSet(ranged);
        QSignalSpy record(&source, &TDataSource::dataChanged);
        QSignalSpy rows(&source, &TDataSource::rowsChanged);
        QSignalSpy rangedRecord(&rangedSource, &TDataSource::dataChanged);
        QSignalSpy rangedRows(&rangedSource, &TDataSource::rowsChanged);

        QVERIFY(writer->findKey({1}));   // Beach: not the reader's current record
        writer->edit();
        writer->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Attic"));
        writer->post();
        QCOMPARE(record.count(), 0);
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rangedRecord.count() + rangedRows.count(), 0);   // neither Beach nor Attic is in its range
        QCOMPARE(reader->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Garden"));

        rows.clear();
        QVERIFY(writer->findKey({2}));   // Garden: the reader's current record
        writer->edit();
        writer->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Yard"));
        writer->post();
        QCOMPARE(record.count(), 1);
        QCOMPARE(record.first().first().value<TField *>(), nullptr);
        QCOMPARE(rows.count(), 0);
        QCOMPARE(reader->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Yard"));
        QCOMPARE(reader->recNo(), 3);   // it moved in the order and stayed current

        // The current record deleted elsewhere: the one now at its place is current.
        record.clear();
        writer->deleteRecord();
        QCOMPARE(record.count(), 1);
        QCOMPARE(reader->recordCount(), 2);
        QCOMPARE(reader->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Kitchen"));
    }

    // Edits in progress survive what other cursors do; a post writes only what was edited.
    void pendingEditsMeetOtherCursors_data() { TestDb::addBackendRows(); }
    void pendingEditsMeetOtherCursors()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *a = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        TTable *b = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        for (const char *title : {"Beach", "Garden"}) {
            a->append();
            a->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(title));
            a->post();
        }
        a->first();
        a->edit();
        a->fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Oslo"));
        b->first();
        b->edit();
        b->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Shore"));
        b->post();
        QCOMPARE(a->state(), TDataSetState::Edit);
        QCOMPARE(a->fieldByName(QStringLiteral("Location"))->asString(), QStringLiteral("Oslo"));
        a->post();   // writes the location only: the title another cursor wrote stays
        QCOMPARE(a->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Shore"));
        TTable *fresh = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        QCOMPARE(fresh->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Shore"));
        QCOMPARE(fresh->fieldByName(QStringLiteral("Location"))->asString(), QStringLiteral("Oslo"));

        // The record being edited is deleted elsewhere: the post fails clearly, the edits
        // stay, and nothing else is written in its place.
        a->last();
        a->edit();
        a->fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Bergen"));
        b->last();
        b->deleteRecord();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, a->post());
        QCOMPARE(a->state(), TDataSetState::Edit);
        QCOMPARE(a->fieldByName(QStringLiteral("Location"))->asString(), QStringLiteral("Bergen"));
        a->cancel();
        QCOMPARE(rowsOf(*a), rowsOf(*fresh));
        fresh->first();
        QCOMPARE(fresh->fieldByName(QStringLiteral("Location"))->asString(), QStringLiteral("Oslo"));

        // A delete its guard refuses keeps the edits.
        a->edit();
        a->fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Tromsø"));
        a->beforeDelete = [](TDataSet &) { throw EAbort(); };
        QVERIFY_THROWS_EXCEPTION(EAbort, a->deleteRecord());
        QCOMPARE(a->state(), TDataSetState::Edit);
        QCOMPARE(a->fieldByName(QStringLiteral("Location"))->asString(), QStringLiteral("Tromsø"));
        a->beforeDelete = nullptr;
        a->post();
        QCOMPARE(b->fieldByName(QStringLiteral("Location"))->asString(), QStringLiteral("Tromsø"));
    }

    // A record filter that throws while a record is placed leaves every cursor consistent:
    // the record is stored and shown, and the error reaches the caller.
    void throwingFilterLeavesCursorsConsistent_data() { TestDb::addBackendRows(); }
    void throwingFilterLeavesCursorsConsistent()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *writer = t->table(QStringLiteral("Images"), QStringLiteral("ByTitle"));
        TTable *filtered = t->table(QStringLiteral("Images"), QStringLiteral("ByTitle"));
        bool fail = false;
        for (TTable *c : {writer, filtered}) {
            c->setOnFilterRecord([&fail](TDataSet &) -> bool {
                if (fail)
                    throw EDatabaseError(QStringLiteral("filter failed"));
                return true;
            });
            c->setFiltered(true);
        }
        writer->append();
        writer->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Beach"));
        writer->post();
        fail = true;
        writer->append();
        writer->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Attic"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, writer->post());
        fail = false;
        for (TTable *c : {writer, filtered}) {
            QCOMPARE(c->state(), TDataSetState::Browse);
            QCOMPARE(c->recordCount(), 2);
            QCOMPARE(c->invariantViolation(), QString());
        }
        QCOMPARE(writer->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Attic"));
    }

    // Calculated values that look something up in another table follow its changes.
    void calculatedValuesFollowOtherTables_data() { TestDb::addBackendRows(); }
    void calculatedValuesFollowOtherTables()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *types = t->table(QStringLiteral("EventType"), QStringLiteral("ById"));
        TTable *history = t->table(QStringLiteral("History"), QStringLiteral("ById"), false);
        history->addCalcField(QStringLiteral("Event"), TFieldType::Text, 30);
        history->onCalcFields = [types](TDataSet &ds) {
            const int row = types->findKeyRow({ds.fieldByName(QStringLiteral("EventId"))->value()});
            ds.fieldByName(QStringLiteral("Event"))
                ->setValue(row < 0 ? QVariant() : types->valueAt(row, types->fieldByName(QStringLiteral("Description"))->index()));
        };
        history->open();
        history->append();
        history->fieldByName(QStringLiteral("PersonId"))->setAsInteger(1);
        history->fieldByName(QStringLiteral("EventId"))->setAsInteger(1);
        history->post();
        const int event = history->fieldByName(QStringLiteral("Event"))->index();
        QCOMPARE(history->valueAt(0, event), QVariant());
        TDataSource source;
        source.setDataSet(history);
        QSignalSpy rows(&source, &TDataSource::rowsChanged);

        types->append();
        types->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Wedding"));
        types->post();
        QCOMPARE(history->valueAt(0, event).toString(), QStringLiteral("Wedding"));
        QCOMPARE(rows.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLiveCursors)
#include "tst_livecursors.moc"
