// Altendorf CATS saw files: the decomposition of a plan into regions and
// cuts, and the files of an order.

#include "tests/support/export/CutPlayer.h"
#include "tests/support/TestSupport.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "export/AltendorfFiles.h"
#include "export/ExportFiles.h"
#include "export/Services.h"
#include "platform/AtomicFile.h"
#include "workspace/ResultLine.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString Tail = QStringLiteral("1;1;1;1;3;1;)");

AltendorfOptions options(bool h = false, bool v = false)
{
    AltendorfOptions o;
    o.mirrorHorizontal = h;
    o.mirrorVertical = v;
    o.remark = [](int row) { return row == 1 ? QStringLiteral("Korpus") : QStringLiteral("Seite"); };
    return o;
}

// The sorted names of the files in a folder, matching a pattern.
std::string names(const QString& folder, const QString& pattern = "*")
{
    QStringList l = QDir(folder).entryList({pattern}, QDir::Files);
    l.sort();
    return l.join(QLatin1Char(' ')).toStdString();
}

// The lines after the 33 header lines.
QStringList body(const AltendorfFile& f) { return f.lines.mid(33); }

// The LINE records of a file as "x1 y1 x2 y2".
QStringList cutLines(const AltendorfFile& f)
{
    QStringList out;
    for (const QString& l : f.lines.filter("LINE (")) {
        const QStringList v = l.mid(6).split(';');
        out << QStringList{v[2], v[3], v[4], v[5]}.join(' ');
    }
    return out;
}

class AltendorfFilesTest : public ::testing::Test {
protected:
    ScopedNumberFormat format{QStringLiteral(",.")};
};

} // namespace

TEST_F(AltendorfFilesTest, NumbersNamesAndModes)
{
    EXPECT_EQ(AltendorfNumber(2800), "2800.0");
    EXPECT_EQ(AltendorfNumber(412.26), "412.3"); // one decimal
    EXPECT_EQ(AltendorfNumber(0), "0.0");
    EXPECT_EQ(AltendorfFileName("/tmp/auftrag.SAW", 3), "/tmp/auftrag.0003.SAW");
    EXPECT_EQ(AltendorfFileName("/tmp/auftrag", 12), "/tmp/auftrag.0012.SAW");
    struct Case {
        char direction;
        double b, width, height;
        const char* letters;
    };
    for (const Case& c : {Case{'W', 1700, 2800, 2070, "LP"}, Case{'W', 500, 2800, 100, "LP"},
                          Case{'W', 500, 2800, 200, "PL"}, Case{'S', 500, 100, 2800, "LP"},
                          Case{'S', 500, 2800, 100, "PL"}, Case{'S', 1600, 2800, 2070, "PL"}})
        EXPECT_EQ(ChooseSawMode(QLatin1Char(c.direction), c.b, c.width, c.height), c.letters)
            << c.direction << " " << c.b << " " << c.height;
}

TEST_F(AltendorfFilesTest, HeaderIsTheTemplate)
{
    const QList<AltendorfFile> files =
        AltendorfFiles({"P|SPAN19|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|1|2800|500|F|2070|F||"},
                       "/tmp/x.SAW", options());
    ASSERT_EQ(files.size(), 1);
    const QStringList& l = files[0].lines;
    ASSERT_GE(l.size(), 33);
    EXPECT_EQ(l[0], "; ALTENDORF CATS template  templcut.txt");
    EXPECT_EQ(l[1], "; New Version for P2006");
    EXPECT_EQ(l[2], ";");
    EXPECT_EQ(l[3], "VER (1)");
    EXPECT_EQ(l[4], "ID (\"/tmp/x.0001.SAW\";1)");
    EXPECT_EQ(l[5], "CANVAS (15;35;540;420)");
    EXPECT_EQ(l[6], "LABEL (5;0;3;0h;FFFFFFh;PRG;9)");
    EXPECT_EQ(l[18], "LABEL (5;435;3;0h;FFFFFFh;T2;20)");
    EXPECT_EQ(l[19], "LABEL (660;300;2;FFFFFFh;0h;RPM;10)");
    EXPECT_EQ(l[20], "LLABEL (0;0;1;0h;FFFFFFh;FFFFFFh;0h;LN;2;0)");
    EXPECT_EQ(l[23], "LLABEL (100;0;1;0h;FFFFFFh;FFFFFFh;0h;T1;25)");
    EXPECT_EQ(l[31], "LLABEL2 (248;0;1;0h;FFFFFFh;FFFFFFh;0h;3;7;1)");
    EXPECT_EQ(l[32], "");
    const QString acut = l[33];
    ASSERT_TRUE(acut.startsWith("ACUT (") && acut.endsWith(")"));
    EXPECT_EQ(acut.mid(6, acut.size() - 7).split(';').size(), 31);
}

