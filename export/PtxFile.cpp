// The PTX file: its data sections and the cutting program rebuilt from the
// placed blocks of every plan.

#include "export/PtxExport.h"

#include "export/CutTree.h"

#include "platform/LibText.h"
#include "foundation/Logs.h"

#include <cmath>
#include <functional>

namespace ptx {

// Formats with printf "%6.1f": 12.34 becomes "  12.3", and a value wider than six characters keeps
// all its digits, so 12345.67 becomes "12345.7".
QString N(double v)
{
    return QString::asprintf("%6.1f", v);
}

QString Q(const QString& s)
{
    // Example: "a,b" is written as "a,b" wrapped in double quotes, while "ab" stays bare.
    return s.contains(QLatin1Char(',')) ? QLatin1Char('"') + s + QLatin1Char('"') : s;
}

namespace {

QString B(bool v)
{
    // Flag fields are written as "1" or "0".
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

QString P3(int v)
{
    // Right-justifies to three characters, so 7 becomes "  7"; numbers above 999 keep all their
    // digits.
    return QString::number(v).rightJustified(3, QLatin1Char(' '));
}

QString join(const QStringList& fields)
{
    return fields.join(QLatin1Char(','));
}

} // namespace

// Trace for "CAT5/B=2 (BAZ)": the text before "B=" is "CAT5/", and the text before '/' is "CAT5".
// Its characters after the first three give "_5", and "(BAZ)" anywhere in the annotation appends
// "_BAZ", so the result is "_5_BAZ".
QString DxfAnnotationSuffix(const QString& annotation)
{
    QString text = annotation;
    if (text.startsWith(QLatin1String("CAT"))) {
        text = text.section(QStringLiteral("B="), 0, 0);
        text = text.section(QLatin1Char('/'), 0, 0);
    }
    QString suffix;
    // Text starting with "DXF" gets no numbered suffix. Any other text drops its first three
    // characters, whatever they are, and a remainder of "V0" also gives none.
    if (!text.startsWith(QLatin1String("DXF"))) {
        const QString rest = text.mid(3);
        if (rest != QLatin1String("V0"))
            suffix = QLatin1Char('_') + rest;
    }
    if (annotation.contains(QLatin1String("(BAZ)")))
        suffix += QStringLiteral("_BAZ");
    return suffix;
}

namespace {

// The extra-data text of the part of `row`: `cell` gives its cells as text,
// `size` its length (column 5) and width (column 6).
QString extraData(const PtxInput& in, int row, const std::function<QString(int column)>& cell,
                  const std::function<double(int column)>& size)
{
    // The text begins with a comma, the quoted customer and the row number. Each column from 1 to
    // columnCount then adds one field, except the skipped columns.
    QString text = QLatin1Char(',') + Q(in.customer) + QLatin1Char(',') + QString::number(row);
    for (int c = 1; c <= in.columnCount; ++c) {
        // Skipped columns are left out entirely rather than written empty, so every later field
        // moves up one position.
        if (c == 1 || c == 3 || c == 4 || (c >= 7 && c <= 12) || c == 21 || c == 22)
            continue;
        // The last column number equals the column count: an empty cell.
        const bool inGrid = c < in.columnCount;
        if (c == 5 || c == 6)
            text += QLatin1Char(',') + N(inGrid ? size(c) : 0);
        else
            text += QLatin1Char(',') + Q(inGrid ? cell(c) : QString());
    }
    return text;
}

} // namespace

QString ExtraDataText(const PtxInput& in, int row)
{
    if (in.dxfNames) {
        // An unset needsCnc counts as no CNC work.
        const bool cnc = in.needsCnc && in.needsCnc(row);
        // Example: exportName "A", row 7, column 24 "CAT12/B=3" and no CNC give the stem
        // "A_007_12". The result is then ",<column 23>,,A_007_12_H.DXF,,A_007_12_V.DXF,".
        const QString stem = in.exportName + QLatin1Char('_') + QString::asprintf("%3.3d", row) +
                             DxfAnnotationSuffix(in.cell(row, 24)) + (cnc ? QStringLiteral("_BAZ") : QString());
        return QLatin1Char(',') + in.cell(row, 23) + QStringLiteral(",,") + stem + QStringLiteral("_H.DXF,,") + stem +
               QStringLiteral("_V.DXF,");
    }
    // Columns 5 and 6 are read as numbers through ParseFloat and written with N; all other cells
    // are written through Q.
    return extraData(
        in, row, [&in, row](int column) { return in.cell(row, column); },
        [&in, row](int column) { return ParseFloat(in.cell(row, column), 0); });
}

QString SeriesExtraDataText(const PtxInput& in, const PtxPart& part)
{
    // With DXF names a series piece has no row or drawings, so it always gets the same six empty
    // fields.
    if (in.dxfNames)
        return QStringLiteral(",,,,,,");
    // The size lambda is asked only for columns 5 and 6: column 5 gives the length and any other
    // column gives the width. Column 2 carries the quantity.
    return extraData(
        in, 0, [&part](int column) { return column == 2 ? QString::number(part.quantity) : QString(); },
        [&part](int column) { return column == 5 ? part.length : part.width; });
}

// The sections are written in the order HEADER, JOBS, PARTS_REQ, PARTS_INF, PARTS_UDI, BOARDS,
// MATERIALS, OFFCUTS. The parts are walked three times so that each section stays contiguous, and
// any record numbered 0 is skipped in every section.
QStringList PtxDataSections(const PtxInput& in, const PtxCollection& c)
{
    QStringList lines;
    const QString name = Q(in.exportName);
    lines << join({"HEADER", "1.08", name, "0", "0", "1"});
    lines << join({"JOBS", "1", name, name, "", "", "", "1", name, name, "999", "10"});
    // Grain fields read "1" when the grain counts, which is when noGrain is false.
    auto grain = [&c](int material) { return B(!c.materials[material].noGrain); };
    auto materialNumber = [&c](int material) { return QString::number(c.materials[material].number); };
    for (const PtxPart& p : c.parts) {
        if (p.number == 0)
            continue;
        const QString n = QString::number(p.number), q = QString::number(p.quantity);
        // The quantity fills two fields, and the sizes are the cut sizes, whereas PARTS_INF
        // carries the sizes as typed.
        lines << join({"PARTS_REQ", "1", n, n, materialNumber(p.material), N(p.cutLength), N(p.cutWidth), q, "0", "0",
                       grain(p.material), q});
    }
    for (const PtxPart& p : c.parts) {
        if (p.number == 0)
            continue;
        lines << join({"PARTS_INF", "1", QString::number(p.number), "", "", N(p.length), N(p.width), "",
                       Q(p.edgeFront), Q(p.edgeBack), Q(p.edgeLeft), Q(p.edgeRight), "", "", "", "",
                       Q(p.coatingTop), Q(p.coatingBottom), ""});
    }
    for (const PtxPart& p : c.parts) {
        if (p.number == 0)
            continue;
        QString line = join({"PARTS_UDI", "1", QString::number(p.number), Q(p.materialName), Q(p.remark),
                             Q(p.identifier), Q(p.edgeFront), Q(p.edgeBack), Q(p.edgeLeft), Q(p.edgeRight),
                             Q(p.col21), Q(p.col22)});
        // extraData already starts with a comma, so it is appended without a separator.
        line += p.extraData;
        if (in.dorna)
            line += Q(p.coatingTop) + QLatin1Char(',') + Q(p.coatingBottom) + QLatin1Char(',') + in.customerText;
        lines << line;
    }
    for (int i = 0; i < c.boards.size(); ++i) {
        const PtxBoard& b = c.boards[i];
        if (b.number == 0)
            continue;
        const PtxMaterial& m = c.materials[b.material];
        // A stock board has no name and is called after its material and its index in boards:
        // material "M" at index 3 gives "M-3".
        const QString boardName = b.name.isEmpty() ? m.name + QLatin1Char('-') + QString::number(i) : b.name;
        lines << join({"BOARDS", "1", QString::number(b.number), Q(boardName), materialNumber(b.material), N(b.length),
                       N(b.width), "99999", QString::number(b.count), "0.00", "0", "", m.extraText, grain(b.material)});
    }
    for (const PtxMaterial& m : c.materials) {
        if (m.number == 0)
            continue;
        QStringList f{"MATERIALS", "1", QString::number(m.number), Q(m.name), "", N(m.thickness),
                      QString::number(m.stackCount), N(m.kerf), N(m.kerf)};
        // Seven trim fields follow, one for each character of trimPattern: 'L' writes trimTop, 'Q'
        // writes trimLeft, and any other or missing character writes a blank. The default "LLQQQ"
        // gives top, top, left, left, left, blank, blank.
        for (int k = 0; k < 7; ++k) {
            const QChar t = k < in.trimPattern.size() ? in.trimPattern.at(k) : QChar();
            f << (t == QLatin1Char('L') ? N(m.trimTop) : t == QLatin1Char('Q') ? N(m.trimLeft) : QStringLiteral(" "));
        }
        // The grain flag is written twice, once inverted and once not.
        f << "4" << "1" << B(m.noGrain) << "1" << m.extraText << B(!m.noGrain);
        lines << join(f);
    }
    for (const PtxOffcut& o : c.offcuts) {
        if (o.number == 0)
            continue;
        lines << join({"OFFCUTS", "1", QString::number(o.number), o.name, materialNumber(o.material), N(o.length),
                       N(o.width), QString::number(o.count), o.remnantText});
    }
    return lines;
}

// ---- the cutting program ----------------------------------------------------

// The placed pieces of a plan in the frame of the board less the trims the
// saw takes (`trimLeft`, `trimTop`): its blocks, and its offcuts that are no
// blocks (kept whole, as offcut items numbered OffcutBlockBase + index).
cuttree::Layout PlanLayout(const PtxCollection& c, int planIndex, double length, double width, double kerf,
                           double trimLeft, double trimTop)
{
    const PtxPlan& plan = c.plans[planIndex];
    // This shift moves the blocks from the plan's frame into the caller's frame. A plan with
    // trimLeft 10, asked for trimLeft 0, moves every item 10 to the right.
    const double dx = plan.trimLeft - trimLeft, dy = plan.trimTop - trimTop;
    cuttree::Layout l;
    l.length = length;
    l.width = width;
    l.kerf = kerf;
    // Each block expands into nx × ny pieces spaced by piece size plus kerf. Example: x 0, sx 300,
    // nx 3 and kerf 4 place pieces at x 0, 304 and 608.
    for (int i = 0; i < plan.blocks.size(); ++i) {
        const PtxBlock& b = plan.blocks[i];
        // The index range is checked before parts is indexed, so offcut blocks and blocks without
        // a part never count as series pieces.
        const bool series =
            b.part >= 0 && b.part < OffcutBlockBase && b.part < c.parts.size() && c.parts[b.part].series;
        for (int ix = 0; ix < b.nx; ++ix)
            for (int iy = 0; iy < b.ny; ++iy)
                l.items.append(cuttree::Item{
                    cuttree::Rect{dx + b.x + ix * (b.sx + kerf), dy + b.y + iy * (b.sy + kerf), b.sx, b.sy}, i,
                    b.part >= OffcutBlockBase, series});
    }
    for (int i = 0; i < c.offcuts.size(); ++i) {
        const PtxOffcut& o = c.offcuts[i];
        bool block = false;
        for (const PtxBlock& b : plan.blocks)
            block = block || b.part == OffcutBlockBase + i;
        if (o.plan == planIndex && !block)
            l.items.append(cuttree::Item{cuttree::Rect{dx + o.x, dy + o.y, o.length, o.width}, OffcutBlockBase + i, true});
    }
    return l;
}

namespace {

// These names appear only in the debug log of each CUTS line.
QString levelName(int level)
{
    switch (level) {
    case 0: return QStringLiteral("Kopfschnitt");
    case 1: return QStringLiteral("Längsschnitt");
    case 2: return QStringLiteral("QuerSchnitt");
    case 3: return QStringLiteral("Z-Schnitt");
    case 91: return QStringLiteral("Abfall Längs");
    case 92: return QStringLiteral("Abfall Quer");
    case 93: return QStringLiteral("Abfall Z-Schnitt");
    default: return QString::number(level);
    }
}

// Writes each plan's pattern from its cut tree: after the head line of the
// whole board, level 1 takes strips across the width ("Längsschnitt"), and
// the levels below alternate, each piece a line of its size with the number
// of pieces cut alike one after another as its repetitions.
class PatternWriter {
public:
    PatternWriter(PtxCollection& c, QStringList& out) : c_(c), out_(out) {}

