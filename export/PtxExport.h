#pragma once
// Panel-saw data for the HOLZMA and scm saws: the optimised order collected
// into materials, parts, boards, plans with their placed blocks, offcuts and
// stacks of identical plans; from that the PTX file (data sections and the
// cutting program rebuilt from the blocks) or the scm programs.
//
// The saws read these files by position: every comma, quote and blank counts.

#include "export/CutTree.h"
#include "optimiser/StackCuts.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class GridModel;
class QPushButton;
class TMyGrid;

namespace ptx {

struct PtxMaterial {
    QString name;            // the key as written in its first P line
    double thickness = 0;
    int stackCount = 1;      // boards cut in one stack
    double kerf = 0;
    double trimLeft = 0, trimRight = 0, trimTop = 0, trimBottom = 0;
    bool noGrain = false;
    bool selected = true;
    int number = 0;          // 0: not written
    QString extraText;       // board table column 210
};

// A part of the order, or a series piece of a plan: each S line is a part
// of its own (row 0, "Serienteil" as its remark, its pieces across, down
// and over the plan's boards as its quantity).
struct PtxPart {
    int row = 0;
    int material = -1;
    double cutLength = 0, cutWidth = 0;
    double length = 0, width = 0; // as typed
    int quantity = 0;
    QString remark, materialName, identifier;
    QString edgeFront, edgeBack, edgeLeft, edgeRight;
    QString coatingTop, coatingBottom;
    QString col21, col22, col23;
    QString extraData;       // begins and ends with a comma
    int number = 0;
    bool series = false;     // a series piece (S line), no row of the order
};

struct PtxBoard {
    QString name;            // empty for a stock board
    int material = -1;
    double length = 0, width = 0;
    int count = 0;
    int number = 0;
};

// Offcut blocks refer to their offcut as OffcutBlockBase + its index.
constexpr int OffcutBlockBase = 10001;

struct PtxBlock {
    bool column = false;     // direction flag: a column block
    double x = 0, y = 0;
    double sx = 0, sy = 0;   // piece size along x and along y
    int nx = 1, ny = 1;
    int part = -1;           // part index (a series piece's too), OffcutBlockBase + offcut index, or -1
    int row = 0;             // the order row named by the line (for reports); 0 for a series piece
    bool taken = false;
};

struct ScmLine {
    QString code;
    double dimension = 0;
    int count = 0;
    int part = -1;           // part index or -1
    int pieces = 0;
    int recut = -1;          // a line cutting off pieces for a recut program: its index, else -1
};

// A line of an scm program that cuts off pieces for a recut program.
struct ScmRecutSource {
    int program = -1;        // -1 the plan's program, else a recut program's index
    int line = -1;           // the index of the line there
    int pieces = 0;          // pieces it cuts off in one run of that program
};

// Pieces of a plan that need more cut levels than the saw has: the programs
// cut them off whole (a line without a part) and a program of its own cuts
// them apart on a board of their size. Pieces cut alike share it.
struct ScmRecut {
    double length = 0, width = 0;
    int count = 0;           // its pieces on one board of the plan
    QList<ScmRecutSource> sources; // in the order they come off
    QList<ScmLine> lines;
};

struct PtxPlan {
    int board = -1;          // -1: a bar plan
    int material = -1;
    int count = 1;
    double trimLeft = 0, trimTop = 0; // of the P line: where the blocks' frame begins
    QList<PtxBlock> blocks;
    QList<ScmLine> scm;
    QList<ScmRecut> scmRecuts; // in the order the saw runs them: each after the programs its pieces come from
};

struct PtxOffcut {
    int plan = -1;
    double x = 0, y = 0;
    int material = -1;
    double length = 0, width = 0;
    int count = 0;
    QString name, remnantText;
    int number = 0;
};

// What the collection reads besides the result lines.
struct PtxInput {
    QStringList result;
    // Order rows: rows[r - 1][c] is column c of row r.
    QList<QStringList> rows;
    int columnCount = 32;    // of the order grid
    // Cut length and width (mm) of a row from the order and the master data.
    std::function<std::pair<double, double>(int row)> cutSize;
    // A field of the material's board row; nullopt when not found.
    std::function<std::optional<QString>(const QString& material, int column)> boardField;
    // Column 7 of the remnant table's row with the key; nullopt when not found.
    std::function<std::optional<QString>(const QString& key)> remnantText;
    std::function<bool(int row)> needsCnc;

