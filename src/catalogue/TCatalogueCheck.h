#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

class TDatabase;
class TProgress;

// Proves that an open picture database is sound, reading everything and changing nothing:
// - the storage's own check (SQLite's integrity check of every page and index);
// - every record's references name an existing record: photographers, submitters,
//   mothers, fathers and portraits, the people, partners and types of events, the
//   pictures and people of the people-in-picture rows, the pictures and categories of the
//   category links; no two records of a table share an Id;
// - nobody is their own ancestor, and no two people hold one place in a picture's list;
// - every stored picture of every record decodes: the thumbnail and the medium copy
//   within their bounds, the original by its type's decoder (JPEG at a reduced scale,
//   which still reads all of its data), each read only up to the database's limit for it.
//
// Every problem is one line that names the record. The check works in steps (the storage,
// the records, then the pictures a few at a time), so that the window can show progress
// and offer Cancel between them:
//
//     TCatalogueCheck check(database);  while (check.step()) ...;  check.problems();
//
// Reading a record that fails is a problem of that record; only a failure to read a whole
// table ends the check, with EDatabaseError.
class TCatalogueCheck
{
    Q_DECLARE_TR_FUNCTIONS(TCatalogueCheck)

public:
    explicit TCatalogueCheck(TDatabase &database);

    // Does the next piece of the check; false when all is checked.
    bool step();
    // Runs every step, reporting to `progress`.
    void run(TProgress *progress = nullptr);

    bool finished() const { return m_phase == Phase::Done; }
    // "Checking the storage...", "Checking pictures... 40 of 1200".
    QString progressText() const;
    // How far the check has got, out of total().
    int done() const;
    int total() const;

    bool sound() const { return finished() && m_problems.isEmpty(); }
    const QStringList &problems() const { return m_problems; }
    // What was checked and how many problems were found, in a sentence.
    QString summary() const;
    // The problems, one a line, then the summary.
    QString report() const;

    struct Counts
    {
        int pictures = 0;
        int storedPictures = 0;   // thumbnails, medium copies and originals decoded
        int people = 0;
        int events = 0;
        int categories = 0;
        int eventTypes = 0;
    };
    const Counts &counts() const { return m_counts; }

private:
    enum class Phase { Storage, Records, Pictures, Done };

    struct Picture
    {
        qint64 rowKey = 0;
        qint32 id = 0;
        QString title;
        QString type;
    };

    void checkStorage();
    void checkRecords();
    void checkPictures();
    // Each person's mother and father, by the person's Id.
    void checkAncestry(const QHash<qint32, std::pair<QVariant, QVariant>> &parents);
    QString pictureName(qint32 id) const;
    QString personName(qint32 id) const;

    TDatabase &m_database;
    Phase m_phase = Phase::Storage;
    QStringList m_problems;
    Counts m_counts;
    QList<Picture> m_pictures;
    int m_nextPicture = 0;
    QHash<qint32, QString> m_pictureTitles, m_personNames;
};
