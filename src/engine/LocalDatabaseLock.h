#pragma once

#include <QCoreApplication>
#include <QString>

// Keeps a local database file to one connection: an exclusive lock (a shared one for a
// read-only connection) taken on the file itself, held until the object goes.
//
// The lock is a BSD lock (flock), which does not interact with the POSIX record locks
// SQLite takes on the same file. POSIX locks have a trap: closing any descriptor of a
// file drops every POSIX lock the process holds on it. So a failed attempt must never
// open, and then close, a descriptor of a file this process already has a connection on:
// every file locked here is recorded by device and inode, a second lock on it in this
// process is refused before anything is opened, and a descriptor that turns out to
// belong to a recorded file stays open until that file's lock is released.
class LocalDatabaseLock
{
    Q_DECLARE_TR_FUNCTIONS(LocalDatabaseLock)

public:
    // Locks `filePath`, creating the file when `create` allows. Throws EDatabaseInUse when
    // the file is locked by another program or already by this one, EDatabaseError when it
    // cannot be opened or locked otherwise.
    LocalDatabaseLock(const QString &filePath, bool shared, bool create);
    ~LocalDatabaseLock();

    LocalDatabaseLock(const LocalDatabaseLock &) = delete;
    LocalDatabaseLock &operator=(const LocalDatabaseLock &) = delete;

private:
    int m_fd = -1;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
};
