/*
 * Checks that the catalogue module creates, opens, switches and closes local picture databases,
 * and how it fails. Each test makes its own temporary folder. The newDatabase helper builds a
 * catalogue with a TMainData that is destroyed before the test opens the folder with its own
 * instance. A failure either makes OpenDatabase return false or throws EDatabaseError with a fixed
 * message. An empty prompter.shown proves that nothing reached the user as a prompt.
 */
#include "catalogue/CatalogueSchema.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/TBackend.h"
#include "platform/system/FileFacts.h"
#include "support/ExpectError.h"
#include "support/RecordingPrompter.h"
#include "support/TestDb.h"

#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

// Creating, opening and closing local picture databases through the catalogue module.
class TestMainData : public QObject
{
    Q_OBJECT

    static QString slash(const QString &folder) { return FileFacts::withTrailingSeparator(folder); }

    // The TMainData here lives only for this call, so the folder it returns is held by no session.
    // The folder ends in a separator, so callers can append "Images.FFD" directly.
    static QString newDatabase(const QTemporaryDir &dir, const QString &name)
    {
        RecordingPrompter prompter;
        TMainData data(prompter);
        const QString folder = slash(dir.filePath(name));
        QDir().mkpath(folder);
        data.CreateDatabase(folder);
        return folder;
    }

private slots:
    void schemaMatchesItsDefinition_data() { TestDb::addBackendRows(); }
    // Compares each schema table as the backend describes it with its definition, field by field
    // and index by index. An index renders as, for example, "ByTitle(Title,Id) unique desc", where
    // an empty flag adds nothing.
    void schemaMatchesItsDefinition()
    {
        QFETCH(QString, backend);
        auto t = TestDb::make(backend);
        auto fieldsOf = [](const TTableDef &d) {
            QStringList out;
            for (const TFieldDef &f : d.fields)
                out << QStringLiteral("%1 %2 %3").arg(f.name, QLatin1String(fieldTypeName(f.type))).arg(f.size);
            // Sorting makes the check ignore the order in which the backend reports fields.
            out.sort();
            return out;
        };
        auto indexesOf = [](const TTableDef &d) {
            QStringList out;
            for (const TIndexDef &ix : d.indexes)
                out << QStringLiteral("%1(%2)%3%4%5")
                           .arg(ix.name, ix.fields.join(QLatin1Char(',')))
                           .arg(ix.unique ? " unique" : "")
                           .arg(ix.descending ? " desc" : "")
                           .arg(ix.caseInsensitive ? " ci" : "");
            out.sort();
            return out;
        };
        const QList<TTableDef> &tables = CatalogueSchema::schema().tables;
        // Pins the schema at seven tables, so adding or removing one means updating this count.
        QCOMPARE(tables.size(), 7);
        for (const TTableDef &def : tables) {
            const TTableDef stored = t->db().backend().describeTable(def.name);
            QCOMPARE(fieldsOf(stored), fieldsOf(def));
            QCOMPARE(indexesOf(stored), indexesOf(def));
        }
        // Only the SQLite backend is checked for column order, since only there is the trailing
        // column layout asserted.
        if (backend == QLatin1String("sqlite")) {
            // The pictures are stored after every small field, smallest first.
            const TTableDef images = t->db().backend().describeTable(QStringLiteral("Images"));
            QStringList tail;
            // Starting at size minus 3 takes exactly the last three columns of Images.
            for (qsizetype i = images.fields.size() - 3; i < images.fields.size(); ++i)
                tail << images.fields[i].name;
            QCOMPARE(tail, (QStringList{"Pic_Thumb", "Pic_Med", "Pic_Original"}));
        }
    }

