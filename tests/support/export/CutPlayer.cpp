/*
 * Replays the cutting instructions of several export formats against the parts an optimiser result
 * places, and collects each problem as a line of text. The readers (gibenCuts, ptxCuts, cpoutCuts,
 * catsCuts, dxfCuts, scmCuts) turn a file into a flat list of level-numbered Cut records. play
 * turns that list into a tree, and Player cuts the board rectangle piece by piece: it checks every
 * kerf band against placed pieces, matches named pieces to parts, and hands pieces left for recut
 * back as plans of their own. playGiben and playScmList chain those recut plans, playing each only
 * after the plans it takes pieces from. The last part builds generated orders, runs either
 * optimiser on them and counts features of the results.
 */
#include "tests/support/export/CutPlayer.h"

#include "workspace/OrderModel.h"
#include "bench/OrderGenerator.h"
#include "export/PlanFiles.h"
#include "foundation/CutSize.h"
#include "platform/LibText.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"
#include "optimiser/Constraints.h"
#include "optimiser/NewEngineDriver.h"
#include "optimiser/ClassicMaterialRun.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace cutplay {

namespace {

// Touch is the tolerance used throughout: bands and pieces must overlap by more than this, so
// pieces that merely share an edge never collide.
constexpr double Touch = 0.001;   // overlaps smaller than this are contact
constexpr double Ask = 0.05;      // a size may exceed its region by file rounding
constexpr double Fit = 0.1;       // a piece is a part when it matches within this
// A sliver is at most 0.101 thick. take refuses unnamed cuts of that size, and play drops offcuts
// that thin.
constexpr double Sliver = 0.1 + Touch; // an offcut no thicker is a sliver

// Rounds to hundredths before printing so float noise never shows. For example, 2.006 becomes
// 200.6, rounds to 201, and prints as 2.01.
QString mm(double v)
{
    return QString::number(std::round(v * 100) / 100, 'g', 10);
}

// Prints a rectangle as its corner, then its size, for example (10, 10) 2780 x 2050.
QString rectText(const Rect& r)
{
    return QStringLiteral("(%1, %2) %3 x %4").arg(mm(r.x), mm(r.y), mm(r.w), mm(r.h));
}

// One played cut, plus the cuts one level deeper that split each piece it takes. tree builds these
// from the flat lists the readers return.
struct Node {
    Cut cut;
    QList<Node> children;
};

// A cut line as it was played: its kerf band, for the trim check.
struct Line {
    bool alongX;
    double from, to;       // the band across the cut direction
    double spanFrom, spanTo; // along the cut line
};

// Replays one plan. It holds the plan by reference, so the plan must outlive it; play ensures this
// by passing its own copy. Faults, freed counts and played kerf lines accumulate over a single run
// call.
class Player {
public:
    // freed_ starts at zero for every piece and runs parallel to plan.pieces.
    Player(const Plan& plan, Checks checks, QList<Plan>* recuts)
        : plan_(plan), checks_(checks), recuts_(recuts), freed_(plan.pieces.size(), 0)
    {
    }

    // Picks the start region by trim mode. BySaw starts inside the trims: a 2800 x 2070 board with
    // 10 all round gives (10, 10) 2780 x 2050. The other modes start on the whole board, and
    // ByFirstCuts marks the left and top edges as still trimmed when those trims exceed Touch.
    // After the tree is played, run reports parts that never came out and, for trims in the file,
    // trim lines left uncut.
    QStringList run(const QList<Cut>& cuts, Trims trims)
    {
        const Board& b = plan_.board;
        Rect start{0, 0, b.length, b.width};
        if (trims == Trims::BySaw)
            start = Rect{b.trimLeft, b.trimTop, b.length - b.trimLeft - b.trimRight, b.width - b.trimTop - b.trimBottom};
        const bool byFirstCuts = trims == Trims::ByFirstCuts;
        playList(start, tree(cuts), Raw{byFirstCuts && b.trimLeft > Touch, byFirstCuts && b.trimTop > Touch});
        if (checks_.freeParts)
            for (qsizetype i = 0; i < plan_.pieces.size(); ++i)
                if (plan_.pieces[i].mustFree && freed_[i] == 0)
                    fault(QString(), QStringLiteral("part %1 at %2 never comes out")
                                         .arg(plan_.pieces[i].part, rectText(plan_.pieces[i].r)));
        if (trims == Trims::InFile && checks_.trims)
            checkTrims();
        return faults_;
    }

private:
    // Prefixes each message with the plan name and, when known, the record it comes from in
    // brackets.
    void fault(const QString& where, const QString& text)
    {
        faults_ << plan_.name + (where.isEmpty() ? QString() : QStringLiteral(" [") + where + QLatin1Char(']'))
                + QStringLiteral(": ") + text;
    }

    // Each cut's parent is the last cut one level up before it.
    QList<Node> tree(const QList<Cut>& cuts)
    {
        // path holds pointers into nodes. Resizing it to the new cut's level drops every deeper
        // pointer before anything is appended, so the list that grows is never one a kept pointer
        // points into. Example, levels 0, 1, 1, 0, 2: both 1s become children of the first 0, and
        // the second 0 is a new root. The 2 is refused because only level 0 is open.
        QList<Node> roots;
        QList<Node*> path; // path[n]: the last node of level n still open
        for (const Cut& c : cuts) {
            // A level more than one past the open path has no piece to cut from, so it is dropped
            // with a fault.
            if (c.level < 0 || c.level > path.size()) {
                fault(c.where, QStringLiteral("no piece at level %1 to cut").arg(c.level));
                continue;
            }
            path.resize(c.level);
            QList<Node>& siblings = c.level == 0 ? roots : path.last()->children;
            siblings.append(Node{c, {}});
            path.append(&siblings.last());
        }
        return roots;
    }

    // The near edges of a region that still carry the board's trim.
    struct Raw {
        bool left = false, top = false;
    };

    // Plays one level's cuts on region, which shrinks as each piece is taken, then plays each
    // piece's children on that piece. raw is a copy, so clearing an edge here affects later
    // siblings and children played afterwards, but never the caller's level.
    void playList(Rect& region, const QList<Node>& nodes, Raw raw)
    {
        for (const Node& n : nodes) {
            // Cuts along x take widths off the left side, so they carry the left trim; other cuts
            // carry the top trim.
            bool& edge = n.cut.alongX ? raw.left : raw.top;
            // A rest cut takes the region whole, so it leaves the trimmed edge for the next cut of
            // the level.
            if (edge && !n.cut.rest) {
                // The level's first cut takes the trim off before its piece.
                if (!trimOff(region, n.cut))
                    break;
                edge = false;
            }
            // An edge pass yields no piece and has no children, so the next sibling continues on
            // the narrowed region.
            if (n.cut.nearTrim) {
                if (!trimNear(region, n.cut))
                    break;
                continue;
            }
            // A count of zero or less still plays the cut once. A failed take ends this cut's
            // repetitions, with its fault already reported.
            for (int i = 0; i < std::max(1, n.cut.count); ++i) {
                Rect piece;
                if (!take(region, n.cut, piece))
                    break;
                // Only named pieces are matched to placed parts, and only when parts are checked.
                if (!n.cut.part.isEmpty() && checks_.freeParts)
                    yield(piece, n.cut);
                // A piece cut no further that names nothing: a series piece
                // where the format has no name for it.
                const bool series = checks_.seriesUnnamed && n.cut.part.isEmpty() && n.children.isEmpty()
                    && freeSeries(piece, n.cut);
                // A piece that turned out to be a series piece is not handed on as a recut piece.
                if (n.cut.recut && !series)
                    recut(piece, n.cut);
                playList(piece, n.children, raw);
            }
        }
    }

    // The first piece a band of the board overlaps, or none.
    const Piece* pieceIn(const Rect& band) const
    {
        // Overlap is tested with each edge pulled in by Touch, so a band that only touches a piece
        // finds nothing. The first overlapping piece in plan order is returned.
        for (const Piece& p : plan_.pieces) {
            const Rect& r = p.r;
            if (r.x < band.x + band.w - Touch && r.x + r.w > band.x + Touch && r.y < band.y + band.h - Touch
                && r.y + r.h > band.y + Touch)
                return &p;
        }
        return nullptr;
    }

    bool trimOff(Rect& region, const Cut& c)
    {
        // The trim comes off without a kerf: x 0, w 2800 with trim 10 becomes x 10, w 2790. A trim
        // up to Ask larger than the extent is still taken and leaves extent 0; anything larger is
        // refused. A trim band through a part is reported, but play goes on.
        const double trim = c.alongX ? plan_.board.trimLeft : plan_.board.trimTop;
        double& start = c.alongX ? region.x : region.y;
        double& extent = c.alongX ? region.w : region.h;
        if (trim > extent + Ask) {
            fault(c.where, QStringLiteral("the trim %1 is more than the %2 of %3").arg(mm(trim), mm(extent), rectText(region)));
            return false;
        }
        const Rect band = c.alongX ? Rect{start, region.y, trim, region.h} : Rect{region.x, start, region.w, trim};
        if (const Piece* p = pieceIn(band))
            fault(c.where, QStringLiteral("the trim cut runs through part %1 at %2").arg(p->part, rectText(p->r)));
        start += trim;
        extent = std::max(0.0, extent - trim);
        return true;
    }

    // A pass at the near edge whose kerf reaches over it: what lies before
    // `size` comes off as dust.
    bool trimNear(Rect& region, const Cut& c)
    {
        double& start = c.alongX ? region.x : region.y;
        double& extent = c.alongX ? region.w : region.h;
        // c.size is an absolute position here, so the sliver is its distance from the region's
        // start. For example, start 10, size 12 and kerf 4.4 give a 2 mm sliver, which passes
        // because it lies above Touch and below the kerf.
        const double sliver = c.size - start;
        if (sliver <= Touch || sliver >= plan_.board.kerf - Touch || sliver > extent) {
            fault(c.where, QStringLiteral("a pass over the edge of %1 takes off %2, no sliver narrower than the kerf")
                               .arg(rectText(region), mm(sliver)));
            return false;
        }
        const Rect band = c.alongX ? Rect{start, region.y, sliver, region.h} : Rect{region.x, start, region.w, sliver};
        // Unlike a trim band, a pass through a part stops the level.
        if (const Piece* p = pieceIn(band)) {
            fault(c.where, QStringLiteral("cuts through part %1 at %2").arg(p->part, rectText(p->r)));
            return false;
        }
        start += sliver;
        extent -= sliver;
        return true;
    }

    bool take(Rect& region, const Cut& c, Rect& piece)
    {
        const double start = c.alongX ? region.x : region.y;
        const double extent = c.alongX ? region.w : region.h;
        // A rest cut takes the whole region and leaves it empty at its far end, so later cuts of
        // the level find nothing left.
        if (c.rest) {
            piece = region;
            (c.alongX ? region.w : region.h) = 0;
            (c.alongX ? region.x : region.y) = start + extent;
            return true;
        }
        // Absolute cuts give the far edge's position, not a size: start 10 and size 500 make a 490
        // piece.
        const double size = c.absolute ? c.size - start : c.size;
        if (size <= Touch) {
            fault(c.where, QStringLiteral("size %1 is no piece").arg(mm(size)));
            return false;
        }
        // A size may run past the extent by up to Ask to absorb rounding in the files; the kerf
        // and the remaining region then clamp to zero.
        if (size > extent + Ask) {
            fault(c.where, QStringLiteral("asks for %1 where %2 are left of %3")
                               .arg(mm(size), mm(extent), rectText(region)));
            return false;
        }
        // Named pieces may be thin, but an unnamed piece of 0.101 or less is refused.
        if (size <= Sliver && c.part.isEmpty()) {
            fault(c.where, QStringLiteral("cuts a sliver of %1 off %2").arg(mm(size), rectText(region)));
            return false;
        }
        // The kerf is the board's, unless an absolute cut says where the next piece resumes: size
        // 500 and resume 504.4 give 4.4. Either way the kerf is cut back to what lies past the
        // piece. With extent 100, size 98 and kerf 4.4, the band is 2 wide and the region ends
        // empty.
        const double width = c.absolute && c.resume > 0 ? c.resume - c.size : plan_.board.kerf;
        const double kerf = std::min(width, std::max(0.0, extent - size));
        const Rect band = c.alongX ? Rect{start + size, region.y, kerf, region.h}
                                   : Rect{region.x, start + size, region.w, kerf};
        if (const Piece* p = pieceIn(band))
            fault(c.where, QStringLiteral("cuts through part %1 at %2").arg(p->part, rectText(p->r)));
        // Every band is kept, even one of zero width, for checkTrims.
        lines_.append(c.alongX ? Line{true, band.x, band.x + band.w, band.y, band.y + band.h}
                               : Line{false, band.y, band.y + band.h, band.x, band.x + band.w});
        piece = region;
        if (c.alongX) {
            piece.w = size;
            region.x = start + size + kerf;
            region.w = std::max(0.0, extent - size - kerf);
        } else {
            piece.h = size;
            region.y = start + size + kerf;
            region.h = std::max(0.0, extent - size - kerf);
        }
        return true;
    }

