/*
 * Checks command-line parsing and the recent-database entry format through Qt Test data tables.
 * TCommandLine::parse turns an argument list into two switches, an open path, a sort name and two
 * raw category-list strings, and parseCategoryList splits such a string into id/name pairs. main
 * starts a TGuardedApplication with a fixed list of Qt options plus one program keyword before any
 * test runs, so qtSeesOnlyTheProgramName can check what Qt kept and what the program kept. The
 * recent-entry tests decode entries with TMainForm::DecodeRecentEntry, rebuild them with
 * ServerEntry, and match RecentEntry::serverProblem's refusals against message fragments.
 */
#include "app/TCommandLine.h"
#include "app/TGuardedApplication.h"
#include "app/TMainForm.h"
#include "catalogue/RecentEntry.h"

#include <QGuiApplication>
#include <QTest>

using CategoryItems = std::vector<std::pair<int, QString>>;
// Registers the pair vector with Qt's meta-type system so it can be a QTest data column and be
// read back with QFETCH in categoryLists.
Q_DECLARE_METATYPE(CategoryItems)

// The command line's keywords and category lists, what Qt sees of the command line, and
// the recent-database entries with the names they can hold.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives raw arguments and the four expected results. Together the rows show that a
    // keyword counts only at the start of an argument, after an optional '-' or '/'; that case
    // matters; that the last occurrence of a keyword wins; and that the value is everything after
    // the keyword's colon.
    void keywords_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("slideshow");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<QString>("openPath");
        QTest::addColumn<QString>("sort");

        QTest::newRow("none") << QStringList() << false << false << QString() << QString();
        QTest::newRow("with or without a switch character")
            << QStringList{"-slideshow", "fullscreen"} << true << true << QString() << QString();
        // A relative OpenDb value is resolved against the program folder passed to parse: ".\\"
        // gives "/opt/ks/" here, and "./Data" in the next row gives "/opt/ks/Data".
        QTest::newRow("program folder and sort")
            << QStringList{"/OpenDb:.\\", "/Sort:Title"} << false << false << QString("/opt/ks/") << "Title";
        QTest::newRow("the data folder") << QStringList{"/OpenDb:./Data"} << false << false << "/opt/ks/Data" << "";
        QTest::newRow("a keyword inside a value counts for nothing")
            << QStringList{"/OpenDb:/pics/slideshow/", "/Sort:fullscreen"} << false << false << "/pics/slideshow/"
            << "fullscreen";
        QTest::newRow("an argument that merely holds a keyword does not replace the value")
            << QStringList{"/OpenDb:/real/", "x/OpenDb:/evil/", "/Sort:Title", "--Sort:Date"} << false << false
            << "/real/" << "Title";
        QTest::newRow("a flag is the whole argument")
            << QStringList{"/slideshow/pics", "/fullscreenx", "//slideshow"} << false << false << "" << "";
        QTest::newRow("case matters") << QStringList{"/opendb:/pics", "/SlideShow"} << false << false << "" << "";
        QTest::newRow("a later keyword replaces the value")
            << QStringList{"/Sort:Date", "-Sort:Submitted", "/OpenDb:/a/", "OpenDb:/b/"} << false << false << "/b/"
            << "Submitted";
        QTest::newRow("the value is the rest of the argument")
            << QStringList{"/OpenDb:/a/OpenDb:/b"} << false << false << "/a/OpenDb:/b" << "";
    }

    void keywords()
    {
        QFETCH(QStringList, args);
        // The second argument is the program folder that relative OpenDb values are resolved
        // against.
        const TCommandLine c = TCommandLine::parse(args, QStringLiteral("/opt/ks/"));
        QTEST(c.slideshow, "slideshow");
        QTEST(c.fullscreen, "fullscreen");
        QTEST(c.openPath, "openPath");
        QTEST(c.sortName, "sort");
    }

    // Items are split on ';' and each item's id runs to its first ':'. An id with a sign, an empty
    // id, a non-numeric id or one too large for an int drops only its own item. Blanks around an
    // id are accepted: " 6 :f" gives id 6 and name "f".
    void categoryLists_data()
    {
        using Items = std::vector<std::pair<int, QString>>;
        QTest::addColumn<QString>("list");
        QTest::addColumn<CategoryItems>("items");
        const Items family{{3, QStringLiteral("Family")}, {5, QStringLiteral("Trips")}};
        QTest::newRow("two") << "3:Family;5:Trips;" << family;
        QTest::newRow("without the last semicolon") << "3:Family;5:Trips" << family;
        QTest::newRow("empty") << "" << Items{};
        QTest::newRow("empty name") << "7:" << Items{{7, QString()}};
        // Only the first colon splits an item, so the rest of it, colons included, is the name.
        QTest::newRow("name with a colon") << "7:Trips: 1998" << Items{{7, QStringLiteral("Trips: 1998")}};
        QTest::newRow("id not a number") << "x:Bad;5:Trips;" << Items{{5, QStringLiteral("Trips")}};
        // Each item is read on its own: a malformed one costs only itself.
        QTest::newRow("malformed items between good ones") << "1:a;;2;x:3:b" << Items{{1, QStringLiteral("a")}, {3, QStringLiteral("b")}};
        QTest::newRow("empty id") << ":a;4:d" << Items{{4, QStringLiteral("d")}};
        QTest::newRow("signs and blanks") << "-2:a; 6 :f;+7:g" << Items{{6, QStringLiteral("f")}};
        QTest::newRow("id too large") << "99999999999:a;8:h" << Items{{8, QStringLiteral("h")}};
        QTest::newRow("only separators") << ";;:;" << Items{};
    }
    void categoryLists()
    {
        QFETCH(QString, list);
        QFETCH(CategoryItems, items);
        QCOMPARE(TCommandLine::parseCategoryList(list), items);
    }

    // CatInc and CatExc keep their list strings unparsed. The third argument checks that a CatInc
    // inside an OpenDb value does not replace the included list. The empty second argument gives
    // parse no program folder.
    void categoryListsOfTheCommandLine()
    {
        const TCommandLine c = TCommandLine::parse({QStringLiteral("/CatInc:1:A;"), QStringLiteral("/CatExc:2:B"),
                                                    QStringLiteral("/OpenDb:/x/CatInc:9:Z")},
                                                   {});
        QCOMPARE(c.includedCategories, QStringLiteral("1:A;"));
        QCOMPARE(c.excludedCategories, QStringLiteral("2:B"));
    }

    // The program was started (by main below) with options Qt would act on: Qt saw none
    // of them (an honoured "-platform" naming no plugin would have ended the program),
    // and the program has them all as its own arguments.
    void qtSeesOnlyTheProgramName()
    {
        // main handed the Qt options to TGuardedApplication, yet only the program name is left in
        // Qt's own argument list. commandLine() must still return every one of them, in order.
        QCOMPARE(QCoreApplication::arguments().size(), 1);
        const auto *app = static_cast<TGuardedApplication *>(QCoreApplication::instance());
        QCOMPARE(app->commandLine(), hostileArguments());
        // The running platform is offscreen, so the "-platform" value among the arguments was not
        // applied.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    }

    void recentEntries_data()
    {
        // A local entry is a plain folder path. A server entry reads "Server: <database> on
        // <server> (<protocol>)". The three bracketed protocol names decode to 1, 2 and 3, and a
        // missing bracket decodes to -1.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("protocol");

        QTest::newRow("local") << "/home/ann/Pictures/" << true << "" << "" << 0;
        // Begins almost like the server prefix but does not match it exactly, so it stays a local
        // entry.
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
            // Only entries with a known protocol are rebuilt with ServerEntry and must come back
            // as the same text. The no-protocol row decodes to -1 and has no form to rebuild.
            if (protocol > 0)
                QCOMPARE(TMainForm::ServerEntry(database, server, protocol), entry);
        }
    }

    // Names a server database may have: every one refused cannot be kept in the recent
    // list as itself, or would reach something else than one server.
    void serverNames_data()
    {
        // Rows with "read back" as the refusal are database names whose entry would decode to
        // something else, such as a name that holds " on " or a bracketed protocol. The other rows
        // cover control and direction characters, length, host lists, socket paths and malformed
        // host:port forms.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("refusal");   // a part of the message; empty when accepted

        QTest::newRow("host and port") << "db.example:5433" << "pics" << "";
        QTest::newRow("IPv6 with port") << "[::1]:5432" << "family pics" << "";
        QTest::newRow("bare IPv6") << "fe80::1%eth0" << "Ørsted" << "";
        // 63 bytes is accepted. The "too long" row's 32 'é' characters take two UTF-8 bytes each,
        // 64 bytes in all, and are refused.
        QTest::newRow("database 63 bytes") << "127.0.0.1" << QString(63, QLatin1Char('d')) << "";
        QTest::newRow("database names a server") << "127.0.0.1" << "family on evil:5432 (TCP/IP)" << "read back";
        QTest::newRow("database ending in on") << "127.0.0.1" << "pics on" << "read back";
        QTest::newRow("database starting with on") << "127.0.0.1" << "on pics" << "read back";
        QTest::newRow("database with a protocol") << "127.0.0.1" << "pics (TCP/IP)" << "read back";
        QTest::newRow("database with a line break") << "127.0.0.1" << "pics\nmore" << "control characters";
        QTest::newRow("database with a direction mark") << "127.0.0.1" << QString::fromUtf8("pics\u202e") << "control";
        QTest::newRow("database too long") << "127.0.0.1" << QString(32, QChar(0x00e9)) << "63 bytes";
        QTest::newRow("no database") << "127.0.0.1" << "" << "No database name";
        QTest::newRow("host list") << "good,evil" << "pics" << "more than one server";
        QTest::newRow("socket folder") << "/var/run/postgresql" << "pics" << "folder or a local socket";
        QTest::newRow("abstract socket") << "@kinscope" << "pics" << "folder or a local socket";
        QTest::newRow("blank in the server") << "db on evil" << "pics" << "not a host name";
        QTest::newRow("option text") << "host=evil" << "pics" << "not a host name";
        // Ports are accepted only from 1 to 65535, so 0 and 65536 are both refused.
        QTest::newRow("port zero") << "db.example:0" << "pics" << "not a host name";
        QTest::newRow("port too large") << "db.example:65536" << "pics" << "not a host name";
        QTest::newRow("two ports") << "[::1]:1:2" << "pics" << "not a host name";
        QTest::newRow("control character") << "db\texample" << "pics" << "not a host name";
        QTest::newRow("no server") << "" << "pics" << "No database server name";
    }
    void serverNames()
    {
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(QString, refusal);
        const QString problem = RecentEntry::serverProblem(server, database);
        if (refusal.isEmpty()) {
            QCOMPARE(problem, QString());
            // Every accepted pair must survive a round trip through ServerEntry and
            // DecodeRecentEntry under all three protocols, with the same database, server and
            // protocol read back.
            for (const int protocol : {1, 2, 3}) {
                QString readDatabase, readServer;
                int readProtocol = 0;
                QVERIFY(!TMainForm::DecodeRecentEntry(TMainForm::ServerEntry(database, server, protocol),
                                                      &readDatabase, &readServer, &readProtocol));
                QCOMPARE(readDatabase, database);
                QCOMPARE(readServer, server);
                QCOMPARE(readProtocol, protocol);
            }
        } else {
            // QVERIFY2 prints the whole message when the expected fragment is missing.
            QVERIFY2(problem.contains(refusal), qPrintable(problem));
            // The message shows the name without its control characters.
            QVERIFY(!problem.contains(QLatin1Char('\n')) && !problem.contains(QLatin1Char('\t')));
        }
    }

