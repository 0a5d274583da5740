#pragma once

#include <QStringList>
#include <QTextStream>

// The commands of the command-line companion. Each returns the process exit code and
// writes results to `out`, errors to `err`.
namespace CliCommands {

int run(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace CliCommands
