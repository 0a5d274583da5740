#include "catalogue/ServerSecurity.h"

#include "platform/settings/TSettingsStore.h"

#include <algorithm>

namespace ServerSecurity {

TServerAccess fromSettings(TSettingsStore &store)
{
    const QString section = QStringLiteral("Server");
    TServerAccess access;
    access.requireVerifiedTls = store.readBoolean(section, QStringLiteral("RequireVerifiedTls"), false);
    access.rootCertificateFile = store.readString(section, QStringLiteral("RootCertificateFile"));
    access.connectTimeoutSeconds =
        std::clamp(store.readInteger(section, QStringLiteral("ConnectTimeout"), TServerAccess::kDefaultConnectTimeout), 1, 300);
    return access;
}

} // namespace ServerSecurity
