#include "foundation/SharedDatabase.h"

#include "foundation/LibFiles.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/DataModule.h"
#include "foundation/SharedFile.h"
#include "platform/Clock.h"
#include "platform/FileHandle.h"
#include "platform/ProgramState.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDeadlineTimer>
#include <QDateTime>

namespace {

bool& anyOpen()
{
    static bool open = false;
    return open;
}

QSqlDatabase masterDatabase()
{
    return QSqlDatabase::database(QuorixDataModule().ConnectionName(), false);
}

} // namespace

MasterDataWriteTransaction::~MasterDataWriteTransaction()
{
    if (open_)
        Rollback();
}

void MasterDataWriteTransaction::setOpen(bool open)
{
    open_ = open;
    anyOpen() = open;
    if (open && !hold_)
        hold_.emplace();
    else if (!open)
        hold_.reset();
}

bool MasterDataWriteTransaction::AnyOpen() { return anyOpen(); }

namespace {

// A wait for another client's lock is given up after this long, tried
// again until MasterTableLockWait() has passed.
constexpr int kServerLockTry = 200;

// A wait for another client of the database, told as the wait for a table
// file's lock is: in the window where a person sees the program (with
// "Abbrechen"), else in the log, with the holder and how long it lasted.
class DatabaseWait {
public:
    // `what` names what is waited for in the log ("die Datenbanktabelle
    // Platten"), `table` in the window ("Platten (Datenbank)").
    DatabaseWait(const QString& what, const QString& table)
        : table_(table), told_(what, TableLockWaitLog()), seam_(TableLockWait())
    {
        window_ = seam_.waiting && !Program().BatchRunning;
    }
    ~DatabaseWait() { ended(SharedOk); }
    // The wait goes on with this holder; false when the person ended it.
    bool held(const QString& holder)
    {
        told_.held(holder);
        if (!window_)
            return true;
        shown_ = true;
        cancelled_ = !seam_.waiting(table_, holder);
        return !cancelled_;
    }
    void ended(int code)
    {
        told_.ended(code);
        if (shown_ && seam_.over)
            seam_.over();
        shown_ = false;
    }
    bool cancelled() const { return cancelled_; }

private:
    QString table_;
    LockWaitLog told_;
    TableLockWaitSeam seam_;
    bool window_ = false;
    bool shown_ = false;
    bool cancelled_ = false;
};

struct ServerHolder {
    QString text;             // "Benutzer ... (Prozess ...)", empty when the server names no one
    bool waitsForUs = false;  // it waits for a lock this connection holds
};

// Who holds a lock on a table of the server. A client that waits for a lock
// this connection holds comes first (the two would wait for each other);
// then one that waits for nothing, the oldest transaction first: a client
// that is itself waiting is named only when no other holds the table.
ServerHolder serverLockHolder(QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
            "SELECT a.usename, host(a.client_addr), a.client_port, a.pid, a.xact_start, "
            "pg_backend_pid() = ANY(pg_blocking_pids(a.pid)), "
            "EXISTS (SELECT 1 FROM pg_locks w WHERE w.pid = a.pid AND NOT w.granted), a.application_name "
            "FROM pg_stat_activity a WHERE a.pid <> pg_backend_pid() AND a.datname = current_database() AND a.pid IN "
            "(SELECT l.pid FROM pg_locks l WHERE l.granted AND l.relation = to_regclass(?) AND l.database = "
            "(SELECT d.oid FROM pg_database d WHERE d.datname = current_database())) "
            "ORDER BY 6 DESC, 7, a.xact_start NULLS LAST LIMIT 1")))
        return {};
    q.addBindValue(db.driver()->escapeIdentifier(table, QSqlDriver::TableName));
    if (!q.exec() || !q.next())
        return {};
    // The server shows a client of another role only in part (no address,
    // no start): what it does not show is left out.
    // A user the server does not name is left out, never named empty.
    const QString user = q.value(0).toString().trimmed();
    QString text = user.isEmpty() ? QStringLiteral("einem Programm") : QStringLiteral("Benutzer %1").arg(user);
    // A session of this program names the user and the computer it runs
    // for (DatabaseApplicationName): the worker who holds the table.
    static const QRegularExpression ours(QStringLiteral("^QUORIX (\\S+)@(\\S*)$"));
    if (const QRegularExpressionMatch m = ours.match(q.value(7).toString()); m.hasMatch()) {
        text = QStringLiteral("Benutzer %1").arg(m.captured(1));
        if (!m.captured(2).isEmpty())
            text += QStringLiteral(" an %1").arg(m.captured(2));
        if (!user.isEmpty())
            text += QStringLiteral(" als Datenbankbenutzer %1").arg(user);
    }
    if (!q.value(1).isNull())
        text += QStringLiteral(" an %1").arg(q.value(1).toString());
    else if (!q.value(2).isNull() && q.value(2).toInt() == -1)
        text += QStringLiteral(" an lokal");
    text += QStringLiteral(" (Prozess %1").arg(q.value(3).toString());
    if (!q.value(4).isNull() && q.value(4).toDateTime().isValid())
        text += QStringLiteral(", seit %1")
                    .arg(q.value(4).toDateTime().toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    text += QLatin1Char(')');
    return {text, q.value(5).toBool()};
}

// The holders whose wait ran out in this run (ServerHolder::text).
QStringList& waitedOutHolders()
{
    static QStringList holders;
    return holders;
}

bool onServerInTransaction(const QSqlDatabase& db)
{
    return anyOpen() && db.driverName() == QLatin1String("QPSQL");
}

