/*
 * Tests the report engine's page layout through the records it keeps with RecordLayout and a log
 * of every band's AfterPrint: name, page number and printed top and bottom. The fixture builds
 * bands on one page, each holding a label captioned with its name, so both the log and the
 * recorded text show which bands printed. The tests cover the data callback, page breaks and
 * cutting, placing bands by hand, margins and sizes, frames and baselines, and metadata while a
 * document is open. They also cover file naming and failing writes, back pages, failing bands,
 * output routing and first-page rules. Some tests change global state (write faults, batch mode,
 * the document opener, the current folder) and set it back before they end.
 */
#include "reports/ReportEngine.h"

#include "workspace/OrderErrors.h"
#include "platform/AtomicFile.h"
#include "foundation/LibFiles.h"
#include "platform/ProgramState.h"
#include "platform/Process.h"

#include "../support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// A report and a page in a throw-away home; every band logs where it printed.
class Engine : public ::testing::Test {
protected:
    testsupport::ProgramHome home;
    TPReport report;
    TPRPage page;
    QStringList log;

    Engine()
    {
        report.FileName = home.file("test.pdf");
        // Without RecordLayout, RecordedPages, which texts() and several checks read, is not
        // filled.
        report.RecordLayout = true;
    }

    // Each band gets a label that fills its height and shows its name. AfterPrint logs "name pN
    // top-bottom", taking the page number from report.PageCount at the moment the band prints.
    TPRLayoutPanel* band(TPRBandType type, TAlign align, int height, const QString& name)
    {
        auto* b = new TPRLayoutPanel(&page);
        b->Name = name;
        b->BandType = type;
        b->SetAlign(align);
        b->SetHeight(height);
        auto* label = new TPRLabel(b);
        label->SetBounds(0, 0, 200, height);
        label->Caption = name;
        b->AfterPrint = [this](TPRLayoutPanel* p, TPRCanvas&, TRect r) {
            log << QString("%1 p%2 %3-%4").arg(p->Name).arg(report.PageCount).arg(r.Top).arg(r.Bottom);
        };
        return b;
    }

    // The standard page: title 100, header 50, detail 100, summary 40, footer 47 at the bottom.
    void standardPage()
    {
        band(btTitle, alTop, 100, "Titel");
        band(btPageHeader, alTop, 50, "Kopf");
        band(btDetail, alTop, 100, "Detail");
        band(btSummary, alTop, 40, "Summe");
        band(btPageFooter, alBottom, 47, "Fuss");
    }

    // value() returns an empty list for a page index past the end, so a missing page gives no
    // texts.
    QStringList texts(int pageIndex) const
    {
        QStringList out;
        for (const auto& r : report.RecordedPages.value(pageIndex))
            if (r.Op == "text")
                out << r.Text;
        return out;
    }
};

// Keeps the first two fields, such as "Titel p1", dropping the printed rectangle.
QStringList names(const QStringList& log)
{
    QStringList out;
    for (const QString& line : log)
        out << line.section(' ', 0, 1);
    return out;
}

} // namespace

TEST_F(Engine, DataCallsDecideTheDetailsAndAFirstEmptyCallStillGivesAPage)
{
    standardPage();
    struct Case {
        QList<bool> answers;
        QStringList bands;
    };
    // An empty first answer still gives one page with title, header, summary and footer. Three
    // trues then false give three details.
    const Case cases[] = {
        {{false}, {"Titel p1", "Kopf p1", "Summe p1", "Fuss p1"}},
        {{true, true, true, false}, {"Titel p1", "Kopf p1", "Detail p1", "Detail p1", "Detail p1", "Summe p1", "Fuss p1"}},
    };
    for (const Case& k : cases) {
        log.clear();
        QList<int> counts;
        page.OnNeedData = [&](TPRPage*, bool& more, int detailCount) {
            counts << detailCount;
            // detailCount starts at 1 and counts the calls. value() returns false past the end of
            // the answers, which ends the data.
            more = k.answers.value(detailCount - 1);
        };
        ASSERT_TRUE(PrintPages(report, {&page}));
        EXPECT_EQ(names(log), k.bands);
        QList<int> expected;
        for (int i = 1; i <= k.answers.size(); ++i)
            expected << i;
        EXPECT_EQ(counts, expected);
        EXPECT_EQ(report.RecordedPages.size(), 1);
    }
    // Bands stack from the top margin; the footer keeps its designed place.
    EXPECT_EQ(log.first(), "Titel p1 33-133");
    EXPECT_EQ(log[1], "Kopf p1 133-183");
    EXPECT_EQ(log[2], "Detail p1 183-283");
    EXPECT_EQ(log.last(), "Fuss p1 1605-1652");
}

