#include "pipeline/WorkerPool.h"
#include "pipeline/FilesToHash.h"
#include "platform/DriveInfo.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corva {
namespace {

using hash::MethodBit;
using hash::THashMethod;

constexpr int MD5 = static_cast<int>(THashMethod::MD5);
constexpr int SHA1 = static_cast<int>(THashMethod::SHA1);

// Sets an environment variable for one scope.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const char* value)
        : FName(name)
    {
        if (const char* old = std::getenv(name)) {
            FOld = old;
        }
        ::setenv(name, value, 1);
    }
    ~TScopedEnv()
    {
        if (FOld) {
            ::setenv(FName, FOld->c_str(), 1);
        } else {
            ::unsetenv(FName);
        }
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

TEST(WorkerPoolTest, WorkerCountRule)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // "/proc" reports no free space, like a written CD.
    ASSERT_TRUE(DriveHasNoFreeSpace(QStringLiteral("/proc")));
    const TScopedEnv processors("NUMBER_OF_PROCESSORS", "2");
    struct TCase {
        int ThreadCount;
        bool SingleThreadOnCD;
        QString Drive;
        int Expected;
    } const cases[] = {
        {8, true, QStringLiteral("/proc"), 1},
        {8, false, QStringLiteral("/proc"), 8},
        {0, true, QStringLiteral("/proc"), 1},
        {3, true, dir.path(), 3},
        {0, true, dir.path(), 2},
        {0, false, QString(), 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ThreadCount << " " << c.SingleThreadOnCD << " " << c.Drive.toStdString());
        EXPECT_EQ(ComputeWorkerCount({c.ThreadCount, c.SingleThreadOnCD}, c.Drive), c.Expected);
    }
}

TEST(WorkerPoolTest, NoSettingOrProcessorCountPassesTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TCase {
        const char* Processors;
        int ThreadCount;
        int Expected;
    } const cases[] = {
        {"1000", 0, MaxWorkerCount},
        {"17", 0, MaxWorkerCount},
        {"16", 0, 16},
        {"12", 0, 12},
        {"2", 100, MaxWorkerCount},
        {"1000", 3, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Processors << " " << c.ThreadCount);
        const TScopedEnv processors("NUMBER_OF_PROCESSORS", c.Processors);
        EXPECT_EQ(ComputeWorkerCount({c.ThreadCount, true}, dir.path()), c.Expected);
    }
}

// Refuses the chosen worker starts as the system refuses a thread (here for
// a stack size no thread can have), counting starts from 0 while it lives.
class TRefusedStarts {
public:
    explicit TRefusedStarts(std::function<bool(int start)> refused)
    {
        TWorkerPool::StartThreadHook = [this, refused = std::move(refused)](TThread& thread) {
            if (refused(FStarts++)) {
                thread.setStackSize(1);
            }
            return StartWorkerThread(thread);
        };
    }
    ~TRefusedStarts() { TWorkerPool::StartThreadHook = nullptr; }
    TRefusedStarts(const TRefusedStarts&) = delete;
    TRefusedStarts& operator=(const TRefusedStarts&) = delete;
    int Starts() const { return FStarts; }

private:
    int FStarts = 0;
};

// A pool with jobs over files in a temporary folder, recording the order of
// the task's callbacks.
class WorkerPoolRun : public testing::Test {
protected:
    void AddJobs(int count, qsizetype size, hash::THashMethods methods = MethodBit(THashMethod::MD5))
    {
        for (int i = 0; i < count; ++i) {
            const QString path = FDir.filePath(QStringLiteral("f%1").arg(FFiles++));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(QByteArray(size, 'x')), size);
            TJobSpec spec;
            spec.FileName = path;
            spec.Methods = methods;
            Specs.push_back(std::move(spec));
        }
    }

    // Starts the pool on a channel that holds the jobs added so far; each
    // job that comes out of it is copied to Drained.
    int StartForJobs(int workers, TWorkerPool::TCallbacks callbacks)
    {
        Feeds.push_back(std::make_unique<TJobChannel>());
        TJobChannel& feed = *Feeds.back();
        feed.Push(Specs);
        feed.Close();
        Drained.clear();
        feed.SetSink([this](THashFileInfo& job) { Drained.push_back(job); });
        return Pool.StartForJobs(workers, feed, std::move(callbacks));
    }

