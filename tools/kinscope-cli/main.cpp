#include "CliCommands.h"

#include "platform/system/FileNames.h"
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
    MemoryTuning::keepFreedPictureMemory();
    QCoreApplication::setApplicationName(QStringLiteral("kinscope-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Arguments by their bytes: a file name need not be UTF-8.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << FileNames::fromNative(QByteArray(argv[i]));
    return CliCommands::run(args, out, err);
}
