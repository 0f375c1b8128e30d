// The assemblies: their files, the expansion into order rows, the insert
// dialog's placeholders and formulas, and the formula sheet.

#include "tests/masterdata/AssemblyFixture.h"
#include "foundation/Evaluator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Button;

// ------------------------------------------------------------------ files

TEST_F(AssemblyTest, FilesRoundTripEveryTextAndColour)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    const QString odd = "a|b\\c\r\nÄöü ß\tx";
    row(w.BgrMaterialGrid, {"Korpus", "Platte", odd, "1"});
    w.BgrMaterialGrid.SetCellColor(1, 1, 0x00FF80);
    row(w.BgrWerteGrid, {"Höhe", "Hoehe", "720", "", "bild|1.bmp"});
    row(w.BGRFormelGrid, {"1", "Hoehe-2*19", "|", "<Korpus>", "", "Zeile1\nZeile2"});
    w.BGRFormelGrid.SetCellColor(6, 1, 0x123456);
    ASSERT_TRUE(WriteAssemblyData(home.file("Schrank.BKA")));
    ASSERT_TRUE(WriteAssemblyFormulas(home.file("Schrank.WKA")));
    const QByteArray bytes = home.readFile("Schrank.BKA");
    EXPECT_TRUE(bytes.startsWith("QuorixBaugruppe|1|BKA|\r\n"));

    ResetAssemblyGrids(w);
    LoadAssemblyData(home.file("Schrank.BKA"), true);
    LoadAssemblyFormulas(home.file("Schrank.WKA"), true);
    EXPECT_TRUE(dialogs->asked().isEmpty());
    EXPECT_EQ(w.BgrMaterialGrid.CellText(3, 1), odd);
    EXPECT_EQ(w.BgrMaterialGrid.CellColor(1, 1), 0x00FF80u);
    EXPECT_EQ(w.BgrWerteGrid.CellText(5, 1), "bild|1.bmp");
    EXPECT_EQ(w.BgrWerteGrid.CellText(4, 1), "0"); // an empty "Eingabe" becomes 0
    EXPECT_EQ(w.BGRFormelGrid.CellText(3, 1), "|");
    EXPECT_EQ(w.BGRFormelGrid.CellText(6, 1), "Zeile1\nZeile2");
    EXPECT_EQ(w.BGRFormelGrid.CellColor(6, 1), 0x123456u);
    EXPECT_EQ(w.BGRFormelGrid.Cols(), AssemblyFormulaColumns);
    EXPECT_EQ(w.BGRFormelnDateiname, home.file("Schrank.WKA"));
}

TEST_F(AssemblyTest, TypeListAlwaysOffersFiveKinds)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    row(w.BgrMaterialGrid, {"Korpus", "Platte", "SPAN19", "1"});
    w.MaterialTypes = {"Platte", "Kante", "Artikel"};
    ASSERT_TRUE(WriteAssemblyData(home.file("Drei.BKA")));
    EXPECT_TRUE(home.readFile("Drei.BKA").contains("Platte\\nKante\\nArtikel|"));
    LoadAssemblyData(home.file("Drei.BKA"), true);
    EXPECT_EQ(w.MaterialTypes, QStringList({"Platte", "Kante", "Artikel", "Profile", "Service"}));
}

TEST_F(AssemblyTest, ForeignOrDamagedFileLeavesGridsAndTellsOnce)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    row(w.BGRFormelGrid, {"1", "100", "100", "X"});
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"Alt.WKA", QByteArray("TPF0\x01\x02grid stream", 17)},
        {"Kurz.WKA", "QuorixBaugruppe|1|WKA|\r\nTabelle|BGRFormelGrid|1|1||\r\nSpalte|Anzahl|50||0||1||\r\n"},
        {"Falsch.WKA", "QuorixBaugruppe|1|BKA|\r\nEnde|\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.writeFile(c.name, c.content);
        dialogs->clearAsked();
        AssemblyModifiedFlags().Formulas = true;
        LoadAssemblyFormulas(home.file(c.name), true);
        EXPECT_EQ(dialogs->askedTexts(), QStringList({home.file(c.name) + " kann nicht gelesen werden"}));
        EXPECT_EQ(w.BGRFormelGrid.Rows(), 1);
        EXPECT_EQ(w.BGRFormelGrid.CellText(4, 1), "X");
        EXPECT_TRUE(w.BGRFormelnDateiname.isEmpty());
        EXPECT_FALSE(AssemblyModifiedFlags().Formulas);
    }
    // The default files load silently.
    dialogs->clearAsked();
    w.BgrMaterialGrid.SetRows(0);
    LoadDefaultAssemblyFiles();
    EXPECT_TRUE(dialogs->asked().isEmpty());
}

// Entering the tab loads the default files into empty grids, but never over
// values typed and not yet saved (nor does it forget that they were typed).
TEST_F(AssemblyTest, DefaultFilesLeaveUnsavedValuesAlone)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    row(w.BgrMaterialGrid, {"Korpus", "Platte", "SPAN19", "1"});
    row(w.BgrWerteGrid, {"Breite", "Breite", "600", "0", ""});
    ASSERT_TRUE(WriteAssemblyData(home.file("Default.BKA")));
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "values typed" : "nothing typed");
        ResetAssemblyGrids(w);
        row(w.BgrWerteGrid, {"Tiefe", "Tiefe", "500", "0", ""});
        AssemblyModifiedFlags().Data = typed;
        LoadDefaultAssemblyFiles();
        EXPECT_EQ(w.BgrWerteGrid.CellText(2, 1), typed ? "Tiefe" : "Breite");
        EXPECT_EQ(w.BgrMaterialGrid.Rows(), typed ? 0 : 1);
        EXPECT_EQ(AssemblyModifiedFlags().Data, typed);
    }
    // Without a default file the flag of typed formulas stays as well.
    ResetAssemblyGrids(w);
    AssemblyModifiedFlags().Formulas = true;
    LoadDefaultAssemblyFiles();
    EXPECT_TRUE(AssemblyModifiedFlags().Formulas);
}

TEST_F(AssemblyTest, PathsRelativeToTheAssemblyFolder)
{
    settings::set("KelvaPfad", home.file("KELVA"));
    const QString folder = home.file("KELVA");
    EXPECT_EQ(RelativeToKelvaPath(folder + "/Moebel/Schrank.WKA"), "Moebel/Schrank.WKA");
    EXPECT_EQ(RelativeToKelvaPath(home.file("kelva/Schrank.WKA")), home.file("kelva/Schrank.WKA"));
    EXPECT_EQ(RelativeToKelvaPath(home.file("kelva/Schrank.WKA"), true), "Schrank.WKA");
    EXPECT_EQ(RelativeToKelvaPath("/anders/Schrank.WKA"), "/anders/Schrank.WKA");
    EXPECT_EQ(AbsoluteFromKelvaPath("Schrank.WKA"), folder + "/Schrank.WKA");
    EXPECT_EQ(AbsoluteFromKelvaPath("/anders/Schrank.WKA"), "/anders/Schrank.WKA");
    EXPECT_EQ(AbsoluteFromKelvaPath("C:\\Schrank.WKA"), "C:\\Schrank.WKA");
    settings::set("KelvaPfad", QString());
    EXPECT_EQ(AbsoluteFromKelvaPath("Schrank.WKA"), home.path() + "/Schrank.WKA");
}

