// Hostile names and trees through the scanner, the digest reader and the
// workers: nothing that is not a regular file is ever opened, nothing loops,
// and every file ends with a clear outcome.
#include "pipeline/FilesToHash.h"
#include "pipeline/WorkerPool.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corva {
namespace {

using hash::MethodBit;
using hash::THashMethod;

constexpr int kMd5 = static_cast<int>(THashMethod::MD5);
const QString kMd5Empty = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
const QString kMd5Abc = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");

class HostileInput : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    QString At(const QString& relative) const { return FDir.filePath(relative); }

    void Write(const QString& relative, const QByteArray& data) const
    {
        QDir().mkpath(QFileInfo(At(relative)).absolutePath());
        QFile f(At(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(data), data.size());
    }

    void Link(const QString& target, const QString& relative) const
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(At(relative)).constData()), 0)
            << relative.toStdString();
    }

    void Fifo(const QString& relative) const
    {
        ASSERT_EQ(::mkfifo(QFile::encodeName(At(relative)).constData(), 0600), 0);
    }

    // A bound Unix socket; the node stays after the descriptor is closed.
    void Socket(const QString& relative) const
    {
        const QByteArray path = QFile::encodeName(At(relative));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
        std::copy(path.begin(), path.end(), address.sun_path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(fd);
        ASSERT_EQ(bound, 0);
    }

    // Hashes the jobs with MD5 on two workers until the run has cleaned up,
    // relative names from base when given; name to error text, or to the
    // digest when there was no error.
    std::map<QString, QString> Hash(const THashFileInfoList& jobs, const QString& base = QString())
    {
        TJobChannel channel;
        std::vector<TJobSpec> specs;
        for (const auto& job : jobs) {
            TJobSpec spec;
            spec.FileName = job->FileName;
            spec.AlternativeName = job->AlternativeName;
            spec.WindowsSeparators = job->WindowsSeparators;
            spec.Methods = MethodBit(THashMethod::MD5);
            specs.push_back(std::move(spec));
        }
        channel.Push(specs);
        channel.Close();
        if (!base.isEmpty()) {
            int error = 0;
            channel.SetBaseFolder(TJobFolder::OpenBase(base, error));
            EXPECT_EQ(error, 0);
        }
        std::map<QString, QString> outcome;
        channel.SetSink([&outcome](THashFileInfo& job) {
            EXPECT_TRUE(job.Done) << job.FileName.toStdString();
            outcome[job.FileName] = job.ErrorText.isEmpty() ? job.Results.Digests[kMd5] : job.ErrorText;
        });
        bool done = false;
        TWorkerPool pool;
        TWorkerPool::TCallbacks callbacks;
        callbacks.OnCleanup = [&] { done = true; };
        pool.StartForJobs(2, channel, callbacks);
        EXPECT_TRUE(test::WaitFor([&] { return done; })) << "a worker hangs";
        return outcome;
    }

    QTemporaryDir FDir;
};

THashFileInfoList JobsFor(const std::vector<QString>& names)
{
    THashFileInfoList jobs;
    for (const QString& name : names) {
        jobs.push_back(NewHashFileInfo());
        jobs.back()->FileName = name;
    }
    return jobs;
}

TEST_F(HostileInput, OnlyRegularFilesAreOpened)
{
    Write(QStringLiteral("empty"), {});
    Write(QStringLiteral("trail "), "abc");
    Write(QStringLiteral("tab\tname"), "abc");
    Fifo(QStringLiteral("fifo"));
    Socket(QStringLiteral("sock"));
    Link(QStringLiteral("/dev/zero"), QStringLiteral("to-zero"));
    Link(At(QStringLiteral("fifo")), QStringLiteral("to-fifo"));
    Link(QStringLiteral("self"), QStringLiteral("self"));
    Link(QStringLiteral("empty"), QStringLiteral("to-empty"));

    const QString missing = FileDoesNotExistText;
    const QString notFile = NotRegularFileText;
    const std::map<QString, QString> expected{
        {QStringLiteral("/dev/zero"), notFile},
        {QStringLiteral("/dev/null"), notFile},
        {At(QStringLiteral("fifo")), notFile}, // opening it would wait for a writer
        {At(QStringLiteral("sock")), notFile},
        {At(QStringLiteral("to-zero")), notFile},
        {At(QStringLiteral("to-fifo")), notFile},
        {At(QStringLiteral("self")), FileLinkLoopText},
        {At(QStringLiteral("..")), notFile},
        {At(QStringLiteral(".")), notFile},
        {At(QStringLiteral("empty ")), missing}, // blanks are part of a name
        {At(QStringLiteral("empty")) + QChar(0) + QStringLiteral("tail"), missing}, // no file has a NUL in its name
        {At(QStringLiteral("to-empty")), kMd5Empty},
        {At(QStringLiteral("trail ")), kMd5Abc},
        {At(QStringLiteral("tab\tname")), kMd5Abc},
    };
    std::vector<QString> names;
    for (const auto& [name, outcome] : expected) {
        names.push_back(name);
    }
    EXPECT_EQ(Hash(JobsFor(names)), expected);
}

