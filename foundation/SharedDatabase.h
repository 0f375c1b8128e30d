#pragma once
// Writing the master-data database while other programs work on it: one
// write transaction around a set of changes that belong together (a stock
// booking), and reading the tables again so that the copy in memory shows
// what the others have written.

#include "foundation/BookingJournal.h"
#include "platform/Dialogs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// One write transaction on the master-data database (database mode; in text
// mode every call succeeds and does nothing). SQLite takes its write lock at
// the start, so a second program's booking waits for this one instead of
// failing half-way. A transaction still open when the object goes is rolled
// back. While it is open, every other program's write waits for it: the
// dialogs seam asks and shows nothing meanwhile (platform::HoldingOthers);
// its notices come after the COMMIT or ROLLBACK.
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
    void setOpen(bool open);
    bool open_ = false;
    std::optional<platform::HoldingOthers> hold_;
};

class QSqlDatabase;
class QSqlQuery;
#include <functional>

// Runs `exec` (a statement of `query` on `db` that changes or locks rows of
// `table`). Within a write transaction on a server, a row or table another
// client holds locked is waited for as a table file's lock is: at most
// MasterTableLockWait(), shown in the window with the holder and
// "Abbrechen" where a person sees it (TableLockWait()), else told through
// TableLockWaitLog() with the holder and how long it lasted; then the
// statement is given up and the transaction stays usable. A holder that
// waits for a lock of this transaction (each would wait for the other) ends
// the wait at once, as does the server's own finding of such a pair.
// Empty when the statement ran, else the reason in German (the holder
// named when the wait ran out or was ended).
QString ExecWaitingForLocks(QSqlDatabase& db, QSqlQuery& query, const QString& table, const std::function<bool()>& exec);

// Whether the database ended a statement or the COMMIT of this program's
// transaction because it met another client's: the two waited for each
// other (found by the server, or by the wait for a holder that waits for
// this transaction), or the server could not order their changes. Such a
// transaction may well go through when it is tried again whole. Set where
// it is met; the booking clears it before each try.
bool& DatabaseConflictMet();

// A booking's row in the database ("QuorixBuchungen", made when missing):
// its ID, the order file, which way it went, and the order as the booking
// found it (digest) and saves it. The row is written in the booking's own
// transaction, with its stock: once that is committed, the database says
// the booking happened, and of which order. The row is written first, so
// the transaction holds the ID from its start to its end.
struct DatabaseBooking {
    static const QString Book;    // "Buchung"
    static const QString Unbook;  // "Rückbuchung"
    static const QString None;    // "nicht gebucht": decided never to have happened
    QString id;
    QString orderFile;
    QString kind;                 // empty in rows of earlier releases
    QByteArray orderBeforeHash;
    bool hasOrderAfter = false;   // rows of earlier releases have no order
    QByteArray orderAfter;
    QStringList resultAfter;
    QString time;
};
// Makes the booking table or adds the columns it lacks; outside the
// booking's transaction. False with the reason.
bool PrepareBookingTable(QString* error);
// In the open write transaction: the booking's ID, order and way (at its
// start), then the order after it (CompleteBookingId, before the COMMIT).
bool RecordBookingId(const DatabaseBooking& booking, QString* error);
bool CompleteBookingId(const DatabaseBooking& booking, QString* error);
// 1 when the booking's ID stands in the database as a booking, 0 when not,
// -1 when the database cannot say (error set). With `order`, the order file
// the booking was recorded with. Only a look: DecideDatabaseBooking decides.
int BookingIdRecorded(const QString& id, QString* error, QString* order = nullptr);

// The order's last booking the database holds other than exceptId (one
// decided never to have happened aside), read on the program's connection:
// inside a booking's transaction it sees what that transaction wrote. True
// with found=false when there is none; false with the reason when the
// database cannot say.
bool LastOrderBooking(const QString& orderFile, const QString& exceptId, DatabaseBooking& row, bool& found,
                      QString* error);

