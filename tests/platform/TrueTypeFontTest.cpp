#include "platform/PdfWriter.h"
#include "platform/TrueTypeFont.h"

#include "../support/TestSupport.h"

#include <QFile>
#include <QPainterPath>
#include <QRawFont>
#include <gtest/gtest.h>

using namespace platform;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(TrueTypeFont, SubsetKeepsTheOutlinesAndWidthsOfItsGlyphsWithTheirParts)
{
    TrueTypeFont font;
    if (!font.load(UnicodeFontFile()))
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    EXPECT_EQ(font.postScriptName(), "DejaVuSans");
    EXPECT_EQ(font.glyphIndex(0xE000), 0);
    // Hebrew alef, Arabic alef (final form), O with double acute (a glyph
    // made of parts), Greek omega.
    QVector<int> glyphs;
    for (uint code : {0x05D0u, 0xFE8Eu, 0x0150u, 0x03C9u}) {
        const int g = font.glyphIndex(code);
        ASSERT_GT(g, 0) << std::hex << code;
        glyphs << g;
    }
    QMap<int, int> number;
    const QByteArray subset = font.subset(glyphs, &number);
    ASSERT_FALSE(subset.isEmpty());
    // Glyph 0, the four glyphs and the parts of the composite one.
    EXPECT_GT(number.size(), 5);
    EXPECT_EQ(number.value(0), 0);
    EXPECT_LT(subset.size(), 20000);

    testsupport::TempHome home;
    const QString path = home.file("subset.ttf");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(subset);
    out.close();
    TrueTypeFont small;
    ASSERT_TRUE(small.load(path));
    EXPECT_EQ(small.glyphCount(), number.size());

    // The same outlines under the new numbers: composite glyphs point at
    // their parts in the subset.
    QRawFont whole(readFile(UnicodeFontFile()), 100);
    QRawFont part(subset, 100);
    ASSERT_TRUE(whole.isValid());
    ASSERT_TRUE(part.isValid());
    for (auto it = number.cbegin(); it != number.cend(); ++it) {
        EXPECT_EQ(small.advance(it.value()), font.advance(it.key())) << it.key();
        const QPainterPath a = whole.pathForGlyph(quint32(it.key()));
        const QPainterPath b = part.pathForGlyph(quint32(it.value()));
        EXPECT_EQ(a.elementCount(), b.elementCount()) << it.key();
        EXPECT_EQ(a.boundingRect(), b.boundingRect()) << it.key();
    }
    const QPainterPath composite = part.pathForGlyph(quint32(number.value(font.glyphIndex(0x0150))));
    EXPECT_FALSE(composite.isEmpty());
}
