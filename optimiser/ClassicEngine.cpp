/*
 * Optimises one material at a time: it reads the material's master record and stock into `rec`,
 * builds a part type table from the order rows, packs stock boards by a recursive rectangle
 * search, and writes the winning plans as result lines. OptimiseMaterial expects PrepareStock to
 * have filled `rec`. It then runs BuildPartTypeTable, CheckPartsFitStock, SortPartTypes and
 * PrepareQuantities, and loops over rounds. In each round every open stock entry is tried in three
 * passes through OptimiseBoard, PackBoard, FillRectangle and PlaceBlock, and the best board wins.
 * The search shares a pair of plans per depth, a pool of quantity rows and an index of active part
 * types, which RebuildActiveParts rebuilds for each board. Errors go to the services and build up
 * in batchErrors; the free functions at the end map order rows to material names.
 */
#include "optimiser/ClassicEngine.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/FileHandle.h"
#include "foundation/Logs.h"
#include "optimiser/ClassicNumbers.h"
#include "workspace/ResultLine.h"
#include "workspace/Sliver.h"
#include "platform/Dialogs.h"
#include "platform/LibText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace classic {

using text::parseFloat;
using text::roundHalfAway;
using text::textToInt;

// Joins the lines of messages, failure texts and test traces.
const QString CrLf = QStringLiteral("\r\n");

// ---- services and master data defaults --------------------------------------

