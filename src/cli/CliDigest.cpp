// cvn create and cvn check: the Create Digest and Test Digest tasks without
// a window, on the same scanner, reader, workers and writer.
#include "CliCommon.h"

#include "formats/DigestFormat.h"
#include "pipeline/DigestRuns.h"
#include "pipeline/DigestTasks.h"
#include "platform/FileAccess.h"

#include "hash/HashMethods.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <string>

namespace corva::cli {

namespace {

// Names print as the bytes they came as, like md5sum's, so that a digest on
// standard output reads back and a report names the very file.
std::string Local(const QString& text)
{
    return EncodeFileName(text).toStdString();
}

QString FromArg(const std::string& arg)
{
    return DecodeFileName(QByteArray::fromStdString(arg));
}

struct TOptions {
    std::vector<std::string> Positional;
    std::optional<std::string> Type, Output, Base;
    int Jobs = 0;
    bool FullPaths = false, NoRecurse = false, Quiet = false, Verbose = false, Strict = false;
    bool Tag = false, Plain = false, Status = false, ReportQuiet = false, IgnoreMissing = false;
};

// Options that take no value, and what each sets.
bool TakeFlag(const std::string& option, TOptions& options)
{
    const std::pair<const char*, bool TOptions::*> flags[] = {
        {"--full-paths", &TOptions::FullPaths},
        {"--no-recurse", &TOptions::NoRecurse},
        {"-q", &TOptions::Quiet},
        {"--no-progress", &TOptions::Quiet},
        {"-v", &TOptions::Verbose},
        {"--strict", &TOptions::Strict},
        {"--tag", &TOptions::Tag},
        {"--plain", &TOptions::Plain},
        {"--status", &TOptions::Status},
        {"--quiet", &TOptions::ReportQuiet},
        {"--ignore-missing", &TOptions::IgnoreMissing},
    };
    for (const auto& [name, member] : flags) {
        if (option == name) {
            options.*member = true;
            return true;
        }
    }
    // Warnings about lines that name no file are always given.
    return option == "-w" || option == "--warn";
}

// Parses the options a command accepts; false after a message on err.
bool ParseOptions(const char* command, const std::vector<std::string>& args, const std::vector<std::string>& allowed,
    TOptions& options, std::ostream& err)
{
    const auto accepts
        = [&](const std::string& o) { return std::find(allowed.begin(), allowed.end(), o) != allowed.end(); };
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsDone || a == "-" || a.empty() || a[0] != '-') {
            options.Positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsDone = true;
            continue;
        }
        if (!accepts(a)) {
            err << "cvn " << command << ": unknown option " << a << "\n";
            return false;
        }
        if (!TakeFlag(a, options)) {
            if (i + 1 >= args.size()) {
                err << "cvn " << command << ": option " << a << " needs a value\n";
                return false;
            }
            const std::string& value = args[++i];
            if (a == "-t") {
                options.Type = value;
            } else if (a == "-o") {
                options.Output = value;
            } else if (a == "-b") {
                options.Base = value;
            } else if (a == "-j" && !ParseJobs(value, options.Jobs)) {
                err << "cvn " << command << ": -j needs a worker count from 1 to " << MaxWorkerCount << "\n";
                return false;
            }
        }
    }
    if (options.Positional.size() != 1) {
        err << "cvn " << command << ": " << (options.Positional.empty() ? "missing" : "too many")
            << " arguments (try cvn --help)\n";
        return false;
    }
    return true;
}

// Redraws the progress line from a run's tallies ten times a second, so the
// workers never stop to report.
class TProgressPoll {
public:
    using TTotals = std::function<void(
        std::int64_t& filesDone, std::int64_t& files, std::int64_t& bytesDone, std::int64_t& bytes)>;

    TProgressPoll(TProgressLine& progress, TTotals totals)
        : FProgress(progress)
        , FTotals(std::move(totals))
    {
        FTimer.setInterval(100);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Draw(); });
    }
    void Start()
    {
        if (FProgress.Enabled()) {
            FTimer.start();
        }
    }
    void Stop()
    {
        FTimer.stop();
        FProgress.Clear();
    }

