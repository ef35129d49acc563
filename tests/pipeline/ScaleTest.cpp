// The pipeline at sizes that break narrow integers and per-file overheads: a
// file above 4 GiB through the scanner and a worker, and a tree of tens of
// thousands of files fed to running workers as `cvn create` does it.
#include "pipeline/FilesToHash.h"
#include "pipeline/WorkerPool.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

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

    THashFileInfoList listed;
    bool scanned = false;
    auto* scanner = new TFilesToHashFromPathsThread(&listed, dir->path(), {QStringLiteral("*.*")}, false);
    scanner->FreeOnTerminate = true;
    scanner->OnTerminate = [&](TThread*) { scanned = true; };
    scanner->Start();
    ASSERT_TRUE(test::WaitFor([&] { return scanned; }));
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0]->FileSize, Size);

    TJobChannel channel;
    TJobSpec spec;
    spec.FileName = listed[0]->FileName;
    spec.FileSize = listed[0]->FileSize;
    spec.Methods = MethodBit(THashMethod::CRC32);
    channel.Push(std::move(spec));
    channel.Close();
    std::optional<THashFileInfo> hashed;
    channel.SetSink([&](THashFileInfo& job) { hashed = job; });
    TWorkerPool pool;

    struct TStep {
        std::int64_t Position, Size, Count;
    };
    std::vector<TStep> steps;
    bool complete = false, cleaned = false;
    TWorkerPool::TCallbacks callbacks;
    callbacks.OnProgress = [&](THashWorker*, std::int64_t position, std::int64_t size, std::int64_t count) {
        steps.push_back({position, size, count});
    };
    callbacks.OnComplete = [&] {
        complete = true;
        ASSERT_TRUE(hashed.has_value());
        const THashFileInfo& job = *hashed;
        EXPECT_TRUE(job.Done);
        EXPECT_TRUE(job.ErrorText.isEmpty()) << job.ErrorText.toStdString();
        // zlib's crc32 and rhash --crc32 over the same 4 GiB + 1 zero bytes.
        EXPECT_EQ(job.Results.Digests[static_cast<std::size_t>(THashMethod::CRC32)], QStringLiteral("41d912ff"));
        EXPECT_EQ(pool.BytesHashed.load(), Size);
    };
    callbacks.OnCleanup = [&] { cleaned = true; };
    // The window's interval: counts then gather many steps per report.
    pool.ProgressIntervalMs = 40;
    ASSERT_EQ(pool.StartForJobs(1, channel, callbacks), 1);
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

class ScaleTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = MemoryDir();
        if (!Dir) {
            GTEST_SKIP() << "needs a writable /dev/shm";
        }
        for (int i = 0; i < Files; ++i) {
            const QString folder = Dir->filePath(QStringLiteral("d%1").arg(i / 100, 3, 10, QLatin1Char('0')));
            if (i % 100 == 0) {
                ASSERT_TRUE(QDir().mkdir(folder));
            }
            const QByteArray name
                = QFile::encodeName(folder + QStringLiteral("/f%1.dat").arg(i, 5, 10, QLatin1Char('0')));
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            const QByteArray content = QByteArray::number(i);
            ASSERT_EQ(::write(fd, content.constData(), static_cast<std::size_t>(content.size())), content.size());
            ::close(fd);
        }
    }

#if defined(__SANITIZE_THREAD__)
    static constexpr int Files = 2000;
#else
    static constexpr int Files = 20000;
#endif
    std::unique_ptr<QTemporaryDir> Dir;
};

