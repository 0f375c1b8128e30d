// The panel-saw data: collection of the optimised order, the PTX data
// sections, the cutting program rebuilt from the blocks, the scm programs.

#include "export/PtxExport.h"
#include "export/ScmPrograms.h"
#include "platform/LibText.h"
#include "workspace/ResultLine.h"
#include "tests/support/export/CutPlayer.h"

#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct Trims {
    int left = 0, right = 0, top = 0, bottom = 0;
};

QString plan(const QString& material, int thickness, int length, int width, int count, bool noGrain = false,
             Trims t = {}, int kerf = 4, const QString& remnant = {})
{
    resultline::PlanHeader h;
    h.material = material;
    h.thickness = thickness;
    h.length = length * 10;
    h.width = width * 10;
    h.kerf = kerf * 10;
    h.trims[0] = t.left * 10;
    h.trims[1] = t.right * 10;
    h.trims[2] = t.top * 10;
    h.trims[3] = t.bottom * 10;
    h.turnable = noGrain;
    h.count = count;
    h.remnant = !remnant.isEmpty();
    h.remnantId = remnant;
    return resultline::planLine(h);
}

QString bar(const QString& material, int length, int count)
{
    resultline::PlanHeader h;
    h.material = material;
    h.length = length * 10;
    h.width = 1;
    h.kerf = 40;
    h.count = count;
    return resultline::planLine(h);
}

// A placed block: row, position, pieces, piece size as the part is listed.
QString block(int row, int x, int y, int nx, int ny, int length, int width, bool column = false, bool turned = false)
{
    return resultline::partLine(resultline::Engine::Classic, row, "P", "", x * 10, y * 10, nx, ny, length * 10,
                                width * 10, turned, 0, column, "", "");
}

QString offcut(const QString& id, int x, int y, int length, int width)
{
    return resultline::remnantLine(resultline::Engine::Classic, id, x * 10, y * 10, length * 10, width * 10);
}

QStringList row(const QString& id, const QString& quantity, const QString& material, const QString& length,
                const QString& width, const QMap<int, QString>& more = {})
{
    QStringList cells(32);
    cells[1] = id;
    cells[2] = quantity;
    cells[3] = QStringLiteral("Korpus");
    cells[4] = material;
    cells[5] = length;
    cells[6] = width;
    for (auto it = more.begin(); it != more.end(); ++it)
        cells[it.key()] = it.value();
    return cells;
}

ptx::PtxInput input(const QStringList& result, const QList<QStringList>& rows = {})
{
    ptx::PtxInput in;
    in.result = result;
    in.rows = rows;
    in.exportName = QStringLiteral("A1");
    in.customer = QStringLiteral("Meier");
    return in;
}

ptx::PtxCollection collect(const ptx::PtxInput& in, const QList<bool>& selected = {})
{
    ptx::PtxCollection c;
    c.materials = ptx::CollectMaterials(in);
    for (int i = 0; i < selected.size() && i < c.materials.size(); ++i)
        c.materials[i].selected = selected[i];
    ptx::CollectRecords(in, c);
    return c;
}

QStringList cutsOf(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines)
        if (l.startsWith("CUTS") || l.startsWith("PATTERNS"))
            out << l;
    return out;
}

QStringList scmCodes(const ptx::PtxPlan& p)
{
    QStringList out;
    for (const ptx::ScmLine& l : p.scm)
        out << QStringLiteral("%1 %2 %3 %4 %5").arg(l.code).arg(l.count).arg(l.dimension).arg(l.part).arg(l.pieces);
    return out;
}

// The program of a plan (recut -1) or of one of its recut programs, as the
// export writes it under the input's export name.
QStringList scmProgram(const ptx::PtxCollection& c, const ptx::PtxInput& in, int planIndex, int recut = -1)
{
    const QList<ptx::ScmListEntry> entries = ptx::ScmListEntries(c, in.exportName);
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].plan == planIndex && entries[i].recut == recut)
            return ptx::ScmProgramLines(c, entries, i, in);
    return {};
}

} // namespace

// ---- collection -------------------------------------------------------------

TEST(PtxCollection, BoardsPlansAndParts)
{
    const QStringList result{plan("SPAN 19", 19, 2800, 2070, 2), block(1, 0, 0, 3, 1, 600, 400),
                             plan("SPAN 19", 19, 2800, 2070, 3), block(1, 0, 0, 3, 1, 600, 400),
                             bar("LEISTE", 6000, 1), block(3, 0, 0, 2, 1, 1800, 0)};
    const QList<QStringList> rows{row("Seite", "15", "span 19", "600", "400"), row("Kein", "0", "SPAN 19", "1", "1"),
                                  row("Leiste", "2", "LEISTE", "1800", "40")};
    const ptx::PtxCollection c = collect(input(result, rows));
    ASSERT_EQ(c.materials.size(), 1);
    ASSERT_EQ(c.boards.size(), 1);
    EXPECT_EQ(c.boards[0].count, 5);
    ASSERT_EQ(c.plans.size(), 3);
    EXPECT_EQ(c.plans[0].board, 0);
    EXPECT_EQ(c.plans[1].board, 0);
    EXPECT_EQ(c.plans[2].board, -1);
    // The bar row and the row without quantity are no parts.
    ASSERT_EQ(c.parts.size(), 1);
    EXPECT_EQ(c.parts[0].row, 1);
    EXPECT_EQ(c.parts[0].number, 1);
    EXPECT_EQ(c.parts[0].quantity, 15);
}

TEST(PtxCollection, StackCountsAndTrims)
{
    struct Case {
        QString material;
        int thickness;
        int height;
        QString column94; // empty: not in the board table
        int stack;
    };
    const QList<Case> cases{{"A", 19, 80, "5", 5},  {"B", 19, 80, "", 4}, {"C", 19, 0, "", 1},
                            {"D", 0, 80, "", 1},    {"E", 19, 80, "0", 4}, {"F", 8, 80, "x", 10}};
    for (const Case& k : cases) {
        ptx::PtxInput in = input({plan(k.material, k.thickness, 2800, 2070, 1)});
        in.stackingHeight = k.height;
        in.boardField = [&k](const QString&, int column) -> std::optional<QString> {
            if (k.column94.isEmpty())
                return std::nullopt;
            return column == 94 ? k.column94 : QStringLiteral("extra");
        };
        const QList<ptx::PtxMaterial> m = ptx::CollectMaterials(in);
        ASSERT_EQ(m.size(), 1);
        EXPECT_EQ(m[0].stackCount, k.stack) << k.material.toStdString();
        EXPECT_EQ(m[0].extraText, k.column94.isEmpty() ? QString() : QStringLiteral("extra"));
    }

    // Trims only with their settings; keys compared without case.
    ptx::PtxInput in = input({plan("Span", 19, 2800, 2070, 1, false, {10, 11, 12, 13}),
                              plan("SPAN", 19, 2800, 2070, 1, false, {20, 20, 20, 20})});
    in.trimTopBottom = true;
    QList<ptx::PtxMaterial> m = ptx::CollectMaterials(in);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].name, "Span");
    EXPECT_EQ(m[0].trimLeft, 0);
    EXPECT_EQ(m[0].trimRight, 0);
    EXPECT_EQ(m[0].trimTop, 12);
    EXPECT_EQ(m[0].trimBottom, 13);
    in.trimTopBottom = false;
    in.trimLeftRight = true;
    m = ptx::CollectMaterials(in);
    EXPECT_EQ(m[0].trimLeft, 10);
    EXPECT_EQ(m[0].trimRight, 11);
    EXPECT_EQ(m[0].trimTop, 0);
}

