#include "export/CutTree.h"
#include "workspace/Sliver.h"
#include "platform/LibText.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace cuttree {

namespace {

// Positions come from tenths of a millimetre: equal within this.
constexpr double Eps = 0.05;

double nearOf(const Rect& r, bool alongX) { return alongX ? r.x : r.y; }
double farOf(const Rect& r, bool alongX) { return alongX ? r.x + r.w : r.y + r.h; }

// How a level parts its region along its axis.
enum class Parting {
    // At every gap a kerf fits into.
    EveryGap,
    // Not where a piece of the run after the gap begins less than a kerf
    // behind the cut: further down, a region holding that piece but not the
    // one the cut was made for would start with a sliver no cut takes off.
    // That run stays with the piece before it, and so does waste before the
    // first run.
    AvoidingSlivers,
    // Not at all: the region is taken whole and the other axis parts it.
    Whole,
};

class Builder {
public:
    Builder(const Layout& layout, int maxDepth) : items_(layout.items), k_(layout.kerf), maxDepth_(maxDepth) {}

    // Splits n along the axis; `stuck` when the level above could not
    // separate anything either. Where the cuts of a level leave a region
    // below that no cut frees, the level is parted again with fewer cuts.
    bool split(Node& n, const QList<int>& inside, bool alongX, int level, bool stuck)
    {
        if (inside.isEmpty()) {
            n.waste = true;
            return true;
        }
        if (inside.size() == 1 && level > 0) { // the board itself is always cut
            const Rect& r = items_[inside[0]].r;
            if (std::abs(r.x - n.r.x) <= Eps && std::abs(r.y - n.r.y) <= Eps && std::abs(r.w - n.r.w) <= Eps
                && std::abs(r.h - n.r.h) <= Eps) {
                n.item = inside[0];
                return true;
            }
        }
        if (level >= maxDepth_)
            return false;
        // A region met before that no parting freed fails again.
        const Key key{qRound64(n.r.x * 100), qRound64(n.r.y * 100), qRound64(n.r.w * 100), qRound64(n.r.h * 100),
                      level * 4 + (alongX ? 2 : 0) + (stuck ? 1 : 0)};
        if (failed_.contains(key))
            return false;
        for (const Parting parting : {Parting::EveryGap, Parting::AvoidingSlivers, Parting::Whole}) {
            if (parting == Parting::Whole && stuck)
                break;
            if (++tries_ > MaxTries)
                return false;
            Node attempt = n;
            attempt.children.clear();
            const int depthBefore = depth_;
            bool same = false;
            if (part(attempt, inside, alongX, level, stuck, parting, &same)) {
                n = attempt;
                return true;
            }
            depth_ = depthBefore;
        }
        failed_.insert(key);
        return false;
    }

    int depth() const { return depth_; }

private:
    // Splits of all attempts together: a plan whose regions have to be
    // parted again and again is given up as one no cut frees.
    static constexpr int MaxTries = 200000;

