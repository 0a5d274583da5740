/*
 * Writes and reads the recent-list text of a server database: "Server: ", the database name, " on
 * ", the server name and an optional protocol suffix. decode returns true for an entry that does
 * not start with "Server", which is read as a local path. It returns false once it has filled in
 * the names. serverReadsBack and serverProblem pass a name through forServer and then decode to
 * test that it survives the round trip.
 */
#include "catalogue/RecentEntry.h"

#include "engine/ServerNames.h"

#include <QCoreApplication>

namespace {

const QLatin1String kPrefix("Server: ");
const QLatin1String kOn(" on ");
const QLatin1String kSuffixTcp(" (TCP/IP)");
const QLatin1String kSuffixIpx(" (IPX/SPX)");
const QLatin1String kSuffixNetBios(" (NetBIOS)");

QLatin1String suffixOf(int protocol)
{
    switch (protocol) {
    case 1: return kSuffixTcp;
    case 2: return kSuffixIpx;
    case 3: return kSuffixNetBios;
    }
    // A protocol other than 1 to 3 adds no suffix and reads back as -1.
    return QLatin1String("");
}

} // namespace

namespace RecentEntry {

QString forServer(const QString &databaseName, const QString &serverName, int protocol)
{
    return kPrefix + databaseName + kOn + serverName + suffixOf(protocol);
}

bool decode(const QString &entry, QString *databaseName, QString *serverName, int *protocol)
{
    // Only the first six characters are compared, not the whole "Server: " prefix.
    if (entry.left(6) != QLatin1String("Server"))
        return true;
    // The first " on " splits the entry, so a database named "a on b" reads back as "a".
    const qsizetype onAt = entry.indexOf(kOn);
    // Skips the eight characters of "Server: ".
    const qsizetype nameStart = 8;   // the ninth character
    *databaseName = onAt >= nameStart ? entry.mid(nameStart, onAt - nameStart) : entry.mid(nameStart);
    *protocol = -1;
    // The first suffix found anywhere in the entry wins, tried in the order TCP, IPX, NetBIOS.
    // Finding none leaves -1.
    for (const int p : {1, 2, 3}) {
        if (entry.contains(suffixOf(p))) {
            *protocol = p;
            break;
        }
    }
    if (onAt < 0) {
        serverName->clear();
        return false;
    }
    const qsizetype serverStart = onAt + kOn.size();
    const QLatin1String suffix = suffixOf(*protocol);
    // The suffix is searched for only after " on ", and its first occurrence ends the server name.
    const qsizetype suffixAt = suffix.size() > 0 ? entry.indexOf(suffix, serverStart) : -1;
    *serverName = suffixAt >= 0 ? entry.mid(serverStart, suffixAt - serverStart) : entry.mid(serverStart);
    return false;
}

QString serverProblem(const QString &serverName, const QString &databaseName)
{
    if (const QString problem = ServerNames::serverProblem(serverName); !problem.isEmpty())
        return problem;
    if (const QString problem = ServerNames::databaseProblem(databaseName); !problem.isEmpty())
        return problem;
    // Every protocol is tried, because any of the three suffixes inside a name could break the
    // read-back.
    for (const int protocol : {1, 2, 3}) {
        if (!serverReadsBack(databaseName, serverName, protocol))
            return QCoreApplication::translate("RecentEntry",
                                               "The database name \"%1\" would not read back as the same database "
                                               "from the list of recent databases (because of \" on \" or a "
                                               "protocol's name in it).")
                .arg(ServerNames::shown(databaseName));
    }
    return {};
}

bool localReadsBack(const QString &path)
{
    QString databaseName, serverName;
    int protocol = -1;
    // True means the path is not taken for a server entry.
    return decode(path, &databaseName, &serverName, &protocol);
}

bool serverReadsBack(const QString &databaseName, const QString &serverName, int protocol)
{
    QString readDatabase, readServer;
    int readProtocol = -1;
    if (decode(forServer(databaseName, serverName, protocol), &readDatabase, &readServer, &readProtocol))
        return false;
    // A protocol without a suffix is expected to read back as -1, not as the number written.
    const int expectedProtocol = suffixOf(protocol).size() > 0 ? protocol : -1;
    return readDatabase == databaseName && readServer == serverName && readProtocol == expectedProtocol;
}

} // namespace RecentEntry