public:
    static QStringList hostileArguments()
    {
        // Each Qt option names a platform, path, plugin or style that does not exist, followed by
        // one program keyword. main builds the start arguments from this list, and
        // qtSeesOnlyTheProgramName compares against the same list.
        return {QStringLiteral("-platform"), QStringLiteral("kinscope-no-such-platform"),
                QStringLiteral("-platformpluginpath"), QStringLiteral("/tmp/kinscope-nowhere"),
                QStringLiteral("-plugin"), QStringLiteral("kinscope-no-such-plugin"),
                QStringLiteral("-style"), QStringLiteral("kinscope-no-such-style"),
                QStringLiteral("/OpenDb:/pics/")};
    }
};

// The application gets an argv built from hostileArguments, while QTest::qExec gets the real argv,
// so test-selection options on the real command line still reach QTest.
int main(int argc, char *argv[])
{
    // Started the way a hostile shortcut would start the program.
    QByteArrayList hostile{argv[0]};
    for (const QString &argument : TestCommandLine::hostileArguments())
        hostile << argument.toLocal8Bit();
    std::vector<char *> programArgv;
    // The pointers point into the QByteArrays held by `hostile`. Iterating by reference takes
    // those arrays, not copies, and `hostile` must live as long as app does.
    for (QByteArray &argument : hostile)
        programArgv.push_back(argument.data());
    // argv is closed with a null pointer, as C argument arrays are.
    programArgv.push_back(nullptr);
    // QCoreApplication requires argc and argv to stay valid for its whole lifetime, which is why
    // both vectors live in main until qExec returns.
    TGuardedApplication app(int(hostile.size()), programArgv.data());
    TestCommandLine test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_commandline.moc"
