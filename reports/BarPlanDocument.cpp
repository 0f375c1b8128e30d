/*
 * Prints the bar cutting plan (page SchnittplanProfile): one grid row per bar plan of the
 * optimisation result, with a heading text and a drawn picture, and optionally a table of the
 * order rows each bar cuts. Before each pass, SchnittplanProfileBeforePrintPage sizes the picture
 * and sets up the list columns, and CollectBarPlans reparses the result into
 * BarPlanState().BarPlans and adds one grid row per plan. During printing, PR_GridBeforePrint
 * breaks pages by material and keeps room for the table. DrawBarPlanImage draws the plan at
 * BarPlanIndex and advances it, and the grid's AfterPrint prints the order-row table of the row
 * just finished. BarPlanIndex is the only link between a printed row and its plan, so rows must
 * print in BarPlans order.
 */
#include "reports/BarPlanDocument.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/CutSize.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "foundation/Logs.h"
#include "platform/Settings.h"
#include "optimiser/PlanDrawing.h"
#include "workspace/ResultLine.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "workspace/OrderReading.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Profile Schnittplan");
// This is the row height without remarks. With list printing, each remark adds 20, and the picture
// takes the row height less 24.
constexpr int kDesignedRowHeight = 144;
constexpr int kImageHeight = 120;
constexpr int kListRowHeight = 24;

QColor colourOf(TColor colour) { return TColorToQColor(colour); }

void setBarFont(QPainter& p)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(12);
    p.setFont(f);
}

int textHeight(const QPainter& p) { return QFontMetrics(p.font(), p.device()).height(); }
int textWidth(const QPainter& p, const QString& text)
{
    return QFontMetrics(p.font(), p.device()).horizontalAdvance(text);
}

TColor colourSetting(const QString& name, TColor def) { return IntOrDefault(settings::text(name), def); }

bool sectionFlag(const QString& key)
{
    // The flag is set when the value starts with J in either case, e.g. "ja" or "J".
    return UpperText(PdfSectionValue(key).trimmed().left(1)) == QLatin1String("J");
}

