#include "platform/OpenForWriting.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace openwriters {

namespace {

// A second open of the file behind `handle`, for reading: a lease belongs
// to one open, and the caller's stays as it is. Without waiting for a
// lease another program holds on it (-1 then, as on any failure).
int reopen(int handle)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(handle);
    return ::open(self.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

enum class Lease { Granted, Writer, Unavailable };

Lease askLease(int fd)
{
    // Another program's open for writing while the lease is held is told
    // to this process by a signal: SIGURG, which ends no program that does
    // not ask for it (SIGIO, the default, would).
    ::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return Lease::Granted;
    return errno == EAGAIN ? Lease::Writer : Lease::Unavailable;
}

// How the open `fd` of process `pid` was opened: its flags, -1 when they
// cannot be read.
long openFlags(const QByteArray& pid, const char* fd)
{
    QFile info(QString::fromLatin1("/proc/" + pid + "/fdinfo/" + fd));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = info.readAll().split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith("flags:"))
            return std::strtol(line.mid(6).trimmed().constData(), nullptr, 8);
    return -1;
}

QString processWords(const QByteArray& pid)
{
    QFile comm(QString::fromLatin1("/proc/" + pid + "/comm"));
    const QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
    return name.isEmpty() ? QStringLiteral("Prozess %1").arg(QString::fromLatin1(pid))
                          : QStringLiteral("Prozess %1 (%2)").arg(QString::fromLatin1(pid), QString::fromLocal8Bit(name));
}

// The open files of every process the running user may look at: the first
// that holds the file `file` open for writing.
Writing searchProcesses(const struct stat& file)
{
    Writing w;
    w.sure = true;
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        w.sure = false;
        return w;
    }
    const QByteArray self = QByteArray::number(::getpid());
    while (const dirent* e = ::readdir(proc)) {
        const QByteArray pid(e->d_name);
        bool number = false;
        pid.toLong(&number);
        if (!number || pid == self)
            continue;
        const int folder = ::open(("/proc/" + pid + "/fd").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            // Another user's process (or one gone meanwhile).
            if (errno != ENOENT)
                w.sure = false;
            continue;
        }
        DIR* fds = ::fdopendir(folder);
        if (!fds) {
            ::close(folder);
            w.sure = false;
            continue;
        }
        while (const dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            struct stat st {};
            if (::fstatat(folder, f->d_name, &st, 0) != 0 || st.st_dev != file.st_dev || st.st_ino != file.st_ino)
                continue;
            const long flags = openFlags(pid, f->d_name);
            if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
                continue;
            w.held = true;
            w.by = processWords(pid);
            break;
        }
        ::closedir(fds);
        if (w.held)
            break;
    }
    ::closedir(proc);
    return w;
}

} // namespace

Writing writingNow(int handle)
{
    struct stat file {};
    if (::fstat(handle, &file) != 0 || !S_ISREG(file.st_mode))
        return {};
    if (const int fd = reopen(handle); fd >= 0) {
        const Lease lease = askLease(fd);
        if (lease == Lease::Granted)
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
        ::close(fd);
        if (lease == Lease::Granted)
            return Writing{false, true, {}};
        if (lease == Lease::Writer) {
            Writing w = searchProcesses(file);
            w.held = true;
            w.sure = true;
            return w;
        }
    }
    return searchProcesses(file);
}

WritersKeptOut::WritersKeptOut(int handle)
{
    struct stat file {};
    if (::fstat(handle, &file) != 0 || !S_ISREG(file.st_mode))
        return;
    if (const int fd = reopen(handle); fd >= 0) {
        const Lease lease = askLease(fd);
        if (lease == Lease::Granted) {
            lease_ = fd;
            found_.sure = true;
            return;
        }
        ::close(fd);
        if (lease == Lease::Writer) {
            found_ = searchProcesses(file);
            found_.held = true;
            found_.sure = true;
            return;
        }
    }
    found_ = searchProcesses(file);
}

WritersKeptOut::~WritersKeptOut()
{
    release();
}

bool WritersKeptOut::writerWaiting() const
{
    // A lease another open wants broken is on its way to none.
    return lease_ >= 0 && ::fcntl(lease_, F_GETLEASE) != F_RDLCK;
}

void WritersKeptOut::release()
{
    if (lease_ < 0)
        return;
    ::fcntl(lease_, F_SETLEASE, F_UNLCK);
    ::close(lease_);
    lease_ = -1;
}

} // namespace openwriters
