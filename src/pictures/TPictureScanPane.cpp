#include "pictures/TPictureScanPane.h"

#include "catalogue/TMainData.h"
#include "pictures/TScanDialog.h"
#include "pictures/TScanSourceDialog.h"
#include "pictures/TViewerPane.h"
#include "platform/settings/TSettingsStore.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TBusyCursor.h"
#include "platform/widgets/TImageScrollBox.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QEventLoop>
#include <QLabel>
#include <QStatusBar>

namespace {

const QString kScannerSection = QStringLiteral("Scanner");
const QString kSourceName = QStringLiteral("Source");

// Ends with the scope: the status panel's text and the window's input come back even
// when saving the scanned picture fails.
struct TStatusClearer
{
    QLabel *panel;
    ~TStatusClearer() { panel->clear(); }
};

} // namespace

TPictureScanPane::TPictureScanPane(TMainData &data, TPrompter &prompter, TViewerPane &viewer, TSettingsStore &settings,
                                   std::unique_ptr<TScanner> scanner, const Widgets &widgets, Hooks hooks)
    : QObject(widgets.window), m_data(data), m_prompter(prompter), m_viewer(viewer), m_settings(settings),
      m_scanner(std::move(scanner)), m_w(widgets), m_hooks(std::move(hooks))
{
    m_scanner->SelectSource(m_settings.readString(kScannerSection, kSourceName));
    connect(m_scanner.get(), &TScanner::imageReceived, this, &TPictureScanPane::ReceiveScannedImage);
    connect(m_scanner.get(), &TScanner::progress, this, [this](int percent) {
        if (m_scanning && m_hooks.showTransformProgress)
            m_hooks.showTransformProgress(percent);
    });
    m_w.window->installEventFilter(this);
}

TPictureScanPane::~TPictureScanPane()
{
    // A scan still running stops before the scanner goes.
    if (m_scanner->acquiring())
        m_scanner->CancelAcquisition();
}

bool TPictureScanPane::LoadSourceManager()
{
    return m_scanner->LoadSourceManager();
}