    TWorkerPool::TCallbacks Recording()
    {
        TWorkerPool::TCallbacks callbacks;
        callbacks.OnProgress = [this](THashWorker*, std::int64_t, std::int64_t, std::int64_t) { ++Steps; };
        callbacks.OnFinished = [this](THashWorker*) { ++FilesFinished; };
        callbacks.OnWorkerEnded = [this](THashWorker* worker) {
            // Called before the pool's bookkeeping: the slot still holds the
            // worker, and every other non-empty slot a worker still running.
            EXPECT_EQ(Pool.Threads.at(static_cast<std::size_t>(worker->Index())), worker);
            EXPECT_EQ(std::count_if(Pool.Threads.begin(), Pool.Threads.end(), [](auto* w) { return w != nullptr; }),
                Pool.Running);
            Events.push_back("ended");
        };
        callbacks.OnComplete = [this] { Events.push_back("complete"); };
        callbacks.OnCleanup = [this] {
            Events.push_back("cleanup");
            EXPECT_TRUE(Pool.Threads.empty());
            EXPECT_EQ(Pool.Running, 0);
            EXPECT_FALSE(Pool.AbortRequested);
        };
        return callbacks;
    }

    bool WaitForCleanup(int runs = 1)
    {
        return test::WaitFor([&] { return std::count(Events.begin(), Events.end(), "cleanup") == runs; });
    }

    // Specs for a run on a channel, as a scanner hands them on.
    std::vector<TJobSpec> FeedSpecs(int count)
    {
        AddJobs(count, 10);
        return std::exchange(Specs, {});
    }

    // Lets the pool act on whatever it would act on meanwhile.
    static void Settle()
    {
        test::WaitFor([] { return false; }, 50);
    }

    QTemporaryDir FDir;
    int FFiles = 0;
    std::vector<TJobSpec> Specs; // for the next StartForJobs
    // Channels outlive the pool, which may still drain one as it goes.
    std::vector<std::unique_ptr<TJobChannel>> Feeds;
    TWorkerPool Pool;
    std::vector<std::string> Events;
    // Copies of the jobs as they came out of the channel, in order.
    std::vector<THashFileInfo> Drained;
    int Steps = 0;
    int FilesFinished = 0;
};

TEST_F(WorkerPoolRun, RunsAtMostOneWorkerPerJobThenCompletesAndCleansUp)
{
    AddJobs(2, 10, MethodBit(THashMethod::SHA1));
    ASSERT_EQ(StartForJobs(4, Recording()), 2);
    EXPECT_EQ(Pool.Threads.size(), 2U);
    EXPECT_EQ(Pool.Running, 2);
    ASSERT_TRUE(WaitForCleanup());

    EXPECT_EQ(Events, (std::vector<std::string>{"ended", "ended", "complete", "cleanup"}));
    EXPECT_EQ(FilesFinished, 2);
    EXPECT_EQ(Steps, 4); // one step and the closing call per file
    ASSERT_EQ(Drained.size(), 2U);
    for (const THashFileInfo& job : Drained) {
        EXPECT_TRUE(job.Done);
        EXPECT_EQ(job.Methods, MethodBit(THashMethod::SHA1));
        EXPECT_EQ(
            job.Results.Digests[SHA1], QStringLiteral("ff9ee043d85595eb255c05dfe32ece02a53efbb2")); // "xxxxxxxxxx"
        EXPECT_TRUE(job.Results.Digests[MD5].isEmpty());
    }
    EXPECT_FALSE(Pool.IsRunning());
}

TEST_F(WorkerPoolRun, NoRunHasMoreWorkersThanTheLimit)
{
    AddJobs(20, 10);
    ASSERT_EQ(StartForJobs(64, Recording()), MaxWorkerCount);
    EXPECT_EQ(Pool.Threads.size(), static_cast<std::size_t>(MaxWorkerCount));
    ASSERT_TRUE(WaitForCleanup());
    EXPECT_EQ(FilesFinished, 20);
}

