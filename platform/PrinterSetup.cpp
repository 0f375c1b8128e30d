/*
 * Keeps the chosen printer and per-printer paper sizes in function-local statics, and opens Qt's
 * print dialog to choose a printer. SelectPrinter stores only names the print system knows.
 * EffectivePrinter falls back from the chosen printer to the system default, then to the first
 * installed one. SetPaperSize stores a media text per printer name, and PaperMedia reads it back,
 * using the entry under the empty name for the default printer. ShowPrinterSetup starts on
 * EffectivePrinter and, once accepted, makes the dialog's printer the chosen one.
 */
#include "platform/PrinterSetup.h"

#include "platform/ProgramState.h"
#include "platform/PrintSystem.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QHash>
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
    current() = IsInstalledPrinter(name) ? name : QString();
}

QString EffectivePrinter()
{
    if (!current().isEmpty())
        return current();
    const QString system = DefaultPrinterName();
    if (!system.isEmpty())
        return system;
    const QStringList printers = InstalledPrinters();
    return printers.isEmpty() ? QString() : printers.first();
}

namespace {
QHash<QString, QString>& paperSizes()
{
    static QHash<QString, QString> sizes;
    return sizes;
}

QString millimetres(int tenths)
{
    // Whole millimetres drop the decimal: 1000 tenths gives "100", 1005 gives "100.5".
    return tenths % 10 == 0 ? QString::number(tenths / 10) : QString::number(tenths / 10.0, 'f', 1);
}
} // namespace

void SetPaperSize(const QString& printer, int length, int width)
{
    if (length <= 0 || width <= 0) {
        paperSizes().remove(printer);
        return;
    }
    // Width comes first: length 1000 and width 500 give "Custom.50x100mm".
    paperSizes().insert(printer, QStringLiteral("Custom.%1x%2mm").arg(millimetres(width), millimetres(length)));
}

QString PaperMedia(const QString& printer)
{
    const auto it = paperSizes().constFind(printer);
    if (it != paperSizes().constEnd())
        return it.value();
    // A size stored under the empty name stands for the default printer, so the default printer
    // falls back to it.
    if (!printer.isEmpty() && printer == DefaultPrinterName())
        return paperSizes().value(QString());
    return {};
}

bool ShowPrinterSetup(QWidget* parent, bool* landscape)
{
    if (Unattended())
        return false;
    const QString name = EffectivePrinter();
    const QPrinterInfo info = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    QPrinter printer(info, QPrinter::HighResolution);
    if (landscape)
        printer.setPageOrientation(*landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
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
    if (landscape)
        *landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    return true;
}

} // namespace platform
