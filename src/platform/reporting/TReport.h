#pragma once

#include "platform/reporting/TPreparedReport.h"
#include "platform/reporting/TReportTemplate.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPrinter;
class TReportFeed;
class TReportText;

// A banded report: a template, the feed of its master band and its hooks.
//
// Running it walks the feed from the first record to the end. For each record it prints
// the master band and then each child band, box by box: the before-print hook sees every
// text and picture box first (its lines, which it may replace, and the box, whose
// visibility and picture it may set); tags it left in place are replaced by a template
// variable's value or by the feed's field of that name, and a tag that names neither
// prints nothing. Growing text boxes wrap their words and grow downward, the boxes below
// them move down with them, and a stretchable band grows to hold them.
//
// A band that does not fit above the page footer goes to the next page column or the
// next page. A band taller than a whole page is cut at the footer. A feed without records
// gives no pages at all.
class TReport
{
    Q_DECLARE_TR_FUNCTIONS(TReport)

public:
    explicit TReport(TReportTemplate reportTemplate);

    const TReportTemplate &reportTemplate() const { return m_template; }
    TReportTemplate &reportTemplate() { return m_template; }
    QString title() const { return m_template.title; }

    void setFeed(TReportFeed *feed) { m_feed = feed; }

    // Called for each text and picture box of each band printed.
    std::function<void(TReportText &text, TReportBox &box)> onBeforePrint;
    // Called for a function named in a template expression with its arguments; returns
    // whether it knew the name and set `result`.
    std::function<bool(const QString &name, const QStringList &arguments, QString &result)> onUserFunction;
    // Decodes a picture read from a field of the feed; a null image for bytes it cannot
    // decode. Without it, Qt's own readers are used.
    std::function<QImage(const QByteArray &bytes)> decodePicture;

    // Lays out every page, handing each over as soon as it is complete. Returns the
    // number of pages.
    int run(const std::function<void(TPreparedPage &&page)> &pageDone);
    // Every page, kept for the preview.
    TPreparedReport prepare();
    // Writes the report to a PDF file page by page, holding no more than one page. Returns
    // the number of pages; a report without records writes no file and gives 0. Throws
    // EReportError when the file cannot be written.
    int exportPdf(const QString &path);
    // The same on a printer set up by the caller.
    int print(QPrinter &printer);

    // The value of a template expression for the feed's current record.
    QString evaluate(const QString &expression);

private:
    struct Band;
    Band layOutBand(const TReportBand &band);
    QString resolveTags(const QString &line);
    QString fieldText(const QString &name);
    std::function<QImage()> fieldPicture(const QString &name);

    TReportTemplate m_template;
    TReportFeed *m_feed = nullptr;
};
