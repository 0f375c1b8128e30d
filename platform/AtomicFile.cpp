#include "platform/AtomicFile.h"

#include "platform/Codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

WriteResult failed(const QString& path, const QString& reason)
{
    WriteResult r;
    r.reason = reason.isEmpty() ? QStringLiteral("Unbekannter Fehler") : reason;
    r.message = QStringLiteral("Fehler beim Speichern von %1: %2").arg(QDir::toNativeSeparators(path), r.reason);
    r.path = path;
    return r;
}

WriteResult cancelled(QSaveFile& file, const QString& path)
{
    const QString reason = germanReason(file.errorString());
    file.cancelWriting();
    return failed(path, reason);
}

// QSaveFile::write only fills Qt's buffer: the real write of a small file
// happens in commit(), and a failure there (a full disk) still renames the
// short temporary file over the target. So the buffer is flushed and checked
// here, while cancelling still keeps the old file.
WriteResult finish(QSaveFile& file, const QString& path)
{
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return cancelled(file, path);
    if (writeFault() && writeFault()(path)) {
        file.cancelWriting();
        return failed(path, germanReason(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    }
    if (!file.commit())
        return failed(path, germanReason(file.errorString()));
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
    if (!file.open(QIODevice::WriteOnly))
        return failed(path, germanReason(file.errorString()));
    if (file.write(bytes) != bytes.size())
        return cancelled(file, path);
    return finish(file, path);
}

WriteResult writeStreamed(const QString& path, const std::function<bool(QIODevice& out, QString& reason)>& write)
{
    if (path.isEmpty())
        return failed(path, QStringLiteral("Kein Dateiname"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(path, germanReason(file.errorString()));
    QString reason;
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
    if (!file.open(QIODevice::WriteOnly))
        return failed(to, germanReason(file.errorString()));
    constexpr qint64 kChunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (source.error() != QFileDevice::NoError) {
            WriteResult r = failed(to, germanReason(source.errorString()));
            file.cancelWriting();
            return r;
        }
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

QString systemReason(int code)
{
    return germanReason(QString::fromLocal8Bit(std::strerror(code)));
}

// A free name beside `target` for a temporary or a kept old file:
// ".<name>.<random>.<kind>", hidden and never taken for a file of a set.
QString besideName(const QString& target, const char* kind)
{
    const QFileInfo info(target);
    for (;;) {
        const QString name = QStringLiteral(".%1.%2.%3")
                                 .arg(info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                                 .arg(QLatin1String(kind));
        const QString path = info.dir().filePath(name);
        if (!QFileInfo::exists(path))
            return path;
    }
}

bool renameOver(const QString& from, const QString& to, int* error = nullptr)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = errno;
    return false;
}

// Syncs a folder's entries (names renamed into it or out of it): 0, or the
// error. A file system that cannot sync a folder keeps its names as it
// keeps them.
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

WriteResult done()
{
    WriteResult r;
    r.ok = true;
    return r;
}

} // namespace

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

} // namespace

WriteResult FileSet::add(const QString& path, const QByteArray& bytes)
{
    if (failed())
        return firstFailure_;
    auto fail = [&](const QString& reason) {
        firstFailure_ = atomicfile::failed(path, reason);
        return firstFailure_;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("Kein Dateiname"));
    const QFileInfo target(path);
    if (target.isDir())
        return fail(systemReason(EISDIR));
    if (target.exists() && !target.isWritable())
        return fail(QStringLiteral("Die vorhandene Datei ist schreibgeschützt"));

    const QString temporary = besideName(path, "neu");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(germanReason(file.errorString()));
    int handle = -1;
    auto drop = [&](const QString& reason) {
        if (handle >= 0)
            ::close(handle);
        file.close();
        QFile::remove(temporary);
        return fail(reason);
    };
    if (file.write(bytes) != bytes.size() || !file.flush())
        return drop(germanReason(file.errorString()));
    if (writeFault() && writeFault()(path))
        return drop(systemReason(ENOSPC));
    if (target.exists())
        file.setPermissions(target.permissions());
    // The file stays open until it is synced with the others; the disk
    // starts writing it now.
    auto outOfHandles = [] { return errno == EMFILE || errno == ENFILE; };
    handle = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    if (handle < 0 && outOfHandles()) {
        // No handle to spare: the files waiting are synced now, which frees
        // theirs; should there still be none, this one is synced alone.
        if (!syncOpen()) {
            file.close();
            QFile::remove(temporary);
            return firstFailure_;
        }
        handle = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
        if (handle < 0 && outOfHandles()) {
            if (syncFault() && syncFault()(path))
                return drop(systemReason(EIO));
            if (::fdatasync(file.handle()) != 0)
                return drop(systemReason(errno));
        } else if (handle < 0) {
            return drop(systemReason(errno));
        }
    } else if (handle < 0) {
        return drop(systemReason(errno));
    }
    if (handle >= 0)
        ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
    file.close();
    if (file.error() != QFileDevice::NoError)
        return drop(germanReason(file.errorString()));

    // A second file for the same target replaces the first.
    bool replaced = false;
    for (Entry& e : entries_) {
        if (e.target == path) {
            if (e.handle >= 0)
                ::close(e.handle);
            QFile::remove(e.temporary);
            e.temporary = temporary;
            e.handle = handle;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        entries_.append({path, temporary, handle});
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
            firstFailure_ = atomicfile::failed(entries_[pending[k]].target, systemReason(errors[k]));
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
    if (failed() || !syncOpen()) {
        const WriteResult r = firstFailure_;
        discard();
        return r;
    }
    // Each step is undone in reverse order when a later one fails.
    struct Step {
        QString target;
        QString kept;      // the old file under its kept name; empty when there was none
        bool placed = false; // the new file is in the target's place
    };
    QList<Step> steps;
    auto undo = [&]() {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            if (it->placed && it->kept.isEmpty())
                QFile::remove(it->target);
            if (!it->kept.isEmpty())
                renameOver(it->kept, it->target);
        }
    };
    auto keepOld = [&](const QString& target, Step& step) -> int {
        if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
            return 0;
        const QString kept = besideName(target, "alt");
        int error = 0;
        if (!renameOver(target, kept, &error))
            return error;
        step.kept = kept;
        return 0;
    };
    WriteResult result = done();
    for (const Entry& e : entries_) {
        Step step;
        step.target = e.target;
        int error = keepOld(e.target, step);
        if (error == 0 && !renameOver(e.temporary, e.target, &error))
            error = error ? error : EIO;
        else
            step.placed = error == 0;
        steps.append(step);
        if (error != 0) {
            result = atomicfile::failed(e.target, systemReason(error));
            break;
        }
    }
    if (result.ok) {
        auto same = [](const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); };
        QStringList placed;
        for (const Entry& e : entries_)
            placed << same(e.target);
        for (const QString& old : retired_) {
            if (placed.contains(same(old)))
                continue;
            Step step;
            step.target = old;
            const int error = keepOld(old, step);
            steps.append(step);
            if (error != 0) {
                result = atomicfile::failed(old, systemReason(error));
                break;
            }
        }
    }
    if (result.ok) {
        // The new names last only once their folders are synced; till then
        // the old files are kept to go back to.
        QStringList folders;
        for (const Step& step : steps) {
            const QString folder = QFileInfo(step.target).absolutePath();
            if (folders.contains(folder))
                continue;
            folders << folder;
            if (const int error = syncFolder(folder); error != 0) {
                result = atomicfile::failed(step.target, systemReason(error));
                break;
            }
        }
    }
    if (!result.ok) {
        undo();
        discard();
        firstFailure_ = result;
        return result;
    }
    for (const Step& step : steps)
        if (!step.kept.isEmpty())
            QFile::remove(step.kept);
    entries_.clear();
    retired_.clear();
    return result;
}

void FileSet::discard()
{
    closeOpen();
    for (const Entry& e : entries_)
        QFile::remove(e.temporary); // gone already once renamed into place
    entries_.clear();
    retired_.clear();
}

void setWriteFault(std::function<bool(const QString& path)> fails)
{
    writeFault() = std::move(fails);
}

void setSyncFault(std::function<bool(const QString& path)> fails)
{
    syncFault() = std::move(fails);
}

} // namespace atomicfile