// ExecWaitingForLocks within a transaction of the server, on any connection.
// waitedOut: the statement was given up because the lock stayed held (the
// wait ran out or the person ended it).
QString execWaiting(QSqlDatabase& db, QSqlQuery& query, const QString& table, const std::function<bool()>& exec,
                    bool* waitedOut = nullptr)
{
    DatabaseWait wait(QStringLiteral("die Datenbanktabelle %1").arg(table),
                      QStringLiteral("%1 (Datenbank)").arg(table));
    QDeadlineTimer deadline(MasterTableLockWait());
    QSqlQuery mark(db);
    for (;;) {
        // A statement that fails ends the server's transaction unless it is
        // taken back to a mark made before it.
        if (!mark.exec(QStringLiteral("SAVEPOINT quorix_sperre")))
            return DatabaseErrorText(mark.lastError());
        if (exec()) {
            mark.exec(QStringLiteral("RELEASE SAVEPOINT quorix_sperre"));
            wait.ended(SharedOk);
            return {};
        }
        const QSqlError error = query.lastError();
        mark.exec(QStringLiteral("ROLLBACK TO SAVEPOINT quorix_sperre"));
        const QString code = error.nativeErrorCode();
        if (code == QLatin1String("40P01") || code == QLatin1String("40001")) {
            // The server found two clients waiting for each other, or could
            // not order their changes.
            DatabaseConflictMet() = true;
            wait.ended(SharedHeld);
            return QStringLiteral("Die Datenbanktabelle %1 ist von einem anderen Programm gesperrt, das seinerseits "
                                  "auf diese Buchung wartet; der Datenbankserver hat die Buchung deshalb abgebrochen.")
                .arg(table);
        }
        if (code != QLatin1String("55P03")) { // not a lock the wait gave up on
            wait.ended(SharedOk);
            return DatabaseErrorText(error);
        }
        const ServerHolder holder = serverLockHolder(db, table);
        const QString by = holder.text.isEmpty() ? QStringLiteral("von einem anderen Programm gesperrt")
                                                 : QStringLiteral("gesperrt von ") + holder.text;
        // A batch run waits once for a holder: one it has waited out
        // already (the same transaction, still open) is not waited for again.
        if (Program().BatchRunning && !holder.text.isEmpty() && waitedOutHolders().contains(holder.text)) {
            if (waitedOut)
                *waitedOut = true;
            wait.ended(SharedHeld);
            return QStringLiteral("Die Datenbanktabelle %1 ist %2; auf ihn wurde in diesem Ablauf schon %3 Sekunden "
                                  "vergeblich gewartet, es wird nicht noch einmal gewartet.")
                .arg(table, by)
                .arg(MasterTableLockWait() / 1000);
        }
        if (holder.waitsForUs) {
            // Each waits for the other: neither would ever get on. This one
            // gives way at once, so the other can finish.
            DatabaseConflictMet() = true;
            wait.ended(SharedHeld);
            return QStringLiteral("Die Datenbanktabelle %1 ist %2, das seinerseits auf Datensätze wartet, die "
                                  "diese Buchung schon hält; damit keines der beiden vergeblich auf das andere "
                                  "wartet, wurde die Buchung abgebrochen.")
                .arg(table, by);
        }
        if (waitedOut)
            *waitedOut = true;
        if (!wait.held(holder.text)) {
            wait.ended(SharedHeld);
            return QStringLiteral("Die Datenbanktabelle %1 ist %2; das Warten wurde abgebrochen.").arg(table, by);
        }
        if (deadline.hasExpired()) {
            if (!holder.text.isEmpty())
                waitedOutHolders() << holder.text;
            wait.ended(SharedHeld);
            return QStringLiteral("Die Datenbanktabelle %1 ist %2; sie wurde in %3 Sekunden nicht frei.")
                .arg(table, by)
                .arg(MasterTableLockWait() / 1000);
        }
    }
}

// Who holds the write lock of the SQLite database `database` (a lock on
// the database file or on the "-shm" beside it that keeps this program out),
// as the system tells it (/proc/locks, by the files' inodes): "Benutzer
// <user> (Prozess <pid>, <program>)"; empty when it names no one (a program
// on another computer, or one the system does not show).
QString sqliteLockHolder(const QString& database)
{
    struct stat files[2] {};
    bool there[2] = {false, false};
    const QByteArray name = QFile::encodeName(database);
    there[0] = ::stat(name.constData(), &files[0]) == 0;
    there[1] = ::stat((name + "-shm").constData(), &files[1]) == 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return {};
    const qint64 self = QCoreApplication::applicationPid();
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  WRITE 4711 08:01:123456 120 120"; a waiter's
        // line has "->" before its kind.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 8 || f.value(1) == "->" || f.value(3) != "WRITE")
            continue;
        const qint64 pid = f.value(4).toLongLong();
        const QList<QByteArray> id = f.value(5).split(':');
        if (pid <= 0 || pid == self || id.size() != 3)
            continue;
        bool ok = false;
        const unsigned long long inode = id[2].toULongLong(&ok);
        const unsigned major = id[0].toUInt(nullptr, 16), minor = id[1].toUInt(nullptr, 16);
        bool ours = false;
        for (int i = 0; i < 2; ++i)
            ours = ours || (there[i] && ok && inode == files[i].st_ino && major == ::major(files[i].st_dev) &&
                            minor == ::minor(files[i].st_dev));
        if (!ours)
            continue;
        struct stat process {};
        const QString proc = QStringLiteral("/proc/%1").arg(pid);
        QString user;
        if (::stat(QFile::encodeName(proc).constData(), &process) == 0)
            if (const passwd* pw = ::getpwuid(process.st_uid))
                user = QString::fromLocal8Bit(pw->pw_name);
        QFile comm(proc + QStringLiteral("/comm"));
        const QString program = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        QString text = user.isEmpty() ? QStringLiteral("einem Programm") : QStringLiteral("Benutzer %1").arg(user);
        text += QStringLiteral(" (Prozess %1").arg(pid);
        if (!program.isEmpty())
            text += QStringLiteral(", ") + program;
        return text + QLatin1Char(')');
    }
    return {};
}

