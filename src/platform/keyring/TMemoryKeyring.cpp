/*
 * Keeps secrets for this process in a hash keyed by the service and key pair. Every call first
 * checks the text given to setFailure; while that text is not empty, the call fails with it and
 * leaves the entries untouched.
 */
#include "platform/keyring/TMemoryKeyring.h"

namespace {

TKeyring::Result failed(const QString &error)
{
    TKeyring::Result r;
    r.status = TKeyring::Result::Status::Failed;
    r.error = error;
    return r;
}

TKeyring::Result done()
{
    TKeyring::Result r;
    r.status = TKeyring::Result::Status::Ok;
    return r;
}

} // namespace

TKeyring::Result TMemoryKeyring::read(const QString &service, const QString &key)
{
    if (!m_failure.isEmpty())
        return failed(m_failure);
    const auto it = m_entries.constFind({service, key});
    Result r;
    if (it == m_entries.cend()) {
        r.status = Result::Status::NotFound;
        return r;
    }
    r.status = Result::Status::Ok;
    r.secret = *it;
    return r;
}

TKeyring::Result TMemoryKeyring::store(const QString &service, const QString &key, const QString &secret)
{
    if (!m_failure.isEmpty())
        return failed(m_failure);
    // Storing again under the same service and key replaces the old secret.
    m_entries.insert({service, key}, secret);
    return done();
}

TKeyring::Result TMemoryKeyring::remove(const QString &service, const QString &key)
{
    if (!m_failure.isEmpty())
        return failed(m_failure);
    // Removing an entry that is not there still answers Ok.
    m_entries.remove({service, key});
    return done();
}
