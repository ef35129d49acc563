#include "WorkerPool.h"

#include "platform/DriveInfo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <new>

namespace corva {

int ComputeWorkerCount(const TWorkerCountSettings& settings, const QString& drive)
{
    if (settings.SingleThreadOnCD && DriveHasNoFreeSpace(drive)) {
        return 1;
    }
    const int wanted = settings.ThreadCount > 0 ? settings.ThreadCount : GetProcessorCount();
    return std::min(wanted, MaxWorkerCount);
}

QString NoDescriptorsErrorText(std::int64_t limit)
{
    return QStringLiteral("Too many open files: the limit of %1 open files (ulimit -n) leaves none for a worker.")
        .arg(limit);
}

namespace {
// What a run keeps open beside its workers: the digest it reads or writes and
// its temporary file, the folder being listed, and one spare. Read-ahead
// threads are not counted: a file they cannot open is only not read ahead.
constexpr int kRunDescriptors = 4;
// Folders a source may hold open for their jobs, at the least.
constexpr int kFewestJobFolders = 2;
} // namespace

int WorkersWithinFileLimit(int wanted)
{
    // Each worker holds one file open; its thread takes none (TThread).
    const int room = FreeFileDescriptors() - kRunDescriptors;
    const int workers = std::clamp(room - kFewestJobFolders, 0, wanted);
    TJobFolder::MaxOpenJobFolders = std::clamp(room - workers, 0, TJobFolder::DefaultMaxOpenJobFolders);
    return workers;
}

bool StartWorkerThread(TThread& thread)
{
    thread.Start();
    return thread.isRunning() || thread.isFinished();
}

bool StartRunThread(TThread& thread)
{
    return TWorkerPool::StartThreadHook ? TWorkerPool::StartThreadHook(thread) : StartWorkerThread(thread);
}

TWorkerPool::TWorkerPool()
{
    FChannelPoll.setInterval(1);
    FChannelPoll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FChannelPoll, &QTimer::timeout, [this] { StartWorkersForWaitingJobs(); });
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

void TWorkerPool::BeginRun(TCallbacks callbacks, TJobChannel* channel, int workerLimit)
{
    FCallbacks = std::move(callbacks);
    FChannel = channel;
    FWorkerLimit = workerLimit;
    FStartFailed = false;
    Threads.reserve(static_cast<std::size_t>(workerLimit));
}

bool TWorkerPool::ResetRun()
{
    if (Running > 0) {
        return false; // one run at a time: its workers still use the channel
    }
    AbortRequested = false;
    BytesHashed = 0;
    FilesFinished = 0;
    StartError.clear();
    RunError.clear();
    Threads.clear();
    return true;
}

int TWorkerPool::StartForJobs(int workerCount, TJobChannel& channel, TCallbacks callbacks)
{
    if (!ResetRun()) {
        return 0;
    }
    const std::int64_t jobs = channel.Files.load();
    if (jobs == 0) {
        return 0;
    }
    const int limit = WorkersWithinFileLimit(
        static_cast<int>(std::min<std::int64_t>(std::clamp(workerCount, 1, MaxWorkerCount), jobs)));
    BeginRun(std::move(callbacks), &channel, limit);
    if (limit == 0) {
        EndWithoutWorkers(NoDescriptorsErrorText(OpenFileLimit()));
        return 0;
    }
    while (static_cast<int>(Threads.size()) < limit && StartWorker()) { }
    if (Threads.empty()) {
        EndWithoutWorkers(ThreadStartErrorText);
        return 0;
    }
    return static_cast<int>(Threads.size());
}

int TWorkerPool::StartFed(int workerCount, TJobChannel& channel, TCallbacks callbacks)
{
    if (!ResetRun()) {
        return 0;
    }
    const int limit = WorkersWithinFileLimit(std::clamp(workerCount, 1, MaxWorkerCount));
    BeginRun(std::move(callbacks), &channel, limit);
    if (limit == 0) {
        EndWithoutWorkers(NoDescriptorsErrorText(OpenFileLimit()));
        return 0;
    }
    // Only a worker learns that the channel has closed, so one waits even
    // before the first job; it is also the one that job needs.
    if (!StartWorker()) {
        EndWithoutWorkers(ThreadStartErrorText);
        return 0;
    }
    if (limit > 1) {
        FChannelPoll.start();
    }
    return limit;
}

void TWorkerPool::StartWorkersForWaitingJobs()
{
    // A worker more only for a job that has come: a tree of three files
    // never gets a fourth thread.
    const auto wanted = [this] {
        return !AbortRequested && !FStartFailed && FChannel != nullptr
            && static_cast<int>(Threads.size()) < FWorkerLimit;
    };
    while (wanted() && FChannel->Files.load(std::memory_order_relaxed) > static_cast<std::int64_t>(Threads.size())) {
        if (!StartWorker()) {
            // The system is short of threads or memory while the run goes
            // on: whatever the others do next, it cannot be trusted whole.
            FailRun(ThreadStartErrorText);
            break;
        }
    }
    if (!wanted()) {
        FChannelPoll.stop();
    }
}

bool TWorkerPool::StartWorker()
{
    THashWorker* worker = nullptr;
    try {
        THashWorkerLinks links;
        // Slots stay dense whatever fails: tasks size their meters by the
        // number started.
        links.Index = static_cast<int>(Threads.size());
        links.Channel = FChannel;
        links.ProgressIntervalMs = ProgressIntervalMs;
        links.BytesHashed = &BytesHashed;
        links.FilesFinished = &FilesFinished;
        // Forwarders, so that dropping the task's callbacks reaches workers
        // already running; none when the task gave none, so that a worker
        // does not stop at every step for nothing.
        if (FCallbacks.OnProgress) {
            links.OnProgress
                = [this](THashWorker* sender, std::int64_t position, std::int64_t size, std::int64_t stepCount) {
                      if (FCallbacks.OnProgress) {
                          FCallbacks.OnProgress(sender, position, size, stepCount);
                      }
                  };
        }
        if (FCallbacks.OnFinished) {
            links.OnFinished = [this](THashWorker* sender) {
                if (FCallbacks.OnFinished) {
                    FCallbacks.OnFinished(sender);
                }
            };
        }
        // Called on the worker's thread, and only for the run's own lifetime.
        links.OnJobDone = FCallbacks.OnJobDone;
        worker = new THashWorker(std::move(links));
    } catch (const std::bad_alloc&) {
        FStartFailed = true;
        return false;
    }
    worker->OnTerminate = [this](TThread* sender) { OnWorkerTerminate(static_cast<THashWorker*>(sender)); };
    worker->FreeOnTerminate = true;
    const bool started = StartThreadHook ? StartThreadHook(*worker) : StartWorkerThread(*worker);
    if (!started) {
        // It never ran, so no end will come to free it. The next would most
        // likely meet the same shortage of threads or memory.
        delete worker;
        FStartFailed = true;
        return false;
    }
    // Counted only now: its end reaches the main thread through the event
    // loop, never before this returns.
    Threads.push_back(worker);
    ++Running;
    return true;
}

void TWorkerPool::EndWithoutWorkers(const QString& error)
{
    StartError = error;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        EndRun(); // no event loop to carry the end
        return;
    }
    // The end comes as a worker's would, after Start has returned, so the
    // task sees its run begin before it ends; until then the pool counts as
    // running, and a destructor or a closing window waits for it.
    ++Running;
    QMetaObject::invokeMethod(
        app,
        [this] {
            Running = 0;
            EndRun();
        },
        Qt::QueuedConnection);
}

