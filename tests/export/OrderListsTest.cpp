// The order export's lists: the spreadsheet output, the order list with every
// cell, the purchase lists, the cut list with its fields and barcodes, and the
// export command.

#include "tests/export/ListExportFixture.h"
#include "tests/support/OutsideTools.h"

#include "workspace/Booking.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "export/ExcelOutput.h"
#include "export/ExportFiles.h"
#include "export/SchellingFile.h"
#include "export/OrderLists.h"
#include "export/Services.h"
#include "workspace/SettingsFiles.h"
#include "platform/AtomicFile.h"

#include <QStandardPaths>
#include <functional>

using listfixture::BookingCounter;
using listfixture::ListExportTest;

namespace {

QString xlsxAsCsv(const QString& path)
{
    const testsupport::ToolResult r = testsupport::runTool("xlsx2csv", {"-d", ";", path});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    return r.output;
}

} // namespace

TEST_F(ListExportTest, SpreadsheetOutputWritesTextsAsTextsAndNumbersAsNumbers)
{
    SKIP_WITHOUT_TOOL("xlsx2csv");
    const QString path = home.file("liste.XLS");
    ExcelStart(path);
    ExcelSetRowFromText("a;b;;c;");
    ExcelNextRow();
    ExcelSetInt(0, 12);
    ExcelSetFloat(1, 2.5);
    ExcelSetText(2, "2.5");
    ExcelSetValue(4, QVariant(QString("e")));
    ASSERT_TRUE(ExcelFinish());
    // xlsx2csv reads the ".XLS" name as the workbook it is.
    EXPECT_EQ(xlsxAsCsv(path), "a;b;;c;\n12;2.5;2.5;;e\n");
    const QList<QVariantList> c = cells(path);
    ASSERT_EQ(c.size(), 2);
    EXPECT_FALSE(c[0][2].isValid()); // the empty piece of "a;b;;c;"
    EXPECT_EQ(c[0][3], QVariant(QString("c")));
    EXPECT_EQ(c[1][1].typeId(), QMetaType::Double);
    EXPECT_EQ(c[1][2].typeId(), QMetaType::QString);

    // A second workbook replaces the first without a question.
    ExcelStart(path);
    ExcelSetText(0, "neu");
    ASSERT_TRUE(ExcelFinish());
    EXPECT_EQ(xlsxAsCsv(path), "neu\n");
    EXPECT_TRUE(seam->asked().isEmpty());

    // A save that fails keeps the old file and says so.
    ExcelStart(home.file("fehlt/liste.XLS"));
    ExcelSetText(0, "x");
    QString error;
    EXPECT_FALSE(ExcelFinish(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ListExportTest, PartsListHasTheTitlesAndEveryRowInDisplayOrderWithoutTheRunningNumber)
{
    addRow({{1, "A1"}, {2, "2"}, {4, "SPAN19"}, {5, "600"}, {6, "400"}});
    addRow({{1, "A2"}, {2, "1"}, {3, "Seite"}});
    addRow({{1, "A3"}});
    OrderGrid& g = Order().SG_Quorix;
    const QStringList plain = PartsListLines(g);
    ASSERT_EQ(plain.size(), 4);
    for (const QString& l : plain) {
        EXPECT_TRUE(l.endsWith(';'));
        EXPECT_EQ(l.count(';'), g.ColCount() - 1);
    }
    EXPECT_TRUE(plain[0].startsWith(QStringLiteral("Kennung;Stück;Bemerkung;Plattenart;Länge;Breite;")));
    EXPECT_TRUE(plain[1].startsWith("A1;2;;SPAN19;600;400;"));

    // A moved column is written where it is shown.
    ASSERT_TRUE(ExportPartsListCsv("teile.csv"));
    EXPECT_EQ(lines(home.file("teile.csv")), plain); // a bare name lands in the home folder
    const QString order = g.ColumnOrder();
    QStringList cols = order.split(',', Qt::SkipEmptyParts);
    if (cols.size() > 3) {
        cols.move(3, 1); // "Bemerkung" shown before "Kennung"
        g.SetColumnOrder(cols.join(','));
        EXPECT_TRUE(PartsListLines(g)[2].startsWith("Seite;A2;1;"));
        g.SetColumnOrder(order);
    }
}

TEST_F(ListExportTest, PurchaseListsAreTheHeaderLineAlone)
{
    addRow({{1, "A1"}, {2, "2"}, {4, "SPAN19"}, {5, "600"}, {6, "400"}});
    ASSERT_TRUE(ExportPurchaseListCsv("bestell.csv"));
    EXPECT_EQ(lines(home.file("bestell.csv")),
              QStringList{QStringLiteral("\"Lieferant\";\"Materialart\";\"Material\";\"Bestellnr\";\"Auftragsmenge\";"
                                         "\"Lagerbestand\";\"Disposition\";\"Länge\";\"Breite\"")});
    ASSERT_TRUE(ExportRawMaterialListCsv(home.file("roh.csv")));
    EXPECT_EQ(lines(home.file("roh.csv")),
              QStringList{"\"Materialart\";\"RohmaterialNummer\";\"Auftragsmenge\";\"Länge\";\"Breite\";"
                          "\"Coil-Breite\";\"OptimierungslaufNummer\";\"Lfd.Nr. der Optimierung\""});
    // A folder that does not exist: nothing written, the failure reported.
    OrderErrorFlag = false;
    EXPECT_FALSE(ExportPurchaseListCsv(home.file("fehlt/bestell.csv")));
    EXPECT_TRUE(OrderErrorFlag); // no one to tell: the batch line fails
}

TEST_F(ListExportTest, BarcodePartsTakeNamesColumnsAndRanges)
{
    for (int i = 0; i < 12; ++i)
        addRow({{1, QString("T%1").arg(i + 1)}});
    Order().SG_Quorix.SetCell(5, 3, "1234.5");
    struct Case {
        const char* definition;
        int row, piece;
        const char* expected;
    } cases[] = {{"LFD:4", 12, 1, "0012"}, {"5:2-4", 3, 1, "234"},   {"Stück", 3, 2, "2"},
                 {"Dateiname", 1, 1, "K123"}, {"1", 2, 1, "T2"},     {"1:6", 12, 1, "000T12"},
                 {"5:4-8", 3, 1, "004.5"},   {"lfd", 7, 1, "7"},    {"xyz", 1, 1, "1"}}; // no number: column 0
    for (const Case& c : cases)
        EXPECT_EQ(CutListBarcodePart(c.definition, c.row, c.piece, "K123"), QString::fromUtf8(c.expected))
            << c.definition;
    EXPECT_EQ(CutListBarcode(12, 3, {"LFD:4", "", "Stück:2"}, "K123"), "001203");
}

TEST_F(ListExportTest, CutListLinesFollowKindsPiecesAndCoatings)
{
    Order().Header.set("Belag1", "Schichtstoff weiß");
    Order().Header.set("Kante1", "ABS weiß");
    const int board = addRow({{2, "3"}, {3, "Boden"}, {4, "SPAN19"}, {5, "600"}, {6, "400"}, {7, "1"}, {11, "1"}});
    const int bar = addRow({{2, "2"}, {4, "ALU20"}, {5, "1200"}});
    const int article = addRow({{2, "4"}, {4, "GRIFF"}});
    addRow({{4, "SPAN19"}, {5, "100"}, {6, "100"}}); // no quantity: no line

    CutListSettings s;
    s.fields = {{"Lfd. Nr.", ""}, {"Plattenart", "Material"}, {"Kante vorne", ""}, {"Barcode", ""},
                {"Struktur als L/_", ""}, {"Unbekannt", ""}, {"Leeres Feld", ""}, {"", "ohne Namen"}};
    s.barcodeFields = {"LFD:3", "Stück"};
    s.boards = true;
    s.laminate = true;
    s.singlePieces = true;
    const QList<QStringList> lines = CutListRowLines(board, s);
    ASSERT_EQ(lines.size(), 6); // three pieces, each with its coating line
    EXPECT_EQ(lines[0], (QStringList{"1", "SPAN19", "ABS weiß", "0011", "L", "N/V", "", "N/V"}));
    EXPECT_EQ(lines[1], (QStringList{"1", QStringLiteral("Schichtstoff weiß"), "", "0011", " ", "N/V", "", "N/V"}));
    EXPECT_EQ(lines[4][3], "0013");
    EXPECT_TRUE(CutListRowLines(bar, s).isEmpty());
    s.bars = true;
    EXPECT_EQ(CutListRowLines(bar, s).size(), 2);
    EXPECT_TRUE(CutListRowLines(article, s).isEmpty());
    s.singlePieces = false;
    s.laminate = false;
    EXPECT_EQ(CutListRowLines(board, s).size(), 1);

    // Text form: the header of headings or names, empty-named fields left out.
    const QStringList text = CutListTextLines(s);
    ASSERT_EQ(text.size(), 3);
    EXPECT_EQ(text[0], "Lfd. Nr.;Material;Kante vorne;Barcode;Struktur als L/_;Unbekannt;Leeres Feld;ohne Namen;");
    EXPECT_EQ(text[1], QStringLiteral("1;SPAN19;ABS weiß;0011;L;N/V;;"));
}

TEST_F(ListExportTest, CutListCommandWritesTextOrSpreadsheet)
{
    SKIP_WITHOUT_TOOL("xlsx2csv");
    addRow({{2, "1"}, {4, "SPAN19"}, {5, "600"}, {6, "400"}});
    settings::set("ZuschnittListbox2 1", "Lfd. Nr.||");
    settings::set("ZuschnittListbox2 2", "||");
    settings::set("ZuschnittListbox2 3", "ZuschnittLänge|Länge|");
    settings::set("ZuschnittListbox2 4", "Plattenart||");
    settings::set("ZuschnittPlatten", true);
    settings::set("ZuschnittDateiformat", 1);
    ASSERT_TRUE(ExportCutList("zuschnitt.csv", ""));
    EXPECT_EQ(lines(home.file("zuschnitt.csv")), (QStringList{QStringLiteral("Lfd. Nr.;Länge;Plattenart;"), "1;600;SPAN19;"}));

    settings::set("ZuschnittDateiformat", 0);
    ASSERT_TRUE(ExportCutList(home.file("zuschnitt.csv"), ""));
    // Field k goes to column k; the empty-named field leaves its column empty.
    EXPECT_EQ(xlsxAsCsv(home.file("zuschnitt.XLS")), QStringLiteral("Lfd. Nr.;Länge;Plattenart;\n1;N/V;600;SPAN19\n"));

    // A failure is reported with the file's name and answers false.
    OrderErrorFlag = false;
    EXPECT_FALSE(ExportCutList(home.file("fehlt/zuschnitt.csv"), ""));
    EXPECT_TRUE(OrderErrorFlag);
}

TEST_F(ListExportTest, OrderExportInABatchTakesThePresetAndMarksOnlyWhatWasWritten)
{
    addRow({{1, "A1"}, {2, "2"}, {4, "SPAN19"}, {5, "600"}, {6, "400"}});
    optimisedAndSaved();
    Program().BatchRunning = true;
    settings::set("Restplatten_verbuchen", 1);
    const BookingCounter bookings;
    Order().Header.set("Auftragsdatei", "K123.WOP");
    export_dialog().FileName = home.file("alt.csv");
    export_dialog().FilterIndex = 2;
    RunOrderExport(false);
    EXPECT_TRUE(QFile::exists(home.file("K123")));
    EXPECT_EQ(lines(home.file("K123")).size(), 2);
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), home.file("K123"));
    EXPECT_EQ(bookings.count, 1);

    // A write that fails leaves the mark and the stock alone.
    Order().Header.set("ExportStatus", false);
    export_dialog().FileName = home.file("fehlt/x.csv");
    Order().Header.set("Auftragsdatei", "");
    OrderErrorFlag = false;
    RunOrderExport(false);
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_EQ(bookings.count, 1);
}

