/*
 * Tests File > Check Database, the rolling backups made as the window closes, and File > Restore
 * from Backup, each run through the real window. Each test starts from a database holding one
 * picture and two people, Eve and her mother Ann, with Eve linked to the picture. The helpers open
 * menus and type in fields as a person would, and dialog runners read or answer the dialogs that
 * appear. Backups are then opened on their own with a silent prompter to check what they hold.
 */
#include "app/TCheckReportForm.h"
#include "app/TMainForm.h"
#include "catalogue/TDatabaseBackups.h"
#include "catalogue/TMainData.h"
#include "engine/TDatabase.h"
#include "platform/widgets/TBrowseFolder.h"
#include "support/TestCatalogue.h"
#include "support/CatalogueCheck.h"
#include "engine/TTable.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Keeping the archive sound from the window: File > Check Database, the rolling backups
// made as the window closes, and File > Restore from Backup.
class TestSafekeeping : public WindowTestCase
{
    Q_OBJECT

    static void add(TMainData &data, const char *table, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        // Writes one row straight into the named table of the main database, with the given field
        // values.
        TestCatalogue::addRow(data.ffdbMain, table, values);
    }

    // Opens the menu from the menu bar and clicks the item, as a person does.
    void clickMenuItem(QMenu *menu, QAction *item)
    {
        QMenuBar *bar = m_form->menuBar();
        // Clicks the menu's title in the bar, waits for the menu to open, and checks that the item
        // can be chosen before clicking it.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    // Runs File > Check Database and returns the report the window showed.
    QString checkFromMenu()
    {
        QString shown;
        // Handles only the check report dialog. It shows the dialog, reads its text and closes it
        // with its Close button, returning the result that button set; any other dialog is
        // rejected.
        m_form->setDialogRunner([&](QDialog &d) {
            auto *report = qobject_cast<TCheckReportForm *>(&d);
            if (!report)
                return int(QDialog::Rejected);
            d.show();
            shown = report->reportText()->toPlainText();
            QTest::mouseClick(d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close), Qt::LeftButton);
            return d.result();
        });
        clickMenuItem(m_form->ui()->mnuFile, m_form->ui()->mnuCheckDatabase);
        return shown;
    }

    // Types a location for the shown picture and saves it, as a person does.
    void typeLocation(const QString &text)
    {
        QLineEdit *location = m_form->ui()->dbePicLocation;
        QTest::mouseClick(location, Qt::LeftButton);
        // Selecting all the text first makes the typed text replace whatever location was there.
        location->selectAll();
        QTest::keyClicks(location, text);
        QTest::mouseClick(m_form->ui()->tbImages->widgetForAction(m_form->ui()->btnSaveAll), Qt::LeftButton);
        // After Save the data module must no longer be editing, so the location is stored.
        QVERIFY(!m_data->IsEditing());
    }
    QStringList locations() const
    {
        QStringList out;
        for (const QVariantList &row : CatalogueCheck::rows(*m_data, QStringLiteral("Images"), {QStringLiteral("Location")}))
            out << row[0].toString();
        return out;
    }
    // The default backup folder, inside the database folder.
    QString backups() const { return m_folder + QStringLiteral("Backups/"); }

private slots:
    void init()
    {
        WindowTestCase::init();
        createDatabase([](TMainData &data) {
            add(data, "Images", {{"Id", 1}, {"Title", QStringLiteral("Farm")}});
            add(data, "People", {{"Id", 1}, {"LastName", QStringLiteral("Roe")}, {"FirstName", QStringLiteral("Ann")}});
            add(data, "People", {{"Id", 2}, {"LastName", QStringLiteral("Roe")}, {"FirstName", QStringLiteral("Eve")},
                                 {"MotherId", 1}});
            // Eve appears on picture 1, and her MotherId points to Ann.
            add(data, "ImagePeople", {{"ImageId", 1}, {"SequenceNum", 1}, {"PersonId", 2}});
        });
    }

    void checkShowsTheReport()
    {
        openWindow(QSize(900, 640));
        const QString sound = checkFromMenu();
        QVERIFY2(sound.trimmed().endsWith(QLatin1String("the database is sound.")), qPrintable(sound));
        // A sound database gives a report of a single line.
        QVERIFY2(!sound.trimmed().contains(QLatin1Char('\n')), qPrintable(sound));

        // Eve's mother is gone from under her, as a foreign or damaged file may have it.
        TTable people;
        // A table opened on its own against the same database. Setting MotherId to 7, which no
        // person has, breaks Eve's link without going through the window.
        people.setDatabase(&m_data->ffdbMain);
        people.setTableName(QStringLiteral("People"));
        people.setIndexName(QStringLiteral("ById"));
        people.open();
        QVERIFY(people.findKey({2}));
        people.edit();
        people.fieldByName(QStringLiteral("MotherId"))->setValue(7);
        people.post();
        people.close();
        const QString faulty = checkFromMenu();
        QVERIFY2(faulty.startsWith(QLatin1String("Person 2 \"Roe, Eve\": its mother 7 does not exist\n")),
                 qPrintable(faulty));
        QVERIFY2(faulty.trimmed().endsWith(QLatin1String("; 1 problem found.")), qPrintable(faulty));
        // Problems appear only in the report dialog, with no separate message.
        QVERIFY(m_prompter.shown.isEmpty());
    }