void buildPage(TPRPage& page, TBarPlanItems& items)
{
    int w = 0;
    auto* header = AddPlanListHeader(page, QStringLiteral("PR_PageHeader"), QStringLiteral("Schnittplan"), 110, w);
    auto* subject = AddBandText(header, 0, 68, w / 2, 30, QStringLiteral("«Betreff»"), 12);
    subject->SetAutoStretch(true);
    auto* barcode = new TPRImage(header);
    barcode->Name = QStringLiteral("ProfileBarcode");
    // The barcode sits against the right edge of the usable width and is 439 wide.
    barcode->SetBounds(w - 439, 68, 439, 32);
    barcode->SharedImage = false;
    // The rows start right below the header on every page.
    header->AfterPrint = [](TPRLayoutPanel* band, TPRCanvas&, TRect) {
        // The position after the header is stored so that PR_GridBeforePrint can recognise a page
        // that holds no bar row yet.
        if (TPRPage* p = band->Page())
            BarPlanState().FreshPageTop = p->PrintPosition;
    };

    auto* grid = new TPRGrid(&page);
    grid->Name = QStringLiteral("PR_Grid");
    grid->SetAlign(alTop);
    grid->SetHeight(kDesignedRowHeight);
    grid->PrintHeading = false;
    grid->BeforePrint = PR_GridBeforePrint;
    // This handler only logs the cell being printed.
    grid->OnPrintCell = [](TPRGrid*, int col, int row, TRect, TPRCanvas&) {
        LogDebug2(QStringLiteral("PR_Grid:"), QString::number(col) + QLatin1Char('/') + QString::number(row));
    };
    auto* text = new TPRText(grid);
    text->Name = QStringLiteral("PR_SchnittplanText");
    text->SetBounds(0, 0, w, 24);
    text->SetFontSize(10);
    auto* image = new TPRImage(grid);
    image->Name = QStringLiteral("PR_SchnittPlanImage");
    image->SetBounds(8, 12, w - 20, kImageHeight);
    image->Stretch = smStretchProportional;
    image->SharedImage = false;

    // The order rows a bar cuts ("Listendruck im Schnittplan"): a table of
    // its own, printed under each bar's row and fitted to the page like
    // every table. The engine never prints it by itself (see printBarList).
    auto* list = new TPRGrid(&page);
    list->Name = QStringLiteral("PR_ListGrid");
    list->BandType = btDetail;
    list->SetAlign(alTop);
    list->SetHeight(kListRowHeight + 4);
    list->PrintHeading = true;
    list->Printable = false;
    grid->AfterPrint = [](TPRLayoutPanel* band, TPRCanvas&, TRect) {
        // Called after every row, and once more after the last one.
        auto* g = static_cast<TPRGrid*>(band);
        TBarPlanState& state = BarPlanState();
        const int row = g->PrintingRow;
        // The ListedRow guard keeps the extra call after the last row from printing that bar's
        // table a second time; row 0 comes before any bar.
        if (!settings::checked(QStringLiteral("PRListendruck")) || row < 1 || row <= state.ListedRow)
            return;
        state.ListedRow = row;
        if (TPRPage* p = band->Page())
            PrintBarList(*p, row - 1);
    };

    auto* footer = new TPRLayoutPanel(&page);
    footer->Name = QStringLiteral("PR_PageFooter");
    footer->BandType = btPageFooter;
    footer->SetAlign(alBottom);
    footer->SetHeight(30);
    page.Realign();

    items.Header = header;
    items.ProfileBarcode = barcode;
    items.PR_Grid = grid;
    items.PR_SchnittplanText = text;
    items.PR_SchnittPlanImage = image;
    items.PR_ListGrid = list;
    items.Footer = footer;
    page.OnBeforePrintPage = SchnittplanProfileBeforePrintPage;
    BindPlanPageEvents(page);
}

// Key of a piece for the key line and the dimensions.
QString pieceLabel(const TBarPiece& piece)
{
    return piece.Row != 0 ? QString::number(piece.Row) : QStringLiteral("R") + piece.RemnantText;
}

QString lengthText(double length) { return FormatNumber(length, 1, true); }

} // namespace

TBarPlanState& BarPlanState()
{
    static TBarPlanState state;
    return state;
}

TBarPlanItems& BarPlanItems()
{
    return PageItems<TBarPlanItems>(PDF_Form().SchnittplanProfile,
                                    [](TBarPlanItems& items, TPRPage& page) { buildPage(page, items); });
}

void RegisterBarPlanDocument()
{
    RegisterDocumentBuilder(30, [](const TPrintCall& call) { PrintBarCuttingPlan(call.Letter); });
}

// ------------------------------------------------------------------ document

void PrintBarCuttingPlan(const QString& letter)
{
    // Nothing is printed when the order holds no part of kind "S".
    if (!OrderHasPartKind(QStringLiteral("S")))
        return;
    TPDF_Form& form = PDF_Form();
    // Called only so that the page is laid out before it is used.
    BarPlanItems();
    TPRPage& page = form.SchnittplanProfile;
    BeginPdfDocument(letter, page);
    SetTextWrapAndScale(page, false);
    ReadPdfPageSettings(kSection, &page);
    // Must run after the page settings are read, since it looks at the section they filled.
    AddDefaultBarListColumns();
    const bool written = PrintPages(form.PDFReport, {&page});
    FinishPdfDocument(page, letter, false, written);
    BarPlanState().BarPlans.clear();
}

void AddDefaultBarListColumns()
{
    QStringList& section = PdfFrame().PdfSection;
    // Only a definition naming a column above 0 counts, so a section whose definitions all name
    // column 0 still gets the defaults.
    for (int i = 0; i < section.size(); ++i)
        if (ReadFieldDefinition(i, nullptr).Column > 0)
            return;
    section << QStringLiteral("00=Lfd:8mm:R") << QStringLiteral("02=Menge:12mm:Z") << QStringLiteral("05=Länge:15mm:R:1")
            << QStringLiteral("03=Bemerkung:50mm") << QStringLiteral("01=Kennung:50mm");
}

