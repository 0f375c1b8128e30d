// scm group saw programs: letter-coded cut lists written from each plan's
// guillotine cut tree, one program file per plan and the list file naming
// them in cutting order.

#include "export/ScmPrograms.h"

#include "platform/LibText.h"
#include "foundation/Logs.h"

#include <cmath>
#include <optional>

namespace ptx {

namespace {

// Writes a plan's cut lines from its cut tree. Levels are the letters P, Y,
// X, U, V: P pieces run along x over the whole area, each level below splits
// the piece above the other way. Pieces cut alike one after another are one
// line with their count; a line naming a part counts its pieces on the board
// (its count times the counts of the lines above it). A piece that is its
// whole region and is cut further is a marker line ("Y*"), the saw taking
// the region as it is. The saw's left trim comes off first ("RP"); the top
// trim off every P piece that holds a part ("RY"), before its Y pieces. A V
// piece still to be cut apart is cut off whole and gets a recut program.
class ScmWriter {
public:
    ScmWriter(PtxCollection& c, int planIndex) : c_(c), planIndex_(planIndex), plan_(c.plans[planIndex]) {}

    void run()
    {
        const PtxBoard& board = c_.boards[plan_.board];
        const PtxMaterial& m = c_.materials[board.material];
        plan_.scm.clear();
        plan_.scmRecuts.clear();
        LogDebug2(QStringLiteral("Plan"), planIndex_ + 1);
        if (plan_.blocks.isEmpty())
            return;
        kerf_ = m.kerf;
        // The area: the board less the trims the saw takes on the left and
        // at the top; the right and bottom trims stay on the last pieces.
        const cuttree::Layout layout = PlanLayout(c_, planIndex_, board.length - m.trimLeft,
                                                  board.width - m.trimTop, m.kerf, m.trimLeft, m.trimTop);
        const std::optional<cuttree::Tree> tree = cuttree::BuildCutTree(layout, true);
        if (!tree) {
            // No straight cuts free these parts.
            for (const PtxBlock& b : plan_.blocks)
                if (partOf(b.part) >= 0)
                    unwritten(b);
            return;
        }
        write(*tree, plan_.scm, -1, m.trimLeft, m.trimTop);
    }

private:
    static inline const QString Letters = QStringLiteral("PYXUV");

    int partOf(int part) const { return part >= 0 && part < OffcutBlockBase ? part : -1; }

    // The lines of one program from `tree` into `out`; `program`: -1 for the
    // plan's, else the recut's index.
    void write(const cuttree::Tree& tree, QList<ScmLine>& out, int program, double trimLeft, double trimTop)
    {
        const cuttree::Tree* tree0 = tree_;
        QList<ScmLine>* out0 = out_;
        const int program0 = program_;
        const double trim0 = trimTop_;
        tree_ = &tree;
        out_ = &out;
        program_ = program;
        trimTop_ = trimTop;
        if (trimLeft > 0)
            add(QStringLiteral("RP"), trimLeft, 1);
        pieces(tree.root, 0, 1);
        tree_ = tree0;
        out_ = out0;
        program_ = program0;
        trimTop_ = trim0;
    }

    // The part an item yields, -1 for an offcut.
    int partOfItem(int item) const
    {
        const int block = tree_->items[item].block;
        return block >= OffcutBlockBase || tree_->items[item].offcut ? -1 : partOf(plan_.blocks[block].part);
    }

    void add(const QString& code, double dimension, int count, int part = -1, int pieces = 0)
    {
        ScmLine l;
        l.code = code;
        l.dimension = dimension;
        l.count = count;
        l.part = part;
        l.pieces = pieces;
        *out_ << l;
        LogDebug4(QStringLiteral("Schnitt ="), out_->size(), code + QLatin1Char(' ') + QString::number(dimension),
                  part);
    }

    // A piece of the given letter: its line, or a marker when it is its
    // whole region and is cut further.
    void pieceLine(const QString& letter, double size, int count, bool whole)
    {
        if (whole)
            add(letter + QLatin1Char('*'), 0, 0);
        else
            add(letter, size, count);
    }

