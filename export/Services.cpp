#include "export/Services.h"

#include "workspace/OrderErrors.h"
#include "platform/Dialogs.h"

ExportCallTable& ExportCalls()
{
    static ExportCallTable calls;
    return calls;
}
