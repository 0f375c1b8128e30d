#include "foundation/CutSize.h"
#include "platform/LibText.h"

#include <gtest/gtest.h>
#include <map>

using namespace cutsize;

namespace {

class FakeLookup : public Lookup {
public:
    std::map<QString, QString> edges{{QStringLiteral("ABS1"), QStringLiteral("0,5")}};
    std::map<QString, std::pair<QString, QString>> boards;
    std::optional<QString> edgeThicknessText(const QString& name) const override
    {
        auto it = edges.find(name);
        return it == edges.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    std::optional<std::pair<QString, QString>> boardOversizeText(const QString& m) const override
    {
        auto it = boards.find(m);
        return it == boards.end() ? std::nullopt : std::optional<std::pair<QString, QString>>(it->second);
    }
    QString edgeNameOfCode(const QString& t) const override { return t == QLatin1String("1") ? QStringLiteral("ABS1") : t; }
    QString coatingNameOfCode(const QString& t) const override { return t == QLatin1String("3") ? QStringLiteral("HPL") : t; }
};

PlainOrderRows oneRow(const QList<std::pair<int, QString>>& cells)
{
    PlainOrderRows o;
    o.addRow(cells);
    return o;
}

} // namespace

TEST(CutSize, EdgesDeductedAndMaterialOversizePerEdge)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    FakeLookup lk;
    Options opt;
    opt.deductEdges = true;
    opt.withOversize = true;
    opt.oversizePerEdge = true;
    opt.oversizeGrid = {{QString(), QStringLiteral("SPAN"), QStringLiteral("2"), QStringLiteral("0")}};
    const PlainOrderRows o = oneRow({{4, "SPAN"}, {8, "1"}, {10, "1"}});
    int l = 6000, w = 4000;
    PartCutSize(l, w, o, 1, QLatin1Char('P'), opt, lk);
    EXPECT_EQ(l, 6030); // 6000 - 10 + 40
    EXPECT_EQ(w, 4000); // no edges across: no oversize either
}

TEST(CutSize, EdgeThicknessFallbacks)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    FakeLookup lk;
    struct Case { const char* edge; double mm; };
    const Case cases[] = {{"", 0}, {"1", 0.5}, {"ABS 2mm", 2}, {"ÜB3", -3}, {"K0.5", 0.5}, {"K0,5", 0.5}, {"üb3", 3}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(EdgeThicknessMm(QString::fromUtf8(c.edge), lk), c.mm) << c.edge;
}

TEST(CutSize, RowOversizeReplacesMaterialOversizeExceptForCoatings)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    FakeLookup lk;
    lk.boards[QStringLiteral("SPAN")] = {QStringLiteral("3"), QStringLiteral("3")};
    lk.boards[QStringLiteral("HPL")] = {QStringLiteral("1"), QStringLiteral("1")};
    Options opt;
    opt.withOversize = true;
    const PlainOrderRows o = oneRow({{4, "SPAN"}, {11, "3"}, {31, "2"}});
    int l = 6000, w = 4000;
    PartCutSize(l, w, o, 1, QLatin1Char('P'), opt, lk);
    EXPECT_EQ(l, 6000);
    EXPECT_EQ(w, 4020);
    l = 6000, w = 4000;
    PartCutSize(l, w, o, 1, QLatin1Char('1'), opt, lk);
    EXPECT_EQ(l, 6010); // the coating's own material oversize from the board table
    EXPECT_EQ(w, 4010);
    // Without "Übermass berücksichtigen" nothing of the material is added.
    opt.withOversize = false;
    l = 0, w = 4000;
    PartCutSize(l, w, o, 1, QLatin1Char('1'), opt, lk);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(w, 4000);
}

