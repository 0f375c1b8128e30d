// Saw programs free every part of every plan: generated orders over a table
// of settings (rows, three materials, trims, kerf, grain, remnants in stock,
// both engines, strips a tenth short of the edge) and the demo order are exported and played cut by cut, the
// GIBEN files, the PTX files and the DXF saw plans under both readings of
// the trims.

#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/export/CutPlayer.h"
#include "tests/support/TestSupport.h"

#include "workspace/OrderModel.h"
#include "export/GibenFiles.h"
#include "export/PtxExport.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"

#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using cutplay::OrderSetting;
using cutplay::TrimKind;

// GIBEN: the saw takes the trims of the ticked sides; every board plan is
// written, deeper plans with recut plans after them. Rows above 99 are named
// (the export refuses them), exactly those of the board plans.
QStringList gibenFaults(const QStringList& result, bool trimLeft, bool trimTop, int* plans, int* recutPlans)
{
    GibenRefusal refusal;
    const QList<GibenFile> files = GibenFiles(result, trimLeft, trimTop, &refusal);
    QStringList faults;
    for (const QString& u : refusal.unfreed)
        faults << QStringLiteral("GIBEN: no cut tree for ") + u;
    for (const QString& u : refusal.wideNumbers)
        faults << QStringLiteral("GIBEN: a number too wide for its field in ") + u;
    for (const QString& u : refusal.tooManyRecuts)
        faults << QStringLiteral("GIBEN: too many recut plans for ") + u;
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    QSet<int> wide;
    for (const resultline::PlanView& view : parsed.plans)
        for (const resultline::BlockRecord& b : view.parts)
            if (!view.header.isBar() && b.row() > 99)
                wide.insert(b.row());
    QList<int> expected(wide.begin(), wide.end());
    std::sort(expected.begin(), expected.end());
    if (refusal.wideRows != expected)
        faults << QStringLiteral("GIBEN: %1 rows above 99 named, %2 expected").arg(refusal.wideRows.size()).arg(expected.size());
    return faults << cutplay::playGiben(cutplay::gibenRun(files), parsed, trimLeft, trimTop, plans, recutPlans);
}

} // namespace

