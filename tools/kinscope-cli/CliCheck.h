#pragma once

#include <QStringList>
#include <QTextStream>

// kinscope-cli check FOLDER | --server HOST[:PORT] --database NAME: the window's
// "Check Database..." for scripts. Exit status 0 only when the database is sound.
namespace CliCheck {
int run(const QStringList &args, QTextStream &out, QTextStream &err);
} // namespace CliCheck
