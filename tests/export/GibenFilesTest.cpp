// GIBEN saw files: fixed-width header and cut records per board plan.

#include "tests/support/export/ExportTestSupport.h"
#include "tests/support/export/CutPlayer.h"
#include "tests/support/TestSupport.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "export/GibenFiles.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"

#include <QDir>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString header(const QString& plan) { return QStringLiteral("SPAN19         019") + plan; }
// A cut record of plan 01 of SPAN19 / 19.
QString cut(const char* kindRowDimCount) { return header("01") + QLatin1String(kindRowDimCount); }

class GibenFilesTest : public ::testing::Test {
protected:
    ScopedNumberFormat format{QStringLiteral(",.")};
};

} // namespace

TEST_F(GibenFilesTest, FieldsAreFixedWidth)
{
    EXPECT_EQ(GibenNumber(19.5, 3), "020");
    EXPECT_EQ(GibenNumber(28000, 5), "28000");
    EXPECT_EQ(GibenNumber(123, 2), "123"); // a longer number is written whole
    EXPECT_EQ(GibenText(QString::fromUtf8("Bühne"), 6), "Buehne");
    EXPECT_EQ(GibenText(QStringLiteral("ABCDEFGHIJKLMNOPQ"), 15), "ABCDEFGHIJKLMNO");
}

// Plays the files' plans on the result's board plans: the faults the
// cut-list player finds (trims taken by the saw as ticked).
static QStringList playFile(const QList<GibenFile>& files, const QStringList& result, bool trimLeft, bool trimTop)
{
    return cutplay::playGiben(cutplay::gibenRun(files), resultline::parseResult(result), trimLeft, trimTop);
}

TEST_F(GibenFilesTest, TheFourTrimsOfThePlanLineAreTakenByTheSaw)
{
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|10;10;10;10|F|1|F|5S"),
        QStringLiteral("T||7|P|0||A|0|0|2|1|500|300|F|2800|F||"),
        QStringLiteral("T||8|P|0||B|0|304|2|1|500|300|F|2800|F||"),
    };
    // Two head strips cut alike, each ripped into a piece of row 7 and one of row 8.
    const QList<GibenFile> files = GibenFiles(result, true, true);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].suffix, "");
    EXPECT_EQ(files[0].lines, (QStringList{header("01") + "1000012800020700", cut("2000500002"),
                                           cut("3070300001"), cut("3080300001")}));
    for (const QString& line : files[0].lines)
        EXPECT_EQ(line.size(), line == files[0].lines[0] ? 36 : 30) << line.toStdString();
    EXPECT_EQ(playFile(files, result, true, true), QStringList());
}

TEST_F(GibenFilesTest, AStripThatIsOnePartIsRippedAndCrossCut)
{
    // One part as large as the board less its trims, and a part as wide as
    // the board less its trims beside a narrower one: each strip that is
    // one part gets its head, rip and cross cut, so a saw that takes each
    // trim with the first cut of its level also takes the top trim off it.
    struct Case {
        QStringList result;
        QStringList cuts;
    };
    const Case cases[] = {
        {{QStringLiteral("P|SPAN19|19|2800|2070|4,4|10;10;10;10|F|1|F|2S"),
          QStringLiteral("T||1|P|0||A|0|0|1|1|2780|2050|F|2780|F||")},
         {cut("2002780001"), cut("3002050001"), cut("4012780001")}},
        {{QStringLiteral("P|SPAN19|19|2800|2070|4,4|10;10;10;10|F|1|F|2S"),
          QStringLiteral("T||2|P|0||B|0|0|1|1|450|2050|F|2050|T||"),
          QStringLiteral("T||3|P|0||C|454,4|0|1|1|600|400|F|2050|T||")},
         {cut("2000450001"), cut("3002050001"), cut("4020450001"), cut("2000600001"), cut("3030400001")}},
    };
    for (const Case& c : cases) {
        const QList<GibenFile> files = GibenFiles(c.result, true, true);
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files[0].lines.mid(1).join(' ').toStdString(), c.cuts.join(' ').toStdString());
        const QStringList faults = playFile(files, c.result, true, true);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
}

