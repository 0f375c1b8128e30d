// Costs of the routine library's hot paths: number parsing and formatting,
// field splitting of result lines, and writing a settings file key by key.
#include "platform/LibText.h"
#include "platform/IniFile.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void ParseFloatGerman(benchmark::State& state)
{
    ScopedNumberFormat german(QStringLiteral(",."));
    const QString text = QStringLiteral("  1.234,56 mm");
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseFloat(text, 0));
}
BENCHMARK(ParseFloatGerman);

static void FloatToStrGeneralValue(benchmark::State& state)
{
    double v = 2070.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FloatToStrGeneral(v));
        v += 0.1;
    }
}
BENCHMARK(FloatToStrGeneralValue);

static void FetchFieldsOfAResultLine(benchmark::State& state)
{
    const QString line = QStringLiteral("T|1|2|3|2800|2070|19|4|0|0|Spanplatte weiss|J|N|12,5|0|0|0|x|y|z");
    for (auto _ : state) {
        QString s = line;
        while (!s.isEmpty())
            benchmark::DoNotOptimize(FetchField(s, QLatin1Char('|')));
    }
}
BENCHMARK(FetchFieldsOfAResultLine);

// A settings dialog's worth of keys written one after the other.
static void IniFileWriteKeys(benchmark::State& state)
{
    QTemporaryDir dir;
    const int keys = int(state.range(0));
    for (auto _ : state) {
        platform::IniFile ini(dir.filePath(QStringLiteral("QUORIX.INI")));
        for (int i = 0; i < keys; ++i)
            ini.WriteString(QStringLiteral("Grundwerte"), QStringLiteral("Feld%1").arg(i), QStringLiteral("Wert %1").arg(i));
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(IniFileWriteKeys)->Arg(500)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
