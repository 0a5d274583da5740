/*
 * Runs the CD image dialog. The getters turn the radio buttons into numbers and names and the
 * check boxes into flags, and the setters check the matching button. Changes to the "Show" choice
 * and to the folder text both lead to UpdateMakeCDControls. That method makes the export choice
 * follow the show choice and enables OK only for a usable folder. The folder browser comes from
 * the caller through chooseFolder.
 */
#include "distribution/TMakeCDForm.h"

#include "ui_TMakeCDForm.h"

#include "catalogue/TCDImage.h"
#include "engine/TDatabase.h"

#include <QDir>
#include <QFileInfo>

TMakeCDForm::TMakeCDForm(QWidget *parent) : QDialog(parent), m_ui(new Ui::TMakeCDForm)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_ui->lbDesc->setText(
        tr("The selected picture categories will be exported to a new database in the folder you choose below.") +
        QStringLiteral("\n\n") +
        tr("Along with the database, we'll copy Kinscope.exe there and make an autorun.inf file.  This will \"auto "
           "start\" Kinscope according to your selections below.") +
        QStringLiteral("\n\n") +
        tr("To make your CDs, use your CD recording software, and copy all of the files in this folder to the new "
           "CD."));
    m_ui->lbLinux->setText(tr("On Linux, Kinscope.sh in the folder starts the same show; LINUX.txt there lists the "
                              "libraries the computer needs (Qt 6, SQLite 3, libpq, libjpeg, libpng, libtiff, libexif, "
                              "ICU, SANE, QtKeychain)."));
    m_ui->rbShowAll->setChecked(true);
    m_ui->rbSortDate->setChecked(true);
    m_ui->rbExportAll->setChecked(true);
    // The signal fires whenever rbShowAll becomes checked or unchecked.
    connect(m_ui->rbShowAll, &QAbstractButton::toggled, this, [this] { rgStartupSelCatClick(); });
    connect(m_ui->edFolder, &QLineEdit::textChanged, this, [this] { UpdateMakeCDControls(); });
    connect(m_ui->btnOpenFolder, &QAbstractButton::clicked, this, &TMakeCDForm::btnOpenFolderClick);
    connect(m_ui->btnOK, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Run once here so OK starts disabled while the folder is empty.
    UpdateMakeCDControls();
}

TMakeCDForm::~TMakeCDForm() = default;

QString TMakeCDForm::folder() const
{
    // Trimmed, so a folder of spaces alone counts as empty.
    return m_ui->edFolder->text().trimmed();
}

void TMakeCDForm::setFolder(const QString &folder)
{
    m_ui->edFolder->setText(folder);
}

int TMakeCDForm::startupSelCat() const
{
    return m_ui->rbShowSelected->isChecked() ? 1 : 0;
}

void TMakeCDForm::setStartupSelCat(int item)
{
    (item == 1 ? m_ui->rbShowSelected : m_ui->rbShowAll)->setChecked(true);
    rgStartupSelCatClick();
}

int TMakeCDForm::sort() const
{
    // For example, Submitted checked gives 2. With neither Title nor Submitted checked, the result
    // is 0 (Date).
    return m_ui->rbSortTitle->isChecked() ? 1 : m_ui->rbSortSubmitted->isChecked() ? 2 : 0;
}

void TMakeCDForm::setSort(int item)
{
    (item == 1 ? m_ui->rbSortTitle : item == 2 ? m_ui->rbSortSubmitted : m_ui->rbSortDate)->setChecked(true);
}

QString TMakeCDForm::sortName() const
{
    // Indexed by sort(), which only returns 0, 1 or 2, in the same order setSort uses.
    static const char *const names[] = {"Date", "Title", "Submitted"};
    return QLatin1String(names[sort()]);
}

bool TMakeCDForm::fullScreen() const
{
    return m_ui->cbFullscreen->isChecked();
}

bool TMakeCDForm::slideShow() const
{
    return m_ui->cbSlideShow->isChecked();
}

bool TMakeCDForm::removeLocation() const
{
    return m_ui->cbRemoveLocation->isChecked();
}

void TMakeCDForm::rgStartupSelCatClick()
{
    UpdateMakeCDControls();
}

void TMakeCDForm::UpdateMakeCDControls()
{
    (startupSelCat() == 1 ? m_ui->rbExportSelected : m_ui->rbExportAll)->setChecked(true);
    const QString f = folder();
    // Only an existing directory is checked for taken names. A folder that does not exist yet
    // leaves OK enabled.
    const bool taken = !f.isEmpty() && QFileInfo(f).isDir() && !TCDImage::TakenNames(f).isEmpty();
    m_ui->btnOK->setEnabled(!f.isEmpty() && !taken);
}

void TMakeCDForm::btnOpenFolderClick()
{
    // With no browser supplied, the button does nothing.
    if (!chooseFolder)
        return;
    const QString chosen = chooseFolder(folder());
    // An empty answer (cancelled) keeps the current folder. A chosen one is shown with the
    // platform's separators.
    if (!chosen.isEmpty())
        setFolder(QDir::toNativeSeparators(chosen));
}
