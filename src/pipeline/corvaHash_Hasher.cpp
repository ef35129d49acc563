/*
 * Worker threads that turn file jobs into digests, and the feed that can hand them those jobs
 * while a source is still adding more. A source pushes jobs and then closes the feed; each worker
 * takes a job, reads the file in blocks, passes every block to all the selected hash methods,
 * writes the outcome into the job and reports it. A worker can instead draw on a plain queue, or
 * hash a single named file when it has no queue. Results gather in the thread's own record first,
 * which is reused for the next file, so they must be copied out before the next job is taken.
 */
#include "corvaHash_Hasher.h"

#include "hash/CryptoAPI.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <chrono>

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
    results.ErrorText.clear();
    results.FileName.clear();
}

// The entries are reset in place and the list keeps its length, so what remains is a list of empty
// pointers.
void FreeHashFileInfoList(THashFileInfoList& list)
{
    for (auto& job : list) {
        job.reset();
    }
}

void TJobFeed::Push(PHashFileInfo job)
{
    // These are running totals that Take does not lower. FileSize is read before queuing, because
    // a worker may take the job as soon as it is in the queue.
    Files.fetch_add(1, std::memory_order_relaxed);
    Bytes.fetch_add(job->FileSize, std::memory_order_relaxed);
    {
        const std::scoped_lock lock(QueueLock);
        FQueue.push_back(job);
    }
    FChanged.notify_one();
}

void TJobFeed::Close()
{
    {
        const std::scoped_lock lock(QueueLock);
        FClosed = true;
    }
    // Every waiting worker has to learn of the end, whereas a single new job needs only one of
    // them.
    FChanged.notify_all();
}

PHashFileInfo TJobFeed::Take(const std::function<bool()>& stop)
{
    std::unique_lock lock(QueueLock);
    while (FQueue.empty() && !FClosed) {
        // The predicate is called with QueueLock held, so it must be quick and must not call back
        // into the feed.
        if (stop()) {
            return nullptr;
        }
        // A bounded wait, so that a termination request is seen soon.
        FChanged.wait_for(lock, std::chrono::milliseconds(20));
    }
    // Closing does not discard what is queued: with three jobs left, three more takes succeed and
    // the fourth gives null. A stop request does win over waiting jobs.
    if (FQueue.empty() || stop()) {
        return nullptr;
    }
    const PHashFileInfo job = FQueue.front();
    FQueue.pop_front();
    return job;
}

TCorvaHashThread::TCorvaHashThread(hash::THashMethods methods, TOnHashProgress onProgress)
    : FMethods(methods)
    , FOnProgress(std::move(onProgress))
    , FBuffer(std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(HashBufferSize)))
{
    ResetHashResults(FResults);
}

TCorvaHashThread::~TCorvaHashThread()
{
    // Execute uses this object's fields: it must have left before they go.
    wait();
}

void TCorvaHashThread::Execute()
{
    // A first take that finds the queue already emptied by other workers
    // ends this worker quietly: there is no job to finish or report.
    if (!NextFile() && FFileName.isEmpty()) {
        return;
    }
    for (;;) {
        HashFile();
        // Without a job, the results stay in the thread's own record for the finish callback to
        // read.
        if (FCurrent != nullptr) {
            FCurrent->Results = FResults;
            FCurrent->ErrorText = GetErrorText();
            FCurrent->Done = true;
            if (FFilesFinished != nullptr) {
                FFilesFinished->fetch_add(1, std::memory_order_relaxed);
            }
        }
        NotifyFinishedFileHash();
        if (Terminated() || !NextFile()) {
            return;
        }
    }
}

bool TCorvaHashThread::NextFile()
{
    if (FQueue == nullptr) {
        return false;
    }
    FCurrent = nullptr;
    PHashFileInfo job = nullptr;
    if (FFeed != nullptr) {
        job = FFeed->Take([this] { return Terminated(); });
    } else {
        // The empty test and the removal share one lock, so the front job cannot vanish between
        // them.
        const std::scoped_lock lock(QueueLock);
        if (!FQueue->empty()) {
            job = FQueue->front();
            FQueue->pop_front();
        }
    }
    FCurrent = job;
    if (job == nullptr) {
        return false;
    }
    SetFileName(job->FileName);
    FMethods = job->Methods;
    return true;
}

