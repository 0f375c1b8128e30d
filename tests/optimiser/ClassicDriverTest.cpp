// The classic driver over a scripted engine: which variants run in which
// order, which result is kept, the improvement steps and failures.

#include "workspace/OrderErrors.h"
#include "platform/LibText.h"
#include "optimiser/ClassicDriver.h"
#include "optimiser/ClassicEngine.h"
#include "workspace/ResultLine.h"
#include "platform/Dialogs.h"
#include "tests/optimiser/ClassicFixture.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>
#include <random>
#include <functional>

using namespace classic;

namespace {

// A plan line of `count` boards length x width mm with one part line.
QStringList plan(int count, int lengthMm, int widthMm, int partL = 100, int partW = 100, int nx = 1, int ny = 1)
{
    resultline::PlanHeader h;
    h.material = QStringLiteral("M");
    h.length = lengthMm * 10;
    h.width = widthMm == 0 ? 1 : widthMm * 10;
    h.count = count;
    return {resultline::planLine(h),
            resultline::partLine(resultline::Engine::Classic, 1, QStringLiteral("P"), QStringLiteral("A"), 0, 0, nx, ny,
                                 partL * 10, partW == 0 ? 1 : partW * 10, false, 0, false, QString(), QString())};
}

struct Call {
    QString material;
    int minCluster, maxCluster, maxDepth, precision, startAccuracy;
    QString marks;   // positions of marked stock entries
};

// Answers each OptimiseMaterial from a script function of the call.
class ScriptedEngine : public MaterialEngine {
public:
    std::function<bool(const Call&, QStringList& lines)> script;
    std::function<bool(const QString& material)> notOptimised = [](const QString&) { return false; };
    std::function<bool(const QString& material)> bar = [](const QString&) { return false; };
    TBestandArray stockTemplate;
    // The stock positions a pass uses up (default: the first size).
    std::function<QString(const Call&)> uses = [](const Call&) { return QStringLiteral("0"); };
    QList<Call> calls;
    QString failure = QStringLiteral("Material X nicht vorhanden!");

    void PrepareStock(const RunSettings& s, const QString& material) override
    {
        settings_ = s;
        material_ = material;
        stock_ = stockTemplate;
        startAccuracy_ = 100;
    }
    bool NotOptimised() const override { return notOptimised(material_); }
    TBestandArray& Stock() override { return stock_; }
    void SetStartAccuracy(int a) override { startAccuracy_ = a; }
    void SetProgress(int placed, int total) override { placed_ = placed, total_ = total; }
    int ProgressPlaced() const override { return placed_; }
    bool OptimiseMaterial(const QString& material) override
    {
        Call c{material, settings_.minCluster, settings_.maxCluster, settings_.maxDepth, settings_.precisionPosition,
               startAccuracy_, QString()};
        for (int i = 0; i < int(stock_.size()); ++i)
            if (stock_[i].special)
                c.marks += QString::number(i);
        calls.append(c);
        lines_.clear();
        const bool ok = script ? script(c, lines_) : false;
        for (const QChar position : uses(c))
            if (position.digitValue() < int(stock_.size()))
                stock_[size_t(position.digitValue())].used = stock_[size_t(position.digitValue())].count;
        return ok;
    }
    QStringList Result() const override { return lines_; }
    QString FailureText() const override { return failure; }
    bool IsBarMaterial() const override { return bar(material_); }

    QStringList variantTexts() const
    {
        QStringList out;
        for (const Call& c : calls)
            out.append(QStringLiteral("%1/%2/%3/%4").arg(c.minCluster).arg(c.maxCluster).arg(c.maxDepth).arg(c.precision));
        return out;
    }

private:
    RunSettings settings_;
    QString material_;
    TBestandArray stock_;
    QStringList lines_;
    int startAccuracy_ = 100;
    int placed_ = 0, total_ = 0;
};

class RecordingServices : public FixedClockServices {
public:
    QStringList notices;
    void notice(const QString& text, bool batchRunning) override
    {
        if (!batchRunning)
            notices.append(text);
    }
};

class ClassicDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BatchErrors.clear();
        OrderErrorFlag = false;
        driver.postOptimise = false;
        classictest::addPart(rows, QStringLiteral("1"), 2, QStringLiteral("Buche"), QStringLiteral("500"), QStringLiteral("400"));
        classictest::addPart(rows, QStringLiteral("2"), 1, QStringLiteral("ahorn"), QStringLiteral("300"), QStringLiteral("200"));
    }

    DriverOutcome run(QStringList& result)
    {
        DriverContext ctx{classictest::defaults(), driver, order, master, services, engine, 3, {}, {}};
        return OptimiseAllMaterials(ctx, result);
    }

    cutsize::PlainOrderRows rows;
    PlainRunOrder order{rows};
    PlainMasterData master;
    RecordingServices services;
    ScriptedEngine engine;
    DriverSettings driver;
};

} // namespace

