#pragma once
// The assemblies tab "KELVA": a piece of furniture described by formulas.
//
// The material grid names the material slots of the assembly, the values
// grid its named dimensions and options, the formula grid its parts (one row
// each, with formulas for quantity, length and width and slots in angle
// brackets), and the parts-lists grid several formula files with counts.
// The grids live here as models; the main window only shows them.
//
// Files (*.BKA material and values, *.WKA formulas; a *.WKA is also a parts
// library) are text files of this program, UTF-8 with CR LF line ends:
//   line 1: "QuorixBaugruppe|1|BKA|" or "QuorixBaugruppe|1|WKA|"
//   then one block per grid, in this order: BKA material, values, material,
//   values; WKA formulas, formulas (a reader takes the first of each grid):
//     "Tabelle|<name>|<columns>|<rows>|<check-box values>|"
//     per column "Spalte|<heading>|<width>|<format>|<check box 1/0>|
//                 <check-box values>|<alignment>|<pick list>|"
//       (the pick list's entries separated by a line feed)
//     per row "Zeile|" then per column "<text>|<colour>|" (colour a number,
//       empty for none)
//   "Ende|" closes the file.
// Cells are written as in "Formelsammlung.DAT" (EncodeFormulaCell): "\" as
// "\\", "|" as "\|", CR as "\r", LF as "\n". A file is parsed whole before a
// grid changes; a file in another format is refused with " kann nicht
// gelesen werden" and is made anew in this program.

#include "foundation/Grid.h"
#include "platform/FileHandle.h"

#include <QImage>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

// Formula-grid columns.
enum AssemblyFormulaColumn {
    BgrAnzahl = 1, BgrLaenge = 2, BgrBreite = 3, BgrMaterial = 4, BgrBibliothek = 5, BgrBemerkung = 6,
    BgrKennung = 7, BgrKV = 8, BgrKH = 9, BgrKL = 10, BgrKR = 11, BgrBO = 12, BgrBU = 13, BgrOpt = 14,
    BgrFU = 15, BgrWText3 = 16, BgrWText1 = 17, BgrWText2 = 18, BgrWText4 = 19, BgrWText5 = 20,
    BgrSchnitt = 21, BgrDrehen = 22, BgrTUEL = 23, BgrTUEB = 24,
};
constexpr int AssemblyFormulaColumns = 24;

struct TAssemblyWorkspace {
    TAssemblyWorkspace();
    GridModel BgrMaterialGrid;   // Bezeichnung, Typ, Material, Eing
    GridModel BgrWerteGrid;      // Bezeichnung, Formel, Wert, Eingabe, Bild
    GridModel BGRFormelGrid;     // the 24 formula columns
    GridModel StuecklistenGrid;  // Anzahl, Stückliste
    // The pick list of the material grid's "Typ" column.
    QStringList MaterialTypes;
    QString BGRDatenDateiname;   // the *.BKA file loaded or saved
    QString BGRFormelnDateiname; // the *.WKA file
    // BGRImage: the picture of the current value row; BGRImage2: the picture
    // of the formula file. Their hints are the paths tried; a picture there
    // that cannot be shown leaves why in its problem.
    QImage BGRImage, BGRImage2;
    QString BGRImageHint, BGRImage2Hint;
    QString BGRImageProblem, BGRImage2Problem;
    // The users who could have written the *.BKA and the *.WKA file loaded:
    // a picture or a library the grids name is read only where every one of
    // them could read it himself. None for grids made here.
    std::optional<filehandle::Writers> BGRDatenWriters, BGRFormelnWriters;
    // The view refreshes file names and pictures when told.
    std::function<void()> Changed;
};
TAssemblyWorkspace& AssemblyWorkspace();
// Puts the grids back to their designed columns, without rows.
void ResetAssemblyGrids(TAssemblyWorkspace& w);

// The assembly folder: KelvaPfad with its macros resolved, else the home folder.
QString KelvaFolder();
// A path below the assembly folder without the folder and its separator; other
// paths unchanged. Case counts unless ignoreCase (the parts-lists grid).
QString RelativeToKelvaPath(const QString& path, bool ignoreCase = false);
// A relative path joined to the assembly folder; other paths unchanged.
QString AbsoluteFromKelvaPath(const QString& path);
// The writers of the settings file that names the assembly folder
// ("KelvaPfad"), where `path` is a relative name AbsoluteFromKelvaPath
// joins to it and that file could have been written by another user: a
// file found there is read only where they could read it (see
// filehandle::openNamedToRead). None otherwise.
std::optional<filehandle::Writers> KelvaFolderNamers(const QString& path);

