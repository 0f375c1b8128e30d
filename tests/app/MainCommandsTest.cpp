/*
 * Checks the order window's commands one at a time against the shared order model and program
 * state. Dialogs are answered from a script, and settings are held in memory. The fixture resets
 * the order and program before and after each test. It also swaps in a memory settings provider
 * and later restores the old one, along with the working folder and the image editor, so tests can
 * change all of these freely. Most tests fill SG_Quorix through rows(), move its current cell,
 * call one command, and then read the grid, the order flags or the questions the scripted dialogs
 * recorded. The last three tests use the machine-export, print-selection and print-dispatch
 * fixtures instead.
 */
#include "app/MainCommands.h"
#include "app/HelpAndPrograms.h"
#include "workspace/OrderModel.h"
#include "app/StartUp.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "optimiser/PlanDrawing.h"
#include "optimiser/PlanPaging.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/export/MachineExportFixture.h"
#include "tests/reports/PrintSelectionFixture.h"
#include "tests/reports/PrintDispatchFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSplitter>
#include <gtest/gtest.h>

namespace {

class MainCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Program and order are reset before the settings provider is replaced, so no state left
        // by an earlier test reaches the commands.
        Program().reset();
        Order().Reset();
        // The provider that was active before is kept so TearDown can hand it back.
        oldSettings = settings::setProvider(std::make_unique<settings::MemoryProvider>());
        // The working folder is saved because MasterDataButtonsOnlyInDatabaseMode moves into a
        // temporary home.
        oldDir = QDir::currentPath();
    }
    void TearDown() override
    {
        // Restored first, so later tests do not run in a folder that this test chose.
        QDir::setCurrent(oldDir);
        // EditDrawingCreatesTheFileAndWaitsForTheEditor sets a script as the image editor; an
        // empty name clears it for the next test.
        SetImageEditorProgram(QString());
        // Hands back the provider saved in SetUp, which drops the memory provider together with
        // everything the test wrote into it.
        settings::setProvider(std::move(oldSettings));
        Order().Reset();
        Program().reset();
    }
    // Rows of SG_Quorix: material, quantity, length.
    void rows(const QStringList& materials)
    {
        OrderGrid& g = Order().SG_Quorix;
        // One more row than materials, because row 0 holds the headings. For example, three
        // materials give four rows and a DataRowCount() of 3, as the tests below expect.
        g.SetRowCount(materials.size() + 1);
        for (int r = 1; r <= materials.size(); ++r) {
            g.SetCell(ColMaterial, r, materials[r - 1]);
            // Every row gets quantity 1; no other cell is set.
            g.SetCell(ColMenge, r, "1");
        }
    }
    // Holds the scripted dialogs for the fixture's lifetime; tests queue answers and read what was
    // asked through seam.
    testsupport::ScriptedSeam scripted;
    // Must stay declared after scripted: members are initialised in declaration order, so
    // scripted.seam exists when it is copied here.
    platform::ScriptedDialogs* seam = scripted.seam;
    // Holds the provider that was active before the test, from SetUp until TearDown.
    std::unique_ptr<settings::Provider> oldSettings;
    QString oldDir;
};

} // namespace