TEST(ParameterVariants, NestedInTheOrderOfTheLists)
{
    DriverSettings d;
    EXPECT_EQ(BuildParameterVariants(d, 7).size(), 1);
    EXPECT_EQ(BuildParameterVariants(d, 7)[0].precision, 7);

    d.precisionList = QStringLiteral("3,5,8");
    QList<ParameterVariant> v = BuildParameterVariants(d, 7);
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(v[0].precision, 3);
    EXPECT_EQ(v[1].precision, 5);
    EXPECT_EQ(v[2].precision, 8);

    d.minClusterList = QStringLiteral("3,4");
    d.precisionList = QStringLiteral("3,8");
    v = BuildParameterVariants(d, 7);
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0].minCluster, 3);
    EXPECT_EQ(v[0].precision, 3);
    EXPECT_EQ(v[1].minCluster, 3);
    EXPECT_EQ(v[1].precision, 8);
    EXPECT_EQ(v[2].minCluster, 4);
    EXPECT_EQ(v[2].precision, 3);

    d.minClusterList = QStringLiteral("3,,5");
    d.precisionList.clear();
    v = BuildParameterVariants(d, 7);
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(v[1].minCluster, 0);
    EXPECT_EQ(v[2].minCluster, 5);

    for (QString DriverSettings::*list : {&DriverSettings::minClusterList, &DriverSettings::maxClusterList, &DriverSettings::maxDepthList}) {
        DriverSettings e;
        e.*list = QString();
        EXPECT_TRUE(BuildParameterVariants(e, 7).isEmpty());
    }
}

TEST(ParameterVariants, ChooseTheSmallestAreaTheEarlierOfEqualOnes)
{
    QList<ParameterVariant> v(4);
    v[0].result = plan(5, 1000, 1000);   // 5 m²
    v[1].result = plan(4, 1000, 1000);   // 4 m²
    v[2].result = plan(2, 2000, 1000);   // 4 m², later
    v[3].result.clear();                 // failed
    EXPECT_EQ(ChooseBestVariant(v), v[1].result);
    EXPECT_DOUBLE_EQ(ResultTotals(v[0].result), 5.0);
    EXPECT_DOUBLE_EQ(ResultTotals(plan(3, 6000, 0)), 18.0);   // a bar counts running metres
    EXPECT_TRUE(ChooseBestVariant(QList<ParameterVariant>(2)).isEmpty());
}

TEST(ParameterVariants, StockCombinationsTakeEveryOpenSize)
{
    EXPECT_EQ(StockSizeCombinations(QStringLiteral("02")), QStringList({"0", "2", "02"}));
    EXPECT_EQ(StockSizeCombinations(QStringLiteral("013")),
              QStringList({"0", "1", "3", "01", "03", "13", "013"}));
    TBestandArray stock(12);
    for (auto& e : stock)
        e.count = 1;
    stock[1].used = 1;
    stock[11].used = 0;
    EXPECT_EQ(OpenStockDigits(stock), QStringLiteral("023456789"));
    EXPECT_EQ(CountOpenStock(stock), 11);
}

TEST(ParameterVariants, LastPlanUtilisation)
{
    QStringList lines = plan(2, 1000, 1000, 500, 500, 2, 1);      // last plan half used
    lines += plan(1, 1000, 1000, 1000, 900);                      // 90 %
    int boards = 0;
    double use = 0;
    LastPlanUtilisation(lines, boards, use);
    EXPECT_EQ(boards, 3);
    EXPECT_NEAR(use, 90.0, 1e-9);
}

