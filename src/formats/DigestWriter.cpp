#include "formats/DigestWriter.h"

#include "platform/EmergencyExit.h"
#include "platform/FileAccess.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <new>

#ifdef Q_OS_WIN
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <io.h>
#else
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corva {

namespace {

QString DisplayNameOf(const QString& target)
{
    return target == u'-' ? QStringLiteral("standard output") : QDir::toNativeSeparators(target);
}

} // namespace

#ifdef Q_OS_WIN

namespace {

// Targets that must not be replaced through a temporary file: devices (the
// rename would replace the node, or fail).
bool WriteDirectly(const QFileInfo& info)
{
    return info.exists() && !info.isFile() && !info.isDir();
}

} // namespace

struct TDigestWriter::TImpl {
    QString Target;
    std::unique_ptr<QSaveFile> Save;
    std::unique_ptr<QFile> Direct;
    QString WriteError; // the first write failure, reported by Commit

    QFileDevice* Device() const
    {
        if (Save) {
            return Save.get();
        }
        return Direct.get();
    }
};

bool TDigestWriter::Open(const QString& target, QString* error, QString* why)
{
    Cancel();
    FImpl->Target = target;
    QString reason;
    if (target == u'-') {
        // Whatever the program printed before must come out first.
        std::fflush(stdout);
        // The lines carry their own CR LF; text mode would double the CR.
        _setmode(_fileno(stdout), _O_BINARY);
        FImpl->Direct = std::make_unique<QFile>();
        if (!FImpl->Direct->open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            reason = FImpl->Direct->errorString();
            FImpl->Direct.reset();
        }
    } else if (const QFileInfo info(target); WriteDirectly(info)) {
        FImpl->Direct = std::make_unique<QFile>(target);
        if (!FImpl->Direct->open(QIODevice::WriteOnly)) {
            reason = FImpl->Direct->errorString();
            FImpl->Direct.reset();
        }
    } else {
        FImpl->Save = std::make_unique<QSaveFile>(target);
        FImpl->Save->setDirectWriteFallback(false);
        if (!FImpl->Save->open(QIODevice::WriteOnly)) {
            reason = FImpl->Save->errorString();
            FImpl->Save.reset();
        }
    }
    if (FImpl->Device() == nullptr) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot create file \"%1\". %2").arg(DisplayNameOf(target), reason);
        }
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    }
    return true;
}

void TDigestWriter::WriteLine(const QString& text)
{
    QFileDevice* device = FImpl->Device();
    if (device == nullptr || !FImpl->WriteError.isEmpty()) {
        return;
    }
    // Names read from a file system that does not use UTF-8 go out as their
    // own bytes, so that peers comparing raw names find the file.
    const QByteArray bytes = EncodeUtf8Escaped(text) + FLineEnd;
    if (device->write(bytes) != bytes.size()) {
        FImpl->WriteError = device->errorString();
    }
}

bool TDigestWriter::Commit(QString* error)
{
    bool ok = false;
    QString reason;
    if (FImpl->Save) {
        // Lines still buffered are written here; commit() would not notice
        // if they failed (a digest smaller than the buffer on a full disk
        // would replace the old one cut short).
        if (FImpl->WriteError.isEmpty() && !FImpl->Save->flush()) {
            FImpl->WriteError = FImpl->Save->errorString();
        }
        if (!FImpl->WriteError.isEmpty()) {
            reason = FImpl->WriteError;
            FImpl->Save->cancelWriting();
            FImpl->Save->commit(); // removes the temporary file
        } else if (FImpl->Save->commit()) {
            ok = true;
        } else {
            reason = FImpl->Save->errorString();
        }
        FImpl->Save.reset();
    } else if (FImpl->Direct) {
        if (!FImpl->WriteError.isEmpty()) {
            reason = FImpl->WriteError;
        } else if (FImpl->Direct->flush()) {
            ok = true;
        } else {
            reason = FImpl->Direct->errorString();
        }
        FImpl->Direct->close();
        FImpl->Direct.reset();
    } else {
        reason = QStringLiteral("The file is not open.");
    }
    FImpl->WriteError.clear();
    if (!ok) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot write file \"%1\". %2").arg(DisplayNameOf(FImpl->Target), reason);
        }
        return false;
    }
    return true;
}

void TDigestWriter::Cancel()
{
    if (FImpl->Save) {
        FImpl->Save->cancelWriting();
        // Destroying an uncommitted save file removes its temporary file.
        FImpl->Save.reset();
    }
    if (FImpl->Direct) {
        FImpl->Direct->close();
        FImpl->Direct.reset();
    }
    FImpl->WriteError.clear();
}

#else // POSIX: names are bytes, so every call takes EncodeFileName's bytes

