// Flaw boards, trucks and the flaw file held by one workstation at a time.

#include "optimiser/FlawList.h"
#include "platform/Codepage.h"
#include "platform/ProgramState.h"
#include "foundation/SharedFile.h"
#include "optimiser/FlawData.h"
#include "optimiser/OptimisationRun.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using namespace flaw;

namespace {

// Separator between the pipe-separated fields of a flaw-board line and its flaw list. In the cases
// below, the rectangles after it are joined by '|', and each holds four ';'-separated numbers.
const QString P = QString(QChar(0x00B6));

// Expected flaw in parsed units. On flaw boards each millimetre value is multiplied by ten and y
// is mirrored across the width, so y 0;200 on a 1000 wide board becomes 8000..10000.
struct Rect4 {
    int32_t x1, x2, y1, y2;
};

// The count is checked with ASSERT first, which returns from this helper, so the loop never
// indexes past the parsed list. Every flaw of a board line must carry the same fixed name.
void expectFlaws(const FlawBoard& b, const QList<Rect4>& want, const char* context)
{
    ASSERT_EQ(b.flaws.size(), want.size()) << context;
    for (int i = 0; i < want.size(); ++i) {
        EXPECT_EQ(b.flaws[i].x1, want[i].x1) << context << " #" << i;
        EXPECT_EQ(b.flaws[i].x2, want[i].x2) << context << " #" << i;
        EXPECT_EQ(b.flaws[i].y1, want[i].y1) << context << " #" << i;
        EXPECT_EQ(b.flaws[i].y2, want[i].y2) << context << " #" << i;
        EXPECT_EQ(b.flaws[i].name, QStringLiteral("Fehler"));
    }
}

// The test's own dialog seam, restored afterwards.
struct Seam {
    // Taken before the move below, because d is empty afterwards; ownership of the scripted
    // dialogs passes to setDialogs.
    platform::ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<platform::Dialogs> previous;
    Seam()
    {
        auto d = std::make_unique<platform::ScriptedDialogs>();
        dialogs = d.get();
        // setDialogs returns the dialogs it replaces; the destructor installs them again so later
        // tests see the earlier set.
        previous = platform::setDialogs(std::move(d));
    }
    ~Seam() { platform::setDialogs(std::move(previous)); }
};

// Home folder of the program for one test; the current folder is elsewhere.
struct Home {
    testsupport::TempHome home;
    // Members initialise in declaration order, so both saved values are read before the
    // constructor body changes them.
    QString savedHome = Program().HomeDirectory;
    QString savedCwd = QDir::currentPath();
    Home()
    {
        Program().HomeDirectory = home.path();
        // With a current folder other than the home folder, a lookup relative to the current
        // folder finds nothing, so only paths built from HomeDirectory reach the test files.
        QDir::setCurrent(QDir::tempPath());
    }
    ~Home()
    {
        Program().HomeDirectory = savedHome;
        QDir::setCurrent(savedCwd);
    }
};

} // namespace

