#include "platform/PrinterSetup.h"

#include "foundation/ProgramState.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace platform {

namespace {
QString& current()
{
    static QString name;
    return name;
}
} // namespace

QString CurrentPrinter() { return current(); }

void SelectPrinter(const QString& name)
{
    current() = !name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name) ? name : QString();
}

bool ShowPrinterSetup(QWidget* parent)
{
    if (Unattended())
        return false;
    const QPrinterInfo info = current().isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(current());
    QPrinter printer(info, QPrinter::HighResolution);
    QPrintDialog choose(&printer, parent);
    choose.setWindowTitle(QStringLiteral("Druckereinrichtung"));
    // Only the printer and its properties: the range and the copies belong
    // to the documents.
    choose.setOption(QAbstractPrintDialog::PrintToFile, false);
    choose.setOption(QAbstractPrintDialog::PrintSelection, false);
    choose.setOption(QAbstractPrintDialog::PrintPageRange, false);
    choose.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (choose.exec() != QDialog::Accepted)
        return false;
    SelectPrinter(printer.printerName());
    return true;
}

} // namespace platform
