// The planning summary: the parsers of the CNC annotations, the corner cuts,
// the waste figures, and the panel on the demo order's requirement list.

#include "workspace/OrderModel.h"
#include "platform/LibText.h"
#include "foundation/MemoryTable.h"
#include "platform/ProgramState.h"
#include "workspace/OrderReading.h"
#include "reports/OrderStatistics.h"
#include "reports/PlanningSummary.h"
#include "export/Services.h"
#include "reports/QuantityListDocument.h"
#include "reports/ReportEngine.h"
#include "tests/reports/DemoDocuments.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace {

// German separators for the duration of a test.
struct GermanNumbers {
    // The saved format is restored by the destructor, also when an ASSERT leaves the test early.
    NumberFormat saved = CurrentNumberFormat();
    GermanNumbers() { SetNumberFormat(NumberFormat::german()); }
    ~GermanNumbers() { SetNumberFormat(saved); }
};

// Resets the order and writes the notes into column 1 of Notiz1 from row 1 on; the count is notes
// + 1 because row 0 stays unused, and the destructor resets the order again.
struct NotesOfOrder {
    explicit NotesOfOrder(const QStringList& notes)
    {
        Order().Reset();
        Order().Notiz1.SetRowCount(int(notes.size()) + 1);
        for (int i = 0; i < notes.size(); ++i)
            Order().Notiz1.SetCell(1, i + 1, notes[i]);
    }
    ~NotesOfOrder() { Order().Reset(); }
};

