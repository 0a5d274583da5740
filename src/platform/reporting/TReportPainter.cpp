#include "platform/reporting/TReportPainter.h"

#include "platform/reporting/TPreparedReport.h"

#include <QFont>
#include <QPagedPaintDevice>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// Pictures go to the device at no more than this many pixels to the millimetre (300 dots
// to the inch): more only makes print files larger, never sharper on paper.
constexpr double kPictureMaxPixelsPerMm = 300.0 / 25.4;

QRectF onDevice(const QRectF &mm, double k)
{
    return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k);
}

void paintText(QPainter &painter, const TPreparedItem &item, double k)
{
    QFont font(item.fontFamily);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(item.fontSize);
    font.setBold(item.bold);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Each line was laid out once; every device draws the same lines at the same places.
    const int horizontal = int(item.alignment & Qt::AlignHorizontal_Mask);
    for (int i = 0; i < item.lines.size(); ++i) {
        const QRectF line(item.rect.x(), item.rect.y() + i * item.lineHeight, item.rect.width(), item.lineHeight);
        painter.drawText(onDevice(line, k), horizontal | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         item.lines[i]);
    }
}

void paintPicture(QPainter &painter, const TPreparedItem &item, double k)
{
    const QRectF box = onDevice(item.rect, k);
    const QImage picture = item.resolvedPicture();
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        // An empty frame says that a picture belongs here and could not be had.
        QPen pen(QColor(160, 160, 160));
        pen.setWidthF(0.2 * k);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        return;
    }
    // The whole picture in the box, keeping its aspect ratio, at the box's top-left corner.
    const double scale = std::min(box.width() / picture.width(), box.height() / picture.height());
    const QRectF target(box.topLeft(), QSizeF(picture.width() * scale, picture.height() * scale));
    const double limit = kPictureMaxPixelsPerMm / k;   // device pixels to picture pixels
    const QSize wanted(int(std::ceil(target.width() * limit)), int(std::ceil(target.height() * limit)));
    if (wanted.width() > 0 && wanted.height() > 0 && wanted.width() < picture.width() &&
        wanted.height() < picture.height())
        painter.drawImage(target, picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    else
        painter.drawImage(target, picture);
}

void paintLine(QPainter &painter, const TPreparedItem &item, double k)
{
    QPen pen(Qt::black);
    pen.setWidthF(std::max(item.lineWidth * k, 0.5));
    painter.setPen(pen);
    const QRectF r = onDevice(item.rect, k);
    painter.drawLine(r.topLeft(), QPointF(r.right(), r.top() + r.height()));
}

} // namespace

void TReportPainter::paintItem(QPainter &painter, const TPreparedItem &item, double pixelsPerMm)
{
    switch (item.kind) {
    case TReportBoxKind::Text:
        paintText(painter, item, pixelsPerMm);
        break;
    case TReportBoxKind::Picture:
        paintPicture(painter, item, pixelsPerMm);
        break;
    case TReportBoxKind::Line:
        paintLine(painter, item, pixelsPerMm);
        break;
    }
}

void TReportPainter::paintPage(QPainter &painter, const TPreparedPage &page, double pixelsPerMm)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const TPreparedItem &item : page.items)
        paintItem(painter, item, pixelsPerMm);
    painter.restore();
}

TReportPainter::TReportPainter(QPagedPaintDevice &device) : m_device(device)
{
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(&m_device))
        m_painter.reset();
    else
        m_pixelsPerMm = m_device.logicalDpiX() / 25.4;
}

TReportPainter::~TReportPainter()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

bool TReportPainter::isActive() const
{
    return m_painter && m_painter->isActive();
}

void TReportPainter::addPage(const TPreparedPage &page)
{
    if (!isActive())
        return;
    if (m_pages > 0)
        m_device.newPage();
    paintPage(*m_painter, page, m_pixelsPerMm);
    ++m_pages;
}

bool TReportPainter::end()
{
    if (!isActive())
        return false;
    return m_painter->end();
}