TEST(PtxCollection, RemnantBoardsKeepTheirNames)
{
    const QStringList result{plan("SPAN", 19, 1200, 800, 1, false, {}, 4, "12"), offcut("7", 0, 404, 1200, 396),
                             plan("SPAN", 19, 1200, 800, 1, false, {}, 4, "13"),
                             plan("SPAN", 19, 2800, 2070, 1)};
    ptx::PtxInput in = input(result);
    in.withRemnants = true;
    in.remnantText = [](const QString& key) -> std::optional<QString> {
        if (key == "7")
            return QStringLiteral("Lager 3");
        return std::nullopt;
    };
    ptx::PtxCollection c = collect(in);
    ASSERT_EQ(c.boards.size(), 3);
    EXPECT_EQ(c.boards[0].name, "REST0012");
    EXPECT_EQ(c.boards[1].name, "REST0013");
    EXPECT_EQ(c.boards[2].name, "");
    ASSERT_EQ(c.offcuts.size(), 1);
    EXPECT_EQ(c.offcuts[0].remnantText, "Lager 3");
    // With remnants, the offcut is also a block of its plan.
    ASSERT_EQ(c.plans[0].blocks.size(), 1);
    EXPECT_EQ(c.plans[0].blocks[0].part, ptx::OffcutBlockBase);

    in.withRemnants = false;
    c = collect(in);
    ASSERT_EQ(c.boards.size(), 2);
    EXPECT_EQ(c.boards[0].count, 2);
    EXPECT_TRUE(c.plans[0].blocks.isEmpty());
}

// ---- data sections ------------------------------------------------------------

TEST(PtxData, FieldFormats)
{
    EXPECT_EQ(ptx::N(19), "  19.0");
    EXPECT_EQ(ptx::N(2800), "2800.0");
    EXPECT_EQ(ptx::N(12345.67), "12345.7");
    EXPECT_EQ(ptx::Q("a,b"), "\"a,b\"");
    EXPECT_EQ(ptx::Q("ab"), "ab");

    const QList<QPair<QString, QString>> suffixes{{"CAT12/B=3", "_12"},   {"CAT12B=3/x", "_12"}, {"CATV0/B=1", ""},
                                                  {"DXF 1,2", ""},       {"CAT7 (BAZ)", "_7 (BAZ)_BAZ"},
                                                  {"XYZAB", "_AB"}};
    for (const auto& [annotation, suffix] : suffixes)
        EXPECT_EQ(ptx::DxfAnnotationSuffix(annotation), suffix) << annotation.toStdString();
}

TEST(PtxData, ExtraDataText)
{
    ptx::PtxInput in = input({}, {row("Seite", "2", "SPAN", "600", "400", {{13, "x,y"}, {23, "K23"}, {24, "CAT12/B=3"}})});
    // Columns 2, 5, 6, 13 to 20 and 23 to 31, then the empty last column.
    EXPECT_EQ(ptx::ExtraDataText(in, 1), ",Meier,1,2, 600.0, 400.0,\"x,y\",,,,,,,,K23,CAT12/B=3,,,,,,,,");
    in.dxfNames = true;
    EXPECT_EQ(ptx::ExtraDataText(in, 1), ",K23,,A1_001_12_H.DXF,,A1_001_12_V.DXF,");
    in.needsCnc = [](int) { return true; };
    EXPECT_EQ(ptx::ExtraDataText(in, 1), ",K23,,A1_001_12_BAZ_H.DXF,,A1_001_12_BAZ_V.DXF,");
}

