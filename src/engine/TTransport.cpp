/*
 * Refuses protocol or server changes while a transport is active, and at activation decides
 * whether its protocol can be used. The in-process protocol needs a running embedded server and
 * TCP/IP needs a non-blank server name. The other two named protocols and any unknown number
 * throw, and the transport stays inactive.
 */
#include "engine/TTransport.h"

#include "engine/EDatabaseError.h"
#include "engine/TEmbeddedServer.h"

void TTransport::setProtocol(int protocol)
{
    if (m_active)
        throw EDatabaseError(tr("Cannot change the protocol of an active transport"));
    m_protocol = protocol;
}

void TTransport::setServerName(const QString &serverName)
{
    if (m_active)
        throw EDatabaseError(tr("Cannot change the server of an active transport"));
    m_serverName = serverName;
}

QString TTransport::protocolName(int protocol)
{
    switch (protocol) {
    case SingleUser: return tr("single user");
    case TcpIp: return QStringLiteral("TCP/IP");
    case IpxSpx: return QStringLiteral("IPX/SPX");
    case NetBios: return QStringLiteral("NetBIOS");
    }
    // A value outside the four enumerators, such as 7, is named by its number.
    return tr("protocol %1").arg(protocol);
}

void TTransport::activate()
{
    switch (m_protocol) {
    case SingleUser:
        if (!m_embedded || !m_embedded->isRunning())
            throw EDatabaseError(tr("The local database server is not running"));
        break;
    case TcpIp:
        if (m_serverName.trimmed().isEmpty())
            throw EDatabaseError(tr("No database server name given"));
        break;
    case IpxSpx:
    case NetBios:
        throw EDatabaseError(tr("The %1 protocol is not available on this system; use TCP/IP")
                                 .arg(protocolName(m_protocol)));
    default:
        throw EDatabaseError(tr("Unknown protocol %1").arg(m_protocol));
    }
    // Reached only by the two usable protocols, after their checks have passed.
    m_active = true;
}