private:
    void Draw()
    {
        std::int64_t filesDone = 0, files = 0, bytesDone = 0, bytes = 0;
        FTotals(filesDone, files, bytesDone, bytes);
        FProgress.Hashing(filesDone, files, bytesDone, bytes);
    }

    TProgressLine& FProgress;
    TTotals FTotals;
    QTimer FTimer;
};

// The lines of a report that come after its counts, kept in memory up to a
// limit and in a temporary file beyond it, so that a verbose report of
// millions of files needs no more memory than a short one.
class TReportBody {
public:
    TReportBody() = default;
    TReportBody(const TReportBody&) = delete;
    TReportBody& operator=(const TReportBody&) = delete;
    ~TReportBody()
    {
        if (FSpill != nullptr) {
            std::fclose(FSpill);
        }
    }

    void Add(const std::string& line)
    {
        FBuffer += line;
        FBuffer += '\n';
        if (FBuffer.size() >= kMemoryLimit) {
            Spill();
        }
    }
    // False when the temporary file failed.
    bool CopyTo(std::ostream& out)
    {
        if (FSpill != nullptr) {
            Spill();
            std::rewind(FSpill);
            std::string chunk(1 << 16, '\0');
            std::size_t got = 0;
            while ((got = std::fread(chunk.data(), 1, chunk.size(), FSpill)) > 0) {
                out.write(chunk.data(), static_cast<std::streamsize>(got));
            }
        }
        out << FBuffer;
        return !FFailed;
    }

private:
    static constexpr std::size_t kMemoryLimit = std::size_t{8} << 20;

    void Spill()
    {
        if (FSpill == nullptr && !FFailed) {
            FSpill = std::tmpfile();
            FFailed = FSpill == nullptr;
        }
        if (FSpill == nullptr) {
            return; // kept in memory after all
        }
        if (std::fwrite(FBuffer.data(), 1, FBuffer.size(), FSpill) != FBuffer.size()) {
            FFailed = true;
        }
        FBuffer.clear();
    }

    std::string FBuffer;
    std::FILE* FSpill = nullptr;
    bool FFailed = false;
};

// What -t chooses: the methods, the format and its lines, and the standard
// file name. A choice of the window's list writes its own lines (md5sum is
// another name of md5); the GNU tool of a method (sha256sum) writes GNU's
// own lines and names. With --tag any type writes BSD lines.
struct TCreateType {
    hash::THashMethods Methods = 0;
    TDigestFormat Format = dfMd5sum;
    TDigestLineStyle LineStyle = TDigestLineStyle::Native;
    QString FileName;
};

const TDigestOptions* FindListChoice(const QString& key)
{
    const bool md5sum = key.compare(QLatin1String("md5sum"), Qt::CaseInsensitive) == 0;
    return FindDigestOption(md5sum ? QStringLiteral("md5") : key);
}

std::optional<TCreateType> FindCreateType(const std::string& key, bool tag)
{
    const QString name = QString::fromStdString(key);
    std::optional<TCreateType> type;
    if (const TDigestOptions* choice = FindListChoice(name)) {
        type = TCreateType{choice->Methods, choice->Format, TDigestLineStyle::Native,
            StandardDigestFileName(choice->Format, choice->Methods)};
    } else {
        for (const hash::THashMethodInfo* method : GnuLineMethods()) {
            if (name.compare(QLatin1String(method->GnuCommand), Qt::CaseInsensitive) == 0) {
                type = TCreateType{hash::MethodBit(method->Method), dfMd5sum, TDigestLineStyle::Gnu,
                    QString::fromLatin1(method->GnuDigestFile)};
            }
        }
    }
    if (!type) {
        return std::nullopt;
    }
    if (tag) {
        type->LineStyle = TDigestLineStyle::Tag;
    }
    return type;
}