    void yield(const Rect& piece, const Cut& c)
    {
        // Takes the first placed piece within checks_.fit on corner and size. A match under
        // another name is reported but not counted. A match under the same name is counted, and
        // reported from its second time on. No match at all is reported as a named piece that
        // nothing placed.
        const double fit = checks_.fit;
        auto near = [fit](const Rect& a, const Rect& b) {
            return std::abs(a.x - b.x) <= fit && std::abs(a.y - b.y) <= fit && std::abs(a.w - b.w) <= fit
                && std::abs(a.h - b.h) <= fit;
        };
        for (qsizetype i = 0; i < plan_.pieces.size(); ++i) {
            const Piece& p = plan_.pieces[i];
            if (!near(p.r, piece))
                continue;
            if (p.part != c.part) {
                fault(c.where, QStringLiteral("the piece at %1 comes out as part %2, placed as part %3")
                                   .arg(rectText(piece), c.part, p.part));
            } else if (freed_[i]++ > 0) {
                fault(c.where, QStringLiteral("part %1 at %2 comes out again").arg(c.part, rectText(piece)));
            }
            return;
        }
        fault(c.where, QStringLiteral("the piece %1 named part %2 is no placed piece").arg(rectText(piece), c.part));
    }

    // The series piece lying exactly on `piece` comes out; false when none does.
    bool freeSeries(const Rect& piece, const Cut& c)
    {
        // Matches like yield, but only against series pieces, and returns true whenever one lies
        // there. The freed count and its repeat fault apply only when parts are checked.
        const double fit = checks_.fit;
        for (qsizetype i = 0; i < plan_.pieces.size(); ++i) {
            const Rect& r = plan_.pieces[i].r;
            if (!plan_.pieces[i].series || std::abs(r.x - piece.x) > fit || std::abs(r.y - piece.y) > fit
                || std::abs(r.w - piece.w) > fit || std::abs(r.h - piece.h) > fit)
                continue;
            if (checks_.freeParts && freed_[i]++ > 0)
                fault(c.where, QStringLiteral("series piece %1 at %2 comes out again").arg(plan_.pieces[i].part, rectText(r)));
            return true;
        }
        return false;
    }

    // The placed pieces inside a piece left for recut come out on a plan of
    // their own.
    void recut(const Rect& piece, const Cut& c)
    {
        // The sub-plan's board is the piece itself, with the same kerf and no trims. Recuts are
        // numbered from one in the order they join the caller's list, or 0 without a list.
        Plan sub;
        sub.name = plan_.name + QStringLiteral(" recut %1").arg(recuts_ ? recuts_->size() + 1 : 0);
        sub.board = Board{piece.w, piece.h, plan_.board.kerf, 0, 0, 0, 0};
        sub.fromRecord = c.record;
        sub.named = c.names;
        QList<qsizetype> inside;
        for (qsizetype i = 0; i < plan_.pieces.size(); ++i) {
            const Rect& r = plan_.pieces[i].r;
            // A placed piece belongs to the recut when it lies inside within Touch; its rectangle
            // is moved to the piece's own origin.
            if (r.x >= piece.x - Touch && r.y >= piece.y - Touch && r.x + r.w <= piece.x + piece.w + Touch
                && r.y + r.h <= piece.y + piece.h + Touch) {
                inside << i;
                Piece p = plan_.pieces[i];
                p.r.x -= piece.x;
                p.r.y -= piece.y;
                sub.pieces << p;
            }
        }
        if (sub.pieces.isEmpty() || !recuts_)
            return; // waste, or no recut plans to hand it to
        // A single offcut covering the whole piece within Fit means the piece is simply kept. For
        // example, an 800 x 500 piece holding only an offcut at (0, 0) 800 x 500 makes no recut
        // plan.
        const Rect& only = sub.pieces[0].r;
        if (sub.pieces.size() == 1 && !sub.pieces[0].mustFree && std::abs(only.x) <= Fit && std::abs(only.y) <= Fit
            && std::abs(only.w - piece.w) <= Fit && std::abs(only.h - piece.h) <= Fit)
            return; // the piece is a kept offcut itself
        // The parts inside count as freed here, because they come out on the recut plan; a part
        // already counted is reported.
        for (qsizetype i : inside)
            if (plan_.pieces[i].mustFree && freed_[i]++ > 0)
                fault(QString(), QStringLiteral("part %1 at %2 comes out again in a recut piece")
                                     .arg(plan_.pieces[i].part, rectText(plan_.pieces[i].r)));
        recuts_->append(sub);
    }

    // Every trim line is cut over the whole side of the usable board.
    void checkTrims()
    {
        // For each trimmed side, the bands lying on the trim line within Ask are sorted by span
        // start and swept from the side's start. A band extends the reach only if it starts within
        // Fit of it. Example, left trim 10 on a 2070 wide board with bottom trim 10: the spans
        // must reach 2060. (10, 1000) and (1000.05, 2060) do; (10, 1000) and (1200, 2060) stop at
        // 1000.
        const Board& b = plan_.board;
        struct Side {
            double trim;
            bool alongX;
            double at, from, to;
            const char* name;
        };
        const double ux1 = b.trimLeft, ux2 = b.length - b.trimRight, uy1 = b.trimTop, uy2 = b.width - b.trimBottom;
        const Side sides[] = {{b.trimLeft, true, ux1, uy1, uy2, "left"},
                              {b.trimRight, true, ux2, uy1, uy2, "right"},
                              {b.trimTop, false, uy1, ux1, ux2, "top"},
                              {b.trimBottom, false, uy2, ux1, ux2, "bottom"}};
        for (const Side& s : sides) {
            // A side without a trim has no line to check.
            if (s.trim <= Touch)
                continue;
            QList<std::pair<double, double>> spans;
            for (const Line& l : lines_)
                if (l.alongX == s.alongX && l.from <= s.at + Ask && l.to >= s.at - Ask)
                    spans.append({l.spanFrom, l.spanTo});
            std::sort(spans.begin(), spans.end());
            double reached = s.from;
            for (const auto& [a, z] : spans)
                if (a <= reached + Fit)
                    reached = std::max(reached, z);
            if (reached < s.to - Fit)
                fault(QString(), QStringLiteral("the %1 trim (%2) is cut only up to %3 of %4")
                                     .arg(QLatin1String(s.name), mm(s.trim), mm(reached), mm(s.to)));
        }
    }

    const Plan& plan_;
    Checks checks_;
    QList<Plan>* recuts_;
    // How often each piece of the plan has come out, indexed by position in plan.pieces.
    QList<int> freed_;
    // Every kerf band played, in play order, for checkTrims.
    QList<Line> lines_;
    QStringList faults_;
};

} // namespace

QStringList play(const Plan& plan, const QList<Cut>& cuts, Trims trims, Checks checks, QList<Plan>* recuts)
{
    // Slivers (offcuts a tenth thin, the result's width 0) are no material.
    Plan material = plan;
    // Offcuts whose thin side is at most Sliver are dropped, so cuts running through them are not
    // reported: an offcut 1200 x 0.1 goes, one 1200 x 0.2 stays. Parts are always kept.
    material.pieces.removeIf([](const Piece& p) { return !p.mustFree && std::min(p.r.w, p.r.h) <= Sliver; });
    // The Player refers to material, which lives until the full expression ends.
    return Player(material, checks, recuts).run(cuts, trims);
}

QString seriesPieceName(double lengthMm, double widthMm)
{
    // Figures print with one decimal and a dot, so 300 and 200 give "Serie 300.0 x 200.0".
    return QStringLiteral("Serie %1 x %2").arg(lengthMm, 0, 'f', 1).arg(widthMm, 0, 'f', 1);
}

Plan planOf(const resultline::PlanView& view, const resultline::ParsedResult& all, bool boardFrame,
            const std::function<QString(const resultline::BlockRecord&)>& partName,
            const std::function<QString(const resultline::BlockRecord&)>& seriesName)
{
    const resultline::PlanHeader& h = view.header;
    Plan plan;
    plan.name = QStringLiteral("plan at line %1").arg(view.lineIndex + 1);
    plan.board = Board{h.length / 10.0,    h.width / 10.0,    h.kerf / 10.0,    h.trimLeft() / 10.0,
                       h.trimRight() / 10.0, h.trimTop() / 10.0, h.trimBottom() / 10.0};
    // The result's figures are tenths of a millimetre. With boardFrame, pieces are placed in board
    // coordinates, shifted by the left and top trims; without it they stay relative to the usable
    // corner.
    const double ox = boardFrame ? plan.board.trimLeft : 0, oy = boardFrame ? plan.board.trimTop : 0;
    const double k = plan.board.kerf;
    for (const resultline::BlockRecord& b : view.parts) {
        if (b.row() < 0)
            continue; // a flaw in truck mode
        // A turned block swaps length and width. Each block spans nx by ny pieces, stepped by size
        // plus kerf: x 0, length 5000, nx 3 and kerf 44 tenths give pieces at 0, 504.4 and 1008.8.
        const double l = (b.turned ? b.width : b.length) / 10.0, w = (b.turned ? b.length : b.width) / 10.0;
        // Without partName, a part is named by its row number.
        const QString part = partName ? partName(b) : QString::number(b.row());
        for (int i = 0; i < b.nx; ++i)
            for (int j = 0; j < b.ny; ++j)
                plan.pieces.append(Piece{Rect{ox + b.x / 10.0 + i * (l + k), oy + b.y / 10.0 + j * (w + k), l, w}, part,
                                         true});
    }
    for (const resultline::BlockRecord& b : view.series) {
        if (std::min(b.length, b.width) <= 1)
            continue; // no series piece fits a region a tenth thin
        const double l = (b.turned ? b.width : b.length) / 10.0, w = (b.turned ? b.length : b.width) / 10.0;
        // Series pieces default to seriesPieceName, built from the block's unturned size.
        const QString part = seriesName ? seriesName(b) : seriesPieceName(b.length / 10.0, b.width / 10.0);
        for (int i = 0; i < b.nx; ++i)
            for (int j = 0; j < b.ny; ++j)
                plan.pieces.append(Piece{Rect{ox + b.x / 10.0 + i * (l + k), oy + b.y / 10.0 + j * (w + k), l, w}, part,
                                         true, true});
    }
    // Only offcuts whose identifier appears as a remnant in some plan of the whole result are
    // kept. They become pieces that need not come out, named R plus that identifier.
    QStringList kept;
    for (const resultline::PlanView& p : all.plans)
        if (p.header.remnant)
            kept << p.header.remnantId;
    for (const resultline::BlockRecord& r : view.offcuts)
        if (kept.contains(r.field3))
            plan.pieces.append(Piece{Rect{ox + r.x / 10.0, oy + r.y / 10.0, r.length / 10.0, r.width / 10.0},
                                     QStringLiteral("R") + r.field3, false});
    return plan;
}

// ---- GIBEN -------------------------------------------------------------------

// Records: material 15, thickness 3, plan 2, then "1" for a header or the cut
// kind 2..5, the row (2 or more), the dimension in tenths (5) and the count (2).
QList<QStringList> gibenPlans(const QStringList& fileLines)
{
    // A record whose character at index 20 is 1 starts a plan. Other records of at least 21
    // characters join the plan last started; those before the first header are dropped.
    QList<QStringList> plans;
    for (const QString& line : fileLines) {
        if (line.size() < 21)
            continue;
        if (line.at(20) == QLatin1Char('1'))
            plans.append(QStringList());
        else if (!plans.isEmpty())
            plans.last() << line;
    }
    return plans;
}

QList<Cut> gibenCuts(const QStringList& records)
{
    QList<Cut> cuts;
    for (const QString& line : records) {
        // record is the 1-based position of the record within its plan, which recut lists refer
        // to.
        const int record = int(cuts.size()) + 1;
        const int kind = line.mid(20, 1).toInt();
        const QString rest = line.mid(21);
        Cut c;
        // Kinds 2 to 5 become levels 0 to 3, and even kinds cut along x.
        c.level = kind - 2;
        c.alongX = kind % 2 == 0;
        // After index 21, the last seven characters are five digits of tenths and two of count,
        // and whatever precedes them is the row. For example, "12", "06000", "03" gives row 12,
        // size 600.0 and count 3.
        c.size = rest.mid(rest.size() - 7, 5).toInt() / 10.0;
        c.count = rest.right(2).toInt();
        const int row = rest.left(rest.size() - 7).toInt();
        // Row 0 names no part; at level 3 it also marks the piece as left for recut.
        if (row != 0)
            c.part = QString::number(row);
        c.recut = row == 0 && c.level == 3;
        c.where = line;
        c.record = record;
        cuts << c;
    }
    return cuts;
}

