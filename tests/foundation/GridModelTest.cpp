// Cells, typed access, formats and display order of the grid model, without any window.
#include "foundation/Grid.h"

#include "platform/LibText.h"

#include <gtest/gtest.h>

// The cells of these tests are written in the German number format.
class GridCells : public ::testing::Test {
    // The fixture's ScopedNumberFormat lives for the whole test, so every expected text below uses
    // a decimal comma and a thousands dot. For example, 1234.56 is written as "1.234,6 mm".
    ScopedNumberFormat format_{QStringLiteral(",.")};
};

namespace {

// Person exposes four MEMBER properties, so the grid can read and write them by name through Qt's
// meta-object system. Q_OBJECT is why the file includes its own moc output at the end.
struct Person : QObject {
    Q_OBJECT
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(double length MEMBER length)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool active MEMBER active)
public:
    // These starting values are what the bound cells show before any change. Count 7 appears as
    // "7", length 12.5 as "12,5" under the "%.1f" mask, and active as the grid's checked letter.
    int count = 7;
    double length = 12.5;
    QString name = QStringLiteral("Eiche");
    bool active = true;
};

} // namespace

TEST_F(GridCells, TypedReadersFollowTheirOwnTrimmingRules)
{
    GridModel g(3, 2);
    // Each case pairs one raw cell value with the float CellFloat must derive and the integer
    // CellInt must derive.
    struct Case { QVariant cell; double f; qint64 i; };
    const Case cases[] = {
        {QStringLiteral("12,5 mm"), 12.5, 0},       // CellInt: "12,5" is no integer
        {QStringLiteral("7 Stk"), 7, 7},
        {QStringLiteral(" 5"), 5, 0},               // CellInt cuts at the first blank without trimming
        {QStringLiteral("abc"), 0, 0},
        {QString(), 0, 0},
        {QVariant(), 0, 0},
        {qint64(42), 42, 42},
        {QStringLiteral("1.234"), 0, 0},            // no thousands separators in cells
        {QStringLiteral("-3,25"), -3.25, 0},
        {QStringLiteral("$1F"), 0, 31},
    };
    // The same cell is overwritten for every case, so each read sees only the current value. The
    // streamed cell text names the failing case in the test output.
    for (const Case& c : cases) {
        g.SetCell(1, 1, c.cell);
        // The two readers trim differently. "12,5 mm" reads as float 12.5 but as integer 0, while
        // "$1F" reads as integer 31 but as float 0.
        EXPECT_DOUBLE_EQ(g.CellFloat(1, 1), c.f) << c.cell.toString().toStdString();
        EXPECT_EQ(g.CellInt(1, 1), c.i) << c.cell.toString().toStdString();
    }
}

TEST_F(GridCells, OutOfRangeCellsReadEmptyAndIgnoreWrites)
{
    // Cells are addressed 1-based as column, row in a 3 by 2 grid. Column 0, row 3 and column 4
    // therefore all lie outside.
    GridModel g(3, 2);
    g.SetCellText(1, 1, QStringLiteral("x"));
    EXPECT_EQ(g.CellText(0, 1), QString());
    EXPECT_EQ(g.CellText(1, 3), QString());
    EXPECT_EQ(g.CellText(4, 1), QString());
    // Writes outside the grid must neither store anything nor grow the grid, which the unchanged
    // Cols and Rows confirm.
    g.SetCellText(4, 1, QStringLiteral("y"));
    g.SetCellText(1, 3, QStringLiteral("y"));
    EXPECT_EQ(g.Cols(), 3);
    EXPECT_EQ(g.Rows(), 2);
    // A numeric reader of an outside cell gives 0 rather than failing.
    EXPECT_EQ(g.CellFloat(9, 9), 0.0);
}

TEST_F(GridCells, SetCellTextRemovesTrailingBlanksOnly)
{
    GridModel g(1, 1);
    g.SetCellText(1, 1, QStringLiteral("  ab  "));
    // Leading blanks survive, so "  ab  " is stored as "  ab".
    EXPECT_EQ(g.CellText(1, 1), QStringLiteral("  ab"));
}

