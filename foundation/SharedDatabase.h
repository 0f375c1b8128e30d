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

// Reads the seven master tables again from the database (database mode),
// each keeping its current row; nothing in text mode. False with the reason
// when a table could not be read.
bool RefreshMasterTablesFromDatabase(QString* error = nullptr);
