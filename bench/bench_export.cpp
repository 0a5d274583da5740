// Exporting every picture of a catalogue into a new local database, as File > Export to
// Local Database and kinscope-cli export do (bench/export.sh compares it with sqlite3's
// .backup of the same file).
//   bench_export FOLDER --make N   makes a catalogue of N pictures in FOLDER
//   bench_export FOLDER DEST       exports it into DEST and prints "export MS"

#include "BenchCatalogue.h"

#include "catalogue/TMainData.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bench_export FOLDER --make N | bench_export FOLDER DEST\n";
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath() + QLatin1Char('/');
    if (BenchCatalogue::makeCategoryCatalogue(args, folder))
        return 0;
    const QString dest = QDir(args[2]).absolutePath() + QLatin1Char('/');
    QDir().mkpath(dest);
    TSilentPrompter prompter;
    TMainData data(prompter);
    if (!data.OpenDatabase(true, folder, false, false, {}, 0))
        return 1;
    QElapsedTimer timer;
    timer.start();
    data.CopyDatabase(dest);
    out << "export " << timer.nsecsElapsed() / 1e6 << '\n';
    return 0;
}
