#include "engine/PgConnectionOptions.h"

#include "engine/PgBackend.h"

#include "engine/ServerNames.h"
#include "platform/system/SecretText.h"

#include <QFile>

#include <libpq-fe.h>

PgConnectionOptions PgConnectionOptions::forServer(const QString &serverName, const QString &databaseName,
                                                   const TServerAccess &access)
{
    PgConnectionOptions o;
    const TServerAddress address = TServerAddress::parse(serverName);
    o.m_host = address.host;
    o.set("host", address.host.toUtf8());
    if (!address.port.isEmpty())
        o.set("port", address.port.toUtf8());
    o.set("dbname", databaseName.toUtf8());
    o.set("connect_timeout", QByteArray::number(access.connectTimeout()));
    // Given nothing, libpq's own sources stay in charge: an empty value here would
    // override them.
    if (!access.user.isEmpty())
        o.set("user", access.user.toUtf8());
    if (!access.password.isEmpty()) {
        SecretText::holdSecrets();
        o.set("password", access.password.toUtf8());
    }
    o.m_verifiedTls = access.requireVerifiedTls;
    o.m_allowUnencrypted = access.allowUnencrypted;
    o.m_rootCertificateFile = access.rootCertificateFile;
    return o;
}

PgConnectionOptions::~PgConnectionOptions()
{
    for (auto &option : m_options)
        if (qstrcmp(option.first, "password") == 0)
            SecretText::wipe(option.second);
}

void PgConnectionOptions::set(const char *key, const QByteArray &value)
{
    for (auto &option : m_options) {
        if (qstrcmp(option.first, key) == 0) {
            option.second = value;
            return;
        }
    }
    m_options.emplace_back(key, value);
}

QString PgConnectionOptions::systemCertificateBundle()
{
    for (const char *path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                             "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"})
        if (QFile::exists(QLatin1String(path)))
            return QLatin1String(path);
    return {};
}

PgConnectionOptions::TlsRule PgConnectionOptions::chooseTls()
{
    set("gssencmode", "disable");
    if (m_verifiedTls) {
        set("sslmode", "verify-full");
        QString root = m_rootCertificateFile;
        if (root.isEmpty() && qEnvironmentVariableIsEmpty("PGSSLROOTCERT"))
            root = systemCertificateBundle();
        if (!root.isEmpty())
            set("sslrootcert", QFile::encodeName(root));
        return TlsRule::Strict;
    }
    const QByteArray strict = strictSslModeOfEnvironment();
    if (!strict.isEmpty()) {
        set("sslmode", strict);
        return TlsRule::Strict;
    }
    set("sslmode", "prefer");
    if (passwordWouldBeSent()) {
        // One from PGPASSWORD or the password file is held as well.
        SecretText::holdSecrets();
        set("sslmode", "require");
        return TlsRule::ForPassword;
    }
    if (m_allowUnencrypted || ServerNames::isLoopback(m_host))
        return TlsRule::Optional;
    set("sslmode", "require");
    return TlsRule::ForNetwork;
}

const char *const *PgConnectionOptions::keys()
{
    m_keys.clear();
    for (const auto &option : m_options)
        m_keys.push_back(option.first);
    m_keys.push_back(nullptr);
    return m_keys.data();
}

const char *const *PgConnectionOptions::values()
{
    m_values.clear();
    for (const auto &option : m_options)
        m_values.push_back(option.second.constData());
    m_values.push_back(nullptr);
    return m_values.data();
}

QByteArray PgConnectionOptions::strictSslModeOfEnvironment()
{
    QByteArray mode;
    PQconninfoOption *defaults = PQconndefaults();
    for (PQconninfoOption *o = defaults; o && o->keyword; ++o)
        if (qstrcmp(o->keyword, "sslmode") == 0 && o->val)
            mode = o->val;
    PQconninfoFree(defaults);
    if (mode == "require" || mode == "verify-ca" || mode == "verify-full")
        return mode;
    return {};
}

// Whether libpq has a password for these options. Starting a connection reads the
// options, the environment, a service file and the password file; nothing is sent yet
// (the first packet waits for the socket to be writable), and the attempt is dropped at
// once.
bool PgConnectionOptions::passwordWouldBeSent()
{
    pg_conn *probe = PQconnectStartParams(keys(), values(), 0);
    if (!probe)
        return true;
    const char *password = PQpass(probe);
    const bool found = !password || *password != '\0';
    PQfinish(probe);
    return found;
}
