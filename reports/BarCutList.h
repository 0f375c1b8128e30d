#pragma once
// The bar cut list ("Schnittliste", page Schnittliste): one table row per bar
// plan of the optimisation result for the saw - the material (a remnant bar
// as "R<id>:<material>"), how many bars of which length, the first trim and
// the kerf, and the pieces to cut from each bar ("[3] 2*450,0  [5] 700,0").
// Rows are sorted by material and, within it, by bar length; board plans are
// not listed. PDF.INI section "Schnittliste": page settings and optional
// column definitions that configure the table's columns by position.

#include "reports/ReportEngine.h"

#include <QString>
#include <QStringList>

// The document (the builder of code 13).
void PrintCutList(const QString& letter);
void RegisterCutListDocument();

// The page's OnBeforePrintPage: fills the table from the result lines.
void SchnittlisteBeforePrintPage(TPRPage* page, TPRCanvas& canvas);

// One row of the cut list.
struct TCutListRow {
    QString Sort;          // material, the character 0, the bar length in five digits
    QString Material;
    QString CountAndLength; // "2 * 6000"
    QString FirstCut;       // first trim + " _ " + kerf
    QString Pieces;         // "[3] 2*450,0  [5] 700,0  [R] 820,0"
    QString RemnantId;
};
// The rows of the cut list of result lines, sorted.
QList<TCutListRow> CutListRows(const QStringList& lines);
// Adds pieces to a bar's piece list ("key=length*count" lines) and rewrites
// the bar's pieces text.
void AddCutPiece(QStringList& pieceList, const QString& rowKey, int count, TCutListRow& row, double length);
