// Copy and paste of cell blocks and rows, the delete item and row operations.
#include "foundation/Grid.h"

#include <QClipboard>
#include <QGuiApplication>
#include "platform/LibText.h"

#include <gtest/gtest.h>

// The cells of these tests are written in the German number format.
class GridClipboard : public ::testing::Test {
    ScopedNumberFormat format_{QStringLiteral(",.")};
};

namespace {

const QString kPilcrow = QStringLiteral("¶");

// Display-order texts of every row.
QList<QStringList> shownRows(const GridModel& g)
{
    QList<QStringList> out;
    for (int r = 1; r <= g.Rows(); ++r) {
        QStringList line;
        for (int c = 1; c <= g.Cols(); ++c)
            line << g.CellText(g.DataColAt(c), g.DataRowAt(r));
        out << line;
    }
    return out;
}

void fill(GridModel& g, const QList<QStringList>& rows)
{
    g.SetRows(0);
    for (const QStringList& row : rows) {
        const int r = g.AppendRow();
        for (int c = 0; c < row.size(); ++c)
            g.SetCell(c + 1, r, row[c]);
    }
}

QList<int> allRows(const GridModel& g)
{
    QList<int> r;
    for (int i = 1; i <= g.Rows(); ++i)
        r << i;
    return r;
}

// Fills a grid with the rows in reverse data order and moves them on screen
// so that they show in the given order, copies every row in the
// selected-rows form through the clipboard and pastes it into an empty grid.
QList<QStringList> roundTrip(const QList<QStringList>& rows, int cols)
{
    GridModel src(cols, 0);
    QList<QStringList> reversed(rows.rbegin(), rows.rend());
    fill(src, reversed);
    for (int i = 1; i < src.Rows(); ++i)
        src.MoveRow(src.Rows(), i);
    src.SelectRows(allRows(src));
    src.CopyToClipboard();
    GridModel dst(cols, 0);
    dst.SetCurrentCell(1, 0);
    dst.PasteFromClipboard();
    return shownRows(dst);
}

} // namespace

TEST_F(GridClipboard, SelectedRowsFormEncodesLineBreaks)
{
    GridModel g(3, 0);
    fill(g, {{QStringLiteral("a\r\nb"), QStringLiteral("x"), QString()}, {QStringLiteral("c"), QString(), QStringLiteral("z")}});
    g.SelectRows({1, 2});
    EXPECT_EQ(g.SelectionText(), QStringLiteral("a¶b\tx\t\t\r\nc\t\tz\t\r\n"));
}