// BEGIN IMMEDIATE on SQLite: the database's write lock, waited for a moment
// at a time as a table file's lock is (told, at most MasterTableLockWait(),
// ended by the person in the window).
// busyOut: set when it failed because another program holds the write lock.
bool sqliteBeginImmediate(QSqlDatabase& db, QString* error, bool* busyOut = nullptr)
{
    const auto writer = [](const QString& holder) {
        return holder.isEmpty() ? QStringLiteral("einem anderen Programm") : holder;
    };
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kServerLockTry));
    const QString file = QFileInfo(SqliteFileOfConnection(db)).fileName();
    DatabaseWait wait(QStringLiteral("die Datenbank"), file.isEmpty() ? QStringLiteral("Datenbank") : file);
    QDeadlineTimer deadline(MasterTableLockWait());
    bool ok = false;
    QString lastHolder;
    for (;;) {
        ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (ok) {
            wait.ended(SharedOk);
            break;
        }
        const QString code = q.lastError().nativeErrorCode();
        const bool busy = code == QLatin1String("5") || code == QLatin1String("6");
        const QString holder = busy ? sqliteLockHolder(SqliteFileOfConnection(db)) : QString();
        if (!holder.isEmpty())
            lastHolder = holder;
        const bool goOn = busy && !deadline.hasExpired() && wait.held(holder);
        if (!goOn) {
            if (busy && busyOut)
                *busyOut = true;
            wait.ended(busy ? SharedHeld : SharedOk);
            if (error)
                *error = !busy ? DatabaseErrorText(q.lastError())
                         : wait.cancelled()
                             ? QStringLiteral("Die Datenbank %1 wird von %2 geschrieben; das Warten "
                                              "wurde abgebrochen.")
                                   .arg(file, writer(lastHolder))
                             : QStringLiteral("Die Datenbank %1 wird von %2 geschrieben; sie "
                                              "wurde in %3 Sekunden nicht frei.")
                                   .arg(file, writer(lastHolder))
                                   .arg(MasterTableLockWait() / 1000);
            break;
        }
    }
    q.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    return ok;
}

} // namespace

QString DatabaseLockHolder(QSqlDatabase& db, const QString& table) { return serverLockHolder(db, table).text; }

QString ExecWaitingForLocks(QSqlDatabase& db, QSqlQuery& query, const QString& table, const std::function<bool()>& exec)
{
    if (!onServerInTransaction(db))
        return exec() ? QString() : DatabaseErrorText(query.lastError());
    return execWaiting(db, query, table, exec);
}

bool MasterDataWriteTransaction::Begin(QString* error, const QString& serialiseOn)
{
    if (open_ || !Program().DatabaseMode)
        return true;
    // A connection the server or the network dropped is opened again first.
    if (!EnsureDatabaseConnection(error))
        return false;
    QSqlDatabase db = masterDatabase();
    if (!db.isValid() || !db.isOpen()) {
        if (error)
            *error = DatabaseConnectionLostText();
        return false;
    }
    bool ok;
    if (db.driverName() == QLatin1String("QSQLITE")) {
        // A plain BEGIN would read first and fail when another program
        // wrote in between; IMMEDIATE waits for the write lock.
        ok = sqliteBeginImmediate(db, error);
    } else {
        ok = db.transaction();
        if (!ok && error)
            *error = DatabaseErrorText(db.lastError());
        if (ok && db.driverName() == QLatin1String("QPSQL")) {
            // A lock another client holds is waited for a moment at a time,
            // so that the wait can be told and has an end (ExecWaitingForLocks).
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(kServerLockTry))) {
                if (error)
                    *error = DatabaseErrorText(q.lastError());
                db.rollback();
                ok = false;
            }
        }
        setOpen(ok);
        if (ok && !serialiseOn.isEmpty() && db.driverName() == QLatin1String("QPSQL")) {
            QSqlQuery q(db);
            const QString refused = ExecWaitingForLocks(db, q, serialiseOn, [&] {
                return q.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE")
                                  .arg(db.driver()->escapeIdentifier(serialiseOn, QSqlDriver::TableName)));
            });
            if (!refused.isEmpty()) {
                if (error)
                    *error = refused;
                db.rollback();
                ok = false;
            }
        }
    }
    setOpen(ok);
    return ok;
}

bool& DatabaseConflictMet()
{
    static bool met = false;
    return met;
}

bool MasterDataWriteTransaction::Commit(QString* error)
{
    if (!open_)
        return true;
    QSqlDatabase db = masterDatabase();
    if (db.commit()) {
        setOpen(false);
        return true;
    }
    if (const QString code = db.lastError().nativeErrorCode();
        code == QLatin1String("40P01") || code == QLatin1String("40001"))
        DatabaseConflictMet() = true;
    if (error)
        *error = DatabaseErrorText(db.lastError());
    Rollback();
    return false;
}

void MasterDataWriteTransaction::Rollback()
{
    if (!open_)
        return;
    QSqlDatabase db = masterDatabase();
    if (db.isValid() && db.isOpen())
        db.rollback();
    setOpen(false);
}

bool RefreshMasterTablesFromDatabase(QString* error)
{
    // Outside a write transaction, a connection that dropped is opened again
    // before the tables are read through it.
    if (Program().DatabaseMode && !anyOpen() && !EnsureDatabaseConnection(error))
        return false;
    TDatenBank* const tables[] = {::Artikel, ::Kunden, ::Platten, ::Stangen, ::Kanten, ::Service, ::Rest};
    for (TDatenBank* t : tables) {
        if (!t)
            continue;
        if (!t->Table()) {
            if (!SyncTableFile(*t, false, error))
                return false;
            continue;
        }
        try {
            t->Table()->Refresh();
        } catch (const SqlError& e) {
            if (error)
                *error = t->TableName() + QStringLiteral(": ") + e.text;
            return false;
        }
    }
    return true;
}

// ---- booking IDs ----------------------------------------------------------------------