QList<GibenSheet> gibenSheets(const QStringList& fileLines)
{
    // Works like gibenPlans but keeps each header's fields: the plan number at index 18, the count
    // at 21, and length and width in tenths at 26 and 31, five digits each. Each entry also keeps
    // its records and the header line itself.
    QList<GibenSheet> sheets;
    for (const QString& line : fileLines) {
        if (line.size() < 21)
            continue;
        if (line.at(20) == QLatin1Char('1'))
            sheets.append(GibenSheet{line.mid(18, 2).toInt(), line.mid(21, 5).toInt(), line.mid(26, 5).toInt() / 10.0,
                                     line.mid(31, 5).toInt() / 10.0, {}, line});
        else if (!sheets.isEmpty())
            sheets.last().records << line;
    }
    return sheets;
}

namespace {

// Two recut pieces the saw cannot tell apart: one size, the same parts at
// the same places.
bool samePieces(const Plan& a, const Plan& b)
{
    auto near = [](const Rect& p, const Rect& q) {
        return std::abs(p.x - q.x) <= Fit && std::abs(p.y - q.y) <= Fit && std::abs(p.w - q.w) <= Fit
            && std::abs(p.h - q.h) <= Fit;
    };
    // Board sizes and piece counts must agree first. Then each piece of a needs some piece of b at
    // the same place within Fit with the same mustFree flag; parts must also carry the same name.
    if (!near(Rect{0, 0, a.board.length, a.board.width}, Rect{0, 0, b.board.length, b.board.width})
        || a.pieces.size() != b.pieces.size())
        return false;
    for (const Piece& p : a.pieces)
        if (std::none_of(b.pieces.begin(), b.pieces.end(), [&](const Piece& q) {
                // the file names no offcut: any two of one size are alike
                return near(p.r, q.r) && p.mustFree == q.mustFree && (!p.mustFree || p.part == q.part);
            }))
            return false;
    return true;
}

} // namespace

// Pairs each board plan of the parsed result with the next file plan that is not a recut plan,
// plays it, then plays every recut plan of that file whose source plans have now run. Pieces left
// for recut flow through playOn into the Recut entries the list names, and counts, sizes and order
// are compared on the way. plans and recutPlans, when given, are incremented.
QStringList playGiben(const GibenRun& run, const resultline::ParsedResult& parsed, bool trimLeft, bool trimTop,
                      int* plans, int* recutPlans)
{
    QStringList faults;
    // The recut list: "<file> Plan 3 (492 x 292 mm, 3 mal): Nachschnitt aus Plan 1 Satz 8, 12; Plan 2 Satz 4".
    struct Recut {
        // Index into run.names; -1 while unmatched.
        qsizetype file = -1;
        int plan = 0;
        qint64 count = 0;
        double length = 0, width = 0;
        QList<std::pair<int, int>> from;
        struct Taken {
            Plan piece;
            qint64 runs = 0; // how often the plan it comes off runs
            int from = 0;    // that plan's number
        };
        QList<Taken> pieces;
        bool played = false;
        QString line;
    };
    QList<Recut> recuts;
    // Captures the file, plan, length, width, count and source text. A line that does not match,
    // or names no known file, is reported and skipped.
    static const QRegularExpression entry(QStringLiteral("^(.*) Plan (\\d+) \\((.*) x (.*) mm, (\\d+) mal\\): "
                                                         "Nachschnitt aus (.*)$"));
    for (const QString& line : run.recutList) {
        const QRegularExpressionMatch m = entry.match(line);
        Recut r;
        r.file = run.names.indexOf(m.captured(1));
        if (!m.hasMatch() || r.file < 0) {
            faults << QStringLiteral("GIBEN recut list: no file's plan in \"%1\"").arg(line);
            continue;
        }
        r.plan = m.captured(2).toInt();
        r.length = TextToFloat(m.captured(3));
        r.width = TextToFloat(m.captured(4));
        r.count = m.captured(5).toLongLong();
        r.line = line;
        // Sources are groups such as "Plan 1 Satz 8, 12", separated by semicolons. The second word
        // is the plan and the numbers after Satz are its records, giving (1, 8) and (1, 12).
        for (const QString& group : m.captured(6).split(QStringLiteral("; "))) {
            const QStringList words = group.split(QLatin1Char(' '));
            const int plan = words.value(1).toInt();
            for (const QString& record : group.mid(group.indexOf(QStringLiteral(" Satz ")) + 6).split(QStringLiteral(", ")))
                r.from.append({plan, record.toInt()});
        }
        recuts << r;
    }
    // Returns the recut entry for a file and plan number, or null when that plan is an ordinary
    // one.
    auto recutAt = [&](qsizetype file, int plan) -> Recut* {
        for (Recut& r : recuts)
            if (r.file == file && r.plan == plan)
                return &r;
        return nullptr;
    };

    QList<QList<GibenSheet>> sheets;
    for (qsizetype f = 0; f < run.files.size(); ++f) {
        sheets << gibenSheets(run.files[f]);
        // Plans must be numbered 1, 2, 3 in file order, because they are looked up by number minus
        // one.
        for (qsizetype i = 0; i < sheets[f].size(); ++i)
            if (sheets[f][i].number != i + 1)
                faults << QStringLiteral("GIBEN file %1: plan %2 numbered %3").arg(f + 1).arg(i + 1).arg(sheets[f][i].number);
    }
    // Per file, the plan numbers already played; recut plans wait on these.
    QList<QSet<int>> played(run.files.size());

    // Plays a sheet on a plan; the pieces it leaves for recut go to the
    // recut plans the list names for their records.
    auto playOn = [&](qsizetype f, const GibenSheet& sheet, const Plan& plan, qint64 runs) {
        // Cuts with the trims taken by the saw first. When the board has trims, playOn replays
        // with the trims as first cuts and requires the same recut pieces, in the same order, from
        // the same records.
        QList<Plan> left;
        const QList<Cut> cuts = gibenCuts(sheet.records);
        // The file has no name for a series piece: a record with the row 0 frees it.
        Checks checks;
        checks.seriesUnnamed = true;
        faults << play(plan, cuts, Trims::BySaw, checks, &left);
        // A saw that takes each trim with the first cut of its level starts
        // on the whole board: it must free the same parts and leave the same
        // pieces for recut.
        const Board& b = plan.board;
        if (b.trimLeft + b.trimRight + b.trimTop + b.trimBottom > Touch) {
            Plan byFirstCuts = plan;
            byFirstCuts.name += QStringLiteral(", trims with the first cuts");
            QList<Plan> leftThere;
            faults << play(byFirstCuts, cuts, Trims::ByFirstCuts, checks, &leftThere);
            bool same = leftThere.size() == left.size();
            for (qsizetype i = 0; same && i < left.size(); ++i)
                same = samePieces(left[i], leftThere[i]) && left[i].fromRecord == leftThere[i].fromRecord;
            if (!same)
                faults << byFirstCuts.name + QStringLiteral(": leaves other pieces for recut than with the trims first");
        }
        // Each left piece must be claimed by exactly one recut entry of this file that lists this
        // plan and record. That entry receives the piece, how often it comes off, and which plan
        // it comes from.
        for (const Plan& piece : left) {
            QList<Recut*> named;
            for (Recut& r : recuts)
                if (r.file == f && r.from.contains(std::pair{sheet.number, piece.fromRecord}))
                    named << &r;
            if (named.size() != 1)
                faults << plan.name + QStringLiteral(": the recut list names %1 plans for the piece of Satz %2")
                                          .arg(named.size())
                                          .arg(piece.fromRecord);
            else
                named[0]->pieces.append({piece, runs, sheet.number});
        }
    };
    // The recut plans of file f whose pieces have all come off, in the
    // order of the file; nested ones in turn. `board` names them.
    auto playRecuts = [&](qsizetype f, const QString& board) {
        // Each pass plays every entry of this file whose source plans have all been played and
        // which has received pieces. Playing an entry can hand pieces to further entries, and the
        // next pass picks those up. The loop ends after a pass that plays nothing.
        QList<Recut*> ofBoard;
        for (bool progress = true; progress;) {
            progress = false;
            for (Recut& r : recuts) {
                if (r.file != f || r.played
                    || std::any_of(r.from.begin(), r.from.end(), [&](const auto& s) { return !played[f].contains(s.first); })
                    || r.pieces.isEmpty())
                    continue;
                // The entry counts as played even when its plan does not exist, so it is not tried
                // again.
                r.played = progress = true;
                ofBoard << &r;
                if (recutPlans)
                    ++*recutPlans;
                const GibenSheet* sheet = r.plan >= 1 && r.plan <= sheets[f].size() ? &sheets[f][r.plan - 1] : nullptr;
                if (!sheet) {
                    faults << r.line + QStringLiteral(": no such plan in the file");
                    continue;
                }
                played[f].insert(r.plan);
                for (const auto& [from, record] : r.from) {
                    // A recut plan must come later in the file than every plan it takes pieces
                    // from.
                    if (from >= r.plan)
                        faults << r.line + QStringLiteral(": comes before plan %1 it takes pieces from").arg(from);
                    if (std::none_of(r.pieces.begin(), r.pieces.end(),
                                     [&](const auto& t) { return t.from == from && t.piece.fromRecord == record; }))
                        faults << r.line + QStringLiteral(": plan %1 Satz %2 cuts off no piece for it").arg(from).arg(record);
                }
                // The runs of the pieces are summed, so a piece off a plan run 3 times counts 3.
                // The sum must equal both the list's count and the plan's count.
                qint64 count = 0;
                for (const auto& [piece, runs, from] : r.pieces) {
                    count += runs;
                    // Both the piece and the list's size must match the plan's board within Fit.
                    if (std::abs(piece.board.length - sheet->length) > Fit || std::abs(piece.board.width - sheet->width) > Fit
                        || std::abs(r.length - sheet->length) > Fit || std::abs(r.width - sheet->width) > Fit)
                        faults << r.line + QStringLiteral(": the piece is %1 x %2, the plan %3 x %4 [%5]")
                                               .arg(mm(piece.board.length), mm(piece.board.width), mm(sheet->length),
                                                    mm(sheet->width), sheet->header);
                    if (!samePieces(piece, r.pieces.first().piece))
                        faults << r.line + QStringLiteral(": takes pieces of other contents");
                    Plan p = piece;
                    p.name = board + QStringLiteral(" recut plan %1 on the piece of Satz %2").arg(r.plan).arg(piece.fromRecord);
                    // The plan runs on this piece as often as the piece comes off.
                    playOn(f, *sheet, p, runs);
                }
                if (count != r.count || count != sheet->count)
                    faults << r.line + QStringLiteral(": %1 pieces come off, the plan says %2 [%3]")
                                           .arg(count)
                                           .arg(sheet->count)
                                           .arg(sheet->header);
            }
        }
        // Recut plans cut off by one plan alone follow its records; pieces
        // cut alike share one plan.
        QMap<int, int> lastRecord;
        // Among recut plans taken from one plan alone, the first records must not decrease in
        // played order. Pieces of Satz 8 played before those of Satz 4 are reported.
        for (const Recut* r : ofBoard) {
            const int from = r->from.first().first;
            if (std::all_of(r->from.begin(), r->from.end(), [&](const auto& s) { return s.first == from; })) {
                if (r->from.first().second < lastRecord.value(from, 0))
                    faults << r->line + QStringLiteral(": follows a recut plan of a later Satz of plan %1").arg(from);
                lastRecord[from] = r->from.first().second;
            }
        }
        // No two recut plans of one board may take pieces cut alike.
        for (qsizetype i = 0; i < ofBoard.size(); ++i)
            for (qsizetype j = i + 1; j < ofBoard.size(); ++j)
                if (samePieces(ofBoard[i]->pieces.first().piece, ofBoard[j]->pieces.first().piece))
                    faults << ofBoard[i]->line + QStringLiteral(" and ") + ofBoard[j]->line
                            + QStringLiteral(": pieces cut alike in two recut plans");
    };

    // file and next keep their place across the loop, so each board plan takes the next unused
    // plan. next is 0 before a file's first plan.
    qsizetype file = 0;
    int next = 0; // the last plan number taken in `file`
    int k = 0;
    for (const resultline::PlanView& view : parsed.plans) {
        if (view.header.isBar())
            continue;
        Plan plan = planOf(view, parsed);
        plan.name = QStringLiteral("GIBEN %1 plan %2").arg(view.header.material).arg(++k);
        // The saw keeps every offcut the plan lists whole, not only the
        // order's remnants.
        for (const resultline::BlockRecord& r : view.offcuts) {
            const Rect rect{plan.board.trimLeft + r.x / 10.0, plan.board.trimTop + r.y / 10.0, r.length / 10.0,
                            r.width / 10.0};
            // An offcut already present from planOf, at the same corner within Touch, is not added
            // twice.
            const bool kept = std::any_of(plan.pieces.begin(), plan.pieces.end(), [&](const Piece& p) {
                return !p.mustFree && std::abs(p.r.x - rect.x) < Touch && std::abs(p.r.y - rect.y) < Touch;
            });
            if (!kept)
                plan.pieces.append(Piece{rect, QStringLiteral("R") + r.field3, false});
        }
        // Trims the saw does not take are zeroed in pairs, so that direction is played over the
        // full board.
        if (!trimLeft)
            plan.board.trimLeft = plan.board.trimRight = 0;
        if (!trimTop)
            plan.board.trimTop = plan.board.trimBottom = 0;
        // The board's plan: the next plan of the files that is no recut plan.
        const GibenSheet* sheet = nullptr;
        // Moving past a file's last plan goes to the first plan of the next file. Recut plans are
        // skipped because they are played on pieces, not boards.
        while (!sheet && file < sheets.size()) {
            if (++next > sheets[file].size()) {
                ++file;
                next = 0;
            } else if (!recutAt(file, next)) {
                sheet = &sheets[file][next - 1];
            }
        }
        if (!sheet) {
            faults << plan.name + QStringLiteral(": no plan in the files");
            continue;
        }
        // The run count comes from the file and must agree with the result's count.
        if (sheet->count != view.header.count)
            faults << plan.name + QStringLiteral(": count %1, %2 expected [%3]").arg(sheet->count).arg(view.header.count).arg(sheet->header);
        if (std::abs(sheet->length - plan.board.length) > Fit || std::abs(sheet->width - plan.board.width) > Fit)
            faults << plan.name + QStringLiteral(": board %1 x %2 expected [%3]")
                                      .arg(mm(plan.board.length), mm(plan.board.width), sheet->header);
        // The plan is marked played before playRecuts, so recut plans taking pieces from it can
        // run.
        played[file].insert(sheet->number);
        playOn(file, *sheet, plan, sheet->count);
        playRecuts(file, plan.name);
        if (plans)
            ++*plans;
    }
    // Afterwards every file plan must have been played, as a board plan or a recut plan, and every
    // recut entry must have received pieces.
    for (qsizetype f = 0; f < sheets.size(); ++f)
        for (const GibenSheet& sheet : sheets[f])
            if (!played[f].contains(sheet.number))
                faults << QStringLiteral("GIBEN file %1: plan %2 is never cut [%3]").arg(f + 1).arg(sheet.number).arg(sheet.header);
    for (const Recut& r : recuts)
        if (!r.played)
            faults << r.line + QStringLiteral(": no piece comes off for it");
    return faults;
}

