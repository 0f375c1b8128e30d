// The document frame: names and folders of the files, delivery, PDF.INI page
// settings, font scaling and the user's column definitions.

#include "tests/reports/DocumentFrameFixture.h"

#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// File names join the order's name with the page name, or with the short name given as the third
// argument, as KALK shows, under the upper-case .PDF extension in the PDF folder.
TEST_F(DocumentFrameTest, DocumentsAreNamedByOrderAndPageOrNameInThePdfFolder)
{
    const QString before = platform::currentFolder();
    ASSERT_TRUE(writeDocument(call("A"), "Schnittplan"));
    EXPECT_EQ(LastReportFileName(), QDir(pdfFolder).absoluteFilePath("Meier_Schnittplan.PDF"));
    ASSERT_TRUE(writeDocument(call("A", 3), "Kalkulation", "KALK"));
    EXPECT_EQ(pdfFiles(pdfFolder), QStringList({"Meier_KALK.PDF", "Meier_Schnittplan.PDF"}));
    // Mode 1 tells where each one was saved.
    EXPECT_EQ(asked().filter("PDF-Dokument wurde gespeichert unter:").size(), 2);
    EXPECT_TRUE(asked().last().endsWith(QDir(pdfFolder).absoluteFilePath("Meier_KALK.PDF")));
    // The program's current folder stays where it was: what runs next does
    // not depend on where a document went.
    EXPECT_EQ(platform::currentFolder(), before);
    // An order without a file name: its documents are the order's all the
    // same, never a name that begins with "_".
    Order().CurrentOrderFile.clear();
    // With no order file the prefix falls back to "Auftrag", so the result is
    // Auftrag_Auftragsliste.PDF.
    ASSERT_TRUE(writeDocument(call("A"), "Auftragsliste"));
    EXPECT_EQ(LastReportFileName(), QDir(pdfFolder).absoluteFilePath("Auftrag_Auftragsliste.PDF"));
}

// In merge mode each "$" document is named by the current part letter instead of the order. Every
// file counts into MergeFileCount and MergeFileList, and the letter moves on, so after A, B and C
// it stands at D.
TEST_F(DocumentFrameTest, MergedDocumentsArePartsAToC)
{
    TPrintOutputSettings& out = PrintOutputSettings();
    out.Merge = true;
    out.MergePartLetter = 'A';
    QDir::setCurrent(pdfFolder);
    for (const char* page : {"Auftragsliste", "Schnittplan", "Kalkulation"})
        ASSERT_TRUE(writeDocument(call("$"), page));
    EXPECT_EQ(pdfFiles(pdfFolder), QStringList({"A.PDF", "B.PDF", "C.PDF"}));
    EXPECT_EQ(out.MergeFileCount, 3);
    EXPECT_EQ(out.MergeFileList.first(), QDir(pdfFolder).absoluteFilePath("A.PDF"));
    EXPECT_EQ(out.MergePartLetter, QChar('D'));
    // Merge parts are neither shown nor announced.
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_TRUE(opened(0).isEmpty());
}

// The next letter is normally the next character. Characters a file name cannot hold are passed
// over: after '9' the next character, ':', is skipped, which gives ';'.
TEST_F(DocumentFrameTest, MergePartLettersPassOverCharactersNoFileNameHolds)
{
    EXPECT_EQ(NextMergePartLetter('A'), QChar('B'));
    EXPECT_EQ(NextMergePartLetter('Z'), QChar('['));
    EXPECT_EQ(NextMergePartLetter('['), QChar(']'));   // not "\"
    EXPECT_EQ(NextMergePartLetter('9'), QChar(';'));   // not ":"
    EXPECT_EQ(NextMergePartLetter('.'), QChar('0'));   // not "/"
}

// A workshop copy with no workshop folder set falls back to the PDF folder. It is forced to
// portrait ("Q" becomes "H", A4 portrait) and is not opened, even in mode 0.
TEST_F(DocumentFrameTest, WorkshopCopyWithoutWorkshopFolderGoesToThePdfFolderPortraitAndUnshown)
{
    PrintOutputSettings().OutputMode = 0;
    PrintOutputSettings().Orientation = "Q";
    TPRPage& page = PDF_Form().Auftragsliste;
    ASSERT_TRUE(writeDocument(call("W"), "Auftragsliste"));
    EXPECT_TRUE(QFile::exists(QDir(pdfFolder).absoluteFilePath("Meier_Auftragsliste.PDF")));
    EXPECT_EQ(PrintOutputSettings().Orientation, "H");
    EXPECT_EQ(page.PageSize(), psA4Portrait);
    EXPECT_TRUE(opened(0).isEmpty());
    EXPECT_TRUE(asked().isEmpty());
}

