#include "HashWorker.h"

#include "hash/CryptoAPI.h"
#include "platform/FileAccess.h"
#include "platform/ReadAhead.h"

#include <algorithm>
#include <chrono>
#include <new>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace corva {

std::unique_ptr<THashFileInfo> NewHashFileInfo()
{
    return std::make_unique<THashFileInfo>();
}

void ResetHashResults(THashResultsRec& results)
{
    results.Valid = false;
    for (QString& digest : results.Digests) {
        digest.clear();
    }
    results.Error = TFileError::None;
    results.ErrorText.clear();
    results.FileName.clear();
}

void ResetHashFileInfo(THashFileInfo& job)
{
    job.FileName.clear();
    ResetHashResults(job.Results);
    if (job.Expected.Valid) {
        ResetHashResults(job.Expected);
    }
    job.Matches = {};
    job.Methods = 0;
    job.FileSize = 0;
    job.Error = TFileError::None;
    job.ErrorText.clear();
    job.Done = false;
    job.WindowsSeparators = false;
    job.AlternativeName.clear();
    job.Folder.reset();
    job.LeafLength = 0;
    job.Listed = false;
}

void FreeHashFileInfoList(THashFileInfoList& list)
{
    for (auto& job : list) {
        job.reset();
    }
}

TJobFolder::TJobFolder(int fd)
    : FHandle(fd)
{
    OpenCount.fetch_add(1, std::memory_order_relaxed);
}

TJobFolder::~TJobFolder()
{
#ifndef Q_OS_WIN
    if (FHandle >= 0) {
        ::close(FHandle);
    }
#endif
    OpenCount.fetch_sub(1, std::memory_order_relaxed);
}

std::shared_ptr<TJobFolder> TJobFolder::OpenBase(const QString& path, int& error)
{
    error = 0;
#ifdef Q_OS_WIN
    auto folder = std::make_shared<TJobFolder>(-1);
#else
    const int fd = OpenFolderHandle(path, error);
    if (fd < 0) {
        return nullptr;
    }
    auto folder = std::make_shared<TJobFolder>(fd);
#endif
    folder->FPath = path;
    return folder;
}

void AppendExpectedDigest(TJobSpec& spec, int method, const QString& digest)
{
    AppendUtf8Escaped(spec.Expected, digest);
    spec.Expected += '\n';
    spec.Methods |= hash::MethodBit(method);
}

void MakeJobFromSpec(TJobSpec& spec, THashFileInfo& job)
{
    job.FileName = std::move(spec.FileName);
    job.AlternativeName = std::move(spec.AlternativeName);
    job.Folder = std::move(spec.Folder);
    job.FileSize = spec.FileSize;
    job.LeafLength = spec.LeafLength;
    job.Methods = spec.Methods;
    job.WindowsSeparators = spec.WindowsSeparators;
    job.Listed = spec.Listed;
    if (spec.Expected.isEmpty()) {
        return;
    }
    job.Expected.Valid = true;
    qsizetype from = 0;
    for (int m = 0; m < hash::HashMethodCount; ++m) {
        if (!hash::HasMethod(spec.Methods, m)) {
            continue;
        }
        const qsizetype end = spec.Expected.indexOf('\n', from);
        if (end < 0) {
            break;
        }
        job.Expected.Digests[static_cast<std::size_t>(m)]
            = DecodeUtf8Escaped(QByteArrayView(spec.Expected.constData() + from, end - from));
        from = end + 1;
    }
}

namespace {
constexpr std::size_t kMaxSpareJobs = 64;
}

TFileError FileErrorOfOpen(TReadFile::TOpenResult result)
{
    switch (result) {
    case TReadFile::TOpenResult::Opened:
        return TFileError::None;
    case TReadFile::TOpenResult::NoFile:
        return TFileError::NoFile;
    case TReadFile::TOpenResult::Denied:
        return TFileError::Denied;
    case TReadFile::TOpenResult::NameTooLong:
        return TFileError::NameTooLong;
    case TReadFile::TOpenResult::LinkLoop:
        return TFileError::LinkLoop;
    case TReadFile::TOpenResult::NotRegular:
        return TFileError::NotRegular;
    case TReadFile::TOpenResult::TooManyOpen:
        return TFileError::TooManyOpen;
    case TReadFile::TOpenResult::OutOfMemory:
    case TReadFile::TOpenResult::Failed:
        break;
    }
    return TFileError::ReadError;
}

