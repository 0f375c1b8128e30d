// The optimisation run over the current order: its checks, the booking, the
// closing line, the engine choice and the guard of the plans tab.

#include "workspace/Booking.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "optimiser/OptimisationRun.h"
#include "optimiser/NewEngineDriver.h"
#include "platform/Dialogs.h"
#include "tests/optimiser/ClassicFixture.h"
#include "tests/support/TestSupport.h"

#include <functional>

#include <gtest/gtest.h>

using platform::Button;

namespace {

// Records begin, end and the pieces count in call order, so tests can compare whole sequences.
// processPendingMessages does nothing, so a run needs no event loop.
class RecordingProgress : public RunProgress {
public:
    QStringList events;
    void begin() override { events.append(QStringLiteral("begin")); }
    void end() override { events.append(QStringLiteral("end")); }
    void setPiecesToCut(int total) override { events.append(QStringLiteral("pieces %1").arg(total)); }
    void processPendingMessages() override {}
};

// One engine pass per call: records the settings it ran with.
class FakeEngine : public classic::MaterialEngine {
public:
    // Built by the fixture's classicEngine hook for each run; `log` is the fixture's list, and
    // `script` decides the lines and the success of each pass.
    explicit FakeEngine(QStringList& log, std::function<bool(const QString&, QStringList&)> script)
        : log_(log), script_(std::move(script))
    {
    }
    // Keeps the run settings and material so that OptimiseMaterial can log clustering and
    // FailureText can name the material.
    void PrepareStock(const classic::RunSettings& s, const QString& m) override
    {
        settings = s;
        material_ = m;
    }
    bool NotOptimised() const override { return false; }
    classic::TBestandArray& Stock() override { return stock_; }
    void SetStartAccuracy(int) override {}
    void SetProgress(int, int) override {}
    int ProgressPlaced() const override { return 0; }
    // Logs "optimise <material>" with " no-cluster" appended when the run settings turn clustering
    // off. lines_ is cleared first, so Result holds only this pass; the script's return value is
    // the pass's success.
    bool OptimiseMaterial(const QString& m) override
    {
        log_.append(QStringLiteral("optimise ") + m + (settings.cluster ? QString() : QStringLiteral(" no-cluster")));
        lines_.clear();
        return script_(m, lines_);
    }
    QStringList Result() const override { return lines_; }
    // FailedMaterialLeavesTheResultEmpty expects this text in the run's one dialog, with the
    // material name as the engine was given it.
    QString FailureText() const override { return QStringLiteral("Material ") + material_ + QStringLiteral(" nicht vorhanden!"); }
    bool IsBarMaterial() const override { return false; }
    classic::RunSettings settings;
private:
    QStringList& log_;
    std::function<bool(const QString&, QStringList&)> script_;
    classic::TBestandArray stock_;
    QStringList lines_;
    QString material_;
};

// One plan header of the given material with a single part of row 1. The material name marks which
// engine or which run produced the order's result.
QStringList onePlan(const QString& material)
{
    resultline::PlanHeader h;
    h.material = material;
    h.length = 28000;
    h.width = 20700;
    return {resultline::planLine(h), resultline::partLine(resultline::Engine::Classic, 1, QStringLiteral("P"), QString(), 0, 0, 1,
                                                          1, 5000, 4000, false, 0, false, QString(), QString())};
}

// Every test runs against scripted dialogs, memory settings and fake engines. SetUp resets the
// program, order, error and run state so nothing carries over between tests.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto d = std::make_unique<platform::ScriptedDialogs>();
        // Kept as a raw pointer while ownership passes to the platform; it stays valid until
        // TearDown installs the old dialogs again.
        dialogs = d.get();
        oldDialogs = platform::setDialogs(std::move(d));
        oldSettings = settings::setProvider(std::make_unique<settings::MemoryProvider>());
        Program().reset();
        Order().Reset();
        // The grid needs all order columns before rows() writes cells by column constant.
        Order().SG_Quorix.SetColCount(OrderColumnCount);
        BatchErrors.clear();
        OrderErrorFlag = false;
        RunState() = OptimisationRunState();
        ResetRunHooks();
        RunHooks& h = RunHooksInUse();
        h.progress = &progress;
        // The run reads the fixture's master data, so tests can add boards, bars or edges before
        // running.
        h.master = [this] { return &master; };
        h.classicEngine = [this](const cutsize::OrderRows&, const classic::ClassicMasterData&, classic::ClassicServices&) {
            // Each pass first calls inEngine, so a test can act in the middle of a run, then
            // writes one plan. It fails for names in `failing`, which must be in capitals ("AHORN"
            // for a row of "Ahorn").
            return std::make_unique<FakeEngine>(log, [this](const QString& m, QStringList& lines) {
                if (inEngine)
                    inEngine();
                lines = onePlan(m);
                return !failing.contains(m);
            });
        };
        h.newEngine = [this](classic::RunOrder&, QStringList& result) {
            log.append(QStringLiteral("new engine"));
            // The fake new engine writes its own closing line, "Z|0,25", which the run is expected
            // to keep unchanged.
            result = onePlan(QStringLiteral("NEU")) << QStringLiteral("Z|0,25");
        };
        // Each reading moves 0.5 forward from 100; the classic run is expected to close with
        // "Z|0,5|N|N".
        h.nowDays = [this] { return clock += 0.5; };
        h.showPlans = [this] { log.append(QStringLiteral("plans")); };
        h.showOrderTab = [this] { log.append(QStringLiteral("order tab")); };
        // Logs "book <unbook> <quiet>" with the bools as 1 or 0, so "book 1 0" means un-book with
        // messages. bookAnswer decides whether booking succeeds.
        SetBookStockHandler([this](bool unbook, bool quiet) {
            log.append(QStringLiteral("book %1 %2").arg(unbook).arg(quiet));
            return bookAnswer;
        });
        // ABS WEISS is a known edge, so only other names (PVC ROT) make the edge check warn.
        master.edges.append({QStringLiteral("ABS WEISS"), QStringLiteral("2")});
    }
    void TearDown() override
    {
        // The booking handler is global, so it is emptied before the next test.
        SetBookStockHandler({});
        ResetRunHooks();
        Order().Reset();
        Program().reset();
        settings::setProvider(std::move(oldSettings));
        platform::setDialogs(std::move(oldDialogs));
    }
    // The real engines on one board material, SPAN 19 2800 x 2070.
    void useRealEnginesOnSpan19()
    {
        // Replaces both fakes with the real classic engine and the new optimiser, both reading the
        // fixture's master. They get one board material, SPAN 19, 2800 x 2070.
        RunHooks& h = RunHooksInUse();
        h.classicEngine = [](const cutsize::OrderRows& order, const classic::ClassicMasterData& m,
                             classic::ClassicServices& s) { return std::make_unique<classic::ClassicMaterialEngine>(order, m, s); };
        h.newEngine = [this](classic::RunOrder& order, QStringList& result) {
            optneu::RunNewOptimiser(order, result, optneu::ReadNewEngineSettings(), master, newServices);
        };
        master.boards.append(classictest::board(QStringLiteral("SPAN 19"), 2800, 2070, 10, QStringLiteral("10"),
                                                QStringLiteral("4"), QStringLiteral("N")));
    }
    // Runs the order with each engine, in the window and as a batch, from
    // fresh messages each time; `check` looks at each run.
    void runWithBothEnginesInWindowAndBatch(const std::function<void(bool newEngine, bool batch)>& check)
    {
        for (const bool newEngine : {false, true}) {
            for (const bool batch : {false, true}) {
                // Names the combination in any failure message, since one test body runs four
                // times.
                SCOPED_TRACE(std::string(newEngine ? "new engine" : "classic") + (batch ? " batch" : " window"));
                settings::set(QStringLiteral("Optimierung/NeueOptimierung"), newEngine ? QStringLiteral("J") : QStringLiteral("N"));
                Program().BatchRunning = batch;
                // Errors and dialog records are cleared before each run, so each check sees only
                // that run's messages.
                BatchErrors.clear();
                dialogs->clearAsked();
                RunOptimisation();
                check(newEngine, batch);
            }
        }
        // Batch mode is global; it is switched back off so later steps run in the window.
        Program().BatchRunning = false;
    }
    // Adds up the pieces cut per order row over all plans of the current result. For example, a
    // single plan with two pieces of row 1 gives {1: 2}.
    static QMap<int, qint64> piecesCutPerRow()
    {
        const resultline::ParsedResult parsed = resultline::parseResult(Order().OptimisationResult);
        QMap<int, qint64> pieces;
        for (const auto& p : parsed.plans)
            for (const auto& t : p.parts)
                pieces[t.row()] += p.piecesOf(t);
        return pieces;
    }
    void rows(const QList<QStringList>& r)
    {
        OrderGrid& g = Order().SG_Quorix;
        // Row 0 is left as the header, so r[i] goes to grid row i + 1. value() gives an empty
        // string for missing entries, so short lists leave the edge cells empty.
        g.SetRowCount(int(r.size()) + 1);
        for (int i = 0; i < r.size(); ++i) {
            g.SetCell(ColMenge, i + 1, r[i].value(0));
            g.SetCell(ColMaterial, i + 1, r[i].value(1));
            g.SetCell(ColLaenge, i + 1, r[i].value(2));
            g.SetCell(ColBreite, i + 1, r[i].value(3));
            g.SetCell(ColKanteVorne, i + 1, r[i].value(4));
            g.SetCell(ColKanteHinten, i + 1, r[i].value(5));
        }
    }

    platform::ScriptedDialogs* dialogs = nullptr;
    optneu::NewEngineServices newServices;
    std::unique_ptr<platform::Dialogs> oldDialogs;
    std::unique_ptr<settings::Provider> oldSettings;
    RecordingProgress progress;
    classic::PlainMasterData master;
    QStringList log;
    // Materials whose engine pass fails, in capitals.
    QStringList failing;
    // Called inside each fake engine pass; tests use it to start a nested run or to edit the order
    // mid-run.
    std::function<void()> inEngine;
    bool bookAnswer = true;
    double clock = 100.0;
};

} // namespace

