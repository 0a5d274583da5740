// A libFuzzer target: entries of the recent-databases list, which the settings keep as
// text and other installations read. Reading any entry never fails; a server database
// whose names are accepted is stored as an entry that reads back as the same names and
// protocol, for every protocol.
#include "FuzzInput.h"
#include "catalogue/RecentEntry.h"

namespace {

const char *const kTarget = "recententries";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QString entry = input.text();
    QString database, server;
    int protocol = 0;
    RecentEntry::decode(entry, &database, &server, &protocol);

    database = input.text();
    server = input.text();
    if (!RecentEntry::serverProblem(server, database).isEmpty())
        return 0;
    for (const int p : {1, 2, 3}) {
        const QString written = RecentEntry::forServer(database, server, p);
        QString readDatabase, readServer;
        int readProtocol = 0;
        if (RecentEntry::decode(written, &readDatabase, &readServer, &readProtocol))
            finding(kTarget, "an accepted server database's entry reads back as a local folder", written);
        if (readDatabase != database || readServer != server || readProtocol != p)
            finding(kTarget, "an accepted server database's entry reads back as another database", written);
        if (!RecentEntry::serverReadsBack(database, server, p))
            finding(kTarget, "an accepted server database is said not to read back", written);
    }
    return 0;
}
