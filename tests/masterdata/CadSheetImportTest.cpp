// Parts lists of CAD programs: MegaCAD headings and material rows, TrunCAD
// in its two layouts, SmartWOP parts with angle prefixes, edge definitions
// and fittings.

#include "masterdata/CadSheetImport.h"
#include "masterdata/MasterDataEditor.h"
#include "tests/masterdata/ForeignImportFixture.h"

namespace {

using foreignfixture::ForeignImportTest;

// Adds nothing of its own; the tests below use only what ForeignImportTest gives them.
class CadSheetImportTest : public ForeignImportTest {};

} // namespace

// A MegaCAD sheet sets the material with each "Material:" row for the rows after it. A "Pos." row
// marks a heading. Under a heading that names the columns, H, J and K give quantity, length and
// width. Under a heading without those names, the values come from N, O and R.
TEST_F(CadSheetImportTest, MegaCadHeadingsAndMaterials)
{
    platform::XlsxWriter w;
    w.start(home.file("mega.xlsx"), QStringLiteral("Erstes"));
    // Sheet 0 has a single part in the N, O and R columns. It is read last, so it lands in grid
    // row 4.
    fillSheet(w, {row({{"A", "9"}, {"B", "Vorher"}, {"N", 1.0}, {"O", 100.0}, {"R", 50.0}})});
    w.addSheet(QStringLiteral("Zweites"));
    // The row "1 Vor" comes before any "Material:" row, so it gets no material. The N value of row
    // "12" (9) is passed over because its heading names H, J and K.
    fillSheet(w, {row({{"A", "1"}, {"B", "Vor"}, {"E", "ohne"}, {"N", 2.0}, {"O", 100.0}, {"R", 50.0}}),
                  row({{"A", "Material:"}, {"D", "SP19"}}),
                  row({{"A", "Pos."}, {"H", "Mng"}, {"J", "L"}, {"K", "B"}, {"L", "Mng"}}),
                  row({{"A", "12"}, {"B", "Seite"}, {"E", "links"}, {"H", 3.0}, {"J", 720.0}, {"K", 560.0}, {"N", 9.0}}),
                  row({{"A", "12a"}, {"B", "Nicht"}, {"H", 1.0}}),
                  row({{"A", "Material:"}, {"D", "NEU19"}}),
                  row({{"A", "Pos."}, {"H", "Menge"}}),
                  row({{"A", "13"}, {"B", "Boden"}, {"N", 1.0}, {"O", 300.5}, {"R", 200.0}})});
    ASSERT_TRUE(w.finish());
    // The factor of 7 checks that the CAD sheets ignore it: quantities come out as 2 and 3, just
    // as the sheet gives them.
    ImportQuantityFactor() = 7; // not used by the CAD sheets
    // The suffix "#1#0" reads sheet 1 ("Zweites") first and then sheet 0 ("Erstes").
    runImport(QStringLiteral("MegaCAD ZM"), home.file("mega.xlsx#1#0"));
    // Rows 1 to 3 come from "Zweites" and row 4 from "Erstes". Row "12a" gives no grid row.
    ASSERT_EQ(rows(), 4);
    EXPECT_EQ(cell(ColMaterial, 1), QString()); // before the first material row
    // The identification is column A, a blank, then column B.
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("1 Vor"));
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("2"));
    EXPECT_EQ(cell(ColKennung, 2), QStringLiteral("12 Seite"));
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("SP19"));
    EXPECT_EQ(cell(ColMenge, 2), QStringLiteral("3"));
    EXPECT_EQ(cell(ColLaenge, 2), QStringLiteral("720"));
    EXPECT_EQ(cell(ColBreite, 2), QStringLiteral("560"));
    // Column E goes to the remark.
    EXPECT_EQ(cell(ColBemerkung, 2), QStringLiteral("links"));
    // A heading without the names goes back to N, O and R.
    EXPECT_EQ(cell(ColMaterial, 3), QStringLiteral("NEU19"));
    // The sheet's 300.5 is written with a decimal comma in the grid.
    EXPECT_EQ(cell(ColLaenge, 3), QStringLiteral("300,5"));
    // Sheet 0 after sheet 1.
    EXPECT_EQ(cell(ColKennung, 4), QStringLiteral("9 Vorher"));
    // A board that the board table lacks is logged in BatchErrors, so the test expects no question
    // for it.
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Platte \"NEU19\" nicht vorhanden!")));
    expectDump(QStringLiteral("megacad"));
}

