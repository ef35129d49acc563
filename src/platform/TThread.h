// A thread created suspended, with a cooperative terminate flag, a handler
// run on the main thread when it has ended, optional self-deletion, and
// Synchronize to run a routine on the main thread while the thread waits.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

namespace corva {

// Waits on the main thread until busy() turns false, delivering only the
// calls threads post to the application object (their ends and their
// Synchronize calls) meanwhile. Safe while widgets are being destroyed,
// whose own posted events must stay undelivered.
void WaitForThreads(const std::function<bool()>& busy);

class TThread : public QThread {
public:
    TThread();
    ~TThread() override;

    // Starts the suspended thread. A thread asked to stop before it runs skips
    // Execute; its OnTerminate still runs.
    void Start();
    // Only sets the flag, which Execute polls; unlike QThread::terminate it
    // never kills the thread.
    void RequestStop() { FStopRequested.store(true, std::memory_order_relaxed); }
    bool StopRequested() const { return FStopRequested.load(std::memory_order_relaxed); }

    // Run on the main thread once Execute has returned (or was skipped).
    std::function<void(TThread* sender)> OnTerminate;
    // Deleted on the main thread right after OnTerminate.
    bool FreeOnTerminate = false;
    std::atomic<int> ReturnValue{0};
    // Why Execute was cut short by a failure (memory, a thread it needed);
    // empty when it returned normally. Read once the thread has ended.
    QString FailureText() const;

    // What a run says when memory ran out.
    static QString OutOfMemoryText() { return QStringLiteral("Out of memory."); }

    // Runs fn on the main thread and waits for it; runs it inline when
    // already there. Also for code a thread calls, such as a channel's sink.
    static void Synchronize(const std::function<void()>& fn);

protected:
    virtual void Execute() = 0;

    // Notes the exception being handled as the thread's failure; for a body
    // that must record it before it hands on its end (closes a channel).
    void NoteFailure() noexcept;

private:
    void run() final;
    void DoTerminate();

    std::atomic<bool> FStopRequested{false};
    std::atomic<bool> FEnded{false};
    // Set at most once, before FFailed is published.
    QString FFailure;
    std::atomic<bool> FFailed{false};
};

} // namespace corva