// Each document whose PDF folder is missing raises its own notice, two here for two documents, and
// is written into the home folder.
TEST_F(DocumentFrameTest, MissingPdfFolderGivesTheNoticeOncePerDocumentAndWritesHome)
{
    settings::set("PDF_Pfad", home.file("fehlt"));
    ASSERT_TRUE(writeDocument(call("A"), "Schnittplan"));
    ASSERT_TRUE(writeDocument(call("A"), "Auftragsliste"));
    EXPECT_EQ(asked().filter("PDF-Pfad nicht gefunden:").size(), 2);
    EXPECT_TRUE(QFile::exists(home.file("Meier_Schnittplan.PDF")));
    EXPECT_TRUE(QFile::exists(home.file("Meier_Auftragsliste.PDF")));
}

// Each kind of document goes into the folder of its kind, as one routine
// says where: the document is written there, and what a batch run asks the
// routine before it books is where the document then lands. A folder set
// that is not there is named with its notice; the document goes home.
TEST_F(DocumentFrameTest, EachDocumentGoesWhereTheFolderRoutineSays)
{
    PrintOutputSettings().OutputMode = 2;
    for (const char* folder : {"werkstatt", "tablet", "anders"})
        ASSERT_TRUE(QDir(home.path()).mkdir(folder));
    // Each row gives the letter, the page, the three folder settings and an optional "PDF DIR"
    // override. It also gives the folder expected under home, or, when a set folder is missing,
    // the notice expected.
    struct Case {
        const char* letter;
        const char* page;
        const char* pdf;      // PDF_Pfad ("" none, the home folder)
        const char* workshop; // Werkstattpfad
        const char* tablet;   // SPMobil_Pfad
        std::optional<QString> pdfOverride;
        const char* folder;   // where it goes, in the home folder ("." the home folder)
        const char* missing;  // the notice for a folder set that is not there
    };
    // Worked case: letter W with Werkstattpfad set to the missing "fehlt" gives no folder and the
    // PDF-Pfad notice, with setting equal to home/fehlt. The document then lands in the home
    // folder.
    const Case cases[] = {
        {"A", "Auftragsliste", "pdf", "werkstatt", "tablet", {}, "pdf", ""},
        {"$", "Statistik", "", "werkstatt", "", {}, ".", ""},
        {"W", "Auftragsliste", "pdf", "werkstatt", "tablet", {}, "werkstatt", ""},
        {"W", "Auftragsliste", "pdf", "", "", {}, "pdf", ""},
        {"A", "MobileSchnittplan", "pdf", "werkstatt", "tablet", {}, "tablet", ""},
        {"A", "MobileSchnittplan", "pdf", "werkstatt", "", {}, "pdf", ""},
        {"W", "MobileSchnittplan", "pdf", "werkstatt", "", {}, "werkstatt", ""},
        {"A", "MobileSchnittplan", "pdf", "", "fehlt", {}, "", "SchnittplanMobil-Pfad nicht gefunden:"},
        {"A", "Statistik", "fehlt", "", "", {}, "", "PDF-Pfad nicht gefunden:"},
        {"W", "Auftragsliste", "pdf", "fehlt", "", {}, "", "PDF-Pfad nicht gefunden:"},
        // What a "PDF DIR" line still to come sets PDF_Pfad to.
        {"$", "Statistik", "pdf", "", "", QStringLiteral("anders"), "anders", ""},
        {"$", "Statistik", "pdf", "", "", QString(), ".", ""},
        {"W", "Auftragsliste", "pdf", "", "", QStringLiteral("anders"), "anders", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.letter) + " " + c.page + " PDF_Pfad=" + c.pdf + " Werkstattpfad=" + c.workshop +
                     " SPMobil_Pfad=" + c.tablet + " PDF DIR=" + c.pdfOverride.value_or("-").toStdString());
        // An empty name leaves the setting empty (unset); any other name becomes a path inside the
        // home.
        const auto setting = [&](const char* name) { return *name ? home.file(QString::fromLatin1(name)) : QString(); };
        settings::set("PDF_Pfad", setting(c.pdf));
        settings::set("Werkstattpfad", setting(c.workshop));
        settings::set("SPMobil_Pfad", setting(c.tablet));
        // Only the mobile cut plan counts as a tablet document. Its folder is SPMobil_Pfad when
        // that is set, and otherwise the workshop or PDF folder by letter.
        const bool tablet = QLatin1String(c.page) == QLatin1String("MobileSchnittplan");
        std::optional<QString> override;
        // An empty override stands for a "PDF DIR" line without a folder; the rows using it expect
        // the home folder.
        if (c.pdfOverride)
            override = c.pdfOverride->isEmpty() ? QString() : home.file(*c.pdfOverride);
        // The routine answers with the folder, or, for a missing one, with an empty folder plus
        // the notice text and the setting that named it.
        const DocumentFolder place = DocumentFolderFor(QString::fromLatin1(c.letter), tablet, override);
        const QString expected = QDir::cleanPath(home.file(QString::fromLatin1(c.folder)));
        if (*c.missing) {
            EXPECT_TRUE(place.folder.isEmpty()) << place.folder.toStdString();
            EXPECT_EQ(place.missing, QString::fromUtf8(c.missing));
            EXPECT_EQ(place.setting, home.file("fehlt"));
        } else {
            EXPECT_EQ(QDir::cleanPath(place.folder), expected);
        }
        if (c.pdfOverride)
            continue; // the line has not run yet: the documents go by the settings
        // Notices are counted before and after writing, so only those raised by this case's
        // document are compared.
        const auto notices = [&] { return asked().filter(QStringLiteral("nicht gefunden:")); };
        const QStringList before = notices();
        ASSERT_TRUE(writeDocument(call(c.letter), c.page));
        const QString written = LastReportFileName();
        EXPECT_TRUE(QFile::exists(written)) << written.toStdString();
        // The written file must lie in the expected folder, or in the home folder when the set
        // folder is missing, and exactly one matching notice is expected then.
        EXPECT_EQ(QDir::cleanPath(QFileInfo(written).absolutePath()),
                  *c.missing ? QDir::cleanPath(home.path()) : expected);
        const QStringList told = notices().mid(before.size());
        EXPECT_EQ(told.size(), *c.missing ? 1 : 0) << told.join('|').toStdString();
        if (*c.missing && !told.isEmpty()) {
            EXPECT_TRUE(told.first().startsWith(QString::fromUtf8(c.missing))) << told.first().toStdString();
        }
        // Removing the file keeps it from being taken for a later case's document.
        QFile::remove(written);
    }
}

