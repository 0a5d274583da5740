/*
 * Runs the command-line companion as a separate program through CliRun and checks its exit code
 * and its output and error text. The commands covered are create and info on a local folder, the
 * same two on a server database from the shared PostgreSQL cluster, and server connections shaped
 * by the settings file, a missing password and a pinned certificate fingerprint. Exit code 0 is
 * success, 1 a refused or failed command and 2 a usage error, as the usage rows show. Tests that
 * change environment variables undo them with a scope guard, so later tests and their child
 * processes start from the same environment.
 */
#include "support/PgCluster.h"

#include "support/CliRunner.h"
#include "support/TlsStandIn.h"

#include "engine/ServerCertificate.h"
#include "platform/settings/TSettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The command-line companion as a script uses it.
class TestCli : public QObject
{
    Q_OBJECT

    using Run = CliRun;
    // Each call starts a fresh process at the path the build passes in as KINSCOPE_CLI. Tests that
    // need a particular environment or creation mask set it before the call, for the child to pick
    // up.
    static Run cli(const QStringList &args) { return CliRun::run(QStringLiteral(KINSCOPE_CLI), args); }

    // The permission bits in octal ("700").
    static QString modeOf(const QString &path)
    {
        // Zero-initialised so that a failed stat leaves no stray bits.
        struct stat st {};
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits. For a directory whose st_mode is 040700, this gives "700". A failed
        // stat, such as on a missing path, gives an empty string, which no expected mode matches.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_mode & 07777, 8) : QString();
    }

private slots:
    void localDatabase()
    {
        // The temporary folder and everything the program makes in it are removed when the test
        // ends.
        QTemporaryDir dir;
        // Neither "new" nor "family" exists yet, so create must make both levels, and the checks
        // below look at both.
        const QString folder = dir.filePath(QStringLiteral("new/family"));
        // The folders made for a new database, and its file, are the owner's alone,
        // whatever the creation mask lets through.
        const mode_t mask = ::umask(022);
        Run r = cli({QStringLiteral("create"), folder});
        ::umask(mask);
        QCOMPARE(r.code, 0);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Images.FFD")));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("new"))), QStringLiteral("700"));
        QCOMPARE(modeOf(folder), QStringLiteral("700"));
        QCOMPARE(modeOf(folder + QStringLiteral("/Images.FFD")), QStringLiteral("600"));
        // The database file must be the only thing in the folder, hidden files included, so no
        // journal or other side file is left behind after create.
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{QStringLiteral("Images.FFD")});

