#pragma once

#include "engine/TServerAccess.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// Connection keywords and values in libpq's form (for PQconnectdbParams and its kin, so
// no name or password is ever parsed as connection text), and the choice of TLS.
//
// libpq before version 16 has no way to refuse an authentication method, and a server
// that asks for a password in clear text gets it on whatever connection there is. So the
// rule is kept on this side: when libpq would give a password (the one given here, or
// PGPASSWORD, a service file or the password file), the connection must be encrypted
// (sslmode "require" at least) and a server that offers no TLS is refused before any
// password goes out. Without a password, TLS is used whenever the server offers it
// ("prefer"). A stricter mode asked for in the environment (PGSSLMODE "require",
// "verify-ca", "verify-full") is kept as it is, and a verified connection asked for in
// the access settings ("verify-full") overrides everything else.
class PgConnectionOptions
{
public:
    // Host, port, database, connect timeout, and the user and password when given.
    static PgConnectionOptions forServer(const QString &serverName, const QString &databaseName,
                                         const TServerAccess &access);

    void set(const char *key, const QByteArray &value);

    // Sets the TLS mode as described above; true when TLS is demanded because a password
    // would be sent.
    bool chooseTls();
    bool verifiedTlsRequired() const { return m_verifiedTls; }

    const char *const *keys();
    const char *const *values();

    // The first certificate bundle of the system's usual places; empty when none exists.
    static QString systemCertificateBundle();

private:
    static QByteArray strictSslModeOfEnvironment();
    bool passwordWouldBeSent();

    std::vector<std::pair<const char *, QByteArray>> m_options;
    std::vector<const char *> m_keys;
    std::vector<const char *> m_values;
    bool m_verifiedTls = false;
    QString m_rootCertificateFile;
};