GibenRun gibenRun(const QList<GibenFile>& files, const QString& fileName)
{
    GibenRun run;
    const QFileInfo info(fileName);
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (const GibenFile& f : files) {
        // Puts each file's suffix before the extension: "Auftrag.txt" with suffix "B" gives
        // "AuftragB.txt", and a name without extension simply gets the suffix appended. names and
        // files stay index-aligned.
        run.names << info.fileName().left(info.fileName().size() - extension.size()) + f.suffix + extension;
        run.files << f.lines;
    }
    run.recutList = GibenRecutList(files, fileName);
    return run;
}

// ---- PTX ---------------------------------------------------------------------

QList<QStringList> ptxPatterns(const QStringList& fileLines)
{
    // A PATTERNS line opens a pattern, and CUTS lines join the last pattern opened. Other lines,
    // and CUTS lines before any pattern, are ignored.
    QList<QStringList> patterns;
    for (const QString& line : fileLines) {
        if (line.startsWith(QLatin1String("PATTERNS,")))
            patterns.append(QStringList());
        else if (line.startsWith(QLatin1String("CUTS,")) && !patterns.isEmpty())
            patterns.last() << line;
    }
    return patterns;
}

QList<Cut> ptxCuts(const QStringList& cutsLines, double boardLength)
{
    QList<Cut> cuts;
    for (const QString& line : cutsLines) {
        // Fields are split on comma and space. The sixth field is the level, followed by
        // dimension, repetitions and part. Everything from the eleventh field on is rejoined as
        // the info text, since it may contain the separator itself.
        const QStringList f = line.split(QStringLiteral(", "));
        if (f.size() < 11)
            continue;
        const int level = f[5].trimmed().toInt();
        const double dimension = f[6].trimmed().toDouble();
        const int reps = f[7].trimmed().toInt();
        const QString part = f[8].trimmed();
        const QString info = f.mid(10).join(QStringLiteral(", "));
        if (level >= 90 || reps == 0)
            continue; // offcut lines and stack lines cut nothing
        Cut c;
        c.level = level;
        c.alongX = level % 2 == 0;
        c.size = dimension;
        c.count = reps;
        // A DUMMY cut, or a level-0 cut as long as the board within 0.05, takes the region whole
        // rather than a measured piece.
        c.rest = info == QLatin1String("DUMMY") || (level == 0 && std::abs(dimension - boardLength) < 0.05);
        if (part != QLatin1String("0") && !part.startsWith(QLatin1Char('X')))
            c.part = part; // "X" and a number names an offcut: waste to the player
        c.where = line;
        cuts << c;
    }
    return cuts;
}

QString ptxSeriesNumber(const ptx::PtxCollection& c, const ptx::PtxPlan& plan, const resultline::BlockRecord& s,
                        const std::function<QString(int part)>& number)
{
    // Looks for the plan's block at the series line's position, compared in millimetres within
    // 0.01, whose part is a series part, and returns that part's number. Otherwise the text naming
    // the position becomes the piece's part name.
    for (const ptx::PtxBlock& b : plan.blocks)
        if (b.part >= 0 && b.part < c.parts.size() && c.parts[b.part].series && std::abs(b.x - s.x / 10.0) < 0.01
            && std::abs(b.y - s.y / 10.0) < 0.01)
            return number(b.part);
    return QStringLiteral("no part of the S line at %1/%2").arg(s.x / 10.0).arg(s.y / 10.0);
}

QStringList playPtx(const ptx::PtxInput& in, int* plans)
{
    // Builds the export the way the writer does, then matches the k-th pattern of its lines to the
    // k-th plan that gets one. Plans without a board, with an unselected material, or stacked into
    // another plan are skipped. Each plan is played twice: with the trims taken by the saw, and
    // with the trims as first cuts.
    ptx::PtxCollection c;
    c.materials = ptx::CollectMaterials(in);
    ptx::CollectRecords(in, c);
    const QStringList lines = ptx::PtxFileLines(in, c);
    QStringList faults;
    for (const QString& u : c.unfreedPlans)
        faults << QStringLiteral("PTX: no cut tree for ") + u;
    const QList<QStringList> patterns = ptxPatterns(lines);
    QSet<int> members;
    for (const QList<int>& group : c.stacks)
        for (int m : group)
            members.insert(m);
    // Ordinary parts are named by their number, looked up by row when the plan is built.
    QMap<int, QString> numberOfRow;
    for (const ptx::PtxPart& p : c.parts)
        if (!p.series)
            numberOfRow[p.row] = QString::number(p.number);
    const resultline::ParsedResult parsed = resultline::parseResult(in.result);
    int k = 0;
    for (int i = 0; i < c.plans.size(); ++i) {
        const ptx::PtxPlan& p = c.plans[i];
        // The collection's plan index also indexes the parsed result's plans.
        if (p.board < 0 || members.contains(i) || !c.materials[c.boards[p.board].material].selected)
            continue;
        // Running out of patterns ends the check with the faults found so far.
        if (k >= patterns.size())
            return faults << QStringLiteral("PTX: fewer patterns than plans");
        const ptx::PtxMaterial& m = c.materials[c.boards[p.board].material];
        Plan plan = planOf(
            parsed.plans[i], parsed, true, [&](const resultline::BlockRecord& b) { return numberOfRow.value(b.row()); },
            [&](const resultline::BlockRecord& s) { return ptxSeriesNumber(c, p, s, [&c](int part) {
                                                       return QString::number(c.parts[part].number);
                                                   }); });
        // The material's trims replace those taken from the result.
        plan.board.trimLeft = m.trimLeft;
        plan.board.trimRight = m.trimRight;
        plan.board.trimTop = m.trimTop;
        plan.board.trimBottom = m.trimBottom;
        const QList<Cut> cuts = ptxCuts(patterns[k++], c.boards[p.board].length);
        plan.name = QStringLiteral("PTX %1 pattern %2, trims first").arg(m.name).arg(k);
        faults << play(plan, cuts, Trims::BySaw);
        plan.name = QStringLiteral("PTX %1 pattern %2, trims with the first cuts").arg(m.name).arg(k);
        faults << play(plan, cuts, Trims::ByFirstCuts);
        if (plans)
            ++*plans;
    }
    return faults;
}

// ---- CPOUT -------------------------------------------------------------------

QList<QList<Cut>> cpoutCuts(const QString& text)
{
    // Lines are split on CRLF. A PAT1 line starts a plate, and its ninth character picks the
    // orientation; CUT1 lines add cuts to the last plate. File levels start at 1. Under L, even
    // levels cut along x; under S, odd levels do, so level 1 runs across y under L and along x
    // under S. A third field of 1 makes the fourth field a part number.
    QList<QList<Cut>> plates;
    QChar letter = QLatin1Char('L');
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1String("PAT1,"))) {
            plates.append(QList<Cut>());
            letter = line.at(8);
            continue;
        }
        if (!line.startsWith(QLatin1String("CUT1,")) || plates.isEmpty())
            continue;
        const QStringList f = line.split(QLatin1Char(','));
        const int level = f.value(1).toInt();
        Cut c;
        c.level = level - 1;
        c.alongX = (letter == QLatin1Char('S')) == (level % 2 == 1);
        c.size = f.value(2).trimmed().toDouble();
        if (f.value(3).trimmed() == QLatin1String("1"))
            c.part = QString::number(f.value(4).toInt());
        c.where = line;
        plates.last() << c;
    }
    return plates;
}

// ---- CATS --------------------------------------------------------------------

namespace {

// The fields between "NAME (" and ")".
QStringList recordFields(const QString& line)
{
    const qsizetype open = line.indexOf(QLatin1Char('(')), close = line.lastIndexOf(QLatin1Char(')'));
    return line.mid(open + 1, close - open - 1).split(QLatin1Char(';'));
}

// One ACUT record, repeated count times with the same size, together with the LINE records drawn
// for it in file order.
struct CatsCut {
    int number = 0, count = 0;
    double size = 0;
    QString remark, where;
    // Set by the LINE records; the last one read decides.
    bool vertical = true;
    struct Line {
        double at, from, to; // across the cut direction; its span along it
    };
    QList<Line> lines;
};

// Figures of a CATS file are tenths: equal within this.
constexpr double Tenth = 0.01;

// A BLOCK record: a region with its id, its rectangle and the ACUT records that cut it. reached
// marks regions already entered, so each region is used once.
struct CatsRegion {
    int id = -1;
    Rect r;
    QList<CatsCut> cuts;
    bool reached = false;
};

class CatsReader {
public:
    CatsReader(const QStringList& lines, const Plan& plan, QStringList* faults) : plan_(plan), faults_(faults)
    {
        // Reads all records in one pass. BLOCK gives the corners x1 y1 x2 y2. ACUT gives region,
        // number, remark, count and size in fields 0, 1, 2, 9 and 12. LINE adds a drawn line to
        // the earlier ACUT with its number. ACUTs are attached to regions only after every line is
        // read, so a BLOCK may follow its cuts.
        QMap<int, int> cutAt; // cut number -> index in cuts_
        QList<std::pair<int, CatsCut>> cuts;
        for (const QString& line : lines) {
            const QStringList f = recordFields(line);
            if (line.startsWith(QLatin1String("BLOCK ("))) {
                CatsRegion r;
                r.id = f.value(0).toInt();
                const double x1 = f.value(1).toDouble(), y1 = f.value(2).toDouble();
                r.r = Rect{x1, y1, f.value(3).toDouble() - x1, f.value(4).toDouble() - y1};
                regions_.append(r);
            } else if (line.startsWith(QLatin1String("ACUT ("))) {
                CatsCut c;
                c.number = f.value(1).toInt();
                c.remark = f.value(2);
                c.count = f.value(9).toInt();
                c.size = f.value(12).toDouble();
                // Only the first 60 characters identify the record in faults.
                c.where = line.left(60);
                cutAt[c.number] = int(cuts.size());
                cuts.append({f.value(0).toInt(), c});
            } else if (line.startsWith(QLatin1String("LINE ("))) {
                const int n = f.value(1).toInt();
                if (!cutAt.contains(n)) {
                    fault(QStringLiteral("%1 belongs to no ACUT record").arg(line));
                    continue;
                }
                CatsCut& c = cuts[cutAt[n]].second;
                const double x1 = f.value(2).toDouble(), y1 = f.value(3).toDouble(), x2 = f.value(4).toDouble(),
                             y2 = f.value(5).toDouble();
                // A line with equal x runs along y, so it parts the region along x.
                c.vertical = std::abs(x1 - x2) < 0.001;
                c.lines.append(c.vertical ? CatsCut::Line{x1, std::min(y1, y2), std::max(y1, y2)}
                                          : CatsCut::Line{y1, std::min(x1, x2), std::max(x1, x2)});
            }
        }
        // Cuts are attached in file order, which is the order region plays them.
        for (const auto& [region, c] : cuts) {
            CatsRegion* r = regionById(region);
            if (!r)
                fault(QStringLiteral("%1 cuts a region without a BLOCK record").arg(c.where));
            else
                r->cuts.append(c);
        }
    }

