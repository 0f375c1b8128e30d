// The report buttons, the production run and the workshop's documents file.
// Documents are written by recording builders through the document frame
// (one page each); the pallet documents and the machine exports are recorders.
#include "workspace/OrderErrors.h"
#include "app/ProductionDocuments.h"
#include "foundation/LibDialogs.h"
#include "tests/reports/PrintFixture.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OutsideTools.h"
#include "platform/IniFile.h"
#include "platform/ProgramState.h"

#include <QLabel>
#include <QStandardPaths>
#include <QToolBar>

namespace {

// Fixture for the production documents tests. SetUp makes a temporary order and a workshop folder,
// and swaps the pallet documents, quantity list, machine export, order export and stock booking
// for recorders that append to outputs. TearDown puts that process-wide state back, so no recorder
// or batch flag leaks into the next test. Each test then compares outputs, and the print calls
// kept by PrintTest, against the exact order expected.
class ProductionTest : public PrintTest {
protected:
    // The program the main settings file names in [Programme].
    void program(const char* key, const QString& path)
    {
        // The tests that call this also point Program().MainIniPath at this same file, so the
        // program lookup reads the entry written here. A failed write stops the test at once.
        platform::IniFile ini(home.file("QUORIX.INI"));
        ASSERT_TRUE(ini.WriteString(QStringLiteral("Programme"), QString::fromLatin1(key), path));
    }
    // One entry per recorded call, in call order. A pallet document gives "name letters", e.g.
    // "Packliste WA". The exports give their flags as numbers, e.g. "Maschinen 1 10".
    QStringList outputs; // calls of the pallet documents and exports
    QString workshop;

    void SetUp() override
    {
        PrintTest::SetUp();
        // The order file name gives the "Meier_" prefix seen in every expected output name, e.g.
        // Meier_Bearbeitung.PDF or Meier_Checkliste.PDF.
        Order().CurrentOrderFile = home.file("Meier.WOP");
        home.writeFile("Meier.WOP", "");
        QDir(home.path()).mkdir("werkstatt");
        workshop = home.file("werkstatt");
        // Documents and merges go to this folder. AMissingProductionFolderIsNoSuccess points the
        // setting at a folder that does not exist.
        settings::set("Werkstattpfad", workshop);
        // Page texts for the printable codes. For example, code 5 writes a page reading
        // "Etiketten", which lets the merge-order test find that page before the code 1 page.
        writing = {{1, "Schnittplan"}, {3, "Kalkulation"}, {4, "Mengenliste"}, {5, "Etiketten"}};
        ProductionOutputs& out = ProductionOutputsInUse();
        // Factory for pallet document recorders. Each call records the name and letters, then
        // writes one real page through writeDocument. So every pallet adds one page to the merge:
        // four pallets give a four-page Meier_Bearbeitung.PDF, even though each writes the same
        // file name.
        auto document = [this](const char* what, const QString& page) {
            return [this, what, page](const QString& letters) {
                outputs << QString::fromLatin1(what) + ' ' + letters;
                TPrintCall call;
                call.Letter = letters;
                writeDocument(call, page);
            };
        };
        out.PrintPackingList = document("Packliste", "Packliste");
        out.PrintCheckList = document("Checkliste", "Checkliste");
        out.PrintWorkInProgressSheet = document("WareInArbeit", "WareInArbeit");
        // The quantity list only records letters and code and writes no page, so
        // "OriginalPlattenbedarf" shows up in outputs alone, as "Mengenliste W 110".
        out.PrintQuantityList = [this](const QString& letters, int code) {
            outputs << QString("Mengenliste %1 %2").arg(letters).arg(code);
        };
        // Records both arguments and always reports success. The bool appears as a number, so an
        // automatic run reads "Maschinen 1 ...".
        out.RunMachineExport = [this](bool automatic, int filter) {
            outputs << QString("Maschinen %1 %2").arg(automatic).arg(filter);
            return true;
        };
        out.RunOrderExport = [this](bool automatic) {
            outputs << QString("Auftrag %1").arg(automatic);
            return true;
        };
        // Records unbook and quiet, then marks the order booked. Tests that set Verbucht
        // beforehand expect no "Buchen" entry at all, so booking is skipped for an order already
        // booked.
        SetBookStockHandler([this](bool unbook, bool quiet) {
            outputs << QString("Buchen %1 %2").arg(unbook).arg(quiet);
            Order().Header.set("Verbucht", true);
            return true;
        });
    }
    void TearDown() override
    {
        // These outputs, the booking handler, the batch flag and the log writer live outside the
        // fixture. Each must be reset before the base teardown, or later tests would call
        // recorders that capture a destroyed fixture.
        ResetProductionOutputs();
        SetBookStockHandler({});
        Program().BatchRunning = false;
        SetBatchLogWriter({});
        PrintTest::TearDown();
    }