// The exit status of a check that ran to its end, after a message for a
// test that could not take place.
int CheckExitStatus(
    const TTestDigestResult& result, const TOptions& options, const QString& baseFolder, std::ostream& err)
{
    std::string setupError;
    switch (result.Outcome) {
    case TTestOutcome::NoFiles:
        setupError = "No files found in digest file or invalid digest file format.";
        break;
    case TTestOutcome::BaseFolderMissing:
        setupError = "Base folder not found: " + Local(baseFolder);
        break;
    case TTestOutcome::CannotEnterFolder:
        setupError = "Unable to set working folder: " + Local(baseFolder);
        break;
    case TTestOutcome::NoWorkers:
        setupError = Local(result.Error);
        break;
    case TTestOutcome::Failed:
        setupError = Local(result.Error) + " The test ended before every file was tested.";
        break;
    case TTestOutcome::Aborted:
        // Only an interrupt aborts a check; anything else tested nothing.
        setupError = "the test ended before every file was tested";
        break;
    case TTestOutcome::Tested:
        break;
    }
    if (!setupError.empty()) {
        err << "cvn check: " << setupError << "\n";
        return kExitUsage;
    }
    const TTestTally& tally = result.Tally;
    if (tally.Errors() - (options.IgnoreMissing ? tally.NotFound : 0) > 0) {
        return kExitFailed;
    }
    // Files the digest itself says were never hashed, or never listed for a
    // folder it could not read, were never verified.
    if (result.Lines.NotVerified > 0 || !result.Lines.UnreadableFolders.isEmpty()) {
        return kExitFailed;
    }
    // As GNU has it: a digest whose every file is missing verified nothing.
    if (options.IgnoreMissing && tally.Done() == tally.NotFound) {
        if (!options.Status) {
            err << "cvn check: " << options.Positional.front() << ": no file was verified\n";
        }
        return kExitFailed;
    }
    const bool skippedLines
        = result.Lines.NotRecognised > 0 || result.Lines.Unsupported > 0 || result.Lines.OutsideBase > 0;
    return options.Strict && skippedLines ? kExitFailed : kExitOk;
}

} // namespace

std::vector<const hash::THashMethodInfo*> GnuLineMethods()
{
    std::vector<const hash::THashMethodInfo*> methods;
    for (const hash::THashMethodInfo& method : hash::HashMethodTable()) {
        if (method.GnuCommand != nullptr && FindListChoice(QLatin1String(method.GnuCommand)) == nullptr) {
            methods.push_back(&method);
        }
    }
    return methods;
}

std::vector<std::string> CreateTypeNames()
{
    std::vector<std::string> names;
    for (const TDigestOptions& option : DigestOptions()) {
        // The list's choices with a format of their own; the others are
        // the methods' names.
        if (StandardDigestFileName(option.Format, option.Methods) == QLatin1String("checksums.cvn")) {
            continue;
        }
        names.push_back(option.Key.toStdString());
        if (option.Key == QLatin1String("md5")) {
            names.emplace_back("md5sum");
        }
    }
    for (const hash::THashMethodInfo* method : GnuLineMethods()) {
        names.emplace_back(method->GnuCommand);
    }
    return names;
}

