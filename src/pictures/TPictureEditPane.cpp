/*
 * Runs whole-picture edits on the picture shown in the main image box, and writes a changed
 * picture into the current picture record when that record is posted. Every menu command builds an
 * operation and hands it to applyEdit. applyEdit calls beginEdit to put the image table into edit
 * state, takes workingCopy, runs the operation under TWorkerProgress and shows the result. The
 * result is only marked, by setting PendingPicture on the shared TViewerPane. StorePendingPicture,
 * installed as the table's beforePost hook, later stores it and clears the flag.
 */
#include "pictures/TPictureEditPane.h"

#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "pictures/TViewerPane.h"
#include "platform/imaging/PictureEdits.h"
#include "platform/imaging/RasterTransforms.h"
#include "platform/imaging/TPicture.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TBusyCursor.h"
#include "platform/widgets/TImageScrollBox.h"
#include "platform/widgets/TWorkerProgress.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>

#include <cmath>

namespace {

// Passed to PictureEdits::brightness with a plus sign by the increase command and a minus sign by
// the decrease command.
constexpr double kLightnessStep = 0.03;

// Reads a decimal number of degrees as typed, with a point or the locale's separator.
bool readAngle(const QString &text, double *degrees)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    *degrees = trimmed.toDouble(&ok);
    if (!ok)
        *degrees = QLocale().toDouble(trimmed, &ok);
    // A conversion that reports success can still give an infinite or NaN value; isfinite turns
    // that into a failure.
    return ok && std::isfinite(*degrees);
}

} // namespace

TPictureEditPane::TPictureEditPane(TMainData &data, TPrompter &prompter, TViewerPane &viewer, const Widgets &widgets,
                                   Hooks hooks)
    : QObject(widgets.window), m_data(data), m_prompter(prompter), m_viewer(viewer), m_w(widgets),
      m_hooks(std::move(hooks))
{
    connectCommands();
    // Every post of the picture table first runs StorePendingPicture, so an edited picture reaches
    // the record in that same post; an EAbort thrown there comes out of this hook.
    m_data.fftbImages->beforePost = [this](TDataSet &) { StorePendingPicture(); };
}

void TPictureEditPane::connectCommands()
{
    const std::pair<QAction *, void (TPictureEditPane::*)()> commands[] = {
        {m_w.rotate90, &TPictureEditPane::mnuImageRotate90Click},
        {m_w.rotate180, &TPictureEditPane::mnuImageRotate180Click},
        {m_w.rotate270, &TPictureEditPane::mnuImageRotate270Click},
        {m_w.rotateSpecify, &TPictureEditPane::mnuImageRotateSpecifyClick},
        {m_w.flipHorizontal, &TPictureEditPane::mnuImageFlipHorizontalClick},
        {m_w.flipVertical, &TPictureEditPane::mnuImageFlipVerticalClick},
        {m_w.negative, &TPictureEditPane::mnuImageNegativeClick},
        {m_w.sharpen, &TPictureEditPane::mnuImageSharpenClick},
        {m_w.smooth, &TPictureEditPane::mnuImageSmoothClick},
        {m_w.brightnessIncrease, &TPictureEditPane::mnuImageBrightnessIncreaseClick},
        {m_w.brightnessDecrease, &TPictureEditPane::mnuImageBrightnessDecreaseClick},
        {m_w.contrastIncrease, &TPictureEditPane::mnuImageContrastIncreaseClick},
        {m_w.contrastDecrease, &TPictureEditPane::mnuImageContrastDecreaseClick},
        {m_w.emboss, &TPictureEditPane::mnuImageEmbossClick},
        {m_w.convertToGray, &TPictureEditPane::mnuImageConverttoGrayClick},
    };
    for (const auto &[action, handler] : commands)
        connect(action, &QAction::triggered, this, handler);
}

