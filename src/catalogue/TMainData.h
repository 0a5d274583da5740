#pragma once

#include "engine/TDataSource.h"
#include "engine/TDatabase.h"
#include "engine/TMemTable.h"
#include "engine/TSession.h"
#include "engine/TTable.h"
#include "engine/TTransport.h"
#include "engine/TEmbeddedServer.h"
#include "catalogue/TCatRec.h"
#include "catalogue/TDatabaseCopy.h"
#include "platform/imaging/TPicture.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>

class TPrompter;
class TProgress;
class TImageCache;
class TImageCategoryCache;
namespace PictureStorage {
struct Prepared;
}

// The catalogue module: the connection to the one open picture database, its table
// components and their calculated fields, and opening, creating and closing databases.
//
// It is closed, open on a local folder, or open on a server database. Every open passes
// through closed first, so at most one database is open and a failed open ends closed.
// Creation uses connection objects of its own and never disturbs the open database.
class TMainData : public QObject
{
    Q_OBJECT

public:
    explicit TMainData(TPrompter &prompter, QObject *parent = nullptr);
    // The module serves a command line rather than the window: advice on a server login
    // names what a command line gives (PGUSER, PGPASSWORD), not the window's dialog.
    void setForCommandLine(bool forCommandLine) { m_forCommandLine = forCommandLine; }
    ~TMainData() override;

    // Creates the seven empty tables in `folder`. Throws EDatabaseError with
    // "Error initializing local server.", "Error starting client session for create." or
    // "Error creating table"; tables created before a failure stay.
    void CreateDatabase(const QString &folder);
    // Creates the seven tables in an existing database on a server. Refuses a database
    // that already holds any of them, and names RecentEntry::serverProblem refuses.
    // Throws EDatabaseError.
    void CreateServerDatabase(const QString &serverName, const QString &databaseName, const TServerAccess &access = {});

    // Copies the pictures the picture table lists, with everything they refer to, into a
    // new local database in `folder` (which exists and holds none); see TDatabaseCopy.
    // Throws EDatabaseError; on failure the folder holds no database.
    void CopyDatabase(const QString &folder, const TCopyOptions &options = {}, TProgress *progress = nullptr);

    // Closes what is open, then opens a local folder (`path`) or a server database
    // (`path` is then the database name) with all its tables. Returns true when all is
    // open. A server or database name that RecentEntry::serverProblem refuses, and a
    // server that cannot be reached, are reported through the prompter and give false; a
    // table that cannot be opened gives false silently. Local set-up failures
    // throw ("Error initializing local server.", "Error starting client session."), as
    // do failures of creation. `access` (who logs in, how the connection is secured) is
    // used for a server only, and kept in memory until the database is closed.
    bool OpenDatabase(bool local, const QString &path, bool readOnly, bool create, const QString &serverName,
                      int protocol, const TServerAccess &access = {});
    bool OpenTables(const QString &path, bool local, bool readOnly);
    // Closes whatever is open; does nothing when nothing is. Edits that were not saved are
    // dropped (the window asks about them before it closes the database), and closing
    // never throws.
    void CloseDatabase();
    // True when any table component is being edited or inserted into.
    bool IsEditing() const;

    // Orders the picture table by a sort name: "Date", "Title" or "Submitted". Returns the
    // name, or an empty text for any other name, which changes nothing. The table is
    // reopened on its first record only when the order really changes.
    QString SetSortOrder(const QString &name);
    // The sort name of the picture table's order; empty for any other order.
    QString GetSortOrder() const;

