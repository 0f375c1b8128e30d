// Separated order files: AO/TP and interiorcad (appended after the order's
// rows), DYNALOG with its accessory file and as a project folder, OSD parts
// with their position counts, and Palette CAD.

#include "workspace/FrameState.h"
#include "masterdata/ImportForm.h"
#include "masterdata/SeparatedImport.h"
#include "platform/Registry.h"
#include "tests/masterdata/ForeignImportFixture.h"

namespace {

using foreignfixture::ForeignImportTest;

// The only addition to the shared fixture is a helper that puts one row into the order.
class SeparatedImportTest : public ForeignImportTest {
protected:
    // One row already in the order.
    void existingRow()
    {
        // Row count 2 holds one data row at index 1, so every import after this appends behind it.
        Order().SG_Quorix.SetRowCount(2);
        Order().SG_Quorix.SetCells(ColKennung, 1, QStringLiteral("alt"));
        Order().SG_Quorix.SetCells(ColMaterial, 1, QStringLiteral("SP19"));
    }
};

} // namespace

TEST_F(SeparatedImportTest, AoTpAppendsWithJoinedMaterial)
{
    existingRow();
    // The first line is a header. Material and "Zus" are joined with "-" when "Zus" is not empty,
    // and a record may leave out its trailing empty field.
    const QString file = writeAnsi(QStringLiteral("AOTP.CSV"), {QStringLiteral("Bem;Kennung;Anzahl;Mat;Zus;B;L;x"),
                                                               QStringLiteral("Seite;S1;2;SPAN19;W980;560;720;"),
                                                               QStringLiteral("Boden;B1;1;SP19;;300;500")});
    // The quantity 2, multiplied by the factor 2, gives 4 in the first imported row.
    ImportQuantityFactor() = 2;
    runImport(QStringLiteral("AO/TP-Files"), file);
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("alt"));
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("SPAN19-W980"));
    EXPECT_EQ(cell(ColMaterial, 3), QStringLiteral("SP19"));
    EXPECT_EQ(cell(ColMenge, 2), QStringLiteral("4"));
    EXPECT_EQ(cell(ColNichtOptimieren, 3), QStringLiteral("N"));
    // With no attended seam, the missing board is reported in BatchErrors instead of being asked
    // about.
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Platte \"SPAN19-W980\" nicht vorhanden!")));
    expectDump(QStringLiteral("aotp"));
}

TEST_F(SeparatedImportTest, InteriorcadProposesTheLastEdgeThickness)
{
    testsupport::AttendedSeam person;
    existingRow();
    // Fields 0 to 5 hold quantity, sizes, material, text and remark. Fields 6 to 13 pair four edge
    // names with thicknesses. Fields 17 to 25 go to their own columns: 17 to column 18, 20 to the
    // rule column and 25 to the spacing column.
    QStringList f(26);
    f[0] = "2"; f[1] = "720"; f[2] = "560"; f[3] = "SP19"; f[4] = "Text"; f[5] = "Seite";
    f[6] = "NeuK"; f[7] = "0,5"; f[8] = "B"; f[9] = ""; f[10] = "C"; f[11] = "2"; f[12] = "D"; f[13] = "0";
    f[14] = "O"; f[15] = "U"; f[17] = "t18"; f[18] = "t20"; f[19] = "t21"; f[20] = "t27"; f[21] = "t28";
    f[22] = "t22"; f[25] = "t25";
    QStringList g(4);
    g[0] = "1"; g[1] = "100"; g[2] = "50"; g[3] = "MDF19";
    // The middle line yields no row. One existing row plus two imported rows make three.
    const QString file = writeAnsi(QStringLiteral("ICAD.CSV"), {f.join(';'), QStringLiteral(";skip;me"), g.join(';')});
    // Every question is cancelled: edges, boards.
    SetToolDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    runImport(QStringLiteral("Vectorworks interiorcad"), file);
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(ColKennung, 2), QString());
    EXPECT_EQ(cell(26, 2), QStringLiteral("Text"));
    EXPECT_EQ(cell(18, 2), QStringLiteral("t18"));
    EXPECT_EQ(cell(ColRegel, 2), QStringLiteral("t27"));
    EXPECT_EQ(cell(ColAbstand, 2), QStringLiteral("t25"));
    // 0,5, empty, 2 and 0: the proposal is 2, the last thickness above 0.
    bool asked = false;
    // Only questions naming "NeuK" count, and the flag ensures that at least one was asked.
    for (const auto& r : person.seam->asked())
        if (r.text.contains(QStringLiteral("NeuK"))) {
            asked = true;
            EXPECT_EQ(r.initialText, QStringLiteral("2"));
        }
    EXPECT_TRUE(asked);
    // The order file takes the import file's base name with ".WOP".
    EXPECT_EQ(Order().Header.text(QStringLiteral("Auftragsdatei")), QStringLiteral("ICAD.WOP"));
    expectDump(QStringLiteral("interiorcad"));
}