        // A second create on the same folder must exit 1 and leave the existing database in place.
        r = cli({QStringLiteral("create"), folder});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("already holds a picture database")), qPrintable(r.err));

        // A fresh database reports every table with 0 records. Each table name must start a line
        // and be followed by one or more spaces, so a table whose name ends another one cannot
        // match by accident.
        r = cli({QStringLiteral("info"), folder});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QLatin1String("Read-only: no")));
        for (const char *table : {"Images", "People", "Category", "EventType", "History", "ImageCategory", "ImagePeople"})
            QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("\\n%1 +0 records").arg(QLatin1String(table)))),
                     qPrintable(r.out));

        // Only read bits are left, with no write bit for the owner, and info must then report the
        // database as read-only.
        QFile::setPermissions(folder + QStringLiteral("/Images.FFD"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        r = cli({QStringLiteral("info"), folder});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QLatin1String("Read-only: yes")));

        // The temporary root holds only the "new" folder and no database file, so info exits 1.
        r = cli({QStringLiteral("info"), dir.path()});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QLatin1String("holds no picture database")));
    }

    void serverDatabase()
    {
        // The cluster is shared across tests, so the name that createDatabase returns is used
        // rather than the label passed to it.
        PgCluster &cluster = PgCluster::shared();
        const QString name = cluster.createDatabase(QStringLiteral("shared"));
        Run r = cli({QStringLiteral("create"), QStringLiteral("--server"), cluster.serverName(), QStringLiteral("--database"), name});
        QCOMPARE(r.code, 0);
        r = cli({QStringLiteral("info"), QStringLiteral("--server"), cluster.serverName(), QStringLiteral("--database"), name});
        QCOMPARE(r.code, 0);
        // The padding must match the program's column layout exactly for this text to be found.
        QVERIFY2(r.out.contains(QLatin1String("History         0 records")), qPrintable(r.out));
        // A second create against the same server database fails on tables that already exist.
        r = cli({QStringLiteral("create"), QStringLiteral("--server"), cluster.serverName(), QStringLiteral("--database"), name});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("Error creating table")), qPrintable(r.err));
        // A database that does not exist on a running server yields exit 1 and the plain sentence,
        // not a driver message.
        r = cli({QStringLiteral("info"), QStringLiteral("--server"), cluster.serverName(), QStringLiteral("--database"),
                 QStringLiteral("nosuchdb")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("Server or database not available.")), qPrintable(r.err));
    }

    // The companion secures its connections by the same settings as the window: a
    // verified encrypted connection demanded there is demanded here, and the test's
    // server offers no encryption at all.
    void serverSecurityComesFromTheSettings()
    {
        QTemporaryDir settingsDir;
        // Points the settings store at an empty temporary folder so the user's own settings are
        // neither read nor changed. The guard clears the variable on every way out of the test,
        // including a failed check.
        qputenv("KINSCOPE_SETTINGS_DIR", settingsDir.path().toLocal8Bit());
        const auto restore = qScopeGuard([] { qunsetenv("KINSCOPE_SETTINGS_DIR"); });
        {
            // Kept in its own block so the store is gone before any child process reads the
            // settings folder.
            TSettingsStore store;
            store.writeBoolean(QStringLiteral("Server"), QStringLiteral("RequireVerifiedTls"), true);
        }
        PgCluster &cluster = PgCluster::shared();
        const QString name = cluster.createDatabase(QStringLiteral("strict"));
        // Each refusal says why: libpq's own words for create, the plain sentence for info.
        const std::pair<const char *, const char *> refusals[] = {{"create", "SSL was required"},
                                                                   {"info", "verified encrypted connection"}};
        // Both commands must fail with exit 1 while the setting is on.
        for (const auto &[command, why] : refusals) {
            const Run r = cli({QLatin1String(command), QStringLiteral("--server"), cluster.serverName(),
                               QStringLiteral("--database"), name});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(QLatin1String(why)), qPrintable(r.err));
        }
        {
            // Turning the setting off lets the same create succeed against the same server, which
            // shows the refusals above came from the setting.
            TSettingsStore store;
            store.writeBoolean(QStringLiteral("Server"), QStringLiteral("RequireVerifiedTls"), false);
        }
        const Run r = cli({QStringLiteral("create"), QStringLiteral("--server"), cluster.serverName(),
                           QStringLiteral("--database"), name});
        QCOMPARE(r.code, 0);
    }

    // A server that wants a password the companion was not given: the advice names what
    // a command line gives, never the window's dialog.
    void aMissingPasswordIsAdvisedForTheCommandLine()
    {
        // This test needs a private cluster rather than the shared one, because this cluster
        // demands TLS and a password.
        PgCluster pg;
        pg.offerTls(QStringLiteral("Sup3r-pass-5511"));
        QString error;
        QVERIFY2(pg.start(&error), qPrintable(error));
        QTemporaryDir dir;
        // PGPASSFILE names a file that is never created and PGPASSWORD is removed, so libpq finds
        // a password from neither source.
        qputenv("PGPASSFILE", dir.filePath(QStringLiteral("no-pgpass")).toUtf8());
        // isNull tells an unset variable from one set to an empty value, so the guard puts
        // PGPASSWORD back only if it was set before.
        const QByteArray password = qgetenv("PGPASSWORD");
        qunsetenv("PGPASSWORD");
        const auto restore = qScopeGuard([&] {
            qunsetenv("PGPASSFILE");
            if (!password.isNull())
                qputenv("PGPASSWORD", password);
        });
        // The server's own fingerprint is pinned so the certificate check passes and the password
        // is the only thing missing.
        const Run r = cli({QStringLiteral("info"), QStringLiteral("--server"), pg.serverName(),
                           QStringLiteral("--database"), QStringLiteral("postgres"), QStringLiteral("--trust-fingerprint"),
                           ServerCertificate::fingerprintText(TestCertificate::fingerprintOf(pg.certificateFile()))});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("asks for a password")) && r.err.contains(QLatin1String("PGPASSWORD")),
                 qPrintable(r.err));
        QVERIFY2(!r.err.contains(QLatin1String("verify again")), qPrintable(r.err));
    }

    // A server whose certificate does not verify is refused, saying its fingerprint; the
    // fingerprint given on the command line lets a script in, and no other.
    void trustedFingerprint()
    {
        QTemporaryDir settingsDir;
        qputenv("KINSCOPE_SETTINGS_DIR", settingsDir.path().toLocal8Bit());
        const auto restore = qScopeGuard([] {
            qunsetenv("KINSCOPE_SETTINGS_DIR");
            qunsetenv("PGPASSWORD");
        });
        // The same password is given to the server and, after it starts, to PGPASSWORD, so
        // connections can fail only on trust.
        const QString password = QStringLiteral("cl1-Pass-4410");
        PgCluster pg;
        pg.offerTls(password);
        QString error;
        QVERIFY2(pg.start(&error), qPrintable(error));
        const QString name = pg.createDatabase(QStringLiteral("pinned"));
        qputenv("PGPASSWORD", password.toUtf8());
        const QString fingerprint = ServerCertificate::fingerprintText(TestCertificate::fingerprintOf(pg.certificateFile()));
        // A pin of the right length that does not match the server's, used to get the "has
        // changed" refusal rather than the unverified one.
        const QString other = QStringLiteral("00").repeated(32);
        const QStringList create{QStringLiteral("create"), QStringLiteral("--server"), pg.serverName(),
                                 QStringLiteral("--database"), name};

        // Without a pin the refusal quotes the server's fingerprint, so a user can copy it into a
        // pin, and must never echo the password.
        Run r = cli(create);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(fingerprint) && r.err.contains(QLatin1String("does not verify")), qPrintable(r.err));
        QVERIFY(!r.err.contains(password));
        r = cli(create + QStringList{QStringLiteral("--trust-fingerprint"), other});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(fingerprint) && r.err.contains(QLatin1String("has changed")), qPrintable(r.err));
        r = cli(create + QStringList{QStringLiteral("--trust-fingerprint"), fingerprint});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The pin is also accepted in lowercase with the colons removed, not only in the printed
        // form.
        r = cli({QStringLiteral("info"), QStringLiteral("--server"), pg.serverName(), QStringLiteral("--database"), name,
                 QStringLiteral("--trust-fingerprint"), fingerprint.toLower().remove(QLatin1Char(':'))});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QLatin1String("History         0 records")), qPrintable(r.out));

        // The commands that read a server database take the same trust, and a refusal
        // gives command-line advice, not the window's.
        QTemporaryDir out;
        const QStringList source{QStringLiteral("--server"), pg.serverName(), QStringLiteral("--database"), name};
        const QStringList pin{QStringLiteral("--trust-fingerprint"), fingerprint};
        const QString pdf = out.filePath(QStringLiteral("people.pdf"));   // a catalogue without people: none
        // Export and print are each run twice: first without a pin, where they must be refused,
        // then with one.
        for (const QStringList &command :
             {QStringList{QStringLiteral("export")} + source + QStringList{out.filePath(QStringLiteral("copy"))},
              QStringList{QStringLiteral("print"), QStringLiteral("people")} + source + QStringList{pdf}}) {
            r = cli(command);
            // The command name goes at the front of the failure text so that a failing row shows
            // which command it was.
            QVERIFY2(r.code == 1 && r.err.contains(fingerprint), qPrintable(command.first() + QLatin1Char(' ') + r.err));
            QVERIFY2(!r.err.contains(QLatin1String("verify again")), qPrintable(r.err));
            // With the pin the database opens: the export copies it, and the print of an
            // empty catalogue says there is nothing to print.
            r = cli(command + pin);
            // Printing an empty catalogue may still exit non-zero, so only export must exit 0.
            // Both must no longer mention the fingerprint, which shows the connection itself was
            // accepted.
            QVERIFY2(!r.err.contains(fingerprint) && (r.code == 0 || command.first() == QLatin1String("print")),
                     qPrintable(command.first() + QLatin1Char(' ') + r.err));
        }
        // The pinned export made the copy folder along with its database file.
        QVERIFY(QFileInfo::exists(out.filePath(QStringLiteral("copy/Images.FFD"))));
    }

    // Each row pairs arguments with the expected exit code: 0 only for help and 2 for every
    // misuse.
    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("help") << QStringList{"--help"} << 0;
        QTest::newRow("nothing") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{"erase"} << 2;
        QTest::newRow("server without database") << QStringList{"info", "--server", "localhost"} << 2;
        QTest::newRow("folder and server") << QStringList{"info", "x", "--server", "h", "--database", "d"} << 2;
        // "AB:CD" is too short to be a fingerprint, so the arguments are rejected before any
        // connection is tried.
        QTest::newRow("no fingerprint") << QStringList{"info", "--server", "h", "--database", "d", "--trust-fingerprint",
                                                       "AB:CD"} << 2;
        // The pin is well formed, but a folder source makes it a usage error, since only server
        // connections take a pin.
        QTest::newRow("fingerprint without a server")
            << QStringList{"info", "x", "--trust-fingerprint", QStringLiteral("ab").repeated(32)} << 2;
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const Run r = cli(args);
        QCOMPARE(r.code, code);
        // Every row, help included, must print the usage line on either standard output or
        // standard error.
        QVERIFY((r.out + r.err).contains(QLatin1String("Usage: kinscope-cli")));
    }
};

// Builds the test executable without a GUI application object.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
