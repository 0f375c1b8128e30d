/*
 * Tests the post-processing of one plan in gfk mode. On each axis where a piece is not at zero,
 * the piece is pushed to the far edge of the board unless a piece or series region in its way
 * blocks it. The free rectangles left over are then appended as offcut entries with partType 0.
 * Parts keep partType 1, and series regions (partType -1) neither move nor get covered. Table
 * cases fix single moves, a seeded random run checks that nothing leaves the board or overlaps,
 * and a full material run checks that the written plans stay inside the trims.
 */
#include "ClassicFixture.h"

#include "platform/LibText.h"
#include "optimiser/GfkPostProcessing.h"
#include "optimiser/ClassicMaterialRun.h"
#include "workspace/ResultLine.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace classic;

namespace {

// A board of 10000 by 5000 with a kerf of 40, in plan units.
constexpr int32_t L = 10000, W = 5000, Kerf = 40;

// Entries carry their piece size in length/width for these tests.
void extentOf(const TPlanEntryRec& e, int32_t& a, int32_t& b)
{
    // A turned entry swaps the two sizes, so the processor sees the extent the piece actually
    // takes on the board.
    a = e.turned ? e.width : e.length;
    b = e.turned ? e.length : e.width;
}

// By default every offcut size qualifies, so only the geometry decides which strips are kept.
GfkPostProcessor processor(std::function<bool(int32_t, int32_t)> qualifies = [](int32_t, int32_t) { return true; })
{
    return GfkPostProcessor(L, W, Kerf, extentOf, std::move(qualifies));
}

void addPiece(TPlanRec& plan, int32_t x, int32_t y, int32_t a, int32_t b, bool stripAlongY = false)
{
    TPlanEntryRec& e = plan.entries[plan.count++];
    // Resetting the entry first clears every field these tests don't set.
    e = TPlanEntryRec();
    e.partType = 1;
    e.x = x, e.y = y, e.length = a, e.width = b;
    e.stripAlongY = stripAlongY;
}

struct Box { int32_t x, y, dx, dy; };

bool overlap(const Box& p, const Box& q)
{
    // The comparisons are strict, so boxes that only share an edge do not overlap: [0,1000) and
    // [1000,2000) give 1000 < 1000, which is false.
    return std::max(p.x, q.x) < std::min(p.x + p.dx, q.x + q.dx) && std::max(p.y, q.y) < std::min(p.y + p.dy, q.y + q.dy);
}

} // namespace

TEST(GfkPost, PushTable)
{
    struct Piece { int32_t x, y, a, b; };
    struct Case { const char* name; std::vector<Piece> in; std::vector<std::pair<int32_t, int32_t>> out; };
    const Case cases[] = {
        {"corner piece stays", {{0, 0, 1000, 800}}, {{0, 0}}},
        {"free piece to the far corner", {{500, 300, 1000, 800}}, {{L - 1000, W - 800}}},
        {"x at zero: pushed only up", {{0, 300, 1000, 800}}, {{0, W - 800}}},
        {"y at zero: pushed only right", {{500, 0, 1000, 800}}, {{L - 1000, 0}}},
        // Same band, the left one at x = 0: only the right one moves along x.
        {"band", {{0, 0, 1000, 800}, {1040, 0, 1000, 800}}, {{0, 0}, {L - 1000, 0}}},
        // A piece to the right in a touching band blocks.
        {"touching band blocks", {{500, 0, 1000, 800}, {2000, 800, 1000, 800}}, {{500, 0}, {L - 1000, W - 800}}},
    };
    // Each case builds a fresh plan and checks only the positions of the given pieces, not the
    // offcuts appended after them.
    for (const Case& c : cases) {
        TPlanRec plan;
        for (const Piece& p : c.in)
            addPiece(plan, p.x, p.y, p.a, p.b);
        processor().GfkPostProcess(plan);
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(plan.entries[i].x, c.out[i].first) << c.name << " piece " << i;
            EXPECT_EQ(plan.entries[i].y, c.out[i].second) << c.name << " piece " << i;
        }
    }
}

