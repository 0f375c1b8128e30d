// scm group saw programs: letter-coded cut lists built by alternating
// vertical and horizontal walks over the placed blocks, one program file per
// plan and the list file naming them in cutting order.

#include "export/ScmPrograms.h"

#include "foundation/LibText.h"
#include "foundation/Logs.h"

#include <cmath>

namespace ptx {

namespace {

struct Area {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

QChar nextHorizontal(QChar c)
{
    if (c == QLatin1Char(' ') || c == QLatin1Char('P'))
        return QLatin1Char('Y');
    if (c == QLatin1Char('X') || c == QLatin1Char('Y'))
        return QLatin1Char('U');
    return QLatin1Char('-');
}

QChar nextVertical(QChar c)
{
    if (c == QLatin1Char(' '))
        return QLatin1Char('P');
    if (c == QLatin1Char('P') || c == QLatin1Char('Y'))
        return QLatin1Char('X');
    if (c == QLatin1Char('U'))
        return QLatin1Char('V');
    return QLatin1Char('|');
}

class ScmWalk {
public:
    ScmWalk(PtxCollection& c, int planIndex) : c_(c), planIndex_(planIndex), plan_(c.plans[planIndex]) {}

    void run()
    {
        const PtxBoard& board = c_.boards[plan_.board];
        const PtxMaterial& m = c_.materials[board.material];
        k_ = m.kerf;
        trimLeft_ = m.trimLeft;
        trimTop_ = m.trimTop;
        plan_.scm.clear();
        pLine_ = false;
        for (PtxBlock& b : plan_.blocks)
            b.taken = false;
        LogDebug2(QStringLiteral("Plan"), planIndex_ + 1);
        vertical({0, board.length - m.trimLeft, 0, board.width - m.trimTop}, QLatin1Char(' '), QLatin1Char('P'));
        // A part block the walk never reached is in no program either.
        for (const PtxBlock& b : plan_.blocks)
            if (!b.taken && partOf(b) >= 0)
                unwritten(b);
    }

private:
    double totalX(const PtxBlock& b) const { return b.nx * b.sx + (b.nx - 1) * k_; }
    double totalY(const PtxBlock& b) const { return b.ny * b.sy + (b.ny - 1) * k_; }
    double right(const PtxBlock& b) const { return b.x + totalX(b); }
    double bottom(const PtxBlock& b) const { return b.y + totalY(b); }

    // The first untaken block that qualifies in the area; -1 when none.
    int blockOf(const Area& a) const
    {
        if (!(a.x2 > a.x1 && a.y2 > a.y1))
            return -1;
        for (int i = 0; i < plan_.blocks.size(); ++i) {
            const PtxBlock& b = plan_.blocks[i];
            if (b.taken)
                continue;
            // Edges are sums of sizes and kerfs: they are compared within a
            // hundredth of a millimetre, so a block right behind a kerf is found.
            constexpr double e = 0.01;
            if (b.column ? a.x1 - e <= b.x && b.x <= a.x2 + e && std::fabs(b.y - a.y1) < 5
                         : std::fabs(b.x - a.x1) < 5 && a.y1 - e <= b.y && b.y <= a.y2 + e)
                return i;
        }
        return -1;
    }

    int take(const Area& a, bool column)
    {
        const int i = blockOf(a);
        if (i < 0 || plan_.blocks[i].column != column)
            return -1;
        plan_.blocks[i].taken = true;
        return i;
    }

    void add(const QString& code, double dimension, int count, int part = -1, int pieces = 0)
    {
        ScmLine l;
        l.code = code;
        l.dimension = dimension;
        l.count = count;
        l.part = part;
        l.pieces = pieces;
        plan_.scm << l;
        LogDebug4(QStringLiteral("Schnitt ="), plan_.scm.size(), code + QLatin1Char(' ') + QString::number(dimension),
                  part);
    }
    void marker(const QString& code) { add(code, 0, 0); }
    void trim(const QString& code, double value)
    {
        if (value > 0)
            add(code, value, 1);
    }
    int partOf(const PtxBlock& b) const { return b.part >= 0 && b.part < OffcutBlockBase ? b.part : -1; }
    void withPart(const QString& code, int count, double dimension, const PtxBlock& b)
    {
        add(code, dimension, count, partOf(b), b.nx * b.ny);
    }

    void unwritten(const PtxBlock& b)
    {
        const QString text = QStringLiteral("Plan %1, Zeile %2").arg(planIndex_ + 1).arg(b.row);
        if (!c_.unwrittenBlocks.contains(text))
            c_.unwrittenBlocks << text;
    }

    void verticalLines(const PtxBlock& b, QChar c, QChar p, bool first)
    {
        if (c == QLatin1Char('P')) {
            if (b.x == 0)
                trim(QStringLiteral("RP"), trimLeft_);
            add(QStringLiteral("P"), totalX(b), 1);
            pLine_ = true;
            if (b.y == 0)
                trim(QStringLiteral("RY"), trimTop_);
            add(QStringLiteral("Y"), b.sy, b.ny);
            withPart(QStringLiteral("X"), b.nx, b.sx, b);
        } else if (c == QLatin1Char('X')) {
            if (first && (p == QLatin1Char(' ') || p == QLatin1Char('P')))
                marker(QStringLiteral("Y*"));
            else if (first && p == QLatin1Char('Y'))
                marker(QStringLiteral("U*"));
            if (b.x == 0 && !pLine_)
                trim(QStringLiteral("RX"), trimLeft_);
            add(QStringLiteral("X"), totalX(b), 1);
            if (b.nx == 1) {
                withPart(QStringLiteral("U"), b.ny, b.sy, b);
            } else {
                add(QStringLiteral("U"), b.sy, b.ny);
                withPart(QStringLiteral("V"), b.nx, b.sx, b);
            }
        } else if (c == QLatin1Char('V')) {
            marker(QStringLiteral("X*"));
            add(QStringLiteral("U"), b.sy, b.ny);
            withPart(QStringLiteral("V"), b.nx, b.sx, b);
        } else {
            unwritten(b);
        }
    }

