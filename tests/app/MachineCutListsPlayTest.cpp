// The CPOUT, Altendorf CATS and scm saw programs free every part of every
// plan: generated orders over a table of settings (rows, three materials,
// trims, kerf, grain, remnants in stock, both engines, strips a tenth short of the edge)
// and the demo order are exported and played cut by cut as the saws play
// them.

#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/export/ExportTestSupport.h"
#include "tests/support/export/CutPlayer.h"
#include "tests/support/TestSupport.h"

#include "workspace/OrderModel.h"
#include "export/AltendorfFiles.h"
#include "export/CpoutWriter.h"
#include "export/PtxExport.h"
#include "export/ScmPrograms.h"
#include "workspace/ResultLine.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>

namespace {

using cutplay::OrderSetting;
using cutplay::TrimKind;

class CpoutSink : public cpout::CpoutSink {
public:
    std::optional<QString> nextFileName(int counter) override
    {
        return QStringLiteral("CPOUT.%1").arg(counter, 3, 10, QLatin1Char('0'));
    }
    bool writeFile(const QString&, const QString& text) override
    {
        texts << text;
        return true;
    }
    void notice(const QString& text, int) override { notices << text; }
    QStringList texts, notices;
};

// The series records of a CPOUT file ("Serienteil") against its plans'
// S lines: one record per size, its quantity the pieces of that size on
// all boards of the plans; no part record reads the headings of the order.
QStringList cpoutSeriesFaults(const QString& text, const QStringList& plans, int* records)
{
    QMap<QString, qint64> expected, found;
    for (const resultline::PlanView& view : resultline::parseResult(plans).plans)
        for (const resultline::BlockRecord& s : view.series)
            if (std::min(s.length, s.width) > 1)
                expected[cutplay::seriesPieceName(s.length / 10.0, s.width / 10.0)] += view.piecesOf(s);
    QStringList faults;
    QString name;
    qint64 quantity = 0;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const QStringList f = line.split(QLatin1Char(','));
        if (line.startsWith(QLatin1String("PRT")) && (line.contains("Kennung") || line.contains("Bemerkung")))
            faults << QStringLiteral("a part record reads the headings: ") + line;
        if (line.startsWith(QLatin1String("PRT1,"))) {
            quantity = f.value(1).trimmed().toLongLong();
            name = cutplay::seriesPieceName(f.value(4).trimmed().toDouble(), f.value(3).trimmed().toDouble());
        } else if (line.startsWith(QLatin1String("PRT2,")) && f.value(1).trimmed() == QLatin1String("Serienteil")) {
            if (found.contains(name))
                faults << QStringLiteral("two records for the series pieces ") + name;
            found[name] += quantity;
            ++*records;
        }
    }
    if (found != expected)
        for (const QString& size : QSet<QString>(expected.keyBegin(), expected.keyEnd()) + QSet<QString>(found.keyBegin(), found.keyEnd()))
            if (found.value(size) != expected.value(size))
                faults << QStringLiteral("%1: %2 pieces in the record, %3 on the plans").arg(size).arg(found.value(size)).arg(expected.value(size));
    return faults;
}

// CPOUT: one file per material, each plate played in the plate's own frame
// (the saw takes the trims the INV1 record gives). Without a kerf the export
// stops, as it says. The series records are checked (cpoutSeriesFaults).
QStringList cpoutFaults(const QStringList& result, const QList<QStringList>& rows, bool kerf, int* plans,
                        int* seriesRecords = nullptr)
{
    cpout::CpoutInput in;
    in.result = result;
    QStringList headings(24); // row 0 of the order grid: its column titles
    headings[1] = QStringLiteral("Kennung");
    headings[2] = QStringLiteral("Stück");
    headings[3] = QStringLiteral("Bemerkung; Info");
    in.rows.append(headings);
    for (const QStringList& r : rows)
        in.rows.append(r.mid(0, 24));
    CpoutSink sink;
    const cpout::CpoutRunResult run = cpout::RunCpoutExport(in, sink);
    QStringList faults;
    if (!kerf) {
        if (!run.stopped || !sink.texts.isEmpty() || sink.notices.value(0).indexOf("keine Schnittstärke") < 0)
            faults << QStringLiteral("CPOUT without a kerf was written: ") + sink.notices.join('|');
        return faults;
    }
    for (const QString& n : sink.notices)
        faults << QStringLiteral("CPOUT notice: ") + n;
    for (const QString& text : sink.texts) {
        const QRegularExpressionMatch m = QRegularExpression("\r\nINV2,([^,]*),").match(text);
        const QString material = m.captured(1).trimmed();
        for (const QString& f : exporttest::playCuts(text, exporttest::plansOfMaterial(result, material)))
            faults << QStringLiteral("CPOUT %1 ").arg(material) + f;
        int records = 0;
        for (const QString& f : cpoutSeriesFaults(text, exporttest::plansOfMaterial(result, material), &records))
            faults << QStringLiteral("CPOUT %1 ").arg(material) + f;
        if (seriesRecords)
            *seriesRecords += records;
        *plans += int(text.count(QStringLiteral("\r\nPAT1,")));
    }
    return faults;
}

