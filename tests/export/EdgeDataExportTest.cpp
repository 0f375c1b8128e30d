// Edge data export: the layout of the definition file applied to the edged
// pieces of the order.

#include "tests/support/TestSupport.h"
#include "workspace/OrderErrors.h"

#include "workspace/OrderModel.h"
#include "export/EdgeDataExport.h"
#include "platform/Codepage.h"
#include "platform/ProgramState.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Tests fill the grid of the global Order() and read the export's lines or files. TearDown
// restores the shared order for the next test.
class EdgeDataExportTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Tests fill rows from 1 on, so one row leaves no piece behind.
        Order().SG_Quorix.SetRowCount(1);
        Order().CurrentOrderFile.clear();
    }
    void row(int r, std::initializer_list<std::pair<int, const char*>> cells)
    {
        OrderGrid& g = Order().SG_Quorix;
        // The grid grows only when needed, so earlier rows stay.
        if (g.RowCount() <= r)
            g.SetRowCount(r + 1);
        for (const auto& [column, text] : cells)
            g.SetCell(column, r, QString::fromUtf8(text));
    }
    // Returns lines, the form BuildEdgeData takes. The unit fills Einheit, and the home path
    // points ExportPfad into the test's folder. The quoted header text comes out as KOPF padded to
    // 6, and the final newline gives an empty last line.
    QStringList definition(const QString& unit = "1/10mm") const
    {
        return QString::fromUtf8("[SETUP]\n"
                                 "Einheit=%1\n"
                                 "Separator=;\n"
                                 "\n"
                                 "Extension=.KAN\n"
                                 "ExportPfad=%2/out/$Dateiname\n"
                                 "[Kopfzeile]\n"
                                 "\"KO\"PF\":6\n"
                                 "Dateiname:12\n"
                                 "Datum:3\n"
                                 "[Kante1]\n"
                                 "LFD:6\n"
                                 "Länge:5\n"
                                 "Breite:5\n"
                                 "Stärke:3\n"
                                 "[Kante2]\n"
                                 "KantenBezeichnung:2-4:5\n"
                                 "KantenLänge:5\n"
                                 "Kantenbearbeitung:3\n"
                                 "[Kante3]\n"
                                 "Eckausbildung:4\n"
                                 "Stück:2\n"
                                 "Name:8\n")
            .arg(unit, home.path())
            .split('\n');
    }
    testsupport::ProgramHome home;
};

} // namespace

TEST_F(EdgeDataExportTest, FieldFormats)
{
    // A number is value times unit factor, rounded and zero-padded: 600 × 10 gives 06000, and 19 ×
    // 0.1 = 1.9 gives 002.
    EXPECT_EQ(EdgeFieldText(EdgeFieldKind::Number, "5", {}, 600, 10), "06000");
    EXPECT_EQ(EdgeFieldText(EdgeFieldKind::Number, "5", {}, 600.25, 1), "00600");
    EXPECT_EQ(EdgeFieldText(EdgeFieldKind::Number, "3", {}, 19, 0.1), "002");
    EXPECT_EQ(EdgeFieldText(EdgeFieldKind::Counter, "6", {}, 3002, 0), "003002");
    // A range takes characters 2 to 4, and :5 pads the result to 5. A single number takes that
    // many characters or pads with spaces.
    EXPECT_EQ(EdgeFieldText(EdgeFieldKind::Text, "2-4", "ABCDEF", 0, 0), "BCD");
    EXPECT_EQ(EdgeFieldText(EdgeFieldKind::Text, "2-4:5", "ABCDEF", 0, 0), "BCD  ");
    EXPECT_EQ(EdgeFieldText(EdgeFieldKind::Text, "3", "ABCDEF", 0, 0), "ABC");
    EXPECT_EQ(EdgeFieldText(EdgeFieldKind::Text, "8", "AB", 0, 0), "AB      ");
    EXPECT_EQ(EdgeCornerCode("ABS", "", "ABS", ""), "4120");
    EXPECT_EQ(EdgeCornerCode("", "PVC", "", "PVC"), "0214");
    // The output name drops spaces and keeps nine characters (MeinAuftrag2024 becomes MeinAuftr).
    // It reads Windows paths too, and an empty extension adds no dot.
    EXPECT_EQ(EdgeOutputName("/x/Mein Auftrag 2024.auf", ".KAN"), "MeinAuftr.KAN");
    EXPECT_EQ(EdgeOutputName("C:\\x\\Küche.WOP", ".KAN"), "Küche.KAN");
    EXPECT_EQ(EdgeOutputName("/x/ab.WOP", ""), "ab");
}

