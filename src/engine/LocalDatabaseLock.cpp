#include "engine/LocalDatabaseLock.h"

#include "engine/EDatabaseError.h"

#include <QFile>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX

namespace {

using FileId = std::pair<unsigned long long, unsigned long long>;  // device, inode

// The files this process holds a lock on, each with the descriptors that may only be
// closed together with its lock.
struct Registry
{
    std::mutex mutex;
    std::map<FileId, std::vector<int>> files;
};

Registry &registry()
{
    static Registry *const r = new Registry;  // outlives every connection, even at exit
    return *r;
}

FileId idOf(const struct stat &st)
{
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(strerror(err));
}

EDatabaseInUse alreadyOpen(const QString &filePath)
{
    return EDatabaseInUse(
        QCoreApplication::translate("LocalDatabaseLock", "The database %1 is already open in this program").arg(filePath));
}

} // namespace

LocalDatabaseLock::LocalDatabaseLock(const QString &filePath, bool shared, bool create)
{
    const QByteArray native = QFile::encodeName(filePath);
    Registry &r = registry();
    const std::lock_guard guard(r.mutex);

    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && r.files.count(idOf(st)))
        throw alreadyOpen(filePath);

    const int openFlags = shared ? O_RDONLY : (O_RDWR | (create ? O_CREAT : 0));
    // A new database holds addresses and photographs: only its owner may read it. SQLite
    // gives its journal the permissions of the database file.
    const int fd = ::open(native.constData(), openFlags | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EDatabaseError(tr("Cannot open %1: %2").arg(filePath, systemError(errno)));
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);  // fstat fails only on a bad descriptor; nothing of ours can be on it
        throw EDatabaseError(tr("Cannot open %1: %2").arg(filePath, systemError(err)));
    }
    if (const auto it = r.files.find(idOf(st)); it != r.files.end()) {
        // The path came to name a file of ours between the two looks (renamed or linked
        // into place). Closing this descriptor would drop that connection's locks.
        it->second.push_back(fd);
        throw alreadyOpen(filePath);
    }
    if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);  // no connection of this process is on this file
        if (err == EWOULDBLOCK)
            throw EDatabaseInUse(tr("The database %1 is in use by another program").arg(filePath));
        throw EDatabaseError(tr("Cannot lock %1: %2").arg(filePath, systemError(err)));
    }
    m_fd = fd;
    std::tie(m_device, m_inode) = idOf(st);
    r.files.emplace(idOf(st), std::vector<int>{});
}

LocalDatabaseLock::~LocalDatabaseLock()
{
    Registry &r = registry();
    const std::lock_guard guard(r.mutex);
    const auto it = r.files.find({m_device, m_inode});
    if (it != r.files.end()) {
        for (int fd : it->second)
            ::close(fd);
        r.files.erase(it);
    }
    ::close(m_fd);  // releases the lock
}

#else

LocalDatabaseLock::LocalDatabaseLock(const QString &, bool, bool) {}
LocalDatabaseLock::~LocalDatabaseLock() = default;

#endif