// CATS: every file played on the whole board; the remark names the row.
QStringList catsFaults(const QStringList& result, int* plans)
{
    AltendorfOptions options;
    options.remark = [](int row) { return QString::number(row); };
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    QStringList faults;
    for (const AltendorfFile& f : AltendorfFiles(result, QStringLiteral("x.SAW"), options)) {
        if (!f.unresolved.isEmpty())
            faults << QStringLiteral("CATS plan %1 not written").arg(f.plan);
        cutplay::Plan plan = cutplay::planOf(parsed.plans.value(f.plan - 1), parsed);
        plan.name = QStringLiteral("CATS plan %1").arg(f.plan);
        faults << cutplay::play(plan, cutplay::catsCuts(f.lines, plan, &faults), cutplay::Trims::InFile,
                                cutplay::CatsChecks);
        ++*plans;
    }
    return faults;
}

// scm: the list and its programs as the export writes them, run by an
// operator who follows the names in the files (cutplay::playScmList); each
// plan's program on the whole board, the saw cutting the left and top trims
// as the program's trim lines say (the right and bottom trims stay on the
// last pieces), every offcut of the plan kept whole. Pieces deeper than the
// saw's five cut levels go to recut programs; `total` adds what the runs met
// (`deferred`: of the reversed list).
// Played once with the list as written and once with its lines in reverse
// order: an operator who follows the names still frees every part.
QStringList scmFaults(const ptx::PtxInput& in, cutplay::ScmListCounts& total)
{
    ptx::PtxCollection c;
    c.materials = ptx::CollectMaterials(in);
    ptx::CollectRecords(in, c);
    QStringList faults;
    for (const QString& u : c.unwrittenBlocks)
        faults << QStringLiteral("scm: not written: ") + u;
    const resultline::ParsedResult parsed = resultline::parseResult(in.result);
    const QList<ptx::ScmListEntry> entries = ptx::ScmListEntries(c, QStringLiteral("PROBE"));
    cutplay::ScmListRun run;
    run.list = ptx::ScmListLines(entries, QStringLiteral("PROBE.SCM"));
    QMap<QString, int> planOfProgram;
    for (int i = 0; i < entries.size(); ++i) {
        run.programs[entries[i].fileName] = ptx::ScmProgramLines(c, entries, i, in);
        if (entries[i].recut < 0)
            planOfProgram[entries[i].fileName] = entries[i].plan;
    }
    run.board = [&](const QString& program) -> std::optional<cutplay::Plan> {
        if (!planOfProgram.contains(program))
            return std::nullopt;
        const int index = planOfProgram[program];
        const ptx::PtxPlan& p = c.plans[index];
        const ptx::PtxMaterial& m = c.materials[c.boards[p.board].material];
        const resultline::PlanView& view = parsed.plans[index];
        cutplay::Plan plan = cutplay::planOf(
            view, parsed, true,
            [&](const resultline::BlockRecord& b) {
                for (int i = 0; i < c.parts.size(); ++i)
                    if (!c.parts[i].series && c.parts[i].row == b.row())
                        return QString::number(i + 1);
                return QString();
            },
            [&](const resultline::BlockRecord& s) {
                return cutplay::ptxSeriesNumber(c, p, s, [](int part) { return QString::number(part + 1); });
            });
        plan.name = QStringLiteral("scm %1 program %2").arg(m.name, program);
        // The programs keep every offcut of the plan whole.
        for (const resultline::BlockRecord& r : view.offcuts) {
            const cutplay::Rect rect{plan.board.trimLeft + r.x / 10.0, plan.board.trimTop + r.y / 10.0,
                                     r.length / 10.0, r.width / 10.0};
            if (std::none_of(plan.pieces.begin(), plan.pieces.end(), [&](const cutplay::Piece& k) {
                    return !k.mustFree && std::abs(k.r.x - rect.x) < 0.001 && std::abs(k.r.y - rect.y) < 0.001;
                }))
                plan.pieces.append(cutplay::Piece{rect, QStringLiteral("R") + r.field3, false});
        }
        plan.board.trimLeft = m.trimLeft;
        plan.board.trimTop = m.trimTop;
        plan.board.trimRight = plan.board.trimBottom = 0;
        return plan;
    };
    cutplay::ScmListCounts met;
    faults << cutplay::playScmList(run, &met);
    // The list's lines the other way round.
    cutplay::ScmListRun reversed = run;
    const qsizetype first = reversed.list.indexOf(QRegularExpression("^1=.*"));
    if (first >= 0)
        std::reverse(reversed.list.begin() + first, reversed.list.end());
    cutplay::ScmListCounts back;
    for (const QString& f : cutplay::playScmList(reversed, &back, true))
        faults << QStringLiteral("list reversed: ") + f;
    total.plans += met.plans;
    total.recutPieces += met.recutPieces;
    total.shared += met.shared;
    total.oneSizeOtherContents += met.oneSizeOtherContents;
    total.deferred += back.deferred;
    return faults;
}

} // namespace

