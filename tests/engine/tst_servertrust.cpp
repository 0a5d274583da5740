/*
 * Tests how the client decides that a TLS server is the one meant: either its certificate verifies
 * against the given root, or its 32-byte fingerprint matches the one trusted for it. initTestCase
 * makes three TestCertificate values once; a TlsStandIn presents a chosen one as an impostor and
 * records its handshakes and the bytes it received. Probes, connections and serverAnswers are then
 * checked for the reason and fingerprints they report and for sending nothing after the handshake.
 * A real PgCluster covers first use, trust by fingerprint, verification and a changed fingerprint.
 * Table rows then check the TLS rule and sslmode that PgConnectionOptions picks, and how
 * fingerprint text is parsed.
 */
#include "engine/EDatabaseError.h"
#include "engine/PgBackend.h"
#include "engine/PgConnectionOptions.h"
#include "engine/PgServerProbe.h"
#include "engine/ServerCertificate.h"
#include "support/PgCluster.h"
#include "support/TlsStandIn.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The role's password: an impostor must never receive it, while the trusted server in
// theTrustedCertificateGoesOn must.
const QString kPassword = QStringLiteral("tru5t-Pass-6612");

} // namespace

// Who the server is: its certificate verifies for its name, or it is the one the person
// trusts for that server by its fingerprint; anything else is refused right after the
// TLS handshake, before the startup message or a password leaves.
class TestServerTrust : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestCertificate m_selfSigned;   // for 127.0.0.1, in no store
    TestCertificate m_otherName;    // for other.example
    TestCertificate m_replacement;  // for 127.0.0.1 again, another key

    // Builds a login as family with kPassword; an empty rootFile or trusted fingerprint leaves
    // that way of trusting the server unused. The ten-second time-out bounds a handshake that
    // never ends.
    static TServerAccess access(const QString &rootFile = {}, const QByteArray &trusted = {})
    {
        TServerAccess a;
        a.user = QStringLiteral("family");
        a.password = kPassword;
        a.connectTimeoutSeconds = 10;
        a.rootCertificateFile = rootFile;
        a.trustedFingerprint = trusted;
        return a;
    }

