#pragma once

#include <QString>

// What a server name and a database name on a server may be. Each check returns why the
// name cannot be used, as a sentence for the person, or an empty text when it can.
//
// A server name is one host: a host name or an IPv4 address, an IPv6 address (bare, or in
// brackets when a port follows), with an optional ":port". Nothing the connection
// library would read otherwise gets through: no list of hosts ("a,b"), no local socket
// folder ("/run/postgresql", "@abstract"), no blanks, control characters or option text.
//
// A database name is not empty, holds no control or formatting characters and fits the
// server's limit of 63 bytes in UTF-8 (the server cuts a longer name, which would open
// another database than the one named).
namespace ServerNames {

QString serverProblem(const QString &serverName);
QString databaseProblem(const QString &databaseName);

// `text` as a message may show it: control and formatting characters become "?", and a
// long text is cut.
QString shown(const QString &text);

// Whether a host (as TServerAddress gives it: no brackets, no port) is an IPv4 or IPv6
// address rather than a name.
bool isAddress(const QString &host);
// Whether a host is this computer's own: "localhost", 127.0.0.0/8 or ::1. A connection
// there crosses no network.
bool isLoopback(const QString &host);

} // namespace ServerNames
