/*
 * Dispatches the commands of the command-line companion. The first argument picks a command, and
 * most commands are handed to their own namespaces with the remaining arguments; create, info and
 * start are handled here. create and info share one parser that turns the arguments into a Target,
 * which is either a local folder or a server and database with an optional trusted fingerprint.
 * Each of the three opens a TMainData in command-line mode with a ConsolePrompter, so catalogue
 * messages reach standard error and questions are answered No. Exit codes follow one pattern: 2
 * for usage errors, 1 for failures and 0 for success.
 */
#include "CliCommands.h"

#include "CliArchive.h"
#include "CliBackup.h"
#include "CliCheck.h"
#include "CliImport.h"
#include "CliPrint.h"
#include "CliServer.h"
#include "CliShare.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/TBackend.h"
#include "platform/system/FileFacts.h"
#include "platform/system/DataLocation.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace CliCommands {

namespace {

// Holds the full help text as one translated string under the CliCommands context. run writes it
// to standard output for --help or -h, and to standard error with status 2 when no arguments are
// given.
QString usage()
{
    return QCoreApplication::translate(
        "CliCommands",
        "Usage: kinscope-cli COMMAND [OPTIONS]\n"
        "\n"
        "The command-line companion of Kinscope, the family photo catalogue.\n"
        "\n"
        "Commands:\n"
        "  create FOLDER                               make a new local picture database in FOLDER\n"
        "                                              (refuses a folder that already holds one)\n"
        "  create --server HOST[:PORT] --database NAME create the catalogue tables in an existing,\n"
        "                                              empty PostgreSQL database\n"
        "  info FOLDER                                 open a local database and list its tables\n"
        "  info --server HOST[:PORT] --database NAME   open a server database and list its tables\n"
        "      --trust-fingerprint SHA256              with --server: trust the server's certificate\n"
        "                                              of this SHA-256 fingerprint although it does\n"
        "                                              not verify (a self-signed one)\n"
        "  start                                       open the default local database (the \"Data\"\n"
        "                                              folder beside a program in a folder of its own,\n"
        "                                              else in ~/.local/share/Kinscope), making it\n"
        "                                              when missing, and list its tables\n"
        "  import FOLDER [--category ID]... FILE|DIR...\n"
        "                                              add picture files (folders recursively) to the\n"
        "                                              local database in FOLDER, in the categories\n"
        "                                              given; one line per file: added (with the new\n"
        "                                              picture's id), skipped or failed\n"
        "  print album2|album6|thumbnails|people FOLDER OUT.pdf [--include ID]... [--exclude ID]...\n"
        "        [--sort Date|Title|Submitted]          print a report into a PDF file: the photo album\n"
        "                                              (2 or 6 a page), the thumbnail sheet or the\n"
        "                                              people list, of the pictures in at least one\n"
        "                                              included category and in no excluded one; a\n"
        "                                              server database with --server and --database\n"
        "  export FOLDER|--server HOST[:PORT] --database NAME DEST\n"
        "         [--include ID]... [--exclude ID]... [--sort Date|Title|Submitted]\n"
        "         [--with-contacts] [--with-location]\n"
        "                                              copy the pictures in the categories given\n"
        "                                              (all without --include/--exclude), with their\n"
        "                                              people, histories and categories, into a new\n"
        "                                              local database in DEST; people outside the\n"
        "                                              pictures go without address, phones, e-mail and\n"
        "                                              notes, and pictures without GPS data, unless asked\n"
        "  make-cd FOLDER|--server ... DEST [the options of export] [--no-fullscreen]\n"
        "         [--no-slideshow] [--program FILE]\n"
        "                                              the same copy, with the Kinscope program as\n"
        "                                              Kinscope.exe, autorun.inf and the Linux start\n"
        "                                              script Kinscope.sh, for a disc or a stick\n"
        "  export-archive FOLDER DEST                  write every picture as a file (pictures/), the\n"
        "                                              catalogue as catalogue.csv and catalogue.json,\n"
        "                                              and the family as GEDCOM (family.ged) into DEST\n"
        "  import-gedcom FOLDER FILE                   add the people, parents and events of a GEDCOM\n"
        "                                              5.5.1 file (UTF-8) to the local database in\n"
        "                                              FOLDER, matching people already there by names\n"
        "                                              and birth date; all or, on an error, nothing\n"
        "  check FOLDER|--server HOST[:PORT] --database NAME\n"
        "                                              read everything and change nothing: the\n"
        "                                              storage's own check, every stored picture\n"
        "                                              decodes, every reference names a record; one\n"
        "                                              line per problem, then a summary; exit status\n"
        "                                              0 only when the database is sound\n"
        "  backup FOLDER DEST                          a consistent copy of the local database in\n"
        "                                              FOLDER as a new database in DEST, also while\n"
        "                                              Kinscope has it open\n"
        "\n"
        "Server logins come from PostgreSQL's own sources: PGUSER, PGPASSWORD or the password\n"
        "file (~/.pgpass). Kinscope never stores or prints them. A server's certificate must\n"
        "verify for its name, or be the one trusted for it (in the settings or with\n"
        "--trust-fingerprint); nothing is sent to any other.\n");
}

// Messages of the catalogue go to standard error; questions are answered No.
class ConsolePrompter : public TPrompter
{
    // Gives the class its own tr, so its messages are translated under the ConsolePrompter
    // context.
    Q_DECLARE_TR_FUNCTIONS(ConsolePrompter)

public:
    explicit ConsolePrompter(QTextStream &err) : m_err(err) {}
    // The question is echoed to standard error with a note and false is returned, so any caller
    // that asks for confirmation gets No.
    bool confirm(const QString &question) override
    {
        m_err << tr("%1 (answered No)").arg(question) << '\n';
        return false;
    }
    void inform(const QString &text) override { m_err << text << '\n'; }
    void error(const QString &text) override { m_err << tr("error: %1").arg(text) << '\n'; }

private:
    // This is a reference, so the stream passed in must outlive the prompter; in this file both
    // live inside one command function.
    QTextStream &m_err;
};

// Describes where create or info acts: a local folder, or a server and database. parseTarget
// accepts only targets with exactly one of the two filled.
struct Target
{
    QString folder;
    QString server;
    QString database;
    // Empty unless --trust-fingerprint was given, and parseTarget accepts it only together with a
    // server.
    QByteArray trustedFingerprint;
    // The server field alone decides the kind of target; parseTarget ensures the database is set
    // whenever the server is.
    bool isServer() const { return !server.isEmpty(); }
};

// Parses "FOLDER" or "--server HOST --database NAME"; returns false with a message.
bool parseTarget(const QStringList &args, Target &target, QString &problem)
{
    // Arguments are read left to right. The first bare argument becomes the folder and a second
    // bare argument is refused.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--server") || a == QLatin1String("--database")) {
            // Checks that a following argument exists before taking it, so "info --server" alone
            // reports "--server needs a value".
            if (i + 1 >= args.size()) {
                problem = QCoreApplication::translate("CliCommands", "%1 needs a value").arg(a);
                return false;
            }
            (a == QLatin1String("--server") ? target.server : target.database) = args[++i];
        } else if (a == QLatin1String("--trust-fingerprint")) {
            if (i + 1 >= args.size()) {
                problem = QCoreApplication::translate("CliCommands", "%1 needs a value").arg(a);
                return false;
            }
            // An empty result is taken as a rejected fingerprint; the message in problem is left
            // to fingerprintOption.
            target.trustedFingerprint = CliServer::fingerprintOption(args[++i], problem);
            if (target.trustedFingerprint.isEmpty())
                return false;
        } else if (a.startsWith(QLatin1String("--"))) {
            problem = QCoreApplication::translate("CliCommands", "unknown option %1").arg(a);
            return false;
        } else if (target.folder.isEmpty()) {
            target.folder = a;
        } else {
            problem = QCoreApplication::translate("CliCommands", "unexpected argument %1").arg(a);
            return false;
        }
    }
    // Fails when a server is given without a database or the reverse, because isServer() then
    // differs from having a database.
    if (target.isServer() != !target.database.isEmpty()) {
        problem = QCoreApplication::translate("CliCommands", "--server and --database go together");
        return false;
    }
    if (!target.trustedFingerprint.isEmpty() && !target.isServer()) {
        problem = QCoreApplication::translate("CliCommands", "--trust-fingerprint goes with --server");
        return false;
    }
    // A folder together with a server is ambiguous and refused, as in "info data --server h
    // --database d".
    if (target.isServer() && !target.folder.isEmpty()) {
        problem = QCoreApplication::translate("CliCommands", "give a folder or a server, not both");
        return false;
    }
    // With no server the folder is required, so "info" with no further arguments fails here.
    if (!target.isServer() && target.folder.isEmpty()) {
        problem = QCoreApplication::translate("CliCommands", "no database folder given");
        return false;
    }
    return true;
}

