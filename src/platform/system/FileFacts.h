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

// Makes the folder and every missing folder above it, each open to its owner only (0700);
// folders that exist are left as they are. False when a folder cannot be made.
bool makePrivateFolder(const QString &path);

// Creates an empty file that only its owner may read and write (0600), unless a file of
// that name exists, which is left as it is. False when it cannot be created.
bool makePrivateFile(const QString &path);

} // namespace FileFacts
