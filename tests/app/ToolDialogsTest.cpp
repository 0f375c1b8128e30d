/*
 * Tests the order program's tool dialogs against one global order: the material swap over the
 * whole order and in a single column, the kind of a cell, the customer choice with its due-date
 * and time parsing, the take-along copy of recent order files, and the wiring of main-window
 * commands to these dialogs. Each ToolDialogsTest starts from a reset program, a temporary home,
 * scripted dialogs that record messages, and grid headings set back to the designed layout. No
 * dialog runs modally; a runner lambda plays the user and returns the dialog result. Tests fill
 * grid rows from 1, call the code under test and read cells back.
 */
#include "app/SettingsDialogBehaviour.h"
#include "app/MainCommands.h"
#include "workspace/NewOrder.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "app/StartUp.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "tests/workspace/MasterDataFixture.h"
#include "app/ToolDialogs.h"
#include "reports/Services.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/QtTranslations.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One order row: material, length, width, edges front/left/back/right, coatings top/bottom.
struct Row {
    const char* material;
    const char* length;
    const char* width;
    // The defaults let a brace list stop after any field: {"Spanplatte", "300", "100", "K1"} sets
    // only the front edge, and the other five cells stay empty.
    const char* front = "";
    const char* left = "";
    const char* back = "";
    const char* right = "";
    const char* top = "";
    const char* bottom = "";
};

// Shared fixture: the global Program() and Order() state is reset before each test, and the dialog
// provider, runner and current directory are put back afterwards, so one test's leftovers cannot
// steer the next.
class ToolDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setDialogs takes ownership of the scripted provider and returns the previous one, which
        // oldDialogs keeps for TearDown; the raw pointer lets tests read what was asked.
        auto s = std::make_unique<platform::ScriptedDialogs>();
        dialogs = s.get();
        oldDialogs = platform::setDialogs(std::move(s));
        // The reset comes before HomeDirectory is set, so the reset cannot undo the temporary
        // home.
        Program().reset();
        Program().HomeDirectory = home.path();
        Order().Reset();
        // The designed columns, whatever layout an earlier test read.
        const OrderModel fresh;
        QStringList headings;
        for (int c = 0; c < fresh.SG_Quorix.ColCount(); ++c)
            headings << fresh.SG_Quorix.Heading(c);
        Order().SG_Quorix.SetDefaultLayout(headings);
        // Clearing the runner here and in TearDown means a lambda that captured a finished test's
        // locals by reference is never called by a later test.
        SetToolDialogRunner({});
        // The take-along run leaves the current directory at the home folder, so the earlier path
        // is saved here for TearDown.
        oldCurrent = QDir::currentPath();
    }
    void TearDown() override
    {
        SetToolDialogRunner({});
        QDir::setCurrent(oldCurrent);
        platform::setDialogs(std::move(oldDialogs));
    }
    // Row 0 holds the headings and data starts at row 1, so five Rows give a grid of six rows;
    // SetRowCount also drops rows left by an earlier fill.
    static void fill(const QVector<Row>& rows)
    {
        OrderGrid& g = Order().SG_Quorix;
        g.SetRowCount(rows.size() + 1);
        for (int i = 0; i < rows.size(); ++i) {
            const Row& r = rows.at(i);
            const int row = i + 1;
            g.SetCell(ColMaterial, row, r.material);
            g.SetCell(ColLaenge, row, r.length);
            g.SetCell(ColBreite, row, r.width);
            g.SetCell(ColKanteVorne, row, r.front);
            g.SetCell(ColKanteLinks, row, r.left);
            g.SetCell(ColKanteHinten, row, r.back);
            g.SetCell(ColKanteRechts, row, r.right);
            g.SetCell(ColBelagOben, row, r.top);
            g.SetCell(ColBelagUnten, row, r.bottom);
        }
    }
    static QString cell(int col, int row) { return Order().SG_Quorix.Cell(col, row); }
    // The five rows every swap case starts from.
    static void standardOrder()
    {
        // Row 1 mixes the spellings abs2 and ABS2 and uses Buche as an edge and a coating; rows 2
        // and 3 spell spanplatte differently; row 4 has no width; row 5 has no sizes. Together
        // they exercise case-insensitive matching and the kinds.
        fill({{"Buche", "500", "300", "Buche", "abs2", "ABS2", "", "Buche", ""},
              {"spanplatte", "400", "200", "ABS2", "", "", "", "", "Buche"},
              {"Spanplatte", "300", "100", "K1"},
              {"Alu", "1000", "", "ABS2"},
              {"Schraube", "", "", ""}});
    }

    // Temporary home folder; master tables and take-along files are written and read through it.
    testsupport::TempHome home;
    // Not owned; it points into the provider that setDialogs took over in SetUp.
    platform::ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<platform::Dialogs> oldDialogs;
    QString oldCurrent;
};

// Column 1 of the swap grid holds the material; reading from row 1 skips the heading row.
QStringList swapMaterials(const GridModel& swaps)
{
    QStringList list;
    for (int r = 1; r <= swaps.Rows(); ++r)
        list << swaps.CellText(1, r);
    return list;
}

} // namespace

// ------------------------------------------------------------ material swap

TEST_F(ToolDialogsTest, SwapRowsListEachBoardMaterialOnceInItsFirstSpelling)
{
    // Eight columns and no rows: FillSwapRows sets the rows. Column 1 is the material and column 2
    // the replacement material; SwapTargetColumn maps columns 3 to 6 to the edges.
    GridModel swaps(8, 0);
    standardOrder();
    FillSwapRows(swaps, Order().SG_Quorix);
    // The all-boards row comes first, then each board material in the order it first appears and
    // in its first spelling: row 2's "spanplatte" wins over row 3's "Spanplatte". Alu and Schraube
    // are not boards.
    EXPECT_EQ(swapMaterials(swaps), QStringList({"(Alle Platten)", "Buche", "spanplatte"}));

    // Without board rows only the all-boards row is left, which also shows that a refill replaces
    // the earlier three rows.
    fill({{"Alu", "1000", ""}, {"Schraube", "", ""}});
    FillSwapRows(swaps, Order().SG_Quorix);
    EXPECT_EQ(swapMaterials(swaps), QStringList({"(Alle Platten)"}));
}

