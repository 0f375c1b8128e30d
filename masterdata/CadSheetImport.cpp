/*
 * Reads parts lists from spreadsheet workbooks into the order's import grid, turning each sheet
 * row into one order row through SetImportCell and NextImportRow. Each public import opens a
 * workbook with TExcel, walks its rows from First with Next and maps fixed or discovered column
 * letters onto order columns. It creates boards, edges or articles that master data lacks. Three
 * of the four imports also run the master data and edge checks on the rows they wrote. The helpers
 * convert a column letter name into TExcel's 0-based cell index.
 */
#include "masterdata/CadSheetImport.h"

#include "workspace/ExtraItems.h"
#include "workspace/OrderModel.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/ImportText.h"
#include "masterdata/MasterDataCheck.h"
#include "masterdata/OrderImport.h"
#include "masterdata/Services.h"
#include "masterdata/SpreadsheetReading.h"

#include <QRegularExpression>

namespace {

using ExcelZugriffNeu::TExcel;

// ColumnNumber counts from 1 ("A" gives 1) while cell access counts from 0, hence the minus one.
double sheetNumber(const TExcel& x, const QString& letters)
{
    return x.CellFloat(ExcelZugriff::TExcel::ColumnNumber(letters) - 1);
}

// A size written when greater than 0; a text cell whose form leaves it in
// doubt is named.
QString positiveSize(const TExcel& x, const QString& letters)
{
    // Zero, negative values and anything ImportedSheetSize does not read as greater than 0 give an
    // empty cell; a positive value is written in general number format.
    const double v = ImportedSheetSize(x, ExcelZugriff::TExcel::ColumnNumber(letters) - 1);
    return v > 0 ? FloatToStrGeneral(v) : QString();
}

// A size cell's text as the grid reads it; a text cell whose form leaves it
// in doubt is named.
QString sizeText(const TExcel& x, const QString& letters)
{
    // The text is kept unchanged; only a cell that holds a string rather than a number is passed
    // to NameImportedSize to be reported.
    const QString text = SheetCell(x, letters);
    if (x.CellValue(ExcelZugriff::TExcel::ColumnNumber(letters) - 1).typeId() == QMetaType::QString)
        NameImportedSize(text, text, false);
    return text;
}

// Selects the named sheet when it exists. Otherwise it selects the first index the file name
// suffix lists, or index 0 when the list is empty, since value(0) returns 0 then. suffix must not
// be null, because it is read after the split.
bool openSheet(TExcel& x, const QString& fileName, const QString& sheetName, QString* suffix)
{
    if (!x.OpenWorkbook(ToDiskPath(SplitSheetSuffix(fileName, suffix))))
        return false;
    if (!sheetName.isEmpty() && x.SheetIndex(sheetName) >= 0)
        return x.SelectSheet(sheetName);
    return x.SelectSheetByIndex(SheetIndexesOfSuffix(*suffix).value(0));
}

void checkRow(int row)
{
    CheckRowMasterData(row, false, true, QStringList());
    CheckRowEdges(row, QString());
}

// Joins a coating from two columns. "Eiche" in main and "natur" in extra give "Eiche/natur", and
// "Eiche" alone stays "Eiche". An empty main falls back to the otherwise column, whatever extra
// holds.
QString coating(const TExcel& x, const QString& main, const QString& extra, const QString& otherwise)
{
    const QString m = SheetCell(x, main);
    if (m.isEmpty())
        return SheetCell(x, otherwise);
    const QString e = SheetCell(x, extra);
    return e.isEmpty() ? m : m + QLatin1Char('/') + e;
}

// The "Fertigteile" sheet of TrunCAD: quantity and material of finished parts.
void importFinishedParts(TExcel& x)
{
    // A missing sheet, or one that cannot be selected, ends this step without a message.
    if (x.SheetIndex(QStringLiteral("Fertigteile")) < 0 || !x.SelectSheet(QStringLiteral("Fertigteile")))
        return;
    x.First();
    do {
        // A row whose column A reads as 0 is skipped; continue inside a do-while still runs
        // x.Next().
        if (sheetNumber(x, QStringLiteral("A")) == 0)
            continue;
        EnsureImportRow();
        const int row = ImportRow();
        // Every order column of the row from 1 on is cleared first, so nothing from earlier stays
        // in the row beside quantity and material.
        for (int c = 1; c < Order().SG_Quorix.GetColCount(); ++c)
            SetImportCell(c, QString());
        SetImportCell(ColMenge, SheetCell(x, QStringLiteral("A")));
        SetImportCell(ColMaterial, SheetCell(x, QStringLiteral("B")));
        checkRow(row);
        NextImportRow();
    } while (x.Next());
}

struct EdgeDefinition {
    QString Code, Name, OrderNumber, Supplier;
};

struct Fitting {
    QString Identifier, Description, OrderNumber, Quantity, Supplier, Key, Text;
};

// A single "-" stands for no value; any other text, including a dash with blanks around it, passes
// unchanged.
QString noDash(const QString& s) { return s == QLatin1String("-") ? QString() : s; }

// Drops trailing characters with codes up to 0x20 (space and control characters) and keeps leading
// ones; a text of only such characters gives "".
QString withoutTrailingControls(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).unicode() <= 0x20)
        --n;
    return s.left(n);
}

