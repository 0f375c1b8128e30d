#include "foundation/BookingJournal.h"

#include "foundation/BookedLists.h"

#include "foundation/LibFiles.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableFile.h"
#include "foundation/MasterDataText.h"
#include "foundation/SharedDatabase.h"
#include "foundation/TableMerge.h"
#include "platform/AtomicFile.h"
#include "platform/Dialogs.h"
#include "platform/Digest.h"
#include "platform/FileHandle.h"
#include "platform/ProgramState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace booking {

namespace {

const QString Prefix = QStringLiteral("Buchung-");
const QString Suffix = QStringLiteral(".JNL");
// The record's digest of its own words: of everything else it holds, as
// compact JSON (keys in their order).
const QString DigestKey = QStringLiteral("pruefsumme");

QByteArray digestOf(const QJsonObject& o)
{
    return digest::sha256(QJsonDocument(o).toJson(QJsonDocument::Compact)).toHex();
}

QString reasonOf(int err) { return atomicfile::germanReason(QString::fromLocal8Bit(std::strerror(err))); }

QString folder() { return MasterDataFolder(); }

QJsonArray linesJson(const QStringList& lines)
{
    QJsonArray a;
    for (const QString& l : lines)
        a.append(l);
    return a;
}

QStringList linesOf(const QJsonValue& v)
{
    QStringList l;
    for (const QJsonValue& x : v.toArray())
        l << x.toString();
    return l;
}

QByteArray encode(const Journal& j)
{
    QJsonObject o;
    o[QStringLiteral("id")] = j.id;
    o[QStringLiteral("auftrag")] = j.orderFile;
    o[QStringLiteral("rueckbuchung")] = j.unbook;
    o[QStringLiteral("datenbank")] = j.database;
    o[QStringLiteral("auftragVorher")] = QString::fromLatin1(j.orderBeforeHash.toHex());
    o[QStringLiteral("auftragNachher")] = QString::fromLatin1(j.orderAfter.toBase64());
    o[QStringLiteral("ergebnis")] = linesJson(j.resultAfter);
    QJsonArray tables;
    for (const TableChange& t : j.tables) {
        QJsonObject to;
        to[QStringLiteral("tabelle")] = t.table;
        to[QStringLiteral("vorher")] = QString::fromLatin1(t.beforeHash.toHex());
        to[QStringLiteral("nachher")] = QString::fromLatin1(t.afterHash.toHex());
        to[QStringLiteral("alt")] = linesJson(t.before);
        to[QStringLiteral("neu")] = linesJson(t.after);
        to[QStringLiteral("umschaltung")] = t.switching;
        if (!t.set.isEmpty())
            to[QStringLiteral("satz")] = t.set;
        if (t.settled)
            to[QStringLiteral("abgeglichen")] = true;
        if (!t.unsettled.isEmpty())
            to[QStringLiteral("ungeklaert")] = linesJson(t.unsettled);
        if (t.decided) {
            to[QStringLiteral("entschieden")] = true;
            to[QStringLiteral("nachgetragen")] = linesJson(t.booked);
            to[QStringLiteral("vorgefunden")] = linesJson(t.found);
            to[QStringLiteral("offen")] = linesJson(t.open);
        }
        tables.append(to);
    }
    o[QStringLiteral("tabellen")] = tables;
    if (!j.from.isEmpty()) {
        QJsonArray from;
        for (const filehandle::Writers& w : j.from) {
            QJsonObject wo;
            wo[QStringLiteral("benutzer")] = qint64(w.owner);
            if (!w.ownerWrites)
                wo[QStringLiteral("benutzerSchreibt")] = false;
            if (w.group)
                wo[QStringLiteral("gruppe")] = qint64(w.gid);
            wo[QStringLiteral("alle")] = w.everyone;
            QJsonArray users, groups;
            for (const unsigned uid : w.users)
                users.append(qint64(uid));
            for (const unsigned gid : w.groups)
                groups.append(qint64(gid));
            if (!users.isEmpty())
                wo[QStringLiteral("weitereBenutzer")] = users;
            if (!groups.isEmpty())
                wo[QStringLiteral("weitereGruppen")] = groups;
            from.append(wo);
        }
        o[QStringLiteral("von")] = from;
    }
    if (!j.bookedAt.isEmpty())
        o[QStringLiteral("gebuchtAls")] = j.bookedAt;
    if (j.heldRunning)
        o[QStringLiteral("gehaltenBeimBuchen")] = true;
    if (!j.lists.isEmpty()) {
        QJsonArray lists;
        for (const BookedList& l : j.lists) {
            QJsonObject lo{{QStringLiteral("datei"), l.file},
                           {QStringLiteral("digest"), QString::fromLatin1(l.digest.toHex())}};
            if (l.size >= 0)
                lo[QStringLiteral("groesse")] = l.size;
            lists.append(lo);
        }
        o[QStringLiteral("listen")] = lists;
    }
    o[DigestKey] = QString::fromLatin1(digestOf(o));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool decode(const QByteArray& bytes, Journal& j)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    QJsonObject o = doc.object();
    // A record whose words are not those its digest was made of (a figure or
    // a line changed in place, a line taken out) is damaged: nothing of it is
    // applied. A record without a digest is one of a program that wrote none.
    if (o.contains(DigestKey)) {
        const QByteArray recorded = o.take(DigestKey).toString().toLatin1();
        if (recorded != digestOf(o))
            return false;
    }
    j.id = o.value(QStringLiteral("id")).toString();
    j.orderFile = o.value(QStringLiteral("auftrag")).toString();
    j.unbook = o.value(QStringLiteral("rueckbuchung")).toBool();
    j.database = o.value(QStringLiteral("datenbank")).toBool();
    j.orderBeforeHash = QByteArray::fromHex(o.value(QStringLiteral("auftragVorher")).toString().toLatin1());
    j.orderAfter = QByteArray::fromBase64(o.value(QStringLiteral("auftragNachher")).toString().toLatin1());
    j.resultAfter = linesOf(o.value(QStringLiteral("ergebnis")));
    j.bookedAt = o.value(QStringLiteral("gebuchtAls")).toString();
    j.heldRunning = o.value(QStringLiteral("gehaltenBeimBuchen")).toBool(false);
    j.tables.clear();
    for (const QJsonValue& v : o.value(QStringLiteral("tabellen")).toArray()) {
        const QJsonObject to = v.toObject();
        TableChange t;
        t.table = to.value(QStringLiteral("tabelle")).toString();
        t.beforeHash = QByteArray::fromHex(to.value(QStringLiteral("vorher")).toString().toLatin1());
        t.afterHash = QByteArray::fromHex(to.value(QStringLiteral("nachher")).toString().toLatin1());
        t.before = linesOf(to.value(QStringLiteral("alt")));
        t.after = linesOf(to.value(QStringLiteral("neu")));
        t.switching = to.value(QStringLiteral("umschaltung")).toBool(true);
        t.set = to.value(QStringLiteral("satz")).toString();
        t.settled = to.value(QStringLiteral("abgeglichen")).toBool(false);
        t.unsettled = linesOf(to.value(QStringLiteral("ungeklaert")));
        t.decided = to.value(QStringLiteral("entschieden")).toBool(false);
        t.booked = linesOf(to.value(QStringLiteral("nachgetragen")));
        t.found = linesOf(to.value(QStringLiteral("vorgefunden")));
        t.open = linesOf(to.value(QStringLiteral("offen")));
        j.tables.append(t);
    }
    j.from.clear();
    for (const QJsonValue& v : o.value(QStringLiteral("von")).toArray()) {
        const QJsonObject wo = v.toObject();
        filehandle::Writers w;
        // A user the record names but does not say: as anyone at all.
        w.owner = unsigned(wo.value(QStringLiteral("benutzer")).toInteger(-1));
        w.ownerWrites = wo.value(QStringLiteral("benutzerSchreibt")).toBool(true);
        w.group = wo.contains(QStringLiteral("gruppe"));
        w.gid = unsigned(wo.value(QStringLiteral("gruppe")).toInteger(-1));
        w.everyone = wo.value(QStringLiteral("alle")).toBool(true);
        for (const QJsonValue& uid : wo.value(QStringLiteral("weitereBenutzer")).toArray())
            w.users.push_back(unsigned(uid.toInteger(-1)));
        for (const QJsonValue& gid : wo.value(QStringLiteral("weitereGruppen")).toArray())
            w.groups.push_back(unsigned(gid.toInteger(-1)));
        j.from.append(w);
    }
    // A record of a program that books no lists has none.
    j.lists.clear();
    for (const QJsonValue& v : o.value(QStringLiteral("listen")).toArray()) {
        const QJsonObject lo = v.toObject();
        BookedList l{lo.value(QStringLiteral("datei")).toString(),
                     QByteArray::fromHex(lo.value(QStringLiteral("digest")).toString().toLatin1()),
                     lo.value(QStringLiteral("groesse")).toInteger(-1)};
        if (!l.file.isEmpty() && !l.digest.isEmpty())
            j.lists.append(l);
    }
    return !j.id.isEmpty();
}

QString tablePath(const QString& table)
{
    const QString wanted = QDir(folder()).filePath(table + QStringLiteral(".DAT"));
    const QString found = FindFileNoCase(wanted);
    return found.isEmpty() ? wanted : found;
}

// Puts the interrupted sets of every folder the booking's tables are
// written in in order (see TableFileFolder), the data folder first.
atomicfile::FinishedSets finishTableSets()
{
    atomicfile::FinishedSets all;
    for (const QString& f : TableFileFolders(BookingTables())) {
        const atomicfile::FinishedSets sets = atomicfile::finishInterruptedSets(f);
        all.notes << sets.notes;
        all.errors << sets.errors;
        all.kept << sets.kept;
    }
    return all;
}

QByteArray readFile(const QString& path, bool* ok = nullptr)
{
    // A link another user planted at the name is not read through.
    QFile f;
    const int error = filehandle::openToRead(f, path);
    if (ok)
        *ok = error == 0 || error == ENOENT;
    return error == 0 ? f.readAll() : QByteArray();
}

QString shortName(const QString& path) { return QFileInfo(path).fileName(); }

// The lines of the file of the text table `table` as it is now, checked
// before anything is taken from them (mastertable::fileLines): a damaged
// file is refused, naming the file and the line, and nothing is written
// over it.
bool tableFileLines(const QString& table, const QByteArray& bytes, const QString& path, QStringList& lines,
                    QString* error)
{
    return mastertable::fileLines(bytes, path, int(TDatenBank::DatColumnNames(table).size()), lines, error);
}

// The temporary a record is written under before it takes its name.
QString temporaryOf(const QString& path)
{
    return QFileInfo(path).dir().filePath(QStringLiteral(".") + QFileInfo(path).fileName() + QStringLiteral(".neu"));
}

const QString TemporaryPattern = QStringLiteral(".") + Prefix + QStringLiteral("*") + Suffix + QStringLiteral(".neu");

QStringList leftoverPaths()
{
    QStringList paths;
    const QDir dir(folder());
    for (const QString& name : dir.entryList({TemporaryPattern}, QDir::Files | QDir::Hidden | QDir::System))
        paths << dir.filePath(name);
    return paths;
}

// True when another open of the file holds a lock on it (a running program).
bool heldElsewhere(int fd)
{
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0)
        return true; // cannot tell: taken as held
    return l.l_type != F_UNLCK;
}

