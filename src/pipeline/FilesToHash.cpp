#include "FilesToHash.h"

#include "formats/DigestFormat.h"
#include "platform/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corva {

namespace {

// Workers fed by a source wait for its end, also when it fails.
struct TCloseChannel {
    explicit TCloseChannel(TJobChannel* channel)
        : Channel(channel)
    {
    }
    TJobChannel* Channel;
    TCloseChannel(const TCloseChannel&) = delete;
    TCloseChannel& operator=(const TCloseChannel&) = delete;
    ~TCloseChannel()
    {
        if (Channel != nullptr) {
            Channel->Close();
        }
    }
};

// Files handed to the channel at once: few enough that workers start soon.
constexpr std::size_t kBatchFiles = 64;

bool MatchWildcard(const QChar* name, qsizetype nameLength, const QChar* mask, qsizetype maskLength)
{
    // Iterative matcher with a single backtrack point for the last "*".
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < nameLength) {
        if (m < maskLength && (mask[m] == QLatin1Char('?') || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < maskLength && mask[m] == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < maskLength && mask[m] == QLatin1Char('*')) {
        ++m;
    }
    return m == maskLength;
}

} // namespace

bool MatchesMask(const QString& name, const QString& mask)
{
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*")) {
        return true;
    }
    return MatchWildcard(name.constData(), name.size(), mask.constData(), mask.size());
}

TFilesToHashFromPathsThread::TFilesToHashFromPathsThread(
    THashFileInfoList* list, const QString& path, const TMaskStrings& masks, bool recurse)
    : Masks(masks)
    , Path(path)
    , Recurse(recurse)
    , List(list)
{
}

void TFilesToHashFromPathsThread::Execute()
{
    const TCloseChannel closeChannel{Channel};
    FileCount = 0;
    // The failure is noted before the channel closes: a run must never take
    // a listing cut short for a complete one.
    try {
        if (OnProgress) {
            NotifyProgress();
        }
        if (VisitFolder(Path)) {
            Flush();
        }
        FBatch.clear();
        if (OnProgress) {
            NotifyProgress();
        }
    } catch (...) {
        NoteFailure();
    }
}

void TFilesToHashFromPathsThread::NotifyProgress()
{
    const std::int64_t count = FileCount;
    Synchronize([this, count] { OnProgress(count); });
}

bool TFilesToHashFromPathsThread::AddFile(
    const QString& folder, const QString& name, std::int64_t size, const std::shared_ptr<TJobFolder>& openFolder)
{
    QString path;
    path.reserve(folder.size() + name.size());
    path.append(folder).append(name);
    if (Skip && Skip(path)) {
        return true;
    }
    ++FileCount;
    if (OnProgress && ProgressStep > 0 && FileCount % ProgressStep == 0) {
        NotifyProgress();
    }
    if (Channel == nullptr) {
        auto job = NewHashFileInfo();
        job->FileName = std::move(path);
        job->FileSize = size;
        List->push_back(std::move(job));
        return true;
    }
    TJobSpec& spec = FBatch.emplace_back();
    spec.FileName = std::move(path);
    spec.FileSize = size;
    spec.Methods = Methods;
    spec.Listed = true;
    if (openFolder) {
        spec.Folder = openFolder;
        spec.LeafLength = static_cast<std::int32_t>(name.size());
    }
    return FBatch.size() < kBatchFiles || Flush();
}

bool TFilesToHashFromPathsThread::Flush()
{
    return Channel == nullptr || Channel->Push(FBatch);
}

#ifdef Q_OS_WIN

bool TFilesToHashFromPathsThread::VisitFolder(QString folder)
{
    if (StopRequested()) {
        return false;
    }
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('\\');
    }
    const QDir dir(folder);
    // Every file, matched below as on POSIX: QDir's own filter reads "*.*"
    // as needing a dot and would leave out names without an extension.
    const QFileInfoList files
        = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& mask : Masks) {
        if (StopRequested()) {
            return false;
        }
        for (const QFileInfo& info : files) {
            if (StopRequested()) {
                return false;
            }
            if (MatchesMask(info.fileName(), mask)) {
                if (!AddFile(folder, info.fileName(), info.size())) {
                    return false;
                }
            }
        }
    }
    if (Recurse) {
        const QFileInfoList dirs = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : dirs) {
            if (StopRequested()) {
                return false;
            }
            // Junctions and directory links are never followed.
            if (info.isSymLink() || info.isJunction()) {
                continue;
            }
            if (!VisitFolder(folder + info.fileName())) {
                return false;
            }
        }
    }
    return true;
}

#else