TEST(PlanningSummary, HolesAndCutOutsOfARow)
{
    GermanNumbers german;
    // Part size 400 x 600 for each case. Examples: cell "12" at quantity 5 gives 12/5 = 2 per
    // piece x 5 = 10; two CellW across x CellHAnz 3 down gives 6 x 2 = 12; lengths after /S= are
    // per piece, 120.5 x 2 = 241 straight and 30 x 2 = 60 bevel, and the three values after B=
    // give 3 x 2 = 6 holes.
    struct Case {
        const char* what;
        int quantity;
        const char* cell;
        const char* cnc;
        int holes;
        double straight, bevel;
    } cases[] = {
        {"a total count is divided per piece as integers", 5, "12", "", 10, 0, 0},
        {"cell items across times down", 2, "CellW1=32;CellW2=64;CellHAnz=3", "", 12, 0, 0},
        {"left and bottom rows count too", 1, "CellWL=0;CellW1=32;CellHO=0;CellH1=50;CellH2=90", "", 6, 0, 0},
        {"the hole list when the cell is empty", 3, "", "DXF 0;0 600;0 600;400 0;400 B=a/b//c/d tail", 12, 0, 0},
        {"an outline on the edges and an inner rectangle", 2, "",
         "DXF 0;0 600;0 600;400 0;400 H=100;100 200;100 200;150 100;150", 0, 600, 0},
        {"lengths after /S= per piece, decimal points", 2, "",
         "a/b/c/d/e/f/g/h/i/S=120.5/30/B=1/2/3", 6, 241, 60},
        {"the cell count wins over the hole list", 2, "4", "a/b/c/d/e/f/g/h/i/S=0/0/B=1/2/3", 4, 0, 0},
        {"nothing", 4, "", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A filled cell takes precedence over the hole list in the CNC text, as the "cell count
        // wins" case shows.
        const TCatDaten d = ParsePartCncData(c.quantity, QString::fromUtf8(c.cell), QString::fromUtf8(c.cnc), 400, 600);
        EXPECT_EQ(d.Holes, c.holes) << c.what;
        EXPECT_NEAR(d.Straight, c.straight, 1e-6) << c.what;
        EXPECT_NEAR(d.Bevel, c.bevel, 1e-6) << c.what;
    }
}

TEST(PlanningSummary, ContourLengths)
{
    GermanNumbers german;
    // Length of a 100 x 50 diagonal, counted as bevel.
    const double diagonal = std::sqrt(100.0 * 100.0 + 50.0 * 50.0);
    struct Case {
        const char* what;
        const char* text;
        double straight, bevel;
    } cases[] = {
        {"outline on the part's edges", "DXF 0;0 600;0 600;400 0;400", 0, 0},
        {"inner rectangle 100 x 50", "DXF 100;100 200;100 200;150 100;150", 300, 0},
        {"full circle", "DXF 50;100 A50;100;100;100", 0, 2 * M_PI * 50},
        {"a diagonal there and back", "DXF 10;10 110;60", 0, 2 * diagonal},
        {"an open contour is closed", "DXF 100;100 200;100 200;150", 150, diagonal},
        {"segments of 0,1 mm or less", "DXF 100;100 100,05;100 100,05;100,1", 0, 0},
        {"quarter arc clockwise", "DXF 100;0 AR0;100;0;0", 0, M_PI * 50 + std::sqrt(20000.0)},
        {"three-quarter arc counter-clockwise", "DXF 100;0 A0;100;0;0", 0, M_PI * 150 + std::sqrt(20000.0)},
        {"an arc as first token only starts the contour", "DXF A100;100;0;0 200;100 200;150 100;150", 300, 0},
    };
    for (const Case& c : cases) {
        TCatDaten d;
        // Axis-parallel segments add to Straight, diagonals and arcs to Bevel, and segments on the
        // part's 600 x 400 outline add nothing. Quarter arc of radius 100: 2π x 100 / 4 = 50π,
        // plus the closing chord sqrt(100² + 100²) = sqrt(20000).
        ParseContour(QString::fromUtf8(c.text), 400, 600, d);
        EXPECT_NEAR(d.Straight, c.straight, 1e-6) << c.what;
        EXPECT_NEAR(d.Bevel, c.bevel, 1e-6) << c.what;
    }
}

TEST(PlanningSummary, CornerCutsAndTheirCorrection)
{
    // From these cases, each '1' in the second and third characters counts one cut per piece:
    // "x11" at 3 gives 6, "x01" gives 3; a two-character or empty rule counts none.
    for (auto [rule, quantity, count] : {std::tuple{"x11", 3, 6}, {"x01", 3, 3}, {"x10", 1, 1}, {"x00", 3, 0},
                                         {"x1", 3, 0}, {"", 3, 0}, {"a11b", 2, 4}})
        EXPECT_EQ(CornerCutCount(quantity, QString::fromLatin1(rule)), count) << rule;

    {
        // An "ueberlappen=10" note gives sqrt(225 + 25) per corner cut, so six cuts give 6 x
        // sqrt(250), and the trailing " ¤" is stripped from the label.
        NotesOfOrder notes({QStringLiteral("Weiss"), QStringLiteral("ueberlappen=10")});
        QString label = QStringLiteral("Total Eckschnitte Stk \u00A4");
        EXPECT_NEAR(CornerCutCorrection(6, label), 6 * std::sqrt(225.0 + 25.0), 1e-9);
        EXPECT_EQ(label, QStringLiteral("Total Eckschnitte Stk "));
        label = QStringLiteral("Total Eckschnitte Stk");
        // Zero cuts give 0 and leave the label as it is.
        EXPECT_EQ(CornerCutCorrection(0, label), 0);
        EXPECT_EQ(label, QStringLiteral("Total Eckschnitte Stk"));
    }
    NotesOfOrder none({QStringLiteral("Weiss")});
    QString label = QStringLiteral("Total Eckschnitte Stk");
    // Without an overlap note the correction is 0 and " ¤" is appended to the label.
    EXPECT_EQ(CornerCutCorrection(4, label), 0);
    EXPECT_EQ(label, QStringLiteral("Total Eckschnitte Stk \u00A4"));
}

TEST(PlanningSummary, SmallTexts)
{
    GermanNumbers german;
    // (10 - 8) / 8 = 25,0%; empty parts or zero stock give an empty text.
    EXPECT_EQ(WastePercentText(QStringLiteral("10"), QStringLiteral("8")), QStringLiteral("25,0%"));
    EXPECT_EQ(WastePercentText(QStringLiteral("10,50"), QStringLiteral("")), QString());
    EXPECT_EQ(WastePercentText(QStringLiteral("0"), QStringLiteral("8")), QString());
    {
        // The sixth note holds the drill diameter, printed as "(Ø 5)".
        NotesOfOrder notes({"a", "b", "c", "d", "e", "5"});
        EXPECT_EQ(DrillDiameterText(), QStringLiteral("(\u00D8 5)"));
    }
    NotesOfOrder notes({"a"});
    EXPECT_EQ(DrillDiameterText(), QString());
    // The precision is the last field of the first plan, also when that
    // plan is a remnant board whose field 11 holds the remnant's number.
    Order().OptimisationResult = {QStringLiteral("P|SPAN|19|1200|800|4|0;0;0;0;|N|1|T|R17|2S"),
                                  QStringLiteral("P|SPAN|19|2800|2070|4|10;10;10;10;|N|1|N||3S")};
    // Field 11 of the first plan; its field 10 "R17" does not change that.
    EXPECT_EQ(OptimisationPrecisionText(), QStringLiteral("2S"));
    Order().OptimisationResult.clear();
    EXPECT_EQ(OptimisationPrecisionText(), QString());
    // With no optimisation result there is nothing to check.
    EXPECT_FALSE(TrimsUndercut());
}

TEST(PlanningSummary, DemoOrderRequirementListEndsWithTheSummary)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run("CBMengenliste5=1\r\n", "");
    demo.load();
    // Two cut-out rows: a counted hole total and a DXF contour with corner cuts.
    Order().SG_Quorix.SetCell(21, 1, QStringLiteral("8"));
    Order().SG_Quorix.SetCell(24, 1, QStringLiteral("DXF 100;100 200;100 200;150 100;150"));
    Order().SG_Quorix.SetCell(27, 1, QStringLiteral("x11"));
    const int quantity = ParseInt(Order().SG_Quorix.Cell(2, 1), 0);
    ASSERT_GT(quantity, 0);
    PrintDocumentByCode(QStringLiteral("A"), 110);
    const QString file = demo.pdf + QStringLiteral("/Kueche_OriginalplattenBedarf_PV.PDF");
    ASSERT_TRUE(QFile::exists(file)) << demo.home.readFile("QUORIX.LOG").toStdString();
    EXPECT_TRUE(demodocs::qpdfClean(file));
    const QString text = demodocs::pdfText(file).simplified();

    TMemGrid& stats = StatisticsTable();
    ASSERT_GT(stats.Rows(), 1) << "the figures sum over several board materials";
    // Sums of the unrounded figures, rounded once: the printed per-material
    // texts are those figures rounded.
    double stock = 0, parts = 0, placed = 0;
    for (int m = 1; m <= stats.Rows(); ++m) {
        const double area = orderreading::Number(stats.GetText(13, m));
        EXPECT_NEAR(orderreading::Number(stats.GetText(4, m)), area, 0.005);
        stock += area;
        parts += orderreading::Number(stats.GetText(14, m));
        placed += orderreading::Number(stats.GetText(15, m));
        // Column 8 is the placed area over the stock area in percent.
        EXPECT_NEAR(orderreading::Number(stats.GetText(8, m).remove(QLatin1Char('%'))),
                    orderreading::Number(stats.GetText(15, m)) / area * 100, 0.05);
    }
    const TPRGrid& table = PlanningSummaryTable();
    EXPECT_EQ(table.Cells(1, 1), FormatNumber(stock, 2, true));
    EXPECT_EQ(table.Cells(1, 2), FormatNumber(parts, 2, true));
    EXPECT_EQ(table.Cells(1, 11), FormatNumber(100 - placed / stock * 100, 1) + QLatin1Char('%'));
    // Straight cut-out in metres: quantity x 300 mm / 1000.
    EXPECT_EQ(table.Cells(1, 6), FormatNumber(quantity * 300.0 / 1000, 1, true));
    // Integer division as in the per-row parser: with quantity 3, 8 / 3 = 2 per piece, times 3
    // gives 6.
    EXPECT_EQ(table.Cells(1, 9), QString::number(8 / quantity * quantity));
    EXPECT_EQ(table.Cells(1, 10), QString::number(2 * quantity));
    EXPECT_EQ(table.CellColors(2, 13), 0xD0D0D0);
    EXPECT_TRUE(table.Cells(2, 10).endsWith(QStringLiteral(" \u00A4")));
    EXPECT_EQ(table.Cells(1, 14), WastePercentText(stock, parts));
    // The text was simplified, so each value is followed by its label after a single space; labels
    // without a value are checked as text only.
    const QStringList expected = {
        QStringLiteral("Opt ") + OptimisationPrecisionText() + QStringLiteral(" |"),
        table.Cells(1, 1) + QStringLiteral(" Total Originalplattenfläche m2"),
        table.Cells(1, 2) + QStringLiteral(" Gesamtfläche Schnittplatten m2"),
        QStringLiteral("Gesamtfläche Reserveplatten m2"),
        table.Cells(1, 4) + QStringLiteral(" Schnittlänge m1"),
        table.Cells(1, 6) + QStringLiteral(" Ausschnitt gerade m1"),
        QStringLiteral("Anzahl Schnittplatten Stk."),
        table.Cells(1, 9) + QStringLiteral(" Total Bohrlöcher Stk"),
        table.Cells(1, 10) + QStringLiteral(" Total Eckschnitte Stk"),
        table.Cells(1, 11) + QStringLiteral(" Verschnitt (Originalplatten:100%)"),
        QStringLiteral("Verschnitt (Vurivevnfläche:100%)"),
    };
    for (const QString& e : expected)
        EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
}