TEST_F(AltendorfFilesTest, FullLengthRowsAreCutAcrossTheBoard)
{
    // Two rows of 2800 x 500: one cut record with two lines; the rest of the
    // board stays.
    const QList<AltendorfFile> files =
        AltendorfFiles({"P|SPAN19|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|2|2800|500|F|2070|F||"},
                       "x.SAW", options());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(body(files[0]),
              (QStringList{"ACUT (0;1;Korpus;Korpus;* 2800.0;2800.0 * 2070.0 * 19.0;0;2800.0;500.0;2;2x;P;500.0;S;A;H;"
                           "49;U;A;L;1166.0;U;G;S;0;U;A;M;19.0;U;A)",
                           "", "BLOCK (0;0.0;0.0;2800.0;2070.0;\"2800.0\";;;\"2070.0\";1;1)", "",
                           "LINE (0;1;0.0;500.0;2800.0;500.0;" + Tail, "LINE (0;1;0.0;1004.0;2800.0;1004.0;" + Tail,
                           ""}));
    // A block reaching the region's far edge needs one cut fewer.
    const QList<AltendorfFile> edge =
        AltendorfFiles({"P|SPAN19|19|2800|1004|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|2|2800|500|F|1004|F||"},
                       "x.SAW", options());
    ASSERT_EQ(edge.size(), 1);
    EXPECT_TRUE(body(edge[0])[0].startsWith("ACUT (0;1;Korpus;Korpus;* 2800.0;2800.0 * 1004.0 * 19.0;0;2800.0;500.0;1;1x;"));
    EXPECT_EQ(body(edge[0]).filter("LINE (").size(), 1);
}

TEST_F(AltendorfFilesTest, TrimmedBoardIsCutInTheBoardsFrame)
{
    // Positions in the result are inside the 10 mm trims; the file measures
    // everything on the whole board: the root region is the board, the trims
    // come off first (kerf 4 inside each trim), then the usable board is cut.
    const QStringList result{
        "P|SPAN19|19|2800|2070|4|10;10;10;10|F|1|F|5S",
        "T||1|P|0||A|0|0|2|1|600|400|F|2780|F||",
        "T||2|P|0||B|1208|0|1|1|500|400|F|2780|F||",
        "R|Rest|0||0|Rest||0|404|1|1|2780|1646|F|0|F|",
    };
    const QList<AltendorfFile> files = AltendorfFiles(result, "x.SAW", options());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(body(files[0]),
              (QStringList{
                  "ACUT (0;1;;;* 2800.0;2800.0 * 2070.0 * 19.0;0;2800.0;6.0;1;1x;P;6.0;S;A;H;49;U;A;L;2164.0;U;G;S;0;"
                  "U;A;M;19.0;U;A)",
                  "ACUT (0;2;;;* 2800.0;2800.0 * 2070.0 * 19.0;0;2800.0;2050.0;1;1x;L;2050.0;S;A;H;49;U;A;P;110.0;U;G;"
                  "S;0;U;A;M;19.0;U;A)",
                  "ACUT (1;3;;;* 2050.0;2800.0 * 2050.0 * 19.0;0;6.0;2050.0;1;1x;P;6.0;S;A;H;49;U;A;L;2894.0;U;G;S;0;"
                  "U;A;M;19.0;U;A)",
                  "ACUT (1;4;;;* 2050.0;2800.0 * 2050.0 * 19.0;0;2780.0;2050.0;1;1x;L;2780.0;S;A;H;49;U;A;P;110.0;U;G;"
                  "S;0;U;A;M;19.0;U;A)",
                  "ACUT (2;5;;;* 2780.0;2780.0 * 2050.0 * 19.0;0;2780.0;400.0;1;1x;P;400.0;S;A;H;49;U;A;L;1750.0;U;G;"
                  "S;0;U;A;M;19.0;U;A)",
                  "ACUT (3;6;Korpus;Korpus;* 400.0;2780.0 * 400.0 * 19.0;0;600.0;400.0;2;2x;P;600.0;S;A;H;49;U;A;L;"
                  "1676.0;U;G;S;0;U;A;M;19.0;U;A)",
                  "ACUT (3;7;Seite;Seite;* 400.0;2780.0 * 400.0 * 19.0;0;500.0;400.0;1;1x;P;500.0;S;A;H;49;U;A;L;"
                  "1172.0;U;G;S;0;U;A;M;19.0;U;A)",
                  "",
                  "BLOCK (0;0.0;0.0;2800.0;2070.0;\"2800.0\";;;\"2070.0\";1;1)",
                  "BLOCK (1;0.0;10.0;2800.0;2060.0;\"2800.0\";;;\"2050.0\";1;1)",
                  "BLOCK (2;10.0;10.0;2790.0;2060.0;\"2780.0\";;;\"2050.0\";1;1)",
                  "BLOCK (3;10.0;10.0;2790.0;410.0;\"2780.0\";;;\"400.0\";1;1)",
                  "",
                  "LINE (0;1;0.0;6.0;2800.0;6.0;" + Tail,
                  "LINE (0;2;0.0;2060.0;2800.0;2060.0;" + Tail,
                  "LINE (1;3;6.0;10.0;6.0;2060.0;" + Tail,
                  "LINE (1;4;2790.0;10.0;2790.0;2060.0;" + Tail,
                  "LINE (2;5;10.0;410.0;2790.0;410.0;" + Tail,
                  "LINE (3;6;610.0;10.0;610.0;410.0;" + Tail,
                  "LINE (3;6;1214.0;10.0;1214.0;410.0;" + Tail,
                  "LINE (3;7;1718.0;10.0;1718.0;410.0;" + Tail,
                  "",
              }));
    // Every number of the file is zero or positive.
    for (const QString& line : body(files[0]))
        EXPECT_FALSE(line.contains(";-") || line.contains("\"-")) << line.toStdString();
}

