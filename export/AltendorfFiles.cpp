#include "export/AltendorfFiles.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "export/CutTree.h"
#include "export/ExportFiles.h"
#include "export/Services.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/FileHandle.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"

#include <QDir>
#include <cerrno>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace {

// Figures come in tenths of a millimetre: two that differ differ by a tenth
// at least, and a tenth is a real difference (a part 0,1 mm narrower than
// its strip is cut at its size).
constexpr double Tolerance = 0.05;
bool same(double a, double b) { return std::abs(a - b) <= Tolerance; }

struct SawBlock {
    bool strip = false;
    double x = 0, y = 0, length = 0, width = 0;
    int nx = 1, ny = 1;
    int row = 0;
};

struct SawCut {
    int regionId = -1;
    int row = 0;
    int nx = 1, ny = 1;
    double length = 0, width = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    QChar direction = QLatin1Char('W');
    double ex = 0, ey = 0;
    int unset = 0; // no step sets it; written as the seventh ACUT field
};

struct SawRegion {
    int id = -1;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double width = 0, height = 0;
    SawCut seed;
    int flips = 0; // times in a row the region could not be split
    void resize()
    {
        width = x2 - x1;
        height = y2 - y1;
    }
};

const QChar W = QLatin1Char('W');
const QChar S = QLatin1Char('S');

// The measures a block's cut works with: a cut W takes strips off along y,
// a cut S along x. One routine serves both directions through them.
struct CutAxis {
    QChar direction, other;
    double SawRegion::*lo;          // the region's near edge on the axis
    double SawRegion::*hi;          // its far edge
    double SawRegion::*across;      // its size the other way
    double SawCut::*from;           // the block's near edge on the axis
    double SawCut::*to;             // its far edge
    double SawCut::*extent;         // its size on the axis
    double SawCut::*acrossExtent;   // its size the other way
    double SawCut::*piece;          // one piece's size on the axis
    int SawCut::*count;             // pieces on the axis
    int SawCut::*acrossCount;       // pieces the other way
};
const CutAxis kAcrossY{W, S, &SawRegion::y1, &SawRegion::y2, &SawRegion::width, &SawCut::y1, &SawCut::y2,
                       &SawCut::ey, &SawCut::ex, &SawCut::width, &SawCut::ny, &SawCut::nx};
const CutAxis kAcrossX{S, W, &SawRegion::x1, &SawRegion::x2, &SawRegion::height, &SawCut::x1, &SawCut::x2,
                       &SawCut::ex, &SawCut::ey, &SawCut::length, &SawCut::nx, &SawCut::ny};

struct PlanData {
    QString material;
    double length = 0, width = 0, thickness = 0, kerf = 0;
    double trimLeft = 0, trimRight = 0, trimTop = 0, trimBottom = 0;
    int number = 0;
    bool bar = false;
    QList<SawBlock> parts, offcuts;
};

class PlanWriter {
public:
    PlanWriter(const PlanData& plan, const AltendorfOptions& options) : p_(plan), o_(options) {}

    AltendorfFile write(const QString& path)
    {
        AltendorfFile file;
        file.plan = p_.number;
        file.path = path;
        header(path, file.lines);

        // The root is the whole board; blocks are measured on it (moved by the
        // left and top trims), so every figure of the file is in the board's
        // frame. The trims come off first as ordinary cuts: top and bottom
        // across the board, then left and right across what is left; the
        // usable board is then cut like an untrimmed one.
        const SawCut seed = makeCut(p_.parts.first());
        push(usableBoard(), seed);
        decompose();
        if (!unresolved_.isEmpty()) {
            // The blocks' own decomposition leaves parts it cannot free: the
            // plan is written from its guillotine cut tree instead.
            regions_.clear();
            stack_.clear();
            cuts_.clear();
            unresolved_.clear();
            nextId_ = 0;
            if (!fromTree(usableBoard(), seed.direction == S))
                for (const SawBlock& b : p_.parts)
                    unresolved_ << b.row;
        }

        for (int i = 0; i < cuts_.size(); ++i)
            file.lines << acutLine(cuts_[i], i + 1);
        file.lines << QString();
        QList<const SawRegion*> byId;
        for (const SawRegion& r : regions_)
            byId << &r;
        std::stable_sort(byId.begin(), byId.end(), [](const SawRegion* a, const SawRegion* b) { return a->id < b->id; });
        for (const SawRegion* r : byId)
            file.lines << QStringLiteral("BLOCK (") + QString::number(r->id) + QLatin1Char(';')
                    + coords(r->x1, r->y1, r->x2, r->y2) + quoted(r->width) + QStringLiteral(";;;")
                    + quoted(r->height) + QStringLiteral(";1;1)");
        file.lines << QString();
        for (int i = 0; i < cuts_.size(); ++i)
            cutLines(cuts_[i], i + 1, file.lines);
        file.lines << QString();
        file.cuts = cuts_.size();
        file.unresolved = unresolved_;
        return file;
    }

private:
    SawCut makeCut(const SawBlock& b) const
    {
        SawCut c;
        c.regionId = -1;
        c.row = b.row;
        c.nx = b.nx;
        c.ny = b.ny;
        c.length = b.length;
        c.width = b.width;
        c.ex = b.nx * b.length + (b.nx - 1) * p_.kerf;
        c.ey = b.ny * b.width + (b.ny - 1) * p_.kerf;
        c.x1 = b.x;
        c.y1 = b.y;
        c.x2 = c.x1 + c.ex;
        c.y2 = c.y1 + c.ey;
        c.direction = b.strip ? S : W;
        return c;
    }

