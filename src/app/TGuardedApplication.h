#pragma once

#include <QApplication>
#include <QStringList>

class TPrompter;

// The program's application object. It is the one top-level guard of the window: an error
// that escapes an event handler (a server connection lost while a column title is
// clicked, say) is shown through the prompter, and the program goes on with its pending
// edits. An abandoned operation (EAbort) was already explained and shows nothing.
//
// Qt is given the program's name and nothing else of the command line: the options Qt
// reads there (-platform, -platformpluginpath, -plugin, -style, -stylesheet ...) would let
// a command line load code or change the program from outside. The program's own
// arguments are commandLine().
class TGuardedApplication : public QApplication
{
public:
    TGuardedApplication(int argc, char **argv);

    // The arguments after the program's name, as the program was started with them.
    const QStringList &commandLine() const { return m_commandLine; }

    // Where errors are shown; none before the window exists (they are then written to
    // standard error).
    void setPrompter(TPrompter *prompter) { m_prompter = prompter; }
    // Shows an error that reached the top, as the guard does.
    void showError(const QString &message);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    TPrompter *m_prompter = nullptr;
    bool m_showing = false;
    QStringList m_commandLine;
};