// When EnsureArticleWithText reports false, nothing is noted or shown. Otherwise the article is
// noted and, unless the run is unattended, its editor page opens.
void createFittingArticle(const Fitting& f)
{
    if (!EnsureArticleWithText(f.Key, f.Text, f.OrderNumber, f.Supplier, QStringLiteral("Stück")))
        return;
    NoteImportedMasterRecord(QStringLiteral("Artikel \"%1\"").arg(f.Key));
    if (!Unattended())
        ShowStammdaten(Artikel, 0, f.Key);
}

} // namespace

// Keeps whole words until the collected text is longer than 20 characters, including the word that
// crosses the limit. With "Scharnier Topfband 35mm Clip" and order number "4711" it builds
// "Scharnier" (9), then "Scharnier Topfband" (18), then "Scharnier Topfband 35mm" (23) and stops.
// The key is then "4711 Scharnier Topfband 35mm". Without any words the key is the trimmed order
// number.
QString FittingArticleKey(const QString& orderNumber, const QString& description)
{
    QString taken;
    for (const QString& word : description.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        taken += (taken.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        if (taken.size() > 20)
            break;
    }
    // A key ends its field in the text tables at "|".
    return ImportCellText((orderNumber + QLatin1Char(' ') + taken).trimmed());
}

// Scans each sheet the suffix selects from top to bottom. A row with "Pos." in A is a heading and
// resets the size columns. A "Material:" row sets the material for the rows below it and creates
// its board if missing. A row whose A holds digits only becomes a part. The material carries over
// until the next "Material:" row within the sheet.
void ImportMegaCad(const QString& fileName)
{
    QString suffix;
    TExcel x;
    if (!x.OpenWorkbook(ToDiskPath(SplitSheetSuffix(fileName, &suffix))))
        return;
    // Only a non-empty run of ASCII digits counts as a position number.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    for (const int sheet : SheetIndexesOfSuffix(suffix)) {
        if (!x.SelectSheetByIndex(sheet))
            continue;
        QString quantityColumn = QStringLiteral("N"), lengthColumn = QStringLiteral("O"),
                widthColumn = QStringLiteral("R");
        QString material;
        x.First();
        do {
            const QString a = SheetCell(x, QStringLiteral("A"));
            if (a == QLatin1String("Pos.")) {
                // Each heading row restores N, O and R before searching F to Z, so a heading
                // without one of the captions keeps that default. The search stops at the first
                // "B", so captions to its right are not seen.
                quantityColumn = QStringLiteral("N");
                lengthColumn = QStringLiteral("O");
                widthColumn = QStringLiteral("R");
                for (char c = 'F'; c <= 'Z'; ++c) {
                    const QString letter(QLatin1Char{c});
                    const QString heading = SheetCell(x, letter);
                    if (heading == QLatin1String("Mng"))
                        quantityColumn = letter;
                    else if (heading == QLatin1String("L"))
                        lengthColumn = letter;
                    else if (heading == QLatin1String("B")) {
                        widthColumn = letter;
                        break;
                    }
                }
            } else if (a == QLatin1String("Material:")) {
                material = SheetCell(x, QStringLiteral("D"));
                CreateMissingBoard(material, QStringList(), true);
            } else if (digits.match(a).hasMatch()) {
                SetImportCell(ColMaterial, material);
                // The identifier joins the position number and column B with a space.
                SetImportCell(ColKennung, a + QLatin1Char(' ') + SheetCell(x, QStringLiteral("B")));
                SetImportCell(ColBemerkung, SheetCell(x, QStringLiteral("E")));
                SetImportCell(ColMenge, SheetCell(x, quantityColumn));
                SetImportCell(ColLaenge, sizeText(x, lengthColumn));
                SetImportCell(ColBreite, sizeText(x, widthColumn));
                NextImportRow();
            }
        } while (x.Next());
    }
    x.FreeCursor();
}

