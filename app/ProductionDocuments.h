#pragma once
// The outputs of the order in one click: the report buttons of the tool bar
// (documents by name or by code, several codes merged into one PDF file), the
// production run "Fertigung" (save, book, every document and machine file the
// settings tick, the external programs), the workshop's list of further
// documents "FertigungsDokumente.INI", and the export and help commands of
// the main menu that belong to them.
//
// Documents and exports are reached only through reports/Services.h and
// export/Services.h. PDF files are merged in process (platform/PdfMerge.h).
// Every notice goes through the dialog seam; while a batch runs it becomes a
// line of the batch log.

#include <QString>
#include <QStringList>
#include <functional>

class QToolBar;
struct ToolButtonSetting;

// ---- report buttons ------------------------------------------------------------------------

// Report1 ... Report6: tag 0 shows the document its caption names; 1 to 9999
// shows document code tag - 1; above 9999 the codes (tag mod 10000 - 1, then
// tag div 10000, ...) are written as numbered parts and merged into
// <order>_<caption>.PDF, which is opened.
void Report1Click(const QString& caption, int tag);
// The report button of that control name as the settings configured it.
void ReportButtonClick(const QString& buttonName);
// Merges the parts (in order) into name + ".PDF" in the PDF folder and opens
// it. The merged file's path; "" when nothing was merged (a notice says why).
QString MergePdfFiles(const QStringList& parts, const QString& name);

// Captions, hints and visibility of the report buttons Report1 ... Report6 of
// the tool bar as [Reports] configured them.
void ApplyToolButtonSettings(QToolBar* bar);

// ---- production run ------------------------------------------------------------------------

// The documents and exports a production run asks for besides the documents
// by name; by default the calls of the reports and export doors (tests put
// recorders in their place). The exports answer whether they wrote their
// files; a document that was not saved shows in UnsavedDocuments().
struct ProductionOutputs {
    std::function<void(const QString& letters)> PrintCheckList, PrintPackingList, PrintWorkInProgressSheet;
    std::function<void(const QString& letters, int code)> PrintQuantityList;
    std::function<bool(bool automatic, int filterIndex)> RunMachineExport;
    std::function<bool(bool automatic)> RunOrderExport;
};
ProductionOutputs& ProductionOutputsInUse();
// Back to the door calls.
void ResetProductionOutputs();

// The item texts of a production set (item 16 of set 2 reads "Projekt_" and
// the set's name).
QStringList ProductionItems(bool secondSet);
// "Fertigung": set 1, or with Fertigung2Aktiv the question "Bitte auswählen:"
// between "Fertigung" and the second set's name (any other answer cancels).
void ToolButton11Click();
// The production run of a set. True when every step succeeded and every
// document and export wrote its file (then ExportStatus is ticked and "Alle
// Daten für die Fertigung wurden gespeichert" said); false when nothing was
// to be done, the run was cut short or a step failed: the closing notice
// names every missing item, and the export mark stays as it was before the
// run. Unattended, the missing items are an error of the order (batch log
// and .ERR).
bool ProduceDocuments(bool secondSet);
// The lines the run showed in its hint window so far (the last run's).
QStringList ProductionProgressLines();

// "FertigungsDokumente.INI" of the home folder, processed in the current
// folder. False when the file is missing or empty, a line was not understood
// or the merged file could not be written (each said in a notice).
bool ProcessProductionDocumentsFile();
// Files of folder matching orderName + "_" + pattern: the order name is taken
// as it stands (any case), only the pattern's "*" and "?" are wildcards; a
// pattern naming a folder matches nothing.
QStringList FilesMatchingOrderPattern(const QString& folder, const QString& orderName, const QString& pattern);

// The project overview program: the order file, the name parameter,
// "/OUTFILE=" + file and "/DUPLEX"; an empty file becomes the order file with
// "_Projekt-" + the name parameter's value + ".PDF". The exit code; -1 when
// the program is missing. A missing program or a non-zero exit is said.
int RunProjectOverview(const QString& nameParameter, const QString& outputFile, bool duplex);
// The export program: the order file, the parameters and
// "/PDFExtension=Bohrdaten". Exit code as above.
int RunExternalExport(const QString& parameters);
// The path an external program is started from: the setting of that name
// (its macros resolved), else the program folder; found without regard to
// case and, on this system, also without the ".EXE". "" when it is missing.
QString ExternalProgramPath(const QString& settingName, const QString& fileName);

// ---- menu commands -------------------------------------------------------------------------

// "Export REFA": the material demand into BuildExportFileName(RefaPfad,
// REFAListe, extension of MatDateiformat). The written file; "" when none.
QString REFAExport1Click(bool fromMenu);
// "Export Stammdaten": the file dialog, or with a path setting of a kind the
// choice "Stammdaten exportieren" and that path. True when a file was written.
bool StammdatenExport1Click();
// "Hilfe" / "Allgemein": "MORVI_Anleitung.PDF" of the program folder, else
// "QUORIX.PDF" there.
void OpenGeneralHelp();
// The file "Allgemein" opens from a folder; "" when neither exists.
QString GeneralHelpFile(const QString& folder);
