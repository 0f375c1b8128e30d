/*
 * Writes CPOUT saw files from the optimisation result. runExport reads the plan and block lines
 * into one TMaterialdaten per material key, with its board sizes, parts and plates, and writes the
 * gathered materials, one file each, whenever the boards reach the plan limit and at the end.
 * CpoutFileText builds each plate's cut list, first by the CutTree derivation checked by
 * plateFaults, else from the guillotine tree of cutsFromTree, then emits the header, INV, ORD,
 * PRT, PAT and CUT records. RunCpoutExport plays the whole run once without writing and refuses it
 * when a plan does not come apart; WriteCpoutFiles fills the input from the order and commits the
 * files as one set.
 */
#include "export/CpoutWriter.h"

#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "workspace/SettingsFiles.h"
#include "export/ExportFiles.h"
#include "export/CutTree.h"
#include "export/Services.h"
#include "platform/Clock.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "workspace/ResultLine.h"
#include "workspace/Sliver.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace cpout {

namespace {

Fix fromTenths(qint64 tenths)
{
    // A tenth of a millimetre is 1000 units, e.g. 28000 tenths (2800 mm) give 28,000,000.
    return tenths * 1000;
}

Fix roundDiv(__int128 a, __int128 b)
{
    // Rounds half away from zero on 128 bits, so the product of two fixed-point values cannot
    // overflow: 7/2 gives 4, -7/2 gives -4; a zero divisor gives 0.
    if (b == 0)
        return 0;
    const bool negative = (a < 0) != (b < 0);
    if (a < 0)
        a = -a;
    if (b < 0)
        b = -b;
    const __int128 q = (a + b / 2) / b;
    return Fix(negative ? -q : q);
}

Fix mul(Fix a, Fix b)
{
    // The product is scaled back by One, rounded as in roundDiv.
    return roundDiv(__int128(a) * b, One);
}

Fix divide(Fix a, Fix b)
{
    // Scaled up by One before dividing, so the quotient keeps its fraction digits.
    return roundDiv(__int128(a) * One, b);
}

struct Region {
    Fix x = 0, y = 0, w = 0, h = 0;
};

constexpr Fix Tol01 = 1000;    // 0.1 mm
constexpr Fix Tol0001 = 1;     // 0.0001 mm
// Start value of the corner search, beyond any plate.
constexpr Fix Far = 999999 * One;

// Builds the cut list of one plate.
class CutTree {
public:
    // Derives a plate's levelled cut list from its blocks: each region is split by a strip cut c1
    // and a cross cut c2 one level deeper, then its two remainders are cut the same way.
    // lastCutLevel is shared by reference with the caller and carried from plate to plate; recut
    // collects the plates for regions whose cuts reach level 99.
    CutTree(TMaterialdaten& m, int plateIndex, int& lastCutLevel, QList<TPlatte>& recut,
            const std::function<void(const QString&)>& notice)
        : m_(m), plateIndex_(plateIndex), last_(lastCutLevel), recut_(recut), notice_(notice)
    {
    }

    void build()
    {
        TPlatte& p = plate();
        // The list is rebuilt from nothing; a plate without blocks keeps it empty.
        p.cuts.clear();
        if (p.blocks.isEmpty())
            return;
        const Region whole{0, 0, p.length, p.width};
        // The letter follows the block the cuts start from: the levels below count from it.
        TCpoutBlock& lead = p.blocks[std::max(0, cornerBlock(p.blocks, whole))];
        // A block as long as the plate has nothing to cut along x first: its
        // first cut runs across the width (level 1 of an 'L' plate), or the
        // levels would start below 1.
        if (lead.strip && std::abs(ex(lead) - p.length) < 1)
            lead.strip = 0;
        // An 'S' plate starts the recursion at level 1 with orientation 0, an 'L' plate at level 0
        // with orientation 1; addCut writes an 'S' plate's levels one lower.
        if (lead.strip) {
            p.letter = 'S';
            cutRegion(whole, true, 1, 0);
        } else {
            p.letter = 'L';
            cutRegion(whole, true, 0, 1);
        }
    }

private:
    TPlatte& plate() { return m_.plates[plateIndex_]; }
    bool sPlate() { return plate().letter == 'S'; }
    // A block's extent: its pieces plus the kerfs between them, e.g. 3 pieces of 500 with kerf 4
    // give 1508.
    Fix ex(const TCpoutBlock& b) const { return b.nx * b.length + (b.nx - 1) * m_.kerf; }
    Fix ey(const TCpoutBlock& b) const { return b.ny * b.width + (b.ny - 1) * m_.kerf; }

    void addCut(TCpoutCut c)
    {
        // last_ keeps the level before the shift; cutsFromTree matches this by adding 1 on 'S'
        // plates.
        last_ = c.level;
        if (sPlate())
            c.level -= 1;
        plate().cuts.append(c);
    }

    int findBlock(const Region& r) { return cornerBlock(plate().blocks, r); }

    // The block the cuts of region r start from: the one nearest its corner.
    static int cornerBlock(const QList<TCpoutBlock>& blocks, const Region& r)
    {
        // Takes blocks whose corner lies in r, with 0.1 mm to spare at the near edges and at least
        // 0.1 mm inside the far ones. A block is taken when its x or its y beats the minimum so
        // far: blocks at (0, 500) then (300, 0) end with the second. -1 when no block lies in r.
        Fix mx = Far, my = Far;
        int found = -1;
        for (int i = 0; i < blocks.size(); ++i) {
            const TCpoutBlock& b = blocks[i];
            if (b.x > r.x - Tol01 && b.x < r.x + r.w - Tol01 && b.y > r.y - Tol01 && b.y < r.y + r.h - Tol01) {
                if (b.x < mx || b.y < my) {
                    found = i;
                    mx = std::min(mx, b.x);
                    my = std::min(my, b.y);
                }
            }
        }
        return found;
    }

    int nextLevel(int level, bool even, const Region& r)
    {
        // Raises level to the wanted parity: 3 asked even gives 4, 2 asked odd gives 3. Only 0
        // asked even stays 0; then a cut across the whole region goes in at level 1 and 2 is
        // returned.
        int l = level;
        if (even && l % 2 != 0)
            ++l;
        else if (!even && l % 2 == 0)
            ++l;
        if (l == 0) {
            addCut(TCpoutCut{1, 0, r.h, r.w, -1, 0});
            return 2;
        }
        return l;
    }

    // Kind 'S' moves the band along x, kind 'W' along y. True when free;
    // p is the probe position.
    bool probe(Region band, char kind, Fix& p)
    {
        // A block crossing the band moves the band to that block's far edge and the scan restarts
        // (i = -1), so blocks the moved band now crosses are found too; p only grows, which ends
        // the loop, and ends at the furthest far edge of that chain.
        p = 0;
        bool free = true;
        const QList<TCpoutBlock>& blocks = plate().blocks;
        for (int i = 0; i < blocks.size(); ++i) {
            const TCpoutBlock& b = blocks[i];
            const Fix bx2 = b.x + ex(b), by2 = b.y + ey(b);
            if (b.x < band.x + band.w && bx2 > band.x && b.y < band.y + band.h && by2 > band.y) {
                free = false;
                const Fix far = kind == 'S' ? bx2 : by2;
                if (p < far) {
                    p = far;
                    if (kind == 'S')
                        band.x = p;
                    else
                        band.y = p;
                    i = -1;
                }
            }
        }
        return free;
    }

    void splitOff(Region& r, Fix p, int o, int level, Region& rest)
    {
        // Along x for o 1, along y otherwise: rest starts one kerf beyond p, r ends at p (kept
        // whole when p is 0), and a cut of r's remaining size goes in at level.
        if (o == 1) {
            rest = Region{p + m_.kerf, r.y, r.x + r.w - (p + m_.kerf), r.h};
            if (p > 0)
                r.w = p - r.x;
            addCut(TCpoutCut{level, 0, r.w, r.h, -1, 1});
        } else {
            rest = Region{r.x, p + m_.kerf, r.w, r.y + r.h - (p + m_.kerf)};
            if (p > 0)
                r.h = p - r.y;
            addCut(TCpoutCut{level, 0, r.h, r.w, -1, 0});
        }
    }