    // Order rows with material, quantity, length, width and these remarks.
    void orderRows(const QStringList& remarks)
    {
        // Row 0 is left alone and data rows start at 1, so n remarks need n + 1 rows. Every row is
        // one 500 x 300 part of material SP19. A row needs a width to count as a pallet row, as
        // PalletBlockMakesTheDocumentOncePerPalletKeyAscending shows by clearing one.
        OrderGrid& g = Order().SG_Quorix;
        g.SetRowCount(1 + remarks.size());
        for (int i = 0; i < remarks.size(); ++i) {
            g.SetCells(ColMenge, i + 1, "1");
            g.SetCells(ColBemerkung, i + 1, remarks[i]);
            g.SetCells(ColMaterial, i + 1, "SP19");
            g.SetCells(ColLaenge, i + 1, "500");
            g.SetCells(ColBreite, i + 1, "300");
        }
    }
    // The lines are joined with CRLF and stored as Latin-1 in the home folder, not the workshop.
    // Error messages name the file by this home path.
    void documentsFile(const QStringList& lines) { home.writeFile("FertigungsDokumente.INI", lines.join("\r\n").toLatin1()); }
    // Runs the documents file in the workshop folder.
    bool processDocuments()
    {
        // ProcessProductionDocumentsFile takes no folder argument, so the workshop is made the
        // current folder first. The production run itself leaves the current folder there as well.
        platform::setCurrentFolder(workshop);
        return ProcessProductionDocumentsFile();
    }
    static int pageCount(const QString& pdf)
    {
        // qpdf --show-npages prints only the count. Any failure, such as a missing or spoilt file,
        // gives -1, so an expected count can never match by accident.
        const auto r = testsupport::runTool("qpdf", {"--show-npages", pdf});
        return r.exitCode == 0 ? r.output.trimmed().toInt() : -1;
    }
    // A program that writes its arguments (one a line) to args.txt and ends
    // with the exit code.
    QString fakeProgram(const QString& name, int exitCode)
    {
        const QString script = home.file(name);
        // The script overwrites args.txt on each run, one argument per line, then exits with the
        // given code. Only the latest call's arguments can be read back.
        home.writeFile(name, QString("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"%1\"\nexit %2\n")
                                 .arg(home.file("args.txt"))
                                 .arg(exitCode)
                                 .toUtf8());
        // Made executable for the owner only. The settings file permission test changes the INI
        // and the home folder, not this script.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }
    QStringList programArguments()
    {
        // SkipEmptyParts drops the empty piece after the final newline. An argument that itself
        // holds a newline would come back as two entries.
        return QString::fromUtf8(home.readFile("args.txt")).split('\n', Qt::SkipEmptyParts);
    }
};

} // namespace

// ---- report buttons ----------------------------------------------------------------------------

TEST_F(ProductionTest, ReportButtonMergesItsCodesFromTheLastWrittenToTheFirst)
{
    // qpdf counts and checks the merged pages. pdftotext is optional and is only used when it is
    // found.
    SKIP_WITHOUT_TOOL("qpdf");
    ToolButtonSetting button;
    button.Name = "Report1";
    ConfigureToolButton(button, "1+5:Mappe");
    ASSERT_EQ(button.Tag, 20006);
    // A leftover part from an earlier merge is put in the merge list before the click. The
    // expected count of 2 pages shows that a new merge starts its list afresh.
    home.writeFile("pdf/9.PDF", "alt"); // a part of an earlier merge is not taken
    Order().OptimisationResult = QStringList({"P|1"});
    // Reading the label file is stubbed to succeed, so code 5 (the labels page) can be written.
    LabelPrinting().ReadLabelFile = [](const QString&) { return true; };
    FO_Drucken().etikett->setText("STANDARD.ETK");
    PrintOutputSettings().MergeFileList << home.file("pdf/9.PDF");

    Report1Click(button.Caption, button.Tag);

    // Codes 1 and 5 are written in reverse order, 5 first. The numbered parts 1.PDF and 2.PDF
    // remain in the PDF folder next to the merged file.
    EXPECT_EQ(calls, QStringList({"5 $ Mappe", "1 $ Mappe"}));
    const QString merged = QDir(pdfFolder).absoluteFilePath("Meier_Mappe.PDF");
    EXPECT_EQ(pdfFiles(pdfFolder), QStringList({"1.PDF", "2.PDF", "9.PDF", "Meier_Mappe.PDF"}));
    EXPECT_EQ(pageCount(merged), 2);
    EXPECT_EQ(testsupport::runTool("qpdf", {"--check", merged}).exitCode, 0);
    EXPECT_EQ(opened(), QStringList({merged}));
    const auto text = testsupport::runTool("pdftotext", {merged, "-"});
    if (text.found) { // document 5 (the labels page) comes first
        EXPECT_LT(text.output.indexOf("Etiketten"), text.output.indexOf("Schnittplan")) << text.output.toStdString();
    }
    EXPECT_TRUE(asked().isEmpty()) << asked().join('|').toStdString();
}

TEST_F(ProductionTest, ReportButtonCaptionNamesAFileOfThePdfFolder)
{
    SKIP_WITHOUT_TOOL("qpdf");
    // The caption is part of the output name. "/" and ":" become "_", so "../Kalk:Mengen" gives
    // Meier_.._Kalk_Mengen.PDF inside the PDF folder, and nothing lands in home.
    Report1Click("../Kalk:Mengen", 50004); // "4+3:../Kalk:Mengen"
    EXPECT_EQ(calls, QStringList({"3 $ ../Kalk:Mengen", "4 $ ../Kalk:Mengen"}));
    EXPECT_EQ(pdfFiles(pdfFolder), QStringList({"1.PDF", "2.PDF", "Meier_.._Kalk_Mengen.PDF"}));
    EXPECT_EQ(pdfFiles(home.path()), QStringList());
    // The merged file is shown (and the detached viewer is done before the
    // home goes).
    EXPECT_EQ(opened(), QStringList({QDir(pdfFolder).absoluteFilePath("Meier_.._Kalk_Mengen.PDF")}));
}

TEST_F(ProductionTest, ReportButtonWithOneCodeOrNoneShowsTheDocument)
{
    // Each value holds at most one code and is shown directly, with letter A and no merge.
    // "Kalkulation" alone gives code 3. "4:Mengen" gives code 4 with caption Mengen. "Mengenliste"
    // alone gives code 4.
    struct Case {
        QString value;
        QString call;
    } cases[] = {{"Kalkulation", "3 A Kalkulation"}, {"4:Mengen", "4 A Mengen"}, {"Mengenliste", "4 A Mengenliste"}};
    for (const Case& c : cases) {
        calls.clear();
        ToolButtonSetting button;
        button.Name = "Report2";
        ConfigureToolButton(button, c.value);
        Report1Click(button.Caption, button.Tag);
        EXPECT_EQ(calls, QStringList({c.call})) << c.value.toStdString();
        // Merge must stay off after a single-document button, or a following print would be
        // merged.
        EXPECT_FALSE(PrintOutputSettings().Merge);
    }
}

TEST_F(ProductionTest, ReportButtonsTakeCaptionAndVisibilityFromTheSettings)
{
    QToolBar bar;
    // Two report buttons and one other action, so the test can show that only report buttons are
    // hidden by an empty setting.
    for (const char* name : {"Report1", "Report5", "ImportTB"}) {
        QAction* a = bar.addAction(QString::fromLatin1(name));
        a->setObjectName(QString::fromLatin1(name));
    }
    MainSettings().ToolButtons.clear();
    for (const char* name : {"Report1", "Report5", "ImportTB"}) {
        ToolButtonSetting b;
        b.Name = QString::fromLatin1(name);
        MainSettings().ToolButtons << b;
    }
    ConfigureToolButton(MainSettings().ToolButtons[0], "1+5:Mappe");
    // An empty value hides Report5. The same empty value leaves ImportTB visible.
    ConfigureToolButton(MainSettings().ToolButtons[1], "");
    ConfigureToolButton(MainSettings().ToolButtons[2], "");
    ApplyToolButtonSettings(&bar);
    EXPECT_EQ(bar.findChild<QAction*>("Report1")->text(), "Mappe");
    EXPECT_TRUE(bar.findChild<QAction*>("Report1")->isVisible());
    EXPECT_FALSE(bar.findChild<QAction*>("Report5")->isVisible());
    EXPECT_TRUE(bar.findChild<QAction*>("ImportTB")->isVisible()); // not a report button
    // MainSettings is shared, so the buttons are cleared to keep them out of later tests.
    MainSettings().ToolButtons.clear();
}

// ---- the documents file --------------------------------------------------------------------------

TEST_F(ProductionTest, PalletBlockMakesTheDocumentOncePerPalletKeyAscending)
{
    SKIP_WITHOUT_TOOL("qpdf");
    // Pallet keys are the first two letters of the remark, upper-cased. The outputs prefix the key
    // with W.
    orderRows({"Bad", "", "Abstellraum", "bunt", "Arbeit"});
    // Row 2 loses its width, so its new remark "Zimmer" must not produce a ZI pallet.
    Order().SG_Quorix.SetCells(ColBreite, 2, ""); // no width: not a pallet row
    Order().SG_Quorix.SetCells(ColBemerkung, 2, "Zimmer");
    // Lines between "(" and ")" run once per pallet. ANZEIGEN=N keeps the merged file from being
    // opened.
    documentsFile({"(", "Packliste", ")", "ANZEIGEN=N"});

    EXPECT_TRUE(processDocuments());
    // "Abstellraum" and "Arbeit" give "AB" and "AR"; "Bad" "BA", "bunt" "BU".
    EXPECT_EQ(outputs, QStringList({"Packliste WAB", "Packliste WAR", "Packliste WBA", "Packliste WBU"}));
    const QString merged = QDir(workshop).absoluteFilePath("Meier_Bearbeitung.PDF");
    EXPECT_EQ(pageCount(merged), 4); // each pallet's list, though each was written to the same file
    // The progress window logs each pallet and the merge, and ends with the end marker. After the
    // run it is closed, so HintWindow() is null.
    const QStringList lines = ProductionProgressLines();
    EXPECT_TRUE(lines.contains("Palette: AB"));
    EXPECT_TRUE(lines.contains("Generiere " + merged));
    EXPECT_EQ(lines.last(), "=== ENDE ===");
    EXPECT_EQ(HintWindow(), nullptr);
    EXPECT_TRUE(asked().isEmpty()) << asked().join('|').toStdString();
}

TEST_F(ProductionTest, MergedFileShownOnlyWhenAskedFor)
{
    SKIP_WITHOUT_TOOL("qpdf");
    orderRows({"A"});
    const QString merged = QDir(workshop).absoluteFilePath("Meier_Bearbeitung.PDF");
    struct Case {
        QString line;
        bool shown;
    } cases[] = {{"", false}, {"ANZEIGEN=N", false}, {"anzeigen = n", false}, {"ANZEIGEN=J", true}};
    for (const Case& c : cases) {
        // opened.txt records what was opened. It is removed each round so that an earlier round
        // cannot satisfy the check.
        QFile::remove(home.file("opened.txt"));
        documentsFile({"Checkliste", c.line});
        EXPECT_TRUE(processDocuments()) << c.line.toStdString();
        EXPECT_EQ(pageCount(merged), 1);
        if (c.shown)
            EXPECT_EQ(opened(), QStringList({merged}));
        else
            EXPECT_FALSE(QFile::exists(home.file("opened.txt"))) << c.line.toStdString();
    }
}

TEST_F(ProductionTest, DocumentsKeepTheirNamesAfterAReportButtonMerge)
{
    SKIP_WITHOUT_TOOL("qpdf");
    orderRows({"A"});
    // A report button merge leaves numbered parts in the PDF folder. The documents file must still
    // write its named files, and only those three land in the workshop.
    Report1Click("Mappe", 20006); // leaves the numbered parts behind it
    documentsFile({"Checkliste", "Packliste"});
    EXPECT_TRUE(processDocuments());
    EXPECT_EQ(QDir(workshop).entryList(QDir::Files, QDir::Name),
              QStringList({"Meier_Bearbeitung.PDF", "Meier_Checkliste.PDF", "Meier_Packliste.PDF"}));
    EXPECT_EQ(pageCount(QDir(workshop).absoluteFilePath("Meier_Bearbeitung.PDF")), 2);
}

TEST_F(ProductionTest, DeleteLinesRemoveOnlyTheOrdersMatchesAfterAGoodMerge)
{
    SKIP_WITHOUT_TOOL("qpdf");
    orderRows({"A"});
    // Files for the DEL lines: the same name in two cases, a .tmp, another suffix, another order,
    // a file one folder up, and a longer name that merely starts like a written document.
    for (const char* f : {"werkstatt/Meier_X", "werkstatt/meier_x", "werkstatt/Meier_X.tmp", "werkstatt/Meier_Y",
                          "werkstatt/Mueller_X", "X", "werkstatt/Meier_Checkliste.PDF.bak"})
        home.writeFile(f, "x");
    // DEL lines, before or after a document, take effect only after a good merge. Each deletes
    // files named order + "_" + pattern in the workshop, matched regardless of case. "../X" does
    // not reach the home folder, and "*.tmp" removes only Meier_X.tmp.
    documentsFile({"DEL X", "Checkliste", "DEL ../X", "DEL *.tmp"});
    EXPECT_TRUE(processDocuments());
    QStringList left = QDir(workshop).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, QStringList({"Meier_Bearbeitung.PDF", "Meier_Checkliste.PDF", "Meier_Checkliste.PDF.bak",
                                 "Meier_Y", "Mueller_X"}));
    EXPECT_TRUE(QFile::exists(home.file("X")));
    EXPECT_TRUE(ProductionProgressLines().contains("DEL Meier_X"));

