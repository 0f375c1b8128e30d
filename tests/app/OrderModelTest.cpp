/*
 * Google Test cases for the order and extra-items grids and for the order model: column layouts
 * read from an INI file, edits made through a view, row kinds, marking the order modified, row
 * colouring, recognising the extra-items grid, the images directory, and batch error reporting. A
 * local ScriptedSeam replaces the dialogs while it lives, so any notice is recorded instead of
 * shown.
 */
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "export/Services.h"
#include "foundation/LibOrder.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QTableView>
#include <gtest/gtest.h>

namespace {
struct ScriptedSeam {
    platform::ScriptedDialogs* seam;
    std::unique_ptr<platform::Dialogs> old;
    ScriptedSeam()
    {
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        // setDialogs returns the previous dialogs, which the destructor puts back.
        old = platform::setDialogs(std::move(s));
    }
    ~ScriptedSeam() { platform::setDialogs(std::move(old)); }
};
} // namespace

TEST(OrderGrid, ColumnsComeFromTheLayout)
{
    OrderGrid grid("SG_Quorix", "Auftrag");
    testsupport::TempHome home;
    platform::IniFile ini(home.file("QUORIX.INI"));
    // Each entry is "heading|format|width|colour|". A missing colour field leaves the column
    // without one.
    ini.WriteString("Spalten", "Auftrag 0", "Nr|0|30|");
    ini.WriteString("Spalten", "Auftrag 1", "Kennung|1|90|");
    ini.WriteString("Spalten", "Auftrag 2", "Stück|12|40|255|");
    int n = 0;
    // LoadGridLayout returns true while entry n exists, so the loop stops at n = 3.
    while (LoadGridLayout("Auftrag", ini, grid, n))
        ++n;
    EXPECT_EQ(n, 3);
    EXPECT_EQ(grid.GetColCount(), 3);
    EXPECT_EQ(grid.GetCells(2, 0), "Stück");
    EXPECT_EQ(grid.GetColumnFormat(0) & 4, 4); // the running-number kind
    EXPECT_EQ(grid.GetColumnFormat(2), 12);
    EXPECT_EQ(grid.GetColumnWidth(1), 90);
    EXPECT_EQ(grid.GetColumnColor(2), 255u);

    grid.SetRowCount(3);
    EXPECT_EQ(grid.GetRowCount(), 3);
    grid.SetCells(1, 1, "A1");
    // Column 5 lies beyond the three loaded columns.
    grid.SetCells(5, 1, "2400"); // outside the layout: ignored
    EXPECT_EQ(grid.GetCells(1, 1), "A1");
    EXPECT_EQ(grid.GetCells(5, 1), "");
    EXPECT_EQ(grid.GetCells(1, 0), "Kennung"); // row 0 is the heading row
    grid.SetHeading(1, "Teil");
    EXPECT_EQ(grid.Heading(1), "Teil");
    EXPECT_EQ(grid.Heading(0), "Nr");
    EXPECT_EQ(grid.GetCells(1, 9), "");
    // A later entry beyond the count raises it.
    ini.WriteString("Spalten", "Auftrag31", "Übermaß Breite|0|50|");
    EXPECT_TRUE(LoadGridLayout("Auftrag", ini, grid, 31));
    EXPECT_EQ(grid.GetColCount(), 32);
    grid.SetCells(31, 2, "3");
    EXPECT_EQ(grid.GetCells(31, 2), "3");
}

TEST(OrderGrid, ViewEditsReachTheCellsAndAreSignalled)
{
    OrderGrid grid("SG_Zusatz", "Zusatz");
    grid.SetDefaultLayout({"Nr", "Bezeichnung", "Menge", "Einheit", "Preis", "Art"});
    grid.SetRowCount(2);
    QTableView view;
    view.setModel(&grid);
    int edited = 0;
    QObject::connect(&grid, &OrderGrid::cellEdited, [&](int col, int row) {
        EXPECT_EQ(col, 2);
        EXPECT_EQ(row, 1);
        ++edited;
    });
    // Model row 0 is grid row 1, because grid row 0 holds the headings, so index(0, 2) writes cell
    // (2, 1).
    EXPECT_TRUE(grid.setData(grid.index(0, 2), "4", Qt::EditRole));
    EXPECT_EQ(grid.GetCells(2, 1), "4");
    EXPECT_EQ(edited, 1);
    grid.SetCells(2, 1, "5"); // code writes are not typing
    EXPECT_EQ(edited, 1);
}