    static const SawBlock* blockAt(const QList<SawBlock>& blocks, const SawRegion& q)
    {
        if (q.x1 > q.x2 || q.y1 > q.y2)
            return nullptr;
        for (const SawBlock& b : blocks)
            if (same(b.x, q.x1) && same(b.y, q.y1))
                return &b;
        return nullptr;
    }

    // The part block whose origin lies in the region and comes first along
    // the cutting direction (nearest the leading edge, then the other edge).
    const SawBlock* nextBlock(const SawRegion& q, QChar d) const
    {
        if (q.x1 > q.x2 || q.y1 > q.y2)
            return nullptr;
        const SawBlock* best = nullptr;
        for (const SawBlock& b : p_.parts) {
            if (b.x < q.x1 - Tolerance || b.x >= q.x2 - Tolerance || b.y < q.y1 - Tolerance || b.y >= q.y2 - Tolerance)
                continue;
            const double lead = d == W ? b.y : b.x, side = d == W ? b.x : b.y;
            if (!best) {
                best = &b;
                continue;
            }
            const double bestLead = d == W ? best->y : best->x, bestSide = d == W ? best->x : best->y;
            if (lead < bestLead - Tolerance || (same(lead, bestLead) && side < bestSide - Tolerance))
                best = &b;
        }
        return best;
    }

    // The first position from p on where a cut across the region (its kerf
    // band behind the position) touches no placed piece: a cut at the far
    // edge of a block moves past every block of the region the band would run
    // through.
    double clearPosition(const SawRegion& r, double p, QChar d) const
    {
        const double e = 0.001;
        bool moved = true;
        while (moved) {
            moved = false;
            for (const QList<SawBlock>* list : {&p_.parts, &p_.offcuts})
                for (const SawBlock& b : *list) {
                    const double bx2 = b.x + b.nx * b.length + (b.nx - 1) * p_.kerf;
                    const double by2 = b.y + b.ny * b.width + (b.ny - 1) * p_.kerf;
                    const bool across = d == W ? b.x < r.x2 - e && bx2 > r.x1 + e : b.y < r.y2 - e && by2 > r.y1 + e;
                    const double lo = d == W ? b.y : b.x, hi = d == W ? by2 : bx2;
                    if (across && lo < p + p_.kerf - e && hi > p + e) {
                        p = hi;
                        moved = true;
                    }
                }
        }
        return p;
    }

    static bool FitsSinglePiece(const SawRegion& r, const SawCut& c)
    {
        return (same(c.ex, r.width) && c.direction == W && c.nx == 1)
            || (same(c.ey, r.height) && c.direction == S && c.ny == 1);
    }

    bool CanKeepDirection(const SawRegion& s, const SawCut& c, QChar d) const
    {
        SawRegion q = s;
        if (d == W)
            q.y1 = c.y2 + p_.kerf;
        else
            q.x1 = c.x2 + p_.kerf;
        q.resize();
        if (q.y1 > q.y2 || q.x1 > q.x2)
            return true;
        return !blockAt(p_.parts, q) && !blockAt(p_.offcuts, q);
    }

    // A region cut at once (the trims): it takes the next id.
    SawRegion enter(SawRegion r)
    {
        r.resize();
        r.id = nextId_++;
        r.seed.regionId = r.id;
        regions_ << r;
        return r;
    }

    void push(SawRegion r, const SawCut& c)
    {
        r.seed = c;
        r.resize();
        regions_ << r;
        stack_ << int(regions_.size() - 1);
    }

