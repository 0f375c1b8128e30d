/*
 * Checks how the selection window keeps its grid and places itself. The grid is saved to and
 * loaded from a bar-separated file in the home folder. The tests also cover drops onto cells, the
 * Min/Max geometry swap with its caption, the window's own load/save round trip, a failed save
 * during the close query, and where the window goes on screen. Each test starts with program and
 * frame state reset, a fresh settings record and a temporary home folder. The fixture puts the
 * current directory back afterwards. In the file, the first line holds the column widths and each
 * later line holds one grid row, with a bar after every cell and CRLF line ends.
 */
#include "app/CloseQuery.h"
#include "workspace/OrderModel.h"
#include "app/SelectionWindow.h"
#include "workspace/SettingsFiles.h"
#include "app/StartUp.h"
#include "workspace/ToolDialogRunner.h"
#include "platform/Codepage.h"
#include "platform/ProgramState.h"
#include "foundation/StringGrid.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class SelectionWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Program and frame state are shared by every test in the process, so both are reset here.
        // Without this, a test would see an earlier test's home folder or selection flag.
        Program().reset();
        Frame().reset();
        MainSettings() = MainSettingsValues();
        // The home directory points at the temporary folder, so SelectionFileName and the file
        // helpers read and write there.
        Program().HomeDirectory = home.path();
        // The current directory is saved here and put back in TearDown, so a change made during
        // one test does not leak into the next.
        oldCurrent = QDir::currentPath();
    }
    void TearDown() override
    {
        QDir::setCurrent(oldCurrent);
    }
    // The file is decoded from the ANSI codepage before splitting on CRLF. Because the file ends
    // with CRLF, the list always ends in an empty string, as the expected lists show.
    QStringList fileLines() const { return codepage::fromAnsi(home.readFile("Auswahl.DAT")).split("\r\n"); }

    testsupport::TempHome home;
    testsupport::ScriptedSeam scripted;
    // This pointer refers into the seam that scripted owns, so it is valid only while the fixture
    // lives. Tests read from it the messages the code asked to show.
    platform::ScriptedDialogs* dialogs = scripted.seam;
    QString oldCurrent;
};

} // namespace

TEST_F(SelectionWindowTest, SavedGridOfThreeColumnsAndFourRowsGivesFiveLines)
{
    TMyStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(4);
    grid.SetColumnWidth(0, 64);
    grid.SetColumnWidth(1, 80);
    grid.SetColumnWidth(2, 100);
    grid.SetDisplayCell(0, 0, "Platten");
    grid.SetDisplayCell(1, 0, "Kanten");
    grid.SetDisplayCell(0, 1, "Spanplatte 19");
    grid.SetDisplayCell(2, 3, "Größe");
    ASSERT_TRUE(SaveSelectionFile(grid, SelectionFileName()));
    EXPECT_EQ(fileLines(), QStringList({"64|80|100|", "Platten|Kanten||", "Spanplatte 19|||", "|||", "||Größe|", ""}));

    TMyStringGrid back;
    ASSERT_TRUE(LoadSelectionFile(back, SelectionFileName()));
    // Loading into an empty grid sizes it from the file: three columns from the widest line and
    // four rows from the four row lines.
    EXPECT_EQ(back.GetColCount(), 3);
    EXPECT_EQ(back.GetRowCount(), 4);
    EXPECT_EQ(back.GetColumnWidth(1), 80);
    EXPECT_EQ(back.GetDisplayCell(1, 0), "Kanten");
    EXPECT_EQ(back.GetDisplayCell(0, 1), "Spanplatte 19");
    EXPECT_EQ(back.GetDisplayCell(2, 3), "Größe");
}

