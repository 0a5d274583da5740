/*
 * Tests TCDImage, which makes a folder to be written to a disc, and the make-cd and export
 * commands of the companion command line. AutorunText is checked byte for byte: the switches it
 * writes from a Startup, and that typed descriptions and sort names do not reach them.
 * DefaultFolder is checked for how it picks a folder that does not exist yet. makeSource builds a
 * small catalogue that the make-cd test copies with a category choice and a sort. The copy's start
 * files, program, permissions and pictures are then read back, and repeated or bad commands must
 * be refused.
 */
#include "catalogue/TCDImage.h"
#include "catalogue/TMainData.h"
#include "engine/TTable.h"
#include "support/TestCatalogue.h"
#include "support/CatalogueCheck.h"
#include "support/CliRunner.h"
#include "support/RecordingPrompter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The files of a CD image folder, and the companion's export and make-cd.
class TestCDImage : public QObject
{
    Q_OBJECT

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A missing or unreadable file reads as empty, so a comparison with expected bytes fails
        // instead of the test stopping here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A database of four pictures: "Delta" and "Alpha" in Holidays (3), "Charlie" in Trips (5),
    // "Bravo" in both; Ann is in "Alpha".
    static QString makeSource(const QTemporaryDir &dir)
    {
        // The folder path keeps its trailing separator when passed to CreateDatabase and
        // OpenDatabase.
        const QString folder = dir.filePath(QStringLiteral("source/"));
        QDir().mkpath(folder);
        RecordingPrompter prompter;
        TMainData data(prompter);
        // Created and opened so that rows can be added through TestCatalogue::addRow, then closed
        // before returning, so the command line can open it.
        data.CreateDatabase(folder);
        data.OpenDatabase(true, folder, false, false, {}, 0);
        const auto add = [&](const char *table, std::initializer_list<std::pair<const char *, QVariant>> values) {
            TestCatalogue::addRow(data.ffdbMain, table, values);
        };
        add("Category", {{"Id", 3}, {"Description", QStringLiteral("Holidays")}});
        // This description holds switch-like text and quotes; the start files written for the copy
        // must not repeat it.
        add("Category", {{"Id", 5}, {"Description", QStringLiteral("Trips /OpenDb:/tmp \"x\"")}});
        int id = 0;
        // Ids follow the list, so Delta is 1, Alpha 2, Charlie 3 and Bravo 4; the day is 5 - id,
        // Delta on the 4th down to Bravo on the 1st, so date order is the reverse of Id order.
        for (const char *title : {"Delta", "Alpha", "Charlie", "Bravo"})
            add("Images", {{"Id", ++id}, {"Title", QLatin1String(title)},
                           {"Date", QDateTime(QDate(2020, 1, 5 - id), QTime(12, 0))}});
        // Pictures 1, 2 and 4 are in Holidays (3), and pictures 3 and 4 are in Trips (5).
        for (auto [picture, category] : {std::pair{1, 3}, {2, 3}, {3, 5}, {4, 3}, {4, 5}})
            add("ImageCategory", {{"ImageId", picture}, {"CategoryId", category}});
        add("People", {{"Id", 1}, {"LastName", QStringLiteral("Roe")}, {"FirstName", QStringLiteral("Ann")}});
        // Ann is in Alpha, picture 2, which the make-cd copy keeps.
        add("ImagePeople", {{"ImageId", 2}, {"SequenceNum", 1}, {"PersonId", 1}});
        data.CloseDatabase();
        return folder;
    }

private slots:
    // The two switch lines a disc can start with, byte for byte.
    void autorunText()
    {
        TCDImage::Startup shown;
        shown.selectedCategories = true;
        shown.included = {{3, QStringLiteral("Holidays")}, {5, QStringLiteral("Trips")}};
        shown.sortName = QStringLiteral("Title");
        // Each category goes as its Id followed by ":;", no description is written, and the
        // database switch points at the disc's own folder.
        QCOMPARE(TCDImage::AutorunText(shown),
                 QByteArray("[autorun]\r\nOPEN=Kinscope.EXE /slideshow /fullscreen /OpenDb:.\\ /CatInc:3:;5:; /Sort:Title\r\n"));

        TCDImage::Startup plain;
        // With slideshow and fullscreen off and Show not set to selected categories, neither
        // category list is written.
        plain.slideshow = plain.fullscreen = false;
        plain.included = shown.included;   // not written: "Show" is all categories
        plain.excluded = {{7, QStringLiteral("Work")}};
        plain.sortName = QStringLiteral("Submitted");
        QCOMPARE(TCDImage::AutorunText(plain), QByteArray("[autorun]\r\nOPEN=Kinscope.EXE /OpenDb:.\\ /Sort:Submitted\r\n"));

        // A description is text anyone typed: nothing of it reaches the switches, and an
        // excluded list goes along only with "Show" set to selected categories.
        TCDImage::Startup hostile;
        hostile.selectedCategories = true;
        // The description holds a line break and a second OPEN line; only the Id 12 reaches the
        // output.
        hostile.excluded = {{12, QStringLiteral("x /OpenDb:C:\\evil\r\nOPEN=evil.exe")}};
        // A sort name with extra text is dropped whole, leaving /Sort: with nothing after it.
        hostile.sortName = QStringLiteral("Title /fullscreen");
        QCOMPARE(TCDImage::AutorunText(hostile),
                 QByteArray("[autorun]\r\nOPEN=Kinscope.EXE /slideshow /fullscreen /OpenDb:.\\ /CatExc:12:; /Sort:\r\n"));
    }

