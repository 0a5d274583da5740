#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>

// A certificate and its key, made with openssl for a test: self-signed, or issued by
// another test certificate (a family's own authority).
struct TestCertificate
{
    QString certificateFile;
    QString keyFile;
    QByteArray fingerprint;  // SHA-256 of the certificate, 32 bytes

    // `subject` is the common name; `altName` the subjectAltName ("IP:127.0.0.1",
    // "DNS:other.example"). Empty files when openssl failed; *error says why.
    static TestCertificate make(const QString &folder, const QString &name, const QString &subject,
                                const QString &altName, QString *error = nullptr);
    static QByteArray fingerprintOf(const QString &pemFile);
};

// A stand-in for a PostgreSQL server on 127.0.0.1 that answers TLS with the certificate
// given and then wants the password in clear text: it takes the SSLRequest with 'S', does
// the TLS handshake, answers the startup message with AuthenticationCleartextPassword and
// keeps every byte that arrives inside TLS. An impostor, as a test needs one.
class TlsStandIn
{
public:
    explicit TlsStandIn(const TestCertificate &certificate);
    ~TlsStandIn();

    // Ends the conversations; what was received is then complete.
    void stop();

    QString serverName() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }
    // Everything the clients sent inside TLS, all connections one after the other.
    QByteArray received() const;
    int handshakes() const { return m_handshakes; }

private:
    void serve();
    void converse(int fd);

    void *m_context = nullptr;  // SSL_CTX
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_handshakes{0};
    mutable std::mutex m_mutex;
    QByteArray m_received;
};