void SchnittplanProfileBeforePrintPage(TPRPage* page, TPRCanvas&)
{
    TBarPlanItems& items = BarPlanItems();
    TPRImage& image = *items.PR_SchnittPlanImage;
    // The 20 units match the designed image, which is inset 8 from the left and is 20 narrower
    // than the text.
    image.SetWidth(page->Width() - page->MarginLeft() - page->MarginRight() - 20);
    image.BeforePrint = DrawBarPlanImage;
    items.PR_SchnittplanText->SetWidth(page->Width() - page->MarginLeft() - page->MarginRight());
    // With FreshPageTop at -1, no print position can match until the header has printed on a page.
    BarPlanState().LastBreakMaterial.clear();
    BarPlanState().FreshPageTop = -1;
    SetupBarListColumns();
    // Runs last, so the grid rows and the state of the pass are rebuilt from the current result.
    CollectBarPlans();
}

void CollectBarPlans()
{
    TBarPlanItems& items = BarPlanItems();
    TBarPlanState& state = BarPlanState();
    TPRGrid& grid = *items.PR_Grid;
    grid.Clear();
    state.MaterialCounter = 0;
    state.BarPlanIndex = 0;
    state.ListedRow = 0;
    state.LongestBarLength = 0;
    if (settings::checked(QStringLiteral("BarcodeDrucken")))
        BuildPlanBarcode(*items.ProfileBarcode);
    else
        items.ProfileBarcode->SetPicture(QImage());

    state.BarPlans.clear();
    bool inBar = false;
    for (const QString& line : plans::PlanResult()) {
        if (const auto p = resultline::parsePlanLine(line)) {
            // A new plan line closes the previous bar. That bar's row is added only now because
            // its heading needs the utilisation of all its pieces.
            if (inBar)
                AddBarPlanRow(int(state.BarPlans.size()) - 1);
            // Plans wider than 10 and materials excluded from print end collection, so their block
            // lines are skipped.
            inBar = p->width <= 10 && !MaterialExcludedFromPrint(p->material);
            if (!inBar)
                continue;
            TBarPlan plan;
            plan.Material = p->material;
            // Values in tenths are divided by 10 here; the heading later divides BarLength by 1000
            // to show metres.
            plan.BarLength = p->length / 10.0;
            plan.Count = p->count;
            plan.LeftTrim = p->trimLeft() / 10.0;
            plan.RightTrim = p->trimRight() / 10.0;
            plan.Kerf = p->kerf / 10.0;
            plan.IsRemnant = p->remnant;
            plan.RemnantId = p->remnant ? p->remnantId : QString();
            state.BarPlans << plan;
            continue;
        }
        if (!inBar)
            continue;
        const auto b = resultline::parseBlockLine(line);
        if (!b || (b->kind != QLatin1Char('T') && b->kind != QLatin1Char('R')))
            continue;
        TBarPiece piece;
        // field3 becomes the order row number, or 0 when it does not parse.
        piece.Row = resultline::parseCount(b->field3, 0);
        piece.Count = b->nx;
        piece.Length = b->length / 10.0;
        if (b->kind == QLatin1Char('R')) {
            // For a remnant piece the number moves to RemnantText, and Row 0 marks the piece as a
            // remnant.
            piece.RemnantText = QString::number(piece.Row);
            piece.Row = 0;
        }
        state.BarPlans.last().Pieces << piece;
    }
    // The last bar has no following plan line to close it, so its row is added here.
    if (inBar)
        AddBarPlanRow(int(state.BarPlans.size()) - 1);
}