// The sheet "Stückliste" is read in place of the first sheet, "Info". The heading row, a quantity
// of 0 and a quantity "abc" each give no part, which leaves two rows.
TEST_F(CadSheetImportTest, TrunCadPartsList)
{
    platform::XlsxWriter w;
    w.start(home.file("trun.xlsx"), QStringLiteral("Info"));
    fillSheet(w, {row({{"A", 5.0}, {"B", "nicht diese"}})});
    w.addSheet(QStringLiteral("Stückliste"));
    // Columns: A quantity, B identification, G material, H/I top coating, L bottom coating,
    // V/Y/P/S edges, AG/AH file names.
    fillSheet(w, {row({{"A", "Anzahl"}, {"B", "Teil"}}),
                  row({{"A", 2.0}, {"B", "T|1"}, {"C", "Tür"}, {"D", 720.0}, {"E", 560.0}, {"G", "SP19"}, {"H", "Eiche"},
                       {"I", "natur"}, {"L", "Weiß"}, {"N", "nie"}, {"V", "ABS2"}, {"Y", "KY"}, {"P", "KP"}, {"S", "KS"},
                       {"AR", "ar"}, {"AG", "C:\\Parts\\Front.dxf"}, {"AH", "/home/cad/Seite.MPR"}}),
                  row({{"A", 1.0}, {"B", "x"}, {"C", "MDF19"}, {"D", 300.0}, {"E", 0.0}, {"N", "Weiß"}, {"J", "Buche"}}),
                  row({{"A", 0.0}, {"B", "null"}}),
                  row({{"A", "abc"}, {"B", "text"}})});
    ASSERT_TRUE(w.finish());
    runImport(QStringLiteral("TrunCAD (F)"), home.file("trun.xlsx"));
    ASSERT_EQ(rows(), 2);
    // A "|" in the identification becomes the broken bar U+00A6 in the grid.
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("T") + QChar(0x00A6) + QStringLiteral("1"));
    EXPECT_EQ(cell(ColBelagOben, 1), QStringLiteral("Eiche/natur"));
    EXPECT_EQ(cell(ColBelagUnten, 1), QStringLiteral("Weiß"));
    // Edges map V to front, Y to back, P to left and S to right.
    EXPECT_EQ(cell(ColKanteVorne, 1), QStringLiteral("ABS2"));
    EXPECT_EQ(cell(ColKanteHinten, 1), QStringLiteral("KY"));
    EXPECT_EQ(cell(ColKanteLinks, 1), QStringLiteral("KP"));
    EXPECT_EQ(cell(ColKanteRechts, 1), QStringLiteral("KS"));
    // AG and AH give the file's base name, without folder or extension. This works with a
    // backslash or slash path and with an upper-case extension.
    EXPECT_EQ(cell(ColAnzahlGesamt, 1), QStringLiteral("Front"));
    EXPECT_EQ(cell(ColPosition, 1), QStringLiteral("Seite"));
    // Row 2 has no G, so C ("MDF19") stands in as the material.
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("MDF19")); // the remark stands in
    // A width of 0 leaves the width cell empty.
    EXPECT_EQ(cell(ColBreite, 2), QString());
    // Row 2 has no H or L. N then takes the top coating and J the bottom one. In row 1, N ("nie")
    // is not used.
    EXPECT_EQ(cell(ColBelagOben, 2), QStringLiteral("Weiß"));
    EXPECT_EQ(cell(ColBelagUnten, 2), QStringLiteral("Buche"));
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Platte \"Eiche/natur\" nicht vorhanden!")));
    expectDump(QStringLiteral("truncad_f"));

    // Without a sheet "Stückliste" the sheet of the suffix is read.
    platform::XlsxWriter v;
    v.start(home.file("ohne.xlsx"), QStringLiteral("Eins"));
    fillSheet(v, {row({{"A", 1.0}, {"B", "eins"}})});
    v.addSheet(QStringLiteral("Zwei"));
    fillSheet(v, {row({{"A", 1.0}, {"B", "zwei"}})});
    ASSERT_TRUE(v.finish());
    // Emptying the grid and putting the cursor back to row 1 makes the second import start again
    // at grid row 1.
    Order().SG_Quorix.ClearData();
    ImportState().ImportRowCursor = 1;
    // "ohne.xlsx" has no "Stückliste", so the suffix "#1" picks sheet "Zwei".
    runImport(QStringLiteral("TrunCAD (F)"), home.file("ohne.xlsx#1"));
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("zwei"));
}

