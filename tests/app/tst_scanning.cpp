/*
 * Drives the main window's scan commands against SANE's test backend and checks what lands in the
 * catalogue: new records, updates to an edited record, category links, failures, cancellation and
 * the remembered scan source. Each test builds a database with openWithScanner or createDatabase,
 * installs a dialog runner that answers the scan dialog through its own widgets, triggers btnScan,
 * then reads the table, the status panels and the scan pane's state. The SaneTestConfig held in
 * m_sane is set up before the window opens and is dropped only after the base cleanup.
 * answerScanDialog is called before each trigger, since it replaces the runner and clears the
 * recorded dialog names.
 */
#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "pictures/TPictureScanPane.h"
#include "pictures/TScanDialog.h"
#include "pictures/TScanSourceDialog.h"
#include "pictures/TViewerPane.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/scanner/TSaneScanner.h"
#include "platform/widgets/TImageScrollBox.h"
#include "support/CatalogueCheck.h"
#include "support/SaneTestConfig.h"
#include "support/TestImages.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// Scanning into the catalogue from SANE's virtual test scanner.
class TestScanning : public WindowTestCase
{
    Q_OBJECT

private:
    // A database with pictures "A" and "B"; the test scanner set up with `settings`.
    void openWithScanner(const QStringList &settings = {})
    {
        // The scanner configuration is set up before the database and the window, and each call
        // replaces the previous one.
        m_sane = std::make_unique<SaneTestConfig>(settings);
        createDatabase([this](TMainData &data) {
            // Two 6x4 PNG pictures titled A and B; the tests expect exactly these two titles when
            // a scan adds nothing, and three after a successful scan.
            for (const char *name : {"A", "B"}) {
                const QString path = m_dir->filePath(QLatin1String(name) + QStringLiteral(".png"));
                // The file must exist before AddPictureFromFile reads it; a failing QVERIFY here
                // only leaves this callback, not the test.
                QVERIFY(TestImages::write(path, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(6, 4))));
                data.AddPictureFromFile(path, {});
                // The title is set in its own edit and post after the add, so the table is back in
                // Browse before the next picture.
                data.fftbImages->edit();
                data.fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(name));
                data.fftbImages->post();
            }
        });
        openWindow();
    }
    // Titles of every picture in the catalogue, read through CatalogueCheck rather than from the
    // current record.
    QStringList titles() { return CatalogueCheck::pictureTitles(*m_data); }
    // The stored full picture of the current record, decoded by its type's codec.
    QSize storedSize()
    {
        // Reads the current record only, so callers first position the table on the record they
        // mean or keep it there.
        TTable *images = m_data->fftbImages;
        const TPictureCodec *codec = TPictureCodecs::forType(images->fieldByName(QStringLiteral("Pic_Original_Ext"))->asString());
        // An extension with no codec gives an empty QSize, which differs from every size the tests
        // expect.
        if (!codec)
            return {};
        const TRaster raster = codec->decode(images->fieldByName(QStringLiteral("Pic_Original"))->asBytes());
        return QSize(raster.width(), raster.height());
    }
    // Answers the scan dialog: types `resolution`, clicks Scan; `whileScanning` runs at
    // the first progress shown. Other dialogs are rejected.
    void answerScanDialog(int resolution, const std::function<void(TScanDialog &)> &whileScanning = {})
    {
        // Dialog names are recorded afresh for each answered scan, so a test can check which
        // dialogs one trigger showed.
        m_dialogs.clear();
        // resolution and whileScanning are captured by value: the runner is called later, when a
        // scan command shows a dialog, after this method has returned.
        m_form->setDialogRunner([this, resolution, whileScanning](QDialog &dialog) {
            m_dialogs << dialog.objectName();
            auto *scan = qobject_cast<TScanDialog *>(&dialog);
            // Any dialog other than a TScanDialog is rejected without being shown.
            if (!scan)
                return int(QDialog::Rejected);
            // Nothing is typed or clicked in the progress-only dialog; it is executed untouched.
            if (dialog.objectName() == QLatin1String("dlgScanProgress"))
                return dialog.exec();   // the scan without the scan dialog: its progress
            // The source label is read before exec, so theChosenSourceIsScannedFromAndRemembered
            // can check which device the dialog names.
            m_sourceShown = dialog.findChild<QLabel *>(QStringLiteral("lbScanSource"))->text();
            // A zero-delay single shot runs once exec has started the dialog's event loop, so the
            // widgets below are showing when they are used; its context is the dialog, so it is
            // dropped if the dialog goes first.
            QTimer::singleShot(0, scan, [scan, resolution, whileScanning] {
                auto *spin = scan->findChild<QDoubleSpinBox *>(QStringLiteral("scan_resolution"));
                QVERIFY(spin);
                // Selecting all first makes the typed digits replace the spin box's value, so 20
                // becomes the resolution instead of being appended to the old value.
                spin->selectAll();
                QTest::keyClicks(spin, QString::number(resolution));
                QTest::mouseClick(scan->findChild<QPushButton *>(QStringLiteral("btnScanStart")), Qt::LeftButton);
                if (!whileScanning)
                    return;
                // When whileScanning is set, a 1 ms timer owned by the dialog polls the progress
                // bar, since nothing else tells the test that progress has started.
                auto *bar = scan->findChild<QProgressBar *>(QStringLiteral("pbScan"));
                auto *check = new QTimer(scan);
                check->setInterval(1);
                QObject::connect(check, &QTimer::timeout, scan, [scan, bar, check, whileScanning] {
                    // Zero or less means no progress yet; once there is some, the timer stops
                    // before whileScanning runs, so it runs exactly once even if it spins the
                    // event loop.
                    if (bar->value() <= 0)
                        return;
                    check->stop();
                    whileScanning(*scan);
                });
                check->start();
            });
            return dialog.exec();
        });
    }
    // Matches the names given to scans: "scan ", a four-digit year, month and day joined by
    // hyphens, a space, hours, minutes and seconds joined by underscores, then ".jpg".
    QRegularExpression scanName() const
    {
        return QRegularExpression(QStringLiteral("^scan \\d{4}-\\d\\d-\\d\\d \\d\\d_\\d\\d_\\d\\d\\.jpg$"));
    }

    // Set by openWithScanner or a test's own setup and kept until cleanup.
    std::unique_ptr<SaneTestConfig> m_sane;
    // Object names of the dialogs the runner saw since the last answerScanDialog.
    QStringList m_dialogs;
    // Text of lbScanSource in the last full scan dialog shown.
    QString m_sourceShown;

