#include "ReadAhead.h"

#include "FileAccess.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#endif

#if !defined(Q_OS_WIN) && defined(POSIX_FADV_WILLNEED)
#define CORVA_READ_AHEAD 1
#endif

namespace corva {

namespace {

// A run of this many files found cached turns the read-ahead off: the tree
// is warm, and asking for it again would only cost the workers' cores.
constexpr int CachedStreakToStop = 32;
// While off, the front hint is sampled at most this often.
constexpr auto SampleInterval = std::chrono::milliseconds(5);

#ifdef Q_OS_LINUX
// The first character of a queue attribute of the disk under st_dev; a
// partition has no queue of its own and shares its disk's.
char BlockQueueAttribute(dev_t device, const char* name)
{
    for (const char* up : {"", "/.."}) {
        const QByteArray path = QByteArray("/sys/dev/block/") + QByteArray::number(major(device)) + ':'
            + QByteArray::number(minor(device)) + up + "/queue/" + name;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        ::close(fd);
        if (got == 1) {
            return c;
        }
    }
    return 0;
}

bool IsMemoryFileSystem(const QByteArray& path)
{
    constexpr unsigned long TmpfsMagic = 0x01021994;
    constexpr unsigned long RamfsMagic = 0x858458f6;
    struct statfs info { };
    if (::statfs(path.constData(), &info) != 0) {
        return false;
    }
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == TmpfsMagic || type == RamfsMagic;
}
#endif

} // namespace

TReadAhead::TOptions TReadAhead::OptionsFor(const QString& folder)
{
    TOptions options;
#ifndef CORVA_READ_AHEAD
    Q_UNUSED(folder);
    options.Threads = 0;
#else
    const QByteArray path = folder.isEmpty() ? QByteArrayLiteral(".") : EncodeFileName(folder);
    struct statvfs space { };
    if (::statvfs(path.constData(), &space) == 0 && space.f_bfree == 0) {
        options.Threads = 0;
        return options;
    }
#ifdef Q_OS_LINUX
    if (IsMemoryFileSystem(path)) {
        options.Threads = 0;
        return options;
    }
    struct stat st { };
    if (::stat(path.constData(), &st) == 0 && BlockQueueAttribute(st.st_dev, "rotational") == '1') {
        // One head: at most two opens waiting on it (one thread may wait for
        // a file's metadata while the other asks for data), and a short
        // queue of small reads that the disk's scheduler orders by position.
        options.Threads = 2;
        options.WindowFiles = 64;
        options.WindowBytes = 8 << 20;
        options.FileBytes = 256 << 10;
    }
#endif
#endif
    return options;
}

TReadAhead::TReadAhead(const QString& folder)
    : TReadAhead(OptionsFor(folder))
{
}

TReadAhead::TReadAhead(const TOptions& options)
    : FOptions(options)
{
#ifdef CORVA_READ_AHEAD
    FOptions.WindowFiles = std::max<std::int64_t>(1, FOptions.WindowFiles);
    FOptions.Capacity = std::max<std::int64_t>(1, FOptions.Capacity);
    FOn = FOptions.AlwaysOn;
    for (int i = 0; i < FOptions.Threads; ++i) {
        try {
            FThreads.emplace_back([this, i] { Run(i); });
        } catch (const std::system_error&) {
            // Fewer threads read ahead less far; none, not at all.
            break;
        }
    }
    FEnabled = !FThreads.empty();
#endif
}

TReadAhead::~TReadAhead()
{
    Close();
}

void TReadAhead::Close()
{
    {
        const std::scoped_lock lock(FLock);
        if (FClosed) {
            return;
        }
        FClosed = true;
        FHints.clear();
    }
    FWake.notify_all();
    for (std::thread& thread : FThreads) {
        thread.join();
    }
    FThreads.clear();
}

TReadAhead::TCounts TReadAhead::Counts() const
{
    const std::scoped_lock lock(FLock);
    return FCounts;
}

void TReadAhead::Hint(const QString& path, std::int64_t size)
{
    if (FEnabled) {
        Add({0, QByteArray(), path}, size);
    }
}

void TReadAhead::Hint(const QByteArray& path, std::int64_t size)
{
    if (FEnabled) {
        Add({0, path, QString()}, size);
    }
}

void TReadAhead::Add(THintEntry&& hint, std::int64_t size)
{
    bool wake = false;
    {
        const std::scoped_lock lock(FLock);
        if (FClosed) {
            return;
        }
        const std::int64_t seq = FNextSeq++;
        ++FCounts.Hinted;
        if (size == 0) {
            return; // nothing to read, but the workers still take it
        }
        if (static_cast<std::int64_t>(FHints.size()) >= FOptions.Capacity) {
            ++FCounts.Dropped;
            return;
        }
        // Only a thread reading ahead waits for hints; while off, the
        // sampling thread looks on its own.
        wake = FOn && FHints.empty() && FWaitingForRoom.load() > 0;
        hint.Seq = seq;
        FHints.push_back(std::move(hint));
    }
    if (wake) {
        FWake.notify_one();
    }
}

void TReadAhead::Begin()
{
    if (!FEnabled) {
        return;
    }
    const std::int64_t begun = FBegun.fetch_add(1) + 1;
    if (FWaitingForRoom.load() > 0 && begun >= FResumeAt.load()) {
        // Taken so that the wake cannot fall between a thread's test for
        // room and its wait.
        const std::scoped_lock lock(FLock);
        FWake.notify_all();
    }
}

void TReadAhead::DropPassed()
{
    const std::int64_t begun = FBegun.load();
    while (!FHints.empty() && FHints.front().Seq < begun) {
        FHints.pop_front();
    }
    while (!FAhead.empty() && FAhead.front().first < begun) {
        FAheadBytes -= FAhead.front().second;
        FAhead.pop_front();
    }
}

bool TReadAhead::FrontInWindow() const
{
    return !FHints.empty() && FHints.front().Seq < FBegun.load() + FOptions.WindowFiles
        && (FAhead.empty() || FAheadBytes < FOptions.WindowBytes);
}

void TReadAhead::Run(int index)
{
    std::unique_lock lock(FLock);
    std::int64_t sampled = -1;
    while (!FClosed) {
        DropPassed();
        if (!FOn) {
            SampleWhileOff(index, lock, sampled);
        } else if (!FrontInWindow()) {
            WaitForRoom(lock);
        } else {
            ReadNext(lock);
        }
    }
}

void TReadAhead::SampleWhileOff(int index, std::unique_lock<std::mutex>& lock, std::int64_t& sampled)
{
    // One thread samples; the others sleep until the cache is found cold.
    if (index != 0) {
        FWake.wait(lock);
        return;
    }
    if (FHints.empty() || FHints.front().Seq == sampled) {
        FWake.wait_for(lock, SampleInterval);
        return;
    }
    const THintEntry hint = FHints.front();
    sampled = hint.Seq;
    lock.unlock();
    std::int64_t bytes = 0;
    const TProbe probe = Probe(hint, bytes);
    lock.lock();
    if (probe != TProbe::Cold) {
        ++(probe == TProbe::Cached ? FCounts.Cached : FCounts.Failed);
        FWake.wait_for(lock, SampleInterval);
        return;
    }
    ++FCounts.Advised;
    ++FCounts.Switches;
    FOn = true;
    FCachedStreak = 0;
    FAhead.emplace_back(hint.Seq, bytes);
    FAheadBytes += bytes;
    if (!FHints.empty() && FHints.front().Seq == hint.Seq) {
        FHints.pop_front();
    }
    FWake.notify_all();
}

void TReadAhead::WaitForRoom(std::unique_lock<std::mutex>& lock)
{
    // Wake once a few files have been begun, not at every one.
    const std::int64_t batch = std::max<std::int64_t>(1, FOptions.WindowFiles / 8);
    std::int64_t resume = std::numeric_limits<std::int64_t>::max();
    if (!FHints.empty()) {
        const std::int64_t front = FHints.front().Seq;
        resume = front - FOptions.WindowFiles + batch;
        if (!FAhead.empty() && FAheadBytes >= FOptions.WindowBytes) {
            resume = std::max(resume, FAhead.front().first + batch);
        }
        resume = std::min(resume, front);
    }
    FResumeAt.store(resume);
    FWaitingForRoom.fetch_add(1);
    if (FHints.empty() || FBegun.load() < resume) {
        FWake.wait(lock);
    }
    FWaitingForRoom.fetch_sub(1);
}

void TReadAhead::ReadNext(std::unique_lock<std::mutex>& lock)
{
    const THintEntry hint = FHints.front();
    FHints.pop_front();
    lock.unlock();
    std::int64_t bytes = 0;
    const TProbe probe = Probe(hint, bytes);
    lock.lock();
    switch (probe) {
    case TProbe::Cold:
        ++FCounts.Advised;
        FCachedStreak = 0;
        if (hint.Seq >= FBegun.load()) {
            FAhead.emplace_back(hint.Seq, bytes);
            FAheadBytes += bytes;
        }
        break;
    case TProbe::Cached:
        ++FCounts.Cached;
        if (++FCachedStreak >= CachedStreakToStop && !FOptions.AlwaysOn) {
            FOn = false;
            ++FCounts.Switches;
        }
        break;
    case TProbe::Failed:
        ++FCounts.Failed;
        break;
    }
}

TReadAhead::TProbe TReadAhead::Probe(const THintEntry& hint, std::int64_t& advisedBytes)
{
    advisedBytes = 0;
#ifndef CORVA_READ_AHEAD
    Q_UNUSED(hint);
    return TProbe::Failed;
#else
    const QByteArray path = hint.Name.isNull() ? hint.Path : EncodeFileName(hint.Name);
    // Non-blocking and no terminal: a FIFO or device swapped in for the file
    // since it was listed must not hold the thread or change hands.
    const int fd
        = ::openat(FFolder < 0 ? AT_FDCWD : FFolder, path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return TProbe::Failed;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TProbe::Failed;
    }
    if (st.st_size == 0) {
        ::close(fd);
        return TProbe::Cached;
    }
#ifdef RWF_NOWAIT
    // Reads only what the cache holds: one byte says whether the file's
    // first page is there. Where the flag is unknown the file counts cold.
    char byte = 0;
    iovec piece{&byte, 1};
    if (::preadv2(fd, &piece, 1, 0, RWF_NOWAIT) >= 0) {
        ::close(fd);
        return TProbe::Cached;
    }
#endif
    advisedBytes = std::min<std::int64_t>(st.st_size, FOptions.FileBytes);
    ::posix_fadvise(fd, 0, static_cast<off_t>(advisedBytes), POSIX_FADV_WILLNEED);
    ::close(fd);
    return TProbe::Cold;
#endif
}

} // namespace corva
