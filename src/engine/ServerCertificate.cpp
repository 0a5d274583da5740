/*
 * Reads the certificate a server presented in a finished OpenSSL handshake, records its SHA-256
 * digest, and verifies it against a root store built for each call, checking both the chain and
 * the host name or IP address. The fingerprint is taken before verification, so a certificate that
 * fails still carries one a person may choose to trust, while m_problem keeps OpenSSL's reason.
 * fingerprintText and parseFingerprint convert between the raw 32 bytes and colon-separated hex,
 * so printed text parses back to the same bytes.
 */
#include "engine/ServerCertificate.h"

#include "engine/PgConnectionOptions.h"
#include "engine/ServerNames.h"

#include <QFile>
#include <QRegularExpression>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// Deleter for std::unique_ptr that calls the OpenSSL free function given as a template argument,
// so each handle below is released on every early return.
template <typename T, void (*Free)(T *)>
struct Freer
{
    void operator()(T *p) const { Free(p); }
};
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Store = std::unique_ptr<X509_STORE, Freer<X509_STORE, X509_STORE_free>>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, Freer<X509_STORE_CTX, X509_STORE_CTX_free>>;

// Both branches return a new reference to the peer certificate, which the Certificate holder in
// ofConnection releases.
X509 *peerCertificate(SSL *ssl)
{
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    return SSL_get1_peer_certificate(ssl);
#else
    return SSL_get_peer_certificate(ssl);
#endif
}

// The certificates a chain may end in: the file given, or the system's.
bool loadRoots(X509_STORE *store, const QString &rootCertificateFile)
{
    QString file = rootCertificateFile;
    // An explicit file wins over PGSSLROOTCERT; only when both are empty are the system's defaults
    // used.
    if (file.isEmpty())
        file = qEnvironmentVariable("PGSSLROOTCERT");
    if (!file.isEmpty())
        return X509_STORE_load_locations(store, QFile::encodeName(file).constData(), nullptr) == 1;
    // The default paths and the platform bundle are both tried, and success of either counts, so a
    // missing bundle alone does not fail the load.
    bool loaded = X509_STORE_set_default_paths(store) == 1;
    if (const QString bundle = PgConnectionOptions::systemCertificateBundle(); !bundle.isEmpty())
        loaded = X509_STORE_load_locations(store, QFile::encodeName(bundle).constData(), nullptr) == 1 || loaded;
    return loaded;
}

} // namespace

ServerCertificate ServerCertificate::ofConnection(ssl_st *ssl, const QString &host, const QString &rootCertificateFile)
{
    ServerCertificate c;
    // Without a session or a peer certificate the result stays empty and present() is false.
    if (!ssl)
        return c;
    const Certificate leaf(peerCertificate(ssl));
    if (!leaf)
        return c;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A SHA-256 digest is 32 bytes; a failed digest or any other length leaves the fingerprint
    // empty.
    if (X509_digest(leaf.get(), EVP_sha256(), digest, &length) != 1 || length != 32)
        return c;
    c.m_fingerprint = QByteArray(reinterpret_cast<const char *>(digest), int(length));

    const Store store(X509_STORE_new());
    const StoreContext context(X509_STORE_CTX_new());
    if (!store || !context) {
        c.m_problem = tr("out of memory");
        return c;
    }
    if (!loadRoots(store.get(), rootCertificateFile)) {
        // Empties OpenSSL's error queue for this thread so the failed load does not show up in
        // later OpenSSL calls.
        ERR_clear_error();
        c.m_problem = rootCertificateFile.isEmpty() ? tr("no trusted certificates were found")
                                                    : tr("the root certificate file cannot be read");
        return c;
    }
    ERR_clear_error();
    // On the client's side the chain the server sent begins with its own certificate.
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), SSL_get_peer_cert_chain(ssl)) != 1) {
        c.m_problem = tr("out of memory");
        return c;
    }
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(context.get());
    const QByteArray name = host.toUtf8();
    if (ServerNames::isAddress(host))
        X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
    else
        X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size()));
    // Rejects wildcards that cover only part of a label, such as "db*.example.org".
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    c.m_verified = X509_verify_cert(context.get()) == 1;
    if (!c.m_verified)
        c.m_problem = QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get())));
    ERR_clear_error();
    return c;
}

QString ServerCertificate::fingerprintText(const QByteArray &fingerprint)
{
    // Bytes 0xab, 0x01 become "AB:01".
    return QString::fromLatin1(fingerprint.toHex(':').toUpper());
}

QByteArray ServerCertificate::parseFingerprint(const QString &text)
{
    QString digits = text.trimmed();
    static const QRegularExpression prefix(QStringLiteral("^SHA-?256(\\s+Fingerprint)?\\s*[:=]?\\s*"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Strips a leading label such as "SHA256 Fingerprint=" or "sha-256:" before the digits are
    // checked.
    digits.remove(prefix);
    digits.remove(QRegularExpression(QStringLiteral("[:\\s]")));
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    // Once colons and blanks are gone exactly 64 hex digits must remain, giving 32 bytes; anything
    // else yields an empty array.
    if (!hex.match(digits).hasMatch())
        return {};
    return QByteArray::fromHex(digits.toLatin1());
}
