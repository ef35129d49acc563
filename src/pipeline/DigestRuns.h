// The three runs every front end shares: creating a digest (list a folder,
// hash, write), testing one (read, hash, compare, count) and hashing given
// files. `cvn`, the window pages and Verilet only read their inputs, start a
// run, draw its progress and show its result in their own texts. Everything
// here runs on the main thread; the runs' threads report through the event
// loop.
//
// A run tells what happens through its signals, on the main thread: whoever
// follows it connects to them with itself as the context, before Start, and
// stops hearing as soon as it is destroyed. Per-step and per-file reports are
// only made while someone listens, since each stops a worker until handled.
// The two sinks of the parameters (the create run's OnLine, the test run's
// OnJobReported) are no signals: they run on a worker's thread.
#pragma once

#include "formats/DigestFormat.h"
#include "formats/DigestGrammar.h"
#include "pipeline/FilesToHash.h"
#include "pipeline/WorkerPool.h"

#include <QMetaMethod>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace corva {

class TDigestWriter;
class TReadAhead;

// What the three runs share as objects with signals.
class TRunObject : public QObject {
public:
    using QObject::QObject;

protected:
    // Whether anyone listens to a signal: a worker that would report to no
    // one need not stop for it.
    template <typename TSignal> bool Heard(TSignal signal) const
    {
        return isSignalConnected(QMetaMethod::fromSignal(signal));
    }
};

// Jobs a run that hashes while it lists or reads keeps queued or unfinished
// at most: its memory then stays the same for any number of files.
inline constexpr std::size_t StreamingJobLimit = 4096;

// ---- Creating a digest ------------------------------------------------------

struct TCreateDigestParams {
    QString Folder; // as NormalizeFolder gives it: absolute, final separator included
    bool Recurse = true;
    hash::THashMethods Methods = 0;
    TDigestFormat Format = dfMd5sum;
    TDigestLineStyle LineStyle = TDigestLineStyle::Native;
    // No header or footer comments: every line names a file (an error line
    // still stands for a file that could not be hashed).
    bool Plain = false;
    bool FullPaths = false;
    // The digest file, left out of the listing and replaced only once the new
    // one is complete; empty: no file is written (the lines still go to OnLine).
    QString Output;
    TWorkerCountSettings Workers;
    // Hash files while the folder is still being listed, instead of listing
    // it first (which gives a file count before hashing starts).
    bool HashWhileListing = false;
    int ProgressIntervalMs = 0;
    // Each digest line, in file order, as it is written: on a worker's
    // thread while hashing goes on (one line at a time), on the main thread
    // for the footer.
    std::function<void(const QString& line)> OnLine;
    // Asked before every line: false stops writing, and the file is not put
    // in place (an interrupt that comes while the digest is written).
    std::function<bool()> KeepWriting;
};

enum class TCreateOutcome {
    Written, // the digest is complete (some files may have failed: FailedJobs)
    NoFiles, // the folder holds no file to list
    Aborted, // Abort before the end
    OpenFailed, // the digest file could not be created
    WriteFailed, // it could not be written or put in place; an older one stays
    Stopped, // KeepWriting said no; an older one stays
    NoWorkers, // no worker thread could be started: Error says why
    // Part of the work was lost (memory ran out, a thread failed or could
    // not start while the run went on): Error says why; an older digest stays.
    Failed,
};

struct TCreateDigestResult {
    TCreateOutcome Outcome = TCreateOutcome::Aborted;
    std::int64_t Files = 0; // files listed
    std::int64_t FailedJobs = 0; // files with an error line in the digest
    // Folders that could not be listed, or only in part: their files are
    // missing from the digest.
    std::vector<TUnreadableFolder> UnreadableFolders;
    QString Error; // OpenFailed, WriteFailed: a message naming the file; NoWorkers, Failed: why
    QString Reason; // OpenFailed: the system's reason alone
};

class TCreateDigestRun final : public TRunObject {
    Q_OBJECT

public:
    explicit TCreateDigestRun(QObject* parent = nullptr);
    TCreateDigestRun(const TCreateDigestRun&) = delete;
    TCreateDigestRun& operator=(const TCreateDigestRun&) = delete;
    // Aborts a run still going and waits for its threads, telling no one.
    ~TCreateDigestRun() override;

    // False when a run is going already.
    bool Start(const TCreateDigestParams& params);
    // Stops listing and hashing; Ended follows with Aborted.
    void Abort();
    bool IsRunning() const { return FRunning; }
    bool IsListing() const { return FScanner != nullptr; }
    bool IsHashing() const { return FPool.IsRunning(); }

