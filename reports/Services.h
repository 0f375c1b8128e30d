#pragma once
// Calls of the application frame, the order workspace and the optimisation
// into reports, printing and labels.
//
// Operations whose part of the program is not built yet say so honestly
// (ReportNotAvailable): a notice interactively, an error line in a batch.

#include <QString>
#include <QStringList>

// Shows the print selection and prints the chosen documents.
void ShowPrintSelection();
// Copies the print selection's document choices and options into the print dialog.
void CopyPrintSelection();
// Document codes of [Drucker] Druckreihenfolge, in print order.
QStringList& PrintOrderList();
// Output settings of the print selection; the batch runner sets them.
struct TPrintOutputSettings {
    int OutputMode = 0;           // 0 show, 1 save, 2 batch
    QString Orientation = "H";    // "H" portrait, "Q" landscape
    QString Target;
    bool Merge = false;
};
TPrintOutputSettings& PrintOutputSettings();
// File of the last PDF document written; empty when none.
QString& LastReportFileName();

// Output letter "A" show, "D" print, "W" workshop copy, "$" numbered PDF for
// merging; the name selects the document (empty: the ticked documents).
void PrintDocumentsByName(const QString& letter, const QString& name);
// The document code a document name selects (102 the delivery note); -1 for
// an empty or unknown name.
int DocumentCodeOfName(const QString& name);
void PrintCuttingPlans(int printerIndex, const QString& letter);
void PrintBarCuttingPlan(int printerIndex, const QString& letter);
// True when an order-grid row with a material has that kind ("P", "S", "A").
bool OrderHasPartKind(const QString& kind);
void PrintQuantityList(int printerIndex, const QString& letters, int code, bool flag);
void PrintQuantityListAs(int printerIndex, const QString& letter, const QString& suffix);
void PrintStatistics(int printerIndex, const QString& letter, int kind, bool second);
void PrintCheckList(const QString& letters);
void PrintPackingList(const QString& letters);
void PrintWorkInProgressSheet(const QString& letters);
void ShowLabelPrintDialog();

struct TPrinterChoice {
    QString Printer;
    int Copies = 1;
    QString Orientation;
    QString Action; // "Drucken", "Vorschau", "eMail", "MailSammeln", "Faxen"; "Abbruch" when cancelled
};
void ShowPrinterChoiceDialog(const QString& jobKey, TPrinterChoice& choice);
void PrintAssemblyFormulaSheet(int printerIndex, const QString& action);
