#pragma once
// The lists a batch run imported and booked, while they still stand where
// they were dropped.
//
// A run imports a list ("CSV_DATEI", "IMPORT IMP"), books the order made of
// it and moves the list into the archive at its very end. A kill, a later
// line that fails or an archive that cannot take the list would leave a
// booked list in its folder, and the next run would import and book it
// again. So the booking names the lists it books in its own record
// (BookingJournal.h), written before anything is booked; whoever completes
// the booking - the booking itself, or the program that finishes it after
// a kill - writes a record of each booked list ("Liste-<key>.JNL" in the
// data folder) before the booking's record goes. From the moment the
// booking's record stands, one of the two names the list.
//
// A run that is to import or book a list found so books nothing and says so,
// naming the list and the order. The record goes when the list has left its
// folder: archived by the run, or taken away (or replaced by another list)
// by someone else.

#include "foundation/BookingJournal.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace bookedlists {

// A list as it stands on the disk: its absolute name and the digest of its
// bytes; an empty file name when it cannot be read (reason in `error`).
booking::BookedList ListOnDisk(const QString& file, QString* error = nullptr);

// The lists the booking under way books (the batch run sets them around
// its booking; empty for every other booking). The booking copies them into
// its record.
QList<booking::BookedList>& ListsOfThisBooking();
// Why a list of the booking under way no longer holds the bytes that were
// imported (another program still writing into it), empty while each does.
// The batch run sets it around its booking, and the booking asks it last
// before its record is written: a list changed since its import is not
// booked. Unset for every other booking.
std::function<QString()>& ListsChangedSinceImport();

// Records the lists of a booking that is complete (stock and order). True
// when they are recorded (or there are none); false, with the reason in
// German, when a record cannot be written: the booking's record must then
// stay, as it names the lists as well.
bool Record(const booking::Journal& journal, QString* error);

// What is known of a list that was booked.
struct Booked {
    booking::BookedList list;
    QString orderFile;   // the order it was booked with (absolute)
    QString bookingId;
    QString time;        // when it was booked, "dd.MM.yyyy HH:mm:ss" (empty: unknown)
    QString record;      // the record that says so (a list record or a booking record)
    bool pending = false; // the booking's record still stands: the booking is cut off or not yet finished
    QString archivedCopy; // the archive file that holds a copy of the booked bytes (empty: none)
};
// The record of this list (the same file with the same bytes) when it was
// booked: in a list record, or in the record of a booking that still stands.
std::optional<Booked> Find(const booking::BookedList& list);
// The record of a list booked with the first bytes of the list `file` now
// holding `bytes` (more than were booked): a list written on after its
// booking (a CAD program that opened it again for its next lines). Its rest
// was not booked, and booking it whole would book the first part twice.
// Only records that know how many bytes were booked.
std::optional<Booked> WrittenOn(const QString& file, const QByteArray& bytes);
// The lists recorded as booked with the order `orderFile` (absolute) whose
// records still stand: their jobs are not finished.
QList<Booked> OfOrder(const QString& orderFile);
// Notes in the list's record that the archive holds a copy of its booked
// bytes as `copy`, put there by a run that failed after its booking. False,
// with the reason in German, when there is no record of the list or it
// cannot be written.
bool NoteArchivedCopy(const booking::BookedList& list, const QString& copy, QString* error);
// The list has left its folder (archived): its record goes. False, with the
// reason, when the record cannot be removed.
bool Forget(const booking::BookedList& list, QString* error);
// Removes the records of lists that are no longer in their folder as they
// were booked (moved away, or replaced by another list of that name); a
// list whose folder cannot be seen keeps its record, and so does a list
// written on after its booking (see WrittenOn). Returns what was removed,
// for the log.
QStringList Prune();

} // namespace bookedlists