TEST_F(ClassicDriverTest, VariantCallsInOrderPerMaterialAndBestKept)
{
    driver.precisionList = QStringLiteral("3,5,8");
    driver.maxDepthList = QStringLiteral("10,12");
    // Area by precision: 3 -> 4 boards, 5 -> 3 boards, 8 -> 3 boards (equal: 5 wins).
    engine.script = [](const Call& c, QStringList& lines) {
        const int boards = c.precision == 3 ? 4 : 3;
        lines = plan(boards, 1000, 1000);
        lines[1].replace(QStringLiteral("|A|"), QStringLiteral("|%1-%2|").arg(c.maxDepth).arg(c.precision));
        return true;
    };
    QStringList result;
    const DriverOutcome out = run(result);
    EXPECT_FALSE(out.failed);
    // Materials sorted without regard to case, each through every variant.
    ASSERT_EQ(engine.calls.size(), 12);
    EXPECT_EQ(engine.calls[0].material, QStringLiteral("AHORN"));
    EXPECT_EQ(engine.calls[6].material, QStringLiteral("BUCHE"));
    EXPECT_EQ(engine.variantTexts().mid(0, 6),
              QStringList({"3/99/10/3", "3/99/10/5", "3/99/10/8", "3/99/12/3", "3/99/12/5", "3/99/12/8"}));
    ASSERT_EQ(result.size(), 4);
    EXPECT_TRUE(result[1].contains(QStringLiteral("|10-5|"))) << result[1].toStdString();
}

TEST_F(ClassicDriverTest, BarStopsAfterItsFirstSuccessfulVariant)
{
    driver.precisionList = QStringLiteral("3,5,8");
    engine.bar = [](const QString&) { return true; };
    engine.script = [](const Call& c, QStringList& lines) {
        lines = plan(1, 6000, 0);
        return c.precision != 3;   // the first variant of each material fails
    };
    QStringList result;
    EXPECT_FALSE(run(result).failed);
    EXPECT_EQ(engine.calls.size(), 4);   // fail + success, twice
}

TEST_F(ClassicDriverTest, FailedMaterialEndsTheRunWithAnEmptyResult)
{
    driver.precisionList = QStringLiteral("3,5");
    engine.script = [](const Call& c, QStringList& lines) {
        lines = plan(1, 1000, 1000);
        return c.material != QLatin1String("AHORN");
    };
    QStringList result{QStringLiteral("old")};
    const DriverOutcome out = run(result);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.failedMaterial, QStringLiteral("AHORN"));
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(engine.calls.size(), 2);   // BUCHE never runs
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Material X nicht vorhanden!")));
    EXPECT_TRUE(OrderErrorFlag);
    // The reasons, and that the run ended with them.
    ASSERT_EQ(services.notices.size(), 1);
    EXPECT_EQ(services.notices[0], BatchErrors + QStringLiteral("Die Optimierung wurde beim Material AHORN abgebrochen; "
                                                                "es wurde kein Schnittplan erstellt."));
    EXPECT_TRUE(services.notices[0].contains(QStringLiteral("nicht vorhanden")));
}

TEST_F(ClassicDriverTest, FailedMaterialInABatchShowsNothing)
{
    engine.script = [](const Call&, QStringList&) { return false; };
    QStringList result;
    DriverContext ctx{classictest::defaults(), driver, order, master, services, engine, 3, {}, {}};
    ctx.settings.batchRunning = true;
    EXPECT_TRUE(OptimiseAllMaterials(ctx, result).failed);
    EXPECT_TRUE(services.notices.isEmpty());
    EXPECT_FALSE(BatchErrors.isEmpty());
}

TEST_F(ClassicDriverTest, SuccessForgetsOnlyTheFailedVariantsReports)
{
    // A row error reported before the run stands; what a failed variant of
    // a material that then succeeds reported is forgotten.
    ReportOrderError(QStringLiteral("Zeile 7: Fugengruppe unvollständig"), QString());
    driver.precisionList = QStringLiteral("3,5");
    engine.script = [](const Call& c, QStringList& lines) {
        if (c.precision == 3) {
            ReportOrderError(QStringLiteral("Teil ist zu groß!"), QString());
            return false;
        }
        lines = plan(1, 1000, 1000);
        return true;
    };
    QStringList result;
    EXPECT_FALSE(run(result).failed);
    EXPECT_FALSE(result.isEmpty());
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Fugengruppe")));
    EXPECT_FALSE(BatchErrors.contains(QStringLiteral("zu groß")));
    EXPECT_TRUE(OrderErrorFlag);

    BatchErrors.clear();
    OrderErrorFlag = false;
    engine.calls.clear();
    EXPECT_FALSE(run(result).failed);
    EXPECT_TRUE(BatchErrors.isEmpty());
    EXPECT_FALSE(OrderErrorFlag);
}

