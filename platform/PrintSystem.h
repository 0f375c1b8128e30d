#pragma once
// The print system: which printers there are, which is the system's
// default, and handing a finished file to a printer.
//
// The one in use runs the CUPS client programs (lpstat, lp) with argument
// lists, never through a shell. Tests put their own in its place
// (UsePrintSystem); everything in the program asks through the functions
// below, so the same code runs against a test's printers and a real print
// system.

#include "platform/Process.h" // PrintJob, printArguments, printFile, setPrintCommand

#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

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

// Prints a file as printFile (platform/Process.h) does, and tells what became
// of it: NotReached also when the file is missing or the number of copies is
// below one.
bool printFile(const QString& path, const PrintJob& job, QString* error, PrintOutcome* outcome);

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
