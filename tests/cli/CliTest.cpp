// cvn run in-process with its own streams.
#include "cli/CliCommon.h"
#include "pipeline/WorkerPool.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corva::cli {
namespace {

using TRun = test::TCliRun;
using test::RunCvn;

// Checks the cvn commands by handing argument lists to RunCvn and comparing the exit status and
// the captured output and error text; ParseJobs and TProgressLine are called directly. The
// expected statuses are 0 for success, 1 when a file could not be hashed and 2 for bad usage or no
// worker thread. The fixture gives each hash test its own temporary folder with a three-byte and
// an empty file, and Path turns a short name into the full one that cvn prints back.
class CvnHash : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Write("abc.txt", "abc");
        Write("empty", "");
    }

    std::string Path(const char* name) const { return FDir.filePath(QString::fromUtf8(name)).toStdString(); }

    // WriteOnly truncates, so writing a name again replaces its content. The QFile closes as it
    // goes out of scope, which flushes the data before cvn opens the file. A failed assertion
    // leaves this helper only, and the calling test runs on.
    void Write(const char* name, const QByteArray& data) const
    {
        QFile f(FDir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(data), data.size());
    }

    QTemporaryDir FDir;
};

// Pins the plain form: digest, blank, asterisk, path, one line per file in argument order. An
// empty file is hashed like another, not reported as a failure.
TEST_F(CvnHash, DefaultIsMd5InBinaryDigestForm)
{
    const TRun r = RunCvn({"hash", Path("abc.txt"), Path("empty")});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out,
        "900150983cd24fb0d6963f7d28e17f72 *" + Path("abc.txt")
            + "\n"
              "d41d8cd98f00b204e9800998ecf8427e *"
            + Path("empty") + "\n");
    EXPECT_EQ(r.Err, "");
}

TEST_F(CvnHash, MethodsInOrdinalOrderWhateverTheListOrder)
{
    const std::string name = Path("abc.txt");
    // Names match whatever their case, and the lines come out as CRC32, MD5, SHA1 although the
    // list says otherwise. MD5 keeps its plain form here too, while the others carry their name
    // between ? and *.
    const TRun r = RunCvn({"hash", "-m", "sha1,Md5,crc32", name});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out,
        "352441c2 ?CRC32*" + name
            + "\n"
              "900150983cd24fb0d6963f7d28e17f72 *"
            + name
            + "\n"
              "a9993e364706816aba3e25717850c26c9cd0d89d ?SHA1*"
            + name + "\n");

    const TRun all = RunCvn({"hash", "--methods=ALL", name});
    EXPECT_EQ(all.Status, 0);
    // One file under ALL gives one line per method, so the newline count is the number of methods.
    EXPECT_EQ(std::count(all.Out.begin(), all.Out.end(), '\n'), 15);
    EXPECT_NE(
        all.Out.find("f258c1e88414ab2a527ab541ffc5b8bf935f7b951c132951 ?TIGER192*" + name + "\n"), std::string::npos);
}

TEST_F(CvnHash, FailuresAreCommentLinesAndExitOne)
{
    // Three arguments that cannot be hashed come before a good one. Their messages must appear in
    // the output at their own place, and the last file must still be hashed.
    const TRun r = RunCvn({"hash", Path("missing"), FDir.path().toStdString(), "/dev/null", Path("abc.txt")});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out,
        "; *** File does not exist *** " + Path("missing")
            + "\n"
              "; *** Not a regular file *** "
            + FDir.path().toStdString()
            + "\n"
              "; *** Not a regular file *** /dev/null\n"
              "900150983cd24fb0d6963f7d28e17f72 *"
            + Path("abc.txt") + "\n");
}

TEST_F(CvnHash, UnreadableFileIsAccessDenied)
{
    Write("secret", "x");
    // Mode 0 takes the read permission from the owner as well, so an ordinary user is refused
    // their own file.
    ASSERT_EQ(::chmod(Path("secret").c_str(), 0), 0);
    // Temporary folders are private to their owner; the unprivileged reader
    // below must be able to reach the file.
    ASSERT_EQ(::chmod(FDir.path().toLocal8Bit().constData(), 0755), 0);
    const std::vector<std::string> args{"hash", Path("secret")};

    if (::geteuid() != 0) {
        const TRun r = RunCvn(args);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Out, "; *** File access denied *** " + Path("secret") + "\n");
        return;
    }
    // Root reads every file: run the command as "nobody" in a child process.
    int pipeFds[2];
    // The pipe has to exist before the fork so that both processes hold its ends.
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipeFds[0]);
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(99);
        }
        const TRun r = RunCvn(args);
        const std::string report = std::to_string(r.Status) + "|" + r.Out;
        // Ending with _exit skips destructors and exit handlers, so the child neither deletes the
        // folder the parent still uses nor prints a test report of its own.
        const ssize_t written = ::write(pipeFds[1], report.data(), report.size());
        ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 98);
    }
    ::close(pipeFds[1]);
    std::string report;
    char chunk[256];
    ssize_t got;
    // The read returns 0 only when no write end is open, which is why the parent closed its own
    // copy first. Draining before waitpid keeps the child from blocking on a full pipe.
    while ((got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) {
        report.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus));
    // 99 means the child could not change its user, 98 that its report was not written whole.
    ASSERT_EQ(WEXITSTATUS(wstatus), 0);
    EXPECT_EQ(report, "1|; *** File access denied *** " + Path("secret") + "\n");
}

