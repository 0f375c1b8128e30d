/*
 * Tests routines of the order library: splitting result-line fields, material short codes, the
 * kind of an order row, and identifier texts chosen by settings. It also covers usable order stock
 * from the pallet board list, price and location lookups in the master tables, inserting, copying
 * and deleting grid rows, and saving column layouts in the Spalten section. MasterData sets up
 * what the lookups need: a temporary home with master table files, scripted dialogs and a number
 * format, with four tables opened. Its destructor frees the tables and restores the global state.
 * Tests without it work on the order grid, the settings or a grid of their own.
 */
#include "workspace/OrderModel.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "foundation/StringGrid.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Members are destroyed in reverse order after the destructor body runs. So the tables are freed
// before the number format is restored, and the temporary home goes last.
struct MasterData {
    TempHome home;
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> old;
    ScopedNumberFormat format{QStringLiteral(",.")};
    MasterData()
    {
        // Scripted dialogs replace the global ones, so any questions asked during a test can be
        // checked; the old dialogs are kept for restoring.
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        old = platform::setDialogs(std::move(s));
        Program().reset();
        Program().HomeDirectory = home.path();
        // Each line lists field numbers with their texts. The lookup test reads fields 12 and 43
        // as the board's two prices, fields 30 and 31 as a further size, and field 72 as its
        // place.
        home.writeFile("Platten.DAT",
                       MasterTableLine({{1, "MDF 19"}, {2, "2800"}, {3, "2070"}, {12, "25,50"}, {30, "1250"},
                                  {31, "625,5"}, {43, "31,00"}, {72, "Regal 4"}})
                           + MasterTableLine({{1, "SPAN 19"}, {2, "2800"}, {3, "2070"}, {12, "9"}}));
        home.writeFile("Kanten.DAT", MasterTableLine({{1, "ABS 2"}, {3, "1,25"}, {4, "2"}, {10, "1,75"}}));
        home.writeFile("Stangen.DAT", MasterTableLine({{1, "ALU 20"}, {55, "Lager Süd"}}));
        home.writeFile("Rest.DAT", MasterTableLine({{1, "0007"}, {2, "MDF 19"}, {3, "1000"}, {4, "500"}, {7, "Wagen 2"}}));
        CreateTables();
        for (TDatenBank* t : {Platten, Kanten, Stangen, Rest})
            t->Open();
    }
    ~MasterData()
    {
        FreeTables();
        Program().reset();
        Order().Reset();
        platform::setDialogs(std::move(old));
    }
};

} // namespace

TEST(ResultFields, TakeBarFieldAndLetterSeparators)
{
    QString line = "P|Spanplatte|19|";
    // Each call takes the text up to the next "|" and removes it together with the bar; an empty
    // line gives an empty field.
    EXPECT_EQ(TakeBarField(line), "P");
    EXPECT_EQ(TakeBarField(line), "Spanplatte");
    EXPECT_EQ(TakeBarField(line), "19");
    EXPECT_EQ(line, "");
    EXPECT_EQ(TakeBarField(line), "");
    QString size = "2800X2070";
    // The separator "x" also splits at an upper-case "X", and an empty separator takes the whole
    // rest.
    EXPECT_EQ(TakeField(size, "x"), "2800");
    EXPECT_EQ(size, "2070");
    EXPECT_EQ(TakeField(size, ""), "2070");
    EXPECT_EQ(size, "");
}

