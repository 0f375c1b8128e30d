// CPOUT saw programs: records worked out by hand, naming, the plan limit and
// the cut lists.

#include "tests/support/export/ExportTestSupport.h"
#include "tests/support/TestSupport.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "export/CpoutWriter.h"
#include "export/Services.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "foundation/LibFiles.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace cpout;

namespace {

// Names CPOUT.001, CPOUT.002, ... and keeps the texts.
class MemorySink : public CpoutSink {
public:
    // Returns no name once the counter passes lastNumber, which stands for a folder with no free
    // number. Below that, names are zero-padded to three digits.
    std::optional<QString> nextFileName(int counter) override
    {
        if (counter > lastNumber)
            return std::nullopt;
        return QStringLiteral("/tmp/x/CPOUT.%1").arg(counter, 3, 10, QLatin1Char('0'));
    }
    // Always succeeds and keeps name and text in call order.
    bool writeFile(const QString& name, const QString& text) override
    {
        files.append({name, text});
        return true;
    }
    // Appends " /" and the display seconds so tests can check how long a notice is shown, as the
    // "/20" below.
    void notice(const QString& text, int seconds) override { notices << text + QStringLiteral(" /") + QString::number(seconds); }
    QList<QPair<QString, QString>> files;
    QStringList notices;
    // 999 allows every three-digit name; setting it to 1 makes the second file fail to get a name.
    int lastNumber = 999;
};

// Splits on CR LF. The last piece must be empty, which proves the final line also ends with CR LF;
// it is then dropped.
QStringList lines(const QString& text)
{
    QStringList l = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(l.last(), QString()) << "the last line ends with CR LF";
    l.removeLast();
    return l;
}

// The name is used as a regular expression, so "INV1|PAT1" selects several record kinds. They are
// kept in file order.
QStringList records(const QString& text, const QString& name)
{
    return lines(text).filter(QRegularExpression(QLatin1Char('^') + name));
}

// Row 0 holds the headings, so T lines with row 1 or 2 read these rows. Row 1's comma in "Seite,
// links" becomes a blank in the file. Columns 7 and 9 give the edge texts, 22 and 23 the reference
// and the remark added to it.
CpoutInput input(const QStringList& result)
{
    CpoutInput in;
    in.result = result;
    // The order file's base name, without folder and extension, goes into HDR1.
    in.orderFile = QStringLiteral("C:\\Auftraege\\Meier.WOP");
    // Fixed time for HDR2's date and time fields.
    in.now = QDateTime(QDate(2026, 12, 12), QTime(14, 5, 9));
    // Row 0 the headings; row 1: identifier A1, 3 pieces, "Seite, links", front edge K1, back edge K2.
    QStringList row1(24);
    row1[1] = "A1";
    row1[2] = "3";
    row1[3] = "Seite, links";
    row1[7] = "K1";
    row1[9] = "K2";
    QStringList row2(24);
    row2[1] = "B2";
    row2[2] = "7";
    row2[22] = "REF-2";
    row2[23] = "Nut";
    in.rows = {QStringList(24), row1, row2};
    return in;
}

// A 2800 x 2070 board with kerf "4,4", written with a decimal comma, trims of 10 on four sides and
// a count of 2.
const QString P1 = QStringLiteral("P|SPAN19|19|2800|2070|4,4|10;10;10;10;|F|2|F|5S");

} // namespace

