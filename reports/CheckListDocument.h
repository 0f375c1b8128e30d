#pragma once
// The check list "Checkliste Bearbeitung" (page "Checkliste", code 111): for
// every pallet group of the order (the rows of one remark) on which cutting
// pattern of which CPOUT saw file each part is cut, and a suggested order in
// which the pallets are cut.
//
// The CPOUT files named in CreatedCpoutFiles() ("<full name>;002;003") are
// read back record by record (fields split at ","; the record name is field
// 0): ORD1 adds an order counter, PRT1 a part with its order number (field
// 2), PRT2 the grid row of that part (field 4), PAT1 a pattern with its board
// count (field 3), CUT1 with field 3 = 1 counts the pattern's boards as pieces
// of the order in field 4 (1-based). Records that point outside what the file
// declared before them are skipped.
//
// The pure steps are exposed for the tests; PrintCheckList (reports/
// Services.h) makes the document.

#include "reports/ReportEngine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace checklist {

struct TCutTotal {
    int Pieces = 0;
    int Pattern = 0;   // 0-based
    int OrderIndex = 0; // 0-based
};

struct CpoutCheckFile {
    QString FileNumber;            // the last three characters of the file name
    QVector<int> OrderCounters;    // pieces of each order already allotted
    struct Part {
        int OrderNumber = 0;
        int Row = -1;              // order-grid row; -1 until its PRT2
    };
    QVector<Part> Parts;
    QVector<int> BoardCounts;      // per pattern
    QList<TCutTotal> CutTotals;
};

// The full file names of a CreatedCpoutFiles text: the first entry as it
// stands, each further entry (three digits) replacing its extension.
QStringList CpoutFileNames(const QString& created);
// One file's lines read into its check record.
CpoutCheckFile ParseCpoutForCheck(const QString& fileName, const QStringList& lines);
// Every file of the list; relative names are taken in the home folder. A file
// that cannot be read is named with the reason in a notice and stays empty.
QList<CpoutCheckFile> ReadCpoutFilesForCheck(const QString& created, const QString& homeFolder);

// "count x pattern : file" + CR LF lines for quantity pieces of an order row;
// advances the files' order counters. Empty when no file cuts the row.
QStringList AllocateCutPieces(QList<CpoutCheckFile>& files, int row, int quantity);

// "(X)" when the part has drilling: column 21 as a number, or else the grid
// of "CellW<n>" / "CellH<n>" entries in that text.
QString DrillingMark(const QString& column21);
// "(X)" when the CNC annotation names a CAT or DXF program.
QString CadMark(const QString& cncAnnotation);

// The ticks of the notes grid as one line ("[X] Mit Palettierung    ...").
QString CheckListOptionsLine();

struct TDirection {
    bool Ascending = true;
    QString Text;
    TColor Colour = 0;
};
// Ascending for the drilling entry "Varda 8", or for "---" / empty when at
// least half the order rows have no CNC annotation.
TDirection CheckListDirection(const QString& drilling, int rowsWithoutCnc, int rows);

// A row with material, quantity, length and width.
bool IsCompleteRow(int row);
// The distinct remarks of the complete rows, sorted as texts.
QStringList CollectCheckListGroups();

// "Vorgeschlagene Schnittfolge: " and the pallet codes of the groups in the
// suggested order; remarkOfRow gives an order row's remark.
QString SuggestPalletOrder(const QList<CpoutCheckFile>& files, const QStringList& groups,
                           const std::function<QString(int row)>& remarkOfRow, bool testMode);

// The table rows of one group (11 cells each), advancing the allocation.
QList<QStringList> FillCheckListGroup(QList<CpoutCheckFile>& files, const QString& group);

// The direction bar of the check list from the drilling entry (notes row 6)
// and the order rows' CNC annotations.
void SetCheckListDirection();
// The pages of the groups (the document begun); the engine's result.
bool BuildCheckList(const QStringList& groups);
// The check-list document; false when no PDF was written (no complete row).
bool BuildCheckListDocument(const QString& letters);

} // namespace checklist
