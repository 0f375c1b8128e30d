// Master-data lists over text tables, SQLite and PostgreSQL: stock, values,
// totals, sort field, and what text tables leave out.

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "platform/Settings.h"
#include "reports/DocumentFrame.h"
#include "reports/MasterDataList.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"
#include "tests/workspace/MasterDataFixture.h"
#include "tests/reports/ListDocFixture.h"
#include "tests/support/foundation/MasterBackend.h"

#include <QComboBox>
#include <QRegularExpression>

using listdocs::lineOf;
using testsupport::Backend;

namespace {

// Turns a map of field number to value into one record line of a .DAT text table; several records
// are written by concatenating these byte arrays, as SetUp does.
QByteArray line(const QMap<int, QString>& fields) { return masterfixture::tableLine(fields); }

// Each test runs once per Backend value listed in INSTANTIATE_TEST_SUITE_P, over the same data
// files written in SetUp.
class MasterDataListSuite : public testing::TestWithParam<Backend> {
protected:
    // Program home folder that receives the .DAT tables and the PDF.INI column definitions written
    // by SetUp and the tests.
    testsupport::ProgramHome home;
    // Filled by QUORIX_SELECT_BACKEND and handed back to FreeBackendTables in TearDown.
    QString pgDatabase;
    // Output folder returned by setUpOutput and passed to listdocs::printed.
    QString pdf;

    // The data files are written first, then the backend is selected and its tables created, then
    // the order is reset and output set up; TearDown undoes output, order and tables in the
    // reverse order.
    void SetUp() override
    {
        // A-SP: 3 x 2800 x 2070 in slot 1, 2 x 4100 x 2070 in slot 4, price 10.
        // B-SP: one 1000 x 1000 board, no price, thickness "0".
        home.writeFile("Platten.DAT",
                       line({{1, "A-SP"}, {2, "2800"}, {3, "2070"}, {4, "19"}, {12, "10"}, {15, "3"}, {22, "4100"},
                             {23, "2070"}, {36, "2"}, {45, "Zeta"}}) +
                           line({{1, "B-SP"}, {2, "1000"}, {3, "1000"}, {4, "0"}, {15, "1"}, {45, "Alpha"}}));
        // Bar ALU20 with a field 7 of 5: the remnant test values 2.4 m of it at 5, giving 12,00.
        home.writeFile("Stangen.DAT", line({{1, "ALU20"}, {2, "6000"}, {7, "5"}}));
        // Remnant 7 of ALU20: 2 pieces of 1200 mm with width 0, so StockQuantity gives 2 x 1.2 =
        // 2.4 and the kind Bar.
        home.writeFile("Rest.DAT", line({{1, "7"}, {2, "ALU20"}, {3, "1200"}, {4, "0"}, {5, "2"}}));
        // Customers: the search word is the key, name and street sort otherwise.
        home.writeFile("Kunden.DAT", line({{1, "Zett GmbH"}, {2, "Zweg 1"}, {5, "ALPHA"}}) +
                                         line({{1, "Aber AG"}, {2, "Aweg 2"}, {5, "BETA"}}));
        // Written as empty files: these tables hold no records.
        for (const char* t : {"Artikel", "Service", "Kanten"})
            home.writeFile(QString::fromLatin1(t) + ".DAT", QByteArray());
        QUORIX_SELECT_BACKEND(GetParam(), pgDatabase);
        testsupport::CreateBackendTables(GetParam());
        // Reset both here and in TearDown, so no test sees the order state of another.
        Order().Reset();
        pdf = listdocs::setUpOutput(home);
    }
    void TearDown() override
    {
        listdocs::tearDownOutput();
        Order().Reset();
        testsupport::FreeBackendTables(pgDatabase);
    }
    // True for SQLite and PostgreSQL; the tests branch on it because text tables print neither
    // computed columns nor totals.
    bool database() const { return GetParam() != Backend::Text; }

