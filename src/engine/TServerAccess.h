#pragma once

#include <QString>

// How a server database is reached beyond its names: who logs in and how strictly the
// connection must be encrypted. Held in memory only; the data layer never writes it
// anywhere nor puts it in a message.
struct TServerAccess
{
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
    // Seconds to wait for a connection; 0 for the default.
    int connectTimeoutSeconds = 0;

    static constexpr int kDefaultConnectTimeout = 5;
    int connectTimeout() const { return connectTimeoutSeconds > 0 ? connectTimeoutSeconds : kDefaultConnectTimeout; }
};