    bool checkLevel(const TCpoutCut& c, const Region& rg)
    {
        // Levels below 99 pass, above 99 fail. At exactly 99 the region moves to a new recut
        // plate: the blocks inside it are copied with positions relative to the region, a part
        // "NACHSCHNEIDEN" of the region's size stands for it, and the plate's last cut, when it
        // names no part, names that new part by its 1-based index. The result is false either way,
        // so the caller cuts no further in this region.
        const int a = c.level - (sPlate() ? 1 : 0);
        if (a < 99)
            return true;
        if (a > 99)
            return false;
        TPlatte copy = plate();
        copy.length = rg.w;
        copy.width = rg.h;
        copy.cuts.clear();
        copy.blocks.clear();
        QStringList rows;
        for (const TCpoutBlock& b : plate().blocks) {
            const Fix rx = b.x - rg.x, ry = b.y - rg.y;
            if (rx > -Tol0001 && ry > -Tol0001 && rx < rg.w - Tol0001 && ry < rg.h - Tol0001) {
                TCpoutBlock nb = b;
                nb.x = rx;
                nb.y = ry;
                copy.blocks.append(nb);
                // The grid rows of the blocks moved, joined by '/', become the recut part's
                // identifier.
                rows << QString::number(m_.parts.value(b.part).row);
            }
        }
        if (copy.blocks.isEmpty()) {
            if (notice_)
                notice_(QStringLiteral("Fehler: Platte für Nachschnitt nicht gefunden. (Schnittplan") +
                        QString::number(plateIndex_ + 1));
            return false;
        }
        const int lead = cornerBlock(copy.blocks, Region{0, 0, copy.length, copy.width});
        copy.blocks[lead >= 0 ? lead : 0].strip = c.orientation;
        recut_.append(copy);
        TTeil part;
        part.row = 0;
        part.quantity = part.quantity2 = 1;
        part.length = rg.w;
        part.width = rg.h;
        part.description = QStringLiteral("NACHSCHNEIDEN");
        part.identifier = rows.join(QLatin1Char('/'));
        part.reference = QStringLiteral("#0");
        m_.parts.append(part);
        if (!plate().cuts.isEmpty() && plate().cuts.last().part == 0)
            plate().cuts.last().part = int(m_.parts.size());
        return false;
    }

    bool checkCrossLevel(const TCpoutCut& c1, const TCpoutCut& c2, const Region& r)
    {
        // c2 is only checked at the limit; its region is then narrowed to the piece c1 cut: its
        // height on an 'S' plate, its width otherwise.
        if (c2.level - (sPlate() ? 1 : 0) < 99)
            return true;
        Region n = r;
        if (c1.position > 0) {
            if (sPlate())
                n.h = c1.position;
            else
                n.w = c1.position;
        }
        return checkLevel(c2, n);
    }

    void addGridCuts(const TCpoutCut& c2, const TCpoutBlock& b, bool vertical)
    {
        // A grid block gets one strip cut per row (vertical) or column, the first keeping c2's
        // position with its leading gap, the later ones the piece size. With more than one piece
        // across, the strip cut names no part and each piece follows as its own cut one level
        // deeper: a vertical 2 × 3 block gives three cuts, each followed by two.
        const int n = b.part + 1;
        const int repeats = vertical ? b.ny : b.nx, inner = vertical ? b.nx : b.ny;
        for (int i = 0; i < repeats; ++i) {
            TCpoutCut c = c2;
            if (i > 0) // a gap before the block goes with the first cut only
                c.position = vertical ? b.width : b.length;
            if (inner > 1)
                c.part = 0;
            addCut(c);
            if (inner > 1)
                for (int j = 0; j < inner; ++j) {
                    if (vertical)
                        addCut(TCpoutCut{c2.level + 1, n, b.length, b.width, c2.block, c2.orientation});
                    else
                        addCut(TCpoutCut{c2.level + 1, n, b.width, b.length, c2.block, c2.orientation});
                }
        }
    }

