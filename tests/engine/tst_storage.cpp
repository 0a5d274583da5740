/*
 * Checks the local database storage through four scenarios, each in its own temporary folder. Most
 * tests seed the folder with fill, which posts three Images records, and reopen it through
 * TestDb::openFolder. The read-only test compares snapshot lists taken before and after a full
 * session. The locking tests watch from outside through a second process, either the command-line
 * program or sqlite3. The crash test kills a posting process several times and then looks up every
 * id it reported.
 */
#include "engine/EDatabaseError.h"
#include "engine/TBackend.h"
#include "support/ExpectError.h"
#include "support/TestDb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// What the local storage promises: durable posts, one program at a time, and read-only
// databases that are never written.
class TestStorage : public QObject
{
    Q_OBJECT

    // Every file in the folder with its size, modification time and a hash of its bytes.
    static QStringList snapshot(const QString &folder)
    {
        QStringList out;
        // Hidden and system entries and subfolders are listed too, so any extra file an open
        // created beside the database changes the result.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QFileInfo info(path);
            // Modification time catches a rewrite with identical bytes, and the hash catches a
            // same-size change of content.
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(info.fileName())
                       .arg(info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch())
                       .arg(QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex()));
        }
        // The iterator's order is not fixed, so the list is sorted before two snapshots are
        // compared.
        out.sort();
        return out;
    }

    // Posts three records titled Picture 0 to Picture 2, each with a 500-byte thumbnail of its
    // index byte; later checks rely on the count of 3 and on the all-zero thumbnail of record 0.
    static void fill(const QString &folder)
    {
        auto db = TestDb::openFolder(folder, false, true);
        TTable *images = db->table(QStringLiteral("Images"));
        for (int i = 0; i < 3; ++i) {
            images->append();
            images->fieldByName(QStringLiteral("Title"))->setValue(QStringLiteral("Picture %1").arg(i));
            images->fieldByName(QStringLiteral("Pic_Thumb"))->setAsBytes(QByteArray(500, char(i)));
            images->post();
        }
    }