TEST_F(AssemblyTest, SaveQuestionKeepsChangesUnlessSavedOrRefused)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    row(w.BGRFormelGrid, {"1", "100", "100", "X"});
    // No change: nothing asked.
    EXPECT_TRUE(QuerySaveAssembly(false, false));
    EXPECT_TRUE(dialogs->asked().isEmpty());
    AssemblyModifiedFlags().Formulas = true;
    // Cancel: false, nothing saved.
    dialogs->queueButton(Button::Cancel);
    EXPECT_FALSE(QuerySaveAssembly(true, false));
    // No: true, flag stays, a later question asks again.
    dialogs->queueButton(Button::No);
    EXPECT_TRUE(QuerySaveAssembly(true, false));
    EXPECT_TRUE(AssemblyModifiedFlags().Formulas);
    // Yes, then the save dialog cancelled: false (closing must not go on).
    dialogs->queueButton(Button::Yes);
    dialogs->queueButton(Button::Cancel);
    EXPECT_FALSE(QuerySaveAssembly(true, false));
    EXPECT_TRUE(AssemblyModifiedFlags().Formulas);
    // Yes and a file: saved, flag cleared.
    dialogs->clearAsked();
    dialogs->queueButton(Button::Yes);
    dialogs->queueText(home.file("Neu.WKA"));
    EXPECT_TRUE(QuerySaveAssembly(true, false));
    EXPECT_FALSE(AssemblyModifiedFlags().Formulas);
    ASSERT_GE(dialogs->asked().size(), 2);
    EXPECT_EQ(dialogs->asked().at(0).text, "Änderungen in KELVA speichern");
    EXPECT_EQ(dialogs->asked().at(1).caption, "Baugruppen-Formeln speichern");
    EXPECT_EQ(dialogs->asked().at(1).filter, "Baugruppen-Formeln|*.WKA");
    EXPECT_TRUE(QFile::exists(home.file("Neu.WKA")));
    // Open after a refused save does nothing.
    AssemblyModifiedFlags().Formulas = true;
    dialogs->clearAsked();
    dialogs->queueButton(Button::Cancel);
    OpenAssemblyFormulas();
    EXPECT_EQ(dialogs->asked().size(), 1);
    // The data save uses its own filter text.
    AssemblyModifiedFlags().Data = true;
    dialogs->clearAsked();
    dialogs->queueButton(Button::No);
    EXPECT_TRUE(QuerySaveAssembly(false, true));
    dialogs->clearAsked();
    dialogs->queueText(home.file("D.BKA"));
    EXPECT_TRUE(SaveAssemblyData());
    EXPECT_EQ(dialogs->asked().at(0).filter, "Baugeruppen-Daten|*.BKA");
    EXPECT_FALSE(AssemblyModifiedFlags().Data);
}

TEST_F(AssemblyTest, PasteByHeadingIntoReorderedColumns)
{
    GridModel& g = AssemblyWorkspace().BGRFormelGrid;
    g.MoveColumn(3, 1); // Breite first
    // A copy of rows with the headings Anzahl and Breite.
    QString clip = QStringLiteral("KELVA\r\nAnzahl\tBreite\t\r\n1\t500\t\r\n2\t600\t\r\n");
    g.PasteText(clip);
    ASSERT_EQ(g.Rows(), 2);
    EXPECT_EQ(g.CellText(BgrAnzahl, g.DataRowAt(1)), "1");
    EXPECT_EQ(g.CellText(BgrBreite, g.DataRowAt(1)), "500");
    EXPECT_EQ(g.CellText(BgrBreite, g.DataRowAt(2)), "600");
    EXPECT_TRUE(dialogs->asked().isEmpty());
    EXPECT_TRUE(AssemblyModifiedFlags().Formulas);
    // A heading that names no column: one notice, the column at its position.
    QString unknown = QStringLiteral("KELVA\r\nGibtsNicht\t\r\n7\t\r\n");
    g.PasteText(unknown);
    EXPECT_EQ(dialogs->askedTexts(), QStringList({"Spalte GibtsNicht nicht gefunden"}));
}

TEST_F(AssemblyTest, CopyPutsMarkerAndHeadingsInFront)
{
    GridModel& g = AssemblyWorkspace().BGRFormelGrid;
    row(g, {"2", "Breite-38"});
    g.SelectRows({1});
    QString data = g.SelectionText();
    CopyFormulasToClipboard(data);
    EXPECT_TRUE(data.startsWith("KELVA\r\nAnzahl\tLänge\tBreite\t"));
    EXPECT_TRUE(data.contains("\r\n2\tBreite-38\t"));
    // Pasted back into an empty grid, it inserts the row.
    g.SetRows(0);
    g.PasteText(data);
    ASSERT_EQ(g.Rows(), 1);
    EXPECT_EQ(g.CellText(2, 1), "Breite-38");
}

// ------------------------------------------------------------- expansion

TEST_F(AssemblyTest, ExpansionEvaluatesFormulasAndSlots)
{
    buildAssembly();
    ASSERT_TRUE(ExpandCurrentAssembly());
    // Heading (empty file name: none), the row into the empty order row.
    EXPECT_EQ(orderRow(1), QStringList({"K1", "2,0", "Seite", "SPAN19", "562,0", "500,0"}));
    EXPECT_EQ(Order().SG_Quorix.RowCount(), 3); // one empty row follows
    // Count 3: the quantity is 6,0; a typed 800 overrides the grid's 600.
    Order().Reset();
    Order().SG_Quorix.SetRowCount(2);
    editInput = [](GridModel& g) {
        g.SetCellText(2, 1, "3");
        for (int r = 3; r <= g.Rows(); ++r) {
            if (g.CellText(1, r).endsWith("[Breite]"))
                g.SetCellText(2, r, "800");
            if (g.CellText(1, r) == "Korpus")
                g.SetCellText(2, r, "EICHE19");
        }
    };
    ASSERT_TRUE(ExpandCurrentAssembly());
    EXPECT_EQ(orderRow(1), QStringList({"K1", "6,0", "Seite", "EICHE19", "762,0", "500,0"}));
}

