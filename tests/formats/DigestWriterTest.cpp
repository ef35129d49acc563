#include "formats/DigestWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#ifdef Q_OS_UNIX
#include "support/FileSizeLimit.h"

#include <cstdio>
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
        ASSERT_TRUE(FDir.isValid());
        FTarget = FDir.filePath(QStringLiteral("checksums.md5"));
    }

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
    EXPECT_EQ(ReadBytes(FTarget), kOld);
    ASSERT_TRUE(writer.Commit(&error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(FTarget), QByteArray("new\r\n"));
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("checksums.md5")});
}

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
    EXPECT_FALSE(writer.Commit(&error));
    EXPECT_FALSE(QFileInfo::exists(target));
}

#ifdef Q_OS_UNIX
using test::TFileSizeLimit;

TEST_F(DigestWriterTest, FailedWriteKeepsOldTargetAndReportsFromCommit)
{
    WriteOld();
    QString error;
    bool committed = true;
    {
        TDigestWriter writer;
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
    const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
    ::close(readEnd);
    EXPECT_EQ(QByteArray(buffer, got > 0 ? static_cast<qsizetype>(got) : 0), QByteArray("a\r\nb\r\n"));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe was replaced";
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("pipe")});
}

#ifdef Q_OS_LINUX
TEST_F(DigestWriterTest, DescriptorNameOfARegularFileIsAppendedTo)
{
    // As "cvn ... -o /dev/stdout >> log" would: the log keeps its lines.
    WriteOld();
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

TEST_F(DigestWriterTest, DashIsStandardOutput)
{
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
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
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    ::close(pipeEnds[1]);
    char buffer[64] = {};
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    ::close(pipeEnds[0]);
    EXPECT_TRUE(opened) << error.toStdString();
    EXPECT_TRUE(committed) << error.toStdString();
    EXPECT_EQ(QByteArray(buffer, got > 0 ? static_cast<qsizetype>(got) : 0), QByteArray("x *y\r\n"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("-")));
}
#endif

} // namespace
} // namespace corva
