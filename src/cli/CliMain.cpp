/*
 * Runs the cvn command line: RunCli takes the first argument as the command, passes on the rest
 * and returns the command's exit status. The hash and bench commands are carried out here, while
 * create and check go to CommandCreate and CommandCheck. For hash, standard input is read first on
 * the main thread; the other arguments then go to a THashFilesRun, whose signals print the lines
 * in argument order while a TCliLoop runs. Results go to out and complaints to err, and bad usage
 * ends a command before any hashing starts.
 */
#include "CliMain.h"

#include "CliCommon.h"
#include "pipeline/DigestRuns.h"
#include "pipeline/DigestTasks.h"
#include "platform/FileAccess.h"

#include "hash/Benchmark.h"
#include "hash/CryptoAPI.h"
#include "hash/HashMethods.h"

#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <poll.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <ostream>
#include <string_view>
#include <unordered_map>

namespace corva::cli {

using namespace corva::hash;

namespace {

// Help lines are at most this wide.
constexpr std::size_t kHelpWidth = 79;

// words broken into lines of at most kHelpWidth characters, each indented by
// indent blanks and ended by a line feed.
std::string Wrapped(const std::string& words, std::size_t indent)
{
    std::string text;
    std::string line(indent, ' ');
    std::size_t start = 0;
    while (start < words.size()) {
        // The last word has no blank after it: find gives npos, min turns that into the size, and
        // start then lands past the end and stops the loop.
        const std::size_t end = std::min(words.find(' ', start), words.size());
        const std::string word = words.substr(start, end - start);
        // The added 1 is the blank before the word. A line of 70 characters takes a word of 8 (79
        // in all) but not one of 9. A word too long for any line is not broken: it stands alone on
        // its line, since a line that holds only the indent is never ended here.
        if (line.size() > indent && line.size() + 1 + word.size() > kHelpWidth) {
            text += line + '\n';
            line.assign(indent, ' ');
        }
        line += line.size() > indent ? " " + word : word;
        start = end + 1;
    }
    return text + line + '\n';
}

std::string Joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (const std::string& item : items) {
        // The separator goes before each item but the first, so none is left at the end.
        text += (text.empty() ? "" : separator) + item;
    }
    return text;
}

// The -t choices and the methods come from the table of methods.
std::string MakeUsage()
{
    std::vector<std::string> gnuTools;
    std::vector<std::string> gnuFiles;
    // Both lists are filled in the same order, so the tools and the file names in the help text
    // correspond one to one. GnuLineMethods leaves out methods without a GnuCommand; GnuDigestFile
    // must be set for those it returns, as no string can be made from a null pointer.
    for (const THashMethodInfo* method : GnuLineMethods()) {
        gnuTools.emplace_back(method->GnuCommand);
        gnuFiles.emplace_back(method->GnuDigestFile);
    }
    std::vector<std::string> names;
    for (const THashMethodInfo& method : HashMethodTable()) {
        names.emplace_back(method.Name);
    }
    constexpr std::size_t kOptionIndent = 18; // where each option's text starts
    const std::string methodsLead = "Methods: ";
    // The text is wrapped with an indent as wide as the lead, then the first line's blanks are
    // overwritten by the lead. Both are 9 characters long, so the later lines stay aligned under
    // the first method name.
    const std::string methods
        = Wrapped(Joined(names, " "), methodsLead.size()).replace(0, methodsLead.size(), methodsLead);
    return "Usage: cvn COMMAND [OPTIONS] ...\n"
           "\n"
           "Commands:\n"
           "  hash [-m METHODS] [--tag] [-j N] FILE...\n"
           "      print checksums of files as digest lines; FILE - is standard input\n"
           "  create [-t TYPE] [-o FILE|-] [--tag] [--plain] [--full-paths] [--no-recurse]\n"
           "         [-j N] [-q] FOLDER\n"
           "      write a digest of every file in FOLDER (default: the type's standard\n"
           "      file name inside FOLDER; - writes to standard output)\n"
           "  check [-b BASE] [-v] [--quiet] [--status] [--ignore-missing] [--strict]\n"
           "        [-w] [-j N] [-q] DIGEST\n"
           "      test the files a digest lists (relative names from BASE, by default\n"
           "      the digest's folder) and print the comparison report; DIGEST - reads\n"
           "      standard input (names from BASE or the working folder)\n"
           "  bench [-s BYTES]\n"
           "      time every method on an in-memory buffer\n"
           "\n"
           "Options:\n"
           "  -m METHODS      comma-separated method names (any letter case) or 'all';\n"
           "                  default MD5\n"
           "  -t TYPE         md5 (default; also md5sum), sfv, sha1sum, fcmd5,\n"
        + Wrapped(Joined(gnuTools, ", ") + " (GNU's lines, in " + Joined(gnuFiles, ", ")
                + "), or a method name for the extended format (checksums.cvn)",
            kOptionIndent)
        + "  --tag           BSD lines: METHOD (name) = digest, as GNU's --tag writes them\n"
          "  --plain         no comment lines before and after the files' lines\n"
          "  --full-paths    write full paths instead of names relative to FOLDER\n"
          "  --no-recurse    leave subfolders out\n"
          "  -v              list passed files too\n"
          "  --quiet         list failures only, even with -v; no progress line\n"
          "  --status        print nothing: the exit status tells the result\n"
          "  --ignore-missing  a listed file that does not exist is no failure (but\n"
          "                  a digest none of whose files exists fails)\n"
          "  --strict        exit status 1 when a line is not recognised or uses a\n"
          "                  method cvn does not support\n"
          "  -w, --warn      warn of lines that name no file (always done)\n"
          "  -j N            worker threads, 1 to 16 (default: one per processor core,\n"
          "                  at most 16); never more than there are files\n"
          "  -q, --no-progress  no progress line on a terminal\n"
          "  -s BYTES        benchmark buffer size; default 5242880\n"
          "  -h, --help      show this help\n"
          "  --version       show the version\n"
          "\n"
        + methods
        + "\n"
          "In place of sha256sum -c SHA256SUMS:  cvn check --quiet SHA256SUMS\n"
          "\n"
          "Exit status: 0 success; 1 a file could not be hashed, is missing or does not\n"
          "match; 2 bad usage, or a digest that cannot be read or written.\n";
}

const std::string& Usage()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string usage = MakeUsage();
    return usage;
}

