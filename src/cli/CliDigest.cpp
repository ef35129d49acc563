// cvn create and cvn check: the Create Digest and Test Digest tasks without
// a window, on the same scanner, reader, workers and writer.
#include "CliCommon.h"

#include "formats/DigestFormat.h"
#include "formats/DigestWriter.h"
#include "pipeline/DigestTasks.h"
#include "pipeline/WorkerPool.h"
#include "pipeline/corvaHash_HashFiles.h"
#include "platform/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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

// A choice of digest by its short name (md5, sfv, sha1sum, fcmd5) or by a
// method name in any letter case; the position in the list of choices.
std::optional<std::size_t> ParseChoice(const std::string& text)
{
    QString lower = QString::fromStdString(text).toLower();
    if (lower == QLatin1String("md5")) {
        return 0;
    }
    if (lower == QLatin1String("sfv")) {
        return 1;
    }
    if (lower == QLatin1String("sha1sum")) {
        return 2;
    }
    if (lower == QLatin1String("fcmd5")) {
        return 3;
    }
    const hash::THashMethods method = hash::StrToHashMethods(lower.toUpper().toStdString());
    if (method == 0 || lower.contains(QLatin1Char(','))) {
        return std::nullopt;
    }
    const TDigestOptionArray& options = DigestOptions();
    for (std::size_t i = 4; i < options.size(); ++i) {
        if (options[i].Methods == method) {
            return i;
        }
    }
    return std::nullopt;
}

struct TOptions {
    std::vector<std::string> Positional;
    std::optional<std::string> Type, Output, Base;
    int Jobs = 0;
    bool FullPaths = false, NoRecurse = false, Quiet = false, Verbose = false, Strict = false;
};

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
        if (a == "--full-paths") {
            options.FullPaths = true;
        } else if (a == "--no-recurse") {
            options.NoRecurse = true;
        } else if (a == "-q") {
            options.Quiet = true;
        } else if (a == "-v") {
            options.Verbose = true;
        } else if (a == "--strict") {
            options.Strict = true;
        } else {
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
                err << "cvn " << command << ": -j needs a worker count from 1 to 64\n";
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

// Redraws the progress line from the pool's tallies ten times a second, so
// the workers never stop to report.
class TProgressPoll {
public:
    // feed: when given, the totals grow as its source finds files.
    TProgressPoll(TProgressLine& progress, const TWorkerPool& pool, const TJobFeed* feed = nullptr)
        : FProgress(progress)
        , FPool(pool)
        , FFeed(feed)
    {
        FTimer.setInterval(100);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Draw(); });
    }
    void Start(std::int64_t files, std::int64_t bytes)
    {
        FFiles = files;
        FBytes = bytes;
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
        if (FFeed != nullptr) {
            FFiles = FFeed->Files.load();
            FBytes = FFeed->Bytes.load();
        }
        FProgress.Hashing(FPool.FilesFinished.load(), FFiles, FPool.BytesHashed.load(), FBytes);
    }

    TProgressLine& FProgress;
    const TWorkerPool& FPool;
    const TJobFeed* FFeed;
    QTimer FTimer;
    std::int64_t FFiles = 0;
    std::int64_t FBytes = 0;
};

} // namespace

