/*
 * Supplies the temporary folder and new, uniquely named empty files in it, both in native
 * separators.
 */
#include "platform/system/TempFiles.h"

#include "platform/system/FileFacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

#include <stdexcept>

namespace TempFiles {

QString TempFolder()
{
    return FileFacts::withTrailingSeparator(QDir::toNativeSeparators(QDir::tempPath()));
}

QString TempFileName()
{
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("knsXXXXXX")));
    // Without this, the file would be deleted when the QTemporaryFile goes out of scope at return.
    file.setAutoRemove(false);
    // Opening is what creates the file; the XXXXXX part of the name is replaced to make it unique.
    if (!file.open())
        throw std::runtime_error(QCoreApplication::translate("TempFiles", "Cannot create a temporary file in %1: %2")
                                     .arg(QDir::tempPath(), file.errorString())
                                     .toStdString());
    return QDir::toNativeSeparators(file.fileName());
}

} // namespace TempFiles
