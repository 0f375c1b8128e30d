/*
 * Keeps the one ExportCallTable shared by every caller, and gives the order file a RunOrderExport
 * call that forwards to this module's RunOrderExport.
 */
#include "export/Services.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "platform/Dialogs.h"

ExportCallTable& ExportCalls()
{
    static ExportCallTable calls;
    return calls;
}

void InstallOrderFileExportCalls()
{
    OrderFileCalls().RunOrderExport = [](bool automatic) { return RunOrderExport(automatic); };
}