int64_t ClassicServices::nowMs()
{
    // The timer starts on the first call, so nowMs counts from that call and only differences
    // between its values mean anything; FillRectangle uses them for its deadline.
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

double ClassicServices::nowDays()
{
    // Whole and fractional days since the epoch: 86400000 ms make one day.
    return double(QDateTime::currentMSecsSinceEpoch()) / 86400000.0;
}

void ClassicServices::processPendingMessages()
{
    // Without an application object there is no event loop to pump, and the call does nothing.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

int ClassicServices::askTrimQuestion(const QString& text, const QString& secondButton, bool batchRunning)
{
    // In a batch run no dialog is shown and the answer is 1, the OK choice.
    if (batchRunning)
        return 1;
    platform::DialogRequest req;
    req.kind = platform::DialogRequest::Kind::Confirm;
    req.text = text;
    req.icon = platform::Icon::Question;
    req.buttons = {platform::Button::Ok, platform::Button::Cancel};
    req.buttonCaptions = {QStringLiteral("OK"), secondButton};
    req.defaultButton = platform::Button::Ok;
    const auto answer = platform::dialogs().exec(req);
    // Gives 1 for OK and 2 for the second button or any other way of closing the dialog.
    // TrimReduction reads 2 either as "keep the normal trims" or as "cancel the material".
    return answer.button == platform::Button::Ok ? 1 : 2;
}

void ClassicServices::reportOrderError(const QString& text, const QString& detail)
{
    ::ReportOrderError(text, detail);
}

void ClassicServices::notice(const QString& text, bool batchRunning)
{
    // A notice is dropped in batch runs, while tell below writes the text to the batch log
    // instead.
    if (!batchRunning)
        platform::showMessage(text);
}

void ClassicServices::tell(const QString& text, bool batchRunning)
{
    if (batchRunning)
        WriteBatchLogLine(text);
    else
        platform::showNotice(text, platform::Icon::Warning);
}

std::optional<std::pair<QString, QString>> ClassicMasterData::boardOversizeText(const QString& material) const
{
    // Fields 46 and 47 are the same fields ReadMaterialRecord reads as the board's oversize length
    // and width.
    if (auto r = board(material))
        return std::make_pair(r->field(46), r->field(47));
    return std::nullopt;
}

bool ClassicMasterData::isBoardMaterial(const QString& material) const
{
    // The name is trimmed and upper-cased before the lookup, so callers may pass it as typed in
    // the order.
    return board(UpperText(material.trimmed())).has_value();
}

namespace {
// The first record whose name (field 1) equals the material, letter case aside.
std::optional<MasterRecord> recordNamed(const QList<MasterRecord>& records, const QString& material)
{
    // Linear scan over every record: with two records of the same name, the earlier one is
    // returned.
    const QString m = UpperText(material);
    for (const MasterRecord& r : records)
        if (UpperText(r.field(1)) == m)
            return r;
    return std::nullopt;
}
} // namespace

std::optional<MasterRecord> PlainMasterData::board(const QString& material) const
{
    return recordNamed(boards, material);
}

std::optional<MasterRecord> PlainMasterData::bar(const QString& material) const
{
    return recordNamed(bars, material);
}

std::optional<QString> PlainMasterData::edgeThicknessText(const QString& edgeName) const
{
    // Edge names match regardless of letter case, and the first match wins.
    for (const auto& e : edges)
        if (e.first.compare(edgeName, Qt::CaseInsensitive) == 0)
            return e.second;
    return std::nullopt;
}

// Builds a record from 1-based column/value pairs and pads the skipped columns with empty cells;
// for example {(3, "x")} gives the cells "", "", "x". A later pair for the same column overwrites
// the earlier one.
MasterRecord PlainMasterData::record(const QList<std::pair<int, QString>>& cells)
{
    MasterRecord r;
    for (const auto& c : cells) {
        while (r.cells.size() < c.first)
            r.cells.append(QString());
        r.cells[c.first - 1] = c.second;
    }
    return r;
}

// Compacts the plan in place and keeps the order of the entries. Parts (partType above 0) and
// series entries (below 0) always stay. An offcut stays only when it is worth keeping: a bar
// offcut by its length against minRemnantBarLength, a board offcut by QualifiesAsRemnant. An
// offcut of length 0 or less is always dropped.
void ClassicConstraints::addSeriesRegions(ClassicEngine& engine, TPlanRec& plan)
{
    int k = 0;
    for (int i = 0; i < plan.count; ++i) {
        const TPlanEntryRec& e = plan.entries[i];
        if (e.partType == 0) {
            const bool bar = e.width <= 1;
            const bool keep = bar ? e.length >= engine.minRemnantBarLength
                                  : engine.QualifiesAsRemnant(e.length, e.width, engine.rec.turnable);
            if (!keep || e.length <= 0)
                continue;
        }
        plan.entries[k++] = e;
    }
    plan.count = k;
}

namespace {
ClassicConstraints& defaultConstraints()
{
    // One set of constraints shared by every engine built without its own; the function-local
    // static is built on first use.
    static ClassicConstraints c;
    return c;
}

// Copies the header and only the first `count` entries; entries of `dst` beyond that count keep
// their old content, which no reader looks at.
void copyPlan(TPlanRec& dst, const TPlanRec& src)
{
    if (&dst == &src)
        return;
    dst.usedArea = src.usedArea;
    dst.largestEmpty = src.largestEmpty;
    dst.score = src.score;
    dst.boardLength = src.boardLength;
    dst.boardWidth = src.boardWidth;
    dst.stockIndex = src.stockIndex;
    dst.remnant = src.remnant;
    dst.trims = src.trims;
    dst.count = src.count;
    std::copy(src.entries.begin(), src.entries.begin() + src.count, dst.entries.begin());
}

// Tenths of a millimetre shown as millimetres with one decimal, e.g. 12345 becomes 1234.5.
QString mm1(int32_t tenths) { return text::formatNumber(tenths / 10.0, 1); }

} // namespace

// ---- construction -----------------------------------------------------------

ClassicEngine::ClassicEngine(const RunSettings& s, const cutsize::OrderRows& o, const ClassicMasterData& m,
                             ClassicServices& sv, ClassicConstraints* c)
    : settings(s), order(o), master(m), services(sv), constraints(c ? c : &defaultConstraints())
{
    // Slot 0 is a placeholder: part types are numbered from 1 everywhere, and every loop runs t =
    // 1..PartTypeCount.
    partTypes.resize(1);
    // Edition "BA" changes the packing: parts are chosen only by an exact strip length
    // (ChooseNextPartByScan), and PackBoard forces the longest part first.
    variantBA_ = settings.editionCode == QLatin1String("BA");
    // Only switches on the "FIX:" debug lines written for priority parts in PlaceBlock.
    debugTrace_ = RunningUnderDebugger();
}

void ClassicEngine::ReportOrderError(const QString& text, const QString& detail)
{
    services.reportOrderError(text, detail);
    // The failure text of the material collects what was reported, each
    // error in the lines the run's errors hold it in: handed on line by
    // line, it names nothing a second time.
    batchErrors += OrderErrorLine(text, detail) + CrLf;
}

// ---- stock preparation --------------------------------------------------------

int ClassicEngine::AddStockEntry(int64_t count, bool unlimited, bool remnant, const QString& name, bool special,
                                 double widthMm, double lengthMm)
{
    // Unlimited stock gets UnlimitedCount pieces before the checks below, so even a count of 0 in
    // the master record yields an entry.
    if (unlimited)
        count = UnlimitedCount;
    // Sizes beyond any board (or not numbers at all) never reach the packing.
    if (!(lengthMm > 0 && lengthMm <= MaxStockSizeMm) || !(widthMm >= 0 && widthMm <= MaxStockSizeMm) || count <= 0)
        return -1;
    TBestandRec e;
    // Millimetres become tenths rounded half away from zero: 2800.05 mm becomes 28001.
    e.length = int32_t(roundHalfAway(lengthMm * 10));
    e.width = int32_t(roundHalfAway(widthMm * 10));
    // A width of 0 is a bar; the engine marks bars with a width of 1 and tests for `<= 1`
    // throughout.
    if (e.width == 0)
        e.width = 1;
    if (e.length <= 0)
        return -1;
    // Counts above the int32 range are capped rather than wrapped.
    e.count = int32_t(std::min<int64_t>(count, 0x7FFFFFFF));
    e.name = name;
    e.remnant = remnant;
    e.special = special;
    rec.stock.push_back(e);
    // Returns the index of the new entry, or -1 when the size or count was refused.
    return int(rec.stock.size()) - 1;
}

void ClassicEngine::TrimmedBoardSize(int32_t& length, int32_t& width, bool remnant, bool useReducedTrim)
{
    // Each call resets rec.trims: the reduced trim on all four sides when one is set (>= 0) and
    // wanted, else the saved normal trims. The plan header later records whichever trims were
    // applied.
    if (rec.reducedTrim >= 0 && useReducedTrim)
        rec.trims = {rec.reducedTrim, rec.reducedTrim, rec.reducedTrim, rec.reducedTrim};
    else
        rec.trims = rec.normalTrims;
    if (remnant && !settings.remnantsWithTrim) {
        // Remnants cut without trim: the trims are zeroed so the plan records none, and the size
        // stays whole.
        rec.trims = {0, 0, 0, 0};
        return;
    }
    const int64_t lr = int64_t(rec.trims[Left]) + rec.trims[Right];
    // A pair of trims is taken off only when it is positive and smaller than the side: a length of
    // 28000 with 100 on the left and right gives 27800, while trims summing to 28000 or more leave
    // the length unchanged.
    if (lr > 0 && lr < length)
        length -= int32_t(lr);
    const int64_t tb = int64_t(rec.trims[Top]) + rec.trims[Bottom];
    if (tb > 0 && tb < width)
        width -= int32_t(tb);
}

bool ClassicEngine::WithRemnants(const QString& material) const
{
    // Column 7 of the material's settings row decides per material ("J" means yes); without a row
    // the run-wide setting holds.
    if (const QStringList* row = settings.materialRow(material))
        return UpperText(row->value(7).trimmed()) == QLatin1String("J");
    return settings.useRemnants;
}

void ClassicEngine::SelectPrecision(const QString& material, const MasterRecord* boardRecord)
{
    // Accepts only text made entirely of digits, capped at 1000; anything else, including signs or
    // decimals, counts as 0.
    auto digitsValue = [](const QString& t) -> int {
        const QString s = t.trimmed();
        if (s.isEmpty())
            return 0;
        for (QChar c : s)
            if (!c.isDigit())
                return 0;
        return int(std::min<int64_t>(textToInt(s), 1000));
    };
    int pos = 0;
    // With a comma in the precision list, the variant's list position wins (source 'L'). Otherwise
    // the first non-zero value of the material row's column 4 ('E'), the board column named by
    // precisionFromBoardColumn ('P') and finally the track bar position ('S') is used.
    if (settings.precisionList.contains(QLatin1Char(','))) {
        pos = settings.precisionPosition;
        precisionSource = QLatin1Char('L');
    } else {
        const QStringList* row = settings.materialRow(material);
        pos = row ? digitsValue(row->value(4)) : 0;
        precisionSource = QLatin1Char('E');
        if (pos == 0 && settings.precisionFromBoardColumn > 0 && boardRecord) {
            pos = digitsValue(boardRecord->field(settings.precisionFromBoardColumn));
            if (pos > 0)
                precisionSource = QLatin1Char('P');
        }
        if (pos == 0) {
            pos = settings.trackBarPrecision;
            precisionSource = QLatin1Char('S');
        }
    }
    // Clamped to 0..10 before it indexes settings.precision, which supplies the start accuracy and
    // the countdown length.
    pos = std::clamp(pos, 0, 10);
    precisionPosition = pos;
    // Position 0 asks for a quick result; it holds for this material only.
    quick = pos == 0;
    // With SearchEnded set, every FillRectangle level lowers the accuracy to 1, and KeepBetterPlan
    // stops a level as soon as one of its trials wins.
    if (quick)
        SearchEnded = true;
    startAccuracy = settings.precision[pos].accuracy;
    countdownLength = settings.precision[pos].countdown;
}

void ClassicEngine::SetTrims(const MasterRecord& r, bool board)
{
    // Board field 5 and bar field 17 hold either "reduced-normal" or a normal trim alone, in mm.
    // For example "5-10" gives a reduced trim of 50 and a trim of 100 in tenths. Without a dash
    // the reduced trim comes from the run settings.
    const QString t = board ? r.field(5) : r.field(17);
    int32_t trim = 0;
    if (t.contains(QLatin1Char('-'))) {
        const int p = int(t.indexOf(QLatin1Char('-')));
        rec.reducedTrim = int32_t(roundHalfAway(parseFloat(t.left(p), 0) * 10));
        trim = int32_t(roundHalfAway(parseFloat(t.mid(p + 1), 0) * 10));
    } else {
        trim = int32_t(roundHalfAway(parseFloat(t, 0) * 10));
        rec.reducedTrim = settings.reducedTrimMm * 10;
    }
    // -1 means "no reduced trim" (TrimmedBoardSize and OptimiseBoard test for >= 0), so anything
    // lower is pulled up to it.
    if (rec.reducedTrim < -1)
        rec.reducedTrim = -1;
    // A board with a normal trim of 0 takes separate left, right, bottom and top trims from fields
    // 59 to 62; bars always use the single value.
    if (trim > 0 || !board) {
        rec.trims = {trim, trim, trim, trim};
    } else {
        rec.trims[Left] = int32_t(roundHalfAway(parseFloat(r.field(59), 0) * 10));
        rec.trims[Right] = int32_t(roundHalfAway(parseFloat(r.field(60), 0) * 10));
        rec.trims[Bottom] = int32_t(roundHalfAway(parseFloat(r.field(61), 0) * 10));
        rec.trims[Top] = int32_t(roundHalfAway(parseFloat(r.field(62), 0) * 10));
    }
    // Looked up by rec.name, which PrepareStock sets before this runs, so the material row's
    // column 11 "N" can switch every trim off.
    const QStringList* row = settings.materialRow(rec.name);
    if (row && UpperText(row->value(11).trimmed()) == QLatin1String("N")) {
        rec.trims = {0, 0, 0, 0};
        rec.reducedTrim = 0;
    }
    if (board) {
        if (!settings.trimLeft)
            rec.trims[Left] = 0;
        if (!settings.trimRight)
            rec.trims[Right] = 0;
        if (!settings.trimBottom)
            rec.trims[Bottom] = 0;
        if (!settings.trimTop)
            rec.trims[Top] = 0;
    } else {
        // Bars keep only their left and right trims; top and bottom never apply along a bar.
        if (!settings.barTrimLeft)
            rec.trims[Left] = 0;
        if (!settings.barTrimRight)
            rec.trims[Right] = 0;
        rec.trims[Top] = rec.trims[Bottom] = 0;
    }
    for (int32_t& v : rec.trims)
        v = std::clamp<int32_t>(v, 0, 65535);
    // The clamped trims are saved as normalTrims; TrimmedBoardSize restores them, and
    // TrimReduction and PartNeedsReducedTrim measure against them.
    rec.normalTrims = rec.trims;
}

void ClassicEngine::ReadMaterialRecord(const QString& material, bool& found)
{
    // The board table is searched first; only when it has no record is the bar table used. With
    // neither, `found` stays false and rec keeps its reset values.
    found = false;
    rec.notOptimised = false;
    rec.crossRoll = false;
    rec.isBar = false;
    if (auto r = master.board(material)) {
        found = true;
        const double th = parseFloat(r->field(4), 0);
        // A thickness outside 0..255 mm counts as 0, which also switches off the stack limit that
        // OptimiseMaterial derives from it.
        rec.thickness = th >= 0 && th <= 255 ? int(roundHalfAway(th)) : 0;
        SetTrims(*r, true);
        rec.kerf = int32_t(roundHalfAway(parseFloat(r->field(6), 0) * 10));
        // A board kerf of 0 in the master record falls back to the run's kerf for boards.
        if (rec.kerf == 0)
            rec.kerf = int32_t(roundHalfAway(parseFloat(settings.kerfBoardsMm, 0) * 10));
        const QString grain = UpperText(r->field(7).trimmed());
        // Grain field 7: "J" forbids turning, "B" marks the material as not optimised, and any
        // other value allows turning. Column 5 of the material row then overrides turning both
        // ways.
        rec.turnable = grain != QLatin1String("J");
        rec.notOptimised = grain == QLatin1String("B");
        if (const QStringList* row = settings.materialRow(material)) {
            const QString g = UpperText(row->value(5).trimmed());
            if (g == QLatin1String("J"))
                rec.turnable = false;
            else if (g == QLatin1String("N"))
                rec.turnable = true;
        }
        rec.oversizeLength = int32_t(roundHalfAway(parseFloat(r->field(46), 0) * 10));
        rec.oversizeWidth = int32_t(roundHalfAway(parseFloat(r->field(47), 0) * 10));
        // Gets the board record so that the 'P' precision source can read it.
        SelectPrecision(material, &*r);
        // Column 48 chooses the optimisation mode for this material only.
        const QString mode = UpperText(r->field(48).trimmed());
        if (mode == QLatin1String("V"))
            homogeneousMode = false;
        else if (mode == QLatin1String("S"))
            homogeneousMode = true;
        homogeneousCut = homogeneousMode;
        // The remnant limits from fields 89 to 92 replace the run's values only when non-zero. The
        // area is scaled by 1000000, so 0.5 becomes 500000. Lengths and widths are whole
        // millimetres turned into tenths.
        const double area = parseFloat(r->field(91), 0);
        if (area != 0)
            minRemnantArea = roundHalfAway(area * 1000000.0);
        const int64_t len = textToInt(r->field(89));
        if (len != 0)
            minRemnantLength = int32_t(len * 10);
        const int64_t wid = textToInt(r->field(90));
        if (wid != 0)
            minRemnantWidth = int32_t(wid * 10);
        const int64_t util = textToInt(r->field(92));
        if (util != 0)
            remnantUtilisation = int(std::min<int64_t>(util, 65535));
        rec.stackCount = int32_t(textToInt(r->field(94)));
        // The raster comes from fields 97 and 98, and Y defaults to X. If either is still 0,
        // raster mode is switched off for this material only.
        if (gfkMode) {
            gfkRasterX = int32_t(roundHalfAway(parseFloat(r->field(97), 0) * 10));
            gfkRasterY = int32_t(roundHalfAway(parseFloat(r->field(98), 0) * 10));
            if (gfkRasterY == 0)
                gfkRasterY = gfkRasterX;
            if (gfkRasterX == 0 || gfkRasterY == 0)
                gfkMode = false;
        } else {
            gfkRasterX = gfkRasterY = 0;
        }
        return;
    }
    if (auto r = master.bar(material)) {
        found = true;
        rec.isBar = true;
        rec.thickness = 0;
        SetTrims(*r, false);
        // The bar kerf comes from field 4 and falls back to the run's kerf for bars.
        rec.kerf = int32_t(roundHalfAway(parseFloat(r->field(4), 0) * 10));
        if (rec.kerf == 0)
            rec.kerf = int32_t(roundHalfAway(parseFloat(settings.kerfBarsMm, 0) * 10));
        rec.turnable = false;
        rec.oversizeLength = rec.oversizeWidth = 0;
        SelectPrecision(material, nullptr);
        minRemnantBarLength = settings.barRemnantMinLength;
        // Field 56 (mm) replaces the run's minimum remnant bar length, and field 57 replaces the
        // bar remnant utilisation, each only when non-zero.
        const int64_t l = textToInt(r->field(56));
        if (l != 0)
            minRemnantBarLength = int32_t(l * 10);
        barRemnantUtilisation = settings.barRemnantUtilisation;
        const int64_t u = textToInt(r->field(57));
        if (u != 0)
            barRemnantUtilisation = int(u);
        rec.stackCount = 0;
    }
}

bool ClassicEngine::AddBoardStock(const QString& material)
{
    const auto r = master.board(material);
    if (!r)
        return false;
    // With reordering, or when stock is not managed, every size counts as unlimited.
    const bool unlimited = settings.reorder || !settings.manageStock;
    // One stock size given by its length, width, count and "switched off" column. A "J" in the off
    // column skips the size. A damaged size is reported and skipped. An empty size reads as 0, and
    // AddStockEntry then drops it for lack of a length.
    auto addSize = [&](int l, int w, int c, int off) {
        if (UpperText(r->field(off).trimmed()) == QLatin1String("J"))
            return;
        double length = 0, width = 0;
        if (!StockSizeField(r->field(l), QStringLiteral("Platten"), material, QStringLiteral("Spalte %1").arg(l), length) ||
            !StockSizeField(r->field(w), QStringLiteral("Platten"), material, QStringLiteral("Spalte %1").arg(w), width))
            return;
        AddStockEntry(textToInt(r->field(c)), unlimited, false, QString(), false, width, length);
    };
    // Three fixed size slots, then seven more in column pairs from 22: for k = 2 that is length
    // 26, width 27, count 38 and off column 84.
    addSize(2, 3, 15, 19);
    addSize(8, 9, 16, 20);
    addSize(10, 11, 17, 21);
    for (int k = 0; k <= 6; ++k)
        addSize(22 + 2 * k, 23 + 2 * k, 36 + k, 82 + k);
    // False only when the material has no board record; a record whose sizes are all refused still
    // returns true with no stock added.
    return true;
}

bool ClassicEngine::AddBarStock(const QString& material)
{
    const auto r = master.bar(material);
    if (!r)
        return false;
    const bool unlimited = settings.reorder || !settings.manageStock;
    auto addLength = [&](int l, int c, int off) {
        if (UpperText(r->field(off).trimmed()) == QLatin1String("J"))
            return;
        double length = 0;
        if (!StockSizeField(r->field(l), QStringLiteral("Stangen"), material, QStringLiteral("Spalte %1").arg(l), length))
            return;
        // Bars get width 0, which AddStockEntry turns into the bar width of 1.
        AddStockEntry(textToInt(r->field(c)), unlimited, false, QString(), false, 0, length);
    };
    addLength(2, 10, 14);
    addLength(5, 11, 15);
    addLength(6, 12, 16);
    // After three fixed lengths, seven more follow: for k = 0 that is length 21, count 38 and off
    // column 64.
    for (int k = 0; k <= 6; ++k)
        addLength(21 + k, 38 + k, 64 + k);
    return true;
}

void ClassicEngine::AddRemnantStock(const QString& material)
{
    // Every remnant record of the material counts, matched on field 2 upper-cased against the
    // already upper-cased material; a count of 0 or less or a "J" in field 8 skips it.
    for (const MasterRecord& r : master.remnants()) {
        if (UpperText(r.field(2).trimmed()) != material)
            continue;
        const int64_t count = textToInt(r.field(5));
        if (count <= 0 || UpperText(r.field(8).trimmed()) == QLatin1String("J"))
            continue;
        double length = 0, width = 0;
        if (!StockSizeField(r.field(3), QStringLiteral("Rest"), r.field(1), QStringLiteral("Laenge"), length) ||
            !StockSizeField(r.field(4), QStringLiteral("Rest"), r.field(1), QStringLiteral("Breite"), width))
            continue;
        // The remnant's identifier (field 1) becomes the entry name, and the entry is flagged both
        // remnant and special. NextStockBoard therefore offers it in pass 1 and in pass 2, and
        // RemnantUsedInResult and the plan header find it by that name.
        AddStockEntry(count, false, true, r.field(1), true, width, length);
    }
}

bool ClassicEngine::StockSizeField(const QString& text, const QString& table, const QString& key, const QString& field,
                                   double& mm)
{
    // An empty field is a valid size of 0. A field that is not a number parses as NaN and fails,
    // just like a value outside 0..MaxStockSizeMm.
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        mm = 0;
        return true;
    }
    const double v = parseFloat(t, std::numeric_limits<double>::quiet_NaN());
    if (std::isfinite(v) && v >= 0 && v <= MaxStockSizeMm) {
        mm = v;
        return true;
    }
    // A damaged field may be endless: the message shows its start.
    const QString shown = t.size() > 24 ? t.left(24) + QStringLiteral("...") : t;
    // The key is cut to 40 characters, so a damaged key cannot blow up the message either.
    ReportOrderError(QStringLiteral("Beschädigter Datensatz in Tabelle %1, Schlüssel %2, Feld %3:")
                         .arg(table, key.trimmed().left(40), field),
                     QStringLiteral("\"%1\" ist keine gültige Größe, der Datensatz wird übergangen.").arg(shown));
    return false;
}

void ClassicEngine::AddRollSizes(const MasterRecord& r, int kind)
{
    // Each roll size becomes 20 unlimited entries, stepped by the roll raster. Along the length
    // for kind 1: 1000 x 2000 mm with a raster of 500 gives lengths 1000, 1500, ..., 10500 at
    // width 2000. Across the width for cross rolls (kind 2). Steps beyond MaxStockSizeMm are
    // dropped by AddStockEntry.
    const double raster = settings.rollRasterMm;
    auto addLengths = [&](int l, int w, int off, bool across) {
        if (UpperText(r.field(off).trimmed()) == QLatin1String("J"))
            return;
        const double len = parseFloat(r.field(l), 0), wid = parseFloat(r.field(w), 0);
        if (len <= 0 || wid <= 0)
            return;
        for (int k = 0; k < 20; ++k)
            AddStockEntry(1, true, false, QString(), false, across ? wid + k * raster : wid,
                          across ? len : len + k * raster);
    };
    if (kind == 1) {
        rec.crossRoll = false;
        addLengths(2, 3, 19, false);
        addLengths(8, 9, 20, false);
        addLengths(10, 11, 21, false);
        for (int k = 0; k <= 6; ++k)
            addLengths(22 + 2 * k, 23 + 2 * k, 82 + k, false);
    } else {
        // Cross rolls use only two size slots: 10/11 and 22/23.
        rec.crossRoll = true;
        addLengths(10, 11, 21, true);
        addLengths(22, 23, 82, true);
    }
}

void ClassicEngine::PrepareStock(const QString& materialIn)
{
    // A fresh record and the run's remnant and cut limits for every material, so nothing carries
    // over from the material optimised before.
    rec = stamm_platten_rec();
    QString m = UpperText(materialIn);
    rec.name = m;
    minRemnantArea = settings.remnantMinArea;
    minRemnantLength = settings.remnantMinLength;
    minRemnantWidth = settings.remnantMinWidth;
    remnantUtilisation = std::max(1, settings.remnantUtilisation);
    minRemnantBarLength = settings.barRemnantMinLength;
    barRemnantUtilisation = std::max(1, settings.barRemnantUtilisation);
    preferHorizontalCut = settings.preferHorizontalCut;
    homogeneousMode = settings.homogeneousModeChosen;
    homogeneousCut = homogeneousMode;
    gfkMode = settings.gfkMode;
    if (const QStringList* row = settings.materialRow(m)) {
        // The first letter of the material row's column 12 overrides the cut preference: "L"
        // prefers horizontal cuts, "B" vertical ones.
        const QString lb = UpperText(row->value(12).trimmed().left(1));
        if (lb == QLatin1String("L"))
            preferHorizontalCut = true;
        else if (lb == QLatin1String("B"))
            preferHorizontalCut = false;
    }
    bool found = false;
    if (settings.rollOptimisation) {
        QString lookup = m;
        // In edition TP a "-QUER" material is the cross-roll form of a board: its master record is
        // looked up without the suffix, while rec.name keeps it.
        const bool cross = settings.editionCode == QLatin1String("TP") && m.endsWith(QLatin1String("-QUER"));
        if (cross)
            lookup.chop(5);
        ReadMaterialRecord(lookup, found);
        if (auto r = master.board(lookup))
            AddRollSizes(*r, cross ? 2 : 1);
        // Set after the reads, because ReadMaterialRecord resets crossRoll and AddRollSizes sets
        // it by kind.
        rec.crossRoll = cross;
    } else {
        ReadMaterialRecord(m, found);
        // Stock given with the order replaces the master stock completely; otherwise board sizes
        // are tried first, then bar lengths.
        if (master.hasOrderStock(m)) {
            for (const OrderStockItem& it : master.orderStock(m))
                AddStockEntry(it.count, it.reorder, false, QString(), false, it.widthMm, it.lengthMm);
        } else if (!AddBoardStock(m) && !AddBarStock(m)) {
            ReportOrderError(QStringLiteral("Material ") + m + QStringLiteral(" nicht gefunden!"));
            return;
        }
        // No stock and no remnants allowed: flaw boards may still stand in, but either way the
        // preparation ends before remnants and flaw boards are added below.
        if (rec.stock.empty() && !WithRemnants(m)) {
            // Flaw boards (or truck load areas) of the material are stock too.
            if (!(settings.flawMode && constraints->addFlawBoards(m, rec.stock)))
                ReportOrderError(QStringLiteral("Material ") + m + QStringLiteral(" Kein Lagerbestand vorhanden!"));
            return;
        }
    }
    if (WithRemnants(m))
        AddRemnantStock(m);
    if (settings.flawMode)
        constraints->addFlawBoards(m, rec.stock);
}

// ---- part table -----------------------------------------------------------------

int ClassicEngine::QuantityToCut(int row) const
{
    // The order quantity (column 2), less the produced count (column 20) in truck mode. The result
    // may be 0 or negative, and callers treat that as nothing to cut.
    int64_t q = cutsize::OrderQuantity(order.cell(row, 2)).value_or(0);
    if (settings.truckMode)
        q -= textToInt(order.cell(row, 20));
    return int(q);
}

int ClassicEngine::FindVeneerGroupRow(int startRow, const QString& code) const
{
    // The code is compared as it stands: a code beginning with "L", "B" or
    // "T" finds its own rows.
    for (int r = std::max(1, startRow); r <= order.lastRow(); ++r)
        if (order.cell(r, 14) == code)
            return r;
    return -1;
}

// Gives 0 for no group, 1 for the row that leads a group and 2 for a later member. A "J" group is
// a run of adjacent "J" rows, so a "J" row directly below another "J" row is a member. With any
// other code the first row carrying it anywhere leads: with "X1" in rows 3 and 8, row 3 gives 1
// and row 8 gives 2.
int ClassicEngine::VeneerRole(int row) const
{
    const QString c = order.cell(row, 14);
    if (c.isEmpty() || c == QLatin1String("N"))
        return 0;
    if (c == QLatin1String("J"))
        return row == 1 || order.cell(row - 1, 14) != QLatin1String("J") ? 1 : 2;
    const int first = FindVeneerGroupRow(1, c);
    return first >= row ? 1 : 2;
}

void ClassicEngine::FillPartTypeFromRow(TPartTypeRec& e, int row, QChar kind, int& role) const
{
    // Fills a part type from one row with sizes in tenths. The material, identifier and edges are
    // cut to 80 characters, the veneer text to 4.
    e.sourceRow = row;
    e.identifier = order.cell(row, 1).left(80);
    e.quantity = QuantityToCut(row);
    e.priority = false;
    e.material = RowBaseMaterial(settings, order, row).left(80);
    e.thickness = rec.thickness;
    // A size the engine cannot take leaves the row out; the run names it.
    const std::optional<std::pair<int32_t, int32_t>> size = cutsize::OrderRowSizeTenths(order, row);
    e.length = size ? size->first : 0;
    e.width = size ? size->second : 0;
    // Bar-only materials get width 0, which becomes the bar width of 1; bars then lose their edges
    // and coatings.
    if (cutsize::IsBarOnlyMaterial(e.material))
        e.width = 0;
    if (e.width == 0)
        e.width = 1;
    for (int k = 0; k < 4; ++k) {
        QString edge = order.cell(row, 7 + k).left(80);
        // Bracketed placeholders in the edge columns 7 to 10 become empty edges.
        if (edge.startsWith(QLatin1Char('(')))
            edge.clear(); // "(Korp)", "(Frnt)", "(Fach)", "(Sock)": no default edges are configured
        e.edges[k] = edge;
    }
    for (int k = 0; k < 2; ++k)
        e.coatings[k] = RowCoatingMaterial(order, master, row, k).left(80);
    if (e.width == 1) {
        e.edges = {};
        e.coatings = {};
    }
    role = VeneerRole(row);
    // Veneer groups apply to board parts and to coating parts only when the run allows them for
    // that kind; otherwise the row counts as a plain part.
    if (kind == QLatin1Char('P') && !settings.veneerForBoards)
        role = 0;
    if ((kind == QLatin1Char('1') || kind == QLatin1Char('2')) && !settings.veneerForCoatings)
        role = 0;
    e.veneerText = role == 1 ? order.cell(row, 14).left(4) : QString();
    e.priority = order.cell(row, 13) == QLatin1String("J");
    const QString tc = order.cell(row, 29);
    // Column 29's first letter, upper-cased, is the part's turn rule ('J' may turn, 'N' never,
    // anything else follows the board); a blank column gives a space.
    e.turnCode = tc.isEmpty() ? QLatin1Char(' ') : tc[0].toUpper();
    // Rows marked not to optimise, rows without a length and group members get quantity 0: members
    // enter the table through BuildVeneerGroup of their group's leader.
    if (PartNotOptimised(order.cell(row, ColNichtOptimieren)) || e.length == 0 || role == 2)
        e.quantity = 0;
}

void ClassicEngine::BuildPartTypeTable(const QString& materialIn)
{
    const QString m = UpperText(materialIn);
    // Slot 0 is restored as the placeholder on every build.
    partTypes.assign(1, TPartTypeRec());
    PartTypeCount = 0;
    QStringList notTaken;
    for (int j = 1; j <= order.lastRow(); ++j) {
        // Each row can give up to three part types: the board part 'P' and, with coatings, coating
        // 1 and coating 2, each only when that coating's material is the one being optimised.
        for (QChar kind : {QLatin1Char('P'), QLatin1Char('1'), QLatin1Char('2')}) {
            if (kind != QLatin1Char('P')) {
                if (!settings.withCoatings)
                    continue;
            }
            TPartTypeRec e;
            int role = 0;
            FillPartTypeFromRow(e, j, kind, role);
            if (kind == QLatin1Char('1') && e.coatings[0] != m)
                continue;
            if (kind == QLatin1Char('2') && e.coatings[1] != m)
                continue;
            if (e.quantity <= 0)
                continue;
            // A board part belongs to this material only when the row's run material, including a
            // "-QUER" suffix, equals m.
            if (kind == QLatin1Char('P') && RowRunMaterial(settings, order, master, j) != m)
                continue;
            // A part of a board material without a width the plan line
            // holds is no bar part, and a cut size of none is no part: the
            // row is on no plan, its coatings neither, and the run names it.
            if (cutsize::OrderRowSizeRefused(order, j, master, settings.cutSize))
                continue;
            if (PartTypeCount >= MaxPartTypes) {
                notTaken.append(QString::number(j));
                continue;
            }
            // The material is taken as m, the veneer text is cleared, and the row's size is
            // replaced by its cut size. A bar keeps width 1 whatever PartCutSize gives.
            e.material = m;
            e.row = j;
            e.kind = kind;
            e.veneerText.clear();
            int len = e.width == 1 ? e.length : e.length, wid = e.width;
            const bool bar = e.width == 1;
            cutsize::PartCutSize(len, wid, order, j, kind, settings.cutSize, master);
            e.length = len;
            e.width = bar ? 1 : wid;
            partTypes.push_back(e);
            ++PartTypeCount;
            // A group's leader becomes one combined part of quantity 1 that stands for the whole
            // group; BuildVeneerGroup appends its members right after it and enlarges it.
            if (role == 1) {
                partTypes.back().veneerText = order.cell(j, 14).left(4);
                partTypes.back().quantity = 1;
                BuildVeneerGroup(j, kind, m, PartTypeCount);
            }
        }
    }
    // Rows beyond the table's capacity are named in one error for the material, listed by row
    // number.
    if (!notTaken.isEmpty())
        ReportOrderError(QStringLiteral("Mehr als 5000 Teilearten (") + m +
                             QStringLiteral("): folgende Zeilen wurden nicht optimiert: ") + notTaken.join(QStringLiteral(", ")));
}

void ClassicEngine::BuildVeneerGroup(int r, QChar kind, const QString& m, int combinedIndex)
{
    const QString code = order.cell(r, 14);
    partTypes[combinedIndex].turnCode = QLatin1Char('N');
    // The leader's order quantity from column 2, with no produced count subtracted.
    const int64_t q = cutsize::OrderQuantity(order.cell(r, 2)).value_or(0);
    struct Member { int row; int32_t length, width; };
    QList<Member> members;
    auto addMember = [&](int row) {
        const std::optional<std::pair<int32_t, int32_t>> size = cutsize::OrderRowSizeTenths(order, row);
        int l = size ? size->first : 0;
        int w = size ? size->second : 0;
        cutsize::PartCutSize(l, w, order, row, kind, settings.cutSize, master);
        members.append(Member{row, l, w});
    };
    // Members are the leader row, then either the adjacent "J" rows below it or every later row
    // with the same code, each at its cut size.
    addMember(r);
    if (code == QLatin1String("J")) {
        // A "J" group is the run of adjacent rows marked "J".
        for (int row = r + 1; row <= order.lastRow() && order.cell(row, 14) == QLatin1String("J"); ++row)
            addMember(row);
    } else {
        for (int row = FindVeneerGroupRow(r + 1, code); row > 0; row = FindVeneerGroupRow(row + 1, code))
            addMember(row);
    }
    // Orientation.
    bool widthsEqual = true, lengthsEqual = true;
    int lastDiffering = members.first().row;
    for (const Member& mb : members) {
        if (mb.width != members.first().width)
            widthsEqual = false;
        if (mb.length != members.first().length) {
            lengthsEqual = false;
            lastDiffering = mb.row;
        }
    }
    // All members the same size gives 'T'. Equal widths give 'B' (joined along the length) and
    // equal lengths give 'L' (joined across the width). With neither, an error is reported and 'B'
    // stays.
    QChar o = QLatin1Char('B');
    if (widthsEqual && lengthsEqual)
        o = QLatin1Char('T');
    else if (widthsEqual)
        o = QLatin1Char('B');
    else if (lengthsEqual)
        o = QLatin1Char('L');
    else
        ReportOrderError(QStringLiteral("Durchgehendes Furnier kann nur gesetzt werden,wenn beide Teile das gleiche Länge oder "
                                        "die gleiche Breite haben! (#") +
                         QString::number(members.first().row) + QStringLiteral("<>#") + QString::number(lastDiffering));
    // The veneer text is the orientation letter followed by the code, cut to four characters;
    // WritePartLines reads the first letter to lay the members out.
    const QString vt = (QString(o) + code).left(4);
    partTypes[combinedIndex].veneerText = vt;
    // The combined part grows by one piece plus a kerf for every piece beyond the leader's first,
    // along the join axis. For example, 'B' with two leader pieces of length 5000 and one member
    // of 3000 at a kerf of 40 gives 5000 + 5040 + 3040 = 13080.
    auto grow = [&](const Member& mb) {
        TPartTypeRec& c = partTypes[combinedIndex];
        if (o == QLatin1Char('L'))
            c.width += mb.width + rec.kerf;
        else
            c.length += mb.length + rec.kerf;
    };
    auto append = [&](TPartTypeRec e) {
        if (PartTypeCount >= MaxPartTypes)
            return;
        partTypes.push_back(std::move(e));
        ++PartTypeCount;
    };
    // Members of the first row: copies of its single piece.
    TPartTypeRec first = partTypes[combinedIndex];
    first.quantity = 0;
    first.veneerText = vt;
    first.kind = kind;
    first.priority = false;
    first.length = members.first().length;
    first.width = members.first().width;
    append(first);
    for (int64_t k = 1; k < q; ++k) {
        append(first);
        grow(members.first());
    }
    for (int i = 1; i < members.size(); ++i) {
        const Member& mb = members[i];
        TPartTypeRec e;
        int role = 0;
        FillPartTypeFromRow(e, mb.row, kind, role);
        const QString memberMaterial =
            kind == QLatin1Char('P') ? RowRunMaterial(settings, order, master, mb.row) : e.coatings[kind == QLatin1Char('1') ? 0 : 1];
        if (memberMaterial != m)
            ReportOrderError(QStringLiteral("Durchgehendes Furnier kann nur gesetzt werden,wenn beide Teile das gleiche Material "
                                            "haben! (#") +
                             QString::number(r) + QStringLiteral("<>#") + QString::number(mb.row));
        e.material = m;
        grow(mb);
        e.row = mb.row;
        e.kind = kind;
        e.length = mb.length;
        e.width = mb.width;
        e.veneerText = vt;
        e.quantity = 0;
        append(e);
        const int64_t pieces = cutsize::OrderQuantity(order.cell(mb.row, 2)).value_or(0);
        for (int64_t k = 1; k < pieces; ++k) {
            append(e);
            grow(mb);
        }
    }
}

void ClassicEngine::SortPartTypes()
{
    // Plain part types sort by area, largest first. Against a grouped type, a plain one sorts
    // first because its null character is below any letter. Grouped types sort by orientation
    // letter, then row, then quantity, so a leader (quantity 1) comes before its members (quantity
    // 0).
    auto less = [](const TPartTypeRec& a, const TPartTypeRec& b) {
        const bool ga = !a.veneerText.isEmpty(), gb = !b.veneerText.isEmpty();
        if (!ga && !gb)
            return int64_t(a.length) * a.width > int64_t(b.length) * b.width;
        const QChar ca = ga ? a.veneerText[0] : QChar(), cb = gb ? b.veneerText[0] : QChar();
        if (ca != cb)
            return ca < cb;
        if (a.row != b.row)
            return a.row < b.row;
        return a.quantity > b.quantity;
    };
    // Slot 0 is left out, and stable_sort keeps the members of one row in the order they were
    // appended.
    std::stable_sort(partTypes.begin() + 1, partTypes.end(), less);
}

bool ClassicEngine::CheckPartsFitStock()
{
    // Cross-roll materials in edition TP skip the check.
    if (settings.rollOptimisation && settings.editionCode == QLatin1String("TP") && rec.name.contains(QLatin1String("-QUER")))
        return true;
    int32_t limL = 0, limW = 0;
    bool any = false;
    for (const TBestandRec& s : rec.stock) {
        if (s.count < 1)
            continue;
        any = true;
        // On a turnable material both limits are the largest side of any open entry. Otherwise the
        // largest length and the largest width are taken separately, even when they come from
        // different entries.
        if (rec.turnable) {
            limL = std::max({limL, s.length, s.width});
            limW = limL;
        } else {
            limL = std::max(limL, s.length);
            limW = std::max(limW, s.width);
        }
    }
    if (!any) {
        // The reason replaces whatever batchErrors held, so the failure names this cause.
        batchErrors = QStringLiteral("Material ") + rec.name + QStringLiteral(" nicht vorhanden!");
        return false;
    }
    for (int t = 1; t <= PartTypeCount; ++t) {
        const TPartTypeRec& p = partTypes[t];
        if (p.quantity <= 0)
            continue;
        // Only the first part type that exceeds the limits is named.
        if (p.length > limL || p.width > limW) {
            batchErrors = QStringLiteral("Zeile ") + QString::number(p.row) + QStringLiteral(": Teil zu groß (") + mm1(p.length) +
                          QStringLiteral(" x ") + mm1(p.width) + QStringLiteral(")");
            return false;
        }
    }
    return true;
}

void ClassicEngine::PrepareQuantities()
{
    const int n = PartTypeCount;
    qty.count = n;
    // All arrays are sized n + 1 and index 0 stays unused. Part types without quantity or length
    // keep 0 remaining, so no choice ever picks them.
    qty.remaining.assign(n + 1, 0);
    qty.length.assign(n + 1, 0);
    qty.width.assign(n + 1, 0);
    qty.turnCode.assign(n + 1, ' ');
    qty.priorityLevel.assign(n + 1, 0);
    qty.priority.assign(n + 1, 0);
    qty.veneer.assign(n + 1, 0);
    for (int t = 1; t <= n; ++t) {
        const TPartTypeRec& p = partTypes[t];
        qty.priority[t] = p.priority;
        qty.veneer[t] = !p.veneerText.isEmpty();
        if (p.quantity > 0 && p.length > 0) {
            qty.remaining[t] = p.quantity;
            qty.length[t] = p.length;
            qty.width[t] = p.width;
            qty.turnCode[t] = char(p.turnCode.toLatin1());
            // In truck mode the priority level comes from the fourth edge column's text.
            if (settings.truckMode)
                qty.priorityLevel[t] = uint8_t(textToInt(p.edges[3]));
        }
    }
    steps = 0;
    countdownCounter = 0;
    // Each material starts its search counters and accuracy afresh.
    CurrentAccuracy = startAccuracy;
}

bool ClassicEngine::RowNeedsCrossRoll(int row) const
{
    return classic::RowNeedsCrossRoll(order, master, row, RowBaseMaterial(settings, order, row));
}

QString RowBaseMaterial(const RunSettings& s, const cutsize::OrderRows& order, int row)
{
    // Column 4 upper-cased and trimmed. The placeholders "(KORPUS)", "(FACH)", "(FRONT)" and
    // "(SOCKEL)" map to the run's materials; any other bracketed text stays as it is.
    const QString m = UpperText(order.cell(row, 4).trimmed());
    if (!m.startsWith(QLatin1Char('(')))
        return m;
    if (m == QLatin1String("(KORPUS)"))
        return s.carcassMaterial;
    if (m == QLatin1String("(FACH)"))
        return s.shelfMaterial;
    if (m == QLatin1String("(FRONT)"))
        return s.frontMaterial;
    if (m == QLatin1String("(SOCKEL)"))
        return s.plinthMaterial;
    return m;
}

bool RowNeedsCrossRoll(const cutsize::OrderRows& order, const ClassicMasterData& master, int row, const QString& baseMaterial)
{
    // The row's width (column 6, mm) is compared with the board's first (column 3) and second
    // (column 9) widths, each counting only when not switched off. The row needs a cross roll only
    // when neither covers it: board widths 2070 and 1250 against a row width of 2100 give true.
    // Without a board record the answer is false.
    const double w = parseFloat(order.cell(row, 6), 0);
    const auto r = master.board(baseMaterial);
    if (!r)
        return false;
    auto covers = [&](int sizeColumn, int offColumn) {
        return UpperText(r->field(offColumn).trimmed()) != QLatin1String("J") && parseFloat(r->field(sizeColumn), 0) >= w;
    };
    return !covers(3, 19) && !covers(9, 20);
}

QString RowRunMaterial(const RunSettings& s, const cutsize::OrderRows& order, const ClassicMasterData& master, int row)
{
    QString m = RowBaseMaterial(s, order, row);
    if (s.rollOptimisation && s.editionCode == QLatin1String("TP") && RowNeedsCrossRoll(order, master, row, m))
        m += QStringLiteral("-QUER");
    return m;
}

QString RowCoatingMaterial(const cutsize::OrderRows& order, const ClassicMasterData& master, int row, int index)
{
    const QString c = UpperText(order.cell(row, 11 + index).trimmed());
    // A one-character code in column 11 or 12 is looked up as a coating name; longer text is taken
    // as the coating material itself.
    return c.size() == 1 ? UpperText(master.coatingNameOfCode(c).trimmed()) : c;
}

bool RowToCut(const RunSettings& s, const cutsize::OrderRows& order, const ClassicMasterData& master, int row)
{
    // The same row test that BuildPartTypeTable applies, without the material: pieces left to cut,
    // a non-zero length, not marked "not to optimise" and a size that is not refused.
    int64_t q = cutsize::OrderQuantity(order.cell(row, 2)).value_or(0);
    if (s.truckMode)
        q -= textToInt(order.cell(row, 20));
    const std::optional<std::pair<int32_t, int32_t>> size = cutsize::OrderRowSizeTenths(order, row);
    return q > 0 && size && size->first != 0 && !PartNotOptimised(order.cell(row, ColNichtOptimieren)) &&
           !cutsize::OrderRowSizeRefused(order, row, master, s.cutSize);
}

void ClassicEngine::DropOversizedParts(int32_t largest)
{
    QString lines;
    for (int t = 1; t <= PartTypeCount; ++t) {
        TPartTypeRec& p = partTypes[t];
        // A part is dropped only when both of its sides exceed the largest size; it runs before
        // PrepareQuantities, so dropped parts never enter the search.
        if (p.quantity > 0 && p.length > largest && p.width > largest) {
            p.quantity = 0;
            lines += CrLf + QStringLiteral("Teil zu groß: Zeile ") + QString::number(p.row) + QStringLiteral(" = ") + mm1(p.length) +
                     QStringLiteral(" x ") + mm1(p.width);
        }
    }
    if (!lines.isEmpty())
        services.notice(QStringLiteral("Maximale Teilegröße = ") + QString::number(largest / 10) + lines, settings.batchRunning);
}

bool ClassicEngine::AllPartsPlaced(const int32_t* remaining) const
{
    for (int t = 1; t <= qty.count; ++t)
        if (remaining[t] > 0)
            return false;
    return true;
}

// ---- packing ------------------------------------------------------------------------

struct ClassicEngine::Frame {
    Rect r;
    int64_t area = 0;
    // The utilisation in percent that this level must reach to stop trying further parts; the
    // countdown and the deadline lower it.
    int target = 0;
    int depth = 0;
    // In place mode the trial takes pieces from `q` directly and qtrial goes unused.
    int32_t* q = nullptr;       // the level's quantities
    int32_t* qtrial = nullptr;  // the quantity copy of the current trial
    const char* stripText = "";
};

void ClassicEngine::ensureWorkspace()
{
    if (bestAt_.empty()) {
        // Two plans per depth (the level's best and its current trial); they
        // are swapped, never copied, when a trial wins. A depth gets its
        // plans when a search first reaches it (PlansAt).
        bestAt_.assign(MaxDepth + 2, nullptr);
        trialAt_.assign(MaxDepth + 2, nullptr);
    }
    // The pool holds one quantity row per depth at a stride of count + 1; depth d's row is the
    // trial copy FillRectangle hands to PlaceBlock at that depth. The pool only grows.
    quantityCount_ = qty.count;
    const size_t stride = size_t(quantityCount_) + 1;
    if (qtyPool_.size() < stride * (MaxDepth + 2))
        qtyPool_.assign(stride * (MaxDepth + 2), 0);
}

TPlanRec& ClassicEngine::NewPlansAt(int d)
{
    // The plans live in planPool_ and the per-depth pointers point into them, so growing the pool
    // moves only the owning pointers, never the plans.
    planPool_.push_back(std::make_unique<TPlanRec>());
    bestAt_[size_t(d)] = planPool_.back().get();
    planPool_.push_back(std::make_unique<TPlanRec>());
    trialAt_[size_t(d)] = planPool_.back().get();
    return *bestAt_[size_t(d)];
}

int64_t ClassicEngine::SmallPartScore(int64_t score, int t) const
{
    // Parts below the minimum area (boards) or minimum length (bars) score about a tenth: a score
    // of 50000 becomes 5001. The thresholds are scaled by 100 and by 10 to match part sizes given
    // in tenths.
    const int64_t l = qty.length[t], w = qty.width[t];
    const bool bar = w <= 1;
    if ((!bar && l * w <= int64_t(settings.minAreaMm2) * 100) || (bar && l <= int64_t(settings.minLengthMm) * 10))
        return roundHalfAway(score / 10.0) + 1;
    return score;
}

// Whether x rounded half away from zero (roundHalfAway) is at least t,
// without rounding: asked after every trial's level.
static inline bool RoundsToAtLeast(double x, int64_t t)
{
    // For example, with t = 3, x = 2.5 gives 3.0 >= 3 and counts, while 2.49 does not.
    if (t >= 1)
        return x > 0 && x + 0.5 >= double(t);
    // Every x above 0 rounds to 0 or more; x below 0 rounds to trunc(x - 0.5).
    return x >= 0 || x - 0.5 > double(t - 1);
}

// Whether the utilisation percentage of `used` in `area` less 1 (as
// utilisationPercent() gives it in floating point) rounds to at least
// `target`. Far from the target (a whole point either way) the integers
// decide; close to it the percentage itself.
template <class Percent>
static inline bool ReachesTarget(int64_t used, int64_t area, int64_t target, const Percent& percent)
{
    // The bounds keep both products inside int64. For example, used 70, area 100 and target 68
    // give 7000 >= 6900, which is true at once. With target 70, neither bound decides (7000 < 7100
    // and 7000 > 6900), so the percentage 69 rounds below 70.
    if (target >= 1 && used >= 0 && area > 0 && target < (int64_t(1) << 20) && used < (int64_t(1) << 40) &&
        area < (int64_t(1) << 40)) {
        // used * 100 >= (target + 1) * area: percent - 1 >= target, so it
        // rounds to target or more; used * 100 <= (target - 1) * area:
        // percent - 1 <= target - 2 rounds below target.
        if (used * 100 >= (target + 1) * area)
            return true;
        if (used * 100 <= (target - 1) * area)
            return false;
    }
    return RoundsToAtLeast(percent(), target);
}

// Whether part type t is the answer for rectangle r: pieces left, not the
// size just tried, long enough for a strip, and fitting as it lies or turned.
// Gives 1 (fits as it lies), 2 (fits turned only) or 0.
static inline int AcceptsPart(const QuantityTable& qty, bool boardTurnable, int t, const Rect& r, const int32_t* rem,
                              int32_t pl, int32_t pw, int64_t minStrip)
{
    if (rem[t] <= 0)
        return 0;
    const int32_t l = qty.length[t], w = qty.width[t];
    // pl and pw are the size of the part tried just before, so a part of the same size is never
    // tried twice in a row.
    if (l == pl && w == pw)
        return 0;
    if (minStrip > 0 && l < minStrip)
        return 0;
    if (r.dx >= l && r.dy >= w)
        return 1;
    const char tc = qty.turnCode[t];
    // 'J' always turns and 'N' never does; any other code follows the board's rule.
    const bool mayTurn = tc == 'J' ? true : tc == 'N' ? false : boardTurnable;
    if (mayTurn && r.dx >= w && r.dy >= l)
        return 2;
    return 0;
}

// AcceptsPart for an active type as the tree's choice keeps it.
template <class ActiveType>
static inline int AcceptsActive(const ActiveType& c, const Rect& r, const int32_t* rem, int32_t pl, int32_t pw,
                                int64_t minStrip)
{
    if (rem[c.type] <= 0)
        return 0;
    if (c.length == pl && c.width == pw)
        return 0;
    if (minStrip > 0 && c.length < minStrip)
        return 0;
    if (r.dx >= c.length && r.dy >= c.width)
        return 1;
    if (c.mayTurn && r.dx >= c.width && r.dy >= c.length)
        return 2;
    return 0;
}

int ClassicEngine::ChooseNextPartByScan(const Rect& r, const int32_t* rem, int previous, bool& turnedOnly)
{
    turnedOnly = false;
    // BA: the first part type with pieces whose length equals the rectangle's length exactly and
    // whose width fits. If that is the part just tried, the answer is 0, which ends the level.
    if (variantBA_) {
        for (int t = 1; t <= qty.count; ++t)
            if (rem[t] > 0 && qty.length[t] == r.dx && qty.width[t] <= r.dy)
                return t == previous ? 0 : t;
        return 0;
    }
    const int32_t pl = previous > 0 ? qty.length[previous] : -1;
    const int32_t pw = previous > 0 ? qty.width[previous] : -1;
    const int64_t minStrip = settings.minimumStripLength > 0 ? AreaMm2(r.dx, settings.minimumStripLength) : 0;
    const int n = int(active_.size());
    // Scanning starts after the previous part, so repeated calls walk through the alternatives in
    // table order.
    const int k0 = FirstActiveAfter(previous);
    // No part from here on fits in either orientation: stop at once.
    const int32_t rMin = std::min(r.dx, r.dy), rMax = std::max(r.dx, r.dy);
    for (int k = k0; k < n; ++k) {
        // The suffix minima hold the smallest short and long sides of every active part from
        // position k on. Once either exceeds the rectangle's, no later part fits in any
        // orientation.
        if (sufMinSide_[k] > rMin || sufMinLong_[k] > rMax)
            return 0;
        const int t = active_[k];
        if (const int fit = AcceptsPart(qty, ctx_.turnable, t, r, rem, pl, pw, minStrip)) {
            turnedOnly = fit == 2;
            return t;
        }
    }
    return 0;
}

int ClassicEngine::FirstActiveAfter(int previous) const
{
    // 0 starts at the first active type. An active previous type is found through activePos_;
    // otherwise upper_bound relies on active_ being in ascending order, which RebuildActiveParts
    // guarantees.
    if (previous <= 0)
        return 0;
    return previous <= qty.count && activePos_[previous] >= 0
               ? activePos_[previous] + 1
               : int(std::upper_bound(active_.begin(), active_.end(), previous) - active_.begin());
}

int ClassicEngine::ChooseNextPart(const Rect& r, const int32_t* rem, int previous, bool& turnedOnly)
{
    // The tree knows the turn rule of the board it was built for; under any
    // other (never during a search) the scan answers.
    if (variantBA_ || settings.partChoiceByScan || choiceTurnable_ != ctx_.turnable || choiceLeaves_ == 0)
        return ChooseNextPartByScan(r, rem, previous, turnedOnly);
    turnedOnly = false;
    const int k0 = FirstActiveAfter(previous);
    const int n = int(active_.size());
    if (k0 >= n)
        return 0;
    const int32_t pl = previous > 0 ? qty.length[previous] : -1;
    const int32_t pw = previous > 0 ? qty.width[previous] : -1;
    const int64_t minStrip = settings.minimumStripLength > 0 ? AreaMm2(r.dx, settings.minimumStripLength) : 0;
    // Most answers lie a few places on: look at those one by one first.
    const int32_t rMin = std::min(r.dx, r.dy), rMax = std::max(r.dx, r.dy);
    const ActiveType* types = activeTypes_.data();
    const int near = std::min(n, k0 + 8);
    for (int k = k0; k < near; ++k) {
        if (sufMinSide_[k] > rMin || sufMinLong_[k] > rMax)
            return 0;
        if (const int fit = AcceptsActive(types[k], r, rem, pl, pw, minStrip)) {
            turnedOnly = fit == 2;
            return types[k].type;
        }
    }
    if (near >= n || sufMinSide_[near] > rMin || sufMinLong_[near] > rMax)
        return 0;
    const int from = near;
    const ChoiceNode* tree = choiceTree_.data();
    const int64_t rArea = int64_t(r.dx) * r.dy;
    // Node minima are necessary, not sufficient: a subtree passing this test can still hold no
    // fitting part, so leaves test each part.
    auto mayFit = [&r, rArea](const ChoiceNode& c) {
        return c.area <= rArea &&
               ((c.lyingL <= r.dx && c.lyingW <= r.dy) || (c.turnedL <= r.dx && c.turnedW <= r.dy));
    };
    // Depth-first from the leftmost leaf at or after `from`, skipping every
    // subtree in which no part fits by size: the first leaf that takes the
    // rectangle is the one the scan in table order would have reached.
    struct Pending { int node, lo, hi; };
    Pending stack[64];
    int top = 0;
    // Leaves are blocks of ChoiceBlock active types. Node 1 is the root, node i has children 2i
    // and 2i + 1, and lo and hi are the leaf indexes it covers.
    const int fromBlock = from / ChoiceBlock;
    stack[top++] = {1, 0, choiceLeaves_ - 1};
    while (top > 0) {
        const Pending p = stack[--top];
        // Skips subtrees that end before the starting block, lie past the active types, or hold no
        // part that fits by size.
        if (p.hi < fromBlock || p.lo * ChoiceBlock >= n || !mayFit(tree[p.node]))
            continue;
        if (p.lo == p.hi) {
            // A leaf holds a few types in a row: those are looked at in turn.
            const int end = std::min(n, (p.lo + 1) * ChoiceBlock);
            for (int k = std::max(from, p.lo * ChoiceBlock); k < end; ++k) {
                if (const int fit = AcceptsActive(types[k], r, rem, pl, pw, minStrip)) {
                    turnedOnly = fit == 2;
                    return types[k].type;
                }
            }
            continue;
        }
        const int mid = (p.lo + p.hi) / 2;
        // The right child is pushed first so the left one is popped first, which keeps the search
        // in table order.
        stack[top++] = {2 * p.node + 1, mid + 1, p.hi};
        stack[top++] = {2 * p.node, p.lo, mid};
    }
    return 0;
}

void ClassicEngine::CheckProgress(Frame& f)
{
    // Runs only on non-zero multiples of 1000 steps: pumps pending events, takes over a cancel
    // request, and with a stop or quick mode drops the accuracy to 1.
    if (steps % 1000 == 0 && steps > 0) {
        services.processPendingMessages();
        if (services.cancelRequested())
            StopRequested = true;
        if (StopRequested || quick) {
            CurrentAccuracy = 1;
            SearchEnded = true;
        }
        // After countdownLength such checks, the accuracy and this level's target drop by one
        // each. With a length of 5, after 5000 steps a target of 90 becomes 89, and an accuracy
        // below 0 ends the search.
        if (++countdownCounter == countdownLength) {
            --CurrentAccuracy;
            --f.target;
            countdownCounter = 0;
            if (CurrentAccuracy < 0)
                SearchEnded = true;
        }
    }
    // Every 10000 steps, and at step 0, the counters are shown and the deadline checked. Past the
    // deadline the target falls to 0, so the level stops after its next choice.
    if (steps % 10000 == 0) {
        services.showCounters(steps, CurrentAccuracy, countdownLength);
        if (services.nowMs() > ctx_.deadlineMs) {
            f.target = 0;
            SearchEnded = true;
        }
    }
}

void ClassicEngine::AppendPlan(TPlanRec& into, const TPlanRec& from)
{
    // Adds the child's entries and their used area and score to the trial; largestEmpty keeps the
    // larger of the two.
    for (int i = 0; i < from.count; ++i) {
        // Blocks beyond the plan's capacity are dropped and do not count.
        if (into.count >= MaxPlanEntries)
            break;
        const TPlanEntryRec& e = from.entries[i];
        into.entries[into.count++] = e;
        into.usedArea += e.used;
        into.score += e.score;
    }
    into.largestEmpty = std::max(into.largestEmpty, from.largestEmpty);
}

void ClassicEngine::KeepBetterPlan(Frame& f)
{
    TPlanRec* cand = trialAt_[f.depth];
    TPlanRec* best = bestAt_[f.depth];
    // A trial beats the best by a higher score, or on an equal score by a larger empty rectangle;
    // the old best becomes the buffer of the next trial.
    if (cand->score > best->score || (cand->score == best->score && cand->largestEmpty > best->largestEmpty)) {
        std::swap(trialAt_[f.depth], bestAt_[f.depth]);
        best = bestAt_[f.depth];
        // Percent of the level's area. From an area of 100 on, the area is divided first to keep
        // the product small: area 2000000 and used 1700000 give 1700000 / 20000 = 85.
        const int64_t util = f.area >= 100 ? best->usedArea / (f.area / 100) : best->usedArea * 100 / f.area;
        // Only the top level (the whole board) stops when it reaches its target.
        if (f.depth == 1 && util >= f.target)
            PackingStopped = true;
    }
    // Once the search has ended, the first trial that wins stops the level (the pointers were
    // swapped).
    if (SearchEnded && cand != trialAt_[f.depth])
        PackingStopped = true;
}

// One trial: a block of nx x ny pieces of type t, sized a x b and possibly turned, placed at the
// rectangle's corner, followed by recursive fills of the two rectangles left beside it. The
// trial's plan is built in trialAt_ at this depth, and KeepBetterPlan compares it afterwards.
void ClassicEngine::PlaceBlock(bool vertical, int32_t a, int32_t b, bool turned, int t, Frame& f)
{
    TPlanRec& T = *trialAt_[f.depth];
    T.clear();
    const Rect& R = f.r;
    const int32_t k = rec.kerf;
    const bool boardRect = R.dy > 1;
    const size_t n = size_t(quantityCount_) + 1;
    int32_t* qt = f.qtrial;
    // The trial takes its pieces from the level's quantities themselves;
    // what it and its children took is given back when it ends.
    struct GiveBack {
        std::vector<QuantityChange>* log = nullptr;
        size_t mark = 0;
        int32_t* q = nullptr;
        ~GiveBack()
        {
            if (!log)
                return;
            // Runs on every return path, including the early ones below, so the level's quantities
            // are whole again before the next trial.
            for (size_t i = log->size(); i-- > mark;)
                q[(*log)[i].partType] += (*log)[i].pieces;
            log->resize(mark);
        }
    } giveBack;
    // In place mode the taken pieces are logged in taken_ and given back when the trial ends.
    // Otherwise the trial works on its own copy, either only the span of active types or the whole
    // table when copyTo_ is negative.
    if (inPlace_) {
        qt = f.q;
        giveBack = {&taken_, taken_.size(), f.q};
    } else if (copyTo_ > copyFrom_) {
        // Only the active part types' quantities change during a search; the
        // others are the same in every copy (see RebuildActiveParts).
        std::memcpy(qt + copyFrom_, f.q + copyFrom_, size_t(copyTo_ - copyFrom_) * sizeof(int32_t));
    } else if (copyTo_ < 0) {
        std::memcpy(qt, f.q, n * sizeof(int32_t));
    }

    // Around a flaw the constraints may build the whole trial themselves, and then nothing more is
    // placed here.
    if (settings.flawMode && constraints->splitAroundFlaw(*this, a, b, R, T, qt))
        return;

    const int32_t q = qt[t];
    bool clustering = false;
    int64_t nx = 1, ny = 1;
    // On a bar, more than 20 pieces fitting along it become one block. A bar of 60000 with a kerf
    // of 40 and parts of 2000 takes 60040 / 2040 = 29 pieces, capped at the pieces left.
    if (boardRect) {
        if (settings.cluster) {
            // The block's share of the rectangle in whole percent (rounded
            // down) within the limits, compared without dividing: for x >= 0
            // and y > 0, x / y >= lo exactly when x >= lo * y, and
            // x / y <= hi exactly when x < (hi + 1) * y.
            const int64_t x = int64_t(a) * b * 100, y = int64_t(R.dx) * R.dy;
            clustering = x >= int64_t(settings.minClusterPercent) * y && x < (int64_t(settings.maxClusterPercent) + 1) * y;
        }
    } else {
        const int64_t fit = std::min<int64_t>((int64_t(R.dx) + k) / (int64_t(a) + k), q);
        if (fit > 20)
            nx = fit;
    }
    // Every thousandth trial looks at the clock, cancel and the countdown.
    if (steps % 1000 == 0)
        CheckProgress(f);
    ++steps;
    ++totalSteps;
    // Vertical: first as many pieces across the height as fit (at most q). If more remain, columns
    // along the length are added, limited so nx x ny stays within q, one column below minCluster,
    // one for veneer parts. For example, 28000 x 20700 with 5000 x 3000 parts, kerf 40 and q 10
    // gives ny = 6, nx = 5, cut to 10 / 6 = 1.
    if (clustering && q > 1) {
        if (vertical) {
            ny = (int64_t(R.dy) + k) / (int64_t(b) + k);
            if (ny == 0)
                return;
            ny = std::min<int64_t>(ny, q);
            if (ny < q) {
                nx = (int64_t(R.dx) + k) / (int64_t(a) + k);
                if (nx * ny > q)
                    nx = q / ny;
                if (nx < settings.minCluster)
                    nx = 1;
                if (qty.veneer[t])
                    nx = 1;
            }
        } else {
            nx = std::min<int64_t>((int64_t(R.dx) + k) / (int64_t(a) + k), q);
            if (qty.veneer[t])
                nx = 1;
            if (nx < q) {
                ny = (int64_t(R.dy) + k) / (int64_t(b) + k);
                if (ny == 0)
                    return;
                if (nx * ny > q)
                    ny = q / nx;
                if (ny < settings.minCluster)
                    ny = 1;
            }
        }
    }
    // A block below minCluster on both axes, or above maxCluster on both, falls back to a single
    // piece.
    if (clustering) {
        if (nx < settings.minCluster && ny < settings.minCluster)
            nx = ny = 1;
        if (nx > settings.maxCluster && ny > settings.maxCluster)
            nx = ny = 1;
    }
    int32_t inx = int32_t(nx), iny = int32_t(ny);
    if (clustering && settings.flawMode && nx * ny > 1)
        constraints->limitClusterAtFlaws(a, b, R, k, inx, iny);
    // The flaw limit may cut a block to nothing, which ends the trial empty.
    if (inx < 1 || iny < 1)
        return;
    // The block's extent, with one kerf after each piece in each direction.
    const int64_t W = (int64_t(a) + k) * inx;
    const int64_t H = (int64_t(b) + k) * iny;
    // On bar rectangles only the horizontal placement is checked against the safety zone.
    if (ctx_.safetyActive && (!vertical || boardRect) &&
        !constraints->blockInSafetyZone(*this, R.x, R.y, int32_t(W), int32_t(H)).isEmpty())
        return;
    // The block's pieces come off `qt` before the children fill, so the children see only what is
    // left.
    Take(qt, t, inx * iny);
    char own[11] = {0}, other[11] = {0};
    const bool cutSequence = !settings.cutSequence.isEmpty();
    if (cutSequence) {
        constraints->cutSequenceText(f.stripText, vertical ? 'S' : 'W', own);
        constraints->cutSequenceText(f.stripText, vertical ? 's' : 'w', other);
        // A cut sequence that refuses this direction ends the trial with an empty plan; the pieces
        // taken are given back.
        if (!constraints->cutSequenceAllowed(own))
            return;
    }
    // Every field set in place (see WriteOffcut).
    TPlanEntryRec& e = T.entries[0];
    e.length = e.width = 0;
    e.x = R.x;
    e.y = R.y;
    e.partType = t;
    e.nx = inx;
    e.ny = iny;
    e.turned = turned;
    e.stripSize = vertical ? R.dy : R.dx;
    e.stripAlongY = vertical;
    // Without a cut sequence the text is empty: written as zeros, not read
    // back from `own` just written byte by byte (a stall on every trial).
    if (cutSequence)
        std::memcpy(e.stripText, own, sizeof(own));
    else
        std::memset(e.stripText, 0, sizeof(e.stripText));
    // The score is the pieces' area, ten times that for priority parts, then reduced for small
    // parts.
    e.used = AreaMm2(a, b) * inx * iny;
    e.score = e.used;
    if (qty.priority[t]) {
        e.score *= 10;
        if (debugTrace_)
            LogDebug2(QStringLiteral("FIX:"), partTypes[t].row);
    }
    e.score = SmallPartScore(e.score, t);
    T.count = 1;
    T.usedArea = e.used;
    T.score = e.score;
    T.largestEmpty = 0;

    // Vertical: c1 lies above the block over its width less a kerf, and c2 lies to its right over
    // the full height. Horizontal is the mirror image. For R = 28000 x 20700 with W = 5040 and H =
    // 18240 vertically, c1 = (0, 18240, 5000, 2460) and c2 = (5040, 0, 22960, 20700).
    Rect c1, c2;
    if (vertical) {
        c1 = Rect{R.x, int32_t(R.y + H), int32_t(W - k), int32_t(R.dy - H)};
        c2 = Rect{int32_t(R.x + W), R.y, int32_t(R.dx - W), R.dy};
    } else {
        c1 = Rect{int32_t(R.x + W), R.y, int32_t(R.dx - W), int32_t(H - k)};
        c2 = Rect{R.x, int32_t(R.y + H), R.dx, int32_t(R.dy - H)};
    }
    if (gfkMode) {
        constraints->alignToRaster(*this, c1);
        constraints->alignToRaster(*this, c2);
    }
    // When nothing remains beyond the block along its strip, the entry carries no strip size.
    if (vertical ? c2.dx <= 0 : c2.dy < 1)
        e.stripSize = 0;
    // In the BA variant the named child is shrunk to 1 x 1, so only the other child is filled.
    if (variantBA_) {
        Rect& never = vertical ? c2 : c1;
        never.dx = never.dy = 1;
    }
    // The larger child is filled first (in truck mode always c1), and each takes the cut-sequence
    // text of its direction.
    const bool c1First = settings.truckMode || AreaMm2(c2.dx, c2.dy) >= AreaMm2(c1.dx, c1.dy);
    const Rect& first = c1First ? c1 : c2;
    const Rect& second = c1First ? c2 : c1;
    const char* firstText = c1First ? own : other;
    const char* secondText = c1First ? other : own;
    // Children are filled one level deeper on this trial's quantities; their
    // plans are appended to the trial plan, which stays at this depth.
    if (!AppendIfNothingFits(T, first, qt, f.depth + 1))
        AppendPlan(T, FillRectangle(first, qt, -1, firstText));
    if (!AppendIfNothingFits(T, second, qt, f.depth + 1))
        AppendPlan(T, FillRectangle(second, qt, -1, secondText));
}

inline bool ClassicEngine::KeepsOffcut(const Rect& r) const
{
    // A sliver (the tenth where the last strip ends short of the board) is
    // no offcut, neither a remnant nor a region for series parts.
    if (resultline::IsSliver(r.dx, r.dy, ctx_.width <= 1))
        return false;
    // Board rectangles need QualifiesAsRemnant and bars the minimum remnant length; with series
    // parts every offcut outside a series fill is kept so addSeriesRegions can judge it later.
    const bool keep = r.dy > 1 ? QualifiesAsRemnant(r.dx, r.dy, rec.turnable) : r.dx >= minRemnantBarLength;
    return keep || (settings.seriesParts && !seriesFill);
}

inline const TPlanEntryRec& ClassicEngine::WriteOffcut(const Rect& r, TPlanEntryRec& e) const
{
    // Field by field: a whole default record built and copied costs more
    // than the offcut itself on this path.
    e.x = r.x;
    e.y = r.y;
    e.partType = 0;
    e.nx = e.ny = 1;
    e.length = r.dx;
    e.width = r.dy;
    e.turned = false;
    e.stripAlongY = true;
    e.stripSize = 0;
    std::memset(e.stripText, 0, sizeof(e.stripText));
    // With withRemnantAreaPercent set, an offcut counts as used area: 50 % of 1000 x 600 gives 50
    // x (600000 / 100) / 100 = 300000.
    e.used = e.score =
        settings.withRemnantAreaPercent > 0 ? settings.withRemnantAreaPercent * (int64_t(r.dx) * r.dy / 100) / 100 : 0;
    return e;
}

bool ClassicEngine::AppendIfNothingFits(TPlanRec& into, const Rect& r, int32_t* q, int d)
{
    // Only with the plain part choice do the suffix minima describe every choice a level could
    // make.
    if (!plainChoice_)
        return false;
    const int64_t area = AreaMm2(r.dx, r.dy);
    if (area == 0) {
        // FillRectangle gives an empty plan and changes nothing.
        into.largestEmpty = std::max<int64_t>(into.largestEmpty, 0);
        return true;
    }
    // Too deep: FillRectangle must run so that it reports the depth error.
    if (d > MaxDepth)
        return false;
    if (!active_.empty() && sufMinSide_[0] <= std::min(r.dx, r.dy) && sufMinLong_[0] <= std::max(r.dx, r.dy))
        return false;
    // What FillRectangle leaves behind for such a rectangle.
    PackingStopped = false;
    if (SearchEnded)
        CurrentAccuracy = 1;
    levelQuantities = q;
    int64_t largestEmpty = area;
    if (KeepsOffcut(r)) {
        if (settings.withRemnantAreaPercent > 0)
            largestEmpty = 0;
        // Blocks beyond the plan's capacity are dropped and do not count.
        if (into.count < MaxPlanEntries) {
            const TPlanEntryRec& e = WriteOffcut(r, into.entries[into.count++]);
            into.usedArea += e.used;
            into.score += e.score;
        }
    }
    into.largestEmpty = std::max(into.largestEmpty, largestEmpty);
    return true;
}

// The recursive search for one rectangle, one depth below the caller. It chooses parts one after
// another, tries each lying and turned in both strip directions through PlaceBlock, and keeps the
// better plan. It stops when no part is chosen, packing stops or the target is reached. The
// returned reference is bestAt_ of this depth and is overwritten by the next search at that depth,
// so callers copy or append it at once.
const TPlanRec& ClassicEngine::FillRectangle(const Rect& rIn, int32_t* q, int forcedPart, const char* stripText)
{
    const int d = depth + 1;
    TPlanRec& B0 = PlansAt(std::min(d, MaxDepth + 1));
    B0.clear();
    const int64_t area = AreaMm2(rIn.dx, rIn.dy);
    B0.largestEmpty = area;
    // An empty rectangle gives an empty plan whose largest empty area is 0.
    if (area == 0)
        return B0;
    // A refused cut sequence gives an empty plan whose largest empty area is the whole rectangle.
    if (!settings.cutSequence.isEmpty() && !constraints->cutSequenceAllowed(stripText))
        return B0;
    depth = d;
    if (depth > MaxDepth) {
        PackingStopped = true;
        runError = QStringLiteral("Zu viele Teile pro Platte (") + rec.name + QStringLiteral(")");
        --depth;
        return B0;
    }
    PackingStopped = false;
    // Each whole board (depth 1) gets a fresh deadline from its bar or board timeout.
    if (depth == 1) {
        const int64_t now = services.nowMs();
        ctx_.deadlineMs = now + 1000 * int64_t(ctx_.width <= 1 ? settings.timeoutBarsSeconds : settings.timeoutSeconds);
    }
    if (SearchEnded)
        CurrentAccuracy = 1;
    Frame f;
    f.r = rIn;
    f.area = area;
    f.target = CurrentAccuracy;
    f.depth = d;
    f.q = q;
    f.qtrial = qtyPool_.data() + size_t(d) * (size_t(quantityCount_) + 1);
    f.stripText = stripText;

    const bool web = settings.waveMode;
    int prev = 0;
    bool forcedUsed = false;
    for (;;) {
        bool turnedOnly = false;
        int c = 0;
        levelQuantities = q;
        // The forced part is tried only once and only at depth 1; the next pass of the loop
        // chooses nothing and ends the level.
        if (forcedPart > 0 && d == 1) {
            if (!forcedUsed)
                c = forcedPart;
            forcedUsed = true;
        } else if (settings.truckMode) {
            c = prev;
            do
                c = ChooseNextPart(f.r, q, c, turnedOnly);
            while (c > 0 && !constraints->priorityAllows(*this, c));
        } else if (web) {
            c = constraints->chooseNextWebPart(*this, f.r, turnedOnly, prev);
        } else {
            c = ChooseNextPart(f.r, q, prev, turnedOnly);
        }
        // A choice equal to the part just tried ends the level, e.g. when BA finds the same part
        // again.
        if (c == prev)
            c = 0;
        const bool chosen = c > 0;
        if (chosen) {
            // The level's target follows the accuracy down as the countdown lowers it.
            f.target = std::min(f.target, CurrentAccuracy);
            const char tc = qty.turnCode[c];
            const bool mayTurn = tc == 'J' ? true : tc == 'N' ? false : ctx_.turnable;
            const bool boardRect = f.r.dy > 1;
            // Levels deeper than maxDepth, or rectangles below the small threshold, accept almost
            // any placement.
            if (boardRect && (d > settings.maxDepth || AreaMm2(f.r.dx, f.r.dy) < ctx_.smallThreshold))
                f.target = 1;
            const int32_t a = qty.length[c], b = qty.width[c];
            // The preferred direction is tried first and the other only when packing goes on and
            // the cut need not be homogeneous; bar rectangles are tried only with vertical strips.
            auto tryBoth = [&](int32_t x, int32_t y, bool turned) {
                if (preferHorizontalCut && boardRect) {
                    PlaceBlock(false, x, y, turned, c, f);
                    KeepBetterPlan(f);
                    if (!PackingStopped && !homogeneousCut) {
                        PlaceBlock(true, x, y, turned, c, f);
                        KeepBetterPlan(f);
                    }
                } else {
                    PlaceBlock(true, x, y, turned, c, f);
                    KeepBetterPlan(f);
                    if (!PackingStopped && !homogeneousCut && boardRect) {
                        PlaceBlock(false, x, y, turned, c, f);
                        KeepBetterPlan(f);
                    }
                }
            };
            if (!PackingStopped && !turnedOnly)
                tryBoth(a, b, false);
            // The turned trial needs the part's turn rule and a rectangle that holds it turned.
            if (mayTurn && !PackingStopped && f.r.dx >= b && f.r.dy >= a)
                tryBoth(b, a, true);
        }
        const TPlanRec& best = *bestAt_[d];
        // Worked out only where it is asked: most rectangles end with no
        // part that fits.
        auto utilisationPercent = [&] { return double(best.usedArea) / double(area) * 100.0 - 1.0; };
        auto utilisation = [&] { return roundHalfAway(utilisationPercent()); };
        if (d == 1) {
            // On a board that is neither remnant nor preferred, with exactly one stock entry still
            // open, the first plan found ends the search.
            if (!ctx_.remnantOrPreferred && best.count > 0) {
                int available = 0;
                for (const TBestandRec& s : rec.stock)
                    if (s.used < s.count)
                        ++available;
                if (available == 1)
                    PackingStopped = true;
            }
            if (!PackingStopped)
                services.showUtilisation(int(utilisation()));
        }
        if (!chosen || PackingStopped || ReachesTarget(best.usedArea, area, f.target, utilisationPercent))
            break;
        prev = c;
    }

    TPlanRec& B = *bestAt_[d];
    // With nothing placed, the whole rectangle becomes a single offcut entry when it is kept; its
    // area counts as used only with withRemnantAreaPercent.
    if (B.count == 0 && KeepsOffcut(f.r)) {
        const TPlanEntryRec& e = WriteOffcut(f.r, B.entries[0]);
        B.count = 1;
        if (settings.withRemnantAreaPercent > 0) {
            B.usedArea = B.score = e.used;
            B.largestEmpty = 0;
        }
    }
    // The pieces of the best plan come off the caller's quantities, so its next child or trial
    // sees what is left.
    for (int i = 0; i < B.count; ++i) {
        const TPlanEntryRec& e = B.entries[i];
        if (e.partType > 0)
            Take(q, e.partType, e.nx * e.ny);
    }
    --depth;
    return B;
}

void ClassicEngine::RebuildActiveParts(const int32_t* quantities)
{
    // The plain choice holds unless BA, truck mode, wave mode or a cut sequence brings its own
    // rule.
    plainChoice_ = !variantBA_ && !settings.truckMode && !settings.waveMode && settings.cutSequence.isEmpty();
    active_.clear();
    activePos_.assign(size_t(qty.count) + 1, -1);
    // active_ lists the part types with pieces left in ascending order, and activePos_ maps each
    // type back to its position (-1 for inactive).
    for (int t = 1; t <= qty.count; ++t) {
        if (quantities[t] > 0) {
            activePos_[t] = int32_t(active_.size());
            active_.push_back(t);
        }
    }
    // A search places only active part types (every choice asks for pieces
    // left), so only their quantities change. Every trial's copy starts as
    // the board's quantities; a trial then copies the span of the active
    // types alone and still equals its level's quantities throughout.
    const size_t stride = size_t(quantityCount_) + 1;
    copyFrom_ = 0;
    // -1 means PlaceBlock copies the whole table; 0 with copyFrom_ 0 means it copies nothing.
    copyTo_ = -1; // the whole table
    // The flaw split fills its variants from quantity copies of its own:
    // there each trial keeps a copy too.
    inPlace_ = !settings.flawMode;
    if (inPlace_) {
        copyTo_ = 0;
    } else if (quantityCount_ == qty.count && qtyPool_.size() >= stride * (MaxDepth + 2)) {
        for (int d = 0; d < MaxDepth + 2; ++d)
            std::memcpy(qtyPool_.data() + size_t(d) * stride, quantities, stride * sizeof(int32_t));
        copyFrom_ = active_.empty() ? 0 : active_.front();
        copyTo_ = active_.empty() ? 0 : active_.back() + 1;
    }
    const size_t n = active_.size();
    sufMinSide_.assign(n + 1, INT32_MAX);
    sufMinLong_.assign(n + 1, INT32_MAX);
    // Built backwards, so position k holds the minima of all active types from k to the end.
    for (size_t k = n; k-- > 0;) {
        const int32_t l = qty.length[active_[k]], w = qty.width[active_[k]];
        sufMinSide_[k] = std::min(sufMinSide_[k + 1], std::min(l, w));
        sufMinLong_[k] = std::min(sufMinLong_[k + 1], std::max(l, w));
    }
    // The choice tree over the active types: each node keeps the smallest
    // length and width of its parts as they lie and, for those that may
    // turn on this board, turned, and the smallest part area.
    choiceTurnable_ = ctx_.turnable;
    activeTypes_.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const int t = active_[k];
        const char tc = qty.turnCode[t];
        activeTypes_[k] = {t, qty.length[t], qty.width[t], tc == 'J' ? 1 : tc == 'N' ? 0 : int32_t(ctx_.turnable)};
    }
    // The number of leaves is the smallest power of two that is not below the number of blocks: 5
    // blocks give 8 leaves.
    const int blocks = (int(n) + ChoiceBlock - 1) / ChoiceBlock;
    choiceLeaves_ = 1;
    while (choiceLeaves_ < blocks)
        choiceLeaves_ *= 2;
    if (n == 0)
        choiceLeaves_ = 0;
    // The INT32_MAX and INT64_MAX fillers never fit, so empty leaves and the turned sides of parts
    // that may not turn are always skipped.
    const ChoiceNode none{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT64_MAX};
    choiceTree_.assign(size_t(2 * std::max(choiceLeaves_, 1)), none);
    for (size_t k = 0; k < n; ++k) {
        const int t = active_[k];
        ChoiceNode& c = choiceTree_[size_t(choiceLeaves_) + k / ChoiceBlock];
        c.lyingL = std::min(c.lyingL, qty.length[t]);
        c.lyingW = std::min(c.lyingW, qty.width[t]);
        c.area = std::min(c.area, int64_t(qty.length[t]) * qty.width[t]);
        const char tc = qty.turnCode[t];
        if (tc == 'J' || (tc != 'N' && ctx_.turnable)) {
            c.turnedL = std::min(c.turnedL, qty.width[t]);
            c.turnedW = std::min(c.turnedW, qty.length[t]);
        }
    }
    // Each inner node takes the field-wise minima of its two children, bottom up.
    for (int i = choiceLeaves_ - 1; i >= 1; --i) {
        const ChoiceNode& a = choiceTree_[size_t(2 * i)];
        const ChoiceNode& b = choiceTree_[size_t(2 * i + 1)];
        choiceTree_[size_t(i)] = {std::min(a.lyingL, b.lyingL), std::min(a.lyingW, b.lyingW),
                                  std::min(a.turnedL, b.turnedL), std::min(a.turnedW, b.turnedW),
                                  std::min(a.area, b.area)};
    }
}

