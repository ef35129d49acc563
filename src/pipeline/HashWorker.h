// Hash jobs and the hash worker: one job per file, taken by workers from a
// shared channel; each worker reads its file once in steps and feeds every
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
#include <optional>
#include <vector>

namespace corva {

class TJobFolder;
class TReadAhead;

// Why a file has no digests. Verdicts are taken from this; its text
// (FileErrorText) is what digests and reports show.
enum class TFileError {
    None,
    NoFile,
    NotRegular,
    NameTooLong,
    LinkLoop,
    Denied,
    TooManyOpen,
    ReadError,
    EngineError, // the text carries the engine's code
};

struct THashResultsRec {
    bool Valid = false;
    THashDigests Digests;
    TFileError Error = TFileError::None;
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
    TFileError Error = TFileError::None;
    QString ErrorText;
    bool Done = false;
    // A name from a digest: when no file has it and it holds a backslash,
    // it is tried with "/" in its place (a digest made on Windows).
    bool WindowsSeparators = false;
    // Tried when no file has FileName: another reading of the digest's line
    // (an SFV name with trailing blanks).
    QString AlternativeName;
    // From a channel's spec: the open folder the name's last LeafLength
    // characters open in, and whether a listing just saw a regular file.
    std::shared_ptr<TJobFolder> Folder;
    std::int32_t LeafLength = 0;
    bool Listed = false;
};

using PHashFileInfo = THashFileInfo*;
// The job list owns its records.
using THashFileInfoList = std::vector<std::unique_ptr<THashFileInfo>>;

std::unique_ptr<THashFileInfo> NewHashFileInfo();
void ResetHashResults(THashResultsRec& results);
// Makes a finished job as good as new, to carry the next file: cheaper than
// freeing and making one per file, and it keeps the job on one heap.
void ResetHashFileInfo(THashFileInfo& job);
void FreeHashFileInfoList(THashFileInfoList& list);

// A folder held open while jobs listed in it are in flight, so that each of
// its files opens by its own name instead of walking the whole path again.
class TJobFolder {
public:
    explicit TJobFolder(int fd);
    ~TJobFolder();
    TJobFolder(const TJobFolder&) = delete;
    TJobFolder& operator=(const TJobFolder&) = delete;
    // The folder that a digest's relative names are opened in; nullptr, with
    // the system's error number in error, when it could not be opened.
    static std::shared_ptr<TJobFolder> OpenBase(const QString& path, int& error);
    int Handle() const { return FHandle; }
    // Where the handle was opened from; names join it where there are no
    // handles (Windows).
    const QString& Path() const { return FPath; }
    // Folders open at once, across all runs; sources hold no more than
    // MaxOpenJobFolders so that descriptors never run short (a worker pool
    // lowers it to what the limit on open files leaves).
    static inline std::atomic<int> OpenCount{0};
    static constexpr int DefaultMaxOpenJobFolders = 64;
    static inline std::atomic<int> MaxOpenJobFolders{DefaultMaxOpenJobFolders};

private:
    int FHandle;
    QString FPath;
};

// What a source knows of a file before it is hashed: lean, since a run that
// lists or reads everything first keeps one of these for every file.
struct TJobSpec {
    QString FileName;
    // Another reading of a digest's name (see THashFileInfo).
    QString AlternativeName;
    // The expected digests of a digest's line, in the escaping UTF-8 of file
    // names (so that any text comes back as it was), one per method of
    // Methods in method order, each ended by a line feed; empty when creating.
    QByteArray Expected;
    // When set, FileName's last LeafLength characters open relative to it.
    std::shared_ptr<TJobFolder> Folder;
    std::int64_t FileSize = -1; // -1: not known until the file is opened
    std::int32_t LeafLength = 0;
    hash::THashMethods Methods = 0;
    bool WindowsSeparators = false;
    // Listed as a regular file a moment ago: opened first, examined after.
    bool Listed = false;
};

// The job a worker hashes, made from its spec (which is left moved from).
void MakeJobFromSpec(TJobSpec& spec, THashFileInfo& job);

// Packs one method's expected digest into TJobSpec::Expected; methods must
// come in ascending order.
void AppendExpectedDigest(TJobSpec& spec, int method, const QString& digest);

// The jobs of a run in their source's order. A source thread pushes specs;
// workers take them in that order and finish them in any; finished jobs
// leave in source order through the sink, one at a time, and are freed. With
// a capacity, a source waits while that many jobs are queued or unfinished,
// so a run's memory does not grow with the number of files.
class TJobChannel {
public:
    using TSink = std::function<void(THashFileInfo& job)>;

