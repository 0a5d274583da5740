/*
 * Runs the check command. It takes either one database folder or a server and database pair, opens
 * that database through TMainData without writing, and runs TCatalogueCheck over the opened main
 * database. Each problem the check finds goes to standard output as one line, followed by its
 * summary, while progress goes to standard error. The exit status is 2 for wrong arguments, and 1
 * for a missing or unopenable database, a database error or an unsound result. It is 0 only when
 * the check reports the database sound.
 */
#include "CliCheck.h"
#include "CliLineProgress.h"
#include "CliPrompter.h"

#include "catalogue/ServerSecurity.h"
#include "catalogue/TCatalogueCheck.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/ServerCertificate.h"
#include "engine/TDatabase.h"
#include "platform/settings/TSettingsStore.h"
#include "platform/system/FileFacts.h"
#include "platform/system/Progress.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace CliCheck {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CliCheck", text);
}

QString usage()
{
    return tr("usage: kinscope-cli check FOLDER | --server HOST[:PORT] --database NAME [--trust-fingerprint SHA256]\n");
}

} // namespace

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString folder, server, database;
    QByteArray fingerprint;
    QString problem;
    // The loop stops at the first problem, so only that one is reported. Options that take a value
    // consume the next argument by advancing i.
    for (int i = 0; i < args.size() && problem.isEmpty(); ++i) {
        const QString &a = args[i];
        const bool valued = a == QLatin1String("--server") || a == QLatin1String("--database") ||
                            a == QLatin1String("--trust-fingerprint");
        // A valued option in last place has nothing to take. For example, args {"--server"} sets a
        // problem instead of reading past the end.
        if (valued && i + 1 >= args.size())
            problem = tr("%1 needs a value").arg(a);
        else if (a == QLatin1String("--server"))
            server = args[++i];
        else if (a == QLatin1String("--database"))
            database = args[++i];
        else if (a == QLatin1String("--trust-fingerprint")) {
            fingerprint = ServerCertificate::parseFingerprint(args[++i]);
            // An empty result from parseFingerprint marks a value that is not a fingerprint.
            if (fingerprint.isEmpty())
                problem = tr("--trust-fingerprint takes a SHA-256 fingerprint: 64 hexadecimal digits, with or "
                             "without colons");
        } else if (a.startsWith(QLatin1String("--")))
            problem = tr("unknown option %1").arg(a);
        else if (folder.isEmpty())
            folder = a;
        else
            problem = tr("unexpected argument %1").arg(a);
    }
    // The != is true exactly when one of server and database is given without the other.
    if (problem.isEmpty() && server.isEmpty() != database.isEmpty())
        problem = tr("--server and --database go together");
    // Equal emptiness means both a folder and a server were given, or neither, so exactly one
    // source is required.
    if (problem.isEmpty() && server.isEmpty() == folder.isEmpty())
        problem = tr("give a database folder or a server");
    if (problem.isEmpty() && !fingerprint.isEmpty() && server.isEmpty())
        problem = tr("--trust-fingerprint goes with --server");
    if (!problem.isEmpty()) {
        err << tr("error: %1").arg(problem) << "\n\n" << usage();
        return 2;
    }

    CliPrompter prompter(err);
    TMainData data(prompter);
    data.setForCommandLine(true);
    try {
        bool opened = false;
        if (server.isEmpty()) {
            // The folder gets a trailing separator before it is used both to locate the database
            // file and to open it.
            const QString path = FileFacts::withTrailingSeparator(QDir(folder).absolutePath());
            if (!QFileInfo::exists(TDatabase::localFilePath(path))) {
                err << tr("error: %1 holds no picture database").arg(QDir::toNativeSeparators(path)) << '\n';
                return 1;
            }
            // Read-only: the check writes nothing, not even a journal.
            opened = data.OpenDatabase(true, path, true, false, QString(), -1);
        } else {
            TSettingsStore store;
            // Access settings stored for this server are read first. A fingerprint given on the
            // command line replaces the trusted one in the access passed to OpenDatabase.
            TServerAccess access = ServerSecurity::fromSettings(store, server);
            if (!fingerprint.isEmpty())
                access.trustedFingerprint = fingerprint;
            opened = data.OpenDatabase(false, database, false, false, server, TTransport::TcpIp, access);
        }
        if (!opened) {
            err << tr("error: cannot open the database") << '\n';
            return 1;
        }
        TCatalogueCheck check(data.ffdbMain);
        CliLineProgress progress(err);
        check.run(&progress);
        // Problems and the summary go to standard output, so a script can capture them apart from
        // the progress line on standard error.
        for (const QString &line : check.problems())
            out << line << '\n';
        out << check.summary() << '\n';
        data.CloseDatabase();
        // The status comes from check.sound() alone; listed problems do not decide it by
        // themselves.
        return check.sound() ? 0 : 1;
    } catch (const EDatabaseError &e) {
        err << tr("error: %1").arg(e.detail().isEmpty() ? e.message() : e.message() + QStringLiteral(" (") + e.detail() +
                                                                             QLatin1Char(')'))
            << '\n';
        return 1;
    }
}

} // namespace CliCheck
