/*
 * Window tests for sharing a catalogue: exporting the listed pictures to a new local database,
 * exporting an archive, importing a GEDCOM file, and making a CD image folder that is then started
 * with the switches its own script gives. Each test starts from init, which builds four pictures
 * in two categories and two people, stores a filter that shows only category 3, and opens the
 * window. No dialog waits for a person: each test installs a dialog runner that fills in and
 * closes whatever dialog the form shows, while m_prompter holds queued answers and records every
 * message shown. The checks then read the window title, the listed titles and the files on disk.
 */
#include "app/TMainForm.h"
#include "catalogue/DatabaseKey.h"
#include "catalogue/TMainData.h"
#include "distribution/TMakeCDForm.h"
#include "distribution/TPresentationPane.h"
#include "engine/TTable.h"
#include "pictures/TPictureListPane.h"
#include "platform/widgets/TBrowseFolder.h"
#include "support/TestCatalogue.h"
#include "support/CatalogueCheck.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"
#include "ui_TMakeCDForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

// Sharing with relatives from the window: File > Export to Local Database and File > Make
// CD Image, and the disc opened as a relative opens it.
class TestSharing : public WindowTestCase
{
    Q_OBJECT

    QString m_target;

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // Gives the whole file, or an empty array when it cannot be opened, so a missing file
        // fails the comparison with the expected bytes instead of stopping the test.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // On the box or circle, as a person clicks a radio button or a check box.
    static void click(QAbstractButton *button)
    {
        // Six pixels in from the left edge at half the height: for a button 20 pixels high that is
        // the point (6, 10).
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    static QStringList entries(const QString &folder)
    {
        // Hidden entries are listed too, so a stray dot file would break the comparisons; sorting
        // by name is case-sensitive, so upper-case names come before lower-case ones.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Reads the Title of each row in the table's current order, so the result shows both the
    // category filter and the sort order the window applies.
    QStringList listedTitles()
    {
        QStringList titles;
        TTable *images = m_data->fftbImages;
        for (int row = 0; row < images->rowCount(); ++row)
            titles << images->valueAt(row, images->fieldByName(QStringLiteral("Title"))->index()).toString();
        return titles;
    }

private slots:
    void init()
    {
        WindowTestCase::init();
        // The data location lies in the test folder, so the CD folder the form proposes
        // (local-data/Kinscope/CD_Image) is made there and not in the user's home.
        qputenv("XDG_DATA_HOME", m_dir->filePath(QStringLiteral("local-data")).toUtf8());
        createDatabase([](TMainData &data) {
            const auto add = [&](const char *table, std::initializer_list<std::pair<const char *, QVariant>> values) {
                TestCatalogue::addRow(data.ffdbMain, table, values);
            };
            add("Category", {{"Id", 3}, {"Description", QStringLiteral("Holidays")}});
            add("Category", {{"Id", 5}, {"Description", QStringLiteral("Trips")}});
            int id = 0;
            // The id is incremented before the date is built, so Delta is id 1 on day 4, Alpha id
            // 2 on day 3, Charlie id 3 on day 2 and Bravo id 4 on day 1.
            for (const char *title : {"Delta", "Alpha", "Charlie", "Bravo"})
                add("Images", {{"Id", ++id}, {"Title", QLatin1String(title)},
                               {"Date", QDateTime(QDate(2020, 1, 5 - id), QTime(12, 0))}});
            // Pictures 1, 2 and 4 are in category 3 (Holidays); only Charlie, picture 3, is in
            // category 5.
            for (auto [picture, category] : {std::pair{1, 3}, {2, 3}, {3, 5}, {4, 3}})
                add("ImageCategory", {{"ImageId", picture}, {"CategoryId", category}});
            // Ann is in "Alpha"; her mother Eve is in no picture and has an address.
            add("People", {{"Id", 1}, {"LastName", QStringLiteral("Roe")}, {"FirstName", QStringLiteral("Ann")},
                           {"MotherId", 2}});
            add("People", {{"Id", 2}, {"LastName", QStringLiteral("Roe")}, {"FirstName", QStringLiteral("Eve")},
                           {"Address1", QStringLiteral("1 Elm Street")}});
            add("ImagePeople", {{"ImageId", 2}, {"SequenceNum", 1}, {"PersonId", 1}});
        });
        // The list shows the Holidays pictures.
        const QString key = DatabaseKey::forFolder(m_folder);
        // The filter lives under the database's own settings key; DisplayMode "2" with one
        // CatInclude entry shows only category 3.
        writeSettings(key + QStringLiteral("/Categories"), {{"DisplayMode", "2"}});
        writeSettings(key + QStringLiteral("/Categories/CatInclude"), {{"3", "Holidays"}});
        // The trailing separator matters: file names are appended to m_target directly and the
        // window title is compared against it as written.
        m_target = m_dir->filePath(QStringLiteral("export/"));
        QDir().mkpath(m_target);
        openWindow(QSize(900, 640));
        // Category 3 keeps Delta, Alpha and Bravo; by date, Bravo (day 1), Alpha (day 3), Delta
        // (day 4).
        QCOMPARE(listedTitles(), (QStringList{"Bravo", "Alpha", "Delta"}));   // by date
    }

    void exportsTheListedPictures()
    {
        // Counts browser runs; the first gets the database's own folder, which must be refused,
        // and the second the empty target.
        int browsed = 0;
        m_form->setDialogRunner([&](QDialog &d) {
            d.show();
            auto &browser = static_cast<TBrowseFolder &>(d);
            // A folder that holds a database is refused, and the browser comes back.
            browser.setFolder(browsed++ == 0 ? m_folder : m_target);
            QTest::mouseClick(browser.okButton(), Qt::LeftButton);
            return d.result();
        });
        // Eve goes without her address; the pictures lose their location; the copy opens.
        m_prompter.answers = {QStringLiteral("No"), QStringLiteral("Yes"), QStringLiteral("Yes")};
        // The runner is called for each dialog the export shows, so its count proves the browser
        // came back exactly once after the refusal.
        m_form->ui()->mnuExportDatabase->trigger();
        QCOMPARE(browsed, 2);
        // shown keeps every message in order: the refusal is first and the open question comes
        // fourth.
        QCOMPARE(m_prompter.shown.value(0), QStringLiteral("Image Database files exist in this folder already."));
        QVERIFY(m_prompter.shown.value(1).contains(QStringLiteral("1 people who are in none of its pictures")));
        QCOMPARE(m_prompter.shown.value(3), QStringLiteral("Open new database now?"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(m_target));
        // The copy holds only the three listed pictures; Charlie, outside the filter, was not
        // taken.
        QCOMPARE(CatalogueCheck::pictureTitles(*m_data), (QStringList{"Alpha", "Bravo", "Delta"}));
        // The No answer leaves Address1 empty in every People row of the copy.
        for (const QVariantList &row : CatalogueCheck::rows(*m_data, QStringLiteral("People"), {"FirstName", "Address1"}))
            QVERIFY(row[1].isNull());
        // The target holds the database file and nothing else.
        QCOMPARE(entries(m_target), QStringList{QStringLiteral("Images.FFD")});
    }

    // An Escape in the browser must leave no message and an empty folder; an accepted export whose
    // last answer is No must write the copy but keep the window on the old database.
    void cancelAndNoChangeNothing()
    {
        m_form->setDialogRunner([&](QDialog &d) {
            d.show();
            auto &browser = static_cast<TBrowseFolder &>(d);
            browser.setFolder(m_target);
            QTest::keyClick(&browser, Qt::Key_Escape);
            return d.result();
        });
        m_form->ui()->mnuExportDatabase->trigger();
        QVERIFY(m_prompter.shown.isEmpty());
        QCOMPARE(entries(m_target), QStringList());

        m_form->setDialogRunner([&](QDialog &d) {
            d.show();
            auto &browser = static_cast<TBrowseFolder &>(d);
            browser.setFolder(m_target);
            QTest::mouseClick(browser.okButton(), Qt::LeftButton);
            return d.result();
        });
        // In the order of the first test: Eve keeps her address, the location question gets No,
        // and the copy is not opened.
        m_prompter.answers = {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("No")};
        m_form->ui()->mnuExportDatabase->trigger();
        // The window still shows the old folder and its filtered list.
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(m_folder));
        QCOMPARE(listedTitles(), (QStringList{"Bravo", "Alpha", "Delta"}));
        QCOMPARE(entries(m_target), QStringList{QStringLiteral("Images.FFD")});
    }

    // File > Export Archive takes out every picture, not only the listed ones, and says what
    // it wrote; a second one into the same folder is refused and changes nothing.
    void exportsAnArchive()
    {
        m_form->setDialogRunner([&](QDialog &d) {
            d.show();
            auto &browser = static_cast<TBrowseFolder &>(d);
            browser.setFolder(m_target);
            QTest::mouseClick(browser.okButton(), Qt::LeftButton);
            return d.result();
        });
        QVERIFY(m_form->ui()->mnuExportArchive->isEnabled());
        m_form->ui()->mnuExportArchive->trigger();
        // Ann and Eve make 2 people and Ann with her mother 1 family; the path is shown with
        // native separators and a trailing one.
        QCOMPARE(m_prompter.shown.value(0),
                 QStringLiteral("Wrote 0 picture files, 2 people, 1 families and 0 events to %1.")
                     .arg(QDir::toNativeSeparators(QDir(m_target).absolutePath() + QLatin1Char('/'))));
        QCOMPARE(entries(m_target), (QStringList{"catalogue.csv", "catalogue.json", "family.ged", "pictures"}));
        const QByteArray csv = read(m_target + QStringLiteral("catalogue.csv"));
        // Charlie is in the archive although the filter hides it.
        for (const char *title : {"Alpha", "Bravo", "Charlie", "Delta"})
            QVERIFY(csv.contains(title));
        // In GEDCOM the surname stands between slashes.
        QVERIFY(read(m_target + QStringLiteral("family.ged")).contains("1 NAME Eve /Roe/"));

        // Cleared so that index 0 is the second export's message.
        m_prompter.shown.clear();
        m_form->ui()->mnuExportArchive->trigger();
        QVERIFY(m_prompter.shown.value(0).contains(QStringLiteral("already holds an archive")));
        QCOMPARE(entries(m_target), (QStringList{"catalogue.csv", "catalogue.json", "family.ged", "pictures"}));
        QCOMPARE(listedTitles(), (QStringList{"Bravo", "Alpha", "Delta"}));
    }

    // File > Import GEDCOM: the people list shows the
    // new person at once, and Eve, already there, gains the mother the file gives her.
    void importsAGedcomFile()
    {
        const QString file = m_dir->filePath(QStringLiteral("family.ged"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Eve /Roe/\n1 FAMC @F1@\n0 @I2@ INDI\n1 NAME Ida /Roe/\n"
                "1 SEX F\n1 FAVC blue\n0 @F1@ FAM\n1 WIFE @I2@\n1 CHIL @I1@\n0 TRLR\n");
        f.close();
        m_form->setDialogRunner([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            // Only the file dialog is answered; any other dialog is rejected.
            if (!files)
                return int(QDialog::Rejected);
            files->setDirectory(m_dir->path());
            files->selectFile(QStringLiteral("family.ged"));
            // The dialog is never shown; it is accepted with family.ged selected, and the import
            // reads that file.
            return int(QDialog::Accepted);
        });
        QVERIFY(m_form->ui()->mnuImportGedcom->isEnabled());
        m_form->ui()->mnuImportGedcom->trigger();
        QCOMPARE(m_prompter.shown.value(0),
                 QStringLiteral("Added 1 people and matched 1 already there; stored 1 parents; added 0 events (0 already "
                                "there).\n\nNot taken:\nline 9: FAVC was not taken"));
        TTable *people = m_data->fftbPeople;
        // locate moves the current row, so Ida's Id must be read before locating Eve.
        QVERIFY(people->locate(QStringLiteral("FirstName"), QStringLiteral("Ida")));
        const int ida = people->fieldByName(QStringLiteral("Id"))->asInteger();
        QVERIFY(people->locate(QStringLiteral("FirstName"), QStringLiteral("Eve")));
        QCOMPARE(people->fieldByName(QStringLiteral("MotherId"))->asInteger(), ida);
        // Eve is still person 2: she was matched, not added a second time.
        QCOMPARE(people->fieldByName(QStringLiteral("Id"))->asInteger(), 2);
    }

    // A folder that holds a page of the person's own is not taken for a CD image: OK
    // stays off, and nothing in it changes.
    void aCdIsNotMadeOverAPersonsFiles()
    {
        const QString folder = m_dir->filePath(QStringLiteral("site"));
        QVERIFY(QDir().mkpath(folder));
        {
            QFile page(QDir(folder).filePath(QStringLiteral("index.html")));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write("<p>our own page</p>");
        }
        // Both start opposite to what is expected, so a runner that never ran fails both checks.
        bool okOverPage = true, okForNew = false;
        m_form->setDialogRunner([&](QDialog &d) {
            auto *form = qobject_cast<TMakeCDForm *>(&d);
            if (!form)
                return int(QDialog::Rejected);
            d.show();
            Ui::TMakeCDForm &u = *form->ui();
            // Selecting all before typing replaces the field's text, as a person overtyping it
            // would.
            u.edFolder->selectAll();
            QTest::keyClicks(u.edFolder, QDir::toNativeSeparators(folder));
            okOverPage = u.btnOK->isEnabled();
            u.edFolder->selectAll();
            QTest::keyClicks(u.edFolder, QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("new"))));
            okForNew = u.btnOK->isEnabled();
            // Rejected, so nothing is made even for the new folder.
            return int(QDialog::Rejected);
        });
        m_form->ui()->mnuMakeCD->trigger();
        QVERIFY(!okOverPage);
        QVERIFY(okForNew);
        QCOMPARE(entries(folder), QStringList{QStringLiteral("index.html")});
        QCOMPARE(read(QDir(folder).filePath(QStringLiteral("index.html"))), QByteArray("<p>our own page</p>"));
    }

    // The CD folder from a filtered list, then opened read-only as a relative opens it:
    // through the start script's switches, from the folder the program lies in.
    void makesACdThatOpensReadOnly()
    {
        // The disc goes to the program's own folder, since the start script runs the program from
        // the folder it lies in.
        const QString cd = programFolder();
        bool proposed = false, selected = false;
        m_form->setDialogRunner([&](QDialog &d) {
            auto *form = qobject_cast<TMakeCDForm *>(&d);
            if (!form)
                return int(QDialog::Rejected);
            d.show();
            Ui::TMakeCDForm &u = *form->ui();
            // The proposal is the CD_Image folder under the data location that init set.
            proposed = u.edFolder->text() ==
                       QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("local-data/Kinscope/CD_Image")));
            // The filter is in force; the list is by date.
            selected = u.rbShowSelected->isChecked() && u.rbExportSelected->isChecked() && u.rbSortDate->isChecked();
            u.edFolder->selectAll();
            QTest::keyClicks(u.edFolder, QDir::toNativeSeparators(cd));
            // The title order is for the disc only; the window's own order must stay by date.
            click(u.rbSortTitle);
            QTest::mouseClick(u.btnOK, Qt::LeftButton);
            return d.result();
        });
        // The only question is about Eve's address.
        m_prompter.answers = {QStringLiteral("No")};   // Eve without her address
        m_form->ui()->mnuMakeCD->trigger();
        QVERIFY(proposed);
        QVERIFY(selected);
        // The switches carry the slideshow, full screen, the disc's own folder, the category
        // filter and the title order, with CRLF line ends.
        QCOMPARE(read(QDir(cd).filePath(QStringLiteral("autorun.inf"))),
                 QByteArray("[autorun]\r\nOPEN=Kinscope.EXE /slideshow /fullscreen /OpenDb:.\\ /CatInc:3:; /Sort:Title\r\n"));
        const QStringList files{"Images.FFD", "Kinscope.exe", "Kinscope.sh", "LINUX.txt", "album", "autorun.inf", "index.html"};
        QCOMPARE(entries(cd), files);
        // The web album beside it, in the disc's order; these pictures have no medium copy.
        QStringList albumTitles;
        const QString index = QString::fromUtf8(read(QDir(cd).filePath(QStringLiteral("index.html"))));
        // Titles in page order: the title sort and the filter both apply to the album.
        for (const auto &m : QRegularExpression(QStringLiteral("<span class=\"title\">([^<]*)</span>")).globalMatch(index))
            albumTitles << m.captured(1);
        QCOMPARE(albumTitles, (QStringList{"Alpha", "Bravo", "Delta"}));
        QCOMPARE(m_prompter.shown.last(),
                 QStringLiteral("The web album shows 3 pictures without their picture: it is missing or damaged."));
        // The window sorts as before, its filter still in force.
        QCOMPARE(m_data->GetSortOrder(), QStringLiteral("Date"));
        QCOMPARE(listedTitles(), (QStringList{"Bravo", "Alpha", "Delta"}));
        // Closed before the permissions are lowered, so the first window writes nothing onto the
        // disc.
        closeWindow();

