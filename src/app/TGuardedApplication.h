#pragma once

#include <QApplication>

class TPrompter;

// The program's application object. It is the one top-level guard of the window: an error
// that escapes an event handler (a server connection lost while a column title is
// clicked, say) is shown through the prompter, and the program goes on with its pending
// edits. An abandoned operation (EAbort) was already explained and shows nothing.
class TGuardedApplication : public QApplication
{
public:
    TGuardedApplication(int &argc, char **argv);

    // Where errors are shown; none before the window exists (they are then written to
    // standard error).
    void setPrompter(TPrompter *prompter) { m_prompter = prompter; }
    // Shows an error that reached the top, as the guard does.
    void showError(const QString &message);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    TPrompter *m_prompter = nullptr;
    bool m_showing = false;
};