TEST(RunClock, AdvanceClockCycles)
{
    int code = 183;
    QList<int> seen;
    // Feeds each result back in. From 183, the codes go 195, 199, 198, 202 and then back to 195, a
    // cycle of four.
    for (int i = 0; i < 5; ++i)
        seen.append(code = AdvanceClock(code));
    EXPECT_EQ(seen, QList<int>({195, 199, 198, 202, 195}));
}

TEST(RunClock, OptimisationTimeFromTheClosingLine)
{
    // Decimal comma, so "0,5" reads as 0.5.
    ScopedNumberFormat format(QStringLiteral(",."));
    EXPECT_DOUBLE_EQ(GetOptimisationTime(QStringList{QStringLiteral("P|x"), QStringLiteral("Z|0,5|N|N")}), 0.5);
    // Only a line starting with "Z|" gives the time: "T|" and "ZZ|" lines and an empty list give
    // 0.
    EXPECT_DOUBLE_EQ(GetOptimisationTime(QStringList{QStringLiteral("Z|0,25")}), 0.25);
    EXPECT_DOUBLE_EQ(GetOptimisationTime(QStringList{QStringLiteral("T|0,5")}), 0);
    EXPECT_DOUBLE_EQ(GetOptimisationTime(QStringList{QStringLiteral("ZZ|0,5")}), 0);
    EXPECT_DOUBLE_EQ(GetOptimisationTime(QStringList{}), 0);
}

TEST_F(RunTest, ClassicRunClosesWithTheZLineAndShowsThePlans)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    rows({{"2", "Buche", "500", "400"}, {"1", "Ahorn", "300", "200"}});
    CreatedCpoutFiles() = QStringLiteral("alt.CPOUT");
    RunOptimisation();
    const QStringList& r = Order().OptimisationResult;
    // Two plans of two lines each, plus the closing line, makes 5. AHORN comes first although it
    // is in the second row.
    ASSERT_EQ(r.size(), 5);
    EXPECT_TRUE(r[0].startsWith(QStringLiteral("P|AHORN|")));
    EXPECT_EQ(r.last(), QStringLiteral("Z|0,5|N|N"));
    EXPECT_DOUBLE_EQ(GetOptimisationTime(), 0.5);
    // The pieces count 3 is row 1's 2 plus row 2's 1.
    EXPECT_EQ(progress.events, QStringList({"begin", "pieces 3", "end"}));
    EXPECT_EQ(log.last(), QStringLiteral("plans"));
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_FALSE(OrderErrorFlag);
    // The run empties the list of created CPOUT files.
    EXPECT_TRUE(CreatedCpoutFiles().isEmpty());
    EXPECT_EQ(RunState().engine, 1);
}