TEST_F(AltendorfFilesTest, APartFillingTheUsableBoardGetsItsTrimCuts)
{
    // 2780 x 2050 on 2800 x 2070 with trims of 10: the four trim lines, each
    // with its kerf inside the trim; the part needs no further cut.
    const QList<AltendorfFile> files = AltendorfFiles(
        {"P|SPAN19|19|2800|2070|4,4|10;10;10;10|F|1|F|5S", "T||1|P|0||A|0|0|1|1|2780|2050|F|0|F||"}, "x.SAW",
        options());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(cutLines(files[0]), QStringList({"0.0 5.6 2800.0 5.6", "0.0 2060.0 2800.0 2060.0",
                                               "5.6 10.0 5.6 2060.0", "2790.0 10.0 2790.0 2060.0"}));
    const QStringList blocks = files[0].lines.filter("BLOCK (");
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0], "BLOCK (0;0.0;0.0;2800.0;2070.0;\"2800.0\";;;\"2070.0\";1;1)");
    EXPECT_EQ(blocks[2], "BLOCK (2;10.0;10.0;2790.0;2060.0;\"2780.0\";;;\"2050.0\";1;1)");
    EXPECT_TRUE(files[0].unresolved.isEmpty());
}

TEST_F(AltendorfFilesTest, AStripCutClearsEveryPartOfItsColumn)
{
    // A column of a 500 wide part above a 600 wide one: the strip is cut at
    // 600 (not through the wider part), then each part comes out.
    const QList<AltendorfFile> files = AltendorfFiles({"P|SPAN19|19|2800|2070|4,4|0|F|1|F|5S",
                                                       "T||1|P|0||A|0|0|1|1|500|400|F|0|T||",
                                                       "T||2|P|0||B|0|404,4|1|1|600|300|F|0|F||"},
                                                      "x.SAW", options());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(cutLines(files[0]), QStringList({"600.0 0.0 600.0 2070.0", "0.0 400.0 600.0 400.0",
                                               "0.0 704.4 600.0 704.4", "500.0 0.0 500.0 400.0"}));
    const QStringList acut = body(files[0]).filter("ACUT (");
    ASSERT_EQ(acut.size(), 4);
    EXPECT_TRUE(acut[0].startsWith("ACUT (0;1;;;* 2070.0;2800.0 * 2070.0 * 19.0;0;600.0;2070.0;1;1x;P;600.0;")) << acut[0].toStdString();
    EXPECT_TRUE(acut[2].startsWith("ACUT (1;3;Seite;Seite;* 600.0;600.0 * 2070.0 * 19.0;0;600.0;300.0;1;1x;"))
        << acut[2].toStdString();
    EXPECT_TRUE(acut[3].startsWith("ACUT (2;4;Korpus;Korpus;* 400.0;600.0 * 400.0 * 19.0;0;500.0;400.0;1;1x;"))
        << acut[3].toStdString();
}

