/*
 * Drives the main window's picture viewer from two sets of menu items that mirror each other: the
 * pop-up menu built here and the View menu's items passed in Widgets. Only the pop-up items are
 * read back for resolution, auto size and auto load, so every handler sets both sets together. A
 * move through the image table reaches dsImagesDataChange, which loads or clears the picture.
 * LoadShownPicture fetches the chosen resolution from TMainData and remembers its id, so the same
 * record is not fetched twice. Zoom and pan commands act on the TImageScrollBox, and most commands
 * end by calling the updateCommands hook.
 */
#include "pictures/TViewerPane.h"

#include "catalogue/TMainData.h"
#include "platform/widgets/MenuItems.h"
#include "platform/widgets/TDataAware.h"
#include "platform/widgets/TImageScrollBox.h"
#include "platform/widgets/TBusyCursor.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace {

// Upper bound on the zoom percentage, shared by ZoomBy and the quick-select zoom.
constexpr double kMaxZoom = 400.0;

} // namespace

TViewerPane::TViewerPane(TMainData &data, const Widgets &widgets, Hooks hooks)
    : QObject(widgets.window), m_data(data), m_w(widgets), m_hooks(std::move(hooks))
{
    // The menu has to exist before connectCommands runs, because that method connects the pop-up
    // items created here.
    buildPopupMenu();
    connectCommands();
    // Every change of the view's image refreshes the file panel, whatever put the image there.
    connect(m_w.imgMain, &TImageScrollBox::imageChanged, this, &TViewerPane::showFileFacts);
}

void TViewerPane::buildPopupMenu()
{
    m_popup = new QMenu(m_w.window);
    m_popup->setObjectName(QStringLiteral("mnuImagePopup"));
    MenuItems::add(m_popup, "mnuFullScreen", tr("&Full Screen"));
    MenuItems::add(m_popup, "mnuViewSlideShow", tr("&Slideshow"));
    m_popup->addSeparator();
    popupAutoSize = MenuItems::add(m_popup, "mnuAutoSize", tr("&Autosize"), true, true);
    popupFullSize = MenuItems::add(m_popup, "mnuFullSize", tr("F&ull Size"), true);
    popupHalfSize = MenuItems::add(m_popup, "mnuHalfSize", tr("1/&2 Size"), true);
    m_popup->addSeparator();
    popupSmall = MenuItems::add(m_popup, "mnuImageSmall", tr("Small (&thumbnails)"), true);
    popupMedium = MenuItems::add(m_popup, "mnuImageMedium", tr("&Medium (\"web\" resolution)"), true, true);
    popupLarge = MenuItems::add(m_popup, "mnuImageLarge", tr("&Large (max resolution)"), true);
    m_popup->addSeparator();
    popupAutoLoad = MenuItems::add(m_popup, "mnuImageAutoLoad", tr("A&uto Load"), true, true);
    popupLoad = MenuItems::add(m_popup, "mnuLoadImage", tr("Loa&d"));
    // The pop-up items and the View menu items are grouped separately, so a check in one set does
    // not move the other; checkSizeItems and SetViewerResolution set both sets explicitly.
    MenuItems::group(this, {popupAutoSize, popupFullSize, popupHalfSize});
    MenuItems::group(this, {popupSmall, popupMedium, popupLarge});
    MenuItems::group(this, {m_w.mainAutoSize, m_w.mainFullSize, m_w.mainHalfSize});
    MenuItems::group(this, {m_w.mainSmall, m_w.mainMedium, m_w.mainLarge});

    // The menu opens at the click point mapped to screen coordinates, and does not open at all
    // while m_popupAllowed is false.
    connect(m_w.imgMain, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (m_popupAllowed)
            m_popup->popup(m_w.imgMain->mapToGlobal(pos));
    });
}

