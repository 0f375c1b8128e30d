// The stock-retrieval list: entries from the result lines, the slot choice,
// the grid of "STI-Mengenliste" and the lines of the list file.

#include "export/PtxExport.h"
#include "export/StockRetrievalList.h"
#include "platform/LibText.h"
#include "foundation/Grid.h"
#include "workspace/ResultLine.h"

#include <QCoreApplication>
#include <QMap>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Builds one plan header line for the tests. Sizes are given in millimetres and multiplied by 10
// before they go into the header. A width of 0, used for the bar plans below, is written as 1
// rather than 0.
QString plan(const QString& material, int length, int width, int count)
{
    resultline::PlanHeader h;
    h.material = material;
    h.thickness = 19;
    h.length = length * 10;
    h.width = width == 0 ? 1 : width * 10;
    h.kerf = 40;
    h.count = count;
    return resultline::planLine(h);
}

QString offcut(int length, int width)
{
    // Writes a Classic remnant line with the same ×10 scaling as plan(). The fixed "0" and zero
    // positions do not matter to these tests.
    return resultline::remnantLine(resultline::Engine::Classic, "0", 0, 0, length * 10, width * 10);
}

// A master row: column -> text.
std::function<QString(int)> rowOf(const QMap<int, QString>& cells)
{
    // The lambda captures the map by value, so it stays valid after the temporary map passed in is
    // gone. Any column the map lacks reads as an empty QString.
    return [cells](int column) { return cells.value(column); };
}

class StiListTest : public ::testing::Test {
protected:
    // German number format is set up anew for every test and kept until teardown. That is why grid
    // cells read "2,00 Platten" and "1.200,00 m".
    void SetUp() override { numbers = std::make_unique<ScopedNumberFormat>(NumberFormat::german()); }
    std::unique_ptr<ScopedNumberFormat> numbers;
};

} // namespace

TEST_F(StiListTest, EntriesWithTheirOffcuts)
{
    // Plans merge by name regardless of case and by length. SPAN 2800 gives 2 + 1 = 3 and SPAN
    // 1400 stays apart. An offcut is multiplied by the count of the plan before it: 700 × 2070 ×
    // 2, and 500 × 5 for the bar plan with count 5. The bar plans give 5 + 1 = 6.
    const QList<sti::StiEntry> e = sti::CollectStiEntries(
        {plan("span", 2800, 2070, 2), offcut(700, 2070), plan("SPAN", 2800, 2070, 1), plan("SPAN", 1400, 2070, 1),
         plan("Leiste", 6000, 0, 5), offcut(500, 0), plan("LEISTE", 6000, 0, 1)});
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0].name, "SPAN");
    EXPECT_EQ(e[0].count, 3);
    EXPECT_EQ(e[0].offcut, 700.0 * 2070 * 2);
    EXPECT_EQ(e[1].length, 1400);
    EXPECT_TRUE(e[2].bar);
    EXPECT_EQ(e[2].count, 6);
    EXPECT_EQ(e[2].offcut, 5 * 500);
}