    // capacity 0: no limit (a run that lists everything before hashing).
    explicit TJobChannel(std::size_t capacity = 0);
    TJobChannel(const TJobChannel&) = delete;
    TJobChannel& operator=(const TJobChannel&) = delete;

    // Called on the thread of whichever worker drains, never two at once,
    // in source order. Set before any job finishes.
    void SetSink(TSink sink) { FSink = std::move(sink); }
    // Told of every file as it is pushed and as a worker takes it, so that
    // it reads ahead of the workers on a cold cache. Set before the first
    // push; it must outlive the run.
    void SetReadAhead(TReadAhead* readAhead) { FReadAhead = readAhead; }
    // Names that were not listed in an open folder, when relative, are
    // opened in this one instead of the working folder. Set before the
    // first job is taken.
    void SetBaseFolder(std::shared_ptr<TJobFolder> folder) { FBaseFolder = std::move(folder); }
    const TJobFolder* BaseFolder() const { return FBaseFolder.get(); }

    // False once the channel is cancelled: the source should stop.
    bool Push(TJobSpec&& spec);
    // Several at once, in order: one lock and at most one wake-up for all,
    // which counts on trees of small files. The limit is waited for before,
    // so the channel may hold up to a batch beyond it. Empties batch.
    bool Push(std::vector<TJobSpec>& batch);
    // No more jobs: workers end once the queue is empty.
    void Close();
    // Stops a run: waiting sources and workers return, queued jobs are
    // dropped, and nothing more reaches the sink.
    void Cancel();

    // The next job, made from the oldest spec; nullptr once the channel is
    // closed and drained, cancelled, or as soon as stop() holds. The job
    // stays the channel's.
    PHashFileInfo Take(const std::function<bool()>& stop);
    // The job is complete: drains every complete job at the head.
    void Finish(PHashFileInfo job);

    bool IsClosed() const;
    // What has been pushed so far, for progress displays; Bytes counts the
    // sizes known when pushed, and those found on opening.
    std::atomic<std::int64_t> Files{0};
    std::atomic<std::int64_t> Bytes{0};

private:
    void Drain(std::unique_lock<std::mutex>& lock);

