/*
 * Tests the log file writer, the test-mode decision at program start and the debug log window, all
 * of which work through process-wide state. Each test builds a LogHome first, so its constructor
 * sets up the registry folder, command line and fixed clock before any log call. Its destructor
 * puts every global back afterwards, so tests do not leak into each other. Dialogs go through a
 * scripted seam, so a test can queue answers and read back what was asked. Times come from a fixed
 * clock, so timestamp prefixes are exact.
 */
#include "foundation/CommandLine.h"
#include "platform/Clock.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "foundation/Logs.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace testsupport;
using platform::Button;

namespace {
using SeamGuard = testsupport::ScriptedSeam;

// Per-test environment: a temporary home, the scripted dialog seam and a fixed clock. Members are
// built in declaration order, so the home exists before the constructor points the registry into
// it.
struct LogHome {
    TempHome home;
    SeamGuard g;
    wallclock::ScopedFixedClock clock{QDateTime(QDate(2026, 3, 7), QTime(8, 5, 9))};
    LogHome()
    {
        platform::setRegistryFolder(home.file("registry"));
        // The /User value becomes the user field of prefixed lines. The expected bytes show its ä
        // as the single byte \xE4.
        SetProgramCommandLine(CommandLine({"/User=Säge"}));
    }
    ~LogHome()
    {
        CloseLogFile();
        platform::setRegistryFolder({});
        SetProgramCommandLine(CommandLine());
        SetHeldModifiersOverride(std::nullopt);
        SetDebuggerAttachedOverride(std::nullopt);
        ResetDebugLog();
        Program().TestMode = false;
        Program().DebugMode = false;
    }
};
} // namespace

TEST(LogFiles, PrefixesSkipRepeatsAndFlushPerLine)
{
    LogHome h;
    // With both flags true each line gets date, time and user, each followed by two spaces. The
    // later calls show that (false, false) writes bare text and (false, true) writes only the
    // user.
    OpenLogFile(h.home.file("batch.log"), true, true);
    ASSERT_TRUE(LogFileIsOpen());
    WriteLogLine("Start");
    // Flushed at once: the line is on disk while the log is still open.
    EXPECT_EQ(h.home.readFile("batch.log"), QByteArray("07.03.2026 08:05:09  S\xE4ge  Start\r\n"));
    // "Start" with true repeats the last line and is skipped. With false it is written anyway,
    // which is why "Start" is counted twice below.
    WriteLogLine("Start", true);
    WriteLogLine("Start", false);
    WriteLogLine("Ende", true);
    CloseLogFile();
    EXPECT_FALSE(LogFileIsOpen());
    // Writing with no log open is a no-op, not an error.
    WriteLogLine("nach dem Schließen");
    EXPECT_EQ(h.home.readFile("batch.log").count("Start"), 2);
    EXPECT_FALSE(h.home.readFile("batch.log").contains("Schlie"));

    // Opening with OpenLogFile truncates the file, whereas AppendLogFile below keeps what is
    // there.
    OpenLogFile(h.home.file("batch.log"), false, false);   // emptied
    WriteLogLine("neu");
    CloseLogFile();
    EXPECT_EQ(h.home.readFile("batch.log"), QByteArray("neu\r\n"));
    AppendLogFile(h.home.file("batch.log"), false, true);
    WriteLogLine("dazu");
    CloseLogFile();
    EXPECT_EQ(h.home.readFile("batch.log"), QByteArray("neu\r\nS\xE4ge  dazu\r\n"));
}

