/*
 * Finds cutting plans for rectangular parts on stock boards and remnants, with all sizes in tenths
 * of a millimetre. NextBoard runs OptimiseBoardSize on each candidate board. That resets the
 * search state (Depth, Attempts, Accuracy, Deadline) and calls SolveRectangle on the trimmed
 * board. SolveRectangle tries each fitting part in both cut modes, unturned and turned, through
 * TryPlacement. TryPlacement puts a cluster at the rectangle's corner, splits what is left into a
 * right and a lower rectangle, and solves them recursively. Solved rectangles go into a memo keyed
 * by kerf, length and width, and are reused by matching part sizes. NextBoard must rebuild the
 * size index after sorting Parts, before any search. The best board then has its series regions
 * filled, its repeats counted and its part quantities updated.
 */
#include "optimiser/NewEngine.h"

#include "platform/LibText.h"
#include "workspace/Sliver.h"
#include "platform/Dialogs.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace optneu {

namespace {

// Engines may run side by side on worker threads (one engine per thread).
std::atomic<qint64> g_solveCount{0};         // rectangle solves over all engines
// Counted per thread so that each worker calls its progress callback after its own 100001 solves,
// without sharing a counter with other engines.
thread_local qint64 g_progressCounter = 0;   // solves of this thread since its last progress call
// Shared by all engines, so notice numbers keep rising across threads and boards.
std::atomic<int> g_inspectionNumber{0};      // running number of the inspection notices

// Larger than any real part size, so the std::min calls in SmallestPartSize can start from it; it
// stays when no part has pieces left.
constexpr qint32 kNoPart = 999999;

QString fixedText(double v, int decimals)
{
    return FloatToStrFixed(v, decimals);
}

// Tenths of a millimetre as millimetres in general format.
QString mmText(qint32 tenths)
{
    // For example, 12345 tenths become the text for 1234.5.
    return FloatToStrGeneral(double(tenths) / 10.0);
}

} // namespace

TOptimierung::TOptimierung()
{
    // Clock, Notice and ReportError are replaceable callbacks; the defaults use the wall clock in
    // milliseconds and the platform notice dialog.
    Clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    Notice = [](const QString& text) { platform::showNotice(text, platform::Icon::Information); };
    ReportError = [](const QString& text) { platform::showNotice(text, platform::Icon::Error); };
}

TOptimierung::~TOptimierung() = default;

// Sums the solves of every engine on every thread.
qint64 TOptimierung::SolveCount() { return g_solveCount.load(); }

// Memo and memoIndex_ are cleared together; Remember and ReuseMemo treat differing sizes as a
// broken index.
void TOptimierung::ForgetRectangles()
{
    Memo.clear();
    memoIndex_.clear();
}

// Falls back to the wall clock when Clock has been set empty.
qint64 TOptimierung::now() const { return Clock ? Clock() : QDateTime::currentMSecsSinceEpoch(); }

// ---------------------------------------------------------------------------
// small rules

bool TOptimierung::MayTurn(const TTeil& part) const
{
    // 'N' forbids turning. With grain, only an explicit 'J' allows it. A square part is never
    // turned, since turning it changes nothing.
    const QChar r = part.rotation.toUpper();
    if (r == QLatin1Char('N'))
        return false;
    if (Material.grain && r != QLatin1Char('J'))
        return false;
    return part.length != part.width;
}

bool TOptimierung::MayTurnInto(const TTeil& part, qint32 length, qint32 width) const
{
    // Turned means the part's width runs along the rectangle's length, so both swapped sizes must
    // fit.
    return MayTurn(part) && part.width <= length && part.length <= width;
}

double TOptimierung::PartsArea(const TMengenliste& quantities) const
{
    // Only the part indexes present in both lists count, so a shorter quantity list leaves the
    // remaining parts out.
    double sum = 0;
    const size_t n = std::min(quantities.size(), Parts.size());
    for (size_t i = 0; i < n; ++i)
        sum += double(quantities[i]) * Area(Parts[i].length, Parts[i].width);
    return sum;
}

bool TOptimierung::IsRemnantSize(const TPlatte& rect) const
{
    // A sliver (the tenth where the last strip ends short of the board) is
    // no offcut; a bar's rectangles are as wide as the bar.
    const bool bar = !Material.boards.empty() && Material.boards.front().width <= 1;
    if (rect.width <= 0 || resultline::IsSliver(rect.length, rect.width, bar))
        return false;
    // The minimum sizes may be met in either orientation. For example, with a minimum of 3000 by
    // 2000, a 2500 by 3500 rectangle passes as turned and still needs MinRemnantArea.
    const bool straight = rect.length >= MinRemnantLength && rect.width >= MinRemnantWidth;
    const bool turned = rect.width >= MinRemnantLength && rect.length >= MinRemnantWidth;
    return (straight || turned) && Area(rect.length, rect.width) >= MinRemnantArea;
}

bool TOptimierung::FitsAnyPart(const TPlatte& rect) const
{
    // Checks only the series parts, in both orientations, ignoring turn rules and quantities;
    // AddOffcut uses it to mark regions worth a later series fill.
    for (const TTeil& s : SeriesParts) {
        if (s.length <= rect.length && s.width <= rect.width)
            return true;
        if (s.width <= rect.length && s.length <= rect.width)
            return true;
    }
    return false;
}

bool TOptimierung::PlacesAll(const TErgebnis& r)
{
    // True also for an empty quantity list; over-delivered parts (negative) count as done.
    for (qint32 q : r.quantities)
        if (q > 0)
            return false;
    return true;
}

TOptimierung::Smallest TOptimierung::SmallestPartSize(const TPlatte& rect, const TMengenliste& q) const
{
    // Length and width are minimised separately and may come from different parts. That makes the
    // pair a lower bound: a rectangle shorter in either direction can take none of the remaining
    // parts. Turned sizes count only where the part may turn into this rectangle.
    Smallest s{kNoPart, kNoPart};
    const size_t n = std::min(q.size(), Parts.size());
    for (size_t i = 0; i < n; ++i) {
        if (q[i] <= 0)
            continue;
        const TTeil& p = Parts[i];
        s.length = std::min(s.length, p.length);
        s.width = std::min(s.width, p.width);
        if (MayTurnInto(p, rect.length, rect.width)) {
            s.length = std::min(s.length, p.width);
            s.width = std::min(s.width, p.length);
        }
    }
    return s;
}