TEST(CutSize, OversizeGridRules)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    FakeLookup lk;
    lk.boards[QStringLiteral("MDF")] = {QStringLiteral("7"), QStringLiteral("7")};
    Options opt;
    opt.withOversize = true;
    opt.oversizeGrid = {{QString(), QString(), QStringLiteral("1"), QStringLiteral("1")},
                        {QString(), QStringLiteral("span"), QStringLiteral("2"), QStringLiteral("2")},
                        {QString(), QStringLiteral("SPAN"), QStringLiteral("4"), QStringLiteral("5")}};
    EXPECT_EQ(MaterialOversize(QStringLiteral("Span"), {}, {}, {}, {}, opt, lk), std::make_pair(4.0, 5.0)); // lower row wins
    EXPECT_EQ(MaterialOversize(QStringLiteral("MDF"), {}, {}, {}, {}, opt, lk), std::make_pair(1.0, 1.0)); // default row first
    opt.oversizeGrid.removeFirst();
    EXPECT_EQ(MaterialOversize(QStringLiteral("MDF"), {}, {}, {}, {}, opt, lk), std::make_pair(7.0, 7.0));
    opt.oversizePerEdge = true;
    EXPECT_EQ(MaterialOversize(QStringLiteral("MDF"), QStringLiteral("x"), {}, QStringLiteral("x"), {}, opt, lk),
              std::make_pair(0.0, 14.0));
}

TEST(CutSize, LabelDeductionAlwaysDeducts)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    FakeLookup lk;
    Options opt; // "Kantenstärke" off
    const PlainOrderRows o = oneRow({{4, "SPAN"}, {7, "ABS 2mm"}, {8, "1"}, {9, "1"}, {10, "1"}});
    int l = 6000, w = 4000;
    PartCutSize(l, w, o, 1, QLatin1Char('P'), opt, lk);
    EXPECT_EQ(l, 6000);
    double lm = 600, wm = 400;
    DeductRowEdgesMm(lm, wm, o, 1, lk);
    EXPECT_DOUBLE_EQ(lm, 599);
    EXPECT_DOUBLE_EQ(wm, 397.5);
}

// A size cell is taken as the engines read it, or refused with its reason:
// an empty or 0 length is an article row, a width of 0 a bar part; a text
// that is no number, a negative size or one beyond the largest board is no
// size, never a wrapped number.
TEST(CutSize, OrderSizesTheEnginesTakeOrRefuse)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    const struct {
        const char* text;
        std::optional<int32_t> tenths;
        const char* problem;
    } cases[] = {{"", 0, ""},
                 {"  ", 0, ""},
                 {"0", 0, ""},
                 {"600", 6000, ""},
                 {" 1.200,5 ", 12005, ""},
                 {"2800 mm", 28000, ""},
                 {"100000", 1000000, ""},
                 {"abc", std::nullopt, "Länge \"abc\" ist keine Zahl."},
                 {"NAN", std::nullopt, "Länge \"NAN\" ist keine Zahl."},
                 {"-5", std::nullopt, "Länge \"-5\" darf nicht negativ sein."},
                 {"100000,1", std::nullopt, "Länge \"100000,1\" ist zu groß (höchstens 100.000)."},
                 {"1e9", std::nullopt, "Länge \"1e9\" ist zu groß (höchstens 100.000)."},
                 {"1e300", std::nullopt, "Länge \"1e300\" ist zu groß (höchstens 100.000)."},
                 // A unit after the number is the order's own or no size of it.
                 {"12 MM", 120, ""},
                 {"12 cm", std::nullopt, "Länge \"12 cm\" ist in \"cm\" angegeben; Größen des Auftrags sind in mm."},
                 {"0,5 m", std::nullopt, "Länge \"0,5 m\" ist in \"m\" angegeben; Größen des Auftrags sind in mm."},
                 {"600 x 400", std::nullopt, "Länge \"600 x 400\" ist keine Zahl."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OrderSizeTenths(QString::fromUtf8(c.text)), c.tenths);
        EXPECT_EQ(OrderSizeProblem(QStringLiteral("Länge"), QString::fromUtf8(c.text)).toStdString(), std::string(c.problem));
    }
    // A row: the width of an article row is not judged.
    PlainOrderRows rows;
    rows.addRow({{5, "600"}, {6, "-1"}});
    rows.addRow({{5, ""}, {6, "abc"}});
    rows.addRow({{5, "x"}, {6, "y"}});
    rows.addRow({{5, "900"}, {6, ""}});
    EXPECT_EQ(OrderRowSizeProblems(rows, 1, Lookup(), Options()), QStringList{"Breite \"-1\" darf nicht negativ sein."});
    EXPECT_TRUE(OrderRowSizeProblems(rows, 2, Lookup(), Options()).isEmpty());
    EXPECT_EQ(OrderRowSizeProblems(rows, 3, Lookup(), Options()), (QStringList{"Länge \"x\" ist keine Zahl.", "Breite \"y\" ist keine Zahl."}));
    EXPECT_TRUE(OrderRowSizeProblems(rows, 4, Lookup(), Options()).isEmpty());
    // A length of 0 is an article's only without a width; beside one it is
    // a part no engine cuts, named as a negative size is.
    const struct {
        const char *length, *width;
        bool article;
        QStringList problems;
    } zeros[] = {{"0", "400", false, {"Länge \"0\" muss größer als 0 sein."}},
                 {" -0 ", "400", false, {"Länge \"-0\" muss größer als 0 sein."}},
                 {"0,0", "-300", false, {"Länge \"0,0\" muss größer als 0 sein.", "Breite \"-300\" darf nicht negativ sein."}},
                 {"0", "abc", false, {"Länge \"0\" muss größer als 0 sein.", "Breite \"abc\" ist keine Zahl."}},
                 {"0", "", true, {}},
                 {"0", "0", true, {}},
                 {"-0", "-0", true, {}},
                 {"", "400", true, {}},
                 {"600", "0", false, {}}};
    for (const auto& z : zeros) {
        SCOPED_TRACE(std::string(z.length) + " x " + z.width);
        PlainOrderRows one;
        one.addRow({{5, QString::fromUtf8(z.length)}, {6, QString::fromUtf8(z.width)}});
        EXPECT_EQ(OrderRowSizeProblems(one, 1, Lookup(), Options()), z.problems);
        EXPECT_EQ(IsArticleSize(QString::fromUtf8(z.length), QString::fromUtf8(z.width)), z.article);
    }
    EXPECT_EQ(OrderRowSizeTenths(rows, 4), std::make_optional(std::make_pair(int32_t(9000), int32_t(0))));
    EXPECT_EQ(OrderRowSizeTenths(rows, 1), std::nullopt);
}