TEST(CpoutWriter, FormattersKeepTheirWidths)
{
    testsupport::ProgramHome home; // a comma as decimal separator changes nothing
    // Wider values are not cut: 123456 overflows width 5 whole, and CpoutZero pads after the sign
    // ("-01").
    EXPECT_EQ(CpoutInt(3, 5), "    3");
    EXPECT_EQ(CpoutInt(123456, 5), "123456");
    EXPECT_EQ(CpoutZero(7, 3), "007");
    EXPECT_EQ(CpoutZero(1234, 3), "1234");
    EXPECT_EQ(CpoutZero(-1, 2), "-01");
    // Commas become blanks, and the text is padded or cut to exactly the width.
    EXPECT_EQ(CpoutText("a,b", 5), "a b  ");
    EXPECT_EQ(CpoutText("abcdef", 3), "abc");
    EXPECT_EQ(CpoutNumber("%14.4f", 0), "        0.0000");
    EXPECT_EQ(CpoutNumber("%8.4f", 320 * One), "320.0000");
    // CpoutDim takes values scaled by One, as 20000 * One printing 20000.00 shows. The kerf 4.4
    // appears as 44000 and prints as 4.40, as in CTL2 below. Large values widen the field instead
    // of being cut.
    EXPECT_EQ(CpoutDim(44000), "     4.40");
    EXPECT_EQ(CpoutDim(20000 * One), "  20000.00");
    EXPECT_EQ(CpoutDim(123456 * One), "  123456.00");
}

// One 1000 x 500 block with strip flag "T" at (0, 0) on 2800 x 2070, the whole file by hand.
TEST(CpoutWriter, WholeFileOfOneBlock)
{
    testsupport::ProgramHome home;
    MemorySink sink;
    const CpoutRunResult r =
        RunCpoutExport(input({P1, "T||1|P|0||A1|0|0|1|1|1000|500|F|800|T||", "Z|0|N|N"}), sink);
    ASSERT_EQ(sink.files.size(), 1);
    EXPECT_EQ(r.createdFiles, "/tmp/x/CPOUT.001");
    // Each created file adds one "wurde erzeugt." line ending in CR LF.
    EXPECT_EQ(r.messages, "/tmp/x/CPOUT.001 wurde erzeugt.\r\n");
    // Blank fields of 8 and 16 characters, used for empty texts in PRT3 and INV3.
    const QString b8(8, ' '), b16(16, ' ');
    const QStringList expected{
        "HDR1,001,Meier" + QString(45, ' '),
        "HDR2,12.12.2026  ,14:05:09",
        "HDR3,000000,5.00,CP30,BOTH",
        "CTL1,M,M,Y,   1,0",
        "CTL2,     4.40,     4.40,  20000.00,     0.00,     0.00,     0.00",
        "CTL3,     4.40",
        "THK1,    19.00,    19.00",
        "STA1,     0,     0,     0",
        "STA2,      0.000,      0.000,      0.000",
        "INV1,*****,    2,320.0000,  2070.00,  2800.00,    10.00,    10.00,    10.00,    10.00",
        "INV2,SPAN19                  ,        0.0000,        0.0000,        0.0000",
        "INV3," + b16 + "," + b16 + ",0",
        "ORD1,    3,    3,   500.00,  1000.00, , ",
        "ORD2, 160.000,                        ," + b16,
        "ORD3, 1, 1",
        "PRT1,    3, 0,   500.00,  1000.00, 0,Seite  links            ,A1              ,#1              ," + b16,
        "PRT2,Seite  links            ,A1              ,#1              ,1               ",
        "PRT3,0101," + b8 + "," + b16 + "," + b8 + "," + b8 + ",K2              ," + b8 + "," + b8 + "," + b16 + "," +
            b8 + "," + b8 + ",K1              ," + b8,
        "PRT4,                ,*********,*********,*********,                        ,                    ",
        "PRT5,H, ,    0,    0",
        "PAT1,01,S,    2,    2",
        "PAT2,  8.630,        0.5000,        0.5000,        0.0000,    3709.440",
        "PAT3,    2,    2,    0,    2",
        "PAT4,      3.070,      1.800,      0.000",
        "PAT5,     0,     0,       0.000,       0.000",
        "BCUT",
        "CUT1,01,  1000.00,0,000",
        "CUT1,02,   500.00,1,001",
        "END"};
    // Compares the count first so a missing or extra record shows as one failure with the whole
    // file printed.
    const QStringList got = lines(sink.files[0].second);
    ASSERT_EQ(got.size(), expected.size()) << sink.files[0].second.toStdString();
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
}