TEST(PtxData, SectionsOfTwoMaterialsOneDeselected)
{
    const QStringList result{plan("MDF,19", 19, 2800, 2070, 1, true, {10, 10, 10, 10}, 4),
                             block(2, 0, 0, 1, 1, 700, 300),
                             plan("SPAN", 19, 2800, 2070, 2, false, {10, 10, 10, 10}, 4),
                             block(1, 0, 0, 3, 1, 600, 400), block(3, 0, 404, 1, 1, 500, 200),
                             offcut("0", 0, 608, 2780, 1442)};
    const QList<QStringList> rows{row("Seite", "6", "SPAN", "600", "400", {{7, "ABS"}, {11, "Folie"}}),
                                  row("Front", "1", "MDF,19", "700", "300"),
                                  row("Boden", "2", "SPAN", "500", "200")};
    ptx::PtxInput in = input(result, rows);
    in.columnCount = 14;
    in.trimTopBottom = true;
    in.trimLeftRight = true;
    in.trimPattern = "LQ";
    in.cutSize = [](int r) { return std::make_pair(r == 3 ? 499.0 : 1.0, 199.0); };
    in.boardField = [](const QString& m, int column) -> std::optional<QString> {
        if (m != "SPAN")
            return std::nullopt;
        return column == 210 ? QStringLiteral("EXTRA") : QString();
    };

    // All materials selected.
    ptx::PtxCollection c = collect(in);
    QStringList lines = ptx::PtxDataSections(in, c);
    EXPECT_EQ(lines.join('\n'),
              QStringList({
                  "HEADER,1.08,A1,0,0,1",
                  "JOBS,1,A1,A1,,,,1,A1,A1,999,10",
                  "PARTS_REQ,1,1,1,2, 600.0, 400.0,6,0,0,1,6",
                  "PARTS_REQ,1,2,2,1, 700.0, 300.0,1,0,0,0,1",
                  "PARTS_REQ,1,3,3,2, 500.0, 200.0,2,0,0,1,2",
                  "PARTS_INF,1,1,,, 600.0, 400.0,,ABS,,,,,,,,Folie,,",
                  "PARTS_INF,1,2,,, 700.0, 300.0,,,,,,,,,,,,",
                  "PARTS_INF,1,3,,, 500.0, 200.0,,,,,,,,,,,,",
                  "PARTS_UDI,1,1,SPAN,Korpus,Seite,ABS,,,,,,Meier,1,6, 600.0, 400.0,,",
                  "PARTS_UDI,1,2,\"MDF,19\",Korpus,Front,,,,,,,Meier,2,1, 700.0, 300.0,,",
                  "PARTS_UDI,1,3,SPAN,Korpus,Boden,,,,,,,Meier,3,2, 500.0, 200.0,,",
                  "BOARDS,1,1,\"MDF,19-0\",1,2800.0,2070.0,99999,1,0.00,0,,,0",
                  "BOARDS,1,2,SPAN-1,2,2800.0,2070.0,99999,2,0.00,0,,EXTRA,1",
                  "MATERIALS,1,1,\"MDF,19\",,  19.0,1,   4.0,   4.0,  10.0,  10.0, , , , , ,4,1,1,1,,0",
                  "MATERIALS,1,2,SPAN,,  19.0,1,   4.0,   4.0,  10.0,  10.0, , , , , ,4,1,0,1,EXTRA,1",
                  "OFFCUTS,1,1,0,2,2780.0,1442.0,2,",
              })
                  .join('\n'));

    // MDF,19 deselected: its part, board and material are nowhere, the others
    // keep consecutive numbers.
    c = collect(in, {false, true});
    lines = ptx::PtxDataSections(in, c);
    const QString text = lines.join('\n');
    EXPECT_FALSE(text.contains("MDF")) << text.toStdString();
    EXPECT_TRUE(lines.contains("PARTS_REQ,1,1,1,1, 600.0, 400.0,6,0,0,1,6"));
    EXPECT_TRUE(lines.contains("PARTS_REQ,1,2,2,1, 500.0, 200.0,2,0,0,1,2"));
    EXPECT_TRUE(lines.contains("BOARDS,1,1,SPAN-1,1,2800.0,2070.0,99999,2,0.00,0,,EXTRA,1"));
    EXPECT_TRUE(lines.contains("OFFCUTS,1,1,0,1,2780.0,1442.0,2,"));
    // Its plan gets no pattern.
    const QStringList patterns = ptx::PtxPatterns(c);
    EXPECT_EQ(patterns.first(), "PATTERNS,1,1,1,0,2,1,2,,99,99");
    EXPECT_EQ(patterns.filter("PATTERNS").size(), 1);
}

TEST(PtxData, DornaTailOfPartsUdi)
{
    ptx::PtxInput in = input({plan("SPAN", 19, 2800, 2070, 1), block(1, 0, 0, 1, 1, 600, 400)},
                             {row("Seite", "1", "SPAN", "600", "400", {{11, "Oben"}, {12, "Unten"}})});
    in.columnCount = 2;
    in.dorna = true;
    in.customerText = ptx::CustomerText([](int column) -> std::optional<QString> {
        return column == 13 ? QStringLiteral("K1") : column == 15 ? QStringLiteral("a,b") : QString();
    });
    EXPECT_EQ(in.customerText, "K1,\"a,b\",,,,,");
    EXPECT_EQ(ptx::CustomerText([](int) { return std::nullopt; }), "");
    ptx::PtxCollection c = collect(in);
    EXPECT_TRUE(ptx::PtxDataSections(in, c).contains(
        "PARTS_UDI,1,1,SPAN,Korpus,Seite,,,,,,,Meier,1,Oben,Unten,K1,\"a,b\",,,,,"));
}

// ---- cutting patterns ---------------------------------------------------------

TEST(PtxPatterns, RowBlockOfOneAndTwoRows)
{
    const QList<QStringList> rows{row("Seite", "6", "SPAN", "600", "400")};
    ptx::PtxCollection c = collect(input({plan("SPAN", 19, 2800, 2070, 1), block(1, 0, 0, 3, 1, 600, 400),
                                          offcut("9", 0, 404, 2800, 1666)},
                                         rows));
    EXPECT_EQ(ptx::PtxPatterns(c), QStringList({
                                       "PATTERNS,1,1,1,0,1,1,1,,99,99",
                                       "CUTS, 1,   1,   1, 0,   0, 2800.0,   1,    0,   1, HEAD",
                                       "CUTS, 1,   1,   2, 0,   1,  400.0,   1,    0,   1, Längsschnitt",
                                       "CUTS, 1,   1,   3, 0,   2,  600.0,   3,    1,   1, PART 1",
                                       "CUTS, 1,   1,   4, 0,  91, 1666.0,   1,   X1,   1, 9",
                                   }));

    c = collect(input({plan("SPAN", 19, 2800, 2070, 1), block(1, 0, 0, 3, 2, 600, 400)}, rows));
    EXPECT_EQ(cutsOf(ptx::PtxPatterns(c)), QStringList({
                                               "PATTERNS,1,1,1,0,1,1,1,,99,99",
                                               "CUTS, 1,   1,   1, 0,   0, 2800.0,   1,    0,   1, HEAD",
                                               "CUTS, 1,   1,   2, 0,   1,  400.0,   2,    0,   1, Längsschnitt",
                                               "CUTS, 1,   1,   3, 0,   2,  600.0,   3,    1,   1, PART 1",
                                           }));
}