    // One attempt at the level: the pieces along the axis, each split
    // further. *same: a parting that avoids slivers found none to avoid, so
    // it would cut as every gap does (and fail alike); nothing is tried.
    bool part(Node& n, const QList<int>& inside, bool alongX, int level, bool stuck, Parting parting, bool* same)
    {
        depth_ = std::max(depth_, level + 1);
        n.alongX = alongX;
        const double r0 = nearOf(n.r, alongX), r1 = farOf(n.r, alongX);
        QList<std::pair<double, double>> pieces; // near and far edge of each piece
        QList<bool> waste;
        if (parting == Parting::Whole) {
            pieces.append({r0, r1});
            waste.append(false);
        } else {
            // Runs of pieces no cut can part: their extents along the axis,
            // merged where the gap is narrower than the kerf.
            QList<int> order = inside;
            std::sort(order.begin(), order.end(), [&](int a, int b) {
                return nearOf(items_[a].r, alongX) < nearOf(items_[b].r, alongX);
            });
            QList<std::pair<double, double>> runs;
            for (int i : order) {
                const double a = nearOf(items_[i].r, alongX), b = farOf(items_[i].r, alongX);
                if (!runs.isEmpty() && a - runs.last().second < k_ - Eps)
                    runs.last().second = std::max(runs.last().second, b);
                else
                    runs.append({a, b});
            }
            // A run with a piece that begins less than a kerf after the
            // run's own start (a kerf at most).
            auto sliverBehind = [&](const std::pair<double, double>& run) {
                return std::any_of(inside.begin(), inside.end(), [&](int i) {
                    const double a = nearOf(items_[i].r, alongX);
                    return a > run.first + Eps && a <= run.first + k_ + Eps && a < run.second;
                });
            };
            bool keepFront = false; // the waste before the first run stays on it
            if (parting == Parting::AvoidingSlivers) {
                const qsizetype before = runs.size();
                keepFront = runs.first().first - r0 > Eps && sliverBehind(runs.first());
                for (qsizetype j = runs.size() - 1; j >= 1; --j)
                    if (sliverBehind(runs[j])) {
                        runs[j - 1].second = std::max(runs[j - 1].second, runs[j].second);
                        runs.removeAt(j);
                    }
                *same = !keepFront && runs.size() == before;
                if (*same)
                    return false;
            }
            double pos = r0;
            if (runs.first().first - r0 > Eps && !keepFront) {
                // Waste before the first run comes off as a piece of its own.
                const double end = runs.first().first - k_;
                if (end - r0 <= Eps)
                    return false; // a sliver narrower than the kerf: no cut frees it
                pieces.append({r0, end});
                waste.append(true);
                pos = runs.first().first;
            }
            for (qsizetype j = 0; j < runs.size(); ++j) {
                const double b = runs[j].second;
                if (j + 1 == runs.size()) {
                    pieces.append({pos, r1 - b <= Eps ? r1 : b});
                    waste.append(false);
                    break;
                }
                const double next = runs[j + 1].first;
                if (next - b - 2 * k_ > Eps) {
                    // Room for a waste piece between the runs.
                    pieces.append({pos, b});
                    waste.append(false);
                    pieces.append({b + k_, next - k_});
                    waste.append(true);
                } else {
                    // The run keeps the narrow rest; a deeper cut takes it off.
                    pieces.append({pos, next - k_});
                    waste.append(false);
                }
                pos = next;
            }
        }

        const bool whole = pieces.size() == 1 && pieces[0].first - r0 <= Eps && r1 - pieces[0].second <= Eps;
        if (whole && stuck)
            return false; // neither axis parts these pieces
        for (qsizetype p = 0; p < pieces.size(); ++p) {
            Node child;
            child.r = n.r;
            if (alongX) {
                child.r.x = pieces[p].first;
                child.r.w = pieces[p].second - pieces[p].first;
            } else {
                child.r.y = pieces[p].first;
                child.r.h = pieces[p].second - pieces[p].first;
            }
            QList<int> in;
            if (!waste[p])
                for (int i : inside)
                    if (nearOf(items_[i].r, alongX) >= pieces[p].first - Eps
                        && farOf(items_[i].r, alongX) <= pieces[p].second + Eps)
                        in << i;
            if (!split(child, in, !alongX, level + 1, whole))
                return false;
            n.children.append(child);
        }
        return true;
    }

    // A region (in hundredths of a millimetre) and how it is parted there:
    // level, axis and whether the level above parted nothing.
    struct Key {
        qint64 x, y, w, h;
        int how;
        bool operator==(const Key& o) const { return x == o.x && y == o.y && w == o.w && h == o.h && how == o.how; }
    };
    friend size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.x, k.y, k.w, k.h, k.how); }

    const QList<Item>& items_;
    double k_;
    int maxDepth_;
    int depth_ = 0;
    int tries_ = 0;
    QSet<Key> failed_;
};

} // namespace

bool IsSliver(const resultline::BlockRecord& offcut)
{
    return resultline::IsSliver(offcut.length, offcut.width, false);
}

