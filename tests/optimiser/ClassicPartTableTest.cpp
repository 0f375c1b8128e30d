/*
 * Checks how the engine turns the order rows of one material into its part-type table: veneer
 * groups joined into one combined type plus zero-quantity member types, rows left out, the cap on
 * part types, sorting, the fit check against stock, and where the precision level comes from. Each
 * case fills a Table fixture with master data and order rows, then calls PrepareStock and
 * BuildPartTypeTable, and reads the engine's public fields. Some cases also run the whole material
 * optimisation and parse the result lines, to see how group members come out placed. Sizes in the
 * table are tenths of a millimetre, so a 600 mm order length reads 6000.
 */
#include "ClassicFixture.h"

#include "platform/LibText.h"
#include "optimiser/ClassicEngine.h"
#include "optimiser/ClassicMaterialRun.h"
#include "workspace/ResultLine.h"

#include <gtest/gtest.h>

using namespace classic;
using namespace classictest;

namespace {

// One SPAN board of 2800 x 2070 mm, ten in stock, trim "10", kerf "4" and "J" in the last column.
// Veneer for boards is switched on, which the group cases below use.
struct Table {
    PlainMasterData md;
    cutsize::PlainOrderRows order;
    RunSettings s = defaults();
    FixedClockServices sv;
    // Held by pointer so that build can run again after a setting changes; each call replaces the
    // engine, and any reference from an earlier call then dangles.
    std::unique_ptr<ClassicEngine> e;
    Table()
    {
        md.boards.append(board("SPAN", 2800, 2070, 10, "10", "4", "J"));
        s.veneerForBoards = true;
    }
    // Stock must be prepared for the same material before the part table is built from it.
    ClassicEngine& build(const QString& m = QStringLiteral("SPAN"))
    {
        e = std::make_unique<ClassicEngine>(s, order, md, sv);
        e->PrepareStock(m);
        e->BuildPartTypeTable(m);
        return *e;
    }
};

// Rows of another material come first, so the SPAN rows of a case start at order row 5; this shows
// that the row field holds the order row, not the table position.
void fill(cutsize::PlainOrderRows& order, int rows)
{
    for (int i = 0; i < rows; ++i)
        addPart(order, "F", 1, "MDF", "100", "100");
}

} // namespace

TEST(ClassicPartTable, VeneerGroupJoinsItsMembers)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    Table t;
    fill(t.order, 4);
    addPart(t.order, "A", 2, "SPAN", "600", "400", {{14, "G1"}});
    addPart(t.order, "B", 1, "SPAN", "500", "400", {{14, "G1"}});
    ClassicEngine& e = t.build();
    // A has two pieces and B one, so there is one combined type at index 1 and three member types,
    // one per piece.
    ASSERT_EQ(e.PartTypeCount, 4);
    const TPartTypeRec& c = e.partTypes[1];
    EXPECT_EQ(c.row, 5);
    // The combined length is 6000 + 6000 + 5000 with two 40 kerfs between the three pieces, which
    // gives 17080; the width stays 4000 because every member is 400 mm wide.
    EXPECT_EQ(c.length, 17080);
    EXPECT_EQ(c.width, 4000);
    EXPECT_EQ(c.quantity, 1);
    EXPECT_EQ(c.turnCode, QLatin1Char('N'));
    EXPECT_EQ(c.veneerText, QStringLiteral("BG1"));
    // Members keep quantity 0, so they are never chosen on their own, but they carry the group
    // text.
    for (int i = 2; i <= 4; ++i) {
        EXPECT_EQ(e.partTypes[i].quantity, 0);
        EXPECT_EQ(e.partTypes[i].veneerText, QStringLiteral("BG1"));
    }
    EXPECT_EQ(e.partTypes[4].row, 6);
    EXPECT_EQ(e.partTypes[4].length, 5000);
    EXPECT_TRUE(t.sv.errors.isEmpty());

    // The result names the members: three T lines along x, none for the group.
    FixedClockServices sv;
    // Fresh services keep the run's messages apart from those of the table build above.
    const MaterialResult r = OptimiseOneMaterial(t.s, t.order, t.md, sv, "SPAN");
    ASSERT_TRUE(r.ok);
    const auto parsed = resultline::parseResult(r.lines);
    ASSERT_EQ(parsed.plans.size(), 1);
    const auto& parts = parsed.plans[0].parts;
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].row(), 5);
    EXPECT_EQ(parts[1].row(), 5);
    EXPECT_EQ(parts[2].row(), 6);
    // The step of 6040 is one 6000 member plus the 40 kerf, so the members lie in a row along x as
    // the combined type does.
    EXPECT_EQ(parts[1].x - parts[0].x, 6040);
    EXPECT_EQ(parts[2].x - parts[1].x, 6040);
    EXPECT_EQ(parts[2].length, 5000);
    EXPECT_EQ(parts[0].field17, QStringLiteral("BG1"));
}