// Each case runs one export and compares only the chosen record kinds, in file order.
TEST(CpoutWriter, BoardsPartsAndOffcuts)
{
    testsupport::ProgramHome home;
    struct Case {
        const char* what;
        QStringList result;
        QString record;
        QStringList expected;
    };
    // The cases cover the following. A board given wider than long writes the same sizes as an
    // upright one, with trims 1;2;3;4 written as 3, 1, 4, 2 and L in PAT1. An offcut counts only
    // if its identifier matches the plan's remnant identifier, here 5. Two blocks of grid row 2
    // make one part with the grid's 7 pieces. Series quantities multiply pieces per block by the
    // plan's boards: 2 x 1 x 2 = 4 and 3 x 2 x 2 + 1 = 13. A grained bar plan sets CTL1's third
    // flag to N and writes BCUT with no CUT1 or ORD1.
    const QList<Case> cases{
        {"a board wider than long: sides, trims (top, left, bottom, right) and the letter exchanged",
         {"P|SPAN19|19|2070|2800|4|1;2;3;4;|F|1|F|5S", "T||1|P|0||A|0|0|1|1|1000|500|F|0|T||"},
         "INV1|PAT1",
         {"INV1,*****,    1,320.0000,  2070.00,  2800.00,     3.00,     1.00,     4.00,     2.00", "PAT1,01,L,    1,    1"}},
        {"an unmatched offcut adds nothing, a matched one a part of its own",
         {"P|SPAN19|19|2800|2070|4|0|F|1|T|5|5S", "R|Rest|6|0|0|Rest||0|600|1|1|500|400|F|0|F|",
          "R|Rest|5|0|0|Rest||0|0|1|1|500|400|F|0|F|"},
         "PRT2|ORD1",
         {"ORD1,    1,    1,   400.00,   500.00, , ", "PRT2,R5                      ,REST            ,                ,5               "}},
        {"two blocks of one row share a part with the grid's quantity; remark and column 23",
         {P1, "T||2|P|0||B2|0|0|2|1|300|200|F|0|F||", "T||2|P|0||B2|0|300|1|1|200|300|T|0|F||"},
         "PRT1|ORD3",
         {"ORD3, 1, 1", "PRT1,    7, 0,   200.00,   300.00, 0,Teil 2; Nut             ,B2              ,REF-2           ,"
                        "                "}},
        {"a single piece as high as the board is freed by its strip cut, no cross cut follows",
         {P1, "T||1|P|0||A|0|0|1|1|1000|2070|F|0|T||"},
         "CUT1|PAT1",
         {"PAT1,01,S,    2,    2", "CUT1,01,  1000.00,1,001"}},
        {"series pieces: a part of each size, no row, its quantity the pieces over the plans' boards",
         {P1, "T||1|P|0||A|0|0|1|1|1000|500|F|0|F||", "S||0|S|0||SERIE|1004,4|0|3|2|300|200|F|0|F|",
          "S||0|S|0||SERIE|1004,4|408,8|2|1|180|120|T|0|F|", "P|SPAN19|19|2800|2070|4,4|10;10;10;10;|F|1|F|5S",
          "S||0|S|0||SERIE|0|0|1|1|300|200|F|0|F|"},
         "PRT1|PRT2",
         {"PRT1,    4, 0,   120.00,   180.00, 0,Serienteil              ,                ,                ,                ",
          "PRT2,Serienteil              ,                ,                ,0               ",
          "PRT1,   13, 1,   200.00,   300.00, 0,Serienteil              ,                ,                ,                ",
          "PRT2,Serienteil              ,                ,                ,0               ",
          "PRT1,    3, 2,   500.00,  1000.00, 0,Seite  links            ,A1              ,#1              ,                ",
          "PRT2,Seite  links            ,A1              ,#1              ,1               "}},
        {"a grained material and a bar plan: the bar writes a plate without blocks",
         {"P|LEISTE|19|2500|0|4|0|T|3|F|5S", "T||1|P|0||A|0|0|1|1|2500|0|F|0|F||"},
         "CTL1|PAT1|PAT2|INV1|BCUT|CUT1|ORD1",
         {"CTL1,M,M,N,   1,0", "INV1,*****,    3,320.0000,     0.00,  2500.00,     0.00,     0.00,     0.00,     0.00",
          "PAT1,01,L,    3,    3", "PAT2,  0.000,        0.0000,        0.0000,        0.0000,       0.000", "BCUT"}},
    };
    // A case failing on file count stops the test, since there would be no file to read.
    for (const Case& c : cases) {
        MemorySink sink;
        RunCpoutExport(input(c.result), sink);
        ASSERT_EQ(sink.files.size(), 1) << c.what;
        EXPECT_EQ(records(sink.files[0].second, c.record), c.expected) << c.what;
    }
}