    void cancelStopsTheCheck()
    {
        openWindow(QSize(900, 640));
        // Cancel is clicked as soon as the progress dialog shows.
        QTimer cancel;
        bool clicked = false;
        // Polls on every pass of the event loop for the visible check progress dialog and clicks
        // its button once.
        connect(&cancel, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *progress = qobject_cast<QProgressDialog *>(w);
                if (!clicked && progress && progress->objectName() == QLatin1String("dlgCheckProgress") &&
                    progress->isVisible()) {
                    if (auto *button = progress->findChild<QPushButton *>()) {
                        clicked = true;
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                }
            }
        });
        cancel.start(0);
        const QString report = checkFromMenu();
        cancel.stop();
        QVERIFY(clicked);
        // A cancelled check still shows a report, ending with a note that it stopped.
        QVERIFY2(report.trimmed().endsWith(QLatin1String("the check was not finished.")), qPrintable(report));
    }

    // A rolling backup when the window closes after a change; none without one.
    void closingBacksUpWhatChanged()
    {
        openWindow(QSize(900, 640));
        m_form->close();
        closeWindow();
        // Closing without a change makes no backup.
        QCOMPARE(TDatabaseBackups::List(backups()), QStringList());

        openWindow(QSize(900, 640));
        typeLocation(QStringLiteral("Oslo"));
        m_form->close();
        closeWindow();
        const QStringList made = TDatabaseBackups::List(backups());
        QCOMPARE(made.size(), 1);
        TSilentPrompter silent;
        TMainData backup(silent);
        // Opened on its own, the single backup holds the location typed before the close.
        QVERIFY(backup.OpenDatabase(true, made[0], true, false, {}, 0));
        QCOMPARE(CatalogueCheck::rows(backup, QStringLiteral("Images"), {QStringLiteral("Location")}).value(0).value(0),
                 QVariant(QStringLiteral("Oslo")));

        // The setting keeps fewer, in a folder of the person's choice.
        const QString chosen = m_dir->filePath(QStringLiteral("kept"));
        // With Keep set to 1 and a chosen folder, two sessions with changes leave one backup
        // there. The default folder keeps only the backup made earlier.
        writeSettings(QStringLiteral("Backups"), {{"Keep", "1"}, {"Folder", qPrintable(chosen)}});
        for (const char *place : {"Bergen", "Tromsø"}) {
            openWindow(QSize(900, 640));
            typeLocation(QString::fromUtf8(place));
            m_form->close();
            closeWindow();
        }
        const QStringList there = TDatabaseBackups::List(TDatabaseBackups::FolderFor(m_folder, chosen));
        QCOMPARE(there.size(), 1);
        QCOMPARE(TDatabaseBackups::List(backups()), made);
    }

    // The backup opens read-only to be looked at; only then, asked again, it replaces the
    // database, which is kept as a backup itself.
    void restoreLooksFirstThenReplaces()
    {
        QStringList made;
        {
            TSilentPrompter silent;
            TMainData data(silent);
            QVERIFY(data.OpenDatabase(true, m_folder, false, false, {}, 0));
            data.CloseDatabase();
            // The backup is made before the window opens, so it predates the Oslo location typed
            // next.
            made << TDatabaseBackups::MakeRolling(m_folder, backups(), 3);
        }
        openWindow(QSize(900, 640));
        typeLocation(QStringLiteral("Oslo"));
        m_form->setDialogRunner([&](QDialog &d) {
            d.show();
            // The runner assumes the only dialog shown is the folder browser, and picks the backup
            // in it.
            auto &browser = static_cast<TBrowseFolder &>(d);
            browser.setFolder(made[0]);
            QTest::mouseClick(browser.okButton(), Qt::LeftButton);
            return d.result();
        });
        clickMenuItem(m_form->ui()->mnuFile, m_form->ui()->mnuRestoreBackup);
        // The first restore only opens the backup read-only: the title names the backup and adds
        // READ ONLY, the location is still empty, and adding pictures is disabled.
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1) READ ONLY").arg(made[0]));
        QVERIFY2(m_prompter.shown.value(0).startsWith(QLatin1String("The backup in")), qPrintable(m_prompter.shown.value(0)));
        QCOMPARE(locations(), QStringList{QString()});
        QVERIFY(!isEnabled("btnNewPicture"));

        // No: nothing changes.
        m_prompter.answers = {QStringLiteral("No")};
        clickMenuItem(m_form->ui()->mnuFile, m_form->ui()->mnuRestoreBackup);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1) READ ONLY").arg(made[0]));

        m_prompter.answers = {QStringLiteral("Yes")};
        clickMenuItem(m_form->ui()->mnuFile, m_form->ui()->mnuRestoreBackup);
        // Yes replaces the database with the backup, so the window is back on the database folder
        // and the location is empty again.
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(m_folder));
        QCOMPARE(locations(), QStringList{QString()});
        const QStringList now = TDatabaseBackups::List(backups());
        // The database being replaced was itself kept as a second backup. The last message names
        // it, and opened on its own it still holds Oslo.
        QCOMPARE(now.size(), 2);
        QVERIFY2(m_prompter.shown.last().contains(QDir::toNativeSeparators(now[1])), qPrintable(m_prompter.shown.last()));
        TSilentPrompter silent;
        TMainData kept(silent);
        QVERIFY(kept.OpenDatabase(true, now[1], true, false, {}, 0));
        QCOMPARE(CatalogueCheck::rows(kept, QStringLiteral("Images"), {QStringLiteral("Location")}).value(0).value(0),
                 QVariant(QStringLiteral("Oslo")));
    }
};

// Supplies main(); the moc include is needed because the test class with Q_OBJECT is declared in
// this file.
QTEST_MAIN(TestSafekeeping)
#include "tst_safekeeping.moc"