TEST_F(CvnHash, NoWorkerThreadIsExitTwoWithAMessage)
{
    // Every start refused as the system refuses a thread it has no room for.
    struct TRefuseStarts {
        TRefuseStarts()
        {
            // The thread is still started through StartWorkerThread, so the refusal takes the
            // normal path.
            TWorkerPool::StartThreadHook = [](TThread& thread) {
                thread.setStackSize(1);
                return StartWorkerThread(thread);
            };
        }
        // The hook is static and would outlast this test; the destructor clears it on every way
        // out of the scope.
        ~TRefuseStarts() { TWorkerPool::StartThreadHook = nullptr; }
    } const refused;
    const TRun r = RunCvn({"hash", Path("abc.txt"), Path("empty")});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "cvn hash: Unable to start a worker thread.\n");
}

TEST_F(CvnHash, FileLargerThanOneReadStep)
{
    // 262,115 bytes: one full step and one byte, all through every method.
    Write("big", QByteArray(262115, 'a'));
    const TRun r = RunCvn({"hash", "-m", "md5,sha256", Path("big")});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out,
        "9b796a950cd099275fbc02207009d0ae *" + Path("big")
            + "\n"
              "1f1b21e86ea4d17fd896cb95bd3f2c33535fb84f871e09ec046e5efc566f6826 ?SHA256*"
            + Path("big") + "\n");
}

TEST(CvnUsage, BadUsageIsExitTwo)
{
    struct TCase {
        std::vector<std::string> Args;
        const char* ErrContains;
    };
    // The blank in "MD5, SHA1" belongs to the second name, as the quoted ' SHA1' shows. 0 and 17
    // lie just outside the worker range.
    const TCase cases[] = {
        {{}, "Usage"},
        {{"hash"}, "no file given"},
        {{"hash", "-m", "md6", "x"}, "unknown method 'md6'"},
        {{"hash", "-m", "MD5, SHA1", "x"}, "unknown method ' SHA1'"},
        {{"hash", "-m"}, "needs a value"},
        {{"hash", "--frobnicate", "x"}, "unknown option"},
        {{"hash", "-j", "17", "x"}, "-j needs a worker count from 1 to 16"},
        {{"create", "-j", "17", "x"}, "-j needs a worker count"},
        {{"check", "-j", "0", "x"}, "-j needs a worker count"},
        {{"bench", "-s", "0"}, "size must be"},
        {{"bench", "-s", "12k"}, "size must be"},
        {{"explode"}, "unknown command"},
    };
    for (const TCase& c : cases) {
        const TRun r = RunCvn(c.Args);
        EXPECT_EQ(r.Status, 2) << c.ErrContains;
        EXPECT_EQ(r.Out, "") << c.ErrContains;
        EXPECT_NE(r.Err.find(c.ErrContains), std::string::npos) << r.Err;
    }
}

TEST(CvnUsage, WorkerCountsFromOneToTheLimitEveryFrontEndShares)
{
    struct TCase {
        const char* Value;
        int Jobs; // 0: refused
    } const cases[] = {{"1", 1}, {"16", 16}, {"0", 0}, {"17", 0}, {"64", 0}, {"-1", 0}, {"4x", 0}, {"", 0}};
    for (const TCase& c : cases) {
        // The odd start value shows that a refused text leaves the caller's variable untouched.
        int jobs = -7;
        EXPECT_EQ(ParseJobs(c.Value, jobs), c.Jobs > 0) << c.Value;
        EXPECT_EQ(jobs, c.Jobs > 0 ? c.Jobs : -7) << c.Value;
    }
}

TEST(CvnUsage, HelpAndVersion)
{
    EXPECT_EQ(RunCvn({"--version"}).Out, "cvn (Corvane) 1.0.0.15\n");
    const TRun help = RunCvn({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("hash [-m METHODS]"), std::string::npos);
}

// The first line is drawn at once, however long the machine has been up, and
// so is the first after the line was cleared.
TEST(CvnProgressLine, FirstLineAtOnceAndAgainAfterClearing)
{
    std::ostringstream err;
    TProgressLine line(err, true);
    line.Scanning(1);
    EXPECT_NE(err.str().find("1 files found"), std::string::npos);
    line.Clear();
    line.Hashing(3, 4, 0, 0);
    EXPECT_NE(err.str().find("3 of 4 files"), std::string::npos);
}

TEST(CvnBench, FifteenRowsFastestFirstWithFixedDigests)
{
    const TRun r = RunCvn({"bench", "-s", "1048576"});
    ASSERT_EQ(r.Status, 0);
    std::istringstream lines(r.Out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Buffer: 1,048,576 bytes");
    std::getline(lines, line); // column heads
    // Time comes first in the pair, so sorting goes by time and then by name: (3, CRC32) before
    // (3, MD5) passes, the reverse fails.
    std::vector<std::pair<unsigned long, std::string>> rows;
    std::map<std::string, std::string> digests;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, ms, mbs, digest;
        // The speed is read only to step past it to the digest.
        fields >> name >> ms >> mbs >> digest;
        rows.emplace_back(std::stoul(ms), name);
        digests[name] = digest;
    }
    ASSERT_EQ(rows.size(), 15U);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    // The buffer's bytes are the same on every machine, so are its digests.
    EXPECT_EQ(digests["CRC32"], "6e8980e1");
    EXPECT_EQ(digests["MD5"], "5247b254b154449da28309129bfe979f");
}

} // namespace
} // namespace corva::cli