// Every S line is a block with a part of its own: its size as the line gives
// it, its pieces over the plan's boards, "Serienteil", no row. The pattern
// cuts the series pieces out under that part, the scm program frees them
// under it; two series pieces of other sizes are two parts.
TEST(PtxPatterns, SeriesPiecesAreBlocksWithAPartOfTheirOwn)
{
    const QList<QStringList> rows{row("Seite", "6", "SPAN", "600", "400")};
    const QString series =
        resultline::seriesLine(resultline::Engine::Classic, 0, 4040, 2, 1, 3000, 2000, false, 0, false);
    const ptx::PtxInput in = input({plan("SPAN", 19, 2800, 2070, 2), block(1, 0, 0, 3, 1, 600, 400), series}, rows);
    ptx::PtxCollection c = collect(in);
    ASSERT_EQ(c.parts.size(), 2);
    const ptx::PtxPart& s = c.parts[1];
    EXPECT_TRUE(s.series);
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.quantity, 4);
    EXPECT_EQ(s.remark, QStringLiteral("Serienteil"));
    EXPECT_EQ(s.number, 2);
    const QStringList lines = ptx::PtxFileLines(in, c);
    EXPECT_TRUE(lines.contains("PARTS_REQ,1,2,2,1, 300.0, 200.0,4,0,0,1,4")) << lines.join('\n').toStdString();
    // Its extra data: row 0, no row of the order; its own quantity and size
    // where a part gives its row's, every other cell empty.
    const QString emptyCells = QString(",").repeated(18); // columns 13-20 and 23-32
    EXPECT_EQ(lines.filter(QRegularExpression("^PARTS_UDI,")),
              QStringList({"PARTS_UDI,1,1,SPAN,Korpus,Seite,,,,,,,Meier,1,6, 600.0, 400.0" + emptyCells,
                           "PARTS_UDI,1,2,SPAN,Serienteil,,,,,,,,Meier,0,4, 300.0, 200.0" + emptyCells}));
    ptx::PtxInput named = in;
    named.dxfNames = true;
    EXPECT_EQ(ptx::PtxDataSections(named, collect(named)).filter(QRegularExpression("^PARTS_UDI,1,2,")),
              QStringList({"PARTS_UDI,1,2,SPAN,Serienteil,,,,,,,,,,,,,"})); // no drawings
    EXPECT_EQ(cutsOf(lines), QStringList({
                                 "PATTERNS,1,1,1,0,2,1,2,,99,99",
                                 "CUTS, 1,   1,   1, 0,   0, 2800.0,   1,    0,   2, HEAD",
                                 "CUTS, 1,   1,   2, 0,   1,  400.0,   1,    0,   2, Längsschnitt",
                                 "CUTS, 1,   1,   3, 0,   2,  600.0,   3,    1,   2, PART 1",
                                 "CUTS, 1,   1,   4, 0,   1,  200.0,   1,    0,   2, Längsschnitt",
                                 "CUTS, 1,   1,   5, 0,   2,  300.0,   2,    2,   2, PART 2",
                             }));
    const QStringList program = scmProgram(c, in, 0);
    EXPECT_TRUE(program.contains("2=,,2,,,2,,300.0,200.0,2,SPAN,Serienteil,,,,,")) << program.join('\n').toStdString();

    // Another S line of another size: a part of its own.
    const QString other =
        resultline::seriesLine(resultline::Engine::Classic, 12080, 4040, 1, 1, 1800, 1200, false, 0, false);
    c = collect(input({plan("SPAN", 19, 2800, 2070, 2), block(1, 0, 0, 3, 1, 600, 400), series, other}, rows));
    ASSERT_EQ(c.parts.size(), 3);
    EXPECT_EQ(c.parts[2].quantity, 2);
    EXPECT_EQ(c.parts[2].cutLength, 180);
    EXPECT_EQ(c.parts[2].cutWidth, 120);
}

// An offcut's reference is its OFFCUTS number, also behind a deselected material.
TEST(PtxPatterns, OffcutReferenceFollowsItsNumber)
{
    const QList<QStringList> rows{row("Seite", "3", "SPAN", "600", "400"), row("Front", "1", "MDF", "700", "300")};
    const ptx::PtxInput in = input({plan("MDF", 19, 2800, 2070, 1), block(2, 0, 0, 1, 1, 700, 300),
                                    offcut("5", 0, 304, 2800, 1766), plan("SPAN", 19, 2800, 2070, 1),
                                    block(1, 0, 0, 3, 1, 600, 400), offcut("9", 0, 404, 2800, 1666)},
                                   rows);
    ptx::PtxCollection c = collect(in);
    EXPECT_TRUE(ptx::PtxPatterns(c).contains("CUTS, 1,   2,   4, 0,  91, 1666.0,   1,   X2,   1, 9"));
    c = collect(in, {false, true});
    const QStringList lines = ptx::PtxFileLines(in, c);
    EXPECT_TRUE(lines.contains("OFFCUTS,1,1,9,1,2800.0,1666.0,1,"));
    EXPECT_TRUE(lines.contains("CUTS, 1,   1,   4, 0,  91, 1666.0,   1,   X1,   1, 9"));
}

// Slivers at the edge (offcuts of width 0, where the rows end a tenth short
// of the usable width) are no offcuts: no OFFCUTS record, no cut of 0,1 mm
// in the pattern or the scm program, with or without the offcuts as blocks.
TEST(PtxPatterns, ASliverAtTheEdgeIsNoOffcutAndGetsNoCut)
{
    const cutplay::SetOrder order = cutplay::sliverAtTheEdge();
    for (const bool withRemnants : {false, true}) {
        SCOPED_TRACE(withRemnants ? "offcuts as blocks" : "offcuts kept whole");
        ptx::PtxInput in = cutplay::probeInput(order.result, order.rows);
        in.withRemnants = withRemnants;
        ptx::PtxCollection c = collect(in);
        EXPECT_TRUE(c.offcuts.isEmpty());
        const QStringList lines = ptx::PtxFileLines(in, c);
        EXPECT_TRUE(lines.filter(QRegularExpression("^OFFCUTS")).isEmpty()) << lines.join('\n').toStdString();
        EXPECT_EQ(cutsOf(lines), QStringList({
                                     "PATTERNS,1,1,1,0,1,1,1,,99,99",
                                     "CUTS, 1,   1,   1, 0,   0, 2800.0,   1,    0,   1, HEAD",
                                     "CUTS, 1,   1,   2, 0,   1,  500.0,   1,    0,   1, Längsschnitt",
                                     "CUTS, 1,   1,   3, 0,   2, 2800.0,   1,    1,   1, PART 1",
                                     "CUTS, 1,   1,   4, 0,   1, 1565.6,   1,    0,   1, Längsschnitt",
                                     "CUTS, 1,   1,   5, 0,   2, 2240.0,   1,    0,   1, Querschnitt",
                                     "CUTS, 1,   1,   6, 0,   3,  800.0,   1,    0,   1, Aufteilen",
                                     "CUTS, 1,   1,   7, 0,   4, 1117.8,   2,    2,   1, PART 2",
                                     "CUTS, 1,   1,   8, 0,   3,  756.7,   1,    0,   1, Aufteilen",
                                     "CUTS, 1,   1,   9, 0,   4,  800.0,   1,    3,   1, PART 3",
                                     "CUTS, 1,   1,  10, 0,   4, 1435.6,   1,    5,   1, PART 5",
                                     "CUTS, 1,   1,  11, 0,   2,  555.6,   1,    4,   1, PART 4",
                                 }));
        const QStringList program = scmProgram(c, in, 0);
        EXPECT_TRUE(program.contains("NumeroRighe=10"));
        EXPECT_EQ(program.filter(QRegularExpression("^\\d+=")).mid(0, 10),
                  QStringList({"1=P*,0.000000,0,0.000000,0.000000,0.000000,0.000000",
                               "2=Y,500.000000,1,0.000000,0.000000,0.000000,0.000000",
                               "3=Y,1565.600000,1,0.000000,0.000000,0.000000,0.000000",
                               "4=X,2240.000000,1,0.000000,0.000000,0.000000,0.000000",
                               "5=U,800.000000,1,0.000000,0.000000,0.000000,0.000000",
                               "6=V,1117.800000,2,0.000000,0.000000,0.000000,0.000000",
                               "7=U,756.700000,1,0.000000,0.000000,0.000000,0.000000",
                               "8=V,800.000000,1,0.000000,0.000000,0.000000,0.000000",
                               "9=V,1435.600000,1,0.000000,0.000000,0.000000,0.000000",
                               "10=X,555.600000,1,0.000000,0.000000,0.000000,0.000000"}));
    }
}