    // Prints a list with a sort text; the lines of its text.
    QStringList print(int code, const QString& sort)
    {
        // The sort is picked by its visible text; findText returns -1 for an unknown text, which
        // leaves the combo with no current item.
        QComboBox* combo = FO_Drucken().StammdatenSortierung;
        combo->setCurrentIndex(combo->findText(sort));
        // An empty result fails the test but is still returned, so callers' lineOf lookups give -1
        // and their own assertions report it.
        const QStringList lines = listdocs::printed(code, pdf, QStringLiteral("Stammdaten"));
        EXPECT_FALSE(lines.isEmpty());
        return lines;
    }
};

TEST_P(MasterDataListSuite, StockQuantityOfBoardsAndRemnants)
{
    TStockKind kind = TStockKind::None;
    ASSERT_TRUE(LocateKey("A-SP", Platten));
    // Board slots summed as area: 3 x 2.8 x 2.07 = 17.388 plus 2 x 4.1 x 2.07 = 16.974, together
    // 34.362 m².
    EXPECT_NEAR(StockQuantity(*Platten, kind), 34.362, 1e-9);
    EXPECT_EQ(kind, TStockKind::Board);
    ASSERT_TRUE(LocateKey("7", Rest));
    EXPECT_NEAR(StockQuantity(*Rest, kind), 2.4, 1e-9);
    EXPECT_EQ(kind, TStockKind::Bar) << "a remnant without width is a bar remnant";
    // "Standard" maps to the name of the key field 1; another sort text comes back unchanged as
    // the field name.
    EXPECT_EQ(MasterListSortField(*Platten, "Standard"), Platten->FieldName(1));
    EXPECT_EQ(MasterListSortField(*Platten, "Lieferant"), "Lieferant");
}

TEST_P(MasterDataListSuite, BoardsWithValuesAndTotals)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    // Key, supplier, thickness, value at the first price, quantity with two decimals.
    const QString supplier = database() ? "8" : "45";
    home.writeFile("PDF.INI", ("[Platten]\r\n1=Platte:200:L\r\n" + supplier +
                               "=Lieferant:150:L\r\n4=Stärke:100:R\r\n--=:50\r\n201=Wert:200:R\r\n203=Menge:150:R:2\r\n")
                                  .toLatin1());
    // The walk moves the table's own cursor (an editor on it follows), and
    // the cursor comes back to its record.
    int moves = 0;
    // Counts cursor moves during the print; the hook is cleared right after, before the captured
    // local goes out of scope.
    Platten->AfterMoveHook = [&moves] { ++moves; };
    ASSERT_TRUE(LocateKey("A-SP", Platten));
    const QStringList bySupplier = print(202, "Lieferant");
    Platten->AfterMoveHook = nullptr;
    // Two records walked give at least two moves.
    EXPECT_GE(moves, 2);
    // The cursor is back on A-SP, where LocateKey put it before printing.
    EXPECT_EQ(Platten->GetField(1), "A-SP");
    const int a = lineOf(bySupplier, "A-SP\\s+Zeta\\s+19");
    const int b = lineOf(bySupplier, "B-SP\\s+Alpha");
    ASSERT_GE(a, 0) << listdocs::dump(bySupplier);
    ASSERT_GE(b, 0);
    EXPECT_LT(b, a) << "sorted by the supplier";
    // 343,62 is 34.362 m² x price 10; 35,36 is 34.362 + 1 m² of B-SP, rounded to two decimals.
    const int total = lineOf(bySupplier, "^\\s*GESAMTSUMME:\\s+343,62.*35,36\\s*$");
    if (database()) {
        EXPECT_GE(lineOf(bySupplier, "A-SP\\s+Zeta\\s+19\\s+343,62.*34,36\\s*$"), 0) << listdocs::dump(bySupplier);
        // No price: no value, but the quantity counts; "0" prints empty.
        EXPECT_GE(lineOf(bySupplier, "B-SP\\s+Alpha\\s+1,00\\s*$"), 0) << listdocs::dump(bySupplier);
        EXPECT_GT(total, a) << listdocs::dump(bySupplier);
        // Exact double comparison: the expected sum is formed from the same two terms.
        EXPECT_EQ(MasterListTotals().Quantity[0], 34.362 + 1);
    } else {
        // Text tables: no computed columns, no totals.
        EXPECT_GE(lineOf(bySupplier, "A-SP\\s+Zeta\\s+19\\s*$"), 0) << listdocs::dump(bySupplier);
        EXPECT_GE(lineOf(bySupplier, "B-SP\\s+Alpha\\s+0\\s*$"), 0) << listdocs::dump(bySupplier);
        EXPECT_EQ(lineOf(bySupplier, "GESAMTSUMME"), -1);
    }
    const QStringList byKey = print(202, "Standard");
    // By key A-SP precedes B-SP, the reverse of the supplier order Alpha before Zeta.
    EXPECT_LT(lineOf(byKey, "A-SP"), lineOf(byKey, "B-SP")) << "\"Standard\" names no field: the key";
    if (database()) {
        EXPECT_EQ(Platten->Table()->SortedFields(), "Platten") << "the table's own sort comes back";
    }
}

TEST_P(MasterDataListSuite, BarRemnantValuedWithItsBarPrice)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    home.writeFile("PDF.INI", "[Rest]\r\n1=ID:200:L\r\n2=Material:200:L\r\n201=Wert:200:R\r\n203=Menge:150:R\r\n");
    const QStringList lines = print(206, "Standard");
    if (database()) {
        // 12,00 is 2.4 m x bar price 5 from Stangen field 7; the total line is labelled "Profile".
        EXPECT_GE(lineOf(lines, "^\\s*7\\s+ALU20\\s+12,00.*2,4\\s*$"), 0) << listdocs::dump(lines);
        EXPECT_GE(lineOf(lines, "GESAMTSUMME:\\s+Profile\\s+12,00.*2,4\\s*$"), 0) << listdocs::dump(lines);
    } else {
        EXPECT_GE(lineOf(lines, "^\\s*7\\s+ALU20\\s*$"), 0) << listdocs::dump(lines);
    }
}

TEST_P(MasterDataListSuite, AllFieldsWithoutDefinitions)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    // Thirty fields narrowed to the page: the key wraps in its column.
    const QStringList lines = print(203, "Standard");
    // A heading line begins with the first three letters of field 1's name, and a data line
    // beginning "AL" must come below it.
    const int heading = lineOf(lines, "^\\s*" + Stangen->FieldName(1).left(3));
    EXPECT_GE(heading, 0) << listdocs::dump(lines);
    EXPECT_GT(lineOf(lines, "^\\s*AL"), heading) << listdocs::dump(lines);
}

TEST_P(MasterDataListSuite, CustomersByTheirSearchWord)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    // Zett carries search word ALPHA and Aber BETA, so sorting by search word puts Zett first
    // although Aber sorts first by name.
    EXPECT_EQ(MasterListSortField(*Kunden, "Standard"), database() ? "Suchwort" : Kunden->FieldName(5));
    const QStringList lines = print(200, "Standard");
    const int alpha = lineOf(lines, "\\bZett\\b"), beta = lineOf(lines, "\\bAber\\b");
    ASSERT_GE(alpha, 0) << listdocs::dump(lines);
    EXPECT_LT(alpha, beta) << listdocs::dump(lines);
}

INSTANTIATE_TEST_SUITE_P(Backends, MasterDataListSuite,
                         testing::Values(Backend::Text, Backend::Sqlite, Backend::Postgres), testsupport::backendName);

} // namespace
