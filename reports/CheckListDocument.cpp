/*
 * Builds the check list: one page per remark group of order rows, showing which pattern of which
 * CPOUT file cuts how many pieces of each row. The file names come from CreatedCpoutFiles.
 * ReadCpoutFilesForCheck reads each file into order counters, parts with their grid rows, and cut
 * totals per pattern and order. FillCheckListGroup hands each row's quantity to AllocateCutPieces,
 * which advances the order counters inside the shared file list, so the groups have to be filled
 * one after another on the same list. SuggestPalletOrder puts a proposed pallet sequence into the
 * header. BuildCheckListDocument opens the PDF and BuildCheckList prints the pages.
 */
#include "reports/CheckListDocument.h"

#include "workspace/OrderModel.h"
#include "export/Services.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "reports/WorkshopPages.h"
#include "platform/FileHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace checklist {

namespace {

const QString crlf = QStringLiteral("\r\n");

// Order rows are read from 1 to lastRow(), so row 0 never counts as a part row.
QString cell(int col, int row) { return Order().SG_Quorix.Cell(col, row); }
int lastRow() { return Order().SG_Quorix.RowCount() - 1; }

int fieldInt(const QStringList& fields, int index)
{
    // A missing field and an unparsable field both give -1.
    return index < fields.size() ? ParseInt(fields.at(index), -1) : -1;
}

} // namespace

// ------------------------------------------------------------ reading CPOUT

QStringList CpoutFileNames(const QString& created)
{
    // The first entry is a full file name, and each later entry is an extension that replaces the
    // first name's extension. For example "dir\CPOUT.001;002" gives CPOUT.001 and CPOUT.002. If
    // the first name has no dot after its last slash, a dot is appended. An empty first entry
    // gives no names.
    QStringList names;
    const QStringList entries = created.split(QLatin1Char(';'));
    if (entries.isEmpty() || entries.first().trimmed().isEmpty())
        return names;
    const QString first = entries.first().trimmed();
    names << first;
    const int dot = first.lastIndexOf(QLatin1Char('.'));
    const int slash = std::max(first.lastIndexOf(QLatin1Char('/')), first.lastIndexOf(QLatin1Char('\\')));
    const QString stem = dot > slash ? first.left(dot + 1) : first + QLatin1Char('.');
    for (int i = 1; i < entries.size(); ++i) {
        const QString number = entries.at(i).trimmed();
        if (!number.isEmpty())
            names << stem + number;
    }
    return names;
}

CpoutCheckFile ParseCpoutForCheck(const QString& fileName, const QStringList& lines)
{
    CpoutCheckFile file;
    // The last three characters of the name, for example "001", are printed after the colon in the
    // allocation lines.
    file.FileNumber = fileName.right(3);
    // This is the index of the last PAT1 record; a CUT1 record that comes before any PAT1 is
    // ignored.
    int pattern = -1;
    for (const QString& line : lines) {
        QStringList fields = line.split(QLatin1Char(','));
        for (QString& f : fields)
            f = f.trimmed();
        const QString record = fields.at(0);
        if (record == QLatin1String("ORD1")) {
            // Each ORD1 record declares one order; its position is the order index, and its
            // counter starts at 0 pieces allocated.
            file.OrderCounters.append(0);
        } else if (record == QLatin1String("PRT1")) {
            // A part of an order the file never declared is left out.
            const int order = fieldInt(fields, 2);
            // PRT1 order numbers are 0-based here, while CUT1 order numbers in field 4 are 1-based
            // and are shifted down below.
            if (order >= 0 && order < file.OrderCounters.size())
                file.Parts.append({order, -1});
            else
                file.Parts.append({-1, -1});
        } else if (record == QLatin1String("PRT2")) {
            if (!file.Parts.isEmpty())
                file.Parts.last().Row = fieldInt(fields, 4);
        } else if (record == QLatin1String("PAT1")) {
            // A negative or unreadable board count counts as 0.
            file.BoardCounts.append(std::max(0, fieldInt(fields, 3)));
            pattern = int(file.BoardCounts.size()) - 1;
        } else if (record == QLatin1String("CUT1")) {
            // Only CUT1 records whose field 3 is "1" are counted.
            if (fields.size() <= 3 || fields.at(3) != QLatin1String("1") || pattern < 0)
                continue;
            const int order = fieldInt(fields, 4);
            if (order < 1 || order > file.OrderCounters.size())
                continue;
            // There is one total per pattern and order pair. Each further matching CUT1 record
            // adds the pattern's board count again, so two records for a 5-board pattern give 10
            // pieces.
            auto it = std::find_if(file.CutTotals.begin(), file.CutTotals.end(), [&](const TCutTotal& t) {
                return t.Pattern == pattern && t.OrderIndex == order - 1;
            });
            if (it == file.CutTotals.end()) {
                file.CutTotals.append({0, pattern, order - 1});
                it = std::prev(file.CutTotals.end());
            }
            it->Pieces += file.BoardCounts.at(pattern);
        }
    }
    return file;
}

