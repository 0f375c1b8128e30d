/*
 * Provides the logic behind the pallet window and the stacking simulation that follows a pallet
 * run. The board-list functions work on a PalletBoardModel of PalletBoardRows rows. They restore
 * it from and store it to a text in the order, fill it from the board master record, keep lock,
 * stock and reorder flag consistent on edits, and add the demand summed from the result's "P"
 * lines. The simulation turns "P" plan lines and their "T" lines into plans, and the order rows
 * into pallets keyed by the first character of the remark. It then cuts the plans in a
 * score-chosen order, holding pieces that cannot yet go on their pallet. RunPalletSimulation
 * repeats this over a grid of weights and keeps the lowest peak holding-stack size.
 * ReloadOptimisationSettings re-reads [Optimierung] into the main settings and the settings in
 * force.
 */
#include "optimiser/Palletising.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/MasterTable.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "foundation/Logs.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "foundation/StringGrid.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <climits>

namespace {

// Marks cell ends in the stored board-list lines. The same character is passed to StringsToGrid
// and GridToStrings, so a list written by StoreBoardGrid reads back.
const QChar kCellEnd(0x00A6);   // "¦"

QString cellEndText() { return QString(kCellEnd); }

// Lines of a text as a string list holds them: a final line break adds no
// empty line, an empty text has no lines.
QStringList textLines(const QString& text)
{
    // Example: "a\r\nb\r\n" gives ["a","b"], "\r\n" gives one empty line, and "" gives no lines.
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Cells that are empty or not numbers count as 0, so a row without a size never matches a positive
// size.
double cellNumber(const GridModel& g, int col, int row) { return ParseFloat(g.CellText(col, row), 0); }

} // namespace

// ---- the board list ----------------------------------------------------------------------

PalletBoardModel::PalletBoardModel(QObject* parent) : GridModel(parent) {}

// lockedStock_ holds the data rows whose stock cell is read-only; flags() consults it.
void PalletBoardModel::SetStockEditable(int row, bool editable)
{
    if (editable)
        lockedStock_.remove(row);
    else
        lockedStock_.insert(row);
}

Qt::ItemFlags PalletBoardModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = GridModel::flags(index);
    // The view position is mapped to the 1-based data column and row. Only the Bestand cell of a
    // locked row loses editability; every other cell keeps GridModel's flags.
    if (index.isValid() && dataColOfIndex(index.column()) == PalBestand && !StockEditable(dataRowOfIndex(index.row())))
        f &= ~Qt::ItemIsEditable;
    return f;
}

void SetUpPalletBoardGrid(PalletBoardModel& g)
{
    g.SetCols(7);
    // Headings are set by position c, so their order must follow the Pal* column numbers.
    const char* headings[] = {"Plattenart", "Länge", "Breite", "Bestand", "Nachbestellen", "Bedarf", "Gesperrt"};
    for (int c = 1; c <= 7; ++c)
        g.SetHeading(c, QString::fromUtf8(headings[c - 1]));
    for (int c : {PalNachbestellen, PalGesperrt}) {
        g.Column(c).checkBox = true;
        g.Column(c).formatKind = 2;
    }
    // Every column except Bestand and Gesperrt is read-only, so the user edits only stock and the
    // lock.
    for (int c : {PalPlattenart, PalLaenge, PalBreite, PalNachbestellen, PalBedarf})
        g.Column(c).readOnly = true;
    // ColumnChanged runs after all column settings, so each column takes up its final set-up.
    for (int c = 1; c <= 7; ++c)
        g.ColumnChanged(c);
    g.SetRows(PalletBoardRows);
    // The callback refers to g itself; TPalettenForm later replaces it with its own handler.
    g.OnEndCellEdit = [&g](int col, int row) { PalletGridEndCellEdit(g, col, row); };
}

void RestoreBoardGrid(PalletBoardModel& g, const QString& palletBoardList)
{
    // Clearing to zero rows first drops any earlier content, so cells absent from the stored text
    // come back empty. Resizing afterwards fixes the row count at PalletBoardRows, whatever the
    // stored text held.
    g.SetRows(0);
    StringsToGrid(g, textLines(DecodeLineBreaks(palletBoardList)), QString(), cellEndText());
    g.SetRows(PalletBoardRows);
    // All rows become editable and uncoloured. The locks restored here take effect only when
    // ShowRowLock runs for the row.
    for (int r = 1; r <= PalletBoardRows; ++r) {
        g.SetStockEditable(r, true);
        g.SetCellColor(PalBestand, r, grid::kColorNone);
    }
}