void TCorvaHashThread::HashFile()
{
    ReturnValue = 0;
    // Bytes held back from a file that ended early must not be added to the next file's progress.
    FPendingCount = 0;
    ResetHashResults(FResults);

    TReadFile file;
    TReadFile::TOpenResult opened = file.OpenExisting(FFileName);
    // Only a missing file leads to other spellings of the name; a denied one is reported as it is.
    if (opened == TReadFile::TOpenResult::NoFile && FCurrent != nullptr) {
        opened = OpenOtherReading(file, *FCurrent);
    }
    if (opened == TReadFile::TOpenResult::NoFile) {
        FResults.ErrorText = FileDoesNotExistText;
        ReturnValue = 5;
        return;
    }
    FResults.FileName = FFileName;
    if (opened == TReadFile::TOpenResult::Denied) {
        FResults.ErrorText = FileAccessDeniedText;
        ReturnValue = 5;
        return;
    }

    std::array<hash::THashHandle, hash::HashMethodCount> handles;
    int code = hash::HASH_OK;
    // The first error code ends this loop and keeps the later hashing loops from running.
    for (int m = 0; m < hash::HashMethodCount && code == hash::HASH_OK; ++m) {
        if (hash::HasMethod(FMethods, m)) {
            code = hash::HashInit(&handles[m], hash::HashMethodType(m));
        }
    }

    // The size taken once bounds the loop, so a file that grows while it is
    // read is hashed as it was when hashing began.
    const std::int64_t size = file.Size();
    bool readFailed = size < 0;
    std::int64_t position = 0;
    while (!readFailed && position < size && code == hash::HASH_OK && !Terminated()) {
        const std::int64_t count = std::min(HashBufferSize, size - position);
        // Reported before the read, with the block's starting position. For a file of two and a
        // half buffers, the positions are 0, 1 and 2 buffers, then the closing call at the full
        // size with count 0.
        NotifyProgress(count, position, size);
        // A short read means the file shrank or the device failed: the
        // bytes hashed so far are no digest of the file.
        if (file.Read(FBuffer.get(), count) != count) {
            readFailed = true;
            break;
        }
        for (int m = 0; m < hash::HashMethodCount && code == hash::HASH_OK; ++m) {
            if (hash::HasMethod(FMethods, m)) {
                code = hash::HashUpdate(&handles[m], FBuffer.get(), static_cast<std::int32_t>(count));
            }
        }
        position += count;
        if (FBytesHashed != nullptr) {
            FBytesHashed->fetch_add(count, std::memory_order_relaxed);
        }
    }

    if (readFailed) {
        FResults.ErrorText = FileReadErrorText;
        ReturnValue = 5;
        return;
    }

    if (code == hash::HASH_OK) {
        std::string text;
        for (int m = 0; m < hash::HashMethodCount && code == hash::HASH_OK; ++m) {
            if (hash::HasMethod(FMethods, m)) {
                code = hash::HashFinal(&handles[m], text);
                // A stop leaves the read loop early with the code still good, so a digest of part
                // of the file could otherwise be stored here.
                if (code == hash::HASH_OK && !Terminated()) {
                    FResults.Digests[m] = QString::fromStdString(text);
                }
            }
        }
    }
    ReturnValue = code;
    if (code != hash::HASH_OK) {
        // No digest is shown for a file the engine failed on.
        for (QString& digest : FResults.Digests) {
            digest.clear();
        }
        FResults.ErrorText = QStringLiteral("Error %1").arg(code);
        return;
    }
    if (!Terminated()) {
        // An empty file also gets here, its digests made from no input.
        FResults.Valid = true;
        NotifyProgress(0, size, size);
    }
}

// Tries the alternative name as given, then, outside Windows, both names with backslashes turned
// into slashes, so "a\b.txt" is sought as "a/b.txt". The first result other than NoFile, even a
// denial, ends the search.
TReadFile::TOpenResult TCorvaHashThread::OpenOtherReading(TReadFile& file, const THashFileInfo& job)
{
    TReadFile::TOpenResult opened = TReadFile::TOpenResult::NoFile;
    if (!job.AlternativeName.isEmpty()) {
        opened = file.OpenExisting(job.AlternativeName);
    }
#ifndef Q_OS_WIN
    for (const QString& name : {job.FileName, job.AlternativeName}) {
        if (opened == TReadFile::TOpenResult::NoFile && job.WindowsSeparators && name.contains(u'\\')) {
            opened = file.OpenExisting(QString(name).replace(u'\\', u'/'));
        }
    }
#endif
    return opened;
}

void TCorvaHashThread::SetFileName(const QString& path)
{
    ResetHashResults(FResults);
    FFileName = path;
}

void TCorvaHashThread::NotifyProgress(std::int64_t count, std::int64_t position, std::int64_t size)
{
    if (!FOnProgress) {
        return;
    }
    if (FProgressIntervalMs > 0) {
        count += FPendingCount;
        FPendingCount = 0;
        const auto now = std::chrono::steady_clock::now();
        // The first and last steps are reported whatever the interval. Between them, early steps
        // are saved up: 5 bytes held back and then 7 when due are reported as 12.
        const bool inside = position != 0 && position != size;
        if (inside && now - FLastReport < std::chrono::milliseconds(FProgressIntervalMs)) {
            FPendingCount = count;
            return;
        }
        FLastReport = now;
    }
    struct {
        std::int64_t Count, Position, Size;
    } step{count, position, size};
    // Two pointers: small enough for std::function to keep without allocating.
    Synchronize([this, &step] { FOnProgress(this, step.Position, step.Size, step.Count); });
}

void TCorvaHashThread::NotifyFinishedFileHash()
{
    if (FOnFinished) {
        Synchronize([this] { FOnFinished(this); });
    }
}

} // namespace corva
