#pragma once
// The order list with chosen columns, the material-demand list and the rule
// that names both (and the cut list).

#include <QList>
#include <QString>
#include <QStringList>

// One record of the demand list.
struct TDatenRec {
    QChar Kind;            // 'P' board, 'S' bar, 'K' edge banding, 'A' article
    QString Supplier, Material, OrderNumber, Unit;
    double Amount = 0, Stock = 0, Disposition = 0;
    double Length = 0, Width = 0; // mm; 0 for edges and articles
    double Weight = 0;
    QString Description, RemnantId;
};

// Adds an amount to the record of the same kind, material (ignoring case),
// length and width, or appends a record.
void AddDemandRecord(QList<TDatenRec>& list, QChar kind, const QString& material, const QString& unit, double amount,
                     double length, double width, const QString& description, const QString& remnantId);
// The demand of the order: edges and extra items of the grids, boards and
// bars of the result lines, then supplier, order number, stock and
// disposition from the master tables.
QList<TDatenRec> BuildDemandList(const QStringList& result);
// Supplier, weight, order number and stock of a record from its master row.
void FillDemandMasterData(TDatenRec& rec);
// The text of a demand field; `known` false for a name that is none.
QString DemandFieldText(const TDatenRec& rec, const QString& field, bool* known = nullptr);
// The records in list order that the kinds ticked in MatListbox
// ("Platten", "Stangen", "Reste", "Artikel", "Kanten"; letters J/N) export:
// boards, bars, articles, edges.
QList<TDatenRec> DemandRowsInOrder(const QList<TDatenRec>& list, const QString& kindsTicked);

// The chosen columns of the order list from the field text of ListBox2.
struct OrderListColumn {
    enum Kind { Running, Barcode, Cell } kind = Cell;
    int column = 0;
};
// Rewrites the field text ("," to ";", quotes and "." removed) into the
// header and the columns.
void OrderListColumns(const QString& fields, QString& header, QList<OrderListColumn>& columns);
// The text form's lines.
QStringList OrderListTextLines(const QString& fields, bool withHeader, bool singlePieces);