// The Z2 layout reads the cut list on the first sheet and then appends the rows of the
// "Fertigteile" sheet.
TEST_F(CadSheetImportTest, TrunCadCutListAndFinishedParts)
{
    platform::XlsxWriter w;
    w.start(home.file("z2.xlsx"), QStringLiteral("Zuschnitt (2)"));
    fillSheet(w, {row({{"A", "Anz"}}),
                  row({{"A", 2.0}, {"B", "Z|1"}, {"C", "Seite"}, {"D", "SP19"}, {"G", 720.0}, {"H", 560.0}, {"L", "ABS2"},
                       {"M", "KM"}, {"J", "KJ"}, {"K", "KK"}, {"P", "C:\\a\\p.dxf"}, {"Q", "q.mpr"}}),
                  row({{"A", 1.0}, {"C", "Leiste"}, {"G", 900.0}})});
    w.addSheet(QStringLiteral("Fertigteile"));
    // On "Fertigteile", the heading row is skipped, A gives the quantity and B the material. C
    // ("mehr") does not become a remark.
    fillSheet(w, {row({{"A", "Menge"}, {"B", "Material"}}), row({{"A", 4.0}, {"B", "Griff"}, {"C", "mehr"}})});
    ASSERT_TRUE(w.finish());
    runImport(QStringLiteral("TrunCAD (Z2)"), home.file("z2.xlsx"));
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("Z") + QChar(0x00A6) + QStringLiteral("1"));
    EXPECT_EQ(cell(ColKanteVorne, 1), QStringLiteral("ABS2"));
    EXPECT_EQ(cell(ColKanteHinten, 1), QStringLiteral("KM"));
    EXPECT_EQ(cell(ColKanteLinks, 1), QStringLiteral("KJ"));
    EXPECT_EQ(cell(ColKanteRechts, 1), QStringLiteral("KK"));
    EXPECT_EQ(cell(ColAnzahlGesamt, 1), QStringLiteral("p"));
    EXPECT_EQ(cell(ColPosition, 1), QStringLiteral("q"));
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("Leiste"));
    EXPECT_EQ(cell(ColBreite, 2), QString());
    EXPECT_EQ(cell(ColMenge, 3), QStringLiteral("4"));
    EXPECT_EQ(cell(ColMaterial, 3), QStringLiteral("Griff"));
    EXPECT_EQ(cell(ColBemerkung, 3), QString());
    expectDump(QStringLiteral("truncad_z2"));

    // The same cells in a BIFF workbook read alike.
    Order().SG_Quorix.ClearData();
    ImportState().ImportRowCursor = 1;
    // The BIFF copy must give the very dump of the XLSX run. This ties both readers to the same
    // cells.
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("foreign/TRUNZ2.XLS")), home.file("TRUNZ2.XLS")));
    runImport(QStringLiteral("TrunCAD (Z2)"), home.file("TRUNZ2.XLS"));
    expectDump(QStringLiteral("truncad_z2"));
}