TEST_F(AssemblyTest, QuantityWithCountKeepsItsParentheses)
{
    buildAssembly();
    GridModel& f = AssemblyWorkspace().BGRFormelGrid;
    f.SetCellText(1, 1, "2+1");
    row(f, {"", "100", "100", "SPAN19", "", "leer"});
    ExpansionLevel() = -1;
    ExpandAssemblyFormulas(f, 3, QString(), QString());
    EXPECT_EQ(Order().SG_Quorix.Cell(ColMenge, 1), "9,0");
    EXPECT_EQ(Order().SG_Quorix.Cell(ColMenge, 2), ""); // an empty quantity stays empty
}

// Every row of the formula grid comes into the order with its values, or
// with a formula that cannot be read as written, or is left out for a value
// of 0 or less or for want of a material; all but the first are named, by
// their row and remark, in one notice.
TEST_F(AssemblyTest, RowsComeInAsWrittenOrAreNamed)
{
    buildAssembly();
    GridModel& f = AssemblyWorkspace().BGRFormelGrid;
    const QString deep = QString(10000, '(') + "Breite" + QString(10000, ')');
    const struct {
        QStringList formulas;   // Anzahl, Länge, Breite, Material
        QStringList order;      // Menge, Länge, Breite as they come in; empty: left out
        const char* named;      // the line of the notice, after "Formelzeile n (remark): "
        bool divided = false;   // named as a formula that divided by 0
    } cases[] = {
        {{"1", "1/2", "100", "SPAN19"}, {"1,0", "0,5", "100,0"}, ""},
        {{"1", "Breite/2.5", "562.5", "SPAN19"}, {"1,0", "240,0", "562,5"}, ""},
        {{"1", "Breite - 2 * 19", "1.250", "SPAN19"}, {"1,0", "562,0", "1250,0"}, ""},
        {{"1", "0", "100", "SPAN19"}, {}, "Länge 0,0 ist nicht größer als 0"},
        {{"1", "Breite-600", "100", "SPAN19"}, {}, "Länge 0,0 ist nicht größer als 0"},
        {{"1", "100", "-5", "SPAN19"}, {}, "Breite -5,0 ist nicht größer als 0"},
        {{"Breite-600", "100", "100", "SPAN19"}, {}, "Menge 0,0 ist nicht größer als 0"},
        {{"1", "100", "100", ""}, {}, "kein Material"},
        {{"1", "Breit-38", "100", "SPAN19"}, {"1,0", "Breit-38", "100,0"},
         "Länge \"Breit-38\": Unbekannte Variable Breit bei -38"},
        {{"1", "100", "(Breite+10", "SPAN19"}, {"1,0", "100,0", "(Breite+10"}, "Breite \"(Breite+10\": Falsche Klammern bei "},
        {{"zwei", "100", "100", "SPAN19"}, {"zwei", "100,0", "100,0"}, "Menge \"zwei\": Unbekannte Variable zwei bei "},
        {{"1", "2.5.3", "100", "SPAN19"}, {"1,0", "2.5.3", "100,0"},
         "Länge \"2.5.3\": Fehler: '2.5.3' ist kein gültiger Gleitkommawert"},
        {{"1", "Mass", "100", "SPAN19"}, {"1,0", "562,5", "100,0"}, ""},
        {{"1", "Text-1", "100", "SPAN19"}, {"1,0", "Text-1", "100,0"},
         "Länge \"Text-1\": Fehler: 'abc' ist kein gültiger Gleitkommawert"},
        {{"1", "Text+1", "100", "SPAN19"}, {"1,0", "Text+1", "100,0"}, "Länge \"Text+1\": ergibt \"abc1\", keine Zahl"},
        {{"1", deep, "100", "SPAN19"}, {"1,0", deep, "100,0"},
         "Länge \"(((...\": Die Formel ist zu tief verschachtelt (mehr als 256 Klammern, Funktionen oder "
         "Vorzeichen ineinander)"},
        // A division by 0 counts as 0: the row comes in with that value and
        // is named, or is left out for it and named so.
        {{"1", "Breite - 100/0", "100 + 10/0", "SPAN19"}, {"1,0", "600,0", "100,0"},
         "Länge \"Breite - 100/0\" = 600,0; Breite \"100 + 10/0\" = 100,0", true},
        {{"2/(Breite-600)+1", "100", "100", "SPAN19"}, {"1,0", "100,0", "100,0"}, "Menge \"2/(Breite-600)+1\" = 1,0", true},
        {{"1", "10/0", "100", "SPAN19"}, {}, "Länge 0,0 (\"10/0\" teilt durch 0) ist nicht größer als 0"},
    };
    // Values typed with a decimal point, and one that is no number.
    row(AssemblyWorkspace().BgrWerteGrid, {"Maß", "Mass", "562.5", "0", ""});
    row(AssemblyWorkspace().BgrWerteGrid, {"Ausführung", "Text", "abc", "0", ""});
    f.SetRows(0);
    QStringList skipped, kept, divided;
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        const QString remark = QStringLiteral("Teil %1").arg(n);
        row(f, c.formulas + QStringList({"", remark}));
        QString named = QString::fromUtf8(c.named);
        named.replace("(((...", QString(60, '(') + "...");
        const QString line = QStringLiteral("Formelzeile %1 (%2): %3").arg(n).arg(remark, named);
        if (c.order.isEmpty())
            skipped << line;
        else if (c.divided)
            divided << line;
        else if (*c.named)
            kept << line;
    }
    ExpansionLevel() = -1;
    ExpandAssemblyFormulas(f, 1, QString(), QString());
    const OrderGrid& q = Order().SG_Quorix;
    int r = 0;
    n = 0;
    for (const auto& c : cases) {
        ++n;
        if (c.order.isEmpty())
            continue;
        ++r;
        SCOPED_TRACE(n);
        EXPECT_EQ(q.Cell(ColBemerkung, r), QStringLiteral("Teil %1").arg(n));
        EXPECT_EQ(QStringList({q.Cell(ColMenge, r), q.Cell(ColLaenge, r), q.Cell(ColBreite, r)}), c.order);
    }
    EXPECT_EQ(q.RowCount(), r + 2); // one empty row follows
    ASSERT_EQ(dialogs->askedTexts().size(), 1);
    EXPECT_EQ(dialogs->askedTexts().first().split("\r\n"),
              QStringList({"Es wurden nicht alle Materialen übernommen", "(Menge/Länge/Breite/Material leer)"}) + skipped +
                  QStringList({"Diese Formeln können nicht berechnet werden; sie stehen so im Auftrag:"}) + kept +
                  QStringList({"Diese Formeln teilen durch 0; die Division zählt als 0, die Werte stehen so im Auftrag:"}) +
                  divided);
}

