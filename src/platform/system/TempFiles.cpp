#include "platform/system/TempFiles.h"

#include "platform/system/FileFacts.h"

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
    file.setAutoRemove(false);
    if (!file.open())
        throw std::runtime_error("Cannot create a temporary file in " + QDir::tempPath().toStdString() + ": " +
                                 file.errorString().toStdString());
    return QDir::toNativeSeparators(file.fileName());
}

} // namespace TempFiles
