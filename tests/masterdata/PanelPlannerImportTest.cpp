// Order files of panel planning programs: the fixed columns of Kuhnle and
// S-Plus, Kuhnle 2008 with its sorted mode and front pairs, HSP in the DOS
// code page and the Visio order file with its barcode columns.

#include "workspace/SettingsFiles.h"
#include "masterdata/PanelPlannerImport.h"
#include "tests/masterdata/ForeignImportFixture.h"

namespace {

using foreignfixture::ForeignImportTest;

// A fixed-column line: each text placed at its 1-based position.
QString fixedLine(const QList<QPair<int, QString>>& fields)
{
    // Builds the line field by field. It first pads with blanks until the text fits, then
    // overwrites at the 0-based index pos - 1. Fields may come in any order, and a later field
    // overwrites any earlier one it overlaps.
    QString line;
    for (const auto& [pos, text] : fields) {
        // Pads only when the text would end past the current line. For {9, "SP19"} on an empty
        // line, 8 + 4 = 12, so the line grows to 12 blanks before "SP19" lands at index 8.
        if (line.size() < pos - 1 + text.size())
            line = line.leftJustified(pos - 1 + int(text.size()), QLatin1Char(' '));
        // The line is now at least pos - 1 + size long, so replace swaps exactly size characters
        // and never changes the length.
        line.replace(pos - 1, text.size(), text);
    }
    return line;
}

// Adds nothing to the shared fixture; each test works on the order, settings and files the fixture
// provides.
class PanelPlannerImportTest : public ForeignImportTest {};

} // namespace

// Calls the Kuhnle edge and coating parsers and the blank tidier directly, without going through
// an import.
TEST_F(PanelPlannerImportTest, KuhnleEdgesCoatingsAndBlanks)
{
    // "lo" puts the name into columns 7 and 8; the code 00 00 02 00 appends 02 to column 8.
    const auto edges = ParseKuhnleEdges(QStringLiteral("loABS2 rBuche12345 hvX"), QStringLiteral("00000200"));
    // Digits after a name are not kept: "ABS2" yields "ABS" and "Buche12345" yields "Buche". The
    // two-digit codes fill the slots this way: the first pair goes to slot 0, the third to slot 1
    // and the fourth to slot 3. A "00" pair appends nothing.
    EXPECT_EQ(edges[0], QStringLiteral("ABS"));
    EXPECT_EQ(edges[1], QStringLiteral("ABS02"));
    EXPECT_EQ(edges[2], QStringLiteral("Buche"));
    // The "hvX" token leaves the fourth slot empty.
    EXPECT_EQ(edges[3], QString());
    // "a" fills all four; a code appends also to an empty column.
    const auto all = ParseKuhnleEdges(QStringLiteral("aPVC 123456"), QStringLiteral("01000000"));
    EXPECT_EQ(all[0], QStringLiteral("PVC01"));
    EXPECT_EQ(all[3], QStringLiteral("PVC"));
    // With no edge text at all, the fourth code "03" still fills slot 3 on its own.
    EXPECT_EQ(ParseKuhnleEdges(QString(), QStringLiteral("00000003"))[3], QStringLiteral("03"));

    // "b" writes the name into both coating slots.
    const auto coatings = ParseKuhnleCoatings(QStringLiteral("bEiche"));
    EXPECT_EQ(coatings[0], QStringLiteral("Eiche"));
    EXPECT_EQ(coatings[1], QStringLiteral("Eiche"));
    // "v" fills slot 0 and "h" fills slot 1. "xNichts" changes neither.
    const auto sides = ParseKuhnleCoatings(QStringLiteral("vWeiss hGrau xNichts"));
    EXPECT_EQ(sides[0], QStringLiteral("Weiss"));
    EXPECT_EQ(sides[1], QStringLiteral("Grau"));

    // Three inner blanks become two (one pair halved, plus the single blank left over), and the
    // trailing blanks are gone.
    EXPECT_EQ(TidyBlanks(QStringLiteral("a   b  ")), QStringLiteral("a  b"));
}

