#include "platform/AtomicFile.h"
#include "platform/PdfMerge.h"
#include "platform/PdfText.h"
#include "platform/PdfWriter.h"

#include "../support/OutsideTools.h"
#include "../support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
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

// Places are written in points with at most four decimals and no trailing
// zeros; whole and halved units, finer sixteenths and values needing rounding
// alike, each the same as the general decimal conversion gives.
TEST(PdfWriter, NumbersInThePageContentsHaveAtMostFourDecimals)
{
    PdfDocument doc(false, false);
    PdfCanvas& c = doc.AddPage();
    QList<std::pair<double, QByteArray>> cases = {
        {0, "0"},          {1, "0.5"},       {-3, "-1.5"},         {0.125, "0.0625"},     {1e-5, "0"},
        {2.0 / 3, "0.3333"}, {123456, "61728"}, {-2469.75, "-1234.875"}, {0.00024, "0.0001"}, {1001.0002, "500.5001"}};
    for (int k = -4100; k <= 4100; k += 3) {
        const double points = k / 32.0;
        QByteArray general = QByteArray::number(points, 'f', 4);
        while (general.contains('.') && (general.endsWith('0') || general.endsWith('.')))
            general.chop(1);
        cases.append({points * 2, general == "-0" ? QByteArray("0") : general});
    }
    for (const auto& [units, text] : cases)
        c.MoveTo(units, 0);
    const QByteArray file = doc.SaveToBytes();
    const qsizetype from = file.indexOf("stream\n") + 7;
    const QList<QByteArray> lines = file.mid(from, file.indexOf("endstream", from) - from).trimmed().split('\n');
    ASSERT_EQ(lines.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(lines[i], cases[i].second + " 0 m") << cases[i].first;
}

TEST(PdfText, LinesArePlacedByTheirAlignmentAndNeverCut)
{
    struct Case {
        QString text;
        PdfAlignment alignment;
        double x;
        QStringList written;
    };
    // A box 100 units wide holds five characters; a line wider than it goes
    // on below, every line placed as aligned.
    const Case cases[] = {
        {"ab", PdfAlignment::Left, 0, {"ab"}},
        {"ab", PdfAlignment::Right, 56, {"ab"}},
        {"ab", PdfAlignment::Center, 28, {"ab"}},
        {"ABCDEFGHIJ", PdfAlignment::Left, 0, {"ABCDE", "FGHIJ"}},
        {"ABCDEFGHIJ", PdfAlignment::Right, -4, {"ABCDE", "FGHIJ"}},
        {"ABCDEFGHIJ", PdfAlignment::Center, -2, {"ABCDE", "FGHIJ"}},
    };
    for (const Case& k : cases) {
        PdfDocument doc;
        PdfCanvas& c = monoCanvas(doc);
        PdfTextBlock(c, {0, 1000, 100, 0}, k.text, k.alignment);
        const auto t = texts(c);
        QStringList written;
        for (const auto& r : t) {
            written << r.Text;
            EXPECT_DOUBLE_EQ(r.Args[0], k.x) << qPrintable(k.text);
        }
        EXPECT_EQ(written, k.written) << qPrintable(k.text);
    }
}

TEST(PdfText, BlocksBreakWrapAndStopAtTheBottom)
{
    struct Case {
        QString text;
        double height;   // of the box
        QStringList lines;
    };
    const Case cases[] = {
        {"eins\r\nzwei", 200, {"eins", "zwei"}},
        {"aa bb cc", 200, {"aa bb", "cc"}},                // 100 units hold two words
        {"aa bb cc dd ee ff", 30, {"aa bb"}},              // one leading high
        {"aa bb cc dd ee ff", 75, {"aa bb", "cc dd"}},     // two and a half
        {"aa ABCDEFGHIJKL", 200, {"aa", "ABCDE", "FGHIJ", "KL"}},  // a word wider than the box is split
        {"ABCDEFGHIJKL aa", 200, {"ABCDE", "FGHIJ", "KL aa"}},     // inside the text too, nothing cut
        {"aa bb\r\n\r\ncc", 200, {"aa bb", "cc"}},        // an empty line takes its leading
        {"ABCDEFGHIJKL aa", 30, {"ABCDE"}},                 // the bottom still ends the block
        {" ABCDEF", 200, {"ABCDE", "F"}},                   // a blank alone takes no line
        {" abcd 12", 200, {"abcd", "12"}},
        {"aa b<cc", 200, {"aa", "b<cc"}},                   // "<" inside a word does not break it
    };
    for (const Case& k : cases) {
        PdfDocument doc;
        PdfCanvas& c = monoCanvas(doc);
        PdfTextBlock(c, {0, 1000, 100, 1000 - k.height}, k.text, PdfAlignment::Left);
        QStringList got;
        for (const auto& r : texts(c))
            got << r.Text.trimmed();
        EXPECT_EQ(got, k.lines) << qPrintable(k.text);
    }
    // Baselines: 0.85 x size below the top, then one leading further down.
    PdfDocument doc;
    PdfCanvas& c = monoCanvas(doc);
    PdfTextBlock(c, {0, 1000, 100, 0}, "eins\r\nzwei", PdfAlignment::Left);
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

// A number keeps its unit (or the currency sign before it) on its line: the
// two are one word for the wrap and for whoever sizes a box by the words.
TEST(PdfText, ANumberAndItsUnitStayTogether)
{
    struct Case {
        QString text;
        QStringList lines;   // in a box of five characters
    };
    const Case cases[] = {
        {"ab 12 €", {"ab", "12 €"}},           // "ab 12" would fit, the sign would not
        {"a € 12", {"a", "€ 12"}},             // a currency sign before its number
        {"1,5 mm, 2", {"1,5", "mm, 2"}},       // six characters together: they part at their blank
        {"12 Türen", {"12", "Türen"}},         // a word is no unit
        {"a 1 %\r\n2 m", {"a 1 %", "2 m"}},    // a line end stays a line end
        {"9 9 9 9", {"9 9 9", "9"}},           // a number is no unit of the one before it
    };
    for (const Case& k : cases) {
        PdfDocument doc;
        PdfCanvas& c = monoCanvas(doc);
        QStringList got = PdfTextLines(c, k.text, 100);
        for (QString& line : got)
            line = line.trimmed();
        EXPECT_EQ(got, k.lines) << qPrintable(k.text);
    }
    EXPECT_EQ(PdfTextWords("Summe 71.451,93 €\r\nKanten:  0,23 Std € 5 12 Türen"),
              QStringList({"Summe", "71.451,93 €", "Kanten:", "0,23 Std", "€ 5", "12", "Türen"}));
    for (const char* number : {"71.451,93 €", "€ 12,00", "12,5 %", "-3", "0,23 Std"})
        EXPECT_TRUE(PdfNumberWord(QString::fromUtf8(number))) << number;
    for (const char* other : {"Std", "ab 12", "12 Türen", "€"})
        EXPECT_FALSE(PdfNumberWord(QString::fromUtf8(other))) << other;
}

TEST(PdfText, RightToLeftOrderAndArabicJoining)
{
    QString hebrew = QString::fromUtf8("\u05D0\u05D1\u05D2 12");
    ReorderRightToLeft(hebrew);
    EXPECT_EQ(hebrew, QString::fromUtf8("12 \u05D2\u05D1\u05D0"));
    QString german = QString::fromUtf8("Seite 3 Länge");
    ReorderRightToLeft(german);
    EXPECT_EQ(german, QString::fromUtf8("Seite 3 Länge"));
    QString longText = QString(5000, QChar(0x05D0)) + QChar(0x05D1);
    ReorderRightToLeft(longText);
    ASSERT_EQ(longText.size(), 5001);
    EXPECT_EQ(longText[0], QChar(0x05D1));
    // Arabic letters take the forms that join them: salam reads (right to
    // left) initial seen, medial lam-alef ligature split as final forms, meem.
    QString arabic = QString::fromUtf8("\u0633\u0644\u0627\u0645");
    ReorderRightToLeft(arabic);
    ASSERT_FALSE(arabic.isEmpty());
    for (QChar c : arabic)
        EXPECT_TRUE(c.unicode() >= 0xFE70 && c.unicode() <= 0xFEFF) << std::hex << int(c.unicode());
    // In display order the first letter (seen, initial form) stands last.
    EXPECT_EQ(arabic.back(), QChar(0xFEB3));
}

TEST(PdfWriter, TextBeyondWindows1252IsWrittenInAnEmbeddedUnicodeFont)
{
    RightToLeftOff restore;
    const QString mixed = QString::fromUtf8("Länge \u05D0\u05EA\u05B0 \u0150");
    QByteArray plainFiles[2];
    for (bool on : {false, true}) {
        RightToLeftText() = on;
        PdfDocument doc(false, false);
        PdfCanvas& c = doc.AddPage();
        c.SetFont("Arial", 24);
        c.TextOut(10, 10, mixed);
        const QByteArray file = doc.SaveToBytes();
        // German stays in the standard font, whatever the switch; the rest
        // is written as glyph numbers of the Unicode font.
        EXPECT_TRUE(file.contains("(L\xE4nge ) Tj\n/FU 12 Tf\n<")) << file.constData();
        EXPECT_FALSE(file.contains("/Differences"));
        EXPECT_FALSE(file.contains("?) Tj"));
        for (const char* key : {"/Subtype /Type0", "/Encoding /Identity-H", "/Subtype /CIDFontType2", "/CIDToGIDMap",
                                "/ToUnicode", "/FontFile2", "/W ["})
            EXPECT_TRUE(file.contains(key)) << key;
        // Text of Windows-1252 alone writes the same file as before, with the
        // switch on or off.
        PdfDocument plain(false, false);
        plain.AddPage().TextOut(10, 10, QString::fromUtf8("Länge 3"));
        plainFiles[on] = plain.SaveToBytes();
        EXPECT_FALSE(plainFiles[on].contains("/FU"));
    }
    EXPECT_EQ(plainFiles[0], plainFiles[1]);

    // A character the font has no glyph for prints as before.
    PdfDocument doc(false, false);
    doc.AddPage().TextOut(10, 10, QString::fromUtf8("x\uE000"));
    EXPECT_TRUE(doc.SaveToBytes().contains("(x?) Tj"));

    // Widths come from the Unicode font: Hebrew alef of DejaVu Sans is 1368
    // of 2048 units, measured like every other glyph.
    PdfDocument measured;
    PdfCanvas& m = measured.AddPage();
    m.SetFont("Arial", 1000);
    EXPECT_EQ(m.GlyphWidth(QChar(0x05D0)), 668);
    EXPECT_EQ(m.TextWidth(QString::fromUtf8("a\u05D0")), 556 + 668);

    // Without the font file the characters print as "?".
    const QString font = UnicodeFontFile();
    UnicodeFontFile() = "/nonexistent/font.ttf";
    PdfDocument missing(false, false);
    missing.AddPage().TextOut(10, 10, QString::fromUtf8("\u05D0"));
    const QByteArray missingFile = missing.SaveToBytes();
    UnicodeFontFile() = font;
    EXPECT_TRUE(missingFile.contains("(?) Tj"));
    EXPECT_FALSE(missingFile.contains("/FU"));
}

TEST(PdfWriter, GermanHebrewAndArabicLinesRenderReadBackAndCheckClean)
{
    SKIP_WITHOUT_TOOL("qpdf");
    SKIP_WITHOUT_TOOL("pdffonts");
    SKIP_WITHOUT_TOOL("pdftotext");
    SKIP_WITHOUT_TOOL("pdftoppm");
    RightToLeftOff restore;
    RightToLeftText() = true;
    testsupport::TempHome home;
    const QString lines[] = {QString::fromUtf8("Länge Breite Stück"), QString::fromUtf8("שלום עולם"),
                             QString::fromUtf8("مرحبا بالعالم")};
    PdfDocument doc(false, true);
    PdfCanvas& c = doc.AddPage();
    c.SetFont("Arial", 40);
    for (int i = 0; i < 3; ++i) {
        QString line = lines[i];
        ReorderRightToLeft(line);
        c.TextOut(100, 1500 - 100 * i, line);
    }
    // Each line alone on a page of its own, for the picture of each.
    for (const QString& text : lines) {
        QString line = text;
        ReorderRightToLeft(line);
        PdfCanvas& page = doc.AddPage(600, 100);
        page.SetFont("Arial", 40);
        page.TextOut(20, 40, line);
    }
    const QString file = home.file("sprachen.pdf");
    ASSERT_TRUE(doc.SaveToFile(file));
    EXPECT_EQ(testsupport::runTool("qpdf", {"--check", file}).exitCode, 0);

    // name type encoding emb sub uni: the subset is embedded with its map.
    const QString fonts = testsupport::runTool("pdffonts", {file}).output;
    EXPECT_TRUE(QRegularExpression("[A-Z]{6}\\+DejaVuSans\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes")
                    .match(fonts)
                    .hasMatch())
        << qPrintable(fonts);

    const QString text = testsupport::runTool("pdftotext", {"-f", "1", "-l", "1", file, "-"}).output;
    for (const QString& line : lines)
        EXPECT_TRUE(text.contains(line)) << qPrintable(text);

    // Every line draws ink: its glyphs are in the file.
    for (int page = 2; page <= 4; ++page) {
        const QString png = home.file(QString("line%1").arg(page));
        testsupport::runTool("pdftoppm", {"-r", "72", "-png", "-singlefile", "-f", QString::number(page), "-l",
                                          QString::number(page), file, png});
        QImage picture(png + ".png");
        ASSERT_FALSE(picture.isNull());
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                dark += qGray(picture.pixel(x, y)) < 128;
        EXPECT_GT(dark, 150) << page;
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

// A picture large enough to be compressed in many pieces (a plan: board,
// parts, hatching, text) gives the same file on one thread and on several,
// and reads back as drawn.
TEST(PdfWriter, PicturesGiveTheSameFileOnOneThreadAndOnSeveral)
{
    // A plan of a few colours (written as numbers into its colours) and one
    // of hundreds (coloured fills under antialiased text: written as RGB).
    struct Case {
        int fills;
        const char* colour;
    };
    for (const Case& c : {Case{1, "index"}, Case{40, "rgb"}}) {
        SCOPED_TRACE(c.colour);
        QImage plan(1500, 1100, QImage::Format_RGB32);
        plan.fill(Qt::white);
        {
            QPainter p(&plan);
            p.setPen(Qt::black);
            for (int i = 0; i < 40; ++i) {
                p.setBrush(c.fills == 1 ? QColor(Qt::white) : QColor::fromHsv((i * 37) % 360, 60, 230));
                p.drawRect(20 + (i % 8) * 180, 20 + (i / 8) * 210, 170 - i % 5 * 7, 200 - i % 3 * 11);
                p.drawText(40 + (i % 8) * 180, 60 + (i / 8) * 210, QString("Teil %1  %2 x %3").arg(i).arg(500 + i).arg(300 + i));
            }
            p.setPen(QColor(180, 0, 0));
            for (int x = 0; x < 1500; x += 9)
                p.drawLine(x, 1060, x + 40, 1100);
        }
        auto file = [&](int threads, bool ownPixels = false) {
            SetPictureCompressionThreads(threads);
            PdfDocument doc(false, true);
            doc.SetInfoDate("CreationDate", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
            if (ownPixels)
                doc.AddPicture("Plan", std::make_shared<const PdfPicture>(EncodePicture(plan.copy())));
            else
                doc.AddImage("Plan", plan);
            doc.AddPage().DrawImage("Plan", 10, 10, 1170, 858);
            QString error;
            const QByteArray bytes = doc.SaveToBytes(&error);
            EXPECT_FALSE(bytes.isEmpty()) << qPrintable(error);
            return bytes;
        };
        const QByteArray one = file(1);
        const QByteArray several = file(5);
        // A picture no one else holds is made ready in its own pixels (its
        // colours numbered in place, or packed to RGB after the 257th colour
        // turned up): the same file. The picture AddImage was given is
        // compared below, so it must not have been touched.
        const QByteArray inPlace = file(1, true);
        SetPictureCompressionThreads(0);
        EXPECT_TRUE(one == several);
        EXPECT_TRUE(one == inPlace);
        // The data is one zlib stream whose checksum holds: zlib's reader
        // refuses it otherwise (qUncompress wants the size in front).
        const PdfPicture made = EncodePicture(plan);
        const qsizetype rawSize = qsizetype(plan.width()) * plan.height() * (made.palette.isEmpty() ? 3 : 1);
        QByteArray stream(4, '\0');
        for (int i = 0; i < 4; ++i)
            stream[i] = char((rawSize >> (24 - 8 * i)) & 0xff);
        stream.append(made.data.data(), qsizetype(made.data.size()));
        EXPECT_EQ(qUncompress(stream).size(), rawSize);
        stream[stream.size() - 1] = char(stream[stream.size() - 1] ^ 1);
        EXPECT_TRUE(qUncompress(stream).isEmpty());

        if (QStandardPaths::findExecutable("pdfimages").isEmpty())
            GTEST_SKIP() << "pdfimages missing: the picture is not read back";
        testsupport::TempHome home;
        ASSERT_TRUE(home.writeFile("plan.pdf", several));
        const auto check = testsupport::runTool("qpdf", {"--check", home.file("plan.pdf")});
        EXPECT_EQ(check.exitCode, 0) << qPrintable(check.output);
        // page num type width height color ...
        const QStringList list = testsupport::runTool("pdfimages", {"-list", home.file("plan.pdf")}).output.split('\n');
        ASSERT_GE(list.size(), 3);
        EXPECT_EQ(list[2].simplified().split(' ').value(5), c.colour) << qPrintable(list.join('\n'));
        testsupport::runTool("pdfimages", {"-png", home.file("plan.pdf"), home.file("bild")});
        const QImage back(home.file("bild-000.png"));
        ASSERT_FALSE(back.isNull());
        EXPECT_TRUE(back.convertToFormat(QImage::Format_RGB32) == plan);
    }
}

TEST(PdfWriter, FilesWrittenAsTheyAreMadeAndAFullDiskKeepsTheOldOnes)
{
    // A document of pictures of many colours: far more than the small disk holds.
    PdfDocument doc(false, true);
    doc.SetInfoDate("CreationDate", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    for (int i = 0; i < 3; ++i) {
        QImage picture(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 7 + i) & 255, (y * 13) & 255, (x * y + i * 50) & 255));
        const QString name = QString("Bild%1").arg(i);
        doc.AddImage(name, picture);
        doc.AddPage().DrawImage(name, 10, 10, 800, 600);
        doc.Canvas()->TextOut(100, 1500, QString("Seite %1").arg(i + 1));
    }
    const QByteArray bytes = doc.SaveToBytes();
    ASSERT_GT(bytes.size(), 300 * 1024);

    testsupport::TempHome home;
    QString error;
    ASSERT_TRUE(doc.SaveToFile(home.file("plan.pdf"), &error)) << qPrintable(error);
    EXPECT_TRUE(home.readFile("plan.pdf") == bytes);
    ASSERT_TRUE(platform::mergePdfFiles({home.file("plan.pdf"), home.file("plan.pdf")}, home.file("beide.pdf"), &error))
        << qPrintable(error);
    const auto check = testsupport::runTool("qpdf", {"--check", home.file("beide.pdf")});
    EXPECT_EQ(check.exitCode, 0) << qPrintable(check.output);
    EXPECT_TRUE(check.output.contains("No syntax or stream encoding errors")) << qPrintable(check.output);

    testsupport::SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    ASSERT_TRUE(atomicfile::writeBytes(disk.file("plan.pdf"), "alt"));
    ASSERT_TRUE(atomicfile::writeBytes(disk.file("beide.pdf"), "alt beide"));
    EXPECT_FALSE(doc.SaveToFile(disk.file("plan.pdf"), &error));
    EXPECT_TRUE(error.contains("Kein Speicherplatz")) << qPrintable(error);
    EXPECT_FALSE(platform::mergePdfFiles({home.file("plan.pdf")}, disk.file("beide.pdf"), &error));
    EXPECT_TRUE(error.contains("Kein Speicherplatz")) << qPrintable(error);
    // The old files as they were, no temporary left behind.
    QFile old(disk.file("plan.pdf"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("alt"));
    QFile oldBoth(disk.file("beide.pdf"));
    ASSERT_TRUE(oldBoth.open(QIODevice::ReadOnly));
    EXPECT_EQ(oldBoth.readAll(), QByteArray("alt beide"));
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << qPrintable(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).join(' '));
}

namespace {

// A JPEG of some detail, as a scanned logo is.
QByteArray detailedJpeg(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x ^ y) % 256));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "JPG", 90));
    return jpeg;
}

} // namespace