TEST_F(Engine, ABandThatDoesNotFitBreaksThePageOrIsCut)
{
    // 1605 print bottom; title 100 + header 50 leave 1605 - 183 = 1422.
    band(btTitle, alTop, 100, "Titel");
    band(btPageHeader, alTop, 50, "Kopf");
    // The filler ends at 183 + 1222 = 1405, leaving 200 units above the footer.
    TPRLayoutPanel* filler = band(btDetail, alTop, 1222, "Fueller");
    TPRLayoutPanel* big = band(btDetail, alTop, 300, "Gross");
    band(btPageFooter, alBottom, 47, "Fuss");
    for (bool allowBreak : {false, true}) {
        log.clear();
        // Without the break flag, the 300-unit band moves whole to page 2, below the header (83 to
        // 383); the title stays on page 1. With the flag, its label is made 150 tall, so the band
        // is cut to the 200 units left and the page count stays at 1.
        big->PageSettings = AllPagesSettings | (allowBreak ? prAllowPageBreak : 0);
        big->Children().front()->SetHeight(allowBreak ? 150 : 300);
        ASSERT_TRUE(PrintPages(report, {&page}));
        (void)filler;
        if (!allowBreak) {
            EXPECT_EQ(log.mid(0, 7), QStringList({"Titel p1 33-133", "Kopf p1 133-183", "Fueller p1 183-1405",
                                                  "Fuss p1 1605-1652", "Kopf p2 33-83", "Gross p2 83-383",
                                                  "Fuss p2 1605-1652"}));
            EXPECT_EQ(report.RecordedPages.size(), 2);
        } else {
            // Cut to the 200 units left; its item fits and no page is added.
            EXPECT_EQ(log.mid(0, 5), QStringList({"Titel p1 33-133", "Kopf p1 133-183", "Fueller p1 183-1405",
                                                  "Gross p1 1405-1605", "Fuss p1 1605-1652"}));
            EXPECT_EQ(report.RecordedPages.size(), 1);
        }
    }
}

TEST_F(Engine, PlacingBandsByHandWithEnsurePageSpace)
{
    band(btPageHeader, alTop, 50, "Kopf");
    // The band is made with alNone and given its type later. It is never printed, so it is missing
    // from the log.
    TPRLayoutPanel* line = band(btUndefined, alNone, 400, "Zeile");
    line->BandType = btDetail;
    band(btPageFooter, alBottom, 47, "Fuss");
    BeginPageDocument(report, page);
    // BeginPageDocument already prints the header: 33 + 50 = 83.
    EXPECT_EQ(page.PrintPosition, 83);
    EXPECT_EQ(page.PrintBottom, 1605);
    // 83 + 1522 = 1605 fits exactly, so no page is added. One unit more starts page 2 and returns
    // true.
    EXPECT_FALSE(EnsurePageSpace(page, 1522));
    EXPECT_TRUE(EnsurePageSpace(page, 1523));
    EXPECT_EQ(report.PageCount, 2);
    ASSERT_TRUE(EndPageDocument(report, page));
    EXPECT_EQ(names(log), QStringList({"Kopf p1", "Fuss p1", "Kopf p2", "Fuss p2"}));
}

TEST_F(Engine, PageRulesMarginsAndSizes)
{
    page.SetMarginTop(600);
    // 600 is rejected and the margin goes back to 32, while 595 is kept. A negative margin also
    // gives 32.
    EXPECT_EQ(page.MarginTop(), 32);
    page.SetMarginTop(595);
    EXPECT_EQ(page.MarginTop(), 595);
    page.SetMarginLeft(-1);
    EXPECT_EQ(page.MarginLeft(), 32);
    EXPECT_EQ(page.PageSize(), psA4Portrait);
    page.SetPageSize(psA4Landscape);
    EXPECT_EQ(page.Width(), 1684);
    EXPECT_EQ(page.PageSize(), psA4Landscape);
    page.SetPageSize(psUserDefined);
    // Switching to psUserDefined keeps the landscape width. Setting bounds of landscape size
    // afterwards does not switch the size back to psA4Landscape.
    EXPECT_EQ(page.Width(), 1684);
    page.SetBounds(0, 0, 1684, 1191);
    EXPECT_EQ(page.PageSize(), psUserDefined);

    // Only pages and panels carry bands, only panels carry items.
    auto* bandOnPage = new TPRLayoutPanel(&page);
    auto* label = new TPRLabel(bandOnPage);
    try {
        new TPRLayoutPanel(label);
        FAIL() << "a band on an item";
    } catch (const EReportError& e) {
        EXPECT_EQ(e.Message, "TPRPage can not set on TPRLabel");
    }
    try {
        new TPRLabel(&page);
        FAIL() << "an item on a page";
    } catch (const EReportError& e) {
        EXPECT_EQ(e.Message, "this component must set on TPRPanel");
    }
}

