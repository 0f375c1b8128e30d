#pragma once
// Small routines that know the order, the master tables and the settings: the
// field reader of result lines, the running number of PDF documents, a
// material's short code and more.

#include <QChar>
#include <QString>
#include <QVector>
#include <array>
#include <functional>

class TMyStringGrid;
namespace platform {
class IniFile;
}

// --- The current order ------------------------------------------------------

// What the routines below read of the current order. The order model installs
// it when the program links it; until then the order is empty (no rows, no
// header values, no order stock).
struct CurrentOrderAccess {
    std::function<QString(int col, int row)> Cell;          // the order grid; "" outside it
    std::function<QChar(int row)> RowKind;
    std::function<int(const QString& control)> HeaderIndex; // item index of a header control; -1 when none
    std::function<QString()> PalletBoardList;
    // The third, fourth and fifth rate of the chosen calculation scheme.
    std::function<std::array<int, 3>()> CalculationRates;
};
void SetCurrentOrderAccess(const CurrentOrderAccess& access);

// --- Fields of result lines -------------------------------------------------

// The text before Separator (found without regard to case); it and the whole
// separator leave Source. Without Separator all of Source is returned and
// Source becomes empty.
QString TakeField(QString& source, const QString& separator);
// TakeField with "|": the reader of every result line.
QString TakeBarField(QString& source);

// The first character of the material key upper-cased, then the second
// upper-cased when it is a letter A to Z; "" for an empty key.
QString MaterialShortCode(const QString& material);

// --- Order rows -----------------------------------------------------------

// Kind of a row of the order grid: "A" article (no length), "S" bar (no
// width), "P" board.
QChar RowKind(int row);
// The identification printed for a row of the order grid. Kind "L" (lists),
// "P" (parts) or "S" (bars) chooses the settings KennungFeldIDListe,
// KennungFeldIDListe2, KennungFeldTrennListe / KennungFeldID, KennungFeldID2,
// KennungFeldTrenn / KennungFeldIDProfile, KennungFeldIDProfile2,
// KennungFeldTrennProfile. Mode 0 both fields, 1 the first, 2 the second.
// Each field setting begins with a column number: 0 is the row number, 90
// column 1 + separator + column 3, 91 the reverse. "" for row 0 and other kinds.
QString IdentifierText(QChar kind, int row, int mode);
// The same from the cells `cell` (column, row) gives: a copy of the order
// rows read on another thread.
QString IdentifierText(QChar kind, int row, int mode, const std::function<QString(int col, int row)>& cell);

// --- Prices and storage places from the master data -------------------------

// Price and oversize of an edge banding: the price column "Preis" when the
// first item of the order's price choice Preisauswahl is selected, else
// "Preis2"; both 0 when the key is not found.
void GetEdgePrice(const QString& edgeKey, double& price, double& oversize);
double GetBoardPrice(const QString& material);
QString GetRemnantLocation(const QString& remnantId);
// Storage place of a board when one of its ten sizes is Length x Width.
QString GetBoardLocation(const QString& material, double length, double width);
QString GetBarLocation(const QString& material);
// The overheads of the calculation scheme chosen in the main window: the
// third, fourth and fifth rate (boards, bars, articles and edges) in per cent.
void GetCalculationRates(double& rate1, double& rate2, double& rate3);

// --- Order stock (boards of the pallet window kept with the order) ----------

struct TAuftragsBestandItem {
    double Length = 0;  // mm
    double Width = 0;   // mm
    qint32 Count = 0;
    bool Reorder = false;
};
using TAuftragsBestand = QVector<TAuftragsBestandItem>;

