/*
 * Keeps one replaceable booking handler in a function-local slot. BookStock forwards to that
 * handler, or reports the booking as not available and answers false. StockBookingHindrance checks
 * the current order for a result and a file name.
 */
#include "workspace/Booking.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"

#include <QString>

namespace {
BookStockHandler& handlerSlot()
{
    static BookStockHandler h;
    return h;
}
} // namespace

bool BookStock(bool unbook, bool quiet)
{
    if (const BookStockHandler& h = handlerSlot())
        return h(unbook, quiet);
    ReportNotAvailable(QStringLiteral("Lagerbuchung"));
    return false;
}

BookStockHandler SetBookStockHandler(BookStockHandler handler)
{
    // The old handler is moved out before the slot is overwritten, so the caller gets back exactly
    // what was installed.
    BookStockHandler old = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return old;
}

QString StockBookingHindrance()
{
    const OrderModel& order = Order();
    // The result is checked before the file name, so an order that is neither optimised nor saved
    // gets the optimisation message.
    if (order.OptimisationResult.isEmpty())
        return QStringLiteral("Der Auftrag wurde noch nicht optimiert!");
    if (order.CurrentOrderFile.isEmpty())
        return QStringLiteral("Der Auftrag muss vorher gespeichert werden!");
    return QString();
}