QString FirstOrderMaterial(const OrderGrid& order)
{
    // Returns the material of the first order row that has one, or an empty text when no row does.
    for (int row = 1; row <= order.DataRowCount(); ++row) {
        const QString m = order.Cell(ColMaterial, row);
        if (!m.isEmpty())
            return m;
    }
    return {};
}

void SetBoardMaterial(PalletBoardModel& g, const QString& material)
{
    for (int r = 1; r <= g.Rows(); ++r)
        g.SetCellText(PalPlattenart, r, material);
}

void ReadBoardSizesFromRecord(PalletBoardModel& g, const BoardRecordField& field)
{
    // Length, width and the deactivated flag of the ten size slots.
    static const int sizeSlots[PalletBoardRows][3] = {{2, 3, 19},   {8, 9, 20},   {10, 11, 21}, {22, 23, 82}, {24, 25, 83},
                                                  {26, 27, 84}, {28, 29, 85}, {30, 31, 86}, {32, 33, 87}, {34, 35, 88}};
    // Rows 3 onward are cleared before filling. Rows 1 and 2 keep their restored length, width and
    // stock unless the record gives them a size.
    for (int r = 3; r <= PalletBoardRows; ++r) {
        g.SetCellText(PalLaenge, r, QString());
        g.SetCellText(PalBreite, r, QString());
        g.SetCellText(PalBestand, r, QString());
        g.SetCellBool(PalNachbestellen, r, false);
        g.SetCellBool(PalGesperrt, r, false);
    }
    for (int r = 1; r <= PalletBoardRows; ++r) {
        const auto& slot = sizeSlots[r - 1];
        const double length = ParseFloat(field(slot[0]), 0);
        const double width = ParseFloat(field(slot[1]), 0);
        // A slot counts only when both its length and width parse as positive. It then gets
        // unlimited stock, reorder on and the lock from the record's J/N flag, which is off when
        // the flag is unreadable. A slot without a size is locked.
        if (length > 0 && width > 0) {
            g.SetCellText(PalLaenge, r, FloatToStrGeneral(length));
            g.SetCellText(PalBreite, r, FloatToStrGeneral(width));
            g.SetCellText(PalBestand, r, QString::number(PalletStockUnlimited));
            g.SetCellBool(PalNachbestellen, r, true);
            g.SetCellBool(PalGesperrt, r, JNToBool(field(slot[2]), false));
        } else {
            g.SetCellBool(PalGesperrt, r, true);
        }
        // ShowRowLock then clears and greys the stock of every locked row.
        ShowRowLock(g, r);
    }
}

void ReadBoardSizes(PalletBoardModel& g, const QString& material)
{
    // The record is read only when the board table exists, a material is known and LocateKey finds
    // its key; the lambda reads each field from the table with GetField.
    if (Platten && !material.isEmpty() && LocateKey(material, Platten))
        ReadBoardSizesFromRecord(g, [](int column) { return Platten->GetField(column); });
    // Each row then goes through the stock end-of-edit rule, so the reorder flag matches the stock
    // even when the record was not read.
    for (int r = 1; r <= PalletBoardRows && r <= g.Rows(); ++r)
        PalletGridEndCellEdit(g, PalBestand, r);
}

void ShowRowLock(PalletBoardModel& g, int row)
{
    // Rows outside the grid are ignored.
    if (!g.ValidRow(row))
        return;
    // A locked row loses its stock value, and its stock cell becomes read-only and silver.
    // Unlocking makes the cell editable and uncoloured but leaves it blank.
    if (g.CellBool(PalGesperrt, row)) {
        g.SetCellText(PalBestand, row, QString());
        g.SetStockEditable(row, false);
        g.SetCellColor(PalBestand, row, grid::kColorSilver);
    } else {
        g.SetStockEditable(row, true);
        g.SetCellColor(PalBestand, row, grid::kColorNone);
    }
}

