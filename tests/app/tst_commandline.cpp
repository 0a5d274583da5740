#include "app/TCommandLine.h"
#include "app/TMainForm.h"

#include <QTest>

// The command line's keywords and category lists, and the recent-database entries.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void keywords_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("slideshow");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<QString>("openPath");
        QTest::addColumn<QString>("sort");

        QTest::newRow("none") << QStringList() << false << false << QString() << QString();
        QTest::newRow("prefixes do not matter")
            << QStringList{"-slideshow", "fullscreen"} << true << true << QString() << QString();
        QTest::newRow("program folder and sort")
            << QStringList{"/OpenDb:.\\", "/Sort:Title"} << false << false << QString("/opt/ks/") << "Title";
        QTest::newRow("the data folder") << QStringList{"/OpenDb:./Data"} << false << false << "/opt/ks/Data" << "";
        QTest::newRow("a keyword inside a value counts")
            << QStringList{"/OpenDb:/pics/slideshow/"} << true << false << "/pics/slideshow/" << "";
        QTest::newRow("case matters") << QStringList{"/opendb:/pics", "/SlideShow"} << false << false << "" << "";
        QTest::newRow("a later argument replaces the value")
            << QStringList{"/Sort:Date", "/Sort:Submitted"} << false << false << "" << "Submitted";
        QTest::newRow("value is the rest after the first occurrence")
            << QStringList{"x/OpenDb:/a/OpenDb:/b"} << false << false << "/a/OpenDb:/b" << "";
    }

    void keywords()
    {
        QFETCH(QStringList, args);
        const TCommandLine c = TCommandLine::parse(args, QStringLiteral("/opt/ks/"));
        QTEST(c.slideshow, "slideshow");
        QTEST(c.fullscreen, "fullscreen");
        QTEST(c.openPath, "openPath");
        QTEST(c.sortName, "sort");
    }

    void categoryLists()
    {
        using Items = std::vector<std::pair<int, QString>>;
        const Items family{{3, QStringLiteral("Family")}, {5, QStringLiteral("Trips")}};
        QCOMPARE(TCommandLine::parseCategoryList(QStringLiteral("3:Family;5:Trips;")), family);
        QCOMPARE(TCommandLine::parseCategoryList(QStringLiteral("3:Family;5:Trips")), family);
        QCOMPARE(TCommandLine::parseCategoryList(QStringLiteral("x:Bad;5:Trips;")), (Items{{5, QStringLiteral("Trips")}}));
        QCOMPARE(TCommandLine::parseCategoryList(QStringLiteral("")), Items{});
        QCOMPARE(TCommandLine::parseCategoryList(QStringLiteral("7:")), (Items{{7, QString()}}));

        const TCommandLine c = TCommandLine::parse({QStringLiteral("/CatInc:1:A;"), QStringLiteral("/CatExc:2:B")}, {});
        QCOMPARE(c.includedCategories, QStringLiteral("1:A;"));
        QCOMPARE(c.excludedCategories, QStringLiteral("2:B"));
    }

    void recentEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("protocol");

        QTest::newRow("local") << "/home/ann/Pictures/" << true << "" << "" << 0;
        QTest::newRow("local named Server-ish") << "Serve/x/" << true << "" << "" << 0;
        QTest::newRow("tcp") << "Server: pics on db.example:5433 (TCP/IP)" << false << "pics" << "db.example:5433" << 1;
        QTest::newRow("ipx") << "Server: pics on NOVELL1 (IPX/SPX)" << false << "pics" << "NOVELL1" << 2;
        QTest::newRow("netbios") << "Server: family pics on HOST (NetBIOS)" << false << "family pics" << "HOST" << 3;
        QTest::newRow("no protocol") << "Server: pics on HOST" << false << "pics" << "HOST" << -1;
    }

    void recentEntries()
    {
        QFETCH(QString, entry);
        QString database, server;
        int protocol = 0;
        const bool local = TMainForm::DecodeRecentEntry(entry, &database, &server, &protocol);
        QTEST(local, "local");
        if (!local) {
            QTEST(database, "database");
            QTEST(server, "server");
            QTEST(protocol, "protocol");
            if (protocol > 0)
                QCOMPARE(TMainForm::ServerEntry(database, server, protocol), entry);
        }
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
