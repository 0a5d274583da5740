#include "catalogue/CatalogueSchema.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/PgBackend.h"
#include "support/ExpectError.h"
#include "support/PgCluster.h"
#include "support/RecordingPrompter.h"

#include <QElapsedTimer>
#include <QTest>

// Server databases: creating the catalogue in a PostgreSQL database, opening it, and what
// the user sees when the server or the database is not there.
class TestMainDataServer : public QObject
{
    Q_OBJECT

private slots:
    void createAndOpenOnServer()
    {
        PgCluster &cluster = PgCluster::shared();
        const QString name = cluster.createDatabase(QStringLiteral("family"));
        RecordingPrompter prompter;
        TMainData data(prompter);
        data.CreateServerDatabase(cluster.serverName(), name);
        QVERIFY(PgBackend::listDatabases(cluster.serverName()).contains(name));
        QVERIFY(PgBackend::serverAnswers(cluster.serverName()));

        QVERIFY(data.OpenDatabase(false, name, false, false, cluster.serverName(), TTransport::TcpIp));
        QVERIFY(data.isOpen());
        QVERIFY(!data.ffdbMain.isLocal());
        QCOMPARE(data.ffdbMain.serverName(), cluster.serverName());
        QCOMPARE(data.ffdbMain.aliasName(), name);
        // No embedded server runs while a server database is open.
        QVERIFY(!data.embeddedServer() || !data.embeddedServer()->isRunning());
        for (TTable *t : data.tables())
            QVERIFY(!t->readOnly());

        data.fftbPeople->insert();
        data.fftbPeople->fieldByName(QStringLiteral("LastName"))->setValue(QStringLiteral("Ørsted"));
        data.fftbPeople->fieldByName(QStringLiteral("DisplayName"))->setValue(QStringLiteral("Ørsted, "));
        data.fftbPeople->post();
        // Every post through the people table rebuilds the in-memory people list.
        QCOMPARE(data.kbmPeopleLookupName->recordCount(), 1);
        QVERIFY(data.kbmPeopleLookupName->locate(QStringLiteral("DisplayName"), QStringLiteral("ØRSTED"), true));

        // Creation refuses a database that already holds the catalogue.
        RecordingPrompter other;
        TMainData second(other);
        EXPECT_ERROR(EDatabaseError, QStringLiteral("Error creating table"),
                     second.CreateServerDatabase(cluster.serverName(), name));
        QCOMPARE(data.fftbPeople->recordCount(), 1);
        QVERIFY(prompter.shown.isEmpty());
    }

