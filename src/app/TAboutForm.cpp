/*
 * Fills the about dialog from its designer form with the build's version line, a double-size bold
 * logo label and a default Close button that accepts the dialog.
 */
#include "app/TAboutForm.h"

#include "ui_TAboutForm.h"

#include "kinscope_version.h"

#include <QPushButton>

TAboutForm::TAboutForm(QWidget *parent) : QDialog(parent), m_ui(new Ui::TAboutForm)
{
    m_ui->setupUi(this);
    m_ui->lbVersion->setText(tr("Version: %1").arg(QStringLiteral(KINSCOPE_VERSION)));
    QFont big = m_ui->imgLogo->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    m_ui->imgLogo->setFont(big);
    QPushButton *close = m_ui->buttons->addButton(tr("Close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Fixed at the size hint taken after the larger font and the added button are in, so the hint
    // covers both.
    setFixedSize(sizeHint());
}

TAboutForm::~TAboutForm() = default;
