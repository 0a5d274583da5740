/*
 * Drives a throwaway PostgreSQL cluster through the server's own programs and libpq. The first
 * start() makes the temporary folder, the TLS certificate and authentication files when asked for,
 * and runs initdb. Each start() then launches the server on a newly chosen port with pg_ctl, and a
 * restart after stop() reuses the same data folder. offerTls() and acceptOnlyTls() only set flags
 * that start() reads. run() executes server programs, as the postgres user under root, while
 * runSql() opens one libpq connection per call through the folder's Unix socket.
 */
#include "support/PgCluster.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Walks the version folders under /usr/lib/postgresql from the last name in name order and takes
// the first whose bin folder holds initdb; empty when there is none.
QString findBinDir()
{
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString bin = root.filePath(*it + QStringLiteral("/bin"));
        if (QFileInfo::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

// Binds a loopback socket to port 0 so the kernel assigns a free port, reads it back and closes
// the socket, so the port is only likely to be free still when the server binds it. Returns 0 when
// bind or getsockname fails.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

} // namespace

PgCluster::PgCluster()
{
    // Set for the whole process so that libpq connections made anywhere in the test log in as the
    // superuser that initdb creates with -U postgres.
    qputenv("PGUSER", "postgres");
    m_binDir = findBinDir();
}

PgCluster::~PgCluster()
{
    // The server is stopped before m_dir goes, which removes the cluster folder afterwards.
    stop(true);
}

PgCluster &PgCluster::shared()
{
    // Made once per process and started by any call that finds it stopped; a failed start ends the
    // test program through qFatal.
    static PgCluster cluster;
    if (!cluster.running()) {
        QString error;
        if (!cluster.start(&error))
            qFatal("Cannot start the test PostgreSQL cluster: %s", qPrintable(error));
    }
    return cluster;
}

// Runs one of the programs in m_binDir with stdout and stderr merged into `output`. Under root it
// goes through runuser as postgres, since the PostgreSQL server programs refuse to run as root.
// Success needs a normal exit with code 0 within 120 s; output is read even after a timeout.
bool PgCluster::run(const QString &program, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QDir::tempPath());
    if (::geteuid() == 0)
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                                         m_binDir + QLatin1Char('/') + program} + args);
    else
        p.start(m_binDir + QLatin1Char('/') + program, args);
    const bool finished = p.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void PgCluster::offerTls(const QString &password)
{
    m_tls = true;
    m_password = password;
}

void PgCluster::acceptOnlyTls()
{
    m_tlsOnly = true;
}

QString PgCluster::certificateFile() const
{
    // Empty until start() has made the folder, even after offerTls().
    return m_tls && m_dir ? m_dir->filePath(QStringLiteral("root.crt")) : QString();
}

// Quotes the name as an SQL identifier and the password as a string literal by doubling embedded
// quotes, so a"b becomes "a""b" and it's becomes 'it''s'. The role is created through the trusted
// socket, in the postgres database.
bool PgCluster::addRole(const QString &name, const QString &password, QString *error)
{
    const auto literal = [](QString text) {
        return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    };
    const QString identifier =
        QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return exec(QStringLiteral("postgres"),
                QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2").arg(identifier, literal(password)), error);
}

bool PgCluster::writeServerFile(const QString &name, const QByteArray &content, QString *error)
{
    // Uses m_dir, so it is called only from start() after the folder exists.
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        if (error)
            *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    file.close();
    // The server rejects a private key that group or others can read, so each server file is made
    // owner-only.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Under root the server runs as postgres, which must own the files it reads.
    if (::geteuid() == 0) {
        const passwd *pw = ::getpwnam("postgres");
        if (!pw || ::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            if (error)
                *error = QStringLiteral("cannot hand %1 to the postgres user").arg(path);
            return false;
        }
    }
    return true;
}

bool PgCluster::makeCertificate(QString *error)
{
    QTemporaryDir work;
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-nodes"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), work.filePath(QStringLiteral("key")),
                   QStringLiteral("-out"), work.filePath(QStringLiteral("crt"))});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("openssl could not make a certificate: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    QFile key(work.filePath(QStringLiteral("key"))), crt(work.filePath(QStringLiteral("crt")));
    if (!key.open(QIODevice::ReadOnly) || !crt.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("openssl wrote no certificate");
        return false;
    }
    const QByteArray certificate = crt.readAll();
    // root.crt is written without writeServerFile, so it keeps default permissions and clients can
    // read it.
    QFile root(m_dir->filePath(QStringLiteral("root.crt")));
    if (!root.open(QIODevice::WriteOnly | QIODevice::Truncate) || root.write(certificate) != certificate.size()) {
        if (error)
            *error = QStringLiteral("cannot write the root certificate");
        return false;
    }
    root.close();
    return writeServerFile(QStringLiteral("server.key"), key.readAll(), error) &&
           writeServerFile(QStringLiteral("server.crt"), certificate, error);
}