void TPictureScanPane::updateCommands()
{
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TPictureScanPane::mnuShowScanDialogClick()
{
    m_w.mnuShowScanDialog->setChecked(!m_w.mnuShowScanDialog->isChecked());
}

void TPictureScanPane::mnuSelectImageSourceClick()
{
    if (m_scanning || !m_scanner->sourceManagerLoaded())
        return;
    QString error;
    QList<TScanSource> sources;
    {
        TBusyCursor busy;
        sources = m_scanner->sources(&error);
    }
    TScanSourceDialog dialog(sources, m_scanner->selectedSource(), error, m_w.window);
    const int answer = m_hooks.runDialog ? m_hooks.runDialog(dialog) : dialog.exec();
    const QString chosen = dialog.chosenSource();
    if (answer != QDialog::Accepted || chosen.isEmpty())
        return;
    m_scanner->SelectSource(chosen);
    m_settings.writeString(kScannerSection, kSourceName, chosen);
}

void TPictureScanPane::ReceiveScannedImage(const TScannedImage &image)
{
    if (image.image.isNull())
        return;
    m_w.imgMain->setImage(image.image);
    LastScanXResolution = image.xResolution;
    LastScanYResolution = image.yResolution;
    LastScanPixelFormat = image.pixelFormat;
}

void TPictureScanPane::setWindowInput(bool enabled)
{
    // The window's parts stop taking input (clicks, keys, shortcuts), while the event loop
    // runs on: the window paints, the status bar shows the progress, and a dialog of the
    // window's own still works.
    if (!enabled) {
        m_disabled.clear();
        for (QWidget *part : m_w.window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (part->isWindow() || qobject_cast<QStatusBar *>(part) || !part->isEnabled())
                continue;
            part->setEnabled(false);
            m_disabled << part;
        }
        return;
    }
    for (const QPointer<QWidget> &part : std::as_const(m_disabled))
        if (part)
            part->setEnabled(true);
    m_disabled.clear();
}

bool TPictureScanPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_w.window && event->type() == QEvent::Close && m_scanning) {
        // Closing the window during a scan stops the scan; the window stays.
        if (m_scanner->acquiring())
            m_scanner->CancelAcquisition();
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

TScanOutcome TPictureScanPane::acquire(bool showDialog)
{
    TScanOutcome outcome{TScanOutcome::Status::Failed, {}, 0};
    QEventLoop loop;
    bool ended = false;
    const QMetaObject::Connection finished = connect(m_scanner.get(), &TScanner::finished, &loop,
                                                     [&](const TScanOutcome &result) {
                                                         ended = true;
                                                         outcome = result;
                                                         loop.quit();
                                                     });
    // Without the scan dialog the same dialog shows only the progress and Cancel: every
    // scan can be stopped.
    const QString source = m_scanner->selectedSource().isEmpty() ? tr("The default scanner")
                                                                 : m_scanner->selectedSource();
    TScanDialog dialog(*m_scanner, source, showDialog ? TScanDialog::Mode::Settings : TScanDialog::Mode::ProgressOnly,
                       m_w.window);
    if (m_hooks.runDialog)
        m_hooks.runDialog(dialog);
    else
        dialog.exec();
    if (!dialog.scanStarted())
        ended = true;   // closed without scanning
    outcome = dialog.outcome();
    if (!ended) {
        m_scanner->CancelAcquisition();   // the dialog went while scanning
        loop.exec();   // the window paints meanwhile; its input is off
    }
    disconnect(finished);
    return outcome;
}

void TPictureScanPane::mnuScanClick()
{
    TTable *images = m_data.fftbImages;
    if (m_scanning || !m_scanner->sourceManagerLoaded() || !images->active())
        return;
    // The last scan's settings are used when the scan dialog is not shown, and are where
    // the dialog starts otherwise; the first scan of a run always shows the dialog.
    if (!FirstScan) {
        m_scanner->SetResolution(LastScanXResolution, LastScanYResolution);
        m_scanner->SetPixelFormat(LastScanPixelFormat);
    }
    const bool showDialog = FirstScan || m_w.mnuShowScanDialog->isChecked();
    if (m_hooks.peoplePageShown && m_hooks.peoplePageShown() && m_hooks.prepareTargetPicture)
        m_hooks.prepareTargetPicture();   // the portrait, in edit: the scan updates it
    const bool update = images->state() == TDataSetState::Edit || images->state() == TDataSetState::Insert;
    const QString name = QStringLiteral("scan %1.jpg").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh_mm_ss")));
    // What the current picture was before the scan: a scan that brings nothing back
    // leaves it, its type, its name and a pending change of it as they were.
    const QImage shownBefore = m_w.imgMain->image();
    const QString typeBefore = m_viewer.ShownTypeName, nameBefore = m_viewer.ShownFileName;
    const bool pendingBefore = m_viewer.PendingPicture;
    const auto restoreShown = [&] {
        m_viewer.ShownTypeName = typeBefore;
        m_viewer.ShownFileName = nameBefore;
        m_viewer.PendingPicture = pendingBefore;
        if (m_w.imgMain->image().cacheKey() != shownBefore.cacheKey()) {
            if (shownBefore.isNull())
                m_w.imgMain->clear();
            else
                m_w.imgMain->setImage(shownBefore);
        }
    };
    if (!update) {
        m_viewer.ClearShownPicture();   // the view and the third status panel
        images->insert();
        images->fieldByName(QStringLiteral("Title"))->setAsString(name);
    }
    m_viewer.ShownTypeName = QStringLiteral("jpg");
    m_viewer.ShownFileName = name;

    m_scanning = true;
    setWindowInput(false);
    m_w.statusPanel->setText(tr("Scanning ..."));
    m_w.statusPanel->repaint();

    TScanOutcome outcome{TScanOutcome::Status::Failed, {}, 0};
    QString error;
    if (!m_scanner->OpenSource(&error)) {
        outcome.error = error;
    } else if (!FirstScan && !m_scanner->ApplySettings(&error) && !showDialog) {
        outcome.error = error;   // with the dialog, its own settings are used
    } else {
        outcome = acquire(showDialog);
    }
    m_scanner->CloseSource();
    setWindowInput(true);
    m_scanning = false;

    if (outcome.status != TScanOutcome::Status::Done) {
        m_w.statusPanel->clear();
        if (!update)
            images->cancel();
        else
            restoreShown();
        updateCommands();
        // A cancel of the user's own is no failure; the cause of a failure goes to the log,
        // except for a source that went silent, which the person is told of.
        if (outcome.status == TScanOutcome::Status::Failed) {
            qWarning("Scanning failed: %s", qPrintable(outcome.error));
            m_prompter.error(outcome.timedOut ? outcome.error : tr("Error finding or using scanner (image source)."));
        }
        return;
    }

    FirstScan = false;
    m_w.window->update();
    {
        const TStatusClearer clearer{m_w.statusPanel};
        // The scanned picture has no file of its own: it is stored encoded as JPEG. A
        // source that delivered nothing leaves the record without a picture (and the
        // current picture as it was).
        if (outcome.images > 0)
            m_viewer.PendingPicture = true;
        else if (update)
            restoreShown();
        else
            m_viewer.PendingPicture = false;
        m_w.statusPanel->setText(tr("Saving..."));
        m_w.statusPanel->repaint();
        if (images->state() == TDataSetState::Edit || images->state() == TDataSetState::Insert)
            images->post();
        const QList<TCatRec> categories = m_hooks.includedCategories ? m_hooks.includedCategories() : QList<TCatRec>();
        m_data.AssignPictureCategories(images->fieldByName(QStringLiteral("Id"))->asInteger(), categories);
    }
    m_w.window->activateWindow();
    updateCommands();
}
