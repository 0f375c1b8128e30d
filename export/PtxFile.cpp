// The PTX file: its data sections and the cutting program rebuilt from the
// placed blocks of every plan.

#include "export/PtxExport.h"

#include "foundation/LibText.h"
#include "foundation/Logs.h"

#include <cmath>

namespace ptx {

QString N(double v)
{
    return QString::asprintf("%6.1f", v);
}

QString Q(const QString& s)
{
    return s.contains(QLatin1Char(',')) ? QLatin1Char('"') + s + QLatin1Char('"') : s;
}

namespace {

QString B(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

QString P3(int v)
{
    return QString::number(v).rightJustified(3, QLatin1Char(' '));
}

QString join(const QStringList& fields)
{
    return fields.join(QLatin1Char(','));
}

} // namespace

QString DxfAnnotationSuffix(const QString& annotation)
{
    QString text = annotation;
    if (text.startsWith(QLatin1String("CAT"))) {
        text = text.section(QStringLiteral("B="), 0, 0);
        text = text.section(QLatin1Char('/'), 0, 0);
    }
    QString suffix;
    if (!text.startsWith(QLatin1String("DXF"))) {
        const QString rest = text.mid(3);
        if (rest != QLatin1String("V0"))
            suffix = QLatin1Char('_') + rest;
    }
    if (annotation.contains(QLatin1String("(BAZ)")))
        suffix += QStringLiteral("_BAZ");
    return suffix;
}

QString ExtraDataText(const PtxInput& in, int row)
{
    if (in.dxfNames) {
        const bool cnc = in.needsCnc && in.needsCnc(row);
        const QString stem = in.exportName + QLatin1Char('_') + QString::asprintf("%3.3d", row) +
                             DxfAnnotationSuffix(in.cell(row, 24)) + (cnc ? QStringLiteral("_BAZ") : QString());
        return QLatin1Char(',') + in.cell(row, 23) + QStringLiteral(",,") + stem + QStringLiteral("_H.DXF,,") + stem +
               QStringLiteral("_V.DXF,");
    }
    QString text = QLatin1Char(',') + Q(in.customer) + QLatin1Char(',') + QString::number(row);
    for (int c = 1; c <= in.columnCount; ++c) {
        if (c == 1 || c == 3 || c == 4 || (c >= 7 && c <= 12) || c == 21 || c == 22)
            continue;
        const QString cell = c < in.columnCount ? in.cell(row, c) : QString();
        if (c == 5 || c == 6)
            text += QLatin1Char(',') + N(ParseFloat(cell, 0));
        else
            text += QLatin1Char(',') + Q(cell);
    }
    return text;
}

QStringList PtxDataSections(const PtxInput& in, const PtxCollection& c)
{
    QStringList lines;
    const QString name = Q(in.exportName);
    lines << join({"HEADER", "1.08", name, "0", "0", "1"});
    lines << join({"JOBS", "1", name, name, "", "", "", "1", name, name, "999", "10"});
    auto grain = [&c](int material) { return B(!c.materials[material].noGrain); };
    auto materialNumber = [&c](int material) { return QString::number(c.materials[material].number); };
    for (const PtxPart& p : c.parts) {
        if (p.number == 0)
            continue;
        const QString n = QString::number(p.number), q = QString::number(p.quantity);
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
        const QString boardName = b.name.isEmpty() ? m.name + QLatin1Char('-') + QString::number(i) : b.name;
        lines << join({"BOARDS", "1", QString::number(b.number), Q(boardName), materialNumber(b.material), N(b.length),
                       N(b.width), "99999", QString::number(b.count), "0.00", "0", "", m.extraText, grain(b.material)});
    }
    for (const PtxMaterial& m : c.materials) {
        if (m.number == 0)
            continue;
        QStringList f{"MATERIALS", "1", QString::number(m.number), Q(m.name), "", N(m.thickness),
                      QString::number(m.stackCount), N(m.kerf), N(m.kerf)};
        for (int k = 0; k < 7; ++k) {
            const QChar t = k < in.trimPattern.size() ? in.trimPattern.at(k) : QChar();
            f << (t == QLatin1Char('L') ? N(m.trimTop) : t == QLatin1Char('Q') ? N(m.trimLeft) : QStringLiteral(" "));
        }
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

namespace {

struct Area {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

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

class PatternWriter {
public:
    PatternWriter(PtxCollection& c, QStringList& out) : c_(c), out_(out) {}

    void plan(int index, int patternNumber)
    {
        plan_ = &c_.plans[index];
        planIndex_ = index;
        pattern_ = patternNumber;
        const PtxBoard& board = c_.boards[plan_->board];
        const PtxMaterial& m = c_.materials[board.material];
        const QList<int> group = c_.stacks.value(index);
        int runs = plan_->count;
        for (int member : group)
            runs += c_.plans[member].count;
        out_ << join({"PATTERNS", "1", QString::number(pattern_), QString::number(board.number), "0",
                      QString::number(runs), "1", QString::number(runs), "", "99", "99"});
        cut_ = 0;
        if (plan_->blocks.isEmpty())
            return;
        for (PtxBlock& b : plan_->blocks)
            b.taken = false;
        pending_ = -1;
        k_ = m.kerf;
        const Area r{0, board.length - m.trimLeft - m.trimRight, 0, board.width - m.trimTop - m.trimBottom};
        line(0, board.length, 1, QStringLiteral("0"), plan_->count, QStringLiteral("HEAD"), false);
        const int b = blockAt(r, true);
        if (b < 0)
            return;
        if (plan_->blocks[b].column)
            columnStep(r, b, 2);
        else
            rowStep(r, b, 1);
    }

private:
    double totalX(const PtxBlock& b) const { return b.nx * b.sx + (b.nx - 1) * k_; }
    double totalY(const PtxBlock& b) const { return b.ny * b.sy + (b.ny - 1) * k_; }
    // The kerf slot of a block of its own kind.
    Area slot(const PtxBlock& b) const
    {
        if (b.column)
            return {b.x + totalX(b), b.x + totalX(b) + k_, b.y, b.y + totalY(b)};
        return {b.x, b.x + totalX(b), b.y + totalY(b), b.y + totalY(b) + k_};
    }

    // The block at the area's top-left corner; taken when asked.
    int blockAt(const Area& a, bool take)
    {
        if (a.y2 - a.y1 < k_)
            return -1;
        for (int i = 0; i < plan_->blocks.size(); ++i) {
            PtxBlock& b = plan_->blocks[i];
            if (b.taken || std::fabs(b.x - a.x1) >= 0.1 || std::fabs(b.y - a.y1) >= 0.1)
                continue;
            if (take)
                b.taken = true;
            return i;
        }
        return -1;
    }

    void areaStep(const Area& a, int level)
    {
        if (a.x2 <= a.x1 || a.y2 <= a.y1)
            return;
        const int b = blockAt(a, true);
        if (b < 0)
            return;
        if (plan_->blocks[b].column)
            columnStep(a, b, level);
        else
            rowStep(a, b, level);
    }

    // Hands an area over: with a block the level waits and the area is cut;
    // a row step's remainder without block is an offcut.
    void handle(const Area& a, int level, bool offcutWhenEmpty)
    {
        if (blockAt(a, false) >= 0) {
            pending_ = level;
            areaStep(a, level);
        } else if (offcutWhenEmpty) {
            offcutLine(a, level);
        }
    }

    void columnStep(const Area& r, int bi, int level)
    {
        const PtxBlock b = plan_->blocks[bi];
        const Area e = slot(b);
        Area a = r;
        a.x1 = e.x2;
        Area d = r;
        d.y1 = b.y + b.ny * (b.sy + k_);
        d.x2 = e.x1;
        if (level > 1 && level % 2 == 1 && blockAt(a, false) < 0 && a.x2 - a.x1 < 200) {
            rowWriter(bi, r, level);
            Area below = r;
            below.y1 = e.y2 + k_;
            handle(below, level, false);
            return;
        }
        if (level % 2 == 1)
            ++level;
        columnWriter(bi, r, level);
        handle(d, level + 1, false);
        handle(a, level, false);
    }

    void rowStep(const Area& r, int bi, int level)
    {
        const PtxBlock b = plan_->blocks[bi];
        const Area e = slot(b);
        Area a = r;
        a.x1 = b.x + b.nx * (b.sx + k_);
        a.y2 = e.y1;
        Area d = r;
        d.y1 = e.y2;
        if (level > 1 && level % 2 == 0 && blockAt(d, false) < 0 && d.y2 - d.y1 < 200) {
            columnWriter(bi, r, level);
            Area right = r;
            right.x1 = e.x2 + k_;
            handle(right, level, true);
            return;
        }
        if (level % 2 == 0)
            ++level;
        rowWriter(bi, r, level);
        handle(a, level + 1, true);
        handle(d, level, true);
    }

    // Writes a block as a strip and its pieces: a row block as a rip strip
    // ("Längsschnitt") split across ("Querschnitt"), a column block as a cross
    // strip ("Querschnitt") divided ("Aufteilen"); several pieces deep make
    // one strip up to the block's kerf slot, then one more level for them.
    void stripWriter(int bi, const Area& r, int level, bool rows)
    {
        const PtxBlock& b = plan_->blocks[bi];
        const double across = rows ? b.sy : b.sx, along = rows ? b.sx : b.sy;
        const int nAcross = rows ? b.ny : b.nx, nAlong = rows ? b.nx : b.ny;
        double first = across;
        int reps = nAcross;
        if (nAcross > 1) {
            first = rows ? slot(b).y2 - r.y1 : slot(b).x2 - r.x1;
            reps = 1;
        }
        dummyCheck(level);
        line(level, first, reps, QStringLiteral("0"), plan_->count,
             rows ? QStringLiteral("Längsschnitt") : QStringLiteral("Querschnitt"), false);
        if (nAcross == 1) {
            partLine(bi, level + 1, along, nAlong);
        } else {
            line(level + 1, along, nAlong, QStringLiteral("0"), plan_->count,
                 rows ? QStringLiteral("Querschnitt") : QStringLiteral("Aufteilen"), false);
            partLine(bi, level + 2, across, nAcross);
        }
    }
    void rowWriter(int bi, const Area& r, int level) { stripWriter(bi, r, level, true); }
    void columnWriter(int bi, const Area& r, int level) { stripWriter(bi, r, level, false); }

    void dummyCheck(int level)
    {
        if (pending_ >= 0 && pending_ < level)
            line(pending_, 0, 1, QStringLiteral("0"), 0, QStringLiteral("DUMMY"), true);
        pending_ = -1;
    }

    QString offcutName(const PtxOffcut& o) const
    {
        return o.name.isEmpty() ? QStringLiteral("Rest") : o.name;
    }

    // Part field and info text of a block of a plan.
    std::pair<QString, QString> partOf(const PtxBlock& b, bool stack) const
    {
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
        for (int member : c_.stacks.value(planIndex_)) {
            const QList<PtxBlock>& blocks = c_.plans[member].blocks;
            if (bi >= blocks.size())
                continue;
            const auto [f, i] = partOf(blocks[bi], true);
            line(level, 0, 0, f, 1, i, true);
        }
    }

    void offcutLine(const Area& w, int level)
    {
        for (const PtxOffcut& o : c_.offcuts) {
            if (o.plan != planIndex_ || std::fabs(o.x - w.x1) >= 0.00001 || std::fabs(o.y - w.y1) >= 0.00001)
                continue;
            const bool even = level % 2 == 0;
            line(even ? 92 : 91, even ? w.x2 - w.x1 : w.y2 - w.y1, 1, QLatin1Char('X') + QString::number(o.number),
                 plan_->count, offcutName(o), false);
            return;
        }
    }

    // keep: stack and DUMMY lines are written whatever their dimension.
    void line(int level, double dimension, int reps, const QString& part, int runs, const QString& info, bool keep)
    {
        if (!keep && dimension <= 0)
            return;
        ++cut_;
        const QString sep = QStringLiteral(", ");
        out_ << QStringList{QStringLiteral("CUTS"), QStringLiteral("1"), P3(pattern_), P3(cut_), QStringLiteral("0"),
                            P3(level), N(dimension), P3(reps), part.rightJustified(4, QLatin1Char(' ')), P3(runs),
                            Q(info)}
                    .join(sep);
        if (info != QLatin1String("DUMMY"))
            LogDebug3(cut_, levelName(level), dimension);
    }

    PtxCollection& c_;
    QStringList& out_;
    PtxPlan* plan_ = nullptr;
    int planIndex_ = -1;
    int pattern_ = 0;
    int cut_ = 0;
    int pending_ = -1;
    double k_ = 0;
};

} // namespace

QStringList PtxPatterns(PtxCollection& c)
{
    QStringList out;
    QSet<int> members;
    for (const QList<int>& group : c.stacks)
        for (int m : group)
            members.insert(m);
    PatternWriter writer(c, out);
    int pattern = 0;
    for (int i = 0; i < c.plans.size(); ++i) {
        const PtxPlan& p = c.plans[i];
        if (p.board < 0 || members.contains(i))
            continue;
        if (!c.materials[c.boards[p.board].material].selected)
            continue;
        writer.plan(i, ++pattern);
    }
    return out;
}

QStringList PtxFileLines(const PtxInput& in, PtxCollection& c)
{
    return PtxDataSections(in, c) + PtxPatterns(c);
}

} // namespace ptx