namespace {

struct TEntry {
    // Most names fit the string's own room, with no allocation.
    std::string Name;
    bool IsDir = false;
    bool IsFile = false;
    std::int64_t Size = 0;
};

// The entries of one folder in name order, so that a tree lists the same way
// on every file system. Directory links are never followed (no loops, no
// escaping the tree); file links count as the file they name, and a dangling
// one is listed so that the run reports it. Devices, FIFOs and sockets are
// not files and are left out. complete turns false when an entry cannot be
// examined (a folder that may be listed but not searched) or reading the
// folder fails partway.
// error is then the system's error code.
int ListFolder(const QByteArray& folder, std::vector<TEntry>& entries, bool& complete, int& error, bool needSizes)
{
    complete = true;
    error = 0;
    const int dirFd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        error = errno;
        return -1;
    }
    // The folder's descriptor outlives the listing: its files open by it.
    const int listFd = ::dup(dirFd);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (dir == nullptr) {
        error = errno;
        if (listFd >= 0) {
            ::close(listFd);
        }
        ::close(dirFd);
        return -1;
    }
    bool searchable = false;
    for (;;) {
        // readdir tells a failed read from the end only through errno,
        // which the calls below change.
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (d == nullptr) {
            if (errno != 0) {
                complete = false;
                error = errno;
            }
            break;
        }
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        TEntry entry;
        entry.Name = name;
        // The listing's own type saves a lookup per entry where it suffices:
        // once one entry could be examined, so the folder may be searched.
        if (d->d_type == DT_DIR || (d->d_type == DT_REG && !needSizes && searchable)) {
            entry.IsDir = d->d_type == DT_DIR;
            entry.IsFile = d->d_type == DT_REG;
            entry.Size = -1;
            entries.push_back(std::move(entry));
            continue;
        }
        struct stat st { };
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry removed meanwhile is simply gone.
            if (errno != ENOENT) {
                complete = false;
                error = errno;
            }
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            entry.IsDir = true;
        } else if (S_ISREG(st.st_mode)) {
            entry.IsFile = true;
            entry.Size = st.st_size;
            searchable = true;
        } else if (S_ISLNK(st.st_mode)) {
            struct stat target { };
            if (::fstatat(dirFd, name, &target, 0) != 0) {
                entry.IsFile = true; // dangling: reported as missing
            } else if (S_ISREG(target.st_mode)) {
                entry.IsFile = true;
                entry.Size = target.st_size;
            } else {
                continue;
            }
        } else {
            continue;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
    return dirFd;
}

bool IsHiddenName(const std::string& name)
{
    return name.starts_with('.');
}

} // namespace

bool TFilesToHashFromPathsThread::VisitFolder(QString folder)
{
    if (StopRequested()) {
        return false;
    }
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    std::vector<TEntry> entries;
    bool complete = true;
    int error = 0;
    // A path longer than the system takes fails here too, so a tree too deep
    // to list is named, not lost.
    const int folderFd = ListFolder(EncodeFileName(folder), entries, complete, error, NeedSizes);
    if (folderFd < 0 || !complete) {
        UnreadableFolders.push_back({folder, QString::fromLocal8Bit(std::strerror(error))});
    }
    if (folderFd < 0) {
        return true; // an unreadable folder contributes nothing
    }
    // Held by the folder's jobs until the last is hashed; a few at a time.
    std::shared_ptr<TJobFolder> openFolder;
    if (OpenFolders && Channel != nullptr
        && TJobFolder::OpenCount.load(std::memory_order_relaxed) < TJobFolder::MaxOpenJobFolders) {
        openFolder = std::make_shared<TJobFolder>(folderFd);
    } else {
        ::close(folderFd);
    }
    for (const QString& mask : Masks) {
        if (StopRequested()) {
            return false;
        }
        for (const TEntry& entry : entries) {
            if (StopRequested()) {
                return false;
            }
            if (!entry.IsFile) {
                continue;
            }
            const QString name = DecodeFileName(entry.Name);
            if (MatchesMask(name, mask) && !AddFile(folder, name, entry.Size, openFolder)) {
                return false;
            }
        }
    }
    openFolder.reset();
    // The folder's files go to work before its subfolders are listed.
    if (!Flush()) {
        return false;
    }
    if (Recurse) {
        for (const TEntry& entry : entries) {
            if (StopRequested()) {
                return false;
            }
            if (entry.IsDir && !IsHiddenName(entry.Name)) {
                if (!VisitFolder(folder + DecodeFileName(entry.Name))) {
                    return false;
                }
            }
        }
    }
    return true;
}

#endif

TFilesToHashFromDigestFile::TFilesToHashFromDigestFile(THashFileInfoList* list)
    : List(list)
{
}