// A width of 0 or none beside a length reads as a bar part: on a bar
// material (or one whose parts are always bars) it is one, on a board
// material it is a part without a width, which no engine cuts and every
// check names. Sizes the check refuses on their own are named as before.
TEST(CutSize, APartOfABoardMaterialHasAWidth)
{
    ScopedNumberFormat german{QStringLiteral(",.")};
    struct Boards : Lookup {
        bool isBoardMaterial(const QString& m) const override
        {
            return m.compare(QLatin1String("MDF 19"), Qt::CaseInsensitive) == 0 || m == QLatin1String("PFG 40");
        }
    } boards;
    const struct {
        const char *material, *length, *width;
        bool missesWidth;
        QStringList problems;
    } cases[] = {{"MDF 19", "700", "0", true, {"Breite \"0\" muss größer als 0 sein."}},
                 {" mdf 19 ", "700", " 0,0 ", true, {"Breite \"0,0\" muss größer als 0 sein."}},
                 {"MDF 19", "700", "-0", true, {"Breite \"-0\" muss größer als 0 sein."}},
                 {"MDF 19", "700", "", true, {"Breite fehlt."}},
                 {"MDF 19", "700", "0,04", true, {"Breite \"0,04\" muss größer als 0 sein."}},
                 {"MDF 19", "700", "400", false, {}},
                 {"MDF 19", "700", "-3", false, {"Breite \"-3\" darf nicht negativ sein."}},
                 {"MDF 19", "-5", "0", false, {"Länge \"-5\" darf nicht negativ sein."}},
                 {"MDF 19", "0", "0", false, {}},     // an article
                 {"MDF 19", "", "", false, {}},
                 {"ALU 20", "700", "0", false, {}},   // a bar
                 {"ALU 20", "700", "", false, {}},
                 {"PFG 40", "700", "0", false, {}},   // always bars
                 {"", "700", "0", false, {}},
                 // A width the plan line writes as a bar's ("0"): a tenth.
                 {"MDF 19", "700", "0,1", true, {"Breite \"0,1\" ist zu klein (mindestens 0,2)."}},
                 {"MDF 19", "700", " 0,05 ", true, {"Breite \"0,05\" ist zu klein (mindestens 0,2)."}},
                 {"MDF 19", "700", "0,149", true, {"Breite \"0,149\" ist zu klein (mindestens 0,2)."}},
                 {"MDF 19", "700", "0,15", false, {}},   // 0,2
                 {"MDF 19", "700", "0,2", false, {}},
                 {"ALU 20", "700", "0,1", false, {}},    // a bar
                 {"PFG 40", "700", "0,1", false, {}},
                 // A width without a length: a part whose length is missing.
                 {"MDF 19", "", "400", false, {"Länge fehlt."}},
                 {" mdf 19", "  ", "400", false, {"Länge fehlt."}},
                 {"MDF 19", "", "abc", false, {"Länge fehlt.", "Breite \"abc\" ist keine Zahl."}},
                 {"MDF 19", "", "0,1", true, {"Länge fehlt.", "Breite \"0,1\" ist zu klein (mindestens 0,2)."}},
                 {"MDF 19", "", "0", false, {}},        // an article
                 {"ALU 20", "", "400", false, {}},      // an article of another table
                 {"PFG 40", "", "400", false, {}},
                 {"", "", "400", false, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.material) + ": " + c.length + " x " + c.width);
        PlainOrderRows one;
        one.addRow({{2, "3"}, {4, QString::fromUtf8(c.material)}, {5, QString::fromUtf8(c.length)}, {6, QString::fromUtf8(c.width)}});
        EXPECT_EQ(OrderRowSizeProblems(one, 1, boards, Options()), c.problems);
        EXPECT_EQ(OrderRowPartProblems(one, 1, boards, Options()), c.problems);
        EXPECT_EQ(OrderRowMissesWidth(one, 1, boards), c.missesWidth);
        EXPECT_EQ(OrderRowSizeRefused(one, 1, boards, Options()), c.missesWidth);
        const bool missesLength = c.problems.value(0) == QStringLiteral("Länge fehlt.");
        EXPECT_EQ(IsArticleRow(one.cell(1, 4), one.cell(1, 5), one.cell(1, 6), boards),
                  IsArticleSize(one.cell(1, 5), one.cell(1, 6)) && !missesLength);
        // Without master data no material is known to be a board's.
        EXPECT_FALSE(OrderRowMissesWidth(one, 1, Lookup()));
        EXPECT_TRUE(OrderMissingLengthProblem(one.cell(1, 4), one.cell(1, 5), one.cell(1, 6), Lookup()).isEmpty());
    }
    // The quantity of a part whose length is missing is judged as a part's.
    PlainOrderRows rows;
    rows.addRow({{2, "1,5"}, {4, "MDF 19"}, {6, "400"}});
    rows.addRow({{2, "1,5"}, {4, "ALU 20"}, {6, "400"}});
    EXPECT_EQ(OrderRowPartProblems(rows, 1, boards, Options()), QStringList{"Stück \"1,5\" ist keine ganze Zahl."});
    EXPECT_TRUE(OrderRowPartProblems(rows, 2, boards, Options()).isEmpty());
}

