/*
 * Runs poppler's command-line tools and turns their output into pages of words. read() parses the
 * XHTML that `pdftotext -bbox` writes, opening a Page at each page element and adding every later
 * word element to the newest page, with all points converted to millimetres. The Page helpers then
 * search those words by exact text, and pageCount() takes the number from pdfinfo's Pages line.
 */
#include "PdfText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace PdfText {

namespace {
// A point is 1/72 inch and an inch is 25.4 mm, so a 595-point A4 width becomes about 209.9 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;
}

QString Page::text() const
{
    QStringList all;
    for (const Word &w : words)
        all << w.text;
    return all.join(QLatin1Char(' '));
}

QRectF Page::find(const QString &text) const
{
    for (const Word &w : words)
        if (w.text == text)
            return w.box;
    return {};
}

int Page::count(const QString &text) const
{
    int n = 0;
    for (const Word &w : words)
        n += w.text == text;
    return n;
}

QList<Page> read(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // A run past 120 s or a non-zero exit yields no pages at all rather than a partial list.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    QList<Page> pages;
    QXmlStreamReader xml(p.readAllStandardOutput());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            Page page;
            page.width = a.value(QLatin1String("width")).toDouble() * kMmPerPoint;
            page.height = a.value(QLatin1String("height")).toDouble() * kMmPerPoint;
            pages << page;
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            Word w;
            const double x0 = a.value(QLatin1String("xMin")).toDouble(), y0 = a.value(QLatin1String("yMin")).toDouble();
            const double x1 = a.value(QLatin1String("xMax")).toDouble(), y1 = a.value(QLatin1String("yMax")).toDouble();
            w.box = QRectF(QPointF(x0, y0) * kMmPerPoint, QPointF(x1, y1) * kMmPerPoint);
            // The attributes were copied into `a` first, because readElementText() moves the
            // reader on to the word's end element.
            w.text = xml.readElementText();
            pages.last().words << w;
        }
    }
    return pages;
}

int pageCount(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    // Multiline mode lets ^ match at the start of any line, so the Pages line is found wherever
    // pdfinfo prints it.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pages.match(QString::fromLocal8Bit(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace PdfText