int TOptimierung::NextCandidate(int previous, const TPlatte& rect, const TMengenliste& q, bool& unturned,
                                bool& turned) const
{
    // Scans upward from previous + 1, so repeated calls walk the parts in Parts order. It sets
    // both orientation flags for the part it returns and gives -1 when no part with pieces left
    // fits.
    const int n = int(std::min(q.size(), Parts.size()));
    for (int i = previous + 1; i < n; ++i) {
        if (q[i] <= 0)
            continue;
        const TTeil& p = Parts[i];
        unturned = p.length <= rect.length && p.width <= rect.width;
        turned = MayTurnInto(p, rect.length, rect.width);
        if (unturned || turned)
            return i;
    }
    return -1;
}

void TOptimierung::ComputeCluster(char cutMode, qint32 quantity, qint32 pieceLength, qint32 pieceWidth,
                                  const TPlatte& rect, qint32& nx, qint32& ny) const
{
    nx = ny = 1;
    // A single piece (1 x 1) is the answer when clustering is off, only one piece is left, or the
    // sizes are degenerate.
    if (MaxClusterPrz <= 0 || quantity < 2 || pieceLength <= 0 || pieceWidth <= 0)
        return;
    const double rectArea = double(rect.length) * double(rect.width);
    // Pieces whose area exceeds MaxClusterPrz percent of the rectangle are never clustered.
    if (rectArea <= 0 || double(pieceLength) * double(pieceWidth) * 100.0 > MaxClusterPrz * rectArea)
        return;
    const qint64 k = Material.kerf;
    // Each piece after the first needs one kerf, so adding the kerf to both sides counts the fit.
    // For example, length 1000, piece 300 and kerf 4 give 1004 / 304 = 3, and 3 pieces take 908.
    const qint64 fitL = (qint64(rect.length) + k) / (qint64(pieceLength) + k);
    const qint64 fitW = (qint64(rect.width) + k) / (qint64(pieceWidth) + k);
    if (fitL < 1 || fitW < 1)
        return;
    // Pieces side by side along the cut as far as they fit and the quantity
    // goes; rows of them across as many as the quantity fills, one row where
    // that would be fewer than the least cluster.
    auto cluster = [&](qint64 fitAlong, qint64 fitAcross, qint32& along, qint32& across) {
        // For example, quantity 7 with 3 fitting along and 4 across: a = 3, and since 12 > 7, b =
        // 7 / 3 = 2, giving a cluster of 6.
        const qint64 a = std::min<qint64>(fitAlong, quantity);
        qint64 b = fitAcross;
        if (a * fitAcross > quantity)
            b = quantity / a;
        if (b < MinCluster)
            b = 1;
        along = qint32(a);
        across = qint32(b);
    };
    // Cut mode 'W' lays the pieces along x; any other mode lays them along y.
    if (cutMode == 'W')
        cluster(fitL, fitW, nx, ny);
    else
        cluster(fitW, fitL, ny, nx);
    // A cluster is kept when at least one direction reaches MinCluster.
    if (nx < MinCluster && ny < MinCluster)
        nx = ny = 1;
}

// ---------------------------------------------------------------------------
// objective

double TOptimierung::DefaultObjective(const TPlatte& rect, const TErgebnis& result) const
{
    double placed = 0, largestOffcut = 0;
    qint64 cutLength = 0;
    // Counts only placements added inside this rectangle, starting at its placementCount, so the
    // value measures this rectangle alone.
    for (size_t i = size_t(std::max(0, rect.placementCount)); i < result.placements.size(); ++i) {
        const TPlatzierung& p = result.placements[i];
        const double a = Area(p.length, p.width);
        if (p.part >= 0 || p.part == kSeriesPart)
            placed += a * p.nx * p.ny;
        else if (p.part == kOffcutPart)
            largestOffcut = std::max(largestOffcut, a);
        // Every placement's strip cut adds to the cut length, offcuts included.
        cutLength += p.stripSize;
    }
    const double rectArea = Area(rect.length, rect.width);
    if (placed <= 0 || rectArea <= 0)
        return 0.0;
    // The result is a percentage of the rectangle, with the largest offcut weighted at a hundredth
    // and a small penalty per cut length. For example, parts covering 80% and a largest offcut of
    // 10% give 80.1, less cutLength / 10000.
    return (placed + largestOffcut / 100.0) / rectArea * 100.0 - double(cutLength) / 10000.0;
}

void TOptimierung::Evaluate(char cutMode, const TPlatte& rect, TErgebnis& result) const
{
    // An installed Objective replaces the default rule for every try and every memo reuse.
    result.value = Objective ? Objective(*this, cutMode, rect, result) : DefaultObjective(rect, result);
}

// ---------------------------------------------------------------------------
// the search

bool TOptimierung::CheckConsistency(const TErgebnis& result)
{
    // Each part's remaining quantity plus its placed pieces must equal its original quantity;
    // scratch_ is a reused buffer for the placed counts.
    bool ok = result.quantities.size() == Parts.size();
    if (ok) {
        scratch_.assign(Parts.size(), 0);
        for (const TPlatzierung& p : result.placements)
            if (p.part >= 0 && size_t(p.part) < scratch_.size())
                scratch_[size_t(p.part)] += p.nx * p.ny;
        for (size_t i = 0; i < Parts.size() && ok; ++i)
            ok = result.quantities[i] + scratch_[i] == Parts[i].quantity;
    }
    if (!ok && !consistencyReported_) {
        // The flag is reset in NextBoard, so at most one error is shown per board.
        consistencyReported_ = true;   // once per board, not once per rectangle
        if (ReportError)
            ReportError(QStringLiteral("Falsches Ergebnis"));
    }
    return ok;
}