void AddBarPlanRow(int index)
{
    TBarPlanState& state = BarPlanState();
    if (index < 0 || index >= state.BarPlans.size())
        return;
    const TBarPlan& plan = state.BarPlans.at(index);
    TPRGrid& grid = *BarPlanItems().PR_Grid;
    const int r = grid.RowCount() + 1;

    // Only the material is given, so the oversize depends on the material and the settings alone.
    const double oversize =
        cutsize::MaterialOversize(plan.Material, {}, {}, {}, {}, cutsize::Options::fromSettings(), orderreading::Lookup())
            .first;
    const QString prefix = plan.RemnantId.isEmpty() ? QString() : QStringLiteral("R") + plan.RemnantId + QLatin1Char(' ');
    const QString sep = QStringLiteral(" | ");
    // For example, trims of 10 and 10 show as A:20, and a 6000 bar shows as 6 m with three
    // decimals after the count, as in "2x".
    grid.SetCells(1, r,
                  prefix + plan.Material + sep + QStringLiteral("A:") + FormatNumber(plan.LeftTrim + plan.RightTrim, 1) +
                      sep + QStringLiteral("S:") + FormatNumber(plan.Kerf, 1) + sep + QStringLiteral("Ü:") +
                      FormatNumber(oversize, 1) + sep + FormatNumber(BarPlanUtilisation(index), 1, true, QStringLiteral("%")) +
                      QString(9, QLatin1Char(' ')) + QString::number(plan.Count) + QStringLiteral("x ") +
                      FormatNumber(plan.BarLength / 1000, 3, true, QStringLiteral("m")));
    // Column 2 carries no text. Its cell colour is the picture background that DrawBarPlanImage
    // reads back.
    grid.SetCells(2, r, QString());
    state.LongestBarLength = std::max(state.LongestBarLength, plan.BarLength);

    // The counter rises at each change of material, so colours alternate between material groups:
    // odd counts take colour 1, even counts colour 2.
    if (index == 0 || state.BarPlans.at(index - 1).Material != plan.Material)
        ++state.MaterialCounter;
    const TColor colour = state.MaterialCounter % 2 == 1 ? colourSetting(QStringLiteral("GrundfarbeProfile1"), 0xF0FFF0)
                                                         : colourSetting(QStringLiteral("GrundfarbeProfile2"), 0xF0FFFF);
    grid.SetCellColors(2, r, colour);
    // The heading colour defaults to the material's colour.
    grid.SetRowColors(r, colourSetting(QStringLiteral("HintergrundProfileUeberschrift"), colour));

    if (settings::checked(QStringLiteral("PRListendruck"))) {
        // All rows are added before anything prints, so printed counts start from zero at each
        // collection.
        CuttingPlanWalk().PrintedCounts.clear();
        state.BarRemarkHeight = 0;
        // Each non-empty remark adds 20, e.g. both remarks give 144 + 40 = 184.
        for (const QString& key : {QStringLiteral("Bemerkung1"), QStringLiteral("Bemerkung2")})
            if (!PdfSectionValue(key).isEmpty())
                state.BarRemarkHeight += 20;
        // The row holds the picture with the remarks under its dimensions;
        // the table of the order rows follows under the row.
        grid.SetRowHeights(r, kDesignedRowHeight + state.BarRemarkHeight);
    } else {
        // A height of 0 makes the readers fall back to the designed height: kImageHeight for the
        // picture and the grid height for the page-space check.
        grid.SetRowHeights(r, 0);
    }
}

double BarPlanUtilisation(int index)
{
    const TBarPlan& plan = BarPlanState().BarPlans.at(index);
    // A zero or negative bar length gives 0 instead of a division.
    if (plan.BarLength <= 0)
        return 0;
    double used = 0;
    for (const TBarPiece& piece : plan.Pieces)
        used += piece.Count * piece.Length;
    return used / plan.BarLength * 100;
}

int CountPlanPartRows(int index)
{
    QList<int> rows;
    // Remnant pieces are left out, and an order row counts once however many pieces it has.
    for (const TBarPiece& piece : BarPlanState().BarPlans.at(index).Pieces)
        if (piece.RemnantText.isEmpty() && !rows.contains(piece.Row))
            rows << piece.Row;
    return int(rows.size());
}

