// The master-data export with its stock file, and the board list with
// feedback numbers.

#include "tests/export/ListExportFixture.h"

#include "export/BoardFeedbackList.h"
#include "export/ExportFiles.h"
#include "export/MasterDataExport.h"
#include "platform/AtomicFile.h"
#include "export/Services.h"
#include "platform/Clock.h"
#include "foundation/SharedFile.h"
#include "workspace/ResultLine.h"

#include <QProcess>

using listfixture::ListExportTest;

TEST_F(ListExportTest, PointDecimalTextFollowsTheNumberFormat)
{
    {
        ScopedNumberFormat f(QStringLiteral(",."));
        EXPECT_EQ(PointDecimalText("1.234,5"), "1234.5");
        EXPECT_EQ(PointDecimalText("5-10"), "5-10");
        EXPECT_EQ(PointDecimalText("12,5"), "12.5");
    }
    {
        ScopedNumberFormat f(QStringLiteral(".,"));
        EXPECT_EQ(PointDecimalText("2.5"), "2.5");
        EXPECT_EQ(PointDecimalText("1,234.5"), "1234.5");
    }
}

TEST_F(ListExportTest, StockFileOfTheBoardsLineForLine)
{
    wallclock::ScopedFixedClock clock(QDateTime(QDate(2024, 3, 3), QTime(9, 0)));
    settings::set("Dateiformat_Platten", 3);
    settings::set("TE_Schnitthoehe", "60,5");
    ASSERT_TRUE(ExportMasterData(1, "lager.csv"));
    EXPECT_EQ(seam->askedTexts().last(), "Platten wurde exportiert\r\nlager.STD");
    const QStringList expected{
        "[ISTDALG]", "ALGREF=lager", "ALGMACH=PS80-4300", "DATUM=030324", "[ISTDALG]", "", "[ISTDALG$FORM]",
        "[ISTDALG$FORM]", "",
        // SPAN19: no own trims, so the general trim everywhere.
        "[ISTD-1]", "MATERIAAL=SPAN19", "DIKTE=19", "RICHTING=1", "LENGTE=2800", "BREEDTE=2070", "AANT=7",
        "NOLIMIT=1", "PRIJS=12,5", "REFER=SPAN19", "BEM=", "MINBRDBOVEN=10", "MINBRDRECHTS=10", "MINBRDONDER=10",
        "MINBRDLINKS=10", "STPH=60.5", "[ISTD-1]", "",
        // MDF19: its own trims where they are not 0; the general trim "5-10" kept as it is.
        "[ISTD-2]", "MATERIAAL=MDF19", "DIKTE=19", "RICHTING=", "LENGTE=2800", "BREEDTE=2070", "AANT=3",
        "NOLIMIT=1", "PRIJS=9", "REFER=MDF19", "BEM=", "MINBRDBOVEN=1234.5", "MINBRDRECHTS=12.5",
        "MINBRDONDER=5-10", "MINBRDLINKS=5-10", "STPH=60.5", "[ISTD-2]", "",
        "[ISTD$FORM-1]", "PRIJS==SheetRemark*1.3", "[ISTD$FORM-1]", "",
        "[ISTD$FORM-2]", "PRIJS==SheetRemark*1.3", "[ISTD$FORM-2]", ""};
    EXPECT_EQ(lines(home.file("lager.STD")), expected);
}

TEST_F(ListExportTest, MasterDataTextAndSpreadsheetWithChosenFields)
{
    settings::set("Listbox2_Platten 1", "Plattenart|Schlüssel|");
    settings::set("Listbox2_Platten 2", "Struktur als 1/0||");
    settings::set("Listbox2_Platten 3", "Gibtsnicht||");
    settings::set("Dateiformat_Platten", 1);
    ASSERT_TRUE(ExportMasterData(1, home.file("platten.csv")));
    const QStringList asked = seam->askedTexts();
    // The missing field is named once, by the table's own message, and reads empty.
    EXPECT_EQ(asked.filter("Gibtsnicht").size(), 1);
    EXPECT_EQ(lines(home.file("platten.csv")),
              (QStringList{QStringLiteral("Schlüssel;Struktur als 1/0;Gibtsnicht;"), "SPAN19;1;;", "MDF19;0;;"}));

    // An empty field grid: an empty header and one empty line per row.
    settings::set("Dateiformat_Kanten", 2);
    ASSERT_TRUE(ExportMasterData(3, home.file("kanten.txt")));
    EXPECT_EQ(lines(home.file("kanten.txt")), (QStringList{"", "", ""}));

    // A failed write is reported and not called exported.
    seam->clearAsked();
    OrderErrorFlag = false;
    EXPECT_FALSE(ExportMasterData(1, home.file("fehlt/platten.csv")));
    EXPECT_TRUE(OrderErrorFlag);
    for (const QString& t : seam->askedTexts())
        EXPECT_FALSE(t.contains("wurde exportiert"));
    EXPECT_FALSE(ExportMasterData(4, home.file("x.csv")));
}

