// The run pattern every hashing task shares: queue the jobs, start at most
// one worker per job, count the ends, complete unless aborted, clean up.
// Everything here runs on the main thread.
#pragma once

#include "pipeline/corvaHash_Hasher.h"

#include <optional>

namespace corva {

struct TWorkerCountSettings {
    int ThreadCount = 0;          // 0: one per processor core
    bool SingleThreadOnCD = true; // one worker on a volume without free space
};

// Workers wanted for a task whose files lie on `drive`.
int ComputeWorkerCount(const TWorkerCountSettings& settings, const QString& drive);

class TWorkerPool {
public:
    struct TCallbacks {
        TOnHashProgress OnProgress;
        TOnFinshedHash OnFinished;
        // Each worker's end, before the pool's own bookkeeping (hide its meter).
        std::function<void(TCorvaHashThread* worker)> OnWorkerEnded;
        // After the last worker, only when no abort was requested.
        std::function<void()> OnComplete;
        // After the last worker, always; the pool has freed its run state.
        std::function<void()> OnCleanup;
    };

    TWorkerPool() = default;
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;
    ~TWorkerPool();

    // Queues every job of Jobs in list order (first setting its Methods when
    // methods is given), creates min(workerCount, jobs) workers in slots 0..,
    // then starts them in slot order. Returns the number created.
    int Start(int workerCount, std::optional<hash::THashMethods> methods, TCallbacks callbacks);

    // Starts workerCount workers (at least one) on a feed over Queue that a
    // source thread fills meanwhile; the jobs stay the source's (Jobs is not
    // used). Completion comes once the feed is closed and every job is done.
    int StartFed(int workerCount, TJobFeed& feed, TCallbacks callbacks);

    // Requests termination of every running worker; the last end then cleans
    // up without completing. A second call does nothing.
    void Abort();

    bool IsRunning() const { return Running > 0; }

    THashFileInfoList Jobs;
    THashJobQueue Queue;
    std::vector<TCorvaHashThread*> Threads;
    std::int32_t Running = 0;
    bool AbortRequested = false;
    // Given to every worker of the next run (see FProgressIntervalMs).
    int ProgressIntervalMs = 0;
    // Tallies of the current run, readable at any time from the main thread.
    std::atomic<std::int64_t> BytesHashed{0};
    std::atomic<std::int64_t> FilesFinished{0};

private:
    void CreateWorkers(int count, TJobFeed* feed);
    void OnWorkerTerminate(TCorvaHashThread* worker);
    void Clear();

    TCallbacks FCallbacks;
};

} // namespace corva