// Formats an error as "message (detail)", or as the message alone when the detail is empty; the
// pattern passes through translation.
QString describe(const EDatabaseError &e)
{
    return e.detail().isEmpty() ? e.message()
                                : QCoreApplication::translate("CliCommands", "%1 (%2)").arg(e.message(), e.detail());
}

// Builds the server access settings for the target through CliServer::access, from the server name
// and any fingerprint given on the command line.
TServerAccess serverSecurity(const Target &target)
{
    return CliServer::access(target.server, target.trustedFingerprint);
}

// Creates either the catalogue tables in a server database or a new local database in a folder. An
// EDatabaseError from either path becomes exit status 1.
int create(const Target &target, QTextStream &out, QTextStream &err)
{
    ConsolePrompter prompter(err);
    TMainData data(prompter);
    data.setForCommandLine(true);
    try {
        if (target.isServer()) {
            // On a server the database itself must already exist; only its tables are created
            // here.
            data.CreateServerDatabase(target.server, target.database, serverSecurity(target));
            out << QCoreApplication::translate("CliCommands", "Created the catalogue tables in %1 on %2")
                       .arg(target.database, target.server)
                << '\n';
            return 0;
        }
        // A relative folder is made absolute, so the messages and the created database use the
        // same path.
        const QString folder = QDir(target.folder).absolutePath();
        // An existing database file in the folder stops the command before anything is created, so
        // create does not overwrite a database.
        if (QFileInfo::exists(TDatabase::localFilePath(folder))) {
            err << QCoreApplication::translate("CliCommands", "error: %1 already holds a picture database")
                       .arg(QDir::toNativeSeparators(folder))
                << '\n';
            return 1;
        }
        // A false result from makePrivateFolder ends the command before CreateDatabase is called.
        if (!FileFacts::makePrivateFolder(folder)) {
            err << QCoreApplication::translate("CliCommands", "error: cannot create the folder %1")
                       .arg(QDir::toNativeSeparators(folder))
                << '\n';
            return 1;
        }
        // CreateDatabase receives the folder with a trailing separator, the same form info and
        // start pass to OpenDatabase.
        data.CreateDatabase(FileFacts::withTrailingSeparator(folder));
        out << QCoreApplication::translate("CliCommands", "Created a picture database in %1")
                   .arg(QDir::toNativeSeparators(folder))
            << '\n';
        return 0;
    } catch (const EDatabaseError &e) {
        err << QCoreApplication::translate("CliCommands", "error: %1").arg(describe(e)) << '\n';
        return 1;
    }
}

