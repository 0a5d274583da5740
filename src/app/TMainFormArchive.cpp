// Taking everything out in open formats, and bringing a family in from GEDCOM.

#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "catalogue/TArchiveExport.h"
#include "catalogue/TGedcomImport.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "platform/system/FileFacts.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TBrowseFolder.h"
#include "platform/widgets/TBusyCursor.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>

namespace {

// Builds the reason shown in an error message: a database error that carries a detail gives its
// message and then the detail on the next line; any other exception, or a database error without
// detail, gives its what() text read as UTF-8.
QString reasonOf(const std::exception &e)
{
    const auto *database = dynamic_cast<const EDatabaseError *>(&e);
    if (database && !database->detail().isEmpty())
        return database->message() + QLatin1Char('\n') + database->detail();
    return QString::fromUtf8(e.what());
}

} // namespace

// Menu enablement is not set here: UpdateCommands allows the export only with an open database and
// no pending edit, and the import also needs a writable database.
void TMainForm::connectArchiveCommands()
{
    connect(m_ui->mnuExportArchive, &QAction::triggered, this, &TMainForm::mnuExportArchiveClick);
    connect(m_ui->mnuImportGedcom, &QAction::triggered, this, &TMainForm::mnuImportGedcomClick);
}

void TMainForm::mnuExportArchiveClick()
{
    TBrowseFolder &browser = folderBrowser();
    browser.setTitle(tr("Choose the folder for the archive below."));
    // The browser is the one shared with the local database commands and keeps the last folder
    // chosen; the program folder is only the starting point when nothing was chosen before.
    if (browser.folder().isEmpty())
        browser.setFolder(m_programFolder);
    browser.setCustomButtonEnabled(true);
    browser.setAcceptRule({});
    if (m_runDialog(browser) != QDialog::Accepted)
        return;
    const QString folder = FileFacts::withTrailingSeparator(browser.folder());

    // Made outside the try so that its counts and problems can still be read after the try ends.
    TArchiveExport archive(m_data, folder);
    const QString label = tr("Exporting pictures...");
    bool done = false;
    try {
        TBusyCursor busy;
        statusPanel(0)->setText(tr("Exporting archive..."));
        statusPanel(0)->repaint();
        archive.begin();
        const int total = archive.pictureCount();
        // Pictures fill 0 to total, and finishing takes the last step to total + 1, so the bar is
        // full only once finish returns. With 40 pictures the range is 0..41: the loop ends at 40,
        // and finish brings it to 41.
        QProgressDialog progress(label, tr("Cancel"), 0, total + 1, this);
        progress.setObjectName(QStringLiteral("dlgArchiveProgress"));
        progress.setWindowTitle(QCoreApplication::applicationName());
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        // Without auto reset or close, reaching the maximum leaves the dialog as it is until it
        // goes out of scope.
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        progress.setValue(0);
        bool cancelled = false;
        // Cancel is checked after each step, so one picture may still be written after the click
        // before abandon is called.
        while (archive.step()) {
            progress.setLabelText(tr("%1 %2 of %3").arg(label).arg(archive.picturesDone()).arg(total));
            progress.setValue(archive.picturesDone());
            if (progress.wasCanceled()) {
                archive.abandon();
                cancelled = true;
                break;
            }
        }
        // done is set only when finish returns. Leaving the try with done false therefore means a
        // cancel.
        if (!cancelled) {
            progress.setLabelText(tr("Writing the catalogue and the family..."));
            progress.setValue(total);
            archive.finish();
            progress.setValue(total + 1);
            done = true;
        }
    } catch (const std::exception &e) {
        statusPanel(0)->clear();
        m_prompter.error(tr("Error exporting the archive.") + QStringLiteral("\n\n") + reasonOf(e) +
                         QStringLiteral("\n\n") + tr("Nothing was written to %1.").arg(QDir::toNativeSeparators(folder)));
        UpdateCommands();
        return;
    }
    statusPanel(0)->clear();
    UpdateCommands();
    if (!done) {
        m_prompter.inform(tr("The archive was cancelled. Nothing was written to %1.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    const TArchiveExport::Counts &n = archive.counts();
    QString report = tr("Wrote %1 picture files, %2 people, %3 families and %4 events to %5.")
                         .arg(n.pictures)
                         .arg(n.people)
                         .arg(n.families)
                         .arg(n.events)
                         .arg(QDir::toNativeSeparators(folder));
    // The counts are reported even when problems exist, but the problems turn the report into an
    // error message rather than information.
    if (!archive.problems().isEmpty())
        report += QStringLiteral("\n\n") + archive.problems().join(QLatin1Char('\n'));
    if (archive.problems().isEmpty())
        m_prompter.inform(report);
    else
        m_prompter.error(report);
}

void TMainForm::mnuImportGedcomClick()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgImportGedcom"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("GEDCOM files (*.ged *.GED)"), tr("All files (*)")});
    dialog.setWindowTitle(tr("Import GEDCOM"));
    // Cancelling the dialog, or accepting it with no file, leaves the database untouched and shows
    // nothing.
    if (m_runDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();

    // Declared outside the try so that its report stays readable after the run.
    TGedcomImport import(m_data);
    try {
        TBusyCursor busy;
        statusPanel(0)->setText(tr("Importing %1...").arg(QFileInfo(file).fileName()));
        statusPanel(0)->repaint();
        import.run(file);
    } catch (const std::exception &e) {
        statusPanel(0)->clear();
        m_prompter.error(tr("Error importing %1.").arg(QDir::toNativeSeparators(file)) + QStringLiteral("\n\n") +
                         reasonOf(e) + QStringLiteral("\n\n") + tr("Nothing was imported."));
        UpdateCommands();
        return;
    }
    statusPanel(0)->clear();
    UpdateCommands();
    const TGedcomImport::Report &r = import.report();
    QString report = tr("Added %1 people and matched %2 already there; stored %3 parents; added %4 events (%5 already "
                        "there).")
                         .arg(r.peopleAdded)
                         .arg(r.peopleMatched)
                         .arg(r.parentsSet)
                         .arg(r.eventsAdded)
                         .arg(r.eventsMatched);
    // With 30 entries not taken, the first 25 are listed, followed by "... and 5 more."
    if (!r.notTaken.isEmpty()) {
        // A long list is cut; the command-line companion prints all of it.
        constexpr int shown = 25;
        report += QStringLiteral("\n\n") + tr("Not taken:") + QLatin1Char('\n') + r.notTaken.mid(0, shown).join(QLatin1Char('\n'));
        if (r.notTaken.size() > shown)
            report += QLatin1Char('\n') + tr("... and %1 more.").arg(r.notTaken.size() - shown);
    }
    m_prompter.inform(report);
}