TEST_F(WorkerPoolRun, AFedRunStartsAWorkerOnlyForAJobThatHasCome)
{
    std::vector<TJobSpec> jobs = FeedSpecs(20);
    TJobChannel feed;
    std::vector<QString> digests;
    feed.SetSink([&](THashFileInfo& job) { digests.push_back(job.Results.Digests[MD5]); });
    ASSERT_EQ(Pool.StartFed(64, feed, Recording()), MaxWorkerCount);
    // One waits for the first job, or for the feed to close empty.
    EXPECT_EQ(Pool.Threads.size(), 1U);
    Settle();
    EXPECT_EQ(Pool.Threads.size(), 1U);
    feed.Push(std::move(jobs[0]));
    Settle();
    EXPECT_EQ(Pool.Threads.size(), 1U);
    feed.Push(std::move(jobs[1]));
    feed.Push(std::move(jobs[2]));
    EXPECT_TRUE(test::WaitFor([&] { return Pool.Threads.size() == 3U; }));
    Settle();
    EXPECT_EQ(Pool.Threads.size(), 3U);
    for (std::size_t i = 3; i < jobs.size(); ++i) {
        feed.Push(std::move(jobs[i]));
    }
    EXPECT_TRUE(test::WaitFor([&] { return Pool.Threads.size() == static_cast<std::size_t>(MaxWorkerCount); }));
    Settle();
    EXPECT_EQ(Pool.Threads.size(), static_cast<std::size_t>(MaxWorkerCount));
    feed.Close();
    ASSERT_TRUE(WaitForCleanup());
    EXPECT_EQ(FilesFinished, 20);
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "complete"), 1);
    ASSERT_EQ(digests.size(), 20U);
    for (const QString& digest : digests) {
        EXPECT_EQ(digest, QStringLiteral("336311a016184326ddbdd61edd4eeb52")); // 10 times "x"
    }
}

// Jobs are reused from file to file: nothing of one file's methods,
// expected digests, results or error may reach the next.
TEST_F(WorkerPoolRun, AJobCarriesNothingOfTheFileBefore)
{
    constexpr int CRC32 = static_cast<int>(THashMethod::CRC32);
    std::vector<TJobSpec> specs = FeedSpecs(2);
    TJobSpec& first = specs[0];
    first.Methods = 0;
    AppendExpectedDigest(first, MD5, QStringLiteral("aa"));
    AppendExpectedDigest(first, SHA1, QStringLiteral("bb"));
    TJobSpec missing;
    missing.FileName = FDir.filePath(QStringLiteral("missing"));
    AppendExpectedDigest(missing, MD5, QStringLiteral("cc"));
    specs.insert(specs.begin() + 1, std::move(missing));
    specs[2].Methods = MethodBit(THashMethod::CRC32);

    struct TSeen {
        std::vector<int> Results, Expected;
        bool ExpectedValid;
        QString Error;
        std::int64_t Size;
    };
    const auto filled = [](const THashDigests& digests) {
        std::vector<int> methods;
        for (int m = 0; m < hash::HashMethodCount; ++m) {
            if (!digests[static_cast<std::size_t>(m)].isEmpty()) {
                methods.push_back(m);
            }
        }
        return methods;
    };
    std::vector<TSeen> seen;
    // One worker: each job is the one drained before it, reused.
    TJobChannel feed;
    feed.SetSink([&](THashFileInfo& job) {
        seen.push_back({filled(job.Results.Digests), filled(job.Expected.Digests), job.Expected.Valid, job.ErrorText,
            job.FileSize});
    });
    ASSERT_EQ(Pool.StartFed(1, feed, Recording()), 1);
    for (TJobSpec& spec : specs) {
        feed.Push(std::move(spec));
    }
    feed.Close();
    ASSERT_TRUE(WaitForCleanup());
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0].Results, (std::vector<int>{MD5, SHA1}));
    EXPECT_EQ(seen[0].Expected, (std::vector<int>{MD5, SHA1}));
    EXPECT_TRUE(seen[1].Results.empty());
    EXPECT_EQ(seen[1].Expected, std::vector<int>{MD5});
    EXPECT_EQ(seen[1].Error, FileDoesNotExistText);
    EXPECT_EQ(seen[2].Results, std::vector<int>{CRC32});
    EXPECT_TRUE(seen[2].Expected.empty());
    EXPECT_FALSE(seen[2].ExpectedValid);
    EXPECT_TRUE(seen[2].Error.isEmpty());
    EXPECT_EQ(seen[2].Size, 10);
}

