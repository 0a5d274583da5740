/*
 * Adds picture files in the order given while later files are prepared on a local thread pool.
 * AddFiles keeps a window of Jobs; startJobs fills it to twice the worker count, marks repeated
 * files and files with no codec as skipped, and runs TMainData::PreparePictureFile for the rest.
 * The front job is awaited through the waiter or by blocking, the window is refilled, and then the
 * before callback, the post through AddPreparedPicture and the after callback run on the calling
 * thread. Drain waits for every job still in the window, however the run ends.
 */
#include "catalogue/TPictureAdder.h"

#include "catalogue/PictureStorage.h"
#include "catalogue/TMainData.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/system/FileNames.h"

#include <QCoreApplication>
#include <QSet>

#include <QFileInfo>
#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>
#include <memory>
#include <optional>

namespace {

// Each job is held on the heap, so the pointer a worker captures stays valid while the deque
// shifts.
struct Job
{
    QString file;
    QFuture<void> done;
    std::optional<PictureStorage::Prepared> prepared;
    QString originalDate;
    QString error;
    QString skipped;   // why the file is not added
};

QString noTypeReason(const QString &file)
{
    const QString type = FileNames::shown(QFileInfo(file).suffix());
    return type.isEmpty()
               ? QCoreApplication::translate("TPictureAdder", "no picture type for a file without an extension")
               : QCoreApplication::translate("TPictureAdder", "no picture type for \".%1\"").arg(type);
}

} // namespace

int TPictureAdder::AddFiles(const QStringList &files, const QList<TCatRec> &categories, const Before &before,
                            const After &after)
{
    QThreadPool pool;
    // There is at least one worker; with 8 workers the window holds up to 16 jobs.
    const int workers = std::max(1, QThread::idealThreadCount());
    pool.setMaxThreadCount(workers);
    std::deque<std::unique_ptr<Job>> window;
    // next is the next file to start; index is the next file to report and also the count
    // returned.
    int next = 0, index = 0;
    // One file named twice (or by two names) is added once.
    QSet<QByteArray> taken;

    // At most two files per worker are prepared ahead of the one being posted.
    auto startJobs = [&] {
        while (next < files.size() && int(window.size()) < 2 * workers) {
            auto job = std::make_unique<Job>();
            job->file = files[next++];
            Job *j = job.get();
            const QByteArray identity = FileNames::identity(j->file);
            if (!identity.isEmpty() && taken.contains(identity))
                j->skipped = QCoreApplication::translate("TPictureAdder", "the same file was named before");
            else if (!TPictureCodecs::forType(QFileInfo(j->file).suffix()))
                j->skipped = noTypeReason(j->file);
            // Recorded even for skipped files, so a file with no codec named twice is reported the
            // second time as named before.
            taken.insert(identity);
            if (j->skipped.isEmpty())
                j->done = QtConcurrent::run(&pool, [j] {
                    try {
                        j->prepared = TMainData::PreparePictureFile(j->file, &j->originalDate);
                    } catch (const std::exception &e) {
                        j->error = QString::fromUtf8(e.what());
                    }
                });
            window.push_back(std::move(job));
        }
    };
    // Whatever stops the run, the workers finish before their jobs go.
    struct Drain
    {
        std::deque<std::unique_ptr<Job>> &window;
        const Waiter &waiter;
        // Declared after pool and window, so it is destroyed before both and waits while they
        // still exist.
        ~Drain()
        {
            for (const auto &job : window) {
                if (waiter)
                    waiter(job->done);
                job->done.waitForFinished();
            }
        }
    } drain{window, m_waiter};

    startJobs();
    while (!window.empty()) {
        std::unique_ptr<Job> job = std::move(window.front());
        window.pop_front();
        if (m_waiter)
            m_waiter(job->done);
        job->done.waitForFinished();
        // The window is refilled before posting, so workers keep preparing while this picture is
        // added.
        startJobs();
        // Stopping returns the number of files already reported; this file is neither posted nor
        // reported.
        if (before && !before(index, job->file))
            return index;
        Outcome outcome;
        if (!job->skipped.isEmpty()) {
            outcome.kind = Outcome::Kind::Skipped;
            outcome.error = job->skipped;
        } else if (!job->error.isEmpty()) {
            outcome.error = job->error;
        } else {
            try {
                outcome.id = m_data.AddPreparedPicture(job->file, *job->prepared, job->originalDate, categories);
                outcome.kind = Outcome::Kind::Added;
            } catch (const std::exception &e) {
                outcome.error = QString::fromUtf8(e.what());
            }
        }
        if (after)
            after(index, job->file, outcome);
        ++index;
    }
    return index;
}
