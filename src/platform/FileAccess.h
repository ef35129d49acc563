// File and folder access as the hashing code needs it. Only regular files
// count as files: folders, devices, FIFOs and sockets are "no file", because
// opening a FIFO would block a worker forever.
#pragma once

#include <QString>

#include <cstdint>

namespace corva {

bool FileExists(const QString& path);
bool DirectoryExists(const QString& path);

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

    enum class TOpenResult { Opened, NoFile, Denied };
    // The existence test and the open in one: NoFile when the path is not a
    // regular file (nothing is opened then, so a device or FIFO never is),
    // Denied when it is one that cannot be opened. One system call fewer
    // than FileExists and Open, which counts on trees of small files.
    TOpenResult OpenExisting(const QString& path);
    void Close();
    bool IsOpen() const { return FHandle >= 0; }

    // Size of the file when it was opened, -1 when not open.
    std::int64_t Size() const { return IsOpen() ? FSize : -1; }

    // Reads up to count bytes, retrying short reads; returns the bytes read
    // (fewer only at end of file) or -1 on a read error.
    std::int64_t Read(void* buffer, std::int64_t count);

private:
    std::intptr_t FHandle = -1;
    std::int64_t FSize = 0;
};

} // namespace corva
