// Arbitrary bytes as a digest file, read by the digest reader. The job list
// and the counts of lines that name no file must be sane and equal what the
// line grammar makes of the file's lines taken one by one. Bytes 0 and 1 may put comment lines or a long line in
// front, so that the rest straddles the reader's first refill.
#include "formats/DigestFormat.h"
#include "formats/DigestGrammar.h"
#include "pipeline/FilesToHash.h"
#include "platform/FileAccess.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace corva;

// The line reader's first read: only where the refill falls depends on it.
constexpr qsizetype kReaderChunk = 4 * 1024;

// An anonymous in-memory file, rewritten for every input and opened by the
// reader through its /proc name, so no run, however it ends, leaves a file.
int DigestFd = -1;
QString DigestPath;

[[noreturn]] void Fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "%s\n  %s\n", what, qUtf8Printable(detail));
    std::abort();
}

// When byte 0 modulo 32 is 1, 2 or 3, the bytes after byte 1 come behind
// comment lines that fill the reader's first chunk up to byte 1 (modulo
// their count plus one) bytes before their end, the last ended by LF, CR or
// CR LF; when it is 4, behind as many bytes of one unended line, which the
// rest then continues past the chunk; otherwise they are the whole file.
// Rare, because those lines cost more than the rest of the input.
QByteArray FileBytes(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView rest(reinterpret_cast<const char*>(data) + 2, static_cast<qsizetype>(size) - 2);
    const int mode = data[0] % 32;
    if (mode == 0 || mode > 4) {
        return rest.toByteArray();
    }
    const qsizetype fill = kReaderChunk - data[1] % (rest.size() + 1);
    if (mode == 4) {
        return QByteArray(fill, 'x') + rest.toByteArray();
    }
    static const char* const kEnds[] = {"", "\n", "\r", "\r\n"};
    const QByteArrayView end(kEnds[mode]);
    QByteArray file(fill, 'x');
    constexpr qsizetype kLine = 1024;
    for (qsizetype at = 0; at < fill; at += kLine) {
        file[at] = ';';
        if (at + kLine < fill - 64) {
            file[at + kLine - 1] = '\n';
        } else {
            file.replace(fill - end.size(), end.size(), end.toByteArray());
            break;
        }
    }
    file.append(rest);
    return file;
}