TEST_F(RunTest, NewEngineChosenByTheProfileKey)
{
    settings::set(QStringLiteral("Optimierung/NeueOptimierung"), QStringLiteral("J"));
    rows({{"2", "Buche", "500", "400"}});
    RunOptimisation();
    // Only the new engine ran: no classic pass was logged before the plans were shown.
    EXPECT_EQ(log, QStringList({"new engine", "plans"}));
    EXPECT_EQ(Order().OptimisationResult.last(), QStringLiteral("Z|0,25"));   // its own closing line
    EXPECT_EQ(RunState().engine, 2);
}

TEST_F(RunTest, EmptyResultIsReportedWithoutADialog)
{
    // With no rows, the run gets no data and reports it through BatchErrors even in the window,
    // without a dialog or the plans.
    rows({});
    RunOptimisation();
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral(
        "Keine Daten zum Optimieren gefunden!  Evtl. Passen Materialdaten und Zuschnittliste nicht zusammen!")));
    EXPECT_FALSE(log.contains(QStringLiteral("plans")));
    EXPECT_TRUE(dialogs->asked().isEmpty());
    EXPECT_TRUE(Order().OrderModified);
}

TEST_F(RunTest, FailedMaterialLeavesTheResultEmpty)
{
    rows({{"2", "Buche", "500", "400"}, {"1", "Ahorn", "300", "200"}});
    failing = {QStringLiteral("AHORN")};
    RunOptimisation();
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
    EXPECT_TRUE(OrderErrorFlag);
    // AHORN is optimised first and fails, so BUCHE is never tried and the result stays empty.
    EXPECT_EQ(log, QStringList({"optimise AHORN"}));
    // The driver's message, then nothing more.
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_TRUE(dialogs->asked()[0].text.contains(QStringLiteral("Material AHORN nicht vorhanden!")));
}