bool PgCluster::start(QString *error)
{
    // A running cluster is left alone and keeps its port.
    if (m_running)
        return true;
    if (m_binDir.isEmpty()) {
        if (error)
            *error = QStringLiteral("PostgreSQL server programs not found under /usr/lib/postgresql");
        return false;
    }
    QString out;
    // The folder and initdb happen on the first start only; later starts reuse the data folder and
    // its databases.
    if (!m_dir) {
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kinscope-pg-XXXXXX"));
        m_dataDir = m_dir->filePath(QStringLiteral("data"));
        if (::geteuid() == 0) {
            const passwd *pw = ::getpwnam("postgres");
            // The folder holds the data folder and the socket, and under root initdb runs as
            // postgres, which must own it.
            if (!pw || ::chown(QFile::encodeName(m_dir->path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
                if (error)
                    *error = QStringLiteral("cannot hand the cluster folder to the postgres user");
                return false;
            }
        }
        // Trust authentication for every login unless hba.conf below replaces it; --no-sync skips
        // flushing to disk for speed.
        QStringList initdb{QStringLiteral("-D"), m_dataDir, QStringLiteral("-A"), QStringLiteral("trust"),
                           QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"),
                           QStringLiteral("UTF8"), QStringLiteral("--no-sync")};
        if (m_tls) {
            if (!makeCertificate(error))
                return false;
            if (!m_password.isEmpty()) {
                if (!writeServerFile(QStringLiteral("password"), m_password.toUtf8(), error) ||
                    !writeServerFile(QStringLiteral("hba.conf"),
                                     "local all all trust\nhostssl all all 127.0.0.1/32 scram-sha-256\n", error))
                    return false;
                initdb << QStringLiteral("--pwfile=") + m_dir->filePath(QStringLiteral("password"));
            } else if (m_tlsOnly) {
                if (!writeServerFile(QStringLiteral("hba.conf"),
                                     "local all all trust\nhostssl all all 127.0.0.1/32 trust\n", error))
                    return false;
            }
        }
        if (!run(QStringLiteral("initdb"), initdb, &out)) {
            if (error)
                *error = QStringLiteral("initdb failed: ") + out;
            return false;
        }
    }
    // A fresh port on every start, so serverName() changes after a restart.
    m_port = freePort();
    // -k puts the Unix socket in the cluster folder, where runSql() connects. fsync,
    // synchronous_commit and full_page_writes are off because the data is thrown away. hba_file is
    // passed exactly when start() wrote hba.conf: with TLS and either a password or
    // acceptOnlyTls().
    const QString options = QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -k %2 -c fsync=off "
                                           "-c synchronous_commit=off -c full_page_writes=off")
                                .arg(m_port)
                                .arg(m_dir->path()) +
                            (m_tls ? QStringLiteral(" -c ssl=on -c ssl_cert_file=%1 -c ssl_key_file=%2")
                                         .arg(m_dir->filePath(QStringLiteral("server.crt")),
                                              m_dir->filePath(QStringLiteral("server.key")))
                                   : QString()) +
                            (m_tls && (!m_password.isEmpty() || m_tlsOnly)
                                 ? QStringLiteral(" -c hba_file=%1").arg(m_dir->filePath(QStringLiteral("hba.conf")))
                                 : QString());
    // -w makes pg_ctl wait until the server accepts connections, so SQL can run as soon as start()
    // returns; the server's log goes to the folder's log file.
    if (!run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dataDir, QStringLiteral("-o"), options, QStringLiteral("-l"),
                                        m_dir->filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("start")},
             &out)) {
        if (error)
            *error = QStringLiteral("pg_ctl start failed: ") + out;
        return false;
    }
    m_running = true;
    return true;
}

void PgCluster::stop(bool immediate)
{
    // Nothing to stop when no start() succeeded; a stopped cluster keeps its data folder for a
    // later start().
    if (!m_running)
        return;
    // Fast mode disconnects clients and shuts down cleanly, immediate mode aborts at once. A
    // failed stop is ignored and the cluster counts as stopped anyway.
    run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"),
                                   immediate ? QStringLiteral("immediate") : QStringLiteral("fast"), QStringLiteral("-w"),
                                   QStringLiteral("stop")},
        nullptr);
    m_running = false;
}

QString PgCluster::serverName() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

bool PgCluster::exec(const QString &database, const QString &sql, QString *error)
{
    return runSql(database, sql, error, nullptr);
}

QString PgCluster::query(const QString &database, const QString &sql)
{
    QString value;
    runSql(database, sql, nullptr, &value);
    return value;
}

bool PgCluster::runSql(const QString &database, const QString &sql, QString *error, QString *firstValue)
{
    // Through the socket folder, trusted whatever TCP logins need.
    const QByteArray host = QFile::encodeName(m_dir->path());
    const QByteArray port = QByteArray::number(m_port);
    const QByteArray dbname = database.toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "connect_timeout", nullptr};
    const char *values[] = {host.constData(), port.constData(), dbname.constData(), "postgres", "10", nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult *r = PQexec(conn, sql.toUtf8().constData());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        // firstValue is set only when the result has at least one row and one column, so a
        // statement returning nothing leaves it untouched.
        if (ok && firstValue && PQntuples(r) > 0 && PQnfields(r) > 0)
            *firstValue = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
    }
    if (!ok && error)
        *error = QString::fromUtf8(PQerrorMessage(conn));
    PQfinish(conn);
    return ok;
}

QString PgCluster::createDatabase(const QString &prefix)
{
    // The name joins prefix, process id and this object's counter, so repeated calls and other
    // test processes never clash: prefix kt in process 4242 gives kt_4242_1, then kt_4242_2. It is
    // double-quoted below, so its case is kept. A failure ends the test program.
    const QString name = QStringLiteral("%1_%2_%3").arg(prefix).arg(::getpid()).arg(++m_counter);
    QString error;
    if (!exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE \"%1\"").arg(name), &error))
        qFatal("Cannot create test database %s: %s", qPrintable(name), qPrintable(error));
    return name;
}
