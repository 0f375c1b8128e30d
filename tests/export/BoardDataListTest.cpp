// The board list of the optimised order: one entry per plan, numbered as the
// workshop counts its boards.

#include "tests/support/TestSupport.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "export/BoardDataList.h"

#include <gtest/gtest.h>

namespace {

// Builds a source whose remark and identifier callbacks return "Bem" and "K" followed by the row
// number. Each expected part text therefore shows which grid row it was read from; the series
// texts are fixed to "SA" and "SP".
BoardDataSource source(const QStringList& result)
{
    BoardDataSource s;
    s.result = result;
    s.remark = [](int row) { return QStringLiteral("Bem%1").arg(row); };
    s.identifier = [](int row) { return QStringLiteral("K%1").arg(row); };
    s.serieA = QStringLiteral("SA");
    s.serieP = QStringLiteral("SP");
    return s;
}

// One line per board: material with suffix, length x width, count after "n", board number after
// "#", and " Q" for a cross board. A whole list can then be compared in one expectation, order
// included.
QStringList summary(const TPlattenDatenArray& list)
{
    QStringList out;
    for (const TPlattenDaten& b : list)
        out << QStringLiteral("%1%2 %3x%4 n%5 #%6%7")
                   .arg(b.Material, b.Suffix)
                   .arg(b.Length)
                   .arg(b.Width)
                   .arg(b.Count)
                   .arg(b.Number)
                   .arg(b.Cross ? QStringLiteral(" Q") : QString());
    return out;
}

} // namespace

// Numbers run by key 1 order and count boards, not plans. AAA takes 1 and MDF19 takes 2. The three
// SPAN19 2800 boards take 3 to 5, so the 2500 plan with count 2 starts at 6. The remnant plan,
// flagged "T" with identifier 17, is numbered -17 instead of taking a place in the count.
TEST(BoardDataListTest, NumbersStockBoardsAndKeepsRemnantIdentifiers)
{
    // Fields four and five of a P line are length and width, field ten its board count and field
    // eleven the remnant flag; a remnant line carries its identifier in the next field.
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|10|F|3|F|5S"),
        QStringLiteral("P|SPAN19|19|1200|600|4|10|F|1|T|17|5S"),
        QStringLiteral("P|SPAN19|19|2500|2070|4|10|F|2|F|5S"),
        QStringLiteral("P|MDF19|19|2800|2070|4|10|F|1|F|5S"),
        QStringLiteral("P|AAA|19|2000|1000|4|10|F|1|F|5S"),
    };
    // Key 1: material, stock before remnant, longer first; three identical
    // boards take the numbers 3 to 5.
    EXPECT_EQ(summary(BoardDataFromResult(source(result), 1, false)),
              (QStringList{"AAA 2000x1000 n1 #1", "MDF19 2800x2070 n1 #2", "SPAN19 2800x2070 n3 #3",
                           "SPAN19 2500x2070 n2 #6", "SPAN19 1200x600 n1 #-17"}));
    // Key 2 reorders by length first; the numbers stay those of key 1.
    EXPECT_EQ(summary(BoardDataFromResult(source(result), 2, false)),
              (QStringList{"MDF19 2800x2070 n1 #2", "SPAN19 2800x2070 n3 #3", "SPAN19 2500x2070 n2 #6",
                           "AAA 2000x1000 n1 #1", "SPAN19 1200x600 n1 #-17"}));
}

// The "-QUER" material comes out as SPAN19 with length and width exchanged and the cross mark. The
// 3050 x 1520 and 4100 x 1825 SPAN19 boards take "-6" and "-7"; the test covers only these sizes.
TEST(BoardDataListTest, CrossMaterialsAndSizeSuffixes)
{
    const QStringList result{
        QStringLiteral("P|SPAN19-QUER|19|2070|2800|4|0|F|1|F|5S"),
        QStringLiteral("P|SPAN19|19|3050|1520|4|0|F|1|F|5S"),
        QStringLiteral("P|SPAN19|19|4100|1825|4|0|F|1|F|5S"),
        QStringLiteral("P|ABC|19|3000|1520.4|4|0|F|1|F|5S"),
    };
    // Numbers follow the listed order: ABC 1, the cross board 2, then "-6" and "-7".
    const TPlattenDatenArray list = BoardDataFromResult(source(result), 1, false);
    // Empty suffix first, then "-6", then "-7"; a width of 1520.4 is no "-6".
    EXPECT_EQ(summary(list), (QStringList{"ABC 3000x1520.4 n1 #1", "SPAN19 2800x2070 n1 #2 Q",
                                          "SPAN19-6 3050x1520 n1 #3", "SPAN19-7 4100x1825 n1 #4"}));
    // Mode 2: suffix, then the longer board, then the material.
    EXPECT_EQ(summary(BoardDataFromResult(source(result), 2, false)),
              (QStringList{"ABC 3000x1520.4 n1 #1", "SPAN19 2800x2070 n1 #2 Q", "SPAN19-6 3050x1520 n1 #3",
                           "SPAN19-7 4100x1825 n1 #4"}));
}

