/*
 * Runs hash workers over a job channel, with real files in temporary folders, and checks digests,
 * errors, progress steps, callback threads and the order in which jobs are taken. Tests of whole
 * runs add jobs to a TWorkerRun, set its hooks, call Run once and then read its records. The
 * workers report on the main thread, so a hook can stop a worker or change a file at a known step.
 * The last two tests build their threads by hand, to look at a stop before the start and at
 * exceptions. The threads free themselves, so no test deletes one.
 */
#include "pipeline/HashWorker.h"
#include "platform/FileAccess.h"
#include "support/TestInput.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <iostream>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corva {
namespace {

using hash::MethodBit;
using hash::THashMethod;

// One progress report: where the step begins, the size of the file, and the bytes in the step. A
// file of B + 1 bytes, with B the buffer size, gives (0, B + 1, B), (B, B + 1, 1) and a closing (B
// + 1, B + 1, 0).
struct TStep {
    std::int64_t Position, Size, Count;
    bool operator==(const TStep&) const = default;
};

// Lets googletest print the steps as numbers when a comparison fails. It has to be in the
// namespace of TStep to be found.
std::ostream& operator<<(std::ostream& os, const TStep& s)
{
    return os << "(" << s.Position << ", " << s.Size << ", " << s.Count << ")";
}

// Needs a living QCoreApplication, whose thread counts as the main one.
bool OnMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The same n must give the same bytes each time, because tests write a file from one call and
// compute the expected digest from another.
QByteArray Bytes(std::size_t n)
{
    const auto v = test::StreamBytes(n);
    // This constructor makes a deep copy, which the result needs since v goes away on return.
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// A failed write is recorded as a test failure but does not stop the test, and the path is
// returned all the same. The file is closed, and so flushed, when f goes out of scope, before the
// caller can use the path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
    return path;
}

// Digests from Qt's own implementation, to check ours against.
const std::vector<std::pair<THashMethod, QCryptographicHash::Algorithm>> QtAlgorithms = {
    {THashMethod::MD4, QCryptographicHash::Md4},
    {THashMethod::MD5, QCryptographicHash::Md5},
    {THashMethod::SHA1, QCryptographicHash::Sha1},
    {THashMethod::SHA256, QCryptographicHash::Sha256},
    {THashMethod::SHA384, QCryptographicHash::Sha384},
    {THashMethod::SHA512, QCryptographicHash::Sha512},
};
// Has to name the same methods as QtAlgorithms: one that is only here would be hashed but never
// compared with Qt.
constexpr hash::THashMethods QtMethods = MethodBit(THashMethod::MD4) | MethodBit(THashMethod::MD5)
    | MethodBit(THashMethod::SHA1) | MethodBit(THashMethod::SHA256) | MethodBit(THashMethod::SHA384)
    | MethodBit(THashMethod::SHA512);

// The hex text is in lower case and the tests compare strings, so the worker's digests have to be
// in lower case too.
QString QtDigest(THashMethod m, const QByteArray& content)
{
    for (const auto& [method, algorithm] : QtAlgorithms) {
        if (method == m) {
            return QString::fromLatin1(QCryptographicHash::hash(content, algorithm).toHex());
        }
    }
    // A method that Qt's table lacks, such as CRC32, gets a null string.
    return {};
}

// Runs workers over a channel of jobs until every worker has ended, recording
// what the callbacks see. Callbacks and ends run on the main thread, so the
// records need no lock. The channel hands each finished job back, in order,
// to the job it was added as, so that the test reads every job afterwards.
class TWorkerRun {
public:
    // Call this before Run, which copies the jobs into specs. The list keeps ownership; the
    // returned pointer stays good as the list grows, because only the owning pointers move, not
    // the records.
    PHashFileInfo Add(const QString& path, hash::THashMethods methods)
    {
        Jobs.push_back(NewHashFileInfo());
        Jobs.back()->FileName = path;
        Jobs.back()->Methods = methods;
        return Jobs.back().get();
    }