TEST_F(GibenFilesTest, EveryHeadStripThatCanBeParted)
{
    // The column of row 4 and each piece of row 5 beside it are head strips
    // of their own; the two of row 5 are cut alike.
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|10|F|3|F|5S"),
        QStringLiteral("T||4|P|0||S|0|0|1|3|400|600|F|2060|T||"),
        QStringLiteral("T||5|P|0||R|404|0|2|1|700|500|F|2386|F||"),
    };
    QList<GibenFile> files = GibenFiles(result, true, true);
    EXPECT_EQ(files[0].lines,
              (QStringList{header("01") + "1000032800020700", cut("2000400001"), cut("3040600003"),
                           cut("2000700002"), cut("3050500001")}));
    EXPECT_EQ(playFile(files, result, true, true), QStringList());
    // Trims the saw does not take come off as waste strips: 6 mm and the
    // kerf on the left, 6 mm and the kerf on top of the first strip.
    files = GibenFiles(result, false, false);
    EXPECT_EQ(files[0].lines.mid(1, 3), (QStringList{cut("2000006001"), cut("2000400001"), cut("3000006001")}));
    EXPECT_EQ(playFile(files, result, false, false), QStringList());
}

TEST_F(GibenFilesTest, PiecesCutAlikeShareOneRecordWithTheirCount)
{
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|2|600|300|F|2800|F||"),
        QStringLiteral("T||2|P|0||B|604|0|1|2|600|300|F|1200|F||"),
        QStringLiteral("T||3|P|0||C|1208|0|1|2|600|300|F|1200|F||"),
    };
    const QList<GibenFile> files = GibenFiles(result, false, false);
    EXPECT_EQ(files[0].lines, (QStringList{header("01") + "1000012800020700", cut("2000600001"), cut("3010300002"),
                                           cut("2000600001"), cut("3020300002"), cut("2000600001"),
                                           cut("3030300002")}));
    EXPECT_EQ(playFile(files, result, false, false), QStringList());
}

TEST_F(GibenFilesTest, PositionsComputedFromDecimalsStillMeet)
{
    // x of the block is 0.0004 mm off the board's edge: the block is still
    // cut (head strip and rip), not lost.
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("T||1|P|0||A|0,0004|0|1|1|600|300|F|2800|F||"),
    };
    const QStringList lines = GibenFiles(result, false, false)[0].lines;
    EXPECT_EQ(lines, (QStringList{header("01") + "1000012800020700", cut("2000600001"), cut("3010300001")}));
}

TEST_F(GibenFilesTest, ATrimNarrowerThanTheKerfIsTheSawsOwn)
{
    // Trims of 5 mm, a kerf of 6: a saw that takes the trims cuts the plan;
    // cut in the file, the first cut would reach over the board's edge, and
    // the refusal says so.
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|6|5;5;5;5;|F|1|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|1|600|300|F|2790|F||"),
    };
    GibenRefusal taken;
    EXPECT_FALSE(GibenFiles(result, true, true, &taken).isEmpty());
    EXPECT_TRUE(taken.unfreed.isEmpty());
    GibenRefusal inFile;
    GibenFiles(result, false, false, &inFile);
    EXPECT_EQ(inFile.unfreed, QStringList{"Schnittplan 1 (SPAN19) (der linke Rand vor den Teilen (5 mm) ist schmaler als "
                                          "die Schnittstärke (6 mm); nur die Säge selbst nimmt ihn als Anschnitt)"});
}

