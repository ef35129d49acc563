/*
 * Converts file names between the system's bytes and QString, and opens, reads and tests files
 * under those names. On POSIX, bytes that are not UTF-8 survive the trip: decoding turns them into
 * marked units that encoding turns back, so a name taken from the system can be handed to it
 * again. Paths given as QString are checked by IsUsablePath and encoded just before the system
 * call. A TReadFile holds one open file at a time; the POSIX opens sort failures through
 * OpenResultOfError and end in Adopt, which takes over the descriptor that Close later gives back.
 * The functions at the end report or adjust limits of the whole process.
 */
#include "FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#endif

namespace corva {

namespace {

// No file name holds a NUL; the system would stop reading the name there and
// find another file (a digest line "x *a.txt<NUL>junk" must not test a.txt).
bool IsUsablePath(const QString& path)
{
    return !path.isEmpty() && !path.contains(QChar(0));
}

// A byte that belongs to no valid UTF-8 sequence is kept as the lone low surrogate 0xDC00 + byte:
// 0xFF becomes U+DCFF. Valid UTF-8 never decodes to a lone surrogate, so the mark cannot be
// mistaken for real text. ASCII bytes are never escaped, which leaves U+DC80 to U+DCFF as the
// range in use.
constexpr char16_t kEscapeBase = 0xDC00;

} // namespace

QString DecodeUtf8Escaped(QByteArrayView bytes)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    // Never more UTF-16 units than bytes.
    QString text(size, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = begin;
    qsizetype i = 0;
    while (i < size) {
        // Mostly ASCII: eight bytes at a time while they are.
        std::uint64_t block = 0x80;
        if (size - i >= 8) {
            std::memcpy(&block, in + i, sizeof block);
        }
        // The mask holds the top bit of all eight bytes, so zero means pure ASCII. With fewer than
        // eight bytes left, block keeps its initial 0x80, the test fails and the tail is decoded
        // byte by byte, without reading past the end.
        if ((block & 0x8080808080808080ULL) == 0) {
            for (int k = 0; k < 8; ++k) {
                out[k] = in[i + k];
            }
            out += 8;
            i += 8;
            continue;
        }
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            *out++ = lead;
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t least = 0;
        // C0 and C1 could only start overlong forms, and F5 upward would exceed U+10FFFF. They
        // match no branch, nor do stray continuation bytes 80 to BF; length stays 0 and the byte
        // is escaped below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        }
        // The length is checked before the loop, so a sequence cut off at the end of the input is
        // never read beyond it.
        bool valid = length > 0 && size - i >= length;
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = in[i + k];
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // The least value refuses overlong forms: E0 80 AF gives 0x2F, below 0x800. Encoded
        // surrogates are refused as well: ED B2 80 would give U+DC80, which encoding would write
        // as the single byte 80. Escaped as three separate bytes, it comes back unchanged.
        valid = valid && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            // The rest of a broken sequence gets its own turn: a byte that
            // starts a valid one is decoded as such.
            *out++ = static_cast<char16_t>(kEscapeBase + lead);
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
        } else {
            *out++ = static_cast<char16_t>(code);
        }
        i += length;
    }
    text.truncate(out - begin);
    return text;
}

QByteArray EncodeUtf8Escaped(QStringView text)
{
    QByteArray bytes;
    AppendUtf8Escaped(bytes, text);
    return bytes;
}