TEST_F(SelectionWindowTest, LoadingRaggedRowsOnlyGrowsTheGrid)
{
    // The file has widths 70 and "x", then rows of 1, 3 and 1 cells. Before loading, the grid has
    // two columns and five rows, with marker texts placed so the test can see what loading
    // overwrites and what it keeps.
    home.writeFile("Auswahl.DAT", "70|x|\r\nKopf|\r\na|b|c|\r\nd|\r\n");
    TMyStringGrid grid;
    grid.SetColCount(1);
    grid.SetRowCount(5);
    grid.SetColumnWidth(0, 30);
    grid.SetDisplayCell(0, 4, "bleibt");
    grid.SetDisplayCell(0, 1, "weg");
    grid.SetColCount(2);
    grid.SetColumnWidth(1, 55);
    grid.SetDisplayCell(1, 2, "auch");
    ASSERT_TRUE(LoadSelectionFile(grid, SelectionFileName()));
    EXPECT_EQ(grid.GetColCount(), 3);        // the longest row
    EXPECT_EQ(grid.GetRowCount(), 5);        // more rows than the file: kept
    EXPECT_EQ(grid.GetColumnWidth(0), 70);
    EXPECT_EQ(grid.GetColumnWidth(1), 55);   // "x" is no width
    // The file lines after the widths map to rows 0, 1 and 2. So "a|b|c|" overwrites "weg" in row
    // 1, "d" goes into row 2, column 0, and row 4 keeps "bleibt".
    EXPECT_EQ(grid.GetDisplayCell(0, 1), "a");
    EXPECT_EQ(grid.GetDisplayCell(2, 1), "c");
    EXPECT_EQ(grid.GetDisplayCell(0, 2), "d");
    EXPECT_EQ(grid.GetDisplayCell(1, 2), "auch"); // a shorter row leaves the rest
    EXPECT_EQ(grid.GetDisplayCell(0, 4), "bleibt");

    TMyStringGrid missing;
    missing.SetColCount(1);
    missing.SetRowCount(2);
    // A missing file makes the load return false and leaves the grid's size as it was.
    EXPECT_FALSE(LoadSelectionFile(missing, home.file("fehlt.DAT")));
    EXPECT_EQ(missing.GetRowCount(), 2);
}

TEST_F(SelectionWindowTest, CellsWithBarOrLineBreakKeepTheLayout)
{
    TMyStringGrid grid;
    grid.SetColCount(2);
    grid.SetRowCount(2);
    grid.SetDisplayCell(0, 1, "A|B");
    grid.SetDisplayCell(1, 1, "zwei\r\nZeilen");
    ASSERT_TRUE(SaveSelectionFile(grid, SelectionFileName()));
    TMyStringGrid back;
    ASSERT_TRUE(LoadSelectionFile(back, SelectionFileName()));
    EXPECT_EQ(back.GetColCount(), 2);
    EXPECT_EQ(back.GetRowCount(), 2);
    // After a save and a load, the bar inside a cell comes back as QChar(0xA6) and the line break
    // as one space. Each row therefore still takes one line with its two cells.
    EXPECT_EQ(back.GetDisplayCell(0, 1), QString("A") + QChar(0xA6) + "B");
    EXPECT_EQ(back.GetDisplayCell(1, 1), "zwei Zeilen");
}

TEST_F(SelectionWindowTest, DropOnTheHeadingRowIsIgnored)
{
    TMyStringGrid grid;
    grid.SetColCount(2);
    grid.SetRowCount(3);
    // Row 0 holds the headings, so a drop there returns false and changes nothing. A drop on row 2
    // returns true and writes the text into the cell.
    EXPECT_FALSE(DropIntoSelection(grid, "Buche", 0, 0));
    EXPECT_EQ(grid.GetDisplayCell(0, 0), "");
    EXPECT_TRUE(DropIntoSelection(grid, "Buche", 1, 2));
    EXPECT_EQ(grid.GetDisplayCell(1, 2), "Buche");
}