TEST_F(DocumentFrameTest, ShowingAndTellingFollowTheOutputModeAndTheEnginesResult)
{
    TPDF_Form& form = PDF_Form();
    PrintOutputSettings().OutputMode = 0;
    // Beginning the document without writing a file leaves FinishPdfDocument nothing to show or
    // announce, in mode 0 and in mode 1 alike.
    BeginPdfDocument("A", form.Statistik);
    // No file written: nothing shown, nothing reported as saved.
    EXPECT_FALSE(FinishPdfDocument(form.Statistik, "A", false, false));
    PrintOutputSettings().OutputMode = 1;
    EXPECT_FALSE(FinishPdfDocument(form.Statistik, "A", false, false));
    EXPECT_TRUE(asked().isEmpty());
    // Shown in mode 0.
    PrintOutputSettings().OutputMode = 0;
    ASSERT_TRUE(writeDocument(call("A"), "Statistik"));
    EXPECT_EQ(opened(), QStringList({QDir(pdfFolder).absoluteFilePath("Meier_Statistik.PDF")}));
    // A batch saves quietly.
    PrintOutputSettings().OutputMode = 2;
    // BatchRunning and mode 2 together must raise no message at all; it is reset right away so
    // later tests run interactively.
    Program().BatchRunning = true;
    ASSERT_TRUE(writeDocument(call("$"), "Statistik"));
    Program().BatchRunning = false;
    EXPECT_TRUE(asked().isEmpty());
}

