// Keeping the archive sound: checking the open database, the rolling backups of a local
// database when the window closes, and restoring one.

#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "app/TCheckReportForm.h"
#include "catalogue/TCatalogueCheck.h"
#include "catalogue/TDatabaseBackups.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/TDatabase.h"
#include "platform/system/FileFacts.h"
#include "platform/widgets/TBrowseFolder.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TBusyCursor.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>

namespace {

QString reasonOf(const EDatabaseError &e)
{
    // The detail, when present, follows the message on a new line; otherwise the message stands
    // alone.
    return e.detail().isEmpty() ? e.message() : e.message() + QLatin1Char('\n') + e.detail();
}

} // namespace

void TMainForm::connectSafekeepingCommands()
{
    connect(m_ui->mnuCheckDatabase, &QAction::triggered, this, &TMainForm::mnuCheckDatabaseClick);
    connect(m_ui->mnuRestoreBackup, &QAction::triggered, this, &TMainForm::mnuRestoreBackupClick);
}

void TMainForm::mnuCheckDatabaseClick()
{
    // With no database open the command does nothing.
    if (!m_data.isOpen())
        return;
    // The check reads what is stored, on the window's thread a step at a time: between
    // steps the dialog repaints and hears Cancel, and its window-modal dialog keeps the
    // person's hands off the window meanwhile.
    TCatalogueCheck check(m_data.ffdbMain);
    {
        TBusyCursor busy;
        // A minimum and maximum of 0 show a busy bar until the first pass sets the real maximum.
        QProgressDialog progress(tr("Checking the database..."), tr("Cancel"), 0, 0, this);
        progress.setObjectName(QStringLiteral("dlgCheckProgress"));
        progress.setWindowTitle(tr("Check Database"));
        progress.setWindowModality(Qt::WindowModal);
        // The dialog shows at once; with auto reset and auto close off, reaching the maximum
        // neither resets nor hides it during the check.
        progress.setMinimumDuration(0);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        try {
            do {
                // The total is read again on every pass, since it can change from one step to the
                // next.
                progress.setMaximum(check.total());
                progress.setLabelText(check.progressText());
                progress.setValue(check.done());
                // Cancel stops the steps, and the report of what was checked so far is still
                // shown; a database error instead shows the reason and no report.
                if (progress.wasCanceled())
                    break;
            } while (check.step());
        } catch (const EDatabaseError &e) {
            m_prompter.error(tr("The database could not be checked.") + QStringLiteral("\n\n") + reasonOf(e));
            return;
        }
    }
    TCheckReportForm report(check.report(), this);
    report.setObjectName(QStringLiteral("dlgCheckReport"));
    m_runDialog(report);
}

// Returns the folder to back up, or an empty string when no backup is due.
QString TMainForm::rollingBackupWanted()
{
    // A local database the window wrote to; a read-only one, a server database (see
    // pg_dump) and one nothing was stored in since it opened are left as they are.
    if (!DbOpen || !IsLocal || ReadOnlyDb || !m_data.isOpen() || m_data.ffdbMain.isReadOnly() ||
        !m_data.ChangedSinceOpen())
        return {};
    // A keep count of 0 or less turns rolling backups off.
    if (TDatabaseBackups::ReadSettings(regstoreMainSettings).keep <= 0)
        return {};
    return m_data.ffdbMain.folder();
}

void TMainForm::makeRollingBackup(const QString &databaseFolder)
{
    const TDatabaseBackups::Settings settings = TDatabaseBackups::ReadSettings(regstoreMainSettings);
    TBusyCursor busy;
    statusPanel(0)->setText(tr("Backing up..."));
    // A repaint, not event processing, so the text shows before the backup without other events
    // running meanwhile.
    statusPanel(0)->repaint();
    try {
        TDatabaseBackups::MakeRolling(databaseFolder, TDatabaseBackups::FolderFor(databaseFolder, settings.folder),
                                      settings.keep);
    } catch (const EDatabaseError &e) {
        // A failed backup is reported with its reason; the status text is cleared either way.
        m_prompter.error(tr("The database in %1 was not backed up.").arg(QDir::toNativeSeparators(databaseFolder)) +
                         QStringLiteral("\n\n") + reasonOf(e));
    }
    statusPanel(0)->clear();
}