// An endless value (a damaged table) is drawn only as far as a screen can
// show it; editing and the program still get the whole text.
TEST_F(GridCells, AnEndlessCellIsShownCutButKeptWhole)
{
    GridModel g(1, 1);
    // A million characters stands in for a damaged value far longer than any screen line.
    const QString endless(1000000, QLatin1Char('x'));
    g.SetCellText(1, 1, endless);
    const QString shown = g.data(g.index(0, 0), Qt::DisplayRole).toString();
    // DisplayRole keeps 1000 characters and appends the ellipsis U+2026, which gives 1001.
    // EditRole and CellText still return all million characters.
    EXPECT_EQ(shown.size(), 1001);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(g.data(g.index(0, 0), Qt::EditRole).toString(), endless);
    EXPECT_EQ(g.CellText(1, 1), endless);
}

TEST_F(GridCells, FloatFormatsOfCellsRowsAndColumns)
{
    GridModel g(2, 2);
    // With the zero flag, a zero value is written as empty text. The next mask without the flag
    // writes the same zero as "0,00".
    g.Column(1).maskName = QStringLiteral("%0.2f");
    g.SetCellFloat(1, 1, 0);
    EXPECT_EQ(g.CellText(1, 1), QString());
    g.Column(1).maskName = QStringLiteral("%.2f");
    g.SetCellFloat(1, 1, 0);
    EXPECT_EQ(g.CellText(1, 1), QStringLiteral("0,00"));
    g.SetCellFloat(1, 1, 1234.567);
    // 1234.567 is rounded to two decimals, and the "f" conversion adds no thousands separator.
    EXPECT_EQ(g.CellText(1, 1), QStringLiteral("1234,57"));
    // The "n" conversion adds thousands separators, and the text after the conversion stays as a
    // suffix. 1234.56 with one decimal becomes "1.234,6 mm".
    g.Column(1).maskName = QStringLiteral("%0.1n mm");
    g.SetCellFloat(1, 1, 1234.56);
    EXPECT_EQ(g.CellText(1, 1), QStringLiteral("1.234,6 mm"));
    // Without a format: the general float text.
    g.SetCellFloat(2, 1, 0.1 + 0.2);
    // 0.1 + 0.2 is not exactly 0.3 as a double, yet the general float text shows "0,3".
    EXPECT_EQ(g.CellText(2, 1), QStringLiteral("0,3"));
    g.SetCellInt(2, 1, 15);
    // SetCellInt on a column without a mask writes the plain integer text.
    EXPECT_EQ(g.CellText(2, 1), QStringLiteral("15"));
    // The cell's own format wins; then the column's before the row's, or the
    // row's first when rows are drawn on top.
    g.SetRowMask(2, QStringLiteral("%3d"));
    g.Column(2).maskName = QStringLiteral("%.1f");
    // Both a row mask and a column mask are set here, and by default the column's wins.
    EXPECT_EQ(g.CellFormat(2, 2), QStringLiteral("%.1f"));
    g.SetDrawRowOnTop(true);
    // SetDrawRowOnTop flips the precedence, so the row mask "%3d" now applies.
    EXPECT_EQ(g.CellFormat(2, 2), QStringLiteral("%3d"));
    g.SetCellInt(2, 2, 7);
    // "%3d" pads 7 to a width of three, giving two leading blanks.
    EXPECT_EQ(g.CellText(2, 2), QStringLiteral("  7"));
    g.SetCellMask(2, 2, QStringLiteral("%.3f"));
    // A mask set on the cell itself overrides both the row mask and the column mask.
    EXPECT_EQ(g.CellFormat(2, 2), QStringLiteral("%.3f"));
}

TEST_F(GridCells, EndOfEditRewritesPercentFormattedCells)
{
    GridModel g(2, 1);
    g.Column(1).maskName = QStringLiteral("%.2f");
    g.Column(2).maskName = QStringLiteral("%0d");
    // These texts carry units and are only rewritten when the edit ends.
    g.SetCellText(1, 1, QStringLiteral("3,5 m"));
    g.SetCellText(2, 1, QStringLiteral("12 Stk"));
    int fired = 0;
    g.OnEndCellEdit = [&](int, int) { ++fired; };
    // EndCellEdit reparses the leading number under the column mask. "3,5 m" becomes "3,50" and
    // "12 Stk" becomes "12", and OnEndCellEdit fires once per call.
    g.EndCellEdit(1, 1);
    g.EndCellEdit(2, 1);
    EXPECT_EQ(g.CellText(1, 1), QStringLiteral("3,50"));
    EXPECT_EQ(g.CellText(2, 1), QStringLiteral("12"));
    EXPECT_EQ(fired, 2);
    g.SetCellText(2, 1, QStringLiteral("0"));
    g.EndCellEdit(2, 1);
    // Under "%0d", a value of 0 is rewritten as empty text.
    EXPECT_EQ(g.CellText(2, 1), QString());
}