// Where a row's kind is told by its length, a board material's width
// beside no length (or a length of 0) makes a board part the run does not
// optimise; every other row keeps the kind its sizes give.
TEST(CutSize, ABoardWidthWithoutALengthIsAPartNotAnArticle)
{
    struct Boards : Lookup {
        bool isBoardMaterial(const QString& m) const override
        {
            return m.compare(QLatin1String("MDF 19"), Qt::CaseInsensitive) == 0 || m == QLatin1String("PFG 40");
        }
    } boards;
    const struct {
        const char *material, *length, *width;
        bool boardPart;
    } cases[] = {{"MDF 19", "", "400", true},     // "Länge fehlt."
                 {" mdf 19 ", "  ", "400", true},
                 {"MDF 19", "0", "400", true},    // a length of 0 beside a width
                 {"MDF 19", "0,0", "400", true},
                 {"MDF 19", "", "abc", true},
                 {"MDF 19", "", "", false},       // an article
                 {"MDF 19", "", "0", false},
                 {"MDF 19", "0", "", false},
                 {"MDF 19", "700", "400", false}, // a part by its length already
                 {"MDF 19", "abc", "400", false},
                 {"ALU 20", "", "400", false},    // no board: its kind stays
                 {"ALU 20", "0", "400", false},
                 {"PFG 40", "", "400", false},    // always bars
                 {"", "", "400", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.material) + ": " + c.length + " x " + c.width);
        const QString material = QString::fromUtf8(c.material), length = QString::fromUtf8(c.length),
                      width = QString::fromUtf8(c.width);
        EXPECT_EQ(IsBoardPartWithoutLength(material, length, width, boards), c.boardPart);
        if (c.boardPart) { // never an article of the run either
            EXPECT_FALSE(IsArticleRow(material, length, width, boards));
        }
        // Without master data no material is known to be a board's.
        EXPECT_FALSE(IsBoardPartWithoutLength(material, length, width, Lookup()));
    }
}