    // For progress displays that poll: files found so far and hashed.
    std::int64_t FilesFound() const;
    std::int64_t FilesHashed() const { return FPool.FilesFinished.load(); }
    // Hashing while listing, a file's size counts once it is opened.
    std::int64_t BytesFound() const;
    std::int64_t BytesHashed() const { return FPool.BytesHashed.load(); }

Q_SIGNALS:
    // Listing first: files found so far.
    void ListProgress(std::int64_t files);
    // Workers started; files is the count listed, -1 while listing goes on.
    void HashingStarted(int workers, std::int64_t files);
    // A worker's step inside its file (see TOnHashProgress).
    void Progress(THashWorker* worker, std::int64_t position, std::int64_t size, std::int64_t count);
    // A worker has finished a file.
    void FileHashed(THashWorker* worker);
    void WorkerEnded(THashWorker* worker);
    // Every file is hashed and the digest is about to be completed.
    void Writing();
    // The digest is written, or failed to be (not after an abort, nor when
    // there was no file).
    void Written(const TCreateDigestResult& result);
    // Always, last: the run's state is freed and a new run may start.
    void Ended(const TCreateDigestResult& result);

private:
    void OnListingEnded();
    void StartHashing();
    // Each job, in listing order, on the thread of the worker that drains.
    void EmitJob(const THashFileInfo& job);
    void WriteLine(const QString& text);
    void WriteDigest();
    // Puts the complete digest file in place, when one is written.
    TCreateOutcome CommitDigest();
    // Whether the pool could start no worker, or lost work; the result then
    // says so.
    bool NoWorkerStarted();
    // Notes why part of the work was lost, and stops the rest of it.
    void Fail(const QString& why);
    // Ends a run that could not start, through the event loop.
    void EndSoon();
    void EndPart();
    void End();

    TCreateDigestParams FParams;
    TWorkerPool FPool;
    std::unique_ptr<TJobChannel> FChannel;
    std::unique_ptr<TReadAhead> FReadAhead;
    std::unique_ptr<TDigestWriter> FWriter;
    TFilesToHashFromPathsThread* FScanner = nullptr;
    TCreateDigestResult FResult;
    // Written by the draining worker, read on the main thread once every
    // worker has ended.
    std::int64_t FEmitted = 0;
    std::int64_t FFailed = 0;
    bool FStopped = false;
    int FPendingParts = 0; // the scanner and the pool, each ends once
    bool FRunning = false;
    bool FAborted = false;
};

// ---- Testing a digest -------------------------------------------------------

// What became of one file.
enum class TFileVerdict { Passed, Failed, NotFound, Denied, ReadError };

struct TTestDigestParams {
    QString DigestFile; // ignored with StandardInput
    bool StandardInput = false;
    // Relative names are taken from here, opened once the digest is read;
    // empty: the working folder. The working folder itself never changes.
    QString BaseFolder;
    TWorkerCountSettings Workers;
    int ProgressIntervalMs = 0;
    // Hash files while the digest is still being read, in bounded memory,
    // instead of reading it first (which gives a file count before hashing
    // starts). The base folder is then opened before reading.
    bool HashWhileReading = false;
    // Every file once tested, in digest order, for a report: on a worker's
    // thread, one at a time, all before Complete. The job is freed once it
    // returns. It touches no widget, and what it fills must outlive the run.
    std::function<void(const THashFileInfo& job, TFileVerdict verdict)> OnJobReported;
};

enum class TTestOutcome {
    Tested, // every file listed was tested
    NoFiles, // no line of the digest names a file
    BaseFolderMissing, // BaseFolder does not exist
    CannotEnterFolder, // it could not be entered (no search permission)
    NoWorkers, // no worker thread could be started: Error says why
    // Part of the work was lost (memory ran out, a thread failed or could
    // not start while the run went on): Error says why.
    Failed,
    Aborted,
};

TFileVerdict VerdictOf(const THashFileInfo& job);

struct TTestTally {
    std::int64_t Passed = 0;
    std::int64_t Failed = 0;
    std::int64_t NotFound = 0;
    std::int64_t Denied = 0;
    std::int64_t ReadErrors = 0;
    std::int64_t Done() const { return Passed + Errors(); }
    std::int64_t Errors() const { return Failed + NotFound + Denied + ReadErrors; }
    void Add(TFileVerdict verdict);
};

struct TTestDigestResult {
    TTestOutcome Outcome = TTestOutcome::Aborted;
    std::int64_t Files = 0; // files the digest lists
    TTestTally Tally;
    TDigestLineCounts Lines; // lines that name no file to test
    QString Error; // NoWorkers, Failed: why
    // Files were looked for in BaseFolder: hashing began.
    bool BaseFolderUsed = false;
};

class TTestDigestRun final : public TRunObject {
    Q_OBJECT

public:
    explicit TTestDigestRun(QObject* parent = nullptr);
    TTestDigestRun(const TTestDigestRun&) = delete;
    TTestDigestRun& operator=(const TTestDigestRun&) = delete;
    // Aborts a run still going and waits for its threads, telling no one.
    ~TTestDigestRun() override;

    // Opens the digest and starts reading it; false with the reason (naming
    // the file) when it cannot be opened, or when a run is going already.
    bool Start(const TTestDigestParams& params, QString* error);
    // Stops reading and testing; Ended follows with Aborted.
    void Abort();
    bool IsRunning() const { return FRunning; }
    // True while the digest is still being read.
    bool IsReading() const { return FReader != nullptr; }
    bool IsHashing() const { return FPool.IsRunning(); }

