#pragma once

#include "engine/TServerAccess.h"

#include <QCoreApplication>
#include <QString>

class TEmbeddedServer;

// How a session reaches its databases. Protocol 0 is the in-process transport to the
// embedded server (local folders); protocol 1 is TCP/IP to a database server named
// "host" or "host:port". Protocols 2 (IPX/SPX) and 3 (NetBIOS) do not exist on this
// platform: activating them fails with a message that says so.
class TTransport
{
    Q_DECLARE_TR_FUNCTIONS(TTransport)

public:
    enum Protocol { SingleUser = 0, TcpIp = 1, IpxSpx = 2, NetBios = 3 };

    explicit TTransport(QString name) : m_name(std::move(name)) {}

    const QString &name() const { return m_name; }
    int protocol() const { return m_protocol; }
    void setProtocol(int protocol);
    const QString &serverName() const { return m_serverName; }
    void setServerName(const QString &serverName);
    // Who logs in to a server and how the connection is secured; kept in memory only.
    const TServerAccess &access() const { return m_access; }
    void setAccess(const TServerAccess &access) { m_access = access; }
    // After a login the password is not kept: libpq has used it, and nothing connects again.
    void forgetPassword() { SecretText::wipe(m_access.password); }
    void setEmbeddedServer(TEmbeddedServer *server) { m_embedded = server; }
    TEmbeddedServer *embeddedServer() const { return m_embedded; }
    bool isLocal() const { return m_protocol == SingleUser; }

    bool active() const { return m_active; }
    // Throws EDatabaseError when the transport cannot be used.
    void activate();
    void deactivate() { m_active = false; }

    static QString protocolName(int protocol);

private:
    QString m_name;
    int m_protocol = SingleUser;
    QString m_serverName;
    TEmbeddedServer *m_embedded = nullptr;
    TServerAccess m_access;
    bool m_active = false;
};
