#pragma once
// The order list ("Stückliste"): the order grid's part rows and, when the
// order has extra items, the extra-items grid as a second table; and the
// edge and coating list: only the rows with an edge banding or a coating.
// Both show the order's edge bandings, coatings and veneers above the table
// and take the columns the user sees unless PDF.INI defines them.

#include <QString>

void PrintOrderListDocument(const QString& letter);
void PrintEdgeCoatingList(const QString& letter);
// Registers codes 0 (and so 1100) and 100 with the print dispatch.
void RegisterOrderListDocuments();
