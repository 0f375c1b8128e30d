// The order export command and the list writers it and the batch run call.

#include "workspace/Booking.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "workspace/SettingsFiles.h"
#include "export/ExcelOutput.h"
#include "export/ExportFiles.h"
#include "export/ListFiles.h"
#include "export/OrderLists.h"
#include "export/SchellingFile.h"
#include "export/Services.h"
#include "foundation/LibFiles.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "workspace/QuantityLists.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <utility>

namespace {

// Writes a list into the home folder (a name with a folder stays there) and
// reports a failure.
bool writeHomeList(const QString& target, const QStringList& lines)
{
    const QString path = ListTargetPath(ListHomeFolder(), target);
    QString error;
    if (WriteListFile(path, lines, &error))
        return true;
    ReportFileWriteError(target, error);
    return false;
}

bool writePurchaseHeader(const QString& target, const QString& header)
{
    PurchaseListCsvFile() = target;
    const bool ok = writeHomeList(target, {header});
    PurchaseListCsvFile().clear();
    return ok;
}

} // namespace

bool ExportPartsListCsv(const QString& target)
{
    return writeHomeList(target, PartsListLines(Order().SG_Quorix));
}

bool ExportPurchaseListCsv(const QString& target)
{
    return writePurchaseHeader(target, PurchaseListHeader());
}

bool ExportRawMaterialListCsv(const QString& target)
{
    return writePurchaseHeader(target, RawMaterialListHeader());
}

bool ExportCutList(const QString& target, const QString& structureOverride)
{
    const CutListSettings s = CutListSettings::fromSettings(structureOverride);
    QString file = target;
    QString error;
    bool ok = false;
    if (s.format == 0) {
        file = WithExtension(file, QStringLiteral(".XLS"));
        ExcelStart(ListTargetPath(ListHomeFolder(), file));
        ExcelSetRowFromText(FieldRowsHeader(s.fields));
        const OrderGrid& g = Order().SG_Quorix;
        for (int r = 1; r < g.RowCount(); ++r)
            for (const QStringList& values : CutListRowLines(r, s)) {
                ExcelNextRow();
                for (int k = 0; k < values.size(); ++k)
                    ExcelSetValue(k, values.at(k));
            }
        ok = ExcelFinish(&error);
    } else {
        ok = WriteListFile(ListTargetPath(ListHomeFolder(), file), CutListTextLines(s), &error);
    }
    if (!ok)
        ReportExportError(QStringLiteral("Fehler beim Export von ") + file + QStringLiteral("\r\n") + error);
    return ok;
}

bool RunOrderExport(bool automatic)
{
    TExportDialogState& dialog = export_dialog();
    OrderHeader& header = Order().Header;
    const QString orderName = header.text(QStringLiteral("Auftragsdatei"));
    if (!orderName.isEmpty())
        dialog.FileName = FolderOfFile(dialog.FileName) + FileNameNoExt(orderName);
    if (automatic) {
        ExportSchelling(dialog.FileName, true);
    } else {
        const QString exportFolder = settings::text(QStringLiteral("Exportpfad"));
        if (!exportFolder.isEmpty()) {
            dialog.InitialDir = ResolvePathMacros(exportFolder);
            dialog.FileName = dialog.FileName.mid(FolderOfFile(dialog.FileName).size());
        }
    }
    if (dialog.FilterIndex < 1 || dialog.FilterIndex > 4)
        dialog.FilterIndex = 1;

    QString folder = FolderOfFile(dialog.FileName);
    if (folder.isEmpty())
        folder = dialog.InitialDir.isEmpty() ? ListHomeFolder() : ToDiskPath(dialog.InitialDir);
    QString file;
    if (Program().BatchRunning) {
        // A batch run asks no one: the preset name and the last entry.
        if (dialog.FileName.isEmpty())
            return false;
        file = ListTargetPath(folder, dialog.FileName.mid(FolderOfFile(dialog.FileName).size()));
    } else {
        const auto choice =
            ChooseExportFile(QString(), OrderExportFilter(), folder,
                             dialog.FileName.mid(FolderOfFile(dialog.FileName).size()), dialog.FilterIndex,
                             QStringLiteral("SCH"));
        if (!choice)
            return false;
        file = choice->first;
        dialog.FilterIndex = choice->second;
    }
    dialog.FileName = file;

    const QString chosenFolder = QFileInfo(file).absolutePath();
    bool ok = false;
    switch (dialog.FilterIndex) {
    case 1: ok = ExportOrderCostCsv(file, chosenFolder); break;
    case 2: ok = ExportPartsListCsv(file); break;
    case 3: ok = ExportPurchaseListCsv(file); break;
    default: ok = ExportCutList(file, QString()); break;
    }
    if (!ok)
        return false;
    header.set(QStringLiteral("ExportStatus"), true);
    header.setHint(QStringLiteral("ExportStatus"), file);
    if (settings::index(QStringLiteral("Restplatten_verbuchen")) == 1 && !header.checked(QStringLiteral("Verbucht")))
        BookStock(false, false);
    return true;
}