QString FileErrorText(TFileError error)
{
    switch (error) {
    case TFileError::None:
        return {};
    case TFileError::NoFile:
        return FileDoesNotExistText;
    case TFileError::Denied:
        return FileAccessDeniedText;
    case TFileError::NameTooLong:
        return FileNameTooLongText;
    case TFileError::LinkLoop:
        return FileLinkLoopText;
    case TFileError::NotRegular:
        return NotRegularFileText;
    case TFileError::TooManyOpen:
        return TooManyOpenFilesText;
    case TFileError::ReadError:
    case TFileError::EngineError:
        break;
    }
    return FileReadErrorText;
}

QString OpenFailureText(TReadFile::TOpenResult result)
{
    return FileErrorText(FileErrorOfOpen(result));
}

TJobChannel::TJobChannel(std::size_t capacity)
    : FCapacity(capacity)
{
}

bool TJobChannel::Push(TJobSpec&& spec)
{
    std::vector<TJobSpec> batch;
    batch.push_back(std::move(spec));
    return Push(batch);
}

bool TJobChannel::Push(std::vector<TJobSpec>& batch)
{
    if (batch.empty()) {
        return !FCancelled.load();
    }
    std::int64_t bytes = 0;
    for (const TJobSpec& spec : batch) {
        bytes += std::max<std::int64_t>(spec.FileSize, 0);
    }
    std::unique_lock lock(FLock);
    while (FCapacity > 0 && !FCancelled && FSpecs.size() + FTaken.size() >= FCapacity) {
        // Woken by a drain below the low mark, or by Cancel.
        ++FSourcesWaiting;
        FSpaceFree.wait(lock);
        --FSourcesWaiting;
    }
    if (FCancelled) {
        batch.clear();
        return false;
    }
    for (TJobSpec& spec : batch) {
        if (FReadAhead != nullptr) {
            // In the order workers take them; the source is the only pusher.
            FReadAhead->Hint(spec.FileName, spec.FileSize);
        }
        FSpecs.push_back(std::move(spec));
    }
    const auto count = static_cast<std::int64_t>(batch.size());
    batch.clear();
    // Counted once queued, so a worker never sees more files than counted.
    Files.fetch_add(count, std::memory_order_relaxed);
    Bytes.fetch_add(bytes, std::memory_order_relaxed);
    // Waking costs a system call: only when a worker sleeps.
    const int sleeping = FWorkersWaiting;
    lock.unlock();
    if (sleeping == 1 || (sleeping > 1 && count == 1)) {
        FJobsWaiting.notify_one();
    } else if (sleeping > 1) {
        FJobsWaiting.notify_all();
    }
    return true;
}

void TJobChannel::Close()
{
    {
        const std::scoped_lock lock(FLock);
        FClosed = true;
    }
    FJobsWaiting.notify_all();
}

void TJobChannel::Cancel()
{
    std::deque<TJobSpec> dropped;
    {
        const std::scoped_lock lock(FLock);
        FCancelled = true;
        FClosed = true;
        dropped.swap(FSpecs);
    }
    FJobsWaiting.notify_all();
    FSpaceFree.notify_all();
}

bool TJobChannel::IsClosed() const
{
    const std::scoped_lock lock(FLock);
    return FClosed;
}

PHashFileInfo TJobChannel::Take(const std::function<bool()>& stop)
{
    std::unique_lock lock(FLock);
    while (FSpecs.empty() && !FClosed) {
        if (stop()) {
            return nullptr;
        }
        ++FWorkersWaiting;
        // A bounded wait, so that a termination request is seen soon.
        FJobsWaiting.wait_for(lock, std::chrono::milliseconds(20));
        --FWorkersWaiting;
    }
    if (FSpecs.empty() || FCancelled || stop()) {
        return nullptr;
    }
    std::unique_ptr<THashFileInfo> job;
    if (FSpare.empty()) {
        job = NewHashFileInfo();
    } else {
        job = std::move(FSpare.back());
        FSpare.pop_back();
    }
    MakeJobFromSpec(FSpecs.front(), *job);
    FSpecs.pop_front();
    const PHashFileInfo taken = job.get();
    FTaken.push_back(std::move(job));
    lock.unlock();
    if (FReadAhead != nullptr) {
        FReadAhead->Begin();
    }
    return taken;
}