bool HasLineBreak(const std::string& name)
{
    return name.find_first_of("\r\n") != std::string::npos;
}

std::string ToUpperAscii(std::string_view text)
{
    std::string upper(text);
    // Only the letters a to z change, whatever the locale is; the bytes of a UTF-8 character pass
    // through as they are.
    std::transform(upper.begin(), upper.end(), upper.begin(),
        [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return upper;
}

// "all", or comma-separated names in any letter case. Returns false and names
// the offending item when a name is unknown.
bool ParseMethods(std::string_view text, THashMethods& methods, std::string& bad)
{
    // Starting from zero makes a later -m replace an earlier one instead of adding to it. It also
    // means that a failed call has already lost the old value, so the caller must give up then, as
    // ParseHashOptions does.
    methods = 0;
    // Taken as "all" only when it is the whole text; in a list each item is looked up as a name
    // below.
    if (ToUpperAscii(text) == "ALL") {
        methods = AllHashMethods;
        return true;
    }
    while (true) {
        // For "md5,sha1" the first round finds the comma at 3, takes "MD5" and cuts four
        // characters off. The second finds no comma, so substr takes all that is left, and the
        // loop ends after adding its bit.
        const std::size_t comma = text.find(',');
        const std::string item = ToUpperAscii(text.substr(0, comma));
        const THashMethods one = StrToHashMethods(item);
        // An empty item is an error, so "md5,", ",md5" and an empty value all fail.
        if (item.empty() || item.find('"') != std::string::npos || one == 0) {
            // Cut from the text as typed, so the message shows the user's own letter case.
            bad = std::string(text.substr(0, comma));
            return false;
        }
        methods |= one;
        if (comma == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(comma + 1);
    }
}

struct THashOptions {
    THashMethods Methods = MethodBit(THashMethod::MD5);
    // Stays 0 when no -j is given, a value that ParseJobs never accepts.
    int Workers = 0;
    bool Tag = false;
    std::vector<std::string> Files;
};

// False, once err has been told why, on bad usage.
bool ParseHashOptions(const std::vector<std::string>& args, THashOptions& options, std::ostream& err)
{
    // Options and files may be mixed in any order until "--"; after it every argument is a file,
    // even one that starts with a dash.
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && (a == "-m" || a == "--methods" || a.rfind("--methods=", 0) == 0)) {
            std::string value;
            if (a.rfind("--methods=", 0) == 0) {
                // 10 is the length of "--methods=". Nothing after the equals sign gives an empty
                // value, which ParseMethods refuses.
                value = a.substr(10);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                err << "cvn hash: option " << a << " needs a value\n";
                return false;
            }
            std::string bad;
            if (!ParseMethods(value, options.Methods, bad)) {
                err << "cvn hash: unknown method '" << bad << "'\n";
                return false;
            }
        } else if (!optionsDone && a == "-j") {
            // The size is tested first, so args[++i] is read only when a value follows.
            if (i + 1 >= args.size() || !ParseJobs(args[++i], options.Workers)) {
                err << "cvn hash: -j needs a worker count from 1 to " << MaxWorkerCount << "\n";
                return false;
            }
        } else if (!optionsDone && a == "--tag") {
            // The size test in the next branch lets a lone "-" through to the files, where it
            // means standard input.
            options.Tag = true;
        } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
            err << "cvn hash: unknown option " << a << "\n";
            return false;
        } else {
            options.Files.push_back(a);
        }
    }
    if (options.Files.empty()) {
        err << "cvn hash: no file given (try cvn --help)\n";
        return false;
    }
    return true;
}

