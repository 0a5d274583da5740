#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class TProgress;
class TSettingsStore;

// Backups of a local picture database: whole copies of its file made with SQLite's online
// backup (see SqliteBackup, also for how a copy made while a program has the database open
// keeps to the programs' lock rules). Every backup is itself a database folder, which
// opens, and checks, like any other.
//
// Rolling backups live in a folder of their own: "Backups" in the database's folder, or,
// when the person chose a folder, a folder named for the database in it. Each is a folder
// named by the time it was made ("2026-12-13 21-05-09"); only such folders are ever
// removed, the oldest first, and only their database file with them.
class TDatabaseBackups
{
    Q_DECLARE_TR_FUNCTIONS(TDatabaseBackups)

public:
    static constexpr int kDefaultKeep = 3;

    // The settings, section "Backups": "Keep" (how many rolling backups are kept; 0 makes
    // none) and "Folder" (where; empty: beside the database).
    struct Settings
    {
        int keep = kDefaultKeep;
        QString folder;
    };
    static Settings ReadSettings(TSettingsStore &store);

    // Copies the database in `databaseFolder` into `destinationFolder`, made when missing,
    // which must hold no database. Throws EDatabaseError; then nothing is left in it.
    static void Copy(const QString &databaseFolder, const QString &destinationFolder, TProgress *progress = nullptr);

    // The folder of a database's rolling backups (with a trailing separator).
    static QString FolderFor(const QString &databaseFolder, const QString &chosenFolder);
    // The rolling backups in `backupsFolder`, oldest first.
    static QStringList List(const QString &backupsFolder);
    // Makes a new rolling backup of the database, then removes the oldest beyond `keep`
    // (with `keep` 0 none is removed). Returns the new backup's folder. Throws
    // EDatabaseError; then nothing is made and nothing removed.
    static QString MakeRolling(const QString &databaseFolder, const QString &backupsFolder, int keep,
                               TProgress *progress = nullptr);

    // Replaces the database in `databaseFolder` by the backup in `backupFolder`. The
    // database there is kept first, as a new rolling backup in `backupsFolder` (returned;
    // empty when there was none), and replaced in one rename once the backup's copy is
    // complete. Refused, changing nothing, while any program has the database open or a
    // write of it was left unfinished. Throws EDatabaseError.
    static QString Restore(const QString &backupFolder, const QString &databaseFolder, const QString &backupsFolder);
};
