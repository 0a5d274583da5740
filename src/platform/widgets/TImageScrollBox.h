#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>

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
class TImageScrollBox : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum class ZoomMode { Original, FullPage, FitWidth, FitHeight, Percent, FitToPage };
    enum class MouseMode { Drag, QuickSelect };

    explicit TImageScrollBox(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    bool hasPicture() const { return !m_image.isNull(); }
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

signals:
    void quickSelect(const QRect &rect);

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

    QImage m_image;
    QPixmap m_scaled;        // the picture at its displayed size
    ZoomMode m_zoomMode = ZoomMode::FullPage;
    double m_percent = 100.0;
    MouseMode m_mouseMode = MouseMode::Drag;
    bool m_pressed = false;
    QPoint m_pressPos;
    QPoint m_pressScroll;
    QPoint m_currentPos;
};
