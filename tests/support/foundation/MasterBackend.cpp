/*
 * Prepares the master tables for tests that run once per back end, and takes them down again.
 * SelectBackend points the program state at a SQLite file, or at a PostgreSQL database of the
 * test's own that is made and later dropped over a separate admin connection. CreateBackendTables
 * then builds the table objects; in database mode it imports the text tables and reconnects first.
 * FreeBackendTables undoes both steps. In between, ReopenBackendTables closes and rebuilds every
 * table, and TableRecords flattens one table so its contents can be compared before and after.
 */
#include "tests/support/foundation/MasterBackend.h"

#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/ProgramState.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>

namespace testsupport {

// Gives each parameter its suffix in the test name; "?" is reached only for a value outside the
// three enumerators.
std::string backendName(const testing::TestParamInfo<Backend>& info)
{
    switch (info.param) {
    case Backend::Text: return "Text";
    case Backend::Sqlite: return "Sqlite";
    case Backend::Postgres: return "Postgres";
    }
    return "?";
}

bool postgresBinaryExists()
{
    // This only picks the skip message: a postgres on the PATH, or any folder under
    // /usr/lib/postgresql, counts as installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("postgres")).isEmpty())
        return true;
    return !QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

bool adminExec(const QString& sql)
{
    bool ok = false;
    {
        // A named connection of its own leaves the data module's connections untouched. The block
        // ends the QSqlDatabase copy before removeDatabase runs, because Qt expects no copy of a
        // connection to be left when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("quorix-test-admin"));
        db.setHostName(qEnvironmentVariable("QUORIX_PG_HOST"));
        db.setPort(qEnvironmentVariable("QUORIX_PG_PORT", "5432").toInt());
        db.setDatabaseName(qEnvironmentVariable("QUORIX_PG_DB"));
        db.setUserName(qEnvironmentVariable("QUORIX_PG_USER"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("quorix-test-admin"));
    return ok;
}

QString createTestDatabase()
{
    if (qEnvironmentVariable("QUORIX_PG_HOST").isEmpty())
        return {};
    // The process id keeps parallel test processes apart, and the counter keeps the tests of one
    // process apart: with QUORIX_PG_DB "quorix", pid 4711 and the third call, the name is
    // quorix_4711_3. A leftover database of that name is dropped first.
    static int counter = 0;
    const QString name = QStringLiteral("%1_%2_%3").arg(qEnvironmentVariable("QUORIX_PG_DB")).arg(QCoreApplication::applicationPid()).arg(++counter);
    adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    if (!adminExec(QStringLiteral("CREATE DATABASE %1").arg(name)))
        return {};
    return name;
}

QString postgresConnection(const QString& database)
{
    return QStringLiteral("Provider=PostgreSQL;Data Source=%1;Port=%2;Initial Catalog=%3;User ID=%4")
        .arg(qEnvironmentVariable("QUORIX_PG_HOST"), qEnvironmentVariable("QUORIX_PG_PORT", "5432"), database,
             qEnvironmentVariable("QUORIX_PG_USER"));
}

void SelectBackend(Backend backend, QString& pgDatabase, std::string& skip, std::string& failure)
{
    if (backend == Backend::Sqlite) {
        Program().DatabaseMode = true;
        Program().DatabaseString = QStringLiteral("Provider=SQLite;Data Source=Stammdaten.db3");
    } else if (backend == Backend::Postgres) {
        pgDatabase = createTestDatabase();
        if (pgDatabase.isEmpty()) {
            if (!qEnvironmentVariable("QUORIX_PG_HOST").isEmpty())
                failure = "the PostgreSQL test server refused a database";
            else if (qEnvironmentVariable("QUORIX_PG_REQUIRED") == QLatin1String("1"))
                failure = "QUORIX_PG_REQUIRED is set but no server is named in QUORIX_PG_HOST";
            else if (postgresBinaryExists())
                skip = "no PostgreSQL server started (source scripts/pg-test-server)";
            else
                skip = "PostgreSQL is not installed";
            // Returns without setting DatabaseMode, so the caller must act on skip or failure
            // before using the tables.
            return;
        }
        Program().DatabaseMode = true;
        Program().DatabaseString = postgresConnection(pgDatabase);
    }
}

namespace {
// Holds the addresses of the global table pointers and reads them anew at each use, because
// CreateTables replaces the objects they point to.
const std::initializer_list<TDatenBank**> allTables{&Artikel, &Kunden, &Platten, &Stangen, &Kanten, &Service, &Rest};
}

void CreateBackendTables(Backend backend)
{
    CreateTables();
    // In database mode the text tables are imported first. Then everything is freed and built
    // again over a new connection, so the tests read the tables as a fresh run of the program
    // would.
    if (backend != Backend::Text) {
        for (TDatenBank** t : allTables)
            (*t)->ImportDat();
        FreeTables();
        QuorixDataModule().Disconnect();
        CreateTables();
    }
    for (TDatenBank** t : allTables)
        (*t)->Open();
}

bool ReopenBackendTables()
{
    bool ok = true;
    // Close comes first in the expression, so every table is still closed after one has failed.
    for (TDatenBank** t : allTables)
        ok = (*t)->Close() && ok;
    FreeTables();
    QuorixDataModule().Disconnect();
    CreateTables();
    for (TDatenBank** t : allTables)
        (*t)->Open();
    return ok;
}

void FreeBackendTables(const QString& pgDatabase)
{
    FreeTables();
    QuorixDataModule().Disconnect();
    if (!pgDatabase.isEmpty())
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(pgDatabase));
}

QStringList TableRecords(TDatenBank* table)
{
    QStringList all;
    if (table->First())
        do {
            QStringList fields;
            for (int i = 1; i <= table->FieldCount(); ++i)
                fields << table->GetFieldByIndex(i);
            all << fields.join(QLatin1Char('|'));
        } while (table->Next());
    all.sort();
    return all;
}

} // namespace testsupport
