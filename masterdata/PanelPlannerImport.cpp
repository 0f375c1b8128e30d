/*
 * Four readers turn order files into rows of the order grid. ImportKuhnleOpt reads fixed character
 * columns, ImportKuhnle2008 and ImportVisioOrders read ";"-separated fields, and ImportHspTll
 * reads a header line followed by lines that start with an identifier and go on with ","-fields.
 * Each reader loads the lines with ReadImportLines and skips blank ones. For every other line it
 * ensures the row at the import cursor, fills cells through SetImportCell or the size helpers,
 * checks the row against master data and edges, and advances the cursor with NextImportRow.
 * ImportKuhnle2008 can instead set the cursor from a line's identifier, and after the last line it
 * marks paired front rows through MarkFrontPairs.
 */
#include "masterdata/PanelPlannerImport.h"
#include "platform/OutsideText.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/MasterTable.h"
#include "platform/LibText.h"
#include "masterdata/ImportText.h"
#include "masterdata/MasterDataCheck.h"
#include "masterdata/OrderImport.h"

namespace {

// Highest identifier ImportKuhnle2008 places by number when sorting is on; a larger one is treated
// like 0 and appends the part after the last row.
constexpr int kLastSortedRow = 99999;

// Only trailing ' ' characters are cut, so leading blanks and other whitespace stay: "  ab  "
// gives "  ab".
QString trimRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

// A size of Kuhnle 2008: a value that reads as 0 or as no number stays empty.
QString sizeOrEmpty(const QString& text)
{
    // ParseOutsideFloat falls back to 0, so both "0" and a text that is no number leave the size
    // cell empty; any other text is kept in the file's own form, trimmed.
    return ParseOutsideFloat(text, 0) == 0 ? QString() : text.trimmed();
}

} // namespace

// A single replace pass turns each pair of blanks into one, so a run of three blanks ends as two
// and a run of four as two; trailing blanks are then cut.
QString TidyBlanks(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("  "), QStringLiteral(" "));
    return trimRight(s);
}

// Each blank-separated token starts with side letters from "ahloruv" (lower case only); the rest,
// with digits removed and cut to five characters, is the name. "a" fills all four cells, "l", "o",
// "r", "u" one each, and a later token overwrites earlier cells. Example: "lABS2 rPVC" with code
// "20000000" gives "ABS20", "", "PVC", "".
std::array<QString, 4> ParseKuhnleEdges(const QString& edgeText, const QString& edgeCode)
{
    std::array<QString, 4> cells; // columns 7, 8, 9, 10
    static const QString letters = QStringLiteral("ahloruv");
    for (const QString& token : edgeText.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        qsizetype n = 0;
        while (n < token.size() && letters.contains(token.at(n)))
            ++n;
        QString name;
        for (QChar c : token.mid(n))
            if (!c.isDigit())
                name += c;
        name = trimRight(name.left(5));
        for (QChar c : token.left(n)) {
            switch (c.unicode()) {
            case 'a': cells = {name, name, name, name}; break;
            case 'l': cells[0] = name; break;
            case 'o': cells[1] = name; break;
            case 'r': cells[2] = name; break;
            case 'u': cells[3] = name; break;
            default: break; // "h" and "v" carry nothing here
            }
        }
    }
    // The thickness digits: 121-122 column 7, 123-124 column 9, 125-126 column 8, 127-128 column 10.
    static const int target[4] = {0, 2, 1, 3};
    // Pair i goes to cells[target[i]], so the second pair lands in the third cell and the third
    // pair in the second; "00" or a pair that is no number adds nothing.
    for (int i = 0; i < 4; ++i) {
        const QString pair = edgeCode.mid(i * 2, 2);
        int32_t value = 0;
        if (pair.size() == 2 && StrictTextToInt(pair, &value) && value > 0)
            cells[size_t(target[i])] += pair;
    }
    return cells;
}

