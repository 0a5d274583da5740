#include "platform/widgets/TImageScrollBox.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

TImageScrollBox::TImageScrollBox(QWidget *parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    updateCursor();
}

void TImageScrollBox::setImage(const QImage &image)
{
    m_pyramid.setSource(image);
    updateGeometry_();
    emit imageChanged();
}

void TImageScrollBox::clear()
{
    m_pyramid.setSource(QImage());
    updateGeometry_();
    emit imageChanged();
}

void TImageScrollBox::setZoomMode(ZoomMode mode)
{
    if (m_zoomMode == mode)
        return;
    m_zoomMode = mode;
    updateGeometry_();
}

double TImageScrollBox::zoomPercent() const
{
    if (m_zoomMode != ZoomMode::FullPage || !hasPicture())
        return m_percent;
    const double fx = 100.0 * clientWidth() / image().width();
    const double fy = 100.0 * clientHeight() / image().height();
    return std::min(fx, fy);
}

void TImageScrollBox::setZoomPercent(double percent)
{
    if (percent <= 0.1 || !hasPicture())
        return;
    if (m_zoomMode == ZoomMode::Percent && percent == m_percent)
        return;
    m_percent = percent;
    m_zoomMode = ZoomMode::Percent;
    updateGeometry_();
}

void TImageScrollBox::setMouseMode(MouseMode mode)
{
    m_mouseMode = mode;
    updateCursor();
}

int TImageScrollBox::horizontalPosition() const
{
    return horizontalScrollBar()->value();
}

int TImageScrollBox::verticalPosition() const
{
    return verticalScrollBar()->value();
}

void TImageScrollBox::setHorizontalPosition(int x)
{
    horizontalScrollBar()->setValue(x);
}

void TImageScrollBox::setVerticalPosition(int y)
{
    verticalScrollBar()->setValue(y);
}

QSize TImageScrollBox::displayedSize() const
{
    if (!hasPicture())
        return {};
    const double z = zoomPercent() / 100.0;
    return QSize(std::max(1, int(image().width() * z)), std::max(1, int(image().height() * z)));
}

QPoint TImageScrollBox::pictureOrigin() const
{
    const QSize shown = displayedSize();
    const int x = shown.width() < clientWidth() ? (clientWidth() - shown.width()) / 2 : -horizontalPosition();
    const int y = shown.height() < clientHeight() ? (clientHeight() - shown.height()) / 2 : -verticalPosition();
    return QPoint(x, y);
}

void TImageScrollBox::updateGeometry_()
{
    const QSize shown = displayedSize();
    if (m_zoomMode == ZoomMode::FullPage || shown.isEmpty()) {
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
    }
    // The ranges are set twice: showing one scroll bar narrows the room for the other.
    for (int pass = 0; pass < 2 && !shown.isEmpty() && m_zoomMode != ZoomMode::FullPage; ++pass) {
        horizontalScrollBar()->setRange(0, std::max(0, shown.width() - clientWidth()));
        horizontalScrollBar()->setPageStep(clientWidth());
        verticalScrollBar()->setRange(0, std::max(0, shown.height() - clientHeight()));
        verticalScrollBar()->setPageStep(clientHeight());
    }
    viewport()->update();
}

void TImageScrollBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const QRect picture(pictureOrigin(), displayedSize());
    // The background only around an opaque picture; under one with alpha as well.
    const QRegion background = image().hasAlphaChannel() ? QRegion(exposed) : QRegion(exposed).subtracted(picture);
    for (const QRect &r : background)
        painter.fillRect(r, palette().window());
    if (hasPicture())
        drawPicture(painter, exposed & picture);
    if (m_pressed && m_mouseMode == MouseMode::QuickSelect) {
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(QRect(m_pressPos, m_currentPos).normalized());
    }
}

