/*
 * Checks that a digest file is replaced as a whole or not at all. The order of calls is Open, any
 * number of WriteLine, then Commit, which reports write errors that happened along the way. Until
 * then the old target keeps its contents, and Cancel or destruction leaves it so. The tests also
 * list the folder to see that no temporary file remains. Devices, pipes, descriptor names and "-"
 * are written directly instead of being replaced, and on Unix the permissions, links and
 * undecodable names are covered too.
 */
#include "formats/DigestWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

#ifdef Q_OS_UNIX
#include "platform/FileAccess.h"
#include "support/FileSizeLimit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corva {
namespace {

class DigestWriterTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running with an unusable folder.
        ASSERT_TRUE(FDir.isValid());
        FTarget = FDir.filePath(QStringLiteral("checksums.md5"));
    }

    // The placeholder keeps a file that cannot be opened apart from an empty one when results are
    // compared.
    static QByteArray ReadBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    void WriteOld() const
    {
        QFile file(FTarget);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kOld);
    }

    // Hidden and system entries are included so that a leftover temporary file shows up even if
    // its name starts with a dot.
    QStringList FolderEntries() const
    {
        return QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    static inline const QByteArray kOld = "old digest\r\n";

    QTemporaryDir FDir;
    QString FTarget;
};

TEST_F(DigestWriterTest, Utf8WithoutBomAndCrLfAfterEveryLine)
{
    TDigestWriter writer;
    QString error;
    ASSERT_TRUE(writer.Open(FTarget, &error)) << error.toStdString();
    writer.WriteLine(QStringLiteral("; header"));
    // An empty line still gets its CR LF, which gives the doubled line end in the expected bytes.
    writer.WriteLine(QString());
    writer.WriteLine(QStringLiteral("d41d8cd98f00b204e9800998ecf8427e *naïve.txt"));
    ASSERT_TRUE(writer.Commit(&error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(FTarget), QByteArray("; header\r\n\r\nd41d8cd98f00b204e9800998ecf8427e *na\xC3\xAFve.txt\r\n"));
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("checksums.md5")});
}

TEST_F(DigestWriterTest, ExistingTargetUntouchedUntilCommitThenReplaced)
{
    WriteOld();
    TDigestWriter writer;
    QString error;
    ASSERT_TRUE(writer.Open(FTarget, &error)) << error.toStdString();
    writer.WriteLine(QStringLiteral("new"));
    // The new line is not visible under the target's name yet; that takes the Commit below.
    EXPECT_EQ(ReadBytes(FTarget), kOld);
    ASSERT_TRUE(writer.Commit(&error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(FTarget), QByteArray("new\r\n"));
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("checksums.md5")});
}

// Runs both ways of giving up. The inner block makes the destructor run before the folder is
// checked, and after Cancel a Commit must fail instead of writing the target.
TEST_F(DigestWriterTest, CancelAndDestructionKeepTheOldTargetAndLeaveNoTemporaryFile)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "destructor");
        WriteOld();
        {
            TDigestWriter writer;
            QString error;
            ASSERT_TRUE(writer.Open(FTarget, &error)) << error.toStdString();
            writer.WriteLine(QStringLiteral("new"));
            if (cancel) {
                writer.Cancel();
                EXPECT_FALSE(writer.Commit(&error));
            }
        }
        EXPECT_EQ(ReadBytes(FTarget), kOld);
        EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("checksums.md5")});
    }
}

TEST_F(DigestWriterTest, TargetInMissingFolderFailsOpen)
{
    const QString target = FDir.filePath(QStringLiteral("missing/checksums.md5"));
    TDigestWriter writer;
    QString error;
    EXPECT_FALSE(writer.Open(target, &error));
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(target))) << error.toStdString();
    // Commit after a failed Open reports failure, so a caller that missed the first result still
    // learns of it.
    EXPECT_FALSE(writer.Commit(&error));
    EXPECT_FALSE(QFileInfo::exists(target));
}

#ifdef Q_OS_UNIX
using test::TFileSizeLimit;