TEST_F(MainCommandsTest, RowCommandsWorkOnTheGridTheCommandCameFrom)
{
    // Row 2 holds B, and the result line makes OptimisationResult non-empty, so the test can see
    // whether an edit discards it.
    rows({"A", "B", "C"});
    Order().SG_Zusatz.SetRowCount(2);
    OrderGrid& g = Order().SG_Quorix;
    g.SetCurrent(ColMaterial, 2);
    Order().OptimisationResult = {"P|A|19|1000|500|4|0|F|1|F|5S"};

    // Not on the order tab: nothing happens.
    EXPECT_FALSE(RunRowCommand(RowCommand::Insert, false, false));
    EXPECT_EQ(g.DataRowCount(), 3);
    EXPECT_FALSE(Order().OptimisationResult.isEmpty());

    // The second flag chooses the grid (false means SG_Quorix), and the third says the order tab
    // is in front. Inserting at row 2 leaves an empty row 2 and pushes B down to row 3.
    EXPECT_TRUE(RunRowCommand(RowCommand::Insert, false, true));
    EXPECT_EQ(g.DataRowCount(), 4);
    EXPECT_EQ(g.Cell(ColMaterial, 2), "");
    EXPECT_EQ(g.Cell(ColMaterial, 3), "B");
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_TRUE(Order().OptimisationResult.isEmpty()); // the plans go with the edit

    // Row 3 now holds B. Duplicate puts a copy below it, so rows 3 and 4 both read B and the count
    // goes from 4 to 5.
    g.SetCurrent(ColMaterial, 3);
    EXPECT_TRUE(RunRowCommand(RowCommand::Duplicate, false, true));
    EXPECT_EQ(g.DataRowCount(), 5);
    EXPECT_EQ(g.Cell(ColMaterial, 3), "B");
    EXPECT_EQ(g.Cell(ColMaterial, 4), "B");

    // Deleting the empty row 2 brings B back up to row 2 and the count back to 4.
    g.SetCurrent(ColMaterial, 2);
    EXPECT_TRUE(RunRowCommand(RowCommand::Delete, false, true));
    EXPECT_EQ(g.DataRowCount(), 4);
    EXPECT_EQ(g.Cell(ColMaterial, 2), "B");

    // From the extra-items grid: only SG_Zusatz changes.
    EXPECT_TRUE(RunRowCommand(RowCommand::Insert, true, true));
    // SetRowCount(2) gave one data row; one insert makes two, while SG_Quorix stays at four.
    EXPECT_EQ(Order().SG_Zusatz.DataRowCount(), 2);
    EXPECT_EQ(g.DataRowCount(), 4);
}

TEST_F(MainCommandsTest, ContextMenuStateFollowsRowColumnSelectionAndClipboard)
{
    rows({"A", "B", "C"});
    OrderGrid& g = Order().SG_Quorix;
    // Each case sets the current cell, the selection flag and the clipboard text, then names the
    // expected state of the continue, swap-material, swap-length/width and paste entries.
    struct Case { int col, row; bool selected; QString clip; bool cont, swap, swapLW, paste; };
    // Continue shows only in row 3, the last data row. Swap material shows for the material and
    // the two edge or covering columns, but not for ColVorrang or ColLaenge. Swap length/width and
    // paste are on only in the second case, the one with a selection and "a\tb" on the clipboard.
    const Case cases[] = {
        {ColMaterial, 3, false, "", true, true, false, false},
        {ColMaterial, 2, true, "a\tb", false, true, true, true},
        {ColKanteVorne, 1, false, "ab", false, true, false, false},
        {ColBelagUnten, 1, false, "", false, true, false, false},
        {ColVorrang, 1, false, "", false, false, false, false},
        {ColLaenge, 3, false, "", true, false, false, false},
    };
    for (const Case& c : cases) {
        g.SetCurrent(c.col, c.row);
        const OrderGridMenuState s = OrderGridMenuStateFor(g, c.selected, c.clip);
        // The streamed column and row name the failing case in the test output.
        EXPECT_EQ(s.continueVisible, c.cont) << c.col << "/" << c.row;
        EXPECT_EQ(s.swapMaterialVisible, c.swap) << c.col;
        EXPECT_EQ(s.swapLengthWidthEnabled, c.swapLW);
        // In every case, copy-selected follows the selection flag alone.
        EXPECT_EQ(s.copySelectedEnabled, c.selected);
        EXPECT_EQ(s.pasteSelectedEnabled, c.paste);
    }
}

