#pragma once

#include <QStringList>
#include <QTextStream>

// kinscope-cli backup FOLDER DEST: a consistent copy of a local database into DEST, also
// while the program has the database open.
namespace CliBackup {
int run(const QStringList &args, QTextStream &out, QTextStream &err);
} // namespace CliBackup