    QList<Cut> cuts()
    {
        // Walks the regions from region 0, emitting cuts in the depth-first order tree expects. An
        // empty file gives no cuts and no fault.
        QList<Cut> out;
        if (regions_.isEmpty())
            return out;
        CatsRegion* root = regionById(0);
        if (!root) {
            fault(QStringLiteral("no region 0"));
            return out;
        }
        root->reached = true;
        region(*root, 0, out);
        for (const CatsRegion& r : regions_)
            if (!r.reached)
                fault(QStringLiteral("region %1 is no piece any record takes").arg(r.id));
        return out;
    }

private:
    void fault(const QString& text)
    {
        // Without a fault list, faults are dropped.
        if (faults_)
            *faults_ << plan_.name + QStringLiteral(": ") + text;
    }

    CatsRegion* regionById(int id)
    {
        for (CatsRegion& r : regions_)
            if (r.id == id)
                return &r;
        return nullptr;
    }

    static bool same(const Rect& a, const Rect& b)
    {
        return std::abs(a.x - b.x) <= Tenth && std::abs(a.y - b.y) <= Tenth && std::abs(a.w - b.w) <= Tenth
            && std::abs(a.h - b.h) <= Tenth;
    }

    // The region a piece of region `parent` comes out as, if any.
    CatsRegion* childAt(const CatsRegion& parent, const Rect& piece)
    {
        // Only a region with a higher id that is not yet reached can continue a piece, so no
        // region is entered twice and the walk cannot loop.
        for (CatsRegion& r : regions_)
            if (r.id > parent.id && !r.reached && same(r.r, piece))
                return &r;
        return nullptr;
    }

    // The part of the placed piece lying exactly on `piece`, if any.
    QString placedAt(const Rect& piece) const
    {
        for (const Piece& p : plan_.pieces)
            if (p.mustFree && same(p.r, piece))
                return p.part;
        return QString();
    }

    // A piece taken: cut further as a region, or a leaf named by the record
    // or by the placed piece it is.
    void piece(const CatsRegion& parent, const Rect& r, Cut c, int level, QList<Cut>& out)
    {
        // A piece that continues as a region takes no name. A leaf is named by its record's remark
        // or, failing that, by the part placed exactly there.
        CatsRegion* child = childAt(parent, r);
        if (!child && c.part.isEmpty())
            c.part = placedAt(r);
        if (c.rest && !child && c.part.isEmpty())
            return; // waste left over
        // The cut comes before its region's cuts, which are one level deeper, as tree needs.
        out << c;
        if (child) {
            child->reached = true;
            region(*child, level + 1, out);
        }
    }

    void region(const CatsRegion& reg, int level, QList<Cut>& out)
    {
        // Each ACUT is applied count times. Each time it takes size plus kerf from the near side
        // of what is left, and checks its LINE against the position and span the cut should have.
        // Whatever remains beyond Touch in both directions becomes a rest cut along the last
        // ACUT's direction, or along x when there was none.
        Rect cur = reg.r;
        bool alongX = true;
        const double k = plan_.board.kerf;
        for (const CatsCut& c : reg.cuts) {
            alongX = c.vertical;
            if (c.lines.size() != c.count)
                fault(QStringLiteral("%1 gives %2 cuts and %3 LINE records").arg(c.where).arg(c.count).arg(c.lines.size()));
            for (int i = 0; i < c.count; ++i) {
                double& start = alongX ? cur.x : cur.y;
                double& extent = alongX ? cur.w : cur.h;
                if (i < c.lines.size() && std::abs(c.lines[i].at - (start + c.size)) > Tenth)
                    fault(QStringLiteral("%1: LINE at %2, the record cuts at %3")
                              .arg(c.where, mm(c.lines[i].at), mm(start + c.size)));
                const double spanFrom = alongX ? cur.y : cur.x, spanTo = alongX ? cur.y + cur.h : cur.x + cur.w;
                if (i < c.lines.size()
                    && (std::abs(c.lines[i].from - spanFrom) > Tenth || std::abs(c.lines[i].to - spanTo) > Tenth))
                    fault(QStringLiteral("%1: LINE at %2 runs from %3 to %4, its region from %5 to %6")
                              .arg(c.where, mm(c.lines[i].at), mm(c.lines[i].from), mm(c.lines[i].to), mm(spanFrom),
                                   mm(spanTo)));
                Cut cut;
                cut.level = level;
                cut.alongX = alongX;
                cut.size = c.size;
                cut.where = c.where;
                // Series pieces carry the remark Serienteil and stay unnamed, like an empty
                // remark.
                if (!c.remark.isEmpty() && c.remark != QLatin1String("Serienteil"))
                    cut.part = c.remark;
                Rect taken = cur;
                (alongX ? taken.w : taken.h) = c.size;
                // The kerf is taken only where material is left: extent 500, size 300 and kerf 4.4
                // use 304.4 and leave 195.6, while extent 300 and size 298 use all 300.
                const double used = std::min(extent, c.size + std::min(k, std::max(0.0, extent - c.size)));
                start += used;
                extent = std::max(0.0, extent - used);
                piece(reg, taken, cut, level, out);
            }
        }
        if (cur.w > Touch && cur.h > Touch) {
            Cut rest;
            rest.level = level;
            rest.alongX = alongX;
            rest.rest = true;
            rest.where = QStringLiteral("rest of region %1").arg(reg.id);
            piece(reg, cur, rest, level, out);
        }
    }

    const Plan& plan_;
    QStringList* faults_;
    QList<CatsRegion> regions_;
};

} // namespace

QList<Cut> catsCuts(const QStringList& fileLines, const Plan& plan, QStringList* faults)
{
    return CatsReader(fileLines, plan, faults).cuts();
}

// ---- DXF saw plans ---------------------------------------------------------------

namespace {

// A cut drawn on layer "SCHNITT" in the board's frame: a line and its kerf
// twin, the band [lo, hi] between them across the cut direction, drawn over
// [from, to] along it.
struct DrawnCut {
    bool alongX; // the cut takes sizes along x: its lines are parallel to the y axis
    double lo, hi, from, to;
};

class DxfSawyer {
public:
    DxfSawyer(const QByteArray& dxf, const Plan& plan) : plan_(plan)
    {
        // Groups: a code line and a value line.
        const QStringList text = QString::fromLatin1(dxf).split(QLatin1Char('\n'));
        QList<std::pair<int, QString>> groups;
        for (qsizetype i = 0; i + 1 < text.size(); i += 2)
            groups.append({text[i].trimmed().toInt(), text[i + 1].trimmed()});
        struct Line {
            bool alongX;
            double at, from, to;
        };
        QList<Line> lines;
        QString section;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            if (groups[i].first == 2 && i > 0 && groups[i - 1].second == QLatin1String("SECTION"))
                section = groups[i].second;
            if (groups[i].first != 0 || groups[i].second != QLatin1String("LINE") || section != QLatin1String("ENTITIES"))
                continue;
            QString layer;
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            // A LINE's groups run until the next group with code 0.
            for (qsizetype j = i + 1; j < groups.size() && groups[j].first != 0; ++j) {
                const double v = groups[j].second.toDouble();
                switch (groups[j].first) {
                case 8: layer = groups[j].second; break;
                case 10: x1 = v; break;
                case 20: y1 = v; break;
                case 11: x2 = v; break;
                case 21: y2 = v; break;
                default: break;
                }
            }
            if (layer != QLatin1String("SCHNITT"))
                continue;
            // The drawing's y grows upwards from the inner corner of its trims.
            const double ox = plan.board.trimLeft, oy = plan.board.trimTop;
            // x moves by the left trim, and y is flipped about the top trim: with top trim 10, a
            // drawn y of -500 becomes 510.
            x1 += ox;
            x2 += ox;
            y1 = oy - y1;
            y2 = oy - y2;
            // Only lines parallel to an axis are cuts; a slanted line is reported and dropped.
            if (std::abs(x1 - x2) < Touch)
                lines.append(Line{true, x1, std::min(y1, y2), std::max(y1, y2)});
            else if (std::abs(y1 - y2) < Touch)
                lines.append(Line{false, y1, std::min(x1, x2), std::max(x1, x2)});
            else
                faults_ << plan.name + QStringLiteral(": a slanted cut line");
        }
        // Each cut is drawn as a line followed by its twin a kerf away.
        for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
            const Line& a = lines[i];
            const Line& t = lines[i + 1];
            // A twin must lie the same way, cover the same span within Touch, and sit one kerf
            // away.
            if (a.alongX != t.alongX || std::abs(a.from - t.from) > Touch || std::abs(a.to - t.to) > Touch
                || std::abs(std::abs(a.at - t.at) - plan.board.kerf) > Touch) {
                faults_ << plan.name + QStringLiteral(": the cut line at %1 has no kerf twin").arg(mm(a.at));
                --i; // the next line starts the next pair
                continue;
            }
            // The band is stored low to high, whichever line came first.
            cuts_.append(DrawnCut{a.alongX, std::min(a.at, t.at), std::max(a.at, t.at), a.from, a.to});
        }
    }

    QList<Cut> cuts(const Rect& start)
    {
        QList<Cut> out;
        region(start, 0, out);
        return out;
    }

    const QStringList& faults() const { return faults_; }

