#include "workspace/HeaderValues.h"
#include "foundation/MemoryTable.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "reports/CostCalculation.h"
#include "tests/reports/CalcFixture.h"

namespace {

class CostCalculationTest : public CalcTest {
protected:
    void SetUp() override
    {
        CalcTest::SetUp();
        PriceListOnly() = false;
        Order().Header.set(QStringLiteral("Preisauswahl"), 0);
        cs.Kalk_dm = true;
        cs.MWST_Satz = QStringLiteral("19");
    }
    // The first line whose text is Text (nullptr when none).
    static const TDruckDaten* line(const QString& text)
    {
        for (const TDruckDaten& d : CalculationLines())
            if (d.Text == text)
                return &d;
        return nullptr;
    }
    static int count(const QString& text)
    {
        int n = 0;
        for (const TDruckDaten& d : CalculationLines())
            n += d.Text == text;
        return n;
    }
    static QString blanks41(const char* text) { return QString(41, QLatin1Char(' ')) + QString::fromUtf8(text); }
    // A money text "1.234,56 €" back to its number.
    static double money(QString text)
    {
        text.remove(QStringLiteral(" €")).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        return ParseFloat(text.trimmed(), -1);
    }
    CalculationSettings cs;
};

TEST_F(CostCalculationTest, VatAndTotals)
{
    openTables();
    extra({"MONTAGE", "1", "Std", "10,01", "S"});
    ComputeOrderCalculation(false, cs);
    ASSERT_TRUE(line("MONTAGE"));
    EXPECT_EQ(line("MONTAGE")->TotalText, QStringLiteral("10,01 €"));
    ASSERT_TRUE(line(blanks41("NETTOSUMME")));
    EXPECT_EQ(line(blanks41("NETTOSUMME"))->TotalText, QStringLiteral("10,01 €"));
    ASSERT_TRUE(line(blanks41("+19% MWST")));
    EXPECT_EQ(line(blanks41("+19% MWST"))->TotalText, QStringLiteral("1,90 €"));
    EXPECT_EQ(line(blanks41("+19% MWST"))->Category, 15);
    ASSERT_TRUE(line(blanks41("ENDSUMME")));
    EXPECT_EQ(line(blanks41("ENDSUMME"))->TotalText, QStringLiteral("11,91 €"));
    EXPECT_DOUBLE_EQ(CalculationTotal(), 10.01);
    ASSERT_TRUE(line("SUMME"));
    EXPECT_EQ(line("SUMME")->Kind, 1);
}

// Without "Kosten ausdrucken": lines with a quantity stay, surcharges and
// totals go, "SUMME" stays.
TEST_F(CostCalculationTest, WithoutPrintingCosts)
{
    openTables();
    extra({"MONTAGE", "2", "Std", "50", "S"});
    cs.Kalk11 = true;
    cs.Surcharges = {{"Verpackung", "15", ""}, {"Rabatt", "", "-10"}};
    ComputeOrderCalculation(false, cs);
    ASSERT_TRUE(line("Verpackung"));
    EXPECT_EQ(line("Verpackung")->TotalText, QStringLiteral("15,00 €"));
    ASSERT_TRUE(line("Rabatt"));
    // The rows in their order: the percentage applies to the total so far.
    EXPECT_EQ(line("Rabatt")->TotalText, QStringLiteral("-11,50 €"));
    EXPECT_EQ(line("Rabatt")->QuantityText, QStringLiteral("-10,00 %"));
    ASSERT_TRUE(line("Zwischensumme"));
    EXPECT_EQ(line("Zwischensumme")->SubtotalText, QStringLiteral("115,00 €"));
    EXPECT_EQ(line("Zwischensumme")->TotalText, QString());
    EXPECT_EQ(line(blanks41("NETTOSUMME"))->TotalText, QStringLiteral("103,50 €"));

    cs.Kalk_dm = false;
    ComputeOrderCalculation(false, cs);
    ASSERT_TRUE(line("MONTAGE"));
    EXPECT_EQ(line("MONTAGE")->TotalText, QStringLiteral("100,00 €"));
    EXPECT_FALSE(line("Verpackung"));
    EXPECT_FALSE(line("Rabatt"));
    EXPECT_FALSE(line("Zwischensumme"));
    EXPECT_FALSE(line(blanks41("NETTOSUMME")));
    EXPECT_FALSE(line(blanks41("ENDSUMME")));
    EXPECT_TRUE(line("SUMME"));
    EXPECT_TRUE(line("   Zwischensumme: 100,00 €"));
}

// Tiers 2,50 for 1 to 9 and 2,20 for 10 to 99, base 3,00; articles and
// edges carry 20 % overhead in the built-in scheme.
TEST_F(CostCalculationTest, ArticlePriceTiers)
{
    table("Artikel", {{{1, "GRIFF"}, {3, "3,00"}, {8, "Stk"}, {11, "1-9=2,50 10-99=2,20"}}});
    openTables();
    const int r = row({{2, "10"}, {4, "GRIFF"}});
    const struct {
        const char* qty;
        const char* unitPrice;
        const char* total;
    } cases[] = {{"10", "2,64 €", "26,40 €"}, {"100", "3,60 €", "360,00 €"}, {"5", "3,00 €", "15,00 €"}};
    for (const auto& c : cases) {
        Order().SG_Quorix.SetCell(2, r, QString::fromLatin1(c.qty));
        ComputeOrderCalculation(false, cs);
        ASSERT_TRUE(line("GRIFF")) << c.qty;
        EXPECT_EQ(line("GRIFF")->UnitPriceText, QString::fromUtf8(c.unitPrice)) << c.qty;
        EXPECT_EQ(line("GRIFF")->TotalText, QString::fromUtf8(c.total)) << c.qty;
        EXPECT_EQ(line("GRIFF")->QuantityText, QString::fromLatin1(c.qty) + ",00 Stk");
        EXPECT_EQ(line("GRIFF")->Category, 9);
    }
}

// The same article in the order and in the extra items: two lines, the
// extra without overhead when its price is typed; a board key does not hide
// an extra item of the same key (an extra item of its own takes the
// overhead).
TEST_F(CostCalculationTest, ArticlesAndExtraItems)
{
    table("Artikel", {{{1, "GRIFF"}, {3, "3,00"}, {8, "Stk"}}});
    table("Platten", {{{1, "SPAN"}, {12, "10"}}});
    openTables();
    row({{2, "2"}, {4, "GRIFF"}});
    row({{2, "1"}, {4, "SPAN"}, {5, "1000"}, {6, "1000"}, {15, "J"}});
    extra({"GRIFF", "4", "Stk", "2,50", "A"});
    extra({"SPAN", "1", "Stk", "7", "A"});
    extra({"GRIFF", "1", "Stk", "", "A"}); // the last row's price (none): the article's, with overhead
    ComputeOrderCalculation(false, cs);
    ASSERT_EQ(count("GRIFF"), 2);
    int seen = 0;
    for (const TDruckDaten& d : CalculationLines()) {
        if (d.Text != QLatin1String("GRIFF"))
            continue;
        if (seen++ == 0) {
            EXPECT_EQ(d.UnitPriceText, QStringLiteral("3,60 €"));
            EXPECT_EQ(d.TotalText, QStringLiteral("7,20 €"));
        } else {
            EXPECT_EQ(d.QuantityText, QStringLiteral("5,00 Stk"));
            EXPECT_EQ(d.UnitPriceText, QStringLiteral("3,60 €"));
        }
    }
    // The board and the extra item of the same key: two lines.
    EXPECT_EQ(count("SPAN"), 2);
    const TDruckDaten* extraSpan = nullptr;
    for (const TDruckDaten& d : CalculationLines())
        if (d.Text == QLatin1String("SPAN") && d.Category == 9)
            extraSpan = &d;
    ASSERT_TRUE(extraSpan);
    EXPECT_EQ(extraSpan->TotalText, QStringLiteral("8,40 €"));

    // Typed price: no overhead.
    Order().SG_Zusatz.SetRowCount(3);
    ComputeOrderCalculation(false, cs);
    seen = 0;
    for (const TDruckDaten& d : CalculationLines()) {
        if (d.Text == QLatin1String("GRIFF") && seen++ == 1) {
            EXPECT_EQ(d.UnitPriceText, QStringLiteral("2,50 €"));
        }
    }
    EXPECT_EQ(seen, 2);
}

// A board with parts, a usable remnant and waste: each rounded on its own,
// the bracketed details add up to the summary line.
TEST_F(CostCalculationTest, BoardPartsRemnantAndWaste)
{
    table("Platten", {{{1, "SPAN"}, {4, "19"}, {12, "12,37"}, {13, "10"}}});
    openTables();
    part("4", "SPAN", "1000", "500");
    Order().Header.set(QStringLiteral("Kalkulation_R"), QStringLiteral("50 %"));
    Order().Header.set(QStringLiteral("Kalkulation_V"), QStringLiteral("100 %"));
    Block b;
    b.nx = 4;
    b.length = 1000;
    b.width = 500;
    Order().OptimisationResult = {plan(Plan("SPAN")), block(b), offcut("3", 1000, 800)};
    cs.Kalk2 = true;
    cs.Kalk3 = true;
    ComputeOrderCalculation(false, cs);
    // Overhead boards 30 %: 12,37 -> 16,08; remnants at 50 %: 6,185 -> 8,04.
    const TDruckDaten* parts = line("SPAN Zuschnitte");
    const TDruckDaten* remnant = line("SPAN verwertbare Reste");
    const TDruckDaten* waste = line("SPAN Verschnitt");
    ASSERT_TRUE(parts && remnant && waste);
    EXPECT_EQ(parts->SubtotalText, QStringLiteral("32,16 €"));
    EXPECT_EQ(parts->UnitPriceText, QStringLiteral("16,08 €"));
    EXPECT_EQ(parts->QuantityText, QStringLiteral("2,000 m²"));
    EXPECT_EQ(parts->PercentText, QStringLiteral(" 34,5"));
    EXPECT_EQ(parts->VolumeText, QStringLiteral(" 0,038"));
    EXPECT_EQ(parts->WeightText, QStringLiteral(" 20,0"));
    EXPECT_EQ(parts->Category, 1);
    EXPECT_EQ(remnant->SubtotalText, QStringLiteral("6,43 €"));
    EXPECT_EQ(remnant->Category, 2);
    EXPECT_EQ(waste->QuantityText, QStringLiteral("3,000 m²")); // 2,996 rounded
    EXPECT_EQ(waste->SubtotalText, QStringLiteral("48,24 €"));
    EXPECT_EQ(waste->Category, 3);
    const TDruckDaten* summary = line("SPAN");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->Category, 4);
    EXPECT_EQ(summary->TotalText, QStringLiteral("86,83 €"));
    // The average price over the printed quantity, to as many places as
    // give the amount to the cent: 2,000 x 43,415 = 86,83 (43,42 would give
    // 86,84).
    EXPECT_EQ(summary->QuantityText, QStringLiteral("2,000 m²"));
    EXPECT_EQ(summary->UnitPriceText, QStringLiteral("43,415 €"));
    EXPECT_DOUBLE_EQ(money(summary->TotalText),
                     money(parts->SubtotalText) + money(remnant->SubtotalText) + money(waste->SubtotalText));
    EXPECT_TRUE(line("   Zwischensumme: 86,83 €"));
    EXPECT_EQ(CalculationLines().first().Text, QStringLiteral("Platten- /Belagwerkstoffe"));
    EXPECT_EQ(CalculationLines().first().VolumeText, QStringLiteral("m³"));