TFilesToHashFromDigestFile* TFilesToHashFromDigestFile::Create(
    const QString& digestFile, THashFileInfoList* list, QString* error)
{
    std::unique_ptr<TFilesToHashFromDigestFile> reader(new TFilesToHashFromDigestFile(list));
    if (!reader->FReader.Open(digestFile, error)) {
        return nullptr;
    }
    reader->FExpressions.SetNameHint(DigestNameHint(digestFile));
    return reader.release();
}

TFilesToHashFromDigestFile* TFilesToHashFromDigestFile::CreateFromStandardInput(THashFileInfoList* list, QString* error)
{
    std::unique_ptr<TFilesToHashFromDigestFile> reader(new TFilesToHashFromDigestFile(list));
    if (!reader->FReader.OpenStandardInput(error)) {
        return nullptr;
    }
    return reader.release();
}

bool TFilesToHashFromDigestFile::Hand(TJobSpec& spec, std::array<QString, hash::HashMethodCount>& digests)
{
    if (spec.FileName.isEmpty() && spec.Methods == 0) {
        return true;
    }
    for (int m = 0; m < hash::HashMethodCount; ++m) {
        if (hash::HasMethod(spec.Methods, m)) {
            AppendExpectedDigest(spec, m, std::exchange(digests[static_cast<std::size_t>(m)], QString()));
        }
    }
    bool going = true;
    if (Channel != nullptr) {
        FBatch.push_back(std::move(spec));
        if (FBatch.size() >= kBatchFiles) {
            going = Channel->Push(FBatch);
        }
    } else {
        auto job = NewHashFileInfo();
        MakeJobFromSpec(spec, *job);
        List->push_back(std::move(job));
    }
    spec = TJobSpec();
    return going;
}

void TFilesToHashFromDigestFile::Execute()
{
    const TCloseChannel closeChannel{Channel};
    // As the scanner's: a digest read in part is never taken for the whole.
    try {
        ReadLines();
    } catch (...) {
        NoteFailure();
    }
}

void TFilesToHashFromDigestFile::ReadLines()
{
    // The file of the last lines read, handed on once a line names another:
    // one file's methods may come on consecutive lines, each once.
    TJobSpec pending;
    std::array<QString, hash::HashMethodCount> digests;
    QString line;
    while (!StopRequested() && FReader.ReadLine(line)) {
        if (FReader.LastLineTooLong()) {
            ++Counts.NotRecognised;
            continue;
        }
        const TLineMatch match = FExpressions.ClassifyDigestLine(line);
        switch (match.Verdict) {
        case TLineVerdict::Comment: {
            // A folder the digest could not list, or a file it could not hash:
            // either way never verified.
            QString folder;
            QString reason;
            if (ReadFolderErrorLine(line, folder, reason)) {
                Counts.UnreadableFolders << QStringLiteral("Cannot read folder: ") + folder + QStringLiteral(": ")
                        + reason;
            } else if (IsDigestErrorLine(line)) {
                ++Counts.NotVerified;
            }
            continue;
        }
        case TLineVerdict::NotRecognised:
            ++Counts.NotRecognised;
            continue;
        case TLineVerdict::Unsupported:
            ++Counts.Unsupported;
            continue;
        case TLineVerdict::Entry:
            break;
        }
        // The name as the digest wrote it: the worker finds a name written
        // on Windows too, and the report shows it as written.
        const QString& name = match.Line.FileName;
        // A method the file has already been given, with another digest,
        // starts a job of its own: every line is tested, and one that fails
        // fails. The same digest again adds nothing to test.
        const auto slot = static_cast<std::size_t>(match.Line.Method);
        const bool repeated
            = pending.Methods != 0 && pending.FileName == name && hash::HasMethod(pending.Methods, match.Line.Method);
        if (repeated && digests[slot].compare(match.Line.Sum, Qt::CaseInsensitive) == 0) {
            continue;
        }
        if (pending.Methods == 0 || pending.FileName != name || repeated) {
            if (!Hand(pending, digests)) {
                return;
            }
            Counts.OutsideBase += IsNameOutsideBase(name) ? 1 : 0;
            pending.FileName = name;
            pending.WindowsSeparators = true;
            pending.AlternativeName = match.Line.AlternativeName;
        }
        digests[slot] = match.Line.Sum;
        pending.Methods |= hash::MethodBit(match.Line.Method);
    }
    // A digest read only in part would be a test of some of its files
    // passed off as a test of all: the run fails, naming the reason.
    if (FReader.Failed()) {
        throw std::system_error(FReader.Error(), std::generic_category(), "Cannot read the digest file");
    }
    if (!StopRequested() && Hand(pending, digests) && Channel != nullptr) {
        Channel->Push(FBatch);
    }
}

} // namespace corva
