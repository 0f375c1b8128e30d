// Laser cut files: one file per physical board in the working folder.

#include "tests/support/export/ExportTestSupport.h"
#include "tests/support/TestSupport.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "export/LaserCutFiles.h"
#include "export/MachineExport.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

class LaserCutFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MachineExportWorkingFolder() = home.path();
        MainSettings().LaserDateiExtension = QStringLiteral(".LCF");
        OrderGrid& g = Order().SG_Quorix;
        g.SetRowCount(3);
        g.SetCell(ColKennung, 1, QStringLiteral("Boden"));
        g.SetCell(ColBemerkung, 1, QStringLiteral("Korpus 1"));
        g.SetCell(ColKennung, 2, QStringLiteral("Seite"));
        g.SetCell(ColBemerkung, 2, QStringLiteral("Korpus 2"));
    }
    void TearDown() override
    {
        Order().OptimisationResult.clear();
        Order().SG_Quorix.SetRowCount(1);
        MachineExportWorkingFolder().clear();
    }
    QStringList files() const { return QDir(home.path()).entryList(QDir::Files, QDir::Name); }
    testsupport::ProgramHome home;
};

} // namespace

TEST_F(LaserCutFilesTest, BlockIsWrittenColumnByColumnFromTheOuterEdges)
{
    TPlattenDaten board;
    board.Material = QStringLiteral("SPAN19");
    board.Length = 2800;
    board.Width = 2070;
    board.Kerf = 4;
    board.Parts << TTeile{QStringLiteral("Korpus"), QStringLiteral("Boden"), false, 500, 300, 10, 10, 2, 3};
    EXPECT_EQ(LaserCutLines(board, QStringLiteral("1")),
              (QStringList{R"("SPAN19","1","2070","2800","6","","","","","")", "6", "4,Korpus,Boden,10,10,500,300",
                           "4,Korpus,Boden,10,314,500,300", "4,Korpus,Boden,10,618,500,300",
                           "4,Korpus,Boden,514,10,500,300", "4,Korpus,Boden,514,314,500,300",
                           "4,Korpus,Boden,514,618,500,300"}));
    // A cross board writes y before x and the width before the length.
    board.Cross = true;
    board.Parts[0].Across = 1;
    board.Parts[0].Down = 1;
    board.Parts[0].X = 10.5;
    board.Parts[0].Y = 20.4;
    EXPECT_EQ(LaserCutLines(board, QStringLiteral("1")).last(), "4,Korpus,Boden,20,11,300,500");
}

TEST_F(LaserCutFilesTest, OneFilePerBoardNamedByItsNumber)
{
    Order().OptimisationResult = QStringList{
        QStringLiteral("P|SPAN19|19|2800|2070|4|10;10;10;10|F|2|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|2|3|500|300|F|1000|F||"),
        QStringLiteral("R|Rest|0||0|Rest||1010|0|1|1|1770|2050|F|0|F|"),
        QStringLiteral("P|SPAN19-QUER|19|2070|2800|4|0|F|1|F|5S"),
        QStringLiteral("T||2|P|0||A|100|0|1|1|700|400|T|1000|F||"),
        QStringLiteral("P|LEISTE|0|2500|0|4|0|F|1|F|5S"),
        QStringLiteral("T||2|P|0||A|0|0|3|1|800|0|F|0|F||"),
    };
    ASSERT_TRUE(ExportLaserCut(home.file("ignored.LCF")));
    // Key 1: LEISTE, then SPAN19 (the -QUER board is also SPAN19 now, 2800
    // long like the stock board, and comes after it in result order).
    EXPECT_EQ(files(), (QStringList{"1.LCF", "2.LCF", "3.LCF", "4.LCF"}));
    bool crlf = false;
    const QStringList bar = exporttest::fileLines(home.file("1.LCF"), &crlf);
    EXPECT_TRUE(crlf);
    EXPECT_EQ(bar, (QStringList{R"("LEISTE","1","0","2500","0","","","","","")", "0"}));
    const QStringList second = exporttest::fileLines(home.file("2.LCF"));
    const QStringList third = exporttest::fileLines(home.file("3.LCF"));
    ASSERT_EQ(second.size(), 2 + 7);
    EXPECT_EQ(second[0], R"("SPAN19","2","2070","2800","7","","","","","")");
    EXPECT_EQ(second[2], "4,Korpus 1,Boden,10,10,500,300");
    EXPECT_EQ(second[8], "4,0000001,0,1020,10,1770,2050");
    EXPECT_EQ(third[0], R"("SPAN19","3","2070","2800","7","","","","","")");
    EXPECT_EQ(second.mid(1), third.mid(1));
    EXPECT_EQ(exporttest::fileLines(home.file("4.LCF")),
              (QStringList{R"("SPAN19","4","2070","2800","1","","","","","")", "1",
                           "4,Korpus 2,Seite,0,100,700,400"}));
}