// A failed run in the window tells its own reasons only, whichever engine ran
// before; a batch keeps what its earlier steps reported for its end report.
TEST_F(RunTest, EachRunInTheWindowTellsItsOwnMessages)
{
    rows({{"2", "Buche", "500", "400"}, {"1", "Ahorn", "300", "200"}});
    failing = {QStringLiteral("AHORN")};
    RunOptimisation();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_TRUE(dialogs->asked()[0].text.contains(QStringLiteral("Material AHORN nicht vorhanden!")));
    // The new engine reports without a dialog; its message is this run's.
    settings::set(QStringLiteral("Optimierung/NeueOptimierung"), QStringLiteral("J"));
    // This engine reports through ReportOrderError and returns nothing. The run's BatchErrors must
    // then name ESCHE but not the earlier AHORN failure.
    RunHooksInUse().newEngine = [](classic::RunOrder&, QStringList& result) {
        ReportOrderError(QStringLiteral("Plattenart ESCHE nicht gefunden!"), QString());
        result.clear();
    };
    RunOptimisation();
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("ESCHE")));
    EXPECT_FALSE(BatchErrors.contains(QStringLiteral("AHORN")));
    settings::set(QStringLiteral("Optimierung/NeueOptimierung"), QStringLiteral("N"));
    // The row was changed; this run succeeds.
    Order().SG_Quorix.SetCell(ColMaterial, 2, QStringLiteral("Buche"));
    dialogs->clearAsked();
    RunOptimisation();
    EXPECT_FALSE(Order().OptimisationResult.isEmpty());
    EXPECT_TRUE(dialogs->asked().isEmpty());
    // A later failure names its own material only.
    Order().SG_Quorix.SetCell(ColMaterial, 2, QStringLiteral("Eiche"));
    failing = {QStringLiteral("EICHE")};
    RunOptimisation();
    ASSERT_EQ(dialogs->asked().size(), 1);
    const QString told = dialogs->asked()[0].text;
    EXPECT_TRUE(told.contains(QStringLiteral("Material EICHE nicht vorhanden!"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("AHORN"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("ESCHE"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Keine Daten"))) << told.toStdString();

    // A batch: what its steps reported before the run stays.
    Program().BatchRunning = true;
    // Errors from the batch's earlier steps are set before the run and must still lead the text
    // after it.
    BatchErrors = QStringLiteral("Zeile 9: Kante fehlt\r\n");
    RunOptimisation();
    EXPECT_TRUE(BatchErrors.startsWith(QStringLiteral("Zeile 9: Kante fehlt\r\n"))) << BatchErrors.toStdString();
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("EICHE"))) << BatchErrors.toStdString();
}

TEST_F(RunTest, MinimumLengthTable)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    // Boards must reach 1200 and bars 500.
    settings::set(QStringLiteral("MindestlaengePlatten"), QStringLiteral("1200"));
    settings::set(QStringLiteral("MindestlaengeStangen"), QStringLiteral("500"));
    struct Case {
        QList<QStringList> rows;
        const char* message;   // "" passes without a question
    } cases[] = {
        {{{"1", "A", "1500", "1300"}, {"0", "A", "100", "100"}}, ""},
        {{{"1", "A", "1500", "1300"}, {"1", "A", "600", ""}, {"1", "A", "1500", "1000"}, {"1", "A", "100", "100"}},
         "Teil 3 ist kleiner als die Mindestlänge (1.200,0 mm)"},
        {{{"1", "A", "300", "0"}}, "Teil 1 ist kleiner als die Mindestlänge (500,0 mm)"},
    };
    for (const Case& c : cases) {
        rows(c.rows);
        dialogs->clearAsked();
        const bool asks = !QString::fromUtf8(c.message).isEmpty();
        if (asks)
            dialogs->queueButton(Button::Ignore);
        // With Ignore queued, the check returns true even when it asked.
        EXPECT_TRUE(CheckMinimumLengths());
        if (!asks) {
            EXPECT_TRUE(dialogs->asked().isEmpty());
        } else {
            ASSERT_EQ(dialogs->asked().size(), 1);
            EXPECT_EQ(dialogs->asked()[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(dialogs->asked()[0].buttons, QList<Button>({Button::Abort, Button::Ignore}));
        }
    }
    // A minimum of 0 or an empty one turns the check off, so a 1 x 1 part passes without a
    // question.
    settings::set(QStringLiteral("MindestlaengePlatten"), QStringLiteral("0"));
    settings::set(QStringLiteral("MindestlaengeStangen"), QString());
    rows({{"1", "A", "1", "1"}});
    dialogs->clearAsked();
    EXPECT_TRUE(CheckMinimumLengths());
    EXPECT_TRUE(dialogs->asked().isEmpty());
}

TEST_F(RunTest, MinimumLengthAbortEndsTheRunBeforeAnyWindow)
{
    settings::set(QStringLiteral("MindestlaengePlatten"), QStringLiteral("1200"));
    rows({{"1", "Buche", "500", "400"}});
    // The old ALT result must go when the run is aborted.
    Order().OptimisationResult = onePlan(QStringLiteral("ALT"));
    dialogs->queueButton(Button::Abort);
    RunOptimisation();
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
    EXPECT_TRUE(OrderErrorFlag);
    // Abort ends the run before the progress window begins and before any engine or booking.
    EXPECT_TRUE(progress.events.isEmpty());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(RunTest, MinimumLengthInABatchReportsAndAborts)
{
    settings::set(QStringLiteral("MindestlaengePlatten"), QStringLiteral("1200"));
    Program().BatchRunning = true;
    rows({{"1", "Buche", "500", "400"}});
    RunOptimisation();
    // In a batch the minimum-length message goes to BatchErrors without a dialog, and the run
    // stops as on Abort.
    EXPECT_TRUE(dialogs->asked().isEmpty());
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Teil 1 ist kleiner als die Mindestlänge")));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(RunTest, BookedOrderIsUnbookedFirstEvenWhenTheRunFails)
{
    rows({{"1", "Buche", "500", "400"}});
    Order().Header.set(QStringLiteral("Verbucht"), true);
    failing = {QStringLiteral("BUCHE")};
    RunOptimisation();
    ASSERT_GE(log.size(), 2);
    // Un-booking is the first step, with messages, even though the engine pass fails afterwards.
    EXPECT_EQ(log[0], QStringLiteral("book 1 0"));
    EXPECT_EQ(log[1], QStringLiteral("optimise BUCHE"));
}

TEST_F(RunTest, BookedOrderStaysWithItsResultWhenNotUnbooked)
{
    rows({{"1", "Buche", "500", "400"}});
    Order().Header.set(QStringLiteral("Verbucht"), true);
    const QStringList booked = onePlan(QStringLiteral("GEBUCHT"));
    Order().OptimisationResult = booked;
    bookAnswer = false;
    // When un-booking fails, the run stops: the booked result stays and no progress starts.
    RunOptimisation();
    EXPECT_EQ(log, QStringList({"book 1 0"}));
    EXPECT_EQ(Order().OptimisationResult, booked);
    EXPECT_TRUE(progress.events.isEmpty());

    // The abort of the minimum-length check un-books before the result
    // goes; when un-booking fails the result stays.
    settings::set(QStringLiteral("MindestlaengePlatten"), QStringLiteral("1200"));
    log.clear();
    dialogs->queueButton(Button::Abort);
    RunOptimisation();
    EXPECT_EQ(log, QStringList({"book 1 0"}));
    EXPECT_EQ(Order().OptimisationResult, booked);
    bookAnswer = true;
    log.clear();
    dialogs->queueButton(Button::Abort);
    RunOptimisation();
    EXPECT_EQ(log, QStringList({"book 1 0"}));
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
}

TEST_F(RunTest, UnbookingInABatchIsQuietAndWithoutBookingNotAvailable)
{
    Program().BatchRunning = true;
    rows({{"1", "Buche", "500", "400"}});
    Order().Header.set(QStringLiteral("Verbucht"), true);
    RunOptimisation();
    // In a batch, un-booking runs quietly ("book 1 1").
    EXPECT_EQ(log.value(0), QStringLiteral("book 1 1"));

    // Without the booking installed a booked order is not optimised.
    SetBookStockHandler({});
    log.clear();
    BatchErrors.clear();
    Order().OptimisationResult = onePlan(QStringLiteral("GEBUCHT"));
    // With no booking handler, a booked order is not optimised: nothing is logged, the old result
    // stays and BatchErrors names the stock booking.
    RunOptimisation();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(Order().OptimisationResult.isEmpty());
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Lagerbuchung")));
}

TEST_F(RunTest, EdgeCheckWarnsOncePerEdgeAndAbortEmptiesTheResult)
{
    // The order header names ABS WEISS as edge 2.
    Order().Header.set(QStringLiteral("Kante2"), QStringLiteral("ABS WEISS"));
    rows({{"1", "Buche", "500", "400", "PVC ROT"}, {"1", "Buche", "500", "400", "2", "PVC ROT"}, {"1", "Buche", "500", "400", "PVC ROT"}});
    dialogs->queueButton(Button::Ignore);
    EXPECT_TRUE(CheckOrderEdges());
    ASSERT_EQ(dialogs->asked().size(), 1);
    // PVC ROT appears on three rows but is reported once, for row 1, the first row that uses it.
    EXPECT_EQ(dialogs->asked()[0].text, QStringLiteral("Zeile 1: Kante \"PVC ROT\" nicht gefunden- "));

    dialogs->clearAsked();
    dialogs->queueButton(Button::Abort);
    RunOptimisation();
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("optimise BUCHE")));
    // Abort ends inside the progress window: begin and end are recorded, but no engine pass runs
    // and the result is emptied.
    EXPECT_EQ(progress.events, QStringList({"begin", "end"}));
}

TEST_F(RunTest, EdgeCheckSkipsPlacementRecordsInTruckModeAndTheWholeCheckInABatch)
{
    // In truck mode, the second edge column holds placement records, which the edge check does not
    // read as edge names.
    rows({{"1", "Buche", "500", "400", "", "1/0/0/J#1/500/0/J"}});
    Program().TruckMode = true;
    EXPECT_TRUE(CheckOrderEdges());
    EXPECT_TRUE(dialogs->asked().isEmpty());
    Program().TruckMode = false;

    rows({{"1", "Buche", "500", "400", "PVC ROT"}});
    Program().BatchRunning = true;
    // A batch skips the edge check altogether, so PVC ROT raises no question and the run produces
    // a result.
    RunOptimisation();
    EXPECT_TRUE(dialogs->asked().isEmpty());
    EXPECT_FALSE(Order().OptimisationResult.isEmpty());
}

TEST_F(RunTest, PiecesToCutCountCoatingsAndTruckProduction)
{
    // Row 2 has no material and row 3 no length, so only row 1's 3 pieces count.
    rows({{"3", "Buche", "500", "400"}, {"2", "", "500", "400"}, {"4", "Buche", "", "400"}});
    Order().SG_Quorix.SetCell(ColBelagOben, 1, QStringLiteral("HPL"));
    Order().SG_Quorix.SetCell(ColGefertigt, 1, QStringLiteral("1"));
    EXPECT_EQ(CountPiecesToCut(master, {}), 3);
    settings::set(QStringLiteral("CB_furnier_optimieren"), true);
    // With coatings optimised, row 1's HPL coating raises the count from 3 to 6.
    EXPECT_EQ(CountPiecesToCut(master, {}), 6);
    Program().TruckMode = true;
    // Truck mode lowers the count from 6 to 4 with row 1's produced cell set to 1.
    EXPECT_EQ(CountPiecesToCut(master, {}), 4);
}

TEST_F(RunTest, GfkRunSwitchesClusteringOffForItselfOnly)
{
    settings::set(QStringLiteral("Optimierung/Gitterrostraster"), QStringLiteral("1"));
    settings::set(QStringLiteral("Optimierung/Cluster"), QStringLiteral("1"));
    settings::set(QStringLiteral("GFK"), true);
    rows({{"1", "Buche", "500", "400"}});
    RunOptimisation();
    // The GFK run passes clustering off to the engine, though the stored cluster setting stays
    // "1".
    EXPECT_EQ(log.value(0), QStringLiteral("optimise BUCHE no-cluster"));
    EXPECT_TRUE(RunState().gfkMode);
    EXPECT_EQ(settings::text(QStringLiteral("Optimierung/Cluster")), QStringLiteral("1"));

    settings::set(QStringLiteral("GFK"), false);
    log.clear();
    RunOptimisation();
    // With GFK off, the same stored setting gives a run with clustering.
    EXPECT_EQ(log.value(0), QStringLiteral("optimise BUCHE"));
}

TEST_F(RunTest, NoSecondRunWhileOneRuns)
{
    settings::set(QStringLiteral("Optimierung/Nachoptimierung"), QStringLiteral("N"));
    rows({{"1", "Buche", "500", "400"}});
    int nested = 0;
    // The first engine pass starts a second run, which must return without a pass of its own.
    inEngine = [&nested] {
        if (nested++ == 0)
            RunOptimisation();
    };
    RunOptimisation();
    EXPECT_EQ(log.count(QStringLiteral("optimise BUCHE")), 1);
    // The running flag is cleared after the run, so the next call starts a fresh run.
    EXPECT_FALSE(RunState().running);
    RunOptimisation();   // afterwards a new run starts
    EXPECT_EQ(log.count(QStringLiteral("optimise BUCHE")), 2);
}

TEST_F(RunTest, CentimetreInputSetsTheDivisors)
{
    settings::set(QStringLiteral("CMEingabe"), true);
    rows({});
    RunOptimisation();
    // Centimetre input sets the divisors even when the order is empty.
    EXPECT_EQ(Program().LengthDivisor, 100);
    EXPECT_EQ(Program().AreaDivisor, 10000);
}

TEST_F(RunTest, EnsureOptimisedAsksAndRuns)
{
    Program().ViewOnlyMode = true;
    // View-only mode counts as optimised without asking.
    EXPECT_TRUE(EnsureOptimised());
    EXPECT_TRUE(dialogs->asked().isEmpty());
    Program().ViewOnlyMode = false;

    rows({{"1", "Buche", "500", "400"}});
    dialogs->queueButton(Button::No);
    // Answering No leaves the order unoptimised and switches to the order tab.
    EXPECT_FALSE(EnsureOptimised());
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked()[0].caption, QStringLiteral("Auftrag noch nicht optimiert"));
    EXPECT_EQ(log, QStringList({"order tab"}));

    dialogs->queueButton(Button::Yes);
    // Yes runs the optimisation; afterwards the order counts as optimised and the next call asks
    // nothing.
    EXPECT_TRUE(EnsureOptimised());
    dialogs->clearAsked();
    EXPECT_TRUE(EnsureOptimised());
    EXPECT_TRUE(dialogs->asked().isEmpty());
}

TEST_F(RunTest, CancelReachesTheEngineThroughTheProgress)
{
    EXPECT_FALSE(progress.cancelRequested());
    // The progress object reads its cancel request from the shared run state, which the stop
    // request sets.
    RunState().stopRequested = true;
    EXPECT_TRUE(progress.cancelRequested());
}

// The program's own engine and the order file: a saved optimised order reads
// back with the same result lines.
TEST_F(RunTest, RealEngineAndTheSavedOrderReloadsTheSameLines)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    testsupport::TempHome home;
    Program().HomeDirectory = home.path();
    RunHooks& h = RunHooksInUse();
    h.classicEngine = [](const cutsize::OrderRows& order, const classic::ClassicMasterData& m, classic::ClassicServices& s) {
        return std::make_unique<classic::ClassicMaterialEngine>(order, m, s);
    };
    master.boards.append(classictest::board(QStringLiteral("SPAN 19"), 2800, 2070, 10, QStringLiteral("10"), QStringLiteral("4"),
                                            QStringLiteral("N")));
    master.bars.append(classictest::bar(QStringLiteral("LEISTE"), 3000, 10, QStringLiteral("4")));
    // The board row gives 4 pieces and the bar row 3, so 7 in all; the material names match the
    // tables in any case.
    rows({{"4", "Span 19", "600", "400"}, {"3", "Leiste", "900", ""}});
    RunOptimisation();
    const QStringList lines = Order().OptimisationResult;
    ASSERT_FALSE(lines.isEmpty()) << BatchErrors.toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Z|")));
    const resultline::ParsedResult parsed = resultline::parseResult(lines);
    int pieces = 0;
    for (const auto& p : parsed.plans)
        for (const auto& t : p.parts)
            pieces += int(p.piecesOf(t));
    EXPECT_EQ(pieces, 7);

    Order().CurrentOrderFile = home.file(QStringLiteral("Run.WOP"));
    // The order file is written with the result lines, then the result is cleared so that only the
    // read can bring the lines back.
    ASSERT_TRUE(OrderFileWrite(false, false, false));
    Order().OptimisationResult.clear();
    OrderFileRead(home.file(QStringLiteral("Run.WOP")));
    EXPECT_EQ(Order().OptimisationResult, lines);
    CloseOrderFile();
}

// A part whose length or width no engine can take is named by the run, with
// either engine: not a number, negative, a length of 0 beside a width, or
// beyond the largest board (never wrapped into a number), a width without a
// length on a board material. Rows of length 0 without a width stay article
// rows; the rest of the order is optimised; the window tells the rows
// before the run.
TEST_F(RunTest, PartSizesNoEngineCanTakeAreNamed)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    useRealEnginesOnSpan19();
    rows({{"2", "Span 19", "600", "400"},
          {"1", "Span 19", "abc", "400"},
          {"1", "Span 19", "-5", "400"},
          {"1", "Span 19", "500", "-300"},
          {"1", "Span 19", "1e9", "400"},
          {"3", "Span 19", "", "400"},
          {"1", "Span 19", "0", "abc"},
          {"1", "Span 19", "700", "abc"},
          {"2", "Span 19", "0", "400"},
          {"1", "Span 19", "-0", "300"},
          {"4", "Span 19", "0", ""},
          {"1", "Span 19", "0", "0"}});
    // Row 7 gets two messages, one for its 0 length and one for its non-numeric width. Rows 11 and
    // 12 (length 0, no width or a 0 width) are articles and are not named.
    const QStringList named = {"Zeile 2: Länge \"abc\" ist keine Zahl.", "Zeile 3: Länge \"-5\" darf nicht negativ sein.",
                               "Zeile 4: Breite \"-300\" darf nicht negativ sein.",
                               "Zeile 5: Länge \"1e9\" ist zu groß (höchstens 100.000).", "Zeile 6: Länge fehlt.",
                               "Zeile 7: Länge \"0\" muss größer als 0 sein.", "Zeile 7: Breite \"abc\" ist keine Zahl.",
                               "Zeile 8: Breite \"abc\" ist keine Zahl.", "Zeile 9: Länge \"0\" muss größer als 0 sein.",
                               "Zeile 10: Länge \"-0\" muss größer als 0 sein."};
    // The check on a snapshot of the rows gives the same list as the runs below, before any
    // engine.
    EXPECT_EQ(PartSizeProblems(SnapshotOrderRows(Order().SG_Quorix), false, master, {}), named);
    runWithBothEnginesInWindowAndBatch([&](bool, bool batch) {
        // Only the first row is cut.
        const QMap<int, qint64> pieces = piecesCutPerRow();
        // Every row but the first is named or is an article, so only row 1's 2 pieces are cut.
        EXPECT_EQ(pieces, (QMap<int, qint64>{{1, 2}})) << BatchErrors.toStdString();
        for (const QString& line : named)
            EXPECT_TRUE(BatchErrors.contains(line + " Das Teil wird nicht optimiert.")) << BatchErrors.toStdString();
        // The too-large row was named before the engines, so no engine message of that kind is
        // added.
        EXPECT_FALSE(BatchErrors.contains(QStringLiteral("zu groß:"))) << BatchErrors.toStdString();
        // Rows of length 0 without a width are articles; a row without a
        // length beside a width is a board part whose length is missing.
        for (const char* quiet : {"Zeile 11", "Zeile 12"})
            EXPECT_FALSE(BatchErrors.contains(QLatin1String(quiet))) << BatchErrors.toStdString();
        EXPECT_TRUE(OrderErrorFlag);
        if (batch) {
            EXPECT_TRUE(dialogs->asked().isEmpty());
        } else {
            ASSERT_EQ(dialogs->asked().size(), 1);
            // The window shows one dialog with every named row, joined by CR LF, before the run.
            EXPECT_EQ(dialogs->asked()[0].text, "Diese Teile werden nicht optimiert:\r\n" + named.join("\r\n"));
        }
    });
}

