/*
 * Hands a finished document file to a printer or to the desktop. PrintDocumentFile resolves the
 * printer and its driver and device address. It then tries the template stored for the file's
 * extension, else the print system, then the built-in template, and opens the file when nothing
 * printed. SplitPrintCommand turns a template into a program and argument list, and runTemplate
 * runs it. Per-extension templates live in the current user's registry; the built-in one lives in
 * a process-wide string that SetBuiltInPrintToCommand may replace.
 */
#include "reports/PrintFile.h"

#include "workspace/OrderErrors.h"
#include "foundation/LibDialogs.h"
#include "platform/ProgramState.h"
#include "foundation/LibFiles.h"
#include "platform/Dialogs.h"
#include "platform/PrintSystem.h"
#include "platform/PrinterSetup.h"
#include "platform/Process.h"

#include <QFileInfo>

namespace {

const char* const TemplateKey = "Software\\Tavmark";
const char* const LpCommand = "lp -d \"%2\" \"%1\"";

// Runs a template once per copy; false (and what the program said) at the
// first run that fails.
bool runTemplate(const QString& command, const QString& file, const QString& printer, const QString& driver,
                 const QString& port, int copies, QString* error)
{
    // The program is looked up before anything runs; when it cannot be found, no copy is attempted
    // and the error names the program as the template wrote it.
    const PrintCommandLine line = SplitPrintCommand(command, file, printer, driver, port);
    const QString program = platform::findProgram(line.Program);
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("Programm nicht gefunden: %1").arg(line.Program);
        return false;
    }
    // Each copy is a separate run with the same arguments, so copies = 3 starts the program three
    // times. A run that does not finish or exits non-zero stops the loop. The error then prefers
    // the program's standard output, then its error output, then a text with the exit code.
    for (int i = 0; i < copies; ++i) {
        const platform::CapturedRun r = platform::runAndCapture(program, line.Arguments, 60000);
        if (!r.finished || r.exitCode != 0) {
            if (error)
                *error = !r.output.isEmpty() ? r.output
                         : !r.error.isEmpty()
                             ? r.error
                             : QStringLiteral("Drucken fehlgeschlagen (Fehler %1): %2").arg(r.exitCode).arg(file);
            return false;
        }
    }
    return true;
}

} // namespace

bool CloseViewerOfFile(const QString&)
{
    return false;
}

QString GetPrintToCommand(const QString& extension)
{
    return RegReadString(RegRoot::CurrentUser, TemplateKey, extension + ".printto");
}

void SetPrintToCommand(const QString& extension, const QString& command)
{
    RegWriteValue(RegRoot::CurrentUser, TemplateKey, extension + ".printto", command);
}

namespace {
QString& builtInCommand()
{
    static QString command;
    return command;
}

} // namespace

QString BuiltInPrintToCommand()
{
    return builtInCommand().isEmpty() ? QString("lpr -P \"%2\" \"%1\"") : builtInCommand();
}

void SetBuiltInPrintToCommand(const QString& command)
{
    builtInCommand() = command;
}

PrintCommandLine SplitPrintCommand(const QString& command, const QString& file, const QString& printer,
                                   const QString& driver, const QString& port)
{
    PrintCommandLine line;
    QString parameters;
    const QString text = command.trimmed();
    // A leading double quote ends the program at the next quote: '"/opt/a b/print" -x %1' gives
    // the program /opt/a b/print and the parameters ' -x %1'. Without a closing quote, the rest is
    // the program. Otherwise the program ends at the first blank, so 'lpr -P "%2" "%1"' gives lpr.
    if (text.startsWith('"')) {
        const int close = int(text.indexOf('"', 1));
        line.Program = close < 0 ? text.mid(1) : text.mid(1, close - 1);
        parameters = close < 0 ? QString() : text.mid(close + 1);
    } else {
        const int blank = int(text.indexOf(' '));
        line.Program = blank < 0 ? text : text.left(blank);
        parameters = blank < 0 ? QString() : text.mid(blank + 1);
    }
    for (QString argument : platform::splitParameters(parameters)) {
        QString filled;
        for (int i = 0; i < argument.size(); ++i) {
            // Only %1 to %4 are replaced, each by its whole value; any other % is kept, so %5 or a
            // trailing % stay literal. Filling happens after splitting, so a value with blanks
            // never adds arguments.
            if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] >= '1' && argument[i + 1] <= '4') {
                const int n = argument[i + 1].digitValue();
                filled += n == 1 ? file : n == 2 ? printer : n == 3 ? driver : port;
                ++i;
            } else {
                filled += argument[i];
            }
        }
        line.Arguments << filled;
    }
    return line;
}

