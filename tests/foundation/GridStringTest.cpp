// String-grid access: 0-based columns, heading row, format codes, column order.
#include "foundation/StringGrid.h"

#include "platform/LibText.h"

#include <gtest/gtest.h>

// The cells of these tests are written in the German number format.
class GridString : public ::testing::Test {
    // The fixture's ScopedNumberFormat lives for the whole test, so all expected texts use a
    // decimal comma and a thousands dot.
    ScopedNumberFormat format_{QStringLiteral(",.")};
};

namespace {

void makeGrid(TMyStringGrid& g, int cols, int rows)
{
    g.SetColCount(cols);
    g.SetRowCount(rows + 1);
    for (int c = 0; c < cols; ++c)
        g.SetDisplayCell(c, 0, QStringLiteral("H%1").arg(c));
}

} // namespace

TEST_F(GridString, RowCountCountsTheHeading)
{
    TMyStringGrid g;
    makeGrid(g, 20, 3);
    // GetRowCount counts the heading and Rows does not. After SetRowCount(1), only the heading
    // remains.
    EXPECT_EQ(g.GetRowCount(), 4);
    EXPECT_EQ(g.Rows(), 3);
    g.SetRowCount(1);
    EXPECT_EQ(g.Rows(), 0);
    EXPECT_EQ(g.GetRowCount(), 1);
}

TEST_F(GridString, CellsOutsideTheLayoutReadEmptyAndIgnoreWrites)
{
    TMyStringGrid g;
    makeGrid(g, 20, 2);
    // Column 31 lies beyond the 20 columns, so the write is dropped and the grid does not grow.
    g.SetCells(31, 1, QStringLiteral("x"));
    EXPECT_EQ(g.GetCells(31, 1), QString());
    EXPECT_EQ(g.Cols(), 20);
    EXPECT_EQ(g.GetCells(3, 0), QStringLiteral("H3"));
    g.SetCells(3, 0, QStringLiteral("not the heading"));
    EXPECT_EQ(g.GetCells(3, 0), QStringLiteral("H3"));
    // The trailing blank is dropped on storing.
    g.SetCells(3, 2, QStringLiteral("Eiche "));
    EXPECT_EQ(g.GetCells(3, 2), QStringLiteral("Eiche"));
}

TEST_F(GridString, DecimalsNormaliseAndMarkInvalidNumbers)
{
    TMyStringGrid g;
    makeGrid(g, 5, 1);
    // The decimal count is multiplied by 16, so 0 + 12 + 32 gives 44, and GetColumnFormat returns
    // it unchanged.
    g.SetColumnFormat(4, 0 + 12 + 2 * 16); // right, number, two decimals
    EXPECT_EQ(g.GetColumnFormat(4), 44);
    struct Step { QString typed; QString stored; quint32 colour; };
    const Step steps[] = {
        {"5", "5,00", grid::kColorNone},
        {"abc", "abc", grid::kColorSilver},
        {"7", "7,00", grid::kColorNone},
        {"1,005", "1,01", grid::kColorNone}, // the typed half rounded away from zero
        {"", "", grid::kColorNone},
        {"-2,5", "-2,50", grid::kColorNone},
    };
    // The order of the steps matters. The silver mark set by "abc" must be cleared again by the
    // valid "7", and empty text is valid.
    for (const Step& s : steps) {
        g.SetCells(4, 1, s.typed);
        EXPECT_EQ(g.GetCells(4, 1), s.stored) << s.typed.toStdString();
        // SetCells takes 0-based column 4, but CellColor takes the 1-based model column, so the
        // same cell is read as column 5.
        EXPECT_EQ(g.CellColor(5, 1), s.colour) << s.typed.toStdString();
    }
    // Another colour is not a mark and stays.
    g.SetCellColor(5, 1, 0xD1B499);
    // A valid number clears only the silver mark and leaves the custom colour in place.
    g.SetCells(4, 1, QStringLiteral("3"));
    EXPECT_EQ(g.CellColor(5, 1), 0xD1B499u);
}

