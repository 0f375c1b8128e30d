// The second engine beside the classic engine on the same seeded orders
// (50, 300 and 1500 parts on 2800 x 2070 boards, kerf 4.4, trims 10, with
// and without grain): boards used, waste, the ratio to the area bound, time.
//
//   bench_newengine            Google Benchmark runs with the figures as counters
//   bench_newengine --table    one pass of every order, printed as a table

#include "workspace/OrderModel.h"
#include "bench/OrderGenerator.h"
#include "platform/LibText.h"
#include "optimiser/NewEngineDriver.h"
#include "optimiser/ClassicMaterialRun.h"
#include "workspace/ResultLine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Result of one engine run on one order; measure fills the figures and the caller sets ok.
struct Figures {
    int boards = 0;
    double wastePercent = 0;   // board area not covered by parts
    double boundRatio = 0;     // boards / area lower bound
    double ms = 0;
    bool ok = false;
};

const int kSizes[] = {50, 300, 1500};

// Seed 20260 + pieces, e.g. 20560 for 300 parts, so each size yields the same order on every run
// and for both engines.
benchorders::Order orderOf(int pieces, bool grain) { return benchorders::generate(20260 + pieces, pieces, grain); }

// Sums board counts over all plans. Each plan's count times length times width is divided by 100
// before comparison with partAreaMm2. Two 28000 x 20700 boards give 11,592,000; parts of 9,000,000
// then mean about 22.4 % waste. No plans gives 0 waste.
Figures measure(const QStringList& lines, const benchorders::Order& o, double ms)
{
    Figures f;
    f.ms = ms;
    const resultline::ParsedResult parsed = resultline::parseResult(lines);
    double boardArea = 0;
    for (const resultline::PlanView& p : parsed.plans) {
        f.boards += p.header.count;
        boardArea += double(p.header.count) * double(p.header.length) * double(p.header.width) / 100.0;
    }
    f.wastePercent = boardArea > 0 ? (1.0 - o.partAreaMm2() / boardArea) * 100.0 : 0;
    f.boundRatio = double(f.boards) / o.areaBound();
    return f;
}

// One board record for material SPAN; length, width, trim and kerf go from tenths to decimals
// through FloatToStrGeneral. Both engines use it.
classic::PlainMasterData masterOf(const benchorders::Order& o)
{
    classic::PlainMasterData md;
    md.boards.append(classic::PlainMasterData::record(
        {{1, "SPAN"}, {2, FloatToStrGeneral(o.boardLengthTenths / 10.0)}, {3, FloatToStrGeneral(o.boardWidthTenths / 10.0)},
         {4, "19"}, {5, FloatToStrGeneral(o.trimTenths / 10.0)}, {6, FloatToStrGeneral(o.kerfTenths / 10.0)},
         {7, o.grain ? "J" : "N"}, {15, "9999"}}));
    return md;
}

class QuietServices : public optneu::NewEngineServices {
public:
    // Discards progress reports so the runs print nothing.
    void progress(int, const QString&) override {}
};

// The grid gets one row per part plus one, with quantity, material, length and width in each
// part's row. Timing starts after the grid is filled and the engine reset, and covers building the
// run order and the optimisation. A run counts as complete when its last result line starts with
// 'Z'.
Figures runNew(const benchorders::Order& o)
{
    OrderGrid grid(QStringLiteral("SG_Quorix"), QStringLiteral("Spalte"));
    grid.SetColCount(OrderColumnCount);
    grid.SetRowCount(int(o.rows.size()) + 1);
    for (const benchorders::Row& r : o.rows) {
        grid.SetCell(ColMenge, r.row, QString::number(r.quantity));
        grid.SetCell(ColMaterial, r.row, QStringLiteral("SPAN"));
        grid.SetCell(ColLaenge, r.row, FloatToStrGeneral(r.lengthTenths / 10.0));
        grid.SetCell(ColBreite, r.row, FloatToStrGeneral(r.widthTenths / 10.0));
    }
    const classic::PlainMasterData md = masterOf(o);
    optneu::NewEngineSettings s;
    s.sliderPrecision = 8;
    QuietServices services;
    QStringList lines;
    optneu::ResetNewEngine();
    const auto t0 = std::chrono::steady_clock::now();
    classic::GridRunOrder order(grid);
    optneu::RunNewOptimiser(order, lines, s, md, services);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    Figures f = measure(lines, o, ms);
    f.ok = !lines.isEmpty() && lines.last().startsWith(QLatin1Char('Z'));
    return f;
}