    // The price list: the summary only.
    PriceListOnly() = true;
    ComputeOrderCalculation(false, cs);
    EXPECT_TRUE(line("SPAN"));
    EXPECT_FALSE(line("SPAN Zuschnitte"));
    EXPECT_FALSE(line("SPAN Verschnitt"));
}

// An entry row whose column 15 is not "N" is priced from the cut sizes of
// all rows of the material, without remnant and waste.
TEST_F(CostCalculationTest, EntryRowNotOptimisedIsPricedFromCutSizes)
{
    table("Platten", {{{1, "SPAN"}, {12, "10"}}});
    openTables();
    row({{2, "2"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}});
    part("1", "SPAN", "1000", "1000");
    Block b;
    b.length = 1000;
    b.width = 500;
    Order().OptimisationResult = {plan(Plan("SPAN")), block(b)};
    cs.Kalk3 = true;
    ComputeOrderCalculation(false, cs);
    ASSERT_TRUE(line("SPAN Zuschnitte"));
    EXPECT_EQ(line("SPAN Zuschnitte")->QuantityText, QStringLiteral("2,000 m²"));
    EXPECT_EQ(line("SPAN Zuschnitte")->PercentText, QString());
    EXPECT_FALSE(line("SPAN Verschnitt"));
    EXPECT_EQ(line("SPAN")->TotalText, QStringLiteral("26,00 €"));

    // Column 15 "N": the result lines, with the waste.
    Order().SG_Quorix.SetCell(15, 1, QStringLiteral("N"));
    ComputeOrderCalculation(false, cs);
    EXPECT_EQ(line("SPAN Zuschnitte")->QuantityText, QStringLiteral("0,500 m²"));
    EXPECT_TRUE(line("SPAN Verschnitt"));
}