// The first letter of a token picks the side and up to 40 following characters are the coating:
// "b" both cells, "v" the first, "h" the second. SkipEmptyParts keeps every token non-empty, so
// at(0) exists. Example: "vEICHE hWEISS" gives {"EICHE", "WEISS"}.
std::array<QString, 2> ParseKuhnleCoatings(const QString& coatingText)
{
    std::array<QString, 2> cells; // columns 11, 12
    for (const QString& token : coatingText.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString coating = token.mid(1, 40);
        switch (token.at(0).unicode()) {
        case 'b': cells = {coating, coating}; break;
        case 'h': cells[1] = coating; break;
        case 'v': cells[0] = coating; break;
        default: break;
        }
    }
    return cells;
}

// Lines are read by 1-based inclusive character columns. size picks the length and width pair: 'Z'
// uses 55-59 and 60-64, 'R' uses 65-69 and 70-74, and any other character uses 75-79 and 80-84.
void ImportKuhnleOpt(const QString& fileName, QChar size)
{
    QStringList lines;
    if (!ReadImportLines(fileName, &lines))
        return;
    // Each of the four readers sets this false before its first row check, so the flag does not
    // carry over from an earlier import.
    SkipAllMissingBoards() = false;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue; // blank lines (a file's end) are no parts
        // pos(85, 104) is mid(84, 20); on a line shorter than the range it gives a shorter or
        // empty text.
        auto pos = [&line](int from, int to) { return line.mid(from - 1, to - from + 1); };
        EnsureImportRow();
        const int row = ImportRow();
        SetImportCell(ColMaterial, trimRight(pos(9, 22)));
        const QString text = pos(29, 48);
        // A remark beginning with a blank counts as absent, and the part text from columns 29-48
        // replaces it for both ColBemerkung and ColFlags.
        QString remark = pos(85, 104);
        if (remark.startsWith(QLatin1Char(' ')))
            remark = text;
        SetImportCell(ColRegel, TidyBlanks(text));
        SetImportCell(ColMenge, ImportQuantityText(PointToDecimal(pos(49, 53))));
        const int first = size == QLatin1Char('Z') ? 55 : size == QLatin1Char('R') ? 65 : 75;
        // The format writes a decimal point.
        for (const auto& [column, from] : {std::pair{ColLaenge, first}, std::pair{ColBreite, first + 5}}) {
            // NameImportedSize gets the raw five characters and the converted text, with byFormat
            // true because the format fixes the decimal point.
            const QString stored = PointToDecimal(pos(from, from + 4)).trimmed();
            NameImportedSize(pos(from, from + 4), stored, true);
            SetImportCell(column, stored);
        }
        SetImportCell(ColBemerkung, trimRight(remark));
        SetImportCell(ColFlags, TidyBlanks(remark));
        SetImportCell(ColKennung, pos(105, 120).trimmed());
        // Edge names come from columns 129-188 and their thickness digit pairs from columns
        // 121-128.
        const std::array<QString, 4> edges = ParseKuhnleEdges(pos(129, 188), pos(121, 128));
        for (int i = 0; i < 4; ++i)
            SetImportCell(ColKanteVorne + i, edges[size_t(i)]);
        const std::array<QString, 2> coatings = ParseKuhnleCoatings(pos(189, 248));
        SetImportCell(ColBelagOben, coatings[0]);
        SetImportCell(ColBelagUnten, coatings[1]);
        // Five 60-character fields from column 249 fill the columns from ColAnzahlGesamt on;
        // column 26 gets the whole span 249-548 at once.
        for (int i = 0; i < 5; ++i)
            SetImportCell(ColAnzahlGesamt + i, TidyBlanks(pos(249 + 60 * i, 308 + 60 * i)));
        SetImportCell(26, TidyBlanks(pos(249, 548)));
        CheckRowMasterData(row, false, true, QStringList());
        // All four edges of the row go to CheckRowEdges with the fixed "2", where ImportKuhnle2008
        // passes each edge's own field.
        CheckRowEdges(row, QStringLiteral("2"));
        NextImportRow();
    }
}

