#include "CliCommands.h"

#include "platform/system/MemoryTuning.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    MemoryTuning::keepFreedPictureMemory();
    QCoreApplication::setApplicationName(QStringLiteral("kinscope-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    return CliCommands::run(app.arguments().mid(1), out, err);
}
