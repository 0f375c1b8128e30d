// Barcodes: every type the label definitions number encodes, and a scanner
// (zbarimg) reads back the text of each type it knows from a rendered image.

#include "platform/Barcode.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using platform::BarcodeSpec;
using platform::BarcodeType;

namespace {

// The symbol on a white margin, as a scanner wants it, read by zbarimg.
QString scan(const QImage& symbol, const testsupport::TempHome& home, const QString& name)
{
    // Pads the symbol with 40 white pixels on every side, so 80 are added to each dimension,
    // because the scanner needs a quiet zone around the bars to find them.
    QImage page(symbol.width() + 80, symbol.height() + 80, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.drawImage(40, 40, symbol);
    p.end();
    const QString path = home.file(name + QStringLiteral(".png"));
    // A page that cannot be saved returns a marker that no expected reading equals, so the case
    // fails instead of scanning an image left by an earlier pass.
    if (!page.save(path))
        return QStringLiteral("<nicht gespeichert>");
    QProcess z;
    // With --raw and -q, zbarimg prints only the decoded text. A timeout or a failed run leaves
    // the output empty, which then fails the comparison, and trimmed() drops the trailing line
    // break.
    z.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    z.waitForFinished(30000);
    return QString::fromUtf8(z.readAllStandardOutput()).trimmed();
}

struct ScanCase {
    BarcodeType type;
    const char* text;
    // Differs from text where the symbol carries more than was asked for: a check digit (Ean8
    // "1234567" reads "12345670"), start and stop characters (Codabar "123456" reads "A123456B"),
    // an expanded form (UpcE0 "123456" reads "0012345000065"), or an application identifier read
    // without its brackets.
    const char* read;   // what the scanner reports
};

} // namespace

TEST(Barcode, ScannerReadsEveryTypeItKnows)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg fehlt (Paket zbar-tools, scripts/install-deps installiert es)";
    testsupport::TempHome home;
    const ScanCase cases[] = {
        {BarcodeType::Interleaved2of5, "12345678", "12345678"},
        {BarcodeType::Code39, "QUORIX-12", "QUORIX-12"},
        {BarcodeType::Code39Extended, "AUFTRAG 7", "AUFTRAG 7"},
        {BarcodeType::Code128A, "DEMO0001", "DEMO0001"},
        {BarcodeType::Code128B, "demo-17", "demo-17"},
        {BarcodeType::Code128C, "12345678", "12345678"},
        {BarcodeType::Code93, "QUORIX93", "QUORIX93"},
        {BarcodeType::Code93Extended, "TEIL 5", "TEIL 5"},
        {BarcodeType::Codabar, "123456", "A123456B"},
        {BarcodeType::Ean8, "1234567", "12345670"},
        {BarcodeType::Ean13, "400638133393", "4006381333931"},
        {BarcodeType::UpcA, "03600029145", "0036000291452"},
        {BarcodeType::UpcE0, "123456", "0012345000065"},
        {BarcodeType::Ean128A, "[01]04012345678901", "0104012345678901"},
        {BarcodeType::Ean128C, "000123", "000123"},
    };
    // Every case is rendered four times, with and without the human-readable text and at module
    // widths 2 and 3, so 15 cases give 60 scanned images.
    for (const bool withText : {false, true}) {
        for (const double module : {2.0, 3.0}) {
            for (const ScanCase& c : cases) {
                const QString type = platform::BarcodeTypeName(c.type);
                SCOPED_TRACE(type.toStdString() + (withText ? " mit Text" : " ohne Text") + " Modul "
                             + std::to_string(int(module)));
                BarcodeSpec request;
                request.type = c.type;
                request.text = QString::fromUtf8(c.text);
                request.moduleWidth = module;
                request.height = 80;
                request.showText = withText;
                QString error;
                const QImage img = platform::RenderBarcode(request, &error);
                ASSERT_FALSE(img.isNull()) << error.toStdString();
                // The printed text must fit inside the requested height: even with showText set,
                // the image stays exactly 80 pixels tall.
                EXPECT_EQ(img.height(), 80);
                // The file is named after the type's number, so each pass overwrites the previous
                // image of the same type.
                const QString read = scan(img, home, QStringLiteral("code%1").arg(int(c.type)));
                EXPECT_EQ(read, QString::fromUtf8(c.read));
            }
        }
    }
}