// The order list of an order not optimised, with the stock booked after
// every export: written and marked, the booking not started, one message
// saying both.
TEST_F(ListExportTest, AnOrderListWhoseBookingCannotHappenSaysOnceWhatWasDone)
{
    addRow({{1, "A1"}, {2, "2"}, {4, "SPAN19"}, {5, "600"}, {6, "400"}});
    settings::set("Restplatten_verbuchen", 1);
    const BookingCounter bookings;
    export_dialog().FilterIndex = 2;
    seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("liste.csv"), 1, {}});
    ASSERT_TRUE(RunOrderExport(false));
    EXPECT_TRUE(QFile::exists(home.file("liste.csv")));
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(bookings.count, 0);
    QStringList told = seam->askedTexts();
    told.removeIf([](const QString& t) { return t.isEmpty(); }); // the file dialog
    ASSERT_EQ(told.size(), 1) << told.join("\n---\n").toStdString();
    EXPECT_EQ(told[0], "Auftragsliste Excel geschrieben:\r\n" + QDir::toNativeSeparators(home.file("liste.csv"))
                           + "\r\nDer Lagerbestand wurde nicht verbucht: Der Auftrag wurde noch nicht optimiert!");
}

// The cut list confirmed under a ".CSV" name but set to the workbook format
// says which file it wrote, and the note names that file; without a field it
// is refused unwritten, and the order is neither marked nor booked.
TEST_F(ListExportTest, ACutListNamesTheFileItWroteAndAnEmptyOneIsNotExported)
{
    addRow({{1, "A1"}, {2, "2"}, {4, "SPAN19"}, {5, "600"}, {6, "400"}});
    optimisedAndSaved();
    settings::set("ZuschnittListbox2 1", "Plattenart||");
    settings::set("ZuschnittPlatten", true);
    settings::set("ZuschnittDateiformat", 0);
    settings::set("Restplatten_verbuchen", 1);
    const BookingCounter bookings;
    export_dialog().FilterIndex = 4;
    seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("Kueche.CSV"), 3, {}});
    ASSERT_TRUE(RunOrderExport(false));
    EXPECT_FALSE(QFile::exists(home.file("Kueche.CSV")));
    ASSERT_TRUE(QFile::exists(home.file("Kueche.XLS")));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), home.file("Kueche.XLS"));
    EXPECT_TRUE(seam->askedTexts().join('|').contains(QDir::toNativeSeparators(home.file("Kueche.XLS"))))
        << seam->askedTexts().join('|').toStdString();
    EXPECT_EQ(bookings.count, 1);

    // No field chosen: the workbook is named and refused, nothing written.
    Order().Header.set("ExportStatus", false);
    Order().Header.setHint("ExportStatus", "vorher");
    Order().Header.set("Verbucht", false);
    settings::set("ZuschnittListbox2 1", "||");
    QFile::remove(home.file("Kueche.XLS"));
    BatchErrors.clear();
    seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("Kueche.CSV"), 3, {}});
    EXPECT_FALSE(RunOrderExport(false));
    EXPECT_FALSE(QFile::exists(home.file("Kueche.XLS")));
    EXPECT_TRUE(BatchErrors.contains(QDir::toNativeSeparators(home.file("Kueche.XLS")) + " wurde nicht geschrieben"))
        << BatchErrors.toStdString();
    EXPECT_TRUE(BatchErrors.contains("kein Feld gewählt")) << BatchErrors.toStdString();
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), "vorher");
    EXPECT_EQ(bookings.count, 1);
}

