/*
 * Backs TKeyring with QtKeychain jobs. read, store and remove each create a job and hand it to
 * run, which waits in a local event loop for the job's answer or the time-out. readLater instead
 * wires the job and a timer to the caller's context and returns at once. answerOf turns a finished
 * job's error code into a Result, with texts of its own for the common failures. Each job deletes
 * itself when it ends.
 */
#include "platform/keyring/TQtKeyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>

TKeyring::Result TQtKeyring::answerOf(QKeychain::Job *job, bool readsSecret)
{
    Result r;
    switch (job->error()) {
    case QKeychain::NoError:
        r.status = Result::Status::Ok;
        // Only read and readLater pass true, each with a ReadPasswordJob, so the cast matches the
        // job.
        if (readsSecret)
            r.secret = static_cast<QKeychain::ReadPasswordJob *>(job)->textData();
        break;
    case QKeychain::EntryNotFound:
        r.status = Result::Status::NotFound;
        break;
    case QKeychain::NoBackendAvailable:
        r.status = Result::Status::Failed;
        r.error = QCoreApplication::translate("TQtKeyring", "no keyring is available on this desktop");
        break;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        r.status = Result::Status::Failed;
        r.error = QCoreApplication::translate("TQtKeyring", "the keyring refused access");
        break;
    default:
        r.status = Result::Status::Failed;
        r.error = job->errorString();
        // Without a session bus or keyring service QtKeychain gives no reason of its own.
        if (r.error.isEmpty() || r.error == QLatin1String("Unknown error"))
            r.error = QCoreApplication::translate("TQtKeyring", "no keyring service answered");
        break;
    }
    return r;
}

TKeyring::Result TQtKeyring::run(QKeychain::Job *job, bool readsSecret)
{
    // The job deletes itself after finishing, and with insecure fallback off nothing is written to
    // a file instead of the keyring.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    Result r;
    bool finished = false;
    QEventLoop loop;
    // guard turns null once the job has deleted itself, so the job is touched after the wait only
    // while it still exists.
    QPointer<QKeychain::Job> guard(job);
    // The lambda holds r, finished and loop by reference, and all three are locals of this call.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *) {
        finished = true;
        r = answerOf(job, readsSecret);
        loop.quit();
    });
    // The time-out has the loop as its context, so it goes when the call returns.
    QTimer::singleShot(timeoutMs(), &loop, &QEventLoop::quit);
    job->start();
    // If the job answered within start(), the loop is never entered.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // The job deletes itself whenever it ends; its answer is no longer wanted.
        if (guard)
            QObject::disconnect(guard, nullptr, &loop, nullptr);
        r.status = Result::Status::Failed;
        r.error = QCoreApplication::translate("TQtKeyring", "the keyring did not answer in time");
    }
    return r;
}

TKeyring::Result TQtKeyring::read(const QString &service, const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    return run(job, true);
}

void TQtKeyring::readLater(const QString &service, const QString &key, QObject *context,
                           std::function<void(const Result &)> done)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Whichever comes first answers: the job or the time-out; the other is dropped.
    auto answered = std::make_shared<bool>(false);
    // answered is shared by both lambdas and outlives this call, so whichever fires second finds
    // it set and does nothing. The timer is a child of context, and both connections use context,
    // so nothing calls back once context is gone.
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(job, &QKeychain::Job::finished, context, [answered, done, timer](QKeychain::Job *j) {
        if (*answered)
            return;
        *answered = true;
        timer->deleteLater();
        done(answerOf(j, true));
    });
    QObject::connect(timer, &QTimer::timeout, context, [answered, done, timer] {
        timer->deleteLater();
        if (*answered)
            return;
        *answered = true;
        Result r;
        r.status = Result::Status::Failed;
        r.error = QCoreApplication::translate("TQtKeyring", "the keyring did not answer in time");
        done(r);
    });
    timer->start(timeoutMs());
    job->start();
}

TKeyring::Result TQtKeyring::store(const QString &service, const QString &key, const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setTextData(secret);
    return run(job, false);
}

TKeyring::Result TQtKeyring::remove(const QString &service, const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(key);
    Result r = run(job, false);
    // A missing entry counts as removed.
    if (r.status == Result::Status::NotFound)
        r.status = Result::Status::Ok;
    return r;
}
