#include "WorkerPool.h"

#include "platform/DriveInfo.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace corva {

int ComputeWorkerCount(const TWorkerCountSettings& settings, const QString& drive)
{
    if (settings.SingleThreadOnCD && DriveHasNoFreeSpace(drive)) {
        return 1;
    }
    if (settings.ThreadCount > 0) {
        return settings.ThreadCount;
    }
    return GetProcessorCount();
}

TWorkerPool::~TWorkerPool()
{
    if (Running == 0) {
        return;
    }
    // The task that owns the callbacks may be going away with the pool.
    FCallbacks = TCallbacks();
    Abort();
    // Workers report their end through the event loop; a blocking wait
    // would deadlock one that waits in Synchronize.
    while (Running > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

int TWorkerPool::Start(int workerCount, std::optional<hash::THashMethods> methods, TCallbacks callbacks)
{
    if (Running > 0) {
        return 0; // one run at a time: its workers still use Queue
    }
    AbortRequested = false;
    BytesHashed = 0;
    FilesFinished = 0;
    Queue.clear();
    Threads.clear();
    for (const auto& job : Jobs) {
        if (methods) {
            job->Methods = *methods;
        }
        Queue.push_back(job.get());
    }
    if (Jobs.empty()) {
        return 0;
    }
    FCallbacks = std::move(callbacks);
    const int count = static_cast<int>(std::min(static_cast<std::size_t>(std::max(workerCount, 1)), Jobs.size()));
    CreateWorkers(count, nullptr);
    return count;
}

int TWorkerPool::StartFed(int workerCount, TJobFeed& feed, TCallbacks callbacks)
{
    if (Running > 0) {
        return 0;
    }
    AbortRequested = false;
    BytesHashed = 0;
    FilesFinished = 0;
    Threads.clear();
    FCallbacks = std::move(callbacks);
    const int count = std::max(workerCount, 1);
    CreateWorkers(count, &feed);
    return count;
}

void TWorkerPool::CreateWorkers(int count, TJobFeed* feed)
{
    Threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto* worker = new TCorvaHashThread(hash::MethodBit(hash::THashMethod::MD5), nullptr);
        worker->FIndex = i;
        worker->FQueue = &Queue;
        worker->FFeed = feed;
        worker->FProgressIntervalMs = ProgressIntervalMs;
        worker->FBytesHashed = &BytesHashed;
        worker->FFilesFinished = &FilesFinished;
        worker->OnTerminate = [this](TThread* sender) { OnWorkerTerminate(static_cast<TCorvaHashThread*>(sender)); };
        // Forwarders, so that dropping the task's callbacks reaches workers
        // already running; none when the task gave none, so that a worker
        // does not stop at every step for nothing.
        if (FCallbacks.OnProgress) {
            worker->FOnProgress
                = [this](TCorvaHashThread* sender, std::int64_t position, std::int64_t size, std::int64_t stepCount) {
                      if (FCallbacks.OnProgress) {
                          FCallbacks.OnProgress(sender, position, size, stepCount);
                      }
                  };
        }
        if (FCallbacks.OnFinished) {
            worker->FOnFinished = [this](TCorvaHashThread* sender) {
                if (FCallbacks.OnFinished) {
                    FCallbacks.OnFinished(sender);
                }
            };
        }
        worker->FreeOnTerminate = true;
        Threads.push_back(worker);
        ++Running;
    }
    for (TCorvaHashThread* worker : Threads) {
        worker->Start();
    }
}

void TWorkerPool::Abort()
{
    if (AbortRequested || Running == 0) {
        return;
    }
    AbortRequested = true;
    for (TCorvaHashThread* worker : Threads) {
        if (worker != nullptr) {
            worker->Terminate();
        }
    }
}

void TWorkerPool::OnWorkerTerminate(TCorvaHashThread* worker)
{
    if (FCallbacks.OnWorkerEnded) {
        FCallbacks.OnWorkerEnded(worker);
    }
    const auto slot = static_cast<std::size_t>(worker->FIndex);
    if (slot < Threads.size() && Threads[slot] == worker) {
        Threads[slot] = nullptr;
    }
    if (--Running > 0) {
        return;
    }
    if (!AbortRequested && FCallbacks.OnComplete) {
        FCallbacks.OnComplete();
    }
    // The clean-up may start the next run or end the program: nothing of
    // this pool is touched once it has been called.
    const std::function<void()> cleanup = std::move(FCallbacks.OnCleanup);
    Clear();
    if (cleanup) {
        cleanup();
    }
}

void TWorkerPool::Clear()
{
    FreeHashFileInfoList(Jobs);
    Jobs.clear();
    {
        // A feeding source may still be pushing after an abort.
        const std::scoped_lock lock(QueueLock);
        Queue.clear();
    }
    Threads.clear();
    AbortRequested = false;
    FCallbacks = TCallbacks();
}

} // namespace corva
