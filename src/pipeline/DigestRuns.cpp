#include "pipeline/DigestRuns.h"

#include "formats/DigestWriter.h"
#include "pipeline/DigestTasks.h"
#include "pipeline/corvaHash_HashFiles.h"
#include "platform/FileAccess.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace corva {

namespace {

// Threads report their end through the event loop: waiting for a run means
// letting events through, or a worker waiting in a callback would deadlock.
template <typename TRun> void WaitUntilEnded(const TRun& run)
{
    while (run.IsRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace

// ---- Creating a digest ------------------------------------------------------

TCreateDigestRun::~TCreateDigestRun()
{
    if (!FRunning) {
        return;
    }
    // Whoever owns the events may be going away with the run.
    FEvents = TEvents();
    FParams.OnLine = nullptr;
    Abort();
    WaitUntilEnded(*this);
}

bool TCreateDigestRun::Start(const TCreateDigestParams& params, TEvents events)
{
    if (FRunning) {
        return false;
    }
    FParams = params;
    FEvents = std::move(events);
    FResult = TCreateDigestResult();
    FAborted = false;
    FRunning = true;
    FListed.clear();
    FPool.ProgressIntervalMs = params.ProgressIntervalMs;

    auto* scanner = new TFilesToHashFromPathsThread(
        params.HashWhileListing ? &FListed : &FPool.Jobs, params.Folder, {QStringLiteral("*.*")}, params.Recurse);
    scanner->FreeOnTerminate = true;
    // An older digest of the same name is being replaced, not listed.
    if (!params.Output.isEmpty()) {
        scanner->Skip = DigestOutputMatcher(params.Output);
    }
    scanner->OnTerminate = [this](TThread*) { OnListingEnded(); };
    if (FEvents.OnListProgress && !params.HashWhileListing) {
        scanner->OnProgress = [this](std::int64_t files) {
            if (FEvents.OnListProgress) {
                FEvents.OnListProgress(files);
            }
        };
    }
    FScanner = scanner;
    FPendingParts = 1;

    if (params.HashWhileListing) {
        // The scanner hands each file to workers that already run; the list
        // stays the scanner's until both have ended.
        FFeed = std::make_unique<TJobFeed>(FPool.Queue);
        scanner->Feed = FFeed.get();
        scanner->Methods = params.Methods;
        FPendingParts = 2;
        const int workers = FPool.StartFed(
            ComputeWorkerCount(params.Workers, VolumeOfPath(params.Folder)), *FFeed, HashingCallbacks());
        if (FEvents.OnHashingStarted) {
            FEvents.OnHashingStarted(workers, -1);
        }
    }
    if (!StartRunThread(*scanner)) {
        // Never started, so it never ends and frees itself on its own.
        delete scanner;
        FScanner = nullptr;
        FResult.Outcome = TCreateOutcome::NoWorkers;
        FResult.Error = ThreadStartErrorText;
        FAborted = true;
        if (FFeed) {
            // The workers wait for files that will never come.
            FFeed->Close();
            FPool.Abort();
        }
        // The end comes through the event loop, as any run's end does.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { FFeed ? EndPart() : End(); }, Qt::QueuedConnection);
    }
    return true;
}

void TCreateDigestRun::Abort()
{
    if (!FRunning) {
        return;
    }
    FAborted = true;
    if (FScanner != nullptr) {
        FScanner->Terminate();
    }
    FPool.Abort();
}

std::int64_t TCreateDigestRun::FilesFound() const
{
    // Listing first, the list is the scanner's until it ends.
    return FFeed ? FFeed->Files.load() : FResult.Files;
}

std::int64_t TCreateDigestRun::BytesFound() const
{
    return FFeed ? FFeed->Bytes.load() : 0;
}

const THashFileInfoList& TCreateDigestRun::Listed() const
{
    return FParams.HashWhileListing ? FListed : FPool.Jobs;
}

void TCreateDigestRun::OnListingEnded()
{
    FResult.UnreadableFolders = FScanner->UnreadableFolders;
    // The scanner frees itself right after this handler.
    FScanner = nullptr;
    if (FParams.HashWhileListing) {
        EndPart();
        return;
    }
    FResult.Files = static_cast<std::int64_t>(FPool.Jobs.size());
    if (FAborted) {
        FResult.Outcome = TCreateOutcome::Aborted;
        End();
        return;
    }
    if (FPool.Jobs.empty()) {
        FResult.Outcome = TCreateOutcome::NoFiles;
        End();
        return;
    }
    StartListedHashing();
}

void TCreateDigestRun::StartListedHashing()
{
    const int workers = FPool.Start(
        ComputeWorkerCount(FParams.Workers, VolumeOfPath(FParams.Folder)), FParams.Methods, HashingCallbacks());
    if (FEvents.OnHashingStarted) {
        FEvents.OnHashingStarted(workers, FResult.Files);
    }
}

TWorkerPool::TCallbacks TCreateDigestRun::HashingCallbacks()
{
    TWorkerPool::TCallbacks callbacks;
    callbacks.OnProgress = FEvents.OnProgress;
    callbacks.OnFinished = FEvents.OnFinished;
    callbacks.OnWorkerEnded = FEvents.OnWorkerEnded;
    // Every worker has ended: when hashing while listing, the feed is closed
    // and the walk is done.
    callbacks.OnComplete = [this] { WriteDigest(); };
    callbacks.OnCleanup = [this] {
        if (NoWorkerStarted() && FScanner != nullptr) {
            // Nothing will take what it lists.
            FScanner->Terminate();
        }
        EndPart();
    };
    return callbacks;
}

void TCreateDigestRun::WriteDigest()
{
    const THashFileInfoList& jobs = Listed();
    FResult.Files = static_cast<std::int64_t>(jobs.size());
    if (FAborted) {
        return;
    }
    if (jobs.empty()) {
        FResult.Outcome = TCreateOutcome::NoFiles;
        return;
    }
    if (FEvents.OnWriting) {
        FEvents.OnWriting();
    }
    bool stopped = false;
    const auto keepWriting = [&] {
        stopped = stopped || (FParams.KeepWriting && !FParams.KeepWriting());
        return !stopped;
    };
    TDigestWriter writer;
    const bool toFile = !FParams.Output.isEmpty();
    if (!keepWriting()) {
        FResult.Outcome = TCreateOutcome::Stopped;
    } else if (toFile && !writer.Open(FParams.Output, &FResult.Error, &FResult.Reason)) {
        FResult.Outcome = TCreateOutcome::OpenFailed;
    } else {
        // One pass gives the file and the listing the same lines, header
        // time included; an unfinished file is never put in place.
        FResult.FailedJobs
            = EmitDigest(jobs, FParams.Format, FParams.Folder.size(), FParams.FullPaths, [&](const QString& line) {
                  if (!keepWriting()) {
                      return;
                  }
                  if (toFile) {
                      writer.WriteLine(line);
                  }
                  if (FParams.OnLine) {
                      FParams.OnLine(line);
                  }
              });
        if (stopped) {
            FResult.Outcome = TCreateOutcome::Stopped;
        } else if (toFile && !writer.Commit(&FResult.Error)) {
            FResult.Outcome = TCreateOutcome::WriteFailed;
        } else {
            FResult.Outcome = TCreateOutcome::Written;
        }
    }
    if (FEvents.OnWritten) {
        FEvents.OnWritten(FResult);
    }
}

bool TCreateDigestRun::NoWorkerStarted()
{
    if (FPool.StartError.isEmpty()) {
        return false;
    }
    FResult.Outcome = TCreateOutcome::NoWorkers;
    FResult.Error = FPool.StartError;
    return true;
}

void TCreateDigestRun::EndPart()
{
    if (--FPendingParts == 0) {
        End();
    }
}

void TCreateDigestRun::End()
{
    if (FAborted && FResult.Outcome != TCreateOutcome::NoWorkers) {
        FResult.Outcome = TCreateOutcome::Aborted;
    }
    FreeHashFileInfoList(FListed);
    FListed.clear();
    FreeHashFileInfoList(FPool.Jobs);
    FPool.Jobs.clear();
    FFeed.reset();
    FRunning = false;
    // The handler may start the next run: nothing of this one is touched after it.
    const auto onEnd = std::move(FEvents.OnEnd);
    const TCreateDigestResult result = FResult;
    FEvents = TEvents();
    if (onEnd) {
        onEnd(result);
    }
}

// ---- Testing a digest -------------------------------------------------------

TFileVerdict VerdictOf(const THashFileInfo& job)
{
    if (job.ErrorText == FileDoesNotExistText) {
        return TFileVerdict::NotFound;
    }
    if (job.ErrorText == FileAccessDeniedText) {
        return TFileVerdict::Denied;
    }
    if (!job.ErrorText.isEmpty()) {
        return TFileVerdict::ReadError;
    }
    for (int m = 0; m < hash::HashMethodCount; ++m) {
        if (hash::HasMethod(job.Methods, m) && !job.Matches[static_cast<std::size_t>(m)]) {
            return TFileVerdict::Failed;
        }
    }
    return TFileVerdict::Passed;
}

void TTestTally::Add(TFileVerdict verdict)
{
    switch (verdict) {
    case TFileVerdict::Passed:
        ++Passed;
        break;
    case TFileVerdict::Failed:
        ++Failed;
        break;
    case TFileVerdict::NotFound:
        ++NotFound;
        break;
    case TFileVerdict::Denied:
        ++Denied;
        break;
    case TFileVerdict::ReadError:
        ++ReadErrors;
        break;
    }
}

TTestDigestRun::~TTestDigestRun()
{
    if (!FRunning) {
        return;
    }
    FEvents = TEvents();
    Abort();
    WaitUntilEnded(*this);
}

bool TTestDigestRun::Start(const TTestDigestParams& params, TEvents events, QString* error)
{
    if (FRunning) {
        return false;
    }
    FreeHashFileInfoList(FPool.Jobs);
    FPool.Jobs.clear();
    TFilesToHashFromDigestFile* reader = params.StandardInput
        ? TFilesToHashFromDigestFile::CreateFromStandardInput(&FPool.Jobs, error)
        : TFilesToHashFromDigestFile::Create(params.DigestFile, &FPool.Jobs, error);
    if (reader == nullptr) {
        return false;
    }
    FParams = params;
    FEvents = std::move(events);
    FResult = TTestDigestResult();
    FAborted = false;
    FRunning = true;
    FPreviousFolder.clear();
    FPool.ProgressIntervalMs = params.ProgressIntervalMs;
    reader->FreeOnTerminate = true;
    reader->OnTerminate = [this](TThread*) { OnReadingEnded(); };
    if (!StartRunThread(*reader)) {
        delete reader;
        FRunning = false;
        FEvents = TEvents();
        if (error != nullptr) {
            *error = ThreadStartErrorText;
        }
        return false;
    }
    FReader = reader;
    return true;
}

void TTestDigestRun::Abort()
{
    if (!FRunning) {
        return;
    }
    FAborted = true;
    if (FReader != nullptr) {
        FReader->Terminate();
    }
    FPool.Abort();
}

void TTestDigestRun::OnReadingEnded()
{
    FResult.Lines = FReader->Counts;
    // The reader frees itself right after this handler.
    FReader = nullptr;
    FResult.Files = static_cast<std::int64_t>(FPool.Jobs.size());
    if (FAborted) {
        End();
        return;
    }
    if (FPool.Jobs.empty()) {
        FResult.Outcome = TTestOutcome::NoFiles;
        End();
        return;
    }
    if (!FParams.BaseFolder.isEmpty()) {
        if (!DirectoryExists(FParams.BaseFolder)) {
            FResult.Outcome = TTestOutcome::BaseFolderMissing;
            End();
            return;
        }
        // The workers open the names as the digest writes them, so relative
        // ones resolve against the base folder from here on. By the folder's
        // bytes: a name that is not UTF-8 must be entered too.
        const QString previous = CurrentFolder();
        if (!SetCurrentFolder(FParams.BaseFolder)) {
            FResult.Outcome = TTestOutcome::CannotEnterFolder;
            End();
            return;
        }
        FPreviousFolder = previous;
    }

    TWorkerPool::TCallbacks callbacks;
    callbacks.OnProgress = FEvents.OnProgress;
    // The worker waits in this call, so its job's results are complete and
    // the match flags are set before it takes the next one.
    callbacks.OnFinished = [this](TCorvaHashThread* sender) {
        if (sender->FCurrent == nullptr) {
            return;
        }
        CompareJobDigests(*sender->FCurrent);
        const TFileVerdict verdict = VerdictOf(*sender->FCurrent);
        FResult.Tally.Add(verdict);
        if (FEvents.OnFileTested) {
            FEvents.OnFileTested(sender, verdict);
        }
    };
    callbacks.OnWorkerEnded = FEvents.OnWorkerEnded;
    callbacks.OnComplete = [this] {
        FResult.Outcome = TTestOutcome::Tested;
        if (FEvents.OnComplete) {
            FEvents.OnComplete(FResult, FPool.Jobs);
        }
    };
    callbacks.OnCleanup = [this] {
        if (!FPool.StartError.isEmpty()) {
            FResult.Outcome = TTestOutcome::NoWorkers;
            FResult.Error = FPool.StartError;
        }
        End();
    };
    // One worker on a volume without free space: the base folder's.
    const int workers = FPool.Start(
        ComputeWorkerCount(FParams.Workers, VolumeOfPath(CurrentFolder())), std::nullopt, std::move(callbacks));
    if (FEvents.OnHashingStarted) {
        FEvents.OnHashingStarted(workers, FResult.Files);
    }
}

void TTestDigestRun::End()
{
    if (FAborted && FResult.Outcome != TTestOutcome::NoWorkers) {
        FResult.Outcome = TTestOutcome::Aborted;
    }
    FreeHashFileInfoList(FPool.Jobs);
    FPool.Jobs.clear();
    if (FParams.RestoreFolder && !FPreviousFolder.isEmpty()) {
        SetCurrentFolder(FPreviousFolder);
    }
    FRunning = false;
    const auto onEnd = std::move(FEvents.OnEnd);
    const TTestDigestResult result = FResult;
    FEvents = TEvents();
    if (onEnd) {
        onEnd(result);
    }
}

} // namespace corva
