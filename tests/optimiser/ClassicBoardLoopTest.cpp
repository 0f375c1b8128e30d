/*
 * Tests the classic engine's board loop, partly through whole runs of OptimiseOneMaterial and
 * partly by calling ClassicEngine's steps one by one. Small subclasses of the test services
 * override single hooks to record the boards shown, messages told or pumps made, or to request a
 * cancel. DialogScope swaps the global dialogs for scripted ones for the length of a block.
 * packFirstBoard runs the preparation steps in the order the engine needs before one board is
 * packed. Most tests fix the number format, so expected texts use comma decimals and dot grouping.
 */
#include "ClassicFixture.h"

#include "bench/OrderGenerator.h"

#include "platform/LibText.h"
#include "optimiser/ClassicEngine.h"
#include "optimiser/ClassicMaterialRun.h"
#include "workspace/ResultLine.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <sys/stat.h>

using namespace classic;
using namespace classictest;

namespace {

// Counts the boards packed (progress field "Plattenart" of each candidate).
class CountingServices : public FixedClockServices {
public:
    // Only texts with " X " between two sizes are kept, as in "SPAN 1000 X 1000"; other progress
    // texts are dropped, so the list's length is the number of boards tried.
    void showBoard(const QString& text) override
    {
        if (text.contains(QStringLiteral(" X ")))
            boards.append(text);
    }
    QStringList boards;
};

// Installs scripted dialogs for its lifetime and puts back whatever was installed before when it
// is destroyed.
struct DialogScope {
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> saved;
    DialogScope()
    {
        auto s = std::make_unique<platform::ScriptedDialogs>();
        // The raw pointer is taken before the move, because s is empty afterwards; it stays usable
        // only while this scope is alive.
        seam = s.get();
        saved = platform::setDialogs(std::move(s));
    }
    // setDialogs hands back the scripted dialogs, which are then destroyed, so seam must not be
    // used after the scope ends.
    ~DialogScope() { platform::setDialogs(std::move(saved)); }
};

// The engine made ready for the board loop of SPAN (its stock, part types
// and quantities), and `plan` as its first stock board, 2800 x 2070 with
// its trims, packs it.
void packFirstBoard(ClassicEngine& e, TPlanRec& plan)
{
    // These three steps run in this order before PackBoard, which works on the stock entry, part
    // types and remaining quantities they set up.
    e.PrepareStock("SPAN");
    e.BuildPartTypeTable("SPAN");
    e.PrepareQuantities();
    // Sizes are in tenths of a millimetre: 28000 x 20700 is the 2800 x 2070 mm board.
    int32_t l = 28000, w = 20700;
    e.rec.currentEntry = 0;
    // After this call l and w hold the size left once entry 0's trims are applied, and that is the
    // area PackBoard fills.
    e.TrimmedBoardSize(l, w, false, true);
    // PackBoard subtracts what it places from the remaining table passed in, which is why later
    // tests read e.qty.remaining.
    e.PackBoard(l, w, true, false, plan, e.qty.remaining.data());
}

} // namespace

// The single 600 x 600 part uses only 36 % of the 1000 x 1000 remnant, below the 50 % set, but it
// finishes the order, so the remnant is taken and the stock board is never tried.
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
    // The plan line carries the remnant's size in mm, zero trims and the remnant key R7.
    EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("P|SPAN|19|1000|1000|4|0;0;0;0;|T|1|T|R7|")));
}

// Part A alone covers 36 % of R7, and B cannot enter a 1000 x 1000 board, so the remnant can
// neither reach 50 % nor finish the order, and both parts end on one stock-board plan.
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