void TJobChannel::Finish(PHashFileInfo job)
{
    std::unique_lock lock(FLock);
    job->Done = true;
    if (!FDraining && !FTaken.empty() && FTaken.front()->Done) {
        Drain(lock);
    }
}

void TJobChannel::Drain(std::unique_lock<std::mutex>& lock)
{
    FDraining = true;
    auto& ready = FReady;
    while (!FCancelled && !FTaken.empty() && FTaken.front()->Done) {
        while (!FTaken.empty() && FTaken.front()->Done) {
            ready.push_back(std::move(FTaken.front()));
            FTaken.pop_front();
        }
        // A waiting source is woken once a quarter of the room is free, not
        // for every job: it then hands on batches, not one file per wake-up.
        const bool sourceWaits = FSourcesWaiting > 0 && FSpecs.size() + FTaken.size() <= FCapacity - FCapacity / 4;
        lock.unlock();
        if (sourceWaits) {
            FSpaceFree.notify_one();
        }
        // Only the draining thread gets here, so the sink sees jobs one at
        // a time and in order; others finishing meanwhile leave theirs.
        for (auto& done : ready) {
            // Once cancelled, nothing more reaches the sink, whose owner
            // may be going away.
            if (FSink && !FCancelled.load()) {
                FSink(*done);
            }
            ResetHashFileInfo(*done);
        }
        lock.lock();
        // As many as are ever taken at once are worth keeping.
        for (auto& done : ready) {
            if (FSpare.size() < kMaxSpareJobs) {
                FSpare.push_back(std::move(done));
            }
        }
        ready.clear();
    }
    FDraining = false;
}

THashWorker::THashWorker(THashWorkerLinks links)
    : FLinks(std::move(links))
    , FBuffer(std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(HashBufferSize)))
{
    ResetHashResults(FResults);
}

THashWorker::~THashWorker()
{
    // Execute uses this object's fields: it must have left before they go.
    wait();
}

void THashWorker::Execute()
{
    // A first take that finds the channel already emptied by other workers
    // ends this worker quietly: there is no job to finish or report.
    if (!NextFile() && FFileName.isEmpty()) {
        return;
    }
    for (;;) {
        HashFile();
        int tag = -1;
        if (FCurrent != nullptr) {
            FCurrent->Results = std::move(FResults);
            FCurrent->Error = FCurrent->Results.Error;
            FCurrent->ErrorText = FCurrent->Results.ErrorText;
            tag = FLinks.OnJobDone ? FLinks.OnJobDone(*FCurrent) : 0;
            if (FLinks.FilesFinished != nullptr) {
                FLinks.FilesFinished->fetch_add(1, std::memory_order_relaxed);
            }
        }
        NotifyFinishedFileHash(tag);
        if (FCurrent != nullptr) {
            // The job may be drained and freed from here on.
            FLinks.Channel->Finish(FCurrent);
            FCurrent = nullptr;
        }
        if (StopRequested() || !NextFile()) {
            ReportHeldBack();
            return;
        }
    }
}

bool THashWorker::NextFile()
{
    FCurrent = nullptr;
    PHashFileInfo job = nullptr;
    if (FLinks.Channel != nullptr) {
        job = FLinks.Channel->Take([this] { return StopRequested(); });
    }
    FCurrent = job;
    if (job == nullptr) {
        return false;
    }
    SetFileName(job->FileName);
    FMethods = job->Methods;
    return true;
}

// A name as a digest gives it: a relative one from the base folder when
// there is one.
static TReadFile::TOpenResult OpenNameIn(TReadFile& file, const TJobFolder* base, const QString& name)
{
    if (base == nullptr) {
        return file.OpenExisting(name);
    }
#ifdef Q_OS_WIN
    const bool rooted = name.startsWith(u'\\') || name.startsWith(u'/') || (name.size() > 1 && name.at(1) == u':');
    return file.OpenExisting(rooted ? name : base->Path() + u'\\' + name);
#else
    return file.OpenExistingAt(base->Handle(), name);
#endif
}

