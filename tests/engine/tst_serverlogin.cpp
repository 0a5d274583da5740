#include "engine/EDatabaseError.h"
#include "engine/PgBackend.h"
#include "support/ExpectError.h"
#include "support/PgCluster.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

const QByteArray kPassword("kinscope-secret-4711");
const QByteArray kSslRequest("\0\0\0\x08\x04\xd2\x16\x2f", 8);

// A stand-in for a PostgreSQL server on 127.0.0.1 that wants the password in clear text:
// it turns down TLS (and GSS encryption) with 'N', answers the startup message with
// AuthenticationCleartextPassword, and keeps every byte each connection sends.
class ClearTextServer
{
public:
    ClearTextServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            qFatal("the stand-in server cannot listen");
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ClearTextServer()
    {
        stop();
        ::close(m_listener);
    }

    // Ends the conversations; what was received is then complete.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    QString serverName() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }
    QByteArray received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    int connections() const { return m_connections; }
    int startupMessages() const { return m_startups; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++m_connections;
            converse(fd);
            ::close(fd);
        }
    }

    // Reads exactly n bytes; false at the end of the connection or after two seconds of
    // silence.
    bool readBytes(int fd, char *into, size_t n)
    {
        while (n > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return false;
            const ssize_t got = ::read(fd, into, n);
            if (got <= 0)
                return false;
            {
                std::lock_guard lock(m_mutex);
                m_received.append(into, got);
            }
            into += got;
            n -= size_t(got);
        }
        return true;
    }

    static quint32 bigEndian(const char *bytes)
    {
        return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(bytes));
    }

    void converse(int fd)
    {
        char header[8];
        while (readBytes(fd, header, 8)) {
            const quint32 length = bigEndian(header);
            const quint32 code = bigEndian(header + 4);
            if (length < 8 || length > 10000)
                return;
            QByteArray rest(int(length - 8), '\0');
            if (!readBytes(fd, rest.data(), rest.size()))
                return;
            if (code == 80877103 || code == 80877104) {   // SSLRequest, GSSENCRequest
                if (::write(fd, "N", 1) != 1)
                    return;
                continue;
            }
            ++m_startups;
            const char cleartext[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
            if (::write(fd, cleartext, sizeof cleartext) != ssize_t(sizeof cleartext))
                return;
            // Whatever comes now (a PasswordMessage 'p' would) is kept.
            char byte;
            while (readBytes(fd, &byte, 1)) {
            }
            return;
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_startups{0};
    mutable std::mutex m_mutex;
    QByteArray m_received;
};

} // namespace

// Server logins: a password reaches a server only over an encrypted connection, and a
// connection is encrypted whenever the server offers TLS.
class TestServerLogin : public QObject
{
    Q_OBJECT

private slots:
    // Nothing of the machine's own login data takes part.
    void init()
    {
        qunsetenv("PGPASSWORD");
        qunsetenv("PGSSLMODE");
        qputenv("PGPASSFILE", m_dir.filePath(QStringLiteral("no-such-file")).toUtf8());
    }
    void cleanup() { init(); }

    // The stand-in catches a password sent in clear text, as libpq sends one when asked
    // without TLS: the checks below would see it.
    void theStandInSeesAClearTextPassword()
    {
        ClearTextServer server;
        qputenv("PGPASSWORD", kPassword);
        const QByteArray port = QByteArray::number(server.port());
        const char *keys[] = {"host", "port", "dbname", "sslmode", "connect_timeout", nullptr};
        const char *values[] = {"127.0.0.1", port.constData(), "family", "disable", "5", nullptr};
        PQfinish(PQconnectdbParams(keys, values, 0));
        server.stop();
        QVERIFY(server.received().contains(kPassword));
    }

    void noPasswordInClearText_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("call");
        for (const char *source : {"PGPASSWORD", "password file"})
            for (const char *call : {"open", "list databases", "ping"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(source), QLatin1String(call))))
                    << QString::fromLatin1(source) << QString::fromLatin1(call);
    }
    void noPasswordInClearText()
    {
        QFETCH(QString, source);
        QFETCH(QString, call);
        ClearTextServer server;
        if (source == QLatin1String("PGPASSWORD")) {
            qputenv("PGPASSWORD", kPassword);
        } else {
            const QString file = m_dir.filePath(QStringLiteral("pgpass"));
            QFile pass(file);
            QVERIFY(pass.open(QIODevice::WriteOnly | QIODevice::Truncate));
            pass.write("127.0.0.1:" + QByteArray::number(server.port()) + ":*:*:" + kPassword + "\n");
            pass.close();
            pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            qputenv("PGPASSFILE", file.toUtf8());
        }

        if (call == QLatin1String("open")) {
            EXPECT_ERROR_CONTAINING(EDatabaseError, QLatin1String("a password is sent only over an encrypted connection"),
                                    PgBackend(server.serverName(), QStringLiteral("family")));
        } else if (call == QLatin1String("list databases")) {
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, PgBackend::listDatabases(server.serverName()));
        } else {
            PgBackend::serverAnswers(server.serverName());
        }
        server.stop();
        QVERIFY2(server.connections() > 0, "the client reached the stand-in");
        QVERIFY2(!server.received().contains(kPassword), "the password went out in clear text");
        // One request for TLS, and the client stopped at the 'N'; looking up whether there
        // is a password sent nothing.
        QCOMPARE(server.received(), kSslRequest);
    }

    // Without a password nothing forces TLS: the client asks for it, goes on without it,
    // and ends where the server wants a password it does not have.
    void withoutAPasswordTlsIsOnlyPreferred()
    {
        ClearTextServer server;
        EXPECT_ERROR_CONTAINING(EDatabaseError, QLatin1String("no password supplied"),
                                PgBackend(server.serverName(), QStringLiteral("family")));
        server.stop();
        QCOMPARE(server.startupMessages(), 1);
        QVERIFY(server.received().startsWith(kSslRequest));
        QCOMPARE(server.received().count(kSslRequest), 1);
    }

    // A server that offers TLS gets an encrypted connection; one that does not still
    // takes a login without a password.
    void tlsWhenTheServerOffersIt()
    {
        PgCluster tls;
        tls.offerTls();
        QString error;
        QVERIFY2(tls.start(&error), qPrintable(error));
        // Its certificate verifies against itself as the root.
        TServerAccess verified;
        verified.rootCertificateFile = tls.certificateFile();
        QVERIFY(PgBackend(tls.serverName(), QStringLiteral("postgres"), verified).usesTls());
        QVERIFY(!PgBackend(PgCluster::shared().serverName(), QStringLiteral("postgres")).usesTls());
    }

    // A server that takes logins only over TLS with a password: the password gets there.
    // The same password set for a server without TLS keeps that server out of reach.
    void aPasswordGoesOverTls()
    {
        PgCluster tls;
        tls.offerTls(QString::fromLatin1(kPassword));
        QString error;
        QVERIFY2(tls.start(&error), qPrintable(error));
        TServerAccess verified;
        verified.rootCertificateFile = tls.certificateFile();
        EXPECT_ERROR_CONTAINING(EDatabaseError, QLatin1String("no password supplied"),
                                PgBackend(tls.serverName(), QStringLiteral("postgres"), verified));

        qputenv("PGPASSWORD", kPassword);
        PgBackend backend(tls.serverName(), QStringLiteral("postgres"), verified);
        QVERIFY(backend.usesTls());
        QVERIFY(PgBackend::listDatabases(tls.serverName(), verified).contains(QStringLiteral("postgres")));
        QVERIFY(PgBackend::serverAnswers(tls.serverName(), verified));

        EXPECT_ERROR_CONTAINING(EDatabaseError, QLatin1String("a password is sent only over an encrypted connection"),
                                PgBackend(PgCluster::shared().serverName(), QStringLiteral("postgres")));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestServerLogin)
#include "tst_serverlogin.moc"