TEST_F(PanelPlannerImportTest, KuhnleFixedColumnsBySizeChoice)
{
    // The positions follow what the assertions read back. Material is at 9 and the text at 29.
    // Quantity is at 49. Cut length and width are at 55/60, raw sizes at 65/70 and finished sizes
    // at 75/80. The identifier is at 105. The edge code is at 121 and the edge text at 129.
    // Coatings are at 189, and info texts start at 249. The blank at 548 stretches the line to 548
    // characters.
    const QString first = fixedLine({{9, "SP19"},
                                      {29, "Seite  links"},
                                      {49, "2.5"},
                                      {55, "600.5"},
                                      {60, "400"},
                                      {65, "610"},
                                      {70, "410"},
                                      {75, "598"},
                                      {80, "398"},
                                      {85, " "},
                                      {105, "T1"},
                                      {121, "00000200"},
                                      {129, "loABS2"},
                                      {189, "bEiche"},
                                      {249, "Info  eins"},
                                      {309, "zwei"},
                                      {489, "fuenf"},
                                      {548, " "}});
    // This line ends after "20" at position 60, so it is 61 characters long. Every position beyond
    // that, such as the identifier at 105, reads as empty.
    const QString second = fixedLine({{9, "MDF19"}, {49, "1"}, {55, "300"}, {60, "20"}});
    // The blank-only line and the empty line add no rows, which is why only two rows come out.
    const QString file = writeAnsi(QStringLiteral("KUHNLE.OPT"), {first, QStringLiteral("   "), second, QString()});
    ImportQuantityFactor() = 2;
    runImport(QStringLiteral("Kuhnle Zuschnittsmaß"), file);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("5"));          // 2.5 times 2
    // The decimal point in the file comes out as a comma in the grid.
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("600,5"));
    EXPECT_EQ(cell(ColBemerkung, 1), QStringLiteral("Seite  links")); // the text stands in for a blank remark
    // The flag and rule columns get the text with its blanks tidied, while the remark keeps both
    // blanks.
    EXPECT_EQ(cell(ColFlags, 1), QStringLiteral("Seite links"));
    EXPECT_EQ(cell(ColRegel, 1), QStringLiteral("Seite links"));
    // Pairs of blanks halved in one pass: 50 blanks become 25, 176 become 88.
    EXPECT_EQ(cell(26, 1), QStringLiteral("Info eins") + QString(25, QLatin1Char(' ')) + QStringLiteral("zwei")
                               + QString(88, QLatin1Char(' ')) + QStringLiteral("fuenf"));
    EXPECT_EQ(cell(ColAbstand, 1), QStringLiteral("fuenf"));
    // This matches the parser test: "lo" with the third code pair 02 gives "ABS02".
    EXPECT_EQ(cell(ColKanteLinks, 1), QStringLiteral("ABS02"));
    EXPECT_EQ(cell(ColBelagUnten, 1), QStringLiteral("Eiche"));
    // The short line leaves the positions beyond its end empty.
    EXPECT_EQ(cell(ColBreite, 2), QStringLiteral("20"));
    EXPECT_EQ(cell(ColKennung, 2), QString());
    // The cursor starts at 1 and moves past the two imported rows to 3.
    EXPECT_EQ(ImportState().ImportRowCursor, 3);
    expectDump(QStringLiteral("kuhnle_z"));

    // Raw and finished sizes come from their own positions.
    Order().SG_Quorix.ClearData();
    // Without resetting to 1, the re-import would start writing at row 3, where the last import
    // left the cursor.
    ImportState().ImportRowCursor = 1;
    runImport(QStringLiteral("Kuhnle Rohmaße"), file);
    // Raw sizes are read from positions 65 and 70.
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("610"));
    // Both types read the finished sizes from positions 75 and 80.
    for (const char* type : {"Kuhnle Fertigmaß", "S-Plus"}) {
        Order().SG_Quorix.ClearData();
        ImportState().ImportRowCursor = 1;
        runImport(QString::fromUtf8(type), file);
        EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("598")) << type;
        EXPECT_EQ(cell(ColBreite, 1), QStringLiteral("398")) << type;
    }
}

