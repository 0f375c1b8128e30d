#include "platform/PdfText.h"
#include "platform/PdfWriter.h"

#include "../support/OutsideTools.h"
#include "../support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// A canvas whose characters are all 20 units wide: Courier (600/1000) at 100/3.
PdfCanvas& monoCanvas(PdfDocument& doc)
{
    PdfCanvas& c = doc.AddPage();
    c.Recording = true;
    c.SetFont("FixedWidth", 100.0 / 3);
    c.SetLeading(30);
    return c;
}

QList<PdfCanvasRecord> texts(const PdfCanvas& c)
{
    QList<PdfCanvasRecord> out;
    for (const PdfCanvasRecord& r : c.Records)
        if (r.Op == "text")
            out.append(r);
    return out;
}

struct RightToLeftOff {
    ~RightToLeftOff() { RightToLeftText() = false; }
};

} // namespace

TEST(PdfWriter, WidthsOfTheStandardFontsAndTheWidthRule)
{
    PdfDocument doc;
    PdfCanvas& c = doc.AddPage();
    c.SetFont("Arial", 1000);
    EXPECT_EQ(c.TextWidth("A"), 667);            // Helvetica
    c.SetFont("Arial-Bold", 1000);
    EXPECT_EQ(c.TextWidth("m"), 889);            // Helvetica-Bold
    c.SetFont("Times-Roman", 1000);
    EXPECT_EQ(c.TextWidth("\u00c4"), 722);       // Ä in WinAnsi
    c.SetFont("FixedWidth", 10);
    EXPECT_EQ(c.TextWidth("abc"), 18);
    // Character spacing after every glyph but the last, word spacing for
    // blanks that are not the last character.
    c.SetCharSpace(1);
    c.SetWordSpace(3);
    EXPECT_DOUBLE_EQ(c.TextWidth("a b"), 18 + 2 + 3);
    EXPECT_DOUBLE_EQ(c.TextWidth("a "), 12 + 1);
    EXPECT_EQ(c.MeasureText("abcd", 14), 2);
    EXPECT_EQ(StandardFontName("Script"), "Times-Italic");
    EXPECT_EQ(StandardFontName("FixedWidth-BoldItalic"), "Courier-BoldOblique");
}

TEST(PdfText, LinePlacementAndCutting)
{
    struct Case {
        QString text;
        PdfAlignment alignment;
        double x;
        QString written;
    };
    const Case cases[] = {
        {"ab", PdfAlignment::Left, 0, "ab"},
        {"ab", PdfAlignment::Right, 56, "ab"},
        {"ab", PdfAlignment::Center, 28, "ab"},
        {"ABCDEFGHIJ", PdfAlignment::Left, 0, "ABCDE"},
        {"ABCDEFGHIJ", PdfAlignment::Right, -4, "FGHIJ"},
        {"ABCDEFGHIJ", PdfAlignment::Center, -2, "CDEFG"},
    };
    for (const Case& k : cases) {
        PdfDocument doc;
        PdfCanvas& c = monoCanvas(doc);
        PdfTextBlockLine(c, k.text, 0, 100, 500, k.alignment);
        const auto t = texts(c);
        ASSERT_EQ(t.size(), 1) << qPrintable(k.text);
        EXPECT_DOUBLE_EQ(t[0].Args[0], k.x) << qPrintable(k.text);
        EXPECT_EQ(t[0].Text, k.written);
    }
}

TEST(PdfText, BlocksBreakWrapAndStopAtTheBottom)
{
    struct Case {
        QString text;
        bool wrap;
        double height;   // of the box
        QStringList lines;
    };
    const Case cases[] = {
        {"eins\r\nzwei", false, 200, {"eins", "zwei"}},
        {"aa bb cc", true, 200, {"aa bb", "cc"}},              // 100 units hold two words
        {"aa bb cc dd ee ff", true, 30, {"aa bb"}},             // one leading high
        {"aa bb cc dd ee ff", true, 75, {"aa bb", "cc dd"}},    // two and a half
        {"aa ABCDEFGHIJKL", true, 200, {"aa", "ABCDE", "FGHIJ", "KL"}},  // a long last word is split
        {"ABCDEFGHIJKL aa", true, 200, {"ABCDE", "aa"}},        // inside the text it is cut
        {"aa bb cc", false, 200, {"aa bb"}},                    // no wrap: one line, cut
    };
    for (const Case& k : cases) {
        PdfDocument doc;
        PdfCanvas& c = monoCanvas(doc);
        PdfTextBlock(c, {0, 1000, 100, 1000 - k.height}, k.text, PdfAlignment::Left, k.wrap);
        QStringList got;
        for (const auto& r : texts(c))
            got << r.Text.trimmed();
        EXPECT_EQ(got, k.lines) << qPrintable(k.text);
    }
    // Baselines: 0.85 x size below the top, then one leading further down.
    PdfDocument doc;
    PdfCanvas& c = monoCanvas(doc);
    PdfTextBlock(c, {0, 1000, 100, 0}, "eins\r\nzwei", PdfAlignment::Left, false);
    const auto t = texts(c);
    ASSERT_EQ(t.size(), 2);
    EXPECT_NEAR(t[0].Args[1], 1000 - 0.85 * 100 / 3, 1e-9);
    EXPECT_NEAR(t[1].Args[1], 1000 - 0.85 * 100 / 3 - 30, 1e-9);
    // The one-line box: 2 units in, 2 + 0.85 x size down, never cut.
    PdfTextBox(c, {10, 500, 20, 400}, "ABCDEFGH");
    const auto box = texts(c).last();
    EXPECT_EQ(box.Text, "ABCDEFGH");
    EXPECT_DOUBLE_EQ(box.Args[0], 12);
    EXPECT_NEAR(box.Args[1], 500 - 2 - 0.85 * 100 / 3, 1e-9);
}