void PalletGridEndCellEdit(PalletBoardModel& g, int col, int row)
{
    if (!g.ValidRow(row))
        return;
    if (col == PalBestand) {
        // The rule applies only to rows with a positive width. Stock below PalletStockUnlimited
        // turns reorder off. Stock at or above it turns reorder on and is clamped to
        // PalletStockUnlimited. An empty or non-numeric stock parses as 0 and so turns reorder
        // off.
        if (cellNumber(g, PalBreite, row) > 0) {
            if (ParseInt(g.CellText(PalBestand, row), 0) < PalletStockUnlimited) {
                g.SetCellBool(PalNachbestellen, row, false);
            } else {
                g.SetCellBool(PalNachbestellen, row, true);
                g.SetCellText(PalBestand, row, QString::number(PalletStockUnlimited));
            }
        }
    } else if (col == PalGesperrt) {
        ShowRowLock(g, row);
    }
}

void EmptyStockCells(PalletBoardModel& g)
{
    // Blanks the stock of every row, locked or not.
    for (int r = 1; r <= g.Rows(); ++r)
        g.SetCellText(PalBestand, r, QString());
}

QString StoreBoardGrid(PalletBoardModel& g)
{
    // Works on the grid itself. Reorder flags are cleared, and an unlocked row with blank stock is
    // stored as PalletStockUnlimited; a locked row keeps its blank stock.
    for (int r = 1; r <= PalletBoardRows && r <= g.Rows(); ++r) {
        g.SetCellBool(PalNachbestellen, r, false);
        if (g.CellText(PalBestand, r).isEmpty() && !g.CellBool(PalGesperrt, r))
            g.SetCellText(PalBestand, r, QString::number(PalletStockUnlimited));
    }
    QStringList lines;
    GridToStrings(g, lines, QString(), cellEndText());
    // The lines are joined with CRLF and then passed to EncodeLineBreaks, the counterpart of
    // DecodeLineBreaks in RestoreBoardGrid.
    return EncodeLineBreaks(lines.join(QStringLiteral("\r\n")));
}

void ComputeBoardDemand(PalletBoardModel& g, const QStringList& result)
{
    // Both vectors are indexed by the 1-based row, hence one extra element. used separates a row
    // with no matching plan, shown blank, from a computed sum.
    QVector<qint64> demand(g.Rows() + 1, 0);
    QVector<bool> used(g.Rows() + 1, false);
    for (const QString& text : result) {
        QString line = text;
        if (TakeBarField(line) != QLatin1String("P"))
            continue;
        // f[0] is the kind and f[k] holds field k+1, so f[3], f[4], f[8] and f[9] are fields 4, 5,
        // 9 and 10.
        QStringList f{QStringLiteral("P")};
        for (int i = 2; i <= 10; ++i)
            f.append(TakeBarField(line));
        if (f[9] == QLatin1String("T"))
            continue;   // a remnant
        const double length = ParseFloat(f[3], 0);
        const double width = ParseFloat(f[4], 0);
        const int boards = ParseInt(f[8], 0);
        for (int r = 1; r <= g.Rows(); ++r) {
            // Sizes are compared exactly as parsed numbers. Every row of the size receives the
            // boards, so two rows with the same size show the same demand. Example: plans of
            // 2800×2070 with 3 and 2 boards give 5.
            if (cellNumber(g, PalLaenge, r) == length && cellNumber(g, PalBreite, r) == width) {
                demand[r] += boards;
                used[r] = true;
            }
        }
    }
    for (int r = 1; r <= g.Rows(); ++r)
        g.SetCellText(PalBedarf, r, used[r] ? QString::number(demand[r]) : QString());
}

bool BoardSizeLocked(const GridModel& g, double length, double width)
{
    // The first row with exactly this size decides; when no row has it, the result is false.
    for (int r = 1; r <= g.Rows(); ++r)
        if (cellNumber(g, PalLaenge, r) == length && cellNumber(g, PalBreite, r) == width)
            return g.CellBool(PalGesperrt, r);
    return false;
}

QString PalletSummaryText(const OrderGrid& order)
{
    QStringList remarks;   // upper-cased, distinct
    qint64 total = 0;
    for (int row = 1; row <= order.DataRowCount(); ++row) {
        const int quantity = ParseInt(order.Cell(ColMenge, row), 0);
        const QString remark = order.Cell(ColBemerkung, row);
        // Rows with a zero or unreadable quantity, or with no remark, are left out of both the
        // pallet count and the part total.
        if (quantity == 0 || remark.isEmpty())
            continue;
        // Remarks that differ only in case count as one pallet.
        const QString key = UpperText(remark);
        if (!remarks.contains(key))
            remarks.append(key);
        total += quantity;
    }
    const qint64 n = remarks.size();
    QString text = QString::number(n) + QStringLiteral(" Paletten");
    // The average uses integer division: remarks "a", "A" and "b" with quantities 4, 6 and 5 give
    // 2 pallets and Ø 7 (15 / 2). With no pallet the average is left out, so there is no division
    // by zero.
    if (n > 0)
        text += QStringLiteral("     Ø ") + QString::number(total / n) + QStringLiteral(" Teile/Palette");
    return text;
}