// PAT1's last field is the cycle count for 7 boards of 19 mm. A height of 57 mm stacks three
// boards, so 7 take 3 cycles. 500 mm takes all seven in 1. Heights of 0 and 10 give one board per
// cycle, so 7 cycles.
TEST(CpoutWriter, CyclesFromTheCuttingHeight)
{
    testsupport::ProgramHome home;
    for (const auto& [height, cycles] : QList<QPair<int, QString>>{{0, "    7"}, {57, "    3"}, {10, "    7"}, {500, "    1"}}) {
        CpoutInput in = input({"P|SPAN19|19|2800|2070|4|0|F|7|F|5S", "T||1|P|0||A|0|0|1|1|1000|500|F|0|T||"});
        in.cuttingHeight = height;
        MemorySink sink;
        RunCpoutExport(in, sink);
        EXPECT_EQ(records(sink.files[0].second, "PAT1").value(0).right(5), cycles) << height;
    }
}

// Plans of one material share a file. A, B, A therefore gives two files, with both A plans in the
// first. Names after the first in createdFiles are shortened to their number.
TEST(CpoutWriter, MaterialsPlanLimitAndNumbers)
{
    testsupport::ProgramHome home;
    const QStringList result{"P|A|19|2800|2070|4|0|F|2|F|5S", "T||1|P|0||A|0|0|1|1|1000|500|F|0|T||",
                             "P|B|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|1|1000|500|F|0|T||",
                             "P|A|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|1|1000|500|F|0|T||"};
    MemorySink sink;
    CpoutRunResult r = RunCpoutExport(input(result), sink);
    ASSERT_EQ(sink.files.size(), 2);
    EXPECT_EQ(r.createdFiles, "/tmp/x/CPOUT.001;002");
    EXPECT_EQ(records(sink.files[0].second, "PAT1").size(), 2); // both plans of A in one file
    // The limit reached before the second plan line writes what was collected.
    CpoutInput limited = input(result);
    // With a limit of 2, the second A plan would be the third plan, so A's first file is written
    // early. The second A goes to a third file whose HDR1 carries 003.
    limited.planLimit = 2;
    MemorySink sink2;
    r = RunCpoutExport(limited, sink2);
    ASSERT_EQ(sink2.files.size(), 3);
    EXPECT_EQ(records(sink2.files[0].second, "INV2").value(0).left(6), "INV2,A");
    EXPECT_EQ(records(sink2.files[1].second, "INV2").value(0).left(6), "INV2,B");
    EXPECT_EQ(records(sink2.files[2].second, "INV2").value(0).left(6), "INV2,A");
    EXPECT_EQ(records(sink2.files[2].second, "HDR1").value(0).left(8), "HDR1,003");
    EXPECT_EQ(r.createdFiles, "/tmp/x/CPOUT.001;002;003");
    // No free number: the run stops, the files so far are named.
    MemorySink full;
    // The second name is refused, so the run stops after one file.
    full.lastNumber = 1;
    r = RunCpoutExport(input(result), full);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(full.files.size(), 1);
    // No kerf: the timed notice and nothing written.
    MemorySink kerf;
    // Kerf 0 in the P line: no file, a notice shown for 20 seconds, and no message list.
    r = RunCpoutExport(input({"P|A|19|2800|2070|0|0|F|2|F|5S", "T||1|P|0||A|0|0|1|1|1000|500|F|0|T||"}), kerf);
    EXPECT_TRUE(kerf.files.isEmpty());
    EXPECT_EQ(kerf.notices, QStringList{QString::fromUtf8("Bei A ist keine Schnittstärke eingetragen! /20")});
    EXPECT_FALSE(r.showMessages);
}

