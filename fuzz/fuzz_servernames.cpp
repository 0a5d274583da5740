// A libFuzzer target: the server and database names a person types or the settings and
// recent list hold. An accepted server name is one host (and port) made only of the
// characters of host names and addresses; an accepted database name fits the server's 63
// bytes and holds no control characters; a name as a message shows it holds no control,
// format or separator character and is bounded.
#include "FuzzInput.h"
#include "engine/ServerNames.h"

namespace {

const char *const kTarget = "servernames";

bool hostCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringLiteral(".-_:[]%").contains(c);
}

void checkShown(const QString &text)
{
    const QString shown = ServerNames::shown(text);
    if (hasHiddenCharacter(shown))
        finding(kTarget, "a name as shown holds a hidden character or a lone surrogate", text);
    if (shown.size() > 83)
        finding(kTarget, "a name as shown is longer than 80 characters and the ellipsis", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QString server = input.text();
    const QString database = input.text();
    if (ServerNames::serverProblem(server).isEmpty()) {
        if (server.isEmpty() || server.size() > 260)
            finding(kTarget, "an empty or overlong server name was accepted", server);
        for (QChar c : server)
            if (!hostCharacter(c))
                finding(kTarget, "a server name with a character no host name has was accepted", server);
    }
    if (ServerNames::databaseProblem(database).isEmpty()) {
        if (database.isEmpty() || database.toUtf8().size() > 63 || hasHiddenCharacter(database))
            finding(kTarget, "a database name beyond the rules was accepted", database);
    }
    checkShown(server);
    checkShown(database);
    return 0;
}