// ---- the stacking simulation -------------------------------------------------------------

QVector<PalletOrderRow> PalletOrderRows(const OrderGrid& order)
{
    QVector<PalletOrderRow> rows;
    rows.reserve(order.DataRowCount());
    // One entry per order row, in order, so order row r is at index r-1; unreadable numbers become
    // 0.
    for (int row = 1; row <= order.DataRowCount(); ++row) {
        PalletOrderRow r;
        r.remark = order.Cell(ColBemerkung, row);
        r.quantity = ParseInt(order.Cell(ColMenge, row), 0);
        r.length = ParseFloat(order.Cell(ColLaenge, row), 0);
        r.width = ParseFloat(order.Cell(ColBreite, row), 0);
        rows.append(r);
    }
    return rows;
}

// An empty remark gives the null character, so all rows without a remark share one pallet.
QChar PalletLetter(const QString& remark) { return remark.isEmpty() ? QChar(0) : remark.at(0); }

QVector<PalletPlan> BuildPalletPlans(const QStringList& result, const QVector<PalletOrderRow>& rows)
{
    QVector<PalletPlan> plans;
    // Lines of any kind other than "P" or "T" are skipped.
    for (const QString& text : result) {
        QString line = text;
        const QString kind = TakeBarField(line);
        // A "P" line starts a plan: fields 2 to 8 are skipped, and field 9 is its board count.
        if (kind == QLatin1String("P")) {
            for (int i = 2; i <= 8; ++i)
                TakeBarField(line);
            PalletPlan plan;
            plan.boards = FetchInt(line, QLatin1Char('|'), 0);
            plans.append(plan);
        } else if (kind == QLatin1String("T")) {
            if (plans.isEmpty())
                continue;   // a block before any plan belongs to none
            TakeBarField(line);
            PalletPiece piece;
            piece.row = FetchInt(line, QLatin1Char('|'), 0);
            for (int i = 4; i <= 9; ++i)
                TakeBarField(line);
            const int nx = ParseInt(TakeBarField(line), 0);
            const int ny = ParseInt(TakeBarField(line), 0);
            piece.perBoard = nx * ny;
            // A row outside the order rows gets the null character as its pallet letter.
            piece.letter = piece.row >= 1 && piece.row <= rows.size() ? PalletLetter(rows[piece.row - 1].remark) : QChar(0);
            plans.last().pieces.append(piece);
        }
    }
    return plans;
}

QVector<Pallet> BuildPallets(const QVector<PalletOrderRow>& rows)
{
    QVector<Pallet> pallets;
    // Pallets are created in the order their letter first appears, even for rows that add no
    // pieces.
    for (int i = 0; i < rows.size(); ++i) {
        const PalletOrderRow& r = rows[i];
        const QChar letter = PalletLetter(r.remark);
        auto it = std::find_if(pallets.begin(), pallets.end(), [letter](const Pallet& p) { return p.letter == letter; });
        if (it == pallets.end()) {
            pallets.append(Pallet{letter, 0, {}});
            it = pallets.end() - 1;
        }
        // Only rows with positive quantity, length and width add slots, one per piece, each
        // carrying the 1-based order row. Layers fill up to PalletLayerSlots and continue across
        // rows of the same pallet. With n slots per layer, 2n+1 pieces make three layers, the last
        // holding one.
        if (r.quantity > 0 && r.length > 0 && r.width > 0) {
            it->total += r.quantity;
            for (int k = 0; k < r.quantity; ++k) {
                if (it->layers.isEmpty() || it->layers.last().size() >= PalletLayerSlots)
                    it->layers.append(TSchicht());
                it->layers.last().append(PalletSlot{i + 1, false});
            }
        }
    }
    return pallets;
}