TEST(MachineCutListsPlay, GeneratedOrdersFreeEveryPart)
{
    testsupport::ProgramHome home;
    const OrderSetting table[] = {
        {31, 20, TrimKind::None, true, false, false, false},   {32, 40, TrimKind::Ten, true, true, false, false},
        {33, 60, TrimKind::Unequal, true, false, true, false}, {34, 30, TrimKind::Ten, false, false, true, false},
        {35, 300, TrimKind::Ten, true, true, false, false},    {36, 50, TrimKind::Unequal, false, true, false, false},
        {41, 20, TrimKind::None, true, false, false, true},    {42, 40, TrimKind::Ten, true, true, true, true},
        {43, 60, TrimKind::Unequal, true, false, false, true}, {44, 30, TrimKind::Ten, false, false, true, true},
        {45, 150, TrimKind::Unequal, true, true, false, true}, {46, 50, TrimKind::None, false, true, false, true},
        // Parts as long and as wide as the board less its trims.
        {37, 30, TrimKind::Ten, true, false, false, false, true},     {38, 40, TrimKind::Unequal, true, true, true, false, true},
        {47, 30, TrimKind::Ten, true, false, false, true, true},      {48, 40, TrimKind::Unequal, false, false, true, true, true},
        // Strips stacked to a tenth short of the usable width: a tenth left at the edge.
        {59, 10, TrimKind::None, true, false, false, false, false, 0, true},
        {69, 10, TrimKind::Ten, true, false, false, true, false, 32, true},
        {79, 10, TrimKind::Unequal, false, false, false, true, false, 0, true},
    };
    QStringList faults;
    int cpoutPlans = 0, catsPlans = 0, sliverPlans = 0, tenthShort = 0;
    cutplay::ScmListCounts scm;
    for (const OrderSetting& s : table) {
        const QList<QStringList> rows = cutplay::generatedRows(s);
        const QStringList result = cutplay::optimiseGenerated(s, rows);
        ASSERT_FALSE(result.isEmpty()) << cutplay::settingLabel(s).toStdString();
        sliverPlans += cutplay::plansWithASliver(result);
        tenthShort += cutplay::plansEndingATenthShort(result);
        QStringList found = cpoutFaults(result, rows, s.kerf, &cpoutPlans);
        found << catsFaults(result, &catsPlans);
        found << scmFaults(cutplay::probeInput(result, rows), scm);
        for (const QString& f : found)
            faults << cutplay::settingLabel(s) + ": " + f;
    }
    EXPECT_GT(cpoutPlans, 40);
    EXPECT_GT(catsPlans, 60);
    EXPECT_GT(scm.plans, 60);
    // Plans end a tenth short of the board; no sliver is written there.
    EXPECT_GE(tenthShort, 6);
    EXPECT_EQ(sliverPlans, 0);
    // Pieces deeper than the saw's five cut levels are cut on recut programs.
    ::testing::Test::RecordProperty("scm_recut_pieces", scm.recutPieces);
    // With the list reversed every recut program waits for its plan's.
    EXPECT_GT(scm.deferred, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.mid(0, 40).join('\n').toStdString();
}

// Series parts fill the offcuts of generated orders (S lines, both
// engines; several series per board, series narrower than the kerf,
// regions side by side with their own pitch): the CPOUT, CATS and scm
// programs are written for every plan, cut through no series piece and
// free each; the CPOUT files give each series size of a material a record
// of its own ("Serienteil") with the pieces of that size as its quantity,
// never the order's headings.
TEST(MachineCutListsPlay, GeneratedOrdersWithSeriesPartsFreeEverySeriesPiece)
{
    testsupport::ProgramHome home;
    const QList<OrderSetting> table = cutplay::seriesSettings(151) + cutplay::mixedSeriesSettings();
    QStringList faults;
    int cpoutPlans = 0, catsPlans = 0, seriesRecords = 0;
    QMap<bool, qint64> seriesPieces;
    cutplay::ScmListCounts scm;
    for (const OrderSetting& s : table) {
        const QList<QStringList> rows = cutplay::generatedRows(s);
        const QStringList result = cutplay::optimiseGenerated(s, rows);
        ASSERT_FALSE(result.isEmpty()) << cutplay::settingLabel(s).toStdString();
        seriesPieces[s.newEngine] += cutplay::seriesPieces(result);
        QStringList found = cpoutFaults(result, rows, s.kerf, &cpoutPlans, &seriesRecords);
        found << catsFaults(result, &catsPlans);
        found << scmFaults(cutplay::probeInput(result, rows), scm);
        for (const QString& f : found)
            faults << cutplay::settingLabel(s) + ": " + f;
    }
    ::testing::Test::RecordProperty("series_pieces_classic", int(seriesPieces[false]));
    ::testing::Test::RecordProperty("series_pieces_new", int(seriesPieces[true]));
    EXPECT_GT(seriesPieces[false], 50);
    EXPECT_GT(seriesPieces[true], 50);
    EXPECT_GT(seriesRecords, 20);
    EXPECT_GT(cpoutPlans, 20);
    EXPECT_GT(catsPlans, 20);
    EXPECT_GT(scm.plans, 20);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.mid(0, 40).join('\n').toStdString();
}

// A plan whose slivers at the edge lie in a Z piece of their own (a result
// written before the engines left slivers out): the saw programs free every part and none cuts a piece for a sliver.
TEST(MachineCutListsPlay, ASliverAtTheEdgeIsLeftOutByEveryProgram)
{
    testsupport::ProgramHome home;
    const cutplay::SetOrder order = cutplay::sliverAtTheEdge();
    int cpoutPlans = 0, catsPlans = 0;
    cutplay::ScmListCounts scm;
    QStringList faults = cpoutFaults(order.result, order.rows, true, &cpoutPlans);
    faults << catsFaults(order.result, &catsPlans);
    faults << scmFaults(cutplay::probeInput(order.result, order.rows), scm);
    EXPECT_EQ(cpoutPlans, 1);
    EXPECT_EQ(catsPlans, 1);
    EXPECT_EQ(scm.plans, 1);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

TEST(MachineCutListsPlay, ScmRecutProgramsOfManyOrdersNameTheirPieces)
{
    // More orders, scm alone: enough recut pieces that some come off
    // several lines and some plans have recut programs of one size with
    // other contents. The operator follows the names and frees every part.
    testsupport::ProgramHome home;
    cutplay::ScmListCounts scm;
    QStringList faults;
    for (std::uint32_t seed = 101; seed <= 124; ++seed) {
        const OrderSetting s{seed, 80 + int(seed % 4) * 40, TrimKind(seed % 3), seed % 5 != 0, seed % 2 == 0,
                             seed % 7 == 0, seed % 3 == 1};
        const QList<QStringList> rows = cutplay::generatedRows(s);
        const QStringList result = cutplay::optimiseGenerated(s, rows);
        for (const QString& f : scmFaults(cutplay::probeInput(result, rows), scm))
            faults << cutplay::settingLabel(s) + ": " + f;
    }
    ::testing::Test::RecordProperty("scm_recut_pieces", scm.recutPieces);
    ::testing::Test::RecordProperty("scm_shared_recut_programs", scm.shared);
    ::testing::Test::RecordProperty("scm_one_size_other_contents", scm.oneSizeOtherContents);
    EXPECT_GT(scm.recutPieces, 100);
    EXPECT_GT(scm.shared, 0);
    EXPECT_GT(scm.oneSizeOtherContents, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.mid(0, 40).join('\n').toStdString();
}

TEST_F(DemoWorkspaceTest, DemoOrderCatsAndScmProgramsFreeEveryPart)
{
    ASSERT_NO_FATAL_FAILURE(startOptimisedDemoOrder());
    const QStringList result = Order().OptimisationResult;
    int cats = 0;
    cutplay::ScmListCounts scm;
    QStringList faults = catsFaults(result, &cats);
    faults << scmFaults(CurrentPtxInput(home.file("Kueche.PTX")), scm);
    EXPECT_GT(cats, 0);
    EXPECT_GT(scm.plans, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}