TEST_F(ToolDialogsTest, AllBoardsRowClearsTheFrontEdgeOfBoardRowsOnly)
{
    standardOrder();
    GridModel swaps(8, 0);
    FillSwapRows(swaps, Order().SG_Quorix);
    swaps.SetCellText(3, 1, "----"); // Kante V
    // Three rows change: rows 1 to 3 are boards whose front edges were Buche, ABS2 and K1. Row 4
    // is no board, and row 5's front edge was already empty.
    EXPECT_EQ(ApplyMaterialSwapsToOrder(swaps), 3);
    EXPECT_EQ(cell(ColKanteVorne, 1), "");
    EXPECT_EQ(cell(ColKanteVorne, 2), "");
    EXPECT_EQ(cell(ColKanteVorne, 3), "");
    EXPECT_EQ(cell(ColKanteVorne, 4), "ABS2"); // the bar
    EXPECT_EQ(cell(ColMaterial, 1), "Buche");  // empty "gegen Material" leaves it
    // A count above zero marks the global order modified.
    EXPECT_TRUE(Order().OrderModified);
}

TEST_F(ToolDialogsTest, MaterialSwapReplacesEdgesAndCoatingsToo)
{
    standardOrder();
    GridModel swaps(8, 0);
    FillSwapRows(swaps, Order().SG_Quorix);
    ASSERT_EQ(swaps.CellText(1, 2), "Buche");
    swaps.SetCellText(2, 2, "Eiche");
    swaps.SetCellText(4, 2, "K7"); // Kante H: only rows whose material was Buche
    // This grid-level call takes the grid directly; the order flags are checked through
    // ApplyMaterialSwapsToOrder further down.
    ApplyMaterialSwaps(swaps, Order().SG_Quorix);
    // Row 1: the edge first (back edge K7), then Buche -> Eiche wherever it stands.
    EXPECT_EQ(cell(ColMaterial, 1), "Eiche");
    // Had the material been replaced first, row 1 would no longer match Buche and its back edge
    // would stay empty; K7 shows that the edge step still sees the old material.
    EXPECT_EQ(cell(ColKanteHinten, 1), "K7");
    // The material replacement reaches every column where the text stands, not only ColMaterial.
    EXPECT_EQ(cell(ColKanteVorne, 1), "Eiche");
    EXPECT_EQ(cell(ColBelagOben, 1), "Eiche");
    // Row 2 is no Buche row: its back edge stays, its coating Buche becomes Eiche.
    EXPECT_EQ(cell(ColKanteHinten, 2), "");
    EXPECT_EQ(cell(ColBelagUnten, 2), "Eiche");
    EXPECT_EQ(cell(ColMaterial, 2), "spanplatte");
}

TEST_F(ToolDialogsTest, ASwapThatChangesNothingLeavesTheOrderUnmodified)
{
    standardOrder();
    // A non-empty optimisation result shows whether a swap throws it away.
    Order().OptimisationResult = QStringList{"P|1|"};
    GridModel swaps(8, 0);
    FillSwapRows(swaps, Order().SG_Quorix);
    swaps.SetCellText(2, 2, "Buche"); // the same text wherever Buche stands
    // Only real changes count: replacing Buche with Buche gives 0, so neither the modified flag
    // nor the optimisation result is touched.
    EXPECT_EQ(ApplyMaterialSwapsToOrder(swaps), 0);
    EXPECT_FALSE(Order().OrderModified);
    EXPECT_FALSE(Order().OptimisationResult.isEmpty());

    swaps.SetCellText(2, 2, "");
    swaps.SetCellText(2, 3, "MDF");
    // Swap row 3 is "spanplatte", and matching ignores case, so both row 2 "spanplatte" and row 3
    // "Spanplatte" become MDF.
    EXPECT_EQ(ApplyMaterialSwapsToOrder(swaps), 2); // rows 2 and 3, any spelling
    EXPECT_EQ(cell(ColMaterial, 3), "MDF");
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
}

TEST_F(ToolDialogsTest, MaterialSwapDialogAppliesOnOkOnly)
{
    standardOrder();
    // The runner edits and then aborts: ShowMaterialSwapDialog returns false and applies nothing.
    SetToolDialogRunner([](QDialog& d) {
        auto& f = static_cast<TFO_Mat_tauschen&>(d);
        f.Swaps->SetCellText(2, 1, "MDF");
        return int(ToolResultAbort);
    });
    EXPECT_FALSE(ShowMaterialSwapDialog());
    EXPECT_EQ(cell(ColMaterial, 1), "Buche");

    SetToolDialogRunner([](QDialog& d) {
        auto& f = static_cast<TFO_Mat_tauschen&>(d);
        EXPECT_EQ(f.objectName(), "FO_Mat_tauschen");
        // Three rows (all boards, Buche, spanplatte): the edit made in the aborted showing is
        // gone.
        EXPECT_EQ(f.Swaps->Rows(), 3); // filled afresh on each showing
        f.Swaps->SetCellText(2, 1, "MDF");
        // Clicking OK lets the dialog's own accept path set the result that the runner returns.
        f.OkButton->click();
        return f.result();
    });
    EXPECT_TRUE(ShowMaterialSwapDialog());
    EXPECT_EQ(cell(ColMaterial, 1), "MDF");
    // The all-boards row with MDF turns rows 1 to 3 into MDF; row 4 is no board and keeps Alu.
    EXPECT_EQ(cell(ColMaterial, 4), "Alu");
    EXPECT_TRUE(Order().OrderModified);
}

TEST_F(ToolDialogsTest, SwapComboListsStartWithTheClearEntry)
{
    // Without master tables only the clear entry is offered.
    FreeTables();
    EXPECT_EQ(SwapComboItems(3, "Buche", ""), QStringList({"----"}));
    EXPECT_EQ(SwapTargetColumn(3), ColKanteVorne);
    EXPECT_EQ(SwapTargetColumn(4), ColKanteHinten);
    EXPECT_EQ(SwapTargetColumn(5), ColKanteLinks);
    EXPECT_EQ(SwapTargetColumn(6), ColKanteRechts);
    EXPECT_EQ(SwapTargetColumn(8), ColBelagUnten);
}

// -------------------------------------------------------------- column swap

