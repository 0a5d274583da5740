#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;
class TDatabaseCopy;
class TPrompter;

// Runs a database copy for the window: asks what may leave the house with it, then copies
// under a progress dialog with Cancel. The copy works in steps on this thread, between
// which the dialog repaints and hears Cancel; its window-modal dialog keeps the person's
// hands off the window meanwhile.
class TCopyRunner
{
    Q_DECLARE_TR_FUNCTIONS(TCopyRunner)

public:
    // The two questions: whether people outside the copied pictures go with their
    // addresses, telephones, e-mail and notes (asked only when there are such people), and
    // whether the originals lose their location data. Sets the copy's options.
    static void AskOptions(TPrompter &prompter, TDatabaseCopy &copy);
    // Copies; false when the person cancelled, which leaves nothing in the folder.
    // Throws what the copy throws, likewise leaving nothing.
    static bool Run(QWidget *window, TDatabaseCopy &copy, const QString &label);
};
