// Whole documents written by the engine, checked with the workshop's PDF tools.

#include "reports/ReportEngine.h"

#include "platform/Clock.h"

#include "../support/OutsideTools.h"
#include "../support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Fills a white w x h picture and colours each 10 x 10 square whose column and row numbers add up
// to an even number, giving a checkerboard. For example, pixel (25, 3) falls in square 2 + 0 and
// is coloured, while (15, 3) falls in square 1 + 0 and stays white.
QImage testPicture(int w, int h, Qt::GlobalColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 10 + y / 10) % 2 == 0)
                image.setPixel(x, y, QColor(colour).rgb());
    return image;
}

// Creates a label with the band as its parent, sets its position, caption and font size, and
// returns it so callers can set more. The font size defaults to 10. The label is not deleted here.
TPRLabel* label(TPRComponent* band, int left, int top, int width, int height, const QString& caption, double size = 10)
{
    auto* l = new TPRLabel(band);
    l->SetBounds(left, top, width, height);
    l->Caption = caption;
    l->SetFontSize(size);
    return l;
}

// A parts list: title, page header with a shared logo, a detail grid of
// three pages, a summary and a footer with the page number.
struct PartsList {
    TPRPage page;
    TPRGrid* grid;

    // The JPEG path becomes the picture at the top of the first page. The top margin of 140 moves
    // every band down on each page.
    explicit PartsList(const QString& backgroundJpeg)
    {
        page.FirstPageTopImage = backgroundJpeg;
        page.SetMarginTop(140);
        auto* title = new TPRLayoutPanel(&page);
        title->BandType = btTitle;
        title->SetAlign(alTop);
        title->SetHeight(60);
        // «KUNDE» is replaced by OnReplaceVars below, so page 1 must read "Teileliste Schreinerei
        // Müller".
        TPRLabel* heading = label(title, 0, 0, 800, 50, "Teileliste «KUNDE»", 16);
        heading->FontBold = true;

        auto* header = new TPRLayoutPanel(&page);
        header->BandType = btPageHeader;
        header->SetAlign(alTop);
        header->SetHeight(80);
        // No handler here sets «DATUM». The test still expects the date from the fixed clock on
        // page 1.
        label(header, 0, 10, 600, 30, "Auftrag 4711 vom «DATUM»");
        auto* logo = new TPRImage(header);
        logo->Name = "Logo";
        logo->SetBounds(900, 0, 200, 70);
        // The logo keeps the default sharing. Later checks expect a 160 x 60 picture listed once
        // on each of the three pages.
        logo->SetPicture(testPicture(160, 60, Qt::darkGreen));

        grid = new TPRGrid(&page);
        grid->Name = "Teile";
        grid->SetAlign(alTop);
        grid->SetCols(3);
        grid->PrintHeading = true;
        grid->AutoStretch = true;
        grid->Frame.FrameDrawTop = grid->Frame.FrameDrawBottom = true;
        grid->Frame.FrameDrawLeft = grid->Frame.FrameDrawRight = true;
        const QStringList titles = {"Teil", "Menge", "Maße"};
        // The widths add up to 600 + 200 + 328 = 1128, which is the same width the footer's page
        // number uses below.
        const int widths[] = {600, 200, 328};
        for (int c = 1; c <= 3; ++c) {
            TPRText* column = grid->TextColumn(c);
            column->SetText(titles[c - 1]);
            column->SetFontSize(10);
            column->Frame.FrameDrawLeft = column->Frame.FrameDrawRight = column->Frame.FrameDrawBottom = true;
            column->Frame.FrameDrawTop = true;
            grid->SetColWidth(column, widths[c - 1]);
        }
        // Right-justifies the quantities. Row 0 is coloured silver; the data loop starts at row 1,
        // so it never fills row 0.
        grid->TextColumn(2)->Alignment = taRightJustify;
        grid->SetCellColors(2, 0, clSilver);
        // 120 rows run over three pages. Checks look for row 1 on page 1 and row 120 on page 3.
        // Quantities run 1 to 7 (row % 7 + 1), and dimensions run 701 to 820.
        for (int row = 1; row <= 120; ++row) {
            grid->SetCells(1, row, QString("Seitenwand links %1").arg(row));
            grid->SetCells(2, row, QString::number(row % 7 + 1));
            grid->SetCells(3, row, QString("%1 x 560 x 19").arg(700 + row));
        }

        auto* summary = new TPRLayoutPanel(&page);
        summary->BandType = btSummary;
        summary->SetAlign(alTop);
        summary->SetHeight(40);
        // The total is written by hand and must match the 120 rows of the loop above.
        label(summary, 0, 5, 600, 30, "Summe: 120 Teile");

        auto* footer = new TPRLayoutPanel(&page);
        footer->BandType = btPageFooter;
        footer->SetAlign(alBottom);
        footer->SetHeight(47);
        footer->Frame.FrameDrawTop = true;
        auto* number = new TPRText(footer);
        number->SetBounds(0, 5, 1128, 30);
        number->Alignment = taRightJustify;
        // «Seite» becomes the page number; the checks expect "Seite 1" and "Seite 3".
        number->SetText("Seite «Seite»");

        // Only «KUNDE» is changed here. Any other name passes through unchanged.
        page.OnReplaceVars = [](TPRItem*, QString& name) {
            if (name == "KUNDE")
                name = "Schreinerei Müller";
        };
    }
};