TEST_F(ClassicDriverTest, NotOptimisedMaterialAddsNothing)
{
    engine.notOptimised = [](const QString& m) { return m == QLatin1String("AHORN"); };
    engine.script = [](const Call&, QStringList& lines) {
        lines = plan(1, 1000, 1000);
        return true;
    };
    QStringList result;
    EXPECT_FALSE(run(result).failed);
    ASSERT_EQ(engine.calls.size(), 1);
    EXPECT_EQ(engine.calls[0].material, QStringLiteral("BUCHE"));
    EXPECT_EQ(result.size(), 2);
}

TEST_F(ClassicDriverTest, PostOptimisationRunsUnlessSwitchedOffExactly)
{
    engine.stockTemplate.resize(3);
    for (auto& e : engine.stockTemplate)
        e.count = 5;
    // Two boards, last plan 25 % used: both steps run. The rerun starts at
    // accuracy 1; the combinations mark the open sizes.
    engine.script = [](const Call& c, QStringList& lines) {
        if (c.marks == QLatin1String("12"))
            lines = plan(1, 1000, 1000, 500, 500);
        else
            lines = plan(2, 1000, 1000, 500, 500);
        return true;
    };
    for (const char* value : {"N", "n", "nein", ""}) {
        driver.postOptimise = QString::fromLatin1(value) != QLatin1String("N");
        engine.calls.clear();
        QStringList result;
        run(result);
        if (QString::fromLatin1(value) == QLatin1String("N")) {
            EXPECT_EQ(engine.calls.size(), 2) << value;
            continue;
        }
        // Per material: the variant, the rerun, and the combinations of the
        // two sizes still open after it ("1", "2", "12").
        ASSERT_EQ(engine.calls.size(), 10) << value;
        EXPECT_EQ(engine.calls[1].startAccuracy, 1);
        EXPECT_EQ(engine.calls[2].marks, QStringLiteral("1"));
        EXPECT_EQ(engine.calls[4].marks, QStringLiteral("12"));
        // The smaller result of the combination "12" is kept.
        EXPECT_DOUBLE_EQ(ResultTotals(result), 2.0);
    }
}

TEST_F(ClassicDriverTest, PostOptimisationGates)
{
    driver.postOptimise = true;
    struct Case {
        int boards;
        int partMm;
        int openSizes;
        bool runs;
    } cases[] = {
        {2, 500, 3, true},    // 25 % on two boards
        {1, 500, 3, false},   // one board
        {5, 500, 3, false},   // more than four boards
        {2, 900, 3, false},   // 81 %
        {2, 500, 2, false},   // one size left open after the pass
    };
    for (const Case& k : cases) {
        engine.stockTemplate.assign(k.openSizes, TBestandRec{});
        for (auto& e : engine.stockTemplate)
            e.count = 5;
        engine.calls.clear();
        engine.script = [k](const Call&, QStringList& lines) {
            lines = plan(k.boards, 1000, 1000, k.partMm, 1000);
            return true;
        };
        QStringList result;
        run(result);
        // Two materials, each: the variant and the rerun, then the combinations.
        const bool combinations = engine.calls.size() > 4;
        EXPECT_EQ(combinations, k.runs) << k.boards << " " << k.partMm << " " << k.openSizes;
    }
}

// The post-optimisation counts the open stock sizes as the material's last
// variant left them, not as the quick rerun (which prepares its own stock)
// left them.
TEST_F(ClassicDriverTest, PostOptimisationCountsTheStockTheLastVariantLeft)
{
    driver.postOptimise = true;
    engine.stockTemplate.assign(3, TBestandRec{});
    for (auto& e : engine.stockTemplate)
        e.count = 5;
    engine.script = [](const Call&, QStringList& lines) {
        lines = plan(2, 1000, 1000, 500, 1000);
        return true;
    };
    struct Case {
        const char* variantUses;
        const char* rerunUses;
        int callsPerMaterial;
    } cases[] = {
        {"01", "0", 2},   // one size left open by the variant: no combinations
        {"0", "01", 5},   // two left open ("1", "2"): their combinations "1", "2", "12"
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.variantUses);
        engine.calls.clear();
        engine.uses = [k](const Call& c) {
            return QString::fromLatin1(c.startAccuracy == 1 ? k.rerunUses : k.variantUses);
        };
        QStringList result;
        run(result);
        EXPECT_EQ(engine.calls.size(), 2 * k.callsPerMaterial);
    }
}

