#pragma once
// The record that makes a stock booking one step to the outside.
//
// A booking changes several files: the text tables (or one database
// transaction) and then the order file, which is marked booked. Before the
// first of them is touched, the booking writes its record into the data
// folder ("Buchung-<id>.JNL"): the order file, the booking's ID, what each
// table's records are to become and the bytes the order file is to hold.
// The record is synced and in place before anything else changes, and it is
// removed once the order file is saved; while the booking runs its program
// holds the record locked.
//
// A record that is found without a holder belongs to a booking that was cut
// off (a kill, a crash, a full disk). It is finished, never done twice:
//   - text tables: an order saved as the booking meant says the booking is
//     complete (the order is saved after every table). Else each table is
//     decided by DecideTable: one whose switch never began (the record says
//     so) takes the booking as differences, also into what another program
//     saved since; one whose switch may have begun is judged as a whole by
//     the booking's records in it - records enough holding the booked
//     stock, the booking is in it (also when another program saved the
//     table since, changing other fields or setting a record back to the
//     stock read); records enough as read, the booking goes in as
//     differences; nothing to tell by (one record alone, as many each way,
//     none as read or booked), the records are left as they are: the
//     program cannot tell whether the booking is in them.
//     Each table's decision is written into the record as it is made, so
//     that no later run decides a record of it again. Then the rest of the
//     booking is finished, the order is marked, and the record is set
//     aside ("Buchung-<id>.JNL.pruefen") naming those records: the order
//     is neither booked nor returned and every run fails, naming the same
//     records with the values seen at the decision, until the user has
//     looked at them and removed the record. No run changes a table for
//     such a record again;
//   - database: the booking's row (ID, order, way, the order after it) is
//     written in the booking's own transaction, first, and committed with
//     the stock; DecideDatabaseBooking (SharedDatabase.h) says whether it
//     happened, for the live booking whose COMMIT got no answer and for a
//     record found here alike: this order's row means the stock is booked,
//     an ID it could claim means nothing was booked (and never will be) and
//     the record is dropped, anything else holds the order;
//   - a record that cannot be read, or whose own words cannot be trusted
//     (every record carries the digest of its words: one whose words do not
//     match it, a figure or a line changed in place, is read as damaged and
//     nothing of it is applied), is judged by what can still be known: on a database the rows of the
//     IDs it may stand for (in its name, and inside) and the last booking
//     of the order it names decide - never what it says of its order
//     alone - and a booking the database holds whose order does not show
//     it yet is finished from its row; one whose booking may have happened is set
//     aside ("Buchung-<id>.JNL.pruefen", on a database decided again by each
//     run) and holds up its order (named in it, or recorded with the ID)
//     until the user removes it;
//   - the order file gets the bytes the booking meant to write when it is
//     still as the booking's program read it; one that program saved since
//     with the booking in it (marked, with the booking's result) holds it
//     already. One another program saved since stays as it is: the
//     booking's order is saved as the booking meant it under the first free
//     name beside it ("K1 (2).WOP"), and so it is where a program has
//     another order of that name open (OpenOrder::Another). A record held
//     for the user leaves a changed order as it is (the record stays
//     until it is marked where it is open).
//
// A record is readable by every user of the folder and writable by its
// maker only (filehandle::kRecord); another user finishes it within the
// rights of every user who could have written it (filehandle::Writers).

#include "platform/AtomicFile.h"
#include "platform/FileHandle.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace booking {

// The text tables a booking writes, in the order their locks are taken.
const QStringList& BookingTables();

// One table's part of a booking: its records before and after (only those
// the booking changes) and the digests of the whole file before and after.
struct TableChange {
    QString table;
    QByteArray beforeHash;
    QByteArray afterHash;
    QStringList before;
    QStringList after;
    // The booking's file may have stood at the table's name: set (and the
    // record written so) before the switch of the table begins. A record
    // without it (one of an older version) counts as switched.
    bool switching = true;
    // The set of files (atomicfile::FileSet::id) the switch is made by: as
    // long as its record says the switch was not written whole, no file of
    // the booking stood at the table's name.
    QString set;
    // The switch is the finishing's own (a table whose switch never began
    // when the booking was cut off, brought in as differences): the only
    // file of the booking that may have stood at the name is the one of
    // afterHash, written right after the file of beforeHash was read - a
    // table still holding those bytes never held the booking.
    bool settled = false;
    // Records of the booking that another program changed otherwise before
    // the switch, each described: the booking cannot be brought into them.
    QStringList unsettled;
    // The finishing of the booking cut off has decided this table, record
    // by record, once (recorded before anything else is done): a later run
    // reads the decision and never looks at the table's records for this
    // booking again, whatever they show by then. The keys it brought the
    // booking into, the keys that held it already, and the records it could
    // not decide, each described with the values it saw then (read, booked,
    // found): those are the user's to check.
    bool decided = false;
    QStringList booked;
    QStringList found;
    QStringList open;
};