TEST_F(SeparatedImportTest, DynalogWithAccessoriesAndAsProject)
{
    // The two header lines are skipped. Each record is quantity;text;length;width;thickness, and
    // the material is text/thickness, with "16,0" shortened to "16".
    home.writeFile("proj/a.bzf", "Kopf\r\nKopf2\r\n2;Front links;720;400;19\r\n1;Seite;700;500;16,0\r\n");
    // The accessory file is UTF-8 ("Stück": C3 BC).
    home.writeFile("proj/a.BBF", "K\r\nK\r\nx;4;4711;Griff \xC3\xBC" "ber\r\n");
    // This record adds no row: one existing row, two parts and one accessory make the four rows
    // below.
    home.writeFile("proj/a.DUT", "K\r\nK\r\nx;9;0000;nicht\r\n");
    // This file only comes in through the project import further down.
    home.writeFile("proj/B.BZF", "K\r\nK\r\n1;Front;100;100;8\r\n");
    ImportQuantityFactor() = 5;
    existingRow();
    runImport(QStringLiteral("DYNALOG"), home.file("proj/a.bzf"));
    ASSERT_EQ(rows(), 4);
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("alt"));
    // Removing the old row moves the imported rows up to start at row 1.
    Order().SG_Quorix.RemoveDataRow(1);
    // The identifier is the part file's base name.
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("a"));
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("2")); // not multiplied
    EXPECT_EQ(cell(ColMaterial, 1), QStringLiteral("Front links/19"));
    EXPECT_EQ(cell(ColFuge, 1), QStringLiteral("1"));
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("Seite/16"));
    EXPECT_EQ(cell(ColFuge, 2), QString());
    // The accessory's number becomes the material and its name the remark. The new article stores
    // the name in field 2 and the number in field 5.
    EXPECT_EQ(cell(ColMaterial, 3), QStringLiteral("4711"));
    EXPECT_EQ(cell(ColBemerkung, 3), QStringLiteral("Griff über"));
    ASSERT_TRUE(hasKey(Artikel, QStringLiteral("4711")));
    EXPECT_EQ(Artikel->GetField(2), QStringLiteral("Griff über"));
    EXPECT_EQ(Artikel->GetField(5), QStringLiteral("4711"));
    expectDump(QStringLiteral("dynalog"));

    // The project: every file of the folder in name order, numbered 1, 2;
    // accessories into the extra items.
    Order().Reset();
    ImportState().ImportRowCursor = 1;
    // With this setting, accessories go to the extra-items grid instead of the part rows.
    settings::set("UebernahmeInZusatzGrid", true);
    runImport(QStringLiteral("DYNALOG Projekt"), home.file("proj/a.bzf"));
    // The folder's files are read in name order, a before B. B's part follows a's two parts at row
    // 3, and the column numbers the files 1 and 2.
    EXPECT_EQ(cell(ColFuge, 1), QStringLiteral("1"));
    EXPECT_EQ(cell(ColKennung, 3), QStringLiteral("B"));
    EXPECT_EQ(cell(ColFuge, 3), QStringLiteral("2"));
    // An extra item holds name, quantity and unit in columns 1 to 3.
    EXPECT_EQ(Order().SG_Zusatz.GetCells(1, 1), QStringLiteral("Griff über"));
    EXPECT_EQ(Order().SG_Zusatz.GetCells(2, 1), QStringLiteral("4"));
    EXPECT_EQ(Order().SG_Zusatz.GetCells(3, 1), QStringLiteral("Stück"));
    // Column 6: the file the accessory came with, as its parts name it.
    EXPECT_EQ(Order().SG_Zusatz.GetCells(6, 1), cell(ColKennung, 1));
    EXPECT_FALSE(Order().SG_Zusatz.GetCells(6, 1).isEmpty());
    EXPECT_EQ(Order().CurrentOrderFile, QStringLiteral("proj"));
}