TErgebnis TOptimierung::SolveRectangle(TPlatte rect, const TErgebnis& start)
{
    TErgebnis result = start;
    // The value measures what was gained inside this rectangle: nothing yet.
    result.value = 0.0;
    // A bar's rectangle is one tenth wide; only its length counts then.
    const bool barRect = rect.width == 1;
    // Rectangles under 1 mm in either direction (a bar's one-tenth width excepted), an abort or
    // too deep a recursion return the start with value 0.
    if (rect.length < 10 || (rect.width < 10 && !barRect) || Aborted || Depth > MaxDepth)
        return result;

    ++g_solveCount;
    if (++g_progressCounter >= 100001) {
        g_progressCounter = 0;
        if (ProgressCallback)
            ProgressCallback(*this);
    }
    const Smallest smallest = SmallestPartSize(rect, result.quantities);
    // rect is a copy, so setting where its own placements begin affects only this call and the
    // sub-rectangles built from it.
    rect.placementCount = qint32(result.placements.size());
    // The check only reports; the search goes on whatever it returns.
    CheckConsistency(result);

    // A memo hit returns before Depth or Accuracy change.
    if (ReuseMemo(rect, result, smallest))
        return result;

    // Leaving gives back the depth the rectangle was entered with (not the
    // depth less one): the restart at x = 0 stays inside its rectangle, so
    // the depth of the rest of the search does not drift and MaxDepth keeps
    // bounding it.
    const int depthOnEntry = Depth;
    ++Depth;
    if (++Attempts >= AttemptsBeforeNarrowing) {
        // Each AttemptsBeforeNarrowing entries lower the accuracy by one, so a long search accepts
        // weaker results. MaxAccuracy caps it from above.
        Accuracy = std::min(Accuracy - 1, MaxAccuracy);
        Attempts = 0;
    }
    Threshold = Accuracy;
    // With a fixed cut mode, rectangles starting at x = 0 restart the depth count at 1.
    if ((Options & OptFixedCutMode) && rect.x == 0)
        Depth = 1;

    // A FixedCutMode other than 'W' or 'S' leaves both modes open even with the option set.
    const bool fixed = (Options & OptFixedCutMode) && (FixedCutMode == 'W' || FixedCutMode == 'S');
    // Every try starts from the state the rectangle was entered with; the
    // best try so far only serves for comparison.
    const TErgebnis base = result;
    char bestMode = 'W';
    int cand = -1;
    do {
        bool unturned = false, turned = false;
        // Candidates are searched in base's quantities, so earlier tries in this loop do not use
        // up pieces for later ones.
        cand = NextCandidate(cand, rect, base.quantities, unturned, turned);
        if (cand < 0)
            break;
        for (char mode : {'W', 'S'}) {
            if (fixed && mode != FixedCutMode)
                continue;
            for (bool turn : {false, true}) {
                if (turn ? !turned : !unturned)
                    continue;
                // Once the result is good enough, the remaining tries of this candidate are
                // skipped without being run.
                if (GoodEnough(result))
                    continue;
                TErgebnis c = TryPlacement(mode, cand, turn, rect, base, smallest);
                if (StepLog)
                    LogTry(c, std::max(c.value, result.value));
                // A try must be strictly better, so on equal values the earlier mode and
                // orientation stay. Reaching the threshold lowers it to 1 for the rest of this
                // rectangle.
                if (c.value > result.value) {
                    result = std::move(c);
                    bestMode = mode;
                    if (result.value >= Threshold)
                        Threshold = 1;
                }
            }
        }
        // Past the deadline, the threshold drops to 1 so the search can finish with what it has.
        if (now() > Deadline)
            Threshold = 1;
    } while (!GoodEnough(result));

    // Only results that placed at least two entries inside this rectangle are stored; single
    // placements are cheap to redo.
    if (result.placements.size() >= size_t(rect.placementCount) + 2)
        Remember(rect, result, bestMode);
    // Restores the entry depth, also undoing the reset to 1 for fixed cut mode.
    Depth = depthOnEntry;
    return result;
}

