#include "platform/LibText.h"
#include "foundation/TableMerge.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// A change brought into another program's save: the file's lines it gives,
// and which records were brought in, were there already or are named.
struct ApplyCase {
    const char* name;
    QStringList before, after, file, result;
    QStringList applied, already;
    QStringList unsure; // "key:column:read:written:found"
};

void expectApplied(const ApplyCase& c, const tablemerge::Applied& a)
{
    EXPECT_EQ(a.lines, c.result);
    EXPECT_EQ(a.applied, c.applied);
    EXPECT_EQ(a.already, c.already);
    QStringList unsure;
    for (const tablemerge::Unsure& u : a.unsure)
        for (const tablemerge::Unsure::Value& v : u.values)
            unsure << QStringLiteral("%1:%2:%3:%4:%5").arg(u.key).arg(v.column).arg(v.read, v.written, v.found);
    EXPECT_EQ(unsure, c.unsure);
}

// A booking's change brought into a save of another program that may have
// been read from the booked table: each record is decided by its stock -
// as read: booked now; as booked: booked already, whatever else the other
// program changed; neither: left as it is and named, never guessed at.
TEST(TableMergeTest, AChangeGoesIntoASaveRecordByRecordByItsStock)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    const tablemerge::Columns articles = tablemerge::columnsOf(QStringLiteral("Artikel"));
    const ApplyCase cases[] = {
        {"the file as read: the booking goes in, the other's price stays",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff|4,20|74|"}, {"GRIFF|Griff|5|80|", "LEIM|Leim|3|5|"},
         {"GRIFF|Griff|5|74|", "LEIM|Leim|3|5|"}, {"GRIFF"}, {}, {}},
        {"read from the booked table, another field changed: booked already",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff|4,20|74|"}, {"GRIFF|Griff neu|5|74|"},
         {"GRIFF|Griff neu|5|74|"}, {}, {"GRIFF"}, {}},
        {"stock written in another form of the same number: booked already",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff|4,20|74|"}, {"GRIFF|Griff|4,20|74,0|"},
         {"GRIFF|Griff|4,20|74,0|"}, {}, {"GRIFF"}, {}},
        {"stock neither: named, the file's record stays, the others are booked",
         {"GRIFF|Griff|4,20|80|", "LEIM|Leim|3|5|"}, {"GRIFF|Griff|4,20|74|", "LEIM|Leim|3|4|"},
         {"GRIFF|Griff|4,20|90|", "LEIM|Leim|3|5|"}, {"GRIFF|Griff|4,20|90|", "LEIM|Leim|3|4|"}, {"LEIM"}, {},
         {"GRIFF:4:80:74:90"}},
        {"the record is gone from the file: named",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff|4,20|74|"}, {"LEIM|Leim|3|5|"}, {"LEIM|Leim|3|5|"}, {}, {},
         {"GRIFF:4:80:74:"}},
        {"a record the change adds: added, or there already",
         {}, {"DUEBEL|Dübel|0,1|500|"}, {"DUEBEL|Dübel neu|0,1|500|"}, {"DUEBEL|Dübel neu|0,1|500|"}, {},
         {"DUEBEL"}, {}},
        {"a record the change adds under a key another record took: named",
         {}, {"DUEBEL|Dübel|0,1|500|"}, {"DUEBEL|Dübel|0,1|20|"}, {"DUEBEL|Dübel|0,1|20|"}, {}, {},
         {"DUEBEL:4::500:20"}},
        {"as read, but a column the change touched changed to a third value: named",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff alt|4,20|74|"}, {"GRIFF|Griff neu|4,20|80|"},
         {"GRIFF|Griff neu|4,20|80|"}, {}, {}, {"GRIFF:2:Griff:Griff alt:Griff neu"}},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const tablemerge::Change change = tablemerge::changedRecords(c.before, c.after, articles);
        const tablemerge::Applied a = tablemerge::applyChange(change, c.file, articles);
        expectApplied(c, a);
        // Applied once more to its own result, the change finds itself done.
        const tablemerge::Applied again = tablemerge::applyChange(change, a.lines, articles);
        EXPECT_EQ(again.lines, a.lines);
        EXPECT_TRUE(again.applied.isEmpty());
        // Taken back, every record booked here or before gets what was read
        // - except an added record another program changed since, which is
        // not removed unasked.
        const tablemerge::Applied back = tablemerge::applyChange(tablemerge::reversed(change), a.lines, articles);
        for (const QString& key : a.applied)
            EXPECT_TRUE(back.applied.contains(key)) << key.toStdString();
        for (const QString& key : a.already) {
            const bool named = std::any_of(back.unsure.begin(), back.unsure.end(),
                                           [&](const tablemerge::Unsure& u) { return u.key == key; });
            EXPECT_TRUE(back.applied.contains(key) || named) << key.toStdString();
        }
    }
}

