#include "CliServer.h"

#include "catalogue/ServerSecurity.h"
#include "engine/ServerCertificate.h"
#include "platform/settings/TSettingsStore.h"

#include <QCoreApplication>

namespace CliServer {

QByteArray fingerprintOption(const QString &text, QString &problem)
{
    const QByteArray fingerprint = ServerCertificate::parseFingerprint(text);
    if (fingerprint.isEmpty())
        problem = QCoreApplication::translate("CliCommands", "--trust-fingerprint takes a SHA-256 fingerprint: 64 "
                                                             "hexadecimal digits, with or without colons");
    return fingerprint;
}

TServerAccess access(const QString &server, const QByteArray &trustedFingerprint)
{
    TSettingsStore store;
    TServerAccess result = ServerSecurity::fromSettings(store, server);
    if (!trustedFingerprint.isEmpty())
        result.trustedFingerprint = trustedFingerprint;
    return result;
}

} // namespace CliServer
