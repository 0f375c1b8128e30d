/*
 * Tests for plan headers, page lookup, bitmap drawing, mirroring, plan descriptions and axle
 * loads. Each test fills the fixture's `lines` with "P" board lines followed by "T" part and "R"
 * remnant lines. The drawing functions read that list through the result override set in SetUp.
 * SetUp also installs fresh in-memory settings and one plan per page. TearDown clears the override
 * and restores the previous provider and the page count, so global drawing state does not carry
 * over between tests.
 */
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "optimiser/PlanDrawing.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace plans;

namespace {

// Fresh settings and drawing state for every test.
class PlanDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = settings::setProvider(std::make_unique<settings::MemoryProvider>());
        SetPlansPerPage(1);
        SetPlanResultOverride(&lines);
        // Both modes live in the global program state, so they are reset here in case an earlier
        // test left them on.
        Program().FlawMode = false;
        Program().TruckMode = false;
    }
    void TearDown() override
    {
        // Cleared first, because the override points at this fixture's own member list.
        SetPlanResultOverride(nullptr);
        settings::setProvider(std::move(old_));
        // FourPlansShareOneScale switches to four plans per page, so the default is restored.
        SetPlansPerPage(1);
    }
    QStringList lines;
    std::unique_ptr<settings::Provider> old_;
    // Decimal comma and thousands dot, which the expected texts such as "11,59 m²" and "2.800,0"
    // rely on.
    ScopedNumberFormat format_{QStringLiteral(",.")};
};

// A board of 2800 x 2070 with a count of 2, trims of 10 on all four sides and optimisation "5S",
// as the header test reads it.
const QString kStock = QStringLiteral("P|SPAN19|19|2800|2070|4|10;10;10;10;|T|2|F|5S");

QStringList fivePlusOne()
{
    QStringList l;
    l << QStringLiteral("X|leading line");
    for (int i = 0; i < 5; ++i)
        l << QStringLiteral("P|A|19|1000|500|4|0|F|1|F|5S") << QStringLiteral("T||1|P|0||1|0|0|1|1|300|200|F|0|F||");
    l << QStringLiteral("P|B|19|1000|500|4|0|F|1|F|5S") << QStringLiteral("T||2|P|0||2|0|0|1|1|300|200|F|0|F||");
    l << QStringLiteral("Z|0|N|N");
    return l;
}

} // namespace

TEST_F(PlanDrawingTest, HeaderForScreenAndPrint)
{
    lines << kStock;
    // Area 2 * 2.8 * 2.07 = 11.592 m² shows as 11,59. The screen form adds OPT and the trims,
    // while the print form stops after the area.
    EXPECT_EQ(PlanHeaderTextOfLines(lines, 0, true),
              QStringLiteral("  2 x 2800 x 2070  0,0% [ 11,59 m² ]     OPT:5S    L:10,0 R:10,0 O:10,0 U:10,0  "));
    EXPECT_EQ(PlanHeaderTextOfLines(lines, 0, false), QStringLiteral("  2 x 2800 x 2070  0,0% [ 11,59 m² ]   "));
    // An empty threshold field was set to 100 by the first header.
    EXPECT_EQ(settings::text(QStringLiteral("RestbreiteAnzeigen")), QStringLiteral("100"));
    // A single board shows a count of 1.
    EXPECT_TRUE(PlanHeaderTextOfLines(lines, 0, false, true).startsWith(QStringLiteral("  1 x 2800 x 2070")));
}

TEST_F(PlanDrawingTest, HeaderOfRemnantBarAndSeparatingCut)
{
    // A remnant board shows "R" and its id; two rows leave 60 mm at the right (RL) and none below (RB).
    lines << QStringLiteral("P|SPAN19|19|1000|600|4|0|F|1|T|77|5S")
          << QStringLiteral("T||1|P|0||1|0|0|1|2|940|298|F|0|F||");
    // As the settings dialog's combo box answers: its item and text.
    settings::set(QStringLiteral("Trennschnitt"), settings::choiceValue(2, QStringLiteral("Trennschnitt ohne Anschnitt")));
    const QString h = PlanHeaderTextOfLines(lines, 0, false);
    SCOPED_TRACE(qPrintable(h));
    // 93,4% is 2 * 940 * 298 = 560240 of 600000 mm².
    EXPECT_TRUE(h.startsWith(QStringLiteral("  1 x R77   1000 x 600  93,4% [ 0,60 m² ] ")));
    EXPECT_TRUE(h.contains(QStringLiteral(" RL: 60,0")));
    EXPECT_TRUE(h.contains(QStringLiteral(" RB: 0,0")));
    // The cut lies in the kerf between the two rows: 298 / 298.
    EXPECT_TRUE(h.contains(QStringLiteral(" TrennSchnitt: 298,0 / 298,0")));
    // A bar counts running metres.
    QStringList bar{QStringLiteral("P|ALU|0|6000|0|4|0|F|3|F|5S")};
    // Three bars of 6000 mm give 18,00 m.
    EXPECT_TRUE(PlanHeaderTextOfLines(bar, 0, false).contains(QStringLiteral(" [ 18,00 m ] ")));
}