TEST_F(ToolDialogsTest, SwapKindOfAColumn)
{
    standardOrder();
    // Kinds by cell: in the material column, board rows give 'P', row 4 gives 'S' and row 5 'A'.
    // Coating columns give 'P' even on row 4, and edge columns give 'K' even when empty (row 5).
    const struct {
        int col, row;
        char kind;
    } cases[] = {{ColMaterial, 1, 'P'}, {ColMaterial, 4, 'S'}, {ColMaterial, 5, 'A'}, {ColBelagOben, 4, 'P'},
                 {ColBelagUnten, 1, 'P'}, {ColKanteHinten, 1, 'K'}, {ColKanteVorne, 5, 'K'}};
    for (const auto& c : cases)
        EXPECT_EQ(SwapKindFor(Order().SG_Quorix, c.col, c.row), QLatin1Char(c.kind)) << c.col << "/" << c.row;
}

// A board material's width without a length is a board part the run does
// not optimise ("Länge fehlt."): the material swap offers boards for it, the
// master-data shortcut opens the board and the batch finds a board part.
// The same sizes of a material that is no board stay an article's.
TEST_F(ToolDialogsTest, ABoardWidthWithoutALengthIsABoardPartInTheProgram)
{
    // The master tables are written into the temporary home before CreateTables and Open read
    // them.
    home.writeFile("Platten.DAT", testsupport::MasterTableLine({{1, "Buche"}, {2, "2800"}, {3, "2070"}}));
    home.writeFile("Artikel.DAT", testsupport::MasterTableLine({{1, "Schraube"}}));
    CreateTables();
    ASSERT_TRUE(Platten->Open());
    ASSERT_TRUE(Artikel->Open());
    fill({{"Buche", "", "300"}, {"Schraube", "", "300"}, {"Buche", "", ""}});
    // Buche with a width but no length is a board part 'P'; Schraube with the same sizes stays
    // 'A'; Buche with no sizes at all is 'A' too. SwapKindFor and RowKind must agree on every row.
    const char kinds[] = {'P', 'A', 'A'};
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(SwapKindFor(Order().SG_Quorix, ColMaterial, row), QLatin1Char(kinds[row - 1])) << row;
        EXPECT_EQ(Order().RowKind(row), QLatin1Char(kinds[row - 1])) << row;
    }
    EXPECT_TRUE(OrderHasPartKind(QStringLiteral("P")));
    fill({{"Schraube", "", "300"}, {"Buche", "", ""}});
    // Once the only width-bearing Buche row is gone, no board part is left.
    EXPECT_FALSE(OrderHasPartKind(QStringLiteral("P")));
    // The tables are released so later tests start without them.
    FreeTables();
}

TEST_F(ToolDialogsTest, ColumnSwapOfAnEdgeReplacesItInAllFourEdgeColumns)
{
    standardOrder();
    // The current cell is row 1's back edge, ABS2, which fills the label and the text field.
    Order().SG_Quorix.SetCurrent(ColKanteHinten, 1);
    SetToolDialogRunner([](QDialog& d) {
        auto& f = static_cast<TTauschenForm2&>(d);
        EXPECT_EQ(f.MaterialLabel->text(), "Material \"ABS2\" tauschen gegen:");
        EXPECT_EQ(f.Material->text(), "ABS2");
        f.Material->setText("K9");
        return int(ToolResultOk);
    });
    EXPECT_TRUE(SwapMaterialInColumn(1));
    EXPECT_EQ(SwapKind(), QLatin1Char('K'));
    // The swap matches ABS2 regardless of case in all four edge columns and every row, the bar row
    // 4 included; row 3's K1 is no match and stays.
    EXPECT_EQ(cell(ColKanteLinks, 1), "K9"); // abs2 as well
    EXPECT_EQ(cell(ColKanteHinten, 1), "K9");
    EXPECT_EQ(cell(ColKanteVorne, 2), "K9");
    EXPECT_EQ(cell(ColKanteVorne, 4), "K9"); // every row
    EXPECT_EQ(cell(ColKanteVorne, 3), "K1");
    EXPECT_TRUE(Order().OrderModified);
}

TEST_F(ToolDialogsTest, ColumnSwapWithEmptyValues)
{
    standardOrder();
    OrderGrid& g = Order().SG_Quorix;
    // An empty new value clears every match.
    EXPECT_EQ(SwapValueInColumn(g, ColMaterial, "SPANPLATTE", "", QLatin1Char('P')), 2);
    EXPECT_EQ(cell(ColMaterial, 2), "");
    EXPECT_EQ(cell(ColMaterial, 3), "");
    // An empty old value fills every empty cell of the column ...
    standardOrder();
    // Rows 2 to 5 have an empty top coating and get HPL; row 1's Buche is not empty and stays.
    EXPECT_EQ(SwapValueInColumn(g, ColBelagOben, "", "HPL", QLatin1Char('P')), 4);
    EXPECT_EQ(cell(ColBelagOben, 1), "Buche");
    EXPECT_EQ(cell(ColBelagOben, 5), "HPL");
    // ... and of all four edge columns for edge bandings.
    standardOrder();
    // With kind 'K', an empty old value fills the empty cells of all four edge columns, but no
    // coating column.
    SwapValueInColumn(g, ColKanteRechts, "", "K0", QLatin1Char('K'));
    EXPECT_EQ(cell(ColKanteRechts, 1), "K0");
    EXPECT_EQ(cell(ColKanteLinks, 2), "K0");
    EXPECT_EQ(cell(ColKanteVorne, 5), "K0");
    EXPECT_EQ(cell(ColKanteVorne, 1), "Buche");
    EXPECT_EQ(cell(ColBelagUnten, 1), ""); // no edge column
}

TEST_F(ToolDialogsTest, CancelledColumnSwapChangesNothing)
{
    standardOrder();
    Order().SG_Quorix.SetCurrent(ColMaterial, 2);
    SetToolDialogRunner([](QDialog& d) {
        static_cast<TTauschenForm2&>(d).Material->setText("MDF");
        return int(ToolResultAbort);
    });
    // After an abort, no cell changes and the order is not marked modified.
    EXPECT_FALSE(SwapMaterialInColumn(2));
    EXPECT_EQ(cell(ColMaterial, 2), "spanplatte");
    EXPECT_FALSE(Order().OrderModified);
}

// ---------------------------------------------------------- customer choice

