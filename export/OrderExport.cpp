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
#include "platform/SettingsOrigin.h"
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
    ReportFileWriteError(path, error);
    return false;
}

// A list of an order without a row holds nothing: it is refused, not written.
bool orderHoldsARow(const QString& list)
{
    if (GridHoldsARow(Order().SG_Quorix))
        return true;
    ReportExportRefused(QStringLiteral("Der Auftrag enthält keine Zeile: keine ") + list + QStringLiteral(" geschrieben."));
    return false;
}

bool writePurchaseHeader(const QString& target, const QString& header)
{
    if (!ExportNameGiven(target) || !orderHoldsARow(QStringLiteral("Bestellliste")))
        return false;
    PurchaseListCsvFile() = target;
    const bool ok = writeHomeList(target, {header});
    PurchaseListCsvFile().clear();
    return ok;
}

} // namespace

bool ExportPartsListCsv(const QString& target)
{
    return ExportNameGiven(target) && orderHoldsARow(QStringLiteral("Auftragsliste")) && writeHomeList(target, PartsListLines(Order().SG_Quorix));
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
    const QString file = s.format == 0 ? WithExtension(target, QStringLiteral(".XLS")) : target;
    const QString path = ListTargetPath(ListHomeFolder(), file);
    // A refusal or a failure names a list of an earlier export left there.
    const SawExportFiles older([path] { return QStringList{path}; });
    bool anyField = false;
    for (const ChosenField& f : s.fields)
        anyField = anyField || !f.name.trimmed().isEmpty();
    // The lines first: a list without fields or without lines is refused
    // before anything is written, and does not count as exported.
    QList<QStringList> rows;
    QStringList text;
    if (s.format == 0) {
        const OrderGrid& g = Order().SG_Quorix;
        for (int r = 1; r < g.RowCount(); ++r)
            rows << CutListRowLines(r, s);
    } else {
        text = CutListTextLines(s);
    }
    const bool empty = s.format == 0 ? rows.isEmpty() : text.size() <= 1;
    if (!anyField || empty) {
        ReportExportRefused(QStringLiteral("Die Zuschnittliste ") + QDir::toNativeSeparators(path)
                            + QStringLiteral(" wurde nicht geschrieben: ")
                            + (anyField ? QStringLiteral("keine Zeile des Auftrags gehört in die Liste.")
                                        : QStringLiteral("In den Grundwerten (Export, Zuschnittliste) ist kein Feld gewählt.")));
        return false;
    }
    QString error;
    bool ok = false;
    if (s.format == 0) {
        ExcelStart(path);
        ExcelSetRowFromText(FieldRowsHeader(s.fields));
        for (const QStringList& values : rows) {
            ExcelNextRow();
            for (int k = 0; k < values.size(); ++k)
                ExcelSetValue(k, values.at(k));
        }
        ok = ExcelFinish(&error);
    } else {
        ok = WriteListFile(path, text, &error);
    }
    if (!ok) {
        ReportExportError(QStringLiteral("Fehler beim Export von ") + QDir::toNativeSeparators(path)
                          + QStringLiteral("\r\n") + error);
        return false;
    }
    return true;
}

bool RunOrderExport(bool automatic)
{
    TExportDialogState& dialog = export_dialog();
    OrderHeader& header = Order().Header;
    const QString orderName = header.text(QStringLiteral("Auftragsdatei"));
    if (!orderName.isEmpty())
        dialog.FileName = FolderOfFile(dialog.FileName) + FileNameNoExt(orderName);
    if (automatic) {
        // The folder of the last name, as the settings file keeps it.
        if (const QString folder = FolderOfFile(dialog.FileName); !folder.isEmpty()) {
            if (const QString refused = settings::folderRefusal(QStringLiteral("Exportdatei"), ToDiskPath(folder));
                !refused.isEmpty()) {
                ReportExportError(refused);
                return false;
            }
        }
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
    const int failuresBefore = ReportedExportFailures();
    const ExportFilesRecord written;
    // Whether the stock can be booked after the export is known before it.
    const ExportBooking booking;
    switch (dialog.FilterIndex) {
    case 1: ok = ExportOrderCostCsv(file, chosenFolder); break;
    case 2: ok = ExportPartsListCsv(file); break;
    case 3: ok = ExportPurchaseListCsv(file); break;
    default: ok = ExportCutList(file, QString()); break;
    }
    if (!ok || ReportedExportFailures() != failuresBefore)
        return false;
    if (written.files().isEmpty()) {
        ReportExportRefused(QStringLiteral("Es wurde keine Datei geschrieben."));
        return false;
    }
    // The note names the file written; a list written under another name
    // than the one chosen (the cut list as a workbook) says so, together
    // with a booking that could not follow.
    const QString note = ExportNoteOf(file, written.files());
    header.set(QStringLiteral("ExportStatus"), true);
    header.setHint(QStringLiteral("ExportStatus"), note);
    static const QStringList lists{QStringLiteral("Auftrag Excel"), QStringLiteral("Auftragsliste Excel"),
                                   QStringLiteral("Bestellliste Excel"), QStringLiteral("Zuschnittliste Excel")};
    const QString what = note != file ? QStringLiteral("Statt ") + QDir::toNativeSeparators(file)
                                            + QStringLiteral(" wurde geschrieben:\r\n") + QDir::toNativeSeparators(note)
                                      : lists.value(dialog.FilterIndex - 1) + QStringLiteral(" geschrieben:\r\n")
                                            + QDir::toNativeSeparators(note);
    if (note != file && !booking.hindered())
        TellOrLog(what);
    booking.finish(what);
    return true;
}