    void createOpenAndClose()
    {
        QTemporaryDir dir;
        const QString folder = newDatabase(dir, QStringLiteral("family"));
        QVERIFY(QFileInfo::exists(folder + QLatin1String("Images.FFD")));

        RecordingPrompter prompter;
        TMainData data(prompter);
        data.CloseDatabase();  // nothing open: nothing happens
        // The first true asks for a local database. An empty server name and -1 go with that, as
        // the server tests pass a server name and a transport instead.
        QVERIFY(data.OpenDatabase(true, folder, false, false, QString(), -1));
        QVERIFY(data.isOpen());
        QVERIFY(data.embeddedServer()->isRunning());
        // A freshly created catalogue opens 15 tables, all active and all empty.
        QCOMPARE(data.tables().size(), 15);
        for (TTable *t : data.tables()) {
            QVERIFY2(t->active(), qPrintable(t->objectName()));
            QVERIFY(t->isEmpty());
        }
        QVERIFY(data.kbmPeopleLookupName->active());
        // IsEditing turns true with an insert pending on the category table and false again after
        // cancel.
        QVERIFY(!data.IsEditing());
        data.fftbCategory->insert();
        QVERIFY(data.IsEditing());
        data.fftbCategory->cancel();
        QVERIFY(!data.IsEditing());
        // LastSubmitterId starts at -1 on a database that has no rows yet.
        QCOMPARE(data.LastSubmitterId, -1);
        data.CloseDatabase();
        QVERIFY(!data.isOpen());
        QVERIFY(!data.embeddedServer()->isRunning());
        for (TTable *t : data.tables())
            QVERIFY(!t->active());
        // A second close after a close also does nothing, and neither close prompts the user.
        data.CloseDatabase();
        QVERIFY(prompter.shown.isEmpty());

        // Creating as part of the open.
        const QString fresh = slash(dir.filePath(QStringLiteral("fresh")));
        QDir().mkpath(fresh);
        // With the fourth argument true, the open first builds the catalogue in the empty folder.
        QVERIFY(data.OpenDatabase(true, fresh, false, true, QString(), -1));
        QVERIFY(data.fftbImages->isEmpty());
    }

    void openingAnotherClosesTheFirst()
    {
        QTemporaryDir dir;
        const QString first = newDatabase(dir, QStringLiteral("first"));
        const QString second = newDatabase(dir, QStringLiteral("second"));
        RecordingPrompter prompter;
        TMainData data(prompter);
        QVERIFY(data.OpenDatabase(true, first, false, false, QString(), -1));
        data.fftbImages->append();
        data.fftbImages->fieldByName(QStringLiteral("Title"))->setValue(QStringLiteral("in first"));
        data.fftbImages->post();
        // Opening a second folder on the same instance switches to it without a separate close.
        // The row posted into the first folder is not seen there.
        QVERIFY(data.OpenDatabase(true, second, false, false, QString(), -1));
        QVERIFY(data.fftbImages->isEmpty());
        QCOMPARE(data.ffdbMain.folder(), second);
        // The first is no longer held.
        auto other = TestDb::openFolder(first);
        // Opening the first folder independently succeeds and finds the one posted row. This shows
        // the switch released the folder and kept what was written.
        QCOMPARE(other->table(QStringLiteral("Images"))->recordCount(), 1);
    }

    void readOnlyThenWritable()
    {
        QTemporaryDir dir;
        const QString locked = newDatabase(dir, QStringLiteral("cd"));
        const QString writable = newDatabase(dir, QStringLiteral("home"));
        const QString file = locked + QLatin1String("Images.FFD");
        // Mode 0444 makes the database file read-only, which is the case the read-only flag of the
        // next open is meant for.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
        QVERIFY(FileFacts::isReadOnlyFile(file));

        RecordingPrompter prompter;
        TMainData data(prompter);
        QVERIFY(data.OpenDatabase(true, locked, true, false, QString(), -1));
        for (TTable *t : data.tables())
            QVERIFY(t->readOnly());
        // With the database opened read-only, an insert throws an error whose text contains
        // "read-only" instead of starting an edit.
        EXPECT_ERROR_CONTAINING(EDatabaseError, QLatin1String("read-only"), data.fftbPeople->insert());

        // Read-only is set per open: reopening a writable folder on the same instance makes every
        // table writable again.
        QVERIFY(data.OpenDatabase(true, writable, false, false, QString(), -1));
        for (TTable *t : data.tables())
            QVERIFY(!t->readOnly());
        data.fftbPeople->insert();
        data.fftbPeople->fieldByName(QStringLiteral("LastName"))->setValue(QStringLiteral("Smith"));
        data.fftbPeople->post();
        QCOMPARE(data.fftbPeople->recordCount(), 1);
    }

    void tablesThatCannotOpenLeaveNothingOpen()
    {
        QTemporaryDir dir;
        const QString folder = slash(dir.filePath(QStringLiteral("broken")));
        QDir().mkpath(folder);
        QStringList allButPeople;
        for (const TTableDef &def : CatalogueSchema::schema().tables)
            if (def.name != QLatin1String("People"))
                allButPeople << def.name;
        // allButPeople lists every schema table except People and is handed to TestDb for this
        // folder before the catalogue tries to open it.
        TestDb::openFolder(folder, false, true, allButPeople);

        RecordingPrompter prompter;
        TMainData data(prompter);
        // This failure returns false without throwing or prompting, and leaves the session and
        // every table closed.
        QVERIFY(!data.OpenDatabase(true, folder, false, false, QString(), -1));
        QVERIFY(prompter.shown.isEmpty());
        QVERIFY(!data.isOpen());
        QVERIFY(!data.ffdbMain.active());
        for (TTable *t : data.tables())
            QVERIFY(!t->active());
        // The folder is not held after the failure.
        auto other = TestDb::openFolder(folder);
        QVERIFY(other->db().active());
    }

