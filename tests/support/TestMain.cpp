// Main of every test program: a headless QApplication, German-independent,
// with a settings folder of its own.
#include "platform/PrintSystem.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The settings every test program reads and writes (the per-user settings
// file, the registry stand-in of the user and of the machine, Qt's own) live
// in a folder that is empty when the program starts and removed when it
// ends, also when a test ends the program early: a test never reads what the
// user or an earlier test stored, and passes alone on a fresh machine.
// Programs a test starts inherit the folder unless the test gives them one;
// a test program started by another one (a death test run in a process of
// its own, a second process of a test) keeps its folder inside the
// starter's, so that one ending early leaves nothing behind either.
QTemporaryDir& settingsFolder()
{
    static QTemporaryDir folder([] {
        const QString starter = qEnvironmentVariable("QUORIX_TEST_SETTINGS_FOLDER");
        const QFileInfo within(starter);
        const QString base = !starter.isEmpty() && within.isDir() && within.isWritable() ? starter : QDir::tempPath();
        return base + QStringLiteral("/quorix-test-settings-XXXXXX");
    }());
    return folder;
}

bool useOwnSettingsFolder()
{
    const QTemporaryDir& folder = settingsFolder();
    if (!folder.isValid())
        return false;
    const QString config = folder.filePath(QStringLiteral("config"));
    const QString data = folder.filePath(QStringLiteral("data"));
    if (!QDir().mkpath(config) || !QDir().mkpath(data))
        return false;
    qputenv("QUORIX_TEST_SETTINGS_FOLDER", QFile::encodeName(folder.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!useOwnSettingsFolder()) {
        std::fprintf(stderr, "No settings folder of its own in %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RV QUORIX"));
    platform::setRegistryDefaultFolders(settingsFolder().filePath(QStringLiteral("config")),
                                        settingsFolder().filePath(QStringLiteral("machine")));
    // No printers unless a test brings its own (testsupport::FakePrinters,
    // testsupport::CupsServer): the machine's print system does not leak in.
    // Files still go to the lp program a test sets (platform::setPrintCommand).
    platform::PrintSystem none;
    none.Print = platform::LpPrintSystem().Print;
    platform::UsePrintSystem(none);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
