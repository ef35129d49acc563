#include "pipeline/DigestRuns.h"

#include "formats/DigestWriter.h"
#include "pipeline/DigestTasks.h"
#include "pipeline/corvaHash_HashFiles.h"
#include "platform/FileAccess.h"
#include "platform/ReadAhead.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

#include <cerrno>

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

TCreateDigestRun::TCreateDigestRun() = default;

TTestDigestRun::TTestDigestRun() = default;

TCreateDigestRun::~TCreateDigestRun()
{
    if (!FRunning) {
        return;
    }
    // Whoever owns the events may be going away with the run.
    FEvents = TEvents();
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
    FStopped = false;
    FEmitted = 0;
    FFailed = 0;
    FRunning = true;
    FPool.ProgressIntervalMs = params.ProgressIntervalMs;
    FChannel = std::make_unique<TJobChannel>(params.HashWhileListing ? StreamingJobLimit : 0);
    FChannel->SetSink([this](THashFileInfo& job) { EmitJob(job); });
    // A cold disk gets reads in flight ahead of the workers. Listing first,
    // the listing itself has brought the folders in.
    if (params.HashWhileListing) {
        FReadAhead = std::make_unique<TReadAhead>(params.Folder);
        if (FReadAhead->Enabled()) {
            FChannel->SetReadAhead(FReadAhead.get());
        }
    }

    // Lines are written as files are hashed, into a file that replaces an
    // older digest only once complete.
    if (!params.Output.isEmpty()) {
        FWriter = std::make_unique<TDigestWriter>();
        FWriter->SetLineEnd(params.LineStyle == TDigestLineStyle::Native ? "\r\n" : "\n");
        if (!FWriter->Open(params.Output, &FResult.Error, &FResult.Reason)) {
            FResult.Outcome = TCreateOutcome::OpenFailed;
            FWriter.reset();
            FPendingParts = 1;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this] {
                    if (FEvents.OnWritten) {
                        FEvents.OnWritten(FResult);
                    }
                    End();
                },
                Qt::QueuedConnection);
            return true;
        }
    }

    // Appended, not braced: Qt's list from braces does not check that it
    // got its memory, and append throws when it did not.
    QStringList everyFile;
    everyFile.append(QStringLiteral("*.*"));
    auto* scanner = new TFilesToHashFromPathsThread(nullptr, params.Folder, everyFile, params.Recurse);
    scanner->FreeOnTerminate = true;
    scanner->Channel = FChannel.get();
    scanner->Methods = params.Methods;
    // Listing first gives the pages a total of bytes; hashing while listing
    // learns each size on opening.
    scanner->NeedSizes = !params.HashWhileListing;
    scanner->OpenFolders = params.HashWhileListing;
    // An older digest of the same name is being replaced, and the new one
    // is being written beside it: neither is listed.
    if (!params.Output.isEmpty()) {
        auto isOutput = DigestOutputMatcher(params.Output);
        // The temporary name is random and new: its own name is enough, and
        // needs no path that the system's encoding could spoil.
        const QString temporary = FWriter->TemporaryPath();
        const QString temporaryName
            = temporary.isEmpty() ? QString() : u'/' + temporary.mid(temporary.lastIndexOf(u'/') + 1);
        // Another run writing the same digest, or one killed while it did,
        // leaves a temporary of the same pattern beside it: never a file of
        // the tree.
        const QString output = QDir::cleanPath(QDir(FParams.Folder).absoluteFilePath(params.Output));
        const QString outputFolder = output.left(output.lastIndexOf(u'/') + 1);
        scanner->Skip = [isOutput, temporaryName, output, outputFolder](const QString& name) {
            if (isOutput(name) || (!temporaryName.isEmpty() && name.endsWith(temporaryName))) {
                return true;
            }
            const qsizetype slash = name.lastIndexOf(u'/');
            return name.at(slash + 1) == u'.' && QStringView(name).left(slash + 1) == outputFolder
                && TDigestWriter::IsTemporaryName(output, name.mid(slash + 1));
        };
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
        FPendingParts = 2;
        StartHashing();
    }
    if (!StartRunThread(*scanner)) {
        // Never started, so it never ends and frees itself on its own.
        delete scanner;
        FScanner = nullptr;
        FResult.Outcome = TCreateOutcome::NoWorkers;
        FResult.Error = ThreadStartErrorText;
        FAborted = true;
        // Workers waiting for files that will never come end too.
        FChannel->Cancel();
        FPool.Abort();
        EndSoon();
    }
    return true;
}