// A board material's width without a length is a board part the run does
// not optimise: the board is costed by its plans, and no article line of
// the board's key is charged in pieces. A width without a length of a
// material that is no board stays an article.
TEST_F(CostCalculationTest, ABoardWidthWithoutALengthIsNoArticle)
{
    table("Platten", {{{1, "SPAN"}, {12, "10"}}});
    table("Artikel", {{{1, "GRIFF"}, {3, "3,00"}, {8, "Stk"}}});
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
        Block b;
        b.length = 1000;
        b.width = 500;
        Order().OptimisationResult = {plan(Plan("SPAN")), block(b)};
        cs.Kalk3 = true;
        ComputeOrderCalculation(false, cs);
        ASSERT_EQ(count("SPAN"), 1);
        EXPECT_EQ(line("SPAN")->Category, 4); // the board's summary
        ASSERT_TRUE(line("SPAN Zuschnitte"));
        EXPECT_EQ(line("SPAN Zuschnitte")->QuantityText, QStringLiteral("0,500 m²"));
        ASSERT_EQ(count("GRIFF"), 1);
        EXPECT_EQ(line("GRIFF")->QuantityText, QStringLiteral("2,00 Stk"));
    }
}

// Edges only with "Kanten- und Furnierliste"; the code "1" and the name are
// two lines of the same name, with nominal sizes and the extra length.
TEST_F(CostCalculationTest, EdgeLines)
{
    table("Kanten", {{{1, "ABS"}, {3, "1,50"}, {4, "50"}}});
    openTables();
    Order().Header.set(QStringLiteral("Kante1"), QStringLiteral("ABS"));
    row({{2, "2"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {7, "1"}, {8, "1"}, {15, "J"}});
    row({{2, "1"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {9, "ABS"}, {15, "J"}});
    ComputeOrderCalculation(false, cs);
    EXPECT_EQ(count("Kante ABS"), 0);
    cs.Kalk12 = true;
    ComputeOrderCalculation(false, cs);
    ASSERT_EQ(count("Kante ABS"), 2);
    EXPECT_TRUE(line("Kanten"));
    // "1": 2 x 1000 + 2 x 500 + 4 pieces x 50 = 3,2 m at 1,80 (20 % overhead).
    const TDruckDaten* first = line("Kante ABS");
    EXPECT_EQ(first->QuantityText, QStringLiteral("3,20 m"));
    EXPECT_EQ(first->UnitPriceText, QStringLiteral("1,80 €"));
    EXPECT_EQ(first->TotalText, QStringLiteral("5,76 €"));
    EXPECT_EQ(first->Category, 7);
}

// Cost per cut with an empty bar rate: the cut cost is charged; its
// per-material lines are left out (no hours to share it by).
TEST_F(CostCalculationTest, CostPerCutWithoutBarRate)
{
    openTables();
    row({{2, "3"}, {4, "ALU"}, {5, "1000"}, {15, "N"}});
    Block b;
    b.nx = 3;
    b.length = 1000;
    b.width = 0;
    Order().OptimisationResult = {plan(Plan("ALU", 6000, 0)), block(b)};
    cs.kalk10 = true;
    cs.KalkZeitenProfilezuschnitte = true;
    cs.WorkTimes.KostenProSchnitt = QStringLiteral("0,40");
    ComputeOrderCalculation(true, cs);
    const TDruckDaten* cost = line("Kosten Stangenzuschnitte");
    ASSERT_TRUE(cost);
    EXPECT_EQ(cost->TotalText, QStringLiteral("1,20 €"));
    EXPECT_EQ(cost->Category, 10);
    EXPECT_FALSE(line("    ALU"));
    EXPECT_TRUE(line("   Zwischensumme: 1,20 €"));

    // With a rate the hours exist: the per-material line shares the cost.
    cs.WorkTimes.TE_Stunde_Stange = 60;
    ComputeOrderCalculation(true, cs);
    ASSERT_TRUE(line("    ALU"));
    EXPECT_EQ(line("    ALU")->TotalText, QStringLiteral("[1,20 €]   "));
}

// Board cutting hours at the hourly rate, no overhead; the per-material
// lines in brackets.
TEST_F(CostCalculationTest, WorkTimeLines)
{
    openTables();
    part("1", "SPAN", "1000", "500");
    Order().OptimisationResult = {plan(Plan("SPAN"))};
    cs.kalk10 = true;
    cs.KalkZeitenPlattenzuschnitte = true;
    cs.WorkTimes.TE_Zeit_Platte = 1800; // half an hour
    cs.WorkTimes.TE_Stundenlohn = 55;
    ComputeOrderCalculation(true, cs);
    const TDruckDaten* t = line("Arbeitszeit Plattenzuschnitte");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->QuantityText, QStringLiteral("0,50 Std"));
    EXPECT_EQ(t->UnitPriceText, QStringLiteral("55,00 €"));
    EXPECT_EQ(t->TotalText, QStringLiteral("27,50 €"));
    ASSERT_TRUE(line("    SPAN"));
    EXPECT_EQ(line("    SPAN")->TotalText, QStringLiteral("[27,50 €]   "));
    EXPECT_EQ(line("Arbeitszeit")->Kind, 1);
    EXPECT_DOUBLE_EQ(CalculationTotal(), 27.5);
}

} // namespace

