/*
 * Sums the counts of the plan lines that are not remnant plans among result lines, keeping board
 * plans and bar plans apart.
 */
#include "tests/support/workspace/PlanStock.h"

#include "workspace/ResultLine.h"

namespace testsupport {

std::pair<int, int> StockTakenByPlans(const QStringList& result)
{
    int boards = 0, bars = 0;
    for (const QString& line : result)
        if (const auto plan = resultline::parsePlanLine(line); plan && !plan->remnant)
            (plan->isBar() ? bars : boards) += plan->count;
    return {boards, bars};
}

} // namespace testsupport
