/*
 * Keeps, for the whole process, which database file each named connection holds open, and answers
 * whether a file described by a stat is one of those databases or a file SQLite keeps beside it.
 * Hold and Release fill and empty the map; Owned, OwnedPath, OwnedAt and DatabaseOf compare device
 * and inode against every held database and its companions; Refusal words the answer. The map and
 * the installed copier are both guarded by the one mutex from lock(). Copy runs whatever copier
 * SetCopier installed last.
 */
#include "platform/ConnectionFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

namespace connectionfiles {

namespace {

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

// Connection name -> the database file it has open (absolute).
QMap<QString, QString>& held()
{
    static QMap<QString, QString> files;
    return files;
}

Copier& copier()
{
    static Copier c;
    return c;
}

// The names SQLite gives the files beside a database.
const char* const Companions[] = {"", "-wal", "-shm", "-journal"};

// Files match by device and inode, not by name, so a hard link or any other path to a held
// database is caught as well.
bool same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The database whose file (or companion) `st` is; empty when none.
QString databaseOf(const struct stat& st)
{
    // Only a regular file can be a database or a companion; a folder, device or socket never
    // matches.
    if (!S_ISREG(st.st_mode))
        return {};
    QStringList databases;
    {
        const std::lock_guard<std::mutex> hold(lock());
        // The paths are copied under the lock so that the stat calls below run without holding it;
        // a Hold or Release made meanwhile is not seen by this call.
        databases = held().values();
    }
    for (const QString& database : std::as_const(databases)) {
        const QByteArray name = QFile::encodeName(database);
        for (const char* companion : Companions) {
            struct stat there {};
            // Each held database is stat-ed under its four names, "" being the database file
            // itself; a companion that does not exist fails stat and is skipped. stat follows
            // links, as st does.
            if (::stat((name + companion).constData(), &there) == 0 && same(there, st))
                return database;
        }
    }
    return {};
}

} // namespace

void Hold(const QString& connection, const QString& database)
{
    if (database.isEmpty())
        return;
    const std::lock_guard<std::mutex> hold(lock());
    // The absolute path is stored so a later change of the current folder does not change what is
    // compared; a second Hold for the same connection replaces its entry.
    held().insert(connection, QFileInfo(database).absoluteFilePath());
}

void Release(const QString& connection)
{
    const std::lock_guard<std::mutex> hold(lock());
    held().remove(connection);
}

bool Owned(const struct stat& st)
{
    {
        const std::lock_guard<std::mutex> hold(lock());
        // With nothing held the answer is false at once, without any stat call.
        if (held().isEmpty())
            return false;
    }
    return !databaseOf(st).isEmpty();
}

bool OwnedPath(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && Owned(st);
}

bool OwnedAt(int folder, const QByteArray& name)
{
    struct stat st {};
    return ::fstatat(folder, name.constData(), &st, 0) == 0 && Owned(st);
}

QString DatabaseOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return databaseOf(st);
}

QString Refusal(const QString& path)
{
    const QString database = DatabaseOf(path);
    const QString name = QDir::toNativeSeparators(path);
    // When the path is the database itself, or no longer resolves to a held file, the message
    // calls it the database; otherwise it is one of the companions and its database is named.
    if (database.isEmpty() || QFileInfo(database).canonicalFilePath() == QFileInfo(path).canonicalFilePath())
        return QStringLiteral("%1 ist die Datenbank der Stammdaten, die das Programm geöffnet hat; die Datei wird "
                              "nur über die Datenbankverbindung gelesen und geschrieben")
            .arg(name);
    return QStringLiteral("%1 gehört zur Datenbank %2, die das Programm geöffnet hat; die Datei wird nur von der "
                          "Datenbank selbst geöffnet")
        .arg(name, QDir::toNativeSeparators(database));
}

void SetCopier(Copier c)
{
    const std::lock_guard<std::mutex> hold(lock());
    copier() = std::move(c);
}

bool Copy(const QString& database, const QString& to, QString* reason)
{
    Copier c;
    {
        const std::lock_guard<std::mutex> hold(lock());
        // The copier is copied under the lock and called outside it, so a copier that opens a
        // connection and calls Hold does not block on a mutex this thread already holds.
        c = copier();
    }
    if (!c) {
        if (reason)
            *reason = QStringLiteral("Die Datenbank kann nicht kopiert werden: keine Verbindung zu ihr");
        return false;
    }
    return c(database, to, reason);
}

} // namespace connectionfiles
