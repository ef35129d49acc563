// The run pattern every hashing task shares: workers take the jobs of a
// channel, at most one worker per job; count the ends, complete unless
// aborted, clean up. Everything here runs on the main thread.
#pragma once

#include "pipeline/HashWorker.h"

#include <QTimer>

#include <functional>

namespace corva {

struct TWorkerCountSettings {
    int ThreadCount = 0; // 0: one per processor core
    bool SingleThreadOnCD = true; // one worker on a volume without free space
};

// The most workers a run ever has, whatever the settings, the processor
// count or "-j" ask for: every front end shares this limit.
inline constexpr int MaxWorkerCount = 16;

// Workers wanted for a task whose files lie on `drive`, at most MaxWorkerCount.
int ComputeWorkerCount(const TWorkerCountSettings& settings, const QString& drive);

// Starts a thread; false when the system refused it. QThread::start returns
// nothing and only prints a warning then, leaving the thread neither running
// nor finished, which no thread that did start can be once start returns.
bool StartWorkerThread(TThread& thread);

// What a run says when the system refused it a thread.
inline const QString ThreadStartErrorText = QStringLiteral("Unable to start a worker thread.");

// What a run says when the limit on open files leaves no room for a worker.
QString NoDescriptorsErrorText(std::int64_t limit);

// Of `wanted` workers, as many as the limit on open files leaves room for
// beside what the run itself keeps open; 0 when not one fits. Lowers the
// folders that sources hold open to what is left.
int WorkersWithinFileLimit(int wanted);

// Starts a run's thread through StartThreadHook when a test set one.
bool StartRunThread(TThread& thread);

class TWorkerPool {
public:
    struct TCallbacks {
        TOnHashProgress OnProgress;
        TOnFinishedHash OnFinished;
        // On the worker's thread, as soon as a job is hashed; returns the
        // tag OnFinished finds in FinishedTag() (see THashWorkerLinks::OnJobDone).
        std::function<int(THashFileInfo& job)> OnJobDone;
        // Each worker's end, before the pool's own bookkeeping (hide its meter).
        std::function<void(THashWorker* worker)> OnWorkerEnded;
        // After the last worker, only when no abort was requested.
        std::function<void()> OnComplete;
        // After the last worker, always; the pool has freed its run state.
        std::function<void()> OnCleanup;
    };

    TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;
    ~TWorkerPool();

    // A run on a channel that holds every job already and is closed: starts
    // min(workerCount, MaxWorkerCount, jobs) workers in slots 0.. at once. A
    // worker whose thread cannot start is freed and no further one is tried:
    // the run goes on with those that did start. Returns the number started;
    // 0, doing nothing, for a channel without jobs. When none could start,
    // the run still ends through the event loop, as a worker's end would:
    // StartError says why, OnCleanup runs, OnComplete does not.
    int StartForJobs(int workerCount, TJobChannel& channel, TCallbacks callbacks);

    // A run on a channel that a source thread fills meanwhile, or filled
    // before. One worker starts at once: it waits for the first job, or
    // learns that the channel closed empty. The others, up to
    // min(workerCount, MaxWorkerCount), start as jobs arrive, so that never
    // more workers run than jobs have come; one that cannot start then fails
    // the run (RunError). Completion comes once the channel is closed and
    // every job is done. Returns the most workers the run may have; 0 when
    // the first could not start (then as in StartForJobs).
    int StartFed(int workerCount, TJobChannel& channel, TCallbacks callbacks);

    // Requests termination of every running worker; the last end then cleans
    // up without completing. A second call does nothing.
    void Abort();

    bool IsRunning() const { return Running > 0; }

    std::vector<THashWorker*> Threads;
    // Workers running; 1 while the end of a run that could start none is on
    // its way, so that whoever waits for the pool waits for that end too.
    std::int32_t Running = 0;
    bool AbortRequested = false;
    // Given to every worker of the next run (see FProgressIntervalMs).
    int ProgressIntervalMs = 0;
    // Tallies of the current run, readable at any time from the main thread.
    std::atomic<std::int64_t> BytesHashed{0};
    std::atomic<std::int64_t> FilesFinished{0};
    // Why the last run ended without any worker; empty when one started.
    // Kept after the run's end, for the task to show, until the next run.
    QString StartError;
    // Why the last run lost work although workers ran: one failed (memory),
    // or one more could not start while jobs waited. Kept as StartError is.
    QString RunError;

    // While set, starts the workers of every pool in place of
    // StartWorkerThread: tests make a start fail with it.
    static inline std::function<bool(TThread& thread)> StartThreadHook;

private:
    // False when a run is going already; otherwise its tallies and errors
    // start afresh.
    bool ResetRun();
    void BeginRun(TCallbacks callbacks, TJobChannel* channel, int workerLimit);
    // Creates and starts the worker of the next slot; false when its thread
    // could not start (nor be made, memory running short).
    bool StartWorker();
    // Stops a run that lost work; it ends without completing.
    void FailRun(const QString& why);
    // Cancels the channel and asks every worker to end.
    void StopWorkers();
    void StartWorkersForWaitingJobs();
    void EndWithoutWorkers(const QString& error);
    void OnWorkerTerminate(THashWorker* worker);
    void EndRun();
    void Clear();

    TCallbacks FCallbacks;
    TJobChannel* FChannel = nullptr;
    int FWorkerLimit = 0;
    bool FStartFailed = false;
    // Looks for jobs that arrived on the channel while workers may still start.
    QTimer FChannelPoll;
};

} // namespace corva