TEST(FlawData, FlawBoardLines)
{
    const FlawSettings s;
    struct Case {
        const char* name;
        QString line;
        QList<Rect4> flaws;
        int minUtilisation;
    };
    // Defaults give 80 per cent, less 3 for each edge flaw and 5 for each inner flaw. Two flaws
    // give 72 and one full-width flaw gives 77. A non-zero field 6 (65) is taken as it stands,
    // while an empty field 6 counts as 0 and is computed.
    const QList<Case> cases{
        // Corner flaw (edge) and inner flaw: 80 - 3 - 5.
        {"two flaws", QStringLiteral("B1|EICHE|N|2000|1000|0||N|10|46000|N") + P + QStringLiteral("0;300;0;200|800;900;400;500"),
         {{0, 3000, 8000, 10000}, {8000, 9000, 5000, 6000}}, 72},
        {"to the end over the full width", QStringLiteral("B2|EICHE|N|2000|1000|0||100;0;0;0"), {{1000, 20000, 0, 10000}}, 77},
        {"field 6 stands", QStringLiteral("B3|EICHE|N|2000|1000|65||800;900;400;500"), {{8000, 9000, 5000, 6000}}, 65},
        {"missing numbers are 0", QStringLiteral("B4|EICHE|N|2000|1000|||100;200"), {{1000, 2000, 0, 10000}}, 77},
        {"no flaws", QStringLiteral("B5|EICHE|N|2000|1000|0|"), {}, 80},
    };
    // An x2 of 0 reaches the board end (2000 mm gives 20000), and a y pair that is 0 or missing
    // spans the full width, 0 to 10000, as the second and fourth cases show.
    for (const Case& c : cases) {
        const FlawBoard b = ParseFlawBoardLine(c.line, 3, s);
        EXPECT_EQ(b.index, 3) << c.name;
        EXPECT_EQ(b.lengthMm, 2000) << c.name;
        EXPECT_EQ(b.minUtilisation, c.minUtilisation) << c.name;
        expectFlaws(b, c.flaws, c.name);
    }
    // Parsed again at index 0 to check the id, field 10 as the time stamp, and that the board is
    // offered only for its own material.
    const FlawBoard first = ParseFlawBoardLine(cases[0].line, 0, s);
    EXPECT_EQ(first.id, QStringLiteral("B1"));
    EXPECT_EQ(first.timeStamp, 46000);
    EXPECT_TRUE(first.offeredFor(QStringLiteral("EICHE")));
    EXPECT_FALSE(first.offeredFor(QStringLiteral("BUCHE")));
}

TEST(FlawData, BlockedBoardsAreNeverOffered)
{
    const FlawSettings s;
    // Each line differs from the offered line below in one way: field 3 J, field 8 J, or a booking
    // text in field 7 together with field 11 J.
    const QStringList blocked{
        QStringLiteral("B|eiche|J|2000|1000|0||N|10|0|N") + P,   // locked
        QStringLiteral("B|eiche|N|2000|1000|0||J|10|0|N") + P,   // marked
        QStringLiteral("B|eiche|N|2000|1000|0|1.1.26 A.WOP|N|10|0|J") + P, // cut
    };
    for (const QString& l : blocked)
        EXPECT_FALSE(ParseFlawBoardLine(l, 0, s).offeredFor(QStringLiteral("EICHE"))) << l.toStdString();
    // The material is stored as 'eiche' yet offered for 'EICHE', so the match ignores case.
    EXPECT_TRUE(ParseFlawBoardLine(QStringLiteral("B|eiche|N|2000|1000|0||N|10|0|N") + P, 0, s).offeredFor(QStringLiteral("EICHE")));
    FlawData d;
    // A cleared board has index -1 and counts as locked, the state that keeps a board from being
    // offered.
    d.ClearFlawBoard();
    EXPECT_EQ(d.board.index, -1);
    EXPECT_TRUE(d.board.locked);
}

