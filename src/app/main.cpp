#include "app/TAboutForm.h"
#include "app/TMainForm.h"
#include "app/TSplashForm.h"
#include "catalogue/TMainData.h"
#include "platform/widgets/TMessagePrompter.h"

#include "platform/system/MemoryTuning.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MemoryTuning::keepFreedPictureMemory();

    auto *splash = new TSplashForm;
    splash->show();
    QApplication::processEvents();

    QApplication::setApplicationName(QStringLiteral("Kinscope"));
    TMessagePrompter prompter;
    TMainData data(prompter);
    TMainForm form(data, prompter);
    prompter.setParent(&form);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    auto *about = new TAboutForm(&form);
    form.setAboutForm(about);

    splash->setMessage(QStringLiteral("Connecting..."));
    QApplication::processEvents();
    try {
        form.StartUp(QApplication::arguments().mid(1));
    } catch (...) {
        delete splash;
        throw;
    }
    delete splash;

    form.show();
    return app.exec();
}