namespace {

// The temporary's name: a dot, the target's name cut to this many bytes (so
// that the suffix still fits in a name of 255 bytes), a dot, and this many
// letters or digits.
constexpr qsizetype kTemporaryBaseLength = 200;
constexpr qsizetype kTemporarySuffixLength = 8;

// Lines are gathered and written in steps of this size.
constexpr qsizetype kWriteStep = 64 * 1024;

QString SystemReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The folder part of a name, final slash included; empty for a bare name.
QByteArray FolderOf(const QByteArray& path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

// The target of a symbolic link, relative targets taken from the link's
// folder; false when the name is no link. The buffer grows until the target
// fits: links under /proc report no size to go by.
bool LinkTarget(const QByteArray& link, QByteArray& target)
{
    QByteArray buffer(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::readlink(link.constData(), buffer.data(), static_cast<std::size_t>(buffer.size()));
        if (got < 0) {
            return false;
        }
        if (got < buffer.size()) {
            buffer.truncate(got);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    target = buffer.startsWith('/') ? buffer : FolderOf(link) + buffer;
    return true;
}

// Whether the name stands for a descriptor the process has open
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N), following its links.
bool NamesOpenDescriptor(QByteArray path)
{
    for (int depth = 0; depth < 32; ++depth) {
        QByteArray folder = FolderOf(path);
        if (folder.isEmpty()) {
            folder = ".";
        }
        if (char* canonical = ::realpath(folder.constData(), nullptr)) {
            const bool underProc = std::strncmp(canonical, "/proc/", 6) == 0;
            std::free(canonical);
            if (underProc) {
                return true;
            }
        }
        if (!LinkTarget(path, path)) {
            return false;
        }
    }
    return false;
}

// Where a chain of symbolic links ends, whether or not a file is there yet:
// the file behind a link is replaced and the link stays.
bool FollowLinks(QByteArray& path, int& code)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info { };
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return true;
        }
        if (!LinkTarget(path, path)) {
            code = errno;
            return false;
        }
    }
    code = ELOOP;
    return false;
}

// A new, hidden file beside the final name that no one else can have opened:
// O_EXCL fails rather than take over a name that appeared meanwhile. Mode
// 0666 leaves the rest to the umask, as for any new file.
int CreateTemporary(const QByteArray& final, QByteArray& name, int& code)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray folder = FolderOf(final);
    const QByteArray base = final.mid(folder.size()).left(kTemporaryBaseLength);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray suffix(kTemporarySuffixLength, Qt::Uninitialized);
        for (char& letter : suffix) {
            letter = kLetters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kLetters - 1))];
        }
        name = folder + '.' + base + '.' + suffix;
        const int handle = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle >= 0) {
            return handle;
        }
        if (errno != EEXIST) {
            code = errno;
            return -1;
        }
    }
    code = EEXIST;
    return -1;
}

// Writes everything, through short writes, signals, and a descriptor that
// was handed over in non-blocking mode; 0 or the error.
int WriteAll(int handle, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t done = ::write(handle, data, static_cast<std::size_t>(size));
        if (done > 0) {
            data += done;
            size -= done;
        } else if (done < 0 && errno == EINTR) {
            continue;
        } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{handle, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else {
            return done < 0 ? errno : EIO;
        }
    }
    return 0;
}

// So that the rename itself survives a crash; a folder that cannot be
// synced has nothing more to give.
void SyncFolder(const QByteArray& folder) noexcept
{
    const int handle = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

} // namespace

struct TDigestWriter::TImpl {
    QString Target;
    int Handle = -1;
    bool OwnsHandle = false; // false for standard output, which stays open
    QByteArray Final; // the name a finished temporary file takes; empty when written directly
    QByteArray Temporary; // removed unless committed
    QByteArray Pending; // lines not yet written
    int WriteCode = 0; // the first write failure, reported by Commit

    int Drain()
    {
        if (WriteCode == 0 && !Pending.isEmpty()) {
            WriteCode = WriteAll(Handle, Pending.constData(), Pending.size());
        }
        // Keeps its room for the next lines.
        Pending.resize(0);
        return WriteCode;
    }

    // Closes and removes what is not committed; 0 or the close error.
    int Release()
    {
        int code = 0;
        if (Handle >= 0 && OwnsHandle && ::close(Handle) != 0 && errno != EINTR) {
            code = errno;
        }
        Handle = -1;
        OwnsHandle = false;
        if (!Temporary.isEmpty()) {
            ::unlink(Temporary.constData());
            UnregisterTemporaryFile(Temporary);
            Temporary.clear();
        }
        Final.clear();
        Pending.clear();
        WriteCode = 0;
        return code;
    }