// The size the saw cuts, edges deducted and oversize added, must be a part
// the plan line can hold: a cut length above 0, on a board part a cut width
// of at least two tenths (one tenth is written as a bar's "0"). Rows whose
// typed sizes are refused are named for those alone.
TEST(CutSize, ACutSizeThePlanLineCannotHoldIsRefused)
{
    ScopedNumberFormat german{QStringLiteral(",.")};
    struct Boards : Lookup {
        bool isBoardMaterial(const QString& m) const override { return m == QLatin1String("MDF 19"); }
    } boards;
    Options deduct;
    deduct.deductEdges = true;
    Options oversize;
    oversize.withOversize = true;
    oversize.oversizeGrid = {{QString(), QStringLiteral("MDF 19"), QStringLiteral("-2"), QStringLiteral("-1")}};
    // Edges front/left/back/right of 2 mm each (read from their names).
    const struct {
        const char *material, *length, *width;
        const Options* options;
        const char* problem;
    } cases[] = {{"MDF 19", "700", "4", &deduct,
                  "Breite \"4\" ergibt das Schnittmaß 0 (Kanten und Übermaß eingerechnet) und ist zu klein (mindestens 0,2)."},
                 {"MDF 19", "700", "4,1", &deduct,
                  "Breite \"4,1\" ergibt das Schnittmaß 0,1 (Kanten und Übermaß eingerechnet) und ist zu klein (mindestens 0,2)."},
                 {"MDF 19", "700", "3", &deduct,
                  "Breite \"3\" ergibt das Schnittmaß -1 (Kanten und Übermaß eingerechnet) und ist zu klein (mindestens 0,2)."},
                 {"MDF 19", "700", "4,2", &deduct, ""},
                 {"MDF 19", "4", "300", &deduct,
                  "Länge \"4\" ergibt das Schnittmaß 0 (Kanten und Übermaß eingerechnet) und muss größer als 0 sein."},
                 {"MDF 19", "4,1", "300", &deduct, ""},
                 {"MDF 19", "700", "1", &oversize,
                  "Breite \"1\" ergibt das Schnittmaß 0 (Kanten und Übermaß eingerechnet) und ist zu klein (mindestens 0,2)."},
                 {"MDF 19", "2", "300", &oversize,
                  "Länge \"2\" ergibt das Schnittmaß 0 (Kanten und Übermaß eingerechnet) und muss größer als 0 sein."},
                 // A bar's length counts, its width is the bar's.
                 {"ALU 20", "4", "0", &deduct,
                  "Länge \"4\" ergibt das Schnittmaß 0 (Kanten und Übermaß eingerechnet) und muss größer als 0 sein."},
                 {"ALU 20", "700", "0", &deduct, ""},
                 {"PFG 40", "700", "3", &deduct, ""},
                 // Without the setting the typed size is cut.
                 {"MDF 19", "700", "4", nullptr, ""},
                 // Refused for the typed size alone.
                 {"MDF 19", "700", "0,1", &deduct, "Breite \"0,1\" ist zu klein (mindestens 0,2)."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.material) + ": " + c.length + " x " + c.width);
        PlainOrderRows one;
        one.addRow({{2, "3"}, {4, QString::fromUtf8(c.material)}, {5, QString::fromUtf8(c.length)},
                    {6, QString::fromUtf8(c.width)}, {7, "2"}, {8, "2"}, {9, "2"}, {10, "2"}});
        const Options& options = c.options ? *c.options : Options();
        const QStringList expected = *c.problem ? QStringList{QString::fromUtf8(c.problem)} : QStringList();
        EXPECT_EQ(OrderRowSizeProblems(one, 1, boards, options), expected);
        EXPECT_EQ(OrderRowPartProblems(one, 1, boards, options), expected);
        EXPECT_EQ(OrderRowSizeRefused(one, 1, boards, options), !expected.isEmpty());
    }
}