// Whether the booking of that ID happened, decided for good: on a
// connection of its own the ID is written as "nicht gebucht" and committed,
// so a booking whose transaction has not committed never can any more;
// a transaction still holding the ID is waited for as a lock is (told; at
// most MasterTableLockWait(); the person may end it in the window).
//   NotHappened  the ID was free (or decided so before);
//   Happened     the database holds the booking of that ID for orderFile
//                (any order when empty) and that way (`kind`; any when
//                empty); `found` receives its row;
//   CannotKnow   the database cannot say, the transaction is still open,
//                or the ID stands for another order or the other way
//                (`reason`, in German, says which).
booking::Fate DecideDatabaseBooking(const QString& id, const QString& orderFile, const QString& kind,
                                    DatabaseBooking* found, QString* reason);

// A booking record that cannot be trusted - the ID inside it is not the
// one of its name, it is cut off, or its ID stands in the database for
// another order or the other way - is decided by what the database holds
// for its order. Under the write lock of the booking table (no booking's
// transaction open: one still open is waited for as a lock is), every ID
// the record may stand for (`ids`: the one of its name, the one inside)
// that the database does not hold is written as "nicht gebucht", so it can
// never commit any more; then the last booking row of the order file (by
// any ID) is compared with the order's mark (`orderMarkedBooked`): a
// booking the order does not show yet is this record's
//   Happened     `found` receives that row (with what the order becomes);
//   NotHappened  the order shows the database's last booking of it (or the
//                database holds none): nothing of the record is left to do;
//   CannotKnow   the database cannot say, or its last row of the order is
//                one of an earlier release (`reason`, in German).
booking::Fate DecideOrderBooking(const QStringList& ids, const QString& orderFile, bool orderMarkedBooked,
                                 DatabaseBooking* found, QString* reason);

// Who holds a lock on a table of the server ("Benutzer ... (Prozess ...)"),
// as a wait for it names the holder; empty when the server names no one.
QString DatabaseLockHolder(QSqlDatabase& db, const QString& table);

#include <QStringList>

// The folder the text table `table` (its name without ".DAT") is written
// in: the data folder, or - where the folder was set up with a link at the
// table's name (see filehandle::writeTarget) - the folder of the file the
// link leads to. Its lock, its interrupted sets and the versions a switch
// kept lie there, beside the file.
QString TableFileFolder(const QString& table);
// The folders `tables` are written in, the data folder first, each once.
QStringList TableFileFolders(const QStringList& tables);

// Locks of text tables, held for the object's life: a lock file beside the
// table's file ("<Table>.LOCK"), taken by every program that reads a table to
// change it and writes it back, so that no other program writes it in
// between. The locks are taken in one order (by name), so two programs
// never wait for each other; a table this program holds already is taken
// again without waiting. While any is held, the dialogs seam asks and shows
// nothing (platform::HoldingOthers): the programs that wait for the lock
// would wait for the person too. Its notices come once the locks are given
// back.
class MasterTableLocks {
public:
    MasterTableLocks() = default;
    ~MasterTableLocks() { Release(); }
    MasterTableLocks(const MasterTableLocks&) = delete;
    MasterTableLocks& operator=(const MasterTableLocks&) = delete;

    // False with the reason in German (which table, who holds it, or why
    // its lock file cannot be opened) when one lock could not be had within
    // MasterTableLockWait() or the person ended the wait (TableLockWait());
    // then none of them is held.
    bool Take(const QStringList& tables, QString* error);
    void Release();

private:
    QStringList held_;
    std::optional<platform::HoldingOthers> hold_;
};
// How long a table lock is waited for, in milliseconds (30 seconds; the
// environment variable QUORIX_TABLE_LOCK_WAIT_MS sets another time).
int& MasterTableLockWait();

