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

// Prints the file on the printer (empty: the default printer): with the
// stored template of its extension, else with lp; when that fails the
// built-in template is stored for ".PDF" and tried once; last the file is
// opened. False when it was not printed.
bool PrintDocumentFile(const QString& fileName, const QString& printer = {});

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