void ClassicEngine::PrepareChoice(const int32_t* quantities, bool boardTurnable)
{
    // The turn rule must be set before the rebuild, since the choice tree records it.
    ctx_.turnable = boardTurnable;
    RebuildActiveParts(quantities);
}

// Fills one rectangle from another quantity table (series parts) and keeps the board's state: its
// table, the taken log, the depth, the stop flag and the series flag are restored, and the
// workspace and active index are rebuilt for the board's quantities afterwards.
TPlanRec ClassicEngine::FillWithTable(const QuantityTable& table, const Rect& r)
{
    QuantityTable board = std::move(qty);
    qty = table;
    const bool seriesBefore = seriesFill;
    const int depthBefore = depth;
    const bool stoppedBefore = PackingStopped;
    seriesFill = true;
    depth = 0;
    const size_t takenBefore = taken_.size();
    ensureWorkspace();
    // A copy of the table's quantities, so the fill does not touch the table handed in.
    std::vector<int32_t> q = qty.remaining;
    q.resize(size_t(qty.count) + 1, 0);
    RebuildActiveParts(q.data());
    TPlanRec out;
    // Copied out because the next search at depth 1 reuses the plan FillRectangle returned.
    copyPlan(out, FillRectangle(r, q.data(), -1, ""));
    qty = std::move(board);
    taken_.resize(takenBefore);
    seriesFill = seriesBefore;
    depth = depthBefore;
    PackingStopped = stoppedBefore;
    ensureWorkspace();
    RebuildActiveParts(qty.remaining.data());
    return out;
}