        // The disc: nothing on it can be written.
        const QByteArray stored = read(QDir(cd).filePath(QStringLiteral("Images.FFD")));
        for (const QString &name : entries(cd))
            QFile::setPermissions(QDir(cd).filePath(name), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther |
                                                               QFile::ExeOwner);
        QFile::setPermissions(cd, QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray script = read(QDir(cd).filePath(QStringLiteral("Kinscope.sh")));
        // The offset 20 is the length of "exec ./Kinscope.exe ": 5 for "exec ", 14 for the program
        // path and 1 for the space. The arguments run up to " "$@"", lose their single quotes and
        // are split on spaces.
        const QByteArray line = script.mid(script.indexOf("exec ./Kinscope.exe ") + 20);
        QStringList args = QString::fromLatin1(line.left(line.indexOf(" \"$@\""))).remove(QLatin1Char('\'')).split(QLatin1Char(' '));
        QCOMPARE(args, (QStringList{"/slideshow", "/fullscreen", "/OpenDb:./", "/CatInc:3:;", "/Sort:Title"}));

        start(args);
        QVERIFY(m_form->windowTitle().endsWith(QStringLiteral(" READ ONLY")));
        QVERIFY(m_form->readOnlyDb());
        // With /CatInc and /Sort:Title in force: the three category 3 pictures in title order.
        QCOMPARE(listedTitles(), (QStringList{"Alpha", "Bravo", "Delta"}));
        QVERIFY(m_form->presentation().FullScreen);
        QVERIFY(m_form->presentation().SlideshowRunning);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QVERIFY(!m_form->ui()->btnOpenFile->isEnabled());
        // A slideshow step must work on a database that cannot be written.
        m_form->presentation().ShowNextPicture();
        closeWindow();
        // Write permission is given back so the test folder can be removed; the entries and the
        // stored database must be as before.
        QFile::setPermissions(cd, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(entries(cd), files);
        QCOMPARE(read(QDir(cd).filePath(QStringLiteral("Images.FFD"))), stored);
    }

    // "Show": all categories with a filter in force exports every picture, writes no
    // category switch, and leaves the filter off.
    void allCategoriesSwitchesTheFilterOff()
    {
        // The path is typed as it is, without native separators.
        const QString cd = m_dir->filePath(QStringLiteral("disc"));
        bool mirrored = false;
        m_form->setDialogRunner([&](QDialog &d) {
            auto *form = qobject_cast<TMakeCDForm *>(&d);
            if (!form)
                return int(QDialog::Rejected);
            d.show();
            Ui::TMakeCDForm &u = *form->ui();
            u.edFolder->selectAll();
            QTest::keyClicks(u.edFolder, cd);
            click(u.rbShowAll);
            // Choosing Show all must switch the export choice to all as well.
            mirrored = u.rbExportAll->isChecked();
            click(u.cbSlideShow);
            click(u.cbFullscreen);
            QTest::mouseClick(u.btnOK, Qt::LeftButton);
            return d.result();
        });
        m_prompter.answers = {QStringLiteral("Yes")};
        m_form->ui()->mnuMakeCD->trigger();
        QVERIFY(mirrored);
        QCOMPARE(read(QDir(cd).filePath(QStringLiteral("autorun.inf"))),
                 QByteArray("[autorun]\r\nOPEN=Kinscope.EXE /OpenDb:.\\ /Sort:Date\r\n"));
        // The window's filter is off, so all four pictures are listed.
        QCOMPARE(int(listedTitles().size()), 4);
        RecordingPrompter quiet;
        // A separate catalogue with its own prompter opens the disc copy, apart from the window's
        // data.
        TMainData copy(quiet);
        QVERIFY(copy.OpenDatabase(true, cd + QLatin1Char('/'), false, false, {}, 0));
        QCOMPARE(CatalogueCheck::pictureTitles(copy), (QStringList{"Alpha", "Bravo", "Charlie", "Delta"}));
    }
};

QTEST_MAIN(TestSharing)
#include "tst_sharing.moc"
