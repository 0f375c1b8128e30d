#include "platform/FileHandle.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <utility>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <vector>
#include <cstring>
#include <climits>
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

Lock lockToFinish(int handle)
{
    const int mode = ::fcntl(handle, F_GETFL);
    const bool writable = mode >= 0 && (mode & O_ACCMODE) != O_RDONLY;
    if (const Lock held = lockWhole(handle, writable); held != Lock::Taken)
        return held;
    // The lock of a read-only open is shared with other readers: the
    // programs finishing records keep each other out by a lock of the
    // open file of their own kind, which any open may take.
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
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

// Takes the open `fd` only when it is a plain file (EISDIR for a folder,
// ENXIO for anything else); opened without waiting for a pipe, it is then
// read and written as any file. 0 and the handle, or the error (closed).
int takePlain(int fd, Open how, int* handle)
{
    struct stat st {};
    int error = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    if (error == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0 && how == Open::Truncate && ::ftruncate(fd, 0) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    *handle = fd;
    return 0;
}

} // namespace

int openPlain(const QString& path, Open how, Missing missing, int* handle)
{
    const QByteArray name = QFile::encodeName(path);
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    switch (how) {
    case Open::Read: flags |= O_RDONLY; break;
    case Open::Write: flags |= O_RDWR; break;
    case Open::Append: flags |= O_WRONLY | O_APPEND; break;
    case Open::Truncate: flags |= O_WRONLY; break;
    }
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 10; ++attempt) {
        fd = ::open(name.constData(), flags);
        if (fd >= 0 || errno != ENOENT || missing == Missing::Fail)
            break;
        // Made here: O_EXCL never follows a link either. A name taken in
        // the meantime is opened as found.
        int error = 0;
        if (missing == Missing::ForEveryone) {
            error = createForEveryone(path);
        } else {
            const int made = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            error = made < 0 ? errno : 0;
            if (made >= 0)
                ::close(made);
        }
        if (error != 0 && error != EEXIST)
            return error;
    }
    if (fd < 0)
        return errno;
    return takePlain(fd, how, handle);
}

namespace {

// More links than this on the way to one file: ELOOP, as the system says.
constexpr int kMostLinks = 40;

// Opens (O_PATH) the folder `path` names a file of, looked up from `at` and
// followed as the system follows it; the file's name in `name`. 0 and the
// folder's handle in `folder`, or the error.
int openFolderOf(int at, const QByteArray& path, QByteArray& name, int* folder)
{
    const qsizetype slash = path.lastIndexOf('/');
    QByteArray part;
    if (slash < 0) {
        part = ".";
        name = path;
    } else {
        part = slash == 0 ? QByteArray("/") : path.left(slash);
        name = path.mid(slash + 1);
    }
    if (name.isEmpty())
        name = ".";
    const int fd = ::openat(at, part.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    *folder = fd;
    return 0;
}

// Follows `path` to the file a reader may open with `flags`: a link at the
// name (and at each name a link leads to) is followed only when it belongs
// to the running user or to the owner of the folder it stands in. Each link
// is looked at by a handle of its own, so that what is checked is what is
// followed. 0 and the open handle, or the error; for kForeignLink the
// link's owner in `owner` and its name in `refused` (the way to it as the
// links on the way named it).
int walkToRead(const QByteArray& path, int flags, int* handle, uid_t* owner, QByteArray* refused = nullptr)
{
    if (path.isEmpty())
        return ENOENT;
    QByteArray next = path;
    QByteArray shown = path; // the name looked at, for the words
    int folder = AT_FDCWD;
    int error = 0;
    for (int links = 0;; ++links) {
        QByteArray name;
        int opened = -1;
        error = openFolderOf(folder, next, name, &opened);
        if (folder >= 0)
            ::close(folder);
        folder = opened;
        if (error != 0)
            break;
        const int fd = ::openat(folder, name.constData(), flags | O_NOFOLLOW);
        if (fd >= 0) {
            *handle = fd;
            break;
        }
        error = errno;
        if (error != ELOOP)
            break;
        const int link = ::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (link < 0) {
            error = errno;
            break;
        }
        struct stat linkStat {}, folderStat {};
        if (::fstat(link, &linkStat) != 0 || ::fstat(folder, &folderStat) != 0) {
            error = errno;
        } else if (!S_ISLNK(linkStat.st_mode)) {
            error = ELOOP; // too many links on the way through the folders
        } else if (linkStat.st_uid != ::geteuid() && linkStat.st_uid != folderStat.st_uid) {
            if (owner)
                *owner = linkStat.st_uid;
            if (refused)
                *refused = shown;
            error = kForeignLink;
        } else {
            error = links >= kMostLinks ? ELOOP : 0;
        }
        char target[PATH_MAX];
        ssize_t size = 0;
        if (error == 0) {
            size = ::readlinkat(link, "", target, sizeof target);
            if (size < 0)
                error = errno;
            else if (size >= ssize_t(sizeof target))
                error = ENAMETOOLONG;
        }
        ::close(link);
        if (error != 0)
            break;
        // A relative target is looked up from the link's own folder.
        next = QByteArray(target, size);
        const qsizetype slash = shown.lastIndexOf('/');
        shown = next.startsWith('/') || slash < 0 ? next : shown.left(slash + 1) + next;
    }
    if (folder >= 0)
        ::close(folder);
    return error;
}

} // namespace

namespace {

std::mutex refusedLock;
QStringList& refused()
{
    static QStringList texts;
    return texts;
}

} // namespace

int openToRead(const QString& path, int* handle)
{
    int fd = -1;
    if (const int error = walkToRead(QFile::encodeName(path), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, &fd,
                                     nullptr);
        error != 0) {
        if (error == kForeignLink) {
            const QString text = openReason(error, path);
            const std::lock_guard<std::mutex> hold(refusedLock);
            if (!refused().contains(text))
                refused().append(text);
        }
        return error;
    }
    return takePlain(fd, Open::Read, handle);
}

int readFile(const QString& path, QByteArray& bytes)
{
    bytes.clear();
    int handle = -1;
    if (const int error = openToRead(path, &handle); error != 0)
        return error;
    const int error = readAll(handle, bytes);
    ::close(handle);
    if (error != 0)
        bytes.clear();
    return error;
}

QStringList takeRefusedLinks()
{
    const std::lock_guard<std::mutex> hold(refusedLock);
    return std::exchange(refused(), QStringList());
}

int openToRead(QFile& file, const QString& path)
{
    file.close();
    int handle = -1;
    if (const int error = openToRead(path, &handle); error != 0)
        return error;
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        return EIO;
    }
    return 0;
}