TEST_F(SeparatedImportTest, OsdPartsWithPositionCountsEdgesAndCoatings)
{
    // Records are built from field-number maps by the fixture's tabs helper.
    auto rec = [this](const QMap<int, QString>& f) { return tabs(f); };
    // Position A 7 has a count of 3 in field 4.
    writeAnsi(QStringLiteral("KAPOS.TXT"), {rec({{1, "A"}, {2, "7"}, {3, "x"}, {4, "3"}})});
    // The first record is part A 7. The "K" records that follow define edges by code, the "F"
    // record a coating, the "B" records articles and the "L" record nothing taken.
    writeAnsi(QStringLiteral("KATEILE.TXT"),
              {rec({{2, "A"}, {3, "7"}, {4, "Text"}, {5, "Seite"}, {6, "SP19"}, {8, "2"}, {9, "720"}, {10, "560"},
                    {11, "19"}, {13, "12,5"}, {24, "F1"}, {25, "0"}, {34, "K1"}, {35, "K2"}, {38, "K1"}, {39, "0"}}),
               rec({{6, "ABS alt"}, {11, "1"}, {17, "K"}, {18, "K1"}}),
               rec({{6, "ABS2"}, {11, "2"}, {13, "0,8"}, {17, "K"}, {18, "K1"}}),
               rec({{6, "PVC"}, {11, "1"}, {17, "K"}, {18, "K2"}}),
               rec({{6, "Eiche"}, {17, "F"}, {18, "F1"}}),
               rec({{2, "B"}, {3, "1"}, {6, "Griff"}, {8, "4"}}),
               rec({{2, "B"}, {3, "2"}, {6, "Knopf"}, {8, "1"}, {17, "L"}})});
    ImportQuantityFactor() = 2;
    // The queued "No" answers the article question, so the articles are skipped.
    seam->queueButton(platform::Button::No); // "Artikel importieren?"
    runImport(QStringLiteral("OSD-Aufträge Pos"), home.file("kapos.txt"));
    ASSERT_EQ(rows(), 1); // the article was passed over, "L" ignored
    // Fields 2 and 3 are joined with a blank.
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("A 7"));
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("12")); // 2 x 3 x 2
    EXPECT_EQ(cell(ColAnzahlGesamt, 1), QStringLiteral("Text"));
    EXPECT_EQ(cell(ColBelagOben, 1), QStringLiteral("Eiche"));
    // Field 24 "F1" resolves to Eiche, and field 25 "0" leaves the bottom coating empty.
    EXPECT_EQ(cell(ColBelagUnten, 1), QString());         // code "0"
    // Fields 34, 35, 38 and 39 hold K1, K2, K1 and 0 for front, back, left and right. K1 resolves
    // to its last definition, ABS2.
    EXPECT_EQ(cell(ColKanteVorne, 1), QStringLiteral("ABS2")); // the last "K1" counts
    EXPECT_EQ(cell(ColKanteHinten, 1), QStringLiteral("PVC"));
    EXPECT_EQ(cell(ColKanteLinks, 1), QStringLiteral("ABS2"));
    EXPECT_EQ(cell(ColKanteRechts, 1), QString());
    EXPECT_TRUE(seam->askedTexts().contains(QStringLiteral("Artikel importieren?")));
    // "K" records store their edge bandings.
    ASSERT_TRUE(hasKey(Kanten, QStringLiteral("PVC")));
    // The edge record's field 11 is stored as field 2 of the table, and field 13 as field 3.
    EXPECT_EQ(Kanten->GetField(2), QStringLiteral("1"));
    ASSERT_TRUE(hasKey(Kanten, QStringLiteral("ABS2")));
    EXPECT_EQ(Kanten->GetField(3), QStringLiteral("0,8"));
    EXPECT_EQ(Order().Header.text(QStringLiteral("Auftragsdatei")), QStringLiteral("KATeile.WOP"));
    expectDump(QStringLiteral("osd"));

    // The parts file alone, articles taken.
    Order().Reset();
    ImportState().ImportRowCursor = 1;
    seam->queueButton(platform::Button::Yes);
    runImport(QStringLiteral("OSD-Aufträge Teile"), home.file("KATeile.TXT"));
    // Without the position file there are no counts. The articles are now taken, which gives two
    // rows.
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("4")); // no counts: 2 x 2
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("Griff"));
}

