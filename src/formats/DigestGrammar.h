// Reading digest files: a line reader, and the grammar that classifies each
// line: the digests of GNU and BSD tools, SFV, FileCheckMD5 and our own.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>

#include <memory>
#include <optional>

namespace corva {

struct TDigestLine {
    QString FileName;
    QString Sum;
    int Method = -1; // method ordinal
    // An SFV name followed by several blanks: the name with all of them but
    // the last, as cksfv reads it ("trail  0a1b2c3d" names "trail " there).
    QString AlternativeName;
};

// How the reader takes one line. Lines that are neither comments nor
// entries are counted, so a report can say that something was not tested.
enum class TLineVerdict {
    Entry, // a file, its method and its expected digest
    Comment, // empty, ";" first, or "#" first and nothing else
    Unsupported, // a digest of a method this program does not have
    NotRecognised, // no rule reads it
};

struct TLineMatch {
    TLineVerdict Verdict = TLineVerdict::NotRecognised;
    TDigestLine Line; // for entries
};

// What a digest file's own name tells about lines that carry no method:
// "MD5SUMS" or "x.md5" are MD5, "B2SUMS" or "x.sha3" a method we lack.
struct TDigestNameHint {
    int Method = -1; // the lines' method when their length fits it
    bool Unsupported = false; // a method this program does not have
    bool Sfv = false; // "x.sfv": name-first lines before digest-first ones
};
TDigestNameHint DigestNameHint(const QString& digestFileName);

// Lines of a digest that were read but name no file to test.
struct TDigestLineCounts {
    std::int64_t NotRecognised = 0;
    std::int64_t Unsupported = 0;
    // Error lines the writer left for files it could not hash: those files
    // were never verified, whatever the files listed do.
    std::int64_t NotVerified = 0;
    // Names that reach past the base folder (absolute, or ".." climbing out
    // of it); tested all the same, as GNU's tools do.
    std::int64_t OutsideBase = 0;
    // "Cannot read folder: name: reason" for each folder the digest says it
    // could not list when it was made: its files were never in it.
    QStringList UnreadableFolders;
};

// "WARNING: N lines are not recognised" and "WARNING: N lines use a method
// Corvane does not support", each when its count is not zero, then each
// unreadable folder.
QStringList DigestLineWarnings(const TDigestLineCounts& counts);

// "N files were not verified when the digest was made." and "N names lie
// outside the base folder.", each when its count is not zero.
QStringList DigestLineNotices(const TDigestLineCounts& counts);

// Whether the reader skips the line: empty, or ";" as its first character.
bool IsDigestCommentLine(const QString& line);

// Whether a comment is the writer's line for a file it could not hash,
// "; *** File read error *** name" and the like (not its closing warning).
bool IsDigestErrorLine(const QString& line);

// Whether a digest's name is absolute or its ".." parts climb above the
// folder it is taken from; a name with backslashes counts when either
// reading of them does, since a name written on Windows is tried both ways.
bool IsNameOutsideBase(QStringView name);

// Lines longer than this are no digest line (no real name is that long);
// the line reader skips them without holding them.
inline constexpr qsizetype MaxDigestLineBytes = 64 * 1024;

// The line rules: GNU lines of any name (escaped ones too), BSD tag lines,
// then the four regular expressions. Not thread-safe: each reader thread
// owns one.
class TDigestGrammar {
public:
    TDigestGrammar();
    ~TDigestGrammar();
    TDigestGrammar(const TDigestGrammar&) = delete;
    TDigestGrammar& operator=(const TDigestGrammar&) = delete;

    void SetNameHint(const TDigestNameHint& hint);

    // The verdict on one line (without its line end).
    TLineMatch ClassifyDigestLine(const QString& line);

    // The entry a line gives, nothing for every other verdict.
    std::optional<TDigestLine> MatchDigestLine(const QString& line);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// A computed digest passes when it equals the expected text ignoring letter
// case (digests are hexadecimal, so ASCII folding is exact).
bool DigestsMatch(const QString& computed, const QString& expected);

// Lines of a file decoded as UTF-8, invalid bytes kept as the escapes of
// DecodeUtf8Escaped (platform/FileAccess.h); lines end at LF, CR LF or a
// lone CR, and nowhere else. A byte-order mark at the start of the file is
// dropped.
class TDigestLineReader {
public:
    // False with the system's reason in error when the file cannot be opened.
    // The path goes to the system as its own bytes (EncodeFileName).
    bool Open(const QString& path, QString* error);
    // Reads standard input instead of a file.
    bool OpenStandardInput(QString* error);
    // False at the end of the file or on a read error (see Failed). A line
    // longer than MaxDigestLineBytes comes back empty with LastLineTooLong.
    bool ReadLine(QString& line);
    bool Failed() const { return FFailed; }
    // The system's error number of a failed read.
    int Error() const { return FError; }
    bool LastLineTooLong() const { return FTooLong; }

private:
    void Reset();
    // Drops a UTF-8 byte-order mark before the first line; false on a read
    // error.
    bool SkipByteOrderMark();
    // Hands out [FPos, end) as line, or an empty line when it is too long or
    // was being skipped, and goes on at next.
    void TakeLine(QString& line, qsizetype end, qsizetype next, bool skipping);
    bool Fill();

    QFile FFile;
    QByteArray FBuffer; // all of it is room; [FPos, FEnd) is read and not yet handed out
    qsizetype FPos = 0;
    qsizetype FEnd = 0;
    bool FEof = false;
    bool FFailed = false;
    int FError = 0;
    bool FTooLong = false;
    bool FAtStart = true;
};

} // namespace corva
