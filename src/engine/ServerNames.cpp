/*
 * Checks server and database names before they reach the connection library, and turns names into
 * text fit to show in messages. A server name passes a fixed order of tests (empty, comma list,
 * socket path, then length and shape through isWellFormed), and the first that fails picks the
 * message. A database name is tested for emptiness, control characters and UTF-8 length. shown()
 * and hasControl() share eachCharacter, which walks code points so a surrogate pair is judged as
 * one character; isAddress and isLoopback parse with inet_pton and accept only Latin-1 text.
 */
#include "engine/ServerNames.h"

#include <QCoreApplication>

#include <arpa/inet.h>

#include <cstring>

namespace {

// A host name of DNS's length plus a port.
constexpr qsizetype kMaxServerName = 260;
// The server's limit on a database name, in bytes.
constexpr qsizetype kMaxDatabaseBytes = 63;
// Messages keep at most this many UTF-16 units of a name before "..." is added.
constexpr qsizetype kShownLength = 80;

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Must begin with an ASCII letter or digit, then letters, digits, dots, hyphens or underscores;
// "db-1.lan" passes, "-db" fails.
bool isHostName(QStringView s)
{
    if (s.isEmpty() || !isAsciiLetterOrDigit(s.front()))
        return false;
    for (QChar c : s)
        if (!isAsciiLetterOrDigit(c) && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return false;
    return true;
}

// An IPv6 address with an optional zone ("fe80::1%eth0").
bool isIpv6(QStringView s)
{
    const qsizetype percent = s.indexOf(QLatin1Char('%'));
    const QStringView address = percent < 0 ? s : s.left(percent);
    // At least two colons are needed ("::1" has two); the characters are only screened here, not
    // parsed as an address.
    if (address.count(QLatin1Char(':')) < 2)
        return false;
    for (QChar c : address)
        if (!isAsciiLetterOrDigit(c) && c != QLatin1Char(':') && c != QLatin1Char('.'))
            return false;
    // A zone after "%" must read as a host name, such as "eth0".
    if (percent >= 0 && !isHostName(s.mid(percent + 1)))
        return false;
    return true;
}

bool isPort(QStringView s)
{
    // Five digits at most keep toInt in range; "5432" passes, "0" and "70000" fail.
    if (s.isEmpty() || s.size() > 5)
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int port = s.toInt();
    return port >= 1 && port <= 65535;
}

bool isWellFormed(QStringView s)
{
    // A bracketed form must hold an IPv6 address and may be followed only by ":port", as in
    // "[::1]:5432".
    if (s.startsWith(QLatin1Char('['))) {
        const qsizetype close = s.indexOf(QLatin1Char(']'));
        if (close < 0 || !isIpv6(s.mid(1, close - 1)))
            return false;
        const QStringView rest = s.mid(close + 1);
        return rest.isEmpty() || (rest.startsWith(QLatin1Char(':')) && isPort(rest.mid(1)));
    }
    // Two or more colons outside brackets mean a bare IPv6 address, which takes no port.
    if (s.count(QLatin1Char(':')) >= 2)
        return isIpv6(s);
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return isHostName(s);
    // One colon splits host from port: "db:5432" checks "db" and "5432".
    return isHostName(s.left(colon)) && isPort(s.mid(colon + 1));
}

bool isControl(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Calls `visit` with each character of `text` and whether it is a control or formatting
// character (a lone surrogate counts as one).
template <typename Visit>
void eachCharacter(const QString &text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A high-low pair is classified by its full code point and passed on as both units; the
        // index then skips the low half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
            visit(text.mid(i, 2), isControl(code));
            ++i;
        } else {
            // A lone surrogate always counts as a control character.
            visit(QString(c), c.isSurrogate() || isControl(c.unicode()));
        }
    }
}

bool hasControl(const QString &text)
{
    bool found = false;
    eachCharacter(text, [&](const QString &, bool control) { found = found || control; });
    return found;
}

} // namespace

namespace ServerNames {

QString shown(const QString &text)
{
    QString out;
    eachCharacter(text, [&](const QString &character, bool control) {
        out += control ? QStringLiteral("?") : character;
    });
    if (out.size() > kShownLength) {
        // Cut between characters: half of a pair of surrogates would show as garbage.
        const qsizetype cut = out.at(kShownLength - 1).isHighSurrogate() ? kShownLength - 1 : kShownLength;
        out = out.left(cut) + QStringLiteral("...");
    }
    return out;
}

QString serverProblem(const QString &serverName)
{
    if (serverName.isEmpty())
        return QCoreApplication::translate("ServerNames", "No database server name given");
    const QString name = shown(serverName);
    // The comma test runs before the shape test so a host list gets its own message.
    if (serverName.contains(QLatin1Char(',')))
        return QCoreApplication::translate(
                   "ServerNames", "The server name \"%1\" lists more than one server; give one host name or address.")
            .arg(name);
    // A leading "@" or any slash marks a socket folder or abstract socket rather than a host.
    if (serverName.startsWith(QLatin1Char('@')) || serverName.contains(QLatin1Char('/')) ||
        serverName.contains(QLatin1Char('\\')))
        return QCoreApplication::translate(
                   "ServerNames",
                   "The server name \"%1\" names a folder or a local socket; give a host name or address.")
            .arg(name);
    // Length is measured in UTF-16 units against 260 before the shape is parsed.
    if (serverName.size() > kMaxServerName || !isWellFormed(serverName))
        return QCoreApplication::translate(
                   "ServerNames",
                   "The server name \"%1\" is not a host name or address with an optional port (host:port).")
            .arg(name);
    return {};
}

QString databaseProblem(const QString &databaseName)
{
    if (databaseName.isEmpty())
        return QCoreApplication::translate("ServerNames", "No database name given");
    if (hasControl(databaseName))
        return QCoreApplication::translate("ServerNames", "The database name \"%1\" holds control characters.")
            .arg(shown(databaseName));
    // The limit is in UTF-8 bytes: 32 two-byte letters make 64 bytes and fail though only 32
    // characters long.
    if (databaseName.toUtf8().size() > kMaxDatabaseBytes)
        return QCoreApplication::translate("ServerNames",
                                           "The database name \"%1\" is longer than a server allows (63 bytes).")
            .arg(shown(databaseName));
    return {};
}

} // namespace ServerNames

namespace ServerNames {

bool isAddress(const QString &host)
{
    const QByteArray text = host.toLatin1();
    unsigned char bytes[16];
    // The size comparison rejects text with characters outside Latin-1, which toLatin1 would
    // replace; inet_pton then accepts dotted IPv4 or IPv6 text, with no brackets.
    return !host.isEmpty() && text.size() == host.size() &&
           (::inet_pton(AF_INET, text.constData(), bytes) == 1 || ::inet_pton(AF_INET6, text.constData(), bytes) == 1);
}

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    if (text.size() != host.size())
        return false;
    unsigned char bytes[16];
    if (::inet_pton(AF_INET, text.constData(), bytes) == 1)
        return bytes[0] == 127;
    static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return ::inet_pton(AF_INET6, text.constData(), bytes) == 1 && memcmp(bytes, one, 16) == 0;
}

} // namespace ServerNames
