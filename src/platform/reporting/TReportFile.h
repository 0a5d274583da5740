#pragma once

#include "platform/reporting/TPreparedReport.h"

#include <QCoreApplication>
#include <QString>

// Prepared reports saved for later: the pages exactly as laid out (every text line with
// its font and place, every picture, every line), so that a report opened again previews,
// searches, prints and turns into PDF as the first time. A PDF file is what a report is
// sent as; this is what it is kept as, since a PDF cannot be read back into pages here.
//
// The file: "KINSCOPE-REPORT", a version, then the pages, each count and length checked
// against its limit and against what is left of the file before anything is read for it.
// Pictures are stored as JPEG (PNG when they have transparency) and read from the file
// only when their page is drawn.
namespace TReportFile {

constexpr const char *kSuffix = "ksr";

// Throws EReportError; the file is replaced only once it is complete.
void save(const TPreparedReport &report, const QString &path);
// Throws EReportError for a file that is not a saved report or is damaged.
TPreparedReport load(const QString &path);

} // namespace TReportFile
