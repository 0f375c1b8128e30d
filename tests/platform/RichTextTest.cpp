// RTF reading and writing: what label files and the editor hold comes in
// whole, what we write reads back the same, placeholders stay in one run.

#include "platform/RichText.h"

#include "platform/Codepage.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// A label text as a stored label layout holds it: two fonts, a colour
// table, bold and underline, an umlaut as \'e4 and one as a raw 1252 byte,
// tab stops and a line of its own size.
const char* const LabelRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\froman\\fprq2\\fcharset0 Times New Roman;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
    "{\\*\\generator Msftedit 5.41.15.1507;}\\viewkind4\\uc1\\pard\\tx1134\\tx2835\\lang1031\\f0\\fs20 "
    "Kunde: <K:3>\\tab\\b <1>\\b0\\par\r\n"
    "\\ul\\cf1 Ma\\'dfe\\ulnone\\cf0 : <5\\\\Z> x <6>\\par\r\n"
    "\\pard\\qc\\f1\\fs28 K\xe4se\\par\r\n"
    "}\r\n";

// Builds a document on the heap that the caller owns; the test bodies wrap it in unique_ptr. A
// failed read is only recorded, so the document still comes back and the checks that follow report
// what was read.
QTextDocument* read(const QString& rtf)
{
    auto* doc = new QTextDocument;
    // The default font is set before reading, so text with no explicit font or size has a known
    // Arial 10 pt to be compared against.
    doc->setDefaultFont(QFont("Arial", 10));
    EXPECT_TRUE(rtf::Read(rtf, doc));
    return doc;
}

// QTextCursor::charFormat gives the format of the character before the cursor, so placing the
// cursor at position + 1 reads the character at position; for example, formatAt(doc, 0) reads the
// first letter.
QTextCharFormat formatAt(QTextDocument* doc, int position)
{
    QTextCursor c(doc);
    c.setPosition(position + 1);
    return c.charFormat();
}

// One odd pixel at (1, 2) in a 6 by 4 white image shows whether a decoder keeps the row order:
// flipped, it would land on row 4 - 1 - 2 = 1.
QImage testImage()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(1, 2, qRgb(200, 10, 30));
    return image;
}

// A device independent bitmap (header, no colour table, 24-bit bottom-up rows).
QByteArray dibOf(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // Each bitmap row is padded to a multiple of four bytes: width 6 gives 18 bytes, (18 + 3) & ~3
    // = 20.
    const int stride = (image.width() * 3 + 3) & ~3;
    // A 40-byte header: size, width, height, planes 1 and 24 bits per pixel at offsets 0, 4, 8, 12
    // and 14. The untouched fields stay zero, so there is no compression and no colour table; the
    // total here is 40 + 4 * 20 = 120 bytes.
    QByteArray dib(40, '\0');
    auto* p = reinterpret_cast<uchar*>(dib.data());
    qToLittleEndian<quint32>(40, p);
    qToLittleEndian<qint32>(image.width(), p + 4);
    qToLittleEndian<qint32>(image.height(), p + 8);
    qToLittleEndian<quint16>(1, p + 12);
    qToLittleEndian<quint16>(24, p + 14);
    // A positive height means bottom-up rows, so the last image row is written first.
    for (int y = image.height() - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = rgb.pixel(x, y);
            // Pixels are stored blue, green, red within each three-byte group.
            row[x * 3] = char(qBlue(px));
            row[x * 3 + 1] = char(qGreen(px));
            row[x * 3 + 2] = char(qRed(px));
        }
        dib += row;
    }
    return dib;
}

} // namespace

