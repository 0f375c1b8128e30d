// The classic run over whole orders: the seeded orders of 300 and 1500 rows
// in three board materials (bench/OrderGenerator.h) through the driver as the
// program runs it (default variants, the improvement steps), one material
// after another and side by side on all cores, with the part choice by scan
// and by its tree. Prints wall time, the ratio to the first line of the order
// (one thread, scan) and whether the result lines equal it; then how long a
// run on all cores takes to end after cancel. Then the same orders through
// the second engine's run, one material after another and side by side.
//
//   bench_classicrun [rows ...]     default: 300 1500
//   bench_classicrun --new [rows ...]   the second engine's table only
//   bench_classicrun --one ROWS THREADS scan|tree|new
//                                   one run only (for instruction counts
//                                   per thread under callgrind)

#include "bench/OrderGenerator.h"
#include "workspace/OrderErrors.h"
#include "foundation/CutSize.h"
#include "platform/LibText.h"
#include "optimiser/ClassicDriver.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/NewEngineDriver.h"
#include "workspace/ResultLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

const char* const Materials[] = {"SPAN 19", "MDF 19", "SPAN 16"};

struct Case {
    cutsize::PlainOrderRows rows;
    classic::PlainMasterData master;
    benchorders::Order generated;
};

Case makeCase(int rows)
{
    Case c;
    c.generated = benchorders::generateRows(1, rows, 3);
    for (const auto& r : c.generated.rows)
        c.rows.addRow({{1, QStringLiteral("P%1").arg(r.row)},
                       {2, QString::number(r.quantity)},
                       {4, QString::fromLatin1(Materials[r.material])},
                       {5, QString::number(r.lengthTenths / 10)},
                       {6, QString::number(r.widthTenths / 10)}});
    for (const char* m : Materials)
        c.master.boards.append(classic::PlainMasterData::record({{1, QString::fromLatin1(m)},
                                                                 {2, QStringLiteral("2800")},
                                                                 {3, QStringLiteral("2070")},
                                                                 {4, QStringLiteral("19")},
                                                                 {5, QStringLiteral("10")},
                                                                 {6, QStringLiteral("4,4")},
                                                                 {7, QStringLiteral("N")},
                                                                 {15, QStringLiteral("9999")}}));
    return c;
}

// The real clock (20 s per board apply); cancel once `cancelAfterMs` passed.
class BenchServices : public classic::ClassicServices {
public:
    explicit BenchServices(int64_t cancelAfterMs = -1) : cancelAfterMs_(cancelAfterMs) { timer_.start(); }
    void processPendingMessages() override {}
    bool cancelRequested() override
    {
        if (cancelAfterMs_ >= 0 && timer_.elapsed() >= cancelAfterMs_) {
            if (cancelledAtMs_ < 0)
                cancelledAtMs_ = timer_.elapsed();
            return true;
        }
        return false;
    }
    void reportOrderError(const QString&, const QString&) override {}
    int64_t cancelledAtMs_ = -1;
private:
    int64_t cancelAfterMs_;
    QElapsedTimer timer_;
};

struct Outcome {
    QStringList lines;
    double wall = 0, cpu = 0;
    int boards = 0;
    bool failed = false;
};

Outcome run(Case& c, int threads, bool scan, BenchServices& services)
{
    BatchErrors.clear();
    classic::PlainRunOrder order(c.rows);
    classic::ClassicMaterialEngine engine(order, c.master, services);
    classic::DriverSettings driver;
    driver.threads = threads;
    classic::RunSettings s;
    s.manageStock = true;
    s.trackBarPrecision = s.precisionPosition = 8;
    s.partChoiceByScan = scan;
    classic::DriverContext ctx{s, driver, order, c.master, services, engine, 0, {}, {}};
    Outcome o;
    QElapsedTimer t;
    const std::clock_t cpu0 = std::clock();
    t.start();
    o.failed = classic::OptimiseAllMaterials(ctx, o.lines).failed;
    o.wall = t.nsecsElapsed() / 1e9;
    o.cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    for (const auto& plan : resultline::parseResult(o.lines).plans)
        o.boards += plan.header.count;
    return o;
}

// The second engine: the real clock, no progress window.
class NewBenchServices : public optneu::NewEngineServices {
public:
    void progress(int, const QString&) override {}
};