private:
    // The kerf bands of the cuts drawn in the region along one axis that the
    // saw can carry across the whole region: the band runs through no placed
    // piece (a drawing draws a cut only where it parts pieces; beyond that
    // the saw runs through waste).
    // A band that begins before the region's near edge and ends inside it
    // is a pass over that edge: it takes off the sliver before its far side
    // (*nearEdge, when asked for), and is no band between pieces.
    QList<std::pair<double, double>> bands(const Rect& r, bool alongX, double* nearEdge = nullptr) const
    {
        const double lo = alongX ? r.x : r.y, hi = alongX ? r.x + r.w : r.y + r.h;
        const double spanLo = alongX ? r.y : r.x, spanHi = alongX ? r.y + r.h : r.x + r.w;
        QList<std::pair<double, double>> out;
        for (const DrawnCut& c : cuts_) {
            // A cut counts only if it starts before the region's far side and its span overlaps
            // the region's span.
            if (c.alongX != alongX || c.lo >= hi - Touch || c.from >= spanHi - Touch || c.to <= spanLo + Touch)
                continue;
            const bool overEdge = c.lo <= lo + Touch;
            if (overEdge && (!nearEdge || c.hi <= lo + Touch || c.hi >= hi - Touch))
                continue;
            // Any placed piece counts here, offcuts included, but only where it overlaps the
            // region's own span.
            const bool throughPiece = std::any_of(plan_.pieces.begin(), plan_.pieces.end(), [&](const Piece& p) {
                const double pLo = alongX ? p.r.x : p.r.y, pHi = alongX ? p.r.x + p.r.w : p.r.y + p.r.h;
                const double sLo = alongX ? p.r.y : p.r.x, sHi = alongX ? p.r.y + p.r.h : p.r.x + p.r.w;
                return pLo < c.hi - Touch && pHi > c.lo + Touch && sLo < spanHi - Touch && sHi > spanLo + Touch;
            });
            if (throughPiece)
                continue;
            // Of several edge passes, the one reaching furthest wins. A band starting where a kept
            // band starts, within Touch, is kept once.
            if (overEdge)
                *nearEdge = std::max(*nearEdge, c.hi);
            else if (std::none_of(out.begin(), out.end(), [&](const auto& b) { return std::abs(b.first - c.lo) < Touch; }))
                out.append({c.lo, c.hi});
        }
        // After sorting, the merge turns (500, 504.4) and (504.4, 508.8) into one band (500,
        // 508.8).
        std::sort(out.begin(), out.end());
        // Two cuts whose bands overlap (or touch) are two passes side by
        // side: the second takes off what the first left between them.
        for (qsizetype i = 1; i < out.size();)
            if (out[i].first < out[i - 1].second + Touch) {
                out[i - 1].second = std::max(out[i - 1].second, out[i].second);
                out.removeAt(i);
            } else {
                ++i;
            }
        return out;
    }

    // The part lying alone in a piece no drawn cut splits; empty for waste
    // or for several parts (which then never come out).
    QString partIn(const Rect& piece) const
    {
        // Counts parts overlapping the piece by more than Touch in both directions; only exactly
        // one part gives a name.
        QString part;
        int inside = 0;
        for (const Piece& p : plan_.pieces) {
            const double x0 = std::max(p.r.x, piece.x), x1 = std::min(p.r.x + p.r.w, piece.x + piece.w);
            const double y0 = std::max(p.r.y, piece.y), y1 = std::min(p.r.y + p.r.h, piece.y + piece.h);
            if (p.mustFree && x1 - x0 > Touch && y1 - y0 > Touch) {
                part = p.part;
                ++inside;
            }
        }
        return inside == 1 ? part : QString();
    }

    // Whether a drawn cut parts the region or takes a sliver off its near edge.
    bool cutAgain(const Rect& r) const
    {
        // Either axis counts, just as region tries both.
        for (const bool alongX : {true, false}) {
            double near = alongX ? r.x : r.y;
            const double start = near;
            if (!bands(r, alongX, &near).isEmpty() || near > start)
                return true;
        }
        return false;
    }

    void region(const Rect& r, int level, QList<Cut>& out)
    {
        // Cuts along x come first; the region is split across y only when there is neither an x
        // band nor an x edge pass. An edge pass becomes a nearTrim cut at its far side. Each band
        // then ends one piece and starts the next, and the last piece is the rest. Example, x 10
        // to 2790 with band (500, 504.4): a cut to 500 resuming at 504.4, which take turns into a
        // 490 piece and a 4.4 kerf, then the rest.
        bool alongX = true;
        double nearEdge = r.x;
        QList<std::pair<double, double>> split = bands(r, true, &nearEdge);
        if (split.isEmpty() && nearEdge <= r.x) {
            alongX = false;
            nearEdge = r.y;
            split = bands(r, false, &nearEdge);
        }
        const double end = alongX ? r.x + r.w : r.y + r.h;
        double pos = alongX ? r.x : r.y;
        if (nearEdge > pos) {
            Cut c;
            c.level = level;
            c.alongX = alongX;
            c.absolute = c.nearTrim = true;
            c.size = nearEdge;
            c.where = QStringLiteral("drawn cut %1 at %2 over the edge").arg(alongX ? "across x" : "across y", mm(nearEdge));
            out << c;
            pos = nearEdge;
        }
        for (qsizetype i = 0; i <= split.size(); ++i) {
            const bool last = i == split.size();
            Rect piece = r;
            const double to = last ? end : split[i].first;
            (alongX ? piece.x : piece.y) = pos;
            (alongX ? piece.w : piece.h) = to - pos;
            Cut c;
            c.level = level;
            c.alongX = alongX;
            c.absolute = true;
            c.size = to;
            c.rest = last;
            if (!last)
                c.resume = split[i].second;
            c.where = QStringLiteral("drawn cut %1 at %2").arg(alongX ? "across x" : "across y", mm(to));
            // A piece that no drawn cut parts or trims is a leaf, named after the single part
            // inside it; any other piece is split one level deeper.
            const bool leaf = !cutAgain(piece);
            if (leaf)
                c.part = partIn(piece);
            out << c;
            if (!leaf)
                region(piece, level + 1, out);
            if (!last)
                pos = split[i].second;
        }
    }

    const Plan& plan_;
    QList<DrawnCut> cuts_;
    QStringList faults_;
};

} // namespace

QList<Cut> dxfCuts(const QByteArray& dxf, const Plan& plan, Trims reading, QStringList* faults)
{
    // BySaw splits only the area inside the trims; any other reading splits the whole board. The
    // reader's faults are appended only when a list is given.
    const Board& b = plan.board;
    const Rect start = reading == Trims::BySaw
        ? Rect{b.trimLeft, b.trimTop, b.length - b.trimLeft - b.trimRight, b.width - b.trimTop - b.trimBottom}
        : Rect{0, 0, b.length, b.width};
    DxfSawyer sawyer(dxf, plan);
    if (faults)
        *faults << sawyer.faults();
    return sawyer.cuts(start);
}

Plan planOfDrawing(const resultline::PlanView& view, const resultline::ParsedResult& all)
{
    // Builds the plan relative to the usable corner, then swaps the top and bottom trims to match
    // the drawing's upward y and shifts the pieces into board coordinates. Example, width 20700
    // tenths with top trim 150 and bottom trim 80: usable width 2047, trimTop 8, trimBottom 2070 -
    // 8 - 2047 = 15.
    Plan plan = planOf(view, all, false);
    const resultline::PlanHeader& h = view.header;
    const double usableWidth = (h.width - h.trimTop() - h.trimBottom()) / 10.0;
    plan.board.trimTop = h.trimBottom() / 10.0;
    plan.board.trimBottom = plan.board.width - plan.board.trimTop - usableWidth;
    for (Piece& p : plan.pieces) {
        p.r.x += plan.board.trimLeft;
        p.r.y += plan.board.trimTop;
    }
    return plan;
}

QStringList playDxfSawPlans(const QStringList& result, int* plans)
{
    // Plays each board plan's drawing twice: inside the trims, and over the whole board with the
    // trim lines checked. The reader's faults are kept from the first reading only, so each
    // appears once. Bar plans are skipped, and plans without a drawing are reported.
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    QStringList faults;
    for (int i = 0; i < parsed.plans.size(); ++i) {
        if (parsed.plans[i].header.isBar())
            continue;
        const PlanFileBytes files = PreparePlanFiles(i + 1, result, parsed, DxfPlanOptions{}, true, false);
        Plan plan = planOfDrawing(parsed.plans[i], parsed);
        if (!files.dxfDrawn) {
            faults << QStringLiteral("DXF plan %1: not drawn").arg(i + 1);
            continue;
        }
        for (Trims reading : {Trims::BySaw, Trims::InFile}) {
            plan.name = QStringLiteral("DXF %1 plan %2, %3")
                            .arg(parsed.plans[i].header.material)
                            .arg(i + 1)
                            .arg(reading == Trims::BySaw ? "trims first" : "drawn trim cuts");
            const QList<Cut> cuts = dxfCuts(files.dxfBytes, plan, reading, reading == Trims::BySaw ? &faults : nullptr);
            faults << play(plan, cuts, reading, Checks{true, false});
        }
        if (plans)
            ++*plans;
    }
    return faults;
}

// ---- scm -----------------------------------------------------------------------

QList<Cut> scmCuts(const QStringList& programLines, double kerf)
{
    // Reads an INI-like program. Numbered lines under [Righe] give code, dimension and count; the
    // same number under [Riferimenti] gives either a part in parentheses or the program that takes
    // the piece. Numbers below 1 and unnumbered lines are skipped, and gaps in the numbering leave
    // empty lines that yield no cut.
    struct Line {
        QString code, where;
        double dimension = 0;
        int count = 0;
        QString part, names;
    };
    QList<Line> lines;
    QString section;
    for (const QString& text : programLines) {
        if (text.startsWith(QLatin1Char('['))) {
            section = text;
            continue;
        }
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        bool numbered = false;
        const int n = text.left(eq).toInt(&numbered);
        if (eq < 0 || !numbered || n < 1)
            continue;
        const QString value = text.mid(eq + 1);
        if (section == QLatin1String("[Righe]")) {
            const QStringList f = value.split(QLatin1Char(','));
            if (lines.size() < n)
                lines.resize(n);
            lines[n - 1] = Line{f.value(0), text, f.value(1).toDouble(), f.value(2).toInt(), QString(), QString()};
        } else if (section == QLatin1String("[Riferimenti]") && n <= lines.size()) {
            if (value.startsWith(QLatin1Char('(')))
                lines[n - 1].part = value.mid(1, value.size() - 2);
            else
                lines[n - 1].names = value; // the program that takes the pieces it cuts off
        }
    }
    const QString letters = QStringLiteral("PYXUV");
    QList<Cut> cuts;
    int open = 0; // levels with a piece to cut
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        int level = -1;
        Cut c;
        c.where = l.where;
        c.part = l.part;
        c.names = l.names;
        c.record = int(i) + 1;
        c.count = std::max(1, l.count);
        // RP, RY and RX are trims at levels 0, 1 and 2, and they exclude the kerf: RP 10 with kerf
        // 4.4 takes a 5.6 strip, and the band brings it to 10.
        if (l.code == QLatin1String("RP") || l.code == QLatin1String("RX") || l.code == QLatin1String("RY")) {
            level = l.code == QLatin1String("RP") ? 0 : l.code == QLatin1String("RY") ? 1 : 2;
            c.size = std::max(0.0, l.dimension - kerf); // the kerf lies inside the trim
        } else if (l.code.size() == 2 && l.code.endsWith(QLatin1Char('*'))) {
            // A PYXUV letter with a star takes the rest at that letter's level; a bare letter cuts
            // its dimension.
            level = int(letters.indexOf(l.code.at(0)));
            c.rest = true;
        } else if (l.code.size() == 1) {
            level = int(letters.indexOf(l.code.at(0)));
            c.size = l.dimension;
        }
        if (level < 0)
            continue;
        c.level = level;
        c.alongX = level % 2 == 0;
        // Only an unnamed, measured cut at the last level, V, leaves its piece for recut.
        c.recut = level + 1 == letters.size() && c.part.isEmpty() && !c.rest;
        // A level the program skips takes its region whole.
        for (; open < level; ++open) {
            Cut whole;
            whole.level = open;
            whole.alongX = open % 2 == 0;
            whole.rest = true;
            whole.where = QStringLiteral("(level %1 skipped) ").arg(open) + l.where;
            cuts << whole;
        }
        cuts << c;
        // open is one past the deepest level cut so far. After P, open is 1, so an X cut first
        // gets a Y rest cut inserted at level 1.
        open = level + 1;
    }
    return cuts;
}

namespace {

// A program's [Intestazione] value of `key`.
QString headerValue(const QStringList& lines, const QString& key)
{
    // Searches lines before any section and in [Intestazione], stopping at the first other
    // section. Returns the text after key=, or empty.
    for (const QString& l : lines) {
        if (l.startsWith(QLatin1Char('[')) && l != QLatin1String("[Intestazione]"))
            break;
        if (l.startsWith(key + QLatin1Char('=')))
            return l.mid(key.size() + 1);
    }
    return QString();
}

// "Nachschnitt aus A.001 Zeile 9, 14; A.003 Zeile 2": the programs and
// their lines; empty for a plan's program.
QList<std::pair<QString, int>> recutSources(const QString& description, bool* recut)
{
    // The note is found only with its two leading spaces, and *recut is set whenever it is
    // present.
    static const QString note = QStringLiteral("  Nachschnitt aus ");
    QList<std::pair<QString, int>> sources;
    const qsizetype at = description.indexOf(note);
    *recut = at >= 0;
    if (at < 0)
        return sources;
    for (const QString& group : description.mid(at + note.size()).split(QStringLiteral("; "))) {
        const qsizetype z = group.indexOf(QStringLiteral(" Zeile "));
        const QString program = group.left(z);
        for (const QString& n : group.mid(z + 7).split(QStringLiteral(", ")))
            sources.append({program, n.toInt()});
    }
    return sources;
}

// A piece left for recut, held until the program it names runs.
struct Waiting {
    Plan piece;
    QString program;   // the program that cut it off
    qint64 runs = 0;   // how often that program runs
};

} // namespace

