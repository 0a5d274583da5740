/*
 * Runs the import command. It collects the database folder, category ids and files or folders to
 * add, then checks that the database exists, is writable and knows each category. It then hands
 * the collected files to TPictureAdder, whose callback delivers one outcome per file in file
 * order. Each outcome is printed as an added, skipped or failed line on standard output, while a
 * counter on standard error shows progress when standard error is a terminal. Paths the collection
 * could not use count as failures; the exit status is 1 when anything failed and 2 for wrong
 * arguments.
 */
#include "CliImport.h"

#include "catalogue/TMainData.h"
#include "catalogue/TPictureAdder.h"
#include "engine/EDatabaseError.h"
#include "catalogue/PictureStorage.h"
#include "platform/imaging/EImagingError.h"
#include "platform/system/FileFacts.h"
#include "platform/system/FileNames.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace CliImport {

namespace {

// Answers every question No and keeps catalogue messages in a list instead of printing them, so
// standard output holds only the per-file lines.
class QuietPrompter : public TPrompter
{
public:
    bool confirm(const QString &) override { return false; }
    void inform(const QString &text) override { messages << text; }
    void error(const QString &text) override { messages << text; }
    QStringList messages;
};

// A file name on one line: control characters are written as escapes.
QString printable(const QString &name)
{
    QString out;
    for (QChar c : name) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString folder;
    QList<TCatRec> categories;
    QStringList paths;
    for (int i = 0; i < args.size(); ++i) {
        // --category may repeat. Each takes the next argument as a positive id, and a missing,
        // non-numeric, zero or negative value is a usage error.
        if (args[i] == QLatin1String("--category")) {
            bool ok = false;
            const int id = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
            if (!ok || id <= 0) {
                err << QCoreApplication::translate("CliImport", "error: --category needs a category id (a positive number)")
                    << '\n';
                return 2;
            }
            categories << TCatRec{id, {}};
            ++i;
        } else if (folder.isEmpty()) {
            folder = args[i];
        } else {
            paths << args[i];
        }
    }
    if (folder.isEmpty() || paths.isEmpty()) {
        err << QCoreApplication::translate("CliImport", "usage: kinscope-cli import FOLDER [--category ID]... FILE|DIR...")
            << '\n';
        return 2;
    }

    folder = FileFacts::withTrailingSeparator(QDir(folder).absolutePath());
    const QString dbFile = TDatabase::localFilePath(folder);
    if (!QFileInfo::exists(dbFile)) {
        err << QCoreApplication::translate("CliImport", "error: %1 holds no picture database")
                   .arg(QDir::toNativeSeparators(folder))
            << '\n';
        return 1;
    }
    // A read-only database file is refused before opening, because import must write to it.
    if (FileFacts::isReadOnlyFile(dbFile)) {
        err << QCoreApplication::translate("CliImport", "error: %1 is read-only").arg(QDir::toNativeSeparators(folder))
            << '\n';
        return 1;
    }
    QuietPrompter prompter;
    TMainData data(prompter);
    try {
        if (!data.OpenDatabase(true, folder, false, false, QString(), -1)) {
            err << QCoreApplication::translate("CliImport", "error: cannot open the tables of %1")
                       .arg(QDir::toNativeSeparators(folder))
                << '\n';
            return 1;
        }
        // Every given category must exist before any file is added, so a wrong id stops the import
        // with no picture added.
        for (const TCatRec &c : std::as_const(categories)) {
            if (!data.fftbCategoryLookupId->findKey({c.id})) {
                err << QCoreApplication::translate("CliImport", "error: there is no category with id %1").arg(c.id)
                    << '\n';
                return 1;
            }
        }
    } catch (const EDatabaseError &e) {
        const QString message = e.detail().isEmpty()
                                    ? e.message()
                                    : QCoreApplication::translate("CliImport", "%1 (%2)").arg(e.message(), e.detail());
        err << QCoreApplication::translate("CliImport", "error: %1").arg(message) << '\n';
        return 1;
    }

    // Every file named, folders walked recursively in name order.
    const FileNames::Collected collected = FileNames::collect(paths);
    const QStringList &files = collected.files;
    int failed = 0;
    // Paths the collection could not use are reported first and count toward the failures and the
    // exit status.
    for (const auto &[path, why] : collected.problems) {
        err << QCoreApplication::translate("CliImport", "failed %1: %2").arg(printable(FileNames::shown(path)), why) << '\n';
        ++failed;
    }
    // Progress escapes are written only when standard error is a terminal, so logs get plain
    // lines.
    const bool terminal = isatty(STDERR_FILENO);
    int finished = 0, added = 0, skipped = 0;
    // Pictures are prepared on the workers and posted here, in the order of the files.
    TPictureAdder adder(data);
    // finished counts every outcome, so the counter reads [3/10] after the third of ten files.
    adder.AddFiles(files, categories, {}, [&](int, const QString &file, const TPictureAdder::Outcome &outcome) {
        ++finished;
        const QString shown = printable(QDir::toNativeSeparators(FileNames::shown(file)));
        if (terminal)
            err << "\r\033[K[" << finished << '/' << files.size() << "] "
                << printable(FileNames::shown(QFileInfo(file).fileName())) << Qt::flush;
        // Clears the progress line before a result is written, so a result never shares a line
        // with the counter.
        auto line = [&](const QString &text) {
            if (terminal)
                err << "\r\033[K" << Qt::flush;
            out << text << '\n' << Qt::flush;
        };
        switch (outcome.kind) {
        case TPictureAdder::Outcome::Kind::Skipped:
            line(QCoreApplication::translate("CliImport", "skipped %1: %2").arg(shown, outcome.error));
            ++skipped;
            break;
        case TPictureAdder::Outcome::Kind::Failed:
            line(QCoreApplication::translate("CliImport", "failed %1: %2").arg(shown, outcome.error));
            ++failed;
            break;
        case TPictureAdder::Outcome::Kind::Added:
            // The new picture's id comes before the name, as in "added 42 /photos/a.jpg".
            line(QCoreApplication::translate("CliImport", "added %1 %2").arg(QString::number(outcome.id), shown));
            ++added;
            break;
        }
    });
    // Clears the last progress line before the summary is written.
    if (terminal)
        err << "\r\033[K";
    err << QCoreApplication::translate("CliImport", "%1 added, %2 skipped, %3 failed").arg(added).arg(skipped).arg(failed)
        << '\n';
    data.CloseDatabase();
    // Skipped files do not affect the exit status; any failure, including collection problems,
    // gives 1.
    return failed > 0 ? 1 : 0;
}

} // namespace CliImport
