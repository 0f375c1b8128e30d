#pragma once
// The cut-list player of the saw-file tests. A saw file is played as the saw
// runs it: every cut takes a piece of its size off the region it splits, then
// the saw's kerf; the deeper cuts that follow split that piece. The player
// checks every plan against the pieces the optimiser placed:
//   (a) no cut, with its kerf, runs through a placed piece;
//   (b) no cut asks for more than the region it splits;
//   (c) every part comes out exactly once, at its size and place within
//       0.1 mm, under the number the file gives it;
//   (d) the trims come off as the format says;
//   (e) no cut takes off a sliver (a piece a tenth of a millimetre thin at
//       most) that is no part.
// Series pieces (the S lines of a plan) are placed pieces as parts are: no
// cut runs through one, and each comes out once, under the name the file
// gives it (or, where the format names none, as a piece cut no further).
//
// A format's file becomes the player's cuts through an adapter below (GIBEN,
// PTX, CPOUT); further formats build `Cut` lists of their own.

#include "export/GibenFiles.h"
#include "export/PtxExport.h"
#include "workspace/ResultLine.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace cutplay {

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

// A placed piece of a plan, in board coordinates (the trims included).
struct Piece {
    Rect r;
    QString part;          // the number the file is to give it
    bool mustFree = true;  // parts must come out; a kept offcut must only not be cut through
    bool series = false;   // a series piece (S line)
};

struct Board {
    double length = 0, width = 0, kerf = 0;
    double trimLeft = 0, trimRight = 0, trimTop = 0, trimBottom = 0;
};

struct Plan {
    QString name;          // for the fault texts, e.g. "Plan 3"
    Board board;
    QList<Piece> pieces;
    // A piece handed back for recut: the record that cut it off and the
    // program that record names for it (empty when it names none).
    int fromRecord = 0;
    QString named;
};

// How the trims of the board come off.
enum class Trims {
    BySaw,       // the saw takes all four off first; the file's cuts start in the usable board
    ByFirstCuts, // the file's cuts start on the whole board; the first cut of a level on a
                 // region whose near edge (left or top) still carries its trim takes the
                 // trim off first (its kerf inside the trim); the right and bottom trims
                 // stay on the last pieces of their levels
    InFile,      // the file's cuts start on the whole board and must cut every trim line
};

struct Cut {
    int level = 0;         // 0 splits the start region; n + 1 splits the last piece taken at level n
    bool alongX = true;    // the size runs along x (the cut line is parallel to the y axis)
    double size = 0;       // taken from the region's near edge (left or top) ...
    bool absolute = false; // ... or, when set, the board coordinate where the piece ends
    double resume = 0;     // absolute: where the region goes on after the cut when its band is
                           // wider than one kerf (passes side by side); 0: one kerf after the piece
    bool rest = false;     // takes the whole rest of the region without a cut (a dummy step)
    bool nearTrim = false; // absolute: a pass whose kerf reaches over the region's near edge takes
                           // off what lies before `size` (less than a kerf); no piece, no deeper cuts
    int count = 1;         // pieces taken one after another; the deeper cuts that follow split each
    QString part;          // not empty: every piece taken is this part
    bool recut = false;    // a piece left for a recut plan: the placed pieces inside come out there
    QString where;         // the record, for the fault texts
    int record = 0;        // the record's number in its file or program, where the format numbers them
    QString names;         // a piece left for recut: the program the record names for it
};

struct Checks {
    bool freeParts = true; // (c): every part out once, under its number
    bool trims = true;     // (d) for Trims::InFile
    double fit = 0.1;      // (c): a piece is its part within this
    // The format names no series piece: one comes out as a piece that is
    // cut no further and names no part, lying exactly on it.
    bool seriesUnnamed = false;
};

// Plays the cuts on the plan; every fault as a line of text (empty: clean).
// A piece taken by a `recut` cut that holds placed pieces is handed back in
// `recuts` as a plan of its own (the piece is its board, no trims, the
// pieces inside in its frame): its parts count as out here and are to be
// checked on it. Without `recuts` they stay in the piece (never out).
// Slivers (offcuts a tenth thin at most, the width 0 of the result) are no
// material: a cut may run through them, and a piece that holds nothing else
// is waste, not handed back; cutting one off as a piece is a fault (e).
QStringList play(const Plan& plan, const QList<Cut>& cuts, Trims trims, Checks checks = {},
                 QList<Plan>* recuts = nullptr);