// WriteLine gives no result, so the failure has to be remembered until Commit. Each line takes at
// least 45 bytes, so 2000 of them come to more than 90000 and pass the limit of 4096 many times
// over.
TEST_F(DigestWriterTest, FailedWriteKeepsOldTargetAndReportsFromCommit)
{
    WriteOld();
    QString error;
    // Starts as true so that the later check passes only if Commit really returned false.
    bool committed = true;
    {
        TDigestWriter writer;
        // The limit lasts until the end of the block, so it covers the Commit and is gone before
        // the results are read.
        const TFileSizeLimit limit(4096);
        ASSERT_TRUE(writer.Open(FTarget, &error)) << error.toStdString();
        for (int i = 0; i < 2000; ++i) {
            writer.WriteLine(QStringLiteral("d41d8cd98f00b204e9800998ecf8427e *file%1.txt").arg(i));
        }
        committed = writer.Commit(&error);
    }
    EXPECT_FALSE(committed);
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(FTarget))) << error.toStdString();
    EXPECT_EQ(ReadBytes(FTarget), kOld);
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("checksums.md5")});
}

// Names as the file system holds them, bytes that are not UTF-8 included.
QByteArray ReadRaw(const QByteArray& path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0) {
        return "<unreadable>";
    }
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<qsizetype>(got));
    }
    ::close(fd);
    return bytes;
}

// A short write counts as a failure, and so does an error from close. If the open failed, close
// gets -1 and fails as well, so the result is false.
bool WriteRaw(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written
        = fd >= 0 && ::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// Sorted because readdir gives no fixed order. A folder that cannot be opened gives an empty list.
QList<QByteArray> ListRaw(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.append(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The mask drops the file type and keeps the permission bits with set-id and sticky. A failed stat
// gives 0.
mode_t ModeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(DigestWriterTest, NamesThatAreNotUtf8AreReplacedOnlyWhenComplete)
{
    // E9 and FF are not valid UTF-8 where they stand, so these names cannot pass through an
    // ordinary UTF-8 conversion. The raw helpers above are used for the checks for the same
    // reason.
    const QByteArray folder = QFile::encodeName(FDir.path()) + "/caf\xE9";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QByteArray file = folder + "/sums\xFF.md5";
    // QTemporaryDir cannot remove names that are not UTF-8.
    const auto cleanup = qScopeGuard([&] {
        ::unlink(file.constData());
        ::rmdir(folder.constData());
    });
    // The writer gets the decoded name and has to arrive at the same bytes again, or it would
    // create a second file beside this one.
    const QString target = DecodeFileName(file);
    for (const bool diskFull : {false, true}) {
        SCOPED_TRACE(diskFull ? "disk full" : "room enough");
        ASSERT_TRUE(WriteRaw(file, kOld));
        QString error;
        bool committed = false;
        {
            TDigestWriter writer;
            // Set in the second round only, and declared inside the block so that it ends before
            // the file is read back and the next assertions run.
            std::optional<test::TFileSizeLimit> limit;
            if (diskFull) {
                limit.emplace(4096);
            }
            ASSERT_TRUE(writer.Open(target, &error)) << error.toStdString();
            for (int i = 0; i < 2000; ++i) {
                writer.WriteLine(QStringLiteral("d41d8cd98f00b204e9800998ecf8427e *file%1.txt").arg(i));
            }
            committed = writer.Commit(&error);
        }
        EXPECT_EQ(committed, !diskFull) << error.toStdString();
        if (diskFull) {
            EXPECT_EQ(ReadRaw(file), kOld);
            EXPECT_TRUE(error.contains(QDir::toNativeSeparators(target))) << error.toStdString();
            // The message must end with the system's reason for the failed write. Exceeding a file
            // size limit gives EFBIG.
            EXPECT_TRUE(error.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)))) << error.toStdString();
        } else {
            const QByteArray written = ReadRaw(file);
            EXPECT_TRUE(written.startsWith("d41d8cd98f00b204e9800998ecf8427e *file0.txt\r\n"));
            EXPECT_TRUE(written.endsWith("*file1999.txt\r\n"));
        }
        EXPECT_EQ(ListRaw(folder), QList<QByteArray>{"sums\xFF.md5"}) << "a temporary file was left behind";
    }
}