TEST_F(StiListTest, SlotChoice)
{
    struct Case {
        const char* what;
        bool bar;
        double length, width, count;
        QMap<int, QString> row;
        QString article;
        double newCount, newLength;
    };
    // Columns as these rows use them: board slot 1 has size 2/3 and article 14, and is blocked by
    // 19 = "J". Board slot 2 has size 8/9 and article 50. Bar slots read length 2 with article
    // 100, and length 5 with article 101. Column 14 = "J" together with 15 = "J" leaves a bar
    // without an article. A slot of double length halves the count (4 × 2800 → 2 × 5600). A
    // half-length slot doubles it (5 × 6000 → 10 × 3000).
    const QList<Case> cases{
        {"slot 1 blocked, slot 2 fits", false, 2800, 2070, 3,
         {{19, "J"}, {2, "2800"}, {3, "2070"}, {14, "A1"}, {8, "2800"}, {9, "2070"}, {50, "A2"}, {73, "L2"}},
         "A2", 3, 2800},
        {"only a double board", false, 2800, 2070, 4, {{2, "5600"}, {3, "2070"}, {14, "A1"}}, "A1", 2, 5600},
        {"first article kept without a fit", false, 2800, 2070, 4,
         {{2, "5600"}, {3, "2070"}, {14, "A1"}, {8, "1400"}, {9, "2070"}, {50, "A2"}}, "A1", 2, 5600},
        {"no size at all", false, 2800, 2070, 4, {{14, "A1"}}, "A1", 1, 2800},
        {"bar fits slot 2", true, 6000, 0, 5, {{2, "3000"}, {100, "S1"}, {5, "6000"}, {101, "S2"}}, "S2", 5, 6000},
        {"bar of half length", true, 6000, 0, 5, {{2, "3000"}, {100, "S1"}}, "S1", 10, 3000},
        {"bar slot blocked", true, 6000, 0, 5, {{14, "J"}, {2, "6000"}, {100, "S1"}, {15, "J"}}, "", 1, 6000},
    };
    for (const Case& k : cases) {
        sti::StiEntry e;
        e.bar = k.bar;
        e.length = k.length;
        e.width = k.width;
        e.count = k.count;
        sti::ChooseSlot(e, rowOf(k.row));
        EXPECT_EQ(e.article, k.article) << k.what;
        EXPECT_DOUBLE_EQ(e.count, k.newCount) << k.what;
        EXPECT_EQ(e.length, k.newLength) << k.what;
    }

    // A bar of 6000 mm cut 5 times shows 30 m whichever slot is chosen.
    TSTIForm form;
    // Total bar length stays 30 m whatever slot is chosen: 5 × 6000, 10 × 3000, or about 6.67 ×
    // 4500. Each AddRow appends a row, so Rows() is the row just added.
    for (const QString& slotLength : QStringList{"6000", "3000", "4500"}) {
        sti::StiEntry e;
        e.bar = true;
        e.length = 6000;
        e.count = 5;
        sti::ChooseSlot(e, rowOf({{2, slotLength}, {100, "S"}}));
        form.AddRow(e);
        EXPECT_EQ(form.Model->CellText(5, form.Model->Rows()), "30,00 m") << slotLength.toStdString();
    }
}

