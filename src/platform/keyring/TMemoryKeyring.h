#pragma once

#include "platform/keyring/TKeyring.h"

#include <QHash>
#include <QPair>

// A keyring held in this process only: for tests, and for a program run that must not
// reach the desktop's keyring. It can be told to fail, as a locked keyring would.
class TMemoryKeyring : public TKeyring
{
public:
    Result read(const QString &service, const QString &key) override;
    Result store(const QString &service, const QString &key, const QString &secret) override;
    Result remove(const QString &service, const QString &key) override;

    // Every call fails with this text while it is not empty.
    void setFailure(const QString &error) { m_failure = error; }
    int size() const { return int(m_entries.size()); }
    bool contains(const QString &service, const QString &key) const { return m_entries.contains({service, key}); }

private:
    QHash<QPair<QString, QString>, QString> m_entries;
    QString m_failure;
};
