/*
 * Tests how the plans on the current page book their flaw boards as cut. FlawAreasOfRecords and
 * FlawsInside convert flaw records between board and offcut coordinates. The fixture sets up an
 * order, two flaw boards and two plans, so BookCutBoard and the plans tab button can be checked
 * against the produced counts, the board marks and the remnant record written to the flaw list.
 * Dialogs are scripted and the flaw list hooks read the fixture's list, so every message and
 * change stays inside the test.
 */
#include "workspace/OrderModel.h"
#include "optimiser/FlawList.h"
#include "platform/Clock.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "optimiser/PlanDrawing.h"
#include "optimiser/PlansTab.h"
#include "platform/Dialogs.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using plans::FlawArea;

TEST(FlawsInsideTest, FlawsOverlappingAnOffcutRelativeToIt)
{
    const ScopedNumberFormat format(QStringLiteral(",."));
    // A board of 2000 x 1000 mm; y of the records runs from the other edge.
    const QList<FlawArea> flaws =
        plans::FlawAreasOfRecords(QStringLiteral("1200;1300;100;200|100;0;0;0|10;20;0;50,5|"), 20000, 10000);
    ASSERT_EQ(flaws.size(), 3);
    EXPECT_EQ(flaws[0].x1, 12000);
    EXPECT_EQ(flaws[0].x2, 13000);
    EXPECT_EQ(flaws[0].y1, 8000);
    EXPECT_EQ(flaws[0].y2, 9000);
    // x-to 0 reaches the end, y-to 0 the far edge: the whole width.
    EXPECT_EQ(flaws[1].x2, 20000);
    EXPECT_EQ(flaws[1].y1, 0);
    EXPECT_EQ(flaws[1].y2, 10000);
    EXPECT_EQ(flaws[2].y1, 9495);

    struct Case {
        qint64 x, y, length, width;
        const char* records;
    } cases[] = {
        {10000, 0, 10000, 10000, "200;300;800;900|0;1000;0;1000|"}, // the full-width flaw is cut at the offcut
        {0, 9000, 500, 1000, "10;20;49,5;100|"},                     // only the small flaw at the far edge
        {0, 0, 150, 10000, "10;15;949,5;1000|"},                     // a flaw reaching past the offcut is clipped
        {13000, 0, 5000, 5000, "0;500;0;500|"},                      // touches at x = 13000: only the long flaw
        {0, 0, 99, 100, ""},                                         // ends before the flaws start
    };
    // Results are relative to the offcut's origin, in mm: the flaw at 12000..13000 inside the
    // offcut from 10000 becomes 200;300.
    for (const Case& c : cases)
        EXPECT_EQ(plans::FlawsInside(flaws, c.x, c.y, c.length, c.width), QString::fromUtf8(c.records))
            << c.x << " " << c.y << " " << c.length << " " << c.width;
}

class CutBoardBookingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        format = std::make_unique<ScopedNumberFormat>(QStringLiteral(",."));
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        // setDialogs returns the dialogs in place before, kept for TearDown; seam stays a raw view
        // of the scripted dialogs the program now holds.
        previousSeam = platform::setDialogs(std::move(s));
        Program().reset();
        Program().FlawMode = true;
        Order().Reset();
        Order().CurrentOrderFile = QStringLiteral("C:\\Auftraege\\Auftrag1.WOP");
        OrderGrid& g = Order().SG_Quorix;
        // Row 1 already has 1 produced piece; the other rows start empty.
        g.SetRowCount(3);
        g.SetCell(ColGefertigt, 1, QStringLiteral("1"));
        // Two flaw boards of 2000 by 1000 mm, the first with one flaw; the hooks serve this list,
        // so booking writes into it.
        flaws = {QStringLiteral("B-4711|SPAN19|N|2000|1000|0||N|10|1|N\u00B61200;1300;100;200|"),
                 QStringLiteral("B-4712|SPAN19|N|2000|1000|0||N|10|1|N\u00B6")};
        ResetFlawListHooks();
        FlawListHooks().LoadFlawData = [] { return true; };
        FlawListHooks().FlawList = [this] { return &flaws; };
        // Two plans on boards B-4711 and B-4712. The first also holds a line of row 2, a series
        // line with row 0, a flaw line and a 1000 by 1000 offcut at x 1000.
        Order().OptimisationResult = {
            QStringLiteral("P|SPAN19|19|2000|1000|4|0;0;0;0;|T|2|T|0|B-4711|5S"),
            QStringLiteral("T||1|P|0||A|0|0|2|1|500|400|F|0|F|||"),
            QStringLiteral("T||2|1|0||B|0|400|1|1|500|400|F|0|F|||"),  // not a board part
            QStringLiteral("T||0|P|0||SERIE|0|800|1|1|500|100|F|0|F|||"), // a series part: row 0
            QStringLiteral("F|Fehler|0||||0|12000|8000|1|1|1000|1000|F|0|F|"),
            QStringLiteral("R|Rest|0||0|Rest||1000|0|1|1|1000|1000|F|0|F|"),
            QStringLiteral("P|SPAN19|19|2000|1000|4|0;0;0;0;|T|1|T|0|B-4712|5S"),
            QStringLiteral("T||1|P|0||A|0|0|1|1|500|400|F|0|F|||"),
            QStringLiteral("Z|0,001|N|N")};
        // Four plans per page on page 1 put both plans on the page being booked.
        plans::SetPlansPerPage(4);
        plans::DrawState().CurrentPlanPage = 1;
    }
    void TearDown() override
    {
        ResetFlawListHooks();
        // Undoes the global changes in turn: the hooks, one plan per page, the previous dialogs
        // and the order.
        plans::SetPlansPerPage(1);
        platform::setDialogs(std::move(previousSeam));
        Order().Reset();
    }
    std::unique_ptr<ScopedNumberFormat> format;
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> previousSeam;
    QStringList flaws;
    wallclock::ScopedFixedClock clock{QDateTime(QDate(2026, 12, 12), QTime(12, 0))};
};

