#include "platform/AtomicFile.h"

#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "platform/ConnectionFiles.h"
#include "platform/Digest.h"
#include "platform/FileHandle.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <map>
#include <mutex>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace atomicfile {

namespace {

std::function<bool(const QString&)>& writeFault()
{
    static std::function<bool(const QString&)> fault;
    return fault;
}

std::function<bool(const QString&)>& syncFault()
{
    static std::function<bool(const QString&)> fault;
    return fault;
}

struct ReasonText {
    int code;
    const char* german;
};

// The system's reasons a save meets, in German.
const ReasonText kReasons[] = {
    {ENOSPC, "Kein Speicherplatz mehr auf dem Gerät"},
    {EDQUOT, "Das Speicherkontingent ist überschritten"},
    {EACCES, "Zugriff verweigert"},
    {EPERM, "Vorgang nicht erlaubt"},
    {EROFS, "Das Dateisystem ist schreibgeschützt"},
    {ENOENT, "Datei oder Verzeichnis nicht gefunden"},
    {ENOTDIR, "Ein Teil des Pfades ist kein Verzeichnis"},
    {EISDIR, "Der Name bezeichnet ein Verzeichnis"},
    {EIO, "Ein-/Ausgabefehler"},
    {EFBIG, "Die Datei ist zu groß"},
    {ENAMETOOLONG, "Der Dateiname ist zu lang"},
    {EMFILE, "Zu viele offene Dateien"},
    {EBUSY, "Das Gerät oder die Datei ist belegt"},
    {EXDEV, "Umbenennen über Laufwerksgrenzen nicht möglich"},
    {ELOOP, "Unter diesem Namen steht eine Verknüpfung (symbolischer Link); ihr wird nicht gefolgt"},
    {ENXIO, "Unter diesem Namen steht keine gewöhnliche Datei"},
};

// Texts Qt's own file classes give without a system error behind them.
struct QtText {
    const char* english;
    const char* german;
};
const QtText kQtTexts[] = {
    {"is not writable", "Die vorhandene Datei ist schreibgeschützt"},
    {"Filename refers to a directory", "Der Name bezeichnet ein Verzeichnis"},
    {"No file engine available", "Die Datei kann nicht geöffnet werden"},
};

// The system's error number a German reason stands for; 0 when it stands
// for none.
int errorOf(const QString& reason)
{
    for (const ReasonText& t : kReasons)
        if (reason == QString::fromUtf8(t.german))
            return t.code;
    return 0;
}

WriteResult failed(const QString& path, const QString& reason)
{
    WriteResult r;
    r.reason = reason.isEmpty() ? QStringLiteral("Unbekannter Fehler") : reason;
    r.message = filehandle::aboutFile(QStringLiteral("Fehler beim Speichern von %1: %2"), path, r.reason);
    r.path = path;
    r.error = errorOf(r.reason);
    return r;
}

QString systemReason(int code)
{
    return germanReason(QString::fromLocal8Bit(std::strerror(code)));
}

// The reason a file device failed: its own text, or, where Qt has none (a
// write the disk took only part of, on a disk that filled up, leaves no
// text), the system's error of the failing call, `code`.
QString deviceReason(const QFileDevice& file, int code)
{
    const QString reason = germanReason(file.errorString());
    if (code != 0 && reason == QLatin1String("Unbekannter Fehler"))
        return systemReason(code);
    return reason;
}

QString folderOf(const QString& path) { return QDir::cleanPath(QFileInfo(path).absolutePath()); }

// ---- the folders written into
//
// Every folder a file is written into is reached once by
// filehandle::openFolder - no link of another user is followed on the way,
// the folders included - and held open while the write goes on. Each name
// of the folder is then looked up from that handle (the temporary, the
// rename, a removal, a set's record), so that a folder renamed away
// meanwhile and replaced by a link leads nowhere else.

struct HeldFolder {
    QString path; // cleaned and absolute, as folderOf gives it
    int handle = -1;
    int holders = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

std::mutex& heldLock()
{
    static std::mutex lock;
    return lock;
}

QList<HeldFolder>& heldFolders()
{
    static QList<HeldFolder> folders;
    return folders;
}

// Holds the folder `folder` (cleaned and absolute) for a write: 0, or the
// error with its reason in German (a link of another user on the way named).
// The key a folder is held under: cleaned and absolute.
QString folderKey(const QString& folder) { return QDir::cleanPath(QDir(folder).absolutePath()); }

int holdFolder(const QString& given, QString* reason)
{
    const QString folder = folderKey(given);
    {
        const std::lock_guard<std::mutex> lock(heldLock());
        for (HeldFolder& h : heldFolders())
            if (h.path == folder) {
                ++h.holders;
                return 0;
            }
    }
    int handle = -1;
    filehandle::LinkRefusal refused;
    const int error = filehandle::openFolder(folder, filehandle::Access::Write, &handle, &refused);
    if (error != 0) {
        if (reason)
            *reason = error == filehandle::kForeignLink
                          ? filehandle::refusalReason(refused, filehandle::Access::Write)
                          : systemReason(error);
        return error;
    }
    struct stat st {};
    ::fstat(handle, &st);
    const std::lock_guard<std::mutex> lock(heldLock());
    for (HeldFolder& h : heldFolders())
        if (h.path == folder) { // held by another thread meanwhile
            ::close(handle);
            ++h.holders;
            return 0;
        }
    heldFolders().append({folder, handle, 1, st.st_dev, st.st_ino});
    return 0;
}

void releaseFolder(const QString& given)
{
    const QString folder = folderKey(given);
    const std::lock_guard<std::mutex> lock(heldLock());
    QList<HeldFolder>& held = heldFolders();
    for (qsizetype i = 0; i < held.size(); ++i)
        if (held[i].path == folder) {
            if (--held[i].holders == 0) {
                ::close(held[i].handle);
                held.removeAt(i);
            }
            return;
        }
}

} // namespace

FolderHold::~FolderHold() { release(); }

int FolderHold::take(const QString& folder, QString* reason)
{
    release();
    const int error = holdFolder(folder, reason);
    if (error == 0)
        folder_ = folder;
    return error;
}

void FolderHold::release()
{
    if (!folder_.isEmpty())
        releaseFolder(folder_);
    folder_.clear();
}

namespace {

// The handle of a held folder, or -1.
int heldHandle(const QString& given)
{
    const QString folder = folderKey(given);
    const std::lock_guard<std::mutex> lock(heldLock());
    for (const HeldFolder& h : heldFolders())
        if (h.path == folder)
            return h.handle;
    return -1;
}

} // namespace

int FolderHold::handle() const { return folder_.isEmpty() ? -1 : heldHandle(folder_); }

namespace {

// What the folder is on the disk (a held one): device and inode, or false.
bool heldIdentity(const QString& given, dev_t& device, ino_t& inode)
{
    const QString folder = folderKey(given);
    const std::lock_guard<std::mutex> lock(heldLock());
    for (const HeldFolder& h : heldFolders())
        if (h.path == folder) {
            device = h.device;
            inode = h.inode;
            return true;
        }
    return false;
}

// A name as the system calls take it: looked up from its held folder, or,
// in a folder not held, by its path.
struct At {
    int folder = AT_FDCWD;
    QByteArray name;
};

At at(const QString& path)
{
    const int folder = heldHandle(folderOf(path));
    if (folder < 0)
        return {AT_FDCWD, QFile::encodeName(path)};
    return {folder, QFile::encodeName(QFileInfo(path).fileName())};
}

// Syncs a folder's names, by its held handle where it is held.
int syncNames(const QString& folder)
{
    const int handle = heldHandle(folder);
    return handle >= 0 ? filehandle::syncFolderAt(handle) : filehandle::syncFolder(folder);
}

// Makes the file `path` for every user (see filehandle::createForEveryone),
// in its held folder.
int createHere(const QString& path, int* handle, unsigned rights = filehandle::kSharers)
{
    const At a = at(path);
    if (a.folder == AT_FDCWD)
        return filehandle::createForEveryone(path, handle, rights);
    return filehandle::createForEveryoneAt(a.folder, QFile::decodeName(a.name), handle, rights);
}

// The rights a file written at `path` gets by the folder's rule (see
// filehandle::rightsInFolder), looked at in its held folder; `replaced` is
// what stands at the name, when a plain file does.
unsigned rightsHere(const QString& path, const struct stat* replaced, filehandle::Kind kind)
{
    const At a = at(path);
    if (a.folder != AT_FDCWD)
        return filehandle::rightsInFolderAt(a.folder, replaced, kind);
    struct stat folder {};
    if (::stat(QFile::encodeName(folderOf(path)).constData(), &folder) != 0)
        folder.st_mode = S_IFDIR | 0755;
    return filehandle::rightsInFolder(folder, replaced, kind);
}

// Opens the file `path` that must be there (see filehandle::openPlain), in
// its held folder.
int openHere(const QString& path, filehandle::Open how, int* handle)
{
    const At a = at(path);
    if (a.folder == AT_FDCWD)
        return filehandle::openPlain(path, how, filehandle::Missing::Fail, handle);
    return filehandle::openPlainAt(a.folder, QFile::decodeName(a.name), how, filehandle::Missing::Fail, handle);
}

// The names in a held folder that are no folder (files, links, anything
// else), by its handle; by its path where it is not held.
QStringList namesIn(const QString& folder)
{
    const int held = heldHandle(folder);
    if (held < 0)
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QStringList names;
    const int handle = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return names;
    DIR* dir = ::fdopendir(handle);
    if (!dir) {
        ::close(handle);
        return names;
    }
    while (const struct dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool folderEntry = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folderEntry = ::fstatat(held, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (!folderEntry)
            names << QFile::decodeName(name);
    }
    ::closedir(dir);
    names.sort();
    return names;
}

// The file a save of `path` replaces (see filehandle::writeTarget) in
// `target`; false with the reason in `result` when the save may not go
// there.
bool resolveTarget(const QString& path, QString& target, WriteResult& result)
{
    filehandle::LinkRefusal refused;
    const int error = filehandle::writeTarget(path, &target, &refused);
    if (error == 0)
        return true;
    result = failed(path, error == filehandle::kForeignLink
                              ? filehandle::refusalReason(refused, filehandle::Access::Write)
                              : systemReason(error));
    result.error = error == filehandle::kForeignLink ? EACCES : error;
    return false;
}

// Run as root, a file the program replaces stays as its owner had it: the
// new file keeps the owner and group of the file it replaces (`old`) - and,
// by the folder's rule, its rights (see filehandle::rightsInFolder) - so
// that a table, an order or a settings file of another user in a shared
// folder is still his to save, also where the folder's sticky bit keeps
// the files of others from him. A file made through a link the folder was
// set up with (`target` is not `path`) belongs to the link's owner, so that
// whoever set the folder up may still save the file himself. A run's file
// (filehandle::Kind::Run) is always its writer's.
void keepOwner(int handle, const QString& path, const QString& target, const struct stat* old,
               filehandle::Kind kind);

// The owner a file of a set is to get once it stands at its name (see
// keepOwner), by the set's temporary: a temporary keeps the owner of the
// set's record until then, so that a set cut off is put in order by the
// rules for its record's user.
struct LaterOwner {
    uid_t uid;
    gid_t gid;
};
std::mutex& laterOwnersLock()
{
    static std::mutex lock;
    return lock;
}
std::map<QString, LaterOwner>& laterOwners()
{
    static std::map<QString, LaterOwner> owners;
    return owners;
}

// The owner keepOwner would give a file saved at `target` for `path`.
bool ownerToKeep(const QString& path, const QString& target, const struct stat* old, filehandle::Kind kind,
                 LaterOwner& owner)
{
    if (::geteuid() != 0 || kind == filehandle::Kind::Run)
        return false;
    if (old && (old->st_uid != 0 || target != path)) {
        owner = {old->st_uid, old->st_gid};
        return true;
    }
    if (old || target == path)
        return false;
    struct stat link {};
    if (::lstat(QFile::encodeName(path).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return false;
    owner = {link.st_uid, gid_t(-1)};
    return true;
}

void keepOwner(int handle, const QString& path, const QString& target, const struct stat* old,
               filehandle::Kind kind)
{
    if (LaterOwner owner {}; ownerToKeep(path, target, old, kind, owner))
        (void)::fchown(handle, owner.uid, owner.gid);
}

// Gives the file a set put at `target` the owner it is to get (see
// keepOwner), while the name still stands for that file: the one of inode
// `inode`, or (0) the plain file there.
void handOver(const QString& target, quint64 inode, const LaterOwner& owner)
{
    int handle = -1;
    if (openHere(target, filehandle::Open::Read, &handle) != 0)
        return;
    struct stat st {};
    if (::fstat(handle, &st) == 0 && (inode == 0 || quint64(st.st_ino) == inode))
        (void)::fchown(handle, owner.uid, owner.gid);
    ::close(handle);
}

QString stickyRefusal(const QString& path);

// The plain file open as `handle` stands at `path`.
bool standsAs(const QString& path, int handle)
{
    const At a = at(path);
    struct stat named {}, open {};
    return ::fstatat(a.folder, a.name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(handle, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// A single write's temporary (".<name>.<8 hex digits>.neu") is locked by
// its writer from its making to its rename: one that is this user's plain
// file and that nobody holds was left by a program cut off on the way (the
// target was never touched), and is removed. Another user's, or one a
// running write holds, stays.
void removeIfAbandoned(const QString& path)
{
    const At a = at(path);
    struct stat named {};
    if (::fstatat(a.folder, a.name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid())
        return;
    const int handle = ::openat(a.folder, a.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return;
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0 && standsAs(path, handle))
        ::unlinkat(a.folder, a.name.constData(), 0);
    ::close(handle);
}

// A running write holds the file at `path` locked (see removeIfAbandoned).
bool heldByWriter(const QString& path)
{
    const At a = at(path);
    const int handle = ::openat(a.folder, a.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool held = ::flock(handle, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(handle);
    return held;
}

// The leftovers of single writes in `folder` nobody holds (see
// removeIfAbandoned): those written for the file `name`, or every one when
// `name` is empty.
//
// One whose file is not there while an older build's kept old file of it
// (".<name>.<8 hex digits>.alt") is: that build stopped between its two
// renames, and the temporary may be the only new version; it stays for the
// set that puts the file in order.
void removeAbandonedLeftovers(const QString& folder, const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.[0-9a-f]{8}\\.(neu|alt)$"));
    const QStringList names = namesIn(folder);
    QStringList keptOld;
    for (const QString& n : names)
        if (const QRegularExpressionMatch m = pattern.match(n); m.hasMatch() && m.captured(2) == QLatin1String("alt"))
            keptOld << m.captured(1);
    for (const QString& n : names) {
        const QRegularExpressionMatch m = pattern.match(n);
        if (!m.hasMatch() || m.captured(2) != QLatin1String("neu") || (!name.isEmpty() && m.captured(1) != name))
            continue;
        if (keptOld.contains(m.captured(1)) && !names.contains(m.captured(1)))
            continue;
        removeIfAbandoned(QDir(folder).filePath(n));
    }
}

// Makes the temporary of a single write of `target` beside it, with
// `rights`: `handle` to write it, and `lock`, a second handle of it that
// holds it locked until the writer closes that after the rename (see
// removeIfAbandoned). Leftovers of earlier writes of the target go first.
// 0, or the error.
int makeSingleWriteTemporary(const QString& target, unsigned rights, QString& temporary, int& handle, int& lock)
{
    removeAbandonedLeftovers(folderOf(target), QFileInfo(target).fileName());
    const QFileInfo info(target);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary = info.dir().filePath(QStringLiteral(".%1.%2.neu")
                                            .arg(info.fileName())
                                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        error = createHere(temporary, &handle, rights);
        if (error != 0)
            continue;
        lock = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
            error = errno;
        } else if (!standsAs(temporary, handle)) {
            // Taken away as a leftover in the moment before the lock: the
            // write takes another name.
            error = EEXIST;
            ::close(handle);
            ::close(lock);
            handle = lock = -1;
            continue;
        } else {
            return 0;
        }
        if (lock >= 0)
            ::close(lock);
        ::close(handle);
        const At made = at(temporary);
        ::unlinkat(made.folder, made.name.constData(), 0);
        handle = lock = -1;
    }
    handle = lock = -1;
    temporary.clear();
    return error;
}

// A whole file on its way to its name: written to a temporary beside the
// name (".<name>.<8 hex digits>.neu", locked while it lives, which the next
// write of the file or the next set in its folder clears away should the
// program stop on the way), flushed, synced and checked, and then renamed
// over the name itself. Whatever stands
// at the name - the old file, or a link another user planted there, also one
// found without regard to case - is replaced; such a link is never followed,
// so the file it points to is never written. A link the folder was set up
// with (the running user's own, or its owner's; see filehandle::writeTarget)
// stays: the file it leads to is replaced in its own folder the same way.
// The file gets its rights by the folder's rule for outputs (see
// filehandle::rightsInFolder).
class Replacement {
public:
    explicit Replacement(const QString& path) : path_(path), target_(path) {}
    ~Replacement() { drop(); }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Makes the temporary; false with the reason in `result`.
    bool begin(WriteResult& result)
    {
        if (path_.isEmpty()) {
            result = failed(path_, QStringLiteral("Kein Dateiname"));
            return false;
        }
        // The file the save replaces: through a link the folder was set up
        // with, the one it leads to.
        if (!resolveTarget(path_, target_, result))
            return false;
        // The folder is reached by the rule for links and held: the
        // temporary and the rename happen in the folder checked.
        QString reason;
        if (const int error = folder_.take(folderOf(target_), &reason); error != 0) {
            result = failed(path_, reason);
            result.error = error == filehandle::kForeignLink ? EACCES : error;
            return false;
        }
        const At name = at(target_);
        struct stat old {};
        bool keepRights = false;
        if (::fstatat(name.folder, name.name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(old.st_mode)) {
                result = failed(path_, systemReason(EISDIR));
                return false;
            }
            if (S_ISREG(old.st_mode)) {
                // A database the program holds open is never replaced by
                // another file: its connection would go on writing into
                // the file taken away.
                if (connectionfiles::Owned(old)) {
                    result = failed(path_, connectionfiles::Refusal(path_));
                    return false;
                }
                if (::faccessat(name.folder, name.name.constData(), W_OK, 0) != 0 && errno == EACCES) {
                    result = failed(path_, QStringLiteral("Die vorhandene Datei ist schreibgeschützt"));
                    return false;
                }
                keepRights = true;
            }
            if (const QString refusal = stickyRefusal(target_); !refusal.isEmpty()) {
                result = failed(path_, refusal);
                result.error = EPERM;
                return false;
            }
        }
        const unsigned rights = rightsHere(target_, keepRights ? &old : nullptr, filehandle::Kind::Output);
        if (const int error = makeSingleWriteTemporary(target_, rights, temporary_, handle_, lock_); error != 0) {
            result = failed(path_, systemReason(error));
            return false;
        }
        keepOwner(handle_, path_, target_, keepRights ? &old : nullptr, filehandle::Kind::Output);
        return true;
    }
    int handle() const { return handle_; }

    // Syncs the temporary and renames it over the name; false with the
    // reason in `result` (the old file stays then). asNew: only to a free
    // name - a file that stands there, also one made there in the moment of
    // the rename, stays, and the error is EEXIST.
    bool commit(WriteResult& result, bool asNew = false)
    {
        int error = 0;
        if (writeFault() && writeFault()(path_))
            error = ENOSPC;
        if (error == 0 && ::fdatasync(handle_) != 0)
            error = errno;
        if (::close(handle_) != 0 && error == 0)
            error = errno;
        handle_ = -1;
        const At from = at(temporary_), to = at(target_);
        if (error == 0 && asNew) {
            if (::renameat2(from.folder, from.name.constData(), to.folder, to.name.constData(), RENAME_NOREPLACE) != 0) {
                error = errno;
                // Where the file system cannot refuse a taken name in the
                // rename, the look comes right before it.
                struct stat st {};
                if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP)
                    error = ::fstatat(to.folder, to.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST
                            : ::renameat(from.folder, from.name.constData(), to.folder, to.name.constData()) == 0
                                ? 0
                                : errno;
            }
        } else if (error == 0 && ::renameat(from.folder, from.name.constData(), to.folder, to.name.constData()) != 0) {
            error = errno;
        }
        if (error != 0) {
            result = failed(path_, systemReason(error));
            result.error = error;
            return false;
        }
        ::close(lock_);
        lock_ = -1;
        temporary_.clear();
        result = WriteResult();
        result.ok = true;
        return true;
    }
    // Drops the temporary; the old file stays.
    void drop()
    {
        if (handle_ >= 0)
            ::close(handle_);
        handle_ = -1;
        if (!temporary_.isEmpty()) {
            const At temporary = at(temporary_);
            ::unlinkat(temporary.folder, temporary.name.constData(), 0);
        }
        if (lock_ >= 0)
            ::close(lock_);
        lock_ = -1;
        temporary_.clear();
        folder_.release();
    }

private:
    QString path_;   // as the caller names it, for the words
    QString target_; // the file replaced on the disk
    QString temporary_;
    FolderHold folder_;
    int handle_ = -1;
    int lock_ = -1; // holds the temporary locked until its rename
};

// Fills a replacement through a Qt device on its handle: `write` puts the
// content in; false with the reason in `result` when it or the device
// failed.
bool fillThroughDevice(Replacement& file, const QString& path,
                       const std::function<bool(QIODevice& out, QString& reason)>& write, WriteResult& result)
{
    QFile device;
    if (!device.open(file.handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        result = failed(path, germanReason(device.errorString()));
        return false;
    }
    QString reason;
    errno = 0;
    const bool made = write(device, reason);
    const int code = errno;
    // The buffer goes to the disk now, while a failure still keeps the old
    // file: a full disk shows here.
    errno = 0;
    const bool flushed = device.flush() && device.error() == QFileDevice::NoError;
    const int flushCode = errno;
    if (!made && !reason.isEmpty()) {
        result = failed(path, reason);
        return false;
    }
    if (!made || !flushed) {
        result = failed(path, deviceReason(device, flushed ? code : flushCode));
        return false;
    }
    return true;
}

} // namespace

QString germanReason(const QString& errorString)
{
    // Qt's file classes give the system's text, or, with Qt's German
    // translations loaded, their own German one: either is said one way.
    for (const ReasonText& t : kReasons) {
        const QString sys = QString::fromLocal8Bit(std::strerror(t.code));
        const QString qt = qt_error_string(t.code);
        if ((!sys.isEmpty() && errorString.contains(sys, Qt::CaseInsensitive)) ||
            (!qt.isEmpty() && errorString.contains(qt, Qt::CaseInsensitive)))
            return QString::fromUtf8(t.german);
    }
    for (const QtText& t : kQtTexts) {
        if (errorString.contains(QLatin1String(t.english), Qt::CaseInsensitive))
            return QString::fromUtf8(t.german);
    }
    if (errorString.isEmpty() || errorString == QLatin1String("Unknown error"))
        return QStringLiteral("Unbekannter Fehler");
    return errorString;
}

namespace {

// The bytes as the whole file at `path`, by a Replacement; asNew: only at a
// free name.
WriteResult writeWhole(const QString& path, const QByteArray& bytes, bool asNew)
{
    WriteResult result;
    if (struct stat st {}; asNew && ::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        result = failed(path, systemReason(EEXIST));
        result.error = EEXIST;
        return result;
    }
    Replacement file(path);
    if (!file.begin(result))
        return result;
    if (const int error = filehandle::writeAll(file.handle(), bytes); error != 0) {
        result = failed(path, systemReason(error));
        result.error = error;
        return result;
    }
    file.commit(result, asNew);
    return result;
}

} // namespace

WriteResult writeBytes(const QString& path, const QByteArray& bytes) { return writeWhole(path, bytes, false); }

WriteResult writeNew(const QString& path, const QByteArray& bytes) { return writeWhole(path, bytes, true); }

WriteResult writeStreamed(const QString& path, const std::function<bool(QIODevice& out, QString& reason)>& write)
{
    Replacement file(path);
    WriteResult result;
    if (!file.begin(result) || !fillThroughDevice(file, path, write, result))
        return result;
    file.commit(result);
    return result;
}

WriteResult copyFile(const QString& from, const QString& to)
{
    // A database the program holds open is copied through a connection
    // (what is committed, whole); the files SQLite keeps beside it are
    // never copied alone.
    if (const QString database = connectionfiles::DatabaseOf(from); !database.isEmpty()) {
        QString reason;
        QTemporaryDir staging;
        const QString copy = staging.filePath(QFileInfo(from).fileName());
        const bool whole = QFileInfo(database).canonicalFilePath() == QFileInfo(from).canonicalFilePath();
        if (!whole)
            reason = connectionfiles::Refusal(from);
        else if (!staging.isValid())
            reason = QStringLiteral("Kein temporäres Verzeichnis für die Kopie der Datenbank");
        else if (connectionfiles::Copy(database, copy, &reason))
            return copyFile(copy, to);
        WriteResult r = failed(to, reason);
        r.message = filehandle::aboutFile(QStringLiteral("Fehler beim Lesen von %1: %2"), from, r.reason);
        return r;
    }
    QFile source;
    if (const int error = filehandle::openToRead(source, from); error != 0) {
        WriteResult r = failed(to, filehandle::openReason(error, from));
        r.message = filehandle::aboutFile(QStringLiteral("Fehler beim Lesen von %1: %2"), from, r.reason);
        return r;
    }
    return writeStreamed(to, [&](QIODevice& out, QString& reason) {
        constexpr qint64 kChunk = 1 << 20;
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(kChunk);
            if (source.error() != QFileDevice::NoError) {
                reason = germanReason(source.errorString());
                return false;
            }
            if (out.write(chunk) != chunk.size())
                return false;
        }
        return true;
    });
}

bool readIdentified(const QString& path, QByteArray& bytes, FileIdentity& identity, QString* reason, bool wasFilled)
{
    bytes.clear();
    identity = FileIdentity();
    for (int attempt = 0;; ++attempt) {
        // A link of another user in a shared folder is not read through;
        // a name of a folder held for a write is looked up from its handle.
        int handle = -1;
        const At name = at(path);
        const int opened = name.folder == AT_FDCWD
                               ? filehandle::openToRead(path, &handle)
                               : filehandle::openToReadAt(name.folder, QFile::decodeName(name.name), &handle);
        if (opened == ENOENT)
            return true;
        if (opened != 0) {
            if (reason)
                *reason = filehandle::openReason(opened, path);
            return false;
        }
        int error = 0;
        struct stat before {}, after {};
        if (::fstat(handle, &before) != 0)
            error = errno;
        if (error == 0)
            error = filehandle::readAll(handle, bytes);
        if (error == 0 && ::fstat(handle, &after) != 0)
            error = errno;
        ::close(handle);
        if (error != 0) {
            bytes.clear();
            if (reason)
                *reason = systemReason(error);
            return false;
        }
        // A file written into while it was read is read again.
        const bool steady = before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
                            before.st_mtim.tv_nsec == after.st_mtim.tv_nsec && after.st_size == bytes.size();
        if (!steady && attempt < 10)
            continue;
        if (wasFilled && bytes.isEmpty() && attempt < 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        identity.exists = true;
        identity.inode = quint64(after.st_ino);
        identity.size = qint64(bytes.size());
        identity.modifiedNs = qint64(after.st_mtim.tv_sec) * 1000000000LL + after.st_mtim.tv_nsec;
        identity.digest = digest::sha256(bytes);
        return true;
    }
}

WriteResult writeText(const QString& path, const QString& text, Encoding encoding)
{
    return writeBytes(path, encoding == Encoding::Utf8 ? text.toUtf8() : codepage::toAnsi(text));
}

// ---- sets of files ---------------------------------------------------------------

namespace {

std::function<bool(const QString&)>& renameFault()
{
    static std::function<bool(const QString&)> fault;
    return fault;
}

std::function<void(const QString&)>& switchHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

std::function<void(const QString&)>& swappedHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// The step at which the program kills itself (tests), the one at which it
// stops until it is continued (tests: another program acts in that moment),
// and the steps taken.
long stepFromEnvironment(const char* name)
{
    bool ok = false;
    const long step = qEnvironmentVariable(name).toLong(&ok);
    return ok ? step : 0;
}

std::atomic<long>& killStep()
{
    static std::atomic<long> step{stepFromEnvironment("QUORIX_FILESET_KILL_STEP")};
    return step;
}

// One step, or several separated by commas ("5,6").
const QList<long>& stopSteps()
{
    static const QList<long> steps = [] {
        QList<long> out;
        for (const QString& part : qEnvironmentVariable("QUORIX_FILESET_STOP_STEP").split(QLatin1Char(',')))
            if (bool ok = false; part.trimmed().toLong(&ok) > 0 && ok)
                out << part.trimmed().toLong();
        return out;
    }();
    return steps;
}

std::atomic<long>& stepsTaken()
{
    static std::atomic<long> steps{0};
    return steps;
}

// One step of a set on the disk is done.
void stepDone()
{
    const long at = killStep().load();
    if (at <= 0 && stopSteps().isEmpty())
        return;
    const long step = stepsTaken().fetch_add(1) + 1;
    if (stopSteps().contains(step))
        ::raise(SIGSTOP);
    if (step == at) {
        ::kill(::getpid(), SIGKILL);
        ::_exit(128 + SIGKILL); // not reached
    }
}

// What stands at the name (a link itself, not what it leads to): false when
// nothing does.
bool lookAt(const QString& path, struct stat& st)
{
    const At name = at(path);
    return ::fstatat(name.folder, name.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The name is taken on the disk (by a file, folder or link, also a broken one).
bool present(const QString& path)
{
    struct stat st {};
    return lookAt(path, st);
}

// 0, or the error.
int renameOver(const QString& from, const QString& to)
{
    if (renameFault() && renameFault()(to))
        return EIO;
    const At a = at(from), b = at(to);
    return ::renameat(a.folder, a.name.constData(), b.folder, b.name.constData()) == 0 ? 0 : errno;
}

// Gives the file at `target` the second name `kept`, so that it can be put
// back; `target` itself keeps its file. A hard link where the file system
// has them, else a complete copy (synced, with the file's rights). 0, or
// the error (nothing left at `kept`).
int keepOld(const QString& target, const QString& kept)
{
    if (renameFault() && renameFault()(kept))
        return EIO;
    const At from = at(target);
    const At to = at(kept);
    if (::linkat(from.folder, from.name.constData(), to.folder, to.name.constData(), 0) == 0)
        return 0;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
        return errno;
    const int in = ::openat(from.folder, from.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st {};
    int error = ::fstat(in, &st) == 0 ? 0 : errno;
    int out = -1;
    if (error == 0)
        error = createHere(kept, &out, unsigned(st.st_mode & 07777));
    if (error == 0) {
        QByteArray bytes;
        error = filehandle::readAll(in, bytes);
        if (error == 0)
            error = filehandle::writeAll(out, bytes);
        if (error == 0 && ::fdatasync(out) != 0)
            error = errno;
    }
    if (out >= 0 && ::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error != 0 && out >= 0)
        ::unlinkat(to.folder, to.name.constData(), 0);
    return error;
}

// 0 when removed or not there, else the error.
int removeName(const QString& path)
{
    const At name = at(path);
    return ::unlinkat(name.folder, name.name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

// Puts the old file kept under `kept` back at `target` in one rename. When
// `kept` is a second name of the file still at `target` (the new one never
// took its place), the rename changes nothing and the second name goes.
int putBack(const QString& kept, const QString& target)
{
    if (const int error = renameOver(kept, target); error != 0)
        return error;
    return present(kept) ? removeName(kept) : 0;
}

// What the name `path` stands for on the disk now (no digest): nothing, or
// a file with its inode, size and time of change. With `followLink`, what a
// reader met at the name (see readIdentified): at a link it followed, the
// file the link leads to; at a link that leads nowhere, the link itself.
FileIdentity identityOf(const QString& path, bool followLink = false)
{
    FileIdentity id;
    struct stat st {};
    const At name = at(path);
    if ((!followLink || ::fstatat(name.folder, name.name.constData(), &st, 0) != 0) &&
        ::fstatat(name.folder, name.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return id;
    id.exists = true;
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

// The same file, as far as its entry on the disk tells.
bool sameEntry(const FileIdentity& a, const FileIdentity& b)
{
    if (a.exists != b.exists)
        return false;
    return !a.exists || (a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs);
}

// Whether the file under `path` holds what the caller read: the same bytes
// and, with `sameInode`, the same file (not one renamed into its place).
bool holdsExpected(const QString& path, const FileIdentity& expected, bool sameInode)
{
    QByteArray bytes;
    FileIdentity now;
    if (!readIdentified(path, bytes, now) || now.exists != expected.exists)
        return false;
    if (!now.exists)
        return true;
    return (!sameInode || now.inode == expected.inode) && now.size == expected.size &&
           (expected.digest.isEmpty() || now.digest == expected.digest);
}

bool cannotSwap(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP; }

// Swaps the files under two names in one step: 0, or the error (one of
// cannotSwap where the file system cannot).
int swapNames(const QString& a, const QString& b)
{
    if (renameFault() && renameFault()(b))
        return EIO;
    const At from = at(a), to = at(b);
    return ::renameat2(from.folder, from.name.constData(), to.folder, to.name.constData(), RENAME_EXCHANGE) == 0
               ? 0
               : errno;
}

// Renames `from` to `to` only while no file has that name: 0, EEXIST, or
// the error.
int renameToFree(const QString& from, const QString& to)
{
    if (renameFault() && renameFault()(to))
        return EIO;
    const At a = at(from), b = at(to);
    if (::renameat2(a.folder, a.name.constData(), b.folder, b.name.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!cannotSwap(errno))
        return errno;
    // Where the file system cannot refuse a taken name in the rename, the
    // look comes right before it.
    if (present(to))
        return EEXIST;
    return renameOver(from, to);
}

// The reason given when another program saved a file meanwhile.
QString changedReason()
{
    return QStringLiteral("Die Datei wurde inzwischen von einem anderen Programm geändert");
}

QString samePath(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

WriteResult done()
{
    WriteResult r;
    r.ok = true;
    return r;
}

// ---- the record of a set

const QByteArray kRecordHeader = QByteArrayLiteral("RV QUORIX Dateisatz 1");
// The last line of a complete switch, overwritten in place (same length, so
// a full disk cannot refuse it) when the switch is undone.
const QByteArray kForward = QByteArrayLiteral("vor    ");
const QByteArray kBackward = QByteArrayLiteral("zurueck");

QString newSetNumber()
{
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

QString recordName(const QString& set) { return QLatin1Char('.') + set + QStringLiteral(".satz"); }

const QRegularExpression& recordPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.([0-9a-f]{16})\\.satz$"));
    return pattern;
}

// Leftovers of the older way of writing sets: ".<name>.<8 hex digits>.neu"
// or ".alt", written for <name>.
const QRegularExpression& olderLeftoverPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.[0-9a-f]{8}\\.(neu|alt)$"));
    return pattern;
}

QRegularExpression temporaryPattern(const QString& set)
{
    return QRegularExpression(QStringLiteral("^\\..+\\.") + set + QStringLiteral("(-[0-9]+)?\\.neu$"));
}

// A name beside `target` for a version of it another program saved that
// cannot stand at the target's name but is not to be dropped: the target's
// name with the date and time ("Platten_20261214_101500.DAT"), free.
QString asideName(const QString& target)
{
    const QFileInfo info(target);
    const QString stamp = wallclock::Now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString dot = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    QString path = info.dir().filePath(info.completeBaseName() + QLatin1Char('_') + stamp + dot);
    for (int n = 2; present(path); ++n)
        path = info.dir().filePath(info.completeBaseName() + QLatin1Char('_') + stamp + QLatin1Char('_') +
                                   QString::number(n) + dot);
    return path;
}

// The note beside a version a switch kept: ".<kept name>.erhalten", holding
// the version's digest (hex).
QString keptNoteOf(const QString& kept)
{
    const QFileInfo info(kept);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".erhalten"));
}

const QRegularExpression& keptNotePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.erhalten$"));
    return pattern;
}

// Keeps the file at `from` (a save of another program taken out of the
// target's place) beside `target` under a free name of its date and time.
// The note that the program kept it is written first: a kill between the
// two leaves a note without its version, which goes at a later look, never
// a version no note names. 0, or the error (nothing kept); `aside` gets the
// name, and `kept` the version.
int keepBeside(const QString& from, const QString& target, QString& aside, QStringList& kept)
{
    aside = asideName(target);
    QByteArray bytes;
    FileIdentity identity;
    const QByteArray digest = readIdentified(from, bytes, identity) ? identity.digest.toHex() : QByteArray();
    const QString note = keptNoteOf(aside);
    const At name = at(note);
    int handle = -1;
    const int made = name.folder == AT_FDCWD
                         ? filehandle::createForEveryone(note, &handle, filehandle::kRecord)
                         : filehandle::createForEveryoneAt(name.folder, QFile::decodeName(name.name), &handle,
                                                           filehandle::kRecord);
    if (made == 0) {
        filehandle::writeAll(handle, digest + '\n');
        ::close(handle);
    }
    if (const int error = renameToFree(from, aside); error != 0) {
        if (made == 0)
            removeName(note);
        return error;
    }
    kept << aside;
    return 0;
}

// Why the running user cannot put another file at the name `path`, where a
// file stands: the folder's sticky bit keeps the files of other users from
// everyone but their owner and the folder's. Empty when nothing keeps it.
QString stickyRefusal(const QString& path)
{
    const QString folder = folderOf(path);
    struct stat folderStat {}, fileStat {};
    const At folderName = at(folder);
    if (::fstatat(folderName.folder, folderName.name.constData(), &folderStat, 0) != 0 ||
        !(folderStat.st_mode & S_ISVTX) || !lookAt(path, fileStat))
        return {};
    const uid_t me = ::geteuid();
    if (me == 0 || fileStat.st_uid == me || folderStat.st_uid == me)
        return {};
    return QStringLiteral("Im Ordner %1 ist das Sticky-Bit gesetzt: eine Datei darf dort nur ihr Eigentümer (oder "
                          "der des Ordners) ersetzen oder löschen, und %2 gehört dem Benutzer %3, nicht dem Benutzer "
                          "%4. Bitte lassen Sie die Datei von ihrem Eigentümer ersetzen oder das Sticky-Bit des "
                          "Ordners entfernen")
        .arg(QDir::toNativeSeparators(folder), QFileInfo(path).fileName(), filehandle::userName(fileStat.st_uid),
             filehandle::userName(me));
}

// A free name beside `target` for its temporary or its kept old file:
// ".<name>.<set>.<kind>", hidden.
QString besideName(const QString& target, const QString& set, const char* kind)
{
    const QFileInfo info(target);
    const QString stem = QLatin1Char('.') + info.fileName() + QLatin1Char('.') + set;
    QString path = info.dir().filePath(stem + QLatin1Char('.') + QLatin1String(kind));
    for (int n = 2; present(path); ++n)
        path = info.dir().filePath(stem + QLatin1Char('-') + QString::number(n) + QLatin1Char('.') + QLatin1String(kind));
    return path;
}

// Paths in a record are relative to its folder, so that a folder reached
// under another path (a share mounted elsewhere) is put in order as well.
QByteArray recordField(const QString& recordFolder, const QString& path)
{
    return QDir(recordFolder).relativeFilePath(path).toUtf8().toPercentEncoding("/");
}

// A file of the record's own folder: its plain name.
QByteArray plainField(const QString& path) { return QFileInfo(path).fileName().toUtf8().toPercentEncoding(); }

QString recordPath(const QString& recordFolder, const QByteArray& field)
{
    return QDir::cleanPath(QDir(recordFolder).absoluteFilePath(QString::fromUtf8(QByteArray::fromPercentEncoding(field))));
}

// A file in a record: "<size>:<time of change in ns>:<digest in hex, or
// empty>", or "-" for no file. No inode: a folder reached over a network
// share may show other numbers to another computer.
QByteArray identityField(const FileIdentity& id)
{
    if (!id.exists)
        return "-";
    return QByteArray::number(id.size) + ':' + QByteArray::number(id.modifiedNs) + ':' + id.digest.toHex();
}

bool identityFromField(const QByteArray& field, FileIdentity& id)
{
    id = FileIdentity();
    if (field == "-")
        return true;
    const QList<QByteArray> parts = field.split(':');
    if (parts.size() != 3)
        return false;
    bool a = false, b = false;
    id.size = parts[0].toLongLong(&a);
    id.modifiedNs = parts[1].toLongLong(&b);
    id.digest = QByteArray::fromHex(parts[2]);
    id.exists = a && b;
    return id.exists;
}

using filehandle::Lock;

struct SetRecord {
    bool ours = false; // written in this form by this program
    // Folders of the set with records of their own (in the first folder's
    // record), or the first folder (in each other folder's record): looked
    // at, never acted on.
    QStringList folders;
    QString firstFolder; // empty: this is the first folder's record
    struct Switch {
        QString target;
        QString temporary;
        QString kept; // empty: there was no old file
        // What the target was when the switch began, and the new file; not
        // known from records of older writes.
        bool identified = false;
        FileIdentity old;
        FileIdentity fresh;
    };
    QList<Switch> files;
    struct Leaving {
        QString old;
        QString kept;
    };
    QList<Leaving> leaving;
    bool switched = false; // the switch is written whole
    bool backward = false; // and is being undone
    bool directed = false; // its direction is written
    // Written after the direction: the targets whose swaps are written down
    // as they begin, and those whose swap has begun (its new file may have
    // stood at the name since). A noted target whose swap never began never
    // had the set's new file at its name.
    QStringList noted;
    QStringList swapBegun;
};

QString fieldText(const QByteArray& field) { return QString::fromUtf8(QByteArray::fromPercentEncoding(field)); }

// Reads a record as it is written: the names stand as the record gives
// them (see checkRecord before any is used).
SetRecord readRecord(const QByteArray& content)
{
    SetRecord record;
    QList<QByteArray> lines = content.split('\n');
    lines.removeLast(); // the part after the last line end: not written whole
    if (lines.isEmpty()) {
        record.ours = true; // ended before its first line was written
        return record;
    }
    if (lines.first() != kRecordHeader)
        return record;
    record.ours = true;
    bool inSwitch = false;
    qsizetype entries = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        const QByteArray& word = f.first();
        if (!inSwitch && word == "ordner" && f.size() == 2) {
            record.folders << fieldText(f[1]);
        } else if (!inSwitch && word == "haupt" && f.size() == 2) {
            record.firstFolder = fieldText(f[1]);
        } else if (!inSwitch && word == "umschalten") {
            inSwitch = true;
        } else if (inSwitch && entries < 0 && word == "datei" && (f.size() == 4 || f.size() == 6)) {
            SetRecord::Switch sw;
            sw.target = fieldText(f[1]);
            sw.temporary = fieldText(f[2]);
            sw.kept = f[3] == "-" ? QString() : fieldText(f[3]);
            if (f.size() == 6)
                sw.identified = identityFromField(f[4], sw.old) && identityFromField(f[5], sw.fresh) && sw.fresh.exists;
            record.files.append(sw);
        } else if (inSwitch && entries < 0 && word == "weg" && f.size() == 3) {
            record.leaving.append({fieldText(f[1]), fieldText(f[2])});
        } else if (inSwitch && entries < 0 && word == "ende" && f.size() == 2) {
            entries = f[1].toLongLong();
            record.switched = entries == record.files.size() + record.leaving.size();
        } else if (entries >= 0 && !record.directed && (lines[i] == kForward || lines[i] == kBackward)) {
            record.directed = true;
            record.backward = lines[i] == kBackward;
        } else if (record.directed && word == "vermerkt" && f.size() == 2) {
            record.noted << fieldText(f[1]);
        } else if (record.directed && word == "tausch" && f.size() == 2) {
            record.swapBegun << fieldText(f[1]);
        } else {
            break;
        }
    }
    return record;
}

// A name as the user is shown it: a character that controls a terminal or
// a file (a NUL, a line break) is written by its code ("<U+0000>"), so
// that a name planted in a record never breaks or forges a line of a log.
QString visibleName(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            out += QStringLiteral("<U+%1>").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            out += c;
    }
    return out;
}

// A plain name of a file in the record's own folder: no folder, no "..".
bool plainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Whether `name` is the name this program gives a temporary or a kept old
// file of `target` in the set `set` (see besideName).
bool ownName(const QString& name, const QString& target, const QString& set, const char* kind)
{
    const QString stem = QLatin1Char('.') + target + QLatin1Char('.') + set;
    if (!name.startsWith(stem) || !name.endsWith(QLatin1Char('.') + QLatin1String(kind)))
        return false;
    const QString between = name.mid(stem.size(), name.size() - stem.size() - qsizetype(std::strlen(kind)) - 1);
    static const QRegularExpression number(QStringLiteral("^(-[0-9]+)?$"));
    return number.match(between).hasMatch();
}

// Why a record found in `folder` is not acted on, or empty when it may be:
// it names plain names of its own folder only, its temporaries and kept
// files carry this program's names for the set, and every user who could
// have written it could have removed or replaced every file it names
// itself, as the system judges that user: the folder one they may write
// into, and where its sticky bit keeps the files of others, only files of
// their own. What the switch of a set leaves at its names may be another
// user's file (a save the swap took out of the target's place), and the
// record's user could still have moved it back.
QString checkRecord(const QString& folder, const QString& set, const SetRecord& record,
                    const filehandle::Writers& writers)
{
    auto named = [](const QString& what, const QString& name) {
        return QStringLiteral("%1 \"%2\"").arg(what, visibleName(name));
    };
    if (!filehandle::writersMay(writers, folder, filehandle::Access::Write))
        return QStringLiteral("Dateien eines Ordners, in den sein Benutzer nicht schreiben darf");
    // What stands at a name of the folder: nothing, or what the record's
    // users could take away or replace themselves.
    auto fileAt = [&](const QString& name, bool plainFile) -> QString {
        struct stat st {};
        const QString path = QDir(folder).filePath(name);
        if (name.isEmpty() || !lookAt(path, st))
            return {};
        if (plainFile && !S_ISREG(st.st_mode))
            return named(QStringLiteral("keine gewöhnliche Datei:"), name);
        if (!filehandle::writersMayReplace(writers, path))
            return named(QStringLiteral("eine Datei, die sein Benutzer nicht ersetzen darf:"), name);
        return {};
    };
    for (const SetRecord::Switch& sw : record.files) {
        for (const QString& name : {sw.target, sw.temporary})
            if (!plainName(name))
                return named(QStringLiteral("einen Namen außerhalb seines Ordners:"), name);
        if (!sw.kept.isEmpty() && !plainName(sw.kept))
            return named(QStringLiteral("einen Namen außerhalb seines Ordners:"), sw.kept);
        if (!ownName(sw.temporary, sw.target, set, "neu"))
            return named(QStringLiteral("keine eigene Zwischendatei:"), sw.temporary);
        if (!sw.kept.isEmpty() && !ownName(sw.kept, sw.target, set, "alt"))
            return named(QStringLiteral("keine eigene aufbewahrte Datei:"), sw.kept);
        for (const QString& why : {fileAt(sw.temporary, true), fileAt(sw.kept, true), fileAt(sw.target, false)})
            if (!why.isEmpty())
                return why;
    }
    for (const SetRecord::Leaving& l : record.leaving) {
        for (const QString& name : {l.old, l.kept})
            if (!plainName(name))
                return named(QStringLiteral("einen Namen außerhalb seines Ordners:"), name);
        if (!ownName(l.kept, l.old, set, "alt"))
            return named(QStringLiteral("keine eigene aufbewahrte Datei:"), l.kept);
        for (const QString& why : {fileAt(l.kept, true), fileAt(l.old, false)})
            if (!why.isEmpty())
                return why;
    }
    return {};
}

// The names of a checked record as paths of its folder.
SetRecord inFolder(const QString& folder, SetRecord record)
{
    const QDir dir(folder);
    for (SetRecord::Switch& sw : record.files) {
        sw.target = dir.filePath(sw.target);
        sw.temporary = dir.filePath(sw.temporary);
        if (!sw.kept.isEmpty())
            sw.kept = dir.filePath(sw.kept);
    }
    for (SetRecord::Leaving& l : record.leaving) {
        l.old = dir.filePath(l.old);
        l.kept = dir.filePath(l.kept);
    }
    // Only the first folder's record names the others.
    if (!record.firstFolder.isEmpty())
        record.folders.clear();
    for (QString& f : record.folders)
        f = recordPath(folder, f.toUtf8().toPercentEncoding("/"));
    if (!record.firstFolder.isEmpty())
        record.firstFolder = recordPath(folder, record.firstFolder.toUtf8().toPercentEncoding("/"));
    return record;
}

// What the record `name` in `folder` says (the first folder's record of a
// set, for the record of another folder of it): read only, and only a plain
// file of that name. False when there is none.
bool recordAt(const QString& folder, const QString& name, SetRecord& first)
{
    FolderHold held;
    int handle = -1;
    if (held.take(folder, nullptr) != 0 ||
        openHere(QDir(folder).filePath(name), filehandle::Open::Read, &handle) != 0)
        return false;
    QByteArray content;
    const int error = filehandle::readAll(handle, content);
    ::close(handle);
    if (error != 0)
        return false;
    first = readRecord(content);
    return first.ours;
}

QString shownPath(const QString& path) { return QDir::toNativeSeparators(path); }

// What stands at a name of an interrupted set, by the bytes of the file:
// the set's new file, the file the switch found at the target (the old
// one), or a file of another program.
enum class Stands { Nothing, New, Old, Other };

Stands standsAt(const QString& path, const SetRecord::Switch& s)
{
    if (!present(path))
        return Stands::Nothing;
    QByteArray bytes;
    FileIdentity now;
    // A file that cannot be read is never taken for one of the set's own.
    if (!readIdentified(path, bytes, now) || !now.exists)
        return Stands::Other;
    auto is = [&](const FileIdentity& recorded) {
        if (!recorded.exists)
            return false;
        if (!recorded.digest.isEmpty())
            return now.digest == recorded.digest;
        return now.size == recorded.size && now.modifiedNs == recorded.modifiedNs;
    };
    if (is(s.fresh))
        return Stands::New;
    if (is(s.old))
        return Stands::Old;
    return Stands::Other;
}

// "14.12.2026 10:15:00,123": when a file was last changed.
QString changedAt(const QString& path)
{
    const FileIdentity id = identityOf(path);
    return QDateTime::fromMSecsSinceEpoch(id.modifiedNs / 1000000).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss,zzz"));
}

// What goes into a file after another version of it was kept beside it
// (the interrupted writing finished now, a booking merged into it) goes
// into the file at its name only: said with every kept version.
QString onlyAtTheName(const QString& target, const QString& aside, bool now = true)
{
    return (now ? QStringLiteral("Was seitdem in %1 geschrieben wird (auch eine Buchung, die jetzt abgeschlossen "
                                 "wird), steht nur dort, nicht in %2: ")
                : QStringLiteral("Was seitdem in %1 gebucht oder geschrieben wurde, steht nur dort, nicht in %2: "))
               .arg(shownPath(target), QFileInfo(aside).fileName()) +
           QStringLiteral("wer %1 an ihren Platz legt, muss es dort nachtragen.").arg(QFileInfo(aside).fileName());
}

// Two files of other programs for one name, the one beside it moved there
// now: which one is newer (by its time of change), for the user.
QString twoVersionsNote(const QString& target, const QString& aside)
{
    const bool asideNewer = identityOf(aside).modifiedNs > identityOf(target).modifiedNs;
    return QStringLiteral("%1 wurde von einem anderen Programm mehrmals gespeichert, während es ersetzt wurde. "
                          "An ihrem Namen steht die Fassung vom %2; die Fassung vom %3 ist als %4 erhalten, "
                          "sie ist die %5. ")
               .arg(shownPath(target), changedAt(target), changedAt(aside), shownPath(aside),
                    asideNewer ? QStringLiteral("neuere") : QStringLiteral("ältere")) +
           onlyAtTheName(target, aside);
}

// Two saves of another program for one name that a switch took out of its
// place in turn: each was saved over the file that stood at the name then,
// and the switch swapped the names between them, so neither was saved over
// the other. What each holds, and which came later, for the user.
QString alternatingSaves(const QString& target, const QString& aside)
{
    const bool asideLater = identityOf(aside).modifiedNs > identityOf(target).modifiedNs;
    return QStringLiteral("an ihrem Namen steht die Fassung vom %1, als %2 ist die %3 vom %4 erhalten. Das andere "
                          "Programm hat sie über zwei verschiedenen Dateien gespeichert, die der Austausch abwechselnd "
                          "an den Namen gelegt hat, keine über der anderen: jede kann Änderungen enthalten, die in der "
                          "anderen fehlen. Bitte vergleichen Sie beide und tragen Sie in %5 nach, was nur in %6 steht")
        .arg(changedAt(target), shownPath(aside),
             asideLater ? QStringLiteral("später gespeicherte Fassung") : QStringLiteral("früher gespeicherte Fassung"),
             changedAt(aside), QFileInfo(target).fileName(), QFileInfo(aside).fileName());
}

// Puts the set of one record in order; the record goes once the set is
// wholly old or wholly new on the disk. What cannot be done is told in
// `out.errors` (the record stays, to be finished later).
void finishRecord(const QString& folder, const QString& name, FinishedSets& out)
{
    const QString path = QDir(folder).filePath(name);
    auto cannot = [&](const QString& what, int error) {
        out.errors << QStringLiteral("Der unterbrochene Dateisatz %1 %2: %3")
                          .arg(shownPath(path), what, systemReason(error));
    };
    // A record is data any user of the folder may have put there: it is
    // checked before anything it names is touched, and one that is no
    // record of this program's making is put aside and named.
    auto refuse = [&](const QString& why) {
        const QString aside = path + QStringLiteral(".abgelehnt");
        QString kept = aside;
        int moved = renameToFree(path, kept);
        for (int n = 2; moved == EEXIST && n < 100; ++n)
            moved = renameToFree(path, kept = aside + QLatin1Char('-') + QString::number(n));
        out.notes << QStringLiteral("Der Eintrag %1 eines unterbrochenen Speicherns wird nicht ausgeführt: %2. %3")
                         .arg(shownPath(path), why,
                              moved == 0 ? QStringLiteral("Er wurde als %1 beiseitegelegt.").arg(shownPath(kept))
                                         : QStringLiteral("Er bleibt liegen und wird übergangen (%1).")
                                               .arg(systemReason(moved)));
    };
    // The folder is reached by the rule for links and held while its set
    // is put in order: every name the record gives is looked up there.
    FolderHold held;
    if (QString reason; held.take(folder, &reason) != 0) {
        out.errors << QStringLiteral("Der unterbrochene Dateisatz %1 kann nicht abgeschlossen werden: %2")
                          .arg(shownPath(path), reason);
        return;
    }
    // A record of another user is open for reading only: it is finished
    // all the same, within that user's rights.
    int handle = -1;
    int opened = openHere(path, filehandle::Open::Write, &handle);
    if (opened == EACCES || opened == EPERM || opened == EROFS)
        opened = openHere(path, filehandle::Open::Read, &handle);
    if (opened == ELOOP || opened == ENXIO || opened == EISDIR) {
        refuse(QStringLiteral("unter dem Namen steht keine Datei, sondern %1")
                   .arg(opened == ELOOP ? QStringLiteral("eine Verknüpfung") : QStringLiteral("etwas anderes")));
        return;
    }
    if (opened != 0) {
        if (opened != ENOENT) // gone: finished meanwhile
            cannot(QStringLiteral("kann nicht gelesen werden"), opened);
        return;
    }
    struct Close {
        int handle;
        ~Close() { ::close(handle); }
    } closing{handle};
    // Held: a program is writing the set, or finishing it.
    switch (filehandle::lockToFinish(handle)) {
    case Lock::Taken: break;
    case Lock::Held: return;
    case Lock::Unavailable: cannot(QStringLiteral("kann nicht gesperrt werden"), errno); return;
    }
    struct stat openedFile {}, named {};
    if (::fstat(handle, &openedFile) != 0 || !lookAt(path, named) ||
        openedFile.st_ino != named.st_ino || openedFile.st_dev != named.st_dev)
        return; // finished and removed meanwhile
    QByteArray content;
    if (const int error = filehandle::readAll(handle, content); error != 0) {
        cannot(QStringLiteral("kann nicht gelesen werden"), error);
        return;
    }
    const SetRecord found = readRecord(content);
    if (!found.ours)
        return;
    const QString set = recordPattern().match(name).captured(1);
    // Only its maker may change a record the program wrote; one that others
    // may write carries no more than what each of them could do.
    const filehandle::Writers writers = filehandle::writersOf(handle);
    if (const QString why = checkRecord(folder, set, found, writers); !why.isEmpty()) {
        refuse(QStringLiteral("er nennt %1").arg(why));
        return;
    }
    // Another user's set in a folder whose sticky bit keeps that user's
    // files from this one: nothing of it can be taken back or put in place
    // here. It stays, untouched, for its user (or the folder's owner).
    if (const QString refusal = stickyRefusal(path); !refusal.isEmpty()) {
        out.errors << QStringLiteral("Der unterbrochene Dateisatz %1 kann von diesem Benutzer nicht abgeschlossen "
                                     "werden: %2")
                          .arg(shownPath(path), refusal);
        return;
    }
    SetRecord record = inFolder(folder, found);
    // Whether the set goes forward, back, or was never switched: the first
    // folder's record decides for the other folders while it is there.
    bool switched = record.switched && record.directed;
    bool backward = record.backward;
    if (!record.firstFolder.isEmpty()) {
        SetRecord first;
        if (recordAt(record.firstFolder, name, first)) {
            switched = record.switched && first.switched && first.directed;
            backward = first.backward;
        }
    }
    record.switched = switched;
    record.backward = backward;
    // The record's user made the temporaries of a set not switched yet; no
    // other user's file of such a name is removed.
    auto ownTemporary = [&](const QString& file) {
        struct stat st {};
        return lookAt(file, st) && S_ISREG(st.st_mode) && st.st_uid == writers.owner &&
               filehandle::writersMayReplace(writers, file);
    };
    QStringList touched{folder};
    auto touch = [&](const QString& p) {
        if (!touched.contains(folderOf(p)))
            touched << folderOf(p);
    };
    // The first step that fails ends the finishing; the record stays.
    QString failedFile;
    int failedError = 0;
    auto act = [&](int error, const QString& file) {
        if (error != 0 && failedError == 0) {
            failedError = error;
            failedFile = file;
        }
        stepDone();
        return error == 0;
    };
    auto keptOutside = [&](const QString& target) {
        out.notes << QStringLiteral("%1 wurde nach dem Beginn eines unterbrochenen Speicherns von einem anderen "
                                    "Programm geändert; dessen Fassung bleibt, die neue Fassung des unterbrochenen "
                                    "Speicherns wurde nicht eingesetzt.")
                         .arg(shownPath(target));
    };
    if (!record.switched) {
        // Nothing was renamed yet: the set's temporaries in this folder go
        // (those of its other folders go with their own records).
        const QRegularExpression temporary = temporaryPattern(set);
        for (const QString& n : namesIn(folder))
            if (temporary.match(n).hasMatch() && ownTemporary(QDir(folder).filePath(n)))
                act(removeName(QDir(folder).filePath(n)), QDir(folder).filePath(n));
    } else if (!record.backward) {
        // Root's set gives each file it puts over another user's file to
        // that user (see keepOwner); one cut off before it did is given him
        // here - by the old file it kept, or the one still at the name -
        // once the set's new file stands there.
        struct Owed {
            const SetRecord::Switch* to;
            LaterOwner owner;
        };
        QList<Owed> owed;
        if (::geteuid() == 0 && writers.owner == 0) {
            for (const SetRecord::Switch& s : record.files) {
                struct stat old {};
                const bool kept = !s.kept.isEmpty() && lookAt(s.kept, old);
                const bool atName = !kept && present(s.temporary) && lookAt(s.target, old) &&
                                    (!s.identified || standsAt(s.target, s) == Stands::Old);
                if ((kept || atName) && S_ISREG(old.st_mode) && old.st_uid != 0)
                    owed.append({&s, {old.st_uid, old.st_gid}});
            }
        }
        for (const SetRecord::Switch& s : record.files) {
            touch(s.target);
            if (!present(s.temporary))
                continue; // in its place already
            if (!s.identified) {
                act(renameOver(s.temporary, s.target), s.target);
                if (failedError != 0)
                    break;
                continue;
            }
            // A file is put at the target's name only over the set's own
            // old or new file (or where nothing stands): what another
            // program saved there stays, and no file of another program is
            // dropped.
            const Stands beside = standsAt(s.temporary, s);
            const Stands at = standsAt(s.target, s);
            const bool atIsOwn = at == Stands::New || at == Stands::Old || at == Stands::Nothing;
            if (beside == Stands::New) {
                // Not in place yet: put there over the file the switch found.
                if (at == Stands::Old || at == Stands::Nothing)
                    act(renameOver(s.temporary, s.target), s.target);
                else if (act(removeName(s.temporary), s.temporary) && at == Stands::Other)
                    keptOutside(s.target);
            } else if (beside == Stands::Old) {
                // The switch swapped the names and was cut off before it
                // looked at what it took out of the target's place: the old
                // file, kept under its second name anyway.
                act(removeName(s.temporary), s.temporary);
            } else if (atIsOwn) {
                // What another program saved there a moment before the swap
                // goes back.
                if (act(renameOver(s.temporary, s.target), s.target))
                    keptOutside(s.target);
            } else {
                // Another program's file at the name and another one taken
                // out of it: the one at the name stays, the other is kept
                // beside it, and both are named.
                QByteArray a, b;
                FileIdentity ia, ib;
                if (readIdentified(s.temporary, a, ia) && readIdentified(s.target, b, ib) && ia.digest == ib.digest) {
                    act(removeName(s.temporary), s.temporary);
                } else {
                    QString aside;
                    QStringList kept;
                    if (act(keepBeside(s.temporary, s.target, aside, kept), aside)) {
                        out.notes << twoVersionsNote(s.target, aside);
                        out.kept.append({set, s.target, aside});
                    }
                }
            }
            if (failedError != 0)
                break;
        }
        if (failedError == 0) {
            for (const Owed& o : owed)
                if (!o.to->identified || standsAt(o.to->target, *o.to) == Stands::New)
                    handOver(o.to->target, 0, o.owner);
            for (const SetRecord::Switch& s : record.files)
                if (!s.kept.isEmpty() && present(s.kept))
                    act(removeName(s.kept), s.kept);
            for (const SetRecord::Leaving& l : record.leaving) {
                touch(l.old);
                if (present(l.kept))
                    act(removeName(l.kept), l.kept);
                else if (present(l.old))
                    act(removeName(l.old), l.old);
            }
        }
    } else {
        for (auto s = record.files.rbegin(); s != record.files.rend(); ++s) {
            touch(s->target);
            // The target holds the set's new file, the old one, or nothing:
            // anything else another program saved there meanwhile stays.
            const Stands at = s->identified ? standsAt(s->target, *s) : Stands::Nothing;
            const bool ours = at != Stands::Other;
            if (!s->kept.isEmpty()) {
                if (present(s->kept)) {
                    if (ours)
                        act(putBack(s->kept, s->target), s->target);
                    else if (act(removeName(s->kept), s->kept))
                        keptOutside(s->target);
                }
            } else if (!present(s->temporary) && present(s->target) && ours) {
                act(removeName(s->target), s->target); // the new file, put where there was none
            }
            if (present(s->temporary))
                act(removeName(s->temporary), s->temporary);
            if (failedError != 0)
                break;
        }
        for (const SetRecord::Leaving& l : record.leaving) {
            touch(l.old);
            if (failedError == 0 && present(l.kept))
                act(renameOver(l.kept, l.old), l.old);
        }
    }
    if (failedError == 0)
        for (const QString& f : touched)
            if (const int error = syncNames(f); error != 0 && failedError == 0) {
                failedError = error;
                failedFile = f;
            }
    if (failedError != 0) {
        out.errors << QStringLiteral("Der unterbrochene Dateisatz %1 kann nicht abgeschlossen werden: %2: %3")
                          .arg(shownPath(path), shownPath(failedFile), systemReason(failedError));
        return; // tried again next time
    }
    // The set's records in its other folders are finished now too, each by
    // what it names in its own folder (checked there as this one was here),
    // following this one; it stays while one of them is there.
    bool others = false;
    for (const QString& f : std::as_const(record.folders)) {
        if (f == folder || !present(QDir(f).filePath(name)))
            continue;
        finishRecord(f, name, out);
        others = others || present(QDir(f).filePath(name));
    }
    if (!others)
        act(removeName(path), path);
}

struct FolderScan {
    QStringList records;
    QList<std::pair<QString, QString>> olderLeftovers; // file name, the name it was written for
};

FolderScan scanFolder(const QString& folder)
{
    FolderScan scan;
    for (const QString& n : namesIn(folder)) {
        if (recordPattern().match(n).hasMatch())
            scan.records << n;
        else if (const QRegularExpressionMatch m = olderLeftoverPattern().match(n); m.hasMatch())
            scan.olderLeftovers.append({n, m.captured(1)});
    }
    return scan;
}

} // namespace

FileIdentity identityOnDisk(const QString& path)
{
    // What a save of the name replaces: through a link the folder was set
    // up with, the file it leads to.
    QString target;
    if (filehandle::writeTarget(path, &target) != 0)
        target = path;
    return identityOf(target);
}

FinishedSets finishInterruptedSets(const QString& folder)
{
    FinishedSets out;
    FolderHold held;
    if (QString reason; held.take(folder, &reason) != 0) {
        out.errors << QStringLiteral("Die unterbrochenen Dateisätze in %1 können nicht abgeschlossen werden: %2")
                          .arg(shownPath(folder), reason);
        return out;
    }
    for (const QString& name : scanFolder(folder).records)
        finishRecord(folder, name, out);
    return out;
}

bool setRecordsIn(const QString& folder) { return !scanFolder(folder).records.isEmpty(); }

bool interruptedSetsIn(const QString& folder)
{
    for (const QString& name : scanFolder(folder).records) {
        int handle = -1;
        if (filehandle::openPlain(QDir(folder).filePath(name), filehandle::Open::Read, filehandle::Missing::Fail,
                                  &handle) != 0)
            return true; // cannot be looked at: not taken for one being written
        struct flock held {};
        held.l_type = F_WRLCK;
        held.l_whence = SEEK_SET;
        const bool free = ::fcntl(handle, F_OFD_GETLK, &held) == 0 && held.l_type == F_UNLCK;
        ::close(handle);
        if (free)
            return true;
    }
    return false;
}

bool setNeverShown(const QString& folder, const QString& set)
{
    static const QRegularExpression number(QStringLiteral("^[0-9a-f]{16}$"));
    SetRecord record;
    if (!number.match(set).hasMatch() || !recordAt(folder, recordName(set), record))
        return false;
    if (!(record.switched && record.directed))
        return true;
    // Switched, but no swap of its files had begun: each was written down
    // before it would have.
    if (record.files.isEmpty())
        return false;
    for (const SetRecord::Switch& s : record.files)
        if (!record.noted.contains(s.target) || record.swapBegun.contains(s.target))
            return false;
    return true;
}

QList<KeptVersion> keptVersions(const QString& folder)
{
    // The name asideName gives: "<name>_<date>_<time>[_<n>][.<extension>]".
    static const QRegularExpression pattern(QStringLiteral("^(.+)_\\d{8}_\\d{6}(?:_\\d+)?(\\.[^.]*)?$"));
    QList<KeptVersion> kept;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Notes of versions that are gone or hold another file now go (one
    // without its version only once it is older than a switch takes to
    // rename the version after writing its note).
    const qint64 settled = (QDateTime::currentMSecsSinceEpoch() - 60000) * 1000000LL;
    for (const QString& name : names) {
        const QRegularExpressionMatch m = keptNotePattern().match(name);
        if (!m.hasMatch())
            continue;
        const QString version = dir.filePath(m.captured(1));
        const bool stale = present(version) ? !keptBySwitch(version)
                                            : identityOf(dir.filePath(name)).modifiedNs < settled;
        if (stale)
            removeName(dir.filePath(name));
    }
    for (const QString& name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch() || !keptBySwitch(dir.filePath(name)))
            continue;
        const QString target = dir.filePath(m.captured(1) + m.captured(2));
        if (!QFileInfo(target).isFile())
            continue;
        KeptVersion k;
        k.kept = dir.filePath(name);
        k.target = target;
        k.note = QStringLiteral("Neben %1 liegt %2, eine Fassung eines anderen Programms vom %3, die beim Ersetzen "
                                "der Datei beiseitegelegt wurde. ")
                     .arg(shownPath(target), name, changedAt(k.kept)) +
                 onlyAtTheName(target, k.kept, false) +
                 QStringLiteral(" Bitte prüfen Sie %1 und löschen Sie die Datei danach.").arg(name);
        kept << k;
    }
    return kept;
}

bool keptBySwitch(const QString& path)
{
    QByteArray note;
    FileIdentity noteIdentity;
    if (!present(keptNoteOf(path)))
        return false;
    if (!readIdentified(keptNoteOf(path), note, noteIdentity) || note.trimmed().isEmpty())
        return true; // kept, its digest not known
    QByteArray bytes;
    FileIdentity identity;
    return readIdentified(path, bytes, identity) && note.split('\n').contains(identity.digest.toHex());
}

WriteResult rewriteKept(const QString& kept, const QByteArray& bytes, const FileIdentity& expected)
{
    // The note names the new digest before the file holds it: a kill in
    // between leaves a version the note still names.
    const QString note = keptNoteOf(kept);
    int handle = -1;
    if (const int error = filehandle::openPlain(note, filehandle::Open::Append, filehandle::Missing::Fail, &handle);
        error != 0)
        return failed(note, systemReason(error));
    const int written = filehandle::writeAll(handle, digest::sha256(bytes).toHex() + '\n');
    ::close(handle);
    if (written != 0)
        return failed(note, systemReason(written));
    WriteResult result = replaceShared(kept, bytes, &expected);
    if (result) {
        const At name = at(kept);
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = time_t(expected.modifiedNs / 1000000000LL);
        times[1].tv_nsec = long(expected.modifiedNs % 1000000000LL);
        ::utimensat(name.folder, name.name.constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    return result;
}

FileSet::~FileSet() { discard(); }

QStringList FileSet::targets() const
{
    QStringList list;
    for (const Entry& e : entries_)
        list << e.target;
    return list;
}

namespace {

// Temporaries of a set kept open at most, waiting to be synced together; and
// the threads that wait for them side by side (a sync mostly waits for the
// disk, which takes many at once).
constexpr int kOpenGroup = 256;
constexpr int kSyncThreads = 8;

bool outOfHandles(int error) { return error == EMFILE || error == ENFILE; }

} // namespace

namespace {

// Puts the temporary of a file the caller read (`expected`) in the target's
// place without losing what another program (one that takes no lock) saved
// there meanwhile: where the file system can, the two names are swapped in
// one step, and what was taken out of the target's place is looked at
// afterwards; a file saved by the other program goes back at once. Else the
// target is looked at right before the rename. False with `result` saying
// why (`changed` when the other program's file stays); `placed` and
// `keptDone` say what the undo has to take back.
bool placeExpected(const QString& target, const QString& temporary, const QString& kept, const FileIdentity& expected,
                   const FileIdentity& fresh, bool& placed, bool& keptDone, bool& shown, QStringList& notes,
                   QStringList& keptBeside, FileIdentity& restored, WriteResult& result)
{
    auto failedWith = [&](int error) {
        result = failed(target, systemReason(error));
        result.error = error;
        return false;
    };
    auto changed = [&] {
        result = failed(target, changedReason());
        result.changed = true;
        return false;
    };
    if (switchHook())
        switchHook()(target);
    if (!expected.exists) {
        // There was no file: one made meanwhile is never written over.
        const int error = renameToFree(temporary, target);
        if (error == EEXIST)
            return changed();
        if (error != 0)
            return failedWith(error);
        placed = true;
        shown = true;
        stepDone();
        return true;
    }
    int error = swapNames(temporary, target);
    if (cannotSwap(error)) {
        if (!holdsExpected(target, expected, true))
            return changed();
        error = renameOver(temporary, target);
        if (error != 0)
            return failedWith(error);
        placed = true;
        shown = true;
        stepDone();
        return true;
    }
    if (error != 0)
        return failedWith(error);
    placed = true;
    shown = true;
    stepDone();
    if (swappedHook())
        swappedHook()(target);
    if (holdsExpected(temporary, expected, true)) {
        // The old file; it is kept under its second name until the end.
        removeName(temporary);
        stepDone();
        if (holdsExpected(target, fresh, true))
            return true;
        // Saved by another program right after the swap, over the new
        // file: that save stays, and what this one wrote is merged into it
        // again by the caller.
        placed = false;
        if (keptDone) {
            removeName(kept);
            keptDone = false;
            stepDone();
        }
        return changed();
    }
    // Saved by another program a moment ago (renamed into place or written
    // into the old file): its file goes back, the new one is dropped. What
    // the swap back takes out of the target's place is looked at too: the
    // other program may have saved again right after the first swap, over
    // the new file. Such a save is the newest and goes back in its place,
    // and what that swap takes out is looked at in turn - nothing that
    // stood at the target's name is dropped unseen.
    QByteArray bytes;
    FileIdentity in; // what the next swap puts in the target's place
    if (!readIdentified(temporary, bytes, in))
        in = FileIdentity();
    FileIdentity out = fresh; // what it should take out
    for (int round = 0;; ++round) {
        error = swapNames(temporary, target);
        if (error != 0 && round == 0)
            error = renameOver(temporary, target);
        if (error != 0)
            return failedWith(error);
        placed = false;
        stepDone();
        if (swappedHook())
            swappedHook()(target);
        if (!present(temporary))
            break;
        if (holdsExpected(temporary, out, true)) {
            // What was meant to go: the new file, or a save of the other
            // program that a newer save of it has taken the place of - kept
            // beside the file, never dropped.
            if (out.inode == fresh.inode && out.digest == fresh.digest) {
                removeName(temporary);
                // The save put back stood at the name before the new file.
                if (round == 0)
                    restored = in;
            } else {
                QString aside;
                if (const int moved = keepBeside(temporary, target, aside, keptBeside); moved != 0)
                    return failedWith(moved);
                notes << QStringLiteral("%1 wurde während des Speicherns mehrmals von einem anderen Programm "
                                        "gespeichert; ")
                                     .arg(shownPath(target)) +
                             alternatingSaves(target, aside) + QStringLiteral(". ") + onlyAtTheName(target, aside);
            }
            stepDone();
            break;
        }
        FileIdentity newer;
        if (round + 1 >= kReplaceAttempts || !readIdentified(temporary, bytes, newer)) {
            // Another program keeps saving: its file taken out last is kept
            // beside the file under a name of its own. It is newer than the
            // one this swap put back - unless the other program saved once
            // more since, over that one - and the message says which is
            // the newest.
            QString aside;
            if (const int moved = keepBeside(temporary, target, aside, keptBeside); moved != 0)
                return failedWith(moved);
            stepDone();
            if (keptDone) {
                removeName(kept);
                keptDone = false;
            }
            result = failed(target, QStringLiteral("Die Datei wurde während des Speicherns mehrmals von einem anderen "
                                                   "Programm gespeichert; ") +
                                        alternatingSaves(target, aside));
            return false;
        }
        out = in;
        in = newer;
    }
    if (keptDone) {
        removeName(kept);
        keptDone = false;
        stepDone();
    }
    return changed();
}

} // namespace

WriteResult FileSet::fail(const QString& path, const QString& reason, int error)
{
    firstFailure_ = atomicfile::failed(path, reason);
    if (error != 0)
        firstFailure_.error = error;
    return firstFailure_;
}

void FileSet::closeRecord(bool remove)
{
    // The other folders' records go first: the first folder's record
    // decides for them while it is there.
    for (const FolderRecord& r : std::as_const(folderRecords_)) {
        if (remove)
            removeName(r.path);
        ::close(r.handle);
    }
    folderRecords_.clear();
    if (recordHandle_ < 0)
        return;
    if (remove)
        removeName(record_);
    ::close(recordHandle_); // the lock goes with it
    recordHandle_ = -1;
    record_.clear();
}

bool FileSet::appendToRecord(const QByteArray& lines, bool sync, const QString& forPath)
{
    int error = filehandle::writeAll(recordHandle_, lines);
    if (error == 0 && sync && ::fdatasync(recordHandle_) != 0)
        error = errno;
    if (error == 0)
        return true;
    fail(forPath, systemReason(error), error);
    return false;
}

bool FileSet::makeRecord(const QString& folder, const QString& forPath)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString set = newSetNumber();
        const QString path = QDir(folder).filePath(recordName(set));
        // Whoever writes into the folder next must be able to read the
        // record and finish the set, whatever this user's umask; only this
        // user may change what it says.
        int handle = -1;
        if (const int error = createHere(path, &handle, filehandle::kRecord); error == EEXIST) {
            continue;
        } else if (error != 0) {
            fail(forPath, systemReason(error), error);
            return false;
        }
        // Locked from the start, so that no one takes the set for one whose
        // program died. A program putting interrupted sets in order may have
        // met the empty record first and removed it: then another number.
        const Lock lock = filehandle::lockWhole(handle, true);
        struct stat st {};
        if (lock == Lock::Held || ::fstat(handle, &st) != 0 || st.st_nlink == 0) {
            ::close(handle);
            continue;
        }
        id_ = set;
        record_ = path;
        recordHandle_ = handle;
        if (!appendToRecord(kRecordHeader + '\n', false, forPath))
            return false;
        stepDone();
        return true;
    }
    fail(forPath, systemReason(EEXIST), EEXIST);
    return false;
}

bool FileSet::makeFolderRecord(const QString& folder, const QString& forPath)
{
    // The same number as the first folder's record, so that each finds the
    // other; the name is the set's own, so one taken is no record of it.
    const QString path = QDir(folder).filePath(recordName(id_));
    int handle = -1;
    if (const int error = createHere(path, &handle, filehandle::kRecord); error != 0) {
        fail(forPath, systemReason(error), error);
        return false;
    }
    if (filehandle::lockWhole(handle, true) != Lock::Taken) {
        ::close(handle);
        fail(forPath, systemReason(EAGAIN), EAGAIN);
        return false;
    }
    folderRecords_.append({folder, path, handle, -1});
    const QByteArray lines = kRecordHeader + '\n' + "haupt " + recordField(folder, folderOf(record_)) + '\n';
    if (const int error = filehandle::writeAll(handle, lines); error != 0) {
        fail(forPath, systemReason(error), error);
        return false;
    }
    stepDone();
    return true;
}

bool FileSet::meetFolder(QString& folder, const QString& forPath)
{
    if (folders_.contains(folder))
        return true;
    // The folder is reached by the rule for links and held until the set
    // is done: each of its names is looked up from the held handle.
    QString reason;
    if (const int error = holdFolder(folder, &reason); error != 0) {
        fail(forPath, reason, error == filehandle::kForeignLink ? EACCES : error);
        return false;
    }
    // One folder reached under two names (a link of the user's own to it)
    // is one folder of the set: its files are written under the name met
    // first.
    dev_t device = 0;
    ino_t inode = 0;
    heldIdentity(folder, device, inode);
    for (const QString& met : std::as_const(folders_)) {
        dev_t metDevice = 0;
        ino_t metInode = 0;
        if (heldIdentity(met, metDevice, metInode) && metDevice == device && metInode == inode) {
            releaseFolder(folder);
            folder = met;
            return true;
        }
    }
    auto giveUp = [&] {
        releaseFolder(folder);
        return false;
    };
    // Putting the folder in order opens files: the temporaries waiting give
    // their handles back first.
    for (const Entry& e : entries_)
        if (e.handle >= 0) {
            if (!syncOpen())
                return giveUp();
            break;
        }
    const FolderScan scan = scanFolder(folder);
    FinishedSets finished;
    for (const QString& name : scan.records)
        finishRecord(folder, name, finished);
    // A set left half switched there is not written beside: what this one
    // reads or replaces may be a file of it.
    if (!finished.ok()) {
        fail(forPath, finished.errors.join(QLatin1Char('\n')), 0);
        return giveUp();
    }
    notes_ << finished.notes;
    // The temporaries of single writes nobody holds (this user's) go now,
    // whatever file they were written for: their files were never touched.
    removeAbandonedLeftovers(folder, QString());
    for (const auto& [name, target] : scan.olderLeftovers)
        leftovers_.append({QDir(folder).filePath(name), QDir(folder).filePath(target)});
    if (record_.isEmpty()) {
        if (!makeRecord(folder, forPath))
            return giveUp();
    } else if (!appendToRecord("ordner " + recordField(folderOf(record_), folder) + '\n', false, forPath) ||
               !makeFolderRecord(folder, forPath)) {
        return giveUp();
    }
    folders_ << folder;
    return true;
}

WriteResult FileSet::add(const QString& path, const QByteArray& bytes, const FileIdentity* expected)
{
    if (failed())
        return firstFailure_;
    if (path.isEmpty())
        return fail(path, QStringLiteral("Kein Dateiname"), 0);
    // Through a link the folder was set up with, the file it leads to is
    // the set's, in its own folder.
    QString disk;
    if (WriteResult refused; !resolveTarget(path, disk, refused))
        return fail(path, refused.reason, refused.error);
    QString folder = folderOf(disk);
    if (!meetFolder(folder, path))
        return firstFailure_;
    // The target in the folder as the set names it.
    const QString target = QDir(folder).filePath(QFileInfo(disk).fileName());
    struct stat old {};
    const bool there = lookAt(target, old);
    if (there && S_ISDIR(old.st_mode))
        return fail(path, systemReason(EISDIR), EISDIR);
    if (there && S_ISREG(old.st_mode)) {
        const At name = at(target);
        if (::faccessat(name.folder, name.name.constData(), W_OK, 0) != 0 && errno == EACCES)
            return fail(path, QStringLiteral("Die vorhandene Datei ist schreibgeschützt"), 0);
    }
    if (there) {
        // A folder whose sticky bit is set lets only a file's owner (and the
        // folder's) rename another file over it: said before anything is
        // written, never met halfway through a switch.
        if (const QString refusal = stickyRefusal(target); !refusal.isEmpty())
            return fail(path, refusal, EPERM);
    }

    // A second file for the same target replaces the first.
    qsizetype index = -1;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.target == target) {
            if (e.handle >= 0)
                ::close(e.handle);
            e.handle = -1;
            removeName(e.temporary);
            index = i;
            break;
        }
    }
    const QString temporary = besideName(target, id_, "neu");
    const unsigned rights = rightsHere(target, there ? &old : nullptr, kind_);
    int handle = -1;
    int made = createHere(temporary, &handle, rights);
    if (outOfHandles(made)) {
        // No handle to spare: the files waiting are synced now, which frees
        // theirs.
        if (!syncOpen())
            return firstFailure_;
        made = createHere(temporary, &handle, rights);
    }
    if (made != 0)
        return fail(path, systemReason(made), made);
    if (LaterOwner owner {}; ownerToKeep(path, disk, there && S_ISREG(old.st_mode) ? &old : nullptr, kind_, owner)) {
        const std::lock_guard<std::mutex> lock(laterOwnersLock());
        laterOwners()[temporary] = owner;
    }
    auto drop = [&](int error) {
        ::close(handle);
        removeName(temporary);
        return fail(path, systemReason(error), error);
    };
    if (const int error = filehandle::writeAll(handle, bytes); error != 0)
        return drop(error);
    if (writeFault() && writeFault()(path))
        return drop(ENOSPC);
    struct stat written {};
    if (::fstat(handle, &written) != 0)
        return drop(errno);
    // The file stays open until it is synced with the others; the disk
    // starts writing it now.
    ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (index < 0) {
        index = entries_.size();
        entries_.append(Entry());
        entries_.last().target = target;
    }
    Entry& entry = entries_[index];
    entry.temporary = temporary;
    entry.handle = handle;
    entry.fresh = FileIdentity();
    entry.fresh.exists = true;
    entry.fresh.inode = quint64(written.st_ino);
    entry.fresh.size = qint64(bytes.size());
    entry.fresh.digest = digest::sha256(bytes);
    entry.checked = expected != nullptr;
    entry.expected = expected ? *expected : FileIdentity();
    stepDone();
    int open = 0;
    for (const Entry& e : entries_)
        open += e.handle >= 0;
    if (open >= kOpenGroup && !syncOpen())
        return firstFailure_;
    return done();
}

bool FileSet::syncOpen()
{
    std::vector<int> pending;
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].handle >= 0)
            pending.push_back(i);
    if (pending.empty())
        return true;
    std::vector<int> errors(pending.size(), 0);
    if (syncFault())
        for (size_t k = 0; k < pending.size(); ++k)
            if (syncFault()(entries_[pending[k]].target))
                errors[k] = EIO;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < pending.size();)
            if (errors[k] == 0 && ::fdatasync(entries_[pending[k]].handle) != 0)
                errors[k] = errno;
    };
    std::vector<std::thread> threads;
    const int wanted = std::min<int>(kSyncThreads, int(pending.size()));
    for (int t = 1; t < wanted; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads there are, and this one, do the rest
        }
    }
    work();
    for (std::thread& t : threads)
        t.join();
    for (size_t k = 0; k < pending.size(); ++k) {
        Entry& e = entries_[pending[k]];
        if (::close(e.handle) != 0 && errors[k] == 0)
            errors[k] = errno;
        e.handle = -1;
    }
    for (size_t k = 0; k < pending.size(); ++k) {
        if (errors[k] != 0) {
            fail(entries_[pending[k]].target, systemReason(errors[k]), errors[k]);
            return false;
        }
    }
    return true;
}

void FileSet::closeOpen()
{
    for (Entry& e : entries_) {
        if (e.handle >= 0)
            ::close(e.handle);
        e.handle = -1;
    }
}

void FileSet::retire(const QString& path)
{
    if (!path.isEmpty() && !retired_.contains(path))
        retired_ << path;
}

void FileSet::retire(const QString& path, const FileIdentity& expected)
{
    retire(path);
    if (!path.isEmpty())
        retiredAs_.insert(path, expected);
}

WriteResult FileSet::commit()
{
    auto failWhole = [&] {
        const WriteResult r = firstFailure_;
        discard();
        return r;
    };
    keptBeside_.clear();
    if (failed() || !syncOpen())
        return failWhole();

    // The switch: every target with its temporary and the name its old file
    // is kept under, and the files of the old set the new one leaves out.
    struct Switch {
        QString target;
        QString temporary;
        QString kept; // empty: no old file
        FileIdentity old; // the target as the switch found it
        FileIdentity fresh; // the new file
        const FileIdentity* expected = nullptr; // what the caller read
        bool keptDone = false;
        bool placed = false;
    };
    QList<Switch> switches;
    QStringList placedPaths;
    for (const Entry& e : entries_) {
        Switch s{e.target, e.temporary, QString(), identityOf(e.target), e.fresh, e.checked ? &e.expected : nullptr};
        if (s.old.exists)
            s.kept = besideName(e.target, id_, "alt");
        // Its time as it is written: what the record says of it.
        s.fresh.modifiedNs = identityOf(e.temporary).modifiedNs;
        if (s.expected && s.old.exists) {
            s.old.digest = s.expected->digest;
        } else if (s.old.exists) {
            // Its bytes tell it apart from another program's file later, in
            // whatever folder and with whatever times the record is met.
            QByteArray bytes;
            FileIdentity read;
            if (readIdentified(e.target, bytes, read) && read.exists)
                s.old.digest = read.digest;
        }
        // Saved by another program since the caller read it: nothing is
        // switched. A link the caller read through (one of its own user or
        // of the folder's owner) is the file it leads to; the switch then
        // replaces the link itself.
        if (s.expected && !sameEntry(identityOf(e.target, true), *s.expected)) {
            fail(e.target, changedReason(), 0);
            firstFailure_.changed = true;
            return failWhole();
        }
        switches.append(s);
        placedPaths << samePath(e.target);
    }
    struct Leaving {
        QString old;
        QString kept;
        bool keptDone = false;
    };
    QList<Leaving> leaving;
    for (const QString& given : retired_) {
        if (placedPaths.contains(samePath(given)) || !present(given))
            continue;
        QString folder = folderOf(given);
        if (!meetFolder(folder, given))
            return failWhole();
        const QString old = QDir(folder).filePath(QFileInfo(given).fileName());
        if (placedPaths.contains(samePath(old)) || !present(old))
            continue;
        // Retired as it was found: another file at the name since stays.
        if (const auto found = retiredAs_.constFind(given);
            found != retiredAs_.cend() && !sameEntry(identityOf(old), *found))
            continue;
        leaving.append({old, besideName(old, id_, "alt")});
    }
    if (switches.isEmpty() && leaving.isEmpty()) {
        discard();
        return done();
    }
    // Each folder's record gets the switch of its own files, by their plain
    // names; the first folder's record is written last and decides.
    auto switchOf = [&](const QString& folder) {
        QByteArray lines = "umschalten\n";
        qsizetype count = 0;
        for (const Switch& s : switches) {
            if (folderOf(s.target) != folder)
                continue;
            lines += "datei " + plainField(s.target) + ' ' + plainField(s.temporary) + ' ' +
                     (s.kept.isEmpty() ? QByteArray("-") : plainField(s.kept)) + ' ' + identityField(s.old) + ' ' +
                     identityField(s.fresh) + '\n';
            ++count;
        }
        for (const Leaving& l : leaving) {
            if (folderOf(l.old) != folder)
                continue;
            lines += "weg " + plainField(l.old) + ' ' + plainField(l.kept) + '\n';
            ++count;
        }
        return lines + "ende " + QByteArray::number(count) + '\n';
    };
    // The direction, and after it the targets the caller read whose swaps
    // are written down as they begin (see noteSwap): a run that finds the
    // set cut off knows of each whether its new file can have stood at the
    // name.
    auto directionOf = [&](const QString& folder) {
        QByteArray lines = kForward + '\n';
        for (const Switch& s : switches)
            if (s.expected && folderOf(s.target) == folder)
                lines += "vermerkt " + plainField(s.target) + '\n';
        return lines;
    };
    // Written (and synced) in the record of the target's folder right before
    // its swap: without it the swap never began. 0, or the error.
    auto noteSwap = [&](const QString& target) {
        int handle = recordHandle_;
        for (const FolderRecord& r : std::as_const(folderRecords_))
            if (r.folder == folderOf(target))
                handle = r.handle;
        const QByteArray line = "tausch " + plainField(target) + '\n';
        struct stat st {};
        if (::fstat(handle, &st) != 0)
            return errno;
        const ssize_t written = ::pwrite(handle, line.constData(), size_t(line.size()), st.st_size);
        if (written != line.size())
            return written < 0 ? errno : EIO;
        return ::fdatasync(handle) == 0 ? 0 : errno;
    };
    const QString firstTarget = switches.isEmpty() ? leaving.first().old : switches.first().target;
    // A switch not written whole is no switch: the old set stays.
    for (FolderRecord& r : folderRecords_) {
        int error = filehandle::writeAll(r.handle, switchOf(r.folder));
        if (error == 0 && ::fdatasync(r.handle) != 0)
            error = errno;
        if (error != 0) {
            fail(firstTarget, systemReason(error), error);
            return failWhole();
        }
        r.directionAt = ::lseek(r.handle, 0, SEEK_CUR);
    }
    QByteArray lines = switchOf(folderOf(record_));
    // (The record is only ever written on from its end, by this set.)
    const off_t directionAt = ::lseek(recordHandle_, 0, SEEK_CUR) + off_t(lines.size());
    // With records in other folders, the direction is written once their
    // switches are synced, and theirs after it; else with the switch.
    if (folderRecords_.isEmpty())
        lines += directionOf(folderOf(record_));
    if (const int error = filehandle::writeAll(recordHandle_, lines); error != 0) {
        fail(firstTarget, systemReason(error), error);
        return failWhole();
    }

    // From here on a failure undoes what was done, the record saying so
    // first: whoever finds it later undoes the rest.
    WriteResult result = done();
    auto failedAt = [&](const QString& path, int error) {
        result = atomicfile::failed(path, systemReason(error));
        result.error = error;
    };
    bool shown = false; // a new file stood at its target's name
    FileIdentity restored; // see WriteResult::putBack

    if (::fdatasync(recordHandle_) != 0)
        failedAt(record_, errno);
    for (const QString& folder : folders_) {
        if (!result.ok)
            break;
        if (const int error = syncNames(folder); error != 0)
            failedAt(firstTarget, error);
    }
    if (result.ok && !folderRecords_.isEmpty()) {
        int error = filehandle::writeAll(recordHandle_, directionOf(folderOf(record_)));
        if (error == 0 && ::fdatasync(recordHandle_) != 0)
            error = errno;
        if (error != 0) {
            // The direction not written whole (a full disk): no switch.
            fail(firstTarget, systemReason(error), error);
            return failWhole();
        }
        for (const FolderRecord& r : std::as_const(folderRecords_)) {
            const QByteArray forward = directionOf(r.folder);
            if (result.ok && (::pwrite(r.handle, forward.constData(), size_t(forward.size()), r.directionAt) !=
                                  forward.size() ||
                              ::fdatasync(r.handle) != 0))
                failedAt(r.path, errno);
        }
    }
    if (result.ok)
        stepDone(); // the set is switched

    for (Switch& s : switches) {
        if (!result.ok)
            break;
        if (!s.kept.isEmpty()) {
            // The old file gets a second name to go back to; its own name
            // never stands empty, so a reader finds the old file or the
            // new one, never none.
            if (const int error = keepOld(s.target, s.kept); error != 0) {
                failedAt(s.target, error);
                break;
            }
            s.keptDone = true;
            stepDone();
        }
        if (s.expected) {
            if (const int error = noteSwap(s.target); error != 0) {
                failedAt(s.target, error);
                break;
            }
            stepDone();
            if (!placeExpected(s.target, s.temporary, s.kept, *s.expected, s.fresh, s.placed, s.keptDone, shown,
                               notes_, keptBeside_, restored, result))
                break;
            continue;
        }
        if (const int error = renameOver(s.temporary, s.target); error != 0) {
            failedAt(s.target, error);
            break;
        }
        s.placed = true;
        shown = true;
        stepDone();
    }
    for (Leaving& l : leaving) {
        if (!result.ok)
            break;
        if (const int error = renameOver(l.old, l.kept); error != 0) {
            failedAt(l.old, error);
            break;
        }
        l.keptDone = true;
        stepDone();
    }
    // The new names last only once their folders are synced; till then
    // the old files are kept to go back to.
    for (const QString& folder : folders_) {
        if (!result.ok)
            break;
        if (const int error = syncNames(folder); error != 0) {
            failedAt(folder, error);
            break;
        }
    }
    if (!result.ok) {
        bool undone = ::pwrite(recordHandle_, kBackward.constData(), size_t(kBackward.size()), directionAt) ==
                          kBackward.size() &&
                      ::fdatasync(recordHandle_) == 0;
        for (const FolderRecord& r : std::as_const(folderRecords_))
            undone = ::pwrite(r.handle, kBackward.constData(), size_t(kBackward.size()), r.directionAt) ==
                         kBackward.size() &&
                     ::fdatasync(r.handle) == 0 && undone;
        for (auto l = leaving.rbegin(); l != leaving.rend(); ++l) {
            if (l->keptDone) {
                undone = renameOver(l->kept, l->old) == 0 && undone;
                stepDone();
            }
        }
        for (auto s = switches.rbegin(); s != switches.rend(); ++s) {
            if (s->keptDone) {
                undone = putBack(s->kept, s->target) == 0 && undone;
                stepDone();
            } else if (s->placed) {
                undone = removeName(s->target) == 0 && undone;
                stepDone();
            }
        }
        for (const QString& folder : folders_)
            undone = syncNames(folder) == 0 && undone;
        if (!undone) {
            // The record stays, to finish undoing the switch later; the
            // temporaries not placed go now.
            closeOpen();
            for (const Switch& s : switches)
                if (!s.placed)
                    removeName(s.temporary);
            closeRecord(false);
        }
        discard();
        result.shown = shown;
        result.putBack = restored;
        firstFailure_ = result;
        return result;
    }
    // Files that are to keep the owner of the file they replaced, or of the
    // link they were saved through, get him now: before the old files
    // kept go, so that a set cut off in between is given them by whoever
    // finishes it (see finishRecord).
    for (const Entry& e : entries_) {
        LaterOwner owner {};
        {
            const std::lock_guard<std::mutex> lock(laterOwnersLock());
            const auto found = laterOwners().find(e.temporary);
            if (found == laterOwners().end())
                continue;
            owner = found->second;
            laterOwners().erase(found);
        }
        handOver(e.target, e.fresh.inode, owner);
    }
    for (const Switch& s : switches)
        if (!s.kept.isEmpty()) {
            removeName(s.kept);
            stepDone();
        }
    for (const Leaving& l : leaving) {
        removeName(l.kept);
        stepDone();
    }
    // Leftovers of older writes of these files.
    QStringList written = placedPaths;
    for (const Leaving& l : leaving)
        written << samePath(l.old);
    for (const Leftover& left : leftovers_)
        if (written.contains(samePath(left.target)) && !heldByWriter(left.path))
            removeName(left.path);
    closeRecord(true);
    stepDone();
    entries_.clear();
    discard();
    result.shown = shown;
    return result;
}

void FileSet::discard()
{
    closeOpen();
    {
        const std::lock_guard<std::mutex> lock(laterOwnersLock());
        for (const Entry& e : entries_)
            laterOwners().erase(e.temporary);
    }
    for (const Entry& e : entries_)
        removeName(e.temporary); // gone already once renamed into place
    entries_.clear();
    retired_.clear();
    retiredAs_.clear();
    leftovers_.clear();
    closeRecord(true); // after the temporaries: it names their folders
    for (const QString& folder : std::as_const(folders_))
        releaseFolder(folder);
    folders_.clear();
    id_.clear();
}

WriteResult replaceShared(const QString& path, const QByteArray& bytes, const FileIdentity* expected,
                          filehandle::Kind kind)
{
    FileSet set(kind);
    WriteResult result = set.add(path, bytes, expected);
    if (result)
        result = set.commit();
    result.notes = set.notes();
    return result;
}

WriteResult replaceAlone(const QString& path, const QByteArray& bytes, filehandle::Kind kind)
{
    if (path.isEmpty())
        return failed(path, QStringLiteral("Kein Dateiname"));
    // Through a link the folder was set up with, the file it leads to.
    QString target;
    if (WriteResult refused; !resolveTarget(path, target, refused))
        return refused;
    FolderHold folder;
    if (QString reason; const int error = folder.take(folderOf(target), &reason)) {
        WriteResult result = failed(path, reason);
        result.error = error == filehandle::kForeignLink ? EACCES : error;
        return result;
    }
    struct stat old {};
    const bool there = lookAt(target, old);
    if (there && S_ISDIR(old.st_mode))
        return failed(path, systemReason(EISDIR));
    if (const QString refusal = there ? stickyRefusal(target) : QString(); !refusal.isEmpty()) {
        WriteResult result = failed(path, refusal);
        result.error = EPERM;
        return result;
    }
    const unsigned rights = rightsHere(target, there ? &old : nullptr, kind);
    // Named as a leftover of a single write: should the program stop on the
    // way, the next write of the file or the next set in the folder removes it.
    QString temporary;
    int handle = -1;
    int lock = -1;
    if (const int made = makeSingleWriteTemporary(target, rights, temporary, handle, lock); made != 0)
        return failed(path, systemReason(made));
    keepOwner(handle, path, target, there && S_ISREG(old.st_mode) ? &old : nullptr, kind);
    int error = filehandle::writeAll(handle, bytes);
    if (error == 0 && writeFault() && writeFault()(path))
        error = ENOSPC;
    if (error == 0 && ::fdatasync(handle) != 0)
        error = errno;
    if (::close(handle) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = renameOver(temporary, target);
    if (error != 0)
        removeName(temporary);
    ::close(lock);
    if (error == 0)
        error = syncNames(folderOf(target));
    if (error != 0) {
        WriteResult result = failed(path, systemReason(error));
        result.error = error;
        return result;
    }
    return done();
}

QString standingWords(const struct stat& st)
{
    QString what = S_ISREG(st.st_mode)    ? QStringLiteral("eine Datei")
                   : S_ISDIR(st.st_mode)  ? QStringLiteral("ein Ordner")
                   : S_ISLNK(st.st_mode)  ? QStringLiteral("eine Verknüpfung")
                   : S_ISFIFO(st.st_mode) ? QStringLiteral("eine benannte Pipe (FIFO)")
                   : S_ISSOCK(st.st_mode) ? QStringLiteral("ein Socket")
                                          : QStringLiteral("ein Gerät");
    if (st.st_uid != ::geteuid())
        what += QStringLiteral(" des Benutzers %1").arg(filehandle::userName(st.st_uid));
    return what;
}

int removeOwnFile(const QString& path, QString* standing, const FileIdentity* expected)
{
    // The folder held already (by a run that met it) is the one looked in.
    FolderHold folder;
    if (const int error = folder.take(folderOf(path)); error != 0)
        return error;
    const At name = at(path);
    struct stat st {};
    if (::fstatat(name.folder, name.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    const bool own = S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (!own || (expected && (!expected->exists || quint64(st.st_ino) != expected->inode))) {
        if (standing)
            *standing = own ? QStringLiteral("eine andere Datei") : standingWords(st);
        return EPERM;
    }
    return ::unlinkat(name.folder, name.name.constData(), 0) == 0 ? 0 : errno;
}

int removePlainFile(const QString& path, QString* standing, unsigned* owner)
{
    FolderHold folder;
    if (const int error = folder.take(folderOf(path)); error != 0)
        return error;
    const At name = at(path);
    struct stat st {};
    if (::fstatat(name.folder, name.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (owner)
        *owner = st.st_uid;
    if (!S_ISREG(st.st_mode)) {
        if (standing)
            *standing = standingWords(st);
        return EPERM;
    }
    // unlinkat removes a name, never what a link there leads to, and never
    // a folder: what stands there by now is at most another plain file.
    return ::unlinkat(name.folder, name.name.constData(), 0) == 0 ? 0 : errno;
}

int removeInFolder(const QString& path, int sameAs)
{
    FolderHold folder;
    if (const int error = folder.take(folderOf(path)); error != 0)
        return error;
    const At name = at(path);
    if (sameAs >= 0) {
        struct stat named {}, open {};
        if (::fstatat(name.folder, name.name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (::fstat(sameAs, &open) != 0)
            return errno;
        if (named.st_dev != open.st_dev || named.st_ino != open.st_ino)
            return ENOENT;
    }
    return ::unlinkat(name.folder, name.name.constData(), 0) == 0 ? 0 : errno;
}

int renameInFolder(const QString& from, const QString& to)
{
    FolderHold source, target;
    if (const int error = source.take(folderOf(from)); error != 0)
        return error;
    if (const int error = target.take(folderOf(to)); error != 0)
        return error;
    const At a = at(from), b = at(to);
    return ::renameat(a.folder, a.name.constData(), b.folder, b.name.constData()) == 0 ? 0 : errno;
}

QString folderWriteHindrance(const QString& folderPath)
{
    const QString folderNative = QDir::toNativeSeparators(folderPath);
    FolderHold folder;
    QString reason;
    if (const int error = folder.take(QDir::cleanPath(QFileInfo(folderPath).absoluteFilePath()), &reason); error != 0) {
        if (error == ENOENT)
            return QStringLiteral("Der Ordner %1 ist nicht vorhanden.").arg(folderNative);
        if (error == ENOTDIR)
            return QStringLiteral("%1 ist kein Ordner.").arg(folderNative);
        return QStringLiteral("In den Ordner %1 kann nicht geschrieben werden: %2").arg(folderNative, reason);
    }
    // The writers make their file beside the name and rename it over it.
    if (::faccessat(folder.handle(), ".", W_OK | X_OK, 0) != 0)
        return QStringLiteral("In den Ordner %1 kann nicht geschrieben werden: %2")
            .arg(folderNative, systemReason(errno));
    return {};
}

QString writeHindrance(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (path.isEmpty())
        return QStringLiteral("Kein Dateiname");
    const QString folderPath = folderOf(path);
    const QString folderNative = QDir::toNativeSeparators(folderPath);
    if (QString hindrance = folderWriteHindrance(folderPath); !hindrance.isEmpty())
        return hindrance;
    FolderHold folder;
    if (QString reason; folder.take(folderPath, &reason) != 0)
        return QStringLiteral("In den Ordner %1 kann nicht geschrieben werden: %2").arg(folderNative, reason);
    const At name = at(path);
    struct stat st {};
    if (::fstatat(name.folder, name.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("Unter dem Namen %1 steht ein Ordner.").arg(native);
    if (!S_ISREG(st.st_mode))
        return {};
    // A folder whose sticky bit keeps the files of others: only the file's
    // owner (and the folder's) may put another file at its name, whatever
    // its rights.
    struct stat in {};
    const uid_t me = ::geteuid();
    if (me != 0 && st.st_uid != me && ::fstat(name.folder, &in) == 0 && (in.st_mode & S_ISVTX) && in.st_uid != me)
        return QStringLiteral("Die Datei %1 gehört dem Benutzer %2; im Ordner %3 darf nur er sie ersetzen "
                              "(Sticky-Bit).")
            .arg(native, filehandle::userName(st.st_uid), folderNative);
    if (::faccessat(name.folder, name.name.constData(), W_OK, 0) != 0 && errno == EACCES)
        return st.st_uid == me
                   ? QStringLiteral("Die vorhandene Datei %1 ist schreibgeschützt.").arg(native)
                   : QStringLiteral("Die vorhandene Datei %1 ist schreibgeschützt; sie gehört dem Benutzer %2. Soll "
                                    "sie ersetzt werden, muss er (oder root) ihr das Schreibrecht geben oder sie "
                                    "löschen.")
                         .arg(native, filehandle::userName(st.st_uid));
    return {};
}

void setWriteFault(std::function<bool(const QString& path)> fails)
{
    writeFault() = std::move(fails);
}

void setSyncFault(std::function<bool(const QString& path)> fails)
{
    syncFault() = std::move(fails);
}

void setRenameFault(std::function<bool(const QString& path)> fails)
{
    renameFault() = std::move(fails);
}

void setSwappedHook(std::function<void(const QString& target)> hook)
{
    swappedHook() = std::move(hook);
}

void setSwitchHook(std::function<void(const QString& target)> hook)
{
    switchHook() = std::move(hook);
}

void setKillAtStep(long step)
{
    stepsTaken() = 0;
    killStep() = step;
}

} // namespace atomicfile