// Draws straight onto the canvas of an open page and reads the canvas records. AbortDoc at the end
// closes the document without writing it.
TEST_F(Engine, FramesBackgroundsAndTheBaseline)
{
    report.BeginDoc();
    BeginReportPage(page, report);
    TPRCanvas& canvas = report.Canvas();
    auto& records = canvas.PdfCanvas->Records;
    records.clear();
    TPRFrame frame;
    frame.FrameDrawTop = frame.FrameDrawBottom = true;
    for (int width : {1, 2}) {
        frame.FrameWidth = width;
        // A white background draws no fill. Each frame gives a top and a bottom line, so line
        // widths [0] and [2] belong to frame widths 1 and 2.
        PrintFrame(canvas, frame, {100, 100, 201, 151}, clWhite);
    }
    QList<double> widths;
    for (const auto& r : records) {
        EXPECT_NE(r.Op, "fill");   // white is no colour
        if (r.Op == "line")
            widths << r.Args[4];
    }
    EXPECT_EQ(widths.size(), 4);
    EXPECT_NEAR(widths[0], 0.1, 1e-9);
    EXPECT_NEAR(widths[2], 1.1, 1e-9);
    // Top line at page height - top, bottom line one unit below the bottom edge.
    EXPECT_EQ(records[1].Args.mid(0, 4), QVector<double>({100, 1584, 200, 1584}));
    records.clear();
    // A dashed frame with a silver background records a rectangle, then its fill, then the dash
    // pattern 16 8.
    frame.FrameStyle = psDash;
    PrintFrame(canvas, frame, {100, 100, 201, 151}, clSilver);
    EXPECT_EQ(records[0].Op, "rect");
    EXPECT_EQ(records[1].Op, "fill");
    EXPECT_EQ(records[2].Op, "dash");
    EXPECT_EQ(records[2].Args, QVector<double>({16, 8}));

    records.clear();
    canvas.SetFont("Arial", 20);
    canvas.TextOut(50, 100, "x");
    ASSERT_EQ(records.size(), 1);
    // For 20-point Arial the text baseline lies at 1684 - 100 - 17 in page coordinates.
    EXPECT_DOUBLE_EQ(records[0].Args[1], 1684 - 100 - 17);
    report.AbortDoc();
}

TEST_F(Engine, MetadataIsFixedWhileADocumentIsOpenAndEndDocNeedsOne)
{
    // SetAuthor works before BeginDoc. Once the document is open, each setter throws
    // EPdfInvalidOperation naming itself.
    report.SetAuthor("A");
    report.BeginDoc();
    try {
        report.SetAuthor("B");
        FAIL();
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_EQ(e.Message, "SetAuthor --invalid operation.");
    }
    try {
        report.SetKeywords("B");
        FAIL();
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_EQ(e.Message, "SetKeyWords --invalid operation.");
    }
    report.AbortDoc();
    // After AbortDoc there is no document, so EndDoc throws EInvalidOperation, and SetOpenAction
    // throws as well.
    try {
        report.EndDoc();
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message, "document is null..");
    }
    try {
        report.SetOpenAction(0, 0, 1);
        FAIL();
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_EQ(e.Message, "SetOpenAction --invalid operation.");
    }
}

TEST_F(Engine, FileNamesAndAnExistingFile)
{
    struct Case {
        QString fileName;
        QString written;
    };
    // A bare name is written into TempFolder(), and an empty name becomes Report.pdf there. A full
    // path is kept and an existing file at that path is overwritten. FileName always ends up as
    // the path written.
    const Case cases[] = {
        {"plan.pdf", TempFolder() + "plan.pdf"},
        {"", TempFolder() + "Report.pdf"},
        {home.file("voll.pdf"), home.file("voll.pdf")},
    };
    ASSERT_TRUE(home.writeFile("voll.pdf", "alt"));
    for (const Case& k : cases) {
        report.FileName = k.fileName;
        ASSERT_TRUE(PrintPages(report, {&page})) << qPrintable(k.fileName);
        EXPECT_EQ(report.FileName, k.written);
        QFile file(k.written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith("%PDF-")) << qPrintable(k.written);
    }
    QFile::remove(TempFolder() + "plan.pdf");
    QFile::remove(TempFolder() + "Report.pdf");
}