TEST_F(GridCells, CheckBoxCells)
{
    GridModel g(3, 1);
    // Without check-box values, a text that is not a number is stored as integer 0. "1" and "J"
    // read as checked and "N" as unchecked, and "J" stays stored as text.
    g.Column(1).checkBox = true;
    g.SetCellText(1, 1, QStringLiteral("abc"));
    EXPECT_EQ(g.Cell(1, 1), QVariant(qint64(0)));
    g.SetCellText(1, 1, QStringLiteral("1"));
    EXPECT_TRUE(g.CellBool(1, 1));
    g.SetCellText(1, 1, QStringLiteral("J"));
    EXPECT_EQ(g.Cell(1, 1).toString(), QStringLiteral("J"));
    EXPECT_TRUE(g.CellBool(1, 1));
    g.SetCellText(1, 1, QStringLiteral("N"));
    EXPECT_FALSE(g.CellBool(1, 1));
    // Without check-box values: integers 1 and 0.
    g.SetCellBool(1, 1, true);
    // SetCellBool without check-box values stores the integer 1, not a letter.
    EXPECT_EQ(g.Cell(1, 1), QVariant(qint64(1)));
    // The column's letters: first is checked, third unchecked.
    g.Column(2).checkBox = true;
    // The letters on either side of the bar are what SetCellBool writes for true and false, and
    // what CellBool recognises.
    g.Column(2).checkBoxValues = QStringLiteral("v|X");
    g.SetCellBool(2, 1, true);
    EXPECT_EQ(g.CellText(2, 1), QStringLiteral("v"));
    EXPECT_TRUE(g.CellBool(2, 1));
    g.SetCellBool(2, 1, false);
    EXPECT_EQ(g.CellText(2, 1), QStringLiteral("X"));
    EXPECT_FALSE(g.CellBool(2, 1));
    // A checked "v" copied and pasted stays checked.
    g.SetCellText(2, 1, QStringLiteral("v"));
    EXPECT_TRUE(g.CellBool(2, 1));
    // Grid-wide values apply to columns without their own.
    g.SetCheckBoxValues(QStringLiteral("Y|N"));
    g.Column(3).checkBox = true;
    g.SetCellBool(3, 1, true);
    EXPECT_EQ(g.CellText(3, 1), QStringLiteral("Y"));
}

TEST_F(GridCells, CurrencyCells)
{
    GridModel g(1, 1);
    g.SetCellText(1, 1, grid::kUndefinedAmountText);
    EXPECT_EQ(g.CellCurrency(1, 1), grid::kUndefinedAmount);
    g.SetCellText(1, 1, QStringLiteral("12,345 €"));
    // Currency reading keeps all three typed decimals and ignores the euro suffix.
    EXPECT_DOUBLE_EQ(g.CellCurrency(1, 1), 12.345);
    // A zero amount gives empty text. 1234.5 gets two decimals, a thousands dot and the euro
    // suffix.
    EXPECT_EQ(GridModel::CurrencyCellText(0), QString());
    EXPECT_EQ(GridModel::CurrencyCellText(grid::kUndefinedAmount), grid::kUndefinedAmountText);
    EXPECT_EQ(GridModel::CurrencyCellText(1234.5), QStringLiteral("1.234,50 €"));
}

