#pragma once
// Recut programs: a saw has a fixed number of cut levels, so a piece of a
// plan that still needs cuts below the last level is cut off whole and taken
// apart by a program of its own, on a board of the piece's size. Pieces that
// hold the same parts at the same places are cut alike and share one
// program, wherever on the board (or on another recut piece) they come
// from; the program runs once for each such piece on all boards.
//
// The programs of a board are put in the order the saw runs them: the
// board's own first, then each recut program once every program that cuts
// its pieces off has run, in the order their first pieces come off.

#include "export/CutTree.h"

#include <QList>
#include <functional>
#include <optional>

namespace cuttree {

// What a program leaves for recut: a piece its record cuts off whole.
struct LeftPiece {
    Layout layout;   // the piece as a board: its size and the placed pieces on it, in its frame
    int record = -1; // the program's record (0-based) that cuts it off
    int pieces = 1;  // how many pieces that record cuts off in one run of the program
};

// A record of one program that cuts off pieces for a recut program.
struct RecutSource {
    int program = 0; // the program's position in the saw's order (0: the board's own)
    int record = -1;
    int pieces = 1;  // pieces per run of that program
};

struct RecutProgram {
    Layout layout;              // the board, or the recut piece as a board
    int number = 0;             // the number the cutter was called with for it
    QList<RecutSource> sources; // recut programs: where their pieces come off, in that order
    qint64 runs = 0;            // how often it runs: the board's count, or its pieces on all boards
};

// Cuts the program of `layout` (the cutter's business: it keeps what it
// writes under `number`, 0 for the board) and tells which pieces it leaves
// for recut; nullopt when straight cuts cannot take the layout apart.
using RecutCutter = std::function<std::optional<QList<LeftPiece>>(const Layout& layout, int number)>;
// The value by which two placed pieces count as the same (e.g. the part).
using ItemKey = std::function<int(const Item& item)>;

// The programs of a board that runs `boardRuns` times, in the saw's order;
// nullopt when the cutter fails for one of them.
std::optional<QList<RecutProgram>> PlanRecuts(const Layout& board, qint64 boardRuns, const ItemKey& key,
                                              const RecutCutter& cut);

// Two pieces are cut alike: one size, and the same placed pieces (by key) at
// the same places.
bool SameContents(const Layout& a, const Layout& b, const ItemKey& key);

// The placed pieces of a node of `tree`, in a frame of their own: the node's
// region is the board.
Layout PieceLayout(const Node& n, const Tree& tree, double kerf);

} // namespace cuttree