TEST_F(PanelPlannerImportTest, Kuhnle2008RowsBarsAndFrontPairs)
{
    // Pads every record to 35 fields, so each line carries 34 semicolons and trailing fields read
    // as empty.
    auto line = [](QStringList f) {
        while (f.size() < 35)
            f << QString();
        return f.join(QLatin1Char(';'));
    };
    //              1    2       3    4        5     6    7      8      9      10     11    12    13         14
    const QString file = writeAnsi(
        QStringLiteral("K2008.OPT"),
        {line({"", "SP19", "", "Boden", "2", "", "610", "410", "600", "400", "598", "398", "Rem", "A1/B1", "ABS2", "2", "",
               "Neu1", "1", "", "", "", "", "", "", "", "Eiche", "", "t21", "", "", "", "t25", "t19", "t20"}),
         line({"", "ALU20", "", "Leiste", "1", "", "0", "0", "0", "40", "0", "0", "[Profil", "A2/B2"}),
         line({"", "SP19", "", "Front", "1", "", "", "", "700", "500", "", "", "", "FN=Front,A1,A2/FN=Front,B1,B2"})});
    ImportQuantityFactor() = 3;
    runImport(QStringLiteral("Kuhnle 2008 Zuschnittsmaß"), file);
    ASSERT_EQ(rows(), 3);
    // The quantity 2 from field 5, multiplied by the factor 3, gives 6.
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("6"));
    // Cutting length comes from field 9. The finished length (598) is in field 11 and the
    // optimisation length (610) in field 7, as the loop at the end checks.
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("600"));
    // Field 15 supplies the front edge and field 18 the back edge. Field 34 ("t19") ends up in the
    // cuts column.
    EXPECT_EQ(cell(ColKanteVorne, 1), QStringLiteral("ABS2"));
    EXPECT_EQ(cell(ColKanteHinten, 1), QStringLiteral("Neu1"));
    EXPECT_EQ(cell(ColSchnitte, 1), QStringLiteral("t19"));
    // A cutting length of 0 stays empty; "[" makes a bar.
    EXPECT_EQ(cell(ColLaenge, 2), QString());
    EXPECT_EQ(cell(ColBreite, 2), QString());
    EXPECT_EQ(cell(ColFlags, 2), QStringLiteral("[Profil"));
    // The front pairs are not optimised.
    EXPECT_EQ(cell(ColNichtOptimieren, 1), QStringLiteral("J"));
    EXPECT_EQ(cell(ColNichtOptimieren, 2), QStringLiteral("J"));
    EXPECT_EQ(cell(ColNichtOptimieren, 3), QString());
    // No one to ask: the missing edge, coating board and bar are reported, nothing is made.
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Kante \"Neu1\" nicht vorhanden!")));
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Platte \"Eiche\" nicht vorhanden!")));
    EXPECT_FALSE(hasKey(Kanten, QStringLiteral("Neu1")));
    expectDump(QStringLiteral("kuhnle2008_z"));

    // Finished and optimisation sizes from their own fields.
    const QStringList types = {QStringLiteral("Kuhnle 2008 Fertigmaß"), QStringLiteral("Kuhnle 2008 Optimierungsmaß")};
    const QStringList lengths = {QStringLiteral("598"), QStringLiteral("610")};
    // Each pass clears the grid and resets the cursor, so row 1 always holds the first record.
    for (int i = 0; i < 2; ++i) {
        Order().SG_Quorix.ClearData();
        ImportState().ImportRowCursor = 1;
        runImport(types.at(i), file);
        EXPECT_EQ(cell(ColLaenge, 1), lengths.at(i));
    }
}

