#pragma once
// The printer documents go to, and the platform's printer set-up for it.
//
// The current printer is a name of the print system; empty stands for the
// system's default printer. The program keeps it in the user settings
// ([Grundwerte] Drucker) and prints to it when a document names no printer.

#include <QString>

class QWidget;

namespace platform {

// The chosen printer; empty: the system's default.
QString CurrentPrinter();
// Chooses the printer; a name the print system does not know chooses the
// default (empty).
void SelectPrinter(const QString& name);
// The printer a document goes to when it names none: the chosen printer,
// else the system's default, else the first printer; "" when there is none.
QString EffectivePrinter();

// The paper size set for a printer by the program (length and width in
// tenths of a millimetre; empty printer: the default printer). A print of a
// file on that printer asks the print system for it (printArguments). A size
// of 0 forgets it.
void SetPaperSize(const QString& printer, int length, int width);
// The media text of that size ("Custom.100x50mm", width first); "" when none
// was set for the printer.
QString PaperMedia(const QString& printer);

// The print system's set-up of the current printer (its dialog with the
// printer's own properties). The printer chosen becomes the current printer.
// With landscape, the dialog starts in that orientation and gives back the
// one chosen. False when cancelled or when nobody can answer (then no dialog
// opens).
bool ShowPrinterSetup(QWidget* parent = nullptr, bool* landscape = nullptr);

} // namespace platform