    // Good for one call per object, since it closes the channel and counts Ended up from zero.
    // With the default interval of 0 the tests expect each step to be reported on its own.
    bool Run(int workers, int progressIntervalMs = 0)
    {
        std::vector<TJobSpec> specs;
        for (const auto& job : Jobs) {
            TJobSpec spec;
            spec.FileName = job->FileName;
            spec.Methods = job->Methods;
            specs.push_back(std::move(spec));
        }
        // All jobs are pushed and the channel closed before a worker exists, so a worker that
        // finds it empty has no later job to wait for.
        Channel.Push(specs);
        Channel.Close();
        // On the draining worker's thread, one job at a time in added order;
        // the names stay, which the main thread reads meanwhile.
        Channel.SetSink([this](THashFileInfo& job) {
            // Counting is enough to find the record: the third job drained belongs to Jobs[2].
            // Drained also tells a test how many jobs came through.
            THashFileInfo& added = *Jobs[Drained++];
            added.Results = job.Results;
            added.Error = job.Error;
            added.ErrorText = job.ErrorText;
            added.FileSize = job.FileSize;
            added.Done = job.Done;
        });
        for (int i = 0; i < workers; ++i) {
            THashWorkerLinks links;
            links.Index = i;
            links.Channel = &Channel;
            links.ProgressIntervalMs = progressIntervalMs;
            links.OnProgress
                = [this](THashWorker* sender, std::int64_t position, std::int64_t size, std::int64_t count) {
                      // Once false this stays false, so a single check after the run covers every
                      // callback.
                      AllOnMainThread = AllOnMainThread && OnMainThread();
                      const TStep step{position, size, count};
                      // A report that comes while the worker holds no job is filed under the null
                      // key.
                      Steps[JobOf(sender)].push_back(step);
                      if (OnStep) {
                          OnStep(sender, step);
                      }
                  };
            // Copied here, so it has to be set before Run. It is passed on without a wrapper, so
            // AllOnMainThread says nothing about it. OnStep and OnFinished are instead looked up
            // at each call.
            links.OnJobDone = OnJobDone;
            links.OnFinished = [this](THashWorker* sender) {
                AllOnMainThread = AllOnMainThread && OnMainThread();
                if (OnFinished) {
                    OnFinished(sender);
                }
                // Works only because the worker still holds the finished file's record during this
                // call.
                const PHashFileInfo job = JobOf(sender);
                Finished.push_back(job);
                // Read per file, as the next file on the same worker may set another value.
                Codes[job] = sender->ReturnValue;
                TakenBy[sender->Index()].push_back(job);
            };
            auto* worker = new THashWorker(std::move(links));
            worker->OnTerminate = [this](TThread* sender) {
                // Also requires that the thread already counts as finished when OnTerminate is
                // called.
                AllOnMainThread = AllOnMainThread && OnMainThread() && sender->isFinished();
                ++Ended;
            };
            // The worker deletes itself after its end, so the pointers in Workers must not be
            // followed once Run has returned.
            worker->FreeOnTerminate = true;
            Workers.push_back(worker);
        }
        for (THashWorker* worker : Workers) {
            worker->Start();
        }
        return test::WaitFor([&] { return Ended == workers; });
    }

    // The added job the worker holds: the channel's own records are reused
    // from file to file, the names here are not.
    PHashFileInfo JobOf(const THashWorker* sender) const
    {
        // Matches by name and returns the first hit, so each added job needs a path of its own.
        // Two jobs for one path would both be credited to the first.
        for (const auto& job : Jobs) {
            if (sender->Current() != nullptr && job->FileName == sender->Current()->FileName) {
                return job.get();
            }
        }
        return nullptr;
    }