TEST(SawProgramsPlay, GeneratedOrdersFreeEveryPart)
{
    testsupport::ProgramHome home;
    const OrderSetting table[] = {
        {11, 20, TrimKind::None, true, false, false, false},   {12, 40, TrimKind::Ten, true, true, false, false},
        {13, 60, TrimKind::Unequal, true, false, true, false}, {14, 30, TrimKind::Ten, false, false, true, false},
        {15, 300, TrimKind::Ten, true, false, false, false},   {16, 50, TrimKind::Unequal, false, true, false, false},
        {21, 20, TrimKind::None, true, false, false, true},    {22, 40, TrimKind::Ten, true, true, true, true},
        {23, 60, TrimKind::Unequal, true, false, false, true}, {24, 30, TrimKind::Ten, false, false, true, true},
        {25, 150, TrimKind::Unequal, true, true, false, true}, {26, 50, TrimKind::None, false, true, false, true},
        // Parts as long and as wide as the board less its trims.
        {17, 30, TrimKind::Ten, true, false, false, false, true},     {18, 40, TrimKind::Unequal, true, true, true, false, true},
        {27, 30, TrimKind::Ten, true, false, false, true, true},      {28, 40, TrimKind::Unequal, false, false, true, true, true},
        // Strips stacked to a tenth short of the usable width: a tenth left at the edge.
        {19, 10, TrimKind::None, true, false, false, false, false, 0, true},
        {29, 10, TrimKind::Ten, true, false, false, true, false, 32, true},
        {39, 10, TrimKind::Ten, true, true, false, false, true, 32, true},
        {49, 10, TrimKind::Unequal, false, false, false, true, false, 0, true},
    };
    QStringList faults;
    int giben = 0, recuts = 0, ptxPlans = 0, dxfPlans = 0, sliverPlans = 0, tenthShort = 0;
    for (const OrderSetting& s : table) {
        const QList<QStringList> rows = cutplay::generatedRows(s);
        const QStringList result = cutplay::optimiseGenerated(s, rows);
        ASSERT_FALSE(result.isEmpty()) << cutplay::settingLabel(s).toStdString();
        sliverPlans += cutplay::plansWithASliver(result);
        tenthShort += cutplay::plansEndingATenthShort(result);
        // The saw takes the trims, or the file cuts them off as waste.
        for (const bool sawTakesTrims : {true, false})
            for (const QString& f : gibenFaults(result, sawTakesTrims, sawTakesTrims, &giben, &recuts))
                faults << cutplay::settingLabel(s) + (sawTakesTrims ? ": " : ", trims cut in the file: ") + f;
        for (const QString& f : cutplay::playPtx(cutplay::probeInput(result, rows), &ptxPlans))
            faults << cutplay::settingLabel(s) + ": " + f;
        for (const QString& f : cutplay::playDxfSawPlans(result, &dxfPlans))
            faults << cutplay::settingLabel(s) + ": " + f;
    }
    EXPECT_GT(giben, 400);
    EXPECT_GT(dxfPlans, 400);
    // Plans deeper than the format's four cut levels come with recut plans.
    EXPECT_GT(recuts, 100);
    ::testing::Test::RecordProperty("giben_recut_plans", recuts);
    EXPECT_GT(ptxPlans, 40);
    // Plans end a tenth short of the board; the optimiser wrote no sliver
    // (an offcut of width 0) there.
    EXPECT_GE(tenthShort, 8);
    EXPECT_EQ(sliverPlans, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.mid(0, 40).join('\n').toStdString();
}

// Series parts fill the offcuts of generated orders (S lines, both
// engines; several series per board, series narrower than the kerf,
// regions side by side with their own pitch): every plan gets its files,
// and the GIBEN files (under both readings of the trims, recut plans run
// as often as their pieces come off), the PTX file and the DXF saw plans
// cut through no series piece and free each,
// the PTX file under a part record of each S line ("Serienteil", its
// pieces over the plan's boards, its own size in the extra data).
TEST(SawProgramsPlay, GeneratedOrdersWithSeriesPartsFreeEverySeriesPiece)
{
    testsupport::ProgramHome home;
    const QList<OrderSetting> table = cutplay::seriesSettings(171) + cutplay::mixedSeriesSettings();
    QStringList faults;
    int giben = 0, recuts = 0, ptxPlans = 0, dxfPlans = 0, seriesParts = 0;
    QMap<bool, qint64> seriesPieces;
    for (const OrderSetting& s : table) {
        const QList<QStringList> rows = cutplay::generatedRows(s);
        const QStringList result = cutplay::optimiseGenerated(s, rows);
        ASSERT_FALSE(result.isEmpty()) << cutplay::settingLabel(s).toStdString();
        const qint64 pieces = cutplay::seriesPieces(result);
        seriesPieces[s.newEngine] += pieces;
        for (const bool sawTakesTrims : {true, false})
            for (const QString& f : gibenFaults(result, sawTakesTrims, sawTakesTrims, &giben, &recuts))
                faults << cutplay::settingLabel(s) + (sawTakesTrims ? ": " : ", trims cut in the file: ") + f;
        const ptx::PtxInput in = cutplay::probeInput(result, rows);
        for (const QString& f : cutplay::playPtx(in, &ptxPlans))
            faults << cutplay::settingLabel(s) + ": " + f;
        for (const QString& f : cutplay::playDxfSawPlans(result, &dxfPlans))
            faults << cutplay::settingLabel(s) + ": " + f;
        // Each S line a part: its pieces over its plan's boards, all of them once.
        ptx::PtxCollection c;
        c.materials = ptx::CollectMaterials(in);
        ptx::CollectRecords(in, c);
        qint64 inRecords = 0;
        for (const ptx::PtxPart& p : c.parts)
            if (p.series) {
                ++seriesParts;
                inRecords += p.quantity;
                if (p.row != 0 || p.remark != QLatin1String("Serienteil") || p.number == 0)
                    faults << cutplay::settingLabel(s) + QStringLiteral(": series part %1 row %2 \"%3\"")
                                                            .arg(p.number).arg(p.row).arg(p.remark);
                // Its extra data: row 0, then its own quantity, length and width.
                const QString own =
                    QStringLiteral(",0,%1,%2,%3,").arg(p.quantity).arg(ptx::N(p.length), ptx::N(p.width));
                if (!p.extraData.contains(own))
                    faults << cutplay::settingLabel(s) + QStringLiteral(": series part %1 extra data \"%2\"")
                                                            .arg(p.number).arg(p.extraData);
            }
        if (inRecords != pieces)
            faults << cutplay::settingLabel(s) + QStringLiteral(": %1 series pieces in the PTX parts, %2 on the plans")
                                                    .arg(inRecords).arg(pieces);
    }
    ::testing::Test::RecordProperty("series_pieces_classic", int(seriesPieces[false]));
    ::testing::Test::RecordProperty("series_pieces_new", int(seriesPieces[true]));
    EXPECT_GT(seriesPieces[false], 50);
    EXPECT_GT(seriesPieces[true], 50);
    EXPECT_GT(seriesParts, 20);
    EXPECT_GT(giben, 40);
    EXPECT_GT(ptxPlans, 20);
    EXPECT_GT(dxfPlans, 20);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.mid(0, 40).join('\n').toStdString();
}

// A plan whose slivers at the edge lie in a Z piece of their own (a result
// written before the engines left slivers out): the saw files free every part and none cuts a piece for a sliver, the GIBEN files
// under both readings of the trims with recut plans for the two rows only.
TEST(SawProgramsPlay, ASliverAtTheEdgeIsLeftOutByEveryFile)
{
    testsupport::ProgramHome home;
    const cutplay::SetOrder order = cutplay::sliverAtTheEdge();
    ASSERT_EQ(cutplay::plansWithASliver(order.result), 1);
    QStringList faults;
    int giben = 0, recuts = 0, ptxPlans = 0, dxfPlans = 0;
    for (const bool sawTakesTrims : {true, false})
        faults << gibenFaults(order.result, sawTakesTrims, sawTakesTrims, &giben, &recuts);
    faults << cutplay::playPtx(cutplay::probeInput(order.result, order.rows), &ptxPlans);
    faults << cutplay::playDxfSawPlans(order.result, &dxfPlans);
    EXPECT_EQ(giben, 2);
    EXPECT_EQ(recuts, 4);
    EXPECT_EQ(ptxPlans, 1);
    EXPECT_EQ(dxfPlans, 1);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

TEST_F(DemoWorkspaceTest, DemoOrderSawProgramsFreeEveryPart)
{
    ASSERT_NO_FATAL_FAILURE(startOptimisedDemoOrder());
    const QStringList result = Order().OptimisationResult;
    int giben = 0, recuts = 0, ptxPlans = 0, dxfPlans = 0;
    QStringList faults = gibenFaults(result, settings::checked(QStringLiteral("Anschnitt_links")),
                                     settings::checked(QStringLiteral("Anschnitt_oben")), &giben, &recuts);
    faults << cutplay::playPtx(CurrentPtxInput(home.file("Kueche.PTX")), &ptxPlans);
    faults << cutplay::playDxfSawPlans(result, &dxfPlans);
    EXPECT_GT(giben, 0);
    EXPECT_GT(dxfPlans, 0);
    EXPECT_GT(recuts, 0);
    EXPECT_GT(ptxPlans, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}
