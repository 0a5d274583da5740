#pragma once

#include <QStringList>
#include <QTextStream>

// kinscope-cli export-archive FOLDER DEST and kinscope-cli import-gedcom FOLDER FILE: the
// catalogue taken out in open formats, and a family brought in from GEDCOM.
namespace CliArchive {
int runExport(const QStringList &args, QTextStream &out, QTextStream &err);
int runImportGedcom(const QStringList &args, QTextStream &out, QTextStream &err);
} // namespace CliArchive