    // False when no straight cuts free the plan's pieces (nothing written).
    bool plan(int index, int patternNumber)
    {
        why_.clear();
        plan_ = &c_.plans[index];
        planIndex_ = index;
        pattern_ = patternNumber;
        const PtxBoard& board = c_.boards[plan_->board];
        const PtxMaterial& m = c_.materials[board.material];
        const QList<int> group = c_.stacks.value(index);
        // runs adds the counts of the plans stacked under this one. A count of 2 with members of
        // counts 3 and 1 gives 6 runs.
        int runs = plan_->count;
        for (int member : group)
            runs += c_.plans[member].count;
        QStringList lines{join({"PATTERNS", "1", QString::number(pattern_), QString::number(board.number), "0",
                                QString::number(runs), "1", QString::number(runs), "", "99", "99"})};
        // Cut numbers restart at 1 for each pattern.
        cut_ = 0;
        if (!plan_->blocks.isEmpty()) {
            // The trims the saw does not take are cut as waste.
            const cuttree::Layout layout =
                PlanLayout(c_, index, board.length - m.trimLeft - m.trimRight, board.width - m.trimTop - m.trimBottom,
                           m.kerf, m.trimLeft, m.trimTop);
            const std::optional<cuttree::Tree> tree = cuttree::BuildCutTree(layout, false);
            if (!tree) {
                // lines is local, so a plan without a tree adds nothing to out_.
                why_ = cuttree::NarrowEdgeText(layout);
                return false;
            }
            // tree_ and lines_ point at locals of this call and are used only by the line writing
            // done within it.
            tree_ = &*tree;
            lines_ = &lines;
            // The head line cuts the whole board length with the plan's own count, not with runs.
            line(0, board.length, 1, QStringLiteral("0"), plan_->count, QStringLiteral("HEAD"), false);
            pieces(tree->root, 1);
            tree_ = nullptr;
        }
        // A plan without blocks still gets its PATTERNS line and counts as written.
        out_ << lines;
        return true;
    }

private:
    // The part index of an item, OffcutBlockBase + its index for an offcut.
    int partOfItem(int item) const
    {
        const int block = tree_->items[item].block;
        return block >= OffcutBlockBase ? block : plan_->blocks[block].part;
    }

