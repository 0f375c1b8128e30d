// Saw programs free every part of every plan: generated orders over a table
// of settings (rows, three materials, trims, kerf, grain, remnants in stock,
// both engines) and the demo order are exported and played cut by cut.

#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/CutPlayer.h"
#include "tests/support/TestSupport.h"

#include "app/OrderModel.h"
#include "bench/OrderGenerator.h"
#include "export/CutTree.h"
#include "export/GibenFiles.h"
#include "export/PtxExport.h"
#include "foundation/CutSize.h"
#include "foundation/LibText.h"
#include "foundation/Settings.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"
#include "optimiser/NewEngineDriver.h"
#include "optimiser/OptimierungUnit.h"
#include "optimiser/ResultLine.h"

#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The order of these values matters: label() indexes its trims array by int(s.trims), so None, Ten
// and Unequal must stay in step with "0", "10" and "unequal".
enum class TrimKind { None, Ten, Unequal };

// One row of the test table. seed and rows go to the order generator, kerf, grain, trims and
// remnants shape the master data, and newEngine picks which optimiser runs.
struct Setting {
    std::uint32_t seed;
    int rows;
    TrimKind trims;
    // When true, masterOf writes "4,4" with a decimal comma into the board record, while label()
    // shows it as "4.4".
    bool kerf;      // 4.4 mm, else 0
    bool grain;
    bool remnants;  // remnant boards in stock
    bool newEngine;
};

// One stock board, with every field kept as text because it is copied straight into master-data
// cells.
struct Material {
    const char* name;
    const char* length;
    const char* width;
    const char* thickness;
};
// rowsOf() indexes this array by each generated row's material, so every material index must stay
// below three. optimise() also walks it in this order for the classic engine.
const Material kMaterials[] = {{"SPAN19", "2800", "2070", "19"}, {"MDF16", "2620", "2070", "16"},
                               {"HPL8", "3050", "1300", "8"}};

// Builds the prefix that is put before every fault and on the failed assert, so a failure can be
// traced to its row in the table.
QString label(const Setting& s)
{
    static const char* trims[] = {"0", "10", "unequal"};
    return QStringLiteral("seed %1, %2 rows, trims %3, kerf %4, grain %5, remnants %6, %7 engine")
        .arg(s.seed)
        .arg(s.rows)
        .arg(QLatin1String(trims[int(s.trims)]))
        .arg(s.kerf ? "4.4" : "0")
        .arg(s.grain)
        .arg(s.remnants)
        .arg(s.newEngine ? "new" : "classic");
}

// Builds one board record per material from field-number/text pairs. With remnants on, it also
// builds one remnant record per material on the same board name.
classic::PlainMasterData masterOf(const Setting& s)
{
    classic::PlainMasterData md;
    int i = 0;
    for (const Material& m : kMaterials) {
        QList<std::pair<int, QString>> cells{{1, m.name},
                                             {2, m.length},
                                             {3, m.width},
                                             {4, m.thickness},
                                             {5, s.trims == TrimKind::Ten ? "10" : "0"},
                                             {6, s.kerf ? "4,4" : "0"},
                                             {7, s.grain ? "J" : "N"},
                                             {15, "9999"}};
        // For Unequal, field 5 stays "0" and the four side trims go into fields 59 to 62 instead:
        // left 5, right 12, bottom 8, top 15.
        if (s.trims == TrimKind::Unequal) // left, right, bottom, top
            cells << std::pair{59, QStringLiteral("5")} << std::pair{60, QStringLiteral("12")}
                  << std::pair{61, QStringLiteral("8")} << std::pair{62, QStringLiteral("15")};
        md.boards.append(classic::PlainMasterData::record(cells));
        // Remnant records are numbered 40 + i, so SPAN19, MDF16 and HPL8 get 40, 41 and 42. Their
        // grain follows the board setting.
        if (s.remnants)
            md.remnantRecords.append(classic::PlainMasterData::record({{1, QString::number(40 + i)},
                                                                       {2, m.name},
                                                                       {3, "1200"},
                                                                       {4, "800"},
                                                                       {5, "2"},
                                                                       {8, s.grain ? "J" : "N"}}));
        ++i;
    }
    return md;
}

// The order rows as the grid holds them: rows[r - 1][c] is column c of row r.
QList<QStringList> rowsOf(const benchorders::Order& o)
{
    // Only columns 1, 2, 4, 5 and 6 are filled and the other cells stay empty. Sizes are generated
    // in tenths, so 5625 becomes 562.5.
    QList<QStringList> rows;
    for (const benchorders::Row& r : o.rows) {
        QStringList cells(32);
        cells[1] = QStringLiteral("P%1").arg(r.row);
        cells[2] = QString::number(r.quantity);
        cells[4] = QLatin1String(kMaterials[r.material].name);
        cells[5] = FloatToStrGeneral(r.lengthTenths / 10.0);
        cells[6] = FloatToStrGeneral(r.widthTenths / 10.0);
        rows << cells;
    }
    return rows;
}

// Throws away progress reports, so the new engine can run with nothing to show them on.
class QuietServices : public optneu::NewEngineServices {
public:
    void progress(int, const QString&) override {}
};

