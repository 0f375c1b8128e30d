// Collecting the optimised order for the panel-saw files.

#include "export/PtxExport.h"

#include "platform/LibText.h"
#include "workspace/ResultLine.h"

namespace ptx {

namespace {

// Converts the result's tenths of a millimetre to millimetres, e.g. 25 gives 2.5.
double mm(qint64 tenths)
{
    return tenths / 10.0;
}

// Material names match regardless of case as UpperText sees it, so "mdf" and "MDF" are one
// material.
bool sameKey(const QString& a, const QString& b)
{
    return UpperText(a) == UpperText(b);
}

} // namespace

// Rows count from 1. A row outside 1..rows.size() and a column past the row's end both give an
// empty text.
QString PtxInput::cell(int row, int column) const
{
    if (row < 1 || row > rows.size())
        return {};
    return rows[row - 1].value(column);
}

// Gives the index of the first material whose name matches by sameKey, or -1 when none does;
// callers skip parts and offcuts at -1.
int PtxCollection::materialOf(const QString& key) const
{
    for (int i = 0; i < materials.size(); ++i)
        if (sameKey(materials[i].name, key))
            return i;
    return -1;
}

// Makes one material per distinct name among the P lines, in the order the names first appear. A
// later plan of the same name adds nothing, so thickness, kerf and trims come from its first plan.
QList<PtxMaterial> CollectMaterials(const PtxInput& in)
{
    QList<PtxMaterial> list;
    for (const QString& line : in.result) {
        if (!line.startsWith(QLatin1Char('P')))
            continue;
        const auto h = resultline::parsePlanLine(line);
        // The width is in tenths, so a plan narrower than 2 (0.2 mm) is a bar and brings no
        // material.
        if (!h || h->width < 2) // below 0.2 mm: a bar
            continue;
        bool known = false;
        for (const PtxMaterial& m : list)
            known = known || sameKey(m.name, h->material);
        if (known)
            continue;
        PtxMaterial m;
        m.name = h->material;
        m.thickness = h->thickness;
        m.kerf = mm(h->kerf);
        // Trims are taken only when the matching setting is on; otherwise the fields keep their
        // defaults.
        if (in.trimTopBottom) {
            m.trimBottom = mm(h->trimBottom());
            m.trimTop = mm(h->trimTop());
        }
        if (in.trimLeftRight) {
            m.trimLeft = mm(h->trimLeft());
            m.trimRight = mm(h->trimRight());
        }
        m.noGrain = h->turnable;
        // The stack count comes from board field 94 when it parses to a non-zero number. Otherwise
        // it is the stacking height divided by the thickness, truncated (60 and 19 give 3).
        // Failing both it is 1.
        const std::optional<QString> stack = in.boardField ? in.boardField(m.name, 94) : std::nullopt;
        const int fromTable = stack ? ParseInt(*stack, 0) : 0;
        if (fromTable != 0)
            m.stackCount = fromTable;
        else if (in.stackingHeight > 0 && m.thickness > 0)
            m.stackCount = int(in.stackingHeight / m.thickness);
        else
            m.stackCount = 1;
        // The extra text is board field 210, or empty when there is no lookup or the board is not
        // found.
        const std::optional<QString> extra = in.boardField ? in.boardField(m.name, 210) : std::nullopt;
        m.extraText = extra.value_or(QString());
        list << m;
    }
    return list;
}

namespace {

// Each order row becomes one part when its length (column 5), width (6) and rounded quantity (2)
// are positive and column 4 names a collected material. p.row keeps the row so that T lines of the
// plans can find the part again.
void collectParts(const PtxInput& in, PtxCollection& c)
{
    for (int row = 1; row <= in.rows.size(); ++row) {
        const double length = TextToFloat(in.cell(row, 5));
        const double width = TextToFloat(in.cell(row, 6));
        // The quantity is rounded half away from zero: 2.5 gives 3, 0.4 gives 0 and the row is
        // skipped.
        const int quantity = int(RoundHalfAway(ParseFloat(in.cell(row, 2), 0)));
        const int material = c.materialOf(in.cell(row, 4));
        if (length <= 0 || width <= 0 || quantity <= 0 || material < 0)
            continue;
        PtxPart p;
        p.row = row;
        p.material = material;
        // This cut size is provisional: a T line of the row later overwrites it with the size the
        // plan gives.
        if (in.cutSize) {
            const auto [l, w] = in.cutSize(row);
            p.cutLength = l;
            p.cutWidth = w;
        } else {
            p.cutLength = length;
            p.cutWidth = width;
        }
        p.length = length;
        p.width = width;
        p.quantity = quantity;
        p.remark = in.cell(row, 3);
        p.materialName = in.cell(row, 4);
        p.identifier = in.cell(row, 1);
        p.edgeFront = in.cell(row, 7);
        p.edgeLeft = in.cell(row, 8);
        p.edgeBack = in.cell(row, 9);
        p.edgeRight = in.cell(row, 10);
        p.coatingTop = in.cell(row, 11);
        p.coatingBottom = in.cell(row, 12);
        p.col21 = in.cell(row, 21);
        p.col22 = in.cell(row, 22);
        p.col23 = in.cell(row, 23);
        p.extraData = ExtraDataText(in, row);
        c.parts << p;
    }
}

// Series parts have no order row, so only order parts are found here. The first part of the row
// wins.
int partOfRow(const PtxCollection& c, int row)
{
    for (int i = 0; i < c.parts.size(); ++i)
        if (!c.parts[i].series && c.parts[i].row == row)
            return i;
    return -1;
}

// The part of an S line: the series piece's size as the line gives it, its
// pieces on all boards of the plan.
PtxPart seriesPart(const PtxInput& in, const resultline::BlockRecord& r, int material, const QString& materialName,
                   int planCount)
{
    PtxPart p;
    p.series = true;
    p.material = material;
    p.cutLength = p.length = mm(r.length);
    p.cutWidth = p.width = mm(r.width);
    // The line's pieces on one board times the boards of the plan: 2 by 3 pieces on a plan of 4
    // boards give 24.
    p.quantity = r.nx * r.ny * planCount;
    p.remark = QStringLiteral("Serienteil");
    p.materialName = materialName;
    p.extraData = SeriesExtraDataText(in, p);
    return p;
}

QString remnantBoardName(const QString& id)
{
    // Pads the id to four digits: "7" gives "REST0007". A longer id is kept whole.
    return QStringLiteral("REST") + id.rightJustified(4, QLatin1Char('0'));
}

// Each P line opens a plan, and the T, R and S lines after it belong to that plan. Lines before
// the first P line are ignored.
void collectPlans(const PtxInput& in, PtxCollection& c)
{
    PtxPlan* plan = nullptr;
    for (const QString& line : in.result) {
        const QChar kind = line.isEmpty() ? QChar() : line.at(0);
        if (kind == QLatin1Char('P')) {
            const auto h = resultline::parsePlanLine(line);
            if (!h)
                continue;
            c.plans.append(PtxPlan());
            // The pointer is taken again after every append, because appending may move the list's
            // elements.
            plan = &c.plans.last();
            plan->count = h->count;
            plan->trimLeft = mm(h->trimLeft());
            plan->trimTop = mm(h->trimTop());
            // A bar plan keeps its count and trims but gets no material or board.
            if (h->width < 2)
                continue;
            plan->material = c.materialOf(h->material);
            // The name is set only for remnant boards when remnants are exported; ordinary stock
            // of one size and material shares one board.
            const QString name = in.withRemnants && h->remnant ? remnantBoardName(h->remnantId) : QString();
            const double length = mm(h->length), width = mm(h->width);
            int found = -1;
            for (int b = 0; b < c.boards.size() && found < 0; ++b) {
                const PtxBoard& board = c.boards[b];
                // Two remnants of one size stay two boards: the name takes part.
                if (board.material == plan->material && board.length == length && board.width == width &&
                    board.name == name)
                    found = b;
            }
            if (found < 0) {
                PtxBoard board;
                board.name = name;
                board.material = plan->material;
                board.length = length;
                board.width = width;
                c.boards << board;
                found = int(c.boards.size()) - 1;
            }
            // Plans on the same board add their counts: plans of 3 and 2 boards give that board a
            // count of 5.
            c.boards[found].count += plan->count;
            plan->board = found;
            continue;
        }
        if (!plan || (kind != QLatin1Char('T') && kind != QLatin1Char('R') && kind != QLatin1Char('S')))
            continue;
        const auto r = resultline::parseBlockLine(line);
        if (!r)
            continue;
        // A sliver at the edge of the board holds no material: no offcut
        // record, nothing cut to take it off.
        if (kind == QLatin1Char('R') && cuttree::IsSliver(*r))
            continue;
        PtxBlock b;
        b.column = r->stripAlongY;
        b.x = mm(r->x);
        b.y = mm(r->y);
        // A turned block swaps its sides: length 6000 and width 4000 (tenths) give sx 400.0 and sy
        // 600.0.
        b.sx = mm(r->turned ? r->width : r->length);
        b.sy = mm(r->turned ? r->length : r->width);
        b.nx = r->nx;
        b.ny = r->ny;
        if (kind == QLatin1Char('T')) {
            b.row = r->row();
            b.part = partOfRow(c, b.row);
            // The part's cut size becomes the untouched size the plan gives; when a row appears in
            // several T lines, the last one wins.
            if (b.part >= 0) {
                c.parts[b.part].cutLength = mm(r->length);
                c.parts[b.part].cutWidth = mm(r->width);
            }
            plan->blocks << b;
            continue;
        }
        if (kind == QLatin1Char('S')) {
            // A series piece is cut out and freed as a part is: the saw
            // must not cut through it. A region thinner than a tenth holds none.
            if (plan->material < 0 || cuttree::IsSliver(*r))
                continue;
            // Series parts are appended after the order parts, so their indexes follow those of
            // the order parts. The material index was checked to be non-negative just above.
            c.parts << seriesPart(in, *r, plan->material, c.materials[plan->material].name, plan->count);
            b.part = int(c.parts.size()) - 1;
            plan->blocks << b;
            continue;
        }
        // The remaining kind is R: a remnant record per offcut region, counted as nx times ny
        // times the plan's boards.
        PtxOffcut o;
        o.plan = int(c.plans.size()) - 1;
        o.x = b.x;
        o.y = b.y;
        o.material = plan->material;
        o.length = mm(r->length);
        o.width = mm(r->width);
        o.count = r->nx * plan->count * r->ny;
        o.name = r->field3;
        // The remnant text is looked up only when the name parses to a positive number.
        const int key = ParseInt(o.name, 0);
        if (key > 0 && in.remnantText)
            o.remnantText = in.remnantText(o.name).value_or(QString());
        c.offcuts << o;
        if (in.withRemnants) {
            // Offcut blocks refer to their offcut by OffcutBlockBase plus its index, apart from
            // the part indexes. Without remnants an offcut is recorded but placed in no plan.
            b.part = OffcutBlockBase + int(c.offcuts.size()) - 1;
            plan->blocks << b;
        }
    }
}

// Numbers each list from 1 among the records of selected materials, and gives 0 to the rest. With
// A and C selected and B not, the materials get 1, 0 and 2. A material of -1 counts as unselected.
void number(PtxCollection& c)
{
    int n = 0;
    for (PtxMaterial& m : c.materials)
        m.number = m.selected ? ++n : 0;
    auto selected = [&c](int material) { return material >= 0 && c.materials[material].selected; };
    n = 0;
    for (PtxPart& p : c.parts)
        p.number = selected(p.material) ? ++n : 0;
    n = 0;
    for (PtxBoard& b : c.boards)
        b.number = selected(b.material) ? ++n : 0;
    n = 0;
    for (PtxOffcut& o : c.offcuts)
        o.number = selected(o.material) ? ++n : 0;
}

} // namespace

// The materials, with the counts and selection the dialog gave them, are kept; every other list is
// rebuilt. Parts come before plans because T lines look up parts by row and S lines append to
// them.
void CollectRecords(const PtxInput& in, PtxCollection& c)
{
    c.parts.clear();
    c.boards.clear();
    c.plans.clear();
    c.offcuts.clear();
    c.unwrittenBlocks.clear();
    collectParts(in, c);
    collectPlans(in, c);
    QStringList limits;
    for (const PtxMaterial& m : c.materials)
        if (m.selected)
            limits << m.name + QLatin1Char('=') + QString::number(m.stackCount);
    // The numbering comes last, on the lists as they finally stand.
    c.stacks = GroupStackCuts(in.result, limits);
    BuildScmCutLists(c);
    number(c);
}

// Joins the customer fields of the listed columns in that order, each passed through Q, with
// commas. When any lookup fails (no such customer) the whole text is empty.
QString CustomerText(const std::function<std::optional<QString>(int column)>& field)
{
    QStringList fields;
    for (int column : {13, 15, 16, 2, 10, 3, 6}) {
        const std::optional<QString> v = field(column);
        if (!v)
            return {};
        fields << Q(*v);
    }
    return fields.join(QLatin1Char(','));
}

} // namespace ptx