    // The whole board as the root region. Without trims it is returned to be
    // stacked; with trims, the trims come off first as ordinary cuts: top and
    // bottom across the board, then left and right across what is left, and
    // the usable board between them is returned, cut like an untrimmed one.
    SawRegion usableBoard()
    {
        SawRegion root;
        root.x1 = 0;
        root.x2 = p_.length;
        root.y1 = 0;
        root.y2 = p_.width;
        const bool acrossY = p_.trimTop > 0 || p_.trimBottom > 0, acrossX = p_.trimLeft > 0 || p_.trimRight > 0;
        if (!acrossY && !acrossX)
            return root;
        SawRegion cur = enter(root);
        if (acrossY) {
            cutTrims(cur, W, p_.trimTop, p_.trimBottom, p_.width);
            if (acrossX)
                cur = enter(cur);
        }
        if (acrossX)
            cutTrims(cur, S, p_.trimLeft, p_.trimRight, p_.length);
        return cur;
    }

    // Cuts the stacked regions one after another, each from its seed.
    void decompose()
    {
        while (!stack_.isEmpty()) {
            const int index = stack_.takeLast();
            regions_[index].id = nextId_++;
            regions_[index].seed.regionId = regions_[index].id;
            const SawRegion region = regions_[index];
            const QChar d = region.seed.direction;
            if (regions_.size() > 20 * (p_.parts.size() + p_.offcuts.size()) + 100) {
                // A decomposition that does not end leaves its parts
                // unresolved instead of growing without end.
                for (const SawBlock& b : p_.parts)
                    unresolved_ << b.row;
                stack_.clear();
                break;
            }
            // The region starts with its seed, unless a block lies nearer its
            // leading edge in the direction it is cut (a seed taken for
            // another direction).
            SawCut c = region.seed;
            if (const SawBlock* nearer = nextBlock(region, d)) {
                const double seedLead = d == W ? c.y1 : c.x1, lead = d == W ? nearer->y : nearer->x;
                if (lead < seedLead - Tolerance) {
                    c = makeCut(*nearer);
                    c.direction = d;
                }
            }
            c.regionId = region.id;
            SawRegion rest = processSawRegion(region, c);
            for (;;) {
                const SawBlock* b = nextBlock(rest, d);
                if (!b)
                    break;
                SawCut next = makeCut(*b);
                if (next.direction == d || CanKeepDirection(rest, next, d)) {
                    next.direction = d;
                    rest = processSawRegion(rest, next);
                } else {
                    rest.flips = 0;
                    push(rest, next);
                    break;
                }
            }
        }

    }

    // Writes the usable region's regions and cuts from the plan's cut tree:
    // every piece the tree cuts further is a region of its own, cut along its
    // axis into its pieces from the leading edge; pieces cut alike one after
    // another are one cut record with their count; a piece that is a part
    // carries its row. A line at the region's far edge cuts nothing and is
    // left out, as for the blocks' own cuts. False when no tree frees them.
    bool fromTree(const SawRegion& usable, bool firstAlongX)
    {
        cuttree::Layout layout;
        layout.length = usable.x2 - usable.x1;
        layout.width = usable.y2 - usable.y1;
        layout.kerf = p_.kerf;
        QList<int> rows;
        for (const QList<SawBlock>* list : {&p_.parts, &p_.offcuts})
            for (const SawBlock& b : *list) {
                for (int i = 0; i < b.nx; ++i)
                    for (int j = 0; j < b.ny; ++j)
                        layout.items.append(cuttree::Item{
                            cuttree::Rect{b.x - usable.x1 + i * (b.length + p_.kerf),
                                          b.y - usable.y1 + j * (b.width + p_.kerf), b.length, b.width},
                            int(rows.size()), list == &p_.offcuts});
                rows << (list == &p_.offcuts ? -1 : b.row);
            }
        std::optional<cuttree::Tree> tree = cuttree::BuildCutTree(layout, firstAlongX);
        if (!tree)
            tree = cuttree::BuildCutTree(layout, !firstAlongX);
        if (!tree)
            return false;
        treeRegion(*tree, tree->root, usable.x1, usable.y1, rows);
        return true;
    }