void TImageScrollBox::drawPicture(QPainter &painter, const QRect &area)
{
    if (area.isEmpty())
        return;
    // The picture is always drawn whole and at the same place, clipped to the area: the
    // painter fetches only the pixels under the clip, and a pixel's colour depends on its
    // place alone, so a strip painted after a scroll joins its neighbours seamlessly.
    const QSize shown = displayedSize();
    const double sx = double(shown.width()) / image().width();
    const double sy = double(shown.height()) / image().height();
    // On a screen of more device pixels than logical ones the level is chosen for the
    // device pixels, so the reduction is no coarser than what the screen shows.
    int k = m_pyramid.levelFor(std::max(sx, sy) * viewport()->devicePixelRatioF());
    const QImage *level = &m_pyramid.level(k);
    if (level->isNull()) {
        k = 0;
        level = &image();
    }
    // A pixel of level k covers 2^k picture pixels each way, the last ones partly past
    // the picture's edge: the level is drawn that large and clipped to the picture.
    const double step = std::ldexp(1.0, k);
    const QRectF target(pictureOrigin(), QSizeF(level->width() * step * sx, level->height() * step * sy));
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, sx < 1.0 || sy < 1.0);
    painter.drawImage(target, *level);
    painter.restore();
}

void TImageScrollBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGeometry_();
}

void TImageScrollBox::scrollContentsBy(int dx, int dy)
{
    // What stays in view moves on screen; only the uncovered strips are painted. A rubber
    // band in progress is drawn in viewport coordinates, so then all is painted again.
    if (m_pressed && m_mouseMode == MouseMode::QuickSelect)
        viewport()->update();
    else
        viewport()->scroll(dx, dy);
}

void TImageScrollBox::updateCursor()
{
    viewport()->setCursor(m_mouseMode == MouseMode::Drag ? (m_pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor)
                                                         : Qt::CrossCursor);
}

QRect TImageScrollBox::rubberBandRect() const
{
    // In displayed picture coordinates, clamped to the picture.
    const QPoint origin = pictureOrigin();
    const QPoint scroll(horizontalPosition(), verticalPosition());
    const QSize shown = displayedSize();
    const QPoint offset(origin.x() > 0 ? -origin.x() : scroll.x(), origin.y() > 0 ? -origin.y() : scroll.y());
    // left/top inclusive, right/bottom exclusive: the width is right - left.
    const int left = std::clamp(std::min(m_pressPos.x(), m_currentPos.x()) + offset.x(), 0, shown.width());
    const int right = std::clamp(std::max(m_pressPos.x(), m_currentPos.x()) + offset.x(), 0, shown.width());
    const int top = std::clamp(std::min(m_pressPos.y(), m_currentPos.y()) + offset.y(), 0, shown.height());
    const int bottom = std::clamp(std::max(m_pressPos.y(), m_currentPos.y()) + offset.y(), 0, shown.height());
    return QRect(left, top, right - left, bottom - top);
}

QRect TImageScrollBox::bandOutline() const
{
    // The rubber band's pixels, with room for the pen, in viewport coordinates.
    if (m_mouseMode != MouseMode::QuickSelect)
        return {};
    return QRect(m_pressPos, m_currentPos).normalized().adjusted(-1, -1, 2, 2);
}

void TImageScrollBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !hasPicture()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressPos = m_currentPos = event->position().toPoint();
    m_pressScroll = QPoint(horizontalPosition(), verticalPosition());
    updateCursor();
}

void TImageScrollBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QRect before = bandOutline();
    m_currentPos = event->position().toPoint();
    if (m_mouseMode == MouseMode::Drag) {
        // The scroll bars move the picture and paint what they uncover.
        const QPoint moved = m_currentPos - m_pressPos;
        setHorizontalPosition(m_pressScroll.x() - moved.x());
        setVerticalPosition(m_pressScroll.y() - moved.y());
    } else {
        viewport()->update(before | bandOutline());
    }
}

void TImageScrollBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QRect before = bandOutline();
    m_currentPos = event->position().toPoint();
    m_pressed = false;
    updateCursor();
    viewport()->update(before);
    if (m_mouseMode == MouseMode::QuickSelect) {
        const QRect r = rubberBandRect();
        if (r.width() > 0 && r.height() > 0)
            emit quickSelect(r);
    }
}
