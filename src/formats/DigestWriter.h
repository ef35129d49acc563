// Writes a digest without ever losing an existing one: lines go to a
// temporary file in the target's folder, which replaces the target only when
// everything was written and closed without error. A replaced file keeps its
// permissions, and a link to it stays a link. Pipes, devices, "-" (standard
// output) and a descriptor's name such as /dev/stdout are written directly.
// Targets are named as DecodeFileName gives them, so any name the file system
// holds can be written.
#pragma once

#include <QString>

#include <memory>

namespace corva {

class TDigestWriter {
public:
    TDigestWriter();
    ~TDigestWriter(); // cancels an uncommitted file
    TDigestWriter(const TDigestWriter&) = delete;
    TDigestWriter& operator=(const TDigestWriter&) = delete;

    // False with a message naming the file and the reason; why, when given,
    // receives the system's reason alone.
    bool Open(const QString& target, QString* error, QString* why = nullptr);
    // What ends each line: CR LF unless set otherwise before the first line.
    void SetLineEnd(const char* lineEnd) { FLineEnd = lineEnd; }
    // Writes text as UTF-8 (no byte-order mark; bytes escaped by
    // DecodeUtf8Escaped as themselves) followed by the line end. Errors are
    // remembered and reported by Commit.
    void WriteLine(const QString& text);
    // Closes and puts the file in place; false with a message on any failure,
    // in which case the temporary file is removed and the target kept as it was.
    bool Commit(QString* error);
    // Drops what was written; the target stays as it was.
    void Cancel();
    // The file being written in place of the target until Commit; empty
    // when there is none (written directly, or where the system chooses).
    QString TemporaryPath() const;
    // Whether fileName (a name without folder) is one that a writer of
    // target, in this run or any other, gives its file until Commit.
    static bool IsTemporaryName(const QString& target, const QString& fileName);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    const char* FLineEnd = "\r\n";
};

} // namespace corva