namespace {

QString plan(int boards, const QString& trims = QStringLiteral("10;10;10;10;"))
{
    return QStringLiteral("P|SPAN19|19|2800|2070|4,4|%1|F|%2|F|5S").arg(trims).arg(boards);
}

QString part(int row, int nx, int ny, int length, int width)
{
    return resultline::partLine(resultline::Engine::Classic, row, "P", "", 0, 0, nx, ny, length * 10, width * 10,
                                false, 0, false, "", "");
}

QString offcut(int length, int width)
{
    return resultline::remnantLine(resultline::Engine::Classic, "Rest", 0, 0, length * 10, width * 10);
}

} // namespace

// A list that cannot be written is named with its folder, also when the
// command gave the name alone (the list goes into the home folder).
TEST_F(ListExportTest, AListThatCannotBeWrittenIsNamedWithItsFolder)
{
    settings::set("Listbox2_Platten 1", "Plattenart|Schlüssel|");
    settings::set("Dateiformat_Platten", 1);
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith("/platten.csv"); });
    BatchErrors.clear();
    seam->clearAsked();
    EXPECT_FALSE(ExportMasterData(1, "platten.csv"));
    atomicfile::setWriteFault({});
    const QString told = BatchErrors + seam->askedTexts().join('|');
    EXPECT_TRUE(told.contains("Fehler beim Export von " + QDir::toNativeSeparators(home.file("platten.csv"))))
        << told.toStdString();
}

TEST_F(ListExportTest, BoardListNumbersEveryBoardAndListsItsParts)
{
    addRow({{3, "X"}});
    addRow({{3, "Y"}});
    addRow({{3, "Z"}});
    addRow({{3, "A1"}});
    addRow({{3, "C"}});
    addRow({{3, "D"}});
    addRow({{3, "B2"}});
    const QStringList result{plan(3), part(4, 2, 1, 1000, 500), part(7, 1, 1, 600, 400), part(0, 1, 1, 300, 300),
                             offcut(2800, 350), plan(1), part(4, 1, 1, 2000, 1000), "Z|0,001"};
    BoardFeedbackSettings s;
    EXPECT_EQ(BoardFeedbackLines(result, 120, s, [](int r) { return Order().SG_Quorix.Cell(3, r); }),
              (QStringList{QStringLiteral("Plattennummer;Länge;Rbreite;n,Rückmeldenummer;Restestück"),
                           "120;2800;350;A1|1,A1|2,B2|3;R120|90;", "121;2800;350;A1|1,A1|2,B2|3;R120|90;",
                           "122;2800;350;A1|1,A1|2,B2|3;R120|90;", "123;2800;;A1|1;;"}));

    // The waste class: free area of the first plan 5.796 - 1.0 - 0.24 - 0.09 - 0.98 m².
    s.wasteHeading = "Verschnitt";
    s.wasteLarge = "gross";
    s.wasteSmall = "klein";
    s.wasteMinimum = 3.4;
    QStringList l = BoardFeedbackLines(result, 1, s, [](int) { return QString("T"); });
    EXPECT_EQ(l[0], QStringLiteral("Plattennummer;Länge;Rbreite;n,Rückmeldenummer;Restestück;Verschnitt"));
    EXPECT_TRUE(l[1].endsWith(";R1|90;gross;")) << l[1].toStdString();
    EXPECT_TRUE(l[4].endsWith(";;gross;")) << l[4].toStdString(); // 5.796 - 2.0
    s.wasteMinimum = 3.5;
    l = BoardFeedbackLines(result, 1, s, [](int) { return QString("T"); });
    EXPECT_TRUE(l[1].endsWith(";klein;"));
    // A single trim with "Anschnitt links" and "oben" makes the board smaller: 2780 x 2050.
    s.trimLeft = s.trimTop = true;
    s.wasteMinimum = 3.39;
    l = BoardFeedbackLines({plan(1, "10"), part(4, 2, 1, 1000, 500), offcut(2800, 350)}, 1, s,
                           [](int) { return QString("T"); });
    EXPECT_TRUE(l[1].endsWith(";gross;")); // 5.699 - 1.0 - 0.98 = 3.719
    l = BoardFeedbackLines({plan(1, "400"), part(4, 2, 1, 1000, 500), offcut(2800, 350)}, 1, s,
                           [](int) { return QString("T"); });
    EXPECT_TRUE(l[1].endsWith(";klein;")); // 2400 x 1670: 4.008 - 1.98
}