// ---- plans from the result lines -------------------------------------------

// The name a series piece goes by where the file gives no number of its
// own: "Serie 300.0 x 200.0", its size as the S line gives it (not turned).
QString seriesPieceName(double lengthMm, double widthMm);
// The placed pieces of a plan: every piece of its T lines (part: the row,
// or what `partName` makes of the line), every piece of its S lines (series
// pieces: seriesPieceName, or what `seriesName` makes of the line) and, not
// to be cut through, the offcuts kept as remnants of the order. boardFrame:
// positions on the board (the result lines measure inside the left and top
// trims); otherwise as the result lines give them.
Plan planOf(const resultline::PlanView& view, const resultline::ParsedResult& all, bool boardFrame = true,
            const std::function<QString(const resultline::BlockRecord&)>& partName = {},
            const std::function<QString(const resultline::BlockRecord&)>& seriesName = {});

// ---- adapters: a file's records as cuts --------------------------------------

// GIBEN: the records of one file split by plan (header records dropped).
QList<QStringList> gibenPlans(const QStringList& fileLines);
// The cut records of one plan: head, rip, cross and Z cuts at levels 0 to 3,
// the count as repetitions, a row other than 0 as the part; a Z piece
// without a row is waste or a piece left for a recut plan.
QList<Cut> gibenCuts(const QStringList& records);

// A plan of a GIBEN file: its header and its cut records.
struct GibenSheet {
    int number = 0;
    int count = 0;
    double length = 0, width = 0; // mm
    QStringList records;
    QString header;
};
QList<GibenSheet> gibenSheets(const QStringList& fileLines);

// A GIBEN export as an operator gets it: the files and the recut list
// printed beside them (GibenRecutList).
struct GibenRun {
    QStringList names;          // the files' names as the recut list gives them
    QList<QStringList> files;   // their records
    QStringList recutList;
};
// Plays GIBEN files on the board plans of a result, in order: each file's
// plans are numbered 1, 2, ...; each board plan has its plan (the board's
// size and count), played with the trims the saw takes (left and right when
// trimLeft, top and bottom when trimTop) under both readings: all of them
// off first, or each taken with the first cut of its level (a plan that only
// one reading frees fails). Every piece it leaves for recut
// goes to the recut plan the list names for its plan and record (exactly
// one): that plan has the piece's size, frees every part on it, counts one
// for each such piece of all boards, comes after the plans it takes pieces
// from (those cut off by one plan in the order of its records) and is
// played on each piece, its own recut plans in turn. Pieces cut alike share
// one recut plan. Every fault as a line of text; `plans` and `recutPlans`
// count what was played.
QStringList playGiben(const GibenRun& run, const resultline::ParsedResult& parsed, bool trimLeft, bool trimTop,
                      int* plans = nullptr, int* recutPlans = nullptr);
// The run of files as the export writes them under `fileName`.
GibenRun gibenRun(const QList<GibenFile>& files, const QString& fileName = QStringLiteral("X.AC"));

// PTX: the CUTS records of each PATTERNS record, in file order.
QList<QStringList> ptxPatterns(const QStringList& fileLines);
// The cuts of one pattern on a board of `boardLength`: even levels along x,
// odd levels along y; the head cut of the whole board length and DUMMY lines
// take the whole region; offcut lines (91, 92) name the rest of their region
// and cut nothing; stack lines are left out; pieces named "X" and a number
// are offcuts, waste to the player (kept offcuts are pieces not to cut).
QList<Cut> ptxCuts(const QStringList& cutsLines, double boardLength);
// A PTX export as the saw runs it: the file of the input, each pattern played
// on the plan that leads its stack, under both readings of the trims the
// MATERIALS record gives (all four off first, or each level's first cut takes
// its trim), so a pattern that only one reading frees fails; a plan the
// export names as not freed is a fault too. `plans` counts the patterns played.
QStringList playPtx(const ptx::PtxInput& in, int* plans = nullptr);
// The name a PTX or scm file gives the series piece of S line `s` of `plan`:
// `number` of the part of its block (every S line is a part of its own).
QString ptxSeriesNumber(const ptx::PtxCollection& c, const ptx::PtxPlan& plan, const resultline::BlockRecord& s,
                        const std::function<QString(int part)>& number);