private slots:
    void initTestCase()
    {
        QString error;
        m_selfSigned = TestCertificate::make(m_dir.path(), QStringLiteral("self"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral("IP:127.0.0.1"), &error);
        // An empty fingerprint means the certificate could not be made, and error gives the cause.
        QVERIFY2(!m_selfSigned.fingerprint.isEmpty(), qPrintable(error));
        m_otherName = TestCertificate::make(m_dir.path(), QStringLiteral("other"), QStringLiteral("other.example"),
                                            QStringLiteral("DNS:other.example"), &error);
        QVERIFY2(!m_otherName.fingerprint.isEmpty(), qPrintable(error));
        m_replacement = TestCertificate::make(m_dir.path(), QStringLiteral("replacement"), QStringLiteral("127.0.0.1"),
                                              QStringLiteral("IP:127.0.0.1"), &error);
        QVERIFY2(!m_replacement.fingerprint.isEmpty(), qPrintable(error));
        // The replacement must differ in fingerprint, otherwise the row "changed since it was
        // trusted" would match the trusted value.
        QVERIFY(m_replacement.fingerprint != m_selfSigned.fingerprint);
    }
    void init()
    {
        qunsetenv("PGPASSWORD");
        qunsetenv("PGSSLMODE");
        // Also cleared, so any root certificate comes only from the access a test builds.
        qunsetenv("PGSSLROOTCERT");
        qputenv("PGUSER", "postgres");
        qputenv("PGPASSFILE", m_dir.filePath(QStringLiteral("no-such-file")).toUtf8());
    }

    // An impostor that asks for the password in clear text inside TLS gets nothing, not
    // even the startup message, from the probe or from a connection: the person is told
    // why, with the fingerprints.
    void anImpostorGetsNothing_data()
    {
        QTest::addColumn<QString>("certificate");   // self, other, replacement
        QTest::addColumn<bool>("withRoot");         // the certificate itself as the root
        QTest::addColumn<bool>("trustSelfSigned");  // the self-signed one is trusted
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("problem");
        using R = PgServerProbe::Reason;
        // With no root and nothing trusted, the result is CertificateUnknown; problem is the text
        // of the certificate check that failed.
        QTest::newRow("self-signed, first use") << "self" << false << false << int(R::CertificateUnknown)
                                                << "self-signed certificate";
        QTest::newRow("issued to another name") << "other" << true << false << int(R::CertificateUnknown)
                                                << "IP address mismatch";
        // A trusted fingerprint that the shown certificate does not match turns the unknown
        // certificate into a changed one, even though the name is wrong too.
        QTest::newRow("another name, with a fingerprint trusted")
            << "other" << true << true << int(R::CertificateChanged) << "IP address mismatch";
        // replacement carries the right address but another key; with no root it fails as
        // self-signed, and it no longer matches the trusted fingerprint.
        QTest::newRow("changed since it was trusted")
            << "replacement" << false << true << int(R::CertificateChanged) << "self-signed certificate";
    }
    void anImpostorGetsNothing()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, withRoot);
        QFETCH(bool, trustSelfSigned);
        QFETCH(int, reason);
        QFETCH(QString, problem);
        // Picks the certificate by name; any name other than self or other gives replacement.
        const TestCertificate &shown = certificate == QLatin1String("self")    ? m_selfSigned
                                       : certificate == QLatin1String("other") ? m_otherName
                                                                               : m_replacement;
        // withRoot makes the shown certificate its own root; trustSelfSigned always trusts
        // m_selfSigned's fingerprint, whichever certificate is shown.
        const TServerAccess a = access(withRoot ? shown.certificateFile : QString(),
                                       trustSelfSigned ? m_selfSigned.fingerprint : QByteArray());
        TlsStandIn impostor(shown);

        const PgServerProbe::Result r = PgServerProbe::probe(impostor.serverName(), a);
        QCOMPARE(int(r.reason), reason);
        // The result carries the fingerprint actually shown, so explain can print it.
        QCOMPARE(r.fingerprint, shown.fingerprint);
        QCOMPARE(r.certificateProblem, problem);
        const QString explained = PgServerProbe::explain(r);
        QVERIFY2(explained.contains(ServerCertificate::fingerprintText(shown.fingerprint)), qPrintable(explained));
        // When a fingerprint was trusted, the explanation must show both the shown fingerprint and
        // the trusted one.
        if (trustSelfSigned)
            QVERIFY2(explained.contains(ServerCertificate::fingerprintText(m_selfSigned.fingerprint)),
                     qPrintable(explained));

        // Opening a connection must fail too, with an EDatabaseError whose detail names the shown
        // fingerprint; any other exception escapes and fails the test.
        try {
            PgBackend backend(impostor.serverName(), QStringLiteral("family"), a);
            QFAIL("the impostor was taken for the server");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.detail().contains(ServerCertificate::fingerprintText(shown.fingerprint)), qPrintable(e.message()));
        }
        QVERIFY(!PgBackend::serverAnswers(impostor.serverName(), a));

        // Stopping first makes received() complete. Each of the three attempts (probe, connection,
        // serverAnswers) must have reached the handshake, and an empty received() shows none of
        // them sent anything after it.
        impostor.stop();
        QVERIFY(impostor.handshakes() >= 3);
        QCOMPARE(impostor.received(), QByteArray());
    }

    // The trusted certificate lets the login go on: the stand-in, being the server the
    // person trusts, gets the startup message and then the password it asked for.
    void theTrustedCertificateGoesOn()
    {
        TlsStandIn server(m_selfSigned);
        const PgServerProbe::Result r = PgServerProbe::probe(server.serverName(), access({}, m_selfSigned.fingerprint));
        // Only a failed probe is expected; the checks are on what the server received, namely the
        // user name in the startup message and then the password.
        QVERIFY(!r.ok);
        server.stop();
        QVERIFY(server.received().contains("family"));
        QVERIFY(server.received().contains(kPassword.toUtf8()));
    }

    // A real server with a self-signed certificate: unknown on first use, opened once its
    // fingerprint is trusted, verified against its root, and refused when another
    // fingerprint is trusted.
    void aSelfSignedServer()
    {
        PgCluster pg;
        pg.offerTls(kPassword);
        QString error;
        QVERIFY2(pg.start(&error), qPrintable(error));
        QVERIFY2(pg.addRole(QStringLiteral("family"), kPassword, &error), qPrintable(error));
        // Computed from the certificate file the cluster serves, so it is the fingerprint the
        // probe should report.
        const QByteArray fingerprint = TestCertificate::fingerprintOf(pg.certificateFile());
        QVERIFY(!fingerprint.isEmpty());

        // No root and no fingerprint: the server is met for the first time.
        PgServerProbe::Result r = PgServerProbe::probe(pg.serverName(), access());
        QCOMPARE(r.reason, PgServerProbe::Reason::CertificateUnknown);
        QCOMPARE(r.fingerprint, fingerprint);

        // Trusting its fingerprint lets the probe log in, with trust Trusted, and the encryption
        // text says so.
        r = PgServerProbe::probe(pg.serverName(), access({}, fingerprint));
        QVERIFY2(r.ok, qPrintable(PgServerProbe::explain(r)));
        QCOMPARE(r.trust, PgConnector::Trust::Trusted);
        QVERIFY(r.databases.contains(QStringLiteral("postgres")));
        QVERIFY(PgServerProbe::encryptionText(r).contains(QStringLiteral("trusted by its fingerprint")));
        QVERIFY(PgBackend(pg.serverName(), QStringLiteral("postgres"), access({}, fingerprint)).usesTls());

        // With the certificate as root, the same server verifies and trust becomes Verified; the
        // encryption text then begins with the TLS version.
        r = PgServerProbe::probe(pg.serverName(), access(pg.certificateFile()));
        QVERIFY2(r.ok, qPrintable(PgServerProbe::explain(r)));
        QCOMPARE(r.trust, PgConnector::Trust::Verified);
        QVERIFY(PgServerProbe::encryptionText(r).startsWith(QStringLiteral("Encrypted (TLS 1.")));

        // When another certificate's fingerprint is trusted, the real one is reported as
        // CertificateChanged, and the result keeps the trusted fingerprint.
        r = PgServerProbe::probe(pg.serverName(), access({}, m_selfSigned.fingerprint));
        QCOMPARE(r.reason, PgServerProbe::Reason::CertificateChanged);
        QCOMPARE(r.trustedFingerprint, m_selfSigned.fingerprint);

        // A verified connection demanded in the settings takes no fingerprint instead.
        TServerAccess strict = access({}, fingerprint);
        // A verified connection is required but there is only a fingerprint and no root, so both
        // the probe and a connection must refuse.
        strict.requireVerifiedTls = true;
        QVERIFY(!PgServerProbe::probe(pg.serverName(), strict).ok);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, PgBackend(pg.serverName(), QStringLiteral("postgres"), strict));
    }

    // Without TLS a server is reached only on this computer's own address, or where the
    // person chose it; with a password, never. A stricter PGSSLMODE stays.
    void whenTlsIsDemanded_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("allowUnencrypted");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("sslmode");
        QTest::addColumn<int>("rule");
        using T = PgConnectionOptions::TlsRule;
        // Loopback addresses and localhost need no TLS when there is no password: the rule is
        // Optional and sslmode is prefer.
        QTest::newRow("loopback") << "127.0.0.1:5432" << false << false << "" << "prefer" << int(T::Optional);
        QTest::newRow("localhost") << "localhost" << false << false << "" << "prefer" << int(T::Optional);
        QTest::newRow("IPv6 loopback") << "[::1]:5432" << false << false << "" << "prefer" << int(T::Optional);
        // Any other address or name counts as network, so TLS is required.
        QTest::newRow("network address") << "192.0.2.7" << false << false << "" << "require" << int(T::ForNetwork);
        QTest::newRow("network name") << "photos.example" << false << false << "" << "require" << int(T::ForNetwork);
        // A name that begins like a loopback address is still a network name.
        QTest::newRow("127 in a name") << "127.0.0.1.example" << false << false << "" << "require"
                                       << int(T::ForNetwork);
        // allowUnencrypted lowers a network server to Optional only while no password is set; with
        // a password the rule is ForPassword, even on loopback.
        QTest::newRow("chosen without TLS") << "192.0.2.7" << false << true << "" << "prefer" << int(T::Optional);
        QTest::newRow("chosen, with a password") << "192.0.2.7" << true << true << "" << "require"
                                                 << int(T::ForPassword);
        QTest::newRow("loopback, with a password") << "127.0.0.1" << true << false << "" << "require"
                                                   << int(T::ForPassword);
        // A weaker PGSSLMODE does not lower require, while a stricter verify-full is kept and
        // gives the Strict rule.
        QTest::newRow("PGSSLMODE disable") << "192.0.2.7" << false << false << "disable" << "require"
                                           << int(T::ForNetwork);
        QTest::newRow("PGSSLMODE verify-full") << "127.0.0.1" << false << false << "verify-full" << "verify-full"
                                               << int(T::Strict);
    }
    void whenTlsIsDemanded()
    {
        QFETCH(QString, server);
        QFETCH(bool, password);
        QFETCH(bool, allowUnencrypted);
        QFETCH(QString, environment);
        QFETCH(QString, sslmode);
        QFETCH(int, rule);
        // Set only for rows that name a value; init clears it again before the next row.
        if (!environment.isEmpty())
            qputenv("PGSSLMODE", environment.toUtf8());
        TServerAccess a;
        if (password)
            a.password = kPassword;
        a.allowUnencrypted = allowUnencrypted;
        // Builds the options for database family; chooseTls gives the rule, and keys and values
        // are parallel arrays that end with a null key.
        PgConnectionOptions options = PgConnectionOptions::forServer(server, QStringLiteral("family"), a);
        QCOMPARE(int(options.chooseTls()), rule);
        QString chosen;
        const char *const *keys = options.keys();
        const char *const *values = options.values();
        // Scans for the sslmode key; if it is missing, chosen stays empty and the compare fails.
        for (int i = 0; keys[i]; ++i)
            if (qstrcmp(keys[i], "sslmode") == 0)
                chosen = QString::fromUtf8(values[i]);
        QCOMPARE(chosen, sslmode);
    }

    void fingerprintsAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // 64 hex digits, the text of a 32-byte fingerprint.
        const QString hex = QStringLiteral("0123456789abcdef").repeated(4);
        // The same digits as upper-case pairs joined by colons.
        QString colons;
        for (int i = 0; i < hex.size(); i += 2)
            colons += (i ? QStringLiteral(":") : QString()) + hex.mid(i, 2).toUpper();
        QTest::newRow("bare") << hex << true;
        QTest::newRow("as openssl shows it") << QStringLiteral("sha256 Fingerprint=") + colons << true;
        QTest::newRow("with colons") << colons << true;
        QTest::newRow("SHA256: prefix") << QStringLiteral("SHA256:") + colons << true;
        // Text one digit short, text with a non-hex character, and empty text must all be
        // rejected.
        QTest::newRow("one digit short") << hex.left(63) << false;
        QTest::newRow("not hexadecimal") << hex.left(63) + QLatin1Char('g') << false;
        QTest::newRow("empty") << QString() << false;
    }
    void fingerprintsAsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const QByteArray parsed = ServerCertificate::parseFingerprint(text);
        // Valid text parses to 32 bytes and invalid text to an empty array; printing the bytes and
        // parsing them again must give the same bytes.
        QCOMPARE(parsed.size(), valid ? 32 : 0);
        if (valid)
            QCOMPARE(ServerCertificate::parseFingerprint(ServerCertificate::fingerprintText(parsed)), parsed);
    }
};

QTEST_GUILESS_MAIN(TestServerTrust)
#include "tst_servertrust.moc"