// Opens the target and prints its name, whether it is read-only, and the row count of each table
// in the catalogue schema, then closes it.
int info(const Target &target, QTextStream &out, QTextStream &err)
{
    ConsolePrompter prompter(err);
    TMainData data(prompter);
    data.setForCommandLine(true);
    bool readOnly = false;
    QString folder;
    // For a local folder the path gets a trailing separator, and the database file must exist
    // before opening is tried.
    if (!target.isServer()) {
        folder = FileFacts::withTrailingSeparator(QDir(target.folder).absolutePath());
        const QString file = TDatabase::localFilePath(folder);
        if (!QFileInfo::exists(file)) {
            err << QCoreApplication::translate("CliCommands", "error: %1 holds no picture database")
                       .arg(QDir::toNativeSeparators(folder))
                << '\n';
            return 1;
        }
        // A read-only database file is opened read-only instead of failing, so info can still
        // report on a file it cannot write.
        readOnly = FileFacts::isReadOnlyFile(file);
    }
    try {
        // A server database is opened over TCP/IP with the target's access settings; the server
        // call passes false where the local call passes readOnly.
        const bool opened = target.isServer()
                                ? data.OpenDatabase(false, target.database, false, false, target.server, TTransport::TcpIp,
                                                    serverSecurity(target))
                                : data.OpenDatabase(true, folder, readOnly, false, QString(), -1);
        if (!opened) {
            err << (target.isServer()
                        ? QCoreApplication::translate("CliCommands", "error: cannot open the tables of %1 on %2")
                              .arg(target.database, target.server)
                        : QCoreApplication::translate("CliCommands", "error: cannot open the tables of %1").arg(folder))
                << '\n';
            return 1;
        }
        out << (target.isServer() ? QCoreApplication::translate("CliCommands", "Database: %1 on %2")
                                        .arg(target.database, target.server)
                                  : QCoreApplication::translate("CliCommands", "Database: %1")
                                        .arg(QDir::toNativeSeparators(folder)))
            << '\n';
        // This line is read from the opened main database, not from the file check above.
        out << (data.ffdbMain.isReadOnly() ? QCoreApplication::translate("CliCommands", "Read-only: yes")
                                           : QCoreApplication::translate("CliCommands", "Read-only: no"))
            << '\n';
        // Table names are padded to 16 characters for aligned columns. qSetFieldWidth(0) resets
        // the width so the record count is not padded too.
        for (const TTableDef &def : CatalogueSchema::schema().tables)
            out << qSetFieldWidth(16) << Qt::left << def.name << qSetFieldWidth(0)
                << QCoreApplication::translate("CliCommands", "%1 records").arg(data.ffdbMain.backend().countRows(def))
                << '\n';
        data.CloseDatabase();
        return 0;
    } catch (const EDatabaseError &e) {
        err << QCoreApplication::translate("CliCommands", "error: %1").arg(describe(e)) << '\n';
        return 1;
    }
}

