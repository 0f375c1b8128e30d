#pragma once
// Calls of the application frame, the order workspace and the optimisation
// into the master-data editor, the assemblies and the order import.
//
// Operations whose part of the program is not built yet say so honestly
// (ReportNotAvailable): a notice interactively, an error line in a batch.
// Operations on the start and exit path with nothing to do behave exactly as
// documented for that case.

#include "masterdata/AssemblyFiles.h"
#include "platform/AtomicFile.h"
#include "workspace/OrderFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class TDatenBank;
namespace filehandle {
struct Writers;
}

// What the master data ask of the program's windows and documents. The
// program fills these at start-up (and the settings dialog when it is made);
// an empty call behaves as when that part is not there.
struct MasterDataCallTable {
    // The Excel import definition held by the settings dialog; "" without it.
    std::function<QString()> ExcelImportSettingsText;
    // Prints the labels "RESTETIKETT" of the remnants selected in the editor.
    std::function<void()> PrintRemnantLabels;
};
MasterDataCallTable& MasterDataCalls();

// Opens the master-data editor on a table: mode 0 table page, 1 record page,
// 2 new record; with a key the editor moves to that record. The table's
// password ([Grundwerte] RestePasswort for the remnants, StammdatenPasswort
// for the others) is asked first; a refused password opens nothing.
void ShowStammdaten(TDatenBank* table, int mode, const QString& key);
// The same for a kind letter: "A" articles, "K" edge bandings, "P" boards, "S" bars.
void ShowStammdatenByKind(const QString& key, const QString& kind);
// Places the master-data editor inside the panel, filling it.
void EmbedStammdaten(QWidget* panel);
// Converts the text tables into the database tables (TDatenBank::ImportDat),
// each value read as the imports read it; what could not be taken over,
// each with its table and line (empty when every table came over whole).
// *notes: what was taken over otherwise than written (a remnant's new ID).
QStringList ConvertAllMasterData(QStringList* notes = nullptr);
// What the conversion tells afterwards: "Konvertieren beendet!" when every
// table came over whole, else what did not; then the notes.
QString ConvertAllMasterDataText(const QStringList& problems, const QStringList& notes = {});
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
// assemblies tab (not over unsaved changes); no message on failure.
void LoadDefaultAssemblyFiles();
// The grids, files and commands of the assemblies tab (AssemblyFiles.h).
// "Stückliste importieren": expands the formula grid into the order, then
// offers "Zurück zum Auftrag", "Gleiche Stückliste" and "Neue Stückliste";
// true when the order tab should be shown.
bool ImportAssemblyPartsList();
// "Alle Stückliste importieren": every parts list of StuecklistenGrid.
bool ExpandPartsLists();
// Shows the dialog for an assembly file: 1 OK, 3 Abort; 4 Retry when the
// user chose another file with the button of ED_baugruppe (fileName is then
// that file's path).
int ShowAssemblyInsertDialog(QString& fileName);
// One row of an assembly file for the order (fields[0] is order column 1):
// quantity (times Menge), length and width evaluated, every other cell's
// placeholders resolved, Kennung put in. False when the row is left out (a
// quantity, length or width given that is not above 0). A formula that
// cannot be read stays in its cell as written. Each of these, and every
// placeholder no parameter answers, is said in *named (one text each).
bool EvaluateAssemblyRow(QStringList& fields, QStringList* named = nullptr);
// Inserting an assembly file into the order: its rows evaluated one by one,
// and what could not be taken as written (a row left out, a formula kept as
// text, a placeholder without a value, a size the run cannot cut) named with
// the row's line in the file, all in one notice when the file is done.
class ImportReport;
class AssemblyInsertion {
public:
    explicit AssemblyInsertion(const QString& fileName);
    // Tells what was named, unless tell() did.
    ~AssemblyInsertion();
    AssemblyInsertion(const AssemblyInsertion&) = delete;
    AssemblyInsertion& operator=(const AssemblyInsertion&) = delete;
    // EvaluateAssemblyRow for the row on `line` (1-based) of the file.
    bool evaluate(QStringList& fields, int line);
    // The order row the fields last evaluated went into.
    void inserted(int orderRow);
    // Tells what was named, once; false when everything came in as written.
    bool tell();

private:
    std::unique_ptr<ImportReport> report_;
    QString where_;
    bool formulaNamed_ = false;
};

// Order import. The dialog comes up adding to the open order when one is
// open (ImportAddsToOpenOrder), else making a new one.
void RunOrderImport();
// Whether an order is open to add an import to: it has a name, or rows.
bool ImportAddsToOpenOrder();
void QuickImportByDefinition();
// The rows of `file` (empty: the definition's own file) by the definition;
// the part rows it brought into the order (0 when it read none: the reason
// has been told).
// A file named by the definition is read only where every user who could
// have written the definition could read it himself, and with `namedBy`
// (the users who could have written the file that named the definition)
// every one of those too.
int ImportByDefinition(const QString& definitionFile, const QString& file,
                       const filehandle::Writers* namedBy = nullptr);
