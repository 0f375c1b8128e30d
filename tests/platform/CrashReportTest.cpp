#include "platform/CrashReport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

TEST(CrashReport, ReportNamesTheReasonAndHasABacktrace)
{
    testsupport::TempHome dir;
    SetCrashReportFolder(dir.path());
    const QString path = WriteCrashReport("Unbehandelte Ausnahme: kaputt");
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(dir.path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("RV QUORIX Fehlerbericht\r\n"));
    EXPECT_TRUE(text.contains("Fehler: Unbehandelte Ausnahme: kaputt\r\n"));
    const QString trace = text.section("Aufrufstapel:\r\n", 1);
    EXPECT_GE(trace.count("\r\n"), 3); // several frames
    SetCrashReportFolder({});
}

TEST(CrashReport, AFatalSignalWritesTheReportAndDoesNotWait)
{
    testsupport::TempHome dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetCrashReportFolder(dir.path());
        InstallCrashHandler(true);
        std::raise(SIGSEGV);
        _exit(0); // not reached
    }
    int status = 0;
    // The child ends by itself: nothing waits for a person.
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(50000);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const QStringList reports = QDir(dir.path()).entryList({"Quorix-Fehler-*.txt"});
    ASSERT_EQ(reports.size(), 1);
    QFile f(dir.file(reports.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("Fehler: Schwerer Fehler: SIGSEGV (11)"));
    EXPECT_TRUE(text.contains("Batch: J"));
}
