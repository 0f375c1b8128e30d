// Grid parts list: board numbers, groups and their totals, a page per group,
// and the list shown whatever the output.

#include "platform/Process.h"
#include "reports/GridPartsList.h"
#include "tests/reports/ListDocFixture.h"

#include <QThread>

namespace {

// Fixture shared by both tests: two FOLIE order rows (K1 and K2) and an optimisation result that
// each test reads. TearDown clears the edition code and restores the "xdg-open" opener because
// both are process-wide and the page test replaces the opener.
class GridPartsListTest : public ListDocTest {
protected:
    void SetUp() override
    {
        ListDocTest::SetUp();
        openTables();
        // The edition code prefixes every board number, which is why the expected numbers read
        // "AO-1", "AO-2" and so on.
        MainSettings().EditionCode = QStringLiteral("AO");
        row({{1, "K1"}, {2, "10"}, {3, "Auftrag1"}, {4, "FOLIE"}, {5, "500"}, {6, "300"}});
        row({{1, "K2"}, {2, "10"}, {3, "Auftrag2"}, {4, "FOLIE"}, {5, "400"}, {6, "200"}});
        // GLAS: board 1. FOLIE "-6": 3 boards 4000 long (numbers 2 to 4), 3
        // boards 3000 long with two blocks (5 to 7), remnant 17 and the cross
        // remnant 18.
        Plan a{"FOLIE", 4000, 1520};
        a.count = 3;
        Plan b{"FOLIE", 3000, 1520};
        b.count = 3;
        Plan r{"FOLIE", 1200, 1520};
        r.remnant = true;
        r.remnantId = "17";
        Plan q{"FOLIE-QUER", 1520, 900};
        q.remnant = true;
        q.remnantId = "18";
        const QString one = block(Block{1, 0, 0, 2, 3, 500, 300});
        // Each plan line is followed by its blocks. Plan b alone gets a second block for row 2
        // (Auftrag2), so every cut of b lists two rows. The GLAS plan comes first and takes board
        // number 1.
        Order().OptimisationResult = {plan(Plan{"GLAS", 2000, 1000}), one, plan(a), one, plan(b), one,
                                      block(Block{2, 0, 400, 1, 1, 400, 200}), plan(r), one, plan(q), one};
    }
    void TearDown() override
    {
        MainSettings().EditionCode.clear();
        platform::setDocumentOpener(QStringLiteral("xdg-open"));
        ListDocTest::TearDown();
    }
};

TEST_F(GridPartsListTest, BoardsInGroupsOfMaterialAndSize)
{
    const TGridPartsRows rows = BuildGridPartsRows(1);
    // 8 = 3 boards of plan a + 3 of plan b + remnant 17 + cross remnant 18.
    EXPECT_EQ(rows.Count6, 8);
    EXPECT_EQ(rows.Count7, 0);
    ASSERT_EQ(rows.Groups.size(), 2);
    EXPECT_EQ(rows.Groups[0], (QList<QStringList>{{"GLAS", "2000", "AO-1", "Auftrag1 / K1", "500 x 300", "6"},
                                                  {"Gesamt: 2,00m", "", "", "", "", ""}}));
    const QList<QStringList>& folie = rows.Groups[1];
    // 3 rows for the cuts of a, 6 for b (three cuts of two blocks each), one each for remnants 17
    // and 18, and one totals row.
    ASSERT_EQ(folie.size(), 3 + 6 + 1 + 1 + 1);
    EXPECT_EQ(folie[0].mid(0, 3), (QStringList{"FOLIE-6", "4000", "AO-2"}));
    QStringList numbers;
    // Rows 3 to 8 are plan b's cuts. Only the first block row of each cut carries the board
    // number; its second row leaves that cell empty.
    for (int i = 3; i < 9; ++i)
        numbers << folie[i][2];
    EXPECT_EQ(numbers, (QStringList{"AO-5", "", "AO-6", "", "AO-7", ""})) << "each cut repeats its blocks";
    EXPECT_EQ(folie[4][3], "Auftrag2 / K2");
    EXPECT_EQ(folie[9][2], "R17");
    EXPECT_EQ(folie[10].mid(1, 2), (QStringList{"900", "QR18"}));
    // 3 x 4 m + 3 x 3 m + 1.2 m + 0.9 m = 12 + 9 + 2.1 = 23.10 m.
    EXPECT_EQ(folie[11][0], "Gesamt: 23,10m") << "3 x 4 m + 3 x 3 m + 1,2 m + 0,9 m";

    // By size class only: no totals row between the boards without class and
    // the "-6" boards; the one totals row shows both.
    const TGridPartsRows bySize = BuildGridPartsRows(2);
    ASSERT_EQ(bySize.Groups.size(), 1);
    EXPECT_EQ(bySize.Groups[0].last().mid(0, 2), (QStringList{"Gesamt-6: 23,10m", "Gesamt-7: 2,00m"}));
}

TEST_F(GridPartsListTest, EachGroupOnItsOwnPageAndAlwaysShown)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdfinfo"));
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    const QString opened = home.file("opened.txt");
    home.writeFile("opener.sh", "#!/bin/sh\necho \"$1\" >> \"" + opened.toUtf8() + "\"\n");
    QFile::setPermissions(home.file("opener.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform::setDocumentOpener(home.file("opener.sh"));
    // The PDF output is switched off here, yet the list must still be handed to the opener script
    // checked below.
    MainSettings().PDF = false; // the list comes all the same

    PrintDocumentByCode(QStringLiteral("$"), 11);
    const QString file = pdf + QStringLiteral("/Meier_RasterlisteReport.PDF");
    ASSERT_TRUE(QFile::exists(file)) << QDir(pdf).entryList().join(' ').toStdString();
    EXPECT_TRUE(demodocs::qpdfClean(file));
    const QString info = testsupport::runTool(QStringLiteral("pdfinfo"), {file}).output;
    // Two pages, one for the GLAS group and one for the FOLIE group.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\n"))) << info.toStdString();
    const QStringList lines = demodocs::pdfText(file).split('\n');
    EXPECT_GE(lineOf(lines, "Anz. -6: 8 Stück"), 0) << dump(lines);
    EXPECT_GE(lineOf(lines, "^\\s*FOLIE-6\\s+3000\\s+AO-5\\s+Auftrag1 / K1\\s+500 x 300\\s+6\\s*$"), 0) << dump(lines);
    EXPECT_GE(lineOf(lines, "Folien-Art\\s+Vorlage\\s+TafelNr"), 0) << dump(lines);
    // The table's heading stands on both pages, also on the one the second
    // group began.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("Folien-Art\\s+Vorlage\\s+TafelNr"))).size(), 2)
        << dump(lines);
    // The opener runs as its own process, so its log file may appear late; polls for up to 50 x 20
    // ms = 1 s before checking it.
    for (int i = 0; i < 50 && !QFile::exists(opened); ++i)
        QThread::msleep(20);
    EXPECT_TRUE(home.readFile("opened.txt").contains("Meier_RasterlisteReport.PDF"));
}

} // namespace
