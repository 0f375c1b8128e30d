/*
 * Reads the lines of an optimisation result into a list of boards: every P line starts a board,
 * and the T, S and R lines after it add their part blocks to that last board. BuildBoardDataList
 * fills a BoardDataSource from the current order and settings and passes it to
 * BoardDataFromResult, which reads, numbers and sorts. SharedBoardDataList holds one list for the
 * whole program.
 */
#include "export/BoardDataList.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "platform/LibText.h"
#include "workspace/ResultLine.h"
#include "platform/Dialogs.h"

#include <QCollator>
#include <algorithm>
#include <cmath>

namespace {

const QString CrossEnding = QStringLiteral("-QUER");

// Result values are tenths of a millimetre, e.g. 28000 becomes 2800.0.
double mm(qint64 tenths) { return double(tenths) / 10.0; }

// A trim value of field 7 ("left;right;top;bottom"); missing values are 0.
double trimValue(const QString& field, int index)
{
    // E.g. "100;50;20" gives 0 for index 3, the bottom trim that is missing.
    const QStringList parts = field.split(QLatin1Char(';'));
    if (index >= parts.size())
        return 0;
    return mm(resultline::parseTenths(parts[index]));
}

// Sign of a length difference in whole millimetres, halves to the even
// neighbour: differences below half a millimetre count as equal.
int lengthOrder(double a, double b)
{
    // E.g. 2800.4 against 2800 rounds to 0 (equal), 2800.6 to 1; a difference of exactly 0.5
    // rounds to 0 and one of 1.5 to 2.
    const double d = std::nearbyint(a - b); // default rounding: to even
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

class Ordering {
public:
    // Both keys compare texts through this one collator, set to case-sensitive, so texts that
    // differ only in case do not compare equal.
    Ordering() { collator_.setCaseSensitivity(Qt::CaseSensitive); }
    // Key 1: suffix, material, stock before remnant, longer first.
    bool key1(const TPlattenDaten& a, const TPlattenDaten& b) const
    {
        if (int c = collator_.compare(a.Suffix, b.Suffix))
            return c < 0;
        if (int c = collator_.compare(a.Material, b.Material))
            return c < 0;
        // A stock board sorts before a remnant board of the same suffix and material.
        if (a.Remnant != b.Remnant)
            return !a.Remnant;
        return lengthOrder(a.Length, b.Length) > 0;
    }
    // Key 2: suffix, longer first, material.
    bool key2(const TPlattenDaten& a, const TPlattenDaten& b) const
    {
        if (int c = collator_.compare(a.Suffix, b.Suffix))
            return c < 0;
        if (int l = lengthOrder(a.Length, b.Length))
            return l > 0;
        return collator_.compare(a.Material, b.Material) < 0;
    }
private:
    QCollator collator_;
};

} // namespace

TPlattenDatenArray BoardDataFromResult(const BoardDataSource& source, int mode, bool ordersOnly)
{
    TPlattenDatenArray list;
    // The trims of the current plan, added to each block's position so X and Y count from the
    // board's outer edges.
    double left = 0, top = 0;
    for (const QString& line : source.result) {
        const QChar kind = line.isEmpty() ? QChar() : line.at(0);
        if (kind == QLatin1Char('P')) {
            const auto h = resultline::parsePlanLine(line);
            if (!h)
                continue;
            const QString trims = line.split(QLatin1Char('|')).value(6);
            left = trimValue(trims, 0);
            top = trimValue(trims, 2);
            TPlattenDaten board;
            board.Material = h->material;
            board.Length = mm(h->length);
            board.Width = h->isBar() ? 0 : mm(h->width);
            board.Kerf = mm(h->kerf);
            board.Count = h->count;
            board.Remnant = h->remnant;
            // The exchange comes before the suffix test, so the suffix follows the exchanged
            // width.
            if (board.Material.endsWith(CrossEnding)) {
                board.Material.chop(CrossEnding.size());
                board.Cross = true;
                std::swap(board.Length, board.Width);
            }
            // An exact comparison: values come from whole tenths, so 15200 tenths give exactly
            // 1520.
            if (board.Width == 1520)
                board.Suffix = QStringLiteral("-6");
            else if (board.Width == 1825)
                board.Suffix = QStringLiteral("-7");
            // A remnant board gets minus its remnant id here and keeps it, since the numbering
            // below skips remnants.
            if (h->remnant)
                board.Number = -TextToInt(h->remnantId);
            list << board;
            continue;
        }
        if (kind != QLatin1Char('T') && kind != QLatin1Char('S') && kind != QLatin1Char('R'))
            continue;
        const auto b = resultline::parseBlockLine(line);
        // A block before the first P line, or one that cannot be read, is dropped.
        if (!b || list.isEmpty())
            continue;
        TTeile part;
        part.X = mm(b->x) + left;
        part.Y = mm(b->y) + top;
        part.Across = b->nx;
        part.Down = b->ny;
        part.Length = mm(b->length);
        // A width of at most one tenth marks a bar; such parts get width 0 and are dropped below.
        part.Width = b->width <= 1 ? 0 : mm(b->width);
        if (kind == QLatin1Char('R')) {
            if (ordersOnly)
                continue;
            part.Remark = QStringLiteral("0000001");
            part.Identifier = b->field3;
            part.Remnant = true;
        } else {
            // Only T and S blocks are exchanged when turned; an R block keeps its sizes as read.
            if (b->turned)
                std::swap(part.Length, part.Width);
            const int row = TextToInt(b->field3);
            // Field 3 holds the order-grid row; a value below 1 takes the series texts instead,
            // and ordersOnly drops such a block.
            if (row >= 1) {
                part.Remark = source.remark ? source.remark(row) : QString();
                part.Identifier = source.identifier ? source.identifier(row) : QString();
            } else {
                if (ordersOnly)
                    continue;
                part.Remark = source.serieA;
                part.Identifier = source.serieP;
            }
        }
        if (part.Width == 0)
            continue; // a bar part
        list.last().Parts << part;
    }

    const Ordering ordering;
    // Equal boards keep the order of the result, so numbers and file names
    // stay the same from run to run.
    std::stable_sort(list.begin(), list.end(),
                     [&](const TPlattenDaten& a, const TPlattenDaten& b) { return ordering.key1(a, b); });
    // Stock boards are numbered in key1 order, each advancing the count by its boards: counts 3
    // and 2 give numbers 1 and 4, with 6 the next free.
    int n = 1;
    for (TPlattenDaten& board : list) {
        if (board.Remnant)
            continue;
        board.Number = n;
        n += board.Count;
    }
    // This second sort changes only the order; the numbers stay those given in key1 order.
    if (mode != 1)
        std::stable_sort(list.begin(), list.end(),
                         [&](const TPlattenDaten& a, const TPlattenDaten& b) { return ordering.key2(a, b); });
    return list;
}

void BuildBoardDataList(TPlattenDatenArray& list, int mode, bool ordersOnly)
{
    // Cleared first, so the not-optimised path leaves an empty list.
    list.clear();
    const OrderModel& order = Order();
    if (order.OptimisationResult.isEmpty()) {
        platform::showMessage(QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
        return;
    }
    BoardDataSource source;
    source.result = order.OptimisationResult;
    // The lambdas call Order() only when a row is asked for, during BoardDataFromResult.
    source.remark = [](int row) { return Order().SG_Quorix.Cell(ColBemerkung, row); };
    source.identifier = [](int row) { return Order().SG_Quorix.Cell(ColKennung, row); };
    source.serieA = MainSettings().SerieA;
    source.serieP = MainSettings().SerieP;
    list = BoardDataFromResult(source, mode, ordersOnly);
}

TPlattenDatenArray& SharedBoardDataList()
{
    // A function-local static: made on the first call, the same list for every caller.
    static TPlattenDatenArray list;
    return list;
}
