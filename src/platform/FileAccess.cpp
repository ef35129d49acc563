#include "FileAccess.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corva {

namespace {

// No file name holds a NUL; the system would stop reading the name there and
// find another file (a digest line "x *a.txt<NUL>junk" must not test a.txt).
bool IsUsablePath(const QString& path)
{
    return !path.isEmpty() && !path.contains(QChar(0));
}

} // namespace

#ifndef Q_OS_WIN
namespace {

bool StatMode(const QString& path, mode_t& mode)
{
    struct stat st {};
    if (!IsUsablePath(path) || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    mode = st.st_mode;
    return true;
}

} // namespace
#endif

bool FileExists(const QString& path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return IsUsablePath(path) && info.exists() && info.isFile();
#else
    mode_t mode = 0;
    return StatMode(path, mode) && S_ISREG(mode);
#endif
}

bool DirectoryExists(const QString& path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return IsUsablePath(path) && info.isDir();
#else
    mode_t mode = 0;
    return StatMode(path, mode) && S_ISDIR(mode);
#endif
}

TReadFile::~TReadFile()
{
    Close();
}

#ifdef Q_OS_WIN

bool TReadFile::Open(const QString& path)
{
    Close();
    if (!IsUsablePath(path)) {
        return false;
    }
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ, FILE_SHARE_READ, nullptr,
        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return false;
    }
    FSize = size.QuadPart;
    FHandle = reinterpret_cast<std::intptr_t>(h);
    return true;
}

TReadFile::TOpenResult TReadFile::OpenExisting(const QString& path)
{
    if (!FileExists(path)) {
        return TOpenResult::NoFile;
    }
    return Open(path) ? TOpenResult::Opened : TOpenResult::Denied;
}

void TReadFile::Close()
{
    if (FHandle >= 0) {
        CloseHandle(reinterpret_cast<HANDLE>(FHandle));
        FHandle = -1;
    }
}

std::int64_t TReadFile::Read(void* buffer, std::int64_t count)
{
    auto* out = static_cast<char*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        DWORD got = 0;
        const auto want = static_cast<DWORD>(std::min<std::int64_t>(count - total, 1 << 30));
        if (!ReadFile(reinterpret_cast<HANDLE>(FHandle), out + total, want, &got, nullptr)) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    return total;
}

#else

bool TReadFile::Open(const QString& path)
{
    return OpenExisting(path) == TOpenResult::Opened;
}

TReadFile::TOpenResult TReadFile::OpenExisting(const QString& path)
{
    Close();
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (!IsUsablePath(path) || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return TOpenResult::NoFile;
    }
    // O_NONBLOCK: a FIFO swapped in since the test must not block the open.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return TOpenResult::Denied;
    }
    FSize = static_cast<std::int64_t>(st.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
    if (FSize >= (1 << 20)) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
#endif
    FHandle = fd;
    return TOpenResult::Opened;
}

void TReadFile::Close()
{
    if (FHandle >= 0) {
        ::close(static_cast<int>(FHandle));
        FHandle = -1;
    }
}

std::int64_t TReadFile::Read(void* buffer, std::int64_t count)
{
    auto* out = static_cast<char*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        const ssize_t got = ::read(static_cast<int>(FHandle), out + total, static_cast<std::size_t>(count - total));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    return total;
}

#endif

} // namespace corva
