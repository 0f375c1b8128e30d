#include "reports/WorkTimes.h"
#include "tests/reports/CalcFixture.h"

namespace {

class WorkTimesTest : public CalcTest {
protected:
    static double seconds(const TArbeitszeit& block) { return block.Hours * 3600; }
};

// 3 boards 2800 x 2070 with left and top trims: the trim cuts count only with
// "Anschnitt zur Schnittlänge dazurechnen" and the trim's own check box.
TEST_F(WorkTimesTest, TrimCutsAddToTheCutLength)
{
    openTables();
    Plan p{"SPAN"};
    p.count = 3;
    p.trims[0] = 10; // left
    p.trims[2] = 10; // top
    Order().OptimisationResult = {plan(p)};
    WorkTimeSettings s;
    s.TE_Schnittgeschw = 60; // 1000 mm per second: seconds = cut length / 1000
    const struct {
        bool add, left, top;
        double mm;
    } cases[] = {{true, true, true, 3 * 2070 + 3 * 2800}, {false, true, true, 0}, {true, true, false, 3 * 2070},
                 {true, false, true, 3 * 2800}};
    for (const auto& c : cases) {
        s.AnschnittZurSchnittlaenge = c.add;
        s.Anschnitt_links = c.left;
        s.Anschnitt_oben = c.top;
        TArbeitszeiten_Rec rec;
        ComputeWorkTimes(rec, s);
        EXPECT_NEAR(seconds(rec.BoardCutting) * 1000, c.mm, 1e-6) << c.add << c.left << c.top;
    }
}

// Boards 1, preparation 60 s, set-up 300 s, 10 parts x 5 s, 30 m/min over
// 15000 mm, 2 s per cut x 10 parts x 2: 60 + 300 + 50 + 30 + 40 = 480 s.
TEST_F(WorkTimesTest, BoardSecondsAndMasterTimes)
{
    table("Platten", {{{1, "SPAN"}}, {{1, "MDF"}, {99, "30"}}, {{1, "HDF"}, {99, "30"}, {100, "2"}, {101, "1"}}});
    openTables();
    WorkTimeSettings s;
    s.TE_Zeit_Platte = 60;
    s.TE_Zeit_Plattenart = 300;
    s.TE_Einstellzeit = 5;
    s.TE_Schnittgeschw = 30;
    s.TE_SchnittZeit = 2;
    // Ten 500 x 500 pieces in a row, strip size 10000: (500 + 500) x 10 +
    // 10000 - 10 x 500 = 15000 mm.
    QStringList lines;
    for (const char* m : {"SPAN", "MDF", "HDF"}) {
        lines << plan(Plan(QString::fromLatin1(m)));
        Block b;
        b.nx = 10;
        b.length = 500;
        b.width = 500;
        b.strip = 10000;
        lines << block(b);
    }
    Order().OptimisationResult = lines;
    TArbeitszeiten_Rec rec;
    ComputeWorkTimes(rec, s);
    ASSERT_EQ(rec.BoardCutting.MaterialHours.size(), 3);
    EXPECT_EQ(rec.BoardCutting.MaterialHours[0].Key, QStringLiteral("SPAN"));
    EXPECT_NEAR(rec.BoardCutting.MaterialHours[0].Hours * 3600, 480, 1e-6);
    // Master speed 30 and no time per cut: the time per cut stays 0.
    EXPECT_NEAR(rec.BoardCutting.MaterialHours[1].Hours * 3600, 60 + 300 + 50 + 30, 1e-6);
    // Master part time 1 s: 60 + 300 + 10 + 30 + 40.
    EXPECT_NEAR(rec.BoardCutting.MaterialHours[2].Hours * 3600, 440, 1e-6);
    EXPECT_NEAR(seconds(rec.BoardCutting), 480 + 440 + 440, 1e-6);
}

// A rotated block swaps length and width before the strip correction.
TEST_F(WorkTimesTest, RotatedBlockSwapsBeforeTheStrip)
{
    openTables();
    WorkTimeSettings s;
    s.TE_Schnittgeschw = 60;
    Block b;
    b.nx = 2;
    b.length = 300;
    b.width = 100;
    b.strip = 1000;
    b.turned = true; // length 100, width 300: strip 1000 - 2 x 100
    Order().OptimisationResult = {plan(Plan{"SPAN"}), block(b)};
    TArbeitszeiten_Rec rec;
    ComputeWorkTimes(rec, s);
    EXPECT_NEAR(seconds(rec.BoardCutting) * 1000, 400 * 2 + 800, 1e-6);
    b.turned = false; // strip 1000 - 2 x 300
    b.stripAlongY = true; // strip 1000 - 1 x 100
    Order().OptimisationResult = {plan(Plan{"SPAN"}), block(b)};
    TArbeitszeiten_Rec rec2;
    ComputeWorkTimes(rec2, s);
    EXPECT_NEAR(seconds(rec2.BoardCutting) * 1000, 400 * 2 + 900, 1e-6);
}

// Bars: cost per cut with an empty hourly rate gives the cost and no hours;
// a left trim of the bars adds a cut per bar; time mode adds the times.
TEST_F(WorkTimesTest, BarCostPerCutAndTimeMode)
{
    table("Stangen", {{{1, "ALU"}, {62, "0,5"}}});
    openTables();
    Plan p{"ALU", 6000, 0};
    p.count = 2;
    Block b;
    b.nx = 3;
    b.length = 1000;
    Order().OptimisationResult = {plan(p), block(b), plan(Plan{"HOLZ", 3000, 0}), block(b)};
    WorkTimeSettings s;
    s.KostenProSchnitt = QStringLiteral("0,25");
    TArbeitszeiten_Rec rec;
    ComputeWorkTimes(rec, s);
    // ALU: 6 cuts x 0,50 (master); HOLZ: 3 cuts x 0,25 (setting).
    EXPECT_DOUBLE_EQ(rec.BarCutting.CutCost, 3.75);
    EXPECT_EQ(rec.BarCutting.Hours, 0);
    s.AnschnittStangenLinks = true;
    s.TE_Stunde_Stange = 30;
    TArbeitszeiten_Rec rec2;
    ComputeWorkTimes(rec2, s);
    EXPECT_DOUBLE_EQ(rec2.BarCutting.CutCost, 3.75 + 2 * 0.5 + 0.25);
    EXPECT_NEAR(rec2.BarCutting.Hours, 5.0 / 30, 1e-9);

    WorkTimeSettings t;
    t.TE_Zeit_Stangenart = 100;
    t.TE_Einstellzeit_Stange = 2;
    t.TE_Schnittzeit_stange = 3;
    t.TE_Zeit_Stange = 10;
    TArbeitszeiten_Rec rec3;
    ComputeWorkTimes(rec3, t);
    EXPECT_EQ(rec3.BarCutting.CutCost, 0);
    ASSERT_EQ(rec3.BarCutting.MaterialHours.size(), 2);
    EXPECT_NEAR(rec3.BarCutting.MaterialHours[0].Hours * 3600, 100 + 6 * 2 + 6 * 3 + 10 * 2, 1e-9);
}

// Edges: a digit code and the name are two entries; the master speed
// replaces the setting; front and back go with the length, left and right
// with the width.
TEST_F(WorkTimesTest, EdgesByTheirTextWithMasterSpeed)
{
    table("Kanten", {{{1, "ABS WEISS"}, {5, "60"}}});
    openTables();
    Order().Header.set(QStringLiteral("Kante1"), QStringLiteral("ABS WEISS"));
    row({{2, "2"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {7, "1"}, {9, "ABS WEISS"}, {8, "ABS WEISS"}});
    row({{2, "3"}, {4, "ALU"}, {5, "1000"}, {7, "ABS WEISS"}}); // a bar: no edges
    WorkTimeSettings s;
    s.KanteGeschwindigkeit = 30;
    s.KanteRuestzeit = 10;
    s.KantenartRuestzeit = 100;
    TArbeitszeiten_Rec rec;
    rec.Edging.MaterialHours.append(TMaterialEntry{QStringLiteral("ALT"), 1}); // added to, not emptied
    ComputeWorkTimes(rec, s);
    ASSERT_EQ(rec.Edging.MaterialHours.size(), 3);
    EXPECT_EQ(rec.Edging.MaterialHours[1].Key, QStringLiteral("1"));
    // "1": 2 pieces x 10 s + 100 s + 2000 mm at 500 mm/s.
    EXPECT_NEAR(rec.Edging.MaterialHours[1].Hours * 3600, 20 + 100 + 4, 1e-9);
    // The name: 4 pieces, 2000 + 1000 mm at 1000 mm/s.
    EXPECT_EQ(rec.Edging.MaterialHours[2].Key, QStringLiteral("ABS WEISS"));
    EXPECT_NEAR(rec.Edging.MaterialHours[2].Hours * 3600, 40 + 100 + 3, 1e-9);
    EXPECT_NEAR(rec.Edging.Hours * 3600, 124 + 143, 1e-9);
}

// Production: articles of the order without sizes and extra items, minutes
// per unit from the article table.
TEST_F(WorkTimesTest, ProductionFromArticles)
{
    table("Artikel", {{{1, "GRIFF"}, {10, "2"}}, {{1, "SCHRAUBE"}}});
    openTables();
    row({{2, "3"}, {4, "GRIFF"}});
    row({{2, "5"}, {4, "GRIFF"}, {5, "100"}}); // has a length: not an article row
    extra({"GRIFF", "2", "Stk", "", "A"});
    extra({"SCHRAUBE", "100", "Stk", "", "A"});
    WorkTimeSettings s;
    s.KostenFertigung = 45.5;
    TArbeitszeiten_Rec rec;
    ComputeWorkTimes(rec, s);
    EXPECT_NEAR(rec.Production.Hours, 10.0 / 60, 1e-12);
    EXPECT_DOUBLE_EQ(rec.Production.HourlyRate, 45.5);
}

} // namespace
