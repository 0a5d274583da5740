/*
 * Runs the export and make-cd commands, which share one pipeline. The arguments are parsed into
 * Options, checked with CliServer, and then the destination folder is prepared. The source is
 * opened through TMainData, and the category include and exclude filter is applied to its
 * pictures. TDatabaseCopy then copies everything into the destination. For make-cd the Kinscope
 * program, the start files and a web album are added as well. Bad arguments exit with 2 and print
 * the usage text, other failures exit with 1, and success exits with 0.
 */
#include "CliShare.h"
#include "CliLineProgress.h"
#include "CliPrompter.h"
#include "CliServer.h"

#include "catalogue/CategorySelection.h"
#include "catalogue/TCDImage.h"
#include "catalogue/TWebAlbum.h"
#include "catalogue/TDatabaseCopy.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/TDatabase.h"
#include "platform/system/FileFacts.h"
#include "platform/system/Progress.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace CliShare {

namespace {

// Translates in the "CliShare" context. `n` picks the plural form wherever a text holds %n.
QString tr(const char *text, const char *disambiguation = nullptr, int n = -1)
{
    return QCoreApplication::translate("CliShare", text, disambiguation, n);
}

// One command's parsed arguments. fullscreen and slideshow start true and can only be switched off
// by make-cd's flags.
struct Options
{
    QString folder, server, database, dest, sort, program;
    QByteArray trustedFingerprint;
    QList<qint32> include, exclude;
    bool withContacts = false;
    bool withLocation = false;
    bool fullscreen = true;
    bool slideshow = true;
};

// Options may appear anywhere among the arguments. When `cd` is false the make-cd-only flags are
// not matched, so they fall through to "unknown option".
bool parse(const QStringList &args, bool cd, Options &o, QString &problem)
{
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the next argument as the option's value and skips past it. For example, a trailing
        // "--sort" sets "--sort needs a value".
        const auto value = [&](QString &into) {
            if (i + 1 >= args.size()) {
                problem = tr("%1 needs a value").arg(a);
                return false;
            }
            into = args[++i];
            return true;
        };
        const auto id = [&](QList<qint32> &into) {
            QString text;
            if (!value(text))
                return false;
            bool ok = false;
            // Rejects non-numbers, 0 and negatives. Repeated --include or --exclude options
            // append, and duplicates are kept.
            const int n = text.toInt(&ok);
            if (!ok || n <= 0) {
                problem = tr("%1 needs a category id (a positive number)").arg(a);
                return false;
            }
            into.append(n);
            return true;
        };
        bool ok = true;
        if (a == QLatin1String("--server"))
            ok = value(o.server);
        else if (a == QLatin1String("--database"))
            ok = value(o.database);
        else if (a == QLatin1String("--trust-fingerprint")) {
            QString text;
            // Fails when the value is missing or the fingerprint does not parse. In the second
            // case fingerprintOption has already written `problem`.
            ok = value(text) && !(o.trustedFingerprint = CliServer::fingerprintOption(text, problem)).isEmpty();
        } else if (a == QLatin1String("--include"))
            ok = id(o.include);
        else if (a == QLatin1String("--exclude"))
            ok = id(o.exclude);
        else if (a == QLatin1String("--sort"))
            ok = value(o.sort);
        else if (a == QLatin1String("--with-contacts"))
            o.withContacts = true;
        else if (a == QLatin1String("--with-location"))
            o.withLocation = true;
        else if (cd && a == QLatin1String("--no-fullscreen"))
            o.fullscreen = false;
        else if (cd && a == QLatin1String("--no-slideshow"))
            o.slideshow = false;
        else if (cd && a == QLatin1String("--program"))
            ok = value(o.program);
        else if (a.startsWith(QLatin1String("--"))) {
            // Only arguments starting with "--" count as options. A single-dash argument becomes
            // positional.
            problem = tr("unknown option %1").arg(a);
            return false;
        } else
            positional << a;
        if (!ok)
            return false;
    }
    if (!CliServer::takeSourceAndTarget(o.server, o.database, o.trustedFingerprint, positional, tr("the new folder"),
                                        &o.folder, &o.dest, problem))
        return false;
    // Checked after the loop, so the order of the arguments does not matter. An empty sort leaves
    // the database's own order.
    if (!o.sort.isEmpty() && o.sort != QLatin1String("Date") && o.sort != QLatin1String("Title") &&
        o.sort != QLatin1String("Submitted")) {
        problem = tr("--sort takes Date, Title or Submitted");
        return false;
    }
    return true;
}

