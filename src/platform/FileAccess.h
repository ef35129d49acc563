// File and folder access as the hashing code needs it. Only regular files
// count as files: folders, devices, FIFOs and sockets are "no file", because
// opening a FIFO would block a worker forever.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>

namespace corva {

// UTF-8 that keeps every byte: a byte that is not part of a valid UTF-8
// sequence (overlong forms and encoded surrogates included) decodes to the
// lone surrogate U+DC80 + (byte - 0x80), and encoding turns such a lone
// surrogate back into its byte, so any byte string survives the trip through
// text unchanged. A byte-order mark is kept as a character. The reverse trip
// holds for text that came from decoding: a lone U+DC80..U+DCFF typed into a
// name becomes that single byte (so "a\uDC80" names the file "a\x80"), escaped
// bytes that happen to form valid UTF-8 read back as that character, and any
// other lone surrogate becomes U+FFFD (never an ASCII byte such as "/").
QString DecodeUtf8Escaped(QByteArrayView bytes);
QByteArray EncodeUtf8Escaped(QStringView text);
// The same, added to the end of bytes.
void AppendUtf8Escaped(QByteArray& bytes, QStringView text);

// A name as the file system stores it and back. POSIX names are bytes in no
// particular encoding, so they go through the escaping UTF-8 above and a
// listed name always opens again; on Windows these are Qt's.
QString DecodeFileName(QByteArrayView bytes);
QByteArray EncodeFileName(QStringView name);

bool FileExists(const QString& path);
bool DirectoryExists(const QString& path);
// Anything the path names, following links: a file, folder, FIFO, device.
bool PathExists(const QString& path);

// The working folder, through the name codec above (QDir's would lose the
// bytes of a folder whose name is not UTF-8).
QString CurrentFolder();
bool SetCurrentFolder(const QString& path);

#ifndef Q_OS_WIN
// A handle on a folder that relative names are then opened in (openat), so
// that no thread needs the process's working folder; -1, with the system's
// error number in error, where the folder could not be entered as the
// working folder (no search permission) or not be opened. The caller
// closes it.
int OpenFolderHandle(const QString& path, int& error);
#endif

// A file opened for reading; other programs may still read it. Closed on
// destruction.
class TReadFile {
public:
    TReadFile() = default;
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;
    ~TReadFile();

    // False for any failure, including a path that is not a regular file.
    bool Open(const QString& path);

    // Why a file did not open. NoFile: nothing has the name (or a folder on
    // its way is a file); NotRegular: it names a folder, FIFO, socket or
    // device, which is never opened; Failed: any other error of the system.
    enum class TOpenResult {
        Opened,
        NoFile,
        Denied,
        NameTooLong,
        LinkLoop,
        NotRegular,
        TooManyOpen,
        OutOfMemory,
        Failed
    };
    // The existence test and the open in one. One system call fewer than
    // FileExists and Open, which counts on trees of small files.
    TOpenResult OpenExisting(const QString& path);
#ifndef Q_OS_WIN
    // The same with a relative path taken from the open folder dirFd (or
    // AT_FDCWD) instead of the working folder.
    TOpenResult OpenExistingAt(int dirFd, const QString& path);
    // A name a folder listing just gave as a regular file: opened at once
    // (relative to the open folder dirFd, or AT_FDCWD) and only then
    // examined, which saves a lookup per file. Anything that is no longer a
    // regular file is closed again (NotRegular); O_NONBLOCK keeps a
    // FIFO swapped in meanwhile from blocking.
    TOpenResult OpenListedAt(int dirFd, const QByteArray& name);
#endif
    void Close();
    bool IsOpen() const
    {
        return FHandle >= 0;
    }

    // Size of the file when it was opened, -1 when not open.
    std::int64_t Size() const
    {
        return IsOpen() ? FSize : -1;
    }
    // A file the kernel makes up as it is read (procfs, sysfs): its size says
    // 0 or a page whatever it holds, so it is read to its end instead.
    bool ReadsToEnd() const
    {
        return FReadsToEnd;
    }

    // Reads up to count bytes, retrying short reads; returns the bytes read
    // (fewer only at end of file) or -1 on a read error.
    std::int64_t Read(void* buffer, std::int64_t count);

private:
#ifndef Q_OS_WIN
    // Takes over an open regular file of the given size.
    TOpenResult Adopt(int fd, std::int64_t size);
#endif
    std::intptr_t FHandle = -1;
    std::int64_t FSize = 0;
    bool FReadsToEnd = false;
};

#ifndef Q_OS_WIN
// The kind of open failure an error number of the system stands for.
TReadFile::TOpenResult OpenResultOfError(int error);
#endif

// Descriptors the process may still open before it meets its limit on open
// files (ulimit -n); a large number when the limit is far off.
int FreeFileDescriptors();
// That limit; -1 when there is none.
std::int64_t OpenFileLimit();

// A write past the limit on file size (ulimit -f) then fails with "File too
// large" instead of the signal ending the process with a digest half made.
void IgnoreFileSizeLimitSignal();

} // namespace corva