namespace {

// A user as the system judges its rights: root, or a user ID with its
// groups; without an ID, one of the members of the groups given who is
// not the file's owner (or anyone at all, with no groups).
struct Who {
    bool root = false;
    bool hasUid = false;
    uid_t uid = 0;
    std::vector<gid_t> groups;
};

Who userWho(unsigned uid)
{
    Who w;
    w.root = uid == 0;
    w.hasUid = true;
    w.uid = uid_t(uid);
    if (const struct passwd* user = ::getpwuid(uid_t(uid))) {
        int count = 64;
        w.groups.resize(size_t(count));
        if (::getgrouplist(user->pw_name, user->pw_gid, w.groups.data(), &count) < 0) {
            w.groups.resize(size_t(count));
            ::getgrouplist(user->pw_name, user->pw_gid, w.groups.data(), &count);
        }
        w.groups.resize(size_t(std::max(count, 0)));
    }
    return w;
}

// Whether `who` has the rights `want` (4 read, 2 write, 1 pass or run) the
// mode bits of `st` give: the owner's bits for the owner, the group's for
// a member, the others' for everyone else - as the system picks them.
bool allowed(const Who& who, const struct stat& st, unsigned want)
{
    if (who.root)
        return !(want & 1) || S_ISDIR(st.st_mode) || (st.st_mode & 0111);
    unsigned bits = 0;
    if (who.hasUid && st.st_uid == who.uid)
        bits = (st.st_mode >> 6) & 7;
    else if (std::find(who.groups.begin(), who.groups.end(), st.st_gid) != who.groups.end())
        bits = (st.st_mode >> 3) & 7;
    else
        bits = st.st_mode & 7;
    return (bits & want) == want;
}

// Where a name leads for `who`: the way is looked up as the system looks
// it up for that user - each folder on it must let the user pass, and the
// links on it are followed (the last name's too with `followLast`).
struct Reached {
    int error = 0;        // 0, or why the way is closed to the user
    bool there = false;   // something stands at the last name
    struct stat at {};    // what stands there
    struct stat folder {}; // the folder it stands in
};

Reached reach(const Who& who, const QByteArray& path, bool followLast)
{
    Reached r;
    QList<QByteArray> pending = path.split('/');
    std::reverse(pending.begin(), pending.end());
    QByteArray current = "/";
    if (!path.startsWith('/')) {
        char here[PATH_MAX];
        if (!::getcwd(here, sizeof here)) {
            r.error = errno;
            return r;
        }
        current = here;
    }
    auto join = [](const QByteArray& folder, const QByteArray& name) {
        return folder.endsWith('/') ? folder + name : folder + '/' + name;
    };
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeLast();
        // Trailing slashes and "." leave the way where it is.
        bool last = true;
        for (const QByteArray& rest : std::as_const(pending))
            if (!rest.isEmpty() && rest != ".")
                last = false;
        if (part.isEmpty() || part == ".") {
            if (last) {
                // The way ends at a folder.
                if (::stat(current.constData(), &r.at) != 0) {
                    r.error = errno;
                    return r;
                }
                r.there = true;
                const qsizetype slash = current.lastIndexOf('/');
                const QByteArray up = slash <= 0 ? QByteArray("/") : current.left(slash);
                ::stat(up.constData(), &r.folder);
                return r;
            }
            continue;
        }
        struct stat folder {};
        if (::stat(current.constData(), &folder) != 0) {
            r.error = errno;
            return r;
        }
        if (!allowed(who, folder, 1)) {
            r.error = EACCES;
            return r;
        }
        if (part == "..") {
            const qsizetype slash = current.lastIndexOf('/');
            current = slash <= 0 ? QByteArray("/") : current.left(slash);
            if (last)
                pending << QByteArray(".");
            continue;
        }
        const QByteArray name = join(current, part);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0) {
            r.error = errno;
            if (r.error == ENOENT && last) {
                r.error = 0;
                r.folder = folder;
            }
            return r;
        }
        if (S_ISLNK(st.st_mode) && (!last || followLast)) {
            if (++links > kMostLinks) {
                r.error = ELOOP;
                return r;
            }
            char target[PATH_MAX];
            const ssize_t size = ::readlink(name.constData(), target, sizeof target);
            if (size < 0 || size >= ssize_t(sizeof target)) {
                r.error = size < 0 ? errno : ENAMETOOLONG;
                return r;
            }
            const QByteArray to(target, size);
            if (to.startsWith('/'))
                current = "/";
            QList<QByteArray> parts = to.split('/');
            for (auto p = parts.rbegin(); p != parts.rend(); ++p)
                pending << *p;
            continue;
        }
        if (last) {
            r.there = true;
            r.at = st;
            r.folder = folder;
            return r;
        }
        if (!S_ISDIR(st.st_mode)) {
            r.error = ENOTDIR;
            return r;
        }
        current = name;
    }
    return r;
}

