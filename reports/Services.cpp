/*
 * Forwards the frame's and workspace's print requests to the document code, mostly unchanged; the
 * printerIndex arguments go unused. Documents reached only by code go through the registered
 * builder of that code, and an unregistered code is reported as not available rather than failing.
 * The print output settings are one static object shared by every caller.
 */
#include "reports/Services.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "optimiser/PlanDrawing.h"
#include "reports/AssemblyFormulaSheet.h"
#include "reports/CheckListDocument.h"
#include "reports/PalletDocuments.h"
#include "reports/PrintDispatch.h"
#include "reports/QuantityListDocument.h"
#include "reports/StatisticsDocument.h"

// A reference into the main settings, so changes made through it change those settings.
QStringList& PrintOrderList() { return MainSettings().PrintOrderList; }

TPrintOutputSettings& PrintOutputSettings()
{
    // Built on first use and kept for the program's run; the batch runner and the print selection
    // share it.
    static TPrintOutputSettings s;
    return s;
}

namespace {
// A document of the batch runner through its registered builder.
void printByBuilder(int code, const QString& letter, const QString& caption)
{
    const DocumentBuilder builder = DocumentBuilderOf(code);
    // An empty builder means no document is registered under this code.
    if (!builder) {
        ReportNotAvailable(caption);
        return;
    }
    TPrintCall call;
    call.Letter = letter;
    call.Code = code;
    builder(call);
}
} // namespace

void PrintCuttingPlans(int, const QString& letter)
{
    // Cutting plans print one plan per page; this is set before the builder of code 1 runs.
    plans::SetPlansPerPage(1);
    printByBuilder(1, letter, QStringLiteral("Schnittplan"));
}
void PrintBarCuttingPlan(int, const QString& letter) { printByBuilder(30, letter, QStringLiteral("Schnittplan Stangen")); }

bool OrderHasPartKind(const QString& kind)
{
    const OrderModel& order = Order();
    // Rows are scanned from 1; a row with an empty material cell never matches, whatever its kind.
    for (int row = 1; row < order.SG_Quorix.GetRowCount(); ++row) {
        if (!order.SG_Quorix.GetCells(ColMaterial, row).isEmpty() && kind == QString(order.RowKind(row)))
            return true;
    }
    return false;
}

void PrintQuantityList(int, const QString& letters, int code, bool flag)
{
    if (flag)
        PrintRequirementList(letters);
    else
        PrintQuantityListDocument(letters, code, false);
}
void PrintQuantityListAs(int, const QString& letter, const QString& suffix)
{
    // Set first so the planning summary (code 110) is saved under the suffix.
    PlanningSummaryName() = suffix;
    PrintQuantityListDocument(letter, 110, false);
}
void PrintStatistics(int, const QString& letter, int kind, bool second)
{
    // For example kind 2 with second false prints code 10 with articles; second true selects the
    // sealing variant, code 115.
    PrintStatisticsDocument(letter, kind != 0, second ? 115 : 10);
}
bool PrintCheckList(const QString& letters) { return checklist::BuildCheckListDocument(letters); }
bool PrintPackingList(const QString& letters) { return pallets::BuildPackingList(letters); }
bool PrintWorkInProgressSheet(const QString& letters) { return pallets::BuildWorkInProgressSheet(letters); }

void PrintAssemblyFormulaSheet(int, const QString& letter) { PrintAssemblyFormulaDocument(letter); }
void PrintAssemblyFormulaSheet(const TPrinterChoice& choice) { PrintAssemblyFormulaDocument(choice); }