// A width of 0 or none beside a length reads as a bar part. On a board
// material such a part has no width: both engines leave it off every plan
// (no 700 x 0 part on a board, no cut of a tenth) and the run names it once,
// as it names a length of 0. On a bar material it is the bar it always was.
TEST_F(RunTest, APartOfABoardMaterialWithoutAWidthIsNamedAndNotCut)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    useRealEnginesOnSpan19();
    master.bars.append(classictest::bar(QStringLiteral("ALU 20"), 6000, 10, QStringLiteral("3")));
    // Rows 2 to 5 have no usable width on a board material. Row 4's lower-case name is the same
    // material. Rows 6 and 7 are ALU 20 bars, where no width is normal.
    rows({{"2", "Span 19", "600", "400"},
          {"3", "Span 19", "700", "0"},
          {"1", "Span 19", "700", "0,0"},
          {"1", "span 19", "700", "-0"},
          {"1", "Span 19", "700", ""},
          {"2", "ALU 20", "700", "0"},
          {"1", "ALU 20", "900", ""}});
    const QStringList named = {"Zeile 2: Breite \"0\" muss größer als 0 sein.",
                               "Zeile 3: Breite \"0,0\" muss größer als 0 sein.",
                               "Zeile 4: Breite \"-0\" muss größer als 0 sein.", "Zeile 5: Breite fehlt."};
    EXPECT_EQ(PartSizeProblems(SnapshotOrderRows(Order().SG_Quorix), false, master, {}), named);
    runWithBothEnginesInWindowAndBatch([&](bool, bool batch) {
        EXPECT_EQ(piecesCutPerRow(), (QMap<int, qint64>{{1, 2}, {6, 2}, {7, 1}})) << BatchErrors.toStdString();
        for (const QString& line : named)
            EXPECT_EQ(BatchErrors.count(line), 1) << BatchErrors.toStdString();
        EXPECT_FALSE(BatchErrors.contains(QStringLiteral("Teil wurde nicht optimiert"))) << BatchErrors.toStdString();
        for (const char* quiet : {"Zeile 1", "Zeile 6", "Zeile 7"})
            EXPECT_FALSE(BatchErrors.contains(QLatin1String(quiet))) << BatchErrors.toStdString();
        // The board plans hold the one part of row 1 and nothing a tenth wide.
        for (const auto& plan : resultline::parseResult(Order().OptimisationResult).plans) {
            if (plan.header.isBar())
                continue;
            for (const auto& t : plan.parts) {
                // Board plans hold only row 1's parts; the bar plans are skipped here.
                EXPECT_EQ(t.row(), 1);
            }
        }
        if (!batch) {
            ASSERT_EQ(dialogs->asked().size(), 1);
            EXPECT_EQ(dialogs->asked()[0].text, "Diese Teile werden nicht optimiert:\r\n" + named.join("\r\n"));
        }
    });
}