TEST_F(CutBoardBookingTest, APageOfTwoPlansBooksBothBoards)
{
    const QStringList resultBefore = Order().OptimisationResult;
    ASSERT_TRUE(plans::BookCutBoard());
    EXPECT_TRUE(FlawBoardMarked(QStringLiteral("B-4711")));
    EXPECT_TRUE(FlawBoardMarked(QStringLiteral("B-4712")));
    // 1 before, 2 x 1 pieces on 2 boards, then 1 on the second plan's board.
    EXPECT_EQ(Order().SG_Quorix.Cell(ColGefertigt, 1), QStringLiteral("6"));
    EXPECT_EQ(Order().SG_Quorix.Cell(ColGefertigt, 2), QString());
    ASSERT_EQ(flaws.size(), 3);
    // The first plan's offcut becomes a new flaw board record derived from B-4711, carrying the
    // first flaw shifted into the offcut as 200;300;800;900.
    EXPECT_EQ(flaws[2], QStringLiteral("!R01-4711|SPAN19|J|1000|1000|0|Auftrag1.WOP||10|46368,5\u00B6200;300;800;900|"));
    // The order is modified, its plans stay.
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_EQ(Order().OptimisationResult, resultBefore);
    // Booking succeeds without asking anything.
    EXPECT_TRUE(seam->asked().isEmpty());
}

TEST_F(CutBoardBookingTest, OneRefusedBoardBooksNothing)
{
    flaws[1].replace(QStringLiteral("|N\u00B6"), QStringLiteral("|J\u00B6")); // the second board was cut already
    // Booking is all or nothing. One board already cut stops it before any board is marked, any
    // count changes or the order is modified.
    EXPECT_FALSE(plans::BookCutBoard());
    EXPECT_EQ(seam->askedTexts(), QStringList{QStringLiteral("Diese Platte wurde bereits zugeschnitten")});
    EXPECT_FALSE(FlawBoardMarked(QStringLiteral("B-4711")));
    EXPECT_EQ(flaws.size(), 2);
    EXPECT_EQ(Order().SG_Quorix.Cell(ColGefertigt, 1), QStringLiteral("1"));
    EXPECT_FALSE(Order().OrderModified);

    seam->clearAsked();
    flaws.removeLast(); // now the second board is missing
    EXPECT_FALSE(plans::BookCutBoard());
    // A board not in the flaw list is reported by its name, and again nothing is booked.
    EXPECT_EQ(seam->askedTexts(),
              QStringList{QStringLiteral("Platte B-4712 ist in der Fehlstellen.Dat nicht vorhanden")});
    EXPECT_FALSE(FlawBoardMarked(QStringLiteral("B-4711")));
}

TEST_F(CutBoardBookingTest, NothingWithoutFlawDataOrInTruckMode)
{
    Program().TruckMode = true;
    EXPECT_FALSE(plans::BookCutBoard());
    Program().TruckMode = false;
    FlawListHooks().LoadFlawData = [] { return false; };
    EXPECT_FALSE(plans::BookCutBoard());
    EXPECT_FALSE(FlawBoardMarked(QStringLiteral("B-4711")));
    EXPECT_EQ(Order().SG_Quorix.Cell(ColGefertigt, 1), QStringLiteral("1"));
}

TEST_F(CutBoardBookingTest, TheButtonIsDisabledForACutBoardAndHiddenWithoutFlawData)
{
    QWidget page;
    plans::PlansTab* tab = plans::BuildPlansTab(&page);
    auto* button = tab->findChild<QPushButton*>(QStringLiteral("ZuschnittButton"));
    ASSERT_NE(button, nullptr);
    button->show();
    plans::SetPlansPerPage(1);
    // With one plan per page, page 1 holds only the first plan. Clicking books it and disables the
    // button, which stays disabled for page 1 and is enabled for the uncut board of page 2.
    tab->UpdateCutButton(1);
    EXPECT_TRUE(button->isEnabled());
    tab->ZuschnittButtonClick();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(FlawBoardMarked(QStringLiteral("B-4711")));
    EXPECT_FALSE(FlawBoardMarked(QStringLiteral("B-4712"))); // page 1 holds one plan now
    tab->UpdateCutButton(1);
    EXPECT_FALSE(button->isEnabled());
    tab->UpdateCutButton(2);
    EXPECT_TRUE(button->isEnabled());
    // Without flaw data the button is hidden rather than disabled.
    FlawListHooks().LoadFlawData = [] { return false; };
    tab->UpdateCutButton(2);
    EXPECT_TRUE(button->isHidden());
}

} // namespace
