// The DXF writer: the exact group text CAD programs read, and a check of the
// written files by ezdxf.

#include "tests/support/export/ExportTestSupport.h"
#include "tests/support/TestSupport.h"

#include "workspace/OrderErrors.h"
#include "export/DxfDocument.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace exporttest;

namespace {

// Entity counts, layers and audit errors of each file, as ezdxf reads them.
const char* EzdxfSummary = R"PY(
import sys, ezdxf
from collections import Counter
for f in sys.argv[1:]:
    doc = ezdxf.readfile(f)
    c = Counter(e.dxftype() for e in doc.modelspace())
    for b in doc.blocks:
        if b.name.startswith('BLOCK'):
            c.update('B' + e.dxftype() for e in b)
    layers = sorted({e.dxf.layer for e in doc.modelspace() if e.dxf.hasattr('layer')})
    texts = [e.dxf.text for e in doc.modelspace() if e.dxftype() == 'TEXT']
    print(' '.join('%s=%d' % kv for kv in sorted(c.items())), 'layers=' + ','.join(layers), 'texts=' + '|'.join(texts))
)PY";

// Writes the open document, expecting success, and returns the path so a check can read the file
// in one expression; the write also closes the document.
QString written(const QString& path)
{
    EXPECT_TRUE(WriteDxfDocument());
    return path;
}

// Values of every group with the code, in file order.
QStringList values(const QList<QPair<int, QString>>& groups, int code)
{
    QStringList out;
    for (const auto& g : groups)
        if (g.first == code)
            out << g.second;
    return out;
}

// The groups of the first entity of the type.
QList<QPair<int, QString>> entity(const QList<QPair<int, QString>>& groups, const QString& type)
{
    // Takes the first group-0 record whose value is the type, wherever it stands, block
    // definitions included, and every group after it up to the next group 0; empty when there is
    // none.
    QList<QPair<int, QString>> out;
    bool in = false;
    for (const auto& g : groups) {
        if (g.first == 0) {
            if (in)
                break;
            in = g.second == type;
        }
        if (in)
            out << g;
    }
    return out;
}

} // namespace

TEST(DxfDocument, EmptyDocumentKeepsEverySectionTableAndObject)
{
    testsupport::ProgramHome home;
    // False chooses the new style, which writes MTEXT where the old style writes TEXT.
    DXFBegin(home.file("leer.dxf"), false);
    bool crlf = false;
    // Each group takes two lines, the code with two leading spaces and then its value, and every
    // line ends in CR LF.
    const QStringList lines = fileLines(written(home.file("leer.dxf")), &crlf);
    EXPECT_TRUE(crlf);
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER"}));
    EXPECT_EQ(lines[6], "  1");
    EXPECT_EQ(lines[7], "AC1012");
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"  0", "EOF"}));

    const auto groups = dxfGroups(home.file("leer.dxf"));
    EXPECT_EQ(values(groups, 2).filter("HEADER").size() + values(groups, 2).filter("TABLES").size() +
                  values(groups, 2).filter("BLOCKS").size() + values(groups, 2).filter("ENTITIES").size() +
                  values(groups, 2).filter("OBJECTS").size(),
              5);
    // Handles from 21 in creation order; the last four are the objects'.
    const QStringList handles = values(groups, 5);
    // $HANDSEED, 20 of the tables, 4 of the spaces, three dictionaries (the fourth handle is only referred to)
    ASSERT_EQ(handles.size(), 28) << handles.join(" ").toStdString();
    // Read as hex, 21 to 3B spans exactly 27 values, so the 27 handles besides $HANDSEED's F000
    // fill that span when none repeats.
    EXPECT_EQ(handles[0], "F000");
    EXPECT_EQ(handles[1], "21");
    EXPECT_EQ(handles.last(), "3B");
    EXPECT_EQ(values(groups, 0).filter("DICTIONARY").size(), 3);
    // Groups 350 point at the three dictionaries, and both owner groups 330 point at handle 39.
    const QStringList dictionaries = values(groups, 350);
    EXPECT_EQ(dictionaries, (QStringList{"3A", "3B", "3C"}));
    EXPECT_EQ(values(groups, 330), (QStringList{"39", "39"}));
    // Table counts stand as they are.
    const int layerTable = int(lines.indexOf("LAYER"));
    ASSERT_GT(layerTable, 0);
    EXPECT_EQ(lines.mid(layerTable + 1, 6), (QStringList{"  5", "29", "  100", "AcDbSymbolTable", "  70", "4"}));
    // Header reals are fixed text with a point as decimal mark; 25.399999999999999 is 25.4 printed
    // with 17 significant digits.
    EXPECT_TRUE(lines.contains("$DWGCODEPAGE"));
    EXPECT_TRUE(lines.contains("1.6667"));
    EXPECT_TRUE(lines.contains("25.399999999999999"));
    // The header's $HANDSEED group and the VPORT's flag keep their literal text.
    EXPECT_TRUE(lines.contains("  0"));
    EXPECT_EQ(values(groups, 70).filter("  0").size(), 1);
}

