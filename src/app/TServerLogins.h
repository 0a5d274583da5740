#pragma once

#include "engine/TServerAccess.h"
#include "platform/keyring/TKeyring.h"

#include <QCoreApplication>
#include <QString>

class TSettingsStore;

// How the program logs in to database servers, between runs.
//
// The settings hold, under "Server": "RequireVerifiedTls" (False by default; True demands
// an encrypted connection whose certificate verifies for the server's name),
// "RootCertificateFile" (the certificates a server's must verify against; empty for the
// system's store) and "ConnectTimeout" (seconds, 5 by default); and under "Server/Users"
// the user name last used for each server name. A password is kept only in the keyring,
// under the service "Kinscope" and the key user + "@" + server; never in the settings.
// Under "Server/KeptPasswords" the settings say, for each server, the user whose password
// was put in the keyring (empty once it was taken out), so that a keyring that cannot be
// reached is reported only when it holds something of ours, and not asked at all when it
// holds nothing.
//
// Given no user name and no password, the connection library's own sources (PGUSER,
// PGPASSWORD, the password file, a service file) stay in charge.
class TServerLogins
{
    Q_DECLARE_TR_FUNCTIONS(TServerLogins)

public:
    TServerLogins(TSettingsStore &store, TKeyring &keyring) : m_store(store), m_keyring(keyring) {}

    static const char *const kKeyringService;

    // The TLS rule and the time-out of the settings, with no login.
    TServerAccess securitySettings();
    // The same with what the person chose for one server: the certificate they trust for
    // it, and whether it may go unencrypted (ServerSecurity).
    TServerAccess securityFor(const QString &serverName);
    // Trusts the certificate of that SHA-256 fingerprint for the server from now on.
    void trustFingerprint(const QString &serverName, const QByteArray &fingerprint);
    QString rememberedUser(const QString &serverName);
    void rememberUser(const QString &serverName, const QString &user);

    // The key of a user's password at a server in the keyring.
    static QString keyringKey(const QString &serverName, const QString &user);

    enum class Kept { Yes, No, Unknown };
    // Whether a password for the user at the server was put in the keyring. Unknown for
    // settings written before the program noted it.
    Kept passwordKept(const QString &serverName, const QString &user);

    TKeyring::Result storedPassword(const QString &serverName, const QString &user);
    TKeyring::Result keepPassword(const QString &serverName, const QString &user, const QString &password);
    // Takes the password out of the keyring. A password that was never kept is no
    // failure: the keyring is then not asked at all.
    TKeyring::Result forgetPassword(const QString &serverName, const QString &user);

    // Everything to reach a server again: the settings, the remembered user name and the
    // keyring's password for them. A keyring that fails while it holds a password of ours
    // leaves the password empty and says why in *keyringError.
    TServerAccess accessFor(const QString &serverName, QString *keyringError = nullptr);

private:

    TSettingsStore &m_store;
    TKeyring &m_keyring;
};