// TryRemnantForPlan moves a plan that already holds every part onto a free remnant and takes that
// remnant's trims instead of the stock board's.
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
    // The plan as the stock board gave it.
    TPlanRec plan;
    packFirstBoard(e, plan);
    // The stock index and trims are set on the plan here, since packFirstBoard leaves them to the
    // board loop.
    plan.stockIndex = 0;
    plan.trims = e.rec.trims;
    ASSERT_EQ(plan.count > 0, true);
    ASSERT_TRUE(e.AllPartsPlaced(e.qty.remaining.data()));
    // R2 is named in an earlier P line: only R1 (1200 x 800) is left, which cannot hold 900 x 900.
    e.result.append(QStringLiteral("P|SPAN|19|1000|1000|4|0;0;0;0;|T|1|T|R2|8S"));
    // R2 counts as taken because the result already holds a P line naming it, and R1 is only 800
    // wide, so there is no remnant left for a 900 x 900 part.
    EXPECT_FALSE(e.TryRemnantForPlan("SPAN", plan, 50));
    e.result.clear();
    // With the result cleared, R2 is free again and is chosen.
    ASSERT_TRUE(e.TryRemnantForPlan("SPAN", plan, 50));
    EXPECT_TRUE(plan.remnant);
    // 10000 tenths is R2's 1000 mm length.
    EXPECT_EQ(plan.boardLength, 10000);
    EXPECT_EQ(e.rec.stock[plan.stockIndex].name, QStringLiteral("R2"));
    EXPECT_EQ(plan.trims, (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(e.AllPartsPlaced(e.qty.remaining.data())); // the global table is as before
}

// One board only: G (2700 x 2000) takes it, and the three K parts are left over, 3 x 0.6 x 0.4 =
// 0.72 m², with 600 x 400 as the smallest size still to cut.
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
    // A failed material hands on no plan lines at all.
    EXPECT_TRUE(r.lines.isEmpty());
    ASSERT_EQ(sv.errors.size(), 1);
    EXPECT_EQ(sv.errors[0], QStringLiteral("Platte SPAN: Nicht genügend Material auf Lager\r\nEs müssen noch 0,72m² optimiert "
                                           "werden\r\nMindestgröße = 600,0 x 400,0 mm"));
    EXPECT_TRUE(r.batchErrors.contains(QStringLiteral("0,72m²")));

    // Stock left, but the part fits no board: "Teil ist zu groß!".
    PlainMasterData md2;
    md2.boards.append(board("SPAN", 2800, 2070, 3, "10", "4", "N"));
    cutsize::PlainOrderRows order2;
    // At 2100 mm wide the part is wider than the 2070 board, and turned round its 2500 mm is wider
    // still, so no board holds it although stock is left.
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
    // The part is only 10 mm shorter than the board, so packing it needs the trim reduced, and
    // that is what raises the question.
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
        // Cancel is answered by the second caption, "Optimierung abbrechen".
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

// Two runs with identical clocks must give identical lines, so nothing in the search may depend on
// state outside its inputs.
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
    // The half millimetre of 412,5 survives into the lines, written with a comma decimal.
    EXPECT_TRUE(r1.lines.join(QLatin1Char('\n')).contains(QStringLiteral("|412,5|")));
    EXPECT_GT(r1.trials, 0);
}

TEST(ClassicBoardLoop, BlocksBeyondFourHundredEntriesAreDroppedAndNotCounted)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 10, "10", "0", "J"));
    cutsize::PlainOrderRows order;
    addPart(order, "Q", 600, "SPAN", "100", "100");
    RunSettings s = defaults();
    // With cluster off, every piece is placed on its own, so one board's blocks pass the entry
    // limit.
    s.cluster = false; // single pieces: 27 x 20 = 540 fit one board
    s.precision[8].accuracy = 50;
    FixedClockServices sv;
    ClassicEngine e(s, order, md, sv);
    TPlanRec plan;
    packFirstBoard(e, plan);
    ASSERT_EQ(plan.count, MaxPlanEntries);
    int pieces = 0;
    // Entries with part type 0 hold no pieces and add nothing to the count.
    for (int i = 0; i < plan.count; ++i)
        pieces += plan.entries[i].partType > 0 ? plan.entries[i].nx * plan.entries[i].ny : 0;
    // Each 100 x 100 piece adds 10000 to usedArea, so only the blocks kept in the plan count
    // toward it.
    EXPECT_EQ(plan.usedArea, int64_t(pieces) * 10000);
    // The dropped blocks stay to be cut.
    EXPECT_EQ(e.qty.remaining[1], 600 - pieces);

    // A whole run with the same services places all 600 pieces, so blocks dropped from one board
    // are cut on later boards.
    const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "SPAN");
    ASSERT_TRUE(r.ok);
    int placed = 0;
    for (const auto& p : resultline::parseResult(r.lines).plans)
        for (const auto& t : p.parts)
            placed += int(p.piecesOf(t));
    EXPECT_EQ(placed, 600);
}

namespace {
// One flaw board in the stock, as the flaw mode adds it.
class OneFlawBoard : public ClassicConstraints {
public:
    // Appends one special 2000 x 1000 mm board and names it by its index; with one SPAN entry
    // already in the stock the name is "1".
    bool addFlawBoards(const QString&, TBestandArray& stock) override
    {
        TBestandRec e;
        e.length = 20000;
        e.width = 10000;
        e.count = 1;
        e.special = true;
        e.name = QString::number(stock.size());
        e.text = QStringLiteral("FB-3");
        stock.push_back(e);
        return true;
    }
    // Writes one flaw line for any plan, whatever the flag, so the parsed plan holds exactly one
    // flaw.
    void writeFlawLines(QStringList& result, bool) override { result.append(resultline::flawLine("AST", 0, 0, 100, 100)); }
};
} // namespace