// A parts library is expanded as often as its row's quantity says: never
// for a quantity of 0 or less, one that is no whole number or one that
// cannot be read, and each of these is named. What a library cannot take is
// named with the library's name.
TEST_F(AssemblyTest, LibraryQuantitiesOfZeroOrUnreadableExpandNothing)
{
    settings::set("KelvaPfad", home.path());
    buildAssembly();
    GridModel& f = AssemblyWorkspace().BGRFormelGrid;
    f.SetRows(0);
    row(f, {"1", "Breite-40", "450", "<Korpus>", "", "Boden"});
    row(f, {"1", "Breit", "450", "<Korpus>", "", "Front"});
    ASSERT_TRUE(WriteAssemblyFormulas(home.file("Schubkasten.WKA")));
    f.SetRows(0);
    row(f, {"Breite-600", "", "", "", "Schubkasten", "Null"});
    row(f, {"-1", "", "", "", "Schubkasten", "Minus"});
    row(f, {"x", "", "", "", "Schubkasten", "Falsch"});
    row(f, {"3/2", "", "", "", "Schubkasten", "Halb"});
    row(f, {"2", "", "", "", "Schubkasten", "Zwei"});
    ExpansionLevel() = -1;
    ExpandAssemblyFormulas(f, 1, QString(), QString());
    const OrderGrid& q = Order().SG_Quorix;
    EXPECT_EQ(orderRow(1), QStringList({"", "2,0", "Boden", "SPAN19", "560,0", "450,0"}));
    EXPECT_EQ(orderRow(2), QStringList({"", "2,0", "Front", "SPAN19", "Breit", "450,0"}));
    EXPECT_EQ(q.RowCount(), 4);
    const QString not_ = QStringLiteral("; Bibliothek Schubkasten wird nicht übernommen");
    ASSERT_EQ(dialogs->askedTexts().size(), 1);
    EXPECT_EQ(dialogs->askedTexts().first().split("\r\n"),
              QStringList({"Es wurden nicht alle Materialen übernommen", "(Menge/Länge/Breite/Material leer)",
                           "Formelzeile 1 (Null): Menge 0,0 ist nicht größer als 0" + not_,
                           "Formelzeile 2 (Minus): Menge -1,0 ist nicht größer als 0" + not_,
                           "Formelzeile 3 (Falsch): Menge \"x\" kann nicht berechnet werden (Unbekannte Variable x bei )" + not_,
                           "Formelzeile 4 (Halb): Menge 1,5 ist keine ganze Zahl" + not_,
                           "Diese Formeln können nicht berechnet werden; sie stehen so im Auftrag:",
                           "Schubkasten, Formelzeile 2 (Front): Länge \"Breit\": Unbekannte Variable Breit bei "}));
}

TEST_F(AssemblyTest, TextFormulasAndUnknownSlots)
{
    buildAssembly();
    EXPECT_EQ(ExpandTextFormulas("Pos <Breite/2>", false), "Pos 300,0");
    EXPECT_EQ(ExpandTextFormulas("ohne", false), "ohne");
    EXPECT_EQ(ExpandTextFormulas("<Breite/7>", true), "86");
    EXPECT_EQ(ResolveMaterialSlot("<Korpus>"), "SPAN19");
    EXPECT_EQ(ResolveMaterialSlot("<Fehlt>"), "<Fehlt>");
    EXPECT_EQ(ResolveMaterialSlot(" ABS2 "), "ABS2");
    EXPECT_EQ(EvaluateAssemblyFormula("Unbekannt*2", false), "Unbekannt*2");
}

TEST_F(AssemblyTest, HeadingKeepsTheRemarkOfAFilledOneRowOrder)
{
    buildAssembly();
    OrderGrid& q = Order().SG_Quorix;
    q.SetCell(ColMaterial, 1, "MDF");
    q.SetCell(ColBemerkung, 1, "Tischplatte");
    AssemblyWorkspace().BGRFormelnDateiname = home.file("Unterschrank.WKA");
    ASSERT_TRUE(ExpandCurrentAssembly());
    EXPECT_EQ(q.Cell(ColBemerkung, 1), "Tischplatte");
    EXPECT_EQ(q.Cell(ColBemerkung, 2), "Unterschrank");
    EXPECT_EQ(q.Cell(ColMaterial, 3), "SPAN19");
    // An empty one-row order takes the heading in its row.
    Order().Reset();
    q.SetRowCount(2);
    ASSERT_TRUE(ExpandCurrentAssembly());
    EXPECT_EQ(q.Cell(ColBemerkung, 1), "Unterschrank");
    EXPECT_EQ(q.Cell(ColMaterial, 2), "SPAN19");
}

TEST_F(AssemblyTest, LibrariesExpandInPlaceAndNeverInThemselves)
{
    settings::set("KelvaPfad", home.path());
    TAssemblyWorkspace& w = AssemblyWorkspace();
    buildAssembly();
    // Schubkasten.WKA: one part with a veneer group, one that calls itself.
    GridModel& f = w.BGRFormelGrid;
    f.SetRows(0);
    row(f, {"2", "Breite-40", "450", "<Korpus>", "", "Boden", "", "", "", "", "", "", "", "", "1"});
    row(f, {"1", "", "", "", "Schubkasten"});
    ASSERT_TRUE(WriteAssemblyFormulas(home.file("Schubkasten.WKA")));
    f.SetRows(0);
    row(f, {"2", "", "", "", "Schubkasten", "", "SK"});
    row(f, {"1", "", "", "", "Fehlt"});
    row(f, {"1", "100", "100", "SPAN19", "", "Deckel"});
    ExpansionLevel() = -1;
    ExpandAssemblyFormulas(f, 1, QString(), QString());
    const OrderGrid& q = Order().SG_Quorix;
    EXPECT_EQ(orderRow(1), QStringList({"SK", "4,0", "Boden", "SPAN19", "560,0", "450,0"}));
    EXPECT_EQ(q.Cell(ColFuge, 1), "0101");
    // The library's call of itself is skipped with a notice naming it.
    EXPECT_EQ(q.Cell(ColBemerkung, 2), "Deckel");
    EXPECT_EQ(q.RowCount(), 4);
    const QStringList asked = dialogs->askedTexts();
    EXPECT_EQ(asked.count(), 2);
    EXPECT_TRUE(asked.contains("Bibliothek enthält sich selbst und wird übersprungen: Schubkasten"));
    EXPECT_TRUE(asked.contains("Bibliothek ist nicht vorhanden: " + home.path() + "/Fehlt.WKA"));
}

TEST_F(AssemblyTest, VeneerGroupsOfASecondExpansionGoAbove)
{
    buildAssembly();
    GridModel& f = AssemblyWorkspace().BGRFormelGrid;
    f.SetCellText(BgrFU, 1, "2");
    ExpansionLevel() = -1;
    ExpandAssemblyFormulas(f, 1, QString(), QString());
    EXPECT_EQ(Order().SG_Quorix.Cell(ColFuge, 1), "0002");
    ExpansionLevel() = -1;
    ExpandAssemblyFormulas(f, 1, QString(), QString());
    EXPECT_EQ(Order().SG_Quorix.Cell(ColFuge, 3), "0004");
}

