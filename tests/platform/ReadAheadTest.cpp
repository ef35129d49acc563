#include "platform/ReadAhead.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace corva {
namespace {

bool WaitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::int64_t Handled(const TReadAhead::TCounts& c)
{
    return c.Advised + c.Cached + c.Failed;
}

TReadAhead::TOptions Eager()
{
    TReadAhead::TOptions options;
    options.Threads = 3;
    options.AlwaysOn = true;
    return options;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, qsizetype size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    return path;
}

#ifndef _WIN32

// Whatever the hint names, the thread that takes it comes back: nothing is
// read from what is no regular file, a FIFO included, which would block.
TEST(ReadAhead, EveryHintIsHandledWhateverItNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct TCase {
        QString Path;
        std::int64_t Size;
        bool Fails;
    };
    const std::vector<TCase> cases = {
        {dir.filePath(QStringLiteral("missing")), 10, true},
        {dir.filePath(QStringLiteral("missing/below")), -1, true},
        {dir.path(), -1, true},
        {fifo, -1, true},
        {WriteFile(dir, QStringLiteral("small"), 100), 100, false},
        {WriteFile(dir, QStringLiteral("unknown-size"), 5000), -1, false},
        {WriteFile(dir, QStringLiteral("empty-unknown"), 0), -1, false},
    };
    TReadAhead ahead(Eager());
    ASSERT_TRUE(ahead.Enabled());
    // Known to be empty: taken by a worker, never opened.
    ahead.Hint(WriteFile(dir, QStringLiteral("empty"), 0), 0);
    for (const TCase& c : cases) {
        ahead.Hint(c.Path, c.Size);
    }
    const auto expected = static_cast<std::int64_t>(cases.size());
    ASSERT_TRUE(WaitUntil([&] { return Handled(ahead.Counts()) == expected; }));
    for (std::size_t i = 0; i <= cases.size(); ++i) {
        ahead.Begin();
    }
    ahead.Close();
    const TReadAhead::TCounts counts = ahead.Counts();
    EXPECT_EQ(counts.Hinted, expected + 1);
    EXPECT_EQ(counts.Failed, 4);
    EXPECT_EQ(counts.Advised + counts.Cached, 3);
    EXPECT_EQ(counts.Dropped, 0);
}

// The read-ahead stays within its window of the workers' progress.
TEST(ReadAhead, StaysTheWindowAheadOfTheWorkers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TReadAhead::TOptions options = Eager();
    options.WindowFiles = 2;
    TReadAhead ahead(options);
    for (int i = 0; i < 10; ++i) {
        ahead.Hint(WriteFile(dir, QStringLiteral("f%1").arg(i), 10), 10);
    }
    ASSERT_TRUE(WaitUntil([&] { return Handled(ahead.Counts()) == 2; }));
    EXPECT_EQ(Handled(ahead.Counts()), 2);
    // Each file begun lets one more be read ahead.
    for (int begun = 1; begun <= 3; ++begun) {
        ahead.Begin();
        ASSERT_TRUE(WaitUntil([&] { return Handled(ahead.Counts()) == 2 + begun; }));
        EXPECT_EQ(Handled(ahead.Counts()), 2 + begun);
    }
}

// A cached tree is only sampled: nothing is asked of the system.
TEST(ReadAhead, WarmFilesAreSampledNotReadAhead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TReadAhead::TOptions options;
    options.Threads = 2;
    TReadAhead ahead(options);
    for (int i = 0; i < 4; ++i) {
        ahead.Hint(WriteFile(dir, QStringLiteral("f%1").arg(i), 4096), 4096);
    }
    ASSERT_TRUE(WaitUntil([&] { return ahead.Counts().Cached >= 1; }));
    ahead.Begin();
    ahead.Begin();
    ASSERT_TRUE(WaitUntil([&] { return ahead.Counts().Cached >= 2; }));
    ahead.Close();
    EXPECT_EQ(ahead.Counts().Advised, 0);
    EXPECT_EQ(ahead.Counts().Switches, 0);
}

#endif

// Closing drops what waits, however much; the calls after it do nothing,
// and neither an early close nor none at all hangs.
TEST(ReadAhead, ClosesWithHintsPending)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = WriteFile(dir, QStringLiteral("f"), 10);
    for (const bool closeFirst : {true, false}) {
        TReadAhead::TOptions options = Eager();
        options.WindowFiles = 1;
        options.Capacity = 100;
        TReadAhead ahead(options);
        for (int i = 0; i < 1000; ++i) {
            ahead.Hint(file, 10);
        }
        // The one hint inside the window may have left the queue already.
        if (ahead.Enabled()) {
            EXPECT_GE(ahead.Counts().Dropped, 899);
            EXPECT_LE(ahead.Counts().Dropped, 900);
        }
        if (closeFirst) {
            ahead.Close();
            const TReadAhead::TCounts closed = ahead.Counts();
            ahead.Hint(file, 10);
            ahead.Begin();
            ahead.Close();
            EXPECT_EQ(ahead.Counts().Hinted, closed.Hinted);
        }
    }
}

// Sources and workers on their own threads, hints and begins racing.
TEST(ReadAhead, SourceAndWorkersOnOtherThreads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<QString> files;
    for (int i = 0; i < 50; ++i) {
        files.push_back(WriteFile(dir, QStringLiteral("f%1").arg(i), 100 * i));
    }
    TReadAhead::TOptions options = Eager();
    options.WindowFiles = 8;
    TReadAhead ahead(options);
    constexpr int Rounds = 40;
    std::thread source([&] {
        for (int r = 0; r < Rounds; ++r) {
            for (const QString& f : files) {
                ahead.Hint(f, -1);
            }
        }
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (std::size_t i = 0; i < Rounds * files.size() / 4; ++i) {
                ahead.Begin();
            }
        });
    }
    source.join();
    for (std::thread& w : workers) {
        w.join();
    }
    ahead.Close();
    EXPECT_EQ(ahead.Counts().Hinted, ahead.Enabled() ? Rounds * 50 : 0);
}

TEST(ReadAhead, NoThreadsNoReadAhead)
{
    TReadAhead::TOptions options;
    options.Threads = 0;
    TReadAhead ahead(options);
    EXPECT_FALSE(ahead.Enabled());
    ahead.Hint(QStringLiteral("anything"), 10);
    ahead.Begin();
    EXPECT_EQ(ahead.Counts().Hinted, 0);
}

// Files in memory are never cold; a folder that is not there still gets a
// usable answer.
TEST(ReadAhead, OptionsForTheVolume)
{
#ifdef __linux__
    struct statfs info { };
    if (::statfs("/dev/shm", &info) == 0 && static_cast<unsigned long>(info.f_type) == 0x01021994) {
        QTemporaryDir shm(QStringLiteral("/dev/shm/corva-ra-XXXXXX"));
        ASSERT_TRUE(shm.isValid());
        EXPECT_EQ(TReadAhead::OptionsFor(shm.path()).Threads, 0);
    }
#endif
    EXPECT_GE(TReadAhead::OptionsFor(QStringLiteral("/no/such/folder/here")).Threads, 0);
}

} // namespace
} // namespace corva