// Undoes DecodeUtf8Escaped: whatever bytes were decoded come out the same. The reverse does not
// hold for every text, since escapes placed side by side may form a valid sequence: U+DCC3 U+DCA9
// is written as C3 A9, which decodes as one letter.
void AppendUtf8Escaped(QByteArray& bytes, QStringView text)
{
    const qsizetype size = text.size();
    const qsizetype start = bytes.size();
    // Grown by doubling, for callers that add line after line.
    if (bytes.capacity() < start + size * 3) {
        bytes.reserve(std::max(start + size * 3, 2 * bytes.capacity()));
    }
    // Three bytes per unit is the upper bound: a surrogate pair needs four bytes but takes two
    // units. The surplus is cut off at the end. The pointers are taken after this call because it
    // may move the data.
    bytes.resize(start + size * 3);
    auto* const begin = reinterpret_cast<unsigned char*>(bytes.data());
    unsigned char* out = begin + start;
    const auto put3 = [&out](char32_t code) {
        *out++ = static_cast<unsigned char>(0xE0 | (code >> 12));
        *out++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
    };
    const char16_t* const units = text.utf16();
    qsizetype i = 0;
    // Names are mostly ASCII: eight units at a time while they are.
    for (; i + 8 <= size; i += 8) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::memcpy(&low, units + i, sizeof low);
        std::memcpy(&high, units + i + 4, sizeof high);
        // A bit above 0x7F in any of the eight units ends this loop for good; the rest of the
        // text, ASCII or not, goes unit by unit.
        if (((low | high) & 0xFF80FF80FF80FF80ULL) != 0) {
            break;
        }
        for (int k = 0; k < 8; ++k) {
            out[k] = static_cast<unsigned char>(units[i + k]);
        }
        out += 8;
    }
    for (; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            *out++ = static_cast<unsigned char>(unit);
        } else if (unit < 0x800) {
            *out++ = static_cast<unsigned char>(0xC0 | (unit >> 6));
            *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t code = QChar::surrogateToUcs4(unit, units[i + 1]);
            // Steps over the low half, which could otherwise get a turn of its own and be taken
            // for an escaped byte, as the DC80 of D800 DC80 would. A traced pair: D83D DE00 is
            // U+1F600 and becomes F0 9F 98 80.
            ++i;
            *out++ = static_cast<unsigned char>(0xF0 | (code >> 18));
            *out++ = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            *out++ = static_cast<unsigned char>(unit - kEscapeBase);
        } else if (QChar::isSurrogate(unit)) {
            // A surrogate that is neither paired nor an escape has no UTF-8 form, so the
            // replacement character stands in and the original unit is lost.
            put3(0xFFFD);
        } else {
            put3(unit);
        }
    }
    bytes.truncate(out - begin);
}

QString DecodeFileName(QByteArrayView bytes)
{
#ifdef Q_OS_WIN
    return QFile::decodeName(bytes.toByteArray());
#else
    return DecodeUtf8Escaped(bytes);
#endif
}

QByteArray EncodeFileName(QStringView name)
{
#ifdef Q_OS_WIN
    return QFile::encodeName(name.toString());
#else
    return EncodeUtf8Escaped(name);
#endif
}