TEST(ClassicPartTable, GroupsOfDifferentSizesAreReportedAndBuiltAsLengthGroups)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    Table t;
    fill(t.order, 4);
    addPart(t.order, "A", 1, "SPAN", "600", "400", {{14, "G1"}});
    addPart(t.order, "B", 1, "SPAN", "500", "300", {{14, "G1"}});
    ClassicEngine& e = t.build();
    ASSERT_EQ(t.sv.errors.size(), 1);
    // Widths 400 and 300 differ, so one message names order rows 5 and 6; the group is still built
    // with the B prefix.
    EXPECT_TRUE(t.sv.errors[0].endsWith(QStringLiteral("die gleiche Breite haben! (#5<>#6")));
    EXPECT_EQ(e.partTypes[1].veneerText, QStringLiteral("BG1"));

    Table l;
    addPart(l.order, "A", 1, "SPAN", "600", "400", {{14, "7"}});
    addPart(l.order, "B", 1, "SPAN", "600", "300", {{14, "7"}});
    ClassicEngine& e2 = l.build();
    // Same length but different widths: code "7" gets the L prefix and the widths add up with one
    // kerf between them, 4000 + 3000 + 40 = 7040.
    EXPECT_EQ(e2.partTypes[1].veneerText, QStringLiteral("L7"));
    EXPECT_EQ(e2.partTypes[1].width, 4000 + 3000 + 40);
}

TEST(ClassicPartTable, GroupCodesBeginningWithLBOrTKeepTheirParts)
{
    Table t;
    addPart(t.order, "A", 1, "SPAN", "600", "400", {{14, "L1"}});
    addPart(t.order, "B", 1, "SPAN", "600", "400", {{14, "L1"}});
    ClassicEngine& e = t.build();
    // Role 1 marks the first row of the group and role 2 the next one.
    EXPECT_EQ(e.VeneerRole(1), 1);
    EXPECT_EQ(e.VeneerRole(2), 2);
    // The combined type and both member types, with the group text taking a T prefix.
    ASSERT_EQ(e.PartTypeCount, 3);
    EXPECT_EQ(e.partTypes[1].quantity, 1);
    EXPECT_EQ(e.partTypes[1].veneerText, QStringLiteral("TL1"));
    EXPECT_EQ(e.FindVeneerGroupRow(1, QStringLiteral("L1")), 1);
    // With 3 as the first argument, past both group rows, nothing is found and -1 comes back.
    EXPECT_EQ(e.FindVeneerGroupRow(3, QStringLiteral("L1")), -1);
}

