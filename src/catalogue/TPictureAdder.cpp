#include "catalogue/TPictureAdder.h"

#include "catalogue/PictureStorage.h"
#include "catalogue/TMainData.h"
#include "platform/imaging/TPictureCodec.h"

#include <QFileInfo>
#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>
#include <memory>
#include <optional>

namespace {

struct Job
{
    QString file;
    QFuture<void> done;
    std::optional<PictureStorage::Prepared> prepared;
    QString originalDate;
    QString error;
};

} // namespace

int TPictureAdder::AddFiles(const QStringList &files, const QList<TCatRec> &categories, const Before &before,
                            const After &after)
{
    QThreadPool pool;
    const int workers = std::max(1, QThread::idealThreadCount());
    pool.setMaxThreadCount(workers);
    std::deque<std::unique_ptr<Job>> window;
    int next = 0, index = 0;

    // At most two files per worker are prepared ahead of the one being posted.
    auto startJobs = [&] {
        while (next < files.size() && int(window.size()) < 2 * workers) {
            auto job = std::make_unique<Job>();
            job->file = files[next++];
            Job *j = job.get();
            if (TPictureCodecs::forType(QFileInfo(j->file).suffix()))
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
        ~Drain()
        {
            for (const auto &job : window)
                job->done.waitForFinished();
        }
    } drain{window};

    startJobs();
    while (!window.empty()) {
        std::unique_ptr<Job> job = std::move(window.front());
        window.pop_front();
        job->done.waitForFinished();
        startJobs();
        if (before && !before(index, job->file))
            return index;
        Outcome outcome;
        if (!job->prepared && job->error.isEmpty()) {
            outcome.kind = Outcome::Kind::Skipped;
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