TEST_F(ToolDialogsTest, CustomerDialogDatesAndTimes)
{
    // Day text: two-letter German weekday, then dd.MM.yyyy.
    EXPECT_EQ(DueDayText(QDate(2026, 12, 7)), "Mo 07.12.2026");
    EXPECT_EQ(DueDayText(QDate(2026, 12, 13)), "So 13.12.2026");
    // Half-hour steps from 07:00 to 18:30: (18.5 − 7) × 2 + 1 = 24 entries.
    const QStringList times = DueTimeItems();
    ASSERT_EQ(times.size(), 24);
    EXPECT_EQ(times.first(), "07:00");
    EXPECT_EQ(times.at(1), "07:30");
    EXPECT_EQ(times.last(), "18:30");

    // kunden_form() hands out a form whose field texts outlive the call; this is why tests restore
    // its fields at their end.
    Tkunden_form& f = kunden_form();
    f.datum_auswahl->setDate(QDate(2027, 1, 4));
    // DateChosen writes the calendar's date into the date field as day text.
    f.DateChosen();
    EXPECT_EQ(f.Datum_fertig->currentText(), "Mo 04.01.2027");
    const QDate today(2026, 12, 12);
    // PrepareShow lists 21 days from today, 12.12.2026 through 01.01.2027, yet keeps the chosen
    // 04.01.2027 as the current text although it is not in the list.
    f.PrepareShow(today);
    ASSERT_EQ(f.Datum_fertig->count(), 21);
    EXPECT_EQ(f.Datum_fertig->itemText(0), "Sa 12.12.2026");
    EXPECT_EQ(f.Datum_fertig->itemText(20), "Fr 01.01.2027");
    EXPECT_EQ(f.Datum_fertig->currentText(), "Mo 04.01.2027"); // the last choice stays
}

// The program's widgets speak German: the due date of a new order, its
// calendar and the number fields, whatever locale the desktop has.
TEST_F(ToolDialogsTest, DatesAndNumbersOfTheWindowsAreGerman)
{
    const QLocale before;
    // An English default locale shows that the widgets do not follow the desktop's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Removed again along with the restored default locale at the end, so later tests see neither.
    platform::installQtTranslations();   // as at start-up
    {
        Tkunden_form f;
        f.datum_auswahl->setDate(QDate(2026, 12, 13));
        EXPECT_EQ(f.datum_auswahl->text().toStdString(), "Sonntag, 13. Dezember 2026");
        ASSERT_NE(f.datum_auswahl->calendarWidget(), nullptr);
        const QLocale calendar = f.datum_auswahl->calendarWidget()->locale();
        EXPECT_EQ(calendar.language(), QLocale::German);
        EXPECT_EQ(calendar.dayName(7).toStdString(), "Sonntag");
        // A plain spin box with the default two decimals shows that number fields use the decimal
        // comma too.
        QDoubleSpinBox number;
        number.setValue(2.5);
        EXPECT_EQ(number.text().toStdString(), "2,50");
    }
    platform::removeQtTranslations();
    QLocale::setDefault(before);
}

TEST_F(ToolDialogsTest, CustomerDialogResults)
{
    SetToolDialogRunner([](QDialog& d) {
        auto& f = static_cast<Tkunden_form&>(d);
        // Text set as "ALT" before the call is gone when the runner sees the form.
        EXPECT_EQ(f.Kundenauswahl->currentText(), ""); // emptied on each showing
        f.Kundenauswahl->setEditText("MEIER");
        f.Uhrzeit_fertig->setEditText("08:30");
        // BitBtn3 ends the dialog with the new-customer result; the typed customer and time come
        // back in the result.
        f.BitBtn3->click();
        return f.result();
    });
    kunden_form().Kundenauswahl->setEditText("ALT");
    CustomerDialogResult r = ShowCustomerDialog();
    EXPECT_EQ(r.result, CustomerDialogResult::NewCustomer);
    EXPECT_EQ(r.Kundenauswahl, "MEIER");
    EXPECT_EQ(r.Uhrzeit_fertig, "08:30");

    // A rejected dialog maps to Abort, and ToolResultOk to Ok.
    SetToolDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_EQ(ShowCustomerDialog().result, CustomerDialogResult::Abort);
    SetToolDialogRunner([](QDialog&) { return int(ToolResultOk); });
    EXPECT_EQ(ShowCustomerDialog().result, CustomerDialogResult::Ok);
}

