#pragma once

#include "catalogue/TCatRec.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TMainData;

// Adds many picture files: each is read, decoded and reduced on a pool of worker threads
// while the pictures already prepared are posted, one record each, in the order of the
// files. A file that cannot be added is reported and the rest go on.
class TPictureAdder
{
public:
    struct Outcome
    {
        enum class Kind { Added, Skipped, Failed };
        Kind kind = Kind::Failed;
        qint32 id = 0;       // the new picture's Id when added
        QString error;       // why it failed or was skipped
    };
    // Told before a file's picture is posted (`index` counts from 0); returning false
    // stops the run there, keeping what was added.
    using Before = std::function<bool(int index, const QString &file)>;
    // Told after each file, in order.
    using After = std::function<void(int index, const QString &file, const Outcome &outcome)>;

    // Waits until a file's picture is prepared; the window keeps its events going meanwhile.
    using Waiter = std::function<void(const QFuture<void> &prepared)>;

    explicit TPictureAdder(TMainData &data) : m_data(data) {}
    // Without a waiter the run blocks, and may prepare a file that no worker has started
    // on the calling thread.
    void setWaiter(Waiter waiter) { m_waiter = std::move(waiter); }
    // Returns how many files were looked at (all of them unless stopped).
    int AddFiles(const QStringList &files, const QList<TCatRec> &categories, const Before &before, const After &after);

private:
    TMainData &m_data;
    Waiter m_waiter;
};
