#pragma once

#include <QStringList>
#include <QTextStream>

// kinscope-cli export SOURCE DEST [options] and kinscope-cli make-cd SOURCE DEST [options]:
// the window's "Export to Local Database" and "Make CD Image" for scripts.
namespace CliShare {
int runExport(const QStringList &args, QTextStream &out, QTextStream &err);
int runMakeCd(const QStringList &args, QTextStream &out, QTextStream &err);
} // namespace CliShare