// "Fertig bis" and "Uhrzeit" of "Kunde auswählen" become the due date: a
// text that names no day, an hour past 23, a minute past 59 or a text that is
// no time is named (for the time the message of the due date's picker,
// through the question seam) and the dialog stays open with what was typed;
// a day and a time end it, written as the lists write them ("ddd dd.mm.yyyy",
// "HH:MM").
TEST_F(ToolDialogsTest, TheCustomerChoiceEndsOnlyWithADayAndATimeOfTheDay)
{
    enum Field { Day, Time };
    // Each case types into one field while the other holds a valid value. Worked cases: "1630"
    // splits into 16:30, "2530" into hour 25, "7.5" gives 07:05, "730" elsewhere gives 07:30,
    // "23.12.26" takes 2026, "0.1.2027" is padded to 00.01.2027 in the message, and the digits
    // override a wrong day name.
    const struct {
        Field field;
        const char* typed;
        int button;        // OK or "Neuer Kunde"
        const char* named; // a part of the message; empty: taken
        const char* shown; // the field after it was taken
    } cases[] = {
        {Time, "25", ToolResultOk, "Stunde 25", ""},
        {Time, "2530", ToolResultYes, "Stunde 25", ""},
        {Time, "24:00", ToolResultOk, "Stunde 24", ""},
        {Time, "14:75", ToolResultYes, "Minute 75", ""},
        {Time, "12.60", ToolResultOk, "Minute 60", ""},
        {Time, "12:3x", ToolResultOk, "keine Uhrzeit", ""},
        {Time, "zwölf", ToolResultOk, "keine Uhrzeit", ""},
        {Time, "-1", ToolResultOk, "keine Uhrzeit", ""},
        {Time, "1:2:3", ToolResultOk, "keine Uhrzeit", ""},
        {Time, ":30", ToolResultOk, "keine Uhrzeit", ""},
        {Time, "99999999999900", ToolResultOk, "keine Uhrzeit", ""},
        {Time, "08:30", ToolResultOk, "", "08:30"},
        {Time, "7", ToolResultYes, "", "07:00"},
        {Time, "1630", ToolResultOk, "", "16:30"},
        {Time, "7.5", ToolResultOk, "", "07:05"},
        {Time, " 9:15 ", ToolResultOk, "", "09:15"},
        {Time, "23:59", ToolResultOk, "", "23:59"},
        {Time, "", ToolResultOk, "", ""},
        {Day, "Mo 2314.12.2026", ToolResultOk, "ist kein Datum", ""},
        {Day, "23", ToolResultYes, "ist kein Datum", ""},
        {Day, "morgen", ToolResultOk, "ist kein Datum", ""},
        {Day, "14.12.2026 12:00", ToolResultOk, "ist kein Datum", ""},
        {Day, "14.12.", ToolResultOk, "ist kein Datum", ""},
        {Day, "-1.12.2026", ToolResultOk, "ist kein Datum", ""},
        {Day, "31.02.2026", ToolResultYes, "Den 31.02.2026 gibt es nicht", ""},
        {Day, "Di 30.13.2026", ToolResultOk, "Den 30.13.2026 gibt es nicht", ""},
        {Day, "0.1.2027", ToolResultOk, "Den 00.01.2027 gibt es nicht", ""},
        {Day, "Mo 14.12.2026", ToolResultOk, "", "Mo 14.12.2026"},
        {Day, "23.12.2026", ToolResultYes, "", "Mi 23.12.2026"},
        {Day, "23.12.26", ToolResultOk, "", "Mi 23.12.2026"},
        {Day, " fr 18.12.2026 ", ToolResultOk, "", "Fr 18.12.2026"},
        {Day, "Di 14.12.2026", ToolResultOk, "", "Mo 14.12.2026"}, // the digits name the day
        {Day, "1.2.2027", ToolResultOk, "", "Mo 01.02.2027"},
        {Day, "", ToolResultOk, "", ""},
    };
    Tkunden_form& f = kunden_form();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromUtf8(c.typed);
        QComboBox* field = c.field == Day ? f.Datum_fertig : f.Uhrzeit_fertig;
        f.show();
        // A result of -1 marks the dialog as not ended, so it still being -1 proves that EndWith
        // refused.
        f.setResult(-1);
        // Cleared so each case counts only its own messages.
        dialogs->clearAsked();
        // Both fields start valid, so only the field under test can fail.
        f.Datum_fertig->setEditText("Mo 14.12.2026");
        f.Uhrzeit_fertig->setEditText("12:00");
        field->setEditText(typed);
        // EndWith performs the check a button click triggers and returns whether the dialog ended.
        const bool ended = f.EndWith(c.button);
        if (*c.named) {
            EXPECT_FALSE(ended);
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(f.result(), -1);
            ASSERT_EQ(dialogs->asked().size(), 1);
            const platform::DialogRequest& said = dialogs->asked().first();
            // The shown text equals what TypedDayFault or TypedTimeFault build, so the dialog and
            // these helpers share one wording.
            EXPECT_EQ(said.text, c.field == Day ? TypedDayFault(typed) : TypedTimeFault(typed));
            EXPECT_TRUE(said.text.contains(QString::fromUtf8(c.named))) << said.text.toStdString();
            EXPECT_TRUE(said.text.contains(c.field == Day ? "Das Datum" : "Die Uhrzeit")) << said.text.toStdString();
            EXPECT_TRUE(said.text.contains("nicht übernommen")) << said.text.toStdString();
            EXPECT_EQ(said.caption, c.field == Day ? "Fertig bis" : "Uhrzeit");
            EXPECT_EQ(field->currentText(), typed); // as typed, to be mended
            EXPECT_FALSE(f.Result(f.result()).DueDate.has_value());
        } else {
            EXPECT_TRUE(ended);
            EXPECT_FALSE(f.isVisible());
            EXPECT_EQ(f.result(), c.button);
            EXPECT_TRUE(dialogs->asked().isEmpty()) << dialogs->askedTexts().join("\n").toStdString();
            EXPECT_EQ(field->currentText(), QString::fromUtf8(c.shown));
            EXPECT_TRUE(f.Result(f.result()).DueDate.has_value());
        }
    }
    // The form outlives the test; hiding it and restoring the time keep later tests independent of
    // these cases.
    f.hide();
    f.Uhrzeit_fertig->setEditText("12:00");
}

// A new order for a customer: OK with "25" in "Uhrzeit" keeps the dialog
// open and sets nothing; aborting it then leaves the due date as it was.
// Mended to "1630", OK sets the due date with "16:30".
TEST_F(ToolDialogsTest, ANewOrderTakesNoDueDateWithATimeTheDayDoesNotHave)
{
    // The hooks are saved and restored at the end; wiring ShowCustomerDialog in makes
    // NewOrder(true) show the customer form through the runner.
    const OrderCommandHooks hooks = CommandHooks();
    CommandHooks().ShowCustomerDialog = ShowCustomerDialog;
    // A known due date shows whether the aborted dialog touched it.
    SetDueDate("Fr 18.12.2026 08:00");
    bool stayedOpen = false;
    SetToolDialogRunner([&](QDialog& d) {
        auto& f = static_cast<Tkunden_form&>(d);
        f.show();
        f.setResult(-1);
        f.Datum_fertig->setEditText("Mo 21.12.2026");
        f.Uhrzeit_fertig->setEditText("25");
        // OK with hour 25 keeps the form open and raises one message; BitBtn2 then aborts it.
        f.BitBtn1->click();
        stayedOpen = f.isVisible() && f.result() == -1;
        f.BitBtn2->click();
        return f.result();
    });
    // NewOrder(true) returns true here even though the customer dialog was aborted.
    EXPECT_TRUE(NewOrder(true));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(DueDateText(), "Fr 18.12.2026 08:00");

    SetToolDialogRunner([](QDialog& d) {
        auto& f = static_cast<Tkunden_form&>(d);
        f.show();
        f.Datum_fertig->setEditText("Mo 21.12.2026");
        // Four digits are taken as hours and minutes, written as 16:30.
        f.Uhrzeit_fertig->setEditText("1630");
        f.BitBtn1->click();
        return f.result();
    });
    EXPECT_TRUE(NewOrder(true));
    EXPECT_EQ(DueDateText(), "Mo 21.12.2026 16:30");
    kunden_form().Uhrzeit_fertig->setEditText("12:00");
    CommandHooks() = hooks;
}