// Section names are matched regardless of case: [KANTEN/BELAG] serves "Kanten/Belag", and
// [Statistik] with DINA3-HOCH gives 842 x 1192 pts, the A3 portrait size. [rand] margins apply at
// BeginPdfDocument, while PdfSection keeps the chosen section's lines as written.
TEST_F(DocumentFrameTest, PageSettingsComeFromTheDocumentsSectionWithoutRegardToCase)
{
    // The test is skipped when pdfinfo is not installed, since the page size is read from the
    // written file.
    SKIP_WITHOUT_TOOL("pdfinfo");
    writeIni("[rand]\r\nlinks=50\r\n[KANTEN/BELAG]\r\nformat=quer\r\nRandOben=70\r\n"
             "[Statistik]\r\nFormat=DINA3-HOCH\r\n");
    TPDF_Form& form = PDF_Form();
    BeginPdfDocument("A", form.Kanten_BelagListe);
    EXPECT_EQ(form.Kanten_BelagListe.MarginLeft(), 50);
    ReadPdfPageSettings("Kanten/Belag", &form.Kanten_BelagListe);
    EXPECT_EQ(form.Kanten_BelagListe.MarginTop(), 70);
    EXPECT_EQ(PdfFrame().PdfSection, QStringList({"format=quer", "RandOben=70"}));
    EXPECT_EQ(form.Kanten_BelagListe.PageSize(), psA4Landscape);
    ASSERT_TRUE(writeDocument(call("A"), "Statistik"));
    const auto info = testsupport::runTool("pdfinfo", {QDir(pdfFolder).absoluteFilePath("Meier_Statistik.PDF")});
    EXPECT_TRUE(info.output.contains("842 x 1192 pts")) << qPrintable(info.output);
}

TEST_F(DocumentFrameTest, FormatQuerGivesA4Landscape)
{
    SKIP_WITHOUT_TOOL("pdfinfo");
    writeIni("[Lagerliste]\r\nFormat=quer\r\n");
    ASSERT_TRUE(writeDocument(call("A"), "Lagerliste"));
    const auto info = testsupport::runTool("pdfinfo", {QDir(pdfFolder).absoluteFilePath("Meier_Lagerliste.PDF")});
    EXPECT_TRUE(info.output.contains("842 x 596 pts")) << qPrintable(info.output);
}

// Schriftgröße=80 and Zeilenabstand=150 turn font 10 into 8 and leading 20 into 20 × 0.8 × 1.5 =
// 24. The grid width goes from 500 to 400, while the text height stays 40. The second pass must
// leave these values unchanged.
TEST_F(DocumentFrameTest, FontScalingShrinksOnceAndNeverTwice)
{
    writeIni("[Schrift]\r\nSchriftgröße=80\r\nZeilenabstand=150\r\n");
    TPRPage page;
    auto* band = new TPRLayoutPanel(&page);
    auto* text = new TPRText(band);
    text->SetFontSize(10);
    text->SetLeading(20);
    text->SetBounds(0, 0, 300, 40);
    auto* grid = new TPRGrid(band);
    grid->SetBounds(0, 40, 500, 30);
    for (int run = 0; run < 2; ++run) {
        ReadPageMarginsAndFontScale(page);
        SetTextWrapAndScale(page, run == 1);
        EXPECT_DOUBLE_EQ(text->FontSize(), 8);
        EXPECT_DOUBLE_EQ(text->Leading(), 20 * 0.8 * 1.5);
        EXPECT_EQ(text->Height(), 40);
        EXPECT_EQ(grid->Width(), 400);
    }
    EXPECT_TRUE(text->WordWrap);
    EXPECT_TRUE(text->AutoStretch());
    // Hint keeps the designed font size, width, height and leading as set above, not the scaled
    // ones.
    EXPECT_EQ(text->Hint, "10/300/40/20");
}

