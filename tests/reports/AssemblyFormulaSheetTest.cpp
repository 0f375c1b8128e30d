// The formula sheet of the assemblies tab, and an assembly from building to
// the demo order and its sheet.

#include "masterdata/AssemblyExpansion.h"
#include "masterdata/Services.h"
#include "reports/AssemblyFormulaSheet.h"
#include "tests/reports/DemoDocuments.h"

namespace {

using platform::Button;

// Runs pdfinfo and returns its "Page size:" line; without that line it returns the whole output
// for the failure message, and on a last line without newline the negative length makes mid return
// the rest.
QString pageSize(const QString& file)
{
    const QString info = testsupport::runTool(QStringLiteral("pdfinfo"), {file}).output;
    const qsizetype at = info.indexOf(QStringLiteral("Page size:"));
    return at < 0 ? info : info.mid(at, info.indexOf(QLatin1Char('\n'), at) - at);
}

// Appends a row and fills its cells from column 1, leaving column 0 alone; columns past the list
// stay empty.
void row(GridModel& g, const QStringList& cells)
{
    const int r = g.AppendRow();
    for (int c = 0; c < cells.size(); ++c)
        g.SetCellText(c + 1, r, cells.at(c));
}

TEST(AssemblyFormulaSheet, TableTakesTheGridsColumnsAndDisplayOrder)
{
    GridModel grid(5, 0);
    for (int c = 1; c <= 5; ++c) {
        grid.SetHeading(c, QStringLiteral("S%1").arg(c));
        // Widths 15, 25, ... 55 make every column differ; column 1 expects 15 × 1.3 = 19.5,
        // rounded half away to 20.
        grid.SetColumnWidth(c, 10 * c + 5);
    }
    grid.Column(2).alignment = Qt::AlignRight | Qt::AlignVCenter;
    row(grid, {"a1", "a2"});
    row(grid, {"b1", "b2"});
    // The copy must follow display order, so table row 1 holds b1 and row 2 holds a2.
    grid.MoveRow(2, 1); // the screen shows b first
    TPRGrid table;
    // The table starts with 22 columns, so the copy must shrink it to the grid's 5.
    table.SetCols(22);
    CopyFormulaGrid(table, grid);
    ASSERT_EQ(table.Cols(), 5);
    for (int c = 1; c <= 5; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(table.TextColumn(c)->Width(), int(RoundHalfAway((10 * c + 5) * 1.3)));
        EXPECT_EQ(table.TextColumn(c)->Text(), QStringLiteral("S%1").arg(c));
        EXPECT_EQ(table.TextColumn(c)->FontSize(), 7);
        EXPECT_TRUE(table.TextColumn(c)->WordWrap);
    }
    // Right alignment in the grid becomes taRightJustify in the table.
    EXPECT_EQ(table.TextColumn(2)->Alignment, taRightJustify);
    EXPECT_EQ(table.Cells(1, 1), "b1");
    EXPECT_EQ(table.Cells(2, 2), "a2");
}

TEST(AssemblyFormulaSheet, AssemblyBuiltSavedReloadedExpandedAndPrinted)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdfinfo"));
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    testsupport::ProgramHome home;
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    QDir(home.path()).mkdir(QStringLiteral("KELVA"));
    QDir(home.path()).mkdir(QStringLiteral("pdf"));
    // Order and tables are reset and recreated before opening, so state left by earlier tests
    // cannot leak in.
    Order().Reset();
    FreeTables();
    CreateTables();
    for (TDatenBank* t : {Artikel, Service, Platten, Stangen, Kanten, Rest, Kunden})
        ASSERT_TRUE(t->Open());
    ApplyOrderFileLines(codepage::splitLines(codepage::fromAnsi(home.readFile("Kueche.WOP"))), home.file("Kueche.WOP"),
                        false);
    Order().CurrentOrderFile = QStringLiteral("Kueche.WOP");
    const int before = Order().SG_Quorix.RowCount();
    ASSERT_GT(before, 2);
    // The material of a row near the end is kept to check later that the import adds rows without
    // overwriting the order's own.
    const QString lastMaterial = Order().SG_Quorix.Cell(ColMaterial, before - 2);
    settings::set(QStringLiteral("KelvaPfad"), home.file(QStringLiteral("KELVA")));
    // The scripted dialogs answer in queue order, so each save path is queued right before the
    // save that asks for it.
    platform::ScriptedDialogs* dialogs = home.dialogs.seam;

