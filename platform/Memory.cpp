/*
 * Tunes glibc's allocator and estimates how much memory the process may still take. MemoryLeft
 * keeps the least room left by three sources: the address-space limit less the process's size, the
 * cgroup limit less its usage, and available memory plus free swap from /proc/meminfo.
 */
#include "platform/Memory.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

void SetUpAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

void GiveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace {

QByteArray fileText(const char* path)
{
    QFile f(QString::fromLatin1(path));
    // Reads at most 64 KiB; a file that cannot be opened gives an empty text, which each caller
    // treats as no answer.
    return f.open(QIODevice::ReadOnly) ? f.read(64 * 1024) : QByteArray();
}

// A value of /proc/meminfo in bytes; -1 when it is not there.
long long memInfo(const QByteArray& info, const char* key)
{
    for (const QByteArray& line : info.split('\n')) {
        if (!line.startsWith(key))
            continue;
        bool ok = false;
        // Example: "MemAvailable:   2048 kB" gives 2048, returned as 2097152 bytes.
        const long long kb = line.mid(int(qstrlen(key))).replace("kB", "").trimmed().toLongLong(&ok);
        return ok ? kb * 1024 : -1;
    }
    return -1;
}

} // namespace

long long MemoryLeft()
{
    long long left = -1;
    auto least = [&left](long long room) {
        // Negative room counts as zero; the first source sets left, later ones can only lower it.
        room = std::max(room, 0LL);
        left = left < 0 ? room : std::min(left, room);
    };
    const long page = ::sysconf(_SC_PAGESIZE);
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        bool ok = false;
        // The first field of statm is the program's total size in pages.
        const long long pages = fileText("/proc/self/statm").split(' ').value(0).toLongLong(&ok);
        if (ok)
            least((long long)limit.rlim_cur - pages * page);
    }
    const QByteArray groupLimit = fileText("/sys/fs/cgroup/memory.max").trimmed();
    // "max" means the group has no limit; an empty text means the file is absent.
    if (!groupLimit.isEmpty() && groupLimit != "max") {
        bool ok = false, okUsed = false;
        const long long max = groupLimit.toLongLong(&ok);
        const long long used = fileText("/sys/fs/cgroup/memory.current").trimmed().toLongLong(&okUsed);
        if (ok && okUsed)
            least(max - used);
    }
    const QByteArray info = fileText("/proc/meminfo");
    const long long available = memInfo(info, "MemAvailable:");
    if (available >= 0)
        least(available + std::max(memInfo(info, "SwapFree:"), 0LL));
    return left;
}

} // namespace platform
