// Cutting times and roll calculation.

#include "reports/CuttingTimes.h"
#include "reports/WorkTimes.h"
#include "tests/reports/ListDocFixture.h"

namespace {

// Fixture for the roll table and roll calculation. It changes the shared MainSettings, so SetUp
// and TearDown both set the same two values, and no test passes its surcharge or average factor on
// to the next.
class CuttingTimesTest : public ListDocTest {
protected:
    void SetUp() override
    {
        ListDocTest::SetUp();
        openTables();
        // With -2, the tests below see the surcharge asked once per material row. A factor of 1
        // takes each material's part count unchanged into the calculation.
        MainSettings().RollenBerechnungAufschlag = -2;
        MainSettings().RollenberechnungDurchschnittswert = 1;
    }
    void TearDown() override
    {
        MainSettings().RollenBerechnungAufschlag = -2;
        MainSettings().RollenberechnungDurchschnittswert = 1;
        ListDocTest::TearDown();
    }
    // Builds one plan line for a material from a roll length, kerf and count, in the form
    // BuildRollTable reads from the optimisation result.
    static QString roll(const QString& material, double length, double kerf, int count)
    {
        Plan p{material, length, 0};
        p.kerf = kerf;
        p.count = count;
        return plan(p);
    }
    // A block line for the given order row; the part quantity is taken from that row.
    static QString part(int row) { return block(Block{row, 0, 0, 1, 1, 100, 0}); }
};

TEST_F(CuttingTimesTest, RollTableByMaterial)
{
    row({{2, "4"}});
    row({{2, "6"}});
    // Materials are matched regardless of case. "folie" joins the row opened by "FOLIE" and keeps
    // that spelling, and the rows are sorted ignoring case: ALU, band, FOLIE.
    const TMemGrid table = BuildRollTable({roll("FOLIE", 50000, 100, 2), part(1), part(2), roll("band", 1000, 0, 1),
                                           roll("folie", 50000, 100, 2), roll("ALU", 6000, 0, 1)});
    ASSERT_EQ(table.Rows(), 3);
    EXPECT_EQ(table.GetText(1, 1), "ALU");
    EXPECT_EQ(table.GetText(1, 2), "band");
    EXPECT_EQ(table.GetText(1, 3), "FOLIE") << "another plan of the material adds to its row";
    // Both FOLIE plans add up: 99,6 plus 99,6 in column 2 and 100 plus 100 in column 3.
    EXPECT_NEAR(table.GetFloat(2, 3), 2 * 99.6, 1e-9);
    EXPECT_NEAR(table.GetFloat(3, 3), 200, 1e-9);
    // part(1) carries quantity 4 and part(2) quantity 6. The count is 6, not 10, so quantities are
    // not summed.
    EXPECT_EQ(table.GetInt(4, 3), 6) << "the last part line of the material decides";
    EXPECT_EQ(table.GetInt(4, 1), 0);
}

TEST_F(CuttingTimesTest, SurchargeAskedPerRowAndAverage)
{
    row({{2, "6"}});
    const TMemGrid table =
        BuildRollTable({roll("FOLIE", 50000, 100, 2), part(1), roll("ALU", 6000, 0, 1), roll("BAND", 1000, 0, 1)});
    // Unattended: every question is cancelled, the surcharge is 0.
    QList<QStringList> rows = RollCalculationRows(table);
    // One question for each of the three material rows.
    EXPECT_EQ(home.dialogs.seam->askedTexts().count("Aufschlag für Rollenberechnung"), 3);
    ASSERT_EQ(rows.size(), 3);
    // With factor 1 the six parts stay six, and the average is 100,00 / 6 = 16,67.
    EXPECT_EQ(rows[2], (QStringList{"FOLIE", "99,60", "100,00", "0", "100,00", "6", "16,67"}));
    EXPECT_EQ(rows[0], (QStringList{"ALU", "6,00", "6,00", "0", "6,00", "0", ""})) << "no parts: no average";

    MainSettings().RollenBerechnungAufschlag = 10;
    MainSettings().RollenberechnungDurchschnittswert = 0.4;
    rows = RollCalculationRows(table);
    EXPECT_EQ(home.dialogs.seam->askedTexts().count("Aufschlag für Rollenberechnung"), 3) << "no more questions";
    // 100,00 plus 10 % gives 110,00. 6 × 0,4 = 2,4 rounds to 2 parts, so the average is 110,00 / 2
    // = 55,00.
    EXPECT_EQ(rows[2], (QStringList{"FOLIE", "99,60", "100,00", "10", "110,00", "2", "55,00"}));
    MainSettings().RollenberechnungDurchschnittswert = 0.05;
    // 6 × 0,05 = 0,3 rounds to 0 parts, and, as for ALU, no average is given.
    EXPECT_EQ(RollCalculationRows(table)[2].mid(5), (QStringList{"0", ""})) << "six parts rounded to none";
}

TEST_F(CuttingTimesTest, AnsweredSurcharge)
{
    testsupport::AttendedSeam attended;
    // Row A gets the typed answer; the cancelled second question leaves B at 0.
    attended.seam->queueText("12,5");
    attended.seam->queueButton(platform::Button::Cancel);
    const TMemGrid table = BuildRollTable({roll("A", 1000, 0, 1), roll("B", 1000, 0, 1)});
    const QList<QStringList> rows = RollCalculationRows(table);
    EXPECT_EQ(rows[0][3], "12,5");
    // 1000 mm is 1 m, and 1 × 1,125 = 1,125, shown with two decimals as 1,13.
    EXPECT_EQ(rows[0][4], "1,13") << "1 m and 12,5 %";
    EXPECT_EQ(rows[1][3], "0");
}

TEST_F(CuttingTimesTest, DocumentsOfTimesAndRolls)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    TArbeitszeiten_Rec times;
    AddMaterialHours(times.BarCutting.MaterialHours, "ALU", 1.5);
    AddMaterialHours(times.Edging.MaterialHours, "ABS2", 0.25);
    AddMaterialHours(times.BoardCutting.MaterialHours, "SP19", 2);
    // The rows follow the category order (board cutting, bar cutting, edging), not the order in
    // which the hours were added.
    EXPECT_EQ(CuttingTimeRows(times), (QList<QStringList>{{"SP19", "2,00 Std"}, {"ALU", "1,50 Std"},
                                                          {"ABS2", "0,25 Std"}}));

