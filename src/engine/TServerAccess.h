#pragma once

#include "platform/system/SecretText.h"

#include <QByteArray>
#include <QString>

// How a server database is reached beyond its names: who logs in and how strictly the
// connection must be encrypted. Held in memory only; the data layer never writes it
// anywhere nor puts it in a message.
struct TServerAccess
{
    TServerAccess() = default;
    TServerAccess(const TServerAccess &) = default;
    TServerAccess &operator=(const TServerAccess &) = default;
    // The last copy of a password overwrites it.
    ~TServerAccess() { SecretText::wipe(password); }

    // Empty: the connection library's own sources decide (PGUSER, a service file, the
    // login name of the person).
    QString user;
    // Empty: the connection library's own sources decide (PGPASSWORD, the password file).
    QString password;
    // When set, the connection must be encrypted and the server's certificate must
    // verify against `rootCertificateFile` (empty: the system's certificate store) for
    // the host name given; anything less is refused.
    bool requireVerifiedTls = false;
    QString rootCertificateFile;
    // The SHA-256 fingerprint (32 bytes) of a certificate the person trusts for this
    // server although it does not verify (a family's self-signed one); empty for none.
    // A certificate that verifies needs none; any other is refused.
    QByteArray trustedFingerprint;
    // The person chose to reach this server without encryption, over a network they
    // trust. Without it a server offers TLS or is refused, except on this computer's own
    // loopback addresses; a password never goes without TLS.
    bool allowUnencrypted = false;
    // Seconds to wait for a connection; 0 for the default.
    int connectTimeoutSeconds = 0;

    static constexpr int kDefaultConnectTimeout = 5;
    int connectTimeout() const { return connectTimeoutSeconds > 0 ? connectTimeoutSeconds : kDefaultConnectTimeout; }
};