TEST(LogFiles, AppendLogLineNeverSkipsAndNeedsAName)
{
    LogHome h;
    // AppendLogLine opens, writes and closes for each call. The identical second line is still
    // written, and no log is left open afterwards.
    AppendLogLine(h.home.file("db.log"), "OPEN Platten", true);
    AppendLogLine(h.home.file("db.log"), "OPEN Platten", true);
    EXPECT_EQ(h.home.readFile("db.log"),
              QByteArray("07.03.2026 08:05:09  S\xE4ge  OPEN Platten\r\n07.03.2026 08:05:09  S\xE4ge  OPEN Platten\r\n"));
    EXPECT_FALSE(LogFileIsOpen());
    // An empty file name writes nothing and opens nothing.
    AppendLogLine("", "nichts");
    EXPECT_FALSE(LogFileIsOpen());
    // Opening fails silently: no log is open, writing does nothing.
    OpenLogFile(h.home.file("fehlt/x.log"), false, false);
    EXPECT_FALSE(LogFileIsOpen());
    WriteLogLine("x");
    // The failed open showed no dialog either.
    EXPECT_TRUE(h.g.seam->asked().isEmpty());
}

// (A log is a plain file: a full disk, not a device, is what fails a line.)
TEST(LogFiles, AWriteFailurePassesToTheCaller)
{
    // A small mounted filesystem; the test is skipped where one cannot be mounted.
    testsupport::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    LogHome h;
    AppendLogFile(disk.file("QUORIX.LOG"), false, false);
    ASSERT_TRUE(LogFileIsOpen());
    // Once the disk is full, the next flushed line has nowhere to go.
    ASSERT_TRUE(disk.fill());
    // Because each line is flushed at once, the failure surfaces in WriteLogLine itself as a
    // LogWriteError.
    EXPECT_THROW(WriteLogLine(QString(8192, QLatin1Char('x'))), LogWriteError);
    CloseLogFile();
}

TEST(TestModeAtStart, SwitchesAsWholeParametersAndTheAltQuestion)
{
    LogHome h;
    struct Case {
        QStringList params;
        bool on;
        QStringList notices;
    };
    // Only the exact, case-sensitive whole parameter counts, so /testdb and a path containing
    // TESTDB leave test mode off. /TESTDB wins over /NOTESTDB, and /NOTESTDB alone shows one
    // notice.
    const Case cases[] = {
        {{}, false, {}},
        {{"/TESTDB"}, true, {}},
        {{"/TESTDB", "/NOTESTDB"}, true, {}},
        {{"/NOTESTDB"}, false, {"TestDB wird NICHT verwendet!"}},
        {{"/testdb"}, false, {}},
        {{"/srv/TESTDB/Q.INI"}, false, {}},
    };
    for (const Case& c : cases) {
        SetProgramCommandLine(CommandLine(c.params));
        // Cleared for each case, so each case's notices are compared on their own.
        h.g.seam->clearAsked();
        EXPECT_EQ(DecideTestMode(), c.on) << c.params.join(' ').toStdString();
        EXPECT_EQ(Program().TestMode, c.on);
        EXPECT_EQ(h.g.seam->askedTexts(), c.notices);
    }
    SetProgramCommandLine(CommandLine({"/NOTESTDB"}));
    // With Alt held, /NOTESTDB asks a question instead of showing the notice, and the queued Yes
    // turns test mode on.
    SetHeldModifiersOverride(Qt::AltModifier);
    h.g.seam->clearAsked();
    h.g.seam->queueButton(Button::Yes);
    EXPECT_TRUE(DecideTestMode());
    ASSERT_EQ(h.g.seam->asked().size(), 1);
    // The question names the program, the command line and the directory, separated by CRLF.
    const QString q = h.g.seam->asked().first().text;
    EXPECT_TRUE(q.startsWith("Programm ")) << q.toStdString();
    EXPECT_TRUE(q.contains("/NOTESTDB\r\nVerzeichnis "));
    EXPECT_TRUE(q.endsWith("\r\nIm Test-Modus starten?"));
    // The Alt override is still in place, so the same question is asked and No leaves test mode
    // off.
    h.g.seam->queueButton(Button::No);
    EXPECT_FALSE(DecideTestMode());
}