// One method's line for one file: "<digest> *name" for MD5 and
// "<digest> ?METHOD*name" for the others, or with tag "METHOD (name) = <digest>".
void PrintHashLine(
    std::ostream& out, int method, const std::string& digest, const std::string& name, bool escaped, bool tag)
{
    // The mark stands before the whole line, ahead of the digest or the tag, and tells a reader
    // that the name is escaped. The name must arrive here already escaped, as PrintFileLines
    // passes it.
    if (escaped) {
        out << '\\';
    }
    if (tag) {
        out << BsdTag(method).toStdString() << " (" << name
            << ") = " << BsdTagDigest(method, QString::fromStdString(digest)).toStdString() << '\n';
        return;
    }
    out << digest;
    if (method == static_cast<int>(THashMethod::MD5)) {
        out << " *";
    } else {
        out << " ?" << HashMethodName(method) << '*';
    }
    out << name << '\n';
}

// Differs from every result of read: a count, 0 at the end, or -1 on failure.
constexpr std::int64_t kNothingYet = -2;

// Bytes from standard input; 0 at its end, -1 when reading failed, or
// kNothingYet when none came within a tenth of a second.
std::int64_t ReadInput(char* data, std::size_t size)
{
#ifdef Q_OS_WIN
    const std::size_t got = std::fread(data, 1, size, stdin);
    // fread may return fewer bytes than asked for when it meets the end or an error. Those bytes
    // are handed over first; the next call, which gets none, reports the end or the error.
    return got > 0 ? static_cast<std::int64_t>(got) : std::ferror(stdin) ? -1 : 0;
#else
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // Waits at most 100 ms, so the caller gets to look for an interrupt about ten times a second.
    // A closed pipe wakes poll as well, and read then returns 0 for the end.
    const int ready = ::poll(&input, 1, 100);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return kNothingYet; // a signal's flag is looked at before waiting again
    }
    const ssize_t got = ::read(STDIN_FILENO, data, size);
    // EAGAIN comes when standard input is in non-blocking mode and has nothing to give: that is no
    // failure, so the caller tries again.
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return kNothingYet;
    }
    return got;
#endif
}