TEST_F(Engine, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    ASSERT_TRUE(home.writeFile("alt.pdf", "alte Fassung"));
    report.FileName = home.file("alt.pdf");
    // The fault hook fails every write whose path ends in alt.pdf. Passing {} removes it, so later
    // tests write normally.
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith("alt.pdf"); });
    EXPECT_FALSE(PrintPages(report, {&page}));
    atomicfile::setWriteFault({});
    // One dialog is shown, starting with the German message and ending with the file name, and the
    // old content is left unchanged.
    const QStringList asked = home.dialogs.seam->askedTexts();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("Der Report kann nicht erstellt werden.\r\n")) << qPrintable(asked[0]);
    EXPECT_TRUE(asked[0].endsWith("\r\n" + report.FileName)) << qPrintable(asked[0]);
    EXPECT_EQ(home.readFile("alt.pdf"), "alte Fassung");
}

// A folder of the file's name is no file a viewer holds: waiting cannot
// help, so the document fails at once and says why, with someone there and
// without.
TEST_F(Engine, AFolderInTheFilesPlaceFailsAtOnceWithItsReason)
{
    // mkpath creates besetzt.pdf as a folder holding x, so the file cannot be written at that
    // path.
    ASSERT_TRUE(QDir(home.path()).mkpath("besetzt.pdf/x"));
    for (const bool batch : {false, true}) {
        report.FileName = home.file("besetzt.pdf");
        // Batch mode, the order error flag, the batch error text and the asked dialogs are global,
        // so each round resets them.
        Program().BatchRunning = batch;
        OrderErrorFlag = false;
        BatchErrors.clear();
        home.dialogs.seam->clearAsked();
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(PrintPages(report, {&page})) << batch;
        // Fails in under five seconds, with no waiting for the folder to be freed.
        EXPECT_LT(timer.elapsed(), 5000) << batch;
        // A person is told; a batch run names it once, in its error lines.
        const QStringList asked = home.dialogs.seam->askedTexts();
        if (batch) {
            EXPECT_TRUE(asked.isEmpty()) << qPrintable(asked.join('\n'));
            EXPECT_EQ(BatchErrors.count("Der Report kann nicht erstellt werden."), 1) << qPrintable(BatchErrors);
            EXPECT_TRUE(BatchErrors.contains(report.FileName + ": Der Name bezeichnet ein Verzeichnis")) << qPrintable(BatchErrors);
        } else {
            ASSERT_EQ(asked.size(), 1);
            EXPECT_EQ(asked[0], "Der Report kann nicht erstellt werden.\r\nDer Name bezeichnet ein Verzeichnis\r\n" +
                                    report.FileName);
        }
        // Only the batch run sets the order error flag. In both runs the folder is left in place.
        EXPECT_EQ(OrderErrorFlag, batch);
        EXPECT_TRUE(QFileInfo(home.file("besetzt.pdf/x")).isDir());
    }
    Program().BatchRunning = false;
}

TEST_F(Engine, BackPageAfterEveryPage)
{
    TPRPage back;
    // The back page holds only an empty header band, so its recorded page has no text.
    auto* empty = new TPRLayoutPanel(&back);
    empty->BandType = btPageHeader;
    report.DuplexPrintPage = &back;
    band(btDetail, alTop, 700, "Detail");
    int calls = 0;
    page.OnNeedData = [&](TPRPage*, bool& more, int) { more = ++calls <= 5; };
    ASSERT_TRUE(PrintPages(report, {&page}));
    // Five details of 700 give three pages, each followed by the back page.
    EXPECT_EQ(report.RecordedPages.size(), 6);
    EXPECT_TRUE(texts(1).isEmpty());
    EXPECT_TRUE(texts(2).contains("Detail"));
}

TEST_F(Engine, AnEmptyStretchingBandIsLeftOutAndAFailingBandIsReported)
{
    TPRLayoutPanel* empty = band(btDetail, alTop, 100, "Leer");
    // Removes the helper's label so the band holds only a stretching text that is not printed when
    // empty.
    delete empty->Children().front();
    empty->AutoStretch = true;
    auto* text = new TPRText(empty);
    text->PrintIfEmpty = false;
    text->SetAutoStretch(true);
    TPRLayoutPanel* failing = band(btDetail, alTop, 100, "Kaputt");
    // Its BeforePrint throws, so its AfterPrint never logs.
    failing->BeforePrint = [](TPRLayoutPanel*, TPRCanvas&, TRect) { throw EReportError("Bild fehlt"); };
    band(btDetail, alTop, 100, "Danach");
    EXPECT_TRUE(PrintPages(report, {&page}));
    EXPECT_EQ(names(log), QStringList({"Leer p1", "Danach p1"}));
    // The empty band logs its designed place but takes no space, so the next band starts at the
    // margin of 33. The failure is shown once with its page and band, and the file is still
    // written.
    EXPECT_EQ(log[0], "Leer p1 32-132");   // its designed place: not printed
    EXPECT_EQ(log[1], "Danach p1 33-133");
    const QStringList asked = home.dialogs.seam->askedTexts();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("Seite 1, Band Kaputt: Bild fehlt")) << qPrintable(asked[0]);
    EXPECT_TRUE(QFile::exists(report.FileName));
}

