#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "optimiser/PalletForm.h"
#include "optimiser/Palletising.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

QStringList fixtureLines(const QString& name)
{
    QFile f(dataPath(QStringLiteral("pallet/") + name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return codepage::fromAnsi(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Order rows "remark|quantity|length|width".
QVector<PalletOrderRow> rowsOf(const QStringList& lines)
{
    QVector<PalletOrderRow> rows;
    for (const QString& l : lines) {
        const QStringList f = l.split(QLatin1Char('|'));
        rows.append(PalletOrderRow{f.value(0), f.value(1).toInt(), f.value(2).toDouble(), f.value(3).toDouble()});
    }
    return rows;
}

QString planLine(int boards) { return QStringLiteral("P|SPAN 19|19|2800|2070|4|10;10;10;10;|F|%1|F|8S").arg(boards); }
QString blockLine(int row, int nx = 1, int ny = 1)
{
    return QStringLiteral("T||%1|P|0||X|0|0|%2|%3|500|400|F|0|F|||").arg(row).arg(nx).arg(ny);
}

// Notices go to a scripted seam; number format "," and ".".
struct Quiet {
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> old;
    ScopedNumberFormat format{QStringLiteral(",.")};
    Quiet()
    {
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        old = platform::setDialogs(std::move(s));
    }
    ~Quiet() { platform::setDialogs(std::move(old)); }
};

QString logBlock(int measure, int teilAusStapel)
{
    return QStringLiteral("MAXTEILE:%1\r\nPaletteNichtOK:-10000\r\nNichtBestePalette:-10\r\nTeilNichtAblegen:-500\r\n"
                          "TeilDemnächstAblegen:-400\r\nTeilAusStapel:%2\r\nteilAblegen:10\r\nPalettenTeileAnz:0,5\r\n\r\n")
        .arg(measure)
        .arg(teilAusStapel);
}

} // namespace

// ---- the stacking simulation -------------------------------------------------------------

// Two pallets (A: rows 1, 2, 2; B: rows 3, 3), one pallet place. Plan 1 cuts
// row 2 and row 3 on two boards, plan 2 row 1 on one board. Plan 2 scores
// +10 against -491 and goes first, opening A. Plan 1 then places both row-2
// pieces on A, but B cannot open while A is open: the first row-3 piece waits
// when the second board starts (measure 1), and both are stacked onto B at
// the end. The second combination chooses the same plans, so its equal
// measure is not logged.
TEST(PalletStacking, HandWorkedFixtureLogsOneBlock)
{
    Quiet q;
    TempHome home;
    const QVector<PalletOrderRow> rows = rowsOf(fixtureLines(QStringLiteral("zwei_paletten.auftrag")));
    const QStringList result = fixtureLines(QStringLiteral("zwei_paletten.ergebnis"));
    ASSERT_EQ(rows.size(), 3);
    ASSERT_EQ(result.size(), 7);

    const PalletSimulationOutcome out = RunPalletSimulation(result, rows, 1, home.file("SchnittOpt.log"));
    EXPECT_EQ(out.best, 1);
    EXPECT_EQ(out.first, 1);
    EXPECT_EQ(out.combinations, 2);
    EXPECT_TRUE(out.notices.isEmpty());
    EXPECT_EQ(codepage::fromAnsi(home.readFile("SchnittOpt.log")), logBlock(1, 200));
    // The log is written in the code page of the program's files.
    EXPECT_TRUE(home.readFile("SchnittOpt.log").contains("Demn\xe4" "chst"));

    StackingSimulation sim(BuildPalletPlans(result, rows), BuildPallets(rows), 1);
    EXPECT_EQ(sim.Simulate(StackingWeights{}), 1);
    EXPECT_EQ(sim.cutOrder(), (QVector<int>{1, 0}));
    EXPECT_EQ(sim.waitingCount(), 0);
    for (const Pallet& p : sim.pallets())
        for (const TSchicht& layer : p.layers)
            for (const PalletSlot& s : layer)
                EXPECT_TRUE(s.placed) << "row " << s.row;
}

// Pallets P (70 x row 1, rows 2, 3), R (row 4), S (2 x row 5), T (15 x row 6),
// two pallet places. Plan 1 (70 x row 1, row 3: 700 - 502) goes first and
// leaves row 3 waiting. Then plan 2 (row 2 with row 3 waiting, rows 4 and
// 5: 10 + TeilAusStapel + 10 + 20) competes with plan 3 (15 x row 6: 150).
// With 200 plan 2 wins; S finds no free place, so two pieces wait when plan
// 3 starts: measure 2. With 100 plan 3 goes first and nothing but row 3
// ever waits at a board start: measure 1, smaller, so a second block follows.
TEST(PalletStacking, SecondCombinationLogsWhenSmaller)
{
    Quiet q;
    TempHome home;
    const QVector<PalletOrderRow> rows = rowsOf(fixtureLines(QStringLiteral("zwei_kombinationen.auftrag")));
    const QStringList result = fixtureLines(QStringLiteral("zwei_kombinationen.ergebnis"));
    const PalletSimulationOutcome out = RunPalletSimulation(result, rows, 2, home.file("SchnittOpt.log"));
    EXPECT_EQ(out.first, 2);
    EXPECT_EQ(out.best, 1);
    EXPECT_TRUE(out.notices.isEmpty());
    EXPECT_EQ(codepage::fromAnsi(home.readFile("SchnittOpt.log")), logBlock(2, 200) + logBlock(1, 100));

    StackingSimulation sim(BuildPalletPlans(result, rows), BuildPallets(rows), 2);
    StackingWeights w;
    EXPECT_EQ(sim.Simulate(w), 2);
    EXPECT_EQ(sim.cutOrder(), (QVector<int>{0, 1, 2}));
    w.teilAusStapel = 100;
    EXPECT_EQ(sim.Simulate(w), 1);
    EXPECT_EQ(sim.cutOrder(), (QVector<int>{0, 2, 1}));
}

TEST(PalletStacking, PlansAndPalletsFromResultAndOrder)
{
    const QVector<PalletOrderRow> rows = rowsOf({"A7|25|500|400", "|3|100|100", "B|0|100|100", "C|4|100|", "Ab|1|200|200"});
    const QVector<Pallet> pallets = BuildPallets(rows);
    ASSERT_EQ(pallets.size(), 4);
    // "A7" and "Ab" share pallet A; a quantity of 25 makes layers of 11, 11 and 3.
    EXPECT_EQ(pallets[0].letter, QLatin1Char('A'));
    EXPECT_EQ(pallets[0].total, 26);
    ASSERT_EQ(pallets[0].layers.size(), 3);
    EXPECT_EQ(pallets[0].layers[0].size(), 11);
    EXPECT_EQ(pallets[0].layers[1].size(), 11);
    EXPECT_EQ(pallets[0].layers[2].size(), 4);
    EXPECT_EQ(pallets[0].layers[2].last().row, 5);
    // No remark: the character with code 0. No quantity or no width: a pallet without slots.
    EXPECT_EQ(pallets[1].letter, QChar(0));
    EXPECT_EQ(pallets[1].total, 3);
    EXPECT_EQ(pallets[2].letter, QLatin1Char('B'));
    EXPECT_TRUE(pallets[2].layers.isEmpty());
    EXPECT_TRUE(pallets[3].layers.isEmpty());

    const QVector<PalletPlan> plans =
        BuildPalletPlans({blockLine(1), planLine(3), blockLine(2, 2, 3), "S||0|S|0||SERIE|0|0|1|1|10|10|F|0|F|",
                          blockLine(9), planLine(0)},
                         rows);
    ASSERT_EQ(plans.size(), 2);
    EXPECT_EQ(plans[0].boards, 3);
    ASSERT_EQ(plans[0].pieces.size(), 2);
    EXPECT_EQ(plans[0].pieces[0].row, 2);
    EXPECT_EQ(plans[0].pieces[0].perBoard, 6);
    EXPECT_EQ(plans[0].pieces[0].letter, QChar(0));
    EXPECT_EQ(plans[0].pieces[1].row, 9);   // outside the order: the empty remark's pallet
    EXPECT_EQ(plans[0].pieces[1].letter, QChar(0));
    EXPECT_EQ(plans[1].boards, 0);
}

// One pallet (rows 1, 1, 2, 2), one plan of two boards whose blocks come as
// row 2 before row 1. Board 1: the row-2 piece waits, row 1 is placed.
// Board 2 starts with one piece waiting (measure 1); then row 1 completes
// and both row-2 pieces follow from the stack.
TEST(PalletStacking, OnePalletMeasuresTheWaitingPieces)
{
    Quiet q;
    const QVector<PalletOrderRow> rows = rowsOf({"|2|500|400", "|2|500|400"});
    StackingSimulation sim(BuildPalletPlans({planLine(2), blockLine(2), blockLine(1)}, rows), BuildPallets(rows), 1);
    EXPECT_EQ(sim.Simulate(StackingWeights{}), 1);
    EXPECT_EQ(sim.waitingCount(), 0);
    EXPECT_TRUE(sim.notices().isEmpty());
    EXPECT_TRUE(sim.openPallets().isEmpty());
}

TEST(PalletStacking, EdgeCases)
{
    Quiet q;
    TempHome home;
    const QVector<PalletOrderRow> rows = rowsOf({"A1|1|500|400", "A2|1|500|400", "B1|1|300|200"});

    // An empty result measures 0 and still logs its block.
    PalletSimulationOutcome out = RunPalletSimulation({}, rows, 2, home.file("leer.log"));
    EXPECT_EQ(out.best, 0);
    EXPECT_EQ(codepage::fromAnsi(home.readFile("leer.log")), logBlock(0, 200));

    // No pallet place: no plan is a candidate, nothing is cut.
    const QStringList result{planLine(1), blockLine(1), blockLine(2), blockLine(3)};
    out = RunPalletSimulation(result, rows, 0, home.file("null.log"));
    EXPECT_EQ(out.best, 0);
    EXPECT_EQ(codepage::fromAnsi(home.readFile("null.log")), logBlock(0, 200));
    StackingSimulation none(BuildPalletPlans(result, rows), BuildPallets(rows), 0);
    EXPECT_EQ(none.Simulate(StackingWeights{}), 0);
    EXPECT_TRUE(none.cutOrder().isEmpty());
    EXPECT_FALSE(none.pallets()[0].layers[0][0].placed);

    // A piece whose pallet is complete is dropped: neither placed nor stacked.
    StackingSimulation surplus(BuildPalletPlans({planLine(1), blockLine(3, 3, 1)}, rows), BuildPallets(rows), 1);
    EXPECT_EQ(surplus.Simulate(StackingWeights{}), 0);
    EXPECT_EQ(surplus.waitingCount(), 0);
    EXPECT_TRUE(surplus.notices().isEmpty());

    // A pallet waiting for a row that no plan delivers: the holding stack
    // cannot be emptied, once per combination.
    q.seam->clearAsked();
    out = RunPalletSimulation({planLine(1), blockLine(2)}, rows, 1, home.file("rest.log"));
    EXPECT_EQ(out.best, 0);
    EXPECT_EQ(out.notices, (QStringList{"Fehler im Aufhebestapel", "Fehler im Aufhebestapel"}));
    EXPECT_EQ(q.seam->askedTexts(), out.notices);
}

// A piece that follows directly on a row already counted for its pallet in
// the same plan scores as if it were the next one: plan 1 (rows 1 and 2 of
// A) scores 20 and goes before plan 2 (row 3 of B, 10).
TEST(PalletStacking, RowsFollowingInOnePlanScoreAsPlaceable)
{
    Quiet q;
    const QVector<PalletOrderRow> rows = rowsOf({"A1|1|500|400", "A2|1|500|400", "B1|1|300|200"});
    StackingSimulation sim(BuildPalletPlans({planLine(1), blockLine(1), blockLine(2), planLine(1), blockLine(3)}, rows),
                           BuildPallets(rows), 2);
    EXPECT_EQ(sim.Simulate(StackingWeights{}), 0);
    EXPECT_EQ(sim.cutOrder(), (QVector<int>{0, 1}));
}

// Two pieces of row 1 wait while B holds the only place; at the end the
// first goes onto A, the second is one more than A expects: it counts as
// taken and the error is reported.
TEST(PalletStacking, SurplusPieceOnTheHoldingStack)
{
    Quiet q;
    const QVector<PalletOrderRow> rows = rowsOf({"A1|1|500|400", "A2|1|500|400", "B1|1|300|200"});
    StackingSimulation sim(BuildPalletPlans({planLine(1), blockLine(3), blockLine(1, 2, 1)}, rows), BuildPallets(rows), 1);
    EXPECT_EQ(sim.Simulate(StackingWeights{}), 0);
    EXPECT_EQ(sim.notices(), QStringList{"Fehler 100 beim Palettieren"});
    EXPECT_EQ(sim.waitingCount(), 0);
    EXPECT_TRUE(sim.pallets()[0].layers[0][0].placed);
    EXPECT_FALSE(sim.pallets()[0].layers[0][1].placed);
}

// Any first character can be a pallet key: 150 pallets, one plan each, all
// with the same score, so they are cut from the last plan to the first.
TEST(PalletStacking, ManyKeysAndEqualScores)
{
    Quiet q;
    QVector<PalletOrderRow> rows;
    QStringList result;
    for (int i = 0; i < 150; ++i) {
        rows.append(PalletOrderRow{QString(QChar(0x100 + i)) + QStringLiteral("x"), 1, 100, 100});
        result << planLine(1) << blockLine(i + 1);
    }
    StackingSimulation sim(BuildPalletPlans(result, rows), BuildPallets(rows), 2);
    ASSERT_EQ(sim.pallets().size(), 150);
    EXPECT_EQ(sim.Simulate(StackingWeights{}), 0);
    ASSERT_EQ(sim.cutOrder().size(), 150);
    EXPECT_EQ(sim.cutOrder().first(), 149);
    EXPECT_EQ(sim.cutOrder().last(), 0);
    EXPECT_TRUE(sim.notices().isEmpty());
    for (const Pallet& p : sim.pallets())
        EXPECT_TRUE(p.layers[0][0].placed);
}

// ---- the board list ----------------------------------------------------------------------

namespace {

struct BoardGrid : ::testing::Test {
    Quiet q;
    PalletBoardModel g;
    void SetUp() override { SetUpPalletBoardGrid(g); }
    // Fills rows 1 and 2 as a board record with two sizes would.
    void twoSizes()
    {
        ReadBoardSizesFromRecord(g, [](int c) {
            switch (c) {
            case 2: return QStringLiteral("2800");
            case 3: return QStringLiteral("2070");
            case 8: return QStringLiteral("4100");
            case 9: return QStringLiteral("2070");
            case 20: return QStringLiteral("J");
            default: return QString();
            }
        });
    }
};

} // namespace

TEST_F(BoardGrid, SizesFromTheBoardRecord)
{
    g.SetCellText(PalLaenge, 3, "999");
    twoSizes();
    EXPECT_EQ(g.CellText(PalLaenge, 1), "2800");
    EXPECT_EQ(g.CellText(PalBestand, 1), "9999");
    EXPECT_TRUE(g.CellBool(PalNachbestellen, 1));
    EXPECT_FALSE(g.CellBool(PalGesperrt, 1));
    EXPECT_TRUE(g.StockEditable(1));
    // A slot marked deactivated is locked, its stock emptied and greyed.
    EXPECT_EQ(g.CellText(PalLaenge, 2), "4100");
    EXPECT_TRUE(g.CellBool(PalGesperrt, 2));
    EXPECT_EQ(g.CellText(PalBestand, 2), "");
    EXPECT_EQ(g.CellColor(PalBestand, 2), grid::kColorSilver);
    EXPECT_FALSE(g.StockEditable(2));
    // An empty slot: locked, and rows 3 to 10 were emptied first.
    EXPECT_EQ(g.CellText(PalLaenge, 3), "");
    EXPECT_TRUE(g.CellBool(PalGesperrt, 3));
}

TEST_F(BoardGrid, StockEditsLocksAndTheStoredList)
{
    twoSizes();
    // 12000 shows 9999 with reorder; 5 clears reorder.
    g.SetCellText(PalBestand, 1, "12000");
    g.EndCellEdit(PalBestand, 1);
    EXPECT_EQ(g.CellText(PalBestand, 1), "9999");
    EXPECT_TRUE(g.CellBool(PalNachbestellen, 1));
    g.SetCellText(PalBestand, 1, "5");
    g.EndCellEdit(PalBestand, 1);
    EXPECT_FALSE(g.CellBool(PalNachbestellen, 1));

    // Unlocking row 2 through its check box makes its stock editable again.
    g.setData(g.index(1, PalGesperrt - 1), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_TRUE(g.StockEditable(2));
    EXPECT_EQ(g.CellColor(PalBestand, 2), grid::kColorNone);
    EXPECT_TRUE(g.flags(g.index(1, PalBestand - 1)) & Qt::ItemIsEditable);
    // Locking row 1 empties its stock.
    g.setData(g.index(0, PalGesperrt - 1), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(g.CellText(PalBestand, 1), "");
    EXPECT_FALSE(g.flags(g.index(0, PalBestand - 1)) & Qt::ItemIsEditable);

    g.SetCellText(PalPlattenart, 1, "MDF 19");
    g.SetCellText(PalPlattenart, 2, "MDF 19");
    const QString stored = StoreBoardGrid(g);
    const QStringList lines = stored.split(QChar(1));
    ASSERT_EQ(lines.size(), 10);
    // The locked row keeps its empty stock; the unlocked empty one gets 9999.
    EXPECT_EQ(lines[0], QString::fromUtf8("MDF 19¦2800¦2070¦¦0¦¦1¦"));
    EXPECT_EQ(lines[1], QString::fromUtf8("MDF 19¦4100¦2070¦9999¦0¦¦0¦"));
    EXPECT_FALSE(stored.contains(QLatin1Char('\r')));

    // The order's stock reads the list as the window wrote it.
    TAuftragsBestand items;
    GetOrderStockFrom(stored, "MDF 19", items);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Length, 4100);
    EXPECT_EQ(items[0].Count, 9999);

    PalletBoardModel back;
    SetUpPalletBoardGrid(back);
    RestoreBoardGrid(back, stored);
    EXPECT_EQ(back.Rows(), 10);
    EXPECT_EQ(StoreBoardGrid(back), stored);
    RestoreBoardGrid(back, QString());
    EXPECT_EQ(back.Rows(), 10);
    EXPECT_EQ(back.CellText(PalLaenge, 1), "");
}

TEST_F(BoardGrid, DemandAndLockBySize)
{
    twoSizes();
    g.SetCellText(PalLaenge, 3, "2800");   // a second row of the same size
    g.SetCellText(PalBreite, 3, "2070");
    const QStringList result{planLine(3), blockLine(1), "P|SPAN 19|19|2800|2070|4|10;|F|2|T|0007|8S",
                             "P|SPAN 19|19|4100|2070|4|10;|F|1|F|8S", planLine(1)};
    ComputeBoardDemand(g, result);
    // Remnant plans do not count.
    EXPECT_EQ(g.CellText(PalBedarf, 1), "4");
    EXPECT_EQ(g.CellText(PalBedarf, 2), "1");
    EXPECT_EQ(g.CellText(PalBedarf, 3), "4");
    EXPECT_EQ(g.CellText(PalBedarf, 4), "");

    // The first row of a size decides.
    g.SetCellBool(PalGesperrt, 3, true);
    EXPECT_FALSE(BoardSizeLocked(g, 2800, 2070));
    EXPECT_TRUE(BoardSizeLocked(g, 4100, 2070));
    EXPECT_FALSE(BoardSizeLocked(g, 1000, 500));
}

// ---- the window --------------------------------------------------------------------------

namespace {

QByteArray tableLine(const QMap<int, QString>& fields)
{
    QString line;
    for (int c = 1; c <= fields.lastKey(); ++c)
        line += fields.value(c) + QLatin1Char('|');
    return codepage::toAnsi(line) + "\r\n";
}

struct PalletWindow : ::testing::Test {
    Quiet q;
    TempHome home;
    std::function<void()> starter = PalletOptimisationStarter();
    void SetUp() override
    {
        Program().reset();
        Program().HomeDirectory = home.path();
        settings::setProvider(std::make_unique<settings::MemoryProvider>());
        home.writeFile("Platten.DAT", tableLine({{1, "MDF 19"}, {2, "2800"}, {3, "2070"}, {8, "4100"}, {9, "2070"}, {20, "J"}}));
        CreateTables();
        Platten->Open();
        Order().Reset();
        OrderGrid& o = Order().SG_Quorix;
        o.SetRowCount(4);
        const QStringList rows[] = {{"2", "A7", "", "500", "400"}, {"3", "Ab", "MDF 19", "500", "400"}, {"4", "B", "MDF 19", "300", "200"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c)
                o.SetCell(ColMenge + c, r + 1, rows[r][c]);
    }
    void TearDown() override
    {
        PalletOptimisationStarter() = starter;
        FreeTables();
        Order().Reset();
        settings::setProvider(std::make_unique<settings::MemoryProvider>());
        Program().reset();
    }
};

} // namespace

TEST_F(PalletWindow, OpeningFillsTheGridAndTheRunStoresIt)
{
    Order().OptimisationResult = {planLine(2), blockLine(2)};
    int runs = 0;
    PalletOptimisationStarter() = [&runs] {
        ++runs;
        Order().OptimisationResult = {planLine(1), blockLine(2), "P|MDF 19|19|4100|2070|4|10;|F|5|F|8S"};
    };
    settings::set(QStringLiteral("Palettenreihenfolge"), QString());
    Program().PalletMode = true;

    ShowPalletOptimisation(true);   // unattended: the run starts at once
    TPalettenForm* f = PalettenForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(runs, 1);
    for (const char* name : {"Label1", "BitBtn2", "AnzahlPalettenUndTeile", "RowHeading", "PlattenGrid", "BestandEinlesen"})
        EXPECT_NE(f->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(f->BitBtn2->toolTip(), "Optimierung\nohne Palettierung\nohne Reihenfolge");
    // Three remarks with a quantity, "A7" and "Ab" distinct: 9 pieces on 3 pallets.
    EXPECT_EQ(f->AnzahlPalettenUndTeile->text(), QString::fromUtf8("3 Paletten     Ø 3 Teile/Palette"));
    EXPECT_EQ(f->result(), QDialog::Accepted);

    PalletBoardModel& g = *f->boards();
    EXPECT_EQ(g.CellText(PalPlattenart, 10), "MDF 19");
    EXPECT_EQ(g.CellText(PalBedarf, 1), "1");   // the demand of the new result
    EXPECT_EQ(g.CellText(PalBedarf, 2), "5");
    EXPECT_TRUE(IsPalletBoardSelected(4100, 2070));
    EXPECT_FALSE(IsPalletBoardSelected(2800, 2070));

    const QStringList stored = Order().PalletBoardList.split(QChar(1));
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored[0], QString::fromUtf8("MDF 19¦2800¦2070¦9999¦0¦1¦0¦"));
    EXPECT_EQ(stored[1], QString::fromUtf8("MDF 19¦4100¦2070¦¦0¦5¦1¦"));
    EXPECT_EQ(stored[9], QString::fromUtf8("MDF 19¦¦¦¦0¦¦1¦"));
    TAuftragsBestand items;
    GetOrderStock("MDF 19", items);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Length, 2800);

    // Opened again without closing after the run: the window stays open.
    f->PrepareShow(false);
    EXPECT_EQ(g.CellText(PalBestand, 1), "");
    f->setResult(QDialog::Rejected);
    f->BitBtn2Click();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(f->result(), QDialog::Rejected);
}

TEST_F(PalletWindow, PalletOrderStartsTheSimulationAndReloadsSettings)
{
    home.writeFile("QUORIX.INI", codepage::toAnsi("[Optimierung]\r\nMinCluster=5\r\nFehlstellen=J\r\nGroßePlattenProzent=30\r\n"));
    Program().MainIniPath = QStringLiteral("QUORIX.INI");
    MainSettings().PalettenAblageAnzahl = 1;
    settings::set(QStringLiteral("Palettenreihenfolge"), QStringLiteral("A-B"));
    settings::set(QStringLiteral("OptimierungNachPalette"), true);
    Program().TestMode = true;
    PalletOptimisationStarter() = [this] {
        Order().OptimisationResult = fixtureLines(QStringLiteral("zwei_paletten.ergebnis"));
        Order().SG_Quorix.SetRowCount(4);
        const QVector<PalletOrderRow> rows = rowsOf(fixtureLines(QStringLiteral("zwei_paletten.auftrag")));
        for (int r = 0; r < rows.size(); ++r) {
            Order().SG_Quorix.SetCell(ColMenge, r + 1, QString::number(rows[r].quantity));
            Order().SG_Quorix.SetCell(ColBemerkung, r + 1, rows[r].remark);
        }
    };
    const QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    ShowPalletOptimisation(false);
    QDir::setCurrent(oldCurrent);

    EXPECT_EQ(codepage::fromAnsi(home.readFile("SchnittOpt.log")), logBlock(1, 200));
    EXPECT_EQ(q.seam->askedTexts(), QStringList{"Maximale Anzahl der Teile im Aufhebestapel: 1 (1)"});
    EXPECT_FALSE(settings::checked(QStringLiteral("OptimierungNachPalette"), true));
    EXPECT_EQ(settings::index(QStringLiteral("ReihenfolgeAufsteigend")), 1);
    EXPECT_EQ(MainSettings().MinCluster, "5");
    EXPECT_EQ(settings::text(QStringLiteral("Optimierung/MinCluster")), "5");
    EXPECT_EQ(MainSettings().MaxCluster, "99");
    EXPECT_DOUBLE_EQ(MainSettings().GrossePlattenProzent, 0.3);
    EXPECT_TRUE(Program().FlawMode);
    MainSettings() = MainSettingsValues();
}