// A list a batch run imported and books with the booking (BookedLists.h):
// its absolute file name and the digest of its bytes.
struct BookedList {
    QString file;
    QByteArray digest;
    // How many bytes it held (-1: not known): a list written on after its
    // booking begins with them.
    qint64 size = -1;
};

struct Journal {
    QString id;
    QString orderFile;         // the order file on disk, absolute
    bool unbook = false;
    bool database = false;     // the stock is in a database transaction carrying the ID
    QByteArray orderBeforeHash; // digest of the order file as the booking found it (empty: none)
    QByteArray orderAfter;      // the order file as the booking writes it
    QStringList resultAfter;    // the order's result lines after the booking
    QList<TableChange> tables;  // still to be written (text tables)
    QList<BookedList> lists;    // the imported lists the booking books (none outside a batch run)
    // The name the booking was made at, when the finishing found that name
    // meaning another order by then and saved the booking's order under a
    // free name beside it: orderFile is that free name, chosen and written
    // here before the file is made (the one order file a finishing makes).
    // Empty otherwise.
    QString bookedAt;
    QString path;               // where the record lies
    // The booking was still running when a save of another program it
    // could not tell of held it for the user (not cut off).
    bool heldRunning = false;
    // The users whose record this was before a program of another user
    // wrote it anew while finishing it: what it says came from them, so it
    // directs only what they could do, as well as its writer. Empty for a
    // record its own user wrote.
    QList<filehandle::Writers> from;
};

// A new booking ID.
QString NewBookingId();
// The digest of a file's bytes (digest::sha256); that of a missing file is empty.
QByteArray FileDigest(const QString& path);

