/*
 * Prints the coating plan. CoatingBlockRows picks the row that starts each block, and
 * OrderCoatingEntries puts those rows in print order and sets one drawing scale for the whole run.
 * The detail band's BeforePrint handler then takes one entry per band, filling the table from
 * BuildCoatingBlock and the picture from DrawCoatingBlock. The page's bands, the entry queue and
 * the scale live in one static TBelagPage, and the page asks for more data while that queue is not
 * empty. PrintCoatingPlanning must set the entries and scale before PrintPages and clears the
 * queue after it.
 */
#include "reports/CoatingPlanning.h"

#include "workspace/OrderModel.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/IniFile.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "workspace/OrderReading.h"
#include "reports/PrintDispatch.h"

#include <QPainter>
#include <algorithm>

using orderreading::Cell;
using orderreading::LastRow;
using orderreading::Number;

namespace {

// Order grid columns for the top coating code, the bottom coating code and the continuous-veneer
// group text.
constexpr int ColTop = 11, ColBottom = 12, ColGroup = 14;
// The drawing is made at this many pixels per layout unit, then fitted into
// the picture.
constexpr int DrawingResolution = 4;

// Pointers to the bands of the one coating page, set once by buildPage, plus the print queue and
// drawing scale that fillBand consumes band by band.
struct TBelagPage {
    TPRPage* Page = nullptr;
    TPRLayoutPanel* Detail = nullptr;
    TPRImage* BelagImage = nullptr;
    TPRGrid* BelagGrid = nullptr;
    QList<int> Entries;   // CoatingEntries: blocks still to print
    TCoatingScale Scale;
};

// A function-local static, so buildPage, fillBand, the page's data callback and
// PrintCoatingPlanning all share the same state across calls.
TBelagPage& items()
{
    static TBelagPage p;
    return p;
}

// The group text of a row as the optimiser reads it ("N": none).
QString groupOf(int row)
{
    const QString g = Cell(ColGroup, row);
    // An empty cell and "N" both come back empty, so callers test a single case for "no group".
    return g == QLatin1String("N") ? QString() : g;
}

// A row counts as coated when either coating column holds any text; only such rows can start a
// block.
bool coated(int row) { return !Cell(ColTop, row).isEmpty() || !Cell(ColBottom, row).isEmpty(); }

// Headings come from the order grid when the block is printed.
const QList<TTableColumn> BelagColumns = {{"", 48, taCenter},       {"", 69, taCenter},      {"", 82, taRightJustify},
                                          {"", 75, taRightJustify}, {"", 75, taRightJustify}, {"", 356, taLeftJustify},
                                          {"", 100, taLeftJustify}, {"", 93, taLeftJustify}};
// For each of the eight table columns, the order-grid column whose heading it shows; -1 marks the
// area column, which gets "m²" instead. This follows the cell order TBlockBuilder::add writes: row
// number, 2, 5, 6, area, 3, 1, 14.
const int HeadingColumns[8] = {0, 2, 5, 6, -1, 3, 1, 14};

void fillBand(TPRLayoutPanel*, TPRCanvas&, TRect);

void buildPage(TPRPage& page)
{
    TBelagPage& b = items();
    // The page is built once; a later print on the same page object reuses its bands and only
    // refills the queue.
    if (b.Page == &page)
        return;
    b.Page = &page;
    const int width = 1192 - 64;
    auto* header = new TPRLayoutPanel(&page);
    header->Name = QStringLiteral("Belag_Kopf");
    header->BandType = btPageHeader;
    header->SetAlign(alTop);
    header->SetHeight(80);
    AddUserDateLine(header, 0, width, QStringLiteral("Morvi «Nutzer»"));
    AddTitleTexts(header, QStringLiteral("Belag_Titelzeile"), 36, width, QStringLiteral("Belagplanung"), 300, 500);

    auto* detail = new TPRLayoutPanel(&page);
    detail->Name = QStringLiteral("PRLayoutPanel40");
    detail->BandType = btDetail;
    detail->SetAlign(alTop);
    detail->SetHeight(145);
    // A block of many rows grows instead of running into the next block.
    detail->AutoStretch = true;
    detail->BeforePrint = fillBand;
    TPRGrid* grid = AddTableBand(detail, QStringLiteral("BelagGrid"), btUndefined, BelagColumns);
    grid->SetBounds(200, 0, width - 200, 30);
    grid->AutoStretch = true;
    grid->Frame.FrameDrawBottom = true;
    // The table first: it prints from the top of the band, the picture then
    // beside it, and the next block below the lower of the two.
    auto* picture = new TPRImage(detail);
    picture->Name = QStringLiteral("BelagImage");
    picture->SetBounds(0, 0, 191, 145);
    picture->SharedImage = false;
    picture->Stretch = smStretchProportional;
    b.Detail = detail;
    b.BelagImage = picture;
    b.BelagGrid = grid;
    // The engine keeps printing detail bands while entries remain, and each band's BeforePrint
    // removes one, so one band is printed per block.
    page.OnNeedData = [](TPRPage*, bool& more, int) { more = !items().Entries.isEmpty(); };
    BindPlanPageEvents(page);
}

// PRLayoutPanel40BeforePrint: the next block into the table and the picture.
void fillBand(TPRLayoutPanel*, TPRCanvas&, TRect)
{
    TBelagPage& b = items();
    // Once the queue is empty there is nothing left to fill.
    if (b.Entries.isEmpty())
        return;
    const int row = b.Entries.takeFirst();
    TPRGrid& grid = *b.BelagGrid;
    // Headings are set on every band, so each block repeats the order grid's current column
    // titles.
    for (int c = 1; c <= 8; ++c)
        grid.TextColumn(c)->SetText(HeadingColumns[c - 1] < 0 ? QStringLiteral("m²")
                                                              : Order().SG_Quorix.Heading(HeadingColumns[c - 1]));
    const TCoatingBlock block = BuildCoatingBlock(row);
    FillTable(grid, block.Rows);
    // The picture uses the document-wide scale in b.Scale, so pieces of equal size are drawn at
    // equal size in every block.
    b.BelagImage->SetPicture(DrawCoatingBlock(block, b.Scale, b.BelagImage->Width()));
}

// Adds one row to a block: the table row, its rectangles and its coatings.
struct TBlockBuilder {
    TCoatingBlock block;
    double offset = 0;
    // Running coating needs: lengths add up over the block's rows and widths keep the widest, each
    // including that row's oversize.
    double topLength = 0, topWidth = 0, bottomLength = 0, bottomWidth = 0;
    cutsize::Options options = cutsize::Options::fromSettings();
    // When this is set, only the block's first row gets coating oversize, and later rows add their
    // bare length and width.
    bool oversizeFirstOnly = settings::checked(QStringLiteral("UebermassNurErstesFUGTeil"));