TEST_F(GridString, NormalizeDecimalText)
{
    struct Case { QString in; int d; bool ok; QString out; };
    const Case cases[] = {
        {"", 2, true, ""}, {" ", 2, true, " "}, {"5", 2, true, "5,00"}, {"1234,5", 1, true, "1234,5"},
        {"1.234,5", 2, false, "1.234,5"}, {"x", 1, false, "x"}, {"2,345", 2, true, "2,35"},
        // A typed half is rounded away from zero, as the sizes are read.
        {"0,15", 1, true, "0,2"}, {"0,25", 1, true, "0,3"}, {"-0,15", 1, true, "-0,2"}, {"0,149", 1, true, "0,1"},
    };
    for (const Case& c : cases) {
        QString s = c.in;
        // NormalizeDecimalText rewrites in place and returns validity. Invalid text such as "x" or
        // "1.234,5" with a thousands dot is left as typed. Empty text and a blank count as valid
        // and stay untouched.
        EXPECT_EQ(NormalizeDecimalText(s, c.d), c.ok) << c.in.toStdString();
        // "2,345" becomes "2,35" and "0,15" becomes "0,2", even though both lie just below the
        // half as doubles. "0,149" still rounds down to "0,1".
        EXPECT_EQ(s, c.out) << c.in.toStdString();
    }
}

TEST_F(GridString, CheckBoxLetterKinds)
{
    TMyStringGrid g;
    makeGrid(g, 5, 1);
    struct Case { int kind; QString on, off; };
    // The kind is stored in multiples of 16 above the check-box bits. Each kind has its own
    // checked and unchecked letters, and kind 2 reverses J and N.
    const Case cases[] = {{0, "J", "N"}, {1, "Y", "N"}, {2, "N", "J"}, {3, "v", "X"}};
    for (const Case& c : cases) {
        g.SetColumnFormat(2, 1 + 8 + 16 * c.kind);
        EXPECT_EQ(g.GetColumnFormat(2), 1 + 8 + 16 * c.kind);
        // The 0-based format column 2 is model column 3 for CheckedLetter, Column and CellBool.
        EXPECT_EQ(g.CheckedLetter(3), c.on);
        EXPECT_EQ(g.Column(3).checkBoxValues, c.on + "|" + c.off);
        g.SetCells(2, 1, c.on);
        EXPECT_EQ(g.GetCells(2, 1), c.on);
        EXPECT_TRUE(g.CellBool(3, 1));
        g.SetCells(2, 1, QStringLiteral("?"));
        // Any unknown text is stored as the kind's unchecked letter.
        EXPECT_EQ(g.GetCells(2, 1), c.off);
        // The empty text checks the box only for kind 2.
        g.SetCells(2, 1, QString());
        EXPECT_EQ(g.CellBool(3, 1), c.kind == 2) << c.kind;
        // SetDisplayCell stores raw text without normalising. "1" and "J?" read as checked for
        // every kind, even kind 2 whose unchecked letter is J, and "0" reads as unchecked.
        g.SetDisplayCell(2, 1, QStringLiteral("1"));
        EXPECT_TRUE(g.CellBool(3, 1));
        g.SetDisplayCell(2, 1, QStringLiteral("J?"));
        EXPECT_TRUE(g.CellBool(3, 1));
        g.SetDisplayCell(2, 1, QStringLiteral("0"));
        EXPECT_FALSE(g.CellBool(3, 1));
    }
    // Kind bits 1 leave the control type as it is; 0 makes an ordinary cell.
    g.SetColumnFormat(2, 4);
    // After the loop, column 3 is a check box. Format 4 keeps it one and format 1 turns it off.
    EXPECT_TRUE(g.Column(3).checkBox);
    g.SetColumnFormat(2, 1);
    EXPECT_FALSE(g.Column(3).checkBox);
}

TEST_F(GridString, AlignmentBits)
{
    TMyStringGrid g;
    makeGrid(g, 2, 0);
    g.SetColumnFormat(1, 0);
    // Format 0 aligns right, 2 centres and 3 aligns left. Yet 3 reads back as 1 from
    // GetColumnFormat, and an outside column reads as 0.
    EXPECT_TRUE(g.Column(2).alignment & Qt::AlignRight);
    g.SetColumnFormat(1, 2);
    EXPECT_TRUE(g.Column(2).alignment & Qt::AlignHCenter);
    g.SetColumnFormat(1, 3);
    EXPECT_TRUE(g.Column(2).alignment & Qt::AlignLeft);
    EXPECT_EQ(g.GetColumnFormat(1), 1);
    EXPECT_EQ(g.GetColumnFormat(7), 0);
}