void ClassicEngine::PackBoard(int32_t length, int32_t width, bool turnable, bool remnantOrPreferred, TPlanRec& plan,
                              int32_t* quantities)
{
    // Packs one board of the given trimmed size into `plan` and takes the placed pieces off
    // `quantities`. All search state and the board context are reset first.
    ensureWorkspace();
    plan.clear();
    depth = 0;
    taken_.clear();
    steps = 0;
    countdownCounter = 0;
    PackingStopped = false;
    ctx_ = BoardContext();
    ctx_.width = width;
    ctx_.boardLength = length;
    ctx_.turnable = turnable;
    ctx_.remnantOrPreferred = remnantOrPreferred;
    // The small threshold is notOptimisedPercent of the board area in hundredths; FillRectangle
    // drops the target to 1 below it.
    ctx_.smallThreshold = (AreaMm2(length, width) / 100) * settings.notOptimisedPercent;
    const int32_t v = settings.safetyZoneMm * 10;
    ctx_.safetyActive = v > 0 && (settings.safetyLeft || settings.safetyTop || settings.safetyRight || settings.safetyBottom);

    RebuildActiveParts(quantities);
    int forced = -1;
    // BA: the longest part type with pieces sets the board length, and stock entry 0 is lengthened
    // to match with the trims; the part is forced first only when the board is wide enough for it.
    if (variantBA_) {
        int best = 0;
        for (int t = 1; t <= qty.count; ++t)
            if (quantities[t] > 0 && (best == 0 || qty.length[t] > qty.length[best]))
                best = t;
        if (best > 0) {
            length = qty.length[best];
            if (!rec.stock.empty())
                rec.stock[0].length = length + rec.trims[Left] + rec.trims[Right];
            forced = width < qty.width[best] ? -1 : best;
        }
    } else if (width <= 1 && !remnantOrPreferred) {
        int first = 0;
        for (int t = 1; t <= qty.count; ++t)
            if (quantities[t] > 0) {
                first = t;
                break;
            }
        if (first == 0 || qty.length[first] > length)
            return;
        forced = first;
    }
    packedLength = length;
    packedWidth = width;
    const TPlanRec& B = FillRectangle(Rect{0, 0, length, width}, quantities, forced, "");
    copyPlan(plan, B);
    // A plan made of one offcut only means nothing was placed.
    if (plan.count == 1 && plan.entries[0].partType == 0)
        plan.count = 0;
    if (plan.count == 0)
        return;
    packedLength = length;
    packedWidth = width;
    // For rolls, only the used length (or width for cross rolls) counts as the packed board.
    if (settings.rollOptimisation) {
        if (rec.crossRoll)
            packedWidth = UsedPlanWidth(plan);
        else
            packedLength = UsedPlanLength(plan);
    }
    if (settings.seriesParts && !seriesFill)
        constraints->addSeriesRegions(*this, plan);
}