TErgebnis TOptimierung::TryPlacement(char cutMode, int part, bool turned, const TPlatte& rect,
                                     const TErgebnis& result, const Smallest& smallest)
{
    // A copy of the start with value 0 is returned untouched when the piece does not fit or
    // ContinueCheck says stop, so that try can never win.
    TErgebnis cand = result;
    const TTeil& p = Parts[size_t(part)];
    const qint32 pl = turned ? p.width : p.length;
    const qint32 pw = turned ? p.length : p.width;
    if (pl > rect.length || pw > rect.width)
        return cand;
    qint32 nx = 1, ny = 1;
    // The cluster size depends on the pieces still wanted of this part.
    ComputeCluster(cutMode, cand.quantities[size_t(part)], pl, pw, rect, nx, ny);

    TPlatzierung pz;
    pz.part = part;
    pz.x = rect.x;
    pz.y = rect.y;
    pz.nx = nx;
    pz.ny = ny;
    pz.length = pl;
    pz.width = pw;
    pz.turned = turned;
    if (cutMode == 'W') {
        pz.stripVertical = false;
        // The strip cut runs the whole rectangle length under the cluster. It is 0 when the piece
        // already spans the width, and then ny is 1, since no second row fits.
        pz.stripSize = pw == rect.width ? 0 : rect.length;
    } else {
        pz.stripVertical = true;
        pz.stripSize = pl == rect.length ? 0 : rect.width;
    }
    if (ContinueCheck && !ContinueCheck())
        return cand;
    // The whole cluster is booked at once, nx * ny pieces.
    cand.quantities[size_t(part)] -= nx * ny;
    cand.placements.push_back(pz);

    const qint32 k = Material.kerf;
    // Cluster extent with a kerf between neighbouring pieces. For example, nx = 3, pl = 300 and k
    // = 4 give 908, so right starts 912 further on.
    const qint32 bl = nx * pl + (nx - 1) * k;
    const qint32 bw = ny * pw + (ny - 1) * k;
    TPlatte right, below;
    right.x = rect.x + bl + k;
    right.y = rect.y;
    // When the cluster fills the length exactly, this comes out as minus the kerf.
    right.length = rect.length - bl - k;
    below.x = rect.x;
    below.y = rect.y + bw + k;
    below.width = rect.width - bw - k;
    // 'W' cuts across first: right is only the cluster's height, and below spans the full length.
    // 'S' cuts along first: right spans the full width, and below is only the cluster's length.
    if (cutMode == 'W') {
        right.width = bw;
        below.length = rect.length;
    } else {
        right.width = rect.width;
        below.length = bl;
    }
    TZuschnittKennungen marks = rect.marks;
    // The cut history ('G' turned, 'N' not) is inherited by both sub-rectangles.
    marks.push_back(TZuschnittKennung{part, turned ? 'G' : 'N', cutMode});
    const qint32 count = qint32(cand.placements.size());
    right.marks = marks;
    // Both sub-rectangles start counting after this placement, so their values cover only what
    // they add themselves.
    right.placementCount = count;
    below.marks = std::move(marks);
    below.placementCount = count;

    // The rectangle split off by the first cut is solved first: right for 'W', below for 'S'.
    const TPlatte& first = cutMode == 'W' ? right : below;
    const TPlatte& second = cutMode == 'W' ? below : right;
    auto worthSolving = [&](const TPlatte& r) {
        // A sub-rectangle below the smallest remaining part size is not searched at all.
        return r.length >= smallest.length && r.width >= smallest.width;
    };
    // A sub-rectangle's result is empty when nothing was placed inside it.
    TErgebnis r1 = worthSolving(first) ? SolveRectangle(first, cand) : cand;
    const bool empty1 = r1.placements.size() <= size_t(count);
    // The second rectangle starts from the first one's outcome when that placed something, so it
    // uses only the pieces still left.
    const TErgebnis& secondStart = empty1 ? cand : r1;
    TErgebnis r2 = worthSolving(second) ? SolveRectangle(second, secondStart) : secondStart;
    // The first one's placements are ignored here: only growth beyond the second start counts.
    const bool empty2 = r2.placements.size() <= secondStart.placements.size();

    // The second result was solved from the first, so it carries the first's
    // placements. Empty sub-rectangles are kept as offcuts in the outcome.
    if (!empty2)
        cand = std::move(r2);
    else if (!empty1)
        cand = std::move(r1);
    // Unused rectangles are added after the kept result, so they follow all placed pieces in the
    // list.
    if (empty1)
        AddOffcut(cand, first);
    if (empty2)
        AddOffcut(cand, second);
    // The value is taken over the whole rectangle, from its own placementCount on.
    Evaluate(cutMode, rect, cand);

    // Only leaf tries, where neither sub-rectangle took anything, are drawn and written for
    // inspection.
    if (empty1 && empty2 && (InspectionCanvas || Dxf)) {
        DrawResult(rect, cand);
        WriteDxf(rect, cand);
        InspectionNotice(QString());
    }
    return cand;
}

void TOptimierung::AddOffcut(TErgebnis& result, const TPlatte& rect) const
{
    qint32 part;
    // A remnant-sized rectangle becomes an offcut. Otherwise one that a series part fits becomes a
    // series region. Anything else is left out of the placements.
    if (IsRemnantSize(rect))
        part = kOffcutPart;
    else if (rect.length > 0 && rect.width > 0 && FitsAnyPart(rect))
        part = kSeriesPart;
    else
        return;
    TPlatzierung p;
    p.part = part;
    p.x = rect.x;
    p.y = rect.y;
    p.length = rect.length;
    p.width = rect.width;
    result.placements.push_back(p);
}

// ---------------------------------------------------------------------------
// memo of solved rectangles

void TOptimierung::Remember(const TPlatte& rect, const TErgebnis& result, char cutMode)
{
    if (memoIndex_.size() != Memo.size())
        memoIndex_.clear(), Memo.clear();
    // At 100000 entries the whole memo is dropped, not just the oldest entries.
    if (Memo.size() >= 100000) {   // keeps memory bounded over long runs
        Memo.clear();
        memoIndex_.clear();
    }
    // Entries are found by kerf and size only, so a result can be reused at any position on any
    // board of the same kerf.
    const auto key = std::make_tuple(Material.kerf, rect.length, rect.width);
    // Keep a few entries per rectangle size; a better one replaces the worst.
    auto range = memoIndex_.equal_range(key);
    // Finds the lowest-valued entry among those already stored for this size.
    int count = 0, worst = -1;
    for (auto it = range.first; it != range.second; ++it) {
        ++count;
        if (worst < 0 || Memo[size_t(it->second)].value < Memo[size_t(worst)].value)
            worst = it->second;
    }
    TOptimierungsEintrag e;
    e.rect = rect;
    // Marks and position are per use, so only sizes and relative placements are kept.
    e.rect.marks.clear();
    e.kerf = Material.kerf;
    e.value = result.value;
    e.cutMode = cutMode;
    // Only this rectangle's own placements, shifted to its origin; offcuts and series regions are
    // included.
    for (size_t i = size_t(rect.placementCount); i < result.placements.size(); ++i) {
        TPlatzierung p = result.placements[i];
        p.x -= rect.x;
        p.y -= rect.y;
        e.placements.push_back(p);
    }
    // At most four entries per size. A fifth replaces the worst only when strictly better, and is
    // dropped otherwise.
    if (count >= 4) {
        if (Memo[size_t(worst)].value >= e.value)
            return;
        Memo[size_t(worst)] = std::move(e);
        return;
    }
    Memo.push_back(std::move(e));
    memoIndex_.emplace(key, int(Memo.size()) - 1);
}

void TOptimierung::RebuildSizeIndex()
{
    // Maps each (length, width) to part indexes in Parts order; it must be rebuilt after Parts is
    // sorted, since the indexes move.
    sizeIndex_.clear();
    for (size_t i = 0; i < Parts.size(); ++i)
        sizeIndex_[{Parts[i].length, Parts[i].width}].push_back(int(i));
}