TEST_F(SelectionWindowTest, MinAndMaxRememberTheGeometryTheUserGave)
{
    MainSettingsValues& s = MainSettings();
    s.AuswahlTitel = "Auswahl";
    // The settings keep two rectangles, one for Min and one for Max, each as left, top, width and
    // height.
    s.Links_Min = 10, s.Oben_Min = 20, s.Breite_Min = 100, s.Hoehe_Min = 50;
    s.Links_Max = 30, s.Oben_Max = 40, s.Breite_Max = 600, s.Hoehe_Max = 400;
    SelectionMinimised() = true;
    EXPECT_EQ(SelectionCaption(), "Auswahl [Min]");
    // No geometry is returned when the mode asked for is already in force. The Min caption is
    // checked first to show the starting mode.
    EXPECT_FALSE(SelectionModeGeometry("MIN", QRect(10, 20, 100, 50)));

    // The mouse comes over it: the Min place the user gave is kept, Max applied.
    auto g = SelectionModeGeometry("MAX", QRect(15, 25, 120, 60));
    // Switching to MAX stores the current rect (15,25,120,60) as the new Min place and returns the
    // Max rect from the settings, (30,40,600,400).
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, QRect(30, 40, 600, 400));
    EXPECT_EQ(SelectionCaption(), "Auswahl [Max]");
    EXPECT_FALSE(SelectionModeGeometry("MAX", QRect(30, 40, 600, 400)));

    // The user enlarges it, then it loses the focus.
    g = SelectionModeGeometry("MIN", QRect(35, 45, 700, 500));
    // Switching back to MIN stores the current, enlarged rect as Max, so Breite_Max becomes 700
    // and Links_Max 35. It returns the Min rect stored on the earlier switch.
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, QRect(15, 25, 120, 60));
    EXPECT_EQ(s.Breite_Max, 700);
    EXPECT_EQ(s.Links_Max, 35);
    // Passing the returned Min rect as the current one brings back the enlarged Max rect, which
    // shows the earlier store took effect.
    g = SelectionModeGeometry("MAX", *g);
    EXPECT_EQ(*g, QRect(35, 45, 700, 500));
}

TEST_F(SelectionWindowTest, WindowRoundTripThroughItsFile)
{
    // The file is written in the ANSI codepage so the umlaut in the heading reads back correctly.
    // Loading must leave SelectionModified false.
    home.writeFile("Auswahl.DAT", codepage::toAnsi("90|90|\r\nKöpfe|Zwei|\r\nEiche|ABS2|\r\n"));
    LoadSelectionWindow();
    EXPECT_FALSE(Frame().SelectionModified);
    TMyStringGrid& grid = SelectionGrid();
    EXPECT_EQ(grid.GetDisplayCell(0, 1), "Eiche");
    EXPECT_EQ(ausw_fenster().windowTitle(), MainSettings().AuswahlTitel + " [Min]");
    grid.SetDisplayCell(1, 1, "K1");
    Frame().SelectionModified = true;
    // A successful save clears SelectionModified. In the failed-save test below, the flag stays
    // set.
    EXPECT_TRUE(SaveSelectionWindow());
    EXPECT_FALSE(Frame().SelectionModified);
    // Only the first three lines are compared (widths, headings and the edited row), because the
    // window's grid may hold more rows.
    EXPECT_EQ(fileLines().mid(0, 3), QStringList({"90|90|", "Köpfe|Zwei|", "Eiche|K1|"}));
}

TEST_F(SelectionWindowTest, FailedSaveIsReportedAndTheCloseQueryGoesOn)
{
    ASSERT_TRUE(QDir(home.path()).mkdir("Auswahl.DAT")); // nothing can be written there
    // Hooks are global, so they are saved and replaced by empty ones, leaving only the three set
    // here to run. They are restored right after the call, before any assertion that could return
    // early.
    StartHooks saved = Hooks();
    Hooks() = StartHooks();
    QStringList trace;
    Hooks().SaveSelectionWindow = [] { SaveSelectionWindow(); };
    Hooks().WriteSettings = [&trace] { trace << "WriteSettings"; };
    Hooks().SaveFormulaCollection = [&trace] { trace << "SaveFormulaCollection"; };
    Order().Reset();
    Frame().SelectionModified = true;
    // FormCloseQuery still returns true. The failed save shows one message, and the query then
    // goes on to write the settings and save the formula collection, in that order.
    EXPECT_TRUE(FormCloseQuery());
    Hooks() = saved;
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_TRUE(dialogs->asked().at(0).text.startsWith("Das Auswahlfenster konnte nicht gespeichert werden:"));
    // The flag stays set because nothing was written.
    EXPECT_TRUE(Frame().SelectionModified);
    EXPECT_EQ(trace, QStringList({"WriteSettings", "SaveFormulaCollection"}));
}