// The plans and pallets are taken over and reset at each Simulate, so one object serves every
// weight combination.
StackingSimulation::StackingSimulation(QVector<PalletPlan> plans, QVector<Pallet> pallets, int palletPlaces)
    : plans_(std::move(plans)), pallets_(std::move(pallets)), places_(palletPlaces)
{
    // Any first character of a remark can be a pallet key, so the score
    // memory has one entry per pallet, however many there are.
    memory_.fill(-1, pallets_.size());
}

int StackingSimulation::palletIndex(QChar letter) const
{
    // Linear search; -1 when no pallet has this letter.
    for (int i = 0; i < pallets_.size(); ++i)
        if (pallets_[i].letter == letter)
            return i;
    return -1;
}

int StackingSimulation::waitingCount() const
{
    // Entries stay in stack_ once taken and are only flagged, so the count skips the taken ones.
    return int(std::count_if(stack_.begin(), stack_.end(), [](const HoldingEntry& e) { return !e.taken; }));
}

bool StackingSimulation::hasWaiting(int row) const
{
    return std::any_of(stack_.begin(), stack_.end(), [row](const HoldingEntry& e) { return !e.taken && e.row == row; });
}

void StackingSimulation::notice(const QString& text)
{
    notices_.append(text);
    // Each notice is kept for the outcome and is also shown to the user.
    platform::showMessage(text);
}

int StackingSimulation::lowestRemainingRow(QChar letter) const
{
    // Finds the smallest order row still to be cut for this pallet over all unfinished plans, or
    // -1 when none remains.
    int low = -1;
    for (const PalletPlan& plan : plans_) {
        if (plan.done)
            continue;
        for (const PalletPiece& piece : plan.pieces)
            if (piece.letter == letter && (low < 0 || piece.row < low))
                low = piece.row;
    }
    return low;
}

int StackingSimulation::scorePiece(int row, QChar letter, bool& placeable)
{
    // A piece whose pallet is not open while every place is taken scores paletteNichtOK at once.
    if (!open_.contains(letter) && open_.size() >= places_)
        return w_.paletteNichtOK;
    const int low = lowestRemainingRow(letter);
    // e is how far the piece lies past the pallet's lowest remaining row. It is not negative,
    // because the scored plan is unfinished and holds the piece.
    int e = row - low;
    const int p = palletIndex(letter);
    const int memory = p >= 0 ? memory_[p] : -1;
    // The piece follows directly on, or repeats, a row already counted for
    // this pallet in this plan.
    if (e > 0 && row <= memory + 1)
        e = 0;
    // A piece that cannot go on now scores lower the further behind it is: lowest row 3, row 7 and
    // no memory give teilNichtAblegen - 4.
    if (e != 0)
        return w_.teilNichtAblegen - e;
    // A placeable piece earns teilAblegen plus teilAusStapel for each directly following row
    // waiting on the holding stack. Row 5 with rows 6 and 7 waiting gives teilAblegen + 2 ×
    // teilAusStapel. The memory then records row 7, so a later piece of this pallet up to row 8 in
    // the same plan also counts as next.
    int score = w_.teilAblegen;
    int v = row;
    while (hasWaiting(v + 1)) {
        ++v;
        score += w_.teilAusStapel;
    }
    placeable = true;
    if (p >= 0)
        memory_[p] = v;
    return score;
}

int StackingSimulation::chooseNextPlan()
{
    // Only plans with at least one placeable piece compete. When none has one, -1 ends the cutting
    // even if plans remain.
    int chosen = -1;
    qint64 best = 0;
    for (int i = 0; i < plans_.size(); ++i) {
        const PalletPlan& plan = plans_[i];
        if (plan.done)
            continue;
        // memory_ is cleared per plan, so continuity is judged within one plan only; each piece's
        // score is weighted by its pieces per board.
        memory_.fill(-1);
        qint64 score = 0;
        bool placeable = false;
        for (const PalletPiece& piece : plan.pieces)
            score += qint64(scorePiece(piece.row, piece.letter, placeable)) * piece.perBoard;
        // A later plan with the same score is taken.
        if (placeable && (chosen < 0 || score >= best)) {
            chosen = i;
            best = score;
        }
    }
    return chosen;
}

bool StackingSimulation::tryOpenPallet(QChar letter, bool claim)
{
    // With claim false this only checks whether the pallet is open or could open; with claim true
    // it also takes a place.
    if (open_.contains(letter))
        return true;
    if (open_.size() >= places_)
        return false;
    if (claim)
        open_.append(letter);
    return true;
}

