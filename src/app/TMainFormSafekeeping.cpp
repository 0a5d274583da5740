// Keeping the archive sound: checking the open database.

#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "app/TCheckReportForm.h"
#include "catalogue/TCatalogueCheck.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TBusyCursor.h"

#include <QProgressDialog>

void TMainForm::connectSafekeepingCommands()
{
    connect(m_ui->mnuCheckDatabase, &QAction::triggered, this, &TMainForm::mnuCheckDatabaseClick);
}

void TMainForm::mnuCheckDatabaseClick()
{
    if (!m_data.isOpen())
        return;
    // The check reads what is stored, on the window's thread a step at a time: between
    // steps the dialog repaints and hears Cancel, and its window-modal dialog keeps the
    // person's hands off the window meanwhile.
    TCatalogueCheck check(m_data.ffdbMain);
    {
        TBusyCursor busy;
        QProgressDialog progress(tr("Checking the database..."), tr("Cancel"), 0, 0, this);
        progress.setObjectName(QStringLiteral("dlgCheckProgress"));
        progress.setWindowTitle(tr("Check Database"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        try {
            do {
                progress.setMaximum(check.total());
                progress.setLabelText(check.progressText());
                progress.setValue(check.done());
                if (progress.wasCanceled())
                    break;
            } while (check.step());
        } catch (const EDatabaseError &e) {
            m_prompter.error(tr("The database could not be checked.") + QStringLiteral("\n\n") + e.message() +
                             (e.detail().isEmpty() ? QString() : QLatin1Char('\n') + e.detail()));
            return;
        }
    }
    TCheckReportForm report(check.report(), this);
    report.setObjectName(QStringLiteral("dlgCheckReport"));
    m_runDialog(report);
}