// Whether `name` of the open folder `folder` is the file open as `fd`.
bool sameNamedFile(int fd, int folder, const QString& name)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 &&
           ::fstatat(folder, QFile::encodeName(name).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_ino == named.st_ino && open.st_dev == named.st_dev;
}

// A temporary no program holds is what a write cut off left: it never took
// its record's name, so nothing of its booking happened. It is looked at
// and removed in its folder as held; a link or anything else that is no
// plain file at its name is no write of a record and goes as it is, never
// opened through.
void removeIfLeftOver(const QString& path)
{
    atomicfile::FolderHold held;
    if (held.take(QFileInfo(path).absolutePath()) != 0)
        return;
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    struct stat st {};
    if (::fstatat(held.handle(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISREG(st.st_mode)) {
        atomicfile::removeInFolder(path);
        return;
    }
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(held.handle(), name.constData(), O_RDWR | flags);
    bool free = false;
    if (fd >= 0) {
        free = filehandle::lockWhole(fd, true) == filehandle::Lock::Taken;
    } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
        fd = ::openat(held.handle(), name.constData(), O_RDONLY | flags);
        free = fd >= 0 && !heldElsewhere(fd);
    }
    if (free && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        atomicfile::removeInFolder(path, fd);
    if (fd >= 0)
        ::close(fd);
}

// Brings one table's file to the state the booking meant, as far as the
// table lets it be told (DecideTable), and says how each record was
// decided in `decision` (decided, booked, found, open): the records it
// cannot be told of are left as they are and described in `open`. False
// with the reason when the table could not be read or written.
bool finishTable(const TableChange& change, QString* error, QString* note, TableChange* decision)
{
    const auto decide = [&](const TableFate& fate) {
        decision->decided = true;
        decision->booked = fate.brought;
        decision->found = fate.already;
        decision->open = fate.unsure;
    };
    const QString path = tablePath(change.table);
    // A program that takes no lock (a text editor) may save the table while
    // it is merged: the merge is made again on the file as it is then.
    for (int attempt = 1;; ++attempt) {
        QByteArray bytes;
        atomicfile::FileIdentity read;
        QString reason;
        if (!atomicfile::readIdentified(path, bytes, read, &reason, !change.beforeHash.isEmpty())) {
            *error = filehandle::aboutFile(QStringLiteral("%1 kann nicht gelesen werden: %2"), path, reason);
            return false;
        }
        // A table that was there when the booking read it and is gone now
        // has lost more than the booking's records: they alone are no table.
        if (!change.beforeHash.isEmpty() && !read.exists) {
            *error = QStringLiteral("die Tabelle %1 fehlt im Datenordner").arg(shortName(path));
            return false;
        }
        const QByteArray now = digest::sha256(bytes);
        if (now == change.afterHash && change.unsettled.isEmpty()) {
            // Written before the booking was cut off.
            TableFate whole;
            whole.already = tablemerge::keysOf({change.before, change.after}, tablemerge::columnsOf(change.table));
            decide(whole);
            return true;
        }
        const bool changedMeanwhile = now != change.beforeHash;
        QStringList current;
        if (!tableFileLines(change.table, bytes, path, current, error))
            return false;
        // A table the finishing brings in itself that still holds what it
        // read: its own write of the booking never came.
        TableChange judged = change;
        if (change.settled && now == change.beforeHash)
            judged.switching = false;
        const TableFate fate = DecideTable(judged, current);
        if (fate.brought.isEmpty() && fate.shortages.isEmpty()) {
            decide(fate);
            return true; // nothing of it is missing that can be brought in
        }
        const atomicfile::WriteResult written =
            atomicfile::replaceShared(path, mastertable::fileBytes(fate.lines), &read);
        for (const QString& n : written.notes)
            if (note)
                *note += QLatin1Char(' ') + n;
        if (written.changed && attempt < atomicfile::kReplaceAttempts)
            continue;
        if (!written) {
            *error = written.changed
                         ? QStringLiteral("%1 wurde beim Nachtragen der Buchung %2-mal von einem anderen Programm "
                                          "geändert")
                               .arg(shortName(path))
                               .arg(atomicfile::kReplaceAttempts)
                         : written.message;
            return false;
        }
        decide(fate);
        if (!fate.shortages.isEmpty() && note)
            *note += QStringLiteral(" %1: Bestand reicht nicht mehr, auf 0 gesetzt bei %2.")
                         .arg(shortName(path), fate.shortages.join(QStringLiteral(", ")));
        if (changedMeanwhile && note)
            *note += QStringLiteral(" %1 war inzwischen von einem anderen Programm geändert worden; "
                                    "nur die noch fehlenden Datensätze wurden nachgetragen.")
                         .arg(shortName(path));
        return true;
    }
}

} // namespace

const QStringList& BookingTables()
{
    static const QStringList tables{QStringLiteral("Artikel"), QStringLiteral("Platten"), QStringLiteral("Rest"),
                                    QStringLiteral("Stangen")};
    return tables;
}

namespace {

// A record as its fields, trailing empty ones left out.
QString recordText(QString line)
{
    while (line.endsWith(QLatin1Char('|')))
        line.chop(1);
    return line;
}

// Whether the record `key` that holds the booked stock in `current` shows
// that the booking's file was read: a record the booking added (a new
// remnant under the next free ID) does so only as a whole - another program
// may have added one of its own under the same key.
bool showsBooking(const TableChange& change, const QStringList& current, const QString& key,
                  const tablemerge::Columns& columns)
{
    const auto keyOf = [&](const QString& line) {
        const QStringList k = tablemerge::keysOf({{line}, {}}, columns);
        return k.isEmpty() ? QString() : k.first();
    };
    for (const QString& line : change.before)
        if (keyOf(line) == key)
            return true;
    for (const QString& added : change.after) {
        if (keyOf(added) != key)
            continue;
        return std::any_of(current.cbegin(), current.cend(),
                           [&](const QString& line) { return recordText(line) == recordText(added); });
    }
    return true;
}

} // namespace

TableFate DecideTable(const TableChange& change, const QStringList& current)
{
    const tablemerge::Columns columns = tablemerge::columnsOf(change.table);
    TableFate out;
    out.unsure = change.unsettled;
    if (!change.switching) {
        // Nothing of the booking is in a save made from the table as the
        // booking read it: its records go in as differences.
        const tablemerge::Result merged = tablemerge::merge(change.before, change.after, current, columns);
        out.lines = merged.lines;
        out.shortages = merged.shortages;
        const QStringList present = tablemerge::keysOf({current, {}}, columns);
        for (const QString& key : merged.conflicts)
            out.unsure << QStringLiteral("%1.DAT, Datensatz %2%3, die Buchung ist dort nicht eingetragen")
                              .arg(change.table, key,
                                   present.contains(key)
                                       ? QStringLiteral(": von einem anderen Programm anders geändert als von der "
                                                        "Buchung")
                                       : QStringLiteral(" (fehlt in der Datei)"));
        out.brought = tablemerge::keysOf(tablemerge::changedRecords(current, merged.lines, columns), columns);
        out.fate = Fate::NotHappened;
        return out;
    }
    // The booking's file may have stood at the name: a save found there may
    // have been read from the booked table. Such a save is judged as a whole
    // by the booking's records in it, never record by record: a record that
    // holds the stock read may be one the other program set there (a
    // delivery of exactly the booked amount), as one holding the booked
    // stock may be (a withdrawal of exactly that amount from the table as
    // read). So one record alone tells nothing, nor do as many records one
    // way as the other: the records holding the booked stock tell that the
    // save was read from the booked table only where they are two at least
    // and more than those holding the stock read, and the other way round.
    // A record the booking added that stands in the save whole tells it by
    // itself.
    const tablemerge::Applied applied = tablemerge::applyChange({change.before, change.after}, current, columns);
    const auto keyOf = [&](const QString& line) {
        const QStringList k = tablemerge::keysOf({{line}, {}}, columns);
        return k.isEmpty() ? QString() : k.first();
    };
    QStringList read;
    for (const QString& line : change.before)
        read << keyOf(line);
    int asBooked = 0;
    QStringList othersUnderItsKey;
    for (const QString& key : applied.already) {
        if (!showsBooking(change, current, key, columns))
            othersUnderItsKey << key;
        else
            asBooked += read.contains(key) ? 1 : 2;
    }
    const int asRead = int(applied.applied.size());
    if (asBooked > asRead && asBooked >= 2) {
        // Read from the booked table: the booking is in it whole. A record
        // holding the stock read, or neither, holds the other program's
        // change on top of the booking and stays as it saved it.
        out.lines = current;
        out.already = tablemerge::keysOf({change.before, change.after}, columns);
        out.fate = out.unsure.isEmpty() ? Fate::Happened : Fate::CannotKnow;
        return out;
    }
    if (asRead > asBooked && asRead >= 2) {
        // Read without the booking, which goes in as differences (a record
        // the other program changed keeps that change).
        TableChange unswitched = change;
        unswitched.switching = false;
        TableFate merged = DecideTable(unswitched, current);
        if (!merged.unsure.isEmpty())
            merged.fate = Fate::CannotKnow;
        return merged;
    }
    // Nothing to tell by: the records that hold neither (their stock
    // changed, or the record removed), and those whose values alone would
    // have to decide, each named with what was read, booked and found.
    out.lines = current;
    for (const tablemerge::Unsure& u : applied.judged)
        if (!othersUnderItsKey.contains(u.key))
            out.unsure << tablemerge::describe(change.table, u);
    for (const tablemerge::Unsure& u : applied.unsure)
        out.unsure << tablemerge::describe(change.table, u);
    for (const QString& key : std::as_const(othersUnderItsKey))
        out.unsure << QStringLiteral("%1.DAT, Datensatz %2: dort steht ein anderer Datensatz als der, den die Buchung "
                                     "angelegt hat")
                          .arg(change.table, key);
    out.fate = out.unsure.isEmpty() ? Fate::Happened : Fate::CannotKnow;
    return out;
}

TableFate TakeOutOfSave(const TableChange& change, const QStringList& current)
{
    TableChange shown = change;
    shown.switching = true;
    shown.unsettled.clear();
    const TableFate fate = DecideTable(shown, current);
    TableFate out;
    out.fate = fate.fate;
    out.lines = current;
    if (fate.fate == Fate::CannotKnow) {
        out.unsure = fate.unsure;
        return out;
    }
    if (fate.fate == Fate::NotHappened)
        return out; // read without the booking: nothing of it is there
    // Read from the booked table: the booking comes out as differences, the
    // other program's changes stay.
    TableChange back;
    back.table = change.table;
    back.before = change.after;
    back.after = change.before;
    back.switching = false;
    const TableFate taken = DecideTable(back, current);
    out.lines = taken.lines;
    out.brought = taken.brought;
    out.unsure = taken.unsure;
    out.shortages = taken.shortages;
    return out;
}

QString NewBookingId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QByteArray FileDigest(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    return digest::sha256(readFile(path));
}

// ---- this program's record --------------------------------------------------------

JournalFile::~JournalFile() { Release(); }

void JournalFile::Release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    folder_.release();
}

