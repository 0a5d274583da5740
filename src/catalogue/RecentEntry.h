#pragma once

#include <QString>

// The text form of an entry of the recent-databases list, as the settings keep it and
// other installations read it:
//
//   local   the database folder path, ending in a separator
//   server  "Server: " + database name + " on " + server name + the protocol's suffix
//           (" (TCP/IP)" for 1, " (IPX/SPX)" for 2, " (NetBIOS)" for 3, none otherwise)
//
// Reading an entry back splits it at the first " on ", so a name that holds " on " (or
// starts or ends so that one forms) or a protocol's suffix would read back as another
// database or server. Such names are refused wherever a server database is opened or
// made, and an entry that would not read back is never stored.
namespace RecentEntry {

QString forServer(const QString &databaseName, const QString &serverName, int protocol);

// True for a local entry (one that does not start with "Server"). Otherwise false with the
// parts of a server entry: the database name from the ninth character up to the first
// " on ", the protocol of the first suffix found (-1 for none), and the server name after
// that " on " up to the suffix.
bool decode(const QString &entry, QString *databaseName, QString *serverName, int *protocol);

// Why a server database of these names cannot be opened, made or listed: the server and
// database names as ServerNames checks them, and the database name must read back
// unchanged from a server entry of every protocol. Empty when it can.
QString serverProblem(const QString &serverName, const QString &databaseName);

// Whether the entry of a local folder reads back as a local entry.
bool localReadsBack(const QString &path);
// Whether the entry of a server database reads back as the same names and protocol.
bool serverReadsBack(const QString &databaseName, const QString &serverName, int protocol);

} // namespace RecentEntry