TEST_F(PlanDrawingTest, PagesOfOneAndFourPlans)
{
    lines = fivePlusOne();
    struct Case { int perPage, n, first, last; };
    const Case cases[] = {
        {1, 1, 1, 2}, {1, 5, 9, 10}, {1, 6, 11, 13}, {1, 7, -1, -1},
        {4, 1, 1, 8}, {4, 2, 9, 10}, {4, 3, 11, 13}, {4, 4, -1, -1},
    };
    for (const Case& c : cases) {
        int first, last;
        FindPlanLines(lines, c.n, first, last, c.perPage);
        EXPECT_EQ(first, c.first) << c.perPage << "/" << c.n;
        EXPECT_EQ(last, c.last) << c.perPage << "/" << c.n;
    }
}

TEST_F(PlanDrawingTest, DrawsIntoABitmap)
{
    lines << QStringLiteral("P|SPAN19|19|2000|1000|4|0|F|1|F|5S")
          << QStringLiteral("T||1|P|0||1|0|0|1|1|500|300|F|0|F||")
          << QStringLiteral("R|Rest|5|0|0||Rest|504|0|1|1|1496|1000|F|0|F|");
    settings::set(QStringLiteral("CB_Restplatten_anzeigen"), true);
    QImage img(1000, 1000, QImage::Format_RGB32);
    // The black fill tells painted pixels apart from untouched background.
    img.fill(Qt::black);
    QPainter p(&img);
    TPlanCanvasRec rec;
    PreparePlanBitmap(img, p, rec);
    EXPECT_EQ(rec.Right, 1000);
    ASSERT_TRUE(DrawPlan(1, rec));
    // The board spans the drawing width minus one character's gap.
    EXPECT_EQ(rec.BoardRect.left(), 10);
    EXPECT_EQ(rec.BoardRect.width(), 1000 - 10 - rec.CharWidth);
    const QRect board = rec.BoardRect;
    // Remnant colour (white by default) right of the part, not black.
    EXPECT_NE(img.pixelColor(board.right() - 5, board.bottom() - 5), QColor(Qt::black));
    // After plan 1, NextLine points past the "R" line at index 2; there is no plan 2, so the next
    // call returns false.
    EXPECT_EQ(DrawState().NextLine, 3);
    EXPECT_FALSE(DrawPlan(2, rec));
    p.end();
    // Clearing: a missing plan paints the area white.
    EXPECT_EQ(img.pixelColor(500, 500), QColor(Qt::white));
}

TEST_F(PlanDrawingTest, MirroringFlipsAPiece)
{
    // A part 500 mm long covers the full 1000 mm height at the board's left end.
    lines << QStringLiteral("P|SPAN19|19|2000|1000|0|0|F|1|F|5S") << QStringLiteral("T||1|P|0||1|0|0|1|1|500|1000|F|0|F||");
    settings::set(QStringLiteral("FarbeReste"), QStringLiteral("255")); // unused here
    settings::set(QStringLiteral("CB_Farben"), true);
    settings::set(QStringLiteral("FarbeBO"), QStringLiteral("255"));
    // The part's fourth field changes from "P" to "1"; with colours on and FarbeBO at 255, the
    // part is expected to paint pure red.
    lines[1].replace(QStringLiteral("|P|0|"), QStringLiteral("|1|0|"));
    auto probe = [&](bool mirrored) {
        settings::set(QStringLiteral("PlanGespiegeltH"), mirrored);
        QImage img(1000, 1000, QImage::Format_RGB32);
        QPainter p(&img);
        TPlanCanvasRec rec;
        PreparePlanPaintBox(1000, 1000, p, rec);
        DrawPlan(1, rec);
        const QRect b = rec.BoardRect;
        p.end();
        // Samples 3 px inside the left and right edges on the centre line: plain, the part is at
        // the left, and mirrored horizontally, it is at the right.
        return std::make_pair(img.pixelColor(b.left() + 3, b.center().y()), img.pixelColor(b.right() - 3, b.center().y()));
    };
    const auto plain = probe(false);
    const auto mirrored = probe(true);
    EXPECT_EQ(plain.first, QColor(Qt::red));
    EXPECT_NE(plain.second, QColor(Qt::red));
    EXPECT_NE(mirrored.first, QColor(Qt::red));
    EXPECT_EQ(mirrored.second, QColor(Qt::red));
}