    void pieces(const cuttree::Node& n, int level)
    {
        // Children count as cut alike when SameCuts matches them by part index, so different
        // blocks of one part can share a line.
        auto key = [this](int item) { return partOfItem(item); };
        for (qsizetype i = 0; i < n.children.size();) {
            const cuttree::Node& piece = n.children[i];
            int reps = 1;
            // Consecutive alike children are merged into one line: five strips whose first three
            // are alike give a line with 3 repetitions, then lines for the rest.
            while (i + reps < n.children.size() && cuttree::SameCuts(piece, n.children[i + reps], *tree_, key))
                ++reps;
            const double size = piece.size(n.alongX);
            const bool last = i + reps == n.children.size();
            // This applies only to an offcut in the last group whose end lies within 0.05 of its
            // region's end. Odd levels name it with 91 and even levels with 92, and the return is
            // safe because nothing follows it.
            if (piece.item >= 0 && partOfItem(piece.item) >= OffcutBlockBase && last && reachesEnd(n, piece)) {
                // An offcut left at the end of its region is named, not cut.
                const PtxOffcut& o = c_.offcuts[partOfItem(piece.item) - OffcutBlockBase];
                const bool even = level % 2 == 0;
                line(even ? 92 : 91, size, 1, QLatin1Char('X') + QString::number(o.number), plan_->count,
                     offcutName(o), false);
                return;
            }
            if (piece.item >= 0 && level == 1) {
                // A piece as long as the usable board still gets its cross
                // cut: a saw that takes the left trim with the first cross
                // cut of each strip would leave the trims on it.
                line(level, size, reps, QStringLiteral("0"), plan_->count, QStringLiteral("Längsschnitt"), false);
                // The strip line carries the repetitions, and the piece below it is written once
                // at level 2 with its other dimension.
                itemLine(piece.item, level + 1, piece.size(!n.alongX), 1);
            } else if (piece.item >= 0) {
                itemLine(piece.item, level, size, reps);
            } else if (piece.waste) {
                line(level, size, reps, QStringLiteral("0"), plan_->count, QStringLiteral("Abfall"), false);
            } else {
                line(level, size, reps, QStringLiteral("0"), plan_->count,
                     n.alongX ? QStringLiteral("Querschnitt")
                              : level == 1 ? QStringLiteral("Längsschnitt") : QStringLiteral("Aufteilen"),
                     false);
                // Only the first of the alike regions is broken down, because the repetitions
                // stand for the others.
                pieces(piece, level + 1);
            }
            i += reps;
        }
    }