bool TOptimierung::ReuseMemo(const TPlatte& rect, TErgebnis& result, const Smallest& smallest)
{
    if (Memo.empty() || memoIndex_.size() != Memo.size())
        return false;
    const qint32 k = Material.kerf;
    // A stored rectangle may be smaller than this one by less than the smallest remaining part in
    // each direction, since the strip lost could take no part. For example, 1000 x 600 with
    // smallest 200 x 150 accepts lengths 801–1000 and widths 451–600.
    const qint32 minLen = std::max<qint32>(rect.length - smallest.length + 1, 0);
    const qint32 minWid = std::max<qint32>(rect.width - smallest.width + 1, 0);
    // The map is ordered by (kerf, length, width), so this spans every width for lengths minLen to
    // rect.length. Widths are filtered in the loop.
    auto it = memoIndex_.lower_bound(std::make_tuple(k, minLen, std::numeric_limits<qint32>::min()));
    const auto end = memoIndex_.upper_bound(std::make_tuple(k, rect.length, std::numeric_limits<qint32>::max()));
    bool found = false;
    TErgebnis best;
    const TOptimierungsEintrag* bestEntry = nullptr;
    for (; it != end; ++it) {
        const TOptimierungsEintrag& e = Memo[size_t(it->second)];
        if (e.rect.width > rect.width || e.rect.width < minWid)
            continue;
        // Match every piece to a part of the same size that still has pieces.
        TErgebnis trial = result;
        bool ok = true;
        for (const TPlatzierung& src : e.placements) {
            TPlatzierung p = src;
            p.x += rect.x;
            p.y += rect.y;
            // Offcuts and series regions go through AddOffcut again, so they are classed by the
            // current rules and dropped if they no longer qualify.
            if (p.part < 0) {
                TPlatte off;
                off.x = p.x;
                off.y = p.y;
                off.length = p.length;
                off.width = p.width;
                AddOffcut(trial, off);
                continue;
            }
            // A turned placement stores the swapped sizes; the part's own sizes are looked up.
            const qint32 ownL = p.turned ? p.width : p.length;
            const qint32 ownW = p.turned ? p.length : p.width;
            auto s = sizeIndex_.find({ownL, ownW});
            int match = -1;
            if (s != sizeIndex_.end()) {
                // The first part in Parts order with the same size, enough pieces for the whole
                // cluster and, for a turned piece, leave to turn is taken.
                for (int idx : s->second) {
                    if (size_t(idx) >= trial.quantities.size())
                        continue;
                    if (trial.quantities[size_t(idx)] < p.nx * p.ny)
                        continue;
                    if (p.turned && !MayTurn(Parts[size_t(idx)]))
                        continue;
                    match = idx;
                    break;
                }
            }
            // One unmatched piece rejects the whole entry.
            if (match < 0) {
                ok = false;
                break;
            }
            p.part = match;
            trial.quantities[size_t(match)] -= p.nx * p.ny;
            trial.placements.push_back(p);
        }
        if (!ok)
            continue;
        Evaluate(e.cutMode, rect, trial);
        // The first fully matched entry is taken whatever its value, and later ones only when
        // better; no threshold is checked.
        if (!found || trial.value > best.value) {
            best = std::move(trial);
            bestEntry = &e;
            found = true;
        }
    }
    if (!found)
        return false;
    result = std::move(best);
    ++MemoReuses;
    if (InspectionCanvas || Dxf) {
        TPlatte reused = bestEntry->rect;
        reused.x = rect.x;
        reused.y = rect.y;
        DrawResult(rect, result, &reused);
        WriteDxf(rect, result);
        InspectionNotice(QStringLiteral("GESPEICHERTES ERGEBNIS:") + fixedText(result.value, 2));
    }
    return true;
}

// ---------------------------------------------------------------------------
// boards

TErgebnis TOptimierung::OptimiseBoardSize(int boardIndex)
{
    TErgebnis result;
    // The search starts from the full remaining quantity of every part, whatever was tried on
    // other boards.
    result.quantities.reserve(Parts.size());
    for (const TTeil& p : Parts)
        result.quantities.push_back(p.quantity);
    const TPlattenEintrag& b = Material.boards[size_t(boardIndex)];
    TPlatte rect;
    // Placements use board coordinates, so the search rectangle starts at the trims.
    rect.x = Material.trimLeft;
    rect.y = Material.trimTop;
    rect.length = b.length - Material.trimLeft - Material.trimRight;
    rect.width = b.width - Material.trimTop - Material.trimBottom;
    // The search state is reset per board, so every board size is searched under the same rules.
    Depth = 0;
    Attempts = 0;
    Accuracy = MaxAccuracy;
    const double partsArea = PartsArea(result.quantities);
    // When the parts need less than half of the trimmed board, accuracy falls to their share of
    // the whole board plus 5 (rounded with RoundHalfAway). For example, parts covering 20% give 25
    // when MaxAccuracy is higher.
    if (Area(rect.length, rect.width) * 0.5 > partsArea) {
        const double boardArea = Area(b.length, b.width);
        const double share = boardArea > 0 ? partsArea / boardArea * 100.0 : 0.0;
        if (Accuracy > share)
            Accuracy = int(::RoundHalfAway(share + 5));
    }
    // TimeBudget is in seconds, while now() gives milliseconds.
    Deadline = now() + qint64(TimeBudget) * 1000;
    return SolveRectangle(rect, result);
}

int TOptimierung::RepeatCount(int stockLeft, TErgebnis& result) const
{
    // Pieces of each part in one copy of the plan; series regions and offcuts do not count.
    std::vector<qint64> perPlan(result.quantities.size(), 0);
    bool any = false;
    for (const TPlatzierung& p : result.placements)
        if (p.part >= 0 && size_t(p.part) < perPlan.size()) {
            perPlan[size_t(p.part)] += qint64(p.nx) * p.ny;
            any = true;
        }
    if (!any)
        return 0;
    // Bounded by the stock left and, for each part in the plan, by how many more copies its
    // remaining quantity allows.
    qint64 repeats = stockLeft;
    for (size_t i = 0; i < perPlan.size(); ++i) {
        if (perPlan[i] <= 0)
            continue;
        const qint64 remaining = result.quantities[i];
        qint64 extra = 0;
        if (OverDeliveryPrz > 0) {
            // For example, 10 left at 20% over-delivery allow 12; with 3 per plan that is 4
            // repeats, or 3 repeats when OverDeliveryPieces is 1.
            extra = ::RoundHalfAway(OverDeliveryPrz * double(remaining) / 100.0);
            if (OverDeliveryPieces > 0)
                extra = std::min<qint64>(extra, OverDeliveryPieces);
        }
        const qint64 allowed = remaining + extra;
        repeats = std::min(repeats, allowed >= 0 ? allowed / perPlan[i] : 0);
    }
    if (repeats <= 0)
        return 0;
    for (size_t i = 0; i < perPlan.size(); ++i)
        if (perPlan[i] > 0)
            result.quantities[i] -= qint32(repeats * perPlan[i]);
    return int(repeats);
}

