#pragma once
// The classic optimisation engine for one material: stock preparation, the
// part table, the recursive guillotine packing of one board, the board loop
// with stacks and remnants, and the result lines of the material's plans.

#include "foundation/CutSize.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"
#include "optimiser/ClassicTypes.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace classic {

// The quantity table the packing consumes: per part type (1-based) the
// remaining count and the part's sizes and turn code.
struct QuantityTable {
    std::vector<int32_t> remaining; // index 0 unused
    std::vector<int32_t> length;
    std::vector<int32_t> width;
    std::vector<char> turnCode;     // 'J', 'N' or other
    std::vector<uint8_t> priorityLevel;
    std::vector<uint8_t> priority;  // order column 13 "J"
    std::vector<uint8_t> veneer;    // part of a continuous-veneer group
    int count = 0;                  // part types in use (1..count)
};

// ---- what an order row is optimised under ---------------------------------------
// The material list of a run and the part table of each material both ask
// these, so that every row is listed under the material whose table takes it.

// Column 4 trimmed and in upper case, a placeholder "(KORPUS)", "(FACH)",
// "(FRONT)" or "(SOCKEL)" replaced by its default material.
QString RowBaseMaterial(const RunSettings& s, const cutsize::OrderRows& order, int row);
// In roll optimisation: the row's part is wider than both roll sizes of its
// material that are in use (a size switched off in columns 19 and 20 of the
// board table does not count), so it is cut across the roll.
bool RowNeedsCrossRoll(const cutsize::OrderRows& order, const ClassicMasterData& master, int row, const QString& baseMaterial);
// The material the row's board part is optimised under: RowBaseMaterial,
// with "-QUER" under roll optimisation of the edition "TP" for a cross roll.
QString RowRunMaterial(const RunSettings& s, const cutsize::OrderRows& order, const ClassicMasterData& master, int row);
// The top (index 0) or bottom (1) coating material of a row: trimmed, upper
// case, a one-character code replaced by its coating's name.
QString RowCoatingMaterial(const cutsize::OrderRows& order, const ClassicMasterData& master, int row, int index);
// The row has pieces left to cut (quantity, less the produced count in truck
// mode, above 0), a length, a width unless it is a bar part
// and a cut size the plan line holds (cutsize::OrderRowSizeRefused), and is
// not marked "Teil nicht Optimieren".
bool RowToCut(const RunSettings& s, const cutsize::OrderRows& order, const ClassicMasterData& master, int row);

class ClassicEngine {
public:
    ClassicEngine(const RunSettings& settings, const cutsize::OrderRows& order, const ClassicMasterData& master,
                  ClassicServices& services, ClassicConstraints* constraints = nullptr);

    // --- stock preparation ---------------------------------------------------
    void PrepareStock(const QString& material);
    int AddStockEntry(int64_t count, bool unlimited, bool remnant, const QString& name, bool special,
                      double widthMm, double lengthMm);
    void TrimmedBoardSize(int32_t& length, int32_t& width, bool remnant, bool useReducedTrim);
    // Inline: the packing asks it for most rectangles it leaves.
    bool QualifiesAsRemnant(int32_t length, int32_t width, bool turn) const
    {
        if (length <= 0 || width <= 0)
            return false;
        if (minRemnantArea >= 0 && AreaMm2(length, width) < minRemnantArea)
            return false;
        const bool straight = length >= minRemnantLength && width >= minRemnantWidth;
        if (!turn)
            return straight;
        return straight || (width >= minRemnantLength && length >= minRemnantWidth);
    }
    bool WithRemnants(const QString& material) const;
    void SelectPrecision(const QString& material, const MasterRecord* boardRecord);

    // --- part table ------------------------------------------------------------
    int QuantityToCut(int row) const;
    void BuildPartTypeTable(const QString& material);
    int VeneerRole(int row) const;
    int FindVeneerGroupRow(int startRow, const QString& code) const;
    void SortPartTypes();
    bool CheckPartsFitStock();
    void PrepareQuantities();
    bool AllPartsPlaced(const int32_t* remaining) const;
    void DropOversizedParts(int32_t largestTenths);
    bool RowNeedsCrossRoll(int row) const;

