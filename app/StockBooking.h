#pragma once
// Stock booking of the current order's result.
//
// Booking takes the stock boards and bars that the cutting plans use out of
// the board and bar tables ("Platten", "Stangen"), the remnant boards that
// the plans cut out of the remnant table ("Rest"), books the offcuts the
// plans keep into the remnant table and takes the order's articles out of
// "Artikel". Un-booking returns all of it. The header's check box
// "Verbucht" records the booked state and the order is saved at once, so
// that the remnant IDs written into the R lines reach the file with it.
//
// In flaw mode a remnant board of a plan is a board of the flaw list: it is
// marked cut there instead. The flaw list itself belongs to the flaw data;
// booking reaches it through FlawListHooks(), whose defaults say the flaw
// data are not available.
//
// A booking is one step to the outside: its record (BookingJournal.h) is
// written before the tables or the database are touched and removed when
// the order is saved, so an interrupted booking is finished by the next one
// and never done twice. A table or database write that fails leaves
// nothing booked; when the order cannot be saved the stock stays booked
// and the order is marked when the booking is finished.

#include "optimiser/FlawList.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QWidget;
class TDatenBank;

// ---- the booking -------------------------------------------------------------

// Books (unbook false) or returns (unbook true) the stock of the current
// order's result. Quiet asks nothing and shows no notice except the remnant
// deficit and the flaw-board notices; while a batch runs those go to the batch
// log and the storage-place prompt takes its default. True when the booking
// was done and the order saved. An order whose file another program booked,
// returned or saved since this program read it (or whose file or database
// says it is that way already) is neither booked nor returned: that is told
// (workspace/OrderOnDisk.h) - before anything is asked, or, found under the
// booking's locks, once the booking has let go of them.
bool RunStockBooking(bool unbook, bool quiet);

namespace booking {
struct Journal;
struct Finished;
enum class OpenOrder;
}
// Finishes the bookings that were cut off (BookingJournal.h). A record of
// the order this program has open is taken into it: its result and booked
// state are set and it is saved. current tells whether that happened, and
// currentUnbook which way the finished booking went; blocked receives the
// records that cannot be finished now (their notes are among the notes).
// Returns the notes for the user. Text tables: the caller holds the booking
// tables' locks.
QStringList FinishInterruptedBookings(bool* current = nullptr, bool* currentUnbook = nullptr,
                                      QList<booking::Finished>* blocked = nullptr);
// Whether the order this program has open is the order a booking record
// booked, whatever its name: this program still holds what the booking made
// of it (its result and booked state), or it is what the booking saved -
// the same customer, texts, part rows and extra items (OrderFileHead) - and,
// imported by a batch run, imported from the very lists the booking booked.
bool IsOrderOfBooking(const booking::Journal& journal);
// Takes a finished record into the order this program has open at the
// record's order name, when it is the booking's order: Taken when it was
// saved so, Another when that name now holds another order (which is left
// as it is), None when no order of that name is open (or it could not be
// saved).
booking::OpenOrder TakeInterruptedBookingIntoOrder(const booking::Journal& journal);

// What the last booking left out: one text per result line (or article) that
// could not be booked, with the reason.
const QStringList& LastBookingSkips();

// The result lines a booking recorded (with every letter its materials
// have), when the order's result lines are those lines as a Windows-1252
// order file holds them and differ from them; otherwise nothing. A return
// on a database gives back the lines so found.
QStringList BookedResultAsFileHoldsIt(const QStringList& booked, const QStringList& result);

// Makes RunStockBooking the program's BookStock and wires the header's
// "Verbucht" check box and the stock panel of the master-data tab when the
// main window has them.
void InstallStockBooking(QWidget* mainWindow = nullptr);

// Size slots of the board and bar tables, in the order they are visited:
// length column, width column (0 for bars), stock column.
struct StockSlot {
    int lengthCol;
    int widthCol;
    int stockCol;
};
const QList<StockSlot>& BoardSlots();
const QList<StockSlot>& BarSlots();

// Takes q boards (q < 0: returns them) of the first slot of the table's
// current record whose size equals length x width (bars: length), the slot
// sizes compared as whole numbers. False when no slot matches.
bool BookSlot(TDatenBank* table, bool bar, double length, double width, int q);

// "Bestand" := 0 in every remnant record whose "Ursprung" is the name, except
// the records of keepIds.
void ClearOrderRemnantStock(const QString& orderName, const QStringList& keepIds = {});
// The current remnant record of stock count becomes count records of stock 1,
// each with an ID of its own; the last one stays current.
void SplitRemnantIntoSingles(int count);

// ---- the header's check box and the stock panel ----------------------------------

// A left click or any key on "Verbucht": books an unbooked and returns a
// booked order. Returns the state the check box is to show.
bool VerbuchtMouseDown();
bool VerbuchtKeyPress();
// Lets the check box change only through booking.
void InstallVerbuchtEvents(QCheckBox* box);

// The stock panel of the master-data tab ("BestandPanel" with "BestandGrid",
// "Suchbegriff" and the button "BestandButton").
QWidget* BuildStockPanel(QWidget* parent);
void BestandButtonClick();
// After the user edited a cell of BestandGrid (1-based data column and row).
void BestandGridEndCellEdit(int col, int row);