// A new order for a customer: "23" typed into "Fertig bis" after the day
// name ("Mo 2314.12.2026") keeps the dialog open with the date field ready to
// be typed anew; aborting it leaves the due date as it was. "23.12.2026"
// typed then is taken with the day's name.
TEST_F(ToolDialogsTest, ANewOrderTakesNoDueDateFromATextThatNamesNoDay)
{
    const OrderCommandHooks hooks = CommandHooks();
    CommandHooks().ShowCustomerDialog = ShowCustomerDialog;
    SetDueDate("Fr 18.12.2026 08:00");
    QString typed;
    bool stayedOpen = false;
    bool dateSelected = false;
    SetToolDialogRunner([&](QDialog& d) {
        auto& f = static_cast<Tkunden_form&>(d);
        f.show();
        // The form is made the active window so focus and simulated keys reach its line edit.
        QApplication::setActiveWindow(&f);
        f.setResult(-1);
        f.Datum_fertig->setEditText("Mo 14.12.2026");
        f.Uhrzeit_fertig->setEditText("12:00");
        QLineEdit* line = f.Datum_fertig->lineEdit();
        line->setFocus();
        // The cursor sits after "Mo ", so typing "23" yields "Mo 2314.12.2026".
        line->setCursorPosition(3);
        QTest::keyClicks(line, "23");
        typed = f.Datum_fertig->currentText();
        f.BitBtn1->click();
        stayedOpen = f.isVisible() && f.result() == -1;
        // After the refused OK, the date line must hold focus with its whole text selected, so
        // that new typing replaces it.
        dateSelected = line->hasFocus() && line->selectedText() == typed;
        f.BitBtn2->click();
        return f.result();
    });
    EXPECT_TRUE(NewOrder(true));
    EXPECT_EQ(typed, "Mo 2314.12.2026");
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(dateSelected);
    EXPECT_EQ(dialogs->askedTexts(),
              QStringList{"\"Mo 2314.12.2026\" ist kein Datum (TT.MM.JJJJ). Das Datum wurde nicht übernommen."});
    EXPECT_EQ(DueDateText(), "Fr 18.12.2026 08:00");

    SetToolDialogRunner([](QDialog& d) {
        auto& f = static_cast<Tkunden_form&>(d);
        f.show();
        f.Datum_fertig->setEditText("23.12.2026");
        f.Uhrzeit_fertig->setEditText("12:00");
        f.BitBtn1->click();
        return f.result();
    });
    EXPECT_TRUE(NewOrder(true));
    EXPECT_EQ(DueDateText(), "Mi 23.12.2026 12:00");
    // The date field is set back to today's day text for later tests.
    kunden_form().Datum_fertig->setEditText(DueDayText(wallclock::Date()));
    CommandHooks() = hooks;
}

// Whatever button ends "Kunde auswählen", the due date is set from its
// fields as a day ("23.12.26" becomes "Mi 23.12.2026 12:00"), or not at all
// where the date field names no day or the time field no time: never the
// text as typed. An empty date field gives a new order no due date and
// leaves the order's as it is when the dialog is aborted.
TEST_F(ToolDialogsTest, TheCustomerChoiceSetsTheDueDateAsADayWhateverButtonEndsIt)
{
    const OrderCommandHooks hooks = CommandHooks();
    CommandHooks().ShowCustomerDialog = ShowCustomerDialog;
    enum Ends { Ok, Cancel, NewCustomer, Closed };
    // Cancel and Closed still set a due date from valid fields. A time of "" gives the day alone.
    // Any invalid field keeps the earlier date. An empty day keeps it on Cancel but clears it for
    // Ok and NewCustomer.
    const struct {
        const char* day;
        const char* time;
        Ends ends;
        const char* due; // the due date afterwards
    } cases[] = {
        {"23.12.26", "12:00", Cancel, "Mi 23.12.2026 12:00"},
        {"23.12.26", "12:00", Closed, "Mi 23.12.2026 12:00"},
        {" mo 21.12.2026 ", "730", Cancel, "Mo 21.12.2026 07:30"},
        {"23.12.26", "", Cancel, "Mi 23.12.2026"},
        {"23.12.26", "12:00", Ok, "Mi 23.12.2026 12:00"},
        {"1.2.27", "16.30", NewCustomer, "Mo 01.02.2027 16:30"},
        {"23", "12:00", Cancel, "Fr 18.12.2026 08:00"},
        {"31.02.2026", "12:00", Cancel, "Fr 18.12.2026 08:00"},
        {"Mo 2314.12.2026", "12:00", Closed, "Fr 18.12.2026 08:00"},
        {"23.12.26", "25", Cancel, "Fr 18.12.2026 08:00"},
        {"23.12.26", "12 Uhr", Closed, "Fr 18.12.2026 08:00"},
        {"", "12:00", Cancel, "Fr 18.12.2026 08:00"},
        {"", "12:00", Ok, ""},
        {"", "", NewCustomer, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.day) + " / " + c.time + " / " + std::to_string(int(c.ends)));
        // The due date is reset each round, so every case starts from the same earlier value.
        SetDueDate("Fr 18.12.2026 08:00");
        SetToolDialogRunner([&](QDialog& d) {
            auto& f = static_cast<Tkunden_form&>(d);
            f.show();
            QApplication::setActiveWindow(&f);
            f.setResult(-1);
            // Select-all and Backspace empty each field before typing, as a user would.
            for (QComboBox* field : {f.Datum_fertig, f.Uhrzeit_fertig}) {
                QLineEdit* line = field->lineEdit();
                line->setFocus();
                line->selectAll();
                QTest::keyClick(line, Qt::Key_Backspace);
                QTest::keyClicks(line, QString::fromUtf8(field == f.Datum_fertig ? c.day : c.time));
            }
            switch (c.ends) {
            case Ok: QTest::mouseClick(f.BitBtn1, Qt::LeftButton); break;
            case Cancel: QTest::mouseClick(f.BitBtn2, Qt::LeftButton); break;
            case NewCustomer: QTest::mouseClick(f.BitBtn3, Qt::LeftButton); break;
            // reject() is the path of closing the window, with no button involved.
            case Closed: f.reject(); break;
            }
            // OK and "Neuer Kunde" keep the dialog open on what names no day;
            // the worker then aborts it.
            if (f.isVisible())
                QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
            return f.result();
        });
        EXPECT_TRUE(NewOrder(true));
        EXPECT_EQ(DueDateText().toStdString(), c.due);
    }
    SetToolDialogRunner({});
    kunden_form().Datum_fertig->setEditText(DueDayText(wallclock::Date()));
    kunden_form().Uhrzeit_fertig->setEditText("12:00");
    CommandHooks() = hooks;
}

