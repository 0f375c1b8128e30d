// The CPOUT, Altendorf CATS and scm saw programs free every part of every
// plan: generated orders over a table of settings (rows, three materials,
// trims, kerf, grain, remnants in stock, both engines) and the demo order are
// exported and played cut by cut as the saws play them.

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

#include <QRegularExpression>
#include <gtest/gtest.h>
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

// CPOUT: one file per material, each plate played in the plate's own frame
// (the saw takes the trims the INV1 record gives). Without a kerf the export
// stops, as it says.
QStringList cpoutFaults(const QStringList& result, const QList<QStringList>& rows, bool kerf, int* plans)
{
    cpout::CpoutInput in;
    in.result = result;
    in.rows.append(QStringList(24)); // the headings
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
        faults << cutplay::play(plan, cutplay::catsCuts(f.lines, plan, &faults), cutplay::Trims::InFile);
        ++*plans;
    }
    return faults;
}

// Plays an scm program (`program`: -1 the plan's, else a recut program) on
// `plan`; every piece it leaves for recut is played with a recut program of
// the plan made for that piece's size.
QStringList playScm(const ptx::PtxCollection& c, const ptx::PtxInput& in, int planIndex, int program,
                    const cutplay::Plan& plan, double kerf, int* recutPlans)
{
    const ptx::PtxPlan& p = c.plans[planIndex];
    QList<cutplay::Plan> pieces;
    // The top trim comes off each strip that holds parts: the parts coming
    // out at their size show it cut.
    QStringList faults = cutplay::play(plan, cutplay::scmCuts(ptx::ScmProgramLines(c, planIndex, in, program), kerf),
                                       cutplay::Trims::InFile, cutplay::Checks{true, false}, &pieces);
    // A recut piece holding no part (an offcut to be cut to its size) is
    // waste to the player.
    std::function<bool(int)> holdsParts = [&](int r) {
        for (const ptx::ScmLine& l : p.scmRecuts[r].lines)
            if (l.part >= 0)
                return true;
        for (int k = 0; k < p.scmRecuts.size(); ++k)
            if (p.scmRecuts[k].parent == r && holdsParts(k))
                return true;
        return false;
    };
    int expected = 0;
    for (int r = 0; r < p.scmRecuts.size(); ++r)
        if (p.scmRecuts[r].parent == program && holdsParts(r))
            expected += p.scmRecuts[r].count;
    if (pieces.size() != expected)
        faults << plan.name + QStringLiteral(": %1 pieces left for recut, the recut programs cut %2")
                                  .arg(pieces.size())
                                  .arg(expected);
    for (const cutplay::Plan& piece : pieces) {
        QStringList first;
        bool clean = false;
        for (int r = 0; r < p.scmRecuts.size() && !clean; ++r) {
            const ptx::ScmRecut& recut = p.scmRecuts[r];
            if (recut.parent != program || std::abs(recut.length - piece.board.length) > 0.1
                || std::abs(recut.width - piece.board.width) > 0.1)
                continue;
            const QStringList f = playScm(c, in, planIndex, r, piece, kerf, recutPlans);
            clean = f.isEmpty();
            if (first.isEmpty())
                first = f.isEmpty() ? QStringList{QString()} : f;
        }
        if (!clean)
            faults << (first.isEmpty() ? QStringList{piece.name + QStringLiteral(": no recut program of its size")}
                                       : first);
        ++*recutPlans;
    }
    return faults;
}

// scm: every program played on the whole board; the saw cuts the left and
// top trims as the program's trim lines say, the right and bottom trims stay
// on the last pieces. Pieces deeper than the saw's five cut levels go to
// recut programs (counted in `recutPlans`).
QStringList scmFaults(const ptx::PtxInput& in, int* plans, int* recutPlans)
{
    ptx::PtxCollection c;
    c.materials = ptx::CollectMaterials(in);
    ptx::CollectRecords(in, c);
    QStringList faults;
    for (const QString& u : c.unwrittenBlocks)
        faults << QStringLiteral("scm: not written: ") + u;
    const resultline::ParsedResult parsed = resultline::parseResult(in.result);
    for (const ptx::ScmListEntry& e : ptx::ScmListEntries(c, QStringLiteral("PROBE"))) {
        if (e.recut >= 0)
            continue; // played on the pieces its plan's program leaves for it
        const ptx::PtxPlan& p = c.plans[e.plan];
        const ptx::PtxMaterial& m = c.materials[c.boards[p.board].material];
        cutplay::Plan plan = cutplay::planOf(parsed.plans[e.plan], parsed, true, [&](const resultline::BlockRecord& b) {
            for (int i = 0; i < c.parts.size(); ++i)
                if (c.parts[i].row == b.row())
                    return QString::number(i + 1);
            return QString();
        });
        plan.name = QStringLiteral("scm %1 program %2").arg(m.name, e.fileName);
        plan.board.trimLeft = m.trimLeft;
        plan.board.trimTop = m.trimTop;
        plan.board.trimRight = plan.board.trimBottom = 0;
        faults << playScm(c, in, e.plan, -1, plan, m.kerf, recutPlans);
        ++*plans;
    }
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
    };
    QStringList faults;
    int cpoutPlans = 0, catsPlans = 0, scmPlans = 0, scmRecuts = 0;
    for (const OrderSetting& s : table) {
        const QList<QStringList> rows = cutplay::generatedRows(s);
        const QStringList result = cutplay::optimiseGenerated(s, rows);
        ASSERT_FALSE(result.isEmpty()) << cutplay::settingLabel(s).toStdString();
        QStringList found = cpoutFaults(result, rows, s.kerf, &cpoutPlans);
        found << catsFaults(result, &catsPlans);
        found << scmFaults(cutplay::probeInput(result, rows), &scmPlans, &scmRecuts);
        for (const QString& f : found)
            faults << cutplay::settingLabel(s) + ": " + f;
    }
    EXPECT_GT(cpoutPlans, 40);
    EXPECT_GT(catsPlans, 60);
    EXPECT_GT(scmPlans, 60);
    // Pieces deeper than the saw's five cut levels are cut on recut programs.
    ::testing::Test::RecordProperty("scm_recut_pieces", scmRecuts);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.mid(0, 40).join('\n').toStdString();
}

TEST_F(DemoWorkspaceTest, DemoOrderCatsAndScmProgramsFreeEveryPart)
{
    ASSERT_NO_FATAL_FAILURE(startOptimisedDemoOrder());
    const QStringList result = Order().OptimisationResult;
    int cats = 0, scm = 0, recuts = 0;
    QStringList faults = catsFaults(result, &cats);
    faults << scmFaults(CurrentPtxInput(home.file("Kueche.PTX")), &scm, &recuts);
    EXPECT_GT(cats, 0);
    EXPECT_GT(scm, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}