const QString DatabaseBooking::Book = QStringLiteral("Buchung");
const QString DatabaseBooking::Unbook = QStringLiteral("Rückbuchung");
const QString DatabaseBooking::None = QStringLiteral("nicht gebucht");

namespace {

const QString BookingTable = QStringLiteral("QuorixBuchungen");

// The columns of the booking table after its ID, with their types; the
// first two were all there was in tables of earlier releases.
struct BookingColumn {
    const char* name;
    const char* type;
};
const BookingColumn BookingColumns[] = {{"Auftrag", "VARCHAR(255)"}, {"Zeit", "VARCHAR(20)"},
                                        {"Art", "VARCHAR(20)"},       {"Vorher", "VARCHAR(64)"},
                                        {"Nachher", "TEXT"},          {"Ergebnis", "TEXT"}};

bool hasBookingTable(QSqlDatabase& db)
{
    for (const QString& t : db.tables())
        if (t.compare(BookingTable, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString bookingTableName(QSqlDatabase& db) { return db.driver()->escapeIdentifier(BookingTable, QSqlDriver::TableName); }

// The booking table with every column, made or completed outside any
// transaction of a booking (two programs making it at once: the second
// finds it made).
bool prepareBookingTable(QSqlDatabase& db, QString* error)
{
    for (int attempt = 1;; ++attempt) {
        QSqlQuery q(db);
        QString failed;
        if (!hasBookingTable(db)) {
            QStringList columns{QStringLiteral("\"ID\" VARCHAR(40) PRIMARY KEY")};
            for (const BookingColumn& c : BookingColumns)
                columns << QStringLiteral("\"%1\" %2").arg(QLatin1String(c.name), QLatin1String(c.type));
            if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                            .arg(bookingTableName(db), columns.join(QStringLiteral(", ")))))
                failed = DatabaseErrorText(q.lastError());
        } else {
            const QSqlRecord record = db.record(BookingTable);
            for (const BookingColumn& c : BookingColumns) {
                if (record.contains(QLatin1String(c.name)))
                    continue;
                if (!q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN \"%2\" %3")
                                .arg(bookingTableName(db), QLatin1String(c.name), QLatin1String(c.type)))) {
                    failed = DatabaseErrorText(q.lastError());
                    break;
                }
            }
        }
        if (failed.isEmpty())
            return true;
        if (attempt >= 3) {
            if (error)
                *error = QStringLiteral("Die Tabelle %1 kann nicht angelegt werden: %2").arg(BookingTable, failed);
            return false;
        }
    }
}

QString orderColumnValue(const QString& orderFile) { return orderFile.right(255); }

QString nowText() { return wallclock::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// A connection of its own to the master-data database, for a question that
// must not depend on the state of the program's connection (a COMMIT
// without an answer may have left that one broken).
class OwnConnection {
public:
    OwnConnection() : name_(QStringLiteral("quorix-buchung-%1").arg(++counter())) {}
    ~OwnConnection() { ReleaseDatabaseConnection(name_); }
    bool open(QString* error)
    {
        if (const QString refused = DatabaseRefusal(); !refused.isEmpty()) {
            if (error)
                *error = refused;
            return false;
        }
        return OpenDatabaseConnection(Program().DatabaseString, name_, error);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    QString name_;
};

bool readBooking(QSqlDatabase& db, const QString& id, DatabaseBooking& row, bool& found, QString* error)
{
    found = false;
    if (!hasBookingTable(db))
        return true;
    const QSqlRecord columns = db.record(BookingTable);
    QStringList names{QStringLiteral("\"ID\""), QStringLiteral("\"Auftrag\""), QStringLiteral("\"Zeit\"")};
    for (const char* c : {"Art", "Vorher", "Nachher", "Ergebnis"})
        names << (columns.contains(QLatin1String(c)) ? QStringLiteral("\"%1\"").arg(QLatin1String(c))
                                                      : QStringLiteral("NULL"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE \"ID\" = ?").arg(names.join(QStringLiteral(", ")), bookingTableName(db)));
    q.addBindValue(id);
    if (!q.exec()) {
        if (error)
            *error = DatabaseErrorText(q.lastError());
        return false;
    }
    if (!q.next())
        return true;
    found = true;
    row.id = q.value(0).toString();
    row.orderFile = q.value(1).toString();
    row.time = q.value(2).toString();
    row.kind = q.value(3).toString();
    row.orderBeforeHash = QByteArray::fromHex(q.value(4).toString().toLatin1());
    row.hasOrderAfter = !q.value(5).isNull() && !q.value(5).toString().isEmpty();
    row.orderAfter = QByteArray::fromBase64(q.value(5).toString().toLatin1());
    row.resultAfter = q.value(6).isNull() ? QStringList() : q.value(6).toString().split(QLatin1Char('\n'));
    return true;
}

// The statement that writes an ID as "nicht gebucht" for the order file.
void prepareClaim(QSqlDatabase& db, QSqlQuery& q, const QString& id, const QString& orderFile)
{
    q.prepare(QStringLiteral("INSERT INTO %1 (\"ID\", \"Auftrag\", \"Zeit\", \"Art\") VALUES (?, ?, ?, ?)")
                  .arg(bookingTableName(db)));
    q.addBindValue(id);
    q.addBindValue(orderColumnValue(orderFile));
    q.addBindValue(nowText());
    q.addBindValue(DatabaseBooking::None);
}

enum class Claim { Claimed, Taken, StillOpen, Failed };

// Writes the ID as "nicht gebucht" and commits it: once that stands, the
// booking of that ID can never commit any more (its INSERT of the ID would
// fail). A transaction that wrote the ID and is still open holds it: the
// claim waits for it to end as for any lock (StillOpen when it did not end
// in time, error naming its holder). Taken: the ID was there.
Claim claimBookingId(QSqlDatabase& db, const QString& id, const QString& orderFile, QString* error)
{
    const bool server = db.driverName() == QLatin1String("QPSQL");
    QSqlQuery q(db);
    if (server) {
        if (!db.transaction() || !q.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(kServerLockTry))) {
            if (error)
                *error = QStringList{DatabaseErrorText(db.lastError()), DatabaseErrorText(q.lastError())}.join(QStringLiteral(" ")).trimmed();
            db.rollback();
            return Claim::Failed;
        }
    } else if (bool busy = false; !sqliteBeginImmediate(db, error, &busy)) {
        return busy ? Claim::StillOpen : Claim::Failed;
    } else if (!prepareBookingTable(db, error)) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return Claim::Failed;
    }
    prepareClaim(db, q, id, orderFile);
    QString refused;
    bool inserted = false;
    bool waitedOut = false;
    if (server) {
        refused = execWaiting(db, q, BookingTable, [&] { return q.exec(); }, &waitedOut);
        inserted = refused.isEmpty();
    } else {
        inserted = q.exec();
        refused = DatabaseErrorText(q.lastError());
    }
    if (inserted) {
        if (server ? db.commit() : QSqlQuery(db).exec(QStringLiteral("COMMIT")))
            return Claim::Claimed;
        if (error)
            *error = DatabaseErrorText(db.lastError());
        db.rollback();
        return Claim::Failed;
    }
    if (server)
        db.rollback();
    else
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    // Refused: the ID is there now (committed meanwhile or long ago), or the
    // wait for the transaction holding it ran out.
    DatabaseBooking row;
    bool found = false;
    if (readBooking(db, id, row, found, nullptr) && found)
        return Claim::Taken;
    if (error)
        *error = refused;
    return waitedOut ? Claim::StillOpen : Claim::Failed;
}

} // namespace

