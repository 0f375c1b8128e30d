// The grid view over a model, offscreen: moving by the user, menu, keys.
#include "foundation/StringGrid.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include "platform/LibText.h"

#include <gtest/gtest.h>

// The cells of these tests are written in the German number format.
class GridView : public ::testing::Test {
    // The fixture's ScopedNumberFormat lives for the whole test, so all expected texts use a
    // decimal comma.
    ScopedNumberFormat format_{QStringLiteral(",.")};
};

namespace {

// Each data cell holds "column/row" from its 0-based column and its row. A cell's origin can
// therefore be read after any move.
void fillGrid(TMyStringGrid& g, int cols, int rows)
{
    g.SetColCount(cols);
    g.SetRowCount(rows + 1);
    for (int c = 0; c < cols; ++c) {
        g.SetDisplayCell(c, 0, QStringLiteral("H%1").arg(c));
        for (int r = 1; r <= rows; ++r)
            g.SetCells(c, r, QStringLiteral("%1/%2").arg(c).arg(r));
    }
}

} // namespace

TEST_F(GridView, ModelMadeWithoutWindowIsShownLater)
{
    TMyStringGrid model;
    fillGrid(model, 4, 3);
    // The order is set before any view exists. The view must adopt it and link itself to the model
    // in both directions.
    model.SetColumnOrder(QStringLiteral("3|1|2|"));
    TMyGrid view(&model);
    view.resize(400, 200);
    view.show();
    EXPECT_EQ(view.Model(), &model);
    EXPECT_EQ(model.View(), &view);
    EXPECT_EQ(view.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("H3"));
    // View column 1 shows data column 3, both its heading and its cell "3/1".
    EXPECT_EQ(view.model()->index(0, 1).data().toString(), QStringLiteral("3/1"));
}

// Stored widths and heights are shown in the view's font and stay as stored:
// a larger font widens the columns on screen, never in the model.
TEST_F(GridView, LayoutIsShownScaledToTheFontAndKeptAsStored)
{
    TMyStringGrid model;
    fillGrid(model, 3, 2);
    model.SetColumnWidth(1, 90);
    model.SetColumnWidth(2, 60);
    model.SetDefaultRowHeight(18);
    TMyGrid view(&model);
    // Stored sizes are model units. The view multiplies them by LayoutScale, which is at least 1
    // here.
    const double k = view.LayoutScale();
    EXPECT_GE(k, 1.0);
    EXPECT_EQ(view.columnWidth(1), TMyGrid::ScaledUnits(90, k));
    EXPECT_EQ(view.columnWidth(2), TMyGrid::ScaledUnits(60, k));
    EXPECT_EQ(view.verticalHeader()->defaultSectionSize(), TMyGrid::ScaledUnits(18, k));
    // A heading fits the column it was made for.
    model.SetDisplayCell(2, 0, QStringLiteral("Kantencode"));
    // A long heading widens its column on screen to at least the text's width.
    EXPECT_GE(view.columnWidth(2), QFontMetrics(view.font()).horizontalAdvance(QStringLiteral("Kantencode")));

    QFont big = view.font();
    big.setPointSizeF(view.font().pointSizeF() * 2);
    view.setFont(big);
    // Doubling the font and reapplying the layout raises the scale. Only the on-screen widths
    // follow, and the model keeps 90, 60 and 18.
    view.applyLayout();
    EXPECT_GT(view.LayoutScale(), 1.5 * k);
    EXPECT_EQ(view.columnWidth(1), TMyGrid::ScaledUnits(90, view.LayoutScale()));
    EXPECT_EQ(model.GetColumnWidth(1), 90);
    EXPECT_EQ(model.GetColumnWidth(2), 60);
    EXPECT_EQ(model.DefaultRowHeight(), 18);
}