// A definition reads column=heading:width:alignment:decimals:font colour:back colour. "--" gives
// column -2 and a missing width gives 100. "20mm" gives 120 at 6 per mm, a hex colour is read as a
// number, and "zz" stays -1. A line that is no definition gives column -1 and alignment L.
TEST_F(DocumentFrameTest, ColumnDefinitionsAreParsed)
{
    struct Case {
        const char* line;
        int column;
        const char* heading;
        int width;
        char alignment;
        int decimals;
        int font;
        int back;
    };
    const Case cases[] = {
        {"3=Menge:20mm:R:2", 3, "Menge", 120, 'R', 2, -1, -1},
        {"--=Frei:300", -2, "Frei", 300, ' ', -1, -1, -1},
        {"5=Länge", 5, "Länge", 100, ' ', -1, -1, -1},
        {"7=Kante:80:M:-1:0000FF:zz", 7, "Kante", 80, 'M', -1, 0x0000FF, -1},
        {"Format=quer", -1, "", 0, 'L', -1, -1, -1},
        {"", -1, "", 0, 'L', -1, -1, -1},
    };
    for (const Case& c : cases) {
        PdfFrame().PdfSection = QStringList{QString::fromUtf8(c.line)};
        const TFeldDefinition d = ReadFieldDefinition(0, nullptr);
        EXPECT_EQ(d.Column, c.column) << c.line;
        EXPECT_EQ(d.Heading, QString::fromUtf8(c.heading)) << c.line;
        EXPECT_EQ(d.Width, c.width) << c.line;
        EXPECT_EQ(d.Alignment, QChar(c.alignment)) << c.line;
        EXPECT_EQ(d.Decimals, c.decimals) << c.line;
        EXPECT_EQ(d.FontColor, c.font) << c.line;
        EXPECT_EQ(d.BackColor, c.back) << c.line;
    }
    // The decimal comma is accepted: 12.5 mm × 6 = 75.
    EXPECT_EQ(ParseColumnWidth("12,5MM"), 75);
    // A width below 0 is read as 0, the width a grid's column has on the
    // screen; the lines that write one are found to be named.
    for (const char* below : {"-40", "-2mm", "-1"})
        EXPECT_EQ(ParseColumnWidth(QString::fromLatin1(below)), 0) << below;
    PdfFrame().PdfSection = QStringList{QStringLiteral("2=Stück:-40")};
    EXPECT_EQ(ReadFieldDefinition(0, nullptr).Width, 0);
    // Only lines whose width is below zero are returned: a width of 0 or no width at all is not
    // reported.
    EXPECT_EQ(NegativeColumnWidths({"Format=QUER", "02=Sp2:-40", "03=Sp3:200", "--=:-2mm:R", "04=Sp4:0", "05=Sp5"}),
              (QStringList{"02=Sp2:-40", "--=:-2mm:R"}));
    // Any character that is not a digit makes the whole text fall back to the default.
    EXPECT_EQ(IntOrDefault("12", 5), 12);
    EXPECT_EQ(IntOrDefault("1a", 5), 5);
}

TEST_F(DocumentFrameTest, DefinedColumnsBuildTheTableAndItsRows)
{
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(3);
    g.SetCell(2, 1, "3");
    g.SetCell(3, 1, "Regal");
    g.SetCell(2, 2, "0");
    // Gitter=j gives each column a frame of width 1. "2=:0:R:0" has an empty heading and width 0,
    // so it takes the grid column's heading and screen width. Table columns past the four
    // definitions are not printed.
    writeIni("[AuftragsListe1]\r\n3=Menge:20mm:R:2\r\n--=Frei:300\r\n--=:50\r\n2=:0:R:0\r\nGitter=j\r\n");
    // The lower-case name still finds [AuftragsListe1].
    ReadPdfPageSettings("auftragsliste1", nullptr);
    TPRGrid table;
    table.SetCols(6);
    table.TextColumn(1)->SetFontSize(9);
    SetupTableFromGrid(table, g);
    EXPECT_EQ(table.TextColumn(1)->Text(), "Menge");
    EXPECT_EQ(table.TextColumn(1)->Alignment, taRightJustify);
    EXPECT_EQ(table.TextColumn(1)->Width(), 120);
    EXPECT_EQ(table.TextColumn(1)->Frame.FrameWidth, 1);
    EXPECT_EQ(table.TextColumn(2)->Width(), 300);
    EXPECT_EQ(table.TextColumn(4)->Text(), g.GetCells(2, 0));      // the grid's heading
    EXPECT_EQ(table.TextColumn(4)->Width(), g.GetColumnWidth(g.DisplayColOf(2)));
    EXPECT_TRUE(table.TextColumn(4)->Printable);
    EXPECT_FALSE(table.TextColumn(5)->Printable);
    EXPECT_FALSE(table.TextColumn(6)->Printable);

    // Table column 1 shows grid column 3 with 2 decimals, so "Regal" comes out blank. Column 4
    // shows grid column 2, where "3" prints and row 2's "0" is blank.
    FillTableFromGrid(table, g, false, false);
    EXPECT_EQ(table.Cells(1, 1), "");   // the remark is no number: blank with decimals
    EXPECT_EQ(table.Cells(2, 1), "");
    EXPECT_EQ(table.Cells(4, 1), "3");
    EXPECT_EQ(table.Cells(4, 2), "");   // zero is blank
}