void TOptimierung::FillSeriesRegions(TErgebnis& result)
{
    // The count is fixed first, so placements appended from nested results are not visited again.
    const size_t n = result.placements.size();
    for (size_t i = 0; i < n; ++i) {
        if (result.placements[i].part != kSeriesPart)
            continue;
        const TPlatzierung region = result.placements[i];
        if (region.length <= 0 || region.width <= 0)
            continue;
        Log(8, QStringLiteral("Optimiere Serienteile"));
        // A separate engine with copied rules and the series parts solves the region as a single
        // board with one in stock.
        TOptimierung nested;
        nested.Options = Options;
        nested.FixedCutMode = FixedCutMode;
        nested.MinRemnantLength = MinRemnantLength;
        nested.MinRemnantWidth = MinRemnantWidth;
        nested.MinRemnantArea = MinRemnantArea;
        nested.RemnantUtilisation = RemnantUtilisation;
        nested.MaxClusterPrz = MaxClusterPrz;
        nested.MinCluster = MinCluster;
        nested.MaxAccuracy = MaxAccuracy;
        nested.AttemptsBeforeNarrowing = AttemptsBeforeNarrowing;
        nested.OverDeliveryPrz = OverDeliveryPrz;
        nested.OverDeliveryPieces = OverDeliveryPieces;
        nested.MaxDepth = MaxDepth;
        nested.TimeBudget = TimeBudget;
        nested.Clock = Clock;
        nested.Notice = Notice;
        nested.ReportError = ReportError;
        nested.Parts = SeriesParts;
        nested.Material.name = Material.name;
        nested.Material.kerf = Material.kerf;
        nested.Material.grain = Material.grain;
        nested.Material.thickness = Material.thickness;
        nested.Material.boards.push_back(TPlattenEintrag{region.length, region.width, 1, 0});
        if (nested.NextBoard(true)) {
            for (TPlatzierung p : nested.Best.placements) {
                p.x += region.x;
                p.y += region.y;
                // Placed series parts become series entries; an offcut left
                // inside the region stays an offcut.
                if (p.part >= 0)
                    p.part = kSeriesPart;
                else if (p.part != kOffcutPart)
                    continue;
                result.placements.push_back(p);
            }
        }
        // Taken after the appends, which may reallocate the list. The region is zeroed rather than
        // erased, so the indexes of the other placements stay the same.
        TPlatzierung& r = result.placements[i];
        r.x = r.y = r.length = r.width = 0;
    }
}

void TOptimierung::AddOffcutsAsRemnants(int planCount, const TErgebnis& result)
{
    for (const TPlatzierung& p : result.placements) {
        if (p.part != kOffcutPart)
            continue;
        // Each offcut becomes a remnant board with one piece per plan copy. Its remnant number is
        // its 1-based position in NewRemnants.
        NewRemnants.push_back(TRestEintrag{planCount, p.length, p.width});
        Material.boards.push_back(TPlattenEintrag{p.length, p.width, planCount, qint32(NewRemnants.size())});
    }
}

