// The workshop documents of pallet orders: the check list read from CPOUT
// saw files, the suggested pallet order, the packing list with its back
// pages and the work-in-progress sign.

#include "tests/reports/PrintFixture.h"

#include "export/Services.h"
#include "workspace/OrderModel.h"
#include "platform/Clock.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "reports/CheckListDocument.h"
#include "reports/PalletDocuments.h"
#include "reports/WorkshopPages.h"
#include "tests/workspace/MasterDataFixture.h"
#include "tests/support/OutsideTools.h"

#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace checklist;

namespace {

// A CPOUT file written record by record as the saw export writes them.
struct Cpout {
    // Every file starts with a header record naming the customer, which becomes the "Meier" in the
    // PDF names of the fixture.
    QStringList lines{QStringLiteral("HDR1,Meier")};
    Cpout& ord()
    {
        // Each call declares one more order, and a cut's 1-based order number only counts if it
        // does not exceed the number of ORD1 records.
        lines << QStringLiteral("ORD1,    5,    5,  300.0000,  500.0000, , ");
        return *this;
    }
    // A part of order index order (0-based) cut for order-grid row row.
    Cpout& prt(int order, int row)
    {
        // The 0-based order index is right-aligned to width 2, so prt(0, 1) writes " 0" in the
        // third field.
        lines << QStringLiteral("PRT1,    5,%1,  300.0000,  500.0000, 0,Teil,K1,,").arg(order, 2);
        // The order-grid row goes in the fifth field, left-aligned to 16 characters; a negative
        // field width pads on the right.
        lines << QStringLiteral("PRT2,Teil                    ,K1              ,                ,%1").arg(row, -16);
        return *this;
    }
    Cpout& pat(int boards)
    {
        // The board count is right-aligned to width 5; it is the number of pieces each cut of this
        // pattern frees, as the allocation test shows with pat(3) giving "3x1".
        lines << QStringLiteral("PAT1,01,L,%1,    1").arg(boards, 5) << QStringLiteral("BCUT");
        return *this;
    }
    // A cut freeing a piece of order number order (1-based).
    Cpout& cut(int order, bool part = true)
    {
        // The first arg fills %1 with the part flag; the order number is zero-padded to three
        // digits, so cut(1) ends in ",1,001".
        lines << QStringLiteral("CUT1,01,  100.0000,%1,%2").arg(part ? "1" : "0").arg(order, 3, 10, QLatin1Char('0'));
        return *this;
    }
    // Records are joined with CRLF and closed with END, so the tests split the text on "\r\n"
    // again.
    QByteArray bytes() const { return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nEND\r\n")).toLatin1(); }
};

int pdfPages(const QString& file)
{
    const QString info = testsupport::runTool(QStringLiteral("pdfinfo"), {file}).output;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// "-layout" keeps the table columns side by side, so the regexes can match one row with \s+; page
// 0 extracts every page, and "-" sends the text to stdout.
QString pageText(const QString& file, int page = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return testsupport::runTool(QStringLiteral("pdftotext"), args << file << QStringLiteral("-")).output;
}

// Only the exit code of "qpdf --check" counts; 0 means the file passed the structural check.
bool qpdfClean(const QString& file)
{
    return testsupport::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}).exitCode == 0;
}

} // namespace