bool PrintDocumentFile(const QString& fileName, const QString& printer, int copies, QString* error)
{
    QString why;
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString file = QFileInfo(fileName).absoluteFilePath();
    // Only a named printer is checked; an unknown one gets a message and nothing is tried.
    if (!printer.isEmpty() && !platform::IsInstalledPrinter(printer)) {
        platform::showMessage("Unknown printer:" + printer);
        return fail("Unknown printer:" + printer);
    }
    // Without a name: the printer chosen in the printer set-up, else the
    // system's default.
    const QString device = printer.isEmpty() ? platform::EffectivePrinter() : printer;
    const QString driver = platform::PrinterDriver(device);
    const QString port = platform::PrinterDevice(device);
    // The extension keeps its dot and case: 'Plan.PDF' gives '.PDF'. A file without a suffix gives
    // an empty extension, so its template is read under the bare '.printto' value.
    const QString extension = QFileInfo(file).suffix().isEmpty() ? QString() : "." + QFileInfo(file).suffix();
    copies = qMax(1, copies);

    const QString stored = GetPrintToCommand(extension);
    if (!stored.isEmpty()) {
        // A stored template that fails is not final: the code falls through to the built-in
        // template below.
        if (runTemplate(stored, file, printer, driver, port, copies, &why))
            return true;
    } else {
        platform::PrintJob job;
        job.printer = device;
        job.copies = copies;
        platform::PrintOutcome outcome = platform::PrintOutcome::NotReached;
        if (platform::printFile(file, job, &why, &outcome))
            return true;
        // The print system answered and did not take the job: its word stands.
        if (outcome == platform::PrintOutcome::Refused)
            return fail(why);
    }
    const QString builtIn = BuiltInPrintToCommand();
    // The built-in template is tried only when its program can be found. It is then stored as the
    // ".PDF" template whatever the file's extension, and run with the resolved device name.
    if (!platform::findProgram(SplitPrintCommand(builtIn, {}, {}, {}, {}).Program).isEmpty()) {
        SetPrintToCommand(".PDF", builtIn);
        if (runTemplate(builtIn, file, device, driver, port, copies, &why))
            return true;
    }
    // Reached when nothing printed: the file is opened for the user, and the last reason recorded
    // is returned.
    OpenDocumentFile(file);
    return fail(why);
}

void PrintFailureNotice(const QString& printer, const QString& reason)
{
    const QString text = QStringLiteral("Das Dokument wurde nicht gedruckt (Drucker %1):").arg(printer);
    // In a batch run the reason's line breaks become blanks, so it stays one error line.
    if (Program().BatchRunning)
        ReportOrderError(text, QString(reason).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    else
        platform::showMessage(text + QStringLiteral("\r\n") + reason);
}

bool OpenDocumentFile(const QString& fileName)
{
    QString error;
    if (platform::openDocument(fileName, &error))
        return true;
    platform::showMessage("OPEN ERROR: " + error + "\r\n" + fileName);
    return false;
}

void ChoosePrintCommand(const QString& extension)
{
    struct Choice {
        QString name;
        QString command;
    };
    // The two named choices come first and the extension's current template, if any, after them;
    // the combo starts on the current template.
    const QList<Choice> choices = {{"Drucken mit lp", LpCommand}, {"Drucken mit lpr", "lpr -P \"%2\" \"%1\""}};
    const QString stored = GetPrintToCommand(extension);
    QStringList items;
    for (const Choice& c : choices)
        items << c.name;
    if (!stored.isEmpty())
        items << stored;
    QString text = stored;
    if (!ChooseFromCombo(text, items, 700, extension + " Dokument drucken"))
        return;
    // A picked name is turned into its template; anything else, such as the listed current
    // template or typed text, is stored as it stands.
    for (const Choice& c : choices)
        if (text == c.name) {
            text = c.command;
            break;
        }
    SetPrintToCommand(extension, text);
}
