#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>

class LocalDatabaseLock;
struct sqlite3;
struct sqlite3_backup;

// Copies a local database file with SQLite's online backup into another file: a
// consistent copy of the database as it stood at one moment, also while a program has it
// open and writes it.
//
// How it keeps the programs' lock rules: a program that opens a database writable holds
// an exclusive lock on the file (LocalDatabaseLock), and one that reads it a shared lock.
// The copy takes the shared lock when it can, so that no program opens the database
// writable while it is copied. When a program holds the database open writable (or this
// process does, on another connection), the copy does not open the database as a program
// does: it reads the file through SQLite's own file locks alone, which every connection to
// the file honours: each step holds SQLite's shared lock only while it copies a slice of
// pages and never writes to the file; a program's write waits for that slice (its
// connection waits for SQLite's locks, see SqliteBackend), a step that finds a write under
// way waits for its end, and when a write lands between two steps the copy starts again
// from the first page, so that what is copied is always one state of the database. After
// two such restarts the rest is copied in one step under one shared lock, during which a
// program's write waits (for up to 10 s; a longer copy makes it fail with "database is
// locked", and the program keeps the edit pending).
//
// The copy is built under a hidden temporary name beside the target, written durably, and
// given the target's name only when complete: an error, a cancel or a crash leaves no
// file under the target's name (or, when replacing, the old file there untouched).
//
//     SqliteBackup copy(source, target);  copy.begin();  while (copy.step()) ...;  copy.finish();
class SqliteBackup
{
    Q_DECLARE_TR_FUNCTIONS(SqliteBackup)

public:
    // `replace`: the target may exist and is replaced in one rename when the copy is
    // complete; otherwise an existing target is refused.
    SqliteBackup(QString sourceFile, QString targetFile, bool replace = false);
    ~SqliteBackup();
    SqliteBackup(const SqliteBackup &) = delete;
    SqliteBackup &operator=(const SqliteBackup &) = delete;

    // Opens both files. Throws EDatabaseError.
    void begin();
    // Copies the next slice of pages; false when every page is copied.
    bool step();
    int pagesCopied() const;
    int pageCount() const;
    // Stores the copy and gives it the target's name. Throws EDatabaseError.
    void finish();
    // Drops the copy; never throws.
    void abandon() noexcept;
    // The whole copy; `progress` hears pages copied and the page count after each slice.
    void run(const std::function<void(int, int)> &progress = {});

private:
    void fail(const QString &what, int rc);

    QString m_source;
    QString m_target;
    bool m_replace;
    QString m_work;   // the copy under its temporary name
    std::unique_ptr<LocalDatabaseLock> m_lock;
    sqlite3 *m_from = nullptr;
    sqlite3 *m_to = nullptr;
    sqlite3_backup *m_backup = nullptr;
    bool m_done = false;
    bool m_finished = false;
    int m_restarts = 0;
    qint64 m_busySince = 0;
};