// Gives back the result lines of one optimiser run. The new engine reads a filled OrderGrid. The
// classic engine reads plain order rows, once per material, and the lines are joined in kMaterials
// order.
QStringList optimise(const Setting& s, const QList<QStringList>& rows)
{
    const classic::PlainMasterData md = masterOf(s);
    if (s.newEngine) {
        OrderGrid grid(QStringLiteral("SG_Quorix"), QStringLiteral("Spalte"));
        grid.SetColCount(OrderColumnCount);
        // Order rows go into grid rows 1 to n, so one extra row is needed and row 0 is left
        // untouched. Only quantity, material, length and width are copied in.
        grid.SetRowCount(int(rows.size()) + 1);
        for (int r = 1; r <= rows.size(); ++r)
            for (int c : {ColMenge, ColMaterial, ColLaenge, ColBreite})
                grid.SetCell(c, r, rows[r - 1][c]);
        optneu::NewEngineSettings settings;
        settings.useRemnants = s.remnants;
        QuietServices services;
        QStringList lines;
        // Called before every run, so state from an earlier setting in the table cannot carry into
        // this one.
        optneu::ResetNewEngine();
        classic::GridRunOrder order(grid);
        optneu::RunNewOptimiser(order, lines, settings, md, services);
        return lines;
    }
    cutsize::PlainOrderRows order;
    for (const QStringList& r : rows)
        order.addRow({{1, r[1]}, {2, r[2]}, {4, r[4]}, {5, r[5]}, {6, r[6]}});
    classic::RunSettings settings;
    settings.manageStock = true;
    settings.useRemnants = s.remnants;
    settings.trackBarPrecision = settings.precisionPosition = 2;
    QStringList lines;
    // The classic optimiser handles one material per call, and each call gets fresh services.
    for (const Material& m : kMaterials) {
        classic::ClassicServices services;
        lines << classic::OptimiseOneMaterial(settings, order, md, services, QLatin1String(m.name)).lines;
    }
    return lines;
}

// GIBEN: the saw takes the trims of the ticked sides; every board plan is
// written, deeper plans with recut plans after them. Rows above 99 are named
// (the export refuses them), exactly those of the board plans.
QStringList gibenFaults(const QStringList& result, bool trimLeft, bool trimTop, int* plans, int* recutPlans)
{
    // The export reports what it refuses in this struct: plans it could not make a cut tree for,
    // numbers too wide for their field, and the rows above 99.
    GibenRefusal refusal;
    const QList<GibenFile> files = GibenFiles(result, trimLeft, trimTop, &refusal);
    QStringList faults;
    for (const QString& u : refusal.unfreed)
        faults << QStringLiteral("GIBEN: no cut tree for ") + u;
    for (const QString& u : refusal.wideNumbers)
        faults << QStringLiteral("GIBEN: a number too wide for its field in ") + u;
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    QSet<int> wide;
    // Bar plans are skipped, because only board plans are expected to name wide rows. The set
    // holds each row once even when it appears in several plans.
    for (const resultline::PlanView& view : parsed.plans)
        for (const resultline::BlockRecord& b : view.parts)
            if (!view.header.isBar() && b.row() > 99)
                wide.insert(b.row());
    // The set has no order, so it is sorted before being compared with refusal.wideRows. That
    // comparison expects the export to list rows ascending and without duplicates.
    QList<int> expected(wide.begin(), wide.end());
    std::sort(expected.begin(), expected.end());
    if (refusal.wideRows != expected)
        faults << QStringLiteral("GIBEN: %1 rows above 99 named, %2 expected").arg(refusal.wideRows.size()).arg(expected.size());
    QList<QStringList> lines;
    for (const GibenFile& f : files)
        lines << f.lines;
    // The player's faults are added after the export's own faults. The player is also the one that
    // counts plans and recut plans into the caller's totals.
    return faults << cutplay::playGiben(lines, parsed, trimLeft, trimTop, plans, recutPlans);
}