TEST_F(AltendorfFilesTest, ALayoutStraightCutsCannotFreeIsNeverWritten)
{
    // Four parts wound round a fifth: no straight cut runs across the board.
    const QStringList result{"P|SPAN19|19|1000|1000|0,1|0|F|1|F|5S",
                             "T||1|P|0||A|0|0|1|1|600|400|F|0|F||",
                             "T||2|P|0||B|600|0|1|1|400|600|F|0|F||",
                             "T||1|P|0||A|400|600|1|1|600|400|F|0|F||",
                             "T||2|P|0||B|0|400|1|1|400|600|F|0|F||",
                             "T||1|P|0||C|400|400|1|1|200|200|F|0|F||"};
    const QList<AltendorfFile> files = AltendorfFiles(result, "x.SAW", options());
    ASSERT_EQ(files.size(), 1);
    EXPECT_FALSE(files[0].unresolved.isEmpty());

    testsupport::ProgramHome home;
    OrderErrorFlag = false;
    Order().OptimisationResult = result;
    const int failures = ReportedExportFailures();
    ExportAltendorf(home.file("w.SAW"), false, false, true);
    Order().OptimisationResult.clear();
    EXPECT_EQ(ReportedExportFailures(), failures + 1);
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_TRUE(BatchErrors.contains("Schnittplan 1")) << BatchErrors.toStdString();
    EXPECT_FALSE(QFile::exists(home.file("w.0001.SAW")));
}

// The file of a one-plan result (remarks: the rows) is written and, played
// on its board, frees every part at its size.
static void expectOnePlanPlaysClean(const QStringList& result)
{
    AltendorfOptions rows;
    rows.remark = [](int row) { return QString::number(row); };
    const QList<AltendorfFile> files = AltendorfFiles(result, "x.SAW", rows);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].unresolved.isEmpty());
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    const cutplay::Plan plan = cutplay::planOf(parsed.plans[0], parsed);
    QStringList faults;
    faults << cutplay::play(plan, cutplay::catsCuts(files[0].lines, plan, &faults), cutplay::Trims::InFile,
                            cutplay::CatsChecks);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString() << "\n"
                                  << files[0].lines.mid(33).join('\n').toStdString();
}

TEST_F(AltendorfFilesTest, APlanTheBlockRulesCannotTakeApartIsWrittenFromItsCutTree)
{
    // An optimised plan (trims 10, waste strips kept beside the parts): the
    // rules that cut region by region from the blocks found no way through
    // the parts at the bottom right (rows 184, 76, 56) and the plan was not
    // written. It is written from its guillotine cut tree and plays clean.
    const QStringList result{"P|MDF16|16|2620|2070|4,4|10;10;10;10;|F|1|F|2S",
                             "T||110|P|0||P110|0|0|1|1|2344|1132|F|2600|F|||",
                             "T||44|P|0||P44|2348,4|0|1|1|242|763|F|251,6|F|||",
                             "R|Rest|0||0|Rest||2594,8|0|1|1|5,2|763|F|0|F|",
                             "T||12|P|0||P12|2348,4|767,4|1|1|242|150|F|251,6|F|||",
                             "R|Rest|0||0|Rest||2594,8|767,4|1|1|5,2|150|F|0|F|",
                             "T||12|P|0||P12|2348,4|921,8|1|1|242|150|F|251,6|F|||",
                             "R|Rest|0||0|Rest||2594,8|921,8|1|1|5,2|150|F|0|F|",
                             "R|Rest|0||0|Rest||2348,4|1076,2|1|1|251,6|55,8|F|0|F|",
                             "T||30|P|0||P30|0|1136,4|1|1|2239|877|F|913,6|T|||",
                             "R|Rest|0||0|Rest||0|2017,8|1|1|2239|32,2|F|0|F|",
                             "T||184|P|0||P184|2243,4|1136,4|1|1|355|581|F|356,6|F|||",
                             "T||76|P|0||P76|2243,4|1721,8|1|1|195|328|F|328,2|T|||",
                             "T||56|P|0||P56|2442,8|1721,8|1|1|156|297|F|157,2|F|||",
                             "R|Rest|0||0|Rest||2442,8|2023,2|1|1|157,2|26,8|F|0|F|"};
    expectOnePlanPlaysClean(result);
}