QList<CpoutCheckFile> ReadCpoutFilesForCheck(const QString& created, const QString& homeFolder)
{
    QList<CpoutCheckFile> files;
    QStringList folders;
    for (const QString& name : CpoutFileNames(created)) {
        // Relative names are resolved against the home folder.
        const QString full = IsRelativePath(name) ? JoinPath(homeFolder, name) : name;
        const QString disk = ToDiskPath(full);
        // The files are read as one whole set.
        if (const QString folder = QFileInfo(disk).absolutePath(); !folders.contains(folder)) {
            folders << folder;
            atomicfile::finishInterruptedSets(folder);
        }
        QFile f;
        if (const int opened = filehandle::openToRead(f, disk); opened != 0) {
            FrameNotice(full + crlf + filehandle::openReason(opened, disk));
            // An unreadable file still adds an empty entry, so the list keeps one entry per name
            // and its FileNumber.
            files.append(ParseCpoutForCheck(name, {}));
            continue;
        }
        files.append(ParseCpoutForCheck(name, codepage::splitLines(codepage::fromAnsi(f.readAll()))));
    }
    return files;
}

// ------------------------------------------------------------- allocation

QStringList AllocateCutPieces(QList<CpoutCheckFile>& files, int row, int quantity)
{
    // Takes up to quantity pieces for the grid row from the files in order. In each file, the
    // row's first part with a valid order selects that order. The order counter holds the pieces
    // already given to earlier rows, and the pieces still needed are looked for in the range
    // first..last of the order's running total. Example: counter 3, remaining 5, totals of 4
    // pieces (pattern 0) and 6 pieces (pattern 2). Pattern 0 covers pieces 1..4 and gives
    // min(5,4,1) = 1, producing "1x1:…". Pattern 2 covers 5..10 and gives min(4,6,7) = 4,
    // producing "4x3:…". Any shortfall carries over to the next file.
    QStringList lines;
    int remaining = quantity;
    for (CpoutCheckFile& file : files) {
        if (remaining <= 0)
            break;
        int order = -1;
        for (const auto& part : file.Parts)
            if (part.Row == row && part.OrderNumber >= 0) {
                order = part.OrderNumber;
                break;
            }
        if (order < 0 || order >= file.OrderCounters.size())
            continue;
        const int first = file.OrderCounters.at(order) + 1;
        const int last = file.OrderCounters.at(order) + remaining;
        int running = 0;
        for (const TCutTotal& total : file.CutTotals) {
            if (total.OrderIndex != order)
                continue;
            const int lo = running + 1;
            running += total.Pieces;
            if (first > running || lo > last)
                continue;
            const int take = std::min({remaining, total.Pieces, running - first + 1});
            if (take <= 0)
                continue;
            file.OrderCounters[order] += take;
            lines << QString::number(take) + QLatin1Char('x') + QString::number(total.Pattern + 1) +
                         QLatin1Char(':') + file.FileNumber + crlf;
            remaining -= take;
            if (remaining <= 0)
                break;
        }
    }
    return lines;
}

