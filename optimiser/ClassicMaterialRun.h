#pragma once
// Entry of the classic engine for one material: prepares the stock, packs
// every part of the material and returns the material's result lines. The
// driver over all materials and parameter variants calls this per material
// (with the variant's MinCluster, MaxCluster, Max_Tiefe and precision set in
// the settings snapshot); the re-runs on a kept stock list (quick re-run,
// marked stock sizes) use ClassicEngine directly: PrepareStock once, then
// change rec.stock and call OptimiseMaterial again.

#include "foundation/CutSize.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"

#include <QString>
#include <QStringList>

class OrderGrid;

namespace classic {

struct MaterialResult {
    bool ok = false;            // every part of the material was placed
    bool notOptimised = false;  // the material is marked "B" (skipped, no lines)
    QStringList lines;          // P, T, S, R, F lines of the material
    QString batchErrors;        // the reason of a failure and the errors reported
    QString runError;           // "Zu viele Teile pro Platte (...)" when the depth limit was hit
    int64_t trials = 0;         // placement trials of the packing
    int boards = 0;             // boards cut (plans x repetitions)
};

MaterialResult OptimiseOneMaterial(const RunSettings& settings, const cutsize::OrderRows& order,
                                   const ClassicMasterData& master, ClassicServices& services, const QString& material,
                                   ClassicConstraints* constraints = nullptr);

// The same on the current order (the order grid), the settings in force and
// the program's master data; "Stammdaten" not available yet gives a failed
// result with that reason.
MaterialResult OptimiseOneMaterial(const QString& material, ClassicServices& services);

// The part rows of an order grid for the engines and the cut-size rule.
class OrderGridRows : public cutsize::OrderRows {
public:
    explicit OrderGridRows(const OrderGrid& grid) : grid_(grid) {}
    int lastRow() const override;
    QString cell(int row, int column) const override;
private:
    const OrderGrid& grid_;
};

// The item texts of a material (the driver runs the material once per item):
// one empty text.
void GroupsOfMaterial(QStringList& list, const QString& material);
// Appends a text unless the list holds it already.
void AddTextIfAbsent(QStringList& list, const QString& text);

} // namespace classic