int CommandCreate(
    const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliEnvironment& env)
{
    TOptions options;
    if (!ParseOptions("create", args, {"-t", "-o", "-j", "--full-paths", "--no-recurse", "-q"}, options, err)) {
        return kExitUsage;
    }
    const std::optional<std::size_t> choice = ParseChoice(options.Type.value_or("md5"));
    if (!choice) {
        err << "cvn create: unknown digest type '" << *options.Type
            << "' (md5, sfv, sha1sum, fcmd5 or a method name)\n";
        return kExitUsage;
    }
    const TDigestOptions& digest = DigestOptions()[*choice];

    const QString folderArg = FromArg(options.Positional.front());
    if (!DirectoryExists(folderArg)) {
        err << "cvn create: Folder not found: " << options.Positional.front() << "\n";
        return kExitUsage;
    }
    const QString folder = NormalizeFolder(folderArg);
    const QString output
        = options.Output ? FromArg(*options.Output) : folder + StandardDigestFileName(digest.Format, digest.Methods);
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
    // workers that already run. The list stays the scanner's until both end.
    TWorkerPool pool;
    TJobFeed feed(pool.Queue);
    THashFileInfoList found;
    TProgressLine progress(err, env.ProgressTerminal && !options.Quiet);
    TProgressPoll poll(progress, pool, &feed);
    TDigestWriteResult written;
    TFilesToHashFromPathsThread* scanner = nullptr;
    QStringList unreadableFolders;
    bool noFiles = false;
    int running = 2; // the scanner and the pool

    TCliLoop loop([&] {
        if (scanner != nullptr) {
            scanner->Terminate();
        }
        pool.Abort();
    });
    const auto ended = [&] {
        if (--running == 0) {
            loop.Quit();
        }
    };

    // A signal that comes while the digest is written reaches the loop only
    // once the writing is over: every line looks for it instead, and a file
    // left unfinished is never put in place.
    bool stoppedWriting = false;
    const auto keepWriting = [&stoppedWriting] {
        stoppedWriting = stoppedWriting || InterruptRequested();
        return !stoppedWriting;
    };

    TWorkerPool::TCallbacks callbacks;
    callbacks.OnComplete = [&] {
        poll.Stop();
        // Every worker has ended, so the feed is closed: the walk is done.
        if (found.empty()) {
            noFiles = true;
            return;
        }
        if (!keepWriting()) {
            return;
        }
        if (output == QLatin1String("-")) {
            written.FailedJobs
                = EmitDigest(found, digest.Format, folder.size(), options.FullPaths, [&](const QString& line) {
                      if (keepWriting()) {
                          out << EncodeUtf8Escaped(line).toStdString() << "\r\n";
                      }
                  });
            written.Written = out.flush().good() && !stoppedWriting;
            if (!written.Written) {
                written.Error = QStringLiteral("cannot write to standard output");
            }
            return;
        }
        TDigestWriter writer;
        if (!writer.Open(output, &written.Error)) {
            return;
        }
        written.FailedJobs
            = EmitDigest(found, digest.Format, folder.size(), options.FullPaths, [&](const QString& line) {
                  if (keepWriting()) {
                      writer.WriteLine(line);
                  }
              });
        // Uncommitted, the writer drops its temporary file as it goes.
        written.Written = !stoppedWriting && writer.Commit(&written.Error);
    };
    callbacks.OnCleanup = ended;

    scanner = new TFilesToHashFromPathsThread(&found, folder, {QStringLiteral("*.*")}, !options.NoRecurse);
    scanner->FreeOnTerminate = true;
    scanner->Feed = &feed;
    scanner->Methods = digest.Methods;
    // An older digest of the same name is being replaced, not listed.
    scanner->Skip = DigestOutputMatcher(output);
    // No scan progress of its own: the hashing line's totals grow meanwhile.
    scanner->OnTerminate = [&](TThread*) {
        unreadableFolders = scanner->UnreadableFolders;
        scanner = nullptr;
        ended();
    };
    poll.Start(0, 0);
    pool.StartFed(ComputeWorkerCount({options.Jobs, true}, VolumeOfPath(folder)), feed, callbacks);
    scanner->Start();
    loop.Exec();
    poll.Stop();
    // Both threads have ended: nothing uses the jobs any more.
    FreeHashFileInfoList(found);

    if (loop.Interrupted() || stoppedWriting) {
        err << "cvn create: interrupted; no digest written\n";
        return kExitInterrupted;
    }
    // The files of a folder that cannot be listed are missing from the
    // digest: never a success.
    for (const QString& unreadable : unreadableFolders) {
        err << "cvn create: Cannot read folder: " << Local(unreadable) << "\n";
    }
    if (noFiles) {
        err << "cvn create: No files found.\n";
        return kExitFailed;
    }
    if (!written.Written) {
        err << "cvn create: " << Local(written.Error) << "\n";
        return kExitUsage;
    }
    if (written.FailedJobs > 0) {
        err << "cvn create: " << written.FailedJobs << " files could not be hashed\n";
        return kExitFailed;
    }
    if (!unreadableFolders.isEmpty()) {
        return kExitFailed;
    }
    out.flush();
    return kExitOk;
}

int CommandCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliEnvironment& env)
{
    TOptions options;
    if (!ParseOptions("check", args, {"-b", "-v", "-j", "-q", "--strict"}, options, err)) {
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

    TWorkerPool pool;
    QString openError;
    TFilesToHashFromDigestFile* reader = fromInput
        ? TFilesToHashFromDigestFile::CreateFromStandardInput(&pool.Jobs, &openError)
        : TFilesToHashFromDigestFile::Create(digestFile, &pool.Jobs, &openError);
    if (reader == nullptr) {
        err << "cvn check: " << Local(openError) << "\n";
        return kExitUsage;
    }

    TProgressLine progress(err, env.ProgressTerminal && !options.Quiet);
    TProgressPoll poll(progress, pool);
    std::string setupError;
    std::int64_t errorCount = 0;
    TDigestLineCounts lineCounts;
    const QString previousFolder = CurrentFolder();

    TCliLoop loop([&] {
        if (reader != nullptr) {
            reader->Terminate();
        }
        pool.Abort();
    });

    TWorkerPool::TCallbacks callbacks;
    callbacks.OnComplete = [&] {
        poll.Stop();
        for (const auto& job : pool.Jobs) {
            if (!CompareJobDigests(*job)) {
                ++errorCount;
            }
        }
        const QStringList lines
            = TestReportLines(pool.Jobs, {digestFile, baseFolder, options.Verbose, errorCount, lineCounts});
        for (const QString& line : lines) {
            out << Local(line) << '\n';
        }
        out.flush();
    };
    callbacks.OnCleanup = [&] { loop.Quit(); };

    reader->FreeOnTerminate = true;
    reader->OnTerminate = [&](TThread*) {
        lineCounts = reader->Counts;
        reader = nullptr;
        if (loop.Interrupted()) {
            FreeHashFileInfoList(pool.Jobs);
            pool.Jobs.clear();
            loop.Quit();
            return;
        }
        if (pool.Jobs.empty()) {
            setupError = "No files found in digest file or invalid digest file format.";
        } else if (!baseFolder.isEmpty() && !DirectoryExists(baseFolder)) {
            setupError = "Base folder not found: " + Local(baseFolder);
        } else if (!baseFolder.isEmpty() && !SetCurrentFolder(baseFolder)) {
            setupError = "Unable to set working folder: " + Local(baseFolder);
        }
        if (!setupError.empty()) {
            FreeHashFileInfoList(pool.Jobs);
            pool.Jobs.clear();
            loop.Quit();
            return;
        }
        poll.Start(static_cast<std::int64_t>(pool.Jobs.size()), 0);
        const int workers = ComputeWorkerCount({options.Jobs, true}, VolumeOfPath(QDir::currentPath()));
        pool.Start(workers, std::nullopt, callbacks);
    };
    reader->Start();
    loop.Exec();
    poll.Stop();
    // The relative names are resolved; leave the caller's folder as it was.
    SetCurrentFolder(previousFolder);

    if (loop.Interrupted()) {
        err << "cvn check: interrupted\n";
        return kExitInterrupted;
    }
    // Lines that name no file to test are never passed over in silence.
    for (const QString& warning : DigestLineWarnings(lineCounts)) {
        err << "cvn check: " << Local(warning) << "\n";
    }
    if (!setupError.empty()) {
        err << "cvn check: " << setupError << "\n";
        return kExitUsage;
    }
    if (errorCount > 0) {
        return kExitFailed;
    }
    const bool skippedLines = lineCounts.NotRecognised > 0 || lineCounts.Unsupported > 0;
    return options.Strict && skippedLines ? kExitFailed : kExitOk;
}

} // namespace corva::cli