TEST_F(EdgeDataExportTest, LinesOfTheEdgedPieces)
{
    Order().CurrentOrderFile = home.file("Mein Auftrag 2024.auf");
    // Quantity 2 gives pieces 001001 and 001002. Row 2 (quantity 0) and row 3 (no edge) give none.
    row(1, {{ColMenge, "2"}, {ColMaterial, "SPAN19"}, {ColLaenge, "600"}, {ColBreite, "400"},
            {ColKanteVorne, "ABCDEF"}, {ColKanteLinks, "XY"}, {ColBemerkung, "Seite"}});
    row(2, {{ColMenge, "0"}, {ColMaterial, "SPAN19"}, {ColLaenge, "600"}, {ColBreite, "400"}, {ColKanteVorne, "A"}});
    row(3, {{ColMenge, "1"}, {ColMaterial, "SPAN19"}, {ColLaenge, "600"}, {ColBreite, "400"}});
    // Column 21's 9999 replaces the corner code in this piece's line.
    row(4, {{ColMenge, "1"}, {ColMaterial, "SPAN19"}, {ColLaenge, "500"}, {ColBreite, "300"},
            {ColKanteHinten, "PVC"}, {21, "9999"}});
    const EdgeExportResult r = BuildEdgeData("kanten.def", definition());
    // $Dateiname becomes the output name without its extension.
    EXPECT_EQ(r.path, home.path() + "/out/MeinAuftr/MeinAuftr.KAN");
    // An edge slot with no edge: five blanks, then zero KantenLänge and Kantenbearbeitung.
    const QString none = "     ;00000;000;";
    // Kante2 is repeated for four slots: front ABCDEF gives BCD, back PVC gives VC in slot two,
    // and left XY gives Y in slot three. Kante3 follows with the corner code, the row quantity and
    // Bemerkung padded to 8.
    EXPECT_EQ(r.lines, (QStringList{
                           "KOPF  ;MeinAuftr   ;   ;",
                           "001001;06000;04000;000;BCD  ;00000;000;" + none + "Y    ;00000;000;" + none +
                               "4120;02;Seite   ;",
                           "001002;06000;04000;000;BCD  ;00000;000;" + none + "Y    ;00000;000;" + none +
                               "4120;02;Seite   ;",
                           "004001;05000;03000;000;" + none + "VC   ;00000;000;" + none + none + "9999;01;        ;",
                           "",
                       }));
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('|').toStdString();

    // An unknown unit writes every number as zeros.
    EXPECT_TRUE(BuildEdgeData("kanten.def", definition("mm")).lines[1].startsWith("001001;00000;00000;000;"));
}

TEST_F(EdgeDataExportTest, MissingSectionAndUnknownKeyAreSaidOnce)
{
    Order().CurrentOrderFile = home.file("a.auf");
    row(1, {{ColMenge, "3"}, {ColMaterial, "SPAN19"}, {ColLaenge, "600"}, {ColBreite, "400"}, {ColKanteVorne, "A"}});
    QStringList def = definition();
    // [Kante3] goes missing, and an unknown key ends [Kante1].
    def = def.mid(0, def.indexOf("[Kante3]"));
    def.insert(def.indexOf("[Kante2]"), "Farbe:3");
    const EdgeExportResult r = BuildEdgeData("kanten.def", def);
    // Each fault is reported once, although three pieces are built.
    EXPECT_EQ(r.messages.join('|').toStdString(), "kanten.def: Fehler: Farbe|kanten.def: Section fehlt: [Kante3]");
    // The lines are the header, three pieces and the closing empty line.
    ASSERT_EQ(r.lines.size(), 1 + 3 + 1);
    // The piece lines run on without the missing fields.
    EXPECT_EQ(r.lines[1].toStdString(), "001001;06000;04000;000;     ;00000;000;     ;00000;000;     ;00000;000;     ;00000;000;");
    EXPECT_TRUE(r.lines[3].startsWith("001003;"));
}