// Every PDF name starts with "Meier" because SetUp sets the order file to Meier.WOP. The order
// grid is cut back to one row so row() appends from row 1. The notes grid gets eight rows so rows
// 2, 4 and 6 can be written, and TearDown resets the shared CPOUT list and test mode.
class WorkshopTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        RegisterWorkshopDocuments();
        Order().CurrentOrderFile = home.file(QStringLiteral("Meier.WOP"));
        CreatedCpoutFiles().clear();
        Program().TestMode = false;
        Order().SG_Quorix.SetRowCount(1);
        Order().Notiz1.SetRowCount(8);
    }
    void TearDown() override
    {
        CreatedCpoutFiles().clear();
        Program().TestMode = false;
        FreeTables();
        PrintTest::TearDown();
    }

    // An order row: quantity, remark, material, length, width, CNC annotation.
    int row(const QString& qty, const QString& remark, const QString& material = QStringLiteral("SPAN19"),
            const QString& cnc = QString(), const QString& length = QStringLiteral("500"),
            const QString& width = QStringLiteral("300"))
    {
        // Each call appends one row at the current row count and gives it position "P<r>" and
        // identifier "Teil<r>"; the checks on "P1", "Teil2" and so on depend on this.
        OrderGrid& g = Order().SG_Quorix;
        const int r = g.RowCount();
        g.SetRowCount(r + 1);
        g.SetCell(ColMenge, r, qty);
        g.SetCell(ColBemerkung, r, remark);
        g.SetCell(ColMaterial, r, material);
        g.SetCell(ColLaenge, r, length);
        g.SetCell(ColBreite, r, width);
        g.SetCell(ColCnc, r, cnc);
        g.SetCell(ColPosition, r, QStringLiteral("P%1").arg(r));
        g.SetCell(ColKennung, r, QStringLiteral("Teil%1").arg(r));
        return r;
    }
    // The other master tables are written empty so CreateTables only finds the given board lines;
    // FreeTables comes first so the tables are opened again from these files.
    void boards(const QByteArray& platten)
    {
        for (const char* n : {"Artikel", "Service", "Stangen", "Kanten", "Rest", "Kunden"})
            home.writeFile(QString::fromLatin1(n) + ".DAT", QByteArray());
        home.writeFile(QStringLiteral("Platten.DAT"), platten);
        FreeTables();
        CreateTables();
        ASSERT_TRUE(Platten->Open());
    }
    QString pdf(const QString& name) const { return pdfFolder + QLatin1Char('/') + name; }
};

// ---------------------------------------------------------------- CPOUT

TEST(CheckListCpout, FileNamesOfTheCreatedList)
{
    // After the first path, each entry is only a new extension in that path's folder, for example
    // "010" gives "/d/x/CPOUT.010".
    EXPECT_EQ(CpoutFileNames(QStringLiteral("/d/x/CPOUT.001;002;010")),
              (QStringList{"/d/x/CPOUT.001", "/d/x/CPOUT.002", "/d/x/CPOUT.010"}));
    // A dot inside a folder name does not split the path; one entry without ";" gives exactly one
    // name.
    EXPECT_EQ(CpoutFileNames(QStringLiteral("C:\\A.B\\CPOUT.001")), QStringList{"C:\\A.B\\CPOUT.001"});
    EXPECT_TRUE(CpoutFileNames(QString()).isEmpty());
}

TEST(CheckListCpout, AllocationOverPatternsAndFiles)
{
    // Five pieces of row 1: three on pattern 1, two on pattern 2 of file 001.
    const Cpout one = Cpout().ord().prt(0, 1).pat(3).cut(1).pat(2).cut(1);
    QList<CpoutCheckFile> files{ParseCpoutForCheck(QStringLiteral("CPOUT.001"), QString(one.bytes()).split("\r\n"))};
    // Patterns are numbered from 1 in the order of their PAT1 records within a file; three boards
    // and then two boards give the two lines.
    EXPECT_EQ(AllocateCutPieces(files, 1, 5), (QStringList{"3x1:001\r\n", "2x2:001\r\n"}));
    // Everything is allotted: a second call finds nothing left.
    EXPECT_TRUE(AllocateCutPieces(files, 1, 2).isEmpty());

    // Two files share row 4: the rest spills into the second one.
    const Cpout a = Cpout().ord().ord().prt(0, 2).prt(1, 4).pat(3).cut(2);
    const Cpout b = Cpout().ord().prt(0, 4).pat(5).cut(1);
    files = {ParseCpoutForCheck(QStringLiteral("CPOUT.001"), QString(a.bytes()).split("\r\n")),
             ParseCpoutForCheck(QStringLiteral("CPOUT.002"), QString(b.bytes()).split("\r\n"))};
    // The first file gives its three pieces, and the two still missing of five are taken from the
    // five in file 002.
    EXPECT_EQ(AllocateCutPieces(files, 4, 5), (QStringList{"3x1:001\r\n", "2x1:002\r\n"}));
    EXPECT_TRUE(AllocateCutPieces(files, 9, 5).isEmpty());
}

