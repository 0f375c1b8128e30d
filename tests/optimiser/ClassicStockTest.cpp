/*
 * Tests PrepareStock, which reads the board, bar and remnant records of one material into the
 * engine's rec: trims, kerf, the list of stock sizes with counts, and per-material flags. It also
 * checks the helpers that work on that record: AddStockEntry, QualifiesAsRemnant, TrimmedBoardSize
 * and AreaMm2. A Bench holds master data, settings and services and makes a new engine on request,
 * so most cases start from empty engine state. One case prepares several materials on one engine
 * to show which state is reset between them. Sizes are in tenths of a millimetre.
 */
#include "ClassicFixture.h"

#include "platform/LibText.h"
#include "optimiser/ClassicEngine.h"

#include <gtest/gtest.h>

using namespace classic;
using namespace classictest;

namespace {

struct Bench {
    PlainMasterData md;
    cutsize::PlainOrderRows order;
    RunSettings s = defaults();
    FixedClockServices sv;
    std::unique_ptr<ClassicEngine> engine()
    {
        // Each call makes a new engine over this bench's settings, order rows, master data and
        // services.
        return std::make_unique<ClassicEngine>(s, order, md, sv);
    }
};

// Columns are numbered from 1. Cells are padded with empty strings up to the column, then written:
// column 59 on a shorter record pads it to 59 cells and sets index 58.
MasterRecord withCells(MasterRecord r, const QList<std::pair<int, QString>>& cells)
{
    for (const auto& c : cells) {
        while (r.cells.size() < c.first)
            r.cells.append(QString());
        r.cells[c.first - 1] = c.second;
    }
    return r;
}

} // namespace

TEST(ClassicStock, TrimsFromTheBoardRecord)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    struct Case {
        const char* trimText;
        int reducedSetting;
        std::array<int32_t, 4> trims; // left, right, top, bottom
        int32_t reduced;
    };
    // "2-10" gives a reduced trim of 2 mm and a normal one of 10 mm, in tenths. A plain "10" has
    // no reduced trim unless the setting gives one, 3 mm becoming 30. "0" or empty falls back to
    // the per-side columns, 1,1 to 1,4 mm.
    const Case cases[] = {
        {"2-10", -1, {100, 100, 100, 100}, 20},
        {"10", -1, {100, 100, 100, 100}, -1},
        {"10", 3, {100, 100, 100, 100}, 30},
        {"0", -1, {11, 12, 14, 13}, -1},  // columns 59 left, 60 right, 61 bottom, 62 top
        {"", -1, {11, 12, 14, 13}, -1},
    };
    for (const Case& c : cases) {
        Bench b;
        b.s.reducedTrimMm = c.reducedSetting;
        b.md.boards.append(withCells(board("SPAN", 2800, 2070, 1, QString::fromLatin1(c.trimText), "4", "N"),
                                     {{59, "1,1"}, {60, "1,2"}, {61, "1,3"}, {62, "1,4"}}));
        auto e = b.engine();
        // The material is given in lower case and still finds the SPAN record.
        e->PrepareStock("span");
        EXPECT_EQ(e->rec.normalTrims, c.trims) << c.trimText;
        EXPECT_EQ(e->rec.reducedTrim, c.reduced) << c.trimText;
    }
    // "AS" = "N" in the set-up grid: no trims; a side switched off: 0.
    Bench b;
    b.md.boards.append(board("SPAN", 2800, 2070, 1, "10", "4", "N"));
    // The twelfth column of the grid row holds "N".
    b.s.cutSize.oversizeGrid = {{QString(), "SPAN", "", "", "", "", "", "", "", "", "", "N", ""}};
    auto e = b.engine();
    e->PrepareStock("SPAN");
    EXPECT_EQ(e->rec.normalTrims, (std::array<int32_t, 4>{0, 0, 0, 0}));
    Bench c;
    c.md.boards.append(board("SPAN", 2800, 2070, 1, "10", "4", "N"));
    c.s.trimTop = false;
    auto e2 = c.engine();
    e2->PrepareStock("SPAN");
    // Only the top side is switched off; the others keep 10 mm.
    EXPECT_EQ(e2->rec.normalTrims, (std::array<int32_t, 4>{100, 100, 0, 100}));
    // Bars: top and bottom never, the ends only when their boxes are checked.
    Bench d;
    d.md.bars.append(withCells(bar("ALU", 6000, 3, "3"), {{17, "5"}}));
    d.s.barTrimLeft = true;
    auto e3 = d.engine();
    e3->PrepareStock("ALU");
    // Column 17 gives 5 mm at the left end, and the bar's kerf "3" becomes 30.
    EXPECT_EQ(e3->rec.normalTrims, (std::array<int32_t, 4>{50, 0, 0, 0}));
    EXPECT_EQ(e3->rec.kerf, 30);
    EXPECT_TRUE(e3->rec.isBar);
}