    void treeRegion(const cuttree::Tree& tree, const cuttree::Node& n, double ox, double oy, const QList<int>& rows)
    {
        SawRegion r;
        r.x1 = ox + n.r.x;
        r.y1 = oy + n.r.y;
        r.x2 = r.x1 + n.r.w;
        r.y2 = r.y1 + n.r.h;
        r = enter(r);
        const QChar d = n.alongX ? S : W;
        auto rowOf = [&](int item) { return rows[tree.items[item].block]; };
        for (qsizetype i = 0; i < n.children.size();) {
            const cuttree::Node& piece = n.children[i];
            const int row = piece.item >= 0 ? rowOf(piece.item) : -1;
            int count = 1;
            while (i + count < n.children.size()) {
                const cuttree::Node& next = n.children[i + count];
                if (std::abs(next.size(n.alongX) - piece.size(n.alongX)) > 0.05 || next.leaf() != piece.leaf()
                    || next.waste != piece.waste || (next.item >= 0 ? rowOf(next.item) : -1) != row)
                    break;
                ++count;
            }
            const double size = piece.size(n.alongX);
            SawCut k;
            k.regionId = r.id;
            k.row = row;
            k.direction = d;
            if (d == S) {
                k.x1 = ox + piece.r.x;
                k.y1 = r.y1;
                k.length = size;
                k.width = r.height;
                k.nx = count;
                k.ex = count * size + (count - 1) * p_.kerf;
                k.ey = r.height;
            } else {
                k.x1 = r.x1;
                k.y1 = oy + piece.r.y;
                k.length = r.width;
                k.width = size;
                k.ny = count;
                k.ex = r.width;
                k.ey = count * size + (count - 1) * p_.kerf;
            }
            k.x2 = k.x1 + k.ex;
            k.y2 = k.y1 + k.ey;
            // The last line at the region's far edge would cut nothing.
            int& lines = d == S ? k.nx : k.ny;
            if (!(same(d == S ? k.x2 : k.y2, d == S ? r.x2 : r.y2) && --lines < 1))
                cuts_ << k;
            i += count;
        }
        for (const cuttree::Node& piece : n.children)
            if (!piece.leaf())
                treeRegion(tree, piece, ox, oy, rows);
    }

    // Cuts the two trims of one direction off the region ('W': top and
    // bottom, 'S': left and right): the near trim with its kerf inside the
    // trim, then the far trim at the board's extent less the trim; the region
    // keeps what lies between.
    void cutTrims(SawRegion& r, QChar d, double nearTrim, double farTrim, double extent)
    {
        double& lo = d == W ? r.y1 : r.x1;
        double& hi = d == W ? r.y2 : r.x2;
        if (nearTrim > 0) {
            emitStripCut(r, d, std::max(0.0, nearTrim - p_.kerf));
            lo = nearTrim;
        }
        if (farTrim > 0) {
            emitStripCut(r, d, extent - farTrim - lo);
            hi = extent - farTrim;
        }
        r.resize();
    }

    // A cut of one strip of the given size from the region's leading edge,
    // freeing no part (waste before a block, or a strip of several blocks).
    void emitStripCut(const SawRegion& r, QChar d, double size)
    {
        SawCut k;
        k.regionId = r.id;
        k.row = -1;
        k.direction = d;
        k.x1 = r.x1;
        k.y1 = r.y1;
        if (d == W) {
            k.length = r.width;
            k.width = size;
            k.ex = r.width;
            k.ey = size;
        } else {
            k.length = size;
            k.width = r.height;
            k.ex = size;
            k.ey = r.height;
        }
        k.x2 = k.x1 + k.ex;
        k.y2 = k.y1 + k.ey;
        cuts_ << k;
    }

    void emitSawCut(const SawRegion& r, SawCut& c)
    {
        c.regionId = r.id;
        SawCut k = c;
        if (FitsSinglePiece(r, k)) {
            if (k.direction == W && same(r.y2, k.y2)) {
                if (--k.ny < 1)
                    return;
            } else if (k.direction == S && same(r.x2, k.x2)) {
                if (--k.nx < 1)
                    return;
            }
        } else {
            k.row = -1;
            if (k.direction == W) {
                if (same(k.ex, r.width)) {
                    k.nx = 1;
                } else {
                    k.ny = 1;
                    k.width = k.ey;
                }
                k.length = r.width;
                // The last line at the region's far edge would cut nothing.
                if (same(k.y2, r.y2) && --k.ny < 1)
                    return;
            } else {
                if (same(k.ey, r.height)) {
                    k.ny = 1;
                } else {
                    k.nx = 1;
                    k.length = k.ex;
                    k.ny = 1;
                }
                k.width = r.height;
                if (same(k.x2, r.x2) && --k.nx < 1)
                    return;
            }
        }
        cuts_ << k;
    }

