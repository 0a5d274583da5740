#pragma once

#include "catalogue/TCatRec.h"
#include "engine/TDataSet.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QWidget;
class TDBGrid;
class TImageScrollBox;
class TMainData;
class TPrompter;
class QDialog;
class QMimeData;
class QLabel;
class TViewerPane;

// Bringing pictures in and taking them out from the window: a new empty picture record,
// pictures from files, deleting the selected pictures, copying the shown picture to the
// clipboard.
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
        QAction *btnNewPicture, *mnuNewPicture, *btnDeleteImage, *btnCopy, *btnOpenFile, *btnPaste;
        QLabel *statusPanel;   // the first status panel
        QWidget *pagesPicViews;  // the drop target: the picture list pages
    };
    struct Hooks
    {
        std::function<void()> updateCommands;
        std::function<void()> prepareTargetPicture;
        std::function<bool()> peoplePageShown;
        std::function<QList<TCatRec>()> includedCategories;
        std::function<int(QDialog &)> runDialog;
        std::function<QString()> programFolder;
        std::function<bool()> dropAllowed;      // a database open and writable
        std::function<bool()> unsavedChanges;   // "Save all changes" enabled
        std::function<void()> saveAllChanges;
    };

    TPictureAcquisitionPane(TMainData &data, TPrompter &prompter, TViewerPane &viewer, const Widgets &widgets,
                            Hooks hooks);

    void btnNewPictureClick();
    void btnDeleteImageClick();
    void btnCopyClick();
    void btnOpenFileClick();
    // The clipboard's picture replaces the shown one: the current picture's while it is
    // edited, otherwise a new picture's, titled "Pasted " with the date and time and
    // stored as PNG.
    void btnPasteClick();

    // One file replaces the shown picture (stored when the record is posted); the record
    // is the current one while it is edited, otherwise a new one.
    void LoadFileIntoViewer(const QString &fileName);
    // Adds each file, and each file in the folders, as a new picture in the shown
    // categories, in order, with a progress dialog that can stop the run; the files that
    // were skipped or could not be added are listed with why in one message at the end.
    void AddFiles(const QStringList &paths);
    // "All" with every pattern, then one entry per picture format.
    static QStringList pictureFilters();

    bool dropHandlerImagesDragOver(const QMimeData *data) const;
    // One file while a picture is edited asks whether it replaces that picture (Yes),
    // is added after the edits are saved (No), or nothing happens (Cancel); otherwise
    // the files are added, after unsaved edits are saved. Runs after the drop event has
    // returned to the program the files came from.
    void dropHandlerImagesDrop(const QStringList &files);
    bool DraggingOut = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QString lastFileFolder() const { return m_lastFileFolder; }

private:
    void updateCommands();
    // "3 pictures: "Beach", "Garden", "Attic"": how many, and up to five by name.
    QString picturesText(const QList<TBookmark> &pictures) const;

    TMainData &m_data;
    TPrompter &m_prompter;
    TViewerPane &m_viewer;
    QString m_lastFileFolder;
    bool m_adding = false;    // files are being added
    bool m_loading = false;   // a file is being read into the viewer
    Widgets m_w;
    Hooks m_hooks;
};