namespace {

// The columns of a TrunCAD parts sheet.
struct TrunCadLayout {
    // openSheet falls back to the suffix's sheet when a sheet of this name is missing.
    const char* Sheet;
    const char* Material;      // else the remark (C)
    const char* Length;
    const char* Width;
    const char* Edges[4];      // front, back, left, right
    const char* Files[2];      // columns 21 and 22
    bool Coatings;             // H/I/N and J/K/L, each made known as a board
    const char* Text;          // column 28 ("" writes it empty)
};

// Shared by both layouts. Every data row becomes a checked order row, and a layout without
// coatings reads the finished parts sheet afterwards.
void importTrunCad(const QString& fileName, const TrunCadLayout& layout)
{
    QString suffix;
    TExcel x;
    if (!openSheet(x, fileName, QString::fromUtf8(layout.Sheet), &suffix)) {
        x.FreeCursor();
        return;
    }
    // An empty letter string stands for no column and yields "", which is how a layout leaves
    // column 28 empty.
    auto text = [&x](const char* letters) { return letters[0] ? SheetCell(x, QLatin1String(letters)) : QString(); };
    x.First();
    do {
        if (sheetNumber(x, QStringLiteral("A")) == 0) {
            // A row of no pieces is passed over; one that gives a part's size
            // but leaves its count empty is named.
            if (text("A").trimmed().isEmpty() &&
                (sheetNumber(x, QLatin1String(layout.Length)) > 0 || sheetNumber(x, QLatin1String(layout.Width)) > 0))
                NameLineWithoutCount(QStringLiteral("Blatt %1, Zeile %2").arg(x.SheetName()).arg(x.CurrentRow()));
            continue;
        }
        QString material = text(layout.Material);
        if (material.isEmpty())
            material = text("C");
        const QString top = layout.Coatings ? coating(x, QStringLiteral("H"), QStringLiteral("I"), QStringLiteral("N")) : QString();
        const QString bottom = layout.Coatings ? coating(x, QStringLiteral("J"), QStringLiteral("K"), QStringLiteral("L")) : QString();
        // Boards are created only for rows with a width. Material, top and bottom coating are each
        // passed, whether empty or not.
        if (sheetNumber(x, QLatin1String(layout.Width)) > 0)
            for (const QString& board : {material, top, bottom})
                CreateMissingBoard(board, QStringList(), true);
        EnsureImportRow();
        const int row = ImportRow();
        SetImportCell(ColMenge, text("A"));
        SetImportCell(ColKennung, text("B"));
        SetImportCell(ColBemerkung, text("C"));
        SetImportCell(ColMaterial, material);
        SetImportCell(ColLaenge, positiveSize(x, QLatin1String(layout.Length)));
        SetImportCell(ColBreite, positiveSize(x, QLatin1String(layout.Width)));
        if (layout.Coatings) {
            SetImportCell(ColBelagOben, top);
            SetImportCell(ColBelagUnten, bottom);
        }
        const int edgeColumns[4] = {ColKanteVorne, ColKanteHinten, ColKanteLinks, ColKanteRechts};
        for (int i = 0; i < 4; ++i)
            SetImportCell(edgeColumns[i], text(layout.Edges[i]));
        // Only the bare file name of the two file columns is kept.
        SetImportCell(ColAnzahlGesamt, BareFileName(text(layout.Files[0])));
        SetImportCell(ColPosition, BareFileName(text(layout.Files[1])));
        SetImportCell(ColFlags, text(layout.Text));
        checkRow(row);
        NextImportRow();
    } while (x.Next());
    // Runs after the parts rows on the same workbook, so the finished parts follow the cut parts
    // in the order.
    if (!layout.Coatings)
        importFinishedParts(x);
    x.FreeCursor();
}

} // namespace