// size picks the length and width fields: 'R' uses 7 and 8, 'Z' uses 9 and 10, and any other
// character uses 11 and 12.
void ImportKuhnle2008(const QString& fileName, QChar size)
{
    QStringList lines;
    if (!ReadImportLines(fileName, &lines))
        return;
    SkipAllMissingBoards() = false;
    OrderGrid& grid = Order().SG_Quorix;
    const bool sorted = MainSettings().KuhnleImportSortiert;
    // Identifiers count from the first row of this import, so rows already in
    // the order are never overwritten when the file is added to it.
    const int start = ImportRow();
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue; // blank lines (a file's end) are no parts
        const QStringList f = line.split(QLatin1Char(';'));
        auto field = [&f](int n) { return ImportField(f, n); };
        if (sorted) {
            // An identifier below 1, or beyond any order's rows, places the part after the last row.
            int identifier = std::max(0, ParseInt(field(14), 0));
            if (identifier > kLastSortedRow)
                identifier = 0;
            // Identifier n puts the part at start - 1 + n, so with start 5 an identifier of 3
            // fills row 7. An identifier of 0, one that is no number, or one above kLastSortedRow
            // uses the grid's row count instead.
            ImportState().ImportRowCursor = identifier > 0 ? start - 1 + identifier : grid.GetRowCount();
        }
        EnsureImportRow();
        const int row = ImportRow();
        SetImportCell(ColMaterial, field(2));
        SetImportCell(ColRegel, field(4));
        SetImportCell(ColMenge, ImportQuantityText(field(5)));
        const int first = size == QLatin1Char('R') ? 7 : size == QLatin1Char('Z') ? 9 : 11;
        SetImportedSize(ColLaenge, sizeOrEmpty(field(first)));
        SetImportedSize(ColBreite, sizeOrEmpty(field(first + 1)));
        const QString remark = field(13);
        SetImportCell(ColBemerkung, remark);
        SetImportCell(ColFlags, remark);
        SetImportCell(ColKennung, field(14));
        // A remark that starts with "[" empties the width, which later sends the row to
        // CreateMissingBar instead of the board checks.
        if (remark.startsWith(QLatin1Char('[')))
            SetImportCell(ColBreite, QString());
        const int edgeColumn[4] = {ColKanteVorne, ColKanteHinten, ColKanteLinks, ColKanteRechts};
        // Each edge is checked with its own thickness; an edge not created
        // when it was asked for is not asked for again at the next one.
        QList<int> declined;
        // Names come from fields 15, 18, 21 and 24 and thicknesses from 16, 19, 22 and 25. Edges
        // declined earlier are blanked while CheckRowEdges runs, so it is not asked about them
        // again, and are then written back from the file. An edge counts as declined when its cell
        // still holds a name that LocateKey cannot find in Kanten.
        for (int i = 0; i < 4; ++i) {
            SetImportCell(edgeColumn[i], field(15 + 3 * i));
            for (int c : declined)
                grid.SetCells(c, row, QString());
            CheckRowEdges(row, field(16 + 3 * i).trimmed());
            for (int j = 0; j < i; ++j)
                if (declined.contains(edgeColumn[j]))
                    SetImportCell(edgeColumn[j], field(15 + 3 * j));
            const QString name = grid.GetCells(edgeColumn[i], row).trimmed();
            if (!name.isEmpty() && Kanten && !LocateKey(name, Kanten))
                declined << edgeColumn[i];
        }
        SetImportCell(ColBelagOben, field(27));
        SetImportCell(ColBelagUnten, field(28));
        for (int i = 0; i < 5; ++i)
            SetImportCell(ColAnzahlGesamt + i, field(29 + i));
        SetImportCell(ColSchnitte, field(34));
        SetImportCell(ColGefertigt, field(35));
        // A row with a width is a board: it is checked against master data, and its two coatings
        // are created as boards if missing. A row without a width has its material created as a
        // bar.
        if (!grid.GetCells(ColBreite, row).trimmed().isEmpty()) {
            CheckRowMasterData(row, false, true, QStringList());
            CreateMissingBoard(grid.GetCells(ColBelagOben, row).trimmed(), QStringList(), true);
            CreateMissingBoard(grid.GetCells(ColBelagUnten, row).trimmed(), QStringList(), true);
        } else {
            CreateMissingBar(grid.GetCells(ColMaterial, row).trimmed(), QStringList(), true);
        }
        NextImportRow();
    }
    // The front pairs of this import's rows; the rows the order held before
    // (a file added to an order) are neither read nor marked.
    for (int r = start; r < grid.GetRowCount(); ++r) {
        const QString identifier = grid.GetCells(ColKennung, r);
        // The match is case-insensitive, and MarkFrontPairs searches only from start, so rows that
        // were in the order before this import keep their ColNichtOptimieren value.
        if (identifier.startsWith(QLatin1String("FN=Front"), Qt::CaseInsensitive))
            MarkFrontPairs(identifier, start);
    }
}