TEST(OrderModel, RowKindFollowsLengthThenWidth)
{
    OrderModel order;
    order.SG_Quorix.SetRowCount(5);
    auto row = [&](int r, const QString& l, const QString& w) {
        order.SG_Quorix.SetCells(ColLaenge, r, l);
        order.SG_Quorix.SetCells(ColBreite, r, w);
    };
    row(1, "600", "400");
    row(2, "2000", "");
    row(3, "", "");
    // A width but no length is an article here: without master data no
    // material is a board's (a board's is a part whose length is missing,
    // ToolDialogsTest.ABoardWidthWithoutALengthIsABoardPartInTheProgram).
    row(4, "", "600");
    // Length and width give P, length alone gives S, and no length gives A.
    EXPECT_EQ(order.RowKind(1), 'P');
    EXPECT_EQ(order.RowKind(2), 'S');
    EXPECT_EQ(order.RowKind(3), 'A');
    EXPECT_EQ(order.RowKind(4), 'A');
}

TEST(OrderModel, MarkOrderModifiedKeepsOrDiscardsTheResult)
{
    ScriptedSeam dialogs;
    OrderModel order;
    order.OptimisationResult = {"P|1|", "Z|"};
    // With false the result stays and no hint appears.
    order.MarkOrderModified(false);
    EXPECT_TRUE(order.OrderModified);
    EXPECT_EQ(order.OptimisationResult.size(), 2);
    EXPECT_FALSE(order.HinweisPanelVisible());

    // Not exported: the hint panel and its timer, no notice.
    CreatedCpoutFiles() = "CPOUT.001";
    // With true the result and the CPOUT file list are cleared, the hint panel opens and its timer
    // starts.
    order.MarkOrderModified(true);
    EXPECT_TRUE(order.OptimisationResult.isEmpty());
    EXPECT_TRUE(CreatedCpoutFiles().isEmpty());
    EXPECT_TRUE(order.HinweisPanelVisible());
    EXPECT_TRUE(order.HinweisTimer.isActive());
    EXPECT_TRUE(dialogs.seam->asked().isEmpty());
    // Emitting timeout directly runs its handler at once, which hides the panel and stops the
    // timer.
    QMetaObject::invokeMethod(&order.HinweisTimer, "timeout", Qt::DirectConnection);
    EXPECT_FALSE(order.HinweisPanelVisible());
    EXPECT_FALSE(order.HinweisTimer.isActive());

    // Exported: the notice instead of the panel; the export mark goes.
    order.OptimisationResult = {"P|1|"};
    order.Header.set("ExportStatus", true);
    order.Header.setHint("ExportStatus", "auftrag.xlsx");
    // When ExportStatus is set, a notice replaces the panel. The mark and its hint are cleared,
    // and the lookup "exportstatus" shows hints ignore case.
    order.MarkOrderModified(true);
    ASSERT_EQ(dialogs.seam->asked().size(), 1);
    EXPECT_EQ(dialogs.seam->asked().at(0).text, "Optimierung wird zurückgesetzt\r\nDie Datei wurde bereits exportiert");
    EXPECT_FALSE(order.HinweisPanelVisible());
    EXPECT_FALSE(order.Header.checked("ExportStatus"));
    EXPECT_EQ(order.Header.hint("exportstatus"), "");
    EXPECT_TRUE(order.OptimisationResult.isEmpty());

    // Without a result nothing is shown.
    order.MarkOrderModified(true);
    EXPECT_EQ(dialogs.seam->asked().size(), 1);
    EXPECT_FALSE(order.HinweisPanelVisible());
}

