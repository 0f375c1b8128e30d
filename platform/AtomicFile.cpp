#include "platform/AtomicFile.h"

#include "platform/Codepage.h"
#include "platform/FileHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstdio>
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
    r.message = QStringLiteral("Fehler beim Speichern von %1: %2").arg(QDir::toNativeSeparators(path), r.reason);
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

// Drops the temporary of a failed save; errno must still be that of the
// failing call.
WriteResult cancelled(QSaveFile& file, const QString& path)
{
    const QString reason = deviceReason(file, errno);
    file.cancelWriting();
    return failed(path, reason);
}

// QSaveFile::write only fills Qt's buffer: the real write of a small file
// happens in commit(), and a failure there (a full disk) still renames the
// short temporary file over the target. So the buffer is flushed and checked
// here, while cancelling still keeps the old file.
WriteResult finish(QSaveFile& file, const QString& path)
{
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return cancelled(file, path);
    if (writeFault() && writeFault()(path)) {
        file.cancelWriting();
        return failed(path, systemReason(ENOSPC));
    }
    errno = 0;
    if (!file.commit())
        return failed(path, deviceReason(file, errno));
    WriteResult ok;
    ok.ok = true;
    return ok;
}

} // namespace

QString germanReason(const QString& errorString)
{
    for (const ReasonText& t : kReasons) {
        const QString sys = QString::fromLocal8Bit(std::strerror(t.code));
        if (!sys.isEmpty() && errorString.contains(sys, Qt::CaseInsensitive))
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

WriteResult writeBytes(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return failed(path, QStringLiteral("Kein Dateiname"));
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return failed(path, deviceReason(file, errno));
    errno = 0;
    if (file.write(bytes) != bytes.size())
        return cancelled(file, path);
    return finish(file, path);
}

WriteResult writeStreamed(const QString& path, const std::function<bool(QIODevice& out, QString& reason)>& write)
{
    if (path.isEmpty())
        return failed(path, QStringLiteral("Kein Dateiname"));
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return failed(path, deviceReason(file, errno));
    QString reason;
    errno = 0;
    if (!write(file, reason)) {
        if (reason.isEmpty())
            return cancelled(file, path);
        file.cancelWriting();
        return failed(path, reason);
    }
    if (file.error() != QFileDevice::NoError)
        return cancelled(file, path);
    return finish(file, path);
}

WriteResult copyFile(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        WriteResult r = failed(to, germanReason(source.errorString()));
        r.message = QStringLiteral("Fehler beim Lesen von %1: %2").arg(QDir::toNativeSeparators(from), r.reason);
        return r;
    }
    if (to.isEmpty())
        return failed(to, QStringLiteral("Kein Dateiname"));
    QSaveFile file(to);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return failed(to, deviceReason(file, errno));
    constexpr qint64 kChunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (source.error() != QFileDevice::NoError) {
            WriteResult r = failed(to, germanReason(source.errorString()));
            file.cancelWriting();
            return r;
        }
        errno = 0;
        if (file.write(chunk) != chunk.size())
            return cancelled(file, to);
    }
    return finish(file, to);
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

// The step at which the program kills itself (tests), and the steps taken.
long stepFromEnvironment()
{
    bool ok = false;
    const long step = qEnvironmentVariable("QUORIX_FILESET_KILL_STEP").toLong(&ok);
    return ok ? step : 0;
}

std::atomic<long>& killStep()
{
    static std::atomic<long> step{stepFromEnvironment()};
    return step;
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
    if (at > 0 && stepsTaken().fetch_add(1) + 1 == at) {
        ::kill(::getpid(), SIGKILL);
        ::_exit(128 + SIGKILL); // not reached
    }
}

QByteArray diskName(const QString& path) { return QFile::encodeName(path); }

// The name is taken on the disk (by a file, folder or link, also a broken one).
bool present(const QString& path)
{
    struct stat st {};
    return ::lstat(diskName(path).constData(), &st) == 0;
}

// 0, or the error.
int renameOver(const QString& from, const QString& to)
{
    if (renameFault() && renameFault()(to))
        return EIO;
    return std::rename(diskName(from).constData(), diskName(to).constData()) == 0 ? 0 : errno;
}

// Gives the file at `target` the second name `kept`, so that it can be put
// back; `target` itself keeps its file. A hard link where the file system
// has them, else a complete copy (synced, with the file's rights). 0, or
// the error (nothing left at `kept`).
int keepOld(const QString& target, const QString& kept)
{
    if (renameFault() && renameFault()(kept))
        return EIO;
    const QByteArray from = diskName(target);
    const QByteArray to = diskName(kept);
    if (::link(from.constData(), to.constData()) == 0)
        return 0;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
        return errno;
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st {};
    int error = ::fstat(in, &st) == 0 ? 0 : errno;
    const int out = error == 0 ? ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
    if (error == 0 && out < 0)
        error = errno;
    if (error == 0) {
        QByteArray bytes;
        error = filehandle::readAll(in, bytes);
        if (error == 0)
            error = filehandle::writeAll(out, bytes);
        if (error == 0 && ::fchmod(out, st.st_mode & 07777) != 0)
            error = errno;
        if (error == 0 && ::fdatasync(out) != 0)
            error = errno;
    }
    if (out >= 0 && ::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error != 0 && out >= 0)
        ::unlink(to.constData());
    return error;
}

// 0 when removed or not there, else the error.
int removeName(const QString& path)
{
    return ::unlink(diskName(path).constData()) == 0 || errno == ENOENT ? 0 : errno;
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

QString folderOf(const QString& path) { return QDir::cleanPath(QFileInfo(path).absolutePath()); }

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

QString recordPath(const QString& recordFolder, const QByteArray& field)
{
    return QDir::cleanPath(QDir(recordFolder).absoluteFilePath(QString::fromUtf8(QByteArray::fromPercentEncoding(field))));
}

using filehandle::Lock;

struct SetRecord {
    bool ours = false; // written in this form by this program
    QStringList folders;
    struct Switch {
        QString target;
        QString temporary;
        QString kept; // empty: there was no old file
    };
    QList<Switch> files;
    struct Leaving {
        QString old;
        QString kept;
    };
    QList<Leaving> leaving;
    bool switched = false; // the switch is written whole
    bool backward = false; // and is being undone
};

SetRecord readRecord(const QString& folder, const QByteArray& content)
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
            record.folders << recordPath(folder, f[1]);
        } else if (!inSwitch && word == "umschalten") {
            inSwitch = true;
        } else if (inSwitch && entries < 0 && word == "datei" && f.size() == 4) {
            record.files.append({recordPath(folder, f[1]), recordPath(folder, f[2]),
                                 f[3] == "-" ? QString() : recordPath(folder, f[3])});
        } else if (inSwitch && entries < 0 && word == "weg" && f.size() == 3) {
            record.leaving.append({recordPath(folder, f[1]), recordPath(folder, f[2])});
        } else if (inSwitch && entries < 0 && word == "ende" && f.size() == 2) {
            entries = f[1].toLongLong();
        } else if (entries >= 0 && (lines[i] == kForward || lines[i] == kBackward)) {
            record.switched = entries == record.files.size() + record.leaving.size();
            record.backward = lines[i] == kBackward;
            break;
        } else {
            break;
        }
    }
    return record;
}