bool PrepareBookingTable(QString* error)
{
    if (!EnsureDatabaseConnection(error))
        return false;
    QSqlDatabase db = masterDatabase();
    if (!db.isValid() || !db.isOpen()) {
        if (error)
            *error = DatabaseConnectionLostText();
        return false;
    }
    // SQLite: in the booking's transaction, which holds the write lock.
    if (db.driverName() == QLatin1String("QSQLITE"))
        return true;
    return prepareBookingTable(db, error);
}

bool RecordBookingId(const DatabaseBooking& booking, QString* error)
{
    QSqlDatabase db = masterDatabase();
    if (!db.isValid() || !db.isOpen()) {
        if (error)
            *error = DatabaseConnectionLostText();
        return false;
    }
    if ((db.driverName() == QLatin1String("QSQLITE") || !hasBookingTable(db)) && !prepareBookingTable(db, error))
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO %1 (\"ID\", \"Auftrag\", \"Zeit\", \"Art\") VALUES (?, ?, ?, ?)")
                  .arg(bookingTableName(db)));
    q.addBindValue(booking.id);
    q.addBindValue(orderColumnValue(booking.orderFile));
    q.addBindValue(nowText());
    q.addBindValue(booking.kind);
    const QString refused = ExecWaitingForLocks(db, q, BookingTable, [&] { return q.exec(); });
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    return true;
}

bool CompleteBookingId(const DatabaseBooking& booking, QString* error)
{
    QSqlDatabase db = masterDatabase();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE %1 SET \"Vorher\" = ?, \"Nachher\" = ?, \"Ergebnis\" = ? WHERE \"ID\" = ?")
                  .arg(bookingTableName(db)));
    q.addBindValue(QString::fromLatin1(booking.orderBeforeHash.toHex()));
    q.addBindValue(QString::fromLatin1(booking.orderAfter.toBase64()));
    q.addBindValue(booking.resultAfter.join(QLatin1Char('\n')));
    q.addBindValue(booking.id);
    if (!q.exec() || q.numRowsAffected() != 1) {
        if (error)
            *error = DatabaseErrorText(q.lastError()).isEmpty()
                         ? QStringLiteral("Die Buchung %1 fehlt in der Tabelle %2").arg(booking.id, BookingTable)
                         : DatabaseErrorText(q.lastError());
        return false;
    }
    return true;
}

int BookingIdRecorded(const QString& id, QString* error, QString* order)
{
    QSqlDatabase db = masterDatabase();
    if (!db.isValid() || !db.isOpen()) {
        if (error)
            *error = DatabaseConnectionLostText();
        return -1;
    }
    DatabaseBooking row;
    bool found = false;
    if (!readBooking(db, id, row, found, error))
        return -1;
    if (!found || row.kind == DatabaseBooking::None)
        return 0;
    if (order)
        *order = row.orderFile;
    return 1;
}

namespace {

// The ID of the order's last booking (one decided never to have happened
// aside), in the order the database took them; empty when there is none.
bool lastOrderBookingId(QSqlDatabase& db, const QString& orderFile, QString* id, QString* error,
                        const QString& exceptId = QString())
{
    id->clear();
    if (!hasBookingTable(db))
        return true;
    const bool server = db.driverName() == QLatin1String("QPSQL");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"ID\" FROM %1 WHERE (\"Auftrag\" = ? OR \"Auftrag\" = ?) AND "
                             "(\"Art\" IS NULL OR \"Art\" <> ?) AND \"ID\" <> ? ORDER BY %2 LIMIT 1")
                  .arg(bookingTableName(db), server ? QStringLiteral("age(xmin) ASC") : QStringLiteral("rowid DESC")));
    q.addBindValue(orderColumnValue(QDir::cleanPath(orderFile)));
    q.addBindValue(orderColumnValue(orderFile));
    q.addBindValue(DatabaseBooking::None);
    // Never NULL: "ID" <> NULL would hold for no row.
    q.addBindValue(exceptId.isNull() ? QStringLiteral("") : exceptId);
    if (!q.exec()) {
        if (error)
            *error = DatabaseErrorText(q.lastError());
        return false;
    }
    if (q.next())
        *id = q.value(0).toString();
    return true;
}