TEST_F(PanelPlannerImportTest, Kuhnle2008AsksEachMissingEdgeOnceWithItsThickness)
{
    // The attended seam records every question asked.
    testsupport::AttendedSeam person; // every thickness question is cancelled
    // Rejecting every dialog still leaves the edge names in the cells.
    SetToolDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    // Each edge name is followed by its thickness: N1 1, N2 3, ABS2 9, N3 4. They fill front,
    // back, left and right in that order.
    const QString file = writeAnsi(QStringLiteral("EDGE.OPT"),
                                   {QStringLiteral(";SP19;;;1;;;;100;50;;;;E1;N1;1;;N2;3;;ABS2;9;;N3;4")});
    runImport(QStringLiteral("Kuhnle 2008 Zuschnittsmaß"), file);
    // Keeps only the new-edge questions, in the form "text=proposal".
    QStringList asked;
    for (const auto& r : person.seam->asked())
        if (r.caption == QLatin1String("Kante neu anlegen"))
            asked << r.text + QLatin1Char('=') + r.initialText;
    // There is exactly one question per new edge, each proposing the thickness from the field
    // after its name. ABS2 draws no question.
    EXPECT_EQ(asked, QStringList({QStringLiteral("Stärke der Kante N1=1"), QStringLiteral("Stärke der Kante N2=3"),
                                  QStringLiteral("Stärke der Kante N3=4")}));
    EXPECT_EQ(cell(ColKanteVorne, 1), QStringLiteral("N1"));
    EXPECT_EQ(cell(ColKanteHinten, 1), QStringLiteral("N2"));
    EXPECT_EQ(cell(ColKanteLinks, 1), QStringLiteral("ABS2"));
    EXPECT_EQ(cell(ColKanteRechts, 1), QStringLiteral("N3"));
}

TEST_F(PanelPlannerImportTest, Kuhnle2008SortedModeCountsFromTheFirstImportedRow)
{
    // Switched off again at the end of the test.
    MainSettings().KuhnleImportSortiert = true;
    auto line = [](const QString& material, const QString& id) {
        // Material goes in field 2, quantity 1 in field 5, sizes 100 × 50 in fields 9 and 10, and
        // the identifier in field 14.
        return QStringLiteral(";%1;;;1;;;;100;50;;;;%2").arg(material, id);
    };
    const QString file = writeAnsi(QStringLiteral("SORT.OPT"),
                                   {line("SP19", "5"), line("MDF19", "2"), line("SP19", "x"), line("SP19", "-3"),
                                    line("SP19", "123456789")});
    runImport(QStringLiteral("Kuhnle 2008 Zuschnittsmaß"), file);
    // In sorted mode a numeric identifier chooses the row: "5" lands in row 5 and "2" in row 2.
    EXPECT_EQ(cell(ColMaterial, 5), QStringLiteral("SP19"));
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("MDF19"));
    // No number, a number below 1 or beyond any order: after the last row.
    EXPECT_EQ(cell(ColKennung, 6), QStringLiteral("x"));
    EXPECT_EQ(cell(ColKennung, 7), QStringLiteral("-3"));
    EXPECT_EQ(cell(ColKennung, 8), QStringLiteral("123456789"));
    // The highest numbered row is 5, and the three unplaced lines follow as rows 6, 7 and 8.
    EXPECT_EQ(rows(), 8);

    // Added to an order of three rows: identifiers count from row 4, the rows stay.
    Order().SG_Quorix.ClearData();
    // Row count 4 holds three data rows, 1 to 3.
    Order().SG_Quorix.SetRowCount(4);
    for (int r = 1; r <= 3; ++r)
        Order().SG_Quorix.SetCells(ColKennung, r, QStringLiteral("alt%1").arg(r));
    // Switches the import to appending after the existing rows.
    AppendImportRows();
    runImport(QStringLiteral("Kuhnle 2008 Zuschnittsmaß"), file);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(cell(ColKennung, r), QStringLiteral("alt%1").arg(r));
    // Numbering starts after the three existing rows. "5" goes to row 3 + 5 = 8 and "2" to row 5.
    // "x" follows the highest row as 9, and the total is 3 + 8 = 11 rows.
    EXPECT_EQ(cell(ColKennung, 8), QStringLiteral("5"));
    EXPECT_EQ(cell(ColKennung, 5), QStringLiteral("2"));
    EXPECT_EQ(cell(ColKennung, 9), QStringLiteral("x"));
    EXPECT_EQ(rows(), 11);
    MainSettings().KuhnleImportSortiert = false;
}

