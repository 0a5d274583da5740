#pragma once

#include "platform/reporting/TPreparedReport.h"
#include "platform/reporting/TReportCallbackFeed.h"
#include "platform/reporting/TReportTemplate.h"
#include "reports/TReportDataSetFeed.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>

#include <memory>

class QPrinter;
class TDataSource;
class TMainData;
class TReport;
class TReportText;
class TTable;

// The report module: the four report templates and what feeds them from the live cursors
// of the catalogue module. The three picture reports print the records of the picture
// table as the picture list shows them (its category filter, its order); the people
// report prints every person in name order.
//
// A run walks the cursor from its first record to its end and then puts it back on the
// record that was current, so the person finds the list as they left it. Pictures are
// read when their page is drawn, from the stored medium copy (the thumbnail for the
// thumbnail sheet), so a report holds no more pictures than one page needs.
class TReportsData : public QObject
{
    Q_OBJECT

public:
    enum class Report { PhotoAlbumn, PhotoAlbumn4per, ImageThumbs, People };

    explicit TReportsData(TMainData &data, QObject *parent = nullptr);
    ~TReportsData() override;

    TMainData &mainData() const { return m_data; }
    const TReportTemplate &reportTemplate(Report which) const;
    // The template's title; the people list has none.
    QString title(Report which) const { return reportTemplate(which).title; }
    // The table whose records a report prints.
    TTable *walkedTable(Report which) const;

    // Every page of a report, for the preview. No pages when there is nothing to print.
    // Throws EReportError while the table has edits pending (the walk would save them).
    TPreparedReport prepare(Report which);
    // Writes a report to a PDF file page by page. Returns the number of pages; with
    // nothing to print it writes no file and returns 0. Throws EReportError.
    int exportPdf(Report which, const QString &path);

    // What a report says when there is nothing to print.
    static QString nothingToPrint(Report which);

    // -- the texts of the before-print rules
    // "July 4, 1976, Boston": the date with the full month name, then the location.
    static QString DateLocationText(const QVariant &date, const QVariant &location);
    // "Boston, MA  02134": city, state, then two blanks and the zip code.
    static QString CityStateZipText(const QVariant &city, const QVariant &state, const QVariant &zip);
    // "(617) 555-0123" from ten digits; empty when there is no number.
    static QString TelephoneText(const QVariant &phone);
    // "Mar 3, 1920 - Jun 1, 1990"; empty when both dates are missing.
    static QString BirthDatesText(const QVariant &birth, const QVariant &death);

    // -- components
    TDataSource *dsRptImages;
    TReportDataSetFeed frdbdsImages;
    TReportCallbackFeed frudbdsImages;
    TReportCallbackFeed frudbsPeople;
    TReportTemplate rptPhotoAlbumn;
    TReportTemplate rptPhotoAlbumn4per;
    TReportTemplate rptImageThumbs;
    TReportTemplate rptPeople;

    // -- handlers
    void rptPhotoAlbumnBeforePrint(TReportText &text, TReportBox &box);
    void rptPeopleBeforePrint(TReportText &text, TReportBox &box);
    bool rptPhotoAlbumnUserFunction(const QString &name, const QStringList &arguments, QString &result);
    void frudbdsImagesFirst();
    void frudbdsImagesNext();
    void frudbdsImagesPrior();
    bool frudbdsImagesCheckEOF();
    void frudbsPeopleFirst();
    void frudbsPeopleNext();
    void frudbsPeoplePrior();
    bool frudbsPeopleCheckEOF();

private:
    void setUpTemplates();
    std::unique_ptr<TReport> makeReport(Report which);
    // Runs `work` over the walked table with its controls quiet, and puts the table back
    // on the record that was current, also when `work` throws.
    template <typename Work>
    auto walk(Report which, Work work);

    TMainData &m_data;
};
