#pragma once

#include "engine/TDataSet.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDrag;
class QMimeData;
class QTemporaryDir;
class QWidget;
class TDBCtrlGrid;
class TDBGrid;
class TMainData;
class TPrompter;

// Dragging the selected pictures out of the window as files. A left-button press on a
// picture of the table view (or of the thumbnail view) followed by a move farther than
// the system's drag distance drags the selected pictures, in the selection's order, as
// file URLs with the copy action.
//
// Each drag writes its files into a fresh folder of its own in the system's temporary
// folder, open to its owner only, just before the drag starts: on X11 and Wayland the
// drop target reads the URLs and opens the files while the drag runs, so they must exist
// by then. Each file holds exactly the stored bytes of the full picture, and only when
// they are a file of the picture's stored type (its codec recognises them); a picture
// whose bytes are not is left out of the drag and the person is told so afterwards. After
// the drag the files and that folder are deleted, and nothing else.
class TPictureDragOut : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QWidget *window;
        TDBGrid *dbgPictures;
        TDBCtrlGrid *dbgCtrlPictures;   // may be null
    };
    // Runs the drag offering `actions` and returns the action the drop target took;
    // QDrag::exec by default. The drag object is Qt's to delete afterwards (the runner's
    // when it stands in for Qt); the dragged files are deleted with it.
    using Runner = std::function<Qt::DropAction(QDrag &drag, Qt::DropActions actions)>;

    // `setDraggingOut` is told true while the drag runs and false after it, also after an
    // error, so that the window's own drop target refuses the pictures.
    TPictureDragOut(TMainData &data, TPrompter &prompter, const Widgets &widgets,
                    std::function<void(bool)> setDraggingOut);
    ~TPictureDragOut() override;

    void setRunner(Runner runner) { m_runner = std::move(runner); }

    // The files of one drag: the fresh folder and the files written into it, in order.
    struct Files
    {
        std::unique_ptr<QTemporaryDir> folder;
        QStringList paths;
        // The names of the pictures left out: their bytes are not of their stored type.
        QStringList leftOut;
        ~Files();
    };
    // Writes the stored full picture of each picture into a new file of the fresh folder.
    // A picture without a stored full picture is skipped; one whose bytes are not a file of
    // its stored type is skipped and named in `files.leftOut`. Returns false with `error` set
    // when a file cannot be written; the folder is then gone again.
    bool WriteFiles(const QList<TBookmark> &pictures, Files &files, QString *error);
    // Deletes the files and the folder of a drag.
    static void RemoveFiles(Files &files);

    // Writes the files and runs the drag; the files go when the drag object does. Returns
    // the drop target's action; Qt::IgnoreAction when nothing was dragged.
    Qt::DropAction DragPictures(const QList<TBookmark> &pictures, QWidget *source);

    // The name of a dragged picture's file: the stored file name's cleaned base (see
    // SafeFileName), or "Picture " + Id when nothing usable is left, with the stored type's
    // extension (".jpg" for a type that is not letters and digits); made distinct from the
    // names in `taken` (compared without case) as "x (2).jpg", and added to it.
    static QString FileNameFor(const QString &storedName, qint32 id, const QString &storedType,
                               QSet<QString> &taken);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<TBookmark> picturesToDrag(bool fromThumbnails) const;

    TMainData &m_data;
    TPrompter &m_prompter;
    Widgets m_w;
    std::function<void(bool)> m_setDraggingOut;
    Runner m_runner;
    // The views' viewports, which the presses and moves reach.
    QPointer<QWidget> m_tableViewport;
    QPointer<QWidget> m_thumbnailViewport;
    // The press that may become a drag.
    QPointer<QObject> m_pressedOn;
    QPoint m_pressAt;
    TBookmark m_pressedPicture = 0;
    // After a drag the press's release went to the drag, or is still to come.
    bool m_dragEnded = false;
};
