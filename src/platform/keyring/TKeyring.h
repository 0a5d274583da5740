#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

// Where secrets (a server password) are kept: the desktop's keyring, never a file of the
// program. An entry is found by a service name and a key. Every call waits for the
// keyring's answer at most timeoutMs() and reports what happened; it never throws.
class TKeyring
{
public:
    struct Result
    {
        enum class Status { Ok, NotFound, Failed };
        Status status = Status::Failed;
        QString secret;  // read only
        QString error;   // Failed only: why, in the keyring's words

        bool ok() const { return status == Status::Ok; }
    };

    virtual ~TKeyring() = default;

    virtual Result read(const QString &service, const QString &key) = 0;
    // Starts a read and returns at once: `done` gets the answer later, from the event
    // loop of this thread, unless `context` is gone by then. It waits for the keyring no
    // longer than read() does, and nothing waits in the meantime.
    virtual void readLater(const QString &service, const QString &key, QObject *context,
                           std::function<void(const Result &)> done)
    {
        QTimer::singleShot(0, context, [this, service, key, done = std::move(done)] { done(read(service, key)); });
    }
    virtual Result store(const QString &service, const QString &key, const QString &secret) = 0;
    // Removing an entry that is not there is no failure.
    virtual Result remove(const QString &service, const QString &key) = 0;

    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

private:
    int m_timeoutMs = 10000;
};
