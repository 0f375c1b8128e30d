#pragma once
// The order import: the table of import types, the command that asks for the
// file in the import dialog and runs the reader of the chosen type, and what
// every reader shares (the row cursor, the quantity factor, the order name,
// the archive).

#include "masterdata/Services.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class TImportForm;
namespace ExcelZugriffNeu {
class TExcel;
}

// State shared by the import command and the readers.
struct TImportState {
    int ImportRowCursor = 0;       // the order-grid row the next imported part fills
    QString ImportCustomerText;    // Kunde when the dialog was answered
    // The reader named the refused quantities and sizes of its rows by the
    // lines of its file (else the import names them by the order's rows).
    bool RowsNamed = false;
    // The reader put each part in the row its number names (web orders):
    // rows it left without a part stay, so that no part moves up.
    bool RowsByNumber = false;
    // Records the reader made in the master data ("Kante \"ABS 2\""), for
    // the notice of a file that brought no part.
    QStringList MasterRecordsAdded;
    // The last file and type chosen are the import file dialog's
    // (import_dialog(), workspace/SettingsFiles.h).
};
TImportState& ImportState();

// The import file dialog's filter from the import type table.
QString BuildImportFilter(const QStringList& importTypes);
// The code of the entry chosen in a type list built from ImportTypeTable
// (1-based filter index into the "name|mask|" pairs of filter); -1 for a
// separator, an unknown name or no choice. *entry gets the entry's position
// in the table (0-based), so the two entries of code 25 are told apart.
int ImportCodeOfFilter(const QString& filter, int filterIndex, int* entry = nullptr);
// The type name at a filter index ("" when none).
QString ImportTypeNameOfFilter(const QString& filter, int filterIndex);

// The reader of each entry of ImportTypeTable (31, by position). The readers
// of other file formats register themselves here; an entry without a reader
// says that its import is not available.
using ImportReader = std::function<void(const QString& fileName)>;
ImportReader& ImportReaderOfEntry(int entry);
// What a file added to an order that held rows brought: "3 Zeilen wurden an
// den Auftrag angehängt (ab Auftragszeile 14); ...", with the extra items
// it brought ("und 1 Zusatzposition").
QString AddedRowsLine(int parts, int firstRow, int extras);
// Runs the reader of an entry. Rows it filled with neither identifier,
// quantity nor size are dropped; false when the file gave no row (the user
// has been told why). Added to an order that held rows, the file's notice
// says what came in (AddedRowsLine) before what was left out.
bool RunImportEntry(int entry, const QString& fileName);
// A record the reader made in the master data, named for the import's notice.
void NoteImportedMasterRecord(const QString& record);
// Drops the rows without identifier, quantity and size from firstRow on
// (the import cursor follows).
void DropEmptyImportRows(int firstRow);
// The rows an import wrote from firstRow on are emptied and the grid gets
// back its row count (a cancelled import); the cursor goes back to firstRow.
void DropImportedRows(int firstRow, int rowCountBefore);
// The rows from firstRow on that name a part (an identifier, remark or
// material, a quantity or a size).
int PartRowsFrom(int firstRow);

// What a row brought into the order costs in memory, in bytes (estimated
// from the order's rows; tests set it to see a file refused).
long long& ImportedRowBytes();
// Whether `rows` rows of the file fit in the memory left (some room stays
// for the rest of the program); when not, says so, naming the file and the
// figures, and the import is to take none of them.
bool ImportRowsFit(const QString& fileName, long long rows);
// The import of the file ran out of memory and took nothing: says so (after
// giving back what it freed).
void TellImportOutOfMemory(const QString& fileName);

// The sheet suffix ("#0#2") cut off a spreadsheet name: "x.XLS#0#2" gives
// "x.XLS" and "0#2", "Liste #3.xlsx#1" "Liste #3.xlsx" and "1"; names
// without one come back unchanged.
QString SplitSheetSuffix(const QString& fileName, QString* suffix = nullptr);
// The sheet indexes of a suffix, in its order; an empty suffix gives {0}.
QList<int> SheetIndexesOfSuffix(const QString& suffix);
// Offers the sheets of a workbook in "Zeichenblatt auswählen" and appends the
// chosen ones to the file name as "#index"; a sheet filter beginning with "#"
// is appended as it stands. Workbooks of one sheet and other files come back
// without a suffix.
QString ChooseSheets(const QString& fileName, const QString& sheetFilter);

