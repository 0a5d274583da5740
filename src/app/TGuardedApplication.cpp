#include "app/TGuardedApplication.h"

#include "engine/EDatabaseError.h"
#include "platform/system/Prompter.h"

#include <cstdio>

namespace {

// What Qt sees of the command line: the program's name. Qt keeps a reference to the
// count for the application's life.
int g_qtArgc = 1;
char g_programName[] = "kinscope";
char *g_qtArgv[] = {g_programName, nullptr};

int &programNameOnly(int argc, char **argv)
{
    if (argc > 0 && argv && argv[0])
        g_qtArgv[0] = argv[0];
    g_qtArgc = 1;
    return g_qtArgc;
}

} // namespace

TGuardedApplication::TGuardedApplication(int argc, char **argv) : QApplication(programNameOnly(argc, argv), g_qtArgv)
{
    for (int i = 1; i < argc; ++i)
        m_commandLine << QString::fromLocal8Bit(argv[i]);
}

void TGuardedApplication::showError(const QString &message)
{
    // An error while the message is up (its own event handling failing) is written out
    // rather than stacking message boxes.
    if (!m_prompter || m_showing) {
        std::fprintf(stderr, "Kinscope: %s\n", message.toLocal8Bit().constData());
        return;
    }
    m_showing = true;
    try {
        m_prompter->error(message);
    } catch (...) {
    }
    m_showing = false;
}

bool TGuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const EAbort &) {
    } catch (const EDatabaseError &e) {
        showError(e.message());
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QCoreApplication::translate("TGuardedApplication", "An unexpected error occurred."));
    }
    return false;
}