void PR_GridBeforePrint(TPRLayoutPanel* band, TPRCanvas&, TRect)
{
    TBarPlanState& state = BarPlanState();
    if (state.BarPlanIndex < 0 || state.BarPlanIndex >= state.BarPlans.size())
        return;
    TPRPage* page = band->Page();
    // A page that holds no row yet needs no break.
    const bool freshPage = !page || page->PrintPosition == state.FreshPageTop;
    if (sectionFlag(QStringLiteral("Seitenumbruch"))) {
        const QString& material = state.BarPlans.at(state.BarPlanIndex).Material;
        // A new material breaks the page, except at the first plan or on a fresh page.
        // LastBreakMaterial is updated on both paths, so a material breaks at most once since the
        // last reset.
        if (page && material != state.LastBreakMaterial && state.BarPlanIndex > 0 && !freshPage) {
            NewPageBreak(*page);
            state.LastBreakMaterial = material;
            return;
        }
        state.LastBreakMaterial = material;
    }
    // A bar and the start of the table of its order rows (heading and first
    // row) stand on one page.
    if (page && !freshPage && settings::checked(QStringLiteral("PRListendruck"))) {
        const auto* grid = static_cast<const TPRGrid*>(band);
        const int row = grid->RowHeights(state.BarPlanIndex + 1);
        // Room is kept for the bar's row (its own height, or the designed height when 0) plus two
        // table rows, the heading and the first order row.
        EnsurePageSpace(*page, (row > 0 ? row : grid->Height()) + 2 * BarPlanItems().PR_ListGrid->Height());
    }
}

// ------------------------------------------------------------------ picture