int CommandCreate(
    const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliEnvironment& env)
{
    TOptions options;
    if (!ParseOptions("create", args,
            {"-t", "-o", "-j", "--full-paths", "--no-recurse", "-q", "--no-progress", "--tag", "--plain"}, options,
            err)) {
        return kExitUsage;
    }
    const std::optional<TCreateType> type = FindCreateType(options.Type.value_or("md5"), options.Tag);
    if (!type) {
        std::string gnu;
        for (const hash::THashMethodInfo* method : GnuLineMethods()) {
            gnu += std::string(", ") + method->GnuCommand;
        }
        err << "cvn create: unknown digest type '" << *options.Type << "' (md5, sfv, sha1sum, fcmd5" << gnu
            << " or a method name)\n";
        return kExitUsage;
    }
    const QString folderArg = FromArg(options.Positional.front());
    if (!DirectoryExists(folderArg)) {
        err << "cvn create: Folder not found: " << options.Positional.front() << "\n";
        return kExitUsage;
    }
    const QString folder = NormalizeFolder(folderArg);
    const QString output = options.Output ? FromArg(*options.Output) : folder + type->FileName;
    if (output != QLatin1String("-")) {
        // By the path's bytes: a folder whose name is not UTF-8 takes a digest too.
        const qsizetype slash = output.lastIndexOf(u'/');
        const QString parent = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : output.left(slash);
        if (DirectoryExists(output) || !DirectoryExists(parent)) {
            err << "cvn create: cannot write the digest to " << Local(output) << "\n";
            return kExitUsage;
        }
    }

    // Finding files and hashing them overlap: the scanner hands each file to
    // workers that already run.
    TCreateDigestRun run;
    TProgressLine progress(err, env.ProgressTerminal && !options.Quiet);
    TProgressPoll poll(
        progress, [&run](std::int64_t& filesDone, std::int64_t& files, std::int64_t& bytesDone, std::int64_t& bytes) {
            filesDone = run.FilesHashed();
            files = run.FilesFound();
            bytesDone = run.BytesHashed();
            bytes = run.BytesFound();
        });
    TCreateDigestResult result;
    TCliLoop loop([&run] { run.Abort(); });

    // A signal that comes while the digest is written reaches the loop only
    // once the writing is over: every line looks for it instead, and a file
    // left unfinished is never put in place.
    const bool toStandardOutput = output == QLatin1String("-");
    TCreateDigestParams params;
    params.Folder = folder;
    params.Recurse = !options.NoRecurse;
    params.Methods = type->Methods;
    params.Format = type->Format;
    params.LineStyle = type->LineStyle;
    params.Plain = options.Plain;
    params.FullPaths = options.FullPaths;
    params.Output = toStandardOutput ? QString() : output;
    params.Workers = {options.Jobs, true};
    params.HashWhileListing = true;
    params.KeepWriting = [] { return !InterruptRequested(); };
    if (toStandardOutput) {
        const char* lineEnd = type->LineStyle == TDigestLineStyle::Native ? "\r\n" : "\n";
        params.OnLine
            = [&out, lineEnd](const QString& line) { out << EncodeUtf8Escaped(line).toStdString() << lineEnd; };
    }
    QObject::connect(&run, &TCreateDigestRun::Writing, &run, [&poll] { poll.Stop(); });
    QObject::connect(&run, &TCreateDigestRun::Ended, &run, [&](const TCreateDigestResult& ended) {
        result = ended;
        loop.Quit();
    });
    run.Start(params);
    poll.Start();
    loop.Exec();
    poll.Stop();

    const bool stoppedWriting = result.Outcome == TCreateOutcome::Stopped;
    bool written = result.Outcome == TCreateOutcome::Written;
    if (written && toStandardOutput && !out.flush().good()) {
        written = false;
        result.Error
            = QStringLiteral("cannot write to standard output") + QString::fromStdString(WriteFailureReason(out));
    }
    const std::vector<TUnreadableFolder>& unreadableFolders = result.UnreadableFolders;
    const bool noFiles = result.Outcome == TCreateOutcome::NoFiles;
    // No worker could start: nothing was hashed, whatever else happened.
    if (result.Outcome == TCreateOutcome::NoWorkers) {
        err << "cvn create: " << Local(result.Error) << "\n";
        return kExitUsage;
    }
    // Part of the tree was never hashed: whatever was listed is no digest of it.
    if (result.Outcome == TCreateOutcome::Failed) {
        err << "cvn create: " << Local(result.Error) << " No digest written.\n";
        return kExitUsage;
    }
    if (loop.Interrupted() || stoppedWriting) {
        err << "cvn create: interrupted; no digest written\n";
        return kExitInterrupted;
    }
    // The files of a folder that cannot be listed are missing from the
    // digest: never a success.
    for (const TUnreadableFolder& unreadable : unreadableFolders) {
        err << "cvn create: Cannot read folder: "
            << Local(env.ProgressTerminal ? QuoteControlCharacters(unreadable.Path) : unreadable.Path) << ": "
            << Local(unreadable.Reason) << "\n";
    }
    if (noFiles) {
        err << "cvn create: No files found.\n";
        return kExitFailed;
    }
    if (!written) {
        err << "cvn create: " << Local(result.Error) << "\n";
        return kExitUsage;
    }
    if (result.FailedJobs > 0) {
        err << "cvn create: " << result.FailedJobs << " files could not be hashed\n";
        return kExitFailed;
    }
    if (!unreadableFolders.empty()) {
        return kExitFailed;
    }
    out.flush();
    return kExitOk;
}

int CommandCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliEnvironment& env)
{
    TOptions options;
    if (!ParseOptions("check", args,
            {"-b", "-v", "-j", "-q", "--no-progress", "--strict", "--status", "--quiet", "--ignore-missing", "-w",
                "--warn"},
            options, err)) {
        return kExitUsage;
    }
    // "-" is the digest on standard input, as in "sha256sum ... | cvn check -".
    const bool fromInput = options.Positional.front() == "-";
    const QString digestFile = fromInput ? QStringLiteral("standard input") : FromArg(options.Positional.front());
    if (!fromInput && !FileExists(digestFile)) {
        // A folder, a FIFO (which may never get a writer) or a device is
        // never read; a pipe comes through "-".
        err << "cvn check: " << (PathExists(digestFile) ? "Not a file: " : "File not found: ")
            << options.Positional.front() << "\n";
        return kExitUsage;
    }
    // As the window does, the base folder follows the digest: its folder
    // part, final separator included. Standard input's is the working folder.
    QString baseFolder;
    if (options.Base) {
        baseFolder = FromArg(*options.Base);
    } else if (!fromInput) {
        const qsizetype slash = QDir::fromNativeSeparators(digestFile).lastIndexOf(QLatin1Char('/'));
        baseFolder = slash >= 0 ? digestFile.left(slash + 1) : QString();
    }

    TTestDigestRun run;
    // GNU's --status prints nothing at all, and its --quiet no passed files.
    const bool silent = options.Status;
    const bool verbose = options.Verbose && !options.ReportQuiet && !silent;
    TProgressLine progress(err, env.ProgressTerminal && !options.Quiet && !options.ReportQuiet && !silent);
    TProgressPoll poll(progress, [&run](std::int64_t& filesDone, std::int64_t& files, std::int64_t&, std::int64_t&) {
        filesDone = run.FilesTested();
        files = run.Files();
    });
    TTestDigestResult result;
    TCliLoop loop([&run] { run.Abort(); });

    TTestDigestParams params;
    params.DigestFile = digestFile;
    params.StandardInput = fromInput;
    params.BaseFolder = baseFolder;
    params.Workers = {options.Jobs, true};
    // The files are read, hashed and reported in bounded memory.
    params.HashWhileReading = true;
    TReportBody body;
    QObject::connect(&run, &TTestDigestRun::HashingStarted, &run, [&poll] { poll.Start(); });
    const bool ignoreMissing = options.IgnoreMissing;
    const bool quoteNames = env.OutputTerminal;
    // On a worker's thread, one file at a time in digest order.
    params.OnJobReported
        = [&body, verbose, silent, ignoreMissing, quoteNames](const THashFileInfo& job, TFileVerdict verdict) {
              if (silent || (ignoreMissing && verdict == TFileVerdict::NotFound)) {
                  return;
              }
              QStringList lines;
              AppendJobReportLines(job, verbose, lines, quoteNames);
              for (const QString& line : lines) {
                  body.Add(Local(line));
              }
          };
    bool bodyLost = false;
    QObject::connect(&run, &TTestDigestRun::Complete, &run, [&](const TTestDigestResult& tested) {
        poll.Stop();
        if (silent) {
            return;
        }
        const std::int64_t ignored = ignoreMissing ? tested.Tally.NotFound : 0;
        const QStringList head = TestReportHead(tested.Files,
            {digestFile, baseFolder, verbose, tested.Tally.Errors() - ignored, tested.Lines, ignored, quoteNames});
        for (const QString& line : head) {
            out << Local(line) << '\n';
        }
        bodyLost = !body.CopyTo(out);
        out.flush();
    });
    QObject::connect(&run, &TTestDigestRun::Ended, &run, [&](const TTestDigestResult& ended) {
        result = ended;
        loop.Quit();
    });
    QString openError;
    if (!run.Start(params, &openError)) {
        err << "cvn check: " << Local(openError) << "\n";
        return kExitUsage;
    }
    loop.Exec();
    poll.Stop();

    if (loop.Interrupted()) {
        err << "cvn check: interrupted\n";
        return kExitInterrupted;
    }
    if (bodyLost) {
        err << "cvn check: lines of the report were lost: the temporary file failed\n";
        return kExitUsage;
    }
    // Lines that name no file to test are never passed over in silence.
    for (const QString& warning : silent ? QStringList() : DigestLineWarnings(result.Lines)) {
        err << "cvn check: " << Local(warning) << "\n";
    }
    return CheckExitStatus(result, options, baseFolder, err);
}

} // namespace corva::cli