    void cutRegion(Region r, bool first, int level, int o)
    {
        // An empty region, or one without a block in it, gets no cut.
        if (r.w <= 0 || r.h <= 0)
            return;
        const int bi = findBlock(r);
        if (bi < 0)
            return;
        const int n = plate().blocks[bi].part + 1;
        // A copy, since checkLevel can append to m_.parts while part is still read below.
        const TTeil part = m_.parts.value(n - 1);
        const Fix bex = ex(plate().blocks[bi]), bey = ey(plate().blocks[bi]);

        bool split = false;
        Region rest;
        // Below the plate level, a block whose strip direction differs from the region's
        // orientation is tested: when a kerf band right after the block is free of other blocks,
        // the block's direction flips; when a block is in the way, the region is split at the
        // probe position first and the rest is cut at the end.
        if (!first && plate().blocks[bi].strip != o) {
            TCpoutBlock& b = plate().blocks[bi];
            Fix p = 0;
            if (b.strip == 1) {
                if (b.length < r.w - Tol0001) {
                    const Region band{r.x, b.y + bey, r.w, m_.kerf};
                    if (probe(band, 'W', p))
                        b.strip = 0;
                    else {
                        splitOff(r, p, o, level, rest);
                        split = true;
                    }
                } else {
                    // A block filling the region's width flips without a band test; the other
                    // branch does the same for the height.
                    b.strip = 0;
                }
            } else {
                if (b.width < r.h - Tol0001) {
                    const Region band{b.x + bex, r.y, m_.kerf, r.h};
                    if (probe(band, 'S', p))
                        plate().blocks[bi].strip = 1;
                    else {
                        splitOff(r, p, o, level, rest);
                        split = true;
                    }
                } else {
                    b.strip = 1;
                }
            }
        }
        const TCpoutBlock b = plate().blocks[bi];
        const bool single = b.nx == 1 && b.ny == 1;
        const Fix k = m_.kerf;
        // A block that does not start at the region's corner: the waste before
        // it is cut off first (a gap not wider than the kerf goes with the cut),
        // so no position leaves out the block's offset.
        const Fix offX = std::max<Fix>(0, b.x - r.x), offY = std::max<Fix>(0, b.y - r.y);
        // E.g. kerf 4: an offset of 10 gets its own waste cut of 6, so the waste piece and its
        // kerf reach the block; an offset of 3 is returned and added to the next cut's size, which
        // then names no part.
        auto leadingWaste = [&](int lvl, Fix offset, Fix length, quint8 orientation) -> Fix {
            if (offset <= 0)
                return 0;
            if (offset > k) {
                addCut(TCpoutCut{lvl, 0, offset - k, length, -1, orientation});
                return 0;
            }
            return offset;
        };
        TCpoutCut c1, c2;
        Region A, Bb;
        int oA, oB;
        if (b.strip == 1) {
            // A block spanning the region's width in a region of orientation 0 needs no strip cut:
            // c1 only carries the level and is not written.
            if (std::abs(bex - r.w) < 1 && o == 0) {
                c1 = TCpoutCut{nextLevel(level, false, r) - 1, 0, 0, 0, bi, 1};
            } else {
                c1 = TCpoutCut{0, 0, bex, r.h, bi, 1};
                c1.level = nextLevel(level, true, r);
                // A single piece filling the region's height is freed by c1 itself, so c1 names
                // its part.
                if (std::abs(b.width - r.h) < 1 && single && c1.level > 0)
                    c1.part = n;
                // plateFaults accepts a cut at most one level below the last one; without this
                // full-region cut c1 would follow two levels deeper.
                if (o == 1 && last_ == c1.level - 2)
                    addCut(TCpoutCut{c1.level - 1, 0, r.h, r.w, -1, 0});
                if (const Fix extra = leadingWaste(c1.level, offX, r.h, 1); extra > 0) {
                    c1.position += extra;
                    c1.part = 0;
                }
                // At the level limit the region has gone to a recut plate, or could not: nothing
                // more is cut here.
                if (!checkLevel(c1, r))
                    return;
                addCut(c1);
            }
            // The cross cut sizes the piece by the block's width and takes its length from the
            // part record; it is only made when the region still holds that width after the
            // offset.
            c2 = TCpoutCut{c1.level + 1, n, b.width, part.length, bi, 0};
            if (r.h - offY >= b.width) {
                c2.position += leadingWaste(c2.level, offY, bex, 0);
                if (single) {
                    // Skipped where c1 already named the piece and the region is exactly its
                    // height.
                    if (!(r.h == b.width && c1.part != 0 && c2.level > 1) && checkCrossLevel(c1, c2, r))
                        addCut(c2);
                } else {
                    addGridCuts(c2, b, true);
                }
            }
            // A: the rest of the strip beyond the block, cut at c2's level with orientation 0; Bb:
            // the region beyond the strip, cut at c1's level with orientation 1.
            A = Region{r.x, b.y + bey + k, b.x + bex - r.x, r.y + r.h - (b.y + bey + k)};
            oA = 0;
            Bb = Region{b.x + bex + k, r.y, r.x + r.w - (b.x + bex + k), r.h};
            oB = 1;
        } else {
            // The mirror of the branch above with the axes exchanged: the strip runs along y and
            // the cross cut sizes by the block's length.
            if (std::abs(bey - r.h) < 1 && o == 1) {
                c1 = TCpoutCut{nextLevel(level, true, r) - 1, 0, 0, 0, bi, 0};
            } else {
                c1 = TCpoutCut{0, 0, bey, r.w, bi, 0};
                c1.level = nextLevel(level, false, r);
                if (std::abs(b.length - r.w) < 1 && single && c1.level > 1)
                    c1.part = n;
                if (const Fix extra = leadingWaste(c1.level, offY, r.w, 0); extra > 0) {
                    c1.position += extra;
                    c1.part = 0;
                }
                if (!checkLevel(c1, r))
                    return;
                addCut(c1);
            }
            c2 = TCpoutCut{c1.level + 1, n, b.length, part.width, bi, 1};
            if (r.w - offX >= b.length) {
                c2.position += leadingWaste(c2.level, offX, bey, 1);
                if (single) {
                    if (!(r.w == b.length && c1.part != 0 && c2.level > 2) && checkCrossLevel(c1, c2, r))
                        addCut(c2);
                } else {
                    addGridCuts(c2, b, false);
                }
            }
            A = Region{b.x + bex + k, r.y, r.x + r.w - (b.x + bex + k), b.y + bey - r.y};
            oA = 1;
            Bb = Region{r.x, b.y + bey + k, r.w, r.y + r.h - (b.y + bey + k)};
            oB = 0;
        }
        cutRegion(A, false, c2.level, oA);
        cutRegion(Bb, false, c1.level, oB);
        if (split && rest.w > 0 && rest.h > 0 && findBlock(rest) >= 0) {
            // The cut that frees the rest sits two levels above c2 for orientation 0, one above c1
            // otherwise.
            TCpoutCut c3 = o == 0 ? TCpoutCut{c2.level - 2, 0, rest.h, rest.w, -1, 0}
                                  : TCpoutCut{c1.level - 1, 0, rest.w, rest.h, -1, 1};
            addCut(c3);
            // The remainder is what c3 cuts off: its cuts run across c3.
            cutRegion(rest, false, c3.level + 1, 1 - o);
        }
    }

