#include "engine/EDatabaseError.h"
#include "support/TestDb.h"

#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

// Live cursors under sequences the main live-cursor test does not walk: a record being
// edited that another cursor deletes or moves out of scope, a range with one bound over
// records without a value, a transaction whose statement failed, and the row keys of a
// file made before row keys were kept unique.
class TestReviewLiveCursors : public QObject
{
    Q_OBJECT

    static QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }

    static void addImage(TTable *t, const QString &title, const QDateTime &date)
    {
        t->append();
        t->fieldByName(QStringLiteral("Title"))->setAsString(title);
        if (date.isValid())
            t->fieldByName(QStringLiteral("Date"))->setAsDateTime(date);
        t->post();
    }

    // Each row as "key: title", in order.
    static QStringList rowsOf(TTable *t)
    {
        QStringList rows;
        const int title = t->fieldByName(QStringLiteral("Title"))->index();
        for (int row = 0; row < t->rowCount(); ++row)
            rows << QStringLiteral("%1: %2").arg(t->bookmarkAt(row)).arg(t->valueAt(row, title).toString());
        return rows;
    }

    static QStringList titlesOf(TTable *t)
    {
        QStringList titles;
        const int title = t->fieldByName(QStringLiteral("Title"))->index();
        for (int row = 0; row < t->rowCount(); ++row)
            titles << t->valueAt(row, title).toString();
        return titles;
    }