TEST(PtxPatterns, BarPlansEmptyPlansAndStacks)
{
    const QList<QStringList> rows{row("Seite", "6", "SPAN", "600", "400")};
    // A bar plan takes no number; a plan without blocks has its record only.
    ptx::PtxCollection c = collect(input({bar("LEISTE", 6000, 1), plan("SPAN", 19, 2800, 2070, 1),
                                          plan("SPAN", 19, 2800, 2070, 1), block(1, 0, 0, 3, 1, 600, 400)},
                                         rows));
    QStringList lines = ptx::PtxPatterns(c);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "PATTERNS,1,1,1,0,1,1,1,,99,99");
    EXPECT_EQ(lines[1], "PATTERNS,1,2,1,0,1,1,1,,99,99");

    // Two identical plans, counts 2 and 3, stacked: runs 5, a stack line per part line.
    ptx::PtxInput in = input({plan("SPAN", 19, 2800, 2070, 2), block(1, 0, 0, 3, 1, 600, 400),
                              plan("SPAN", 19, 2800, 2070, 3), block(1, 0, 0, 3, 1, 600, 400)},
                             rows);
    in.stackingHeight = 200;
    c = collect(in);
    lines = ptx::PtxPatterns(c);
    EXPECT_EQ(lines, QStringList({
                         "PATTERNS,1,1,1,0,5,1,5,,99,99",
                         "CUTS, 1,   1,   1, 0,   0, 2800.0,   1,    0,   2, HEAD",
                         "CUTS, 1,   1,   2, 0,   1,  400.0,   1,    0,   2, Längsschnitt",
                         "CUTS, 1,   1,   3, 0,   2,  600.0,   3,    1,   2, PART 1",
                         "CUTS, 1,   1,   4, 0,   2,    0.0,   0,    1,   1, PART 1 (Stapel)",
                     }));
}

TEST(PtxPatterns, NestedPiecesAndTurnedParts)
{
    const QList<QStringList> rows{row("A", "1", "SPAN", "600", "400"), row("B", "1", "SPAN", "500", "100"),
                                  row("C", "1", "SPAN", "100", "500")};
    ptx::PtxCollection c = collect(input({plan("SPAN", 19, 2800, 2070, 1), block(1, 0, 0, 1, 1, 600, 400),
                                          block(2, 604, 0, 1, 1, 500, 100),
                                          block(3, 604, 104, 1, 1, 100, 500, false, true)},
                                         rows));
    // The strip of A's depth, A, then the piece beside it split in B and C.
    EXPECT_EQ(cutsOf(ptx::PtxPatterns(c)), QStringList({
                                               "PATTERNS,1,1,1,0,1,1,1,,99,99",
                                               "CUTS, 1,   1,   1, 0,   0, 2800.0,   1,    0,   1, HEAD",
                                               "CUTS, 1,   1,   2, 0,   1,  400.0,   1,    0,   1, Längsschnitt",
                                               "CUTS, 1,   1,   3, 0,   2,  600.0,   1,    1,   1, PART 1",
                                               "CUTS, 1,   1,   4, 0,   2,  500.0,   1,    0,   1, Querschnitt",
                                               "CUTS, 1,   1,   5, 0,   3,  100.0,   1,    2,   1, PART 2",
                                               "CUTS, 1,   1,   6, 0,   3,  100.0,   1,    3,   1, PART 3 (gedreht)",
                                           }));
}

TEST(PtxPatterns, ColumnBlockBesideALargerPart)
{
    // A column block of 2 x 3 pieces at the corner, then a row block right of it.
    const QList<QStringList> rows{row("A", "6", "SPAN", "300", "200"), row("B", "1", "SPAN", "1000", "600")};
    ptx::PtxCollection c = collect(input({plan("SPAN", 19, 2800, 2070, 1), block(1, 0, 0, 2, 3, 300, 200, true),
                                          block(2, 608, 0, 1, 1, 1000, 600)},
                                         rows));
    // One strip as deep as the block (3 x 200 + 2 x 4), two columns of A
    // alike, then B with the rest of the strip below it.
    EXPECT_EQ(cutsOf(ptx::PtxPatterns(c)), QStringList({
                                               "PATTERNS,1,1,1,0,1,1,1,,99,99",
                                               "CUTS, 1,   1,   1, 0,   0, 2800.0,   1,    0,   1, HEAD",
                                               "CUTS, 1,   1,   2, 0,   1,  608.0,   1,    0,   1, Längsschnitt",
                                               "CUTS, 1,   1,   3, 0,   2,  300.0,   2,    0,   1, Querschnitt",
                                               "CUTS, 1,   1,   4, 0,   3,  200.0,   3,    1,   1, PART 1",
                                               "CUTS, 1,   1,   5, 0,   2, 1000.0,   1,    0,   1, Querschnitt",
                                               "CUTS, 1,   1,   6, 0,   3,  600.0,   1,    2,   1, PART 2",
                                           }));
}

