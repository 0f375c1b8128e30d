// State of the print dialog and the PDF writer that the tool bar's report
// buttons and the production documents set through the reports door.
#include "reports/DocumentFrame.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"

#include <QTabWidget>

void ShowOrderListsPrintPage() { FO_Drucken().PC_listen->setCurrentIndex(0); }

void ClearDuplexPrintPage()
{
    if (PdfFormExists())
        PDF_Form().PDFReport.DuplexPrintPage = nullptr;
}