TEST(RichText, ReadsALabelTextWithItsFontsColoursAndTabs)
{
    // The stored bytes are turned into a QString first, so the raw \xe4 byte reaches Read as a
    // letter.
    std::unique_ptr<QTextDocument> doc(read(codepage::fromAnsi(LabelRtf)));
    EXPECT_EQ(doc->toPlainText(), QString::fromUtf8("Kunde: <K:3>\t<1>\nMaße: <5\\Z> x <6>\nKäse"));
    ASSERT_EQ(doc->blockCount(), 3);

    const QTextBlock first = doc->begin();
    // Tab stops in twips come back divided by 15, so 1134 becomes 75.6.
    const QList<double> tabs = rtf::AbsoluteTabs(first.blockFormat());
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_DOUBLE_EQ(tabs[0], 1134 / 15.0);
    EXPECT_DOUBLE_EQ(tabs[1], 2835 / 15.0);

    const QTextCharFormat plain = formatAt(doc.get(), 0);
    EXPECT_EQ(plain.fontFamilies().toStringList().value(0), "Arial");
    EXPECT_DOUBLE_EQ(plain.fontPointSize(), 10);
    EXPECT_FALSE(plain.font().bold());
    // "Kunde: <K:3>" takes positions 0 to 11 and the tab 12, so 13 is the "<" after \b.
    EXPECT_TRUE(formatAt(doc.get(), 13).font().bold());   // "<1>"

    const int second = first.next().position();
    const QTextCharFormat underlined = formatAt(doc.get(), second);
    EXPECT_TRUE(underlined.fontUnderline());
    EXPECT_EQ(underlined.foreground().color(), QColor(255, 0, 0));
    EXPECT_FALSE(formatAt(doc.get(), second + 5).fontUnderline());

    const QTextBlock third = first.next().next();
    // Only the horizontal bits are compared, because the alignment may also carry vertical flags.
    EXPECT_EQ(third.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat times = formatAt(doc.get(), third.position());
    EXPECT_EQ(times.fontFamilies().toStringList().value(0), "Times New Roman");
    // \fs28 counts half points, so 14 pt.
    EXPECT_DOUBLE_EQ(times.fontPointSize(), 14);

    // The same file as bytes: the raw 1252 byte is the same letter.
    QTextDocument fromBytes;
    // The byte overload must turn the raw 1252 byte into the same letter the converted string
    // held.
    EXPECT_TRUE(rtf::Read(QByteArray(LabelRtf), &fromBytes));
    EXPECT_EQ(fromBytes.toPlainText(), doc->toPlainText());
}

TEST(RichText, WritesWhatItReadsTheSameAgainAndKeepsPlaceholdersWhole)
{
    std::unique_ptr<QTextDocument> doc(read(codepage::fromAnsi(LabelRtf)));
    const QString written = rtf::Write(doc.get());
    EXPECT_TRUE(written.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0"));
    // Anything above 7 bits must come out as an escape, as the raw ä does in "K\'e4se".
    for (QChar c : written)
        EXPECT_LT(c.unicode(), 128) << "only 7-bit text";
    EXPECT_TRUE(written.contains("<K:3>"));
    EXPECT_TRUE(written.contains("<5\\\\Z>"));
    EXPECT_TRUE(written.contains("Ma\\'dfe"));
    EXPECT_TRUE(written.contains("K\\'e4se"));
    EXPECT_TRUE(written.contains("\\tx1134\\tx2835"));
    // The family word \froman is not kept; the font is written back as \fnil.
    EXPECT_TRUE(written.contains("{\\f1\\fnil\\fcharset0 Times New Roman;}"));
    EXPECT_TRUE(written.contains("\\red255\\green0\\blue0;"));
    EXPECT_TRUE(written.endsWith("\\par\r\n}\r\n"));

    std::unique_ptr<QTextDocument> again(read(written));
    EXPECT_EQ(again->toPlainText(), doc->toPlainText());
    // One round of writing reaches a fixed point: reading the output and writing again gives the
    // identical string.
    EXPECT_EQ(rtf::Write(again.get()), written);

    // Typed piece by piece in one format, the placeholder is one run.
    QTextDocument typed;
    typed.setDefaultFont(QFont("Arial", 10));
    QTextCursor c(&typed);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // The placeholder is typed in three inserts with the same bold format; Write must join them so
    // no control word splits "<K:3>".
    c.insertText("Nr ");
    c.insertText("<", bold);
    c.insertText("K", bold);
    c.insertText(":3>", bold);
    const QString out = rtf::Write(&typed);
    EXPECT_TRUE(out.contains("Nr \\b <K:3>\\par")) << out.toStdString();
    // The Arial 10 pt default is written as \f0\fs20, since sizes are in half points.
    EXPECT_TRUE(out.contains("\\f0\\fs20 Nr")) << out.toStdString();
}

TEST(RichText, EndsOfTextAndUnknownParts)
{
    struct Case {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1 abc}", "abc"},
        {"{\\rtf1 abc\\par }", "abc"},
        {"{\\rtf1 abc\\par\\par }", "abc\xe2\x80\xa9"},
        {"{\\rtf1 a{\\*\\unknown hidden}b{\\info{\\title t}}c}", "abc"},
        {"{\\rtf1\\uc1 \\u8364?\\u-4064?x}", "\xe2\x82\xac\xef\x80\xa0x"},
        {"{\\rtf1\\uc2 \\u252\\'fc\\'fcy}", "\xc3\xbcy"},
        {"{\\rtf1 a\\{b\\}c\\\\d\\line e\\~f}", "a{b}c\\d\xe2\x80\xa8" "e\xc2\xa0" "f"},
        {"{\\rtf1 {\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}Punkt\\par}", "Punkt"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        EXPECT_TRUE(rtf::Read(QString::fromLatin1(c.rtf), &doc));
        // toRawText is used because toPlainText would turn the separators into line feeds and the
        // no-break space into a space.
        EXPECT_EQ(doc.toRawText(), QString::fromUtf8(c.text)) << c.rtf;
        // Written and read again, the text stays.
        QTextDocument again;
        rtf::Read(rtf::Write(&doc), &again);
        EXPECT_EQ(again.toRawText(), doc.toRawText()) << c.rtf;
        EXPECT_EQ(rtf::Write(&again), rtf::Write(&doc)) << c.rtf;
    }

    QTextDocument bullets;
    rtf::Read(QString("{\\rtf1 {\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}Punkt\\par}"), &bullets);
    EXPECT_NE(bullets.begin().textList(), nullptr);

    QTextDocument plain;
    // Text that is not RTF makes Read return false, but it still lands in the document as plain
    // lines, with CRLF as one break.
    EXPECT_FALSE(rtf::Read(QString("kein RTF\r\nzweite Zeile"), &plain));
    EXPECT_EQ(plain.toPlainText(), "kein RTF\nzweite Zeile");
}

TEST(RichText, TableRowsKeepTheirCellBoundaries)
{
    const QString snippet =
        "{\\rtf1\\ansi\\ansicpg1252 {\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
        "\\trowd\\trgaph100\r\n"
        "\\cellx2300\\pard\\intbl\r\n\\cellx4600\\pard\\intbl\r\n\\cellx6900\\pard\\intbl\r\n"
        "\\li100\r\\row\r\n\n\\pard\r\n}";
    QTextDocument doc;
    doc.setDefaultFont(QFont("Arial", 10));
    QTextCursor cursor(&doc);
    cursor.insertText("vorher");
    cursor.insertBlock();
    // The snippet's bare \r and \n between control words must not add text or blocks.
    EXPECT_TRUE(rtf::Insert(snippet, cursor));
    ASSERT_EQ(doc.blockCount(), 3);
    const QTextBlockFormat row = doc.begin().next().blockFormat();
    EXPECT_TRUE(row.boolProperty(rtf::TableRowProperty));
    // Cell boundaries are kept in twips as a block property, and \li100 gives a margin of 100 /
    // 15.
    EXPECT_EQ(row.property(rtf::CellBoundariesProperty).value<QList<int>>(), (QList<int>{2300, 4600, 6900}));
    EXPECT_DOUBLE_EQ(row.leftMargin(), 100 / 15.0);
    // Three cells give two tab stops, one between each pair of cells.
    EXPECT_EQ(row.tabPositions().size(), 2);

    // Cells typed into the row are written as cells and read back.
    QTextCursor inRow(doc.begin().next());
    // Tabs typed into a row block are the cell separators that Write turns into \cell.
    inRow.insertText("a\tb\tc");
    const QString written = rtf::Write(&doc);
    EXPECT_TRUE(written.contains("\\trowd\\trgaph100\\cellx2300\\cellx4600\\cellx6900\r\n\\pard\\intbl\\li100"))
        << written.toStdString();
    EXPECT_TRUE(written.contains("a\\cell b\\cell c\\cell\\row")) << written.toStdString();
    QTextDocument again;
    rtf::Read(written, &again);
    EXPECT_EQ(again.toPlainText(), doc.toPlainText());
    EXPECT_TRUE(again.begin().next().blockFormat().boolProperty(rtf::TableRowProperty));
    // The block before the row must stay an ordinary paragraph.
    EXPECT_FALSE(again.begin().blockFormat().boolProperty(rtf::TableRowProperty));
    EXPECT_EQ(rtf::Write(&again).toStdString(), written.toStdString());
}

TEST(RichText, PicturesOfEveryKindTheLabelsHold)
{
    const QImage image = testImage();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray dib = dibOf(image);
    // A metafile that draws the bitmap with one StretchDIB record.
    QByteArray wmf(18, '\0');
    // Metafile header: type 1 and a header length of 9 16-bit words; the other header fields stay
    // zero.
    qToLittleEndian<quint16>(1, wmf.data());
    qToLittleEndian<quint16>(9, wmf.data() + 2);
    // The record holds 6 bytes of size and function, then 22 zero parameter bytes, then the
    // bitmap.
    QByteArray record(6 + 22, '\0');
    record += dib;
    // Record sizes count 16-bit words, so the record is padded to an even length; here 28 + 120 =
    // 148 bytes, a size of 74.
    if (record.size() % 2)
        record += '\0';
    qToLittleEndian<quint32>(quint32(record.size() / 2), record.data());
    qToLittleEndian<quint16>(0x0F43, record.data() + 4);
    wmf += record;
    wmf += QByteArray::fromHex("030000000000");

    struct Case {
        QString kind;
        QByteArray data;
    } cases[] = {{"\\pngblip", png}, {"\\dibitmap0", dib}, {"\\wmetafile8", wmf}};
    for (const Case& c : cases) {
        // Every picture kind is given as hex with \picw6\pich4 and goals of 900 by 600 twips; 900
        // / 15 = 60 and 600 / 15 = 40 are the expected display sizes.
        const QString text = QString("{\\rtf1 Bild {\\pict%1\\picw6\\pich4\\picwgoal900\\pichgoal600 %2}!\\par}")
                                 .arg(c.kind, QString::fromLatin1(c.data.toHex()));
        QTextDocument doc;
        EXPECT_TRUE(rtf::Read(text, &doc));
        // "Bild " fills positions 0 to 4, so the picture is the object character at 5.
        ASSERT_EQ(doc.characterAt(5), QChar::ObjectReplacementCharacter) << c.kind.toStdString();
        const QTextCharFormat f = formatAt(&doc, 5);
        ASSERT_TRUE(f.isImageFormat());
        EXPECT_DOUBLE_EQ(f.toImageFormat().width(), 60);
        EXPECT_DOUBLE_EQ(f.toImageFormat().height(), 40);
        const QImage loaded =
            doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())).value<QImage>();
        ASSERT_EQ(loaded.size(), image.size()) << c.kind.toStdString();
        // Only the RGB bits are compared, since the loaded image may carry alpha.
        EXPECT_EQ(loaded.pixel(1, 2) & 0xFFFFFF, qRgb(200, 10, 30) & 0xFFFFFF) << c.kind.toStdString();

        // Written as PNG, read back the same.
        const QString written = rtf::Write(&doc);
        // Whatever kind was read, it is written back as \pngblip with the same size words.
        EXPECT_TRUE(written.contains("{\\pict\\pngblip\\picw6\\pich4\\picwgoal900\\pichgoal600")) << c.kind.toStdString();
        QTextDocument again;
        rtf::Read(written, &again);
        EXPECT_EQ(again.toPlainText(), doc.toPlainText());
        EXPECT_EQ(rtf::Write(&again), written);
    }
}

