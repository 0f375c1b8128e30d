#pragma once
// The fixed-price list ("Festpreisliste"): every order row priced on its own
// for the customer (boards per m², bars per m, articles per piece, each with
// the overhead of its kind), then the extra items with their typed prices and,
// with "Arbeitszeit" ticked, the work times; then one sum.

#include <QString>

// Unit price (with overhead), piece price, line total and size of one piece
// of an order row, as the list prints them.
struct TRowPrice {
    double UnitPrice = 0;
    double Piece = 0;
    double LineTotal = 0;
    double Size = 0;
};
// overheads: boards, bars, articles in per cent.
TRowPrice PriceOrderRow(int row, const double overheads[3]);

void PrintFixedPriceList(const QString& letter);
void RegisterFixedPriceList();
