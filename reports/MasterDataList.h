#pragma once
// Master-data lists: one whole master table (codes 200 to 206: Kunden,
// Artikel, Platten, Stangen, Kanten, Service, Rest) as a table of the page
// Stammdaten, one row per record, sorted by the field the print dialog's
// StammdatenSortierung names (the key field when the table has no field of
// that name). The columns are those of the table's section of PDF.INI or the
// first 30 fields. Definitions may ask for the computed columns 201 (stock
// value at the first price), 202 (at the second price) and 203 (stock
// quantity); with the master data in the database the list then ends with one
// "GESAMTSUMME:" row per kind of material. Text tables are listed as they
// stand, without values or totals.

#include <QString>

class TDatenBank;

// The kind of stock a record holds.
enum class TStockKind { None, Board, Bar, Article };

// Stock quantity of the current record of a table: m² (boards, board
// remnants), m (bars, bar remnants) or the article's unit; kind says which.
double StockQuantity(TDatenBank& table, TStockKind& kind);

// Sums of one database-mode list per kind (boards, bars, articles).
struct TMasterListTotals {
    double Quantity[3] = {0, 0, 0};
    double FirstPrice[3] = {0, 0, 0};
    double SecondPrice[3] = {0, 0, 0};
};
TMasterListTotals& MasterListTotals();

// The text of computed column 201, 202 or 203 of the table's current record;
// quantity (below 0: not yet computed) and kind are kept across the columns
// of one row; values above 0 are added to MasterListTotals. With decimals
// (0 or more) the value is written as a plain number with those decimals.
QString MasterValueCell(TDatenBank& table, int column, double& quantity, TStockKind& kind, int decimals = -1);

// The field the list is sorted by: sortText when the table has a field of
// exactly that name, else the field at the table's key position.
QString MasterListSortField(TDatenBank& table, const QString& sortText);

// The document; code 200 to 206.
void PrintMasterDataList(const QString& letter, int code);
// Registers codes 200 to 206 with the print dispatch.
void RegisterMasterDataLists();