TEST(CheckListCpout, RecordsOutsideTheDeclaredOnesAreSkipped)
{
    const QStringList lines = {
        "PRT2,x,y,z,7",                    // no part yet
        "CUT1,01, 1.0,1,001",              // no pattern yet
        "ORD1,    5",
        "PRT1,    5,99, 1, 1",             // order 99 was never declared
        "PRT2,x,y,z,3",
        "PAT1,01,L,    2",
        "CUT1,01, 1.0,1,000",              // order 0
        "CUT1,01, 1.0,1,002",              // order 2 of 1
        "CUT1,01",                         // cut short
        "PAT1",
        "CUT1,01, 1.0,1,001",
    };
    const CpoutCheckFile file = ParseCpoutForCheck(QStringLiteral("CPOUT.003"), lines);
    // The file number is the extension of the given name.
    EXPECT_EQ(file.FileNumber, "003");
    ASSERT_EQ(file.OrderCounters.size(), 1);
    // The PRT2 that comes before any PRT1 is dropped; the remaining part refers to order 99, which
    // was never declared, so its order number stays -1.
    ASSERT_EQ(file.Parts.size(), 1);
    EXPECT_EQ(file.Parts.first().OrderNumber, -1);
    // The short "PAT1" forms no pattern, and none of the listed cuts adds a piece to pattern 1, so
    // its total stays 0.
    ASSERT_EQ(file.CutTotals.size(), 1);
    EXPECT_EQ(file.CutTotals.first().Pattern, 1);
    EXPECT_EQ(file.CutTotals.first().Pieces, 0);
    QList<CpoutCheckFile> files{file};
    // Row 3 belongs only to a part without an order, so none of its pieces can be allotted.
    EXPECT_TRUE(AllocateCutPieces(files, 3, 2).isEmpty());
}

TEST_F(WorkshopTest, CpoutFilesAreReadFromTheHomeFolderAndAMissingOneIsNamed)
{
    ASSERT_TRUE(home.writeFile(QStringLiteral("CPOUT.001"), Cpout().ord().prt(0, 1).pat(2).cut(1).bytes()));
    // CPOUT.002 is never written, yet it still gets an entry with its number and no parts, and the
    // missing file is named in a message.
    const QList<CpoutCheckFile> files = ReadCpoutFilesForCheck(QStringLiteral("CPOUT.001;002"), home.path());
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files.at(0).CutTotals.size(), 1);
    EXPECT_EQ(files.at(1).FileNumber, "002");
    EXPECT_TRUE(files.at(1).Parts.isEmpty());
    ASSERT_FALSE(asked().isEmpty());
    EXPECT_TRUE(asked().last().contains(QStringLiteral("CPOUT.002"))) << asked().last().toStdString();
}

// ----------------------------------------------------------------- marks

TEST(CheckListMarks, DrillingCadAndDirection)
{
    // Cases: a nonzero count, or a CellW/CellH entry with a nonzero number, gives "(X)"; "0", an
    // empty text and all-zero entries give none.
    const QList<std::pair<const char*, const char*>> drilling = {
        {"3", "(X)"}, {"0", ""}, {"", ""}, {"CellW1=40;CellH1=30", "(X)"}, {"CellW0;CellH0", ""}, {"CellH2", "(X)"}};
    for (const auto& [text, mark] : drilling)
        EXPECT_EQ(DrillingMark(QString::fromLatin1(text)), QString::fromLatin1(mark)) << text;
    // "DXF/..." and "CAT1 ..." give the CAD mark; "DXF" after other text, or without a separator,
    // gives none.
    const QList<std::pair<const char*, const char*>> cad = {
        {"DXF/Teil.dxf", "(X)"}, {"CAT1 x", "(X)"}, {"ABC DXF", ""}, {"", ""}, {"xDXF", ""}};
    for (const auto& [text, mark] : cad)
        EXPECT_EQ(CadMark(QString::fromLatin1(text)), QString::fromLatin1(mark)) << text;

    struct Case {
        const char* drilling;
        int without, rows;
        bool ascending;
    };
    // With an empty drilling text, 5 of 10 rows without drilling still ascends and 4 of 10
    // descends; an order with no rows at all ascends.
    for (const Case& c : {Case{"---", 6, 10, true}, Case{"", 5, 10, true}, Case{"", 4, 10, false},
                          Case{"Varda 8", 0, 10, true}, Case{"Varda 9", 10, 10, false}, Case{"---", 0, 0, true}}) {
        const TDirection d = CheckListDirection(QString::fromLatin1(c.drilling), c.without, c.rows);
        EXPECT_EQ(d.Ascending, c.ascending) << c.drilling << " " << c.without << "/" << c.rows;
        EXPECT_EQ(d.Text, c.ascending ? QStringLiteral("^ ^ ^  Aufsteigend  ^ ^ ^") : QStringLiteral("v v v  Absteigend  v v v"));
        // BGR: $DDEBFC is RGB 252, 235, 221; lime is $00FF00.
        EXPECT_EQ(d.Colour, c.ascending ? 0xDDEBFC : 0x00FF00);
    }
}