void TMainForm::mnuRestoreBackupClick()
{
    const TDatabaseBackups::Settings settings = TDatabaseBackups::ReadSettings(regstoreMainSettings);
    // The restore runs in two calls: the first opens a chosen backup read-only and records it; a
    // second call while that same backup is still open replaces the database with it. Any other
    // database open makes the next call start over with choosing.
    if (!m_restoreFrom.isEmpty() && DbOpen && IsLocal && CurrentPath == m_restoreFrom) {
        // The backup was looked at: replace the database with it, keeping the database.
        const QString backup = m_restoreFrom, database = m_restoreInto;
        if (!m_prompter.confirm(tr("Replace the database in %1 with this backup?\n\nThe database there now is kept "
                                   "as a backup first.")
                                    .arg(QDir::toNativeSeparators(database))))
            return;
        // The pending pair is cleared before anything else, so a failed restore does not leave it
        // set.
        m_restoreFrom.clear();
        m_restoreInto.clear();
        // The open backup is closed before Restore runs.
        m_data.CloseDatabase();
        ShowDatabaseState(QString());
        QString kept;
        try {
            TBusyCursor busy;
            statusPanel(0)->setText(tr("Restoring..."));
            statusPanel(0)->repaint();
            kept = TDatabaseBackups::Restore(backup, database, TDatabaseBackups::FolderFor(database, settings.folder));
            statusPanel(0)->clear();
        } catch (const EDatabaseError &e) {
            statusPanel(0)->clear();
            m_prompter.error(tr("The database in %1 was not replaced.").arg(QDir::toNativeSeparators(database)) +
                             QStringLiteral("\n\n") + reasonOf(e));
        }
        // The database is opened again whether or not the restore succeeded; the success message
        // is shown only if it opened and a kept copy was named.
        openLocalFolder(database, FileFacts::isReadOnlyFile(TDatabase::localFilePath(database)),
                        tr("Error opening %1. (Already opened?)").arg(database));
        if (DbOpen && !kept.isEmpty())
            m_prompter.inform(tr("The database was restored from the backup in %1.\n\nThe database as it was is "
                                 "kept in %2.")
                                  .arg(QDir::toNativeSeparators(backup), QDir::toNativeSeparators(kept)));
        return;
    }

    // Choose a backup, and open it read-only to look at first.
    if (!DbOpen || !IsLocal)
        return;
    const QString database = CurrentPath;
    const QString backups = TDatabaseBackups::FolderFor(database, settings.folder);
    TBrowseFolder &browser = folderBrowser();
    browser.setTitle(tr("Choose the backup to restore below."));
    // The browser starts in the backups folder when it exists, otherwise in the database's folder.
    browser.setFolder(QFileInfo(backups).isDir() ? backups : database);
    browser.setCustomButtonEnabled(false);
    browser.setAcceptRule({});
    QString folder;
    for (;;) {
        if (m_runDialog(browser) != QDialog::Accepted)
            return;
        folder = FileFacts::withTrailingSeparator(browser.folder());
        if (!QFileInfo::exists(TDatabase::localFilePath(folder)))
            m_prompter.error(tr("There is no backup in %1.").arg(QDir::toNativeSeparators(folder)));
        else if (QFileInfo(folder).canonicalFilePath() == QFileInfo(database).canonicalFilePath())
            m_prompter.error(tr("This is the open database, not a backup of it."));
        else
            break;
    }
    TBusyCursor busy;
    // The backup opens read-only, so looking through it cannot change it.
    openLocalFolder(folder, true, tr("Error opening %1. (Already opened?)").arg(folder));
    if (!DbOpen)
        return;
    // CurrentPath is recorded rather than the chosen folder, so the test at the start of the next
    // call compares paths of the same form.
    m_restoreFrom = CurrentPath;
    m_restoreInto = database;
    m_prompter.inform(tr("The backup in %1 is open read-only: look through it.\n\nTo replace the database in %2 "
                         "with it, choose Restore from Backup... again.")
                          .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(database)));
}
