/*
 * Runs the print command. It parses a report kind, the database source, the PDF path, and the
 * category and sort options into Options. It then opens the database read-only, checks the sort
 * name and category ids, and writes the report with TReportsData::exportPdf. Category options are
 * applied to a TCategoryFilter built over the same TMainData that TReportsData is given, the way
 * the window filters its picture list. It returns 2 for wrong arguments or an unknown sort order,
 * 1 for an unopenable database, an unknown category, an empty report or a caught error, and 0 once
 * pages are written.
 */
#include "CliPrint.h"
#include "CliPrompter.h"
#include "CliServer.h"

#include "catalogue/TMainData.h"
#include "categories/TCategoryFilter.h"
#include "engine/EDatabaseError.h"
#include "platform/reporting/EReportError.h"
#include "platform/settings/TSettingsStore.h"
#include "platform/system/FileFacts.h"
#include "platform/system/Prompter.h"
#include "reports/TReportsData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace CliPrint {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CliPrint", text);
}

QString usage()
{
    return tr("usage: kinscope-cli print album2|album6|thumbnails|people FOLDER OUT.pdf\n"
              "                          [--include ID]... [--exclude ID]... [--sort Date|Title|Submitted]\n"
              "       kinscope-cli print KIND --server HOST[:PORT] --database NAME [--trust-fingerprint SHA256] OUT.pdf [OPTIONS]\n");
}

// Holds the parsed command line. The report default is replaced by parse, which always sets it
// from the first argument.
struct Options
{
    TReportsData::Report report = TReportsData::Report::PhotoAlbumn;
    QString folder, server, database, output;
    QByteArray trustedFingerprint;
    // Filled by --include and --exclude in order; run checks every id against the category table.
    QList<TCatRec> included, excluded;
    QString sort;
};

