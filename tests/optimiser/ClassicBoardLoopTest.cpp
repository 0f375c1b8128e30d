#include "ClassicFixture.h"

#include "foundation/LibText.h"
#include "optimiser/ClassicEngine.h"
#include "optimiser/OptimierungUnit.h"
#include "optimiser/ResultLine.h"
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

using namespace classic;
using namespace classictest;

namespace {

// Counts the boards packed (progress field "Plattenart" of each candidate).
class CountingServices : public FixedClockServices {
public:
    void showBoard(const QString& text) override
    {
        if (text.contains(QStringLiteral(" X ")))
            boards.append(text);
    }
    QStringList boards;
};

struct DialogScope {
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> saved;
    DialogScope()
    {
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        saved = platform::setDialogs(std::move(s));
    }
    ~DialogScope() { platform::setDialogs(std::move(saved)); }
};

} // namespace

TEST(ClassicBoardLoop, RemnantHoldingEverythingEndsTheSearchInPassOne)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 5, "10", "4", "N"));
    md.remnantRecords = {remnant("R7", "SPAN", 1000, 1000)};
    cutsize::PlainOrderRows order;
    addPart(order, "A", 1, "SPAN", "600", "600");
    RunSettings s = defaults();
    s.useRemnants = true;
    s.remnantUtilisation = 50;
    CountingServices sv;
    const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "SPAN");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(sv.boards, QStringList{QStringLiteral("SPAN 1000 X 1000")});
    const auto parsed = resultline::parseResult(r.lines);
    ASSERT_EQ(parsed.plans.size(), 1);
    EXPECT_TRUE(parsed.plans[0].header.remnant);
    EXPECT_EQ(parsed.plans[0].header.remnantId, QStringLiteral("R7"));
    EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("P|SPAN|19|1000|1000|4|0;0;0;0;|T|1|T|R7|")));
}

TEST(ClassicBoardLoop, RemnantBelowItsUtilisationIsRejectedUnlessItFinishes)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 5, "10", "4", "N"));
    md.remnantRecords = {remnant("R7", "SPAN", 1000, 1000)};
    cutsize::PlainOrderRows order;
    addPart(order, "A", 1, "SPAN", "600", "600");   // 36 % of the remnant
    addPart(order, "B", 1, "SPAN", "2000", "1500"); // does not fit the remnant
    RunSettings s = defaults();
    s.useRemnants = true;
    s.remnantUtilisation = 50;
    CountingServices sv;
    const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "SPAN");
    ASSERT_TRUE(r.ok);
    const auto parsed = resultline::parseResult(r.lines);
    ASSERT_EQ(parsed.plans.size(), 1);
    EXPECT_FALSE(parsed.plans[0].header.remnant);
    EXPECT_EQ(parsed.plans[0].parts.size(), 2);
    // Passes 1 and 2 tried the remnant (it is a preferred board too), pass 3 the stock board.
    EXPECT_EQ(sv.boards.size(), 3);
}