// The definition ImportByDefinition reads for `definitionFile` (found
// without regard to case; one without a folder in the current folder);
// empty where there is none.
QString ImportDefinitionOnDisk(const QString& definitionFile);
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
// The import folder ([Grundwerte] Importpfad, macros resolved) where a file
// dialog of the import opens and whose files it lists: empty where none is
// set, or where one who could have written the settings file naming it
// could not look into it himself (the name gate, namegate::Use::Read; why
// in `refused`).
QString ImportFolder(QString* refused = nullptr);
// Why the import file the settings named ([Grundwerte] Importdatei) is not
// taken: one who could have written that settings file could not read it
// himself, or - with an archive folder - not move it away (the name gate,
// namegate::Use::Read and Replace). Empty where it may be taken, and for a
// file the worker chose.
QString ImportFileRefusal();
// Moves an imported file into the archive folder ([Grundwerte] Archivpfad),
// with ask first asking "In Archiv verschieben". True when it was moved, or
// when nothing was to be done (no archive folder, the answer No); a move
// that failed says "Datei kann nicht archiviert werden!" with the reason
// (also in `why`). A name the archive holds already is never written over:
// the file takes the next free one ("auftrag 1 (2).csv"), and that is said
// (a batch: in its log). Into an archive on another file system the file
// is copied, synced and compared first, and leaves its folder only then;
// a copy that cannot be made whole leaves nothing in the archive. A file
// another program holds open for writing is not moved (the reason names
// that program), and none can open it to write while it is moved.
// `archivedAs` gets the file in the archive. The archive folder is reached
// by the rule for links, as every folder the program writes into (see
// filehandle::openFolder): a link of another user on the way, or one of the
// folder's owner to where that user could not write, is refused and named;
// the list is renamed, copied and removed relative to the archive folder and
// the list's folder as they were met (held, see ArchiveFolders), never by
// path.
//
// A file an import read and the run then booked is archived with `asRead`:
// only the bytes that were read go into the archive, and the file leaves its
// folder only while it is still the file read (`handle`, held open by the
// caller) with those bytes (`digest`, SHA-256), and no other program holds
// it open for writing (none can open it to write while it is moved). A file
// written into since, or held open for writing, stays where it is and
// nothing is archived; one another program put at
// the name since stays too, and the file read goes into the archive by a
// copy of its bytes. Either is no failure: `stays` says what stayed and
// why. Copies a run cut off left in the archive folder on the way in are
// removed (this user's) or named (another's), in a batch run's log.
//
// `archivedCopy` (with `asRead`): the archive file a copy of the bytes read
// was put into before (CopyListIntoArchive). While it still holds those
// bytes, the list only leaves its folder, and `archivedAs` gets that file.
struct ListAsRead {
    int handle = -1;
    QByteArray digest;
};
bool ArchiveImportedFile(const QString& file, bool ask, QString* archivedAs = nullptr, QString* why = nullptr,
                         const ListAsRead* asRead = nullptr, QString* stays = nullptr,
                         const QString& archivedCopy = QString());
// Puts a copy of the bytes an import read of the list `file` (`asRead`,
// the file held open by the caller) into the archive, under the first free
// name after the list's, as ArchiveImportedFile would; the list stays in its
// folder. For a list that was booked by a run that fails after its booking:
// the bytes booked are kept whatever comes to stand at the list's name.
// Empty, with the file in the archive in `archivedAs` (empty when no
// archive is set), or the reason in German.
QString CopyListIntoArchive(const QString& file, const ListAsRead& asRead, QString* archivedAs);
// Gives the file `path` the first free name beside it after its own
// ("K1 (2).WOP", "K1 (3).WOP", ..., as the archive names a second list of
// a name), never over another file, renamed in the folder as it is met
// now (held open, see atomicfile::FolderHold). Empty with the new name in
// `keptAs`, or the reason in German.
QString KeepUnderFreeName(const QString& path, QString* keptAs);
// The archive folder and the folder of a list to archive, each held open
// from the moment it is judged (see atomicfile::FolderHold): while they are
// held, the archiving goes into and out of the folders met then.
struct ArchiveFolders {
    atomicfile::FolderHold archive;
    atomicfile::FolderHold list;
};
// Why the archive cannot take the file now (no archive folder there, one
// reached through a link the program does not follow to write, no right to
// write into it or to take the file from its folder, no room for a copy; a
// file or the file's own folder named as the archive); empty when it can,
// or when no archive is set. A batch run asks before it books an imported
// list, and keeps the folders judged held in `keep` until it archives.
// Copies a run cut off left in the archive folder go first, as they do when
// a file is archived.
QString ArchiveHindrance(const QString& file, ArchiveFolders* keep = nullptr);
// Forgets the answer "Platte nicht erfassen und keine weitere Abfrage" of the
// board question; the order-file reader calls it before it checks its rows.
void ClearBoardQuestionAnswer();
// The bookmarks of the remnants chosen in the master-data editor for "Rest-
// Etikett drucken", in selection order; empty: the current remnant only.
QStringList& RemnantLabelSelection();
// Checks an order-grid row against the master data and creates what is
// missing (MasterDataCheck.h).
bool CheckRowMasterData(int row, bool askArticle, bool create, const QStringList& planLines);
// Searches the board or bar, appends a missing one, and stores kerf, trim,
// grain and the slot's size with the stock "9999". Nothing for an empty name
// or a length of 0 or less. Not posted here (the next move or save writes it).
// (TMaterialSizeSlot: workspace/OrderFile.h.)
void StoreMaterialSizeSlot(const TMaterialSizeSlot& size);
// Fills the order file's calls into the master data (OrderFileCalls():
// the sizes of "MaterialDaten" lines, the check of the rows after a read).
void InstallOrderFileMasterDataCalls();
