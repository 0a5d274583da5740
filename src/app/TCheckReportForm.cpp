/*
 * Shows a database check's report in a dialog whose button box accepts or rejects it; reportText
 * hands out the editor that holds the text, so callers can read or adjust it.
 */
#include "app/TCheckReportForm.h"

#include "ui_TCheckReportForm.h"

TCheckReportForm::TCheckReportForm(const QString &report, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::TCheckReportForm)
{
    m_ui->setupUi(this);
    // Stored titles and names are text, never markup.
    m_ui->memReport->setPlainText(report);
    connect(m_ui->btnBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->btnBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

TCheckReportForm::~TCheckReportForm() = default;

QPlainTextEdit *TCheckReportForm::reportText() const
{
    return m_ui->memReport;
}
