// The widget-free steps of the digest tasks that the window program, the
// applet and the command line share: comparing a finished job with its
// expected digests, writing a digest file, and the comparison report.
#pragma once

#include "formats/DigestFormat.h"
#include "formats/DigestGrammar.h"
#include "pipeline/HashWorker.h"

#include <QStringList>

#include <functional>

namespace corva {

// Sets the job's Matches for its methods; false when the job failed (an
// error, or any method that does not match).
bool CompareJobDigests(THashFileInfo& job);

// One job's line of a digest; failed tells whether it is an error line (or
// a name the format cannot hold).
QString DigestEntryLine(const THashFileInfo& job, TDigestFormat format, qsizetype prefixLength, bool fullPaths,
    bool& failed, TDigestLineStyle style = TDigestLineStyle::Native);

// Hands the digest's lines to writeLine in file order: the header (one item
// of three lines), one entry per job in list order, the footer. Names lose
// their first prefixLength characters unless fullPaths. Returns the number
// of jobs that failed.
std::int64_t EmitDigest(const THashFileInfoList& jobs, TDigestFormat format, qsizetype prefixLength, bool fullPaths,
    const std::function<void(const QString& line)>& writeLine);

struct TTestReportInput {
    QString DigestFile;
    QString BaseFolder; // its line is left out when empty
    bool Verbose = false;
    std::int64_t ErrorCount = 0;
    TDigestLineCounts Lines; // warned about after the counts
    // Files not found that are not errors (cvn check --ignore-missing).
    std::int64_t IgnoredMissing = 0;
    // Names with control characters quoted (QuoteControlCharacters): for
    // a terminal or a window, never for output a script reads.
    bool QuoteNames = false;
};

// The comparison report, one item per line, from jobs already compared.
QStringList TestReportLines(const THashFileInfoList& jobs, const TTestReportInput& input);
// The same in parts, for runs that keep no jobs: the lines before the files
// (for a digest that lists files), then each file's own, in digest order.
QStringList TestReportHead(std::int64_t files, const TTestReportInput& input);
void AppendJobReportLines(const THashFileInfo& job, bool verbose, QStringList& lines, bool quoteNames = false);
// A name as a report shows it: escaped as GNU writes it, then quoted when
// quoteNames and it holds a control character.
QString ReportName(const QString& name, bool quoteNames);

// Whether a file found by a scan is the digest being written (output; "-"
// is none), also when it is reached under another path.
std::function<bool(const QString& name)> DigestOutputMatcher(const QString& output);

// The folder with the platform's separator at its end, made absolute
// against the current folder when it is relative.
QString NormalizeFolder(const QString& folder);

// What the one-worker rule asks about for files under path: the drive on
// Windows; on POSIX the path itself, so the volume that holds it answers.
QString VolumeOfPath(const QString& path);

} // namespace corva