struct TInputDigests {
    // Indexed by method number; the entries of methods that were not asked for stay empty.
    std::array<std::string, HashMethodCount> Digests;
    bool Failed = false; // reading failed or the engine did
};

// Standard input, read to its end on the main thread. Reading waits in short
// steps so that Ctrl+C ends it even when nothing arrives; false then.
bool HashStandardInput(THashMethods methods, TInputDigests& result)
{
    std::array<THashHandle, HashMethodCount> handles;
    int code = HASH_OK;
    // Each loop over the methods also tests code, so the first error of the engine skips all the
    // work that is left, in this loop and in those below.
    for (int m = 0; m < HashMethodCount && code == HASH_OK; ++m) {
        if (HasMethod(methods, m)) {
            code = HashInit(&handles[m], HashMethodType(m));
        }
    }
    // 256 KiB at a time, which keeps every count well within the 32 bits that HashUpdate is given.
    std::vector<char> buffer(std::size_t{1} << 18);
    while (code == HASH_OK) {
        if (InterruptRequested()) {
            return false;
        }
        const std::int64_t got = ReadInput(buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        // Must come before the test for a failure, because kNothingYet is negative too. Without it
        // a pause in the input would count as a read error.
        if (got == kNothingYet) {
            continue;
        }
        if (got < 0) {
            result.Failed = true;
            // True although reading failed: false is kept for an interrupt, which ends the whole
            // command. A failure only gives this argument an error line, and the other files are
            // still hashed.
            return true;
        }
        for (int m = 0; m < HashMethodCount && code == HASH_OK; ++m) {
            if (HasMethod(methods, m)) {
                code = HashUpdate(&handles[m], buffer.data(), static_cast<std::int32_t>(got));
            }
        }
    }
    for (int m = 0; m < HashMethodCount && code == HASH_OK; ++m) {
        if (HasMethod(methods, m)) {
            code = HashFinal(&handles[m], result.Digests[static_cast<std::size_t>(m)]);
        }
    }
    // Some digests may be filled in even when a later method failed; PrintFileLines looks at
    // Failed first and then prints none of them.
    result.Failed = code != HASH_OK;
    return true;
}

// The lines of one file given as given: of its job, or of standard input.
// False when the file could not be hashed (its line says why).
bool PrintFileLines(std::ostream& out, const std::string& given, const THashFileInfo* job, const TInputDigests* input,
    THashMethods methods, bool tag)
{
    // As GNU writes it, a name with a line break is escaped and its line
    // starts with a backslash, so one file is one line; with --tag, as GNU's,
    // a backslash is escaped too.
    const bool escaped = job != nullptr && (HasLineBreak(given) || (tag && given.find('\\') != std::string::npos));
    const std::string name = escaped ? EncodeFileName(EscapeDigestNameAlways(job->FileName)).toStdString() : given;
    // Either job or input must be set: without a job, input is read with no further test.
    const std::string error = job != nullptr ? job->ErrorText.toStdString()
        : input->Failed                      ? FileReadErrorText.toStdString()
                                             : std::string();
    // One error line stands for the file, however many methods were asked for.
    if (!error.empty()) {
        out << "; *** " << error << " *** " << name << '\n';
        return false;
    }
    // The lines come in the order of the method numbers, not in the order of the names after -m.
    for (int m = 0; m < HashMethodCount; ++m) {
        if (HasMethod(methods, m)) {
            const auto i = static_cast<std::size_t>(m);
            PrintHashLine(
                out, m, job != nullptr ? job->Results.Digests[i].toStdString() : input->Digests[i], name, escaped, tag);
        }
    }
    return true;
}

int CommandHash(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    THashOptions options;
    if (!ParseHashOptions(args, options, err)) {
        return kExitUsage;
    }
    const THashMethods methods = options.Methods;
    const std::vector<std::string>& files = options.Files;

    // "-" is standard input, as for md5sum: read before any file, in the
    // order given (a second "-" finds it at its end).
    std::unordered_map<std::size_t, TInputDigests> inputs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // inputs[i] creates the entry that HashStandardInput fills. From here on, a key in inputs
        // is what marks an argument as standard input.
        if (files[i] == "-" && !HashStandardInput(methods, inputs[i])) {
            err << "cvn hash: interrupted\n";
            return kExitInterrupted;
        }
    }

    // The files go to the run in the order given; each line is printed as
    // soon as every earlier file is done, while the workers go on in
    // parallel.
    THashFilesParams params;
    // The run counts only real files. For the arguments a, -, b it gets a and b as its files 0 and
    // 1, and argumentOf holds 0 and 2.
    std::vector<std::size_t> argumentOf; // the run's file index to the argument's
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (inputs.count(i) == 0) {
            params.Files.append(DecodeFileName(QByteArray::fromStdString(files[i])));
            argumentOf.push_back(i);
        }
    }
    std::vector<bool> ready(files.size(), false);
    for (const auto& input : inputs) {
        ready[input.first] = true;
    }
    std::size_t printed = 0;
    int status = kExitOk;
    // Points at the job of the signal being handled and is null at all other times, as that job is
    // not kept after the slot returns.
    const THashFileInfo* current = nullptr;
    const auto printReady = [&] {
        // With a, -, b only "-" is ready at first. When a is done, its line and then those of "-"
        // are printed, and the loop stops at b, which is printed on its own signal. One call
        // therefore meets at most one real file, the one current points at; this holds only while
        // FileHashed comes in the order of the files.
        for (; printed < files.size() && ready[printed]; ++printed) {
            const THashFileInfo* job = inputs.count(printed) == 0 ? current : nullptr;
            if (!PrintFileLines(
                    out, files[printed], job, job == nullptr ? &inputs.at(printed) : nullptr, methods, options.Tag)) {
                // A failure is remembered to the end, but the files after it are still printed.
                status = kExitFailed;
            }
        }
        // Without the flush, finished lines could sit in the buffer while a large file is being
        // hashed.
        out.flush();
    };
    // With nothing but "-" arguments every line is ready already, and no run or event loop is
    // needed.
    if (params.Files.isEmpty()) {
        printReady();
        return status;
    }

    THashFilesRun run;
    // Abort does not leave the loop. The run still has to send Ended, whose handler calls Quit, so
    // the run is over before it goes out of scope.
    TCliLoop loop([&] { run.Abort(); });
    params.Methods = methods;
    params.Workers = {options.Workers, true};
    params.Volume = VolumeOfPath(QDir::currentPath());
    THashFilesResult result;
    // Files come in the order given: only the one told can be the next not
    // yet printed, and standard input's lines after it follow at once.
    QObject::connect(&run, &THashFilesRun::FileHashed, &run, [&](std::int64_t file, const THashFileInfo& job) {
        ready[argumentOf[static_cast<std::size_t>(file)]] = true;
        current = &job;
        printReady();
        current = nullptr;
    });
    QObject::connect(&run, &THashFilesRun::Ended, &run, [&](const THashFilesResult& ended) {
        result = ended;
        loop.Quit();
    });
    run.Start(params);
    loop.Exec();
    // Looked at before the outcome, so a run stopped by the user gives status 130 even if a file
    // failed earlier. Lines printed before the interrupt stay printed.
    if (loop.Interrupted()) {
        err << "cvn hash: interrupted\n";
        return kExitInterrupted;
    }
    // No worker could start, or one failed and took its file with it: what
    // was printed is not every line asked for.
    if (result.Outcome == THashFilesOutcome::NoWorkers || result.Outcome == THashFilesOutcome::Failed) {
        err << "cvn hash: " << result.Error.toStdString() << "\n";
        return kExitUsage;
    }
    return status;
}