TEST_F(DigestWriterTest, ReplacementKeepsThePermissionsAndANewFileFollowsTheUmask)
{
    struct TCase {
        std::optional<mode_t> Existing;
        mode_t Umask;
        mode_t Expected;
    };
    // An existing file keeps its mode whatever the umask: 0604 under 077 stays 0604, where a new
    // file would get 0600. A new file starts from 0666 less the umask, so 027 gives 0640 and 002
    // gives 0664.
    const TCase cases[] = {
        {0640, 022, 0640},
        {0604, 077, 0604},
        {std::nullopt, 027, 0640},
        {std::nullopt, 002, 0664},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "existing " << c.Existing.value_or(0) << " umask " << c.Umask);
        // Removes what the previous case wrote, so the cases without an existing mode really
        // create a new file.
        QFile::remove(FTarget);
        if (c.Existing) {
            WriteOld();
            ASSERT_EQ(::chmod(QFile::encodeName(FTarget).constData(), *c.Existing), 0);
        }
        // The umask belongs to the whole process. It is restored before the first assertion that
        // could leave the test, so other tests do not inherit it.
        const mode_t savedUmask = ::umask(c.Umask);
        TDigestWriter writer;
        QString error;
        bool written = writer.Open(FTarget, &error);
        writer.WriteLine(QStringLiteral("new"));
        written = written && writer.Commit(&error);
        ::umask(savedUmask);
        ASSERT_TRUE(written) << error.toStdString();
        EXPECT_EQ(ModeOf(FTarget), c.Expected) << std::oct << ModeOf(FTarget);
    }
}

TEST_F(DigestWriterTest, LinkStaysAndTheFileItPointsToIsReplaced)
{
    // A relative link from another folder: its target is found from there.
    WriteOld();
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("sub")));
    const QString link = FDir.filePath(QStringLiteral("sub/link.md5"));
    // The link text is relative to the folder "sub". Resolved from the working directory it would
    // point somewhere else.
    ASSERT_EQ(::symlink("../checksums.md5", QFile::encodeName(link).constData()), 0);
    TDigestWriter writer;
    QString error;
    ASSERT_TRUE(writer.Open(link, &error)) << error.toStdString();
    writer.WriteLine(QStringLiteral("new"));
    ASSERT_TRUE(writer.Commit(&error)) << error.toStdString();
    // Renaming a new file over the link would have turned it into a regular file and left the real
    // target old. Both folders are listed afterwards, since a temporary file could be left in
    // either.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(FTarget), QByteArray("new\r\n"));
    EXPECT_EQ(FolderEntries(), (QStringList{QStringLiteral("checksums.md5"), QStringLiteral("sub")}));
    EXPECT_EQ(QDir(FDir.filePath(QStringLiteral("sub")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
        QStringList{QStringLiteral("link.md5")});
}

TEST_F(DigestWriterTest, WhatTheUserMayNotChangeStaysAsItWas)
{
    // Permission bits do not stop the superuser, so the opens below would succeed.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser may write anywhere";
    }
    struct TCase {
        const char* Why;
        mode_t File;
        mode_t Folder;
    };
    // With a writable folder a read-only file could still be replaced by a rename, so Open must
    // check the file itself. In the second case the file is writable but the folder admits no new
    // entry. Both must end in EACCES.
    for (const TCase& c : {TCase{"read-only file", 0444, 0700}, TCase{"read-only folder", 0644, 0500}}) {
        SCOPED_TRACE(c.Why);
        WriteOld();
        ::chmod(QFile::encodeName(FTarget).constData(), c.File);
        ::chmod(QFile::encodeName(FDir.path()).constData(), c.Folder);
        TDigestWriter writer;
        QString error;
        const bool opened = writer.Open(FTarget, &error);
        writer.Cancel();
        ::chmod(QFile::encodeName(FDir.path()).constData(), 0700);
        ::chmod(QFile::encodeName(FTarget).constData(), 0644);
        // The checks wait until the permissions are back, so that a failure cannot leave a folder
        // that the fixture is unable to remove.
        EXPECT_FALSE(opened);
        EXPECT_TRUE(error.endsWith(QString::fromLocal8Bit(std::strerror(EACCES)))) << error.toStdString();
        EXPECT_EQ(ReadBytes(FTarget), kOld);
        EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("checksums.md5")});
    }
}

