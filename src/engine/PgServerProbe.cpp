/*
 * Checks whether a PostgreSQL server can be reached and logged into, and reports why not in words
 * a person can act on. Each attempt checks nothing of the name itself but resolves the host on a
 * side thread under the deadline and stop flag, hands the addresses to libpq, connects through
 * PgConnector (which picks the TLS mode and checks the certificate), then sends one query and
 * collects its first column. probe lists the server's databases, falling back from "postgres" to
 * "template1", and can open each listed database to find those holding given tables; probeDatabase
 * lists one database's tables. Failures are classified from libpq's answer into a Reason, which
 * explain and explainMessage turn into text. The name lookup function is one process-wide value
 * that setNameLookup replaces.
 */
#include "engine/PgServerProbe.h"

#include "engine/PgBackend.h"
#include "engine/PgConnectionOptions.h"
#include "engine/PgConnector.h"
#include "engine/ServerCertificate.h"
#include "engine/ServerNames.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

namespace {

using Reason = PgServerProbe::Reason;
using Wait = PgConnector::Wait;

// How often a wait looks at the stop flag, in milliseconds.
constexpr int kSliceMs = 50;

// Default lookup: every stream address of the host as numeric text, in the resolver's order,
// without repeats; returns false with the resolver's message when nothing usable comes back.
bool systemNameLookup(const QByteArray &host, QByteArrayList *addresses, QString *error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int code = ::getaddrinfo(host.constData(), nullptr, &hints, &found);
    if (code != 0) {
        *error = QString::fromLocal8Bit(gai_strerror(code));
        return false;
    }
    // getaddrinfo can list one address more than once, so each is kept once; an entry that cannot
    // be turned into numeric text is skipped.
    for (const addrinfo *a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0 &&
            !addresses->contains(QByteArray(text)))
            *addresses << QByteArray(text);
    }
    ::freeaddrinfo(found);
    // Every entry may have been skipped, so an empty list is still reported as a failure, with the
    // resolver's "name not known" text.
    if (addresses->isEmpty())
        *error = QString::fromLocal8Bit(gai_strerror(EAI_NONAME));
    return !addresses->isEmpty();
}

// Function-local static so it exists before first use; setNameLookup writes into the same object
// that lookUpHost copies from.
PgServerProbe::NameLookup &nameLookup()
{
    static PgServerProbe::NameLookup lookup = systemNameLookup;
    return lookup;
}