// What a digest made elsewhere names reaches the workers as written, and
// ends in a clear outcome whatever it names.
TEST_F(HostileInput, DigestNamesResolveAsWritten)
{
    Write(QStringLiteral("base/a"), "abc");
    Write(QStringLiteral("outside"), "abc");
    Write(QStringLiteral("base/sub/b"), "abc");
    // A real name with a backslash wins over the folder reading of it.
    Write(QStringLiteral("base/x\\y"), "");
    Write(QStringLiteral("base/x/y"), "abc");
    const QByteArray md5 = kMd5Abc.toLatin1();
    const QByteArray digest = md5 + " *../outside\n" + md5 + " *" + QFile::encodeName(At(QStringLiteral("base/a")))
        + "\r\n" + md5 + " *sub\\b\r" + md5 + " *..\n" + md5 + " */dev/zero\n" + md5 + " *a\xff\n" + md5
        + QByteArray(" *a\0tail\n", 9) + md5 + " *x\\y\n";
    Write(QStringLiteral("base/list.md5"), digest);

    THashFileInfoList jobs;
    QString error;
    bool read = false;
    TFilesToHashFromDigestFile* reader
        = TFilesToHashFromDigestFile::Create(At(QStringLiteral("base/list.md5")), &jobs, &error);
    ASSERT_NE(reader, nullptr) << error.toStdString();
    reader->FreeOnTerminate = true;
    reader->OnTerminate = [&](TThread*) { read = true; };
    reader->Start();
    ASSERT_TRUE(test::WaitFor([&] { return read; }));
    ASSERT_EQ(jobs.size(), 8U);

    // Relative names are taken from the base folder, as the tasks do.
    const std::map<QString, QString> outcome = Hash(jobs, At(QStringLiteral("base")));
    const std::map<QString, QString> expected{
        {QStringLiteral("../outside"), kMd5Abc},
        {At(QStringLiteral("base/a")), kMd5Abc},
        {QStringLiteral("sub\\b"), kMd5Abc},
        {QStringLiteral("x\\y"), kMd5Empty},
        {QStringLiteral(".."), NotRegularFileText},
        {QStringLiteral("/dev/zero"), NotRegularFileText},
        {QStringLiteral("a") + QChar(0xDCFF), FileDoesNotExistText},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("tail"), FileDoesNotExistText},
    };
    EXPECT_EQ(outcome, expected);
}

TEST_F(HostileInput, TreeWithLoopsLinksAndSpecialFiles)
{
    Write(QStringLiteral("a.txt"), "abc");
    Write(QStringLiteral("sub/b.txt"), "abc");
    Link(QStringLiteral(".."), QStringLiteral("sub/up")); // a loop back to the root
    Link(QStringLiteral("."), QStringLiteral("sub/here")); // a loop onto itself
    Link(QStringLiteral("loop"), QStringLiteral("sub/loop")); // a link that names itself
    Link(QStringLiteral("../a.txt"), QStringLiteral("sub/to-a"));
    Link(QStringLiteral("gone"), QStringLiteral("sub/dangling"));
    Link(QStringLiteral("/dev/null"), QStringLiteral("to-null"));
    Socket(QStringLiteral("sock"));
    Link(At(QStringLiteral("sock")), QStringLiteral("to-sock"));
    Fifo(QStringLiteral("sub/fifo"));

    THashFileInfoList jobs;
    bool scanned = false;
    auto* scanner = new TFilesToHashFromPathsThread(&jobs, FDir.path(), {QStringLiteral("*.*")}, true);
    scanner->FreeOnTerminate = true;
    scanner->OnTerminate = [&](TThread*) { scanned = true; };
    scanner->Start();
    ASSERT_TRUE(test::WaitFor([&] { return scanned; })) << "the walk does not end";

    std::vector<QString> names;
    for (const auto& job : jobs) {
        names.push_back(job->FileName);
    }
    const QString r = FDir.path() + u'/';
    EXPECT_EQ(names,
        (std::vector<QString>{r + QStringLiteral("a.txt"), r + QStringLiteral("sub/b.txt"),
            r + QStringLiteral("sub/dangling"), r + QStringLiteral("sub/loop"), r + QStringLiteral("sub/to-a")}));
    EXPECT_EQ(Hash(jobs),
        (std::map<QString, QString>{{r + QStringLiteral("a.txt"), kMd5Abc}, {r + QStringLiteral("sub/b.txt"), kMd5Abc},
            {r + QStringLiteral("sub/dangling"), FileDoesNotExistText},
            {r + QStringLiteral("sub/loop"), FileLinkLoopText}, {r + QStringLiteral("sub/to-a"), kMd5Abc}}));
}