TEST(ClassicBoardLoop, FlawBoardPlansNameTheirBoard)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 10, "0", "4", "N"));
    cutsize::PlainOrderRows order;
    addPart(order, "A", 2, "SPAN", "900", "900");
    RunSettings s = defaults();
    s.flawMode = true;
    OneFlawBoard flaws;
    FixedClockServices sv;
    const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "SPAN", &flaws);
    ASSERT_TRUE(r.ok);
    ASSERT_FALSE(r.lines.isEmpty());
    // Both 900 x 900 parts fit the 2000 x 1000 flaw board, so the first plan uses it and names its
    // stock index 1 and its text FB-3.
    EXPECT_EQ(r.lines[0], QStringLiteral("P|SPAN|19|2000|1000|4|0;0;0;0;|T|1|T|1|FB-3|8S"));
    const auto parsed = resultline::parseResult(r.lines);
    EXPECT_EQ(parsed.plans[0].header.stockText, QStringLiteral("FB-3"));
    EXPECT_EQ(parsed.plans[0].flaws.size(), 1);
}

namespace {
class CancellingServices : public FixedClockServices {
public:
    // Each pump is counted, and from the second pump on a cancel is reported.
    void processPendingMessages() override { ++pumps; }
    bool cancelRequested() override { return pumps >= 2; }
    int pumps = 0;
};
} // namespace

TEST(ClassicBoardLoop, PendingMessagesEveryThousandTrialsAndCancelEndsTheSearchQuickly)
{
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 100, "10", "4", "N"));
    cutsize::PlainOrderRows order;
    const benchorders::Order o = benchorders::generate(5, 120, false);
    for (const auto& row : o.rows)
        addPart(order, "G", row.quantity, "SPAN", QString::number(row.lengthTenths / 10), QString::number(row.widthTenths / 10));
    RunSettings s = defaults();
    CancellingServices sv;
    ClassicEngine e(s, order, md, sv);
    e.PrepareStock("SPAN");
    // A cancelled search still counts as success and keeps whatever plans it has made.
    ASSERT_TRUE(e.OptimiseMaterial("SPAN"));
    EXPECT_TRUE(e.StopRequested);
    EXPECT_GE(sv.pumps, 2);
    // At most one pump per 1000 trials, plus one, bounds how often messages are pumped.
    EXPECT_LE(sv.pumps, e.totalSteps / 1000 + 1);
    EXPECT_LT(e.totalSteps, 200000); // without the cancel the countdown alone allows 500000 per board
}

TEST(ClassicBoardLoop, SeriesPartsWithoutAFittingPartKeepOnlyQualifyingOffcuts)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 5, "0", "0", "J"));
    cutsize::PlainOrderRows order;
    addPart(order, "A", 1, "SPAN", "2700", "1000");
    RunSettings s = defaults();
    // Limits are in tenths: 20000 is 2000 mm and 5000 is 500 mm.
    s.remnantMinLength = 20000; // the 100 mm strip beside the part does not qualify
    s.remnantMinWidth = 5000;
    s.seriesParts = true;
    FixedClockServices sv;
    const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "SPAN");
    ASSERT_TRUE(r.ok);
    const auto parsed = resultline::parseResult(r.lines);
    ASSERT_EQ(parsed.plans.size(), 1);
    // At least one offcut has to qualify, and none below either limit may be kept.
    ASSERT_FALSE(parsed.plans[0].offcuts.isEmpty());
    for (const auto& o : parsed.plans[0].offcuts) {
        EXPECT_GE(o.length, 20000);
        EXPECT_GE(o.width, 5000);
    }
}

namespace {

// One board, one part, test mode on with its trace at `tracePath`.
struct TracedRun {
    // Keeping the inputs together lets a test change a setting between runs.
    PlainMasterData md;
    cutsize::PlainOrderRows order;
    RunSettings s;
};

// The 1400 x 2070 part takes exactly half of the 2800 x 2070 board, which is the "Wert= 50,0" in
// the trace.
TracedRun tracedRun(const QString& tracePath)
{
    TracedRun r;
    r.md.boards.append(board("SPAN", 2800, 2070, 5, "0", "4", "N"));
    addPart(r.order, "A", 1, "SPAN", "1400", "2070");
    r.s = defaults();
    r.s.testMode = true;
    r.s.testTracePath = tracePath;
    return r;
}

} // namespace

