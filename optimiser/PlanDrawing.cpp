/*
 * Draws optimisation cutting plans onto a QPainter, either one plan per page or up to four plans
 * of the same material. Everything a drawing reads comes through PlanSources. On the main thread
 * that is the live order, settings and program state. On other threads it is a SnapshotSources
 * copy made by TakePlanSources and installed with DrawFromOnThisThread. A Prepare... call fills
 * the TPlanCanvasRec and the bar line height. DrawPlan then finds the page's P lines, and
 * DrawCurrentPlan scales the page and calls drawOnePlan for each quarter. Scale, quarter origins,
 * piece counter and line cursor live in the per-thread PlanDrawState between these calls.
 */
#include "optimiser/PlanDrawing.h"

#include "optimiser/FlawData.h"
#include "workspace/OrderModel.h"
#include "workspace/OrderReading.h"
#include "workspace/SettingsFiles.h"
#include "foundation/CutSize.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

namespace plans {

using resultline::BlockRecord;
using resultline::PlanHeader;
using resultline::PlanView;

namespace {

// The program-wide plans per page, held at 1 or 4 by SetPlansPerPage. Only ProgramSources reads
// it, so snapshots keep the value they copied.
int plansPerPage_ = 1;
thread_local int threadPlansPerPage_ = 0; // 0: the program's
// When set, ProgramSources::result returns this list instead of the order's optimisation result.
// The pointer is not owned, so the caller must keep the list alive until the override is cleared
// with nullptr.
const QStringList* override_ = nullptr;

// Result lengths and positions are in tenths of a millimetre, so 1234 becomes 123.4 mm.
double mm(qint64 tenths) { return double(tenths) / 10.0; }
// Rounds through RoundHalfAway and truncates the result to int; every pixel coordinate in this
// file goes through here.
int rha(double v) { return int(RoundHalfAway(v)); }

// A blank or whitespace-only setting returns def without parsing; otherwise ParseInt gets def as
// its fallback.
int settingInt(const QString& name, int def)
{
    const QString t = settings::text(name).trimmed();
    if (t.isEmpty())
        return def;
    return ParseInt(t, def);
}

// A threshold setting: blank is off (returns -1).
double thresholdSetting(const QString& name)
{
    const QString t = settings::text(name).trimmed();
    if (t.isEmpty())
        return -1;
    return ParseFloat(t, -1);
}

QColor fieldColour(const QString& edit, quint32 builtIn)
{
    return FieldColour(settings::text(edit), builtIn);
}

// The parsed view of a result list, kept while the list is unchanged (each
// drawing holds the view it read).
std::shared_ptr<const resultline::ParsedResult> parsedCached(const QStringList& lines)
{
    // These three statics are shared by all threads, so the mutex serialises the comparison and
    // the replacement of the cached view.
    static std::mutex guard;
    static QStringList cachedLines;
    static std::shared_ptr<const resultline::ParsedResult> cached;
    const std::lock_guard<std::mutex> lock(guard);
    // The cache is reused only while the cached copy still shares storage with the given list and
    // has the same size. An unchanged result list is parsed once, while any modified list has
    // detached from the copy and gets reparsed. A drawing that holds the old shared_ptr keeps its
    // view after the cache moves on.
    if (!cached || !cachedLines.isSharedWith(lines) || cachedLines.size() != lines.size()) {
        cachedLines = lines;
        cached = std::make_shared<const resultline::ParsedResult>(resultline::parseResult(lines));
    }
    return cached;
}

// Linear search from a result line index to the parsed plan that starts there; any line that is
// not a plan's P line gives -1.
int planIndexOfLine(const resultline::ParsedResult& r, int lineIndex)
{
    for (int i = 0; i < r.plans.size(); ++i)
        if (r.plans[i].lineIndex == lineIndex)
            return i;
    return -1;
}

// --- sources -----------------------------------------------------------------

const std::thread::id programThread = std::this_thread::get_id();

// The thread that owns the order, the master tables and the forms.
bool onProgramThread()
{
    // With a QCoreApplication, the program thread is the application object's thread. Without one,
    // it is the thread that ran static initialisation, captured in programThread.
    if (const QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == programThread;
}

QString identificationOf(const PlanHeader& h, bool flawMode)
{
    // In flaw mode a remnant shows its own id and a board its stock text. Otherwise a remnant gets
    // an "R" prefix and a board has no identification.
    if (flawMode)
        return h.remnant ? h.remnantId : h.stockText;
    return h.remnant ? QStringLiteral("R") + h.remnantId : QString();
}

// What a plan's storage place is looked up by: a remnant by its
// identification without the first character, a board by material and size,
// a bar by material.
QString placeKey(const PlanHeader& h, bool flawMode)
{
    // Outside flaw mode mid(1) drops the "R" that identificationOf adds, so remnant "17" keys as
    // "R|17". In flaw mode it drops the remnant id's own first character.
    if (h.remnant)
        return QStringLiteral("R|") + identificationOf(h, flawMode).mid(1);
    // Board sizes stay in tenths in the key, for example material SPAN at 28000 by 20700 gives
    // "P|SPAN|28000|20700".
    if (!h.isBar())
        return QStringLiteral("P|") + h.material + QLatin1Char('|') + QString::number(h.length) + QLatin1Char('|')
               + QString::number(h.width);
    return QStringLiteral("S|") + h.material;
}

// Follows the same three cases as placeKey, so a snapshot's place table keyed by placeKey holds
// what these table lookups return. Board sizes are passed in millimetres.
QString tablePlace(const PlanHeader& h, bool flawMode)
{
    if (h.remnant)
        return GetRemnantLocation(identificationOf(h, flawMode).mid(1));
    if (!h.isBar())
        return GetBoardLocation(h.material, mm(h.length), mm(h.width));
    return GetBarLocation(h.material);
}

// The material's oversize from the set-up dialog's grid or the board table;
// the edges belong to a part, so not multiplied by them.
std::pair<double, double> tableOversize(const QString& material)
{
    cutsize::Options options = cutsize::Options::fromSettings();
    options.oversizePerEdge = false;
    return cutsize::MaterialOversize(material, QString(), QString(), QString(), QString(), options,
                                     orderreading::Lookup());
}

// Truck mode: the axle loads of the truck whose line in the truck data is
// the plan's identification, from the weights of the rows (column 8).
QString truckLoadOf(const PlanView& plan, bool flawMode, const std::function<QString(int col, int row)>& cell)
{
    // The identification decides which truck line is used; one containing 'S' gets no load text at
    // all.
    const QString id = identificationOf(plan.header, flawMode);
    if (id.contains(QLatin1Char('S')))
        return QString();
    flaw::FlawData& data = flaw::ProgramFlawData();
    // A missing file is told by the run that needs it, not by every drawing.
    if (!data.loaded() && QFileInfo::exists(flaw::FlawData::truckFilePath()))
        data.LoadTruckData();
    // Without loaded truck data the header gets no load text rather than zero weights.
    if (!data.loaded() || !data.truckData())
        return QString();
    double front = 0, rear = 0;
    bool ok = false;
    // The identification must parse as an integer index into the truck lines. A non-number or
    // out-of-range value leaves both axles at 0, and TruckLoadText then reports only the total
    // weight.
    const int index = id.trimmed().toInt(&ok);
    if (ok && index >= 0 && index < data.lines().size()) {
        const flaw::FlawBoard truck = flaw::ParseTruckLine(data.lines()[index], index, cutsize::PlainOrderRows(), 0);
        front = truck.frontAxle();
        rear = truck.rearAxle();
    }
    // Each part row's weight is parsed from order column 8, and a cell that does not parse counts
    // as 0, which TruckLoadText skips.
    return TruckLoadText(plan, front, rear, [&](int row) { return ParseFloat(cell(8, row), 0); });
}

// The program's own sources: the order, its tables and the program state
// where they are (the main thread only).
class ProgramSources final : public PlanSources {
public:
    // Reads the override list when one is set, otherwise the live order result, so result and
    // parsed always describe the same list.
    const QStringList& result() const override { return override_ ? *override_ : Order().OptimisationResult; }
    std::shared_ptr<const resultline::ParsedResult> parsed() const override { return parsedCached(result()); }
    QString storagePlace(const PlanHeader& h) const override { return tablePlace(h, flawMode()); }
    std::pair<double, double> materialOversize(const QString& material) const override
    {
        return tableOversize(material);
    }
    QString truckLoadText(const PlanView& plan) const override
    {
        return truckLoadOf(plan, flawMode(), [this](int col, int row) { return cell(col, row); });
    }
    int rowCount() const override { return Order().SG_Quorix.RowCount(); }
    int colCount() const override { return Order().SG_Quorix.ColCount(); }
    // Out-of-range cells read as empty, matching SnapshotSources::cell, so drawing code can probe
    // any column without checking bounds first.
    QString cell(int col, int row) const override
    {
        const OrderGrid& grid = Order().SG_Quorix;
        if (row < 0 || row >= grid.RowCount() || col < 0 || col >= grid.ColCount())
            return QString();
        return grid.Cell(col, row);
    }
    const QVector<ColourRule>& colourRules() const override { return MainSettings().ColourRules; }
    bool rir() const override
    {
        // RIR is on when the special settings text contains "RIR" in any letter case; blockLabel
        // then numbers pieces as total / counter.
        return MainSettings().Sondereinstellung.contains(QStringLiteral("RIR"), Qt::CaseInsensitive);
    }
    bool flawMode() const override { return Program().FlawMode; }
    bool truckMode() const override { return Program().TruckMode; }
    QString iniVersion() const override { return Program().IniVersion; }
    int plansPerPage() const override { return plansPerPage_; }
};

// What the plans of one result need, read from the program's sources.
class SnapshotSources final : public PlanSources {
public:
    const QStringList& result() const override { return lines; }
    std::shared_ptr<const resultline::ParsedResult> parsed() const override { return view; }
    // A plan whose key was not collected by TakePlanSources gets an empty place, and the header
    // then omits "Lager=".
    QString storagePlace(const PlanHeader& h) const override { return places.value(placeKey(h, flaw)); }
    std::pair<double, double> materialOversize(const QString& material) const override
    {
        // Keys are upper-cased here and in TakePlanSources, so material case does not matter. An
        // unknown material reads as no oversize, (0, 0).
        return oversize.value(UpperText(material), std::pair<double, double>(0, 0));
    }
    // Filled only when the snapshot was taken in truck mode; otherwise every plan reads an empty
    // load text.
    QString truckLoadText(const PlanView& plan) const override { return truckLoads.value(plan.lineIndex); }
    int rowCount() const override { return int(rows.size()); }
    // The column count is taken from row 0, the headings row, and rows of other lengths still
    // answer through QStringList::value.
    int colCount() const override { return rows.isEmpty() ? 0 : int(rows.first().size()); }
    QString cell(int col, int row) const override
    {
        // QStringList::value gives an empty string for a column past the row's end, so short rows
        // behave like the bounds-checked program grid.
        return row >= 0 && row < rows.size() ? rows[row].value(col) : QString();
    }
    const QVector<ColourRule>& colourRules() const override { return rules; }
    bool rir() const override { return specialRir; }
    bool flawMode() const override { return flaw; }
    bool truckMode() const override { return truck; }
    QString iniVersion() const override { return version; }
    int plansPerPage() const override { return perPage; }

    QStringList lines;
    // Starts as an empty parsed result, so the unfilled instance returned by Sources off the main
    // thread has no plans to draw.
    std::shared_ptr<const resultline::ParsedResult> view = std::make_shared<const resultline::ParsedResult>();
    QHash<QString, QString> places;                        // by placeKey
    QHash<QString, std::pair<double, double>> oversize;    // by material, upper case
    QHash<int, QString> truckLoads;                        // by the plan's P line
    QVector<QStringList> rows;                             // the order grid's cells, row 0 the headings
    QVector<ColourRule> rules;
    bool specialRir = false, flaw = false, truck = false;
    QString version;
    int perPage = 1;
};

// Installed and restored by DrawFromOnThisThread; while it is null, Sources picks the program's
// sources or the empty snapshot.
thread_local const PlanSources* threadSources = nullptr;

// For R and S blocks, a field3 of "0" or empty gives no text, and field3 "12" gives "R 12" or "S
// 12". Other kinds return field3 unchanged.
QString rowTextOf(const BlockRecord& b)
{
    if (b.kind == QLatin1Char('R') || b.kind == QLatin1Char('S')) {
        if (b.field3 == QLatin1String("0") || b.field3.isEmpty())
            return QString();
        return QString(b.kind) + QLatin1Char(' ') + b.field3;
    }
    return b.field3;
}

// Asks for Arial with a sans-serif fallback hint and floors the size at 1 point, so a zero or
// negative scaled size still yields a usable font.
void setFont(QPainter& p, double pointSize, bool italic = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(std::max(1.0, pointSize));
    f.setItalic(italic);
    p.setFont(f);
}

// Fits a text into an area starting at `start` points; returns the size (at least 5).
int fitFontSize(QPainter& p, const QString& text, const QRect& area, int start, bool* fits = nullptr)
{
    QFont f = p.font();
    f.setPointSizeF(start);
    const QFontMetrics m(f, p.device());
    const int tw = std::max(1, m.horizontalAdvance(text));
    const int th = std::max(1, m.height());
    // Scales start by how far the text overflows in each direction and keeps the tighter ratio.
    // For example, start 10 with text 200 px wide in a 100 px area and 12 px high in 60 px gives
    // min(5, 50) = 5.
    int size = std::min(int(double(start) * area.width() / tw), int(double(start) * area.height() / th));
    // fits is decided before clamping, so it reports false whenever the text would need less than
    // 5 points.
    if (fits)
        *fits = size >= 5;
    // The size is raised to 5 and then capped at start, so text never grows past start; a start
    // below 5 stays at start.
    size = std::max(5, size);
    size = std::min(size, start);
    f.setPointSizeF(size);
    p.setFont(f);
    return size;
}

// One plan's drawing frame, holding its record, header, quarter origin and scaled board size. It
// turns result coordinates into painter rectangles.
struct Geometry {
    const TPlanCanvasRec* rec = nullptr;
    PlanHeader h;
    int ox = 0, oy = 0;            // quarter origin
    int boardW = 0, boardH = 0;    // scaled board length and width (pixels)
    bool bar = false;
    // Mirroring happens in board coordinates before the quarter offset. For example, with boardH
    // 200, a rect spanning rows 10..49 flips to 150..189. Bars are never mirrored.
    QRect mirror(QRect r) const
    {
        if (!bar) {
            if (settings::checked(QStringLiteral("PlanGespiegelt")))
                r = QRect(r.left(), boardH - r.bottom() - 1, r.width(), r.height());
            if (settings::checked(QStringLiteral("PlanGespiegeltH")))
                r = QRect(boardW - r.right() - 1, r.top(), r.width(), r.height());
        }
        return r.translated(ox, oy);
    }
    // Scaled rectangle of a piece (tenths inside the trims).
    QRect piece(double x, double y, double l, double w) const
    {
        const double s = DrawState().Scale;
        double xo = x, yo = y;
        // With the left-trim setting on, pieces are shifted right by the header's left trim; the
        // top trim is applied only to boards.
        if (settings::checked(QStringLiteral("Anschnitt_links")))
            xo += double(h.trimLeft());
        if (!bar && settings::checked(QStringLiteral("Anschnitt_oben")))
            yo += double(h.trimTop());
        // Positions are truncated to whole tenths and then scaled. For example, x 1005 at scale
        // 0.25 gives rha(100.5 × 0.25) = 25.
        const int left = rha(mm(qint64(xo)) * s), right = rha(mm(qint64(xo + l)) * s);
        // A bar piece spans the full bar line height regardless of the width passed in.
        const int top = bar ? 0 : rha(mm(qint64(yo)) * s);
        const int bottom = bar ? DrawState().BarLineHeight : rha(mm(qint64(yo + w)) * s);
        // The right and bottom edges are inclusive in QRect, so subtracting 1 makes neighbouring
        // pieces meet without overlapping by a pixel.
        return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
};

// Clips the strip to the unmirrored board before mirroring, so kerfs at the board edge do not
// spill over. It keeps at least 1 px in each direction so thin kerfs stay visible.
void drawKerfStrip(QPainter& p, const Geometry& g, QRect r)
{
    r = r.intersected(QRect(0, 0, g.boardW, g.boardH));
    if (r.width() < 1)
        r.setWidth(1);
    if (r.height() < 1)
        r.setHeight(1);
    // save and restore keep the hatch brush and empty pen from leaking into the next piece drawn.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(QColor(Qt::lightGray), Qt::DiagCrossPattern));
    p.drawRect(g.mirror(r));
    p.restore();
}

// An unset threshold always allows the info; otherwise either dimension reaching it is enough.
// With threshold 50, a 40 × 60 piece shows it and a 40 × 30 piece does not.
bool showInfoAllowed(const QString& thresholdName, double lengthMm, double widthMm)
{
    const double t = thresholdSetting(thresholdName);
    return t < 0 || lengthMm >= t || widthMm >= t;
}

// Drops one leading L, B or T, so "L12" matches a row whose column 14 holds "12" in PartColour.
QString groupKey(const QString& groupText)
{
    if (groupText.startsWith(QLatin1Char('L')) || groupText.startsWith(QLatin1Char('B'))
        || groupText.startsWith(QLatin1Char('T')))
        return groupText.mid(1);
    return groupText;
}

QColor blockColour(const BlockRecord& b, bool screen)
{
    // Parts follow the screen or print colour switch. Printing without colour gives white, and the
    // screen without colour uses PartColour as for row 1. field4 "1" or "2" picks a fixed setting
    // colour, and anything else is coloured by the part's row.
    if (b.kind == QLatin1Char('T')) {
        const bool colourful = screen ? settings::checked(QStringLiteral("CB_Farben"))
                                      : settings::checked(QStringLiteral("Druckfarbe"));
        if (!screen && !colourful)
            return Qt::white;
        if (!colourful)
            return PartColour(1, b.field17);
        if (b.field4 == QLatin1String("1"))
            return fieldColour(QStringLiteral("FarbeBO"), 0xFFFFFF);
        if (b.field4 == QLatin1String("2"))
            return fieldColour(QStringLiteral("FarbeBU"), 0xFFFFFF);
        return PartColour(b.row(), b.field17);
    }
    // Flaws are grey and every other kind uses the remnant colour setting.
    if (b.kind == QLatin1Char('F'))
        return Qt::gray;
    return fieldColour(QStringLiteral("FarbeReste"), 0xFFFFFF);
}

QString blockLabel(const BlockRecord& b, const Geometry& g, double lengthMm, double widthMm)
{
    PlanDrawState& st = DrawState();
    const PlanSources& sources = Sources();
    const bool rir = sources.rir();
    const auto cell = [&sources](int col, int row) { return sources.cell(col, row); };
    const QString rowText = rowTextOf(b);
    if (b.kind == QLatin1Char('T')) {
        const QString idField = settings::text(g.bar ? QStringLiteral("KennungFeldIDProfile") : QStringLiteral("KennungFeldID"));
        QString label;
        // With an identifier field configured, the label is built from order cells of the part's
        // row rather than its row text; the row number is parsed from that text.
        if (!idField.isEmpty()) {
            const int row = TextToInt(rowText);
            const QChar kind = g.bar ? QLatin1Char('S') : QLatin1Char('P');
            // The first identifier is shown only for pieces large enough for the OhneInfo1
            // threshold.
            if (showInfoAllowed(QStringLiteral("OhneInfo1"), lengthMm, widthMm))
                label = IdentifierText(kind, row, 1, cell);
            // A second identifier is added only for field4 "P" or "#". It is joined by the
            // configured separator, or by a space when that setting is blank.
            if ((b.field4 == QLatin1String("P") || b.field4 == QLatin1String("#"))
                && !settings::text(QStringLiteral("KennungFeldID2")).isEmpty()
                && showInfoAllowed(QStringLiteral("OhneInfo2"), lengthMm, widthMm)) {
                if (!label.isEmpty()) {
                    const QString sep = settings::text(QStringLiteral("KennungFeldTrenn"));
                    label += sep.isEmpty() ? QStringLiteral(" ") : sep;
                }
                label += IdentifierText(QLatin1Char('P'), row, 2, cell);
            }
        } else {
            label = rowText;
        }
        // In RIR mode the label is replaced by total / counter. drawBlock has already counted this
        // piece, so the third of twelve reads "12 / 3 / ".
        if (rir && st.PieceTotal > 0)
            label = QString::number(st.PieceTotal) + QStringLiteral(" / ") + QString::number(st.PieceCounter)
                    + QStringLiteral(" / ");
        return label;
    }
    if (b.kind == QLatin1Char('S'))
        return QStringLiteral("S") + rowText;
    if (b.kind == QLatin1Char('F'))
        return QStringLiteral("Fehler");
    // mid(2) drops the "R " prefix from rowTextOf, so row text "R 7" with total 12 and counter 3
    // becomes "R 12 / 3 / 7".
    if (rir && st.PieceTotal > 0)
        return QStringLiteral("R ") + QString::number(st.PieceTotal) + QStringLiteral(" / ")
               + QString::number(st.PieceCounter) + QStringLiteral(" / ") + rowText.mid(2);
    return QStringLiteral("Rest ") + rowText;
}

// Sides (front, left, back, right) of the row that carry an edge.
void edgeSides(int row, bool turned, bool& top, bool& left, bool& bottom, bool& right)
{
    top = left = bottom = right = false;
    const PlanSources& rows = Sources();
    // Row 0 holds the headings, so it and any row outside the grid carry no edges.
    if (row < 1 || row >= rows.rowCount())
        return;
    // Order columns 7 to 10 hold the front, left, back and right edges; a non-blank cell means the
    // side has one.
    const bool front = !rows.cell(7, row).trimmed().isEmpty();
    const bool l = !rows.cell(8, row).trimmed().isEmpty();
    const bool back = !rows.cell(9, row).trimmed().isEmpty();
    const bool r = !rows.cell(10, row).trimmed().isEmpty();
    // Unturned, the front edge is drawn at the bottom and the back on top. Turned rotates this, so
    // front goes left, left goes top, back goes right and right goes bottom.
    if (!turned) {
        bottom = front, left = l, top = back, right = r;
    } else {
        left = front, top = l, right = back, bottom = r;
    }
}

// Draws each of the block's nx × ny copies with kerf strips, edge marks, label and size texts,
// then the block's own separating strip. firstOfGroup decides whether a grouped piece shows both
// sizes.
void drawBlock(QPainter& p, const Geometry& g, const BlockRecord& b, bool firstOfGroup)
{
    const TPlanCanvasRec& rec = *g.rec;
    PlanDrawState& st = DrawState();
    const double kerf = double(g.h.kerf);
    // A turned block swaps length and width on the drawing; xl and yl are the extents along the
    // board's length and width.
    const double xl = double(b.turned ? b.width : b.length);
    const double yl = double(b.turned ? b.length : b.width);
    // A width of 1 tenth or less counts as no width, as for bar pieces, so the size text then has
    // only the length.
    const double lengthMm = mm(b.length), widthMm = b.width <= 1 ? 0 : mm(b.width);
    // Setting sizes are multiplied by FontScale and truncated to whole points.
    const int lfd = settingInt(QStringLiteral("FontLFD"), 8) * rec.FontScale;
    const int lenFont = settingInt(QStringLiteral("FontLaenge"), 8) * rec.FontScale;
    const bool other = b.kind != QLatin1Char('T');
    const QColor labelColour = fieldColour(QStringLiteral("FarbeLFD"), 0x000000);

    // Size text
    const QString lenCaption = settings::text(QStringLiteral("KennzeichenLaenge"));
    QString sizeText;
    // Builds the size text with "x" between the two sizes. The length carries the caption:
    // unturned it reads caption, length, x, width; turned it reads width, x, caption, length.
    if (b.turned) {
        sizeText = FloatToStrGeneral(widthMm);
        if (lengthMm > 0)
            sizeText += QStringLiteral("x") + lenCaption + FloatToStrGeneral(lengthMm);
    } else {
        sizeText = lenCaption + FloatToStrGeneral(lengthMm);
        if (widthMm > 0)
            sizeText += QStringLiteral("x") + FloatToStrGeneral(widthMm);
    }

    for (int j = 0; j < b.ny; ++j) {
        for (int i = 0; i < b.nx; ++i) {
            // Copies step by their own extent plus the kerf. For example, with x 0, xl 6000 and
            // kerf 40, the second copy starts at 6040.
            const double x = double(b.x) + i * (xl + kerf);
            const double y = double(b.y) + j * (yl + kerf);
            // Bars pass a width of 0 because piece() gives bars the bar line height instead.
            const QRect raw = g.piece(x, y, xl, g.bar ? 0 : yl);
            // PieceCounter grows once per part copy, before its label is built, so blockLabel
            // reads this piece's own number.
            if (b.kind == QLatin1Char('T'))
                ++st.PieceCounter;
            const QRect r = g.mirror(raw);
            p.setPen(QPen(Qt::black, 0));
            p.setBrush(QBrush(blockColour(b, rec.ScreenMode)));
            p.drawRect(r.adjusted(0, 0, 0, 0));
            // The right-hand strip is kerf taller than the piece so it also covers the corner
            // where the right and lower strips meet.
            if (!g.bar && kerf > 0) {
                const QRect right = g.piece(x + xl, y, kerf, yl + kerf);
                const QRect below = g.piece(x, y + yl, xl, kerf);
                drawKerfStrip(p, g, right);
                drawKerfStrip(p, g, below);
            }
            // Label and text area
            const QString label = blockLabel(b, g, lengthMm, widthMm);
            QRect area = r.adjusted(2, 2, -2, -2);
            if (g.bar) {
                // For bars the label band lies one bar line below the bar's top and is two lines
                // high, so its text sits below the bar drawing.
                area = QRect(r.left() + 2, r.top() + st.BarLineHeight, std::max(1, r.width() - 4), 2 * st.BarLineHeight);
                p.fillRect(area, rec.ScreenMode ? QColor(Qt::lightGray) : QColor(Qt::white));
            }
            if (!other && settings::checked(QStringLiteral("KantenAnzeigen")) && b.row() > 0) {
                bool et, el, eb, er;
                edgeSides(b.row(), b.turned, et, el, eb, er);
                p.save();
                p.setPen(QPen(QColor(64, 64, 64), 0, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                if (et) {
                    p.drawLine(r.left(), r.top() + 3, r.right(), r.top() + 3);
                    p.drawLine(r.left(), r.top() + 4, r.right(), r.top() + 4);
                    area.setTop(area.top() + 4);
                }
                if (eb) {
                    p.drawLine(r.left(), r.bottom() - 4, r.right(), r.bottom() - 4);
                    p.drawLine(r.left(), r.bottom() - 5, r.right(), r.bottom() - 5);
                    area.setBottom(area.bottom() - 4);
                }
                if (el) {
                    p.drawLine(r.left() + 4, r.top(), r.left() + 4, r.bottom());
                    p.drawLine(r.left() + 5, r.top(), r.left() + 5, r.bottom());
                    area.setLeft(area.left() + 4);
                }
                if (er) {
                    p.drawLine(r.right() - 4, r.top(), r.right() - 4, r.bottom());
                    p.drawLine(r.right() - 5, r.top(), r.right() - 5, r.bottom());
                    area.setRight(area.right() - 4);
                }
                p.restore();
            }
            // A piece too small for text is still drawn; only its labels are skipped.
            if (area.width() < 2 || area.height() < 2)
                continue;
            p.save();
            // Bar text is clipped to its band below the bar; board text is clipped to the piece
            // itself.
            p.setClipRect(g.bar ? area : r);
            // Remnants, series and flaws get only an italic label fitted from 8 × FontScale
            // points, with no sizes.
            if (other) {
                setFont(p, 8 * rec.FontScale, true);
                fitFontSize(p, label, area, 8 * rec.FontScale);
                p.setPen(Qt::black);
                p.drawText(area, Qt::AlignLeft | Qt::AlignTop, label);
                p.restore();
                continue;
            }
            // Size texts split at the first "x"
            QString lenText = sizeText, widText;
            const int xpos = sizeText.indexOf(QLatin1Char('x'));
            // With the split, "L600x300" becomes the length text "L600" and the width text "300";
            // a text without "x" stays wholly in lenText.
            if (xpos >= 0) {
                lenText = sizeText.left(xpos);
                widText = sizeText.mid(xpos + 1);
            }
            const double pieceW = b.turned ? lengthMm : widthMm; // across the drawing
            const double pieceL = b.turned ? widthMm : lengthMm;
            const double lbOne = thresholdSetting(QStringLiteral("LBEinzeilig"));
            // With the LBEinzeilig threshold set, a piece narrower than it keeps the whole size
            // text along its length. Otherwise a piece shorter than it keeps the whole text
            // rotated as width text.
            if (lbOne >= 0 && lbOne > pieceW) {
                lenText = sizeText, widText.clear();
            } else if (lbOne >= 0 && lbOne > pieceL) {
                widText = sizeText, lenText.clear();
            }
            const double noSize = thresholdSetting(QStringLiteral("OhneLaengeBreite"));
            // Pieces narrower than the OhneLaengeBreite threshold show no sizes, and their label
            // may then start at twice the normal size.
            bool sizes = !(noSize >= 0 && noSize > pieceW);
            // A trailing ">" marks a turned part.
            const QString mainLabel = label + (b.turned ? QStringLiteral(">") : QString());
            setFont(p, lfd);
            const int mainSize = fitFontSize(p, mainLabel, area, sizes ? lfd : 2 * lfd);
            p.setPen(labelColour);
            const QFontMetrics lm(p.font(), p.device());
            p.drawText(area, Qt::AlignLeft | Qt::AlignTop, mainLabel);
            int labelBottom = area.top() + lm.height();
            p.setPen(Qt::black);
            // The group text goes in brackets under the label. Blocks after the group's first drop
            // one size: B and T groups drop the width text, other groups drop the length text.
            if (!b.field17.isEmpty()) {
                p.drawText(QRect(area.left(), labelBottom, area.width(), lm.height()), Qt::AlignLeft | Qt::AlignTop,
                           QStringLiteral("[") + b.field17 + QStringLiteral("]"));
                labelBottom += lm.height();
                if (!firstOfGroup) {
                    if (b.field17.startsWith(QLatin1Char('B')) || b.field17.startsWith(QLatin1Char('T')))
                        widText.clear();
                    else
                        lenText.clear();
                }
            }
            // A label that had to shrink below 8 points leaves no room for sizes.
            if (mainSize < 8)
                sizes = false;
            // Bars show the whole size text centred in a framed box under the label, if the box is
            // more than 4 px high.
            if (sizes && g.bar) {
                const QRect box(area.left(), labelBottom, area.width(), area.bottom() - labelBottom);
                if (box.height() > 4) {
                    setFont(p, lenFont);
                    fitFontSize(p, sizeText, box, lenFont);
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(box);
                    p.drawText(box, Qt::AlignCenter, sizeText);
                }
            } else if (sizes) {
                // Length text is drawn only for ungrouped pieces.
                if (!lenText.isEmpty() && b.field17.isEmpty()) {
                    setFont(p, lenFont);
                    const QRect la(area.left(), labelBottom, area.width(), area.bottom() - labelBottom);
                    bool fit = true;
                    const int s = fitFontSize(p, lenText, la.height() > 0 ? la : area, lenFont, &fit);
                    // When the length text had to shrink and less than two lines remain below the
                    // label, it goes on the label's line, 6 px past the label. Otherwise it is
                    // centred at the piece's bottom.
                    if (s < lenFont && la.height() < QFontMetrics(p.font(), p.device()).height() * 2) {
                        const int shift = lm.horizontalAdvance(mainLabel) + 6;
                        p.drawText(QRect(area.left() + shift, area.top(), area.width() - shift, lm.height()),
                                   Qt::AlignLeft | Qt::AlignTop, lenText);
                    } else {
                        p.drawText(area, Qt::AlignHCenter | Qt::AlignBottom, lenText);
                    }
                }
                if (!widText.isEmpty()) {
                    setFont(p, lenFont);
                    // The width text is fitted to the area with width and height swapped, because
                    // it is drawn rotated.
                    const QRect turnedArea(0, 0, area.height(), area.width());
                    fitFontSize(p, widText, turnedArea, lenFont);
                    const QFontMetrics wm(p.font(), p.device());
                    p.save();
                    // Rotating −90° about a point near the right edge's middle makes the centred
                    // rect run up that edge.
                    p.translate(area.right() - 2, area.top() + area.height() / 2);
                    p.rotate(-90);
                    p.drawText(QRect(-area.height() / 2, -wm.height(), area.height(), wm.height()),
                               Qt::AlignCenter, widText);
                    p.restore();
                }
            }
            p.restore();
        }
    }
    // The block's own separating cut
    if (!g.bar && b.stripSize > 0 && kerf > 0) {
        QRect s;
        if (b.stripAlongY)
            s = g.piece(double(b.x) + b.nx * (xl + kerf) - kerf, double(b.y), kerf, double(b.stripSize));
        else
            s = g.piece(double(b.x), double(b.y) + b.ny * (yl + kerf) - kerf, double(b.stripSize), kerf);
        drawKerfStrip(p, g, s);
    }
}

// Labels a group's overall extent. L groups get a horizontal "<= length =>" box at the bottom;
// other groups get the height rotated at the right. An empty group or extent draws nothing.
void drawGroupDimension(QPainter& p, const Geometry& g, const QString& group, double x0, double y0, double x1, double y1)
{
    if (group.isEmpty() || x1 <= x0)
        return;
    const TPlanCanvasRec& rec = *g.rec;
    const QRect r = g.mirror(g.piece(x0, y0, x1 - x0, std::max(1.0, y1 - y0)));
    const int lfd = settingInt(QStringLiteral("FontLFD"), 8) * rec.FontScale;
    setFont(p, lfd);
    p.save();
    p.setPen(Qt::black);
    if (group.startsWith(QLatin1Char('L'))) {
        // The extent is in tenths, so 12000 is shown as 1200 mm with one decimal as FormatNumber
        // formats it.
        const QString t = QStringLiteral("<= ") + FormatNumber(mm(qint64(x1 - x0)), 1) + QStringLiteral(" =>");
        fitFontSize(p, t, r, lfd);
        const int lh = QFontMetrics(p.font(), p.device()).height();
        // The box stops 22 px short of the right end and sits 3 px above the bottom; it is filled
        // with the painter's current brush colour so the text stays readable over the pieces.
        const QRect box(r.left() + 2, r.bottom() - 3 - lh, std::max(1, r.width() - 22), lh);
        p.fillRect(box, p.brush().color());
        p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, t);
    } else {
        const QString t = FormatNumber(mm(qint64(y1 - y0)), 1);
        fitFontSize(p, t, QRect(0, 0, r.height(), r.width()), lfd);
        const int lh = QFontMetrics(p.font(), p.device()).height();
        p.translate(r.right() - 4, r.top() + r.height() / 2);
        p.rotate(-90);
        p.drawText(QRect(-r.height() / 2, -lh, r.height(), lh), Qt::AlignCenter, t);
    }
    p.restore();
}

void computeScale(const TPlanCanvasRec& rec, const QString& material)
{
    PlanDrawState& st = DrawState();
    // Every plan of the same material sets the scale, so all plans of that material are drawn at
    // one scale and their sizes can be compared.
    const auto view = Sources().parsed();
    const resultline::ParsedResult& r = *view;
    double lmax = 0, wmax = 0;
    for (const PlanView& v : r.plans)
        if (v.header.material == material) {
            lmax = std::max(lmax, mm(v.header.length));
            wmax = std::max(wmax, v.header.isBar() ? 0.0 : mm(v.header.width));
        }
    int aw = rec.Right - rec.Left, ah = rec.Bottom - rec.Top;
    // Four plans per page halve both dimensions. Quarters 2 and 4 sit one area width plus a
    // character to the right, and quarters 3 and 4 sit one area height plus a line lower. The
    // arrays are indexed 1 to 4.
    if (PlansPerPage() == 4)
        aw /= 2, ah /= 2;
    st.QuarterX[1] = rec.Left, st.QuarterY[1] = rec.Top;
    st.QuarterX[2] = rec.Left + aw + rec.CharWidth, st.QuarterY[2] = rec.Top;
    st.QuarterX[3] = rec.Left, st.QuarterY[3] = rec.Top + ah + rec.LineHeight;
    st.QuarterX[4] = rec.Left + aw + rec.CharWidth, st.QuarterY[4] = rec.Top + ah + rec.LineHeight;
    st.DrawWidth = aw - rec.CharWidth;
    st.DrawHeight = ah - rec.LineHeight;
    // Scale is pixels per millimetre, the tighter of the two fits. For example, a 990 × 580 area
    // with lmax 2800 and wmax 2070 gives min(0.354, 0.280) = 0.280. Bars leave wmax at 0, so only
    // the length limits them.
    const double sl = lmax > 0 ? st.DrawWidth / lmax : 999.0;
    const double sw = wmax > 0 ? st.DrawHeight / wmax : 999.0;
    // A negative scale from too small an area is clamped to 0.
    st.Scale = std::max(0.0, std::min(sl, sw));
}

void drawOnePlan(TPlanCanvasRec& rec, const PlanView& plan, bool highlight)
{
    QPainter& p = *rec.Canvas;
    PlanDrawState& st = DrawState();
    Geometry g;
    g.rec = &rec;
    g.h = plan.header;
    g.bar = plan.header.isBar();
    // The plan is placed at the quarter named by DrawState().Quarter, which DrawCurrentPlan sets
    // before each call.
    g.ox = st.QuarterX[st.Quarter];
    g.oy = st.QuarterY[st.Quarter];
    g.boardW = rha(mm(plan.header.length) * st.Scale);
    g.boardH = g.bar ? st.BarLineHeight : rha(mm(plan.header.width) * st.Scale);

    // Board outline
    const QRect board(g.ox, g.oy, g.boardW, g.boardH);
    // The highlight is a yellow margin of 6 px drawn under the board outline.
    if (highlight)
        p.fillRect(board.adjusted(-6, -6, 6, 6), Qt::yellow);
    setFont(p, 10 * rec.FontScale);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(rec.ScreenMode ? fieldColour(QStringLiteral("GrundfarbePlatte"), 0xFFFFFF) : QColor(Qt::white));
    p.drawRect(board);
    // The hatch is laid over the base fill, so areas left free of pieces appear hatched.
    if (settings::checked(QStringLiteral("RestflaechenSchraffiert"))) {
        p.setBrush(QBrush(Qt::black, Qt::DiagCrossPattern));
        p.drawRect(board);
    }
    // The board's painter rectangle is kept in the record for code that works with the drawn board
    // afterwards.
    rec.BoardRect = board;

    // Body
    const bool showOthers = settings::checked(QStringLiteral("CB_Restplatten_anzeigen"));
    QString group;
    double gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    const bool trimL = settings::checked(QStringLiteral("Anschnitt_links"));
    const bool trimT = settings::checked(QStringLiteral("Anschnitt_oben"));
    (void)trimL, (void)trimT;
    // Group tracking runs before the visibility check, so hidden remnants still close and open
    // groups. When field17 changes, the previous group's dimension is drawn and the new group
    // starts at this block's origin. Only part blocks extend the group's end.
    auto handle = [&](const BlockRecord& b) {
        // Blocks with no copies are skipped entirely, for grouping too.
        if (b.nx <= 0 || b.ny <= 0)
            return;
        bool first = false;
        if (b.field17 != group) {
            drawGroupDimension(p, g, group, gx0, gy0, gx1, gy1);
            group = b.field17;
            gx0 = double(b.x), gy0 = double(b.y);
            first = true;
        }
        if (!group.isEmpty() && b.kind == QLatin1Char('T')) {
            const double xl = double(b.turned ? b.width : b.length), yl = double(b.turned ? b.length : b.width);
            gx1 = double(b.x) + b.nx * xl + (b.nx - 1) * double(plan.header.kerf);
            gy1 = double(b.y) + b.ny * yl + (b.ny - 1) * double(plan.header.kerf);
        }
        if (b.kind != QLatin1Char('T') && !showOthers)
            return;
        drawBlock(p, g, b, first);
    };
    // Parts, series, offcuts and flaws are drawn in that order, so later kinds paint over earlier
    // ones where they overlap.
    for (const BlockRecord& b : plan.parts)
        handle(b);
    for (const BlockRecord& b : plan.series)
        handle(b);
    for (const BlockRecord& b : plan.offcuts)
        handle(b);
    for (const BlockRecord& b : plan.flaws)
        handle(b);
    // The last open group is closed here, since no later block changes field17.
    drawGroupDimension(p, g, group, gx0, gy0, gx1, gy1);

    const PlanFigures f = ComputePlanFigures(plan);
    // A plan with no board area gets no separating cut or header.
    if (f.boardArea <= 0)
        return;
    // Separating cut
    double cut = 0;
    // The separating cut is drawn only for boards with the Trennschnitt setting above 0.
    if (!g.bar && settings::index(QStringLiteral("Trennschnitt"), 0) > 0) {
        cut = f.separatingCut;
        if (cut > 0) {
            // The cut is in millimetres and piece positions are in tenths. For example, 1030.0 mm
            // becomes 10300 tenths and at scale 0.28 gives y = 288, plus the top trim when trims
            // are shown.
            double yCut = cut * 10;
            if (settings::checked(QStringLiteral("Anschnitt_oben")))
                yCut += double(plan.header.trimTop());
            const int y = rha(mm(qint64(yCut)) * st.Scale);
            const int h = std::max(1, rha(mm(plan.header.kerf) * st.Scale));
            // The band reaches 10 px past both board ends and 1 px above and below a kerf-thick
            // line of at least 1 px; only vertical mirroring moves it.
            QRect band(-10, y - 1, g.boardW + 20, h + 2);
            if (settings::checked(QStringLiteral("PlanGespiegelt")))
                band.moveTop(g.boardH - band.bottom() - 1);
            p.fillRect(band.translated(g.ox, g.oy), QColor(0, 0, 128));
        }
    }
    const QString header = DrawnPlanHeader(plan, f, rec.ScreenMode, rec.SingleBoard);

    // Print mode scales the header font by 1.2 and FontScale; the screen uses the setting as is.
    const int fontSize = rec.ScreenMode ? settingInt(QStringLiteral("FontPlattendaten"), 10)
                                        : rha(settingInt(QStringLiteral("FontPlattendaten"), 10) * 1.2 * rec.FontScale);
    setFont(p, fontSize);
    // The header strip lies directly above the board, 1.2 line heights tall and as wide as the
    // drawing area.
    const QRect hr(QPoint(g.ox, g.oy - rha(1.2 * rec.LineHeight)), QPoint(g.ox + st.DrawWidth - 1, g.oy - 1));
    QColor back = rec.ScreenMode ? QColor(Qt::lightGray) : QColor(Qt::white);
    // In flaw mode a board that is not a remnant gets a yellow header.
    if (Sources().flawMode() && !plan.header.remnant)
        back = Qt::yellow;
    p.fillRect(hr, back);
    p.setPen(Qt::black);
    p.drawText(hr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, header);
}

} // namespace

PlanDrawState& DrawState()
{
    // Each thread draws with a state of its own; the program's is the main
    // thread's.
    thread_local PlanDrawState s;
    return s;
}

ScreenHooks& Hooks()
{
    // One set of callbacks is shared by every thread; callers skip any hook that is empty.
    static ScreenHooks h;
    return h;
}

const PlanSources& Sources()
{
    // Sources are chosen in this order: the snapshot installed on this thread, then the live
    // program sources on the main thread, and otherwise an empty snapshot.
    if (threadSources)
        return *threadSources;
    if (onProgramThread()) {
        static const ProgramSources program;
        return program;
    }
    // Not the main thread and no snapshot: nothing shared is touched.
    static const SnapshotSources none;
    return none;
}

// Copies into one immutable object everything a plan drawing reads. That covers the result lines,
// the already parsed view, flags, colour rules, every grid cell and the per-plan lookups, so the
// copy can be drawn on another thread. It is meaningful when called where Sources returns live
// data.
std::shared_ptr<const PlanSources> TakePlanSources()
{
    const PlanSources& from = Sources();
    auto s = std::make_shared<SnapshotSources>();
    s->lines = from.result();
    s->view = from.parsed();
    s->flaw = from.flawMode();
    s->truck = from.truckMode();
    s->version = from.iniVersion();
    s->specialRir = from.rir();
    s->perPage = from.plansPerPage();
    s->rules = from.colourRules();
    const int rows = from.rowCount();
    const int cols = from.colCount();
    s->rows.resize(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList& cells = s->rows[r];
        cells.reserve(cols);
        for (int c = 0; c < cols; ++c)
            cells.append(from.cell(c, r));
    }
    // Places and oversizes are looked up once per distinct key, using the same keys
    // SnapshotSources uses to read them; truck loads are taken per plan and only in truck mode.
    for (const PlanView& plan : s->view->plans) {
        const PlanHeader& h = plan.header;
        const QString key = placeKey(h, s->flaw);
        if (!s->places.contains(key))
            s->places.insert(key, from.storagePlace(h));
        const QString material = UpperText(h.material);
        if (!s->oversize.contains(material))
            s->oversize.insert(material, from.materialOversize(h.material));
        if (s->truck)
            s->truckLoads.insert(plan.lineIndex, from.truckLoadText(plan));
    }
    return s;
}

// Keeps the snapshot alive for the scope and remembers the previous pointer, so nested scopes
// restore in reverse order. It must be destroyed on the thread that created it, since the pointer
// is thread_local.
DrawFromOnThisThread::DrawFromOnThisThread(std::shared_ptr<const PlanSources> sources)
    : sources_(std::move(sources)), previous_(threadSources)
{
    threadSources = sources_.get();
}

DrawFromOnThisThread::~DrawFromOnThisThread() { threadSources = previous_; }

// A per-thread override wins; otherwise the value comes from the current sources, the program's
// setting or a snapshot's copy.
int PlansPerPage() { return threadPlansPerPage_ ? threadPlansPerPage_ : Sources().plansPerPage(); }
// Any value other than 4 is stored as 1.
void SetPlansPerPage(int n) { plansPerPage_ = n == 4 ? 4 : 1; }

// Applies the same 1-or-4 rule for this thread only, and the destructor restores the previous
// override.
PlansPerPageOnThisThread::PlansPerPageOnThisThread(int n) : previous_(threadPlansPerPage_)
{
    threadPlansPerPage_ = n == 4 ? 4 : 1;
}

PlansPerPageOnThisThread::~PlansPerPageOnThisThread() { threadPlansPerPage_ = previous_; }

// Fills a blank remaining-size threshold with 100, the same value PlanHeaderText falls back to.
void SettleDrawingSettings()
{
    if (settings::text(QStringLiteral("RestbreiteAnzeigen")).trimmed().isEmpty())
        settings::set(QStringLiteral("RestbreiteAnzeigen"), QStringLiteral("100"));
}
// Index 0 or flaw mode draws one plan per page; any other index draws four.
void UpdatePlansPerPage(int darstellungIndex)
{
    SetPlansPerPage(darstellungIndex == 0 || Program().FlawMode ? 1 : 4);
}

const QStringList& PlanResult() { return Sources().result(); }
void SetPlanResultOverride(const QStringList* lines) { override_ = lines; }

// Finds the line span of page n, counting from 1, over the plan lines that start with "P|" or are
// exactly "P". first is page n's first P line, and last is the line before page n+1's first P
// line, or the list's end. A missing page leaves both at -1.
void FindPlanLines(const QStringList& lines, int n, int& first, int& last, int perPage)
{
    first = -1;
    last = -1;
    int page = 0, onPage = 0;
    QString material;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (!line.startsWith(QLatin1String("P|")) && line != QLatin1String("P"))
            continue;
        QString rest = line;
        // The first bar field is dropped and the second is taken as the plan's material.
        resultline::TakeBarField(rest);
        const QString m = resultline::TakeBarField(rest);
        // A new page starts at the first plan, at every plan in single mode, on a change of
        // material, or after four plans. For example, with four per page, five plans of A then one
        // of B make pages A×4, A and B.
        const bool newPage = page == 0 || perPage != 4 || m != material || onPage >= 4;
        material = m;
        if (newPage) {
            ++page;
            onPage = 0;
            if (page == n + 1) {
                last = i - 1;
                return;
            }
            if (page == n)
                first = i;
        }
        ++onPage;
    }
    if (first >= 0)
        last = int(lines.size()) - 1;
}

void FindPlanLines(int n, int& first, int& last) { FindPlanLines(PlanResult(), n, first, last, PlansPerPage()); }

// Looks for a horizontal cut across the whole board, as close to the board's middle width as
// possible, that no part or offcut copy crosses. The result is in millimetres, and 0 means none;
// series and flaws are ignored.
double FindSeparatingCut(const PlanView& plan)
{
    if (plan.header.isBar())
        return 0;
    const double kerf = double(plan.header.kerf);
    struct R { double x, y, w, h; };
    QList<R> rects;
    auto add = [&](const BlockRecord& b) {
        const double xl = double(b.turned ? b.width : b.length), yl = double(b.turned ? b.length : b.width);
        for (int j = 0; j < b.ny; ++j)
            for (int i = 0; i < b.nx; ++i)
                rects.append({double(b.x) + i * (xl + kerf), double(b.y) + j * (yl + kerf), xl, yl});
    };
    for (const BlockRecord& b : plan.parts)
        add(b);
    for (const BlockRecord& b : plan.offcuts)
        add(b);
    const double middle = double(plan.header.width) / 2.0;
    double last = 0, best = 0;
    // Candidate rows are taken in ascending order from rectangles starting at x 0, each more than
    // a kerf below the previous one. The cut lies in the kerf just above such a row.
    for (;;) {
        double next = -1;
        for (const R& r : rects)
            if (r.x == 0 && r.y > last + kerf && (next < 0 || r.y < next))
                next = r.y;
        if (next < 0)
            break;
        const double cand = next - kerf;
        last = next;
        // A candidate farther from the middle than the best so far is skipped. Since best starts
        // at 0, a cut must be no farther from the middle than the board's edge to be chosen.
        if (std::abs(cand - middle) > std::abs(best - middle))
            continue;
        bool crossed = false;
        for (const R& r : rects)
            if (r.y < cand + kerf && r.y + r.h > cand && !(r.y >= cand)) {
                crossed = true;
                break;
            }
        if (!crossed)
            best = cand;
    }
    return best / 10.0;
}

// Computes the smallest remaining length and width beyond the parts, the used and board areas, and
// the separating cut. Bars measure area by length alone, so their utilisation is by length.
PlanFigures ComputePlanFigures(const PlanView& plan)
{
    PlanFigures f;
    const PlanHeader& h = plan.header;
    const bool bar = h.isBar();
    f.minRemainLength = mm(h.length);
    f.minRemainWidth = bar ? 0 : mm(h.width);
    f.boardArea = bar ? mm(h.length) : mm(h.length) * mm(h.width);
    for (const BlockRecord& b : plan.parts) {
        if (b.nx <= 0 || b.ny <= 0)
            continue;
        const double xl = mm(b.turned ? b.width : b.length), yl = mm(b.turned ? b.length : b.width);
        // A block's far ends include the kerfs between copies. For example, four copies of 600 mm
        // from x 0 with kerf 4 end at 2412, so a 2800 mm board with a 10 mm left trim leaves 378.
        const double right = mm(b.x) + b.nx * xl + (b.nx - 1) * mm(h.kerf);
        const double bottom = mm(b.y) + b.ny * yl + (b.ny - 1) * mm(h.kerf);
        f.minRemainLength = std::min(f.minRemainLength, mm(h.length) - mm(h.trimLeft()) - right);
        if (!bar)
            f.minRemainWidth = std::min(f.minRemainWidth, mm(h.width) - mm(h.trimTop()) - bottom);
        // A part with width of 1 tenth or less counts by length only, as for bars.
        const double piece = bar || b.width <= 1 ? mm(b.length) : mm(b.length) * mm(b.width);
        f.usedArea += piece * b.nx * b.ny;
    }
    f.separatingCut = FindSeparatingCut(plan);
    return f;
}

QString PlanIdentification(const PlanHeader& h) { return identificationOf(h, Sources().flawMode()); }

// The precision text is the position number followed directly by its source text.
QString PlanPrecisionText(const PlanHeader& h)
{
    return QString::number(h.precisionPosition) + h.precisionSource;
}

QString PlanHeaderText(const PlanView& plan, const PlanFigures& f, bool screen, bool singleBoard, const QString& extraText)
{
    const PlanSources& sources = Sources();
    const PlanHeader& h = plan.header;
    const bool bar = h.isBar();
    // A single-board view shows a count of 1 regardless of the plan's count.
    const int count = singleBoard ? 1 : h.count;
    const QString id = PlanIdentification(h);
    const QString precision = PlanPrecisionText(h);
    const bool truck = sources.truckMode();
    QString s = QStringLiteral("  ") + QString::number(count) + QStringLiteral(" x ");
    // A remnant names itself by its identification, or by its precision text in truck mode.
    if (h.remnant)
        s += (truck ? precision : id) + QStringLiteral("   ");
    s += FloatToStrGeneral(mm(h.length));
    if (!bar)
        s += QStringLiteral(" x ") + FloatToStrGeneral(mm(h.width));
    // Utilisation is used area over board area in percent, and 0 for an empty board.
    const double util = f.boardArea > 0 ? f.usedArea / f.boardArea * 100.0 : 0;
    s += QStringLiteral("  ") + FloatToStrFixed(util, 1) + QStringLiteral("%");
    const QString edition = UpperText(sources.iniVersion().left(2));
    // Bars and editions whose version starts with BA, AO or TP report running metres; others
    // report square metres. For example, three 2800 × 2070 boards give 3 × 2.8 × 2.07 = 17.388 m².
    const bool metres = bar || edition == QLatin1String("BA") || edition == QLatin1String("AO") || edition == QLatin1String("TP");
    const double qty = metres ? count * mm(h.length) / 1000.0 : count * mm(h.length) / 1000.0 * mm(h.width) / 1000.0;
    s += QStringLiteral(" [ ") + FormatNumber(qty, 2) + (metres ? QStringLiteral(" m") : QStringLiteral(" m²"))
         + QStringLiteral(" ] ");
    const QString place = sources.storagePlace(h);
    if (!place.isEmpty())
        s += QStringLiteral("  Lager=") + place;
    if (!truck) {
        if (screen && !precision.isEmpty())
            s += QStringLiteral("    OPT:") + precision + QStringLiteral("  ");
        // Another thread reads a snapshot taken after the settings were settled.
        if (onProgramThread())
            SettleDrawingSettings();
        const QString thresholdText = settings::text(QStringLiteral("RestbreiteAnzeigen")).trimmed();
        // Remaining length and width are shown only when below this threshold, 100 mm when blank
        // or unparsable; bars skip the width.
        const double threshold = thresholdText.isEmpty() ? 100 : ParseFloat(thresholdText, 100);
        if (f.minRemainLength < threshold)
            s += QStringLiteral(" RL: ") + FloatToStrFixed(f.minRemainLength, 1);
        if (mm(h.width) > 1 && f.minRemainWidth < threshold)
            s += QStringLiteral(" RB: ") + FloatToStrFixed(f.minRemainWidth, 1);
        if (screen)
            s += QStringLiteral("  L:") + FloatToStrFixed(mm(h.trimLeft()), 1) + QStringLiteral(" R:")
                 + FloatToStrFixed(mm(h.trimRight()), 1) + QStringLiteral(" O:") + FloatToStrFixed(mm(h.trimTop()), 1)
                 + QStringLiteral(" U:") + FloatToStrFixed(mm(h.trimBottom()), 1);
        const int mode = settings::index(QStringLiteral("Trennschnitt"), 0);
        // Mode 1 counts the top trim into the first measure; mode 2 leaves out both trims. For
        // example, width 2070, top and bottom trims of 10, kerf 4 and cut 1000 give 1010 / 1056 in
        // mode 1 and 1000 / 1046 in mode 2.
        if (f.separatingCut > 0 && (mode == 1 || mode == 2)) {
            double a, b;
            if (mode == 1) {
                a = f.separatingCut + mm(h.trimTop());
                b = mm(h.width) - mm(h.trimTop()) - mm(h.kerf) - f.separatingCut;
            } else {
                a = f.separatingCut;
                b = mm(h.width) - mm(h.trimTop()) - mm(h.trimBottom()) - mm(h.kerf) - f.separatingCut;
            }
            // Both measures are also kept in this thread's draw state as text.
            DrawState().SeparatingCutFirst = FloatToStrFixed(a, 1);
            DrawState().SeparatingCutSecond = FloatToStrFixed(b, 1);
            s += QStringLiteral(" TrennSchnitt: ") + DrawState().SeparatingCutFirst + QStringLiteral(" / ")
                 + DrawState().SeparatingCutSecond;
        }
    }
    s += QStringLiteral("  ") + extraText;
    return s;
}

QString DrawnPlanHeader(const PlanView& plan, const PlanFigures& f, bool screen, bool singleBoard)
{
    PlanFigures shown = f;
    // The cut is hidden for bars and when the Trennschnitt setting is off, even though
    // ComputePlanFigures found one.
    if (plan.header.isBar() || settings::index(QStringLiteral("Trennschnitt"), 0) <= 0)
        shown.separatingCut = 0;
    const PlanSources& sources = Sources();
    const QString extra = sources.truckMode() ? sources.truckLoadText(plan) : QString();
    return PlanHeaderText(plan, shown, screen, singleBoard, extra);
}

QString PlanHeaderTextOfLines(const QStringList& lines, int index, bool screen, bool singleBoard)
{
    // Parses the given list afresh rather than through the cache, so it works on lists other than
    // the current result.
    const auto r = resultline::parseResult(lines);
    const int i = planIndexOfLine(r, index);
    if (i < 0)
        return QString();
    return DrawnPlanHeader(r.plans[i], ComputePlanFigures(r.plans[i]), screen, singleBoard);
}

// Sums each part copy's row weight and splits it between two axles in inverse proportion to
// distance. For example, axles at 1000 and 5000, a copy centred at 2000 weighing 100 gives 75 to
// the front and 25 to the rear. Equal axle positions report only the total.
QString TruckLoadText(const PlanView& plan, double a1, double a2, const std::function<double(int row)>& weightOfRow)
{
    double total = 0, front = 0, rear = 0;
    for (const BlockRecord& b : plan.parts) {
        const int row = b.row();
        if (row < 1)
            continue;
        const double w = weightOfRow(row);
        if (w == 0)
            continue;
        const double len = mm(b.turned ? b.width : b.length);
        for (int j = 0; j < b.ny; ++j)
            for (int i = 0; i < b.nx; ++i) {
                // A copy's centre is its start plus half its length along the board; copies along
                // the width share the same centre.
                const double c = mm(b.x) + len / 2 + i * (len + mm(plan.header.kerf));
                total += w;
                if (a2 != a1) {
                    front += w * (a2 - c) / (a2 - a1);
                    rear += w * (c - a1) / (a2 - a1);
                }
            }
    }
    QString s = QStringLiteral("GesGew=") + FormatNumberText(total, 0);
    if (a2 != a1)
        s += QStringLiteral("  AchsLV=") + FormatNumberText(front, 0) + QStringLiteral("  AchsLH=") + FormatNumberText(rear, 0);
    return s;
}

QColor PartColour(int row, const QString& groupText)
{
    const PlanSources& grid = Sources();
    // A grouped part takes the colour of the first grid row whose column 14 equals the group key,
    // replacing its own row.
    if (!groupText.isEmpty()) {
        const QString key = groupKey(groupText);
        for (int r = 1; r < grid.rowCount(); ++r)
            if (grid.cell(14, r) == key) {
                row = r;
                break;
            }
    }
    const QVector<ColourRule>& rules = grid.colourRules();
    if (row > 0 && row < grid.rowCount()) {
        const QString remark = grid.cell(3, row);
        // The first rule with any space-separated word found in the row's remark, column 3,
        // decides the colour.
        for (const ColourRule& rule : rules) {
            const QStringList words = rule.SearchText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& w : words)
                if (FindSubText(w, remark) > 0)
                    return grid::toQColor(quint32(rule.Colour));
        }
    }
    // Rules with blank search text and a colour in the RGB range other than kColorNone form a
    // cycle. For example, row 5 with three such colours takes the third, index 5 % 3 = 2. Row 0 or
    // less takes the first, and no such rule gives white.
    QList<QColor> plain;
    for (const ColourRule& rule : rules)
        if (rule.SearchText.trimmed().isEmpty() && quint32(rule.Colour) != grid::kColorNone && rule.Colour >= 0
            && rule.Colour <= 0xFFFFFF)
            plain.append(grid::toQColor(quint32(rule.Colour)));
    if (plain.isEmpty())
        return Qt::white;
    if (row < 1)
        return plain.first();
    return plain[row % plain.size()];
}

// Sets up a print or bitmap drawing: a line height of 1.5 font heights, a left margin of 10 and
// the bitmap's device-independent size as the area. It must run on the drawing thread, because
// BarLineHeight lives in that thread's state.
void PreparePlanBitmap(QImage& image, QPainter& painter, TPlanCanvasRec& rec)
{
    rec.Canvas = &painter;
    setFont(painter, settingInt(QStringLiteral("FontPlattendaten"), 10));
    const QFontMetrics m(painter.font(), painter.device());
    rec.CharWidth = quint16(m.horizontalAdvance(QLatin1Char('O')));
    rec.LineHeight = quint16(rha(1.5 * m.height()));
    rec.Left = 10;
    // The area ends at the bitmap's right edge, so right-hand plans are not
    // clipped; a bitmap of more pixels than the area's units (its device
    // pixel ratio) draws the same plan sharper.
    const QSizeF area = image.deviceIndependentSize();
    rec.Right = int(std::lround(area.width()));
    rec.Top = rha(1.5 * rec.LineHeight);
    rec.Bottom = int(std::lround(area.height()));
    rec.FontScale = 1;
    rec.ScreenMode = false;
    rec.SingleBoard = false;
    DrawState().BarLineHeight = rec.LineHeight;
}

// Sets up a screen drawing in a box of the given size, with a line height of one font height and a
// left margin of 20; the bar line height is set on this thread's state.
void PreparePlanPaintBox(int width, int height, QPainter& painter, TPlanCanvasRec& rec)
{
    rec.Canvas = &painter;
    setFont(painter, settingInt(QStringLiteral("FontPlattendaten"), 10));
    const QFontMetrics m(painter.font(), painter.device());
    rec.CharWidth = quint16(m.horizontalAdvance(QLatin1Char('O')));
    rec.LineHeight = quint16(m.height());
    rec.Left = 20;
    rec.Right = width;
    rec.Top = rha(1.5 * rec.LineHeight);
    rec.Bottom = height;
    rec.FontScale = 1;
    rec.ScreenMode = true;
    rec.SingleBoard = false;
    DrawState().BarLineHeight = rec.LineHeight;
}

bool DrawPlan(int n, TPlanCanvasRec& rec)
{
    const QStringList& lines = PlanResult();
    if (lines.isEmpty() || !rec.Canvas)
        return false;
    QPainter& p = *rec.Canvas;
    // The background is cleared before the page is looked up, so a missing page leaves a blank
    // canvas and returns false.
    const QRect all = p.hasClipping() ? p.clipBoundingRect().toRect() : QRect(QPoint(0, 0), QSize(p.device()->width(), p.device()->height()));
    p.fillRect(all, rec.ScreenMode ? QColor(Qt::lightGray) : QColor(Qt::white));
    int first, last;
    FindPlanLines(n, first, last);
    PlanDrawState& st = DrawState();
    st.NextLine = first;
    st.CurrentPlanPage = n;
    st.Quarter = 1;
    // The cursor fields are set even when page n does not exist, so NextLine is then -1.
    if (first < 0)
        return false;
    st.CurrentLine = first;
    DrawCurrentPlan(rec);
    return true;
}

void DrawCurrentPlan(TPlanCanvasRec& rec)
{
    PlanDrawState& st = DrawState();
    const PlanSources& sources = Sources();
    const QStringList& lines = sources.result();
    const auto view = sources.parsed();
    const resultline::ParsedResult& r = *view;
    int pi = planIndexOfLine(r, st.CurrentLine);
    st.Quarter = 1;
    // When CurrentLine is not a plan line or there is no canvas, the cursor is moved to the end
    // and nothing is drawn.
    if (pi < 0 || !rec.Canvas) {
        st.NextLine = int(lines.size());
        st.CurrentLine = -1;
        return;
    }
    const PlanView& plan = r.plans[pi];
    // The screen gets the page's cut button and plan field hooks, and is cleared to light grey
    // before drawing.
    if (rec.ScreenMode) {
        if (Hooks().updateCutButton)
            Hooks().updateCutButton(st.CurrentPlanPage);
        rec.Canvas->fillRect(QRect(QPoint(0, 0), QSize(rec.Canvas->device()->width(), rec.Canvas->device()->height())), QColor(Qt::lightGray));
        if (Hooks().showPlanFields)
            Hooks().showPlanFields(plan.header);
    }
    computeScale(rec, plan.header.material);
    // Only the first plan of a page can be highlighted, in flaw mode when it is not a remnant.
    drawOnePlan(rec, plan, sources.flawMode() && !plan.header.remnant);
    ++st.Quarter;
    ++pi;
    // Following plans of the same material fill quarters 2 to 4, matching the page breaks
    // FindPlanLines counts.
    if (PlansPerPage() == 4) {
        while (st.Quarter <= 4 && pi < r.plans.size() && r.plans[pi].header.material == plan.header.material) {
            drawOnePlan(rec, r.plans[pi], false);
            ++st.Quarter;
            ++pi;
        }
    }
    // The cursor moves to the first plan not drawn, or to -1 and the list end when none is left.
    if (pi < r.plans.size()) {
        st.CurrentLine = r.plans[pi].lineIndex;
        st.NextLine = st.CurrentLine + 1;
    } else {
        st.CurrentLine = -1;
        st.NextLine = int(lines.size());
    }
    rec.Canvas->setBrush(rec.ScreenMode ? QColor(Qt::lightGray) : QColor(Qt::white));
}

QString GetPlanDescription(int lineIndex) { return GetPlanDescription(PlanResult(), lineIndex); }

// Builds key=value lines separated by CRLF for the plan at lineIndex; an index out of range or a
// line that is not a plan gives an empty string.
QString GetPlanDescription(const QStringList& lines, int lineIndex)
{
    if (lineIndex < 0 || lineIndex >= lines.size())
        return QString();
    const auto hp = resultline::parsePlanLine(lines[lineIndex]);
    if (!hp)
        return QString();
    const PlanHeader& h = *hp;
    const QString crlf = QStringLiteral("\r\n");
    const bool cl = settings::checked(QStringLiteral("Anschnitt_links")), cr = settings::checked(QStringLiteral("Anschnitt_Rechts"));
    const bool ct = settings::checked(QStringLiteral("Anschnitt_oben")), cb = settings::checked(QStringLiteral("Anschnitt_Unten"));
    auto rounded = [](qint64 t) { return QString::number(RoundHalfAway(mm(t))); };
    QString s = QStringLiteral("Plattenart=") + h.material + crlf;
    s += QStringLiteral("Anschnitt=");
    // "Anschnitt=" lists the enabled trims in millimetres only when at least one trim is non-zero;
    // the single-side keys follow their own switches.
    if (h.trimLeft() || h.trimRight() || h.trimTop() || h.trimBottom()) {
        if (cl) s += QStringLiteral("L") + rounded(h.trimLeft()) + QStringLiteral(" ");
        if (cr) s += QStringLiteral("R") + rounded(h.trimRight()) + QStringLiteral(" ");
        if (ct) s += QStringLiteral("O") + rounded(h.trimTop()) + QStringLiteral(" ");
        if (cb) s += QStringLiteral("U") + rounded(h.trimBottom()) + QStringLiteral(" ");
    }
    s += crlf;
    s += QStringLiteral("AnschnittL=") + (cl ? rounded(h.trimLeft()) : QString()) + crlf;
    s += QStringLiteral("AnschnittR=") + (cr ? rounded(h.trimRight()) : QString()) + crlf;
    s += QStringLiteral("AnschnittO=") + (ct ? rounded(h.trimTop()) : QString()) + crlf;
    s += QStringLiteral("AnschnittU=") + (cb ? rounded(h.trimBottom()) : QString()) + crlf;
    s += QStringLiteral("Schnittstärke=") + FloatToText(mm(h.kerf), 0, 1) + QStringLiteral(" mm") + crlf;
    // A turnable plan reports Struktur=N, and one that cannot be turned reports J.
    s += (h.turnable ? QStringLiteral("Struktur=N") : QStringLiteral("Struktur=J")) + crlf;
    const auto [ol, ow] = Sources().materialOversize(h.material);
    const bool withOversize = settings::checked(QStringLiteral("Mit_Uebermass"));
    // Oversize is written only when the setting is on and the value is non-zero.
    s += QStringLiteral("ÜbermaßL=") + (withOversize && ol != 0 ? FloatToStrGeneral(ol) + QStringLiteral(" mm") : QString()) + crlf;
    s += QStringLiteral("ÜbermaßB=") + (withOversize && ow != 0 ? FloatToStrGeneral(ow) + QStringLiteral(" mm") : QString()) + crlf;
    const double width = h.isBar() ? 0 : mm(h.width);
    // Plans with a width of at least 1 mm count as boards; bars have their width forced to 0.
    s += (width >= 1 ? QStringLiteral("IstPlatte=J") : QStringLiteral("IstPlatte=N")) + crlf;
    // With MassCM the size is given in centimetres, so 2800 mm becomes 280 with two decimals as
    // FormatNumber formats it.
    if (settings::checked(QStringLiteral("MassCM")))
        s += QStringLiteral("Größe=") + FormatNumber(mm(h.length) / 10, 2) + QStringLiteral(" x ") + FormatNumber(width / 10, 2) + crlf;
    else
        s += QStringLiteral("Größe=") + FormatNumber(mm(h.length), 1) + QStringLiteral(" x ") + FormatNumber(width, 1) + crlf;
    s += QStringLiteral("Anzahl=") + QString::number(h.count) + crlf;
    return s;
}

} // namespace plans