    THashFileInfoList Jobs;
    TJobChannel Channel;
    std::size_t Drained = 0;
    std::vector<THashWorker*> Workers; // dangling once ended
    std::function<void(THashWorker*, const TStep&)> OnStep;
    std::function<void(THashWorker*)> OnFinished;
    std::function<int(THashFileInfo&)> OnJobDone;
    // This map and those below are keyed by the added records, never by the channel's.
    std::map<PHashFileInfo, std::vector<TStep>> Steps;
    std::vector<PHashFileInfo> Finished;
    std::map<PHashFileInfo, int> Codes;
    // Jobs by worker index, in the order that worker finished them.
    std::map<int, std::vector<PHashFileInfo>> TakenBy;
    int Ended = 0;
    bool AllOnMainThread = true;
};

void ExpectNoDigests(const THashFileInfo& job)
{
    // Goes through every method, not just the requested ones, so a stray digest shows up as well.
    for (int m = 0; m < hash::HashMethodCount; ++m) {
        EXPECT_TRUE(job.Results.Digests[m].isEmpty()) << hash::HashMethodName(m);
    }
}

// A regular file this process cannot open for reading, or empty if there is
// none (root reads any file whose permission bits it can override).
QString UnreadableFile(const QTemporaryDir& dir)
{
    // Without root rights, clearing all permission bits is enough to make the open fail.
    if (::geteuid() != 0) {
        const QString path = WriteFile(dir, QStringLiteral("locked"), "secret");
        QFile::setPermissions(path, {});
        return path;
    }
    const QString procFile = QStringLiteral("/proc/sys/vm/drop_caches");
    if (FileExists(procFile)) {
        // The open is really tried, because whether root gets past the permission bits depends on
        // the privileges of this process. If it succeeds, the file is no use for the case.
        const int fd = ::open("/proc/sys/vm/drop_caches", O_RDONLY);
        if (fd < 0) {
            return procFile;
        }
        ::close(fd);
    }
    return {};
}

TEST(HashWorkerTest, OutcomeOfEachKindOfJob)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Opening a fifo to read normally blocks until a writer comes, and here none does. The worker
    // has to reject it by its type, or the run would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString unreadable = UnreadableFile(dir);
    const QString loop = dir.filePath(QStringLiteral("loop"));
    // The link's target is its own name, relative to the same folder, so following it never ends.
    ASSERT_EQ(::symlink("loop", QFile::encodeName(loop).constData()), 0);

    constexpr std::int64_t B = HashBufferSize;
    const hash::THashMethods abcMethods
        = MethodBit(THashMethod::CRC32) | MethodBit(THashMethod::MD5) | MethodBit(THashMethod::SHA1);

    struct TCase {
        const char* Name;
        QString Path;
        hash::THashMethods Methods;
        QString Error;
        // The worker's ReturnValue when the file is told finished: 5 for each failure here, 0 for
        // success.
        int Code;
        bool Valid;
        // Empty for files that fail before any data is read.
        std::vector<TStep> Steps;
        QByteArray Content; // checked against Qt's digests when valid
    };
    // Order matters: case i becomes run.Jobs[i], and the known values at the end use index 6 for
    // "empty" and 10 for "abc". Add new cases after those. The 300-character name is over the
    // usual Linux limit of 255 bytes.
    std::vector<TCase> cases = {
        {"missing", dir.filePath(QStringLiteral("nothing-here")), QtMethods, FileDoesNotExistText, 5, false, {}, {}},
        {"folder", dir.path(), QtMethods, NotRegularFileText, 5, false, {}, {}},
        {"fifo", fifo, QtMethods, NotRegularFileText, 5, false, {}, {}},
        {"device", QStringLiteral("/dev/null"), QtMethods, NotRegularFileText, 5, false, {}, {}},
        {"link loop", loop, QtMethods, FileLinkLoopText, 5, false, {}, {}},
        {"name too long", dir.filePath(QString(300, u'n')), QtMethods, FileNameTooLongText, 5, false, {}, {}},
        {"empty", WriteFile(dir, QStringLiteral("empty"), {}), QtMethods, {}, 0, true, {{0, 0, 0}}, QByteArray("")},
        {"one step", WriteFile(dir, QStringLiteral("one"), Bytes(B)), QtMethods, {}, 0, true, {{0, B, B}, {B, B, 0}},
            Bytes(B)},
        {"two steps", WriteFile(dir, QStringLiteral("two"), Bytes(B + 1)), QtMethods, {}, 0, true,
            {{0, B + 1, B}, {B, B + 1, 1}, {B + 1, B + 1, 0}}, Bytes(B + 1)},
        {"no methods", WriteFile(dir, QStringLiteral("none"), Bytes(B + 1)), 0, {}, 0, true,
            {{0, B + 1, B}, {B, B + 1, 1}, {B + 1, B + 1, 0}}, {}},
        {"abc", WriteFile(dir, QStringLiteral("abc"), "abc"), abcMethods, {}, 0, true, {{0, 3, 3}, {3, 3, 0}},
            QByteArray("abc")},
    };
    if (!unreadable.isEmpty()) {
        cases.push_back({"unreadable", unreadable, QtMethods, FileAccessDeniedText, 5, false, {}, {}});
    } else {
        std::cerr << "note: no file here that root cannot read; the open-failure case is not run\n";
    }
    if (::geteuid() != 0) {
        // A file that exists behind a folder this user may not enter.
        QDir(dir.path()).mkdir(QStringLiteral("shut"));
        const QString hidden = WriteFile(dir, QStringLiteral("shut/inside"), "abc");
        // The file is written first, since nothing can be created in the folder afterwards.
        // Without search permission even its metadata is out of reach, and this must be reported
        // as access denied, not as a missing file.
        QFile::setPermissions(dir.filePath(QStringLiteral("shut")), {});
        cases.push_back({"behind a shut folder", hidden, QtMethods, FileAccessDeniedText, 5, false, {}, {}});
    }