Outcome runNew(Case& c, int threads)
{
    BatchErrors.clear();
    classic::PlainRunOrder order(c.rows);
    optneu::NewEngineSettings s;
    s.sliderPrecision = 8;
    s.threads = threads;
    NewBenchServices services;
    optneu::ResetNewEngine();
    Outcome o;
    QElapsedTimer t;
    const std::clock_t cpu0 = std::clock();
    t.start();
    optneu::RunNewOptimiser(order, o.lines, s, c.master, services);
    o.wall = t.nsecsElapsed() / 1e9;
    o.cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    o.failed = o.lines.isEmpty() || !o.lines.last().startsWith(QStringLiteral("Z|"));
    if (!o.failed)
        o.lines.last() = QStringLiteral("Z|");   // the run time
    for (const auto& plan : resultline::parseResult(o.lines).plans)
        o.boards += plan.header.count;
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ScopedNumberFormat fmt(QStringLiteral(",."));
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0) {
        Case c = makeCase(std::atoi(argv[2]));
        BenchServices services;
        const Outcome o = std::strcmp(argv[4], "new") == 0
                              ? runNew(c, std::atoi(argv[3]))
                              : run(c, std::atoi(argv[3]), std::strcmp(argv[4], "scan") == 0, services);
        std::printf("%d boards, %lld result lines, wall %.2f s\n", o.boards, static_cast<long long>(o.lines.size()), o.wall);
        return 0;
    }
    QList<int> sizes;
    const bool newOnly = argc > 1 && std::strcmp(argv[1], "--new") == 0;
    for (int i = newOnly ? 2 : 1; i < argc; ++i)
        sizes.append(std::atoi(argv[i]));
    if (sizes.isEmpty())
        sizes = {300, 1500};
    const int cores = int(std::thread::hardware_concurrency());
    std::printf("cores: %d\n\n", cores);
    std::printf("| rows | pieces | boards | area bound | waste %% | threads | part choice | wall s | CPU s | ratio | plans equal |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|:---:|\n");
    for (int rows : newOnly ? QList<int>() : sizes) {
        Case c = makeCase(rows);
        Outcome reference;
        bool first = true;
        for (int threads : {1, cores}) {
            for (bool scan : {true, false}) {
                BenchServices services;
                const Outcome o = run(c, threads, scan, services);
                if (first)
                    reference = o;
                const double usable = c.generated.usableAreaMm2();
                const double waste = o.boards ? 100.0 * (1.0 - c.generated.partAreaMm2() / (o.boards * usable)) : 0;
                std::printf("| %d | %d | %d%s | %d | %.1f | %d | %s | %.2f | %.2f | %.2f | %s |\n", rows, c.generated.pieces,
                            o.boards, o.failed ? " (failed)" : "", c.generated.areaBound(), waste, threads,
                            scan ? "scan" : "tree", o.wall, o.cpu, o.wall > 0 ? reference.wall / o.wall : 0.0,
                            o.lines == reference.lines ? "yes" : "NO");
                std::fflush(stdout);
                first = false;
            }
        }
    }
    // The second engine: each order three times at each thread count (the
    // best wall time counts); "plans equal" compares with the first run on
    // one thread.
    std::printf("\nsecond engine\n\n");
    std::printf("| rows | pieces | boards | area bound | waste %% | threads | wall s | CPU s | ratio | plans equal |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|:---:|\n");
    for (int rows : sizes) {
        Case c = makeCase(rows);
        Outcome reference;
        double referenceWall = 0;
        bool first = true;
        for (int threads : {1, cores}) {
            Outcome best;
            bool equal = true;
            for (int repeat = 0; repeat < 3; ++repeat) {
                const Outcome o = runNew(c, threads);
                if (first)
                    reference = o;
                first = false;
                equal = equal && o.lines == reference.lines;
                if (repeat == 0 || o.wall < best.wall)
                    best = o;
            }
            if (threads == 1)
                referenceWall = best.wall;
            const double usable = c.generated.usableAreaMm2();
            const double waste = best.boards ? 100.0 * (1.0 - c.generated.partAreaMm2() / (best.boards * usable)) : 0;
            std::printf("| %d | %d | %d%s | %d | %.1f | %d | %.3f | %.3f | %.2f | %s |\n", rows, c.generated.pieces,
                        best.boards, best.failed ? " (failed)" : "", c.generated.areaBound(), waste, threads, best.wall,
                        best.cpu, best.wall > 0 ? referenceWall / best.wall : 0.0, equal ? "yes" : "NO");
            std::fflush(stdout);
        }
    }

    if (newOnly)
        return 0;
    // Cancel: the largest order on all cores, cancelled after one second.
    Case c = makeCase(sizes.last());
    BenchServices services(1000);
    QElapsedTimer t;
    t.start();
    run(c, cores, false, services);
    const int64_t end = t.elapsed();
    std::printf("\ncancel after 1 s (%d rows, %d threads): the run ended %lld ms after cancel\n", sizes.last(), cores,
                static_cast<long long>(services.cancelledAtMs_ >= 0 ? end - services.cancelledAtMs_ : -1));
    return 0;
}