// Material comes from G, length from D and width from E. Edges come from V, Y, P and S, files from
// AG and AH, coatings from H to N and the text from AR.
void ImportTrunCadF(const QString& fileName)
{
    importTrunCad(fileName, {"Stückliste", "G", "D", "E", {"V", "Y", "P", "S"}, {"AG", "AH"}, true, "AR"});
}

// Material comes from D, length from G and width from H. Edges come from L, M, J and K and files
// from P and Q; there are no coatings and no text.
void ImportTrunCadZ2(const QString& fileName)
{
    // Only the material is made known here; then the finished parts.
    importTrunCad(fileName, {"Zuschnitt (2)", "D", "G", "H", {"L", "M", "J", "K"}, {"P", "Q"}, false, ""});
}

// Reads the first sheet only, from row 12 on; AY9 gives the edge oversize for every edge created.
// One row can carry a part (G or H), an edge definition (AW and AX) and a fitting (BO or BJ) at
// the same time. Edges and fittings are collected here and handled after the loop.
void ImportSmartWop(const QString& fileName)
{
    TExcel x;
    if (!x.OpenWorkbook(ToDiskPath(SplitSheetSuffix(fileName))))
        return;
    if (!x.SelectSheetByIndex(0)) {
        x.FreeCursor();
        return;
    }
    const QString edgeOversize = x.CellByAddress(QStringLiteral("AY9")).trimmed();
    // The rows this import brings start here; the rows the order held
    // before (a file added to an order) are neither renamed nor checked.
    const int firstRow = ImportRow();
    QList<EdgeDefinition> edges;
    QList<Fitting> fittings;
    x.First();
    // The loop starts with Next, so the row after First is the first one read; rows below 12 are
    // skipped anyway.
    while (x.Next()) {
        if (x.CurrentRow() < 12)
            continue;
        auto cell = [&x](const char* letters) { return SheetCell(x, QLatin1String(letters)); };
        if (!cell("G").isEmpty() || !cell("H").isEmpty()) {
            EnsureImportRow();
            const int row = ImportRow();
            SetImportCell(ColKennung, cell("A"));
            SetImportCell(ColMenge, cell("H"));
            SetImportCell(ColBemerkung, cell("D"));
            SetImportCell(ColMaterial, cell("G"));
            SetImportCell(ColLaenge, positiveSize(x, QStringLiteral("L")));
            SetImportCell(ColBreite, positiveSize(x, QStringLiteral("M")));
            SetImportCell(ColKanteVorne, noDash(cell("U")));
            SetImportCell(ColKanteHinten, noDash(cell("V")));
            SetImportCell(ColKanteLinks, noDash(cell("S")));
            SetImportCell(ColKanteRechts, noDash(cell("T")));
            SetImportCell(ColBelagOben, noDash(cell("AC")));
            SetImportCell(ColBelagUnten, noDash(cell("AD")));
            SetImportCell(ColFlags, cell("C"));
            SetImportCell(ColAnzahlGesamt, cell("O"));
            SetImportCell(ColPosition, cell("P"));
            SetImportCell(ColSchnitte, cell("Q"));
            const QString angle = cell("R");
            const QString drawing = BareFileName(cell("AN"));
            // A zero or empty angle leaves only the drawing file name; an angle of 45 with drawing
            // "T1.dxf" gives "45°-T1.dxf".
            SetImportCell(ColInfo, angle.isEmpty() || angle == QLatin1String("0")
                                       ? drawing
                                       : angle + QStringLiteral("°-") + drawing);
            SetImportCell(ColCnc, BareFileName(cell("AO")));
            CheckRowMasterData(row, false, true, QStringList());
            NextImportRow();
        }
        if (!cell("AW").isEmpty() && !cell("AX").isEmpty())
            edges.append({cell("AW"), cell("AX"), cell("AY"), cell("BA")});
        if (!cell("BO").isEmpty() || !cell("BJ").isEmpty()) {
            Fitting f;
            f.Identifier = cell("BG");
            // The description is read by its letters as text, and only trailing blanks and control
            // characters are stripped.
            f.Description = withoutTrailingControls(x.CellTextByLetters(QStringLiteral("BJ")));
            f.OrderNumber = cell("BK");
            f.Quantity = cell("BO");
            f.Supplier = cell("BQ");
            f.Key = FittingArticleKey(f.OrderNumber, f.Description);
            // Joins the description with BL and BM, separated by spaces. Trimming removes blanks
            // at the ends, but an empty BL between two texts leaves two spaces.
            f.Text = (f.Description + QLatin1Char(' ') + cell("BL") + QLatin1Char(' ') + cell("BM")).trimmed();
            fittings.append(f);
        }
    }
    // The fittings: extra items or order rows after all rows.
    const bool below = settings::checked(QStringLiteral("UebernahmeInZusatzGrid"));
    OrderGrid& extra = Order().SG_Zusatz;
    for (const Fitting& f : fittings) {
        if (below) {
            // Columns 6, 2, 1 and 3 get the identifier, the quantity, the key and the unit
            // "Stück". If LookupExtraItem finds no article for the key, the article is created and
            // looked up again to fill the row.
            const int row = NextExtraItemRow();
            extra.SetCells(6, row, ImportCellText(f.Identifier));
            extra.SetCells(2, row, ImportCellText(f.Quantity));
            extra.SetCells(1, row, f.Key);
            extra.SetCells(3, row, QStringLiteral("Stück"));
            if (!LookupExtraItem(f.Key, row)) {
                createFittingArticle(f);
                LookupExtraItem(f.Key, row);
            }
            continue;
        }
        // As an order row, the key goes into the material column, while the full text and the
        // supplier go into ColAnzahlGesamt and ColInfo; the article is created after the row is
        // written.
        AppendImportRows();
        SetImportCell(ColMenge, f.Quantity);
        SetImportCell(ColKennung, f.Identifier);
        SetImportCell(ColBemerkung, f.Description);
        SetImportCell(ColMaterial, f.Key);
        SetImportCell(ColAnzahlGesamt, f.Text);
        SetImportCell(ColInfo, f.Supplier);
        NextImportRow();
        createFittingArticle(f);
    }
    x.FreeCursor();
    OrderGrid& grid = Order().SG_Quorix;
    // In every row this import wrote, fitting rows included, edge codes are replaced by edge
    // names, and the first definition with a matching code wins. Each edge is then made known with
    // the oversize from AY9.
    if (!edges.isEmpty()) {
        for (int r = firstRow; r < grid.GetRowCount(); ++r)
            for (int c : {ColKanteVorne, ColKanteHinten, ColKanteLinks, ColKanteRechts})
                for (const EdgeDefinition& e : edges)
                    if (grid.GetCells(c, r) == e.Code) {
                        grid.SetCells(c, r, ImportCellText(e.Name));
                        break;
                    }
        for (const EdgeDefinition& e : edges) {
            if (!EnsureEdgeWithSupplier(e.Name, edgeOversize, e.OrderNumber, e.Supplier))
                continue;
            NoteImportedMasterRecord(QStringLiteral("Kante \"%1\"").arg(e.Name));
            if (!Unattended())
                ShowStammdaten(Kanten, 0, e.Name);
        }
    }
    // The checks run last, after the edge codes became names, and cover every row from firstRow,
    // so parts rows are checked again with their renamed edges.
    for (int r = firstRow; r < grid.GetRowCount(); ++r) {
        CheckRowEdges(r, QString());
        CheckRowMasterData(r, false, true, QStringList());
    }
}