TEST_F(AssemblyTest, NothingToExpandOrCancelled)
{
    EXPECT_FALSE(ExpandCurrentAssembly());
    EXPECT_EQ(dialogs->askedTexts(), QStringList({"Keine Baugruppen-Daten vorhanden!"}));
    buildAssembly();
    inputOk = false;
    EXPECT_FALSE(ExpandCurrentAssembly());
    EXPECT_EQ(Order().SG_Quorix.Cell(ColMaterial, 1), "");
    inputOk = true;
    dialogs->clearAsked();
    EXPECT_FALSE(ExpandPartsLists());
    EXPECT_EQ(dialogs->askedTexts(), QStringList({"Keine Stücklisten vorhanden!"}));
}

TEST_F(AssemblyTest, PartsListsAskBeforeReplacingTheFormulas)
{
    settings::set("KelvaPfad", home.path());
    TAssemblyWorkspace& w = AssemblyWorkspace();
    buildAssembly();
    ASSERT_TRUE(WriteAssemblyFormulas(home.file("Seite.WKA")));
    row(w.StuecklistenGrid, {"2", "Seite"});
    AssemblyModifiedFlags().Formulas = true;
    dialogs->queueButton(Button::Cancel);
    EXPECT_FALSE(ExpandPartsLists());
    EXPECT_EQ(w.BGRFormelGrid.Rows(), 1);
    dialogs->queueButton(Button::No);
    ASSERT_TRUE(ExpandPartsLists());
    EXPECT_EQ(Order().SG_Quorix.Cell(ColBemerkung, 1), "Seite");
    EXPECT_EQ(orderRow(2).mid(1, 2), QStringList({"4,0", "Seite"}));
    EXPECT_EQ(w.BGRFormelGrid.Rows(), 0);
    EXPECT_TRUE(w.BGRFormelnDateiname.isEmpty());
}

// --------------------------------------------------- placeholder formulas