    // -- pictures
    // A new, empty picture object of the codec for a type name (a file extension, with or
    // without its dot, any case); none when the type has no codec.
    static std::unique_ptr<TPicture> CreatePictureForType(const QString &typeName);
    // Writes the type, the file name and the three stored pictures into the current
    // picture record (put into edit when it is in neither edit nor insert), without
    // posting it, and puts the pictures into the cache under the record's Id. A type
    // without a codec that writes (none, or one the viewer only reads) is reported
    // ("Error saving picture. Type: ") and changes nothing: no field, no state; false then.
    bool StorePicture(const TPicture &picture, const QString &typeName, const QString &fileName);
    // The same for an image file stored as it is: its own bytes become the original, and
    // its camera date the record's date when the record has none. Throws EImagingError
    // when the file cannot be read or decoded; false when its type cannot be stored.
    bool StorePictureFile(const QString &file, const QString &typeName, const QString &fileName);
    // The same for pictures prepared elsewhere (on another thread).
    void StorePrepared(const PictureStorage::Prepared &prepared, const QString &typeName, const QString &fileName);
    // Adds an image file as a new, posted picture in the given categories, the record and
    // its category rows in one transaction. Returns the new picture's Id, or 0 when the
    // file does not exist or its type has no codec. A file that cannot be read or decoded
    // throws EImagingError; nothing is then added.
    qint32 AddPictureFromFile(const QString &fileName, const QList<TCatRec> &categories);
    // The same with a picture already decoded and prepared from the file's bytes.
    qint32 AddPreparedPicture(const QString &fileName, const PictureStorage::Prepared &prepared,
                              const QString &originalDate, const QList<TCatRec> &categories);
    void AssignPictureCategories(qint32 pictureId, const QList<TCatRec> &categories);
    // Decodes an image file the way AddPictureFromFile does and prepares its stored forms;
    // touches no table, so it may run on any thread. Throws EImagingError.
    static PictureStorage::Prepared PreparePictureFile(const QString &fileName, QString *originalDate = nullptr);

    TPicture *GetThumbnail(qint32 pictureId);
    TPicture *GetMedium(qint32 pictureId);
    TPicture *GetLarge(qint32 pictureId);
    void CopyThumbnailTo(qint32 pictureId, TRaster &destination);
    TImageCache &imageCache() const { return *m_imageCache; }

    // -- categories
    bool ImageHasCategory(qint32 pictureId, qint32 categoryId);
    void AssignCategory(qint32 pictureId, qint32 categoryId);
    void UnassignCategory(qint32 pictureId, qint32 categoryId);
    void ForgetImageCategories(qint32 pictureId);
    TImageCategoryCache &categoryCache() const { return *m_categoryCache; }

    // -- the unit of work
    // Posts every pending table in the component order. With more than one picture
    // selected and the current picture being edited, first copies the changed fields
    // (title, location, date, date description, photographer, submitter, notes) of the
    // current picture to each selected picture, reporting "i of n" to `progress`; a
    // picture that cannot take them is skipped and the others are still changed. Then
    // posts every pending table: the first post that fails ends the run with its error,
    // and later tables stay pending. Skipped pictures are reported last, as an
    // EDatabaseError "2 of 5 selected pictures were not changed: " + their titles (or
    // Ids) + the first reason, after the error of a failed post when there is one.
    // `changed` is taken by value: the window forgets its flags as soon as the current
    // picture is written.
    void SaveAllChanges(const QList<TBookmark> *selected, std::array<bool, 7> changed,
                        TProgress *progress = nullptr);
    void CancelAllChanges();
    // After ERecordChanged: drops the pending edits of every cursor on `tableName` and
    // reads the table again, as it is stored now.
    void ReloadTable(const QString &tableName);
    // Moves the current person of the current picture's list one place up or down.
    void MovePicturePerson(bool up);
    // "Last, First Middle Suffix (Nick)" from the parts present (null parts are absent).
    static QString DisplayNameOf(const QString &first, const QString &last, const QString &middle,
                                 const QString &suffix, const QString &nick);

    // Rebuilds the in-memory people list from fftbPeopleLookupName.
    void ReloadPeopleLookup();

    // -- texts for reports; each reads cursors of its own, so the cursors the window
    // shows are never moved and no data link needs to be followed
    // The print names of the people in the current picture of fftbImages, in their list
    // order, joined by ", "; a person missing from the People table adds nothing.
    QString PeopleInPictureText();
    // The history events of the current person of fftbPeople, in date order, one a line
    // (lines joined by CR LF): "7/4/1976 Wedding (partner)".
    QString PersonHistoryText();
    // The medium picture stored for a picture id, decoded; empty when there is no such
    // picture or it cannot be decoded. Reads the table directly, wherever fftbImages is
    // linked and whatever it holds.
    QImage StoredMediumImage(qint32 pictureId);

