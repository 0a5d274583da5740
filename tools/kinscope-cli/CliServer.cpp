/*
 * Turns the shared command-line server options into checks and connection settings for the
 * commands. A fingerprint option is parsed once with fingerprintOption, and its result goes both
 * to takeSourceAndTarget, which validates the command's arguments, and to access, which builds the
 * connection. All three report failure either through the `problem` text or through an empty
 * result.
 */
#include "CliServer.h"

#include "catalogue/ServerSecurity.h"
#include "engine/ServerCertificate.h"
#include "platform/settings/TSettingsStore.h"

#include <QCoreApplication>

namespace CliServer {

QByteArray fingerprintOption(const QString &text, QString &problem)
{
    const QByteArray fingerprint = ServerCertificate::parseFingerprint(text);
    // An empty parse result is the only sign of bad text, so the caller tests the returned array
    // rather than `problem`.
    if (fingerprint.isEmpty())
        problem = QCoreApplication::translate("CliCommands", "--trust-fingerprint takes a SHA-256 fingerprint: 64 "
                                                             "hexadecimal digits, with or without colons");
    return fingerprint;
}

TServerAccess access(const QString &server, const QByteArray &trustedFingerprint)
{
    TSettingsStore store;
    TServerAccess result = ServerSecurity::fromSettings(store, server);
    // A fingerprint from the command line replaces the one from the settings. An empty one keeps
    // the stored trust.
    if (!trustedFingerprint.isEmpty())
        result.trustedFingerprint = trustedFingerprint;
    return result;
}

bool takeSourceAndTarget(const QString &server, const QString &database, const QByteArray &trustedFingerprint,
                         const QStringList &positional, const QString &targetName, QString *folder, QString *target,
                         QString &problem)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("CliCommands", text); };
    // Only one of the two being given is an error. Giving neither means a local folder source.
    if (server.isEmpty() != database.isEmpty()) {
        problem = tr("--server and --database go together");
        return false;
    }
    if (!trustedFingerprint.isEmpty() && server.isEmpty()) {
        problem = tr("--trust-fingerprint goes with --server");
        return false;
    }
    // With no server the folder and the target are both positional (two arguments); with a server
    // only the target is. For example, "pics out" without --server gives folder "pics" and target
    // "out".
    if (positional.size() != (server.isEmpty() ? 2 : 1)) {
        problem = server.isEmpty() ? tr("give the database folder and %1").arg(targetName)
                                   : tr("give %1").arg(targetName);
        return false;
    }
    // For a server source `folder` is left as it was.
    if (server.isEmpty())
        *folder = positional.first();
    *target = positional.last();
    return true;
}

} // namespace CliServer
