#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/TBackend.h"
#include "platform/widgets/TDBMemo.h"
#include "platform/widgets/TDataAware.h"
#include "support/AddressSpace.h"
#include "support/ExpectError.h"
#include "support/PgCluster.h"
#include "support/TestDb.h"

#include <QTest>

#include <sqlite3.h>

// Long values are read only up to their field's limit: a value stored larger, by anyone,
// is never fetched, shows as too long, cannot be changed, and is never overwritten.
class TestBoundedReads : public QObject
{
    Q_OBJECT

    // Runs SQL on the database behind the program's back: another member of a server
    // database, or whoever handed over a local file.
    static void storeBehindTheBack(TestDb &t, const QString &sqlite, const QString &postgres)
    {
        if (t.backend() == QLatin1String("sqlite")) {
            sqlite3 *conn = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(TDatabase::localFilePath(t.folder())).constData(), &conn), SQLITE_OK);
            const int rc = sqlite3_exec(conn, sqlite.toUtf8().constData(), nullptr, nullptr, nullptr);
            const QString error = QString::fromUtf8(sqlite3_errmsg(conn));
            sqlite3_close(conn);
            QVERIFY2(rc == SQLITE_OK, qPrintable(error));
        } else {
            QString error;
            QVERIFY2(PgCluster::shared().exec(t.db().aliasName(), postgres, &error), qPrintable(error));
        }
    }

    static QString storedValue(TestDb &t, const QString &sqlite, const QString &postgres)
    {
        if (t.backend() == QLatin1String("postgres"))
            return PgCluster::shared().query(t.db().aliasName(), postgres);
        sqlite3 *conn = nullptr;
        sqlite3_open(QFile::encodeName(TDatabase::localFilePath(t.folder())).constData(), &conn);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(conn, sqlite.toUtf8().constData(), -1, &stmt, nullptr);
        QString value;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        sqlite3_close(conn);
        return value;
    }

    // Two pictures: "beach", whose notes someone made 20 MB long, and "garden" with a
    // short note. Returns a cursor opened afterwards (as another member's program opens
    // the database), on "beach", its notes not read yet.
    static TTable *twoPictures(TestDb &t)
    {
        TTable *writer = t.table(QStringLiteral("Images"), QStringLiteral("ByID"));
        for (const char *title : {"beach", "garden"}) {
            writer->append();
            writer->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(title));
            writer->fieldByName(QStringLiteral("Notes"))->setAsString(QStringLiteral("short note"));
            writer->post();
        }
        writer->close();
        storeBehindTheBack(t,
                           QStringLiteral("UPDATE \"Images\" SET \"Notes\" = hex(zeroblob(10000000)) WHERE \"Title\" = 'beach'"),
                           QStringLiteral("UPDATE \"Images\" SET \"Notes\" = repeat('0', 20000000) WHERE \"Title\" = 'beach'"));
        return t.table(QStringLiteral("Images"), QStringLiteral("ByID"));
    }

    static QString notesLength(TestDb &t)
    {
        return storedValue(t, QStringLiteral("SELECT length(\"Notes\") FROM \"Images\" WHERE \"Id\" = 1"),
                           QStringLiteral("SELECT octet_length(\"Notes\") FROM \"Images\" WHERE \"Id\" = 1"));
    }