namespace {
// How far the plan's pieces reach along its length (or across its width),
// a kerf behind each; -1 where no piece is placed.
int64_t reachOf(const TPlanRec& plan, const std::vector<TPartTypeRec>& partTypes, int32_t kerf, bool alongLength)
{
    // The furthest end of any piece along x (or y) with one kerf behind each piece: an entry at x
    // = 0 with nx = 3, parts of 5000 and a kerf of 40 reaches 15120.
    int64_t m = 0;
    bool any = false;
    for (int i = 0; i < plan.count; ++i) {
        const TPlanEntryRec& e = plan.entries[i];
        if (e.partType <= 0)
            continue;
        any = true;
        const TPartTypeRec& p = partTypes[e.partType];
        if (alongLength) {
            const int64_t along = e.turned ? p.width : p.length;
            m = std::max(m, int64_t(e.x) + int64_t(e.nx) * (along + kerf));
        } else {
            const int64_t across = e.turned ? p.length : p.width;
            m = std::max(m, int64_t(e.y) + int64_t(e.ny) * (across + kerf));
        }
    }
    return any ? m : -1;
}
} // namespace

int32_t ClassicEngine::UsedPlanLength(const TPlanRec& plan) const
{
    const int64_t m = reachOf(plan, partTypes, rec.kerf, true);
    // The left and right trims are added to the reach; with no piece placed the result is 0.
    return m >= 0 ? int32_t(m + plan.trims[Left] + plan.trims[Right]) : 0;
}