TEST(FlawData, TruckWithPlacedParts)
{
    // Column 9 lists placements as truck/x/y/turned, separated by '#'. Only the two entries for
    // truck 7 become flaws of the truck parsed below.
    cutsize::PlainOrderRows order;
    // Row 1: two pieces on truck 7 (one turned) and one on truck 8.
    order.addRow({{1, QStringLiteral("A")}, {2, QStringLiteral("3")}, {4, QStringLiteral("LKW")}, {5, QStringLiteral("1200")},
                  {6, QStringLiteral("800")}, {9, QStringLiteral("7/1000/500/N#7/3000/600/J#8/100/100/N")}});
    // Fields 8 and 9 are the axle positions, field 12 the largest part, and a 1 in field 10 locks
    // the truck, as the last check shows.
    const FlawBoard t = ParseTruckLine(QStringLiteral("7|Sattel 1|13600|2450|1|2|3|1000|5000|0||2500"), 0, order, 46000.5);
    EXPECT_EQ(t.id, QStringLiteral("Sattel 1"));
    EXPECT_EQ(t.material, QStringLiteral("LKW"));
    EXPECT_FALSE(t.locked);
    EXPECT_EQ(t.frontAxle(), 1000);
    EXPECT_EQ(t.rearAxle(), 5000);
    EXPECT_EQ(t.largestPartMm, 2500);
    ASSERT_EQ(t.flaws.size(), 2);
    // Positions are centres. The 1200 x 800 part at 1000/500 spans x 400..1600 and y 100..900,
    // each times ten; unlike flaw boards, y is not mirrored.
    EXPECT_EQ(t.flaws[0].x1, 4000);
    EXPECT_EQ(t.flaws[0].x2, 16000);
    EXPECT_EQ(t.flaws[0].y1, 1000);
    EXPECT_EQ(t.flaws[0].y2, 9000);
    EXPECT_EQ(t.flaws[1].x1, 26000); // turned: 800 along the length
    EXPECT_EQ(t.flaws[1].x2, 34000);
    // Across, the turned part's 1200 centred on 600 spans 0..1200, so y runs from 0 to 12000.
    EXPECT_EQ(t.flaws[1].y1, 0);
    EXPECT_EQ(t.flaws[1].y2, 12000);
    // Each flaw is named after the order row that placed it.
    EXPECT_EQ(t.flaws[1].name, QStringLiteral("1"));
    EXPECT_TRUE(ParseTruckLine(QStringLiteral("9|X|13600|2450|0|0|0|0|0|1||0"), 0, order, 0).locked);
}

TEST(FlawData, AxleLoads)
{
    struct Case {
        double frontAxle, rearAxle, weight, position, front, rear;
        bool split;
    };
    // The load splits by lever. 100 at 2000, between axles at 1000 and 5000, lies 3000 from the
    // rear of a 4000 span, so 75 goes to the front and 25 to the rear. At the rear axle everything
    // goes to the rear, and equal axles give halves and return false.
    const QList<Case> cases{
        {1000, 5000, 100, 2000, 75, 25, true},
        {1000, 5000, 100, 5000, 0, 100, true},
        {3000, 3000, 100, 2000, 50, 50, false}, // both axles at one place: halves, no division
        {0, 0, 80, 0, 40, 40, false},
    };
    for (const Case& c : cases) {
        // Non-zero start values prove that the call adds to the sums rather than overwriting them.
        double front = 10, rear = 20, total = 30;
        EXPECT_EQ(AddAxleLoad(front, rear, total, c.weight, c.position, c.frontAxle, c.rearAxle), c.split);
        EXPECT_DOUBLE_EQ(front, 10 + c.front);
        EXPECT_DOUBLE_EQ(rear, 20 + c.rear);
        EXPECT_DOUBLE_EQ(total, 30 + c.weight);
    }
    EXPECT_FALSE(EqualAxlesText().isEmpty());
    // The current truck's axles (fields 8 and 9).
    FlawData d;
    d.setLines({QStringLiteral("7|Sattel 1|13600|2450|0|0|0|1000|5000|0||2500")}, true);
    d.SelectTruck(0, cutsize::PlainOrderRows());
    double front = 0, rear = 0, total = 0;
    // Uses the selected truck's axles and gives the same 75/25 split as the first case.
    EXPECT_TRUE(d.AddAxleLoad(front, rear, total, 100, 2000));
    EXPECT_DOUBLE_EQ(front, 75);
    EXPECT_DOUBLE_EQ(rear, 25);
}