void TWorkerPool::Abort()
{
    if (AbortRequested || Running == 0) {
        return;
    }
    AbortRequested = true;
    StopWorkers();
}

void TWorkerPool::StopWorkers()
{
    FChannelPoll.stop();
    // Nothing will take what a source still waits to hand on.
    if (FChannel != nullptr) {
        FChannel->Cancel();
    }
    for (THashWorker* worker : Threads) {
        if (worker != nullptr) {
            worker->RequestStop();
        }
    }
}

void TWorkerPool::FailRun(const QString& why)
{
    if (RunError.isEmpty()) {
        RunError = why;
    }
    FStartFailed = true;
    StopWorkers();
}

void TWorkerPool::OnWorkerTerminate(THashWorker* worker)
{
    // A worker that failed took its job with it.
    const QString failure = worker->FailureText();
    if (!failure.isEmpty()) {
        FailRun(failure);
    }
    if (FCallbacks.OnWorkerEnded) {
        FCallbacks.OnWorkerEnded(worker);
    }
    const auto slot = static_cast<std::size_t>(worker->Index());
    if (slot < Threads.size() && Threads[slot] == worker) {
        Threads[slot] = nullptr;
    }
    if (--Running > 0) {
        return;
    }
    EndRun();
}

void TWorkerPool::EndRun()
{
    FChannelPoll.stop();
    if (!AbortRequested && StartError.isEmpty() && RunError.isEmpty() && FCallbacks.OnComplete) {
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
    Threads.clear();
    AbortRequested = false;
    FCallbacks = TCallbacks();
    FChannel = nullptr;
    FWorkerLimit = 0;
}

} // namespace corva
