#pragma once

#include <QObject>

#include <functional>

class QAction;
class QWidget;
class TDBGrid;
class TImageScrollBox;
class TMainData;
class TPrompter;

// Bringing pictures in and taking them out from the window: a new empty picture record,
// deleting the selected pictures, copying the shown picture to the clipboard.
class TPictureAcquisitionPane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QWidget *window;
        TImageScrollBox *imgMain;
        TDBGrid *dbgPictures;
        QWidget *dbeTitle;
        QAction *btnNewPicture, *mnuNewPicture, *btnDeleteImage, *btnCopy;
    };
    struct Hooks
    {
        std::function<void()> selectOnlyCurrent;
        std::function<void()> updateCommands;
    };

    TPictureAcquisitionPane(TMainData &data, TPrompter &prompter, const Widgets &widgets, Hooks hooks);

    void btnNewPictureClick();
    void btnDeleteImageClick();
    void btnCopyClick();

private:
    void updateCommands();

    TMainData &m_data;
    TPrompter &m_prompter;
    Widgets m_w;
    Hooks m_hooks;
};
