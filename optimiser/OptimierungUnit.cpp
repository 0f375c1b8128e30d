/*
 * Runs the classic engine over one material and packs its outcome into a MaterialResult. Stock is
 * prepared first. A material flagged as not optimised returns at once with ok set and nothing else
 * filled. Otherwise the material is optimised, and its lines, messages, step count and board count
 * are copied out.
 */
#include "optimiser/OptimierungUnit.h"

#include "optimiser/ClassicEngine.h"

#include <memory>

namespace classic {

MaterialResult OptimiseOneMaterial(const RunSettings& settings, const cutsize::OrderRows& order,
                                   const ClassicMasterData& master, ClassicServices& services, const QString& material,
                                   ClassicConstraints* constraints)
{
    MaterialResult out;
    auto engine = std::make_unique<ClassicEngine>(settings, order, master, services, constraints);
    engine->PrepareStock(material);
    if (engine->rec.notOptimised) {
        out.ok = true;
        out.notOptimised = true;
        return out;
    }
    // The preparation's messages are taken here and put in front of those from the optimisation in
    // the result.
    const QString prepErrors = engine->batchErrors;
    out.ok = engine->OptimiseMaterial(material);
    out.lines = engine->result;
    out.batchErrors = prepErrors + engine->batchErrors;
    out.runError = engine->runError;
    out.trials = engine->totalSteps;
    out.boards = engine->progressBoards;
    return out;
}

} // namespace classic
