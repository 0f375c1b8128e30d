// The Schelling saw file: fixed records per part row, OEM code page.

#include "tests/support/OutsideTools.h"
#include "tests/support/TestSupport.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "export/MachineExport.h"
#include "export/SchellingFile.h"
#include "platform/Clock.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// The order grid, header, barcode fields and export folder are shared across tests. TearDown
// resets each of them, so one test's rows and settings cannot leak into the next.
class SchellingFileTest : public ::testing::Test {
protected:
    void SetUp() override { MachineExportWorkingFolder() = home.path(); }
    void TearDown() override
    {
        Order().SG_Quorix.SetRowCount(1);
        Order().Header.set(QStringLiteral("Kunde"), QString());
        MainSettings().BarcodeFields.clear();
        MachineExportWorkingFolder().clear();
    }
    // Grows the grid when row r is past its end. Cells that are not named keep whatever they held.
    void row(int r, std::initializer_list<std::pair<int, const char*>> cells)
    {
        OrderGrid& g = Order().SG_Quorix;
        if (g.RowCount() <= r)
            g.SetRowCount(r + 1);
        for (const auto& [column, text] : cells)
            g.SetCell(column, r, QString::fromUtf8(text));
    }
    testsupport::ProgramHome home;
};

} // namespace

// A number field is a width for the whole part, a point and the decimals. A comma decimal becomes
// a point and an empty text becomes 0, so "600", 6, 3 gives ten characters, "   600.000".
TEST_F(SchellingFileTest, FieldWriters)
{
    EXPECT_EQ(SchellingNum("600", 6, 3), "   600.000");
    EXPECT_EQ(SchellingNum("562,5", 6, 3), "   562.500");
    EXPECT_EQ(SchellingNum("", 4, 0), "   0");
    EXPECT_EQ(SchellingNum("19", 3, 3), " 19.000");
    // The directory is dropped and the extension becomes .SCH. Umlauts become their capital base
    // letter and ß becomes S, so Küche gives KUche.
    EXPECT_EQ(SchellingFileName(QString::fromUtf8("/tmp/x/Küche.SCH")), "KUche.SCH");
    EXPECT_EQ(SchellingFileName(QString::fromUtf8("Größe Ärger öde.txt")), "GrOSe Arger Ode.SCH");
    row(1, {{ColKanteVorne, "12 5"}, {ColKanteHinten, "7"}});
    EXPECT_EQ(SchellingBarcode(1, {"07 08"}), "00120005");
    // Both calls begin with the same eight digits, so later field specs are appended after the
    // text of the first.
    EXPECT_EQ(SchellingBarcode(1, {"07 08", "", "09 06"}), "00120005000700");
}

TEST_F(SchellingFileTest, FileOfTheOrderGrid)
{
    SKIP_WITHOUT_TOOL("iconv");
    // The fixed clock keeps the dates in the header record at 05 03 26. iconv is needed to read
    // the CP850 file back as UTF-8.
    wallclock::ScopedFixedClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    Order().Header.set(QStringLiteral("Kunde"), QStringLiteral("Meier"));
    MainSettings().BarcodeFields = QStringList{"07 08"};
    row(1, {{ColKennung, "Seite"}, {ColMenge, "2"}, {ColBemerkung, "Korpus"}, {ColMaterial, "Spanplatte/19"},
            {ColLaenge, "600"}, {ColBreite, "400"}, {ColKanteVorne, "12 5"}, {ColKanteHinten, "PVC"},
            {ColBelagOben, "CPL"}});
    // With quantity 0 this row writes no records. Neither does row 4, which has no sizes, as the
    // expected lines show.
    row(2, {{ColKennung, "Tür"}, {ColMenge, "0"}, {ColMaterial, "MDF"}, {ColLaenge, "600"}, {ColBreite, "400"}});
    // An assembly row: decimals in quantity and size are kept.
    row(3, {{ColKennung, "Boden"}, {ColMenge, "2,0"}, {ColBemerkung, "Küche"}, {ColMaterial, "MDF"},
            {ColLaenge, "562,5"}, {ColBreite, "300"}, {ColBelagUnten, "Furnier"}});
    row(4, {{ColKennung, "Griff"}, {ColMenge, "4"}, {ColMaterial, "GRIFF"}});

    // A manual export names the file from the given path, so only KUche.SCH appears in the folder.
    ASSERT_TRUE(ExportSchelling(home.file(QString::fromUtf8("Küche.SCH")), false));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{"KUche.SCH"});
    const QByteArray bytes = home.readFile("KUche.SCH");
    // This checks the raw bytes, because the file is written in code page 850 and not UTF-8.
    EXPECT_TRUE(bytes.contains("I K\x81" "che ")); // ü in code page 850
    const testsupport::ToolResult r = testsupport::runTool("iconv", {"-f", "CP850", "-t", "UTF-8", home.file("KUche.SCH")});
    // Records end in CRLF, so the last element after splitting is empty.
    const QStringList written = r.output.split("\r\n");
    const QStringList expected{
                  "I Küche                Meier                05 03 26 05 03 26 0 0",
                  "T    1      2 Spanplatte        19.000 Korpus                      600.000    400.000    600.000    "
                  "400.000 X 9 9 0  0      0   0      0   0 1 1 Seite                   00120005                       "
                  "         ",
                  "Z    1      0.000      0.000      0.000      0.000 0 0 Korpus                                    12 "
                  "5                 PVC                                                                    ",
                  "O    1 CPL                0.000                       0.000      0.000 0",
                  "T    3      2 MDF                0.000 Küche                       562.500    300.000    562.500    "
                  "300.000 X 9 9 0  0      0   0      0   0 1 3 Boden                   00000000                       "
                  "         ",
                  "Z    3      0.000      0.000      0.000      0.000 0 0 Küche                                        "
                  "                                                                                         ",
                  "U    3 Furnier            0.000                       0.000      0.000 0",
                  "",
    };
    ASSERT_EQ(written.size(), expected.size());
    for (qsizetype i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i].toStdString(), expected[i].toStdString());
    // A manual export shows one message with the file path and a closing text.
    EXPECT_EQ(home.dialogs.seam->askedTexts().value(0),
              home.file("KUche.SCH") + QString::fromUtf8("\r\nExport für Schelling beendet"));

    // Automatic: no message.
    ASSERT_TRUE(ExportSchelling(QStringLiteral("auto.txt"), true));
    EXPECT_TRUE(QFile::exists(home.file("auto.SCH")));
    EXPECT_EQ(home.dialogs.seam->askedTexts().size(), 1);
}