void TViewerPane::connectCommands()
{
    connect(m_data.dsImages, &TDataSource::dataChanged, this, &TViewerPane::dsImagesDataChange);
    // The resolution items of both menus pass a fixed name to SetViewerResolution, which then
    // checks the matching item in each set.
    const std::pair<QAction *, const char *> resolutions[] = {
        {popupSmall, "small"},      {popupMedium, "medium"},      {popupLarge, "large"},
        {m_w.mainSmall, "small"}, {m_w.mainMedium, "medium"}, {m_w.mainLarge, "large"}};
    for (const auto &[item, name] : resolutions) {
        const QString resolution = QLatin1String(name);
        connect(item, &QAction::triggered, this, [this, resolution] { SetViewerResolution(resolution); });
    }
    // The clicked item is passed on because its check has already turned, and the other item has
    // to copy it.
    for (QAction *item : {popupAutoLoad, m_w.mainAutoLoad})
        connect(item, &QAction::triggered, this, [this, item] { mnuImageAutoLoadClick(item); });
    for (QAction *item : {popupLoad, m_w.mainLoad})
        connect(item, &QAction::triggered, this, &TViewerPane::mnuLoadImageClick);
    for (QAction *item : {popupAutoSize, m_w.mainAutoSize})
        connect(item, &QAction::triggered, this, &TViewerPane::mnuAutoSizeClick);
    for (QAction *item : {popupFullSize, m_w.mainFullSize})
        connect(item, &QAction::triggered, this, &TViewerPane::mnuFullSizeClick);
    for (QAction *item : {popupHalfSize, m_w.mainHalfSize})
        connect(item, &QAction::triggered, this, &TViewerPane::mnuHalfSizeClick);
    connect(m_w.btnZoomIn, &QAction::triggered, this, &TViewerPane::btnZoomInClick);
    connect(m_w.btnZoomOut, &QAction::triggered, this, &TViewerPane::btnZoomOutClick);
    connect(m_w.btnPan, &QAction::triggered, this, &TViewerPane::btnPanClick);
    connect(m_w.imgMain, &TImageScrollBox::quickSelect, this, &TViewerPane::imgMainQuickSelect);
    // Pan is the mouse mode at start.
    m_w.btnPan->setChecked(true);
}

void TViewerPane::updateCommands()
{
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

QString TViewerPane::resolution() const
{
    // Only the pop-up items are read; when neither small nor large is checked, the result is
    // medium.
    if (popupSmall->isChecked())
        return QStringLiteral("small");
    if (popupLarge->isChecked())
        return QStringLiteral("large");
    return QStringLiteral("medium");
}

bool TViewerPane::autoLoad() const
{
    return popupAutoLoad->isChecked();
}

void TViewerPane::updateLoadItems()
{
    const bool on = autoLoad();
    popupLoad->setEnabled(!on);
    m_w.mainLoad->setEnabled(!on);
}

bool TViewerPane::autoSize() const
{
    return popupAutoSize->isChecked();
}

void TViewerPane::showFileFacts()
{
    // Without a picture the panel is emptied rather than left showing the previous file's text.
    if (!m_w.imgMain->hasPicture()) {
        m_w.filePanel->clear();
        return;
    }
    const QImage &image = m_w.imgMain->image();
    // A stored name may hold line breaks: the status bar keeps to one line.
    m_w.filePanel->setText(QStringLiteral("%1 (%2x%3)").arg(DisplayText::oneLine(ShownFileName)).arg(image.height()).arg(image.width()));
}

void TViewerPane::ClearShownPicture()
{
    m_w.imgMain->clear();
    m_w.filePanel->clear();
    ShownTypeName.clear();
    ShownFileName.clear();
    PendingFile.clear();
    // -1 matches no record, so the next LoadShownPicture cannot skip as if this picture were still
    // shown.
    ShownPictureId = -1;
}

void TViewerPane::LoadShownPicture()
{
    TTable *images = m_data.fftbImages;
    // While the image table is closed nothing is loaded, and the shown picture stays as it is.
    if (!images->active())
        return;
    const TField *idField = images->fieldByName(QStringLiteral("Id"));
    // On the people page the load is skipped only when the person's portrait is already shown.
    // Elsewhere it is skipped when the current record's picture is already shown, so repeated data
    // changes on one record do not fetch it again.
    if (m_hooks.peoplePageShown && m_hooks.peoplePageShown()) {
        if (m_hooks.portraitId && m_hooks.portraitId() == ShownPictureId && ShownPictureId != -1)
            return;
    } else if (!idField->isNull() && idField->asInteger() == ShownPictureId) {
        return;
    }
    // From here on the old picture is gone, so a record without a picture, or a fetch that gives
    // null, leaves the view empty with ShownPictureId at -1.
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
        ShownPictureId = id;
        ShownTypeName = images->fieldByName(QStringLiteral("Pic_Original_Ext"))->asString();
        ShownFileName = images->fieldByName(QStringLiteral("Pic_Original_FileName"))->asString();
        m_w.imgMain->setImage(picture->raster().toImage());   // the third status panel follows
        // When zoomed in beyond 100%, the new picture starts at its top left corner instead of
        // keeping the old scroll offsets.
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
        popup = popupSmall;
        main = m_w.mainSmall;
    } else if (name == QLatin1String("medium")) {
        popup = popupMedium;
        main = m_w.mainMedium;
    } else if (name == QLatin1String("large")) {
        popup = popupLarge;
        main = m_w.mainLarge;
    }
    // An unknown name leaves the checks as they are but still reloads.
    if (popup) {
        for (QAction *a : {popupSmall, popupMedium, popupLarge, m_w.mainSmall, m_w.mainMedium,
                           m_w.mainLarge})
            a->setChecked(a == popup || a == main);
    }
    // Forgetting the shown id makes LoadShownPicture fetch again at the new resolution, even for
    // the same record.
    ShownPictureId = -1;
    LoadShownPicture();
}

