#include "platform/FileHandle.h"
#include "platform/WriteOpen.h"

#include "platform/AtomicFile.h"
#include "platform/ConnectionFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <vector>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

namespace {

// A handle that is closed when it goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(int fd) : fd_(fd) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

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

// What the system judges a user's rights to a file or folder by: its owner,
// group and mode bits and, where it has one, its access list (the entries
// for further users and groups, and the mask that bounds them).
struct Rights {
    struct stat st {};
    struct Entry {
        unsigned tag = 0;
        unsigned perm = 0;
        unsigned id = 0;
    };
    std::vector<Entry> entries; // an access list beyond the mode bits
    bool unjudged = false;      // a list that cannot be read or understood
};

// The tags of an access list as the system stores it.
constexpr unsigned kListUserObj = 0x01, kListUser = 0x02, kListGroupObj = 0x04, kListGroup = 0x08,
                   kListMask = 0x10, kListOther = 0x20;
constexpr char kAccessList[] = "system.posix_acl_access";

// Reads the access list `bytes` (version 2: a 4-byte header, then 8 bytes
// an entry: tag, rights, ID, little-endian): false where it is none the
// program understands.
bool parseList(const QByteArray& bytes, std::vector<Rights::Entry>& entries)
{
    auto word = [&](qsizetype at, int size) {
        unsigned v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | uchar(bytes.at(at + i));
        return v;
    };
    if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 || word(0, 4) != 2)
        return false;
    for (qsizetype at = 4; at < bytes.size(); at += 8) {
        const Rights::Entry e{word(at, 2), word(at + 2, 2) & 7, word(at + 4, 4)};
        switch (e.tag) {
        case kListUserObj: case kListUser: case kListGroupObj: case kListGroup: case kListMask: case kListOther: break;
        default: return false;
        }
        entries.push_back(e);
    }
    return true;
}

// Adds the access list of what `path` names (followed where it is a link)
// to `r`: a file system without lists, or a file without one, leaves the
// mode bits alone; a list that cannot be read or understood leaves the
// rights unjudged.
void readList(Rights& r, const QByteArray& path)
{
    if (S_ISLNK(r.st.st_mode))
        return;
    QByteArray bytes;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::getxattr(path.constData(), kAccessList, nullptr, 0);
        if (size < 0) {
            r.unjudged = errno != ENODATA && errno != ENOTSUP;
            return;
        }
        bytes.resize(size);
        const ssize_t read = ::getxattr(path.constData(), kAccessList, bytes.data(), size_t(bytes.size()));
        if (read >= 0) {
            bytes.resize(read);
            std::vector<Rights::Entry> entries;
            if (!parseList(bytes, entries)) {
                r.unjudged = true;
                return;
            }
            // A list of the owner, the group and the others alone is what
            // the mode bits say.
            const bool beyond = std::any_of(entries.begin(), entries.end(), [](const Rights::Entry& e) {
                return e.tag == kListUser || e.tag == kListGroup || e.tag == kListMask;
            });
            if (beyond)
                r.entries = std::move(entries);
            return;
        }
        if (errno == ENODATA || errno == ENOTSUP)
            return;
        if (errno != ERANGE)
            break;
    }
    r.unjudged = true;
}

// The rights of the open file or folder `fd` (also one open for its path
// only).
bool rightsOf(int fd, Rights& r)
{
    r = Rights();
    if (::fstat(fd, &r.st) != 0)
        return false;
    readList(r, QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd));
    return true;
}

