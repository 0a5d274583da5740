/*
 * Plays the server side of a PostgreSQL TLS connection for tests. make() has the openssl tool
 * write a self-signed EC certificate and key, and fingerprintOf() hashes a certificate file. The
 * constructor loads these into an SSL context, listens on a free loopback port and starts a thread
 * that serves one client at a time. converse() answers the clear-text requests, does the handshake
 * and appends the decrypted bytes to m_received under m_mutex; after stop() or the destructor,
 * received() is complete.
 */
#include "support/TlsStandIn.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TestCertificate TestCertificate::make(const QString &folder, const QString &name, const QString &subject,
                                      const QString &altName, QString *error)
{
    TestCertificate c;
    const QString crt = QDir(folder).filePath(name + QStringLiteral(".crt"));
    const QString key = QDir(folder).filePath(name + QStringLiteral(".key"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-nodes"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=") + subject, QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=") + altName, QStringLiteral("-keyout"), key, QStringLiteral("-out"),
                   crt});
    // openssl gets up to 60 s. A timeout, a crash or a non-zero exit leaves the returned
    // certificate's files empty and puts openssl's merged output in *error.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("openssl could not make a certificate: ") + QString::fromLocal8Bit(openssl.readAll());
        return c;
    }
    c.certificateFile = crt;
    c.keyFile = key;
    c.fingerprint = fingerprintOf(crt);
    return c;
}

QByteArray TestCertificate::fingerprintOf(const QString &pemFile)
{
    QFile file(pemFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pem = file.readAll();
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!certificate)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The digest is SHA-256, so length is 32; an unreadable or unparsable file gives an empty
    // result instead.
    X509_digest(certificate, EVP_sha256(), digest, &length);
    X509_free(certificate);
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

TlsStandIn::TlsStandIn(const TestCertificate &certificate)
{
    // A client that hangs up at once must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    if (!context ||
        SSL_CTX_use_certificate_chain_file(context, QFile::encodeName(certificate.certificateFile).constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, QFile::encodeName(certificate.keyFile).constData(), SSL_FILETYPE_PEM) != 1)
        qFatal("the stand-in server cannot use its certificate");
    m_context = context;
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is zero from the value-initialization, so bind takes any free port and getsockname
    // reads back which one it was.
    socklen_t len = sizeof addr;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        qFatal("the stand-in server cannot listen");
    m_port = ntohs(addr.sin_port);
    // The thread starts last, once m_context, m_listener and m_port are set, because serve() uses
    // them.
    m_thread = std::thread([this] { serve(); });
}

TlsStandIn::~TlsStandIn()
{
    // The thread is joined before the listener is closed and the context freed, since serve() and
    // converse() use both.
    stop();
    ::close(m_listener);
    SSL_CTX_free(static_cast<SSL_CTX *>(m_context));
}

void TlsStandIn::stop()
{
    // serve() checks the flag between 50 ms polls, so the join waits at most for the conversation
    // in progress and one poll.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

QByteArray TlsStandIn::received() const
{
    // This is a copy taken under the lock, since the serving thread appends while clients talk.
    std::lock_guard lock(m_mutex);
    return m_received;
}

void TlsStandIn::serve()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        converse(fd);
        ::close(fd);
    }
}

void TlsStandIn::converse(int fd)
{
    // The SSLRequest, in clear text; a GSSENCRequest is turned down first.
    for (;;) {
        char request[8];
        size_t got = 0;
        // Reads exactly eight bytes, and gives up when the client is silent for 2 s or closes the
        // connection.
        while (got < sizeof request) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return;
            const ssize_t n = ::read(fd, request + got, sizeof request - got);
            if (n <= 0)
                return;
            got += size_t(n);
        }
        // The request code is the big-endian 32-bit value in the last four bytes; the first four
        // bytes hold the length.
        const quint32 code = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(request + 4));
        if (code == 80877104) {
            // This request is turned down with 'N', after which the client may send its next
            // eight-byte request.
            if (::write(fd, "N", 1) != 1)
                return;
            continue;
        }
        if (code != 80877103 || ::write(fd, "S", 1) != 1)
            return;
        break;
    }
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SSL *ssl = SSL_new(static_cast<SSL_CTX *>(m_context));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        ++m_handshakes;
        bool asked = false;
        char buffer[4096];
        for (;;) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
                break;
            {
                std::lock_guard lock(m_mutex);
                // Every decrypted byte is kept: the startup message as well as whatever follows
                // it.
                m_received.append(buffer, n);
            }
            // Whatever the startup message holds, the answer asks for the password in
            // clear text; what comes next is kept.
            if (!asked) {
                asked = true;
                const char cleartext[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
                if (SSL_write(ssl, cleartext, sizeof cleartext) != int(sizeof cleartext))
                    break;
            }
        }
    }
    SSL_free(ssl);
    // Clears this thread's OpenSSL error queue so that one failed connection's errors do not carry
    // into the next.
    ERR_clear_error();
}
