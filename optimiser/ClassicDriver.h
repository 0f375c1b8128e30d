#pragma once
// The classic engine over a whole order: the material list, the parameter
// variants each material is optimised under, the choice of the best variant,
// the quick rerun and the post-optimisation with fewer stock sizes, and what
// happens when a material cannot be optimised.
//
// The driver reads a settings snapshot taken once per run (RunSettings and
// DriverSettings); per material and variant it hands the engine a copy with
// the variant's cluster, depth and precision.

#include "foundation/CutSize.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"
#include "optimiser/ClassicTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class OrderGrid;

namespace classic {

class ClassicEngine;

// The order rows a run reads; truck mode also writes the produced count.
class RunOrder : public cutsize::OrderRows {
public:
    virtual void setCell(int row, int column, const QString& text) = 0;
};

class PlainRunOrder : public RunOrder {
public:
    explicit PlainRunOrder(cutsize::PlainOrderRows& rows) : rows_(rows) {}
    int lastRow() const override { return rows_.lastRow(); }
    QString cell(int row, int column) const override { return rows_.cell(row, column); }
    void setCell(int row, int column, const QString& text) override { rows_.setCell(row, column, text); }
private:
    cutsize::PlainOrderRows& rows_;
};

class GridRunOrder : public RunOrder {
public:
    explicit GridRunOrder(OrderGrid& grid) : grid_(grid) {}
    int lastRow() const override;
    QString cell(int row, int column) const override;
    void setCell(int row, int column, const QString& text) override;
private:
    OrderGrid& grid_;
};

// Truck mode: the produced count (column 20) of every row becomes the number
// of placement records ("#"-separated) in its column 9.
void SetProducedCounts(RunOrder& order);

// [Optimierung] keys of the driver, read with the run settings.
struct DriverSettings {
    QString minClusterList = QStringLiteral("3");   // MinCluster
    QString maxClusterList = QStringLiteral("99");  // MaxCluster
    QString maxDepthList = QStringLiteral("10");    // Max_Tiefe
    QString precisionList;                          // Genauigkeitsliste
    bool postOptimise = true;                       // Nachoptimierung is not exactly "N"
    // Threads: materials optimised side by side; 0 (empty) all cores of the
    // machine, 1 one material after another.
    int threads = 0;
};
DriverSettings ReadDriverSettings();

struct ParameterVariant {
    int32_t minCluster = 0;
    int32_t maxCluster = 0;
    int16_t maxDepth = 0;
    uint8_t precision = 0;
    QStringList result;     // the material's lines under this variant; empty when none or failed
};

// MinCluster (outermost) x MaxCluster x Max_Tiefe x precision list
// (innermost); an empty precision list stands for `trackBarPosition`. An
// empty MinCluster, MaxCluster or Max_Tiefe list gives no variant.
QList<ParameterVariant> BuildParameterVariants(const DriverSettings& d, int trackBarPosition);

// Board area of result lines: m² for boards, running metres for bars.
double ResultTotals(const QStringList& lines);
// The result of the variant with the smallest board area above 0 (the
// earlier of equal ones); empty when none qualifies.
QStringList ChooseBestVariant(const QList<ParameterVariant>& variants);

// Total boards (sum of the P lines' counts) and the utilisation in per cent
// of the last plan.
void LastPlanUtilisation(const QStringList& lines, int& totalBoards, double& utilisation);
// Positions "0".."9" of the open entries among the first ten.
QString OpenStockDigits(const TBestandArray& stock);
int CountOpenStock(const TBestandArray& stock);
// Every selection of one, then two, then three of the digits, in increasing
// order within a selection.
QStringList StockSizeCombinations(const QString& digits);

// The material list of a run (sorted, upper case): every row's material as
// RowRunMaterial gives it, and with coatings its two coating materials. A
// row to cut without a material is named ("Plattematerial fehlt in Zeile
// 2") and gives no material.
QStringList CollectOrderMaterialsForRun(const RunSettings& s, const cutsize::OrderRows& order, const ClassicMasterData& master);

// One engine pass over one material. The program's implementation builds a
// fresh classic engine at every PrepareStock; tests script it.
class MaterialEngine {
public:
    virtual ~MaterialEngine() = default;
    virtual void PrepareStock(const RunSettings& settings, const QString& material) = 0;
    virtual bool NotOptimised() const = 0;
    virtual TBestandArray& Stock() = 0;
    virtual void SetStartAccuracy(int accuracy) = 0;
    virtual void SetProgress(int placed, int total) = 0;
    virtual int ProgressPlaced() const = 0;
    virtual bool OptimiseMaterial(const QString& material) = 0;
    virtual QStringList Result() const = 0;
    // The failure reason of the last pass ("Material X nicht vorhanden!", ...).
    virtual QString FailureText() const = 0;
    // The first part type of the last pass is a bar (width at most 1).
    virtual bool IsBarMaterial() const = 0;
    // The order rows whose board parts the last pass took into its part
    // table; none when the engine does not tell.
    virtual std::optional<QList<int>> RowsTaken() const { return std::nullopt; }
    // An engine of the same kind for a worker thread, so that materials are
    // optimised side by side (DriverSettings::threads); none when the engine
    // cannot run on another thread: the materials then run one after another.
    virtual std::unique_ptr<MaterialEngine> ForWorker(const cutsize::OrderRows& order, const ClassicMasterData& master,
                                                      ClassicServices& services) const
    {
        (void)order, (void)master, (void)services;
        return nullptr;
    }
    virtual bool RunsOnWorkers() const { return false; }
};

class ClassicMaterialEngine : public MaterialEngine {
public:
    ClassicMaterialEngine(const cutsize::OrderRows& order, const ClassicMasterData& master, ClassicServices& services,
                          ClassicConstraints* constraints = nullptr);
    ~ClassicMaterialEngine() override;
    void PrepareStock(const RunSettings& settings, const QString& material) override;
    bool NotOptimised() const override;
    TBestandArray& Stock() override;
    void SetStartAccuracy(int accuracy) override;
    void SetProgress(int placed, int total) override;
    int ProgressPlaced() const override;
    bool OptimiseMaterial(const QString& material) override;
    QStringList Result() const override;
    QString FailureText() const override;
    bool IsBarMaterial() const override;
    std::optional<QList<int>> RowsTaken() const override;
    // With constraints given from outside or as a derived engine (tests) it
    // stays on one thread.
    std::unique_ptr<MaterialEngine> ForWorker(const cutsize::OrderRows& order, const ClassicMasterData& master,
                                              ClassicServices& services) const override;
    bool RunsOnWorkers() const override;
    ClassicEngine* engine() const { return engine_.get(); }
private:
    const cutsize::OrderRows& order_;
    const ClassicMasterData& master_;
    ClassicServices& services_;
    ClassicConstraints* constraints_;
    // Without given constraints: the program's own, made for each material's
    // settings.
    std::unique_ptr<ClassicConstraints> own_;
    std::unique_ptr<ClassicEngine> engine_;
    TBestandArray empty_;
};

// What one run of the driver needs.
struct DriverContext {
    RunSettings settings;
    DriverSettings driver;
    RunOrder& order;
    const ClassicMasterData& master;
    ClassicServices& services;
    MaterialEngine& engine;
    int progressTotal = 0;      // pieces to cut (CountPiecesToCut), once
    // The gauge of the progress window (post-optimisation steps).
    std::function<void(int percent)> gauge;
    // A trace line of the debug log.
    std::function<void(const QString& line)> trace;
};

struct DriverOutcome {
    bool failed = false;
    QString failedMaterial;
};

// Empties `result` and fills it with the chosen lines of every material;
// with a failed material it stays empty and (outside a batch run) the reason
// in BatchErrors is shown, ending with the word that the run ended there
// without a plan.
DriverOutcome OptimiseAllMaterials(DriverContext& ctx, QStringList& result);

// The two improvement steps on the chosen lines of a material. The
// post-optimisation starts from the material's stock as its last variant
// left it (the quick rerun's stock is its own). `ahead`: the same rerun started on another
// worker beside the material's variants; it stands for the rerun when it
// could (its reports and notices are handed on here, in their order), else
// the rerun runs here.
class QuickRunAhead;
void QuickRerun(DriverContext& ctx, const RunSettings& s, const QString& material, QStringList& chosen,
                QuickRunAhead* ahead = nullptr);
void PostOptimise(DriverContext& ctx, const RunSettings& s, const QString& material, QStringList& chosen,
                  const TBestandArray& stock);

} // namespace classic