TEST_F(ClassicDriverTest, MaterialListWithPlaceholdersCoatingsAndTruckCounts)
{
    rows.rows().clear();
    classictest::addPart(rows, QStringLiteral("1"), 1, QStringLiteral("(korpus)"), QStringLiteral("500"), QStringLiteral("400"));
    classictest::addPart(rows, QStringLiteral("2"), 1, QString(), QStringLiteral("500"), QStringLiteral("400"));
    classictest::addPart(rows, QStringLiteral("3"), 1, QStringLiteral("Eiche"), QStringLiteral("500"), QStringLiteral("400"),
                         {{11, QStringLiteral("hpl weiss")}, {12, QStringLiteral("1")}});
    classictest::addPart(rows, QStringLiteral("4"), 0, QStringLiteral("Nicht"), QStringLiteral("500"), QStringLiteral("400"));
    classictest::addPart(rows, QStringLiteral("5"), 2, QStringLiteral("Fertig"), QStringLiteral("500"), QStringLiteral("400"),
                         {{20, QStringLiteral("2")}});
    class CodeMaster : public PlainMasterData {
    public:
        QString coatingNameOfCode(const QString& t) const override { return t == QLatin1String("1") ? QStringLiteral("cpl grau") : t; }
    } codes;
    RunSettings s = classictest::defaults();
    s.withCoatings = true;
    s.truckMode = true;
    s.carcassMaterial = QStringLiteral("SPAN 19");
    const QStringList list = CollectOrderMaterialsForRun(s, rows, codes);
    // A row without a material is named, and no material without a name is run.
    EXPECT_EQ(list, QStringList({"CPL GRAU", "EICHE", "HPL WEISS", "SPAN 19"}));
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Plattematerial fehlt in Zeile 2")));
}

TEST_F(ClassicDriverTest, TruckModeCountsPlacementRecordsFirst)
{
    rows.setCell(1, 9, QStringLiteral("1/0/0/J#1/500/0/J"));
    engine.script = [](const Call&, QStringList& lines) {
        lines = plan(1, 1000, 1000);
        return true;
    };
    DriverContext ctx{classictest::defaults(), driver, order, master, services, engine, 3, {}, {}};
    ctx.settings.truckMode = true;
    QStringList result;
    OptimiseAllMaterials(ctx, result);
    EXPECT_EQ(rows.cell(1, 20), QStringLiteral("2"));
    EXPECT_EQ(rows.cell(2, 20), QStringLiteral("0"));
    // Row 1 (BUCHE) has all its pieces placed: only AHORN runs.
    ASSERT_EQ(engine.calls.size(), 1);
    EXPECT_EQ(engine.calls[0].material, QStringLiteral("AHORN"));
}

// The program's engine under the driver: a real order of two materials.
TEST(ClassicDriverEngine, RealEngineThroughTheDriver)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    BatchErrors.clear();
    OrderErrorFlag = false;
    cutsize::PlainOrderRows rows;
    classictest::addPart(rows, QStringLiteral("A"), 4, QStringLiteral("SPAN 19"), QStringLiteral("600"), QStringLiteral("400"));
    classictest::addPart(rows, QStringLiteral("B"), 2, QStringLiteral("MDF 10"), QStringLiteral("900"), QStringLiteral("500"));
    PlainRunOrder order(rows);
    PlainMasterData master;
    master.boards.append(classictest::board(QStringLiteral("SPAN 19"), 2800, 2070, 10, QStringLiteral("10"), QStringLiteral("4"), QStringLiteral("N")));
    master.boards.append(classictest::board(QStringLiteral("MDF 10"), 2800, 2070, 10, QStringLiteral("10"), QStringLiteral("4"), QStringLiteral("N"), 10));
    FixedClockServices services;
    ClassicMaterialEngine engine(order, master, services);
    DriverSettings driver;
    driver.precisionList = QStringLiteral("2,5");
    DriverContext ctx{classictest::defaults(), driver, order, master, services, engine, 6, {}, {}};
    QStringList result;
    const DriverOutcome out = OptimiseAllMaterials(ctx, result);
    ASSERT_FALSE(out.failed) << BatchErrors.toStdString();
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    ASSERT_EQ(parsed.plans.size(), 2);
    EXPECT_EQ(parsed.plans[0].header.material, QStringLiteral("MDF 10"));
    EXPECT_EQ(parsed.plans[1].header.material, QStringLiteral("SPAN 19"));
    // Variants under a precision list are marked "L".
    EXPECT_EQ(parsed.plans[0].header.precisionSource, QLatin1Char('L'));
    int pieces = 0;
    for (const auto& p : parsed.plans)
        for (const auto& t : p.parts)
            pieces += int(p.piecesOf(t));
    EXPECT_EQ(pieces, 6);
}

