/*
 * Turns a report template and a feed into laid-out pages. run walks the feed record by record,
 * lays out each band through layOutBand, stacks the bands down the page columns between the top
 * margin and the footer, and hands each finished page to a callback. A box's text comes from the
 * before-print hook or from tags, which evaluate and resolveTags resolve against template
 * variables, user functions and feed fields. Text is measured once at a fixed resolution, so
 * prepared pages look the same in preview, PDF and print. prepare, exportPdf and print all run the
 * same layout and differ only in where each page goes.
 */
#include "platform/reporting/TReport.h"

#include "platform/reporting/EReportError.h"
#include "platform/reporting/TReportFeed.h"
#include "platform/reporting/TReportPainter.h"
#include "platform/reporting/TReportText.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Tolerance for comparing positions, so that rounding in sums of rects does not push a band that
// exactly fits into the next column, or drop a line that exactly fits.
constexpr double kEpsilon = 0.01;   // millimetres
// Text is laid out once, at this resolution, and drawn the same on every device.
constexpr double kLayoutDpi = 1200;
// About 0.0212 mm per layout pixel, so a box 50 mm wide is 50 / 0.0212 ≈ 2362 layout pixels wide.
constexpr double kMmPerLayoutPixel = 25.4 / kLayoutDpi;

// A 1×1 image that serves only as the paint device fonts are measured against. It is built once
// and shared by every measurement.
const QImage &layoutDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        // 1200 / 0.0254 rounds to 47244 dots per metre, the unit in which QImage keeps its
        // resolution.
        image.setDotsPerMeterX(int(std::lround(kLayoutDpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(kLayoutDpi / 0.0254)));
        return image;
    }();
    return device;
}

QFont boxFont(const QString &family, double size, bool bold)
{
    QFont font(family);
    // The style hint lets the font matcher fall back to a sans-serif face when the box's family is
    // not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(size);
    font.setBold(bold);
    return font;
}

// The lines a text takes in a box `width` millimetres wide: each paragraph on a line of
// its own, wrapped at word boundaries (or, for a word longer than the box, anywhere).
QStringList wrapText(const QStringList &paragraphs, const QFont &font, double width, bool wrap)
{
    QStringList lines;
    const double widthPx = width / kMmPerLayoutPixel;
    for (const QString &paragraph : paragraphs) {
        // Unwrapped boxes and empty paragraphs keep one line each, so an empty paragraph still
        // takes up a line's height.
        if (!wrap || paragraph.isEmpty()) {
            lines << paragraph;
            continue;
        }
        // The const_cast is needed only because QTextLayout takes a non-const paint device; the
        // layout only measures with it.
        QTextLayout layout(paragraph, font, const_cast<QImage *>(&layoutDevice()));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width is in layout pixels. QTextLayout breaks where the next word would pass it,
            // or inside a word too long for the box.
            line.setLineWidth(widthPx);
            QString text = paragraph.mid(line.textStart(), line.textLength());
            // Spaces at a break stay at the end of the line before it; dropping them keeps their
            // invisible width from shifting right-aligned and centred lines.
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1);
            lines << text;
        }
        layout.endLayout();
    }
    return lines;
}

// Formats a field value for a text box in the current locale; a null value gives an empty string.
QString valueText(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return QLocale().toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A date-time of exactly midnight is shown as a date alone, so dates stored as date-times
        // print without 00:00.
        return dt.time() == QTime(0, 0) ? QLocale().toString(dt.date(), QLocale::ShortFormat)
                                        : QLocale().toString(dt, QLocale::ShortFormat);
    }
    // Byte arrays never print as text; picture boxes read them through fieldPicture instead.
    case QMetaType::QByteArray:
        return {};
    default:
        return value.toString();
    }
}

// Splits the arguments of a function call at the commas outside quotes.
QStringList splitArguments(const QString &text)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    int depth = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A doubled quote inside a literal toggles twice and leaves the state unchanged, so
        // 'it''s' stays one argument.
        if (c == u'\'')
            quoted = !quoted;
        // Parentheses count only outside quotes, so the commas of a nested call stay with it: f(a,
        // g(b, c)) splits into "a" and "g(b, c)".
        if (!quoted && c == u'(')
            ++depth;
        if (!quoted && c == u')')
            --depth;
        if (!quoted && depth == 0 && c == u',') {
            parts << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // Empty text gives no arguments, but an empty last part after a comma is kept: "a," gives "a"
    // and "".
    if (!current.trimmed().isEmpty() || !parts.isEmpty())
        parts << current.trimmed();
    return parts;
}

} // namespace

