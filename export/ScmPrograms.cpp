// scm group saw programs: letter-coded cut lists written from each plan's
// guillotine cut tree, one program file per plan and the list file naming
// them in cutting order.

#include "export/ScmPrograms.h"

#include "export/Recuts.h"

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
// piece still to be cut apart is cut off whole and left for a recut program.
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
        // The area: the board less the trims the saw takes on the left and
        // at the top; the right and bottom trims stay on the last pieces.
        const cuttree::Layout layout = PlanLayout(c_, planIndex_, board.length - m.trimLeft,
                                                  board.width - m.trimTop, m.kerf, m.trimLeft, m.trimTop);
        // The programs by the number they are cut under: the plan's is 0.
        QList<QList<ScmLine>> written;
        const std::optional<QList<cuttree::RecutProgram>> programs = cuttree::PlanRecuts(
            layout, 1, [this](const cuttree::Item& item) { return keyOf(item); },
            [&](const cuttree::Layout& l, int number) -> std::optional<QList<cuttree::LeftPiece>> {
                const std::optional<cuttree::Tree> tree = cuttree::BuildCutTree(l, true);
                if (!tree)
                    return std::nullopt;
                QList<ScmLine> lines;
                QList<cuttree::LeftPiece> left;
                write(*tree, lines, left, number == 0 ? m.trimLeft : 0, number == 0 ? m.trimTop : 0, l.kerf);
                written.resize(std::max(written.size(), qsizetype(number) + 1));
                written[number] = lines;
                return left;
            });
        if (!programs) {
            // No straight cuts free these parts.
            for (const PtxBlock& b : plan_.blocks)
                if (partOf(b.part) >= 0)
                    unwritten(b);
            return;
        }
        plan_.scm = written[0];
        for (qsizetype i = 1; i < programs->size(); ++i) {
            const cuttree::RecutProgram& p = (*programs)[i];
            ScmRecut r;
            r.length = p.layout.length;
            r.width = p.layout.width;
            r.count = int(p.runs);
            r.lines = written[p.number];
            for (const cuttree::RecutSource& s : p.sources)
                r.sources << ScmRecutSource{s.program - 1, s.record, s.pieces};
            plan_.scmRecuts << r;
        }
        // The lines that cut the pieces off name their program.
        for (int i = 0; i < plan_.scmRecuts.size(); ++i)
            for (const ScmRecutSource& s : plan_.scmRecuts[i].sources)
                (s.program < 0 ? plan_.scm : plan_.scmRecuts[s.program].lines)[s.line].recut = i;
    }

private:
    static inline const QString Letters = QStringLiteral("PYXUV");

    int partOf(int part) const { return part >= 0 && part < OffcutBlockBase ? part : -1; }

    // Pieces are alike when they yield the same parts; offcuts are alike.
    int keyOf(const cuttree::Item& item) const
    {
        return item.offcut || item.block >= OffcutBlockBase ? -2 : partOf(plan_.blocks[item.block].part);
    }

    // The lines of one program from `tree` into `out`, the pieces left for
    // recut into `left`.
    void write(const cuttree::Tree& tree, QList<ScmLine>& out, QList<cuttree::LeftPiece>& left, double trimLeft,
               double trimTop, double kerf)
    {
        tree_ = &tree;
        out_ = &out;
        left_ = &left;
        trimTop_ = trimTop;
        kerf_ = kerf;
        if (trimLeft > 0)
            add(QStringLiteral("RP"), trimLeft, 1);
        pieces(tree.root, 0, 1);
        tree_ = nullptr;
        out_ = nullptr;
        left_ = nullptr;
    }

    // The part an item yields, -1 for an offcut.
    int partOfItem(int item) const
    {
        const int key = keyOf(tree_->items[item]);
        return key < 0 ? -1 : key;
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
        auto key = [this](int item) { return keyOf(tree_->items[item]); };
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
                // Cut off whole, this line's pieces go to a recut program.
                add(letter, size, count);
                *left_ << cuttree::LeftPiece{cuttree::PieceLayout(piece, *tree_, kerf_), int(out_->size()) - 1,
                                             count * times};
            } else {
                pieceLine(letter, size, count, whole);
                pieces(piece, level + 1, count * times);
            }
            i += count;
        }
    }

    void unwritten(const PtxBlock& b)
    {
        const QString text = b.row > 0 ? QStringLiteral("Plan %1, Zeile %2").arg(planIndex_ + 1).arg(b.row)
                                       : QStringLiteral("Plan %1, Serienteil").arg(planIndex_ + 1);
        if (!c_.unwrittenBlocks.contains(text))
            c_.unwrittenBlocks << text;
    }

    PtxCollection& c_;
    int planIndex_;
    PtxPlan& plan_;
    const cuttree::Tree* tree_ = nullptr;
    QList<ScmLine>* out_ = nullptr;
    QList<cuttree::LeftPiece>* left_ = nullptr;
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

namespace {

// The file name of program `recut` (-1: the plan's) of the plan of entry `at`.
QString programName(const QList<ScmListEntry>& entries, qsizetype at, int recut)
{
    // A plan's programs stand together in the list, its own first.
    const qsizetype guess = at - entries[at].recut + recut;
    if (guess >= 0 && guess < entries.size() && entries[guess].plan == entries[at].plan
        && entries[guess].recut == recut)
        return entries[guess].fileName;
    for (const ScmListEntry& e : entries)
        if (e.plan == entries[at].plan && e.recut == recut)
            return e.fileName;
    return QString();
}

} // namespace