bool JournalFile::Write(const Journal& journal, QString* error)
{
    const QString path = journal.path.isEmpty() ? QDir(folder()).filePath(Prefix + journal.id + Suffix) : journal.path;
    const QString temporary = temporaryOf(path);
    const QString name = shortName(temporary);
    int fd = -1;
    auto fail = [&](int err, const QString& why = QString()) {
        if (fd >= 0) {
            atomicfile::removeInFolder(temporary, fd);
            ::close(fd);
        }
        if (error)
            *error = QStringLiteral("Buchungsprotokoll %1 kann nicht geschrieben werden: %2")
                         .arg(shortName(path), why.isEmpty() ? reasonOf(err) : why);
        return false;
    };
    if (!folder_.held()) {
        QString why;
        if (const int held = folder_.take(QFileInfo(path).absolutePath(), &why); held != 0)
            return fail(held, why);
    }
    // Locked before it is written and before it takes its name: no one may
    // take it for a leftover or for the record of a booking that was cut off.
    for (int attempt = 0;; ++attempt) {
        // Whoever uses the folder next must be able to read the record and
        // finish the booking, whatever this user's umask; only this user
        // may change what it says.
        const int made = filehandle::createForEveryoneAt(folder_.handle(), name, &fd, filehandle::kRecord);
        if (made == EEXIST && attempt < 100) {
            removeIfLeftOver(temporary);
            ::usleep(10000);
            continue;
        }
        if (made != 0)
            return fail(made);
        const filehandle::Lock lock = filehandle::lockWhole(fd, true);
        if (lock == filehandle::Lock::Unavailable)
            return fail(errno);
        struct stat st {};
        if (lock == filehandle::Lock::Taken && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
            break;
        // Taken for a leftover by someone clearing the folder that moment.
        ::close(fd);
        fd = -1;
        if (attempt >= 100)
            return fail(EAGAIN);
        ::usleep(10000);
    }
    if (const int err = filehandle::writeAll(fd, encode(journal)); err != 0)
        return fail(err);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (const int err = atomicfile::renameInFolder(temporary, path); err != 0)
        return fail(err);
    if (const int err = filehandle::syncFolderAt(folder_.handle()); err != 0)
        return fail(err);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    path_ = path;
    return true;
}

bool JournalFile::Remove(QString* error)
{
    if (path_.isEmpty())
        return true;
    // The record held, in the folder it lies in: another file put at its
    // name stays.
    if (const int err = atomicfile::removeInFolder(path_, fd_); err != 0 && err != ENOENT) {
        if (error)
            *error = QStringLiteral("Buchungsprotokoll %1 kann nicht entfernt werden: %2").arg(shortName(path_), reasonOf(err));
        return false;
    }
    if (folder_.held())
        filehandle::syncFolderAt(folder_.handle());
    Release();
    path_.clear();
    return true;
}

// ---- records found -------------------------------------------------------------------

namespace {

// A record set aside for the user to decide: ".pruefen" after its name.
const QString CheckSuffix = QStringLiteral(".pruefen");

QStringList heldPaths()
{
    QStringList paths;
    const QDir dir(folder());
    for (const QString& name : dir.entryList({Prefix + QStringLiteral("*") + Suffix + CheckSuffix}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

} // namespace

QStringList JournalPaths()
{
    QStringList paths;
    const QDir dir(folder());
    for (const QString& name : dir.entryList({Prefix + QStringLiteral("*") + Suffix}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

bool ReadJournal(const QString& path, Journal& journal)
{
    QByteArray bytes;
    if (filehandle::readFile(path, bytes) != 0 || !decode(bytes, journal))
        return false;
    journal.path = path;
    return true;
}

bool InterruptedBookingsWaiting()
{
    return !JournalPaths().isEmpty() || !leftoverPaths().isEmpty() || !heldPaths().isEmpty();
}

bool BlocksOrder(const Finished& f, const QString& orderFile)
{
    return f.blocked && (f.journal.orderFile.isEmpty() || QDir::cleanPath(f.journal.orderFile) == QDir::cleanPath(orderFile));
}

bool BlocksTable(const Finished& f, const QString& table)
{
    return f.blocked && f.tablesLeft.contains(table, Qt::CaseInsensitive);
}

std::function<void(const QString&)>& RecoveryNoticeSink()
{
    static std::function<void(const QString&)> sink = [](const QString& text) {
        if (!Program().BatchRunning)
            platform::showNotice(text, platform::Icon::Warning);
    };
    return sink;
}

bool FirstTelling(const QString& note)
{
    static QStringList told;
    if (note.isEmpty() || told.contains(note))
        return false;
    told << note;
    return true;
}

// A record found in the folder, locked by this program while it is finished.
class Recovery {
public:
    explicit Recovery(const QString& path) : path_(path) {}
    enum class Taking {
        Taken,   // locked by this program, to be finished
        Busy,    // another program holds it (its booking runs, or it finishes it), or it has gone
        Blocked, // no program holds it, but this one cannot finish it (Reason())
    };
    Taking Take()
    {
        // Looked for in its folder as held: what is done with it later is
        // done there.
        if (const int held = file_.folder_.take(QFileInfo(path_).absolutePath(), &reason_); held != 0) {
            reason_ = QStringLiteral("Buchungsprotokoll %1 kann nicht gelesen werden: %2")
                          .arg(shortName(path_), reason_.isEmpty() ? reasonOf(held) : reason_);
            return Taking::Blocked;
        }
        const int folder = file_.folder_.handle();
        const QString name = shortName(path_);
        // The record itself, never a link planted at its name (that one is
        // no record: read as none, it is put aside).
        int opened = filehandle::openPlainAt(folder, name, filehandle::Open::Write, filehandle::Missing::Fail, &file_.fd_);
        if (opened == ELOOP || opened == ENXIO || opened == EISDIR) {
            file_.fd_ = -1;
            file_.path_ = path_;
            journal_.path = path_;
            return Taking::Taken;
        }
        // A record of another user is finished within that user's rights:
        // read, never written in place.
        if (opened == EACCES || opened == EPERM || opened == EROFS)
            opened = filehandle::openPlainAt(folder, name, filehandle::Open::Read, filehandle::Missing::Fail, &file_.fd_);
        if (opened != 0) {
            file_.fd_ = -1;
            if (opened == ENOENT)
                return Taking::Busy;
            reason_ = QStringLiteral("Buchungsprotokoll %1 kann nicht gelesen werden: %2")
                          .arg(shortName(path_), reasonOf(opened));
            return Taking::Blocked;
        }
        switch (filehandle::lockToFinish(file_.fd_)) {
        case filehandle::Lock::Taken:
            break;
        case filehandle::Lock::Held:
            file_.Release();
            return Taking::Busy;
        case filehandle::Lock::Unavailable:
            reason_ = QStringLiteral("Buchungsprotokoll %1 kann nicht gesperrt werden: %2")
                          .arg(shortName(path_), reasonOf(errno));
            file_.Release();
            return Taking::Blocked;
        }
        // Still the record under that name (not removed by the one that
        // held it a moment ago)?
        if (!sameNamedFile(file_.fd_, folder, name)) {
            file_.Release();
            return Taking::Busy;
        }
        file_.path_ = path_;
        QByteArray bytes;
        valid_ = filehandle::readAll(file_.fd_, bytes) == 0 && decode(bytes, journal_);
        journal_.path = path_;
        // The users who could have written it, and those it came from: it
        // directs only what each of them could do. Written anew by this
        // program, it keeps saying so.
        const filehandle::Writers writers = filehandle::writersOf(file_.fd_);
        if (!filehandle::onlyRunningUser(writers))
            journal_.from << writers;
        return Taking::Taken;
    }
    bool Valid() const { return valid_; }
    QString Reason() const { return reason_; }
    Journal& journal() { return journal_; }
    JournalFile& file() { return file_; }
    // The record was renamed (set aside) while it is held.
    void Moved(const QString& to)
    {
        path_ = to;
        file_.path_ = to;
        journal_.path = to;
    }

private:
    QString path_;
    JournalFile file_;
    Journal journal_;
    bool valid_ = false;
    QString reason_;
};

namespace {

// Whether the writers of a record could have written `path` themselves:
// written into it or replaced it (made it, where it is not there).
bool writersMayWrite(const QList<filehandle::Writers>& all, const QString& path)
{
    for (const filehandle::Writers& writers : all) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
            filehandle::writersMay(writers, path, filehandle::Access::Write))
            continue;
        if (!filehandle::writersMayReplace(writers, path))
            return false;
    }
    return true;
}

// Why a record found in the data folder is not acted on, or empty when it
// may be. A record is data that any user of the folder may have put there,
// so it does only what every user who could have written it could have
// done: its tables are the booking's tables of this folder, which those
// users could write; its order is a plain file (the finishing never makes
// one) that they could have written themselves. What another program did
// to a table after the booking was cut off is no reason: each record of the
// booking is decided by the table as it is (DecideTable).
QString refusedRecord(const Journal& j)
{
    for (const TableChange& t : j.tables)
        if (!BookingTables().contains(t.table))
            return QStringLiteral("es nennt die Tabelle \"%1\", die keine Buchung schreibt").arg(t.table);
    const QString order = j.orderFile;
    if (order.isEmpty() || !QDir::isAbsolutePath(order) || QDir::cleanPath(order) != order)
        return QStringLiteral("es nennt keinen vollständigen Auftragsdateinamen (\"%1\")").arg(order);
    struct stat st {};
    const bool there = ::lstat(QFile::encodeName(order).constData(), &st) == 0;
    if (there && !S_ISREG(st.st_mode))
        return QStringLiteral("unter dem Namen der Auftragsdatei %1 steht keine gewöhnliche Datei")
            .arg(QDir::toNativeSeparators(order));
    // The free name a finishing chose for the order beside the name it was
    // booked at lies in that name's folder.
    if (!j.bookedAt.isEmpty() &&
        (!QDir::isAbsolutePath(j.bookedAt) || QDir::cleanPath(j.bookedAt) != j.bookedAt ||
         QFileInfo(j.bookedAt).absolutePath() != QFileInfo(order).absolutePath()))
        return QStringLiteral("es nennt die Auftragsdatei %1 nicht neben %2")
            .arg(QDir::toNativeSeparators(order), QDir::toNativeSeparators(j.bookedAt));
    if (j.from.isEmpty())
        return {}; // the running user's own
    if (!there && j.bookedAt.isEmpty())
        return QStringLiteral("es kann von einem anderen Benutzer geschrieben sein, und die Auftragsdatei %1 ist nicht "
                              "vorhanden; es bleibt für diesen Benutzer liegen")
            .arg(QDir::toNativeSeparators(order));
    if (!writersMayWrite(j.from, order))
        return QStringLiteral("es kann von einem anderen Benutzer geschrieben sein, der die Auftragsdatei %1 nicht "
                              "schreiben darf; es bleibt für diesen Benutzer liegen")
            .arg(QDir::toNativeSeparators(order));
    if (!j.database)
        for (const TableChange& t : j.tables)
            if (!writersMayWrite(j.from, tablePath(t.table)))
                return QStringLiteral("es kann von einem anderen Benutzer geschrieben sein, der %1 nicht schreiben "
                                      "darf; es bleibt für diesen Benutzer liegen")
                    .arg(QDir::toNativeSeparators(tablePath(t.table)));
    return {};
}

QStringList tableNames(const QList<TableChange>& tables)
{
    QStringList names;
    for (const TableChange& t : tables)
        names << t.table;
    return names;
}

// A record that cannot be finished now: what it holds up, and why.
Finished blockedBy(const Journal& j, bool known, const QStringList& tablesLeft, const QString& reason)
{
    Finished f;
    f.journal = j;
    f.blocked = true;
    if (!known)
        f.journal.orderFile.clear();
    // On a database no booking writes text tables: none is held up.
    f.tablesLeft = known || Program().DatabaseMode ? tablesLeft : BookingTables();
    const QString what = j.unbook ? QStringLiteral("Rückbuchung") : QStringLiteral("Buchung");
    QStringList files;
    for (const QString& t : std::as_const(f.tablesLeft))
        files << t + QStringLiteral(".DAT");
    f.note = known ? QStringLiteral("Die unterbrochene %1 des Auftrags %2 kann nicht abgeschlossen werden: %3.")
                         .arg(what, shortName(j.orderFile), reason)
                   : QStringLiteral("Eine unterbrochene Buchung kann nicht abgeschlossen werden: %1.").arg(reason);
    const QString orders = known ? QStringLiteral("wird dieser Auftrag nicht gebucht") : QStringLiteral("wird kein Auftrag gebucht");
    f.note += files.isEmpty() ? QStringLiteral(" Bis dahin %1.").arg(orders)
                              : QStringLiteral(" Bis dahin %1 und %2 %3 nicht geschrieben.")
                                    .arg(orders, files.join(QStringLiteral(", ")),
                                         files.size() == 1 ? QStringLiteral("wird") : QStringLiteral("werden"));
    return f;
}

QString idOfRecord(const QString& path)
{
    QString name = shortName(path);
    if (name.endsWith(CheckSuffix))
        name.chop(CheckSuffix.size());
    return name.mid(Prefix.size(), name.size() - Prefix.size() - Suffix.size());
}

// The ID written inside a record that cannot be read whole, where what is
// left still holds it.
QString idOfDamaged(const QByteArray& bytes)
{
    static const QRegularExpression entry(QStringLiteral("\"id\"\\s*:\\s*\"([0-9A-Za-z-]{1,64})\""));
    return entry.match(QString::fromUtf8(bytes)).captured(1);
}

// A record that cannot be read names its booking's ID in its own name; its
// order file is its first entry, still there when only its end is lost.
QString orderOfDamaged(const QByteArray& bytes)
{
    static const QRegularExpression entry(QStringLiteral("\"auftrag\"\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*\")"));
    const QRegularExpressionMatch m = entry.match(QString::fromUtf8(bytes));
    if (!m.hasMatch())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + m.captured(1).toUtf8() + "]");
    const QString order = doc.isArray() ? doc.array().at(0).toString() : QString();
    return QFileInfo(order).isAbsolute() ? QDir::cleanPath(order) : QString();
}

QString kindOf(bool unbook) { return unbook ? DatabaseBooking::Unbook : DatabaseBooking::Book; }

// The record of a booking the database holds, made from its row there: the
// database keeps what the order is to become with the stock.
Journal journalOfRow(const DatabaseBooking& row, const QString& path)
{
    Journal j;
    j.id = row.id;
    j.orderFile = QDir::cleanPath(row.orderFile);
    j.unbook = row.kind == DatabaseBooking::Unbook;
    j.database = true;
    j.orderBeforeHash = row.orderBeforeHash;
    j.orderAfter = row.orderAfter;
    j.resultAfter = row.resultAfter;
    j.path = path;
    return j;
}

// The booking mark of an order file's bytes (the line after the second
// line "---" that ends the extra items) and its result (every line after
// the settings line that follows the mark); found false without that line.
struct MarkAndResult {
    bool found = false;
    QByteArray mark;
    QList<QByteArray> result;
};

MarkAndResult markAndResult(const QByteArray& bytes)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = QString::fromLatin1(bytes).split(lineEnd);
    MarkAndResult m;
    int marks = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i) != QLatin1String("\"---\"") || ++marks != 2)
            continue;
        m.found = i + 1 < lines.size();
        m.mark = lines.value(i + 1).toLatin1();
        for (qsizetype k = i + 3; k < lines.size(); ++k)
            m.result << lines.at(k).toLatin1();
        while (!m.result.isEmpty() && m.result.last().isEmpty())
            m.result.removeLast();
        break;
    }
    return m;
}

// The order file holds the booking as its program meant it: marked the
// booking's way, with the booking's result - saved so by that program,
// with other changes of its worker besides.
bool orderHoldsBooking(const QByteArray& bytes, const Journal& j)
{
    const MarkAndResult file = markAndResult(bytes);
    const MarkAndResult meant = markAndResult(j.orderAfter);
    return file.found && meant.found && file.mark.startsWith('V') == meant.mark.startsWith('V') &&
           file.result == meant.result;
}

// Whether an order file says it is booked (its header's booked state).
bool orderMarkedBooked(const QString& orderFile)
{
    const QString text = QString::fromLatin1(readFile(orderFile));
    return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))).contains(QStringLiteral("Verbucht"));
}

