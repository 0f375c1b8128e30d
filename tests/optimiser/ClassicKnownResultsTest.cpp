// The classic engine's results of generated orders, kept in a file: a change
// meant to make the engine faster must give the same plans after the same
// search (the trial count is kept too). A change meant to alter the plans
// writes the file anew with QUORIX_WRITE_KNOWN_RESULTS=1 set, and the diff
// shows what changed.

#include "ClassicFixture.h"

#include "bench/OrderGenerator.h"
#include "optimiser/ClassicMaterialRun.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace classic;
using namespace classictest;

namespace {

// Describes one generated order, a settings tweak applied on top of `defaults()`, and whether to
// run it as bars rather than boards.
struct Case {
    QString name;
    uint32_t seed;
    int rows;
    bool grain;
    std::function<void(RunSettings&)> settings;
    bool bars = false;
};

QString runCase(const Case& c)
{
    const benchorders::Order o = benchorders::generate(c.seed, c.rows, c.grain);
    PlainMasterData md;
    cutsize::PlainOrderRows order;
    const QString material = c.bars ? QStringLiteral("ROHR") : QStringLiteral("SPAN");
    // Stock is large (200 boards or 500 bars) so every generated order can be placed.
    if (c.bars)
        md.bars.append(bar(material, 6000, 500, "3"));
    else
        md.boards.append(board(material, 2800, 2070, 200, "10", "4,4", c.grain ? "J" : "N"));
    // Generated sizes are in tenths, and integer division drops the fraction. Bar rows get three
    // times the quantity and width 0.
    for (const auto& r : o.rows)
        addPart(order, QStringLiteral("P%1").arg(r.row), c.bars ? r.quantity * 3 : r.quantity, material,
                QString::number(r.lengthTenths / 10), c.bars ? QStringLiteral("0") : QString::number(r.widthTenths / 10));
    RunSettings s = defaults();
    c.settings(s);
    FixedClockServices sv(500);
    const MaterialResult res = OptimiseOneMaterial(s, order, md, sv, material);
    // Each case begins with a line starting with "## ". The comparison below uses it to name the
    // case of the first differing line.
    return QStringLiteral("## %1\nok %2, trials %3, boards %4\n%5\n")
        .arg(c.name)
        .arg(res.ok)
        .arg(res.trials)
        .arg(res.boards)
        .arg(res.lines.join(QLatin1Char('\n')));
}

} // namespace

TEST(ClassicKnownResults, GeneratedOrdersGiveTheKeptPlans)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    // The cases that use these settings depend on them exactly, so changing them changes every
    // kept result that uses it.
    auto quick = [](RunSettings& s) {
        s.precisionPosition = s.trackBarPrecision = 3;
        s.precision[3].countdown = 1;
    };
    const QList<Case> cases = {
        {"seed 41, 150 rows", 41, 150, false, quick},
        {"seed 42, 150 rows, grain", 42, 150, true, quick},
        {"seed 43, 60 rows, program's precision", 43, 60, false, [](RunSettings&) {}},
        {"seed 44, 100 rows, horizontal cuts first, remnant area 30 %", 44, 100, false,
         [&](RunSettings& s) {
             quick(s);
             s.preferHorizontalCut = true;
             s.withRemnantAreaPercent = 30;
             s.remnantMinLength = 3000;
             s.remnantMinWidth = 2000;
         }},
        {"seed 45, 100 rows, homogeneous, no clusters", 45, 100, true,
         [&](RunSettings& s) {
             quick(s);
             s.homogeneousModeChosen = true;
             s.cluster = false;
         }},
        {"seed 46, 120 rows, bars", 46, 120, false, [](RunSettings&) {}, true},
    };
    QString text;
    for (const Case& c : cases)
        text += runCase(c);

    const QString path = QStringLiteral(QUORIX_TEST_DATA "/optimiser/classic-known-results.txt");
    // After writing, the test is skipped rather than compared, since it would only match the text
    // it just wrote. A file that cannot be opened fails the test instead.
    if (qEnvironmentVariableIsSet("QUORIX_WRITE_KNOWN_RESULTS")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        GTEST_SKIP() << "written " << path.toStdString();
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList kept = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    const QStringList now = text.split(QLatin1Char('\n'));
    // The first line that differs, with its case.
    QString section;
    // `value` returns an empty string past the end of a list, so a missing or extra line shows up
    // as a mismatch at the first line where the lengths differ. The assertion stops at the first
    // difference.
    for (int i = 0; i < std::max(kept.size(), now.size()); ++i) {
        const QString a = kept.value(i), b = now.value(i);
        // The section is taken from the new output, so the message names the case as it is now.
        if (b.startsWith(QLatin1String("## ")))
            section = b;
        ASSERT_EQ(b.toStdString(), a.toStdString()) << section.toStdString() << ", line " << i + 1;
    }
}
