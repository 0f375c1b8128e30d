/*
 * Builds a DXF drawing in memory and writes it out as one text file. DXFBegin resets the calling
 * thread's document. The drawing calls then add LINE, SOLID, TEXT or MTEXT groups to the entity
 * list, or to the newest block while one is open between DXFBeginBlock and DXFEndBlock. Each group
 * is stamped with the current layer, colour and line type, and most take the next handle from the
 * document's counter. TakeDxfDocument closes any open block, wraps everything in the header,
 * tables, blocks, entities and objects sections with one INSERT per block, resets the state and
 * returns the ANSI bytes. WriteDxfDocument then writes those bytes to the name given at DXFBegin.
 */
#include "export/DxfDocument.h"
#include "export/PlanFiles.h"

#include "export/ExportFiles.h"
#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "platform/Dialogs.h"

#include <QList>
#include <QStringList>
#include <cmath>
#include <initializer_list>

namespace {

// A block drawn between DXFBeginBlock and DXFEndBlock: its group lines, plus the base point, angle
// and layer that its INSERT uses.
struct TBlock {
    QString name;
    double x = 0, y = 0, angle = 0;
    QString layer;
    QStringList lines;
};

struct DxfState {
    bool open = false;
    QString fileName;
    // Selects the AC1006 header version and plain TEXT instead of MTEXT.
    bool oldStyle = false;
    QString layer;
    // An ACI colour number as text, 7 until set.
    QString colour = QStringLiteral("7");
    QString lineType = QStringLiteral("CONTINUOUS");
    // Handles are taken by pre-increment and written in upper-case hex, so the first one is "21"
    // (33). Drawn entities take theirs first, and the tables and objects take later ones when the
    // document is assembled.
    int handle = 32;
    bool blockOpen = false;
    QList<TBlock> blocks;
    QStringList entities;
};

// Each thread draws into a document of its own.
DxfState& doc()
{
    thread_local DxfState state;
    return state;
}

// Four decimals and a point whatever the locale; never "-0.0000".
QString num(double v)
{
    // NaN and infinities are written as 0. A tiny negative such as -0.00001 would format as
    // "-0.0000" and is replaced.
    if (v == 0 || !std::isfinite(v))
        v = 0;
    QString s = QString::number(v, 'f', 4);
    if (s == QLatin1String("-0.0000"))
        s = QStringLiteral("0.0000");
    return s;
}

QString newHandle()
{
    return QString::number(++doc().handle, 16).toUpper();
}

// One group into the open block or the entity list.
void DXFEmit(int code, const QString& value)
{
    DxfState& d = doc();
    // While a block is open its groups go to the newest block, otherwise to the entity list.
    QStringList& target = d.blockOpen && !d.blocks.isEmpty() ? d.blocks.last().lines : d.entities;
    // Each group is two lines: the code after two blanks, then the value.
    target << QStringLiteral("  ") + QString::number(code) << value;
}

void emitLayer()
{
    // With no layer set, no layer group is written and the entity takes the reader's default.
    if (!doc().layer.isEmpty())
        DXFEmit(8, doc().layer);
}

// A value line never breaks the group structure: line breaks become blanks.
QString oneLine(QString text)
{
    // CRLF is replaced first, so a Windows line break becomes one blank rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The document's text as WriteDxfDocument writes it (takes the handles of the
// tables, spaces, inserts and objects).
QStringList documentLines()
{
    DxfState& d = doc();
    QStringList out;
    auto g = [&out](int code, const QString& value) { out << QStringLiteral("  ") + QString::number(code) << value; };
    auto s = [](const char* t) { return QString::fromLatin1(t); };

    // HEADER
    g(0, s("SECTION"));
    g(2, s("HEADER"));
    const struct {
        const char* name;
        int code;
        QString value;
    } variables[] = {
        {"$ACADVER", 1, d.oldStyle ? s("AC1006") : s("AC1012")},
        {"$DWGCODEPAGE", 3, s("ansi_1252")},
        {"$TEXTSTYLE", 7, s("STANDARD")},
        {"$HANDSEED", 5, s("F000")},
        {"$DIMASZ", 40, s("10")},
        {"$DIMTXT", 40, s("5")},
        {"$DIMGAP", 40, num(10.0 / 6.0)},
        {"$DIMTAD", 70, s("1")},
        {"$DIMDEC", 70, s("1")},
        {"$DIMADEC", 70, s("1")},
        {"$DIMAUNIT", 70, s("0")},
    };
    for (const auto& v : variables) {
        g(9, s(v.name));
        g(v.code, v.value);
    }
    g(0, s("ENDSEC"));

    // TABLES
    auto table = [&](const char* name, const char* count) {
        g(0, s("TABLE"));
        g(2, s(name));
        g(5, newHandle());
        g(100, s("AcDbSymbolTable"));
        g(70, s(count));
    };
    auto record = [&](const char* type) {
        g(0, s(type));
        g(5, newHandle());
        g(100, s("AcDbSymbolTableRecord"));
    };
    auto endTable = [&] { g(0, s("ENDTAB")); };

    g(0, s("SECTION"));
    g(2, s("TABLES"));
    table("VPORT", "1");
    record("VPORT");
    g(100, s("AcDbViewportTableRecord"));
    g(2, s("*ACTIVE"));
    g(70, s("  0"));
    g(10, s("0.0"));
    g(20, s("0.0"));
    endTable();

    // A line type: its pattern's length, and its elements (a dash's
    // length, a gap's negative, 0 for a dot).
    auto lineType = [&](const char* name, const char* description, const char* length,
                        std::initializer_list<const char*> elements) {
        record("LTYPE");
        g(100, s("AcDbLinetypeTableRecord"));
        g(2, s(name));
        g(70, s("64"));
        if (description)
            g(3, s(description));
        g(72, s("65"));
        g(73, QString::number(elements.size()));
        g(40, s(length));
        for (const char* element : elements) {
            g(49, s(element));
            g(74, s("0"));
        }
    };
    table("LTYPE", "13");
    lineType("BYBLOCK", nullptr, "0.0", {});
    lineType("BYLAYER", nullptr, "0.0", {});
    lineType("CONTINUOUS", "Solid line", "0.0", {});
    // DASHED2 repeats every 5 units: a dash of 3, then a gap of 2.
    lineType("DASHED2", nullptr, "5", {"3", "-2"});
    lineType("DOT", nullptr, "1", {"0", "-2"});
    endTable();

    table("LAYER", "4");
    record("LAYER");
    g(100, s("AcDbLayerTableRecord"));
    g(2, s("0"));
    g(70, s("0"));
    g(62, s("7"));
    g(6, s("CONTINUOUS"));
    endTable();

    table("STYLE", "1");
    record("STYLE");
    g(100, s("AcDbTextStyleTableRecord"));
    g(2, s("STANDARD"));
    g(70, s("0"));
    g(40, s("0.0"));
    g(41, s("1.0"));
    g(50, s("0.0"));
    g(71, s("0"));
    g(42, s("0.35"));
    g(3, s("Arial"));
    g(4, QString());
    endTable();

    table("VIEW", "0");
    endTable();
    table("UCS", "0");
    endTable();

    table("APPID", "1");
    record("APPID");
    g(100, s("AcDbRegAppTableRecord"));
    g(2, s("ACAD"));
    g(70, s("0"));
    endTable();

    table("DIMSTYLE", "1");
    g(0, s("DIMSTYLE"));
    g(105, s("18"));
    g(100, s("AcDbSymbolTableRecord"));
    g(100, s("AcDbDimStyleTableRecord"));
    g(2, s("STANDARD"));
    g(70, s("0"));
    g(140, s("3.5"));
    g(141, s("0.09"));
    g(142, s("0.0"));
    g(143, s("25.399999999999999"));
    g(144, s("1.0"));
    g(145, s("0.0"));
    g(146, s("1.0"));
    g(147, s("0.9999999999999999"));
    endTable();

    table("BLOCK_RECORD", "0");
    for (const char* space : {"*MODEL_SPACE", "*PAPER_SPACE"}) {
        record("BLOCK_RECORD");
        g(100, s("AcDbBlockTableRecord"));
        g(2, s(space));
    }
    endTable();
    g(0, s("ENDSEC"));

    // BLOCKS
    g(0, s("SECTION"));
    g(2, s("BLOCKS"));
    // Model space comes first, then paper space. The paper-space BLOCK and ENDBLK also carry group
    // 67 set to 1.
    for (const bool paper : {false, true}) {
        const QString name = paper ? s("*PAPER_SPACE") : s("*MODEL_SPACE");
        // The start and the end of a space's block: an entity of layer 0.
        auto blockEntity = [&](const char* type) {
            g(0, s(type));
            g(5, newHandle());
            g(100, s("AcDbEntity"));
            if (paper)
                g(67, s("1"));
            g(8, s("0"));
        };
        blockEntity("BLOCK");
        g(100, s("AcDbBlockBegin"));
        g(2, name);
        g(70, s("0"));
        g(10, s("0.0"));
        g(20, s("0.0"));
        g(30, s("0.0"));
        g(3, name);
        g(1, QString());
        blockEntity("ENDBLK");
        g(100, s("AcDbBlockEnd"));
    }
    // The drawn blocks follow the two space blocks, each already holding its own BLOCK to ENDBLK
    // groups.
    for (const TBlock& b : d.blocks)
        out << b.lines;
    g(0, s("ENDSEC"));

    // ENTITIES
    g(0, s("SECTION"));
    g(2, s("ENTITIES"));
    out << d.entities;
    // Each block is placed once in model space by an INSERT at its base point and angle, on the
    // layer that was current when the block was begun.
    for (const TBlock& b : d.blocks) {
        g(0, s("INSERT"));
        g(5, newHandle());
        g(2, b.name);
        g(10, num(b.x));
        g(20, num(b.y));
        g(50, num(b.angle));
        if (!b.layer.isEmpty())
            g(8, b.layer);
    }
    g(0, s("ENDSEC"));

    // OBJECTS
    const QString h1 = newHandle(), h2 = newHandle(), h3 = newHandle(), h4 = newHandle();
    g(0, s("SECTION"));
    g(2, s("OBJECTS"));
    g(0, s("DICTIONARY"));
    g(5, h1);
    g(100, s("AcDbDictionary"));
    g(3, s("ACAD_GROUP"));
    g(350, h2);
    g(3, s("ACAD_MLINESTYLE"));
    g(350, h3);
    // The two dictionaries the first one owns.
    for (const QString& owned : {h2, h3}) {
        g(0, s("DICTIONARY"));
        g(5, owned);
        g(102, s("{ACAD_REACTORS"));
        g(330, h1);
        g(102, s("}"));
        g(100, s("AcDbDictionary"));
    }
    g(3, s("STANDARD"));
    g(350, h4);
    g(0, s("ENDSEC"));
    g(0, s("EOF"));
    return out;
}

} // namespace

bool DXFBegin(const QString& fileName, bool oldStyle)
{
    DxfState& d = doc();
    // Any unfinished earlier document of this thread is dropped, and the handle counter restarts
    // as well.
    d = DxfState();
    d.open = true;
    d.fileName = fileName;
    d.oldStyle = oldStyle;
    return true;
}

bool DxfDocumentOpen()
{
    return doc().open;
}

void DXFSetLayer(const QString& name)
{
    // The layer name is made one line. An empty name leaves the layer group out of later entities.
    if (doc().open)
        doc().layer = oneLine(name);
}

void DXFSetColor(int colour)
{
    if (!doc().open)
        return;
    QString dxf;
    // Red is in the low byte: 0x0000FF maps to ACI 1 (red) and 0xFF0000 to 5 (blue), and both
    // greens map to 3. Other values up to 256 are taken as ACI numbers directly, and larger ones
    // fall back to 7.
    switch (colour) {
    case 0x000000: dxf = QStringLiteral("7"); break;
    case 0x0000FF: dxf = QStringLiteral("1"); break;
    case 0x008000:
    case 0x00FF00: dxf = QStringLiteral("3"); break;
    case 0x00FFFF: dxf = QStringLiteral("2"); break;
    case 0x808080: dxf = QStringLiteral("8"); break;
    case 0xC0C0C0: dxf = QStringLiteral("9"); break;
    case 0xFF0000: dxf = QStringLiteral("5"); break;
    case 0xFF00FF: dxf = QStringLiteral("6"); break;
    case 0xFFFF00: dxf = QStringLiteral("4"); break;
    default: dxf = colour <= 256 ? QString::number(colour) : QStringLiteral("7"); break;
    }
    doc().colour = dxf;
}

void DXFSetLineType(int kind)
{
    if (!doc().open)
        return;
    // Kinds not listed keep the current line type.
    switch (kind) {
    case 0: doc().lineType = QStringLiteral("CONTINUOUS"); break;
    case 1: doc().lineType = QStringLiteral("DASHED2"); break;
    case 2: doc().lineType = QStringLiteral("DOT"); break;
    default: break;
    }
}

void DXFLine(double x1, double y1, double x2, double y2)
{
    DxfState& d = doc();
    if (!d.open)
        return;
    // Lines shorter than 0.0001 in both x and y are dropped.
    if (std::fabs(x2 - x1) < 0.0001 && std::fabs(y2 - y1) < 0.0001)
        return;
    DXFEmit(0, QStringLiteral("LINE"));
    DXFEmit(5, newHandle());
    DXFEmit(100, QStringLiteral("AcDbEntity"));
    emitLayer();
    DXFEmit(6, d.lineType);
    DXFEmit(62, d.colour);
    DXFEmit(100, QStringLiteral("AcDbLine"));
    DXFEmit(10, num(x1));
    DXFEmit(20, num(y1));
    DXFEmit(11, num(x2));
    DXFEmit(21, num(y2));
}

void DXFSolid(int colour, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    DxfState& d = doc();
    if (!d.open)
        return;
    // The given colour applies to this solid only, and the previous colour is restored afterwards.
    // DxfNoColour keeps the current colour.
    const QString previous = d.colour;
    if (colour != DxfNoColour)
        DXFSetColor(colour);
    DXFEmit(0, QStringLiteral("SOLID"));
    DXFEmit(5, newHandle());
    DXFEmit(6, d.lineType);
    DXFEmit(62, d.colour);
    DXFEmit(10, num(x1));
    DXFEmit(20, num(y1));
    DXFEmit(11, num(x2));
    DXFEmit(21, num(y2));
    DXFEmit(12, num(x3));
    DXFEmit(22, num(y3));
    DXFEmit(13, num(x4));
    DXFEmit(23, num(y4));
    emitLayer();
    d.colour = previous;
}

void DXFFilledRectangle(int colour, double x1, double y1, double x2, double y2)
{
    // DXF SOLID joins its corners in the order 1-2-4-3, so passing (x1,y2) third and (x2,y2)
    // fourth fills the rectangle instead of drawing a bow tie.
    DXFSolid(colour, x1, y1, x2, y1, x1, y2, x2, y2);
}

void DXFRectangle(double x1, double y1, double x2, double y2)
{
    // The four sides are drawn in turn, and DXFLine drops any side of zero length.
    DXFLine(x1, y1, x2, y1);
    DXFLine(x2, y1, x2, y2);
    DXFLine(x2, y2, x1, y2);
    DXFLine(x1, y2, x1, y1);
}

void DXFText(const QString& text, int horizontal, int vertical, double x, double y, double height, double angle)
{
    DxfState& d = doc();
    if (!d.open)
        return;
    const QString value = oneLine(text);
    // Old style writes TEXT without a handle. Vertical 2 lowers the base line by half the height
    // and 3 by the whole height. Horizontal 1 becomes justification 2, horizontal 2 becomes 1, and
    // anything else becomes 0.
    if (d.oldStyle) {
        double yy = y;
        if (vertical == 2)
            yy -= height / 2;
        else if (vertical == 3)
            yy -= height;
        const int justify = horizontal == 1 ? 2 : horizontal == 2 ? 1 : 0;
        DXFEmit(0, QStringLiteral("TEXT"));
        DXFEmit(1, value);
        DXFEmit(6, d.lineType);
        DXFEmit(7, QStringLiteral("TEXTSTYLE1"));
        DXFEmit(62, d.colour);
        DXFEmit(10, num(x));
        DXFEmit(20, num(yy));
        DXFEmit(11, num(x));
        DXFEmit(21, num(yy));
        DXFEmit(40, num(height));
        DXFEmit(50, num(angle));
        DXFEmit(72, QString::number(justify));
        emitLayer();
        return;
    }
    // Horizontal 0, 2 and 1 select columns 1, 2 and 3, and other values give 0. Vertical 0 or 1
    // adds 6, 2 adds 3 and other values add nothing. So horizontal 2 with vertical 2 gives 5, and
    // horizontal 0 with vertical 0 gives 7.
    int attach = horizontal == 0 ? 1 : horizontal == 2 ? 2 : horizontal == 1 ? 3 : 0;
    if (vertical == 0 || vertical == 1)
        attach += 6;
    else if (vertical == 2)
        attach += 3;
    DXFEmit(0, QStringLiteral("MTEXT"));
    DXFEmit(5, newHandle());
    DXFEmit(100, QStringLiteral("AcDbEntity"));
    DXFEmit(6, d.lineType);
    DXFEmit(7, QStringLiteral("TEXTSTYLE1"));
    DXFEmit(62, d.colour);
    DXFEmit(100, QStringLiteral("AcDbMText"));
    DXFEmit(10, num(x));
    DXFEmit(20, num(y));
    DXFEmit(40, num(height));
    DXFEmit(50, num(angle));
    DXFEmit(71, QString::number(attach));
    DXFEmit(1, value);
    emitLayer();
}

void DXFBeginBlock(double x, double y, double angle)
{
    DxfState& d = doc();
    if (!d.open)
        return;
    // Blocks cannot nest: a second begin reports this and closes the open block before starting
    // the new one.
    if (d.blockOpen) {
        platform::showMessage(QStringLiteral("DXFBeginBlock: Verschachtelte Blöcke sind nicht möglich"));
        DXFEndBlock();
    }
    TBlock b;
    // Names follow position (BLOCK1, BLOCK2, and so on), so each is unique within one document.
    b.name = QStringLiteral("BLOCK") + QString::number(d.blocks.size() + 1);
    b.x = x;
    b.y = y;
    b.angle = angle;
    b.layer = d.layer;
    d.blocks.append(b);
    d.blockOpen = true;
    DXFEmit(0, QStringLiteral("BLOCK"));
    DXFEmit(5, newHandle());
    DXFEmit(2, d.blocks.last().name);
}

void DXFEndBlock()
{
    DxfState& d = doc();
    if (!d.open || !d.blockOpen)
        return;
    DXFEmit(0, QStringLiteral("ENDBLK"));
    d.blockOpen = false;
}

bool TakeDxfDocument(QString& fileName, QByteArray& bytes)
{
    DxfState& d = doc();
    if (!d.open)
        return false;
    // An open block is closed first so that its ENDBLK is written.
    DXFEndBlock();
    const QStringList lines = documentLines();
    // Lines end with CRLF, including the line after EOF.
    QString text = lines.join(QStringLiteral("\r\n"));
    text += QStringLiteral("\r\n");
    fileName = d.fileName;
    // The state is reset before the bytes are returned, so the thread's document is closed even if
    // the write then fails.
    d = DxfState();
    bytes = codepage::toAnsi(text);
    return true;
}

bool WriteDxfDocument()
{
    QString fileName;
    QByteArray bytes;
    if (!TakeDxfDocument(fileName, bytes))
        return false;
    QString error;
    // A failed write is reported with the name given at DXFBegin and returns false.
    if (!WritePlanFileBytes(ToDiskPath(fileName), bytes, &error)) {
        ReportFileWriteError(fileName, error);
        return false;
    }
    return true;
}

double PointDistance(double x1, double y1, double x2, double y2)
{
    return std::hypot(x2 - x1, y2 - y1);
}
