/*
 * Puts a laid-out report on paper, into images and into PDF files, and searches its text. The PDF
 * and printer set-ups fix the paper size and portrait orientation with no margins, and
 * TReportPainter draws each TPreparedPage on the device. Failures are thrown as EReportError with
 * a message that can be shown as it stands.
 */
#include "platform/reporting/TPreparedReport.h"

#include "platform/reporting/EReportError.h"
#include "platform/reporting/TReportPainter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include <cmath>

QImage TPreparedItem::resolvedPicture() const
{
    // A picture held in the item comes first. Otherwise pictureSource, if set, makes one on
    // demand; with neither, the image is null.
    if (!picture.isNull())
        return picture;
    return pictureSource ? pictureSource() : QImage();
}

void TPreparedReport::setUpPdf(QPdfWriter &writer, QSizeF paper, const QString &title)
{
    // ExactMatch keeps the paper size exactly as given, even when it is no standard size, while
    // the printer set-up uses FuzzyMatch.
    writer.setPageLayout(QPageLayout(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    writer.setResolution(600);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Kinscope"));
}

void TPreparedReport::setUpPrinter(QPrinter &printer, QSizeF paper)
{
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    printer.setPageOrientation(QPageLayout::Portrait);
}

QImage TPreparedReport::renderPage(int page, double pixelsPerMm) const
{
    // Each side is the paper's millimetres times pixelsPerMm, at least 1 pixel: 210 × 297 mm at 4
    // px/mm gives 840 × 1188 pixels and 4000 dots per metre.
    const QSize size(std::max(1, int(std::lround(paper.width() * pixelsPerMm))),
                     std::max(1, int(std::lround(paper.height() * pixelsPerMm))));
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(pixelsPerMm * 1000)));
    image.setDotsPerMeterY(int(std::lround(pixelsPerMm * 1000)));
    image.fill(Qt::white);
    // A page number out of range yields a blank white page.
    if (page >= 0 && page < pages.size()) {
        QPainter painter(&image);
        TReportPainter::paintPage(painter, pages[page], pixelsPerMm);
    }
    return image;
}

void TPreparedReport::print(QPrinter &printer, int fromPage, int toPage) const
{
    // Page numbers are 1-based, and 0 or less means no bound. With 5 pages, 0 to 0 prints pages 1
    // to 5, and 2 to 99 prints pages 2 to 5.
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? std::min(toPage, pageCount()) - 1 : pageCount() - 1;
    TReportPainter out(printer);
    if (!out.isActive())
        throw EReportError(tr("The printer could not be started."));
    for (int p = first; p <= last; ++p)
        out.addPage(pages[p]);
    if (!out.end())
        throw EReportError(tr("The printer did not finish the report."));
}

void TPreparedReport::exportPdf(const QString &path) const
{
    // QSaveFile replaces the target only on commit, so a throw before it leaves any existing file
    // as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EReportError(tr("Cannot write %1: %2").arg(path, file.errorString()));
    {
        // The writer and painter are destroyed at the end of this block, which finishes the PDF
        // before the file is committed.
        QPdfWriter writer(&file);
        setUpPdf(writer, paper, title);
        TReportPainter out(writer);
        if (!out.isActive())
            throw EReportError(tr("Cannot write %1.").arg(path));
        for (const TPreparedPage &page : pages)
            out.addPage(page);
        if (!out.end())
            throw EReportError(tr("Cannot write %1.").arg(path));
    }
    if (!file.commit())
        throw EReportError(tr("Cannot write %1: %2").arg(path, file.errorString()));
}

bool TPreparedReport::find(const QString &text, int &page, int &item) const
{
    if (text.isEmpty() || pages.isEmpty())
        return false;
    int p = std::clamp(page, 0, pageCount() - 1);
    // A negative page starts the search before page 0's first item; otherwise it starts after the
    // given item. The loop runs pageCount() + 1 times, so the starting page comes round again and
    // its earlier items are searched last. With 3 pages, starting at page 1 item 4, the order is
    // page 1 from item 5, then page 2, page 0, and page 1 from item 0.
    int i = page < 0 ? -1 : item;
    // Every item is looked at once, starting after the one given and wrapping round.
    for (int step = 0; step <= pageCount(); ++step) {
        const QList<TPreparedItem> &items = pages[p].items;
        for (int k = i + 1; k < items.size(); ++k) {
            // Only text items match, and case is ignored.
            if (items[k].kind == TReportBoxKind::Text && items[k].text().contains(text, Qt::CaseInsensitive)) {
                page = p;
                item = k;
                return true;
            }
        }
        p = (p + 1) % pageCount();
        i = -1;
    }
    return false;
}
