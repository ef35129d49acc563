// The folder scanner on real trees.
#include "pipeline/FilesToHash.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corva {
namespace {

void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

struct TScan {
    std::vector<QString> Names;
    std::vector<std::int64_t> Sizes;
    std::vector<std::int64_t> Progress;
    std::int64_t FileCount = -1;
    std::vector<TUnreadableFolder> Unreadable;
    QString Failure;
};

// Runs a scanner to its end; onProgress may act on it from the callback.
TScan Scan(const QString& root, bool recurse, const std::function<void(TThread*, std::int64_t)>& onProgress = {},
    const std::function<bool(const QString&)>& skip = {})
{
    TScan scan;
    THashFileInfoList list;
    bool ended = false;
    auto* scanner = new TFilesToHashFromPathsThread(&list, root, {QStringLiteral("*.*")}, recurse);
    scanner->FreeOnTerminate = true;
    scanner->Skip = skip;
    scanner->OnProgress = [&, scanner](std::int64_t count) {
        scan.Progress.push_back(count);
        if (onProgress) {
            onProgress(scanner, count);
        }
    };
    scanner->OnTerminate = [&](TThread* sender) {
        const auto* walk = static_cast<TFilesToHashFromPathsThread*>(sender);
        scan.FileCount = walk->FileCount;
        scan.Unreadable = walk->UnreadableFolders;
        scan.Failure = walk->FailureText();
        ended = true;
    };
    scanner->Start();
    EXPECT_TRUE(test::WaitFor([&] { return ended; }));
    for (const auto& job : list) {
        scan.Names.push_back(job->FileName);
        scan.Sizes.push_back(job->FileSize);
    }
    return scan;
}

class Scanner : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Root() const { return FDir.path(); }
    QString At(const char* relative) const { return FDir.filePath(QString::fromUtf8(relative)); }
    QTemporaryDir FDir;
};