// The lines as the reader must hand them out: ends at LF, CR LF or a lone
// CR, decoded as every name the programs read is; nothing for a line past
// the longest the reader takes.
QList<std::optional<QString>> SplitLines(const QByteArray& bytes)
{
    const char* const data = bytes.constData();
    const qsizetype size = bytes.size();
    QList<std::optional<QString>> lines;
    // memchr rather than a loop here, whose every comparison would be traced.
    auto next = [&](char c, qsizetype from) {
        const void* hit = std::memchr(data + from, c, static_cast<std::size_t>(size - from));
        return hit != nullptr ? static_cast<const char*>(hit) - data : size;
    };
    // A byte-order mark opening the file is no part of its first line.
    qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype lf = -1;
    qsizetype cr = -1;
    while (start < size) {
        if (lf < start) {
            lf = next('\n', start);
        }
        if (cr < start) {
            cr = next('\r', start);
        }
        const qsizetype end = std::min(lf, cr);
        if (end - start > MaxDigestLineBytes) {
            // Too long for a name: counted, its text never looked at.
            lines.append(std::nullopt);
        } else if (data[start] == ';') {
            // Their text is never looked at.
            lines.append(QStringLiteral(";"));
        } else {
            lines.append(DecodeUtf8Escaped(QByteArrayView(data + start, end - start)));
        }
        start = end + 1;
        if (end == cr && start < size && data[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

// Consecutive lines of one name make one job; a line that repeats a method
// with another digest starts a job of its own, and with the same digest adds
// nothing. Names stay as written. Every other line that
// is no comment is counted.
THashFileInfoList ExpectedJobs(const QByteArray& bytes, TDigestLineCounts& counts)
{
    static TDigestGrammar grammar;
    THashFileInfoList jobs;
    for (const std::optional<QString>& line : SplitLines(bytes)) {
        if (!line) {
            ++counts.NotRecognised;
            continue;
        }
        const TLineMatch match = grammar.ClassifyDigestLine(*line);
        if (match.Verdict == TLineVerdict::NotRecognised) {
            ++counts.NotRecognised;
        } else if (match.Verdict == TLineVerdict::Unsupported) {
            ++counts.Unsupported;
        }
        if (match.Verdict != TLineVerdict::Entry) {
            continue;
        }
        const TDigestLine& entry = match.Line;
        const auto slot = static_cast<std::size_t>(entry.Method);
        const bool sameName = !jobs.empty() && jobs.back()->FileName == entry.FileName;
        const bool repeated = sameName && hash::HasMethod(jobs.back()->Methods, entry.Method);
        if (repeated && jobs.back()->Expected.Digests[slot].compare(entry.Sum, Qt::CaseInsensitive) == 0) {
            continue;
        }
        if (!sameName || repeated) {
            jobs.push_back(NewHashFileInfo());
            jobs.back()->FileName = entry.FileName;
            jobs.back()->AlternativeName = entry.AlternativeName;
        }
        jobs.back()->Expected.Digests[slot] = entry.Sum;
        jobs.back()->Methods |= hash::MethodBit(entry.Method);
    }
    return jobs;
}

bool IsHexDigest(const QString& text)
{
    if (text.size() < 4) {
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))) {
            return false;
        }
    }
    return true;
}

void CheckJob(const THashFileInfo& job, std::size_t index)
{
    // Built only on failure: every input checks many jobs.
    const auto where = [&] { return QStringLiteral("job %1 [%2]").arg(index).arg(job.FileName); };
    if (job.FileName.isEmpty()) {
        Fail("job without a name", where());
    }
    if (job.Methods == 0 || (job.Methods & ~hash::AllHashMethods) != 0) {
        Fail("job without a method or with an unknown one", where());
    }
    // A digest gives no size: it is learnt when a worker opens the file.
    if (!job.Expected.Valid || job.Results.Valid || job.Done || job.FileSize != -1 || !job.ErrorText.isEmpty()) {
        Fail("job not in its initial state", where());
    }
    for (int method = 0; method < hash::HashMethodCount; ++method) {
        const QString& digest = job.Expected.Digests[static_cast<std::size_t>(method)];
        if (hash::HasMethod(job.Methods, method) != !digest.isEmpty()) {
            Fail("methods and expected digests disagree", where());
        }
        if (!digest.isEmpty() && !IsHexDigest(digest)) {
            Fail("expected digest is not hexadecimal", where() + u' ' + digest);
        }
    }
}

// QThread::run is protected; a pointer to it taken through a subclass still
// dispatches to the reader's body.
struct TRunInPlace : QThread {
    static void Run(QThread* thread) { (thread->*(&TRunInPlace::run))(); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // Threads connect their end to the application object, as in the programs.
    static int argc = 1;
    static char name[] = "fuzz_digest_reader";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    DigestFd = memfd_create("corva-fuzz-reader", MFD_CLOEXEC);
    if (DigestFd < 0) {
        Fail("cannot create the in-memory digest");
    }
    DigestPath = QStringLiteral("/proc/self/fd/%1").arg(DigestFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const QByteArray bytes = FileBytes(data, size);
    if (ftruncate(DigestFd, 0) != 0
        || pwrite(DigestFd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0) != bytes.size()) {
        Fail("cannot write the digest", DigestPath);
    }

    THashFileInfoList list;
    QString error;
    TFilesToHashFromDigestFile* reader = TFilesToHashFromDigestFile::Create(DigestPath, &list, &error);
    if (reader == nullptr) {
        Fail("cannot open the digest", error);
    }
    // On this thread: a thread per input would cost far more than the input.
    TRunInPlace::Run(reader);
    const TDigestLineCounts counts = reader->Counts;
    delete reader;

    TDigestLineCounts expectedCounts;
    const THashFileInfoList expected = ExpectedJobs(bytes, expectedCounts);
    if (counts.NotRecognised != expectedCounts.NotRecognised || counts.Unsupported != expectedCounts.Unsupported) {
        Fail("line counts differ from the lines",
            QStringLiteral("%1 not recognised, %2 unsupported; expected %3 and %4")
                .arg(counts.NotRecognised)
                .arg(counts.Unsupported)
                .arg(expectedCounts.NotRecognised)
                .arg(expectedCounts.Unsupported));
    }
    if (list.size() != expected.size()) {
        Fail("job count differs from the lines",
            QStringLiteral("%1 jobs, %2 expected").arg(list.size()).arg(expected.size()));
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const THashFileInfo& job = *list[i];
        CheckJob(job, i);
        const THashFileInfo& want = *expected[i];
        if (job.FileName != want.FileName || job.AlternativeName != want.AlternativeName || job.Methods != want.Methods
            || job.Expected.Digests != want.Expected.Digests) {
            Fail("job differs from its lines",
                QStringLiteral("job %1 [%2], expected [%3]").arg(i).arg(job.FileName, want.FileName));
        }
    }
    return 0;
}