// The device opens normally and refuses data with a "no space" error, so the failure must surface
// in Commit.
TEST_F(DigestWriterTest, DeviceWithoutSpaceReportsFromCommit)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) {
        GTEST_SKIP() << "no /dev/full";
    }
    TDigestWriter writer;
    QString error;
    ASSERT_TRUE(writer.Open(QStringLiteral("/dev/full"), &error)) << error.toStdString();
    writer.WriteLine(QStringLiteral("line"));
    EXPECT_FALSE(writer.Commit(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("/dev/full"))) << error.toStdString();
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/full")).exists());
}

TEST_F(DigestWriterTest, PipeIsWrittenDirectly)
{
    const QString fifo = FDir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A reader must exist before a writer can open the pipe without waiting.
    const int readEnd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    TDigestWriter writer;
    QString error;
    ASSERT_TRUE(writer.Open(fifo, &error)) << error.toStdString();
    writer.WriteLine(QStringLiteral("a"));
    writer.WriteLine(QStringLiteral("b"));
    ASSERT_TRUE(writer.Commit(&error)) << error.toStdString();
    char buffer[64] = {};
    // The bytes wait in the pipe after Commit. The read end is non-blocking, so missing data makes
    // the test fail instead of hang.
    const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
    ::close(readEnd);
    EXPECT_EQ(QByteArray(buffer, got > 0 ? static_cast<qsizetype>(got) : 0), QByteArray("a\r\nb\r\n"));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    // Putting a finished temporary file in its place would have left a regular file here, and the
    // reader would have received nothing.
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe was replaced";
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("pipe")});
}

#ifdef Q_OS_LINUX
TEST_F(DigestWriterTest, DescriptorNameOfARegularFileIsAppendedTo)
{
    // As "cvn ... -o /dev/stdout >> log" would: the log keeps its lines.
    WriteOld();
    // Opened for appending, like a shell's ">>". Neither truncating nor replacing the file behind
    // the descriptor would keep the old line that is expected at the end.
    const int fd = ::open(QFile::encodeName(FTarget).constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    TDigestWriter writer;
    QString error;
    const bool opened = writer.Open(QStringLiteral("/dev/fd/%1").arg(fd), &error);
    writer.WriteLine(QStringLiteral("new"));
    const bool committed = writer.Commit(&error);
    ::close(fd);
    EXPECT_TRUE(opened && committed) << error.toStdString();
    EXPECT_EQ(ReadBytes(FTarget), kOld + "new\r\n");
}
#endif

// Standard output is pointed at a pipe for the duration of the writing. The results are stored and
// checked afterwards, since a failure message printed in between would go into the pipe as well.
TEST_F(DigestWriterTest, DashIsStandardOutput)
{
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Empties what the test framework has buffered so far; it would otherwise be flushed into the
    // pipe later and mix with the expected bytes.
    std::fflush(stdout);
    const int savedStdout = ::dup(STDOUT_FILENO);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    QString error;
    bool opened = false;
    bool committed = false;
    {
        TDigestWriter writer;
        opened = writer.Open(QStringLiteral("-"), &error);
        writer.WriteLine(QStringLiteral("x *y"));
        committed = writer.Commit(&error);
    }
    // Flushed while the pipe is still in place, so anything the writer left in the stdio buffer
    // reaches it.
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    ::close(pipeEnds[1]);
    char buffer[64] = {};
    // By now both write ends are closed, the pipe's own and the copy on standard output. If
    // nothing was written the read returns 0 instead of waiting.
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    ::close(pipeEnds[0]);
    EXPECT_TRUE(opened) << error.toStdString();
    EXPECT_TRUE(committed) << error.toStdString();
    EXPECT_EQ(QByteArray(buffer, got > 0 ? static_cast<qsizetype>(got) : 0), QByteArray("x *y\r\n"));
    // The dash must not be taken as the name of a file in the working directory.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("-")));
}
#endif

} // namespace
} // namespace corva