void TCreateDigestRun::EndSoon()
{
    // The end comes through the event loop, as any run's end does.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { EndPart(); }, Qt::QueuedConnection);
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
    if (FChannel) {
        FChannel->Cancel();
    }
    FPool.Abort();
}

std::int64_t TCreateDigestRun::FilesFound() const
{
    return FChannel ? FChannel->Files.load() : FResult.Files;
}

std::int64_t TCreateDigestRun::BytesFound() const
{
    return FChannel ? FChannel->Bytes.load() : 0;
}

void TCreateDigestRun::OnListingEnded()
{
    FResult.UnreadableFolders = FScanner->UnreadableFolders;
    const QString failure = FScanner->FailureText();
    // The scanner frees itself right after this handler.
    FScanner = nullptr;
    if (!failure.isEmpty()) {
        Fail(failure);
    }
    if (FParams.HashWhileListing) {
        EndPart();
        return;
    }
    FResult.Files = FChannel->Files.load();
    if (FAborted || FResult.Outcome == TCreateOutcome::Failed) {
        End();
        return;
    }
    if (FResult.Files == 0) {
        FResult.Outcome = TCreateOutcome::NoFiles;
        End();
        return;
    }
    StartHashing();
}

void TCreateDigestRun::StartHashing()
{
    TWorkerPool::TCallbacks callbacks;
    callbacks.OnProgress = FEvents.OnProgress;
    callbacks.OnFinished = FEvents.OnFinished;
    callbacks.OnWorkerEnded = FEvents.OnWorkerEnded;
    // Every worker has ended: the channel is closed and drained.
    callbacks.OnComplete = [this] { WriteDigest(); };
    callbacks.OnCleanup = [this] {
        if (!FPool.RunError.isEmpty()) {
            Fail(FPool.RunError);
        }
        if (NoWorkerStarted()) {
            // Nothing will take what is listed.
            FChannel->Cancel();
            if (FScanner != nullptr) {
                FScanner->Terminate();
            }
        }
        EndPart();
    };
    const int workers = FPool.StartFed(
        ComputeWorkerCount(FParams.Workers, VolumeOfPath(FParams.Folder)), *FChannel, std::move(callbacks));
    if (FEvents.OnHashingStarted) {
        FEvents.OnHashingStarted(workers, FParams.HashWhileListing ? -1 : FResult.Files);
    }
}

