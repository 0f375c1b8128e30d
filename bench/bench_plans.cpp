// Benchmark of the cutting-plan drawing: one plan of 100 parts (with
// offcuts shown and the uncovered board hatched) into a 1000 x 1000 bitmap,
// and all plans of an order of 30 plans, one page each and four per page.

#include "platform/Settings.h"
#include "optimiser/PlanDrawing.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// A plan of rows x columns parts of 270 x 200 mm on a 2800 x 2070 board.
void appendPlan(QStringList& lines, const QString& material, int columns, int rows, int firstRow)
{
    lines << QStringLiteral("P|%1|19|2800|2070|4|10|F|1|F|5S").arg(material);
    int row = firstRow;
    // Parts sit on a 274 x 204 pitch: 270 x 200 plus a gap of 4. With 10 x 10 parts from row 1,
    // the rows are 1..100 and the last part is at x 2466, y 1836.
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            lines << QStringLiteral("T||%1|P|0||%1|%2|%3|1|1|270|200|F|0|F||")
                         .arg(row++)
                         .arg(i * 274)
                         .arg(j * 204);
    // The offcut starts right of the last column and runs to 2780. With 10 columns it sits at x
    // 2740 with length 40; with 6 columns, at x 1644 with length 1136.
    lines << QStringLiteral("R|Rest|0|0|0||Rest|%1|0|1|1|%2|2050|F|0|F|").arg(columns * 274).arg(2780 - columns * 274);
}

void prepareSettings()
{
    settings::set(QStringLiteral("CB_Restplatten_anzeigen"), true);
    settings::set(QStringLiteral("RestflaechenSchraffiert"), true);
}

void BM_OnePlanOf100Parts(benchmark::State& state)
{
    prepareSettings();
    QStringList lines;
    appendPlan(lines, QStringLiteral("SPAN19"), 10, 10, 1);
    // The override points at the local list, so it is cleared before `lines` goes out of scope.
    plans::SetPlanResultOverride(&lines);
    plans::SetPlansPerPage(1);
    QImage img(1000, 1000, QImage::Format_RGB32);
    for (auto _ : state) {
        // A new painter per iteration ends each pass before the reused image is painted again.
        QPainter p(&img);
        plans::TPlanCanvasRec rec;
        plans::PreparePlanBitmap(img, p, rec);
        benchmark::DoNotOptimize(plans::DrawPlan(1, rec));
    }
    plans::SetPlanResultOverride(nullptr);
}
BENCHMARK(BM_OnePlanOf100Parts)->Unit(benchmark::kMillisecond);

void BM_WholeOrder30Plans(benchmark::State& state)
{
    prepareSettings();
    QStringList lines;
    for (int k = 0; k < 30; ++k)
        appendPlan(lines, k < 20 ? QStringLiteral("SPAN19") : QStringLiteral("MDF10"), 6 + k % 4, 5 + k % 5, 1 + 100 * k);
    lines << QStringLiteral("Z|0|N|N");
    plans::SetPlanResultOverride(&lines);
    // range(0) is the number of plans per page, 1 or 4.
    plans::SetPlansPerPage(int(state.range(0)));
    QImage img(1000, 1000, QImage::Format_RGB32);
    int pages = 0;
    for (auto _ : state) {
        pages = 0;
        QPainter p(&img);
        plans::TPlanCanvasRec rec;
        plans::PreparePlanBitmap(img, p, rec);
        // Pages are drawn from 1 on until DrawPlan returns false, and only the true returns are
        // counted.
        for (int n = 1; plans::DrawPlan(n, rec); ++n)
            ++pages;
    }
    state.counters["pages"] = pages;
    plans::SetPlanResultOverride(nullptr);
    // The page setting is global, so it goes back to the single-plan value.
    plans::SetPlansPerPage(1);
}
BENCHMARK(BM_WholeOrder30Plans)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A QT_QPA_PLATFORM that is already set is kept; otherwise drawing runs offscreen, without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