// Parts of one size sort by text, so the smaller 300 x 200 part of row 2 is written before the
// 1000 x 500 part of row 1. The cut that frees the larger part then names it as order 2.
TEST(CpoutWriter, PartsSortByTheirSizeTextAndCutsFollow)
{
    testsupport::ProgramHome home;
    // Three parts of one size: sorted as texts, so index 10 would come before 2; here 0, 1, 2 keep their
    // order, and a smaller part goes first.
    MemorySink sink;
    RunCpoutExport(input({P1, "T||1|P|0||A|0|0|1|1|1000|500|F|0|T||", "T||2|P|0||B|1004,4|0|1|1|300|200|F|0|T||"}), sink);
    const QStringList prt2 = records(sink.files[0].second, "PRT2");
    ASSERT_EQ(prt2.size(), 2);
    EXPECT_TRUE(prt2[0].endsWith("2               "));
    EXPECT_TRUE(prt2[1].endsWith("1               "));
    // The cut freeing the 1000 x 500 part names order 2.
    EXPECT_TRUE(records(sink.files[0].second, "CUT1").contains("CUT1,02,   500.00,1,002"));
}

TEST(CpoutWriter, DeepStaircaseMakesARecutPlate)
{
    testsupport::ProgramHome home;
    // Nested L shapes: each region holds the next block, so the levels climb past 99.
    QStringList result{"P|SPAN19|19|2800|2070|4,4|0|F|1|F|5S"};
    // Each step lays a horizontal block of height d and a vertical block of width d. The origin
    // then moves by d + k, where k is the kerf from the P line, and both arms shorten. 80 steps
    // nest regions deeper than one plate's cut levels allow.
    const double d = 10, k = 4.4;
    double x = 0, y = 0, V = 2700, H = 2000;
    // One decimal with a decimal comma, as the result lines write sizes.
    auto mm = [](double v) { return QString::number(v, 'f', 1).replace('.', ','); };
    for (int j = 0; j < 80; ++j) {
        result << QStringLiteral("T||1|P|0||A|%1|%2|1|1|%3|%4|F|0|T||").arg(mm(x), mm(y), mm(V), mm(d));
        result << QStringLiteral("T||2|P|0||B|%1|%2|1|1|%3|%4|F|0|F||").arg(mm(x), mm(y + d + k), mm(d), mm(H));
        x += d + k;
        y += d + k;
        V -= d + k;
        H -= d + k;
    }
    MemorySink sink;
    RunCpoutExport(input(result), sink);
    ASSERT_EQ(sink.files.size(), 1);
    const QString text = sink.files[0].second;
    // Recut plates follow the plate, each with a board size, a pattern and its cuts.
    const qsizetype plates = records(text, "PAT1").size();
    EXPECT_GE(plates, 2);
    EXPECT_EQ(records(text, "INV1").size(), plates);
    EXPECT_EQ(records(text, "BCUT").size(), plates);
    EXPECT_TRUE(records(text, "PAT1").value(1).startsWith("PAT1,02,"));
    const QStringList prt2 = records(text, "PRT2");
    ASSERT_FALSE(prt2.filter("NACHSCHNEIDEN").isEmpty()) << text.toStdString();
    // Every part has one order record, the recut parts marked NACHSCHNEIDEN included.
    EXPECT_EQ(records(text, "ORD1").size(), prt2.size());
    int maxLevel = 0;
    // The cut level is the two characters after "CUT1,".
    for (const QString& c : records(text, "CUT1"))
        maxLevel = std::max(maxLevel, c.mid(5, 2).toInt());
    EXPECT_LE(maxLevel, 98);
}

