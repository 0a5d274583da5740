#pragma once

#include <QString>

// Facts about files that the program decides on. Write permission is read from the
// file's mode bits and the mount's flags, never from access(2), which answers "writable"
// to root for any file.
namespace FileFacts {

// True when the file has no write permission bit or lies on a read-only mount.
bool isReadOnlyFile(const QString &path);

// The folder path with a trailing separator.
QString withTrailingSeparator(const QString &folder);

} // namespace FileFacts
