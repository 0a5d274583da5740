#pragma once

#include "platform/reporting/TReportTemplate.h"

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;

// One thing drawn on a prepared page, in millimetres from the paper's top-left corner.
struct TPreparedItem
{
    TReportBoxKind kind = TReportBoxKind::Text;
    QRectF rect;

    // Text: the lines as laid out (wrapped), each `lineHeight` high from the top.
    QStringList lines;
    QString fontFamily;
    double fontSize = 10;
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    double lineHeight = 0;

    // Pictures: the picture, or the source that reads it when the page is drawn. A picture
    // box with neither, or whose source gives nothing, prints as an empty frame.
    QImage picture;
    std::function<QImage()> pictureSource;

    double lineWidth = 0.2;

    QImage resolvedPicture() const;
    QString text() const { return lines.join(QLatin1Char('\n')); }
};

struct TPreparedPage
{
    QList<TPreparedItem> items;
};

// The pages of a report as laid out, ready to be drawn again and again: in the preview at
// any zoom, on a printer, into a PDF file, or into a saved report. Pictures given as
// sources are read page by page while drawing, so a report of a thousand pictures holds
// none of them between pages.
class TPreparedReport
{
    Q_DECLARE_TR_FUNCTIONS(TPreparedReport)

public:
    QString title;
    QSizeF paper{215.9, 279.4};
    QList<TPreparedPage> pages;

    int pageCount() const { return int(pages.size()); }

    // The page drawn into an image `pixelsPerMm` pixels to the millimetre, white behind.
    QImage renderPage(int page, double pixelsPerMm) const;
    // Every page, or those from `fromPage` to `toPage` (1-based, inclusive) on a printer
    // set up by the caller. Throws EReportError when the printer cannot be started.
    void print(QPrinter &printer, int fromPage = 0, int toPage = 0) const;
    // Writes every page to a PDF file; the file is replaced only once it is complete.
    // Throws EReportError.
    void exportPdf(const QString &path) const;

    // Where `text` next occurs (without regard to case) after item `item` of page `page`,
    // wrapping round to the first page; false when nowhere. Pass item -1 to search a page
    // from its first item.
    bool find(const QString &text, int &page, int &item) const;

    // The page set-up every paged device of a report gets: the paper size exactly, no
    // margins of the device's own (the report's margins are in its layout).
    static void setUpPdf(class QPdfWriter &writer, QSizeF paper, const QString &title);
    static void setUpPrinter(QPrinter &printer, QSizeF paper);
};
