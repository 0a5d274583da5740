#include "app/TGuardedApplication.h"

#include "engine/EDatabaseError.h"
#include "platform/system/Prompter.h"

#include <cstdio>

TGuardedApplication::TGuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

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