TEST_F(MainCommandsTest, DoubleClickCopiesTheCellAboveOnlyWhenTicked)
{
    // Row 1 holds SPAN19 and rows 2 and 3 are empty, so a copy from above into row 2 can be seen.
    rows({"SPAN19", "", ""});
    OrderGrid& g = Order().SG_Quorix;
    g.SetCurrent(ColMaterial, 2);
    // With the option unticked, nothing is copied and false is returned.
    EXPECT_FALSE(DoubleClickCopy(g, false));
    EXPECT_EQ(g.Cell(ColMaterial, 2), "");
    EXPECT_TRUE(DoubleClickCopy(g, true));
    EXPECT_EQ(g.Cell(ColMaterial, 2), "SPAN19");
    EXPECT_TRUE(Order().OrderModified);
    g.SetCurrent(ColMaterial, 1); // the first row has nothing above it
    // Row 1 gets a value first, so an overwrite or clear would show.
    g.SetCell(ColMaterial, 1, "X");
    EXPECT_FALSE(DoubleClickCopy(g, true));
    EXPECT_EQ(g.Cell(ColMaterial, 1), "X");
}

TEST_F(MainCommandsTest, PartSearchListNamesEachPlanWithItsRowsOnce)
{
    // Two plans: the first lists part rows 3, 5 and 3 again plus an R line; the second lists row
    // 7. The Z line closes the result.
    const QStringList result = {
        "P|SPAN19|19|2800|2070|4|10;10;10;10;|T|2|F|5S",
        "T||3|P|0||A|0|0|1|1|300|200|F|0|F||",
        "T||5|P|0||B|0|0|1|1|300|200|F|0|F||",
        "T||3|P|0||A|0|0|1|1|300|200|F|0|F||",
        "R|Rest||||||0|0|1|1|100|100|F|0|F||",
        "P|LEISTE|20|3000|0|4|0|F|1|F|5S",
        "T||7|S|0||C|0|0|1|1|1200|0|F|0|F||",
        "Z|0|N|N",
    };
    // Each plan line gives the plan number, the size from its P line (2800x2070, or just 3000 when
    // the second size is 0) and its T row numbers joined by ';'. The repeated 3 is listed once,
    // and the R line adds no number.
    EXPECT_EQ(PartSearchList(result),
              QStringList({"Plan   Größe   TeileNr", "1   2800x2070  3;5", "2   3000  7"}));
    // An empty result still yields the heading line, so the list is never empty.
    EXPECT_EQ(PartSearchList({}), QStringList({"Plan   Größe   TeileNr"}));
}

TEST_F(MainCommandsTest, SearchChoiceTellsAPlanFromATypedRow)
{
    struct Case { QString text; int number; bool plan; };
    // Bare numbers, with blanks trimmed, are order rows. A line of the list is a plan, and its
    // leading number is the plan number. The heading, 0, empty text and negative numbers all give
    // 0.
    const Case cases[] = {
        {"12", 12, false}, {" 12 ", 12, false}, {"12   2800x2070  3;5", 12, true},
        {"Plan   Größe   TeileNr", 0, false}, {"0", 0, false}, {"", 0, false}, {"-3", 0, false},
    };
    for (const Case& c : cases) {
        const PartSearchTarget t = ParsePartSearchChoice(c.text);
        EXPECT_EQ(t.number, c.number) << c.text.toStdString();
        // The plan flag is only checked where a number was found.
        if (c.number > 0) {
            EXPECT_EQ(t.plan, c.plan) << c.text.toStdString();
        }
    }
}