TEST(FlawData, LoadsOnceFromTheHomeFolderAndWritesThroughTheLock)
{
    Home h;
    Seam seam;
    // The name on disk differs in case from the program's name.
    const QByteArray content = codepage::toAnsi(QStringLiteral("B1|EICHE|N|2000|1000|0||N|10|0|N") + P +
                                                QStringLiteral("0;300;0;200\r\nB2|EICHE|N|1000|500|0|\r\n"));
    ASSERT_TRUE(h.home.writeFile(QStringLiteral("fehlstellen.dat"), content));
    ASSERT_TRUE(h.home.writeFile(QStringLiteral("FEHLSTELLEN.ini"), "[Prozent]\r\nAusnutzung=70\r\nFehlstellenRand=4\r\n"));

    FlawData d;
    // Loading opens the data file and keeps it held, as the other handle's SharedHeld result below
    // shows.
    ASSERT_TRUE(d.LoadFlawData());
    EXPECT_TRUE(d.lockHeld());
    ASSERT_EQ(d.lines().size(), 2);
    // Utilisation 70 and edge deduction 4 come from the ini file; the inner deduction is missing
    // there and stays at 5.
    d.ReadFlawSettings();
    EXPECT_EQ(d.settings.utilisation, 70);
    EXPECT_EQ(d.settings.edgeDeduction, 4);
    EXPECT_EQ(d.settings.innerDeduction, 5);
    d.SelectFlawBoard(0);
    // B1's single edge flaw gives 70 - 4 = 66.
    EXPECT_EQ(d.board.minUtilisation, 66);

    // While held, nobody else opens the file.
    SharedFileHandle other;
    // While this workstation holds the file, even a read-only open that shares reading and writing
    // is refused.
    EXPECT_EQ(OpenSharedHandle(h.home.file(QStringLiteral("fehlstellen.dat")), SharedRead, SharedRead | SharedWrite, false, other),
              SharedHeld);

    // A second load reads nothing; a booking's change is on disk at once.
    ASSERT_TRUE(h.home.writeFile(QStringLiteral("other.dat"), "x"));
    EXPECT_TRUE(d.LoadFlawData());
    // Edits go straight into the held line list: field 7 gets a booking text and field 11 gets J.
    d.lines()[1] = QStringLiteral("B2|EICHE|N|1000|500|0|12.12.2026 A.WOP|N|10|0|J") + P;
    // Writing rewrites the whole list through the held handle, with CRLF after each line, in the
    // codepage that fromAnsi reads back, and keeps the lock.
    ASSERT_TRUE(d.WriteFlawData());
    EXPECT_TRUE(d.lockHeld());
    EXPECT_EQ(codepage::fromAnsi(h.home.readFile(QStringLiteral("fehlstellen.dat"))),
              QStringLiteral("B1|EICHE|N|2000|1000|0||N|10|0|N") + P + QStringLiteral("0;300;0;200\r\nB2|EICHE|N|1000|500|0|12.12.2026 A.WOP|N|10|0|J") +
                  P + QStringLiteral("\r\n"));
    // None of the steps above asks the user anything.
    EXPECT_TRUE(seam.dialogs->asked().isEmpty());

    // Saving is the step that releases the file; afterwards another open succeeds.
    ASSERT_TRUE(d.SaveFlawData());
    EXPECT_FALSE(d.lockHeld());
    EXPECT_EQ(OpenSharedHandle(h.home.file(QStringLiteral("fehlstellen.dat")), SharedRead, SharedRead | SharedWrite, false, other),
              SharedOk);
}

