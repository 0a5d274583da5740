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
// password goes out. Without a password the connection is encrypted too, so that no
// machine in between can answer "no TLS" and then read or change the catalogue: only a
// server on this computer's loopback address, or one the person chose to reach without
// encryption, may go without it ("prefer"). Who the server is gets checked by
// PgConnector, right after the TLS handshake. A stricter mode asked for in the
// environment (PGSSLMODE "require", "verify-ca", "verify-full") is kept as it is, and a
// verified connection asked for in the access settings ("verify-full") overrides
// everything else. GSS encryption is left out: it would take TLS's place unchecked.
class PgConnectionOptions
{
public:
    PgConnectionOptions() = default;
    PgConnectionOptions(PgConnectionOptions &&) = default;
    PgConnectionOptions &operator=(PgConnectionOptions &&) = default;
    PgConnectionOptions(const PgConnectionOptions &) = delete;
    PgConnectionOptions &operator=(const PgConnectionOptions &) = delete;
    // The password's bytes are overwritten.
    ~PgConnectionOptions();

    // Host, port, database, connect timeout, and the user and password when given.
    static PgConnectionOptions forServer(const QString &serverName, const QString &databaseName,
                                         const TServerAccess &access);

    void set(const char *key, const QByteArray &value);

    // Why TLS is demanded, or not.
    enum class TlsRule {
        Optional,     // no password, on this computer or by the person's choice: "prefer"
        ForPassword,  // a password would be sent
        ForNetwork,   // the server is reached over a network
        Strict,       // PGSSLMODE or the access settings ask for it, maybe verified
    };
    // Sets the TLS mode as described above.
    TlsRule chooseTls();
    bool verifiedTlsRequired() const { return m_verifiedTls; }
    // The host as libpq gets it: a name or an address, without brackets or port.
    const QString &host() const { return m_host; }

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
    bool m_allowUnencrypted = false;
    QString m_rootCertificateFile;
    QString m_host;
};
