#pragma once

#include "platform/widgets/TImagePyramid.h"

#include <QAbstractScrollArea>
#include <QImage>

class QPainter;

// A scrolling picture view. The picture is centred when smaller than the view; scroll
// bars appear only when it is larger.
//
// Zoom modes: FullPage fits the whole picture into the view (enlarging small pictures);
// Percent shows it at zoomPercent(). Setting a zoom percent switches to Percent; a percent
// of 0.1 or less, any percent while there is no picture, and the current percent while in
// Percent mode are ignored.
//
// Mouse modes: Drag moves the picture with the mouse (open and closed hand cursors);
// QuickSelect lets the user drag a dotted rectangle and, on release, reports it through
// quickSelect() in displayed coordinates, clamped to the picture, when it is not empty.
//
// The view keeps the picture once and no copy scaled to the zoom: a paint draws only the
// exposed part of the viewport, the painter scaling just the picture's pixels under it.
// Reductions are drawn smoothly from the nearest reduced copy that is at least as large
// (see TImagePyramid), enlargements show the picture's pixels; so the memory held does not
// grow with the zoom, and resizing the view in FullPage mode scales nothing in advance.
class TImageScrollBox : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum class ZoomMode { Original, FullPage, FitWidth, FitHeight, Percent, FitToPage };
    enum class MouseMode { Drag, QuickSelect };

    explicit TImageScrollBox(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return m_pyramid.source(); }
    bool hasPicture() const { return !image().isNull(); }
    void clear();

    ZoomMode zoomMode() const { return m_zoomMode; }
    void setZoomMode(ZoomMode mode);
    // The zoom as displayed: the set percent, or the fitting one in FullPage.
    double zoomPercent() const;
    void setZoomPercent(double percent);
    MouseMode mouseMode() const { return m_mouseMode; }
    void setMouseMode(MouseMode mode);

    int clientWidth() const { return viewport()->width(); }
    int clientHeight() const { return viewport()->height(); }
    int horizontalPosition() const;
    int verticalPosition() const;
    void setHorizontalPosition(int x);
    void setVerticalPosition(int y);
    // The picture's displayed size and its top-left corner in the viewport.
    QSize displayedSize() const;
    QPoint pictureOrigin() const;
    // The reduced copies kept for reductions, and the bytes they hold.
    QList<QSize> reducedSizes() const { return m_pyramid.reducedSizes(); }
    qint64 reducedBytes() const { return m_pyramid.reducedBytes(); }

signals:
    void quickSelect(const QRect &rect);
    // The picture was replaced or cleared.
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateGeometry_();
    void updateCursor();
    QRect rubberBandRect() const;
    QRect bandOutline() const;
    void drawPicture(QPainter &painter, const QRect &area);

    TImagePyramid m_pyramid;
    ZoomMode m_zoomMode = ZoomMode::FullPage;
    double m_percent = 100.0;
    MouseMode m_mouseMode = MouseMode::Drag;
    bool m_pressed = false;
    QPoint m_pressPos;
    QPoint m_pressScroll;
    QPoint m_currentPos;
};