// Names that are not UTF-8 (an old Latin-1 archive, a damaged disc), in the
// root and in a subfolder whose own name is not UTF-8, are listed with their
// bytes kept and open again.
TEST_F(HostileInput, FileWhoseNameIsNotUtf8IsHashed)
{
    const QByteArray root = QFile::encodeName(FDir.path());
    const char* const names[] = {"/caf\xe9.txt", "/d\xff/\xed\xa0\x80", "/d\xff/ok"};
    // QTemporaryDir cannot remove names Qt cannot spell.
    struct TCleanUp {
        const QByteArray& Root;
        const char* const (&Names)[3];
        ~TCleanUp()
        {
            for (const char* name : Names) {
                ::unlink((Root + name).constData());
            }
            ::rmdir((Root + "/d\xff").constData());
        }
    } cleanUp{root, names};
    ASSERT_EQ(::mkdir((root + "/d\xff").constData(), 0755), 0);
    for (const char* name : names) {
        ASSERT_EQ(::close(::creat((root + name).constData(), 0644)), 0) << name;
    }

    THashFileInfoList jobs;
    bool scanned = false;
    auto* scanner = new TFilesToHashFromPathsThread(&jobs, FDir.path() + u'/', {QStringLiteral("*.*")}, true);
    scanner->FreeOnTerminate = true;
    scanner->OnTerminate = [&](TThread*) { scanned = true; };
    scanner->Start();
    ASSERT_TRUE(test::WaitFor([&] { return scanned; }));
    const QString r = FDir.path() + u'/';
    const QString folder = r + QStringLiteral("d") + QChar(0xDCFF) + u'/';
    const std::map<QString, QString> expected{
        {r + QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".txt"), kMd5Empty},
        {folder + QChar(0xDCED) + QChar(0xDCA0) + QChar(0xDC80), kMd5Empty},
        {folder + QStringLiteral("ok"), kMd5Empty},
    };
    EXPECT_EQ(Hash(jobs), expected);
}

// A digest of a million lines is read in one pass: consecutive lines of one
// name merge, also across comments, so the jobs stay few whatever the length.
TEST_F(HostileInput, MillionLineDigest)
{
    constexpr int kLines = 1000000;
    constexpr int kNames = 100;
    QByteArray digest;
    digest.reserve(kLines * 8);
    const QByteArray md5 = kMd5Empty.toLatin1();
    for (int i = 0; i < kLines; ++i) {
        digest += i % 10 == 0 ? md5 + " *f" + QByteArray::number(i / (kLines / kNames)) + "\r\n" : QByteArray(";\r\n");
    }
    Write(QStringLiteral("big.md5"), digest);
    digest.clear();

    THashFileInfoList jobs;
    QString error;
    bool read = false;
    TFilesToHashFromDigestFile* reader
        = TFilesToHashFromDigestFile::Create(At(QStringLiteral("big.md5")), &jobs, &error);
    ASSERT_NE(reader, nullptr) << error.toStdString();
    reader->FreeOnTerminate = true;
    reader->OnTerminate = [&](TThread*) { read = true; };
    reader->Start();
    ASSERT_TRUE(test::WaitFor([&] { return read; }, 120000));
    ASSERT_EQ(jobs.size(), std::size_t(kNames));
    EXPECT_EQ(jobs.front()->FileName, QStringLiteral("f0"));
    EXPECT_EQ(jobs.back()->FileName, QStringLiteral("f99"));
    EXPECT_EQ(jobs.back()->Expected.Digests[kMd5], kMd5Empty);
    EXPECT_EQ(jobs.back()->Methods, MethodBit(THashMethod::MD5));
    FreeHashFileInfoList(jobs);
}

} // namespace
} // namespace corva