TEST(ClassicStock, BoardSizesCountsAndReordering)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    // Size 1 is the board's own 2800 x 2070 with count 3, size 2 has count 0, size 3 is switched
    // off and size 4 is 2000 x 1000.
    const MasterRecord rec = withCells(board("SPAN", 2800, 2070, 3, "10", "4", "N"),
                                       {{8, "4100"}, {9, "2070"}, {16, "0"},                 // size 2: count 0
                                        {10, "5600"}, {11, "2070"}, {17, "9"}, {21, "J"},   // size 3: switched off
                                        {22, "2000"}, {23, "1000"}, {36, "2"}});            // size 4
    for (bool reorder : {false, true}) {
        Bench b;
        b.s.reorder = reorder;
        b.md.boards.append(rec);
        auto e = b.engine();
        e->PrepareStock("SPAN");
        // Without reordering, size 2 (count 0) and size 3 (switched off) are left out; with
        // reordering, size 2 is kept and size 1 becomes unlimited.
        ASSERT_EQ(e->rec.stock.size(), reorder ? 3u : 2u);
        EXPECT_EQ(e->rec.stock[0].length, 28000);
        EXPECT_EQ(e->rec.stock[0].count, reorder ? UnlimitedCount : 3);
        if (reorder) {
            EXPECT_EQ(e->rec.stock[1].length, 41000);
        }
        EXPECT_EQ(e->rec.stock.back().width, 10000);
    }
    // Without stock management every size is unlimited.
    Bench b;
    b.s.manageStock = false;
    b.md.boards.append(rec);
    auto e = b.engine();
    e->PrepareStock("SPAN");
    EXPECT_EQ(e->rec.stock.size(), 3u);
    // With stock management off, the first call returns -1. With the second flag set, a new last
    // entry appears with width 1 and an unlimited count, although width 100 was passed.
    EXPECT_EQ(e->AddStockEntry(0, false, false, {}, false, 100, 100), -1);
    EXPECT_GE(e->AddStockEntry(0, true, false, {}, false, 0, 100), 0);
    EXPECT_EQ(e->rec.stock.back().width, 1);
    EXPECT_EQ(e->rec.stock.back().count, UnlimitedCount);
}

TEST(ClassicStock, RemnantsAndMissingMaterial)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    Bench b;
    b.s.useRemnants = true;
    b.md.boards.append(board("SPAN", 2800, 2070, 1, "10", "4", "N"));
    // R2 has count 0, R3 is another material and R4 has "J" in column 8, so only R1 and R5
    // (material in lower case, count 2) join the board in stock.
    b.md.remnantRecords = {remnant("R1", "SPAN", 1000, 500), remnant("R2", "SPAN", 900, 500, 0),
                           remnant("R3", "MDF", 900, 500),
                           withCells(remnant("R4", "SPAN", 800, 500), {{8, "J"}}), remnant("R5", "span", 700, 400, 2)};
    auto e = b.engine();
    e->PrepareStock("SPAN");
    ASSERT_EQ(e->rec.stock.size(), 3u);
    EXPECT_EQ(e->rec.stock[1].name, QStringLiteral("R1"));
    EXPECT_TRUE(e->rec.stock[1].remnant);
    EXPECT_TRUE(e->rec.stock[1].special);
    EXPECT_EQ(e->rec.stock[2].count, 2);

    Bench m;
    auto e2 = m.engine();
    // An unknown material gives one message and no stock.
    e2->PrepareStock("XYZ");
    ASSERT_EQ(m.sv.errors.size(), 1);
    EXPECT_EQ(m.sv.errors[0], QStringLiteral("Material XYZ nicht gefunden!"));

    Bench n;
    // A board count of 0 without remnants is reported as no stock.
    n.md.boards.append(board("SPAN", 2800, 2070, 0, "10", "4", "N"));
    auto e3 = n.engine();
    e3->PrepareStock("SPAN");
    ASSERT_EQ(n.sv.errors.size(), 1);
    EXPECT_EQ(n.sv.errors[0], QStringLiteral("Material SPAN Kein Lagerbestand vorhanden!"));
}

