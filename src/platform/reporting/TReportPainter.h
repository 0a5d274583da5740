#pragma once

#include <QPainter>
#include <QSizeF>

#include <memory>

class QPagedPaintDevice;
struct TPreparedPage;
struct TPreparedItem;

// Draws prepared pages. The preview, the printer and PDF files all go through
// paintPage(), so what is printed is what the preview showed.
class TReportPainter
{
public:
    // Draws one page on `painter`, whose device has its origin at the paper's top-left
    // corner, `pixelsPerMm` device pixels to the millimetre.
    static void paintPage(QPainter &painter, const TPreparedPage &page, double pixelsPerMm);
    static void paintItem(QPainter &painter, const TPreparedItem &item, double pixelsPerMm);

    // Pages one after the other on a paged device (a printer or a PDF writer).
    explicit TReportPainter(QPagedPaintDevice &device);
    ~TReportPainter();
    TReportPainter(const TReportPainter &) = delete;
    TReportPainter &operator=(const TReportPainter &) = delete;
    // False when the device could not be started.
    bool isActive() const;
    void addPage(const TPreparedPage &page);
    // Finishes the device; false when it failed.
    bool end();
    int pagesDrawn() const { return m_pages; }

private:
    QPagedPaintDevice &m_device;
    std::unique_ptr<QPainter> m_painter;
    double m_pixelsPerMm = 0;
    int m_pages = 0;
};