// A laid-out band: its height in millimetres after any growth, and its items placed relative to
// the band's top-left corner.
struct TReport::Band
{
    double height = 0;
    QList<TPreparedItem> items;
};

TReport::TReport(TReportTemplate reportTemplate) : m_template(std::move(reportTemplate)) {}

// Empty when there is no feed or the feed has no field of that name, so an unknown tag prints
// nothing.
QString TReport::fieldText(const QString &name)
{
    if (!m_feed || !m_feed->hasField(name))
        return {};
    return valueText(m_feed->fieldValue(name));
}

// The feed's deferred reader and the decoder are captured by value, so the source still reads this
// record's bytes when the page is drawn after the feed has moved on. Empty bytes give a null
// picture, which prints as an empty frame.
std::function<QImage()> TReport::fieldPicture(const QString &name)
{
    if (!m_feed || !m_feed->hasField(name))
        return {};
    return [read = m_feed->deferredFieldValue(name), decode = decodePicture]() -> QImage {
        const QByteArray bytes = read().toByteArray();
        if (bytes.isEmpty())
            return {};
        return decode ? decode(bytes) : QImage::fromData(bytes);
    };
}

// Tries, in order: a function call, a quoted literal, text holding tags, a template variable, and
// last a feed field. For example 'a''b' gives a'b, and [Name] resolves the tag Name.
QString TReport::evaluate(const QString &expression)
{
    const QString e = expression.trimmed();
    static const QRegularExpression call(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\s*\\((.*)\\)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch m = call.match(e); m.hasMatch()) {
        QStringList arguments;
        // Each argument is evaluated as an expression of its own before the call, so nested calls
        // resolve innermost first.
        for (const QString &a : splitArguments(m.captured(2)))
            arguments << evaluate(a);
        QString result;
        if (onUserFunction && onUserFunction(m.captured(1), arguments, result))
            return result;
        // A function no hook knows gives an empty string, not the call's text.
        return {};
    }
    if (e.size() >= 2 && e.startsWith(u'\'') && e.endsWith(u'\''))
        return e.mid(1, e.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    if (e.size() >= 2 && e.startsWith(u'[') && e.endsWith(u']'))
        return resolveTags(e);
    // A variable's value is itself an expression and is evaluated again.
    if (const auto it = m_template.variables.constFind(e); it != m_template.variables.constEnd())
        return evaluate(*it);
    return fieldText(e);
}

QString TReport::resolveTags(const QString &line)
{
    // Only the template's own text comes here; what a tag stands for is put in as it is
    // and never read for tags again.
    static const QRegularExpression tag(QStringLiteral("\\[([^\\[\\]]+)\\]"));
    QString out;
    qsizetype from = 0;
    for (auto it = tag.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The text between the previous tag and this one is copied unchanged.
        out += line.mid(from, m.capturedStart() - from);
        const QString name = m.captured(1).trimmed();
        // A template variable takes precedence over a feed field of the same name.
        if (const auto var = m_template.variables.constFind(name); var != m_template.variables.constEnd())
            out += evaluate(*var);
        else
            out += fieldText(name);
        from = m.capturedEnd();
    }
    out += line.mid(from);
    return out;
}

// Lays out one band for the feed's current record. Each box gets its content and is measured; then
// the boxes below growing ones move down, and the band's height grows to match.
TReport::Band TReport::layOutBand(const TReportBand &band)
{
    Band out;
    out.height = band.height;
    struct Laid
    {
        TPreparedItem item;
        // The box's template height, kept so that how much the box grew can be measured after
        // layout.
        double originalHeight;
    };
    QList<Laid> laid;
    static const QRegularExpression wholeTag(QStringLiteral("^\\[([^\\[\\]]+)\\]$"));
    for (const TReportBox &templateBox : band.boxes) {
        // A copy, so the hook can change visibility, picture or size for this record without
        // changing the template for the next one.
        TReportBox box = templateBox;
        TPreparedItem item;
        item.kind = box.kind;
        item.rect = box.rect;
        item.lineWidth = box.lineWidth;
        if (box.kind == TReportBoxKind::Line) {
            // Line boxes skip the hook and are never hidden.
            laid.append({item, box.rect.height()});
            continue;
        }
        TReportText text(box.lines);
        if (onBeforePrint)
            onBeforePrint(text, box);
        // A hidden box is dropped entirely, so it neither prints nor pushes the boxes below it.
        if (!box.visible)
            continue;
        if (box.kind == TReportBoxKind::Picture) {
            item.picture = box.picture;
            item.pictureSource = box.pictureSource;
            // The picture comes from a feed field only when neither the hook nor the template gave
            // one and the box's first line is a single tag such as [Photo]. It is then read when
            // the page is drawn.
            if (item.picture.isNull() && !item.pictureSource && !text.contentSet()) {
                if (const QRegularExpressionMatch m = wholeTag.match(text.first().trimmed()); m.hasMatch())
                    item.pictureSource = fieldPicture(m.captured(1).trimmed());
            }
            laid.append({item, box.rect.height()});
            continue;
        }
        QStringList paragraphs;
        // Text whose content was set is printed as given, without resolving tags.
        if (text.contentSet()) {
            paragraphs = text.lines();
        } else {
            for (const QString &line : text.lines()) {
                QString resolved = resolveTags(line);
                // Every line-ending style becomes \n, so a field value with embedded line breaks
                // splits into separate paragraphs.
                resolved.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                resolved.replace(QLatin1Char('\r'), QLatin1Char('\n'));
                paragraphs << resolved.split(QLatin1Char('\n'));
            }
        }
        const QFont font = boxFont(box.fontFamily, box.fontSize, box.bold);
        const QFontMetricsF metrics(font, const_cast<QImage *>(&layoutDevice()));
        item.fontFamily = box.fontFamily;
        item.fontSize = box.fontSize;
        item.bold = box.bold;
        item.alignment = box.alignment;
        // Line pitch in millimetres: a line spacing of 200 layout pixels, for example, gives 200 ×
        // 0.0212 ≈ 4.23 mm.
        item.lineHeight = metrics.lineSpacing() * kMmPerLayoutPixel;
        item.lines = wrapText(paragraphs, font, box.rect.width(), box.wordWrap);
        // A box of one empty line prints nothing.
        if (item.lines.size() == 1 && item.lines.first().isEmpty())
            item.lines.clear();
        const double natural = item.lines.size() * item.lineHeight;
        // Only a growing box in a stretchable band gets taller. It never shrinks below its
        // template height, so its growth is never negative.
        if (box.grows && band.stretch) {
            item.rect.setHeight(std::max(box.rect.height(), natural));
        } else {
            const int fits = std::max(1, int(std::floor(box.rect.height() / item.lineHeight + kEpsilon)));
            if (item.lines.size() > fits)
                item.lines = item.lines.mid(0, fits);
        }
        laid.append({item, box.rect.height()});
    }

    // A box that grew pushes down the boxes beneath it (those it overlaps across), and
    // they push theirs; the band grows by the most any box moved or grew.
    QList<int> order(laid.size());
    // Box indices ordered by top edge; the stable sort keeps template order among boxes with the
    // same top.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return laid[a].item.rect.top() < laid[b].item.rect.top(); });
    QList<double> shift(laid.size(), 0.0);
    double grown = 0;
    // Each box moves by the largest shift-plus-growth among the boxes above it that it overlaps
    // horizontally, so pushes chain downward. Example: A at top 0 is 5 mm tall and grows to 12 mm;
    // B at top 6 beneath it moves 7 mm and grows 3 mm itself. grown is then 10, and a stretchable
    // band of 20 mm becomes 30 mm.
    for (int oi = 0; oi < order.size(); ++oi) {
        const int b = order[oi];
        const QRectF rb = laid[b].item.rect;
        for (int oj = 0; oj < oi; ++oj) {
            const int a = order[oj];
            const QRectF ra = laid[a].item.rect;
            const double aBottom = ra.top() + laid[a].originalHeight;
            const double aGrowth = ra.height() - laid[a].originalHeight;
            // A box counts as above only if its template bottom is at or above b's top and their
            // horizontal ranges overlap by more than the epsilon. Boxes that merely touch side by
            // side do not push each other.
            if (aBottom <= rb.top() + kEpsilon && ra.left() < rb.right() - kEpsilon &&
                rb.left() < ra.right() - kEpsilon)
                shift[b] = std::max(shift[b], shift[a] + aGrowth);
        }
        grown = std::max(grown, shift[b] + rb.height() - laid[b].originalHeight);
    }
    for (int i = 0; i < laid.size(); ++i) {
        laid[i].item.rect.translate(0, shift[i]);
        out.items << std::move(laid[i].item);
    }
    if (band.stretch)
        out.height += grown;
    return out;
}

// Without a feed, or with an empty one, no page is made and pageDone is never called.
int TReport::run(const std::function<void(TPreparedPage &&)> &pageDone)
{
    if (!m_feed)
        return 0;
    m_feed->first();
    if (m_feed->eof())
        return 0;

    const TReportPage &pg = m_template.page;
    const TReportBand &master = m_template.master;
    const double top = pg.margins.top();
    // The footer ends at the bottom margin, so bands may fill the page down to this y.
    const double footerTop = pg.paper.height() - pg.margins.bottom() - m_template.footer.height;

    TPreparedPage page;
    int pages = 0;
    int column = 0;
    double y = top;

    // Moves a band's items from band coordinates to page coordinates and into the page. The band
    // is left empty, so placing it twice adds nothing.
    auto place = [&](Band &band, double dx, double atY) {
        for (TPreparedItem &item : band.items) {
            item.rect.translate(dx, atY);
            page.items << std::move(item);
        }
        band.items.clear();
    };
    // The footer is laid out only when its page is finished, so its tags read whichever record the
    // feed is on at that moment. The counters then reset for a fresh page at the top margin.
    auto finishPage = [&] {
        Band footer = layOutBand(m_template.footer);
        place(footer, 0, footerTop);
        pageDone(std::move(page));
        page = TPreparedPage();
        ++pages;
        column = 0;
        y = top;
    };
    // Page columns fill from left to right; after the last one a new page begins.
    auto nextColumn = [&] {
        if (column + 1 < pg.columns) {
            ++column;
            y = top;
        } else {
            finishPage();
        }
    };
    // Horizontal offset of the current page column: with 90 mm columns and a 10 mm gap, column 1
    // starts 100 mm to the right of column 0.
    auto columnOffset = [&] { return column * (pg.columnWidth + pg.columnGap); };
    // A band taller than a whole page keeps what fits above the footer.
    auto cut = [&](Band &band, double room) {
        QList<TPreparedItem> kept;
        for (TPreparedItem &item : band.items) {
            // Items that start at or below the cut are dropped; those that cross it are clipped to
            // it.
            if (item.rect.top() >= room - kEpsilon)
                continue;
            if (item.rect.bottom() > room) {
                if (item.kind == TReportBoxKind::Text && item.lineHeight > 0) {
                    const int fits = int(std::floor((room - item.rect.top()) / item.lineHeight + kEpsilon));
                    if (fits <= 0)
                        continue;
                    if (fits < item.lines.size()) {
                        item.lines = item.lines.mid(0, fits);
                        item.lines.last() += QStringLiteral(" \u2026");
                    }
                }
                item.rect.setBottom(room);
            }
            kept << std::move(item);
        }
        band.items = std::move(kept);
        band.height = room;
    };
    auto fit = [&](Band &band) {
        // A band moves on only when it would cross the footer and the column is not already at its
        // top. At the top, moving would not help, so a band taller than a page is cut instead of
        // moving on forever.
        if (y + band.height > footerTop + kEpsilon && y > top + kEpsilon)
            nextColumn();
        // If the band is still too tall after moving, it is cut at the footer, which also limits
        // how far y advances.
        if (y + band.height > footerTop + kEpsilon)
            cut(band, footerTop - y);
    };
    auto printChildren = [&] {
        for (const TReportBand &child : m_template.children) {
            Band c = layOutBand(child);
            // An empty child band only keeps space after a record: where it does not fit,
            // it is left out rather than carried to the top of the next column.
            if (c.items.isEmpty() && y + c.height > footerTop + kEpsilon)
                continue;
            fit(c);
            place(c, columnOffset(), y);
            y += c.height;
        }
    };

    int bandColumn = 0;
    double rowTop = y;
    double rowHeight = 0;
    while (!m_feed->eof()) {
        Band m = layOutBand(master);
        // With side-by-side master bands, records fill a row of band columns. The row is fitted
        // once, on its first record, takes the height of its tallest band, and its children print
        // once, after its last record: with 3 band columns, records 1 to 3 share a row and the
        // children follow record 3.
        if (master.columns > 1) {
            if (bandColumn == 0) {
                fit(m);
                rowTop = y;
                rowHeight = 0;
            }
            rowHeight = std::max(rowHeight, m.height);
            // Each record's band goes at the page column's offset plus its own band column's
            // offset, all at the row's top.
            place(m, columnOffset() + bandColumn * (master.columnWidth + master.columnGap), rowTop);
            if (++bandColumn == master.columns) {
                bandColumn = 0;
                y = rowTop + rowHeight;
                printChildren();
            }
        } else {
            fit(m);
            place(m, columnOffset(), y);
            y += m.height;
            printChildren();
        }
        // The feed moves on only after the band and its children are laid out, because their tags
        // read the current record.
        m_feed->next();
    }
    // An unfinished last row still closes: y moves below it and its children print.
    if (bandColumn != 0) {
        y = rowTop + rowHeight;
        printChildren();
    }
    // The last page is always finished, so a feed with records always gives at least one page.
    finishPage();
    return pages;
}

TPreparedReport TReport::prepare()
{
    TPreparedReport report;
    report.title = m_template.title;
    report.paper = m_template.page.paper;
    // Keeps every page in memory, unlike exportPdf and print, which pass each page on as soon as
    // it is done.
    run([&](TPreparedPage &&page) { report.pages << std::move(page); });
    return report;
}

int TReport::exportPdf(const QString &path)
{
    // The file is made only once the first page is ready: an empty report writes none.
    std::unique_ptr<QSaveFile> file;
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<TReportPainter> out;
    const int pages = run([&](TPreparedPage &&page) {
        if (!out) {
            file = std::make_unique<QSaveFile>(path);
            // An exception thrown here leaves run through the callback. The QSaveFile is never
            // committed, so no partial file replaces an existing one at path.
            if (!file->open(QIODevice::WriteOnly))
                throw EReportError(tr("Cannot write %1: %2").arg(path, file->errorString()));
            writer = std::make_unique<QPdfWriter>(file.get());
            TPreparedReport::setUpPdf(*writer, m_template.page.paper, m_template.title);
            out = std::make_unique<TReportPainter>(*writer);
            if (!out->isActive())
                throw EReportError(tr("Cannot write %1.").arg(path));
        }
        out->addPage(page);
    });
    if (!out)
        return 0;
    // The painter must finish before the writer is destroyed, and both before the commit, so the
    // PDF is complete when it replaces the file at path.
    const bool ended = out->end();
    out.reset();
    writer.reset();
    // A failed end or commit reports the save file's error, and the uncommitted file is discarded.
    if (!ended || !file->commit())
        throw EReportError(tr("Cannot write %1: %2").arg(path, file->errorString()));
    return pages;
}

int TReport::print(QPrinter &printer)
{
    std::unique_ptr<TReportPainter> out;
    const int pages = run([&](TPreparedPage &&page) {
        if (!out) {
            // The printer starts only at the first page, so a report without records never starts
            // a print job and returns 0 without an error.
            out = std::make_unique<TReportPainter>(printer);
            if (!out->isActive())
                throw EReportError(tr("The printer could not be started."));
        }
        out->addPage(page);
    });
    // Only a painter that was started needs ending.
    if (out && !out->end())
        throw EReportError(tr("The printer did not finish the report."));
    return pages;
}