// The rights of `name` in the open folder `folder` (a link as itself).
bool rightsAt(int folder, const QByteArray& name, Rights& r)
{
    Handle at(::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return at.get() >= 0 && rightsOf(at.get(), r);
}

// The rights of what `path` names (a link as itself unless `follow`).
bool rightsOfPath(const QByteArray& path, bool follow, Rights& r)
{
    r = Rights();
    if ((follow ? ::stat(path.constData(), &r.st) : ::lstat(path.constData(), &r.st)) != 0)
        return false;
    readList(r, path);
    return true;
}

bool inGroups(const Who& who, unsigned gid)
{
    return std::find(who.groups.begin(), who.groups.end(), gid_t(gid)) != who.groups.end();
}

// Whether `who` has or could give himself the rights `want` (4 read, 2
// write, 1 pass or run): rights are judged as their owner could make them,
// so the owner of a file or folder has every right to it, whatever its
// mode. For anyone else the mode bits and the access list of `r` decide,
// as the system picks them: a user's own entry, else the entries of the
// user's groups (any of them that gives it), else the others'. A user
// known only by groups, or not at all, is the weakest such user: every
// entry that could be his must give it. Rights whose list cannot be
// judged give nothing to anyone but root and the owner.
bool allowed(const Who& who, const Rights& r, unsigned want)
{
    const struct stat& st = r.st;
    if (who.root)
        return !(want & 1) || S_ISDIR(st.st_mode) || (st.st_mode & 0111);
    // The owner may change the rights whenever he likes (chmod, his own
    // access list): what he could give himself is his already.
    if (who.hasUid && st.st_uid == who.uid)
        return true;
    if (r.unjudged)
        return false;
    auto gives = [want](unsigned bits) { return (bits & want) == want; };
    // Where the mask (the group bits) gives nothing, the system does not
    // ask the list at all: the mode bits alone decide.
    if (r.entries.empty() || (st.st_mode & S_IRWXG) == 0) {
        unsigned bits = 0;
        if (inGroups(who, st.st_gid))
            bits = (st.st_mode >> 3) & 7;
        else
            bits = st.st_mode & 7;
        return gives(bits);
    }
    unsigned mask = 7, other = 0;
    for (const Rights::Entry& e : r.entries) {
        if (e.tag == kListMask)
            mask = e.perm;
        else if (e.tag == kListOther)
            other = e.perm;
    }
    if (who.hasUid) {
        for (const Rights::Entry& e : r.entries)
            if (e.tag == kListUser && e.id == who.uid)
                return gives(e.perm & mask);
    } else {
        // Whoever he is, an entry of his own decides for him.
        for (const Rights::Entry& e : r.entries) {
            if (e.tag != kListUser || e.id == st.st_uid)
                continue;
            const bool his = who.groups.empty() || std::any_of(who.groups.begin(), who.groups.end(), [&](gid_t g) {
                return inGroups(userWho(e.id), g);
            });
            if (his && !gives(e.perm & mask))
                return false;
        }
    }
    bool matched = false, given = false;
    bool everyGroupGives = true;
    for (const Rights::Entry& e : r.entries) {
        if (e.tag != kListGroupObj && e.tag != kListGroup)
            continue;
        const unsigned gid = e.tag == kListGroupObj ? unsigned(st.st_gid) : e.id;
        everyGroupGives = everyGroupGives && gives(e.perm & mask);
        if (inGroups(who, gid)) {
            matched = true;
            given = given || gives(e.perm & mask);
        }
    }
    if (matched)
        return given;
    // No entry of his groups: the others' rights - and for a user not
    // known, also those of every group he might belong to.
    return gives(other) && (who.hasUid || everyGroupGives);
}

// Whether `who` may look names up in the folder.
bool mayPass(const Who& who, const Rights& folder) { return allowed(who, folder, 1); }

// Whether `who` may read or write the file; for a folder: list it, or make
// and remove names in it.
bool mayDo(const Who& who, const Rights& r, Access access)
{
    if (S_ISDIR(r.st.st_mode))
        return allowed(who, r, access == Access::Read ? 5 : 3);
    return allowed(who, r, access == Access::Read ? 4 : 2);
}

// Whether the user could reach the open folder `folder` by its own way up
// from the root (every folder on it lets the user pass) and do `access` to
// its name `name` there - or to the folder itself, for an empty name.
bool judgedAt(const Who& user, int folder, const QByteArray& name, Access access)
{
    if (user.root)
        return true;
    Rights object;
    if (name.isEmpty() ? !rightsOf(folder, object) : !rightsAt(folder, name, object))
        return false;
    if (!mayDo(user, object, access))
        return false;
    Handle at(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; at.get() >= 0 && depth < 4096; ++depth) {
        Rights here;
        struct stat above {};
        if (!rightsOf(at.get(), here) || !mayPass(user, here))
            return false;
        Handle up(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (up.get() < 0 || ::fstat(up.get(), &above) != 0)
            return false;
        if (above.st_dev == here.st.st_dev && above.st_ino == here.st.st_ino)
            return true; // the root
        at = std::move(up);
    }
    return false;
}

// More links than this on the way to one file: ELOOP, as the system says.
constexpr int kMostLinks = 40;

struct WayRules {
    bool make = false;        // folders that are missing are made
    bool forEveryone = false; // made for every user, whatever the umask
};

// A way through the folders to a name, one name at a time, each looked up
// from the handle of the folder before it, so that what is checked is what
// is followed.
struct Way {
    Handle folder;           // the folder reached (O_PATH)
    bool absolute = false;   // the way named so far starts at the root
    QByteArray shown;        // the way named so far to the folder, for the words
    std::deque<QByteArray> rest; // the names still to go
    int links = 0;
    // Links followed that belong to the owner of their folder, not to the
    // running user: what the way reaches must be that user's to reach.
    struct Vouched {
        uid_t owner;
        QByteArray link;
    };
    std::vector<Vouched> vouched;

    QByteArray named(const QByteArray& name) const
    {
        if (shown.isEmpty())
            return absolute ? QByteArray("/") + name : name;
        return shown + '/' + name;
    }
};

void pushNames(Way& way, const QByteArray& path)
{
    const QList<QByteArray> names = path.split('/');
    for (auto n = names.rbegin(); n != names.rend(); ++n)
        way.rest.push_front(*n);
}

int startWay(Way& way, int at, const QByteArray& path)
{
    if (path.isEmpty())
        return ENOENT;
    way.absolute = path.startsWith('/');
    const int fd = way.absolute ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                : ::openat(at, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    way.folder.reset(fd);
    way.shown.clear();
    // A way from the working folder is named from the root: a refused link
    // reads the same however the path to it was written.
    if (!way.absolute && at == AT_FDCWD) {
        if (const QByteArray here = QFile::encodeName(QDir::currentPath()); here.startsWith('/')) {
            way.absolute = true;
            way.shown = here == "/" ? QByteArray() : here;
        }
    }
    way.rest.clear();
    pushNames(way, path);
    return 0;
}

void refuse(LinkRefusal* refused, const QByteArray& link, uid_t owner, bool beyondRights)
{
    if (refused) {
        refused->link = QFile::decodeName(link);
        refused->owner = owner;
        refused->beyondRights = beyondRights;
    }
}

// Follows the link `link` (open O_PATH, its stat `st`), met under `name` in
// the way's folder, when the rule for links allows: the way goes on with its
// target.
int followLink(Way& way, int link, const struct stat& st, const QByteArray& name, LinkRefusal* refused)
{
    const QByteArray shownLink = way.named(name);
    if (st.st_uid != ::geteuid()) {
        struct stat folder {};
        if (::fstat(way.folder.get(), &folder) != 0)
            return errno;
        if (st.st_uid != folder.st_uid) {
            refuse(refused, shownLink, st.st_uid, false);
            return kForeignLink;
        }
        way.vouched.push_back({st.st_uid, shownLink});
    }
    if (++way.links > kMostLinks)
        return ELOOP;
    char target[PATH_MAX];
    const ssize_t size = ::readlinkat(link, "", target, sizeof target);
    if (size < 0)
        return errno;
    if (size >= ssize_t(sizeof target))
        return ENAMETOOLONG;
    if (size == 0)
        return ENOENT;
    const QByteArray to(target, size);
    if (to.startsWith('/')) {
        const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0)
            return errno;
        way.folder.reset(root);
        way.absolute = true;
        way.shown.clear();
    }
    pushNames(way, to);
    return 0;
}

// Whether every owner of a folder whose link the way followed could itself
// do `access` to what the way reached (`name` in the way's folder, or, for
// an empty name, the folder itself): kForeignLink naming the first that
// could not. Through such a link the program goes exactly as far as that
// user could go himself - a folder of the running user's below one that
// user may write into is no folder that user may write.
int checkVouched(const Way& way, const QByteArray& name, Access access, LinkRefusal* refused)
{
    for (const Way::Vouched& v : way.vouched) {
        if (!judgedAt(userWho(v.owner), way.folder.get(), name, access)) {
            refuse(refused, v.link, v.owner, true);
            return kForeignLink;
        }
    }
    return 0;
}

// Opens `name` of the way's folder with `flags` (O_PATH for a folder on the
// way) without following a link: a link found there is opened as itself.
// 0 with the handle and what it is in `st`, or the error.
int lookUp(const Way& way, const QByteArray& name, int flags, Handle& opened, struct stat& st)
{
    // A file of a database held open is not opened: its close would drop
    // the connection's locks.
    if ((flags & O_PATH) == 0 && connectionfiles::OwnedAt(way.folder.get(), name))
        return kConnectionFile;
    opened.reset(::openat(way.folder.get(), name.constData(), flags | O_NOFOLLOW | O_CLOEXEC));
    const bool link = opened.get() < 0 && errno == ELOOP;
    if (link)
        opened.reset(::openat(way.folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (opened.get() < 0)
        return errno;
    if (::fstat(opened.get(), &st) != 0)
        return errno;
    if (link && !S_ISLNK(st.st_mode))
        return ELOOP; // no link after all: replaced meanwhile
    return 0;
}

// Goes on from the way's folder into the folder `name` (made when missing
// and the rules say so); a link there is followed by the rules, and the way
// goes on with its target.
int enterFolder(Way& way, const QByteArray& name, const WayRules& rules, LinkRefusal* refused)
{
    if (name.isEmpty() || name == ".")
        return 0;
    if (name == "..") {
        const int up = ::openat(way.folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (up < 0)
            return errno;
        way.folder.reset(up);
        const qsizetype slash = way.shown.lastIndexOf('/');
        way.shown = way.shown.isEmpty() || way.shown.endsWith("..") ? way.named("..")
                                                                   : way.shown.left(std::max<qsizetype>(slash, 0));
        return 0;
    }
    Handle next;
    struct stat st {};
    int error = lookUp(way, name, O_PATH, next, st);
    if (error == ENOENT && rules.make) {
        // Made only where every user whose link led here could make it.
        if (const int vouched = checkVouched(way, QByteArray(), Access::Write, refused); vouched != 0)
            return vouched;
        // A folder made beyond the link of a folder's owner stands in that
        // user's tree, and through his link the program writes only where
        // he could write himself: it is made as he would have it - with the
        // rights of the folder it stands in and, where the program may give
        // it away, as his own.
        const bool beyondLink = !way.vouched.empty();
        if (::mkdirat(way.folder.get(), name.constData(), rules.forEveryone || beyondLink ? 0700 : 0777) == 0) {
            if (rules.forEveryone || beyondLink) {
                Handle made(::openat(way.folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                struct stat above {};
                if (made.get() < 0 || ::fstat(way.folder.get(), &above) != 0)
                    return errno;
                if (beyondLink && ::geteuid() == 0 && ::fchown(made.get(), way.vouched.back().owner, uid_t(-1)) != 0)
                    return errno;
                if (::fchmod(made.get(), rules.forEveryone ? 0777 : above.st_mode & 07777) != 0)
                    return errno;
            }
        } else if (errno != EEXIST) {
            return errno;
        }
        error = lookUp(way, name, O_PATH, next, st);
    }
    if (error != 0)
        return error;
    if (S_ISLNK(st.st_mode))
        return followLink(way, next.get(), st, name, refused);
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    way.shown = way.named(name);
    way.folder = std::move(next);
    return 0;
}

// Walks from `at` (a folder's handle, or AT_FDCWD) to the folder `path`
// names.
int walkFolder(Way& way, int at, const QByteArray& path, const WayRules& rules, LinkRefusal* refused)
{
    if (const int error = startWay(way, at, path); error != 0)
        return error;
    while (!way.rest.empty()) {
        const QByteArray name = way.rest.front();
        way.rest.pop_front();
        if (const int error = enterFolder(way, name, rules, refused); error != 0)
            return error;
    }
    return 0;
}

// Walks from `at` to the file `path` names and opens it with `flags`: a
// link at the name is followed by the rules, and the way goes on with its
// target. 0 and the open handle (the name it was opened by in the way's
// folder in `name`), or the error.
int walkFile(Way& way, int at, const QByteArray& path, int flags, const WayRules& rules, QByteArray& name,
             Handle& opened, LinkRefusal* refused)
{
    if (const int error = startWay(way, at, path); error != 0)
        return error;
    for (;;) {
        while (way.rest.size() > 1) {
            const QByteArray folder = way.rest.front();
            way.rest.pop_front();
            if (const int error = enterFolder(way, folder, rules, refused); error != 0)
                return error;
        }
        if (way.rest.empty())
            return EISDIR;
        name = way.rest.front();
        way.rest.pop_front();
        if (name.isEmpty() || name == "." || name == "..") {
            const int error = enterFolder(way, name, rules, refused);
            return error != 0 ? error : EISDIR;
        }
        Handle fd;
        struct stat st {};
        if (const int error = lookUp(way, name, flags, fd, st); error != 0)
            return error;
        if (!S_ISLNK(st.st_mode)) {
            opened = std::move(fd);
            return 0;
        }
        if (const int error = followLink(way, fd.get(), st, name, refused); error != 0)
            return error;
    }
}

// The last link this thread's walks refused, with the path asked for: for
// the words of openReason.
struct LastRefusal {
    QString path;
    LinkRefusal refused;
    Access access = Access::Read;
};
thread_local LastRefusal lastRefusal;

void noteRefusal(const QString& path, const LinkRefusal& refused, Access access)
{
    lastRefusal.path = path;
    lastRefusal.refused = refused;
    lastRefusal.access = access;
}

// The folder part and the name of a path, as the system splits them.
void splitPath(const QByteArray& path, QByteArray& folder, QByteArray& name)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? QByteArray("/") : path.left(slash);
        name = path.mid(slash + 1);
    }
}

// Opens the folder of the way as a handle to keep: open for reading its
// names where the user may, else for looking names up.
int keepFolder(const Way& way, int* handle)
{
    int fd = ::openat(way.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        fd = ::openat(way.folder.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    *handle = fd;
    return 0;
}

int reachFolder(const QString& path, Access access, bool make, bool forEveryone, int* handle, LinkRefusal* refused)
{
    Way way;
    WayRules rules;
    rules.make = make;
    rules.forEveryone = forEveryone;
    LinkRefusal refusal;
    int error = walkFolder(way, AT_FDCWD, QFile::encodeName(path), rules, &refusal);
    // A way that ends short of its folder (a name missing) behind a link of
    // a folder's owner that leads where that user may not go is named for
    // that link.
    if (error == 0 || (error != kForeignLink && !way.vouched.empty() && way.folder.get() >= 0)) {
        const int vouched = checkVouched(way, QByteArray(), access, &refusal);
        if (error == 0 || vouched == kForeignLink)
            error = vouched;
    }
    if (error == 0 && handle)
        error = keepFolder(way, handle);
    if (error == kForeignLink) {
        noteRefusal(path, refusal, access);
        if (refused)
            *refused = refusal;
    }
    return error;
}

} // namespace

int openFolder(const QString& path, Access access, int* handle, LinkRefusal* refused)
{
    return reachFolder(path, access, false, false, handle, refused);
}

namespace {

bool plainName(const QByteArray& name);

// The path of an open folder as the system names it now: absolute, without
// links. ENOENT for a folder removed meanwhile.
int folderPath(int folder, QByteArray& path)
{
    char named[PATH_MAX];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder);
    const ssize_t size = ::readlink(self.constData(), named, sizeof named);
    if (size < 0)
        return errno;
    if (size >= ssize_t(sizeof named))
        return ENAMETOOLONG;
    path = QByteArray(named, size);
    if (!path.startsWith('/') || path.endsWith(" (deleted)"))
        return ENOENT;
    return 0;
}

// Whether `who` could himself replace `name` of the open folder `folder` (or
// make it, where nothing stands there): write into the folder, reached by his
// own way, and no sticky bit of the folder that keeps another user's file
// from him.
bool judgedReplace(const Who& who, int folder, const QByteArray& name)
{
    if (who.root)
        return true;
    if (!judgedAt(who, folder, QByteArray(), Access::Write))
        return false;
    struct stat here {}, st {};
    if (::fstat(folder, &here) != 0)
        return false;
    if (!(here.st_mode & S_ISVTX) || ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    return who.hasUid && (st.st_uid == who.uid || here.st_uid == who.uid);
}

} // namespace

namespace {

// Walks to the folder of `path` by the rule for links and follows a link
// at its name where it is the way the folder was set up (see writeTarget):
// `way.folder` is then the folder the file stands in and `name` its name
// there, `followed` whether a link was followed. 0, or the error (with
// `walked` false where the folder of the name itself could not be reached).
int walkToTarget(const QString& path, Way& way, QByteArray& name, LinkRefusal& refusal, bool& followed,
                 bool& walked)
{
    QByteArray folderPart;
    splitPath(QFile::encodeName(path), folderPart, name);
    followed = false;
    walked = false;
    if (!plainName(name))
        return EISDIR;
    if (const int error = walkFolder(way, AT_FDCWD, folderPart, WayRules(), &refusal); error != 0)
        return error;
    walked = true;
    int error = 0;
    for (;;) {
        struct stat st {}, folder {};
        if (::fstatat(way.folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (::fstat(way.folder.get(), &folder) != 0) {
            error = errno;
            break;
        }
        // A link of another user is no way the folder was set up: the save
        // replaces it.
        if (st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
            break;
        Handle link(::openat(way.folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (link.get() < 0 || ::fstat(link.get(), &opened) != 0) {
            error = errno;
            break;
        }
        if (!S_ISLNK(opened.st_mode) || opened.st_ino != st.st_ino || opened.st_uid != st.st_uid)
            break; // replaced meanwhile: what stands there now is replaced
        if ((error = followLink(way, link.get(), opened, name, &refusal)) != 0)
            break;
        followed = true;
        while (error == 0 && way.rest.size() > 1) {
            const QByteArray next = way.rest.front();
            way.rest.pop_front();
            error = enterFolder(way, next, WayRules(), &refusal);
        }
        if (error != 0)
            break;
        name = way.rest.empty() ? QByteArray() : way.rest.front();
        way.rest.clear();
        if (!plainName(name)) {
            error = EISDIR; // a link to a folder
            break;
        }
    }
    if (error == 0 && followed) {
        for (const Way::Vouched& v : way.vouched)
            if (!judgedReplace(userWho(v.owner), way.folder.get(), name)) {
                refuse(&refusal, v.link, v.owner, true);
                error = kForeignLink;
                break;
            }
    }
    return error;
}

} // namespace

int writeTarget(const QString& path, QString* target, LinkRefusal* refused)
{
    *target = path;
    Way way;
    QByteArray name;
    LinkRefusal refusal;
    bool followed = false, walked = false;
    const int error = walkToTarget(path, way, name, refusal, followed, walked);
    // No file name, or the folder of the name: a way the save cannot go is
    // said by the save.
    if (!walked)
        return 0;
    if (error == kForeignLink) {
        noteRefusal(path, refusal, Access::Write);
        if (refused)
            *refused = refusal;
        return error;
    }
    if (error != 0 || !followed)
        return error;
    QByteArray physical;
    if (const int missing = folderPath(way.folder.get(), physical); missing != 0)
        return missing;
    *target = QFile::decodeName(physical.endsWith('/') ? physical + name : physical + '/' + name);
    return 0;
}

int openFolderOf(const QString& path, int* folder, QString* name, LinkRefusal* refused)
{
    Way way;
    QByteArray last;
    LinkRefusal refusal;
    bool followed = false, walked = false;
    int error = walkToTarget(path, way, last, refusal, followed, walked);
    if (error == 0)
        error = keepFolder(way, folder);
    if (error == kForeignLink) {
        noteRefusal(path, refusal, Access::Write);
        if (refused)
            *refused = refusal;
    }
    if (error == 0)
        *name = QFile::decodeName(last);
    return error;
}

QString userName(unsigned uid)
{
    const struct passwd* entry = ::getpwuid(uid_t(uid));
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString refusalReason(const LinkRefusal& refused, Access access)
{
    const QString user = userName(refused.owner);
    const QString link = QDir::toNativeSeparators(QDir::cleanPath(refused.link));
    if (access == Access::Read)
        return QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2) und wird nicht gelesen%3")
            .arg(link, user,
                 refused.beyondRights ? QStringLiteral(": Sie führt zu einer Datei, die dieser Benutzer selbst nicht "
                                                       "lesen darf")
                                      : QString());
    if (refused.beyondRights)
        return QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2) zu einem Ordner, in den dieser "
                              "Benutzer selbst nicht schreiben darf; dort wird nicht geschrieben")
            .arg(link, user);
    return QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2); in den Ordner, auf den sie zeigt, "
                          "wird nicht geschrieben")
        .arg(link, user);
}

ReasonNames reasonNames(const QString& path, const QString& reason)
{
    if (path.isEmpty() || !reason.startsWith(QLatin1Char('/')))
        return ReasonNames::Neither;
    const auto begins = [&](const QString& name) {
        if (!reason.startsWith(name))
            return false;
        const QChar next = reason.size() > name.size() ? reason.at(name.size()) : QChar(u' ');
        return next == u' ' || next == u':';
    };
    QString name = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (begins(name))
        return ReasonNames::File;
    for (qsizetype slash = name.lastIndexOf(QLatin1Char('/')); slash > 0; slash = name.lastIndexOf(QLatin1Char('/'))) {
        name.truncate(slash);
        if (begins(name))
            return ReasonNames::Folder;
    }
    return ReasonNames::Neither;
}

QString aboutFile(const QString& format, const QString& path, const QString& reason)
{
    if (reasonNames(path, reason) == ReasonNames::File)
        return reason;
    return format.arg(QDir::toNativeSeparators(path), reason);
}

namespace {

// Syncs the folder `name` looked up from `at`.
int syncFolderNamed(int at, const char* name)
{
    const int handle = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    int error = ::fsync(handle) == 0 ? 0 : errno;
    if (error == EINVAL || error == ENOTSUP)
        error = 0;
    ::close(handle);
    return error;
}

} // namespace

int syncFolder(const QString& folder) { return syncFolderNamed(AT_FDCWD, QFile::encodeName(folder).constData()); }

int syncFolderAt(int folder) { return syncFolderNamed(folder, "."); }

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

WriteOpen openForWriting(int handle)
{
    struct stat file {};
    if (::fstat(handle, &file) != 0 || !S_ISREG(file.st_mode))
        return WriteOpen::Unseen;
    // A read lease of an open of its own (only an open for reading takes
    // one): granted only while no open of the file may write it, and given
    // back at once. Another program that opens the file for writing in
    // that moment waits for it to be given back; the signal that tells of
    // such an open is one nobody here waits for (ignored unless handled).
    const QByteArray self = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(handle);
    const int own = ::open(self.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (own >= 0) {
        struct stat same {};
        int leased = -1;
        int error = 0;
        if (::fstat(own, &same) == 0 && same.st_ino == file.st_ino && same.st_dev == file.st_dev &&
            ::fcntl(own, F_SETSIG, SIGURG) == 0) {
            leased = ::fcntl(own, F_SETLEASE, F_RDLCK);
            error = errno;
            if (leased == 0)
                ::fcntl(own, F_SETLEASE, F_UNLCK);
        }
        ::close(own);
        if (leased == 0)
            return WriteOpen::No;
        if (leased != 0 && error == EAGAIN)
            return WriteOpen::Yes;
    }
    // The open files of every program the system lets the running user
    // look into.
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return WriteOpen::Unseen;
    bool unseen = false;
    bool found = false;
    while (const struct dirent* p = ::readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        if (pid <= 0 || !end || *end != '\0')
            continue;
        const QByteArray base = QByteArrayLiteral("/proc/") + p->d_name;
        DIR* fds = ::opendir((base + "/fd").constData());
        if (!fds) {
            if (errno == EACCES || errno == EPERM)
                unseen = true;
            continue;
        }
        while (const struct dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            if (pid == long(::getpid()) && std::strtol(f->d_name, nullptr, 10) == handle)
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(fds), f->d_name, &st, 0) != 0 || st.st_ino != file.st_ino ||
                st.st_dev != file.st_dev)
                continue;
            QFile info(QString::fromLatin1(base + "/fdinfo/" + f->d_name));
            if (!info.open(QIODevice::ReadOnly)) {
                unseen = true;
                continue;
            }
            for (const QByteArray& line : info.readAll().split('\n'))
                if (line.startsWith("flags:")) {
                    bool ok = false;
                    const long flags = line.mid(6).trimmed().toLong(&ok, 8);
                    if (!ok || (flags & O_ACCMODE) != O_RDONLY)
                        found = true;
                }
            if (found)
                break;
        }
        ::closedir(fds);
        if (found)
            break;
    }
    ::closedir(processes);
    if (found)
        return WriteOpen::Yes;
    return unseen ? WriteOpen::Unseen : WriteOpen::No;
}

namespace {

// A plain name of a folder: no folder part of its own.
bool plainName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

} // namespace

int createForEveryoneAt(int folder, const QString& name, int* handle, unsigned rights)
{
    const QByteArray file = QFile::encodeName(name);
    if (!plainName(file))
        return EINVAL;
    if (rights == kSharers)
        rights = rightsInFolderAt(folder, nullptr, Kind::Shared);
    const int made = ::openat(folder, file.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
            ::unlinkat(folder, file.constData(), 0);
            return error;
        }
    }
    if (handle)
        *handle = made;
    else
        ::close(made);
    return 0;
}

int createForEveryone(const QString& path, int* handle, unsigned rights)
{
    QByteArray folderPart, name;
    splitPath(QFile::encodeName(path), folderPart, name);
    int folder = -1;
    if (const int error = reachFolder(QFile::decodeName(folderPart), Access::Write, false, false, &folder, nullptr);
        error != 0) {
        if (error == kForeignLink)
            lastRefusal.path = path;
        return error;
    }
    const int error = createForEveryoneAt(folder, QFile::decodeName(name), handle, rights);
    ::close(folder);
    return error;
}

unsigned currentUmask()
{
    const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (status >= 0) {
        char text[4096];
        const ssize_t got = ::read(status, text, sizeof text - 1);
        ::close(status);
        if (got > 0) {
            text[got] = 0;
            if (const char* line = std::strstr(text, "\nUmask:"))
                return unsigned(std::strtoul(line + 7, nullptr, 8)) & 0777;
        }
    }
    // No status to read it from (a kernel without the line): the usual one.
    return 022;
}

namespace {

// A new file every user who shares the folder works with (a table, a log, a
// lock file, a run's error file): read by every user, written by those the
// folder lets write into it - its owner, its group, every user - whatever
// the umask, and by no one else. Where the file's rights cannot say that
// (the folder's group may write but the file gets another group; the
// folder's owner, who is not its maker, may write only as one of every
// user), it is left open to every user, as those who share the folder
// could not write it otherwise.
unsigned sharedRights(const struct stat& folder)
{
    if (folder.st_mode & S_IWOTH)
        return kEveryone;
    unsigned rights = 0644;
    const gid_t group = (folder.st_mode & S_ISGID) ? folder.st_gid : ::getegid();
    if (folder.st_mode & S_IWGRP) {
        if (group != folder.st_gid)
            return kEveryone;
        rights |= S_IWGRP;
    }
    const uid_t maker = ::geteuid();
    if ((folder.st_mode & S_IWUSR) && folder.st_uid != maker && folder.st_uid != 0 &&
        !((rights & S_IWGRP) && inGroups(userWho(folder.st_uid), group)))
        return kEveryone;
    return rights;
}

} // namespace

unsigned rightsInFolder(const struct stat& folder, const struct stat* replaced, Kind kind)
{
    const bool sticky = folder.st_mode & S_ISVTX;
    const unsigned othersWrite = S_IWGRP | S_IWOTH;
    if (replaced && S_ISREG(replaced->st_mode)) {
        const unsigned kept = replaced->st_mode & 0777;
        // Another user's file stays as he had it (root gives it back to
        // him); a file of the writer's own, and a run's file, which is
        // always its writer's, stays his in a sticky folder.
        const bool writers = replaced->st_uid == ::geteuid() || kind == Kind::Run;
        return sticky && writers ? kept & ~othersWrite : kept;
    }
    unsigned rights = sharedRights(folder);
    if (kind == Kind::Output) {
        rights = 0644 & ~currentUmask();
        // Those the folder lets write may write the file, whatever the
        // umask: its group where the file gets the folder's group, every
        // user where every user may write the folder.
        const gid_t group = (folder.st_mode & S_ISGID) ? folder.st_gid : ::getegid();
        if (!sticky && (folder.st_mode & S_IWGRP) && group == folder.st_gid)
            rights |= S_IRGRP | S_IWGRP;
        if (!sticky && (folder.st_mode & S_IWOTH))
            rights |= kEveryone;
    }
    return sticky ? rights & ~othersWrite : rights;
}

unsigned rightsInFolderAt(int folder, const struct stat* replaced, Kind kind)
{
    struct stat st {};
    if (::fstatat(folder, ".", &st, 0) != 0)
        st.st_mode = S_IFDIR | 0755; // a folder that cannot be looked at shares nothing
    return rightsInFolder(st, replaced, kind);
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

int openPlainAt(int folder, const QString& path, Open how, Missing missing, int* handle)
{
    const QByteArray name = QFile::encodeName(path);
    if (!plainName(name))
        return name.isEmpty() ? ENOENT : EINVAL;
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    switch (how) {
    case Open::Read: flags |= O_RDONLY; break;
    case Open::Write: flags |= O_RDWR; break;
    case Open::Append: flags |= O_WRONLY | O_APPEND; break;
    case Open::Truncate: flags |= O_WRONLY; break;
    }
    if (connectionfiles::OwnedAt(folder, name))
        return kConnectionFile;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 10; ++attempt) {
        fd = ::openat(folder, name.constData(), flags);
        if (fd >= 0 || errno != ENOENT || missing == Missing::Fail)
            break;
        // Made here: O_EXCL never follows a link either. A name taken in
        // the meantime is opened as found.
        int error = 0;
        if (missing == Missing::ForEveryone || missing == Missing::Shared) {
            error = createForEveryoneAt(folder, path, nullptr, rightsInFolderAt(folder, nullptr, Kind::Shared));
        } else {
            error = createForEveryoneAt(folder, path, nullptr, rightsInFolderAt(folder, nullptr, Kind::Output));
        }
        if (error != 0 && error != EEXIST)
            return error;
    }
    if (fd < 0)
        return errno;
    return takePlain(fd, how, handle);
}

int openPlain(const QString& path, Open how, Missing missing, int* handle)
{
    QByteArray folderPart, name;
    splitPath(QFile::encodeName(path), folderPart, name);
    const Access access = how == Open::Read && missing == Missing::Fail ? Access::Read : Access::Write;
    int folder = -1;
    if (const int error = reachFolder(QFile::decodeName(folderPart), access, false, false, &folder, nullptr);
        error != 0) {
        if (error == kForeignLink)
            lastRefusal.path = path;
        return error;
    }
    const int error = openPlainAt(folder, QFile::decodeName(name), how, missing, handle);
    ::close(folder);
    return error;
}

namespace {

std::mutex refusedLock;
QStringList& refused()
{
    static QStringList texts;
    return texts;
}

std::function<void()>& refusedWatch()
{
    static std::function<void()> watch;
    return watch;
}

constexpr int kReadFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK;

// Opens the file `path` (looked up from `at`) to read it, by the rule for
// links; 0 and the handle, or the error (kForeignLink with `refusal`).
int walkToRead(int at, const QByteArray& path, int* handle, LinkRefusal& refusal)
{
    Way way;
    QByteArray name;
    Handle opened;
    int error = walkFile(way, at, path, kReadFlags, WayRules(), name, opened, &refusal);
    if (error == 0)
        error = checkVouched(way, name, Access::Read, &refusal);
    if (error == 0)
        *handle = opened.release();
    return error;
}

int openRead(int at, const QString& path, int* handle, LinkRefusal* given)
{
    int fd = -1;
    LinkRefusal refusal;
    if (const int error = walkToRead(at, QFile::encodeName(path), &fd, refusal); error != 0) {
        if (error == kForeignLink) {
            if (given)
                *given = refusal;
            noteRefusal(path, refusal, Access::Read);
            // A name looked up from a folder's handle is named by the
            // caller; only whole paths are kept for a run's log.
            if (at == AT_FDCWD) {
                const QString text = refusalReason(refusal, Access::Read);
                std::function<void()> watch;
                {
                    const std::lock_guard<std::mutex> hold(refusedLock);
                    if (!refused().contains(text)) {
                        refused().append(text);
                        watch = refusedWatch();
                    }
                }
                if (watch)
                    watch();
            }
        }
        return error;
    }
    return takePlain(fd, Open::Read, handle);
}

} // namespace

int openToRead(const QString& path, int* handle) { return openRead(AT_FDCWD, path, handle, nullptr); }

int openToReadAt(int folder, const QString& name, int* handle) { return openRead(folder, name, handle, nullptr); }

int readFile(const QString& path, QByteArray& bytes) { return readFile(path, bytes, nullptr); }

QStringList takeRefusedLinks()
{
    const std::lock_guard<std::mutex> hold(refusedLock);
    return std::exchange(refused(), QStringList());
}

bool refusedLinksWaiting()
{
    const std::lock_guard<std::mutex> hold(refusedLock);
    return !refused().isEmpty();
}

void setRefusedLinkWatch(std::function<void()> watch)
{
    const std::lock_guard<std::mutex> hold(refusedLock);
    refusedWatch() = std::move(watch);
}

void refusedLinksTold(const QString& text)
{
    const std::lock_guard<std::mutex> hold(refusedLock);
    refused().removeIf([&](const QString& link) { return text.contains(link); });
}

QString whatStandsAt(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode) && ::stat(name.constData(), &st) != 0)
        return QStringLiteral("eine Verknüpfung, die ins Leere zeigt");
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("ein Ordner");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("eine benannte Pipe (FIFO)");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("ein Socket");
    return QStringLiteral("ein Gerät");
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

// Where a name leads for `who`: the way is looked up as the system looks
// it up for that user - each folder on it must let the user pass, and the
// links on it are followed (the last name's too with `followLast`).
struct Reached {
    int error = 0;        // 0, or why the way is closed to the user
    bool there = false;   // something stands at the last name
    Rights at;            // what stands there
    Rights folder;        // the folder it stands in
    bool unsure = false;  // a folder or file on the way whose list cannot be judged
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
                if (!rightsOfPath(current, true, r.at)) {
                    r.error = errno;
                    return r;
                }
                r.there = true;
                const qsizetype slash = current.lastIndexOf('/');
                const QByteArray up = slash <= 0 ? QByteArray("/") : current.left(slash);
                rightsOfPath(up, true, r.folder);
                return r;
            }
            continue;
        }
        Rights folder;
        if (!rightsOfPath(current, true, folder)) {
            r.error = errno;
            return r;
        }
        r.unsure = r.unsure || folder.unjudged;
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
        Rights found;
        const struct stat& st = found.st;
        if (!rightsOfPath(name, false, found)) {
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
            r.at = found;
            r.folder = folder;
            r.unsure = r.unsure || found.unjudged;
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
    return mayDo(who, r.at, access);
}

bool whoMayReplace(const Who& who, const QString& path)
{
    const Reached r = reach(who, QFile::encodeName(path), false);
    if (r.error != 0 || !allowed(who, r.folder, 3))
        return false;
    // A folder whose sticky bit is set keeps the files of others from
    // everyone but their owner and the folder's.
    if (r.there && (r.folder.st.st_mode & S_ISVTX) && !who.root)
        return who.hasUid && (r.at.st.st_uid == who.uid || r.folder.st.st_uid == who.uid);
    return true;
}

// One of the writers: the user or group it stands for, and which of
// them it is (for the words).
struct Writer {
    enum Kind { Owner, Group, User, ListGroup, Everyone } kind;
    unsigned id = 0;
    Who who;
};

std::vector<Writer> whoOf(const Writers& writers)
{
    std::vector<Writer> all;
    auto groupMember = [](unsigned gid) {
        Who member;
        member.groups.push_back(gid_t(gid));
        return member;
    };
    if (writers.ownerWrites)
        all.push_back({Writer::Owner, writers.owner, userWho(writers.owner)});
    if (writers.group)
        all.push_back({Writer::Group, writers.gid, groupMember(writers.gid)});
    for (const unsigned uid : writers.users)
        all.push_back({Writer::User, uid, userWho(uid)});
    for (const unsigned gid : writers.groups)
        all.push_back({Writer::ListGroup, gid, groupMember(gid)});
    if (writers.everyone)
        all.push_back({Writer::Everyone, 0, Who()});
    return all;
}

// The users of the system (root and the running user left out), with the
// groups each belongs to: read anew when the user or group file changed.
struct KnownUser {
    unsigned uid = 0;
    unsigned gid = 0; // his own group
    Who who;
};

std::vector<KnownUser> otherUsers()
{
    static std::mutex lock;
    static std::vector<KnownUser> users;
    static struct timespec passwdTime {}, groupTime {};
    static bool read = false;
    struct stat passwd {}, group {};
    ::stat("/etc/passwd", &passwd);
    ::stat("/etc/group", &group);
    const auto same = [](const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    const std::lock_guard<std::mutex> hold(lock);
    if (!read || !same(passwd.st_mtim, passwdTime) || !same(group.st_mtim, groupTime)) {
        users.clear();
        std::vector<std::pair<unsigned, unsigned>> ids;
        ::setpwent();
        while (const struct passwd* user = ::getpwent())
            if (user->pw_uid != 0)
                ids.emplace_back(user->pw_uid, user->pw_gid);
        ::endpwent();
        for (const auto& [uid, gid] : ids)
            users.push_back({uid, gid, userWho(uid)});
        passwdTime = passwd.st_mtim;
        groupTime = group.st_mtim;
        read = true;
    }
    // The running user may change (a child process that becomes another
    // user): he is left out on every call.
    std::vector<KnownUser> others = users;
    std::erase_if(others, [](const KnownUser& user) { return user.uid == ::geteuid(); });
    return others;
}

// Whether `who` can get to the file `path` and write it; true also where
// that cannot be judged (an access list on the way that is not
// understood): such a writer keeps counting.
bool writerReaches(const Who& who, const QByteArray& path)
{
    const Reached r = reach(who, path, false);
    if (r.unsure)
        return true;
    return r.error == 0 && r.there && mayDo(who, r.at, Access::Write);
}

// Whether a user other than the running one and root belongs to the group
// `gid` (as a member it lists, or by having it as his own group) for whom
// `counts` holds. A group the system does not know, or a member it lists
// who is no user of the system, counts (as anyone).
template <class Counts>
bool otherInGroup(unsigned gid, const Counts& counts)
{
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    while (::getgrgid_r(gid_t(gid), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 22))
        buffer.resize(buffer.size() * 2);
    if (!found)
        return true;
    for (char** member = found->gr_mem; member && *member; ++member)
        if (!::getpwnam(*member))
            return true;
    for (const KnownUser& user : otherUsers())
        if ((user.gid == gid || inGroups(user.who, gid)) && counts(user))
            return true;
    return false;
}

// Whether such a user of the group can get to `path` and write it.
bool groupReaches(unsigned gid, const QByteArray& path)
{
    return otherInGroup(gid, [&](const KnownUser& user) { return writerReaches(user.who, path); });
}

// Leaves of `w`, the writers of the file `path` by its rights, those who
// can get to it along that way and write it.
void limitToReach(Writers& w, const QByteArray& path)
{
    const uid_t running = ::geteuid();
    if (w.ownerWrites && w.owner != running && w.owner != 0 && !writerReaches(userWho(w.owner), path))
        w.ownerWrites = false;
    if (w.group && !groupReaches(w.gid, path))
        w.group = false;
    std::erase_if(w.users, [&](unsigned uid) {
        return uid != running && uid != 0 && !writerReaches(userWho(uid), path);
    });
    std::erase_if(w.groups, [&](unsigned gid) { return !groupReaches(gid, path); });
    if (!w.everyone)
        return;
    // A user the system does not know, of no group: the others' rights.
    Who stranger;
    stranger.hasUid = true;
    stranger.uid = uid_t(0xfffffffeu);
    if (writerReaches(stranger, path))
        return;
    // Every user may write the file, but not every user gets to it: those
    // who do, and are not counted yet, are counted by name.
    w.everyone = false;
    for (const KnownUser& user : otherUsers()) {
        const bool counted = (user.uid == w.owner && w.ownerWrites) ||
                             (w.group && inGroups(user.who, w.gid)) ||
                             std::find(w.users.begin(), w.users.end(), user.uid) != w.users.end() ||
                             std::any_of(w.groups.begin(), w.groups.end(),
                                         [&](unsigned gid) { return inGroups(user.who, gid); });
        if (!counted && writerReaches(user.who, path))
            w.users.push_back(user.uid);
    }
}

// Adds to `w` the owner of the folder that holds the file `path` (a way
// from the root without links): he may always make that folder writable
// and put another file at the name, sticky bit or not, so what the name
// holds may be his - where he can get to the folder (every folder on its
// way lets him pass, as he could make it). Root is left out: he may do
// anything anyway.
void addFolderOwner(Writers& w, const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : path.left(slash);
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0)
        return;
    const unsigned owner = st.st_uid;
    if (owner == 0 || (owner == w.owner && w.ownerWrites) ||
        std::find(w.users.begin(), w.users.end(), owner) != w.users.end())
        return;
    const Reached r = reach(userWho(owner), folder, true);
    if (r.error != 0 || !r.there)
        return;
    if (owner == w.owner)
        w.ownerWrites = true;
    else
        w.users.push_back(owner);
}

} // namespace

bool userMay(unsigned uid, const QString& path, Access access) { return whoMay(userWho(uid), path, access); }

Writers writersOf(int handle)
{
    Writers w;
    Rights r;
    if (!rightsOf(handle, r) || r.unjudged) {
        w.owner = r.unjudged ? unsigned(r.st.st_uid) : unsigned(uid_t(-1));
        w.everyone = true; // cannot tell: as anyone
        return w;
    }
    const struct stat& st = r.st;
    w.owner = st.st_uid;
    w.gid = st.st_gid;
    w.everyone = st.st_mode & S_IWOTH;
    if (r.entries.empty()) {
        w.group = st.st_mode & S_IWGRP;
    } else {
        // With an access list the group bits are its mask: what the
        // entries of the file's group, further users and groups give,
        // within it.
        const bool mask = st.st_mode & S_IWGRP;
        for (const Rights::Entry& e : r.entries) {
            if (!mask || !(e.perm & 2))
                continue;
            if (e.tag == kListGroupObj)
                w.group = true;
            else if (e.tag == kListUser && e.id != st.st_uid)
                w.users.push_back(e.id);
            else if (e.tag == kListGroup)
                w.groups.push_back(e.id);
        }
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        return w;
    // The way the file has now, from the root: judged only while that name
    // still leads to this very file.
    char way[PATH_MAX];
    const QByteArray fd = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(handle);
    const ssize_t size = ::readlink(fd.constData(), way, sizeof way);
    if (size <= 0 || size >= ssize_t(sizeof way) || way[0] != '/')
        return w;
    const QByteArray path(way, size);
    struct stat there {};
    if (::stat(path.constData(), &there) != 0 || there.st_dev != st.st_dev || there.st_ino != st.st_ino)
        return w;
    if (!onlyRunningUser(w))
        limitToReach(w, path);
    addFolderOwner(w, path);
    return w;
}

Writers joinedWriters(const Writers& first, const Writers& second)
{
    Writers w = first;
    const auto addUser = [&w](unsigned uid) {
        if (uid != w.owner && std::find(w.users.begin(), w.users.end(), uid) == w.users.end())
            w.users.push_back(uid);
    };
    const auto addGroup = [&w](unsigned gid) {
        if (!(w.group && gid == w.gid) && std::find(w.groups.begin(), w.groups.end(), gid) == w.groups.end())
            w.groups.push_back(gid);
    };
    if (second.ownerWrites && second.owner == w.owner)
        w.ownerWrites = true;
    else if (second.ownerWrites)
        addUser(second.owner);
    for (const unsigned uid : second.users)
        addUser(uid);
    if (second.group)
        addGroup(second.gid);
    for (const unsigned gid : second.groups)
        addGroup(gid);
    w.everyone = w.everyone || second.everyone;
    return w;
}

bool onlyRunningUser(const Writers& writers)
{
    return !writers.group && !writers.everyone && writers.users.empty() && writers.groups.empty() &&
           (!writers.ownerWrites || writers.owner == ::geteuid());
}

bool writersMay(const Writers& writers, const QString& path, Access access)
{
    return writerWhoMayNot(writers, path, access).isEmpty();
}

bool writersMayReplace(const Writers& writers, const QString& path)
{
    return writerWhoMayNotReplace(writers, path).isEmpty();
}

namespace {

// The last file openNamedToRead refused on this thread, for the words.
struct LastNamed {
    QString path;
    QString who; // who could have written the name and may not read it
};
thread_local LastNamed lastNamed;

// Whether `who` could reach `path` and read what stands there, and it is
// the open file `handle`.
bool whoMayReadOpened(const Who& who, const QString& path, int handle)
{
    if (who.root)
        return true;
    const Reached r = reach(who, QFile::encodeName(path), true);
    struct stat opened {};
    if (r.error != 0 || !r.there || ::fstat(handle, &opened) != 0)
        return false;
    return r.at.st.st_dev == opened.st_dev && r.at.st.st_ino == opened.st_ino && mayDo(who, r.at, Access::Read);
}

// Who of the writers is meant by one of whoOf's entries, in words.
QString writerWords(const Writer& writer)
{
    switch (writer.kind) {
    case Writer::Owner:
    case Writer::User:
        return userName(writer.id);
    case Writer::Group:
    case Writer::ListGroup: {
        const struct group* entry = ::getgrgid(gid_t(writer.id));
        return QStringLiteral("jedes Mitglied der Gruppe %1")
            .arg(entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(writer.id));
    }
    case Writer::Everyone:
        break;
    }
    return QStringLiteral("jeder Benutzer");
}

} // namespace

namespace {

// The first of the writers for whom `may` does not hold, in words; empty
// when it holds for every one of them.
template <class May>
QString firstWriterWhoMayNot(const Writers& writers, const May& may)
{
    for (const Writer& writer : whoOf(writers))
        if (!may(writer.who))
            return writerWords(writer);
    return {};
}

} // namespace

QString writerWhoMayNot(const Writers& writers, const QString& path, Access access)
{
    return firstWriterWhoMayNot(writers, [&](const Who& who) { return whoMay(who, path, access); });
}

QString writerWhoMayNotAt(const Writers& writers, int folder, const QString& name, Access access)
{
    const QByteArray plain = QFile::encodeName(name);
    return firstWriterWhoMayNot(writers, [&](const Who& who) { return judgedAt(who, folder, plain, access); });
}

QString nearestThere(const QString& path)
{
    QString there = path;
    while (!QFileInfo::exists(there) && QFileInfo(there).path() != there)
        there = QFileInfo(there).path();
    return there;
}

QString writerWhoMayNotReplace(const Writers& writers, const QString& path)
{
    return firstWriterWhoMayNot(writers, [&](const Who& who) { return whoMayReplace(who, path); });
}

QString writerBesidesRunningUser(const Writers& writers) { return writerBesides(writers, {}); }

QString writerBesides(const Writers& writers, const std::vector<unsigned>& trusted)
{
    const auto isTrusted = [&trusted](unsigned uid) {
        return std::find(trusted.begin(), trusted.end(), uid) != trusted.end();
    };
    for (const Writer& writer : whoOf(writers)) {
        const Who& who = writer.who;
        // An owner that could not be told (writersOf) is left to the
        // "every user" that comes with it.
        if (who.root || (who.hasUid && (who.uid == ::geteuid() || who.uid == uid_t(-1) || isTrusted(who.uid))))
            continue;
        // A group of the running user (and those trusted) alone - his own
        // group, where new files are his group's to write - adds no one.
        if (!who.hasUid && who.groups.size() == 1 &&
            !otherInGroup(who.groups.front(), [&](const KnownUser& user) { return !isTrusted(user.uid); }))
            continue;
        return writerWords(writer);
    }
    return {};
}

QString writerWhoMayNotSee(const Writers& writers, const QString& path)
{
    if (onlyRunningUser(writers))
        return {};
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat st {};
    if (::lstat(QFile::encodeName(absolute).constData(), &st) == 0)
        return writerWhoMayNot(writers, absolute, Access::Read);
    return writerWhoMayNot(writers, nearestThere(absolute), Access::Read);
}

Writers replacersOf(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    Writers w;
    w.owner = unsigned(uid_t(-1));
    w.everyone = true;
    const int folder = ::open(QFile::encodeName(QFileInfo(absolute).path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return w;
    struct stat folderStat {};
    if (::fstat(folder, &folderStat) != 0) {
        ::close(folder);
        return w;
    }
    if (folderStat.st_mode & S_ISVTX) {
        ::close(folder);
        // Only the folder's owner and the owner of what stands there may
        // take it away or rename another file over it.
        Writers sticky;
        sticky.owner = folderStat.st_uid;
        struct stat there {};
        if (::lstat(QFile::encodeName(absolute).constData(), &there) == 0 && there.st_uid != folderStat.st_uid)
            sticky.users.push_back(there.st_uid);
        return sticky;
    }
    w = writersOf(folder);
    ::close(folder);
    return w;
}

int openNamedToRead(const Writers& namedBy, const QString& path, int* handle)
{
    int fd = -1;
    if (const int error = openToRead(path, &fd); error != 0) {
        // Whether a file is there, and what stands there, is said only to
        // writers who could see it themselves.
        if (const QString who = writerWhoMayNotSee(namedBy, path); !who.isEmpty()) {
            lastNamed.path = path;
            lastNamed.who = who;
            return kBeyondWriters;
        }
        return error;
    }
    if (!onlyRunningUser(namedBy)) {
        for (const Writer& writer : whoOf(namedBy)) {
            if (!whoMayReadOpened(writer.who, path, fd)) {
                ::close(fd);
                lastNamed.path = path;
                lastNamed.who = writerWords(writer);
                return kBeyondWriters;
            }
        }
    }
    *handle = fd;
    return 0;
}

int openNamedToRead(const Writers& namedBy, QFile& file, const QString& path)
{
    file.close();
    int handle = -1;
    if (const int error = openNamedToRead(namedBy, path, &handle); error != 0)
        return error;
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        return EIO;
    }
    return 0;
}

int readFile(const QString& path, QByteArray& bytes, Writers* writers)
{
    bytes.clear();
    int handle = -1;
    if (const int error = openToRead(path, &handle); error != 0)
        return error;
    const int error = readAll(handle, bytes);
    if (error == 0 && writers)
        *writers = writersOf(handle);
    ::close(handle);
    if (error != 0)
        bytes.clear();
    return error;
}

Writers passersOf(int folder)
{
    Writers w;
    Rights r;
    if (!rightsOf(folder, r) || r.unjudged) {
        w.owner = r.st.st_uid;
        w.everyone = true;
        return w;
    }
    w.owner = r.st.st_uid;
    w.gid = r.st.st_gid;
    w.everyone = r.st.st_mode & S_IXOTH;
    if (r.entries.empty()) {
        w.group = r.st.st_mode & S_IXGRP;
        return w;
    }
    const bool mask = r.st.st_mode & S_IXGRP;
    for (const Rights::Entry& e : r.entries) {
        if (!mask || !(e.perm & 1))
            continue;
        if (e.tag == kListGroupObj)
            w.group = true;
        else if (e.tag == kListUser && e.id != r.st.st_uid)
            w.users.push_back(e.id);
        else if (e.tag == kListGroup)
            w.groups.push_back(e.id);
    }
    return w;
}

QString openReason(int error, const QString& path)
{
    if (error == kBeyondWriters)
        return QStringLiteral("%1 wird nicht gelesen: Der Name steht in einer Datei, die auch ein anderer Benutzer "
                              "schreiben darf (%2), der diese Datei selbst nicht lesen darf")
            .arg(QDir::toNativeSeparators(path.isEmpty() ? lastNamed.path : path),
                 lastNamed.path == path || path.isEmpty() ? lastNamed.who : QStringLiteral("ein anderer Benutzer"));
    if (error == kConnectionFile)
        return connectionfiles::Refusal(path);
    if (error == ENXIO && !path.isEmpty()) {
        if (const QString what = whatStandsAt(path); !what.isEmpty())
            return QStringLiteral("Unter diesem Namen steht keine gewöhnliche Datei, sondern %1").arg(what);
    }
    if (error != kForeignLink)
        return atomicfile::germanReason(QString::fromLocal8Bit(std::strerror(error)));
    if (path.isEmpty())
        return QStringLiteral("Unter diesem Namen steht eine Verknüpfung eines anderen Benutzers; ihr wird nicht "
                              "gefolgt");
    if (lastRefusal.path == path)
        return refusalReason(lastRefusal.refused, lastRefusal.access);
    // The link is looked up again (the words only).
    int handle = -1;
    LinkRefusal refusal;
    if (walkToRead(AT_FDCWD, QFile::encodeName(path), &handle, refusal) == 0)
        ::close(handle);
    if (refusal.link.isEmpty())
        return QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers und wird nicht gelesen")
            .arg(QDir::toNativeSeparators(path));
    return refusalReason(refusal, Access::Read);
}

int removeFile(const QString& path)
{
    QByteArray folderPart, name;
    splitPath(QFile::encodeName(path), folderPart, name);
    if (!plainName(name))
        return EINVAL;
    int folder = -1;
    if (const int error = reachFolder(QFile::decodeName(folderPart), Access::Write, false, false, &folder, nullptr);
        error != 0) {
        if (error == kForeignLink)
            lastRefusal.path = path;
        return error;
    }
    const int error = ::unlinkat(folder, name.constData(), 0) == 0 ? 0 : errno;
    ::close(folder);
    return error;
}

int renameFile(const QString& from, const QString& to)
{
    QByteArray fromFolder, fromName, toFolder, toName;
    splitPath(QFile::encodeName(from), fromFolder, fromName);
    splitPath(QFile::encodeName(to), toFolder, toName);
    if (!plainName(fromName) || !plainName(toName))
        return EINVAL;
    int source = -1, target = -1;
    int error = reachFolder(QFile::decodeName(fromFolder), Access::Write, false, false, &source, nullptr);
    if (error == 0)
        error = reachFolder(QFile::decodeName(toFolder), Access::Write, false, false, &target, nullptr);
    if (error == 0 && ::renameat(source, fromName.constData(), target, toName.constData()) != 0)
        error = errno;
    if (source >= 0)
        ::close(source);
    if (target >= 0)
        ::close(target);
    return error;
}

namespace {

int makeFolders(const QString& path, bool forEveryone, QString* reason)
{
    LinkRefusal refusal;
    const int error = reachFolder(path, Access::Write, true, forEveryone, nullptr, &refusal);
    if (error != 0 && reason)
        *reason = error == kForeignLink ? refusalReason(refusal, Access::Write) : openReason(error);
    return error;
}

} // namespace

int makeFolderForEveryone(const QString& path, QString* reason) { return makeFolders(path, true, reason); }

int makeFolder(const QString& path, QString* reason) { return makeFolders(path, false, reason); }

} // namespace filehandle