// Opens the default local database, creating it first when its file is missing, then reports on it
// exactly as info does.
int start(QTextStream &out, QTextStream &err)
{
    // The default folder is worked out by DataLocation::defaultDataFolder from the directory the
    // program runs from.
    const QString folder = DataLocation::defaultDataFolder(QCoreApplication::applicationDirPath());
    if (!QFileInfo::exists(TDatabase::localFilePath(folder))) {
        // Only the folder is set, so the target counts as local.
        Target t{folder, {}, {}, {}};
        // A failed create returns its own exit code without trying info.
        if (const int rc = create(t, out, err); rc != 0)
            return rc;
    }
    return info(Target{folder, {}, {}, {}}, out, err);
}

} // namespace

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // A help flag anywhere in the arguments wins over the command, so "create --help" prints usage
    // and returns 0.
    if (args.isEmpty() || args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        (args.isEmpty() ? err : out) << usage();
        return args.isEmpty() ? 2 : 0;
    }
    // Commands with their own namespaces receive only the arguments after the command name.
    const QString command = args.first();
    if (command == QLatin1String("start"))
        return start(out, err);
    if (command == QLatin1String("import"))
        return CliImport::run(args.mid(1), out, err);
    if (command == QLatin1String("print"))
        return CliPrint::run(args.mid(1), out, err);
    if (command == QLatin1String("export"))
        return CliShare::runExport(args.mid(1), out, err);
    if (command == QLatin1String("make-cd"))
        return CliShare::runMakeCd(args.mid(1), out, err);
    if (command == QLatin1String("export-archive"))
        return CliArchive::runExport(args.mid(1), out, err);
    if (command == QLatin1String("import-gedcom"))
        return CliArchive::runImportGedcom(args.mid(1), out, err);
    if (command == QLatin1String("check"))
        return CliCheck::run(args.mid(1), out, err);
    if (command == QLatin1String("backup"))
        return CliBackup::run(args.mid(1), out, err);
    // Any command not matched above that is not create or info is reported as unknown, with the
    // usage text and status 2.
    if (command != QLatin1String("create") && command != QLatin1String("info")) {
        err << QCoreApplication::translate("CliCommands", "error: unknown command %1").arg(command) << "\n\n" << usage();
        return 2;
    }
    Target target;
    QString problem;
    if (!parseTarget(args.mid(1), target, problem)) {
        err << QCoreApplication::translate("CliCommands", "error: %1").arg(problem) << "\n\n" << usage();
        return 2;
    }
    // create and info share the parsed target; only the action differs.
    return command == QLatin1String("create") ? create(target, out, err) : info(target, out, err);
}

} // namespace CliCommands
