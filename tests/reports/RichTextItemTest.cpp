// Rich text on report pages: the walk over the laid-out text, fonts, the
// underline, table rows, pictures, the scale of the layout and the height.

#include "reports/RichTextItem.h"

#include "platform/Codepage.h"
#include "platform/PdfFontWidths.h"
#include "platform/PdfWriter.h"
#include "platform/RichText.h"

#include "../support/OutsideTools.h"
#include "../support/TestSupport.h"

#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Wraps a body in an RTF header with three faces (f0 Arial, f1 Verdana, f2 Times New Roman) and a
// colour table whose entry 1 is pure blue. It starts at f0 and fs20 (RTF half-points, so 10 pt),
// which lets bodies switch face with \f1 or \f2 and colour with \cf1.
QString rtfBody(const QString& body)
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil Verdana;}"
           "{\\f2\\fnil Times New Roman;}}{\\colortbl ;\\red0\\green0\\blue255;}\\pard\\f0\\fs20 " +
           body + "}";
}

// Each test gets a fresh report that records its layout, one 300-unit detail band at the top, and
// the document `label`. Items made by makeText read `label` through their handler, so reading new
// RTF into `label` changes what an existing item prints and measures.
class RichTextItem : public ::testing::Test {
protected:
    testsupport::ProgramHome home;
    TPReport report;
    TPRPage page;
    TPRLayoutPanel* band = new TPRLayoutPanel(&page);
    QTextDocument label;
    TPRRicheditText* text = nullptr;

    RichTextItem()
    {
        report.FileName = home.file("rich.pdf");
        report.RecordLayout = true;
        band->BandType = btDetail;
        band->SetAlign(alTop);
        band->SetHeight(300);
        label.setDefaultFont(QFont("Arial", 10));
    }

    // Resets the rich text DPI after every test, so the 120 set in the scale test does not carry
    // into a later test that expects RichTextScale() of 1.5.
    ~RichTextItem() override { SetRichTextDpi(0); }

    // Parses the RTF into `label` before creating the item, places the item at 20,10 with size 600
    // x 280, and keeps it in `text`. The handler hands out `label`'s address on every request, so
    // `label` must outlive each print.
    TPRRicheditText* makeText(const QString& rtf)
    {
        rtf::Read(rtf, &label);
        text = new TPRRicheditText(band);
        text->SetBounds(20, 10, 600, 280);
        text->OnGetRichEdit = [this](TPRRicheditText*, const QTextDocument*& doc) { doc = &label; };
        return text;
    }

    // Only page 0 is searched; every test here prints a single page.
    QList<platform::PdfCanvasRecord> records(const QString& op) const
    {
        QList<platform::PdfCanvasRecord> out;
        for (const auto& r : report.RecordedPages.value(0))
            if (r.Op == op)
                out << r;
        return out;
    }

    // Skips the "__" records: an underlined character is drawn twice, once as "__" and once as
    // itself at the same position (see the font test), so this yields the plain text.
    QString printedText() const
    {
        QString s;
        for (const auto& r : records("text"))
            if (r.Text != "__")
                s += r.Text;
        return s;
    }
};

} // namespace

TEST_F(RichTextItem, TheWalkGivesAttributesAndCharactersInOrder)
{
    TRichEditUtil util;
    util.LoadRtf(rtfBody("Ab \\b\\ul Fett\\b0\\ulnone  \\cf1 x\\par\\par \\par"), QFont("Arial", 10));
    // Drops the trailing empty paragraphs, which is why exactly one CR follows the "x" below.
    util.TrimEnd();
    util.SetWidth(400);
    QStringList events;
    QString chars;
    // Range 0 to -1 covers the whole text; the first callback gets attribute changes and the
    // second gets character codes, interleaved in text order.
    util.WalkRichText(
        0, -1,
        [&](const QString& name, const QVariant& value) { events << name + "=" + value.toString(); },
        [&](int ch) {
            chars += QChar(char16_t(ch));
            events << QString("'%1'").arg(ch == 13 ? QString("CR") : QString(QChar(char16_t(ch))));
        });
    EXPECT_EQ(chars, "Ab Fett x\r");
    // Each attribute change arrives before the first character it applies to. The blue of colour
    // entry 1 is reported as 16711680, that is 255 * 65536, with blue in the high byte.
    const QStringList expected = {
        "FontName=Arial", "FontSize=10", "'A'", "'b'", "' '", "Bold=1", "Underline=1", "UnderlineType=1",
        "'F'", "'e'", "'t'", "'t'", "Bold=0", "Underline=0", "UnderlineType=0", "' '", "TextColor=16711680",
        "'x'"};
    EXPECT_EQ(events.mid(0, expected.size()), expected);
    EXPECT_EQ(events.last(), "'CR'");
    // The trailing line ends were trimmed: one line of text, then the end.
    EXPECT_EQ(util.TextHeight(0, 999999), util.PosFromChar(999999).y() + 1);
    EXPECT_GT(util.TextHeight(0, 999999), 10);
}