// Every row to cut ends on a plan or in a report: a placeholder row and a
// material typed with a trailing blank are packed under their material.
TEST(ClassicDriverEngine, PlaceholderAndTrailingBlankRowsArePacked)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    BatchErrors.clear();
    OrderErrorFlag = false;
    cutsize::PlainOrderRows rows;
    classictest::addPart(rows, QStringLiteral("A"), 2, QStringLiteral("SPAN 19"), QStringLiteral("600"), QStringLiteral("400"));
    classictest::addPart(rows, QStringLiteral("B"), 3, QStringLiteral("(korpus)"), QStringLiteral("700"), QStringLiteral("300"));
    classictest::addPart(rows, QStringLiteral("C"), 1, QStringLiteral("span 19 "), QStringLiteral("500"), QStringLiteral("250"));
    PlainRunOrder order(rows);
    PlainMasterData master;
    master.boards.append(classictest::board(QStringLiteral("SPAN 19"), 2800, 2070, 10, QStringLiteral("10"), QStringLiteral("4"), QStringLiteral("N")));
    FixedClockServices services;
    ClassicMaterialEngine engine(order, master, services);
    DriverContext ctx{classictest::defaults(), DriverSettings(), order, master, services, engine, 6, {}, {}};
    ctx.settings.carcassMaterial = QStringLiteral("SPAN 19");
    QStringList result;
    ASSERT_FALSE(OptimiseAllMaterials(ctx, result).failed) << BatchErrors.toStdString();
    EXPECT_FALSE(OrderErrorFlag) << BatchErrors.toStdString();
    QMap<int, int> piecesOfRow;
    for (const auto& p : resultline::parseResult(result).plans)
        for (const auto& t : p.parts)
            piecesOfRow[t.row()] += int(p.piecesOf(t));
    EXPECT_EQ(piecesOfRow, (QMap<int, int>{{1, 2}, {2, 3}, {3, 1}}));
}

// An engine whose part table loses a row: the run names the row instead of
// passing as complete.
TEST(ClassicDriverEngine, RowOnNoPlanIsReported)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    BatchErrors.clear();
    OrderErrorFlag = false;
    cutsize::PlainOrderRows rows;
    classictest::addPart(rows, QStringLiteral("A"), 2, QStringLiteral("SPAN 19"), QStringLiteral("600"), QStringLiteral("400"));
    classictest::addPart(rows, QStringLiteral("B"), 1, QStringLiteral("SPAN 19"), QStringLiteral("700"), QStringLiteral("300"));
    classictest::addPart(rows, QStringLiteral("C"), 1, QStringLiteral("SPAN 19"), QStringLiteral("700"), QStringLiteral("300"),
                         {{15, QStringLiteral("J")}});
    PlainRunOrder order(rows);
    PlainMasterData master;
    master.boards.append(classictest::board(QStringLiteral("SPAN 19"), 2800, 2070, 10, QStringLiteral("10"), QStringLiteral("4"), QStringLiteral("N")));
    FixedClockServices services;
    class LosingEngine : public ClassicMaterialEngine {
    public:
        using ClassicMaterialEngine::ClassicMaterialEngine;
        std::optional<QList<int>> RowsTaken() const override
        {
            QList<int> rows = *ClassicMaterialEngine::RowsTaken();
            rows.removeAll(2);
            return rows;
        }
    } engine(order, master, services);
    DriverContext ctx{classictest::defaults(), DriverSettings(), order, master, services, engine, 3, {}, {}};
    QStringList result;
    OptimiseAllMaterials(ctx, result);
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Zeile 2: Teil wurde nicht optimiert (Material SPAN 19)")))
        << BatchErrors.toStdString();
    // Row 3 is marked not to be cut: no report.
    EXPECT_FALSE(BatchErrors.contains(QStringLiteral("Zeile 3"))) << BatchErrors.toStdString();
}

