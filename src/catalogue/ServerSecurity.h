#pragma once

#include "engine/TServerAccess.h"

#include <QByteArray>
#include <QString>

class TSettingsStore;

// How strictly every connection to a server is secured, as the person set it in the
// settings (section "Server"): `RequireVerifiedTls`, `RootCertificateFile` and
// `ConnectTimeout` (seconds, 1 to 300). The window and the command-line companion read the
// same settings, so neither connects more loosely than the other.
namespace ServerSecurity {

// With a server name, also what the person chose for that server: the fingerprint of the
// certificate they trust for it (section "Server/Fingerprints", the server name as key,
// the SHA-256 fingerprint as "AB:CD:..." text) and whether it may be reached without
// encryption (section "Server/Unencrypted", the server name as key, True).
TServerAccess fromSettings(TSettingsStore &store, const QString &serverName = {});

// Trusts the certificate of that fingerprint for the server from now on; an empty
// fingerprint trusts none.
void trustFingerprint(TSettingsStore &store, const QString &serverName, const QByteArray &fingerprint);

} // namespace ServerSecurity