TEST_F(WorkshopTest, OptionsLineFromTheNotes)
{
    OrderGrid& notes = Order().Notiz1;
    // The marks are tested case-insensitively ("X" and "x"); rows 2 and 4 of column 1 tick the
    // second and fourth boxes of the line.
    notes.SetCell(1, 2, QStringLiteral("X"));
    notes.SetCell(1, 4, QStringLiteral("x"));
    EXPECT_EQ(CheckListOptionsLine(), QStringLiteral("[  ] Mit Palettierung    [X] Verpackungsreihenfolge vorgeschrieben   "
                                                     "[  ] Mit Resten   [X] ARSB"));
}

// ----------------------------------------------------------- pallet order

TEST(CheckListPalletOrder, ScoresForeignPartsAndAlwaysEnds)
{
    // Row 4's remark "Kiste" is no pallet code, so the order it belongs to weighs for no pallet.
    const QMap<int, QString> remarks = {{1, "A"}, {2, "B"}, {3, "C"}, {4, "Kiste"}};
    auto remarkOf = [&](int row) { return remarks.value(row); };

    // Each pattern holds one pallet's parts: the groups' order.
    Cpout single = Cpout().ord().ord().ord().prt(0, 1).prt(1, 2).prt(2, 3).pat(1).cut(1).pat(1).cut(2).pat(1).cut(3);
    // Each pattern frees one pallet's part only, so no pallet has foreign parts and the given
    // group order is kept.
    QList<CpoutCheckFile> files{ParseCpoutForCheck(QStringLiteral("CPOUT.001"), QString(single.bytes()).split("\r\n"))};
    EXPECT_EQ(SuggestPalletOrder(files, {"A", "B", "C"}, remarkOf, false), "Vorgeschlagene Schnittfolge: A B C ");

    // Pattern 1 cuts A and C, pattern 2 only B, pattern 3 only C: B has no
    // foreign parts and comes first; a remark that is no code takes no part.
    Cpout mixed = Cpout().ord().ord().ord().ord().prt(0, 1).prt(1, 2).prt(2, 3).prt(3, 4);
    // Pattern 1 has two boards and frees orders 1 and 3 (A and C); pattern 2 frees only B; pattern
    // 3 frees C and the "Kiste" order.
    mixed.pat(2).cut(1).cut(3).pat(1).cut(2).pat(1).cut(3).cut(4);
    files = {ParseCpoutForCheck(QStringLiteral("CPOUT.001"), QString(mixed.bytes()).split("\r\n"))};
    EXPECT_EQ(SuggestPalletOrder(files, {"A", "B", "C"}, remarkOf, false), "Vorgeschlagene Schnittfolge: B A C ");

    // A series or recut piece (row 0) freed beside B's parts is no part of
    // the order and weighs for no pallet: B keeps its place before A.
    Cpout series = Cpout().ord().ord().ord().prt(0, 1).prt(1, 2).prt(2, 0);
    // Pattern 5 frees B's part together with the order bound to row 0.
    series.pat(1).cut(1).pat(5).cut(2).cut(3);
    files = {ParseCpoutForCheck(QStringLiteral("CPOUT.001"), QString(series.bytes()).split("\r\n"))};
    EXPECT_EQ(SuggestPalletOrder(files, {"B", "A"}, remarkOf, false), "Vorgeschlagene Schnittfolge: B A ");

    // Huge piece counts: no total counts, yet every pass places a pallet.
    Cpout huge = Cpout().ord().ord().prt(0, 1).prt(1, 2).pat(20000000).cut(1).cut(2);
    files = {ParseCpoutForCheck(QStringLiteral("CPOUT.001"), QString(huge.bytes()).split("\r\n"))};
    EXPECT_EQ(SuggestPalletOrder(files, {"A", "B"}, remarkOf, false), "Vorgeschlagene Schnittfolge: A B ");

    // No CPOUT file: the groups' order, by their codes ("Pal A" is PA).
    EXPECT_EQ(SuggestPalletOrder({}, {"Pal A", "b"}, remarkOf, false).toStdString(),
              "Vorgeschlagene Schnittfolge: PA B ");
}

TEST_F(WorkshopTest, TestModeNamesTheBestPallet)
{
    Cpout c = Cpout().ord().prt(0, 1).pat(1).cut(1);
    const QList<CpoutCheckFile> files{ParseCpoutForCheck(QStringLiteral("CPOUT.001"), QString(c.bytes()).split("\r\n"))};
    // In test mode the best pallet and its score are reported as a message; a single pallet with
    // no foreign parts scores 0.
    SuggestPalletOrder(files, {"A"}, [](int) { return QStringLiteral("A"); }, true);
    EXPECT_TRUE(asked().contains(QStringLiteral("Beste Palette=A = 0"))) << asked().join('|').toStdString();
}

