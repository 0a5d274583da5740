#include "pictures/TPictureAcquisitionPane.h"

#include "catalogue/TMainData.h"
#include "catalogue/TPictureAdder.h"
#include "pictures/TPicturePreview.h"
#include "pictures/TViewerPane.h"
#include "platform/imaging/TPicture.h"
#include "engine/EDatabaseError.h"
#include "platform/system/FileNames.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TBusyCursor.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TImageScrollBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QDropEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QMimeData>
#include <QUrl>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct TFormat
{
    const char *description;
    QStringList extensions;
};

// Runs the window's events until the work on a worker thread is done, so that the window
// repaints and its timers fire however long a picture takes to decode; `flags` may keep
// the person's input waiting meanwhile.
template <typename T>
void waitLive(const QFuture<T> &work, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents)
{
    if (work.isFinished())
        return;
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(work);
    if (!work.isFinished())
        loop.exec(flags);
}

} // namespace

TPictureAcquisitionPane::TPictureAcquisitionPane(TMainData &data, TPrompter &prompter, TViewerPane &viewer,
                                                 const Widgets &widgets, Hooks hooks)
    : QObject(widgets.window), m_data(data), m_prompter(prompter), m_viewer(viewer), m_w(widgets),
      m_hooks(std::move(hooks))
{
    connect(m_w.btnOpenFile, &QAction::triggered, this, &TPictureAcquisitionPane::btnOpenFileClick);
    connect(m_w.btnPaste, &QAction::triggered, this, &TPictureAcquisitionPane::btnPasteClick);
    m_w.pagesPicViews->setAcceptDrops(true);
    m_w.pagesPicViews->installEventFilter(this);
    connect(m_w.btnNewPicture, &QAction::triggered, this, &TPictureAcquisitionPane::btnNewPictureClick);
    connect(m_w.mnuNewPicture, &QAction::triggered, this, &TPictureAcquisitionPane::btnNewPictureClick);
    connect(m_w.btnDeleteImage, &QAction::triggered, this, &TPictureAcquisitionPane::btnDeleteImageClick);
    connect(m_w.btnCopy, &QAction::triggered, this, &TPictureAcquisitionPane::btnCopyClick);
}