TEST(DxfDocument, LinesColoursAndNumbersAreWrittenExactly)
{
    testsupport::ProgramHome home; // German separators in force
    DXFBegin(home.file("l.dxf"), true);
    DXFLine(0, 0, 0.00005, -0.00009);   // shorter than 0.0001 both ways: dropped
    DXFSetLayer("SCHNITT");
    // A line is kept when either extent reaches 0.0001: dy equals it here, while the line above
    // fell short both ways.
    DXFLine(12.5, -3, 0, 0.0001);
    const auto groups = dxfGroups(written(home.file("l.dxf")));
    const auto line = entity(groups, "LINE");
    // The first entity takes handle 21; coordinates carry four decimals and a point despite the
    // German separators, and with no colour set group 62 reads 7.
    const QList<QPair<int, QString>> expected{
        {0, "LINE"}, {5, "21"}, {100, "AcDbEntity"}, {8, "SCHNITT"}, {6, "CONTINUOUS"}, {62, "7"},
        {100, "AcDbLine"}, {10, "12.5000"}, {20, "-3.0000"}, {11, "0.0000"}, {21, "0.0001"}};
    EXPECT_EQ(line, expected);
    EXPECT_EQ(values(groups, 0).filter("LINE").size(), 1);

    // Values the mapping knows become their index; 0, 0x123456 and 257 fall back to 7, while 1,
    // 256 and -5 pass through unchanged.
    const QList<QPair<int, QString>> colours{
        {0, "7"}, {0x0000FF, "1"}, {0x008000, "3"}, {0x00FF00, "3"}, {0x00FFFF, "2"}, {0x808080, "8"},
        {0xC0C0C0, "9"}, {0xFF0000, "5"}, {0xFF00FF, "6"}, {0xFFFF00, "4"}, {256, "256"}, {1, "1"},
        {-5, "-5"}, {0x123456, "7"}, {257, "7"}};
    for (const auto& [value, dxf] : colours) {
        // Each value needs a fresh document, since written closed the one before.
        DXFBegin(home.file("c.dxf"), true);
        DXFSetColor(value);
        DXFLine(0, 0, 1, 1);
        EXPECT_EQ(values(dxfGroups(written(home.file("c.dxf"))), 62).last(), dxf) << value; // after the layer table's
    }
}

TEST(DxfDocument, TextsOldStyleAndMText)
{
    testsupport::ProgramHome home;
    DXFBegin(home.file("t.dxf"), true);
    DXFText("links oben", 0, 3, 5, 100, 40, 0);
    DXFText("Mitte", 2, 2, 5, 100, 40, 90);
    const auto groups = dxfGroups(written(home.file("t.dxf")));
    // Vertical code 3 places the text one height below the given y, 100 − 40 = 60, and horizontal
    // code 0 writes 72 as 0.
    const QList<QPair<int, QString>> expected{
        {0, "TEXT"}, {1, "links oben"}, {6, "CONTINUOUS"}, {7, "TEXTSTYLE1"}, {62, "7"}, {10, "5.0000"},
        {20, "60.0000"}, {11, "5.0000"}, {21, "60.0000"}, {40, "40.0000"}, {50, "0.0000"}, {72, "0"}};
    EXPECT_EQ(entity(groups, "TEXT"), expected);
    // Mitte, with vertical code 2, sits half a height lower, 100 − 40 / 2 = 80, and its horizontal
    // code 2 writes 72 as 1.
    EXPECT_EQ(values(groups, 21).value(1), "80.0000");
    EXPECT_EQ(values(groups, 72).last(), "1"); // after the line types' 72 groups
    EXPECT_EQ(values(groups, 5).value(1), "21"); // texts of old style take no handle

    struct Case { int h, v; QString attach; };
    // Group 71 takes its value from the horizontal and vertical codes: (0, 0) and (0, 1) both give
    // 7, and (5, 3) gives 0.
    for (const Case& c : {Case{0, 0, "7"}, Case{2, 3, "2"}, Case{1, 2, "6"}, Case{0, 1, "7"}, Case{5, 3, "0"}}) {
        DXFBegin(home.file("m.dxf"), false);
        DXFSetLayer("L1");
        DXFText(QString::fromUtf8("Maß\r\nzwei"), c.h, c.v, 1, 2, 3, 0);
        const auto m = entity(dxfGroups(written(home.file("m.dxf"))), "MTEXT");
        // The MTEXT holds 14 groups, its handle second and its layer last, after the text.
        ASSERT_EQ(m.size(), 14);
        EXPECT_EQ(m[1], qMakePair(5, QString("21")));
        EXPECT_EQ(m[11], qMakePair(71, c.attach)) << c.h << " " << c.v;
        EXPECT_EQ(m[12], qMakePair(1, QString::fromUtf8("Maß zwei"))); // a value stays on its line
        EXPECT_EQ(m[13], qMakePair(8, QString("L1")));
    }
    // Windows-1252 on disk.
    QFile f(home.file("m.dxf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Ma\xDF zwei"));
}

