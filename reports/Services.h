#pragma once
// Calls of the application frame, the order workspace and the optimisation
// into reports, printing and labels.
//
// Operations whose part of the program is not built yet say so honestly
// (ReportNotAvailable): a notice interactively, an error line in a batch.

#include <QString>
#include <QStringList>

// Creates the print dialog and the print selection (at start, before the
// settings files are read, which fill them).
void CreatePrintForms();
// After the settings files were read: the print dialog's two grid-list boxes
// take their captions from [Grundwerte] RasterStückliste and RasterStückliste2.
void ApplySettingsToPrintDialog();
// Shows the print selection and prints the chosen documents.
void ShowPrintSelection();
// Copies the print selection's document choices and options into the print dialog.
void CopyPrintSelection();
// Document names of [Drucker] Druckreihenfolge, in print order.
QStringList& PrintOrderList();
// Output settings of the print selection; the batch runner sets them.
struct TPrintOutputSettings {
    int OutputMode = 0;           // 0 show, 1 save and tell where, 2 save quietly (batch)
    QString Orientation = "H";    // "H" portrait, "Q" landscape; documents with "$" keep it
    QString Target;
    bool Merge = false;           // documents of this print become merge parts
    QChar MergePartLetter = QLatin1Char('A'); // name of the next merge part file
    QStringList MergeFileList;    // every document begun since the print started
    int MergeFileCount = 0;
};
TPrintOutputSettings& PrintOutputSettings();
// The file name of the document begun last; empty before the first one.
QString LastReportFileName();
// The files of documents that could not be saved, in order, since the
// program started (each was reported when it failed). A caller that needs
// to know whether its documents were written compares the list's size
// before and after.
const QStringList& UnsavedDocuments();
// The files of documents saved, in order, since the program started: what a
// step wrote is what the list gained while it ran.
const QStringList& SavedDocuments();

// Output letter "A" show, "D" print, "W" workshop copy, "$" numbered PDF for
// merging; the name selects the document (empty: the ticked documents). A
// document a failure breaks off (a picture that cannot be read, no memory
// left) is let go; the failure passes on to a batch run, whose line names it,
// and the window says it.
void PrintDocumentsByName(const QString& letter, const QString& name);
// Lets go of all the documents keep (the report form, a document a failure
// broke off): called once as the program ends its work, before main
// returns, so that nothing of the PDF library is left to the end of the
// process, when the library's own parts are gone. No document is made after
// it.
void ReleaseDocuments();
// The document code a document name selects: a number above 0 before a colon
// is the code (102 the delivery note); otherwise the name (the rest after a
// colon) is looked up exactly; -1 for an empty or unknown name.
int DocumentCodeOfName(const QString& name);
// Opens the print dialog (documents ticked, printed with "D" or shown with "A").
void ShowPrintDialog();
// Makes the page "Auftragslisten" of the print dialog the active one.
void ShowOrderListsPrintPage();
// Documents are printed single-sided again (no back page after each page).
void ClearDuplexPrintPage();
void PrintCuttingPlans(int printerIndex, const QString& letter);
void PrintBarCuttingPlan(int printerIndex, const QString& letter);
// True when an order-grid row with a material has that kind ("P", "S", "A").
bool OrderHasPartKind(const QString& kind);
// Quantity list (code 4 or 0), planning summary 110, remnant list 113; with
// flag the requirement list.
void PrintQuantityList(int printerIndex, const QString& letters, int code, bool flag);
// The planning summary saved as <order>_<suffix>.PDF.
void PrintQuantityListAs(int printerIndex, const QString& letter, const QString& suffix);
// The statistics document: kind != 0 with articles, second the sealing variant.
void PrintStatistics(int printerIndex, const QString& letter, int kind, bool second);
// The workshop documents of pallet orders; letters is the output letter,
// characters 2 to 4 a pallet code ("WA"). Each answers whether its PDF was
// written; without anything to print no document is begun and
// LastReportFileName() is empty.
bool PrintCheckList(const QString& letters);
bool PrintPackingList(const QString& letters);
bool PrintWorkInProgressSheet(const QString& letters);
void ShowLabelPrintDialog();

// The printer chosen for a print job (ShowPrinterChoiceDialog).
struct TPrinterChoice {
    QString Printer;         // "Faxen:<fax printer>" for the action "Faxen"
    QString CopiesPrinter;   // printer of a second copy; empty: none
    bool PrintCopy = false;  // "Kopie drucken" ticked: the copies go to CopiesPrinter
    QString Orientation;     // "H" portrait, "Q" landscape
    int Copies = 0;          // copies beyond the first
    QString Action; // "Drucken", "Vorschau", "eMail", "MailSammeln", "Faxen"; "Abbruch" when cancelled
};
// Asks for printer, orientation and copies of a job; the choice is kept
// under the job's registry key (also when the dialog is cancelled).
void ShowPrinterChoiceDialog(const QString& jobKey, TPrinterChoice& choice);
void PrintAssemblyFormulaSheet(int printerIndex, const QString& action);
// The sheet for a printer choice: "Drucken" prints it on the chosen printer
// in the copies asked (and on the copy printer when "Kopie drucken" is
// ticked), "Faxen" on the fax printer; other actions as PrintAssemblyFormulaSheet.
void PrintAssemblyFormulaSheet(const TPrinterChoice& choice);
