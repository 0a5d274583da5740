#include "app/TAboutForm.h"
#include "app/TGuardedApplication.h"
#include "app/TMainForm.h"
#include "app/TSplashForm.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "platform/widgets/TMessagePrompter.h"

#include "platform/system/MemoryTuning.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    TGuardedApplication app(argc, argv);
    MemoryTuning::keepFreedPictureMemory();

    auto *splash = new TSplashForm;
    splash->show();
    QApplication::processEvents();

    QApplication::setApplicationName(QStringLiteral("Kinscope"));
    TMessagePrompter prompter;
    TMainData data(prompter);
    TMainForm form(data, prompter);
    prompter.setParent(&form);
    app.setPrompter(&prompter);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    auto *about = new TAboutForm(&form);
    form.setAboutForm(about);

    splash->setMessage(QStringLiteral("Connecting..."));
    QApplication::processEvents();
    QString startUpError;
    try {
        form.StartUp(QApplication::arguments().mid(1));
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        // The window opens all the same, with no database, and says why.
        startUpError = QString::fromUtf8(e.what());
    }
    delete splash;

    form.show();
    if (!startUpError.isEmpty())
        app.showError(startUpError);
    return app.exec();
}
