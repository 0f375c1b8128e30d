/*
 * Checks how PlanPager maps plan numbers to pages and moves between pages, materials and parts. It
 * works over six fixed result lines, with one or four plans per page, and also checks how
 * PlansTab's material combo box reacts. SetUp swaps in an in-memory settings provider and points
 * the plan-result override at the fixture's `lines`. TearDown undoes both and goes back to one
 * plan per page, because that paging mode outlives each test.
 */
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "optimiser/PlanPaging.h"

#include <gtest/gtest.h>

using namespace plans;

namespace {

class PlanPagingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps the previous provider so TearDown can put it back; settings written by these tests
        // go to memory only.
        old_ = settings::setProvider(std::make_unique<settings::MemoryProvider>());
        // Flaw mode forces one plan per page (see FlawModeShowsOnePlanPerPage), so it is off for
        // the paging cases.
        Program().FlawMode = false;
        // Five plans of A (rows 1..5) then one of B (row 7).
        for (int i = 1; i <= 5; ++i)
            lines << QStringLiteral("P|A|19|1000|500|4|0|F|1|F|5S")
                  << QStringLiteral("T||%1|P|0||%1|0|0|1|1|300|200|F|0|F||").arg(i);
        lines << QStringLiteral("P|B|19|1000|500|4|0|F|1|F|5S") << QStringLiteral("T||7|P|0||7|0|0|1|1|300|200|F|0|F||")
              << QStringLiteral("Z|0|N|N");
        // The pager reads its plans from `lines` through this override; TearDown clears it before
        // the member list is destroyed.
        SetPlanResultOverride(&lines);
        pager.resize(600, 400);
    }
    void TearDown() override
    {
        SetPlanResultOverride(nullptr);
        // Plans per page is shared state that outlives the fixture, so every test ends back at
        // one.
        SetPlansPerPage(1);
        settings::setProvider(std::move(old_));
    }
    QStringList lines;
    PlanPager pager;
    std::unique_ptr<settings::Provider> old_;
};

} // namespace

TEST_F(PlanPagingTest, PlanNumberFindsItsPageInFourPlansMode)
{
    struct Case { int plan, perPage, page; };
    // Plan 6, B's only plan, is expected on page 3 with four per page, not on page 2, so B starts
    // a page of its own after A's leftover plan 5. Plan 7 (past the last) and plan 0 both give
    // page 0.
    const Case cases[] = {{1, 4, 1}, {4, 4, 1}, {5, 4, 2}, {6, 4, 3}, {7, 4, 0}, {6, 1, 6}, {0, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PageOfPlan(lines, c.plan, c.perPage), c.page) << c.plan << "/" << c.perPage;
    SetPlansPerPage(4);
    pager.ShowPlanNumber(6);
    EXPECT_EQ(pager.currentPage(), 3);
}

TEST_F(PlanPagingTest, PagingForwardAndBackAgreesWithThePages)
{
    for (int perPage : {1, 4}) {
        SetPlansPerPage(perPage);
        pager.ShowFirstPlan();
        EXPECT_EQ(pager.currentPage(), 1);
        EXPECT_FALSE(pager.buttons().previous);
        EXPECT_FALSE(pager.buttons().first);
        EXPECT_TRUE(pager.buttons().next);
        int pages = 1;
        // Counts the pages by following the next button; the ASSERT stops the loop after 10 pages.
        while (pager.buttons().next) {
            pager.ShowNextPage();
            ++pages;
            ASSERT_LT(pages, 10);
        }
        // Six pages with one plan each; with four per page, A fills pages 1 and 2 and B has page
        // 3.
        EXPECT_EQ(pages, perPage == 1 ? 6 : 3);
        EXPECT_FALSE(pager.buttons().materialNext);
        EXPECT_TRUE(pager.buttons().previous);
        pager.ShowPreviousPage();
        EXPECT_EQ(pager.currentPage(), pages - 1);
        pager.ShowLastPage();
        EXPECT_EQ(pager.currentPage(), pages);
    }
}

TEST_F(PlanPagingTest, MaterialsAndParts)
{
    pager.ShowFirstPlan();
    pager.ShowPreviousMaterial(); // nothing before the first page
    EXPECT_EQ(pager.currentPage(), 1);
    // With one plan per page, the next material, B, begins on page 6.
    pager.ShowNextMaterial();
    EXPECT_EQ(pager.currentPage(), 6);
    pager.ShowPlanOfMaterial(QStringLiteral("A"));
    EXPECT_EQ(pager.currentPage(), 1);
    // Part row 4 is in A's fourth plan, so its page is 4.
    pager.ShowPlanOfPart(4);
    EXPECT_EQ(pager.currentPage(), 4);
    pager.ShowPlanOfPart(99); // none: stays
    EXPECT_EQ(pager.currentPage(), 4);
    EXPECT_EQ(PlanMaterials(lines), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // Printing moves the shared state; the redraw brings the shown page back.
    DrawState().CurrentPlanPage = 1;
    DrawState().CurrentLine = 2;
    DrawState().CurrentPlanPage = 4;
    pager.RedrawPlan();
    pager.ShowNextPage();
    EXPECT_EQ(pager.currentPage(), 5);
    // The line follows the page the pager shows, not the values written into DrawState above.
    EXPECT_EQ(DrawState().CurrentLine, 10);
}

TEST_F(PlanPagingTest, FlawModeShowsOnePlanPerPage)
{
    SetPlansPerPage(4);
    Program().FlawMode = true;
    pager.ShowFirstPlan();
    Program().FlawMode = false;
    // The one-per-page setting made while in flaw mode stays after flaw mode is turned off.
    EXPECT_EQ(PlansPerPage(), 1);
}

#include "optimiser/PlansTab.h"
#include <QComboBox>
#include <QLineEdit>

TEST_F(PlanPagingTest, MaterialComboFilledFromCodeDoesNotPage)
{
    PlansTab tab;
    tab.resize(800, 600);
    tab.BBErsteSeiteClick();
    auto* combo = tab.findChild<QComboBox*>(QStringLiteral("TE_Plattenart"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    // A selection made from code does not move the pager; only TE_PlattenartChange, the user's
    // path, pages to B on page 6.
    combo->setCurrentIndex(1); // from code: no paging
    EXPECT_EQ(tab.pager().currentPage(), 1);
    tab.TE_PlattenartChange(QStringLiteral("B")); // the user's choice
    EXPECT_EQ(tab.pager().currentPage(), 6);
    auto* kerf = tab.findChild<QLineEdit*>(QStringLiteral("TE_Schnittstaerke"));
    ASSERT_NE(kerf, nullptr);
    EXPECT_EQ(kerf->text(), QStringLiteral("4 mm"));
    // Resets the shared hook so that later tests start without it.
    plans::Hooks().showPlanFields = nullptr;
}

// The first plan shown after a run names its material at once.
TEST_F(PlanPagingTest, FirstPlanShowsItsMaterial)
{
    PlansTab tab;
    tab.resize(800, 600);
    tab.ShowFirstPlan();
    auto* combo = tab.findChild<QComboBox*>(QStringLiteral("TE_Plattenart"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("A"));
    plans::Hooks().showPlanFields = nullptr;
}