// A board part the plan line cannot hold: a length that is missing beside
// a width (no article: an article has no width), a width that rounds to a
// tenth (written "0", a bar's), a cut size that the edges deducted leave
// without width. Neither engine cuts it, the run names it in the window
// and in a batch, which then fails; a bar part a tenth wide is a bar.
TEST_F(RunTest, APartThePlanLineCannotHoldIsNamedAndNotCut)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    useRealEnginesOnSpan19();
    master.bars.append(classictest::bar(QStringLiteral("ALU 20"), 6000, 10, QStringLiteral("3")));
    // Edge thickness is subtracted from the cut size. With two ABS WEISS edges of 2, width 4 gives
    // 0 and row 6 is named, while 4,2 leaves 0,2 and row 7 is cut.
    settings::set(QStringLiteral("Kantenstaerke"), true);
    rows({{"2", "Span 19", "600", "400"},
          {"3", "Span 19", "", "400"},
          {"1", "Span 19", "700", "0,1"},
          {"1", "Span 19", "700", "0,05"},
          {"1", "Span 19", "700", "0,15"},
          {"1", "Span 19", "700", "4", "ABS WEISS", "ABS WEISS"},
          {"1", "Span 19", "700", "4,2", "ABS WEISS", "ABS WEISS"},
          {"2", "ALU 20", "700", "0,1"},
          {"4", "Knopf", "", ""}});
    // Widths below 0,2 are named; 0,15 (row 5) passes, and 0,1 on the ALU 20 bar (row 8) is a bar
    // part.
    const QStringList named = {
        "Zeile 2: Länge fehlt.", "Zeile 3: Breite \"0,1\" ist zu klein (mindestens 0,2).",
        "Zeile 4: Breite \"0,05\" ist zu klein (mindestens 0,2).",
        "Zeile 6: Breite \"4\" ergibt das Schnittmaß 0 (Kanten und Übermaß eingerechnet) und ist zu klein (mindestens 0,2)."};
    EXPECT_EQ(PartSizeProblems(SnapshotOrderRows(Order().SG_Quorix), false, master, cutsize::Options::fromSettings()),
              named);
    runWithBothEnginesInWindowAndBatch([&](bool, bool batch) {
        EXPECT_EQ(piecesCutPerRow(), (QMap<int, qint64>{{1, 2}, {5, 1}, {7, 1}, {8, 2}})) << BatchErrors.toStdString();
        for (const QString& line : named)
            EXPECT_EQ(BatchErrors.count(line + " Das Teil wird nicht optimiert."), 1) << BatchErrors.toStdString();
        for (const char* quiet : {"Zeile 1:", "Zeile 5", "Zeile 7", "Zeile 8", "Zeile 9", "nicht optimiert (Material"})
            EXPECT_FALSE(BatchErrors.contains(QLatin1String(quiet))) << BatchErrors.toStdString();
        EXPECT_TRUE(OrderErrorFlag);
        // No board part is written a tenth wide or less.
        for (const auto& plan : resultline::parseResult(Order().OptimisationResult).plans)
            for (const auto& t : plan.parts) {
                EXPECT_GT(t.length, 0);
                if (!plan.header.isBar()) {
                    // Plan widths are in tenths of a millimetre, so 2 is the 0,2 minimum.
                    EXPECT_GE(t.width, 2) << resultline::blockLine(t).toStdString();
                }
            }
        if (!batch) {
            ASSERT_EQ(dialogs->asked().size(), 1);
            EXPECT_EQ(dialogs->asked()[0].text, "Diese Teile werden nicht optimiert:\r\n" + named.join("\r\n"));
        }
    });
}

