#include "foundation/BookingJournal.h"

#include "foundation/LibFiles.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableFile.h"
#include "foundation/MasterDataText.h"
#include "foundation/SharedDatabase.h"
#include "foundation/TableMerge.h"
#include "platform/AtomicFile.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"
#include "platform/ProgramState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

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
        tables.append(to);
    }
    o[QStringLiteral("tabellen")] = tables;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool decode(const QByteArray& bytes, Journal& j)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    j.id = o.value(QStringLiteral("id")).toString();
    j.orderFile = o.value(QStringLiteral("auftrag")).toString();
    j.unbook = o.value(QStringLiteral("rueckbuchung")).toBool();
    j.database = o.value(QStringLiteral("datenbank")).toBool();
    j.orderBeforeHash = QByteArray::fromHex(o.value(QStringLiteral("auftragVorher")).toString().toLatin1());
    j.orderAfter = QByteArray::fromBase64(o.value(QStringLiteral("auftragNachher")).toString().toLatin1());
    j.resultAfter = linesOf(o.value(QStringLiteral("ergebnis")));
    j.tables.clear();
    for (const QJsonValue& v : o.value(QStringLiteral("tabellen")).toArray()) {
        const QJsonObject to = v.toObject();
        TableChange t;
        t.table = to.value(QStringLiteral("tabelle")).toString();
        t.beforeHash = QByteArray::fromHex(to.value(QStringLiteral("vorher")).toString().toLatin1());
        t.afterHash = QByteArray::fromHex(to.value(QStringLiteral("nachher")).toString().toLatin1());
        t.before = linesOf(to.value(QStringLiteral("alt")));
        t.after = linesOf(to.value(QStringLiteral("neu")));
        j.tables.append(t);
    }
    return !j.id.isEmpty();
}

QString tablePath(const QString& table)
{
    const QString wanted = QDir(folder()).filePath(table + QStringLiteral(".DAT"));
    const QString found = FindFileNoCase(wanted);
    return found.isEmpty() ? wanted : found;
}

QByteArray readFile(const QString& path, bool* ok = nullptr)
{
    QFile f(path);
    if (!f.exists()) {
        if (ok)
            *ok = true;
        return {};
    }
    const bool opened = f.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? f.readAll() : QByteArray();
}

QString shortName(const QString& path) { return QFileInfo(path).fileName(); }

// Brings one table's file to the state the booking meant. False with the
// reason when it could not be written.
bool finishTable(const TableChange& change, QString* error, QString* note)
{
    const QString path = tablePath(change.table);
    bool readOk = true;
    const QByteArray bytes = readFile(path, &readOk);
    if (!readOk) {
        *error = QStringLiteral("%1 kann nicht gelesen werden").arg(shortName(path));
        return false;
    }
    const QByteArray now = Digest(bytes);
    if (now == change.afterHash)
        return true; // written before the booking was cut off
    const tablemerge::Columns columns = tablemerge::columnsOf(change.table);
    const QStringList current = mastertable::splitLines(mdtext::decode1252(bytes));
    tablemerge::Change left{change.before, change.after};
    if (now != change.beforeHash) {
        // Written meanwhile by a program that does not finish bookings:
        // records already as the booking meant them count as done.
        left = tablemerge::pendingRecords(left, current, columns);
        if (note)
            *note += QStringLiteral(" %1 war inzwischen von einem anderen Programm geändert worden; "
                                    "nur die noch fehlenden Datensätze wurden nachgetragen.")
                         .arg(shortName(path));
    }
    const QStringList merged = tablemerge::merge(left.before, left.after, current, columns).lines;
    const atomicfile::WriteResult written = atomicfile::writeBytes(path, mastertable::fileBytes(merged));
    if (!written) {
        *error = written.message;
        return false;
    }
    return true;
}

} // namespace

const QStringList& BookingTables()
{
    static const QStringList tables{QStringLiteral("Artikel"), QStringLiteral("Platten"), QStringLiteral("Rest"),
                                    QStringLiteral("Stangen")};
    return tables;
}

