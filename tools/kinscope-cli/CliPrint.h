#pragma once

#include <QStringList>
#include <QTextStream>

// kinscope-cli print: one of the program's four reports into a PDF file.
namespace CliPrint {

int run(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace CliPrint
