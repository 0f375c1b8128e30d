#include "platform/FileHandle.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filehandle {

int writeAll(int handle, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(handle, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        done += n;
    }
    return 0;
}

int readAll(int handle, QByteArray& bytes)
{
    bytes.clear();
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(handle, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        bytes.append(buffer, n);
        at += n;
    }
}

int syncFolder(const QString& folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    int error = ::fsync(handle) == 0 ? 0 : errno;
    if (error == EINVAL || error == ENOTSUP)
        error = 0;
    ::close(handle);
    return error;
}

Lock lockWhole(int handle, bool exclusive)
{
    struct flock l {};
    l.l_type = exclusive ? F_WRLCK : F_RDLCK;
    l.l_whence = SEEK_SET;
    if (::fcntl(handle, F_OFD_SETLK, &l) == 0)
        return Lock::Taken;
    if (errno == EAGAIN || errno == EACCES)
        return Lock::Held;
    if (errno == EINVAL && ::flock(handle, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
        return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::Held : Lock::Unavailable;
}

int createForEveryone(const QString& path)
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0)
        return errno == EEXIST ? 0 : errno;
    const int error = ::fchmod(handle, 0666) == 0 ? 0 : errno;
    ::close(handle);
    return error;
}

} // namespace filehandle