// A record of a database booking whose own words cannot be trusted - its
// ID inside is not the one of its name, the database's row of its ID is
// for another order or the other way, or it is cut off - is decided by the
// database, never by what it says of its order: every ID it may stand for
// (`ids`) is claimed where the database does not hold it (so it can never
// commit any more), and the bookings it may stand for are the rows of those
// IDs and the last booking of the order it names (`named`, when it still
// names one). Of those, a booking the database holds whose order does not
// show it yet is the one left to finish (Happened, `row`: the order is
// marked from the row). None: nothing of it is left to do (NotHappened;
// `row` is the named order's last booking, if any, and `own` says whether
// the database holds a booking of its IDs at all). More than one, or a
// database that cannot say: CannotKnow, with the reason.
struct DatabaseFate {
    Fate fate = Fate::CannotKnow;
    QString reason;
    DatabaseBooking row;
    bool own = false;
};

DatabaseFate decideByDatabase(const QStringList& ids, const QString& named)
{
    DatabaseFate d;
    QStringList claimed;
    QStringList orders;
    if (!named.isEmpty())
        orders << QDir::cleanPath(named);
    for (const QString& id : ids) {
        if (id.isEmpty() || claimed.contains(id))
            continue;
        claimed << id;
        DatabaseBooking row;
        QString why;
        const Fate fate = DecideDatabaseBooking(id, QString(), QString(), &row, &why);
        if (fate == Fate::CannotKnow) {
            d.reason = why;
            return d;
        }
        if (fate != Fate::Happened)
            continue;
        d.own = true;
        if (QFileInfo(row.orderFile).isAbsolute() && !orders.contains(QDir::cleanPath(row.orderFile)))
            orders << QDir::cleanPath(row.orderFile);
    }
    QList<DatabaseBooking> open;
    for (const QString& order : std::as_const(orders)) {
        DatabaseBooking last;
        QString why;
        const Fate fate = DecideOrderBooking(claimed, order, orderMarkedBooked(order), &last, &why);
        if (fate == Fate::CannotKnow) {
            d.reason = why;
            d.row = last;
            return d;
        }
        if (!named.isEmpty() && order == QDir::cleanPath(named))
            d.row = last;
        // A booking of another order is this record's only by its ID.
        const bool mine = claimed.contains(last.id) || (!named.isEmpty() && order == QDir::cleanPath(named));
        if (fate == Fate::Happened && mine &&
            std::none_of(open.cbegin(), open.cend(), [&](const DatabaseBooking& b) { return b.id == last.id; }))
            open << last;
    }
    if (open.size() > 1) {
        QStringList which;
        for (const DatabaseBooking& b : std::as_const(open))
            which << QStringLiteral("%1 des Auftrags %2").arg(b.id, QFileInfo(b.orderFile).fileName());
        d.reason = QStringLiteral("es kann für mehrere Buchungen stehen, die die Datenbank enthält und deren Aufträge "
                                  "sie noch nicht zeigen (%1)")
                       .arg(which.join(QStringLiteral(", ")));
        return d;
    }
    if (open.isEmpty()) {
        d.fate = Fate::NotHappened;
        return d;
    }
    d.fate = Fate::Happened;
    d.row = open.first();
    return d;
}