int32_t ClassicEngine::UsedPlanWidth(const TPlanRec& plan) const
{
    const int64_t m = reachOf(plan, partTypes, rec.kerf, false);
    // Only the top trim is added across the width.
    return m >= 0 ? int32_t(m + plan.trims[Top]) : 0;
}

// ---- board loop -----------------------------------------------------------------

bool ClassicEngine::NextStockBoard(int pass, int& index)
{
    // Passes 1 and 3 start without a flaw board.
    if (settings.flawMode && (pass == 1 || pass == 3))
        constraints->clearFlawBoard();
    for (int i = index + 1; i < int(rec.stock.size()); ++i) {
        const TBestandRec& s = rec.stock[i];
        if (s.used >= s.count)
            continue;
        // Pass 1 offers remnants, pass 2 special entries and pass 3 the plain ones. Entries
        // flagged both remnant and special, as AddRemnantStock makes them, are offered in pass 1
        // and again in pass 2.
        const bool belongs = pass == 1 ? s.remnant : pass == 2 ? s.special : (!s.remnant && !s.special);
        if (!belongs)
            continue;
        index = i;
        rec.currentEntry = i;
        return true;
    }
    return false;
}

double ClassicEngine::PiecesBonus(const TPlanRec& plan) const
{
    int64_t pieces = 0;
    for (int i = 0; i < plan.count; ++i)
        if (plan.entries[i].partType > 0)
            pieces += int64_t(plan.entries[i].nx) * plan.entries[i].ny;
    // largeBoardPercent / 100 per placed piece: 10 % with 12 pieces adds 1.2 to the board's value.
    return settings.largeBoardPercent / 100.0 * double(pieces);
}