// A part whose quantity is no whole number of 0 or more is cut by neither
// engine (never once for "1,5") and named by the run; 0 and an empty cell are
// nothing to cut, an article row (no length) may ask for a fraction.
TEST_F(RunTest, PartQuantitiesNoEngineCanTakeAreNamed)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    useRealEnginesOnSpan19();
    rows({{"2", "Span 19", "600", "400"},
          {"x", "Span 19", "500", "400"},
          {"-2", "Span 19", "500", "400"},
          {"1,5", "Span 19", "500", "400"},
          {"0", "Span 19", "500", "400"},
          {"", "Span 19", "500", "400"},
          {"1,5", "Knopf", "", ""},
          {"3", "Span 19", "300", "200"}});
    // Rows 5 and 6 (0 or empty) are nothing to cut, and row 7's "1,5" is an article quantity. None
    // of these three is named.
    const QStringList named = {"Zeile 2: Stück \"x\" ist keine Zahl.", "Zeile 3: Stück \"-2\" darf nicht negativ sein.",
                               "Zeile 4: Stück \"1,5\" ist keine ganze Zahl."};
    EXPECT_EQ(PartSizeProblems(SnapshotOrderRows(Order().SG_Quorix), false, master, {}), named);
    runWithBothEnginesInWindowAndBatch([&](bool, bool batch) {
        const QMap<int, qint64> pieces = piecesCutPerRow();
        // Only row 1's 2 pieces and row 8's 3 pieces are cut; "1,5" is never cut even once.
        EXPECT_EQ(pieces, (QMap<int, qint64>{{1, 2}, {8, 3}})) << BatchErrors.toStdString();
        for (const QString& line : named)
            EXPECT_TRUE(BatchErrors.contains(line + " Das Teil wird nicht optimiert.")) << BatchErrors.toStdString();
        for (const char* quiet : {"Zeile 5", "Zeile 6", "Zeile 7"})
            EXPECT_FALSE(BatchErrors.contains(QLatin1String(quiet))) << BatchErrors.toStdString();
        EXPECT_TRUE(OrderErrorFlag);
        if (!batch) {
            ASSERT_EQ(dialogs->asked().size(), 1);
            EXPECT_EQ(dialogs->asked()[0].text, "Diese Teile werden nicht optimiert:\r\n" + named.join("\r\n"));
        }
    });
}