struct TBenchRow {
    std::string Name;
    std::uint64_t Milliseconds;
    double MegabytesPerSecond;
    std::string Digest;
};

std::string GroupThousands(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits still to come are a multiple of three. 5242880 has 7
        // digits, so commas come before positions 1 and 4, giving 5,242,880. The test for i > 0
        // keeps a number of 6 digits from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

int CommandBench(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::int64_t size = 5242880;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-s" || a == "--size") {
            if (i + 1 >= args.size()) {
                err << "cvn bench: option " << a << " needs a value\n";
                return kExitUsage;
            }
            const std::string& v = args[++i];
            const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), size);
            // The whole text must be digits, so "5M" is refused, and a number too large for 64
            // bits fails through ec. The upper limit is the largest signed 32-bit value.
            if (ec != std::errc() || ptr != v.data() + v.size() || size < 1 || size > 0x7FFFFFFF) {
                err << "cvn bench: size must be a number of bytes from 1 to 2147483647\n";
                return kExitUsage;
            }
        } else {
            err << "cvn bench: unknown argument " << a << "\n";
            return kExitUsage;
        }
    }

    // The same fixed byte sequence on every machine, so the digests never change.
    std::vector<TBenchRow> rows;
    for (const TBenchmarkRow& result : RunBenchmark(BenchmarkBuffer(static_cast<std::size_t>(size)))) {
        rows.push_back(
            {HashMethodName(result.Method), result.MeanMilliseconds, result.MegabytesPerSecond, result.Digest});
    }
    // Fastest first. Times are whole milliseconds and can be equal, above all with a small buffer;
    // the name then decides, so that equal rows keep a fixed order.
    std::sort(rows.begin(), rows.end(), [](const TBenchRow& a, const TBenchRow& b) {
        return a.Milliseconds != b.Milliseconds ? a.Milliseconds < b.Milliseconds : a.Name < b.Name;
    });

    out << "Buffer: " << GroupThousands(static_cast<std::uint64_t>(size)) << " bytes\n";
    // These widths must match those of the rows below. setw holds for one item only and is given
    // again for each, while left and right last until changed.
    out << std::left << std::setw(11) << "Method" << std::right << std::setw(8) << "ms" << std::setw(11) << "MB/s"
        << "  "
        << "Digest" << '\n';
    for (const TBenchRow& row : rows) {
        out << std::left << std::setw(11) << row.Name << std::right << std::setw(8) << row.Milliseconds << std::setw(11)
            << std::fixed << std::setprecision(1) << row.MegabytesPerSecond << "  " << row.Digest << '\n';
    }
    out.flush();
    return kExitOk;
}

} // namespace