Layout LayoutOf(const resultline::PlanView& plan, bool withOffcuts)
{
    const resultline::PlanHeader& h = plan.header;
    Layout l;
    l.length = (h.length - h.trimLeft() - h.trimRight()) / 10.0;
    l.width = (h.width - h.trimTop() - h.trimBottom()) / 10.0;
    l.kerf = h.kerf / 10.0;
    for (qsizetype i = 0; i < plan.parts.size(); ++i) {
        const resultline::BlockRecord& b = plan.parts[i];
        if (b.row() < 0)
            continue; // a flaw in truck mode
        const double sx = (b.turned ? b.width : b.length) / 10.0, sy = (b.turned ? b.length : b.width) / 10.0;
        for (int ix = 0; ix < b.nx; ++ix)
            for (int iy = 0; iy < b.ny; ++iy)
                l.items.append(Item{Rect{b.x / 10.0 + ix * (sx + l.kerf), b.y / 10.0 + iy * (sy + l.kerf), sx, sy},
                                    int(i), false});
    }
    // Series pieces are placed as parts are: the saw cuts around them and frees each.
    for (qsizetype i = 0; i < plan.series.size(); ++i) {
        const resultline::BlockRecord& b = plan.series[i];
        if (resultline::IsSliver(b.length, b.width, false))
            continue; // no material to cut out
        const double sx = (b.turned ? b.width : b.length) / 10.0, sy = (b.turned ? b.length : b.width) / 10.0;
        for (int ix = 0; ix < b.nx; ++ix)
            for (int iy = 0; iy < b.ny; ++iy)
                l.items.append(Item{Rect{b.x / 10.0 + ix * (sx + l.kerf), b.y / 10.0 + iy * (sy + l.kerf), sx, sy},
                                    int(i), false, true});
    }
    if (withOffcuts)
        for (qsizetype i = 0; i < plan.offcuts.size(); ++i) {
            const resultline::BlockRecord& r = plan.offcuts[i];
            if (IsSliver(r))
                continue;
            l.items.append(Item{Rect{r.x / 10.0, r.y / 10.0, r.length / 10.0, r.width / 10.0}, int(i), true});
        }
    return l;
}

std::optional<Tree> BuildCutTree(const Layout& layout, bool firstAlongX, int maxDepth)
{
    Tree t;
    t.items = layout.items;
    t.root.r = Rect{0, 0, layout.length, layout.width};
    QList<int> all;
    for (qsizetype i = 0; i < layout.items.size(); ++i)
        all << int(i);
    Builder builder(layout, maxDepth);
    if (!builder.split(t.root, all, firstAlongX, 0, false))
        return std::nullopt;
    t.depth = builder.depth();
    return t;
}

QString NarrowEdgeText(const Layout& layout)
{
    if (layout.items.isEmpty())
        return {};
    double left = layout.length, top = layout.width;
    for (const Item& i : layout.items) {
        left = std::min(left, i.r.x);
        top = std::min(top, i.r.y);
    }
    auto mm = [](double v) { return FormatNumber(v, std::abs(v - std::round(v)) < Eps ? 0 : 1); };
    for (const auto& [strip, edge] : {std::pair{left, QStringLiteral("linke")}, std::pair{top, QStringLiteral("obere")}})
        if (strip > Eps && strip <= layout.kerf + Eps)
            return QStringLiteral("der %1 Rand vor den Teilen (%2 mm) ist schmaler als die Schnittstärke (%3 mm)")
                .arg(edge, mm(strip), mm(layout.kerf));
    return {};
}

bool SameCuts(const Node& a, const Node& b, const Tree& tree, const std::function<int(int item)>& key)
{
    if (std::abs(a.r.w - b.r.w) > Eps || std::abs(a.r.h - b.r.h) > Eps || a.waste != b.waste
        || a.children.size() != b.children.size() || (a.item < 0) != (b.item < 0))
        return false;
    if (a.item >= 0)
        return tree.items[a.item].offcut == tree.items[b.item].offcut
            && tree.items[a.item].series == tree.items[b.item].series && key(a.item) == key(b.item);
    if (!a.leaf() && a.alongX != b.alongX)
        return false;
    for (qsizetype i = 0; i < a.children.size(); ++i)
        if (!SameCuts(a.children[i], b.children[i], tree, key))
            return false;
    return true;
}

} // namespace cuttree
