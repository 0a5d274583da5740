#include "platform/widgets/TImageScrollBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

TImageScrollBox::TImageScrollBox(QWidget *parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    updateCursor();
}

void TImageScrollBox::setImage(const QImage &image)
{
    m_image = image;
    updateGeometry_();
}

void TImageScrollBox::clear()
{
    m_image = QImage();
    m_scaled = QPixmap();
    updateGeometry_();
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
    if (m_zoomMode != ZoomMode::FullPage || m_image.isNull())
        return m_percent;
    const double fx = 100.0 * clientWidth() / m_image.width();
    const double fy = 100.0 * clientHeight() / m_image.height();
    return std::min(fx, fy);
}

void TImageScrollBox::setZoomPercent(double percent)
{
    if (percent <= 0.1 || m_image.isNull())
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
    if (m_image.isNull())
        return {};
    const double z = zoomPercent() / 100.0;
    return QSize(std::max(1, int(m_image.width() * z)), std::max(1, int(m_image.height() * z)));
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
    if (!m_image.isNull() && (m_scaled.size() != shown || m_scaled.isNull())) {
        const double z = zoomPercent() / 100.0;
        // Large reductions look better smoothed; enlargements show the pixels.
        m_scaled = QPixmap::fromImage(m_image.scaled(shown, Qt::IgnoreAspectRatio,
                                                     z < 1.0 ? Qt::SmoothTransformation : Qt::FastTransformation));
    }
    viewport()->update();
}

void TImageScrollBox::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().window());
    if (m_image.isNull())
        return;
    painter.drawPixmap(pictureOrigin(), m_scaled);
    if (m_pressed && m_mouseMode == MouseMode::QuickSelect) {
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(QRect(m_pressPos, m_currentPos).normalized());
    }
}

void TImageScrollBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGeometry_();
}

void TImageScrollBox::scrollContentsBy(int, int)
{
    viewport()->update();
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

void TImageScrollBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_image.isNull()) {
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
    m_currentPos = event->position().toPoint();
    if (m_mouseMode == MouseMode::Drag) {
        const QPoint moved = m_currentPos - m_pressPos;
        setHorizontalPosition(m_pressScroll.x() - moved.x());
        setVerticalPosition(m_pressScroll.y() - moved.y());
    }
    viewport()->update();
}

void TImageScrollBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    m_currentPos = event->position().toPoint();
    m_pressed = false;
    updateCursor();
    viewport()->update();
    if (m_mouseMode == MouseMode::QuickSelect) {
        const QRect r = rubberBandRect();
        if (r.width() > 0 && r.height() > 0)
            emit quickSelect(r);
    }
}