TEST(MaterialCode, FirstAndALetterSecond)
{
    const std::pair<QString, QString> cases[] = {
        {"spanplatte", "SP"}, {"3D-Platte", "3D"}, {"1-Platte", "1"}, {"", ""}, {"ä", "Ä"}, {"xäb", "X"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(MaterialShortCode(in), out) << in.toStdString();
}

// A board material's width without a length (or beside a length of 0) is a
// board part the run does not optimise ("Länge fehlt."), no article; rows of
// any other material keep the kind their sizes give.
TEST(OrderRows, ABoardWidthWithoutALengthIsABoardPart)
{
    MasterData data;
    Order().Reset();
    OrderGrid& g = Order().SG_Quorix;
    // Widened only when narrower, so that columns 4 to 6 (material, length, width) exist.
    if (g.ColCount() < OrderColumnCount)
        g.SetColCount(OrderColumnCount);
    const struct {
        const char *material, *length, *width;
        char kind;
    } cases[] = {{"MDF 19", "", "600", 'P'},  // was an article
                 {"mdf 19", "", "600", 'P'},
                 {"MDF 19", "", "", 'A'},     // an article of the board's key
                 {"MDF 19", "", "0", 'A'},
                 {"MDF 19", "1000", "", 'S'},
                 {"MDF 19", "1000", "600", 'P'},
                 {"MDF 19", "0", "", 'S'},
                 {"ALU 20", "", "600", 'A'},  // a bar's: its kind stays
                 {"Griff", "", "600", 'A'},   // no board: its kind stays
                 {"", "", "600", 'A'}};
    // One row more than there are cases, since data rows are counted from 1.
    g.SetRowCount(int(std::size(cases)) + 1);
    int row = 0;
    for (const auto& c : cases) {
        ++row;
        g.SetCell(4, row, QString::fromUtf8(c.material));
        g.SetCell(5, row, QString::fromUtf8(c.length));
        g.SetCell(6, row, QString::fromUtf8(c.width));
    }
    row = 0;
    for (const auto& c : cases) {
        ++row;
        SCOPED_TRACE(std::string(c.material) + ": " + c.length + " x " + c.width);
        // The material is matched without regard to case, and OrderRowKind and RowKind must agree
        // for every case.
        EXPECT_EQ(OrderRowKind(g, row), QLatin1Char(c.kind));
        EXPECT_EQ(RowKind(row), QLatin1Char(c.kind)); // what the routine library reads
    }
}

TEST(OrderRows, RowKindAndIdentifierText)
{
    Order().Reset();
    OrderGrid& g = Order().SG_Quorix;
    if (g.ColCount() < OrderColumnCount)
        g.SetColCount(OrderColumnCount);
    g.SetRowCount(4);
    g.SetCell(1, 1, "Seite");
    g.SetCell(3, 1, "links");
    g.SetCell(6, 1, "600");
    g.SetCell(5, 2, "1000");
    g.SetCell(5, 3, "1000");
    g.SetCell(6, 3, "500");
    // With no material named, the sizes alone decide: a width only gives A, a length only gives S,
    // and both give P.
    EXPECT_EQ(RowKind(1), 'A');
    EXPECT_EQ(RowKind(2), 'S');
    EXPECT_EQ(RowKind(3), 'P');

    // The number before each setting's text picks the column, and an empty separator gives ", ".
    settings::set("KennungFeldID", "1 Kennung");
    settings::set("KennungFeldID2", "3 Bemerkung");
    settings::set("KennungFeldTrenn", "");
    // A third argument of 0 joins both fields, while 1 and 2 give one field each. Row 0 and an
    // unknown kind give an empty text.
    EXPECT_EQ(IdentifierText('P', 1, 0), "Seite, links");
    EXPECT_EQ(IdentifierText('P', 1, 1), "Seite");
    EXPECT_EQ(IdentifierText('P', 1, 2), "links");
    EXPECT_EQ(IdentifierText('P', 0, 0), "");
    EXPECT_EQ(IdentifierText('X', 1, 0), "");
    settings::set("KennungFeldIDListe", "0 Zeile");
    settings::set("KennungFeldIDListe2", "91 Bemerkung/Kennung");
    settings::set("KennungFeldTrennListe", "/");
    EXPECT_EQ(IdentifierText('L', 1, 0), "1/links/Seite");
    settings::set("KennungFeldIDProfile", "90");
    settings::set("KennungFeldIDProfile2", "99");   // beyond the grid: empty
    EXPECT_EQ(IdentifierText('S', 1, 0), "Seite, links,");
    // The settings are global, so every key set here is cleared for the tests that follow.
    for (const char* c : {"KennungFeldID", "KennungFeldID2", "KennungFeldTrenn", "KennungFeldIDListe",
                          "KennungFeldIDListe2", "KennungFeldTrennListe", "KennungFeldIDProfile",
                          "KennungFeldIDProfile2"})
        settings::set(c, QString());
    Order().Reset();
}

TEST(OrderStock, UsableRowsOfThePalletBoardList)
{
    ScopedNumberFormat german(",.");
    // Puts QChar(0xA6) after each cell; the rows are then joined with QChar(1) below.
    auto row = [](const QStringList& cells) {
        QString r;
        for (const QString& c : cells)
            r += c + QChar(0xA6);
        return r;
    };
    const QString list = row({"MDF 19", "2800.5", "2070", "3", "0", "", "0"}) + QChar(1)
                         + row({"mdf 19", "1000", "500", "0", "1", "", "0"}) + QChar(1)
                         + row({"MDF 19", "900", "500", "0", "0", "", "0"}) + QChar(1)
                         + row({"MDF 19", "800", "400", "5", "0", "", "1"}) + QChar(1)
                         + row({"MDF 19", "0", "400", "5", "0", "", "0"}) + QChar(1)
                         + row({"SPAN 19", "2800", "2070", "1", "0", "", "0"}) + QChar(1)
                         + row({"MDF 19", "700,5", "300", "2", "0", "", "0"});
    TAuftragsBestand items;
    GetOrderStockFrom(list, "MDF 19", items);
    // Of the seven rows, three count. Left out are SPAN 19, the length of 0, the row whose last
    // field is 1, and the row with count 0 and no reorder flag. Both "2800.5" and "700,5" are read
    // with their fraction, and "mdf 19" matches despite its case.
    ASSERT_EQ(items.size(), 3);
    EXPECT_DOUBLE_EQ(items[0].Length, 2800.5);
    EXPECT_EQ(items[0].Count, 3);
    EXPECT_FALSE(items[0].Reorder);
    EXPECT_DOUBLE_EQ(items[1].Length, 1000);
    EXPECT_TRUE(items[1].Reorder);          // count 0, but may be reordered
    EXPECT_DOUBLE_EQ(items[2].Length, 700.5);

    // In pallet mode a board locked in the pallet window is left out.
    Program().PalletMode = true;
    // The check reports 1000 x 500 as selected, so that row drops out and two items remain.
    SetPalletBoardSelectedCheck([](double l, double w) { return l == 1000 && w == 500; });
    items.clear();
    GetOrderStockFrom(list, "MDF 19", items);
    EXPECT_EQ(items.size(), 2);
    SetPalletBoardSelectedCheck({});
    Program().PalletMode = false;

    Order().PalletBoardList = list;
    EXPECT_TRUE(HasOrderStock("span 19"));
    EXPECT_FALSE(HasOrderStock("ACRYL"));
    Order().PalletBoardList.clear();
}

TEST(MasterDataLookups, PricesByThePriceChoiceAndStoragePlaces)
{
    MasterData m;
    double price = -1, oversize = -1;
    Order().Header.set("Preisauswahl", 0);
    GetEdgePrice("abs 2", price, oversize);
    EXPECT_DOUBLE_EQ(price, 1.25);
    EXPECT_DOUBLE_EQ(oversize, 2);
    EXPECT_DOUBLE_EQ(GetBoardPrice("MDF 19"), 25.5);
    Order().Header.set("Preisauswahl", 1);
    GetEdgePrice("ABS 2", price, oversize);
    EXPECT_DOUBLE_EQ(price, 1.75);
    EXPECT_DOUBLE_EQ(GetBoardPrice("MDF 19"), 31);
    // Unknown materials give zeros, and the last check shows that no lookup asked a question.
    GetEdgePrice("GIBTS NICHT", price, oversize);
    EXPECT_EQ(price, 0);
    EXPECT_EQ(oversize, 0);
    EXPECT_EQ(GetBoardPrice("GIBTS NICHT"), 0);

    EXPECT_EQ(GetBoardLocation("MDF 19", 2800, 2070), "Regal 4");
    // Fields 30 and 31 give the board a further size, which 625 instead of 625,5 does not match.
    EXPECT_EQ(GetBoardLocation("MDF 19", 1250, 625.5), "Regal 4");   // the eighth size
    EXPECT_EQ(GetBoardLocation("MDF 19", 1250, 625), "");
    EXPECT_EQ(GetBoardLocation("SPAN 19", 2800, 2070), "");
    EXPECT_EQ(GetBarLocation("ALU 20"), "Lager Süd");
    EXPECT_EQ(GetBarLocation("ALU 30"), "");
    EXPECT_EQ(GetRemnantLocation("7"), "Wagen 2");
    EXPECT_EQ(GetRemnantLocation("8"), "");
    EXPECT_TRUE(m.seam->asked().isEmpty()) << m.seam->askedTexts().join('\n').toStdString();
}

TEST(GridRows, InsertAfterTheLastRowCopiesOrNot)
{
    TMyStringGrid g;
    g.SetColCount(4);
    g.SetFixedCols(1);
    g.SetRowCount(3);
    g.SetCells(0, 2, "2");
    g.SetCells(1, 2, "Seite");
    g.SetCells(3, 2, "600");
    g.SetRow(2);
    // At the last row a row is appended and the cursor moves to it, in column 1. With true, the
    // cells are copied, but not the fixed running number.
    InsertRowAfter(g, true);
    EXPECT_EQ(g.GetRowCount(), 4);
    EXPECT_EQ(g.GetRow(), 3);
    EXPECT_EQ(g.GetCol(), 1);
    EXPECT_EQ(g.GetCells(0, 3), "");        // not the running number
    EXPECT_EQ(g.GetCells(1, 3), "Seite");
    EXPECT_EQ(g.GetCells(3, 3), "600");
    InsertRowAfter(g, false);
    EXPECT_EQ(g.GetRowCount(), 5);
    EXPECT_EQ(g.GetCells(1, 4), "");
    // Not at the last row: only the cursor moves.
    g.SetRow(1);
    InsertRowAfter(g, true);
    EXPECT_EQ(g.GetRowCount(), 5);
    EXPECT_EQ(g.GetRow(), 2);
}

TEST(GridRows, InsertDuplicateAndDelete)
{
    TMyStringGrid g;
    g.SetColCount(3);
    g.SetFixedCols(1);
    g.SetRowCount(3);
    g.SetCells(1, 1, "a");
    g.SetCells(1, 2, "b");
    g.SetCells(2, 2, "x");
    g.SetRow(2);
    // The copy takes the current row's place on screen, and the cursor ends in column 2 as given.
    DuplicateCurrentRow(g, 2);
    EXPECT_EQ(g.GetRowCount(), 4);
    EXPECT_EQ(g.GetCol(), 2);
    const int dup = g.GetRow();
    EXPECT_EQ(g.GetCells(1, dup), "b");
    EXPECT_EQ(g.GetCells(2, dup), "x");
    EXPECT_EQ(g.GetDisplayCell(1, 2), "b");   // the copy stands where the row was
    InsertRowAtCurrent(g);
    EXPECT_EQ(g.GetRowCount(), 5);
    EXPECT_EQ(g.GetCells(1, g.GetRow()), "");
    DeleteCurrentRow(g);
    DeleteCurrentRow(g);
    EXPECT_EQ(g.GetRowCount(), 3);
}

TEST(GridLayout, SavedAndRestoredInSpalten)
{
    TempHome home;
    platform::IniFile ini(home.file("QUORIX.INI"));
    // Numbers below 10 are padded with a space, so both keys shown have the same length.
    EXPECT_EQ(GridLayoutKey("Auftrag", 5), "Auftrag 5");
    EXPECT_EQ(GridLayoutKey("Auftrag", 12), "Auftrag12");

    TMyStringGrid g;
    g.SetColCount(3);
    g.SetFixedCols(1);
    g.SetDisplayCell(0, 0, "Nr");
    g.SetDisplayCell(1, 0, "Kennung");
    g.SetDisplayCell(2, 0, "Menge");
    g.SetColumnFormat(1, 1);
    g.SetColumnWidth(1, 120);
    g.SetColumnFormat(2, 0);
    g.SetColumnWidth(2, 50);
    g.SetColumnColor(2, 0x00FF00);
    for (int p = 0; p < g.GetColCount(); ++p)
        SaveGridLayout("Auftrag", ini, g, p);
    EXPECT_EQ(ini.ReadString("Spalten", "Auftrag-Anordnung", "?"), g.GetColumnOrder());
    // A column is saved as heading, format and width, each followed by "|", with the colour added
    // when it is set: 0x00FF00 is 65280 in decimal.
    EXPECT_EQ(ini.ReadString("Spalten", "Auftrag 1", ""), "Kennung|1|120|");
    EXPECT_EQ(ini.ReadString("Spalten", "Auftrag 2", ""), "Menge|0|50|65280|");

    TMyStringGrid h;
    h.SetColCount(2);
    int col = 0;
    // LoadGridLayout returns false at the first missing column key, so col ends as the number of
    // columns read.
    while (LoadGridLayout("Auftrag", ini, h, col))
        ++col;
    EXPECT_EQ(col, 3);
    EXPECT_EQ(h.GetColCount(), 3);          // raised for the third column
    EXPECT_EQ(h.GetDisplayCell(1, 0), "Kennung");
    EXPECT_EQ(h.GetColumnWidth(1), 120);
    EXPECT_EQ(h.GetColumnFormat(1) & 3, 1);
    EXPECT_EQ(h.GetColumnColor(2), 0x00FF00u);
    EXPECT_EQ(h.GetColumnFormat(0) & 4, 4);   // the running-number column gets 4 added

    ini.WriteString("Spalten", "Zusatz 0", "Pos");
    TMyStringGrid z;
    z.SetColCount(1);
    z.SetColumnWidth(0, 77);
    EXPECT_TRUE(LoadGridLayout("Zusatz", ini, z, 0));
    EXPECT_EQ(z.GetDisplayCell(0, 0), "Pos");
    // A key with only a heading sets the width to 0. Key "Zusatz 1" is missing, so the next load
    // fails.
    EXPECT_EQ(z.GetColumnWidth(0), 0);      // only a heading: width 0
    EXPECT_FALSE(LoadGridLayout("Zusatz", ini, z, 1));
}
