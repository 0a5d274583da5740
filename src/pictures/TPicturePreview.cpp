/*
 * Makes a reduced preview of a picture file for a file dialog. makePreview decodes the file on a
 * QtConcurrent worker, shrinks it to fit a 160-pixel square and returns the image with a size
 * caption, or a reason text instead. showFile numbers each request and shows a finished result
 * only if no later request has been made. attachTo places the label in the dialog's grid and feeds
 * it the highlighted file.
 */
#include "pictures/TPicturePreview.h"

#include "platform/imaging/Reduction.h"
#include "platform/imaging/TPicture.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kSide = 160;

struct Preview
{
    QImage image;
    QString caption;
};

Preview makePreview(const QString &fileName)
{
    const QFileInfo info(fileName);
    const TPictureCodec *codec = TPictureCodecs::forViewing(info.suffix());
    if (!codec)
        return {{}, TPicturePreview::tr("(no preview)")};
    try {
        TPicture picture(codec, info.suffix());
        TDecodeOptions options;
        // The decoder is asked for a size that already fits the square; when reducedSize gives no
        // size, the full size is asked for.
        options.sizeNeeded = [](QSize full) {
            return Reduction::reducedSize(full.width(), full.height(), kSide, kSide).value_or(full);
        };
        TDecodeInfo facts;
        picture.loadFromFile(fileName, options, &facts);
        const TRaster &raster = picture.raster();
        const std::optional<QSize> size = Reduction::reducedSize(raster.width(), raster.height(), kSide, kSide);
        // The decoded raster is stretched by nearest neighbour when reducedSize gives a size for
        // it, and used as it is otherwise.
        const TRaster shown = size ? Reduction::stretchNearest(raster, size->width(), size->height()) : raster;
        // The caption gives the file's full size when the decoder reported it, such as "4000 x
        // 3000" for a picture decoded smaller, and the raster's size otherwise.
        const int width = facts.fullWidth > 0 ? facts.fullWidth : raster.width();
        const int height = facts.fullHeight > 0 ? facts.fullHeight : raster.height();
        return {shown.toImage(), TPicturePreview::tr("%1 x %2").arg(width).arg(height)};
    } catch (const std::exception &) {
        return {{}, TPicturePreview::tr("(not a readable picture)")};
    }
}

} // namespace

TPicturePreview::TPicturePreview(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("imgPreview"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setMinimumSize(kSide + 8, kSide + 24);
    setFrameShape(QFrame::StyledPanel);
}

TPicturePreview *TPicturePreview::attachTo(QFileDialog &dialog)
{
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    if (!grid)
        return nullptr;   // the desktop's own dialog: nothing to add to
    auto *preview = new TPicturePreview(&dialog);
    grid->addWidget(preview, 1, grid->columnCount(), 1, 1);
    connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString &path) {
        if (QFileInfo(path).isFile())
            preview->showFile(path);
        else
            preview->clear();
    });
    return preview;
}

void TPicturePreview::showFile(const QString &fileName)
{
    // m_request is touched only on the GUI thread, here and in the finished handler, so an older
    // result that arrives late finds it moved on and is dropped.
    const quint64 request = ++m_request;
    clear();
    auto *watcher = new QFutureWatcher<Preview>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        if (request != m_request)
            return;   // another file was highlighted meanwhile
        const Preview preview = watcher->result();
        if (preview.image.isNull()) {
            setText(preview.caption);
        } else {
            setPixmap(QPixmap::fromImage(preview.image));
            setToolTip(preview.caption);
        }
        emit settled();
    });
    watcher->setFuture(QtConcurrent::run(makePreview, fileName));
}