TEST(DebugLog, OnlyWithDebugAndWithoutNoDebug)
{
    LogHome h;
    // /NODEBUG overrides /DEBUG: the state becomes Off and no window is created.
    SetProgramCommandLine(CommandLine({"/DEBUG", "/NODEBUG"}));
    LogDebugVariant("x");
    EXPECT_EQ(DebugLogState(), DebugLogOff);
    EXPECT_EQ(LogWindow(), nullptr);
    // The state is reset so the next command line is decided afresh.
    ResetDebugLog();
    // /DEBUG must be a whole parameter; inside a path it does not count.
    SetProgramCommandLine(CommandLine({"/srv/DEBUG/x"}));
    LogDebugVariant("x");
    EXPECT_EQ(DebugLogState(), DebugLogOff);
    ResetDebugLog();
    SetProgramCommandLine(CommandLine({"/DEBUG"}));
    LogDebugVariant("Wert 1");
    EXPECT_EQ(DebugLogState(), DebugLogOn);
    ASSERT_NE(LogWindow(), nullptr);
    EXPECT_TRUE(LogWindow()->isVisible());
    // Here the window title equals the test program's name.
    EXPECT_EQ(LogWindow()->windowTitle(), "test_foundation");
    EXPECT_EQ(DebugLogLines(), QStringList({"Wert 1"}));
}

TEST(DebugLog, TraceLinesOnlyUnderADebugger)
{
    LogHome h;
    // Makes the comma the decimal separator for the number formatting checked below.
    ScopedNumberFormat german(",.");
    SetProgramCommandLine(CommandLine({"/DEBUG"}));
    SetDebuggerAttachedOverride(false);
    // Trace lines need a debugger. Without one, the state is not even decided from the command
    // line.
    LogDebug1("a");
    EXPECT_EQ(DebugLogState(), DebugLogUndecided);   // not even decided
    EXPECT_TRUE(DebugLogLines().isEmpty());
    SetDebuggerAttachedOverride(true);
    LogDebug3(1.23456, true, QVariant());
    LogDebug4(QString(), 2, 0.5, "Text");
    // Every value is followed by a tab. 1.23456 shows as "1,235" and 0.5 as "0,5", and both an
    // empty QString and a null QVariant show as [NULL].
    EXPECT_EQ(DebugLogLines(), QStringList({"1,235\ttrue\t[NULL]\t", "[NULL]\t2\t0,5\tText\t"}));
    // Forced lines need no debugger.
    SetDebuggerAttachedOverride(false);
    // The true argument forces the line, so it is written even with no debugger.
    LogDebugValues({7}, true);
    EXPECT_EQ(DebugLogLines().last(), "7\t");
}

TEST(DebugLog, ClearButtonAndClosingSwitchesOffForGood)
{
    LogHome h;
    SetProgramCommandLine(CommandLine({"/DEBUG"}));
    LogDebugVariant("eins");
    ASSERT_NE(LogWindow(), nullptr);
    // BitBtn1 leaves the lines alone; BitBtn2 empties them.
    LogWindow()->BitBtn1->click();
    EXPECT_EQ(DebugLogLines(), QStringList({"eins"}));
    LogWindow()->BitBtn2->click();
    EXPECT_TRUE(DebugLogLines().isEmpty());
    LogWindow()->hide();
    LogDebugVariant("zwei");            // hidden: shown again
    EXPECT_TRUE(LogWindow()->isVisible());
    // Closing, unlike hiding, turns the log off for good: later lines are dropped and the window
    // stays hidden.
    LogWindow()->close();
    EXPECT_EQ(DebugLogState(), DebugLogOff);
    LogDebugVariant("drei");
    EXPECT_EQ(DebugLogLines(), QStringList({"zwei"}));
    EXPECT_FALSE(LogWindow()->isVisible());
}

TEST(DebugLog, ElapsedLinesFromTheStopwatch)
{
    LogHome h;
    SetProgramCommandLine(CommandLine({"/DEBUG"}));
    StartStopwatch();
    // A line is written only when the elapsed time reaches the second argument. With 0 it always
    // is; with 1000000 it is not here.
    LogElapsed("Laden", 0);
    LogElapsed("nie", 1000000);
    const QStringList lines = DebugLogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("Laden "));
    EXPECT_TRUE(lines.first().endsWith(" mSec"));
}
