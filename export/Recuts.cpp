#include "export/Recuts.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>

namespace cuttree {

namespace {

// Positions come from tenths of a millimetre: equal within this.
constexpr double Eps = 0.05;

bool near(double a, double b)
{
    return std::abs(a - b) <= Eps;
}

bool sameRect(const Rect& a, const Rect& b)
{
    return near(a.x, b.x) && near(a.y, b.y) && near(a.w, b.w) && near(a.h, b.h);
}

} // namespace

bool SameContents(const Layout& a, const Layout& b, const ItemKey& key)
{
    if (!near(a.length, b.length) || !near(a.width, b.width) || a.items.size() != b.items.size())
        return false;
    QList<bool> used(b.items.size(), false);
    for (const Item& i : a.items) {
        const int k = key(i);
        qsizetype j = 0;
        while (j < b.items.size()
               && (used[j] || b.items[j].offcut != i.offcut || b.items[j].series != i.series
                   || !sameRect(b.items[j].r, i.r) || key(b.items[j]) != k))
            ++j;
        if (j == b.items.size())
            return false;
        used[j] = true;
    }
    return true;
}

Layout PieceLayout(const Node& n, const Tree& tree, double kerf)
{
    Layout l;
    l.length = n.r.w;
    l.width = n.r.h;
    l.kerf = kerf;
    std::function<void(const Node&)> collect = [&](const Node& c) {
        if (c.item >= 0) {
            Item item = tree.items[c.item];
            item.r.x -= n.r.x;
            item.r.y -= n.r.y;
            l.items << item;
        }
        for (const Node& child : c.children)
            collect(child);
    };
    collect(n);
    return l;
}

std::optional<QList<RecutProgram>> PlanRecuts(const Layout& board, qint64 boardRuns, const ItemKey& key,
                                              const RecutCutter& cut)
{
    // Every program is cut once, in the order its kind was found; a piece
    // left for recut joins the kind it is cut alike with, or starts one.
    struct Kind {
        Layout layout;
        QList<RecutSource> sources; // programs by the number they were cut under
    };
    QList<Kind> kinds{Kind{board, {}}};
    for (int n = 0; n < kinds.size(); ++n) {
        const Layout layout = kinds[n].layout;
        const std::optional<QList<LeftPiece>> left = cut(layout, n);
        if (!left)
            return std::nullopt;
        for (const LeftPiece& piece : *left) {
            // A piece as large as its program's board would be cut off
            // for ever: no program of its own.
            if (piece.layout.length * piece.layout.width >= layout.length * layout.width - Eps)
                return std::nullopt;
            int k = 1;
            while (k < kinds.size() && !SameContents(kinds[k].layout, piece.layout, key))
                ++k;
            if (k == kinds.size())
                kinds.append(Kind{piece.layout, {}});
            kinds[k].sources.append(RecutSource{n, piece.record, piece.pieces});
        }
    }

    // The saw's order: a recut program once every program that cuts its
    // pieces off has run; those that become ready after one program in the
    // order their first pieces come off.
    const int count = int(kinds.size());
    QList<int> position(count, -1), waiting(count, 0);
    QList<QList<std::pair<int, int>>> cutsOf(count); // per program: (record, kind)
    for (int k = 1; k < count; ++k) {
        QSet<int> programs;
        for (const RecutSource& s : kinds[k].sources) {
            programs.insert(s.program);
            cutsOf[s.program].append({s.record, k});
        }
        waiting[k] = int(programs.size());
    }
    auto firstOff = [&](int k) {
        std::pair<int, int> first{count, 0};
        for (const RecutSource& s : kinds[k].sources)
            first = std::min(first, std::pair{position[s.program], s.record});
        return first;
    };
    QList<int> order{0};
    position[0] = 0;
    for (qsizetype at = 0; at < order.size(); ++at) {
        QList<std::pair<int, int>>& cuts = cutsOf[order[at]];
        std::sort(cuts.begin(), cuts.end());
        QList<int> ready;
        QSet<int> seen;
        for (const auto& [record, k] : cuts)
            if (!seen.contains(k)) {
                seen.insert(k);
                if (--waiting[k] == 0)
                    ready << k;
            }
        std::stable_sort(ready.begin(), ready.end(), [&](int a, int b) { return firstOff(a) < firstOff(b); });
        for (int k : ready) {
            position[k] = int(order.size());
            order << k;
        }
    }
    if (order.size() != count)
        return std::nullopt; // pieces that would come off their own program

    QList<RecutProgram> programs;
    for (int at = 0; at < count; ++at) {
        const Kind& kind = kinds[order[at]];
        RecutProgram p;
        p.layout = kind.layout;
        p.number = order[at];
        for (const RecutSource& s : kind.sources)
            p.sources << RecutSource{position[s.program], s.record, s.pieces};
        std::sort(p.sources.begin(), p.sources.end(), [](const RecutSource& a, const RecutSource& b) {
            return std::pair{a.program, a.record} < std::pair{b.program, b.record};
        });
        p.runs = at == 0 ? boardRuns : 0;
        for (const RecutSource& s : p.sources)
            p.runs += s.pieces * programs[s.program].runs;
        programs << p;
    }
    return programs;
}

} // namespace cuttree
