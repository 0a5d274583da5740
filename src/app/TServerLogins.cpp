#include "app/TServerLogins.h"

#include "catalogue/ServerSecurity.h"
#include "engine/ServerNames.h"
#include "platform/settings/TSettingsStore.h"

namespace {

const QString kUsersSection = QStringLiteral("Server/Users");

} // namespace

const char *const TServerLogins::kKeyringService = "Kinscope";

TServerAccess TServerLogins::securitySettings()
{
    return ServerSecurity::fromSettings(m_store);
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

TKeyring::Result TServerLogins::storedPassword(const QString &serverName, const QString &user)
{
    return m_keyring.read(QLatin1String(kKeyringService), keyringKey(serverName, user));
}

TKeyring::Result TServerLogins::keepPassword(const QString &serverName, const QString &user, const QString &password)
{
    return m_keyring.store(QLatin1String(kKeyringService), keyringKey(serverName, user), password);
}

TKeyring::Result TServerLogins::forgetPassword(const QString &serverName, const QString &user)
{
    return m_keyring.remove(QLatin1String(kKeyringService), keyringKey(serverName, user));
}

TServerAccess TServerLogins::accessFor(const QString &serverName, QString *keyringError)
{
    TServerAccess access = securitySettings();
    access.user = rememberedUser(serverName);
    if (access.user.isEmpty())
        return access;
    const TKeyring::Result stored = storedPassword(serverName, access.user);
    if (stored.ok())
        access.password = stored.secret;
    else if (stored.status == TKeyring::Result::Status::Failed && keyringError)
        *keyringError = stored.error;
    return access;
}