QStringList playScmList(const ScmListRun& run, ScmListCounts* counts, bool anyOrder)
{
    // Plays the list's programs in list order, repeating passes so each recut program runs once
    // every program it names has run. Board programs run on run.board and hand their left pieces
    // to waiting, keyed by the program each piece names. A recut program takes all pieces naming
    // it, runs on each, and passes on what it leaves with that piece's run count. The order checks
    // apply only when anyOrder is false; counts, when given, receives the tallies.
    ScmListCounts met;
    struct Entry {
        QString name;
        qint64 count = 0;
        bool recut = false;
        QList<std::pair<QString, int>> sources;
    };
    QList<Entry> entries;
    for (const QString& l : run.list) {
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        bool numbered = false;
        // Lines with no number before = are not entries.
        l.left(eq).toInt(&numbered);
        if (!numbered)
            continue;
        const QStringList f = l.mid(eq + 1).split(QLatin1Char(','));
        Entry e;
        e.name = f.value(0);
        e.count = f.value(1).toLongLong();
        e.sources = recutSources(headerValue(run.programs.value(e.name), QStringLiteral("Descrizione")), &e.recut);
        entries << e;
    }

    QStringList faults;
    QMap<QString, QList<Waiting>> waiting; // pieces by the program they name
    QMap<QString, QList<Plan>> ranOn;      // the pieces each recut program ran on
    QSet<QString> ran;
    QList<bool> done(entries.size(), false);
    int putBack = 0;
    // The pieces a program leaves for recut wait for the program they name.
    auto leave = [&](const QString& program, qint64 runs, const QList<Plan>& left) {
        for (const Plan& p : left) {
            if (p.named.isEmpty())
                faults << p.name + QStringLiteral(": line %1 of %2 cuts off a piece for recut and names no program")
                                       .arg(p.fromRecord)
                                       .arg(program);
            else
                waiting[p.named].append(Waiting{p, program, runs});
            // Pieces naming no program are reported, yet still counted.
            ++met.recutPieces;
        }
    };
    for (bool progress = true; progress;) {
        progress = false;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (done[i])
                continue;
            const QStringList& lines = run.programs.value(e.name);
            if (!e.recut) {
                // run.board gives the plan for a board program. If there is none, that is reported
                // and the entry still counts as run.
                const std::optional<Plan> board = run.board(e.name);
                if (!board) {
                    faults << e.name + QStringLiteral(": no board for this program");
                } else {
                    QList<Plan> left;
                    faults << play(*board, scmCuts(lines, board->board.kerf), Trims::InFile, Checks{true, false}, &left);
                    leave(e.name, e.count, left);
                    ++met.plans;
                }
                done[i] = progress = true;
                ran.insert(e.name);
                continue;
            }
            // A recut program waits for every program it names.
            if (std::any_of(e.sources.begin(), e.sources.end(), [&](const auto& s) { return !ran.contains(s.first); })) {
                // Each deferral counts, so an entry put back in two passes adds 2.
                ++putBack;
                continue;
            }
            done[i] = progress = true;
            ran.insert(e.name);
            // take removes the pieces, so waiting ends up holding only pieces that no program
            // claimed.
            const QList<Waiting> pieces = waiting.take(e.name);
            if (pieces.isEmpty()) {
                faults << e.name + QStringLiteral(": no piece names this recut program");
                continue;
            }
            qint64 count = 0;
            const double length = headerValue(lines, QStringLiteral("Lunghezza")).toDouble();
            const double width = headerValue(lines, QStringLiteral("Larghezza")).toDouble();
            // The runs of the program's pieces must add up to the list's count for it.
            for (const Waiting& w : pieces) {
                count += w.runs;
                if (!e.sources.contains(std::pair{w.program, w.piece.fromRecord}))
                    faults << e.name + QStringLiteral(": a piece of %1 line %2 names it, its description does not")
                                           .arg(w.program)
                                           .arg(w.piece.fromRecord);
                // The program's Lunghezza and Larghezza must match each piece's board within Fit.
                if (std::abs(length - w.piece.board.length) > Fit || std::abs(width - w.piece.board.width) > Fit)
                    faults << e.name + QStringLiteral(": board %1 x %2, the piece of %3 line %4 is %5 x %6")
                                           .arg(mm(length), mm(width), w.program)
                                           .arg(w.piece.fromRecord)
                                           .arg(mm(w.piece.board.length), mm(w.piece.board.width));
                Plan piece = w.piece;
                piece.name = e.name + QStringLiteral(" on the piece of %1 line %2").arg(w.program).arg(w.piece.fromRecord);
                QList<Plan> left;
                faults << play(piece, scmCuts(lines, piece.board.kerf), Trims::InFile, Checks{true, false}, &left);
                // The program runs on this piece as often as the piece comes off.
                leave(e.name, w.runs, left);
                // ranOn keeps every piece the program ran on, for the content checks after the
                // passes.
                ranOn[e.name].append(w.piece);
            }
            for (const auto& [program, line] : e.sources)
                if (std::none_of(pieces.begin(), pieces.end(),
                                 [&](const Waiting& w) { return w.program == program && w.piece.fromRecord == line; }))
                    faults << e.name + QStringLiteral(": %1 line %2 is named, no piece of it names this program")
                                           .arg(program)
                                           .arg(line);
            if (e.sources.size() > 1)
                ++met.shared;
            if (count != e.count)
                faults << e.name + QStringLiteral(": the list runs it %1 times, %2 pieces come off").arg(e.count).arg(count);
        }
    }
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (!done[i])
            faults << entries[i].name + QStringLiteral(": never runs, the programs it names do not run before");
    for (auto it = waiting.begin(); it != waiting.end(); ++it)
        for (const Waiting& w : it.value())
            faults << QStringLiteral("%1 line %2 names %3 for its piece, no such recut program runs")
                          .arg(w.program)
                          .arg(w.piece.fromRecord)
                          .arg(it.key());

    // One program for pieces cut alike, never one for pieces of other contents.
    const QList<QString> names = ranOn.keys();
    // Every piece a recut program ran on must match every other piece it ran on.
    for (const QString& name : names)
        for (const Plan& a : ranOn[name])
            for (const Plan& b : ranOn[name])
                if (!samePieces(a, b))
                    faults << name + QStringLiteral(": runs on pieces of other contents (%1 and %2)").arg(a.name, b.name);
    // A recut program belongs to the plan whose program its pieces come from.
    QMap<QString, QString> planOf;
    // Each pass maps every program to the board program at the root of its first source. An entry
    // whose source has not been mapped yet gets an empty value until a later pass, so eight passes
    // settle chains up to eight deep in any list order.
    for (int pass = 0; pass < 8; ++pass) // programs named in any order, nested a few deep
        for (const Entry& e : entries)
            planOf[e.name] = e.recut && !e.sources.isEmpty() ? planOf.value(e.sources.first().first) : e.name;
    // For pairs of recut programs from the same board program, same-size boards are counted and
    // pieces cut alike are reported.
    for (qsizetype i = 0; i < names.size(); ++i)
        for (qsizetype j = i + 1; j < names.size(); ++j) {
            if (planOf.value(names[i]) != planOf.value(names[j]))
                continue;
            const Board& a = ranOn[names[i]].first().board;
            const Board& b = ranOn[names[j]].first().board;
            if (std::abs(a.length - b.length) <= Fit && std::abs(a.width - b.width) <= Fit)
                ++met.oneSizeOtherContents;
            if (samePieces(ranOn[names[i]].first(), ranOn[names[j]].first()))
                faults << names[i] + QStringLiteral(" and ") + names[j] + QStringLiteral(" take pieces cut alike");
        }

    met.deferred = putBack;
    // Deferrals mean the list put a recut program before one of its sources; with anyOrder they
    // are only counted.
    if (!anyOrder && putBack > 0)
        faults << QStringLiteral("%1 recut programs come before a program they name").arg(putBack);
    // Recut programs cut off by one program alone follow its lines.
    if (!anyOrder) {
        QMap<QString, int> lastLine;
        for (const Entry& e : entries) {
            if (!e.recut || e.sources.isEmpty())
                continue;
            const QString& from = e.sources.first().first;
            if (std::any_of(e.sources.begin(), e.sources.end(), [&](const auto& s) { return s.first != from; }))
                continue;
            if (e.sources.first().second < lastLine.value(from, 0))
                faults << e.name + QStringLiteral(": follows a recut program of a later line of ") + from;
            lastLine[from] = e.sources.first().second;
        }
    }
    if (counts)
        *counts = met;
    return faults;
}

// ---- generated orders ----------------------------------------------------------

namespace {

// A board material as master-data text: the name, then length, width and thickness.
struct Material {
    const char* name;
    const char* length;
    const char* width;
    const char* thickness;
};
const Material kMaterials[] = {{"SPAN19", "2800", "2070", "19"}, {"MDF16", "2620", "2070", "16"},
                               {"HPL8", "3050", "1300", "8"}};

QString kerfText(const OrderSetting& s)
{
    // Kerf as master-data text: 0 without kerf, the set tenths as millimetres, otherwise 4,4 with
    // a comma decimal.
    return !s.kerf ? QStringLiteral("0") : s.kerfTenths > 0 ? FloatToStrGeneral(s.kerfTenths / 10.0) : QStringLiteral("4,4");
}

classic::PlainMasterData masterOf(const OrderSetting& s)
{
    // Makes one board record per material, in kMaterials order, with cells keyed by column number.
    // Trims of 10 go in column 5 and unequal trims in columns 59 to 62. With remnants, each
    // material also gets a remnant record numbered 40, 41 or 42, of 1200 x 800.
    classic::PlainMasterData md;
    int i = 0;
    for (const Material& m : kMaterials) {
        QList<std::pair<int, QString>> cells{{1, m.name},
                                             {2, m.length},
                                             {3, m.width},
                                             {4, m.thickness},
                                             {5, s.trims == TrimKind::Ten ? "10" : "0"},
                                             {6, kerfText(s)},
                                             {7, s.grain ? "J" : "N"},
                                             {15, "9999"}};
        if (s.trims == TrimKind::Unequal) // left, right, bottom, top
            cells << std::pair{59, QStringLiteral("5")} << std::pair{60, QStringLiteral("12")}
                  << std::pair{61, QStringLiteral("8")} << std::pair{62, QStringLiteral("15")};
        md.boards.append(classic::PlainMasterData::record(cells));
        if (s.remnants)
            md.remnantRecords.append(classic::PlainMasterData::record({{1, QString::number(40 + i)},
                                                                       {2, m.name},
                                                                       {3, "1200"},
                                                                       {4, "800"},
                                                                       {5, "2"},
                                                                       {8, s.grain ? "J" : "N"}}));
        ++i;
    }
    return md;
}

// The series parts of OrderSetting::series (columns: length, width,
// material, -, "J" when not used).
const QList<QStringList> kSeriesTable = {{"300", "200", "", "", ""}, {"180", "120", "", "", ""},
                                         {"450", "90", "SPAN19", "", ""}};

class QuietServices : public optneu::NewEngineServices {
public:
    // Ignores the engine's progress reports.
    void progress(int, const QString&) override {}
};

} // namespace

QString settingLabel(const OrderSetting& s)
{
    // The trim names are indexed by the TrimKind value.
    static const char* trims[] = {"0", "10", "unequal"};
    return QStringLiteral("seed %1, %2 rows, trims %3, kerf %4, grain %5, remnants %6, %7 engine")
        .arg(s.seed)
        .arg(s.rows)
        .arg(QLatin1String(trims[int(s.trims)]))
        .arg(kerfText(s))
        .arg(s.grain)
        .arg(s.remnants)
        .arg(s.newEngine ? "new" : "classic")
        + (s.fullLength ? QStringLiteral(", full-length rows") : QString())
        + (s.sliverAtEdge ? QStringLiteral(", a sliver at the edge") : QString())
        + (s.series ? QStringLiteral(", series parts") : QString())
        + (s.seriesTable.isEmpty() ? QString()
                                   : QStringLiteral(" (%1 sizes from %2 x %3)")
                                         .arg(s.seriesTable.size())
                                         .arg(s.seriesTable.first().value(0), s.seriesTable.first().value(1)));
}

QList<OrderSetting> seriesSettings(std::uint32_t seed)
{
    // Returns ten settings: the five tuples below for the classic engine, then the same five for
    // the new one, with seeds counting up from seed. For example, seed 100 gives 100 to 104
    // classic and 105 to 109 new.
    QList<OrderSetting> table;
    for (const bool newEngine : {false, true})
        for (const auto& [rows, trims, grain, remnants] :
             {std::tuple{20, TrimKind::None, false, false}, std::tuple{40, TrimKind::Ten, true, false},
              std::tuple{60, TrimKind::Unequal, false, true}, std::tuple{30, TrimKind::Ten, true, true},
              std::tuple{120, TrimKind::Unequal, true, false}})
            table << OrderSetting{.seed = seed++, .rows = rows, .trims = trims, .grain = grain, .remnants = remnants,
                                  .newEngine = newEngine, .series = true};
    return table;
}

