#pragma once
// Calls of the application frame, the order workspace and the optimisation
// into the machine and list exports.
//
// Operations whose part of the program is not built yet say so honestly
// (ReportNotAvailable): a notice interactively, an error line in a batch.

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

// What the exports ask of the program's windows. The program fills these at
// start-up; an empty call behaves as when that part is not there.
struct ExportCallTable {
    // The service package for support (asked of a saw file with more than
    // 1000 cuts); empty: none is made, as in a batch run.
    std::function<void()> CreateServicePackage;
};
ExportCallTable& ExportCalls();

// The order export: the export dialog preset with the order's file name; on OK
// the list export of the chosen filter, ExportStatus ticked with the file name
// as its hint, and the stock booked when Restplatten_verbuchen is item 1.
// True when the list was written.
bool RunOrderExport(bool automatic);
// Fills the order file's call of the order export after a save with
// AutoExport (OrderFileCalls()).
void InstallOrderFileExportCalls();
// The machine export of a format (filter 0 keeps the last one, 4 PTX, 10 the
// CPOUT saw files), with the file dialog unless automatic. True when the
// writer reported no failure; false also when the dialog was cancelled.
bool RunMachineExport(bool automatic, int filterIndex);

// Runs the writer of a batch line's export: true when it put a file in
// place and reported no failure or refusal (those are error lines of the
// order, with their reasons in the batch log); a writer that wrote nothing
// without a word is named there as "Keine Datei geschrieben: " and `what`.
bool RunBatchExport(const QString& what, const std::function<void()>& writer);
// Runs a print whose documents and plan files belong together (a batch
// line's "PDF SCHNITTPLAN"): they are written beside their names and put in
// place all at once when `print` answers true; when it answers false, or one
// of them cannot be written, none is, and that is reported. True when they
// are in place.
bool WriteAsOneSet(const std::function<bool()>& print);
// Every file an export put in place since the program started, in order
// (absolute): what a step wrote is what the list gained while it ran.
const QStringList& WrittenExportFiles();

// The list writers answer whether their file was written completely; a
// failure has been reported (a notice, or an error line of a batch run).
// The cut list; laminateOverride "J" / "N" forces the coating lines on / off.
bool ExportCutList(const QString& target, const QString& laminateOverride);
// Format index 0 XLS, 1 CSV, 2 TXT; fields: the comma text of the chosen
// columns (ListBox2).
bool ExportOrderList(int formatIndex, const QString& target, const QString& fields);
// Kind 1 boards, 2 bars, 3 edge bandings.
bool ExportMasterData(int kind, const QString& fileName);
// The material-demand list; false with the notice "Der Auftrag ist noch nicht
// optimiert" when the result list is empty.
bool ExportMaterialDemand(QString& fileName, const QStringList& result);
// Folder (empty: the home folder) + source name with the pattern applied +
// extension, as a full path; empty (reported) when the folder does not exist,
// and when the file that gave the setting `control` (the folder's value) may
// not lead the list there (see settings::folderRefusal).
void BuildExportFileName(const QString& folder, const QString& pattern, const QString& extension,
                         QString& fileName, const QString& source, const QString& control = {});
// A name without folder lands in the home folder.
bool ExportPurchaseListCsv(const QString& target);
bool ExportRawMaterialListCsv(const QString& target);
bool ExportPartsListCsv(const QString& target);
bool ExportBoardFeedbackList(const QString& target);
// The SYKAPLAN file (".UGS") and the priced material list (".CSV") of the
// optimised order, under the chosen file's name in `folder`.
bool ExportSykaplan(const QString& fileName, const QString& folder);
bool ExportOrderCostCsv(const QString& fileName, const QString& folder);
void ExportAltendorf(const QString& target, bool mirrorHorizontal, bool mirrorVertical, bool batch);
void ExportPtxOrScm(const QString& target, const QString& format, bool automatic);
// The files these two exports to `target` write for the open order's result
// (paths on disk): one saw file per plan with board parts; the PTX file and
// its copy in the machine's folder (BAZPfad). A batch run looks at them
// before it books.
QStringList AltendorfExportTargets(const QString& target);
QStringList PtxExportTargets(const QString& target);

// The open DXF document (DXFBegin ... WriteDxfDocument).
#include "export/DxfDocument.h"
