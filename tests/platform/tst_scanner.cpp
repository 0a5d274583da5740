/*
 * Runs the SANE-backed scanner class against the SANE test backend's virtual devices, with a
 * SaneTestConfig object setting the device configuration for each test. The open helper loads the
 * source manager, selects a device and opens it, in that order, and returns null if any step
 * fails. The acquire helper starts a scan and collects the imageReceived, progress and finished
 * signals into one Run until finished arrives or a minute passes. The tests cover device listing,
 * the dialog options, pixel formats, unusual frame layouts, the feeder, cancelling, device error
 * statuses, a missing device, a pixel budget and the static mode and depth choice.
 */
#include "platform/scanner/TSaneScanner.h"
#include "support/SaneTestConfig.h"

#include <QSignalSpy>
#include <QTest>

// Registers TPixelFormat with Qt's meta-type system so the enum can be held in a QVariant.
Q_DECLARE_METATYPE(TPixelFormat)

// The scanner interface against SANE's own virtual "test" devices.
class TestScanner : public QObject
{
    Q_OBJECT

private:
    // Opens `device` with the settings `settings` in SANE's configuration.
    std::unique_ptr<TSaneScanner> open(const QString &device = QStringLiteral("test:0"))
    {
        auto scanner = std::make_unique<TSaneScanner>();
        // A null result lets each test stop at QVERIFY(scanner) instead of calling through a
        // scanner that never opened.
        if (!scanner->LoadSourceManager())
            return nullptr;
        scanner->SelectSource(device);
        QString error;
        // OpenSource reports failure both through its return value and through the error text,
        // which is logged so the test output shows why the device did not open.
        if (!scanner->OpenSource(&error)) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        return scanner;
    }
    // Everything one acquisition produced: the outcome from finished, the images in arrival order,
    // and every progress percent in the order reported, repeats included.
    struct Run
    {
        TScanOutcome outcome;
        QList<TScannedImage> images;
        QList<int> progress;
    };
    // Starts an acquisition and waits for its end; `during` runs at the first progress
    // above 0.
    static Run acquire(TSaneScanner &scanner, const std::function<void()> &during = {})
    {
        Run run;
        // Set only by the finished handler; qWaitFor polls it while running the event loop, which
        // is what lets the queued signals arrive at all.
        bool ended = false;
        QObject::connect(&scanner, &TScanner::imageReceived, [&](const TScannedImage &image) { run.images << image; });
        QObject::connect(&scanner, &TScanner::progress, [&](int percent) {
            run.progress << percent;
            // Calls during exactly once: at the first percent that is above 0, below 100 and the
            // first positive value so far. Example: reports 0, 0, 12, 12, 30 fire it at the first
            // 12 only, because the second 12 has count 2 and 30 would be the second positive
            // value.
            if (during && percent > 0 && percent < 100 && run.progress.count(percent) == 1 &&
                std::count_if(run.progress.begin(), run.progress.end(), [](int p) { return p > 0; }) == 1)
                during();
        });
        QObject::connect(&scanner, &TScanner::finished, [&](const TScanOutcome &outcome) {
            run.outcome = outcome;
            ended = true;
        });
        QString error;
        // When the scan cannot start, no finished signal will come, so the refusal is recorded as
        // a Failed outcome and callers check a single shape of result.
        if (!scanner.StartAcquisition(&error)) {
            run.outcome.status = TScanOutcome::Status::Failed;
            run.outcome.error = error;
            return run;
        }
        // The wait gives up after 60000 ms; the Run is still returned, holding only what arrived
        // before then.
        if (!QTest::qWaitFor([&] { return ended; }, 60000))
            qWarning("the acquisition did not end");
        // Removes every connection from the scanner's signals, including the lambdas above that
        // point into this call's locals. Without it, a later acquire on the same scanner would
        // write into a Run that no longer exists.
        scanner.disconnect();
        return run;
    }

private slots:
    // The whole name list is compared in order, so an extra or missing test device fails the test,
    // not just a wrong vendor or model.
    void listsTheTestDevices()
    {
        SaneTestConfig config;
        TSaneScanner scanner;
        QVERIFY(scanner.LoadSourceManager());
        QVERIFY(scanner.sourceManagerLoaded());
        QString error;
        const QList<TScanSource> sources = scanner.sources(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList names;
        for (const TScanSource &source : sources) {
            names << source.name;
            QCOMPARE(source.vendor, QStringLiteral("Noname"));
            QCOMPARE(source.model, QStringLiteral("frontend-tester"));
        }
        QCOMPARE(names, (QStringList{"test:0", "test:1"}));
    }

    // options() returns only these six entries, yet other tests set "source", "read-delay" and
    // "read-return-value" by name. setOption therefore reaches device options that this list
    // leaves out.
    void theDialogSettingsComeFromTheDevice()
    {
        SaneTestConfig config;
        auto scanner = open();
        QVERIFY(scanner);
        QStringList names;
        for (const TScanOption &option : scanner->options()) {
            names << option.name;
            if (option.name == QLatin1String("mode")) {
                QCOMPARE(option.kind, TScanOption::Kind::Choice);
                QCOMPARE(option.text, QStringLiteral("Color"));
                QCOMPARE(option.choices, (QStringList{"Gray", "Color"}));
            } else if (option.name == QLatin1String("resolution")) {
                QCOMPARE(option.value, 25.0);
                QCOMPARE(option.maximum, 1200.0);
                QCOMPARE(option.unit, QStringLiteral("dpi"));
            } else if (option.name == QLatin1String("br-x")) {
                // The default area is 40 mm wide, the width that the image-size checks pass to
                // SaneTestConfig::pixels.
                QCOMPARE(option.value, 40.0);
                QCOMPARE(option.unit, QStringLiteral("mm"));
            }
        }
        QCOMPARE(names, (QStringList{"resolution", "mode", "tl-x", "tl-y", "br-x", "br-y"}));
        QString error;
        // Out of range goes to the nearest allowed value; a choice the device lacks is refused.
        QVERIFY(scanner->setOption(QStringLiteral("resolution"), 5000, &error));
        QCOMPARE(scanner->optionValue(QStringLiteral("resolution")).toDouble(), 1200.0);
        // A choice missing from the list fails, and the error names the rejected value.
        QVERIFY(!scanner->setOption(QStringLiteral("mode"), QStringLiteral("Infrared"), &error));
        QVERIFY(error.contains(QStringLiteral("Infrared")));
        QVERIFY(!scanner->setOption(QStringLiteral("no-such-thing"), 1, &error));
    }

    void acquiresTheImageAskedFor_data()
    {
        // Formats are kept as int columns and converted to TPixelFormat at the point of use. The
        // delivered column can differ from the one asked for: 4-bit gray comes back as 8-bit gray
        // and palette comes back as 24-bit colour.
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("delivered");
        QTest::addColumn<QImage::Format>("imageFormat");
        QTest::newRow("colour 24 bits") << int(TPixelFormat::Rgb24) << 50 << int(TPixelFormat::Rgb24) << QImage::Format_RGB888;
        QTest::newRow("gray 8 bits") << int(TPixelFormat::Gray8) << 40 << int(TPixelFormat::Gray8) << QImage::Format_Grayscale8;
        QTest::newRow("gray 4 bits") << int(TPixelFormat::Gray4) << 30 << int(TPixelFormat::Gray8) << QImage::Format_Grayscale8;
        QTest::newRow("palette: colour") << int(TPixelFormat::Palette8) << 30 << int(TPixelFormat::Rgb24) << QImage::Format_RGB888;
        // The test device has no line-art mode: gray at depth 1.
        QTest::newRow("black and white") << int(TPixelFormat::BlackWhite1) << 60 << int(TPixelFormat::BlackWhite1) << QImage::Format_Mono;
    }
    void acquiresTheImageAskedFor()
    {
        QFETCH(int, format);
        QFETCH(int, resolution);
        QFETCH(int, delivered);
        QFETCH(QImage::Format, imageFormat);
        SaneTestConfig config;
        auto scanner = open();
        QVERIFY(scanner);
        // Resolution and pixel format are set first and then pushed to the device by
        // ApplySettings, which must succeed before the scan.
        scanner->SetResolution(resolution, resolution);
        scanner->SetPixelFormat(TPixelFormat(format));
        QString error;
        QVERIFY2(scanner->ApplySettings(&error), qPrintable(error));
        const Run run = acquire(*scanner);
        QCOMPARE(run.outcome.status, TScanOutcome::Status::Done);
        QCOMPARE(run.outcome.images, 1);
        QCOMPARE(run.images.size(), 1);
        const TScannedImage &image = run.images.first();
        // The expected size follows the default 40 x 30 mm area. At 50 dpi this gives the 78 x 59
        // pixels quoted in the budget test's error message.
        QCOMPARE(image.image.size(), QSize(SaneTestConfig::pixels(40, resolution), SaneTestConfig::pixels(30, resolution)));
        QCOMPARE(image.image.format(), imageFormat);
        QCOMPARE(int(image.pixelFormat), delivered);
        QCOMPARE(image.xResolution, resolution);
        QCOMPARE(image.yResolution, resolution);
        // One inch is 0.0254 m, so 50 dpi is 50 / 0.0254 = 1968.5, rounded to 1969 dots per metre.
        QCOMPARE(image.image.dotsPerMeterX(), qRound(resolution / 0.0254));
        // Progress rises from 0 to 100.
        QCOMPARE(run.progress.value(0), 0);
        QCOMPARE(run.progress.last(), 100);
        // is_sorted accepts repeated values, so progress only has to stay level or rise.
        QVERIFY(std::is_sorted(run.progress.begin(), run.progress.end()));
        // The colour pattern is not one flat colour.
        const QImage rgb = image.image.convertToFormat(QImage::Format_RGB32);
        // Passes if the top-left pixel differs from either the bottom-right or the centre pixel; a
        // one-colour image fails both comparisons.
        QVERIFY(rgb.pixel(0, 0) != rgb.pixel(rgb.width() - 1, rgb.height() - 1) ||
                rgb.pixel(0, 0) != rgb.pixel(rgb.width() / 2, rgb.height() / 2));
    }

    // These rows change the device configuration itself rather than its options, and each layout
    // must still arrive as one image. Both 16-bit rows expect an 8-bit QImage format.
    void unusualFramesMakeOneImage_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QImage::Format>("imageFormat");
        QTest::addColumn<bool>("knownHeight");
        QTest::newRow("three passes") << QStringList{"three-pass true"} << QImage::Format_RGB888 << true;
        QTest::newRow("16-bit gray") << QStringList{"mode Gray", "depth 16"} << QImage::Format_Grayscale8 << true;
        QTest::newRow("16-bit colour") << QStringList{"depth 16"} << QImage::Format_RGB888 << true;
        QTest::newRow("wasted pixels") << QStringList{"ppl-loss 3"} << QImage::Format_RGB888 << true;
        QTest::newRow("hand scanner, no height") << QStringList{"hand-scanner true"} << QImage::Format_RGB888 << false;
    }
    void unusualFramesMakeOneImage()
    {
        QFETCH(QStringList, settings);
        QFETCH(QImage::Format, imageFormat);
        QFETCH(bool, knownHeight);
        // The settings lines go into the device configuration before the device is opened, so the
        // layout is in force from the first scan.
        SaneTestConfig config(settings);
        auto scanner = open();
        QVERIFY(scanner);
        const Run run = acquire(*scanner);
        QVERIFY2(run.outcome.status == TScanOutcome::Status::Done, qPrintable(run.outcome.error));
        QCOMPARE(run.images.size(), 1);
        const QImage &image = run.images.first().image;
        QCOMPARE(image.format(), imageFormat);
        QVERIFY(image.width() > 0);
        // A hand scanner gives no height in advance, so only a positive height is checked. The
        // other rows must match 30 mm at the default 25 dpi.
        if (knownHeight)
            QCOMPARE(image.height(), SaneTestConfig::pixels(30, 25));
        else
            QVERIFY(image.height() > 0);
        if (settings.contains(QStringLiteral("three-pass true"))) {
            // Each pass fills its own colour: the pattern has pixels that are not gray.
            bool coloured = false;
            // Stops at the first pixel whose red, green and blue differ. Finding one shows that
            // the three passes were not merged into gray.
            for (int y = 0; y < image.height() && !coloured; ++y)
                for (int x = 0; x < image.width() && !coloured; ++x) {
                    const QRgb p = image.pixel(x, y);
                    coloured = qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
                }
            QVERIFY(coloured);
        }
    }