TEST(RichText, LineSpacingRules)
{
    // Spacing values for rules 0 to 2 are not read back. In each written case, \sl is twelve times
    // the spacing column: 30 gives 360, 40 gives 480 and 24 gives 288, with rule 0 writing no \sl
    // at all.
    struct Case {
        rtf::LineSpacing in;
        int rule;
        int spacing;
        const char* rtf;
    } cases[] = {
        {{0, 0}, 0, 20, nullptr},
        {{1, 0}, 1, 30, "\\sl360\\slmult1"},
        {{2, 0}, 2, 40, "\\sl480\\slmult1"},
        {{5, 24}, 5, 24, "\\sl288\\slmult1"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        QTextCursor cursor(&doc);
        cursor.insertText("Zeile");
        QTextBlockFormat f = cursor.blockFormat();
        rtf::SetParagraphLineSpacing(f, c.in);
        cursor.setBlockFormat(f);
        const QString written = rtf::Write(&doc);
        if (c.rtf) {
            EXPECT_TRUE(written.contains(c.rtf)) << written.toStdString();
        } else {
            EXPECT_FALSE(written.contains("\\sl"));
        }
        QTextDocument again;
        rtf::Read(written, &again);
        const rtf::LineSpacing back = rtf::ParagraphLineSpacing(again.begin().blockFormat());
        EXPECT_EQ(back.Rule, c.rule);
        if (c.rule == 5) {
            EXPECT_EQ(back.Spacing, c.spacing);
        }
    }
}

TEST(RichText, ReadsWhatAWordProcessorWritesBack)
{
    // The kind of RTF a word processor saves after "In MSWord bearbeiten":
    // style sheet, document information, code-page switches, a table whose row
    // properties are repeated before its end, Unicode with fallbacks.
    const QString text = QString::fromLatin1(
        "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff0\\deff0\\stshfdbch0\\deflang1031"
        "{\\fonttbl{\\f0\\fbidi \\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}"
        "{\\f1\\fbidi \\fswiss\\fcharset0\\fprq2 Arial{\\*\\falt Helvetica};}}"
        "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green128\\blue0;}"
        "{\\stylesheet{\\ql \\li0\\ri0\\widctlpar\\wrapdefault\\fs24\\lang1031 \\snext0 Normal;}}"
        "{\\*\\rsidtbl \\rsid123456}{\\info{\\author Jemand}{\\creatim\\yr2024\\mo3\\dy5}}"
        "\\paperw11906\\paperh16838\\margl1134\\margr1134\\sectd \\ltrsect\\linex0"
        "\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\widctlpar\\wrapdefault\\faauto\\rin0\\lin0\\itap0 "
        "\\rtlch\\fcs1 \\af1\\afs20 \\ltrch\\fcs0 \\f1\\fs20\\lang1031\\langfe1031\\cf2\\insrsid123456 "
        "Gr\\u252\\'fcn {\\b\\insrsid123456 <K:3>}\\par "
        "\\trowd \\irow0\\irowband0\\ltrrow\\ts11\\trgaph108\\trleft-108\\trftsWidth1"
        "\\clvertalt\\clbrdrt\\brdrs\\brdrw10 \\cltxlrtb\\clftsWidth3\\clwWidth2000\\cellx1892"
        "\\clvertalt\\cltxlrtb\\clftsWidth3\\clwWidth2000\\cellx3892"
        "\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\widctlpar\\intbl\\wrapdefault\\aspalpha\\yts11 "
        "\\rtlch\\fcs1 \\af1 \\ltrch\\fcs0 \\f1\\fs20 eins\\cell zwei\\cell "
        "\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\widctlpar\\intbl\\wrapdefault "
        "{\\rtlch\\fcs1 \\af1 \\ltrch\\fcs0 \\insrsid123456 \\trowd \\irow0\\irowband0\\ltrrow\\ts11\\trgaph108\\trleft-108"
        "\\cellx1892\\cellx3892\\row }"
        "\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\widctlpar\\wrapdefault \\f0\\fs24 Ende\\par }");
    QTextDocument doc;
    doc.setDefaultFont(QFont("Arial", 10));
    ASSERT_TRUE(rtf::Read(text, &doc));
    EXPECT_EQ(doc.toRawText(), QString::fromUtf8("Grün <K:3>\u2029eins\tzwei\u2029Ende"));
    const QTextBlock row = doc.begin().next();
    EXPECT_TRUE(row.blockFormat().boolProperty(rtf::TableRowProperty));
    // The repeated \cellx words must not double the boundaries.
    EXPECT_EQ(row.blockFormat().property(rtf::CellBoundariesProperty).value<QList<int>>(), (QList<int>{1892, 3892}));
    QTextCursor c(&doc);
    // Position 1 reads the "G", which takes Arial from \f1 and green from \cf2, since colour table
    // entry 0 is empty.
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), "Arial");
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 128, 0));
    c.setPosition(row.next().position() + 1);
    // \plain then \f0\fs24 switch the last block to Times New Roman at 12 pt.
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), "Times New Roman");
    EXPECT_DOUBLE_EQ(c.charFormat().fontPointSize(), 12);

    // Written again, the placeholder is one run and the row keeps its cells.
    const QString written = rtf::Write(&doc);
    EXPECT_TRUE(written.contains("\\b <K:3>")) << written.toStdString();
    // The last cell's \cell is followed directly by \row, with no space.
    EXPECT_TRUE(written.contains("eins\\cell zwei\\cell\\row"));
    QTextDocument again;
    rtf::Read(written, &again);
    EXPECT_EQ(rtf::Write(&again), written);
}