    mutable std::mutex FLock;
    std::condition_variable FJobsWaiting;
    std::condition_variable FSpaceFree;
    // Pushed and not yet taken, in source order.
    std::deque<TJobSpec> FSpecs;
    // Taken and not yet drained, in source order.
    std::deque<std::unique_ptr<THashFileInfo>> FTaken;
    // Used only by the draining thread, kept to spare an allocation a drain.
    std::vector<std::unique_ptr<THashFileInfo>> FReady;
    // Drained jobs kept to carry later files.
    std::vector<std::unique_ptr<THashFileInfo>> FSpare;
    std::size_t FCapacity;
    int FWorkersWaiting = 0;
    int FSourcesWaiting = 0;
    bool FClosed = false;
    std::atomic<bool> FCancelled{false};
    bool FDraining = false;
    TSink FSink;
    TReadAhead* FReadAhead = nullptr;
    std::shared_ptr<TJobFolder> FBaseFolder;
};

// Largest amount read and hashed in one step: 0x3FFE2, not 256 KiB. The
// steps a progress report shows, and so the tests of them, are counted in it.
inline constexpr std::int64_t HashBufferSize = 262114;

// Texts of per-file failures, part of the digest and report formats.
inline const QString FileDoesNotExistText = QStringLiteral("File does not exist");
inline const QString FileAccessDeniedText = QStringLiteral("File access denied");
inline const QString FileReadErrorText = QStringLiteral("File read error");
inline const QString FileNameTooLongText = QStringLiteral("File name too long");
inline const QString FileLinkLoopText = QStringLiteral("Too many levels of symbolic links");
inline const QString NotRegularFileText = QStringLiteral("Not a regular file");
inline const QString TooManyOpenFilesText = QStringLiteral("Too many open files");

// What a worker's ReturnValue holds after a file it could not open or read
// to its end; otherwise it holds the engine's code.
inline constexpr int FileFailedReturnValue = 5;

TFileError FileErrorOfOpen(TReadFile::TOpenResult result);
// The text of an error; empty for None. An engine error's text names its
// code, and is made where the code is known.
QString FileErrorText(TFileError error);
// The text of a file that did not open; empty for one that did.
QString OpenFailureText(TReadFile::TOpenResult result);

class THashWorker;

using TOnHashProgress
    = std::function<void(THashWorker* Sender, std::int64_t Position, std::int64_t Size, std::int64_t Count)>;
using TOnFinishedHash = std::function<void(THashWorker* Sender)>;

// How a worker is tied to its run, given before it starts.
struct THashWorkerLinks {
    // The worker's slot in its pool, dense from 0.
    int Index = 0;
    // Where jobs come from; they may still arrive while none is queued.
    TJobChannel* Channel = nullptr;
    TOnHashProgress OnProgress;
    TOnFinishedHash OnFinished;
    // Runs on the worker's own thread as soon as a job is hashed, before
    // OnFinished: work that needs no other thread (comparing digests). What
    // it returns reaches OnFinished as FinishedTag (a test's verdict).
    std::function<int(THashFileInfo& job)> OnJobDone;
    // Shared tallies of bytes hashed and jobs finished, for displays that
    // poll them instead of stopping every worker at every step.
    std::atomic<std::int64_t>* BytesHashed = nullptr;
    std::atomic<std::int64_t>* FilesFinished = nullptr;
    // Above 0: reports reach the main thread at most this often, each
    // stopping the worker until handled, which costs more than a small file's
    // hashing. A step's Count then carries every byte since the previous
    // report, OnFinished is called for each file finished since then (with
    // Current no longer that file's job: use FinishedTag), and whatever is
    // left is reported before the worker ends.
    int ProgressIntervalMs = 0;
};

class THashWorker : public TThread {
public:
    explicit THashWorker(THashWorkerLinks links);
    ~THashWorker() override;

    int Index() const { return FLinks.Index; }
    // Read by callbacks while the worker waits for them.
    const QString& FileName() const { return FFileName; }
    hash::THashMethods Methods() const { return FMethods; }
    PHashFileInfo Current() const { return FCurrent; }
    // While OnFinished runs: the tag of the file it is told of; -1 when no
    // job was taken.
    int FinishedTag() const { return FFinishedTag; }

protected:
    void Execute() override;

private:
    // Takes the next job from the channel.
    bool NextFile();
    void HashFile();
    void SetFileName(const QString& path);

    // The other names a digest's name may stand for, when no file has it.
    TReadFile::TOpenResult OpenJobFile(TReadFile& file);
    static TReadFile::TOpenResult OpenOtherReading(TReadFile& file, const TJobFolder* base, const THashFileInfo& job);
    void NotifyProgress(std::int64_t count, std::int64_t position, std::int64_t size);
    void NotifyFinishedFileHash(int tag);
    // Hands the main thread the step and the files held back, if any.
    void ReportHeldBack();
    bool ReportDue() const;

    THashWorkerLinks FLinks;
    QString FFileName;
    hash::THashMethods FMethods = 0;
    int FFinishedTag = -1;
    THashResultsRec FResults;
    PHashFileInfo FCurrent = nullptr;
    std::unique_ptr<std::uint8_t[]> FBuffer;
    QByteArray FNameBytes;
    // Held back for the next report (with an interval).
    std::int64_t FPendingCount = 0;
    std::int64_t FPendingPosition = 0;
    std::int64_t FPendingSize = 0;
    bool FStepPending = false;
    std::vector<int> FUnreportedTags;
    // Empty until the first report, which is then due at once: a time point
    // at the clock's zero would hold it back on a machine up for less than an
    // interval, since the steady clock counts from boot.
    std::optional<std::chrono::steady_clock::time_point> FLastReport;
};

} // namespace corva