TEST_F(Engine, MonitorShowsTheFileAndAnythingElseIsAPrinter)
{
    // "true" as the opener runs a program that does nothing, so showing the file opens no viewer.
    platform::setDocumentOpener("true");
    report.FileName = home.file("zeigen.pdf");
    ASSERT_TRUE(PrintPages(report, {&page}));
    const QString before = QDir::currentPath();
    QDir::setCurrent(home.path());
    // A relative name is resolved against the current folder, which is set to home here and
    // restored afterwards.
    report.FileName = "zeigen.pdf";
    OutputReportFile(report, "Monitor");
    QDir::setCurrent(before);
    EXPECT_EQ(report.FileName, home.file("zeigen.pdf"));
    EXPECT_TRUE(home.dialogs.seam->askedTexts().isEmpty());
    // The name is compared case-sensitively: "monitor" is not "Monitor" and is treated as an
    // unknown printer.
    OutputReportFile(report, "monitor");
    EXPECT_EQ(home.dialogs.seam->askedTexts(), QStringList({"Unknown printer:monitor"}));
    platform::setDocumentOpener({});
}

TEST_F(Engine, FirstPageRulesBackgroundPicturesAndTheOrderOfBandEvents)
{
    band(btTitle, alTop, 100, "Titel");
    band(btPageHeader, alTop, 50, "Kopf");
    TPRLayoutPanel* firstOnly = band(btPageHeader, alTop, 30, "NurErste");
    // Without prPrintOnFirstPage, a header band does not print on page 1 once PrintFirstPageHeader
    // is false.
    firstOnly->PageSettings = prPrintOnFirstPage | prAllowPageBreak;
    TPRLayoutPanel* laterOnly = band(btPageHeader, alTop, 30, "NurFolge");
    laterOnly->PageSettings = prPrintOnContinuationPages | prPrintOnLastPage;
    TPRLayoutPanel* detail = band(btDetail, alTop, 1000, "Detail");
    QStringList events;
    detail->BeforePrint = [&](TPRLayoutPanel*, TPRCanvas&, TRect) { events << "before"; };
    page.PrintFirstPageHeader = false;

    QImage picture(300, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(home.file("oben.jpg"), "JPG"));
    ASSERT_TRUE(picture.save(home.file("unten.jpg"), "JPG"));
    page.FirstPageTopImage = home.file("oben.jpg");
    page.OtherPagesBottomImage = home.file("unten.jpg");

    int calls = 0;
    // Two 1000-unit details: the first fits on page 1 below the title (133 to 1133), and the
    // second goes to page 2.
    page.OnNeedData = [&](TPRPage*, bool& more, int) { more = ++calls <= 2; };
    ASSERT_TRUE(PrintPages(report, {&page}));
    // Page 1: the title, no page header; page 2: the headers for later pages.
    // A band not printable on a page still has its events fired there.
    EXPECT_EQ(names(log), QStringList({"Titel p1", "Detail p1", "Kopf p2", "NurErste p2", "NurFolge p2", "Detail p2"}));
    EXPECT_EQ(texts(1), QStringList({"Kopf", "NurFolge", "Detail"}));
    EXPECT_EQ(events, QStringList({"before", "before"}));
    // Background pictures run across the full width: 300 x 30 gives a box of
    // 1192 x 119, into which the picture fits as 1190 x 119.
    auto image = [this](int pageIndex) {
        for (const auto& r : report.RecordedPages.value(pageIndex))
            if (r.Op == "image")
                return r.Args;
        return QVector<double>();
    };
    // Width 1192 / 300 x 30 = 119.2 gives a height of 119, and 119 / 30 x 300 = 1190 gives the
    // width. The first page's top picture sits at 1684 - 119, and later pages' bottom picture at
    // 0.
    EXPECT_EQ(image(0), QVector<double>({1, 1684 - 119, 1190, 119}));
    EXPECT_EQ(image(1), QVector<double>({1, 0, 1190, 119}));
}
