// The four pallet-order documents of the demo order, its remarks taken as
// pallets and two hand-written CPOUT files: made headless through the print
// dispatch and the production entries, and checked with the PDF tools.

#include "export/CpoutWriter.h"
#include "export/Services.h"
#include "workspace/OrderModel.h"
#include "platform/ProgramState.h"
#include "reports/CheckListDocument.h"
#include "tests/reports/DemoDocuments.h"

#include <QRegularExpression>

namespace {

int pdfPages(const QString& file)
{
    const QString info = testsupport::runTool(QStringLiteral("pdfinfo"), {file}).output;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TEST(WorkshopDemo, FourDocumentsOfThePalletOrder)
{
    // Each of the four PDF tools is needed below, so the test is skipped as soon as any one of
    // them is missing.
    for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts", "qpdf"})
        SKIP_WITHOUT_TOOL(QString::fromLatin1(tool));
    demodocs::DemoDocuments demo;
    demo.run({}, {});
    // Saw files for the melamine sides (row 1: 8 on pattern 1) and shelves of
    // the wall units (row 6: 6 on pattern 2), and for the unit doors (row 10).
    ASSERT_TRUE(demo.home.writeFile(
        QStringLiteral("CPOUT.001"),
        "HDR1,Kueche\r\nORD1,    8\r\nORD1,    6\r\nPRT1,    8, 0,  560.0,  720.0\r\nPRT2,US Seite,,,1\r\n"
        "PRT1,    6, 1,  320.0,  720.0\r\nPRT2,HS Seite,,,6\r\nPAT1,01,L,    4,    1\r\nBCUT\r\nCUT1,01,  720.0,1,001\r\n"
        "CUT1,02,  560.0,1,001\r\nPAT1,01,L,    3,    1\r\nBCUT\r\nCUT1,01,  720.0,1,002\r\nCUT1,02,  320.0,1,002\r\nEND\r\n"));
    // The second saw file holds only the unit doors; its name reaches the check list only through
    // the ";002" shorthand set at 226.
    ASSERT_TRUE(demo.home.writeFile(QStringLiteral("CPOUT.002"),
                                    "ORD1,    6\r\nPRT1,    6, 0,  397.0,  716.0\r\nPRT2,Tuer US,,,10\r\n"
                                    "PAT1,01,L,    6,    1\r\nBCUT\r\nCUT1,01,  716.0,1,001\r\nEND\r\n"));
    // The user ini is written before load() and then made the program's user ini at 225, before
    // any document is printed.
    ASSERT_TRUE(demo.home.writeFile(QStringLiteral("USER.INI"), "[Lieferschein]\r\nEinheit=1\r\n"));
    demo.load();
    Program().UserIniPath = demo.home.file(QStringLiteral("USER.INI"));
    // The list keeps the full path only for the first file; each later entry after ";" is just
    // another extension in the same folder, as CpoutFileNames expands it.
    CreatedCpoutFiles() = demo.home.file(QStringLiteral("CPOUT.001")) + QStringLiteral(";002");
    // A CNC text beginning with "DXF/" gives row 10 the CAD mark "(X)" that the Front line of file
    // 002 is expected to show at 267.
    Order().SG_Quorix.SetCell(ColCnc, 10, QStringLiteral("DXF/tuer.dxf"));

    // A leading "W" with letters after it prints one pallet only, so "WUN" and "WFR" produce the
    // "_UN" and "_FR" files in the table below.
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("Checkliste"));
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("Packliste"));
    EXPECT_TRUE(PrintPackingList(QStringLiteral("WUN")));
    EXPECT_TRUE(PrintWorkInProgressSheet(QStringLiteral("WFR")));
    PrintDocumentsByName(QStringLiteral("W"), QStringLiteral("Lieferschein"));
    // The created-file list is shared program state, so it is emptied here to keep later tests
    // from reading these two files.
    CreatedCpoutFiles().clear();