    // One worker for all of them: no per-file failure may stop it.
    TWorkerRun run;
    for (const TCase& c : cases) {
        run.Add(c.Path, c.Methods);
    }
    ASSERT_TRUE(run.Run(1));
    EXPECT_TRUE(run.AllOnMainThread);
    // Fatal, because the loop below indexes Finished by case.
    ASSERT_EQ(run.Finished.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        THashFileInfo& job = *run.Jobs[i];
        SCOPED_TRACE(c.Name);
        // With a single worker, files finish in the order they were added.
        EXPECT_EQ(run.Finished[i], &job);
        EXPECT_TRUE(job.Done);
        EXPECT_EQ(job.ErrorText, c.Error);
        EXPECT_EQ(job.Results.ErrorText, c.Error);
        // Verdicts read the error, not its text: the two must agree.
        EXPECT_EQ(FileErrorText(job.Error), c.Error);
        EXPECT_EQ(run.Codes[&job], c.Code);
        EXPECT_EQ(job.Results.Valid, c.Valid);
        // The result keeps the path for other errors, such as denied access or a link loop, and
        // leaves it empty only for these two.
        const bool namesNoFile = c.Error == FileDoesNotExistText || c.Error == NotRegularFileText;
        EXPECT_EQ(job.Results.FileName, namesNoFile ? QString() : c.Path);
        // For a job without reports the lookup inserts an empty list, which equals the empty list
        // expected for failures.
        EXPECT_EQ(run.Steps[&job], c.Steps);
        if (!c.Valid) {
            ExpectNoDigests(job);
            continue;
        }
        for (int m = 0; m < hash::HashMethodCount; ++m) {
            // A digest is present exactly when it was asked for. The "no methods" file is still
            // read to its end and valid, with every digest empty.
            EXPECT_EQ(job.Results.Digests[m].isEmpty(), !hash::HasMethod(c.Methods, m)) << hash::HashMethodName(m);
        }
        for (const auto& [method, algorithm] : QtAlgorithms) {
            // For "abc" this compares MD5 and SHA1 only; its CRC32 is checked against a known
            // value below.
            if (hash::HasMethod(c.Methods, static_cast<int>(method))) {
                EXPECT_EQ(job.Results.Digests[static_cast<int>(method)], QtDigest(method, c.Content));
            }
        }
    }
    // Known values, independent of any implementation.
    const THashFileInfo& empty = *run.Jobs[6];
    EXPECT_EQ(
        empty.Results.Digests[static_cast<int>(THashMethod::MD5)], QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    const THashFileInfo& abc = *run.Jobs[10];
    EXPECT_EQ(abc.Results.Digests[static_cast<int>(THashMethod::CRC32)], QStringLiteral("352441c2"));
    EXPECT_EQ(
        abc.Results.Digests[static_cast<int>(THashMethod::MD5)], QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(abc.Results.Digests[static_cast<int>(THashMethod::SHA1)],
        QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    // So that the temporary folder can go.
    QFile::setPermissions(dir.filePath(QStringLiteral("shut")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(HashWorkerTest, StopDuringAFileFinishesItWithoutDigestsAndTakesNoOtherJob)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TWorkerRun run;
    const PHashFileInfo big = run.Add(WriteFile(dir, QStringLiteral("big"), Bytes(4 * HashBufferSize)), QtMethods);
    const PHashFileInfo next = run.Add(WriteFile(dir, QStringLiteral("next"), "abc"), QtMethods);
    // Stops at the very first report. The file is four buffers long, so three data steps and the
    // closing one would otherwise follow.
    run.OnStep = [](THashWorker* sender, const TStep&) { sender->RequestStop(); };
    ASSERT_TRUE(run.Run(1));

    EXPECT_EQ(run.Steps[big].size(), 1U); // no further step, no closing call
    // A stopped file is still told finished, but it is neither valid nor an error.
    EXPECT_EQ(run.Finished, std::vector<PHashFileInfo>{big});
    EXPECT_TRUE(big->Done);
    EXPECT_FALSE(big->Results.Valid);
    EXPECT_TRUE(big->ErrorText.isEmpty());
    EXPECT_EQ(big->Results.FileName, big->FileName);
    ExpectNoDigests(*big);

    EXPECT_FALSE(next->Done);
    EXPECT_TRUE(next->Results.FileName.isEmpty());
    // Uses count, because operator[] would insert the entry it looks for.
    EXPECT_EQ(run.Steps.count(next), 0U);
    // Still waiting in the channel, untaken.
    EXPECT_EQ(run.Drained, 1U);
    // The worker took only the big file, so the next one must be what the channel hands out now.
    const PHashFileInfo left = run.Channel.Take([] { return false; });
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->FileName, next->FileName);
}

TEST(HashWorkerTest, FileThatShrinksWhileReadIsAReadErrorAndTheWorkerGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TWorkerRun run;
    const QString path = WriteFile(dir, QStringLiteral("shrinks"), Bytes(600000));
    const PHashFileInfo shrinks = run.Add(path, QtMethods);
    const PHashFileInfo next = run.Add(WriteFile(dir, QStringLiteral("next"), "abc"), QtMethods);
    run.OnStep = [&](THashWorker*, const TStep& step) {
        // The size singles out this file, as "next" also has a step at position 0.
        if (step.Position == 0 && step.Size == 600000) {
            // A failed ASSERT here leaves only the lambda, not the test.
            ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 1000), 0);
        }
    };
    ASSERT_TRUE(run.Run(1));

    EXPECT_TRUE(shrinks->Done);
    EXPECT_EQ(shrinks->ErrorText, FileReadErrorText);
    EXPECT_EQ(shrinks->Results.ErrorText, FileReadErrorText);
    EXPECT_EQ(run.Codes[shrinks], 5);
    EXPECT_FALSE(shrinks->Results.Valid);
    ExpectNoDigests(*shrinks);
    // No step follows the cut and there is no closing call, though 600000 bytes would have needed
    // several steps.
    EXPECT_EQ(run.Steps[shrinks].size(), 1U);

    EXPECT_TRUE(next->Done);
    EXPECT_TRUE(next->Results.Valid);
    EXPECT_EQ(next->Results.Digests[static_cast<int>(THashMethod::MD5)], QtDigest(THashMethod::MD5, "abc"));
    EXPECT_EQ(run.Finished, (std::vector<PHashFileInfo>{shrinks, next}));
}

TEST(HashWorkerTest, FileThatGrowsWhileReadIsHashedAsItWasWhenHashingBegan)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray original = Bytes(300000);
    const QString path = WriteFile(dir, QStringLiteral("grows"), original);
    TWorkerRun run;
    const PHashFileInfo grows = run.Add(path, QtMethods);
    run.OnStep = [&](THashWorker*, const TStep& step) {
        // True for the first report only, so the file grows once. The new data is flushed as f
        // closes at the end of this block.
        if (step.Position == 0) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::Append));
            ASSERT_EQ(f.write(Bytes(500000)), 500000);
        }
    };
    ASSERT_TRUE(run.Run(1));

    const std::int64_t B = HashBufferSize;
    // The size stays 300000 in every step although the file is 800000 bytes by then, so the end is
    // set by the size taken at the start.
    EXPECT_EQ(run.Steps[grows], (std::vector<TStep>{{0, 300000, B}, {B, 300000, 300000 - B}, {300000, 300000, 0}}));
    EXPECT_TRUE(grows->Results.Valid);
    for (const auto& [method, algorithm] : QtAlgorithms) {
        EXPECT_EQ(grows->Results.Digests[static_cast<int>(method)], QtDigest(method, original));
    }
}

