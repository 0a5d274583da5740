#pragma once

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class TAboutForm;
}

// "About Kinscope": the program's version and the acknowledgement of the database
// engines; "Close" closes it.
class TAboutForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutForm(QWidget *parent = nullptr);
    ~TAboutForm() override;
    Ui::TAboutForm *ui() const { return m_ui.get(); }

private:
    QScopedPointer<Ui::TAboutForm> m_ui;
};
