#include "foundation/SharedDatabase.h"

#include "foundation/LibFiles.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/DataModule.h"
#include "foundation/SharedFile.h"
#include "platform/Clock.h"
#include "platform/ProgramState.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <memory>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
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

bool MasterDataWriteTransaction::AnyOpen() { return anyOpen(); }

namespace {

// A wait for another client's lock is given up after this long, tried
// again until MasterTableLockWait() has passed.
constexpr int kServerLockTry = 200;

// Who holds locks on a table of the server (the oldest transaction among
// them): "Benutzer <name> an <address> (Prozess <pid>, seit <time>)", empty
// when the server does not say.
QString serverLockHolder(QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT a.usename, COALESCE(host(a.client_addr), 'lokal'), a.pid, a.xact_start "
                                  "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                                  "WHERE l.granted AND l.pid <> pg_backend_pid() AND l.relation = to_regclass(?) "
                                  "ORDER BY a.xact_start LIMIT 1")))
        return {};
    q.addBindValue(db.driver()->escapeIdentifier(table, QSqlDriver::TableName));
    if (!q.exec() || !q.next())
        return {};
    const QString since = q.value(3).toDateTime().toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return QStringLiteral("Benutzer %1 an %2 (Prozess %3, seit %4)")
        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), since);
}

bool onServerInTransaction(const QSqlDatabase& db)
{
    return anyOpen() && db.driverName() == QLatin1String("QPSQL");
}

} // namespace

QString ExecWaitingForLocks(QSqlDatabase& db, QSqlQuery& query, const QString& table, const std::function<bool()>& exec)
{
    if (!onServerInTransaction(db))
        return exec() ? QString() : query.lastError().text();
    const QString what = QStringLiteral("die Datenbanktabelle %1").arg(table);
    LockWaitLog told(what, TableLockWaitLog());
    QDeadlineTimer deadline(MasterTableLockWait());
    QSqlQuery mark(db);
    for (;;) {
        // A statement that fails ends the server's transaction unless it is
        // taken back to a mark made before it.
        if (!mark.exec(QStringLiteral("SAVEPOINT quorix_sperre")))
            return mark.lastError().text();
        if (exec()) {
            mark.exec(QStringLiteral("RELEASE SAVEPOINT quorix_sperre"));
            told.ended(SharedOk);
            return {};
        }
        const QSqlError error = query.lastError();
        mark.exec(QStringLiteral("ROLLBACK TO SAVEPOINT quorix_sperre"));
        if (error.nativeErrorCode() != QLatin1String("55P03")) { // not a lock the wait gave up on
            told.ended(SharedOk);
            return error.text();
        }
        const QString holder = serverLockHolder(db, table);
        told.held(holder);
        if (deadline.hasExpired()) {
            told.ended(SharedHeld);
            return QStringLiteral("Die Datenbanktabelle %1 ist %2; sie wurde in %3 Sekunden nicht frei.")
                .arg(table, holder.isEmpty() ? QStringLiteral("von einem anderen Programm gesperrt")
                                             : QStringLiteral("gesperrt von ") + holder)
                .arg(MasterTableLockWait() / 1000);
        }
    }
}