// With an interval, reports are gathered: the first comes at once, the rest
// once the interval has passed or as the worker ends. The counts still add up
// to every byte, so a display that sums them ends at 100%, and every file is
// still told finished, with the tag its job gave.
TEST(HashWorkerTest, ThrottledReportsAreGatheredAndMissNoByteOrFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::int64_t B = HashBufferSize;
    TWorkerRun run;
    const PHashFileInfo big
        = run.Add(WriteFile(dir, QStringLiteral("big"), Bytes(5 * B + 7)), MethodBit(THashMethod::MD5));
    run.Add(WriteFile(dir, QStringLiteral("empty"), {}), MethodBit(THashMethod::MD5));
    run.Add(dir.filePath(QStringLiteral("missing")), MethodBit(THashMethod::MD5));
    // Kept in one list across files, since a gathered report can cover several and belongs to none
    // of them.
    std::vector<TStep> steps;
    run.OnStep = [&](THashWorker*, const TStep& step) { steps.push_back(step); };
    std::vector<int> tags;
    run.OnFinished = [&](THashWorker* sender) { tags.push_back(sender->FinishedTag()); };
    // The number returned here comes back as FinishedTag when the file is told finished.
    run.OnJobDone = [](THashFileInfo& job) { return job.ErrorText.isEmpty() ? 1 : 2; };
    // An hour cannot pass during the test, so what follows the first report is sent only as the
    // worker ends.
    ASSERT_TRUE(run.Run(1, 3600 * 1000));
    EXPECT_TRUE(run.AllOnMainThread);
    // The big file has steps of B five times and then 7. The first B is reported at once; the
    // other 4 * B + 7 come together, with position and size 0. The empty and missing files add no
    // bytes.
    EXPECT_EQ(steps, (std::vector<TStep>{{0, 5 * B + 7, B}, {0, 0, 4 * B + 7}}));
    // One tag per file in job order: big and empty give 1, missing gives 2.
    EXPECT_EQ(tags, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(big->Results.Digests[static_cast<int>(THashMethod::MD5)], QtDigest(THashMethod::MD5, Bytes(5 * B + 7)));
}

TEST(HashWorkerTest, SeveralWorkersKeepEachResultWithItsJob)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TWorkerRun run;
    std::vector<QByteArray> contents;
    std::map<PHashFileInfo, std::size_t> indexOf;
    // The missing ones are 3, 10, 17, 24, 31 and 38, six of 40. The other contents all differ, so
    // a digest that landed on the wrong job would be noticed.
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        // Every seventh job names a file that is not there.
        contents.push_back(
            i % 7 == 3 ? QByteArray() : QByteArray("content of file ").repeated(i + 1) + name.toLatin1());
        // A null array marks a file that is never written, both here and in the checks below.
        const QString path = contents.back().isNull() ? dir.filePath(name) : WriteFile(dir, name, contents.back());
        const PHashFileInfo job = run.Add(path, MethodBit(THashMethod::MD5) | MethodBit(THashMethod::SHA1));
        indexOf[job] = run.Jobs.size() - 1;
    }
    ASSERT_TRUE(run.Run(3));
    EXPECT_TRUE(run.AllOnMainThread);
    ASSERT_EQ(run.Finished.size(), run.Jobs.size());

    for (std::size_t i = 0; i < run.Jobs.size(); ++i) {
        const THashFileInfo& job = *run.Jobs[i];
        SCOPED_TRACE(job.FileName.toStdString());
        EXPECT_TRUE(job.Done);
        // Three workers finish in no fixed order, so this asks only that each job is told finished
        // exactly once.
        EXPECT_EQ(std::count(run.Finished.begin(), run.Finished.end(), &job), 1);
        if (contents[i].isNull()) {
            EXPECT_EQ(job.ErrorText, FileDoesNotExistText);
            continue;
        }
        EXPECT_EQ(job.Results.FileName, job.FileName);
        EXPECT_EQ(job.Results.Digests[static_cast<int>(THashMethod::MD5)], QtDigest(THashMethod::MD5, contents[i]));
        EXPECT_EQ(job.Results.Digests[static_cast<int>(THashMethod::SHA1)], QtDigest(THashMethod::SHA1, contents[i]));
    }
    // Each worker takes its jobs in list order.
    for (const auto& [slot, taken] : run.TakenBy) {
        // Gaps are fine, as the other workers take jobs in between: 0, 3, 4 passes, 3, 0 does not.
        for (std::size_t k = 1; k < taken.size(); ++k) {
            EXPECT_LT(indexOf[taken[k - 1]], indexOf[taken[k]]) << "worker " << slot;
        }
    }
}

