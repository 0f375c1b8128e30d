#pragma once
// The back ends of the master tables for tests that run over each of them:
// text tables, SQLite and a PostgreSQL server (connection values from
// QUORIX_PG_*; source scripts/pg-test-server to start one).

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

class TDatenBank;

namespace testsupport {

enum class Backend { Text, Sqlite, Postgres };

std::string backendName(const testing::TestParamInfo<Backend>& info);

// Runs one statement on the server's test database (not through the data
// module): creating and dropping the database of one test.
bool adminExec(const QString& sql);
// A database of its own for one test, so tests may run in parallel; "" when
// no server is named.
QString createTestDatabase();
QString postgresConnection(const QString& database);
bool postgresBinaryExists();

// Chooses the back end for the program (DatabaseMode, DatabaseString). For
// PostgreSQL a database is created and its name returned in pgDatabase; the
// reason to skip (no server) is returned in skip. A failure that must fail
// the test is returned in failure.
void SelectBackend(Backend backend, QString& pgDatabase, std::string& skip, std::string& failure);

// Creates the master-table objects; in database mode the text tables of the
// home folder are converted first and the tables opened as a fresh run would.
// Every table is opened.
void CreateBackendTables(Backend backend);
// Writes and reads every table again, as a new run of the program would.
// False when a table could not be written.
bool ReopenBackendTables();
// Frees the tables, disconnects, drops a PostgreSQL test database.
void FreeBackendTables(const QString& pgDatabase);

// Every record of a table as its fields joined by "|", sorted: a table
// compared record for record, before and after.
QStringList TableRecords(TDatenBank* table);

} // namespace testsupport

// In a SetUp of a test over the back ends.
#define QUORIX_SELECT_BACKEND(backend, pgDatabase)                                  \
    do {                                                                            \
        std::string skip_, failure_;                                                \
        testsupport::SelectBackend(backend, pgDatabase, skip_, failure_);          \
        if (!failure_.empty())                                                      \
            FAIL() << failure_;                                                     \
        if (!skip_.empty())                                                         \
            GTEST_SKIP() << skip_;                                                  \
    } while (false)