void TViewerPane::dsImagesDataChange(TField *field)
{
    // A non-null field means one field changed within the record, not a move to another record.
    // Such changes, and any change during a save of everything, are ignored.
    if (field || (m_hooks.savingAll && m_hooks.savingAll()))
        return;
    // Nothing is loaded or cleared while a record is being inserted.
    if (m_data.fftbImages->state() == TDataSetState::Insert)
        return;
    // Without auto load the view is cleared, so it never shows the previous record's picture; the
    // Load item fetches the picture on demand.
    if (autoLoad())
        LoadShownPicture();
    else
        ClearShownPicture();
    // In the thumbnail view the selection follows the current record.
    if (m_hooks.thumbnailViewShown && m_hooks.thumbnailViewShown() && m_hooks.selectOnlyCurrent)
        m_hooks.selectOnlyCurrent();
    updateCommands();
}

void TViewerPane::mnuImageAutoLoadClick(QAction *item)
{
    // The clicked item has already turned its check; the other follows it.
    const bool on = item->isChecked();
    popupAutoLoad->setChecked(on);
    m_w.mainAutoLoad->setChecked(on);
    // Turning auto load off keeps the picture that is already shown.
    if (on)
        LoadShownPicture();
    updateCommands();
}

void TViewerPane::mnuLoadImageClick()
{
    LoadShownPicture();
    updateCommands();
}

void TViewerPane::checkSizeItems(QAction *popup, QAction *main)
{
    // Exactly the two given items end up checked, one in each menu.
    for (QAction *a : {popupAutoSize, popupFullSize, popupHalfSize, m_w.mainAutoSize, m_w.mainFullSize,
                       m_w.mainHalfSize})
        a->setChecked(a == popup || a == main);
}

void TViewerPane::mnuAutoSizeClick()
{
    checkSizeItems(popupAutoSize, m_w.mainAutoSize);
    // Auto size fits the picture to the view and puts the mouse back to panning.
    m_w.imgMain->setZoomMode(TImageScrollBox::ZoomMode::FullPage);
    m_w.imgMain->setMouseMode(TImageScrollBox::MouseMode::Drag);
    m_w.btnPan->setChecked(true);
    updateCommands();
}

void TViewerPane::mnuFullSizeClick()
{
    checkSizeItems(popupFullSize, m_w.mainFullSize);
    setPercent(100);
    updateCommands();
}

void TViewerPane::mnuHalfSizeClick()
{
    checkSizeItems(popupHalfSize, m_w.mainHalfSize);
    setPercent(50);
    updateCommands();
}

void TViewerPane::setPercent(double percent)
{
    // The percentage is set before the mode switches to Percent.
    m_w.imgMain->setZoomPercent(percent);
    m_w.imgMain->setZoomMode(TImageScrollBox::ZoomMode::Percent);
}

