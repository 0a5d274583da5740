#include "platform/system/DataLocation.h"

#include "platform/system/FileFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace DataLocation {

bool isBuildTree(const QString &folder)
{
    QDir dir(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
    for (;;) {
        if (QFileInfo(dir.filePath(QStringLiteral("CMakeCache.txt"))).isFile())
            return true;
        if (!dir.cdUp())
            return false;
    }
}

bool isOwnWritableFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Owned and writable by the user: a folder of the system's (root's, for everyone)
    // is not the program's own even where the user could write into it.
    if (st.st_uid != ::geteuid() || (st.st_mode & S_IWUSR) == 0)
        return false;
    struct statvfs vfs {};
    return !(::statvfs(native.constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY));
#else
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
#endif
}

bool isInstalledProgramFolder(const QString &folder)
{
    // The folders programs are installed into: a bin or sbin folder (/usr/bin,
    // /usr/local/bin, ~/.local/bin, /opt/<name>/bin) or any folder the command search
    // path names. Such a folder is shared with other programs and never the family's.
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    const QString name = QFileInfo(clean).fileName();
    if (name == QLatin1String("bin") || name == QLatin1String("sbin"))
        return true;
    const QStringList searchPath =
        QString::fromLocal8Bit(qgetenv("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &entry : searchPath) {
        if (QDir::isAbsolutePath(entry) && QDir::cleanPath(entry) == clean)
            return true;
    }
    return false;
}

QString userDataFolder()
{
    // The same folder for the window and the command-line companion, whose own names
    // differ: the generic data location with the program's name below it.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Kinscope"));
}

QString defaultDataFolder(const QString &programFolder)
{
    const QString base = isOwnWritableFolder(programFolder) && !isBuildTree(programFolder) &&
                                 !isInstalledProgramFolder(programFolder)
                             ? QDir::cleanPath(programFolder)
                             : userDataFolder();
    return FileFacts::withTrailingSeparator(QDir(base).filePath(QStringLiteral("Data")));
}

} // namespace DataLocation
