#pragma once
// Writing the master-data database while other programs work on it: one
// write transaction around a set of changes that belong together (a stock
// booking), and reading the tables again so that the copy in memory shows
// what the others have written.

#include <QString>

// One write transaction on the master-data database (database mode; in text
// mode every call succeeds and does nothing). SQLite takes its write lock at
// the start, so a second program's booking waits for this one instead of
// failing half-way. A transaction still open when the object goes is rolled
// back.
class MasterDataWriteTransaction {
public:
    MasterDataWriteTransaction() = default;
    ~MasterDataWriteTransaction();
    MasterDataWriteTransaction(const MasterDataWriteTransaction&) = delete;
    MasterDataWriteTransaction& operator=(const MasterDataWriteTransaction&) = delete;

    // False with the database's reason when the transaction cannot start.
    // On a server the database table serialiseOn is locked against other
    // programs' writes at once, so that two bookings follow one another
    // instead of waiting for each other's rows.
    bool Begin(QString* error, const QString& serialiseOn = {});
    // False with the reason when the database refused the changes (they are
    // then rolled back).
    bool Commit(QString* error);
    void Rollback();
    bool Open() const { return open_; }

    // Whether a write transaction of this program is open now.
    static bool AnyOpen();

private:
    bool open_ = false;
};

#include <functional>

class TDatenBank;

// Reads the seven master tables again: from the database, each keeping its
// current row; text tables from their files when another program changed
// them since they were read, this program's changes kept (SyncTableFile).
// False with the reason when a table could not be read.
bool RefreshMasterTablesFromDatabase(QString* error = nullptr);

// Text tables: brings the table together with its file, which another
// program may have written since it was read. Records are matched by key;
// stock counts merge as differences, other fields when only one side changed
// them. A record both sides changed keeps the file's version; this program's
// table is then written beside the file (name with date and time) and a
// notice names the table and the records. write: the result is written to
// the file too (no write when nothing differs). False with the reason when
// the file could not be read or written.
bool SyncTableFile(TDatenBank& table, bool write, QString* error = nullptr);

// Where the notices of SyncTableFile go: by default a notice on screen, in a
// batch run the log. The batch runner routes them to its error lines.
std::function<void(const QString&)>& MasterTableNoticeSink();