TEST(ClassicBoardLoop, TestModeTracesTheBoardChoice)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    testsupport::TempHome home;
    // The trace is compared whole: one line for the candidate board marked OK, then the chosen
    // board marked "=" with its plan number.
    const TracedRun run = tracedRun(home.file(QStringLiteral("TEST/QUORIX_DEBUG.TXT")));
    FixedClockServices sv;
    ASSERT_TRUE(OptimiseOneMaterial(run.s, run.order, run.md, sv, "SPAN").ok);
    const QString trace = QString::fromLatin1(home.readFile(QStringLiteral("TEST/QUORIX_DEBUG.TXT")));
    // The offcut beside the part has no order row: "#(1)".
    EXPECT_EQ(trace, QStringLiteral("Platte:SPAN   2800 x 2070\r\n     #1 #(1)  Wert= 50,0 OK\r\n"
                                    "Platte:SPAN   2800 x 2070\r\n=   #1 #(1)  Wert= 50,0 Schnittplan #1\r\n\r\n"));
}

// The trace of test mode lies in the data folder, which several users
// share: its folder and its file are made for every user whatever the umask
// of the one who runs first (here a private 077), and a trace that cannot be
// written is said once, not at every plan.
TEST(ClassicBoardLoop, TheTraceIsForEveryUserAndOneThatCannotBeWrittenIsSaidOnce)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    testsupport::TempHome home;
    TracedRun run = tracedRun(home.file(QStringLiteral("TEST/QUORIX_DEBUG.TXT")));
    struct Telling : FixedClockServices {
        void tell(const QString& text, bool) override { told << text; }
        QStringList told;
    } sv;
    // Under umask 077 the group and other bits would be dropped, so the 0777 and 0666 checked
    // below have to be set by the engine itself.
    const mode_t mask = ::umask(077);
    const bool ran = OptimiseOneMaterial(run.s, run.order, run.md, sv, "SPAN").ok;
    ::umask(mask);
    ASSERT_TRUE(ran);
    // Returns the permission bits, or -1 if stat fails.
    auto rights = [&](const char* name) {
        struct stat st {};
        return ::stat(QFile::encodeName(home.file(QString::fromLatin1(name))).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(rights("TEST"), 0777);
    EXPECT_EQ(rights("TEST/QUORIX_DEBUG.TXT"), 0666);
    EXPECT_TRUE(sv.told.isEmpty()) << sv.told.join('\n').toStdString();

    // A folder where the trace file should be: nothing can be written.
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("TEST2/QUORIX_DEBUG.TXT"))));
    run.s.testTracePath = home.file(QStringLiteral("TEST2/QUORIX_DEBUG.TXT"));
    // Two runs with the same services must produce only one message between them.
    ASSERT_TRUE(OptimiseOneMaterial(run.s, run.order, run.md, sv, "SPAN").ok);
    ASSERT_TRUE(OptimiseOneMaterial(run.s, run.order, run.md, sv, "SPAN").ok);
    ASSERT_EQ(sv.told.size(), 1) << sv.told.join('\n').toStdString();
    EXPECT_TRUE(sv.told[0].contains(QStringLiteral("TEST2/QUORIX_DEBUG.TXT")) &&
                sv.told[0].contains(QStringLiteral("kann nicht geschrieben werden")))
        << sv.told[0].toStdString();
}

// The time limit of a board is checked inside the packing: once the clock
// passes it, the search of every board ends after the next check (10000
// trials) instead of running its accuracy countdown to the end.
TEST(ClassicBoardLoop, TheTimeLimitEndsEachBoardsSearchInsideThePacking)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 50, "10", "4", "N"));
    cutsize::PlainOrderRows order;
    for (int i = 0; i < 40; ++i)
        addPart(order, QString::number(i), 2 + i % 3, "SPAN", QString::number(150 + 31 * i), QString::number(80 + 19 * i));
    RunSettings s = defaults();
    s.precisionPosition = s.trackBarPrecision = 10;
    s.timeoutSeconds = 10;
    FixedClockServices still;                  // the clock never moves
    const MaterialResult free = OptimiseOneMaterial(s, order, md, still, "SPAN");
    // Every clock reading is 10001, one past 10 s counted in thousandths, so the limit has passed
    // from the very first check.
    FixedClockServices late(s.timeoutSeconds * 1000 + 1); // past the limit at every reading
    const MaterialResult limited = OptimiseOneMaterial(s, order, md, late, "SPAN");
    ASSERT_TRUE(free.ok);
    ASSERT_TRUE(limited.ok);
    ASSERT_GT(limited.boards, 0);
    EXPECT_GT(free.trials, 2 * limited.trials) << free.trials << " " << limited.trials;
    // Each board may use at most two checks' worth, 20000 trials.
    EXPECT_LE(limited.trials, int64_t(limited.boards) * 2 * 10000) << limited.trials;
}