// The window comes up only when it holds something, and never over the main
// window's fields: beside the main window when the screen has room, else in
// the lower right corner of the order grid.
TEST_F(SelectionWindowTest, ShownOnlyWithContentAndNeverOverTheFields)
{
    // Trace: the main window spans x 0 to 1200 on a 1600-wide screen, which leaves 400 on the
    // right. The 100-wide window goes to x 1200 at the main window's top.
    const QRect screen(0, 0, 1600, 1000);
    const QRect fields(0, 0, 1200, 300), grid(0, 300, 1200, 500);
    const QRect small(100, 100, 100, 100);
    EXPECT_EQ(SelectionWindowPlace(small, QRect(0, 0, 1200, 900), fields, grid, screen), QRect(1200, 0, 100, 100));
    // With the main window moved to x 400 there is no room on its right, so the window sits just
    // left of it, at 400 - 100 = 300.
    EXPECT_EQ(SelectionWindowPlace(small.translated(400, 0), QRect(400, 0, 1200, 900), fields.translated(400, 0),
                                   grid.translated(400, 0), screen),
              QRect(300, 0, 100, 100));
    // When the main window fills the screen, the window goes into the grid's lower right corner:
    // the grid ends at (1600, 900), so the window lands at (1500, 800).
    EXPECT_EQ(SelectionWindowPlace(small, screen, QRect(0, 0, 1600, 300), QRect(0, 300, 1600, 600), screen),
              QRect(1500, 800, 100, 100));
    // A window that already lies inside the grid and clear of the fields keeps its place.
    EXPECT_EQ(SelectionWindowPlace(QRect(100, 500, 100, 100), screen, QRect(0, 0, 1600, 300), QRect(0, 300, 1600, 600), screen),
              QRect(100, 500, 100, 100));

    // A real main window is built, with a fields part on top and a child that has the order grid's
    // object name below it.
    testsupport::AttendedSeam attended;
    QWidget main;
    main.setGeometry(QRect(0, 0, 700, 500));
    QWidget fieldsPart(&main);
    fieldsPart.setGeometry(0, 0, 700, 200);
    QWidget view(&main);
    view.setObjectName("SG_Quorix");
    view.setGeometry(0, 200, 700, 300);
    main.show();
    QWidget* oldParent = ToolWindowParent();
    SetToolWindowParent(&main);
    MainSettings().AuswahlAktiv = true;
    ausw_fenster().hide();
    TMyStringGrid& cells = SelectionGrid();   // what earlier readings left
    for (int r = 0; r < cells.GetRowCount(); ++r)
        for (int c = 0; c < cells.GetColCount(); ++c)
            cells.SetDisplayCell(c, r, QString());
    LoadSelectionWindow();   // no file: nothing to show
    EXPECT_FALSE(ausw_fenster().isVisible());
    home.writeFile("Auswahl.DAT", "90|\r\n|\r\n|\r\n");
    LoadSelectionWindow();   // only empty cells
    EXPECT_FALSE(ausw_fenster().isVisible());
    home.writeFile("Auswahl.DAT", "90|\r\n|\r\nEiche|\r\n");
    // The window is first moved over the fields part, so the check below shows that showing the
    // window moves it off them.
    ausw_fenster().move(main.mapToGlobal(QPoint(100, 100)));
    LoadSelectionWindow();
    EXPECT_TRUE(ausw_fenster().isVisible());
    const QRect fieldsOnScreen(fieldsPart.mapToGlobal(QPoint(0, 0)), fieldsPart.size());
    EXPECT_FALSE(ausw_fenster().frameGeometry().intersects(fieldsOnScreen));
    ausw_fenster().hide();
    SetToolWindowParent(oldParent);
}