TEST(ClassicPartTable, JRunsFormSeparateGroupsAndNoRowIsCutTwice)
{
    Table t;
    addPart(t.order, "A", 1, "SPAN", "600", "400", {{14, "J"}});
    addPart(t.order, "B", 1, "SPAN", "600", "400", {{14, "J"}});
    addPart(t.order, "C", 1, "SPAN", "300", "300");
    addPart(t.order, "D", 1, "SPAN", "600", "400", {{14, "J"}});
    addPart(t.order, "E", 1, "SPAN", "600", "400", {{14, "J"}});
    ClassicEngine& e = t.build();
    EXPECT_EQ(e.VeneerRole(1), 1);
    EXPECT_EQ(e.VeneerRole(2), 2);
    // The plain row C breaks the J run, so row 4 starts a second group with role 1 again.
    EXPECT_EQ(e.VeneerRole(4), 1);
    // Two groups of two members each, and the plain part.
    ASSERT_EQ(e.PartTypeCount, 7);
    // Only member types have quantity 0: two per group.
    int members = 0;
    for (int i = 1; i <= e.PartTypeCount; ++i)
        if (e.partTypes[i].quantity == 0)
            ++members;
    EXPECT_EQ(members, 4);
    FixedClockServices sv;
    const MaterialResult r = OptimiseOneMaterial(t.s, t.order, t.md, sv, "SPAN");
    ASSERT_TRUE(r.ok);
    QMap<int, int> rows;
    const auto parsed = resultline::parseResult(r.lines);
    for (const auto& p : parsed.plans)
        for (const auto& l : p.parts)
            rows[l.row()] += int(p.piecesOf(l));
    // Counting the pieces of every part line over all plans gives each order row exactly once, so
    // no row is cut both as a member and inside its group.
    EXPECT_EQ(rows, (QMap<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
}

TEST(ClassicPartTable, RowsThatAreNotCut)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    Table t;
    t.md.bars.append(bar("PFGLEISTE", 3000, 5, "3"));
    t.md.boards.append(board("HPL", 3050, 1300, 5, "10", "4", "N"));
    addPart(t.order, "A", 3, "SPAN", "600", "400", {{15, "j"}});  // not to be optimised
    addPart(t.order, "B", 2, "SPAN", "0", "400");                 // no length
    addPart(t.order, "C", 2, "SPAN", "700", "400", {{11, "HPL"}}); // coated
    ClassicEngine& e = t.build();
    // For SPAN only row 3 is left: A is excluded by "j" in column 15, B by its zero length, and
    // the coated row C still counts as a SPAN part.
    ASSERT_EQ(e.PartTypeCount, 1);
    EXPECT_EQ(e.partTypes[1].row, 3);
    t.s.withCoatings = true;
    // With coatings on, the same row also becomes a part of its coating material HPL, marked with
    // kind '1'.
    ClassicEngine& h = t.build("HPL");
    ASSERT_EQ(h.PartTypeCount, 1);
    EXPECT_EQ(h.partTypes[1].kind, QLatin1Char('1'));
    EXPECT_EQ(h.partTypes[1].material, QStringLiteral("HPL"));
    t.s.withCoatings = false;
    EXPECT_EQ(t.build("HPL").PartTypeCount, 0);

    Table p;
    addPart(p.order, "L", 4, "PFGLEISTE", "800", "60");
    p.md.bars.append(bar("PFGLEISTE", 3000, 5, "3"));
    ClassicEngine& b = p.build("PFGLEISTE");
    ASSERT_EQ(b.PartTypeCount, 1);
    // On a bar material the part width is stored as 1, whatever the order says (60 mm here).
    EXPECT_EQ(b.partTypes[1].width, 1);
}

TEST(ClassicPartTable, MoreThan5000PartTypesReportTheRowsLeftOut)
{
    Table t;
    // Lengths repeat every 50 rows, yet the count reaches the cap, so equal sizes in different
    // rows stay separate types.
    for (int i = 0; i < 5003; ++i)
        addPart(t.order, "X", 1, "SPAN", QString::number(100 + i % 50), "100");
    ClassicEngine& e = t.build();
    EXPECT_EQ(e.PartTypeCount, 5000);
    ASSERT_EQ(t.sv.errors.size(), 1);
    EXPECT_TRUE(t.sv.errors[0].contains(QStringLiteral("5001, 5002, 5003")));
}

TEST(ClassicPartTable, SortFitCheckAndPrecision)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    Table t;
    addPart(t.order, "S", 1, "SPAN", "300", "300");
    addPart(t.order, "B", 1, "SPAN", "1000", "500");
    addPart(t.order, "G", 1, "SPAN", "200", "200", {{14, "G"}});
    addPart(t.order, "M", 1, "SPAN", "600", "600");
    ClassicEngine& e = t.build();
    e.SortPartTypes();
    QStringList order;
    for (int i = 1; i <= e.PartTypeCount; ++i)
        order << e.partTypes[i].identifier;
    // Areas are 500000, 360000, 90000 and 40000 mm², so the order follows falling area. The
    // single-member group G appears twice: once as its combined type and once as its member.
    EXPECT_EQ(order, (QStringList{"B", "M", "S", "G", "G"}));
    EXPECT_TRUE(e.CheckPartsFitStock());

    // Grain: 2500 x 2100 does not fit 2800 x 2070; without grain the limits are 2800 both ways.
    Table g;
    addPart(g.order, "X", 1, "SPAN", "2500", "2100");
    ClassicEngine& eg = g.build();
    // With "J" the part cannot be turned, and 2100 mm is wider than the 2070 mm board.
    EXPECT_FALSE(eg.CheckPartsFitStock());
    EXPECT_EQ(eg.batchErrors, QStringLiteral("Zeile 1: Teil zu groß (2.500,0 x 2.100,0)"));
    g.md.boards[0] = board("SPAN", 2800, 2070, 10, "10", "4", "N");
    EXPECT_TRUE(g.build().CheckPartsFitStock());
    Table none;
    // No boards in stock, remnants switched on but no remnant records: the fit check fails and
    // writes the message into batchErrors.
    none.md.boards[0] = board("SPAN", 2800, 2070, 0, "10", "4", "N");
    none.s.useRemnants = true;
    addPart(none.order, "X", 1, "SPAN", "500", "500");
    ClassicEngine& en = none.build();
    EXPECT_FALSE(en.CheckPartsFitStock());
    EXPECT_EQ(en.batchErrors, QStringLiteral("Material SPAN nicht vorhanden!"));

    // Precision: the OPT column, then the board column, then the track bar; a list with a comma forces the variant's.
    struct Case { const char* list; const char* opt; const char* boardColumn; int expected; char source; };
    // Reading the rows in turn: a numeric OPT column wins ('E'); "3a" is no number, so the board
    // column 7 is used ('P'); with nothing given the track bar level 8 is used ('S'); a list "5"
    // without a comma changes nothing; "3,5" takes the run's position 4 ('L'); and OPT 12 is held
    // at 10.
    const Case cases[] = {
        {"", "3", "7", 3, 'E'}, {"", "3a", "7", 7, 'P'}, {"", "", "", 8, 'S'},
        {"5", "", "", 8, 'S'},  {"3,5", "2", "7", 4, 'L'}, {"", "12", "", 10, 'E'},
    };
    for (const Case& c : cases) {
        Table p;
        p.s.precisionList = QString::fromLatin1(c.list);
        p.s.precisionPosition = 4;
        p.s.precisionFromBoardColumn = 95;
        // Board column 95 is index 94, so the cells are grown before it is written.
        p.md.boards[0].cells.resize(95);
        p.md.boards[0].cells[94] = QString::fromLatin1(c.boardColumn);
        p.s.cutSize.oversizeGrid = {{QString(), "SPAN", "", "", QString::fromLatin1(c.opt)}};
        // Only the expected level gets a distinct accuracy, so startAccuracy shows whose settings
        // the engine took.
        p.s.precision[c.expected].accuracy = 90 + c.expected;
        ClassicEngine& ep = p.build();
        EXPECT_EQ(ep.precisionPosition, c.expected) << c.list << "/" << c.opt;
        EXPECT_EQ(ep.precisionSource, QLatin1Char(c.source)) << c.list << "/" << c.opt;
        EXPECT_EQ(ep.startAccuracy, 90 + c.expected);
    }
}