bool sameOrder(const QString& recorded, const QString& orderFile)
{
    return recorded == orderColumnValue(QDir::cleanPath(orderFile)) || QDir::cleanPath(recorded) == QDir::cleanPath(orderFile);
}

} // namespace

booking::Fate DecideDatabaseBooking(const QString& id, const QString& orderFile, const QString& kind,
                                    DatabaseBooking* found, QString* reason)
{
    auto cannotKnow = [&](const QString& why) {
        if (reason)
            *reason = why;
        return booking::Fate::CannotKnow;
    };
    OwnConnection connection;
    QString error;
    const auto unknown = [&](const QString& why) {
        return cannotKnow(QStringLiteral("die Datenbank kann nicht sagen, ob die Buchung %1 stattgefunden hat (%2); "
                                         "sobald sie es kann, wird die Buchung abgeschlossen oder verworfen")
                              .arg(id, why));
    };
    if (!connection.open(&error))
        return unknown(error);
    QSqlDatabase db = connection.db();
    // SQLite: made in the claim's transaction, under the write lock.
    if (db.driverName() != QLatin1String("QSQLITE") && !prepareBookingTable(db, &error))
        return unknown(error);
    switch (claimBookingId(db, id, orderFile, &error)) {
    case Claim::Claimed:
        return booking::Fate::NotHappened;
    case Claim::StillOpen:
        return cannotKnow(QStringLiteral("die Buchung %1 gehört zu einer Transaktion der Datenbank, die noch offen "
                                         "ist (%2); sobald sie endet, wird die Buchung abgeschlossen oder verworfen")
                              .arg(id, error));
    case Claim::Failed:
        return unknown(error);
    case Claim::Taken:
        break;
    }
    DatabaseBooking row;
    bool there = false;
    if (!readBooking(db, id, row, there, &error) || !there)
        return unknown(error);
    if (found)
        *found = row;
    if (row.kind == DatabaseBooking::None)
        return booking::Fate::NotHappened; // decided so before: it can never commit
    // An ID the database holds for another order, or for the other way, is
    // no proof of this record's booking.
    if (!orderFile.isEmpty() && !sameOrder(row.orderFile, orderFile))
        return cannotKnow(QStringLiteral("die Buchung %1 steht in der Datenbank für den Auftrag %2, nicht für diesen")
                              .arg(id, QFileInfo(row.orderFile).fileName()));
    if (!kind.isEmpty() && !row.kind.isEmpty() && row.kind != kind)
        return cannotKnow(QStringLiteral("die Buchung %1 steht in der Datenbank als %2, nicht als %3")
                              .arg(id, row.kind, kind));
    return booking::Fate::Happened;
}

bool LastOrderBooking(const QString& orderFile, const QString& exceptId, DatabaseBooking& row, bool& found,
                      QString* error)
{
    found = false;
    QSqlDatabase db = masterDatabase();
    if (!db.isValid() || !db.isOpen()) {
        if (error)
            *error = DatabaseConnectionLostText();
        return false;
    }
    QString id;
    if (!lastOrderBookingId(db, orderFile, &id, error, exceptId))
        return false;
    return id.isEmpty() || readBooking(db, id, row, found, error);
}

booking::Fate DecideOrderBooking(const QStringList& ids, const QString& orderFile, bool orderMarkedBooked,
                                 DatabaseBooking* found, QString* reason)
{
    auto cannotKnow = [&](const QString& why) {
        if (reason)
            *reason = why;
        return booking::Fate::CannotKnow;
    };
    const QString order = QFileInfo(orderFile).fileName();
    const auto unknown = [&](const QString& why) {
        return cannotKnow(QStringLiteral("die Datenbank kann nicht sagen, welche Buchungen des Auftrags %1 sie "
                                         "enthält (%2); sobald sie es kann, wird das Protokoll abgeschlossen oder "
                                         "verworfen")
                              .arg(order, why));
    };
    OwnConnection connection;
    QString error;
    if (!connection.open(&error))
        return unknown(error);
    QSqlDatabase db = connection.db();
    const bool server = db.driverName() == QLatin1String("QPSQL");
    if (server && !prepareBookingTable(db, &error))
        return unknown(error);
    // The booking table is held against every booking's transaction: one
    // that wrote its ID and is still open is waited for.
    const auto rollback = [&] {
        if (server)
            db.rollback();
        else
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    };
    if (server) {
        QSqlQuery q(db);
        if (!db.transaction() || !q.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(kServerLockTry))) {
            error = QStringList{DatabaseErrorText(db.lastError()), DatabaseErrorText(q.lastError())}.join(QStringLiteral(" ")).trimmed();
            db.rollback();
            return unknown(error);
        }
        bool waitedOut = false;
        const QString refused = execWaiting(db, q, BookingTable, [&] {
            return q.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(bookingTableName(db)));
        }, &waitedOut);
        if (!refused.isEmpty()) {
            db.rollback();
            if (waitedOut)
                return cannotKnow(QStringLiteral("eine Buchung ist in der Datenbank noch offen (%1); sobald sie "
                                                 "endet, wird das Protokoll abgeschlossen oder verworfen")
                                      .arg(refused));
            return unknown(refused);
        }
    } else if (bool busy = false; !sqliteBeginImmediate(db, &error, &busy)) {
        return busy ? cannotKnow(QStringLiteral("eine Buchung ist in der Datenbank noch offen (%1); sobald sie "
                                                "endet, wird das Protokoll abgeschlossen oder verworfen")
                                     .arg(error))
                    : unknown(error);
    } else if (!prepareBookingTable(db, &error)) {
        rollback();
        return unknown(error);
    }
    // Every ID the record may stand for can never commit any more.
    for (const QString& id : ids) {
        if (id.isEmpty())
            continue;
        DatabaseBooking row;
        bool there = false;
        if (!readBooking(db, id, row, there, &error)) {
            rollback();
            return unknown(error);
        }
        if (there)
            continue;
        QSqlQuery q(db);
        prepareClaim(db, q, id, orderFile);
        if (!q.exec()) {
            error = DatabaseErrorText(q.lastError());
            rollback();
            return unknown(error);
        }
    }
    // The order's last booking, in the order the database took them.
    QString lastId;
    if (!lastOrderBookingId(db, orderFile, &lastId, &error)) {
        rollback();
        return unknown(error);
    }
    DatabaseBooking row;
    bool there = false;
    if (!lastId.isEmpty() && (!readBooking(db, lastId, row, there, &error) || !there)) {
        rollback();
        return unknown(error);
    }
    if (server ? !db.commit() : !QSqlQuery(db).exec(QStringLiteral("COMMIT"))) {
        error = DatabaseErrorText(db.lastError());
        rollback();
        return unknown(error);
    }
    if (lastId.isEmpty())
        return booking::Fate::NotHappened;
    if (found)
        *found = row;
    if (row.kind.isEmpty() || !row.hasOrderAfter)
        return cannotKnow(QStringLiteral("die letzte Buchung %1 des Auftrags %2 in der Datenbank stammt von einer "
                                         "früheren Version und sagt nicht, wie der Auftrag danach aussehen sollte")
                              .arg(row.id, order));
    const bool pending = (row.kind == DatabaseBooking::Book) != orderMarkedBooked;
    return pending ? booking::Fate::Happened : booking::Fate::NotHappened;
}

