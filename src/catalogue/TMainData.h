#pragma once

#include "engine/TDataSource.h"
#include "engine/TDatabase.h"
#include "engine/TMemTable.h"
#include "engine/TSession.h"
#include "engine/TTable.h"
#include "engine/TTransport.h"
#include "engine/TEmbeddedServer.h"

#include <QObject>

#include <functional>
#include <memory>

class TPrompter;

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
    ~TMainData() override;

    // Creates the seven empty tables in `folder`. Throws EDatabaseError with
    // "Error initializing local server.", "Error starting client session for create." or
    // "Error creating table"; tables created before a failure stay.
    void CreateDatabase(const QString &folder);
    // Creates the seven tables in an existing database on a server. Refuses a database
    // that already holds any of them. Throws EDatabaseError.
    void CreateServerDatabase(const QString &serverName, const QString &databaseName);

    // Closes what is open, then opens a local folder (`path`) or a server database
    // (`path` is then the database name) with all its tables. Returns true when all is
    // open. A server that cannot be reached is reported through the prompter and gives
    // false; a table that cannot be opened gives false silently. Local set-up failures
    // throw ("Error initializing local server.", "Error starting client session."), as
    // do failures of creation.
    bool OpenDatabase(bool local, const QString &path, bool readOnly, bool create, const QString &serverName,
                      int protocol);
    bool OpenTables(const QString &path, bool local, bool readOnly);
    // Closes whatever is open; does nothing when nothing is.
    void CloseDatabase();
    // True when any table component is being edited or inserted into.
    bool IsEditing() const;

    // Orders the picture table by a sort name: "Date", "Title" or "Submitted". Returns the
    // name, or an empty text for any other name, which changes nothing. The table is
    // reopened on its first record only when the order really changes.
    QString SetSortOrder(const QString &name);
    // The sort name of the picture table's order; empty for any other order.
    QString GetSortOrder() const;

    // Rebuilds the in-memory people list from fftbPeopleLookupName.
    void ReloadPeopleLookup();

    // The table components in the order they are opened.
    const QList<TTable *> &tables() const { return m_tables; }
    bool isOpen() const { return ffdbMain.active() && fftbImages->active(); }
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

private:
    TTable *addTable(const char *name, const char *table);
    void setUpTables();
    void startEmbeddedServer();
    void createTables(const std::function<void()> &connect, bool refuseExisting);

    TPrompter &m_prompter;
    std::unique_ptr<TEmbeddedServer> m_server;
    QList<TTable *> m_tables;
};