void TCreateDigestRun::WriteLine(const QString& text)
{
    FStopped = FStopped || (FParams.KeepWriting && !FParams.KeepWriting());
    if (FStopped) {
        return;
    }
    // The header's lines, and a file's lines of several methods, come joined
    // by CR LF; names never hold a bare CR (they are escaped).
    QString lfOnly;
    const bool crlf = FParams.LineStyle == TDigestLineStyle::Native || !text.contains(u'\r');
    if (!crlf) {
        lfOnly = text;
        lfOnly.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    const QString& line = crlf ? text : lfOnly;
    if (FWriter) {
        FWriter->WriteLine(line);
    }
    if (FParams.OnLine) {
        FParams.OnLine(line);
    }
}

void TCreateDigestRun::EmitJob(const THashFileInfo& job)
{
    // The header comes with the first file: a folder without files gets no
    // digest at all.
    if (FEmitted == 0 && !FParams.Plain) {
        WriteLine(ChecksumsHeader(QStringLiteral("; ")));
    }
    ++FEmitted;
    bool failed = false;
    const QString line
        = DigestEntryLine(job, FParams.Format, FParams.Folder.size(), FParams.FullPaths, failed, FParams.LineStyle);
    FFailed += failed ? 1 : 0;
    WriteLine(line);
}

void TCreateDigestRun::WriteDigest()
{
    FResult.Files = FChannel->Files.load();
    // A listing that failed closed the channel only after saying so.
    const QString listingFailure = FScanner != nullptr ? FScanner->FailureText() : QString();
    if (!listingFailure.isEmpty()) {
        Fail(listingFailure);
    }
    // So did one that found folders it could not read; its end may not have
    // been handled yet, hashing while listing.
    if (FScanner != nullptr) {
        FResult.UnreadableFolders = FScanner->UnreadableFolders;
    }
    if (FAborted || FResult.Outcome == TCreateOutcome::Failed) {
        return;
    }
    if (FEmitted == 0) {
        FResult.Outcome = TCreateOutcome::NoFiles;
        return;
    }
    if (FEvents.OnWriting) {
        FEvents.OnWriting();
    }
    // The files of a folder that could not be listed are missing: the
    // digest says which, as it says which files could not be hashed.
    for (const TUnreadableFolder& folder : FResult.UnreadableFolders) {
        const QString name = FParams.FullPaths || folder.Path.size() <= FParams.Folder.size()
            ? folder.Path
            : folder.Path.mid(FParams.Folder.size());
        WriteLine(FolderErrorLine(name, folder.Reason));
    }
    if (!FParams.Plain) {
        WriteLine(DigestFooter(FEmitted, FFailed));
        if (!FResult.UnreadableFolders.empty()) {
            WriteLine(QStringLiteral("; *** Warning: %1 folders could not be read.")
                          .arg(static_cast<qsizetype>(FResult.UnreadableFolders.size())));
        }
    }
    FResult.FailedJobs = FFailed;
    if (FStopped) {
        FResult.Outcome = TCreateOutcome::Stopped;
    } else if (FWriter && !FWriter->Commit(&FResult.Error)) {
        FResult.Outcome = TCreateOutcome::WriteFailed;
    } else {
        FResult.Outcome = TCreateOutcome::Written;
    }
    if (FEvents.OnWritten) {
        FEvents.OnWritten(FResult);
    }
}

void TCreateDigestRun::Fail(const QString& why)
{
    if (FResult.Outcome != TCreateOutcome::Failed) {
        FResult.Outcome = TCreateOutcome::Failed;
        FResult.Error = why;
    }
    if (FScanner != nullptr) {
        FScanner->Terminate();
    }
    if (FChannel) {
        FChannel->Cancel();
    }
    FPool.Abort();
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
    if (FAborted && FResult.Outcome != TCreateOutcome::NoWorkers && FResult.Outcome != TCreateOutcome::Failed) {
        FResult.Outcome = TCreateOutcome::Aborted;
    }
    // An unfinished digest is dropped; an older one stays.
    FWriter.reset();
    FReadAhead.reset();
    FChannel.reset();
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
    switch (job.Error) {
    case TFileError::None:
        break;
    // A name that stands for no file to read is as good as missing.
    case TFileError::NoFile:
    case TFileError::NotRegular:
    case TFileError::NameTooLong:
    case TFileError::LinkLoop:
        return TFileVerdict::NotFound;
    case TFileError::Denied:
        return TFileVerdict::Denied;
    case TFileError::TooManyOpen:
    case TFileError::ReadError:
    case TFileError::EngineError:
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
    TFilesToHashFromDigestFile* reader = params.StandardInput
        ? TFilesToHashFromDigestFile::CreateFromStandardInput(nullptr, error)
        : TFilesToHashFromDigestFile::Create(params.DigestFile, nullptr, error);
    if (reader == nullptr) {
        return false;
    }
    FParams = params;
    FEvents = std::move(events);
    FResult = TTestDigestResult();
    FTally = TTestTally();
    FHashed = false;
    FAborted = false;
    FRunning = true;
    FBaseFolder.reset();
    FPool.ProgressIntervalMs = params.ProgressIntervalMs;
    FChannel = std::make_unique<TJobChannel>(params.HashWhileReading ? StreamingJobLimit : 0);
    // The handler is the sink's own copy: the events may be dropped on the
    // main thread while a worker drains.
    FChannel->SetSink([this, report = FEvents.OnJobReported](THashFileInfo& job) {
        const TFileVerdict verdict = VerdictOf(job);
        FTally.Add(verdict);
        if (report) {
            report(job, verdict);
        }
    });
    reader->Channel = FChannel.get();
    reader->FreeOnTerminate = true;
    reader->OnTerminate = [this](TThread*) { OnReadingEnded(); };
    FPendingParts = 1;
    // Hashing while reading, the names resolve against the base folder
    // from the first line on.
    if (params.HashWhileReading && !OpenBaseFolder()) {
        delete reader;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { End(); }, Qt::QueuedConnection);
        return true;
    }
    if (params.HashWhileReading) {
        FReadAhead = std::make_unique<TReadAhead>(BaseVolume());
        if (FBaseFolder) {
            FReadAhead->SetFolderHandle(FBaseFolder->Handle());
        }
        if (FReadAhead->Enabled()) {
            FChannel->SetReadAhead(FReadAhead.get());
        }
    }
    if (!StartRunThread(*reader)) {
        delete reader;
        FReadAhead.reset();
        FChannel.reset();
        FBaseFolder.reset();
        FRunning = false;
        FEvents = TEvents();
        if (error != nullptr) {
            *error = ThreadStartErrorText;
        }
        return false;
    }
    FReader = reader;
    if (params.HashWhileReading) {
        FPendingParts = 2;
        StartHashing();
    }
    return true;
}

std::int64_t TTestDigestRun::Files() const
{
    return FChannel ? FChannel->Files.load() : FResult.Files;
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
    if (FChannel) {
        FChannel->Cancel();
    }
    FPool.Abort();
}

bool TTestDigestRun::OpenBaseFolder()
{
    if (FParams.BaseFolder.isEmpty()) {
        FResult.BaseFolderUsed = true;
        return true;
    }
    if (!DirectoryExists(FParams.BaseFolder)) {
        FResult.Outcome = TTestOutcome::BaseFolderMissing;
        return false;
    }
    // The workers open the names as the digest writes them, relative ones
    // in the base folder through its handle: the working folder is the
    // whole process's, and other threads may rely on it.
    int error = 0;
    FBaseFolder = TJobFolder::OpenBase(FParams.BaseFolder, error);
    if (!FBaseFolder) {
        if (error == EMFILE || error == ENFILE) {
            // No descriptor for the folder: none for a worker's file either.
            FResult.Outcome = TTestOutcome::NoWorkers;
            FResult.Error = NoDescriptorsErrorText(OpenFileLimit());
        } else if (error == ENOMEM) {
            FResult.Outcome = TTestOutcome::Failed;
            FResult.Error = TThread::OutOfMemoryText();
        } else {
            FResult.Outcome = TTestOutcome::CannotEnterFolder;
        }
        return false;
    }
    FChannel->SetBaseFolder(FBaseFolder);
    FResult.BaseFolderUsed = true;
    return true;
}

QString TTestDigestRun::BaseVolume() const
{
    const QString& base = FParams.BaseFolder;
    if (base.isEmpty()) {
        return CurrentFolder();
    }
    return QDir::isAbsolutePath(base) ? base : CurrentFolder() + u'/' + base;
}

void TTestDigestRun::OnReadingEnded()
{
    FResult.Lines = FReader->Counts;
    const QString failure = FReader->FailureText();
    // The reader frees itself right after this handler.
    FReader = nullptr;
    FResult.Files = FChannel->Files.load();
    if (!failure.isEmpty()) {
        Fail(failure);
    }
    if (FParams.HashWhileReading) {
        EndPart();
        return;
    }
    if (FAborted || FResult.Outcome == TTestOutcome::Failed) {
        End();
        return;
    }
    if (FResult.Files == 0) {
        FResult.Outcome = TTestOutcome::NoFiles;
        End();
        return;
    }
    if (!OpenBaseFolder()) {
        End();
        return;
    }
    StartHashing();
}

void TTestDigestRun::StartHashing()
{
    TWorkerPool::TCallbacks callbacks;
    callbacks.OnProgress = FEvents.OnProgress;
    // Comparing needs no other thread: each worker compares its own jobs.
    callbacks.OnJobDone = [](THashFileInfo& job) {
        CompareJobDigests(job);
        return static_cast<int>(VerdictOf(job));
    };
    if (FEvents.OnFileTested) {
        // Told of later than hashed, when reports are gathered: the verdict
        // travels as the file's tag.
        callbacks.OnFinished = [this](TCorvaHashThread* sender) {
            if (sender->FFinishedTag >= 0 && FEvents.OnFileTested) {
                FEvents.OnFileTested(sender, static_cast<TFileVerdict>(sender->FFinishedTag));
            }
        };
    }
    callbacks.OnWorkerEnded = FEvents.OnWorkerEnded;
    // Reading while hashing, the reader's end (and its line counts) may
    // come after the last worker's: the run completes once both have ended.
    callbacks.OnComplete = [this] { FHashed = true; };
    callbacks.OnCleanup = [this] {
        if (!FPool.RunError.isEmpty()) {
            Fail(FPool.RunError);
        }
        if (!FPool.StartError.isEmpty()) {
            FResult.Outcome = TTestOutcome::NoWorkers;
            FResult.Error = FPool.StartError;
            FChannel->Cancel();
            if (FReader != nullptr) {
                FReader->Terminate();
            }
        }
        EndPart();
    };
    // One worker on a volume without free space: the base folder's.
    const int workers = FPool.StartFed(
        ComputeWorkerCount(FParams.Workers, VolumeOfPath(BaseVolume())), *FChannel, std::move(callbacks));
    if (FEvents.OnHashingStarted) {
        FEvents.OnHashingStarted(workers, FParams.HashWhileReading ? -1 : FResult.Files);
    }
}

void TTestDigestRun::EndPart()
{
    if (--FPendingParts == 0) {
        Complete();
        End();
    }
}

void TTestDigestRun::Fail(const QString& why)
{
    if (FResult.Outcome != TTestOutcome::Failed) {
        FResult.Outcome = TTestOutcome::Failed;
        FResult.Error = why;
    }
    if (FReader != nullptr) {
        FReader->Terminate();
    }
    if (FChannel) {
        FChannel->Cancel();
    }
    FPool.Abort();
}

void TTestDigestRun::Complete()
{
    if (!FHashed || FAborted || FResult.Outcome == TTestOutcome::Failed) {
        return;
    }
    FResult.Files = FChannel->Files.load();
    FResult.Tally = FTally;
    if (FResult.Files == 0) {
        // Read while hashing: only now is it known that no line named a file.
        FResult.Outcome = TTestOutcome::NoFiles;
        return;
    }
    FResult.Outcome = TTestOutcome::Tested;
    if (FEvents.OnComplete) {
        FEvents.OnComplete(FResult);
    }
}

void TTestDigestRun::End()
{
    if (FAborted && FResult.Outcome != TTestOutcome::NoWorkers && FResult.Outcome != TTestOutcome::Failed) {
        FResult.Outcome = TTestOutcome::Aborted;
    }
    FResult.Tally = FTally;
    FReadAhead.reset();
    FChannel.reset();
    // Only once no thread may open a name in it.
    FBaseFolder.reset();
    FRunning = false;
    const auto onEnd = std::move(FEvents.OnEnd);
    const TTestDigestResult result = FResult;
    FEvents = TEvents();
    if (onEnd) {
        onEnd(result);
    }
}

// ---- Hashing given files ----------------------------------------------------

THashFilesRun::THashFilesRun() = default;

THashFilesRun::~THashFilesRun()
{
    if (!FRunning) {
        return;
    }
    FEvents = TEvents();
    Abort();
    WaitUntilEnded(*this);
}

bool THashFilesRun::Start(const THashFilesParams& params, TEvents events)
{
    if (FRunning) {
        return false;
    }
    FParams = params;
    FEvents = std::move(events);
    FResult = THashFilesResult();
    FDelivered = 0;
    FStopDelivering = false;
    FHashed = false;
    FAborted = false;
    FRunning = true;

    const int workers = ComputeWorkerCount(params.Workers, params.Volume);
    const bool split = params.JobPerMethod && workers > 1;
    FJobsPerFile = 0;
    for (int m = 0; m < hash::HashMethodCount; ++m) {
        FJobsPerFile += hash::HasMethod(params.Methods, m) ? 1 : 0;
    }
    if (!split || FJobsPerFile == 0) {
        FJobsPerFile = 1;
    }
    // Every job is known now: the channel is filled and closed before any
    // worker starts, and the workers take the jobs in the order given.
    FChannel = std::make_unique<TJobChannel>();
    std::vector<TJobSpec> specs;
    specs.reserve(static_cast<std::size_t>(params.Files.size() * FJobsPerFile));
    for (const QString& file : params.Files) {
        for (int m = 0; m < hash::HashMethodCount; ++m) {
            if (split && !hash::HasMethod(params.Methods, m)) {
                continue;
            }
            TJobSpec spec;
            spec.FileName = file;
            spec.Methods = split ? hash::MethodBit(m) : params.Methods;
            specs.push_back(std::move(spec));
            if (!split) {
                break;
            }
        }
    }
    FResult.Jobs = static_cast<std::int64_t>(specs.size());
    FChannel->Push(specs);
    FChannel->Close();
    FChannel->SetSink([this](THashFileInfo& job) { Deliver(job); });

    TWorkerPool::TCallbacks callbacks;
    callbacks.OnProgress = FEvents.OnProgress;
    callbacks.OnWorkerEnded = FEvents.OnWorkerEnded;
    callbacks.OnComplete = [this] { FHashed = true; };
    callbacks.OnCleanup = [this] { End(); };
    FPool.ProgressIntervalMs = params.ProgressIntervalMs;
    const int started = FPool.StartForJobs(workers, *FChannel, std::move(callbacks));
    if (FResult.Jobs == 0) {
        // Nothing to hash: the end still comes through the event loop.
        FHashed = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { End(); }, Qt::QueuedConnection);
    }
    if (FEvents.OnHashingStarted) {
        FEvents.OnHashingStarted(started, FResult.Jobs);
    }
    return true;
}