TEST(FlawData, HeldFileAsksAbortOrRetryAndMissingFileIsNotFound)
{
    Home h;
    Seam seam;
    FlawData d;
    // Missing: said so once, no retry question.
    EXPECT_FALSE(d.LoadFlawData());
    EXPECT_FALSE(d.loaded());
    ASSERT_EQ(seam.dialogs->asked().size(), 1);
    EXPECT_TRUE(seam.dialogs->asked()[0].text.contains(QStringLiteral("wurde nicht gefunden")));
    EXPECT_FALSE(QFileInfo::exists(h.home.file(QStringLiteral("Fehlstellen.DAT"))));
    seam.dialogs->clearAsked();

    ASSERT_TRUE(h.home.writeFile(QStringLiteral("Fehlstellen.DAT"), "B1|EICHE|N|2000|1000|0|\r\n"));
    SharedFileHandle holder;
    // Share mode 0 refuses every other open for as long as holder stays open.
    ASSERT_EQ(OpenSharedHandle(h.home.file(QStringLiteral("Fehlstellen.DAT")), SharedRead | SharedWrite, 0, false, holder), SharedOk);
    // Scripted answers: Retry tries again and asks again, and Abort ends the load, so two
    // questions are asked in all.
    seam.dialogs->queueButton(platform::Button::Retry);
    seam.dialogs->queueButton(platform::Button::Abort);
    EXPECT_FALSE(d.LoadFlawData());
    ASSERT_EQ(seam.dialogs->asked().size(), 2);
    EXPECT_EQ(seam.dialogs->asked()[0].text,
              FlawData::flawFilePath() + QStringLiteral(" wird von einem anderen Benutzer bearbeitet"));
    EXPECT_EQ(seam.dialogs->asked()[0].buttons, (QList<platform::Button>{platform::Button::Abort, platform::Button::Retry}));
    EXPECT_FALSE(d.loaded());

    // Unattended, a held file is given up at once instead of waiting forever.
    seam.dialogs->clearAsked();
    EXPECT_FALSE(d.LoadFlawData());
    EXPECT_EQ(seam.dialogs->asked().size(), 1);

    // Once the holder closes, the load succeeds and the line comes back without its CRLF.
    holder.close();
    EXPECT_TRUE(d.LoadFlawData());
    EXPECT_EQ(d.lines(), QStringList{QStringLiteral("B1|EICHE|N|2000|1000|0|")});
}

// The other process of the lock test: tries the file named by the
// environment and prints the outcome.
TEST(FlawDataProcess, DISABLED_TryTheFlawFile)
{
    // Set by otherProcessOpens; this disabled test runs only when that helper starts it in a child
    // process.
    const QString path = qEnvironmentVariable("QUORIX_FLAW_FILE");
    ASSERT_FALSE(path.isEmpty());
    SharedFileHandle h;
    // The outcome code is printed so the parent can read it from standard output, and flushed so
    // it reaches the pipe before the child exits.
    const int code = OpenSharedHandle(path, SharedRead | SharedWrite, 0, false, h);
    std::printf("OPEN=%d\n", code);
    std::fflush(stdout);
}

namespace {
// Starts this same test program again as a child, limited to the disabled test above and pointed
// at path. Returns the child's open code, -1 if the child does not finish within two minutes, or
// -2 if it printed no code.
int otherProcessOpens(const QString& path)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORIX_FLAW_FILE"), path);
    // The offscreen Qt platform lets the child start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=FlawDataProcess.DISABLED_TryTheFlawFile"),
             QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!p.waitForFinished(120000))
        return -1;
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const int at = int(out.indexOf(QStringLiteral("OPEN=")));
    if (at < 0)
        return -2;
    // Reads the digits between 'OPEN=' and the end of that line, so 'OPEN=3' followed by a newline
    // gives 3.
    return out.mid(at + 5).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
}
} // namespace

TEST(FlawData, TwoProcessesContendAndOnlyOneGetsTheFile)
{
    Home h;
    Seam seam;
    ASSERT_TRUE(h.home.writeFile(QStringLiteral("Fehlstellen.DAT"), "B1|EICHE|N|2000|1000|0|\r\n"));
    FlawData d;
    ASSERT_TRUE(d.LoadFlawData());
    // A separate process sees the file held while this one has it loaded, and sees it free once it
    // is saved.
    EXPECT_EQ(otherProcessOpens(FlawData::flawFilePath()), int(SharedHeld));
    ASSERT_TRUE(d.SaveFlawData());
    EXPECT_EQ(otherProcessOpens(FlawData::flawFilePath()), int(SharedOk));
}

