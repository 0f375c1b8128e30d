// GIBEN saw files: fixed-width header and cut records per board plan.

#include "tests/export/ExportTestSupport.h"
#include "tests/support/TestSupport.h"

#include "app/OrderModel.h"
#include "export/GibenFiles.h"
#include "foundation/Settings.h"

#include <QDir>
#include <gtest/gtest.h>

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

TEST_F(GibenFilesTest, RowBlocksWithoutStripBlockStartWithAFullLengthHeadCut)
{
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|10;10;10;10|F|1|F|5S"),
        QStringLiteral("T||7|P|0||A|0|0|2|1|500|300|F|2800|F||"),
        QStringLiteral("T||8|P|0||B|0|304|2|1|500|300|F|2800|F||"),
    };
    // Trims ticked, but a list of four trims reads as no trim.
    const QList<GibenFile> files = GibenFiles(result, true, true);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].suffix, "");
    EXPECT_EQ(files[0].lines, (QStringList{header("01") + "1000012800020700", cut("2002800001"),
                                           cut("3000300001"), cut("4070500002"), cut("3000300001"),
                                           cut("4080500002")}));
    for (const QString& line : files[0].lines)
        EXPECT_EQ(line.size(), line == files[0].lines[0] ? 36 : 30) << line.toStdString();
}

TEST_F(GibenFilesTest, StripBlockOnTheUsableWidthThenTheRest)
{
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|10|F|3|F|5S"),
        QStringLiteral("T||4|P|0||S|0|0|1|3|400|600|F|2060|T||"),
        QStringLiteral("T||5|P|0||R|404|0|2|1|700|500|F|2386|F||"),
    };
    EXPECT_EQ(GibenFiles(result, true, true)[0].lines,
              (QStringList{header("01") + "1000032800020700", cut("2000400001"), cut("3000600003"),
                           cut("4040400001"), cut("2001404001"), cut("3000500001"), cut("4050700002")}));
    // Without the trims the strip size is not the usable width: no strip block.
    EXPECT_EQ(GibenFiles(result, false, false)[0].lines.value(1), cut("2002800001"));
}

TEST_F(GibenFilesTest, EqualRunsInTheRemainingCutsShareOneCrossCut)
{
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("T||1|P|0||A|0|0|1|2|600|300|F|2800|F||"),
        QStringLiteral("T||2|P|0||B|604|0|1|2|600|300|F|1200|F||"),
        QStringLiteral("T||3|P|0||C|1208|0|1|2|600|300|F|1200|F||"),
    };
    EXPECT_EQ(GibenFiles(result, false, false)[0].lines,
              (QStringList{header("01") + "1000012800020700", cut("2002800001"), cut("3000604001"),
                           cut("4000600001"), cut("5010300002"), cut("4000600001"), cut("5020300002"),
                           cut("5030300002")}));
}

TEST_F(GibenFilesTest, PositionsComputedFromDecimalsStillMeet)
{
    // x of the second rip block is 0.0004 mm off the strip's left edge: the
    // block is still cut, not lost.
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|0|F|1|F|5S"),
        QStringLiteral("T||1|P|0||A|0,0004|0|1|1|600|300|F|2800|F||"),
    };
    const QStringList lines = GibenFiles(result, false, false)[0].lines;
    EXPECT_EQ(lines.size(), 1 + 3) << lines.join("\n").toStdString();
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
    EXPECT_EQ(files[2].lines.size(), 1 + 3 + 1);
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

    Order().OptimisationResult = QStringList{QStringLiteral("P|LEISTE|0|2500|0|4|0|F|1|F|5S")};
    EXPECT_FALSE(ExportGiben(home.file("bar.AC")));
    EXPECT_FALSE(QFile::exists(home.file("bar.AC")));
    Order().OptimisationResult.clear();
    EXPECT_FALSE(ExportGiben(home.file("none.AC")));
    EXPECT_EQ(home.dialogs.seam->askedTexts().size(), 2);
    EXPECT_EQ(home.dialogs.seam->askedTexts().last(), "Der Auftrag wurde noch nicht optimiert!");
}