void TPictureEditPane::StorePendingPicture()
{
    // With no pending change, or an empty image box, the record's stored picture is left as it is.
    if (!m_viewer.PendingPicture || !m_w.imgMain->hasPicture())
        return;
    TBusyCursor busy;
    // A picture that cannot be stored stops the post and stays pending: the record is never
    // saved without it, and nothing of it is lost until the edit is cancelled.
    const QImage shown = m_w.imgMain->image();
    bool stored = false;
    // The picture still equals its file when PendingFile is set and the shown image's cacheKey
    // matches PendingFileImage; the file is then stored as read. An edit shows a new QImage with a
    // new cacheKey, so an edited picture takes the other branch.
    if (!m_viewer.PendingFile.isEmpty() && shown.cacheKey() == m_viewer.PendingFileImage) {
        stored = m_data.StorePictureFile(m_viewer.PendingFile, m_viewer.ShownTypeName, m_viewer.ShownFileName);
    } else {
        // The shown raster is encoded again with the codec of ShownTypeName, so a picture shown as
        // a JPEG is stored as a JPEG whatever was done to it.
        TPicture picture(TPictureCodecs::forType(m_viewer.ShownTypeName), m_viewer.ShownTypeName);
        picture.setRaster(TRaster::fromImage(shown));
        stored = m_data.StorePicture(picture, m_viewer.ShownTypeName, m_viewer.ShownFileName);
    }
    if (!stored)
        throw EAbort();   // the reason has been shown
    m_viewer.PendingPicture = false;
    m_viewer.PendingFile.clear();
}

void TPictureEditPane::ShowTransformProgress(int percent)
{
    // For example 42 shows "Scanning... 42%" while 100 clears the panel; repaint draws at once
    // instead of waiting for a later update.
    if (percent <= 99)
        m_w.statusPanel->setText(tr("Scanning... %1%").arg(percent));
    else
        m_w.statusPanel->clear();
    m_w.statusPanel->repaint();
}

bool TPictureEditPane::beginEdit()
{
    // Without a picture record to change (no database, a read-only one, the "People"
    // page, an empty table) or a picture shown, an edit does nothing.
    TTable *images = m_data.fftbImages;
    // A missing editAllowed hook counts as not allowed, the same as one that returns false.
    if (!m_hooks.editAllowed || !m_hooks.editAllowed() || !images->active() || !m_w.imgMain->hasPicture())
        return false;
    // A record already in Edit or Insert state, such as a new record not yet posted, is edited as
    // it is; edit() is called only on a browsing record.
    if (images->state() != TDataSetState::Edit && images->state() != TDataSetState::Insert) {
        if (images->isEmpty())
            return false;
        images->edit();
    }
    return true;
}

TRaster TPictureEditPane::workingCopy()
{
    // The viewer may show the medium copy or the thumbnail. An edit works on the stored
    // full picture, so that saving it never makes a reduced copy the new original; a
    // picture not stored yet (edited, pasted, scanned, read from a file) is shown whole.
    if (!m_viewer.PendingPicture) {
        // A null Id, as on an inserted record not yet posted, or a large picture that is missing
        // or empty, makes the shown image the starting point.
        const TField *id = m_data.fftbImages->fieldByName(QStringLiteral("Id"));
        if (!id->isNull())
            if (const TPicture *full = m_data.GetLarge(id->asInteger()); full && !full->isEmpty())
                return full->raster();
    }
    return TRaster::fromImage(m_w.imgMain->image());
}