// One thing the person asked for that may wait for several tables, one
// after the other (saving every table as the program closes): while one
// lives, an "Abbrechen" in the wait for one table ends the whole of it -
// every later table of it is given up at once, without a wait and without a
// window, and nothing more is written. The tables given up so are named in
// one notice when the operation ends (the table whose wait was ended has
// its own message). Operations nest; the outermost one decides.
class TableWaitOperation {
public:
    TableWaitOperation();
    ~TableWaitOperation();
    TableWaitOperation(const TableWaitOperation&) = delete;
    TableWaitOperation& operator=(const TableWaitOperation&) = delete;
    // Whether the person ended a wait of the operation that lives now.
    static bool Cancelled();
    // Whether `table` ("Platten") was given up because of that; its save
    // says nothing of its own then.
    static bool GivenUp(const QString& table);
};

#include <functional>

// Where a wait for a table lock is told when no person sees it (a batch
// run: its log); empty: nowhere. See LockWaitLog.
std::function<void(const QString& line)>& TableLockWaitLog();

// The wait for a table lock another program holds, shown to the person
// using this program. `waiting` is called when the lock is found held and
// at every try while it stays held (a few times a second), with the table's
// file ("Platten.DAT") and its holder ("Benutzer ... an ... (Prozess ...,
// seit ...)"); it returns false when the person ends the wait. `over` is
// called once when a wait that was shown ends (the lock taken or given up).
// Never used in a batch run. By default a window, shown where a person is
// (TableLockWaitWindow), naming the holder, with "Abbrechen"; tests put their
// own answers in its place.
struct TableLockWaitSeam {
    std::function<bool(const QString& table, const QString& holder)> waiting;
    std::function<void()> over;
};
TableLockWaitSeam& TableLockWait();
// The window: shown once a wait has lasted a moment, where a person sees
// the program's windows; it keeps the program's windows painted while it
// waits and takes no other input.
TableLockWaitSeam TableLockWaitWindow();

class TDatenBank;

// Reads the seven master tables again: from the database, each keeping its
// current row; text tables from their files when another program changed
// them since they were read, this program's changes kept (SyncTableFile).
// False with the reason when a table could not be read.
bool RefreshMasterTablesFromDatabase(QString* error = nullptr);

// Text tables: brings the table together with its file, which another
// program may have written since it was read. Records are matched by key;
// each record this program changed is decided by the fields it changed
// (tablemerge::applyChange, field by field), stock counts as every other
// field: a field the file still holds as read takes this program's value, one
// the file holds as this program has it is there already. A field holding
// neither (another program changed it too, or removed the record) keeps the
// file's version of the record; this program's table is then written beside
// the file (name with date and time) and a notice names the table, the
// records, the fields and their three values. write: the result is written
// to the file too (no write when nothing differs). False with the reason
// when the file could not be read or written.
bool SyncTableFile(TDatenBank& table, bool write, QString* error = nullptr);

// Where the notices of SyncTableFile go: by default a notice on screen, in a
// batch run the log. The batch runner routes them to its error lines.
std::function<void(const QString&)>& MasterTableNoticeSink();

#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QDateTime>
#include <memory>

namespace booking {
struct TableChange;
}

// A text table as this program holds it (rows and what it knows of the
// file), to be put back when a booking does not happen.
struct MasterTableSnapshot {
    TDatenBank* table = nullptr;
    QStringList lines;
    bool modified = false;
    bool known = false; // read from a file
    qint64 size = -1;
    QDateTime stamp;
    QByteArray hash;
    QStringList base;
    atomicfile::FileIdentity identity;
};
MasterTableSnapshot TakeTableSnapshot(TDatenBank& table);
void RestoreTableSnapshot(const MasterTableSnapshot& snapshot);

// Text tables: why the table, as this program read it last, is not a table
// at rest - one a booking may take as its base: the file read was written
// into since (its size and time of change) or is gone, or another
// program holds it open for writing (a text editor that empties the file
// and writes it anew), or - where the programs that could hold it cannot
// all be seen (another user's, for a user who is not root and does not own
// the file) - it was written a moment ago (kTableRestMs). Empty when it is
// at rest (also a table never read from a file, one whose file is not
// there and was not there when it was read, and one another program saved
// whole and renamed into place since: that save is met at the switch).
QString TableNotAtRest(TDatenBank& table);