// Roll optimisation: the material list and the part table decide the cross
// roll alike, also when one roll size is switched off.
TEST(ClassicDriverEngine, CrossRollWithASizeSwitchedOff)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    BatchErrors.clear();
    cutsize::PlainOrderRows rows;
    classictest::addPart(rows, QStringLiteral("A"), 1, QStringLiteral("FOLIE"), QStringLiteral("600"), QStringLiteral("1200"));
    classictest::addPart(rows, QStringLiteral("B"), 1, QStringLiteral("folie "), QStringLiteral("600"), QStringLiteral("800"));
    PlainMasterData master;
    // Roll widths 1000 and 1500; the 1500 roll is switched off (column 20).
    master.boards.append(PlainMasterData::record({{1, QStringLiteral("FOLIE")}, {2, QStringLiteral("50000")}, {3, QStringLiteral("1000")},
                                                  {9, QStringLiteral("1500")}, {20, QStringLiteral("J")}}));
    RunSettings s = classictest::defaults();
    s.rollOptimisation = true;
    s.editionCode = QStringLiteral("TP");
    EXPECT_EQ(CollectOrderMaterialsForRun(s, rows, master), QStringList({"FOLIE", "FOLIE-QUER"}));
    EXPECT_EQ(RowRunMaterial(s, rows, master, 1), QStringLiteral("FOLIE-QUER"));
    EXPECT_EQ(RowRunMaterial(s, rows, master, 2), QStringLiteral("FOLIE"));
    FixedClockServices services;
    for (const QString& m : {QStringLiteral("FOLIE-QUER"), QStringLiteral("FOLIE")}) {
        ClassicEngine e(s, rows, master, services);
        e.BuildPartTypeTable(m);
        ASSERT_EQ(e.PartTypeCount, 1) << m.toStdString();
        EXPECT_EQ(e.partTypes[1].row, m.endsWith(QLatin1String("QUER")) ? 1 : 2);
    }
}

namespace {

// A seeded order of `rows` rows in three board materials (one with grain),
// quantities 1 to 6, cabinet parts and every ninth row a large panel.
void generatedOrder(cutsize::PlainOrderRows& order, PlainMasterData& master, int rows, uint32_t seed)
{
    std::mt19937 rng(seed);
    auto uniform = [&rng](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
    const QString materials[] = {QStringLiteral("SPAN 19"), QStringLiteral("MDF 16"), QStringLiteral("EICHE 19")};
    for (int r = 1; r <= rows; ++r) {
        const bool large = r % 9 == 0;
        classictest::addPart(order, QStringLiteral("P%1").arg(r), uniform(1, 6), materials[uniform(0, 2)],
                             QString::number(large ? uniform(1200, 2400) : uniform(150, 1400)),
                             QString::number(large ? uniform(500, 1200) : uniform(80, 900)));
    }
    for (const QString& m : materials)
        master.boards.append(classictest::board(m, 2800, 2070, 9999, QStringLiteral("10"), QStringLiteral("4,4"),
                                                m.startsWith(QLatin1String("EICHE")) ? QStringLiteral("J") : QStringLiteral("N")));
}

struct ThreadedRun {
    QStringList result;
    QString batchErrors;
    QStringList reported;
    bool failed = false;
};

class CancellingServices : public FixedClockServices {
public:
    bool cancelRequested() override { return cancel; }
    // As the program's services: each report also goes into BatchErrors.
    void reportOrderError(const QString& text, const QString& detail) override
    {
        FixedClockServices::reportOrderError(text, detail);
        if (programReports)
            ClassicServices::reportOrderError(text, detail);
    }
    bool cancel = false;
    bool programReports = false;
};

ThreadedRun runWithThreads(cutsize::PlainOrderRows rows, const PlainMasterData& master, int threads, bool cancel = false,
                           bool scan = false, bool remnants = false)
{
    // remnants: remnants in the stock, and the reports in BatchErrors as the
    // program's services put them.
    BatchErrors.clear();
    OrderErrorFlag = false;
    PlainRunOrder order(rows);
    CancellingServices services;
    services.cancel = cancel;
    services.programReports = remnants;
    ClassicMaterialEngine engine(order, master, services);
    DriverSettings driver;
    driver.threads = threads;
    RunSettings s = classictest::defaults();
    s.partChoiceByScan = scan;
    s.useRemnants = remnants;
    DriverContext ctx{s, driver, order, master, services, engine, 0, {}, {}};
    ThreadedRun out;
    out.failed = OptimiseAllMaterials(ctx, out.result).failed;
    out.batchErrors = BatchErrors;
    out.reported = services.errors;
    return out;
}

} // namespace

// Materials optimised side by side give the lines of the run one material
// after another, byte for byte, also with rows that report errors and with a
// material that fails; cancel reaches the worker threads.
TEST(ClassicDriverThreads, SameResultLinesAtEveryThreadCount)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    cutsize::PlainOrderRows rows;
    PlainMasterData master;
    generatedOrder(rows, master, 90, 7);
    const ThreadedRun one = runWithThreads(rows, master, 1);
    ASSERT_FALSE(one.failed) << one.batchErrors.toStdString();
    ASSERT_GT(one.result.size(), 30);
    QSet<QString> planMaterials;
    for (const auto& plan : resultline::parseResult(one.result).plans)
        planMaterials.insert(plan.header.material);
    EXPECT_EQ(planMaterials.size(), 3);
    for (int threads : {2, 3, 8}) {
        const ThreadedRun many = runWithThreads(rows, master, threads);
        EXPECT_EQ(many.result, one.result) << threads << " threads";
        EXPECT_EQ(many.batchErrors, one.batchErrors);
        EXPECT_EQ(many.reported, one.reported);
    }
    // The same with the plain scan as the part choice.
    EXPECT_EQ(runWithThreads(rows, master, 3, false, true).result, one.result);