TEST_F(WorkerPoolRun, AWorkerThatCannotStartIsLeftOutAndTheOthersFinishTheRun)
{
    {
        AddJobs(4, 10);
        const TRefusedStarts refused([](int start) { return start == 1; });
        ASSERT_EQ(StartForJobs(3, Recording()), 1);
        EXPECT_EQ(Pool.Threads.size(), 1U);
        EXPECT_EQ(Pool.Running, 1);
        ASSERT_TRUE(WaitForCleanup());
        EXPECT_EQ(Events, (std::vector<std::string>{"ended", "complete", "cleanup"}));
        EXPECT_EQ(FilesFinished, 4);
        EXPECT_EQ(Drained.size(), 4U);
        EXPECT_TRUE(Pool.StartError.isEmpty());
        // A refusal means a shortage of threads or memory: no more are tried.
        EXPECT_EQ(refused.Starts(), 2);
    }
    {
        std::vector<TJobSpec> jobs = FeedSpecs(3);
        TJobChannel feed;
        const TRefusedStarts refused([](int start) { return start == 1; });
        ASSERT_EQ(Pool.StartFed(4, feed, Recording()), 4);
        for (auto& job : jobs) {
            feed.Push(std::move(job));
        }
        Settle();
        EXPECT_EQ(refused.Starts(), 2);
        feed.Close();
        // Refused while jobs wait, the run can no longer be trusted whole.
        ASSERT_TRUE(WaitForCleanup(2));
        EXPECT_EQ(std::count(Events.begin(), Events.end(), "complete"), 1);
        EXPECT_EQ(Pool.RunError, ThreadStartErrorText);
    }
}

TEST_F(WorkerPoolRun, WhenNoWorkerCanStartTheRunEndsWithAnError)
{
    auto refused = std::make_unique<TRefusedStarts>([](int) { return true; });
    AddJobs(2, 10);
    EXPECT_EQ(StartForJobs(2, Recording()), 0);
    // The end comes through the event loop, as a worker's would.
    EXPECT_TRUE(Pool.IsRunning());
    EXPECT_TRUE(Events.empty());
    ASSERT_TRUE(WaitForCleanup());
    EXPECT_EQ(Events, (std::vector<std::string>{"cleanup"}));
    EXPECT_EQ(Pool.StartError, QStringLiteral("Unable to start a worker thread."));

    // The same on a channel, whose source may still be listing.
    TJobChannel feed;
    EXPECT_EQ(Pool.StartFed(4, feed, Recording()), 0);
    ASSERT_TRUE(WaitForCleanup(2));
    EXPECT_EQ(Events, (std::vector<std::string>{"cleanup", "cleanup"}));
    EXPECT_FALSE(Pool.StartError.isEmpty());
    feed.Close();

    // A pool destroyed before that end has come waits for it, and calls
    // nothing of the task's.
    bool called = false;
    {
        TJobChannel jobs;
        TJobSpec spec;
        spec.FileName = FDir.filePath(QStringLiteral("f0"));
        jobs.Push(std::move(spec));
        jobs.Close();
        TWorkerPool doomed;
        TWorkerPool::TCallbacks callbacks;
        callbacks.OnCleanup = [&called] { called = true; };
        EXPECT_EQ(doomed.StartForJobs(1, jobs, std::move(callbacks)), 0);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);

    // The next run that starts has no error.
    refused.reset();
    Specs.clear();
    AddJobs(1, 10);
    EXPECT_EQ(StartForJobs(1, Recording()), 1);
    EXPECT_TRUE(Pool.StartError.isEmpty());
    ASSERT_TRUE(WaitForCleanup(3));
    EXPECT_EQ(Events, (std::vector<std::string>{"cleanup", "cleanup", "ended", "complete", "cleanup"}));
}

