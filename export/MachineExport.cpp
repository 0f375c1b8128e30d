#include "export/MachineExport.h"

#include "workspace/Booking.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "workspace/SettingsFiles.h"
#include "export/AutoPanelSizerJob.h"
#include "export/CpoutWriter.h"
#include "export/EdgeDataExport.h"
#include "export/ExportFiles.h"
#include "export/GibenFiles.h"
#include "export/LaserCutFiles.h"
#include "export/PlanFiles.h"
#include "export/SchellingFile.h"
#include "export/Services.h"
#include "foundation/LibFiles.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <utility>

namespace {

QString nameOf(const QString& path)
{
    return path.mid(FolderOfFile(path).size());
}

} // namespace

const QList<MachineExportEntry>& MachineExportEntries()
{
    static const QList<MachineExportEntry> entries{
        {QStringLiteral("Schelling-Säge"), QStringLiteral("*.SCH")},
        {QStringLiteral("SYKAPLAN"), QStringLiteral("*.UGS")},
        {QStringLiteral("GIBEN"), QStringLiteral("*.AC")},
        {QStringLiteral("HOLZMA"), QStringLiteral("*.PTX")},
        {QStringLiteral("scm group"), QStringLiteral("*.SCM")},
        {QStringLiteral("Laserschnitt"), QStringLiteral("*.LCF")},
        {QStringLiteral("Altendorf"), QStringLiteral("*.SAW")},
        {QStringLiteral("DXF Säge"), QStringLiteral("*.DXF")},
        {QStringLiteral("DXF CNC"), QStringLiteral("*.DXF")},
        {QStringLiteral("CPOUT"), QStringLiteral("*.001")},
        {QStringLiteral("Boma"), QStringLiteral("_Opcut_Boma.XLS")},
        {QStringLiteral("AutoPanelSizer"), QStringLiteral("*.XLS")},
        {QStringLiteral("Kantendaten"), QStringLiteral("*.*")},
    };
    return entries;
}

QString MachineExportFilter()
{
    QStringList parts;
    for (const MachineExportEntry& e : MachineExportEntries())
        parts << e.description << e.pattern;
    return parts.join(QLatin1Char('|'));
}

QString MachineExportExtension(int entry)
{
    // Walks the filter text entry by entry up to the entry asked for.
    const QStringList parts = MachineExportFilter().split(QLatin1Char('|'));
    const int at = 2 * (entry - 1) + 1;
    if (entry < 1 || at >= parts.size())
        return QString();
    const QString pattern = parts[at];
    const qsizetype dot = pattern.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? pattern.mid(dot) : QString();
}

QString& MachineExportWorkingFolder()
{
    static QString folder;
    return folder;
}

QString AutoExportFileName(QString* refused)
{
    TExportDialogState& dialog = MaschinenExportDialog();
    QString name = dialog.FileName;
    const QString ext = MachineExportExtension(dialog.FilterIndex);
    if (ext != QLatin1String(".*") && !ext.isEmpty())
        name = WithExtension(name, ext);
    QString folder = settings::text(QStringLiteral("Werkstattpfad"));
    // The setting that named the folder (the initial folder is the export
    // folder's where one is set).
    QString control;
    // With a workshop folder set, an automatic export always lands there,
    // also when an earlier export left a name with its folder.
    if (!folder.isEmpty()) {
        name = nameOf(name);
        control = QStringLiteral("Werkstattpfad");
    } else {
        folder = dialog.InitialDir;
        if (!settings::text(QStringLiteral("Exportpfad")).isEmpty())
            control = QStringLiteral("Exportpfad");
    }
    folder = ResolvePathMacros(folder);
    if (folder.isEmpty() || !QFileInfo(ToDiskPath(folder)).isDir()) {
        folder = QDir::currentPath(); // a folder that cannot be entered keeps the current one
    } else if (!control.isEmpty()) {
        if (const QString refusal = settings::folderRefusal(control, ToDiskPath(folder)); !refusal.isEmpty()) {
            if (refused)
                *refused = refusal;
            return {};
        }
    }
    MachineExportWorkingFolder() = folder;
    if (IsRelativePath(name)) {
        name = JoinPath(folder, name);
    } else if (const QString refusal = settings::folderRefusal(QStringLiteral("MaschinenExportdatei"),
                                                               QFileInfo(ToDiskPath(name)).path());
               !refusal.isEmpty()) {
        // A name with its folder, as the settings file keeps the last one.
        if (refused)
            *refused = refusal;
        return {};
    }
    return name;
}

