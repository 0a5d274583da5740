#pragma once

#include "platform/keyring/TKeyring.h"

namespace QKeychain {
class Job;
}

// The desktop's keyring through QtKeychain (the Secret Service or KWallet on Linux, the
// Keychain on macOS, the Credential Store on Windows). It never falls back to a file of
// its own: without a keyring, storing fails and says so.
//
// Each call starts a job and runs a local event loop until the job answers or the time
// is up; a job that answers late is dropped.
class TQtKeyring : public TKeyring
{
public:
    Result read(const QString &service, const QString &key) override;
    Result store(const QString &service, const QString &key, const QString &secret) override;
    Result remove(const QString &service, const QString &key) override;

private:
    Result run(QKeychain::Job *job, bool readsSecret);
};
