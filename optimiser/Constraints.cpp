/*
 * Binds the classic engine's packing constraints to the run settings, the order rows and the flaw
 * data: the free functions do the geometry and text checks, and ProgramConstraints feeds them the
 * engine's board, flaws and quantities. addFlawBoards fills stockToLine_, which useFlawBoardOf
 * later needs to find a chosen board's list line and set flaws_; the flaw methods then read
 * flaws_. Quantity tables leave index 0 unused, so part types count from 1.
 */
#include "optimiser/Constraints.h"

#include "platform/LibText.h"
#include "optimiser/ClassicEngine.h"
#include "workspace/ResultLine.h"

#include <algorithm>
#include <cstring>

namespace classic {

namespace {

// Millimetres to integer tenths, rounded half away from zero: 0.25 mm gives 3 and -0.25 mm gives
// -3.
int32_t tenths(double mm) { return int32_t(RoundHalfAway(mm * 10.0)); }

// Strict comparisons make this an open overlap test: a rectangle that only touches a flaw's edge
// does not meet it. The far ends are summed in 64 bits so x + dx cannot overflow.
bool meets(const FlawRect& f, int32_t x, int32_t y, int32_t dx, int32_t dy)
{
    return f.x1 < int64_t(x) + dx && x < f.x2 && f.y1 < int64_t(y) + dy && y < f.y2;
}

// Only the totals and the first src.count entries are copied; dst's board size, stock index,
// remnant flag and trims stay as they were.
void copyInto(TPlanRec& dst, const TPlanRec& src)
{
    dst.usedArea = src.usedArea;
    dst.largestEmpty = src.largestEmpty;
    dst.score = src.score;
    dst.count = src.count;
    std::copy(src.entries.begin(), src.entries.begin() + src.count, dst.entries.begin());
}

// Stops once into holds MaxPlanEntries. Used area and score grow by each appended entry's own
// share, so entries left out add nothing.
void appendInto(TPlanRec& into, const TPlanRec& from)
{
    for (int i = 0; i < from.count && into.count < MaxPlanEntries; ++i) {
        const TPlanEntryRec& e = from.entries[i];
        into.entries[into.count++] = e;
        into.usedArea += e.used;
        into.score += e.score;
    }
    into.largestEmpty = std::max(into.largestEmpty, from.largestEmpty);
}

} // namespace

// ---- the small rules -------------------------------------------------------------------

int FindFlawInRect(const QList<FlawRect>& flaws, int32_t dx, int32_t dy, int32_t x, int32_t y)
{
    // The argument order (dx, dy, x, y) differs from that of meets; overlapping flaws resolve to
    // the lower list index.
    for (int i = 0; i < flaws.size(); ++i)
        if (meets(flaws[i], x, y, dx, dy))
            return i;
    return -1;
}

void LimitClusterAtFlaws(const QList<FlawRect>& flaws, int32_t a, int32_t b, const Rect& r, int32_t kerf, int32_t& nx,
                         int32_t& ny)
{
    // Piece (i, j) starts (j - 1) x (a + kerf) right of and (i - 1) x (b + kerf) below r's corner.
    // Cutting columns keeps ny x (j - 1) pieces, cutting rows keeps nx x (i - 1). Example: nx 4,
    // ny 3 and a flaw under piece (2, 3) keep 4 with rows cut and 6 with columns cut, so nx
    // becomes 2 for this and later rows. A flaw under piece (1, 1) ties at 0 and leaves ny 0.
    for (int32_t i = 1; i <= ny; ++i) {
        for (int32_t j = 1; j <= nx; ++j) {
            const int32_t x = int32_t(r.x + int64_t(j - 1) * (int64_t(a) + kerf));
            const int32_t y = int32_t(r.y + int64_t(i - 1) * (int64_t(b) + kerf));
            if (FindFlawInRect(flaws, a, b, x, y) < 0)
                continue;
            // Give up what loses fewer pieces: the columns from j on, or the
            // rows from i on (rows on a tie).
            if (int64_t(nx) * (i - 1) < int64_t(ny) * (j - 1))
                nx = j - 1;
            else
                ny = i - 1;
            if (i > ny)
                return;
        }
    }
}

// Bottom and right zones are the last v tenths before the width and length, top and left the first
// v tenths. Example: width 20000 and v 500 give 'U' to a block at y 19600 but not to one at y
// 19400.
QString SafetyZoneLetters(int32_t x, int32_t y, int32_t w, int32_t h, int32_t length, int32_t width, int32_t v,
                          bool bottom, bool top, bool right, bool left)
{
    QString s;
    if (bottom && y >= int64_t(width) - v)
        s += QLatin1Char('U');
    if (top && int64_t(y) + h <= v)
        s += QLatin1Char('O');
    if (right && x >= int64_t(length) - v)
        s += QLatin1Char('R');
    if (left && int64_t(x) + w <= v)
        s += QLatin1Char('L');
    return s;
}

// A trailing lower-case mark of the same direction is replaced by the new letter: 'Sw' with 'W'
// gives 'SW', 'Sw' with 'w' stays 'Sw', and 'SW' with 'W' gives 'SWW'.
QString CutSequenceText(const QString& sequence, const QString& text, QChar letter)
{
    if (sequence.isEmpty())
        return {};
    QString t = text;
    const QChar u = letter.toUpper();
    if ((t.endsWith(QLatin1Char('w')) && u == QLatin1Char('W')) || (t.endsWith(QLatin1Char('s')) && u == QLatin1Char('S')))
        t.chop(1);
    return t + letter;
}

bool CutSequenceAllowed(const QString& sequence, const QString& text)
{
    // Ignoring case, the text must be a subsequence of the sequence, matched greedily: with 'SWS'
    // the text 'Sw' passes and 'WW' fails.
    if (sequence.isEmpty() || text.size() <= 1)
        return true;
    const QString t = UpperText(text);
    const QString seq = UpperText(sequence);
    int used = 0;
    for (int i = 0; i < seq.size() && used < t.size(); ++i)
        if (seq[i] == t[used])
            ++used;
    return used == t.size();
}

// Division truncates toward zero, so for either sign the result is the smallest multiple not below
// a: 23 and 10 give 30, 20 stays 20, -7 and 5 give -5.
int32_t RoundUpToMultiple(int32_t a, int32_t b)
{
    if (b <= 0)
        return a;
    int64_t c = int64_t(b) * (a / b);
    if (c < a)
        c += b;
    return int32_t(c);
}

// The size shrinks by the amount the start moved, so the far edge stays put; a raster of 0 leaves
// that axis alone.
void AlignToRaster(Rect& r, int32_t rasterX, int32_t rasterY)
{
    const int32_t x = RoundUpToMultiple(r.x, rasterX);
    r.dx -= x - r.x;
    r.x = x;
    const int32_t y = RoundUpToMultiple(r.y, rasterY);
    r.dy -= y - r.y;
    r.y = y;
}

// A type waits while any type with pieces left has a smaller level, level 0 included. Example:
// with levels 0, 2, 1 for types 1, 2, 3, type 2 waits while type 1 or type 3 has pieces left.
bool PriorityAllows(const std::vector<uint8_t>& levels, const int32_t* remaining, int count, int partType)
{
    if (partType < 1 || partType >= int(levels.size()))
        return true;
    const int r = levels[size_t(partType)];
    if (r <= 0)
        return true;
    for (int t = 1; t <= count && t < int(levels.size()); ++t)
        if (remaining[t] > 0 && levels[size_t(t)] < r)
            return false;
    return true;
}

// ---- the program's constraints -------------------------------------------------------------

ProgramConstraints::ProgramConstraints(const RunSettings& settings, const cutsize::OrderRows& order, flaw::FlawData& data)
    : settings_(settings), order_(order), data_(data), sequence_(UpperText(settings.cutSequence.trimmed()))
{
}

// Acts only when the a x b piece at r's corner meets a flaw. ex and ey reach from the corner to
// the flaw's far edges, and that corner area stays empty. Example: r (0, 0, 1000, 800) and a flaw
// ending at 300, 200 give variant 1 the rectangles (300, 0, 700, 800) and (0, 200, 300, 600), and
// variant 2 the rectangles (300, 0, 700, 200) and (0, 200, 1000, 600).
bool ProgramConstraints::splitAroundFlaw(ClassicEngine& engine, int32_t a, int32_t b, const Rect& r, TPlanRec& blockPlan,
                                         int32_t* quantities)
{
    const int hit = FindFlawInRect(flaws_, a, b, r.x, r.y);
    if (hit < 0)
        return false;
    const FlawRect& f = flaws_[hit];
    const int32_t ex = f.x2 - r.x, ey = f.y2 - r.y;
    // Index 0 is unused, hence count + 1 values.
    const size_t n = size_t(engine.qty.count) + 1;
    // The children are filled one level deeper; each variant needs its own
    // plan and quantity copy, kept apart from those of other levels.
    std::vector<int32_t> q1(quantities, quantities + n), q2 = q1;
    auto v1 = std::make_unique<TPlanRec>();
    auto v2 = std::make_unique<TPlanRec>();
    // Each filled plan is copied into the variant at once, before the next FillRectangle call; the
    // first fill replaces the variant and the second is appended.
    auto fill = [&engine](TPlanRec& into, const Rect& rr, std::vector<int32_t>& q, bool first) {
        const TPlanRec& got = engine.FillRectangle(rr, q.data(), -1, "");
        if (first)
            copyInto(into, got);
        else
            appendInto(into, got);
    };
    // Variant 1: right of the flaw over the full height, then above it
    // within its columns.
    fill(*v1, Rect{r.x + ex, r.y, r.dx - ex, r.dy}, q1, true);
    fill(*v1, Rect{r.x, r.y + ey, std::min(ex, r.dx), r.dy - ey}, q1, false);
    // Variant 2: right of the flaw within its rows, then above it over the
    // full width.
    fill(*v2, Rect{r.x + ex, r.y, r.dx - ex, std::min(ey, r.dy)}, q2, true);
    fill(*v2, Rect{r.x, r.y + ey, r.dx, r.dy - ey}, q2, false);
    // A full tie takes variant 2. Only the winner's quantities are written back, so pieces the
    // losing variant placed stay available. The method returns true even when neither variant
    // placed anything.
    const bool firstWins = v1->score > v2->score || (v1->score == v2->score && v1->largestEmpty > v2->largestEmpty);
    copyInto(blockPlan, firstWins ? *v1 : *v2);
    const std::vector<int32_t>& q = firstWins ? q1 : q2;
    std::copy(q.begin(), q.end(), quantities);
    return true;
}

void ProgramConstraints::limitClusterAtFlaws(int32_t a, int32_t b, const Rect& r, int32_t kerf, int32_t& nx, int32_t& ny)
{
    LimitClusterAtFlaws(flaws_, a, b, r, kerf, nx, ny);
}

// A truck line's flaws are the parts already loaded on that truck.
void ProgramConstraints::selectLine(int line)
{
    if (data_.truckData())
        data_.SelectTruck(line, order_);
    else
        data_.SelectFlawBoard(line);
}

// Each call starts with no flaws and no mapping. In web mode the stock then holds flaw boards
// only.
bool ProgramConstraints::addFlawBoards(const QString& material, TBestandArray& stock)
{
    stockToLine_.clear();
    largestPartMm_ = 0;
    flaws_.clear();
    if (!data_.loaded())
        return false;
    if (settings_.webMode)
        stock.clear();
    const QString m = UpperText(material);
    bool added = false;
    double largest = 0;
    // selectLine leaves data_.board on the last line read. Each offered board becomes a single
    // preferred board, named by its stock index, with a width of at least one tenth.
    for (int i = 0; i < data_.lines().size(); ++i) {
        selectLine(i);
        const flaw::FlawBoard& fb = data_.board;
        if (!fb.offeredFor(m))
            continue;
        TBestandRec e;
        e.length = tenths(fb.lengthMm);
        e.width = std::max<int32_t>(1, tenths(fb.widthMm));
        if (e.length <= 0)
            continue;
        e.count = 1;
        e.special = true;
        e.name = QString::number(stock.size());
        e.text = fb.id;
        stockToLine_[int(stock.size())] = i;
        stock.push_back(e);
        added = true;
        largest = std::max(largest, fb.largestPartMm);
    }
    // No board was added, so the last one read is dropped and no board stays selected.
    if (!added)
        data_.ClearFlawBoard();
    largestPartMm_ = int(RoundHalfAway(largest));
    return added;
}

// A stock index without a list line, such as an ordinary board, leaves no flaws and no board
// selected. Example: a left trim of 100 turns a flaw from x 50 to 300 into one from 0 to 200; a
// flaw lying wholly in the trims is dropped.
void ProgramConstraints::useFlawBoardOf(ClassicEngine& engine, int stockIndex, const std::array<int32_t, 4>& trims)
{
    (void)engine;
    flaws_.clear();
    const auto it = stockToLine_.find(stockIndex);
    if (it == stockToLine_.end()) {
        data_.ClearFlawBoard();
        return;
    }
    selectLine(it->second);
    const flaw::FlawBoard& fb = data_.board;
    const int32_t L = tenths(fb.lengthMm) - trims[Left] - trims[Right];
    const int32_t W = std::max<int32_t>(1, tenths(fb.widthMm)) - trims[Top] - trims[Bottom];
    for (const flaw::TFehlstellen& f : fb.flaws) {
        // Positions of the packing are measured inside the trims; a flaw is
        // kept with the part of it that lies on the usable board.
        FlawRect r{f.x1 - trims[Left], f.x2 - trims[Left], f.y1 - trims[Top], f.y2 - trims[Top], f.name};
        r.x1 = std::max(r.x1, 0);
        r.y1 = std::max(r.y1, 0);
        r.x2 = std::min(r.x2, L);
        r.y2 = std::min(r.y2, W);
        if (r.x2 > r.x1 && r.y2 > r.y1)
            flaws_.append(r);
    }
}

void ProgramConstraints::clearFlawBoard()
{
    data_.ClearFlawBoard();
    flaws_.clear();
}

// A selected board's own minimum, given in the list or computed from its flaws, overrides the
// settings.
int ProgramConstraints::flawUtilisation()
{
    return data_.board.index >= 0 ? data_.board.minUtilisation : data_.settings.utilisation;
}

void ProgramConstraints::writeFlawLines(QStringList& result, bool truckMode)
{
    for (const FlawRect& f : flaws_)
        result.append(truckMode ? resultline::truckFlawLine(f.name, f.x1, f.y1, f.x2 - f.x1, f.y2 - f.y1)
                                : resultline::flawLine(f.name, f.x1, f.y1, f.x2 - f.x1, f.y2 - f.y1));
}

QString ProgramConstraints::blockInSafetyZone(ClassicEngine& engine, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const RunSettings& s = engine.settings;
    return SafetyZoneLetters(x, y, w, h, engine.packedLength, engine.packedWidth, s.safetyZoneMm * 10, s.safetyBottom,
                             s.safetyTop, s.safetyRight, s.safetyLeft);
}

// The result is cut to 10 Latin-1 characters so that it and the closing zero fit the 11 bytes of
// stripText.
void ProgramConstraints::cutSequenceText(const char* text, char letter, char* out11)
{
    const QByteArray t = CutSequenceText(sequence_, QString::fromLatin1(text), QLatin1Char(letter)).toLatin1().left(10);
    std::memcpy(out11, t.constData(), size_t(t.size()));
    out11[t.size()] = 0;
}

bool ProgramConstraints::cutSequenceAllowed(const char* text)
{
    return CutSequenceAllowed(sequence_, QString::fromLatin1(text));
}

void ProgramConstraints::alignToRaster(ClassicEngine& engine, Rect& r)
{
    AlignToRaster(r, engine.gfkRasterX, engine.gfkRasterY);
}

// Table row 0 stays empty, as in the engine's table. rowOf maps each table index to the series row
// + 1, so a placed series part is stored as minus that number and offcuts keep partType 0. Skipped
// are rows marked 'J' in column 4, rows for another material (an empty material fits any) and rows
// without a length. A missing width makes a bar part, and each row gets 99999 pieces.
bool ProgramConstraints::FillSeriesParts(ClassicEngine& engine, const Rect& r, TPlanRec& plan)
{
    QuantityTable t;
    std::vector<int> rowOf{0};
    auto push = [&t](int32_t remaining, int32_t l, int32_t w) {
        t.remaining.push_back(remaining);
        t.length.push_back(l);
        t.width.push_back(w);
        t.turnCode.push_back(' ');
        t.priorityLevel.push_back(0);
        t.priority.push_back(0);
        t.veneer.push_back(0);
    };
    push(0, 0, 0);
    const QString material = UpperText(engine.rec.name);
    for (int k = 0; k < engine.settings.seriesTable.size(); ++k) {
        const QStringList& row = engine.settings.seriesTable[k];
        if (UpperText(row.value(4).trimmed()) == QLatin1String("J"))
            continue;
        const QString m = UpperText(row.value(2).trimmed());
        if (!m.isEmpty() && m != material)
            continue;
        const int32_t l = tenths(ParseFloat(row.value(0), 0));
        int32_t w = tenths(ParseFloat(row.value(1), 0));
        if (w <= 0)
            w = 1;
        if (l <= 0)
            continue;
        // On a board a series part needs a width the plan line holds: one
        // of a tenth is written as a bar's ("0"), and no saw cuts it out.
        if (r.dy > 1 && w < cutsize::MinBoardPartWidthTenths)
            continue;
        const bool fits = (l <= r.dx && w <= r.dy) || (w <= r.dx && l <= r.dy);
        if (!fits)
            continue;
        push(99999, l, w);
        rowOf.push_back(k + 1);
    }
    t.count = int(rowOf.size()) - 1;
    if (t.count == 0)
        return false;
    const TPlanRec got = engine.FillWithTable(t, r);
    // Only the entries are appended, and only up to MaxPlanEntries; plan's used area and score are
    // left unchanged.
    for (int i = 0; i < got.count && plan.count < MaxPlanEntries; ++i) {
        TPlanEntryRec e = got.entries[i];
        if (e.partType > 0)
            e.partType = -rowOf[size_t(e.partType)];
        plan.entries[plan.count++] = e;
    }
    return true;
}

// Only the entries present at the start are visited, so offcuts added by series fills are not
// filled again. Remnants stay, and every other offcut gives way to series parts. The entries with
// partType 0 and no length are then removed in place, keeping the order of the rest.
void ProgramConstraints::addSeriesRegions(ClassicEngine& engine, TPlanRec& plan)
{
    const int original = plan.count;
    for (int i = 0; i < original; ++i) {
        TPlanEntryRec& e = plan.entries[i];
        if (e.partType != 0)
            continue;
        if (engine.settings.rollOptimisation && !engine.rec.crossRoll) {
            // Along the roll, an offcut may not reach past the packed length less the left trim
            // and one kerf; if it starts beyond that point, its length becomes 0.
            const int64_t limit = int64_t(engine.packedLength) - engine.rec.trims[Left] - engine.rec.kerf;
            if (int64_t(e.x) + e.length > limit)
                e.length = int32_t(std::max<int64_t>(0, limit - e.x));
        }
        if (e.length <= 0 || e.width <= 0) {
            e.length = 0;
            continue;
        }
        const bool bar = e.width <= 1;
        const bool remnant = bar ? e.length >= engine.minRemnantBarLength
                                 : engine.QualifiesAsRemnant(e.length, e.width, engine.rec.turnable);
        if (remnant)
            continue;
        const Rect r{e.x, e.y, e.length, e.width};
        e.length = 0; // the offcut goes; series parts may take its place
        FillSeriesParts(engine, r, plan);
    }
    int k = 0;
    for (int i = 0; i < plan.count; ++i) {
        const TPlanEntryRec& e = plan.entries[i];
        if (e.partType == 0 && e.length <= 0)
            continue;
        plan.entries[k++] = e;
    }
    plan.count = k;
}

// Uses the per-level quantities while the engine has them.
bool ProgramConstraints::priorityAllows(ClassicEngine& engine, int partType)
{
    const int32_t* remaining = engine.levelQuantities ? engine.levelQuantities : engine.qty.remaining.data();
    return PriorityAllows(engine.qty.priorityLevel, remaining, engine.qty.count, partType);
}

// Takes the first type after previous that has pieces left and fits r unturned, under the rule
// letter in column 27 of its order row. 'B' needs r to span the whole board length. 'A' needs r to
// reach the board end: r is then moved there at the part's length, or, when r starts at 0, the
// type is only remembered. 'C' keeps the column-25 distance before the end. Any other letter takes
// the type as r stands. 0 means none.
int ProgramConstraints::chooseNextWebPart(ClassicEngine& engine, Rect& r, bool& turnedOnly, int previous)
{
    // Web parts are placed one by one. Only this engine's copy of the
    // settings changes; the settings in force stay as the user set them.
    engine.settings.maxCluster = 1;
    engine.settings.cluster = false;
    turnedOnly = false;
    const int32_t* remaining = engine.levelQuantities ? engine.levelQuantities : engine.qty.remaining.data();
    // The length of the board being packed, inside the trims in force.
    const int64_t s = engine.packedLength;
    const QuantityTable& q = engine.qty;
    int remembered = 0;
    for (int t = std::max(previous, 0) + 1; t <= q.count; ++t) {
        if (remaining[t] <= 0)
            continue;
        const int32_t len = q.length[t], wid = q.width[t];
        if (len > r.dx || wid > r.dy)
            continue;
        const int row = t < int(engine.partTypes.size()) ? engine.partTypes[size_t(t)].row : 0;
        const QString rule = UpperText(order_.cell(row, 27).trimmed().left(1));
        const bool reachesEnd = int64_t(r.x) + r.dx == s;
        if (rule == QLatin1String("B")) {
            if (r.x == 0 && r.dx == s)
                return t;
        } else if (rule == QLatin1String("A")) {
            if (!reachesEnd)
                continue;
            if (r.x > 0) {
                r.dx = len;
                r.x = int32_t(s - len);
                return t;
            }
            if (remembered == 0)
                remembered = t;
        } else if (rule == QLatin1String("C")) {
            QString distance = order_.cell(row, 25).trimmed();
            LocaliseDecimalSeparator(distance);
            const int64_t d = tenths(ParseFloat(distance, 0));
            // Only a rectangle that reaches the board end is moved, so the part
            // never lands on parts placed before.
            if (reachesEnd && r.dx >= d + len) {
                // Example: with a board length of 30000, r from 10000 over 20000, a part of 5000
                // and a distance of 2000, r becomes 7000 long from 23000.
                r.dx = int32_t(d + len);
                r.x = int32_t(s - r.dx);
                return t;
            }
        } else {
            return t;
        }
    }
    // A remembered 'A' type applies only when no other type was taken.
    if (remembered > 0) {
        r.dx = q.length[remembered];
        r.x = int32_t(s - r.dx);
        return remembered;
    }
    return 0;
}

std::unique_ptr<ClassicConstraints> MakeProgramConstraints(const RunSettings& settings, const cutsize::OrderRows& order)
{
    return std::make_unique<ProgramConstraints>(settings, order);
}

} // namespace classic
