// Benchmark of the classic engine on seeded orders of one board material
// (2800 x 2070 mm boards, kerf 4.4 mm, trims 10 mm, with and without grain).
//
//   bench_classic            Google Benchmark runs
//   bench_classic --table    one run per order, a plain table of the results:
//                            boards used, waste, ratio to the area lower bound,
//                            time, peak memory and packing trials per second

#include "bench/OrderGenerator.h"
#include "foundation/CutSize.h"
#include "platform/LibText.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"
#include "optimiser/ClassicMaterialRun.h"
#include "workspace/ResultLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

// Holds one benchmark order in two forms: the rows and master data the engine reads, and the
// generated order they were built from, which supplies the usable area, part area and area bound
// for the results.
struct Case {
    cutsize::PlainOrderRows order;
    classic::PlainMasterData master;
    classic::RunSettings settings;
    benchorders::Order generated;
};

// Sizes go in as whole millimetres by integer division, e.g. 12340 tenths becomes "1234". Row
// names are "P" plus the order row, and every row names the single board "SPAN19". Both callers
// set the ",." number format first, and the board's kerf text "4,4" uses the decimal comma.
Case makeCase(int pieces, bool grain, uint32_t seed = 1)
{
    Case c;
    c.generated = benchorders::generate(seed, pieces, grain);
    for (const auto& r : c.generated.rows) {
        // Whole millimetres; a row without grain rule follows the material.
        c.order.addRow({{1, QStringLiteral("P%1").arg(r.row)},
                        {2, QString::number(r.quantity)},
                        {4, QStringLiteral("SPAN19")},
                        {5, QString::number(r.lengthTenths / 10)},
                        {6, QString::number(r.widthTenths / 10)}});
    }
    c.master.boards.append(classic::PlainMasterData::record({{1, QStringLiteral("SPAN19")},
                                                             {2, QStringLiteral("2800")},
                                                             {3, QStringLiteral("2070")},
                                                             {4, QStringLiteral("19")},
                                                             {5, QStringLiteral("10")},
                                                             {6, QStringLiteral("4,4")},
                                                             {7, grain ? QStringLiteral("J") : QStringLiteral("N")},
                                                             {15, QStringLiteral("9999")}}));
    // Stock management is on, and both precision settings are set to 8.
    c.settings.manageStock = true;
    c.settings.trackBarPrecision = c.settings.precisionPosition = 8;
    return c;
}

// Holds the engine result, the board count taken from it and the wall time of the optimisation
// call alone.
struct Outcome {
    classic::MaterialResult result;
    int boards = 0;
    double seconds = 0;
};

// Optimises only material "SPAN19". Boards are the sum of each parsed plan's header count, so a
// plan used on three boards adds three.
Outcome runCase(Case& c)
{
    classic::ClassicServices services; // the real clock: the 20-second board limit applies
    QElapsedTimer t;
    t.start();
    Outcome o;
    o.result = classic::OptimiseOneMaterial(c.settings, c.order, c.master, services, QStringLiteral("SPAN19"));
    o.seconds = t.nsecsElapsed() / 1e9;
    for (const auto& plan : resultline::parseResult(o.result.lines).plans)
        o.boards += plan.header.count;
    return o;
}

// ru_maxrss is never reset here, so each reading is the largest peak of the process so far, not of
// the last run.
long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The counters come from the last iteration. Waste example: 10,000,000 mm² of parts on 2 boards of
// 5,699,000 mm² usable gives 100 × (1 − 10,000,000 / 11,398,000) ≈ 12.3 %, and the bound is 2. A
// zero board count gives 0 waste rather than dividing by zero.
void BM_Classic(benchmark::State& state)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    Case c = makeCase(int(state.range(0)), state.range(1) != 0);
    Outcome last;
    for (auto _ : state)
        last = runCase(c);
    const double usable = c.generated.usableAreaMm2();
    state.counters["boards"] = last.boards;
    state.counters["bound"] = c.generated.areaBound();
    state.counters["waste_pct"] = last.boards ? 100.0 * (1.0 - c.generated.partAreaMm2() / (last.boards * usable)) : 0;
    state.counters["trials_per_s"] = last.seconds > 0 ? last.result.trials / last.seconds : 0;
    state.counters["peak_MB"] = peakKb() / 1024.0;
}
// Six cases (50, 300 and 1500 pieces, each without and with grain), one iteration each; a nonzero
// second argument means grain.
BENCHMARK(BM_Classic)
    ->ArgsProduct({{50, 300, 1500}, {0, 1}})
    ->ArgNames({"pieces", "grain"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Runs the same six cases once each. The ratio is boards over bound, or 0 when the bound is 0. A
// row whose result is not ok is marked "(failed)".
int table()
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    std::printf("| pieces | grain | boards | area bound | ratio | waste %% | time s | trials | trials/s | peak MB |\n");
    std::printf("|---:|:---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (int pieces : {50, 300, 1500}) {
        for (bool grain : {false, true}) {
            Case c = makeCase(pieces, grain);
            const Outcome o = runCase(c);
            const double waste = o.boards ? 100.0 * (1.0 - c.generated.partAreaMm2() / (o.boards * c.generated.usableAreaMm2())) : 0;
            const int bound = c.generated.areaBound();
            std::printf("| %d | %s | %d%s | %d | %.3f | %.1f | %.2f | %lld | %.0f | %.1f |\n", pieces, grain ? "yes" : "no",
                        o.boards, o.result.ok ? "" : " (failed)", bound, bound ? double(o.boards) / bound : 0.0, waste,
                        o.seconds, static_cast<long long>(o.result.trials),
                        o.seconds > 0 ? o.result.trials / o.seconds : 0.0, peakKb() / 1024.0);
            // Flushing shows each row while the longer cases still run.
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

// "--table" anywhere among the arguments runs the table instead of Google Benchmark. Otherwise
// Initialize consumes the benchmark's own flags.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--table") == 0)
            return table();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
