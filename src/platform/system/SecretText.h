#pragma once

#include <QByteArray>
#include <QString>

// Passwords do not linger in the process: their bytes are overwritten with zeros before
// the memory goes back to the allocator, and while the program has held one the process
// makes no core dump and cannot be read by a debugger of the same user.
namespace SecretText {

// Empties the text, and overwrites its characters with zeros first when this is the last
// string holding them (strings share their buffers: a buffer still held elsewhere is
// wiped by its last holder). Static text is left alone.
void wipe(QString &text);
void wipe(QByteArray &bytes);
// A C string that belongs to someone else (libpq's copy of the password).
void wipe(char *text);

// From now on to the end of the run: no core dump, and (on Linux) no ptrace or
// /proc/<pid>/mem reading by other processes of the user (PR_SET_DUMPABLE 0). A password
// once held may have left freed copies that no one can wipe (the connection library's),
// so the process stays so. Cheap to call again.
void holdSecrets();
// Whether holdSecrets() took effect (on Linux: the process is not dumpable).
bool secretsHeld();

} // namespace SecretText
