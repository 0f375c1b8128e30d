/*
 * Tests the text lines of a cutting result: lengths kept as integer tenths of a millimetre and
 * written with the current decimal separator, plan header lines, and part, remnant, series and
 * flaw lines for the classic and new engines. It also covers the closing line and parsing a list
 * of lines back into plans. The expected strings fix the field order and the pipe counts of each
 * engine's lines. Each test sets its number format through ScopedNumberFormat, whose first
 * character is the decimal separator, as the ",." and ".," cases show.
 */
#include "platform/LibText.h"
#include "workspace/ResultLine.h"

#include <gtest/gtest.h>

using namespace resultline;

namespace {
// A stock plan in tenths: 28000 × 20700 is written as 2800 × 2070, kerf 40 as 4 and each trim 100
// as 10; precision 5 and 'S' end the line as "5S".
PlanHeader stockPlan()
{
    PlanHeader h;
    h.material = QStringLiteral("SPAN19");
    h.thickness = 19;
    h.length = 28000;
    h.width = 20700;
    h.kerf = 40;
    for (qint64& t : h.trims)
        t = 100;
    h.turnable = true;
    h.count = 3;
    h.precisionPosition = 5;
    h.precisionSource = QLatin1Char('S');
    return h;
}
} // namespace

TEST(ResultLine, LengthsFollowTheDecimalSeparator)
{
    struct Case { const char* separators; qint64 tenths; const char* text; };
    // Whole millimetres drop the decimal part (24450 gives "2445"), a half keeps one digit after
    // the separator, and negatives keep their sign (-15 gives "-1,5").
    const Case cases[] = {
        {",.", 24450, "2445"}, {",.", 4125, "412,5"}, {".,", 4125, "412.5"}, {",.", 0, "0"},
        {",.", -15, "-1,5"},   {".,", 10, "1"},       {",.", 123456789, "12345678,9"},
    };
    for (const Case& c : cases) {
        ScopedNumberFormat f(QString::fromLatin1(c.separators));
        EXPECT_EQ(formatTenths(c.tenths), QString::fromLatin1(c.text));
        // Readers take either mark.
        EXPECT_EQ(parseTenths(QString::fromLatin1(c.text)), c.tenths);
    }
    // A width of one tenth is written as 0, as the bar plan and the classic remnant line below
    // also show.
    EXPECT_EQ(formatWidthTenths(1), QStringLiteral("0"));
    // Parsing rounds to tenths with a half going up, so 412.54 gives 4125 and 412,55 gives 4126;
    // text that is no number gives the supplied default.
    EXPECT_EQ(parseTenths(QStringLiteral("412.54")), 4125);
    EXPECT_EQ(parseTenths(QStringLiteral("412,55")), 4126);
    EXPECT_EQ(parseTenths(QStringLiteral("abc"), -7), -7);
}

TEST(ResultLine, PlanLinesOfStockBoardsRemnantsBarsAndFlawBoards)
{
    ScopedNumberFormat f(QStringLiteral(",."));
    PlanHeader h = stockPlan();
    EXPECT_EQ(planLine(h), QStringLiteral("P|SPAN19|19|2800|2070|4|10;10;10;10;|T|3|F|5S"));
    // A remnant writes T in the field after the count, followed by its id.
    h.remnant = true;
    h.remnantId = QStringLiteral("4711");
    h.count = 1;
    EXPECT_EQ(planLine(h), QStringLiteral("P|SPAN19|19|2800|2070|4|10;10;10;10;|T|1|T|4711|5S"));
    // A stock text goes after the remnant id and before the precision; parsing gives back id, text
    // and precision.
    h.hasStockText = true;
    h.stockText = QStringLiteral("FB-12");
    const QString flaw = planLine(h);
    EXPECT_EQ(flaw, QStringLiteral("P|SPAN19|19|2800|2070|4|10;10;10;10;|T|1|T|4711|FB-12|5S"));
    const auto back = parsePlanLine(flaw);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->remnantId, QStringLiteral("4711"));
    EXPECT_EQ(back->stockText, QStringLiteral("FB-12"));
    EXPECT_EQ(back->precisionPosition, 5);
    EXPECT_EQ(back->precisionSource, QLatin1Char('S'));

    // A bar: no thickness and width 1 written as 0, and the parsed header reports it as a bar.
    PlanHeader b;
    b.material = QStringLiteral("ALU");
    b.length = 60000;
    b.width = 1;
    b.kerf = 40;
    b.precisionPosition = 10;
    b.precisionSource = QLatin1Char('L');
    EXPECT_EQ(planLine(b), QStringLiteral("P|ALU|0|6000|0|4|0;0;0;0;|F|1|F|10L"));
    const auto bb = parsePlanLine(planLine(b));
    ASSERT_TRUE(bb);
    EXPECT_TRUE(bb->isBar());
    EXPECT_EQ(bb->precisionPosition, 10);

    // A single trim value is read for all four sides.
    const auto single = parsePlanLine(QStringLiteral("P|X|19|2800|2070|4|12,5|F|2|F|3E"));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->trimBottom(), 125);
    EXPECT_EQ(single->count, 2);
}