// The folder of a stored path with its separator ("\" and "/" alike; ""
// when there is none). The name without it: FileNameOnly (LibFiles.h).
QString FolderPart(const QString& path);

// CurrentOrderFile := the file's name without folder and extension + ".WOP"
// ("" for a file without a name); Auftragsdatei and the caption follow.
void SetOrderNameFromFile(const QString& fileName);

// The file chosen for an import (a sheet suffix aside) names a file that can
// be read; else the message says that no file was chosen or that it cannot be
// opened, and the result is false.
bool CheckImportFile(const QString& fileName);

// Readers that append: their rows follow the existing rows of the grid
// (ImportRowCursor := the grid's row count, data rows + 1).
void AppendImportRows();
// A quantity text times ImportQuantityFactor, in general number format; an
// empty text stays empty (the row's check names it). A text that is no number gives 0 and, with `name`, is named in the
// import's report at the row ImportRowCursor ("Menge \"zwei\" ist keine
// Zahl; die Menge ist 0.").
QString ImportQuantityText(const QString& quantity, bool name = true);
// A line of the file that gives a part without its count and is left out:
// named in the import's report at `where` ("Die Menge fehlt; die Zeile wurde
// ausgelassen.").
void NameLineWithoutCount(const QString& where);
// Sets a value of the order's header (the customer) from the file; a value
// the order held that the file's replaces is named in the import's report,
// and for the customer so is the address, which stays the order's.
void SetImportedHeader(const QString& control, const QString& value);
// What the optimisation will refuse of an imported order row, read as the
// engines read it (a quantity of a part that is no whole number of 0 or
// more, a size that is no number, negative or too large), one German text
// each; none for a row that is not cut (its quantity 0, or "Teil nicht
// Optimieren"). A row that names a part without a count is named for it
// ("Die Menge fehlt."), whatever else it holds.
QStringList ImportedRowProblems(int row);
// Names each of them in the import's report, at "where" (the file's line).
void NameImportedRowProblems(int row, const QString& where);

// A size a reader of a fixed format took from its file: written as the file
// holds it, stored as the reader put it into the order (a text of the
// number format in force, or the file's own text, which the grid reads so).
// A form the file alone does not decide ("1.000": a thousand, or one written
// with a decimal point) is named in the import's report where it stands
// (where; "": its order row, "Auftragszeile 4"), as every reader of numbers names it: as
// undecided when the format fixes no decimal mark (byFormat false: the
// number format in force read it), as read to a fraction when the format's
// mark did (a reading as a thousand by the format's mark is no doubt).
void NameImportedSize(const QString& written, const QString& stored, bool byFormat, const QString& where = QString());
// SetImportCell of a size the file writes as it stands (the grid reads it
// by the number format in force), named as NameImportedSize names it.
void SetImportedSize(int column, const QString& written);
// A number of a sheet's cell as CellFloat reads it; a text cell whose form
// leaves it in doubt is named as NameImportedSize names it.
double ImportedSheetSize(const ExcelZugriffNeu::TExcel& sheet, int column, const QString& where = QString());

// The order-grid row ImportRowCursor exists (the grid is made longer when needed).
void EnsureImportRow();
// Writes a cell of the row ImportRowCursor by data column. "|" ends a field
// of the order file and a line break a line, so neither reaches the grid:
// "|" becomes "¦" and a line break a blank.
void SetImportCell(int column, const QString& text);
QString ImportCellText(const QString& text);

// The dialog's preparation and its values written back (OK and "Übernahme").
void PrepareImportForm(TImportForm& form, const TImportData& data);
void TakeImportFormValues(const TImportForm& form, TImportData& data);
// "Als Vorgabe": the registry value "ImportData".
void SaveImportDefaults(const TImportForm& form);

// Calls that need a person or a window; tests and batch runs replace them.
struct ImportHooks {
    // Shows the import form modally: 1 OK, 6 "Übernahme", anything else cancel.
    std::function<int(TImportForm& form)> ExecImportForm;
    // The open dialog (platform::chooseOpenFile): the path and the 1-based
    // filter index chosen, or nullopt when cancelled or no one can answer.
    std::function<std::optional<std::pair<QString, int>>(const QString& caption, const QString& filter,
                                                         const QString& folder, const QString& fileName,
                                                         int filterIndex)>
        ChooseOpenFile;
    // The progress window of a long import: done of total rows (or lines) of
    // the file; false when the user cancelled. A done of -1 closes the window.
    std::function<bool(const QString& fileName, qint64 done, qint64 total)> Progress;
};
ImportHooks& ImportHooksInForce();
