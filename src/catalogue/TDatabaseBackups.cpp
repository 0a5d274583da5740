/*
 * Makes, lists, prunes and restores whole-file copies of a local picture database, each in a
 * folder of its own. Copy is the path every new backup takes: it checks the source and
 * destination, creates the folder when missing, runs SqliteBackup and removes a folder it created
 * if the copy throws. MakeRolling names a fresh folder by the current time, copies into it, then
 * prunes older backups found by List. List accepts only folders whose names match the time pattern
 * and that hold a database file. Restore keeps the current database through MakeRolling while
 * holding a LocalDatabaseLock, then copies the backup over it.
 */
#include "catalogue/TDatabaseBackups.h"

#include "engine/EDatabaseError.h"
#include "engine/LocalDatabaseLock.h"
#include "engine/SqliteBackup.h"
#include "engine/TDatabase.h"
#include "platform/settings/TSettingsStore.h"
#include "platform/system/FileFacts.h"
#include "platform/system/Progress.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kBesideName = QStringLiteral("Backups");

bool isRollingName(const QString &name)
{
    // Matches the names MakeRolling gives, with an optional " (n)" suffix; any other folder, such
    // as one the person made, is never listed and so never removed.
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d( \\(\\d+\\))?$"));
    return pattern.match(name).hasMatch();
}

// Reports "Copying... 40 %".
std::function<void(int, int)> reporter(TProgress *progress)
{
    if (!progress)
        return {};
    return [progress](int done, int total) {
        // Computed in 64 bits so done * 100 cannot overflow an int; a total of 0 shows 0 rather
        // than dividing by zero. For example, done 40 of total 1200 shows 3 %.
        progress->report(TDatabaseBackups::tr("Copying... %1 %").arg(total > 0 ? qint64(done) * 100 / total : 0));
    };
}

} // namespace

TDatabaseBackups::Settings TDatabaseBackups::ReadSettings(TSettingsStore &store)
{
    Settings s;
    // A negative "Keep" is clamped to 0, which MakeRolling treats as removing nothing.
    s.keep = std::max(0, store.readInteger(QStringLiteral("Backups"), QStringLiteral("Keep"), kDefaultKeep));
    s.folder = store.readString(QStringLiteral("Backups"), QStringLiteral("Folder"), QString()).trimmed();
    return s;
}

void TDatabaseBackups::Copy(const QString &databaseFolder, const QString &destinationFolder, TProgress *progress)
{
    const QString source = TDatabase::localFilePath(FileFacts::withTrailingSeparator(databaseFolder));
    const QString folder = FileFacts::withTrailingSeparator(destinationFolder);
    if (!QFileInfo::exists(source))
        throw EDatabaseError(tr("%1 holds no picture database.").arg(QDir::toNativeSeparators(databaseFolder)));
    const QString target = TDatabase::localFilePath(folder);
    if (QFileInfo::exists(target))
        throw EDatabaseError(tr("Image Database files exist in this folder already."));
    // Records whether this call created the folder, so a failed copy removes only a folder it
    // made; rmdir removes a folder only when it is empty.
    const bool made = !QFileInfo(folder).isDir();
    if (made && !FileFacts::makePrivateFolder(folder))
        throw EDatabaseError(tr("Could not create directory: %1").arg(QDir::toNativeSeparators(folder)));
    try {
        SqliteBackup(source, target).run(reporter(progress));
    } catch (...) {
        if (made)
            QDir().rmdir(folder);
        throw;
    }
    if (progress)
        progress->report(QString());
}

QString TDatabaseBackups::FolderFor(const QString &databaseFolder, const QString &chosenFolder)
{
    // Made absolute and given a trailing separator, so the same folder hashes the same whichever
    // relative path named it.
    const QString database = FileFacts::withTrailingSeparator(QDir(databaseFolder).absolutePath());
    if (chosenFolder.isEmpty())
        return database + kBesideName + QLatin1Char('/');
    // Several databases may keep their backups in one chosen folder: each in its own,
    // named for it and told apart by its path.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    QString name = QDir(database).dirName();
    // A root path gives an empty name, and a name starting with '.' would make a hidden folder;
    // both become "Database".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("Database");
    return FileFacts::withTrailingSeparator(QDir(chosenFolder).absolutePath()) + name + QLatin1Char(' ') + hash +
           QLatin1Char('/');
}