// Puts the set of one record in order; the record goes once the set is
// wholly old or wholly new on the disk.
void finishRecord(const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name);
    bool exclusive = true;
    int handle = ::open(diskName(path).constData(), O_RDWR | O_CLOEXEC);
    if (handle < 0 && (errno == EACCES || errno == EROFS)) {
        exclusive = false;
        handle = ::open(diskName(path).constData(), O_RDONLY | O_CLOEXEC);
    }
    if (handle < 0)
        return;
    struct Close {
        int handle;
        ~Close() { ::close(handle); }
    } closing{handle};
    // Held: a program is writing the set. Unavailable: no one can tell.
    if (filehandle::lockWhole(handle, exclusive) != Lock::Taken)
        return;
    struct stat opened {}, named {};
    if (::fstat(handle, &opened) != 0 || ::stat(diskName(path).constData(), &named) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
        return; // finished and removed meanwhile
    QByteArray content;
    if (filehandle::readAll(handle, content) != 0)
        return;
    const SetRecord record = readRecord(folder, content);
    if (!record.ours)
        return;
    const QString set = recordPattern().match(name).captured(1);
    QStringList touched{folder};
    auto touch = [&](const QString& p) {
        if (!touched.contains(folderOf(p)))
            touched << folderOf(p);
    };
    bool whole = true;
    auto act = [&](int error) {
        whole = whole && error == 0;
        stepDone();
    };
    if (!record.switched) {
        // Nothing was renamed yet: the set's temporaries go.
        const QRegularExpression temporary = temporaryPattern(set);
        QStringList folders{folder};
        folders << record.folders;
        for (const QString& f : folders) {
            for (const QString& n : QDir(f).entryList(QDir::Files | QDir::Hidden | QDir::System))
                if (temporary.match(n).hasMatch())
                    act(removeName(QDir(f).filePath(n)));
        }
    } else if (!record.backward) {
        for (const SetRecord::Switch& s : record.files) {
            touch(s.target);
            if (present(s.temporary))
                act(renameOver(s.temporary, s.target));
            if (!whole)
                return;
        }
        for (const SetRecord::Switch& s : record.files)
            if (!s.kept.isEmpty() && present(s.kept))
                act(removeName(s.kept));
        for (const SetRecord::Leaving& l : record.leaving) {
            touch(l.old);
            if (present(l.kept))
                act(removeName(l.kept));
            else if (present(l.old))
                act(removeName(l.old));
        }
    } else {
        for (auto s = record.files.rbegin(); s != record.files.rend(); ++s) {
            touch(s->target);
            if (!s->kept.isEmpty()) {
                if (present(s->kept))
                    act(putBack(s->kept, s->target));
            } else if (!present(s->temporary) && present(s->target)) {
                act(removeName(s->target)); // the new file, put where there was none
            }
            if (present(s->temporary))
                act(removeName(s->temporary));
        }
        for (const SetRecord::Leaving& l : record.leaving) {
            touch(l.old);
            if (present(l.kept))
                act(renameOver(l.kept, l.old));
        }
    }
    if (!whole)
        return; // tried again next time
    for (const QString& f : touched)
        if (filehandle::syncFolder(f) != 0)
            return;
    act(removeName(path));
}

