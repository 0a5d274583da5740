#pragma once

#include "engine/PgConnectionOptions.h"
#include "engine/TServerAccess.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <atomic>

struct pg_conn;

// Opens a libpq connection step by step and checks who the server is before anything of
// the login leaves this computer.
//
// libpq returns from PQconnectPoll as soon as its TLS handshake is over, before it sends
// the startup message (user and database names) and long before it answers a request for
// a password. There the server's certificate is checked: it must verify for the server's
// name against the root certificate file or the system's store, or be the one the person
// trusts for that server by its SHA-256 fingerprint. Any other is refused on the spot, so
// an impostor learns nothing but that someone knocked. A server without TLS is let in
// only where the TLS rule of PgConnectionOptions allows it (libpq enforces its sslmode).
class PgConnector
{
public:
    enum class Trust {
        None,         // no login happened
        Unencrypted,  // no TLS: nothing checks the server's identity
        Verified,     // the certificate verifies for the server's name
        Trusted,      // it does not verify, but it is the one the person trusts
    };
    enum class Outcome {
        Connected,
        Failed,              // libpq's own failure: its message tells why
        TimedOut,
        Cancelled,
        CertificateUnknown,  // it does not verify, and no fingerprint is trusted
        CertificateChanged,  // it does not verify, and another fingerprint is trusted
    };

    struct Attempt
    {
        // The connection: the caller finishes it, also after a failure (libpq's message
        // is read from it). Null only when libpq had no memory.
        pg_conn *conn = nullptr;
        Outcome outcome = Outcome::Failed;
        PgConnectionOptions::TlsRule rule = PgConnectionOptions::TlsRule::Optional;
        Trust trust = Trust::None;
        // The certificate the server showed (SHA-256, 32 bytes); empty without TLS.
        QByteArray fingerprint;
        // Why it does not verify; empty when it does.
        QString certificateProblem;
    };

    // Chooses the TLS mode (PgConnectionOptions::chooseTls) and connects within the
    // deadline; a flag set from another thread stops the attempt within a twentieth of a
    // second. On success the password libpq keeps for the connection is overwritten.
    static Attempt connect(PgConnectionOptions &options, const TServerAccess &access, const QDeadlineTimer &deadline,
                           const std::atomic<bool> *cancel = nullptr);

    enum class Wait { Ready, TimedOut, Cancelled, Failed };
    // Waits until the connection's socket can be read (or written), the deadline passes
    // or the flag is set.
    static Wait waitForSocket(pg_conn *conn, bool forWriting, const QDeadlineTimer &deadline,
                              const std::atomic<bool> *cancel);
};
