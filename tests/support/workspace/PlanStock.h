#pragma once
// What the plans of result lines take from stock, for the booking tests.

#include <QStringList>
#include <utility>

namespace testsupport {

// The stock boards and bars the plans of result lines take: the counts of
// the P lines that are no remnant plans, boards and bars apart.
std::pair<int, int> StockTakenByPlans(const QStringList& result);

} // namespace testsupport
