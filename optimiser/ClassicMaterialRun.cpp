/*
 * Runs the classic engine on one material and turns the engine's state into a MaterialResult. The
 * full overload creates an engine over the given settings, order rows, master data and services,
 * runs PrepareStock, and calls OptimiseMaterial only when the material is not skipped. The short
 * overload takes the program's master data, the order grid (through OrderGridRows) and
 * ReadRunSettings, then calls the full one. The two list helpers serve the driver that loops over
 * materials.
 */
#include "optimiser/ClassicMaterialRun.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "optimiser/ClassicEngine.h"
#include "optimiser/NewEngineDriver.h"

#include <memory>

namespace classic {

MaterialResult OptimiseOneMaterial(const RunSettings& settings, const cutsize::OrderRows& order,
                                   const ClassicMasterData& master, ClassicServices& services, const QString& material,
                                   ClassicConstraints* constraints)
{
    MaterialResult out;
    // The engine belongs to this call alone and is freed on every return path.
    auto engine = std::make_unique<ClassicEngine>(settings, order, master, services, constraints);
    engine->PrepareStock(material);
    // A skipped material counts as a success with no lines, errors or trials.
    if (engine->rec.notOptimised) {
        out.ok = true;
        out.notOptimised = true;
        return out;
    }
    // The preparation's errors are taken before OptimiseMaterial runs and put in front of the
    // engine's error text after it.
    const QString prepErrors = engine->batchErrors;
    out.ok = engine->OptimiseMaterial(material);
    out.lines = engine->result;
    out.batchErrors = prepErrors + engine->batchErrors;
    out.runError = engine->runError;
    out.trials = engine->totalSteps;
    out.boards = engine->progressBoards;
    return out;
}

MaterialResult OptimiseOneMaterial(const QString& material, ClassicServices& services)
{
    const ClassicMasterData* master = optneu::ProgramMasterData();
    // Without master data the result stays ok = false, and the reason is its only error text.
    if (!master) {
        MaterialResult out;
        out.batchErrors = NotAvailableText(QStringLiteral("Stammdaten"));
        return out;
    }
    // The adapter refers to the grid and lives only for this call.
    const OrderGridRows rows(Order().SG_Quorix);
    return OptimiseOneMaterial(ReadRunSettings(), rows, *master, services, material);
}

int OrderGridRows::lastRow() const { return grid_.DataRowCount(); }

// The grid's Cell takes the column first, so the two arguments are swapped here.
QString OrderGridRows::cell(int row, int column) const { return grid_.Cell(column, row); }

void GroupsOfMaterial(QStringList& list, const QString& material)
{
    (void)material;
    // The material is ignored: each call appends exactly one empty text, so the driver runs each
    // material once.
    list.append(QString());
}

void AddTextIfAbsent(QStringList& list, const QString& text)
{
    if (!list.contains(text))
        list.append(text);
}

} // namespace classic
