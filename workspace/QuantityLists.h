#pragma once
// Quantity lists of the current order: boards per board size, bars per bar
// length, coatings, articles, edge bandings and the remnant boards the plans
// use, each row with the supplier's order number, the stock and the weight
// from the master data. The quantity and requirement list documents print
// them section by section; the stock-retrieval list reads the edge and
// article lists. SupplierGroups groups every material, coating and edge
// banding of the order by its supplier for page breaks per supplier.

#include <QString>
#include <QVector>

// One row of a list.
struct TabellenRec {
    QString Kind;        // "P" board, "S" bar, "A" article, "K" edge banding
    QString Key;         // size key, article key, edge name (upper case), remnant "MAT  L x W"
    QString OrderNumber; // the supplier's order number; remnants "Rest " + number
    double Quantity = 0; // boards, bars, article quantity, running metres (summed when merged)
    double Stock = 0;    // master stock (or the order's own); remnants the remnant count
    QString QuantityText; // m² of boards, m of bars, the article's unit, "lfm", area of a coating
    QString Material;    // upper case for boards, bars, remnants and coatings; else empty
    double Length = 0;   // mm
    double Width = 0;    // mm (0 for bars)
    double Weight = 0;   // kg (summed when merged)
};

// The list of the last BuildMengenliste.
QVector<TabellenRec>& QuantityListRows();

struct SupplierEntry {
    QString Kind; // "P" (boards and coatings), "S", "A", "K"
    QString Key;  // upper case
};
struct SupplierGroup {
    QString Supplier;
    QVector<SupplierEntry> Entries;
};
// Groups in the order of their creation; a (Kind, Key) pair stands in one
// group at most.
QVector<SupplierGroup>& SupplierGroups();
// The supplier whose pages are being printed (set by the document).
QString& CurrentSupplier();
// Name of the purchase-list file while its export writes the header line;
// empty otherwise.
QString& PurchaseListCsvFile();

// The settings the lists read.
struct QuantityListSettings {
    int Seitenwechsel = 0;     // 0 none, 1 per material, 2 per supplier
    bool FlawMode = false;     // the stock text of a plan is its size key
    bool DatabaseMode = false; // bar lengths only up to "Länge10"
    static QuantityListSettings fromSettings();
};

// Rebuilds QuantityListRows for one kind: "P" boards, "S" bars, "O"
// coatings, "A" articles (extra items too), "K" edge bandings (not sorted),
// "R" remnant boards. With page breaks per supplier only the materials of
// CurrentSupplier are listed. Missing master rows give empty order numbers,
// stock 0 and weight 0.
void BuildMengenliste(const QString& kind, const QuantityListSettings& settings = QuantityListSettings::fromSettings());
// The same over the given result lines.
void BuildMengenliste(const QString& kind, const QStringList& resultLines, const QuantityListSettings& settings);

// Adds a row, or merges it into the row of the same Key and OrderNumber:
// Kind, Stock, QuantityText, Material, Length and Width are overwritten,
// Quantity and the weight (Quantity x factor, per m² for boards, per m for
// bars) are added. Nothing for a quantity of 0.
void AddTabellenRec(const QString& kind, const QString& key, const QString& orderNumber, double weightFactor,
                    double width, double length, const QString& material, const QString& quantityText,
                    double stock, double quantity);

// Sorts QuantityListRows: a board row on the left compares by material
// (ignoring case), then the longer and the wider first; any other row by
// its key (ignoring case).
void SortQuantityListRows();

// Adds the supplier ("Lieferant" of the master row) of every material, edge
// banding and coating of the order rows with a quantity to SupplierGroups.
void BuildSupplierGroups();
// True when the supplier of (Kind, Key) equals CurrentSupplier ignoring
// case; a pair not registered has the supplier "".
bool IsSupplierCurrent(const QString& kind, const QString& key);