#ifndef Q_OS_WIN
namespace {

// Follows symbolic links, so a dangling link counts as missing. False covers every failure of
// stat, a folder on the way that may not be searched included; mode is then left as it was.
bool StatMode(const QString& path, mode_t& mode)
{
    struct stat st { };
    if (!IsUsablePath(path) || ::stat(EncodeFileName(path).constData(), &st) != 0) {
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

bool PathExists(const QString& path)
{
#ifdef Q_OS_WIN
    return IsUsablePath(path) && QFileInfo(path).exists();
#else
    mode_t mode = 0;
    return StatMode(path, mode);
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

QString CurrentFolder()
{
#ifdef Q_OS_WIN
    return QDir::currentPath();
#else
    // getcwd with a null buffer sizes it itself (glibc, BSD, macOS).
    char* folder = ::getcwd(nullptr, 0);
    if (folder == nullptr) {
        // getcwd fails when, for example, the working folder has been deleted; Qt's answer is used
        // then.
        return QDir::currentPath();
    }
    QString name = DecodeFileName(folder);
    std::free(folder);
    return name;
#endif
}

// The working folder belongs to the whole process: relative paths used by other threads change
// their meaning too.
bool SetCurrentFolder(const QString& path)
{
#ifdef Q_OS_WIN
    return QDir::setCurrent(path);
#else
    return IsUsablePath(path) && ::chdir(EncodeFileName(path).constData()) == 0;
#endif
}

#ifndef Q_OS_WIN
// Returns a descriptor the caller must close, or -1 with the errno value in error. An unusable
// path counts as ENOENT, without asking the system.
int OpenFolderHandle(const QString& path, int& error)
{
    error = ENOENT;
    if (!IsUsablePath(path)) {
        return -1;
    }
#ifdef O_PATH
    // Only looked up in, never read: a folder that may be entered but not
    // listed still opens, as it could be made the working folder.
    constexpr int kLookupOnly = O_PATH;
#else
    // Without O_PATH the open itself needs read permission, so a folder that may be entered but
    // not listed fails here.
    constexpr int kLookupOnly = O_RDONLY;
#endif
    const int fd = ::open(EncodeFileName(path).constData(), kLookupOnly | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // The folder's own search permission, which entering it needs and
    // opening does not: "." is looked up in it.
    if (::faccessat(fd, ".", X_OK, AT_EACCESS) != 0) {
        // Saved before close, which may overwrite errno.
        error = errno;
        ::close(fd);
        return -1;
    }
    error = 0;
    return fd;
}
#endif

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
    // Sharing only for reading: the open fails while another handle has the file open for writing,
    // and nobody can open it for writing until this handle is closed.
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ, FILE_SHARE_READ, nullptr,
        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Device names and pipes can be opened like files; only disk files are accepted.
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
    // The test and the open are separate steps, so any failure after the test counts as Denied,
    // even if the file has vanished in between.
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
        // ReadFile takes a 32-bit count, so larger requests go in pieces of at most 1 GiB.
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

// Sorts errno values into the reasons a caller can tell apart. ENOTDIR counts as NoFile because a
// path that leads through a plain file names nothing. ENXIO is what opening a socket gives. Values
// not listed, such as EIO, become Failed.
TReadFile::TOpenResult OpenResultOfError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return TReadFile::TOpenResult::NoFile;
    case EACCES:
    case EPERM:
        return TReadFile::TOpenResult::Denied;
    case ENAMETOOLONG:
        return TReadFile::TOpenResult::NameTooLong;
    case ELOOP:
        return TReadFile::TOpenResult::LinkLoop;
    case EMFILE:
    case ENFILE:
        return TReadFile::TOpenResult::TooManyOpen;
    case ENOMEM:
        return TReadFile::TOpenResult::OutOfMemory;
    case EISDIR:
    case ENXIO:
    case ENODEV:
        return TReadFile::TOpenResult::NotRegular;
    default:
        return TReadFile::TOpenResult::Failed;
    }
}

TReadFile::TOpenResult TReadFile::OpenExisting(const QString& path)
{
    return OpenExistingAt(AT_FDCWD, path);
}

// A relative path is looked up from dirFd, an absolute one ignores it. The type is tested before
// the open because merely opening a device can have effects.
TReadFile::TOpenResult TReadFile::OpenExistingAt(int dirFd, const QString& path)
{
    Close();
    if (!IsUsablePath(path)) {
        return TOpenResult::NoFile;
    }
    struct stat st { };
    const QByteArray native = EncodeFileName(path);
    if (::fstatat(dirFd, native.constData(), &st, 0) != 0) {
        return OpenResultOfError(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return TOpenResult::NotRegular;
    }
    // O_NONBLOCK: a FIFO swapped in since the test must not block the open.
    const int fd = ::openat(dirFd, native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return OpenResultOfError(errno);
    }
    return Adopt(fd, st.st_size);
}

namespace {

// File systems whose files the kernel makes up when they are read.
bool IsMadeUpWhenRead([[maybe_unused]] int fd)
{
#ifdef Q_OS_LINUX
    struct statfs fs { };
    if (::fstatfs(fd, &fs) != 0) {
        return false;
    }
    // Their magic numbers, as <linux/magic.h> has them.
    constexpr unsigned long kMadeUp[] = {
        0x9fa0, // procfs
        0x62656572, // sysfs
        0x64626720, // debugfs
        0x74726163, // tracefs
        0x73636673, // securityfs
        0x27e0eb, // cgroup
        0x63677270, // cgroup2
        0x62656570, // configfs
        0x6165676c, // pstore
        0xde5e81e4, // efivarfs
        0xcafe4a11, // bpf
    };
    // Where f_type is a signed 32-bit type, a number such as 0xde5e81e4 arrives negative; the cast
    // makes it equal to the table's entry again.
    const auto type = static_cast<unsigned long>(fs.f_type);
    return std::find(std::begin(kMadeUp), std::end(kMadeUp), type) != std::end(kMadeUp);
#else
    return false;
#endif
}

} // namespace

// Takes ownership of fd. Callers must have called Close before, since FHandle is overwritten
// without closing what it held.
TReadFile::TOpenResult TReadFile::Adopt(int fd, std::int64_t size)
{
    FSize = size;
    FReadsToEnd = IsMadeUpWhenRead(fd);
#ifdef POSIX_FADV_SEQUENTIAL
    // A read-ahead hint, given from 1 MiB upward so that small files are spared the extra call.
    // Length 0 means up to the end of the file; a failure is ignored, as it is only advice.
    if (FSize >= (1 << 20)) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
#endif
    FHandle = fd;
    return TOpenResult::Opened;
}

// Takes the name as raw bytes and opens it without a stat beforehand. Type and size come from the
// descriptor, so they belong to the very file that was opened.
TReadFile::TOpenResult TReadFile::OpenListedAt(int dirFd, const QByteArray& name)
{
    Close();
    if (name.isEmpty() || name.contains('\0')) {
        return TOpenResult::NoFile;
    }
    // Since the type is still unknown here, O_NONBLOCK keeps a FIFO from blocking the open and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return OpenResultOfError(errno);
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TOpenResult::NotRegular;
    }
    return Adopt(fd, st.st_size);
}

void TReadFile::Close()
{
    if (FHandle >= 0) {
        ::close(static_cast<int>(FHandle));
        // Makes a second Close, such as the destructor's, do nothing; the number may by then
        // belong to another open file.
        FHandle = -1;
    }
    FReadsToEnd = false;
}

// Loops because read may return less than asked. A result below count therefore means the end of
// the file: with 262114 asked each time, a file of 300000 bytes gives 262114, then 37886, then 0.
// An error gives -1 even if some bytes have already reached the buffer.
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

int FreeFileDescriptors()
{
    constexpr int kPlenty = 1 << 20;
#ifdef Q_OS_WIN
    return kPlenty;
#else
    struct rlimit limit { };
    // Counting the open ones costs a call per number below the limit, worth
    // it only where the limit is near.
    constexpr rlim_t kFarOff = 4096;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kFarOff) {
        return kPlenty;
    }
    const int count = static_cast<int>(limit.rlim_cur);
    int free = 0;
    for (int fd = 0; fd < count; ++fd) {
        // F_GETFD changes nothing and fails with EBADF exactly for numbers not in use. The tally
        // is a snapshot: other threads may open or close files while it runs.
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            ++free;
        }
    }
    return free;
#endif
}

void IgnoreFileSizeLimitSignal()
{
#ifdef SIGXFSZ
    // By default this signal ends the program when a write passes the file size limit. Ignored,
    // the write fails with EFBIG instead and can be handled as an error.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// The soft limit, which is the one that applies; -1 when it is unlimited or cannot be told.
std::int64_t OpenFileLimit()
{
#ifdef Q_OS_WIN
    return -1;
#else
    struct rlimit limit { };
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return -1;
    }
    return static_cast<std::int64_t>(limit.rlim_cur);
#endif
}

} // namespace corva
