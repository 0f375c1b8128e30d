#pragma once
// What a benchmark step costs its process: CPU time and peak resident memory
// (Linux: getrusage and /proc/self).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/resource.h>

namespace benchmeasures {

// User and system time of the process so far, in seconds.
inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sets the peak resident memory back to the current size (the kernel does so on request).
inline void clearPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The peak resident memory (VmHWM) since the last clearPeak(), in MB.
inline double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace benchmeasures