    std::int64_t FilesTested() const { return FPool.FilesFinished.load(); }
    std::int64_t BytesHashed() const { return FPool.BytesHashed.load(); }
    // Files the digest lists, so far while it is being read.
    std::int64_t Files() const;
    // The files told tested so far (FileTested), by outcome.
    const TTestTally& Tested() const { return FTested; }

Q_SIGNALS:
    // Workers started in the base folder; files is the count the digest
    // lists, -1 while it is still being read.
    void HashingStarted(int workers, std::int64_t files);
    // A worker's step inside its file (see TOnHashProgress).
    void Progress(THashWorker* worker, std::int64_t position, std::int64_t size, std::int64_t count);
    // A file is tested (its job compared, Tested counts it). Without a
    // progress interval the worker waits meanwhile, so worker->Current() is
    // complete.
    void FileTested(THashWorker* worker, TFileVerdict verdict);
    void WorkerEnded(THashWorker* worker);
    // Every file is tested.
    void Complete(const TTestDigestResult& result);
    // Always, last: the run's state is freed and a new run may start.
    void Ended(const TTestDigestResult& result);

private:
    void OnReadingEnded();
    // Opens the base folder for the workers; false after setting the outcome.
    bool OpenBaseFolder();
    // Where the one-worker rule and the read-ahead look: the base folder.
    QString BaseVolume() const;
    void Fail(const QString& why);
    void StartHashing();
    void EndPart();
    // Every file is tested and the digest read: the result and Complete.
    void Conclude();
    void End();

    TTestDigestParams FParams;
    TWorkerPool FPool;
    std::unique_ptr<TJobChannel> FChannel;
    std::unique_ptr<TReadAhead> FReadAhead;
    TFilesToHashFromDigestFile* FReader = nullptr;
    // Kept by the draining worker, read on the main thread at the end.
    TTestTally FTally;
    // Kept on the main thread as files are told tested.
    TTestTally FTested;
    bool FHashed = false; // the pool completed, not aborted
    int FPendingParts = 0; // the reader and the pool, each ends once
    TTestDigestResult FResult;
    std::shared_ptr<TJobFolder> FBaseFolder;
    bool FRunning = false;
    bool FAborted = false;
};

// ---- Hashing given files ----------------------------------------------------

struct THashFilesParams {
    // Each file as given (a relative name from the working folder).
    QStringList Files;
    hash::THashMethods Methods = 0;
    // With more than one worker, one job per method of each file, so that
    // the methods of one file are hashed side by side.
    bool JobPerMethod = false;
    TWorkerCountSettings Workers;
    // The volume whose lack of free space means one worker.
    QString Volume;
    int ProgressIntervalMs = 0;
};

enum class THashFilesOutcome {
    Hashed, // every file is hashed or has its error
    Aborted,
    NoWorkers, // no worker thread could be started: Error says why
    // Part of the work was lost (memory ran out, a thread failed): Error says why.
    Failed,
};

struct THashFilesResult {
    THashFilesOutcome Outcome = THashFilesOutcome::Aborted;
    std::int64_t Jobs = 0;
    QString Error; // NoWorkers, Failed: why
};

class THashFilesRun final : public TRunObject {
    Q_OBJECT

public:
    explicit THashFilesRun(QObject* parent = nullptr);
    THashFilesRun(const THashFilesRun&) = delete;
    THashFilesRun& operator=(const THashFilesRun&) = delete;
    // Aborts a run still going and waits for its threads, telling no one.
    ~THashFilesRun() override;

    // False when a run is going already.
    bool Start(const THashFilesParams& params);
    // Stops hashing; Ended follows with Aborted.
    void Abort();
    bool IsRunning() const { return FRunning; }

    std::int64_t BytesHashed() const { return FPool.BytesHashed.load(); }

Q_SIGNALS:
    // Workers started, for jobs (a file, or one method of it).
    void HashingStarted(int workers, std::int64_t jobs);
    // A worker's step inside its file (see TOnHashProgress).
    void Progress(THashWorker* worker, std::int64_t position, std::int64_t size, std::int64_t count);
    void WorkerEnded(THashWorker* worker);
    // Each job once hashed, in the order the files were given, as soon as
    // every earlier one has been told; file is its index in Files. The worker
    // that drained it waits meanwhile. A job an abort stopped halfway is not
    // told, nor any after it.
    void FileHashed(std::int64_t file, const THashFileInfo& job);
    // Every file is hashed; the run has ended and IsRunning is false.
    void Complete(const THashFilesResult& result);
    // Always, last: a new run may start.
    void Ended(const THashFilesResult& result);

private:
    // On the worker's thread that drains: hands the job to the main thread.
    void Deliver(const THashFileInfo& job);
    void End();

    THashFilesParams FParams;
    TWorkerPool FPool;
    std::unique_ptr<TJobChannel> FChannel;
    THashFilesResult FResult;
    std::int64_t FJobsPerFile = 1;
    // Used by the draining worker only, one at a time.
    std::int64_t FDelivered = 0;
    bool FStopDelivering = false;
    bool FHashed = false; // the pool completed, not aborted
    bool FRunning = false;
    bool FAborted = false;
};

} // namespace corva