    void unreachableServerOrDatabase_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("database");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("expected");
        const QString server = PgCluster::shared().serverName();
        // The Part's text first, then why in plain words.
        QTest::newRow("no such database") << server << "nosuchdb" << 1
                                          << QStringLiteral("Server or database not available. (%1 - nosuchdb)\n\n"
                                                            "The server holds no database of that name.").arg(server);
        QTest::newRow("no server") << "127.0.0.1:1" << "family" << 1
                                   << "Server or database not available. (127.0.0.1:1 - family)\n\n"
                                      "No database server answers at this address: the connection was refused.";
        const QString longName = QStringLiteral("a-very-long-server-name-").repeated(5);
        const QString prefix = QStringLiteral("Server or database not available. (");
        QTest::newRow("long server name is cut")
            << longName << "family" << 1 << prefix + longName.left(98 - prefix.size()) + QStringLiteral(" - family)\n\n"
                                                                                          "No computer of this name was found.");
        QTest::newRow("IPX/SPX") << server << "family" << 2
                                 << "The IPX/SPX protocol is not available on this system; use TCP/IP";
        QTest::newRow("NetBIOS") << server << "family" << 3
                                 << "The NetBIOS protocol is not available on this system; use TCP/IP";
    }
    void unreachableServerOrDatabase()
    {
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(int, protocol);
        QFETCH(QString, expected);
        RecordingPrompter prompter;
        TMainData data(prompter);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!data.OpenDatabase(false, database, false, false, server, protocol));
        QCOMPARE(prompter.shown, QStringList{expected});
        QVERIFY(!data.isOpen());
        QVERIFY(!data.ffdbMain.active());
        QVERIFY(!data.ffComEngMain.active());
        QVERIFY2(timer.elapsed() < 30000, "a missing server must not freeze the program");
    }

    // Names that would not read back from the recent list as themselves, or that reach
    // something else than one server, are refused before any connection: opening reports
    // why and leaves nothing open, creating throws and makes nothing.
    void namesThatCannotBeKeptAreRefused_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("refusal");
        const QString server = PgCluster::shared().serverName();
        QTest::newRow("a database named like another server")
            << server << "family on 127.0.0.1:1 (TCP/IP)" << "would not read back";
        QTest::newRow("a database named with a protocol") << server << "family (TCP/IP)" << "would not read back";
        QTest::newRow("a control character") << server << "family\r" << "control characters";
        QTest::newRow("a host list") << server + ",127.0.0.1:1" << "family" << "more than one server";
        QTest::newRow("a socket folder") << "/var/run/postgresql" << "family" << "folder or a local socket";
    }
    void namesThatCannotBeKeptAreRefused()
    {
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(QString, refusal);
        // The database exists where a name can name it: only the name keeps it from being used.
        PgCluster &cluster = PgCluster::shared();
        if (!server.contains(QLatin1Char('/')) && !database.contains(QLatin1Char('\r')))
            cluster.exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE \"%1\"").arg(database));

        RecordingPrompter prompter;
        TMainData data(prompter);
        QVERIFY(!data.OpenDatabase(false, database, false, false, server, TTransport::TcpIp));
        QCOMPARE(prompter.shown.size(), 1);
        QVERIFY2(prompter.shown.first().contains(refusal), qPrintable(prompter.shown.first()));
        QVERIFY(!data.ffdbMain.active());
        QVERIFY(!data.ffComEngMain.active());

        EXPECT_ERROR_CONTAINING(EDatabaseError, refusal, data.CreateServerDatabase(server, database));
        QVERIFY(!data.ffdbCreate.active());
        if (!server.contains(QLatin1Char('/')) && !database.contains(QLatin1Char('\r'))) {
            QVERIFY2(!cluster.exec(database, QStringLiteral("SELECT 1 FROM \"Images\"")), "no table was made");
            cluster.exec(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE \"%1\"").arg(database));
        }
    }

    void serverStoppedMidSession()
    {
        PgCluster cluster;  // a cluster of its own, to stop
        QString error;
        QVERIFY2(cluster.start(&error), qPrintable(error));
        const QString name = cluster.createDatabase(QStringLiteral("vanishing"));
        RecordingPrompter prompter;
        TMainData data(prompter);
        data.CreateServerDatabase(cluster.serverName(), name);
        QVERIFY(data.OpenDatabase(false, name, false, false, cluster.serverName(), TTransport::TcpIp));
        cluster.stop(true);

        QElapsedTimer timer;
        timer.start();
        EXPECT_ERROR_CONTAINING(EDatabaseError, QLatin1String("Images"),
                                data.fftbImages->append();
                                data.fftbImages->fieldByName(QStringLiteral("Title"))->setValue(QStringLiteral("lost?"));
                                data.fftbImages->post());
        QCOMPARE(data.fftbImages->state(), TDataSetState::Insert);  // the edit is kept
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, data.fftbPeople->refresh());
        QVERIFY2(timer.elapsed() < 30000, "a vanished server must give an error, not a hang");
        data.CloseDatabase();
        QVERIFY(!data.isOpen());
    }

    // Two members edit the same picture at the same time: the later save is refused with
    // its edit kept, nothing the first one stored is overwritten, and after a reload the
    // second member can make the change again.
    void twoMembersEditingOnePicture_data()
    {
        QTest::addColumn<QString>("secondField");   // what the second member changes
        QTest::newRow("same field") << QStringLiteral("Title");
        QTest::newRow("another field") << QStringLiteral("Location");
    }
    void twoMembersEditingOnePicture()
    {
        QFETCH(QString, secondField);
        PgCluster &cluster = PgCluster::shared();
        const QString name = cluster.createDatabase(QStringLiteral("shared"));
        RecordingPrompter prompterA, prompterB;
        TMainData a(prompterA), b(prompterB);
        a.CreateServerDatabase(cluster.serverName(), name);
        QVERIFY(a.OpenDatabase(false, name, false, false, cluster.serverName(), TTransport::TcpIp));
        a.fftbImages->append();
        a.fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Beach"));
        a.fftbImages->post();
        QVERIFY(b.OpenDatabase(false, name, false, false, cluster.serverName(), TTransport::TcpIp));
        QCOMPARE(b.fftbImages->recordCount(), 1);

        a.fftbImages->edit();
        a.fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Beach at noon"));
        b.fftbImages->edit();
        b.fftbImages->fieldByName(secondField)->setAsString(QStringLiteral("Sunset"));
        a.SaveAllChanges(nullptr, {});
        try {
            b.SaveAllChanges(nullptr, {});
            QFAIL("the second save overwrote the first");
        } catch (const ERecordChanged &e) {
            QCOMPARE(e.table(), QStringLiteral("Images"));
            QVERIFY(e.message().contains(QLatin1String("changed by another user")));
        }
        QCOMPARE(b.fftbImages->state(), TDataSetState::Edit);   // the edit is kept
        QCOMPARE(b.fftbImages->fieldByName(secondField)->asString(), QStringLiteral("Sunset"));
        QCOMPARE(cluster.query(name, QStringLiteral("SELECT \"Title\" FROM \"Images\"")), QStringLiteral("Beach at noon"));

        b.ReloadTable(QStringLiteral("Images"));
        QVERIFY(!b.IsEditing());
        QCOMPARE(b.fftbImages->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Beach at noon"));
        b.fftbImages->edit();
        b.fftbImages->fieldByName(secondField)->setAsString(QStringLiteral("Sunset"));
        b.SaveAllChanges(nullptr, {});
        // The first member's own cursors still know the row as it is: a change through a
        // second cursor of the same program is not mistaken for someone else's.
        // (The title list does not hold "DateDesc": it hears only the row's new version.)
        a.ReloadTable(QStringLiteral("Images"));
        a.fftbImages->edit();
        a.fftbImages->fieldByName(QStringLiteral("DateDesc"))->setAsString(QStringLiteral("summer"));
        a.SaveAllChanges(nullptr, {});
        a.fftbImageLookupTitle->first();
        a.fftbImageLookupTitle->edit();
        a.fftbImageLookupTitle->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Beach, summer"));
        a.fftbImageLookupTitle->post();
        a.fftbImages->edit();
        a.fftbImages->fieldByName(QStringLiteral("Notes"))->setAsString(QStringLiteral("seen"));
        a.SaveAllChanges(nullptr, {});
        QVERIFY(prompterA.shown.isEmpty() && prompterB.shown.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMainDataServer)
#include "tst_maindata_server.moc"