    // An order name with wildcards is taken as it stands.
    EXPECT_EQ(FilesMatchingOrderPattern(workshop, "M*", "Y"), QStringList());
    EXPECT_EQ(FilesMatchingOrderPattern(workshop, "Meier", "?"), QStringList({QDir(workshop).absoluteFilePath("Meier_Y")}));
    EXPECT_EQ(FilesMatchingOrderPattern(workshop, "Meier", "*/..") , QStringList());
}

TEST_F(ProductionTest, FailedMergeKeepsTheFilesAndNamesTheOutput)
{
    orderRows({"A"});
    home.writeFile("werkstatt/Meier_X", "x");
    documentsFile({"Checkliste", "DEL X"});
    // Writes the page and then overwrites the named PDF with text that is not a PDF, so the merge
    // must fail.
    ProductionOutputsInUse().PrintCheckList = [this](const QString& letters) {
        TPrintCall call;
        call.Letter = letters;
        writeDocument(call, "Checkliste");
        home.writeFile("werkstatt/Meier_Checkliste.PDF", "kein PDF"); // spoilt
    };
    // A failed merge makes the run false and leaves the DEL target Meier_X in place. No merged
    // file is written. One message names the merged path, and the progress lines mark it missing.
    EXPECT_FALSE(processDocuments());
    const QString merged = QDir(workshop).absoluteFilePath("Meier_Bearbeitung.PDF");
    EXPECT_TRUE(QFile::exists(home.file("werkstatt/Meier_X")));
    EXPECT_FALSE(QFile::exists(merged));
    ASSERT_EQ(asked().size(), 1);
    EXPECT_TRUE(asked().first().startsWith(merged + " konnte nicht generiert werden\r\n")) << asked().first().toStdString();
    EXPECT_TRUE(ProductionProgressLines().contains(merged + " Nicht vorhanden!"));
}