    void horizontalLines(const PtxBlock& b, QChar c, QChar p, bool first)
    {
        if (c == QLatin1Char('Y')) {
            if (first && p == QLatin1Char(' ') && b.x != 0)
                marker(QStringLiteral("P*"));
            if (b.y == 0)
                trim(QStringLiteral("RY"), trimTop_);
            add(QStringLiteral("Y"), totalY(b), 1);
            if (b.x == 0 && !pLine_)
                trim(QStringLiteral("RX"), trimLeft_);
            if (b.ny == 1) {
                withPart(QStringLiteral("X"), b.nx, b.sx, b);
            } else {
                add(QStringLiteral("X"), b.sx, b.nx);
                withPart(QStringLiteral("U"), b.ny, b.sy, b);
            }
        } else if (c == QLatin1Char('U')) {
            if (first && p == QLatin1Char('X')) {
                marker(QStringLiteral("V*"));
            } else if (first && (p == QLatin1Char(' ') || p == QLatin1Char('P') || p == QLatin1Char('Y'))) {
                marker(QStringLiteral("U*"));
                marker(QStringLiteral("X*"));
            }
            add(QStringLiteral("U"), b.sy, b.ny);
            withPart(QStringLiteral("V"), b.nx, b.sx, b);
        } else if (c == QLatin1Char('-')) {
            withPart(QStringLiteral("V"), b.nx, b.sx, b);
        } else {
            unwritten(b);
        }
    }

    void vertical(Area r, QChar p, QChar c)
    {
        LogDebug3(QStringLiteral("Senkrechter Schnitt "), QString(p), QString(c));
        bool first = true;
        for (int i; (i = take(r, true)) >= 0;) {
            const PtxBlock b = plan_.blocks[i];
            verticalLines(b, c, p, first);
            first = false;
            Area s = r;
            s.x2 = right(b);
            s.y1 = bottom(b) + k_;
            horizontal(s, c, nextHorizontal(c));
            r.x1 = right(b) + k_;
        }
        if (blockOf(r) >= 0)
            horizontal(r, p, nextHorizontal(c));
    }

    void horizontal(Area r, QChar p, QChar c)
    {
        LogDebug3(QStringLiteral("Waagerechter Schnitt "), QString(p), QString(c));
        bool first = true;
        for (int i; (i = take(r, false)) >= 0;) {
            const PtxBlock b = plan_.blocks[i];
            horizontalLines(b, c, p, first);
            first = false;
            Area s = r;
            s.x1 = right(b) + k_;
            s.y2 = bottom(b);
            vertical(s, c, nextVertical(c));
            r.y1 = bottom(b) + k_;
        }
        if (blockOf(r) >= 0)
            vertical(r, p, nextVertical(c));
    }

    PtxCollection& c_;
    int planIndex_;
    PtxPlan& plan_;
    double k_ = 0, trimLeft_ = 0, trimTop_ = 0;
    bool pLine_ = false;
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
            ScmWalk(c, i).run();
}

QStringList ScmProgramLines(const PtxCollection& c, int planIndex, const PtxInput& in)
{
    const PtxPlan& plan = c.plans[planIndex];
    const PtxBoard& board = c.boards[plan.board];
    const PtxMaterial& m = c.materials[board.material];
    const double thickness = m.thickness == 0 ? 19 : m.thickness;
    QStringList out;
    out << QStringLiteral("[Intestazione]");
    // Names are joined, not substituted: a "%2" in a material name stays as typed.
    out << QStringLiteral("Descrizione=") + m.name + QStringLiteral("  ") + QString::number(RoundHalfAway(board.length))
               + QStringLiteral(" X ") + QString::number(RoundHalfAway(board.width)) + QStringLiteral(" X ")
               + QString::number(RoundHalfAway(thickness));
    out << QStringLiteral("Lunghezza=") + f6(board.length);
    out << QStringLiteral("Larghezza=") + f6(board.width);
    out << QStringLiteral("Spessore=") + f6(thickness);
    out << QStringLiteral("AltPacco=") + f6(std::max(thickness, double(in.stackingHeight)));
    out << QString();
    out << QStringLiteral("[Righe]");
    out << QStringLiteral("NumeroRighe=") + QString::number(plan.scm.size());
    for (int i = 0; i < plan.scm.size(); ++i) {
        const ScmLine& l = plan.scm[i];
        out << QStringLiteral("%1=%2,%3,%4,0.000000,0.000000,0.000000,0.000000")
                   .arg(i + 1)
                   .arg(l.code, f6(l.dimension))
                   .arg(l.count);
    }
    // The parts in the order of their first cut line, with their pieces summed.
    QList<int> parts;
    QList<int> pieces;
    for (const ScmLine& l : plan.scm) {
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
    for (int i = 0; i < plan.scm.size(); ++i) {
        const ScmLine& l = plan.scm[i];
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
        ScmListEntry e;
        e.plan = i;
        e.fileName = name + QLatin1Char('.') + QString::asprintf("%03d", int(entries.size()) + 1);
        e.material = c.boards[p.board].material;
        e.materialName = c.materials[e.material].name;
        e.count = p.count;
        e.flag = !entries.isEmpty() && entries.last().material == e.material ? QLatin1Char('0') : QLatin1Char('1');
        entries << e;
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