QString usage(bool cd)
{
    return cd ? tr("usage: kinscope-cli make-cd FOLDER|--server HOST[:PORT] --database NAME [--trust-fingerprint SHA256] DEST\n"
                   "         [--include ID]... [--exclude ID]... [--sort Date|Title|Submitted]\n"
                   "         [--no-fullscreen] [--no-slideshow] [--with-contacts] [--with-location] [--program FILE]\n")
              : tr("usage: kinscope-cli export FOLDER|--server HOST[:PORT] --database NAME [--trust-fingerprint SHA256] DEST\n"
                   "         [--include ID]... [--exclude ID]... [--sort Date|Title|Submitted]\n"
                   "         [--with-contacts] [--with-location]\n");
}

// Opens the source as the window would and lists its pictures as the options say.
bool openSource(TMainData &data, const Options &o, QList<TCatRec> &included, QList<TCatRec> &excluded,
                QTextStream &err)
{
    bool opened = false;
    if (o.server.isEmpty()) {
        // The database file is checked first so that the error can name the folder. The file's
        // read-only state is passed to OpenDatabase.
        const QString folder = FileFacts::withTrailingSeparator(QDir(o.folder).absolutePath());
        const QString file = TDatabase::localFilePath(folder);
        if (!QFileInfo::exists(file)) {
            err << tr("error: %1 holds no picture database").arg(QDir::toNativeSeparators(folder)) << '\n';
            return false;
        }
        opened = data.OpenDatabase(true, folder, FileFacts::isReadOnlyFile(file), false, QString(), 0);
    } else {
        opened = data.OpenDatabase(false, o.database, false, false, o.server, TTransport::TcpIp,
                                   CliServer::access(o.server, o.trustedFingerprint));
    }
    if (!opened) {
        err << tr("error: cannot open the source database") << '\n';
        return false;
    }
    if (!o.sort.isEmpty())
        data.SetSortOrder(o.sort);
    // Each id is looked up in the category table, and the first unknown id stops the command. Each
    // found id is recorded with its Description, in the order it was given.
    for (auto [ids, list] : {std::pair{&o.include, &included}, std::pair{&o.exclude, &excluded}}) {
        for (qint32 id : *ids) {
            if (!data.fftbCategoryLookupId->findKey({id})) {
                err << tr("error: there is no category with id %1").arg(id) << '\n';
                return false;
            }
            list->append(TCatRec{id, data.fftbCategoryLookupId->fieldByName(QStringLiteral("Description"))->asString()});
        }
    }
    // The pictures are filtered only when some id was given.
    if (!o.include.isEmpty() || !o.exclude.isEmpty())
        CategorySelection::Apply(*data.fftbImages, data.categoryCache(), included, excluded);
    return true;
}

QString describe(const EDatabaseError &e)
{
    // Gives the message alone, or "message (detail)" when there is a detail.
    return e.detail().isEmpty() ? e.message() : tr("%1 (%2)").arg(e.message(), e.detail());
}