TReadFile::TOpenResult THashWorker::OpenJobFile(TReadFile& file)
{
#ifndef Q_OS_WIN
    if (FCurrent != nullptr && FCurrent->Listed) {
        const int folder = FCurrent->Folder ? FCurrent->Folder->Handle() : AT_FDCWD;
        const QStringView name = FCurrent->Folder ? QStringView(FFileName).right(FCurrent->LeafLength) : FFileName;
        // Into the worker's own buffer: a file's name needs no allocation.
        FNameBytes.resize(0);
        AppendUtf8Escaped(FNameBytes, name);
        return file.OpenListedAt(folder, FNameBytes);
    }
#endif
    const TJobFolder* base = FLinks.Channel != nullptr ? FLinks.Channel->BaseFolder() : nullptr;
    TReadFile::TOpenResult opened = OpenNameIn(file, base, FFileName);
    if (opened == TReadFile::TOpenResult::NoFile && FCurrent != nullptr) {
        opened = OpenOtherReading(file, base, *FCurrent);
    }
    return opened;
}

static int InitAll(hash::THashHandle* handles, hash::THashMethods methods)
{
    int code = hash::HASH_OK;
    for (int m = 0; m < hash::HashMethodCount && code == hash::HASH_OK; ++m) {
        if (hash::HasMethod(methods, m)) {
            code = hash::HashInit(&handles[m], hash::HashMethodType(m));
        }
    }
    return code;
}

static int UpdateAll(
    hash::THashHandle* handles, hash::THashMethods methods, const std::uint8_t* data, std::int64_t count)
{
    int code = hash::HASH_OK;
    for (int m = 0; m < hash::HashMethodCount && code == hash::HASH_OK; ++m) {
        if (hash::HasMethod(methods, m)) {
            code = hash::HashUpdate(&handles[m], data, static_cast<std::int32_t>(count));
        }
    }
    return code;
}

// Each chosen method's digest as text into results, unless the run is
// stopping; false, with the error text, when the engine failed.
static bool TakeDigests(
    hash::THashHandle* handles, hash::THashMethods methods, int& code, bool stopping, THashResultsRec& results)
{
    if (code == hash::HASH_OK) {
        std::string text;
        for (int m = 0; m < hash::HashMethodCount && code == hash::HASH_OK; ++m) {
            if (hash::HasMethod(methods, m)) {
                code = hash::HashFinal(&handles[m], text);
                if (code == hash::HASH_OK && !stopping) {
                    // Hex digits: Latin-1 converts faster than UTF-8.
                    results.Digests[m] = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
                }
            }
        }
    }
    if (code == hash::HASH_OK) {
        return true;
    }
    // No digest is shown for a file the engine failed on.
    for (QString& digest : results.Digests) {
        digest.clear();
    }
    // The engine fails only for want of memory: no fault of the file, so
    // the run, not this file, has failed.
    if (code == hash::HASH_NO_CONTEXT) {
        throw std::bad_alloc();
    }
    results.Error = TFileError::EngineError;
    results.ErrorText = QStringLiteral("Error %1").arg(code);
    return false;
}

void THashWorker::HashFile()
{
    // FResults was reset when the job's name was set (SetFileName).
    ReturnValue = 0;

    TReadFile file;
    const TReadFile::TOpenResult opened = OpenJobFile(file);
    if (opened != TReadFile::TOpenResult::Opened) {
        // A name that opens nothing is not the file's; one that exists but
        // cannot be read is.
        if (opened != TReadFile::TOpenResult::NoFile && opened != TReadFile::TOpenResult::NotRegular) {
            FResults.FileName = FFileName;
        }
        if (opened == TReadFile::TOpenResult::OutOfMemory) {
            throw std::bad_alloc(); // the run's failure, not the file's
        }
        FResults.Error = FileErrorOfOpen(opened);
        FResults.ErrorText = FileErrorText(FResults.Error);
        ReturnValue = FileFailedReturnValue;
        return;
    }
    FResults.FileName = FFileName;

    std::array<hash::THashHandle, hash::HashMethodCount> handles;
    int code = InitAll(handles.data(), FMethods);

    // The size taken once bounds the loop, so a file that grows while it is
    // read is hashed as it was when hashing began; one the kernel makes up
    // as it is read has no such size and is read to its end.
    const bool toEnd = file.ReadsToEnd();
    const bool sizeUnknown = FCurrent != nullptr && FCurrent->FileSize < 0;
    std::int64_t size = toEnd ? 0 : file.Size();
    bool readFailed = file.Size() < 0;
    if (FCurrent != nullptr && FCurrent->FileSize < 0 && size >= 0 && !toEnd) {
        FCurrent->FileSize = size;
        if (FLinks.Channel != nullptr) {
            FLinks.Channel->Bytes.fetch_add(size, std::memory_order_relaxed);
        }
    }
    std::int64_t position = 0;
    while (!readFailed && (toEnd || position < size) && code == hash::HASH_OK && !StopRequested()) {
        std::int64_t count = toEnd ? HashBufferSize : std::min(HashBufferSize, size - position);
        NotifyProgress(toEnd ? 0 : count, position, size);
        const std::int64_t got = file.Read(FBuffer.get(), count);
        if (toEnd && got >= 0) {
            if (got == 0) {
                break;
            }
            count = got;
            size += got;
            if (FLinks.Channel != nullptr && sizeUnknown) {
                FLinks.Channel->Bytes.fetch_add(got, std::memory_order_relaxed);
            }
        } else if (got != count) {
            // A short read means the file shrank or the device failed: the
            // bytes hashed so far are no digest of the file.
            readFailed = true;
            break;
        }
        code = UpdateAll(handles.data(), FMethods, FBuffer.get(), count);
        position += count;
        if (FLinks.BytesHashed != nullptr) {
            FLinks.BytesHashed->fetch_add(count, std::memory_order_relaxed);
        }
    }

    if (readFailed) {
        FResults.Error = TFileError::ReadError;
        FResults.ErrorText = FileErrorText(FResults.Error);
        ReturnValue = FileFailedReturnValue;
        return;
    }

    const bool taken = TakeDigests(handles.data(), FMethods, code, StopRequested(), FResults);
    ReturnValue = code;
    if (!taken) {
        return;
    }
    if (!StopRequested()) {
        FResults.Valid = true;
        if (toEnd && FCurrent != nullptr) {
            FCurrent->FileSize = size;
        }
        NotifyProgress(0, size, size);
    }
}