TEST(PlanningSummary, NamesTheCpoutFilesOfTheExportWithoutTheirFolder)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    demodocs::DemoDocuments demo;
    demo.run("CBMengenliste5=1\r\n", "");
    demo.load();
    ASSERT_TRUE(QDir(demo.home.path()).mkdir(QStringLiteral("werkstatt")));
    settings::set(QStringLiteral("Werkstattpfad"), demo.home.file(QStringLiteral("werkstatt")));
    RunMachineExport(true, 10);
    // Cleared right away, so later tests do not export into this folder.
    settings::set(QStringLiteral("Werkstattpfad"), QString());
    const QString files = CreatedCpoutFiles();
    ASSERT_TRUE(files.contains(QStringLiteral("/CPOUT.0"))) << files.toStdString();
    // The created files are separated by ';'; at least one separator means more than one file.
    const int several = int(files.count(QLatin1Char(';')));
    ASSERT_GT(several, 0) << "the demo has several board materials: " << files.toStdString();

    PrintDocumentByCode(QStringLiteral("A"), 110);
    const QString file = demo.pdf + QStringLiteral("/Kueche_OriginalplattenBedarf_PV.PDF");
    ASSERT_TRUE(QFile::exists(file)) << demo.home.readFile("QUORIX.LOG").toStdString();
    const QString text = demodocs::pdfText(file);
    // Only the text after the last '/' must be printed, and the folder name must not be.
    const QString names = files.mid(files.lastIndexOf(QLatin1Char('/')) + 1);
    EXPECT_TRUE(names.startsWith(QStringLiteral("CPOUT.0")));
    EXPECT_TRUE(text.contains(names)) << names.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("werkstatt"))) << text.toStdString();
}

