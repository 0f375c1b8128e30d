#include "foundation/SharedDatabase.h"

#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/DataModule.h"
#include "platform/ProgramState.h"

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