// A board of several size slots: the booked slots decide together, and the
// message names the table, the record and the slot's column.
TEST(TableMergeTest, BoardSlotsDecideTogetherAndTheUnsureOneIsNamed)
{
    QStringList read(60), booked, file;
    read[0] = "EICHE-FU-19";
    read[14] = "300";
    read[15] = "12";
    booked = read;
    booked[14] = "294";
    booked[15] = "10";
    file = booked;
    file[15] = "12"; // one slot as read, the other as booked
    file[28] = "Holz Meier";
    const tablemerge::Columns boards = tablemerge::columnsOf(QStringLiteral("Platten"));
    const tablemerge::Change change = tablemerge::changedRecords({read.join('|')}, {booked.join('|')}, boards);
    const tablemerge::Applied mixed = tablemerge::applyChange(change, {file.join('|')}, boards);
    ASSERT_EQ(mixed.unsure.size(), 1);
    EXPECT_EQ(tablemerge::describe(QStringLiteral("Platten"), mixed.unsure.first()).toStdString(),
              "Platten.DAT, Datensatz EICHE-FU-19, Bestand: gelesen 300, gebucht 294, vorgefunden 294, "
              "Bestand2: gelesen 12, gebucht 10, vorgefunden 12");
    file[15] = "10";
    const tablemerge::Applied held = tablemerge::applyChange(change, {file.join('|')}, boards);
    EXPECT_EQ(held.already, QStringList{"EICHE-FU-19"});
    EXPECT_EQ(held.lines, QStringList{file.join('|')});
}

// A person's change (typed, imported) brought into another program's save:
// every field typed decides on its own, stock as every other field - as
// read, it takes the typed value; as typed, it is there already; neither, the
// record stays as the file has it and the field is named with its three
// values. A stock found as typed never makes another typed field count as
// done, and typed stock is never added to another program's change.
TEST(TableMergeTest, AnEditGoesIntoASaveFieldByField)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    const tablemerge::Columns articles = tablemerge::columnsOf(QStringLiteral("Artikel"));
    const ApplyCase cases[] = {
        {"stock typed, the file as read: the typed stock goes in, the other's price stays",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff|4,20|82|"}, {"GRIFF|Griff|5|80|"}, {"GRIFF|Griff|5|82|"},
         {"GRIFF"}, {}, {}},
        {"stock typed, the other booked meanwhile: named, never added up",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff|4,20|82|"}, {"GRIFF|Griff|4,20|74|"}, {"GRIFF|Griff|4,20|74|"},
         {}, {}, {"GRIFF:4:80:82:74"}},
        {"stock and name typed, the file holds the stock typed: the name goes in as well",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff neu|4,20|82|"}, {"GRIFF|Griff|4,20|82|"},
         {"GRIFF|Griff neu|4,20|82|"}, {"GRIFF"}, {}, {}},
        {"stock and name typed, both there already", {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff neu|4,20|82|"},
         {"GRIFF|Griff neu|4,20|82,0|"}, {"GRIFF|Griff neu|4,20|82,0|"}, {}, {"GRIFF"}, {}},
        {"stock and name typed, the name changed there to a third: only the name is named",
         {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff neu|4,20|82|"}, {"GRIFF|Griff dort|4,20|80|"},
         {"GRIFF|Griff dort|4,20|80|"}, {}, {}, {"GRIFF:2:Griff:Griff neu:Griff dort"}},
        {"a record removed there: every typed field named", {"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff neu|4,20|82|"},
         {}, {}, {}, {}, {"GRIFF:2:Griff:Griff neu:", "GRIFF:4:80:82:"}},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const tablemerge::Change change = tablemerge::changedRecords(c.before, c.after, articles);
        const tablemerge::Applied a =
            tablemerge::applyChange(change, c.file, articles, tablemerge::Deciding::EachField);
        expectApplied(c, a);
        const tablemerge::Applied again =
            tablemerge::applyChange(change, a.lines, articles, tablemerge::Deciding::EachField);
        EXPECT_EQ(again.lines, a.lines);
        EXPECT_TRUE(again.applied.isEmpty());
    }
    // Named as the editor changed it.
    const tablemerge::Applied mixed = tablemerge::applyChange(
        tablemerge::changedRecords({"GRIFF|Griff|4,20|80|"}, {"GRIFF|Griff|4,20|82|"}, articles), {"GRIFF|Griff|4,20|74|"},
        articles, tablemerge::Deciding::EachField);
    ASSERT_EQ(mixed.unsure.size(), 1);
    EXPECT_EQ(tablemerge::describe(QStringLiteral("Artikel"), mixed.unsure.first(), QStringLiteral("geändert")).toStdString(),
              "Artikel.DAT, Datensatz GRIFF, Bestand: gelesen 80, geändert 82, vorgefunden 74");
}

} // namespace