    void add(int row, bool first)
    {
        const double length = Number(Cell(5, row)), width = Number(Cell(6, row));
        const int quantity = ParseInt(Cell(2, row), 0);
        // Area in m² from millimetre sizes, e.g. 500 × 400 × 3 / 1,000,000 = 0.6.
        const double area = length * width * quantity / 1000000;
        block.Rows << QStringList{QString::number(row),      Cell(2, row),
                                  FormatNumber(length, 1, true), FormatNumber(width, 1, true),
                                  FormatNumber(area, 3, true),   Cell(3, row),
                                  Cell(1, row),                  Cell(ColGroup, row)};
        block.AreaSum += area;
        // A grouped row with quantity 3 is drawn as three stacked pieces; an ungrouped row, or one
        // with quantity 0 or 1, is drawn as one piece.
        const int pieces = !groupOf(row).isEmpty() && quantity > 1 ? quantity : 1;
        for (int i = 0; i < pieces; ++i) {
            block.Rects << TCoatingRect{offset, width, length};
            // Each piece starts where the previous one ended, so the rectangles stack downward
            // without gaps.
            offset += length;
        }
        coating(row, ColTop, first, length, width, topLength, topWidth);
        coating(row, ColBottom, first, length, width, bottomLength, bottomWidth);
    }
    void coating(int row, int col, bool first, double length, double width, double& sumLength, double& maxWidth)
    {
        const QString text = Cell(col, row);
        if (text.isEmpty())
            return;
        double extraLength = 0, extraWidth = 0;
        // For example, with oversizeFirstOnly set, rows of length 500 and 300 and a 10 mm oversize
        // give a top length of 510 + 300 = 810.
        if (first || !oversizeFirstOnly) {
            const cutsize::Lookup& lookup = orderreading::Lookup();
            std::tie(extraLength, extraWidth) =
                cutsize::MaterialOversize(lookup.coatingNameOfCode(text), Cell(7, row), Cell(8, row), Cell(9, row),
                                          Cell(10, row), options, lookup);
        }
        sumLength += length + extraLength;
        maxWidth = std::max(maxWidth, width + extraWidth);
    }
};

QString sortMode()
{
    const platform::IniFile ini(PdfIniPath());
    // A missing key gives "Größe", which OrderCoatingEntries sorts by block length, since only
    // "LFD" sorts by row.
    return ini.ReadString(QStringLiteral("Belagplanung"), QStringLiteral("Sortierung"), QStringLiteral("Größe"));
}

} // namespace