// Key 2 puts C first as the longest. A and B tie on length, so the material puts A before B, while
// the numbers 1 to 3 still follow key 1's material order.
TEST(BoardDataListTest, LengthsWithinHalfAMillimetreCountAsEqual)
{
    const QStringList result{
        QStringLiteral("P|B|19|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("P|A|19|2800.5|2070|4|0|F|1|F|5S"),
        QStringLiteral("P|C|19|2801.5|2070|4|0|F|1|F|5S"),
    };
    // 2800.5 - 2800 rounds to 0 (even): equal, the material decides; 2801.5
    // - 2800.5 rounds to 1 (even neighbour of 0.5 is 0, of 1.0 is 1): longer.
    EXPECT_EQ(summary(BoardDataFromResult(source(result), 2, false)),
              (QStringList{"C 2801.5x2070 n1 #3", "A 2800.5x2070 n1 #1", "B 2800x2070 n1 #2"}));
}

// The trim field "10;12;15;17" shifts every part by the first value in X and the third in Y. Part
// A at 100,200 lands at 110,215. Turned part B ("T") at 700,0 lands at 710,15 with 400 x 250
// written as 250 x 400. The series line is placed the same way with the SA/SP texts. The offcut
// line becomes a remnant part with its own texts.
TEST(BoardDataListTest, PartsCarryTrimsTurnsSeriesTextsAndOffcuts)
{
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|10;12;15;17|F|1|F|5S"),
        QStringLiteral("T||7|P|0||A|100|200|2|3|500|300|F|1000|F||"),
        QStringLiteral("T||8|P|0||B|700|0|1|1|400|250|T|1000|F||"),
        QStringLiteral("S||0|S|0||SERIE|0|1000|1|1|600|500|F|600|F|"),
        QStringLiteral("R|Rest|0||0|Rest||1500|0|1|1|1286|2040|F|0|F|"),
        QStringLiteral("P|LEISTE|0|2500|0|4|5|F|1|F|5S"),
        QStringLiteral("T||9|P|0||C|0|0|3|1|800|0|F|0|F||"),
    };
    const TPlattenDatenArray all = BoardDataFromResult(source(result), 1, false);
    // One board plan and one bar plan; the order of the two is not asserted, so the next lines
    // pick them by material.
    ASSERT_EQ(all.size(), 2);
    const TPlattenDaten& bar = all[0].Material == "LEISTE" ? all[0] : all[1];
    const TPlattenDaten& board = all[0].Material == "LEISTE" ? all[1] : all[0];
    // The bar plan's T line adds no part, and the bar keeps width 0 from its P line.
    EXPECT_TRUE(bar.Parts.isEmpty()); // a bar plan: no parts
    EXPECT_EQ(bar.Width, 0);
    ASSERT_EQ(board.Parts.size(), 4);
    auto text = [](const TTeile& t) {
        return QStringLiteral("%1/%2 %3,%4 %5x%6 %7x%8%9")
            .arg(t.Remark, t.Identifier)
            .arg(t.X)
            .arg(t.Y)
            .arg(t.Length)
            .arg(t.Width)
            .arg(t.Across)
            .arg(t.Down)
            .arg(t.Remnant ? QStringLiteral(" R") : QString());
    };
    // Left trim 10 (first value), top trim 15 (third value).
    EXPECT_EQ(text(board.Parts[0]), "Bem7/K7 110,215 500x300 2x3");
    // The "T" turn flag exchanges the written sides: 400 x 250 comes out as 250 x 400.
    EXPECT_EQ(text(board.Parts[1]), "Bem8/K8 710,15 250x400 1x1");
    EXPECT_EQ(text(board.Parts[2]), "SA/SP 10,1015 600x500 1x1");
    // The remnant part has offcut 1500,0 shifted by the trims and carries the remnant mark.
    EXPECT_EQ(text(board.Parts[3]), "0000001/0 1510,15 1286x2040 1x1 R");

    // With the last argument true, only the order parts from T lines stay; the series piece and
    // the offcut are left out.
    const TPlattenDatenArray orders = BoardDataFromResult(source(result), 1, true);
    const TPlattenDaten& b2 = orders[0].Material == "LEISTE" ? orders[1] : orders[0];
    ASSERT_EQ(b2.Parts.size(), 2);
    EXPECT_EQ(b2.Parts[0].Identifier, "K7");
    EXPECT_EQ(b2.Parts[1].Identifier, "K8");
}