    void aFeederGivesEveryPageUntilItIsEmpty()
    {
        // The test device's feeder holds ten pages.
        SaneTestConfig config({QStringLiteral("resolution 10.0")});
        auto scanner = open();
        QVERIFY(scanner);
        QString error;
        QVERIFY2(scanner->setOption(QStringLiteral("source"), QStringLiteral("Automatic Document Feeder"), &error),
                 qPrintable(error));
        const Run run = acquire(*scanner);
        QVERIFY2(run.outcome.status == TScanOutcome::Status::Done, qPrintable(run.outcome.error));
        // The outcome's own image count and the number of imageReceived signals must both be ten.
        QCOMPARE(run.outcome.images, 10);
        QCOMPARE(run.images.size(), 10);
    }

    void cancelStopsAScanMidway()
    {
        // A slow device: small blocks, each after a pause.
        SaneTestConfig config({QStringLiteral("resolution 600.0"), QStringLiteral("read-delay true"),
                               QStringLiteral("read-delay-duration 100000")});
        auto scanner = open();
        QVERIFY(scanner);
        // The lambda runs inside the progress handler, so CancelAcquisition is called while the
        // scan is still running.
        const Run run = acquire(*scanner, [&] { scanner->CancelAcquisition(); });
        QCOMPARE(run.outcome.status, TScanOutcome::Status::Cancelled);
        QVERIFY(run.images.isEmpty());
        QVERIFY(run.progress.last() < 100);
        // The device scans again afterwards.
        QString error;
        // Delays are switched off on the same open scanner, showing that a cancelled scan leaves
        // the device usable without reopening it.
        QVERIFY(scanner->setOption(QStringLiteral("read-delay"), 0, &error));
        const Run again = acquire(*scanner);
        QCOMPARE(again.outcome.status, TScanOutcome::Status::Done);
        QCOMPARE(again.images.size(), 1);
    }