// SmartWOP parts start at sheet row 12. The sheet row 9 cell in AY holds the oversize given to new
// edge bandings.
TEST_F(CadSheetImportTest, SmartWopPartsEdgesAndFittings)
{
    platform::XlsxWriter w;
    w.start(home.file("wop.xlsx"));
    QList<QVariantList> sheet;
    // The eleven rows before the parts: row 1 is a heading and row 9 holds "1,5" in AY.
    for (int r = 1; r <= 11; ++r)
        sheet << (r == 1 ? row({{"A", "Kopf"}, {"G", "Material"}}) : r == 9 ? row({{"AY", "1,5"}}) : QVariantList());
    // A part row can also carry an edge definition (AW code, AX name, AY article, BA supplier) and
    // a fitting (BJ name, BK number, BL finish, BO quantity, BQ supplier, BG part).
    sheet << row({{"A", "P1"}, {"H", 2.0}, {"D", "Tür"}, {"G", "SP19"}, {"L", 720.0}, {"M", 560.0}, {"U", "K1"},
                  {"V", "-"}, {"S", "K2"}, {"T", "-"}, {"AC", "-"}, {"AD", "Eiche"}, {"C", "c28"}, {"O", "o21"},
                  {"P", "p22"}, {"Q", "q19"}, {"R", "90"}, {"AN", "C:\\Parts\\Tuer.dxf"}, {"AO", "/x/y/z.mpr"},
                  {"AW", "K1"}, {"AX", "ABS Weiß"}, {"AY", "EK-1"}, {"BA", "Lieferant A"}, {"BG", "P1"},
                  {"BJ", "Topfband 110 Grad mit Feder \t"}, {"BK", "4711"}, {"BL", "vernickelt"}, {"BO", 4.0},
                  {"BQ", "Beschlag AG"}});
    // With no A there is no part. The row still defines edge K2 as "ABS2" and brings the fitting
    // "Knopf".
    sheet << row({{"R", "0"}, {"AW", "K2"}, {"AX", "ABS2"}, {"BJ", "Knopf"}, {"BK", "K9"}, {"BO", 1.0}});
    // P2 has a width of 0 and an angle "0", and its path uses forward slashes.
    sheet << row({{"A", "P2"}, {"H", 1.0}, {"G", "MDF19"}, {"L", 400.0}, {"M", 0.0}, {"R", "0"},
                  {"AN", "C:/Parts/Seite.dxf"}});
    fillSheet(w, sheet);
    ASSERT_TRUE(w.finish());
    runImport(QStringLiteral("SmartWOP"), home.file("wop.xlsx"));
    // The two parts come first, then the two fittings.
    ASSERT_EQ(rows(), 4);
    // An angle in R other than "0" prefixes the AN base name as "90°-". P2's "0" gives plain
    // "Seite".
    EXPECT_EQ(cell(ColInfo, 1), QStringLiteral("90°-Tuer"));
    EXPECT_EQ(cell(ColCnc, 1), QStringLiteral("z"));
    // Edge codes are replaced by their AX names. This includes K2, which a later row defines, so
    // every definition is gathered before the parts are written. A "-" leaves the cell empty.
    EXPECT_EQ(cell(ColKanteVorne, 1), QStringLiteral("ABS Weiß")); // the code replaced by its name
    EXPECT_EQ(cell(ColKanteLinks, 1), QStringLiteral("ABS2"));
    EXPECT_EQ(cell(ColKanteHinten, 1), QString());                 // "-"
    // An AC of "-" leaves the top coating empty, and AD fills the bottom coating.
    EXPECT_EQ(cell(ColBelagOben, 1), QString());
    EXPECT_EQ(cell(ColBelagUnten, 1), QStringLiteral("Eiche"));
    EXPECT_EQ(cell(ColSchnitte, 1), QStringLiteral("q19"));
    EXPECT_EQ(cell(ColInfo, 2), QStringLiteral("Seite"));
    EXPECT_EQ(cell(ColBreite, 2), QString());
    // The fittings follow the parts.
    EXPECT_EQ(cell(ColMaterial, 3), QStringLiteral("4711 Topfband 110 Grad mit"));
    EXPECT_EQ(cell(ColBemerkung, 3), QStringLiteral("Topfband 110 Grad mit Feder"));
    // This column holds BJ and BL joined by a blank.
    EXPECT_EQ(cell(ColAnzahlGesamt, 3), QStringLiteral("Topfband 110 Grad mit Feder vernickelt"));
    EXPECT_EQ(cell(ColInfo, 3), QStringLiteral("Beschlag AG"));
    EXPECT_EQ(cell(ColMenge, 3), QStringLiteral("4"));
    // The fitting takes BG, the part that brought it, as its identification.
    EXPECT_EQ(cell(ColKennung, 3), QStringLiteral("P1"));
    EXPECT_EQ(cell(ColMaterial, 4), QStringLiteral("K9 Knopf"));
    // The new article's fields: 2 is name plus finish, 5 is the number, 6 is the supplier, and 8
    // is the unit "Stück".
    ASSERT_TRUE(hasKey(Artikel, QStringLiteral("4711 Topfband 110 Grad mit")));
    EXPECT_EQ(Artikel->GetField(2), QStringLiteral("Topfband 110 Grad mit Feder vernickelt"));
    EXPECT_EQ(Artikel->GetField(5), QStringLiteral("4711"));
    EXPECT_EQ(Artikel->GetField(6), QStringLiteral("Beschlag AG"));
    EXPECT_EQ(Artikel->GetField(8), QStringLiteral("Stück"));
    // The new edge banding with the oversize of row 9.
    ASSERT_TRUE(hasKey(Kanten, QStringLiteral("ABS Weiß")));
    EXPECT_EQ(Kanten->GetField(4), QStringLiteral("1,5"));
    EXPECT_EQ(Kanten->GetField(7), QStringLiteral("Lieferant A"));
    EXPECT_EQ(Kanten->GetField(9), QStringLiteral("EK-1"));
    expectDump(QStringLiteral("smartwop"));

    // Into the extra items instead.
    Order().Reset();
    ImportState().ImportRowCursor = 1;
    settings::set("UebernahmeInZusatzGrid", true);
    runImport(QStringLiteral("SmartWOP"), home.file("wop.xlsx"));
    EXPECT_EQ(rows(), 2);
    // In the extra items, column 1 is the key, 2 the quantity and 6 the identification of the
    // bringing part.
    EXPECT_EQ(Order().SG_Zusatz.GetCells(1, 1), QStringLiteral("4711 Topfband 110 Grad mit"));
    EXPECT_EQ(Order().SG_Zusatz.GetCells(2, 1), QStringLiteral("4"));
    EXPECT_EQ(Order().SG_Zusatz.GetCells(6, 1), QStringLiteral("P1"));   // the part that brought it
    EXPECT_EQ(Order().SG_Zusatz.GetCells(1, 2), QStringLiteral("K9 Knopf"));
}

