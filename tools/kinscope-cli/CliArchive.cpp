/*
 * Runs the command-line export-archive and import-gedcom commands. Each takes exactly a database
 * folder and one more argument, opens the local catalogue through openLocal, runs TArchiveExport
 * or TGedcomImport and prints the counts on `out`, with errors and warnings on `err`. The exit
 * code is 2 for bad usage, 1 for a failure or for export warnings, and 0 otherwise; a database
 * error thrown along the way is caught and reported as a failure.
 */
#include "CliArchive.h"
#include "CliLineProgress.h"
#include "CliPrompter.h"

#include "catalogue/TArchiveExport.h"
#include "catalogue/TGedcomImport.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/TDatabase.h"
#include "platform/system/FileFacts.h"
#include "platform/system/Progress.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace CliArchive {

namespace {

QString tr(const char *text)
{
    // Translations are looked up in the "CliArchive" context.
    return QCoreApplication::translate("CliArchive", text);
}

QString describe(const EDatabaseError &e)
{
    // The detail is added in brackets only when there is one, as "message (detail)".
    return e.detail().isEmpty() ? e.message() : tr("%1 (%2)").arg(e.message(), e.detail());
}

// Two arguments, no options.
bool twoArguments(const QStringList &args, QString &first, QString &second, QString &problem)
{
    // Options are rejected before the count is checked, so ["a", "--force"] reports the unknown
    // option rather than the wrong number of arguments.
    for (const QString &a : args) {
        if (a.startsWith(QLatin1String("--"))) {
            problem = tr("unknown option %1").arg(a);
            return false;
        }
    }
    if (args.size() != 2) {
        problem = tr("give the database folder and one more argument");
        return false;
    }
    first = args[0];
    second = args[1];
    return true;
}

bool openLocal(TMainData &data, const QString &folderArg, bool forWriting, QTextStream &err)
{
    // The folder is made absolute before the database file's path is derived from it.
    const QString folder = FileFacts::withTrailingSeparator(QDir(folderArg).absolutePath());
    const QString file = TDatabase::localFilePath(folder);
    if (!QFileInfo::exists(file)) {
        err << tr("error: %1 holds no picture database").arg(QDir::toNativeSeparators(folder)) << '\n';
        return false;
    }
    // The file's read-only state is passed on to OpenDatabase; only a command that writes is
    // refused over it.
    const bool readOnly = FileFacts::isReadOnlyFile(file);
    if (forWriting && readOnly) {
        err << tr("error: %1 is read-only").arg(QDir::toNativeSeparators(folder)) << '\n';
        return false;
    }
    if (!data.OpenDatabase(true, folder, readOnly, false, QString(), -1)) {
        err << tr("error: cannot open the tables of %1").arg(QDir::toNativeSeparators(folder)) << '\n';
        return false;
    }
    return true;
}

} // namespace

int runExport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString folder, destArg, problem;
    if (!twoArguments(args, folder, destArg, problem)) {
        err << tr("error: %1").arg(problem) << "\n\n" << tr("usage: kinscope-cli export-archive FOLDER DEST\n");
        return 2;
    }
    const QString dest = FileFacts::withTrailingSeparator(QDir(destArg).absolutePath());
    // An existing folder is used as it is; otherwise mkpath creates it along with any missing
    // parents.
    if (!QFileInfo(dest).isDir() && !QDir().mkpath(dest)) {
        err << tr("error: Could not create directory: %1").arg(QDir::toNativeSeparators(dest)) << '\n';
        return 1;
    }
    CliPrompter prompter(err);
    TMainData data(prompter);
    data.setForCommandLine(true);
    try {
        // The database is opened for reading only, so a read-only catalogue can still be exported.
        if (!openLocal(data, folder, false, err))
            return 1;
        TArchiveExport archive(data, dest);
        CliLineProgress progress(err);
        archive.run(&progress);
        const TArchiveExport::Counts &n = archive.counts();
        for (const QString &line : archive.problems())
            err << tr("warning: %1").arg(line) << '\n';
        out << tr("Wrote %1 picture files, %2 people, %3 families and %4 events to %5")
                   .arg(n.pictures)
                   .arg(n.people)
                   .arg(n.families)
                   .arg(n.events)
                   .arg(QDir::toNativeSeparators(dest))
            << '\n';
        data.CloseDatabase();
        // The problems were printed as warnings, but any one of them still makes the exit code 1.
        return archive.problems().isEmpty() ? 0 : 1;
    } catch (const EDatabaseError &e) {
        err << tr("error: %1").arg(describe(e)) << '\n';
        return 1;
    }
}

int runImportGedcom(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString folder, file, problem;
    if (!twoArguments(args, folder, file, problem)) {
        err << tr("error: %1").arg(problem) << "\n\n" << tr("usage: kinscope-cli import-gedcom FOLDER FILE\n");
        return 2;
    }
    CliPrompter prompter(err);
    TMainData data(prompter);
    data.setForCommandLine(true);
    try {
        // An import needs a writable catalogue, so a read-only database file is refused.
        if (!openLocal(data, folder, true, err))
            return 1;
        TGedcomImport import(data);
        import.run(file);
        const TGedcomImport::Report &r = import.report();
        out << tr("Added %1 people and matched %2 already there; stored %3 parents; added %4 events (%5 already there)")
                   .arg(r.peopleAdded)
                   .arg(r.peopleMatched)
                   .arg(r.parentsSet)
                   .arg(r.eventsAdded)
                   .arg(r.eventsMatched)
            << '\n';
        // Lines the import did not take are listed on `out`, indented, and they leave the exit
        // code at 0.
        if (!r.notTaken.isEmpty()) {
            out << tr("Not taken:") << '\n';
            for (const QString &line : r.notTaken)
                out << "  " << line << '\n';
        }
        data.CloseDatabase();
        return 0;
    } catch (const EDatabaseError &e) {
        err << tr("error: %1").arg(describe(e)) << '\n' << tr("Nothing was imported.") << '\n';
        return 1;
    }
}

} // namespace CliArchive