TEST(ClassicStock, RollLengthsAndPerMaterialState)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    Bench b;
    b.s.rollOptimisation = true;
    b.s.rollRasterMm = 500;
    b.md.boards.append(board("ROLLE", 1000, 1250, 1, "0", "4", "N"));
    auto e = b.engine();
    e->PrepareStock("ROLLE");
    // The raster is 500 mm, so lengths run from 1000 mm to 10500 mm in steps of 5000 tenths:
    // (105000 - 10000) / 5000 + 1 = 20 entries. Each has the roll width of 1250 mm.
    ASSERT_EQ(e->rec.stock.size(), 20u);
    EXPECT_EQ(e->rec.stock.front().length, 10000);
    EXPECT_EQ(e->rec.stock.back().length, 105000);
    EXPECT_EQ(e->rec.stock.back().width, 12500);

    // A board marked "B" is not optimised; a bar prepared after it is.
    Bench c;
    c.s.homogeneousModeChosen = false;
    // "B" in the last column and "S" in column 48 make SPERR not optimised and cut homogeneously,
    // although homogeneous mode is off in the settings.
    c.md.boards.append(withCells(board("SPERR", 2800, 2070, 1, "10", "4", "B"), {{48, "S"}}));
    c.md.boards.append(board("MDF", 2800, 2070, 1, "10", "4", "J"));
    c.md.bars.append(bar("ALU", 6000, 3, "3"));
    auto e2 = c.engine();
    e2->PrepareStock("SPERR");
    EXPECT_TRUE(e2->rec.notOptimised);
    EXPECT_TRUE(e2->homogeneousCut); // column 48 "S" for this material
    e2->PrepareStock("ALU");
    // Preparing another material clears the not-optimised flag.
    EXPECT_FALSE(e2->rec.notOptimised);
    e2->PrepareStock("MDF");
    EXPECT_FALSE(e2->homogeneousCut); // the mode of "SPERR" does not carry over
    // MDF has "J" in its last column, so its parts cannot be turned; the run setting for
    // homogeneous mode stays as it was.
    EXPECT_FALSE(e2->rec.turnable);
    EXPECT_FALSE(e2->settings.homogeneousModeChosen);
}

TEST(ClassicStock, RemnantTestAndTrimmedSize)
{
    Bench b;
    b.md.boards.append(board("SPAN", 2800, 2070, 1, "10", "4", "N"));
    auto e = b.engine();
    e->PrepareStock("SPAN");
    // 300 x 1000 mm with minimum length 500 and width 200: only turned.
    e->minRemnantLength = 5000;
    e->minRemnantWidth = 2000;
    e->minRemnantArea = 0;
    EXPECT_FALSE(e->QualifiesAsRemnant(3000, 10000, false));
    EXPECT_TRUE(e->QualifiesAsRemnant(3000, 10000, true));
    EXPECT_TRUE(e->QualifiesAsRemnant(10000, 3000, false));
    EXPECT_FALSE(e->QualifiesAsRemnant(0, 3000, true));
    // 300 x 1000 mm is 300000 mm², one below this minimum.
    e->minRemnantArea = 300001; // mm²
    EXPECT_FALSE(e->QualifiesAsRemnant(3000, 10000, true));

    int32_t l = 28000, w = 20700;
    // Trims of 10 mm a side: 28000 - 2 * 100 = 27800 and 20700 - 2 * 100 = 20500.
    e->TrimmedBoardSize(l, w, false, true);
    EXPECT_EQ(l, 27800);
    EXPECT_EQ(w, 20500);
    l = 10000, w = 5000;
    e->TrimmedBoardSize(l, w, true, true); // a remnant without "Anschnitt auch für Reste"
    EXPECT_EQ(l, 10000);
    // A remnant without trim leaves the size as it is and sets every trim in rec to 0.
    EXPECT_EQ(e->rec.trims, (std::array<int32_t, 4>{0, 0, 0, 0}));
    e->settings.remnantsWithTrim = true;
    e->rec.reducedTrim = 20;
    l = 10000, w = 5000;
    e->TrimmedBoardSize(l, w, true, true);
    // With remnant trim on, the reduced trim of 2 mm is taken from both ends: 10000 - 2 * 20 =
    // 9960.
    EXPECT_EQ(l, 9960);
    // AreaMm2 takes sizes in tenths: 15 x 10 is 150 square tenths, a hundredth of that is 1.5 mm²,
    // and a zero side gives 0.
    EXPECT_EQ(AreaMm2(0, 5), 0);
    EXPECT_EQ(AreaMm2(15, 10), 2); // 1.5 mm² rounds away from zero
}

