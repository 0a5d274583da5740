#pragma once

#include "engine/TServerAccess.h"

class TSettingsStore;

// How strictly every connection to a server is secured, as the person set it in the
// settings (section "Server"): `RequireVerifiedTls`, `RootCertificateFile` and
// `ConnectTimeout` (seconds, 1 to 300). The window and the command-line companion read the
// same settings, so neither connects more loosely than the other.
namespace ServerSecurity {

TServerAccess fromSettings(TSettingsStore &store);

} // namespace ServerSecurity
