#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

struct ssl_st;

// The certificate a server showed in a TLS handshake, and what is known of it: whether it
// verifies for the server's name, and its SHA-256 fingerprint, by which a person may trust
// a certificate that does not verify (a family's self-signed one).
class ServerCertificate
{
    Q_DECLARE_TR_FUNCTIONS(ServerCertificate)

public:
    // Reads the peer certificate of a finished handshake and checks it as libpq's
    // verify-full does: its chain must end in a certificate of `rootCertificateFile`
    // (empty: PGSSLROOTCERT when set, else the system's store), and it must be issued
    // for `host` (a host name, or an IP address found among its addresses).
    static ServerCertificate ofConnection(ssl_st *ssl, const QString &host, const QString &rootCertificateFile);

    bool present() const { return !m_fingerprint.isEmpty(); }
    bool verified() const { return m_verified; }
    // Why it does not verify, in OpenSSL's words ("self-signed certificate", "hostname
    // mismatch"); empty when it does.
    const QString &problem() const { return m_problem; }
    // The SHA-256 digest of the certificate (32 bytes); empty when there was none.
    const QByteArray &fingerprint() const { return m_fingerprint; }

    // "AB:CD:...", as `openssl x509 -noout -fingerprint -sha256` shows it on the server.
    static QString fingerprintText(const QByteArray &fingerprint);
    // A fingerprint given as text: 64 hexadecimal digits, in either case, with or without
    // colons, blanks and a leading "SHA256" (with "=" or ":"). Empty when it is none.
    static QByteArray parseFingerprint(const QString &text);

private:
    bool m_verified = false;
    QString m_problem;
    QByteArray m_fingerprint;
};