std::vector<std::string> MethodArgumentNames()
{
    std::vector<std::string> names;
    for (const THashMethodInfo& method : HashMethodTable()) {
        // Works on a copy, so the table keeps its own spelling. ParseMethods turns names into
        // upper case, so these lower-case ones are accepted after -m.
        std::string name = method.Name;
        std::transform(name.begin(), name.end(), name.begin(),
            [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        names.push_back(std::move(name));
    }
    return names;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliEnvironment& env)
{
    if (args.empty()) {
        // With no command the help goes to err with status 2, while help that was asked for goes
        // to out with status 0.
        err << Usage();
        return kExitUsage;
    }
    const std::string& command = args[0];
    // Safe to start at the second argument, since an empty list has already returned; with the
    // command alone, rest is empty.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "-h" || command == "--help" || command == "help") {
        out << Usage();
        return kExitOk;
    }
    if (command == "--version") {
        out << "cvn (Corvane) " << CORVA_VERSION << '\n';
        return kExitOk;
    }
    if (command == "hash") {
        // Searched for before the command parses anything, so --help wins even after "--" or in
        // place of an option's value. A file of that name has to be given as ./--help. The short
        // -h is known only in place of a command.
        if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
            out << Usage();
            return kExitOk;
        }
        return CommandHash(rest, out, err);
    }
    if (command == "create" || command == "check") {
        if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
            out << Usage();
            return kExitOk;
        }
        // Only these two get env, which tells them whether to draw a progress line and how to
        // print names on a terminal.
        return command == "create" ? CommandCreate(rest, out, err, env) : CommandCheck(rest, out, err, env);
    }
    if (command == "bench") {
        if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
            out << Usage();
            return kExitOk;
        }
        return CommandBench(rest, out, err);
    }
    err << "cvn: unknown command '" << command << "' (try cvn --help)\n";
    return kExitUsage;
}

} // namespace corva::cli