int ClassicEngine::PartNeedsReducedTrim() const
{
    // Gives the first part type with pieces that fits no stock entry once the normal trims are
    // taken off, turned too where the material allows; bars keep their width. Gives -1 when every
    // part fits.
    const auto& n = rec.normalTrims;
    for (int t = 1; t <= PartTypeCount; ++t) {
        const TPartTypeRec& p = partTypes[t];
        if (p.quantity <= 0)
            continue;
        bool fits = false;
        for (const TBestandRec& s : rec.stock) {
            const int64_t L = int64_t(s.length) - n[Left] - n[Right];
            const int64_t W = s.width <= 1 ? s.width : int64_t(s.width) - n[Top] - n[Bottom];
            if ((p.length <= L && p.width <= W) || (rec.turnable && p.width <= L && p.length <= W)) {
                fits = true;
                break;
            }
        }
        if (!fits)
            return t;
    }
    return -1;
}

void ClassicEngine::TrimReduction(TPlanRec& plan, int32_t L, int32_t W, bool& cancelled)
{
    // How far the pieces reach without a trailing kerf; the spare length and width beyond that
    // become the new trims.
    int64_t xe = 0, ye = 0;
    for (int i = 0; i < plan.count; ++i) {
        const TPlanEntryRec& e = plan.entries[i];
        if (e.partType <= 0)
            continue;
        const int64_t a = e.turned ? qty.width[e.partType] : qty.length[e.partType];
        const int64_t b = e.turned ? qty.length[e.partType] : qty.width[e.partType];
        xe = std::max(xe, e.x + e.nx * a + (e.nx - 1) * int64_t(rec.kerf));
        ye = std::max(ye, e.y + e.ny * b + (e.ny - 1) * int64_t(rec.kerf));
    }
    const auto& n = rec.normalTrims;
    const int64_t dl = L - xe;
    const int64_t dw = W <= 1 ? 0 : W - ye;
    std::array<int32_t, 4> t{};
    // The left trim gets half the spare length when there is a right trim, the right trim takes
    // the rest, and neither exceeds its normal value. Length 28000, a reach of 27900 and normal
    // trims of 100/100 give 50 and 50. Top and bottom split the same way.
    t[Left] = int32_t(std::min<int64_t>(n[Right] != 0 ? dl / 2 : dl, n[Left]));
    t[Right] = int32_t(std::min<int64_t>(dl - t[Left], n[Right]));
    t[Top] = int32_t(std::min<int64_t>(n[Bottom] != 0 ? dw / 2 : dw, n[Top]));
    t[Bottom] = int32_t(std::min<int64_t>(dw - t[Top], n[Bottom]));
    bool below = false;
    for (int k = 0; k < 4; ++k)
        if (t[k] < n[k])
            below = true;
    // The question comes once per material (trimAnswer is -1 until answered). When some part fits
    // nowhere with normal trims, answer 2 cancels the material. Otherwise answer 2 means "normal
    // trims" and OptimiseBoard packs the board again.
    if (below && trimAnswer < 0) {
        const QString base = QStringLiteral("Um die Platte ") + rec.name + QStringLiteral(" zu optimieren muß der Anschnitt verringert werden");
        const int part = PartNeedsReducedTrim();
        if (part <= 0) {
            trimAnswer = services.askTrimQuestion(base, QStringLiteral("Normalen Anschnitt verwenden"), settings.batchRunning);
        } else {
            const TPartTypeRec& p = partTypes[part];
            const QString text = base + CrLf + QStringLiteral("(Teil ") + mm1(p.length) + QStringLiteral(" x ") + mm1(p.width) + QStringLiteral(")");
            trimAnswer = services.askTrimQuestion(text, QStringLiteral("Optimierung abbrechen"), settings.batchRunning);
            if (trimAnswer == 2) {
                plan.count = 0;
                cancelled = true;
                // The user learns why the material failed.
                ReportOrderError(QStringLiteral("Optimierung abgebrochen:"), text);
            }
        }
    }
    // Pieces reaching past the board leave negative trims, which count as 0.
    for (int k = 0; k < 4; ++k)
        t[k] = std::max(0, t[k]);
    // Offcuts and series regions are cut back to the area inside the new trims.
    const int64_t limX = int64_t(L) - t[Left] - t[Right];
    const int64_t limY = W <= 1 ? W : int64_t(W) - t[Top] - t[Bottom];
    int kept = 0;
    // Offcut and series entries are cut back to the area inside the new trims and dropped when
    // nothing is left; part entries stay as they are.
    for (int i = 0; i < plan.count; ++i) {
        TPlanEntryRec e = plan.entries[i];
        if (e.partType <= 0) {
            if (e.x + int64_t(e.length) > limX)
                e.length = int32_t(limX - e.x);
            if (W > 1 && e.y + int64_t(e.width) > limY)
                e.width = int32_t(limY - e.y);
            if (e.length <= 0 || e.width <= 0)
                continue;
        }
        plan.entries[kept++] = e;
    }
    plan.count = kept;
    rec.trims = t;
}

// Tries one stock entry: trims it, packs it, may reduce the trims, and values the plan as its
// score per area plus the pieces bonus. A plan beats `best` only with a higher value. The
// quantities are restored after every try so each board starts from the same ones, and the
// winner's leftovers go to quantitiesAfter.
void ClassicEngine::OptimiseBoard(const QString& material, bool remnant, bool preferred, bool& cancelled,
                                  std::vector<int32_t>& quantitiesAfter, TPlanRec& best, double& bestValue)
{
    const TBestandRec& entry = rec.stock[rec.currentEntry];
    const int32_t L = entry.length, W = entry.width;
    if (W <= 1)
        CurrentAccuracy = 99999;
    int32_t tL = L, tW = W;
    // The reduced trim is used unless the user has asked for the normal trims (answer 2).
    TrimmedBoardSize(tL, tW, remnant, trimAnswer != 2);
    const int64_t a = AreaMm2(tL, tW);
    if (a <= 1) {
        ReportOrderError(QStringLiteral("Platte ") + material, QStringLiteral("Größe fehlt"));
        return;
    }
    services.showBoard(settings.flawMode && !entry.text.isEmpty()
                           ? material + QLatin1Char(' ') + entry.text
                           : material + QLatin1Char(' ') + QString::number(L / 10) + QStringLiteral(" X ") + QString::number(W / 10));
    const std::vector<int32_t> saved = qty.remaining;
    // One plan buffer per thread, reused on every call so the large plan is not rebuilt for each
    // board.
    static thread_local TPlanRec plan;
    if (settings.flawMode)
        constraints->useFlawBoardOf(*this, rec.currentEntry, rec.trims);
    PackBoard(tL, tW, rec.turnable, remnant || preferred, plan, qty.remaining.data());
    if ((!remnant || settings.remnantsWithTrim) && rec.reducedTrim >= 0 && plan.count > 0) {
        const int answerBefore = trimAnswer;
        TrimReduction(plan, L, W, cancelled);
        // The answer has just become "normal trims": the board is packed again from the saved
        // quantities with the normal trims.
        if (trimAnswer == 2 && answerBefore != 2) {
            qty.remaining = saved;
            tL = L;
            tW = W;
            TrimmedBoardSize(tL, tW, remnant, false);
            if (settings.flawMode)
                constraints->useFlawBoardOf(*this, rec.currentEntry, rec.trims);
            PackBoard(tL, tW, rec.turnable, remnant || preferred, plan, qty.remaining.data());
        }
    }
    const int64_t area = AreaMm2(tL, tW);
    double value = area > 0 ? double(plan.score) / double(area) : 0;
    if (settings.largeBoardPercent != 0 && plan.count > 0)
        value += PiecesBonus(plan);
    if (settings.testMode) {
        TracePlanOffcuts(plan);
        WriteTestTrace(plan, false, bestValue, value);
    }
    if (plan.count > 0 && value > bestValue) {
        bool accept = true;
        if (remnant || preferred) {
            // Remnants and preferred boards must reach their utilisation threshold unless the plan
            // places every remaining part: a value of 0.62 gives 62, which a threshold of 70
            // rejects.
            const int threshold = W <= 1 ? barRemnantUtilisation
                                  : settings.flawMode ? constraints->flawUtilisation()
                                                      : remnantUtilisation;
            if (value * 100 < threshold && !AllPartsPlaced(qty.remaining.data()))
                accept = false; // a rejected plan leaves the best plan as it was
        }
        if (accept) {
            copyPlan(best, plan);
            bestValue = value;
            lastBestValue_ = value;
            quantitiesAfter = qty.remaining;
            best.boardLength = L;
            best.boardWidth = W;
            best.stockIndex = rec.currentEntry;
            best.remnant = remnant;
            best.trims = rec.trims;
        }
    }
    qty.remaining = saved;
}

// Counts how many identical boards of this plan to cut from the same stock entry and leaves Q as
// the quantities after all of them. Repetitions go on while pieces are still needed and the entry
// has boards left. A small over-quantity below overQuantityPercent of the board area is allowed,
// and stackLimit caps the count. Count 5, used 0, four pieces per board and 8 still needed give 3
// boards in all.
int ClassicEngine::StackRepetitions(const TPlanRec& plan, std::vector<int32_t>& Q, int64_t A)
{
    int n = 1;
    TBestandRec& entry = rec.stock[plan.stockIndex];
    // The first board is already counted, hence the extra 1.
    int64_t m = int64_t(entry.count) - entry.used - 1;
    if (m >= 1 && !settings.boardsSingly && plan.count > 0) {
        std::vector<int32_t> copy = Q;
        bool goOn = true;
        do {
            int64_t over = 0;
            bool nothingLeft = true;
            for (int i = 0; i < plan.count; ++i) {
                const TPlanEntryRec& e = plan.entries[i];
                if (e.partType <= 0)
                    continue;
                const int64_t k = int64_t(e.nx) * e.ny;
                const int64_t c = copy[e.partType];
                if (c >= 1)
                    nothingLeft = false;
                if (c < k)
                    over += (k - c) * AreaMm2(qty.length[e.partType], qty.width[e.partType]);
                copy[e.partType] = int32_t(c - k);
            }
            goOn = !nothingLeft;
            if (over > 0) {
                goOn = false;
                // A small over-quantity is accepted, but never a repetition
                // made only of parts nobody needs.
                if (!nothingLeft && A > 0 && double(over) / double(A) * 100.0 < settings.overQuantityPercent)
                    goOn = !(stackLimit >= 2 && n % stackLimit == 0);
            }
            // A stack limit of 2 or more caps the repetitions; a limit of 1 sets no cap here.
            if (stackLimit >= 2 && n >= stackLimit)
                goOn = false;
            if (goOn) {
                ++n;
                Q = copy;
                if (--m < 1)
                    break;
            } else {
                copy = Q;
            }
        } while (goOn);
    }
    // The stock entry's use grows by every board of the stack.
    entry.used += n;
    return n;
}

bool ClassicEngine::RemnantUsedInResult(const QString& identifier) const
{
    // Whether a plan line already in this material's result uses the remnant with this identifier.
    for (const QString& line : result) {
        if (!line.startsWith(QLatin1Char('P')))
            continue;
        const auto h = resultline::parsePlanLine(line);
        if (h && h->remnant && h->remnantId == identifier)
            return true;
    }
    return false;
}

// For the last plan, which places every remaining part, this looks for an unused remnant that
// takes all its pieces. The first remnant reaching utilisation u wins at once; otherwise the one
// with the best value. The quantities are restored either way, and on success the plan is replaced
// by the remnant's plan.
bool ClassicEngine::TryRemnantForPlan(const QString& material, TPlanRec& plan, int u)
{
    (void)material;
    const std::vector<int32_t> saved = qty.remaining;
    std::vector<int32_t> withPlan = qty.remaining;
    // The plan's own pieces are put back so the remnant is packed for exactly those.
    for (int i = 0; i < plan.count; ++i)
        if (plan.entries[i].partType > 0)
            withPlan[plan.entries[i].partType] += plan.entries[i].nx * plan.entries[i].ny;
    static thread_local TPlanRec trial, kept;
    bool found = false;
    double bestValue = -1;
    int keptIndex = -1;
    std::array<int32_t, 4> keptTrims{};
    int index = -1;
    while (NextStockBoard(1, index)) {
        const TBestandRec& s = rec.stock[index];
        if (RemnantUsedInResult(s.name))
            continue;
        int32_t tL = s.length, tW = s.width;
        TrimmedBoardSize(tL, tW, true, false);
        qty.remaining = withPlan;
        PackBoard(tL, tW, rec.turnable, true, trial, qty.remaining.data());
        if (trial.count == 0 || !AllPartsPlaced(qty.remaining.data()))
            continue;
        double value = double(trial.score) / (tL * 0.01 * tW);
        if (settings.largeBoardPercent != 0)
            value += PiecesBonus(trial);
        if (value * 100 >= u || value > bestValue) {
            copyPlan(kept, trial);
            keptIndex = index;
            keptTrims = rec.trims;
            bestValue = value;
            found = true;
            if (value * 100 >= u)
                break;
        }
    }
    if (found) {
        const TBestandRec& s = rec.stock[keptIndex];
        copyPlan(plan, kept);
        plan.boardLength = s.length;
        plan.boardWidth = s.width;
        plan.stockIndex = keptIndex;
        plan.remnant = true;
        plan.trims = keptTrims; // the trims applied for the remnant
    }
    qty.remaining = saved;
    return found;
}

// Runs when no board could take a plan. With plain stock still open, the parts must be too small
// for the safety zone or too large, and their rows are listed as such. Otherwise stock has run
// out, and the missing area or length is reported. Either way the material's result is cleared,
// except in test mode.
void ClassicEngine::EndOfMaterialMessages(const QString& material)
{
    bool stockLeft = false;
    for (const TBestandRec& s : rec.stock)
        if (!s.remnant && s.used < s.count)
            stockLeft = true;
    if (stockLeft) {
        QString small, large;
        const int32_t v = settings.safetyZoneMm * 10;
        const bool zone = v > 0 && (settings.safetyLeft || settings.safetyTop || settings.safetyRight || settings.safetyBottom);
        for (int t = 1; t <= qty.count; ++t) {
            if (qty.remaining[t] <= 0)
                continue;
            const QString line = QStringLiteral("#") + QString::number(partTypes[t].row) + QStringLiteral(" (") + mm1(qty.length[t]) +
                                 QStringLiteral(" x ") + mm1(qty.width[t]) + QStringLiteral(")") + CrLf;
            // A part counts as too small when the safety zone is at least its shorter side.
            if (zone && v >= std::min(qty.length[t], qty.width[t]))
                small += line;
            else
                large += line;
        }
        if (!settings.testMode)
            result.clear();
        if (!small.isEmpty())
            ReportOrderError(QStringLiteral("Teil ist zu klein! (Sicherheitsbereich)") + CrLf + small);
        if (!large.isEmpty())
            ReportOrderError(QStringLiteral("Teil ist zu groß!") + CrLf + large);
        return;
    }
    double area = 0, metres = 0;
    int32_t maxL = 0, maxW = 0;
    bool boards = false;
    for (int t = 1; t <= qty.count; ++t) {
        const int32_t c = qty.remaining[t];
        if (c <= 0)
            continue;
        maxL = std::max(maxL, qty.length[t]);
        maxW = std::max(maxW, qty.width[t]);
        if (qty.width[t] >= 2) {
            boards = true;
            // Tenths to metres: three pieces of 5000 x 3000 give 3 x 0.5 x 0.3 = 0.45 m²; bars
            // count only running metres.
            area += c * (qty.length[t] / 10000.0) * (qty.width[t] / 10000.0);
        }
        metres += c * qty.length[t] / 10000.0;
    }
    if (boards)
        ReportOrderError(QStringLiteral("Platte ") + material,
                         QStringLiteral("Nicht genügend Material auf Lager") + CrLf + QStringLiteral("Es müssen noch ") +
                             text::formatNumber(area, 2) + QStringLiteral("m² optimiert werden") + CrLf +
                             QStringLiteral("Mindestgröße = ") + mm1(maxL) + QStringLiteral(" x ") + mm1(maxW) + QStringLiteral(" mm"));
    else
        ReportOrderError(QStringLiteral("Stange ") + material,
                         QStringLiteral("Nicht genügend Material auf Lager") + CrLf + QStringLiteral("Es müssen noch ") +
                             text::formatNumber(metres, 2) + QStringLiteral("m optimiert werden") + CrLf +
                             QStringLiteral("Mindestgröße = ") + mm1(maxL) + QStringLiteral(" mm"));
    if (!settings.testMode)
        result.clear();
}

