#include "app/TServerLogins.h"

#include "catalogue/ServerSecurity.h"
#include "engine/ServerNames.h"
#include "platform/settings/TSettingsStore.h"

namespace {

const QString kUsersSection = QStringLiteral("Server/Users");
const QString kKeptSection = QStringLiteral("Server/KeptPasswords");

} // namespace

const char *const TServerLogins::kKeyringService = "Kinscope";

TServerAccess TServerLogins::securitySettings()
{
    return ServerSecurity::fromSettings(m_store);
}

TServerAccess TServerLogins::securityFor(const QString &serverName)
{
    return ServerSecurity::fromSettings(m_store, serverName);
}

void TServerLogins::trustFingerprint(const QString &serverName, const QByteArray &fingerprint)
{
    ServerSecurity::trustFingerprint(m_store, serverName, fingerprint);
}

QString TServerLogins::rememberedUser(const QString &serverName)
{
    // A name that is no server name was never written, and is never a key.
    if (!ServerNames::serverProblem(serverName).isEmpty())
        return {};
    return m_store.readString(kUsersSection, serverName);
}

void TServerLogins::rememberUser(const QString &serverName, const QString &user)
{
    if (!ServerNames::serverProblem(serverName).isEmpty())
        return;
    m_store.writeString(kUsersSection, serverName, user);
}

QString TServerLogins::keyringKey(const QString &serverName, const QString &user)
{
    return user + QLatin1Char('@') + serverName;
}

TServerLogins::Kept TServerLogins::passwordKept(const QString &serverName, const QString &user)
{
    if (!ServerNames::serverProblem(serverName).isEmpty())
        return Kept::No;
    const QString marker = QStringLiteral("\x01");
    const QString keptFor = m_store.readString(kKeptSection, serverName, marker);
    if (keptFor == marker)
        return Kept::Unknown;
    return !user.isEmpty() && keptFor == user ? Kept::Yes : Kept::No;
}

TKeyring::Result TServerLogins::storedPassword(const QString &serverName, const QString &user)
{
    if (passwordKept(serverName, user) == Kept::No) {
        TKeyring::Result none;
        none.status = TKeyring::Result::Status::NotFound;
        return none;
    }
    return m_keyring.read(QLatin1String(kKeyringService), keyringKey(serverName, user));
}

TKeyring::Result TServerLogins::keepPassword(const QString &serverName, const QString &user, const QString &password)
{
    const TKeyring::Result kept = m_keyring.store(QLatin1String(kKeyringService), keyringKey(serverName, user), password);
    if (kept.ok() && ServerNames::serverProblem(serverName).isEmpty())
        m_store.writeString(kKeptSection, serverName, user);
    return kept;
}

TKeyring::Result TServerLogins::forgetPassword(const QString &serverName, const QString &user)
{
    const Kept kept = passwordKept(serverName, user);
    TKeyring::Result removed = m_keyring.remove(QLatin1String(kKeyringService), keyringKey(serverName, user));
    // The settings name one user a server, the last one kept: another user's password may
    // still be in the keyring, so it is always asked to forget it, but a failure to forget
    // what the settings say was never kept is nothing to report.
    if (kept == Kept::No) {
        removed.status = TKeyring::Result::Status::Ok;
        return removed;
    }
    if (removed.ok() && ServerNames::serverProblem(serverName).isEmpty())
        m_store.writeString(kKeptSection, serverName, QString());
    // Where the settings do not say whether anything was kept, a keyring that cannot be
    // reached holds nothing to take out that the person could know of.
    if (!removed.ok() && kept == Kept::Unknown) {
        removed.status = TKeyring::Result::Status::Ok;
        if (ServerNames::serverProblem(serverName).isEmpty())
            m_store.writeString(kKeptSection, serverName, QString());
    }
    return removed;
}

TServerAccess TServerLogins::accessFor(const QString &serverName, QString *keyringError)
{
    TServerAccess access = securityFor(serverName);
    access.user = rememberedUser(serverName);
    if (access.user.isEmpty())
        return access;
    const TKeyring::Result stored = storedPassword(serverName, access.user);
    if (stored.ok())
        access.password = stored.secret;
    else if (stored.status == TKeyring::Result::Status::Failed && keyringError &&
             passwordKept(serverName, access.user) == Kept::Yes)
        *keyringError = stored.error;
    return access;
}