// ---- table locks -------------------------------------------------------------------------

namespace {

struct HeldLock {
    std::unique_ptr<SharedFileHandle> file;
    int count = 0;
};

std::map<QString, HeldLock>& heldLocks()
{
    static std::map<QString, HeldLock> locks;
    return locks;
}

QString lockPathOf(const QString& table)
{
    const QString wanted = QDir(TableFileFolder(table)).filePath(table + QStringLiteral(".LOCK"));
    const QString found = FindFileNoCase(wanted);
    return found.isEmpty() ? wanted : found;
}

} // namespace

QString TableFileFolder(const QString& table)
{
    const QString data = QDir::cleanPath(QDir(MasterDataFolder()).absolutePath());
    const QString wanted = QDir(data).filePath(table + QStringLiteral(".DAT"));
    const QString found = FindFileNoCase(wanted);
    // A link that leads where no save may go keeps the table in the data
    // folder: its save is refused there, naming the link.
    QString target;
    if (filehandle::writeTarget(found.isEmpty() ? wanted : found, &target) != 0)
        return data;
    return QDir::cleanPath(QFileInfo(target).absolutePath());
}

QStringList TableFileFolders(const QStringList& tables)
{
    QStringList folders{QDir::cleanPath(QDir(MasterDataFolder()).absolutePath())};
    for (const QString& table : tables)
        if (const QString folder = TableFileFolder(table); !folders.contains(folder))
            folders << folder;
    return folders;
}

int& MasterTableLockWait()
{
    static int wait = [] {
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("QUORIX_TABLE_LOCK_WAIT_MS", &ok);
        return ok && ms >= 0 ? ms : 30000;
    }();
    return wait;
}

namespace {

struct WaitOperation {
    int depth = 0;
    bool cancelled = false;
    QStringList givenUp; // tables, as their files are named
};

WaitOperation& waitOperation()
{
    static WaitOperation operation;
    return operation;
}

} // namespace

TableWaitOperation::TableWaitOperation() { ++waitOperation().depth; }

TableWaitOperation::~TableWaitOperation()
{
    WaitOperation& op = waitOperation();
    if (--op.depth > 0)
        return;
    const QStringList givenUp = op.givenUp;
    op = WaitOperation();
    if (!givenUp.isEmpty() && !Program().BatchRunning)
        platform::showNotice(QStringLiteral("Das Warten wurde abgebrochen; deshalb wurde auch %1 nicht gespeichert. "
                                            "Die Änderungen bleiben im Programm, bis sie gespeichert werden können.")
                                 .arg(givenUp.join(QStringLiteral(", "))),
                             platform::Icon::Warning);
}

bool TableWaitOperation::Cancelled() { return waitOperation().depth > 0 && waitOperation().cancelled; }

bool TableWaitOperation::GivenUp(const QString& table)
{
    return Cancelled() && waitOperation().givenUp.contains(table + QStringLiteral(".DAT"), Qt::CaseInsensitive);
}