QString ScmDataCell(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == QLatin1Char(',')) {
            // A decimal comma stays a number ("0,6" reads 0.6); any other
            // comma parts words and becomes a blank, one blank at most.
            const bool decimal = i > 0 && text[i - 1].isDigit() && i + 1 < text.size() && text[i + 1].isDigit();
            if (decimal)
                out += QLatin1Char('.');
            else if (!out.endsWith(QLatin1Char(' ')) && !(i + 1 < text.size() && text[i + 1] == QLatin1Char(' ')))
                out += QLatin1Char(' ');
        } else if (ch == QLatin1Char('"')) {
            out += QStringLiteral("''");
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            if (!out.endsWith(QLatin1Char(' ')))
                out += QLatin1Char(' ');
        } else {
            out += ch;
        }
    }
    return out;
}

namespace {

// The title of an order grid column a [Dati] cell is taken from.
QString columnTitle(int column)
{
    switch (column) {
    case 1: return QStringLiteral("Kennung");
    case 3: return QStringLiteral("Bemerkung");
    case 4: return QStringLiteral("Plattenart");
    case 7: return QStringLiteral("Kante vorne");
    case 8: return QStringLiteral("Kante links");
    case 9: return QStringLiteral("Kante hinten");
    case 10: return QStringLiteral("Kante rechts");
    default: return QStringLiteral("Spalte %1").arg(column);
    }
}

} // namespace

QStringList ScmProgramLines(const PtxCollection& c, const QList<ScmListEntry>& entries, int entry, const PtxInput& in,
                            QStringList* notes)
{
    const ScmListEntry& e = entries[entry];
    const PtxPlan& plan = c.plans[e.plan];
    const PtxBoard& board = c.boards[plan.board];
    const PtxMaterial& m = c.materials[board.material];
    const double thickness = m.thickness == 0 ? 19 : m.thickness;
    // A recut program's board is its piece.
    const ScmRecut* piece = e.recut >= 0 && e.recut < plan.scmRecuts.size() ? &plan.scmRecuts[e.recut] : nullptr;
    const double length = piece ? piece->length : board.length, width = piece ? piece->width : board.width;
    const QList<ScmLine>& lines = piece ? piece->lines : plan.scm;
    QStringList out;
    out << QStringLiteral("[Intestazione]");
    // Names are joined, not substituted: a "%2" in a material name stays as typed.
    // Sizes are tenths of a millimetre; a piece's size found as a difference
    // may lie a hair below its half (511.49999... for 511.5): rounded from
    // its tenths, 511.5 is 512 as the saw reads it.
    auto whole = [](double mm) { return QString::number(RoundHalfAway(double(RoundHalfAway(mm * 10)) / 10)); };
    QString description = m.name + QStringLiteral("  ") + whole(length) + QStringLiteral(" X ") + whole(width)
        + QStringLiteral(" X ") + whole(thickness);
    if (piece) {
        // Where its pieces come off: "Nachschnitt aus A.001 Zeile 9, 14; A.003 Zeile 2".
        QStringList from;
        int program = -2;
        for (const ScmRecutSource& s : piece->sources) {
            if (s.program != program)
                from << programName(entries, entry, s.program) + QStringLiteral(" Zeile ") + QString::number(s.line + 1);
            else
                from.last() += QStringLiteral(", ") + QString::number(s.line + 1);
            program = s.program;
        }
        description += QStringLiteral("  Nachschnitt aus ") + from.join(QStringLiteral("; "));
    }
    out << QStringLiteral("Descrizione=") + description;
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
        // The cells of the part's row as collected; a series piece's own size and text.
        const PtxPart& p = c.parts[parts[i]];
        const QString n = QString::number(parts[i] + 1), q = QString::number(pieces[i]);
        // A text cell as the saw can split it, the change named once per part and cell.
        auto cell = [&](const QString& text, int column) {
            const QString written = ScmDataCell(text);
            if (written != text && notes) {
                const QString note = (p.row > 0 ? QStringLiteral("Zeile %1").arg(p.row) : QStringLiteral("Serienteil"))
                    + QStringLiteral(", ") + columnTitle(column) + QStringLiteral(": \"") + text
                    + QStringLiteral("\" steht als \"") + written + QLatin1Char('"');
                if (!notes->contains(note))
                    *notes << note;
            }
            return written;
        };
        const QStringList fields{QString(),
                                 QString(),
                                 q,
                                 QString(),
                                 QString(),
                                 n,
                                 cell(p.identifier, 1),
                                 QString::asprintf("%0.1f", p.length),
                                 QString::asprintf("%0.1f", p.width),
                                 q,
                                 cell(p.materialName, 4),
                                 cell(p.remark, 3),
                                 cell(p.edgeBack, 9),
                                 cell(p.edgeLeft, 8),
                                 cell(p.edgeRight, 10),
                                 cell(p.edgeFront, 7)};
        out << n + QLatin1Char('=') + fields.join(QLatin1Char(',')) + QLatin1Char(',');
    }
    out << QString();
    out << QStringLiteral("[Riferimenti]");
    for (int i = 0; i < lines.size(); ++i) {
        const ScmLine& l = lines[i];
        // A part's number, or the recut program that takes the pieces the line cuts off.
        out << QString::number(i + 1) + QLatin1Char('=')
                + (l.part >= 0         ? QStringLiteral("(%1)").arg(l.part + 1)
                       : l.recut >= 0 ? programName(entries, entry, l.recut)
                                      : QString());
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
            e.count = r < 0 ? p.count : p.count * p.scmRecuts[r].count;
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
