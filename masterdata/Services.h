#pragma once
// Calls of the application frame, the order workspace and the optimisation
// into the master-data editor, the assemblies and the order import.
//
// Operations whose part of the program is not built yet say so honestly
// (ReportNotAvailable): a notice interactively, an error line in a batch.
// Operations on the start and exit path with nothing to do behave exactly as
// documented for that case.

#include <QString>
#include <QStringList>

class QWidget;
class TDatenBank;

// Opens the master-data editor on a table: mode 0 table page, 1 record page,
// 2 new record; with a key the editor moves to that record. The table's
// password ([Grundwerte] RestePasswort for the remnants, StammdatenPasswort
// for the others) is asked first; a refused password opens nothing.
void ShowStammdaten(TDatenBank* table, int mode, const QString& key);
// The same for a kind letter: "A" articles, "K" edge bandings, "P" boards, "S" bars.
void ShowStammdatenByKind(const QString& key, const QString& kind);
// Places the master-data editor inside the panel, filling it.
void EmbedStammdaten(QWidget* panel);
// Converts the text tables into the database tables; the caller then shows
// "Konvertieren beendet!".
void ConvertAllMasterData();
// The stock panel under the embedded editor.
void ShowStockPanel();
void UpdateStockRow(int col, int row);

// Shows the dimension edits of the assembly dialog whose labels have a caption.
void UpdateDimensionEdits();
// Asks "Änderungen in KELVA speichern" (Yes, No, Cancel) when either flag is
// set: Cancel gives false, No true without saving, Yes saves and gives true.
// With no change it gives true and asks nothing.
bool QuerySaveAssembly(bool formulaModified, bool dataModified);
// The two modified flags of the assemblies tab.
struct TAssemblyModifiedFlags {
    bool Formulas = false;
    bool Data = false;
};
TAssemblyModifiedFlags& AssemblyModifiedFlags();
// Loads "Default.BKA" and "Default.WKA" into the empty grids of the
// assemblies tab; no message on failure.
void LoadDefaultAssemblyFiles();

// Order import.
void RunOrderImport();
void QuickImportByDefinition();
void ImportByDefinition(const QString& definitionFile, const QString& file);
// Factor for imported quantities; the batch runner sets it to 1.
double& ImportQuantityFactor();
// The import types: "-" (a separator) or a two-digit code, a blank, a display
// name, "|" and a file mask. Filled by the import; empty until it exists.
const QStringList& ImportTypeTable();
struct TImportData {
    QString FileName;
    int FilterIndex = -1; // -1 keeps the current one
    int Quantity = 1;
    bool Append = false;  // true: add to the current order
};
// Modal result: 1 OK, 6 "Übernahme", 2 Cancel; the record is written back
// only for 1 and 6.
int ShowImportDialog(TImportData& data);
void ArchiveImportedFile(const QString& file, bool ask);
// Checks an order-grid row against the master data.
bool CheckRowMasterData(int row, bool acceptServices, bool create, const QStringList& resultLines);
// Creates or updates a board (length and width > 0) or bar (width 0) record
// with the size in the slot 1-10.
void StoreMaterialSizeSlot(const QString& material, int slot, const QString& unused, double length,
                           double width, const QString& structure, double trim, double kerf);
