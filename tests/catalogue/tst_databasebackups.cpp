/*
 * Checks backups of a local database through TDatabaseBackups, SqliteBackup and the command-line
 * backup command. For each test, init builds a fresh database in a temporary folder with one
 * picture, two people and a link between them, and keeps it open for writing in m_data; cleanup
 * closes it before the folder goes away. Two databases count as equal when contents() turns every
 * table of the catalogue schema into the same sorted text rows. Copies are reopened through open()
 * in a catalogue module of their own, read-only by default, so they are never read through the
 * source's connection.
 */
#include "catalogue/TCatalogueCheck.h"
#include "catalogue/TDatabaseBackups.h"
#include "catalogue/TMainData.h"
#include "catalogue/CatalogueSchema.h"
#include "engine/EDatabaseError.h"
#include "engine/SqliteBackup.h"
#include "engine/TTable.h"
#include "platform/imaging/TPictureCodec.h"
#include "support/TestCatalogue.h"
#include "support/CatalogueCheck.h"
#include "support/CliRunner.h"
#include "support/RecordingPrompter.h"
#include "support/TestImages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Backups of a local database: consistent copies, also while the program writes it, the
// rolling backups the window keeps, and restoring one without losing the database.
class TestDatabaseBackups : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The writing connection to m_folder, opened in init and held open through each test unless
    // the test closes it.
    std::unique_ptr<TMainData> m_data;
    RecordingPrompter m_prompter;
    QString m_folder;

    // Always ends in '/', which FolderFor's result and the joined paths below rely on.
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name) + QLatin1Char('/'); }

    void put(TMainData &data, const char *table, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        TestCatalogue::addRow(data.ffdbMain, table, values);
    }

    // Every stored value of every table, in a stable order: what two databases must share
    // to be equal.
    static QStringList contents(TMainData &data)
    {
        QStringList all;
        for (const TTableDef &def : CatalogueSchema::schema().tables) {
            QStringList fields;
            for (const TFieldDef &f : def.fields)
                fields << f.name;
            QStringList rows;
            // Fields are read in schema order, so each row's values line up with the same columns
            // in both databases.
            for (const QVariantList &row : CatalogueCheck::rows(data, def.name, fields)) {
                QStringList values;
                for (const QVariant &v : row)
                    values << (v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                   : v.toString());
                rows << values.join(QLatin1Char('|'));
            }
            // Sorting makes the backend's row order irrelevant, and putting the table name before
            // its rows keeps rows of different tables apart.
            rows.sort();
            all << def.name << rows;
        }
        return all;
    }

    std::unique_ptr<TMainData> open(const QString &folder, bool readOnly = true)
    {
        auto data = std::make_unique<TMainData>(m_prompter);
        // Returns an empty pointer when the database does not open, and callers check for that.
        if (!data->OpenDatabase(true, folder, readOnly, false, {}, 0))
            return {};
        return data;
    }

    int pictureCount(const QString &folder)
    {
        auto data = open(folder);
        // Gives -1 when the folder does not open, so a missing database is never mistaken for one
        // with zero pictures.
        return data ? int(CatalogueCheck::rows(*data, QStringLiteral("Images"), {QStringLiteral("Id")}).size()) : -1;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_folder = path(QStringLiteral("db"));
        QVERIFY(QDir().mkpath(m_folder));
        m_data = std::make_unique<TMainData>(m_prompter);
        // The new database is created first and then opened for writing, since every test writes
        // through m_data.
        m_data->CreateDatabase(m_folder);
        QVERIFY(m_data->OpenDatabase(true, m_folder, false, false, {}, 0));
        const QString jpeg = m_dir->filePath(QStringLiteral("farm.jpg"));
        QVERIFY(TestImages::write(jpeg, TPictureCodecs::jpeg().encode(TestImages::colour(800, 600))));
        QCOMPARE(m_data->AddPictureFromFile(jpeg, {}), 1);
        // Person 2's mother is person 1 and their portrait is picture 1, giving references between
        // tables. The non-ASCII names show whether copies keep the text intact.
        put(*m_data, "People", {{"Id", 1}, {"LastName", QStringLiteral("Ødegård")}, {"FirstName", QStringLiteral("Åse")}});
        put(*m_data, "People", {{"Id", 2}, {"LastName", QStringLiteral("Ødegård")}, {"FirstName", QStringLiteral("Per")},
                                {"MotherId", 1}, {"ImageId", 1}});
        put(*m_data, "ImagePeople", {{"ImageId", 1}, {"SequenceNum", 1}, {"PersonId", 2}});
    }

    void cleanup()
    {
        // The database is closed before its temporary folder is removed.
        m_data.reset();
        m_dir.reset();
    }

    // The program holds the database open (its exclusive lock taken) while it is copied.
    void copyWhileOpenEqualsTheDatabase()
    {
        const QString dest = path(QStringLiteral("copy"));
        TDatabaseBackups::Copy(m_folder, dest);
        QCOMPARE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Images.FFD")});
        // Neither the group nor others may read the copy.
        QCOMPARE(QFile(TDatabase::localFilePath(dest)).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        auto copy = open(dest);
        QVERIFY(copy);
        QCOMPARE(contents(*copy), contents(*m_data));
        // Besides being equal, the copy must pass the catalogue's own consistency check with no
        // problems.
        TCatalogueCheck check(copy->ffdbMain);
        check.run();
        QCOMPARE(check.problems(), QStringList());

        // A second copy into the same place is refused and leaves the first alone.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDatabaseBackups::Copy(m_folder, dest));
        // A source folder with no database also throws, and no destination folder is left behind.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDatabaseBackups::Copy(path(QStringLiteral("none")), path(QStringLiteral("x"))));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("x"))));
    }

    // A record stored between two slices of the copy is in the copy: it starts again, and
    // never mixes two states of the file.
    void writeDuringTheCopy()
    {
        // Enough pages for several slices.
        put(*m_data, "Images", {{"Id", 2}, {"Pic_Original", QByteArray(12 << 20, 'x')}, {"Pic_Original_Ext", "jpg"}});
        const QString dest = path(QStringLiteral("copy"));
        QVERIFY(QDir().mkpath(dest));
        // SqliteBackup copies the file in slices: begin starts it, each step copies one slice, and
        // finish completes it.
        SqliteBackup copy(TDatabase::localFilePath(m_folder), TDatabase::localFilePath(dest));
        copy.begin();
        QVERIFY(copy.step());
        // The 12 MB picture (12 << 20 bytes) makes the file larger than one slice, so the first
        // step leaves pages still to copy.
        QVERIFY(copy.pagesCopied() > 0 && copy.pagesCopied() < copy.pageCount());
        // A record written between slices must still appear in the finished copy, which must equal
        // the database including record 3.
        put(*m_data, "Images", {{"Id", 3}, {"Title", QStringLiteral("stored meanwhile")}});
        copy.finish();
        auto result = open(dest);
        QVERIFY(result);
        QCOMPARE(contents(*result), contents(*m_data));
    }

    // Another program copies the database while this one keeps storing records: every
    // post succeeds, and the copy is the database as it stood at one moment.
    void anotherProgramCopiesWhileThisOneWrites()
    {
        // Five pictures of 8 MB each (8 << 20 = 8,388,608 bytes) make the child's copy last long
        // enough for the loop below to store records while it runs.
        for (int id = 2; id <= 6; ++id)
            put(*m_data, "Images", {{"Id", id}, {"Pic_Original", QByteArray(8 << 20, char('a' + id))},
                                    {"Pic_Original_Ext", "jpg"}});
        const QString dest = path(QStringLiteral("copy"));
        QProcess cli;
        // The backup runs in another process, so the two programs contend for the file's locks.
        cli.start(QStringLiteral(KINSCOPE_CLI), {QStringLiteral("backup"), m_folder, dest});
        QVERIFY(cli.waitForStarted());
        int stored = 0;
        QElapsedTimer timer;
        timer.start();
        // Stores categories until the child exits or 60 seconds pass, counting each one in stored.
        while (cli.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
            put(*m_data, "Category", {{"Description", QStringLiteral("meanwhile %1").arg(stored)}});
            ++stored;
        }
        QVERIFY(cli.waitForFinished(60000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        QVERIFY(stored > 0);
        auto copy = open(dest);
        QVERIFY(copy);
        const int copied = int(CatalogueCheck::rows(*copy, QStringLiteral("Category"), {QStringLiteral("Id")}).size());
        // The copy cannot hold more categories than were stored.
        QVERIFY2(copied <= stored, qPrintable(QStringLiteral("%1 of %2").arg(copied).arg(stored)));
        QCOMPARE(copy->ffdbMain.backend().checkIntegrity(), QStringList());
        // The copy holds a run of the records from the first: one state of the database.
        const QList<QVariantList> names = CatalogueCheck::rows(*copy, QStringLiteral("Category"), {QStringLiteral("Description")});
        QStringList expected, found;
        // If the copy holds n categories, they must be exactly "meanwhile 0" to "meanwhile n-1": a
        // leading run with no gaps, as at one moment.
        for (int i = 0; i < copied; ++i)
            expected << QStringLiteral("meanwhile %1").arg(i);
        for (const QVariantList &row : names)
            found << row[0].toString();
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    // The last N are kept; nothing else in the folder is touched.
    void rollingBackupsKeepTheLastOnes()
    {
        // An empty chosen folder puts the backups in a "Backups" subfolder of the database folder.
        const QString backups = TDatabaseBackups::FolderFor(m_folder, QString());
        QCOMPARE(backups, m_folder + QStringLiteral("Backups/"));
        QVERIFY(QDir().mkpath(backups + QStringLiteral("notes")));
        // Named like a backup but holding no database, so neither List nor pruning may count or
        // remove it.
        QVERIFY(QDir().mkpath(backups + QStringLiteral("2001-01-01 00-00-00")));   // no database in it
        QStringList made;
        for (int i = 0; i < 4; ++i)
            made << TDatabaseBackups::MakeRolling(m_folder, backups, 3);
        QCOMPARE(TDatabaseBackups::List(backups), made.mid(1));
        QVERIFY(QFileInfo(backups + QStringLiteral("notes")).isDir());
        QVERIFY(QFileInfo(backups + QStringLiteral("2001-01-01 00-00-00")).isDir());
        QVERIFY(!QFileInfo::exists(made[0]));

        // A chosen folder holds each database's backups apart.
        const QString chosen = path(QStringLiteral("chosen"));
        const QString mine = TDatabaseBackups::FolderFor(m_folder, chosen);
        // The folder name starts with the database folder's name and a space, and two databases
        // both called "db" in different places get different folders.
        QVERIFY(mine.startsWith(chosen + QStringLiteral("db ")));
        QVERIFY(mine != TDatabaseBackups::FolderFor(path(QStringLiteral("other/db")), chosen));
    }

    void restoreKeepsTheDatabaseItReplaces()
    {
        const QString backups = TDatabaseBackups::FolderFor(m_folder, QString());
        // The backup is taken before the next record, so it holds the "before" contents.
        const QString backup = TDatabaseBackups::MakeRolling(m_folder, backups, 3);
        const QStringList before = contents(*m_data);
        put(*m_data, "Images", {{"Id", 2}, {"Title", QStringLiteral("after the backup")}});
        const QStringList after = contents(*m_data);

        // Not while a program has it open: nothing changes.
        QVERIFY_THROWS_EXCEPTION(EDatabaseInUse, TDatabaseBackups::Restore(backup, m_folder, backups));
        QCOMPARE(TDatabaseBackups::List(backups), QStringList{backup});
        m_data->CloseDatabase();
        // Two pictures: the one from init and the one added after the backup, so the database is
        // unchanged.
        QCOMPARE(pictureCount(m_folder), 2);

        // Nor over the journal of an unfinished write, which would be played into it.
        const QString journal = TDatabase::localFilePath(m_folder) + QStringLiteral("-journal");
        // A journal file beside the database marks an unfinished write, so Restore must refuse.
        QVERIFY(TestImages::write(journal, QByteArray("journal")));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDatabaseBackups::Restore(backup, m_folder, backups));
        QVERIFY(QFile::remove(journal));
        QCOMPARE(pictureCount(m_folder), 2);

        // Restore returns the folder where it kept the replaced database, and that folder joins
        // the backups list after the backup.
        const QString kept = TDatabaseBackups::Restore(backup, m_folder, backups);
        QVERIFY(!kept.isEmpty());
        QCOMPARE(TDatabaseBackups::List(backups), (QStringList{backup, kept}));
        // The database folder now matches the backup, and the kept folder matches the state just
        // before the restore.
        QCOMPARE(contents(*open(m_folder)), before);
        QCOMPARE(contents(*open(kept)), after);
        // Restoring leaves only the database file in the folder, with no journal or other side
        // file.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Images.FFD")});
    }

    void commandLine()
    {
        const QString dest = path(QStringLiteral("copy"));
        CliRun r = CliRun::run(QStringLiteral(KINSCOPE_CLI), {QStringLiteral("backup"), m_folder, dest});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(pictureCount(dest), 1);
        // A second backup into the same destination is refused with exit 1.
        r = CliRun::run(QStringLiteral(KINSCOPE_CLI), {QStringLiteral("backup"), m_folder, dest});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("exist in this folder already")), qPrintable(r.err));
        // With no destination the arguments are incomplete, which gives usage code 2.
        r = CliRun::run(QStringLiteral(KINSCOPE_CLI), {QStringLiteral("backup"), m_folder});
        QCOMPARE(r.code, 2);
    }
};

// Builds the test executable without a GUI application object.
QTEST_GUILESS_MAIN(TestDatabaseBackups)
#include "tst_databasebackups.moc"