// A cut list refused as empty (no field chosen, or no row of the order
// belongs in it) in either format leaves nothing on the disk: no new file,
// no temporary, and a list of an earlier export stays byte for byte and is
// named in the refusal.
TEST_F(ListExportTest, ACutListRefusedAsEmptyLeavesNothingOnTheDisk)
{
    addRow({{1, "A1"}, {2, "2"}, {4, "ALU20"}, {5, "600"}}); // a bar
    settings::set("ZuschnittPlatten", true);
    settings::set("ZuschnittProfile", false);
    struct Case {
        const char* what;
        int format;
        const char* field; // the first field; the others stay empty
        const char* written;
        const char* reason;
    };
    const Case cases[] = {
        {"text, no field", 1, "||", "zl.csv", "kein Feld gewählt"},
        {"text, no line", 1, "Plattenart||", "zl.csv", "keine Zeile des Auftrags"},
        {"workbook, no field", 0, "||", "zl.XLS", "kein Feld gewählt"},
        {"workbook, no line", 0, "Plattenart||", "zl.XLS", "keine Zeile des Auftrags"},
    };
    for (const Case& c : cases)
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (earlier ? ", an earlier list there" : ""));
            for (const QString& f : QDir(home.path()).entryList({"zl.*", ".zl.*"}, QDir::Files | QDir::Hidden))
                QFile::remove(home.file(f));
            if (earlier) {
                ASSERT_TRUE(home.writeFile(c.written, "vorher"));
            }
            settings::set("ZuschnittDateiformat", c.format);
            settings::set("ZuschnittListbox2 1", QString::fromUtf8(c.field));
            BatchErrors.clear();
            OrderErrorFlag = false;
            EXPECT_FALSE(ExportCutList(home.file("zl.csv"), ""));
            EXPECT_TRUE(OrderErrorFlag);
            const QString path = QDir::toNativeSeparators(home.file(c.written));
            EXPECT_TRUE(BatchErrors.startsWith("Die Zuschnittliste " + path + " wurde nicht geschrieben: "))
                << BatchErrors.toStdString();
            EXPECT_TRUE(BatchErrors.contains(QString::fromUtf8(c.reason))) << BatchErrors.toStdString();
            EXPECT_EQ(BatchErrors.contains(QString::fromUtf8("bleiben unverändert liegen: ") + path + " vom "), earlier)
                << BatchErrors.toStdString();
            const QStringList left = QDir(home.path()).entryList({"zl.*", ".zl.*", "*.neu"}, QDir::Files | QDir::Hidden);
            EXPECT_EQ(left, earlier ? QStringList{c.written} : QStringList{});
            if (earlier) {
                EXPECT_EQ(home.readFile(c.written), QByteArray("vorher"));
            }
        }
}

