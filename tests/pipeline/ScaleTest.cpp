// The pipeline at sizes that break narrow integers and per-file overheads: a
// file above 4 GiB through the scanner and a worker, and a tree of tens of
// thousands of files fed to running workers as `cvn create` does it.
#include "pipeline/WorkerPool.h"
#include "pipeline/corvaHash_HashFiles.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVA_TEST_SANITIZED 1
#else
#define CORVA_TEST_SANITIZED 0
#endif

namespace corva {
namespace {

using hash::MethodBit;
using hash::THashMethod;

// Sparse files and many small ones cost nothing in memory; on a disk file
// system reading gigabytes of holes takes tens of seconds.
std::unique_ptr<QTemporaryDir> MemoryDir()
{
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        return nullptr;
    }
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/corva-scale-XXXXXX"));
    return dir->isValid() ? std::move(dir) : nullptr;
}

std::size_t HeapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(Scale, FileAbove4GiBKeepsItsSizeAndEveryPosition)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "reading 4 GiB under the race detector takes minutes; the tree test covers the threads";
#endif
    const auto dir = MemoryDir();
    if (!dir) {
        GTEST_SKIP() << "needs a writable /dev/shm";
    }
    // One byte past 4 GiB: a size or position kept in 32 bits reads as 1.
    constexpr std::int64_t Size = (std::int64_t(1) << 32) + 1;
    const QString path = dir->filePath(QStringLiteral("big.bin"));
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, Size), 0);
        ::close(fd);
    }

    TWorkerPool pool;
    bool scanned = false;
    auto* scanner = new TFilesToHashFromPathsThread(&pool.Jobs, dir->path(), {QStringLiteral("*.*")}, false);
    scanner->FreeOnTerminate = true;
    scanner->OnTerminate = [&](TThread*) { scanned = true; };
    scanner->Start();
    ASSERT_TRUE(test::WaitFor([&] { return scanned; }));
    ASSERT_EQ(pool.Jobs.size(), 1U);
    EXPECT_EQ(pool.Jobs[0]->FileSize, Size);

    struct TStep {
        std::int64_t Position, Size, Count;
    };
    std::vector<TStep> steps;
    bool complete = false, cleaned = false;
    TWorkerPool::TCallbacks callbacks;
    callbacks.OnProgress = [&](TCorvaHashThread*, std::int64_t position, std::int64_t size, std::int64_t count) {
        steps.push_back({position, size, count});
    };
    callbacks.OnComplete = [&] {
        complete = true;
        const THashFileInfo& job = *pool.Jobs[0];
        EXPECT_TRUE(job.Done);
        EXPECT_TRUE(job.ErrorText.isEmpty()) << job.ErrorText.toStdString();
        // zlib's crc32 and rhash --crc32 over the same 4 GiB + 1 zero bytes.
        EXPECT_EQ(job.Results.Digests[static_cast<std::size_t>(THashMethod::CRC32)], QStringLiteral("41d912ff"));
        EXPECT_EQ(pool.BytesHashed.load(), Size);
    };
    callbacks.OnCleanup = [&] { cleaned = true; };
    // The window's interval: counts then gather many steps per report.
    pool.ProgressIntervalMs = 40;
    ASSERT_EQ(pool.Start(1, MethodBit(THashMethod::CRC32), callbacks), 1);
    ASSERT_TRUE(test::WaitFor([&] { return cleaned; }, 120000));
    EXPECT_TRUE(complete);

    ASSERT_GE(steps.size(), 2U);
    EXPECT_EQ(steps.front().Position, 0);
    EXPECT_EQ(steps.back().Position, Size);
    std::int64_t counted = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].Size, Size) << "report " << i;
        if (i > 0) {
            EXPECT_GT(steps[i].Position, steps[i - 1].Position) << "report " << i;
        }
        // A report carries the steps since the previous one, up to and
        // including the one about to be read at Position.
        EXPECT_LE(counted + steps[i].Count, Size) << "report " << i;
        counted += steps[i].Count;
    }
    EXPECT_EQ(counted, Size);
}

TEST(Scale, TreeFedToRunningWorkersListsAndHashesEveryFile)
{
    const auto dir = MemoryDir();
    if (!dir) {
        GTEST_SKIP() << "needs a writable /dev/shm";
    }
#if defined(__SANITIZE_THREAD__)
    constexpr int Files = 2000;
#else
    constexpr int Files = 20000;
#endif
    for (int i = 0; i < Files; ++i) {
        const QString folder = dir->filePath(QStringLiteral("d%1").arg(i / 100, 3, 10, QLatin1Char('0')));
        if (i % 100 == 0) {
            ASSERT_TRUE(QDir().mkdir(folder));
        }
        const QByteArray name = QFile::encodeName(folder + QStringLiteral("/f%1.dat").arg(i, 5, 10, QLatin1Char('0')));
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray content = QByteArray::number(i);
        ASSERT_EQ(::write(fd, content.constData(), static_cast<std::size_t>(content.size())), content.size());
        ::close(fd);
    }

    const std::size_t heapBefore = HeapInUse();
    TWorkerPool pool;
    TJobFeed feed(pool.Queue);
    THashFileInfoList found;
    bool scanned = false, complete = false, cleaned = false;
    auto* scanner = new TFilesToHashFromPathsThread(&found, dir->path(), {QStringLiteral("*.*")}, true);
    scanner->FreeOnTerminate = true;
    scanner->Feed = &feed;
    scanner->Methods = MethodBit(THashMethod::SHA256);
    scanner->OnTerminate = [&](TThread*) { scanned = true; };
    TWorkerPool::TCallbacks callbacks;
    callbacks.OnComplete = [&] { complete = true; };
    callbacks.OnCleanup = [&] { cleaned = true; };
    ASSERT_EQ(pool.StartFed(2, feed, callbacks), 2);
    scanner->Start();
    ASSERT_TRUE(test::WaitFor([&] { return scanned && cleaned; }, 120000));
    EXPECT_TRUE(complete);
    const std::size_t heapAfter = HeapInUse();

    ASSERT_EQ(found.size(), static_cast<std::size_t>(Files));
    EXPECT_EQ(feed.Files.load(), Files);
    EXPECT_EQ(pool.FilesFinished.load(), Files);
    int badJobs = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const THashFileInfo& job = *found[i];
        // Folders and files both in name order: full paths ascend.
        const bool ordered = i == 0 || found[i - 1]->FileName < job.FileName;
        const bool hashed = job.Done && job.ErrorText.isEmpty()
            && job.Results.Digests[static_cast<std::size_t>(THashMethod::SHA256)].size() == 64;
        if (!ordered || !hashed) {
            ADD_FAILURE() << "job " << i << " " << job.FileName.toStdString() << (ordered ? "" : " out of order")
                          << (hashed ? "" : " not hashed");
            if (++badJobs == 5) {
                break;
            }
        }
    }

    // What a listed and hashed file costs while the run keeps it: the cost
    // that bounds the largest tree a run can take.
    if (!CORVA_TEST_SANITIZED) {
        const double perJob = (static_cast<double>(heapAfter) - static_cast<double>(heapBefore)) / Files;
        EXPECT_LT(perJob, 2048.0);
        RecordProperty("HeapBytesPerJob", static_cast<int>(perJob));
    }
    FreeHashFileInfoList(found);
}

} // namespace
} // namespace corva