    int stackingHeight = 0;  // TE_Schnitthoehe, whole mm
    bool trimTopBottom = false; // Anschnitt_oben
    bool trimLeftRight = false; // Anschnitt_links
    bool withRemnants = false;  // PTXExportMitRest
    QString trimPattern = QStringLiteral("LLQQQ"); // PTXAnschnitt
    QString customer;        // the order's customer
    bool dorna = false;      // the installation's customer is Dorna
    QString customerText;    // the customer's fields for Dorna
    bool dxfNames = false;   // KORVANT, VURIVEV or test mode
    QString exportName;      // the file name without folder and extension

    QString cell(int row, int column) const;
};

struct PtxCollection {
    QList<PtxMaterial> materials;
    QList<PtxPart> parts;
    QList<PtxBoard> boards;
    QList<PtxPlan> plans;
    QList<PtxOffcut> offcuts;
    StackCuts stacks;
    // Blocks no scm program can cut (straight cuts cannot free them):
    // "Plan n, Zeile r" each.
    QStringList unwrittenBlocks;
    // Plans the last PtxPatterns could not free by straight cuts (no
    // pattern written): "Schnittplan n (material)" each.
    QStringList unfreedPlans;

    int materialOf(const QString& key) const; // -1 when none
};

// The materials of the P lines (all selected).
QList<PtxMaterial> CollectMaterials(const PtxInput& in);
// Parts, boards, plans, blocks (of the T lines, of the S lines with a part
// each, of the R lines with PTXExportMitRest), offcuts, stack groups, the scm
// cut lists and the numbers, over the materials as the dialog left them.
void CollectRecords(const PtxInput& in, PtxCollection& c);

// Field formats: one decimal, at least six characters; quoted only with a comma.
QString N(double v);
QString Q(const QString& s);
// The DXF name suffix of a CNC annotation ("CAT12/B=3" -> "_12").
QString DxfAnnotationSuffix(const QString& annotation);
// The extra-data text of the part of an order row (1 to the last).
QString ExtraDataText(const PtxInput& in, int row);
// The extra-data text of a series piece: row 0 (no row of the order), its
// quantity, length and width where a row gives its cells, the other cells
// empty; no drawings.
QString SeriesExtraDataText(const PtxInput& in, const PtxPart& part);

// The lines of the PTX file (without line ends).
QStringList PtxDataSections(const PtxInput& in, const PtxCollection& c);
QStringList PtxPatterns(PtxCollection& c);
QStringList PtxFileLines(const PtxInput& in, PtxCollection& c);

// The letter-coded cut list of every plan with a board.
void BuildScmCutLists(PtxCollection& c);

// The placed pieces of a plan for its cut tree, in the frame of the board
// less the trims the saw takes (`trimLeft`, `trimTop`): its blocks, and its
// offcuts that are no blocks (kept whole, numbered OffcutBlockBase + index).
cuttree::Layout PlanLayout(const PtxCollection& c, int planIndex, double length, double width, double kerf,
                           double trimLeft, double trimTop);

// The customer fields for Dorna: columns 13, 15, 16, 2, 10, 3 and 6 of the
// customer's row, each quoted when it holds a comma, joined by ",".
QString CustomerText(const std::function<std::optional<QString>(int column)>& field);

} // namespace ptx

// The dialog "PTX-Export": stack count and export flag per material.
class TPTX_EingabeForm : public QDialog {
    Q_OBJECT
public:
    explicit TPTX_EingabeForm(QWidget* parent = nullptr);
    void Fill(const QList<ptx::PtxMaterial>& materials, bool stiButton);
    // After OK or "Nur STI": every material takes its row's stack count and flag.
    void Apply(QList<ptx::PtxMaterial>& materials) const;

    TMyGrid* Grid = nullptr;
    GridModel* Model = nullptr;
    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // &Abbrechen
    QPushButton* NurSTI = nullptr;
};
TPTX_EingabeForm& PTX_EingabeForm();
// 0 cancelled, 1 export, 2 only the stock-retrieval list.
int ShowPtxExportDialog(QList<ptx::PtxMaterial>& materials);

// The program's reading of the current order and settings.
ptx::PtxInput CurrentPtxInput(const QString& fileName);
