// Every cut of a CPOUT program runs between parts: the cut lists of optimised
// orders are played through as the saw plays them and checked against the
// pieces of the result lines.

#include "tests/support/TestSupport.h"

#include "bench/OrderGenerator.h"
#include "export/CpoutWriter.h"
#include "foundation/CutSize.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"
#include "optimiser/OptimierungUnit.h"
#include "optimiser/ResultLine.h"

#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cmath>

namespace {

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

class Sink : public cpout::CpoutSink {
public:
    std::optional<QString> nextFileName(int counter) override { return QStringLiteral("CPOUT.%1").arg(counter, 3, 10, QLatin1Char('0')); }
    bool writeFile(const QString&, const QString& text) override
    {
        texts << text;
        return true;
    }
    void notice(const QString& text, int) override { notices << text; }
    QStringList texts, notices;
};

// The pieces of each plan (placed sizes, plan coordinates in mm): parts, and
// offcuts kept as remnants of the order (others are waste the saw may cut).
QList<QList<Rect>> piecesOfPlans(const QStringList& result)
{
    QStringList remnants;
    for (const QString& line : result)
        if (const auto h = resultline::parsePlanLine(line); h && h->remnant)
            remnants << h->remnantId;
    QList<QList<Rect>> plans;
    double kerf = 0;
    for (const QString& line : result) {
        if (line.startsWith('P')) {
            plans.append(QList<Rect>());
            kerf = resultline::parsePlanLine(line)->kerf / 10.0;
            continue;
        }
        const auto b = resultline::parseBlockLine(line);
        if (!b || plans.isEmpty() || b->kind == 'F' || (b->kind == 'R' && !remnants.contains(b->field3)))
            continue;
        const double L = (b->turned ? b->width : b->length) / 10.0, W = (b->turned ? b->length : b->width) / 10.0;
        for (int i = 0; i < b->nx; ++i)
            for (int j = 0; j < b->ny; ++j)
                plans.last().append(Rect{b->x / 10.0 + i * (L + kerf), b->y / 10.0 + j * (W + kerf), L, W});
    }
    return plans;
}

// Plays the cut lists of one CPOUT file; every fault as a line of text.
QStringList playCuts(const QString& text, const QStringList& result)
{
    QStringList faults;
    const QList<QList<Rect>> pieces = piecesOfPlans(result);
    QList<resultline::PlanHeader> headers;
    for (const QString& line : result)
        if (line.startsWith('P'))
            headers << *resultline::parsePlanLine(line);
    int plan = -1;
    char letter = 'L';
    QMap<int, Rect> current;
    double kerf = 0;
    for (const QString& line : text.split("\r\n")) {
        if (line.startsWith("PAT1,")) {
            ++plan;
            if (plan >= headers.size()) {
                faults << "more patterns than plans";
                return faults;
            }
            letter = line.at(8).toLatin1();
            kerf = headers[plan].kerf / 10.0;
            current.clear();
            current[1] = Rect{0, 0, headers[plan].length / 10.0, headers[plan].width / 10.0};
            continue;
        }
        if (!line.startsWith("CUT1,"))
            continue;
        const QStringList f = line.split(',');
        const int level = f[1].toInt();
        const double p = f[2].trimmed().toDouble();
        const QString where = QStringLiteral("plan %1 %2").arg(plan + 1).arg(line);
        if (!current.contains(level)) {
            faults << where + ": no piece at this level";
            continue;
        }
        Rect& piece = current[level];
        const bool alongX = (letter == 'S') == (level % 2 == 1);
        const double extent = alongX ? piece.w : piece.h;
        if (p <= 0 || p > extent + 0.01)
            faults << where + QStringLiteral(": position outside the piece (%1)").arg(extent);
        const Rect band = alongX ? Rect{piece.x + p, piece.y, kerf, piece.h} : Rect{piece.x, piece.y + p, piece.w, kerf};
        for (const Rect& r : pieces[plan]) {
            const double e = 0.001;
            if (r.x < band.x + band.w - e && r.x + r.w > band.x + e && r.y < band.y + band.h - e && r.y + r.h > band.y + e) {
                faults << where + QStringLiteral(": cuts through the piece at (%1, %2) %3 x %4").arg(r.x).arg(r.y).arg(r.w).arg(r.h);
                break;
            }
        }
        const Rect cutOff = alongX ? Rect{piece.x, piece.y, p, piece.h} : Rect{piece.x, piece.y, piece.w, p};
        if (alongX) {
            piece.x += p + kerf;
            piece.w -= p + kerf;
        } else {
            piece.y += p + kerf;
            piece.h -= p + kerf;
        }
        for (auto it = current.begin(); it != current.end();)
            it = it.key() > level ? current.erase(it) : std::next(it);
        current[level + 1] = cutOff;
    }
    return faults;
}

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

} // namespace

TEST(CpoutCutCheck, HandMadePlansWithTrimsTurnedBlocksAndRemnants)
{
    testsupport::ProgramHome home;
    const QList<QStringList> results{
        // A remnant board with an offcut kept, a turned block beside a strip block.
        {"P|SPAN19|19|2800|2070|4,4|10;10;10;10;|F|1|T|7|5S", "T||1|P|0||A|0|0|2|1|600|400|F|1300|T||",
         "T||2|P|0||B|1208,8|0|1|3|500|300|T|920|F||", "R|Rest|7|0|0|Rest||0|404,4|1|1|1200|800|F|0|F|"},
        // Strips across the width first.
        {"P|SPAN19|19|2800|2070|4,4|0|F|2|F|5S", "T||1|P|0||A|0|0|3|2|700|500|F|1004,4|F||",
         "T||2|P|0||B|0|1008,8|1|1|2000|300|F|0|F||"},
    };
    for (const QStringList& result : results) {
        Sink sink;
        cpout::CpoutInput in;
        in.result = result;
        in.rows = {QStringList(24), QStringList(24), QStringList(24)};
        cpout::RunCpoutExport(in, sink);
        ASSERT_EQ(sink.texts.size(), 1);
        const QStringList faults = playCuts(sink.texts[0], result);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString() << "\n" << sink.texts[0].toStdString();
    }
}

TEST(CpoutCutCheck, OptimisedOrdersAreCutBetweenTheirParts)
{
    testsupport::ProgramHome home;
    int plans = 0;
    QStringList faults;
    for (uint32_t seed = 1; seed <= 16; ++seed)
        for (const bool grain : {false, true}) {
            const QStringList result = optimise(seed, 30 + 5 * int(seed % 4), grain, seed % 2 ? QStringLiteral("10") : QStringLiteral("0"));
            ASSERT_FALSE(result.isEmpty());
            Sink sink;
            cpout::CpoutInput in;
            in.result = result;
            in.rows = QVector<QStringList>(200, QStringList(24));
            cpout::RunCpoutExport(in, sink);
            ASSERT_EQ(sink.texts.size(), 1);
            for (const QString& f : playCuts(sink.texts[0], result))
                faults << QStringLiteral("seed %1 grain %2 %3").arg(seed).arg(grain).arg(f);
            plans += int(piecesOfPlans(result).size());
        }
    EXPECT_GT(plans, 60);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.mid(0, 30).join('\n').toStdString();
}