TEST_F(AltendorfFilesTest, RegionsTileTheirParentWhereAStripIsATenthWiderThanItsPart)
{
    // A part a tenth shorter than the board, and a column of 511,5 mm with
    // parts of 511,5 and 511,4 mm: every piece comes off at its size to the
    // tenth, every region is exactly a piece of its parent and every cut
    // line runs across its whole region.
    const QList<QStringList> cases{
        {"P|SPAN19|19|2800|2070|4,4|0|F|1|F|2S", "T||1|P|0||A|0|0|1|1|2799,9|500|F|2800|F||",
         "T||2|P|0||B|0|504,4|2|1|600|400|F|2800|F||"},
        {"P|SPAN19|19|2800|2070|4,4|10|F|1|F|2S", "T||1|P|0||A|0|0|1|1|511,5|298,5|F|2050|T||",
         "T||2|P|0||B|0|302,9|1|1|511,4|298,5|F|0|T||", "T||3|P|0||C|0|605,8|1|1|511,5|298,4|F|0|T||",
         "T||4|P|0||D|515,9|0|2|2|298,5|511,5|F|2050|T||"},
    };
    for (const QStringList& result : cases)
        expectOnePlanPlaysClean(result);
}

TEST_F(AltendorfFilesTest, MirroredCoordinates)
{
    // A cut along x at y 10 on a 2800 x 2070 board, both mirrors.
    const QStringList alongX{"P|SPAN19|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|1|2800|10|F|2070|F||"};
    EXPECT_TRUE(body(AltendorfFiles(alongX, "x.SAW", options(true, true))[0])
                    .contains("LINE (0;1;0.0;2060.0;2800.0;2060.0;" + Tail));
    // A cut along y at x 600, mirrored horizontally only.
    const QStringList alongY{"P|SPAN19|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|1|600|2070|F|2800|T||"};
    EXPECT_TRUE(body(AltendorfFiles(alongY, "x.SAW", options(true, false))[0])
                    .contains("LINE (0;1;2200.0;0.0;2200.0;2070.0;" + Tail));
}

TEST_F(AltendorfFilesTest, BarPlansLeaveGapsAndSeriesPartsAreNamed)
{
    const QStringList result{
        "P|SPAN19|19|2800|2070|4|0|F|1|F|5S",
        "S||0|S|0||SERIE|0|0|1|1|2800|500|F|2070|F|",
        "P|LEISTE|0|2500|0|4|0|F|1|F|5S",
        "T||2|P|0||A|0|0|3|1|800|0|F|0|F||",
        "P|SPAN19|19|2800|2070|4|0|F|1|F|5S",
        "T||1|P|0||A|0|0|1|1|2800|500|F|2070|F||",
    };
    const QList<AltendorfFile> files = AltendorfFiles(result, "/tmp/a.SAW", options());
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].path, "/tmp/a.0001.SAW");
    EXPECT_EQ(files[1].path, "/tmp/a.0003.SAW");
    EXPECT_TRUE(body(files[0])[0].startsWith("ACUT (0;1;Serienteil;Serienteil;"));
}

TEST_F(AltendorfFilesTest, ExportRemovesEveryOldSawFileFirst)
{
    testsupport::ProgramHome home;
    for (const char* name : {"a.0001.SAW", "a.0002.SAW", "a.0005.SAW", "a.12345.saw", "a.001.SAW", "b.0001.SAW",
                             "a.0001.SAW.bak"})
        ASSERT_TRUE(home.writeFile(name, "old"));
    Order().OptimisationResult.clear();
    BatchErrors.clear();
    ExportAltendorf(home.file("a.SAW"), false, false, false);
    EXPECT_EQ(names(home.path()), "a.0001.SAW.bak a.001.SAW b.0001.SAW");
    // No one to tell (scripted dialogs): the refusal is an error line of the order.
    EXPECT_EQ(BatchErrors, "Auftrag noch nicht optimiert \r\n");

    Order().OptimisationResult = QStringList{
        "P|SPAN19|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|2|2800|500|F|2070|F||",
        "P|LEISTE|0|2500|0|4|0|F|1|F|5S",     "P|SPAN19|19|2800|2070|4|0|F|1|F|5S",
        "T||1|P|0||A|0|0|1|1|2800|500|F|2070|F||",
    };
    ExportAltendorf(home.file("a.SAW"), false, false, false);
    EXPECT_EQ(names(home.path(), "a.0*"), "a.0001.SAW a.0001.SAW.bak a.0003.SAW a.001.SAW");
    const QByteArray bytes = home.readFile("a.0003.SAW");
    EXPECT_TRUE(bytes.startsWith("; ALTENDORF CATS template  templcut.txt\r\n"));
    EXPECT_TRUE(bytes.endsWith(")\r\n\r\n"));
    Order().OptimisationResult.clear();
}