// PTX: the saw takes the left and top trims the MATERIALS record gives;
// a pattern for every plan that leads its stack.
QStringList ptxFaults(ptx::PtxInput in, int* plans)
{
    // Materials must be collected before CollectRecords fills the rest of the collection.
    // c.boards[...].material indexes into them.
    ptx::PtxCollection c;
    c.materials = ptx::CollectMaterials(in);
    ptx::CollectRecords(in, c);
    const QStringList lines = ptx::PtxFileLines(in, c);
    QStringList faults;
    for (const QString& u : c.unfreedPlans)
        faults << QStringLiteral("PTX: no cut tree for ") + u;
    const QList<QStringList> patterns = cutplay::ptxPatterns(lines);
    QSet<int> members;
    for (const QList<int>& group : c.stacks)
        for (int m : group)
            members.insert(m);
    // Maps each grid row to the part number the export gave it, so the player names parts as the
    // file does. If a row appears twice, the last part wins.
    QMap<int, QString> numberOfRow;
    for (const ptx::PtxPart& p : c.parts)
        numberOfRow[p.row] = QString::number(p.number);
    const resultline::ParsedResult parsed = resultline::parseResult(in.result);
    // Patterns are taken in file order, one for each plan that is not skipped. Pattern k must
    // therefore belong to the k-th plan that has a board and is not listed in any stack.
    int k = 0;
    for (int i = 0; i < c.plans.size(); ++i) {
        const ptx::PtxPlan& p = c.plans[i];
        if (p.board < 0 || members.contains(i))
            continue;
        // Running out of patterns stops the check early, because the later pairings would all be
        // wrong.
        if (k >= patterns.size())
            return faults << QStringLiteral("PTX: fewer patterns than plans");
        const ptx::PtxMaterial& m = c.materials[c.boards[p.board].material];
        cutplay::Plan plan = cutplay::planOf(parsed.plans[i], parsed, true,
                                             [&](const resultline::BlockRecord& b) { return numberOfRow.value(b.row()); });
        plan.name = QStringLiteral("PTX %1 pattern %2").arg(m.name).arg(k + 1);
        plan.board.trimLeft = m.trimLeft;
        plan.board.trimTop = m.trimTop;
        // Only the left and top trims reach the saw, so right and bottom are zero for the player.
        plan.board.trimRight = plan.board.trimBottom = 0;
        faults << cutplay::play(plan, cutplay::ptxCuts(patterns[k++], c.boards[p.board].length), cutplay::Trims::BySaw);
        ++*plans;
    }
    return faults;
}

// Both trim flags are set and the export name is fixed, so every setting is exported the same way.
ptx::PtxInput ptxInput(const QStringList& result, const QList<QStringList>& rows)
{
    ptx::PtxInput in;
    in.result = result;
    in.rows = rows;
    in.exportName = QStringLiteral("PROBE");
    in.trimTopBottom = in.trimLeftRight = true;
    return in;
}

} // namespace

// Six classic settings (seeds 11 to 16) and six new-engine settings (seeds 21 to 26). The counters
// add up over all of them, and faults are gathered instead of stopping at the first.
TEST(SawProgramsPlay, GeneratedOrdersFreeEveryPart)
{
    testsupport::ProgramHome home;
    const Setting table[] = {
        {11, 20, TrimKind::None, true, false, false, false},   {12, 40, TrimKind::Ten, true, true, false, false},
        {13, 60, TrimKind::Unequal, true, false, true, false}, {14, 30, TrimKind::Ten, false, false, true, false},
        {15, 300, TrimKind::Ten, true, false, false, false},   {16, 50, TrimKind::Unequal, false, true, false, false},
        {21, 20, TrimKind::None, true, false, false, true},    {22, 40, TrimKind::Ten, true, true, true, true},
        {23, 60, TrimKind::Unequal, true, false, false, true}, {24, 30, TrimKind::Ten, false, false, true, true},
        {25, 150, TrimKind::Unequal, true, true, false, true}, {26, 50, TrimKind::None, false, true, false, true},
    };
    QStringList faults;
    int giben = 0, recuts = 0, ptxPlans = 0;
    for (const Setting& s : table) {
        const benchorders::Order o = benchorders::generateRows(s.seed, s.rows, 3);
        const QList<QStringList> rows = rowsOf(o);
        const QStringList result = optimise(s, rows);
        // An empty result would make every later check pass with nothing done, so this stops the
        // test.
        ASSERT_FALSE(result.isEmpty()) << label(s).toStdString();
        for (const QString& f : gibenFaults(result, true, true, &giben, &recuts))
            faults << label(s) + ": " + f;
        for (const QString& f : ptxFaults(ptxInput(result, rows), &ptxPlans))
            faults << label(s) + ": " + f;
    }
    // These lower bounds catch an export that quietly writes too few plans. An empty export would
    // otherwise pass with no faults.
    EXPECT_GT(giben, 400);
    // Plans deeper than the format's four cut levels come with recut plans.
    EXPECT_GT(recuts, 100);
    ::testing::Test::RecordProperty("giben_recut_plans", recuts);
    EXPECT_GT(ptxPlans, 40);
    // Only the first 40 faults are printed, so a broken export does not flood the log.
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.mid(0, 40).join('\n').toStdString();
}

// This takes the GIBEN trims from the user settings Anschnitt_links and Anschnitt_oben, and the
// PTX input from the workspace for the named file, as a real export would.
TEST_F(DemoWorkspaceTest, DemoOrderSawProgramsFreeEveryPart)
{
    ASSERT_NO_FATAL_FAILURE(startOptimisedDemoOrder());
    const QStringList result = Order().OptimisationResult;
    int giben = 0, recuts = 0, ptxPlans = 0;
    QStringList faults = gibenFaults(result, settings::checked(QStringLiteral("Anschnitt_links")),
                                     settings::checked(QStringLiteral("Anschnitt_oben")), &giben, &recuts);
    faults << ptxFaults(CurrentPtxInput(home.file("Kueche.PTX")), &ptxPlans);
    EXPECT_GT(giben, 0);
    EXPECT_GT(recuts, 0);
    EXPECT_GT(ptxPlans, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}
