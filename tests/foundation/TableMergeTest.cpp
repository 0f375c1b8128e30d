#include "platform/LibText.h"
#include "foundation/TableMerge.h"

#include <gtest/gtest.h>

namespace {

struct MergeCase {
    const char* name;
    QStringList base, mine, theirs;
    QStringList merged;
    QStringList conflicts;
    QStringList shortages;
};

// Boards: key, length, width, ..., stock in column 15 (only the first
// columns matter here, so the lines are short: stock at 4 via the article
// table's columns).
TEST(TableMergeTest, BothProgramsChangesMeet)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    const tablemerge::Columns articles = tablemerge::columnsOf(QStringLiteral("Artikel"));
    const MergeCase cases[] = {
        {"both booked the same article: both differences count",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff|4,20|70|"}, {"GRIFF|Griff|4,20|65|"},
         {"GRIFF|Griff|4,20|55|"}, {}, {}},
        {"same change on both sides is still two bookings",
         {"GRIFF|Griff|4,20|12|"}, {"GRIFF|Griff|4,20|11|"}, {"GRIFF|Griff|4,20|11|"},
         {"GRIFF|Griff|4,20|10|"}, {}, {}},
        {"the other program's price and this program's booking",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff|4,20|70|"}, {"GRIFF|Griff|5|80|"},
         {"GRIFF|Griff|5|70|"}, {}, {}},
        {"a record only the other program changed",
         {"GRIFF|Griff|4,20|80|", "LEIM|Leim|3|5|"}, {"GRIFF|Griff|4,20|80|", "LEIM|Leim|3|4|"},
         {"GRIFF|Griff|4,20|60|", "LEIM|Leim|3|5|"},
         {"GRIFF|Griff|4,20|60|", "LEIM|Leim|3|4|"}, {}, {}},
        {"records added on each side",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff|4,20|80|", "DUEBEL|Dübel|0,1|500|"},
         {"GRIFF|Griff|4,20|80|", "LEIM|Leim|3|5|"},
         {"GRIFF|Griff|4,20|80|", "LEIM|Leim|3|5|", "DUEBEL|Dübel|0,1|500|"}, {}, {}},
        {"a name both changed differently: the other's stays",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff alt|4,20|79|"}, {"GRIFF|Griff neu|4,20|80|"},
         {"GRIFF|Griff neu|4,20|80|"}, {"GRIFF"}, {}},
        {"removed here, changed there: the other's stays",
         {"GRIFF|Griff|4,20|80|"}, {}, {"GRIFF|Griff|4,20|70|"},
         {"GRIFF|Griff|4,20|70|"}, {"GRIFF"}, {}},
        {"stock gone meanwhile: not below zero",
         {"GRIFF|Griff|4,20|10|"}, {"GRIFF|Griff|4,20|2|"}, {"GRIFF|Griff|4,20|3|"},
         {"GRIFF|Griff|4,20|0|"}, {}, {"GRIFF"}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const tablemerge::Result r = tablemerge::merge(c.base, c.mine, c.theirs, articles);
        EXPECT_EQ(r.lines, c.merged);
        EXPECT_EQ(r.conflicts, c.conflicts);
        EXPECT_EQ(r.shortages, c.shortages);
    }
}

// Remnants are matched by their ID as a number; a remnant the other program
// used up and one this program added both reach the file.
TEST(TableMergeTest, RemnantsByIdAndBoardStockSlots)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    const tablemerge::Result remnants = tablemerge::merge(
        {"0001|MDF 19|1250|830|2|Alt|", "0002|MDF 19|600|400|5|Alt|"},
        {"0001|MDF 19|1250|830|2|Alt|", "0002|MDF 19|600|400|5|Alt|", "0003|MDF 19|450|300|3|Kueche|"},
        {"1|MDF 19|1250|830|0|Alt|", "0002|MDF 19|600|400|5|Alt|", "0004|MDF 19|700|300|1|Zweiter|"},
        tablemerge::columnsOf(QStringLiteral("Rest")));
    EXPECT_EQ(remnants.lines, (QStringList{"1|MDF 19|1250|830|0|Alt|", "0002|MDF 19|600|400|5|Alt|",
                                           "0004|MDF 19|700|300|1|Zweiter|", "0003|MDF 19|450|300|3|Kueche|"}));
    EXPECT_TRUE(remnants.conflicts.isEmpty());

    // Second and fourth size slots of a board (stock columns 16 and 36).
    QStringList base(60), mine, theirs;
    base[0] = "MDF 19";
    base[15] = "7";
    base[35] = "4";
    mine = base;
    theirs = base;
    mine[15] = "5";   // this program took 2
    theirs[15] = "6"; // the other took 1
    theirs[35] = "3";
    const tablemerge::Result boards =
        tablemerge::merge({base.join('|')}, {mine.join('|')}, {theirs.join('|')}, tablemerge::columnsOf("Platten"));
    ASSERT_EQ(boards.lines.size(), 1);
    const QStringList f = boards.lines[0].split('|');
    EXPECT_EQ(f[15], "4");
    EXPECT_EQ(f[35], "3");
}

} // namespace