int StackingSimulation::nextExpectedRow(QChar letter) const
{
    const int p = palletIndex(letter);
    if (p < 0)
        return -1;
    // Slots are read layer by layer, so a pallet expects its pieces in the order BuildPallets laid
    // them out. Returns -1 when all slots are placed or the letter has no pallet.
    for (const TSchicht& layer : pallets_[p].layers)
        for (const PalletSlot& slot : layer)
            if (!slot.placed)
                return slot.row;
    return -1;
}

void StackingSimulation::putOnHoldingStack(int row)
{
    // Row 0 or below, as from an unreadable "T" line, is dropped.
    if (row > 0)
        stack_.append(HoldingEntry{row, false});
}

void StackingSimulation::placePiece(int row, QChar letter)
{
    const int p = palletIndex(letter);
    if (p >= 0) {
        // Only the first unplaced slot can take the piece. If its row differs, or no slot is free,
        // a "Fehler 100" notice is given instead.
        for (TSchicht& layer : pallets_[p].layers) {
            for (PalletSlot& slot : layer) {
                if (slot.placed)
                    continue;
                if (slot.row == row) {
                    slot.placed = true;
                    return;
                }
                notice(QStringLiteral("Fehler 100 beim Palettieren"));
                return;
            }
        }
    }
    notice(QStringLiteral("Fehler 100 beim Palettieren"));
}

void StackingSimulation::cutPiece(int row, QChar letter)
{
    const int expected = nextExpectedRow(letter);
    if (expected < 0)
        return;   // the pallet is complete: the piece is not counted anywhere
    // A piece that is out of turn, or whose pallet cannot get a place, waits on the holding stack.
    if (row != expected)
        putOnHoldingStack(row);
    else if (tryOpenPallet(letter, true))
        placePiece(row, letter);
    else
        putOnHoldingStack(row);
}

void StackingSimulation::takeFromHoldingStack()
{
    // Each pallet that is open or could open takes waiting pieces for its expected row. The
    // expected row is recomputed until no waiting entry matches. The pallet claims a place only
    // once a piece actually goes on it.
    for (int p = 0; p < pallets_.size(); ++p) {
        const QChar letter = pallets_.at(p).letter;
        if (!tryOpenPallet(letter, false))
            continue;
        for (;;) {
            const int expected = nextExpectedRow(letter);
            if (expected < 0)
                break;
            bool placed = false;
            for (HoldingEntry& e : stack_) {
                if (e.taken || e.row != expected)
                    continue;
                placePiece(expected, letter);
                e.taken = true;
                tryOpenPallet(letter, true);
                placed = true;
            }
            if (!placed)
                break;
        }
    }
}

void StackingSimulation::closePallets()
{
    // Walks backwards so that removing an entry does not skip the next one. A pallet with nothing
    // left in unfinished plans frees its place.
    for (int i = int(open_.size()) - 1; i >= 0; --i)
        if (lowestRemainingRow(open_.at(i)) < 0)
            open_.remove(i, 1);
}

void StackingSimulation::finishHoldingStack()
{
    // Runs after all plans are cut. Each of at most 21 passes frees every place and repeats
    // placing until a sweep places nothing. Pieces still waiting afterwards give a notice.
    for (int pass = 0; pass < 21 && waitingCount() > 0; ++pass) {
        open_.clear();
        bool placed = true;
        while (placed) {
            placed = false;
            for (int p = 0; p < pallets_.size(); ++p) {
                const QChar letter = pallets_.at(p).letter;
                if (!tryOpenPallet(letter, false))
                    continue;
                const int expected = nextExpectedRow(letter);
                if (expected < 0)
                    continue;
                for (HoldingEntry& e : stack_) {
                    if (e.taken || e.row != expected)
                        continue;
                    placePiece(expected, letter);
                    e.taken = true;
                    tryOpenPallet(letter, true);
                    placed = true;
                }
            }
        }
    }
    if (waitingCount() > 0)
        notice(QStringLiteral("Fehler im Aufhebestapel"));
}