// An order without a row: the lists that would hold only their heading (the
// order list, the purchase lists, the priced material list) and the
// Schelling file are refused through the one refusal channel, write nothing
// and mark nothing; in a batch the line fails.
TEST_F(ListExportTest, AListOfAnOrderWithoutARowIsRefusedAndMarksNothing)
{
    Program().BatchRunning = true;
    settings::set("Restplatten_verbuchen", 1);
    const BookingCounter bookings;
    Order().Header.set("Auftragsdatei", "Leer.WOP");
    Order().Header.setHint("ExportStatus", "vorher");
    for (int entry = 1; entry <= 3; ++entry) {
        SCOPED_TRACE(entry);
        export_dialog().FileName = home.file("leer.csv");
        export_dialog().FilterIndex = entry;
        const int failures = ReportedExportFailures();
        OrderErrorFlag = false;
        BatchErrors.clear();
        EXPECT_FALSE(RunOrderExport(false));
        EXPECT_EQ(ReportedExportFailures(), failures + 1);
        EXPECT_TRUE(BatchErrors.contains("geschrieben")) << BatchErrors.toStdString();
        EXPECT_TRUE(OrderErrorFlag);
    }
    struct Line {
        const char* what;
        std::function<void()> writer;
    };
    const Line lines[] = {
        {"EXPORT TEILELISTE", [] { ExportPartsListCsv("teile.csv"); }},
        {"EXPORT CSV", [] { ExportPurchaseListCsv("bestell.csv"); }},
        {"EXPORT CSV (RIR)", [] { ExportRawMaterialListCsv("roh.csv"); }},
    };
    for (const Line& l : lines) {
        BatchErrors.clear();
        EXPECT_FALSE(RunBatchExport(QString::fromLatin1(l.what), l.writer)) << l.what;
        EXPECT_TRUE(BatchErrors.contains("Der Auftrag enthält keine Zeile")) << BatchErrors.toStdString();
    }
    // The Schelling file, as machine entry 1 and on its own.
    MaschinenExportDialog().FileName = home.file("leer.SCH");
    EXPECT_FALSE(RunMachineExport(true, 1));
    EXPECT_FALSE(ExportSchelling(home.file("leer.SCH"), true));
    EXPECT_TRUE(QDir(home.path()).entryList({"*.csv", "*.CSV", "*.SCH", "leer*", "Leer*"}, QDir::Files).isEmpty())
        << QDir(home.path()).entryList(QDir::Files).join(' ').toStdString();
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), "vorher");
    EXPECT_EQ(bookings.count, 0);
}