TEST(Barcode, TypesWithoutAScannerStillEncode)
{
    // Types zbar cannot read: they encode and have the expected proportions.
    const ScanCase cases[] = {
        {BarcodeType::Industrial2of5, "123456", ""}, {BarcodeType::Matrix2of5, "123456", ""},
        {BarcodeType::Msi, "123456", ""},            {BarcodeType::PostNet, "12345", ""},
        {BarcodeType::UpcE1, "123456", ""},          {BarcodeType::UpcSupplement2, "12", ""},
        {BarcodeType::UpcSupplement5, "12345", ""},  {BarcodeType::Ean128B, "abc", ""},
    };
    // Only encode() is checked here. The height must equal the request, and a width over 20 at
    // module width 2 shows that more than ten modules were laid out.
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(platform::BarcodeTypeName(c.type).toStdString());
        platform::Barcode b;
        BarcodeSpec request;
        request.type = c.type;
        request.text = QString::fromUtf8(c.text);
        request.moduleWidth = 2;
        request.height = 40;
        QString error;
        ASSERT_TRUE(b.encode(request, &error)) << error.toStdString();
        EXPECT_DOUBLE_EQ(b.size().height(), 40);
        EXPECT_GT(b.size().width(), 20);
    }
}

TEST(Barcode, ModuleWidthRatioAndHeightShapeTheSymbol)
{
    BarcodeSpec request;
    request.type = BarcodeType::Code128A;
    request.text = QStringLiteral("DEMO0001");
    request.height = 40;
    platform::Barcode one, two;
    request.moduleWidth = 1;
    ASSERT_TRUE(one.encode(request));
    request.moduleWidth = 2;
    ASSERT_TRUE(two.encode(request));
    // The width scales exactly with the module width, so no fixed margin is added to the symbol's
    // size.
    EXPECT_DOUBLE_EQ(two.size().width(), 2 * one.size().width());
    EXPECT_DOUBLE_EQ(two.size().height(), 40);

    // Code 39: each character has three wide of its nine elements, so a
    // larger ratio makes it wider by three modules per character (and the
    // start and stop characters).
    request.type = BarcodeType::Code39;
    request.text = QStringLiteral("AB");
    request.moduleWidth = 1;
    platform::Barcode r2, r3;
    request.ratio = 2.0;
    ASSERT_TRUE(r2.encode(request));
    request.ratio = 3.0;
    ASSERT_TRUE(r3.encode(request));
    // Four characters (A, B, start and stop) each have three wide elements, and each wide element
    // grows by one module when the ratio goes from 2 to 3: 4 × 3 = 12.
    EXPECT_NEAR(r3.size().width() - r2.size().width(), 4 * 3, 1e-6);

    // Drawn onto a painter at a point: black only inside the symbol.
    QImage page(400, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    request.ratio = 2.0;
    // DrawBarcode paints at (50, 30) and returns the size it used; the loop below checks that this
    // size bounds every dark pixel on the page.
    const QSizeF size = platform::DrawBarcode(p, QPointF(50, 30), request);
    p.end();
    ASSERT_FALSE(size.isEmpty());
    int blackOutside = 0, blackInside = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            // A grey value below 128 counts as a bar pixel, so faint edge pixels lighter than that
            // are not counted.
            const bool dark = qGray(page.pixel(x, y)) < 128;
            const bool inside = x >= 50 && x < 50 + size.width() && y >= 30 && y < 30 + size.height();
            (inside ? blackInside : blackOutside) += dark ? 1 : 0;
        }
    EXPECT_EQ(blackOutside, 0);
    EXPECT_GT(blackInside, 0);
}

TEST(Barcode, TextsThatDoNotFitTheTypeGiveAReason)
{
    struct Bad {
        BarcodeType type;
        const char* text;
    } cases[] = {{BarcodeType::Ean13, "12345"},        {BarcodeType::Ean8, "ABCDEFG"},
                 {BarcodeType::Interleaved2of5, "12A4"}, {BarcodeType::Code128A, ""},
                 {BarcodeType::UpcSupplement2, "123"},   {BarcodeType::PostNet, "ABC"}};
    // Each text is wrong for its type in its own way (too short, letters where digits belong,
    // empty, too long). Every case must give a null image together with a non-empty reason.
    for (const Bad& c : cases) {
        SCOPED_TRACE(platform::BarcodeTypeName(c.type).toStdString());
        BarcodeSpec request;
        request.type = c.type;
        request.text = QString::fromUtf8(c.text);
        QString error;
        EXPECT_TRUE(platform::RenderBarcode(request, &error).isNull());
        EXPECT_FALSE(error.isEmpty());
    }
    bool ok = true;
    // Index 5 maps to Code128A and sets ok. Index 23 still returns a type, Code39, but clears ok,
    // so the caller can tell the index was not a known one.
    EXPECT_EQ(platform::BarcodeTypeFromIndex(5, &ok), BarcodeType::Code128A);
    EXPECT_TRUE(ok);
    EXPECT_EQ(platform::BarcodeTypeFromIndex(23, &ok), BarcodeType::Code39);
    EXPECT_FALSE(ok);
}
