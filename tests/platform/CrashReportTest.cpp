/*
 * Tests the crash reporting. A report written on request into a set folder must start with the
 * German header, name the reason and carry a backtrace. A fatal signal in a forked child must
 * write exactly one report and end the child by that same signal, with nothing waiting.
 * ExceptionText must turn standard exceptions into German texts and keep the program's own
 * runtime_error text as it is.
 */
#include "platform/CrashReport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>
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
    // Everything after the first "Aufrufstapel:" line is the trace, so counting CRLF counts its
    // lines.
    const QString trace = text.section("Aufrufstapel:\r\n", 1);
    EXPECT_GE(trace.count("\r\n"), 3); // several frames
    // Clears the folder again so later tests do not keep writing reports here.
    SetCrashReportFolder({});
}

TEST(CrashReport, AFatalSignalWritesTheReportAndDoesNotWait)
{
    testsupport::TempHome dir;
    // The signal is raised in a forked child, so only the child dies and the test runner survives.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetCrashReportFolder(dir.path());
        // With true passed here, the report must later say "Batch: J".
        InstallCrashHandler(true);
        std::raise(SIGSEGV);
        _exit(0); // not reached
    }
    int status = 0;
    // The child ends by itself: nothing waits for a person.
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(50000);
    // The polling gives up after 100 tries of 50 ms, about 5 seconds. If the child still runs,
    // status stays 0 and this assertion fails.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const QStringList reports = QDir(dir.path()).entryList({"Quorix-Fehler-*.txt"});
    ASSERT_EQ(reports.size(), 1);
    QFile f(dir.file(reports.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // SIGSEGV is 11 on Linux, so the report names both the signal and its number.
    EXPECT_TRUE(text.contains("Fehler: Schwerer Fehler: SIGSEGV (11)"));
    EXPECT_TRUE(text.contains("Batch: J"));
}

// A failure that reaches the top of a batch line or of the window is told in
// German: no memory left, a system error, a fault of the program; the
// program's own failures keep their words.
TEST(CrashReport, AFailureIsToldInGerman)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString text; // the whole text, or how it begins where the library's words follow ("(")
    };
    const Case cases[] = {
        {"no memory", [] { throw std::bad_alloc(); },
         QStringLiteral("Der Arbeitsspeicher reicht für diesen Schritt nicht aus")},
        {"an array too long", [] { throw std::bad_array_new_length(); },
         QStringLiteral("Der Arbeitsspeicher reicht für diesen Schritt nicht aus")},
        {"a full disk", [] { throw std::system_error(ENOSPC, std::generic_category()); },
         QStringLiteral("Systemfehler: Kein Speicherplatz mehr auf dem Gerät")},
        {"a string too long", [] { std::string().reserve(std::string().max_size() + 1); },
         QStringLiteral("Die Daten sind für diesen Schritt zu groß (")},
        {"an index out of range", [] { (void)std::vector<int>().at(3); }, QStringLiteral("Interner Programmfehler (")},
        {"an empty function", [] { std::function<void()>()(); }, QStringLiteral("Interner Programmfehler (")},
        {"the program's own", [] { throw std::runtime_error("Verzeichnis kann nicht angelegt werden: x"); },
         QStringLiteral("Verzeichnis kann nicht angelegt werden: x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
            // This line is reached only when fail() returned normally.
            ADD_FAILURE() << "nothing was thrown";
        } catch (const std::exception& e) {
            const QString text = ExceptionText(e);
            // A case ending in "(" checks only the German start and the closing bracket, because
            // the library's own words in between vary by implementation.
            if (c.text.endsWith(QLatin1Char('(')))
                EXPECT_TRUE(text.startsWith(c.text) && text.endsWith(QLatin1Char(')'))) << text.toStdString();
            else
                EXPECT_EQ(text, c.text);
        }
    }
}
