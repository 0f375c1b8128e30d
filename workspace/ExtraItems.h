#pragma once
// The extra items of the order (SG_Zusatz): articles and services with key
// (column 1), quantity (2), unit (3), price (4) and category (5, "A" or
// "S"). A price typed by hand is marked by HandPriceColour and keeps its
// value when the price choice Preisauswahl changes.

#include <QString>

class QWidget;

// Fills extra-item row Row from the master data: an empty quantity becomes
// "1"; an article gives category "A", its unit and its price of the price
// choice (Preisauswahl item 1: the second price, else the first), a service
// category "S", its unit and its price. The price is written with two
// decimals and thousands separators, empty for 0, and loses the hand-price
// mark. False (and nothing but the quantity changed) when the key is
// neither an article nor a service.
bool LookupExtraItem(const QString& key, int row);
// Inserts the articles and then the services of the group named between the
// first two double quotes of a "komplett übernehmen" entry: the first into
// row Row, every further one into a row inserted after the last one written.
// Returns the number of rows filled.
int InsertExtraItemGroup(const QString& entry, int row);
// LookupExtraItem for every row whose price is not typed by hand. The order
// counts as modified when a price changed (the result stays).
void RefreshExtraItemPrices();
// The user finished editing a cell of SG_Zusatz: a text the order file could
// not keep is refused with a message (the offending characters are taken
// out); after the key (column 1) an empty category becomes "A" and the row
// is filled from the master data; a price (column 4) typed by hand gets the
// hand-price mark.
void ExtraItemCellEdited(int col, int row);

// Connects the price choice below the page (a choice of the user reprices).
void ConnectExtraItems(QWidget* page);