TEST(ResultLine, BlockLinesOfBothEngines)
{
    ScopedNumberFormat f(QStringLiteral(",."));
    // Lengths in tenths: 10040 gives 1004 and 4005 gives 400,5; the new engine leaves the fifth
    // and name fields empty and writes no last text field.
    EXPECT_EQ(partLine(Engine::Classic, 5, QStringLiteral("P"), QStringLiteral("Seite"), 0, 10040, 2, 4, 6000, 4005, true,
                       20700, true, QString(), QStringLiteral("Ss")),
              QStringLiteral("T||5|P|0||Seite|0|1004|2|4|600|400,5|T|2070|T||Ss|"));
    EXPECT_EQ(partLine(Engine::New, 5, QStringLiteral("P"), QStringLiteral("Seite"), 0, 0, 1, 4, 6000, 4000, false, 20700,
                       true, QString(), QStringLiteral("Ss")),
              QStringLiteral("T||5|P||||0|0|1|4|600|400|F|2070|T||"));
    // The classic remnant writes width 1 as 0 and 0 in its fifth field, while the new one gives
    // 4000 as 400 and leaves that field empty.
    EXPECT_EQ(remnantLine(Engine::Classic, QString(), 100, 200, 3000, 1),
              QStringLiteral("R|Rest|0||0|Rest||10|20|1|1|300|0|F|0|F|"));
    EXPECT_EQ(remnantLine(Engine::New, QString(), 100, 200, 3000, 4000),
              QStringLiteral("R|Rest|0|||Rest||10|20|1|1|300|400|F|0|F|"));
    // The series lines of the two engines differ only in the fifth field, 0 for classic and 1 for
    // new.
    EXPECT_EQ(seriesLine(Engine::Classic, 0, 0, 3, 1, 2000, 1000, false, 0, true),
              QStringLiteral("S||0|S|0||SERIE|0|0|3|1|200|100|F|0|T|"));
    EXPECT_EQ(seriesLine(Engine::New, 0, 0, 3, 1, 2000, 1000, false, 0, true),
              QStringLiteral("S||0|S|1||SERIE|0|0|3|1|200|100|F|0|T|"));
    EXPECT_EQ(flawLine(QStringLiteral("AST"), 1000, 500, 200, 100), QStringLiteral("F|AST|0||0|AST||100|50|1|1|20|10|F|0|F|"));
    // The truck flaw line starts with T and puts the name with "-FIX" in the third field.
    EXPECT_EQ(truckFlawLine(QStringLiteral("AST"), 1000, 500, 200, 100),
              QStringLiteral("T|AST|AST-FIX||0|AST||100|50|1|1|20|10|F|0|F|"));
    // Field counts: classic T 18, new T 17, both end with "|".
    const QString classic = partLine(Engine::Classic, 1, QStringLiteral("P"), {}, 0, 0, 1, 1, 10, 10, false, 0, false, {}, {});
    const QString fresh = partLine(Engine::New, 1, QStringLiteral("P"), {}, 0, 0, 1, 1, 10, 10, false, 0, false, {}, {});
    EXPECT_EQ(classic.count(QLatin1Char('|')), 18);
    EXPECT_EQ(fresh.count(QLatin1Char('|')), 17);
}