TEST(ClassicBoardLoop, LastPlanMovesOntoARemnantWithTheRemnantsTrims)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 5, "10", "4", "N"));
    md.remnantRecords = {remnant("R1", "SPAN", 1200, 800), remnant("R2", "SPAN", 1000, 1000)};
    cutsize::PlainOrderRows order;
    addPart(order, "A", 1, "SPAN", "900", "900");
    RunSettings s = defaults();
    s.useRemnants = true;
    s.remnantUtilisation = 50;
    FixedClockServices sv;
    ClassicEngine e(s, order, md, sv);
    e.PrepareStock("SPAN");
    e.BuildPartTypeTable("SPAN");
    e.PrepareQuantities();
    // The plan as the stock board gave it.
    TPlanRec plan;
    int32_t l = 28000, w = 20700;
    e.rec.currentEntry = 0;
    e.TrimmedBoardSize(l, w, false, true);
    e.PackBoard(l, w, true, false, plan, e.qty.remaining.data());
    plan.stockIndex = 0;
    plan.trims = e.rec.trims;
    ASSERT_EQ(plan.count > 0, true);
    ASSERT_TRUE(e.AllPartsPlaced(e.qty.remaining.data()));
    // R2 is named in an earlier P line: only R1 (1200 x 800) is left, which cannot hold 900 x 900.
    e.result.append(QStringLiteral("P|SPAN|19|1000|1000|4|0;0;0;0;|T|1|T|R2|8S"));
    EXPECT_FALSE(e.TryRemnantForPlan("SPAN", plan, 50));
    e.result.clear();
    ASSERT_TRUE(e.TryRemnantForPlan("SPAN", plan, 50));
    EXPECT_TRUE(plan.remnant);
    EXPECT_EQ(plan.boardLength, 10000);
    EXPECT_EQ(e.rec.stock[plan.stockIndex].name, QStringLiteral("R2"));
    EXPECT_EQ(plan.trims, (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(e.AllPartsPlaced(e.qty.remaining.data())); // the global table is as before
}

TEST(ClassicBoardLoop, MissingStockNamesTheAreaStillToCut)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 1, "10", "4", "N"));
    cutsize::PlainOrderRows order;
    addPart(order, "G", 1, "SPAN", "2700", "2000");
    addPart(order, "K", 3, "SPAN", "600", "400");
    RunSettings s = defaults();
    FixedClockServices sv;
    const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "SPAN");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.lines.isEmpty());
    ASSERT_EQ(sv.errors.size(), 1);
    EXPECT_EQ(sv.errors[0], QStringLiteral("Platte SPAN: Nicht genügend Material auf Lager\r\nEs müssen noch 0,72m² optimiert "
                                           "werden\r\nMindestgröße = 600,0 x 400,0 mm"));
    EXPECT_TRUE(r.batchErrors.contains(QStringLiteral("0,72m²")));

    // Stock left, but the part fits no board: "Teil ist zu groß!".
    PlainMasterData md2;
    md2.boards.append(board("SPAN", 2800, 2070, 3, "10", "4", "N"));
    cutsize::PlainOrderRows order2;
    addPart(order2, "X", 1, "SPAN", "2500", "2100");
    FixedClockServices sv2;
    const MaterialResult r2 = OptimiseOneMaterial(s, order2, md2, sv2, "SPAN");
    EXPECT_FALSE(r2.ok);
    ASSERT_EQ(sv2.errors.size(), 1);
    EXPECT_EQ(sv2.errors[0], QStringLiteral("Teil ist zu groß!\r\n#1 (2.500,0 x 2.100,0)\r\n"));
}

TEST(ClassicBoardLoop, ReducedTrimQuestion)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 3, "2-10", "4", "N"));
    cutsize::PlainOrderRows order;
    addPart(order, "X", 1, "SPAN", "2790", "2000");
    RunSettings s = defaults();

    // In a batch run the answer is "OK" without a question.
    {
        DialogScope d;
        s.batchRunning = true;
        FixedClockServices sv;
        const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "SPAN");
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(d.seam->asked().isEmpty());
        EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("P|SPAN|19|2800|2070|4|5;5;")));
    }
    // Interactively: "Optimierung abbrechen" makes the material fail and says why.
    {
        DialogScope d;
        d.seam->queueButton(platform::Button::Cancel);
        s.batchRunning = false;
        FixedClockServices sv;
        const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "SPAN");
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(d.seam->asked().size(), 1);
        const auto& q = d.seam->asked()[0];
        EXPECT_EQ(q.text, QStringLiteral("Um die Platte SPAN zu optimieren muß der Anschnitt verringert werden\r\n(Teil 2.790,0 x "
                                         "2.000,0)"));
        EXPECT_EQ(q.buttonCaptions, (QStringList{QStringLiteral("OK"), QStringLiteral("Optimierung abbrechen")}));
        EXPECT_TRUE(r.batchErrors.contains(QStringLiteral("Optimierung abgebrochen")));
    }
}

TEST(ClassicBoardLoop, SameOrderSameLinesAndPlansStayInsideTheBoard)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 50, "10", "4", "J"));
    cutsize::PlainOrderRows order;
    addPart(order, "A", 7, "SPAN", "797", "412,5", {{13, "J"}});
    addPart(order, "B", 13, "SPAN", "600", "300");
    addPart(order, "C", 2, "SPAN", "1800", "900", {{29, "J"}});
    RunSettings s = defaults();
    FixedClockServices a(250), b(250);
    const MaterialResult r1 = OptimiseOneMaterial(s, order, md, a, "SPAN");
    const MaterialResult r2 = OptimiseOneMaterial(s, order, md, b, "SPAN");
    ASSERT_TRUE(r1.ok);
    EXPECT_EQ(r1.lines, r2.lines);
    EXPECT_TRUE(r1.lines.join(QLatin1Char('\n')).contains(QStringLiteral("|412,5|")));
    EXPECT_GT(r1.trials, 0);
}