    row({{2, "2"}, {4, "SP19"}, {5, "1000"}, {6, "500"}});
    settings::set(QStringLiteral("TE_Stundenlohn"), QStringLiteral("40"));
    settings::set(QStringLiteral("TE_Zeit_Platte"), QStringLiteral("360"));
    // Order row 1 holds two SP19 parts of 1000 × 500, cut from one SP19 plan.
    Order().OptimisationResult = {plan(Plan{"SP19"}), block(Block{1, 0, 0, 2, 1, 1000, 500})};
    QStringList lines = printed(116, "Zuschnittszeiten");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_GE(lineOf(lines, "Zuschnittszeiten"), 0) << dump(lines);
    EXPECT_GE(lineOf(lines, "^\\s*SP19\\s+\\d+,\\d\\d Std\\s*$"), 0) << dump(lines);

    // FOLIE gets the same figures as in SurchargeAskedPerRowAndAverage. Row 1 holds quantity 2 and
    // the factor is 1, so there are 2 parts and an average of 110,00 / 2 = 55,00.
    MainSettings().RollenBerechnungAufschlag = 10;
    Order().OptimisationResult = {roll("FOLIE", 50000, 100, 2), part(1)};
    lines = printed(117, "Rollenberechnung");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_GE(lineOf(lines, "Rollen-Berechnung"), 0) << dump(lines);
    EXPECT_GE(lineOf(lines, "Ø Länge"), 0) << dump(lines);
    EXPECT_GE(lineOf(lines, "^\\s*FOLIE\\s+99,60\\s+100,00\\s+10\\s+110,00\\s+2\\s+55,00\\s*$"), 0) << dump(lines);
}

} // namespace
