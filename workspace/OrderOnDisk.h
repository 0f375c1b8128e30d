#pragma once
// Whether the order file on disk is still the one this program read or
// saved there last.
//
// A window keeps an order open for hours while a nightly run or another
// window may book, return or save that very order. Before this program books
// it, returns it or saves it over its file, it looks at the file: where the
// file is no longer the bytes it read (or wrote) last, another program
// changed the order, and nothing is booked, returned or written over it.
// The worker is told which order changed, how (booked, returned, saved,
// removed) and by whom where the file or the database says it, and may open
// the order again: his order, where it differs from the file, is kept beside
// it under a free name, and the rows he typed that the file lacks are offered
// to him - nothing is lost.
//
// One routine decides (CompareOrderWithDisk); the roads that call it are
// listed in docs/behaviour.md ("An order another program changed").

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What this program read from the order's file, or wrote to it, last: the
// order file's read and save record it, a new order forgets it. `path` is
// the file on disk (made absolute here).
void KeepOrderOnDisk(const QString& path, const QByteArray& bytes);
// A name read where no file stood (a new order of that name).
void KeepOrderMissing(const QString& path);
void ForgetOrderOnDisk();
// Whether this program keeps what it read or wrote at `path`, and the
// digest of those bytes (empty: no file stood there).
bool OrderOnDiskKept(const QString& path, QByteArray* digest = nullptr);

// How the order file at a name differs from what this program read or
// wrote there last.
struct OrderDiskChange {
    bool changed = false;
    QString path;            // the order file on disk, absolute
    bool gone = false;       // no file at the name any more
    bool appeared = false;   // a file where none stood
    bool bookedBefore = false;
    bool bookedNow = false;
    // The file is unchanged, but it (or the database) says the order is
    // booked already - or returned already - the way this program is about
    // to go (set by the booking, see OrderAlreadyThatWay).
    bool alreadyThatWay = false;
    QString owner;           // the user the file at the name belongs to
    QDateTime modified;      // its time of change
    // Where the database says it: "Buchung <ID> vom <time>".
    QString databaseBooking;
    // German: which order changed, how, and by whom where that is known.
    QString Text() const;
};

// Compares the file at `path` with what this program read or wrote there
// last. Nothing kept for that file (another name, a new order): unchanged.
OrderDiskChange CompareOrderWithDisk(const QString& path);
// The order at `path` is booked (unbook false) or returned (unbook true)
// already as its file says: the file's booking mark is that way.
OrderDiskChange OrderAlreadyThatWay(const QString& path, bool unbook);
// Whether the bytes of an order file are marked booked (their booking mark
// after the extra items begins with "V").
bool OrderBytesMarkedBooked(const QByteArray& bytes);

// Tells that the order was not booked, returned or saved (`consequence`,
// e.g. "Der Auftrag wurde nicht gespeichert.") because of `change`:
//   - a batch run: an error line (log and error file);
//   - while an OrderChangeTelling lives (a booking holding its locks): kept,
//     and told when it ends;
//   - else, where `offer` and a person can answer and the file is there:
//     asks whether the order is to be opened again (OfferOrderAgain);
//   - else a notice.
void TellOrderChanged(const OrderDiskChange& change, const QString& consequence, bool offer = true);

// While it lives, TellOrderChanged keeps the first change it is given
// instead of telling it (nothing is asked while a booking holds its locks or
// its transaction). Tell() tells it afterwards as TellOrderChanged would.
class OrderChangeTelling {
public:
    OrderChangeTelling();
    ~OrderChangeTelling();
    OrderChangeTelling(const OrderChangeTelling&) = delete;
    OrderChangeTelling& operator=(const OrderChangeTelling&) = delete;
    bool Any() const;
    // Tells what was kept (once) and lets go of it.
    void Tell(bool offer);
private:
    OrderChangeTelling* outer_ = nullptr;
};

// Asks (Ja/Nein, "Nein" the default and the answer where no one can) whether
// the changed order is to be opened again from its file. Ja: where this
// program's order differs from the file in what it is (customer, texts,
// part rows, extra items), it is first kept beside the file under the first
// free name ("Kueche (2).WOP", marked not booked, without a result) and
// named - where it cannot be, nothing is read; then the file is read anew,
// and the part rows and extra items of this program's order that it lacks
// are listed and offered to be added (to an order not booked). True when
// the order was read again.
bool OfferOrderAgain(const OrderDiskChange& change, const QString& consequence);