TEST(FlawData, UnreadableTruckFileIsReadAgainOnceMended)
{
    Home h;
    Seam seam;
    FlawData d;
    // Without the truck file the load fails with one message that names the file.
    EXPECT_FALSE(d.LoadTruckData());
    EXPECT_FALSE(d.loaded());
    ASSERT_EQ(seam.dialogs->asked().size(), 1);
    EXPECT_TRUE(seam.dialogs->asked()[0].text.contains(QStringLiteral("LKW_Daten.DAT")));

    // The file is written in lower case; the program's own name for it differs in case but still
    // finds it.
    ASSERT_TRUE(h.home.writeFile(QStringLiteral("lkw_daten.dat"), "7|Sattel 1|13600|2450|0|0|0|1000|5000|0||2500\r\n"));
    ASSERT_TRUE(d.LoadTruckData());
    EXPECT_TRUE(d.truckData());
    EXPECT_EQ(d.lines().size(), 1);
    // Truck data are never written back.
    EXPECT_FALSE(d.SaveFlawData());
}

TEST(FlawData, RunLoadsFlawDataThroughTheProgramHook)
{
    Home h;
    Seam seam;
    // The program-wide flaw data and run hooks outlive a single test, so both start from a clean
    // state.
    ProgramFlawData().reset();
    ResetRunHooks();
    // With no data file in the home folder, the hook reports failure.
    EXPECT_FALSE(RunHooksInUse().loadFlawData());
    ASSERT_TRUE(h.home.writeFile(QStringLiteral("Fehlstellen.DAT"), "B1|EICHE|N|2000|1000|0|\r\n"));
    ASSERT_TRUE(h.home.writeFile(QStringLiteral("Fehlstellen.INI"), "[Prozent]\r\nAusnutzung=60\r\n"));
    // The hook loads the file and also reads the ini settings, and it leaves the file held.
    EXPECT_TRUE(RunHooksInUse().loadFlawData());
    EXPECT_EQ(ProgramFlawData().settings.utilisation, 60);
    EXPECT_TRUE(ProgramFlawData().lockHeld());
    ProgramFlawData().reset();
}

TEST(FlawData, BookingWritesCutMarksAtOnce)
{
    Home h;
    Seam seam;
    ProgramFlawData().reset();
    // Installs the hooks through which booking reaches the program-wide flaw data.
    InstallFlawHooks();
    ASSERT_TRUE(h.home.writeFile(QStringLiteral("Fehlstellen.DAT"),
                                 codepage::toAnsi(QStringLiteral("B1|EICHE|N|2000|1000|0||N|10|0|N") + P + QStringLiteral("0;300;0;200\r\n"))));
    ASSERT_TRUE(FlawListHooks().LoadFlawData());
    // Marking B1 as cut returns 0 and rewrites the file at once: it is still one line, which now
    // parses as cut.
    ASSERT_EQ(MarkFlawBoardCut(QStringLiteral("B1"), 1), 0);
    const QString afterCut = codepage::fromAnsi(h.home.readFile(QStringLiteral("Fehlstellen.DAT")));
    ASSERT_EQ(afterCut.count(QStringLiteral("\r\n")), 1);
    EXPECT_TRUE(ParseFlawBoardLine(afterCut.trimmed(), 0, FlawSettings()).cut);
    // Adding a remnant appends a second line for the new board, already locked (field 3 J).
    AddFlawRemnant(QStringLiteral("EICHE"), QStringLiteral("B1"), 1, 600, 400, QStringLiteral("10;20;10;20"));
    const QStringList onDisk = codepage::splitLines(codepage::fromAnsi(h.home.readFile(QStringLiteral("Fehlstellen.DAT"))));
    ASSERT_EQ(onDisk.size(), 2);
    EXPECT_TRUE(onDisk[1].startsWith(QStringLiteral("!R01-|EICHE|J|600|400|")));
    // The file stays held by this workstation.
    EXPECT_TRUE(ProgramFlawData().lockHeld());
    // At the end of the program the list is written and the file let go.
    EXPECT_TRUE(ProgramFlawData().SaveFlawData());
    EXPECT_FALSE(ProgramFlawData().lockHeld());
    ResetFlawListHooks();
    ProgramFlawData().reset();
}