private slots:
    // The record being edited is deleted through another cursor. Deleting in the editing
    // cursor must not delete the record that moved into its place: the user sees (and the
    // delete guard checks) the edited record, not its neighbour.
    void deletingAVanishedEditDeletesNoOtherRecord_data() { TestDb::addBackendRows(); }
    void deletingAVanishedEditDeletesNoOtherRecord()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *a = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        TTable *b = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        for (const char *title : {"Beach", "Garden", "Kitchen"})
            addImage(a, QLatin1String(title), {});
        QVERIFY(a->findKey({2}));
        a->edit();
        a->fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Oslo"));
        QVERIFY(b->findKey({2}));
        b->deleteRecord();

        // What the editing cursor shows and what its delete guard would check: Garden.
        QCOMPARE(a->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Garden"));
        QCOMPARE(a->fieldByName(QStringLiteral("Id"))->asInteger(), 2);
        try {
            a->deleteRecord();
        } catch (const EDatabaseError &) {
            // Refusing is fine: the record is gone already.
        }
        TTable *fresh = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        QCOMPARE(titlesOf(fresh), (QStringList{"Beach", "Kitchen"}));
    }

    // The record being edited leaves the editing cursor's range because another cursor
    // changed its key. It still exists, so the pending edit can be saved and is not lost.
    void editOfARecordThatLeftTheRangeIsKept_data() { TestDb::addBackendRows(); }
    void editOfARecordThatLeftTheRangeIsKept()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *ranged = t->table(QStringLiteral("Images"), QStringLiteral("ByDate"));
        TTable *other = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        addImage(other, QStringLiteral("Beach"), day(2001, 5, 1));
        addImage(other, QStringLiteral("Garden"), day(2002, 5, 1));
        ranged->setRange({day(2001, 1, 1)}, {day(2003, 12, 31)});
        QVERIFY(ranged->locate(QStringLiteral("Title"), QStringLiteral("Garden")));
        ranged->edit();
        ranged->fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Oslo"));

        QVERIFY(other->findKey({2}));
        other->edit();
        other->fieldByName(QStringLiteral("Date"))->setAsDateTime(day(2010, 5, 1));
        other->post();

        QCOMPARE(ranged->state(), TDataSetState::Edit);
        QCOMPARE(ranged->fieldByName(QStringLiteral("Location"))->asString(), QStringLiteral("Oslo"));
        try {
            ranged->post();   // the record exists: its location is saved
        } catch (const EDatabaseError &e) {
            QFAIL(e.what());
        }
        TTable *fresh = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        QVERIFY(fresh->findKey({2}));
        QCOMPARE(fresh->fieldByName(QStringLiteral("Location"))->asString(), QStringLiteral("Oslo"));
        QCOMPARE(fresh->fieldByName(QStringLiteral("Date"))->asDateTime().date(), QDate(2010, 5, 1));
    }

    // A range with one bound: a record without a value, posted through another cursor,
    // is placed exactly as a cursor opened afterwards reads it.
    void rangeWithOneBoundOverNulls_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("upperOnly");
        for (const char *backend : {"sqlite", "postgres"}) {
            QTest::addRow("%s, upper bound", backend) << QString::fromLatin1(backend) << true;
            QTest::addRow("%s, lower bound of a descending index", backend) << QString::fromLatin1(backend) << false;
        }
    }
    void rangeWithOneBoundOverNulls()
    {
        QFETCH(QString, backend);
        QFETCH(bool, upperOnly);
        auto t = TestDb::make(backend);
        const QString index = upperOnly ? QStringLiteral("ByDate") : QStringLiteral("BySubmittedDateSubmId");
        const QString field = upperOnly ? QStringLiteral("Date") : QStringLiteral("SubmittedDate");
        const QVariantList bound{day(2003, 12, 31)};
        auto setUp = [&](TTable *c) {
            if (upperOnly)
                c->setRange({}, bound);
            else
                c->setRange(bound, {});   // from 2003 downwards, in the index's order
        };
        TTable *ranged = t->table(QStringLiteral("Images"), index);
        setUp(ranged);
        TTable *writer = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        for (const char *title : {"Beach", "Garden"}) {
            writer->append();
            writer->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(title));
            if (title[0] == 'B')
                writer->fieldByName(field)->setAsDateTime(day(2002, 1, 1));
            else
                writer->fieldByName(field)->clear();   // no date at all
            writer->post();
        }
        TTable *fresh = t->table(QStringLiteral("Images"), index);
        setUp(fresh);
        QCOMPARE(rowsOf(ranged), rowsOf(fresh));
    }

    // A statement of a transaction fails and the caller goes on to commit. The commit
    // either stores what the cursors show, or fails and the cursors show what is stored;
    // it never reports success for work that was thrown away.
    void commitAfterAFailedStatement_data() { TestDb::addBackendRows(); }
    void commitAfterAFailedStatement()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *categories = t->table(QStringLiteral("Category"), QStringLiteral("ById"));
        TTable *links = t->table(QStringLiteral("ImageCategory"), QStringLiteral("ByImageCategory"));

        t->db().beginTransaction();
        categories->append();
        categories->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Family"));
        categories->post();
        for (int i = 0; i < 2; ++i) {   // the second is refused by the unique index
            links->append();
            links->fieldByName(QStringLiteral("ImageId"))->setAsInteger(1);
            links->fieldByName(QStringLiteral("CategoryId"))->setAsInteger(1);
            try {
                links->post();
            } catch (const EDatabaseError &) {
                links->cancel();
            }
        }
        bool committed = true;
        try {
            t->db().commitTransaction();
        } catch (const EDatabaseError &) {
            committed = false;
        }
        TTable *freshCategories = t->table(QStringLiteral("Category"), QStringLiteral("ById"));
        TTable *freshLinks = t->table(QStringLiteral("ImageCategory"), QStringLiteral("ByImageCategory"));
        QCOMPARE(categories->recordCount(), freshCategories->recordCount());
        QCOMPARE(links->recordCount(), freshLinks->recordCount());
        if (committed)
            QCOMPARE(freshCategories->recordCount(), 1);
    }

    // A file whose tables were made before row keys were kept unique (its key column
    // without AUTOINCREMENT) still never hands out the key of a deleted record again: a
    // bookmark kept from before the delete must not find the new record.
    void rowKeysOfAnOlderFileAreNotReused()
    {
        QTemporaryDir dir;
        {
            auto db = TestDb::openFolder(dir.path(), false, true, {QStringLiteral("Category")});
        }
        // The table as the earlier program made it.
        sqlite3 *conn = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(TDatabase::localFilePath(dir.path())).constData(), &conn), SQLITE_OK);
        auto binary = [](void *, int aLen, const void *a, int bLen, const void *b) {
            const int c = std::memcmp(a, b, size_t(std::min(aLen, bLen)));
            return c != 0 ? c : aLen - bLen;
        };
        sqlite3_create_collation(conn, "KINSCOPE_CI", SQLITE_UTF8, nullptr, binary);
        QCOMPARE(sqlite3_exec(conn,
                              "DROP TABLE \"Category\";"
                              "CREATE TABLE \"Category\" (\"_rk\" INTEGER PRIMARY KEY, \"Id\" AUTOINC INT, "
                              "\"Description\" VARCHAR(50));"
                              "CREATE INDEX \"Category.ById\" ON \"Category\" (\"Id\");"
                              "CREATE INDEX \"Category.ByDescription\" ON \"Category\" "
                              "(\"Description\" COLLATE KINSCOPE_CI);",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(conn);

        auto db = TestDb::openFolder(dir.path());
        TTable *t = db->table(QStringLiteral("Category"), QStringLiteral("ById"));
        for (const char *d : {"Family", "Holiday"}) {
            t->append();
            t->fieldByName(QStringLiteral("Description"))->setAsString(QLatin1String(d));
            t->post();
        }
        const TBookmark holiday = t->bookmark();
        t->deleteRecord();
        t->append();
        t->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Wedding"));
        t->post();
        QVERIFY2(t->bookmark() != holiday, "the deleted record's bookmark names the new record");
    }
};

QTEST_GUILESS_MAIN(TestReviewLiveCursors)
#include "tst_review_livecursors.moc"
