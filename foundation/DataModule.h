#pragma once
// The data module: the connection to the master-data database, the table
// components of the thirteen master-table objects, the refresh timer, the
// SQL script runner and the database log.
//
// The connection text keeps the form "Key=Value;Key=Value;...":
//   Provider naming SQLite      -> the embedded SQLite database, "Data Source" its file
//                                  (a relative name lies in the home folder);
//   Provider naming PostgreSQL  -> a PostgreSQL server: "Data Source"/"Server"/"Host",
//                                  "Port", "Initial Catalog"/"Database", "User ID"/"User",
//                                  "Password";
//   any other provider          -> ODBC, the remaining keys handed to the ODBC driver manager.
// The seven master tables are created when the database does not have them.

#include "platform/NameGate.h"
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class SqlTable;

class TQuorixDataModule : public QObject {
    Q_OBJECT
public:
    TQuorixDataModule();
    ~TQuorixDataModule() override;

    // The Qt SQL connection name of the master-data database.
    QString ConnectionName() const { return connectionName_; }
    bool Connected() const;
    // Connects to the database named by the connection text and creates the
    // missing tables; throws nothing, false with the reason.
    bool Connect(const QString& connectionText, QString* error);
    void Disconnect();

    // The table components: "Artikel", "Platten", "Stangen", "Kanten",
    // "Service", "Kunden", "Rest" and their second cursors "ArtikelLookup",
    // "Plattenlookup", "Stangenlookup", "Kantenlookup", "Servicelookup",
    // "RestLookup".
    SqlTable* Component(const QString& name) const;

    QTimer RefreshTimer;
    void RefreshTimerTimer();
    // Sets the refresh interval from [Version] Refresh (seconds); the timer
    // runs only above 100 ms.
    void SetRefreshSeconds(int seconds);
    // Before a remnant row is posted: an ID of 0 becomes 1, or the lowest
    // free ID when 1 is taken.
    void RestBeforePost(SqlTable& table);

private:
    QString connectionName_;
    std::map<QString, std::unique_ptr<SqlTable>> components_;
};

TQuorixDataModule& QuorixDataModule();

// The parts of a connection text, keys upper-cased.
QMap<QString, QString> ParseConnectionText(const QString& text);
// The Qt SQL driver a connection text chooses: "QSQLITE", "QPSQL" or "QODBC".
QString DriverOfConnection(const QString& text);
// The file an SQLite connection text opens (a relative name in the master
// data folder), as a path on disk; empty for a server or ODBC.
QString DatabaseFileOfConnection(const QString& connectionText);
// Opens a Qt SQL connection of that name to the database the connection text
// names, as the data module connects (no tables are made). False with the
// reason; the connection is left added either way (QSqlDatabase::removeDatabase).
bool OpenDatabaseConnection(const QString& connectionText, const QString& connectionName, QString* error);
// A database's refusal as the program tells it: a German sentence of what
// happened, then the database's own text (its code, and every line it
// wrote) on the same line, so that a log and an error file keep it as one
// line. Empty when the error says nothing.
QString DatabaseErrorText(const class QSqlError& error);
// Closes the connection of that name opened by OpenDatabaseConnection and
// lets go of its files.
void ReleaseDatabaseConnection(const QString& connectionName);
// The SQLite file the connection `db` has open, by the path its folder was
// reached by (OpenDatabaseConnection opens it through that folder held
// open): for words, and to find the programs that lock it. A connection
// opened otherwise: its database name.
QString SqliteFileOfConnection(const class QSqlDatabase& db);

// After database work that failed: the connection to the master-data
// database, when it no longer answers (the server or the network dropped
// it, as after a COMMIT whose answer was lost), is opened again, once, with
// the settings it was opened with, so that the program's later database
// work finds it; the tables read through it keep their rows. Answered: the
// connection answers (or there is none, or text mode); nothing was done.
// Reopened: it had gone and is open again. Lost: it could not be opened
// again (`error` says why); later database work fails with its reasons.
// It is the one road by which a lost connection comes back: the
// database work that follows a loss (the next booking, the next reading of
// the tables, the next write of a record) calls it first, so a window whose
// server was restarted, or whose connection a booking lost, works on
// without being started again. Nothing is done while a write transaction
// is open (its work would be gone without a word). Reopened is told once,
// through DatabaseConnectionNoticeSink(); where it cannot be opened again,
// `error` says that the server (or the database file) cannot be reached,
// and that the next database work tries again.
enum class DatabaseConnection { Answered, Reopened, Lost };
DatabaseConnection ReopenLostDatabaseConnection(QString* error = nullptr);
// True when the master-data connection answers or was opened again
// (ReopenLostDatabaseConnection); false with the reason.
bool EnsureDatabaseConnection(QString* error);
// What the program says of a connection that dropped and is not open now.
QString DatabaseConnectionLostText();
// Where "Die Verbindung zur Datenbank war unterbrochen und wurde neu
// geöffnet." is told: a notice in the window by default; a batch run puts
// it into its log.
std::function<void(const QString&)>& DatabaseConnectionNoticeSink();

// The program's sessions on a database server end there within a bounded
// time when the program is gone (a network cut, a computer switched off):
// the connection asks for keep-alive probes on both sides (every 5 seconds
// after 10 seconds of silence, given up after 3 unanswered), and the server
// ends a session whose transaction sat idle longer than this (40 seconds;
// the environment variable QUORIX_DB_IDLE_TRANSACTION_MS sets another
// time), so that a table it locked is free again for the workshop's other
// bookings.
int DatabaseIdleTransactionLimitMs();
// The name each of the program's sessions carries on a server, which the
// lock messages of other programs name: "QUORIX <user>@<computer>".
QString DatabaseApplicationName();

// In text mode true at once. In database mode false when connected already;
// else connects, asking Abort/Retry on failure (Abort ends the program). A
// batch run is not asked: the failure is kept in DatabaseOpenError and the
// result is false.
bool OpenDatabase();
// Why the database could not be opened in a batch run; empty once it is open.
QString& DatabaseOpenError();
// Why the database of the settings (Program().DatabaseString) is not
// connected to: the settings file that names it could have been written by
// another user than the running one, root and the owner of the data folder,
// and names a server, or a database file one of its writers could not read
// and write himself (namegate::Use::Database). Empty where it may be.
QString DatabaseRefusal();
// OpenDatabase, then the thirteen master-table objects.
void CreateTables();
// Deletes the thirteen objects (tests, end of the program).
void FreeTables();

// Runs an SQL script against the database after confirmation; true when it
// ran. After a successful run the script is renamed to its name + ".DONE".
bool RunSqlScript(const QString& fileName);
// Statements of a script, split at ";" outside quotes and comments.
QStringList SplitSqlScript(const QString& script);

// The database log: [Grundwerte] DatenbankLogfile (empty: no log), with
// the settings file that named it: it is written only where the name gate
// lets it (namegate::Use::Write), and a refusal is said once.
QString DatabaseLogFile();
void SetDatabaseLogFile(const namegate::Named& fileName);
// Appends "date time  user  text" to the database log.
void WriteDatabaseLog(const QString& text);
// User name of the log lines (tests fix it).
void SetDatabaseLogUser(std::function<QString()> user);

// Called when Abort is chosen at the connection box; ends the program unless
// replaced (tests).
void SetDatabaseAbortHandler(std::function<void()> handler);