QList<int> CoatingBlockMembers(int row)
{
    QList<int> members{row};
    const QString group = groupOf(row);
    if (group.isEmpty())
        return members;
    // For "J" the scan stops at the first row that is not "J", so only the consecutive run after
    // the row joins. Any other group text collects every later row with exactly that text,
    // wherever it lies and whether or not it is coated.
    for (int r = row + 1; r <= LastRow(); ++r) {
        const bool same = Cell(ColGroup, r) == group;
        if (group == QLatin1String("J") && !same)
            break;
        if (same)
            members << r;
    }
    return members;
}

QList<int> CoatingBlockRows()
{
    QList<int> rows;
    QStringList seen;
    for (int r = 1; r <= LastRow(); ++r) {
        // Uncoated rows are skipped before the group is looked at. A group's block therefore
        // starts at its first coated row, and an uncoated row never claims the group's key.
        if (!coated(r))
            continue;
        const QString group = groupOf(r);
        if (!group.isEmpty()) {
            // A "J" group is the run of "J" rows: it is named by its first row.
            QString key = group;
            // Separate "J" runs get different keys from their first rows, e.g. rows 4–6 and 9–10
            // give J@4 and J@9.
            if (group == QLatin1String("J")) {
                int first = r;
                while (first > 1 && Cell(ColGroup, first - 1) == QLatin1String("J"))
                    --first;
                key = QStringLiteral("J@%1").arg(first);
            }
            if (seen.contains(key))
                continue;
            seen << key;
        }
        rows << r;
    }
    return rows;
}