    TMaterialdaten& m_;
    int plateIndex_;
    int& last_;
    QList<TPlatte>& recut_;
    std::function<void(const QString&)> notice_;
};

// Plays a plate's cut list as the saw runs it and names what goes wrong: a
// cut (with its kerf) through a piece placed on the plate, a cut asking for
// more than the piece it splits, a part named where no such part lies, a
// part freed twice or never. A cut of level n + 1 splits the last piece
// taken at level n; every cut takes its size from the near edge of what is
// left, then the kerf.
QStringList plateFaults(const TMaterialdaten& m, const TPlatte& p)
{
    // One piece per placed piece of every block; offcut pieces need not come free. partOnPlate
    // marks the 1-based parts that have a block on this plate.
    struct Piece {
        Region r;
        int part = 0; // 1-based
        bool mustFree = true;
        int freed = 0;
    };
    QList<Piece> pieces;
    QList<bool> partOnPlate(m.parts.size() + 1, false);
    for (const TCpoutBlock& b : p.blocks) {
        const bool offcut = m.parts.value(b.part).remnant != 0;
        if (b.part + 1 < partOnPlate.size())
            partOnPlate[b.part + 1] = true;
        for (int i = 0; i < b.nx; ++i)
            for (int j = 0; j < b.ny; ++j)
                pieces.append(Piece{Region{b.x + i * (b.length + m.kerf), b.y + j * (b.width + m.kerf), b.length, b.width},
                                    b.part + 1, !offcut, 0});
    }
    QStringList faults;
    auto mm = [](Fix v) { return QString::number(double(v) / One, 'f', 1); };
    auto fault = [&](int cut, const QString& text) {
        faults << (cut >= 0 ? QStringLiteral("Schnitt %1: ").arg(cut + 1) : QString()) + text;
    };
    // children[k + 1]: the cuts that split the pieces of cut k; children[0]: those of the plate.
    QList<QList<int>> children(p.cuts.size() + 1);
    // Each cut hangs below the latest cut one level up, a level 1 cut below the plate. E.g. levels
    // 1, 2, 2, 1, 2: cuts 2 and 3 split cut 1, cut 5 splits cut 4. A level of 0, or one more than
    // one deeper than the path, is named and left out of the tree.
    QList<int> path; // path[n]: the last cut of level n + 1 so far
    for (int k = 0; k < p.cuts.size(); ++k) {
        const int level = p.cuts[k].level;
        if (level < 1 || level > path.size() + 1) {
            fault(k, QStringLiteral("kein Stück der Ebene %1 zu schneiden").arg(level - 1));
            continue;
        }
        path.resize(level - 1);
        children[path.isEmpty() ? 0 : path.last() + 1].append(k);
        path.append(k);
    }
    constexpr Fix Touch = 10; // 0.001 mm
    constexpr Fix Ask = 500;  // 0.05 mm
    std::function<void(Region, const QList<int>&)> playList = [&](Region region, const QList<int>& cuts) {
        for (const int k : cuts) {
            const TCpoutCut& c = p.cuts[k];
            // The axis flips per level: on an 'S' plate odd levels cut along x, on an 'L' plate
            // even ones.
            const bool alongX = (p.letter == 'S') == (c.level % 2 == 1);
            const Fix start = alongX ? region.x : region.y;
            const Fix extent = alongX ? region.w : region.h;
            const Fix size = c.position;
            // A named cut stops the rest of this region's list, since the sizes after it no longer
            // line up.
            if (size <= Touch) {
                fault(k, QStringLiteral("Maß %1 ist kein Stück").arg(mm(size)));
                return;
            }
            // Up to 0.05 mm more than what is left is still accepted.
            if (size > extent + Ask) {
                fault(k, QStringLiteral("verlangt %1, es bleiben %2").arg(mm(size), mm(extent)));
                return;
            }
            // The kerf cannot pass the far edge: extent 1000, size 998 and kerf 4 give a band of
            // 2.
            const Fix kerf = std::min(m.kerf, std::max<Fix>(0, extent - size));
            const Region band = alongX ? Region{start + size, region.y, kerf, region.h}
                                       : Region{region.x, start + size, region.w, kerf};
            for (const Piece& q : pieces)
                if (q.r.x < band.x + band.w - Touch && q.r.x + q.r.w > band.x + Touch && q.r.y < band.y + band.h - Touch
                    && q.r.y + q.r.h > band.y + Touch) {
                    fault(k, QStringLiteral("schneidet durch Teil %1").arg(m.parts.value(q.part - 1).row));
                    // Only the first piece the band crosses is named.
                    break;
                }
            Region piece = region;
            if (alongX) {
                piece.w = size;
                region.x = start + size + kerf;
                region.w = std::max<Fix>(0, extent - size - kerf);
            } else {
                piece.h = size;
                region.y = start + size + kerf;
                region.h = std::max<Fix>(0, extent - size - kerf);
            }
            // A recut part not placed on this plate: every piece inside the cut piece counts as
            // freed, since it comes out on the recut plate.
            if (c.part != 0 && m.parts.value(c.part - 1).description == QLatin1String("NACHSCHNEIDEN")
                && !(c.part < partOnPlate.size() && partOnPlate[c.part])) {
                // A piece left to a recut plate: its parts come out there.
                for (Piece& q : pieces)
                    if (q.r.x >= piece.x - Tol01 && q.r.y >= piece.y - Tol01 && q.r.x + q.r.w <= piece.x + piece.w + Tol01
                        && q.r.y + q.r.h <= piece.y + piece.h + Tol01)
                        q.freed = std::max(q.freed, 1);
            } else if (c.part != 0 && c.part < partOnPlate.size() && partOnPlate[c.part]) {
                bool found = false;
                for (Piece& q : pieces) {
                    // A named part must lie at the piece's position with its size, within 0.1 mm;
                    // a wrong part, a second freeing and no match are each named.
                    if (std::abs(q.r.x - piece.x) > Tol01 || std::abs(q.r.y - piece.y) > Tol01
                        || std::abs(q.r.w - piece.w) > Tol01 || std::abs(q.r.h - piece.h) > Tol01)
                        continue;
                    found = true;
                    if (q.part != c.part)
                        fault(k, QStringLiteral("das Stück von Teil %1 kommt als Teil %2")
                                     .arg(m.parts.value(q.part - 1).row)
                                     .arg(m.parts.value(c.part - 1).row));
                    else if (q.freed++ > 0)
                        fault(k, QStringLiteral("Teil %1 kommt zweimal").arg(m.parts.value(q.part - 1).row));
                    break;
                }
                if (!found)
                    fault(k, QStringLiteral("Teil %1 liegt nicht an dieser Stelle").arg(m.parts.value(c.part - 1).row));
            }
            // The piece just cut is played with its own child cuts, then the loop goes on in what
            // is left of the region.
            playList(piece, children[k + 1]);
        }
    };
    playList(Region{0, 0, p.length, p.width}, children[0]);
    // Offcut pieces are exempt; every other piece must have come free once.
    for (const Piece& q : pieces)
        if (q.mustFree && q.freed == 0)
            fault(-1, QStringLiteral("Teil %1 bei %2/%3 wird nicht frei")
                          .arg(m.parts.value(q.part - 1).row)
                          .arg(mm(q.r.x), mm(q.r.y)));
    return faults;
}

// Writes a plate's cut list from its guillotine cut tree (export/CutTree):
// level 1 cuts the plate, every deeper level splits the piece the level above
// took, the axis flipping per level as the letter says. Each piece is one
// record of its size; a piece that is a placed piece names its part; waste
// pieces between parts are cut off as pieces without a part. Levels stay
// within the two digits of the record: a plate needing more gets no tree.
// False when no tree frees the plate's pieces.
bool cutsFromTree(TMaterialdaten& m, TPlatte& p, int& lastCutLevel)
{
    // The tree works in millimetres as double; each placed piece becomes an item carrying its
    // block index and offcut flag.
    auto mm = [](Fix v) { return double(v) / One; };
    cuttree::Layout layout;
    layout.length = mm(p.length);
    layout.width = mm(p.width);
    layout.kerf = mm(m.kerf);
    for (int bi = 0; bi < p.blocks.size(); ++bi) {
        const TCpoutBlock& b = p.blocks[bi];
        const bool offcut = m.parts.value(b.part).remnant != 0;
        for (int i = 0; i < b.nx; ++i)
            for (int j = 0; j < b.ny; ++j)
                layout.items.append(cuttree::Item{cuttree::Rect{mm(b.x + i * (b.length + m.kerf)),
                                                                mm(b.y + j * (b.width + m.kerf)), mm(b.length),
                                                                mm(b.width)},
                                                  bi, offcut});
    }
    // The plate's own letter first, then the other.
    for (const char letter : {p.letter, p.letter == 'S' ? 'L' : 'S'}) {
        const std::optional<cuttree::Tree> tree = cuttree::BuildCutTree(layout, letter == 'S', 99);
        // A letter whose tree cannot be built is passed over.
        if (!tree)
            continue;
        QList<TCpoutCut> cuts;
        // Each child of a node becomes one cut at `level`: its position the child's size along the
        // node's axis, its length the node's extent across. The child's own cuts follow at once,
        // one level deeper, which is the parent order plateFaults reads.
        std::function<void(const cuttree::Node&, int)> pieces = [&](const cuttree::Node& n, int level) {
            for (const cuttree::Node& piece : n.children) {
                TCpoutCut c;
                c.level = level;
                c.position = std::llround(piece.size(n.alongX) * One);
                c.length = std::llround((n.alongX ? n.r.h : n.r.w) * One);
                c.orientation = n.alongX ? 1 : 0;
                // A child that is an item names its block's part (1-based); a waste piece names
                // none.
                if (piece.item >= 0)
                    c.part = p.blocks[tree->items[piece.item].block].part + 1;
                cuts.append(c);
                pieces(piece, level + 1);
            }
        };
        pieces(tree->root, 1);
        const char before = p.letter;
        const QList<TCpoutCut> old = p.cuts;
        p.letter = letter;
        p.cuts = cuts;
        // The tree's list is kept only when plateFaults finds nothing; otherwise letter and cuts
        // are put back and the other letter is tried.
        if (plateFaults(m, p).isEmpty()) {
            if (!cuts.isEmpty())
                lastCutLevel = cuts.last().level + (letter == 'S' ? 1 : 0);
            return true;
        }
        p.letter = before;
        p.cuts = old;
    }
    return false;
}

// Builds a plate's cut list; where the blocks' own derivation does not free
// every part cleanly, the list comes from the plate's cut tree instead. A
// recut plate's own recuts are never written (`recutsWritten` false): such a
// list does not free its parts either.
void buildCuts(TMaterialdaten& m, int plateIndex, int& lastCutLevel, QList<TPlatte>& recut, bool recutsWritten,
               const std::function<void(const QString&)>& notice)
{
    // The part count before the derivation, so the recut parts it appends can be dropped again.
    const qsizetype parts = m.parts.size();
    CutTree(m, plateIndex, lastCutLevel, recut, notice).build();
    // The derivation stands when it frees everything and its recut plates are either to be written
    // or absent.
    if ((recutsWritten || recut.isEmpty()) && plateFaults(m, m.plates[plateIndex]).isEmpty())
        return;
    TPlatte& p = m.plates[plateIndex];
    const QList<TCpoutCut> cuts = p.cuts;
    const QList<TTeil> partsWithRecuts = m.parts;
    const QList<TPlatte> recutPlates = recut;
    // The tree's cuts take the plate whole: no recut plate, no recut part.
    m.parts.resize(parts);
    recut.clear();
    if (cutsFromTree(m, p, lastCutLevel))
        return;
    // Neither frees the plate: the derivation's list stays, to be named.
    p.cuts = cuts;
    m.parts = partsWithRecuts;
    recut = recutPlates;
}

int findOrAddBoardSize(TMaterialdaten& m, Fix length, Fix width, Fix left, Fix right, Fix top, Fix bottom,
                       const QString& remnant, int count)
{
    for (int i = 0; i < m.sizes.size(); ++i) {
        TPlattengroesse& s = m.sizes[i];
        // The same size, trims and remnant number add to the count of the entry found.
        if (s.first == length && s.second == width && s.trimA == left && s.trimB == right && s.trimD == top &&
            s.trimC == bottom && s.remnantNumber == remnant) {
            s.count += count;
            return i;
        }
    }
    TPlattengroesse s;
    s.count = count;
    s.remnantNumber = remnant;
    // A new size is stored long side first; a board wider than long is marked rotated and its
    // trims turn with it, e.g. 2070 × 2800 is stored as 2800 × 2070 with the top trim in trimA.
    if (width > length) {
        s.first = width;
        s.second = length;
        s.rotated = 1;
        s.trimA = top;
        s.trimB = bottom;
        s.trimC = right;
        s.trimD = left;
    } else {
        s.first = length;
        s.second = width;
        s.trimA = left;
        s.trimB = right;
        s.trimC = bottom;
        s.trimD = top;
    }
    m.sizes.append(s);
    return int(m.sizes.size() - 1);
}

QString cell(const CpoutInput& in, int row, int col)
{
    // Rows beyond the input, or columns beyond a row, read as empty text.
    if (row < 0 || row >= in.rows.size())
        return QString();
    return in.rows[row].value(col);
}

// The part of the series pieces of an S line's size: one per size and
// material, its quantity the pieces of all such lines over their plans'
// boards ("Serienteil", no row of the order).
int findOrAddSeriesPart(TMaterialdaten& m, const resultline::BlockRecord& r, int planCount)
{
    const Fix length = fromTenths(r.length), width = fromTenths(r.width);
    // E.g. a 2 × 3 block on a plan of 4 boards adds 24 pieces.
    const int pieces = r.nx * r.ny * planCount;
    for (int i = 0; i < m.parts.size(); ++i)
        if (m.parts[i].series && m.parts[i].length == length && m.parts[i].width == width) {
            m.parts[i].quantity += pieces;
            m.parts[i].quantity2 = m.parts[i].quantity;
            return i;
        }
    TTeil p;
    p.row = 0;
    p.quantity = p.quantity2 = pieces;
    p.length = length;
    p.width = width;
    p.description = QStringLiteral("Serienteil");
    p.series = 1;
    m.parts.append(p);
    return int(m.parts.size() - 1);
}

int findOrAddPart(TMaterialdaten& m, const CpoutInput& in, const resultline::BlockRecord& r, bool offcut, int number)
{
    // An order part is made once per grid row; its quantity is the row's column 2, not the pieces
    // placed on the plates.
    if (!offcut) {
        const int row = resultline::parseCount(r.field3, 0);
        for (int i = 0; i < m.parts.size(); ++i)
            if (!m.parts[i].remnant && !m.parts[i].series && m.parts[i].row == row)
                return i;
        TTeil p;
        p.row = row;
        p.quantity = p.quantity2 = TextToInt(cell(in, row, 2));
        // Column 3 or "Teil <row>", with column 23 appended after "; "; columns 7 to 10 give the
        // edges, and column 22 the reference, else "#<row>".
        QString description = cell(in, row, 3);
        if (description.isEmpty())
            description = QStringLiteral("Teil ") + QString::number(row);
        if (!cell(in, row, 23).isEmpty())
            description += QStringLiteral("; ") + cell(in, row, 23);
        p.description = description;
        p.identifier = cell(in, row, 1);
        p.edgeLeft = cell(in, row, 8);
        p.edgeRight = cell(in, row, 10);
        p.edgeFront = cell(in, row, 7);
        p.edgeBack = cell(in, row, 9);
        p.length = fromTenths(r.length);
        p.width = fromTenths(r.width);
        p.reference = cell(in, row, 22).isEmpty() ? QStringLiteral("#") + QString::number(row) : cell(in, row, 22);
        m.parts.append(p);
        return int(m.parts.size() - 1);
    }
    // Every offcut block gets its own part, named "R" and its remnant number, with the block's
    // pieces as quantity.
    TTeil p;
    p.row = number;
    p.quantity = p.quantity2 = r.nx * r.ny;
    p.length = fromTenths(r.length);
    p.width = fromTenths(r.width);
    p.description = QStringLiteral("R") + QString::number(number);
    p.identifier = QStringLiteral("REST");
    p.remnant = 1;
    m.parts.append(p);
    return int(m.parts.size() - 1);
}

void sortParts(TMaterialdaten& m)
{
    // Keys are length and width right-aligned in six characters plus the index, so their text
    // order is the size order while sizes have at most four whole digits: " 500.0x 300.0=2" sorts
    // before "1200.0x 400.0=0". Only the blocks' part indexes are remapped, so this must run
    // before any cut list is built.
    const QChar dec = CurrentNumberFormat().DecimalSeparator;
    QList<QPair<QString, int>> keys;
    for (int i = 0; i < m.parts.size(); ++i) {
        QString k = QString::asprintf("%6.1fx%6.1f=%d", double(m.parts[i].length) / One, double(m.parts[i].width) / One, i);
        k.replace(QLatin1Char('.'), dec);
        keys.append({k, i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    QList<TTeil> sorted;
    QVector<int> newIndex(m.parts.size());
    for (int i = 0; i < keys.size(); ++i) {
        sorted.append(m.parts[keys[i].second]);
        newIndex[keys[i].second] = i;
    }
    m.parts = sorted;
    for (TPlatte& p : m.plates)
        for (TCpoutBlock& b : p.blocks)
            b.part = newIndex.value(b.part, b.part);
}

} // namespace

// ---- formatters -------------------------------------------------------------

QString CpoutInt(qint64 v, int width)
{
    // Padded with spaces; a longer number is not cut.
    return QString::number(v).rightJustified(width, QLatin1Char(' '));
}

QString CpoutZero(qint64 v, int width)
{
    // E.g. -5 at width 3 gives "-005".
    const QString digits = QString::number(v < 0 ? -v : v).rightJustified(width, QLatin1Char('0'));
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

QString CpoutText(const QString& s, int width)
{
    QString t = s;
    // Commas separate the record's fields, so a comma left in the text would start a new field;
    // the text is then cut or padded to exactly width.
    t.replace(QLatin1Char(','), QLatin1Char(' '));
    return t.left(width).leftJustified(width, QLatin1Char(' '));
}

QString CpoutNumber(const char* format, Fix v)
{
    return QString::asprintf(format, double(v) / One);
}

QString CpoutDim(Fix v)
{
    // E.g. 2800 mm gives "  2800.00".
    return QStringLiteral("  ") + CpoutNumber("%7.2f", v);
}

// ---- one file -----------------------------------------------------------------

QString CpoutFileText(TMaterialdaten& m, const QString& fileName, const CpoutInput& in, int& lastCutLevel,
                      const std::function<void(const QString&)>& notice, QStringList* unfreed)
{
    QStringList out;
    // Each record is its name and fields joined by commas; the lines are joined by CRLF at the
    // end.
    auto rec = [&out](const QString& name, const QStringList& fields) {
        out << name + QLatin1Char(',') + fields.join(QLatin1Char(','));
    };
    const int height = std::clamp(in.cuttingHeight, 0, 65535);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Up to three characters after the last dot, e.g. "007" from "CPOUT.007".
    const QString number = dot >= 0 ? fileName.mid(dot + 1, 3) : QString();

    rec("HDR1", {number, CpoutText(FileNameNoExt(in.orderFile), 50)});
    rec("HDR2", {CpoutText(in.now.date().toString(QStringLiteral("dd.MM.yyyy")), 12),
                 CpoutText(in.now.time().toString(QStringLiteral("HH:mm:ss")), 8)});
    rec("HDR3", {CpoutZero(0, 6), CpoutText("5.00", 4), CpoutText("CP30", 4), CpoutText("BOTH", 4)});
    rec("CTL1", {CpoutText("M", 1), CpoutText("M", 1), CpoutText(m.grain == QLatin1String("T") ? "N" : "Y", 1),
                 CpoutText("   1", 4), CpoutText("0", 1)});
    rec("CTL2", {CpoutDim(m.kerf), CpoutDim(m.kerf), CpoutDim(20000 * One), CpoutDim(0), CpoutDim(0), CpoutDim(0)});
    rec("CTL3", {CpoutDim(m.kerf)});
    rec("THK1", {CpoutDim(m.thickness), CpoutDim(m.thickness)});
    rec("STA1", {CpoutInt(0, 6), CpoutInt(0, 6), CpoutInt(0, 6)});
    rec("STA2", {CpoutNumber("%11.3f", 0), CpoutNumber("%11.3f", 0), CpoutNumber("%11.3f", 0)});

    // Before any cut list, as sortParts remaps only the blocks.
    sortParts(m);
    for (int i = 0; i < m.plates.size(); ++i) {
        QList<TPlatte> recut;
        // Recut plates go in right after their source plate, with i moved past them so the outer
        // loop does not build them again; their own recuts are dropped. Their board sizes, with no
        // trims, are added before the INV records below are written.
        buildCuts(m, i, lastCutLevel, recut, true, notice);
        for (TPlatte r : recut) {
            r.size = findOrAddBoardSize(m, r.length, r.width, 0, 0, 0, 0, QString(), r.count);
            m.plates.insert(++i, r);
            QList<TPlatte> ignored; // recut plates of a recut plate are not inserted
            buildCuts(m, i, lastCutLevel, ignored, false, notice);
        }
    }
    if (unfreed)
        for (const TPlatte& p : m.plates) {
            const QString name = QStringLiteral("Schnittplan %1 (%2)").arg(p.plan).arg(m.key);
            // Each plan and material is named once, however many of its plates are named.
            if (!unfreed->contains(name) && !plateFaults(m, p).isEmpty())
                unfreed->append(name);
        }

    for (const TPlattengroesse& s : m.sizes) {
        // INV1 gives the short side before the long one and the trims in the order A, D, B, C.
        out << QStringLiteral("INV1,*****,") + QStringList{CpoutInt(s.count, 5), CpoutNumber("%8.4f", m.rate),
                                                            CpoutDim(s.second), CpoutDim(s.first), CpoutDim(s.trimA),
                                                            CpoutDim(s.trimD), CpoutDim(s.trimB), CpoutDim(s.trimC)}
                                                   .join(QLatin1Char(','));
        rec("INV2", {CpoutText(m.key, 24), CpoutNumber("%14.4f", 0), CpoutNumber("%14.4f", 0), CpoutNumber("%14.4f", 0)});
        rec("INV3", {CpoutText(QString(), 16), CpoutText(QString(), 16), CpoutInt(0, 1)});
    }

    m.orders.clear();
    for (int i = 0; i < m.parts.size(); ++i) {
        TTeil& p = m.parts[i];
        // One order per part; the part keeps its order's index for the PRT and CUT records.
        m.orders.append(TCpoutOrder{p.length, p.width, p.quantity, p.quantity, 1, i});
        p.order = int(m.orders.size() - 1);
    }
    for (const TCpoutOrder& o : m.orders) {
        rec("ORD1", {CpoutInt(o.quantity, 5), CpoutInt(o.quantity, 5), CpoutDim(o.width), CpoutDim(o.length),
                     CpoutText(" ", 1), CpoutText(" ", 1)});
        // The rate times the part's area in m² (mm² divided by 1,000,000).
        rec("ORD2", {CpoutNumber("%8.3f", divide(mul(mul(m.rate, o.length), o.width), 1000000 * One)),
                     CpoutText(QString(), 24), CpoutText(QString(), 16)});
        rec("ORD3", {CpoutInt(1, 2), CpoutInt(o.part + 1, 2)});
    }

    for (const TTeil& p : m.parts) {
        // Offcut parts print no reference.
        const QString reference = p.remnant ? QString() : p.reference;
        rec("PRT1", {CpoutInt(p.quantity, 5), CpoutInt(p.order, 2), CpoutDim(p.width), CpoutDim(p.length),
                     CpoutInt(0, 2), CpoutText(p.description, 24), CpoutText(p.identifier, 16),
                     CpoutText(reference, 16), CpoutText(QString(), 16)});
        rec("PRT2", {CpoutText(p.description, 24), CpoutText(p.identifier, 16), CpoutText(reference, 16),
                     CpoutText(QString::number(p.row), 16)});
        auto flag = [](const QString& e) { return e.isEmpty() ? QLatin1Char('0') : QLatin1Char('1'); };
        // One flag per edge in the order left, back, right, front: '1' where an edge text is set.
        const QString flags = QString(flag(p.edgeLeft)) + flag(p.edgeBack) + flag(p.edgeRight) + flag(p.edgeFront);
        const QString e8 = CpoutText(QString(), 8);
        rec("PRT3", {CpoutText(flags, 4), e8, CpoutText(p.edgeLeft, 16), e8, e8, CpoutText(p.edgeBack, 16), e8, e8,
                     CpoutText(p.edgeRight, 16), e8, e8, CpoutText(p.edgeFront, 16), e8});
        out << QStringLiteral("PRT4,                ,*********,*********,*********,                        ,                    ");
        out << QStringLiteral("PRT5,H,") + QStringList{CpoutText(" ", 1), CpoutInt(0, 5), CpoutInt(0, 5)}.join(QLatin1Char(','));
    }

    for (const TPlatte& p : m.plates) {
        const TPlattengroesse size = m.sizes.value(p.size);
        char letter = p.letter;
        // A plate of a rotated size writes the other letter, unless it has no blocks.
        if (!p.blocks.isEmpty() && size.rotated)
            letter = letter == 'L' ? 'S' : 'L';
        int perCycle = 1;
        // Boards per cycle: the cutting height over the thickness, kept between 1 and the plate's
        // count; e.g. height 60 and thickness 19 give 3, so 7 boards take 3 cycles.
        if (height > 0 && m.thickness > 0) {
            perCycle = int((qint64(height) * One) / m.thickness);
            perCycle = std::max(1, std::min(perCycle, p.count));
        }
        const int cycles = (p.count + perCycle - 1) / perCycle;
        out << QStringLiteral("PAT1,") + QStringList{CpoutZero(p.size + 1, 2), QString(QLatin1Char(letter)),
                                                     CpoutInt(p.count, 5), CpoutInt(cycles, 5)}
                                             .join(QLatin1Char(','));
        const Fix board = mul(p.length, p.width);
        Fix used = 0;
        for (const TCpoutBlock& b : p.blocks)
            used += mul(mul(b.length, b.width), qint64(b.nx) * b.ny * One);
        const Fix usedM2 = divide(used, 1000000 * One);
        // Use in percent, used area in m², and the rate times board area over used area; all zero
        // where nothing is placed.
        if (used > 0 && board > 0)
            rec("PAT2", {CpoutNumber("%7.3f", mul(divide(used, board), 100 * One)), CpoutNumber("%14.4f", usedM2),
                         CpoutNumber("%14.4f", usedM2), CpoutNumber("%14.4f", 0),
                         CpoutNumber("%12.3f", divide(mul(m.rate, board), used))});
        else
            rec("PAT2", {CpoutNumber("%7.3f", 0), CpoutNumber("%14.4f", 0), CpoutNumber("%14.4f", 0),
                         CpoutNumber("%14.4f", 0), CpoutNumber("%12.3f", 0)});
        int l1 = 0, run2 = 0, run3 = 0, max2 = 0, max3 = 0;
        Fix len1 = 0, len2 = 0, len3 = 0;
        // Level 1 cuts are counted and their lengths summed; the level 2 and level 3 cuts between
        // two level 1 cuts form runs, of which the longest count. A cut whose block starts at y 0
        // (level 1) or x 0 (level 2) adds one more cut and a length taken from the block.
        for (const TCpoutCut& c : p.cuts) {
            const TCpoutBlock* b = c.block >= 0 && c.block < p.blocks.size() ? &p.blocks[c.block] : nullptr;
            if (c.level == 1) {
                ++l1;
                len1 += c.length;
                max2 = std::max(max2, run2);
                max3 = std::max(max3, run3);
                run2 = run3 = 0;
                if (b && b->y == 0) {
                    ++l1;
                    len1 += b->strip ? b->length : b->stripSize;
                }
            } else if (c.level == 2) {
                ++run2;
                len2 += c.length;
                if (b && b->x == 0) {
                    ++run2;
                    len2 += b->strip ? b->stripSize : b->width;
                }
            } else {
                ++run3;
                len3 += c.length;
            }
        }
        max2 = std::max(max2, run2);
        max3 = std::max(max3, run3);
        rec("PAT3", {CpoutInt(l1, 5), CpoutInt(max2, 5), CpoutInt(max3, 5), CpoutInt(max2, 5)});
        // Lengths in metres (mm divided by 1000).
        rec("PAT4", {CpoutNumber("%11.3f", divide(len1, 1000 * One)), CpoutNumber("%11.3f", divide(len2, 1000 * One)),
                     CpoutNumber("%11.3f", divide(len3, 1000 * One))});
        out << QStringLiteral("PAT5,     0,     0,       0.000,       0.000");
        out << QStringLiteral("BCUT");
        for (const TCpoutCut& c : p.cuts) {
            // The order number is the 1-based order of the named part, 0 for a cut without a part.
            const int order = c.part == 0 ? 0 : m.parts.value(c.part - 1).order + 1;
            rec("CUT1", {CpoutZero(c.level, 2), CpoutDim(c.position), c.part != 0 ? QStringLiteral("1") : QStringLiteral("0"),
                         CpoutZero(order, 3)});
        }
    }
    out << QStringLiteral("END");
    return out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// ---- the run --------------------------------------------------------------------

namespace {

// The run; with `unfreed` the plans that do not come apart cleanly are
// gathered there as well.
CpoutRunResult runExport(const CpoutInput& in, CpoutSink& sink, QStringList* unfreed)
{
    CpoutRunResult result;
    // An empty result writes nothing and only marks notOptimised.
    if (in.result.isEmpty()) {
        result.notOptimised = true;
        return result;
    }
    QList<TMaterialdaten> collection;
    int counter = 1;
    int lastCutLevel = 0;
    auto notice = [&sink](const QString& text) { sink.notice(text, 0); };

    // Writes each gathered material as one file, numbered from counter, and empties the
    // collection; a missing name or a failed write stops the run. createdFiles holds the first
    // full name, then ';' and the last three characters of each further one.
    auto writeAll = [&]() -> bool {
        for (TMaterialdaten& m : collection) {
            const std::optional<QString> name = sink.nextFileName(counter);
            if (!name) {
                result.stopped = true;
                return false;
            }
            if (result.createdFiles.isEmpty())
                result.createdFiles = *name;
            else
                result.createdFiles += QLatin1Char(';') + name->right(3);
            const QString text = CpoutFileText(m, *name, in, lastCutLevel, notice, unfreed);
            if (!sink.writeFile(*name, text)) {
                result.stopped = true;
                return false;
            }
            result.written << *name;
            result.messages += *name + QStringLiteral(" wurde erzeugt.\r\n");
            ++counter;
        }
        collection.clear();
        return true;
    };

    // Remnant numbers of the plans that cut a remnant.
    QStringList remnantNumbers;
    // Remnant numbers of the plans cut from a remnant: an R block is kept only when one of these
    // equals its number, compared as numbers where both read as such ("12" matches "12.0"), else
    // as trimmed text.
    const resultline::ParsedResult parsed = resultline::parseResult(in.result);
    for (const resultline::PlanView& v : parsed.plans)
        if (v.header.remnant)
            remnantNumbers << v.header.remnantId;
    auto remnantUsed = [&](const QString& number) {
        bool ok = false;
        const double n = number.trimmed().toDouble(&ok);
        for (const QString& r : remnantNumbers) {
            bool rok = false;
            const double rn = r.trimmed().toDouble(&rok);
            if (ok && rok ? n == rn : r.trimmed() == number.trimmed())
                return true;
        }
        return false;
    };

    std::optional<TPlatte> current;
    int materialIndex = -1;
    bool barPlan = false;
    int boards = 0;
    int planNumber = 0;
    for (const QString& line : in.result) {
        const QChar kind = line.isEmpty() ? QChar() : line[0];
        if (kind == QLatin1Char('P')) {
            // A P line closes the plate before it. The limit is checked before the new plan
            // counts, so a batch can pass it by its last plan's boards: limit 10 and plans of 6
            // and 6 are written at the third P line.
            if (current && materialIndex >= 0)
                collection[materialIndex].plates.append(*current);
            current.reset();
            if (boards >= in.planLimit) {
                if (!writeAll())
                    return result;
                materialIndex = -1;
                boards = 0;
            }
            const auto h = resultline::parsePlanLine(line);
            if (!h)
                continue;
            ++planNumber;
            boards += h->count;
            // Bar plans (width at most one tenth) still get a plate of width 0, but their block
            // lines are passed over.
            barPlan = h->width <= 1;
            const Fix width = h->isBar() ? 0 : fromTenths(h->width);
            materialIndex = -1;
            for (int i = 0; i < collection.size(); ++i)
                if (collection[i].key == h->material)
                    materialIndex = i;
            if (materialIndex < 0) {
                TMaterialdaten m;
                m.key = h->material;
                collection.append(m);
                materialIndex = int(collection.size() - 1);
            }
            TMaterialdaten& m = collection[materialIndex];
            // Thickness, kerf and grain of a material are those of its last plan read so far.
            m.thickness = Fix(h->thickness) * One;
            m.kerf = fromTenths(h->kerf);
            m.grain = h->turnable ? QStringLiteral("T") : QStringLiteral("F");
            TPlatte p;
            p.length = fromTenths(h->length);
            p.width = width;
            p.count = h->count;
            p.size = findOrAddBoardSize(m, p.length, p.width, fromTenths(h->trimLeft()), fromTenths(h->trimRight()),
                                        fromTenths(h->trimTop()), fromTenths(h->trimBottom()),
                                        h->remnant ? h->remnantId : QString(), h->count);
            p.plan = planNumber;
            current = p;
            // A kerf of 0.01 mm or less stops the run before its files are written, with a
            // 20-second notice; showMessages false makes the caller discard the set.
            if (m.kerf <= 100) { // 0.01 mm
                sink.notice(QStringLiteral("Bei ") + m.key + QStringLiteral(" ist keine Schnittstärke eingetragen!"), 20);
                result.stopped = true;
                result.showMessages = false;
                return result;
            }
            continue;
        }
        // Blocks count only under a board plan that has been read.
        if (!current || barPlan || materialIndex < 0)
            continue;
        if (kind != QLatin1Char('T') && kind != QLatin1Char('S') && kind != QLatin1Char('R'))
            continue;
        const auto r = resultline::parseBlockLine(line);
        if (!r)
            continue;
        TMaterialdaten& m = collection[materialIndex];
        TCpoutBlock b;
        b.x = fromTenths(r->x);
        b.y = fromTenths(r->y);
        b.nx = r->nx;
        b.ny = r->ny;
        if (kind == QLatin1Char('R')) {
            if (!remnantUsed(r->field3))
                continue;
            b.length = fromTenths(r->length);
            b.width = fromTenths(r->width);
            b.part = findOrAddPart(m, in, *r, true, resultline::parseCount(r->field3, 0));
        } else {
            // A series region thinner than a tenth holds no piece.
            if (kind == QLatin1Char('S') && resultline::IsSliver(r->length, r->width, false))
                continue;
            // A turned block's sizes are exchanged, so length and width are as placed.
            b.length = fromTenths(r->turned ? r->width : r->length);
            b.width = fromTenths(r->turned ? r->length : r->width);
            b.stripSize = fromTenths(r->stripSize);
            b.strip = r->stripAlongY ? 1 : 0;
            b.part = kind == QLatin1Char('S') ? findOrAddSeriesPart(m, *r, current->count)
                                              : findOrAddPart(m, in, *r, false, 0);
        }
        current->blocks.append(b);
    }
    if (current && materialIndex >= 0)
        collection[materialIndex].plates.append(*current);
    // The return value is not needed: a failure has already set stopped.
    writeAll();
    return result;
}

// Writes nothing: the files are only made, to look at their cut lists.
class DryRun : public CpoutSink {
public:
    std::optional<QString> nextFileName(int counter) override
    {
        // Names as in a fresh folder; every write succeeds and notices are swallowed, so only the
        // real run shows them.
        return QStringLiteral("CPOUT.%1").arg(counter, 3, 10, QLatin1Char('0'));
    }
    bool writeFile(const QString&, const QString&) override { return true; }
    void notice(const QString&, int) override {}
};

} // namespace

CpoutRunResult RunCpoutExport(const CpoutInput& in, CpoutSink& sink)
{
    // A cut list that does not free every part spoils boards at the saw: such
    // a layout is never written, not even the files before it.
    QStringList unfreed;
    DryRun dry;
    // Each run builds its own collection and levels from in, so the dry run leaves nothing for the
    // real one.
    runExport(in, dry, &unfreed);
    if (!unfreed.isEmpty()) {
        CpoutRunResult result;
        sink.notice(QStringLiteral("Keine CPOUT-Dateien geschrieben: diese Schnittpläne lassen sich mit den Schnitten "
                                   "der Schnittliste nicht sauber in ihre Teile zerlegen: ")
                        + unfreed.join(QStringLiteral(", ")),
                    0);
        result.stopped = true;
        result.showMessages = false;
        return result;
    }
    return runExport(in, sink, nullptr);
}

} // namespace cpout

// ---- the command ------------------------------------------------------------------

namespace {

// "<folder>\CPOUT.nnn"
QString cpoutName(const QString& folder, int number)
{
    return JoinPath(folder, QStringLiteral("CPOUT.") + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')));
}

// Writes a run's files as one set: they replace the files of the last run
// only once every one is written (see atomicfile::FileSet).
class DiskSink : public cpout::CpoutSink {
public:
    // fixedFolder: a configured folder, where old files stay and new ones take free numbers.
    DiskSink(const QString& folder, bool fixedFolder) : folder_(folder), fixedFolder_(fixedFolder) {}

    std::optional<QString> nextFileName(int counter) override
    {
        // In the default folder the names follow the counter; the caller retires the files that
        // were there before.
        if (!fixedFolder_)
            return cpoutName(folder_, counter);
        // The first number from 1 to 999 neither on disk nor already in this set.
        for (int n = 1; n <= 999; ++n) {
            const QString name = cpoutName(folder_, n);
            if (!QFileInfo::exists(ToDiskPath(name)) && !set_.targets().contains(ToDiskPath(name)))
                return name;
        }
        notice(QStringLiteral("Fehler: Es ist keine CPOUT-Dateinummer mehr verfügbar\r\nBitte wenden Sie sich an ihren Systemverwalter"), 0);
        return std::nullopt;
    }

    bool writeFile(const QString& name, const QString& text) override
    {
        // The text goes into the set in the ANSI codepage.
        return set_.add(ToDiskPath(name), codepage::toAnsi(text)).ok;
    }

    void notice(const QString& text, int seconds) override
    {
        // Timed notices show a dialog and count as a reported failure, except when unattended; all
        // others are reported as export errors.
        if (seconds > 0 && !Unattended()) {
            ++ReportedExportFailures();
            TimedMessageDlg(WithOlderSawFiles(text), platform::Icon::Error, {platform::Button::Ok}, seconds);
        }
        else
            ReportExportError(text);
    }

    atomicfile::FileSet& files() { return set_; }

private:
    QString folder_;
    bool fixedFolder_;
    atomicfile::FileSet set_{filehandle::Kind::Output};
};

} // namespace

void WriteCpoutFiles(const QString& targetFile, const QString& orderFile, bool quiet)
{
    // An empty setting resolves to the home folder: test the setting itself.
    const QString cpoutSetting = settings::text(QStringLiteral("CPOUT_Pfad"));
    // The configured folder with its macros resolved; without one, the target file's path without
    // its extension.
    const QString cpoutFolder = cpoutSetting.isEmpty() ? QString() : ResolvePathMacros(cpoutSetting);
    const QString folder = ExportPathInHome(cpoutFolder.isEmpty() ? StripExtension(targetFile) : cpoutFolder);
    const SawExportFiles older([folder] { return FilesMatching(ToDiskPath(folder), QStringLiteral("CPOUT\\.[0-9]{3}")); });
    if (Order().OptimisationResult.isEmpty()) {
        ReportExportRefused(QStringLiteral("Auftrag noch nicht optimiert"));
        return;
    }
    // Only a configured folder is checked against the setting's rules; the default folder is made
    // when missing.
    if (!cpoutFolder.isEmpty()) {
        if (const QString refused = settings::folderRefusal(QStringLiteral("CPOUT_Pfad"), ToDiskPath(folder));
            !refused.isEmpty()) {
            ReportExportError(refused);
            return;
        }
    }
    if (cpoutFolder.isEmpty()) {
        QString reason;
        if (!MakeExportFolder(folder, &reason)) {
            ReportExportError(QStringLiteral("Der Ordner ") + QDir::toNativeSeparators(ToDiskPath(folder))
                              + QStringLiteral(" für die CPOUT-Dateien des Auftrags kann nicht angelegt werden: ")
                              + reason);
            return;
        }
    }
    // Cleared before the run, so a failed run leaves no names from an earlier one.
    CreatedCpoutFiles().clear();
    // The free numbers are those of a folder whose sets are whole.
    atomicfile::finishInterruptedSets(ToDiskPath(folder));

    cpout::CpoutInput in;
    in.result = Order().OptimisationResult;
    const OrderGrid& grid = Order().SG_Quorix;
    // Every grid row from 0 with columns 0 to 23, so a block's row number indexes in.rows
    // directly.
    for (int r = 0; r < grid.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c <= 23; ++c)
            cells << grid.Cell(c, r);
        in.rows.append(cells);
    }
    in.orderFile = orderFile;
    in.cuttingHeight = TextToInt(settings::text(QStringLiteral("TE_Schnitthoehe")));
    in.planLimit = MainSettings().Schnittplaene;
    in.now = wallclock::Now();

    DiskSink sink(folder, !cpoutFolder.isEmpty());
    const cpout::CpoutRunResult result = cpout::RunCpoutExport(in, sink);
    // A stopped run (no kerf, a file not written) replaces nothing; without
    // a free number the files written so far are kept beside the others.
    // In the default folder the new files replace the old ones numbered
    // from 1 up to the first that is missing.
    if (cpoutFolder.isEmpty())
        for (int n = 1; n <= 999 && QFileInfo::exists(ToDiskPath(cpoutName(folder, n))); ++n)
            sink.files().retire(ToDiskPath(cpoutName(folder, n)));
    // Runs refused before writing (no kerf, unfreed plans) have showMessages false and leave the
    // files as they were.
    if (!result.showMessages) {
        sink.files().discard();
        return;
    }
    if (!CommitExportFiles(sink.files()))
        return;
    // The created names are recorded only after the commit succeeds.
    CreatedCpoutFiles() = result.createdFiles;
    if (!quiet && result.showMessages && !result.messages.isEmpty())
        platform::showMessage(result.messages);
}