// ------------------------------------------------------------------ marks

QString DrillingMark(const QString& column21)
{
    // A non-zero number in the column is enough for the mark. Otherwise the code counts "CellW"
    // and "CellH" that are followed by a digit from 1 to 9. For example "CellW2 CellH3" gives
    // (1+1)*(1+1) = 4, which also sets the mark.
    int number = ParseInt(column21, 0);
    if (number == 0) {
        auto count = [&](const QString& key) {
            int n = 0;
            for (int at = column21.indexOf(key); at >= 0; at = column21.indexOf(key, at + 1)) {
                const int after = at + int(key.size());
                const QChar next = after < column21.size() ? column21.at(after) : QChar();
                if (next >= QLatin1Char('1') && next <= QLatin1Char('9'))
                    ++n;
            }
            return n;
        };
        const int w = count(QStringLiteral("CellW"));
        const int h = count(QStringLiteral("CellH"));
        if (w >= 1 || h >= 1)
            number = (w + 1) * (h + 1);
    }
    return number != 0 ? QStringLiteral("(X)") : QString();
}

QString CadMark(const QString& cncAnnotation)
{
    // Only the first word, cut at its first slash, is checked, so "DXF/a 12" is reduced to "DXF"
    // and gets the mark. The prefixes are case-sensitive.
    QString program = cncAnnotation;
    const int blank = program.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        program = program.left(blank);
    const int slash = program.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        program = program.left(slash);
    return program.startsWith(QLatin1String("CAT")) || program.startsWith(QLatin1String("DXF")) ? QStringLiteral("(X)")
                                                                                                : QString();
}

QString CheckListOptionsLine()
{
    const OrderGrid& notes = Order().Notiz1;
    auto box = [&](int row) {
        // A box is ticked when the note cell in column 1 is "x" or "X", ignoring surrounding
        // blanks.
        return UpperText(notes.Cell(1, row).trimmed()) == QLatin1String("X") ? QStringLiteral("[X] ")
                                                                           : QStringLiteral("[  ] ");
    };
    return box(3) + QStringLiteral("Mit Palettierung    ") + box(4) +
           QStringLiteral("Verpackungsreihenfolge vorgeschrieben   ") + box(5) + QStringLiteral("Mit Resten   ") +
           box(2) + QStringLiteral("ARSB");
}

TDirection CheckListDirection(const QString& drilling, int rowsWithoutCnc, int rows)
{
    const QString d = drilling.trimmed();
    // "Varda 8" is always ascending, and any other named drilling is descending. With "---" or an
    // empty value, the list is ascending when there are no rows or at least half the rows lack a
    // CNC entry: 5 of 10 rows is ascending, 4 of 10 is descending.
    bool ascending = d == QLatin1String("Varda 8");
    if (!ascending && (d == QLatin1String("---") || d.isEmpty()))
        ascending = rows == 0 || rowsWithoutCnc * 2 >= rows;
    if (ascending)
        return {true, QStringLiteral("^ ^ ^  Aufsteigend  ^ ^ ^"), TColor(0xDDEBFC)};
    return {false, QStringLiteral("v v v  Absteigend  v v v"), TColor(0x00FF00)};
}

bool IsCompleteRow(int row)
{
    for (int col : {ColMaterial, ColMenge, ColLaenge, ColBreite})
        if (cell(col, row).trimmed().isEmpty())
            return false;
    return true;
}

