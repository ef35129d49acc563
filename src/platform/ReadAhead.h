// Reading ahead of the hash workers when the files are not in the page cache.
// A worker on a cold file waits for the disk with nothing else asked of it,
// so a few workers keep a disk that could serve dozens of reads at once
// nearly idle, above all on trees of small files. The job source hints each
// file in the order the workers will take them; a few threads of our own ask
// the system for those files' first bytes (POSIX_FADV_WILLNEED) a bounded
// distance ahead of the workers, so that each worker finds its file read.
//
// It costs a warm run nothing measurable: while the files it samples are in
// the cache it only samples, a few hundred a second at most, and it turns on
// only when one is found cold (and off again after a run of cached ones).
// Nothing at all runs for files in memory (tmpfs) or on a volume with no
// free space (optical media, which one worker reads best), and a spinning
// disk gets two threads and a short distance, whose small reads its queue can
// order instead of seeking between streams. A no-op on Windows.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace corva {

class TReadAhead {
public:
    struct TOptions {
        // Threads that read ahead; 0 reads nothing (every call is a no-op).
        int Threads = 4;
        // The most files, and bytes, hinted ahead of the workers' last Begin.
        std::int64_t WindowFiles = 512;
        std::int64_t WindowBytes = 64 << 20;
        // The most bytes read ahead of one file: a larger one is read ahead
        // by the system once a worker reads it in order.
        std::int64_t FileBytes = 1 << 20;
        // The most hints kept waiting; more are dropped, so that a source far
        // ahead of the workers costs bounded memory and never blocks.
        std::int64_t Capacity = 16384;
        // Reads ahead from the start without sampling for a warm cache.
        bool AlwaysOn = false;
    };

    // What suits the volume that holds `folder`: no threads on a memory
    // file system or a volume with no free space, two and a short distance
    // on a spinning disk, the defaults otherwise.
    static TOptions OptionsFor(const QString& folder);

    explicit TReadAhead(const QString& folder);
    explicit TReadAhead(const TOptions& options);
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;
    // Closes.
    ~TReadAhead();

    // False when every call below does nothing.
    bool Enabled() const { return FEnabled; }

    // Relative names are taken from this open folder instead of the working
    // folder. Set before the first Hint; the handle must outlive the read-ahead.
    void SetFolderHandle(int folder) { FFolder = folder; }

    // The next file the workers will take, by its bytes (relative to the
    // folder handle, or the working folder, when it is relative) and its size if known (else -1).
    // Never blocks, and costs little more than a lock: a name is kept as it
    // is given (shared, not copied). Any thread, but one at a time. A missing
    // or unreadable file is skipped.
    void Hint(const QByteArray& path, std::int64_t size = -1);
    void Hint(const QString& path, std::int64_t size = -1);
    // A worker takes the next hinted file: the read-ahead moves on. Any
    // thread, lock-free unless a reading thread waits for room.
    void Begin();
    // Stops the threads, dropping pending hints; waits at most for the read
    // each thread has in hand. Later calls do nothing.
    void Close();

    struct TCounts {
        std::int64_t Hinted = 0;
        std::int64_t Dropped = 0; // over Capacity
        std::int64_t Advised = 0; // read-ahead asked of the system
        std::int64_t Cached = 0; // found in the cache: nothing to ask
        std::int64_t Failed = 0; // could not be opened, or no regular file
        std::int64_t Switches = 0; // turned on or off
    };
    TCounts Counts() const;

private:
    struct THintEntry {
        std::int64_t Seq;
        // One of the two: a name is encoded only if it is ever read ahead,
        // by the thread that reads it, so a warm run never pays for it.
        QByteArray Path;
        QString Name;
    };
    enum class TProbe { Cold, Cached, Failed };

    void Run(int index);
    // Run's three states: off (one thread samples the next file), on but as
    // far ahead as allowed, on with a file to read ahead. Each is entered
    // and left with the lock held.
    void SampleWhileOff(int index, std::unique_lock<std::mutex>& lock, std::int64_t& sampled);
    void WaitForRoom(std::unique_lock<std::mutex>& lock);
    void ReadNext(std::unique_lock<std::mutex>& lock);
    // Pops hints the workers have already begun, and forgets the bytes read
    // ahead for them.
    void DropPassed();
    bool FrontInWindow() const;
    // Opens the file and, unless its first page is cached, asks for its
    // first bytes when advise is set.
    TProbe Probe(const THintEntry& hint, std::int64_t& advisedBytes);
    void Add(THintEntry&& hint, std::int64_t size);

    TOptions FOptions;
    bool FEnabled = false;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<THintEntry> FHints;
    // Files read ahead and not yet begun: sequence and bytes.
    std::deque<std::pair<std::int64_t, std::int64_t>> FAhead;
    std::int64_t FAheadBytes = 0;
    std::int64_t FNextSeq = 0;
    bool FOn = false;
    bool FClosed = false;
    int FCachedStreak = 0;
    TCounts FCounts;
    std::atomic<std::int64_t> FBegun{0};
    // Threads asleep for room ahead, and the Begin count that gives it.
    std::atomic<int> FWaitingForRoom{0};
    std::atomic<std::int64_t> FResumeAt{0};
    std::vector<std::thread> FThreads;
    int FFolder = -1; // -1: the working folder
};

} // namespace corva
