// Main of every test program: a headless QApplication, German-independent.
#include "platform/PrintSystem.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RV QUORIX"));
    // No printers unless a test brings its own (testsupport::FakePrinters,
    // testsupport::CupsServer): the machine's print system does not leak in.
    // Files still go to the lp program a test sets (platform::setPrintCommand).
    platform::PrintSystem none;
    none.Print = platform::LpPrintSystem().Print;
    platform::UsePrintSystem(none);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