TEST_F(GridView, ColumnsMovedByTheUserChangeOnlyTheDisplay)
{
    TMyStringGrid model;
    fillGrid(model, 4, 2);
    model.SetFixedCols(1);
    TMyGrid view(&model);
    view.show();
    int moved = 0;
    model.OnColMoved = [&](int, int) { ++moved; };
    // The header move is redirected into the model's column order. OnColMoved fires once, and the
    // header returns to identity order.
    view.horizontalHeader()->moveSection(3, 1); // the user drags data column 3 to position 1
    EXPECT_EQ(model.GetColumnOrder(), QStringLiteral("3|1|2|"));
    EXPECT_EQ(moved, 1);
    // The header itself keeps no order of its own.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view.horizontalHeader()->logicalIndex(i), i);
    EXPECT_EQ(model.GetCells(3, 1), QStringLiteral("3/1"));
    EXPECT_EQ(view.model()->index(0, 1).data().toString(), QStringLiteral("3/1"));
    // The fixed column does not move.
    view.horizontalHeader()->moveSection(0, 2);
    EXPECT_EQ(model.DataColOf(0), 0);
}

TEST_F(GridView, RowMovedByTheUserIsCommittedWithItsColours)
{
    TMyStringGrid model;
    fillGrid(model, 3, 3);
    model.SetRowColor(1, 0xC8FFC8);
    TMyGrid view(&model);
    view.show();
    // The handler commits on every move. Dragging row section 0 to position 2 therefore physically
    // moves data row 1, with its texts and row colour, to row 3.
    model.OnRowMoved = [&](int, int) { model.CommitRowOrder(); };
    view.verticalHeader()->moveSection(0, 2);
    EXPECT_EQ(model.GetCells(0, 3), QStringLiteral("0/1"));
    EXPECT_EQ(model.CellColor(2, 3), 0xC8FFC8u);
    EXPECT_EQ(model.CellColor(2, 1), grid::kColorNone);
    EXPECT_EQ(view.model()->index(2, 0).data().toString(), QStringLiteral("0/1"));
}

TEST_F(GridView, PopupCaptionFollowsTheSelection)
{
    // A default-constructed view creates its own model.
    TMyGrid view;
    GridModel* m = view.Model();
    m->SetCols(2);
    m->SetRows(3);
    view.show();
    ASSERT_NE(view.PopupMenu(), nullptr);
    // The menu has five actions. The first caption changes with the state: nothing marked, a
    // row-bar click, or a cell range.
    ASSERT_EQ(view.PopupMenu()->actions().size(), 5);
    EXPECT_EQ(view.PopupMenu()->actions()[1]->text(), QStringLiteral("Kopieren"));
    EXPECT_EQ(view.PopupMenu()->actions()[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert));
    view.PopupMenuPopup();
    EXPECT_EQ(view.PopupMenu()->actions()[0]->text(), QStringLiteral("Zeile löschen"));
    // Emitting the signal stands for the click without a mouse.
    emit view.verticalHeader()->sectionPressed(1); // a click on the row bar
    view.PopupMenuPopup();
    EXPECT_EQ(view.PopupMenu()->actions()[0]->text(), QStringLiteral("Markierte Zeilen löschen"));
    view.selectionModel()->select(QItemSelection(m->index(0, 0), m->index(1, 0)), QItemSelectionModel::ClearAndSelect);
    view.PopupMenuPopup();
    EXPECT_EQ(view.PopupMenu()->actions()[0]->text(), QStringLiteral("Markierte Zellen löschen"));
    int popups = 0;
    // OnPopup is called on each PopupMenuPopup.
    view.OnPopup = [&] { ++popups; };
    view.PopupMenuPopup();
    EXPECT_EQ(popups, 1);
    // With opSelectLine, the view has no popup menu.
    view.SetOptions(unsigned(TMyGridOption::opSelectLine));
    EXPECT_EQ(view.PopupMenu(), nullptr);
}