TEST(HashWorkerTest, WorkersThatFindTheQueueEmptyEndQuietly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TWorkerRun run;
    const PHashFileInfo only = run.Add(WriteFile(dir, QStringLiteral("only"), "abc"), QtMethods);
    // Two of the three workers get no job. They must end all the same, or Run would not see three
    // ends, and must not call OnFinished.
    ASSERT_TRUE(run.Run(3));
    EXPECT_EQ(run.Finished, std::vector<PHashFileInfo>{only});
    EXPECT_TRUE(only->Results.Valid);

    TWorkerRun none;
    ASSERT_TRUE(none.Run(2));
    EXPECT_TRUE(none.Finished.empty());
    EXPECT_TRUE(none.Steps.empty());
}

TEST(HashWorkerTest, WorkerTerminatedBeforeItRunsTakesNoJobButStillEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TJobChannel channel;
    TJobSpec spec;
    spec.FileName = WriteFile(dir, QStringLiteral("f"), "abc");
    channel.Push(std::move(spec));
    channel.Close();
    int ended = 0;
    int finished = 0;
    THashWorkerLinks links;
    links.Channel = &channel;
    // The other callbacks are left unset, as a worker that takes no job has nothing to report.
    links.OnFinished = [&](THashWorker*) { ++finished; };
    auto* worker = new THashWorker(std::move(links));
    worker->OnTerminate = [&](TThread*) { ++ended; };
    worker->FreeOnTerminate = true;
    // Comes before Start, so the stop is already pending when the thread begins to run.
    worker->RequestStop();
    worker->Start();
    ASSERT_TRUE(test::WaitFor([&] { return ended == 1; }));
    EXPECT_EQ(finished, 0);
    // The job was never taken.
    const PHashFileInfo left = channel.Take([] { return false; });
    ASSERT_NE(left, nullptr);
    EXPECT_FALSE(left->Done);
}