    void localFailuresRaiseTheirMessages()
    {
        QTemporaryDir dir;
        RecordingPrompter prompter;
        TMainData data(prompter);
        const QString missing = slash(dir.filePath(QStringLiteral("no such folder")));
        // A missing folder makes open and create throw, with one message for opening and another
        // for creating.
        EXPECT_ERROR(EDatabaseError, QStringLiteral("Error starting client session."),
                     data.OpenDatabase(true, missing, false, false, QString(), -1));
        EXPECT_ERROR(EDatabaseError, QStringLiteral("Error starting client session for create."),
                     data.CreateDatabase(missing));

        // A database another program holds: opening and creating over it are refused.
        const QString held = newDatabase(dir, QStringLiteral("held"));
        // The holder keeps the database open until the test ends, so both calls below meet a
        // folder another session holds.
        auto holder = TestDb::openFolder(held);
        EXPECT_ERROR(EDatabaseError, QStringLiteral("Error starting client session."),
                     data.OpenDatabase(true, held, false, false, QString(), -1));
        EXPECT_ERROR(EDatabaseError, QStringLiteral("Error starting client session for create."),
                     data.CreateDatabase(held));
        QVERIFY(!data.isOpen());
        // Images still counts 0, so the refused create did not overwrite the held catalogue.
        QCOMPARE(holder->table(QStringLiteral("Images"))->recordCount(), 0);
        QVERIFY(prompter.shown.isEmpty());
    }

    // A catalogue that someone planted a trigger in is refused on opening: the step that
    // failed, and beneath it the trigger by name; nothing stays open.
    void aPlantedTriggerIsNamed()
    {
        QTemporaryDir dir;
        const QString folder = newDatabase(dir, QStringLiteral("copy"));
        sqlite3 *conn = nullptr;
        // The trigger is written straight into the SQLite file through the C API, bypassing the
        // catalogue's own code.
        QCOMPARE(sqlite3_open(QFile::encodeName(TDatabase::localFilePath(folder)).constData(), &conn), SQLITE_OK);
        QCOMPARE(sqlite3_exec(conn,
                              "CREATE TRIGGER \"relabel\" AFTER INSERT ON \"Images\" "
                              "BEGIN UPDATE \"Category\" SET \"Description\" = 'changed'; END",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Closing the raw connection first means the refusal below comes from the trigger, not
        // from a held file.
        sqlite3_close(conn);
        RecordingPrompter prompter;
        TMainData data(prompter);
        try {
            data.OpenDatabase(true, folder, false, false, QString(), -1);
            QFAIL("a catalogue holding a trigger was opened");
        } catch (const EDatabaseError &e) {
            // The message names only the step that failed, while the detail carries the trigger's
            // name.
            QCOMPARE(e.message(), QStringLiteral("Error starting client session."));
            QVERIFY2(e.detail().contains(QLatin1String("holds a trigger \"relabel\" that this program did not make")),
                     qPrintable(e.detail()));
        }
        QVERIFY(!data.isOpen());
        QVERIFY(prompter.shown.isEmpty());
    }

    void creationLeavesTheOpenDatabaseAlone()
    {
        QTemporaryDir dir;
        const QString open = newDatabase(dir, QStringLiteral("open"));
        RecordingPrompter prompter;
        TMainData data(prompter);
        QVERIFY(data.OpenDatabase(true, open, false, false, QString(), -1));
        data.fftbCategory->append();
        data.fftbCategory->post();
        const QString other = slash(dir.filePath(QStringLiteral("other")));
        QDir().mkpath(other);
        // Creating another database while one is open must leave the open session usable. Its
        // category count goes from 1 to 2 across the append.
        data.CreateDatabase(other);
        QVERIFY(data.isOpen());
        QCOMPARE(data.fftbCategory->recordCount(), 1);
        data.fftbCategory->append();
        data.fftbCategory->post();
        QCOMPARE(data.fftbCategory->recordCount(), 2);
        QVERIFY(QFileInfo::exists(other + QLatin1String("Images.FFD")));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this source file rather than
// in a header.
QTEST_GUILESS_MAIN(TestMainData)
#include "tst_maindata.moc"