// What a record that cannot be read stands for. On a database the IDs it
// may stand for (the one of its name, and one still inside it) and the
// database decide (decideByDatabase); text tables cannot say.
struct DamagedFate {
    Fate fate = Fate::CannotKnow;
    QString reason;
    bool rebuilt = false; // Happened, and the row holds the order: `journal` is the whole record
    Journal journal;
    DatabaseBooking row;  // nothing left to do: the last booking of the order it names, if any
    bool own = false;     // the database holds a booking of its IDs
};

DamagedFate judgeDamaged(const QString& path)
{
    DamagedFate d;
    if (!Program().DatabaseMode) {
        d.reason = QStringLiteral("seine Buchung kann in den Tabellen stehen");
        return d;
    }
    const QByteArray bytes = readFile(path);
    const QString order = orderOfDamaged(bytes);
    d.journal.orderFile = order;
    const DatabaseFate decided = decideByDatabase({idOfRecord(path), idOfDamaged(bytes)}, order);
    d.fate = decided.fate;
    d.reason = decided.reason;
    d.row = decided.row;
    d.own = decided.own;
    if (d.fate == Fate::Happened) {
        d.rebuilt = true;
        d.journal = journalOfRow(decided.row, path);
    } else if (d.fate == Fate::CannotKnow && order.isEmpty() && QFileInfo(decided.row.orderFile).isAbsolute()) {
        d.journal.orderFile = QDir::cleanPath(decided.row.orderFile);
    }
    return d;
}

// A record set aside whose booking may have happened: its order (every
// order when it cannot be told which) is neither booked nor returned while
// the record lies there; the user decides. `why` says what is known of its
// booking.
Finished heldForCheck(const QString& path, const QString& why, const QString& orderOfRow = {})
{
    Finished f;
    f.blocked = true;
    f.journal.id = idOfRecord(path);
    f.journal.path = path;
    f.journal.orderFile = orderOfDamaged(readFile(path));
    if (f.journal.orderFile.isEmpty())
        f.journal.orderFile = orderOfRow;
    if (f.journal.orderFile.isEmpty()) {
        f.note = QStringLiteral("Das Buchungsprotokoll %1 ist beschädigt und nennt keinen Auftrag mehr; %2. "
                                "Es wird kein Auftrag gebucht oder zurückgebucht, %3.")
                     .arg(shortName(path), why,
                          Program().DatabaseMode ? QStringLiteral("solange %1 liegt").arg(shortName(path))
                                                 : QStringLiteral("bis der Bestand geprüft und %1 gelöscht ist")
                                                       .arg(shortName(path)));
    } else if (Program().DatabaseMode) {
        // Each run asks the database again.
        f.note = QStringLiteral("Das Buchungsprotokoll %1 des Auftrags %2 ist beschädigt; %3. Der Auftrag ist als "
                                "%4 gespeichert und wird nicht gebucht oder zurückgebucht, solange %1 liegt.")
                     .arg(shortName(path), shortName(f.journal.orderFile), why,
                          orderMarkedBooked(f.journal.orderFile) ? QStringLiteral("verbucht")
                                                                 : QStringLiteral("nicht verbucht"));
    } else {
        f.note = QStringLiteral("Das Buchungsprotokoll %1 des Auftrags %2 ist beschädigt; %3, der Auftrag ist als "
                                "%4 gespeichert. Er wird nicht gebucht oder zurückgebucht, bis der Bestand geprüft "
                                "und %1 gelöscht ist.")
                     .arg(shortName(path), shortName(f.journal.orderFile), why,
                          orderMarkedBooked(f.journal.orderFile) ? QStringLiteral("verbucht")
                                                                 : QStringLiteral("nicht verbucht"));
    }
    return f;
}

// A record the database decided (decideByDatabase) with nothing of it left
// to do: a booking of its IDs the database holds is shown by its order
// already (`own`), or none is held and the order it names shows its last
// booking (`last`), or has none. It is set aside (".defekt") and said so.
Finished setAsideUntrusted(const QString& path, const QString& orderFile, const DatabaseBooking& last, bool own)
{
    Finished f;
    f.journal.id = idOfRecord(path);
    f.journal.orderFile = orderFile;
    f.journal.path = path;
    const QString aside = path + QStringLiteral(".defekt");
    const bool renamed = atomicfile::renameInFolder(path, aside) == 0;
    QString held;
    if (own)
        held = QStringLiteral("seine Buchung steht in der Datenbank und ist in ihrem Auftrag schon gespeichert");
    else if (orderFile.isEmpty())
        held = QStringLiteral("seine Buchung steht nicht in der Datenbank");
    else if (last.id.isEmpty())
        held = QStringLiteral("die Datenbank enthält keine Buchung des Auftrags %1").arg(shortName(orderFile));
    else
        held = QStringLiteral("seine Buchung steht nicht in der Datenbank, und die letzte %1 des Auftrags %2 (%3 vom "
                              "%4) ist im Auftrag schon gespeichert")
                   .arg(last.kind, shortName(orderFile), last.id, last.time);
    f.note = QStringLiteral("Das Buchungsprotokoll %1 ist beschädigt oder nennt nicht die Buchung seines Namens; %2, "
                            "es bleibt nichts zu verbuchen.")
                 .arg(shortName(path), held);
    f.note += renamed ? QStringLiteral(" Es wurde in %1 umbenannt.").arg(shortName(aside))
                      : QStringLiteral(" Es kann gelöscht werden.");
    return f;
}

// A table whose switch the record says may have begun, but whose set left
// no record (another run put it in order, or the record names no set),
// and that holds byte for byte what the booking read: the switch is taken
// as never made - a kill before the swap is what leaves it so. (Only a save
// of another program that put exactly those bytes back over the booked table
// could look the same.)
bool switchUnknownAndAsRead(const TableChange& t)
{
    static const QRegularExpression number(QStringLiteral("^[0-9a-f]{16}$"));
    // The finishing's own switch is judged by its digests (finishTable).
    if (t.beforeHash.isEmpty() || t.settled)
        return false;
    if (number.match(t.set).hasMatch() &&
        QFileInfo::exists(QDir(TableFileFolder(t.table)).filePath(QLatin1Char('.') + t.set + QStringLiteral(".satz"))))
        return false;
    QByteArray bytes;
    atomicfile::FileIdentity read;
    return atomicfile::readIdentified(tablePath(t.table), bytes, read, nullptr, true) && read.exists &&
           digest::sha256(bytes) == t.beforeHash;
}

