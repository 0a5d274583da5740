/*
 * Runs kinscope-cli import as a child process against a catalogue made fresh for each test, then
 * opens that catalogue in process with TMainData to check what was stored. init creates the
 * database through the CLI and adds one category, whose id the tests pass with --category.
 * Outcomes are read from the exit code, the "added <id> <path>", "skipped" and "failed" lines on
 * standard output, and the totals on standard error. Later tests use file names that are not
 * UTF-8, a trigger written into the catalogue file, and kills at set delays.
 */
#include "catalogue/TMainData.h"
#include "engine/TBackend.h"
#include "catalogue/PictureStorage.h"
#include "support/RecordingPrompter.h"
#include "support/TestImages.h"

#include "support/CliRunner.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

// kinscope-cli import: what it adds, skips and refuses, that its parallel preparation
// stores what a sequential run stores, and that a kill at any moment leaves only complete
// pictures.
class TestImport : public QObject
{
    Q_OBJECT

    using Run = CliRun;
    // Runs the CLI binary whose path the build supplies, giving back its exit code and both output
    // streams.
    static Run cli(const QStringList &args) { return CliRun::run(QStringLiteral(KINSCOPE_CLI), args); }

private slots:
    // Runs before each test, so every test starts in a new temporary directory. Replacing m_dir
    // removes the previous directory.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = m_dir->filePath(QStringLiteral("db"));
        m_pics = m_dir->filePath(QStringLiteral("pics"));
        QDir().mkpath(m_pics + QStringLiteral("/nested"));
        // The catalogue is created by the CLI itself and opened here only to add the "Trips"
        // category.
        QCOMPARE(cli({QStringLiteral("create"), m_db}).code, 0);
        RecordingPrompter prompter;
        TMainData data(prompter);
        QVERIFY(data.OpenDatabase(true, m_db + QLatin1Char('/'), false, false, {}, 0));
        data.fftbCategory->append();
        data.fftbCategory->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Trips"));
        data.fftbCategory->post();
        // Read after post, so it is the id the table gave the new row.
        m_category = data.fftbCategory->fieldByName(QStringLiteral("Id"))->asInteger();
    }

    void importsAFolder()
    {
        // Six PNGs at the top and four JPEGs in a subfolder, so all ten are added only if
        // subfolders are walked.
        for (int i = 0; i < 6; ++i)
            writePicture(QStringLiteral("%1/p%2.png").arg(m_pics).arg(i), 120 + i, 80);
        for (int i = 0; i < 4; ++i)
            writePicture(QStringLiteral("%1/nested/j%2.jpg").arg(m_pics).arg(i), 1500, 1000 + i);
        QVERIFY(TestImages::write(m_pics + QStringLiteral("/notes.txt"), "text"));
        // A file that starts like a JPEG but holds no picture.
        QVERIFY(TestImages::write(m_pics + QStringLiteral("/broken.jpg"), "\xFF\xD8\xFF garbage"));

        Run r = cli({QStringLiteral("import"), m_db, QStringLiteral("--category"), QString::number(m_category), m_pics,
                     m_dir->filePath(QStringLiteral("absent.png"))});
        // Two failures set the exit code to 1, while notes.txt is only skipped.
        QCOMPARE(r.code, 1);   // two files failed
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^added \\d+ "))).size(), 10);
        QCOMPARE(lines.filter(QStringLiteral("skipped ")).size(), 1);
        QVERIFY(lines.filter(QStringLiteral("skipped ")).first().contains(QLatin1String("notes.txt")));
        QCOMPARE(lines.filter(QStringLiteral("failed ")).size(), 1);
        // The absent path is named on standard error, and only one failure appears as a "failed"
        // line on standard output.
        QVERIFY(r.err.contains(QLatin1String("absent.png")));
        QVERIFY(r.err.contains(QLatin1String("10 added, 1 skipped, 2 failed")));

        // The stored forms are exactly what preparing each file on its own gives.
        RecordingPrompter prompter;
        TMainData data(prompter);
        QVERIFY(data.OpenDatabase(true, m_db + QLatin1Char('/'), false, false, {}, 0));
        QCOMPARE(data.fftbImages->recordCount(), 10);
        // Each line is "added <id> <path>". The path is joined back from the third word on because
        // it may hold spaces.
        for (const QString &line : lines.filter(QRegularExpression(QStringLiteral("^added ")))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            const qint32 id = parts[1].toInt();
            const QString file = parts.mid(2).join(QLatin1Char(' '));
            QVERIFY(data.fftbImages->locate(QStringLiteral("Id"), id));
            // Preparing the same file here must give the three stored forms byte for byte.
            const PictureStorage::Prepared expected = TMainData::PreparePictureFile(file);
            QCOMPARE(data.fftbImages->fieldByName(QStringLiteral("Pic_Original"))->asBytes(), expected.original);
            QCOMPARE(data.fftbImages->fieldByName(QStringLiteral("Pic_Med"))->asBytes(), expected.medium);
            QCOMPARE(data.fftbImages->fieldByName(QStringLiteral("Pic_Thumb"))->asBytes(), expected.thumbnail);
            QVERIFY(data.ImageHasCategory(id, m_category));
        }
    }

    // A name that is not UTF-8 (Latin-1, as old family archives have) is found in its
    // folder and taken when named itself, read by its bytes and stored readable; one file
    // named twice is added once and the second time accounted for.
    void namesThatAreNotUtf8AreAdded()
    {
        // The name is written with POSIX calls so no QString conversion touches its bytes. shown
        // is the same name as it must read once stored.
        const QByteArray latin1 = "\xc5se p\xe5 ferie.jpg";
        const QByteArray jpeg = TPictureCodecs::jpeg().encode(TestImages::colour(40, 30));
        const QByteArray path = QFile::encodeName(m_pics) + '/' + latin1;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, jpeg.constData(), size_t(jpeg.size())), ssize_t(jpeg.size()));
        ::close(fd);
        writePicture(m_pics + QStringLiteral("/a.png"), 10, 10);
        const QString shown = QStringLiteral("\u00c5se p\u00e5 ferie.jpg");

        // First run takes the folder: the name is found by listing it and printed in readable
        // form.
        Run r = cli({QStringLiteral("import"), m_db, m_pics});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral(" %1/%2\n").arg(m_pics, shown)), qPrintable(r.out));
        QVERIFY2(r.err.contains(QLatin1String("2 added, 0 skipped, 0 failed")), qPrintable(r.err));

        // Named on the command line by its bytes, next to a file named twice.
        QProcess p;
        // A shell starts the second run so the argument keeps its raw bytes: printf's octal
        // escapes rebuild the name inside the shell. a.png is then named a second time through
        // "..", which must be skipped as the same file.
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                            QStringLiteral("exec \"$0\" import \"$1\" \"$2/$(printf '\\305se p\\345 ferie.jpg')\" "
                                                           "\"$2/a.png\" \"$2/../pics/a.png\""),
                                            QStringLiteral(KINSCOPE_CLI), m_db, m_pics});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // A skip alone leaves the exit code at 0.
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(err.contains(QLatin1String("2 added, 1 skipped, 0 failed")), qPrintable(err));
        QVERIFY2(out.contains(QStringLiteral("skipped %1/../pics/a.png: the same file was named before").arg(m_pics)), qPrintable(out));

        RecordingPrompter prompter;
        TMainData data(prompter);
        QVERIFY(data.OpenDatabase(true, m_db + QLatin1Char('/'), false, false, {}, 0));
        // Two pictures from each run: the non-UTF-8 file and a.png, each added twice.
        QCOMPARE(data.fftbImages->recordCount(), 4);
        int found = 0;
        for (int row = 1; row <= data.fftbImages->recordCount(); ++row) {
            data.fftbImages->setRecNo(row);
            if (data.fftbImages->fieldByName(QStringLiteral("Title"))->asString() != shown)
                continue;
            ++found;
            // Title and stored file name both hold the readable name, while the original bytes are
            // the file's, unchanged.
            QCOMPARE(data.fftbImages->fieldByName(QStringLiteral("Pic_Original_FileName"))->asString(), shown);
            QCOMPARE(data.fftbImages->fieldByName(QStringLiteral("Pic_Original"))->asBytes(), jpeg);
        }
        QCOMPARE(found, 2);
        ::unlink(path.constData());   // QTemporaryDir cannot see the name to remove it
    }

    // An unknown category id and a folder without a catalogue exit with 1, and a category that is
    // not a number exits with 2. None of them adds a picture.
    void refusesWhatItCannotUse()
    {
        writePicture(m_pics + QStringLiteral("/a.png"), 10, 10);
        // Only "Trips" exists in the fresh catalogue, so this id matches no category.
        Run r = cli({QStringLiteral("import"), m_db, QStringLiteral("--category"), QStringLiteral("4711"), m_pics});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("no category with id 4711")), qPrintable(r.err));
        r = cli({QStringLiteral("import"), m_dir->filePath(QStringLiteral("nowhere")), m_pics});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QLatin1String("holds no picture database")));
        r = cli({QStringLiteral("import"), m_db, QStringLiteral("--category"), QStringLiteral("x"), m_pics});
        QCOMPARE(r.code, 2);
        RecordingPrompter prompter;
        TMainData data(prompter);
        QVERIFY(data.OpenDatabase(true, m_db + QLatin1Char('/'), false, false, {}, 0));
        QCOMPARE(data.fftbImages->recordCount(), 0);
    }

    // A catalogue file that someone planted a trigger in (a copy from a relative) is
    // refused before anything is imported, with an error naming the trigger, and the
    // trigger never runs.
    void aCatalogueWithAPlantedTriggerIsRefused()
    {
        writePicture(m_pics + QStringLiteral("/a.png"), 10, 10);
        // The trigger is written straight into the catalogue's SQLite file. It would rename every
        // category after any insert into Images.
        const QString file = m_db + QStringLiteral("/Images.FFD");
        sqlite3 *conn = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &conn), SQLITE_OK);
        QCOMPARE(sqlite3_exec(conn,
                              "CREATE TRIGGER \"relabel\" AFTER INSERT ON \"Images\" "
                              "BEGIN UPDATE \"Category\" SET \"Description\" = 'changed'; END",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(conn);

        const Run r = cli({QStringLiteral("import"), m_db, m_pics});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("holds a trigger \"relabel\"")), qPrintable(r.err));
        // No picture is reported added before the refusal.
        QVERIFY(!r.out.contains(QLatin1String("added ")));

        // Opened read-only so the check cannot change the file. The single row gives the image
        // count and all category descriptions.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(file).constData(), &conn, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        QStringList rows;
        sqlite3_exec(
            conn, "SELECT (SELECT count(*) FROM \"Images\") || ' ' || group_concat(\"Description\") FROM \"Category\"",
            [](void *out, int, char **values, char **) {
                static_cast<QStringList *>(out)->append(QString::fromUtf8(values[0]));
                return 0;
            },
            &rows, nullptr);
        sqlite3_close(conn);
        // "0 Trips" means nothing was inserted and the only category kept its description, so the
        // trigger never ran.
        QCOMPARE(rows, QStringList{QStringLiteral("0 Trips")});
    }

    // Forty JPEGs, so an import takes long enough to be killed midway. Three runs into the same
    // catalogue are killed after 150, 400 and 900 ms, each starting from what the one before left.
    void aKillLeavesOnlyCompletePictures()
    {
        for (int i = 0; i < 40; ++i)
            writePicture(QStringLiteral("%1/k%2.jpg").arg(m_pics).arg(i, 2, 10, QLatin1Char('0')), 1300, 900);
        QStringList reported;
        int killed = 0;
        for (const int delay : {150, 400, 900}) {
            QProcess p;
            p.start(QStringLiteral(KINSCOPE_CLI), {QStringLiteral("import"), m_db, QStringLiteral("--category"),
                                                    QString::number(m_category), m_pics});
            QVERIFY(p.waitForStarted());
            QTest::qWait(delay);
            // An import that already ended has no process to kill: its id reads 0 then,
            // and kill(0) would reach the whole process group, this test's runner too.
            if (const qint64 pid = p.processId(); pid > 0) {
                ::kill(pid_t(pid), SIGKILL);
                ++killed;
            }
            // A process that already ended reads NotRunning and needs no wait.
            QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(10000));
            // Keeps the "added" lines the run printed before it ended or was killed.
            reported << QString::fromLocal8Bit(p.readAllStandardOutput())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                            .filter(QRegularExpression(QStringLiteral("^added ")));
        }
        // If every run had ended before its delay, no kill was tested.
        QVERIFY2(killed > 0, "no import was still running when it was to be killed");
        RecordingPrompter prompter;
        TMainData data(prompter);
        QVERIFY(data.OpenDatabase(true, m_db + QLatin1Char('/'), false, false, {}, 0));
        // The backend's integrity check must return no problems after the kills.
        QCOMPARE(data.ffdbMain.backend().checkIntegrity(), QStringList());
        // The table may hold more rows than reported lines, but never fewer.
        QVERIFY(data.fftbImages->recordCount() >= reported.size());
        // Every picture in the table is whole: three decodable pictures and its category.
        for (int row = 0; row < data.fftbImages->recordCount(); ++row) {
            // Record numbers count from 1.
            data.fftbImages->setRecNo(row + 1);
            const qint32 id = data.fftbImages->fieldByName(QStringLiteral("Id"))->asInteger();
            QVERIFY(!TPictureCodecs::jpeg().decode(data.fftbImages->fieldByName(QStringLiteral("Pic_Original"))->asBytes()).isEmpty());
            QVERIFY(!TPictureCodecs::jpeg().decode(data.fftbImages->fieldByName(QStringLiteral("Pic_Med"))->asBytes()).isEmpty());
            // The thumbnail is stored as a bitmap, the other two forms as JPEG.
            QVERIFY(!TPictureCodecs::bitmap().decode(data.fftbImages->fieldByName(QStringLiteral("Pic_Thumb"))->asBytes()).isEmpty());
            QVERIFY2(data.ImageHasCategory(id, m_category), qPrintable(QString::number(id)));
        }
        // Each reported id must still be in the table, so no reported add was lost. The id is the
        // second word of the line.
        for (const QString &line : std::as_const(reported))
            QVERIFY(data.fftbImages->locate(QStringLiteral("Id"), line.split(QLatin1Char(' '))[1].toInt()));
    }

private:
    // Encodes a plain coloured picture of the given size in the format that the path's suffix
    // names.
    static void writePicture(const QString &path, int w, int h)
    {
        const QString type = QFileInfo(path).suffix();
        QVERIFY(TestImages::write(path, TPictureCodecs::forType(type)->encode(TestImages::colour(w, h))));
    }

    // Held through a pointer so init can replace it for each test.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db, m_pics;
    // Id of the "Trips" category made in init.
    qint32 m_category = 0;
};

QTEST_MAIN(TestImport)
#include "tst_import.moc"