TEST_F(ProductionTest, BlocksRunOneAfterAnotherAndUnknownLinesAreNamed)
{
    orderRows({"A", "B"});
    // A ")" with no open block is skipped. Blocks run one after another over both pallets. CPOUT
    // runs the machine export. An unknown name is reported but does not stop the lines after it.
    // OriginalPlattenbedarf gives one quantity list.
    documentsFile({")", "(", "WareInArbeit", ")", "CPOUT", "Gibtsnicht", "(", "Packliste", ")", "OriginalPlattenbedarf"});
    EXPECT_FALSE(processDocuments());
    EXPECT_EQ(outputs, QStringList({"WareInArbeit WA", "WareInArbeit WB", "Maschinen 1 10", "Packliste WA",
                                    "Packliste WB", "Mengenliste W 110"}));
    const QString ini = home.file("FertigungsDokumente.INI");
    // One message for the unknown line, giving the name and the file path, and the whole run
    // returns false.
    EXPECT_EQ(asked(), QStringList({"Unbekanntes Dokument Gibtsnicht\r\n in " + ini}));
}

TEST_F(ProductionTest, MissingDocumentsFileIsSaid)
{
    // A missing file gives "<path> fehlt". An empty file also fails, with exactly one message.
    EXPECT_FALSE(processDocuments());
    EXPECT_EQ(asked(), QStringList({home.file("FertigungsDokumente.INI") + " fehlt"}));
    documentsFile({});
    home.dialogs.seam->clearAsked();
    EXPECT_FALSE(processDocuments());
    EXPECT_EQ(asked().size(), 1);
}

// ---- external programs ---------------------------------------------------------------------------

