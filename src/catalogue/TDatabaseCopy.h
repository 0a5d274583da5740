#pragma once

#include "catalogue/TCatRec.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class TDataSet;
class TMainData;
class TProgress;
class TTable;

// What a copy leaves out when it leaves the house.
struct TCopyOptions
{
    // People in none of the copied pictures (parents, partners, photographers, submitters)
    // keep their address, telephones, e-mail and notes; without this they go with their
    // names, dates and family only.
    bool outsidersWithContacts = true;
    // The originals lose their location data (EXIF GPS, XMP GPS properties).
    bool removeLocation = false;
};

// Copies the pictures the picture list shows, in its order, with everything they refer to,
// into a new local database in a folder: the people shown in them with their history
// events, the events' types and partners, the pictures' categories, photographers and
// submitters, every copied person's parents (and theirs, with their histories), and the
// portraits among the copied pictures.
//
// Records keep their Ids; a person, a category or an event type already in the copy is
// found by its natural key and used again rather than copied twice: people by their name
// parts (last, first, middle, suffix, as far as they are given: two people named alike
// are one person in the copy), categories and event types by their description. A
// reference that names no record of the open database, and a portrait whose picture is
// not copied, are cleared in the copy, so that no id points at nothing or, later, at a
// record added to the copy. Each table's counter ends at its highest Id.
//
// The copy is built in a hidden folder inside the target folder and moved into place only
// when complete: an error, a cancel or a crash leaves no "Images.FFD" in the target. The
// open database is only read; the picture list does not move.
//
// Work is done in steps (a picture, a person's history, a person's references), so that
// the window can show progress and offer Cancel between them without running the copy on
// another thread:
//
//     TDatabaseCopy copy(data, folder);  copy.begin();  while (copy.step()) ...;  copy.finish();
//
// Every failure is an EDatabaseError; afterwards nothing of the copy is left.
class TDatabaseCopy
{
    Q_DECLARE_TR_FUNCTIONS(TDatabaseCopy)

public:
    // Takes the list of pictures as the picture table shows it now. `folder` must exist
    // and hold no database.
    TDatabaseCopy(TMainData &data, const QString &folder, const TCopyOptions &options = {});
    ~TDatabaseCopy();
    TDatabaseCopy(const TDatabaseCopy &) = delete;
    TDatabaseCopy &operator=(const TDatabaseCopy &) = delete;

    void setOptions(const TCopyOptions &options) { m_options = options; }
    const TCopyOptions &options() const { return m_options; }
    const QList<qint32> &pictures() const { return m_pictures; }
    // The copy's own categories for categories of the open database, once the copy has
    // run: categories of one description are one in the copy, and a category that no
    // copied picture is in is not there at all, so it is left out.
    QList<TCatRec> copiedCategories(const QList<TCatRec> &categories) const;
    // How many people in none of the listed pictures the copy takes along who have an
    // address, a telephone, e-mail or notes.
    int OutsidersWithContacts();

    // Makes the database under a temporary name and starts the copy. Throws
    // "Error initializing local server.", "Error starting client session for copy." or
    // the error that stopped the creation.
    void begin();
    // Copies one more picture, person's history or person's references; false when all is
    // copied.
    bool step();
    int picturesCopied() const { return m_next; }
    // Raises the counters, stores the copy and moves it into the folder.
    void finish();
    // Drops whatever was copied; never throws.
    void abandon();

    // Runs the whole copy, reporting "Exporting... 3 of 12" to `progress`.
    void run(TProgress *progress = nullptr);

    struct Counts
    {
        int pictures = 0;
        int people = 0;
        int events = 0;
        int categories = 0;
        int eventTypes = 0;
    };
    const Counts &counts() const { return m_counts; }

private:
    void openSources();
    void openDestinations();
    void closeAll() noexcept;
    void copyPicture(qint32 sourceId);
    // Inserts a row of a link table (the people or categories of a picture).
    void insertLink(TTable &table, std::initializer_list<const char *> fields, const QVariantList &values);
    // Copies the current source picture's row inside the backend; false when it could not.
    bool copyPictureRowInside(const QVariant &photographerId, const QVariant &submitterId);
    void copyHistory(qint32 sourcePersonId);
    void resolvePersonReferences(qint32 newPersonId);
    // The copy's id of a source person, copying the person in when needed; none when the
    // source has no such person.
    std::optional<qint32> resolvePerson(const QVariant &sourceId);
    std::optional<qint32> resolveCategory(const QVariant &sourceId);
    std::optional<qint32> resolveEventType(const QVariant &sourceId);
    // Inserts into `to` a record with every field of `from`'s current record that `to` has.
    void copyFields(TDataSet &from, TDataSet &to);
    QVariant originalBytes(TDataSet &images);
    void collectInsiders();
    TTable *makeCursor(bool source, const char *table, const char *index);

    TMainData &m_data;
    QString m_folder;
    TCopyOptions m_options;
    QList<qint32> m_pictures;
    QString m_workFolder;
    bool m_begun = false;
    bool m_finished = false;
    bool m_stopServer = false;
    bool m_holdingReads = false;   // the open database's reads share one transaction
    bool m_rowsInside = false;     // pictures' rows are copied inside the backend
    int m_next = 0;

    // Source cursors on the open database, and cursors on the copy.
    std::vector<std::unique_ptr<TTable>> m_cursors;
    TTable *m_srcImages = nullptr, *m_srcImagePeople = nullptr, *m_srcImageCategory = nullptr,
           *m_srcPeople = nullptr, *m_srcHistory = nullptr, *m_srcEventType = nullptr, *m_srcCategory = nullptr;
    TTable *m_newImages = nullptr, *m_newPeople = nullptr, *m_newPeopleById = nullptr, *m_newImagePeople = nullptr,
           *m_newHistory = nullptr, *m_newEventType = nullptr, *m_newCategory = nullptr,
           *m_newImageCategory = nullptr;

    // Source id -> id in the copy.
    QHash<qint32, qint32> m_pictureMap, m_personMap, m_categoryMap, m_eventTypeMap;
    // The people in the listed pictures.
    std::optional<QSet<qint32>> m_insiders;
    // Work left: source people whose history is still to copy, copied people whose
    // parents and portrait are still to resolve.
    QList<qint32> m_historyQueue, m_referenceQueue;
    qint32 m_highest[5] = {0, 0, 0, 0, 0};   // Images, People, History, EventType, Category
    Counts m_counts;
};