TEST_F(GridString, ColumnOrderText)
{
    TMyStringGrid g;
    makeGrid(g, 4, 1);
    // The order lists the data columns at positions 1 to 3, each followed by a bar. Column 0 is
    // not listed and DataColOf keeps it at 0.
    EXPECT_EQ(g.GetColumnOrder(), QStringLiteral("1|2|3|"));
    g.SetColumnOrder(QStringLiteral("3|1|2|"));
    EXPECT_EQ(g.GetColumnOrder(), QStringLiteral("3|1|2|"));
    EXPECT_EQ(g.DataColOf(0), 0);
    EXPECT_EQ(g.DataColOf(1), 3);
    EXPECT_EQ(g.DataColOf(2), 1);
    EXPECT_EQ(g.DataColOf(3), 2);
    EXPECT_EQ(g.DisplayColOf(3), 1);
    // Display position 1 of the heading row shows the heading of data column 3.
    EXPECT_EQ(g.GetDisplayCell(1, 0), QStringLiteral("H3"));
    // Numbers beyond the count grow the grid; 0 and words leave positions alone.
    g.SetColumnOrder(QStringLiteral("x|0|5|"));
    // The 5 grows four columns to six, while "x" and "0" are skipped.
    EXPECT_EQ(g.GetColCount(), 6);
}

TEST_F(GridString, DamagedColumnOrderDoesNotBlowUpTheGrid)
{
    TMyStringGrid g;
    makeGrid(g, 4, 1);
    // A single huge number is expected to leave the column count at 4.
    g.SetColumnOrder(QStringLiteral("999|"));
    EXPECT_EQ(g.GetColCount(), 4);
}

TEST_F(GridString, ColumnWidthAndColour)
{
    TMyStringGrid g;
    makeGrid(g, 3, 0);
    g.SetColumnWidth(1, 40.6);
    // A fractional width of 40.6 is rounded to 41, and a column outside the grid reads as width 0.
    EXPECT_EQ(g.GetColumnWidth(1), 41);
    EXPECT_EQ(g.GetColumnWidth(9), 0);
    EXPECT_EQ(g.GetColumnColor(2), grid::kColorWhite);
    g.SetColumnColor(2, 0x00FF00);
    EXPECT_EQ(g.GetColumnColor(2), 0x00FF00u);
    // White is both the default colour and the answer for an outside column.
    EXPECT_EQ(g.GetColumnColor(9), grid::kColorWhite);
}

TEST_F(GridString, MovedRowKeepsItsColoursAndTexts)
{
    TMyStringGrid g;
    makeGrid(g, 6, 3);
    for (int r = 1; r <= 3; ++r) {
        g.SetCells(1, r, QStringLiteral("T%1").arg(r));
        g.SetCells(2, r, QStringLiteral("with\ttab %1").arg(r));
    }
    // This makes 0-based column 4 numeric with two decimals, so the "x" below gets the silver mark
    // in model column 5.
    g.SetColumnFormat(4, 12 + 32);
    g.SetRowColor(1, 0xC8C8FF);
    g.SetCells(4, 1, QStringLiteral("x"));        // silver mark on row 1
    g.SetCellColor(5, 2, 0xD1B499);               // hand-price colour on row 2
    // The display order becomes 2,3,1. After the commit, old row 1 is row 3 and old row 2 is row
    // 1.
    g.MoveRow(1, 3);                              // display: 2, 3, 1
    // Row 2 is set before the commit and reads back as 1 afterwards, the new place of the old
    // second row.
    g.SetRow(2);
    g.CommitRowOrder();
    EXPECT_EQ(g.GetCells(1, 3), QStringLiteral("T1"));
    EXPECT_EQ(g.GetCells(2, 3), QStringLiteral("with\ttab 1"));
    // The row colour travels with the row into columns 2 and 6. Column 1 keeps none, and the
    // silver mark and the custom cell colour also travel.
    EXPECT_EQ(g.CellColor(2, 3), 0xC8C8FFu);
    EXPECT_EQ(g.CellColor(6, 3), 0xC8C8FFu);
    EXPECT_EQ(g.CellColor(1, 3), grid::kColorNone); // the running number keeps its own
    EXPECT_EQ(g.CellColor(5, 3), grid::kColorSilver);
    EXPECT_EQ(g.CellColor(5, 1), 0xD1B499u);
    EXPECT_EQ(g.GetCells(1, 1), QStringLiteral("T2"));
    EXPECT_EQ(g.GetRow(), 1);
}