TEST(ResultLine, ClosingLineOnlyAfterLines)
{
    ScopedNumberFormat f(QStringLiteral(",."));
    QStringList empty;
    // No closing line is added to an empty list.
    appendClosingLine(empty, Engine::Classic, 0.5);
    EXPECT_TRUE(empty.isEmpty());
    QStringList lines{QStringLiteral("P|X|19|2800|2070|4|0;0;0;0;|F|1|F|8S")};
    appendClosingLine(lines, Engine::Classic, 0.5);
    EXPECT_EQ(lines.last(), QStringLiteral("Z|0,5|N|N"));
    // The new engine's closing line carries only the elapsed time, without the two classic "N"
    // fields.
    EXPECT_EQ(closingLine(Engine::New, 0.25), QStringLiteral("Z|0,25"));
    const auto parsed = parseResult(lines);
    EXPECT_TRUE(parsed.hasClosingLine);
    EXPECT_EQ(parsed.elapsedText, QStringLiteral("0,5"));
    EXPECT_EQ(parsed.closingExtra, (QStringList{QStringLiteral("N"), QStringLiteral("N")}));
}

TEST(ResultLine, ParsedPlansGroupTheirLinesAndCountPieces)
{
    // Decimal point here, so the part length 4125 is written as 412.5 and must still parse back to
    // 4125.
    ScopedNumberFormat f(QStringLiteral(".,"));
    PlanHeader h = stockPlan();
    QStringList lines;
    lines << planLine(h)
          << partLine(Engine::Classic, 7, QStringLiteral("P"), QStringLiteral("A"), 0, 0, 2, 4, 4125, 3000, false, 0,
                      true, QStringLiteral("BG1"), QStringLiteral("S"))
          << remnantLine(Engine::Classic, QString(), 10000, 0, 5000, 20500);
    h.count = 1;
    h.remnant = true;
    h.remnantId = QStringLiteral("R9");
    lines << planLine(h) << flawLine(QStringLiteral("AST"), 0, 0, 10, 10)
          << seriesLine(Engine::Classic, 0, 0, 1, 1, 100, 100, false, 0, false);
    appendClosingLine(lines, Engine::Classic, 0);
    const ParsedResult r = parseResult(lines);
    ASSERT_EQ(r.plans.size(), 2);
    ASSERT_EQ(r.plans[0].parts.size(), 1);
    const BlockRecord& t = r.plans[0].parts[0];
    EXPECT_EQ(t.row(), 7);
    EXPECT_EQ(t.length, 4125);
    EXPECT_EQ(t.field17, QStringLiteral("BG1"));
    EXPECT_TRUE(t.hasField18);
    // 24 is the plan count 3 times the part's 2 and 4.
    EXPECT_EQ(r.plans[0].piecesOf(t), 24);
    EXPECT_EQ(r.plans[0].offcuts.size(), 1);
    EXPECT_EQ(r.plans[1].header.remnantId, QStringLiteral("R9"));
    EXPECT_EQ(r.plans[1].flaws.size(), 1);
    EXPECT_EQ(r.plans[1].series.size(), 1);
    // Round trip of every body line.
    for (const QString& line : lines) {
        // Only lines that parseBlockLine accepts are written back and compared.
        if (auto b = parseBlockLine(line)) {
            EXPECT_EQ(blockLine(*b), line);
        }
    }
    // Square metres: three stock boards and one remnant, each 2.8 m × 2.07 m from 28000 × 20700
    // tenths.
    EXPECT_NEAR(boardArea(lines), 3 * 2.8 * 2.07 + 2.8 * 2.07, 1e-9);
}
