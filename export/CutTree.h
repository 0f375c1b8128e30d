#pragma once
// The guillotine cut tree of a cutting plan: how the saw takes the board
// apart, found once from the placed pieces and shared by the saw formats.
//
// Every node is a region of the board. An inner node is split along one axis
// into pieces taken one after another from its near edge (left or top), each
// followed by the kerf; whatever lies beyond the last piece is waste. A leaf
// is one placed piece at its size or waste. Cuts are straight through the
// whole region and their kerf band touches no placed piece. Levels alternate
// the axis as the saws do (head cuts, rips, crosses, recuts); a level that
// cannot separate anything takes its region whole as one piece.

#include "workspace/ResultLine.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace cuttree {

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

// A placed piece: an order part, a series piece or a kept offcut.
struct Item {
    Rect r;
    int block = -1;        // index of the block (T, R or S line) in the plan
    bool offcut = false;   // a kept offcut (R line), not a part
    bool series = false;   // a series piece (S line): cut out and freed as a part is
};

struct Node {
    Rect r;
    int item = -1;         // a leaf with a placed piece: its index in the items
    bool waste = false;    // a leaf without a piece
    bool alongX = true;    // inner node: the piece sizes run along x (cut lines parallel to y)
    QList<Node> children;  // inner node: the pieces in cutting order

    bool leaf() const { return children.isEmpty(); }
    double size(bool alongX) const { return alongX ? r.w : r.h; }
};

struct Tree {
    Node root;
    QList<Item> items;
    int depth = 0;         // levels of cuts below the root
};

// The usable board of a plan and its placed pieces, in the frame of the
// result lines (x and y measured inside the left and top trims).
struct Layout {
    double length = 0, width = 0; // the usable board
    double kerf = 0;
    QList<Item> items;
};
// An offcut of a board plan that is a sliver (resultline::IsSliver): a
// tenth of a millimetre at most, left where the last strip ends a tenth
// short of the usable board. It holds no material: nothing is cut to take
// it off or apart. The engines write no such R line; one in an older result
// is left out here.
bool IsSliver(const resultline::BlockRecord& offcut);
// The layout of a result-line plan: the pieces of its T lines, of its S
// lines (series pieces, `block` their index among the S lines) and, when
// `withOffcuts`, its R lines but slivers. Usable board = board less all four
// trims.
Layout LayoutOf(const resultline::PlanView& plan, bool withOffcuts);

// Finds the tree: the root (the usable board) is split along x first when
// `firstAlongX`, then the axis alternates. nullopt when no straight cut frees
// some pieces (the plan is no guillotine layout) or the tree needs more than
// `maxDepth` levels.
std::optional<Tree> BuildCutTree(const Layout& layout, bool firstAlongX, int maxDepth = 64);

// Why no tree frees a layout whose pieces all stay clear of the board's
// left or top edge by less than the kerf (a trim the saw does not take
// that is narrower than its kerf): the cuts a tree writes take pieces off
// within the board, and the first one would have to reach over its edge.
// "" when that is not so, else the words naming that edge and the strip
// ("der linke Rand vor den Teilen (5 mm) ist schmaler als die
// Schnittstärke (6 mm)").
QString NarrowEdgeText(const Layout& layout);

// Two subtrees are cut alike: equal sizes, equal shapes, the same kind of
// leaves (waste, part, series piece, offcut) and, per leaf, the same value
// of `key` (e.g. the part it yields).
bool SameCuts(const Node& a, const Node& b, const Tree& tree, const std::function<int(int item)>& key);

} // namespace cuttree
