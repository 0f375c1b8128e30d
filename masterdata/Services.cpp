#include "masterdata/Services.h"

#include "app/OrderErrors.h"
#include "app/OrderModel.h"
#include "foundation/ProgramState.h"
#include "foundation/Settings.h"

void UpdateDimensionEdits()
{
    // The assembly dialog does not exist yet, so there are no edits to show.
}

bool QuerySaveAssembly(bool formulaModified, bool dataModified)
{
    if (!formulaModified && !dataModified)
        return true;
    // Nothing can set these flags before the assemblies tab exists; should it
    // happen, say that the changes cannot be saved and let the exit go on.
    ReportNotAvailable(QStringLiteral("Änderungen in KELVA speichern"));
    return true;
}

TAssemblyModifiedFlags& AssemblyModifiedFlags()
{
    static TAssemblyModifiedFlags flags;
    return flags;
}

void LoadDefaultAssemblyFiles()
{
    // No message on failure; the assemblies tab does not hold its grids yet.
}
