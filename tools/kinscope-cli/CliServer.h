#pragma once

#include "engine/TServerAccess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// How every command reaches a server database: secured as the window's connection is.
namespace CliServer {

// The fingerprint `text` of --trust-fingerprint gives (64 hexadecimal digits, with or
// without colons); empty, with `problem` set, when it is none.
QByteArray fingerprintOption(const QString &text, QString &problem);

// The access to `server`: the person's settings for that server (the certificate trusted
// for it there, whether it may be reached without encryption), with a fingerprint given
// on the command line trusted as well.
TServerAccess access(const QString &server, const QByteArray &trustedFingerprint);

// Checks a command's source and target: a folder, or --server with --database
// (--trust-fingerprint only with a server), then `targetName` ("the new folder", "the PDF
// file"). Fills `folder` (for a local source) and `target`; false with `problem` set.
bool takeSourceAndTarget(const QString &server, const QString &database, const QByteArray &trustedFingerprint,
                         const QStringList &positional, const QString &targetName, QString *folder, QString *target,
                         QString &problem);

} // namespace CliServer
