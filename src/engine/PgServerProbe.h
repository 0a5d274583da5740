#pragma once

#include "engine/PgConnector.h"
#include "engine/TServerAccess.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QStringList>

#include <atomic>
#include <functional>

// Asks a PostgreSQL server whether it takes a login, and for the names of its databases,
// on a connection of its own that lives only for the question. It may run on any thread
// (it touches nothing shared) and it never waits longer than the access's connect timeout
// for the name look-up and the connection together, nor as long again for the list; a
// flag set from another thread stops it within a twentieth of a second, also while the
// name is being looked up.
//
// When the server turns the login down, the reason is told apart (from libpq's own
// answer: whether it needs a password, the SQLSTATE the server sent, the TLS outcome) so
// that the person reads why in plain words. Nothing it returns holds the password.
class PgServerProbe
{
    Q_DECLARE_TR_FUNCTIONS(PgServerProbe)

public:
    enum class Reason {
        None,
        Cancelled,
        BadName,           // not one host name or address (ServerNames)
        UnknownHost,       // the name does not resolve
        NotAnswering,      // nothing listens there: the connection was refused
        TimedOut,          // no answer within the time-out
        PasswordNeeded,    // the server asks for a password and none was given
        WrongPassword,     // 28P01
        UserRefused,       // 28000: unknown user, or not allowed from here
        NoSuchDatabase,    // 3D000
        PasswordNeedsTls,  // a password would go, and the server offers no TLS
        TlsNotOffered,     // a verified TLS connection is required, and the server offers no TLS
        TlsNotVerified,    // the server's certificate did not verify
        NoTlsOverNetwork,  // the server, reached over a network, offers no TLS
        CertificateUnknown,  // the certificate does not verify and is not trusted: nothing was sent
        CertificateChanged,  // the certificate is not the one trusted for the server: nothing was sent
        Other,
    };

    struct Result
    {
        bool ok = false;
        Reason reason = Reason::None;
        // libpq's or the server's own words, first line; empty when there are none.
        QString detail;
        bool encrypted = false;
        // How the server's identity was checked.
        PgConnector::Trust trust = PgConnector::Trust::None;
        // The certificate the server showed (SHA-256), why it does not verify, and the
        // one trusted instead (CertificateChanged).
        QByteArray fingerprint;
        QString certificateProblem;
        QByteArray trustedFingerprint;
        QString tlsVersion;    // "TLSv1.3"; empty when not encrypted
        QStringList databases; // those a login may open, templates left out, in name order
        QStringList tables;    // probeDatabase: the tables of the database's schema, in name order
        QStringList holding;   // probe with wanted tables: the databases that hold them all
        int timeoutSeconds = 0;
    };

    // Finds a host's numeric addresses; false with the resolver's words when there are
    // none. It may block for as long as the resolver takes.
    using NameLookup = std::function<bool(const QByteArray &host, QByteArrayList *addresses, QString *error)>;
    // Replaces the system's resolver (for tests); an empty one puts it back.
    static void setNameLookup(NameLookup lookup);

    // With `wantedTables`, each database found (the first kMaxLookedInto) is also asked
    // whether it holds every one of them.
    static Result probe(const QString &serverName, const TServerAccess &access,
                        const std::atomic<bool> *cancel = nullptr, const QStringList &wantedTables = {});
    static constexpr int kMaxLookedInto = 40;
    // Logs in to one database of the server, as an open of it would, and lists the tables
    // of its schema; NoSuchDatabase when the server has no database of that name.
    static Result probeDatabase(const QString &serverName, const QString &databaseName, const TServerAccess &access,
                                const std::atomic<bool> *cancel = nullptr);

    // Whom the advice in explain() is for: the window's dialog, or a person at the
    // command line, who gives a login through PostgreSQL's own sources.
    enum class Advice { Window, CommandLine };

    // Why the probe failed, as a sentence for the person; empty for a success.
    static QString explain(const Result &result, Advice advice = Advice::Window);
    // The same for a connection made elsewhere, from the words libpq gave for its failure.
    static QString explainMessage(const QString &message, const TServerAccess &access,
                                  Advice advice = Advice::Window);
    // "Encrypted (TLS 1.3)" for a verified or trusted certificate, else what is not
    // checked, for a successful probe.
    static QString encryptionText(const Result &result);
};