    // 0 or the error that kept the file from opening.
    int OpenTarget()
    {
        if (Target == u'-') {
            // Whatever the program printed before must come out first.
            std::fflush(stdout);
            Handle = STDOUT_FILENO;
            return 0;
        }
        const QByteArray native = EncodeFileName(Target);
        if (native.isEmpty()) {
            return ENOENT;
        }
        // The system would stop reading the name at a NUL and find another file.
        if (native.contains('\0')) {
            return EINVAL;
        }
        struct stat info { };
        if (::stat(native.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                return EISDIR;
            }
            // Pipes and devices would be replaced by the rename (or make it
            // fail); a descriptor's name such as /dev/stdout redirected to a
            // file is appended to, so that what the shell put there stays.
            const bool regular = S_ISREG(info.st_mode);
            if (!regular || NamesOpenDescriptor(native)) {
                Handle = ::open(native.constData(), O_WRONLY | O_CLOEXEC | (regular ? O_APPEND : 0));
                OwnsHandle = Handle >= 0;
                return Handle >= 0 ? 0 : errno;
            }
        }
        int code = 0;
        QByteArray final = native;
        if (!FollowLinks(final, code)) {
            return code;
        }
        const bool replacing = ::stat(final.constData(), &info) == 0 && S_ISREG(info.st_mode);
        // A digest its owner made read-only is not replaced behind their back.
        if (replacing && ::faccessat(AT_FDCWD, final.constData(), W_OK, AT_EACCESS) != 0) {
            return errno;
        }
        QByteArray temporary;
        Handle = CreateTemporary(final, temporary, code);
        if (Handle < 0) {
            return code;
        }
        OwnsHandle = true;
        Temporary = temporary;
        // A program that has to end mid-way removes it too.
        try {
            RegisterTemporaryFile(Temporary);
        } catch (const std::bad_alloc&) {
            ::unlink(Temporary.constData());
            Temporary.clear();
            throw;
        }
        Final = final;
        if (replacing) {
            // The replacement keeps the owner where the writer may give it
            // (root), and the permissions always.
            if (::fchown(Handle, info.st_uid, info.st_gid) != 0) {
                // Not the writer's to give: the new file stays the writer's own.
            }
            if (::fchmod(Handle, info.st_mode & 07777) != 0) {
                return errno;
            }
        }
        return 0;
    }

    // 0 or the error that kept the file from its place.
    int Finish()
    {
        int code = Drain();
        if (Final.isEmpty()) {
            const int closed = Release();
            return code != 0 ? code : closed;
        }
        // File systems that cannot sync (some FUSE mounts) have nothing more to give.
        if (code == 0 && ::fsync(Handle) != 0 && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            code = errno;
        }
        // Some network file systems report a failed write only here.
        if (::close(Handle) != 0 && errno != EINTR && code == 0) {
            code = errno;
        }
        Handle = -1;
        // Nothing after the rename may fail: the new digest is in place.
        const QByteArray folder = FolderOf(Final);
        if (code == 0 && ::rename(Temporary.constData(), Final.constData()) != 0) {
            code = errno;
        }
        if (code == 0) {
            UnregisterTemporaryFile(Temporary);
            Temporary.clear();
            SyncFolder(folder);
        }
        Release();
        return code;
    }
};

bool TDigestWriter::Open(const QString& target, QString* error, QString* why)
{
    Cancel();
    FImpl->Target = target;
    const int code = FImpl->OpenTarget();
    if (code == 0) {
        return true;
    }
    FImpl->Release();
    const QString reason = SystemReason(code);
    if (error != nullptr) {
        *error = QStringLiteral("Cannot create file \"%1\". %2").arg(DisplayNameOf(target), reason);
    }
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

void TDigestWriter::WriteLine(const QString& text)
{
    if (FImpl->Handle < 0 || FImpl->WriteCode != 0) {
        return;
    }
    // Names read from a file system that does not use UTF-8 go out as their
    // own bytes, so that peers comparing raw names find the file.
    AppendUtf8Escaped(FImpl->Pending, text);
    FImpl->Pending += FLineEnd;
    if (FImpl->Pending.size() >= kWriteStep) {
        FImpl->Drain();
    }
}

bool TDigestWriter::Commit(QString* error)
{
    QString reason;
    if (FImpl->Handle < 0) {
        reason = QStringLiteral("The file is not open.");
    } else if (const int code = FImpl->Finish(); code != 0) {
        reason = SystemReason(code);
    }
    if (reason.isEmpty()) {
        return true;
    }
    if (error != nullptr) {
        *error = QStringLiteral("Cannot write file \"%1\". %2").arg(DisplayNameOf(FImpl->Target), reason);
    }
    return false;
}

void TDigestWriter::Cancel()
{
    FImpl->Release();
}

#endif

TDigestWriter::TDigestWriter()
    : FImpl(std::make_unique<TImpl>())
{
}

TDigestWriter::~TDigestWriter()
{
    Cancel();
}

bool TDigestWriter::IsTemporaryName(const QString& target, const QString& fileName)
{
#ifdef Q_OS_WIN
    Q_UNUSED(target);
    Q_UNUSED(fileName);
    return false;
#else
    const QByteArray final = EncodeFileName(target);
    const QByteArray base = final.mid(FolderOf(final).size()).left(kTemporaryBaseLength);
    const QByteArray name = EncodeFileName(fileName);
    const qsizetype stem = 1 + base.size() + 1;
    if (name.size() != stem + kTemporarySuffixLength || !name.startsWith('.') || name.mid(1, base.size()) != base
        || name.at(stem - 1) != '.') {
        return false;
    }
    return std::all_of(name.constBegin() + stem, name.constEnd(),
        [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
#endif
}

QString TDigestWriter::TemporaryPath() const
{
#ifdef Q_OS_WIN
    return {};
#else
    return FImpl->Temporary.isEmpty() ? QString() : DecodeFileName(FImpl->Temporary);
#endif
}

} // namespace corva
