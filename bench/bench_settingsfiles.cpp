// Writing both settings files at the close of the program: the demo's
// QUORIX.INI with the settings dialog and the set-up dialog created, so that
// every control state is written as in a real run.
#include "app/SettingsDialog.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "platform/ProgramState.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_WriteSettings(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString main = dir.filePath(QStringLiteral("QUORIX.INI"));
    QFile::copy(QStringLiteral(QUORIX_DEMO_DIR "/QUORIX.INI"), main);
    QFile::setPermissions(main, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ProgramState& p = Program();
    p.HomeDirectory = dir.path();
    p.MainIniPath = main;
    p.UserIniPath = dir.filePath(QStringLiteral("USER.INI"));
    ReadSettings();
    for (auto _ : state)
        WriteSettings();
    state.counters["main_file_bytes"] = double(QFile(main).size());
}
BENCHMARK(BM_WriteSettings)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::setDialogs(std::make_unique<platform::ScriptedDialogs>());
    CreateSettingsDialog();
    CreateOptForm();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