TEST_F(GibenFilesTest, APlanNoStraightCutsFreeWritesNoFile)
{
    // Four parts turning around an empty middle: every straight cut across
    // the board runs through one of them.
    const QStringList result{
        QStringLiteral("P|A|19|1000|1000|0|0|F|1|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|1|600|400|F|0|F||"),
        QStringLiteral("T||2|P|0||B|600|0|1|1|400|600|F|0|F||"),
        QStringLiteral("T||3|P|0||C|400|600|1|1|600|400|F|0|F||"),
        QStringLiteral("T||4|P|0||D|0|400|1|1|400|600|F|0|F||"),
    };
    GibenRefusal refusal;
    GibenFiles(result, false, false, &refusal);
    EXPECT_EQ(refusal.unfreed, QStringList{"Schnittplan 1 (A)"});

    // No one there to answer: the order's errors name the plan.
    testsupport::ProgramHome home;
    Order().OptimisationResult = result;
    BatchErrors.clear();
    OrderErrorFlag = false;
    EXPECT_FALSE(ExportGiben(home.file("auftrag.AC")));
    EXPECT_FALSE(QFile::exists(home.file("auftrag.AC")));
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_TRUE(BatchErrors.contains("Schnittplan 1 (A)")) << BatchErrors.toStdString();
    Order().OptimisationResult.clear();
    BatchErrors.clear();
    OrderErrorFlag = false;
}

TEST_F(GibenFilesTest, PiecesBeyondTheZCutsAreFreedByARecutPlan)
{
    // Each part frees the next region, turning the cut direction: after the
    // head (1), rip (2), cross (3) and Z (4) cuts, parts 5 and 6 still stand
    // side by side in one Z piece. The piece is written without a row and a
    // recut plan of its size follows, counted for each of the three boards;
    // the next plan goes on with number 3.
    const QStringList result{
        QStringLiteral("P|SPAN19|19|1000|800|4|0|F|3|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|1|200|800|F|0|F||"),
        QStringLiteral("T||2|P|0||B|204|0|1|1|796|300|F|0|F||"),
        QStringLiteral("T||3|P|0||C|204|304|1|1|300|496|F|0|F||"),
        QStringLiteral("T||4|P|0||D|508|304|1|1|492|200|F|0|F||"),
        QStringLiteral("T||5|P|0||E|508|508|1|1|200|292|F|0|F||"),
        QStringLiteral("T||6|P|0||F|712|508|1|1|280|292|F|0|F||"),
        QStringLiteral("P|SPAN19|19|1000|800|4|0|F|1|F|5S"),
        QStringLiteral("T||7|P|0||G|0|0|1|1|500|800|F|0|F||"),
    };
    GibenRefusal refusal;
    const QList<GibenFile> files = GibenFiles(result, false, false, &refusal);
    EXPECT_FALSE(refusal.any());
    ASSERT_EQ(files.size(), 1);
    auto rec = [](const char* plan, const char* rest) { return header(plan) + QLatin1String(rest); };
    EXPECT_EQ(files[0].lines,
              (QStringList{rec("01", "1000031000008000"), rec("01", "2000200001"), rec("01", "3000800001"),
                           rec("01", "4010200001"), rec("01", "2000796001"), rec("01", "3020300001"),
                           rec("01", "3000496001"), rec("01", "4030300001"), rec("01", "4000492001"),
                           rec("01", "5040200001"), rec("01", "5000292001"), rec("02", "1000030492002920"),
                           rec("02", "2000200001"), rec("02", "3000292001"), rec("02", "4050200001"),
                           rec("02", "2000280001"), rec("02", "3000292001"), rec("02", "4060280001"),
                           rec("03", "1000011000008000"), rec("03", "2000500001"), rec("03", "3000800001"),
                           rec("03", "4070500001")}));
    EXPECT_EQ(playFile(files, result, false, false), QStringList());
    // The file cannot say where the recut plan's piece comes from: the list
    // beside it does (the tenth cut record of plan 1 is the Z piece).
    EXPECT_EQ(GibenRecutList(files, "auftrag.AC"),
              QStringList{"auftrag.AC Plan 2 (492 x 292 mm, 3 mal): Nachschnitt aus Plan 1 Satz 10"});

    // The export tells the list: a person in a notice, a batch in its log.
    testsupport::ProgramHome home;
    Order().OptimisationResult = result;
    ASSERT_TRUE(ExportGiben(home.file("auftrag.AC")));
    ASSERT_EQ(home.dialogs.seam->askedTexts().size(), 1);
    EXPECT_TRUE(home.dialogs.seam->askedTexts()[0].endsWith(
        "\r\nauftrag.AC Plan 2 (492 x 292 mm, 3 mal): Nachschnitt aus Plan 1 Satz 10"));
    QStringList log;
    SetBatchLogWriter([&log](const QString& line) { log << line; });
    Program().BatchRunning = true;
    EXPECT_TRUE(ExportGiben(home.file("auftrag.AC")));
    Program().BatchRunning = false;
    SetBatchLogWriter({});
    EXPECT_EQ(home.dialogs.seam->askedTexts().size(), 1);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("GIBEN-Nachschnittpläne"));
    EXPECT_EQ(log[1], "auftrag.AC Plan 2 (492 x 292 mm, 3 mal): Nachschnitt aus Plan 1 Satz 10");
    Order().OptimisationResult.clear();
}

