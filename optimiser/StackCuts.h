#pragma once
// Stack cuts: a panel saw can cut several boards lying on top of each other
// in one pass. Plans of a result that are identical in every cut are grouped
// into stacks so that one stack never holds more boards of a material than
// that material's stack limit allows. The result is only read; the saw-program
// export decides what a stack means for its file.

#include <QList>
#include <QStringList>

// Entry i lists the 0-based numbers (order of the plans in the result) of the
// plans cut together with plan i; plan i itself is not listed. The list is only
// as long as the last plan that received members (empty when nothing was
// grouped). Plan numbers are plain ints: results of any size are grouped.
using StackCuts = QList<QList<int>>;

// Groups the plans of `result` (the lines of an optimisation result).
// `limits` holds lines "material=limit"; the material is looked up without
// regard to case; a material without a line (or with limit 0) is never grouped.
// Two plans are identical when material, grain, thickness, board size, kerf
// and all four trims are equal and their blocks of parts and of series pieces
// (T and S lines: position, counts, size, turned, strip size and direction)
// match one by one in the same order. Order
// rows, part kinds and texts of the blocks are not compared. Greedy first fit:
// plan i collects later identical plans in result order while its board count
// stays within the limit.
StackCuts GroupStackCuts(const QStringList& result, const QStringList& limits);

// The same over the result of the current order.
void GroupStackCuts(const QStringList& limits, StackCuts& stacks);