    // Each row makes the device return one SANE status on read; the scanner must report the
    // matching fixed message as a failure.
    void deviceFailuresAreErrors_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("jammed") << "SANE_STATUS_JAMMED" << "The document feeder is jammed.";
        QTest::newRow("i/o") << "SANE_STATUS_IO_ERROR" << "Error communicating with the scanner.";
        QTest::newRow("out of memory") << "SANE_STATUS_NO_MEM" << "The scanner ran out of memory.";
        QTest::newRow("cover open") << "SANE_STATUS_COVER_OPEN" << "The scanner cover is open.";
        QTest::newRow("cancelled by the device") << "SANE_STATUS_CANCELLED" << "The scanner cancelled the scan.";
        QTest::newRow("access denied") << "SANE_STATUS_ACCESS_DENIED" << "Access to the scanner was denied.";
    }
    void deviceFailuresAreErrors()
    {
        QFETCH(QString, status);
        QFETCH(QString, error);
        SaneTestConfig config;
        auto scanner = open();
        QVERIFY(scanner);
        QString refused;
        // read-return-value is a device option that forces the status returned on read.
        QVERIFY(scanner->setOption(QStringLiteral("read-return-value"), status, &refused));
        const Run run = acquire(*scanner);
        QCOMPARE(run.outcome.status, TScanOutcome::Status::Failed);
        QCOMPARE(run.outcome.error, error);
        QVERIFY(run.images.isEmpty());
        // Setting "Default" restores normal reads, and the next acquire must then produce one
        // image.
        QVERIFY(scanner->setOption(QStringLiteral("read-return-value"), QStringLiteral("Default"), &refused));
        QCOMPARE(acquire(*scanner).images.size(), 1);
    }

    void aMissingDeviceIsAnError()
    {
        SaneTestConfig config;
        // Loading the source manager still succeeds; only opening the device that is not listed
        // fails.
        TSaneScanner scanner;
        QVERIFY(scanner.LoadSourceManager());
        scanner.SelectSource(QStringLiteral("test:9"));
        QString error;
        // The open failure message includes the device name that was requested.
        QVERIFY(!scanner.OpenSource(&error));
        QCOMPARE(error, QStringLiteral("The scanner test:9 could not be opened: The scanner is not available or refused the settings."));
        QVERIFY(!scanner.sourceOpen());
        // Starting with no open source fails with its own message rather than reaching the device.
        QVERIFY(!scanner.StartAcquisition(&error));
        QCOMPARE(error, QStringLiteral("No scanner is open."));
    }

    void anImageBeyondTheBudgetIsRefused()
    {
        SaneTestConfig config;
        auto scanner = open();
        QVERIFY(scanner);
        // The pixel limit is process-wide, so the current value is saved and restored for the
        // tests that follow.
        const qint64 budget = TImagingLimits::maxPixels();
        TImagingLimits::setMaxPixels(1000);   // 39 x 29 fits, 78 x 59 does not
        QString error;
        QVERIFY(scanner->setOption(QStringLiteral("resolution"), 50, &error));
        const Run run = acquire(*scanner);
        // The limit is restored before the checks, because a failing QCOMPARE returns from the
        // test and would leave the small budget in place for later tests.
        TImagingLimits::setMaxPixels(budget);
        QCOMPARE(run.outcome.status, TScanOutcome::Status::Failed);
        QCOMPARE(run.outcome.error, QStringLiteral("The scanner sent an image of 78 x 59 pixels, too large to take."));
        QVERIFY(run.images.isEmpty());
    }

    // modeFor chooses a mode name from those offered and writes a depth. Worked cases: b/w with
    // Lineart gives "Lineart" with depth 0; without Lineart it gives "Gray" at depth 1; colour
    // with only Lineart and Gray gives "Gray" at depth 8; no modes give an empty name with depth
    // 0.
    void theModeFollowsThePixelFormat_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<QList<int>>("depths");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("depth");
        const QStringList full{"Lineart", "Gray", "Color"};
        QTest::newRow("b/w, line art") << 0 << full << QList<int>{1, 8} << "Lineart" << 0;
        QTest::newRow("b/w, no line art") << 0 << QStringList{"Gray", "Color"} << QList<int>{1, 8, 16} << "Gray" << 1;
        QTest::newRow("b/w called binary") << 0 << QStringList{"binary", "color"} << QList<int>{} << "binary" << 0;
        QTest::newRow("gray 4") << 1 << full << QList<int>{8} << "Gray" << 8;
        QTest::newRow("gray, colour only") << 2 << QStringList{"Color"} << QList<int>{8} << "Color" << 8;
        QTest::newRow("palette 4") << 3 << full << QList<int>{} << "Color" << 0;
        QTest::newRow("colour, gray only") << 5 << QStringList{"Lineart", "Gray"} << QList<int>{8} << "Gray" << 8;
        QTest::newRow("no modes") << 5 << QStringList{} << QList<int>{} << "" << 0;
    }
    void theModeFollowsThePixelFormat()
    {
        QFETCH(int, format);
        QFETCH(QStringList, modes);
        QFETCH(QList<int>, depths);
        QFETCH(QString, mode);
        QFETCH(int, depth);
        // Starting at -1 shows that modeFor writes the depth even when the answer is 0.
        int chosenDepth = -1;
        QCOMPARE(TSaneScanner::modeFor(TPixelFormat(format), modes, depths, &chosenDepth), mode);
        QCOMPARE(chosenDepth, depth);
    }
};

// QTEST_GUILESS_MAIN builds only a QCoreApplication; these tests need an event loop but no
// widgets.
QTEST_GUILESS_MAIN(TestScanner)
#include "tst_scanner.moc"