TEST_F(ProductionTest, ExternalProgramsGetTheirArgumentsAndReportExitCodes)
{
    Program().MainIniPath = home.file("QUORIX.INI");
    program("ProjektuebersichtProgramm", fakeProgram("overview.sh", 0));
    // With the third argument true the list ends with /DUPLEX. The output name comes from /NAME,
    // giving Meier_Projekt-Auftrag.PDF next to the order file.
    EXPECT_EQ(RunProjectOverview("/NAME=Auftrag", QString(), true), 0);
    EXPECT_EQ(programArguments(), QStringList({home.file("Meier.WOP"), "/NAME=Auftrag",
                                               "/OUTFILE=" + home.file("Meier_Projekt-Auftrag.PDF"), "/DUPLEX"}));
    program("ExportProgramm", fakeProgram("export.sh", 3));
    // A quoted "x y" stays one argument, and /PDFExtension=Bohrdaten is appended. The exit code is
    // returned and reported with the program path.
    EXPECT_EQ(RunExternalExport("/A \"x y\" /NAME=Zwei"), 3);
    EXPECT_EQ(programArguments(),
              QStringList({home.file("Meier.WOP"), "/A", "x y", "/NAME=Zwei", "/PDFExtension=Bohrdaten"}));
    ASSERT_EQ(asked().size(), 1);
    EXPECT_EQ(asked().first(), home.file("export.sh") + "\r\nwurde mit dem Fehlercode 3 beendet.");

    home.dialogs.seam->clearAsked();
    program("ExportProgramm", home.file("fehlt.EXE"));
    // A program that does not exist gives -1, and the message names the expected program and the
    // configured path.
    EXPECT_EQ(RunExternalExport(QString()), -1);
    ASSERT_EQ(asked().size(), 1);
    EXPECT_EQ(asked().first(), "Das Programm QuorixExport.EXE wurde nicht gefunden.\r\n" + home.file("fehlt.EXE"));
}

// A program the settings file names is started only while no one but the
// running user (or root) may write that file.
TEST_F(ProductionTest, AnExternalProgramStartsOnlyFromASettingsFileNoOneElseMayWrite)
{
    Program().MainIniPath = home.file("QUORIX.INI");
    const QString script = fakeProgram("export.sh", 0);
    program("ExportProgramm", script);
    // Every user gets to the settings file and may write it.
    ASSERT_TRUE(testsupport::chmodPath(home.path(), 0755));
    ASSERT_TRUE(testsupport::chmodPath(home.file("QUORIX.INI"), 0646));
    EXPECT_EQ(RunExternalExport(QString()), -1);
    EXPECT_FALSE(QFile::exists(home.file("args.txt")));
    ASSERT_EQ(asked().size(), 1);
    EXPECT_TRUE(asked().first().startsWith("Das Programm " + script + " wird nicht gestartet: Es ist als ExportProgramm in " +
                                           home.file("QUORIX.INI") + " eingetragen"))
        << asked().first().toStdString();
    EXPECT_TRUE(asked().first().contains("(jeder Benutzer)")) << asked().first().toStdString();

    home.dialogs.seam->clearAsked();
    // With 0644 only the owner may write, so the same entry starts and succeeds without any
    // message.
    ASSERT_TRUE(testsupport::chmodPath(home.file("QUORIX.INI"), 0644));
    EXPECT_EQ(RunExternalExport(QString()), 0);
    EXPECT_TRUE(QFile::exists(home.file("args.txt")));
    EXPECT_TRUE(asked().isEmpty()) << asked().join('\n').toStdString();
}

// ---- production run ------------------------------------------------------------------------------

namespace {
// Builds the 17-position tick string from 1-based positions. For example, ticks({1, 3}) is
// "JNJNNNNNNNNNNNNNN". Positions must lie in 1..17.
QString ticks(const QList<int>& items)
{
    QString t(17, QLatin1Char('N'));
    for (int i : items)
        t[i - 1] = QLatin1Char('J');
    return t;
}
} // namespace

TEST_F(ProductionTest, ProductionRunWritesTheTickedItemsIntoTheWorkshopFolder)
{
    Program().MainIniPath = home.file("QUORIX.INI");
    SKIP_WITHOUT_TOOL("qpdf");
    orderRows({"A", "B"});
    Order().OptimisationResult = QStringList({"P|1"});
    // The run books the stock quietly, writes two documents, runs the machine export and the
    // external export, and then runs the documents file once per pallet.
    settings::set("FertigungCheckbox", ticks({1, 3, 7, 15, 17}));
    settings::set("QuorixExportParameter1", "/X");
    program("ExportProgramm", fakeProgram("export.sh", 0));
    // Written directly, with CRLF lines: one pallet block holding the packing list.
    home.writeFile("FertigungsDokumente.INI", "(\r\nPackliste\r\n)\r\n");

    EXPECT_TRUE(ProduceDocuments(false));

    EXPECT_EQ(calls, QStringList({"1 W Schnittplan", "3 W Kalkulation", "112 W Packliste"}));
    EXPECT_EQ(outputs, QStringList({"Buchen 0 1", "Maschinen 1 0", "Packliste WA", "Packliste WB"}));
    EXPECT_TRUE(QFile::exists(home.file("werkstatt/Meier_Schnittplan.PDF")));
    EXPECT_TRUE(QFile::exists(home.file("werkstatt/Meier_Kalkulation.PDF")));
    EXPECT_EQ(pageCount(home.file("werkstatt/Meier_Bearbeitung.PDF")), 2);
    // The export gets the order file, the parameter from QuorixExportParameter1, /NAME=Auftrag and
    // the PDF extension.
    EXPECT_EQ(programArguments(), QStringList({home.file("Meier.WOP"), "/X", "/NAME=Auftrag", "/PDFExtension=Bohrdaten"}));
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    // Success is reported once, and the export mark is set. The progress starts with the title,
    // the folder and the booking line.
    EXPECT_EQ(asked(), QStringList({"Alle Daten für die Fertigung wurden gespeichert"}));
    EXPECT_EQ(ProductionProgressLines().mid(0, 5),
              QStringList({"Daten für Fertigung speichern:", "Verzeichnis: " + workshop, "", "Bestand verbuchen",
                           "Schnittpläne"}));
    EXPECT_EQ(HintWindow(), nullptr);
    // The run leaves the workshop as the current folder.
    EXPECT_EQ(QDir::currentPath(), workshop);
}

