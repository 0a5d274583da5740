#include "pictures/TPictureDragOut.h"

#include "catalogue/TMainData.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/system/Prompter.h"
#include "platform/system/SafeFileName.h"
#include "platform/widgets/TDBCtrlGrid.h"
#include "platform/widgets/TDBGrid.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>

TPictureDragOut::Files::~Files()
{
    TPictureDragOut::RemoveFiles(*this);
}

TPictureDragOut::TPictureDragOut(TMainData &data, TPrompter &prompter, const Widgets &widgets,
                                 std::function<void(bool)> setDraggingOut)
    : QObject(widgets.window), m_data(data), m_prompter(prompter), m_w(widgets),
      m_setDraggingOut(std::move(setDraggingOut)),
      m_runner([](QDrag &drag, Qt::DropActions actions) { return drag.exec(actions, Qt::CopyAction); })
{
    setObjectName(QStringLiteral("dropSourceImages"));
    m_tableViewport = m_w.dbgPictures->viewport();
    m_tableViewport->installEventFilter(this);
    if (m_w.dbgCtrlPictures) {
        m_thumbnailViewport = m_w.dbgCtrlPictures->viewport();
        m_thumbnailViewport->installEventFilter(this);
    }
}

TPictureDragOut::~TPictureDragOut() = default;

QString TPictureDragOut::FileNameFor(const QString &storedName, qint32 id, const QString &storedType,
                                     QSet<QString> &taken)
{
    return SafeFileName::make(storedName, SafeFileName::extensionOf(storedType), tr("Picture %1").arg(id), taken);
}

void TPictureDragOut::RemoveFiles(Files &files)
{
    for (const QString &path : std::as_const(files.paths))
        QFile::remove(path);
    files.paths.clear();
    files.leftOut.clear();
    if (files.folder) {
        // The folder was made for this drag alone and only its owner can write into it.
        files.folder->remove();
        files.folder.reset();
    }
}