// --------------------------------------------------------- the check list

TEST_F(WorkshopTest, CheckListFromCpoutFiles)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("pdfinfo"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    // Row 1 carries a DXF annotation, so its lines get the CAD mark; row 4 lacks material and
    // sizes, so it forms no group.
    row("5", "A", "SPAN19", "DXF/Teil1.dxf");
    row("2", "B");
    row("3", "A");
    row("1", "", "", "", "", ""); // not complete: no group
    // Notes row 6 holds the drilling text, printed as "Bohrung: ---"; with "---" the list is
    // expected to ascend.
    Order().Notiz1.SetCell(1, 6, QStringLiteral("---"));
    // File 001 gives row 1 three pieces on pattern 1 and two on pattern 2, and row 2 two on
    // pattern 2; file 002 gives row 3 three on pattern 1.
    ASSERT_TRUE(home.writeFile(QStringLiteral("CPOUT.001"),
                               Cpout().ord().ord().prt(0, 1).prt(1, 2).pat(3).cut(1).pat(2).cut(1).cut(2).bytes()));
    ASSERT_TRUE(home.writeFile(QStringLiteral("CPOUT.002"), Cpout().ord().prt(0, 3).pat(3).cut(1).bytes()));
    CreatedCpoutFiles() = home.file(QStringLiteral("CPOUT.001")) + QStringLiteral(";002");

    ASSERT_TRUE(PrintCheckList(QStringLiteral("A")));
    const QString file = pdf(QStringLiteral("Meier_Checkliste.PDF"));
    EXPECT_EQ(LastReportFileName(), file);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(qpdfClean(file));
    // One page per group: A on the first page, B on the second.
    EXPECT_EQ(pdfPages(file), 2);
    const QString first = pageText(file, 1);
    for (const char* expected : {"Checkliste Bearbeitung", "CPOUT.001;002", "Bohrung: ---", "Meier (PTX) Pal. A",
                                 "Vorgeschlagene Schnittfolge: A B", "Aufsteigend", "Mit Palettierung",
                                 // the column headings, each printed whole
                                 "Platten Nr.", "Palette", "CPOUT", "CAD", "Bohrung", "Anzahl", "Width W",
                                 "Height H", "Check"})
        EXPECT_TRUE(first.contains(QString::fromLatin1(expected))) << expected << "\n" << first.toStdString();
    // Row 1: three on pattern 1 and two on pattern 2 of file 001, with the CAD mark.
    EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("P1\\s+1\\s+A\\s+001\\s+\\(X\\)\\s+3\\s+500,0\\s+300,0"))))
        << first.toStdString();
    // The rest of row 1 is printed on a second line with pattern 2.
    EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("P1\\s+2\\s+A\\s+001\\s+\\(X\\)\\s+2\\s"))));
    // Row 3 has no CNC text, so no CAD mark appears between the file number and the count.
    EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("P3\\s+1\\s+A\\s+002\\s+3\\s"))));
    const QString second = pageText(file, 2);
    EXPECT_TRUE(second.contains(QStringLiteral("Meier (PTX) Pal. B")));
    // The text itself has two blanks (the PDF text tool joins them).
    EXPECT_EQ(CheckListItems().Auftrag->Text(), QStringLiteral("Meier (PTX)  Pal. B"));
    EXPECT_TRUE(second.contains(QRegularExpression(QStringLiteral("P2\\s+2\\s+B\\s+001\\s+2\\s"))));
}

TEST_F(WorkshopTest, CheckListGroupLeavesOutEmptyGridRows)
{
    // Rows 1 and 3 both belong to the group with an empty remark.
    row("2", "");                       // complete without a remark: the group ""
    row("", "", "", "", "", "");        // an empty grid row (inserted, never filled)
    row("4", "", "", "", "", "");       // a row with a quantity only is still listed
    // Only one group comes out; the fully empty row 2 adds nothing to it.
    ASSERT_EQ(CollectCheckListGroups(), QStringList{QString()});
    QList<CpoutCheckFile> none;
    const QList<QStringList> rows = FillCheckListGroup(none, QString());
    // Row 2 is left out; row 3 is listed because it has a quantity.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).at(0), "P1");
    EXPECT_EQ(rows.at(0).at(7), "2");
    EXPECT_EQ(rows.at(1).at(0), "P3");
    EXPECT_EQ(rows.at(1).at(1), "???");
    EXPECT_EQ(rows.at(1).at(7), "4");
}