TReadFile::TOpenResult THashWorker::OpenOtherReading(TReadFile& file, const TJobFolder* base, const THashFileInfo& job)
{
    TReadFile::TOpenResult opened = TReadFile::TOpenResult::NoFile;
    if (!job.AlternativeName.isEmpty()) {
        opened = OpenNameIn(file, base, job.AlternativeName);
    }
#ifndef Q_OS_WIN
    for (const QString& name : {job.FileName, job.AlternativeName}) {
        if (opened == TReadFile::TOpenResult::NoFile && job.WindowsSeparators && name.contains(u'\\')) {
            opened = OpenNameIn(file, base, QString(name).replace(u'\\', u'/'));
        }
    }
#endif
    return opened;
}

void THashWorker::SetFileName(const QString& path)
{
    ResetHashResults(FResults);
    FFileName = path;
}

void THashWorker::NotifyProgress(std::int64_t count, std::int64_t position, std::int64_t size)
{
    if (!FLinks.OnProgress) {
        return;
    }
    if (FLinks.ProgressIntervalMs > 0) {
        FPendingCount += count;
        FPendingPosition = position;
        FPendingSize = size;
        FStepPending = true;
        if (ReportDue()) {
            ReportHeldBack();
        }
        return;
    }
    struct {
        std::int64_t Count, Position, Size;
    } step{count, position, size};
    // Two pointers: small enough for std::function to keep without allocating.
    Synchronize([this, &step] { FLinks.OnProgress(this, step.Position, step.Size, step.Count); });
}

void THashWorker::NotifyFinishedFileHash(int tag)
{
    if (!FLinks.OnFinished) {
        return;
    }
    if (FLinks.ProgressIntervalMs > 0) {
        FUnreportedTags.push_back(tag);
        if (ReportDue()) {
            ReportHeldBack();
        }
        return;
    }
    FFinishedTag = tag;
    Synchronize([this] { FLinks.OnFinished(this); });
}

bool THashWorker::ReportDue() const
{
    return !FLastReport
        || std::chrono::steady_clock::now() - *FLastReport >= std::chrono::milliseconds(FLinks.ProgressIntervalMs);
}

void THashWorker::ReportHeldBack()
{
    if (!FStepPending && FUnreportedTags.empty()) {
        return;
    }
    FLastReport = std::chrono::steady_clock::now();
    const bool step = FStepPending;
    FStepPending = false;
    Synchronize([this, step] {
        if (step && FLinks.OnProgress) {
            FLinks.OnProgress(this, FPendingPosition, FPendingSize, FPendingCount);
        }
        for (const int tag : FUnreportedTags) {
            FFinishedTag = tag;
            if (FLinks.OnFinished) {
                FLinks.OnFinished(this);
            }
        }
    });
    FPendingCount = 0;
    FUnreportedTags.clear();
}

} // namespace corva