void DrawBarPlanImage(TPRImage* image)
{
    TBarPlanState& state = BarPlanState();
    const int i = state.BarPlanIndex;
    TPRGrid& grid = *BarPlanItems().PR_Grid;
    int height = kImageHeight;
    // With list printing, the picture fills the row less 24 for the text line, e.g. 184 − 24 =
    // 160.
    if (settings::checked(QStringLiteral("PRListendruck")) && grid.RowHeights(i + 1) > 0)
        height = grid.RowHeights(i + 1) - 24;
    image->SetHeight(height);
    // The image is at least 1×1, so a zero width or height still yields a valid image.
    QImage picture(std::max(1, image->Width()), std::max(1, height), QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (i >= 0 && i < state.BarPlans.size()) {
        QPainter painter(&picture);
        setBarFont(painter);
        DrawBar(i, painter, picture.rect(), grid.CellColors(2, i + 1));
    }
    image->SetPicture(picture);
    // Each picture draw moves on to the next plan, so every row's picture must be drawn exactly
    // once and in order.
    ++state.BarPlanIndex;
}

TColor PieceColour(int row)
{
    if (!settings::checked(QStringLiteral("CB_ProfileFarben")))
        return clWhite;
    // With colours off, every piece is white; otherwise remnant pieces (row 0) are silver.
    if (row < 1)
        return clSilver;
    static const TColor colours[6] = {0xC8C8FF, 0xC8FFC8, 0xC8FFFF, 0xFFC8C8, 0xFFC8FF, 0xFFFFC8};
    // The order row picks its colour cyclically, e.g. row 7 takes index 1.
    return colours[row % 6];
}

QString BarPiecesLineText(const TBarPlan& plan)
{
    struct Key {
        QString Label, Length;
        int Count = 0;
    };
    QList<Key> keys;
    for (const TBarPiece& piece : plan.Pieces) {
        const QString label = pieceLabel(piece), length = lengthText(piece.Length);
        // Only consecutive pieces with the same label and length merge. For example, 3/450, 3/450,
        // 5/700, 3/450 gives "[3] 2*450,0  [5] 700,0  [3] 450,0".
        if (!keys.isEmpty() && keys.last().Label == label && keys.last().Length == length)
            keys.last().Count += piece.Count;
        else
            keys << Key{label, length, piece.Count};
    }
    QStringList parts;
    for (const Key& k : keys)
        parts << QStringLiteral("[") + k.Label + QStringLiteral("] ") +
                     (k.Count != 1 ? QString::number(k.Count) + QLatin1Char('*') : QString()) + k.Length;
    return parts.join(QStringLiteral("  "));
}

QVector<TBarDimension> BarDimensions(const TBarPlan& plan, bool perPiece)
{
    QVector<TBarDimension> result;
    bool open = false;
    TBarDimension group;
    // Positions start after the left trim, and each piece moves the position on by its length plus
    // the kerf.
    double pos = plan.LeftTrim;
    for (const TBarPiece& piece : plan.Pieces) {
        for (int c = 0; c < piece.Count; ++c) {
            const double end = pos + piece.Length;
            // Consecutive equal pieces merge into one dimension unless perPiece is set. The group
            // keeps the piece length as its Length, which is the text drawn. For example, trim 10
            // and kerf 4 with two 450 pieces span 10 to 914 but show 450.
            if (open && piece.Row == group.Row && piece.Length == group.Length && !perPiece) {
                group.End = end;
            } else {
                // A remnant group (Row 0) is dropped when something else follows it.
                if (open && group.Row > 0)
                    result << group;
                group = TBarDimension{pos, end, piece.Row, piece.Length};
                open = true;
            }
            pos = end + plan.Kerf;
        }
    }
    // The last group gets its dimension whatever it is (a remnant at the end too).
    if (open)
        result << group;
    return result;
}

QString BarRemarkText(const QString& key, int row)
{
    QString value = PdfSectionValue(key).trimmed();
    // Only the first word counts, e.g. "7 Text" gives 7.
    const int blank = value.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        value = value.left(blank);
    const int column = ParseInt(value, 0);
    // A value of 0 or an unparseable one gives the row number, a negative value gives nothing, and
    // any other value gives that order column's cell.
    if (column == 0)
        return QString::number(row);
    if (column < 0)
        return {};
    return orderreading::Cell(column, row);
}

void DrawBar(int index, QPainter& p, const QRect& area, TColor colour)
{
    const TBarPlanState& state = BarPlanState();
    const TBarPlan& plan = state.BarPlans.at(index);
    QRect rect = area;
    // The bar area stops 4 short of the right edge.
    rect.setRight(rect.right() - 4);
    const int H = textHeight(p);
    p.fillRect(area, colourOf(colour));
    // Without any bar length, only the background is drawn.
    if (state.LongestBarLength <= 0)
        return;
    // All bars share the longest bar's scale, so rows compare by length. For example, 1000 px for
    // a 6000 longest bar puts a 3000 bar at 500 px.
    const double scale = double(rect.width()) / state.LongestBarLength;
    auto xOf = [&](double mm) { return rect.left() + int(RoundHalfAway(mm * scale)); };
    auto pieceRect = [&](double end, double start) {
        // The bar and the pieces lie under the key line, 25 high; the lambda takes the end before
        // the start.
        return QRect(QPoint(xOf(start), rect.top() + H + 4), QPoint(xOf(end), rect.top() + H + 4 + 25));
    };

    // The bar.
    const QRect bar = pieceRect(plan.BarLength, 0);
    p.setPen(Qt::black);
    p.setBrush(QBrush(colourOf(clSilver), Qt::DiagCrossPattern));
    p.drawRect(bar);

    // The pieces with their labels.
    double pos = plan.LeftTrim;
    for (const TBarPiece& piece : plan.Pieces) {
        for (int c = 0; c < piece.Count; ++c) {
            const QRect r = pieceRect(pos + piece.Length, pos);
            p.setPen(Qt::black);
            p.setBrush(colourOf(PieceColour(piece.Row)));
            p.drawRect(r);
            const QString label =
                piece.Row != 0 ? IdentifierText(QLatin1Char('S'), piece.Row, 0) : QStringLiteral("R") + piece.RemnantText;
            const QRect inner = r.adjusted(2, 1, -2, -1);
            const int tw = textWidth(p, label);
            // A label is drawn only when it fits inside the piece, centred horizontally.
            if (!label.isEmpty() && tw <= inner.width()) {
                const int x = std::max(inner.left(), inner.left() + (inner.width() - tw) / 2);
                p.drawText(QRect(x, inner.top(), tw + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
            }
            pos += piece.Length + plan.Kerf;
        }
    }

    // The dimensions and the remarks under them.
    const TColor dimensionBack = colourSetting(QStringLiteral("HintergrundProfileUeberschrift2"), colour);
    // This is just below the bar, whose bottom lies at H + 29.
    const int y0 = rect.top() + 30 + H;
    for (const TBarDimension& d : BarDimensions(plan, settings::checked(QStringLiteral("BemassungProTeil")))) {
        const int x1 = pieceRect(d.End, d.Start).left(), x2 = pieceRect(d.End, d.Start).right();
        p.setPen(Qt::black);
        p.drawLine(x1, y0 + 2, x1, y0 + 14);
        p.drawLine(x2, y0 + 2, x2, y0 + 14);
        p.drawLine(x1, y0 + 8, x2, y0 + 8);
        // The length only where it fits between the lines; a remark is
        // centred under its dimension whatever its width.
        auto centred = [&](const QString& text, int top, bool isLength) {
            const int tw = textWidth(p, text);
            // A length that is wider than its dimension is left out; a remark is drawn regardless
            // of width.
            if (text.isEmpty() || (isLength && x2 - x1 < tw))
                return;
            const QRect box(x1 + (x2 - x1 - tw) / 2, top, tw, H);
            if (isLength)
                p.fillRect(box, colourOf(dimensionBack));
            p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
        };
        centred(FloatToStrGeneral(d.Length), y0, true);
        // Remarks belong only to order rows, each 20 lower than the last, which is the height
        // AddBarPlanRow reserves for them.
        if (d.Row != 0) {
            int y = y0;
            for (const QString& key : {QStringLiteral("Bemerkung1"), QStringLiteral("Bemerkung2")}) {
                if (PdfSectionValue(key).isEmpty())
                    continue;
                y += 20;
                centred(BarRemarkText(key, d.Row), y, false);
            }
        }
    }

    // The key line on top.
    p.setPen(Qt::black);
    p.drawText(QRect(rect.left(), rect.top(), rect.width(), H), Qt::AlignLeft | Qt::AlignVCenter,
               BarPiecesLineText(plan));
}

// --------------------------------------------------------------- parts list

QVector<TBarListEntry> BarListEntries(int index)
{
    QVector<TBarListEntry> entries;
    const TBarPlan& plan = BarPlanState().BarPlans.at(index);
    for (const TBarPiece& piece : plan.Pieces) {
        if (!piece.RemnantText.isEmpty())
            continue;
        const int quantity = piece.Count * plan.Count;
        // Entries merge per order row. A piece's quantity is its count on the bar times the bars
        // of this plan, e.g. 2 × 3 = 6; the first piece's length is kept.
        auto it = std::find_if(entries.begin(), entries.end(), [&](const TBarListEntry& e) { return e.Row == piece.Row; });
        if (it != entries.end())
            it->Quantity += quantity;
        else
            entries << TBarListEntry{piece.Row, quantity, piece.Length};
    }
    return entries;
}

void SetupBarListColumns()
{
    TPRGrid& list = *BarPlanItems().PR_ListGrid;
    const QStringList& section = PdfFrame().PdfSection;
    QList<TFeldDefinition> columns;
    for (int k = 0; k < section.size(); ++k)
        if (const TFeldDefinition d = ReadFieldDefinition(k, &Order().SG_Quorix); d.Column >= 0)
            columns << d;
    list.Clear();
    list.SetCols(int(columns.size()));
    for (int c = 1; c <= list.Cols(); ++c) {
        const TFeldDefinition& d = columns.at(c - 1);
        TPRText* column = list.TextColumn(c);
        column->FontName = fnArial;
        column->SetFontSize(10);
        // R aligns right, Z centres, and anything else aligns left.
        column->Alignment = d.Alignment == QLatin1Char('R')   ? taRightJustify
                            : d.Alignment == QLatin1Char('Z') ? taCenter
                                                              : taLeftJustify;
        column->Frame.FrameColor = clGray;
        column->Frame.FrameWidth = 1;
        column->Frame.FrameDrawTop = column->Frame.FrameDrawLeft = column->Frame.FrameDrawRight =
            column->Frame.FrameDrawBottom = true;
        column->Printable = true;
        list.SetColWidth(column, d.Width);
    }
}

void PrintBarList(TPRPage& page, int index)
{
    TPRGrid& list = *BarPlanItems().PR_ListGrid;
    TBarPlanState& state = BarPlanState();
    list.Clear();
    // Clearing first means that a skipped bar leaves no rows of the previous bar behind.
    if (index < 0 || index >= state.BarPlans.size() || list.Cols() == 0)
        return;
    // A null entry yields the headings, taken from row 0 of the order grid.
    const QStringList heading = BarListRowTexts(nullptr);
    for (int c = 1; c <= list.Cols(); ++c)
        list.TextColumn(c)->SetText(heading.value(c - 1));
    int row = 0;
    for (const TBarListEntry& entry : BarListEntries(index)) {
        // The count is added before the texts, so the "printed / ordered" text includes this bar.
        AddPrintedCount(entry.Row, entry.Quantity);
        const QStringList texts = BarListRowTexts(&entry);
        ++row;
        for (int c = 1; c <= list.Cols(); ++c)
            list.SetCells(c, row, texts.value(c - 1));
    }
    // Nothing is printed without rows or without a report document.
    if (row == 0 || !page.Report || !page.Report->Document())
        return;
    // Printable only while it prints here: the page's own passes leave it out.
    struct Shown {
        TPRGrid& grid;
        explicit Shown(TPRGrid& g) : grid(g) { grid.Printable = true; }
        ~Shown() { grid.Printable = false; }
        Shown(const Shown&) = delete;
        Shown& operator=(const Shown&) = delete;
    } shown(list);
    // The table prints at the current position, right under the bar row just finished.
    PrintBand(page, *page.Report, list);
}

QStringList BarListRowTexts(const TBarListEntry* entry)
{
    QStringList texts;
    const OrderGrid& grid = Order().SG_Quorix;
    const QStringList& section = PdfFrame().PdfSection;
    for (int k = 0; k < section.size(); ++k) {
        const TFeldDefinition d = ReadFieldDefinition(k, &grid);
        if (d.Column < 0)
            continue;
        if (!entry) {
            texts << grid.GetCells(d.Column, 0);
            continue;
        }
        const int row = entry->Row;
        // Column 0 is the running number, shown as the order row number.
        QString text = d.Column == 0 ? QString::number(row) : orderreading::Cell(d.Column, row);
        if (d.Decimals >= 0 && d.Column != 0)
            text = FormatNumber(ParseFloat(text, 0), d.Decimals, true);
        // The quantity column shows printed over ordered, e.g. "4 / 6", plus the complete symbol
        // when IsRowComplete reports the row complete.
        if (d.Column == 2) {
            const int quantity = int(ParseFloat(orderreading::Cell(2, row), 0));
            text = QString::number(PrintedCount(row)) + QStringLiteral(" / ") + text;
            if (IsRowComplete(row, quantity))
                text += MainSettings().FertigSymbol;
        } else if (d.Column == 5) {
            // The length column is replaced by PrintedSizeText, whatever the decimals formatting
            // above produced.
            text = PrintedSizeText(ParseFloat(orderreading::Cell(5, row), 0), d.Decimals);
        }
        texts << text;
    }
    return texts;
}
