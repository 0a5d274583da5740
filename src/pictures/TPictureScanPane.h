#pragma once

#include "catalogue/TCatRec.h"
#include "platform/scanner/TScanner.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QLabel;
class QWidget;
class TImageScrollBox;
class TMainData;
class TPrompter;
class TSettingsStore;
class TViewerPane;

// Pictures from a scanner or camera: choosing the source, scanning into the current
// picture (while it is edited) or into a new one, and the scan settings remembered
// between scans of one run.
//
// A scan runs on the scanner's own thread; meanwhile the window keeps painting and
// showing progress, but takes no input: the scan dialog (or, without it, the same dialog
// with only the progress and Cancel) is the way to stop the scan. Closing the window
// stops the scan too and keeps the window.
class TPictureScanPane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QWidget *window;
        TImageScrollBox *imgMain;
        QAction *mnuShowScanDialog;
        QLabel *statusPanel;   // the first status panel
    };
    struct Hooks
    {
        std::function<void()> updateCommands;
        std::function<QList<TCatRec>()> includedCategories;
        std::function<int(QDialog &)> runDialog;
        std::function<void(int)> showTransformProgress;
        // On the People page a scan goes to the person's portrait, made ready by this.
        std::function<bool()> peoplePageShown;
        std::function<void()> prepareTargetPicture;
    };

    TPictureScanPane(TMainData &data, TPrompter &prompter, TViewerPane &viewer, TSettingsStore &settings,
                     std::unique_ptr<TScanner> scanner, const Widgets &widgets, Hooks hooks);
    ~TPictureScanPane() override;

    TScanner &scanner() const { return *m_scanner; }
    // Loads the scanner's source manager; whether scanning is possible at all.
    bool LoadSourceManager();
    bool scanning() const { return m_scanning; }

    void mnuSelectImageSourceClick();
    void mnuScanClick();
    void ReceiveScannedImage(const TScannedImage &image);
    // The item is checkable: a click inverts its check by itself. This inverts it from code.
    void mnuShowScanDialogClick();

    // -- remembered between the scans of one run
    bool FirstScan = true;
    int LastScanXResolution = TScanner::kDefaultResolution;
    int LastScanYResolution = TScanner::kDefaultResolution;
    TPixelFormat LastScanPixelFormat = TPixelFormat::Rgb24;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Acquires from the open source, with the scan dialog or without; how it ended.
    TScanOutcome acquire(bool showDialog);
    void setWindowInput(bool enabled);
    void updateCommands();

    TMainData &m_data;
    TPrompter &m_prompter;
    TViewerPane &m_viewer;
    TSettingsStore &m_settings;
    std::unique_ptr<TScanner> m_scanner;
    Widgets m_w;
    Hooks m_hooks;
    bool m_scanning = false;
    QList<QPointer<QWidget>> m_disabled;
};
