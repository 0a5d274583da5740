#include "pictures/TViewerPane.h"

#include "catalogue/TMainData.h"
#include "platform/widgets/TDataAware.h"
#include "platform/widgets/TImageScrollBox.h"
#include "platform/widgets/TBusyCursor.h"

#include <QAction>
#include <QApplication>
#include <QLabel>

#include <cmath>

namespace {

constexpr double kMaxZoom = 400.0;

} // namespace

TViewerPane::TViewerPane(TMainData &data, const Widgets &widgets, Hooks hooks)
    : m_data(data), m_w(widgets), m_hooks(std::move(hooks))
{
}

QString TViewerPane::resolution() const
{
    if (m_w.popupSmall->isChecked())
        return QStringLiteral("small");
    if (m_w.popupLarge->isChecked())
        return QStringLiteral("large");
    return QStringLiteral("medium");
}

bool TViewerPane::autoLoad() const
{
    return m_w.popupAutoLoad->isChecked();
}

void TViewerPane::ClearShownPicture()
{
    m_w.imgMain->clear();
    m_w.filePanel->clear();
    ShownTypeName.clear();
    ShownFileName.clear();
    ShownPictureId = -1;
}

void TViewerPane::LoadShownPicture()
{
    TTable *images = m_data.fftbImages;
    if (!images->active())
        return;
    const TField *idField = images->fieldByName(QStringLiteral("Id"));
    if (m_hooks.peoplePageShown && m_hooks.peoplePageShown()) {
        if (m_hooks.portraitId && m_hooks.portraitId() == ShownPictureId && ShownPictureId != -1)
            return;
    } else if (!idField->isNull() && idField->asInteger() == ShownPictureId) {
        return;
    }
    ClearShownPicture();
    if (idField->isNull())
        return;
    TBusyCursor busy;
    const qint32 id = idField->asInteger();
    const QString res = resolution();
    TPicture *picture = nullptr;
    try {
        picture = res == QLatin1String("small")   ? m_data.GetThumbnail(id)
                  : res == QLatin1String("large") ? m_data.GetLarge(id)
                                                  : m_data.GetMedium(id);
    } catch (const std::exception &e) {
        // A full picture that cannot be decoded: the message, and an empty view.
        reportInputError(m_w.imgMain, QString::fromUtf8(e.what()));
        PendingPicture = false;
        return;
    }
    if (picture) {
        m_w.imgMain->setImage(picture->raster().toImage());
        const QString fileName = images->fieldByName(QStringLiteral("Pic_Original_FileName"))->asString();
        QString text = fileName;
        text += QStringLiteral(" (%1x%2)").arg(picture->raster().height()).arg(picture->raster().width());
        m_w.filePanel->setText(text);
        ShownPictureId = id;
        ShownTypeName = images->fieldByName(QStringLiteral("Pic_Original_Ext"))->asString();
        ShownFileName = fileName;
        if (m_w.imgMain->zoomMode() == TImageScrollBox::ZoomMode::Percent && m_w.imgMain->zoomPercent() > 100) {
            m_w.imgMain->setHorizontalPosition(0);
            m_w.imgMain->setVerticalPosition(0);
        }
    }
    PendingPicture = false;
}

void TViewerPane::SetViewerResolution(const QString &name)
{
    QAction *popup = nullptr, *main = nullptr;
    if (name == QLatin1String("small")) {
        popup = m_w.popupSmall;
        main = m_w.mainSmall;
    } else if (name == QLatin1String("medium")) {
        popup = m_w.popupMedium;
        main = m_w.mainMedium;
    } else if (name == QLatin1String("large")) {
        popup = m_w.popupLarge;
        main = m_w.mainLarge;
    }
    if (popup) {
        for (QAction *a : {m_w.popupSmall, m_w.popupMedium, m_w.popupLarge, m_w.mainSmall, m_w.mainMedium,
                           m_w.mainLarge})
            a->setChecked(a == popup || a == main);
    }
    ShownPictureId = -1;
    LoadShownPicture();
}