TEST_F(ProductionTest, AFailedStepLeavesTheExportUntickedAndIsNamed)
{
    Program().MainIniPath = home.file("QUORIX.INI");
    Order().OptimisationResult = QStringList({"P|1"});
    // Already booked, so no "Buchen" entry is expected.
    Order().Header.set("Verbucht", true);
    settings::set("FertigungCheckbox", ticks({2, 16, 17}));
    program("ProjektuebersichtProgramm", home.file("fehlt"));
    documentsFile({"Unsinn"});
    EXPECT_FALSE(ProduceDocuments(false));
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    // Three messages: the missing program, one for the unknown document, and a summary that lists
    // every failed item on its own CRLF line.
    ASSERT_EQ(asked().size(), 3);
    EXPECT_TRUE(asked()[0].startsWith("Das Programm ReruvuvAvodevedez.EXE wurde nicht gefunden."));
    EXPECT_EQ(asked()[2], "Nicht alle Daten für die Fertigung wurden gespeichert:\r\nReruvuvAvodevedez.EXE\r\n"
                          "Unbekanntes Dokument Unsinn");
    EXPECT_TRUE(outputs.isEmpty()); // booked already

    // In a batch run the notices go to the log.
    QStringList log;
    // In batch mode the same three notices go to the log and no dialog opens. The summary gets the
    // "FEHLER: " prefix, with its CRLFs turned into spaces, and is added to BatchErrors.
    SetBatchLogWriter([&log](const QString& line) { log << line; });
    Program().BatchRunning = true;
    home.dialogs.seam->clearAsked();
    EXPECT_FALSE(ProduceDocuments(false));
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_EQ(log.size(), 3);
    // ... and the missing items are an error of the order (.ERR).
    EXPECT_EQ(log.last(), "FEHLER: Nicht alle Daten für die Fertigung wurden gespeichert: ReruvuvAvodevedez.EXE "
                          "Unbekanntes Dokument Unsinn");
    EXPECT_TRUE(BatchErrors.contains("Unbekanntes Dokument Unsinn")) << BatchErrors.toStdString();
}

// A folder where a document's PDF belongs and a machine export that writes
// no file (but marks the order, as the machine export does): the run names
// both, says no success and leaves the export mark as it was; in a batch the
// missing items are an error of the order.
TEST_F(ProductionTest, DocumentsAndExportsNotWrittenAreNamedAndSetNoMark)
{
    orderRows({"A"});
    Order().OptimisationResult = QStringList({"P|1"});
    Order().Header.set("Verbucht", true);
    settings::set("FertigungCheckbox", ticks({1, 3, 7}));
    // A folder with the cut plan's PDF name blocks that file. The calculation, written after it,
    // must still appear.
    ASSERT_TRUE(QDir(workshop).mkpath("Meier_Schnittplan.PDF/alt"));
    // The export reports failure while setting the mark itself. The run has to leave the mark as
    // it stood before the run.
    ProductionOutputsInUse().RunMachineExport = [this](bool, int filter) {
        outputs << QString("Maschinen %1").arg(filter);
        Order().Header.set("ExportStatus", true);
        return false;
    };
    const QString blocked = QDir::toNativeSeparators(home.file("werkstatt/Meier_Schnittplan.PDF"));
    for (const bool batch : {false, true}) {
        // Each round resets the mark, messages, error flag, error text and log writer, so the
        // dialog round and the batch round are judged apart.
        Order().Header.set("ExportStatus", false);
        home.dialogs.seam->clearAsked();
        OrderErrorFlag = false;
        BatchErrors.clear();
        QStringList log;
        SetBatchLogWriter([&log](const QString& line) { log << line; });
        Program().BatchRunning = batch;
        EXPECT_FALSE(ProduceDocuments(false)) << batch;
        Program().BatchRunning = false;
        SetBatchLogWriter({});
        EXPECT_FALSE(Order().Header.checked("ExportStatus")) << batch;
        EXPECT_TRUE(QFile::exists(home.file("werkstatt/Meier_Kalkulation.PDF"))) << batch;
        // Dialog texts and log lines are checked together, because the run shows the messages in
        // one place or the other depending on the mode.
        const QString all = (asked() + log).join('\n');
        EXPECT_FALSE(all.contains("Alle Daten für die Fertigung wurden gespeichert")) << all.toStdString();
        // The folder in the way is said at once, with the reason.
        EXPECT_TRUE(all.contains("Der Report kann nicht erstellt werden.")) << all.toStdString();
        EXPECT_TRUE(all.contains("Der Name bezeichnet ein Verzeichnis")) << all.toStdString();
        // The blocked item is named by its group and its native path. The failed export follows it
        // in the summary.
        const QString missing = "Schnittpläne: " + blocked;
        if (!batch) {
            ASSERT_FALSE(asked().isEmpty());
            EXPECT_EQ(asked().last(), "Nicht alle Daten für die Fertigung wurden gespeichert:\r\n" + missing +
                                          "\r\nExport Maschinendaten");
        } else {
            EXPECT_TRUE(OrderErrorFlag);
            EXPECT_TRUE(BatchErrors.contains("Nicht alle Daten für die Fertigung wurden gespeichert: " + missing +
                                             " Export Maschinendaten"))
                << BatchErrors.toStdString();
        }
    }
}

TEST_F(ProductionTest, AMissingProductionFolderIsNoSuccess)
{
    Order().OptimisationResult = QStringList({"P|1"});
    Order().Header.set("Verbucht", true);
    settings::set("FertigungCheckbox", ticks({3, 7}));
    const QString missing = home.file("fehlt");
    // With the workshop folder missing, the later steps still run: the calculation and the machine
    // export are both called. The run is still no success, and the missing folder is named last.
    settings::set("Werkstattpfad", missing);
    EXPECT_FALSE(ProduceDocuments(false));
    EXPECT_EQ(calls, QStringList({"3 W Kalkulation"})); // the run goes on
    EXPECT_EQ(outputs, QStringList({"Maschinen 1 0"}));
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    ASSERT_FALSE(asked().isEmpty());
    EXPECT_EQ(asked().last(), "Nicht alle Daten für die Fertigung wurden gespeichert:\r\nVerzeichnis nicht gefunden: " +
                                  missing);
}