// Looks the host's addresses up on a thread of its own, waiting no longer than the
// deadline and stopping on the flag: the system's resolver cannot be interrupted, so a
// lookup given up on finishes by itself and its answer goes unread.
Wait lookUpHost(const QByteArray &host, const QDeadlineTimer &deadline, const std::atomic<bool> *cancel,
                QByteArrayList *addresses, QString *error)
{
    // Held by shared_ptr because the detached thread may outlive this call: after a timeout or
    // stop, the thread still writes its answer into this block, which is freed only when the last
    // owner lets go.
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        bool found = false;
        QByteArrayList addresses;
        QString error;
    };
    auto shared = std::make_shared<Shared>();
    // The lookup function and host are copied into the thread, so a later setNameLookup or a
    // caller's buffer going away does not touch a lookup already running.
    std::thread([shared, host, lookup = nameLookup()] {
        QByteArrayList found;
        QString why;
        const bool ok = lookup(host, &found, &why);
        // The results are written under the mutex, and done last in meaning: the waiter reads the
        // addresses only after it sees done set while holding the same lock.
        const std::lock_guard lock(shared->mutex);
        shared->done = true;
        shared->found = ok;
        shared->addresses = found;
        shared->error = why;
        shared->answered.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // Waits in slices of at most 50 ms so the flag is looked at often; with 120 ms left the waits
    // are 50, 50 and 20 ms, and a negative remaining time (no deadline) gives 50 ms slices for
    // ever.
    while (!shared->done) {
        if (cancel && cancel->load())
            return Wait::Cancelled;
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return Wait::TimedOut;
        shared->answered.wait_for(lock, std::chrono::milliseconds(left < 0 ? kSliceMs : std::min<qint64>(left, kSliceMs)));
    }
    *addresses = shared->addresses;
    *error = shared->error;
    return shared->found ? Wait::Ready : Wait::Failed;
}

// Keeps only the first line of libpq's message, drops a SQLSTATE code after the severity, and
// passes the result through ServerNames::shown; for example "FATAL:  28P01: password
// authentication failed for user" becomes "FATAL:  password authentication failed for user".
QString firstLine(const QString &text)
{
    QString line = text.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    // Verbose errors carry the SQLSTATE after the severity: "FATAL:  28P01: password ...".
    static const QRegularExpression state(QStringLiteral("^(FATAL|ERROR|PANIC):\\s+[0-9A-Z]{5}:\\s*"));
    line.replace(state, QStringLiteral("\\1:  "));
    return ServerNames::shown(line);
}

// Returns the five-character code that follows the severity in a verbose message, for example
// "28P01" from "FATAL:  28P01: ..."; empty when the message has none.
QString sqlState(const QString &message)
{
    static const QRegularExpression state(QStringLiteral("(?:FATAL|ERROR|PANIC):\\s+([0-9A-Z]{5}):"));
    const QRegularExpressionMatch m = state.match(message);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Why the connection failed, from libpq's own answer.
Reason classify(pg_conn *conn, const QString &message, PgConnectionOptions::TlsRule rule, bool verifiedTls)
{
    // Without a connection (explainMessage passes null) only the text can tell that a password was
    // missing, so this is checked first in both cases.
    if (conn ? PQconnectionNeedsPassword(conn) : message.contains(QLatin1String("no password supplied")))
        return Reason::PasswordNeeded;
    // The server's SQLSTATE when libpq gave it (verbose text), else the server's own words.
    const QString state = sqlState(message);
    // Each test takes the SQLSTATE when present and otherwise looks for the server's English
    // words, so a message without a code can still be classified.
    if (state == QLatin1String("28P01") || message.contains(QLatin1String("password authentication failed")))
        return Reason::WrongPassword;
    if (state == QLatin1String("28000") || message.contains(QLatin1String("no pg_hba.conf entry")) ||
        (message.contains(QLatin1String("role \"")) && message.contains(QLatin1String("does not exist"))))
        return Reason::UserRefused;
    if (state == QLatin1String("3D000") ||
        (message.contains(QLatin1String("database \"")) && message.contains(QLatin1String("does not exist"))))
        return Reason::NoSuchDatabase;
    // A server without TLS is named by the rule that demanded TLS: with a verified connection
    // required it is TlsNotOffered, under ForPassword it is PasswordNeedsTls, under ForNetwork
    // NoTlsOverNetwork; under Optional or Strict it falls to Other, where the server's text is
    // shown.
    if (message.contains(QLatin1String("does not support SSL")))
        return verifiedTls                                            ? Reason::TlsNotOffered
               : rule == PgConnectionOptions::TlsRule::ForPassword ? Reason::PasswordNeedsTls
               : rule == PgConnectionOptions::TlsRule::ForNetwork  ? Reason::NoTlsOverNetwork
                                                                    : Reason::Other;
    // Only when verification was demanded does a message mentioning a certificate or SSL count as
    // a verification failure; otherwise it goes on to the network cases below.
    if (verifiedTls && (message.contains(QLatin1String("certificate")) || message.contains(QLatin1String("SSL"))))
        return Reason::TlsNotVerified;
    if (message.contains(QLatin1String("Connection refused")))
        return Reason::NotAnswering;
    if (message.contains(QLatin1String("could not translate host name")))
        return Reason::UnknownHost;
    if (message.contains(QLatin1String("timeout expired")))
        return Reason::TimedOut;
    // Anything unmatched keeps the first line of the message as detail, which explain shows.
    return Reason::Other;
}

PgServerProbe::Result failure(Reason reason, const QString &detail = {})
{
    PgServerProbe::Result r;
    r.reason = reason;
    r.detail = detail;
    return r;
}

// What an attempt asks once logged in: the names of the server's databases, or the
// tables of the database's schema.
const char *const kListDatabases = "SELECT datname FROM pg_catalog.pg_database WHERE datallowconn AND NOT datistemplate "
                                   "ORDER BY datname";
// The query text is compared by pointer, not by content: attempt files rows under tables only when
// given this very constant.
const char *const kListTables = "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                                "ORDER BY table_name";

// One attempt on one database of the server.
PgServerProbe::Result attempt(const QString &serverName, const QString &databaseName, const TServerAccess &access,
                              const std::atomic<bool> *cancel, const char *query = kListDatabases)
{
    // The options are built here and the overrides below are added before connect, since chooseTls
    // inside connect probes libpq with the options already set.
    PgConnectionOptions options = PgConnectionOptions::forServer(serverName, databaseName, access);
    options.set("client_encoding", "UTF8");
    options.set("application_name", "Kinscope");
    const int timeoutMs = access.connectTimeout() * 1000;
    QDeadlineTimer deadline(timeoutMs);

    // libpq would look the name up inside PQconnectStartParams, beyond the deadline and
    // the stop flag; given the addresses it looks up nothing and still checks the
    // certificate and finds the password file's line by the name.
    const QByteArray host = TServerAddress::parse(serverName).host.toUtf8();
    // The lookup runs under the same deadline as the connection, so the time spent resolving is
    // taken from the connection's time.
    QByteArrayList addresses;
    QString lookupError;
    switch (lookUpHost(host, deadline, cancel, &addresses, &lookupError)) {
    case Wait::Ready: break;
    case Wait::TimedOut: return failure(Reason::TimedOut);
    case Wait::Cancelled: return failure(Reason::Cancelled);
    case Wait::Failed:
        return failure(Reason::UnknownHost, ServerNames::shown(lookupError));
    }
    // libpq pairs the n-th host with the n-th hostaddr, so the name is repeated once per address:
    // two addresses A and B give host "h,h" and hostaddr "A,B", and each try still carries the
    // name for the certificate and the password file.
    options.set("host", QList<QByteArray>(addresses.size(), host).join(','));
    options.set("hostaddr", addresses.join(','));

    // connect tries the addresses in turn and checks every TLS handshake; a null connection here
    // means libpq could not allocate one.
    const PgConnector::Attempt a = PgConnector::connect(options, access, deadline, cancel);
    pg_conn *conn = a.conn;
    if (!conn)
        return failure(Reason::Other, PgServerProbe::tr("out of memory"));
    // Finishes the connection on every failure path after reading its message; Reason::None means
    // "classify from libpq's message", any other reason is kept as given, and the certificate
    // details are carried into the result either way.
    const auto fail = [&](Reason reason) {
        const QString message = QString::fromUtf8(PQerrorMessage(conn));
        if (reason == Reason::None)
            reason = classify(conn, message, a.rule, options.verifiedTlsRequired());
        PgServerProbe::Result r = failure(reason, firstLine(message));
        r.fingerprint = a.fingerprint;
        r.certificateProblem = a.certificateProblem;
        PQfinish(conn);
        return r;
    };
    switch (a.outcome) {
    case PgConnector::Outcome::Connected: break;
    case PgConnector::Outcome::Failed: return fail(Reason::None);
    case PgConnector::Outcome::TimedOut: return fail(Reason::TimedOut);
    case PgConnector::Outcome::Cancelled: return fail(Reason::Cancelled);
    case PgConnector::Outcome::CertificateUnknown: return fail(Reason::CertificateUnknown);
    // Only a changed certificate needs the trusted fingerprint in the result, so explain can show
    // both.
    case PgConnector::Outcome::CertificateChanged: {
        PgServerProbe::Result r = fail(Reason::CertificateChanged);
        r.trustedFingerprint = access.trustedFingerprint;
        return r;
    }
    }

    PgServerProbe::Result r;
    r.encrypted = PQsslInUse(conn) == 1;
    r.trust = a.trust;
    r.fingerprint = a.fingerprint;
    r.certificateProblem = a.certificateProblem;
    // The protocol text, such as "TLSv1.3", is read only while TLS is in use; encryptionText
    // reshapes it.
    if (r.encrypted)
        r.tlsVersion = QString::fromUtf8(PQsslAttribute(conn, "protocol"));
    // Sent without waiting so that the deadline and the stop flag keep working while the server
    // answers.
    if (!PQsendQuery(conn, query))
        return fail(Reason::None);
    QStringList &names = query == kListTables ? r.tables : r.databases;
    // The query gets a full timeout of its own, counted from now, not what the connection left
    // over.
    deadline = QDeadlineTimer(timeoutMs);
    for (;;) {
        if (!PQconsumeInput(conn))
            return fail(Reason::None);
        // Reads results while libpq has a whole one; a null result means the query is finished and
        // the list is complete, and any result that is not rows ends the attempt as Other with the
        // server's message.
        while (!PQisBusy(conn)) {
            PGresult *res = PQgetResult(conn);
            if (!res) {
                PQfinish(conn);
                r.ok = true;
                return r;
            }
            const bool rows = PQresultStatus(res) == PGRES_TUPLES_OK;
            for (int i = 0; rows && i < PQntuples(res); ++i)
                names << QString::fromUtf8(PQgetvalue(res, i, 0));
            PQclear(res);
            if (!rows)
                return fail(Reason::Other);
        }
        // Waits for more input only when libpq is still busy, in the same 50 ms slices as the
        // connection.
        switch (PgConnector::waitForSocket(conn, false, deadline, cancel)) {
        case Wait::Ready: break;
        case Wait::TimedOut: return fail(Reason::TimedOut);
        case Wait::Cancelled: return fail(Reason::Cancelled);
        case Wait::Failed: return fail(Reason::None);
        }
    }
}

} // namespace

// A null function puts the system resolver back; lookups already running keep the function they
// copied.
void PgServerProbe::setNameLookup(NameLookup lookup)
{
    nameLookup() = lookup ? std::move(lookup) : NameLookup(systemNameLookup);
}

PgServerProbe::Result PgServerProbe::probe(const QString &serverName, const TServerAccess &access,
                                           const std::atomic<bool> *cancel, const QStringList &wantedTables)
{
    // A name that ServerNames rejects is refused without any network traffic, with its problem as
    // the detail.
    if (const QString problem = ServerNames::serverProblem(serverName); !problem.isEmpty())
        return failure(Reason::BadName, problem);
    // Every server has "postgres" unless someone dropped it; "template1" is always there.
    Result r = attempt(serverName, QStringLiteral("postgres"), access, cancel);
    // Only a missing database leads to the second try; any other failure of the first is returned
    // as it is.
    if (r.reason == Reason::NoSuchDatabase)
        r = attempt(serverName, QStringLiteral("template1"), access, cancel);
    r.timeoutSeconds = access.connectTimeout();
    // Each of at most kMaxLookedInto listed databases is opened with its own full timeout; one
    // that fails for any reason but a stop simply does not count as holding the tables, while a
    // stop ends the whole probe with that attempt's result.
    if (r.ok && !wantedTables.isEmpty()) {
        for (const QString &database : r.databases.mid(0, kMaxLookedInto)) {
            const Result inside = attempt(serverName, database, access, cancel, kListTables);
            if (inside.reason == Reason::Cancelled)
                return inside;
            bool all = inside.ok;
            // A database counts only when its attempt succeeded and every wanted table name is
            // among its tables in the current schema.
            for (const QString &table : wantedTables)
                all = all && inside.tables.contains(table);
            if (all)
                r.holding << database;
        }
    }
    return r;
}

PgServerProbe::Result PgServerProbe::probeDatabase(const QString &serverName, const QString &databaseName,
                                                   const TServerAccess &access, const std::atomic<bool> *cancel)
{
    if (const QString problem = ServerNames::serverProblem(serverName); !problem.isEmpty())
        return failure(Reason::BadName, problem);
    // No fallback here: a missing database is reported as NoSuchDatabase.
    Result r = attempt(serverName, databaseName, access, cancel, kListTables);
    r.timeoutSeconds = access.connectTimeout();
    return r;
}

QString PgServerProbe::explain(const Result &result, Advice advice)
{
    switch (result.reason) {
    case Reason::None:
        return {};
    case Reason::Cancelled:
        return tr("The verification was stopped.");
    case Reason::BadName:
        return result.detail;
    case Reason::UnknownHost:
        return tr("No computer of this name was found.");
    case Reason::NotAnswering:
        return tr("No database server answers at this address: the connection was refused.");
    case Reason::TimedOut:
        // Gives the timeout that was in force, which probe and probeDatabase copy from the access
        // settings into every result.
        return tr("The server did not answer within %1 seconds.").arg(result.timeoutSeconds);
    case Reason::PasswordNeeded:
        if (advice == Advice::CommandLine)
            return tr("The server asks for a password: give the user name and the password in PGUSER and "
                      "PGPASSWORD, or in the password file (~/.pgpass).");
        return tr("The server asks for a password: enter the user name and the password, then verify again.");
    case Reason::WrongPassword:
        return tr("The password was not accepted for this user name.");
    case Reason::UserRefused:
        return tr("The server does not know this user name, or does not let it log in from this computer.");
    case Reason::NoSuchDatabase:
        return tr("The server holds no database of that name.");
    case Reason::PasswordNeedsTls:
        return tr("The server offers no encrypted connection, and a password is sent only over an encrypted "
                  "connection.");
    case Reason::TlsNotOffered:
        return tr("The server offers no encrypted connection (TLS), and a verified encrypted connection is "
                  "required.");
    case Reason::TlsNotVerified:
        return tr("The server's certificate could not be verified, and a verified encrypted connection is "
                  "required (%1).")
            .arg(result.detail);
    case Reason::NoTlsOverNetwork:
        return tr("The server offers no encrypted connection (TLS). Over a network the program connects only "
                  "encrypted, so that no one in between can read or change the catalogue.");
    case Reason::CertificateUnknown:
        return tr("The server's certificate does not verify (%1), and it is not trusted for this server. "
                  "Its SHA-256 fingerprint is %2.")
            .arg(result.certificateProblem.isEmpty() ? tr("no certificate") : result.certificateProblem,
                 ServerCertificate::fingerprintText(result.fingerprint));
    case Reason::CertificateChanged:
        return tr("The server's certificate has changed since it was trusted, and it is refused: another computer "
                  "may be answering in the server's place. Trusted: %1. Shown now: %2. Nothing was sent to it. If "
                  "the server's owner replaced the certificate, compare the new fingerprint with theirs and trust "
                  "it again.")
            .arg(ServerCertificate::fingerprintText(result.trustedFingerprint),
                 ServerCertificate::fingerprintText(result.fingerprint));
    // Other, and any reason shown without its own sentence, ends in the server's first line, or a
    // plain note when there was none.
    case Reason::Other:
        break;
    }
    return result.detail.isEmpty() ? tr("The server gave no reason.") : tr("The server said: %1").arg(result.detail);
}

// For a message that did not come from a probe: the rule is taken as Optional, so a server without
// TLS is named only when a verified connection is required, and the detail is the text after the
// last "failed: ", or the whole message when that is missing.
QString PgServerProbe::explainMessage(const QString &message, const TServerAccess &access, Advice advice)
{
    Result r;
    r.reason = classify(nullptr, message, PgConnectionOptions::TlsRule::Optional, access.requireVerifiedTls);
    r.detail = firstLine(message.section(QLatin1String("failed: "), -1));
    r.timeoutSeconds = access.connectTimeout();
    return explain(r, advice);
}

QString PgServerProbe::encryptionText(const Result &result)
{
    // A result without TLS in use, or marked as unencrypted, is described the same way whatever
    // else it holds.
    if (!result.encrypted || result.trust == PgConnector::Trust::Unencrypted)
        return tr("Not encrypted: identity not checked");
    QString version = result.tlsVersion;
    // Turns libpq's protocol name into readable text, for example "TLSv1.3" becomes "TLS 1.3"; an
    // empty version gives plain "Encrypted".
    version.replace(QLatin1String("TLSv"), QLatin1String("TLS "));
    const QString encrypted = version.isEmpty() ? tr("Encrypted") : tr("Encrypted (%1)").arg(version);
    return result.trust == PgConnector::Trust::Trusted
               ? tr("%1, trusted by its fingerprint").arg(encrypted)
               : encrypted;
}