    // The pieces of node n at `level`; `times`: the pieces of n on the board.
    void pieces(const cuttree::Node& n, int level, int times)
    {
        const QString letter = Letters.mid(level, 1);
        auto key = [this](int item) { return tree_->items[item].offcut ? -2 : partOfItem(item); };
        for (qsizetype i = 0; i < n.children.size();) {
            const cuttree::Node& piece = n.children[i];
            int count = 1;
            while (i + count < n.children.size() && cuttree::SameCuts(piece, n.children[i + count], *tree_, key))
                ++count;
            const double size = piece.size(n.alongX);
            const int part = piece.item >= 0 ? partOfItem(piece.item) : -1;
            const bool whole = n.children.size() == 1 && std::abs(size - n.size(n.alongX)) <= 0.05;
            if (level == 0 && trimTop_ > 0 && (part >= 0 || !piece.leaf())) {
                // A P piece with parts: its top trim comes off before them.
                pieceLine(letter, size, count, whole);
                add(QStringLiteral("RY"), trimTop_, 1);
                if (piece.leaf())
                    add(Letters.mid(1, 1), piece.r.h, 1, part, count * times);
                else
                    pieces(piece, level + 1, count * times);
            } else if (piece.leaf()) {
                add(letter, size, count, part, part >= 0 ? count * times : 0);
            } else if (level + 1 == Letters.size()) {
                add(letter, size, count);
                recut(piece, count * times);
            } else {
                pieceLine(letter, size, count, whole);
                pieces(piece, level + 1, count * times);
            }
            i += count;
        }
    }

    // The piece, cut off by the line just written, becomes a recut program:
    // a board of its size holding the pieces that lie on it.
    void recut(const cuttree::Node& piece, int count)
    {
        cuttree::Layout layout;
        layout.length = piece.r.w;
        layout.width = piece.r.h;
        layout.kerf = kerf_;
        for (const cuttree::Item& item : tree_->items)
            if (item.r.x >= piece.r.x - 0.05 && item.r.y >= piece.r.y - 0.05
                && item.r.x + item.r.w <= piece.r.x + piece.r.w + 0.05
                && item.r.y + item.r.h <= piece.r.y + piece.r.h + 0.05) {
                cuttree::Item moved = item;
                moved.r.x -= piece.r.x;
                moved.r.y -= piece.r.y;
                layout.items << moved;
            }
        ScmRecut r;
        r.length = piece.r.w;
        r.width = piece.r.h;
        r.count = count;
        r.parent = program_;
        r.line = int(out_->size()) - 1;
        const int index = int(plan_.scmRecuts.size());
        plan_.scmRecuts << r;
        // A piece of a guillotine tree has a tree of its own.
        const std::optional<cuttree::Tree> tree = cuttree::BuildCutTree(layout, true);
        if (!tree)
            return;
        QList<ScmLine> lines;
        write(*tree, lines, index, 0, 0);
        plan_.scmRecuts[index].lines = lines;
    }

    void unwritten(const PtxBlock& b)
    {
        const QString text = QStringLiteral("Plan %1, Zeile %2").arg(planIndex_ + 1).arg(b.row);
        if (!c_.unwrittenBlocks.contains(text))
            c_.unwrittenBlocks << text;
    }