TEST_F(ProductionTest, RunGuards)
{
    // Nothing ticked.
    settings::set("FertigungCheckbox", ticks({}));
    // Nothing ticked: the run stops with a single notice.
    EXPECT_FALSE(ProduceDocuments(false));
    EXPECT_EQ(asked(), QStringList({"In den Grundwerten wurde keine Fertigung eingestellt"}));

    // An order without a file name: the save is refused, nothing more.
    home.dialogs.seam->clearAsked();
    settings::set("FertigungCheckbox", ticks({1}));
    Order().OptimisationResult = QStringList({"P|1"});
    // Without an order file the save is refused. Nothing is printed or exported, and no production
    // message or hint window appears.
    Order().CurrentOrderFile.clear();
    EXPECT_FALSE(ProduceDocuments(false));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(outputs.isEmpty());
    for (const QString& text : asked())
        EXPECT_FALSE(text.contains("Fertigung")) << text.toStdString();
    EXPECT_EQ(HintWindow(), nullptr);

    // An exception ends the run with its message.
    home.dialogs.seam->clearAsked();
    Order().CurrentOrderFile = home.file("Meier.WOP");
    // The throw from the order export ends the run. Only the cut plan, written before it, remains
    // in calls, and the exception text becomes the single message.
    ProductionOutputsInUse().RunOrderExport = [](bool) -> bool { throw std::runtime_error("Platte fehlt"); };
    settings::set("FertigungCheckbox", ticks({6, 1}));
    Order().Header.set("Verbucht", true);
    EXPECT_FALSE(ProduceDocuments(false));
    EXPECT_EQ(asked(), QStringList({"Beim Speichern der Daten ist ein Fehler aufgetreten:\r\nPlatte fehlt"}));
    EXPECT_EQ(calls, QStringList({"1 W Schnittplan"}));
    EXPECT_EQ(HintWindow(), nullptr);
}

TEST_F(ProductionTest, SecondSetIsChosenByTheQuestion)
{
    Order().OptimisationResult = QStringList({"P|1"});
    Order().Header.set("Verbucht", true);
    settings::set("FertigungCheckbox", ticks({3}));
    settings::set("FertigungCheckbox2", ticks({1}));
    settings::set("Fertigung2Bezeichnung", "Montage");
    // Item 16 (index 15) takes its name from the second set's label.
    EXPECT_EQ(ProductionItems(true).at(15), "Projekt_Montage");
    settings::set("Fertigung2Aktiv", true);
    // With the second set active the click asks first. No is the second button, "Montage", which
    // runs FertigungCheckbox2 and so only the cut plan.
    home.dialogs.seam->queueButton(platform::Button::No); // the second button
    ToolButton11Click();
    EXPECT_EQ(calls, QStringList({"1 W Schnittplan"}));
    ASSERT_GE(home.dialogs.seam->asked().size(), 1);
    EXPECT_EQ(home.dialogs.seam->asked().first().buttonCaptions, QStringList({"Fertigung", "Montage"}));
    calls.clear();
    // Cancel runs neither set.
    home.dialogs.seam->queueButton(platform::Button::Cancel);
    ToolButton11Click();
    EXPECT_TRUE(calls.isEmpty());
}

// ---- the main window on the demo order -------------------------------------------------------------

#include "app/StockBooking.h"
#include "tests/app/DemoWorkspaceFixture.h"

#include <QMenuBar>

namespace {
// Runs the production steps in the demo main window with the real print forms and stock booking in
// place of the recorders. TearDown turns PDF output off and removes the booking handler before the
// base teardown.
class ProductionWindowTest : public DemoWindowTest {
protected:
    // Documents and booking as the application installs them.
    void prepare() override
    {
        CreatePrintForms();
        InstallStockBooking(w.get());
    }
    void TearDown() override
    {
        MainSettings().PDF = false;
        SetBookStockHandler({});
        DemoWindowTest::TearDown();
    }
};
} // namespace