TEST_F(LaserCutFilesTest, RemnantBoardsAreNamedByIdentifierAndNeverOverwriteEachOther)
{
    MainSettings().LaserDateiExtension = QStringLiteral(".TXT");
    Order().OptimisationResult = QStringList{
        QStringLiteral("P|SPAN19|19|1200|600|4|0|F|2|T|12|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|1|500|300|F|1000|F||"),
        QStringLiteral("P|SPAN19|19|1000|600|4|0|F|1|T|13|5S"),
        QStringLiteral("T||2|P|0||A|0|0|1|1|500|300|F|1000|F||"),
    };
    ASSERT_TRUE(ExportLaserCut(QString()));
    EXPECT_EQ(files(), (QStringList{"R12.TXT", "R13.TXT", "R13_1.TXT"}));
    EXPECT_EQ(exporttest::fileLines(home.file("R12.TXT")).first(), R"("SPAN19","R12","600","1200","1","","","","","")");
    EXPECT_EQ(exporttest::fileLines(home.file("R13_1.TXT")).first(),
              R"("SPAN19","R13_1","600","1000","1","","","","","")");
    ASSERT_FALSE(home.dialogs.seam->askedTexts().isEmpty());
    EXPECT_TRUE(home.dialogs.seam->askedTexts().last().contains("R13.TXT -> R13_1.TXT"));
}

TEST_F(LaserCutFilesTest, NothingOptimisedWritesNothing)
{
    BatchErrors.clear();
    EXPECT_FALSE(ExportLaserCut(QString()));
    EXPECT_TRUE(files().isEmpty());
    // No one to tell (scripted dialogs): the refusal is an error line of the order.
    EXPECT_EQ(BatchErrors, "Der Auftrag wurde noch nicht optimiert! \r\n");
}

TEST_F(LaserCutFilesTest, AFileThatCannotBeWrittenEndsTheExport)
{
    Order().OptimisationResult = QStringList{
        QStringLiteral("P|SPAN19|19|2800|2070|4|0|F|3|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|1|500|300|F|1000|F||"),
    };
    ASSERT_TRUE(home.writeFile("2.LCF", "old"));
    OrderErrorFlag = false;
    BatchErrors.clear();
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith("/2.LCF"); });
    EXPECT_FALSE(ExportLaserCut(QString()));
    atomicfile::setWriteFault({});
    // The boards' files are one set: none is put in place, the old second
    // one is untouched.
    EXPECT_EQ(files(), (QStringList{"2.LCF"}));
    EXPECT_EQ(home.readFile("2.LCF"), "old");
    // No one to answer: the error goes to the order's error lines.
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_TRUE(BatchErrors.contains("Fehler beim Speichern der Datei ")) << BatchErrors.toStdString();
    // The reason once, in German: the system's own words would only repeat it.
    EXPECT_TRUE(BatchErrors.contains("/2.LCF Kein Speicherplatz mehr auf dem Gerät")) << BatchErrors.toStdString();
    EXPECT_EQ(BatchErrors.count("Kein Speicherplatz"), 1) << BatchErrors.toStdString();
    EXPECT_FALSE(BatchErrors.contains("Error")) << BatchErrors.toStdString();
}

// A disk that fills up during the export is named as full, whether it
// takes nothing more or only part of a file, with the system's error of the
// write, not one met while cleaning up after it.
TEST_F(LaserCutFilesTest, AFullDiskIsNamed)
{
    testsupport::SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    MachineExportWorkingFolder() = disk.path();
    Order().OptimisationResult = QStringList{
        QStringLiteral("P|SPAN19|19|2800|2070|4|0|F|3|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|40|30|50|50|F|1000|F||"), // a file larger than the room left
    };
    ASSERT_TRUE(atomicfile::writeBytes(disk.file("1.LCF"), "old"));
    for (const int room : {0, 4096}) {
        ASSERT_TRUE(disk.fill());
        QFile filler(disk.file(".filler"));
        ASSERT_TRUE(filler.resize(filler.size() - room));
        OrderErrorFlag = false;
        BatchErrors.clear();
        EXPECT_FALSE(ExportLaserCut(QString()));
        disk.unfill();
        EXPECT_TRUE(OrderErrorFlag);
        EXPECT_TRUE(BatchErrors.contains(" Kein Speicherplatz mehr auf dem Gerät")) << room << ": " << BatchErrors.toStdString();
        EXPECT_FALSE(BatchErrors.contains("Error")) << room << ": " << BatchErrors.toStdString();
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"1.LCF"}) << room;
    }
}