    SawRegion processSawRegion(SawRegion r, SawCut c)
    {
        const CutAxis& a = c.direction == W ? kAcrossY : kAcrossX;
        // Waste before the block (a trim, a gap) comes off first.
        if (c.*a.from > r.*a.lo + Tolerance) {
            emitStripCut(r, a.direction, std::max(0.0, c.*a.from - r.*a.lo - p_.kerf));
            r.*a.lo = c.*a.from;
            r.resize();
        } else {
            // The block starts at the region's edge: its cuts are
            // measured from there, so the regions tile their parent.
            c.*a.from = r.*a.lo;
            c.*a.to = c.*a.from + c.*a.extent;
        }
        const double p = clearPosition(r, c.*a.to, a.direction);
        SawRegion rest = r;
        rest.*a.lo = p + p_.kerf;
        rest.resize();
        if (p > c.*a.to + Tolerance) {
            // Blocks beside this one reach further: the strip holds them
            // all and is cut across in turn.
            if (p < r.*a.hi - Tolerance)
                emitStripCut(r, a.direction, p - r.*a.lo);
            pushStrip(r, p, c, a.other);
            return rest;
        }
        emitSawCut(r, c);
        // Without a line at the region's far edge the block keeps the
        // region to that edge.
        if (!same(r.*a.hi, c.*a.to))
            r.*a.hi = c.*a.to;
        r.resize();
        if (!FitsSinglePiece(r, c)) {
            c.direction = a.other;
            if (same(r.*a.across, c.*a.acrossExtent) && c.*a.acrossCount > 1) {
                SawCut t = c;
                t.*a.count = 1;
                t.*a.extent = c.*a.piece;
                const double end = r.*a.hi;
                for (int i = 0; i < c.*a.count; ++i) {
                    r.*a.hi = i + 1 == c.*a.count ? end : r.*a.lo + c.*a.piece;
                    r.flips = 0;
                    push(r, t);
                    r.*a.lo = r.*a.hi + p_.kerf;
                }
            } else {
                r.flips = 0;
                push(r, c);
            }
        }
        return rest;
    }

    // A widened strip (up to the free position p) is cut the other way.
    // When no free cut ran across the region, the strip is the whole region:
    // when that holds for both ways, straight cuts cannot take it apart, and
    // its parts are named instead of being cut through.
    void pushStrip(SawRegion strip, double p, SawCut c, QChar d)
    {
        // The strip ends where its cut was written; without one (the free
        // position at the region's far edge) it keeps the region to its edge.
        const bool whole = d == S ? p >= strip.y2 - Tolerance : p >= strip.x2 - Tolerance;
        if (!whole)
            (d == S ? strip.y2 : strip.x2) = p;
        strip.flips = whole ? strip.flips + 1 : 0;
        if (strip.flips > 1) {
            for (const SawBlock& b : p_.parts)
                if (b.x >= strip.x1 - Tolerance && b.x < strip.x2 - Tolerance && b.y >= strip.y1 - Tolerance
                    && b.y < strip.y2 - Tolerance)
                    unresolved_ << b.row;
            return;
        }
        c.direction = d;
        push(strip, c);
    }

    const SawRegion& regionOf(int id) const
    {
        for (const SawRegion& r : regions_)
            if (r.id == id)
                return r;
        return regions_.first();
    }

    QString coords(double x1, double y1, double x2, double y2) const
    {
        if (o_.mirrorHorizontal) {
            const double a = p_.length - x2, b = p_.length - x1;
            x1 = a;
            x2 = b;
        }
        if (o_.mirrorVertical) {
            const double a = p_.width - y2, b = p_.width - y1;
            y1 = a;
            y2 = b;
        }
        return AltendorfNumber(x1) + QLatin1Char(';') + AltendorfNumber(y1) + QLatin1Char(';') + AltendorfNumber(x2)
            + QLatin1Char(';') + AltendorfNumber(y2) + QLatin1Char(';');
    }

    static QString quoted(double v) { return QLatin1Char('"') + AltendorfNumber(v) + QLatin1Char('"'); }