TEST_F(GridCells, ColumnsMovedOnScreenStillReadByDataColumn)
{
    GridModel g(4, 2);
    for (int c = 1; c <= 4; ++c)
        g.SetCellText(c, 1, QStringLiteral("c%1").arg(c));
    // MoveColumn takes a display position and a target position. Starting from 1,2,3,4, moving
    // position 4 to 1 gives 4,1,2,3. Moving position 2 (data column 1) to 4 then gives 4,2,3,1.
    g.MoveColumn(4, 1);   // shows 4,1,2,3
    g.MoveColumn(2, 4);   // shows 4,2,3,1
    // DataColAt maps a display position to its data column, and DisplayColOf maps back.
    EXPECT_EQ(g.DataColAt(1), 4);
    EXPECT_EQ(g.DataColAt(4), 1);
    EXPECT_EQ(g.DisplayColOf(1), 4);
    // CellText is addressed by data column, while the Qt index is a 0-based display position.
    // Index (0, 0) therefore shows "c4".
    EXPECT_EQ(g.CellText(1, 1), QStringLiteral("c1"));
    EXPECT_EQ(g.data(g.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("c4"));
    EXPECT_EQ(g.data(g.index(0, 3), Qt::DisplayRole).toString(), QStringLiteral("c1"));
}

TEST_F(GridCells, InsertedRowIsNewLastDataRowShownAtItsPosition)
{
    GridModel g(1, 3);
    for (int r = 1; r <= 3; ++r)
        g.SetCellText(1, r, QString::number(r));
    // InsertRowAt appends data row 4 and shows it at display position 2, so the display order
    // becomes 1,4,2,3.
    const int d = g.InsertRowAt(2);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(g.DataRowAt(2), 4);
    EXPECT_EQ(g.DataRowAt(3), 2);
    // Deleting data row 1 renumbers the later data rows down by one. The display order 4,2,3
    // becomes 3,1,2.
    g.DeleteDataRow(1);
    EXPECT_EQ(g.Rows(), 3);
    EXPECT_EQ(g.DataRowAt(1), 3);   // the inserted row, renumbered
    EXPECT_EQ(g.CellText(1, g.DataRowAt(2)), QStringLiteral("2"));
}

TEST_F(GridCells, CommitRowOrderKeepsTextsColoursAndFormats)
{
    GridModel g(3, 3);
    for (int r = 1; r <= 3; ++r) {
        g.SetCellText(1, r, QStringLiteral("row%1").arg(r));
        g.SetCellText(2, r, QStringLiteral("a\tb%1").arg(r));
        // Each row gets a distinct colour, so row 3's colour 0x300000 can be traced after the
        // move.
        g.SetRowColor(r, 0x100000u * r);
    }
    g.SetCellColor(3, 2, 0xD1B499);
    g.SetCellMask(3, 2, QStringLiteral("%.2f"));
    // An integer variant, so the test can check that the value's type moves with its row.
    g.SetCell(3, 1, qint64(5));
    // After this move, display position 1 holds data row 3.
    g.MoveRow(3, 1); // display: 3, 1, 2
    // The current cell is set before the commit, and row 2 is expected as the current row after
    // it.
    g.SetCurrentCell(1, 2);
    // The data rows are physically reordered to match the display. Old row 3 becomes 1, old 1
    // becomes 2 and old 2 becomes 3. Texts with tabs, row and cell colours, masks and variant
    // types travel with their rows, and the display mapping returns to identity.
    g.CommitRowOrderKeepingCells();
    EXPECT_EQ(g.CellText(1, 1), QStringLiteral("row3"));
    EXPECT_EQ(g.CellText(1, 2), QStringLiteral("row1"));
    EXPECT_EQ(g.CellText(2, 1), QStringLiteral("a\tb3"));
    EXPECT_EQ(g.CellColor(2, 1), 0x300000u);
    EXPECT_EQ(g.CellColor(3, 3), 0xD1B499u);
    EXPECT_EQ(g.CellMask(3, 3), QStringLiteral("%.2f"));
    EXPECT_EQ(g.Cell(3, 2), QVariant(qint64(5)));
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(g.DataRowAt(r), r);
    EXPECT_EQ(g.Selection().currentRow, 2);
}

TEST_F(GridCells, PropertyAndVariableBinding)
{
    GridModel g(4, 1);
    Person p;
    // Column 1's callback sets no property name, and "7" is still expected. That shows the
    // column's fieldName serves when the callback leaves the property unchanged.
    g.Column(1).fieldName = QStringLiteral("count");
    g.OnPropertyValue = [&](int col, int, QObject*& obj, QString& prop) {
        obj = &p;
        if (col == 2) prop = QStringLiteral("length");
        if (col == 3) prop = QStringLiteral("active");
        if (col == 4) obj = nullptr;
    };
    g.Column(2).maskName = QStringLiteral("%.1f");
    g.SetCheckBoxValues(QStringLiteral("J|N"));
    // Bound cells are read from the property on each CellText call. Changing p.count to 9 shows
    // "9" without any write to the grid.
    EXPECT_EQ(g.CellText(1, 1), QStringLiteral("7"));
    EXPECT_EQ(g.CellText(2, 1), QStringLiteral("12,5"));
    // The bool property is shown as the grid-wide checked letter "J".
    EXPECT_EQ(g.CellText(3, 1), QStringLiteral("J"));
    p.count = 9;
    EXPECT_EQ(g.CellText(1, 1), QStringLiteral("9"));

    // Writing back at the end of an edit: the property takes the cell.
    g.OnPropertyValue = [&](int col, int, QObject*& obj, QString& prop) {
        obj = &p;
        prop = col == 1 ? QStringLiteral("count") : QStringLiteral("length");
    };
    // SetCell only changes the cell. StoreBoundCell then writes it into the property, parsing
    // "3,25" in the current number format.
    g.SetCell(1, 1, QStringLiteral("21"));
    g.SetCell(2, 1, QStringLiteral("3,25"));
    g.StoreBoundCell(1, 1);
    g.StoreBoundCell(2, 1);
    EXPECT_EQ(p.count, 21);
    EXPECT_DOUBLE_EQ(p.length, 3.25);

    // The property callback is cleared so that the reads below go through the variable callback.
    g.OnPropertyValue = nullptr;
    qint32 number = 4;
    double amount = 0;
    QString text = QStringLiteral("Buche");
    qint64 money = 125000; // 12,50
    // The callback hands out pointers to locals together with a type code. All reads and stores
    // happen within this test, while the locals exist.
    g.OnVariableValue = [&](int col, int, void*& var, int& type) {
        switch (col) {
        case 1: var = &number; type = 3; break;
        case 2: var = &amount; type = 5; break;
        case 3: var = &text; type = 256; break;
        default: var = &money; type = 6; break;
        }
    };
    EXPECT_EQ(g.CellText(1, 1), QStringLiteral("4"));
    EXPECT_EQ(g.CellText(3, 1), QStringLiteral("Buche"));
    EXPECT_EQ(g.CellText(4, 1), QStringLiteral("12,50 €"));
    // With no variable callback, these SetCell calls change only the cells. The variables keep 4,
    // 0 and "Buche" until StoreBoundCell runs with the callback restored.
    g.OnVariableValue = nullptr;
    g.SetCell(1, 1, QStringLiteral("17"));
    g.SetCell(2, 1, QStringLiteral("2,5"));
    g.SetCell(3, 1, QStringLiteral("Ahorn"));
    g.OnVariableValue = [&](int col, int, void*& var, int& type) {
        if (col == 1) { var = &number; type = 3; }
        if (col == 2) { var = &amount; type = 5; }
        if (col == 3) { var = &text; type = 256; }
    };
    g.StoreBoundCell(1, 1);
    g.StoreBoundCell(2, 1);
    g.StoreBoundCell(3, 1);
    EXPECT_EQ(number, 17);
    EXPECT_DOUBLE_EQ(amount, 2.5);
    EXPECT_EQ(text, QStringLiteral("Ahorn"));
}

TEST_F(GridCells, ChangeScaleRoundsEveryMeasure)
{
    // The scale is 3/2. Width 64 becomes 96, width 33 becomes 49.5 and then 50, font size 9
    // becomes 13.5 and then 14, and row height 20 becomes 30.
    GridModel g(2, 0);
    g.Column(1).width = 64;
    g.Column(2).width = 33;
    g.Column(2).fontSize = 9;
    g.SetDefaultRowHeight(20);
    g.ChangeScale(3, 2);
    EXPECT_EQ(g.Column(1).width, 96);
    EXPECT_EQ(g.Column(2).width, 50); // 49.5 rounds up
    EXPECT_EQ(g.Column(2).fontSize, 14);
    EXPECT_EQ(g.DefaultRowHeight(), 30);
    // A ratio of 2/2 changes nothing.
    g.ChangeScale(2, 2);
    EXPECT_EQ(g.Column(1).width, 96);
}

#include "GridModelTest.moc"