QStringList CollectCheckListGroups()
{
    // The groups are the distinct remarks of complete rows, sorted. An empty remark counts as a
    // group of its own.
    QStringList groups;
    for (int row = 1; row <= lastRow(); ++row) {
        if (!IsCompleteRow(row))
            continue;
        const QString remark = cell(ColBemerkung, row);
        if (!groups.contains(remark))
            groups << remark;
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

// ------------------------------------------------------------ pallet order

namespace {

// Counts how many cut totals of a pattern belong to one order row, together with that row's
// remark.
struct TPatternEntry {
    int Row = 0;
    int Count = 0;
    QString Remark;
};
struct TPattern {
    bool Used = false;   // an entry of the list (patterns of all files share an index)
    // Weight is the piece count of the last cut total seen with this pattern index. Cut is set
    // once a placed pallet has taken the pattern, and Marked is a scratch flag for markPatternsOf.
    int Weight = 0;
    bool Cut = false;
    bool Marked = false;
    QList<TPatternEntry> Entries;
};
struct TPallet {
    QString Code;
    // Position is the 1-based place in the proposed order, or -1 while the pallet is still open.
    // Own and Foreign sum the weights of entries with and without this pallet's code.
    int Position = -1;
    qint64 Own = 0;
    qint64 Foreign = 0;
};

// A pallet whose foreign weight reaches this value is never chosen as best.
constexpr qint64 NoPallet = 9999999;

} // namespace

QString SuggestPalletOrder(const QList<CpoutCheckFile>& files, const QStringList& groups,
                           const std::function<QString(int row)>& remarkOfRow, bool testMode)
{
    QList<TPattern> patterns;
    for (const CpoutCheckFile& file : files) {
        for (const TCutTotal& total : file.CutTotals) {
            // The row of an order number comes from the first file that has it.
            int row = -1;
            for (const CpoutCheckFile& f : files) {
                for (const auto& part : f.Parts)
                    if (part.OrderNumber == total.OrderIndex) {
                        row = part.Row;
                        break;
                    }
                if (row >= 0)
                    break;
            }
            // A recut piece or a series piece (row 0) is no part of the
            // order: it goes on no pallet and weighs for none.
            if (row < 1)
                continue;
            // The list grows to reach the pattern number; indices without totals stay unused.
            while (patterns.size() <= total.Pattern)
                patterns.append(TPattern());
            TPattern& p = patterns[total.Pattern];
            p.Used = true;
            p.Marked = false;
            p.Weight = total.Pieces;
            auto it = std::find_if(p.Entries.begin(), p.Entries.end(), [&](const TPatternEntry& e) { return e.Row == row; });
            if (it == p.Entries.end()) {
                p.Entries.append({row, 0, QString()});
                it = std::prev(p.Entries.end());
            }
            ++it->Count;
            // An entry matches a pallet only when this remark equals the pallet's short code.
            it->Remark = remarkOfRow(row);
        }
    }

    QList<TPallet> pallets;
    for (const QString& group : groups)
        pallets.append({MaterialShortCode(group), -1, 0, 0});

    // Clears every mark, then marks the used, not-yet-cut patterns that hold an entry with the
    // code.
    auto markPatternsOf = [&](const QString& code) {
        for (TPattern& p : patterns) {
            p.Marked = false;
            if (!p.Used || p.Cut)
                continue;
            for (const TPatternEntry& e : p.Entries)
                if (e.Remark == code)
                    p.Marked = true;
        }
    };

    int position = 0;
    // Greedy choice: each pass weighs every open pallet over its marked patterns. A pattern of
    // weight 3 with one entry for this pallet and one for another adds 3 to Own and 3 to Foreign.
    // The pallet with the least Foreign wins, and on a tie the earliest one does.
    for (int pass = 0; pass < pallets.size(); ++pass) {
        int best = -1;
        int firstOpen = -1;
        for (int i = 0; i < pallets.size(); ++i) {
            TPallet& pallet = pallets[i];
            if (pallet.Position >= 0)
                continue;
            if (firstOpen < 0)
                firstOpen = i;
            markPatternsOf(pallet.Code);
            pallet.Own = pallet.Foreign = 0;
            for (const TPattern& p : patterns) {
                if (!p.Marked)
                    continue;
                for (const TPatternEntry& e : p.Entries)
                    (e.Remark == pallet.Code ? pallet.Own : pallet.Foreign) += p.Weight;
            }
            if (pallet.Foreign < NoPallet && (best < 0 || pallet.Foreign < pallets.at(best).Foreign))
                best = i;
        }
        if (firstOpen < 0)
            break;
        // No total counts: the first open pallet comes next, so every pass places one.
        if (best < 0)
            best = firstOpen;
        // Each pass places exactly one pallet, so after all passes every pallet has a position
        // from 1 upward.
        pallets[best].Position = ++position;
        if (testMode)
            FrameNotice(QStringLiteral("Beste Palette=") + pallets.at(best).Code + QStringLiteral(" = ") +
                        QString::number(pallets.at(best).Foreign));
        // The patterns holding the placed pallet's parts are cut now.
        markPatternsOf(pallets.at(best).Code);
        // Patterns that are already cut no longer count toward the weights of later pallets.
        for (TPattern& p : patterns)
            if (p.Marked)
                p.Cut = true;
    }

    QList<TPallet> ordered = pallets;
    std::stable_sort(ordered.begin(), ordered.end(), [](const TPallet& a, const TPallet& b) { return a.Position < b.Position; });
    QString text = QStringLiteral("Vorgeschlagene Schnittfolge: ");
    // Every code, the last one included, is followed by a blank.
    for (const TPallet& p : ordered)
        text += p.Code + QLatin1Char(' ');
    return text;
}

// ------------------------------------------------------------- the table

QList<QStringList> FillCheckListGroup(QList<CpoutCheckFile>& files, const QString& group)
{
    QList<QStringList> rows;
    for (int row = 1; row <= lastRow(); ++row) {
        // The remark has to equal the group exactly.
        if (cell(ColBemerkung, row) != group)
            continue;
        // An empty grid row (no material, no quantity) is no part: with the
        // group of rows without a remark it would print as "0 x ???".
        if (cell(ColMaterial, row).trimmed().isEmpty() && cell(ColMenge, row).trimmed().isEmpty())
            continue;
        const int quantity = int(RoundHalfAway(ParseFloat(cell(ColMenge, row), 0)));
        // Allocation changes the order counters in files, so pieces handed to earlier groups and
        // rows are not given out again.
        QStringList lines = AllocateCutPieces(files, row, quantity);
        if (lines.isEmpty())
            lines << QString::number(quantity) + QStringLiteral("x???");
        const QString drilling = DrillingMark(cell(ColAnzahlGesamt, row));
        const QString cad = CadMark(cell(ColCnc, row));
        const QString length = FormatNumber(ParseFloat(cell(ColLaenge, row), 0), 1, true);
        const QString width = FormatNumber(ParseFloat(cell(ColBreite, row), 0), 1, true);
        for (QString line : lines) {
            line = line.trimmed();
            const int x = line.indexOf(QLatin1Char('x'));
            const QString count = line.left(x);
            QString rest = line.mid(x + 1);
            const int colon = rest.indexOf(QLatin1Char(':'));
            const QString pattern = colon >= 0 ? rest.left(colon) : rest;
            const QString file = colon >= 0 ? rest.mid(colon + 1) : QString();
            rows << QStringList{cell(ColPosition, row), pattern, cell(ColInfo, row), group, file, cad, drilling,
                                count, length, width, QString()};
        }
    }
    return rows;
}

// ------------------------------------------------------------ the document

void SetCheckListDirection()
{
    int rows = 0, withoutCnc = 0;
    for (int row = 1; row <= lastRow(); ++row) {
        // Only rows with a material are counted toward the direction.
        if (cell(ColMaterial, row).trimmed().isEmpty())
            continue;
        ++rows;
        if (cell(ColCnc, row).trimmed().isEmpty())
            ++withoutCnc;
    }
    // The drilling choice is read from row 6 of the first note column.
    const TDirection direction = CheckListDirection(Order().Notiz1.Cell(1, 6), withoutCnc, rows);
    TPRText& item = *CheckListItems().Aufsteigend;
    item.SetText(direction.Text);
    item.Color = direction.Colour;
}

bool BuildCheckList(const QStringList& groups)
{
    TPDF_Form& form = PDF_Form();
    TCheckListItems& items = CheckListItems();
    TPRPage& page = form.Checkliste;
    items.Bohrung->SetText(QStringLiteral("Bohrung: ") + Order().Notiz1.Cell(1, 6));
    items.Optionen->SetText(CheckListOptionsLine());
    SetCheckListDirection();

    QString created = CreatedCpoutFiles();
    // In test mode a fixed file name stands in when no files were created.
    if (created.isEmpty() && Program().TestMode)
        created = QStringLiteral("CPOUT.TEST");
    QList<CpoutCheckFile> files;
    if (created.isEmpty())
        FrameNotice(QStringLiteral("CPOUT fehlt"));
    else
        files = ReadCpoutFilesForCheck(created, Program().HomeDirectory);

    items.Schnittfolge->SetText(SuggestPalletOrder(
        files, groups, [](int row) { return cell(ColBemerkung, row); }, Program().TestMode));

    const QString order = FileNameNoExt(Order().CurrentOrderFile);
    bool first = true;
    for (const QString& group : groups) {
        // The order and group text is set before the page begins or breaks, so each page header
        // shows its own group.
        items.Auftrag->SetText(order + QStringLiteral(" (PTX)  Pal. ") + group);
        // The first group opens the page document; each later group starts on a new page.
        if (first)
            BeginPageDocument(form.PDFReport, page);
        else
            NewPageBreak(page);
        first = false;
        items.Grid->Clear();
        const QList<QStringList> table = FillCheckListGroup(files, group);
        // Grid cells are 1-based in both directions.
        for (int r = 0; r < table.size(); ++r)
            for (int c = 0; c < table.at(r).size(); ++c)
                items.Grid->SetCells(c + 1, r + 1, table.at(r).at(c));
        PrintBand(page, form.PDFReport, *items.Grid);
    }
    return EndPageDocument(form.PDFReport, page);
}

bool BuildCheckListDocument(const QString& letters)
{
    TPDF_Form& form = PDF_Form();
    TCheckListItems& items = CheckListItems();
    TPRPage& page = form.Checkliste;
    const QStringList groups = CollectCheckListGroups();
    // Clearing the file name leaves no document to report when there is nothing to list.
    if (groups.isEmpty()) {
        // Nothing to list: no document is begun and none is reported.
        form.PDFReport.FileName.clear();
        return false;
    }
    BeginPdfDocument(letters, page);
    // Letters starting with 'W' add a blank page for duplex printing. The setting is reset once
    // the pages are built, so later documents are not affected.
    form.PDFReport.DuplexPrintPage = letters.startsWith(QLatin1Char('W')) ? &form.Leerseite : nullptr;
    // The saw files without their folder; when there are none the header says so.
    const QString created = CreatedCpoutFiles();
    // Backslashes become slashes so that QFileInfo drops the folder on every platform. A list such
    // as "C:\d\CPOUT.001;002" shows as "CPOUT.001;002".
    items.Cpout->SetText(created.isEmpty()
                             ? QStringLiteral("CPOUT fehlt")
                             : QFileInfo(QString(created).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName());
    ReadPdfPageSettings(QStringLiteral("Checkliste"), &page);
    const bool written = BuildCheckList(groups);
    form.PDFReport.DuplexPrintPage = nullptr;
    return FinishPdfDocument(page, letters, false, written);
}

} // namespace checklist