TEST_F(RichTextItem, PrintsEachCharacterInItsPdfFont)
{
    makeText(rtfBody("Normal \\b\\ul Fett\\b0\\ulnone  \\f1 Vera \\f2\\i Zeit\\par"));
    ASSERT_TRUE(PrintPages(report, {&page}));
    EXPECT_EQ(printedText(), "Normal Fett Vera Zeit");
    QMap<QString, QString> fontOf;
    QString underlined;
    const auto texts = records("text");
    for (int i = 0; i < texts.size(); ++i) {
        if (texts[i].Text == "__") {
            ASSERT_LT(i + 1, texts.size());
            underlined += texts[i + 1].Text;
            EXPECT_EQ(texts[i].Args, texts[i + 1].Args) << "the underline stands on the character";
            continue;
        }
        // Every first letter checked below ("N", "F", "V", "Z") occurs once, so each entry holds a
        // single font name.
        fontOf[texts[i].Text] += texts[i].Font + " ";
    }
    EXPECT_EQ(underlined, "Fett");
    EXPECT_EQ(fontOf["N"], "Arial ");
    EXPECT_EQ(fontOf["F"], "Arial-Bold ");
    // Verdana (\f1) is printed in the sans-serif standard font.
    EXPECT_EQ(fontOf["V"], "Arial ") << "a sans-serif face";
    EXPECT_EQ(fontOf["Z"], "Times-Italic ");
    EXPECT_DOUBLE_EQ(texts.first().Size, 20);

    // The characters follow one another from the left of the box.
    double previous = -1;
    for (const auto& r : texts.mid(0, 6)) {
        EXPECT_GT(r.Args[0], previous);
        previous = r.Args[0];
    }
    // 32 + 20 + 1 = 53, the x where the first character starts.
    EXPECT_NEAR(texts.first().Args[0], 32 + 20 + 1, 2);   // page margin + box left + border
}

