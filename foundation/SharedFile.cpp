#include "foundation/SharedFile.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "platform/FileHandle.h"
#include "platform/SystemInfo.h"
#include "foundation/LibFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int SharedFileError = 0;

namespace {

// The system's error of the last failed operation.
int lastErrno = 0;
// The reason of a failed write of the shared file as the save of every
// file words it (a full disk names the missing space); empty otherwise.
QString lastWriteReason;

int failedWith(int err)
{
    lastErrno = err;
    lastWriteReason.clear();
    switch (err) {
    case ENOENT: return SharedNotFound;
    case ENOTDIR: return SharedPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return SharedAccessDenied;
    case EAGAIN: return SharedHeld;
    default: return SharedOtherError;
    }
}

// The four lock bytes, far beyond any data.
constexpr off_t kLockBase = off_t(0x7FFFFFFF00000000LL);
constexpr off_t kHasRead = kLockBase + 0;
constexpr off_t kHasWrite = kLockBase + 1;
constexpr off_t kDeniesRead = kLockBase + 2;
constexpr off_t kDeniesWrite = kLockBase + 3;

bool lockByte(int fd, off_t at)
{
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    fl.l_pid = 0;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open of the file holds the byte.
bool heldByOther(int fd, off_t at)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    fl.l_pid = 0;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return true;
    return fl.l_type != F_UNLCK;
}

// Whether the open file is still the file under its name: a file replaced
// meanwhile (a new content put in its place, see WriteSharedFile) is no
// longer what its name stands for, and an open of the old one holds nothing.
bool stillNamed(int fd, const QString& name)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(name.toLocal8Bit().constData(), &named) == 0 &&
           open.st_ino == named.st_ino && open.st_dev == named.st_dev;
}

struct SharedState {
    SharedFileHandle file;
    bool readOnly = false;
};

SharedState& shared()
{
    static SharedState s;
    return s;
}

} // namespace

SharedFileHandle::~SharedFileHandle()
{
    close();
}

void SharedFileHandle::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

QByteArray SharedFileHandle::readAll() const
{
    QByteArray out;
    if (fd_ >= 0)
        filehandle::readAll(fd_, out);
    return out;
}

