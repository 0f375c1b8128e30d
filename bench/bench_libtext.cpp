// Costs of the routine library's hot paths: number parsing and formatting,
// field splitting of result lines, writing a settings file key by key, and
// reading a separated file of one long line.
#include "platform/LibText.h"
#include "platform/IniFile.h"
#include "platform/OutsideText.h"

#include <QFile>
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

// A separated file of one line (no line break; a field every 100
// characters), opened and read record by record as the definition import
// reads it: a line of up to 1 MB is read, a longer one ends the records at
// once. The time grows with the file's length, never with its square.
static void SeparatedFileOfOneLine(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zeile.csv"));
    QByteArray data(state.range(0) * 1024, 'x');
    for (qsizetype i = 100; i < data.size(); i += 100)
        data[i] = ';';
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
    for (auto _ : state) {
        codepage::OutsideTextStream text;
        text.open(path);
        codepage::SeparatedRecords records(text, QStringLiteral(";"));
        QStringList fields;
        qsizetype read = 0;
        while (records.next(&fields))
            read += fields.size();
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(SeparatedFileOfOneLine)
    ->Arg(256)->Arg(512)->Arg(1000)->Arg(2048)->Arg(8192)->Arg(32768)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