int StackingSimulation::Simulate(const StackingWeights& weights)
{
    // Plan, slot, stack and open state are reset so repeated calls start alike; notices are not
    // reset and gather over all calls.
    w_ = weights;
    for (PalletPlan& plan : plans_)
        plan.done = false;
    for (Pallet& pallet : pallets_)
        for (TSchicht& layer : pallet.layers)
            for (PalletSlot& slot : layer)
                slot.placed = false;
    stack_.clear();
    open_.clear();
    cutOrder_.clear();
    int measure = 0;
    for (;;) {
        // chooseNextPlan returning -1 ends the cutting, whether every plan is done or none left
        // has a placeable piece.
        const int p = chooseNextPlan();
        if (p < 0)
            break;
        cutOrder_.append(p);
        // A copy of the plan is cut; the done flag is set on plans_ afterwards.
        const PalletPlan plan = plans_[p];
        for (int board = 0; board < plan.boards; ++board) {
            // The measure is the largest holding-stack size sampled before each board is cut, so
            // pieces held after the very last board are not sampled.
            measure = std::max(measure, waitingCount());
            for (const PalletPiece& piece : plan.pieces) {
                for (int k = 0; k < piece.perBoard; ++k) {
                    cutPiece(piece.row, piece.letter);
                    // The holding stack is checked after every single piece, so a piece can leave
                    // it as soon as its predecessor is placed.
                    takeFromHoldingStack();
                }
            }
        }
        plans_[p].done = true;
        closePallets();
    }
    // Pieces still waiting after the last plan are put away before the measure is returned.
    finishHoldingStack();
    return measure;
}

namespace {

QVector<int> weightList(const QString& text)
{
    // Splits on ";": "200;100" gives 200 and 100, and an empty text gives none. The loop relies on
    // FetchInt removing the field it reads from rest.
    QVector<int> values;
    QString rest = text;
    while (!rest.isEmpty())
        values.append(FetchInt(rest, QLatin1Char(';'), 0));
    return values;
}

void writeBlock(int measure, const StackingWeights& w)
{
    // Writes one log line per key and value, then an empty line that closes the block.
    auto line = [](const QString& key, const QString& value) { WriteLogLine(key + value, true); };
    line(QStringLiteral("MAXTEILE:"), QString::number(measure));
    line(QStringLiteral("PaletteNichtOK:"), QString::number(w.paletteNichtOK));
    line(QStringLiteral("NichtBestePalette:"), QString::number(w.nichtBestePalette));
    line(QStringLiteral("TeilNichtAblegen:"), QString::number(w.teilNichtAblegen));
    line(QStringLiteral("TeilDemnächstAblegen:"), QString::number(w.teilDemnaechstAblegen));
    line(QStringLiteral("TeilAusStapel:"), QString::number(w.teilAusStapel));
    line(QStringLiteral("teilAblegen:"), QString::number(w.teilAblegen));
    line(QStringLiteral("PalettenTeileAnz:"), FloatToStrGeneral(w.palettenTeileAnz));
    WriteLogLine(QString(), true);
}

} // namespace