namespace {

// Grating mode: one sealing line per board material from the sealing
// statistics, processed edges at the board table's sealing price.
TEST_F(CostCalculationTest, SealingLinesInGratingMode)
{
    table("Platten", {{{1, "GFK"}, {12, "10"}, {67, "2,50"}}});
    openTables();
    part("1", "GFK", "1000", "500");
    Block small;
    small.length = 400;
    small.width = 200;
    small.strip = 400;
    Plan p("GFK", 1000, 500);
    p.kerf = 0;
    Order().OptimisationResult = {plan(p), block(small)};
    ComputeOrderCalculation(false, cs);
    EXPECT_FALSE(line("Versiegeln GFK"));
    cs.GratingMode = true;
    ComputeOrderCalculation(false, cs);
    const TDruckDaten* s = line("Versiegeln GFK");
    ASSERT_TRUE(s);
    // Perimeter 1,2 m less 0,6 m unprocessed: 0,6 m x 2,50.
    EXPECT_EQ(s->QuantityText, QStringLiteral("0,60 m"));
    EXPECT_EQ(s->TotalText, QStringLiteral("1,50 €"));
    EXPECT_EQ(s->Category, 12);
    EXPECT_EQ(StatisticsTable().GetText(1, 1), QStringLiteral("P"));
}

} // namespace