// ---- the file format ----
struct TAssemblyGridBlock {
    QString name;
    QString checkBoxValues;
    QVector<GridColumn> columns;
    QVector<QStringList> pickLists;   // per column
    QVector<QStringList> texts;       // per row, per column
    QVector<QVector<quint32>> colours;
};
// The block of a grid (rows in display order, columns in data order).
TAssemblyGridBlock AssemblyGridBlock(const GridModel& grid, const QString& name,
                                     const QVector<QStringList>& pickLists = {});
// Replaces the grid's columns and rows by the block's.
void ApplyAssemblyGridBlock(const TAssemblyGridBlock& block, GridModel& grid);
QString FormatAssemblyFile(const QString& kind, const QVector<TAssemblyGridBlock>& blocks);
// False with the reason in *error (the line too); blocks are only set on success.
bool ParseAssemblyFile(const QString& text, const QString& kind, QVector<TAssemblyGridBlock>& blocks,
                       QString* error = nullptr);
// Reads and parses a file on disk (a stored path); false with the reason.
// With `namedBy` the name came from another file of the folder and leads
// only as far as its writers could go (filehandle::openNamedToRead); with
// `writers`, also the users who could have written the file read.
bool ReadAssemblyFile(const QString& path, const QString& kind, QVector<TAssemblyGridBlock>& blocks,
                      QString* error = nullptr, const filehandle::Writers* namedBy = nullptr,
                      filehandle::Writers* writers = nullptr);

// ---- load, save, new ----
bool SaveAssemblyData();
void LoadAssemblyData(const QString& fileName, bool messages);
void OpenAssemblyData();
void NewAssemblyData();
bool SaveAssemblyFormulas();
void LoadAssemblyFormulas(const QString& fileName, bool messages);
void OpenAssemblyFormulas();
void NewAssemblyFormulas();
// Writes the data or the formulas to a file without asking (the save
// commands call these after the dialog); false after a notice on failure.
bool WriteAssemblyData(const QString& diskPath);
bool WriteAssemblyFormulas(const QString& diskPath);

// ---- pictures ----
void ChooseValuePicture(int row);
void ShowValuePicture(int row);
void ShowFormulaPicture();
void SaveFormulaPicture();
// Reads the picture shown from `fileName` again (after its file was edited),
// so the tab shows and the formulas' save writes what the file now holds.
void ReloadShownPicture(const QString& fileName);
// The button of formula column 5 and of the parts-lists grid.
void ChooseLibraryFile(int row);
void ChoosePartsLists(int row);

// ---- formula grid helpers ----
// The headings of formula columns 8 to 15 become the order grid's headings.
void TabSheet9Enter();
// The hint of a formula-grid cell (empty: none).
QString FormulaGridHint(int dataCol, int dataRow);
// A drop on the formula grid: from the material grid "<slot>", from the
// values grid the variable name, else the text given.
enum class AssemblyDropSource { MaterialGrid, ValuesGrid, OtherText };
void DropOnFormulaGrid(AssemblyDropSource source, const QString& otherText, int dataCol, int dataRow);
// The clipboard hooks of the formula grid (bound to it from the start).
void CopyFormulasToClipboard(QString& data);
void PasteFormulasFromClipboard(QString& data);
// The kind letter of a material type: "Platte" "P", "Kante" "K", "Artikel"
// "A", "Profile" "S", "Service" "s"; any other text unchanged.
QString MaterialKindLetter(const QString& type);
// Fills the pick list of a cell of the material grid (columns 2 and 3), the
// formula grid (4, 6, 7, 21) or the input dialog (material rows, column 2)
// for the text typed; the list is sorted. False when the cell has no list.
bool FillAssemblyPickList(const GridModel& grid, int dataCol, int dataRow, QListWidget* list, const QString& text);
// A row inserted in the material or values grid starts unticked.
void AssemblyRowInserted(GridModel& grid, int dataRow);