// Without definitions the screen columns are used in display order, skipping those of width 0. The
// first table column gets twice grid column 0's width and holds the row number.
TEST_F(DocumentFrameTest, ScreenColumnsSkipHiddenOnesAndDoubleTheWidth)
{
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(2);
    g.SetCell(1, 1, "Seite");
    g.SetCell(2, 1, "4");
    PdfFrame().PdfSection.clear();
    const int hidden = g.DisplayColOf(1);
    g.SetColumnWidth(hidden, 0);
    TPRGrid table;
    table.SetCols(3);
    SetupTableFromGrid(table, g);
    EXPECT_EQ(table.TextColumn(1)->Width(), 2 * g.GetColumnWidth(0));
    EXPECT_EQ(table.TextColumn(2)->Text(), g.GetDisplayCell(hidden + 1, 0));
    FillTableFromGrid(table, g, false, false);
    EXPECT_EQ(table.Cells(1, 1), "1");
    EXPECT_EQ(table.Cells(2, 1), g.GetDisplayCell(hidden + 1, 1));
}

TEST_F(DocumentFrameTest, TabletPlansGoToTheirFolderAndMissingLogosAreNamed)
{
    // SPMobil_Pfad names a folder this test never creates, so the plan goes home with the
    // SchnittplanMobil notice. Although merge is on, it adds no merge part.
    settings::set("SPMobil_Pfad", home.file("tablet"));
    PrintOutputSettings().Merge = true;
    ASSERT_TRUE(writeDocument(call("A"), "MobileSchnittplan"));
    // The tablet plans are never merge parts; a missing folder sends them home.
    EXPECT_EQ(asked().filter("SchnittplanMobil-Pfad nicht gefunden:").size(), 1);
    EXPECT_TRUE(QFile::exists(home.file("Meier_MobileSchnittplan.PDF")));
    EXPECT_EQ(PrintOutputSettings().MergeFileCount, 0);

    // A relative Kopf name is joined to ImagesDirectory with a backslash. A missing picture raises
    // a notice, yet the name is still kept as the top image of the other pages.
    writeIni("[Packliste]\r\nKopf=fehlt.jpg\r\n");
    ReadPdfPageSettings("Packliste", &PDF_Form().Packliste);
    EXPECT_EQ(asked().last(), "Logo für Kopf/Fußzeile nicht gefunden:\r\n" + ImagesDirectory() + "\\fehlt.jpg");
    EXPECT_EQ(PDF_Form().Packliste.OtherPagesTopImage, ImagesDirectory() + "\\fehlt.jpg");
    // PDF_Form persists in the process, so the image names are cleared to keep later documents
    // from looking for the picture.
    PDF_Form().Packliste.FirstPageTopImage.clear();
    PDF_Form().Packliste.OtherPagesTopImage.clear();
}

TEST_F(DocumentFrameTest, RunningNumberIsWrittenAndTheFileReleased)
{
    // Reading PDF.LFD leaves the shared file open and writing releases it, so a read must be
    // followed by a write.
    home.writeFile("pdf/PDF.LFD", "41");
    EXPECT_EQ(ReadPdfRunningNumber(), 41);
    EXPECT_TRUE(SharedFileIsOpen());
    WritePdfRunningNumber(42);
    EXPECT_FALSE(SharedFileIsOpen());
    EXPECT_EQ(home.readFile("pdf/PDF.LFD"), QByteArray("42"));
}