TEST_F(GibenFilesTest, PiecesCutAlikeShareARecutPlanAndOthersOfOneSizeDoNot)
{
    // Three staircases as above side by side; the middle one has its last
    // two parts the other way round: a recut piece of the same size with
    // other contents. The outer two pieces share a recut plan, counted for
    // both on each of the two boards, listed first as its first piece comes
    // off first; the middle piece has a plan of its own.
    QStringList result{QStringLiteral("P|SPAN19|19|3008|800|4|0|F|2|F|5S")};
    auto stairs = [&](int x, int e, int f) {
        auto t = [&](int row, int bx, int by, int l, int w) {
            result << QStringLiteral("T||%1|P|0||X|%2|%3|1|1|%4|%5|F|0|F||").arg(row).arg(x + bx).arg(by).arg(l).arg(w);
        };
        t(1, 0, 0, 200, 800);
        t(2, 204, 0, 796, 300);
        t(3, 204, 304, 300, 496);
        t(4, 508, 304, 492, 200);
        t(5, 508, 508, e, 292);
        t(6, 512 + e, 508, f, 292);
    };
    stairs(0, 200, 280);
    stairs(1004, 280, 200);
    stairs(2008, 200, 280);
    GibenRefusal refusal;
    const QList<GibenFile> files = GibenFiles(result, false, false, &refusal);
    EXPECT_FALSE(refusal.any());
    EXPECT_EQ(GibenRecutList(files, "a.AC"),
              (QStringList{"a.AC Plan 2 (492 x 292 mm, 4 mal): Nachschnitt aus Plan 1 Satz 10, 30",
                           "a.AC Plan 3 (492 x 292 mm, 2 mal): Nachschnitt aus Plan 1 Satz 20"}));
    EXPECT_EQ(playFile(files, result, false, false), QStringList());
    // Played with the list's two plans of one size exchanged, the pieces
    // lose their parts: the list is what tells them apart.
    cutplay::GibenRun run = cutplay::gibenRun(files, "a.AC");
    run.recutList = QStringList{"a.AC Plan 2 (492 x 292 mm, 2 mal): Nachschnitt aus Plan 1 Satz 20",
                                "a.AC Plan 3 (492 x 292 mm, 4 mal): Nachschnitt aus Plan 1 Satz 10, 30"};
    EXPECT_FALSE(cutplay::playGiben(run, resultline::parseResult(result), false, false).filter("never comes out").isEmpty());
}