// Every letter stands where the PDF font it is set in puts it after the
// letter before: the face a text names prints in the standard font of its
// kind, and the layout places the letters by that font's widths, whatever
// fonts the machine has.
TEST_F(RichTextItem, LettersArePlacedByTheWidthsOfTheFontThePdfNames)
{
    struct Case {
        const char* face;
        const char* printed;   // the report font name
        const char* style;     // RTF switches
    };
    const QList<Case> cases = {
        {"Sans Serif", "Arial", ""},        {"MS Sans Serif", "Arial", ""},   {"DejaVu Sans", "Arial-Bold", "\\b "},
        {"Arial", "Arial-Italic", "\\i "},  {"Serif", "Times-Roman", ""},    {"Liberation Serif", "Times-Bold", "\\b "},
        {"Monospace", "FixedWidth", ""},    {"Courier New", "FixedWidth", ""}, {"Gibt es nicht", "FixedWidth", ""},
        {"Script BT", "Script", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        TPReport report;
        report.FileName = home.file("faces.pdf");
        report.RecordLayout = true;
        TPRPage page;
        auto* band = new TPRLayoutPanel(&page);
        band->BandType = btDetail;
        band->SetAlign(alTop);
        band->SetHeight(300);
        QTextDocument doc;
        // fs16 text of four words: 8 + 1 + 7 + 1 + 7 + 1 + 4 = 29 single-character text records,
        // which the count below expects.
        rtf::Read(QString("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil %1;}}\\pard\\f0\\fs16 %2"
                          "R\\'fcckwand \\'fcberma\\'df Wilhelm illi\\par}")
                      .arg(c.face, c.style),
                  &doc);
        auto* item = new TPRRicheditText(band);
        item->SetBounds(20, 10, 900, 280);
        item->OnGetRichEdit = [&doc](TPRRicheditText*, const QTextDocument*& d) { d = &doc; };
        ASSERT_TRUE(PrintPages(report, {&page}));
        QList<platform::PdfCanvasRecord> texts;
        for (const auto& r : report.RecordedPages.value(0))
            if (r.Op == "text")
                texts << r;
        ASSERT_EQ(texts.size(), 29);
        // Looks up the standard font's width table, in thousandths of the size, by the record's
        // font name, indexes it by the character's code in the ANSI code page, and scales it by
        // the record's size. It returns -1 when no table is found, which the ASSERT_GT below
        // rejects.
        const auto advance = [](const platform::PdfCanvasRecord& r) {
            const short* widths = platform::StandardFontWidths(platform::StandardFontName(r.Font).toLatin1().constData());
            return widths ? widths[uchar(codepage::toAnsi(r.Text).at(0))] * r.Size / 1000 : -1.0;
        };
        double wordEnd = 0;
        for (int i = 0; i < texts.size(); ++i) {
            const platform::PdfCanvasRecord& r = texts[i];
            EXPECT_EQ(r.Font.toStdString(), c.printed);
            EXPECT_EQ(r.Args[1], texts[0].Args[1]) << "one line";
            ASSERT_GT(advance(r), 0);
            if (r.Text == " ")
                continue;
            if (i > 0 && texts[i - 1].Text != " ") {
                // Within a word: right after the letter before, by its width.
                EXPECT_NEAR(r.Args[0] - texts[i - 1].Args[0], advance(texts[i - 1]), 0.001)
                    << texts[i - 1].Text.toStdString() << r.Text.toStdString();
            } else if (i > 0) {
                // A word after a blank: a blank's width (to the layout's
                // rounding) after the word before ends.
                const double blank = advance(texts[i - 1]);
                // Across a blank the layout rounds, so only 10 % of the blank's width is allowed,
                // while letters within a word must match to 0.001.
                EXPECT_NEAR(r.Args[0] - wordEnd, blank, 0.1 * blank) << r.Text.toStdString();
            }
            wordEnd = r.Args[0] + advance(r);
        }
    }
}

TEST_F(RichTextItem, ATableRowIsAFrameWithALinePerInnerBoundary)
{
    // \cellx1500 and \cellx3000 are the right boundaries of the two cells in twips, with
    // \trgaph100 as the half gap and \li100 as the paragraph indent.
    makeText(rtfBody("vor\\par\\trowd\\trgaph100\\cellx1500\\cellx3000\\pard\\intbl\\li100 a\\cell b\\cell\\row"
                     "\\pard nach\\par"));
    ASSERT_TRUE(PrintPages(report, {&page}));
    EXPECT_EQ(printedText(), "vorabnach");
    const auto lines = records("line");
    ASSERT_EQ(lines.size(), 5);   // four sides and the one inner boundary
    // The expected positions divide twips by 15 to get pixels and scale by RichTextScale(). For
    // the left side: 100 / 15 rounds to 7, plus 3 makes 10 pixels, times 1.5 is 15, plus 53 gives
    // 68.
    const double s = RichTextScale();
    const double inner = 32 + 20 + 1;
    // Left side at the indent + 3 pixels, the inner line at the first boundary.
    EXPECT_NEAR(lines[2].Args[0], (std::lround(100 / 15.0) + 3) * s + inner, 1.6);
    // Inner line: (93 + 7 + 3) * 1.5 + 53 = 207.5. Right end, from Args[2] of the top line: (193 +
    // 7 + 3) * 1.5 + 53 = 357.5.
    EXPECT_NEAR(lines[4].Args[0], (std::lround(1400 / 15.0) + std::lround(100 / 15.0) + 3) * s + inner, 1.6);
    EXPECT_NEAR(lines[0].Args[2], (std::lround(2900 / 15.0) + std::lround(100 / 15.0) + 3) * s + inner, 1.6);
    for (const auto& l : lines)
        EXPECT_DOUBLE_EQ(l.Args[4], 0.1);
    // The row lies between the lines before and after it.
    const auto texts = records("text");
    const double top = lines[0].Args[1];
    const double bottom = lines[1].Args[1];
    EXPECT_GT(top, bottom);
    // Text records are single characters in order: "v", "o", "r", "a", "b", "n"..., so index 3 is
    // "a" and index 5 is "n".
    EXPECT_GT(texts[0].Args[1], top);      // "v" above the row (PDF y grows upwards)
    EXPECT_LT(texts[3].Args[1], top);      // "a" inside it
    EXPECT_GT(texts[3].Args[1], bottom);
    EXPECT_LT(texts[5].Args[1], bottom);   // "n" below it
}

TEST_F(RichTextItem, PicturesPrintAsImages)
{
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QTextDocument source;
    QTextCursor c(&source);
    c.insertText("Bild ");
    source.addResource(QTextDocument::ImageResource, QUrl("p"), picture);
    QTextImageFormat f;
    f.setName("p");
    f.setWidth(30);
    f.setHeight(20);
    c.insertImage(f);
    c.insertText(" da");
    makeText(rtf::Write(&source));
    ASSERT_TRUE(PrintPages(report, {&page}));
    // The picture is not a text record, so only the two blanks that surround it remain.
    EXPECT_EQ(printedText(), "Bild  da");
    const auto images = records("image");
    ASSERT_EQ(images.size(), 1);
    // About the picture's size: 30 x 20 pixels, 2 % more, in layout units.
    EXPECT_NEAR(images[0].Args[2], 30 * 1.02 * 1.5, 6);
    EXPECT_NEAR(images[0].Args[3], 20 * 1.02 * 1.5, 12);
}

TEST_F(RichTextItem, TheScaleFollowsTheScreenAndTheLayoutAgrees)
{
    EXPECT_DOUBLE_EQ(RichTextScale(), 1.5);
    makeText(rtfBody("Eine Zeile mit Text\\par"));
    ASSERT_TRUE(PrintPages(report, {&page}));
    const auto at96 = records("text");

    // The expected scales, 1.5 at the start and 1.2 here, equal 144 divided by 96 and by 120.
    SetRichTextDpi(120);
    TPReport second;
    second.FileName = home.file("rich120.pdf");
    second.RecordLayout = true;
    TPRPage page120;
    auto* band120 = new TPRLayoutPanel(&page120);
    band120->SetAlign(alTop);
    band120->SetHeight(300);
    auto* text120 = new TPRRicheditText(band120);
    EXPECT_DOUBLE_EQ(RichTextScale(), 1.2);
    text120->SetBounds(20, 10, 600, 280);
    // Reuses `label`, which still holds the text from makeText, so both prints lay out the same
    // RTF.
    text120->OnGetRichEdit = [this](TPRRicheditText*, const QTextDocument*& doc) { doc = &label; };
    ASSERT_TRUE(PrintPages(second, {&page120}));
    QList<platform::PdfCanvasRecord> at120;
    for (const auto& r : second.RecordedPages.value(0))
        if (r.Op == "text")
            at120 << r;
    ASSERT_EQ(at120.size(), at96.size());
    // The same text lands at nearly the same places on the page.
    for (int i = 0; i < at96.size(); ++i) {
        EXPECT_NEAR(at120[i].Args[0], at96[i].Args[0], 4) << i;
        EXPECT_NEAR(at120[i].Args[1], at96[i].Args[1], 4) << i;
    }
}

TEST_F(RichTextItem, HeightOfAStretchingTextIgnoresTrailingEmptyLines)
{
    makeText(rtfBody("eins\\par zwei\\par"));
    text->SetAutoStretch(true);
    // The string argument is empty; the height comes from the document the handler returns.
    const int twoLines = text->GetStretchHeight({});
    // Reading into `label` changes the item made above without creating a new one; blank,
    // space-only and tab-only trailing paragraphs add no height.
    rtf::Read(rtfBody("eins\\par zwei\\par \\par   \\par\\tab\\par"), &label);
    EXPECT_EQ(text->GetStretchHeight({}), twoLines);
    rtf::Read(rtfBody("eins\\par"), &label);
    const int oneLine = text->GetStretchHeight({});
    EXPECT_LT(oneLine, twoLines);
    // r.Top + height in layout units + 5 + bottom border + 1.
    EXPECT_GT(oneLine, 1 + 10 * 1.5 + 5 + 1 + 1);
    text->SetAutoStretch(false);
    // A text that does not stretch reports its designed height of 280.
    EXPECT_EQ(text->GetStretchHeight({}), 280);

    // Without a handler there is nothing to measure: the designed height.
    text->OnGetRichEdit = nullptr;
    text->SetAutoStretch(true);
    EXPECT_EQ(text->GetStretchHeight({}), 280);
}

TEST_F(RichTextItem, TheFilledTextReplacesTheDesignedOneInThePdf)
{
    SKIP_WITHOUT_TOOL("pdftotext");
    makeText(rtfBody("Kunde: <K>\\par"));
    // Supplies the RTF at print time, so the PDF must show "Meier" and not the designed "<K>".
    text->OnGetRichEditText = [](TPRRicheditText*, QString& rtfText) {
        rtfText = rtfBody("Kunde: Meier\\par");
    };
    // Turns recording off so a real PDF is written for pdftotext to read; "-" makes the tool write
    // the text to standard output.
    report.RecordLayout = false;
    ASSERT_TRUE(PrintPages(report, {&page}));
    const auto result = testsupport::runTool("pdftotext", {report.FileName, "-"});
    ASSERT_EQ(result.exitCode, 0) << qPrintable(result.output);
    EXPECT_TRUE(result.output.contains("Kunde: Meier")) << qPrintable(result.output);
}