TEST_F(MainCommandsTest, PartSearchPagesToThePlanOrToThePlanOfTheRow)
{
    // Plans 1..13 of one material; plan k holds order row 20 + k, plan 5 also row 12.
    QStringList& result = Order().OptimisationResult;
    for (int k = 1; k <= 13; ++k) {
        // Plan k is one P line followed by a T line for order row 20 + k; plan 5 also gets row 12
        // below.
        result << "P|A|19|1000|500|4|0|F|1|F|5S" << QString("T||%1|P|0||x|0|0|1|1|300|200|F|0|F||").arg(20 + k);
        if (k == 5)
            result << "T||12|P|0||x|0|300|1|1|300|200|F|0|F||";
    }
    result << "Z|0|N|N";
    plans::PlanPager pager;
    pager.resize(300, 200);
    pager.ShowFirstPlan();
    seam->queueText("12"); // typed: order row 12
    // Order row 12 sits only in plan 5, so typing 12 pages to plan 5, not to plan 12.
    EXPECT_TRUE(PartSearch(pager, 0));
    EXPECT_EQ(pager.currentPage(), 5);
    ASSERT_EQ(seam->asked().size(), 1);
    EXPECT_EQ(seam->asked().at(0).caption, "Teilenummer suchen");
    // The heading plus 13 plan lines gives the 14 items offered.
    EXPECT_EQ(seam->asked().at(0).items.size(), 14);
    // Index 12 is plan 12 because index 0 is the heading. Choosing that line pages to plan 12,
    // even though 12 is also an order row.
    seam->queueText(PartSearchList(result).at(12)); // the entry of plan 12
    EXPECT_TRUE(PartSearch(pager, 0));
    EXPECT_EQ(pager.currentPage(), 12);
    // Cancel returns false and leaves the page as it was, even with text queued.
    seam->queueText("12", platform::Button::Cancel);
    EXPECT_FALSE(PartSearch(pager, 0));
    EXPECT_EQ(pager.currentPage(), 12);
}

TEST_F(MainCommandsTest, MasterDataButtonsOnlyInDatabaseMode)
{
    struct Case { bool db, alt, upgrade, convertVisible, upgradeVisible; };
    // Convert shows only in database mode with alt set, and upgrade only in database mode with the
    // upgrade flag set. Outside database mode both stay hidden, whatever the other flags are.
    const Case cases[] = {
        {false, true, true, false, false},
        {true, false, false, false, false},
        {true, true, false, true, false},
        {true, false, true, false, true},
    };
    for (const Case& c : cases) {
        const MasterDataButtons b = MasterDataButtonsFor(c.db, c.alt, c.upgrade);
        EXPECT_EQ(b.convertVisible, c.convertVisible);
        EXPECT_EQ(b.upgradeVisible, c.upgradeVisible);
    }
    testsupport::TempHome home;
    // The upgrade script is looked for in the current folder, so the test moves into the temporary
    // home; TearDown restores the folder.
    QDir::setCurrent(home.path());
    Program().DatabaseMode = true;
    // No upgrade.sql has been written yet, so upgrade stays hidden.
    EXPECT_FALSE(CurrentMasterDataButtons(false).upgradeVisible);
    ASSERT_TRUE(home.writeFile("upgrade.sql", "select 1;"));
    EXPECT_TRUE(CurrentMasterDataButtons(false).upgradeVisible); // found without regard to case
}

TEST_F(MainCommandsTest, MachineDataNoticeTellsFailureAndFiles)
{
    // An empty file list means the export failed, and the notice is then only the failure line.
    EXPECT_EQ(MachineDataNotice("", false, "/h"), "Export nicht OK\r\n");
    // With the second argument false, names stay as given. With true, a bare name gets /h in
    // front, while /x/B.SAW already has a folder and stays as it is.
    EXPECT_EQ(MachineDataNotice("A.SAW\r\nB.SAW", false, "/h"), "Export beendet\r\nA.SAW\r\nB.SAW");
    EXPECT_EQ(MachineDataNotice("A.SAW\r\n/x/B.SAW", true, "/h"), "Export beendet\r\n/h/A.SAW\r\n/x/B.SAW");
}

TEST_F(MainCommandsTest, ArrangeDrawingsShowsOneOrTwoImages)
{
    // A real splitter with two labels is shown, so visibility and sizes can be read back.
    QSplitter panel;
    panel.resize(400, 300);
    auto* first = new QLabel(&panel);
    auto* second = new QLabel(&panel);
    panel.addWidget(first);
    panel.addWidget(second);
    panel.show();
    // Mode 1 places the two images side by side, each about half the width; the tolerance is the
    // handle width plus one pixel.
    ArrangeDrawings(&panel, second, 1);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(panel.orientation(), Qt::Horizontal);
    EXPECT_NEAR(panel.sizes().at(1), panel.width() / 2, panel.handleWidth() + 1);
    // Mode 2 stacks them and splits the height instead.
    ArrangeDrawings(&panel, second, 2);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(panel.orientation(), Qt::Vertical);
    EXPECT_NEAR(panel.sizes().at(1), panel.height() / 2, panel.handleWidth() + 1);
    // Mode 0 hides the second image and keeps the first visible.
    ArrangeDrawings(&panel, second, 0);
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(first->isVisible());
}

