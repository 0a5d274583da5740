#pragma once

#include "platform/scanner/TScanner.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The scan dialog of an open source: its resolution, mode and scan area where it has
// them, a progress bar and the Scan and Cancel buttons. Scan gives the settings to the
// source and acquires; the dialog closes when the acquisition ends: accepted when it
// went well, rejected on a failure or a cancel (outcome() says which). Cancel (the button,
// Escape, the window's close box) during a scan stops the scan; before it, it closes the
// dialog. Device texts are plain text.
//
// A scan with the source's current settings (the scan dialog not asked for) shows the
// same dialog without the settings and the Scan button ("dlgScanProgress"): it acquires as
// soon as it is shown, with the same progress and Cancel.
class TScanDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Settings, ProgressOnly };
    TScanDialog(TScanner &scanner, const QString &sourceTitle, QWidget *parent = nullptr)
        : TScanDialog(scanner, sourceTitle, Mode::Settings, parent)
    {
    }
    TScanDialog(TScanner &scanner, const QString &sourceTitle, Mode mode, QWidget *parent = nullptr);

    // How the scan ended; Cancelled also when the dialog closed before any scan.
    const TScanOutcome &outcome() const { return m_outcome; }
    bool scanStarted() const { return m_started; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Control
    {
        TScanOption option;
        QWidget *editor;
    };
    QWidget *makeEditor(const TScanOption &option);
    QVariant editorValue(const Control &control) const;
    void btnScanStartClick();
    void scanFinished(const TScanOutcome &outcome);

    TScanner &m_scanner;
    QList<Control> m_controls;
    QProgressBar *pbScan = nullptr;
    QPushButton *btnScanStart = nullptr;
    QPushButton *btnScanCancel = nullptr;
    QLabel *lbScanMessage = nullptr;
    TScanOutcome m_outcome{TScanOutcome::Status::Cancelled, {}, 0};
    Mode m_mode;
    bool m_started = false;
    bool m_ended = false;
};
