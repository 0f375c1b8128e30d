/*
 * Tidies a plan after the classic engine has placed its pieces. Each movable piece is pushed to
 * the far end of the length, and then of the width, when nothing else lies beyond it in its rows
 * or columns. Then the free space is rebuilt: one rectangle the size of the board is split around
 * every piece, the old offcut entries (part type 0) are dropped, and the leftover rectangles that
 * qualify as remnants are appended as new offcut entries. The boxes and the free list are kept in
 * the processor only for the length of one run.
 */
#include "optimiser/GfkPostProcessing.h"

#include "platform/LibText.h"
#include "optimiser/ClassicEngine.h"
#include "optimiser/ClassicHooks.h"

#include <algorithm>
#include <utility>

namespace classic {

GfkPostProcessor::GfkPostProcessor(int32_t length, int32_t width, int32_t kerf, ExtentFn extent, QualifiesFn qualifies)
    : length_(length), width_(width), kerf_(kerf), extent_(std::move(extent)), qualifies_(std::move(qualifies))
{
}

void GfkPostProcessor::GfkPostProcess(TPlanRec& plan)
{
    boxes.clear();
    // Offcuts are not boxed. A negative part type gives a fixed box, which blocks others but never
    // moves.
    for (int i = 0; i < plan.count; ++i) {
        const TPlanEntryRec& e = plan.entries[i];
        if (e.partType == 0)
            continue;
        int32_t a = 0, b = 0;
        extent_(e, a, b);
        AddPieceBox(i, e.x, e.y, e.x + a, e.y + b, e.partType < 0);
    }
    // Only boxes away from the origin edge move. Both passes go in plan order and move the boxes
    // themselves, so a box pushed earlier can block or free later ones.
    for (int k = 0; k < int(boxes.size()); ++k)
        if (!boxes[k].fixed && boxes[k].x1 > 0)
            PushBoxRight(plan, k);
    for (int k = 0; k < int(boxes.size()); ++k)
        if (!boxes[k].fixed && boxes[k].y1 > 0)
            PushBoxUp(plan, k);
    RebuildOffcuts(plan);
}

void GfkPostProcessor::AddPieceBox(int entry, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool fixed)
{
    boxes.push_back(GfkBox{entry, x1, x2, y1, y2, fixed});
}

void GfkPostProcessor::PushBoxRight(TPlanRec& plan, int box)
{
    GfkBox& b = boxes[box];
    // Any other box reaching past b's left end (o.x2 > b.x1) that shares b's rows blocks the move
    // altogether.
    for (int k = 0; k < int(boxes.size()); ++k) {
        const GfkBox& o = boxes[k];
        if (k == box || b.x1 >= o.x2)
            continue;
        if (RangesOverlap(false, b.y1, b.y2, o.y1, o.y2, 0))
            return;
    }
    // With length 2000 and a box at 500..900, d is 1100 and the box ends at 1600..2000, flush with
    // the edge and with no kerf.
    const int32_t d = length_ - b.x2;
    if (d <= 0)
        return; // already at (or beyond) the far edge: never pulled back onto others
    b.x1 += d;
    b.x2 += d;
    // Only x changes in the plan entry. The box moves as well, so later checks see the new place.
    plan.entries[b.entry].x = b.x1;
}

void GfkPostProcessor::PushBoxUp(TPlanRec& plan, int box)
{
    GfkBox& b = boxes[box];
    for (int k = 0; k < int(boxes.size()); ++k) {
        const GfkBox& o = boxes[k];
        if (k == box || b.y1 >= o.y2)
            continue;
        if (RangesOverlap(false, b.x1, b.x2, o.x1, o.x2, 0))
            return;
    }
    const int32_t d = width_ - b.y2;
    if (d <= 0)
        return;
    b.y1 += d;
    b.y2 += d;
    plan.entries[b.entry].y = b.y1;
}

void GfkPostProcessor::RebuildOffcuts(TPlanRec& plan)
{
    freeList.clear();
    // Offcuts are rebuilt from scratch in trimmed board coordinates, 0 to length_ and 0 to width_.
    freeList.push_back(GfkFreeRect{0, length_, 0, width_});
    for (int i = 0; i < plan.count; ++i)
        if (plan.entries[i].partType != 0)
            CutFreeRectAroundPiece(plan, i);
    KeepPartEntries(plan);
    for (const GfkFreeRect& r : freeList)
        if (!r.removed())
            AddOffcutEntry(plan, r);
}

void GfkPostProcessor::CutFreeRectAroundPiece(const TPlanRec& plan, int entry)
{
    const TPlanEntryRec& e = plan.entries[entry];
    int32_t a = 0, b = 0;
    extent_(e, a, b);
    // The rectangle holding the piece's reference corner is split as before;
    // so is every other rectangle the piece covers in part.
    const int32_t px = e.stripAlongY ? e.x + a : e.x;
    const int32_t py = e.stripAlongY ? e.y : e.y + b;
    // Indices are gathered before any split, because splitting appends to freeList. Rectangles
    // added here are not split again for this piece.
    std::vector<int> hit;
    const int first = FindFreeRectAt(px, py);
    if (first >= 0)
        hit.push_back(first);
    for (int k = 0; k < int(freeList.size()); ++k) {
        const GfkFreeRect& f = freeList[k];
        if (k == first || f.removed())
            continue;
        // The overlap test is strict, so a rectangle that only touches the piece's edge is not
        // split.
        if (std::max(f.x1, e.x) < std::min(f.x2, e.x + a) && std::max(f.y1, e.y) < std::min(f.y2, e.y + b))
            hit.push_back(k);
    }
    for (int k : hit)
        SplitFreeRect(k, e.x, e.y, a, b, e.stripAlongY);
}

int GfkPostProcessor::FindFreeRectAt(int32_t x, int32_t y) const
{
    // Bounds are inclusive, so a point on a shared edge goes to the earlier rectangle.
    for (int k = 0; k < int(freeList.size()); ++k) {
        const GfkFreeRect& f = freeList[k];
        if (!f.removed() && f.x1 <= x && x <= f.x2 && f.y1 <= y && y <= f.y2)
            return k;
    }
    return -1;
}

void GfkPostProcessor::SplitFreeRect(int index, int32_t x, int32_t y, int32_t a, int32_t b, bool stripAlongY)
{
    // A copy, because the slot is overwritten below and push_back may reallocate the vector.
    const GfkFreeRect f = freeList[index];
    const int32_t k = kerf_;
    GfkFreeRect p[4] = {f, f, f, f};
    // For a strip along y, the right and left pieces keep the full height and the upper and lower
    // ones only the piece's columns. Otherwise the upper and lower pieces keep the full width. For
    // example, f 0..2000 × 0..1000, a piece at (0,0) of 500 × 300 and kerf 4 give 0..2000 ×
    // 304..1000 and 504..2000 × 0..300. The lower and left pieces get no height or width and are
    // dropped.
    if (stripAlongY) {
        p[0].x1 = x + a + k;                              // right of the piece
        p[1].x1 = x, p[1].x2 = x + a, p[1].y1 = y + b + k; // above, within its columns
        p[2].x2 = x - k;                                  // left of the piece
        p[3].x1 = x, p[3].x2 = x + a, p[3].y2 = y;        // below, within its columns
    } else {
        p[0].y1 = y + b + k;                              // above the piece
        p[1].x1 = x + a + k, p[1].y1 = y, p[1].y2 = y + b; // right, within its rows
        p[2].y2 = y - k;                                  // below the piece
        p[3].x2 = x, p[3].y1 = y, p[3].y2 = y + b;        // left, within its rows
    }
    // The slot is marked with -1 coordinates rather than erased, so the indices held by the caller
    // stay valid.
    freeList[index] = GfkFreeRect{-1, -1, -1, -1};
    for (GfkFreeRect& piece : p) {
        piece.x1 = std::max(piece.x1, f.x1);
        piece.y1 = std::max(piece.y1, f.y1);
        piece.x2 = std::min(piece.x2, f.x2);
        piece.y2 = std::min(piece.y2, f.y2);
        AddFreePiece(piece, index);
    }
}

void GfkPostProcessor::AddFreePiece(GfkFreeRect piece, int index)
{
    (void)index;
    // Strips no wider or no higher than the kerf are no free space.
    if (piece.x2 - piece.x1 > kerf_ && piece.y2 - piece.y1 > kerf_)
        freeList.push_back(piece);
}

void GfkPostProcessor::KeepPartEntries(TPlanRec& plan)
{
    // Compacts the part entries in place and keeps their order, which drops every old offcut
    // entry.
    int n = 0;
    for (int i = 0; i < plan.count; ++i)
        if (plan.entries[i].partType != 0)
            plan.entries[n++] = plan.entries[i];
    plan.count = n;
}

void GfkPostProcessor::AddOffcutEntry(TPlanRec& plan, const GfkFreeRect& r)
{
    const int32_t l = r.x2 - r.x1, w = r.y2 - r.y1;
    // Offcuts that do not qualify are skipped, and once the entries array is full every further
    // rectangle is dropped.
    if (!qualifies_(l, w) || plan.count >= int(plan.entries.size()))
        return;
    TPlanEntryRec e;
    e.x = r.x1;
    e.y = r.y1;
    e.partType = 0;
    e.length = l;
    e.width = w;
    plan.entries[plan.count++] = e;
}

void GfkPostProcess(ClassicEngine& engine, TPlanRec& plan)
{
    const int32_t kerf = engine.rec.kerf;
    int32_t length = plan.boardLength, width = plan.boardWidth;
    // Sums in 64 bits. The trims are only taken off when their sum is positive and smaller than
    // the board's size.
    const int64_t lr = int64_t(plan.trims[Left]) + plan.trims[Right];
    const int64_t tb = int64_t(plan.trims[Top]) + plan.trims[Bottom];
    if (lr > 0 && lr < length)
        length -= int32_t(lr);
    if (tb > 0 && tb < width)
        width -= int32_t(tb);
    auto extent = [&engine, kerf](const TPlanEntryRec& e, int32_t& alongX, int32_t& alongY) {
        int32_t l = e.length, w = e.width;
        if (e.partType > 0 && e.partType < int(engine.partTypes.size())) {
            l = engine.partTypes[e.partType].length;
            w = engine.partTypes[e.partType].width;
            if (e.turned)
                std::swap(l, w);
        }
        // A block of nx × ny pieces with kerfs between them: l 500, nx 3 and kerf 4 give 1508
        // along x. Entries with no part type in the table keep their own size.
        alongX = e.partType > 0 ? int32_t(int64_t(l) * e.nx + int64_t(kerf) * (e.nx - 1)) : l;
        alongY = e.partType > 0 ? int32_t(int64_t(w) * e.ny + int64_t(kerf) * (e.ny - 1)) : w;
    };
    auto qualifies = [&engine](int32_t l, int32_t w) { return engine.QualifiesAsRemnant(l, w, false); };
    GfkPostProcessor(length, width, kerf, extent, qualifies).GfkPostProcess(plan);
}

void ClassicConstraints::gfkPostProcess(ClassicEngine& engine, TPlanRec& plan)
{
    GfkPostProcess(engine, plan);
}

} // namespace classic