TEST_F(DocumentFrameTest, CutSizesOfTheOrderListCarryTheOversize)
{
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(2);
    g.SetCell(4, 1, "SPAN");
    g.SetCell(5, 1, "500");
    g.SetCell(6, 1, "300");
    settings::set("Mit_Uebermass", true);
    // The UebermassGrid row matches material SPAN in grid column 4 and adds 4 to the length and 2
    // to the width: 500 becomes 504 and 300 becomes 302. FillTableFromGrid shows these values when
    // its third argument is true.
    settings::set("UebermassGrid", QVariantList{QStringList{"", "SPAN", "4", "2"}});
    double length = 0, width = 0;
    PartSizeWithOversize(1, QString(), length, width);
    EXPECT_EQ(length, 504);
    EXPECT_EQ(width, 302);
    PdfFrame().PdfSection.clear();
    TPRGrid table;
    table.SetCols(8);
    SetupTableFromGrid(table, g);
    FillTableFromGrid(table, g, true, false);
    QStringList row;
    for (int k = 1; k <= 8; ++k)
        row << table.Cells(k, 1);
    EXPECT_TRUE(row.contains("504")) << qPrintable(row.join('|'));
    EXPECT_TRUE(row.contains("302")) << qPrintable(row.join('|'));
    settings::set("Mit_Uebermass", false);
}

} // namespace

namespace {

TEST_F(DocumentFrameTest, PageKeysAloneKeepTheDefaultColumnsAndRows)
{
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(3);
    g.SetCell(1, 1, "Seite");
    g.SetCell(2, 1, "4");
    g.SetCell(1, 2, "Boden");
    g.SetCell(2, 2, "2");
    // Each call rewrites PDF.INI, reads the section and builds and fills a fresh five-column
    // table, so each section can be compared with the table built from no section.
    const auto tableOf = [&](const QString& section) {
        writeIni(section);
        ReadPdfPageSettings("AuftragsListe1", nullptr);
        auto table = std::make_unique<TPRGrid>();
        table->SetCols(5);
        SetupTableFromGrid(*table, g);
        FillTableFromGrid(*table, g, false, false);
        return table;
    };
    const auto defaults = tableOf(QString());
    ASSERT_EQ(defaults->RowCount(), 2);
    for (const char* section : {"[AuftragsListe1]\r\nFormat=QUER\r\n", "[AuftragsListe1]\r\nZeilenumbruch=J\r\n",
                                "[AuftragsListe1]\r\nFormat=HOCH\r\nRandLinks=40\r\nGitter=J\r\n"}) {
        const auto table = tableOf(QString::fromLatin1(section));
        // Page keys such as Format, Zeilenumbruch, RandLinks and Gitter are no column definitions.
        // Such a section keeps the default headings and rows and shows no "COL" placeholder.
        EXPECT_FALSE(HoldsColumnDefinitions(PdfFrame().PdfSection)) << section;
        ASSERT_EQ(table->RowCount(), defaults->RowCount()) << section;
        for (int c = 1; c <= 5; ++c) {
            EXPECT_EQ(table->TextColumn(c)->Text(), defaults->TextColumn(c)->Text()) << section << c;
            EXPECT_FALSE(table->TextColumn(c)->Text().startsWith("COL")) << section << c;
            for (int r = 1; r <= 2; ++r)
                EXPECT_EQ(table->Cells(c, r), defaults->Cells(c, r)) << section << c << r;
        }
    }
    // One numbered or "--" line is enough to count as a column definition.
    EXPECT_TRUE(HoldsColumnDefinitions({"Format=QUER", "3=Menge"}));
    EXPECT_TRUE(HoldsColumnDefinitions({"--=Frei:300"}));
}

TEST_F(DocumentFrameTest, ItemsAtTheRightEdgeFollowALandscapePage)
{
    TPRPage page;
    page.SetPageSize(psA4Portrait);
    auto* band = new TPRLayoutPanel(&page);
    band->SetAlign(alTop);
    band->SetHeight(100);
    const int w = band->Width();
    auto* pageNumber = new TPRText(band);
    pageNumber->SetBounds(w / 2, 0, w / 2, 28);
    auto* barcode = new TPRImage(band);
    barcode->SetBounds(w - 400, 30, 400, 40);
    auto* picture = new TPRImage(band);
    picture->SetBounds(0, 30, w, 60);
    auto* left = new TPRText(band);
    left->SetBounds(0, 70, 300, 20);
    // Anchoring records, for the portrait design, which items end at the band's right edge.
    AnchorBandItemsToRightEdge(page);

    // When the band widens, the page number keeps its left and stretches, the barcode keeps its
    // width of 400 and moves right, and the full-width picture stretches. The text that ends short
    // of the edge stays as it is.
    page.SetPageSize(psA4Landscape);
    const int wide = band->Width();
    ASSERT_GT(wide, w);
    EXPECT_EQ(pageNumber->Left(), w / 2);
    EXPECT_EQ(pageNumber->Left() + pageNumber->Width(), wide);
    EXPECT_EQ(barcode->Width(), 400);
    EXPECT_EQ(barcode->Left() + barcode->Width(), wide);
    EXPECT_EQ(picture->Width(), wide);
    EXPECT_EQ(left->Width(), 300);

    // Back to portrait: as designed.
    page.SetPageSize(psA4Portrait);
    // Anchoring again after returning to portrait puts every item back at its designed place.
    AnchorBandItemsToRightEdge(page);
    EXPECT_EQ(pageNumber->Left() + pageNumber->Width(), w);
    EXPECT_EQ(barcode->Left(), w - 400);
    EXPECT_EQ(picture->Width(), w);
}

} // namespace