TEST_F(PanelPlannerImportTest, HspInTheDosCodePage)
{
    // 0x8E is "Ä" in the DOS code page.
    QByteArray bytes = "Kopf,x,Kunde \x8E" "rger\r\n"
                       "7 Tuer,SP19,400.5,600,2,K1,K2,K3,K4,O1,U1\r\n"
                       "8 weg,aus,10,10,1\r\n"
                       "9 M\x94" "bel,MDF19,100,200,1\r\n";
    // The file is written in capitals and opened by its lower-case name, and the import still
    // finds it.
    home.writeFile("AUFTRAG.TLL", bytes);
    ImportQuantityFactor() = 2;
    runImport(QStringLiteral("HSP-Aufträge"), home.file("auftrag.tll"));
    // The header line's third field, decoded from the DOS code page, becomes the customer.
    EXPECT_EQ(Order().Header.text(QStringLiteral("Kunde")), QStringLiteral("Kunde Ärger"));
    ASSERT_EQ(rows(), 2); // the row of "aus" went again
    // The leading number of the first field becomes the identifier, and the rest becomes the
    // remark.
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("7"));
    EXPECT_EQ(cell(ColBemerkung, 1), QStringLiteral("Tuer"));
    // Field 3 gives the width and field 4 the length. 400.5 becomes "400,5".
    EXPECT_EQ(cell(ColBreite, 1), QStringLiteral("400,5"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("600"));
    // The quantity 2, multiplied by the factor 2, gives 4.
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("4"));
    // The first edge field gives the right edge and the fourth gives the front edge.
    EXPECT_EQ(cell(ColKanteRechts, 1), QStringLiteral("K1"));
    EXPECT_EQ(cell(ColKanteVorne, 1), QStringLiteral("K4"));
    EXPECT_EQ(cell(ColBemerkung, 2), QStringLiteral("Möbel"));
    EXPECT_EQ(ImportState().ImportRowCursor, 3);
    // Nothing asked, nothing created, nothing reported.
    EXPECT_TRUE(seam->asked().isEmpty());
    EXPECT_TRUE(BatchErrors.isEmpty());
    expectDump(QStringLiteral("hsp"));
}

TEST_F(PanelPlannerImportTest, VisioOrdersWithBarcodeColumns)
{
    // The six entries name target columns for the barcode pieces; empty entries take none.
    MainSettings().BarcodeFields = {QStringLiteral("23"), QString(), QString(), QStringLiteral("19"), QString(),
                                    QStringLiteral("20")};
    const QString file = writeAnsi(QStringLiteral("SPlaner.OPT"),
                                   {QStringLiteral("K;Erst;Meier"),
                                    QStringLiteral("P1;x;Seite;720;560;;SP19;ABS2 mm;B;C 2mm;D;4711;ABCD123EFGH456IJKL"),
                                    QStringLiteral("P2;;Boden;500;300;;MDF19")});
    ImportQuantityFactor() = 4;
    runImport(QStringLiteral("Visio Aufträge"), home.file("splaner.opt"));
    EXPECT_EQ(Order().Header.text(QStringLiteral("Kunde")), QStringLiteral("Meier"));
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("4"));
    // A trailing "mm" is dropped from edge names: "ABS2 mm" becomes "ABS2" and "C 2mm" becomes "C
    // 2".
    EXPECT_EQ(cell(ColKanteLinks, 1), QStringLiteral("ABS2"));
    EXPECT_EQ(cell(ColKanteRechts, 1), QStringLiteral("B"));
    EXPECT_EQ(cell(ColKanteVorne, 1), QStringLiteral("C 2"));
    EXPECT_EQ(cell(ColKanteHinten, 1), QStringLiteral("D"));
    // Field 12 fills the info column. The second part has no such field, so its info stays empty.
    EXPECT_EQ(cell(ColInfo, 1), QStringLiteral("4711"));
    // The barcode's first four characters land in the cuts column and its last four in the
    // finished column.
    EXPECT_EQ(cell(ColSchnitte, 1), QStringLiteral("ABCD"));
    EXPECT_EQ(cell(ColGefertigt, 1), QStringLiteral("IJKL"));
    EXPECT_EQ(cell(ColInfo, 2), QString());
    expectDump(QStringLiteral("visio_orders"));
}