TEST_F(WorkshopTest, CheckListWithoutCpoutAndAsWorkshopCopy)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("pdfinfo"));
    row("5", "A", "SPAN19", "CNC1");
    row("2", "B", "SPAN19", "CNC2");
    ASSERT_TRUE(PrintCheckList(QStringLiteral("W")));
    const QString file = pdf(QStringLiteral("Meier_Checkliste.PDF"));
    ASSERT_TRUE(QFile::exists(file));
    // With no created CPOUT list, a "CPOUT fehlt" message is shown and the same text is printed on
    // the page.
    EXPECT_TRUE(asked().contains(QStringLiteral("CPOUT fehlt")));
    // Every page is followed by an empty back page.
    ASSERT_EQ(pdfPages(file), 4);
    // No allocation: the quantity and "???" for the pattern.
    EXPECT_TRUE(pageText(file, 1).contains(QRegularExpression(QStringLiteral("P1\\s+\\?\\?\\?\\s+A\\s+5\\s"))))
        << pageText(file, 1).toStdString();
    EXPECT_TRUE(pageText(file, 1).contains(QStringLiteral("CPOUT fehlt")));
    EXPECT_TRUE(pageText(file, 1).contains(QStringLiteral("Absteigend")));
    EXPECT_TRUE(pageText(file, 2).trimmed().isEmpty());
    EXPECT_TRUE(pageText(file, 3).contains(QRegularExpression(QStringLiteral("P2\\s+\\?\\?\\?\\s+B\\s+2\\s"))));
    EXPECT_TRUE(pageText(file, 4).trimmed().isEmpty());
}

TEST_F(WorkshopTest, CheckListInTestModeReadsCpoutTestAndWithoutRowsMakesNothing)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    row("2", "A");
    // In test mode the saw file is read as cpout.test from the home folder, not from the created
    // list, which stays empty here.
    ASSERT_TRUE(home.writeFile(QStringLiteral("cpout.test"), Cpout().ord().prt(0, 1).pat(2).cut(1).bytes()));
    Program().TestMode = true;
    ASSERT_TRUE(PrintCheckList(QStringLiteral("A")));
    const QString text = pageText(pdf(QStringLiteral("Meier_Checkliste.PDF")));
    // The file column shows "EST", taken from the name cpout.test.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("P1\\s+1\\s+A\\s+EST\\s+2\\s")))) << text.toStdString();

    QFile::remove(pdf(QStringLiteral("Meier_Checkliste.PDF")));
    Order().SG_Quorix.SetRowCount(1);
    // A row without material is not complete, so there is no group, no PDF and no report file
    // name.
    row("2", "A", QString());
    EXPECT_FALSE(PrintCheckList(QStringLiteral("A")));
    EXPECT_TRUE(LastReportFileName().isEmpty());
    EXPECT_TRUE(pdfFiles(pdfFolder).isEmpty());
}

// -------------------------------------------------------- the packing list

TEST_F(WorkshopTest, PalletsWeightsAndRows)
{
    // Field 13 of the board line is the weight per m² used at 681, here 10.
    boards(masterfixture::tableLine({{1, "SPAN19"}, {13, "10"}}));
    row("2", "Pal A");                       // 2 x 10 kg/m² x 0,15 m² = 3 kg
    row("4", "B", "SPAN19", "", "1000", "500"); // 20 kg
    row("1", "B", "FREMD");                  // not in the board table: 0 kg
    row("1", "");                            // no pallet
    EXPECT_DOUBLE_EQ(pallets::LookupBoardWeight(QStringLiteral("SPAN19")), 10);
    // Row 3's material is missing from the board table, so its weight is 0.
    EXPECT_DOUBLE_EQ(pallets::PartWeightKg(3), 0);
    // The row without a remark makes no pallet; B sums 20 + 0 kg and PA holds 3 kg, listed B
    // before PA.
    const QList<pallets::TPallet> list = pallets::CollectPallets();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).Code, "B");
    EXPECT_DOUBLE_EQ(list.at(0).WeightKg, 20);
    EXPECT_EQ(list.at(1).Code, "PA");
    EXPECT_DOUBLE_EQ(list.at(1).WeightKg, 3);
    EXPECT_EQ(pallets::RemarkOfPalletCode(QStringLiteral("PA")), "Pal A");
    // The columns are position, two empty fields, remark, identifier, quantity, an empty field,
    // length and width with a dot as thousands separator, and the weight.
    EXPECT_EQ(pallets::PalletRows(QStringLiteral("B")),
              (QList<QStringList>{{"P2", "", "", "B", "Teil2", "4", "", "1.000,0", "500,0", "20,0"},
                                  {"P3", "", "", "B", "Teil3", "1", "", "500,0", "300,0", "0,0"}}));
    // "Wpa" yields the upper-cased code "PA"; a lone "D" yields no filter.
    EXPECT_EQ(pallets::PalletFilter(QStringLiteral("Wpa")), "PA");
    EXPECT_TRUE(pallets::PalletFilter(QStringLiteral("D")).isEmpty());
    // A digit has no picture; a letter maps to its upper-case JPG in the Images folder beside the
    // executable.
    EXPECT_TRUE(pallets::PalletLetterPicture(QLatin1Char('1')).isEmpty());
    EXPECT_EQ(pallets::PalletLetterPicture(QLatin1Char('b')), ExePath() + QStringLiteral("Images/B.JPG"));
}