// Why the table's file, as it stands now, may still be written by another
// program (held open for writing; or, where that cannot be seen, written a
// moment ago or ending inside a line); empty otherwise.
QString TableBeingWritten(TDatenBank& table);
// How long a table written into without a program to be seen holding it
// must have stood still to count as at rest, in milliseconds.
inline constexpr int kTableRestMs = 200;
// How long a booking waits for a table another program is writing into
// before it takes itself back and tries again, in milliseconds.
inline constexpr int kTableRestWaitMs = 2000;

// A text table written by a booking, in steps: Prepare puts the new file
// beside the old one (a full disk or a table that cannot be replaced fails
// here, before any table changed) and gives the change for the booking's
// record; Commit puts it in place; Undo, after Commit, puts the file back as
// it was. The caller holds the table's lock and has read the file under it.
// The file the booking read (read at rest, see TableNotAtRest) is its base:
// Prepare opens it, and it stays open until the object goes, so that a
// program that writes into it after the switch (one that opened it for
// writing before) is seen (BaseWrittenInto).
class MasterTableWrite {
public:
    MasterTableWrite();
    ~MasterTableWrite();
    MasterTableWrite(MasterTableWrite&&) noexcept;
    MasterTableWrite& operator=(MasterTableWrite&&) noexcept;