TEST_F(EdgeDataExportTest, FileIsWrittenIntoACreatedFolder)
{
    // The definition is stored as ANSI bytes with CRLF ends.
    ASSERT_TRUE(home.writeFile("kanten.def", codepage::toAnsi(definition().join("\r\n"))));
    Program().HomeDirectory = home.path();
    BatchErrors.clear();
    // No order file is set yet, so the export is refused.
    EXPECT_FALSE(ExportEdgeData("kanten.def"));
    // No one to tell (scripted dialogs): the refusal is an error line of the order.
    EXPECT_EQ(BatchErrors, "Der Auftrag muss vorher gespeichert werden! \r\n");

    Order().CurrentOrderFile = home.file("Küche.WOP");
    row(1, {{ColMenge, "1"}, {ColMaterial, "SPAN19"}, {ColLaenge, "600"}, {ColBreite, "400"}, {ColKanteVorne, "A"}});
    ASSERT_TRUE(ExportEdgeData("kanten.def"));
    const QByteArray bytes = home.readFile(QString::fromUtf8("out/Küche/Küche.KAN"));
    // The header is the file's first line; one empty line ends it.
    EXPECT_TRUE(bytes.startsWith("KOPF  ;K\xFC" "che       ;   ;\r\n001001;"));
    // The last piece's CRLF and the empty closing line.
    EXPECT_TRUE(bytes.endsWith(";\r\n\r\n"));
}

// An order without an edged piece (rows without edges, an edged row of
// quantity 0, one without material) has nothing for the machine: refused
// with the reason, no file made, an earlier file left as it was.
TEST_F(EdgeDataExportTest, AnOrderWithoutAnEdgedPieceIsRefusedAndWritesNothing)
{
    ASSERT_TRUE(home.writeFile("kanten.def", codepage::toAnsi(definition().join("\r\n"))));
    Program().HomeDirectory = home.path();
    Order().CurrentOrderFile = home.file("Leer.WOP");
    row(1, {{ColMenge, "2"}, {ColMaterial, "SPAN19"}, {ColLaenge, "600"}, {ColBreite, "400"}});
    row(2, {{ColMenge, "0"}, {ColMaterial, "SPAN19"}, {ColLaenge, "600"}, {ColBreite, "400"}, {ColKanteVorne, "A"}});
    // The third no-piece case: an edge but no material.
    row(3, {{ColMenge, "1"}, {ColLaenge, "600"}, {ColBreite, "400"}, {ColKanteLinks, "A"}});
    // Runs without, then with, an earlier file, clearing the error state each time.
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier);
        if (earlier) {
            ASSERT_TRUE(QDir(home.path()).mkpath("out/Leer") && home.writeFile("out/Leer/Leer.KAN", "vorher"));
        }
        BatchErrors.clear();
        OrderErrorFlag = false;
        EXPECT_FALSE(ExportEdgeData("kanten.def"));
        EXPECT_TRUE(OrderErrorFlag);
        EXPECT_EQ(BatchErrors, QString::fromUtf8("Der Auftrag enthält kein Teil mit Kanten: keine Kantendaten "
                                                 "geschrieben. \r\n"));
        if (earlier) {
            EXPECT_EQ(home.readFile("out/Leer/Leer.KAN"), QByteArray("vorher"));
        } else {
            // The first run's refusal created no out folder.
            EXPECT_FALSE(QDir(home.file("out")).exists());
        }
    }
}
