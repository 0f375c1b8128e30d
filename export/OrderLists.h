#pragma once
// The lists of the order export: the order list with every cell of the order
// grid, the purchase lists and the cut list with its field values and
// barcodes.

#include "export/ListFiles.h"

#include <QString>
#include <QStringList>

class OrderGrid;

// Every row of the grid from the title row on, the columns 1 to the last in
// the grid's displayed order, each cell followed by ";" (column 0 left out).
QStringList PartsListLines(const OrderGrid& grid);
// The grid holds a row: a data row with any cell from column 1 on filled.
// A list of an order without one holds nothing and is not written.
bool GridHoldsARow(const OrderGrid& grid);

// The header lines of the purchase list and its raw-material variant.
QString PurchaseListHeader();
QString RawMaterialListHeader();

// What one cut-list run reads of the settings.
struct CutListSettings {
    QList<ChosenField> fields;     // ZuschnittListbox2
    int format = 1;                // ZuschnittDateiformat: 0 spreadsheet, else text
    bool boards = false;           // ZuschnittPlatten
    bool bars = false;             // ZuschnittProfile
    bool laminate = false;         // ZuschnittSchichtstoff, or the caller's "J" / "N"
    bool singlePieces = false;     // AuftragslisteTeileEinzeln
    QStringList barcodeFields;     // [Barcode] Feld1..Feld6
    QString orderName;             // the order's file name without folder and extension

    static CutListSettings fromSettings(const QString& structureOverride);
};

// One value of a barcode definition "name[:range]" for an order row and a piece.
QString CutListBarcodePart(const QString& definition, int row, int piece, const QString& orderName);
// The barcode of a row and piece: the parts of every non-empty definition.
QString CutListBarcode(int row, int piece, const QStringList& definitions, const QString& orderName);
// The first n characters, padded on the left with "0" to n.
QString PadLeftZeros(const QString& value, int n);
// The characters from position `from` to `to` (1-based), padded on the left
// with "0" to to - from + 1.
QString ZeroPaddedRange(const QString& value, int from, int to);

// `first` when the material's board row has Struktur "J", else `second`.
QString StructureFlagText(const QString& material, const QString& first, const QString& second);

// The value of a chosen cut-list field for a line of an order row. Line kind
// 'P' for a part, '1' / '2' for the top / bottom coating.
QString CutListFieldValue(const QString& field, int row, const QString& length, const QString& width, QChar lineKind,
                          const QString& material, int piece, const CutListSettings& s);
// The lines of an order row: each the values of the chosen fields in order.
QList<QStringList> CutListRowLines(int row, const CutListSettings& s);
// The text form of the whole list: the header and a line per cut-list line,
// each value followed by ";" (fields with an empty name left out).
QStringList CutListTextLines(const CutListSettings& s);

// The order-export dialog's entries, as filter text "Auftrag Excel|*.CSV|...".
QString OrderExportFilter();