// CPOUT: each PAT1 record's cuts (CUT1 records): the plate's letter decides
// the direction of level 1 ('S' along x), the level flips it; the part field
// is the order number the record gives.
QList<QList<Cut>> cpoutCuts(const QString& text);

// CATS (Altendorf): one file's regions (BLOCK), cut records (ACUT) and cut
// lines (LINE) on the whole board (Trims::InFile). A region is cut from its
// leading edge, each ACUT taking its count of pieces of its size in the
// direction of its LINE records (vertical lines: along x); a piece that is
// another BLOCK region is cut by that region's records one level deeper, and
// what is left of a region after its records is its last piece. A piece is
// the part the record's remark names; the file names no part where a piece
// comes out as a region or a rest, so a piece that is cut no further and
// lies exactly on a placed piece of `plan` is that piece. The file gives its
// figures to the tenth, as the result lines do: the regions tile their
// parent exactly. Records that do not agree (a LINE not where its ACUT cuts
// or not across its whole region, a region no piece comes out as exactly)
// go to `faults`; play the cuts with `CatsChecks`.
QList<Cut> catsCuts(const QStringList& fileLines, const Plan& plan, QStringList* faults);
// Every part at its size to the file's tenth.
inline constexpr Checks CatsChecks{true, true, 0.01};

// DXF saw plans: the cut lines of layer "SCHNITT" of one plan's drawing
// (each cut a line and its kerf twin), sawn as an operator saws from the
// drawing: a region is split at every cut drawn across the whole of it, the
// pieces between in turn; a piece no drawn cut runs across is cut no
// further and comes out as it is: the part lying in it, else waste. The
// drawing measures from the inner corner of its trims (x along the length,
// y along the width, DXF y upwards); `plan` is in the board's frame with the
// drawing's trims (planOfDrawing). BySaw: on the usable board (all four trims
// off first); InFile: on the whole board, its drawn trim cuts with it (the
// far trims stay on the last pieces, as the drawing has no cut for them).
// A line without its kerf twin goes to `faults`.
QList<Cut> dxfCuts(const QByteArray& dxf, const Plan& plan, Trims reading, QStringList* faults);
// The plan a drawing is played on: the pieces of the result's plan, in the
// board's frame whose near trims are those the drawing draws (the left and
// the fourth value, the "bottom" trim, on the near side of y).
Plan planOfDrawing(const resultline::PlanView& view, const resultline::ParsedResult& all);
// Every board plan of a result drawn as a DXF saw plan and played under both
// readings of its trims; `plans` counts the plans played.
QStringList playDxfSawPlans(const QStringList& result, int* plans = nullptr);

// scm programs: the [Righe] lines of one program. The letters are the levels
// P, Y, X, U, V (0 to 4, P along x); a marker line ("Y*" ...) takes the whole
// rest of its level's region; a level the program skips takes its region
// whole. The trim lines are cuts with the kerf inside the trim: "RP" at level
// 0 and "RX" at level 2 take the left trim, "RY" at level 1 the top trim
// (the right and bottom trims are not cut). A line naming a part in
// [Riferimenti] ("(n)") gives its pieces the number n. A V line without a
// part is waste or a piece left for a recut program (`Cut::recut`).
QList<Cut> scmCuts(const QStringList& programLines, double kerf);

// An scm operator runs the programs of a list file as the files tell him.
// A plan's program runs on its board as often as the list says. A recut
// program (its description ends "Nachschnitt aus" and the programs and
// lines its pieces come off) runs on the pieces those lines cut off, each of
// which names it in [Riferimenti]: he takes the list in its order and puts a
// recut program back until the programs it names have run. Checked:
//   every piece left for recut names a program of exactly its size that
//   frees every part on it (the player's checks), and that program names
//   the line the piece came off; the pieces it is run on over all runs of
//   their programs are the count the list gives it;
//   pieces cut alike share one program, pieces of one size with other
//   contents never do;
//   every program of the list runs, and, unless `anyOrder`, in the list's
//   order (recut programs come after the programs they name, those cut off
//   by one program in the order of its lines).
struct ScmListRun {
    QStringList list;                           // the list file's lines
    QMap<QString, QStringList> programs;        // the programs' lines by file name
    std::function<std::optional<Plan>(const QString& program)> board; // a plan's program: its board
};
// What the run met.
struct ScmListCounts {
    int plans = 0;         // plans' programs run
    int recutPieces = 0;   // pieces left for recut
    int shared = 0;        // recut programs whose pieces come off more than one line
    int oneSizeOtherContents = 0; // pairs of recut programs of one plan of one size
    int deferred = 0;      // times a recut program was put back
};
QStringList playScmList(const ScmListRun& run, ScmListCounts* counts = nullptr, bool anyOrder = false);