TEST_F(MainCommandsTest, EditDrawingCreatesTheFileAndWaitsForTheEditor)
{
    testsupport::TempHome home;
    // A stand-in editor that writes its argument into a log.
    const QString editor = home.file("editor");
    // The log path is single-quoted in the script and $1 double-quoted, so a path with blanks
    // reaches the log as one word.
    ASSERT_TRUE(home.writeFile("editor", QString("#!/bin/sh\necho \"$1\" > '%1'\n").arg(home.file("log")).toUtf8()));
    // Without the owner's execute bit, the script could not be started as the editor.
    QFile::setPermissions(editor, QFile::permissions(editor) | QFile::ExeOwner);
    SetImageEditorProgram(editor);
    // Both the folder and the file name contain blanks. The file itself does not exist yet.
    const QString drawing = home.path() + "/Bilder mit Leerzeichen/Schrank 1.bmp";
    // Only the folder is made, so EditDrawing has to create the file.
    QDir().mkpath(home.path() + "/Bilder mit Leerzeichen");
    EXPECT_TRUE(EditDrawing(drawing));
    EXPECT_TRUE(QFile::exists(drawing));
    // The log is read right after the call, so EditDrawing must have waited for the script to
    // finish.
    EXPECT_EQ(home.readFile("log").trimmed(), drawing.toUtf8()); // one argument, blanks and all
    EXPECT_TRUE(seam->asked().isEmpty());

    // A folder that does not exist: the creation error and the file name.
    EXPECT_FALSE(EditDrawing(home.path() + "/fehlt/x.bmp"));
    ASSERT_EQ(seam->asked().size(), 1);
    // The message ends with the full path of the file that could not be created.
    EXPECT_TRUE(seam->asked().at(0).text.endsWith(home.path() + "/fehlt/x.bmp"));
    // No image editor: reported by what it stands in for.
    seam->clearAsked();
    // A path with no program behind it.
    SetImageEditorProgram(home.path() + "/kein-editor");
    EXPECT_FALSE(EditDrawing(drawing));
    ASSERT_EQ(seam->asked().size(), 1);
    EXPECT_TRUE(seam->asked().at(0).text.contains("MSPAINT.EXE"));
}

TEST_F(MainCommandsTest, OrderTextLoadsPlainAndRichText)
{
    testsupport::TempHome home;
    ASSERT_TRUE(home.writeFile("a.txt", "Lieferung ab Mittwoch"));
    // RTF with a font table, hex escapes and \par. The expected text shows the escapes turned into
    // letters and \par into a line break.
    ASSERT_TRUE(home.writeFile("b.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Kante \\'e4u\\'dfen\\par Zeile 2}"));
    EXPECT_TRUE(LoadOrderText(home.file("a.txt")));
    EXPECT_EQ(Order().Header.text("auftragstext"), "Lieferung ab Mittwoch");
    EXPECT_TRUE(LoadOrderText(home.file("b.rtf")));
    EXPECT_EQ(Order().Header.text("auftragstext"), "Kante äußen\nZeile 2");
    // NewOrderText clears the text loaded before.
    NewOrderText();
    EXPECT_EQ(Order().Header.text("auftragstext"), "");
    // A missing file fails and is reported with exactly one message.
    EXPECT_FALSE(LoadOrderText(home.file("fehlt.rtf")));
    EXPECT_EQ(seam->asked().size(), 1);
}