// The tables of a record whose switch never began that another program
// saved since: that program read the table as the booking did, and the
// booking goes into its save as differences (DecideTable). The record says
// so first - its change made anew on the table as it is now, the switch
// begun - so that a run after a kill finds the booking in the table by its
// records and never adds it a second time. False with `why` when the record
// cannot be written anew (nothing is written then).
bool settleUnswitched(Journal& j, JournalFile& file, QString* note, QString* why)
{
    Journal next = j;
    bool anew = false;
    for (TableChange& t : next.tables) {
        if (t.switching || t.decided)
            continue;
        anew = true;
        TableChange unswitched = t;
        t.switching = true;
        t.settled = true;
        t.set.clear(); // written by the finishing, in a set of its own
        QByteArray bytes;
        atomicfile::FileIdentity read;
        if (!atomicfile::readIdentified(tablePath(t.table), bytes, read, nullptr, !t.beforeHash.isEmpty()) ||
            (!read.exists && !t.beforeHash.isEmpty()))
            continue; // the finishing of the table says why
        const QByteArray now = digest::sha256(bytes);
        if (now == t.beforeHash || now == t.afterHash)
            continue; // its records tell it
        QStringList current;
        if (!tableFileLines(t.table, bytes, tablePath(t.table), current, nullptr)) {
            // Damaged: nothing is decided from it, and the record says of it
            // what it said; the finishing of the table names it.
            t = unswitched;
            continue;
        }
        const TableFate fate = DecideTable(unswitched, current);
        const tablemerge::Change c = tablemerge::changedRecords(current, fate.lines, tablemerge::columnsOf(t.table));
        t.before = c.before;
        t.after = c.after;
        t.beforeHash = now;
        t.afterHash = digest::sha256(mastertable::fileBytes(fate.lines));
        t.unsettled = fate.unsure;
        if (!fate.shortages.isEmpty() && note)
            *note += QStringLiteral(" %1.DAT: Bestand reicht nicht mehr, auf 0 gesetzt bei %2.")
                         .arg(t.table, fate.shortages.join(QStringLiteral(", ")));
    }
    if (!anew)
        return true;
    if (!file.Write(next, why))
        return false;
    DurableStep();
    j = next;
    return true;
}

constexpr int kFreeOrderNames = 999;

// Saves the booking's order as it booked it under the first free name
// beside the name it was booked at, which means another order now
// ("K1 (2).WOP"). The name is chosen and written into the record before the
// file is made there, as a new file: a run after a kill makes that very
// file and no second one, and a file another program put at the name
// meanwhile stays and moves the order on to the next free name.
bool saveOrderAside(Journal& j, JournalFile& file, QString* why)
{
    const QString bookedAt = j.bookedAt.isEmpty() ? j.orderFile : j.bookedAt;
    const QFileInfo info(bookedAt);
    const QByteArray after = digest::sha256(j.orderAfter);
    for (int n = 2; n <= kFreeOrderNames; ++n) {
        const QString candidate = QDir::cleanPath(info.dir().filePath(NumberedFileName(info.fileName(), n)));
        if (candidate != j.orderFile || j.bookedAt.isEmpty()) {
            struct stat st {};
            if (::lstat(QFile::encodeName(candidate).constData(), &st) == 0)
                continue;
            Journal next = j;
            next.orderFile = candidate;
            next.orderBeforeHash.clear();
            next.bookedAt = bookedAt;
            if (!file.Write(next, why))
                return false;
            DurableStep();
            j = next;
        }
        const atomicfile::WriteResult written = atomicfile::writeNew(candidate, j.orderAfter);
        if (written) {
            DurableStep();
            return true;
        }
        if (written.error != EEXIST) {
            *why = written.message;
            return false;
        }
        if (FileDigest(candidate) == after)
            return true;
    }
    *why = QStringLiteral("neben %1 ist kein freier Name für den Auftrag (bis \"%2\")")
               .arg(QDir::toNativeSeparators(bookedAt), NumberedFileName(info.fileName(), kFreeOrderNames));
    return false;
}

// Marks the order as the booking meant (booked, or returned): the program
// that has it open takes it (takeOrder), else the file gets the bytes the
// booking meant to write while it is still as the booking found it. Where
// the program has another order of that name open, the booking's order is
// saved aside (saveOrderAside) - unless mayPutAside is false (a record held
// for the user: its order is held at its name). True when the order holds
// the booking now; else `why` says what is left.
bool markOrder(Journal& j, JournalFile& file, const std::function<OpenOrder(const Journal&)>& takeOrder,
               bool mayPutAside, QString* why)
{
    if (takeOrder && j.bookedAt.isEmpty()) {
        switch (takeOrder(j)) {
        case OpenOrder::Taken:
            return true;
        case OpenOrder::Another:
            if (mayPutAside)
                return saveOrderAside(j, file, why);
            *why = QStringLiteral("unter dem Namen %1 ist jetzt ein anderer Auftrag geöffnet")
                       .arg(QDir::toNativeSeparators(j.orderFile));
            return false;
        case OpenOrder::None:
            break;
        }
    }
    const QByteArray now = FileDigest(j.orderFile);
    if (!QFileInfo::exists(j.orderFile)) {
        // The free name the finishing chose for the order is made there;
        // any other order file is never made by the finishing: the order
        // is the user's.
        if (!j.bookedAt.isEmpty())
            return saveOrderAside(j, file, why);
        *why = QStringLiteral("die Auftragsdatei %1 ist nicht vorhanden; sie wird nicht angelegt")
                   .arg(QDir::toNativeSeparators(j.orderFile));
        return false;
    }
    if (now == digest::sha256(j.orderAfter))
        return true;
    // Another file at the free name chosen: the next one.
    if (!j.bookedAt.isEmpty())
        return saveOrderAside(j, file, why);
    if (now == j.orderBeforeHash) {
        const atomicfile::WriteResult written = atomicfile::writeBytes(j.orderFile, j.orderAfter);
        if (!written) {
            *why = written.message;
            return false;
        }
        DurableStep();
        return true;
    }
    // Saved since the booking read it: by the booking's own program with
    // the booking in it (and more of its worker's changes), the order holds
    // the booking; by another program, that save stays, and the booking's
    // order goes beside it as the booking meant it.
    if (orderHoldsBooking(readFile(j.orderFile), j))
        return true;
    if (mayPutAside)
        return saveOrderAside(j, file, why);
    *why = QStringLiteral("der Auftrag wurde inzwischen geändert; er wird als %1 gespeichert, sobald er in einem "
                          "Programm gebucht oder zurückgebucht wird")
               .arg(j.unbook ? QStringLiteral("nicht verbucht") : QStringLiteral("verbucht"));
    return false;
}

// What a finishing that completed a booking says of it: its order, and
// where its order was saved when the name it was booked at means another
// order now.
QString finishedNote(const Journal& j)
{
    const QString what = j.unbook ? QStringLiteral("Rückbuchung") : QStringLiteral("Buchung");
    if (j.bookedAt.isEmpty())
        return QStringLiteral("Eine unterbrochene %1 des Auftrags %2 wurde abgeschlossen.").arg(what, shortName(j.orderFile));
    return QStringLiteral("Eine unterbrochene %1 des Auftrags %2 wurde abgeschlossen. Unter dem Namen %2 steht jetzt ein "
                          "anderer Auftrag; der Auftrag dieser %1 wurde so, wie sie ihn %3 hat, als %4 gespeichert.")
        .arg(what, shortName(j.bookedAt), j.unbook ? QStringLiteral("zurückgebucht") : QStringLiteral("verbucht"),
             QDir::toNativeSeparators(j.orderFile));
}

// A booking whose tables hold records the program cannot tell of: it is
// finished as far as it can be told, the order is marked as the booking
// meant, and the record lies set aside (".pruefen") until the user has
// looked at those records and removed it.
QString heldNote(const Journal& j, const QString& heldPath, const QStringList& unsure, bool marked,
                 const QString& orderWhy)
{
    const QString what = j.unbook ? QStringLiteral("Rückbuchung") : QStringLiteral("Buchung");
    const QString done = j.unbook ? QStringLiteral("zurückgebucht") : QStringLiteral("gebucht");
    const QString state = j.unbook ? QStringLiteral("nicht verbucht") : QStringLiteral("verbucht");
    // A booking held while it ran was not cut off: it is not called so.
    return QStringLiteral("Die %6%1 des Auftrags %2 ist nicht sicher abgeschlossen: bei %3 ist nicht zu "
                          "erkennen, ob die %1 im Bestand steht, oder sie kann dort nicht eingetragen werden (%4). "
                          "Alle anderen Datensätze der %1 sind %5")
               .arg(what, shortName(j.orderFile),
                    unsure.size() == 1 ? QStringLiteral("diesem Datensatz") : QStringLiteral("diesen Datensätzen"),
                    unsure.join(QStringLiteral("; ")), done,
                    j.heldRunning ? QString() : QStringLiteral("unterbrochene ")) +
           (marked ? QStringLiteral(", der Auftrag ist als %1 gespeichert. ").arg(state)
                   : QStringLiteral("; der Auftrag ist noch nicht als %1 gespeichert: %2. ").arg(state, orderWhy)) +
           QStringLiteral("Bitte prüfen Sie den Bestand %1, tragen Sie die %2 dort nach, wo sie fehlt, und löschen "
                          "Sie dann %3%4. Bis dahin wird der Auftrag nicht gebucht oder zurückgebucht.")
               .arg(unsure.size() == 1 ? QStringLiteral("dieses Datensatzes") : QStringLiteral("dieser Datensätze"),
                    what, QDir::toNativeSeparators(heldPath),
                    marked ? QString()
                           : QStringLiteral(" - erst wenn der Auftrag als %1 gespeichert ist").arg(state));
}

} // namespace

bool OrderFileMarkedBooked(const QString& orderFile) { return orderMarkedBooked(orderFile); }

