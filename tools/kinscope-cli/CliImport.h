#pragma once

#include <QStringList>
#include <QTextStream>

// kinscope-cli import FOLDER [--category ID]... FILE|DIR...
namespace CliImport {
int run(const QStringList &args, QTextStream &out, QTextStream &err);
}