    // Build and save.
    TAssemblyWorkspace& w = AssemblyWorkspace();
    ResetAssemblyGrids(w);
    row(w.BgrMaterialGrid, {"Korpus", "Platte", "MELAMIN 19", "1"});
    row(w.BgrWerteGrid, {"Breite", "Breite", "600", "1", ""});
    row(w.BgrWerteGrid, {"Höhe", "Hoehe", "720", "0", ""});
    row(w.BGRFormelGrid, {"2", "Hoehe", "560", "<Korpus>", "", "Seite", "US"});
    // With Breite 600 this length formula gives 600 - 38 = 562, the length checked for the second
    // imported row.
    row(w.BGRFormelGrid, {"1", "Breite-38", "560", "<Korpus>", "", "Boden <Breite/2>", "US"});
    // Both flags are set so the saves run; afterwards both must be cleared.
    AssemblyModifiedFlags().Data = AssemblyModifiedFlags().Formulas = true;
    dialogs->queueText(home.file(QStringLiteral("KELVA/Unterschrank.BKA")));
    ASSERT_TRUE(SaveAssemblyData());
    dialogs->queueText(home.file(QStringLiteral("KELVA/Unterschrank.WKA")));
    ASSERT_TRUE(SaveAssemblyFormulas());
    EXPECT_FALSE(AssemblyModifiedFlags().Data || AssemblyModifiedFlags().Formulas);

    // Reload into fresh grids and expand into the demo order.
    ResetAssemblyGrids(w);
    LoadAssemblyData(QStringLiteral("Unterschrank.BKA"), true);
    LoadAssemblyFormulas(QStringLiteral("Unterschrank.WKA"), true);
    // Only the two save dialogs have been asked so far; the reloads ask nothing.
    ASSERT_TRUE(dialogs->asked().size() == 2) << dialogs->askedTexts().join('\n').toStdString();
    ASSERT_EQ(w.BGRFormelGrid.Rows(), 2);
    const auto oldExec = AssemblyInputExec();
    // The input form is answered by setting cell (2, 1) to 2 and accepting; the old handler is
    // restored right after the import.
    AssemblyInputExec() = [](TSTKEingabeForm& form) {
        form.Model->SetCellText(2, 1, QStringLiteral("2"));
        return true;
    };
    // Queued for the question the import asks at its end.
    dialogs->queueButton(Button::Yes); // "Zurück zum Auftrag"
    EXPECT_TRUE(ImportAssemblyPartsList());
    AssemblyInputExec() = oldExec;
    const OrderGrid& q = Order().SG_Quorix;
    EXPECT_EQ(q.Cell(ColMaterial, before - 2), lastMaterial); // the order's rows stay
    int heading = -1;
    // Finds the last row whose remark is Unterschrank; the expanded parts follow directly below
    // it.
    for (int r = 1; r < q.RowCount(); ++r)
        if (q.Cell(ColBemerkung, r) == QLatin1String("Unterschrank"))
            heading = r;
    ASSERT_GT(heading, 0);
    // The first formula row: quantity 4,0, twice its count of 2, and length 720 from Hoehe.
    EXPECT_EQ(q.Cell(ColMenge, heading + 1), "4,0");
    EXPECT_EQ(q.Cell(ColLaenge, heading + 1), "720,0");
    EXPECT_EQ(q.Cell(ColBemerkung, heading + 2), "Boden <Breite/2>");
    EXPECT_EQ(q.Cell(ColLaenge, heading + 2), "562,0");
    EXPECT_EQ(q.Cell(ColMaterial, heading + 2), "MELAMIN 19");
    EXPECT_EQ(q.Cell(ColKennung, heading + 2), "US");

    // The sheet: landscape A4 whatever the letter.
    settings::set(QStringLiteral("PDF_Pfad"), home.file(QStringLiteral("pdf")));
    settings::set(QStringLiteral("Werkstattpfad"), home.file(QStringLiteral("pdf")));
    MainSettings().PDF = true;
    // Print settings start from defaults, then output mode 2 and orientation H are set for every
    // letter tried below.
    PrintOutputSettings() = TPrintOutputSettings();
    PrintOutputSettings().OutputMode = 2;
    PrintOutputSettings().Orientation = QStringLiteral("H");
    CreatePrintForms();
    // Each file is removed after its checks, so if the next letter reuses the name, the exists
    // check still proves a new file was written.
    for (const QString& letter : {QStringLiteral("A"), QStringLiteral("$"), QStringLiteral("W")}) {
        SCOPED_TRACE(letter.toStdString());
        PrintAssemblyFormulaSheet(0, letter);
        const QString file = LastReportFileName();
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        EXPECT_TRUE(demodocs::qpdfClean(file));
        // 842 points is the width of a landscape A4 page; matching only the start of the height
        // tolerates rounding.
        EXPECT_TRUE(pageSize(file).contains(QStringLiteral("842 x 59"))) << pageSize(file).toStdString();
        const QString text = demodocs::pdfText(file);
        for (const QString& expected : {QStringLiteral("KELVA Formeln"), QStringLiteral("Unterschrank.WKA"),
                                        QStringLiteral("Anzahl"), QStringLiteral("Teilebibliothek"),
                                        QStringLiteral("Breite-38")})
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
        QFile::remove(file);
    }
    // Global settings, grids, tables and the order are reset so later tests start clean.
    MainSettings().PDF = false;
    PrintOutputSettings() = TPrintOutputSettings();
    ResetAssemblyGrids(w);
    FreeTables();
    Order().Reset();
}

} // namespace
