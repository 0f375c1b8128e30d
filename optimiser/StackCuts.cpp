/*
 * Groups identical cutting plans into stacks. GroupStackCuts parses the result once and reads each
 * plan's board count and its material's stack limit. For each plan i still free, it collects later
 * plans j that stay within the limit and pass samePlan, and marks each of them merged. A plan
 * therefore joins at most one stack. samePlan compares the headers and trims, then the part and
 * series blocks pair by pair through sameCut.
 */
#include "optimiser/StackCuts.h"

#include "workspace/OrderModel.h"
#include "platform/LibText.h"
#include "workspace/ResultLine.h"

namespace {

using resultline::BlockRecord;
using resultline::PlanHeader;
using resultline::PlanView;

bool sameCut(const BlockRecord& a, const BlockRecord& b)
{
    // Position, counts, size, turn and strip are compared; rows, part kinds and texts are not.
    return a.x == b.x && a.y == b.y && a.nx == b.nx && a.ny == b.ny && a.length == b.length
           && a.width == b.width && a.turned == b.turned && a.stripSize == b.stripSize
           && a.stripAlongY == b.stripAlongY;
}

bool samePlan(const PlanView& a, const PlanView& b)
{
    const PlanHeader& h = a.header;
    const PlanHeader& k = b.header;
    if (h.material != k.material || h.turnable != k.turnable || h.thickness != k.thickness
        || h.length != k.length || h.width != k.width || h.kerf != k.kerf)
        return false;
    for (int t = 0; t < 4; ++t)
        if (h.trims[t] != k.trims[t])
            return false;
    // Series pieces are cut out as parts are: a stack cuts them alike too.
    if (a.parts.size() != b.parts.size() || a.series.size() != b.series.size())
        return false;
    // Blocks are matched by position in the list, so the same blocks in another order do not
    // match.
    for (int c = 0; c < a.parts.size(); ++c)
        if (!sameCut(a.parts[c], b.parts[c]))
            return false;
    for (int c = 0; c < a.series.size(); ++c)
        if (!sameCut(a.series[c], b.series[c]))
            return false;
    return true;
}

// Limit of a material from "key=limit" lines, key compared without case.
int limitOf(const QStringList& limits, const QString& material)
{
    for (const QString& line : limits) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // The first line whose key matches wins; with no matching line the limit is 0.
        if (line.left(eq).compare(material, Qt::CaseInsensitive) == 0)
            return TextToInt(line.mid(eq + 1));
    }
    return 0;
}

} // namespace

StackCuts GroupStackCuts(const QStringList& result, const QStringList& limits)
{
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    const QList<PlanView>& plans = parsed.plans;
    const int n = int(plans.size());
    QList<bool> merged(n, false);
    QList<qint64> stackCount(n, 0);
    QList<int> stackLimit(n, 0);
    for (int i = 0; i < n; ++i) {
        stackCount[i] = plans[i].header.count;
        stackLimit[i] = limitOf(limits, plans[i].header.material);
    }

    StackCuts stacks;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            // A plan merged into an earlier stack never opens one of its own.
            if (merged[i] || merged[j])
                continue;
            // With a limit of 10 and plan i at 4 boards, a plan of 5 fits (9), a following plan of
            // 3 is skipped (12), and a later plan of 1 still fits.
            if (stackCount[i] + plans[j].header.count > stackLimit[i])
                continue;
            if (!samePlan(plans[i], plans[j]))
                continue;
            stackCount[i] += plans[j].header.count;
            merged[j] = true;
            // Grown only up to plan i, so plans after the last stack opener have no entry.
            if (stacks.size() < i + 1)
                stacks.resize(i + 1);
            stacks[i].append(j);
        }
    }
    return stacks;
}

void GroupStackCuts(const QStringList& limits, StackCuts& stacks)
{
    stacks = GroupStackCuts(Order().OptimisationResult, limits);
}
