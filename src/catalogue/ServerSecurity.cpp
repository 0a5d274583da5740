/*
 * Turns the "Server" section of the settings into a TServerAccess. With a server name, it adds the
 * trusted certificate fingerprint and the unencrypted choice kept under that name as key.
 * trustFingerprint writes that fingerprint back. Both refuse a name that
 * ServerNames::serverProblem objects to, so such a name is never read or stored as a key.
 */
#include "catalogue/ServerSecurity.h"

#include "engine/ServerCertificate.h"
#include "engine/ServerNames.h"
#include "platform/settings/TSettingsStore.h"

#include <algorithm>

namespace {

const QString kFingerprintsSection = QStringLiteral("Server/Fingerprints");
const QString kUnencryptedSection = QStringLiteral("Server/Unencrypted");

} // namespace

namespace ServerSecurity {

TServerAccess fromSettings(TSettingsStore &store, const QString &serverName)
{
    const QString section = QStringLiteral("Server");
    TServerAccess access;
    access.requireVerifiedTls = store.readBoolean(section, QStringLiteral("RequireVerifiedTls"), false);
    access.rootCertificateFile = store.readString(section, QStringLiteral("RootCertificateFile"));
    access.connectTimeoutSeconds =
        std::clamp(store.readInteger(section, QStringLiteral("ConnectTimeout"), TServerAccess::kDefaultConnectTimeout), 1, 300);
    // A name that is no server name was never written, and is never a key.
    if (!serverName.isEmpty() && ServerNames::serverProblem(serverName).isEmpty()) {
        access.trustedFingerprint =
            ServerCertificate::parseFingerprint(store.readString(kFingerprintsSection, serverName));
        access.allowUnencrypted = store.readBoolean(kUnencryptedSection, serverName, false);
    }
    return access;
}

void trustFingerprint(TSettingsStore &store, const QString &serverName, const QByteArray &fingerprint)
{
    // The same check fromSettings makes before reading, so a key written here can always be read
    // back there.
    if (!ServerNames::serverProblem(serverName).isEmpty())
        return;
    // An empty fingerprint stores empty text under the key, so a later fromSettings parses empty
    // text for this server.
    store.writeString(kFingerprintsSection, serverName,
                      fingerprint.isEmpty() ? QString() : ServerCertificate::fingerprintText(fingerprint));
}

} // namespace ServerSecurity
