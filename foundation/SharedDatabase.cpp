#include "foundation/SharedDatabase.h"

#include "foundation/LibFiles.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/DataModule.h"
#include "foundation/SharedFile.h"
#include "platform/Clock.h"
#include "platform/ProgramState.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <memory>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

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
        QSqlQuery q(db);
        ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!ok && error)
            *error = q.lastError().text();
    } else {
        ok = db.transaction();
        if (!ok && error)
            *error = db.lastError().text();
        if (ok && !serialiseOn.isEmpty() && db.driverName() == QLatin1String("QPSQL")) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE")
                            .arg(db.driver()->escapeIdentifier(serialiseOn, QSqlDriver::TableName)))) {
                if (error)
                    *error = q.lastError().text();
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

int BookingIdRecorded(const QString& id, QString* error)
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
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"ID\" = ?")
                  .arg(db.driver()->escapeIdentifier(BookingTable, QSqlDriver::TableName)));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = q.lastError().text();
        return -1;
    }
    return q.value(0).toLongLong() > 0 ? 1 : 0;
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
        const int code = TakeLockFile(path, *file, MasterTableLockWait(), &reason);
        if (code != SharedOk) {
            heldLocks().erase(key);
            Release();
            if (error) {
                const QString name = table + QStringLiteral(".DAT");
                *error = code == SharedHeld
                             ? QStringLiteral("Die Tabelle %1 ist %2; sie wurde in %3 Sekunden nicht frei.")
                                   .arg(name, reason.isEmpty() ? QStringLiteral("gesperrt") : reason)
                                   .arg(MasterTableLockWait() / 1000)
                             : QStringLiteral("Die Tabelle %1 kann nicht gesperrt werden (%2): %3")
                                   .arg(name, QFileInfo(path).fileName(), reason);
            }
            return false;
        }
        held.file = std::move(file);
        held.count = 1;
        held_ << key;
    }
    return true;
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
