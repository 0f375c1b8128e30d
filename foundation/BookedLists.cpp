/*
 * Keeps one small JSON record per booked list in the master-data folder, so that a list already
 * booked is recognised when it is imported again. Record writes the records for the lists of a
 * booking journal, Find and WrittenOn look them up by name and content, and NoteArchivedCopy adds
 * the path of an archived copy. Forget removes one record, and Prune drops records whose list has
 * vanished or been replaced. A list is identified by its cleaned path together with the SHA-256
 * digest of its bytes, and the record's file name is derived from both.
 */
#include "foundation/BookedLists.h"

#include "foundation/MasterTable.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Digest.h"
#include "platform/FileHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace bookedlists {

namespace {

const QString Prefix = QStringLiteral("Liste-");
const QString Suffix = QStringLiteral(".JNL");

QString folder() { return MasterDataFolder(); }

// The record of a list: one per file name and content, so that two lists of
// one name (a program that always writes "auftrag 1.csv") never share one.
QString recordPath(const booking::BookedList& list)
{
    // The key hashes the file name, a newline and the hex digest, then keeps 32 hex characters,
    // giving names such as "Liste-" followed by 32 hex digits and ".JNL".
    const QByteArray key = digest::sha256((list.file + QLatin1Char('\n')).toUtf8() + list.digest.toHex()).toHex().left(32);
    return QDir(folder()).filePath(Prefix + QString::fromLatin1(key) + Suffix);
}

bool sameList(const booking::BookedList& a, const booking::BookedList& b)
{
    return QDir::cleanPath(a.file) == QDir::cleanPath(b.file) && a.digest == b.digest;
}

std::optional<Booked> readRecord(const QString& path)
{
    QByteArray bytes;
    if (filehandle::readFile(path, bytes) != 0)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Booked b;
    b.list.file = o.value(QStringLiteral("liste")).toString();
    b.list.digest = QByteArray::fromHex(o.value(QStringLiteral("digest")).toString().toLatin1());
    b.orderFile = o.value(QStringLiteral("auftrag")).toString();
    b.bookingId = o.value(QStringLiteral("buchung")).toString();
    b.time = o.value(QStringLiteral("zeit")).toString();
    b.record = path;
    b.archivedCopy = o.value(QStringLiteral("archivkopie")).toString();
    // A missing size reads as -1, meaning unknown; beginsWith then never matches this record.
    b.list.size = o.value(QStringLiteral("groesse")).toInteger(-1);
    // Records without a list name or digest are treated as unreadable, just like invalid JSON.
    if (b.list.file.isEmpty() || b.list.digest.isEmpty())
        return std::nullopt;
    return b;
}

QString reasonOf(int error) { return atomicfile::germanReason(QString::fromLocal8Bit(std::strerror(error))); }

} // namespace

booking::BookedList ListOnDisk(const QString& file, QString* error)
{
    booking::BookedList list;
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    QByteArray bytes;
    // Read as the import reads it: a link another user planted is not
    // taken for the list.
    if (const int e = filehandle::readFile(path, bytes); e != 0) {
        if (error)
            *error = filehandle::openReason(e, path);
        // On failure the returned list has an empty file, which callers such as Prune take to mean
        // that the list could not be read.
        return list;
    }
    list.file = path;
    list.digest = digest::sha256(bytes);
    list.size = bytes.size();
    return list;
}

QList<booking::BookedList>& ListsOfThisBooking()
{
    // A shared, process-wide list kept in a function-local static and returned by reference, so
    // that callers fill and clear it in place.
    static QList<booking::BookedList> lists;
    return lists;
}

std::function<QString()>& ListsChangedSinceImport()
{
    static std::function<QString()> check;
    return check;
}

bool Record(const booking::Journal& journal, QString* error)
{
    for (const booking::BookedList& list : journal.lists) {
        QJsonObject o{{QStringLiteral("liste"), list.file},
                      {QStringLiteral("digest"), QString::fromLatin1(list.digest.toHex())},
                      {QStringLiteral("auftrag"), journal.orderFile},
                      {QStringLiteral("buchung"), journal.id},
                      {QStringLiteral("zeit"), wallclock::Now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))}};
        // The size is written only when it is known, so an unknown size stays absent and reads
        // back as -1.
        if (list.size >= 0)
            o[QStringLiteral("groesse")] = list.size;
        const QString path = recordPath(list);
        // Whoever runs on the folder next must read it, whatever this
        // user's umask.
        const atomicfile::WriteResult written =
            atomicfile::replaceShared(path, QJsonDocument(o).toJson(QJsonDocument::Indented));
        // Stops at the first failed record; the records already written for earlier lists of the
        // journal stay in place.
        if (!written) {
            if (error)
                *error = QStringLiteral("Die Aufzeichnung der verbuchten Liste %1 kann nicht geschrieben werden: %2")
                             .arg(QDir::toNativeSeparators(list.file), written.reason);
            return false;
        }
        // Runs once for each written record, before the next list is handled.
        booking::DurableStep();
    }
    return true;
}

std::optional<Booked> Find(const booking::BookedList& list)
{
    if (list.file.isEmpty())
        return std::nullopt;
    // The direct record is also checked with sameList, because its name comes from a shortened
    // hash and the file may hold another list.
    if (std::optional<Booked> recorded = readRecord(recordPath(list)); recorded && sameList(recorded->list, list))
        return recorded;
    // A booking whose record still stands (cut off, or its order not yet
    // saved) has booked the list, or is finished by the next booking.
    for (const QString& path : booking::JournalPaths()) {
        booking::Journal j;
        // Journals of an unbooking are skipped. The first booking journal that lists the same path
        // and digest is returned with pending set, and without a time or an archived copy.
        if (!booking::ReadJournal(path, j) || j.unbook)
            continue;
        for (const booking::BookedList& l : std::as_const(j.lists)) {
            if (!sameList(l, list))
                continue;
            Booked b;
            b.list = l;
            b.orderFile = j.orderFile;
            b.bookingId = j.id;
            b.record = path;
            b.pending = true;
            return b;
        }
    }
    return std::nullopt;
}