// A thread whose run fails: in Execute itself, or in a routine it runs on the
// main thread.
class TFailingThread final : public TThread {
public:
    TFailingThread(bool failInSynchronize, bool& destroyed)
        : FFailInSynchronize(failInSynchronize)
        , FDestroyed(destroyed)
    {
    }
    // The flag belongs to the test, which cannot ask the object itself once it is gone.
    ~TFailingThread() override { FDestroyed = true; }

    bool SynchronizedOnMain = false;
    // Stays false if the exception cuts Execute short in both modes.
    bool PassedTheFailure = false;

protected:
    void Execute() override
    {
        if (!FFailInSynchronize) {
            throw std::runtime_error("failure in Execute");
        }
        Synchronize([this] {
            // Set before the throw, so it shows that the routine really ran, and on which thread.
            SynchronizedOnMain = OnMainThread();
            throw std::runtime_error("failure on the main thread");
        });
        // Reached only if Synchronize returned normally, which would mean the failure had been
        // swallowed.
        PassedTheFailure = true;
    }

private:
    bool FFailInSynchronize;
    // Written by the destructor, so the variable must outlive the thread.
    bool& FDestroyed;
};

TEST(HashWorkerTest, ThreadFailureIsContainedAndTheThreadEndsOnTheMainThreadThenFreesItself)
{
    for (const bool failInSynchronize : {false, true}) {
        SCOPED_TRACE(failInSynchronize ? "in Synchronize" : "in Execute");
        bool destroyed = false;
        bool terminateRan = false;
        auto* thread = new TFailingThread(failInSynchronize, destroyed);
        thread->OnTerminate = [&](TThread* sender) {
            auto* t = static_cast<TFailingThread*>(sender);
            EXPECT_TRUE(OnMainThread());
            EXPECT_TRUE(t->isFinished());
            EXPECT_FALSE(destroyed);
            // Without the failure in Synchronize that routine never runs, so the flag must be
            // false then.
            EXPECT_EQ(t->SynchronizedOnMain, failInSynchronize);
            EXPECT_FALSE(t->PassedTheFailure);
            terminateRan = true;
        };
        thread->FreeOnTerminate = true;
        thread->Start();
        // Waits for the destruction, not for OnTerminate, because it comes last and writes to a
        // local of this loop pass.
        ASSERT_TRUE(test::WaitFor([&] { return destroyed; }));
        EXPECT_TRUE(terminateRan);
    }
}

} // namespace
} // namespace corva
