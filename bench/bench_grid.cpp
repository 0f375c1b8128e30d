// Filling an order-sized grid model, moving rows and copying all rows.
#include "platform/LibText.h"
#include "foundation/StringGrid.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Row 0 stays the heading, and rows 1 to `rows` fill all 32 columns. Column 4 holds the row
// number; the other cells hold "Z<row>S<column>".
void fill(TMyStringGrid& g, int rows)
{
    g.SetColCount(32);
    g.SetRowCount(rows + 1);
    g.SetColumnFormat(4, 12 + 32);
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < 32; ++c)
            g.SetCells(c, r, c == 4 ? QString::number(r) : QStringLiteral("Z%1S%2").arg(r).arg(c));
}

void BM_FillOrderGrid(benchmark::State& state)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    // Each iteration builds and fills a fresh grid. Reading the last cell keeps that work from
    // being optimised away.
    for (auto _ : state) {
        TMyStringGrid g;
        fill(g, int(state.range(0)));
        benchmark::DoNotOptimize(g.GetCells(31, int(state.range(0))));
    }
}
BENCHMARK(BM_FillOrderGrid)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_MoveRowsAndCommit(benchmark::State& state)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    // The grid is filled once outside the loop, so each iteration reorders rows already moved by
    // earlier iterations.
    TMyStringGrid g;
    fill(g, int(state.range(0)));
    for (auto _ : state) {
        // The last row is moved to positions 1 to 100, and then the order is committed once.
        for (int i = 0; i < 100; ++i)
            g.MoveRow(g.Rows(), 1 + i);
        g.CommitRowOrder();
    }
}
BENCHMARK(BM_MoveRowsAndCommit)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_CopyAllRows(benchmark::State& state)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    TMyStringGrid g;
    fill(g, int(state.range(0)));
    QList<int> rows;
    for (int r = 1; r <= g.Rows(); ++r)
        rows << r;
    // Every data row is selected once beforehand, so the timing covers only building the selection
    // text.
    g.SelectRows(rows);
    for (auto _ : state)
        benchmark::DoNotOptimize(g.SelectionText());
}
BENCHMARK(BM_CopyAllRows)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