// ---- generated orders to play --------------------------------------------------

enum class TrimKind { None, Ten, Unequal };

// One setting of the saw-program property tests: a generated order of `rows`
// rows over three materials (SPAN19 2800 x 2070, MDF16 2620 x 2070, HPL8
// 3050 x 1300), optimised with these board settings.
struct OrderSetting {
    std::uint32_t seed = 1;
    int rows = 20;
    TrimKind trims = TrimKind::None; // unequal: left 5, right 12, bottom 8, top 15
    bool kerf = true;                // 4.4 mm, else 0
    bool grain = false;
    bool remnants = false;           // a remnant board 1200 x 800 of each material in stock
    bool newEngine = false;
    // Rows as long as each material's board less its trims (and rows as
    // wide), a row a tenth shorter and rows a tenth apart, added after the
    // generated ones.
    bool fullLength = false;
    int kerfTenths = 0;              // with kerf: this kerf in tenths of a millimetre, 0 for 4.4 mm
    // Parts stacked in strips to a tenth short of the usable width (their
    // kerfs counted): the plans leave a sliver at the edge, an offcut of
    // width 0 in the result.
    bool sliverAtEdge = false;
    // Series parts fill the offcuts (S lines): 300 x 200 and 180 x 120 on
    // every material, 450 x 90 on SPAN19 alone.
    bool series = false;
    // With series: the series table's rows (length, width, material, -, "J"
    // when not used) instead of the three above.
    QList<QStringList> seriesTable = {};
};
QString settingLabel(const OrderSetting& s);
// Settings with series parts, both engines, from `seed` on: five orders of
// 20 to 120 rows per engine over trims, grain and remnants.
QList<OrderSetting> seriesSettings(std::uint32_t seed);
// Settings with series parts of their own tables, both engines: several
// series per board (six sizes), series narrower than the kerf, and pieces
// 1 mm wide beside small squares (regions side by side, each with its own
// pitch); kerf 0, 3,2 and 4,4, with and without grain.
QList<OrderSetting> mixedSeriesSettings();
// The order rows as the grid holds them: rows[r - 1][c] is column c of row r
// (identifier "P" + row, quantity, material, length, width).
QList<QStringList> generatedRows(const OrderSetting& s);
// The result lines of the order under the setting.
QStringList optimiseGenerated(const OrderSetting& s, const QList<QStringList>& rows);
// An order and its result as the optimiser leaves them when rows are
// stacked to a tenth short of the usable width: on SPAN19 2800 x 2070
// (kerf 4.4, no trims) a full-length strip, above it two rows of two parts
// parted at other places with a part beside them, and above the rows two
// slivers (offcuts of width 0) at the edge. The rows' block is one piece
// across, so the slivers come off it only with the Z cuts.
struct SetOrder {
    QStringList result;
    QList<QStringList> rows; // as generatedRows gives them
};
SetOrder sliverAtTheEdge();
// The series pieces of a result's board plans (S lines, their pieces over
// the plans' boards).
qint64 seriesPieces(const QStringList& result);
// The board plans of a result that leave a sliver (an offcut of width 0).
int plansWithASliver(const QStringList& result);
// The board plans of a result where a block of parts, with the kerf after
// it, ends a tenth short of the usable board: the tenth left there is a
// sliver, which the engines write as no offcut.
int plansEndingATenthShort(const QStringList& result);
// The PTX/scm export input of such a result: export name "PROBE", the trims
// taken on both sides as the materials give them.
ptx::PtxInput probeInput(const QStringList& result, const QList<QStringList>& rows);

} // namespace cutplay
