#include "engine/SqliteBackup.h"

#include "engine/EDatabaseError.h"
#include "engine/LocalDatabaseLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Pages copied in one step: with 4 KB pages a few MB, so that a step holds SQLite's shared
// lock for a moment only and Cancel answers at once.
constexpr int kPagesPerStep = 1024;
// How long a step waits for a program's write to end before it gives up.
constexpr qint64 kBusyLimitMs = 60'000;
// A database written to between slices makes the copy start again. After this many
// restarts the rest is copied in one step, under one shared lock: a program's write then
// waits for the copy's end (up to its connection's busy timeout) instead of starting it
// again and again.
constexpr int kRestartsBeforeWhole = 2;

qint64 nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void syncFolder(const QString &folder)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

SqliteBackup::SqliteBackup(QString sourceFile, QString targetFile, bool replace)
    : m_source(std::move(sourceFile)), m_target(std::move(targetFile)), m_replace(replace)
{
}

SqliteBackup::~SqliteBackup()
{
    abandon();
}

void SqliteBackup::fail(const QString &what, int rc)
{
    const QString detail = QString::fromUtf8(sqlite3_errstr(rc));
    abandon();
    throw EDatabaseError(what, detail);
}

void SqliteBackup::begin()
{
    if (!QFileInfo(m_source).isFile())
        throw EDatabaseError(tr("Database file not found: %1").arg(QDir::toNativeSeparators(m_source)));
    if (!m_replace && QFileInfo::exists(m_target))
        throw EDatabaseError(tr("%1 exists already.").arg(QDir::toNativeSeparators(m_target)));
    try {
        m_lock = std::make_unique<LocalDatabaseLock>(m_source, true, false);
    } catch (const EDatabaseInUse &) {
        // A program has it open writable: read through SQLite's locks alone (see above).
    }

    QUrl uri = QUrl::fromLocalFile(m_source);
    uri.setQuery(QStringLiteral("mode=ro"));
    int rc = sqlite3_open_v2(uri.toEncoded().constData(), &m_from, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK)
        fail(tr("Cannot open %1").arg(QDir::toNativeSeparators(m_source)), rc);

    // The copy is its owner's alone, as every database the program makes.
    QTemporaryFile work(QFileInfo(m_target).absolutePath() + QStringLiteral("/.") + QFileInfo(m_target).fileName() +
                        QStringLiteral(".part-XXXXXX"));
    work.setAutoRemove(false);
    if (!work.open()) {
        const QString why = work.errorString();
        abandon();
        throw EDatabaseError(tr("Cannot write in %1").arg(QDir::toNativeSeparators(QFileInfo(m_target).absolutePath())),
                             why);
    }
    m_work = work.fileName();
    work.close();
    rc = sqlite3_open_v2(QFile::encodeName(m_work).constData(), &m_to, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        fail(tr("Cannot write %1").arg(QDir::toNativeSeparators(m_work)), rc);
    sqlite3_exec(m_to, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    m_backup = sqlite3_backup_init(m_to, "main", m_from, "main");
    if (!m_backup)
        fail(tr("Cannot copy %1").arg(QDir::toNativeSeparators(m_source)), sqlite3_errcode(m_to));
}

bool SqliteBackup::step()
{
    if (!m_backup || m_done)
        return false;
    const int before = pagesCopied();
    const int rc = sqlite3_backup_step(m_backup, m_restarts >= kRestartsBeforeWhole ? -1 : kPagesPerStep);
    if (rc == SQLITE_DONE) {
        m_done = true;
        return false;
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        // A program is writing: wait for it, a while.
        if (m_busySince == 0)
            m_busySince = nowMs();
        else if (nowMs() - m_busySince > kBusyLimitMs)
            fail(tr("The database %1 stayed busy; nothing was copied.").arg(QDir::toNativeSeparators(m_source)), rc);
        QThread::msleep(20);
        return true;
    }
    if (rc != SQLITE_OK)
        fail(tr("Error copying %1").arg(QDir::toNativeSeparators(m_source)), rc);
    m_busySince = 0;
    // A write between the slices: this step began again from the first page.
    if (pagesCopied() <= before && before > 0)
        ++m_restarts;
    return true;
}

int SqliteBackup::pagesCopied() const
{
    return m_backup ? sqlite3_backup_pagecount(m_backup) - sqlite3_backup_remaining(m_backup) : 0;
}

int SqliteBackup::pageCount() const
{
    return m_backup ? sqlite3_backup_pagecount(m_backup) : 0;
}

void SqliteBackup::finish()
{
    while (step()) {
    }
    if (!m_done)
        throw EDatabaseError(tr("The copy has not begun."));
    int rc = sqlite3_backup_finish(m_backup);
    m_backup = nullptr;
    if (rc != SQLITE_OK)
        fail(tr("Error copying %1").arg(QDir::toNativeSeparators(m_source)), rc);
    rc = sqlite3_close(m_to);
    m_to = nullptr;
    if (rc != SQLITE_OK)
        fail(tr("Error storing %1").arg(QDir::toNativeSeparators(m_work)), rc);
    sqlite3_close(m_from);
    m_from = nullptr;
    m_lock.reset();

    const QByteArray from = QFile::encodeName(m_work);
    const QByteArray to = QFile::encodeName(m_target);
    if (m_replace) {
        if (::rename(from.constData(), to.constData()) != 0)
            fail(tr("Cannot replace %1").arg(QDir::toNativeSeparators(m_target)), SQLITE_CANTOPEN);
    } else {
        // A second name that cannot overwrite, then the temporary one goes.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
        } else if (errno == EEXIST) {
            abandon();
            throw EDatabaseError(tr("%1 exists already.").arg(QDir::toNativeSeparators(m_target)));
        } else if (QFileInfo::exists(m_target) || ::rename(from.constData(), to.constData()) != 0) {
            fail(tr("Cannot name the copy %1").arg(QDir::toNativeSeparators(m_target)), SQLITE_CANTOPEN);
        }
    }
    m_work.clear();
    m_finished = true;
    syncFolder(QFileInfo(m_target).absolutePath());
}

void SqliteBackup::abandon() noexcept
{
    if (m_backup)
        sqlite3_backup_finish(m_backup);
    m_backup = nullptr;
    if (m_to)
        sqlite3_close(m_to);
    m_to = nullptr;
    if (m_from)
        sqlite3_close(m_from);
    m_from = nullptr;
    m_lock.reset();
    if (!m_work.isEmpty()) {
        QFile::remove(m_work);
        QFile::remove(m_work + QStringLiteral("-journal"));
        m_work.clear();
    }
}

void SqliteBackup::run(const std::function<void(int, int)> &progress)
{
    begin();
    while (step())
        if (progress)
            progress(pagesCopied(), pageCount());
    finish();
}