TEST_F(GridClipboard, BlockFormEndsRowsWithCrAlone)
{
    GridModel g(3, 0);
    fill(g, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
    g.SelectBlock(2, 2, 3, 3);
    EXPECT_EQ(g.SelectionText(), QStringLiteral("5\t6\t\r8\t9\t\r"));
    g.ClearSelection();
    g.SetCurrentCell(1, 3);
    EXPECT_EQ(g.SelectionText(), QStringLiteral("7"));
}

TEST_F(GridClipboard, CopiedRowsPasteBackAsInsertedRows)
{
    GridModel g(3, 0);
    fill(g, {{QStringLiteral("a\r\nb"), QStringLiteral("x"), QStringLiteral("y")},
             {QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")},
             {QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h")}});
    g.SelectRows({1, 2});
    const QString text = g.SelectionText();
    g.ClearSelection();
    g.SetCurrentCell(1, 3);
    g.PasteText(text);
    ASSERT_EQ(g.Rows(), 5);
    const auto rows = shownRows(g);
    EXPECT_EQ(rows[2], (QStringList{QStringLiteral("a\r\nb"), "x", "y"}));
    EXPECT_EQ(rows[3], (QStringList{"c", "d", "e"}));
    EXPECT_EQ(rows[4], (QStringList{"f", "g", "h"}));
}

TEST_F(GridClipboard, CopiedBlockOverwrites)
{
    GridModel g(3, 0);
    fill(g, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
    g.SelectBlock(1, 1, 2, 2);
    const QString text = g.SelectionText();
    g.ClearSelection();
    g.SetCurrentCell(2, 2);
    g.PasteText(text);
    EXPECT_EQ(g.Rows(), 3);
    EXPECT_EQ(shownRows(g), (QList<QStringList>{{"1", "2", "3"}, {"4", "1", "2"}, {"7", "4", "5"}}));
}

TEST_F(GridClipboard, TextWithoutTabReplacesOnlyTheCurrentCell)
{
    GridModel g(2, 0);
    fill(g, {{"1", "2"}, {"3", "4"}});
    g.SetCurrentCell(2, 1);
    g.PasteText(QStringLiteral("neu\r\nzwei"));
    EXPECT_EQ(shownRows(g), (QList<QStringList>{{"1", QStringLiteral("neu\r\nzwei")}, {"3", "4"}}));
    g.PasteText(QString());
    EXPECT_EQ(g.CellText(2, 1), QStringLiteral("neu\r\nzwei"));
}

TEST_F(GridClipboard, TrickyCellsThatRoundTrip)
{
    const QList<QStringList> rows = {
        {QString(), QStringLiteral("|"), QStringLiteral("a\r\nb")},
        {QStringLiteral("Ärger über Größe"), QStringLiteral("x\ny"), QStringLiteral("€ 5|6|")},
        {QString(), QString(), QString()},
        {QStringLiteral("\r\n"), QStringLiteral("  lead"), QStringLiteral("end")},
    };
    EXPECT_EQ(roundTrip(rows, 3), rows);
}

TEST_F(GridClipboard, DocumentedCellsThatDoNotRoundTrip)
{
    struct Case { QString cell; QStringList expected; };
    const Case cases[] = {
        // A TAB splits the cell into the next column.
        {QStringLiteral("a\tb"), {"a", "b", "y"}},
        // A literal pilcrow comes back as a line break.
        {QStringLiteral("p") + kPilcrow + QStringLiteral("q"), {QStringLiteral("p\r\nq"), "y", "z"}},
        // Trailing blanks are not copied.
        {QStringLiteral("t  "), {"t", "y", "z"}},
    };
    for (const Case& c : cases) {
        const auto back = roundTrip({{c.cell, "y", "z"}}, 3);
        ASSERT_EQ(back.size(), 1) << c.cell.toStdString();
        EXPECT_EQ(back[0], c.expected) << c.cell.toStdString();
    }
    // A lone CR ends the line: the rest becomes a row of its own.
    const auto back = roundTrip({{QStringLiteral("c\rd"), "y", "z"}}, 3);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], (QStringList{"c", "", ""}));
    EXPECT_EQ(back[1], (QStringList{"d", "y", "z"}));
}

TEST_F(GridClipboard, ReorderedGridCopiesInDisplayOrder)
{
    GridModel g(3, 0);
    fill(g, {{"a1", "a2", "a3"}, {"b1", "b2", "b3"}});
    g.MoveColumn(3, 1);
    g.MoveRow(2, 1);
    g.SelectRows({1, 2});
    EXPECT_EQ(g.SelectionText(), QStringLiteral("b3\tb1\tb2\t\r\na3\ta1\ta2\t\r\n"));
    // Pasting it into a grid with the same display order gives the same cells.
    GridModel h(3, 0);
    h.MoveColumn(3, 1);
    h.SetCurrentCell(1, 0);
    h.PasteText(g.SelectionText());
    EXPECT_EQ(shownRows(h), shownRows(g));
    EXPECT_EQ(h.CellText(1, h.DataRowAt(1)), QStringLiteral("b1"));
}

// A grid with a fixed column (the order grids' row numbers) copies the
// rows' own cells, from the first column after it: pasted from the first
// column a row is typed into, each value lands in its column.
TEST_F(GridClipboard, RowsOfAGridWithAFixedColumnCopyTheirOwnCells)
{
    GridModel g(4, 0);
    g.SetFixedCols(1);
    fill(g, {{"1", "a2", "a3", "a4"}, {"2", "b2", "b3", "b4"}});
    g.SelectRows({1, 2});
    EXPECT_EQ(g.SelectionText(), QStringLiteral("a2\ta3\ta4\t\r\nb2\tb3\tb4\t\r\n"));
    GridModel h(4, 0);
    h.SetFixedCols(1);
    h.SetCurrentCell(h.FixedCols() + 1, 0);
    h.PasteText(g.SelectionText());
    ASSERT_EQ(h.Rows(), 2);
    for (int c = 2; c <= 4; ++c)
        for (int r = 1; r <= 2; ++r)
            EXPECT_EQ(h.CellText(c, h.DataRowAt(r)), g.CellText(c, g.DataRowAt(r))) << c << " " << r;
    EXPECT_EQ(h.CellText(1, h.DataRowAt(1)), QString()) << "the fixed column takes nothing";
}

TEST_F(GridClipboard, CopyHandlersAndSystemClipboard)
{
    GridModel g(2, 0);
    fill(g, {{"1", "2"}});
    g.SelectRows({1});
    g.OnCopyToClipboard = [](QString& d) { d.prepend(QStringLiteral("K:")); };
    g.CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("K:1\t2\t\r\n"));
    g.OnPasteFromClipboard = [](QString& d) { d.remove(0, 2); };
    g.ClearSelection();
    g.SetCurrentCell(1, 1);
    g.PasteFromClipboard();
    EXPECT_EQ(g.Rows(), 2);
    EXPECT_EQ(shownRows(g), (QList<QStringList>{{"1", "2"}, {"1", "2"}}));
}

TEST_F(GridClipboard, DeleteCaptionAndDeleteSelection)
{
    GridModel g(2, 0);
    fill(g, {{"1", "2"}, {"3", "4"}, {"5", "6"}, {"7", "8"}});
    g.SetCurrentCell(1, 2);
    EXPECT_EQ(g.DeleteCaption(), QStringLiteral("Zeile löschen"));
    g.SelectBlock(1, 2, 2, 2);
    EXPECT_EQ(g.DeleteCaption(), QStringLiteral("Markierte Zellen löschen"));
    g.DeleteSelection();
    EXPECT_EQ(shownRows(g), (QList<QStringList>{{"1", ""}, {"3", ""}, {"5", "6"}, {"7", "8"}}));
    g.SelectRows({1, 3});
    EXPECT_EQ(g.DeleteCaption(), QStringLiteral("Markierte Zeilen löschen"));
    g.DeleteSelection();
    EXPECT_EQ(shownRows(g), (QList<QStringList>{{"3", ""}, {"7", "8"}}));
    g.ClearSelection();
    g.SetCurrentCell(1, 2);
    g.DeleteSelection();
    EXPECT_EQ(shownRows(g), (QList<QStringList>{{"3", ""}}));
}

TEST_F(GridClipboard, InsertAndDuplicateRows)
{
    GridModel g(2, 0);
    g.InsertEmptyRow(); // no current row: row 1
    EXPECT_EQ(g.Rows(), 1);
    g.SetCellText(1, 1, QStringLiteral("a"));
    g.SetCellText(2, 1, QStringLiteral("b"));
    g.SetCurrentCell(1, 1);
    g.DuplicateRow();
    ASSERT_EQ(g.Rows(), 2);
    EXPECT_EQ(g.DataRowAt(1), 2); // the copy is the new last data row, shown at the current row
    EXPECT_EQ(shownRows(g), (QList<QStringList>{{"a", "b"}, {"a", "b"}}));
    int dup = 0;
    g.OnDuplicate = [&] { ++dup; };
    g.DuplicateRow();
    EXPECT_EQ(dup, 1);
    EXPECT_EQ(g.Rows(), 2);
    GridModel empty(2, 0);
    empty.OnDuplicate = [&] { ++dup; };
    empty.DuplicateRow();
    EXPECT_EQ(dup, 1);
}

TEST_F(GridClipboard, DropCopiesBlockAndGrowsRows)
{
    GridModel src(2, 0);
    fill(src, {{"1", "2"}, {"3", "4"}});
    src.SelectBlock(1, 1, 2, 2);
    GridModel dst(3, 1);
    dst.SetCurrentCell(3, 1);
    int edits = 0;
    dst.OnEndCellEdit = [&](int, int) { ++edits; };
    dst.DropCellsFrom(src, 2, 1);
    EXPECT_EQ(dst.Rows(), 2);
    EXPECT_EQ(shownRows(dst), (QList<QStringList>{{"", "1", "2"}, {"", "3", "4"}}));
    EXPECT_EQ(edits, 4);
    EXPECT_EQ(dst.Selection().currentCol, 3);
    dst.DropText(QStringLiteral("Text"), 1, 2);
    EXPECT_EQ(dst.CellText(1, 2), QStringLiteral("Text"));
    dst.DropText(QStringLiteral("nichts"), 9, 9);
    EXPECT_EQ(dst.Rows(), 2);
}
