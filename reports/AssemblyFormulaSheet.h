#pragma once
// The formula sheet of the assemblies tab: the formula grid with the name of
// its file, always A4 landscape.

#include <QList>
#include <QString>

class GridModel;
class TPRGrid;

// Copies a screen grid into a report table: one column per grid column at
// 1.3 times its screen width, its heading and alignment, 7 pt, word wrap;
// the rows in the order the screen shows them.
void CopyFormulaGrid(TPRGrid& table, const GridModel& grid);
// The document (output letter as everywhere).
void PrintAssemblyFormulaDocument(const QString& letter);

struct TPrinterChoice;
// The printer jobs of a printer choice for a written file: "Drucken" sends
// the copies asked to the chosen printer, or, with "Kopie drucken" and a copy
// printer, the first to the printer and the rest to the copy printer;
// "Faxen" sends one to the fax printer. Other actions print nothing.
struct TPrinterJob {
    QString Printer;
    int Copies = 1;
};
QList<TPrinterJob> PrinterJobsOf(const TPrinterChoice& choice);
// The sheet for the action of a printer choice: printed on the chosen
// printers where the action prints (PrinterJobsOf), else shown or saved as
// every document.
void PrintAssemblyFormulaDocument(const TPrinterChoice& choice);