TEST_F(GridString, GridToStringsAndBack)
{
    TMyStringGrid g;
    makeGrid(g, 3, 0);
    // 8 + 1 makes 0-based column 2 a check-box column of kind 0, with the letters J and N.
    g.SetColumnFormat(2, 8 + 1);
    g.AppendRow();
    g.SetCells(0, 1, QStringLiteral("a"));
    g.SetCells(1, 1, QStringLiteral("b"));
    g.SetCells(2, 1, QStringLiteral("J"));
    QStringList lines;
    // Each field, the last one included, is followed by the U+00A6 separator. An optional prefix
    // becomes the first field.
    const QString sep(QChar(0xA6));
    GridToStrings(g, lines, QString(), sep);
    EXPECT_EQ(lines, QStringList{QStringLiteral("a") + sep + "b" + sep + "J" + sep});
    GridToStrings(g, lines, QStringLiteral("P"), sep);
    EXPECT_EQ(lines.last(), QStringLiteral("P") + sep + "a" + sep + "b" + sep + "J" + sep);

    TMyStringGrid h;
    makeGrid(h, 3, 0);
    h.SetColumnFormat(2, 8 + 1);
    // Reading back with the same prefix, the "J" in the check-box column becomes the integer 1 in
    // model column 3.
    StringsToGrid(h, lines, QStringLiteral("P"), sep);
    ASSERT_EQ(h.Rows(), 1);
    EXPECT_EQ(h.GetCells(0, 1), QStringLiteral("a"));
    EXPECT_EQ(h.Cell(3, 1), QVariant(qint64(1)));
    // A second round keeps the box checked.
    QStringList again;
    // The exported integer 1 must import again as checked.
    GridToStrings(h, again, QString(), sep);
    TMyStringGrid k;
    makeGrid(k, 3, 0);
    k.SetColumnFormat(2, 8 + 1);
    StringsToGrid(k, again, QString(), sep);
    ASSERT_EQ(k.Rows(), 1);
    EXPECT_TRUE(k.CellBool(3, 1));
    // An empty check-box field is appended as row 2 and reads as unchecked.
    StringsToGrid(k, {QStringLiteral("x") + sep + sep}, QString(), sep);
    EXPECT_FALSE(k.CellBool(3, 2));
}

TEST_F(GridString, KeysForRows)
{
    TMyStringGrid g;
    makeGrid(g, 2, 3);
    for (int r = 1; r <= 3; ++r)
        g.SetCells(0, r, QString::number(r));
    // Insert adds a row at display row 2, which pushes the old second row to position 3.
    g.SetCurrentCell(1, 2);
    EXPECT_TRUE(GridKeyDown(g, Qt::Key_Insert, Qt::NoModifier));
    EXPECT_EQ(g.Rows(), 4);
    EXPECT_EQ(g.GetDisplayCell(0, g.DataRowAt(3)), QStringLiteral("2"));
    // Ctrl+Delete removes the current row when nothing is marked.
    EXPECT_TRUE(GridKeyDown(g, Qt::Key_Delete, Qt::ControlModifier));
    EXPECT_EQ(g.Rows(), 3);
    g.SetCurrentCell(1, 1);
    // Each Shift+Down adds a line to the selection, first row 1 and then rows 1 and 2. Ctrl+Delete
    // then removes both, leaving one row.
    EXPECT_TRUE(GridKeyDown(g, Qt::Key_Down, Qt::ShiftModifier));
    EXPECT_EQ(g.Selection().rows, QSet<int>({1}));
    EXPECT_TRUE(GridKeyDown(g, Qt::Key_Down, Qt::ShiftModifier));
    EXPECT_EQ(g.Selection().rows, QSet<int>({1, 2}));
    EXPECT_TRUE(GridKeyDown(g, Qt::Key_Delete, Qt::ControlModifier));
    EXPECT_EQ(g.Rows(), 1);
    // GridKeyDown returns false for a key it does not handle.
    EXPECT_FALSE(GridKeyDown(g, Qt::Key_A, Qt::NoModifier));
}

TEST_F(GridString, TotalWidth)
{
    TMyStringGrid g;
    makeGrid(g, 3, 0);
    for (int c = 0; c < 3; ++c)
        g.SetColumnWidth(c, 50);
    g.SetRowBarOn(false);
    // The three widths alone make 150. Switching on a row bar of width 12 adds exactly 12.
    EXPECT_EQ(GridTotalWidth(g), 154);
    g.SetRowBarOn(true);
    g.SetRowBarWidth(12);
    EXPECT_EQ(GridTotalWidth(g), 166);
}
