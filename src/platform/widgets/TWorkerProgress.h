#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

// Runs a long piece of work on a worker thread while the window goes on painting. The
// person's input to the window waits until the work ends, except for the Cancel button of
// a progress dialog that appears when the work takes longer than a moment.
class TWorkerProgress
{
public:
    // Shared between the work and the window. The work reports how far it is and learns
    // that it was cancelled: `report` then throws, unwinding the work.
    class Control
    {
    public:
        void report(int percent);
        bool cancelled() const { return m_cancelled.load(); }
        // The flag behind cancelled(), for work that looks at a flag of its own kind.
        const std::atomic<bool> *cancelFlag() const { return &m_cancelled; }

    private:
        friend class TWorkerProgress;
        std::atomic<bool> m_cancelled{false};
        std::atomic<int> m_percent{-1};
    };

    // False when the person cancelled. An exception thrown by the work is thrown again
    // here, on the calling thread, after the worker has finished. `showPercent` is called
    // on the calling thread whenever the reported percent changes.
    static bool run(QWidget *window, const QString &label, const std::function<void(Control &)> &work,
                    const std::function<void(int percent)> &showPercent = {});

    // The same wait for work that runs on this thread's event loop and says when it is
    // done: `start` begins it and hands it the function to call at its end. False when the
    // person cancelled first; the work's late answer is then its own to drop.
    static bool await(QWidget *window, const QString &label, const std::function<void(std::function<void()> finished)> &start);
};
