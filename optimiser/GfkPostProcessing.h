#pragma once
// Post-processing of a finished plan in GFK mode (materials cut on a raster,
// such as gratings): pieces are pushed to the far board edges where nothing
// blocks them, and the plan's offcuts are rebuilt from the free space left.
//
// Positions of plan entries are measured inside the trims, so pushing and the
// free space use the trimmed board. Offcuts are rebuilt so that they never
// overlap each other, a piece or a series region: every free rectangle a piece
// intersects is split, not only the one holding the piece's corner.

#include "optimiser/ClassicTypes.h"

#include <functional>
#include <vector>

namespace classic {

class ClassicEngine;

struct GfkBox {
    int entry = -1;              // plan entry
    int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    bool fixed = false;          // series region (its length x width): blocks, never moves
};

struct GfkFreeRect {
    int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    bool removed() const { return x1 == -1 && x2 == -1 && y1 == -1 && y2 == -1; }
};

class GfkPostProcessor {
public:
    // Extent of an entry along x and y (pieces, or a series region).
    using ExtentFn = std::function<void(const TPlanEntryRec& entry, int32_t& alongX, int32_t& alongY)>;
    // Whether a free rectangle (length, width) is kept as an offcut.
    using QualifiesFn = std::function<bool(int32_t length, int32_t width)>;

    // length, width: the trimmed board the entries are placed in.
    GfkPostProcessor(int32_t length, int32_t width, int32_t kerf, ExtentFn extent, QualifiesFn qualifies);

    void GfkPostProcess(TPlanRec& plan);

    void AddPieceBox(int entry, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool fixed = false);
    void PushBoxRight(TPlanRec& plan, int box);
    void PushBoxUp(TPlanRec& plan, int box);

    void RebuildOffcuts(TPlanRec& plan);
    void CutFreeRectAroundPiece(const TPlanRec& plan, int entry);
    int FindFreeRectAt(int32_t x, int32_t y) const;
    // Splits free rectangle `index` around the occupied area (x, y, a, b).
    void SplitFreeRect(int index, int32_t x, int32_t y, int32_t a, int32_t b, bool stripAlongY);
    void AddFreePiece(GfkFreeRect piece, int index);
    // Drops offcut entries; parts and series regions keep their order.
    static void KeepPartEntries(TPlanRec& plan);
    void AddOffcutEntry(TPlanRec& plan, const GfkFreeRect& r);

    std::vector<GfkBox> boxes;
    std::vector<GfkFreeRect> freeList;

private:
    int32_t length_, width_, kerf_;
    ExtentFn extent_;
    QualifiesFn qualifies_;
};

// The post-processing of one plan of the engine's current material: piece
// sizes from the engine's part table, the plan's trimmed board, the
// material's kerf and remnant rules (the material taken as not turnable).
void GfkPostProcess(ClassicEngine& engine, TPlanRec& plan);

} // namespace classic