TEST(GfkPost, FreeRectanglesAroundOnePiece)
{
    // A piece at the far corner (strip direction clear): above nothing, below a
    // full-length strip, left of it within its rows a strip up to the piece.
    TPlanRec plan;
    // At the far corner the piece cannot move, so the offcuts depend only on its position.
    addPiece(plan, L - 1000, W - 800, 1000, 800);
    GfkPostProcessor p = processor();
    p.GfkPostProcess(plan);
    ASSERT_EQ(plan.count, 3);
    EXPECT_EQ(plan.entries[0].partType, 1);
    const TPlanEntryRec& below = plan.entries[1];
    // The strip below spans the full length and stops one kerf short of the piece: 5000 - 800 - 40
    // = 4160.
    EXPECT_EQ((std::vector<int32_t>{below.partType, below.x, below.y, below.length, below.width}),
              (std::vector<int32_t>{0, 0, 0, L, W - 800 - Kerf}));
    const TPlanEntryRec& left = plan.entries[2];
    // The strip to the left shares the piece's rows, 800 high from y 4200, and runs 9000 up to the
    // piece's x.
    EXPECT_EQ((std::vector<int32_t>{left.x, left.y, left.length, left.width}), (std::vector<int32_t>{0, W - 800, L - 1000, 800}));

    // Strips no wider than the kerf are dropped; offcuts that do not qualify are not kept.
    TPlanRec thin;
    // 10000 - 9960 leaves exactly one kerf beside the piece, and 5000 - 4200 - 40 leaves 760 above
    // it, below the 2000 that the rule requires.
    addPiece(thin, 0, 0, L - Kerf, W - 800);
    processor([](int32_t l, int32_t w) { return l >= 2000 && w >= 2000; }).GfkPostProcess(thin);
    ASSERT_EQ(thin.count, 1); // the 760-high strip above fails the remnant rule, the strip beside is kerf-thin
}

TEST(GfkPost, OffcutsNeverOverlapPiecesOrEachOther)
{
    // Random guillotine-like layouts: rows of pieces with kerf gaps, some
    // strips along y; after the post-processing every piece lies on the board,
    // no two pieces overlap, and no offcut overlaps a piece or another offcut.
    QRandomGenerator rng(12);
    for (int round = 0; round < 300; ++round) {
        TPlanRec plan;
        // Rows start at 0, 100 or 200 and stop once the next row's height would pass the board
        // width, with at most 40 pieces per plan.
        int32_t y = int32_t(rng.bounded(3)) * 100;
        while (plan.count < 40) {
            const int32_t h = 300 + int32_t(rng.bounded(1200));
            if (y + h > W)
                break;
            int32_t x = int32_t(rng.bounded(4)) * 150;
            while (plan.count < 40) {
                const int32_t a = 300 + int32_t(rng.bounded(2500));
                // A piece is either as high as its row or up to 199 shorter, so rows have ragged
                // tops.
                const int32_t b = h - int32_t(rng.bounded(2)) * int32_t(rng.bounded(200));
                if (x + a > L)
                    break;
                addPiece(plan, x, y, a, b, rng.bounded(2) == 1);
                // The gap between pieces is one kerf plus 0, 200 or 400, which leaves room to
                // push.
                x += a + Kerf + int32_t(rng.bounded(3)) * 200;
            }
            y += h + Kerf + int32_t(rng.bounded(2)) * 300;
        }
        const int pieces = plan.count;
        processor().GfkPostProcess(plan);
        std::vector<Box> parts, offcuts;
        for (int i = 0; i < plan.count; ++i) {
            const TPlanEntryRec& e = plan.entries[i];
            // Length and width are used as they stand, because no entry here is turned.
            const Box bx{e.x, e.y, e.length, e.width};
            ASSERT_GE(e.x, 0);
            ASSERT_GE(e.y, 0);
            ASSERT_LE(e.x + e.length, L) << "round " << round;
            ASSERT_LE(e.y + e.width, W) << "round " << round;
            (e.partType > 0 ? parts : offcuts).push_back(bx);
        }
        // The part count is unchanged, so the added entries are all offcuts.
        ASSERT_EQ(int(parts.size()), pieces);
        for (size_t i = 0; i < parts.size(); ++i)
            for (size_t j = i + 1; j < parts.size(); ++j)
                ASSERT_FALSE(overlap(parts[i], parts[j])) << "round " << round;
        for (size_t i = 0; i < offcuts.size(); ++i) {
            for (const Box& p : parts)
                ASSERT_FALSE(overlap(offcuts[i], p)) << "round " << round;
            for (size_t j = i + 1; j < offcuts.size(); ++j)
                ASSERT_FALSE(overlap(offcuts[i], offcuts[j])) << "round " << round;
        }
    }
}