void TViewerPane::dsImagesDataChange(TField *field)
{
    if (field || (m_hooks.savingAll && m_hooks.savingAll()))
        return;
    if (m_data.fftbImages->state() == TDataSetState::Insert)
        return;
    if (autoLoad())
        LoadShownPicture();
    else
        ClearShownPicture();
    if (m_hooks.thumbnailViewShown && m_hooks.thumbnailViewShown() && m_hooks.selectOnlyCurrent)
        m_hooks.selectOnlyCurrent();
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TViewerPane::autoLoadClicked(QAction *item)
{
    // The clicked item has already turned its check; the other follows it.
    const bool on = item->isChecked();
    m_w.popupAutoLoad->setChecked(on);
    m_w.mainAutoLoad->setChecked(on);
    if (on)
        LoadShownPicture();
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TViewerPane::loadClicked()
{
    LoadShownPicture();
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TViewerPane::checkSizeItems(QAction *popup, QAction *main)
{
    for (QAction *a : {m_w.popupAutoSize, m_w.popupFullSize, m_w.popupHalfSize, m_w.mainAutoSize, m_w.mainFullSize,
                       m_w.mainHalfSize})
        a->setChecked(a == popup || a == main);
}

void TViewerPane::autoSizeClicked()
{
    checkSizeItems(m_w.popupAutoSize, m_w.mainAutoSize);
    m_w.imgMain->setZoomMode(TImageScrollBox::ZoomMode::FullPage);
    m_w.imgMain->setMouseMode(TImageScrollBox::MouseMode::Drag);
    m_w.btnPan->setChecked(true);
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TViewerPane::fullSizeClicked()
{
    checkSizeItems(m_w.popupFullSize, m_w.mainFullSize);
    setPercent(100);
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TViewerPane::halfSizeClicked()
{
    checkSizeItems(m_w.popupHalfSize, m_w.mainHalfSize);
    setPercent(50);
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TViewerPane::setPercent(double percent)
{
    m_w.imgMain->setZoomPercent(percent);
    m_w.imgMain->setZoomMode(TImageScrollBox::ZoomMode::Percent);
}

void TViewerPane::zoomInClicked()
{
    m_w.popupAutoSize->setChecked(false);
    m_w.mainAutoSize->setChecked(false);
    m_w.imgMain->setZoomMode(TImageScrollBox::ZoomMode::Percent);
    m_w.imgMain->setMouseMode(TImageScrollBox::MouseMode::QuickSelect);
    m_w.btnZoomIn->setChecked(true);
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TViewerPane::imgMainQuickSelect(const QRect &rect)
{
    TBusyCursor busy;
    TImageScrollBox *view = m_w.imgMain;
    view->setZoomMode(TImageScrollBox::ZoomMode::Percent);
    const double z = view->zoomPercent();
    if (m_w.btnZoomIn->isChecked() && rect.width() > 0 && rect.height() > 0) {
        const double cw = view->clientWidth(), ch = view->clientHeight();
        const double w = rect.width(), h = rect.height();
        const double factor = (cw / w >= ch / h) ? ch / h : cw / w;
        const double zoomed = std::min(std::trunc(z * factor), kMaxZoom);
        if (zoomed != z) {
            view->setZoomPercent(zoomed);
            view->setHorizontalPosition(int(std::trunc(zoomed / z * rect.left())));
            view->setVerticalPosition(int(std::trunc(zoomed / z * rect.top())));
        }
    }
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TViewerPane::zoomOutClicked()
{
    TImageScrollBox *view = m_w.imgMain;
    if (!view->hasPicture())
        return;
    const double z = view->zoomPercent();
    const int x = view->horizontalPosition(), y = view->verticalPosition();
    const int fit = int(std::trunc(double(view->clientWidth()) / view->image().width() * 100.0));
    float next = float(z - z * 0.2);
    if (fit > next)
        next = float(fit);
    view->setZoomPercent(next);
    view->setHorizontalPosition(int(std::trunc(next / z * x)));
    view->setVerticalPosition(int(std::trunc(next / z * y)));
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TViewerPane::panClicked()
{
    m_w.imgMain->setMouseMode(TImageScrollBox::MouseMode::Drag);
    m_w.btnPan->setChecked(true);
}

QString TViewerPane::percentText(float percent)
{
    return QString::number(double(percent), 'g', 15) + QLatin1Char('%');
}

QString TViewerPane::zoomText() const
{
    switch (m_w.imgMain->zoomMode()) {
    case TImageScrollBox::ZoomMode::FullPage: return QStringLiteral("Auto zoom");
    case TImageScrollBox::ZoomMode::Percent: return percentText(float(m_w.imgMain->zoomPercent()));
    default: return {};
    }
}