    QString acutLine(const SawCut& k, int number) const
    {
        const SawRegion& r = regionOf(k.regionId);
        const bool w = k.direction == W;
        QString remark;
        if (k.row > 0)
            remark = o_.remark ? o_.remark(k.row) : QString();
        else if (k.row == 0)
            remark = QStringLiteral("Serienteil");
        const int count = w ? k.ny : k.nx;
        const double b = w ? k.width : k.length;
        const QString mode = ChooseSawMode(k.direction, b, r.width, r.height);
        const QString first = mode.left(1);
        const QString second = mode.mid(1);
        // The distance from the cut to the region's far edge (both
        // coordinates, so it stays positive inside trims).
        const double a = w ? r.y2 - k.y2 : r.x2 - k.x2;
        const QString thickness = AltendorfNumber(p_.thickness);
        const QStringList fields{
            QString::number(k.regionId),
            QString::number(number),
            remark,
            remark,
            QStringLiteral("* ") + AltendorfNumber(w ? k.length : k.width),
            AltendorfNumber(r.width) + QStringLiteral(" * ") + AltendorfNumber(r.height) + QStringLiteral(" * ")
                + thickness,
            QString::number(k.unset),
            AltendorfNumber(k.length),
            AltendorfNumber(k.width),
            QString::number(count),
            QString::number(count) + QLatin1Char('x'),
            first,
            AltendorfNumber(b),
            QStringLiteral("S"),
            QStringLiteral("A"),
            QStringLiteral("H"),
            QStringLiteral("49"),
            QStringLiteral("U"),
            QStringLiteral("A"),
            second,
            AltendorfNumber(a + 100),
            QStringLiteral("U"),
            QStringLiteral("G"),
            QStringLiteral("S"),
            QStringLiteral("0"),
            QStringLiteral("U"),
            QStringLiteral("A"),
            QStringLiteral("M"),
            thickness,
            QStringLiteral("U"),
            QStringLiteral("A"),
        };
        return QStringLiteral("ACUT (") + fields.join(QLatin1Char(';')) + QLatin1Char(')');
    }

    void cutLines(const SawCut& k, int number, QStringList& out) const
    {
        const SawRegion& r = regionOf(k.regionId);
        const QString start = QStringLiteral("LINE (") + QString::number(k.regionId) + QLatin1Char(';')
            + QString::number(number) + QLatin1Char(';');
        const QString end = QStringLiteral("1;1;1;1;3;1;)");
        if (k.direction == S) {
            for (int i = 0; i < k.nx; ++i) {
                const double x = k.x1 + k.length + i * (k.length + p_.kerf);
                out << start + coords(x, r.y1, x, r.y2) + end;
            }
        } else {
            for (int i = 0; i < k.ny; ++i) {
                const double y = k.y1 + k.width + i * (k.width + p_.kerf);
                out << start + coords(r.x1, y, r.x2, y) + end;
            }
        }
    }

    static void header(const QString& path, QStringList& out)
    {
        out << QStringLiteral("; ALTENDORF CATS template  templcut.txt") << QStringLiteral("; New Version for P2006")
            << QStringLiteral(";") << QStringLiteral("VER (1)")
            << QStringLiteral("ID (\"") + path + QStringLiteral("\";1)")
            << QStringLiteral("CANVAS (15;35;540;420)") << QStringLiteral("LABEL (5;0;3;0h;FFFFFFh;PRG;9)")
            << QStringLiteral("LABEL (200;0;3;0h;FFFFFFh;SHT;25)")
            << QStringLiteral("LABEL (560;60;4;0h;FFFFFFh;0s;1)")
            << QStringLiteral("LABEL (640;70;4;0h;FFFFFFh;0;7;1)")
            << QStringLiteral("LABEL (560;140;4;0h;FFFFFFh;1s;1)")
            << QStringLiteral("LABEL (640;150;4;0h;FFFFFFh;1;7;1)")
            << QStringLiteral("LABEL (560;200;4;0h;FFFFFFh;2s;1)")
            << QStringLiteral("LABEL (640;210;4;0h;FFFFFFh;2;7;1)")
            << QStringLiteral("LABEL (560;260;4;0h;FFFFFFh;3s;1)")
            << QStringLiteral("LABEL (640;270;4;0h;FFFFFFh;3;7;1)")
            << QStringLiteral("LABEL (640;110;3;0h;FFFFFFh;STRW;8)")
            << QStringLiteral("LABEL (560;25;4;0h;FFFFFFh;NAC;4)")
            << QStringLiteral("LABEL (5;435;3;0h;FFFFFFh;T2;20)")
            << QStringLiteral("LABEL (660;300;2;FFFFFFh;0h;RPM;10)")
            << QStringLiteral("LLABEL (0;0;1;0h;FFFFFFh;FFFFFFh;0h;LN;2;0)")
            << QStringLiteral("LLABEL (20;0;1;0h;FFFFFFh;FFFFFFh;0h;0s;1)")
            << QStringLiteral("LLABEL (30;0;1;0h;FFFFFFh;FFFFFFh;0h;0;7;1)")
            << QStringLiteral("LLABEL (100;0;1;0h;FFFFFFh;FFFFFFh;0h;T1;25)")
            << QStringLiteral("LLABEL2 (0;0;1;0h;FFFFFFh;FFFFFFh;0h;0s;1)")
            << QStringLiteral("LLABEL2 (8;0;1;0h;FFFFFFh;FFFFFFh;0h;0;7;1)")
            << QStringLiteral("LLABEL2 (80;0;1;0h;FFFFFFh;FFFFFFh;0h;1s;1)")
            << QStringLiteral("LLABEL2 (88;0;1;0h;FFFFFFh;FFFFFFh;0h;1;7;1)")
            << QStringLiteral("LLABEL2 (160;0;1;0h;FFFFFFh;FFFFFFh;0h;2s;1)")
            << QStringLiteral("LLABEL2 (168;0;1;0h;FFFFFFh;FFFFFFh;0h;2;7;1)")
            << QStringLiteral("LLABEL2 (240;0;1;0h;FFFFFFh;FFFFFFh;0h;3s;1)")
            << QStringLiteral("LLABEL2 (248;0;1;0h;FFFFFFh;FFFFFFh;0h;3;7;1)") << QString();
    }

