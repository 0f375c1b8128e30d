#pragma once
// Stock booking of the current order: booking takes the boards and bars of
// the result out of stock and ticks the header's "Verbucht"; un-booking puts
// them back. The booking itself is installed by the booking module; until it
// is, BookStock says "not available" and answers false.

#include <QString>

#include <functional>

// unbook: put the stock back; quiet: ask nothing. True when the booking (or
// un-booking) was done; false when the user said no or it failed.
using BookStockHandler = std::function<bool(bool unbook, bool quiet)>;

bool BookStock(bool unbook, bool quiet);
// Installs the booking; returns the previous handler.
BookStockHandler SetBookStockHandler(BookStockHandler handler);

// Why the stock of the current order cannot be booked now, as the booking
// would say it ("Der Auftrag wurde noch nicht optimiert!", "Der Auftrag muss
// vorher gespeichert werden!"); empty when it can. A step that writes first
// and books after it asks this before it writes.
QString StockBookingHindrance();