void TPictureAcquisitionPane::updateCommands()
{
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TPictureAcquisitionPane::btnNewPictureClick()
{
    m_data.fftbImages->insert();
    // The new record has no picture: the one shown before is no part of it, and a later
    // paste or edit must not take it, its type or its name.
    m_viewer.ClearShownPicture();
    m_viewer.PendingPicture = false;
    if (m_w.dbeTitle->isEnabled())
        m_w.dbeTitle->setFocus();
    updateCommands();
}

void TPictureAcquisitionPane::btnDeleteImageClick()
{
    const QList<TBookmark> selected = m_w.dbgPictures->selectedBookmarks();
    if (selected.isEmpty())
        return;
    if (!m_prompter.confirmDestructive(tr("Confirm delete"),
                                       tr("Delete selected images?") + QStringLiteral("\n\n") + picturesText(selected)))
        return;
    TBusyCursor busy;
    QString error;
    TTable *images = m_data.fftbImages;
    for (TBookmark mark : selected) {
        try {
            if (!images->bookmarkValid(mark) || !images->gotoBookmark(mark))
                continue;
            m_data.DeletePicture(images->fieldByName(QStringLiteral("Id"))->asInteger());
        } catch (const EAbort &) {
            break;   // a portrait: the table's rule has said whose; the rest stay
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            break;
        }
    }
    // The highlight has followed the current picture (the list highlights it alone).
    updateCommands();
    if (!error.isEmpty())
        m_prompter.error(error);
}

QString TPictureAcquisitionPane::picturesText(const QList<TBookmark> &pictures) const
{
    // Each picture as the person knows it: its title in quotes, or its number without one.
    constexpr int kNamed = 5;
    TTable *images = m_data.fftbImages;
    const int titleField = images->fieldByName(QStringLiteral("Title"))->index();
    const int idField = images->fieldByName(QStringLiteral("Id"))->index();
    QStringList names;
    for (const TBookmark mark : pictures) {
        if (names.size() == kNamed)
            break;
        const int row = images->rowOf(mark);
        if (row < 0)
            continue;
        const QString title = images->valueAt(row, titleField).toString().trimmed();
        names << (title.isEmpty() ? tr("picture %1").arg(images->valueAt(row, idField).toInt())
                                  : tr("\"%1\"").arg(title));
    }
    const int n = int(pictures.size());
    const QString count = n == 1 ? tr("1 picture") : tr("%1 pictures").arg(n);
    if (n > kNamed)
        return tr("%1, among them %2 ...").arg(count, names.join(QStringLiteral(", ")));
    return tr("%1: %2").arg(count, names.join(QStringLiteral(", ")));
}

void TPictureAcquisitionPane::btnCopyClick()
{
    if (m_w.imgMain->hasPicture())
        QApplication::clipboard()->setImage(m_w.imgMain->image());
    updateCommands();
}

QStringList TPictureAcquisitionPane::pictureFilters()
{
    const TFormat formats[] = {
        {QT_TR_NOOP("JPEG"), {"jpg", "jpeg"}},
        {QT_TR_NOOP("ZSoft PC Paintbrush"), {"pcx", "pcc"}},
        {QT_TR_NOOP("DCX file"), {"dcx"}},
        {QT_TR_NOOP("Portable Network Graphic"), {"png"}},
        {QT_TR_NOOP("Truevision Targa"), {"tga", "afi"}},
        {QT_TR_NOOP("Truevision Vista"), {"vst"}},
        {QT_TR_NOOP("TIFF file"), {"tif", "tiff"}},
        {QT_TR_NOOP("Portable Pixelmap"), {"ppm"}},
        {QT_TR_NOOP("Portable Greymap"), {"pgm"}},
        {QT_TR_NOOP("Portable Bitmap"), {"pbm"}},
        {QT_TR_NOOP("Bitmaps"), {"bmp"}},
        {QT_TR_NOOP("Icons"), {"ico"}},
    };
    QStringList all, entries;
    for (const TFormat &format : formats) {
        QStringList patterns;
        for (const QString &ext : format.extensions)
            if (TPictureCodecs::forViewing(ext))
                patterns << QStringLiteral("*.") + ext;
        if (patterns.isEmpty())
            continue;
        all << patterns;
        entries << QStringLiteral("%1 (%2)").arg(tr(format.description), patterns.join(QLatin1Char(' ')));
    }
    entries.prepend(tr("All (%1)").arg(all.join(QLatin1Char(' '))));
    return entries;
}

void TPictureAcquisitionPane::btnOpenFileClick()
{
    TTable *images = m_data.fftbImages;
    // Several files make several new pictures: only while no picture is edited, and not on
    // the People page, where a file goes to the person's portrait.
    const bool browsing = images->state() != TDataSetState::Edit && images->state() != TDataSetState::Insert &&
                          !(m_hooks.peoplePageShown && m_hooks.peoplePageShown());
    QFileDialog dialog(m_w.window);
    dialog.setObjectName(QStringLiteral("dlgOpenPicture"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(browsing ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilters(pictureFilters());
    dialog.setDirectory(!m_lastFileFolder.isEmpty() ? m_lastFileFolder
                        : m_hooks.programFolder ? m_hooks.programFolder()
                                                : QString());
    dialog.setSizeGripEnabled(true);
    TPicturePreview::attachTo(dialog);
    const int answer = m_hooks.runDialog ? m_hooks.runDialog(dialog) : dialog.exec();
    const QStringList files = dialog.selectedFiles();
    if (answer != QDialog::Accepted || files.isEmpty())
        return;
    m_lastFileFolder = QFileInfo(files.first()).absolutePath();
    if (files.size() == 1)
        LoadFileIntoViewer(files.first());
    else
        AddFiles(files);
}

void TPictureAcquisitionPane::LoadFileIntoViewer(const QString &fileName)
{
    TBusyCursor busy;
    const QFileInfo info(fileName);
    const QString typeBefore = m_viewer.ShownTypeName, nameBefore = m_viewer.ShownFileName;
    m_viewer.ShownTypeName = info.suffix();
    // A name that is not UTF-8 is shown and stored as its bytes read as Latin-1.
    m_viewer.ShownFileName = FileNames::shown(info.fileName());
    try {
        if (m_hooks.prepareTargetPicture)
            m_hooks.prepareTargetPicture();
    } catch (...) {
        // No record takes the file: the picture shown keeps its own type and name.
        m_viewer.ShownTypeName = typeBefore;
        m_viewer.ShownFileName = nameBefore;
        updateCommands();
        throw;
    }
    // Making the record ready may have shown another record (a portrait made or linked),
    // which resets what the viewer shows: the file's type and name are the ones stored.
    m_viewer.ShownTypeName = info.suffix();
    m_viewer.ShownFileName = info.fileName();
    try {
        const TPictureCodec *codec = TPictureCodecs::forViewing(info.suffix());
        if (!codec)
            throw std::runtime_error(
                tr("%1 is not a picture file this program can read.").arg(FileNames::shown(fileName)).toStdString());
        // Decoded on a worker while the window goes on painting; the person's input
        // waits until the picture is shown.
        QString error;
        QFuture<QImage> decoded = QtConcurrent::run([codec, fileName, type = info.suffix(), &error] {
            try {
                TPicture picture(codec, type);
                picture.loadFromFile(fileName);
                return picture.raster().toImage();
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
                return QImage();
            }
        });
        m_loading = true;
        waitLive(decoded, QEventLoop::ExcludeUserInputEvents);
        decoded.waitForFinished();   // also when the program is quitting meanwhile
        m_loading = false;
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        m_w.imgMain->setImage(decoded.result());
        m_viewer.PendingPicture = true;
        // Stored unchanged, the file keeps its own bytes.
        m_viewer.PendingFile = fileName;
        m_viewer.PendingFileImage = m_w.imgMain->image().cacheKey();
    } catch (const std::exception &e) {
        // The record inserted for the file stays, to be saved or cancelled.
        updateCommands();
        m_prompter.error(QString::fromUtf8(e.what()));
        return;
    }
    updateCommands();
}

void TPictureAcquisitionPane::AddFiles(const QStringList &paths)
{
    TBusyCursor busy;
    // Folders bring every file they hold; each file ends up added, skipped or failed.
    const FileNames::Collected collected = FileNames::collect(paths);
    const QStringList &files = collected.files;
    QProgressDialog progress(m_w.window);
    progress.setObjectName(QStringLiteral("dlgAddingPictures"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setRange(0, int(files.size()));
    progress.setMinimumDuration(0);
    // Up before the first file is read, so that the window takes no input meanwhile.
    progress.show();
    QStringList skips, failures;
    for (const auto &[path, why] : collected.problems)
        failures << tr("%1: %2").arg(QDir::toNativeSeparators(FileNames::shown(path)), why);
    int added = 0;
    QList<TBookmark> addedMarks;
    TPictureAdder adder(m_data);
    adder.setWaiter([](const QFuture<void> &prepared) { waitLive(prepared); });
    const QList<TCatRec> categories = m_hooks.includedCategories ? m_hooks.includedCategories() : QList<TCatRec>();
    m_adding = true;
    adder.AddFiles(
        files, categories,
        [&](int index, const QString &file) {
            progress.setValue(index);
            progress.setLabelText(tr("Adding %1 of %2: %3")
                                      .arg(index + 1)
                                      .arg(files.size())
                                      .arg(FileNames::shown(QFileInfo(file).fileName())));
            m_w.statusPanel->setText(tr("Adding %1...").arg(QDir::toNativeSeparators(FileNames::shown(file))));
            QApplication::processEvents();
            return !progress.wasCanceled();
        },
        [&](int, const QString &file, const TPictureAdder::Outcome &outcome) {
            const QString shown = QDir::toNativeSeparators(FileNames::shown(file));
            // The new picture is current, unless the list's filter does not show it.
            TTable *images = m_data.fftbImages;
            if (outcome.kind == TPictureAdder::Outcome::Kind::Added && !images->isEmpty() &&
                images->fieldByName(QStringLiteral("Id"))->asInteger() == outcome.id)
                addedMarks << images->bookmark();
            if (outcome.kind == TPictureAdder::Outcome::Kind::Failed)
                failures << tr("%1: %2").arg(shown, outcome.error);
            else if (outcome.kind == TPictureAdder::Outcome::Kind::Skipped)
                skips << tr("%1: %2").arg(shown, outcome.error);
            else
                ++added;
        });
    m_adding = false;
    progress.setValue(int(files.size()));
    // What is highlighted is what was added, and so what Delete would delete.
    if (!addedMarks.isEmpty())
        m_w.dbgPictures->selectBookmarks(addedMarks);
    m_w.statusPanel->clear();
    updateCommands();
    if (skips.isEmpty() && failures.isEmpty())
        return;
    // Every file is accounted for: how many went in, and each one that did not, with why.
    QString summary = tr("%1 added, %2 skipped, %3 failed.").arg(added).arg(skips.size()).arg(failures.size());
    if (!failures.isEmpty())
        summary += QLatin1String("\n\n") + tr("These files could not be added:\n%1").arg(failures.join(QLatin1Char('\n')));
    if (!skips.isEmpty())
        summary += QLatin1String("\n\n") + tr("These files were skipped:\n%1").arg(skips.join(QLatin1Char('\n')));
    m_prompter.error(summary);
}

void TPictureAcquisitionPane::btnPasteClick()
{
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    if (!clip || !clip->hasImage())
        return;
    const QImage image = QApplication::clipboard()->image();
    if (image.isNull())
        return;
    TTable *images = m_data.fftbImages;
    const bool update = images->state() == TDataSetState::Edit || images->state() == TDataSetState::Insert;
    const QDateTime now = QDateTime::currentDateTime();
    // A new picture, or a record without a picture of its own yet, takes nothing from the
    // one shown before: it is stored losslessly under a name of its own.
    if (!update || m_viewer.ShownTypeName.isEmpty()) {
        m_viewer.ShownTypeName = QStringLiteral("png");
        m_viewer.ShownFileName = tr("Pasted %1.png").arg(now.toString(QStringLiteral("yyyy-MM-dd hh_mm_ss")));
    }
    const QString typeName = m_viewer.ShownTypeName, fileName = m_viewer.ShownFileName;
    if (m_hooks.prepareTargetPicture)
        m_hooks.prepareTargetPicture();
    // Making the record ready may have shown another record, which resets the viewer's.
    m_viewer.ShownTypeName = typeName;
    m_viewer.ShownFileName = fileName;
    TField *title = images->fieldByName(QStringLiteral("Title"));
    if (images->state() == TDataSetState::Insert && (!update || title->asString().isEmpty()))
        title->setAsString(tr("Pasted %1").arg(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    m_w.imgMain->setImage(image);
    m_viewer.PendingPicture = true;
    updateCommands();
}

namespace {

QStringList droppedFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    // By the names' bytes: a name that is not UTF-8 still names its file.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files << FileNames::fromUrl(url);
    return files;
}

} // namespace

bool TPictureAcquisitionPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_w.pagesPicViews)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (dropHandlerImagesDragOver(drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!dropHandlerImagesDragOver(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The source program gets its answer at once; the files are added afterwards.
        QMetaObject::invokeMethod(
            this, [this, files = droppedFiles(drop->mimeData())] { dropHandlerImagesDrop(files); },
            Qt::QueuedConnection);
        return true;
    }
    default: return QObject::eventFilter(watched, event);
    }
}

bool TPictureAcquisitionPane::dropHandlerImagesDragOver(const QMimeData *data) const
{
    return !DraggingOut && !m_adding && !m_loading && m_hooks.dropAllowed && m_hooks.dropAllowed() &&
           !droppedFiles(data).isEmpty();
}

void TPictureAcquisitionPane::dropHandlerImagesDrop(const QStringList &files)
{
    // The window may have changed since the drop: another database, or one made read-only.
    if (files.isEmpty() || m_adding || m_loading || !m_hooks.dropAllowed || !m_hooks.dropAllowed())
        return;
    TTable *images = m_data.fftbImages;
    const bool editing = images->state() == TDataSetState::Edit || images->state() == TDataSetState::Insert;
    const bool oneFile = files.size() == 1 && !FileNames::isFolder(files.first());
    if (oneFile && editing) {
        switch (m_prompter.choose(tr("You are currently editing a picture.  Do you want to update it?  Click No to "
                                     "save it first and add a new picture instead."))) {
        case TPrompter::Answer::Cancel: return;
        case TPrompter::Answer::Yes: LoadFileIntoViewer(files.first()); return;
        case TPrompter::Answer::No:
            if (m_hooks.saveAllChanges)
                m_hooks.saveAllChanges();
            if (m_hooks.unsavedChanges && m_hooks.unsavedChanges())
                return;   // the save was refused; its reason has been shown
            break;
        }
    } else if (!oneFile && m_hooks.unsavedChanges && m_hooks.unsavedChanges()) {
        if (m_hooks.saveAllChanges)
            m_hooks.saveAllChanges();
        if (m_hooks.unsavedChanges())
            return;
    }
    AddFiles(files);
}