// Outside batch runs, with more than ten stock entries, checks each offcut of the plan. It looks
// for a stock entry (not among the last ten) smaller than the offcut on both sides, whose size
// already appears as a plan board in the result, and reports it.
void ClassicEngine::CheckRemnantsOfPlan(const TPlanRec& plan)
{
    if (settings.batchRunning)
        return;
    const int n = int(rec.stock.size());
    if (n <= 10)
        return;
    for (int i = 0; i < plan.count; ++i) {
        const TPlanEntryRec& e = plan.entries[i];
        if (e.partType != 0 || e.length <= 0 || e.width <= 0)
            continue;
        for (int s = 0; s < n - 10; ++s) {
            const TBestandRec& b = rec.stock[s];
            if (b.remnant || b.length <= 1 || b.width <= 1 || b.length >= e.length || b.width >= e.width)
                continue;
            for (const QString& line : result) {
                const auto h = resultline::parsePlanLine(line);
                if (h && h->material == rec.name && h->length == b.length && h->width == b.width) {
                    ReportOrderError(QStringLiteral("Restplatte größer als Platte ") + rec.name + QStringLiteral("  ") +
                                     resultline::formatTenths(b.length) + QStringLiteral(" X ") + resultline::formatTenths(b.width));
                    break;
                }
            }
        }
    }
}

void ClassicEngine::ShowBoardProgress()
{
    // Pieces placed as a whole-number percent: 45 of 120 gives 38.
    if (progressTotal != 0)
        services.showBoardProgress(progressBoards, int(roundHalfAway(progressPlaced * 100.0 / progressTotal)));
}

// Optimises the material on the stock PrepareStock built and fills `result`. Each round keeps the
// best board of the first pass that gives any plan, takes its pieces, stacks repetitions, and
// writes the plan lines. A round without a plan, or a cancel that leaves parts unplaced, ends in
// failure. Gives true only when every part was placed.
bool ClassicEngine::OptimiseMaterial(const QString& materialIn)
{
    const QString m = UpperText(materialIn);
    result.clear();
    batchErrors.clear();
    trimAnswer = -1;
    // The stack limit is the record's stack count, else the stack height divided by the thickness
    // in whole numbers, else 1.
    stackLimit = 1;
    if (rec.stackCount > 0)
        stackLimit = rec.stackCount;
    else if (settings.stackHeight > 0 && rec.thickness > 0)
        stackLimit = settings.stackHeight / rec.thickness;

    BuildPartTypeTable(m);
    if (settings.truckMode) {
        const int largest = settings.truckLargestPartMm > 0 ? settings.truckLargestPartMm : constraints->truckLargestPartMm();
        if (largest > 0)
            DropOversizedParts(largest * 10);
    }
    if (!CheckPartsFitStock())
        return false;
    SortPartTypes();
    PrepareQuantities();
    homogeneousCut = homogeneousMode;
    // Column 10 of the material row overrides the homogeneous cut both ways, and web mode forces
    // it on.
    if (const QStringList* row = settings.materialRow(m)) {
        const QString hg = UpperText(row->value(10).trimmed());
        if (hg == QLatin1String("J"))
            homogeneousCut = true;
        else if (hg == QLatin1String("N"))
            homogeneousCut = false;
    }
    if (settings.webMode)
        homogeneousCut = true;
    services.showBoard(m);
    ShowBoardProgress();

    bool failed = false;
    bool cancelled = false;
    static thread_local TPlanRec best;
    std::vector<int32_t> after;
    while (!AllPartsPlaced(qty.remaining.data()) && !failed) {
        best.clear();
        for (int pass = 1; pass <= 3; ++pass) {
            best.clear();
            double bestValue = 0;
            lastBestValue_ = 0;
            int index = -1;
            while (NextStockBoard(pass, index)) {
                PackingStopped = false;
                // Each board starts with the search ended only in quick mode.
                SearchEnded = quick;
                if (quick)
                    CurrentAccuracy = 1;
                OptimiseBoard(m, rec.stock[index].remnant, rec.stock[index].special, cancelled, after, best, bestValue);
                // A cancel from the trim question ends the pass at once.
                if (cancelled)
                    break;
            }
            if (best.count > 0)
                break;
        }
        if (settings.testMode)
            WriteTestTrace(best, true, 0, lastBestValue_);
        if (best.count > 0) {
            qty.remaining = after;
            if (gfkMode)
                constraints->gfkPostProcess(*this, best);
            int stack = 1;
            if (AllPartsPlaced(qty.remaining.data())) {
                // The last board tries a remnant instead, unless it is one already. It counts once
                // since it is never stacked, and a replaced plan counts on the remnant's entry.
                if (!settings.rollOptimisation && !best.remnant && WithRemnants(m))
                    TryRemnantForPlan(m, best, remnantUtilisation);
                rec.stock[best.stockIndex].used += 1;
            } else {
                stack = StackRepetitions(best, qty.remaining, AreaMm2(best.boardLength, best.boardWidth));
            }
            progressBoards += stack;
            for (int i = 0; i < best.count; ++i) {
                const TPlanEntryRec& e = best.entries[i];
                if (e.partType <= 0)
                    continue;
                // Progress counts the pieces of every stacked board, less any over-quantity
                // (remaining below 0).
                progressPlaced += e.nx * e.ny * stack;
                if (qty.remaining[e.partType] < 0)
                    progressPlaced += qty.remaining[e.partType];
            }
            ShowBoardProgress();
            WritePlanLines(best, stack, best.boardLength, best.boardWidth, best.remnant);
            if (!best.remnant && !settings.rollOptimisation)
                CheckRemnantsOfPlan(best);
            if (cancelled && !AllPartsPlaced(qty.remaining.data()))
                failed = true;
        } else {
            if (cancelled)
                failed = true;
            else {
                EndOfMaterialMessages(m);
                failed = true;
            }
        }
        // Every later round starts one above the material's start accuracy.
        CurrentAccuracy = startAccuracy + 1;
        // Web mode places a single board per call.
        if (settings.webMode)
            break;
    }
    return !failed;
}

// ---- result lines -----------------------------------------------------------------

void ClassicEngine::WritePartLines(const TPlanRec& plan, int i)
{
    using resultline::Engine;
    const TPlanEntryRec& e = plan.entries[i];
    const TPartTypeRec& p = partTypes[e.partType];
    // A plain part gives one line; a veneer group's combined entry gives one line per member
    // piece.
    if (p.veneerText.isEmpty()) {
        result.append(resultline::partLine(Engine::Classic, p.row, QString(p.kind), p.identifier, e.x, e.y, e.nx, e.ny,
                                           p.length, p.width, e.turned, e.stripSize, e.stripAlongY, QString(),
                                           QString::fromLatin1(e.stripText)));
        return;
    }
    // The entry stands for a joined veneer group: one line per member.
    int64_t offX = 0, offY = 0;
    // Members follow the leader with the same veneer text and quantity 0; a part type with the
    // same text and a quantity is the next group and ends the walk.
    for (int u = e.partType + 1; u <= PartTypeCount; ++u) {
        const TPartTypeRec& mb = partTypes[u];
        if (mb.veneerText != p.veneerText)
            continue;
        if (mb.quantity != 0)
            break; // the next group with the same text
        // Along y each member carries its own width as the strip size; otherwise only the first
        // member carries the entry's strip size.
        const int32_t strip = e.stripAlongY ? mb.width : (offX == 0 ? e.stripSize : 0);
        result.append(resultline::partLine(Engine::Classic, mb.row, QString(mb.kind), mb.identifier, e.x + offX, e.y + offY, 1,
                                           e.ny, mb.length, mb.width, e.turned, strip, e.stripAlongY, mb.veneerText,
                                           QString::fromLatin1(e.stripText)));
        // 'L' groups stack members across the width (width plus kerf, times ny), the others lay
        // them along the length (length plus kerf).
        if (p.veneerText.startsWith(QLatin1Char('L')))
            offY += (int64_t(mb.width) + rec.kerf) * e.ny;
        else
            offX += int64_t(mb.length) + rec.kerf;
    }
}

void ClassicEngine::TracePlanOffcuts(const TPlanRec& plan)
{
    for (int i = 0; i < plan.count; ++i) {
        const TPlanEntryRec& e = plan.entries[i];
        // Called only in test mode from OptimiseBoard, before that board's trace line.
        if (e.partType <= 0 && e.length > 24300)
            LogDebug2(e.length, e.width);
    }
}

// Appends one block per call to the test trace file: the board, then each entry as "#row" (or
// "#(i)" for offcuts and series), the value in percent, and either a plan number for the final
// plan, "OK" for a new best or the best value so far.
void ClassicEngine::WriteTestTrace(const TPlanRec& plan, bool final, double bestValue, double value)
{
    const QString path = settings.testTracePath;
    if (path.isEmpty())
        return;
    QString t;
    const TBestandRec* entry = rec.currentEntry >= 0 && rec.currentEntry < int(rec.stock.size()) ? &rec.stock[rec.currentEntry] : nullptr;
    t += QStringLiteral("Platte:") + rec.name + QStringLiteral("   ") + QString::number(entry ? entry->length / 10 : 0) +
         QStringLiteral(" x ") + QString::number(entry ? entry->width / 10 : 0) + CrLf;
    if (plan.count == 0) {
        t += QStringLiteral("Kein Ergebnis gefunden") + CrLf;
    } else {
        t += final ? QStringLiteral("=  ") : QStringLiteral("    ");
        for (int i = 0; i < plan.count; ++i) {
            const int pt = plan.entries[i].partType;
            if (pt > 0 && pt <= PartTypeCount)
                t += QStringLiteral(" #") + QString::number(partTypes[pt].row);
            else
                t += QStringLiteral(" #(") + QString::number(i) + QLatin1Char(')');
        }
        t += QStringLiteral("  Wert= ") + text::formatNumber(value * 100, 1);
        if (final)
            t += QStringLiteral(" Schnittplan #") + QString::number(++tracePlanNumber_) + CrLf;
        else if (value > bestValue)
            t += QStringLiteral(" OK");
        else
            t += QStringLiteral(" ( Bester = ") + text::formatNumber(bestValue * 100, 1) + QLatin1Char(')');
        t += CrLf;
    }
    // The trace of a data folder is written by every user who runs there in
    // test mode, whatever the umask of the one who made it (by its writer
    // alone in a sticky folder); one that cannot
    // be written is said once.
    // The name itself is appended to, never a link planted there.
    QString reason;
    int error = filehandle::makeFolderForEveryone(QFileInfo(path).absolutePath(), &reason);
    int handle = -1;
    if (error == 0) {
        error = filehandle::openPlain(path, filehandle::Open::Append, filehandle::Missing::Shared, &handle);
        if (error != 0)
            reason = filehandle::openReason(error, path);
    }
    if (error == 0) {
        error = filehandle::writeAll(handle, codepage::toAnsi(t));
        ::close(handle);
        if (error != 0)
            reason = filehandle::openReason(error);
    }
    const bool written = error == 0;
    // Remembers the last path that failed, so a failing file is reported once and again only after
    // it has been written in between.
    static QString failedPath;
    if (!written && failedPath != path) {
        failedPath = path;
        services.tell(QStringLiteral("Die Testdatei %1 kann nicht geschrieben werden: %2")
                          .arg(QDir::toNativeSeparators(path), reason),
                      settings.batchRunning);
    } else if (written && failedPath == path) {
        failedPath.clear();
    }
}

// Writes the plan header line, then one line per entry: parts through WritePartLines, offcuts cut
// back for rolls with slivers dropped, and series entries with their count cut to the board. In
// flaw mode the flaw lines follow.
void ClassicEngine::WritePlanLines(const TPlanRec& plan, int count, int32_t L, int32_t W, bool remnant)
{
    // For rolls, the header carries only the used length (or width for cross rolls).
    if (settings.rollOptimisation) {
        if (rec.crossRoll)
            W = UsedPlanWidth(plan);
        else
            L = UsedPlanLength(plan);
    }
    resultline::PlanHeader h;
    h.material = rec.name;
    h.thickness = W <= 1 ? 0 : rec.thickness;
    h.length = L;
    h.width = W;
    h.kerf = rec.kerf;
    for (int k = 0; k < 4; ++k)
        h.trims[k] = plan.trims[k];
    h.turnable = rec.turnable;
    h.count = count;
    const TBestandRec* entry = plan.stockIndex >= 0 && plan.stockIndex < int(rec.stock.size()) ? &rec.stock[plan.stockIndex] : nullptr;
    const bool flawBoard = entry && settings.flawMode && entry->special && !entry->remnant && !entry->text.isEmpty();
    // A flaw board with stock text is written as a remnant with that text, so the line names the
    // board it came from.
    h.remnant = remnant || flawBoard;
    if (h.remnant && entry)
        h.remnantId = entry->name;
    if (h.remnant && settings.flawMode) {
        h.hasStockText = true;
        h.stockText = entry ? entry->text : QString();
    }
    h.precisionPosition = precisionPosition;
    h.precisionSource = precisionSource;
    result.append(resultline::planLine(h));
    for (int i = 0; i < plan.count; ++i) {
        const TPlanEntryRec& e = plan.entries[i];
        if (e.partType > 0) {
            WritePartLines(plan, i);
        } else if (e.partType == 0) {
            int32_t len = e.length;
            if (settings.rollOptimisation) {
                // Roll offcuts starting beyond the used length are dropped, and overhanging ones
                // are shortened to end inside it.
                if (e.x >= L)
                    continue;
                if (int64_t(e.x) + len > L)
                    len = L - e.x - plan.trims[Left];
            }
            // An offcut cut back (roll, trims) to a sliver is none.
            if (resultline::IsSliver(len, e.width, W <= 1))
                continue;
            result.append(resultline::remnantLine(resultline::Engine::Classic, QString(), e.x, e.y, len, e.width));
        } else {
            // A negative partType -n refers to series row n; sizes are in mm and become tenths.
            const QStringList row = settings.seriesTable.value(-e.partType - 1); // series row n is seriesTable[n - 1]
            const int32_t sl = int32_t(roundHalfAway(parseFloat(row.value(0), 0) * 10));
            const int32_t sw = int32_t(roundHalfAway(parseFloat(row.value(1), 0) * 10));
            const int32_t along = e.turned ? sw : sl;
            int64_t nx = e.nx;
            // The count is cut back until the block ends inside the board. L 20000, left trim 100,
            // x 15000, kerf 40 and a length of 1200 overrun at nx 4 (20060), so nx becomes 4900 /
            // 1240 = 3; below 1 the entry is dropped.
            if (L < int64_t(plan.trims[Left]) + e.x + nx * (int64_t(rec.kerf) + along)) {
                nx = (int64_t(L) - plan.trims[Left] - e.x) / (int64_t(rec.kerf) + along);
                if (nx < 1)
                    continue;
            }
            result.append(resultline::seriesLine(resultline::Engine::Classic, e.x, e.y, int(nx), e.ny, sl, sw == 0 ? 1 : sw,
                                                 e.turned, e.stripSize, e.stripAlongY));
        }
    }
    if (settings.flawMode) {
        // The flaw board of the plan's stock entry is selected again before its lines are written,
        // since later boards may have selected another.
        constraints->useFlawBoardOf(*this, plan.stockIndex, plan.trims);
        constraints->writeFlawLines(result, settings.truckMode);
    }
}

} // namespace classic