class Document : public ::testing::Test {
protected:
    testsupport::ProgramHome home;
    // A fixed clock makes the printed date and the document's modification date the same on every
    // run.
    wallclock::ScopedFixedClock clock{QDateTime(QDate(2026, 5, 7), QTime(8, 9, 10))};
    TPReport report;

    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body as soon as one of the five tools cannot be found
        // on the PATH.
        for (const char* tool : {"qpdf", "pdfinfo", "pdffonts", "pdftotext", "pdfimages"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps)";
    }

    // Writes a 600 x 60 JPEG into the home folder. The check is EXPECT rather than ASSERT, so a
    // failed save is reported but the path is still returned.
    QString background()
    {
        const QString path = home.file("kopf.jpg");
        EXPECT_TRUE(testPicture(600, 60, Qt::darkBlue).save(path, "JPG"));
        return path;
    }
};

} // namespace

TEST_F(Document, APartsListPassesTheWorkshopTools)
{
    PartsList list(background());
    report.FileName = home.file("Teileliste.pdf");
    report.SetTitle("Teileliste");
    report.SetAuthor("Werkstatt");
    report.SetSubject("Auftrag 4711");
    report.SetKeywords("Teile");
    report.SetModDate(wallclock::Now());
    report.ViewerDefaultZoom = 100;
    report.SetPageMode(platform::PdfPageMode::UseThumbs);
    report.SetPageLayout(platform::PdfPageLayout::OneColumn);
    report.SetUseOutlines(true);
    // Adds one outline entry per printed page, named after the current PageCount. The uncompressed
    // copy below must therefore contain "Seite 3".
    list.page.OnPrintPage = [&](TPRPage*, TPRCanvas&) { report.AddOutline(QString("Seite %1").arg(report.PageCount)); };
    // ASSERT stops the test here, so no tool runs on a file that was never written.
    ASSERT_TRUE(PrintPages(report, {&list.page}));
    const QString path = report.FileName;

    const auto check = testsupport::runTool("qpdf", {"--check", path});
    EXPECT_EQ(check.exitCode, 0) << qPrintable(check.output);
    const auto info = testsupport::runTool("pdfinfo", {path});
    // 596 x 842 points is A4 portrait. The engine's page height of 1684 units halves to 842.
    EXPECT_TRUE(info.output.contains("596 x 842 pts")) << qPrintable(info.output);
    // The line end after the 3 keeps a count such as 30 from matching.
    EXPECT_TRUE(info.output.contains(QRegularExpression("Pages:\\s+3\\n"))) << qPrintable(info.output);
    EXPECT_TRUE(info.output.contains(QRegularExpression("Author:\\s+Werkstatt"))) << qPrintable(info.output);
    EXPECT_TRUE(info.output.contains(QRegularExpression("Keywords:\\s+Teile"))) << qPrintable(info.output);
    const auto fonts = testsupport::runTool("pdffonts", {path});
    EXPECT_TRUE(fonts.output.contains("Helvetica-Bold")) << qPrintable(fonts.output);
    // mid(2) skips the column titles and the dash line of pdffonts. Each remaining font must be
    // Type 1 with WinAnsi encoding, and must be neither embedded nor subset and have no ToUnicode
    // map.
    for (const QString& line : fonts.output.split('\n').mid(2)) {
        if (line.trimmed().isEmpty())
            continue;
        EXPECT_TRUE(line.contains(QRegularExpression("Type 1\\s+WinAnsi\\s+no\\s+no\\s+no"))) << qPrintable(line);
    }
    // -layout keeps the words of a line together. "-" sends the text to standard output.
    const auto page1 = testsupport::runTool("pdftotext", {"-layout", "-f", "1", "-l", "1", path, "-"});
    EXPECT_TRUE(page1.output.contains("Teileliste Schreinerei Müller")) << qPrintable(page1.output);
    EXPECT_TRUE(page1.output.contains("Auftrag 4711 vom 07.05.2026")) << qPrintable(page1.output);
    // The trailing space keeps rows 10 to 19 from matching row 1.
    EXPECT_TRUE(page1.output.contains("Seitenwand links 1 ")) << qPrintable(page1.output);
    EXPECT_TRUE(page1.output.contains("Seite 1")) << qPrintable(page1.output);
    const auto page3 = testsupport::runTool("pdftotext", {"-layout", "-f", "3", "-l", "3", path, "-"});
    EXPECT_TRUE(page3.output.contains("Seite 3")) << qPrintable(page3.output);
    EXPECT_TRUE(page3.output.contains("Seitenwand links 120")) << qPrintable(page3.output);
    EXPECT_TRUE(page3.output.contains("Summe: 120 Teile")) << qPrintable(page3.output);
    EXPECT_FALSE(page3.output.contains("Teileliste")) << "the title belongs to the first page only";
    EXPECT_TRUE(page3.output.contains("Maße")) << "the heading repeats on every page";
    // The background JPEG once on the first page, the shared logo once in the file.
    const auto images = testsupport::runTool("pdfimages", {"-list", path});
    // Counts rows for page 1 showing a 600 x 60 JPEG image; exactly one is expected.
    EXPECT_EQ(images.output.count(QRegularExpression("\\n\\s+1\\s+\\d+ image\\s+600\\s+60 .* jpeg ")), 1)
        << qPrintable(images.output);
    EXPECT_EQ(images.output.count(QRegularExpression("\\n\\s+\\d+\\s+\\d+ image\\s+160\\s+60 ")), 3)
        << qPrintable(images.output);

    // Opens at the top of the first page at 100 %.
    report.CompressionFlate = false;
    report.FileName = home.file("offen.pdf");
    ASSERT_TRUE(PrintPages(report, {&list.page}));
    const QByteArray raw = home.readFile("offen.pdf");
    // Opens at x 0, top 842 (the page height in points), zoom 1, which is ViewerDefaultZoom 100 %.
    EXPECT_TRUE(QString::fromLatin1(raw).contains(QRegularExpression("/OpenAction \\[ \\d+ 0 R /XYZ 0 842 1 \\]")));
    EXPECT_TRUE(raw.contains("/PageMode /UseThumbs"));
    EXPECT_TRUE(raw.contains("/PageLayout /OneColumn"));
    EXPECT_TRUE(raw.contains("/Title (Seite 3)")) << "one outline entry per page";
    EXPECT_TRUE(raw.contains("Seitenwand links 7"));   // page contents not compressed

    // Two-sided: every page followed by the empty back page.
    TPRPage back;
    // Adds the empty back page after each content page, so the three pages become 6.
    report.DuplexPrintPage = &back;
    report.FileName = home.file("duplex.pdf");
    ASSERT_TRUE(PrintPages(report, {&list.page}));
    const auto duplex = testsupport::runTool("pdfinfo", {report.FileName});
    EXPECT_TRUE(duplex.output.contains(QRegularExpression("Pages:\\s+6\\n"))) << qPrintable(duplex.output);

    // A look at the first page for whoever builds documents on the engine.
    if (const QByteArray dir = qgetenv("QUORIX_SHOT_DIR"); !dir.isEmpty()) {
        QFile::remove(QString(dir) + "/teileliste.pdf");
        QFile::copy(path, QString(dir) + "/teileliste.pdf");
        testsupport::runTool("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "3", path, QString(dir) + "/teileliste"});
    }
}

TEST_F(Document, ASharedPictureIsEmbeddedOnceAndAnUnsharedOnEveryPage)
{
    TPRPage page;
    auto* detail = new TPRLayoutPanel(&page);
    detail->BandType = btDetail;
    detail->SetAlign(alTop);
    // A 1400-unit detail band with a label as tall makes each detail take a page of its own.
    detail->SetHeight(1400);
    auto* shared = new TPRImage(detail);
    shared->Name = "Gemeinsam";
    shared->SetBounds(0, 0, 400, 300);
    shared->SetPicture(testPicture(80, 60, Qt::red));
    auto* single = new TPRImage(detail);
    single->Name = "Einzeln";
    // Only this picture turns sharing off; the other keeps the default.
    single->SharedImage = false;
    single->SetBounds(500, 0, 400, 300);
    single->SetPicture(testPicture(80, 60, Qt::blue));
    auto* filler = new TPRLabel(detail);
    filler->SetBounds(0, 0, 10, 1400);
    int calls = 0;
    // Calls 1 to 10 answer true and the 11th answers false, giving 10 details and so 10 pages.
    page.OnNeedData = [&](TPRPage*, bool& more, int) { more = ++calls <= 10; };
    report.FileName = home.file("bilder.pdf");
    ASSERT_TRUE(PrintPages(report, {&page}));

    const auto info = testsupport::runTool("pdfinfo", {report.FileName});
    EXPECT_TRUE(info.output.contains(QRegularExpression("Pages:\\s+10\\n"))) << qPrintable(info.output);
    const auto images = testsupport::runTool("pdfimages", {"-list", report.FileName});
    QSet<QString> sharedIds, singleIds;
    int rows = 0;
    for (const QString& line : images.output.split('\n')) {
        // Lines with fewer than 12 fields are the header and the dash line of pdfimages -list.
        // f[1] is the image's running number in the file, and f[10] is its object number.
        const QStringList f = line.simplified().split(' ');
        if (f.size() < 12 || f[2] != "image")
            continue;
        ++rows;
        // Red and blue pictures have the same size: tell them apart by their order on the page.
        (f[1].toInt() % 2 == 0 ? sharedIds : singleIds).insert(f[10]);
    }
    // Two pictures on each of the 10 pages give 20 rows. The shared picture keeps one object
    // number, while the unshared one has a new object on each page.
    EXPECT_EQ(rows, 20) << qPrintable(images.output);
    EXPECT_EQ(sharedIds.size(), 1) << qPrintable(images.output);
    EXPECT_EQ(singleIds.size(), 10) << qPrintable(images.output);
}