TEST(PlanningSummary, TrimsUndercutAgainstTheBoardsTrim)
{
    demodocs::DemoDocuments demo;
    demo.run("", "");
    demo.load();
    // Each withTrims call rebuilds from this copy of the demo result.
    const QStringList optimised = Order().OptimisationResult;
    // The first board plan with the given trims, every other board plan
    // with trims wider than any material's.
    const auto withTrims = [&](const QString& first) {
        QStringList lines = optimised;
        bool firstDone = false;
        for (QString& line : lines) {
            QStringList f = line.split(QLatin1Char('|'));
            // Only plan lines with a field 4 other than "0" and a field 9 other than "T" are
            // changed; field 6 holds four trims, each followed by ';'.
            if (f.value(0) != QLatin1String("P") || f.value(4) == QLatin1String("0") || f.value(9) == QLatin1String("T"))
                continue;
            f[6] = firstDone ? QStringLiteral("500;500;500;500;") : first;
            firstDone = true;
            line = f.join(QLatin1Char('|'));
        }
        Order().OptimisationResult = lines;
    };
    for (const char* box : {"Anschnitt_links", "Anschnitt_Rechts", "Anschnitt_oben", "Anschnitt_Unten"})
        settings::set(QString::fromLatin1(box), true);
    // With all four trim sides on and a minimum trim of 2, trims of 500 undercut no material.
    settings::set(QStringLiteral("VerringerterAnschnitt"), QStringLiteral("2"));
    withTrims(QStringLiteral("500;500;500;500;"));
    EXPECT_FALSE(TrimsUndercut()) << "trims wider than any board's";
    // The third trim, the top one, set to 0 on the first plan falls below its material's trim.
    withTrims(QStringLiteral("500;500;0;500;"));
    EXPECT_TRUE(TrimsUndercut()) << "the top trim of one board below its material's";
    settings::set(QStringLiteral("Anschnitt_oben"), false);
    EXPECT_FALSE(TrimsUndercut()) << "a side without trim is not checked";
    settings::set(QStringLiteral("Anschnitt_oben"), true);
    settings::set(QStringLiteral("VerringerterAnschnitt"), QString());
    EXPECT_FALSE(TrimsUndercut()) << "without a minimum trim nothing is checked";
}

