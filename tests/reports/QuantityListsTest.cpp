#include "workspace/QuantityLists.h"
#include "tests/reports/CalcFixture.h"

namespace {

class QuantityListsTest : public CalcTest {
protected:
    void SetUp() override
    {
        CalcTest::SetUp();
        CurrentSupplier().clear();
        SupplierGroups().clear();
    }
    static const TabellenRec* find(const QString& key, const QString& orderNumber = QString())
    {
        for (const TabellenRec& r : QuantityListRows())
            if (r.Key == key && (orderNumber.isNull() || r.OrderNumber == orderNumber))
                return &r;
        return nullptr;
    }
    static QStringList keys()
    {
        QStringList k;
        for (const TabellenRec& r : QuantityListRows())
            k << r.Key;
        return k;
    }
    static Plan remnantPlan(const char* material, const char* id, double l = 2800, double w = 2070)
    {
        Plan p(QString::fromLatin1(material), l, w);
        p.remnant = true;
        p.remnantId = QString::fromLatin1(id);
        return p;
    }
    QuantityListSettings s;
};

// Two plans of one size give one row with the counts added; a remnant plan
// of that size adds nothing and, coming last, no longer drops the size.
TEST_F(QuantityListsTest, BoardSizesCountStockBoards)
{
    table("Platten", {{{1, "SPAN"}, {13, "10"}, {14, "B-1"}, {15, "4"}}});
    openTables();
    part("1", "SPAN", "500", "500");
    Plan a("SPAN");
    a.count = 2;
    Plan b("SPAN");
    b.count = 3;
    Plan big("SPAN", 4100, 2070);
    Order().OptimisationResult = {plan(a), plan(big), plan(b), plan(remnantPlan("SPAN", "4"))};
    BuildMengenliste(QStringLiteral("P"), s);
    ASSERT_EQ(keys(), QStringList({"SPAN 4100 x 2070", "SPAN 2800 x 2070"}));
    const TabellenRec* r = find("SPAN 2800 x 2070");
    EXPECT_EQ(r->Kind, "P");
    EXPECT_EQ(r->Quantity, 5);
    EXPECT_EQ(r->QuantityText, "29,0");
    EXPECT_EQ(r->OrderNumber, "B-1");
    EXPECT_EQ(r->Stock, 4);
    EXPECT_EQ(r->Material, "SPAN");
    EXPECT_NEAR(r->Weight, 5 * 10 * 2.8 * 2.07, 1e-9);

    // Only remnant plans of a size: no row.
    Order().OptimisationResult = {plan(remnantPlan("SPAN", "4")), plan(big)};
    BuildMengenliste(QStringLiteral("P"), s);
    EXPECT_EQ(keys(), QStringList({"SPAN 4100 x 2070"}));
}

// The size of a plan matched against the master sizes (later slots win);
// the order's own stock replaces the master stock.
TEST_F(QuantityListsTest, MasterSizesAndOrderStock)
{
    table("Platten", {{{1, "SPAN"}, {10, "2800"}, {11, "2070"}, {14, "B-1"}, {15, "4"}, {17, "9"}, {51, "B-3"},
                       {34, "4100"}, {35, "2070"}, {42, "11"}, {58, "B-10"}}});
    table("Stangen", {{{1, "ALU"}, {9, "S-1"}, {10, "2"}, {27, "6000"}, {44, "5"}, {109, "S-10"}, {28, "3000"},
                       {45, "6"}, {110, "S-11"}}});
    openTables();
    part("1", "SPAN", "500", "500");
    row({{2, "1"}, {4, "ALU"}, {5, "500"}});
    Order().OptimisationResult = {plan(Plan("SPAN")), plan(Plan("SPAN", 4100, 2070)), plan(Plan("ALU", 6000, 0)),
                                  plan(Plan("ALU", 3000, 0))};
    BuildMengenliste(QStringLiteral("P"), s);
    EXPECT_EQ(find("SPAN 2800 x 2070")->OrderNumber, "B-3");
    EXPECT_EQ(find("SPAN 2800 x 2070")->Stock, 9);
    EXPECT_EQ(find("SPAN 4100 x 2070")->OrderNumber, "B-10");
    EXPECT_EQ(find("SPAN 4100 x 2070")->Stock, 11);

    Order().PalletBoardList = QStringLiteral("SPAN¦2800¦2070¦7¦0¦0¦0¦") + QChar(1) + QStringLiteral("SPAN¦1¦1¦3¦0¦0¦0¦");
    BuildMengenliste(QStringLiteral("P"), s);
    EXPECT_EQ(find("SPAN 2800 x 2070")->Stock, 7);
    EXPECT_EQ(find("SPAN 4100 x 2070")->Stock, 0);

    // Bars: "Länge10" is the last slot in database mode.
    BuildMengenliste(QStringLiteral("S"), s);
    ASSERT_EQ(keys(), QStringList({"ALU 3000", "ALU 6000"}));
    EXPECT_EQ(find("ALU 6000")->OrderNumber, "S-10");
    EXPECT_EQ(find("ALU 6000")->QuantityText, "6,0");
    EXPECT_EQ(find("ALU 3000")->OrderNumber, "S-11");
    s.DatabaseMode = true;
    BuildMengenliste(QStringLiteral("S"), s);
    EXPECT_EQ(find("ALU 3000")->OrderNumber, "S-1");
    EXPECT_EQ(find("ALU 3000")->Stock, 2);
}

// Sizes a table holds with a thousands mark ("2.800,0", as earlier imports
// wrote them) match the plan's sizes as "2800" does.
TEST_F(QuantityListsTest, MasterSizesWithAThousandsMark)
{
    table("Platten", {{{1, "SPAN"}, {10, "2.800,0"}, {11, "2.070,0"}, {14, "B-1"}, {15, "4"}, {17, "9"}, {51, "B-3"}}});
    table("Stangen", {{{1, "ALU"}, {9, "S-1"}, {10, "2"}, {5, "3.000,0"}, {11, "6"}, {101, "S-11"}}});
    openTables();
    part("1", "SPAN", "500", "500");
    row({{2, "1"}, {4, "ALU"}, {5, "500"}});
    Order().OptimisationResult = {plan(Plan("SPAN")), plan(Plan("ALU", 3000, 0))};
    BuildMengenliste(QStringLiteral("P"), s);
    ASSERT_NE(find("SPAN 2800 x 2070"), nullptr);
    EXPECT_EQ(find("SPAN 2800 x 2070")->OrderNumber, "B-3");
    EXPECT_EQ(find("SPAN 2800 x 2070")->Stock, 9);
    BuildMengenliste(QStringLiteral("S"), s);
    ASSERT_NE(find("ALU 3000"), nullptr);
    EXPECT_EQ(find("ALU 3000")->OrderNumber, "S-11");
    EXPECT_EQ(find("ALU 3000")->Stock, 6);
}

// Coatings: with plans like a board, without plans one area row; a coating
// that is also a material is not listed.
TEST_F(QuantityListsTest, CoatingList)
{
    table("Platten", {{{1, "CPL"}, {13, "2"}}});
    openTables();
    Order().Header.set(QStringLiteral("Belag1"), QStringLiteral("CPL"));
    row({{2, "2"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {11, "1"}, {12, "CPL"}});
    row({{2, "1"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {11, "FURNIER"}});
    row({{2, "1"}, {4, "FURNIER"}, {5, "1000"}, {6, "500"}});
    row({{2, "1"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {11, "HPL"}});
    Order().OptimisationResult = {plan(Plan("HPL"))};
    BuildMengenliste(QStringLiteral("O"), s);
    ASSERT_EQ(keys(), QStringList({"CPL", "HPL 2800 x 2070"}));
    const TabellenRec* cpl = find("CPL");
    EXPECT_EQ(cpl->Quantity, 0);
    EXPECT_EQ(cpl->QuantityText, "2,0"); // 2 rows x 2 faces x 0,5 m²
    EXPECT_DOUBLE_EQ(cpl->Weight, 4);
    BuildMengenliste(QStringLiteral("P"), s);
    EXPECT_FALSE(find("CPL"));
}

// Articles of the order and the extra items with the same order number are
// one row.
TEST_F(QuantityListsTest, ArticleRows)
{
    table("Artikel", {{{1, "GRIFF"}, {4, "30"}, {5, "G-7"}, {8, "Stk"}}});
    openTables();
    row({{2, "3"}, {4, "GRIFF"}});
    row({{2, "2"}, {4, "griff"}});
    extra({"GRIFF", "4", "Stk", "", "A"});
    extra({"DUEBEL", "100", "Stk", "", "A"});
    extra({"LEER", "0", "Stk", "", "A"});
    BuildMengenliste(QStringLiteral("A"), s);
    ASSERT_EQ(keys(), QStringList({"DUEBEL", "GRIFF"}));
    EXPECT_EQ(find("GRIFF")->Quantity, 9);
    EXPECT_EQ(find("GRIFF")->OrderNumber, "G-7");
    EXPECT_EQ(find("GRIFF")->Stock, 30);
    EXPECT_EQ(find("GRIFF")->QuantityText, "Stk");
    EXPECT_EQ(find("DUEBEL")->OrderNumber, "");
}

// A board material's width without a length is a board part the run does
// not optimise: no article need of the board's key, and the boards its
// other rows need stay in the board list. A width without a length of a
// material that is no board stays an article.
TEST_F(QuantityListsTest, ABoardWidthWithoutALengthIsNoArticle)
{
    table("Platten", {{{1, "SPAN"}, {13, "10"}, {14, "B-1"}}});
    table("Artikel", {{{1, "GRIFF"}, {5, "G-7"}, {8, "Stk"}}});
    openTables();
    const struct {
        const char* length;
        const char* width;
    } missing[] = {{"", "500"}, {"0", "500"}, {"", "abc"}};
    for (const auto& m : missing) {
        SCOPED_TRACE(std::string(m.length) + " x " + m.width);
        Order().SG_Quorix.SetRowCount(1);
        part("3", "SPAN", QString::fromUtf8(m.length), QString::fromUtf8(m.width));
        part("1", "SPAN", "1000", "500");
        row({{2, "2"}, {4, "GRIFF"}, {6, "30"}});
        Order().OptimisationResult = {plan(Plan("SPAN"))};
        BuildMengenliste(QStringLiteral("A"), s);
        EXPECT_EQ(keys(), QStringList({"GRIFF"}));
        BuildMengenliste(QStringLiteral("P"), s);
        EXPECT_EQ(keys(), QStringList({"SPAN 2800 x 2070"}));
    }
}

// Edge bandings in the order front, back, left, right, with the extra
// length; not sorted.
TEST_F(QuantityListsTest, EdgeNeeds)
{
    table("Kanten", {{{1, "ABS"}, {4, "50"}, {9, "K-1"}}});
    openTables();
    Order().Header.set(QStringLiteral("Kante1"), QStringLiteral("ABS"));
    row({{2, "2"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {7, "PVC"}, {8, "1"}, {9, "1"}});
    BuildMengenliste(QStringLiteral("K"), s);
    ASSERT_EQ(keys(), QStringList({"PVC", "ABS"}));
    EXPECT_DOUBLE_EQ(find("PVC")->Quantity, 2);
    EXPECT_EQ(find("PVC")->QuantityText, "lfm");
    EXPECT_DOUBLE_EQ(find("ABS")->Quantity, 2 * 1.05 + 2 * 0.55);
    EXPECT_EQ(find("ABS")->OrderNumber, "K-1");
}

// Remnant boards: one row per remnant number, equal ones merged.
TEST_F(QuantityListsTest, RemnantRows)
{
    openTables();
    part("1", "SPAN", "500", "500");
    Plan r = remnantPlan("SPAN", "12", 1500, 800);
    r.count = 2;
    Order().OptimisationResult = {plan(Plan("SPAN")), plan(r), plan(remnantPlan("SPAN", "12", 1500, 800)),
                                  plan(remnantPlan("SPAN", "0", 900, 800))};
    BuildMengenliste(QStringLiteral("R"), s);
    ASSERT_EQ(QuantityListRows().size(), 1);
    const TabellenRec& row = QuantityListRows().first();
    EXPECT_EQ(row.Key, "SPAN  1500 x 800");
    EXPECT_EQ(row.OrderNumber, "Rest 12");
    EXPECT_EQ(row.Quantity, 3);
    EXPECT_EQ(row.Kind, "P");
}

// Page breaks per supplier: only the current supplier's materials; a
// material without master row stands under the empty supplier.
TEST_F(QuantityListsTest, SupplierPages)
{
    table("Platten", {{{1, "SPAN"}, {45, "Holz AG"}}, {{1, "MDF"}, {45, "Platten KG"}}});
    table("Kanten", {{{1, "ABS"}, {7, "holz ag"}}});
    openTables();
    row({{2, "1"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {7, "ABS"}, {9, "PVC"}});
    part("1", "MDF", "1000", "500");
    part("1", "OSB", "1000", "500");
    part("0", "HDF", "1000", "500");
    Order().OptimisationResult = {plan(Plan("SPAN")), plan(Plan("MDF")), plan(Plan("OSB")), plan(Plan("HDF"))};
    BuildSupplierGroups();
    ASSERT_EQ(SupplierGroups().size(), 3);
    EXPECT_EQ(SupplierGroups()[0].Supplier, "Holz AG");
    EXPECT_EQ(SupplierGroups()[0].Entries.size(), 2); // SPAN and ABS
    EXPECT_EQ(SupplierGroups()[1].Supplier, "");       // PVC, OSB
    s.Seitenwechsel = 2;
    CurrentSupplier() = QStringLiteral("HOLZ AG");
    BuildMengenliste(QStringLiteral("P"), s);
    EXPECT_EQ(keys(), QStringList({"SPAN 2800 x 2070"}));
    BuildMengenliste(QStringLiteral("K"), s);
    EXPECT_EQ(keys(), QStringList({"ABS"}));
    CurrentSupplier().clear();
    BuildMengenliste(QStringLiteral("P"), s);
    EXPECT_EQ(keys(), QStringList({"HDF 2800 x 2070", "OSB 2800 x 2070"}));
}

// The sort compares by the kind of its left row; it must stay within the
// list whatever the mix.
TEST_F(QuantityListsTest, SortMixedKindsStaysInTheList)
{
    QuantityListRows().clear();
    const char* materials[] = {"B", "A", "C", "A", "B"};
    for (int i = 0; i < 40; ++i) {
        TabellenRec r;
        r.Kind = i % 3 ? "P" : "S";
        r.Material = QString::fromLatin1(materials[i % 5]);
        r.Key = QStringLiteral("%1 %2").arg(r.Material).arg(40 - i);
        r.Length = i % 7 * 100;
        QuantityListRows().append(r);
    }
    SortQuantityListRows();
    ASSERT_EQ(QuantityListRows().size(), 40);
    QStringList seen;
    for (const TabellenRec& r : QuantityListRows())
        seen << r.Key;
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 40);
}

} // namespace

namespace {

// In flaw mode the stock text is the size key and remnant plans count.
TEST_F(QuantityListsTest, FlawModeKeysByStockText)
{
    openTables();
    part("1", "SPAN", "500", "500");
    Plan a("SPAN");
    a.stockText = QStringLiteral("SPAN L7");
    a.remnantId = QStringLiteral("5");
    Plan b("SPAN", 2000, 1000);
    b.stockText = QStringLiteral("SPAN L7");
    b.count = 2;
    Order().OptimisationResult = {plan(a), plan(b)};
    s.FlawMode = true;
    BuildMengenliste(QStringLiteral("P"), s);
    ASSERT_EQ(keys(), QStringList({"SPAN L7"}));
    EXPECT_EQ(QuantityListRows().first().Quantity, 3);
}

} // namespace
