#pragma once

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class TCheckReportForm;
}

class QPlainTextEdit;

// The report of a database check: one problem a line, then the summary, as plain text the
// person can select and copy.
class TCheckReportForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCheckReportForm(const QString &report, QWidget *parent = nullptr);
    ~TCheckReportForm() override;

    QPlainTextEdit *reportText() const;

private:
    QScopedPointer<Ui::TCheckReportForm> m_ui;
};