TEST_F(GridView, ShiftDownSelectsLines)
{
    TMyGrid view;
    view.Model()->SetCols(2);
    view.Model()->SetRows(4);
    view.show();
    view.setCurrentIndex(view.model()->index(0, 0));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    // The same event is sent twice. Both the model's Selection and the view's selection model are
    // expected to reflect the lines.
    QApplication::sendEvent(&view, &down);
    EXPECT_EQ(view.Model()->Selection().rows, QSet<int>({1}));
    QApplication::sendEvent(&view, &down);
    EXPECT_EQ(view.Model()->Selection().rows, QSet<int>({1, 2}));
    EXPECT_TRUE(view.selectionModel()->isRowSelected(1, {}));
}

TEST_F(GridView, EditingThroughTheViewStoresByTheColumnFormat)
{
    TMyStringGrid model;
    fillGrid(model, 3, 1);
    model.SetColumnFormat(1, 12 + 32);
    TMyGrid view(&model);
    view.show();
    // Editing through the view normalises by the column format, so "5" is stored as "5,00".
    view.model()->setData(view.model()->index(0, 1), QStringLiteral("5"), Qt::EditRole);
    EXPECT_EQ(model.GetCells(1, 1), QStringLiteral("5,00"));
    model.SetColumnFormat(2, 8 + 1);
    // A Checked state stores the column's checked letter "J", which reads back as Qt::Checked.
    view.model()->setData(view.model()->index(0, 2), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(model.GetCells(2, 1), QStringLiteral("J"));
    EXPECT_EQ(view.model()->index(0, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

TEST_F(GridView, DropFromAnotherGridAndAnEditField)
{
    TMyGrid source;
    source.Model()->SetCols(2);
    source.Model()->SetRows(1);
    source.Model()->SetCellText(1, 1, QStringLiteral("a"));
    source.Model()->SetCellText(2, 1, QStringLiteral("b"));
    source.show();
    source.selectionModel()->select(QItemSelection(source.model()->index(0, 0), source.model()->index(0, 1)),
                                    QItemSelectionModel::ClearAndSelect);
    TMyGrid target;
    target.Model()->SetCols(3);
    target.Model()->SetRows(1);
    target.resize(400, 200);
    target.show();
    const QRect cell = target.visualRect(target.model()->index(0, 1));
    // The drop point lies in view column 1, which is model column 2. The source's two selected
    // cells fill columns 2 and 3 in order.
    target.DropCells(&source, cell.center());
    EXPECT_EQ(target.CellText(2, 1), QStringLiteral("a"));
    EXPECT_EQ(target.CellText(3, 1), QStringLiteral("b"));
    QLineEdit edit(QStringLiteral("Text"));
    // A QLineEdit source drops its text into the cell under the point.
    target.DropCells(&edit, target.visualRect(target.model()->index(0, 0)).center());
    EXPECT_EQ(target.CellText(1, 1), QStringLiteral("Text"));
    // A point outside every cell adds nothing, so Rows stays 1.
    target.DropCells(&edit, QPoint(-5, -5));
    EXPECT_EQ(target.Model()->Rows(), 1);
}

TEST_F(GridView, MouseToCellGivesDisplayRowAndPosition)
{
    TMyStringGrid model;
    fillGrid(model, 3, 2);
    model.SetColumnOrder(QStringLiteral("2|1|"));
    int row = 0, col = 0;
    // Without a view, MouseToCell returns false and sets row to -1.
    EXPECT_FALSE(model.MouseToCell(5, 5, row, col)); // no view yet
    EXPECT_EQ(row, -1);
    TMyGrid view(&model);
    view.resize(300, 200);
    view.show();
    const QRect cell = view.visualRect(view.model()->index(1, 2));
    // View index (1, 2) maps to row 2, counting the heading, and display position 2. That position
    // holds data column 1, so it shows "1/2".
    ASSERT_TRUE(model.MouseToCell(cell.center().x(), cell.center().y(), row, col));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(model.GetDisplayCell(col, row), QStringLiteral("1/2"));
    // The point (290, 190) lies below and right of all cells, so no cell is found.
    EXPECT_FALSE(model.MouseToCell(290, 190, row, col));
}