void TPictureEditPane::applyEdit(const Operation &operation)
{
    if (!beginEdit())
        return;
    try {
        TBusyCursor busy;
        const TRaster working = workingCopy();
        TRaster result;
        // A large picture takes a while: the window goes on painting and shows how far
        // the edit is, and the edit can be cancelled, leaving the picture as it was.
        const bool done = TWorkerProgress::run(
            m_w.window, tr("Changing the picture..."),
            [&](TWorkerProgress::Control &control) {
                result = operation(working, [&control](int percent) { control.report(percent); });
            },
            [this](int percent) { ShowTransformProgress(percent); });
        // When the edit is cancelled done is false: the image box and PendingPicture stay as they
        // were, though the record stays in the edit state beginEdit put it in.
        if (done) {
            m_w.imgMain->setImage(result.toImage());
            m_viewer.PendingPicture = true;
        }
    } catch (const std::bad_alloc &) {
        m_w.statusPanel->clear();
        if (m_hooks.updateCommands)
            m_hooks.updateCommands();
        m_prompter.error(tr("There is not enough memory to change this picture."));
        return;
    } catch (...) {
        m_w.statusPanel->clear();
        if (m_hooks.updateCommands)
            m_hooks.updateCommands();
        throw;
    }
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TPictureEditPane::mnuImageRotate90Click()
{
    // The three fixed rotations differ only in the angle; black is passed as the colour argument
    // in each.
    applyEdit([](const TRaster &in, const PictureEdits::Progress &p) { return PictureEdits::rotate(in, 90, qRgb(0, 0, 0), p); });
}

void TPictureEditPane::mnuImageRotate180Click()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &p) { return PictureEdits::rotate(in, 180, qRgb(0, 0, 0), p); });
}

void TPictureEditPane::mnuImageRotate270Click()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &p) { return PictureEdits::rotate(in, 270, qRgb(0, 0, 0), p); });
}

void TPictureEditPane::mnuImageRotateSpecifyClick()
{
    // Checked before the dialog so that no dialog appears when nothing can be edited; applyEdit
    // checks again and finds the record already in Edit state.
    if (!beginEdit())
        return;
    QInputDialog ask(m_w.window);
    ask.setObjectName(QStringLiteral("dlgRotate"));
    ask.setWindowTitle(tr("Rotate"));
    ask.setLabelText(tr("Rotation Angle"));
    ask.setTextValue(QStringLiteral("45"));
    const int answer = m_hooks.runDialog ? m_hooks.runDialog(ask) : ask.exec();
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
    if (answer != QDialog::Accepted)
        return;
    double degrees = 0;
    // For example "45" or " 30.5 " is read, while "abc" shows an error quoting the text typed and
    // runs no edit.
    if (!readAngle(ask.textValue(), &degrees)) {
        m_prompter.error(tr("\"%1\" is not a number of degrees.").arg(ask.textValue()));
        return;
    }
    applyEdit([degrees](const TRaster &in, const PictureEdits::Progress &p) {
        return PictureEdits::rotate(in, degrees, qRgb(0, 0, 0), p);
    });
}

void TPictureEditPane::mnuImageFlipHorizontalClick()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &) { return RasterTransforms::flipHorizontal(in); });
}

void TPictureEditPane::mnuImageFlipVerticalClick()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &) { return RasterTransforms::flipVertical(in); });
}

void TPictureEditPane::mnuImageNegativeClick()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &) { return PictureEdits::negative(in); });
}

void TPictureEditPane::mnuImageSharpenClick()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &p) { return PictureEdits::convolve(in, PictureEdits::kSharpen, p); });
}

void TPictureEditPane::mnuImageSmoothClick()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &p) { return PictureEdits::convolve(in, PictureEdits::kSmooth, p); });
}

void TPictureEditPane::mnuImageBrightnessIncreaseClick()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &p) { return PictureEdits::brightness(in, kLightnessStep, p); });
}

void TPictureEditPane::mnuImageBrightnessDecreaseClick()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &p) { return PictureEdits::brightness(in, -kLightnessStep, p); });
}

void TPictureEditPane::mnuImageContrastIncreaseClick()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &p) { return PictureEdits::contrast(in, 1, p); });
}

void TPictureEditPane::mnuImageContrastDecreaseClick()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &p) { return PictureEdits::contrast(in, -1, p); });
}

void TPictureEditPane::mnuImageEmbossClick()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &p) { return PictureEdits::convolve(in, PictureEdits::kEmboss, p); });
}

void TPictureEditPane::mnuImageConverttoGrayClick()
{
    applyEdit([](const TRaster &in, const PictureEdits::Progress &p) { return PictureEdits::toGrey(in, p); });
}