TEST_F(StiListTest, GridAndListLines)
{
    TSTIForm form;
    sti::StiEntry board;
    board.name = "SPAN";
    board.length = 2800;
    board.width = 2070;
    board.count = 4;
    board.offcut = 2800.0 * 2070 / 2 * 2; // a whole double board's half
    // The 5600 slot halves 4 boards to 2, hence "2,00 Platten". The offcut of 2800 × 2070 is half
    // of one 5600 × 2070 board, hence "0,50". Columns 72, 126, 136 and 146 come back as the
    // storage fields of the list line.
    sti::ChooseSlot(board, rowOf({{2, "5600"}, {3, "2070"}, {14, "P-5600"}, {72, "Regal 1"}, {126, "1"},
                                  {136, "2"}, {146, "3"}}));
    sti::StiEntry bar;
    bar.bar = true;
    bar.length = 6000;
    bar.count = 200;
    bar.offcut = 1500;
    // 200 × 6000 mm is shown as 1.200,00 m. The 1500 mm offcut is 1.5 m.
    sti::ChooseSlot(bar, rowOf({{2, "6000"}, {100, "S-6000"}}));
    form.AddRow(board);
    form.AddRow(bar);
    GridModel& g = *form.Model;
    EXPECT_EQ(g.CellText(1, 1), "P");
    EXPECT_EQ(g.CellText(5, 1), "2,00 Platten");
    EXPECT_EQ(g.CellText(10, 1), "0,50");
    EXPECT_EQ(g.CellText(5, 2), "1.200,00 m");
    EXPECT_TRUE(g.CellBool(3, 1));
    EXPECT_FALSE(g.CellBool(4, 1));

    // "OHNE" resolves to an empty article number and yields no list line. "GRIFF" and the edge
    // each yield one line with their amount.
    const sti::NameValues articles{{"GRIFF", 4}, {"OHNE", 1}};
    const sti::NameValues edges{{"ABS 2MM", 12.5}};
    auto lookup = [](const QString& key, QStringList& f) {
        if (key == "GRIFF")
            f = QStringList{"G-1", "Fach 7", "x", "y", "z"};
        else if (key == "OHNE")
            f = QStringList{"", "Fach 8", "", "", ""};
        else if (key == "ABS 2MM")
            f = QStringList{"K-2", "Rolle", "", "", ""};
        else
            return false;
        return true;
    };
    const sti::StiCustomer customer{"Meier", "K1", "Nord"};
    // Offcuts are deducted while "mit Rest" is not ticked; large amounts keep their number.
    EXPECT_EQ(sti::StiListLines(g, form.Rows, articles, edges, customer, lookup, lookup),
              QStringList({"P-5600\t1.50\tTAKE\tRegal 1\t1\t2\t3\tMeier\tK1\tNord",
                           "S-6000\t1198.50\tTAKE\t\t\t\t\tMeier\tK1\tNord",
                           "G-1\t4.00\tTAKE\tFach 7\tx\ty\tz\tMeier\tK1\tNord",
                           "K-2\t12.50\tTAKE\tRolle\t\t\t\tMeier\tK1\tNord"}));

    // A click on "mit Rest" ticks both; on "Aktiv" unticks both; other headings do nothing.
    form.GridHeadingClick(4);
    form.GridHeadingClick(3);
    form.GridHeadingClick(5);
    // After the three clicks, "mit Rest" is ticked and every row is inactive. Re-ticking "Aktiv"
    // on row 1 alone leaves only the board line. Its amount is 2.00 because the offcut is no
    // longer deducted.
    EXPECT_TRUE(g.CellBool(4, 1));
    EXPECT_FALSE(g.CellBool(3, 2));
    g.SetCellBool(3, 1, true);
    EXPECT_EQ(sti::StiListLines(g, form.Rows, {}, {}, customer, lookup, lookup),
              QStringList({"P-5600\t2.00\tTAKE\tRegal 1\t1\t2\t3\tMeier\tK1\tNord"}));
    // A row without offcut keeps "mit Rest" and "Reste" as they are.
    sti::StiEntry plain = bar;
    plain.offcut = 0;
    form.AddRow(plain);
    // Row 3 has no offcut, so its "mit Rest" cell cannot be edited. The board in row 1 has an
    // offcut, so its cell stays editable.
    EXPECT_TRUE(g.CellReadOnly(4, 3));
    EXPECT_FALSE(g.CellReadOnly(4, 1));
}

TEST_F(StiListTest, TheDialogsOpenWideEnoughForTheirColumns)
{
    // Long article numbers and material names: nothing has to be scrolled to.
    TSTIForm sti;
    sti::StiEntry board;
    board.name = "MELAMIN 19 ANTHRAZIT";
    board.length = 2800;
    board.width = 2070;
    board.count = 2;
    sti::ChooseSlot(board, [](int column) { return column == 14 ? QStringLiteral("MEL19AN-2800-2070") : QString(); });
    sti.AddRow(board);
    TPTX_EingabeForm ptxForm;
    ptx::PtxMaterial m;
    m.name = QStringLiteral("ARBEITSPLATTE 38 BUCHE");
    m.stackCount = 1;
    ptxForm.Fill({m}, true);
    // Each dialog is shown and events are processed so the grid is laid out before its sizes are
    // read. A horizontal scroll bar maximum of 0 means no column lies beyond the view.
    for (QDialog* d : {static_cast<QDialog*>(&sti), static_cast<QDialog*>(&ptxForm)}) {
        d->show();
        QCoreApplication::processEvents();
        auto* grid = d->findChild<TMyGrid*>(QStringLiteral("Grid"));
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << d->windowTitle().toStdString();
        // The material text sits in column 0 of the PTX grid and in column 1 of the STI grid. Both
        // are checked against the width of the long article number.
        const int materialColumn = d == &ptxForm ? 0 : 1;
        const QRect material = grid->visualRect(grid->model()->index(0, materialColumn));
        EXPECT_GE(material.width(), grid->fontMetrics().horizontalAdvance(QStringLiteral("MEL19AN-2800-2070")))
            << d->windowTitle().toStdString();
        d->hide();
    }
    EXPECT_TRUE(sti.Grid->isColumnHidden(5)) << "Lagerort stays hidden";
}
