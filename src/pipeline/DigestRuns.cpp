#include "pipeline/DigestRuns.h"

#include "formats/DigestWriter.h"
#include "pipeline/DigestTasks.h"
#include "pipeline/FilesToHash.h"
#include "platform/FileAccess.h"
#include "platform/ReadAhead.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>

namespace corva {

namespace {

// Threads report their end through the event loop: waiting for a run means
// letting their calls through, or a worker waiting in one would deadlock.
// Only those: a run may go with a window whose widgets are being destroyed,
// and from inside the delivery of a posted event, which the event loop does
// not re-enter for the events posted before it.
template <typename TRun> void WaitUntilEnded(const TRun& run)
{
    WaitForThreads([&run] { return run.IsRunning(); });
}

} // namespace

// ---- Creating a digest ------------------------------------------------------

TCreateDigestRun::TCreateDigestRun(QObject* parent)
    : TRunObject(parent)
{
}

TCreateDigestRun::~TCreateDigestRun()
{
    if (!FRunning) {
        return;
    }
    // Whoever follows the run may be going away with it.
    blockSignals(true);
    Abort();
    WaitUntilEnded(*this);
}

bool TCreateDigestRun::Start(const TCreateDigestParams& params)
{
    if (FRunning) {
        return false;
    }
    FParams = params;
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
                    Q_EMIT Written(FResult);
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
    if (Heard(&TCreateDigestRun::ListProgress) && !params.HashWhileListing) {
        scanner->OnProgress = [this](std::int64_t files) { Q_EMIT ListProgress(files); };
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
        FScanner->RequestStop();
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
    if (Heard(&TCreateDigestRun::Progress)) {
        callbacks.OnProgress = [this](THashWorker* worker, std::int64_t position, std::int64_t size,
                                   std::int64_t count) { Q_EMIT Progress(worker, position, size, count); };
    }
    if (Heard(&TCreateDigestRun::FileHashed)) {
        callbacks.OnFinished = [this](THashWorker* worker) { Q_EMIT FileHashed(worker); };
    }
    callbacks.OnWorkerEnded = [this](THashWorker* worker) { Q_EMIT WorkerEnded(worker); };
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
                FScanner->RequestStop();
            }
        }
        EndPart();
    };
    const int workers = FPool.StartFed(
        ComputeWorkerCount(FParams.Workers, VolumeOfPath(FParams.Folder)), *FChannel, std::move(callbacks));
    Q_EMIT HashingStarted(workers, FParams.HashWhileListing ? -1 : FResult.Files);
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
    Q_EMIT Writing();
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
    FResult.Outcome = FStopped ? TCreateOutcome::Stopped : CommitDigest();
    Q_EMIT Written(FResult);
}

TCreateOutcome TCreateDigestRun::CommitDigest()
{
    if (FWriter && !FWriter->Commit(&FResult.Error)) {
        return TCreateOutcome::WriteFailed;
    }
    return TCreateOutcome::Written;
}

void TCreateDigestRun::Fail(const QString& why)
{
    if (FResult.Outcome != TCreateOutcome::Failed) {
        FResult.Outcome = TCreateOutcome::Failed;
        FResult.Error = why;
    }
    if (FScanner != nullptr) {
        FScanner->RequestStop();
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
    // A handler may start the next run: nothing of this one is touched after it.
    const TCreateDigestResult result = FResult;
    Q_EMIT Ended(result);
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

TTestDigestRun::TTestDigestRun(QObject* parent)
    : TRunObject(parent)
{
}

TTestDigestRun::~TTestDigestRun()
{
    if (!FRunning) {
        return;
    }
    blockSignals(true);
    Abort();
    WaitUntilEnded(*this);
}

bool TTestDigestRun::Start(const TTestDigestParams& params, QString* error)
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
    FResult = TTestDigestResult();
    FTally = TTestTally();
    FTested = TTestTally();
    FHashed = false;
    FAborted = false;
    FRunning = true;
    FBaseFolder.reset();
    FPool.ProgressIntervalMs = params.ProgressIntervalMs;
    FChannel = std::make_unique<TJobChannel>(params.HashWhileReading ? StreamingJobLimit : 0);
    // The handler is the sink's own copy: the parameters are replaced by the
    // next run, while this one's workers may still drain.
    FChannel->SetSink([this, report = params.OnJobReported](THashFileInfo& job) {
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
        FReader->RequestStop();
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
    if (Heard(&TTestDigestRun::Progress)) {
        callbacks.OnProgress = [this](THashWorker* worker, std::int64_t position, std::int64_t size,
                                   std::int64_t count) { Q_EMIT Progress(worker, position, size, count); };
    }
    // Comparing needs no other thread: each worker compares its own jobs.
    callbacks.OnJobDone = [](THashFileInfo& job) {
        CompareJobDigests(job);
        return static_cast<int>(VerdictOf(job));
    };
    if (Heard(&TTestDigestRun::FileTested)) {
        // Told of later than hashed, when reports are gathered: the verdict
        // travels as the file's tag.
        callbacks.OnFinished = [this](THashWorker* sender) {
            if (sender->FinishedTag() >= 0) {
                const auto verdict = static_cast<TFileVerdict>(sender->FinishedTag());
                FTested.Add(verdict);
                Q_EMIT FileTested(sender, verdict);
            }
        };
    }
    callbacks.OnWorkerEnded = [this](THashWorker* worker) { Q_EMIT WorkerEnded(worker); };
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
                FReader->RequestStop();
            }
        }
        EndPart();
    };
    // One worker on a volume without free space: the base folder's.
    const int workers = FPool.StartFed(
        ComputeWorkerCount(FParams.Workers, VolumeOfPath(BaseVolume())), *FChannel, std::move(callbacks));
    Q_EMIT HashingStarted(workers, FParams.HashWhileReading ? -1 : FResult.Files);
}

void TTestDigestRun::EndPart()
{
    if (--FPendingParts == 0) {
        Conclude();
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
        FReader->RequestStop();
    }
    if (FChannel) {
        FChannel->Cancel();
    }
    FPool.Abort();
}

void TTestDigestRun::Conclude()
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
    Q_EMIT Complete(FResult);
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
    const TTestDigestResult result = FResult;
    Q_EMIT Ended(result);
}

// ---- Hashing given files ----------------------------------------------------

THashFilesRun::THashFilesRun(QObject* parent)
    : TRunObject(parent)
{
}

THashFilesRun::~THashFilesRun()
{
    if (!FRunning) {
        return;
    }
    blockSignals(true);
    Abort();
    WaitUntilEnded(*this);
}

bool THashFilesRun::Start(const THashFilesParams& params)
{
    if (FRunning) {
        return false;
    }
    FParams = params;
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
    if (Heard(&THashFilesRun::Progress)) {
        callbacks.OnProgress = [this](THashWorker* worker, std::int64_t position, std::int64_t size,
                                   std::int64_t count) { Q_EMIT Progress(worker, position, size, count); };
    }
    callbacks.OnWorkerEnded = [this](THashWorker* worker) { Q_EMIT WorkerEnded(worker); };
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
    Q_EMIT HashingStarted(started, FResult.Jobs);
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
    TThread::Synchronize([this, file, &job] { Q_EMIT FileHashed(file, job); });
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
    const THashFilesResult result = FResult;
    if (result.Outcome == THashFilesOutcome::Hashed) {
        Q_EMIT Complete(result);
    }
    Q_EMIT Ended(result);
}

} // namespace corva
