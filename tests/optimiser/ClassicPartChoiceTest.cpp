#include "ClassicFixture.h"

#include "optimiser/ClassicEngine.h"

#include <gtest/gtest.h>
#include <random>

using namespace classic;
using namespace classictest;

// The tree answers every question of a search exactly as the scan over the
// part types in table order does: random part tables (sorted by area like
// the engine's, or in any order), part types used up during the search,
// turn rules, a previous part, bar rectangles and a minimum strip length.
TEST(ClassicPartChoice, TreeGivesThePartTheScanGives)
{
    std::mt19937 rng(20240611);
    auto uniform = [&rng](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
    cutsize::PlainOrderRows order;
    PlainMasterData md;
    FixedClockServices sv;
    int questions = 0, answered = 0, turned = 0;
    for (int table = 0; table < 300; ++table) {
        RunSettings s = defaults();
        if (table % 7 == 3)
            s.minimumStripLength = uniform(1, 400);
        ClassicEngine e(s, order, md, sv);
        const int n = table < 10 ? table : uniform(1, table % 3 == 0 ? 1200 : 60);
        const bool bars = table % 11 == 5;
        QuantityTable& q = e.qty;
        q = QuantityTable();
        q.count = n;
        q.remaining.assign(size_t(n) + 1, 0);
        q.length.assign(size_t(n) + 1, 0);
        q.width.assign(size_t(n) + 1, 0);
        q.turnCode.assign(size_t(n) + 1, ' ');
        q.priorityLevel.assign(size_t(n) + 1, 0);
        q.priority.assign(size_t(n) + 1, 0);
        q.veneer.assign(size_t(n) + 1, 0);
        std::vector<std::array<int32_t, 2>> sizes;
        for (int t = 1; t <= n; ++t) {
            // Few distinct sizes now and then, so that a previous part's size
            // recurs among the others.
            const int32_t l = table % 5 == 1 ? 1000 * uniform(1, 4) : 10 * uniform(50, 2400);
            const int32_t w = bars ? 1 : table % 5 == 1 ? 1000 * uniform(1, 3) : 10 * uniform(30, 1200);
            sizes.push_back({l, w});
        }
        if (table % 2 == 0)
            std::stable_sort(sizes.begin(), sizes.end(),
                             [](const auto& a, const auto& b) { return int64_t(a[0]) * a[1] > int64_t(b[0]) * b[1]; });
        for (int t = 1; t <= n; ++t) {
            q.length[t] = sizes[size_t(t - 1)][0];
            q.width[t] = sizes[size_t(t - 1)][1];
            q.turnCode[t] = "JN "[uniform(0, 2)];
            q.remaining[t] = uniform(0, 4) == 0 ? 0 : uniform(1, 9);
        }
        e.PrepareChoice(q.remaining.data(), table % 4 < 2);
        for (int question = 0; question < 400; ++question) {
            // The search's quantity copy: some types used up since the start.
            std::vector<int32_t> rem = q.remaining;
            const int usedUp = uniform(0, 3) == 0 ? n : uniform(0, n / 4);
            for (int i = 0; i < usedUp && n > 0; ++i)
                rem[size_t(uniform(1, n))] = 0;
            Rect r;
            r.dx = 10 * uniform(1, 2800);
            r.dy = bars ? 1 : uniform(0, 5) == 0 ? 1 : 10 * uniform(1, 2070);
            const int previous = n > 0 && uniform(0, 1) ? uniform(1, n) : 0;
            bool turnedScan = true, turnedTree = true;
            const int scan = e.ChooseNextPartByScan(r, rem.data(), previous, turnedScan);
            const int tree = e.ChooseNextPart(r, rem.data(), previous, turnedTree);
            ASSERT_EQ(tree, scan) << "table " << table << " question " << question << " rect " << r.dx << "x" << r.dy
                                  << " previous " << previous;
            ASSERT_EQ(turnedTree, turnedScan) << "table " << table << " question " << question;
            ++questions;
            answered += scan > 0;
            turned += turnedScan;
        }
    }
    // The cases above reach both answers and the turned one often.
    EXPECT_GT(answered, questions / 5);
    EXPECT_LT(answered, questions - questions / 5);
    EXPECT_GT(turned, questions / 50);
}