TEST(PlanningSummary, ReserveBoardsComeOffThePartsArea)
{
    demodocs::DemoDocuments demo;
    demo.run("", "");
    demo.load();
    settings::set(QStringLiteral("CBMengenliste5"), true);
    Order().SG_Quorix.SetCell(15, 1, QStringLiteral("J"));
    // Pallet mode is saved and restored around the print, so later prints run without it.
    const bool pallet = Program().PalletMode;
    Program().PalletMode = true;
    PrintDocumentByCode(QStringLiteral("A"), 110);
    Program().PalletMode = pallet;
    ASSERT_FALSE(ReserveRows().isEmpty());
    double reserve = 0;
    for (const TReserveRow& e : ReserveRows())
        reserve += e.Area;
    double parts = 0;
    for (int m = 1; m <= StatisticsTable().Rows(); ++m)
        parts += orderreading::Number(StatisticsTable().GetText(14, m));
    const TPRGrid& table = PlanningSummaryTable();
    // Column 3 is the summed reserve area, and column 2 the parts area minus that reserve.
    EXPECT_EQ(table.Cells(1, 3), FormatNumber(reserve, 2, true));
    EXPECT_EQ(table.Cells(1, 2), FormatNumber(parts - reserve, 2, true));

    // The next summary, outside pallet mode, has no reserve of its own.
    PrintDocumentByCode(QStringLiteral("A"), 110);
    // The same summary table is rebuilt by the second print, so the reference now shows no reserve
    // and the full parts area.
    EXPECT_EQ(table.Cells(1, 3), QString());
    EXPECT_EQ(table.Cells(1, 2), FormatNumber(parts, 2, true));
}

} // namespace