TEST(DxfDocument, BlocksInsertsAndTheNestedBlockNotice)
{
    testsupport::ProgramHome home;
    DXFBegin(home.file("b.dxf"), false);
    DXFLine(0, 0, 10, 0);
    DXFSetLayer("A");
    DXFBeginBlock(1, 2, 0);
    DXFRectangle(0, 0, 5, 5);
    DXFBeginBlock(3, 4, 90);   // nested: the open block is closed first
    DXFLine(0, 0, 1, 1);
    DXFSetLayer("");
    DXFEndBlock();
    DXFEndBlock();             // nothing open: nothing happens
    DXFSolid(0xFF0000, 0, 0, 1, 0, 0, 1, 1, 1);
    DXFLine(0, 0, 2, 2);       // the colour before the solid is back
    EXPECT_EQ(home.dialogs.seam->askedTexts(),
              QStringList{QString::fromUtf8("DXFBeginBlock: Verschachtelte Blöcke sind nicht möglich")});
    const auto groups = dxfGroups(written(home.file("b.dxf")));
    const QStringList kinds = values(groups, 0);
    EXPECT_EQ(kinds.filter(QRegularExpression("^BLOCK$")).size(), 4); // model, paper, BLOCK1, BLOCK2
    EXPECT_EQ(kinds.filter(QRegularExpression("^ENDBLK$")).size(), 4);
    EXPECT_EQ(kinds.filter("INSERT").size(), 2);
    const auto insert = entity(groups, "INSERT");
    // Past the type and the handle, the first INSERT names BLOCK1 at the point and angle
    // DXFBeginBlock was given, on layer A, the layer set before the block opened.
    EXPECT_EQ(insert.mid(2), (QList<QPair<int, QString>>{{2, "BLOCK1"}, {10, "1.0000"}, {20, "2.0000"},
                                                          {50, "0.0000"}, {8, "A"}}));
    // the layer table's, the blocks' five lines, then the entities: line, solid, line
    EXPECT_EQ(values(groups, 62), (QStringList{"7", "7", "7", "7", "7", "7", "7", "5", "7"}));

    // After writing no document is open: drawing does nothing, writing fails.
    DXFLine(0, 0, 5, 5);
    DXFBeginBlock(0, 0, 0);
    EXPECT_FALSE(DxfDocumentOpen());
    EXPECT_FALSE(WriteDxfDocument());

    if (!haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf fehlt: scripts/install-deps";
    // BLINE counts the lines inside blocks named BLOCK…: the rectangle's four in BLOCK1 plus the
    // one line of the nested block.
    const QString summary = runEzdxf(EzdxfSummary, {home.file("b.dxf")});
    EXPECT_TRUE(summary.contains("INSERT=2")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("BLINE=5")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("SOLID=1")) << summary.toStdString();
}

TEST(DxfDocument, EzdxfReadsOldAndNewStyle)
{
    if (!haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf fehlt: scripts/install-deps";
    testsupport::ProgramHome home;
    for (const bool old : {true, false}) {
        const QString name = home.file(old ? "alt.dxf" : "neu.dxf");
        DXFBegin(name, old);
        DXFSetColor(0x0000FF);
        DXFLine(0, 0, 100, 0);
        DXFText("P 1", 2, 0, 50, -60, 40, 0);
        written(name);
    }
    // The script prints one row per file in argument order, old style first; sorting puts LINE
    // before MTEXT and TEXT.
    const QString summary = runEzdxf(EzdxfSummary, {home.file("alt.dxf"), home.file("neu.dxf")});
    const QStringList rows = summary.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 2) << summary.toStdString();
    EXPECT_TRUE(rows[0].startsWith("LINE=1 TEXT=1")) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].contains("texts=P 1"));
    EXPECT_TRUE(rows[1].startsWith("LINE=1 MTEXT=1")) << rows[1].toStdString();
}

TEST(DxfDocument, AFileThatCannotBeWrittenIsReportedAndClosesTheDocument)
{
    testsupport::ProgramHome home;
    OrderErrorFlag = false;
    BatchErrors.clear();
    // The folder does not exist, so the write fails: the document closes, the order error flag is
    // raised, BatchErrors opens with the message and no file remains.
    DXFBegin(home.file("fehlt/x.dxf"), true);
    DXFLine(0, 0, 1, 1);
    EXPECT_FALSE(WriteDxfDocument());
    EXPECT_FALSE(DxfDocumentOpen());
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_TRUE(BatchErrors.startsWith("Fehler beim Speichern der Datei " + home.file("fehlt/x.dxf")))
        << BatchErrors.toStdString();
    EXPECT_FALSE(QFile::exists(home.file("fehlt/x.dxf")));
}