bool TPictureDragOut::WriteFiles(const QList<TBookmark> &pictures, Files &files, QString *error)
{
    RemoveFiles(files);
    TTable *images = m_data.fftbImages;
    if (!images->active())
        return true;
    QList<int> rows;
    for (TBookmark mark : pictures) {
        const int row = images->rowOf(mark);
        if (row >= 0)
            rows << row;
    }
    if (rows.isEmpty())
        return true;
    const QVariantList ids = images->valuesAt(rows, images->fieldByName(QStringLiteral("Id"))->index());
    const QVariantList names = images->valuesAt(rows, images->fieldByName(QStringLiteral("Pic_Original_FileName"))->index());
    const QVariantList types = images->valuesAt(rows, images->fieldByName(QStringLiteral("Pic_Original_Ext"))->index());
    const QVariantList originals = images->valuesAt(rows, images->fieldByName(QStringLiteral("Pic_Original"))->index());

    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        RemoveFiles(files);
        return false;
    };
    // A fresh folder for each drag (made by mkdtemp, open to its owner only): no other
    // user can plant a file or a link where the files go.
    // A temporary folder that does not exist gives an empty path, which must not become
    // the current folder.
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty() || !QDir::isAbsolutePath(temporary) || !QFileInfo(temporary).isDir())
        return fail(tr("The system's folder for temporary files does not exist; the pictures cannot be dragged out."));
    files.folder = std::make_unique<QTemporaryDir>(QDir(temporary).filePath(QStringLiteral("kinscope-drag-XXXXXX")));
    if (!files.folder->isValid())
        return fail(tr("No folder for the dragged pictures could be made in %1: %2")
                        .arg(QDir::toNativeSeparators(temporary), files.folder->errorString()));
    files.folder->setAutoRemove(false);   // RemoveFiles deletes it
    QFile::setPermissions(files.folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QSet<QString> taken;
    const QDir folder(files.folder->path());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (originals[i].isNull())
            continue;   // no full picture stored
        const QByteArray bytes = originals[i].toByteArray();
        const QString name = FileNameFor(names[i].toString(), ids[i].toInt(), types[i].toString(), taken);
        // The file says by its extension what it is: only bytes that are a picture of
        // that type are written, never a launcher or a script under a picture's name.
        const TPictureCodec *codec = TPictureCodecs::forType(types[i].toString());
        if (!codec || !codec->recognises(bytes)) {
            files.leftOut << name;
            continue;
        }
        const QString path = folder.filePath(name);
        // Created here and now or not at all: nothing that exists is followed or replaced.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFile::ReadOwner | QFile::WriteOwner))
            return fail(tr("The picture could not be written to %1 for dragging: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
        files.paths << path;
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        if (!written || file.error() != QFileDevice::NoError)
            return fail(tr("The picture could not be written to %1 for dragging: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return true;
}

Qt::DropAction TPictureDragOut::DragPictures(const QList<TBookmark> &pictures, QWidget *source)
{
    auto files = std::make_shared<Files>();
    QString error;
    if (!WriteFiles(pictures, *files, &error)) {
        m_prompter.error(error);
        return Qt::IgnoreAction;
    }
    // Said after the drag: a message box now would take the mouse from it.
    const QStringList leftOut = files->leftOut;
    const auto tellLeftOut = [this, &leftOut] {
        if (!leftOut.isEmpty())
            m_prompter.error(tr("%n picture(s) left out of the drag, because the stored picture is not a file of "
                                "its stored type: %1", "", int(leftOut.size()))
                                 .arg(leftOut.join(QStringLiteral(", "))));
    };
    if (files->paths.isEmpty()) {
        tellLeftOut();
        return Qt::IgnoreAction;
    }
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : std::as_const(files->paths))
        urls << QUrl::fromLocalFile(path);
    mime->setUrls(urls);
    // Qt deletes the drag object once the drop target is done with it. Another program may
    // ask for the file list and read the files after exec has returned (X11 does), so the
    // drag object lives on the heap and the files go with it, or with this object at the
    // latest.
    auto *drag = new QDrag(source);
    drag->setMimeData(mime);
    connect(drag, &QObject::destroyed, this, [files] { RemoveFiles(*files); });

    // The window itself must not take the pictures back while they are dragged.
    struct Flag
    {
        const std::function<void(bool)> &set;
        explicit Flag(const std::function<void(bool)> &s) : set(s) { if (set) set(true); }
        ~Flag() { if (set) set(false); }
    } flag(m_setDraggingOut);
    const Qt::DropAction action = m_runner(*drag, Qt::CopyAction);
    tellLeftOut();
    return action;
}

QList<TBookmark> TPictureDragOut::picturesToDrag(bool fromThumbnails) const
{
    const QList<TBookmark> selected = m_w.dbgPictures->selectedBookmarks();
    if (!fromThumbnails || selected.contains(m_pressedPicture))
        return selected.isEmpty() && m_pressedPicture ? QList<TBookmark>{m_pressedPicture} : selected;
    // A thumbnail outside the table's selection goes alone.
    return {m_pressedPicture};
}

bool TPictureDragOut::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    const bool table = m_tableViewport && watched == m_tableViewport;
    const bool thumbnails = m_thumbnailViewport && watched == m_thumbnailViewport;
    if (!table && !thumbnails)
        return QObject::eventFilter(watched, event);
    switch (type) {
    case QEvent::MouseButtonPress: {
        // The press does what it always does (makes the record current, selects); it is
        // remembered when it is on a picture.
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressedOn = nullptr;
        m_dragEnded = false;
        TTable *images = m_data.fftbImages;
        if (mouse->button() != Qt::LeftButton || !images->active())
            break;
        const QPoint at = mouse->position().toPoint();
        int row = -1;
        if (table) {
            const QModelIndex index = m_w.dbgPictures->indexAt(at);
            row = index.isValid() ? index.row() : -1;
        } else {
            row = m_w.dbgCtrlPictures->rowAt(at);
        }
        if (row < 0 || row >= images->rowCount())
            break;
        m_pressedOn = watched;
        m_pressAt = at;
        m_pressedPicture = images->bookmarkAt(row);
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_pressedOn != watched)
            break;
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_pressedOn = nullptr;
            break;
        }
        // Until the drag starts the selection stays as it is.
        if ((mouse->position().toPoint() - m_pressAt).manhattanLength() <= QApplication::startDragDistance())
            return true;
        m_pressedOn = nullptr;
        m_dragEnded = true;
        const QList<TBookmark> pictures = picturesToDrag(thumbnails);
        DragPictures(pictures, static_cast<QWidget *>(watched));
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressedOn = nullptr;
        if (m_dragEnded) {
            // The release of the press that started a drag (a drag manager normally takes
            // it): it neither selects nor clicks.
            m_dragEnded = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