struct FolderScan {
    QStringList records;
    QList<std::pair<QString, QString>> olderLeftovers; // file name, the name it was written for
};

FolderScan scanFolder(const QString& folder)
{
    FolderScan scan;
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : names) {
        if (recordPattern().match(n).hasMatch())
            scan.records << n;
        else if (const QRegularExpressionMatch m = olderLeftoverPattern().match(n); m.hasMatch())
            scan.olderLeftovers.append({n, m.captured(1)});
    }
    return scan;
}

} // namespace

void finishInterruptedSets(const QString& folder)
{
    for (const QString& name : scanFolder(folder).records)
        finishRecord(folder, name);
}

bool setRecordsIn(const QString& folder) { return !scanFolder(folder).records.isEmpty(); }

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

WriteResult FileSet::fail(const QString& path, const QString& reason, int error)
{
    firstFailure_ = atomicfile::failed(path, reason);
    if (error != 0)
        firstFailure_.error = error;
    return firstFailure_;
}

void FileSet::closeRecord(bool remove)
{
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
        const int handle = ::open(diskName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle < 0 && errno == EEXIST)
            continue;
        if (handle < 0) {
            const int error = errno;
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

bool FileSet::meetFolder(const QString& folder, const QString& forPath)
{
    if (folders_.contains(folder))
        return true;
    // Putting the folder in order opens files: the temporaries waiting give
    // their handles back first.
    for (const Entry& e : entries_)
        if (e.handle >= 0) {
            if (!syncOpen())
                return false;
            break;
        }
    const FolderScan scan = scanFolder(folder);
    for (const QString& name : scan.records)
        finishRecord(folder, name);
    for (const auto& [name, target] : scan.olderLeftovers)
        leftovers_.append({QDir(folder).filePath(name), QDir(folder).filePath(target)});
    if (record_.isEmpty()) {
        if (!makeRecord(folder, forPath))
            return false;
    } else if (!appendToRecord("ordner " + recordField(folderOf(record_), folder) + '\n', false, forPath)) {
        return false;
    }
    folders_ << folder;
    return true;
}

WriteResult FileSet::add(const QString& path, const QByteArray& bytes)
{
    if (failed())
        return firstFailure_;
    if (path.isEmpty())
        return fail(path, QStringLiteral("Kein Dateiname"), 0);
    const QFileInfo target(path);
    if (target.isDir())
        return fail(path, systemReason(EISDIR), EISDIR);
    if (target.exists() && !target.isWritable())
        return fail(path, QStringLiteral("Die vorhandene Datei ist schreibgeschützt"), 0);
    if (!meetFolder(folderOf(path), path))
        return firstFailure_;

    // A second file for the same target replaces the first.
    qsizetype index = -1;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.target == path) {
            if (e.handle >= 0)
                ::close(e.handle);
            e.handle = -1;
            removeName(e.temporary);
            index = i;
            break;
        }
    }
    const QString temporary = besideName(path, id_, "neu");
    auto create = [&] {
        return ::open(diskName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    };
    int handle = create();
    if (handle < 0 && outOfHandles(errno)) {
        // No handle to spare: the files waiting are synced now, which frees
        // theirs.
        if (!syncOpen())
            return firstFailure_;
        handle = create();
    }
    if (handle < 0) {
        const int error = errno;
        return fail(path, systemReason(error), error);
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
    struct stat old {};
    if (::stat(diskName(path).constData(), &old) == 0 && ::fchmod(handle, old.st_mode & 07777) != 0)
        return drop(errno);
    // The file stays open until it is synced with the others; the disk
    // starts writing it now.
    ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (index >= 0) {
        entries_[index].temporary = temporary;
        entries_[index].handle = handle;
    } else {
        entries_.append({path, temporary, handle});
    }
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

WriteResult FileSet::commit()
{
    auto failWhole = [&] {
        const WriteResult r = firstFailure_;
        discard();
        return r;
    };
    if (failed() || !syncOpen())
        return failWhole();

    // The switch: every target with its temporary and the name its old file
    // is kept under, and the files of the old set the new one leaves out.
    struct Switch {
        QString target;
        QString temporary;
        QString kept; // empty: no old file
        bool keptDone = false;
        bool placed = false;
    };
    QList<Switch> switches;
    QStringList placedPaths;
    for (const Entry& e : entries_) {
        switches.append({e.target, e.temporary, present(e.target) ? besideName(e.target, id_, "alt") : QString()});
        placedPaths << samePath(e.target);
    }
    struct Leaving {
        QString old;
        QString kept;
        bool keptDone = false;
    };
    QList<Leaving> leaving;
    for (const QString& old : retired_) {
        if (placedPaths.contains(samePath(old)) || !present(old))
            continue;
        if (!meetFolder(folderOf(old), old))
            return failWhole();
        leaving.append({old, besideName(old, id_, "alt")});
    }
    if (switches.isEmpty() && leaving.isEmpty()) {
        discard();
        return done();
    }
    const QString recordFolder = folderOf(record_);
    QByteArray lines = "umschalten\n";
    for (const Switch& s : switches)
        lines += "datei " + recordField(recordFolder, s.target) + ' ' + recordField(recordFolder, s.temporary) + ' ' +
                 (s.kept.isEmpty() ? QByteArray("-") : recordField(recordFolder, s.kept)) + '\n';
    for (const Leaving& l : leaving)
        lines += "weg " + recordField(recordFolder, l.old) + ' ' + recordField(recordFolder, l.kept) + '\n';
    lines += "ende " + QByteArray::number(switches.size() + leaving.size()) + '\n';
    // (The record is only ever written on from its end, by this set.)
    const off_t directionAt = ::lseek(recordHandle_, 0, SEEK_CUR) + off_t(lines.size());
    lines += kForward + '\n';
    // A switch not written whole is no switch: the old set stays.
    if (const int error = filehandle::writeAll(recordHandle_, lines); error != 0) {
        fail(switches.isEmpty() ? leaving.first().old : switches.first().target, systemReason(error), error);
        return failWhole();
    }

    // From here on a failure undoes what was done, the record saying so
    // first: whoever finds it later undoes the rest.
    WriteResult result = done();
    auto failedAt = [&](const QString& path, int error) {
        result = atomicfile::failed(path, systemReason(error));
        result.error = error;
    };
    if (::fdatasync(recordHandle_) != 0)
        failedAt(record_, errno);
    for (const QString& folder : folders_) {
        if (!result.ok)
            break;
        if (const int error = filehandle::syncFolder(folder); error != 0)
            failedAt(switches.isEmpty() ? leaving.first().old : switches.first().target, error);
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
        if (const int error = renameOver(s.temporary, s.target); error != 0) {
            failedAt(s.target, error);
            break;
        }
        s.placed = true;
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
        if (const int error = filehandle::syncFolder(folder); error != 0) {
            failedAt(folder, error);
            break;
        }
    }
    if (!result.ok) {
        bool undone = ::pwrite(recordHandle_, kBackward.constData(), size_t(kBackward.size()), directionAt) ==
                          kBackward.size() &&
                      ::fdatasync(recordHandle_) == 0;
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
            undone = filehandle::syncFolder(folder) == 0 && undone;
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
        firstFailure_ = result;
        return result;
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
        if (written.contains(samePath(left.target)))
            removeName(left.path);
    closeRecord(true);
    stepDone();
    entries_.clear();
    discard();
    return result;
}

void FileSet::discard()
{
    closeOpen();
    for (const Entry& e : entries_)
        removeName(e.temporary); // gone already once renamed into place
    entries_.clear();
    retired_.clear();
    leftovers_.clear();
    folders_.clear();
    closeRecord(true); // after the temporaries: it names their folders
    id_.clear();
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

void setKillAtStep(long step)
{
    stepsTaken() = 0;
    killStep() = step;
}

} // namespace atomicfile
