/*
 * Builds a scan dialog for one scanner and runs one acquisition from it. In Settings mode there is
 * an editor row for each option the scanner reports. Scan writes those values to the scanner,
 * putting choice options first, and then starts the acquisition. The scanner's progress signal
 * drives the bar, and its finished signal closes the dialog through scanFinished. m_started and
 * m_ended make only the first outcome of a started scan count. Cancel during a scan asks the
 * scanner to stop and waits for that finished signal rather than closing at once.
 */
#include "pictures/TScanDialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

TScanDialog::TScanDialog(TScanner &scanner, const QString &sourceTitle, Mode mode, QWidget *parent)
    : QDialog(parent), m_scanner(scanner), m_mode(mode)
{
    const bool settings = mode == Mode::Settings;
    setObjectName(settings ? QStringLiteral("dlgScan") : QStringLiteral("dlgScanProgress"));
    setWindowTitle(tr("Scan"));
    auto *layout = new QVBoxLayout(this);

    auto *source = new QLabel(sourceTitle, this);
    source->setObjectName(QStringLiteral("lbScanSource"));
    source->setTextFormat(Qt::PlainText);
    layout->addWidget(source);

    auto *form = new QFormLayout;
    layout->addLayout(form);
    // In ProgressOnly mode the loop runs over an empty list, so m_controls stays empty and Scan
    // later applies no settings.
    for (const TScanOption &option : settings ? scanner.options() : QList<TScanOption>()) {
        QWidget *editor = makeEditor(option);
        if (!editor)
            continue;
        // The unit goes in parentheses only when it is non-empty, e.g. title "Resolution" and unit
        // "dpi" give "Resolution (dpi)".
        auto *label = new QLabel(option.unit.isEmpty() ? option.title : tr("%1 (%2)").arg(option.title, option.unit), this);
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(editor);
        form->addRow(label, editor);
        m_controls.append({option, editor});
    }

    lbScanMessage = new QLabel(this);
    lbScanMessage->setObjectName(QStringLiteral("lbScanMessage"));
    lbScanMessage->setTextFormat(Qt::PlainText);
    lbScanMessage->setWordWrap(true);
    layout->addWidget(lbScanMessage);

    pbScan = new QProgressBar(this);
    pbScan->setObjectName(QStringLiteral("pbScan"));
    pbScan->setRange(0, 100);
    pbScan->setValue(0);
    layout->addWidget(pbScan);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnScanStart = new QPushButton(tr("&Scan"), this);
    btnScanStart->setObjectName(QStringLiteral("btnScanStart"));
    btnScanStart->setDefault(settings);
    btnScanCancel = new QPushButton(tr("Cancel"), this);
    btnScanCancel->setObjectName(QStringLiteral("btnScanCancel"));
    buttons->addWidget(btnScanStart);
    btnScanStart->setVisible(settings);
    buttons->addWidget(btnScanCancel);
    layout->addLayout(buttons);

    connect(btnScanStart, &QPushButton::clicked, this, &TScanDialog::btnScanStartClick);
    connect(btnScanCancel, &QPushButton::clicked, this, &TScanDialog::reject);
    // Progress values go straight to the bar, whose range is 0 to 100.
    connect(&m_scanner, &TScanner::progress, pbScan, &QProgressBar::setValue);
    // scanFinished ignores this signal until this dialog has started a scan.
    connect(&m_scanner, &TScanner::finished, this, &TScanDialog::scanFinished);
}