    const PlanData& p_;
    const AltendorfOptions& o_;
    QList<SawRegion> regions_;
    QList<int> stack_;
    QList<SawCut> cuts_;
    QList<int> unresolved_;
    int nextId_ = 0;
};

SawBlock readBlock(const QStringList& f, double left, double top)
{
    SawBlock b;
    b.row = TextToInt(f.value(2));
    b.x = TextToFloat(f.value(7)) + left;
    b.y = TextToFloat(f.value(8)) + top;
    b.nx = TextToInt(f.value(9));
    b.ny = TextToInt(f.value(10));
    b.length = TextToFloat(f.value(11));
    b.width = TextToFloat(f.value(12));
    if (f.value(13) == QLatin1String("T"))
        std::swap(b.length, b.width);
    b.strip = f.value(15) == QLatin1String("T");
    return b;
}

} // namespace

QString ChooseSawMode(QChar direction, double b, double regionWidth, double regionHeight)
{
    const bool longMode = b > 1600 || (direction == S && regionWidth > 0 && b / regionWidth > 4)
        || (direction == W && regionHeight > 0 && b / regionHeight > 4);
    return longMode ? QStringLiteral("LP") : QStringLiteral("PL");
}

QString AltendorfNumber(double value)
{
    QString text = QString::number(value, 'f', 1);
    if (text == QLatin1String("-0.0"))
        text = QStringLiteral("0.0");
    return text;
}

QString AltendorfFileName(const QString& fileName, int plan)
{
    return WithExtension(fileName, QLatin1Char('.') + QString::number(plan).rightJustified(4, QLatin1Char('0'))
                                       + QStringLiteral(".SAW"));
}

QList<AltendorfFile> AltendorfFiles(const QStringList& result, const QString& fileName,
                                    const AltendorfOptions& options)
{
    QList<AltendorfFile> files;
    PlanData plan;
    auto flush = [&] {
        if (plan.number > 0 && !plan.parts.isEmpty())
            files << PlanWriter(plan, options).write(AltendorfFileName(fileName, plan.number));
        plan.parts.clear();
        plan.offcuts.clear();
    };
    for (const QString& line : result) {
        const QStringList f = line.split(QLatin1Char('|'));
        const QString kind = f.value(0).left(1);
        if (kind == QLatin1String("P")) {
            flush();
            ++plan.number;
            plan.material = f.value(1);
            plan.thickness = TextToFloat(f.value(2));
            plan.length = TextToFloat(f.value(3));
            plan.width = TextToFloat(f.value(4));
            plan.kerf = TextToFloat(f.value(5));
            const QStringList trims = f.value(6).split(QLatin1Char(';'));
            // One value stands for every side; four are left, right, top, bottom.
            const double all = trims.size() < 4 ? TextToFloat(trims.value(0)) : 0;
            plan.trimLeft = trims.size() < 4 ? all : TextToFloat(trims[0]);
            plan.trimRight = trims.size() < 4 ? all : TextToFloat(trims[1]);
            plan.trimTop = trims.size() < 4 ? all : TextToFloat(trims[2]);
            plan.trimBottom = trims.size() < 4 ? all : TextToFloat(trims[3]);
            plan.bar = plan.width < 0.2;
        } else if ((kind == QLatin1String("T") || kind == QLatin1String("S")) && plan.number > 0 && !plan.bar) {
            plan.parts << readBlock(f, plan.trimLeft, plan.trimTop);
        } else if (kind == QLatin1String("R") && plan.number > 0 && !plan.bar) {
            plan.offcuts << readBlock(f, plan.trimLeft, plan.trimTop);
        }
    }
    flush();
    return files;
}