    const QString folder = demo.pdf + QLatin1Char('/');
    struct Expect {
        const char* file;
        int pages;
        QStringList texts;
    };
    const QList<Expect> expected = {
        {"Kueche_Checkliste.PDF", 4,
         {"Kueche (PTX) Pal. Unterschrank", "Vorgeschlagene Schnittfolge: AR FR H UN", "CPOUT.001;002"}},
        {"Kueche_Packliste.PDF", 4, {"Kueche Pal. Arbeitsplatte", "Kueche Pal. Unterschrank", "US Seite"}},
        {"Kueche_Packliste_UN.PDF", 2, {"Kueche Pal. Unterschrank", "US Traverse"}},
        {"Kueche_WareInArbeit_FR.PDF", 2, {"Ware in Arbeit", "Kueche", "CNC"}},
        {"Kueche_Lieferschein.PDF", 1, {"Lieferschein", "72,00", "TOPFBAND 110", "Datum, Unterschrift"}},
    };
    // Each document must exist, pass "qpdf --check", have the expected page count, use Helvetica
    // and contain every listed text.
    for (const Expect& e : expected) {
        const QString file = folder + QString::fromLatin1(e.file);
        SCOPED_TRACE(e.file);
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_TRUE(demodocs::qpdfClean(file));
        EXPECT_EQ(pdfPages(file), e.pages);
        const testsupport::ToolResult fonts = testsupport::runTool(QStringLiteral("pdffonts"), {file});
        EXPECT_EQ(fonts.exitCode, 0);
        EXPECT_TRUE(fonts.output.contains(QStringLiteral("Helvetica"))) << fonts.output.toStdString();
        const QString text = demodocs::pdfText(file);
        for (const QString& t : e.texts)
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
    }
    // Rows cut on the saw files, and one without.
    const QString check = demodocs::pdfText(folder + QStringLiteral("Kueche_Checkliste.PDF"));
    // Row 1 is allotted entirely to pattern 1 of file 001: 8 pieces of 720,0 x 560,0.
    EXPECT_TRUE(check.contains(QRegularExpression(QStringLiteral("\\s1\\s+Unterschrank\\s+001\\s+8\\s+720,0\\s+560,0"))))
        << check.toStdString();
    EXPECT_TRUE(check.contains(QRegularExpression(QStringLiteral("\\s1\\s+Front\\s+002\\s+\\(X\\)\\s+6\\s+716,0"))));
    EXPECT_TRUE(check.contains(QRegularExpression(QStringLiteral("\\?\\?\\?\\s+Front\\s+6\\s+716,0"))));
}

// The saw files the program writes for the demo order, read back by the check
// list: every piece of every row cut on a board is found on a pattern.
TEST(WorkshopDemo, CheckListReadsTheSawFilesTheExportWrites)
{
    demodocs::DemoDocuments demo;
    demo.run({}, {});
    demo.load();
    CreatedCpoutFiles().clear();
    // The created list is emptied first so that, after the export, it names only the files this
    // call wrote.
    WriteCpoutFiles(demo.home.file(QStringLiteral("SAW.001")), demo.home.file(QStringLiteral("Kueche.WOP")), true);
    const QString created = CreatedCpoutFiles();
    CreatedCpoutFiles().clear();
    ASSERT_FALSE(created.isEmpty());
    QList<checklist::CpoutCheckFile> files = checklist::ReadCpoutFilesForCheck(created, demo.home.path());
    // ReadCpoutFilesForCheck returns one entry per name in the list, so a size match means every
    // written file was read.
    ASSERT_EQ(files.size(), checklist::CpoutFileNames(created).size());
    int boardRows = 0;
    const OrderGrid& g = Order().SG_Quorix;
    // Data rows start at 1 in the order grid.
    for (int row = 1; row < g.RowCount(); ++row) {
        // Rows that are incomplete, or whose width does not parse to a positive number, are not
        // cut from boards and are skipped.
        if (!checklist::IsCompleteRow(row) || ParseFloat(g.Cell(ColBreite, row), 0) <= 0)
            continue;
        ++boardRows;
        const int quantity = ParseInt(g.Cell(ColMenge, row), 0);
        int allotted = 0;
        // Each allotted line has the form "countxpattern:file", for example "3x1:001"; the counts
        // added up must equal the row's quantity.
        for (const QString& line : checklist::AllocateCutPieces(files, row, quantity)) {
            EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("^\\d+x\\d+:\\d{3}\r\n$")))) << line.toStdString();
            allotted += line.section(QLatin1Char('x'), 0, 0).toInt();
        }
        EXPECT_EQ(allotted, quantity) << "row " << row;
    }
    // At least ten board rows are required, so the check cannot pass on an empty loop.
    EXPECT_GE(boardRows, 10);
}

} // namespace
