// Every Altendorf saw file takes its plan apart with straight cuts between the
// parts: the files of optimised orders are played on the board as the saw
// cuts them (regions, cut records and their lines), no cut runs through a
// part, the trims come off and every part comes out once at its size.

#include "tests/support/export/ExportTestSupport.h"
#include "tests/support/export/CutPlayer.h"
#include "tests/support/TestSupport.h"

#include "bench/OrderGenerator.h"
#include "export/AltendorfFiles.h"
#include "foundation/CutSize.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"
#include "optimiser/ClassicMaterialRun.h"
#include "workspace/ResultLine.h"

#include <gtest/gtest.h>

namespace {

// Plays one file on its plan as the saw cuts it: every fault as a line of text.
QStringList play(const AltendorfFile& file, const resultline::ParsedResult& parsed)
{
    cutplay::Plan plan = cutplay::planOf(parsed.plans.value(file.plan - 1), parsed);
    plan.name = QStringLiteral("plan %1").arg(file.plan);
    QStringList faults;
    faults << cutplay::play(plan, cutplay::catsCuts(file.lines, plan, &faults), cutplay::Trims::InFile, cutplay::CatsChecks);
    return faults;
}

} // namespace

TEST(AltendorfCutCheck, OptimisedOrdersComeApartBetweenTheirParts)
{
    testsupport::ProgramHome home;
    AltendorfOptions options;
    options.remark = [](int row) { return QString::number(row); };
    int plans = 0;
    QStringList faults;
    for (uint32_t seed = 1; seed <= 16; ++seed)
        for (const bool grain : {false, true}) {
            const QString trims = seed % 2 ? QStringLiteral("10") : QStringLiteral("0");
            const QStringList result = exporttest::optimiseGeneratedOrder(seed, 30 + 5 * int(seed % 4), grain, trims);
            ASSERT_FALSE(result.isEmpty());
            const resultline::ParsedResult parsed = resultline::parseResult(result);
            for (const AltendorfFile& f : AltendorfFiles(result, QStringLiteral("x.SAW"), options)) {
                ++plans;
                for (const QString& fault : play(f, parsed))
                    faults << QStringLiteral("seed %1 grain %2 trims %3 ").arg(seed).arg(grain).arg(trims) + fault;
                if (!f.unresolved.isEmpty())
                    faults << QStringLiteral("seed %1: plan %2 not resolved").arg(seed).arg(f.plan);
            }
        }
    EXPECT_GT(plans, 60);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.mid(0, 30).join('\n').toStdString();
}
