// Writing and reading an order of 10,000 part rows with 2,000 result lines,
// without the master-data checks of a load.
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Fills the global order from Order() with `parts` grid rows and `results` result lines. Row 0 of
// SG_Quorix is never filled, which is why the row count is parts + 1.
void buildOrder(int parts, int results)
{
    OrderModel& o = Order();
    // Both benchmarks build into the same global order, so it is reset first.
    o.Reset();
    o.Header.set("Kunde", "Meier");
    // A header value with CR LF breaks inside it, so the writer has to handle embedded line
    // breaks.
    o.Header.set("Adresse", "Anna Meier\r\nLindenweg 3\r\n88250 Weingarten");
    o.Header.set("Betreff", "Großauftrag Küchen");
    OrderGrid& q = o.SG_Quorix;
    q.SetRowCount(parts + 1);
    const char* materials[] = {"MELAMIN 19 ANTHRAZIT", "MDF 19", "HDF 8 RÜCKWAND WEISS", "SPANPLATTE 19 WEISS"};
    for (int r = 1; r <= parts; ++r) {
        q.SetCell(ColKennung, r, QStringLiteral("Teil %1").arg(r));
        q.SetCell(ColMenge, r, QString::number(1 + r % 7));
        q.SetCell(ColBemerkung, r, QStringLiteral("Schrank %1").arg(r / 20));
        // Materials cycle with the row: row 1 gets "MDF 19", row 4 gets "MELAMIN 19 ANTHRAZIT".
        q.SetCell(ColMaterial, r, QString::fromUtf8(materials[r % 4]));
        // Lengths carry a decimal comma and run from 200,5 to 1999,5: row 1 gives "201,5", row
        // 1800 wraps back to "200,5".
        q.SetCell(ColLaenge, r, QStringLiteral("%1,5").arg(200 + r % 1800));
        q.SetCell(ColBreite, r, QString::number(100 + r % 900));
        q.SetCell(ColKanteVorne, r, QStringLiteral("ABS 2MM WEISS"));
        q.SetCell(ColVorrang, r, QStringLiteral("N"));
        q.SetCell(ColFuge, r, QStringLiteral("N"));
        q.SetCell(ColNichtOptimieren, r, QStringLiteral("N"));
    }
    // Rows 1 and 2 are filled in columns 1, 2, 4 and 5; column 3 stays empty.
    o.SG_Zusatz.SetRowCount(3);
    o.SG_Zusatz.SetCell(1, 1, "TOPFBAND 110");
    o.SG_Zusatz.SetCell(2, 1, "16");
    o.SG_Zusatz.SetCell(4, 1, "3,45");
    o.SG_Zusatz.SetCell(5, 1, "A");
    o.SG_Zusatz.SetCell(1, 2, "MONTAGE");
    o.SG_Zusatz.SetCell(2, 2, "6");
    o.SG_Zusatz.SetCell(4, 2, "1.058,00");
    o.SG_Zusatz.SetCell(5, 2, "S");
    QStringList lines;
    // Every tenth line (i = 0, 10, ...) is a P line and the rest are T lines, so 2000 results give
    // 200 P and 1800 T lines. For example, i = 13 gives "T|14|1|2400|1200|716|396|0|".
    for (int i = 0; i < results; ++i)
        lines << (i % 10 == 0 ? QStringLiteral("P|MDF 19|%1|2800|2070|1|0|").arg(i)
                              : QStringLiteral("T|%1|1|%2|%3|716|396|0|").arg(i % parts + 1).arg(i % 7 * 400).arg(i % 5 * 400));
    o.OptimisationResult = lines;
}

// One round trip: the order to the bytes of its file, the file written and
// read back, and its lines applied to the order.
void BM_OrderFileRoundTrip(benchmark::State& state)
{
    // The scope lasts the whole function, iterations included, and its pair ",." matches the
    // "3,45" and "1.058,00" cells.
    ScopedNumberFormat german(QStringLiteral(",."));
    Program().TruckMode = false;
    buildOrder(int(state.range(0)), int(state.range(1)));
    // The folder and the file in it are removed when dir goes out of scope at the end of the
    // function.
    QTemporaryDir dir;
    const QString path = dir.filePath("Gross.WOP");
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray content = OrderFileContent();
        {
            // This QFile is scoped so it is closed, and its bytes written out, before the same
            // path is opened for reading.
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(content);
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray read = f.readAll();
        // The bytes are converted from the ANSI code page and split into lines before they are
        // applied.
        ApplyOrderFileLines(codepage::splitLines(codepage::fromAnsi(read)), path, false);
        bytes = content.size();
        benchmark::DoNotOptimize(Order().SG_Quorix.RowCount());
    }
    state.counters["bytes"] = double(bytes);
    // Each round both writes and reads the file, so bytes are counted twice: a 1 MB file over 10
    // iterations reports 20 MB.
    state.SetBytesProcessed(state.iterations() * bytes * 2);
}
// range(0) is the part count and range(1) is the result line count.
BENCHMARK(BM_OrderFileRoundTrip)->Args({10000, 2000})->Unit(benchmark::kMillisecond);

void BM_OrderFileWriteOnly(benchmark::State& state)
{
    ScopedNumberFormat german(QStringLiteral(",."));
    buildOrder(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(OrderFileContent());
}
BENCHMARK(BM_OrderFileWriteOnly)->Args({10000, 2000})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The application object exists before any benchmark runs and lives until main returns.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