void TViewerPane::ZoomBy(double factor)
{
    if (!m_w.imgMain->hasPicture())
        return;
    popupAutoSize->setChecked(false);
    m_w.mainAutoSize->setChecked(false);
    // Example: at 300% a factor of 1.5 gives 450, which is clamped to 400; at 1.5% a factor of 0.5
    // gives 0.75, which is raised to 1.
    setPercent(std::clamp(m_w.imgMain->zoomPercent() * factor, 1.0, kMaxZoom));
    updateCommands();
}

void TViewerPane::btnZoomInClick()
{
    popupAutoSize->setChecked(false);
    m_w.mainAutoSize->setChecked(false);
    m_w.imgMain->setZoomMode(TImageScrollBox::ZoomMode::Percent);
    // The zoom-in button only arms the quick-select mouse mode; the zoom itself happens in
    // imgMainQuickSelect once a rectangle is drawn.
    m_w.imgMain->setMouseMode(TImageScrollBox::MouseMode::QuickSelect);
    m_w.btnZoomIn->setChecked(true);
    updateCommands();
}

void TViewerPane::imgMainQuickSelect(const QRect &rect)
{
    TBusyCursor busy;
    TImageScrollBox *view = m_w.imgMain;
    view->setZoomMode(TImageScrollBox::ZoomMode::Percent);
    const double z = view->zoomPercent();
    // The zoom applies only while the zoom-in button is checked and the rectangle has area;
    // otherwise the view just stays in Percent mode.
    if (m_w.btnZoomIn->isChecked() && rect.width() > 0 && rect.height() > 0) {
        const double cw = view->clientWidth(), ch = view->clientHeight();
        const double w = rect.width(), h = rect.height();
        // Takes the smaller of the two ratios, so the whole rectangle fits the client area.
        // Example: an 800x600 client and a 200x100 rectangle give ratios 4 and 6, so 4 is used,
        // and 100% becomes 400%.
        const double factor = (cw / w >= ch / h) ? ch / h : cw / w;
        // The result is truncated to a whole percent and capped at kMaxZoom.
        const double zoomed = std::min(std::trunc(z * factor), kMaxZoom);
        if (zoomed != z) {
            view->setZoomPercent(zoomed);
            // The rectangle's corner, scaled by the zoom change, becomes the scroll position.
            // Example: going from 100% to 400%, a left edge of 50 scrolls to 200.
            view->setHorizontalPosition(int(std::trunc(zoomed / z * rect.left())));
            view->setVerticalPosition(int(std::trunc(zoomed / z * rect.top())));
        }
    }
    updateCommands();
}

void TViewerPane::btnZoomOutClick()
{
    TImageScrollBox *view = m_w.imgMain;
    if (!view->hasPicture())
        return;
    const double z = view->zoomPercent();
    const int x = view->horizontalPosition(), y = view->verticalPosition();
    // This is the percentage at which the image's width just fills the client width, truncated.
    // Example: an 800-pixel client over a 2000-pixel image gives 40.
    const int fit = int(std::trunc(double(view->clientWidth()) / view->image().width() * 100.0));
    // Each step takes off a fifth, but never goes below the fit. Example: at 45% the step gives
    // 36, which is raised to 40.
    float next = float(z - z * 0.2);
    if (fit > next)
        next = float(fit);
    view->setZoomPercent(next);
    // The scroll positions scale by the same ratio, so the same part of the image stays at the top
    // left.
    view->setHorizontalPosition(int(std::trunc(next / z * x)));
    view->setVerticalPosition(int(std::trunc(next / z * y)));
    updateCommands();
}

void TViewerPane::btnPanClick()
{
    m_w.imgMain->setMouseMode(TImageScrollBox::MouseMode::Drag);
    m_w.btnPan->setChecked(true);
}

QString TViewerPane::percentText(float percent)
{
    // Uses up to 15 significant digits with no trailing zeros: 50 gives "50%" and 37.5 gives
    // "37.5%".
    return QString::number(double(percent), 'g', 15) + QLatin1Char('%');
}

QString TViewerPane::zoomText() const
{
    switch (m_w.imgMain->zoomMode()) {
    case TImageScrollBox::ZoomMode::FullPage: return tr("Auto zoom");
    case TImageScrollBox::ZoomMode::Percent: return percentText(float(m_w.imgMain->zoomPercent()));
    // Any other zoom mode gives an empty text.
    default: return {};
    }
}