TEST_F(PlanDrawingTest, BarIsOneLineHigh)
{
    lines << QStringLiteral("P|ALU|0|6000|0|4|0|F|1|F|5S") << QStringLiteral("T||1|P|0||1|0|0|2|1|1000|0|F|0|F||");
    QImage img(800, 400, QImage::Format_RGB32);
    QPainter p(&img);
    TPlanCanvasRec rec;
    PreparePlanBitmap(img, p, rec);
    ASSERT_TRUE(DrawPlan(1, rec));
    // A bar has width 0, so its rectangle is exactly one text line high.
    EXPECT_EQ(rec.BoardRect.height(), rec.LineHeight);
}

TEST_F(PlanDrawingTest, FourPlansShareOneScale)
{
    lines = fivePlusOne();
    SetPlansPerPage(4);
    QImage img(1000, 1000, QImage::Format_RGB32);
    QPainter p(&img);
    TPlanCanvasRec rec;
    PreparePlanBitmap(img, p, rec);
    ASSERT_TRUE(DrawPlan(1, rec));
    // The last board drawn is the fourth quarter's, right of the middle and inside the bitmap.
    EXPECT_GT(rec.BoardRect.left(), 500);
    EXPECT_LE(rec.BoardRect.right(), 999);
    // CurrentLine ends at 9, which is where the second four-plan page begins in the page cases
    // above.
    EXPECT_EQ(DrawState().CurrentLine, 9);
}

TEST_F(PlanDrawingTest, DescriptionOfAPlan)
{
    lines << kStock;
    // Only the left and top trims are on, so the trim text lists L10 O10 and the right and bottom
    // values stay empty.
    settings::set(QStringLiteral("Anschnitt_links"), true);
    settings::set(QStringLiteral("Anschnitt_oben"), true);
    const QString crlf = QStringLiteral("\r\n");
    EXPECT_EQ(GetPlanDescription(lines, 0),
              QStringLiteral("Plattenart=SPAN19") + crlf + QStringLiteral("Anschnitt=L10 O10 ") + crlf
                  + QStringLiteral("AnschnittL=10") + crlf + QStringLiteral("AnschnittR=") + crlf
                  + QStringLiteral("AnschnittO=10") + crlf + QStringLiteral("AnschnittU=") + crlf
                  + QStringLiteral("Schnittstärke=4,0 mm") + crlf + QStringLiteral("Struktur=N") + crlf
                  + QStringLiteral("ÜbermaßL=") + crlf + QStringLiteral("ÜbermaßB=") + crlf
                  + QStringLiteral("IstPlatte=J") + crlf + QStringLiteral("Größe=2.800,0 x 2.070,0") + crlf
                  + QStringLiteral("Anzahl=2") + crlf);
    // In centimetres with two decimals, 2800 mm shows as 280,00.
    settings::set(QStringLiteral("MassCM"), true);
    EXPECT_TRUE(GetPlanDescription(lines, 0).contains(QStringLiteral("Größe=280,00 x 207,00\r\n")));
}

TEST_F(PlanDrawingTest, AxleLoads)
{
    const auto r = resultline::parseResult(
        {QStringLiteral("P|LKW|0|10000|2400|0|0|F|1|F|5S"), QStringLiteral("T||1|P|0||1|0|0|1|1|2000|1000|F|0|F||")});
    // Every part weighs 100, whatever its index.
    auto weight = [](int) { return 100.0; };
    // Centre at 1000 mm between axles at 0 and 4000: three quarters on the front axle.
    EXPECT_EQ(TruckLoadText(r.plans[0], 0, 4000, weight), QStringLiteral("GesGew=100  AchsLV=75  AchsLH=25"));
    // With both axles at 2000 mm the text gives only the total weight, with no split.
    EXPECT_EQ(TruckLoadText(r.plans[0], 2000, 2000, weight), QStringLiteral("GesGew=100"));
}