TEST_F(SeparatedImportTest, PaletteCadQuotesArticlesAndEdges)
{
    existingRow();
    auto rec = [this](const QMap<int, QString>& f) { return tabs(f); };
    // The first line is skipped. Quotes are stripped and the trailing blank in "MDF19 " goes. "<
    // Kein Belag >" leaves the top coating empty.
    const QString file = writeAnsi(
        QStringLiteral("PALETTE.txt"),
        {QStringLiteral("Kopf"),
         rec({{2, "\"Seite\""}, {4, "\"2\""}, {6, "720"}, {7, "560"}, {10, "19"}, {12, "\"MDF19 \""}, {13, "\"< Kein Belag >\""},
              {14, "\"Ahorn\""}, {15, "ABS2"}, {19, "NeuR"}, {23, ""}, {27, "ABS2"}, {32, "t27"}, {34, "t21"},
              {35, "ID1"}, {36, "3"}, {37, "t28"}}),
         rec({{2, "Nicht"}, {4, "0"}, {12, "SP19"}}),
         rec({{2, "\"Griff\""}, {4, "3"}, {6, "10"}, {7, "10"}})});
    runImport(QStringLiteral("Palette CAD"), file);
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(ColBemerkung, 2), QStringLiteral("Seite"));
    EXPECT_EQ(cell(ColMenge, 2), QStringLiteral("2"));
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("MDF19"));
    EXPECT_EQ(cell(ColBelagOben, 2), QString());
    EXPECT_EQ(cell(ColBelagUnten, 2), QStringLiteral("Ahorn"));
    EXPECT_EQ(cell(ColKanteRechts, 2), QStringLiteral("NeuR"));
    EXPECT_EQ(cell(ColKennung, 2), QStringLiteral("ID1"));
    EXPECT_EQ(cell(ColFuge, 2), QStringLiteral("3"));
    // A missing edge banding is created by name.
    EXPECT_TRUE(hasKey(Kanten, QStringLiteral("NeuR")));
    // Without a material: an article row without sizes.
    EXPECT_EQ(cell(ColMaterial, 3), QStringLiteral("Griff"));
    EXPECT_EQ(cell(ColLaenge, 3), QString());
    // The article row also creates the article by name.
    EXPECT_TRUE(hasKey(Artikel, QStringLiteral("Griff")));
    expectDump(QStringLiteral("palettecad"));
}

// A project file that is not there is said as every reader says it.
TEST_F(SeparatedImportTest, DynalogProjectWithoutItsFileSaysSo)
{
    testsupport::AttendedSeam person;
    home.writeFile("proj/a.bzf", "K\r\nK\r\n2;Front;720;400;19\r\n");
    const QString missing = home.file("proj/fehlt.bzf");
    // Called directly on a file that does not exist. The only question shown is the could-not-open
    // message, and no rows are added.
    ImportDynalogProject(missing);
    EXPECT_EQ(person.seam->askedTexts(), QStringList{QStringLiteral("Datei ") + missing + QStringLiteral(" kann nicht geöffnet werden")});
    EXPECT_EQ(rows(), 0);
}