TEST(PdfText, RightToLeftOrderAndHebrewEncoding)
{
    QString hebrew = QString::fromUtf8("\u05D0\u05D1\u05D2 12");
    ReorderRightToLeft(hebrew);
    EXPECT_EQ(hebrew, QString::fromUtf8("12 \u05D2\u05D1\u05D0"));
    QString german = "Seite 3";
    ReorderRightToLeft(german);
    EXPECT_EQ(german, "Seite 3");
    QString longText = QString(5000, QChar(0x05D0)) + QChar(0x05D1);
    ReorderRightToLeft(longText);
    ASSERT_EQ(longText.size(), 5001);
    EXPECT_EQ(longText[0], QChar(0x05D1));

    const QString differences = HebrewEncodingDifferences();
    EXPECT_TRUE(differences.startsWith("192 /uni05B0 193 /uni05B1 "));
    EXPECT_TRUE(differences.endsWith("249 /uni05E9 250 /uni05EA "));
    EXPECT_FALSE(differences.contains("202 /"));
    EXPECT_FALSE(differences.contains("217 /"));

    RightToLeftOff restore;
    for (bool on : {false, true}) {
        RightToLeftText() = on;
        PdfDocument doc(false, false);
        doc.AddPage().TextOut(10, 10, QString::fromUtf8("x\u05D0\u05EA\u05B0"));
        const QByteArray file = doc.SaveToBytes();
        // Hebrew letters take the codes of their encoding; without it they cannot be written.
        EXPECT_EQ(file.contains("(x\xE0\xFA\xC0) Tj"), on);
        EXPECT_EQ(file.contains("(x?" "?" "?) Tj"), !on);
        EXPECT_EQ(file.contains("/Differences [ 192 /uni05B0 193 /uni05B1"), on) << file.constData();
        EXPECT_EQ(file.contains("/Encoding /WinAnsiEncoding"), !on);
    }
}

TEST(PdfWriter, FileStructurePassesTheWorkshopTools)
{
    SKIP_WITHOUT_TOOL("qpdf");
    SKIP_WITHOUT_TOOL("pdfinfo");
    testsupport::TempHome home;
    PdfDocument doc(true, true);
    doc.SetInfo("Author", "Werkstatt");
    doc.SetInfo("Title", "Probe äöü");
    doc.SetInfoDate("CreationDate", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    doc.SetPageMode(PdfPageMode::UseOutlines);
    doc.SetViewerPreference(vpFitWindow);
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0, 128));
    doc.AddImage("Bild", picture);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "JPG"));
    }
    ASSERT_TRUE(doc.AddJpegImage("Foto", jpeg));
    EXPECT_FALSE(doc.AddJpegImage("Kaputt", "keine Bilddaten"));
    for (int i = 0; i < 2; ++i) {
        PdfCanvas& c = doc.AddPage();
        c.SetFont("Arial", 24);
        c.TextOut(100, 1500, QString("Seite %1 äöüß").arg(i + 1));
        c.SetLineWidth(0.1);
        c.MoveTo(100, 100);
        c.LineTo(500, 100);
        c.Stroke();
        c.DrawImage("Bild", 100, 200, 400, 200);
        c.DrawImage("Foto", 100, 500, 400, 200);
        doc.AddOutline(QString("Seite %1").arg(i + 1), i, 1684);
    }
    doc.SetOpenActionXYZ(0, 0, 1684, 1.5);
    const QString path = home.file("probe.pdf");
    QString error;
    ASSERT_TRUE(doc.SaveToFile(path, &error)) << qPrintable(error);

    const auto check = testsupport::runTool("qpdf", {"--check", path});
    EXPECT_EQ(check.exitCode, 0) << qPrintable(check.output);
    const auto info = testsupport::runTool("pdfinfo", {path});
    EXPECT_TRUE(info.output.contains("596 x 842 pts")) << qPrintable(info.output);
    EXPECT_TRUE(info.output.contains(QRegularExpression("Pages:\\s+2"))) << qPrintable(info.output);
    EXPECT_TRUE(info.output.contains("Probe äöü")) << qPrintable(info.output);
    const auto fonts = testsupport::runTool("pdffonts", {path});
    EXPECT_TRUE(fonts.output.contains("Helvetica")) << qPrintable(fonts.output);
    EXPECT_FALSE(fonts.output.contains(" yes ")) << qPrintable(fonts.output);
    const auto text = testsupport::runTool("pdftotext", {"-f", "2", "-l", "2", path, "-"});
    EXPECT_TRUE(text.output.contains("Seite 2 äöüß")) << qPrintable(text.output);
    const auto images = testsupport::runTool("pdfimages", {"-list", path});
    EXPECT_TRUE(images.output.contains("jpeg")) << qPrintable(images.output);
    // Two pictures drawn on two pages, each embedded once.
    EXPECT_EQ(images.output.count(QRegularExpression("\\n\\s+\\d+\\s+\\d+ image ")), 4) << qPrintable(images.output);
    EXPECT_EQ(images.output.count(QRegularExpression(" 8\\s+0 ")), 2) << qPrintable(images.output);
    // The JPEG data is in the file unchanged.
    EXPECT_TRUE(home.readFile("probe.pdf").contains(jpeg));
}