TEST_F(WorkshopTest, PackingListOfOnePalletWithItsBackPage)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("pdfinfo"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    boards(masterfixture::tableLine({{1, "SPAN19"}, {13, "10"}}));
    row("2", "A");
    row("4", "B", "SPAN19", "", "1000", "500");

    // "WB" prints only pallet B, followed by a back page that holds only the code.
    ASSERT_TRUE(PrintPackingList(QStringLiteral("WB")));
    const QString file = pdf(QStringLiteral("Meier_Packliste_B.PDF"));
    EXPECT_EQ(LastReportFileName(), file);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(qpdfClean(file));
    ASSERT_EQ(pdfPages(file), 2);
    const QString front = pageText(file, 1);
    for (const char* expected :
         {"Paletten Packliste", "Meier Pal. B", "Kundenauftrag:", "Order No.:", "Weight (kg)", "Teil2", "1.000,0",
          "20,0", "Der Unterzeichner bestätigt die Richtigkeit der Postionen, Mengen und Abmessungen.",
          "Das zugeschnittene Produkt wurde visuell auf Fehler geprüft und für gut befunden.", "Unterschrift:"})
        EXPECT_TRUE(front.contains(QString::fromUtf8(expected))) << expected << "\n" << front.toStdString();
    EXPECT_FALSE(front.contains(QStringLiteral("Teil1")));
    EXPECT_EQ(pageText(file, 2).trimmed(), "B");

    // A shown copy: every pallet, no back pages.
    ASSERT_TRUE(PrintPackingList(QStringLiteral("A")));
    const QString all = pdf(QStringLiteral("Meier_Packliste.PDF"));
    EXPECT_EQ(pdfPages(all), 2);
    EXPECT_TRUE(pageText(all, 1).contains(QStringLiteral("Meier Pal. A")));
    EXPECT_TRUE(pageText(all, 2).contains(QStringLiteral("Meier Pal. B")));

    // Every pallet's page is followed by its own back page: for "W" and in test mode.
    for (const char* letter : {"W", "A"}) {
        // "W", and "A" in test mode, both give every pallet a back page: 2 pallets make 4 pages.
        Program().TestMode = QString::fromLatin1(letter) == QLatin1String("A");
        ASSERT_TRUE(PrintPackingList(QString::fromLatin1(letter)));
        ASSERT_EQ(pdfPages(all), 4) << letter;
        EXPECT_TRUE(pageText(all, 1).contains(QStringLiteral("Meier Pal. A")));
        EXPECT_EQ(pageText(all, 2).trimmed(), "A");
        EXPECT_TRUE(pageText(all, 3).contains(QStringLiteral("Meier Pal. B")));
        EXPECT_EQ(pageText(all, 4).trimmed(), "B");
    }
}

