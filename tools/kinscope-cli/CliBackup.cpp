/*
 * Runs the backup command: it checks that exactly two plain arguments were given, makes both paths
 * absolute and hands them to TDatabaseBackups::Copy, with a one-line progress display on standard
 * error. It returns 2 for a usage error and 1 when Copy throws EDatabaseError. It returns 0 after
 * a finished copy and prints the source and destination in native form.
 */
#include "CliBackup.h"
#include "CliLineProgress.h"

#include "catalogue/TDatabaseBackups.h"
#include "engine/EDatabaseError.h"
#include "platform/system/Progress.h"

#include <QCoreApplication>
#include <QDir>

#include <unistd.h>

namespace CliBackup {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CliBackup", text);
}

} // namespace

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QStringList positional;
    for (const QString &a : args) {
        // The command takes no options, so any argument that starts with two dashes is refused
        // with usage status 2.
        if (a.startsWith(QLatin1String("--"))) {
            err << tr("error: unknown option %1").arg(a) << "\n\n" << tr("usage: kinscope-cli backup FOLDER DEST\n");
            return 2;
        }
        positional << a;
    }
    if (positional.size() != 2) {
        err << tr("error: give the database folder and the folder of the copy") << "\n\n"
            << tr("usage: kinscope-cli backup FOLDER DEST\n");
        return 2;
    }
    // Both paths are made absolute before the copy, so the success line names the folders that
    // were actually used, whatever the working directory is.
    const QString folder = QDir(positional[0]).absolutePath();
    const QString dest = QDir(positional[1]).absolutePath();
    try {
        CliLineProgress progress(err);
        TDatabaseBackups::Copy(folder, dest, &progress);
    } catch (const EDatabaseError &e) {
        // When the detail is not empty it is appended in parentheses; a message "cannot open" with
        // detail "locked" prints "error: cannot open (locked)".
        err << tr("error: %1").arg(e.detail().isEmpty() ? e.message()
                                                          : e.message() + QStringLiteral(" (") + e.detail() +
                                                                QLatin1Char(')'))
            << '\n';
        return 1;
    }
    out << tr("Backed up %1 to %2").arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(dest)) << '\n';
    return 0;
}

} // namespace CliBackup
