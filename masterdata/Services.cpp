/*
 * Asks whether to save changed assemblies before they are left, and keeps one shared pair of
 * modified flags for the assemblies tab. Fills the default assembly files into empty grids unless
 * changes are pending. Holds the program-wide master-data call table and connects the order file's
 * call table to the master-data functions. The save question and the default loading both read the
 * modified flags, and the default loading asks the user nothing.
 */
#include "masterdata/Services.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/AssemblyFiles.h"
#include "platform/Dialogs.h"

bool QuerySaveAssembly(bool formulaModified, bool dataModified)
{
    if (!formulaModified && !dataModified)
        return true;
    platform::DialogRequest ask;
    ask.kind = platform::DialogRequest::Kind::Confirm;
    ask.text = QStringLiteral("Änderungen in KELVA speichern");
    ask.icon = platform::Icon::Question;
    ask.buttons = {platform::Button::Yes, platform::Button::No, platform::Button::Cancel};
    ask.defaultButton = platform::Button::Yes;
    // No one can choose a file to save to: the changes stay unsaved.
    ask.unattendedButton = platform::Button::No;
    const platform::Button answer = platform::dialogs().exec(ask).button;
    // No gives true without saving; Cancel, or any answer other than Yes, gives false.
    if (answer == platform::Button::No)
        return true;
    if (answer != platform::Button::Yes)
        return false;
    // A cancelled save dialog or a failed save keeps the changes (false).
    if (formulaModified && !SaveAssemblyFormulas())
        return false;
    if (dataModified && !SaveAssemblyData())
        return false;
    return true;
}

TAssemblyModifiedFlags& AssemblyModifiedFlags()
{
    // A function-local static creates one instance on the first call, and every caller then shares
    // it.
    static TAssemblyModifiedFlags flags;
    return flags;
}

void LoadDefaultAssemblyFiles()
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    // Nobody is asked here: a grid with unsaved changes is not replaced.
    if (w.BgrMaterialGrid.Rows() == 0 && !AssemblyModifiedFlags().Data)
        LoadAssemblyData(QStringLiteral("Default.BKA"), false);
    if (w.BGRFormelGrid.Rows() == 0 && !AssemblyModifiedFlags().Formulas)
        LoadAssemblyFormulas(QStringLiteral("Default.WKA"), false);
}

MasterDataCallTable& MasterDataCalls()
{
    static MasterDataCallTable calls;
    return calls;
}

void InstallOrderFileMasterDataCalls()
{
    OrderFileCallTable& calls = OrderFileCalls();
    // Each lambda forwards its arguments unchanged to the master-data function of the same name,
    // so the order file reaches that function only through OrderFileCalls().
    calls.StoreMaterialSizeSlot = [](const TMaterialSizeSlot& size) { StoreMaterialSizeSlot(size); };
    calls.CheckRowMasterData = [](int row, bool askArticle, bool create, const QStringList& planLines) {
        return CheckRowMasterData(row, askArticle, create, planLines);
    };
}