QWidget *TScanDialog::makeEditor(const TScanOption &option)
{
    const QString name = QStringLiteral("scan_") + option.name;
    // A choice option keeps its texts. A numeric option with an allowed list keeps each number as
    // item data. When the current text or value is not in the list, indexOf gives -1, and std::max
    // selects the first item.
    if (option.kind == TScanOption::Kind::Choice || !option.allowed.isEmpty()) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(name);
        if (option.kind == TScanOption::Kind::Choice) {
            combo->addItems(option.choices);
            combo->setCurrentIndex(std::max(0, int(option.choices.indexOf(option.text))));
        } else {
            for (double value : option.allowed)
                combo->addItem(QString::number(value), value);
            combo->setCurrentIndex(std::max(0, int(option.allowed.indexOf(option.value))));
        }
        return combo;
    }
    auto *spin = new QDoubleSpinBox(this);
    spin->setObjectName(name);
    // Whole numbers are shown when the step is 0 and the unit is not "mm", or when the step is a
    // whole number of at least 1. So a step of 2 gives 0 decimals, while a step of 0.5, or a step
    // of 0 in mm, gives 1 decimal.
    const bool whole = (option.step == 0 && option.unit != QLatin1String("mm")) ||
                       (option.step >= 1 && std::floor(option.step) == option.step);
    spin->setDecimals(whole ? 0 : 1);
    spin->setRange(option.minimum, option.maximum);
    if (option.step > 0)
        spin->setSingleStep(option.step);
    spin->setValue(option.value);
    return spin;
}

QVariant TScanDialog::editorValue(const Control &control) const
{
    // Choice combos give their text, numeric combos give the stored double, and anything else is a
    // spin box.
    if (auto *combo = qobject_cast<QComboBox *>(control.editor))
        return control.option.kind == TScanOption::Kind::Choice ? QVariant(combo->currentText()) : combo->currentData();
    return static_cast<QDoubleSpinBox *>(control.editor)->value();
}

void TScanDialog::btnScanStartClick()
{
    // A second click after the scan has started is ignored.
    if (m_started)
        return;
    // The mode goes first: it may change what the other settings allow.
    QList<Control> ordered = m_controls;
    // The partition keeps the dialog's order within the choice options and within the others.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const Control &c) { return c.option.kind == TScanOption::Kind::Choice; });
    QString error;
    for (const Control &control : ordered) {
        // The first option the scanner refuses stops here with its error shown and no scan
        // started. Options set before it stay set, and Scan can be pressed again.
        if (!m_scanner.setOption(control.option.name, editorValue(control), &error)) {
            lbScanMessage->setText(error);
            return;
        }
    }
    lbScanMessage->setText(tr("Scanning..."));
    for (const Control &control : m_controls)
        control.editor->setEnabled(false);
    btnScanStart->setEnabled(false);
    // This is set before StartAcquisition because scanFinished ignores every call while m_started
    // is false, including the failure report just below.
    m_started = true;
    // A start failure closes the dialog as rejected, with Failed and the scanner's error text as
    // the outcome.
    if (!m_scanner.StartAcquisition(&error))
        scanFinished({TScanOutcome::Status::Failed, error, 0});
}

void TScanDialog::scanFinished(const TScanOutcome &outcome)
{
    if (!m_started || m_ended)
        return;
    m_ended = true;
    m_outcome = outcome;
    // Done accepts. Failed and Cancelled both reject, and outcome() tells them apart.
    if (outcome.status == TScanOutcome::Status::Done)
        accept();
    else
        done(QDialog::Rejected);
}

void TScanDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Once the dialog is up and its event loop runs, so that Cancel works from the start.
    if (m_mode == Mode::ProgressOnly && !m_started)
        QTimer::singleShot(0, this, &TScanDialog::btnScanStartClick);
}

void TScanDialog::reject()
{
    // Cancel is disabled so it cannot be sent twice. The scanner's finished signal later closes
    // the dialog through scanFinished.
    if (m_started && !m_ended) {
        // The dialog closes once the scan has stopped.
        lbScanMessage->setText(tr("Cancelling..."));
        btnScanCancel->setEnabled(false);
        m_scanner.CancelAcquisition();
        return;
    }
    // Closing before any scan leaves the initial outcome, Cancelled.
    QDialog::reject();
}
