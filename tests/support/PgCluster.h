#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A throwaway PostgreSQL cluster on 127.0.0.1 for tests: made with initdb in a temporary
// folder (as the postgres user when running as root), started on a free port with trust
// authentication, and stopped and removed when the object goes. PGUSER is set so that
// libpq logs in as the cluster's superuser. The helpers that run SQL log in through the
// cluster's own socket folder, which is always trusted.
class PgCluster
{
public:
    PgCluster();
    ~PgCluster();

    // The cluster shared by every test of a test program; started on first use.
    static PgCluster &shared();

    // Before the first start(): the server offers TLS, with a self-signed certificate.
    // With a password, the superuser has that password and TCP logins are taken only over
    // TLS, with it (password checked by SCRAM); local socket logins stay trusted.
    void offerTls(const QString &password = {});
    // Before the first start(), after offerTls(): TCP logins are taken only over TLS, also
    // without a password.
    void acceptOnlyTls();
    // The certificate the server shows (self-signed for 127.0.0.1), readable by anyone:
    // the root a client verifies it against. Empty without TLS.
    QString certificateFile() const;
    // Adds a role that logs in with `password` (checked by SCRAM over TLS when the
    // cluster takes passwords).
    bool addRole(const QString &name, const QString &password, QString *error = nullptr);

    bool start(QString *error = nullptr);
    void stop(bool immediate = false);
    bool running() const { return m_running; }

    QString serverName() const;  // "127.0.0.1:port"
    int port() const { return m_port; }

    // Creates an empty database with a fresh name and returns the name.
    QString createDatabase(const QString &prefix = QStringLiteral("kt"));
    // Runs SQL in the given database; returns false with the error text.
    bool exec(const QString &database, const QString &sql, QString *error = nullptr);
    // The first value of the first row `sql` returns, as text; empty when there is none.
    QString query(const QString &database, const QString &sql);

private:
    bool runSql(const QString &database, const QString &sql, QString *error, QString *firstValue);
    bool run(const QString &program, const QStringList &args, QString *output);
    // Writes a file of the cluster's folder that the server reads (its owner when root).
    bool writeServerFile(const QString &name, const QByteArray &content, QString *error);
    bool makeCertificate(QString *error);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dataDir;
    QString m_binDir;
    int m_port = 0;
    bool m_running = false;
    int m_counter = 0;
    bool m_tls = false;
    bool m_tlsOnly = false;
    QString m_password;
};
