#pragma once
// Handing finished documents to the desktop: closing a viewer that holds a
// file, printing a file through a print command, opening it.
//
// A print command template is kept per file extension under the current
// user's "Software\Tavmark", value name = the extension with its dot, case
// kept, + ".printto" (".PDF.printto" and ".pdf.printto" are two values). A
// template is a program (in double quotes when it holds blanks) followed by
// parameters in which %1 stands for the file, %2 for the printer, %3 for the
// printer's driver and %4 for its device address. The parameters are split
// into arguments first, then filled, so a file name with blanks or quotes
// stays one argument; no shell ever runs.

#include <QString>
#include <QStringList>

// No viewer on this desktop locks a file: nothing to close, false.
bool CloseViewerOfFile(const QString& fileName);

// Prints the file on the printer (empty: the current printer, see
// platform::EffectivePrinter) in the number of copies: with the stored
// template of its extension, else through the print system. When the
// template fails, or the print system's program cannot be started, the
// built-in template is stored for ".PDF" and tried once; last the file is
// opened. A print system that refuses the job has answered: nothing else is
// tried. False when it was not printed; error then says why, in the print
// system's own words where it refused.
bool PrintDocumentFile(const QString& fileName, const QString& printer = {}, int copies = 1,
                       QString* error = nullptr);

// A document that the printer did not take: "Das Dokument wurde nicht
// gedruckt (Drucker <printer>):", a line break and the reason (the print
// system's own words). A notice when a person is there; in a batch run an
// error line (log and error file).
void PrintFailureNotice(const QString& printer, const QString& reason);

// Opens the file with the desktop's program; "OPEN ERROR: " on failure.
bool OpenDocumentFile(const QString& fileName);

QString GetPrintToCommand(const QString& extension);
void SetPrintToCommand(const QString& extension, const QString& command);

// The template used when nothing else printed (lpr of the BSD print
// commands); tests and unusual desktops may set another (empty: lpr).
QString BuiltInPrintToCommand();
void SetBuiltInPrintToCommand(const QString& command);

// A template split into the program and the filled arguments.
struct PrintCommandLine {
    QString Program;
    QStringList Arguments;
};
PrintCommandLine SplitPrintCommand(const QString& command, const QString& file, const QString& printer,
                                   const QString& driver, const QString& port);

// Dialog to choose or type the template of an extension.
void ChoosePrintCommand(const QString& extension);