    // A row too large for its board in the second material: the run fails
    // there with the same reasons; what the materials after it did is not
    // handed on.
    cutsize::PlainOrderRows faulty = rows;
    classictest::addPart(faulty, QStringLiteral("GROSS"), 1, QStringLiteral("MDF 16"), QStringLiteral("3500"), QStringLiteral("2500"));
    const ThreadedRun failedOne = runWithThreads(faulty, master, 1);
    EXPECT_TRUE(failedOne.failed);
    EXPECT_TRUE(failedOne.batchErrors.contains(QStringLiteral("Teil zu groß"))) << failedOne.batchErrors.toStdString();
    const ThreadedRun failedMany = runWithThreads(faulty, master, 3);
    EXPECT_EQ(failedMany.failed, failedOne.failed);
    EXPECT_EQ(failedMany.result, failedOne.result);
    EXPECT_EQ(failedMany.batchErrors, failedOne.batchErrors);
    EXPECT_EQ(failedMany.reported, failedOne.reported);

    // Cancelled from the start: every worker stops its search as the single
    // thread does.
    const ThreadedRun cancelledOne = runWithThreads(rows, master, 1, true);
    const ThreadedRun cancelledMany = runWithThreads(rows, master, 3, true);
    EXPECT_NE(cancelledOne.result, one.result);
    EXPECT_EQ(cancelledMany.result, cancelledOne.result);
}

// Each material's quick rerun runs beside the variants on workers: what it
// reports (here a damaged remnant record, reported by every pass over the
// material) reaches the run in the place the rerun has one material after
// another, and its plans are the same.
TEST(ClassicDriverThreads, QuickRerunBesideTheVariantsReportsInTheRunsOrder)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    cutsize::PlainOrderRows rows;
    PlainMasterData master;
    generatedOrder(rows, master, 60, 11);
    master.remnantRecords.append(classic::PlainMasterData::record(
        {{1, QStringLiteral("R1")}, {2, QStringLiteral("SPAN 19")}, {3, QStringLiteral("zwölf")}, {4, QStringLiteral("600")}, {5, QStringLiteral("1")}}));
    master.remnantRecords.append(classic::PlainMasterData::record(
        {{1, QStringLiteral("R2")}, {2, QStringLiteral("MDF 16")}, {3, QStringLiteral("900")}, {4, QStringLiteral("-5")}, {5, QStringLiteral("1")}}));
    master.remnantRecords.append(classictest::remnant(QStringLiteral("R3"), QStringLiteral("EICHE 19"), 1200, 700));
    const ThreadedRun one = runWithThreads(rows, master, 1, false, false, true);
    ASSERT_FALSE(one.failed) << one.batchErrors.toStdString();
    EXPECT_TRUE(one.batchErrors.contains(QStringLiteral("Schlüssel R1"))) << one.batchErrors.toStdString();
    // Both damaged records are reported by the variant and again by the
    // quick rerun (and by any post-optimisation pass).
    for (const QString& key : {QStringLiteral("R1"), QStringLiteral("R2")})
        EXPECT_GE(one.reported.filter(QStringLiteral("Schlüssel ") + key).size(), 2) << one.reported.join('\n').toStdString();
    for (int threads : {2, 3, 8}) {
        const ThreadedRun many = runWithThreads(rows, master, threads, false, false, true);
        EXPECT_EQ(many.result, one.result) << threads << " threads";
        EXPECT_EQ(many.batchErrors, one.batchErrors) << threads << " threads";
        EXPECT_EQ(many.reported, one.reported) << threads << " threads";
    }
}