    PtxCollection& c_;
    int planIndex_;
    PtxPlan& plan_;
    const cuttree::Tree* tree_ = nullptr;
    QList<ScmLine>* out_ = nullptr;
    int program_ = -1;
    double trimTop_ = 0, kerf_ = 0;
};

QString f6(double v)
{
    return QString::asprintf("%0.6f", v);
}

} // namespace

void BuildScmCutLists(PtxCollection& c)
{
    for (int i = 0; i < c.plans.size(); ++i)
        if (c.plans[i].board >= 0)
            ScmWriter(c, i).run();
}

QStringList ScmProgramLines(const PtxCollection& c, int planIndex, const PtxInput& in, int recut)
{
    const PtxPlan& plan = c.plans[planIndex];
    const PtxBoard& board = c.boards[plan.board];
    const PtxMaterial& m = c.materials[board.material];
    const double thickness = m.thickness == 0 ? 19 : m.thickness;
    // A recut program's board is its piece.
    const ScmRecut* piece = recut >= 0 && recut < plan.scmRecuts.size() ? &plan.scmRecuts[recut] : nullptr;
    const double length = piece ? piece->length : board.length, width = piece ? piece->width : board.width;
    const QList<ScmLine>& lines = piece ? piece->lines : plan.scm;
    QStringList out;
    out << QStringLiteral("[Intestazione]");
    // Names are joined, not substituted: a "%2" in a material name stays as typed.
    out << QStringLiteral("Descrizione=") + m.name + QStringLiteral("  ") + QString::number(RoundHalfAway(length))
               + QStringLiteral(" X ") + QString::number(RoundHalfAway(width)) + QStringLiteral(" X ")
               + QString::number(RoundHalfAway(thickness));
    out << QStringLiteral("Lunghezza=") + f6(length);
    out << QStringLiteral("Larghezza=") + f6(width);
    out << QStringLiteral("Spessore=") + f6(thickness);
    out << QStringLiteral("AltPacco=") + f6(std::max(thickness, double(in.stackingHeight)));
    out << QString();
    out << QStringLiteral("[Righe]");
    out << QStringLiteral("NumeroRighe=") + QString::number(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const ScmLine& l = lines[i];
        out << QStringLiteral("%1=%2,%3,%4,0.000000,0.000000,0.000000,0.000000")
                   .arg(i + 1)
                   .arg(l.code, f6(l.dimension))
                   .arg(l.count);
    }
    // The parts in the order of their first cut line, with their pieces summed.
    QList<int> parts;
    QList<int> pieces;
    for (const ScmLine& l : lines) {
        if (l.part < 0)
            continue;
        const qsizetype at = parts.indexOf(l.part);
        if (at < 0) {
            parts << l.part;
            pieces << l.pieces;
        } else {
            pieces[at] += l.pieces;
        }
    }
    out << QString();
    out << QStringLiteral("[Dati]");
    out << QStringLiteral("NumeroDati=") + QString::number(parts.size());
    for (int i = 0; i < parts.size(); ++i) {
        const int row = c.parts[parts[i]].row;
        const QString n = QString::number(parts[i] + 1), q = QString::number(pieces[i]);
        const QStringList fields{QString(),
                                 QString(),
                                 q,
                                 QString(),
                                 QString(),
                                 n,
                                 in.cell(row, 1),
                                 QString::asprintf("%0.1f", TextToFloat(in.cell(row, 5))),
                                 QString::asprintf("%0.1f", TextToFloat(in.cell(row, 6))),
                                 q,
                                 in.cell(row, 4),
                                 in.cell(row, 3),
                                 in.cell(row, 9),
                                 in.cell(row, 8),
                                 in.cell(row, 10),
                                 in.cell(row, 7)};
        out << n + QLatin1Char('=') + fields.join(QLatin1Char(',')) + QLatin1Char(',');
    }
    out << QString();
    out << QStringLiteral("[Riferimenti]");
    for (int i = 0; i < lines.size(); ++i) {
        const ScmLine& l = lines[i];
        out << QString::number(i + 1) + QLatin1Char('=') +
                   (l.part >= 0 ? QStringLiteral("(%1)").arg(l.part + 1) : QString());
    }
    return out;
}

QList<ScmListEntry> ScmListEntries(const PtxCollection& c, const QString& name)
{
    QList<ScmListEntry> entries;
    for (int i = 0; i < c.plans.size(); ++i) {
        const PtxPlan& p = c.plans[i];
        if (p.board < 0 || p.scm.isEmpty())
            continue;
        for (int r = -1; r < p.scmRecuts.size(); ++r) {
            ScmListEntry e;
            e.plan = i;
            e.recut = r;
            e.fileName = name + QLatin1Char('.') + QString::asprintf("%03d", int(entries.size()) + 1);
            e.material = c.boards[p.board].material;
            e.materialName = c.materials[e.material].name;
            // A recut program runs once for every piece of it on the plan's boards.
            e.count = p.count;
            for (int k = r; k >= 0; k = p.scmRecuts[k].parent)
                e.count *= p.scmRecuts[k].count;
            e.flag = !entries.isEmpty() && entries.last().material == e.material ? QLatin1Char('0') : QLatin1Char('1');
            entries << e;
        }
    }
    return entries;
}

QStringList ScmListLines(const QList<ScmListEntry>& entries, const QString& listFileName)
{
    QStringList out{QStringLiteral("[Intestazione]"), QStringLiteral("Descrizione=QUORIX ") + listFileName, QString(),
                    QStringLiteral("[Righe]"), QStringLiteral("NumeroRighe=") + QString::number(entries.size())};
    for (int i = 0; i < entries.size(); ++i)
        out << QString::number(i + 1) + QLatin1Char('=') + entries[i].fileName + QLatin1Char(',')
                + QString::number(entries[i].count) + QLatin1Char(',') + entries[i].flag;
    return out;
}

} // namespace ptx