// Hashing while listing, as `cvn create` does: every file comes out once,
// hashed and in walk order, while the heap stays within a bound that does
// not grow with the number of files.
TEST_F(ScaleTree, HashingWhileListingKeepsMemoryBounded)
{
    const std::size_t heapBefore = HeapInUse();
    std::size_t heapPeak = heapBefore;
    TWorkerPool pool;
    TJobChannel channel(256);
    std::vector<QString> names;
    names.reserve(Files);
    int badJobs = 0;
    const std::size_t namesHeap = HeapInUse();
    channel.SetSink([&](THashFileInfo& job) {
        const bool ordered = names.empty() || names.back() < job.FileName;
        const bool hashed = job.ErrorText.isEmpty()
            && job.Results.Digests[static_cast<std::size_t>(THashMethod::SHA256)].size() == 64;
        if ((!ordered || !hashed) && ++badJobs <= 5) {
            ADD_FAILURE() << job.FileName.toStdString() << (ordered ? "" : " out of order")
                          << (hashed ? "" : " not hashed");
        }
        // The names are the test's own record, not the run's: counted apart.
        names.push_back(QString());
        if (names.size() % 500 == 0) {
            heapPeak = std::max(heapPeak, HeapInUse());
        }
        names.back() = job.FileName;
    });
    bool scanned = false, complete = false, cleaned = false;
    auto* scanner = new TFilesToHashFromPathsThread(nullptr, Dir->path(), {QStringLiteral("*.*")}, true);
    scanner->FreeOnTerminate = true;
    scanner->Channel = &channel;
    scanner->Methods = MethodBit(THashMethod::SHA256);
    scanner->NeedSizes = false;
    scanner->OpenFolders = true;
    scanner->OnTerminate = [&](TThread*) { scanned = true; };
    TWorkerPool::TCallbacks callbacks;
    callbacks.OnComplete = [&] { complete = true; };
    callbacks.OnCleanup = [&] { cleaned = true; };
    ASSERT_EQ(pool.StartFed(2, channel, callbacks), 2);
    scanner->Start();
    ASSERT_TRUE(test::WaitFor([&] { return scanned && cleaned; }, 120000));
    EXPECT_TRUE(complete);

    ASSERT_EQ(names.size(), static_cast<std::size_t>(Files));
    EXPECT_EQ(channel.Files.load(), Files);
    EXPECT_EQ(pool.FilesFinished.load(), Files);
    // Sizes are learnt on opening: every byte is counted once.
    std::int64_t bytes = 0;
    for (int i = 0; i < Files; ++i) {
        bytes += QByteArray::number(i).size();
    }
    EXPECT_EQ(channel.Bytes.load(), bytes);
    if (!CORVA_TEST_SANITIZED) {
        // The names the test keeps grow the heap; the run's own part must
        // not: 256 jobs in flight and the folder listings, far below a
        // kilobyte per file of the tree.
        const double namesCost = static_cast<double>(names.size()) * (sizeof(QString) + 32 + 2 * 40);
        const double runCost = static_cast<double>(heapPeak) - static_cast<double>(namesHeap) - namesCost;
        EXPECT_LT(runCost, 2.0 * 1024 * 1024);
        RecordProperty("RunHeapBytes", static_cast<int>(runCost));
    }
}

// Listing everything first, as the window's pages do for a total: each file
// waits as a lean record, at most 200 bytes besides its name.
TEST_F(ScaleTree, ListedFilesWaitAsLeanRecords)
{
    if (CORVA_TEST_SANITIZED) {
        GTEST_SKIP() << "sanitizers change what the heap holds";
    }
    const std::size_t heapBefore = HeapInUse();
    TJobChannel channel;
    bool scanned = false;
    auto* scanner = new TFilesToHashFromPathsThread(nullptr, Dir->path(), {QStringLiteral("*.*")}, true);
    scanner->FreeOnTerminate = true;
    scanner->Channel = &channel;
    scanner->Methods = MethodBit(THashMethod::SHA256);
    scanner->OnTerminate = [&](TThread*) { scanned = true; };
    scanner->Start();
    ASSERT_TRUE(test::WaitFor([&] { return scanned; }, 120000));
    ASSERT_EQ(channel.Files.load(), Files);
    const double perFile = (static_cast<double>(HeapInUse()) - static_cast<double>(heapBefore)) / Files;
    // The name: its UTF-16 characters and the string's own header.
    const double nameBytes = 2.0 * static_cast<double>(Dir->path().size() + 15) + 32;
    EXPECT_LT(perFile - nameBytes, 200.0);
    RecordProperty("HeapBytesPerListedFile", static_cast<int>(perFile));
    channel.Cancel();
}

} // namespace
} // namespace corva
