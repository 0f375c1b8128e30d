// The column-properties and row-properties dialogs, offscreen and unshown.
#include "foundation/GridDialogs.h"
#include "platform/LibText.h"
#include "foundation/StringGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// Each test gets a grid of 16 columns and 3 rows, whose row 0 holds the headings the dialogs show
// as field names, with every column 50 wide.
class GridDialogs : public ::testing::Test {
protected:
    GridDialogs()
    {
        grid.SetColCount(16);
        grid.SetRowCount(3);
        const char* headings[] = {"Nr", "Kennung", "Stück", "Bemerkung", "Plattenart", "Länge", "Breite", "KV",
                                  "KL", "KH", "KR", "Furnier Oben", "Furnier unten", "Vorrang", "Furnier", "Nicht"};
        for (int c = 0; c < 16; ++c) {
            grid.SetDisplayCell(c, 0, QString::fromUtf8(headings[c]));
            grid.SetColumnWidth(c, 50);
        }
    }
    // Declared before grid, so the number format is in force while the grid is built and outlives
    // it.
    ScopedNumberFormat format_{QStringLiteral(",.")};
    TMyStringGrid grid;
};

} // namespace

TEST_F(GridDialogs, ApplyAndLoadFormatCodes)
{
    TFeld_Eigenschaften dlg;
    // code is the whole value GetColumnFormat must return once the controls are set and applied.
    struct Case { int pos; int kind; int align; int nk; int code; };
    // kind: 0 Text, 1 Zahlen, 2 Logisch, 3 Zeilennr; align: 0 Links, 1 Zentriert, 2 Rechts
    const Case cases[] = {
        {0, 1, 2, 0, 4},       // position 0 is always the row-number kind
        {5, 1, 2, 2, 44},
        {7, 2, 1, 1, 26},
        {3, 0, 0, 5, 49},      // decimals above 3 are stored as 3
        {4, 3, 0, 0, 1},       // "Zeilennr" elsewhere is plain text
    };
    for (const Case& c : cases) {
        dlg.Prepare(&grid, c.pos);
        dlg.Feldtyp->setCurrentIndex(c.kind);
        dlg.Ausrichtung->setCurrentIndex(c.align);
        dlg.NK->setValue(c.nk);
        // BitBtn1Click writes the current controls into column pos of the grid.
        dlg.BitBtn1Click();
        EXPECT_EQ(grid.GetColumnFormat(c.pos), c.code) << c.pos;
    }
    // Prepare loads a column's stored format back into the controls, the reverse of the apply
    // above.
    dlg.Prepare(&grid, 5);
    EXPECT_EQ(dlg.Feldtyp->currentText(), QStringLiteral("Zahlen"));
    EXPECT_EQ(dlg.Ausrichtung->currentText(), QStringLiteral("Rechts"));
    EXPECT_EQ(dlg.NK->value(), 2);
    EXPECT_EQ(dlg.NK_typ->text(), QStringLiteral("Nachkomma"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Eigenschaften für Feld 5"));
    dlg.Prepare(&grid, 7);
    EXPECT_EQ(dlg.Feldtyp->currentText(), QStringLiteral("Logisch"));
    EXPECT_EQ(dlg.boolean_box->currentIndex(), 1);
    EXPECT_FALSE(dlg.boolean_box->isHidden());
    EXPECT_EQ(dlg.NK_typ->text(), QStringLiteral("J/N Anzeige"));
    EXPECT_EQ(grid.Column(8).checkBoxValues, QStringLiteral("Y|N"));
    dlg.Prepare(&grid, 0);
    EXPECT_EQ(dlg.Feldtyp->currentText(), QStringLiteral("Zeilennr"));
    // The column chooser runs up to 15, the last of the 16 columns.
    EXPECT_EQ(dlg.Column->maximum(), 15);
}

// Changing the kind takes effect at once, with no apply. The alignment follows the kind (numbers
// right, text left), and the column format changes immediately.
TEST_F(GridDialogs, KindSwitchesAlignmentAndLettersBox)
{
    TFeld_Eigenschaften dlg;
    dlg.Prepare(&grid, 3);
    dlg.Ausrichtung->setCurrentIndex(0); // Links
    dlg.Feldtyp->setCurrentIndex(1);     // Zahlen
    EXPECT_EQ(dlg.Ausrichtung->currentText(), QStringLiteral("Rechts"));
    EXPECT_EQ(grid.GetColumnFormat(3), 12);
    dlg.Feldtyp->setCurrentIndex(0);     // Text
    EXPECT_EQ(dlg.Ausrichtung->currentText(), QStringLiteral("Links"));
    EXPECT_EQ(grid.GetColumnFormat(3), 1);
    dlg.Feldtyp->setCurrentIndex(2);     // Logisch
    EXPECT_FALSE(dlg.boolean_box->isHidden());
    dlg.boolean_box->setCurrentIndex(3);
    dlg.boolean_boxChange();
    EXPECT_EQ(dlg.NK->value(), 3);
    EXPECT_EQ(grid.CheckedLetter(4), QStringLiteral("v"));
    EXPECT_EQ(grid.GetColumnFormat(3), 1 + 8 + 48);
}

TEST_F(GridDialogs, ActiveBoxSetsWidthAndHeadingColourApply)
{
    TFeld_Eigenschaften dlg;
    dlg.Prepare(&grid, 2);
    EXPECT_TRUE(dlg.Feld_aktiv->isChecked());
    // Clearing the active box and applying sets the width to 0. Checking it again restores a width
    // of 20, not the earlier 50.
    dlg.Feld_aktiv->setChecked(false);
    dlg.BitBtn1Click();
    EXPECT_EQ(grid.GetColumnWidth(2), 0);
    dlg.Prepare(&grid, 2);
    EXPECT_FALSE(dlg.Feld_aktiv->isChecked());
    dlg.Feld_aktiv->setChecked(true);
    dlg.BitBtn1Click();
    EXPECT_EQ(grid.GetColumnWidth(2), 20);
    dlg.Feldbreite->setValue(120); // takes effect at once
    EXPECT_EQ(grid.GetColumnWidth(2), 120);
    dlg.Feldname->setText(QStringLiteral("Anzahl"));
    EXPECT_EQ(grid.GetCells(2, 0), QStringLiteral("Anzahl"));
    // ChooseColour replaces the colour picker, so the test picks a colour without a dialog. The
    // choice is held in the dialog until the next BitBtn1Click.
    dlg.ChooseColour = [](quint32& c) { c = 0x00FFFF; return true; };
    dlg.Button1Click();
    EXPECT_EQ(grid.GetColumnColor(2), grid::kColorWhite); // applied with the next apply
    dlg.BitBtn1Click();
    EXPECT_EQ(grid.GetColumnColor(2), 0x00FFFFu);
    // Another column is loaded into the controls when chosen.
    dlg.Column->setValue(1);
    EXPECT_EQ(dlg.Feldname->text(), QStringLiteral("Kennung"));
    EXPECT_EQ(dlg.FarbeColour(), grid::kColorWhite);
}

TEST_F(GridDialogs, RowDialogShowsAndStoresARowFieldByField)
{
    // With this format, column 13 appears as the check box CBFI13, checked for 'J', and it is
    // stored as 'N' once cleared.
    grid.SetColumnFormat(13, 8 + 1);
    grid.SetCells(1, 1, QStringLiteral("Seite"));
    grid.SetCells(5, 1, QStringLiteral("720"));
    grid.SetCells(13, 1, QStringLiteral("J"));
    grid.SetCells(1, 2, QStringLiteral("Boden"));
    // A column only 2 wide counts as hidden, so text typed into Edit3 is not stored.
    grid.SetColumnWidth(3, 2); // a hidden column is not stored
    Tquorix_Eigenschaft dlg;
    // A control named Edit or CBFI followed by a number maps to that column; any other name maps
    // to 0.
    EXPECT_EQ(Tquorix_Eigenschaft::FieldColumn(QStringLiteral("Edit12")), 12);
    EXPECT_EQ(Tquorix_Eigenschaft::FieldColumn(QStringLiteral("CBFI13")), 13);
    EXPECT_EQ(Tquorix_Eigenschaft::FieldColumn(QStringLiteral("BitBtn1")), 0);
    EXPECT_EQ(Tquorix_Eigenschaft::FieldColumn(QStringLiteral("SpinButton1")), 0);
    dlg.ShowRow(&grid, 1);
    auto* edit1 = dlg.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* edit3 = dlg.findChild<QLineEdit*>(QStringLiteral("Edit3"));
    auto* cb13 = dlg.findChild<QCheckBox*>(QStringLiteral("CBFI13"));
    ASSERT_TRUE(edit1 && edit3 && cb13);
    EXPECT_EQ(edit1->text(), QStringLiteral("Seite"));
    EXPECT_TRUE(cb13->isChecked());
    EXPECT_EQ(cb13->text(), QStringLiteral("Vorrang"));
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("Feld5"))->text(), QStringLiteral("Länge"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Eigenschaften der Zeile 1"));
    edit1->setText(QStringLiteral("Seite links"));
    edit3->setText(QStringLiteral("lost"));
    cb13->setChecked(false);
    int stored = 0;
    dlg.OnRowStored = [&](int) { ++stored; };
    // Each step first stores the shown row into the grid and then shows the next one. At either
    // end the row stays, yet the store still happens, so the four clicks store four times.
    dlg.SpinButton1DownClick();
    EXPECT_EQ(grid.GetCells(1, 1), QStringLiteral("Seite links"));
    EXPECT_EQ(grid.GetCells(3, 1), QString());
    EXPECT_EQ(grid.GetCells(13, 1), QStringLiteral("N"));
    EXPECT_EQ(dlg.CurrentRow(), 2);
    EXPECT_EQ(edit1->text(), QStringLiteral("Boden"));
    dlg.SpinButton1DownClick(); // the last row: stays
    EXPECT_EQ(dlg.CurrentRow(), 2);
    dlg.SpinButton1UpClick();
    EXPECT_EQ(dlg.CurrentRow(), 1);
    dlg.SpinButton1UpClick();
    EXPECT_EQ(dlg.CurrentRow(), 1);
    EXPECT_EQ(stored, 4);
}
