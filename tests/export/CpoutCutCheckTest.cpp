// Every cut of a CPOUT program runs between parts: the cut lists of optimised
// orders are played through as the saw plays them and checked against the
// pieces of the result lines.

#include "tests/support/export/ExportTestSupport.h"
#include "tests/support/TestSupport.h"

#include "bench/OrderGenerator.h"
#include "export/CpoutWriter.h"
#include "foundation/CutSize.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"
#include "optimiser/ClassicMaterialRun.h"
#include "workspace/ResultLine.h"

#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cmath>

namespace {

using exporttest::playCuts;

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
    int plans = 0, refused = 0;
    QStringList faults;
    const int rows[] = {30, 35, 40, 45, 20, 120, 300};
    for (uint32_t seed = 1; seed <= 21; ++seed)
        for (const bool grain : {false, true}) {
            const QStringList result = exporttest::optimiseGeneratedOrder(seed, rows[seed % 7], grain, seed % 2 ? QStringLiteral("10") : QStringLiteral("0"));
            ASSERT_FALSE(result.isEmpty());
            Sink sink;
            cpout::CpoutInput in;
            in.result = result;
            in.rows = QVector<QStringList>(200, QStringList(24));
            cpout::RunCpoutExport(in, sink);
            // Either the file is written and every part comes out, or nothing is written and the
            // notice names the plans.
            if (sink.texts.isEmpty()) {
                ASSERT_EQ(sink.notices.size(), 1) << "seed " << seed;
                EXPECT_TRUE(sink.notices[0].contains(QRegularExpression("^Keine CPOUT-Dateien geschrieben: .*: "
                                                                        "Schnittplan \\d+ \\(SPAN19\\)")))
                    << sink.notices[0].toStdString();
                ++refused;
                continue;
            }
            ASSERT_EQ(sink.texts.size(), 1);
            EXPECT_TRUE(sink.notices.isEmpty()) << sink.notices.join('|').toStdString();
            for (const QString& f : playCuts(sink.texts[0], result))
                faults << QStringLiteral("seed %1 grain %2 %3").arg(seed).arg(grain).arg(f);
            plans += int(result.filter(QRegularExpression("^P")).size());
        }
    EXPECT_GT(plans, 60);
    EXPECT_EQ(refused, 0); // every optimised plan comes apart with straight cuts
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.mid(0, 30).join('\n').toStdString();
}

TEST(CpoutCutCheck, AGapNarrowerThanTwoKerfsIsCutOffOneLevelDeeper)
{
    testsupport::ProgramHome home;
    // Plan 2 leaves 2 mm between the kerf after part 2 and part 3: the cut
    // before part 3 takes part 2 with the 2 mm, a deeper cut trims them off.
    const QStringList result{"P|SPAN19|19|2800|2070|4,4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|1|1000|500|F|0|F||",
                             "P|SPAN19|19|2800|2070|4,4|0|F|1|F|5S", "T||2|P|0||B|0|0|1|1|1000|500|F|0|F||",
                             "T||3|P|0||C|1006,4|0|1|1|700|500|F|0|F||"};
    for (const QString& third : {QStringLiteral("T||3|P|0||C|1006,4|0|1|1|700|500|F|0|F||"),
                                 QStringLiteral("T||3|P|0||C|1004,4|0|1|1|700|500|F|0|F||")}) {
        QStringList lines = result;
        lines[4] = third;
        Sink sink;
        cpout::CpoutInput in;
        in.result = lines;
        in.rows = QVector<QStringList>(4, QStringList(24));
        cpout::RunCpoutExport(in, sink);
        EXPECT_TRUE(sink.notices.isEmpty()) << sink.notices.join('|').toStdString();
        ASSERT_EQ(sink.texts.size(), 1);
        const QStringList faults = playCuts(sink.texts[0], lines);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString() << "\n" << sink.texts[0].toStdString();
    }
}

TEST(CpoutCutCheck, APlanNoStraightCutsCanFreeIsNotWritten)
{
    testsupport::ProgramHome home;
    // Plan 2 holds four parts turning round a square (a pinwheel): every
    // straight cut across the square runs through one of them. No file is
    // written, not even the material's clean plan 1, and the notice names
    // the plan.
    const QStringList result{"P|SPAN19|19|2800|2070|4,4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|1|1000|500|F|0|F||",
                             "P|SPAN19|19|2800|2070|4,4|0|F|1|F|5S", "T||2|P|0||B|0|0|1|1|1400|600|F|0|F||",
                             "T||3|P|0||C|1404,4|0|1|1|595,6|1400|F|0|F||",
                             "T||4|P|0||D|600|1404,4|1|1|1400|595,6|F|0|F||",
                             "T||5|P|0||E|0|604,4|1|1|595,6|1395,6|F|0|F||"};
    Sink sink;
    cpout::CpoutInput in;
    in.result = result;
    in.rows = QVector<QStringList>(6, QStringList(24));
    const cpout::CpoutRunResult r = cpout::RunCpoutExport(in, sink);
    EXPECT_TRUE(sink.texts.isEmpty());
    EXPECT_TRUE(r.written.isEmpty());
    EXPECT_TRUE(r.stopped);
    ASSERT_EQ(sink.notices.size(), 1);
    EXPECT_TRUE(sink.notices[0].startsWith("Keine CPOUT-Dateien geschrieben:")) << sink.notices[0].toStdString();
    EXPECT_TRUE(sink.notices[0].endsWith(": Schnittplan 2 (SPAN19)")) << sink.notices[0].toStdString();

    // Without the fourth part the square comes apart and both plans are written.
    Sink clean;
    in.result.removeLast();
    cpout::RunCpoutExport(in, clean);
    EXPECT_TRUE(clean.notices.isEmpty()) << clean.notices.join('|').toStdString();
    ASSERT_EQ(clean.texts.size(), 1);
    EXPECT_TRUE(playCuts(clean.texts[0], in.result).isEmpty());
}