TEST_F(ListExportTest, SavingWithAutoExportRunsTheOrderExport)
{
    addRow({{1, "A1"}, {2, "2"}, {4, "SPAN19"}, {5, "600"}, {6, "400"}});
    Program().BatchRunning = true;
    InstallOrderFileExportCalls();
    export_dialog().FileName = home.file("alt.csv");
    export_dialog().FilterIndex = 2;
    Order().CurrentOrderFile = home.file("K7.WOP");
    Order().Header.set("Auftragsdatei", "K7.WOP");
    // Without AutoExport a save writes the order only.
    ASSERT_TRUE(OrderFileWrite(false, false, false));
    EXPECT_FALSE(QFile::exists(home.file("K7")));
    EXPECT_FALSE(QFile::exists(home.file("K7.SCH")));
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));

    // With it the save is followed by the automatic export: the saw file, then the list.
    MainSettings().AutoExport = true;
    ASSERT_TRUE(OrderFileWrite(false, false, false));
    EXPECT_TRUE(QFile::exists(home.file("K7.SCH")));
    EXPECT_EQ(lines(home.file("K7")).size(), 2);
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), home.file("K7"));
    CloseOrderFile();
}

TEST_F(ListExportTest, CancelledOrderExportChangesNothing)
{
    addRow({{1, "A1"}, {2, "2"}, {4, "SPAN19"}, {5, "600"}, {6, "400"}});
    settings::set("Restplatten_verbuchen", 1);
    const BookingCounter bookings;
    export_dialog().FileName = home.file("liste.csv");
    export_dialog().FilterIndex = 2;
    // Automatic (after saving): the saw file is written first, then the dialog, which no one answers.
    OrderErrorFlag = false;
    RunOrderExport(true);
    EXPECT_TRUE(QFile::exists(home.file("liste.SCH")));
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    EXPECT_FALSE(QFile::exists(home.file("liste.csv")));
    EXPECT_EQ(bookings.count, 0);
}

