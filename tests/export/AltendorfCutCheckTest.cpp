// Every Altendorf saw file takes its plan apart with straight cuts between the
// parts: the LINE records of optimised orders are played in order on the
// board, each splitting the piece it crosses from edge to edge, and at the
// end every placed piece is a piece of its own at its size.

#include "tests/support/TestSupport.h"

#include "bench/OrderGenerator.h"
#include "export/AltendorfFiles.h"
#include "foundation/CutSize.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"
#include "optimiser/OptimierungUnit.h"
#include "optimiser/ResultLine.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cmath>

namespace {

struct Box {
    double x1, y1, x2, y2;
};

QStringList optimise(uint32_t seed, int pieces, bool grain, const QString& trims)
{
    const benchorders::Order g = benchorders::generate(seed, pieces, grain);
    cutsize::PlainOrderRows order;
    for (const auto& r : g.rows)
        order.addRow({{1, QStringLiteral("P%1").arg(r.row)},
                      {2, QString::number(r.quantity)},
                      {4, QStringLiteral("SPAN19")},
                      {5, QString::number(r.lengthTenths / 10)},
                      {6, QString::number(r.widthTenths / 10)}});
    classic::PlainMasterData master;
    master.boards.append(classic::PlainMasterData::record({{1, QStringLiteral("SPAN19")},
                                                           {2, QStringLiteral("2800")},
                                                           {3, QStringLiteral("2070")},
                                                           {4, QStringLiteral("19")},
                                                           {5, trims},
                                                           {6, QStringLiteral("4,4")},
                                                           {7, grain ? QStringLiteral("J") : QStringLiteral("N")},
                                                           {15, QStringLiteral("9999")}}));
    classic::RunSettings settings;
    settings.manageStock = true;
    settings.trackBarPrecision = settings.precisionPosition = 2;
    classic::ClassicServices services;
    return classic::OptimiseOneMaterial(settings, order, master, services, QStringLiteral("SPAN19")).lines;
}

// Plays one file's LINE records on its plan: every fault as a line of text.
QStringList play(const AltendorfFile& file, const resultline::PlanView& plan)
{
    const resultline::PlanHeader& h = plan.header;
    const double kerf = h.kerf / 10.0, left = h.trimLeft() / 10.0, top = h.trimTop() / 10.0;
    QList<Box> parts;
    for (const resultline::BlockRecord& b : plan.parts + plan.series) {
        const double L = (b.turned ? b.width : b.length) / 10.0, W = (b.turned ? b.length : b.width) / 10.0;
        for (int i = 0; i < b.nx; ++i)
            for (int j = 0; j < b.ny; ++j) {
                const double x = left + b.x / 10.0 + i * (L + kerf), y = top + b.y / 10.0 + j * (W + kerf);
                parts << Box{x, y, x + L, y + W};
            }
    }
    QStringList faults;
    QList<Box> pieces{Box{0, 0, h.length / 10.0, h.width / 10.0}};
    const double t = 0.1, e = 0.001;
    for (const QString& line : file.lines.filter(QStringLiteral("LINE ("))) {
        const QStringList v = line.mid(6).split(QLatin1Char(';'));
        const double x1 = v[2].toDouble(), y1 = v[3].toDouble(), x2 = v[4].toDouble(), y2 = v[5].toDouble();
        const bool vertical = std::abs(x1 - x2) < e;
        qsizetype at = -1;
        for (qsizetype i = 0; i < pieces.size() && at < 0; ++i) {
            const Box& p = pieces[i];
            if (vertical ? x1 > p.x1 - e && x1 < p.x2 - e && std::abs(y1 - p.y1) <= t && std::abs(y2 - p.y2) <= t
                         : y1 > p.y1 - e && y1 < p.y2 - e && std::abs(x1 - p.x1) <= t && std::abs(x2 - p.x2) <= t)
                at = i;
        }
        if (at < 0) {
            faults << QStringLiteral("plan %1: %2 crosses no piece from edge to edge").arg(file.plan).arg(line);
            continue;
        }
        const Box p = pieces.takeAt(at);
        const Box band = vertical ? Box{x1, p.y1, x1 + kerf, p.y2} : Box{p.x1, y1, p.x2, y1 + kerf};
        for (const Box& r : parts)
            if (r.x1 < band.x2 - e && r.x2 > band.x1 + e && r.y1 < band.y2 - e && r.y2 > band.y1 + e) {
                faults << QStringLiteral("plan %1: %2 cuts through a part").arg(file.plan).arg(line);
                break;
            }
        if (vertical) {
            pieces << Box{p.x1, p.y1, x1, p.y2} << Box{x1 + kerf, p.y1, p.x2, p.y2};
        } else {
            pieces << Box{p.x1, p.y1, p.x2, y1} << Box{p.x1, y1 + kerf, p.x2, p.y2};
        }
    }
    for (const Box& r : parts) {
        bool out = false;
        for (const Box& p : pieces)
            out = out || (std::abs(p.x1 - r.x1) <= t && std::abs(p.y1 - r.y1) <= t && std::abs(p.x2 - r.x2) <= t
                          && std::abs(p.y2 - r.y2) <= t);
        if (!out)
            faults << QStringLiteral("plan %1: the part at (%2, %3) %4 x %5 never comes out")
                          .arg(file.plan)
                          .arg(r.x1)
                          .arg(r.y1)
                          .arg(r.x2 - r.x1)
                          .arg(r.y2 - r.y1);
    }
    return faults;
}

} // namespace

TEST(AltendorfCutCheck, OptimisedOrdersComeApartBetweenTheirParts)
{
    testsupport::ProgramHome home;
    AltendorfOptions options;
    options.remark = [](int) { return QString(); };
    int plans = 0;
    QStringList faults;
    for (uint32_t seed = 1; seed <= 16; ++seed)
        for (const bool grain : {false, true}) {
            const QString trims = seed % 2 ? QStringLiteral("10") : QStringLiteral("0");
            const QStringList result = optimise(seed, 30 + 5 * int(seed % 4), grain, trims);
            ASSERT_FALSE(result.isEmpty());
            const resultline::ParsedResult parsed = resultline::parseResult(result);
            for (const AltendorfFile& f : AltendorfFiles(result, QStringLiteral("x.SAW"), options)) {
                ++plans;
                for (const QString& fault : play(f, parsed.plans.value(f.plan - 1)))
                    faults << QStringLiteral("seed %1 grain %2 trims %3 ").arg(seed).arg(grain).arg(trims) + fault;
                if (!f.unresolved.isEmpty())
                    faults << QStringLiteral("seed %1: plan %2 not resolved").arg(seed).arg(f.plan);
            }
        }
    EXPECT_GT(plans, 60);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.mid(0, 30).join('\n').toStdString();
}