private slots:
    void cleanup()
    {
        // The base cleanup runs before the SANE configuration is reset, so the window is torn down
        // while its scanner settings still exist.
        WindowTestCase::cleanup();
        m_sane.reset();
    }

    void aScanAddsANewPicture()
    {
        openWithScanner();
        Ui::TMainForm &u = *m_form->ui();
        QVERIFY(isEnabled("btnScan"));
        QVERIFY(isEnabled("mnuScan"));
        QCOMPARE(u.btnScan->toolTip(), QStringLiteral("Add a new picture from a scanner"));
        answerScanDialog(20);
        // The show-scan-dialog option is turned off before the first scan, to prove that the first
        // scan of a run ignores it.
        u.mnuShowScanDialog->trigger();
        QVERIFY(!u.mnuShowScanDialog->isChecked());
        u.btnScan->trigger();
        // The first scan of a run shows the dialog even when it is turned off.
        QCOMPARE(m_dialogs, QStringList{QStringLiteral("dlgScan")});
        // No message may have been shown; on failure the messages are printed.
        QVERIFY2(m_prompter.shown.isEmpty(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
        TTable *images = m_data->fftbImages;
        // The new record is posted, not left in Insert.
        QCOMPARE(images->state(), TDataSetState::Browse);
        const QStringList all = titles();
        // A and B plus the scanned picture.
        QCOMPARE(all.size(), 3);
        const QString title = images->fieldByName(QStringLiteral("Title"))->asString();
        QVERIFY2(scanName().match(title).hasMatch(), qPrintable(title));
        QVERIFY(all.contains(title));
        // The picture has no file of its own: it is stored as a JPEG of what was scanned.
        QCOMPARE(images->fieldByName(QStringLiteral("Pic_Original_Ext"))->asString(), QStringLiteral("jpg"));
        // The stored file name is the generated title itself.
        QCOMPARE(images->fieldByName(QStringLiteral("Pic_Original_FileName"))->asString(), title);
        // Both sides come from SaneTestConfig::pixels with 20 as the second argument, the
        // resolution typed into the dialog above.
        const QSize scanned(SaneTestConfig::pixels(40, 20), SaneTestConfig::pixels(30, 20));
        QCOMPARE(storedSize(), scanned);
        QVERIFY(!images->fieldByName(QStringLiteral("Pic_Thumb"))->asBytes().isEmpty());
        // The main viewer shows the scanned raster at the stored size.
        QCOMPARE(u.imgMain->image().size(), scanned);
        // The third status panel names the scan and its size, height first.
        QCOMPARE(m_form->statusPanel(2)->text(),
                 QStringLiteral("%1 (%2x%3)").arg(title).arg(scanned.height()).arg(scanned.width()));
        // Input is enabled again once the scan has ended.
        QVERIFY(m_form->centralWidget()->isEnabled());
        QVERIFY(u.tbMain->isEnabled());
        QVERIFY(isEnabled("btnScan"));
        const TPictureScanPane &scan = m_form->scanning();
        // A successful scan clears FirstScan and keeps the resolution and pixel format, which a
        // later scan without the dialog reuses.
        QVERIFY(!scan.FirstScan);
        QCOMPARE(scan.LastScanXResolution, 20);
        QCOMPARE(scan.LastScanPixelFormat, TPixelFormat::Rgb24);
    }

    void aScannedPictureJoinsTheIncludedCategories()
    {
        // This test builds an empty catalogue itself, so the scanner configuration is set up
        // directly rather than through openWithScanner.
        m_sane = std::make_unique<SaneTestConfig>();
        // Assigned inside the createDatabase callback; the start arguments below use it.
        qint32 family = -1;
        createDatabase([&](TMainData &data) {
            data.fftbCategory->insert();
            data.fftbCategory->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Family"));
            data.fftbCategory->post();
            family = data.fftbCategory->fieldByName(QStringLiteral("Id"))->asInteger();
        });
        // Starts the program on the database folder with a /CatInc argument naming the category by
        // its Id and description.
        start({QStringLiteral("/OpenDb:") + m_folder, QStringLiteral("/CatInc:%1:Family;").arg(family)});
        m_form->show();
        // Waits until the window is exposed before the scan is triggered.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        answerScanDialog(20);
        m_form->ui()->btnScan->trigger();
        QVERIFY(m_prompter.shown.isEmpty());
        // Exactly one picture and exactly one link, pairing that picture's Id with the category's
        // Id.
        const QList<QVariantList> links = CatalogueCheck::rows(*m_data, QStringLiteral("ImageCategory"),
                                                               {QStringLiteral("ImageId"), QStringLiteral("CategoryId")});
        const QList<QVariantList> pictures = CatalogueCheck::rows(*m_data, QStringLiteral("Images"), {QStringLiteral("Id")});
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(links, (QList<QVariantList>{{pictures[0][0], family}}));
    }

    void aScanWithoutTheDialogUpdatesTheEditedPicture()
    {
        openWithScanner();
        Ui::TMainForm &u = *m_form->ui();
        // A first scan with the dialog, so the next one may go without it.
        answerScanDialog(20);
        u.btnScan->trigger();
        QCOMPARE(titles().size(), 3);

        // After a run's first scan the option is still on; it is turned off here so the second
        // scan skips the dialog.
        QVERIFY(u.mnuShowScanDialog->isChecked());
        u.mnuShowScanDialog->trigger();
        QVERIFY(!u.mnuShowScanDialog->isChecked());
        TTable *images = m_data->fftbImages;
        // Positions on A and types into its title editor, which puts the table in Edit with a
        // pending change.
        QVERIFY(images->locate(QStringLiteral("Title"), QStringLiteral("A")));
        QTest::mouseClick(u.dbeTitle, Qt::LeftButton);
        QTest::keyClicks(u.dbeTitle, QStringLiteral(" scanned"));
        QCOMPARE(images->state(), TDataSetState::Edit);
        // In Edit the scan button offers to update the current picture instead of adding one.
        QCOMPARE(u.btnScan->toolTip(), QStringLiteral("Update current picture from a scanner"));
        const qint32 id = images->fieldByName(QStringLiteral("Id"))->asInteger();

        // While the scan runs the window paints and shows the progress, but takes no input.
        bool checked = false;
        // Queued before the trigger, this fires inside the scan's own event loop while the
        // progress dialog runs; checked proves it ran at all.
        QTimer::singleShot(0, m_form.get(), [&] {
            checked = true;
            QVERIFY(!m_form->centralWidget()->isEnabled());
            QVERIFY(!u.tbMain->isEnabled());
            QVERIFY(m_form->statusPanel(0)->text().startsWith(QStringLiteral("Scanning")));
            QVERIFY(m_form->scanning().scanning());
        });
        // Cleared so only this second trigger is recorded: exactly the progress dialog, no scan
        // dialog.
        m_dialogs.clear();
        u.btnScan->trigger();
        QVERIFY(checked);
        QCOMPARE(m_dialogs, QStringList{QStringLiteral("dlgScanProgress")});
        QVERIFY(m_prompter.shown.isEmpty());
        QCOMPARE(images->state(), TDataSetState::Browse);
        // Same Id: the edited record was updated rather than a new one added, and the typed title
        // change was posted with the scan.
        QCOMPARE(images->fieldByName(QStringLiteral("Id"))->asInteger(), id);
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("A scanned"));
        QVERIFY(scanName().match(images->fieldByName(QStringLiteral("Pic_Original_FileName"))->asString()).hasMatch());
        QCOMPARE(images->fieldByName(QStringLiteral("Pic_Original_Ext"))->asString(), QStringLiteral("jpg"));
        // The last scan's resolution was used.
        QCOMPARE(storedSize(), QSize(SaneTestConfig::pixels(40, 20), SaneTestConfig::pixels(30, 20)));
        QCOMPARE(titles().size(), 3);
        QVERIFY(m_form->centralWidget()->isEnabled());
        // The first status panel is back to the picture count.
        QCOMPARE(m_form->statusPanel(0)->text(), QStringLiteral("3 pictures"));
    }

    void aFailedScanSaysSoAndAddsNothing_data()
    {
        // settings go to the SANE test backend; a non-empty source is written to the Scanner
        // settings group before the window opens.
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("source");
        // A source that is not one of the test backend's two listed devices, test:0 and test:1.
        QTest::newRow("no such device") << QStringList{} << "test:9";
        // The default device, set to fail while reading with the given status.
        QTest::newRow("feeder jammed") << QStringList{"read-status-code \"SANE_STATUS_JAMMED\""} << "";
        QTest::newRow("i/o error") << QStringList{"read-status-code \"SANE_STATUS_IO_ERROR\""} << "";
    }
    void aFailedScanSaysSoAndAddsNothing()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, source);
        // An empty source keeps the default device.
        if (!source.isEmpty())
            writeSettings(QStringLiteral("Scanner"), {{"Source", qPrintable(source)}});
        openWithScanner(settings);
        answerScanDialog(20);
        m_form->ui()->btnScan->trigger();
        // All three failures give the same message.
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("Error finding or using scanner (image source).")});
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        QCOMPARE(titles(), (QStringList{"A", "B"}));
        QCOMPARE(m_data->fftbImages->recordCount(), 2);
        // FirstScan stays set, so the next scan shows the dialog again.
        QVERIFY(m_form->scanning().FirstScan);
        QVERIFY(m_form->centralWidget()->isEnabled());
        QVERIFY(isEnabled("btnScan"));
        // The failed scan leaves no dangling references in the catalogue.
        QVERIFY(CatalogueCheck::danglingReferences(*m_data).isEmpty());
    }

    // A failed scan into the edited picture leaves its pending change, its type and its
    // name as they were: saving then stores the edit as it would have without the scan.
    void aFailedScanLeavesTheEditedPictureAsItWas()
    {
        // Every read of the test device fails with an I/O error.
        openWithScanner({"read-status-code \"SANE_STATUS_IO_ERROR\""});
        Ui::TMainForm &u = *m_form->ui();
        QVERIFY(m_data->fftbImages->locate(QStringLiteral("Title"), QStringLiteral("A")));
        // Large view, then a 90-degree turn: the 6x4 picture shows as 4x6 and becomes a pending
        // change, with the table in Edit.
        u.mnuMainViewLarge->trigger();
        u.mnuImageRotate90->trigger();
        QCOMPARE(u.imgMain->image().size(), QSize(4, 6));
        answerScanDialog(20);
        u.btnScan->trigger();
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("Error finding or using scanner (image source).")});
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Edit);
        QVERIFY(m_form->viewer().PendingPicture);
        QCOMPARE(u.imgMain->image().size(), QSize(4, 6));
        // Saving now stores the rotated 4x6 picture under its own PNG type and file name.
        u.btnSaveAll->trigger();
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original_Ext"))->asString(), QStringLiteral("png"));
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original_FileName"))->asString(), QStringLiteral("A.png"));
        QCOMPARE(storedSize(), QSize(4, 6));
    }

    void cancellingAScanDropsTheNewRecordQuietly()
    {
        // A slow scanner: the scan is still running when Cancel is clicked.
        openWithScanner({QStringLiteral("read-delay true"), QStringLiteral("read-delay-duration 100000")});
        // Filled in by whileScanning at the first progress; inputMidway starts true so the check
        // below fails if the callback never ran.
        QString statusMidway;
        bool inputMidway = true;
        // At 600 dpi the slow device sends enough pieces that Cancel lands while the scan still
        // runs.
        answerScanDialog(600, [&](TScanDialog &dialog) {
            statusMidway = m_form->statusPanel(0)->text();
            inputMidway = m_form->centralWidget()->isEnabled();
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnScanCancel")), Qt::LeftButton);
        });
        m_form->ui()->btnScan->trigger();
        // Midway the first status panel reads "Scanning... " followed by a percentage ending in
        // "%".
        QVERIFY2(statusMidway.startsWith(QStringLiteral("Scanning... ")) && statusMidway.endsWith(QLatin1Char('%')),
                 qPrintable(statusMidway));
        QVERIFY(!inputMidway);
        // Cancelling is quiet: no message, no new record, and the table back in Browse.
        QVERIFY(m_prompter.shown.isEmpty());
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        QCOMPARE(titles(), (QStringList{"A", "B"}));
        QVERIFY(m_form->centralWidget()->isEnabled());
    }

    // A scan without the scan dialog shows the same progress and Cancel: Cancel, Escape or
    // closing the window stop a slow device at once and add nothing.
    void aScanWithoutTheDialogCanBeStopped_data()
    {
        // how picks the way the running scan is stopped.
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("closing the window") << "close";
    }
    void aScanWithoutTheDialogCanBeStopped()
    {
        QFETCH(QString, how);
        // 100 ms for each piece of a 600 dpi scan: more than a minute to the end.
        openWithScanner({QStringLiteral("read-delay true"), QStringLiteral("read-delay-duration 100000")});
        Ui::TMainForm &u = *m_form->ui();
        // The option turned off, together with the pane state set below, makes this scan skip the
        // scan dialog.
        u.mnuShowScanDialog->trigger();
        QVERIFY(!u.mnuShowScanDialog->isChecked());
        // As after a first scan at 600 dpi.
        TPictureScanPane &scanning = m_form->scanning();
        // Set by hand instead of scanning once, which at this delay would take more than a minute;
        // the next scan reuses 600 dpi.
        scanning.FirstScan = false;
        scanning.LastScanXResolution = scanning.LastScanYResolution = 600;

        QStringList dialogs;
        // -1 until the poller sees the first progress.
        int progressSeen = -1;
        m_form->setDialogRunner([&](QDialog &dialog) {
            dialogs << dialog.objectName();
            // Any dialog without both the progress bar and the Cancel button is rejected.
            auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("pbScan"));
            auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("btnScanCancel"));
            if (!bar || !cancel)
                return int(QDialog::Rejected);
            // Polls every 1 ms, owned by the dialog, and acts once on the first positive progress.
            auto *check = new QTimer(&dialog);
            check->setInterval(1);
            QObject::connect(check, &QTimer::timeout, &dialog, [&, bar, cancel, check] {
                if (bar->value() <= 0)
                    return;
                check->stop();
                progressSeen = bar->value();
                // Each row stops the scan its own way: the Cancel button, Escape on the dialog, or
                // a close request on the main window.
                if (how == QLatin1String("cancel"))
                    QTest::mouseClick(cancel, Qt::LeftButton);
                else if (how == QLatin1String("escape"))
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                else
                    m_form->close();
            });
            check->start();
            return dialog.exec();
        });
        // Times the whole scan command, to show it returned soon after the stop.
        QElapsedTimer clock;
        clock.start();
        u.btnScan->trigger();
        QCOMPARE(dialogs, QStringList{QStringLiteral("dlgScanProgress")});
        // Progress strictly between 0 and 100 shows the stop came in the middle of the scan.
        QVERIFY(progressSeen > 0 && progressSeen < 100);
        // A full scan here takes more than a minute, so returning within 30 s means the device was
        // stopped rather than run to the end.
        QVERIFY2(clock.elapsed() < 30000, "the scan ran on after it was stopped");
        QVERIFY(m_prompter.shown.isEmpty());
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        QCOMPARE(titles(), (QStringList{"A", "B"}));
        // Even in the close row the window stays visible: closing during the scan ends the scan
        // and leaves the form open.
        QVERIFY(m_form->isVisible());
        QVERIFY(m_form->centralWidget()->isEnabled());
        // The scanner is no longer acquiring once the command returns.
        QVERIFY(!scanning.scanner().acquiring());
    }

    // A device that sends nothing for the stall time-out (here 50 ms; a device that waits
    // 200 ms between pieces) is stopped, and the person is told why.
    void aSilentDeviceIsStoppedWithAMessage()
    {
        openWithScanner({QStringLiteral("read-delay true"), QStringLiteral("read-delay-duration 200000")});
        // The stall time-out is a TSaneScanner setting reached through the pane's scanner; the
        // cast fails the test if another scanner type is in use.
        auto *sane = dynamic_cast<TSaneScanner *>(&m_form->scanning().scanner());
        QVERIFY(sane);
        // 50 ms is shorter than the device's 200 ms gap between pieces, so the first wait trips
        // it.
        sane->setStallTimeout(std::chrono::milliseconds(50));
        answerScanDialog(100);
        m_form->ui()->btnScan->trigger();
        // Exactly one message, saying how long the scanner sent nothing.
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY2(m_prompter.shown.first().startsWith(QStringLiteral("The scanner sent nothing for")),
                 qPrintable(m_prompter.shown.first()));
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        QCOMPARE(titles(), (QStringList{"A", "B"}));
        QVERIFY(m_form->centralWidget()->isEnabled());

        // The device works again afterwards, at the usual time-out.
        sane->setStallTimeout(TSaneScanner::kStallTimeout);
        m_prompter.shown.clear();
        // A second scan at 10 dpi with the usual time-out succeeds and adds a third picture.
        answerScanDialog(10);
        m_form->ui()->btnScan->trigger();
        QVERIFY(m_prompter.shown.isEmpty());
        QCOMPARE(titles().size(), 3);
    }

    void theChosenSourceIsScannedFromAndRemembered()
    {
        openWithScanner();
        // Rows of the source list as their three columns joined by "|", for example
        // "Noname|frontend-tester|test:0".
        QStringList listed;
        m_form->setDialogRunner([&](QDialog &dialog) {
            auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("twSources"));
            // Only the source dialog has twSources; any other dialog is rejected.
            if (!list)
                return int(QDialog::Rejected);
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                listed << QStringList{list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1),
                                      list->topLevelItem(i)->text(2)}
                              .join(QLatin1Char('|'));
            // Once exec is running, clicks the second row at the centre of its rectangle in the
            // viewport, then OK.
            QTimer::singleShot(0, &dialog, [list, &dialog] {
                QTreeWidgetItem *second = list->topLevelItem(1);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(second).center());
                auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("bbButtons"));
                QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            });
            return dialog.exec();
        });
        QVERIFY(isEnabled("mnuSelectImageSource"));
        m_form->ui()->mnuSelectImageSource->trigger();
        // The test backend lists two devices; the second, test:1, is the one chosen.
        QCOMPARE(listed, (QStringList{"Noname|frontend-tester|test:0", "Noname|frontend-tester|test:1"}));

        answerScanDialog(20);
        m_form->ui()->btnScan->trigger();
        // The scan dialog names the chosen source.
        QCOMPARE(m_sourceShown, QStringLiteral("test:1"));
        QCOMPARE(titles().size(), 3);

        // The next run scans from it too.
        closeWindow();
        // A fresh window on the same database: the choice survives closing and reopening.
        openDatabase();
        answerScanDialog(20);
        m_form->ui()->btnScan->trigger();
        QCOMPARE(m_sourceShown, QStringLiteral("test:1"));
    }

    void scanningNeedsAnOpenDatabase()
    {
        m_sane = std::make_unique<SaneTestConfig>();
        start({});
        // With no database open both scan commands are disabled, yet a source can still be chosen.
        QVERIFY(!isEnabled("btnScan"));
        QVERIFY(!isEnabled("mnuScan"));
        QVERIFY(isEnabled("mnuSelectImageSource"));
    }
};

// Runs each private slot as a test; init and cleanup slots wrap every test, and a _data slot feeds
// rows to the test of the same name.
QTEST_MAIN(TestScanning)
#include "tst_scanning.moc"
