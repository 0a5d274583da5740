/*
 * Helpers the program uses to judge whether a file is writable and to create folders and files
 * open only to their owner. On Unix they call stat, statvfs, mkdir and open on the file's encoded
 * name, and elsewhere they fall back to QFileInfo, QDir and QFile permissions.
 */
#include "platform/system/FileFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace FileFacts {

bool isReadOnlyFile(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // A path that cannot be examined, such as one with no file, counts as not read-only.
    if (::stat(native.constData(), &st) != 0)
        return false;
    // With no write bit for owner, group or others, the file is read-only even for root.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    struct statvfs vfs {};
    if (::statvfs(native.constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
        return true;
    return false;
#else
    const QFileInfo info(path);
    return info.exists() && !(info.permissions() & (QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
#endif
}

QString withTrailingSeparator(const QString &folder)
{
    // An empty folder stays empty rather than becoming a bare separator, and a path ending in
    // either slash is kept as it is.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QDir::separator();
}

bool makePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (QFileInfo(clean).isDir())
        return true;
    // The missing folders from the top down.
    QStringList missing;
    // Climbs from the target towards the root until a folder exists; for /a/b/c where only /a
    // exists, the list becomes /a/b then /a/b/c.
    for (QString folder = clean; !QFileInfo::exists(folder); folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        // The root's parent is itself, so the climb stops there even when nothing exists.
        if (QFileInfo(folder).path() == folder)
            break;
    }
    for (const QString &folder : std::as_const(missing)) {
#ifdef Q_OS_UNIX
        // EEXIST is tolerated so a folder that appeared in the meantime counts as made; 0700 is
        // still narrowed by the umask.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
#else
        if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) && !QFileInfo(folder).isDir())
            return false;
#endif
    }
    // Catches the case where EEXIST came from a non-folder at the last name.
    return QFileInfo(clean).isDir();
}

bool makePrivateFile(const QString &path)
{
#ifdef Q_OS_UNIX
    // O_EXCL makes the call fail with EEXIST when anything has the name, so an existing file is
    // never truncated or changed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
#else
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    return file.open(QIODevice::NewOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
#endif
}

} // namespace FileFacts
