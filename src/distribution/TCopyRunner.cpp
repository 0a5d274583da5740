/*
 * Drives a TDatabaseCopy from the window. AskOptions takes the copy's options, changes them from
 * the person's answers and sets them back. Run calls begin, then step until it returns false, then
 * finish. Cancel instead calls abandon and returns false.
 */
#include "distribution/TCopyRunner.h"

#include "catalogue/TDatabaseCopy.h"
#include "platform/system/Prompter.h"

#include <QProgressDialog>

#include <algorithm>

void TCopyRunner::AskOptions(TPrompter &prompter, TDatabaseCopy &copy)
{
    TCopyOptions options = copy.options();
    // The first question is asked only when OutsidersWithContacts counts at least one person.
    // Otherwise that option keeps the copy's own value.
    if (const int outsiders = copy.OutsidersWithContacts(); outsiders > 0)
        options.outsidersWithContacts = prompter.confirm(
            tr("The copy takes along %n people who are in none of its pictures (parents, partners, photographers, "
               "submitters). Copy their addresses, telephones, e-mail and notes too?\n\n"
               "No copies their names, dates and families only.",
               nullptr, outsiders));
    options.removeLocation = prompter.confirm(
        tr("Remove the location (GPS) data from the copied pictures?\n\n"
           "The pictures in this database keep theirs."));
    copy.setOptions(options);
}

bool TCopyRunner::Run(QWidget *window, TDatabaseCopy &copy, const QString &label)
{
    const int total = int(copy.pictures().size());
    copy.begin();
    // The maximum is total + 1, so the bar reaches its end only after finish. With auto reset and
    // auto close off, it never closes or resets by itself.
    QProgressDialog progress(label, tr("Cancel"), 0, total + 1, window);
    progress.setObjectName(QStringLiteral("dlgCopyProgress"));
    progress.setWindowTitle(QCoreApplication::applicationName());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);
    while (copy.step()) {
        // Shown once the copy takes longer than a moment; from then on each step lets the
        // window repaint and hear Cancel.
        progress.setLabelText(tr("%1 %2 of %3").arg(label).arg(std::min(copy.picturesCopied(), total)).arg(total));
        // The count is clamped to total, so neither the label nor the bar passes the number of
        // pictures.
        progress.setValue(std::min(copy.picturesCopied(), total));
        if (progress.wasCanceled()) {
            copy.abandon();
            return false;
        }
    }
    progress.setValue(total);
    copy.finish();
    // This last step, after finish returns, marks the copy complete. If finish throws, the bar
    // stays at total.
    progress.setValue(total + 1);
    return true;
}