// Size fields that are no size (an endless run of digits, a negative number,
// text, more than any board) are reported as a damaged record naming table,
// key and field, and the record is skipped; the sound records stay stock.
TEST(ClassicStock, DamagedSizeFieldsAreReportedAndSkipped)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    // 4000 nines, far more digits than any integer size can hold.
    const QString endless(4000, QLatin1Char('9'));
    struct Case {
        QString length, width;
        QString field;
    };
    const Case cases[] = {
        {endless, "830", "Feld Laenge"},
        {"1250", endless, "Feld Breite"},
        {"-1250", "830", "Feld Laenge"},
        {"1250", "-1", "Feld Breite"},
        {"zwölf", "830", "Feld Laenge"},
        {"100001", "830", "Feld Laenge"},
    };
    for (const Case& c : cases) {
        Bench b;
        b.s.useRemnants = true;
        b.md.boards.append(board("SPAN", 2800, 2070, 1, "10", "4", "N"));
        // The record is made with size 1 x 1 and then cells 2 and 3, length and width, are
        // overwritten with the case's text.
        MasterRecord damaged = remnant("0001", "SPAN", 1, 1);
        damaged.cells[2] = c.length;
        damaged.cells[3] = c.width;
        b.md.remnantRecords = {damaged, remnant("0002", "SPAN", 900, 500)};
        auto e = b.engine();
        e->PrepareStock("SPAN");
        // The damaged remnant is skipped; the board and remnant 0002 remain.
        ASSERT_EQ(e->rec.stock.size(), 2u) << c.length.left(10).toStdString();
        EXPECT_EQ(e->rec.stock[1].name, QStringLiteral("0002"));
        ASSERT_EQ(b.sv.errors.size(), 1) << c.length.left(10).toStdString();
        const QString& error = b.sv.errors.front();
        EXPECT_TRUE(error.startsWith(QStringLiteral("Beschädigter Datensatz in Tabelle Rest, Schlüssel 0001, ") + c.field))
            << error.toStdString();
        EXPECT_LT(error.size(), 200); // an endless field is not copied into the message
    }
    // A size of the board table the same way: the damaged size is skipped,
    // the other sizes of the record stay.
    Bench b;
    // Column 8 is the length of size 2, with count 3 in column 16; only that size is lost, and
    // size 1 of 2800 mm stays.
    b.md.boards.append(withCells(board("SPAN", 2800, 2070, 1, "10", "4", "N"), {{8, endless}, {9, "2070"}, {16, "3"}}));
    auto e = b.engine();
    e->PrepareStock("SPAN");
    ASSERT_EQ(e->rec.stock.size(), 1u);
    EXPECT_EQ(e->rec.stock[0].length, 28000);
    ASSERT_EQ(b.sv.errors.size(), 1);
    EXPECT_TRUE(b.sv.errors.front().startsWith(QStringLiteral("Beschädigter Datensatz in Tabelle Platten, Schlüssel SPAN, Feld Spalte 8")))
        << b.sv.errors.front().toStdString();
}