TEST_F(ListExportTest, OrderExportDialogChoosesFileAndEntry)
{
    testsupport::AttendedSeam attended;
    addRow({{1, "A1"}, {2, "2"}, {4, "SPAN19"}, {5, "600"}, {6, "400"}});
    settings::set("ZuschnittListbox2 1", "Plattenart||");
    settings::set("ZuschnittPlatten", true);
    settings::set("ZuschnittDateiformat", 1);
    export_dialog().FileName = home.file("alt.csv");
    export_dialog().FilterIndex = 1;
    // Cancelled: nothing written, nothing marked.
    attended.seam->queueButton(platform::Button::Cancel);
    RunOrderExport(false);
    ASSERT_EQ(attended.seam->asked().size(), 1);
    const platform::DialogRequest& r = attended.seam->asked().first();
    EXPECT_EQ(r.kind, platform::DialogRequest::Kind::SaveFile);
    EXPECT_EQ(r.fileName, "alt.csv");
    EXPECT_EQ(r.initialIndex, 0);
    EXPECT_EQ(r.defaultSuffix, "SCH");
    EXPECT_TRUE(r.filter.endsWith("Zuschnittliste Excel|*.CSV;*.XLS;*.TXT"));
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    // The fourth entry chosen: the cut list.
    attended.seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("zl.csv"), 3, {}});
    RunOrderExport(false);
    EXPECT_EQ(lines(home.file("zl.csv")), (QStringList{"Plattenart;", "SPAN19;"}));
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(export_dialog().FilterIndex, 4);
    EXPECT_EQ(export_dialog().FileName, home.file("zl.csv"));
}