    // --- packing -------------------------------------------------------------
    // Fills the trimmed board; `quantities` lose the plan's pieces.
    void PackBoard(int32_t length, int32_t width, bool turnable, bool remnantOrPreferred, TPlanRec& plan,
                   int32_t* quantities);
    // One free rectangle (for the constraints' own splits). The returned plan
    // stays valid until the next call at the same depth.
    const TPlanRec& FillRectangle(const Rect& r, int32_t* quantities, int forcedPart, const char* stripText);
    // The part choice looks only at the part types with pieces left when a
    // search starts; a hook that fills with another quantity table (series
    // parts) calls this first, and again with the board's table afterwards.
    void RebuildActiveParts(const int32_t* quantities);
    // Fills one rectangle of the packed board with the parts of another
    // quantity table (series parts), as a series fill; the board's table is
    // back in force afterwards. Call only between searches.
    // The part choice of a search: the first active part type after
    // `previous` in table order that has pieces left, is not of the size of
    // `previous` and fits `r` (turnedOnly: only turned). Answered from a tree
    // over the active types built by RebuildActiveParts.
    int ChooseNextPart(const Rect& r, const int32_t* remaining, int previous, bool& turnedOnly);
    // The same answer by visiting the types one by one.
    int ChooseNextPartByScan(const Rect& r, const int32_t* remaining, int previous, bool& turnedOnly);
    // Sets the turn rule of the board and rebuilds the active types (tests of
    // the part choice; a board's search does this in PackBoard).
    void PrepareChoice(const int32_t* quantities, bool boardTurnable);
    TPlanRec FillWithTable(const QuantityTable& table, const Rect& r);
    int32_t UsedPlanLength(const TPlanRec& plan) const;
    int32_t UsedPlanWidth(const TPlanRec& plan) const;

    // --- board loop ----------------------------------------------------------
    bool OptimiseMaterial(const QString& material);
    int StackRepetitions(const TPlanRec& plan, std::vector<int32_t>& quantities, int64_t boardArea);
    bool TryRemnantForPlan(const QString& material, TPlanRec& plan, int minUtilisation);
    bool RemnantUsedInResult(const QString& identifier) const;

    // --- result lines --------------------------------------------------------
    void WritePlanLines(const TPlanRec& plan, int count, int32_t boardLength, int32_t boardWidth, bool remnant);

    // --- state (read by hooks and tests) -------------------------------------
    RunSettings settings;
    const cutsize::OrderRows& order;
    const ClassicMasterData& master;
    ClassicServices& services;
    ClassicConstraints* constraints;

    stamm_platten_rec rec;
    std::vector<TPartTypeRec> partTypes;   // index 0 unused; 1..PartTypeCount
    int PartTypeCount = 0;
    QuantityTable qty;                     // RemainingQuantities (global table in qty.remaining)

    QStringList result;                    // result lines of this material
    QString batchErrors;                   // failure reason of the material
    QString runError;                      // "Zu viele Teile pro Platte (...)"

    // Engine values of the material.
    int64_t minRemnantArea = 0;
    int32_t minRemnantLength = 0, minRemnantWidth = 0, minRemnantBarLength = 0;
    int remnantUtilisation = 1, barRemnantUtilisation = 1;
    bool preferHorizontalCut = false;
    bool homogeneousCut = false;
    bool homogeneousMode = false;          // the material's optimisation mode is "Schnitt"
    int32_t gfkRasterX = 0, gfkRasterY = 0;
    bool gfkMode = false;
    int precisionPosition = 0;
    QChar precisionSource = QLatin1Char('S');
    int startAccuracy = 100;
    int countdownLength = 5;
    bool quick = false;                    // precision 0: a quick result

    // Search state.
    int CurrentAccuracy = 100;
    bool SearchEnded = false;
    bool StopRequested = false;
    bool PackingStopped = false;
    int64_t steps = 0;                     // placement trials of the current board
    int64_t totalSteps = 0;                // over the material
    int countdownCounter = 0;
    int depth = 0;
    bool seriesFill = false;
    const int32_t* levelQuantities = nullptr; // quantities of the level choosing a part (hooks)
    // The board the current search packs (trimmed); in roll optimisation the
    // length (the width for a cross roll) the plan uses, once it is packed.
    int32_t packedLength = 0, packedWidth = 0;
    int trimAnswer = -1;
    int stackLimit = 1;
    int progressBoards = 0, progressPlaced = 0, progressTotal = 0;

private:
    struct Frame;
    struct BoardContext {
        int32_t width = 0;
        int32_t boardLength = 0;
        bool turnable = false;
        bool remnantOrPreferred = false;
        int64_t smallThreshold = 0;
        int64_t deadlineMs = 0;
        bool safetyActive = false;
    };

    void ReadMaterialRecord(const QString& material, bool& found);
    void SetTrims(const MasterRecord& r, bool board);
    bool AddBoardStock(const QString& material);
    bool AddBarStock(const QString& material);
    void AddRemnantStock(const QString& material);
    // A size field of a stock table in mm (an empty field is 0). Anything but
    // a number from 0 to MaxStockSizeMm is reported as a damaged record of
    // the table (key and field named) and gives false: the caller skips it.
    bool StockSizeField(const QString& text, const QString& table, const QString& key, const QString& field,
                        double& mm);
    void AddRollSizes(const MasterRecord& r, int kind);
    void FillPartTypeFromRow(TPartTypeRec& e, int row, QChar kind, int& role) const;
    void BuildVeneerGroup(int firstRow, QChar kind, const QString& material, int combinedIndex);
    void ReportOrderError(const QString& text, const QString& detail = {});

