#pragma once

#include "platform/keyring/TKeyring.h"

namespace QKeychain {
class Job;
}

// The desktop's keyring through QtKeychain (the Secret Service or KWallet on Linux, the
// Keychain on macOS, the Credential Store on Windows). It never falls back to a file of
// its own: without a keyring, storing fails and says so.
//
// Each call but readLater starts a job and runs a local event loop that takes no input
// until the job answers or the time is up; a job that answers late is dropped. readLater
// waits for nothing: the job's answer, or the time-out, calls back.
class TQtKeyring : public TKeyring
{
public:
    Result read(const QString &service, const QString &key) override;
    void readLater(const QString &service, const QString &key, QObject *context,
                   std::function<void(const Result &)> done) override;
    Result store(const QString &service, const QString &key, const QString &secret) override;
    Result remove(const QString &service, const QString &key) override;

private:
    Result run(QKeychain::Job *job, bool readsSecret);
    static Result answerOf(QKeychain::Job *job, bool readsSecret);
};