TEST_F(WorkerPoolRun, AbortRightAfterStartSkipsCompletionAndCleansUpOnce)
{
    AddJobs(6, 100000);
    ASSERT_EQ(StartForJobs(2, Recording()), 2);
    Pool.Abort();
    EXPECT_TRUE(Pool.AbortRequested);
    Pool.Abort(); // does nothing more
    ASSERT_TRUE(WaitForCleanup());
    // Let anything that would wrongly follow show itself.
    QCoreApplication::processEvents();

    EXPECT_EQ(Events, (std::vector<std::string>{"ended", "ended", "cleanup"}));
    // A worker blocked in its first progress call sees the request before
    // storing anything, and takes no further job; nothing leaves the
    // channel once the run is aborted.
    EXPECT_LE(FilesFinished, 2);
    EXPECT_TRUE(Drained.empty());
}

TEST_F(WorkerPoolRun, AbortWhenIdleDoesNothingAndTheCleanupMayStartTheNextRun)
{
    Pool.Abort();
    EXPECT_FALSE(Pool.AbortRequested);

    AddJobs(3, 10);
    auto first = Recording();
    first.OnCleanup = [this] {
        Events.push_back("cleanup");
        Specs.clear();
        AddJobs(2, 20);
        EXPECT_EQ(StartForJobs(1, Recording()), 1);
    };
    ASSERT_EQ(StartForJobs(2, std::move(first)), 2);
    ASSERT_TRUE(WaitForCleanup(2));
    EXPECT_EQ(
        Events, (std::vector<std::string>{"ended", "ended", "complete", "cleanup", "ended", "complete", "cleanup"}));
    ASSERT_EQ(Drained.size(), 2U);
    for (const THashFileInfo& job : Drained) {
        EXPECT_EQ(job.Results.Digests[MD5], QStringLiteral("baf1da0e2b9065ab5edd36ca00ed1826")); // 20 times "x"
        EXPECT_TRUE(job.Results.Valid);
    }
}

TEST_F(WorkerPoolRun, ZeroJobsStartNothing)
{
    EXPECT_EQ(StartForJobs(4, Recording()), 0);
    EXPECT_TRUE(Pool.Threads.empty());
    EXPECT_EQ(Pool.Running, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Events.empty());
}

TEST_F(WorkerPoolRun, DestroyingARunningPoolEndsItsWorkersWithoutCallingTheTask)
{
    TJobChannel jobs;
    auto pool = std::make_unique<TWorkerPool>();
    for (int i = 0; i < 4; ++i) {
        const QString path = FDir.filePath(QStringLiteral("big%1").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(1000000, 'y')), 1000000);
        TJobSpec spec;
        spec.FileName = path;
        spec.Methods = MethodBit(THashMethod::MD5);
        jobs.Push(std::move(spec));
    }
    jobs.Close();
    TWorkerPool::TCallbacks callbacks;
    callbacks.OnProgress = [&](THashWorker*, std::int64_t, std::int64_t, std::int64_t) { ++Steps; };
    callbacks.OnWorkerEnded = [&](THashWorker*) { Events.push_back("ended"); };
    callbacks.OnCleanup = [&] { Events.push_back("cleanup"); };
    ASSERT_EQ(pool->StartForJobs(2, jobs, std::move(callbacks)), 2);
    pool.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Steps, 0);
}

} // namespace
} // namespace corva

