// Main of every test program: a headless QApplication, German-independent.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RV QUORIX"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