bool TOptimierung::NextBoard(bool first)
{
    // Clears all per-board results; consistency errors are reported again for this board.
    Aborted = false;
    Best = TErgebnis();
    Message.clear();
    consistencyReported_ = false;
    if (std::none_of(Parts.begin(), Parts.end(), [](const TTeil& p) { return p.quantity > 0; }))
        return false;   // nothing left to cut
    if (!(Options & OptKeepOrder))
        std::stable_sort(Parts.begin(), Parts.end(), [](const TTeil& a, const TTeil& b) {
            return qint64(a.length) * a.width > qint64(b.length) * b.width;
        });
    RebuildSizeIndex();
    // Set only on the first call. Once remnants fail the threshold it stays off for the following
    // boards.
    if (first)
        RemnantsFirst = (Options & (OptKeepOrder | OptRemnantsFirst)) != 0;

    const QString& mat = Material.name;
    auto remnantName = [&](const TPlattenEintrag& b) {
        return QStringLiteral("Restplatte ") + mat + QStringLiteral(" (R") + QString::number(b.remnantNumber) +
               QStringLiteral(")");
    };
    bool chosen = false;
    bool tried = false;        // a board with stock was tried
    bool placedAny = false;    // some tried board took at least one piece

    // Remnants first while they reach the utilisation threshold.
    if (RemnantsFirst) {
        int bestIdx = -1;
        TErgebnis bestRes;
        for (size_t i = 0; i < Material.boards.size() && !Aborted; ++i) {
            const TPlattenEintrag& b = Material.boards[i];
            // Remnants are the boards with a remnant number; only those in stock are tried.
            if (b.stock <= 0 || b.remnantNumber == 0)
                continue;
            TErgebnis r = OptimiseBoardSize(int(i));
            tried = true;
            placedAny = placedAny || !r.placements.empty();
            if (r.value > 0) {
                Log(1, QStringLiteral("Optimiere ") + remnantName(b) + QStringLiteral(" = ") + fixedText(r.value, 1));
                if (bestIdx < 0 || r.value > bestRes.value) {
                    bestIdx = int(i);
                    bestRes = std::move(r);
                }
            }
        }
        // The best remnant is used only when its value reaches RemnantUtilisation; otherwise
        // remnants-first ends and stock boards are tried.
        if (bestIdx < 0 || bestRes.value <= 0 || bestRes.value < RemnantUtilisation) {
            RemnantsFirst = false;
        } else {
            chosen = true;
            ChosenBoard = bestIdx;
            Best = std::move(bestRes);
            Log(3, remnantName(Material.boards[size_t(bestIdx)]) + QStringLiteral(" wird verwendet"));
        }
    }

    if (!chosen) {
        int bestIdx = -1;
        TErgebnis bestRes;
        for (size_t i = 0; i < Material.boards.size() && !Aborted; ++i) {
            const TPlattenEintrag& b = Material.boards[i];
            if (b.stock <= 0 || b.remnantNumber != 0)
                continue;
            TErgebnis r = OptimiseBoardSize(int(i));
            tried = true;
            if (!r.placements.empty()) {
                placedAny = true;
                Log(4, QStringLiteral("Optimiere Platte ") + mat + QStringLiteral(" [Größe ") + QString::number(i + 1) +
                           QStringLiteral("] = ") + fixedText(r.value, 1));
            }
            // A board that places every remaining piece gets 100 added, so it beats any board
            // whose value is less than 100 higher.
            if (r.value > 0 && PlacesAll(r))
                r.value += 100;
            if (r.value > 0 && (bestIdx < 0 || r.value > bestRes.value)) {
                bestIdx = int(i);
                bestRes = std::move(r);
            }
        }
        if (bestIdx >= 0) {
            chosen = true;
            ChosenBoard = bestIdx;
            Best = std::move(bestRes);
            bool remnantTaken = false;
            if (PlacesAll(Best)) {
                // A remnant that also takes every remaining piece is used instead.
                int remIdx = -1;
                TErgebnis remRes;
                for (size_t i = 0; i < Material.boards.size() && !Aborted; ++i) {
                    const TPlattenEintrag& b = Material.boards[i];
                    if (b.stock <= 0 || b.remnantNumber == 0)
                        continue;
                    TErgebnis r = OptimiseBoardSize(int(i));
                    // A remnant that cannot take all remaining pieces gets value 0, which excludes
                    // it.
                    if (!PlacesAll(r)) {
                        Log(2, QStringLiteral("Optimiere ") + remnantName(b) + QStringLiteral(" = ") +
                                   fixedText(r.value, 1) + QStringLiteral(" (Restplatte zu klein)"));
                        r.value = 0;
                    }
                    if (r.value > 0 && (remIdx < 0 || r.value > remRes.value)) {
                        remIdx = int(i);
                        remRes = std::move(r);
                    }
                }
                if (remIdx >= 0) {
                    ChosenBoard = remIdx;
                    Best = std::move(remRes);
                    remnantTaken = true;
                    Log(5, remnantName(Material.boards[size_t(remIdx)]) + QStringLiteral(" wird verwendet"));
                }
            }
            if (!remnantTaken)
                Log(6, QStringLiteral("Platte ") + mat + QStringLiteral(" [Größe ") + QString::number(ChosenBoard + 1) +
                           QStringLiteral("] wird verwendet"));
        }
    }

    if (chosen) {
        if (!SeriesParts.empty())
            FillSeriesRegions(Best);
        // The chosen board loses one piece of stock for this plan, then one per repeat.
        TPlattenEintrag& b = Material.boards[size_t(ChosenBoard)];
        b.stock -= 1;
        const int repeats = RepeatCount(b.stock, Best);
        b.stock -= repeats;
        for (size_t i = 0; i < Parts.size() && i < Best.quantities.size(); ++i)
            Parts[i].quantity = std::max<qint32>(Best.quantities[i], 0);
        // The number of identical copies of this plan.
        PlanCount = repeats + 1;
        if (Options & (OptKeepOrder | OptRemnantsFirst))
            AddOffcutsAsRemnants(PlanCount, Best);
    } else {
        PlanCount = 0;
        if (Aborted) {
            Message = QStringLiteral("Abbruch durch den Benutzer");
        } else if (tried && !placedAny) {
            // No board with stock took a single piece: every part still to
            // cut is too large for the boards, and its pieces are in no plan.
            QStringList lines;
            for (const TTeil& p : Parts) {
                if (p.quantity <= 0)
                    continue;
                lines << QStringLiteral("Zeile %1: Teil zu groß (%2 x %3); %4 in keinem Plan.")
                             .arg(p.row)
                             .arg(mmText(p.length), mmText(p.width == 1 ? 0 : p.width),
                                  p.quantity == 1 ? QStringLiteral("das Stück ist")
                                                  : QStringLiteral("die %1 Stück sind").arg(p.quantity));
            }
            Message = lines.join(QStringLiteral("\r\n"));
        } else {
            TMengenliste q;
            for (const TTeil& p : Parts)
                q.push_back(std::max<qint32>(p.quantity, 0));
            // Otherwise, including when no board had stock, the message reports the stock shortage
            // with the area still missing; nothing is said when that area is zero.
            if (PartsArea(q) > 0)
                Message = QStringLiteral("Zu wenig Bestand für Material: ") + mat +
                          QStringLiteral("\r\nEs fehlen noch ") + QString::number(::RoundHalfAway(PartsArea(q))) +
                          QStringLiteral(" m²");
        }
        if (!Message.isEmpty())
            Log(7, QStringLiteral("FEHLER:") + Message);
    }
    Log(0, QStringLiteral("_"));
    return chosen;
}

// ---------------------------------------------------------------------------
// step log and inspection

void TOptimierung::Log(int level, const QString& text)
{
    if (!StepLog)
        return;
    // "_" draws a 58-character separator. Level 0 or below writes plain text. Other levels get a
    // two-digit prefix, such as "04 ".
    if (text == QLatin1String("_"))
        StepLog->append(QString(58, QLatin1Char('_')));
    else if (level <= 0)
        StepLog->append(text);
    else
        StepLog->append(QString::asprintf("%2.2d", level) + QLatin1Char(' ') + text);
}

void TOptimierung::LogTry(const TErgebnis& candidate, double currentValue)
{
    QString line;
    // One entry per piece, cluster pieces repeated, with "<" after turned ones; offcuts and series
    // regions are skipped. The caller checks StepLog.
    for (const TPlatzierung& p : candidate.placements) {
        if (p.part < 0)
            continue;
        for (int i = 0; i < p.nx * p.ny; ++i) {
            line += QString::number(p.part);
            line += p.turned ? QStringLiteral("< ") : QStringLiteral(" ");
        }
    }
    line += QStringLiteral(" ERG:") + fixedText(currentValue, 1);
    StepLog->append(line);
}