    // The line of a placed piece: its part, or the kept offcut it is.
    void itemLine(int item, int level, double size, int reps)
    {
        const int block = tree_->items[item].block;
        if (block >= OffcutBlockBase) {
            const PtxOffcut& o = c_.offcuts[block - OffcutBlockBase];
            line(level, size, reps, QLatin1Char('X') + QString::number(o.number), plan_->count, offcutName(o), false);
        } else {
            partLine(block, level, size, reps);
        }
    }

    static bool reachesEnd(const cuttree::Node& n, const cuttree::Node& piece)
    {
        return n.alongX ? piece.r.x + piece.r.w >= n.r.x + n.r.w - 0.05 : piece.r.y + piece.r.h >= n.r.y + n.r.h - 0.05;
    }

    QString offcutName(const PtxOffcut& o) const
    {
        return o.name.isEmpty() ? QStringLiteral("Rest") : o.name;
    }

    // Part field and info text of a block of a plan.
    std::pair<QString, QString> partOf(const PtxBlock& b, bool stack) const
    {
        // Offcut blocks get "X" plus the offcut number, and blocks without a part get "0" with no
        // text.
        if (b.part >= OffcutBlockBase) {
            const PtxOffcut& o = c_.offcuts[b.part - OffcutBlockBase];
            return {QLatin1Char('X') + QString::number(o.number), offcutName(o)};
        }
        if (b.part < 0)
            return {QStringLiteral("0"), QString()};
        const PtxPart& p = c_.parts[b.part];
        QString info = QStringLiteral("PART ") + QString::number(p.number);
        if (stack)
            info += QStringLiteral(" (Stapel)");
        // Example: a part cut 600 × 400 whose block has sx 400 and sy 600 is marked " (gedreht)".
        if (std::fabs(p.cutLength - b.sx) >= 0.00001 || std::fabs(p.cutWidth - b.sy) >= 0.00001)
            info += QStringLiteral(" (gedreht)");
        return {QString::number(p.number), info};
    }