// A part as long as the board less its trims gets its cross cut too: a saw
// that takes the left trim with the first cross cut of each strip frees it at
// its length, and one that takes all four trims first as well.
TEST(PtxPatterns, AFullLengthPartGetsItsCrossCut)
{
    const QList<QStringList> rows{row("Boden", "3", "SPAN", "2780", "500"), row("Wand", "1", "SPAN", "2780", "2050")};
    ptx::PtxInput in = input({plan("SPAN", 19, 2800, 2070, 1, false, {10, 10, 10, 10}), block(1, 0, 0, 1, 3, 2780, 500),
                              plan("SPAN", 19, 2800, 2070, 1, false, {10, 10, 10, 10}),
                              block(2, 0, 0, 1, 1, 2780, 2050)},
                             rows);
    in.trimTopBottom = in.trimLeftRight = true;
    ptx::PtxCollection c = collect(in);
    EXPECT_EQ(cutsOf(ptx::PtxPatterns(c)), QStringList({
                                               "PATTERNS,1,1,1,0,1,1,1,,99,99",
                                               "CUTS, 1,   1,   1, 0,   0, 2800.0,   1,    0,   1, HEAD",
                                               "CUTS, 1,   1,   2, 0,   1,  500.0,   3,    0,   1, Längsschnitt",
                                               "CUTS, 1,   1,   3, 0,   2, 2780.0,   1,    1,   1, PART 1",
                                               "PATTERNS,1,2,1,0,1,1,1,,99,99",
                                               "CUTS, 1,   2,   1, 0,   0, 2800.0,   1,    0,   1, HEAD",
                                               "CUTS, 1,   2,   2, 0,   1, 2050.0,   1,    0,   1, Längsschnitt",
                                               "CUTS, 1,   2,   3, 0,   2, 2780.0,   1,    2,   1, PART 2",
                                           }));
    int plans = 0;
    EXPECT_EQ(cutplay::playPtx(in, &plans).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(plans, 2);
}

TEST(PtxPatterns, APlanNoStraightCutsFreeGetsNoPattern)
{
    const QList<QStringList> rows{row("A", "2", "SPAN", "600", "400"), row("B", "2", "SPAN", "400", "600")};
    ptx::PtxCollection c = collect(input({plan("SPAN", 19, 1000, 1000, 1, false, {}, 0),
                                          block(1, 0, 0, 1, 1, 600, 400), block(2, 600, 0, 1, 1, 400, 600),
                                          block(1, 400, 600, 1, 1, 600, 400), block(2, 0, 400, 1, 1, 400, 600),
                                          plan("SPAN", 19, 2800, 2070, 1), block(1, 0, 0, 1, 1, 600, 400)},
                                         rows));
    const QStringList lines = ptx::PtxPatterns(c);
    EXPECT_EQ(c.unfreedPlans, QStringList{"Schnittplan 1 (SPAN)"});
    EXPECT_EQ(lines.value(0), "PATTERNS,1,1,2,0,1,1,1,,99,99"); // the next plan takes the number
    EXPECT_EQ(lines.filter("PATTERNS").size(), 1);
}

// ---- scm cut lists and programs -------------------------------------------------

TEST(ScmPrograms, CutListsOfTheTwoBlockKinds)
{
    const QList<QStringList> rows{row("Seite", "3", "SPAN", "600", "400"), row("Boden", "6", "SPAN", "300", "200")};
    ptx::PtxInput in = input({plan("SPAN", 19, 2800, 2070, 1, false, {10, 10, 10, 10}), block(1, 0, 0, 3, 1, 600, 400),
                              plan("SPAN", 19, 2800, 2070, 1, false, {10, 10, 10, 10}),
                              block(2, 0, 0, 2, 3, 300, 200, true)},
                             rows);
    in.trimTopBottom = true;
    in.trimLeftRight = true;
    ptx::PtxCollection c = collect(in);
    // The left trim, the P strips (three alike: one line), the top trim off
    // each, the parts below it (their pieces over the board: 3 and 3 x 2).
    EXPECT_EQ(scmCodes(c.plans[0]), QStringList({"RP 1 10 -1 0", "P 3 600 -1 0", "RY 1 10 -1 0", "Y 1 400 0 3"}));
    EXPECT_EQ(scmCodes(c.plans[1]), QStringList({"RP 1 10 -1 0", "P 2 300 -1 0", "RY 1 10 -1 0", "Y 3 200 1 6"}));
    EXPECT_TRUE(c.unwrittenBlocks.isEmpty());

    const QStringList program = scmProgram(c, in, 0);
    EXPECT_EQ(program, QStringList({"[Intestazione]",
                                    "Descrizione=SPAN  2800 X 2070 X 19",
                                    "Lunghezza=2800.000000",
                                    "Larghezza=2070.000000",
                                    "Spessore=19.000000",
                                    "AltPacco=19.000000",
                                    "",
                                    "[Righe]",
                                    "NumeroRighe=4",
                                    "1=RP,10.000000,1,0.000000,0.000000,0.000000,0.000000",
                                    "2=P,600.000000,3,0.000000,0.000000,0.000000,0.000000",
                                    "3=RY,10.000000,1,0.000000,0.000000,0.000000,0.000000",
                                    "4=Y,400.000000,1,0.000000,0.000000,0.000000,0.000000",
                                    "",
                                    "[Dati]",
                                    "NumeroDati=1",
                                    "1=,,3,,,1,Seite,600.0,400.0,3,SPAN,Korpus,,,,,",
                                    "",
                                    "[Riferimenti]",
                                    "1=",
                                    "2=",
                                    "3=",
                                    "4=(1)"}));
}

TEST(ScmPrograms, PercentSignsInNamesStayAsTyped)
{
    const QList<QStringList> rows{row("Seite", "1", "SPAN %2", "600", "400")};
    ptx::PtxInput in = input({plan("SPAN %2", 19, 2800, 2070, 1), block(1, 0, 0, 1, 1, 600, 400)}, rows);
    ptx::PtxCollection c = collect(in);
    EXPECT_EQ(scmProgram(c, in, 0).value(1), "Descrizione=SPAN %2  2800 X 2070 X 19");
    EXPECT_EQ(ptx::ScmListLines(ptx::ScmListEntries(c, "A%3"), "A%3.SCM").value(5), "1=A%3.001,1,1");
}

// The saw reads a [Dati] line by position, split at every comma: a comma or
// quote in a name never moves the sizes and counts after it.
TEST(ScmPrograms, DataCellsHoldNoCommaAndEveryLineHasTheTablesFields)
{
    const ScopedNumberFormat german(NumberFormat::german());
    struct Case {
        const char* typed;
        const char* written;
    };
    for (const Case& k : {Case{"W2049,9", "W2049.9"}, Case{"FURNIER 0,6 BUCHE", "FURNIER 0.6 BUCHE"},
                          Case{"links, oben", "links oben"}, Case{"links ,oben", "links oben"},
                          Case{"a,b", "a b"}, Case{"3/4\" Platte", "3/4'' Platte"}, Case{"Zeile\r\nzwei", "Zeile zwei"},
                          Case{"SPAN %2; roh", "SPAN %2; roh"}, Case{"", ""}})
        EXPECT_EQ(ptx::ScmDataCell(QString::fromUtf8(k.typed)), QString::fromUtf8(k.written)) << k.typed;

    const QList<QStringList> rows{row("W2049,9", "3", "SPAN, roh", "700", "2049,9",
                                      {{3, "Korpus \"A\""}, {7, "FURNIER 0,6 BUCHE"}, {8, "ABS, 2"}, {9, "ABS 1,5"},
                                       {10, "ABS 2"}})};
    ptx::PtxInput in = input({plan("SPAN, roh", 19, 2800, 2070, 1), block(1, 0, 0, 3, 1, 700, 2049)}, rows);
    ptx::PtxCollection c = collect(in);
    const QList<ptx::ScmListEntry> entries = ptx::ScmListEntries(c, in.exportName);
    ASSERT_EQ(entries.size(), 1);
    QStringList notes;
    const QStringList program = ptx::ScmProgramLines(c, entries, 0, in, &notes);
    const qsizetype at = program.indexOf("NumeroDati=1");
    ASSERT_GE(at, 0);
    // Split as the saw splits: sixteen fields, each followed by a comma.
    const QStringList fields = program[at + 1].section('=', 1).split(',');
    ASSERT_EQ(fields.size(), 17) << program[at + 1].toStdString();
    EXPECT_EQ(fields.last(), "");
    EXPECT_EQ(fields[2], "3");
    EXPECT_EQ(fields[5], "1");
    EXPECT_EQ(fields[6], "W2049.9");
    EXPECT_EQ(fields[7], "700.0");
    EXPECT_EQ(fields[8], "2049.9");
    EXPECT_EQ(fields[9], "3");
    EXPECT_EQ(fields[10], "SPAN roh");
    EXPECT_EQ(fields[11], "Korpus ''A''");
    EXPECT_EQ(fields.mid(12, 4).join('|'), "ABS 1.5|ABS 2|ABS 2|FURNIER 0.6 BUCHE");
    // The board's description is no list of fields: its name stays as typed.
    EXPECT_EQ(program.value(1), "Descrizione=SPAN, roh  2800 X 2070 X 19");
    // Each changed cell named once, with its row and column; one that needed
    // no change ("ABS 2" on the right) is not.
    EXPECT_EQ(notes.join('\n'), QStringList({"Zeile 1, Kennung: \"W2049,9\" steht als \"W2049.9\"",
                                             "Zeile 1, Plattenart: \"SPAN, roh\" steht als \"SPAN roh\"",
                                             "Zeile 1, Bemerkung: \"Korpus \"A\"\" steht als \"Korpus ''A''\"",
                                             "Zeile 1, Kante hinten: \"ABS 1,5\" steht als \"ABS 1.5\"",
                                             "Zeile 1, Kante links: \"ABS, 2\" steht als \"ABS 2\"",
                                             "Zeile 1, Kante vorne: \"FURNIER 0,6 BUCHE\" steht als "
                                             "\"FURNIER 0.6 BUCHE\""})
                                     .join('\n'));
    ptx::ScmProgramLines(c, entries, 0, in, &notes);
    EXPECT_EQ(notes.size(), 6) << "a second program of the part names nothing twice";
}

TEST(ScmPrograms, ListEntriesAndDeepBlocks)
{
    const QList<QStringList> rows{row("Seite", "9", "SPAN", "600", "400")};
    // A plan of two blocks of one part; a plan whose walk makes no line; a
    // second program of the same material.
    ptx::PtxInput in = input({plan("SPAN", 0, 2800, 2070, 2), block(1, 0, 0, 3, 1, 600, 400),
                              block(1, 0, 404, 3, 1, 600, 400), plan("SPAN", 0, 2800, 2070, 1),
                              plan("SPAN", 0, 2800, 2070, 1), block(1, 0, 0, 1, 1, 600, 400)},
                             rows);
    in.stackingHeight = 60;
    ptx::PtxCollection c = collect(in);
    const QList<ptx::ScmListEntry> entries = ptx::ScmListEntries(c, "A1");
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].fileName, "A1.001");
    EXPECT_EQ(entries[1].fileName, "A1.002");
    EXPECT_EQ(entries[1].plan, 2);
    EXPECT_EQ(ptx::ScmListLines(entries, "A1.SCM"),
              QStringList({"[Intestazione]", "Descrizione=QUORIX A1.SCM", "", "[Righe]", "NumeroRighe=2",
                           "1=A1.001,2,1", "2=A1.002,1,0"}));
    const QStringList program = scmProgram(c, in, 0);
    EXPECT_TRUE(program.contains("Descrizione=SPAN  2800 X 2070 X 19"));
    EXPECT_TRUE(program.contains("AltPacco=60.000000"));
    // One part over two cut lines: one [Dati] line with the pieces summed.
    EXPECT_TRUE(program.contains("NumeroDati=1"));
    EXPECT_TRUE(program.contains("1=,,6,,,1,Seite,600.0,400.0,6,SPAN,Korpus,,,,,"));
    // The same part in the next program has its own line there.
    EXPECT_TRUE(scmProgram(c, in, 2).contains("1=,,1,,,1,Seite,600.0,400.0,1,SPAN,Korpus,,,,,"));

    // Blocks nested deeper than the saw's five letters: the V piece still
    // holding the last part (40 x 40 in a piece 40 x 80) is cut off whole and
    // cut apart by a recut program on a board of its size, listed after its
    // plan's program and run once per such piece on the plan's boards.
    ptx::PtxInput deep = input({plan("SPAN", 19, 2800, 2070, 2), block(1, 0, 0, 1, 1, 600, 1000),
                                block(1, 604, 0, 1, 1, 500, 400, true), block(1, 604, 404, 1, 1, 300, 300),
                                block(1, 908, 404, 1, 1, 150, 100, true), block(1, 908, 508, 1, 1, 80, 80),
                                block(1, 992, 508, 1, 1, 40, 40, true)},
                               rows);
    c = collect(deep);
    EXPECT_TRUE(c.unwrittenBlocks.isEmpty());
    EXPECT_EQ(scmCodes(c.plans[0]),
              QStringList({"P 1 600 -1 0", "Y 1 1000 0 1", "P 1 500 -1 0", "Y 1 400 0 1", "Y 1 300 -1 0",
                           "X 1 300 0 1", "X 1 150 -1 0", "U 1 100 0 1", "U 1 80 -1 0", "V 1 80 0 1", "V 1 40 -1 0"}));
    ASSERT_EQ(c.plans[0].scmRecuts.size(), 1);
    const ptx::ScmRecut& recut = c.plans[0].scmRecuts[0];
    EXPECT_EQ(recut.length, 40);
    EXPECT_EQ(recut.width, 80);
    EXPECT_EQ(recut.count, 1);
    ASSERT_EQ(recut.sources.size(), 1);
    EXPECT_EQ(recut.sources[0].program, -1);
    EXPECT_EQ(recut.sources[0].line, 10);
    ptx::PtxPlan onRecut;
    onRecut.scm = recut.lines;
    EXPECT_EQ(scmCodes(onRecut), QStringList({"P* 0 0 -1 0", "Y 1 40 0 1"})); // the whole piece, then the part
    const QList<ptx::ScmListEntry> deepEntries = ptx::ScmListEntries(c, "A1");
    ASSERT_EQ(deepEntries.size(), 2);
    EXPECT_EQ(deepEntries[1].recut, 0);
    EXPECT_EQ(deepEntries[1].count, 2);
    // The recut program names the program and line its piece comes off, and
    // that line names the recut program where a part's number would stand.
    EXPECT_EQ(scmProgram(c, deep, 0, 0).value(1), "Descrizione=SPAN  40 X 80 X 19  Nachschnitt aus A1.001 Zeile 11");
    // A size found as a difference a hair below its half is rounded from its
    // tenths: 520.3 - 8.8 is 511.49999..., written 512.
    c.plans[0].scmRecuts[0].width = 520.3 - 8.8;
    EXPECT_EQ(scmProgram(c, deep, 0, 0).value(1), "Descrizione=SPAN  40 X 512 X 19  Nachschnitt aus A1.001 Zeile 11");
    const QStringList parent = scmProgram(c, deep, 0);
    EXPECT_EQ(parent.mid(parent.indexOf("[Riferimenti]") + 10), (QStringList{"10=(1)", "11=A1.002"}));
}