QStringList OldSawFiles(const QString& fileName)
{
    const QFileInfo info(ToDiskPath(WithExtension(fileName, QString())));
    return FilesMatching(info.absolutePath(), QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.\\d{4,}\\.SAW"));
}

QStringList DeleteOldSawFiles(const QString& fileName)
{
    // A set interrupted there would otherwise come back when it is finished.
    atomicfile::finishInterruptedSets(QFileInfo(ToDiskPath(fileName)).absolutePath());
    QStringList failed;
    // Removed as every write goes into the folder: not through another
    // user's link on the way.
    for (const QString& path : OldSawFiles(fileName))
        if (const int error = filehandle::removeFile(path); error != 0 && error != ENOENT)
            failed << QFileInfo(path).fileName();
    return failed;
}

QStringList AltendorfExportTargets(const QString& fileName)
{
    QStringList paths;
    if (fileName.trimmed().isEmpty())
        return paths;
    for (const AltendorfFile& file : AltendorfFiles(Order().OptimisationResult, ToDiskPath(ExportPathInHome(fileName)), {}))
        paths << file.path;
    return paths;
}

void ExportAltendorf(const QString& fileName, bool mirrorHorizontal, bool mirrorVertical, bool batch)
{
    if (!ExportNameGiven(fileName))
        return;
    const QString target = ExportPathInHome(fileName);
    const SawExportFiles older([target] { return OldSawFiles(target); });
    const QStringList& result = Order().OptimisationResult;
    if (result.isEmpty()) {
        // Files of an earlier export never stay for the saw to cut.
        const QStringList stale = DeleteOldSawFiles(target);
        if (!stale.isEmpty()) {
            ReportExportError(QStringLiteral("Alte Sägedateien konnten nicht gelöscht werden:\r\n")
                              + stale.join(QStringLiteral(", ")));
            return;
        }
        ReportExportRefused(QStringLiteral("Auftrag noch nicht optimiert"));
        return;
    }
    AltendorfOptions options;
    options.mirrorHorizontal = mirrorHorizontal;
    options.mirrorVertical = mirrorVertical;
    options.remark = [](int row) { return Order().SG_Quorix.Cell(ColBemerkung, row); };
    const QString simulation = QStringLiteral("AltendorfSimulation.EXE");
    const QList<AltendorfFile> files = AltendorfFiles(result, ToDiskPath(target), options);
    // A plan whose parts straight cuts cannot free gets no file that looks
    // complete: nothing is written and the plans are named.
    QStringList unresolved;
    for (const AltendorfFile& file : files)
        if (!file.unresolved.isEmpty()) {
            QStringList rows;
            for (int row : file.unresolved)
                rows << QString::number(row);
            unresolved << QStringLiteral("Schnittplan ") + QString::number(file.plan) + QStringLiteral(" (Zeilen ")
                    + rows.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
    if (!unresolved.isEmpty()) {
        ReportExportError(QStringLiteral("Die Sägedateien wurden nicht geschrieben: diese Schnittpläne lassen sich "
                                         "nicht mit durchgehenden Schnitten zerlegen:\r\n")
                          + unresolved.join(QStringLiteral("\r\n")));
        return;
    }
    // The new files replace the old set as a whole, also beyond gaps left
    // by bar plans: the saw never finds plans of two exports side by side.
    atomicfile::FileSet set(filehandle::Kind::Output);
    for (const AltendorfFile& file : files)
        set.add(file.path, codepage::toAnsi(file.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    for (const QString& old : OldSawFiles(target))
        set.retire(old);
    if (!CommitExportFiles(set))
        return;
    bool packageDone = false;
    for (const AltendorfFile& file : files) {
        if (file.cuts > 1000 && !packageDone) {
            // A plan this large is worth a look by support: once per export,
            // and never from a batch run, where no one could send it.
            packageDone = true;
            const QString note = QStringLiteral("Sägedatei mit mehr als 1000 Schnitten: ") + file.path;
            if (batch)
                WriteBatchLogLine(note);
            else if (ExportCalls().CreateServicePackage)
                ExportCalls().CreateServicePackage();
        }
        if (!batch && file.plan == 1) {
            const QString program = platform::findProgram(simulation, ExePath());
            if (!program.isEmpty() && QFileInfo(program).absolutePath() == QFileInfo(ExePath()).absolutePath())
                if (const ProgramRun run = StartProgram(namegate::Named::own(program), {file.path}, QString(), false);
                    !run.started)
                    platform::showNotice(run.refused.isEmpty() ? QDir::toNativeSeparators(program) + QStringLiteral("\r\n") + run.error
                                                               : run.refused,
                                         platform::Icon::Error);
        }
    }
}
