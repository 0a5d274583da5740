/*
 * Start-up tests: which database the window opens given command-line switches, databases already
 * on disk, the recent list in the settings file and the answer to the question about making a new
 * database, plus read-only, damaged and server databases. Each test prepares folders and settings,
 * calls start with arguments and queued answers, and checks the title, the messages shown, the
 * open folder and the recent list. Data rows name folders as {prog}, {other} and {dir}, which
 * expand resolves at run time; {build} and {readonly} are marks taken out of the arguments that
 * change the program's folder instead. Server tests use the shared PostgreSQL cluster from
 * PgCluster.
 */
#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "engine/TDatabase.h"
#include "platform/settings/TRecentList.h"
#include "support/PgCluster.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Which database the program opens at start-up, what it asks and what the title says.
class TestStartUp : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        WindowTestCase::init();
        // m_other ends in a separator, as the folders the window reports do.
        m_prog = programFolder();
        m_other = m_dir->filePath(QStringLiteral("other/"));
        QDir().mkpath(m_other);
        // The user's data location lies in the test's own folder.
        qputenv("XDG_DATA_HOME", m_dir->filePath(QStringLiteral("share")).toUtf8());
    }

    // Each row gives switches, folders to hold a database, the recent list, queued answers, the
    // one question expected (or none), the folder opened (empty for none) and the title.
    void choosesTheDatabase_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("databases");   // folders that hold a database
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("title");

        const QString none = QStringLiteral("Kinscope (no open database)");
        const QString make = QStringLiteral("Make a new picture database in folder %1 ?");
        QTest::newRow("nothing anywhere: the Data folder, declined")
            << QStringList() << QStringList() << QStringList() << QStringList{"No"} << make.arg("{prog}Data/") << ""
            << none;
        QTest::newRow("nothing anywhere: the Data folder, made")
            << QStringList() << QStringList() << QStringList() << QStringList{"Yes"} << make.arg("{prog}Data/")
            << "{prog}Data/" << "Kinscope (local data: {prog}Data/)";
        // The program's own folder is chosen over the top entry of the recent list.
        QTest::newRow("a database beside the program wins over the recent list")
            << QStringList() << QStringList{"{prog}", "{other}"} << QStringList{"{other}"} << QStringList() << ""
            << "{prog}" << "Kinscope (local data: {prog})";
        QTest::newRow("the most recent database")
            << QStringList() << QStringList{"{other}"} << QStringList{"{other}", "{prog}"} << QStringList() << ""
            << "{other}" << "Kinscope (local data: {other})";
        QTest::newRow("a recent folder that is gone is asked about, and not made on No")
            << QStringList() << QStringList() << QStringList{"{dir}gone/"} << QStringList{"No"}
            << make.arg("{dir}gone/") << "" << none;
        QTest::newRow("a recent folder that is gone is made on Yes")
            << QStringList() << QStringList() << QStringList{"{dir}gone/"} << QStringList{"Yes"}
            << make.arg("{dir}gone/") << "{dir}gone/" << "Kinscope (local data: {dir}gone/)";
        // The path is asked about with a trailing separator added.
        QTest::newRow("a new open path is not made on No")
            << QStringList{"/OpenDb:{dir}new/deeper"} << QStringList() << QStringList() << QStringList{"No"}
            << make.arg("{dir}new/deeper/") << "" << none;
        QTest::newRow("a new open path is made on Yes")
            << QStringList{"/OpenDb:{dir}new/deeper"} << QStringList() << QStringList() << QStringList{"Yes"}
            << make.arg("{dir}new/deeper/") << "{dir}new/deeper/" << "Kinscope (local data: {dir}new/deeper/)";
        QTest::newRow("the open path wins; ./ is the program's folder")
            << QStringList{"/OpenDb:./", "/Sort:Title"} << QStringList{"{prog}", "{other}"} << QStringList{"{other}"}
            << QStringList() << "" << "{prog}" << "Kinscope (local data: {prog})";
        QTest::newRow("the open path gets its trailing separator")
            << QStringList{"/OpenDb:{dir}other"} << QStringList{"{other}"} << QStringList() << QStringList() << ""
            << "{other}" << "Kinscope (local data: {other})";
        // /opendb is ignored, so start-up falls back to the Data folder beside the program.
        QTest::newRow("a keyword in the wrong case is no keyword")
            << QStringList{"/opendb:{other}"} << QStringList{"{other}"} << QStringList() << QStringList{"No"}
            << make.arg("{prog}Data/") << "" << none;
        // A CMakeCache.txt file in the test folder makes the program count as built in place, so
        // the Data folder moves to the data location.
        QTest::newRow("a program in its build tree: the Data folder in the user's data location")
            << QStringList{"{build}"} << QStringList() << QStringList() << QStringList{"Yes"}
            << make.arg("{dir}share/Kinscope/Data/") << "{dir}share/Kinscope/Data/"
            << "Kinscope (local data: {dir}share/Kinscope/Data/)";
        QTest::newRow("a program in its build tree still opens the database made beside it before")
            << QStringList{"{build}"} << QStringList{"{prog}Data/"} << QStringList{"{prog}Data/"} << QStringList()
            << "" << "{prog}Data/" << "Kinscope (local data: {prog}Data/)";
        QTest::newRow("a program in a folder it cannot write: the user's data location")
            << QStringList{"{readonly}"} << QStringList() << QStringList() << QStringList{"No"}
            << make.arg("{dir}share/Kinscope/Data/") << "" << none;
        // No question is asked and the title has no suffix at all.
        QTest::newRow("a server entry without a protocol opens nothing")
            << QStringList() << QStringList() << QStringList{"Server: pics on 127.0.0.1:1"} << QStringList() << ""
            << "" << "Kinscope";
    }

    void choosesTheDatabase()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, databases);
        QFETCH(QStringList, recent);
        QFETCH(QStringList, answers);
        QFETCH(QString, question);
        QFETCH(QString, opened);
        QFETCH(QString, title);

        // Marks for the program's folder rather than arguments.
        if (args.removeAll(QStringLiteral("{build}")))
            QVERIFY(QFile(m_dir->filePath(QStringLiteral("CMakeCache.txt"))).open(QIODevice::WriteOnly));
        // removeAll returns how many marks it took out, so the mark is gone from args before
        // start.
        const bool readOnlyProgram = args.removeAll(QStringLiteral("{readonly}")) > 0;
        for (const QString &folder : databases) {
            QDir().mkpath(expand(folder));
            makeDatabase(expand(folder));
        }
        writeRecent(expandAll(recent));
        if (readOnlyProgram)
            QVERIFY(QFile::setPermissions(m_prog, QFile::ReadOwner | QFile::ExeOwner));

        start(expandAll(args), answers);
        if (readOnlyProgram)
            QFile::setPermissions(m_prog, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TMainForm &form = *m_form;
        TMainData &data = *m_data;

        // Either exactly the one expected question was shown, or nothing.
        QCOMPARE(m_prompter.shown, question.isEmpty() ? QStringList() : QStringList{expand(question)});
        QCOMPARE(form.windowTitle(), expand(title));
        QCOMPARE(form.dbOpen(), !opened.isEmpty());
        if (!opened.isEmpty()) {
            QCOMPARE(data.ffdbMain.folder(), expand(opened));
            QCOMPARE(form.currentPath(), expand(opened));
            // A database already listed keeps its place; another one goes to the top.
            const bool listed = expandAll(recent).contains(expand(opened));
            // For the row "the most recent database", {other} is listed and stays first; for "a
            // database beside the program wins", {prog} is not listed and goes to the top.
            QCOMPARE(form.recentList().items().value(0), listed ? expand(recent.first()) : expand(opened));
            QVERIFY(form.recentList().items().contains(expand(opened)));
        }
        if (!question.isEmpty()) {
            // The folder asked about is made only when the person agrees.
            const QString text = expand(question);
            // The folder runs from the first '/' to the end minus the trailing " ?": "Make a new
            // picture database in folder /t/gone/ ?" gives "/t/gone/". This needs an absolute
            // path.
            const QString asked = text.mid(text.indexOf(QLatin1Char('/'))).chopped(2);
            QCOMPARE(QDir(asked).exists(), !opened.isEmpty());
        }
        if (args.contains(QStringLiteral("/Sort:Title"))) {
            // The title order is served by the ByTitle index.
            QCOMPARE(data.fftbImages->indexName(), QStringLiteral("ByTitle"));
            QCOMPARE(data.GetSortOrder(), QStringLiteral("Title"));
        }
        form.close();
    }

    void aReadOnlyDatabaseSaysSoAndStaysOutOfTheRecentList()
    {
        makeDatabase(m_other);
        // Only the database file is made read-only; the folder stays writable.
        QFile::setPermissions(TDatabase::localFilePath(m_other), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        start({QStringLiteral("/OpenDb:") + m_other});
        TMainForm &form = *m_form;
        TMainData &data = *m_data;
        QVERIFY(form.dbOpen());
        QVERIFY(form.readOnlyDb());
        QCOMPARE(form.windowTitle(), QStringLiteral("Kinscope (local data: %1) READ ONLY").arg(m_other));
        QVERIFY(form.recentList().items().isEmpty());
        // The table refuses changes, as the title says.
        QVERIFY(!data.fftbImages->canModify());
        form.close();
    }

    // A database file that is not one: the window starts with nothing open and says why.
    void aDamagedDatabaseIsReportedAtStartUp()
    {
        QFile junk(TDatabase::localFilePath(m_other));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' where the database file should be.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        start({QStringLiteral("/OpenDb:") + m_other});
        QVERIFY(!m_form->dbOpen());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (no open database)"));
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY2(!m_prompter.shown.first().isEmpty(), "the error is shown");
    }

    void fullScreenAndSlideshowOnlyAfterASuccessfulOpen()
    {
        // With nothing on disk, No leaves nothing open and the two switches must then not be in
        // force; Yes makes the Data folder and both take effect.
        for (const bool opens : {false, true}) {
            start({QStringLiteral("/fullscreen"), QStringLiteral("/slideshow")},
                  {opens ? QStringLiteral("Yes") : QStringLiteral("No")});
            TMainForm &form = *m_form;
            QCOMPARE(form.dbOpen(), opens);
            QCOMPARE(form.startFullScreen(), opens);
            QCOMPARE(form.startSlideshow(), opens);
            form.close();
        }
    }

    void commandLineCategoriesAreStoredOnlyWithAnOpenPath()
    {
        // The settings group for a folder is its path with each '/' turned into '.', so
        // "/t/other/" becomes ".t.other.".
        const QString key = QString(m_other).replace(QLatin1Char('/'), QLatin1Char('.'));
        makeDatabase(m_other);
        // Without /OpenDb and with No to the question, no CatInclude key may be stored anywhere.
        start({QStringLiteral("/CatInc:3:Family;5:Trips;")}, {QStringLiteral("No")});
        m_form->close();
        QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
        QVERIFY(!raw.allKeys().join(QLatin1Char(' ')).contains(QStringLiteral("CatInclude")));

        // "x:Bad" has no numeric id and is dropped; the list may end with or without ';'; /CatExc
        // stores into CatExclude.
        start({QStringLiteral("/OpenDb:") + m_other, QStringLiteral("/CatInc:3:Family;x:Bad;5:Trips"),
               QStringLiteral("/CatExc:9:Work;")});
        m_form->close();
        // Read again, since the second run wrote the file after raw was made.
        raw.sync();
        raw.beginGroup(key + QStringLiteral("/Categories"));
        QCOMPARE(raw.value(QStringLiteral("DisplayMode")).toString(), QStringLiteral("2"));
        QCOMPARE(raw.value(QStringLiteral("CatInclude/3")).toString(), QStringLiteral("Family"));
        QCOMPARE(raw.value(QStringLiteral("CatInclude/5")).toString(), QStringLiteral("Trips"));
        QCOMPARE(raw.value(QStringLiteral("CatExclude/9")).toString(), QStringLiteral("Work"));
        // The two groups are CatInclude and CatExclude.
        QCOMPARE(raw.childGroups().size(), 2);
        raw.beginGroup(QStringLiteral("CatInclude"));
        QCOMPARE(raw.childKeys().size(), 2);
    }

    void theMostRecentServerDatabase()
    {
        PgCluster &pg = PgCluster::shared();
        QString database;
        createServerDatabase(pg, QStringLiteral("ksstart"), &database);
        // A failed check inside the helper does not end this test, so the test returns here.
        if (QTest::currentTestFailed())
            return;
        const QString entry = TMainForm::ServerEntry(database, pg.serverName(), 1);
        writeRecent({entry, m_other});

        start({});
        TMainForm &form = *m_form;
        QVERIFY2(form.dbOpen(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
        QVERIFY(!form.isLocal());
        // The window reports picTempDB, not a folder, for a database on a server.
        QCOMPARE(form.currentPath(), QStringLiteral("picTempDB"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Kinscope (%1 on %2)").arg(database, pg.serverName()));
        QCOMPARE(form.recentList().items().first(), entry);
        form.close();

        // An unreachable server is reported, and the program starts with nothing open.
        closeWindow();   // the window writes its recent list as it goes
        // Port 1 on the local host, where no server answers.
        writeRecent({TMainForm::ServerEntry(database, QStringLiteral("127.0.0.1:1"), 1)});
        start({});
        QVERIFY(!m_form->dbOpen());
        QCOMPARE(m_prompter.shown.size(), 1);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (no open database)"));
        m_form->close();
    }

    // A settings file with a recent-list count far beyond what the program writes: only
    // the ten entries the list keeps are read, and the folder of the first is not made
    // before the person is asked.
    void aCraftedRecentListIsReadOnlyAsFarAsItIsKept()
    {
        QStringList entries;
        // Twelve entries, two more than the list keeps.
        for (int i = 0; i < 12; ++i)
            entries << m_dir->filePath(QStringLiteral("gone%1/").arg(i));
        // A Count of 2147483647 must not make the program read past the ten entries it keeps.
        writeRecent(entries, QStringLiteral("2147483647"));
        start({}, {QStringLiteral("No")});
        QCOMPARE(m_form->recentList().items(), entries.mid(0, 10));
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("Make a new picture database in folder %1 ?")
                                                   .arg(entries.first())});
        // No folder in the list is made, the first one included, since the answer was No.
        for (const QString &entry : entries)
            QVERIFY2(!QDir(entry).exists(), qPrintable(entry));
        QVERIFY(!m_form->dbOpen());
    }

    // A relative open path is a folder in the working folder, even when it is named like
    // a server entry: the recent list keeps the whole path, and the next start opens the
    // same local database.
    void aRelativeOpenPathStaysLocal()
    {
        const QString previous = QDir::currentPath();
        // The relative path is resolved against this working folder; it is restored right after
        // start.
        QVERIFY(QDir::setCurrent(m_dir->path()));
        const QString name = QStringLiteral("Server: pics on 127.0.0.1:1 (TCP/IP)");
        start({QStringLiteral("/OpenDb:") + name}, {QStringLiteral("Yes")});
        QDir::setCurrent(previous);
        // The whole absolute path with a trailing separator, as the recent list must keep it.
        const QString folder = m_dir->filePath(name) + QLatin1Char('/');
        QVERIFY(m_form->dbOpen());
        QCOMPARE(m_form->currentPath(), folder);
        QCOMPARE(m_form->recentList().items(), QStringList{folder});
        closeWindow();   // stores the recent list

        // The second start has no switches, so it opens the top of the recent list, which must
        // still be read as a local folder.
        start({});
        QVERIFY(m_form->isLocal());
        QVERIFY(m_form->dbOpen());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(folder));
    }

    // Server and database names that would not come back as themselves from the recent
    // list, or that reach something else than one server, open nothing, are said why,
    // and leave the recent list as it was.
    void serverNamesThatCannotBeKeptAreRefused_data()
    {
        QTest::addColumn<QString>("entry");         // the most recent entry
        QTest::addColumn<QString>("iniDatabase");   // server.ini's database name, read for the entry "Server"
        QTest::addColumn<QString>("refusal");       // a part of the message

        // The database is renamed so that server.ini's name reads like another server entry.
        QTest::newRow("a database named like another server")
            << "Server" << "family on 127.0.0.1:1 (TCP/IP)" << "would not read back";
        QTest::newRow("a socket folder") << "Server: pics on /var/run/postgresql (TCP/IP)" << ""
                                         << "folder or a local socket";
        QTest::newRow("a host list") << "Server: pics on {pg},127.0.0.1:1 (TCP/IP)" << "" << "more than one server";
        QTest::newRow("a database with a line break") << "Server: pics\nmore on {pg} (TCP/IP)" << ""
                                                      << "control characters";
    }
    void serverNamesThatCannotBeKeptAreRefused()
    {
        QFETCH(QString, entry);
        QFETCH(QString, iniDatabase);
        QFETCH(QString, refusal);
        // The database of the first row exists: only its name keeps it from opening.
        PgCluster &pg = PgCluster::shared();
        QString database;
        createServerDatabase(pg, QStringLiteral("kscraft"), &database);
        if (QTest::currentTestFailed())
            return;
        if (!iniDatabase.isEmpty()) {
            QString error;
            QVERIFY2(pg.exec(QStringLiteral("postgres"),
                             QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%2\"").arg(database, iniDatabase), &error),
                     qPrintable(error));
            // server.ini beside the program gives the server, database and protocol that the entry
            // "Server" stands for.
            QSettings ini(QDir(m_prog).filePath(QStringLiteral("server.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("LastLogin/ServerName"), pg.serverName());
            ini.setValue(QStringLiteral("LastLogin/DatabaseName"), iniDatabase);
            ini.setValue(QStringLiteral("LastLogin/Protocol"), 1);
        }
        // Puts in the shared cluster's real server name.
        entry.replace(QStringLiteral("{pg}"), pg.serverName());
        writeRecent({entry, m_other});

        start({});
        if (!iniDatabase.isEmpty())
            pg.exec(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE \"%1\"").arg(iniDatabase));
        QVERIFY(!m_form->dbOpen());
        QVERIFY(!m_data->ffdbMain.active());
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY2(m_prompter.shown.first().contains(refusal), qPrintable(m_prompter.shown.first()));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (no open database)"));
        // The refused entry keeps its place at the top, followed by m_other.
        QCOMPARE(m_form->recentList().items(), (QStringList{entry, m_other}));
    }

private:
    QString expand(QString text) const
    {
        text.replace(QStringLiteral("{prog}"), m_prog);
        text.replace(QStringLiteral("{other}"), m_other);
        // {dir} gets a trailing separator, so "{dir}gone/" becomes a folder inside the test
        // folder.
        text.replace(QStringLiteral("{dir}"), m_dir->path() + QLatin1Char('/'));
        return text;
    }
    QStringList expandAll(QStringList list) const
    {
        for (QString &s : list)
            s = expand(s);
        return list;
    }
    void makeDatabase(const QString &folder)
    {
        // A database made with no prompting; data goes out of scope at the end of the call.
        TSilentPrompter prompter;
        TMainData data(prompter);
        data.CreateDatabase(folder);
    }
    // An empty count means entries.size(); a given one lets a test write a count that does not
    // match the entries.
    void writeRecent(const QStringList &entries, const QString &count = {})
    {
        QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
        const QString section = QStringLiteral("MainForm.mruMnuLastDatabases.Items/");
        // The whole group is removed first, so no entry from an earlier write is left behind.
        raw.remove(QStringLiteral("MainForm.mruMnuLastDatabases.Items"));
        raw.setValue(section + QStringLiteral("Count"), count.isEmpty() ? QString::number(entries.size()) : count);
        for (int i = 0; i < entries.size(); ++i)
            raw.setValue(section + QString::number(i), entries[i]);
    }

    // m_prog is the program's folder and m_other a second folder inside the test folder; both are
    // set in init.
    QString m_prog, m_other;
};

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