TEST_F(GibenFilesTest, ABoardNeedingMoreThan98RecutPlansIsRefusedForItsPlanNumber)
{
    // n staircases of 100 x 80 mm without kerf, each leaving a recut piece
    // 50 x 30 whose first part is another row: n recut plans after the
    // board. 98 fit the plan number's two places, 99 do not.
    auto board = [](int n) {
        QStringList result{QStringLiteral("P|A|19|%1|80|0|0|F|1|F|5S").arg(100 * n)};
        for (int i = 0; i < n; ++i) {
            auto t = [&](int row, int x, int y, int l, int w) {
                result << QStringLiteral("T||%1|P|0||X|%2|%3|1|1|%4|%5|F|0|F||").arg(row).arg(100 * i + x).arg(y).arg(l).arg(w);
            };
            t(1, 0, 0, 20, 80);
            t(2, 20, 0, 80, 30);
            t(3, 20, 30, 30, 50);
            t(4, 50, 30, 50, 20);
            t(i + 1, 50, 50, 20, 30);
            t(6, 70, 50, 30, 30);
        }
        return result;
    };
    GibenRefusal refusal;
    const QStringList fits = board(98);
    const QList<GibenFile> files = GibenFiles(fits, false, false, &refusal);
    EXPECT_FALSE(refusal.any());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].recutPlans.size(), 98);
    EXPECT_EQ(files[0].recutPlans.last().plan, 99);
    EXPECT_EQ(playFile(files, fits, false, false), QStringList());

    const QStringList tooMany = board(99);
    GibenFiles(tooMany, false, false, &refusal);
    EXPECT_EQ(refusal.tooManyRecuts, QStringList{"Schnittplan 1 (A): 99 Nachschnittpläne"});
    EXPECT_TRUE(refusal.wideNumbers.isEmpty());
    EXPECT_TRUE(refusal.notice().contains("Plannummer")) << refusal.notice().toStdString();
    EXPECT_FALSE(refusal.notice().contains("passt eine Anzahl"));
}

TEST_F(GibenFilesTest, NumbersKeepTheirFieldsOrNothingIsWritten)
{
    // A hundred plans of one material: the hundredth starts the next file,
    // so plan numbers keep two places.
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << QStringLiteral("P|A|19|2800|2070|4|0|F|1|F|5S") << QStringLiteral("T||1|P|0||A|0|0|1|1|600|300|F|0|F||");
    const QList<GibenFile> files = GibenFiles(many, false, false);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[1].suffix, "_1");
    EXPECT_EQ(files[0].lines[files[0].lines.size() - 3], "A              019991000012800020700");
    EXPECT_EQ(files[1].lines[0], "A              019011000012800020700");

    // Rows above 99 have no place in the two-place row field: the export
    // names them and writes nothing.
    const QStringList result{
        QStringLiteral("P|A|19|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("T||7|P|0||A|0|0|1|1|600|300|F|0|F||"),
        QStringLiteral("T||100|P|0||B|604|0|1|1|600|300|F|0|F||"),
        QStringLiteral("T||101|P|0||C|1208|0|1|1|600|300|F|0|F||"),
        QStringLiteral("T||140|P|0||D|1812|0|1|1|600|300|F|0|F||"),
    };
    GibenRefusal refusal;
    GibenFiles(result, false, false, &refusal);
    EXPECT_EQ(refusal.wideRows, (QList<int>{100, 101, 140}));
    testsupport::ProgramHome home;
    Order().OptimisationResult = result;
    BatchErrors.clear();
    OrderErrorFlag = false;
    EXPECT_FALSE(ExportGiben(home.file("auftrag.AC")));
    EXPECT_FALSE(QFile::exists(home.file("auftrag.AC")));
    EXPECT_TRUE(BatchErrors.contains("größer als 99: 100 bis 101, 140")) << BatchErrors.toStdString();
    Order().OptimisationResult.clear();
    BatchErrors.clear();
    OrderErrorFlag = false;
}