    void partLine(int bi, int level, double dimension, int reps)
    {
        const PtxBlock& b = plan_->blocks[bi];
        const auto [field, info] = partOf(b, false);
        line(level, dimension, reps, field, plan_->count, info, false);
        if (b.part < 0)
            return;
        // Each stacked plan's block with the same index bi is written as a stack line with
        // dimension 0, 0 repetitions and 1 run. A member plan with fewer blocks is skipped.
        for (int member : c_.stacks.value(planIndex_)) {
            const QList<PtxBlock>& blocks = c_.plans[member].blocks;
            if (bi >= blocks.size())
                continue;
            const auto [f, i] = partOf(blocks[bi], true);
            line(level, 0, 0, f, 1, i, true);
        }
    }

    // keep: stack lines are written whatever their dimension.
    void line(int level, double dimension, int reps, const QString& part, int runs, const QString& info, bool keep)
    {
        // Dropped lines do not use up a cut number.
        if (!keep && dimension <= 0)
            return;
        ++cut_;
        const QString sep = QStringLiteral(", ");
        *lines_ << QStringList{QStringLiteral("CUTS"), QStringLiteral("1"), P3(pattern_), P3(cut_),
                               QStringLiteral("0"), P3(level), N(dimension), P3(reps),
                               part.rightJustified(4, QLatin1Char(' ')), P3(runs), Q(info)}
                       .join(sep);
        LogDebug3(cut_, levelName(level), dimension);
    }

public:
    // Why the last plan was not written, where more than "no straight cuts
    // free it" can be said.
    const QString& why() const { return why_; }

private:
    PtxCollection& c_;
    QStringList& out_;
    QString why_;
    QStringList* lines_ = nullptr;
    const cuttree::Tree* tree_ = nullptr;
    PtxPlan* plan_ = nullptr;
    int planIndex_ = -1;
    int pattern_ = 0;
    int cut_ = 0;
};

} // namespace

QStringList PtxPatterns(PtxCollection& c)
{
    QStringList out;
    // Only the plans of this call are listed in unfreedPlans.
    c.unfreedPlans.clear();
    QSet<int> members;
    for (const QList<int>& group : c.stacks)
        for (int m : group)
            members.insert(m);
    PatternWriter writer(c, out);
    int pattern = 0;
    for (int i = 0; i < c.plans.size(); ++i) {
        const PtxPlan& p = c.plans[i];
        // Bar plans are skipped, and so are stack members, because their group's plan writes them
        // as stack lines.
        if (p.board < 0 || members.contains(i))
            continue;
        // Selection is read from the board's material, while the message names the plan's
        // material.
        if (!c.materials[c.boards[p.board].material].selected)
            continue;
        // Pattern numbers go only to written plans. If plan 2 fails, plans 1 and 3 become patterns
        // 1 and 2.
        if (!writer.plan(i, pattern + 1))
            c.unfreedPlans << QStringLiteral("Schnittplan %1 (%2)").arg(i + 1).arg(c.materials[p.material].name)
                    + (writer.why().isEmpty() ? QString()
                                              : QStringLiteral(" (") + writer.why()
                                                    + QStringLiteral("; nur die Säge selbst nimmt ihn als Anschnitt)"));
        else
            ++pattern;
    }
    return out;
}

QStringList PtxFileLines(const PtxInput& in, PtxCollection& c)
{
    // The collection is non-const because PtxPatterns refills unfreedPlans.
    return PtxDataSections(in, c) + PtxPatterns(c);
}

} // namespace ptx