QString NewBookingId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QByteArray Digest(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

QByteArray FileDigest(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    return Digest(readFile(path));
}

// ---- this program's record --------------------------------------------------------

JournalFile::~JournalFile() { Release(); }

void JournalFile::Release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool JournalFile::Write(const Journal& journal, QString* error)
{
    const QString path = journal.path.isEmpty() ? QDir(folder()).filePath(Prefix + journal.id + Suffix) : journal.path;
    const QString temporary = QFileInfo(path).dir().filePath(QStringLiteral(".") + QFileInfo(path).fileName() +
                                                             QStringLiteral(".neu"));
    const QByteArray name = QFile::encodeName(temporary);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    auto fail = [&](int err) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.constData());
        }
        if (error)
            *error = QStringLiteral("Buchungsprotokoll %1 kann nicht geschrieben werden: %2").arg(shortName(path), reasonOf(err));
        return false;
    };
    if (fd < 0)
        return fail(errno);
    // Locked before it takes its name: no one may take it for a record of a
    // booking that was cut off.
    if (filehandle::lockWhole(fd, true) != filehandle::Lock::Taken)
        return fail(errno);
    if (const int err = filehandle::writeAll(fd, encode(journal)); err != 0)
        return fail(err);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (std::rename(name.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(errno);
    if (const int err = filehandle::syncFolder(QFileInfo(path).absolutePath()); err != 0)
        return fail(err);
    Release();
    fd_ = fd;
    path_ = path;
    return true;
}

bool JournalFile::Remove(QString* error)
{
    if (path_.isEmpty())
        return true;
    if (::unlink(QFile::encodeName(path_).constData()) != 0 && errno != ENOENT) {
        if (error)
            *error = QStringLiteral("Buchungsprotokoll %1 kann nicht entfernt werden: %2").arg(shortName(path_), reasonOf(errno));
        return false;
    }
    filehandle::syncFolder(QFileInfo(path_).absolutePath());
    Release();
    path_.clear();
    return true;
}

// ---- records found -------------------------------------------------------------------

QStringList JournalPaths()
{
    QStringList paths;
    const QDir dir(folder());
    for (const QString& name : dir.entryList({Prefix + QStringLiteral("*") + Suffix}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

bool InterruptedBookingsWaiting() { return !JournalPaths().isEmpty(); }

std::function<void(const QString&)>& RecoveryNoticeSink()
{
    static std::function<void(const QString&)> sink = [](const QString& text) {
        if (!Program().BatchRunning)
            platform::showNotice(text, platform::Icon::Warning);
    };
    return sink;
}

// A record found in the folder, locked by this program while it is finished.
class Recovery {
public:
    explicit Recovery(const QString& path) : path_(path) {}
    // False when another program holds the record (its booking runs) or it
    // has gone meanwhile.
    bool Take()
    {
        file_.fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CLOEXEC);
        if (file_.fd_ < 0)
            return false;
        if (filehandle::lockWhole(file_.fd_, true) != filehandle::Lock::Taken) {
            file_.Release();
            return false;
        }
        // Still the record under that name (not removed by the one that
        // held it a moment ago)?
        struct stat open {}, named {};
        if (::fstat(file_.fd_, &open) != 0 || ::stat(QFile::encodeName(path_).constData(), &named) != 0 ||
            open.st_ino != named.st_ino || open.st_dev != named.st_dev) {
            file_.Release();
            return false;
        }
        file_.path_ = path_;
        QByteArray bytes;
        valid_ = filehandle::readAll(file_.fd_, bytes) == 0 && decode(bytes, journal_);
        journal_.path = path_;
        return true;
    }
    bool Valid() const { return valid_; }
    Journal& journal() { return journal_; }
    JournalFile& file() { return file_; }

private:
    QString path_;
    JournalFile file_;
    Journal journal_;
    bool valid_ = false;
};

QList<Finished> RecoverInterruptedBookings(bool withOrders, const std::function<bool(const Journal&)>& takeOrder)
{
    QList<Finished> out;
    for (const QString& path : JournalPaths()) {
        Recovery r(path);
        if (!r.Take())
            continue;
        Finished f;
        Journal& j = r.journal();
        f.journal = j;
        if (!r.Valid()) {
            // Not a record of this program's (or damaged beyond reading):
            // put aside, never taken for a booking.
            const QString aside = path + QStringLiteral(".defekt");
            std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData());
            f.note = QStringLiteral("Das Buchungsprotokoll %1 kann nicht gelesen werden; es wurde in %2 umbenannt.")
                         .arg(shortName(path), shortName(aside));
            out << f;
            continue;
        }
        const QString order = shortName(j.orderFile);
        const QString what = j.unbook ? QStringLiteral("Rückbuchung") : QStringLiteral("Buchung");
        // 1. The stock.
        if (j.database) {
            QString error;
            const int recorded = BookingIdRecorded(j.id, &error);
            if (recorded < 0) {
                f.note = QStringLiteral("Die unterbrochene %1 des Auftrags %2 kann nicht geprüft werden: %3")
                             .arg(what, order, error);
                out << f;
                continue;
            }
            if (recorded == 0) {
                // The transaction never committed: nothing was booked.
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
            QString error;
            QString tableNote;
            bool ok = true;
            // A table file the booking was switching when it was cut off is
            // first made wholly old or wholly new, and its new files beside
            // it go.
            if (!j.tables.isEmpty())
                atomicfile::finishInterruptedSets(folder());
            for (const TableChange& t : std::as_const(j.tables)) {
                if (!finishTable(t, &error, &tableNote)) {
                    ok = false;
                    break;
                }
                DurableStep();
            }
            if (!ok) {
                f.note = QStringLiteral("Die unterbrochene %1 des Auftrags %2 kann noch nicht abgeschlossen werden: %3")
                             .arg(what, order, error);
                out << f;
                continue;
            }
            f.stockBooked = true;
            f.note = tableNote.trimmed();
            if (!j.tables.isEmpty()) {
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
        // 2. The order.
        QString orderNote;
        bool done = false;
        if (takeOrder && takeOrder(j)) {
            done = true;
        } else {
            const QByteArray now = FileDigest(j.orderFile);
            if (now == Digest(j.orderAfter)) {
                done = true;
            } else if (now == j.orderBeforeHash) {
                const atomicfile::WriteResult written = atomicfile::writeBytes(j.orderFile, j.orderAfter);
                done = written.ok;
                if (done)
                    DurableStep();
                else
                    orderNote = written.message;
            } else {
                orderNote = QStringLiteral("der Auftrag wurde inzwischen geändert; er wird als %1 gespeichert, "
                                           "sobald er in einem Programm gebucht oder zurückgebucht wird")
                                .arg(j.unbook ? QStringLiteral("nicht verbucht") : QStringLiteral("verbucht"));
            }
        }
        f.orderDone = done;
        if (done) {
            QString error;
            if (r.file().Remove(&error))
                DurableStep();
            f.note = QStringLiteral("Eine unterbrochene %1 des Auftrags %2 wurde abgeschlossen.").arg(what, order) +
                     (f.note.isEmpty() ? QString() : QStringLiteral(" ") + f.note);
        } else {
            QString error;
            if (j.database != f.journal.database)
                r.file().Write(j, &error);
            f.note = QStringLiteral("Die %1 des Auftrags %2 steht im Bestand, der Auftrag ist noch nicht gespeichert: %3")
                         .arg(what, order, orderNote);
        }
        out << f;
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