void TOptimierung::InspectionNotice(const QString& text)
{
    // The running number is appended after a line break as "#n".
    const int number = ++g_inspectionNumber;
    if (Notice)
        Notice(text + QLatin1Char('\n') + QLatin1Char('#') + QString::number(number));
}

void TOptimierung::DrawResult(const TPlatte& rect, const TErgebnis& result, const TPlatte* reused)
{
    if (!InspectionCanvas || InspectionCanvas->isNull())
        return;
    QImage& img = *InspectionCanvas;
    QPainter pt(&img);
    pt.fillRect(img.rect(), Qt::white);
    // The drawing spans from the board origin to the rectangle's far corner, so earlier parts of
    // the board keep their places.
    const double extL = double(rect.x) + rect.length, extW = double(rect.y) + rect.width;
    if (extL <= 0 || extW <= 0)
        return;
    // Leaves a 10-pixel margin on each side. For example, a 820 x 420 image and an extent of 8000
    // x 4000 give min(0.1, 0.1) = 0.1.
    const double scale = std::min((img.width() - 20) / extL, (img.height() - 20) / extW);
    InspectionScale = scale;
    auto toRect = [&](double x, double y, double l, double w) {
        return QRectF(10 + x * scale, 10 + y * scale, l * scale, w * scale);
    };
    pt.setPen(QPen(Qt::black));
    pt.setBrush(Qt::white);
    pt.drawRect(toRect(0, 0, extL, extW));
    const qint32 k = Material.kerf;
    for (const TPlatzierung& p : result.placements) {
        // Offcuts and series regions are grey; pieces are green, labelled with their text or row
        // number.
        if (p.part < 0) {
            pt.setBrush(QColor(192, 192, 192));
            pt.drawRect(toRect(p.x, p.y, p.length, p.width));
            continue;
        }
        const TTeil& part = Parts[size_t(p.part)];
        const QString label = (part.text.isEmpty() ? QString::number(part.row) : part.text) +
                              (p.turned ? QStringLiteral("<") : QString());
        for (int ix = 0; ix < p.nx; ++ix)
            for (int iy = 0; iy < p.ny; ++iy) {
                const QRectF r = toRect(p.x + ix * (p.length + k), p.y + iy * (p.width + k), p.length, p.width);
                pt.setPen(QPen(Qt::black));
                pt.setBrush(QColor(0, 255, 0));
                pt.drawRect(r);
                pt.drawText(r, Qt::AlignCenter, label);
            }
        // The strip cut is drawn in red from the cluster's edge along its stripSize.
        if (p.stripSize > 0) {
            pt.setPen(QPen(Qt::red, 2));
            const double bl = p.nx * p.length + (p.nx - 1) * k, bw = p.ny * p.width + (p.ny - 1) * k;
            if (p.stripVertical)
                pt.drawLine(QPointF(10 + (p.x + bl) * scale, 10 + p.y * scale),
                            QPointF(10 + (p.x + bl) * scale, 10 + (p.y + p.stripSize) * scale));
            else
                pt.drawLine(QPointF(10 + p.x * scale, 10 + (p.y + bw) * scale),
                            QPointF(10 + (p.x + p.stripSize) * scale, 10 + (p.y + bw) * scale));
        }
    }
    // A reused memo area is outlined in cyan and crossed.
    if (reused) {
        pt.setPen(QPen(QColor(0, 255, 255), 3));
        pt.setBrush(Qt::NoBrush);
        const QRectF r = toRect(reused->x, reused->y, reused->length, reused->width);
        pt.drawRect(r);
        pt.drawLine(r.topLeft(), r.bottomRight());
        pt.drawLine(r.topRight(), r.bottomLeft());
    }
}

void TOptimierung::WriteDxf(const TPlatte& rect, const TErgebnis& result)
{
    if (!Dxf) {
        Log(0, QStringLiteral("DXF-Ausgabe nicht verfügbar"));
        return;
    }
    // DXF x along the board width (plus the offset), y along the board length.
    auto rectMm = [&](double x, double y, double l, double w) {
        // Tenths become millimetres; DxfOffset shifts only the DXF x axis.
        Dxf->Rectangle(y / 10.0 + DxfOffset, x / 10.0, (y + w) / 10.0 + DxfOffset, (x + l) / 10.0);
    };
    Dxf->SetColor(QColor(Qt::blue));
    rectMm(0, 0, double(rect.x) + rect.length, double(rect.y) + rect.width);
    const qint32 k = Material.kerf;
    for (const TPlatzierung& p : result.placements) {
        if (p.part < 0) {
            Dxf->SetColor(QColor(0, 0, 0));   // the value 0
            rectMm(p.x, p.y, p.length, p.width);
            continue;
        }
        const TTeil& part = Parts[size_t(p.part)];
        const QString label = (part.text.isEmpty() ? QString::number(part.row) : part.text) +
                              (p.turned ? QStringLiteral("<") : QString());
        for (int ix = 0; ix < p.nx; ++ix)
            for (int iy = 0; iy < p.ny; ++iy) {
                const double px = p.x + ix * (p.length + k), py = p.y + iy * (p.width + k);
                Dxf->SetColor(QColor(0, 0, 0));   // the value 0
                rectMm(px, py, p.length, p.width);
                Dxf->Text(label, 200, px / 10.0, py / 10.0 + DxfOffset);
            }
        // The strip cut is written in red as a line, matching the drawing.
        if (p.stripSize > 0) {
            Dxf->SetColor(QColor(Qt::red));
            const double bl = p.nx * p.length + (p.nx - 1) * k, bw = p.ny * p.width + (p.ny - 1) * k;
            if (p.stripVertical)
                Dxf->Line(p.y / 10.0 + DxfOffset, (p.x + bl) / 10.0, (p.y + p.stripSize) / 10.0 + DxfOffset,
                          (p.x + bl) / 10.0);
            else
                Dxf->Line((p.y + bw) / 10.0 + DxfOffset, p.x / 10.0, (p.y + bw) / 10.0 + DxfOffset,
                          (p.x + p.stripSize) / 10.0);
        }
    }
}

} // namespace optneu