bool MasterDataWriteTransaction::Begin(QString* error, const QString& serialiseOn)
{
    if (open_ || !Program().DatabaseMode)
        return true;
    QSqlDatabase db = masterDatabase();
    if (!db.isValid() || !db.isOpen()) {
        if (error)
            *error = QStringLiteral("Keine Verbindung zur Datenbank");
        return false;
    }
    bool ok;
    if (db.driverName() == QLatin1String("QSQLITE")) {
        // A plain BEGIN would read first and fail when another program
        // wrote in between; IMMEDIATE waits for the write lock (busy timeout).
        // Another program's write is waited for as a table file's lock is:
        // a moment at a time, told in the log, at most MasterTableLockWait().
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kServerLockTry));
        LockWaitLog told(QStringLiteral("die Datenbank"), TableLockWaitLog());
        QDeadlineTimer deadline(MasterTableLockWait());
        for (;;) {
            ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            if (ok) {
                told.ended(SharedOk);
                break;
            }
            const QString code = q.lastError().nativeErrorCode();
            const bool busy = code == QLatin1String("5") || code == QLatin1String("6");
            if (!busy || deadline.hasExpired()) {
                told.ended(busy ? SharedHeld : SharedOk);
                if (error)
                    *error = busy ? QStringLiteral("Die Datenbank wird von einem anderen Programm geschrieben; sie "
                                                   "wurde in %1 Sekunden nicht frei.")
                                        .arg(MasterTableLockWait() / 1000)
                                  : q.lastError().text();
                break;
            }
            told.held(QString());
        }
        q.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    } else {
        ok = db.transaction();
        if (!ok && error)
            *error = db.lastError().text();
        if (ok && db.driverName() == QLatin1String("QPSQL")) {
            // A lock another client holds is waited for a moment at a time,
            // so that the wait can be told and has an end (ExecWaitingForLocks).
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(kServerLockTry))) {
                if (error)
                    *error = q.lastError().text();
                db.rollback();
                ok = false;
            }
        }
        open_ = ok;
        anyOpen() = ok;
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
    open_ = ok;
    anyOpen() = ok;
    return ok;
}

bool MasterDataWriteTransaction::Commit(QString* error)
{
    if (!open_)
        return true;
    QSqlDatabase db = masterDatabase();
    if (db.commit()) {
        open_ = false;
        anyOpen() = false;
        return true;
    }
    if (error)
        *error = db.lastError().text();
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
    open_ = false;
    anyOpen() = false;
}

bool RefreshMasterTablesFromDatabase(QString* error)
{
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

namespace {

const QString BookingTable = QStringLiteral("QuorixBuchungen");

bool hasBookingTable(QSqlDatabase& db)
{
    for (const QString& t : db.tables())
        if (t.compare(BookingTable, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool RecordBookingId(const QString& id, const QString& orderFile, QString* error)
{
    QSqlDatabase db = masterDatabase();
    if (!db.isValid() || !db.isOpen()) {
        if (error)
            *error = QStringLiteral("Keine Verbindung zur Datenbank");
        return false;
    }
    const QString table = db.driver()->escapeIdentifier(BookingTable, QSqlDriver::TableName);
    QSqlQuery q(db);
    if (!hasBookingTable(db) &&
        !q.exec(QStringLiteral("CREATE TABLE %1 (\"ID\" VARCHAR(40) PRIMARY KEY, \"Auftrag\" VARCHAR(255), "
                               "\"Zeit\" VARCHAR(20))")
                    .arg(table))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    q.prepare(QStringLiteral("INSERT INTO %1 (\"ID\", \"Auftrag\", \"Zeit\") VALUES (?, ?, ?)").arg(table));
    q.addBindValue(id);
    q.addBindValue(orderFile.right(255));
    q.addBindValue(wallclock::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

int BookingIdRecorded(const QString& id, QString* error, QString* order)
{
    QSqlDatabase db = masterDatabase();
    if (!db.isValid() || !db.isOpen()) {
        if (error)
            *error = QStringLiteral("Keine Verbindung zur Datenbank");
        return -1;
    }
    if (!hasBookingTable(db))
        return 0;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Auftrag\" FROM %1 WHERE \"ID\" = ?")
                  .arg(db.driver()->escapeIdentifier(BookingTable, QSqlDriver::TableName)));
    q.addBindValue(id);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return -1;
    }
    if (!q.next())
        return 0;
    if (order)
        *order = q.value(0).toString();
    return 1;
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
    const QString wanted = QDir(MasterDataFolder()).filePath(table + QStringLiteral(".LOCK"));
    const QString found = FindFileNoCase(wanted);
    return found.isEmpty() ? wanted : found;
}

} // namespace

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
        const QString text = QStringLiteral("Die Tabelle %1 wird gerade von einem anderen Programm geändert:\n%2\n\n"
                                            "Es wird gewartet, bis sie frei ist. Mit \"Abbrechen\" wird nicht weiter "
                                            "gewartet und nichts geschrieben; was nicht gespeichert ist, bleibt im Fenster.")
                                 .arg(table, holder.isEmpty() ? QStringLiteral("unbekannt") : holder);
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
}
