// The create and test runs that every front end starts.
#include "pipeline/DigestRuns.h"
#include "pipeline/DigestTasks.h"
#include "platform/FileAccess.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace corva {
namespace {

using hash::MethodBit;
using hash::THashMethod;

const QString kMd5Abc = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");

class DigestRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FPrevious = CurrentFolder();
    }
    void TearDown() override { SetCurrentFolder(FPrevious); }

    QString At(const QString& name) const { return FDir.filePath(name); }

    void Write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(At(name)).absolutePath());
        QFile file(At(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray Read(const QString& name)
    {
        QFile file(At(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs a create run to its end; its lines go to lines.
    TCreateDigestResult Create(TCreateDigestParams params, QStringList* lines = nullptr, bool abortAtOnce = false)
    {
        TCreateDigestRun run;
        if (lines != nullptr) {
            params.OnLine = [lines](const QString& line) { lines->append(line); };
        }
        std::optional<TCreateDigestResult> ended;
        bool written = false;
        QObject::connect(&run, &TCreateDigestRun::Written, &run, [&] { written = true; });
        QObject::connect(
            &run, &TCreateDigestRun::Ended, &run, [&](const TCreateDigestResult& result) { ended = result; });
        EXPECT_TRUE(run.Start(params));
        EXPECT_FALSE(run.Start(params)) << "one run at a time";
        if (abortAtOnce) {
            run.Abort();
        }
        EXPECT_TRUE(test::WaitFor([&] { return ended.has_value(); }));
        EXPECT_FALSE(run.IsRunning());
        const bool wrote = ended && ended->Outcome != TCreateOutcome::Aborted
            && ended->Outcome != TCreateOutcome::NoFiles && ended->Outcome != TCreateOutcome::NoWorkers
            && ended->Outcome != TCreateOutcome::Failed;
        EXPECT_EQ(written, wrote);
        return ended.value_or(TCreateDigestResult{});
    }

    TCreateDigestParams Params(const QString& folder, bool whileListing)
    {
        TCreateDigestParams params;
        params.Folder = NormalizeFolder(At(folder));
        params.Methods = MethodBit(THashMethod::MD5);
        params.Format = dfMd5sum;
        params.Workers = {2, false};
        params.HashWhileListing = whileListing;
        return params;
    }

    TTestDigestResult Test(const TTestDigestParams& params, QStringList* reportNames = nullptr)
    {
        TTestDigestRun run;
        std::optional<TTestDigestResult> ended;
        std::int64_t tested = 0;
        QObject::connect(&run, &TTestDigestRun::FileTested, &run, [&] { ++tested; });
        std::int64_t reported = 0;
        TTestDigestParams reporting = params;
        reporting.OnJobReported = [&](const THashFileInfo& job, TFileVerdict verdict) {
            EXPECT_EQ(verdict, VerdictOf(job));
            ++reported;
            if (reportNames != nullptr) {
                reportNames->append(job.FileName);
            }
        };
        QObject::connect(&run, &TTestDigestRun::Complete, &run, [&](const TTestDigestResult& result) {
            EXPECT_EQ(result.Tally.Done(), reported);
            EXPECT_EQ(result.Files, reported);
        });
        QObject::connect(&run, &TTestDigestRun::Ended, &run, [&](const TTestDigestResult& result) { ended = result; });
        QString error;
        EXPECT_TRUE(run.Start(reporting, &error)) << error.toStdString();
        EXPECT_TRUE(test::WaitFor([&] { return ended.has_value(); }));
        if (ended && ended->Outcome == TTestOutcome::Tested) {
            EXPECT_EQ(tested, ended->Tally.Done());
            // What the run counted as it told each file, as the windows show it.
            EXPECT_EQ(run.Tested().Done(), ended->Tally.Done());
            EXPECT_EQ(run.Tested().Errors(), ended->Tally.Errors());
        }
        return ended.value_or(TTestDigestResult{});
    }

    QTemporaryDir FDir;
    QString FPrevious;
};

// Listing first and hashing while listing give the same digest, leave the
// digest being written out of it, and replace an older one.
TEST_F(DigestRuns, CreateWritesTheSameDigestEitherWay)
{
    Write(QStringLiteral("tree/a.txt"), "abc");
    Write(QStringLiteral("tree/sub/b.txt"), "abc");
    Write(QStringLiteral("tree/checksums.md5"), "old");
    for (const bool whileListing : {false, true}) {
        SCOPED_TRACE(whileListing);
        TCreateDigestParams params = Params(QStringLiteral("tree"), whileListing);
        params.Output = At(QStringLiteral("tree/checksums.md5"));
        QStringList lines;
        const TCreateDigestResult result = Create(params, &lines);
        EXPECT_EQ(result.Outcome, TCreateOutcome::Written);
        EXPECT_EQ(result.Files, 2);
        EXPECT_EQ(result.FailedJobs, 0);
        ASSERT_EQ(lines.size(), 4); // the header, a line per file, the footer
        EXPECT_EQ(lines[1], kMd5Abc + QStringLiteral(" *a.txt"));
        EXPECT_EQ(lines[2], kMd5Abc + QStringLiteral(" *sub/b.txt"));
        EXPECT_EQ(lines[3], QStringLiteral("; 2 files hashed."));
        EXPECT_EQ(Read(QStringLiteral("tree/checksums.md5")),
            (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
}

TEST_F(DigestRuns, CreateEndsWithoutWritingWhenThereIsNothingOrItIsAborted)
{
    QDir().mkpath(At(QStringLiteral("empty")));
    Write(QStringLiteral("full/a.txt"), QByteArray(1 << 20, 'a'));
    Write(QStringLiteral("full/checksums.md5"), "old");
    for (const bool whileListing : {false, true}) {
        SCOPED_TRACE(whileListing);
        TCreateDigestParams params = Params(QStringLiteral("empty"), whileListing);
        params.Output = At(QStringLiteral("empty/checksums.md5"));
        EXPECT_EQ(Create(params).Outcome, TCreateOutcome::NoFiles);
        EXPECT_FALSE(QFile::exists(params.Output));

        params = Params(QStringLiteral("full"), whileListing);
        params.Output = At(QStringLiteral("full/checksums.md5"));
        EXPECT_EQ(Create(params, nullptr, true).Outcome, TCreateOutcome::Aborted);
        EXPECT_EQ(Read(QStringLiteral("full/checksums.md5")), "old");
    }
}

TEST_F(DigestRuns, CreateKeepsTheOldDigestWhenWritingStopsOrFails)
{
    Write(QStringLiteral("tree/a.txt"), "abc");
    Write(QStringLiteral("tree/checksums.md5"), "old");
    TCreateDigestParams params = Params(QStringLiteral("tree"), true);
    params.Output = At(QStringLiteral("tree/checksums.md5"));
    int asked = 0;
    params.KeepWriting = [&asked] { return ++asked < 3; };
    EXPECT_EQ(Create(params).Outcome, TCreateOutcome::Stopped);
    EXPECT_EQ(Read(QStringLiteral("tree/checksums.md5")), "old");

    params.KeepWriting = nullptr;
    params.Output = At(QStringLiteral("no-such-folder/checksums.md5"));
    const TCreateDigestResult failed = Create(params);
    EXPECT_EQ(failed.Outcome, TCreateOutcome::OpenFailed);
    EXPECT_TRUE(failed.Error.contains(QStringLiteral("no-such-folder"))) << failed.Error.toStdString();
    EXPECT_FALSE(failed.Reason.isEmpty());
}

// Every kind of outcome is counted, the lines that name no file too, and
// the names are taken from the base folder, which never becomes the working
// folder.
TEST_F(DigestRuns, TestCountsEveryOutcomeFromTheBaseFolder)
{
    Write(QStringLiteral("base/ok.txt"), "abc");
    Write(QStringLiteral("base/changed.txt"), "abd");
    Write(QStringLiteral("base/secret.txt"), "abc");
    ::chmod(EncodeFileName(At(QStringLiteral("base/secret.txt"))).constData(), 0);
    const bool root = ::geteuid() == 0;
    const QByteArray md5 = kMd5Abc.toLatin1();
    Write(QStringLiteral("list.md5"),
        md5 + "  ok.txt\n" + md5 + "  changed.txt\n" + md5 + "  gone.txt\n" + md5 + "  secret.txt\n"
            + "not a line\nSHA224 (x) = d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f\n");
    TTestDigestParams params;
    params.DigestFile = At(QStringLiteral("list.md5"));
    params.BaseFolder = At(QStringLiteral("base"));
    params.Workers = {2, false};
    QStringList names;
    const TTestDigestResult result = Test(params, &names);
    EXPECT_EQ(result.Outcome, TTestOutcome::Tested);
    EXPECT_EQ(result.Files, 4);
    EXPECT_EQ(names,
        (QStringList{QStringLiteral("ok.txt"), QStringLiteral("changed.txt"), QStringLiteral("gone.txt"),
            QStringLiteral("secret.txt")}));
    EXPECT_EQ(result.Tally.Passed, root ? 2 : 1);
    EXPECT_EQ(result.Tally.Failed, 1);
    EXPECT_EQ(result.Tally.NotFound, 1);
    EXPECT_EQ(result.Tally.Denied, root ? 0 : 1);
    EXPECT_EQ(result.Lines.NotRecognised, 1);
    EXPECT_EQ(result.Lines.Unsupported, 1);
    EXPECT_TRUE(result.BaseFolderUsed);
    // The names resolve through the base folder's handle, reading first or
    // hashing while reading, and the working folder is never changed.
    EXPECT_EQ(CurrentFolder(), FPrevious);
    params.HashWhileReading = true;
    names.clear();
    EXPECT_EQ(Test(params, &names).Tally.Passed, root ? 2 : 1);
    EXPECT_EQ(names.size(), 4);
    EXPECT_EQ(CurrentFolder(), FPrevious);
}

TEST_F(DigestRuns, TestEndsBeforeHashingWhenItCannot)
{
    const QByteArray line = kMd5Abc.toLatin1() + "  a\n";
    Write(QStringLiteral("none.md5"), "; nothing\n");
    Write(QStringLiteral("one.md5"), line);
    struct TCase {
        const char* Why;
        const char* Digest;
        QString Base;
        TTestOutcome Outcome;
    };
    // A folder that may be listed but not entered, as the working folder
    // could not be; root enters it all the same.
    Write(QStringLiteral("closed/a"), "abc");
    ::chmod(EncodeFileName(At(QStringLiteral("closed"))).constData(), 0600);
    const bool root = ::geteuid() == 0;
    const TCase cases[] = {
        {"no file in the digest", "none.md5", QString(), TTestOutcome::NoFiles},
        {"base folder missing", "one.md5", At(QStringLiteral("nowhere")), TTestOutcome::BaseFolderMissing},
        {"base folder closed", "one.md5", At(QStringLiteral("closed")),
            root ? TTestOutcome::Tested : TTestOutcome::CannotEnterFolder},
    };
    for (const bool whileReading : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Why << (whileReading ? ", while reading" : ""));
            TTestDigestParams params;
            params.DigestFile = At(QString::fromLatin1(c.Digest));
            params.BaseFolder = c.Base;
            params.HashWhileReading = whileReading;
            const TTestDigestResult result = Test(params);
            EXPECT_EQ(result.Outcome, c.Outcome);
            // Hashing while reading, files are looked for from the first line.
            EXPECT_EQ(result.BaseFolderUsed,
                c.Outcome == TTestOutcome::Tested || (whileReading && c.Outcome == TTestOutcome::NoFiles));
        }
    }
    ::chmod(EncodeFileName(At(QStringLiteral("closed"))).constData(), 0700);
    TTestDigestRun run;
    QString error;
    TTestDigestParams missing;
    missing.DigestFile = At(QStringLiteral("missing.md5"));
    EXPECT_FALSE(run.Start(missing, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.md5"))) << error.toStdString();
    EXPECT_FALSE(run.IsRunning());
}

// No worker thread could start: both runs end, saying so, instead of
// waiting for workers that never come or reporting an empty success.
TEST_F(DigestRuns, NoWorkerThreadEndsEitherRunWithTheError)
{
    TWorkerPool::StartThreadHook = [](TThread& thread) {
        thread.setStackSize(1); // Qt refuses such a thread as it would a failed creation
        return StartWorkerThread(thread);
    };
    Write(QStringLiteral("tree/a.txt"), "abc");
    Write(QStringLiteral("list.md5"), kMd5Abc.toLatin1() + "  tree/a.txt\n");
    for (const bool whileListing : {false, true}) {
        SCOPED_TRACE(whileListing);
        TCreateDigestParams params = Params(QStringLiteral("tree"), whileListing);
        params.Output = At(QStringLiteral("tree/checksums.md5"));
        const TCreateDigestResult created = Create(params);
        EXPECT_EQ(created.Outcome, TCreateOutcome::NoWorkers);
        EXPECT_FALSE(created.Error.isEmpty());
        EXPECT_FALSE(QFile::exists(params.Output));
    }
    // Not even the digest reader can start: the test does not begin.
    TTestDigestParams test;
    test.DigestFile = At(QStringLiteral("list.md5"));
    TTestDigestRun run;
    QString error;
    EXPECT_FALSE(run.Start(test, &error));
    EXPECT_EQ(error, ThreadStartErrorText);
    EXPECT_FALSE(run.IsRunning());

    // The reader starts, the workers do not.
    int starts = 0;
    TWorkerPool::StartThreadHook = [&starts](TThread& thread) {
        if (starts++ > 0) {
            thread.setStackSize(1);
        }
        return StartWorkerThread(thread);
    };
    test.BaseFolder = FDir.path();
    const TTestDigestResult tested = Test(test);
    TWorkerPool::StartThreadHook = nullptr;
    EXPECT_EQ(tested.Outcome, TTestOutcome::NoWorkers);
    EXPECT_EQ(tested.Error, ThreadStartErrorText);
}

// Work lost while the run goes on (a worker that cannot start once files
// come, memory running out in a worker) never ends as a success: the older
// digest stays, and a test says why instead of counting what it reached.
TEST_F(DigestRuns, LostWorkEndsEitherRunAsFailed)
{
    for (int i = 0; i < 200; ++i) {
        Write(QStringLiteral("tree/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "abc");
    }
    Write(QStringLiteral("tree/checksums.md5"), "old\n");
    QByteArray list;
    for (int i = 0; i < 200; ++i) {
        list += kMd5Abc.toLatin1() + "  tree/f" + QByteArray::number(i).rightJustified(3, '0') + ".txt\n";
    }
    Write(QStringLiteral("list.md5"), list);
    struct TCase {
        const char* Name;
        int StartsAllowed; // thread starts that succeed; -1: all
        bool OutOfMemory; // the third file's line or report runs out of memory
    };
    for (const TCase& c :
        {TCase{"a worker cannot start mid-run", 2, false}, TCase{"a worker runs out of memory", -1, true}}) {
        SCOPED_TRACE(c.Name);
        std::atomic<int> starts{0};
        // A worker holds its first file until the start that fails has been
        // tried, so that it comes while files are still waiting.
        const auto holdUntilRefused = [&starts, &c] {
            for (int wait = 0; c.StartsAllowed >= 0 && starts.load() <= c.StartsAllowed && wait < 10000; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        TWorkerPool::StartThreadHook = [&starts, &c](TThread& thread) {
            if (c.StartsAllowed >= 0 && starts++ >= c.StartsAllowed) {
                thread.setStackSize(1);
            }
            return StartWorkerThread(thread);
        };
        std::atomic<int> lines{0};
        TCreateDigestParams params = Params(QStringLiteral("tree"), true);
        params.Workers = {4, false};
        params.Output = At(QStringLiteral("tree/checksums.md5"));
        params.OnLine = [&lines, &c, &holdUntilRefused](const QString&) {
            holdUntilRefused();
            if (c.OutOfMemory && ++lines == 3) {
                throw std::bad_alloc();
            }
        };
        const TCreateDigestResult created = Create(params);
        EXPECT_EQ(created.Outcome, TCreateOutcome::Failed);
        EXPECT_EQ(created.Error, c.OutOfMemory ? TThread::OutOfMemoryText() : ThreadStartErrorText);
        EXPECT_EQ(Read(QStringLiteral("tree/checksums.md5")), "old\n");

        TTestDigestParams test;
        test.DigestFile = At(QStringLiteral("list.md5"));
        test.BaseFolder = FDir.path();
        test.HashWhileReading = true;
        test.Workers = {4, false};
        TTestDigestRun run;
        std::optional<TTestDigestResult> ended;
        bool completed = false;
        int reported = 0;
        test.OnJobReported = [&reported, &c, &holdUntilRefused](const THashFileInfo&, TFileVerdict) {
            holdUntilRefused();
            if (c.OutOfMemory && ++reported == 3) {
                throw std::bad_alloc();
            }
        };
        QObject::connect(&run, &TTestDigestRun::Complete, &run, [&completed] { completed = true; });
        QObject::connect(
            &run, &TTestDigestRun::Ended, &run, [&ended](const TTestDigestResult& result) { ended = result; });
        QString error;
        starts = 0;
        ASSERT_TRUE(run.Start(test, &error)) << error.toStdString();
        ASSERT_TRUE(test::WaitFor([&] { return ended.has_value(); }));
        EXPECT_EQ(ended->Outcome, TTestOutcome::Failed);
        EXPECT_EQ(ended->Error, c.OutOfMemory ? TThread::OutOfMemoryText() : ThreadStartErrorText);
        EXPECT_FALSE(completed);
    }
    TWorkerPool::StartThreadHook = nullptr;
}

// A base folder whose name is not UTF-8 is entered by its bytes.
TEST_F(DigestRuns, TestEntersAFolderWhoseNameIsNotUtf8)
{
    const QByteArray folder = EncodeFileName(FDir.path()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QString base = DecodeFileName(folder);
    Write(QStringLiteral("list.md5"), kMd5Abc.toLatin1() + "  a.txt\n");
    // QFile cannot name it: written by its bytes.
    FILE* raw = std::fopen((folder + "/a.txt").constData(), "wb");
    ASSERT_NE(raw, nullptr);
    std::fputs("abc", raw);
    std::fclose(raw);
    TTestDigestParams params;
    params.DigestFile = At(QStringLiteral("list.md5"));
    params.BaseFolder = base;
    const TTestDigestResult result = Test(params);
    EXPECT_EQ(result.Outcome, TTestOutcome::Tested);
    EXPECT_EQ(result.Tally.Passed, 1);
    ::unlink((folder + "/a.txt").constData());
    ::rmdir(folder.constData());
}

// Each file is told in the order given, whatever order the workers finish
// in: the larger files come first here. With several workers a file's
// methods may be jobs of their own; with one, never.
TEST_F(DigestRuns, HashFilesTellsTheFilesInTheOrderGiven)
{
    constexpr int kCrc32 = static_cast<int>(THashMethod::CRC32);
    constexpr int kMd5 = static_cast<int>(THashMethod::MD5);
    QStringList files;
    QList<QByteArray> contents;
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        files << At(name);
        // One name that opens nothing, told in its place with its error.
        contents << (i == 5 ? QByteArray() : QByteArray((12 - i) * 100000, static_cast<char>('a' + i)));
        if (i != 5) {
            Write(name, contents.back());
        }
    }
    struct TCase {
        int Workers;
        bool JobPerMethod;
        bool Split;
    } const cases[] = {{3, false, false}, {3, true, true}, {1, true, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Workers << " workers, job per method " << c.JobPerMethod);
        THashFilesParams params;
        params.Files = files;
        params.Methods = MethodBit(THashMethod::CRC32) | MethodBit(THashMethod::MD5);
        params.JobPerMethod = c.JobPerMethod;
        params.Workers = {c.Workers, false};
        params.Volume = FDir.path();
        THashFilesRun run;
        struct TTold {
            std::int64_t File;
            hash::THashMethods Methods;
            QString Md5, Error;
        };
        std::vector<TTold> told;
        QObject::connect(&run, &THashFilesRun::FileHashed, &run, [&](std::int64_t file, const THashFileInfo& job) {
            EXPECT_EQ(job.FileName, files.at(file));
            told.push_back({file, job.Methods, job.Results.Digests[kMd5], job.ErrorText});
        });
        std::optional<THashFilesResult> ended;
        QObject::connect(&run, &THashFilesRun::Ended, &run, [&](const THashFilesResult& result) { ended = result; });
        ASSERT_TRUE(run.Start(params));
        ASSERT_TRUE(test::WaitFor([&] { return ended.has_value(); }));
        EXPECT_EQ(ended->Outcome, THashFilesOutcome::Hashed);
        const std::size_t perFile = c.Split ? 2 : 1;
        EXPECT_EQ(ended->Jobs, static_cast<std::int64_t>(files.size() * perFile));
        ASSERT_EQ(told.size(), files.size() * perFile);
        for (std::size_t k = 0; k < told.size(); ++k) {
            const TTold& t = told[k];
            const auto file = static_cast<qsizetype>(k / perFile);
            EXPECT_EQ(t.File, file);
            // A file's methods in the catalogue's order.
            EXPECT_EQ(t.Methods, !c.Split ? params.Methods : MethodBit(k % 2 == 0 ? kCrc32 : kMd5));
            if (file == 5) {
                EXPECT_EQ(t.Error, FileDoesNotExistText);
            } else if (hash::HasMethod(t.Methods, kMd5)) {
                EXPECT_EQ(t.Md5,
                    QString::fromLatin1(QCryptographicHash::hash(contents.at(file), QCryptographicHash::Md5).toHex()));
            }
        }
    }
}

} // namespace
} // namespace corva