bool whoMay(const Who& who, const QString& path, Access access)
{
    const Reached r = reach(who, QFile::encodeName(path), true);
    if (r.error != 0 || !r.there)
        return false;
    if (S_ISDIR(r.at.st_mode))
        return allowed(who, r.at, access == Access::Read ? 5 : 3);
    return allowed(who, r.at, access == Access::Read ? 4 : 2);
}

bool whoMayReplace(const Who& who, const QString& path)
{
    const Reached r = reach(who, QFile::encodeName(path), false);
    if (r.error != 0 || !allowed(who, r.folder, 3))
        return false;
    // A folder whose sticky bit is set keeps the files of others from
    // everyone but their owner and the folder's.
    if (r.there && (r.folder.st_mode & S_ISVTX) && !who.root)
        return who.hasUid && (r.at.st_uid == who.uid || r.folder.st_uid == who.uid);
    return true;
}

std::vector<Who> whoOf(const Writers& writers)
{
    std::vector<Who> all{userWho(writers.owner)};
    if (writers.group) {
        Who member;
        member.groups.push_back(gid_t(writers.gid));
        all.push_back(member);
    }
    if (writers.everyone)
        all.push_back(Who());
    return all;
}

} // namespace

bool userMay(unsigned uid, const QString& path, Access access) { return whoMay(userWho(uid), path, access); }

Writers writersOf(int handle)
{
    Writers w;
    struct stat st {};
    if (::fstat(handle, &st) != 0) {
        w.owner = uid_t(-1);
        w.everyone = true; // cannot tell: as anyone
        return w;
    }
    w.owner = st.st_uid;
    w.gid = st.st_gid;
    w.group = st.st_mode & S_IWGRP;
    w.everyone = st.st_mode & S_IWOTH;
    return w;
}

bool onlyRunningUser(const Writers& writers)
{
    return !writers.group && !writers.everyone && writers.owner == ::geteuid();
}

bool writersMay(const Writers& writers, const QString& path, Access access)
{
    for (const Who& who : whoOf(writers))
        if (!whoMay(who, path, access))
            return false;
    return true;
}

bool writersMayReplace(const Writers& writers, const QString& path)
{
    for (const Who& who : whoOf(writers))
        if (!whoMayReplace(who, path))
            return false;
    return true;
}

QString openReason(int error, const QString& path)
{
    if (error != kForeignLink)
        return atomicfile::germanReason(QString::fromLocal8Bit(std::strerror(error)));
    if (path.isEmpty())
        return QStringLiteral("Unter diesem Namen steht eine Verknüpfung eines anderen Benutzers; sie wird nicht "
                              "gelesen");
    // The link is looked up again for its owner (the words only).
    uid_t owner = uid_t(-1);
    int handle = -1;
    QByteArray refused;
    if (walkToRead(QFile::encodeName(path), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, &handle, &owner,
                   &refused) == 0)
        ::close(handle);
    const QString name = refused.isEmpty() ? path : QDir::cleanPath(QFile::decodeName(refused));
    QString user;
    if (owner != uid_t(-1)) {
        const struct passwd* entry = ::getpwuid(owner);
        user = QStringLiteral(" (%1)").arg(entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(owner));
    }
    return QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers%2 und wird nicht gelesen")
        .arg(QDir::toNativeSeparators(name), user);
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