// An attended run opens the master-data editor on each record it creates: first the article, then
// the edge.
TEST_F(CadSheetImportTest, SmartWopOpensTheEditorOnWhatItCreated)
{
    platform::XlsxWriter w;
    w.start(home.file("neu.xlsx"));
    QList<QVariantList> sheet;
    for (int r = 1; r <= 11; ++r)
        sheet << QVariantList();
    sheet << row({{"A", "P1"}, {"H", 1.0}, {"G", "SP19"}, {"L", 100.0}, {"M", 50.0}, {"U", "E7"}, {"AW", "E7"},
                  {"AX", "Kante neu"}, {"BJ", "Schraube"}, {"BK", "S1"}, {"BO", 8.0}});
    fillSheet(w, sheet);
    ASSERT_TRUE(w.finish());
    // The attended seam lets the editors open. Their questions are recorded and checked at the
    // end.
    testsupport::AttendedSeam person;
    QStringList opened;
    // Each form is recorded by its title and the key of the current record at that moment.
    // Returning Rejected closes it.
    SetToolDialogRunner([&](QDialog& d) {
        if (dynamic_cast<TStammdatenForm*>(&d))
            opened << d.windowTitle() + QLatin1Char(':') + (d.windowTitle().startsWith(QLatin1String("Kanten")) ? Kanten->GetField(1) : Artikel->GetField(1));
        return int(QDialog::Rejected);
    });
    runImport(QStringLiteral("SmartWOP"), home.file("neu.xlsx"));
    // The form the import left behind is deleted, so it does not outlive the test.
    if (StammdatenFormExists())
        delete &StammdatenForm();
    EXPECT_EQ(opened, QStringList({QStringLiteral("Artikel Stammdaten:S1 Schraube"), QStringLiteral("Kanten Stammdaten:Kante neu")}));
    EXPECT_EQ(cell(ColKanteVorne, 1), QStringLiteral("Kante neu"));
    // The new edge is in the master data by the time the part's edge is checked, so no question
    // names it.
    EXPECT_TRUE(person.seam->askedTexts().filter(QStringLiteral("Kante neu")).isEmpty()); // known by then: not asked
}