// Quantities the engines take: empty is 0 (nothing to cut), a whole number
// of 0 to MaxQuantity; anything else is named and never cut. Article rows
// (no length) may ask for a fraction.
TEST(CutSize, OrderQuantitiesTheEnginesTakeOrRefuse)
{
    ScopedNumberFormat german{QStringLiteral(",.")};
    const struct {
        const char* text;
        std::optional<int32_t> quantity;
        const char* problem;
    } cases[] = {{"", 0, ""},
                 {"0", 0, ""},
                 {"3", 3, ""},
                 {" 2,0 ", 2, ""},
                 {"1.000", 1000, ""},
                 {"1 000", 1000, ""},
                 {"1000000", 1000000, ""},
                 {"x", std::nullopt, "Stück \"x\" ist keine Zahl."},
                 {"-2", std::nullopt, "Stück \"-2\" darf nicht negativ sein."},
                 {"1,5", std::nullopt, "Stück \"1,5\" ist keine ganze Zahl."},
                 {"1000001", std::nullopt, "Stück \"1000001\" ist zu groß (höchstens 1.000.000)."},
                 {"1e300", std::nullopt, "Stück \"1e300\" ist zu groß (höchstens 1.000.000)."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OrderQuantity(QString::fromUtf8(c.text)), c.quantity);
        EXPECT_EQ(OrderQuantityProblem(QStringLiteral("Stück"), QString::fromUtf8(c.text)).toStdString(),
                  std::string(c.problem));
    }
    PlainOrderRows rows;
    rows.addRow({{2, "1,5"}, {5, "600"}});
    rows.addRow({{2, "1,5"}, {5, ""}});
    rows.addRow({{2, "-1"}, {5, "0"}});
    rows.addRow({{2, "x"}, {5, "abc"}});
    rows.addRow({{2, "1,5"}, {5, "0"}, {6, "400"}});   // a part of length 0, no article
    EXPECT_EQ(OrderRowQuantityProblem(rows, 1, Lookup()), QStringLiteral("Stück \"1,5\" ist keine ganze Zahl."));
    EXPECT_TRUE(OrderRowQuantityProblem(rows, 2, Lookup()).isEmpty());
    EXPECT_TRUE(OrderRowQuantityProblem(rows, 3, Lookup()).isEmpty());
    EXPECT_EQ(OrderRowQuantityProblem(rows, 4, Lookup()), QStringLiteral("Stück \"x\" ist keine Zahl."));
    EXPECT_EQ(OrderRowQuantityProblem(rows, 5, Lookup()), QStringLiteral("Stück \"1,5\" ist keine ganze Zahl."));
    EXPECT_TRUE(IsArticleLength(QString()));
    EXPECT_TRUE(IsArticleLength(QStringLiteral(" 0 ")));
    EXPECT_FALSE(IsArticleLength(QStringLiteral("abc")));
    EXPECT_FALSE(IsArticleLength(QStringLiteral("-5")));
}