bool OrderFileSavedSinceBooking(const Journal& journal)
{
    bool read = false;
    const QByteArray bytes = readFile(journal.orderFile, &read);
    if (!read || !QFileInfo::exists(journal.orderFile))
        return false;
    const QByteArray now = digest::sha256(bytes);
    if (now == journal.orderBeforeHash || now == digest::sha256(journal.orderAfter))
        return false;
    return !orderHoldsBooking(bytes, journal);
}

QList<Finished> RecoverInterruptedBookings(bool withOrders, const std::function<OpenOrder(const Journal&)>& takeOrder,
                                           bool heldOrders)
{
    QList<Finished> out;
    // The folder is held while its records are finished: each is set aside
    // or removed in the folder it was found in, and a folder put in its
    // place meanwhile (by a rename and a link) is never touched.
    atomicfile::FolderHold data;
    data.take(folder());
    for (const QString& path : leftoverPaths())
        removeIfLeftOver(path);
    // On a database a record set aside is decided again: the database may
    // say now what it could not say then.
    QStringList held;
    if (Program().DatabaseMode) {
        const QDir dir(folder());
        for (const QString& name :
             dir.entryList({Prefix + QStringLiteral("*") + Suffix + CheckSuffix}, QDir::Files, QDir::Name)) {
            const QString aside = dir.filePath(name);
            const QString record = aside.chopped(CheckSuffix.size());
            if (!QFileInfo::exists(record))
                atomicfile::renameInFolder(aside, record);
        }
    }
    QStringList setAside; // damaged records of text tables set aside in this round
    // Text tables: a record held for the user is decided again by every run,
    // and finished where the tables now tell it.
    for (const QString& path : JournalPaths() + (Program().DatabaseMode ? QStringList() : heldPaths())) {
        const bool isHeld = path.endsWith(CheckSuffix);
        Recovery r(path);
        const Recovery::Taking taking = r.Take();
        if (taking == Recovery::Taking::Busy)
            continue;
        if (taking == Recovery::Taking::Blocked) {
            out << blockedBy(r.journal(), r.Valid(), tableNames(r.journal().tables), r.Reason());
            continue;
        }
        Finished f;
        Journal& j = r.journal();
        f.journal = j;
        if (isHeld && (!r.Valid() || j.database)) {
            // Set aside because it could not be read: the user decides.
            out << heldForCheck(path, QStringLiteral("seine Buchung kann in den Tabellen stehen"));
            continue;
        }
        if (!r.Valid()) {
            // Not whole (or not a record of this program's): judged by what
            // can still be known, never taken for a booking nor passed over.
            DamagedFate d = judgeDamaged(path);
            if (d.fate == Fate::NotHappened && (!d.journal.orderFile.isEmpty() || d.own)) {
                out << setAsideUntrusted(path, d.journal.orderFile, d.row, d.own);
                continue;
            }
            if (d.fate == Fate::NotHappened) {
                const QString aside = path + QStringLiteral(".defekt");
                atomicfile::renameInFolder(path, aside);
                f.note = QStringLiteral("Das Buchungsprotokoll %1 kann nicht gelesen werden; seine Buchung steht nicht "
                                        "in der Datenbank, es wurde nichts verbucht. Es wurde in %2 umbenannt.")
                             .arg(shortName(path), shortName(aside));
                out << f;
                continue;
            }
            if (!d.rebuilt) {
                if (Program().DatabaseMode) {
                    // Decided again by every run, until the database can say
                    // or the user removes it.
                    atomicfile::renameInFolder(path, path + CheckSuffix);
                    out << heldForCheck(path + CheckSuffix, d.reason, d.journal.orderFile);
                    held << path + CheckSuffix;
                } else if (atomicfile::renameInFolder(path, path + CheckSuffix) == 0) {
                    // Set aside for the user to decide; its order waits (below).
                    setAside << path + CheckSuffix;
                } else {
                    out << blockedBy(j, false, {},
                                     QStringLiteral("das Buchungsprotokoll %1 kann nicht gelesen und nicht "
                                                    "beiseitegelegt werden")
                                         .arg(shortName(path)));
                }
                continue;
            }
            // The database holds the booking and what its order becomes:
            // the record is whole again, and is finished as any other.
            QString error;
            if (!r.file().Write(d.journal, &error)) {
                out << blockedBy(d.journal, true, {}, error);
                continue;
            }
            j = d.journal;
            f.journal = j;
        }
        QString order = shortName(j.bookedAt.isEmpty() ? j.orderFile : j.bookedAt);
        const QString what = j.unbook ? QStringLiteral("Rückbuchung") : QStringLiteral("Buchung");
        // 0. Nothing is done that the record's users could not have done:
        // the record stays as it is.
        if (const QString why = refusedRecord(j); !why.isEmpty()) {
            f.note = QStringLiteral("Das Buchungsprotokoll %1 (%2 des Auftrags %3) wird nicht ausgeführt: %4.")
                         .arg(shortName(path), what, order, why);
            out << f;
            continue;
        }
        // 1. The stock.
        if (j.database) {
            QString reason;
            DatabaseBooking row;
            // A record whose ID is not the one of its name, or whose ID the
            // database holds for another order or the other way, says
            // nothing sure of its booking: the database decides, by the rows
            // of its IDs first - what it says of its order is never trusted
            // over them (decideByDatabase).
            const bool trusted = idOfRecord(path) == j.id;
            Fate fate = trusted ? DecideDatabaseBooking(j.id, j.orderFile, kindOf(j.unbook), &row, &reason)
                                : Fate::CannotKnow;
            bool knownOrder = true;
            if (!trusted || (fate == Fate::CannotKnow && !row.id.isEmpty())) {
                const DatabaseFate decided = decideByDatabase({idOfRecord(path), j.id}, j.orderFile);
                fate = decided.fate;
                reason = decided.reason;
                if (fate == Fate::NotHappened) {
                    out << setAsideUntrusted(path, j.orderFile, decided.row, decided.own);
                    continue;
                }
                // Which order waits is not sure while the database cannot say.
                knownOrder = !row.id.isEmpty() && QDir::cleanPath(row.orderFile) == QDir::cleanPath(j.orderFile);
                if (fate == Fate::Happened) {
                    // The database's row is the booking: the record is made
                    // anew from it and finished as any other.
                    QString error;
                    const Journal rebuilt = journalOfRow(decided.row, path);
                    if (!r.file().Write(rebuilt, &error)) {
                        out << blockedBy(rebuilt, true, {}, error);
                        continue;
                    }
                    if (QDir::cleanPath(rebuilt.orderFile) != QDir::cleanPath(j.orderFile))
                        f.note = QStringLiteral("Das Buchungsprotokoll %1 nennt den Auftrag %2, seine Buchung %3 steht "
                                                "in der Datenbank aber für den Auftrag %4; sie wird als dessen Buchung "
                                                "abgeschlossen.")
                                     .arg(shortName(path), order, rebuilt.id, shortName(rebuilt.orderFile));
                    j = rebuilt;
                    f.journal = j;
                    order = shortName(j.orderFile);
                }
            }
            if (fate == Fate::CannotKnow) {
                out << blockedBy(j, knownOrder, {},
                                 reason + QStringLiteral(" (Buchungsprotokoll %1)").arg(shortName(path)));
                continue;
            }
            if (fate == Fate::NotHappened) {
                // The transaction never committed, and now never can:
                // nothing was booked.
                QString error2;
                r.file().Remove(&error2);
                f.note = QStringLiteral("Die %1 des Auftrags %2 wurde unterbrochen, bevor sie in der Datenbank stand; "
                                        "es wurde nichts verbucht.")
                             .arg(what, order);
                out << f;
                continue;
            }
            f.stockBooked = true;
            j.database = false; // the stock is certain now; only the order is left
        } else {
            // An order saved as the booking meant was written after every
            // table of it: the booking is complete, whatever was done to the
            // tables since.
            // A record that names records it could not decide is held for
            // the user, whatever the order shows.
            const bool openDecided = std::any_of(j.tables.cbegin(), j.tables.cend(),
                                                 [](const TableChange& t) { return t.decided && !t.open.isEmpty(); });
            if (!isHeld && !openDecided && !j.orderAfter.isEmpty() && QFileInfo::exists(j.orderFile) &&
                FileDigest(j.orderFile) == digest::sha256(j.orderAfter)) {
                // Its lists are recorded before its record goes (as below).
                QString error;
                if (!bookedlists::Record(j, &error))
                    r.file().Release();
                else if (r.file().Remove(&error))
                    DurableStep();
                f.stockBooked = true;
                f.orderDone = true;
                f.note = finishedNote(j);
                if (!error.isEmpty())
                    f.note += QLatin1Char(' ') + error;
                out << f;
                continue;
            }
            QString error;
            QString tableNote;
            bool ok = true;
            // A table file the booking was switching when it was cut off is
            // first made wholly old or wholly new, and its new files beside
            // it go.
            QStringList left = tableNames(j.tables);
            // Tables decided by an earlier run are never looked at again.
            const bool undecided = std::any_of(j.tables.cbegin(), j.tables.cend(),
                                               [](const TableChange& t) { return !t.decided; });
            if (undecided) {
                // A table whose switch the record says had begun, but whose
                // set was cut off before the switch was written whole or
                // before its swap began: no file of the booking ever stood
                // at its name.
                for (TableChange& t : j.tables)
                    if (!t.decided && t.switching &&
                        (atomicfile::setNeverShown(TableFileFolder(t.table), t.set) || switchUnknownAndAsRead(t)))
                        t.switching = false;
                const atomicfile::FinishedSets sets = finishTableSets();
                for (const QString& n : sets.notes)
                    tableNote += QLatin1Char(' ') + n;
                // A version of another program's save that the finishing of
                // a table's set kept beside the table holds no part of this
                // booking, as one the running booking kept.
                for (const atomicfile::FinishedSets::Kept& k : sets.kept)
                    for (const TableChange& t : std::as_const(j.tables))
                        if (!t.decided && !t.set.isEmpty() && t.set == k.set)
                            for (const QString& n : TakeBookingOutOfKept(
                                     t.table, t.before, t.after, {k.version},
                                     [&t](const QByteArray& bytes, const QString& at, QStringList& lines,
                                          QString* why) { return tableFileLines(t.table, bytes, at, lines, why); }))
                                tableNote += QLatin1Char(' ') + n;
                if (!sets.ok()) {
                    out << blockedBy(j, true, left, sets.errors.join(QStringLiteral("; ")));
                    continue;
                }
                if (!settleUnswitched(j, r.file(), &tableNote, &error)) {
                    out << blockedBy(j, true, left, error);
                    continue;
                }
            }
            QStringList unsure;
            for (TableChange& t : j.tables) {
                if (!t.decided) {
                    TableChange decision;
                    if (!finishTable(t, &error, &tableNote, &decision)) {
                        ok = false;
                        break;
                    }
                    DurableStep();
                    // The decision is the record's from now on: a later run
                    // reads it and never decides these records again.
                    t.decided = true;
                    t.booked = decision.booked;
                    t.found = decision.found;
                    t.open = decision.open;
                    if (!r.file().Write(j, &error)) {
                        ok = false;
                        break;
                    }
                    DurableStep();
                }
                unsure << t.open;
                left.removeFirst();
            }
            if (!ok) {
                out << blockedBy(j, true, left, error);
                continue;
            }
            f.stockBooked = true;
            f.note = tableNote.trimmed();
            if (!unsure.isEmpty()) {
                // What cannot be told holds the order until the user decides;
                // the record lies set aside, and the order is marked as the
                // rest of the booking is.
                if (!isHeld) {
                    const QString aside = path + CheckSuffix;
                    if (const int err = atomicfile::renameInFolder(path, aside); err != 0) {
                        out << blockedBy(j, true, {},
                                         QStringLiteral("bei %1 ist nicht zu erkennen, ob die %2 im Bestand steht, "
                                                        "und das Buchungsprotokoll kann nicht zur Prüfung "
                                                        "beiseitegelegt werden (%3)")
                                             .arg(unsure.join(QStringLiteral("; ")), what, reasonOf(err)));
                        continue;
                    }
                    filehandle::syncFolderAt(data.handle());
                    DurableStep();
                    r.Moved(aside);
                }
                QString orderWhy;
                const bool marked = orderMarkedBooked(j.orderFile) != j.unbook ||
                                    ((withOrders || heldOrders) && markOrder(j, r.file(), takeOrder, false, &orderWhy));
                if (!withOrders && !heldOrders && !marked)
                    orderWhy = QStringLiteral("das geschieht, sobald er in einem Programm gebucht wird oder ein "
                                              "automatischer Ablauf startet");
                // What was finished now is told on its own: the hold is
                // said by the recorded decision alone, the same in every run.
                if (!f.note.isEmpty()) {
                    Finished told;
                    told.journal = j;
                    told.note = f.note;
                    out << told;
                }
                f.journal = j;
                f.blocked = true;
                f.orderDone = marked;
                f.note = heldNote(j, r.journal().path, unsure, marked, orderWhy);
                out << f;
                continue;
            }
            if (!j.tables.isEmpty() && !isHeld) {
                j.tables.clear();
                if (!withOrders) {
                    // The order waits; the record keeps only it.
                    QString error2;
                    if (r.file().Write(j, &error2))
                        DurableStep();
                    else
                        f.note = error2;
                }
            }
        }
        if (!withOrders) {
            if (!f.note.isEmpty())
                out << f;
            continue;
        }
        // 2. The order (one a hold marked already is left as it is).
        QString orderNote;
        const bool done = (isHeld && orderMarkedBooked(j.orderFile) != j.unbook) ||
                          markOrder(j, r.file(), takeOrder, !isHeld, &orderNote);
        f.orderDone = done;
        if (done) {
            // The lists it booked are recorded before its record goes; a
            // list record that cannot be written leaves the record, which
            // names them too, for the next program to finish.
            QString error;
            QString listError;
            if (!bookedlists::Record(j, &listError))
                f.note += (f.note.isEmpty() ? QString() : QStringLiteral(" ")) + listError;
            else if (r.file().Remove(&error))
                DurableStep();
            f.journal = j;
            f.note = finishedNote(j) + (f.note.isEmpty() ? QString() : QStringLiteral(" ") + f.note);
        } else {
            QString error;
            if (j.database != f.journal.database)
                r.file().Write(j, &error);
            f.note = QStringLiteral("Die %1 des Auftrags %2 steht im Bestand, der Auftrag ist noch nicht gespeichert: %3")
                         .arg(what, order, orderNote);
        }
        out << f;
    }
    // Records set aside whose booking may have happened hold up their
    // orders until the user has looked at the stock and removed them.
    if (Program().DatabaseMode) {
        const QDir dir(folder());
        for (const QString& name : dir.entryList({Prefix + QStringLiteral("*") + Suffix + CheckSuffix}, QDir::Files, QDir::Name))
            if (!held.contains(dir.filePath(name)))
                out << heldForCheck(dir.filePath(name), Program().DatabaseMode
                                                            ? QStringLiteral("die Datenbank kann nicht sagen, ob seine "
                                                                             "Buchung stattgefunden hat")
                                                            : QStringLiteral("seine Buchung kann in den Tabellen stehen"));
    } else {
        for (const QString& path : std::as_const(setAside))
            out << heldForCheck(path, QStringLiteral("seine Buchung kann in den Tabellen stehen"));
    }
    return out;
}