TEST_F(MachineExportTest, MachineDataCommandBooksOnce)
{
    // The workshop path and the booking of remaining boards come from the settings; both are set
    // back at the end of the test.
    settings::set("Werkstattpfad", home.file("werkstatt"));
    settings::set("Restplatten_verbuchen", 1);
    // Cleared first, so the last check shows the command did not raise it.
    OrderErrorFlag = false;
    MachineDataCommand();
    EXPECT_EQ(bookings, QStringList{"0 0"}); // CPOUT books, the PTX export finds the order booked
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    EXPECT_TRUE(QFile::exists(JoinPath(home.file("werkstatt"), "Meier/CPOUT.001")));
    EXPECT_TRUE(home.dialogs.seam->askedTexts().last().startsWith("Export beendet\r\n")) << home.dialogs.seam->askedTexts().join("|").toStdString();
    EXPECT_FALSE(OrderErrorFlag);
    EXPECT_TRUE(QFile::exists(JoinPath(home.file("werkstatt"), "Meier.PTX")));
    // The notice names the PTX file beside the saw files.
    const QStringList told = home.dialogs.seam->askedTexts().last().split("\r\n");
    // Three lines: the success line, the saw file and the PTX file.
    ASSERT_EQ(told.size(), 3) << told.join("|").toStdString();
    EXPECT_TRUE(told.at(1).contains("CPOUT.001")) << told.at(1).toStdString();
    // The shown name goes through ToDiskPath before its file name is compared.
    EXPECT_TRUE(QFileInfo(ToDiskPath(told.at(2))).fileName() == "Meier.PTX") << told.at(2).toStdString();
    // Set back so later tests neither export to the workshop folder nor book remaining boards.
    settings::set("Werkstattpfad", QString());
    settings::set("Restplatten_verbuchen", 0);
}

TEST_F(PrintSelectionTest, MergedDocumentsBecomeOneFileNamedAfterTheOrder)
{
    // Skipped where qpdf is missing, since it checks the merged file below.
    SKIP_WITHOUT_TOOL("qpdf");
    Order().CurrentOrderFile = "Küche.WOP";
    // Three documents are written, and the dialog ticks boxes 1, 2 and 4 and asks for one merged
    // document.
    writing = {{0, "Auftragsliste"}, {1, "Schnittplan"}, {3, "Kalkulation"}};
    answer(7, [](TFormularauswahl& f) {
        f.Dokumente_Zusammenfassen->setChecked(true);
        f.Ausgabe->setCurrentIndex(0);
        f.CheckBox1->setChecked(true);
        f.CheckBox2->setChecked(true);
        f.CheckBox4->setChecked(true);
    });
    PrintCommand();   // the main window's print command, PDF documents on
    // The order file name, with its umlaut dropped, names the merged PDF.
    const QString target = QDir(pdfFolder).absoluteFilePath("Kuche_Morvi.PDF");
    EXPECT_EQ(pdfFiles(pdfFolder), QStringList({"Kuche_Morvi.PDF"}));   // the parts are gone
    // Three documents give three pages in the merged file.
    EXPECT_EQ(pages(target), 3);
    EXPECT_EQ(testsupport::runTool("qpdf", {"--check", target}).exitCode, 0);
    // Only the merged file is opened, and nothing is asked.
    EXPECT_EQ(opened(), QStringList({target}));
    EXPECT_TRUE(asked().isEmpty());
}

TEST_F(PrintDispatchTest, MainWindowPrintCommandOpensTheDialogOfTheSetting)
{
    QStringList shown;
    // Replaces the dialog run with a recorder that notes the dialog's object name and returns 0,
    // so no dialog waits for input.
    PrintDialogExec() = [&](QDialog& d) {
        shown << d.objectName();
        return 0;
    };
    // With PDF off the print command opens FO_Drucken; with it on it opens Formularauswahl,
    // recorded in that order.
    MainSettings().PDF = false;
    PrintCommand();
    MainSettings().PDF = true;
    PrintCommand();
    EXPECT_EQ(shown, QStringList({"FO_Drucken", "Formularauswahl"}));
}