void THashFilesRun::Deliver(const THashFileInfo& job)
{
    // A job an abort stopped halfway has neither digests nor an error.
    FStopDelivering = FStopDelivering || (!job.Results.Valid && job.ErrorText.isEmpty());
    if (FStopDelivering) {
        return;
    }
    const std::int64_t file = FDelivered++ / FJobsPerFile;
    // The worker waits meanwhile, so the job stays as it is.
    TThread::Synchronize([this, file, &job] {
        if (FEvents.OnFileHashed) {
            FEvents.OnFileHashed(file, job);
        }
    });
}

void THashFilesRun::Abort()
{
    if (!FRunning) {
        return;
    }
    FAborted = true;
    FPool.Abort();
}

void THashFilesRun::End()
{
    if (!FPool.StartError.isEmpty()) {
        FResult.Outcome = THashFilesOutcome::NoWorkers;
        FResult.Error = FPool.StartError;
    } else if (!FPool.RunError.isEmpty()) {
        FResult.Outcome = THashFilesOutcome::Failed;
        FResult.Error = FPool.RunError;
    } else if (FAborted || !FHashed) {
        FResult.Outcome = THashFilesOutcome::Aborted;
    } else {
        FResult.Outcome = THashFilesOutcome::Hashed;
    }
    FChannel.reset();
    FRunning = false;
    const auto onComplete = std::move(FEvents.OnComplete);
    const auto onEnd = std::move(FEvents.OnEnd);
    const THashFilesResult result = FResult;
    FEvents = TEvents();
    if (result.Outcome == THashFilesOutcome::Hashed && onComplete) {
        onComplete(result);
    }
    if (onEnd) {
        onEnd(result);
    }
}

} // namespace corva