TEST(OrderModel, ColourOrderRowColoursColumnsOneToTheLast)
{
    OrderModel order;
    order.SG_Quorix.SetRowCount(3);
    // Order columns 1 to OrderColumnCount - 1 are grid columns 2 to OrderColumnCount; grid column
    // 1 (order column 0) and the other rows stay uncoloured.
    order.ColourOrderRow(2, grid::toQColor(0xC8FFC8));
    EXPECT_EQ(order.SG_Quorix.CellColor(1, 2), grid::kColorNone); // column 0
    for (int c = 1; c < OrderColumnCount; ++c)
        EXPECT_EQ(order.SG_Quorix.CellColor(c + 1, 2), 0xC8FFC8u) << c;
    EXPECT_EQ(order.SG_Quorix.CellColor(2, 1), grid::kColorNone);
}

TEST(OrderModel, IsExtraItemsGridAndImagesDirectory)
{
    QTableView quorix, zusatz;
    quorix.setObjectName("SG_Quorix");
    zusatz.setObjectName("SG_Zusatz");
    QMenu zusatzMenu, quorixMenu;
    zusatzMenu.setObjectName("ZusatzPopupMenu");
    quorixMenu.setObjectName("QuorixPopupMenu");
    QAction* item = zusatzMenu.addAction("Markierte Zeile kopieren");
    QMenu* sub = zusatzMenu.addMenu("Zusammenfassen");
    QAction* subItem = sub->addAction("Allen gleichen Teile");
    QAction* quorixItem = quorixMenu.addAction("Markierte Zeile kopieren");
    // The SG_Zusatz view, the ZusatzPopupMenu, and actions at any depth of that menu count, but
    // the Quorix ones and null do not.
    EXPECT_TRUE(IsExtraItemsGrid(&zusatz));
    EXPECT_TRUE(IsExtraItemsGrid(&zusatzMenu));
    EXPECT_TRUE(IsExtraItemsGrid(item));
    EXPECT_TRUE(IsExtraItemsGrid(subItem));
    EXPECT_FALSE(IsExtraItemsGrid(&quorix));
    EXPECT_FALSE(IsExtraItemsGrid(&quorixMenu));
    EXPECT_FALSE(IsExtraItemsGrid(quorixItem));
    EXPECT_FALSE(IsExtraItemsGrid(nullptr));

    Program().HomeDirectory = "/srv/quorix";
    // The path is the home directory followed by "/Images".
    EXPECT_EQ(ImagesDirectory(), "/srv/quorix/Images");
}

TEST(OrderErrors, ReportOrderErrorCollectsEachLineOnceAndLogsEveryCall)
{
    QStringList log;
    SetBatchLogWriter([&](const QString& line) { log << line; });
    // The error flag and BatchErrors are globals, so they are cleared here and again at the end.
    OrderErrorFlag = false;
    BatchErrors.clear();
    Program().BatchRunning = true;
    // Text and detail are joined with a space. BatchErrors keeps each distinct line once, ignoring
    // case, ending with CRLF, while every call during a batch logs a "FEHLER: " line.
    ReportOrderError("Kante fehlt", "K12");
    ReportOrderError("Kante fehlt", "K1");  // a part of an earlier line is still its own line
    ReportOrderError("KANTE FEHLT", "k12"); // equal without regard to case
    Program().BatchRunning = false;
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_EQ(BatchErrors, "Kante fehlt K12\r\nKante fehlt K1\r\n");
    EXPECT_EQ(log, QStringList({"FEHLER: Kante fehlt K12", "FEHLER: Kante fehlt K1", "FEHLER: KANTE FEHLT k12"}));
    // Outside a batch nothing is logged and no dialog opens.
    ScriptedSeam dialogs;
    ReportOrderError("Artikel \"X\"", "nicht vorhanden!");
    EXPECT_EQ(log.size(), 3);
    EXPECT_TRUE(dialogs.seam->asked().isEmpty());
    SetBatchLogWriter(nullptr);
    BatchErrors.clear();
    OrderErrorFlag = false;
}