TEST(ScmPrograms, RecutProgramsNameTheirLinesAndPiecesCutAlikeShareOne)
{
    const QList<QStringList> rows{row("Seite", "20", "SPAN", "600", "400")};
    // Three times the nesting of six levels: beside it, below it, and below
    // it again with the last part at the foot of its piece instead of the
    // head. The first two pieces 40 x 80 are cut alike (one program, run for
    // each of them); the third has the same size but other contents.
    QStringList result{plan("SPAN", 19, 2800, 2070, 3)};
    auto nest = [&](int x, int y, int lastY) {
        result << block(1, x, y, 1, 1, 600, 1000) << block(1, x + 604, y, 1, 1, 500, 400, true)
               << block(1, x + 604, y + 404, 1, 1, 300, 300) << block(1, x + 908, y + 404, 1, 1, 150, 100, true)
               << block(1, x + 908, y + 508, 1, 1, 80, 80) << block(1, x + 992, y + lastY, 1, 1, 40, 40, true);
    };
    nest(0, 0, 508);
    nest(1108, 0, 508);
    nest(0, 1004, 548);
    ptx::PtxInput in = input(result, rows);
    const ptx::PtxCollection c = collect(in);
    ASSERT_TRUE(c.unwrittenBlocks.isEmpty());
    const QList<ptx::ScmListEntry> entries = ptx::ScmListEntries(c, "A1");
    EXPECT_EQ(ptx::ScmListLines(entries, "A1.SCM").mid(4),
              (QStringList{"NumeroRighe=3", "1=A1.001,3,1", "2=A1.002,6,0", "3=A1.003,3,0"}));
    // Lines 11 and 31 cut off the pieces of the first program, line 20 the
    // piece of the second; each recut program names its lines.
    const QStringList board = scmProgram(c, in, 0);
    const qsizetype refs = board.indexOf("[Riferimenti]");
    EXPECT_EQ(board.value(refs + 11), "11=A1.002");
    EXPECT_EQ(board.value(refs + 20), "20=A1.003");
    EXPECT_EQ(board.value(refs + 31), "31=A1.002");
    EXPECT_EQ(board.filter(QRegularExpression("^[0-9]+=A1")).size(), 3);
    EXPECT_EQ(scmProgram(c, in, 0, 0).value(1), "Descrizione=SPAN  40 X 80 X 19  Nachschnitt aus A1.001 Zeile 11, 31");
    EXPECT_EQ(scmProgram(c, in, 0, 1).value(1), "Descrizione=SPAN  40 X 80 X 19  Nachschnitt aus A1.001 Zeile 20");
    ASSERT_EQ(c.plans[0].scmRecuts.size(), 2);
    EXPECT_EQ(c.plans[0].scmRecuts[0].count, 2);

    // An operator who follows the names frees every part, also with the
    // list's lines swapped; taking the pieces of one size by the list's
    // order instead runs the second program on the piece of line 11 and
    // loses its part.
    cutplay::ScmListRun run;
    run.list = ptx::ScmListLines(entries, "A1.SCM");
    for (int i = 0; i < entries.size(); ++i)
        run.programs[entries[i].fileName] = ptx::ScmProgramLines(c, entries, i, in);
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    run.board = [&](const QString& program) -> std::optional<cutplay::Plan> {
        if (program != "A1.001")
            return std::nullopt;
        return cutplay::planOf(parsed.plans[0], parsed, true, [](const resultline::BlockRecord&) { return "1"; });
    };
    cutplay::ScmListCounts met;
    EXPECT_EQ(cutplay::playScmList(run, &met), QStringList());
    EXPECT_EQ(met.plans, 1);
    EXPECT_EQ(met.recutPieces, 3);
    EXPECT_EQ(met.shared, 1);
    EXPECT_EQ(met.oneSizeOtherContents, 1);
    std::swap(run.list[6], run.list[7]); // the two programs of one size
    EXPECT_EQ(cutplay::playScmList(run, &met, true), QStringList());
    EXPECT_EQ(met.deferred, 0);
    std::swap(run.list[5], run.list[7]); // the board's program last
    EXPECT_EQ(cutplay::playScmList(run, &met, true), QStringList());
    EXPECT_EQ(met.deferred, 2); // both wait for it
    QList<cutplay::Plan> left;
    const cutplay::Plan plan = *run.board("A1.001");
    EXPECT_EQ(cutplay::play(plan, cutplay::scmCuts(run.programs["A1.001"], 4), cutplay::Trims::InFile, {}, &left),
              QStringList());
    ASSERT_EQ(left.size(), 3);
    EXPECT_EQ(left[0].fromRecord, 11);
    EXPECT_EQ(left[0].named, "A1.002");
    const QStringList wrong = cutplay::play(left[0], cutplay::scmCuts(run.programs["A1.003"], 4), cutplay::Trims::InFile);
    EXPECT_TRUE(wrong.filter("never comes out").size() == 1) << wrong.join('\n').toStdString();
}