QStringList TDatabaseBackups::List(const QString &backupsFolder)
{
    QStringList backups;
    const QDir dir(backupsFolder);
    // Sorting by name is sorting by time, because the fixed-width fields run from year to second;
    // "… 21-05-09" sorts before "… 21-05-09 (2)", so List returns the oldest first.
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (isRollingName(name) && QFileInfo::exists(TDatabase::localFilePath(dir.filePath(name) + QLatin1Char('/'))))
            backups << dir.filePath(name) + QLatin1Char('/');
    return backups;
}

QString TDatabaseBackups::MakeRolling(const QString &databaseFolder, const QString &backupsFolder, int keep,
                                      TProgress *progress)
{
    const QString folder = FileFacts::withTrailingSeparator(backupsFolder);
    if (!QFileInfo(folder).isDir() && !FileFacts::makePrivateFolder(folder))
        throw EDatabaseError(tr("Could not create directory: %1").arg(QDir::toNativeSeparators(folder)));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QString name = stamp;
    // Backups made within one second get "stamp (2)", "stamp (3)" and so on.
    for (int n = 2; QFileInfo::exists(folder + name); ++n)
        name = QStringLiteral("%1 (%2)").arg(stamp).arg(n);
    const QString backup = folder + name + QLatin1Char('/');
    Copy(databaseFolder, backup, progress);

    if (keep > 0) {
        QStringList all = List(folder);
        // The new backup is taken out of the list so it is never pruned. With keep 3 and four
        // older backups, the loop removes the two oldest, leaving two old ones plus the new one.
        all.removeAll(backup);
        while (all.size() + 1 > keep) {
            const QString oldest = all.takeFirst();
            const QString file = TDatabase::localFilePath(oldest);
            // Only what a backup holds, and the folder once it is empty.
            QFile::remove(file + QStringLiteral("-journal"));
            QFile::remove(file);
            QDir().rmdir(oldest);
        }
    }
    return backup;
}

QString TDatabaseBackups::Restore(const QString &backupFolder, const QString &databaseFolder,
                                  const QString &backupsFolder)
{
    const QString backup = TDatabase::localFilePath(FileFacts::withTrailingSeparator(backupFolder));
    const QString folder = FileFacts::withTrailingSeparator(databaseFolder);
    const QString target = TDatabase::localFilePath(folder);
    if (!QFileInfo::exists(backup))
        throw EDatabaseError(tr("%1 holds no picture database.").arg(QDir::toNativeSeparators(backupFolder)));
    // Canonical paths resolve links and relative names, so a backup that is the database file
    // itself is caught; because the backup exists, its canonical path is never empty.
    if (QFileInfo(backup).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        throw EDatabaseError(tr("The backup is the database itself."));
    // The journal of an unfinished write belongs to the file it was written for: beside
    // another file it would be played into that one when it opens.
    if (QFileInfo::exists(target + QStringLiteral("-journal")))
        throw EDatabaseError(tr("A write of the database in %1 was not finished. Open it once, so that it is "
                                "repaired, and restore then.")
                                 .arg(QDir::toNativeSeparators(folder)));
    QString kept;
    std::unique_ptr<LocalDatabaseLock> lock;
    // With no database there, nothing is kept and an empty string is returned.
    if (QFileInfo::exists(target)) {
        // No program may have it open while it is kept and replaced.
        lock = std::make_unique<LocalDatabaseLock>(target, false, false);
        // Keep is 0, so restoring never prunes older backups. The lock lives until return, so it
        // covers the copy below too.
        kept = MakeRolling(folder, backupsFolder, 0);
    }
    SqliteBackup(backup, target, true).run();
    return kept;
}