// Builds rows named "P<row>" with the same quantities and sizes as runNew, at the same precision
// 8. Only OptimiseOneMaterial is timed; ok comes from its result.
Figures runClassic(const benchorders::Order& o)
{
    cutsize::PlainOrderRows order;
    for (const benchorders::Row& r : o.rows)
        order.addRow({{1, QStringLiteral("P%1").arg(r.row)}, {2, QString::number(r.quantity)}, {4, QStringLiteral("SPAN")},
                      {5, FloatToStrGeneral(r.lengthTenths / 10.0)}, {6, FloatToStrGeneral(r.widthTenths / 10.0)}});
    const classic::PlainMasterData md = masterOf(o);
    classic::RunSettings s;
    s.manageStock = true;
    s.trackBarPrecision = s.precisionPosition = 8;
    classic::ClassicServices services;
    const auto t0 = std::chrono::steady_clock::now();
    const classic::MaterialResult res = classic::OptimiseOneMaterial(s, order, md, services, QStringLiteral("SPAN"));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    Figures f = measure(res.lines, o, ms);
    f.ok = res.ok;
    return f;
}

// Shows the last run's figures as counters; an incomplete plan is reported as an error.
void report(benchmark::State& state, const Figures& f, const benchorders::Order& o)
{
    state.counters["boards"] = f.boards;
    state.counters["bound"] = o.areaBound();
    state.counters["ratio"] = f.boundRatio;
    state.counters["waste_pct"] = f.wastePercent;
    if (!f.ok)
        state.SkipWithError("the order was not planned completely");
}

void BM_NewEngine(benchmark::State& state)
{
    // The order is generated before the loop, so its generation is not timed.
    const benchorders::Order o = orderOf(int(state.range(0)), state.range(1) != 0);
    Figures f;
    for (auto _ : state)
        f = runNew(o);
    report(state, f, o);
}

void BM_ClassicEngine(benchmark::State& state)
{
    const benchorders::Order o = orderOf(int(state.range(0)), state.range(1) != 0);
    Figures f;
    for (auto _ : state)
        f = runClassic(o);
    report(state, f, o);
}

// Six argument pairs, three sizes with grain off and on. One iteration each, since every run is a
// whole optimisation.
void orderArgs(benchmark::internal::Benchmark* b)
{
    for (int n : kSizes)
        for (int grain : {0, 1})
            b->Args({n, grain});
    b->ArgNames({"parts", "grain"})->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(BM_NewEngine)->Apply(orderArgs);
BENCHMARK(BM_ClassicEngine)->Apply(orderArgs);

// Runs each order once per engine outside the benchmark framework. "%%" prints a percent sign, and
// an incomplete plan is flagged beside its board count.
int printTable()
{
    std::printf("| parts | grain | bound | engine  | boards | waste %% | ratio | time ms |\n");
    std::printf("|---:|:---:|---:|---|---:|---:|---:|---:|\n");
    for (int n : kSizes)
        for (bool grain : {false, true}) {
            const benchorders::Order o = orderOf(n, grain);
            const Figures a = runNew(o), b = runClassic(o);
            for (const auto& [name, f] : {std::pair<const char*, Figures>{"new", a}, {"classic", b}})
                std::printf("| %d | %s | %d | %s | %d%s | %.1f | %.2f | %.0f |\n", n, grain ? "yes" : "no",
                            o.areaBound(), name, f.boards, f.ok ? "" : " (incomplete)", f.wastePercent, f.boundRatio,
                            f.ms);
        }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The comma-decimal format holds for the whole run, table or benchmarks.
    ScopedNumberFormat format(QStringLiteral(",."));
    // --table is checked before benchmark::Initialize, so that option never reaches the framework.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--table") == 0)
            return printTable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