bool BookingRunningElsewhere()
{
    for (const QString& path : JournalPaths()) {
        int fd = -1;
        if (filehandle::openPlain(path, filehandle::Open::Read, filehandle::Missing::Fail, &fd) != 0)
            continue;
        const bool held = heldElsewhere(fd);
        ::close(fd);
        if (held)
            return true;
    }
    return false;
}

FinishedBeforeReading FinishInterruptedWritesBeforeReading()
{
    FinishedBeforeReading out;
    // Versions of the tables another program saved that a switch kept
    // beside them: named at every start until they are gone.
    const QStringList folders = TableFileFolders(BookingTables());
    bool sets = false;
    for (const QString& f : folders) {
        for (const atomicfile::KeptVersion& k : atomicfile::keptVersions(f))
            out.notes << k.note;
        sets = sets || atomicfile::setRecordsIn(f);
    }
    if (!sets && !InterruptedBookingsWaiting())
        return out;
    // A set of table files is finished under the tables' locks, as every
    // write of a table is done.
    MasterTableLocks locks;
    QString error;
    if (!Program().DatabaseMode && !locks.Take(BookingTables(), &error)) {
        // Said as it is: a booking of another program running, bookings
        // cut off, or a saving of the tables cut off; a set another program
        // is writing right now is nothing to tell.
        if (BookingRunningElsewhere())
            out.notes << QStringLiteral("Eine Buchung eines anderen Programms läuft gerade: ") + error;
        else if (InterruptedBookingsWaiting())
            out.notes << QStringLiteral("Unterbrochene Buchungen können noch nicht abgeschlossen werden: ") + error;
        else if (std::any_of(folders.begin(), folders.end(), atomicfile::interruptedSetsIn))
            out.notes << QStringLiteral("Ein unterbrochenes Speichern der Tabellen kann noch nicht abgeschlossen "
                                        "werden: ") +
                             error;
        return out;
    }
    // The bookings first: a set of a booking's table that was cut off before
    // its switch says that no file of the booking stood at the table's name,
    // which the booking's finishing asks before it puts the set in order. A
    // booking that cannot be finished holds up only its order and the
    // tables it has still to write (each refused with the reason when it
    // is asked for); the tables may be read.
    if (!Program().DatabaseMode)
        for (const Finished& f : RecoverInterruptedBookings(false, {}, true))
            if (!f.note.isEmpty())
                (f.blocked ? out.held : out.notes) << f.note;
    const atomicfile::FinishedSets finished = finishTableSets();
    out.notes << finished.notes;
    // A set of a booking's table that cannot be put in order holds that
    // booking's order: the error names it.
    QList<Journal> journals;
    for (const QString& path : JournalPaths())
        if (Journal j; ReadJournal(path, j))
            journals << j;
    for (QString error : finished.errors) {
        for (const Journal& j : std::as_const(journals))
            for (const TableChange& t : j.tables)
                if (!t.set.isEmpty() && error.contains(QLatin1Char('.') + t.set + QStringLiteral(".satz")) &&
                    !error.contains(shortName(j.orderFile)))
                    error += QStringLiteral(". Der Dateisatz gehört zur unterbrochenen %1 des Auftrags %2; bis er "
                                            "abgeschlossen ist, wird dieser Auftrag nicht gebucht")
                                 .arg(j.unbook ? QStringLiteral("Rückbuchung") : QStringLiteral("Buchung"),
                                      shortName(j.orderFile));
        out.errors << error;
    }
    return out;
}

namespace {
std::function<void(int)>& stepHook()
{
    static std::function<void(int)> hook;
    return hook;
}
} // namespace

void SetDurableStepHook(std::function<void(int step)> hook) { stepHook() = std::move(hook); }

void DurableStep()
{
    static const int stopAt = qEnvironmentVariableIntValue("QUORIX_KILL_AT_BOOKING_STEP");
    static int count = 0;
    ++count;
    if (stopAt > 0 && count == stopAt)
        ::raise(SIGKILL);
    if (stepHook())
        stepHook()(count);
}

} // namespace booking