    int FirstActiveAfter(int previous) const;
    void PlaceBlock(bool vertical, int32_t a, int32_t b, bool turned, int t, Frame& f);
    void KeepBetterPlan(Frame& f);
    void CheckProgress(Frame& f);
    int64_t SmallPartScore(int64_t score, int t) const;
    void AppendPlan(TPlanRec& into, const TPlanRec& from);
    // Whether an empty rectangle leaves an offcut entry, and that entry.
    inline bool KeepsOffcut(const Rect& r) const;
    inline const TPlanEntryRec& WriteOffcut(const Rect& r, TPlanEntryRec& e) const;
    // A child rectangle of a trial (depth d) in which no active part type
    // fits by its sides: appends to `into` what FillRectangle would give
    // and leaves the search state as it would. False: not such a rectangle
    // (or a choice rule that needs the whole level), fill it.
    bool AppendIfNothingFits(TPlanRec& into, const Rect& r, int32_t* q, int d);
    void ensureWorkspace();

    bool NextStockBoard(int pass, int& index);
    void OptimiseBoard(const QString& material, bool remnant, bool preferred, bool& cancelled,
                       std::vector<int32_t>& quantitiesAfter, TPlanRec& best, double& bestValue);
    void TrimReduction(TPlanRec& plan, int32_t L, int32_t W, bool& cancelled);
    int PartNeedsReducedTrim() const;
    double PiecesBonus(const TPlanRec& plan) const;
    void EndOfMaterialMessages(const QString& material);
    void CheckRemnantsOfPlan(const TPlanRec& plan);
    void ShowBoardProgress();
    void WritePartLines(const TPlanRec& plan, int entry);
    void WriteTestTrace(const TPlanRec& plan, bool final, double bestValue, double value);
    void TracePlanOffcuts(const TPlanRec& plan);
    int tracePlanNumber_ = 0;
    bool debugTrace_ = false;
    double lastBestValue_ = 0;

    BoardContext ctx_;
    bool variantBA_ = false;
    // Part types with pieces left when the board's search started, in table
    // order (the others stay at 0 during the search), and each one's place.
    std::vector<int32_t> active_;
    std::vector<int32_t> activePos_;
    // From each place on: the smallest short side and the smallest long side.
    std::vector<int32_t> sufMinSide_, sufMinLong_;
    // The active types by place, as the tree's part choice reads them: type,
    // sizes and whether it may turn on the board the tree was built for.
    struct ActiveType {
        int32_t type, length, width;
        int32_t mayTurn;
    };
    std::vector<ActiveType> activeTypes_;
    struct ChoiceNode {
        int32_t lyingL, lyingW, turnedL, turnedW;
        int64_t area;
    };
    static constexpr int ChoiceBlock = 8; // active types per leaf
    std::vector<ChoiceNode> choiceTree_;  // 1-based heap order; leaves from choiceLeaves_
    int choiceLeaves_ = 0;
    bool choiceTurnable_ = false;
    // The part choice is the plain one (no truck, wave, cut sequence or
    // roll-variant rule): a rectangle no part fits by size needs no level.
    bool plainChoice_ = false;
    int quantityCount_ = 0;               // part types in the quantity copies
    // The span of part types a trial copies: [copyFrom_, copyTo_); copyTo_
    // below 0: the whole table.
    int copyFrom_ = 0, copyTo_ = -1;
    std::vector<std::unique_ptr<TPlanRec>> planPool_; // 2 per depth reached
    std::vector<TPlanRec*> bestAt_, trialAt_;
    // The best plan of depth d; a depth reached for the first time gets its
    // two plans (each a zeroed record of 25 KB: most searches stay shallow).
    TPlanRec& PlansAt(int d) { return bestAt_[size_t(d)] ? *bestAt_[size_t(d)] : NewPlansAt(d); }
    TPlanRec& NewPlansAt(int d);
    std::vector<int32_t> qtyPool_;        // one quantity copy per depth
    // Trials take pieces from their level's quantities in place (inPlace_)
    // and note each taking, so that the trial gives them back when it ends.
    struct QuantityChange {
        int32_t partType, pieces;
    };
    bool inPlace_ = false;
    std::vector<QuantityChange> taken_;
    void Take(int32_t* q, int t, int32_t pieces)
    {
        q[t] -= pieces;
        if (inPlace_)
            taken_.push_back({t, pieces});
    }
};

} // namespace classic