PalletSimulationOutcome RunPalletSimulation(const QStringList& result, const QVector<PalletOrderRow>& rows,
                                            int palletPlaces, const QString& logPath)
{
    // Plans and pallets are both built from the same order rows, so a piece's row and the pallet
    // slots refer to the same order lines.
    StackingSimulation sim(BuildPalletPlans(result, rows), BuildPallets(rows), palletPlaces);
    OpenLogFile(logPath, false, false);
    PalletSimulationOutcome out;
    int best = INT_MAX;
    StackingWeights w;
    // Every combination of the weight lists is simulated. With these lists only teilAusStapel has
    // two values, so there are two runs.
    for (int nbp : weightList(QStringLiteral("-10"))) {
        w.nichtBestePalette = nbp;
        for (int tna : weightList(QStringLiteral("-500"))) {
            w.teilNichtAblegen = tna;
            for (int tda : weightList(QStringLiteral("-400"))) {
                w.teilDemnaechstAblegen = tda;
                for (int tas : weightList(QStringLiteral("200;100"))) {
                    w.teilAusStapel = tas;
                    for (int ta : weightList(QStringLiteral("10"))) {
                        w.teilAblegen = ta;
                        for (int pta : weightList(QStringLiteral("50"))) {
                            // Kept as a fraction: 50 gives 0.5.
                            w.palettenTeileAnz = pta / 100.0;
                            const int measure = sim.Simulate(w);
                            // first holds the measure of the first combination, reported beside
                            // the best.
                            if (out.combinations == 0)
                                out.first = measure;
                            ++out.combinations;
                            // Only a strictly lower measure is logged, so the log shows each
                            // improvement in turn.
                            if (measure < best) {
                                best = measure;
                                try {
                                    writeBlock(measure, w);
                                } catch (const LogWriteError&) {
                                    // The log is a record of the search; the measure stands without it.
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    CloseLogFile();
    // With no combination the result is 0 rather than INT_MAX.
    out.best = out.combinations > 0 ? best : 0;
    // These are the notices of every simulated combination.
    out.notices = sim.notices();
    return out;
}

void PalletSimulation()
{
    OrderModel& order = Order();
    // Uses the order's result and rows, the pallet places from the main settings, and logs the
    // search to SchnittOpt.log.
    const PalletSimulationOutcome out = RunPalletSimulation(order.OptimisationResult, PalletOrderRows(order.SG_Quorix),
                                                            MainSettings().PalettenAblageAnzahl,
                                                            QStringLiteral("SchnittOpt.log"));
    // Only in test mode is the best peak shown, with the first run's peak in brackets.
    if (TestMode())
        platform::showMessage(QStringLiteral("Maximale Anzahl der Teile im Aufhebestapel: ") + QString::number(out.best) +
                              QStringLiteral(" (") + QString::number(out.first) + QStringLiteral(")"));
}

void ReloadOptimisationSettings()
{
    const QString path = MainIniFilePath();
    // Without a main ini file the settings stay as they are.
    if (path.isEmpty())
        return;
    platform::IniFile ini(path);
    const QString O = QStringLiteral("Optimierung");
    MainSettingsValues& s = MainSettings();
    // The settings in force under "Optimierung/<key>" take precedence over
    // the start-up values, so both are set.
    auto put = [](const QString& key, const QString& value) { settings::set(QStringLiteral("Optimierung/") + key, value); };
    auto str = [&](const QString& key, const QString& def) {
        const QString v = ini.ReadString(O, key, def);
        put(key, v);
        return v;
    };
    auto num = [&](const QString& key, int def) {
        const int v = ini.ReadInteger(O, key, def);
        put(key, QString::number(v));
        return v;
    };
    s.MinCluster = str(QStringLiteral("MinCluster"), QStringLiteral("3"));
    s.MaxCluster = str(QStringLiteral("MaxCluster"), QStringLiteral("99"));
    // Cluster is read as a bool and put as "1" or "0".
    s.Cluster = ini.ReadBool(O, QStringLiteral("Cluster"), true);
    put(QStringLiteral("Cluster"), s.Cluster ? QStringLiteral("1") : QStringLiteral("0"));
    s.MaxClusterPrz = num(QStringLiteral("MaxClusterPrz"), 100);
    s.Ueberlieferung_Prz = num(QStringLiteral("Überlieferung_Prz"), 0);
    s.Ueberlieferung_Stk = num(QStringLiteral("Überlieferung_Stk"), 0);
    s.MinFlaechePrz = num(QStringLiteral("MinFlächePrz"), 10);
    s.Nicht_Opt_Prz = num(QStringLiteral("Nicht_Opt_Prz"), 0);
    s.Max_Tiefe = str(QStringLiteral("Max_Tiefe"), QStringLiteral("10"));
    s.Schnittfolge = str(QStringLiteral("Schnittfolge"), QString());
    s.GenauigkeitAusPlattenSpalte = num(QStringLiteral("GenauigkeitAusPlattenSpalte"), 0);
    // Read as a percentage and kept as a fraction: 25 gives 0.25.
    s.GrossePlattenProzent = num(QStringLiteral("GroßePlattenProzent"), 0) / 100.0;
    // FlawMode and AlternativeOptimierung are on only for exactly "J".
    Program().FlawMode = str(QStringLiteral("Fehlstellen"), QStringLiteral("N")) == QLatin1String("J");
    s.AlternativeOptimierung = str(QStringLiteral("AlternativeOptimierung"), QStringLiteral("N")) == QLatin1String("J");
    // Eleven entries each, indices 0 to 10, keyed Genauigkeit_Prz0 to Genauigkeit_Prz10 and
    // Genauigkeit_Anz0 to Genauigkeit_Anz10.
    for (int i = 0; i <= 10; ++i) {
        s.GenauigkeitPrz[i] = num(QStringLiteral("Genauigkeit_Prz") + QString::number(i), 100);
        s.GenauigkeitAnz[i] = num(QStringLiteral("Genauigkeit_Anz") + QString::number(i), 5);
    }
}