    bool Prepare(TDatenBank& table, booking::TableChange& change, QString* error);
    // Right before Commit the file is looked at once more: a writer that
    // takes no lock (a text editor) may have changed it since Prepare. After
    // a Commit it may be looked at again the same way: still the file the
    // booking left at the name, it is Held; a save since is judged as below
    // as a save made after the switch.
    // Saved before this booking's file ever stood at the table's name (also
    // a save the switch took out and put back), the other program read the
    // table as the booking did: the booking's records are merged into the
    // file as it is now, stock as differences. Saved after (a Commit that
    // met the other program's save), the save may have been read from the
    // booked table, and it is judged as a whole by the booking's records in
    // it (booking::DecideTable): records enough holding their booked stock,
    // the booking is in it whole (Held; the others hold that program's
    // change, kept); records enough as read, it is merged as a save made
    // before. A save that cannot be told of is left as it is (Unsure, the
    // records it cannot be told of in Unsure()): the booking is held for the
    // user as a booking cut off there is (BookingJournal.h), never said to
    // be taken back while its stock may stand in that save. A file that is not
    // at rest (TableNotAtRest) is waited for a moment (kTableRestWaitMs) and
    // then refuses the booking (SavedElsewhere). Merged:
    // `change` says what the booking's record must say instead (the caller
    // writes its record again before Commit). Held: the file holds the whole
    // booking already; nothing is to be written. A record both changed
    // before the switch, or a file that cannot be read or is gone, refuses
    // the booking (Refused, error says why and names the records); nothing
    // is written then, and Undo takes the booking out of the file again
    // where the other program's save holds it.
    enum class Recheck { Unchanged, Merged, Held, Refused, Unsure };
    Recheck RecheckFile(booking::TableChange& change, QString* error);
    // Puts the file in place. Changed: the other program saved the file
    // between RecheckFile and the switch (the switch itself sees it): nothing
    // was written, the caller looks at the file again (RecheckFile) and
    // commits once more. Failed: error says why.
    enum class Committed { Done, Changed, Failed };
    Committed Commit(QString* error);
    // Takes the booking out of the file again, as Commit or another
    // program's save after it left it: the file this booking wrote is
    // replaced by the one it read; a save another program made before this
    // booking's file stood at the name (put back by the switch) holds
    // nothing of it; one made after is judged as a whole
    // (booking::TakeOutOfSave): read from the booked table, the booking is
    // taken out as differences and the rest of that program's save stays;
    // read without it, it is left as it is. A save that cannot be told of is
    // left as it is and its records named (Unsure). Nothing is done while
    // this booking's file never stood at the name. The booking's own file is
    // taken out whole, and where the base was written into after the switch
    // (BaseWrittenInto), what the other program wrote there takes its place.
    // False when the file could not be written (the booking's record then
    // finishes the booking).
    bool Undo(QString* error);
    // Whether Undo, asked now, would take the booking out for sure: false
    // when the file at the name is a save of another program that cannot
    // be told of (its records in Unsure()).
    bool UndoWouldBeSure();
    // The records the last RecheckFile (Unsure) or Undo could not tell of,
    // left as another program saved them, each named with its values as
    // read, booked and found.
    QStringList Unsure() const { return unsure_; }
    // Whether the file the booking read (its base) was written into since:
    // another program that had it open for writing wrote into it, also
    // after it left the table's name at the switch.
    bool BaseWrittenInto() const;
    // The booking's change of the table as it was made (its records as read
    // and as booked), as one still to be switched: for a booking held for
    // the user after this table was taken back (the finishing brings it in
    // again, as differences).
    booking::TableChange AsMade() const;
    // The last RecheckFile or Commit met another program's saves during the
    // switch: a save it could not tell of, one that came in the moment of
    // the switch, or several of them of which one is kept beside the table.
    bool SavedElsewhere() const { return savedElsewhere_; }
    TDatenBank* Table() const { return table_; }
    // The set of files the next Commit switches (atomicfile::FileSet::id).
    QString SetId() const;

private:
    TDatenBank* table_ = nullptr;
    QString path_;
    QByteArray bytes_;       // what the set writes
    QStringList fileLines_;  // the same as lines
    QStringList lines_;      // the table as booked
    QStringList before_;     // the table as the booking read it
    QByteArray beforeHash_;
    atomicfile::FileIdentity expected_; // the file as last looked at
    bool merged_ = false;
    // This booking's file stood at the table's name (for a moment at
    // least): another program may have read the booked table.
    bool shown_ = false;
    // The file a switch put back at the name that stood there before this
    // booking's file did: a save read as the booking read the table.
    atomicfile::FileIdentity putBack_;
    // The file this booking left at the name: its own as Commit put it
    // there, or another program's save found holding it whole.
    atomicfile::FileIdentity left_;
    QStringList unsure_;
    bool savedElsewhere_ = false;
    std::unique_ptr<atomicfile::FileSet> set_;
    // The file the booking read, open, and what it was then.
    std::shared_ptr<int> base_;
    atomicfile::FileIdentity baseIdentity_;
    // A version of another program's save a Commit kept beside the table
    // holds no part of this booking: that program may have read the booked
    // table, and whoever puts the version in place books again what it
    // needs (see TakeBookingOutOfKept).
    void takeOutOfKept(const QStringList& kept);
};

// Takes a booking of the table `tableName` - its records as read and as
// booked (booking::TableChange::before and after) - out of the versions of
// another program's save kept beside the table (`kept`, see
// atomicfile::keptVersions), each judged as a whole as a save made while the
// booking's file may have stood at the name (booking::TakeOutOfSave): one
// read from the booked table gets the booking taken out as differences (the
// version stays a kept one and keeps its time of change), one that cannot
// be told of is named. `linesOf` gives a version's records (false with the
// reason for a damaged one, see mastertable::fileLines: it is named and
// left as it is). What the user is to be told, a text for each version
// that held the booking or cannot be told of.
using TableLinesOf = std::function<bool(const QByteArray& bytes, const QString& path, QStringList& lines,
                                        QString* error)>;
QStringList TakeBookingOutOfKept(const QString& tableName, const QStringList& read, const QStringList& booked,
                                 const QStringList& kept, const TableLinesOf& linesOf);