// The list after "FN=Front," is paired item by item with the list after "/FN=Front," into "a/b".
// Every row from firstRow (row 1 at least) whose identifier equals a pair exactly gets "J".
// Example: "FN=Front,7,8/FN=Front,9,10" marks rows "7/9" and "8/10". Without the second part
// nothing is marked; extra items of the longer list are ignored.
void MarkFrontPairs(const QString& identifier, int firstRow)
{
    static const QString head = QStringLiteral("FN=Front,");
    static const QString second = QStringLiteral("/FN=Front,");
    const qsizetype at = identifier.indexOf(head, 0, Qt::CaseInsensitive);
    if (at < 0)
        return;
    const QString rest = identifier.mid(at + head.size());
    const qsizetype cut = rest.indexOf(second, 0, Qt::CaseInsensitive);
    const QStringList a = (cut < 0 ? rest : rest.left(cut)).split(QLatin1Char(','));
    const QStringList b = cut < 0 ? QStringList() : rest.mid(cut + second.size()).split(QLatin1Char(','));
    OrderGrid& grid = Order().SG_Quorix;
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        const QString pair = a.at(i) + QLatin1Char('/') + b.at(i);
        for (int r = std::max(1, firstRow); r < grid.GetRowCount(); ++r)
            if (grid.GetCells(ColKennung, r) == pair)
                grid.SetCells(ColNichtOptimieren, r, QStringLiteral("J"));
    }
}

void ImportHspTll(const QString& fileName)
{
    QStringList lines;
    if (!ReadImportLines(fileName, &lines, true))
        return;
    if (lines.isEmpty())
        return;
    // The customer comes from the third ","-field of the first line; every later line is a part.
    SetImportedHeader(QStringLiteral("Kunde"), ImportField(lines.first().split(QLatin1Char(',')), 3));
    SkipAllMissingBoards() = false;
    OrderGrid& grid = Order().SG_Quorix;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue; // blank lines (a file's end) are no parts
        const QString& line = lines.at(i);
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        // Field 1 is the identifier up to the first blank; the ","-separated
        // fields 2 and on follow it.
        QStringList f{blank < 0 ? line : line.left(blank)};
        if (blank >= 0)
            f += line.mid(blank + 1).split(QLatin1Char(','));
        auto field = [&f](int n) { return ImportField(f, n); };
        EnsureImportRow();
        const int row = ImportRow();
        SetImportCell(ColKennung, field(1));
        SetImportCell(ColBemerkung, field(2));
        SetImportCell(ColMaterial, field(3));
        // The format writes a decimal point.
        for (const auto& [column, n] : {std::pair{ColBreite, 4}, std::pair{ColLaenge, 5}}) {
            const QString stored = PointToDecimal(field(n)).trimmed();
            NameImportedSize(field(n), stored, true);
            SetImportCell(column, stored);
        }
        SetImportCell(ColMenge, ImportQuantityText(field(6)));
        SetImportCell(ColKanteRechts, field(7));
        SetImportCell(ColKanteHinten, field(8));
        SetImportCell(ColKanteLinks, field(9));
        SetImportCell(ColKanteVorne, field(10));
        SetImportCell(ColBelagOben, field(11));
        SetImportCell(ColBelagUnten, field(12));
        CheckRowMasterData(row, false, false, QStringList());
        // A material of "aus" in any case: the row has already been checked, then the row count is
        // cut to row, and since the cursor does not move, the next line fills the same row.
        if (field(3).trimmed().compare(QLatin1String("aus"), Qt::CaseInsensitive) == 0) {
            grid.SetRowCount(row); // the row goes again; the cursor stays
            continue;
        }
        NextImportRow();
    }
}