private slots:
    // The record shows the placeholder without the value being fetched, its other fields
    // are edited and saved, the notes refuse a change and stay as stored.
    void aLongValueIsNeverFetchedNorOverwritten_data() { TestDb::addBackendRows(); }
    void aLongValueIsNeverFetchedNorOverwritten()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *images = twoPictures(*t);
        TField *notes = images->fieldByName(QStringLiteral("Notes"));

        // Read in a child whose address space may grow by 16 MB: fetching the 20 MB text
        // (let alone converting it) would fail there.
        enum { Placeholder = 1, Other };
        const int child = AddressSpace::runLimited(qint64(16) << 20, [&] {
            return notes->asString() == QLatin1String("(too long to show: 20 MB)") ? int(Placeholder) : int(Other);
        });
        QCOMPARE(child, int(Placeholder));

        const qint64 reads = t->db().backend().longReads();
        QVERIFY(notes->isOversize());
        QCOMPARE(notes->asString(), QStringLiteral("(too long to show: 20 MB)"));
        QVERIFY(notes->asBytes().isEmpty());
        QCOMPARE(t->db().backend().longReads(), reads);

        // The rest of the record edits and saves; the notes are left as they are.
        images->edit();
        images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("beach at noon"));
        EXPECT_ERROR_CONTAINING(EDatabaseError, "Notes cannot be changed in this record: it holds 20 MB",
                                notes->setAsString(QStringLiteral("typed over")));
        images->post();
        QCOMPARE(notesLength(*t), QStringLiteral("20000000"));
        QCOMPARE(storedValue(*t, QStringLiteral("SELECT \"Title\" FROM \"Images\" WHERE \"Id\" = 1"),
                             QStringLiteral("SELECT \"Title\" FROM \"Images\" WHERE \"Id\" = 1")),
                 QStringLiteral("beach at noon"));

        // Refused also when nothing read the value in this edit (the record was just
        // reached), and when the value is cleared rather than replaced.
        images->next();
        QCOMPARE(notes->asString(), QStringLiteral("short note"));
        images->prior();
        images->edit();
        EXPECT_ERROR_CONTAINING(EDatabaseError, "Notes cannot be changed", notes->clear());
        images->cancel();
        QCOMPARE(notesLength(*t), QStringLiteral("20000000"));

        // A value at the limit is read whole.
        storeBehindTheBack(*t, QStringLiteral("UPDATE \"Images\" SET \"Notes\" = hex(zeroblob(524288)) WHERE \"Id\" = 2"),
                           QStringLiteral("UPDATE \"Images\" SET \"Notes\" = repeat('0', 1048576) WHERE \"Id\" = 2"));
        images->next();
        QCOMPARE(notes->asString().size(), 1 << 20);
        QVERIFY(!notes->isOversize());
    }

    // A page of pictures is read in one go: the oversized values among them are their
    // sizes only, the others whole.
    void manyValuesAreBoundedEachAlone_data() { TestDb::addBackendRows(); }
    void manyValuesAreBoundedEachAlone()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *images = t->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        for (int i = 0; i < 3; ++i) {
            images->append();
            images->fieldByName(QStringLiteral("Pic_Thumb"))->setAsBytes(QByteArray(100, char('a' + i)));
            images->post();
        }
        storeBehindTheBack(*t, QStringLiteral("UPDATE \"Images\" SET \"Pic_Thumb\" = zeroblob(5000000) WHERE \"Id\" = 2"),
                           QStringLiteral("UPDATE \"Images\" SET \"Pic_Thumb\" = decode(repeat('00', 5000000), 'hex') "
                                          "WHERE \"Id\" = 2"));
        const int thumb = images->fieldByName(QStringLiteral("Pic_Thumb"))->index();
        const QVariantList values = images->valuesAt({0, 1, 2}, thumb);
        QCOMPARE(values.size(), 3);
        QCOMPARE(values[0].toByteArray(), QByteArray(100, 'a'));
        QCOMPARE(FieldValues::oversizeBytes(values[1]), qint64(5000000));
        QCOMPARE(values[2].toByteArray(), QByteArray(100, 'c'));
        QCOMPARE(DisplayText::fromValue(values[1], TFieldType::Blob), QStringLiteral("(too long to show: 5.0 MB)"));
    }

    // Typing into the notes of such a record says why nothing changes, and the edit that
    // is saved afterwards leaves the notes as they are.
    void typingIntoATooLongMemoSaysWhy_data() { TestDb::addBackendRows(); }
    void typingIntoATooLongMemoSaysWhy()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        TTable *images = twoPictures(*t);
        TDataSource source;
        source.setDataSet(images);
        TDBMemo memo;
        memo.setDataField(QStringLiteral("Notes"));
        memo.setDataSource(&source);
        QStringList said;
        setInputErrorHandler([&](QWidget *, const QString &message) { said << message; });
        auto restore = qScopeGuard([] { setInputErrorHandler({}); });

        QCOMPARE(memo.toPlainText(), QStringLiteral("(too long to show: 20 MB)"));
        memo.show();
        memo.setFocus();
        QTest::keyClicks(&memo, QStringLiteral("x"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QLatin1String("Notes cannot be changed in this record")), qPrintable(said.first()));
        QCOMPARE(memo.toPlainText(), QStringLiteral("(too long to show: 20 MB)"));
        QCOMPARE(images->state(), TDataSetState::Browse);

        images->edit();
        images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("renamed"));
        images->post();
        QCOMPARE(notesLength(*t), QStringLiteral("20000000"));
    }
};

QTEST_MAIN(TestBoundedReads)
#include "tst_boundedreads.moc"