bool RunMachineExport(bool automatic, int filterIndex)
{
    TExportDialogState& dialog = MaschinenExportDialog();
    OrderHeader& header = Order().Header;
    const QString orderName = header.text(QStringLiteral("Auftragsdatei"));
    if (!orderName.isEmpty())
        dialog.FileName = FolderOfFile(dialog.FileName) + FileNameNoExt(orderName);
    const QString exportFolder = settings::text(QStringLiteral("Exportpfad"));
    if (!exportFolder.isEmpty()) {
        dialog.InitialDir = ResolvePathMacros(exportFolder);
        dialog.FileName = nameOf(dialog.FileName);
    }
    if (filterIndex > 0)
        dialog.FilterIndex = filterIndex;
    if (dialog.FilterIndex < 1 || dialog.FilterIndex > MachineExportEntries().size())
        dialog.FilterIndex = 1;

    if (automatic) {
        QString refused;
        const QString name = AutoExportFileName(&refused);
        if (!refused.isEmpty()) {
            ReportExportError(refused);
            return false;
        }
        dialog.FileName = name;
    } else {
        QString folder = FolderOfFile(dialog.FileName);
        if (folder.isEmpty())
            folder = dialog.InitialDir;
        const auto choice = ChooseExportFile(QStringLiteral("Maschinendaten exportieren"), MachineExportFilter(), folder,
                                             nameOf(dialog.FileName), dialog.FilterIndex);
        if (!choice)
            return false;
        dialog.FileName = choice->first;
        dialog.FilterIndex = choice->second;
        MachineExportWorkingFolder() = QFileInfo(choice->first).absolutePath();
    }

    const QString file = dialog.FileName;
    const QString previousNote = header.hint(QStringLiteral("ExportStatus"));
    header.setHint(QStringLiteral("ExportStatus"), file);
    const int entry = dialog.FilterIndex;
    const QString description = MachineExportEntries().value(entry - 1).description;
    const int failuresBefore = ReportedExportFailures();
    const ExportFilesRecord written;
    // Whether the stock can be booked after the export is known before it.
    const ExportBooking booking;
    switch (entry) {
    case 1: ExportSchelling(file, automatic || booking.hindered()); break;
    case 2: ExportSykaplan(file, MachineExportWorkingFolder()); break;
    case 3: ExportGiben(file); break;
    case 4: ExportPtxOrScm(file, QStringLiteral("PTX"), automatic); break;
    case 5: ExportPtxOrScm(file, QStringLiteral("scm"), automatic); break;
    case 6: ExportLaserCut(file); break;
    case 7:
        ExportAltendorf(file, settings::checked(QStringLiteral("PlanGespiegeltH")),
                        settings::checked(QStringLiteral("PlanGespiegelt")), false);
        break;
    case 8: ExportDxfSawPlans(file, -1, true); break;
    case 9: ExportDxfCncPlans(file, -1, true); break;
    case 10: WriteCpoutFiles(file, Order().CurrentOrderFile, automatic); break;
    case 11:
        ReportExportRefused(QStringLiteral("Für \"Boma\" gibt es keine Exportdatei: es wurde nichts geschrieben."));
        break;
    case 12: ExportAutoPanelSizerJob(file); break;
    case 13:
        if (MainSettings().KantenExport.isEmpty())
            ReportExportRefused(QStringLiteral("Kein Kanten-Export definiert"));
        else
            ExportEdgeData(MainSettings().KantenExport);
        break;
    default: ReportExportRefused(NotAvailableText(description)); break;
    }

    // Cancelled by the user: nothing written, nothing failed, nothing said.
    if (written.cancelled() && written.files().isEmpty() && ReportedExportFailures() == failuresBefore) {
        header.setHint(QStringLiteral("ExportStatus"), previousNote);
        return false;
    }
    // A writer that refused or reported a failure wrote no complete set of
    // files, and one that put no file in place wrote nothing: the order is
    // not marked as exported, its note stays and no stock is booked for it.
    if (ReportedExportFailures() == failuresBefore && written.files().isEmpty())
        ReportExportRefused(description + QStringLiteral(": es wurde keine Datei geschrieben."));
    if (ReportedExportFailures() != failuresBefore) {
        header.setHint(QStringLiteral("ExportStatus"), previousNote);
        return false;
    }
    // The note names what was written: the chosen file, else the files the
    // writer named for itself (the saw files of CPOUT, a laser file per board).
    const QString note = entry == 10 ? CreatedCpoutFiles() : ExportNoteOf(file, written.files());
    header.setHint(QStringLiteral("ExportStatus"), note);
    header.set(QStringLiteral("ExportStatus"), true);
    // Booked once: an order already booked is not booked again.
    booking.finish(description + QStringLiteral(" geschrieben:\r\n") + QDir::toNativeSeparators(note));
    return true;
}