// The first argument must be the report kind. After it every option takes exactly one value, and
// the bare arguments are left to takeSourceAndTarget to split into the folder and the PDF path.
bool parse(const QStringList &args, Options &o, QString &problem)
{
    if (args.isEmpty()) {
        problem = tr("no report given");
        return false;
    }
    const QString kind = args.first();
    // Each kind name maps to one report, and any other first argument is refused.
    if (kind == QLatin1String("album2"))
        o.report = TReportsData::Report::PhotoAlbumn;
    else if (kind == QLatin1String("album6"))
        o.report = TReportsData::Report::PhotoAlbumn4per;
    else if (kind == QLatin1String("thumbnails"))
        o.report = TReportsData::Report::ImageThumbs;
    else if (kind == QLatin1String("people"))
        o.report = TReportsData::Report::People;
    else {
        problem = tr("unknown report %1").arg(kind);
        return false;
    }
    QStringList positional;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a.startsWith(QLatin1String("--"))) {
            // The value is checked before the option name is known, so an unknown option in last
            // place is reported as needing a value.
            if (i + 1 >= args.size()) {
                problem = tr("%1 needs a value").arg(a);
                return false;
            }
            const QString value = args[++i];
            if (a == QLatin1String("--include") || a == QLatin1String("--exclude")) {
                bool ok = false;
                const int id = value.toInt(&ok);
                if (!ok || id <= 0) {
                    problem = tr("%1 needs a category id (a positive number)").arg(a);
                    return false;
                }
                (a == QLatin1String("--include") ? o.included : o.excluded) << TCatRec{id, {}};
            } else if (a == QLatin1String("--sort")) {
                // The sort name is not checked here; run checks it once the database is open.
                o.sort = value;
            } else if (a == QLatin1String("--server")) {
                o.server = value;
            } else if (a == QLatin1String("--database")) {
                o.database = value;
            } else if (a == QLatin1String("--trust-fingerprint")) {
                o.trustedFingerprint = CliServer::fingerprintOption(value, problem);
                if (o.trustedFingerprint.isEmpty())
                    return false;
            } else {
                problem = tr("unknown option %1").arg(a);
                return false;
            }
        } else {
            positional << a;
        }
    }
    // CliServer::takeSourceAndTarget splits the positional arguments between the folder and the
    // PDF path, given the server options, and sets the problem when they do not fit.
    return CliServer::takeSourceAndTarget(o.server, o.database, o.trustedFingerprint, positional, tr("the PDF file"),
                                          &o.folder, &o.output, problem);
}

} // namespace

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    Options o;
    QString problem;
    if (!parse(args, o, problem)) {
        err << tr("error: %1").arg(problem) << '\n' << usage();
        return 2;
    }
    CliPrompter prompter(err);
    TMainData data(prompter);
    data.setForCommandLine(true);
    try {
        bool opened = false;
        // Without a server, the folder must hold a database file before opening is tried.
        if (o.server.isEmpty()) {
            const QString folder = FileFacts::withTrailingSeparator(QDir(o.folder).absolutePath());
            if (!QFileInfo::exists(TDatabase::localFilePath(folder))) {
                err << tr("error: %1 holds no picture database").arg(QDir::toNativeSeparators(folder)) << '\n';
                return 1;
            }
            // Printing writes nothing: the database is opened read-only.
            opened = data.OpenDatabase(true, folder, true, false, QString(), -1);
        } else {
            // A server database is opened with the same true flag in the place where the local
            // call passes its read-only flag, using access settings from CliServer::access.
            opened = data.OpenDatabase(false, o.database, true, false, o.server, TTransport::TcpIp,
                                       CliServer::access(o.server, o.trustedFingerprint));
        }
        if (!opened) {
            err << tr("error: cannot open the tables of the database") << '\n';
            return 1;
        }
        // An empty result from SetSortOrder means the name was not recognised. This is treated as
        // a usage error (2) even though it is detected after opening.
        if (!o.sort.isEmpty() && data.SetSortOrder(o.sort).isEmpty()) {
            err << tr("error: unknown sort order %1 (Date, Title or Submitted)").arg(o.sort) << '\n';
            return 2;
        }
        // Both lists are checked against the category table, so a wrong id in either stops the
        // command before printing.
        for (const QList<TCatRec> *list : {&o.included, &o.excluded})
            for (const TCatRec &c : *list)
                if (!data.fftbCategoryLookupId->findKey({c.id})) {
                    err << tr("error: there is no category with id %1").arg(c.id) << '\n';
                    return 1;
                }
        // The category filter of the picture list, as the window applies it.
        TSettingsStore store;
        TCategoryFilter filter(data, store, {});
        // Without --include or --exclude the filter is left as it was constructed.
        if (!o.included.isEmpty() || !o.excluded.isEmpty()) {
            filter.CategoryDisplayMode = TCategoryFilter::SelectedCategories;
            filter.IncludedCategories = o.included;
            filter.ExcludedCategories = o.excluded;
            filter.SetCategoryFilterActive(true);
        }
        TReportsData reports(data);
        // exportPdf returns the page count; 0 is reported with the report's own nothing-to-print
        // message and gives status 1.
        const int pages = reports.exportPdf(o.report, o.output);
        if (pages == 0) {
            err << TReportsData::nothingToPrint(o.report) << '\n';
            return 1;
        }
        // The singular and plural messages are chosen by hand, so 3 pages prints "3 pages written
        // to out.pdf".
        out << (pages == 1 ? tr("1 page written to %1").arg(QDir::toNativeSeparators(o.output))
                           : tr("%1 pages written to %2").arg(pages).arg(QDir::toNativeSeparators(o.output)))
            << '\n';
        return 0;
    } catch (const EDatabaseError &e) {
        err << tr("error: %1").arg(e.detail().isEmpty() ? e.message() : e.message() + QStringLiteral(" (") + e.detail() + QLatin1Char(')'))
            << '\n';
    } catch (const EReportError &e) {
        err << tr("error: %1").arg(e.message()) << '\n';
    }
    // Reached only after a caught exception; both exception kinds give status 1.
    return 1;
}

} // namespace CliPrint
