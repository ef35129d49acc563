#include "DriveInfo.h"

#include "FileAccess.h"

#include <QDir>
#include <QtGlobal>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/statvfs.h>
#endif
#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace corva {

bool DriveHasNoFreeSpace(const QString& drive)
{
#ifdef Q_OS_WIN
    ULARGE_INTEGER available, total, totalFree;
    QString root = QDir::toNativeSeparators(drive);
    if (!root.endsWith(QLatin1Char('\\'))) {
        root += QLatin1Char('\\');
    }
    if (!GetDiskFreeSpaceExW(reinterpret_cast<LPCWSTR>(root.utf16()), &available, &total, &totalFree)) {
        return false;
    }
    return totalFree.QuadPart == 0;
#else
    // The drive part is empty on POSIX; "/" plays the root of the drive.
    // The name's own bytes: a folder whose name is not UTF-8 is asked about
    // too, not taken for one with free space.
    const QByteArray path = drive.isEmpty() ? QByteArrayLiteral("/") : EncodeFileName(drive);
    struct statvfs info { };
    if (statvfs(path.constData(), &info) != 0) {
        return false;
    }
    return info.f_bfree == 0;
#endif
}

int GetProcessorCount(const QString& drive)
{
    if (!drive.isNull() && DriveHasNoFreeSpace(drive)) {
        return 1;
    }
    if (const char* env = std::getenv("NUMBER_OF_PROCESSORS")) {
        int count = 0;
        const char* end = env + std::strlen(env);
        const auto [ptr, ec] = std::from_chars(env, end, count);
        if (ec == std::errc() && ptr == end && count > 0) {
            return count;
        }
    }
    return UsableProcessorCount();
}

int UsableProcessorCount()
{
#ifdef Q_OS_LINUX
    // The processors this process may run on (taskset, a container's
    // cpuset), as nproc counts them; more workers would only take turns.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        if (const int count = CPU_COUNT(&allowed); count > 0) {
            return count;
        }
    }
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

QString ExtractFileDrive(const QString& path)
{
#ifdef Q_OS_WIN
    const QString p = QDir::toNativeSeparators(path);
    if (p.size() >= 2 && p[1] == QLatin1Char(':')) {
        return p.left(2);
    }
    if (p.startsWith(QLatin1String("\\\\"))) {
        // \\server\share
        const qsizetype server = p.indexOf(QLatin1Char('\\'), 2);
        if (server < 0) {
            return p;
        }
        const qsizetype share = p.indexOf(QLatin1Char('\\'), server + 1);
        return share < 0 ? p : p.left(share);
    }
    return QString();
#else
    Q_UNUSED(path);
    return QString();
#endif
}

} // namespace corva