TEST_F(Scanner, ListsFilesDepthFirstInNameOrder)
{
    WriteFile(At("b.txt"), "bb");
    WriteFile(At("a.txt"), "a");
    WriteFile(At(".hidden"), "h");
    WriteFile(At("sub/z.txt"), "zzz");
    WriteFile(At("sub/deeper/c.txt"), "");
    WriteFile(At("sub2/d.txt"), "d");
    WriteFile(At(".git/config"), "skipped: hidden folder");
    ASSERT_EQ(::mkfifo(At("fifo").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(At("sub"), At("loop"))); // folder link: not followed
    ASSERT_TRUE(QFile::link(At("a.txt"), At("link.txt"))); // file link: the file it names
    ASSERT_TRUE(QFile::link(At("gone"), At("dangling.txt"))); // listed, then reported missing

    const QString r = Root() + QLatin1Char('/');
    const auto n = [&r](const char* name) { return r + QLatin1String(name); };
    const std::vector<QString> expected{n(".hidden"), n("a.txt"), n("b.txt"), n("dangling.txt"), n("link.txt"),
        n("sub/z.txt"), n("sub/deeper/c.txt"), n("sub2/d.txt")};
    for (const QString& root : {Root(), Root() + QLatin1Char('/')}) {
        const TScan scan = Scan(root, true);
        EXPECT_EQ(scan.Names, expected) << root.toStdString();
        EXPECT_EQ(scan.FileCount, 8);
        EXPECT_EQ(scan.Sizes[1], 1);
        EXPECT_EQ(scan.Sizes[4], 1);
        EXPECT_EQ(scan.Sizes[5], 3);
    }
    const TScan flat = Scan(Root(), false);
    EXPECT_EQ(flat.Names.size(), 5U);
}

TEST_F(Scanner, ProgressAtStartEveryFiftyAndEnd)
{
    EXPECT_EQ(Scan(Root(), true).Progress, (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(Scan(At("missing"), true).Progress, (std::vector<std::int64_t>{0, 0}));

    for (int i = 0; i < 49; ++i) {
        WriteFile(At("f") + QString::number(i), "x");
    }
    EXPECT_EQ(Scan(Root(), true).Progress, (std::vector<std::int64_t>{0, 49}));
    for (int i = 49; i < 100; ++i) {
        WriteFile(At("sub/f") + QString::number(i), "x");
    }
    EXPECT_EQ(Scan(Root(), true).Progress, (std::vector<std::int64_t>{0, 50, 100, 100}));
}

TEST_F(Scanner, TerminationLeavesAPartialListAndStillEnds)
{
    for (int i = 0; i < 200; ++i) {
        WriteFile(At("d") + QString::number(i % 4) + QStringLiteral("/f") + QString::number(i), "x");
    }
    const TScan scan = Scan(Root(), true, [](TThread* scanner, std::int64_t count) {
        if (count == 50) {
            scanner->RequestStop();
        }
    });
    EXPECT_EQ(scan.Names.size(), 50U);
    EXPECT_EQ(scan.Progress, (std::vector<std::int64_t>{0, 50, 50}));
}

// Memory that runs out mid-walk ends the walk as failed, not as a shorter
// listing that a run would take for the whole tree.
TEST_F(Scanner, AFailureInTheWalkIsNotedNotSwallowed)
{
    for (int i = 0; i < 5; ++i) {
        WriteFile(At("f") + QString::number(i), "x");
    }
    int seen = 0;
    const TScan scan = Scan(Root(), true, {}, [&seen](const QString&) {
        if (++seen == 3) {
            throw std::bad_alloc();
        }
        return false;
    });
    EXPECT_EQ(scan.Names.size(), 2U);
    EXPECT_EQ(scan.Failure, TThread::OutOfMemoryText());
    EXPECT_TRUE(Scan(Root(), true).Failure.isEmpty());
}

// A folder whose path is longer than the system takes cannot be opened: it
// is named with the reason, never dropped in silence (as root too).
TEST_F(Scanner, AFolderBeyondThePathLimitIsNamedWithTheReason)
{
    const QByteArray part(200, 'd');
    // Each level's descriptor stays open: the tree is removed the same way,
    // since no path reaches its bottom.
    std::vector<int> levels{::open(QFile::encodeName(Root()).constData(), O_RDONLY | O_DIRECTORY)};
    ASSERT_GE(levels.back(), 0);
    QString deepest = Root() + u'/';
    for (int level = 0; level < 25; ++level) {
        ASSERT_EQ(::mkdirat(levels.back(), part.constData(), 0755), 0);
        levels.push_back(::openat(levels.back(), part.constData(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(levels.back(), 0);
        deepest += QString::fromLatin1(part) + u'/';
    }
    const int file = ::openat(levels.back(), "lost.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    const TScan scan = Scan(Root(), true);
    ::unlinkat(levels.back(), "lost.txt", 0);
    for (std::size_t level = levels.size() - 1; level > 0; --level) {
        ::close(levels[level]);
        ::unlinkat(levels[level - 1], part.constData(), AT_REMOVEDIR);
    }
    ::close(levels.front());
    EXPECT_TRUE(scan.Names.empty());
    ASSERT_EQ(scan.Unreadable.size(), 1U);
    EXPECT_TRUE(deepest.startsWith(scan.Unreadable[0].Path));
    EXPECT_GT(scan.Unreadable[0].Path.size(), PATH_MAX);
    EXPECT_EQ(scan.Unreadable[0].Reason, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
}

TEST(Masks, WildcardsAsTheListingUnderstandsThem)
{
    EXPECT_TRUE(MatchesMask(QStringLiteral("README"), QStringLiteral("*.*")));
    EXPECT_TRUE(MatchesMask(QStringLiteral("a.txt"), QStringLiteral("*.txt")));
    EXPECT_FALSE(MatchesMask(QStringLiteral("a.txt.bak"), QStringLiteral("*.txt")));
    EXPECT_TRUE(MatchesMask(QStringLiteral("ab.c"), QStringLiteral("a?.c")));
    EXPECT_FALSE(MatchesMask(QStringLiteral("abc.c"), QStringLiteral("a?.c")));
}

TEST(Masks, StarDotStarTakesEveryNameOnEveryPlatform)
{
    // Both listings, POSIX and Windows, match through this one function, so
    // a file without an extension is listed on either.
    const QString names[]
        = {QStringLiteral("README"), QStringLiteral(".hidden"), QStringLiteral("x.txt"), QStringLiteral("a.b.c")};
    struct TCase {
        const char* Mask;
        bool Matches[4];
    } const cases[] = {
        {"*.*", {true, true, true, true}},
        {"*", {true, true, true, true}},
        {"*.txt", {false, false, true, false}},
        {"?.txt", {false, false, true, false}},
    };
    for (const TCase& c : cases) {
        for (std::size_t i = 0; i < std::size(names); ++i) {
            EXPECT_EQ(MatchesMask(names[i], QString::fromLatin1(c.Mask)), c.Matches[i])
                << names[i].toStdString() << " " << c.Mask;
        }
    }
}

// A folder whose reading fails partway (readdir's own error, as from a disk
// or network volume going away) is reported like an unreadable one. No test
// here can make a folder that opens fail while it is read.

} // namespace
} // namespace corva