QList<OrderSetting> mixedSeriesSettings()
{
    // Returns eight settings with fixed seeds, 1200 to 1203 classic and 1300 to 1303 new. Each
    // pairs a trim, kerf and grain choice with its own series table; narrow and sideBySide include
    // sizes only a few millimetres wide, or one.
    const QList<QStringList> several = {{"300", "200", "", "", ""}, {"180", "120", "", "", ""}, {"450", "90", "", "", ""},
                                        {"250", "150", "", "", ""}, {"95", "60", "", "", ""},   {"130", "45", "", "", ""}};
    const QList<QStringList> narrow = {{"300", "3", "", "", ""}, {"200", "4", "", "", ""}, {"180", "120", "", "", ""}};
    const QList<QStringList> sideBySide = {{"100", "1", "", "", ""}, {"1", "100", "", "", ""}, {"40", "40", "", "", ""},
                                           {"33,3", "21,7", "", "", ""}};
    QList<OrderSetting> table;
    for (const bool newEngine : {false, true}) {
        const std::uint32_t seed = newEngine ? 1300 : 1200;
        table << OrderSetting{.seed = seed, .rows = 20, .newEngine = newEngine, .kerfTenths = 32, .series = true,
                              .seriesTable = sideBySide}
              << OrderSetting{.seed = seed + 1, .rows = 60, .trims = TrimKind::Unequal, .grain = true,
                              .newEngine = newEngine, .series = true, .seriesTable = several}
              << OrderSetting{.seed = seed + 2, .rows = 40, .trims = TrimKind::Ten, .kerf = false,
                              .newEngine = newEngine, .series = true, .seriesTable = several}
              << OrderSetting{.seed = seed + 3, .rows = 30, .grain = true, .newEngine = newEngine, .series = true,
                              .seriesTable = narrow};
    }
    return table;
}

QList<QStringList> generatedRows(const OrderSetting& s)
{
    // r.material indexes kMaterials, so it must stay below its three entries. Each row fills a
    // 32-cell order row: name at 1, quantity 2, material 4, length 5, width 6.
    const benchorders::Order o = benchorders::generateRows(s.seed, s.rows, 3);
    QList<QStringList> rows;
    for (const benchorders::Row& r : o.rows) {
        QStringList cells(32);
        cells[1] = QStringLiteral("P%1").arg(r.row);
        cells[2] = QString::number(r.quantity);
        cells[4] = QLatin1String(kMaterials[r.material].name);
        cells[5] = FloatToStrGeneral(r.lengthTenths / 10.0);
        cells[6] = FloatToStrGeneral(r.widthTenths / 10.0);
        rows << cells;
    }
    // Trims as masterOf gives them: left, right, top, bottom.
    const double t[4] = {s.trims == TrimKind::Ten ? 10.0 : s.trims == TrimKind::Unequal ? 5.0 : 0.0,
                         s.trims == TrimKind::Ten ? 10.0 : s.trims == TrimKind::Unequal ? 12.0 : 0.0,
                         s.trims == TrimKind::Ten ? 10.0 : s.trims == TrimKind::Unequal ? 15.0 : 0.0,
                         s.trims == TrimKind::Ten ? 10.0 : s.trims == TrimKind::Unequal ? 8.0 : 0.0};
    // The same kerf kerfText writes, as a number: 0, the set tenths, or 4.4.
    const double k = !s.kerf ? 0 : s.kerfTenths > 0 ? s.kerfTenths / 10.0 : 4.4;
    // Added rows are named after their position, continuing the generated names. Sizes are rounded
    // to tenths, halves away from zero.
    auto add = [&rows](const Material& m, double l, double w, int q) {
        QStringList cells(32);
        cells[1] = QStringLiteral("P%1").arg(rows.size() + 1);
        cells[2] = QString::number(q);
        cells[4] = QLatin1String(m.name);
        cells[5] = FloatToStrGeneral(RoundHalfAway(l * 10) / 10.0);
        cells[6] = FloatToStrGeneral(RoundHalfAway(w * 10) / 10.0);
        rows << cells;
    };
    for (const Material& m : kMaterials) {
        // The usable board after trims; for example, SPAN19 with trims of 10 gives 2780 x 2050.
        const double length = TextToFloat(QLatin1String(m.length)) - t[0] - t[1];
        const double width = TextToFloat(QLatin1String(m.width)) - t[2] - t[3];
        // Full length, full width, a strip 0,1 mm wider than its part
        // and parts a tenth apart stacked in one strip.
        if (s.fullLength)
            for (const auto& [l, w, q] : {std::tuple{length, 500.0, 3}, std::tuple{450.0, width, 2},
                                          std::tuple{length - 0.1, 298.5, 1}, std::tuple{511.5, 298.5, 1},
                                          std::tuple{511.4, 298.5, 1}, std::tuple{511.5, 298.4, 1}})
                add(m, l, w, q);
        // Strips stacked to a tenth short of the usable width, their kerfs
        // counted: beside a full-length strip, two rows of two parts parted
        // at other places and a part beside them, and a stack of two.
        if (s.sliverAtEdge) {
            const double rest = width - 500 - 3 * k - 0.1; // the two rows above the full-length strip
            const double pair = std::round(length * 0.8);  // each row's two parts and the kerf between
            const double row1 = std::round(rest * 0.55);
            // Example, SPAN19 without trims and kerf 4.4: rest 1556.7, pair 2240, row1 856. This
            // gives two parts 1117.8 x 856, then 784 and 1451.6 long by 696.3, then 555.6 x 1556.7
            // beside the rows, and the stack 1680 x 400 and 1680 x 1661.1.
            for (const auto& [l, w, q] : {std::tuple{length, 500.0, 1}, std::tuple{(pair - k) / 2, row1, 2},
                                          std::tuple{std::round(pair * 0.35), rest - row1 - k, 1},
                                          std::tuple{pair - std::round(pair * 0.35) - k, rest - row1 - k, 1},
                                          std::tuple{length - pair - k, rest, 1},
                                          std::tuple{std::round(length * 0.6), 400.0, 1},
                                          std::tuple{std::round(length * 0.6), width - 400 - 2 * k - 0.1, 1}})
                add(m, l, w, q);
        }
    }
    return rows;
}

QStringList optimiseGenerated(const OrderSetting& s, const QList<QStringList>& rows)
{
    // Runs the engine the setting picks and returns its result lines. The new engine reads a grid
    // filled from the rows at its column constants, which must match the cell positions
    // generatedRows uses. The classic engine runs once per material in kMaterials order, each run
    // with fresh services and constraints, and the lines are concatenated.
    const classic::PlainMasterData md = masterOf(s);
    if (s.newEngine) {
        OrderGrid grid(QStringLiteral("SG_Quorix"), QStringLiteral("Spalte"));
        grid.SetColCount(OrderColumnCount);
        grid.SetRowCount(int(rows.size()) + 1);
        for (int r = 1; r <= rows.size(); ++r)
            for (int c : {ColMenge, ColMaterial, ColLaenge, ColBreite})
                grid.SetCell(c, r, rows[r - 1][c]);
        optneu::NewEngineSettings settings;
        settings.useRemnants = s.remnants;
        settings.seriesParts = s.series;
        if (s.series) {
            // Offcuts below 800 x 500 are no remnants: series parts fill them.
            settings.seriesTable = s.seriesTable.isEmpty() ? kSeriesTable : s.seriesTable;
            // The minimums are in tenths: 800 x 500 mm.
            settings.remnantMinLength = 8000;
            settings.remnantMinWidth = 5000;
        }
        QuietServices services;
        QStringList lines;
        optneu::ResetNewEngine();
        classic::GridRunOrder order(grid);
        optneu::RunNewOptimiser(order, lines, settings, md, services);
        return lines;
    }
    cutsize::PlainOrderRows order;
    for (const QStringList& r : rows)
        order.addRow({{1, r[1]}, {2, r[2]}, {4, r[4]}, {5, r[5]}, {6, r[6]}});
    classic::RunSettings settings;
    settings.manageStock = true;
    settings.useRemnants = s.remnants;
    settings.seriesParts = s.series;
    if (s.series) {
        settings.seriesTable = s.seriesTable.isEmpty() ? kSeriesTable : s.seriesTable;
        settings.remnantMinLength = 8000;
        settings.remnantMinWidth = 5000;
    }
    settings.trackBarPrecision = settings.precisionPosition = 2;
    QStringList lines;
    for (const Material& m : kMaterials) {
        classic::ClassicServices services;
        // The program's constraints place the series parts.
        const std::unique_ptr<classic::ClassicConstraints> constraints = classic::MakeProgramConstraints(settings, order);
        lines << classic::OptimiseOneMaterial(settings, order, md, services, QLatin1String(m.name), constraints.get())
                     .lines;
    }
    return lines;
}

SetOrder sliverAtTheEdge()
{
    // A fixed result with a rest offcut at y 2069.9 of width 0 on a 2070 wide board, together with
    // order rows P1 to P5 whose sizes and quantities match its parts.
    SetOrder o;
    o.result = QStringList{
        QStringLiteral("P|SPAN19|19|2800|2070|4,4|0|F|1|F|2S"),
        QStringLiteral("T||1|P|0||P1|0|0|1|1|2800|500|F|0|F||"),
        QStringLiteral("T||2|P|0||P2|0|504,4|2|1|1117,8|800|F|0|F||"),
        QStringLiteral("T||3|P|0||P3|0|1308,8|1|1|800|756,7|F|0|F||"),
        QStringLiteral("T||5|P|0||P5|804,4|1308,8|1|1|1435,6|756,7|F|0|F||"),
        QStringLiteral("R|Rest|0||0|Rest||0|2069,9|1|1|800|0|F|0|F|"),
        QStringLiteral("R|Rest|0||0|Rest||804,4|2069,9|1|1|1435,6|0|F|0|F|"),
        QStringLiteral("T||4|P|0||P4|2244,4|504,4|1|1|555,6|1565,6|F|0|F||"),
    };
    for (const auto& [quantity, length, width] : {std::tuple{"1", "2800", "500"}, std::tuple{"2", "1117,8", "800"},
                                                  std::tuple{"1", "800", "756,7"}, std::tuple{"1", "555,6", "1565,6"},
                                                  std::tuple{"1", "1435,6", "756,7"}}) {
        QStringList cells(32);
        cells[1] = QStringLiteral("P%1").arg(o.rows.size() + 1);
        cells[2] = QLatin1String(quantity);
        cells[4] = QStringLiteral("SPAN19");
        cells[5] = QLatin1String(length);
        cells[6] = QLatin1String(width);
        o.rows << cells;
    }
    return o;
}

qint64 seriesPieces(const QStringList& result)
{
    // Counts the series pieces of all plans except bar plans.
    qint64 pieces = 0;
    for (const resultline::PlanView& view : resultline::parseResult(result).plans)
        if (!view.header.isBar())
            for (const resultline::BlockRecord& s : view.series)
                pieces += view.piecesOf(s);
    return pieces;
}

int plansWithASliver(const QStringList& result)
{
    // Counts board plans with an offcut at most one tenth thin, as in sliverAtTheEdge.
    int plans = 0;
    for (const resultline::PlanView& view : resultline::parseResult(result).plans)
        plans += !view.header.isBar()
            && std::any_of(view.offcuts.begin(), view.offcuts.end(),
                           [](const resultline::BlockRecord& r) { return std::min(r.length, r.width) <= 1; });
    return plans;
}

int plansEndingATenthShort(const QStringList& result)
{
    // Counts board plans where some part block, stepped by size plus kerf, ends exactly one tenth
    // short of the usable length or width, in tenths. For example, usable width 20700, y 0, ny 1,
    // width 20655 and kerf 44 end at 20699.
    int plans = 0;
    for (const resultline::PlanView& view : resultline::parseResult(result).plans) {
        const resultline::PlanHeader& h = view.header;
        if (h.isBar())
            continue;
        const qint64 usableL = h.length - h.trimLeft() - h.trimRight(), usableW = h.width - h.trimTop() - h.trimBottom();
        plans += std::any_of(view.parts.begin(), view.parts.end(), [&](const resultline::BlockRecord& b) {
            const qint64 a = b.turned ? b.width : b.length, c = b.turned ? b.length : b.width;
            return b.x + b.nx * (a + h.kerf) == usableL - 1 || b.y + b.ny * (c + h.kerf) == usableW - 1;
        });
    }
    return plans;
}

ptx::PtxInput probeInput(const QStringList& result, const QList<QStringList>& rows)
{
    // An export input for probing a result, named PROBE, with both trim pairs taken.
    ptx::PtxInput in;
    in.result = result;
    in.rows = rows;
    in.exportName = QStringLiteral("PROBE");
    in.trimTopBottom = in.trimLeftRight = true;
    return in;
}

} // namespace cutplay
