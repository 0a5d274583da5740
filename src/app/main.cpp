/*
 * Starts the program. It loads translations, shows the splash, builds the data objects and the
 * main window, then tries to open the database while the splash reads "Connecting...". After that
 * it removes the splash, shows the window with any start-up error and runs the event loop.
 */
#include "app/TAboutForm.h"
#include "app/TGuardedApplication.h"
#include "app/TMainForm.h"
#include "app/TSplashForm.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "reports/TReportsData.h"
#include "platform/widgets/TMessagePrompter.h"

#include "platform/system/MemoryTuning.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

int main(int argc, char *argv[])
{
    TGuardedApplication app(argc, argv);
    MemoryTuning::keepFreedPictureMemory();

    // The texts in the person's language where a translation is installed beside the
    // program ("translations/kinscope_de.qm" ...); English otherwise.
    QTranslator qtTexts, ownTexts;
    // Qt's own texts come from Qt's translation folder, and the program's texts from the
    // "translations" folder beside the executable. A load that fails installs nothing. Both
    // translators live in main, so they outlast app.exec().
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    if (ownTexts.load(QLocale(), QStringLiteral("kinscope"), QStringLiteral("_"),
                      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))))
        QCoreApplication::installTranslator(&ownTexts);

    auto *splash = new TSplashForm;
    splash->show();
    // Lets the splash paint before the slow construction below blocks the event loop.
    QApplication::processEvents();

    QApplication::setApplicationName(QStringLiteral("Kinscope"));
    TMessagePrompter prompter;
    TMainData data(prompter);
    TReportsData reports(data);
    TMainForm form(data, prompter);
    form.setReportsData(&reports);
    // The prompter exists before the form, because the data and the form take it. It is attached
    // to the form only once the form exists.
    prompter.setParent(&form);
    app.setPrompter(&prompter);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    auto *about = new TAboutForm(&form);
    form.setAboutForm(about);

    splash->setMessage(TMainForm::tr("Connecting..."));
    QApplication::processEvents();
    QString startUpError;
    // EAbort ends start-up silently with no message. Any other std::exception has its text shown
    // after the window appears.
    try {
        form.StartUp(app.commandLine());
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        // The window opens all the same, with no database, and says why.
        startUpError = QString::fromUtf8(e.what());
    }
    // Deleting the splash also removes its application-wide event filter before the main window is
    // shown.
    delete splash;

    form.show();
    if (!startUpError.isEmpty())
        app.showError(startUpError);
    return app.exec();
}
