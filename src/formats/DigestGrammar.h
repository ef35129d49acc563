// Reading digest files: a line reader that accepts any line end, and the
// grammar of four regular expressions that classifies each line.
#pragma once

#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace corva {

struct TDigestLine {
    QString FileName;
    QString Sum;
    int Method = -1; // method ordinal
};

// Whether the reader skips the line: empty, or ";" as its first character.
bool IsDigestCommentLine(const QString& line);

// The four compiled expressions. Not thread-safe: each reader thread owns one.
class TDigestGrammar {
public:
    TDigestGrammar();
    ~TDigestGrammar();
    TDigestGrammar(const TDigestGrammar&) = delete;
    TDigestGrammar& operator=(const TDigestGrammar&) = delete;

    // The first expression that matches and yields a method decides the line;
    // nothing when none does. Comment lines are not special here.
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
// lone CR. A byte-order mark is kept as a character.
class TDigestLineReader {
public:
    // False with the system's reason in error when the file cannot be opened.
    bool Open(const QString& path, QString* error);
    // False at the end of the file or on a read error (see Failed).
    bool ReadLine(QString& line);
    bool Failed() const { return FFailed; }

private:
    bool Fill();

    QFile FFile;
    QByteArray FBuffer; // all of it is room; [FPos, FEnd) is read and not yet handed out
    qsizetype FPos = 0;
    qsizetype FEnd = 0;
    bool FEof = false;
    bool FFailed = false;
};

} // namespace corva