TEST_F(AltendorfFilesTest, LargePlanInABatchIsLoggedOnce)
{
    testsupport::ProgramHome home;
    QStringList log;
    SetBatchLogWriter([&](const QString& line) { log << line; });
    // 1100 full-length strips of 1 mm: 1100 cut records in one plan.
    QStringList result{"P|SPAN19|19|2800|6000|4|0|F|1|F|5S"};
    for (int i = 0; i < 1100; ++i)
        result << QStringLiteral("T||1|P|0||A|0|%1|1|1|2800|1|F|6000|F||").arg(i * 5);
    result << result; // a second plan as large
    Order().OptimisationResult = result;
    ExportAltendorf(home.file("big.SAW"), false, false, true);
    SetBatchLogWriter({});
    Order().OptimisationResult.clear();
    EXPECT_TRUE(QFile::exists(home.file("big.0002.SAW")));
    ASSERT_EQ(log.filter("1000").size(), 1);
}

TEST_F(AltendorfFilesTest, OldFileThatCannotBeRemovedStopsTheExport)
{
    testsupport::ProgramHome home;
    testsupport::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    QFile old(disk.file("a.0002.SAW"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ASSERT_TRUE(disk.setReadOnly(true));
    OrderErrorFlag = false;
    BatchErrors.clear();
    Order().OptimisationResult = QStringList{"P|SPAN19|19|2800|2070|4|0|F|1|F|5S",
                                             "T||1|P|0||A|0|0|1|1|2800|500|F|2070|F||"};
    ExportAltendorf(disk.file("a.SAW"), false, false, false);
    Order().OptimisationResult.clear();
    disk.setReadOnly(false);
    EXPECT_TRUE(QFile::exists(disk.file("a.0002.SAW")));
    EXPECT_FALSE(QFile::exists(disk.file("a.0001.SAW")));
    EXPECT_TRUE(OrderErrorFlag);
    // Nothing can be written on the disk: the first new file names the fault.
    EXPECT_TRUE(BatchErrors.contains("a.0001.SAW")) << BatchErrors.toStdString();
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("schreibgeschützt"))) << BatchErrors.toStdString();
}

// A full disk at the second plan's file: the folder keeps the old set
// whole, the export fails, and no temporary stays behind. Once the disk has
// room the new set replaces the old one, the old third plan included.
TEST_F(AltendorfFilesTest, SawFilesAreReplacedAsAWholeSetOrNotAtAll)
{
    testsupport::ProgramHome home;
    const QStringList old{"a.0001.SAW", "a.0002.SAW", "a.0003.SAW"};
    for (const QString& name : old)
        ASSERT_TRUE(home.writeFile(name, "old"));
    Order().OptimisationResult = QStringList{
        "P|SPAN19|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|2|2800|500|F|2070|F||",
        "P|SPAN19|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|1|2800|500|F|2070|F||",
    };
    OrderErrorFlag = false;
    BatchErrors.clear();
    const QString second = QFileInfo(home.file("a.0002.SAW")).absoluteFilePath();
    atomicfile::setWriteFault([&](const QString& p) { return QFileInfo(p).absoluteFilePath() == second; });
    ExportAltendorf(home.file("a.SAW"), false, false, true);
    atomicfile::setWriteFault({});
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_TRUE(BatchErrors.contains("a.0002.SAW")) << BatchErrors.toStdString();
    EXPECT_EQ(QDir(home.path()).entryList({"*.SAW", ".*"}, QDir::Files | QDir::Hidden, QDir::Name), old);
    for (const QString& name : old)
        EXPECT_EQ(home.readFile(name), QByteArray("old")) << name.toStdString();

    OrderErrorFlag = false;
    ExportAltendorf(home.file("a.SAW"), false, false, true);
    Order().OptimisationResult.clear();
    EXPECT_FALSE(OrderErrorFlag);
    EXPECT_EQ(names(home.path(), "*.SAW"), "a.0001.SAW a.0002.SAW");
    EXPECT_TRUE(home.readFile("a.0002.SAW").startsWith("; ALTENDORF CATS"));
}