    // -- people as a whole
    // How many rows of `table` refer to a person through `field`.
    struct PersonReference
    {
        QString table;
        QString field;
        int count;
    };
    QList<PersonReference> PersonReferences(qint32 personId);
    // Deletes the person in one transaction with every reference to them: their own events
    // and their places in pictures' people lists are deleted; their place as a parent, a
    // partner, a photographer or a submitter is cleared, and they are no longer the
    // default submitter. Refused while any edit is pending ("Save or cancel the changes
    // first."), so a failure loses nothing.
    void DeletePerson(qint32 personId);
    // Deletes the picture in one transaction with its rows in pictures' people lists and
    // categories. A portrait is refused (the table's delete rule says whose); refused
    // while any edit is pending.
    void DeletePicture(qint32 pictureId);

    // The table components in the order they are opened.
    const QList<TTable *> &tables() const { return m_tables; }
    bool isOpen() const { return ffdbMain.active() && fftbImages->active(); }
    // Whether anything was stored in the open database since it was opened.
    bool ChangedSinceOpen() const { return isOpen() && ffdbMain.changeGeneration() != m_generationAtOpen; }
    TEmbeddedServer *embeddedServer() const { return m_server.get(); }

    // Connection objects.
    TTransport ffComEngMain{QStringLiteral("MainCommsEngine")};
    TTransport ffComEngCreate{QStringLiteral("CreateCommsEngine")};
    TSession ffSessionMain{QStringLiteral("MainSession"), &ffComEngMain};
    TSession ffSessionCreate{QStringLiteral("CreateSession"), &ffComEngCreate};
    TDatabase ffdbMain{QStringLiteral("picTempDB"), &ffSessionMain};
    TDatabase ffdbCreate{QStringLiteral("picTempCreateDB"), &ffSessionCreate};

    // Table components, in opening order.
    TTable *fftbImageCategory;
    TTable *fftbCategoryLookupId;
    TTable *fftbImages;
    TTable *fftbImageLookupTitle;
    TTable *fftbPeople;
    TTable *fftbCategory;
    TTable *fftbEventType;
    TTable *fftbLookupEventType;
    TTable *fftbImagePeople;
    TTable *fftbPeopleLookupName;
    TTable *fftbHistory;
    TTable *fftbImageIdGenerator;
    TTable *fftbPeopleLookupPicId;
    TTable *fftbImagePeopleUpdate;
    TTable *fftbPicturesForPerson;

    TDataSource *dsImages;
    TDataSource *dsPeople;
    TMemTable *kbmPeopleLookupName;

    // The submitter given to new pictures; -1 until one is known.
    int LastSubmitterId = -1;

    // Record and calculation handlers.
    void fftbImagesCalcFields(TDataSet &ds);
    void fftbImagePeopleCalcFields(TDataSet &ds);
    void fftbPeopleLookupNameCalcFields(TDataSet &ds);
    void fftbHistoryCalcFields(TDataSet &ds);
    void fftbPicturesForPersonCalcFields(TDataSet &ds);
    void fftbPeopleAfterPost(TDataSet &ds);
    void fftbPeopleLookupNameAfterPost(TDataSet &ds);
    void fftbImagesNewRecord(TDataSet &ds);
    void fftbImagesAfterPost(TDataSet &ds);
    void fftbImagesBeforeDelete(TDataSet &ds);
    void fftbImagePeopleNewRecord(TDataSet &ds);
    void fftbPeopleBeforePost(TDataSet &ds);
    void fftbHistoryBeforeInsert();

private:
    friend class TDatabaseCopy;   // runs the embedded server for the copy's own connection
    TTable *addTable(const char *name, const char *table);
    void setUpTables();
    void setUpRules();
    void startEmbeddedServer();
    void createTables(const std::function<void()> &connect, bool refuseExisting);

    // A cursor of the report texts, opened on first use and closed with the database.
    TTable &reportCursor(TTable *&cursor, const char *table, const char *index, const QStringList &fields = {});

    TPrompter &m_prompter;
    bool m_forCommandLine = false;
    quint32 m_generationAtOpen = 0;
    TTable *m_reportImagePeople = nullptr;
    TTable *m_reportHistory = nullptr;
    TTable *m_reportPictures = nullptr;
    std::unique_ptr<TEmbeddedServer> m_server;
    std::unique_ptr<TImageCache> m_imageCache;
    std::unique_ptr<TImageCategoryCache> m_categoryCache;
    QList<TTable *> m_tables;
};