// With a single trim value, X moves by 10 (100 to 110) and Y stays at 200, because no top trim is
// given.
TEST(BoardDataListTest, SingleTrimValueIsTheLeftTrimOnly)
{
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|10|F|1|F|5S"),
        QStringLiteral("T||7|P|0||A|100|200|1|1|500|300|F|1000|F||"),
    };
    const TPlattenDatenArray list = BoardDataFromResult(source(result), 1, false);
    ASSERT_EQ(list.size(), 1);
    ASSERT_EQ(list[0].Parts.size(), 1);
    EXPECT_EQ(list[0].Parts[0].X, 110);
    EXPECT_EQ(list[0].Parts[0].Y, 200);
}

// Three equal SPAN19 plans with counts 1, 2 and 1. Sorting must keep their result order, which
// shows as K1, K2, K3. Numbering gives 1, then 2 and 3, then 4 for the third plan.
TEST(BoardDataListTest, EqualBoardsKeepTheResultOrder)
{
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|1|500|300|F|1000|F||"),
        QStringLiteral("P|SPAN19|19|2800|2070|4|0|F|2|F|5S"),
        QStringLiteral("T||2|P|0||A|0|0|1|1|500|300|F|1000|F||"),
        QStringLiteral("P|SPAN19|19|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("T||3|P|0||A|0|0|1|1|500|300|F|1000|F||"),
    };
    const TPlattenDatenArray list = BoardDataFromResult(source(result), 1, false);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].Parts[0].Identifier, "K1");
    EXPECT_EQ(list[1].Parts[0].Identifier, "K2");
    EXPECT_EQ(list[2].Parts[0].Identifier, "K3");
    EXPECT_EQ(list[2].Number, 4);
}

// Reads the shared order. An empty optimisation result clears the given list and asks the
// not-optimised text. A filled result takes part texts from the order grid row named in the T line
// and series texts from the main settings.
TEST(BoardDataListTest, CurrentOrderReadsTheGridAndSaysWhenNotOptimised)
{
    testsupport::ProgramHome home;
    Order().OptimisationResult.clear();
    // Starts with one default board so that clearing the list can be seen.
    TPlattenDatenArray list{TPlattenDaten{}};
    BuildBoardDataList(list, 1, false);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(home.dialogs.seam->askedTexts(), QStringList{"Der Auftrag wurde noch nicht optimiert!"});

    // Row 1 of the grid supplies identifier and remark for the T line with row 1.
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(2);
    g.SetCell(ColKennung, 1, QStringLiteral("Seite links"));
    g.SetCell(ColBemerkung, 1, QStringLiteral("Korpus"));
    MainSettings().SerieA = QStringLiteral("Serie");
    MainSettings().SerieP = QStringLiteral("S1");
    Order().OptimisationResult = QStringList{
        QStringLiteral("P|SPAN19|19|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|1|500|300|F|1000|F||"),
        QStringLiteral("S||0|S|0||SERIE|600|0|1|1|600|500|F|600|F|"),
    };
    // Fills the shared list that other code reads.
    BuildBoardDataList(SharedBoardDataList(), 1, false);
    ASSERT_EQ(SharedBoardDataList().size(), 1);
    ASSERT_EQ(SharedBoardDataList()[0].Parts.size(), 2);
    EXPECT_EQ(SharedBoardDataList()[0].Parts[0].Remark, "Korpus");
    EXPECT_EQ(SharedBoardDataList()[0].Parts[0].Identifier, "Seite links");
    EXPECT_EQ(SharedBoardDataList()[0].Parts[1].Remark, "Serie");
    EXPECT_EQ(SharedBoardDataList()[0].Parts[1].Identifier, "S1");
    // Resets the order, grid, settings and shared list, which are global and would otherwise reach
    // later tests.
    Order().OptimisationResult.clear();
    g.SetRowCount(1);
    MainSettings().SerieA.clear();
    MainSettings().SerieP.clear();
    SharedBoardDataList().clear();
}