TEST_F(SeparatedImportTest, DynalogProjectThroughTheImportCommand)
{
    home.writeFile("Kueche/a.bzf", "K\r\nK\r\n2;Front;720;400;19\r\n");
    home.writeFile("Kueche/b.bzf", "K\r\nK\r\n1;Seite;700;500;16\r\n");
    // Points registry storage at a test folder. It is reset after the command so later tests do
    // not see it.
    platform::setRegistryFolder(home.file(QStringLiteral("registry")));
    // The filter reads "name|pattern|name|pattern…".
    Frame().ImportFilter = BuildImportFilter(ImportTypeTable());
    const ImportHooks saved = ImportHooksInForce();
    int filterIndex = 0;
    const QStringList parts = Frame().ImportFilter.split(QLatin1Char('|'));
    // Steps over name/pattern pairs, so the 1-based filter index is i / 2 + 1. A name at i = 4
    // gives 3.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (parts.at(i) == QLatin1String("DYNALOG Projekt"))
            filterIndex = i / 2 + 1;
    // Stands in for the import dialog: it picks b.bzf under the project filter and returns 1 to
    // accept.
    ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
        form.FullFileName = home.file("Kueche/b.bzf");
        form.FilterIndex = filterIndex;
        return 1;
    };
    RunOrderImport();
    ImportHooksInForce() = saved;
    Frame().ImportFilter.clear();
    platform::setRegistryFolder(QString());
    // b.bzf was chosen, yet both files of the folder are read, a first.
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("a"));
    EXPECT_EQ(cell(ColFuge, 1), QStringLiteral("1"));
    EXPECT_EQ(cell(ColKennung, 2), QStringLiteral("b"));
    // The order is named after the project's folder.
    EXPECT_EQ(Order().CurrentOrderFile, QStringLiteral("Kueche.WOP"));
    EXPECT_TRUE(Order().OrderModified);
}

// Lists written by today's programs: decimal points and UTF-8 text read as
// written, whatever reader takes them.
TEST_F(SeparatedImportTest, DecimalPointsAndUtf8ReadAsWritten)
{
    // Written with decimal points and UTF-8 text.
    home.writeFile("UTF8.CSV", QByteArray("Bem;Kennung;Anzahl;Mat;Zus;B;L;x\r\n"
                                          "T\xC3\xBCr links;S1;2;SP19;;560.25;1234.5;\r\n"
                                          "Leiste;L1;1.000;SP19;;60.5;1.200;\r\n"));
    runImport(QStringLiteral("AO/TP-Files"), home.file("UTF8.CSV"));
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(ColBemerkung, 1), QStringLiteral("Tür links"));
    // 1234.5, 560.25 and 60.5 keep their points as decimals, while "1.200" and "1.000", with three
    // digits after the point, read as 1200 and 1000.
    EXPECT_DOUBLE_EQ(ParseFloat(cell(ColLaenge, 1), 0), 1234.5);
    EXPECT_DOUBLE_EQ(ParseFloat(cell(ColBreite, 1), 0), 560.25);
    EXPECT_DOUBLE_EQ(ParseFloat(cell(ColBreite, 2), 0), 60.5);
    EXPECT_DOUBLE_EQ(ParseFloat(cell(ColLaenge, 2), 0), 1200);
    EXPECT_DOUBLE_EQ(ParseFloat(cell(ColMenge, 2), 0), 1000);
}

TEST_F(SeparatedImportTest, BinaryFileImportsNothingAndSaysWhy)
{
    // A four-byte prefix followed by 3000 bytes of (i * 131 + 7) & 0xFF: i = 0 gives 7, i = 1
    // gives 138, i = 2 gives 13.
    QByteArray junk("PK\x03\x04", 4);
    for (int i = 0; i < 3000; ++i)
        junk.append(char((i * 131 + 7) & 0xFF));
    home.writeFile("LISTE.CSV", junk);
    runImport(QStringLiteral("AO/TP-Files"), home.file("LISTE.CSV"));
    EXPECT_EQ(rows(), 0);
    const QStringList notices = seam->askedTexts();
    ASSERT_FALSE(notices.isEmpty());
    // The last notice shown gives the reason, and the stream message prints it when the check
    // fails.
    EXPECT_TRUE(notices.last().contains(QStringLiteral("keine Textdatei"))) << notices.last().toStdString();
}