// ---------------------------------------------------------- take-along copy

namespace {

// Writes a file with a chosen modification time, so age filters do not depend on the real clock. A
// failed ASSERT here returns only from this helper.
void writeFileAt(const QString& path, const QByteArray& content, const QDateTime& modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Flushing first keeps buffered bytes, written on close, from moving the time set next.
    f.flush();
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

TEST_F(ToolDialogsTest, TakeAlongCopiesOnlyRecentOrdersWithoutDatabase)
{
    const QDateTime now(QDate(2026, 12, 12), QTime(12, 0));
    writeFileAt(home.file("Alt.WOP"), "alt", now.addDays(-10));
    writeFileAt(home.file("Kunden/Neu.wop"), "neu", now.addSecs(-3600));
    writeFileAt(home.file("Neu.TXT"), "text", now);
    const QString target = home.file("Stick");
    // Three days: Alt.WOP is ten days old and left out; Kunden/Neu.wop is an hour old, found in a
    // subfolder with a lowercase extension, and copied flat into the target; Neu.TXT has the wrong
    // extension.
    const TakeAlongResult r = CopyRecentOrdersRun(3, target, now);
    EXPECT_EQ(r.Counter, 1);
    EXPECT_EQ(r.ErrorText, "");
    EXPECT_EQ(r.Message, "1 Aufträge wurden kopiert");
    EXPECT_TRUE(QFile::exists(target + "/Neu.wop"));
    EXPECT_FALSE(QFile::exists(target + "/Alt.WOP"));
    // The run leaves the current directory at home, which is why SetUp and TearDown save and
    // restore it.
    EXPECT_EQ(QDir::currentPath(), home.path());

    // A second run overwrites the earlier copy and does not find the copies themselves.
    writeFileAt(home.file("Kunden/Neu.wop"), "neuer", now.addSecs(-60));
    // The target folder lies inside home, yet its copies are not counted again: still one order.
    const TakeAlongResult again = CopyRecentOrdersRun(3, target, now);
    EXPECT_EQ(again.Message, "1 Aufträge wurden kopiert");
    EXPECT_EQ(home.readFile("Stick/Neu.wop"), "neuer");

    // A copy that fails (a full stick, injected) keeps the earlier copy and says why.
    writeFileAt(home.file("Kunden/Neu.wop"), "am neuesten", now.addSecs(-30));
    // The injected fault fails writes whose path contains "Stick" and is removed right after the
    // run, so no later test is affected.
    atomicfile::setWriteFault([](const QString& path) { return path.contains("Stick"); });
    const TakeAlongResult full = CopyRecentOrdersRun(3, target, now);
    atomicfile::setWriteFault({});
    EXPECT_TRUE(full.ErrorText.contains("Kein Speicherplatz mehr auf dem Gerät")) << full.ErrorText.toStdString();
    // The copy made by the second run stays intact despite the failed third run.
    EXPECT_EQ(home.readFile("Stick/Neu.wop"), "neuer");
}

TEST_F(ToolDialogsTest, TakeAlongWithNothingToCopy)
{
    const QDateTime now(QDate(2026, 12, 12), QTime(12, 0));
    writeFileAt(home.file("A.WOP"), "a", now.addSecs(-1));
    // With zero days, a file one second old is not found, and the message uses CRLF line breaks.
    const TakeAlongResult r = CopyRecentOrdersRun(0, home.file("Ziel"), now);
    EXPECT_EQ(r.Counter, 0);
    EXPECT_EQ(r.Message, "Fehler beim Kopieren der Daten:\r\nKeine Aufträge gefunden\r\n");
}

TEST_F(ToolDialogsTest, TakeAlongReportsOrdersOfOneNameFromDifferentFolders)
{
    const QDateTime now(QDate(2026, 12, 12), QTime(12, 0));
    writeFileAt(home.file("a/Tisch.WOP"), "erster", now.addSecs(-10));
    writeFileAt(home.file("b/TISCH.wop"), "zweiter", now.addSecs(-10));
    // Two files whose names differ only in case: the first is copied and counted, the second is
    // not, and the error names both paths, which makes the run count as failed.
    const TakeAlongResult r = CopyRecentOrdersRun(1, home.file("Ziel"), now);
    EXPECT_EQ(r.Counter, 1);
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(r.Message.startsWith("Fehler beim Kopieren der Daten:\r\n"));
    EXPECT_TRUE(r.ErrorText.contains("b/TISCH.wop")) << r.ErrorText.toStdString();
    EXPECT_TRUE(r.ErrorText.contains("a/Tisch.WOP"));
    EXPECT_EQ(home.readFile("Ziel/Tisch.WOP"), "erster");
    EXPECT_FALSE(QFile::exists(home.file("Ziel/TISCH.wop")));
}

TEST_F(ToolDialogsTest, TakeAlongCopiesTheDatabaseFileWithoutCountingIt)
{
    const QDateTime now(QDate(2026, 12, 12), QTime(12, 0));
    writeFileAt(home.file("stamm.db"), "db", now.addDays(-100));
    writeFileAt(home.file("A.WOP"), "a", now);
    // The file after "Data Source=" is copied though it is 100 days old, and it is not counted as
    // an order.
    Program().DatabaseString = "Provider=SQLite;Data Source=stamm.db;User=x";
    TakeAlongResult r = CopyRecentOrdersRun(1, home.file("Ziel"), now);
    EXPECT_EQ(r.Message, "1 Aufträge wurden kopiert");
    EXPECT_EQ(home.readFile("Ziel/stamm.db"), "db");

    // A database file that is not there is an error, the orders are copied all the same.
    Program().DatabaseString = "Data Source=fehlt.db";
    // The missing database file is named in the error, while the order is still copied and
    // counted.
    r = CopyRecentOrdersRun(1, home.file("Ziel"), now);
    EXPECT_EQ(r.Counter, 1);
    EXPECT_TRUE(r.ErrorText.contains("fehlt.db"));
}

TEST_F(ToolDialogsTest, TakeAlongNeedsATargetFolder)
{
    const QDateTime now(QDate(2026, 12, 12), QTime(12, 0));
    writeFileAt(home.file("A.WOP"), "a", now);
    // A blank target fails the run and leaves the source file untouched.
    const TakeAlongResult r = CopyRecentOrdersRun(1, "  ", now);
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(home.readFile("A.WOP"), "a");
}

TEST_F(ToolDialogsTest, TakeAlongDialogWritesBackDaysAndFolder)
{
    const QDateTime now(QDate(2026, 12, 12), QTime(12, 0));
    writeFileAt(home.file("A.WOP"), "a", now.addDays(-2));
    // CopyRecentOrders takes no time, so the fixed clock supplies now; A.WOP is two days old,
    // inside the five days chosen.
    wallclock::ScopedFixedClock clock(now);
    const QString target = home.file("Ziel");
    SetToolDialogRunner([target](QDialog& d) {
        auto& f = static_cast<TMitnehmenForm&>(d);
        // The dialog is prefilled from the in/out parameters, and its values are written back on
        // OK.
        EXPECT_EQ(f.Tage->value(), 1);
        EXPECT_EQ(f.Verzeichnis->text(), "alt");
        f.Tage->setValue(5);
        f.Verzeichnis->setText(target);
        return int(ToolResultOk);
    });
    int days = 1;
    QString folder = "alt";
    EXPECT_TRUE(CopyRecentOrders(days, folder));
    EXPECT_EQ(days, 5);
    EXPECT_EQ(folder, target);
    // The outcome message reaches the user through the dialog provider.
    EXPECT_EQ(dialogs->askedTexts(), QStringList({"1 Aufträge wurden kopiert"}));

    SetToolDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    // On rejection, nothing runs and days keeps its earlier value.
    EXPECT_FALSE(CopyRecentOrders(days, folder));
    EXPECT_EQ(days, 5);
}

// ------------------------------------------------- with master tables

namespace {

// Same tests, run on the master data that the fixture provides.
class ToolDialogsTablesTest : public masterfixture::MasterDataTest {};

// The expected combo list: the table's group list sorted, with the clear entry in front.
QStringList expectedCombo(TDatenBank* table, const QString& group)
{
    QStringList list;
    table->GetGroupList(list, group);
    list.sort();
    list.prepend("----");
    return list;
}

} // namespace

TEST_F(ToolDialogsTablesTest, SwapComboListsComeFromTheTableOfTheMaterial)
{
    // A third argument starting with ">" picks the group after it. The material decides the table
    // for column 2: SP19 gives boards, ALU20 gives Stangen, and a name found nowhere falls back to
    // boards.
    const QStringList edges = SwapComboItems(3, "SP19", "");
    EXPECT_EQ(edges, expectedCombo(Kanten, ""));
    EXPECT_TRUE(edges.contains("3mm Buche"));
    EXPECT_EQ(SwapComboItems(4, "SP19", ">ABS"), expectedCombo(Kanten, "ABS"));
    EXPECT_TRUE(SwapComboItems(4, "SP19", ">ABS").contains("ABS2"));
    EXPECT_EQ(SwapComboItems(2, "ALU20", ""), expectedCombo(Stangen, ""));
    EXPECT_TRUE(SwapComboItems(2, "ALU20", "").contains("ALU20"));
    EXPECT_EQ(SwapComboItems(7, "SP19", ""), expectedCombo(Platten, ""));
    EXPECT_EQ(SwapComboItems(2, "(Alle Platten)", ""), expectedCombo(Platten, "")); // found nowhere: boards
    EXPECT_EQ(SwapComboItems(2, "SP19", ">Span"), expectedCombo(Platten, "Span"));
    EXPECT_TRUE(SwapComboItems(2, "SP19", ">Span").contains("SP19"));
}


TEST_F(ToolDialogsTablesTest, CustomerListIsTheKeyColumnInTableOrder)
{
    // Field 1 holds the company and field 5 the key; the empty table gives an empty list.
    ASSERT_TRUE(Kunden->Open());
    EXPECT_TRUE(CustomerKeys(Kunden).isEmpty());
    for (const char* key : {"MEIER", "ABEL"}) {
        Kunden->Append();
        Kunden->SetField(1, QString("Firma ") + key);
        Kunden->SetField(5, key);
        Kunden->Post();
    }
    // The keys come in table order, not sorted: MEIER before ABEL.
    EXPECT_EQ(CustomerKeys(Kunden), QStringList({"MEIER", "ABEL"}));
    Tkunden_form& f = kunden_form();
    f.Kundenauswahl->setEditText("AB");
    // Refilling the list keeps the text already typed.
    f.FillCustomerList();
    EXPECT_EQ(f.Kundenauswahl->count(), 2);
    EXPECT_EQ(f.Kundenauswahl->currentText(), "AB"); // the typed text stays
}

TEST_F(ToolDialogsTest, MainWindowCommandsReachTheDialogs)
{
    // InstallToolHooks overwrites all four hook sets, so they are saved here and put back before
    // the checks.
    const MainCommandHooks mainHooks = MainHooks();
    const OrderCommandHooks commandHooks = CommandHooks();
    const StartHooks startHooks = Hooks();
    const GrundwertHooks settingsHooks = GrundwertHook();
    InstallToolHooks();
    // The ini path points into the temporary home so no real settings file is touched.
    Program().MainIniPath = home.file("QUORIX.INI");
    QStringList shown;
    // The runner records each dialog's objectName and rejects it, so no dialog's work runs.
    SetToolDialogRunner([&shown](QDialog& d) {
        shown << d.objectName();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(MainHooks().ShowMaterialSwap);
    MainHooks().ShowMaterialSwap();
    TakeAlongCommand();
    CommandHooks().ShowCustomerDialog();
    GrundwertHook().ShowCuttingPlanColours();
    MainHooks() = mainHooks;
    CommandHooks() = commandHooks;
    Hooks() = startHooks;
    GrundwertHook() = settingsHooks;
    // The names appear in the order of the four calls above.
    EXPECT_EQ(shown, QStringList({"FO_Mat_tauschen", "MitnehmenForm", "kunden_form", "FarbenForm"}));
    // The rejected dialogs raised no message dialogs.
    EXPECT_TRUE(dialogs->asked().isEmpty()) << dialogs->askedTexts().join("\n").toStdString();
}
