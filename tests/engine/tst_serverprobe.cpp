/*
 * Checks that PgServerProbe::probe tells apart each way a login fails, using two clusters: one
 * started with TLS and a superuser password, and the shared one. It also checks that PgBackend
 * follows the same TServerAccess. initTestCase must run first, because it starts the TLS cluster
 * and gives both clusters the role family with one password, and every later row relies on that.
 * init clears PGPASSWORD and PGSSLMODE and points PGPASSFILE at a file that never exists, so only
 * the access each test builds supplies a login. The name-lookup test replaces the probe's resolver
 * and then resets it with an empty function.
 */
#include "engine/PgBackend.h"
#include "engine/PgServerProbe.h"
#include "support/PgCluster.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTest>

namespace {

// The role's password is what the rows use, and it must never show up in a result's detail or
// explanation; the superuser's password is handed only to offerTls.
const QString kRolePassword = QStringLiteral("r0le-Pass-3391");
const QString kSuperPassword = QStringLiteral("sup3r-Pass-7720");

} // namespace

// The server probe tells the reasons a login is refused apart, and the access given
// (user, password, TLS rule) reaches the connection of a server database too.
class TestServerProbe : public QObject
{
    Q_OBJECT

    std::unique_ptr<PgCluster> m_tls;  // TLS only, passwords checked by SCRAM
    // Holds no files: its path names the PGPASSFILE that init sets and never creates, so no
    // password file on the machine takes part.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        m_tls = std::make_unique<PgCluster>();
        m_tls->offerTls(kSuperPassword);
        QString error;
        QVERIFY2(m_tls->start(&error), qPrintable(error));
        QVERIFY2(m_tls->addRole(QStringLiteral("family"), kRolePassword, &error), qPrintable(error));
        // The same role and password on the shared cluster mean the row that sends a password
        // there fails for lack of TLS alone, not for an unknown user.
        QVERIFY2(PgCluster::shared().addRole(QStringLiteral("family"), kRolePassword, &error), qPrintable(error));
    }
    void init()
    {
        qunsetenv("PGPASSWORD");
        qunsetenv("PGSSLMODE");
        // Gives rows that leave user empty a fixed user, so the outcome does not depend on the
        // account running the tests.
        qputenv("PGUSER", "postgres");
        qputenv("PGPASSFILE", m_dir.filePath(QStringLiteral("no-such-file")).toUtf8());
    }

    void reasons_data()
    {
        QTest::addColumn<bool>("tlsServer");
        QTest::addColumn<QString>("server");   // empty: the cluster's
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("reason");
        // Stores the Reason as an int to fit the column type, and reasons() compares it as an int
        // too.
        const auto row = [](const char *name, bool tls, const char *server, const char *user, QString password,
                            PgServerProbe::Reason reason) {
            QTest::newRow(name) << tls << QString::fromLatin1(server) << QString::fromLatin1(user) << password
                                << int(reason);
        };
        using R = PgServerProbe::Reason;
        row("no password", true, "", "family", {}, R::PasswordNeeded);
        row("wrong password", true, "", "family", QStringLiteral("wrong-one"), R::WrongPassword);
        row("right password", true, "", "family", kRolePassword, R::None);
        // Against the shared cluster a user that does not exist must come back as UserRefused,
        // even though no password was given.
        row("unknown user", false, "", "nobody", {}, R::UserRefused);
        row("password to a server without TLS", false, "", "family", kRolePassword, R::PasswordNeedsTls);
        // Nothing is expected to listen on port 1 of loopback, so the probe should report
        // NotAnswering.
        row("no server there", false, "127.0.0.1:1", "", {}, R::NotAnswering);
        // A comma-separated list names two hosts, and the probe must reject the name as BadName.
        row("two servers", false, "a,b", "", {}, R::BadName);
    }
    void reasons()
    {
        QFETCH(bool, tlsServer);
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, reason);
        if (server.isEmpty())
            server = tlsServer ? m_tls->serverName() : PgCluster::shared().serverName();
        TServerAccess access;
        access.user = user;
        access.password = password;
        // A two-second limit keeps the rows that cannot log in short.
        access.connectTimeoutSeconds = 2;
        // Every row gets the TLS cluster's certificate as its root, so rows against that cluster
        // can verify it; rows against the shared cluster still expect their own reasons.
        access.rootCertificateFile = m_tls->certificateFile();
        const PgServerProbe::Result r = PgServerProbe::probe(server, access);
        QCOMPARE(int(r.reason), reason);
        // ok must be true exactly when the reason is None, and explain must return text exactly
        // when the probe failed.
        QCOMPARE(r.ok, reason == int(PgServerProbe::Reason::None));
        const QString explained = PgServerProbe::explain(r);
        QCOMPARE(explained.isEmpty(), r.ok);
        // The typed password must not leak into the detail or the explanation, including in the
        // wrong-password row.
        if (!password.isEmpty()) {
            QVERIFY(!r.detail.contains(password));
            QVERIFY(!explained.contains(password));
        }
        // Only the right-password row gets here: the login went over TLS, and the database list
        // holds postgres but not template1.
        if (r.ok) {
            QVERIFY(r.encrypted);
            QVERIFY2(r.tlsVersion.startsWith(QStringLiteral("TLSv")), qPrintable(r.tlsVersion));
            QVERIFY(r.databases.contains(QStringLiteral("postgres")));
            QVERIFY(!r.databases.contains(QStringLiteral("template1")));
        }
    }

    // A stop asked for before the answer comes ends the probe at once.
    void stopped()
    {
        // Set before the call, so the probe finds the stop already asked for and must answer
        // Cancelled.
        std::atomic<bool> stop{true};
        TServerAccess access;
        const PgServerProbe::Result r = PgServerProbe::probe(PgCluster::shared().serverName(), access, &stop);
        QCOMPARE(r.reason, PgServerProbe::Reason::Cancelled);
    }

    // The name is looked up within the time-out and the stop, however long the resolver
    // takes: a look-up that never answers ends the probe all the same.
    void aNameLookupThatNeverAnswers()
    {
        // The lookup blocks on this semaphore, which starts at zero, so neither lookup returns
        // until release(2) below; the shared_ptr keeps the semaphore alive for whatever thread is
        // still blocked in it.
        auto release = std::make_shared<QSemaphore>();
        PgServerProbe::setNameLookup([release](const QByteArray &, QByteArrayList *, QString *) {
            release->acquire();
            return false;
        });
        TServerAccess access;
        access.connectTimeoutSeconds = 1;
        // With a one-second time-out and a lookup that never answers, this probe must still
        // return, as TimedOut.
        const PgServerProbe::Result timedOut = PgServerProbe::probe(QStringLiteral("db.example"), access);
        std::atomic<bool> stop{false};
        // The timer fires from this thread's event loop, which QTRY_VERIFY_WITH_TIMEOUT runs while
        // it waits; the stop then ends the second probe long before its 600-second time-out.
        QTimer::singleShot(100, [&stop] { stop = true; });
        access.connectTimeoutSeconds = 600;
        PgServerProbe::Result stopped;
        // The probe blocks, so it runs in a worker thread; if it ran on this thread, the timer
        // that sets the stop could never fire.
        QThread *worker = QThread::create([&] { stopped = PgServerProbe::probe(QStringLiteral("db.example"), access, &stop); });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        delete worker;
        // Both blocked lookups are freed only after both probes have returned, which shows the
        // probes did not wait for the resolver.
        release->release(2);
        // An empty function puts back the usual lookup for the tests that follow.
        PgServerProbe::setNameLookup({});
        QCOMPARE(timedOut.reason, PgServerProbe::Reason::TimedOut);
        QCOMPARE(stopped.reason, PgServerProbe::Reason::Cancelled);

        // A name the resolver does not know is told as such.
        PgServerProbe::setNameLookup([](const QByteArray &, QByteArrayList *, QString *error) {
            *error = QStringLiteral("Name or service not known");
            return false;
        });
        // The failing lookup answers at once with its error text, and the probe must report
        // UnknownHost.
        const PgServerProbe::Result unknown = PgServerProbe::probe(QStringLiteral("db.example"), access);
        PgServerProbe::setNameLookup({});
        QCOMPARE(unknown.reason, PgServerProbe::Reason::UnknownHost);
    }

    // The open connection takes the same access: the typed login, and a verified TLS
    // connection when one is required.
    void backendTakesTheAccess()
    {
        TServerAccess access;
        access.user = QStringLiteral("family");
        access.password = kRolePassword;
        access.rootCertificateFile = m_tls->certificateFile();
        {
            PgBackend backend(m_tls->serverName(), QStringLiteral("postgres"), access);
            QVERIFY(backend.usesTls());
            QVERIFY(backend.tlsVersion().startsWith(QStringLiteral("TLSv")));
        }
        // When a verified connection is required and the certificate is the root, the cluster is
        // still reached by the address its certificate carries.
        access.requireVerifiedTls = true;
        access.rootCertificateFile = m_tls->certificateFile();
        QVERIFY(PgBackend(m_tls->serverName(), QStringLiteral("postgres"), access).usesTls());
        // The address as a name the certificate does not carry.
        const QString byName = QStringLiteral("localhost:%1").arg(m_tls->port());
        // localhost reaches the same cluster but is not the name on the certificate, so the
        // verified connection throws and the probe reports TlsNotVerified.
        QVERIFY_THROWS_EXCEPTION(std::exception, PgBackend(byName, QStringLiteral("postgres"), access));
        QCOMPARE(PgServerProbe::probe(byName, access).reason, PgServerProbe::Reason::TlsNotVerified);
        // With no root certificate and the shared cluster as the server, the required verified
        // connection cannot be made, so opening throws.
        TServerAccess plain;
        plain.requireVerifiedTls = true;
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 PgBackend(PgCluster::shared().serverName(), QStringLiteral("postgres"), plain));
    }
};

QTEST_GUILESS_MAIN(TestServerProbe)
#include "tst_serverprobe.moc"
