#pragma once

#include <QCoreApplication>
#include <QMap>
#include <QString>
#include <QStringList>

class TTransport;

// A client session on one transport. It maps alias names to local folders.
class TSession
{
    Q_DECLARE_TR_FUNCTIONS(TSession)

public:
    TSession(QString name, TTransport *transport) : m_name(std::move(name)), m_transport(transport) {}

    const QString &name() const { return m_name; }
    TTransport *transport() const { return m_transport; }

    bool active() const { return m_active; }
    void activate();  // the transport must be active
    void deactivate() { m_active = false; }

    void addAlias(const QString &alias, const QString &folder);
    void deleteAlias(const QString &alias) { m_aliases.remove(alias.toLower()); }
    bool isAlias(const QString &alias) const { return m_aliases.contains(alias.toLower()); }
    QString aliasPath(const QString &alias) const { return m_aliases.value(alias.toLower()); }
    QStringList aliasNames() const { return m_aliases.keys(); }

private:
    QString m_name;
    TTransport *m_transport;
    bool m_active = false;
    QMap<QString, QString> m_aliases;  // lower-case alias -> folder
};