TEST(GfkPost, SeriesRegionsStayAndBlock)
{
    TPlanRec plan;
    // The piece at x 500 would move right, but the series region at 3000 lies in its band.
    addPiece(plan, 500, 0, 1000, 800);
    TPlanEntryRec& s = plan.entries[plan.count++];
    s = TPlanEntryRec();
    s.partType = -1;
    s.x = 3000, s.y = 0, s.length = 2000, s.width = 1000;
    processor().GfkPostProcess(plan);
    EXPECT_EQ(plan.entries[0].x, 500); // blocked by the region to its right
    EXPECT_EQ(plan.entries[1].partType, -1);
    EXPECT_EQ(plan.entries[1].x, 3000);
    // Entries from index 2 on are offcuts, and none may cover the region.
    for (int i = 2; i < plan.count; ++i)
        EXPECT_FALSE(overlap(Box{plan.entries[i].x, plan.entries[i].y, plan.entries[i].length, plan.entries[i].width},
                             Box{3000, 0, 2000, 1000}));
}

TEST(GfkPost, GfkPlanStaysInsideTheTrimsWithNonOverlappingOffcutLines)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    // Board fields: 1 material, 2 length 2000, 3 width 1000, 4 thickness 30, 5 trim 20, 6 kerf 4,
    // 7 grain N, 15 stock 5.
    md.boards.append(PlainMasterData::record({{1, "GITTER"}, {2, "2000"}, {3, "1000"}, {4, "30"}, {5, "20"}, {6, "4"},
                                              {7, "N"}, {15, "5"}, {97, "50"}, {98, "50"}}));
    cutsize::PlainOrderRows order;
    classictest::addPart(order, "A", 3, "GITTER", "430", "270");
    classictest::addPart(order, "B", 2, "GITTER", "610", "330");
    RunSettings s = classictest::defaults();
    s.gfkMode = true;
    FixedClockServices sv;
    const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "GITTER");
    ASSERT_TRUE(r.ok);
    const resultline::ParsedResult parsed = resultline::parseResult(r.lines);
    ASSERT_FALSE(parsed.plans.isEmpty());
    bool pushed = false;
    for (const resultline::PlanView& p : parsed.plans) {
        // Positions in the plan are relative to the trimmed board, so the usable size on each axis
        // is the board size less both trims.
        const qint64 innerL = p.header.length - p.header.trimLeft() - p.header.trimRight();
        const qint64 innerW = p.header.width - p.header.trimTop() - p.header.trimBottom();
        EXPECT_GT(p.header.trimLeft() + p.header.trimRight(), 0);
        std::vector<Box> parts, offcuts;
        for (const resultline::BlockRecord& t : p.parts) {
            const qint64 a = t.turned ? t.width : t.length, b = t.turned ? t.length : t.width;
            // A block of nx by ny pieces has nx - 1 kerfs between its pieces along x; for example,
            // 3 pieces of 100 with kerf 4 span 308.
            const qint64 dx = a * t.nx + p.header.kerf * (t.nx - 1), dy = b * t.ny + p.header.kerf * (t.ny - 1);
            EXPECT_GE(t.x, 0);
            EXPECT_GE(t.y, 0);
            EXPECT_LE(t.x + dx, innerL);
            EXPECT_LE(t.y + dy, innerW);
            // Records whether some block ends exactly at the far edge of the trimmed board, which
            // is what pushing produces.
            pushed = pushed || t.x + dx == innerL || t.y + dy == innerW;
            parts.push_back(Box{int32_t(t.x), int32_t(t.y), int32_t(dx), int32_t(dy)});
        }
        for (const resultline::BlockRecord& o : p.offcuts) {
            EXPECT_LE(o.x + o.length, innerL);
            EXPECT_LE(o.y + o.width, innerW);
            offcuts.push_back(Box{int32_t(o.x), int32_t(o.y), int32_t(o.length), int32_t(o.width)});
        }
        for (size_t i = 0; i < offcuts.size(); ++i) {
            for (const Box& q : parts)
                EXPECT_FALSE(overlap(offcuts[i], q));
            for (size_t j = i + 1; j < offcuts.size(); ++j)
                EXPECT_FALSE(overlap(offcuts[i], offcuts[j]));
        }
    }
    EXPECT_TRUE(pushed); // some piece reached the far edge of the trimmed board
}