bool SharedFileHandle::rewrite(const QByteArray& bytes)
{
    if (fd_ < 0 || ::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
        return false;
    return filehandle::writeAll(fd_, bytes) == 0;
}

namespace {

// Takes the sharing marks of an open (access, share) on the handle and looks
// for conflicting marks of others: SharedOk, SharedHeld or the failure.
int takeMarks(int fd, int access, int share)
{
    // Take the marks of this open first, then look for conflicting marks of
    // others: of two opens racing each other at least one sees the other.
    bool ok = true;
    if (access & SharedRead)
        ok = ok && lockByte(fd, kHasRead);
    if (access & SharedWrite)
        ok = ok && lockByte(fd, kHasWrite);
    if (!(share & SharedRead))
        ok = ok && lockByte(fd, kDeniesRead);
    if (!(share & SharedWrite))
        ok = ok && lockByte(fd, kDeniesWrite);
    if (!ok) {
        const int err = errno;
        if (err == EAGAIN || err == EACCES) {
            lastErrno = EAGAIN;
            lastWriteReason.clear();
            return SharedHeld;
        }
        return failedWith(err);
    }
    const bool conflict = ((access & SharedRead) && heldByOther(fd, kDeniesRead))
                          || ((access & SharedWrite) && heldByOther(fd, kDeniesWrite))
                          || (!(share & SharedRead) && heldByOther(fd, kHasRead))
                          || (!(share & SharedWrite) && heldByOther(fd, kHasWrite));
    if (conflict) {
        lastErrno = EAGAIN;
        lastWriteReason.clear();
        return SharedHeld;
    }
    lastErrno = 0;
    lastWriteReason.clear();
    return SharedOk;
}

} // namespace

int OpenSharedHandle(const QString& fileName, int access, int share, bool create, SharedFileHandle& file)
{
    file.close();
    const QString disk = ToDiskPath(fileName);
    // The name itself, never a link planted there: a lock or a shared file
    // opened through a link would truncate or mark the file it points to.
    int fd = -1;
    if (const int error = filehandle::openPlain(disk, (access & SharedWrite) ? filehandle::Open::Write
                                                                             : filehandle::Open::Read,
                                                create ? filehandle::Missing::ForEveryone : filehandle::Missing::Fail, &fd);
        error != 0)
        return failedWith(error);
    const int code = takeMarks(fd, access, share);
    if (code != SharedOk) {
        ::close(fd);
        return code;
    }
    file.fd_ = fd;
    // Absolute: the file is found again under its name when the program's
    // folder changed meanwhile.
    file.name_ = QFileInfo(disk).absoluteFilePath();
    return SharedOk;
}

bool ReadSharedFile(const QString& fileName, bool readOnly, QString& text)
{
    CloseSharedFile();
    SharedState& s = shared();
    int code = SharedOk;
    // A file whose writer put its new content in place while this open
    // took its marks is opened again under its name: the old one would give
    // a number already drawn. (Replacements follow each other only as fast
    // as users draw numbers; the bound is a guard.)
    for (int opens = 0; opens < 100; ++opens) {
        code = readOnly ? OpenSharedHandle(fileName, SharedRead, SharedRead | SharedWrite, false, s.file)
                        : OpenSharedHandle(fileName, SharedRead | SharedWrite, SharedRead, false, s.file);
        if (code != SharedOk || stillNamed(s.file.handle(), s.file.fileName()))
            break;
        s.file.close();
        code = SharedHeld;
        lastErrno = EAGAIN;
        lastWriteReason.clear();
    }
    SharedFileError = code;
    if (code != SharedOk)
        return false;
    s.readOnly = readOnly;
    // The numbering file holds digits only; its bytes are Windows-1252.
    text = codepage::fromAnsi(s.file.readAll());
    return true;
}

bool WriteSharedFile(const QString& text)
{
    SharedState& s = shared();
    if (!s.file.isOpen()) {
        SharedFileError = SharedNotOpen;
        return false;
    }
    if (s.readOnly) {
        SharedFileError = SharedAccessDenied;
        return false;
    }
    // Written whole beside the file and renamed over it, as every file of
    // the program: a full disk or a failing write keeps the old content.
    const atomicfile::WriteResult written = atomicfile::writeBytes(s.file.fileName(), codepage::toAnsi(text));
    if (!written) {
        SharedFileError = failedWith(written.error != 0 ? written.error : EIO);
        lastWriteReason = written.reason;
        return false;
    }
    SharedFileError = SharedOk;
    return true;
}

bool RemoveSharedFileWhenEmpty()
{
    SharedState& s = shared();
    if (!s.file.isOpen() || s.readOnly)
        return false;
    struct stat st {};
    if (::fstat(s.file.handle(), &st) != 0 || st.st_size != 0 || !stillNamed(s.file.handle(), s.file.fileName()))
        return false;
    return ::unlink(s.file.fileName().toLocal8Bit().constData()) == 0;
}

QString SharedFileName()
{
    return shared().file.isOpen() ? shared().file.fileName() : QString();
}

void CloseSharedFile()
{
    SharedState& s = shared();
    s.file.close();
    s.readOnly = false;
    SharedFileError = SharedOk;
}

bool SharedFileIsOpen()
{
    return shared().file.isOpen();
}

int OpenSharedFile(const QString& fileName, SharedFileHandle& file, bool retry)
{
    for (;;) {
        int code = OpenSharedHandle(fileName, SharedRead | SharedWrite, SharedWrite, false, file);
        if (code == SharedNotFound)
            code = OpenSharedHandle(fileName, SharedRead | SharedWrite, SharedWrite, true, file);
        if (code != SharedHeld || !retry)
            return code;
        QThread::msleep(200);
    }
}

QString SharedFileReason()
{
    if (!lastWriteReason.isEmpty())
        return lastWriteReason;
    if (lastErrno == 0)
        return {};
    if (lastErrno == EAGAIN)
        return QStringLiteral("von einem anderen Benutzer gesperrt");
    return atomicfile::germanReason(QString::fromLocal8Bit(std::strerror(lastErrno)));
}

namespace {

// What a lock file says of its holder: user, computer, process and the time
// it was taken, one per line.
QByteArray holderRecord()
{
    const QString text = platform::loginName() + QLatin1Char('\n') + platform::computerName() + QLatin1Char('\n') +
                         QString::number(::getpid()) + QLatin1Char('\n') +
                         wallclock::Now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QLatin1Char('\n');
    return text.toUtf8();
}

} // namespace

QString LockFileHolder(const QString& fileName)
{
    // Read past the sharing marks: they bind opens, not this look.
    int fd = -1;
    if (filehandle::openPlain(ToDiskPath(fileName), filehandle::Open::Read, filehandle::Missing::Fail, &fd) != 0)
        return {};
    char buffer[4096];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    if (n <= 0)
        return {};
    const QStringList f = QString::fromUtf8(buffer, qsizetype(n)).split(QLatin1Char('\n'));
    if (f.size() < 4 || f.at(0).isEmpty())
        return {};
    return QStringLiteral("Benutzer %1 an %2 (Prozess %3, seit %4)").arg(f.at(0), f.at(1), f.at(2), f.at(3));
}

// The steps of taking a lock file that need the handle's inside.
class LockFileTaking {
public:
    // Whether the open handle is still the file under its name: a lock file
    // replaced meanwhile (see replaceForEveryone) is held by whoever
    // replaced it, and an open of the old one holds nothing.
    static bool stillNamed(const SharedFileHandle& file) { return ::stillNamed(file.fd_, file.name_); }

    // A lock file this user holds for reading only cannot take its name: it
    // is replaced, while held, by one every user may write, made and held
    // by this user and naming it. False (the old file still held) when the
    // folder does not allow it.
    static bool replaceForEveryone(SharedFileHandle& file)
    {
        const QFileInfo info(file.name_);
        const QString temporary = info.dir().filePath(
            QStringLiteral(".%1.%2-%3.neu")
                .arg(info.fileName())
                .arg(::getpid())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const QByteArray name = temporary.toLocal8Bit();
        int fd = -1;
        if (filehandle::createForEveryone(temporary, &fd) != 0)
            return false;
        const bool made = filehandle::writeAll(fd, holderRecord()) == 0 &&
                          takeMarks(fd, SharedRead | SharedWrite, SharedWrite) == SharedOk &&
                          std::rename(name.constData(), file.name_.toLocal8Bit().constData()) == 0;
        if (!made) {
            ::unlink(name.constData());
            ::close(fd);
            return false;
        }
        ::close(file.fd_);
        file.fd_ = fd;
        return true;
    }
};

int TakeLockFile(const QString& fileName, SharedFileHandle& file, int waitMs, QString* reason,
                 const std::function<bool(const QString& holder)>& waiting)
{
    QDeadlineTimer deadline(waitMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(waitMs));
    for (;;) {
        int code = OpenSharedHandle(fileName, SharedRead | SharedWrite, SharedWrite, true, file);
        bool writable = code == SharedOk;
        if (code == SharedAccessDenied && lastErrno != EISDIR) {
            // Left by a user with other rights: held for reading it locks the same.
            code = OpenSharedHandle(fileName, SharedRead, SharedWrite, false, file);
        }
        if (code == SharedOk && !LockFileTaking::stillNamed(file)) {
            // Replaced by its holder a moment ago: the new one is the lock.
            file.close();
            continue;
        }
        if (code == SharedOk) {
            if (writable)
                file.rewrite(holderRecord());
            else
                LockFileTaking::replaceForEveryone(file);
            return code;
        }
        const bool gaveUp = code == SharedHeld && waiting && !waiting(LockFileHolder(fileName));
        if (code != SharedHeld || deadline.hasExpired() || gaveUp) {
            if (reason) {
                *reason = SharedFileReason();
                if (code == SharedHeld) {
                    const QString holder = LockFileHolder(fileName);
                    if (!holder.isEmpty())
                        *reason = QStringLiteral("gesperrt von ") + holder;
                    if (gaveUp)
                        *reason += QStringLiteral("; das Warten wurde abgebrochen");
                }
            }
            return code;
        }
        // Two programs retrying in step would keep meeting each other.
        const int pause = 150 + int(QRandomGenerator::global()->bounded(100));
        QThread::msleep(quint64(waitMs < 0 ? pause : std::min<qint64>(pause, std::max<qint64>(1, deadline.remainingTime()))));
    }
}

LockWaitLog::LockWaitLog(QString what, std::function<void(const QString&)> write)
    : what_(std::move(what)), write_(std::move(write))
{
}

void LockWaitLog::held(const QString& holder)
{
    // A holder not named yet (its record being written) is no new one.
    if (waiting_ && (holder == holder_ || holder.isEmpty()))
        return;
    const QString by = holder.isEmpty() ? QStringLiteral("von einem anderen Programm gesperrt")
                                        : QStringLiteral("gesperrt von ") + holder;
    if (!waiting_) {
        waiting_ = true;
        since_.start();
        if (write_)
            write_(QStringLiteral("Warten auf %1: %2").arg(what_, by));
    } else if (write_) {
        write_((holder_.isEmpty() ? QStringLiteral("Warten auf %1: %2") : QStringLiteral("Warten auf %1: jetzt %2"))
                   .arg(what_, by));
    }
    holder_ = holder;
}

void LockWaitLog::ended(int code)
{
    if (!waiting_)
        return;
    waiting_ = false;
    const QString seconds =
        QString::number(double(since_.elapsed()) / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
    if (!write_)
        return;
    if (code == SharedOk)
        write_(QStringLiteral("%1 nach %2 Sekunden frei").arg(what_, seconds));
    else
        write_(QStringLiteral("Warten auf %1 nach %2 Sekunden beendet, nicht frei").arg(what_, seconds));
}