    void defaultFolder()
    {
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("local"));
        const QString program = dir.filePath(QStringLiteral("program"));
        // The local folder is preferred; an empty local path falls back to the program folder.
        QCOMPARE(TCDImage::DefaultFolder(local, program), QDir(local).filePath(QStringLiteral("Kinscope/CD_Image")));
        QCOMPARE(TCDImage::DefaultFolder(QString(), program), QDir(program).filePath(QStringLiteral("Kinscope/CD_Image")));
        QDir().mkpath(QDir(local).filePath(QStringLiteral("Kinscope/CD_Image")));
        // When CD_Image already exists, the next free numbered name is used: CD_Image1, then
        // CD_Image2.
        QCOMPARE(TCDImage::DefaultFolder(local, program), QDir(local).filePath(QStringLiteral("Kinscope/CD_Image1")));
        QDir().mkpath(QDir(local).filePath(QStringLiteral("Kinscope/CD_Image1")));
        QCOMPARE(TCDImage::DefaultFolder(local, program), QDir(local).filePath(QStringLiteral("Kinscope/CD_Image2")));
    }

    // The companion makes the folder the window's command makes: the listed pictures in the
    // chosen order, the program, and the start files.
    void companionMakesACdFolder()
    {
        QTemporaryDir dir;
        const QString source = makeSource(dir);
        const QString cd = dir.filePath(QStringLiteral("cd"));
        const QString program = dir.filePath(QStringLiteral("kinscope-program"));
        // The program file given to make-cd is a copy of the command-line build, so its bytes can
        // be compared with the disc's copy.
        QFile::copy(QStringLiteral(KINSCOPE_CLI), program);
        // Including 3 and excluding 5 keeps the Holidays pictures that are not in Trips: Delta and
        // Alpha, but not Bravo, which is in both, or Charlie.
        const CliRun r = CliRun::run(QStringLiteral(KINSCOPE_CLI),
                                     {"make-cd", source, cd, "--include", "3", "--exclude", "5", "--sort", "Title",
                                      "--no-fullscreen", "--program", program});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The switches name the copy's categories: no copied picture is in category 5, so
        // the copy has none and the disc does not name it.
        QCOMPARE(read(QDir(cd).filePath(QStringLiteral("autorun.inf"))),
                 QByteArray("[autorun]\r\nOPEN=Kinscope.EXE /slideshow /OpenDb:.\\ /CatInc:3:; /Sort:Title\r\n"));
        QCOMPARE(read(QDir(cd).filePath(QStringLiteral("Kinscope.exe"))), read(program));
        QVERIFY(QFileInfo(QDir(cd).filePath(QStringLiteral("Kinscope.exe"))).isExecutable());
        QVERIFY(QFileInfo(QDir(cd).filePath(QStringLiteral("Kinscope.sh"))).isExecutable());
        // The shell start file quotes each switch and passes on its own arguments; its database
        // switch uses ./ where autorun.inf uses .\.
        QVERIFY(read(QDir(cd).filePath(QStringLiteral("Kinscope.sh")))
                    .contains("exec ./Kinscope.exe '/slideshow' '/OpenDb:./' '/CatInc:3:;' '/Sort:Title' \"$@\"\n"));
        // The copied catalogue file must be readable by other users.
        QVERIFY(QFileInfo(QDir(cd).filePath(QStringLiteral("Images.FFD"))).permissions() & QFile::ReadOther);
        QVERIFY(QFileInfo::exists(QDir(cd).filePath(QStringLiteral("LINUX.txt"))));
        {
            // The shell hands the program exactly these arguments, from any working folder.
            QTemporaryDir elsewhere;
            // The program is replaced by a script that prints its working folder and its
            // arguments, to show what the start file passes it.
            const QString fake = QDir(cd).filePath(QStringLiteral("Kinscope.exe"));
            QFile::remove(fake);
            QFile f(fake);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\"\n");
            f.close();
            f.setPermissions(f.permissions() | QFile::ExeOwner);
            QProcess sh;
            sh.setWorkingDirectory(elsewhere.path());
            sh.start(QStringLiteral("sh"), {QDir(cd).filePath(QStringLiteral("Kinscope.sh"))});
            QVERIFY(sh.waitForFinished(20000));
            // The first line is the disc folder even though the shell was started elsewhere, so
            // the start file runs the program from its own folder.
            QCOMPARE(QString::fromLocal8Bit(sh.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                     (QStringList{QDir(cd).canonicalPath(), "/slideshow", "/OpenDb:./", "/CatInc:3:;",
                                  "/Sort:Title"}));
        }

        RecordingPrompter prompter;
        TMainData copy(prompter);
        QVERIFY(copy.OpenDatabase(true, cd + QLatin1Char('/'), false, false, {}, 0));
        // Only the two pictures in Holidays alone were copied, and Ann, who is in one of them,
        // came with them.
        QCOMPARE(CatalogueCheck::pictureTitles(copy), (QStringList{"Alpha", "Delta"}));
        QCOMPARE(int(CatalogueCheck::rows(copy, QStringLiteral("People"), {"FirstName"}).size()), 1);
        copy.CloseDatabase();

        // The folder is not made twice; a bad option changes nothing.
        const CliRun again = CliRun::run(QStringLiteral(KINSCOPE_CLI), {"make-cd", source, cd, "--program", program});
        QCOMPARE(again.code, 1);
        QVERIFY(again.err.contains(QStringLiteral("autorun.inf")));
        const QString other = dir.filePath(QStringLiteral("other"));
        // Category 99 does not exist, Colour is not a sort, and the third source holds no
        // catalogue; each command must fail without writing an Images.FFD.
        for (const QStringList &bad : {QStringList{"export", source, other, "--include", "99"},
                                       QStringList{"export", source, other, "--sort", "Colour"},
                                       QStringList{"export", dir.filePath(QStringLiteral("nothing")), other}}) {
            const CliRun refused = CliRun::run(QStringLiteral(KINSCOPE_CLI), bad);
            QVERIFY2(refused.code != 0, qPrintable(bad.join(QLatin1Char(' '))));
            QVERIFY(!QFileInfo::exists(QDir(other).filePath(QStringLiteral("Images.FFD"))));
        }
        // Export with no options copies all four pictures.
        const CliRun all = CliRun::run(QStringLiteral(KINSCOPE_CLI), {"export", source, other});
        QVERIFY2(all.code == 0, qPrintable(all.err));
        QVERIFY(all.out.contains(QStringLiteral("Copied 4 pictures")));
    }
};

QTEST_GUILESS_MAIN(TestCDImage)
#include "tst_cdimage.moc"
