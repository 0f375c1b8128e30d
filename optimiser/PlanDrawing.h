#pragma once
// Drawing of cutting plans from the result lines.
//
// One plan is a P line and the lines after it up to the next P line. A page
// is one plan, or in four-plans mode up to four consecutive plans of one
// material drawn into the four quarters of the area with a shared scale.
// Everything is drawn onto a `TPlanCanvasRec` over a QPainter, so the same
// code draws on the screen, into a bitmap of any size, onto a PDF page or a
// printer. The plan is read through the parsed result view, never by
// splitting the lines here.

#include "workspace/ResultLine.h"
#include "workspace/SettingsFiles.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

class QPainter;

namespace plans {

// The drawing target; the caller owns it.
struct TPlanCanvasRec {
    QPainter* Canvas = nullptr;
    int Left = 0, Top = 0, Right = 0, Bottom = 0; // drawing area in canvas pixels
    bool ScreenMode = false;   // the plans tab's paint box: grey backgrounds, trims and precision in the header
    bool SingleBoard = false;  // the header shows the board count as 1
    quint16 CharWidth = 0;     // gap between the quarters
    quint16 LineHeight = 0;    // height of a text line; gap above the board for the header
    int FontScale = 1;         // multiplier of every font size from the settings
    QRect BoardRect;           // filled: the last board outline drawn
};

// The drawing state shared by every drawing of a thread (the plans tab and
// printing on the main thread; a worker drawing plans ahead has its own).
struct PlanDrawState {
    int CurrentPlanPage = 0;
    int NextLine = 0;          // index of the next result line to read
    int CurrentLine = -1;      // the P line at which the last drawing stopped (-1: none)
    int Quarter = 1;
    int QuarterX[5] = {0, 0, 0, 0, 0};
    int QuarterY[5] = {0, 0, 0, 0, 0};
    int DrawWidth = 0, DrawHeight = 0;
    double Scale = 1;          // pixels per millimetre
    int BarLineHeight = 12;
    QString SeparatingCutFirst, SeparatingCutSecond; // kept for the print forms
    qint32 PieceTotal = 0;     // set by plan documents and exports ("RIR")
    qint32 PieceCounter = 0;
};
PlanDrawState& DrawState();

// 1 or 4 (four-plans mode).
int PlansPerPage();
void SetPlansPerPage(int n);
// While it lives, the drawings of this thread lay out n plans a page whatever
// the program's setting (a file of one plan draws one while the pages of a
// print, drawn beside it, keep theirs).
class PlansPerPageOnThisThread {
public:
    explicit PlansPerPageOnThisThread(int n);
    ~PlansPerPageOnThisThread();
    PlansPerPageOnThisThread(const PlansPerPageOnThisThread&) = delete;
    PlansPerPageOnThisThread& operator=(const PlansPerPageOnThisThread&) = delete;

private:
    int previous_;
};
// Gives the settings a drawing completes when blank their value, as the first
// drawing would; called on the main thread before drawings on other threads,
// which only read a snapshot of the settings.
void SettleDrawingSettings();
// The main window's combo "Darstellung": index 0 one plan, any other four;
// flaw mode always one.
void UpdatePlansPerPage(int darstellungIndex);

// The result list the drawing reads: that of the thread's sources (the
// order's result unless a caller sets its own, as tests and benchmarks do).
const QStringList& PlanResult();
void SetPlanResultOverride(const QStringList* lines);

// Plan (or page) n counted from 1: first = index of its P line (-1 when none),
// last = the last line before the next counted P line.
void FindPlanLines(const QStringList& lines, int n, int& first, int& last, int plansPerPage);
void FindPlanLines(int n, int& first, int& last);

// Figures of one plan that the header shows.
struct PlanFigures {
    double usedArea = 0;        // mm² (mm for a bar)
    double boardArea = 0;
    double minRemainLength = 0; // mm
    double minRemainWidth = 0;
    double separatingCut = 0;   // mm from the board's top inside the trims, 0 = none
};
PlanFigures ComputePlanFigures(const resultline::PlanView& plan);

// The separating cut of a board: the position (mm) across the width closest
// to the middle that no piece crosses; 0 when there is none.
double FindSeparatingCut(const resultline::PlanView& plan);

// The header text of a plan; fills the separating-cut texts of the state.
QString PlanHeaderText(const resultline::PlanView& plan, const PlanFigures& f, bool screen, bool singleBoard,
                       const QString& extraText = QString());
// The header a drawing writes above a plan: the figures' separating cut as
// the settings show it, in truck mode the truck's load at the end.
QString DrawnPlanHeader(const resultline::PlanView& plan, const PlanFigures& f, bool screen, bool singleBoard);
// The same for the plan whose P line is `lines[index]` (body read up to the next P line).
QString PlanHeaderTextOfLines(const QStringList& lines, int index, bool screen, bool singleBoard = false);

// The identification text of a plan header (remnant "R"+id; in flaw mode the stock text).
QString PlanIdentification(const resultline::PlanHeader& h);
QString PlanPrecisionText(const resultline::PlanHeader& h);

// Truck mode: "GesGew=… AchsLV=… AchsLH=…" of a plan for axle positions a1, a2.
// Equal axle positions give only the total weight.
QString TruckLoadText(const resultline::PlanView& plan, double a1, double a2,
                      const std::function<double(int row)>& weightOfRow);

// Colour of a placed block's row by the colour rules (remark words, else by row number).
QColor PartColour(int row, const QString& groupText);

// Makes `rec` draw into `image` through `painter` (which must be active on it).
void PreparePlanBitmap(QImage& image, QPainter& painter, TPlanCanvasRec& rec);
// The same for a widget of the plans tab (screen mode).
void PreparePlanPaintBox(int width, int height, QPainter& painter, TPlanCanvasRec& rec);

// Draws plan (or page) n. False without drawing when the list is empty or
// Canvas is unset; False after clearing the canvas when plan n does not exist.
bool DrawPlan(int n, TPlanCanvasRec& rec);
// Draws the page whose P line is DrawState().CurrentLine.
void DrawCurrentPlan(TPlanCanvasRec& rec);

// The description block of the plan whose P line is result line lineIndex
// for the print forms (lines ended by CR LF).
QString GetPlanDescription(int lineIndex);
QString GetPlanDescription(const QStringList& lines, int lineIndex);

// Screen hooks of the plans tab: called by every screen drawing with the page's first line.
struct ScreenHooks {
    std::function<void(int page)> updateCutButton;
    std::function<void(const resultline::PlanHeader& h)> showPlanFields; // TE_Plattenart, TE_Schnittstaerke, TE_Struktur
};
ScreenHooks& Hooks();

// --- What a drawing reads besides the settings ------------------------------
//
// The result lines, the storage places of boards, remnants and bars, the
// materials' oversize, the truck loads of truck mode, the cells of the order
// rows (labels, edges, colours), the colour rules and the program's edition
// and modes. The program's own sources read the master tables, the order
// grid and the flaw data where they are: only the main thread may do that (a
// table's cursor and its key index are not for sharing). A drawing on any
// other thread reads a snapshot taken on the main thread for the plans of one
// result (TakePlanSources), installed on the thread as the settings' snapshot
// is (DrawFromOnThisThread); without one it finds nothing at all.
class PlanSources {
public:
    virtual ~PlanSources() = default;
    virtual const QStringList& result() const = 0;
    virtual std::shared_ptr<const resultline::ParsedResult> parsed() const = 0;
    // "Lager=" of a plan's header: a remnant's place by its identification,
    // a board's by material and size, a bar's by material ("" for none).
    virtual QString storagePlace(const resultline::PlanHeader& h) const = 0;
    // The material's own oversize in length and width (mm) for the plan's
    // description: 0 unless "Mit_Uebermass" is ticked.
    virtual std::pair<double, double> materialOversize(const QString& material) const = 0;
    // Truck mode: the load text of a plan of result(), else "".
    virtual QString truckLoadText(const resultline::PlanView& plan) const = 0;
    // Cells of the order grid (row 0 the headings; "" outside the grid).
    virtual int rowCount() const = 0;
    virtual int colCount() const = 0;
    virtual QString cell(int col, int row) const = 0;
    virtual const QVector<ColourRule>& colourRules() const = 0;
    // [Grundwerte] Sondereinstellung holds "RIR".
    virtual bool rir() const = 0;
    virtual bool flawMode() const = 0;
    virtual bool truckMode() const = 0;
    virtual QString iniVersion() const = 0;
    // The program's plans per page (1 or 4).
    virtual int plansPerPage() const = 0;
};

// The sources the drawings of this thread read: its snapshot, else on the
// main thread the program's own, else none.
const PlanSources& Sources();
// What the plans of the result drawn now need, read on the main thread.
std::shared_ptr<const PlanSources> TakePlanSources();

// While it lives, the drawings of this thread read `sources`.
class DrawFromOnThisThread {
public:
    explicit DrawFromOnThisThread(std::shared_ptr<const PlanSources> sources);
    ~DrawFromOnThisThread();
    DrawFromOnThisThread(const DrawFromOnThisThread&) = delete;
    DrawFromOnThisThread& operator=(const DrawFromOnThisThread&) = delete;

private:
    std::shared_ptr<const PlanSources> sources_;
    const PlanSources* previous_;
};

} // namespace plans