// Appends the usable rows of the order's PalletBoardList for Material: rows
// separated by the character 1, every cell followed by "¦"; cells material,
// length, width, count, reorder ("1"), need (not read), locked ("1": left out).
void GetOrderStock(const QString& material, TAuftragsBestand& items);
bool HasOrderStock(const QString& material);
// The same on a given list text.
void GetOrderStockFrom(const QString& palletBoardList, const QString& material, TAuftragsBestand& items);
// In pallet mode a board whose size is locked in the pallet window's live
// board grid is left out; the pallet window installs the check.
using PalletBoardCheck = std::function<bool(double length, double width)>;
void SetPalletBoardSelectedCheck(const PalletBoardCheck& check);

// --- Rows of a string grid ---------------------------------------------------

// When the current row is the last one, adds a row behind it, filled with a
// copy of the current row (CopyRow) or empty; then the next row becomes
// current, in the first column after the fixed ones.
void InsertRowAfter(TMyStringGrid& grid, bool copyRow);
void DeleteCurrentRow(TMyStringGrid& grid);
// An empty row at the current row (row 1 when there is none), made current.
void InsertRowAtCurrent(TMyStringGrid& grid);
// An empty row at the current row holding a copy of the row it was put above;
// it stays current, in column Col (display position).
void DuplicateCurrentRow(TMyStringGrid& grid, int col);

// --- Column layouts in [Spalten] -------------------------------------------

// Restores one data column from GridName + the column number ("%2d"):
// heading|format|width|colour|. False when the key is missing or empty.
bool LoadGridLayout(const QString& gridName, const platform::IniFile& settings, TMyStringGrid& grid, int dataCol);
// Writes the column at a display position; for position 0 first the column
// order (GridName + "-Anordnung").
void SaveGridLayout(const QString& gridName, platform::IniFile& settings, const TMyStringGrid& grid,
                    int displayCol);
// The key of a data column: GridName + "%2d" ("Auftrag 5", "Auftrag12").
QString GridLayoutKey(const QString& gridName, int dataCol);

// --- PDF numbering ----------------------------------------------------------

// Reads the running number of PDF documents from "PDF.LFD" in the folder of
// the setting PDF_Pfad (when it is empty: folderWhenUnset, else the current
// folder) and keeps the file
// open, held against other writers, for the writer (WriteSharedFile with the
// next number, then CloseSharedFile). While another user holds the file the
// self-closing notice "PDF.LFD wird von einem anderen Benutzer gesperrt" is
// shown and the file read again, after the wait, at most 101 reads in all.
// 0 (after "Fehler beim Lesen der PDF.LFD: Error <n>") when it cannot be read.
int ReadPdfRunningNumber(const QString& folderWhenUnset = QString());
// The same for files numbered by the counter that must not be overwritten:
// a folder without PDF.LFD gets one, and the numbering starts at what
// firstFree (called with the folder while the new file is held) gives; a
// counter that cannot be read or made, or holds no number, gives -1 and
// the reason, and is not held.
int HoldPdfRunningNumber(const QString& folderWhenUnset, const std::function<int(const QString& folder)>& firstFree,
                         QString* reason);
// The same with the counter in `folder` itself (empty: the current folder),
// whatever PDF_Pfad says now: for a look ahead at the folder the lines of a
// run will have set.
int HoldPdfRunningNumberIn(const QString& folder, const std::function<int(const QString& folder)>& firstFree,
                           QString* reason);
// The name of the counter in `folder` (empty: the current folder).
QString PdfRunningNumberFile(const QString& folder);
// Releases the counter held by HoldPdfRunningNumber, written or not: a
// counter that hold made and that got no number is removed again (never an
// empty PDF.LFD left where there was none).
void ReleasePdfRunningNumber();
// The wait between two reads of a held file (the notice's 10 seconds);
// tests shorten it.
void SetPdfRetryWaitMs(int ms);
int PdfRetryWaitMs();

// Folder settings pass through the path macros ("$IMPORT", "$OPENDIR",
// "$USER") before use; the settings dialog installs the resolver.
using PathMacroResolver = std::function<QString(const QString&)>;
void SetPathMacroResolver(const PathMacroResolver& resolver);
QString ResolveFolderSetting(const QString& text);