QList<int> OrderCoatingEntries(const QList<int>& rows, const QString& mode, TCoatingScale& scale)
{
    // The scale is rebuilt from these rows alone, so it covers exactly the blocks of this print.
    scale = TCoatingScale();
    QStringList keys;
    for (int r : rows) {
        double sum = 0, drawn = 0;
        for (int m : CoatingBlockMembers(r)) {
            const double length = Number(Cell(5, m));
            sum += length;
            const int quantity = ParseInt(Cell(2, m), 0);
            // Uses the same piece count as TBlockBuilder::add, so the scale's length matches the
            // drawn stack; sum, which is used for sorting, counts each row once.
            drawn += length * (!groupOf(m).isEmpty() && quantity > 1 ? quantity : 1);
            scale.MaxPartWidth = std::max(scale.MaxPartWidth, Number(Cell(6, m)));
        }
        // The drawing stacks every piece: its scale takes them all.
        scale.MaxGroupLength = std::max(scale.MaxGroupLength, drawn);
        // For rows 1 to 9000 this gives a four-digit tag (row 3 gives 9997), so ascending text
        // order of n is descending row order.
        const int n = 10000 - r;
        QString key;
        if (mode == QLatin1String("LFD")) {
            key = QString::asprintf("%8d", n);
        } else {
            // Padded to eight characters so that text order equals numeric order while the sums
            // fit; the decimal separator is the same in every key.
            key = QString::asprintf("%8.1f", sum);
            LocaliseDecimalSeparator(key);
        }
        // The "=n" suffix breaks ties: equal sums sort by n, which after the reversal below puts
        // the lower row first.
        keys << key + QLatin1Char('=') + QString::number(n);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QList<int> ordered;
    // Reading the ascending list backwards gives the longest blocks first, and for LFD ascending
    // rows: rows 3 and 7 give 9997 and 9993, which sort as 9993, 9997 and read back as rows 3, 7.
    for (auto it = keys.crbegin(); it != keys.crend(); ++it)
        ordered << 10000 - it->section(QLatin1Char('='), 1).toInt();
    return ordered;
}

TCoatingBlock BuildCoatingBlock(int row)
{
    TBlockBuilder builder;
    const QList<int> members = CoatingBlockMembers(row);
    // Only the first member is flagged first, and the flag decides whether it may take oversize
    // under oversizeFirstOnly.
    for (int i = 0; i < members.size(); ++i)
        builder.add(members[i], i == 0);
    TCoatingBlock& block = builder.block;
    // The totals row carries the summed area in the area column.
    block.Rows << QStringList{{}, {}, {}, {}, FormatNumber(block.AreaSum, 3, true), {}, {}, {}};
    // A coating row appears for each coating the starting row names, labelled with the grid
    // heading and that row's code. Its length and width are the builder's sums over all members.
    const auto coatingRow = [&](int col, double length, double width) {
        const QString text = Cell(col, row);
        if (!text.isEmpty())
            block.Rows << QStringList{{},
                                      {},
                                      FormatNumber(length, 1, true),
                                      FormatNumber(width, 1, true),
                                      {},
                                      Order().SG_Quorix.Heading(col) + QStringLiteral(" = ") + text,
                                      {},
                                      {}};
    };
    coatingRow(ColTop, builder.topLength, builder.topWidth);
    coatingRow(ColBottom, builder.bottomLength, builder.bottomWidth);
    // Pads the block to at least four rows; e.g. one member with one coating gives a part row, the
    // total and a coating row, so one blank row is added.
    while (block.Rows.size() <= 3)
        block.Rows << QStringList{QStringLiteral(" "), {}, {}, {}, {}, {}, {}, {}};
    return block;
}

QImage DrawCoatingBlock(const TCoatingBlock& block, const TCoatingScale& scale, int pictureWidth)
{
    if (scale.MaxPartWidth <= 0 || scale.MaxGroupLength <= 0)
        return {};
    const int k = DrawingResolution;
    int w = 0, h = 0;
    // The box is the picture width less 10 by 240 layout units, fitted to the document-wide width
    // and longest block, so every block gets the same s.
    FitKeepingAspect(pictureWidth - 10, 240, scale.MaxPartWidth, scale.MaxGroupLength, w, h);
    // s is layout units per millimetre.
    const double s = double(w) / scale.MaxPartWidth;
    if (s <= 0)
        return {};
    // Adds a margin of 10 units to the width and 20 to the height, then multiplies everything by k
    // to get pixels.
    QImage image(int(RoundHalfAway(scale.MaxPartWidth * s) + 10) * k,
                 int(RoundHalfAway(scale.MaxGroupLength * s) + 20) * k, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, k));
    painter.setBrush(Qt::white);
    for (const TCoatingRect& r : block.Rects) {
        // Each piece sits 10 units below the top edge plus its scaled offset; e.g. s = 0.1, offset
        // 500, length 300 and width 400 give top 60, bottom 90 and right 40, drawn at pixels 0–159
        // by 240–359.
        const int top = int(RoundHalfAway(s * r.Offset) + 10);
        const int right = int(RoundHalfAway(s * r.Width));
        const int bottom = top + int(RoundHalfAway(s * r.Length));
        painter.drawRect(QRect(QPoint(0, top * k), QPoint(right * k - 1, bottom * k - 1)));
    }
    return image;
}

void PrintCoatingPlanning(const QString& letter)
{
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.Belagplanung;
    buildPage(page);
    TBelagPage& b = items();
    const QList<int> rows = CoatingBlockRows();
    BeginPdfDocument(letter, page);
    // The queue is filled just before printing and emptied right after, so a later run starts with
    // no leftover entries.
    b.Entries = OrderCoatingEntries(rows, sortMode(), b.Scale);
    const bool written = PrintPages(form.PDFReport, {&page});
    b.Entries.clear();
    FinishPdfDocument(page, letter, false, written);
}

void RegisterCoatingPlanning()
{
    // Document builder 15 prints this coating plan for the call's letter.
    RegisterDocumentBuilder(15, [](const TPrintCall& call) { PrintCoatingPlanning(call.Letter); });
}