TEST_F(ProductionWindowTest, FertigungWritesTheDemoOrdersDocumentsAndExports)
{
    SKIP_WITHOUT_TOOL("qpdf");
    for (const char* name : {"Report1", "Report2", "Report3", "Report4", "ToolButton11", "REFAExport1",
                             "StammdatenExport1", "HilfeAllgemein"})
        ASSERT_NE(action(name), nullptr) << name;
    // The demo settings caption Report1 as "Kalkulation" and hide Report5.
    EXPECT_EQ(action("Report1")->text(), "Kalkulation");
    EXPECT_FALSE(action("Report5")->isVisible());

    QDir(home.path()).mkdir("werkstatt");
    const QString workshop = home.file("werkstatt");
    settings::set("Werkstattpfad", workshop);
    settings::set("RefaPfad", workshop);
    settings::set("ZuschnittlistePfad", workshop);
    settings::set("MatDateiformat", 1);
    settings::set("ZuschnittDateiformat", 1);
    // A cut list without a field would be written empty and named as such.
    settings::set("ZuschnittListbox2 1", "Plattenart||");
    settings::set("ZuschnittPlatten", true);
    // Read left to right, the ticked positions are 1, 2, 3, 9, 10 and 17.
    settings::set("FertigungCheckbox", "JJJNNNNNJJNNNNNNJ");
    MainSettings().PDF = true; // documents as PDF files ([Drucker] PDF)
    home.writeFile("FertigungsDokumente.INI", "OriginalPlattenbedarf\r\nANZEIGEN=N\r\n");
    ASSERT_TRUE(Order().OptimisationResult.isEmpty());

    // The order starts unoptimised. The run optimises it, books it, sets the export mark and
    // writes the PDFs and CSVs named after the Kueche order.
    action("ToolButton11")->trigger();

    EXPECT_FALSE(Order().OptimisationResult.isEmpty());
    EXPECT_EQ(seam->askedTexts().value(seam->askedTexts().size() - 1), "Alle Daten für die Fertigung wurden gespeichert")
        << seam->askedTexts().join('|').toStdString();
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    EXPECT_TRUE(Order().Header.checked("Verbucht"));
    const QStringList files = QDir(workshop).entryList(QDir::Files, QDir::Name);
    for (const char* f : {"Kueche_Schnittplan.PDF", "Kueche_Mengenliste.PDF", "Kueche_Kalkulation.PDF",
                          "Kueche_Bearbeitung.PDF", "REFA_Kueche.CSV", "ZListe_Kueche.CSV"})
        EXPECT_TRUE(files.contains(QString::fromLatin1(f))) << f << " in " << files.join(' ').toStdString();
    // Every PDF the run wrote must pass qpdf's structure check.
    for (const QString& pdf : files.filter(".PDF"))
        EXPECT_EQ(testsupport::runTool("qpdf", {"--check", QDir(workshop).absoluteFilePath(pdf)}).exitCode, 0)
            << pdf.toStdString();

    // Unattended in a batch run: the same files again, the result in the log.
    QStringList log;
    SetBatchLogWriter([&log](const QString& line) { log << line; });
    Program().BatchRunning = true;
    // The calculation PDF is removed, so the batch run must write it again to pass.
    QFile::remove(QDir(workshop).absoluteFilePath("Kueche_Kalkulation.PDF"));
    seam->clearAsked();
    EXPECT_TRUE(ProduceDocuments(false));
    Program().BatchRunning = false;
    SetBatchLogWriter({});
    EXPECT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join('|').toStdString();
    EXPECT_EQ(log, QStringList({"Alle Daten für die Fertigung wurden gespeichert"}));
    EXPECT_TRUE(QFile::exists(QDir(workshop).absoluteFilePath("Kueche_Kalkulation.PDF")));
}

TEST_F(ProductionWindowTest, ExportMenuCommands)
{
    QDir(home.path()).mkdir("export");
    const QString folder = home.file("export");
    settings::set("RefaPfad", folder);
    settings::set("MatDateiformat", 1);
    // Before optimisation the REFA export only reports that the order is not optimised.
    action("REFAExport1")->trigger(); // not optimised
    EXPECT_EQ(seam->askedTexts(), QStringList({"Der Auftrag ist noch nicht optimiert"}));
    action("Optimieren1")->trigger();
    ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    seam->clearAsked();
    action("REFAExport1")->trigger();
    const QString refa = QDir(folder).absoluteFilePath("REFA_Kueche.CSV");
    EXPECT_TRUE(QFile::exists(refa));
    EXPECT_EQ(seam->askedTexts(), QStringList({" REFA-Liste wurde nach " + refa + " exportiert"}));
    seam->clearAsked();
    // Called with false the export returns the written path and shows no notice.
    EXPECT_EQ(REFAExport1Click(false), refa); // from the production run: no notice
    EXPECT_TRUE(seam->askedTexts().isEmpty());

    // Master data: without a path setting through the save dialog, in the
    // export folder with the last file's name.
    for (const char* s : {"Plattenpfad", "Stangenpfad", "Kantenpfad"})
        settings::set(s, QString());
    // With no path setting, the save dialog opens in Exportpfad. The queued answer picks
    // Stangen.CSV with filter index 1.
    settings::set("Exportpfad", folder);
    seam->clearAsked();
    platform::DialogAnswer save;
    save.button = platform::Button::Ok;
    save.text = QDir(folder).absoluteFilePath("Stangen.CSV");
    save.index = 1;
    seam->queue(save);
    settings::set("Dateiformat_Stangen", 1);
    action("StammdatenExport1")->trigger();
    ASSERT_FALSE(seam->asked().isEmpty());
    EXPECT_EQ(seam->asked().first().folder, folder);
    EXPECT_TRUE(QFile::exists(QDir(folder).absoluteFilePath("Stangen.CSV")));
    // With a path setting the kind is chosen and its path taken.
    settings::set("Kantenpfad", QDir(folder).absoluteFilePath("Kanten.CSV"));
    settings::set("Dateiformat_Kanten", 1);
    seam->clearAsked();
    seam->queueIndex(2);
    EXPECT_TRUE(StammdatenExport1Click());
    ASSERT_GE(seam->asked().size(), 1);
    EXPECT_EQ(seam->asked().first().caption, "Stammdaten exportieren") << seam->askedTexts().join('|').toStdString();
    EXPECT_EQ(seam->asked().first().initialIndex, 1); // the dialog's last filter
    EXPECT_TRUE(QFile::exists(QDir(folder).absoluteFilePath("Kanten.CSV")));
    EXPECT_TRUE(seam->askedTexts().last().startsWith("Kanten wurde exportiert"));
    seam->queueIndex(0, platform::Button::Cancel);
    EXPECT_FALSE(StammdatenExport1Click());
}

TEST(GeneralHelp, TheGuideBeforeTheManual)
{
    testsupport::TempHome folder;
    // No help file gives an empty result. A lone quorix.pdf is taken, and once MORVI_Anleitung.PDF
    // exists it wins over quorix.pdf.
    EXPECT_EQ(GeneralHelpFile(folder.path()), "");
    folder.writeFile("quorix.pdf", "%PDF");
    EXPECT_EQ(GeneralHelpFile(folder.path()), folder.file("quorix.pdf"));
    folder.writeFile("MORVI_Anleitung.PDF", "%PDF");
    EXPECT_EQ(GeneralHelpFile(folder.path()), folder.file("MORVI_Anleitung.PDF"));
}