// A record written and held by this program.
class JournalFile {
public:
    JournalFile() = default;
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Writes the record (replacing this program's earlier one) and keeps it
    // locked: synced and renamed into place before it returns. False with
    // the reason in German.
    bool Write(const Journal& journal, QString* error);
    // Removes the record: the booking is complete.
    bool Remove(QString* error);
    // Lets go of the record without removing it: the next booking or run
    // finishes it.
    void Release();
    bool Held() const { return fd_ >= 0; }
    QString Path() const { return path_; }

private:
    friend class Recovery;
    int fd_ = -1;
    QString path_;
    // The folder of the record, held from its first write (or from when it
    // was found) until it is let go: the record is written anew, renamed
    // and removed in the folder it lies in, never in one put in that
    // folder's place meanwhile.
    atomicfile::FolderHold folder_;
};

// The records in the data folder.
QStringList JournalPaths();
// Reads a record without taking it (what it names: its order, its lists).
// False when it cannot be read whole.
bool ReadJournal(const QString& path, Journal& journal);
// Whether an order file is marked booked (its booking mark "Verbucht").
bool OrderFileMarkedBooked(const QString& orderFile);
// Whether the order file a record names was saved after its booking read
// it (the record's orderBeforeHash), neither as the booking wrote it nor
// holding the booking (marked its way, with its result): another program's
// save, which the booking's order never goes over.
bool OrderFileSavedSinceBooking(const Journal& journal);

// Whether a booking's work happened. The live booking and the finishing of
// a record cut off ask this one question, on text tables and databases
// alike, and act on its answer the same way:
//   Happened     the stock holds the booking: the order is marked booked;
//   NotHappened  nothing of it is in the stock: the record may go, the
//                order stays free to be booked;
//   CannotKnow   the program cannot tell (a COMMIT without an answer, a
//                record the tables hold neither before nor after, a
//                damaged record whose ID the database holds): the order is
//                held and named, and the run fails until the user decides.
enum class Fate { Happened, NotHappened, CannotKnow };

// How a text table as it is now holds a booking's change, and the table
// with the booking brought in where it is missing. Whether the booking's
// file may have stood at the table's name decides how a save of another
// program found there is read:
//   - never (change.switching false): that program read the table as the
//     booking did, nothing of the booking is in it (NotHappened); the
//     booking goes into its save as differences - stock taken from what it
//     saved - and a record it changed otherwise than the booking did
//     cannot take it (unsure);
//   - maybe: the save may have been read from the booked table, and it is
//     judged as a whole by the booking's records in it (by their stock;
//     by their other fields where the booking touched no stock). A record
//     holding the stock read may be a delivery of exactly the booked
//     amount onto the booked table, one holding the booked stock a
//     withdrawal of exactly that amount from the table read: one record
//     alone tells nothing. Two records at least holding their booked
//     stock, and more than hold the stock read, say the save was read from
//     the booked table: the booking is in it whole (Happened), and a record
//     holding the stock read or neither holds that program's change on top
//     of the booking and stays as saved. Two at least as read, and more
//     than as booked: read without the booking, which goes in as
//     differences as above (NotHappened; a record it cannot be brought into
//     makes it CannotKnow). A record the booking added, found whole, tells
//     by itself (it counts as two). Anything else - one record to tell by,
//     as many each way, every record holding neither or removed - is
//     nothing to tell by: CannotKnow, the records left as they are and
//     named with their values as read, booked and found.
// The live booking asks this at its switch and the finishing of a booking
// cut off asks it of the tables it finds: both act on the answer alike.
struct TableFate {
    Fate fate = Fate::NotHappened;
    QStringList lines;     // the table with the booking where it was missing
    QStringList brought;   // keys the booking was brought into
    QStringList already;   // keys that held it
    QStringList unsure;    // records it cannot be told of or brought into, each described
    QStringList shortages; // keys whose stock was no longer all there (set to 0)
};
TableFate DecideTable(const TableChange& change, const QStringList& current);

// A booking taken out of a save another program made after the booking's
// file stood at the table's name (the running booking taking itself back,
// a version of such a save kept beside the table): judged as a whole as
// DecideTable does. Read from the booked table (Happened), the booking
// comes out as differences - every record of it gets back what the booking
// took, that program's changes stay (`lines`, `brought` the keys changed);
// read without it (NotHappened), nothing of it is there; nothing to tell by
// (CannotKnow), the save stays as it is and `unsure` names the records.
TableFate TakeOutOfSave(const TableChange& change, const QStringList& current);

// What happened to one record found without a holder.
struct Finished {
    Journal journal;
    bool stockBooked = false;  // its stock is booked (text tables written, database ID found)
    bool orderDone = false;    // the order file holds the booking; the record is gone
    QString note;              // for the user: what was finished, or what is left and why
    // The record cannot be finished now (it cannot be read, a table of it
    // cannot be written or is missing, the database cannot say), or the
    // program cannot tell whether its booking happened (held for the user):
    // until it is, its order is not booked again and the text tables in
    // tablesLeft are not written (all of BookingTables() when the record
    // cannot be read; journal.orderFile is empty then). A run fails while
    // such a record is there.
    bool blocked = false;
    QStringList tablesLeft;
};

// Whether a record that cannot be finished stands in the way of booking
// an order (its absolute file name) or of writing a text table.
bool BlocksOrder(const Finished& f, const QString& orderFile);
bool BlocksTable(const Finished& f, const QString& table);

// What the program that asks has open at the name of a record's order.
enum class OpenOrder {
    None,    // no order of that name: the order file decides
    Taken,   // the booking's own order, marked and saved by that program
    Another, // an order of that name that is not the booking's (other parts,
             // or imported from other lists): the name means that order now,
             // and the booking's order is saved as it booked it under the
             // first free name beside it ("K1 (2).WOP")
};

// Finishes the records found without a holder. Text tables: the caller
// holds the locks of BookingTables(). takeOrder, when given, is asked first
// for each record's order and says what the program has open at its name
// (marking the order itself when it is the booking's). A record held for the
// user is never put aside so: its order stays held at its name, and so does
// the other order of that name. withOrders false: only the tables are brought up
// to date (a table save), the orders are left to the next booking or run -
// but with heldOrders (no order is open yet: the program starts) the order
// of a booking held for the user is marked, so that it never waits
// unmarked with its stock taken.
QList<Finished> RecoverInterruptedBookings(bool withOrders,
                                           const std::function<OpenOrder(const Journal&)>& takeOrder = {},
                                           bool heldOrders = false);
// Whether records are waiting, or leftovers of a record cut off while it
// was written, or records set aside to be decided again (a quick look,
// nothing is locked).
bool InterruptedBookingsWaiting();

// Before a program reads the text tables of the data folder: the sets of
// files cut off there are finished or undone and the tables of bookings
// cut off are brought up to date (under the tables' locks), so that no
// table is read that a booking has still to write.
struct FinishedBeforeReading {
    QStringList notes;  // for the user: what was finished, what waits for a running booking
    // Sets of files that cannot be put in order, each with the file and the
    // reason: the tables may be half switched, nothing may read them.
    QStringList errors;
    // Bookings that hold their orders (they cannot be finished now, or the
    // program cannot tell whether they happened): the tables may be read;
    // a run fails while they are there.
    QStringList held;
};
FinishedBeforeReading FinishInterruptedWritesBeforeReading();
// Whether a booking record in the data folder is held by a program whose
// booking runs now.
bool BookingRunningElsewhere();

// Where notes on finished records go: by default a notice on screen (none
// in a batch run); the batch runner sends them to its log.
std::function<void(const QString&)>& RecoveryNoticeSink();
// Whether a note on records is told for the first time in this program: a
// record that stays (refused, or held for the user) is named once a run,
// not at every look at the folder.
bool FirstTelling(const QString& note);

// A booking's durable writes call this after each one. With the
// environment variable QUORIX_KILL_AT_BOOKING_STEP=N the program is killed
// after its N-th such write (tests of a kill at each step).
void DurableStep();
// Tests: called after each such write with its number (from 1 in this
// program). Empty to clear.
void SetDurableStepHook(std::function<void(int step)> hook);

} // namespace booking