bool MasterTableLocks::Take(const QStringList& tables, QString* error)
{
    QStringList wanted;
    for (const QString& t : tables)
        if (!wanted.contains(t, Qt::CaseInsensitive))
            wanted << t;
    std::sort(wanted.begin(), wanted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& table : std::as_const(wanted)) {
        const QString key = table.toUpper();
        HeldLock& held = heldLocks()[key];
        if (held.count > 0) {
            ++held.count;
            held_ << key;
            if (!hold_)
                hold_.emplace();
            continue;
        }
        auto file = std::make_unique<SharedFileHandle>();
        QString reason;
        const QString path = lockPathOf(table);
        const QString name = table + QStringLiteral(".DAT");
        // The person ended a wait of this operation: no further one.
        if (TableWaitOperation::Cancelled()) {
            heldLocks().erase(key);
            Release();
            if (!waitOperation().givenUp.contains(name, Qt::CaseInsensitive))
                waitOperation().givenUp << name;
            if (error)
                *error = QStringLiteral("Die Tabelle %1 wird nicht geschrieben: das Warten wurde abgebrochen.").arg(name);
            return false;
        }
        // A person waiting is shown the wait and may end it.
        const TableLockWaitSeam seam = TableLockWait();
        bool shown = false;
        bool cancelled = false;
        std::function<bool(const QString&)> waiting;
        // Where no person sees the wait, the log is told.
        LockWaitLog told(name, TableLockWaitLog());
        if (seam.waiting && !Program().BatchRunning)
            waiting = [&](const QString& holder) {
                shown = true;
                cancelled = !seam.waiting(name, holder);
                return !cancelled;
            };
        else if (TableLockWaitLog())
            waiting = [&](const QString& holder) {
                told.held(holder);
                return true;
            };
        const int code = TakeLockFile(path, *file, MasterTableLockWait(), &reason, waiting);
        told.ended(code);
        if (shown && seam.over)
            seam.over();
        if (cancelled && waitOperation().depth > 0)
            waitOperation().cancelled = true;
        if (code != SharedOk) {
            heldLocks().erase(key);
            Release();
            if (error) {
                const QString holder = reason.isEmpty() ? QStringLiteral("gesperrt") : reason;
                *error = code != SharedHeld
                             ? QStringLiteral("Die Tabelle %1 kann nicht gesperrt werden (%2): %3")
                                   .arg(name, QFileInfo(path).fileName(), reason)
                         : cancelled ? QStringLiteral("Die Tabelle %1 ist %2.").arg(name, holder)
                                     : QStringLiteral("Die Tabelle %1 ist %2; sie wurde in %3 Sekunden nicht frei.")
                                           .arg(name, holder)
                                           .arg(MasterTableLockWait() / 1000);
            }
            return false;
        }
        held.file = std::move(file);
        held.count = 1;
        held_ << key;
        if (!hold_)
            hold_.emplace();
    }
    return true;
}

std::function<void(const QString&)>& TableLockWaitLog()
{
    static std::function<void(const QString&)> log;
    return log;
}

TableLockWaitSeam& TableLockWait()
{
    static TableLockWaitSeam seam = TableLockWaitWindow();
    return seam;
}

namespace {

// The window of one wait; made when the wait has lasted a moment.
struct LockWaitWindow {
    QElapsedTimer since;
    std::unique_ptr<QDialog> dialog;
    QLabel* text = nullptr;
    bool cancelled = false;
};

LockWaitWindow& lockWaitWindow()
{
    static LockWaitWindow w;
    return w;
}

} // namespace

TableLockWaitSeam TableLockWaitWindow()
{
    TableLockWaitSeam seam;
    seam.waiting = [](const QString& table, const QString& holder) {
        LockWaitWindow& w = lockWaitWindow();
        // Windows only where a person sees them, and only from the thread
        // that owns them.
        if (!platform::dialogs().interactive() || !qobject_cast<QApplication*>(QCoreApplication::instance()) ||
            QThread::currentThread() != QCoreApplication::instance()->thread())
            return true;
        if (!w.since.isValid())
            w.since.start();
        if (w.since.elapsed() < 400 && !w.dialog)
            return true; // a short wait shows nothing
        if (!w.dialog) {
            w.cancelled = false;
            w.dialog = std::make_unique<QDialog>(QApplication::activeWindow());
            w.dialog->setObjectName(QStringLiteral("TabelleGesperrtForm"));
            w.dialog->setWindowTitle(QStringLiteral("Tabelle gesperrt"));
            w.dialog->setWindowModality(Qt::ApplicationModal);
            auto* layout = new QVBoxLayout(w.dialog.get());
            w.text = new QLabel(w.dialog.get());
            w.text->setObjectName(QStringLiteral("Meldung"));
            w.text->setWordWrap(true);
            w.text->setMinimumWidth(420);
            layout->addWidget(w.text);
            auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), w.dialog.get());
            cancel->setObjectName(QStringLiteral("Abbrechen"));
            layout->addWidget(cancel, 0, Qt::AlignRight);
            QObject::connect(cancel, &QPushButton::clicked, w.dialog.get(), [] { lockWaitWindow().cancelled = true; });
            // Closing the window ends the wait as "Abbrechen" does.
            QObject::connect(w.dialog.get(), &QDialog::rejected, w.dialog.get(), [] { lockWaitWindow().cancelled = true; });
        }
        // The SQLite database is waited for as a whole, under its file's name.
        const QSqlDatabase db = masterDatabase();
        const bool database = db.isValid() && db.driverName() == QLatin1String("QSQLITE") &&
                              table == QFileInfo(SqliteFileOfConnection(db)).fileName();
        const QString text =
            QStringLiteral("%1 %2 wird gerade von einem anderen Programm geändert:\n%3\n\n"
                           "Es wird gewartet, bis sie frei ist. Mit \"Abbrechen\" wird nicht weiter "
                           "gewartet und nichts geschrieben; was nicht gespeichert ist, bleibt im Fenster.")
                .arg(database ? QStringLiteral("Die Datenbank") : QStringLiteral("Die Tabelle"), table,
                     holder.isEmpty() ? QStringLiteral("Ein anderes Programm hält sie; das System nennt es nicht.")
                                      : holder);
        w.dialog->setWindowTitle(database ? QStringLiteral("Datenbank gesperrt") : QStringLiteral("Tabelle gesperrt"));
        if (w.text->text() != text) {
            w.text->setText(text);
            w.dialog->adjustSize();
        }
        if (!w.dialog->isVisible())
            w.dialog->show();
        // Only the window takes input while the program waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return !w.cancelled;
    };
    seam.over = [] {
        LockWaitWindow& w = lockWaitWindow();
        if (w.dialog)
            w.dialog->hide();
        w.dialog.reset();
        w.text = nullptr;
        w.since.invalidate();
        w.cancelled = false;
    };
    return seam;
}

void MasterTableLocks::Release()
{
    while (!held_.isEmpty()) {
        const QString key = held_.takeLast();
        auto it = heldLocks().find(key);
        if (it != heldLocks().end() && --it->second.count <= 0)
            heldLocks().erase(it);
    }
    // The notices kept while the locks were held are shown now.
    hold_.reset();
}
