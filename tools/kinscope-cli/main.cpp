#include "CliCommands.h"

#include "platform/system/MemoryTuning.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    // Reports lay out and draw text, which needs the fonts of a GUI application; without
    // a display one that draws off screen.
    const bool printing = argc > 1 && std::strcmp(argv[1], "print") == 0;
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application = printing ? std::make_unique<QGuiApplication>(argc, argv)
                                                              : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    MemoryTuning::keepFreedPictureMemory();
    QCoreApplication::setApplicationName(QStringLiteral("kinscope-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    return CliCommands::run(app.arguments().mid(1), out, err);
}
