#include "export/Services.h"

#include "workspace/OrderErrors.h"
#include "platform/Dialogs.h"


QString& CreatedCpoutFiles()
{
    static QString files;
    return files;
}

TExportDialogState& export_dialog()
{
    static TExportDialogState state;
    return state;
}

TExportDialogState& MaschinenExportDialog()
{
    static TExportDialogState state;
    return state;
}