TEST_F(GibenFilesTest, EveryChangeOfMaterialStartsAFile)
{
    const QStringList result{
        QStringLiteral("P|A|19|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|1|600|300|F|2800|F||"),
        QStringLiteral("P|B|19,5|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|1|600|300|F|2800|F||"),
        QStringLiteral("P|A|19|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|1|600|300|F|2800|F||"),
        QStringLiteral("P|LEISTE|0|2500|0|4|0|F|1|F|5S"),
        QStringLiteral("T||2|P|0||A|0|0|3|1|800|0|F|0|F||"),
        QStringLiteral("P|A|19|2500|2070|4|0|F|2|F|5S"),
    };
    const QList<GibenFile> files = GibenFiles(result, false, false);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].suffix, "");
    EXPECT_EQ(files[1].suffix, "_1");
    EXPECT_EQ(files[2].suffix, "_2");
    EXPECT_EQ(files[1].lines[0], "B              020011000012800020700");
    // The bar plan changes neither the file nor the numbering; a plan without
    // blocks has its header only.
    EXPECT_EQ(files[2].lines.size(), 1 + 2 + 1);
    EXPECT_EQ(files[2].lines.last(), "A              019021000022500020700");
}

TEST_F(GibenFilesTest, ExportWritesEachFileBesideTheChosenOne)
{
    testsupport::ProgramHome home;
    Order().OptimisationResult = QStringList{
        QStringLiteral("P|A|19|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|1|600|300|F|2800|F||"),
        QStringLiteral("P|B|19|2800|2070|4|0|F|1|F|5S"),
    };
    ASSERT_TRUE(ExportGiben(home.file("auftrag.AC")));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files, QDir::Name), (QStringList{"auftrag.AC", "auftrag_1.AC"}));
    bool crlf = false;
    EXPECT_EQ(exporttest::fileLines(home.file("auftrag_1.AC"), &crlf), QStringList{"B              019011000012800020700"});
    EXPECT_TRUE(crlf);

    // Refused, each with its reason (no one to tell: error lines of the order).
    BatchErrors.clear();
    Order().OptimisationResult = QStringList{QStringLiteral("P|LEISTE|0|2500|0|4|0|F|1|F|5S")};
    EXPECT_FALSE(ExportGiben(home.file("bar.AC")));
    EXPECT_FALSE(QFile::exists(home.file("bar.AC")));
    Order().OptimisationResult.clear();
    EXPECT_FALSE(ExportGiben(home.file("none.AC")));
    EXPECT_EQ(BatchErrors.split("\r\n", Qt::SkipEmptyParts),
              (QStringList{"Der Auftrag enthält keinen Plattenplan: keine GIBEN-Datei geschrieben. ",
                           "Der Auftrag wurde noch nicht optimiert! "}));
}

// Rows stacked to a tenth short of the usable width leave slivers at the
// edge, offcuts of width 0: the file neither cuts them off nor writes a
// recut plan for the Z piece they would make (2240 x 0,1 holding no part).
// The rows of two parts side by side still get theirs.
TEST_F(GibenFilesTest, ASliverAtTheEdgeIsNoPieceAndGetsNoRecutPlan)
{
    const QStringList result = cutplay::sliverAtTheEdge().result;
    GibenRefusal refusal;
    const QList<GibenFile> files = GibenFiles(result, true, true, &refusal);
    EXPECT_FALSE(refusal.any());
    ASSERT_EQ(files.size(), 1);
    // Head, the full-length strip, the rest ripped and crossed: the block of
    // the two rows is Z cut into its rows, each recut; no Z cut of 0,1 mm.
    EXPECT_EQ(files[0].lines.mid(0, 8),
              (QStringList{header("01") + "1000012800020700", cut("2002800001"), cut("3010500001"),
                           cut("3001565601"), cut("4002240001"), cut("5000800001"), cut("5000756701"),
                           cut("4040555601")}));
    EXPECT_EQ(GibenRecutList(files, "a.AC"),
              (QStringList{"a.AC Plan 2 (2240 x 800 mm, 1 mal): Nachschnitt aus Plan 1 Satz 5",
                           QString::fromUtf8("a.AC Plan 3 (2240 x 756,7 mm, 1 mal): Nachschnitt aus Plan 1 Satz 6")}));
    for (const bool sawTakesTrims : {true, false})
        EXPECT_EQ(playFile(GibenFiles(result, sawTakesTrims, sawTakesTrims), result, sawTakesTrims, sawTakesTrims),
                  QStringList());
}
