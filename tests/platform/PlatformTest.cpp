#include "platform/DriveInfo.h"
#include "platform/FileAccess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#ifdef __linux__
#include <sched.h>
#endif
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corva {
namespace {

// Sets or clears an environment variable for one scope.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const char* value)
        : FName(name)
    {
        if (const char* old = std::getenv(name)) {
            FOld = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~TScopedEnv()
    {
        if (FOld) {
            ::setenv(FName, FOld->c_str(), 1);
        } else {
            ::unsetenv(FName);
        }
    }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

TEST(ProcessorCount, EnvironmentThenSystem)
{
    const int cores = UsableProcessorCount();
    struct TCase {
        const char* Value;
        int Expected;
    };
    const TCase cases[] = {
        {"7", 7},
        {"1", 1},
        {nullptr, cores},
        {"", cores},
        {"0", cores},
        {"-3", cores},
        {"4x", cores},
        {"abc", cores},
    };
    for (const TCase& c : cases) {
        TScopedEnv env("NUMBER_OF_PROCESSORS", c.Value);
        EXPECT_EQ(GetProcessorCount(), c.Expected) << (c.Value ? c.Value : "(unset)");
    }
}

#ifdef __linux__
// One worker per processor the process may use, not per processor the
// machine has: under "taskset -c 0" on any machine, one.
TEST(ProcessorCount, FollowsTheProcessorsThisProcessMayRunOn)
{
    TScopedEnv env("NUMBER_OF_PROCESSORS", nullptr);
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(GetProcessorCount(), CPU_COUNT(&before));
    int first = 0;
    while (!CPU_ISSET(first, &before)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const int count = GetProcessorCount();
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(count, 1);
}
#endif

TEST(ProcessorCount, VolumeWithoutFreeSpaceGetsOneWorker)
{
    TScopedEnv env("NUMBER_OF_PROCESSORS", "8");
    // procfs reports no free blocks, as written optical media do.
    EXPECT_TRUE(DriveHasNoFreeSpace(QStringLiteral("/proc")));
    EXPECT_EQ(GetProcessorCount(QStringLiteral("/proc")), 1);
    EXPECT_FALSE(DriveHasNoFreeSpace(QDir::tempPath()));
    EXPECT_EQ(GetProcessorCount(QDir::tempPath()), 8);
    // A failing query means "has free space".
    EXPECT_FALSE(DriveHasNoFreeSpace(QStringLiteral("/no/such/volume")));
    EXPECT_EQ(GetProcessorCount(QStringLiteral("/no/such/volume")), 8);
}

TEST(FreeSpace, AskedAboutByTheBytesOfANameThatIsNotUtf8)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = EncodeFileName(dir.path()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // Through it to a volume without free space: a query that failed on the
    // name would read as free space.
    const QByteArray disc = folder + "/disc";
    ASSERT_EQ(::symlink("/proc", disc.constData()), 0);
    const QString path = DecodeFileName(disc);
    EXPECT_TRUE(DriveHasNoFreeSpace(path));
    EXPECT_EQ(GetProcessorCount(path), 1);
}

TEST(FileAccess, OnlyRegularFilesAreFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(file, link));

    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(link));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(fifo));
    EXPECT_FALSE(FileExists(QStringLiteral("/dev/null")));
    EXPECT_FALSE(FileExists(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(FileExists(QString()));
    EXPECT_TRUE(DirectoryExists(dir.path()));
    EXPECT_FALSE(DirectoryExists(file));

    using R = TReadFile::TOpenResult;
    TReadFile existing;
    EXPECT_EQ(existing.OpenExisting(fifo), R::NotRegular); // never opened, so never blocks
    EXPECT_EQ(existing.OpenExisting(dir.path()), R::NotRegular);
    EXPECT_EQ(existing.OpenExisting(dir.filePath(QStringLiteral("missing"))), R::NoFile);
    ASSERT_EQ(existing.OpenExisting(link), R::Opened);
    EXPECT_EQ(existing.Size(), 5);

    TReadFile reader;
    EXPECT_FALSE(reader.Open(fifo)); // must not block either
    EXPECT_FALSE(reader.Open(dir.path()));
    ASSERT_TRUE(reader.Open(file));
    EXPECT_EQ(reader.Size(), 5);
    char buffer[16];
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0);
}

} // namespace
} // namespace corva
