#pragma once

#include "platform/imaging/TRaster.h"

#include <QObject>

#include <functional>

class QAction;
class QDialog;
class QLabel;
class QWidget;
class TDataSet;
class TImageScrollBox;
class TMainData;
class TPrompter;
class TViewerPane;

// The Edit menu's whole-picture edits of the shown picture, and storing the viewer's
// changed picture when the picture record is posted.
class TPictureEditPane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QWidget *window;
        TImageScrollBox *imgMain;
        QLabel *statusPanel;   // the first status panel: the progress text
        QAction *rotate90, *rotate180, *rotate270, *rotateSpecify;
        QAction *flipHorizontal, *flipVertical, *negative, *sharpen, *smooth;
        QAction *brightnessIncrease, *brightnessDecrease, *contrastIncrease, *contrastDecrease;
        QAction *emboss, *convertToGray;
    };
    struct Hooks
    {
        // Whether an edit may change the picture record now: a database open and
        // writable, the "Pictures" page showing.
        std::function<bool()> editAllowed;
        std::function<int(QDialog &)> runDialog;
        std::function<void()> updateCommands;
    };

    TPictureEditPane(TMainData &data, TPrompter &prompter, TViewerPane &viewer, const Widgets &widgets, Hooks hooks);

    // Run before every post of the picture table: a changed picture in the viewer becomes
    // the record's picture (re-encoded in the shown type) and the flag is cleared, also
    // when storing fails.
    void StorePendingPicture();
    // "Scanning... n%" up to 99, empty above.
    void ShowTransformProgress(int percent);

    void mnuImageRotate90Click();
    void mnuImageRotate180Click();
    void mnuImageRotate270Click();
    void mnuImageRotateSpecifyClick();
    void mnuImageFlipHorizontalClick();
    void mnuImageFlipVerticalClick();
    void mnuImageNegativeClick();
    void mnuImageSharpenClick();
    void mnuImageSmoothClick();
    void mnuImageBrightnessIncreaseClick();
    void mnuImageBrightnessDecreaseClick();
    void mnuImageContrastIncreaseClick();
    void mnuImageContrastDecreaseClick();
    void mnuImageEmbossClick();
    void mnuImageConverttoGrayClick();

private:
    using Operation = std::function<TRaster(const TRaster &, const std::function<void(int)> &)>;
    // Puts the record into edit state, runs the operation on a copy of the viewer's
    // picture, shows the result and marks it pending. False when nothing could be edited.
    bool beginEdit();
    void applyEdit(const Operation &operation);
    // What an edit starts from: the stored full picture unless a changed one is pending.
    TRaster workingCopy();
    void connectCommands();

    TMainData &m_data;
    TPrompter &m_prompter;
    TViewerPane &m_viewer;
    Widgets m_w;
    Hooks m_hooks;
};