namespace corva {
namespace {

// A scan that feeds workers already running: every file is hashed once, in
// the list's order of the walk, the digest being written is skipped, and an
// abort at any moment ends both threads with nothing left behind.
class FedRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        for (int i = 0; i < 300; ++i) {
            const QString sub = FDir.filePath(QStringLiteral("d%1").arg(i % 7));
            QDir().mkpath(sub);
            QFile file(sub + QStringLiteral("/f%1").arg(i, 3, 10, QLatin1Char('0')));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::number(i).repeated(i * 37 % 5000));
        }
        QFile output(FDir.filePath(QStringLiteral("d0/out.md5")));
        ASSERT_TRUE(output.open(QIODevice::WriteOnly));
    }

    // Runs the scan and the pool to their ends; abortAfter: the number of
    // finished files after which the run is aborted (-1: never).
    void Run(int workers, int abortAfter, std::size_t capacity = 0)
    {
        TWorkerPool pool;
        TJobChannel feed(capacity);
        feed.SetSink([this](THashFileInfo& job) {
            EXPECT_TRUE(job.Done);
            Found.emplace_back(job.FileName, job.Results.Digests[MD5]);
        });
        auto* scanner = new TFilesToHashFromPathsThread(nullptr, FDir.path(), {QStringLiteral("*.*")}, true);
        scanner->FreeOnTerminate = true;
        scanner->Channel = &feed;
        scanner->NeedSizes = false;
        scanner->OpenFolders = true;
        scanner->Methods = MethodBit(THashMethod::MD5);
        scanner->Skip = [](const QString& name) { return name.endsWith(QLatin1String("/out.md5")); };
        bool running = true;
        // The scanner frees itself once it has ended.
        scanner->OnTerminate = [&](TThread*) { scanner = nullptr; };
        TWorkerPool::TCallbacks callbacks;
        callbacks.OnFinished = [&](THashWorker*) {
            if (++Finished == abortAfter) {
                if (scanner != nullptr) {
                    scanner->RequestStop();
                }
                pool.Abort();
            }
        };
        callbacks.OnComplete = [&] { Completed = true; };
        callbacks.OnCleanup = [&] { running = false; };
        EXPECT_EQ(pool.StartFed(workers, feed, callbacks), workers);
        scanner->Start();
        ASSERT_TRUE(test::WaitFor([&] { return scanner == nullptr && !running; }));
    }

    QTemporaryDir FDir;
    // Name and digest of each file, in the order the channel handed them on.
    std::vector<std::pair<QString, QString>> Found;
    int Finished = 0;
    bool Completed = false;
};

// Whatever order workers finish in, and however few jobs the channel may
// hold at once, every file comes out once, hashed, in walk order.
TEST_F(FedRun, HashesEveryFoundFileOnceInWalkOrder)
{
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{8}}) {
        for (const int workers : {1, 3}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, capacity " << capacity);
            Found.clear();
            Finished = 0;
            Completed = false;
            Run(workers, -1, capacity);
            EXPECT_TRUE(Completed);
            ASSERT_EQ(Found.size(), 300u);
            EXPECT_EQ(Finished, 300);
            QString previous;
            for (const auto& [name, digest] : Found) {
                EXPECT_LT(previous, name);
                previous = name;
                QFile file(name);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_EQ(digest,
                    QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex()));
            }
        }
    }
}

TEST_F(FedRun, AbortEndsScanAndWorkersWithoutCompletion)
{
    for (const int abortAfter : {1, 50, 299}) {
        SCOPED_TRACE(abortAfter);
        Found.clear();
        Finished = 0;
        Completed = false;
        // A scanner waiting for room in a small channel ends too.
        Run(2, abortAfter, 4);
        EXPECT_FALSE(Completed);
        EXPECT_GE(Finished, abortAfter);
    }
}

TEST_F(FedRun, AnEmptyTreeCompletesWithNothing)
{
    QTemporaryDir empty;
    TWorkerPool pool;
    TJobChannel feed;
    auto* scanner = new TFilesToHashFromPathsThread(nullptr, empty.path(), {QStringLiteral("*.*")}, true);
    scanner->FreeOnTerminate = true;
    scanner->Channel = &feed;
    bool scanning = true;
    bool running = true;
    scanner->OnTerminate = [&](TThread*) { scanning = false; };
    TWorkerPool::TCallbacks callbacks;
    callbacks.OnComplete = [&] { Completed = true; };
    callbacks.OnCleanup = [&] { running = false; };
    pool.StartFed(2, feed, callbacks);
    scanner->Start();
    ASSERT_TRUE(test::WaitFor([&] { return !scanning && !running; }));
    EXPECT_TRUE(Completed);
    EXPECT_TRUE(Found.empty());
}

} // namespace
} // namespace corva
