#include "engine/PgConnector.h"

#include "platform/system/SecretText.h"
#include "engine/ServerCertificate.h"

#include <libpq-fe.h>
#include <openssl/ssl.h>

#include <poll.h>

#include <cerrno>
#include <cstring>

namespace {

// How often a wait looks at the stop flag, in milliseconds.
constexpr int kSliceMs = 50;

} // namespace

PgConnector::Wait PgConnector::waitForSocket(pg_conn *conn, bool forWriting, const QDeadlineTimer &deadline,
                                             const std::atomic<bool> *cancel)
{
    for (;;) {
        if (cancel && cancel->load())
            return Wait::Cancelled;
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return Wait::TimedOut;
        const int fd = PQsocket(conn);
        if (fd < 0)
            return Wait::Failed;
        pollfd p{fd, short(forWriting ? POLLOUT : POLLIN), 0};
        const int slice = left < 0 ? kSliceMs : int(std::min<qint64>(left, kSliceMs));
        const int n = ::poll(&p, 1, slice);
        if (n > 0)
            return Wait::Ready;
        if (n < 0 && errno != EINTR)
            return Wait::Failed;
    }
}

PgConnector::Attempt PgConnector::connect(PgConnectionOptions &options, const TServerAccess &access,
                                          const QDeadlineTimer &deadline, const std::atomic<bool> *cancel)
{
    Attempt a;
    a.rule = options.chooseTls();
    a.conn = PQconnectStartParams(options.keys(), options.values(), 0);
    if (!a.conn)
        return a;

    // True when the login may go on; false when the certificate is refused. Runs once the
    // TLS handshake is over.
    bool checked = false;
    const auto checkCertificate = [&] {
        checked = true;
        const ServerCertificate certificate = ServerCertificate::ofConnection(
            static_cast<SSL *>(PQsslStruct(a.conn, "OpenSSL")), options.host(), access.rootCertificateFile);
        a.fingerprint = certificate.fingerprint();
        if (certificate.verified()) {
            a.trust = Trust::Verified;
            return true;
        }
        a.certificateProblem = certificate.problem();
        // A verified connection demanded in the settings takes no fingerprint instead.
        if (!certificate.present() || access.requireVerifiedTls || access.trustedFingerprint.isEmpty()) {
            a.outcome = Outcome::CertificateUnknown;
            return false;
        }
        if (certificate.fingerprint() != access.trustedFingerprint) {
            a.outcome = Outcome::CertificateChanged;
            return false;
        }
        a.trust = Trust::Trusted;
        return true;
    };
    const auto handshakeOver = [&] {
        const auto *ssl = static_cast<const SSL *>(PQsslStruct(a.conn, "OpenSSL"));
        return PQsslInUse(a.conn) == 1 && ssl && SSL_is_init_finished(ssl);
    };

    PostgresPollingStatusType status = PQstatus(a.conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED) {
            a.outcome = Outcome::Failed;
            return a;
        }
        // Every handshake is checked: libpq goes on to the next address of a host after a
        // failure, with a new handshake.
        if (!handshakeOver())
            checked = false;
        else if (!checked && !checkCertificate())
            return a;
        switch (waitForSocket(a.conn, status == PGRES_POLLING_WRITING, deadline, cancel)) {
        case Wait::Ready: break;
        case Wait::TimedOut: a.outcome = Outcome::TimedOut; return a;
        case Wait::Cancelled: a.outcome = Outcome::Cancelled; return a;
        case Wait::Failed: a.outcome = Outcome::Failed; return a;
        }
        status = PQconnectPoll(a.conn);
    }
    if (PQsslInUse(a.conn) != 1) {
        a.trust = Trust::Unencrypted;
    } else if (!checked) {
        // libpq stops after every handshake, so a TLS connection was checked above; one
        // that was not is refused rather than used unchecked.
        a.outcome = Outcome::CertificateUnknown;
        return a;
    }
    a.outcome = Outcome::Connected;
    // libpq keeps the password to connect again (PQreset, which is never used here).
    SecretText::wipe(PQpass(a.conn));
    return a;
}