private slots:
    // The database file is made unwritable in one of two ways: by clearing its write permission,
    // or by remounting a tmpfs read-only under the folder.
    void readOnlyDatabaseIsNeverWritten_data()
    {
        QTest::addColumn<bool>("mount");
        QTest::newRow("no write permission") << false;
        QTest::newRow("read-only mount") << true;
    }
    void readOnlyDatabaseIsNeverWritten()
    {
        QFETCH(bool, mount);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("db"));
        QDir().mkpath(folder);
        if (mount) {
            // Mounting needs privilege, so where it is refused the row is skipped rather than
            // failed.
            if (::mount("kinscope-test", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=16m") != 0)
                QSKIP("this machine does not allow mounting a test file system");
        }
        // The guard unmounts even when a QVERIFY returns early; MNT_DETACH lets the unmount
        // succeed while something still refers to the mount.
        auto unmount = qScopeGuard([&] {
            if (mount)
                ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        });
        fill(folder);
        // Only this file loses its write permission, so in that row the folder itself stays
        // writable and any file created beside it would show in the snapshot.
        const QString file = TDatabase::localFilePath(folder);
        if (mount)
            QVERIFY(::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
        else
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
        // Taken after the file became unwritable and before any open, so the whole session that
        // follows is covered.
        const QStringList before = snapshot(folder);

        {
            // Not asked to be read-only: the storage decides.
            auto db = TestDb::openFolder(folder);
            QVERIFY(db->db().isReadOnly());
            TTable *images = db->table(QStringLiteral("Images"), QStringLiteral("ByTitle"));
            QCOMPARE(images->recordCount(), 3);
            // Ordered by title, the first record is Picture 0, whose thumbnail fill() wrote as 500
            // zero bytes.
            QCOMPARE(images->fieldByName(QStringLiteral("Pic_Thumb"))->asBytes(), QByteArray(500, char(0)));
            QVERIFY(!images->canModify());
            // Pointers to member functions run edit, insert and deleteRecord in turn; each one
            // must throw an error mentioning read-only.
            for (auto change : {&TDataSet::edit, &TDataSet::insert, &TDataSet::deleteRecord})
                EXPECT_ERROR_CONTAINING(EDatabaseError, QLatin1String("read-only"), (images->*change)());
            // Below the cursor the connection refuses as well.
            const TTableDef &def = db->db().tableDef(QStringLiteral("Images"));
            // Inserting a row and creating a table at the connection level must also fail, not
            // just the cursor's methods.
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, db->db().backend().insertRow(def, {}, {}, nullptr));
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, db->db().createTable(def, true));
            QVERIFY(db->db().backend().checkIntegrity().isEmpty());
        }
        // The connection has closed at the end of the block above; an equal list means no file was
        // added, removed, resized, touched or changed.
        QCOMPARE(snapshot(folder), before);
        if (!mount)
            ::chmod(QFile::encodeName(file).constData(), 0644);
    }

    // The holder keeps a writable connection open while the command-line program and a second
    // in-process open are tried against the same folder.
    void secondProgramIsRefused()
    {
        QTemporaryDir dir;
        fill(dir.path());
        auto holder = TestDb::openFolder(dir.path());
        QVERIFY(!holder->db().isReadOnly());

        // Another program: a clean, quick error.
        QProcess cli;
        QElapsedTimer timer;
        timer.start();
        cli.start(QStringLiteral(KINSCOPE_CLI), {QStringLiteral("info"), dir.path()});
        // A program that waited for the lock instead of failing would exceed the 30-second limit
        // and fail here.
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
        QVERIFY2(err.contains(QLatin1String("in use by another program")), qPrintable(err));

        // A second connection in this program is refused the same way.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TestDb::openFolder(dir.path()));

        // The holder is undisturbed; once it closes, the database opens again.
        TTable *images = holder->table(QStringLiteral("Images"));
        QCOMPARE(images->recordCount(), 3);
        QVERIFY(holder->db().backend().checkIntegrity().isEmpty());
        // Closing the holder releases the folder, so the same command now has to exit with code 0.
        holder.reset();
        cli.start(QStringLiteral(KINSCOPE_CLI), {QStringLiteral("info"), dir.path()});
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);
    }

    // A refused second open in this program must not cost the first connection its
    // SQLite locks (closing any descriptor of a file drops all of a process's POSIX
    // locks on it): another program still finds the database locked while the first
    // connection is inside a write transaction.
    void refusedSecondOpenKeepsTheLocks()
    {
        QTemporaryDir dir;
        fill(dir.path());
        const QString file = TDatabase::localFilePath(dir.path());
        // The same file under a second name.
        const QString otherFolder = dir.filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(otherFolder));
        // A hard link makes the same file reachable under a second path, so a refusal based on
        // comparing paths would not catch it.
        QVERIFY(::link(QFile::encodeName(file).constData(),
                       QFile::encodeName(TDatabase::localFilePath(otherFolder)).constData()) == 0);

        auto holder = TestDb::openFolder(dir.path());
        holder->db().beginTransaction();  // holds SQLite's reserved lock until the commit

        // Four attempts are made, with both names and both access modes, and each must be refused
        // with the in-this-program message.
        for (const QString &folder : {dir.path(), otherFolder}) {
            for (bool readOnly : {false, true})
                EXPECT_ERROR_CONTAINING(EDatabaseError, QLatin1String("already open in this program"),
                                        TestDb::openFolder(folder, readOnly));
        }

        QProcess other;
        // BEGIN IMMEDIATE needs a write lock; if a refused open had dropped the holder's locks,
        // sqlite3 would succeed and exit with code 0.
        other.start(QStringLiteral("sqlite3"), {file, QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;")});
        QVERIFY2(other.waitForFinished(30000), "sqlite3 did not finish");
        QVERIFY2(other.exitCode() != 0, "another program could write while this one held the database");
        QVERIFY2(other.readAllStandardError().contains("locked"), "another program saw no lock");

        // The holder still writes and commits after the refusals, bringing the count from 3 to 4.
        TTable *images = holder->table(QStringLiteral("Images"));
        images->append();
        images->fieldByName(QStringLiteral("Title"))->setValue(QStringLiteral("During the attempts"));
        images->post();
        holder->db().commitTransaction();
        QCOMPARE(images->recordCount(), 4);
        QVERIFY(holder->db().backend().checkIntegrity().isEmpty());

        // Closed, the database opens again, under either name.
        holder.reset();
        // Opened through the linked name, the record count is also 4, because both names refer to
        // one file.
        QCOMPARE(TestDb::openFolder(otherFolder)->table(QStringLiteral("Images"))->recordCount(), 4);
    }

    void killedWhilePostingLosesNothing()
    {
        QTemporaryDir dir;
        QList<int> reported;
        // Four rounds pass the arguments 64, 160, 256 and 352 to the poster.
        for (int round = 0; round < 4; ++round) {
            QProcess poster;
            poster.start(QStringLiteral(ENGINE_POSTER), {dir.path(), QString::number(64 + 96 * round)});
            QVERIFY(poster.waitForStarted());
            // The target is what has been reported so far plus 20 to 79; for example, with 35
            // reported and a random draw of 10 the target is 65.
            const int target = reported.size() + 20 + int(QRandomGenerator::global()->bounded(60));
            QElapsedTimer timer;
            timer.start();
            QByteArray pending;
            while (reported.size() < target && timer.elapsed() < 60000) {
                poster.waitForReadyRead(1000);
                pending += poster.readAllStandardOutput();
                qsizetype nl;
                // Output can arrive in pieces, so pending keeps any unfinished line until its
                // newline comes.
                while ((nl = pending.indexOf('\n')) >= 0) {
                    const QByteArray line = pending.left(nl);
                    pending.remove(0, nl + 1);
                    // mid(7) skips the seven characters of "posted ".
                    if (line.startsWith("posted "))
                        reported << line.mid(7).toInt();
                }
                // The poster must still be running while lines are awaited; if it has ended, its
                // error output becomes the failure message.
                QVERIFY2(poster.state() == QProcess::Running, poster.readAllStandardError().constData());
            }
            QVERIFY(reported.size() >= target);
            ::kill(pid_t(poster.processId()), SIGKILL);  // in the middle of whatever it does
            QVERIFY(poster.waitForFinished(10000));
        }

        auto db = TestDb::openFolder(dir.path());
        QVERIFY(db->db().backend().checkIntegrity().isEmpty());
        TTable *images = db->table(QStringLiteral("Images"), QStringLiteral("ByID"));
        for (int id : std::as_const(reported)) {
            // Every id the poster printed before it was killed must still be found.
            QVERIFY2(images->findKey({id}), qPrintable(QStringLiteral("record %1 was reported posted but is gone").arg(id)));
            // The stored original's size must be a whole multiple of 1024 bytes.
            QCOMPARE(images->fieldByName(QStringLiteral("Pic_Original"))->asBytes().size() % 1024, 0);
        }
        // The count may be higher than the number reported, since a post can complete before its
        // line is read.
        QVERIFY(images->recordCount() >= reported.size());
        // The database takes new records after the crashes.
        images->append();
        // Appending and posting once more shows that the database still accepts writes after the
        // kills.
        images->post();
    }
};

// The tests use no widgets, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