// A part larger than every board: both engines name its row; the new engine
// cuts the rest of the material and says that the part's pieces are in no
// plan, with the run's errors (the batch line fails).
TEST_F(RunTest, APartTooLargeForEveryBoardIsNamedWithItsRow)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    useRealEnginesOnSpan19();
    rows({{"2", "Span 19", "600", "400"}, {"3", "Span 19", "99999", "560"}});
    runWithBothEnginesInWindowAndBatch([&](bool newEngine, bool batch) {
        EXPECT_TRUE(OrderErrorFlag);
        // Both engines name row 2 as too large; only the new engine's further message and the cut
        // pieces are checked.
        EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Zeile 2: Teil zu groß ("))) << BatchErrors.toStdString();
        if (!newEngine)
            return;
        const QString named = QStringLiteral("Zeile 2: Teil zu groß (99999 x 560); die 3 Stück sind in keinem Plan.");
        EXPECT_TRUE(BatchErrors.contains(named)) << BatchErrors.toStdString();
        const QMap<int, qint64> pieces = piecesCutPerRow();
        // The new engine still cuts row 1 on its own and leaves row 2's 3 pieces out of every
        // plan.
        EXPECT_EQ(pieces, (QMap<int, qint64>{{1, 2}}));
        if (batch) {
            EXPECT_TRUE(dialogs->asked().isEmpty());
        }
    });
}

// A material whose name holds "ß" is found by both engines: the name is
// compared in capitals as the master tables keep their keys ("WEIß", never
// "WEISS").
TEST_F(RunTest, AMaterialWithSharpSIsFoundByBothEngines)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    useRealEnginesOnSpan19();
    master.boards.append(classictest::board(QStringLiteral("SPAN 19 WEIß"), 2800, 2070, 10, QStringLiteral("10"),
                                            QStringLiteral("4"), QStringLiteral("N")));
    // "Span 19 weiß" must reach the board keyed "SPAN 19 WEIß", and "Span 19" its own board.
    rows({{"2", "Span 19 weiß", "600", "400"}, {"1", "Span 19", "500", "300"}});
    runWithBothEnginesInWindowAndBatch([&](bool, bool) {
        EXPECT_FALSE(OrderErrorFlag) << BatchErrors.toStdString();
        EXPECT_EQ(piecesCutPerRow(), (QMap<int, qint64>{{1, 2}, {2, 1}})) << BatchErrors.toStdString();
        bool planOfSharpS = false;
        for (const QString& line : Order().OptimisationResult)
            planOfSharpS = planOfSharpS || line.startsWith(QStringLiteral("P|SPAN 19 WEIß|"));
        EXPECT_TRUE(planOfSharpS) << Order().OptimisationResult.join('\n').toStdString();
    });
}

TEST_F(RunTest, OptimiserKeysOfTheMainSettingsFileReachTheRun)
{
    testsupport::TempHome home;
    home.writeFile(QStringLiteral("QUORIX.INI"), "[Optimierung]\r\nMinCluster=3,4\r\nNeueOptimierung=N\r\n");
    Program().HomeDirectory = home.path();
    Program().MainIniPath = QStringLiteral("QUORIX.INI");
    // A value set in the profile wins over the main INI file's N, while MinCluster comes from the
    // INI file.
    settings::set(QStringLiteral("Optimierung/NeueOptimierung"), QStringLiteral("J"));   // from a profile
    PublishOptimiserSettings();
    EXPECT_EQ(settings::text(QStringLiteral("Optimierung/MinCluster")), QStringLiteral("3,4"));
    EXPECT_EQ(settings::text(QStringLiteral("Optimierung/NeueOptimierung")), QStringLiteral("J"));
}

// The run works on the rows as they were at its start; an edit made while it
// works changes the order and throws the run's result away.
TEST_F(RunTest, AnEditDuringTheRunChangesTheOrderNotTheRun)
{
    settings::set(QStringLiteral("Optimierung/Nachoptimierung"), QStringLiteral("N"));
    rows({{"1", "Buche", "500", "400"}});
    // Points at the row snapshot the engine was given, so inEngine can read it during the pass.
    const cutsize::OrderRows* runRows = nullptr;
    auto inner = RunHooksInUse().classicEngine;
    RunHooksInUse().classicEngine = [&](const cutsize::OrderRows& o, const classic::ClassicMasterData& m,
                                        classic::ClassicServices& s) {
        runRows = &o;
        return inner(o, m, s);
    };
    QString seen;
    inEngine = [&] {
        Order().SG_Quorix.SetCell(ColMaterial, 1, QStringLiteral("Kiefer"));
        Order().MarkOrderModified(true);
        // The edit goes to the grid, while the snapshot keeps the value from the run's start.
        seen = runRows->cell(1, ColMaterial);
    };
    RunOptimisation();
    EXPECT_EQ(seen, QStringLiteral("Buche"));
    EXPECT_EQ(Order().SG_Quorix.Cell(ColMaterial, 1), QStringLiteral("Kiefer"));
    // A modified order throws the run's result away with a message and does not show the plans.
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
    ASSERT_FALSE(dialogs->asked().isEmpty());
    EXPECT_TRUE(dialogs->asked().last().text.startsWith(QStringLiteral("Der Auftrag wurde während der Optimierung geändert.")));
    EXPECT_FALSE(log.contains(QStringLiteral("plans")));

    // Without an edit the result is the order's.
    inEngine = {};
    RunOptimisation();
    EXPECT_FALSE(Order().OptimisationResult.isEmpty());
    // The next run starts from the edited rows, so its plan is of KIEFER.
    EXPECT_TRUE(Order().OptimisationResult.first().contains(QStringLiteral("KIEFER")));
}