namespace {

// In flaw mode a plan without stock text marks the material; the price typed
// in the optimisation's material grid comes before the board table's.
TEST_F(CostCalculationTest, FlawMarkAndOrderPrice)
{
    table("Platten", {{{1, "SPAN"}, {12, "10"}}});
    openTables();
    part("1", "SPAN", "1000", "500");
    Block b;
    b.length = 1000;
    b.width = 500;
    Plan stock("SPAN");
    stock.stockText = QStringLiteral("Lager 1");
    Order().OptimisationResult = {plan(stock), block(b)};
    Program().FlawMode = true;
    ComputeOrderCalculation(false, cs);
    EXPECT_TRUE(line("SPAN"));
    Order().OptimisationResult = {plan(stock), block(b), plan(Plan("SPAN"))};
    ComputeOrderCalculation(false, cs);
    ASSERT_TRUE(line("SPAN *"));
    EXPECT_TRUE(line("SPAN Zuschnitte"));
    EXPECT_EQ(line("SPAN *")->UnitPriceText, QStringLiteral("13,00 €"));

    QStringList cells(13);
    cells[1] = QStringLiteral("span");
    cells[9] = QStringLiteral("20");
    settings::set(QStringLiteral("UebermassGrid"), QVariantList{cells});
    EXPECT_DOUBLE_EQ(MaterialOrderPrice(QStringLiteral("SPAN")), 20);
    EXPECT_DOUBLE_EQ(MaterialOrderPrice(QStringLiteral("MDF")), 0);
    ComputeOrderCalculation(false, cs);
    EXPECT_EQ(line("SPAN *")->UnitPriceText, QStringLiteral("26,00 €"));
}

} // namespace