namespace {

// Whether `bytes` begin with the booked list `list` and hold more.
bool beginsWith(const QByteArray& bytes, const booking::BookedList& list)
{
    // Needs a known size and strictly more bytes. A file of exactly the booked size is either the
    // same list or a different one, never one that was written on.
    return list.size >= 0 && bytes.size() > list.size && digest::sha256(bytes.left(list.size)) == list.digest;
}

} // namespace

std::optional<Booked> WrittenOn(const QString& file, const QByteArray& bytes)
{
    const QString path = QDir::cleanPath(file);
    const QDir dir(folder());
    // Records are visited in file-name order, and the first one whose path matches and whose
    // booked bytes begin the given content wins.
    for (const QString& name : dir.entryList({Prefix + QStringLiteral("*") + Suffix}, QDir::Files, QDir::Name)) {
        if (const std::optional<Booked> b = readRecord(dir.filePath(name));
            b && QDir::cleanPath(b->list.file) == path && beginsWith(bytes, b->list))
            return b;
    }
    return std::nullopt;
}

QList<Booked> OfOrder(const QString& orderFile)
{
    QList<Booked> found;
    const QDir dir(folder());
    for (const QString& name : dir.entryList({Prefix + QStringLiteral("*") + Suffix}, QDir::Files, QDir::Name)) {
        if (const std::optional<Booked> b = readRecord(dir.filePath(name));
            b && QDir::cleanPath(b->orderFile) == QDir::cleanPath(orderFile))
            found << *b;
    }
    return found;
}

bool NoteArchivedCopy(const booking::BookedList& list, const QString& copy, QString* error)
{
    const QString path = recordPath(list);
    QByteArray bytes;
    QJsonObject o;
    // readRecord first confirms that the record belongs to this list. The file is then read again
    // as raw JSON, so every key it already holds is kept when archivkopie is added.
    if (const std::optional<Booked> b = readRecord(path); b && sameList(b->list, list) &&
                                                          filehandle::readFile(path, bytes) == 0)
        o = QJsonDocument::fromJson(bytes).object();
    if (o.isEmpty()) {
        if (error)
            *error = QStringLiteral("Die verbuchte Liste %1 hat keine Aufzeichnung %2, in der ihre Kopie im Archiv "
                                    "vermerkt werden kann.")
                         .arg(QDir::toNativeSeparators(list.file), QDir::toNativeSeparators(path));
        return false;
    }
    o.insert(QStringLiteral("archivkopie"), copy);
    const atomicfile::WriteResult written =
        atomicfile::replaceShared(path, QJsonDocument(o).toJson(QJsonDocument::Indented));
    if (!written && error)
        *error = QStringLiteral("Die Aufzeichnung der verbuchten Liste %1 kann nicht geschrieben werden: %2")
                     .arg(QDir::toNativeSeparators(list.file), written.reason);
    return written.ok;
}

bool Forget(const booking::BookedList& list, QString* error)
{
    const QString path = recordPath(list);
    // A record that is already gone counts as forgotten; the folder is synced afterwards.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        if (error)
            *error = QStringLiteral("Die Aufzeichnung %1 der verbuchten Liste %2 kann nicht entfernt werden: %3")
                         .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(list.file), reasonOf(errno));
        return false;
    }
    filehandle::syncFolder(folder());
    return true;
}

QStringList Prune()
{
    QStringList notes;
    const QDir dir(folder());
    for (const QString& name : dir.entryList({Prefix + QStringLiteral("*") + Suffix}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        const std::optional<Booked> b = readRecord(path);
        if (!b)
            continue;
        // A folder that cannot be seen now (a share not mounted) says
        // nothing about the list.
        const QFileInfo listFolder(QFileInfo(b->list.file).absolutePath());
        if (!listFolder.isDir() || !listFolder.isReadable() || !listFolder.isExecutable())
            continue;
        QString error;
        const booking::BookedList now = ListOnDisk(b->list.file, &error);
        const bool gone = !QFileInfo::exists(b->list.file);
        // The record is kept when the list still exists but cannot be read (ListOnDisk left its
        // file empty), or when it still has the booked content.
        if (!gone && (now.file.isEmpty() || now.digest == b->list.digest))
            continue;
        // Written on after its booking: the record keeps the list from
        // being booked a second time (see WrittenOn).
        if (!gone && now.size > b->list.size && b->list.size >= 0) {
            QByteArray bytes;
            if (filehandle::readFile(b->list.file, bytes) == 0 && beginsWith(bytes, b->list))
                continue;
        }
        // A record that cannot be removed is silently kept and gets no note.
        if (::unlink(QFile::encodeName(path).constData()) != 0)
            continue;
        notes << QStringLiteral("Die verbuchte Liste %1 (Auftrag %2) steht nicht mehr in ihrem Ordner%3; ihre "
                                "Aufzeichnung %4 wurde entfernt.")
                     .arg(QDir::toNativeSeparators(b->list.file), QFileInfo(b->orderFile).fileName(),
                          gone ? QString() : QStringLiteral(" (dort steht jetzt eine andere Liste)"), name);
    }
    // The folder is synced only when at least one record was removed.
    if (!notes.isEmpty())
        filehandle::syncFolder(folder());
    return notes;
}

} // namespace bookedlists