void ImportVisioOrders(const QString& fileName)
{
    QStringList lines;
    if (!ReadImportLines(fileName, &lines))
        return;
    if (lines.isEmpty())
        return;
    const QStringList head = lines.first().split(QLatin1Char(';'));
    // Every further field is the customer in turn; the last one stays.
    if (head.size() > 1)
        SetImportedHeader(QStringLiteral("Kunde"), head.last());
    const QStringList& barcode = MainSettings().BarcodeFields;
    // The column a barcode setting names; 0 when it names none.
    auto barcodeColumn = [&barcode](int k) { return std::max(0, ParseInt(barcode.value(k - 1).trimmed(), 0)); };
    // A trailing "mm" in any case and the blanks around it are dropped: "0,4 mm" gives "0,4".
    auto edge = [](QString s) {
        s = s.trimmed();
        if (s.endsWith(QLatin1String("mm"), Qt::CaseInsensitive))
            s.chop(2);
        return s.trimmed();
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue; // blank lines (a file's end) are no parts
        const QStringList f = lines.at(i).split(QLatin1Char(';'));
        auto field = [&f](int n) { return ImportField(f, n); };
        EnsureImportRow();
        const int row = ImportRow();
        SetImportCell(ColKennung, field(1));
        SetImportCell(ColBemerkung, field(3));
        SetImportedSize(ColLaenge, field(4));
        SetImportedSize(ColBreite, field(5));
        SetImportCell(ColMaterial, field(7));
        SetImportCell(ColKanteLinks, edge(field(8)));
        SetImportCell(ColKanteRechts, edge(field(9)));
        SetImportCell(ColKanteVorne, edge(field(10)));
        SetImportCell(ColKanteHinten, edge(field(11)));
        // The file gives no count, so every line is one part scaled by ImportQuantityFactor.
        SetImportCell(ColMenge, FloatToStrGeneral(ImportQuantityFactor()));
        if (const QString code = field(12); !code.isEmpty())
            if (const int c = barcodeColumn(1); c > 0)
                SetImportCell(c, code);
        if (const QString code = field(13); !code.isEmpty()) {
            // Field 13 is cut into three 4-character pieces from positions 1, 8 and 15 for the
            // columns of settings 4, 5 and 6: "ABCD123EFGH456IJKL" gives "ABCD", "EFGH" and
            // "IJKL". A shorter code gives shorter or empty pieces, which are still written.
            const int from[3] = {1, 8, 15};
            for (int k = 0; k < 3; ++k)
                if (const int c = barcodeColumn(4 + k); c > 0)
                    SetImportCell(c, code.mid(from[k] - 1, 4));
        }
        CheckRowMasterData(row, true, true, QStringList());
        CheckRowEdges(row, QString());
        NextImportRow();
    }
}
