#pragma once
// The print system: which printers there are, which is the system's
// default, and handing a finished file to a printer.
//
// The one in use runs the CUPS client programs (lpstat, lp) with argument
// lists, never through a shell. Tests put their own in its place
// (UsePrintSystem); everything in the program asks through the functions
// below, so the same code runs against a test's printers and a real print
// system.

#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// How a file is printed: the printer (empty: the default printer), the number
// of copies and the media size as the print system names it ("A4", "A3",
// "Letter", "Custom.100x50mm"; empty: the size the program set for the printer
// (platform/PrinterSetup.h), else the printer's own).
struct PrintJob {
    QString printer;
    int copies = 1;
    QString media;
};

// The arguments handed to lp for a file: "-d printer", "-n copies" (when more
// than one), "-o media=size", then the absolute path of the file.
QStringList printArguments(const QString& path, const PrintJob& job);

// What became of a print: printed (the print system took the job), refused
// (the print system answered and did not take it) or the print system could
// not be reached (its program is missing or did not answer).
enum class PrintOutcome { Printed, Refused, NotReached };

struct PrintSystem {
    // Names of the printers (queues); empty when there is no print system.
    std::function<QStringList()> Printers;
    // The system's default printer; "" when none is set.
    std::function<QString()> DefaultPrinter;
    // Make and model, and the device address of a printer; "" when unknown.
    std::function<QString(const QString& printer)> Driver;
    std::function<QString(const QString& printer)> Device;
    // The dots per inch a printer prints across the paper at (its current
    // resolution); 0 when the print system does not say.
    std::function<int(const QString& printer)> Resolution;
    // Hands the file (absolute path) to the print system. When it was not
    // taken, error holds the print system's own message.
    std::function<PrintOutcome(const QString& path, const PrintJob& job, QString* error)> Print;
};

// The print system over lpstat and lp (the lp program can be replaced by
// setPrintCommand).
PrintSystem LpPrintSystem();
// Puts a print system in place; returns the one it replaces. Functions left
// empty in the new one answer "none" (no printers, nothing printed).
PrintSystem UsePrintSystem(const PrintSystem& system);

QStringList InstalledPrinters();
bool IsInstalledPrinter(const QString& name);
QString DefaultPrinterName();
QString PrinterDriver(const QString& printer);
QString PrinterDevice(const QString& printer);
// The resolution across the paper in dots per inch; 0 when not known.
int PrinterResolution(const QString& printer);
// The dots per inch across the paper in an option value of the print
// system ("203dpi", "*300x600dpi", "600"); 0 for anything else.
int ResolutionOfOption(const QString& value);

// Prints a file through the print system in place. False (and a German
// reason in error) when the file is missing, the number of copies is below
// one or the print system did not take it; outcome tells what became of it
// (NotReached also for a missing file or a count below one).
bool printFile(const QString& path, const PrintJob& job = {}, QString* error = nullptr, PrintOutcome* outcome = nullptr);
// The program the lp print system hands files to ("" gives "lp" back).
void setPrintCommand(const QString& program);

// Runs a program to its end (at most timeoutMs) and returns what it wrote to
// standard output and standard error together, trimmed. environment adds or
// replaces variables ("LC_ALL=C"). The print system's programs and the print
// command templates run through it.
struct CapturedRun {
    bool started = false;
    bool finished = false; // ended by itself within the time
    int exitCode = -1;
    QString output;
    QString error;         // why it could not be started
};
CapturedRun runAndCapture(const QString& program, const QStringList& arguments, int timeoutMs = 30000,
                          const QStringList& environment = {});

} // namespace platform