// A JPEG is read through to its end before it is taken: one cut short at
// any byte, one with a stretch of damage and data that is no JPEG at all
// are refused with a reason; a whole one gives its size.
TEST(PdfWriter, AJpegCutShortOrDamagedIsToldNeverTaken)
{
    const QByteArray jpeg = detailedJpeg(160, 90);
    int width = 0, height = 0;
    QString error;
    ASSERT_TRUE(ReadJpegSize(jpeg, &width, &height, &error)) << error.toStdString();
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 90);
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    for (qsizetype cut = 1; cut < jpeg.size(); ++cut) {
        error.clear();
        ASSERT_FALSE(ReadJpegSize(jpeg.left(cut), nullptr, nullptr, &error)) << cut;
        ASSERT_TRUE(error.startsWith(QStringLiteral("Kein lesbares JPEG-Bild: "))) << cut << error.toStdString();
        if (cut > scan + 20) {
            ASSERT_EQ(error, QStringLiteral("Kein lesbares JPEG-Bild: die Datei endet vor dem Ende des Bildes, sie ist "
                                            "unvollständig"))
                << cut;
        }
    }
    QByteArray marker = jpeg;
    marker.insert((scan + jpeg.size()) / 2, "\xFF\xD9");
    QByteArray noHeight = jpeg;
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    noHeight[frame + 5] = 0;
    noHeight[frame + 6] = 0;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(20, 10, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    for (const QByteArray& damaged : {marker, noHeight, png, QByteArray("kein Bild")}) {
        error.clear();
        EXPECT_FALSE(ReadJpegSize(damaged, nullptr, nullptr, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Kein lesbares JPEG-Bild: "))) << error.toStdString();
    }
}