// A picture PDF.INI names is read only where every user who could have
// written PDF.INI could read it himself: another user's PDF.INI naming a
// private picture of the running user stops the document with words that
// name the picture and that user, and nothing of the picture is written;
// the running user's own PDF.INI naming the same picture prints it.
TEST_F(DocumentFrameTest, APictureNamedInAnotherUsersPdfIniIsReadOnlyWhereThatUserMayRead)
{
    const testsupport::OtherUser other;
    // The test is skipped when no second account is available to own the other PDF.INI.
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    // The other user gets to the folder where his file lies.
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    testsupport::TempHome closed;
    // The folder (0700) and the picture (0600) can be read only by the running user, so the other
    // user could not read the picture himself.
    ASSERT_EQ(::chmod(QFile::encodeName(closed.path()).constData(), 0700), 0);
    QImage picture(300, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(closed.file("geheim.jpg"), "JPG"));
    ASSERT_EQ(::chmod(QFile::encodeName(closed.file("geheim.jpg")).constData(), 0600), 0);
    const QString ini = home.file("PDF.INI");
    for (const bool othersIni : {true, false}) {
        SCOPED_TRACE(othersIni ? "PDF.INI of another user" : "PDF.INI of the running user");
        QFile::remove(ini);
        writeIni("[Statistik-P]\r\nKopf=" + closed.file("geheim.jpg") + "\r\n");
        if (othersIni) {
            // Handing PDF.INI to the other user is what makes the Kopf picture one that user
            // named.
            ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), other.uid(), other.gid()), 0);
        }
        TPReport report;
        report.FileName = home.file("statistik.pdf");
        // RecordLayout records each drawing operation in RecordedPages, so a printed picture shows
        // up as an "image" operation.
        report.RecordLayout = true;
        TPRPage page;
        ReadPdfPageSettings("Statistik-P", &page);
        EXPECT_EQ(page.FirstPageTopImage, closed.file("geheim.jpg"));
        QString refused;
        try {
            // A refusal arrives as an EReportError, and no file is written in that case.
            PrintPages(report, {&page});
        } catch (const EReportError& e) {
            refused = e.Message;
        }
        if (othersIni) {
            EXPECT_TRUE(refused.contains("wird nicht gelesen")) << refused.toStdString();
            EXPECT_TRUE(refused.contains(other.name())) << refused.toStdString();
            EXPECT_FALSE(QFile::exists(report.FileName));
        } else {
            EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
            EXPECT_FALSE(report.RecordedPages.value(0).isEmpty());
            bool printed = false;
            for (const auto& r : report.RecordedPages.value(0))
                printed = printed || r.Op == "image";
            EXPECT_TRUE(printed);
        }
    }
}