// A parts list added to an open order renames and checks the edges of its
// own rows only: the order's rows, whose edge cells hold the sheet's code
// and an edge the master data do not know, stay as they were and are not
// asked about. A sheet with an edge definition alone brings no part: the
// order stays unmodified and the notice names what came into the master
// data; a sheet with a part brings it after the order's rows.
TEST_F(CadSheetImportTest, SmartWopAddedToAnOrderLeavesTheOrdersRowsAlone)
{
    // file is the sheet to write; part says whether the sheet holds a part row besides the edge
    // definition.
    struct Case {
        const char* file;
        bool part;
    };
    for (const Case& c : {Case{"kanten.xlsx", false}, Case{"teil.xlsx", true}}) {
        SCOPED_TRACE(c.file);
        Order().Reset();
        // The edge is removed first so that each case creates "ABS Weiß" anew.
        if (LocateKey(QStringLiteral("ABS Weiß"), Kanten))
            Kanten->Delete();
        platform::XlsxWriter w;
        w.start(home.file(QString::fromLatin1(c.file)));
        QList<QVariantList> sheet;
        for (int r = 1; r <= 11; ++r)
            sheet << (r == 9 ? row({{"AY", "1,5"}}) : QVariantList());
        if (c.part)
            sheet << row({{"A", "Neu"}, {"H", 1.0}, {"G", "SP19"}, {"L", 300.0}, {"M", 200.0}, {"U", "K1"}});
        sheet << row({{"AW", "K1"}, {"AX", "ABS Weiß"}, {"AY", "EK-1"}});
        fillSheet(w, sheet);
        ASSERT_TRUE(w.finish());

        OrderGrid& grid = Order().SG_Quorix;
        // The order's own rows hold the sheet's code "K1" and an unknown edge. Both must come
        // through untouched and unasked.
        grid.ReplaceRows({QStringList{"Front", "8", "", "SP19", "720", "560", "K1", "K1"},
                          QStringList{"Seite", "2", "", "MDF19", "600", "300", "ABS2", "XY unbekannt"}});
        // A named order file that is not modified lets the test see whether the added sheet marks
        // it modified.
        Order().CurrentOrderFile = QStringLiteral("Kueche.WOP");
        Order().OrderModified = false;
        // first is the grid row where an added part lands; the rows before it are the order's and
        // are saved in before.
        const int first = grid.GetRowCount();
        const QList<QStringList> before = orderRows(first - 1);
        testsupport::AttendedSeam person;
        SetToolDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
        addToOrder(QStringLiteral("SmartWOP"), home.file(QString::fromLatin1(c.file)));
        if (StammdatenFormExists())
            delete &StammdatenForm();

        EXPECT_EQ(orderRows(first - 1), before);
        // No question may mention the order's unknown edge or the code K1.
        for (const QString& t : person.seam->askedTexts())
            EXPECT_FALSE(t.contains(QStringLiteral("XY unbekannt")) || t.contains(QStringLiteral("K1"))) << t.toStdString();
        EXPECT_TRUE(hasKey(Kanten, QStringLiteral("ABS Weiß")));
        // The order counts as modified only when a part came in.
        EXPECT_EQ(Order().OrderModified, c.part);
        if (c.part) {
            ASSERT_EQ(grid.GetRowCount(), first + 1);
            EXPECT_EQ(cell(ColKennung, first), QStringLiteral("Neu"));
            EXPECT_EQ(cell(ColKanteVorne, first), QStringLiteral("ABS Weiß"));
        } else {
            EXPECT_EQ(grid.GetRowCount(), first);
            ASSERT_FALSE(person.seam->askedTexts().isEmpty());
            // The last notice names the file, says nothing came into the order, and lists the edge
            // created in the master data.
            EXPECT_EQ(person.seam->askedTexts().last(),
                      QStringLiteral("Die Datei ") + home.file(QString::fromLatin1(c.file))
                          + QStringLiteral(" enthält keine Teile; in den Auftrag wurde nichts übernommen. Neu in den "
                                           "Stammdaten: Kante \"ABS Weiß\"."));
        }
    }
}

// The key is the number, a blank, then the name's words, added until their joined length passes
// 20. "Topfband 110 Grad" has 17 characters, so "mit" is added, making 21, and "Feder" is left
// out.
TEST(FittingKey, WordsUntilLongerThanTwenty)
{
    EXPECT_EQ(FittingArticleKey(QStringLiteral("4711"), QStringLiteral("Topfband 110 Grad mit Feder")),
              QStringLiteral("4711 Topfband 110 Grad mit"));
    // With no number there is no leading blank.
    EXPECT_EQ(FittingArticleKey(QString(), QStringLiteral("Knopf")), QStringLiteral("Knopf"));
    // A "|" in the name becomes U+00A6 in the key as well.
    EXPECT_EQ(FittingArticleKey(QStringLiteral("9"), QStringLiteral("A|B")), QStringLiteral("9 A") + QChar(0x00A6) + QStringLiteral("B"));
}