TEST_F(WorkshopTest, BackPagePicturesOfTheCodeLetters)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdfinfo"));
    const QString images = ExePath() + QStringLiteral("Images");
    // Both pictures must exist so that pallet PA can load its two back-page letters.
    const bool made = QDir().mkpath(images);
    ASSERT_TRUE(made);
    QImage letter(40, 40, QImage::Format_RGB32);
    letter.fill(Qt::red);
    ASSERT_TRUE(letter.save(images + QStringLiteral("/P.JPG"), "JPG"));
    ASSERT_TRUE(letter.save(images + QStringLiteral("/A.JPG"), "JPG"));
    row("1", "Pal A");
    row("1", "1A");
    ASSERT_TRUE(PrintPackingList(QStringLiteral("WPA")));
    EXPECT_GT(PackingListItems().BackImage1->PictureWidth(), 0);
    EXPECT_GT(PackingListItems().BackImage2->PictureWidth(), 0);
    // For code "1A" both picture widths stay 0, yet the file still has a front page and a back
    // page.
    ASSERT_TRUE(PrintPackingList(QStringLiteral("W1A")));
    EXPECT_EQ(PackingListItems().BackImage1->PictureWidth(), 0);
    EXPECT_EQ(PackingListItems().BackImage2->PictureWidth(), 0);
    EXPECT_EQ(pdfPages(pdf(QStringLiteral("Meier_Packliste_1A.PDF"))), 2);
    // The pictures and the folder are removed so later tests find no Images folder.
    QFile::remove(images + QStringLiteral("/P.JPG"));
    QFile::remove(images + QStringLiteral("/A.JPG"));
    QDir().rmdir(images);
}

TEST_F(WorkshopTest, PackingListWithoutPalletsMakesNothing)
{
    row("2", "");
    // No row has a remark, so nothing is printed and the missing pallets are reported.
    EXPECT_FALSE(PrintPackingList(QStringLiteral("A")));
    EXPECT_TRUE(asked().contains(QStringLiteral("Kein Paletten eingegeben")));
    row("2", "A");
    // Pallet C does not exist: "WC" prints nothing and leaves no report file name.
    EXPECT_FALSE(PrintPackingList(QStringLiteral("WC")));
    EXPECT_TRUE(LastReportFileName().isEmpty());
    EXPECT_TRUE(pdfFiles(pdfFolder).isEmpty());
}

// -------------------------------------------------------- the work sheet

TEST_F(WorkshopTest, WorkInProgressSheetOnlyWithCncRows)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("pdfinfo"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    // The fixed clock makes the printed date line predictable.
    wallclock::ScopedFixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
    // Only the part of the order name before "-" is printed, as 808 checks.
    Order().CurrentOrderFile = home.file(QStringLiteral("Kuechenzeile-Mueller.WOP"));
    row("2", "A", "SPAN19", "DXF/x.dxf");
    row("2", "B");
    // An empty filter covers every row, and row 1 has a CNC text; pallet B's only row has none.
    EXPECT_TRUE(pallets::OrderHasCncRows(QString()));
    EXPECT_FALSE(pallets::OrderHasCncRows(QStringLiteral("B")));

    // Without CNC rows, pallet B gets no sheet, no file and no report file name.
    EXPECT_FALSE(PrintWorkInProgressSheet(QStringLiteral("WB")));
    EXPECT_TRUE(LastReportFileName().isEmpty());
    EXPECT_TRUE(pdfFiles(pdfFolder).isEmpty());

    ASSERT_TRUE(PrintWorkInProgressSheet(QStringLiteral("WA")));
    const QString file = pdf(QStringLiteral("Kuechenzeile-Mueller_WareInArbeit_A.PDF"));
    EXPECT_EQ(LastReportFileName(), file);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(qpdfClean(file));
    // The "W" copy adds an empty back page to the single sheet.
    EXPECT_EQ(pdfPages(file), 2);
    const QString text = pageText(file, 1);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Ware in Arbeit\\s+Kuechenzeile\\s+CNC"))))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Kuechenzeile-")));
    EXPECT_TRUE(text.contains(QStringLiteral("09.03.2026 / Visum des MA: ______________")));
    EXPECT_TRUE(pageText(file, 2).trimmed().isEmpty());

    // Shown: no back page.
    ASSERT_TRUE(PrintWorkInProgressSheet(QStringLiteral("A")));
    // Printed as "A" there is no pallet suffix in the name and no back page.
    EXPECT_EQ(pdfPages(pdf(QStringLiteral("Kuechenzeile-Mueller_WareInArbeit.PDF"))), 1);
}

TEST_F(WorkshopTest, DispatchReachesTheCheckListAndThePackingList)
{
    row("2", "A");
    Order().OptimisationResult = QStringList{QStringLiteral("P|x")};
    // The document name alone selects the check list here and the packing list at 823.
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("Checkliste"));
    EXPECT_TRUE(QFile::exists(pdf(QStringLiteral("Meier_Checkliste.PDF"))));
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("Packliste"));
    EXPECT_TRUE(QFile::exists(pdf(QStringLiteral("Meier_Packliste.PDF"))));
}