TEST_F(AssemblyInsertTest, FormulasOfTheInsertDialog)
{
    const struct {
        const char* formula;
        const char* result;
    } cases[] = {
        {"BREITE-2*19", "562"}, {"<BREITE>-2*19", "<BREITE>-2*19"}, {"(M02+10)/2", "50"}, {"1/4", "0,2"},
        {"3/4", "0,8"},         {"10/0", "0"},                      {"2.5*3", "7,5"},     {"(1+2", "(1+2"},
        {"", ""},               {"600 - 19", "581"},                {"2*(3+4)", "14"},    {"ST*2", "38"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evaluated(c.formula), c.result) << c.formula;
    FO_Baugruppe().RealEdits[2]->setText("19 mm");
    EXPECT_EQ(evaluated("M02+1"), "20");
    FO_Baugruppe().RealEdits[2]->setText("1.200,5");
    EXPECT_EQ(evaluated("M02"), "1200,5");
}

// A formula of an assembly file is read whole, numbers as every reader of
// the program reads them, blanks between terms; or it is refused with the
// reason, which names the part of it that cannot be read.
TEST_F(AssemblyInsertTest, FormulasAreReadWholeOrRefusedWithTheReason)
{
    FO_Baugruppe().RealEdits[3]->setText("19 cm");
    FO_Baugruppe().RealEdits[4]->setText("12.5");
    const struct {
        const char* formula;
        double value;       // when why is empty
        const char* why;
    } cases[] = {
        {"M01 - 38", 562, ""},
        {" breite - 2 * 19 ", 562, ""},
        {"2.5*3", 7.5, ""},
        {"12.5", 12.5, ""},
        {"1.200,5", 1200.5, ""},
        {"1.250", 1250, ""},
        {"M04*2", 25, ""},
        {"-(M02+10)", -100, ""},
        {"M01-600", 0, ""},
        {"BREIT-38", 0, "keine Eingabe für <BREIT> gefunden!"},
        {"abc", 0, "keine Eingabe für <ABC> gefunden!"},
        {"(M01+10", 0, "eine Klammer \"(\" wird nicht geschlossen"},
        {"M01+10)", 0, "eine Klammer \")\" ohne \"(\""},
        {"2.5.3", 0, "\"2.5.3\" ist keine Zahl"},
        {"M01 +", 0, "Zahl oder Name fehlt am Ende"},
        {"<M01>-38", 0, "Zahl oder Name fehlt vor \"<M01>-38\""},
        {"2(3)", 0, "nicht lesbar ab \"(3)\""},
        {"600 19", 0, "nicht lesbar ab \"19\""},
        {"F01*2", 0, "<F01> ist \"Eiche\", keine Zahl"},
        {"M03", 0, "<M03> ist \"19 cm\", Maße sind in mm anzugeben"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        double v = -1;
        QString why;
        const bool ok = TryEvaluateFormula(QString::fromUtf8(c.formula), v, &why);
        EXPECT_EQ(why, QString::fromUtf8(c.why));
        EXPECT_EQ(ok, why.isEmpty());
        if (ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    // With a reason to give, nothing is asked.
    EXPECT_TRUE(dialogs->asked().isEmpty());
    // A division by 0 is read (it counts as 0) and told apart.
    for (const auto& [formula, divided] : {std::pair<const char*, bool>{"10/0", true}, {"M01 - 100/(M01-600)", true},
                                           {"(M01+10)/2", false}, {"0/5", false}}) {
        double v = -1;
        bool byZero = !divided;
        ASSERT_TRUE(TryEvaluateFormula(QString::fromUtf8(formula), v, nullptr, &byZero)) << formula;
        EXPECT_EQ(byZero, divided) << formula;
    }
    // The cell keeps what cannot be read.
    EXPECT_EQ(evaluated("BREIT-38"), "BREIT-38");
    EXPECT_EQ(dialogs->askedTexts(), QStringList({"keine Eingabe für <BREIT> gefunden!"}));
}

// Parentheses are read up to MaxFormulaDepth deep; a deeper formula is
// refused by name however deep it is, and the program goes on.
TEST_F(AssemblyInsertTest, NestingIsBoundedAndADeeperFormulaRefusedByName)
{
    const auto nested = [](int depth) { return QString(depth, '(') + "M02" + QString(depth, ')'); };
    double v = 0;
    QString why;
    ASSERT_TRUE(TryEvaluateFormula(nested(MaxFormulaDepth), v, &why)) << why.toStdString();
    EXPECT_EQ(v, 90);
    for (const int depth : {MaxFormulaDepth + 1, 100000}) {
        EXPECT_FALSE(TryEvaluateFormula(nested(depth), v, &why));
        EXPECT_EQ(why, QStringLiteral("die Formel ist zu tief verschachtelt (mehr als %1 Klammern ineinander)")
                           .arg(MaxFormulaDepth));
    }
    QString cell = nested(100000);
    EvaluateFormula(cell);
    EXPECT_EQ(cell, nested(100000));
}

// One row of an assembly file: its sizes evaluated, or kept as written and
// named, or the row left out and named; never dropped without a word.
TEST_F(AssemblyInsertTest, RowsAreTakenKeptAsWrittenOrLeftOutAndNamed)
{
    FO_Baugruppe().Menge->setValue(2);
    const QString kept = "und steht so in der Zeile; das Teil wird so nicht optimiert.";
    const struct {
        QStringList row;     // Kennung, Menge, Bemerkung, Material, Länge, Breite
        bool taken;
        QStringList result;  // the row as it goes into the order
        QStringList named;
    } cases[] = {
        {{"A", "2", "", "SPAN19", "M01 - 38", "300"}, true, {"A", "4", "", "SPAN19", "562", "300"}, {}},
        {{"B", "1", "", "SPAN19", "2.5*100", "1 000"}, true, {"B", "2", "", "SPAN19", "250", "1000"}, {}},
        {{"C", "1", "", "SPAN19", "12.5", "12 mm"}, true, {"C", "2", "", "SPAN19", "12,5", "12"}, {}},
        {{"D", "1", "", "SPAN19", "BREIT-38", "300"}, true, {"D", "2", "", "SPAN19", "BREIT-38", "300"},
         {"Länge \"BREIT-38\" kann nicht berechnet werden (keine Eingabe für <BREIT> gefunden!) " + kept}},
        {{"E", "1", "", "SPAN19", "100", "(M01+10"}, true, {"E", "2", "", "SPAN19", "100", "(M01+10"},
         {"Breite \"(M01+10\" kann nicht berechnet werden (eine Klammer \"(\" wird nicht geschlossen) " + kept}},
        {{"F", "abc", "", "SPAN19", "100", "100"}, true, {"F", "abc", "", "SPAN19", "100", "100"},
         {"Menge \"abc\" kann nicht berechnet werden (keine Eingabe für <ABC> gefunden!) " + kept}},
        {{"G", "1", "Regal <F09> <F01>", "SPAN19", "100", "100"}, true,
         {"G", "2", "Regal  Eiche", "SPAN19", "100", "100"}, {"keine Eingabe für <F09> gefunden!"}},
        {{"H", "1", "", "SPAN19", "0", "300"}, false, {}, {"Länge \"0\" ergibt 0; die Zeile wird nicht eingefügt."}},
        {{"I", "1", "", "SPAN19", "M01-600", "300"}, false, {},
         {"Länge \"M01-600\" ergibt 0; die Zeile wird nicht eingefügt."}},
        {{"J", "1", "", "SPAN19", "100", "-5"}, false, {}, {"Breite \"-5\" ergibt -5; die Zeile wird nicht eingefügt."}},
        {{"K", "0", "", "SPAN19", "100", "100"}, false, {}, {"Menge \"0\" ergibt 0; die Zeile wird nicht eingefügt."}},
        {{"L", "", "", "SPAN19", "", ""}, true, {"L", "", "", "SPAN19", "", ""}, {}},
        // A division by 0 counts as 0, as the formulas of assemblies always
        // had it; the row keeps that value and is named with its formula.
        {{"M", "1", "", "SPAN19", "M01 - 100/0", "100 + 10/0"}, true, {"M", "2", "", "SPAN19", "600", "100"},
         {"Länge \"M01 - 100/0\" teilt durch 0; die Division zählt als 0, die Länge ist so 600.",
          "Breite \"100 + 10/0\" teilt durch 0; die Division zählt als 0, die Breite ist so 100."}},
        {{"N", "1", "", "SPAN19", "10/(M01-600)", "300"}, false, {},
         {"Länge \"10/(M01-600)\" teilt durch 0; die Division zählt als 0, die Länge ist so 0; die Zeile wird nicht "
          "eingefügt."}},
        {{"O", "1+4/0", "", "SPAN19", "100", "100"}, true, {"O", "2", "", "SPAN19", "100", "100"},
         {"Menge \"1+4/0\" teilt durch 0; die Division zählt als 0, die Menge ist so 2."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.join('|').toStdString());
        QStringList fields = c.row;
        QStringList named;
        EXPECT_EQ(EvaluateAssemblyRow(fields, &named), c.taken);
        if (c.taken) {
            EXPECT_EQ(fields, c.result);
        }
        EXPECT_EQ(named, c.named);
    }
    EXPECT_TRUE(dialogs->asked().isEmpty());
}

TEST_F(AssemblyInsertTest, PlaceholdersInTexts)
{
    QString t = "Regal <F01> links";
    ResolvePlaceholders(t);
    EXPECT_EQ(t, "Regal Eiche links");
    t = "Maß <breite";
    ResolvePlaceholders(t);
    EXPECT_EQ(t, "Maß 600");
    EXPECT_EQ(ResolvePlaceholder("<ST>"), "19,0");
    EXPECT_TRUE(dialogs->asked().isEmpty());
    EXPECT_EQ(ResolvePlaceholder("<Tiefe>"), "");
    EXPECT_EQ(dialogs->askedTexts(), QStringList({"keine Eingabe für <TIEFE> gefunden!"}));
}

TEST_F(AssemblyInsertTest, ParameterSetsKeepTheTickedGroups)
{
    TFO_Baugruppe& f = FO_Baugruppe();
    f.CheckBox1->setChecked(false);
    f.CheckBox2->setChecked(false);
    f.CheckBox3->setChecked(true);
    SaveParameterSet(home.file("Satz.BGM"));
    EXPECT_EQ(QString::fromLatin1(home.readFile("Satz.BGM")), "RealEdit1 600\r\nStaerke 19,0\r\n");
    f.RealEdits[1]->setText("1");
    f.Staerke->setText("16,0");
    home.writeFile("Satz2.BGM", "RealEdit1 600\r\nStaerke 19,0\r\nEdit1 Buche\r\nnichts da\r\n");
    LoadParameterSet(home.file("Satz2.BGM"));
    EXPECT_EQ(f.RealEdits[1]->text(), "600");
    EXPECT_EQ(f.Staerke->text(), "19,0");
    EXPECT_EQ(f.Params[1]->currentText(), "Buche");
}

} // namespace

namespace {

class AssemblyExtraItemsTest : public masterfixture::MasterDataTest {};

TEST_F(AssemblyExtraItemsTest, ArticlesAndServicesWithoutSizesBecomeExtraItems)
{
    ResetAssemblyGrids(AssemblyWorkspace());
    GridModel& f = AssemblyWorkspace().BGRFormelGrid;
    const auto add = [&f](const QStringList& cells) {
        const int r = f.AppendRow();
        for (int c = 0; c < cells.size(); ++c)
            f.SetCellText(c + 1, r, cells.at(c));
    };
    add({"4", "", "", "Griff", "", "", "G"});
    add({"2", "", "", "Montage"});
    add({"1", "100", "", "Griff"}); // a length: an order row
    Order().SG_Quorix.SetRowCount(2);
    Order().SG_Zusatz.SetRowCount(2);
    settings::set("UebernahmeInZusatzGrid", true);
    ExpansionLevel() = -1;
    ExpandAssemblyFormulas(f, 1, QString(), QString());
    const OrderGrid& z = Order().SG_Zusatz;
    QStringList first, second;
    for (int c = 1; c <= 5; ++c) {
        first << z.Cell(c, 1);
        second << z.Cell(c, 2);
    }
    EXPECT_EQ(first, QStringList({"Griff", "4,0", "Stk", "1.234,50", "A"}));
    // Column 6: the row that brought the item.
    EXPECT_EQ(z.Cell(6, 1), "G");
    EXPECT_EQ(second, QStringList({"Montage", "2,0", "Std", "55,00", "S"}));
    EXPECT_EQ(Order().SG_Quorix.Cell(ColMaterial, 1), "Griff");
    EXPECT_EQ(Order().SG_Quorix.Cell(ColLaenge, 1), "100,0");
    ResetAssemblyGrids(AssemblyWorkspace());
}

} // namespace

namespace {

TEST_F(AssemblyTest, HintsDropsAndOrderHeadings)
{
    buildAssembly();
    GridModel& f = AssemblyWorkspace().BGRFormelGrid;
    f.SetCellText(BgrKV, 1, "<Kante>");
    f.SetCellText(BgrBibliothek, 1, "Schubkasten");
    const struct {
        int col;
        const char* hint;
    } cases[] = {
        {BgrAnzahl, "2 = 2,0"},
        {BgrLaenge, "Breite-38 = 562,0"},
        {BgrBreite, "Tiefe = 500"},
        {BgrMaterial, "Korpus = SPAN19"},
        {BgrKV, "Unbekannt"},
        {BgrBibliothek, "Schubkasten"},
        {BgrKennung, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormulaGridHint(c.col, 1), QString::fromUtf8(c.hint)) << c.col;
    // Drops write the slot in brackets or the variable name.
    AssemblyWorkspace().BgrMaterialGrid.SetCurrentCell(1, 1);
    AssemblyWorkspace().BgrWerteGrid.SetCurrentCell(1, 1);
    DropOnFormulaGrid(AssemblyDropSource::MaterialGrid, {}, BgrKH, 1);
    DropOnFormulaGrid(AssemblyDropSource::ValuesGrid, {}, BgrWText1, 1);
    DropOnFormulaGrid(AssemblyDropSource::OtherText, "SP19", BgrKL, 1);
    EXPECT_EQ(f.CellText(BgrKH, 1), "<Korpus>");
    EXPECT_EQ(f.CellText(BgrWText1, 1), "Breite");
    EXPECT_EQ(f.CellText(BgrKL, 1), "SP19");
    EXPECT_TRUE(AssemblyModifiedFlags().Formulas);
    // Entering the tab shows the order's own headings over columns 8 to 15.
    OrderGrid& q = Order().SG_Quorix;
    const int from[] = {7, 9, 8, 10, 11, 12, 15, 14};
    for (int i = 0; i < 8; ++i)
        q.SetHeading(from[i], QStringLiteral("O%1").arg(from[i]));
    TabSheet9Enter();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.Column(8 + i).heading, QStringLiteral("O%1").arg(from[i]));
}

TEST_F(AssemblyTest, FormulaPictureIsWrittenBesideTheFileEvenWhenTheSaveIsCancelled)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    w.BGRFormelnDateiname = home.file("Schrank.WKA");
    w.BGRImage2 = QImage(8, 8, QImage::Format_RGB32);
    w.BGRImage2.fill(Qt::red);
    dialogs->queueButton(Button::Cancel);
    EXPECT_FALSE(SaveAssemblyFormulas());
    EXPECT_FALSE(QFile::exists(home.file("Schrank.WKA")));
    ASSERT_TRUE(QFile::exists(home.file("Schrank.BMP")));
    w.BGRImage2 = QImage();
    ShowFormulaPicture();
    EXPECT_EQ(w.BGRImage2.size(), QSize(8, 8));
    EXPECT_EQ(w.BGRImage2Hint, home.file("Schrank.BMP"));
}

} // namespace

namespace {

bool isLinkAt(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

// The picture beside the formulas is read as tables are, and handed to the
// folder only as the folder's users could read it: a pipe at its name is
// no picture and is not waited for; through the user's own link it shows a
// private picture, but a save of the formulas does not write it into a
// folder other users look into (said, naming both), and the private picture
// and the link stay as they were. A picture every user may read is written
// back as ever.
TEST_F(AssemblyTest, FormulaPictureIsReadByTheCheckedOpenAndNotCopiedFromAPrivateFile)
{
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    TAssemblyWorkspace& w = AssemblyWorkspace();
    w.BGRFormelnDateiname = home.file("Schrank.WKA");
    const QString beside = home.file("Schrank.BMP");

    ASSERT_EQ(::mkfifo(QFile::encodeName(beside).constData(), 0666), 0);
    QElapsedTimer clock;
    clock.start();
    ShowFormulaPicture();
    EXPECT_LT(clock.elapsed(), 5000) << "waited for a writer of the pipe";
    EXPECT_TRUE(w.BGRImage2.isNull());
    ASSERT_TRUE(QFile::remove(beside));

    testsupport::TempHome closed;
    ASSERT_EQ(::chmod(QFile::encodeName(closed.path()).constData(), 0700), 0);
    QImage secret(8, 8, QImage::Format_RGB32);
    secret.fill(Qt::green);
    ASSERT_TRUE(secret.save(closed.file("geheim.bmp"), "BMP"));
    ASSERT_EQ(::chmod(QFile::encodeName(closed.file("geheim.bmp")).constData(), 0600), 0);
    const QByteArray secretBytes = closed.readFile("geheim.bmp");
    ASSERT_EQ(::symlink(QFile::encodeName(closed.file("geheim.bmp")).constData(), QFile::encodeName(beside).constData()),
              0);
    ShowFormulaPicture();
    ASSERT_EQ(w.BGRImage2.size(), QSize(8, 8)) << "the user's own link leads to the user's own picture";
    dialogs->clearAsked();
    dialogs->queueButton(Button::Cancel);
    SaveAssemblyFormulas();
    EXPECT_TRUE(isLinkAt(beside));
    EXPECT_EQ(closed.readFile("geheim.bmp"), secretBytes);
    const QStringList told = dialogs->askedTexts().filter("wird nicht nach");
    ASSERT_EQ(told.size(), 1) << dialogs->askedTexts().join("\n").toStdString();
    EXPECT_TRUE(told.first().contains(QDir::toNativeSeparators(beside)));

    ASSERT_TRUE(QFile::remove(beside));
    ASSERT_TRUE(secret.save(beside, "PNG"));
    ASSERT_EQ(::chmod(QFile::encodeName(beside).constData(), 0644), 0);
    ShowFormulaPicture();
    ASSERT_FALSE(w.BGRImage2.isNull());
    dialogs->clearAsked();
    dialogs->queueButton(Button::Cancel);
    SaveAssemblyFormulas();
    EXPECT_TRUE(home.readFile("Schrank.BMP").startsWith("BM")) << "a picture every user may read is written back";
    EXPECT_TRUE(dialogs->askedTexts().filter("wird nicht nach").isEmpty());

    // What stands at the picture's name and cannot be replaced by it (a
    // folder) stays, and the save says the picture was not written.
    ASSERT_TRUE(QFile::remove(beside));
    ASSERT_TRUE(QDir().mkdir(beside));
    dialogs->clearAsked();
    dialogs->queueButton(Button::Cancel);
    SaveAssemblyFormulas();
    EXPECT_TRUE(QFileInfo(beside).isDir());
    const QStringList failed = dialogs->askedTexts().filter(QDir::toNativeSeparators(beside));
    ASSERT_EQ(failed.size(), 1) << dialogs->askedTexts().join("\n").toStdString();
    EXPECT_TRUE(failed.first().contains("Fehler beim Speichern")) << failed.first().toStdString();
}

// A picture the data file names and a library the formula file names are
// read only where every user who could have written that file could read
// them himself: another user's files naming a private picture and a
// private library of the running user leave both out and name them with
// that user; the running user's own files naming the same lead there.
TEST_F(AssemblyTest, APictureOrALibraryNamedInAnotherUsersFileIsReadOnlyWhereThatUserMayRead)
{
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    TAssemblyWorkspace& w = AssemblyWorkspace();
    // The other user gets to the folder where his files lie.
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    testsupport::TempHome closed;
    ASSERT_EQ(::chmod(QFile::encodeName(closed.path()).constData(), 0700), 0);
    QImage secret(8, 8, QImage::Format_RGB32);
    secret.fill(Qt::green);
    const QString picture = closed.file("geheim.bmp");
    ASSERT_TRUE(secret.save(picture, "BMP"));
    row(w.BGRFormelGrid, {"1", "100", "100", "SPAN19", "", "Deckel"});
    const QString library = closed.file("Geheim.WKA");
    ASSERT_TRUE(WriteAssemblyFormulas(library));
    for (const QString& file : {picture, library})
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);

    for (const bool othersFiles : {true, false}) {
        SCOPED_TRACE(othersFiles ? "files of another user" : "files of the running user");
        ResetAssemblyGrids(w);
        buildAssembly();
        w.BgrWerteGrid.SetCellText(5, 1, picture);
        w.BGRFormelGrid.SetRows(0);
        row(w.BGRFormelGrid, {"1", "", "", "", closed.file("Geheim"), "", "GL"});
        for (const char* name : {"Fremd.BKA", "Fremd.WKA"})
            QFile::remove(home.file(name));
        ASSERT_TRUE(WriteAssemblyData(home.file("Fremd.BKA")));
        ASSERT_TRUE(WriteAssemblyFormulas(home.file("Fremd.WKA")));
        if (othersFiles) {
            for (const char* name : {"Fremd.BKA", "Fremd.WKA"})
                ASSERT_EQ(::chown(QFile::encodeName(home.file(name)).constData(), other.uid(), other.gid()), 0);
        }
        ResetAssemblyGrids(w);
        Order().Reset();
        Order().SG_Quorix.SetRowCount(2);
        dialogs->clearAsked();
        LoadAssemblyData(home.file("Fremd.BKA"), true);
        ShowValuePicture(1);
        LoadAssemblyFormulas(home.file("Fremd.WKA"), true);
        ASSERT_TRUE(ExpandCurrentAssembly());
        const QString told = dialogs->askedTexts().join('\n');
        bool expanded = false;
        for (int r = 1; r < Order().SG_Quorix.RowCount(); ++r)
            expanded = expanded || Order().SG_Quorix.Cell(ColBemerkung, r) == "Deckel";
        EXPECT_EQ(w.BGRImage.isNull(), othersFiles);
        EXPECT_EQ(expanded, !othersFiles) << told.toStdString();
        for (const QString& file : {picture, library})
            EXPECT_EQ(told.contains(QDir::toNativeSeparators(file)), othersFiles) << told.toStdString();
        EXPECT_EQ(told.contains(other.name()), othersFiles) << told.toStdString();
    }
}

// A picture beside the formulas or the values that is there and cannot be
// shown (a pipe, a folder, a file that is no picture) is named, in a notice
// and in the picture's place; where no picture is, nothing is said.
TEST_F(AssemblyTest, APictureThatCannotBeShownIsNamed)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    w.BGRFormelnDateiname = home.file("Schrank.WKA");
    const QString beside = home.file("Schrank.BMP");
    buildAssembly();
    w.BgrWerteGrid.SetCellText(5, 1, beside);
    const struct {
        const char* what;
        std::function<void()> make;
        const char* named; // a part of the notice; "" none
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(beside).constData(), 0644), 0); }, "keine gewöhnliche Datei"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(beside)); }, "Schrank.BMP"},
        {"no picture", [&] { ASSERT_TRUE(home.writeFile("Schrank.BMP", "kein Bild")); }, "enthält kein Bild"},
        {"nothing", [] {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(beside);
        QDir().rmdir(beside);
        c.make();
        for (const bool formula : {true, false}) {
            SCOPED_TRACE(formula ? "formulas" : "values");
            dialogs->clearAsked();
            if (formula)
                ShowFormulaPicture();
            else
                ShowValuePicture(1);
            const QString problem = formula ? w.BGRImage2Problem : w.BGRImageProblem;
            EXPECT_TRUE((formula ? w.BGRImage2 : w.BGRImage).isNull());
            if (!*c.named) {
                EXPECT_TRUE(dialogs->asked().isEmpty()) << dialogs->askedTexts().join('\n').toStdString();
                EXPECT_EQ(problem, QString());
                continue;
            }
            ASSERT_EQ(dialogs->asked().size(), 1);
            EXPECT_EQ(dialogs->asked().first().text, problem);
            EXPECT_TRUE(problem.contains(QDir::toNativeSeparators(beside))) << problem.toStdString();
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.named))) << problem.toStdString();
        }
    }
    QFile::remove(beside);
    QDir().rmdir(beside);
}