TEST_F(ListExportTest, BarPlansHaveNoRemnantWidthNorRemnantNumber)
{
    addRow({{3, "Unterkonstruktion"}});
    // A bar plan: the width fields hold the bar marker ("0"), also on the
    // offcut's line.
    const QString bar = QStringLiteral("P|ALU40|0|5000|0|4|0;0;0;0;|F|2|F|5S");
    const QString piece = resultline::partLine(resultline::Engine::Classic, 1, "S", "", 0, 0, 2, 1, 12000, 1, false,
                                               0, false, "", "");
    const QString rest = resultline::remnantLine(resultline::Engine::Classic, "Rest", 0, 0, 25920, 1);
    BoardFeedbackSettings s;
    EXPECT_EQ(BoardFeedbackLines({bar, piece, rest, "Z|0,001"}, 3, s,
                                 [](int r) { return Order().SG_Quorix.Cell(3, r); }),
              (QStringList{QStringLiteral("Plattennummer;Länge;Rbreite;n,Rückmeldenummer;Restestück"),
                           "3;5000;;Unterkonstruktion|1,Unterkonstruktion|2;;",
                           "4;5000;;Unterkonstruktion|1,Unterkonstruktion|2;;"}));
    // Bars come after the boards, as their numbers do: the per-board plan
    // files of a run number the boards alone, from the first number on.
    EXPECT_EQ(BoardFeedbackLines({bar, piece, rest, plan(1), part(1, 1, 1, 1000, 500), "Z|0,001"}, 3, s,
                                 [](int r) { return Order().SG_Quorix.Cell(3, r); })
                  .mid(1),
              (QStringList{"3;2800;;Unterkonstruktion|1;;", "4;5000;;Unterkonstruktion|1,Unterkonstruktion|2;;",
                           "5;5000;;Unterkonstruktion|1,Unterkonstruktion|2;;"}));
    EXPECT_EQ(BoardNumbersOf(resultline::parseResult({bar, piece, rest, plan(1), part(1, 1, 1, 1000, 500)}), 3),
              (QList<int>{4, 3, 6}));
}

TEST_F(ListExportTest, BoardListStartsWhereThePlanFilesOfTheRunStart)
{
    addRow({{3, "A1"}});
    // Not optimised, or no plan: refused, nothing written, the counter not touched.
    for (const QStringList& result : {QStringList{}, QStringList{"Z|0,001"}}) {
        Order().OptimisationResult = result;
        OrderErrorFlag = false;
        const int failures = ReportedExportFailures();
        EXPECT_FALSE(ExportBoardFeedbackList("platten.csv"));
        EXPECT_EQ(ReportedExportFailures(), failures + 1);
        EXPECT_FALSE(QFile::exists(home.file("platten.csv")));
        EXPECT_FALSE(QFile::exists(home.file("PDF.LFD")));
    }
    // Without PDF.LFD the boards start after the plan files of other orders,
    // as the plan files of this run will.
    ASSERT_TRUE(home.writeFile("Bad-41_Schnittplan.PDF", "alt"));
    Order().OptimisationResult = QStringList{plan(2), part(1, 1, 1, 1000, 500), "Z|0,001"};
    ASSERT_TRUE(ExportBoardFeedbackList("platten.csv"));
    const QStringList l = lines(home.file("platten.csv"));
    ASSERT_EQ(l.size(), 3);
    EXPECT_TRUE(l[1].startsWith("42;"));
    EXPECT_TRUE(l[2].startsWith("43;"));
    // The counter made for the list got no number: the folder is left
    // without one, as the list found it.
    EXPECT_FALSE(QFile::exists(home.file("PDF.LFD")));
    EXPECT_FALSE(SharedFileIsOpen());
    EXPECT_EQ(HoldFirstBoardNumber(home.path(), nullptr), 42);
    CloseSharedFile();
    // Once the plan files of the result are numbered, the list names them.
    NoteBoardNumbersTaken(Order().OptimisationResult, 7);
    ASSERT_TRUE(ExportBoardFeedbackList("platten.csv"));
    EXPECT_TRUE(lines(home.file("platten.csv")).value(1).startsWith("7;"));
    NoteBoardNumbersTaken({}, 0);
}

TEST_F(ListExportTest, BoardListCommandReadsAndReleasesTheRunningNumberUnchanged)
{
    ASSERT_TRUE(home.writeFile("PDF.LFD", "120"));
    addRow({{3, "A1"}});
    Order().OptimisationResult = QStringList{plan(2), part(1, 1, 1, 1000, 500), "Z|0,001"};
    ASSERT_TRUE(ExportBoardFeedbackList("platten.csv"));
    const QStringList l = lines(home.file("platten.csv"));
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[1], "120;2800;;A1|1;;");
    EXPECT_EQ(l[2], "121;2800;;A1|1;;");
    EXPECT_EQ(home.readFile("PDF.LFD"), "120");
    EXPECT_FALSE(SharedFileIsOpen());

    // Released also when the list cannot be written.
    OrderErrorFlag = false;
    EXPECT_FALSE(ExportBoardFeedbackList(home.file("fehlt/platten.csv")));
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_FALSE(SharedFileIsOpen());
    EXPECT_EQ(home.readFile("PDF.LFD"), "120");
}