namespace {

// Two plans of materials A and B in the shared order, so a run makes two files. Created-file names
// and the result are global, so SetUp and TearDown clear them.
class CpoutCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program().HomeDirectory = home.path();
        Order().OptimisationResult = {"P|A|19|2800|2070|4|0|F|2|F|5S", "T||1|P|0||A|0|0|1|1|1000|500|F|0|T||",
                                      "P|B|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|1|1000|500|F|0|T||"};
        CreatedCpoutFiles().clear();
    }
    void TearDown() override
    {
        Order().OptimisationResult.clear();
        CreatedCpoutFiles().clear();
    }
    testsupport::ProgramHome home;
};

} // namespace

// With the CPOUT_Pfad setting, files go to that folder whatever file is chosen. The existing
// CPOUT.001 is kept and the run takes 002 and 003. With the last argument false, the made files
// are told in one dialog text.
TEST_F(CpoutCommandTest, TheCpoutFolderTakesTheFirstFreeNumbers)
{
    QDir(home.path()).mkdir("cp");
    ASSERT_TRUE(home.writeFile("cp/CPOUT.001", "alt"));
    settings::set("CPOUT_Pfad", home.file("cp"));
    // Fixes the clock, so HDR2 shows the date and time asserted below.
    const wallclock::ScopedFixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    WriteCpoutFiles(home.file("egal.001"), "Meier.WOP", false);
    // Cleared at once so the setting does not reach later tests.
    settings::set("CPOUT_Pfad", QString());
    EXPECT_EQ(CreatedCpoutFiles(), home.file("cp/CPOUT.002") + ";003");
    EXPECT_EQ(home.readFile("cp/CPOUT.001"), "alt");
    EXPECT_EQ(home.dialogs.seam->askedTexts(),
              QStringList{home.file("cp/CPOUT.002") + " wurde erzeugt.\r\n" + home.file("cp/CPOUT.003") + " wurde erzeugt.\r\n"});
    bool crlf = false;
    const QStringList lines = exporttest::fileLines(home.file("cp/CPOUT.003"), &crlf);
    EXPECT_TRUE(crlf);
    EXPECT_EQ(lines.first(), "HDR1,003,Meier" + QString(45, ' '));
    EXPECT_EQ(lines[1], "HDR2,02.01.2026  ,03:04:05");
    EXPECT_EQ(lines.last(), "END");
}

// The second material's file cannot be written: the folder keeps the old
// files whole and no CPOUT file is named as made.
TEST_F(CpoutCommandTest, AFileNotWrittenKeepsTheOldFilesWhole)
{
    QDir(home.path()).mkdir("Auftrag");
    const QStringList old{"CPOUT.001", "CPOUT.002", "CPOUT.003"};
    for (const QString& name : old)
        ASSERT_TRUE(home.writeFile("Auftrag/" + name, "alt"));
    OrderErrorFlag = false;
    BatchErrors.clear();
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith("/CPOUT.002"); });
    WriteCpoutFiles("Auftrag.001", "Meier.WOP", true);
    atomicfile::setWriteFault({});
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_TRUE(BatchErrors.contains("CPOUT.002")) << BatchErrors.toStdString();
    EXPECT_TRUE(CreatedCpoutFiles().isEmpty());
    EXPECT_EQ(QDir(home.file("Auftrag")).entryList(QDir::Files | QDir::Hidden, QDir::Name), old);
    for (const QString& name : old)
        EXPECT_EQ(home.readFile("Auftrag/" + name), "alt") << name.toStdString();
}

