// Hash jobs and the hash worker: one job per file, taken by workers from a
// shared queue; each worker reads its file once in steps and feeds every
// selected method.
#pragma once

#include "formats/DigestFormat.h"
#include "hash/HashMethods.h"
#include "platform/FileAccess.h"
#include "platform/TThread.h"

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace corva {

struct THashResultsRec {
    bool Valid = false;
    THashDigests Digests;
    QString ErrorText;
    QString FileName;
};

struct THashFileInfo {
    QString FileName;
    THashResultsRec Results;
    THashResultsRec Expected;
    std::array<bool, hash::HashMethodCount> Matches{};
    hash::THashMethods Methods = 0;
    std::int64_t FileSize = 0;
    QString ErrorText;
    bool Done = false;
    // A name from a digest: when no file has it and it holds a backslash,
    // it is tried with "/" in its place (a digest made on Windows).
    bool WindowsSeparators = false;
    // Tried when no file has FileName: another reading of the digest's line
    // (an SFV name with trailing blanks).
    QString AlternativeName;
};

using PHashFileInfo = THashFileInfo*;
// The job list owns its records; the queue only refers to them.
using THashFileInfoList = std::vector<std::unique_ptr<THashFileInfo>>;
using THashJobQueue = std::deque<PHashFileInfo>;

std::unique_ptr<THashFileInfo> NewHashFileInfo();
void ResetHashResults(THashResultsRec& results);
void FreeHashFileInfoList(THashFileInfoList& list);

// Guards taking a job from any queue.
inline std::mutex QueueLock;

// Jobs handed to workers that already run while a source thread still finds
// them, so that finding and hashing overlap. A worker that finds the queue
// empty waits until a job comes or the source closes the feed. The queue is
// guarded by QueueLock, as every queue is.
class TJobFeed {
public:
    explicit TJobFeed(THashJobQueue& queue)
        : FQueue(queue)
    {
    }
    TJobFeed(const TJobFeed&) = delete;
    TJobFeed& operator=(const TJobFeed&) = delete;

    void Push(PHashFileInfo job);
    // No more jobs: workers end once the queue is empty.
    void Close();
    // The next job; nullptr once the feed is closed and drained, or as soon
    // as stop() holds.
    PHashFileInfo Take(const std::function<bool()>& stop);

    // What has been pushed so far, for progress displays.
    std::atomic<std::int64_t> Files{0};
    std::atomic<std::int64_t> Bytes{0};

private:
    THashJobQueue& FQueue;
    std::condition_variable FChanged;
    bool FClosed = false;
};

// Largest amount read and hashed in one step.
inline constexpr std::int64_t HashBufferSize = 262114;

// Texts of per-file failures, part of the digest and report formats.
inline const QString FileDoesNotExistText = QStringLiteral("File does not exist");
inline const QString FileAccessDeniedText = QStringLiteral("File access denied");
inline const QString FileReadErrorText = QStringLiteral("File read error");

class TCorvaHashThread;

using TOnHashProgress
    = std::function<void(TCorvaHashThread* Sender, std::int64_t Position, std::int64_t Size, std::int64_t Count)>;
using TOnFinshedHash = std::function<void(TCorvaHashThread* Sender)>;

class TCorvaHashThread : public TThread {
public:
    TCorvaHashThread(hash::THashMethods methods, TOnHashProgress onProgress);
    ~TCorvaHashThread() override;

    // Takes the next job from FQueue under QueueLock.
    bool NextFile();
    void HashFile();
    void SetFileName(const QString& path);
    QString GetErrorText() const { return FResults.ErrorText; }

    // Read by callbacks while the worker waits for them.
    QString FFileName;
    hash::THashMethods FMethods = 0;
    TOnHashProgress FOnProgress;
    TOnFinshedHash FOnFinished;
    THashResultsRec FResults;
    int FIndex = 0;
    THashJobQueue* FQueue = nullptr;
    // When set, jobs come from this feed (over FQueue) and may still arrive
    // while the queue is empty.
    TJobFeed* FFeed = nullptr;
    PHashFileInfo FCurrent = nullptr;
    // Shared tallies of bytes hashed and jobs finished, for displays that
    // poll them instead of stopping every worker at every step.
    std::atomic<std::int64_t>* FBytesHashed = nullptr;
    std::atomic<std::int64_t>* FFilesFinished = nullptr;
    // Above 0: the steps inside a file are reported at most this often (a
    // file's first and last report always come); Count then carries every
    // byte since the previous report. Each report stops the worker until the
    // main thread has handled it, which costs more than a step's hashing.
    int FProgressIntervalMs = 0;

protected:
    void Execute() override;

private:
    // The other names a digest's name may stand for, when no file has it.
    static TReadFile::TOpenResult OpenOtherReading(TReadFile& file, const THashFileInfo& job);
    void NotifyProgress(std::int64_t count, std::int64_t position, std::int64_t size);
    void NotifyFinishedFileHash();

    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::int64_t FPendingCount = 0;
    std::chrono::steady_clock::time_point FLastReport;
};

} // namespace corva