int run(const QStringList &args, bool cd, QTextStream &out, QTextStream &err)
{
    Options o;
    QString problem;
    if (!parse(args, cd, o, problem)) {
        err << tr("error: %1").arg(problem) << "\n\n" << usage(cd);
        return 2;
    }
    QString program;
    // The program is checked before anything is written to the destination.
    if (cd) {
        // The window's program goes on the disc, not this companion.
        program = !o.program.isEmpty() ? o.program
                                       : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kinscope"));
        if (!QFileInfo(program).isFile())
            program = QStandardPaths::findExecutable(QStringLiteral("kinscope"));
        if (program.isEmpty() || !QFileInfo(program).isFile()) {
            err << tr("error: the Kinscope program was not found; name it with --program") << '\n';
            return 1;
        }
    }
    const QString dest = FileFacts::withTrailingSeparator(QDir(o.dest).absolutePath());
    // Only make-cd insists on a folder free of its own file names. Export may write into a folder
    // that already has content.
    if (const QStringList taken = cd ? TCDImage::TakenNames(dest) : QStringList(); !taken.isEmpty()) {
        err << tr("error: %1 already holds %2; a CD image is made in an empty or new folder")
                   .arg(QDir::toNativeSeparators(dest), taken.join(QStringLiteral(", ")))
            << '\n';
        return 1;
    }
    // Creates the whole path when it is missing.
    if (!QFileInfo(dest).isDir() && !QDir().mkpath(dest)) {
        err << tr("error: Could not create directory: %1").arg(QDir::toNativeSeparators(dest)) << '\n';
        return 1;
    }
    CliPrompter prompter(err);
    // The prompter answers every confirmation with No, so the catalogue never waits for input.
    TMainData data(prompter);
    data.setForCommandLine(true);
    // Database and standard exceptions thrown anywhere below are turned into exit code 1.
    try {
        QList<TCatRec> included, excluded;
        if (!openSource(data, o, included, excluded, err))
            return 1;
        // The location setting is passed negated, so locations are left out unless --with-location
        // is given.
        TDatabaseCopy copy(data, dest, TCopyOptions{o.withContacts, !o.withLocation});
        CliLineProgress progress(err);
        copy.run(&progress);
        const TDatabaseCopy::Counts &n = copy.counts();
        out << tr("Copied %1 pictures, %2 people, %3 events, %4 categories to %5")
                   .arg(n.pictures)
                   .arg(n.people)
                   .arg(n.events)
                   .arg(n.categories)
                   .arg(QDir::toNativeSeparators(dest))
            << '\n';
        if (cd) {
            TCDImage::Startup startup;
            startup.slideshow = o.slideshow;
            startup.fullscreen = o.fullscreen;
            // The category ids are mapped through the copy so that the start files refer to the
            // categories in the new database.
            startup.selectedCategories = !included.isEmpty() || !excluded.isEmpty();
            startup.included = copy.copiedCategories(included);
            startup.excluded = copy.copiedCategories(excluded);
            startup.sortName = data.GetSortOrder();
            // An empty return means the program was copied. Anything else is the failure text.
            if (const QString failed = TCDImage::CopyProgram(dest, program); !failed.isEmpty()) {
                err << tr("error: %1").arg(failed) << '\n';
                return 1;
            }
            TCDImage::WriteStartFiles(dest, startup);
            out << tr("Wrote Kinscope.exe, autorun.inf, Kinscope.sh and LINUX.txt") << '\n';
            TWebAlbum album(data, copy.pictures());
            album.write(dest, &progress);
            // The %n text takes its plural form from the number of pictures written.
            out << tr("Wrote the web album index.html with %n pictures", nullptr, album.picturesWritten()) << '\n';
            // Pictures that could not be read still appear in the album, and only a warning is
            // printed for them.
            if (album.picturesUnreadable() > 0)
                err << tr("warning: %n pictures are in the web album without their picture", nullptr,
                          album.picturesUnreadable())
                    << '\n';
        }
        data.CloseDatabase();
        return 0;
    } catch (const EDatabaseError &e) {
        err << tr("error: %1").arg(describe(e)) << '\n';
        return 1;
    } catch (const std::exception &e) {
        err << tr("error: %1").arg(QString::fromUtf8(e.what())) << '\n';
        return 1;
    }
}

} // namespace

// Both public entry points share `run` and differ only in `cd`.
int runExport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    return run(args, false, out, err);
}

int runMakeCd(const QStringList &args, QTextStream &out, QTextStream &err)
{
    return run(args, true, out, err);
}

} // namespace CliShare