// The order's folder for the CPOUT files cannot be made: the export says so
// with the system's reason, not with the failure of the first file.
TEST_F(CpoutCommandTest, AnOrderFolderThatCannotBeMadeIsNamedWithItsReason)
{
    // Each case makes the order folder impossible to create. The error text must carry the system
    // reason, not the "No such file" a first file write would report.
    struct Case {
        const char* what;
        const char* target;
        const char* reason;
        bool readOnly;
    };
    const Case cases[] = {
        {"a file where a folder is", "datei/Auftrag.001", "Ein Teil des Pfades ist kein Verzeichnis", false},
        {"a read-only folder", "nurlesen/Auftrag.001", "Zugriff verweigert", true},
    };
    ASSERT_TRUE(home.writeFile("datei", "kein Ordner"));
    QDir(home.path()).mkdir("nurlesen");
    for (const Case& c : cases) {
        if (c.readOnly) {
            // A root user can write into a read-only folder, so that case would not fail.
            if (::geteuid() == 0)
                continue; // permissions do not stop the superuser
            QFile::setPermissions(home.file("nurlesen"), QFile::ReadOwner | QFile::ExeOwner);
        }
        OrderErrorFlag = false;
        BatchErrors.clear();
        WriteCpoutFiles(home.file(c.target), "Meier.WOP", true);
        EXPECT_TRUE(OrderErrorFlag) << c.what;
        EXPECT_TRUE(BatchErrors.contains("für die CPOUT-Dateien des Auftrags kann nicht angelegt werden: "
                                         + QString::fromUtf8(c.reason)))
            << c.what << ": " << BatchErrors.toStdString();
        EXPECT_FALSE(BatchErrors.contains("No such file")) << BatchErrors.toStdString();
        EXPECT_TRUE(CreatedCpoutFiles().isEmpty());
    }
    // Write permission is restored so the home folder can be removed afterwards.
    QFile::setPermissions(home.file("nurlesen"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Without the setting, the files go into a folder named like the chosen file without its
// extension. The run writes 001 and 002, removes old files up to the first gap (003), and keeps
// 005 beyond the gap. The quiet flag (true) asks no dialog.
TEST_F(CpoutCommandTest, WithoutCpoutFolderTheFilesGoBesideTheChosenFile)
{
    QDir(home.path()).mkdir("Auftrag");
    for (const char* old : {"Auftrag/CPOUT.001", "Auftrag/CPOUT.002", "Auftrag/CPOUT.003", "Auftrag/CPOUT.005"})
        ASSERT_TRUE(home.writeFile(old, "alt"));
    WriteCpoutFiles("Auftrag.001", "Meier.WOP", true); // a relative name: in the home folder
    EXPECT_EQ(CreatedCpoutFiles(), JoinPath(home.file("Auftrag"), "CPOUT.001") + ";002");
    EXPECT_TRUE(home.dialogs.seam->askedTexts().isEmpty()); // quiet
    EXPECT_TRUE(home.readFile("Auftrag/CPOUT.001").startsWith("HDR1,001"));
    EXPECT_TRUE(home.readFile("Auftrag/CPOUT.002").startsWith("HDR1,002"));
    EXPECT_FALSE(QFile::exists(home.file("Auftrag/CPOUT.003")));     // cleared up to the first gap
    EXPECT_EQ(home.readFile("Auftrag/CPOUT.005"), "alt");            // beyond it: kept

    // Not optimised: nothing is written, and the files of the last run that
    // stay for the saw are named.
    Order().OptimisationResult.clear();
    BatchErrors.clear();
    // With no result, the old files that stay (001, 002, 005) are listed with their dates in the
    // order's error text, since scripted dialogs cannot be asked.
    WriteCpoutFiles("Auftrag.001", "Meier.WOP", true);
    // No one to tell (scripted dialogs): the refusal is an error line of the order.
    EXPECT_TRUE(home.dialogs.seam->askedTexts().isEmpty());
    const QString told = BatchErrors;
    EXPECT_TRUE(told.startsWith("Auftrag noch nicht optimiert Diese älteren Dateien bleiben unverändert liegen:"))
        << told.toStdString();
    for (const char* name : {"CPOUT.001", "CPOUT.002", "CPOUT.005"})
        EXPECT_TRUE(told.contains(JoinPath(home.file("Auftrag"), name) + " vom ")) << told.toStdString();
}
