#include "platform/FileHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

int createForEveryone(const QString& path, int* handle, unsigned rights)
{
    const int made = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0)
        return errno;
    // Made private first, then given its rights: the umask takes nothing
    // from them, and no one sees the file with rights it is not to have.
    if (::fchmod(made, mode_t(rights & 07777)) != 0) {
        // A file system that keeps no rights of its own may refuse, and
        // still have given the file the rights asked for.
        const int error = errno;
        struct stat st {};
        if (::fstat(made, &st) != 0 || (st.st_mode & 07777) != (rights & 07777)) {
            ::close(made);
            ::unlink(QFile::encodeName(path).constData());
            return error;
        }
    }
    if (handle)
        *handle = made;
    else
        ::close(made);
    return 0;
}

int ensureForEveryone(const QString& path)
{
    const int error = createForEveryone(path);
    return error == EEXIST ? 0 : error;
}

namespace {

int makeFolders(const QString& path, bool forEveryone)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    struct stat st {};
    if (::stat(QFile::encodeName(clean).constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const QString parent = QFileInfo(clean).absolutePath();
    if (parent != clean)
        if (const int error = makeFolders(parent, forEveryone); error != 0)
            return error;
    const QByteArray name = QFile::encodeName(clean);
    if (::mkdir(name.constData(), forEveryone ? 0700 : 0777) != 0)
        return errno == EEXIST ? 0 : errno;
    if (!forEveryone)
        return 0;
    return ::chmod(name.constData(), 0777) == 0 ? 0 : errno;
}

} // namespace

int makeFolderForEveryone(const QString& path) { return makeFolders(path, true); }

int makeFolder(const QString& path) { return makeFolders(path, false); }

} // namespace filehandle
