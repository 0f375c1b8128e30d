#include "reports/PrintFile.h"

#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "platform/Dialogs.h"
#include "platform/PrinterSetup.h"
#include "platform/Process.h"

#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

const char* const TemplateKey = "Software\\Tavmark";
const char* const LpCommand = "lp -d \"%2\" \"%1\"";

// The device address CUPS reports for a printer ("lpstat -v"); "" when unknown.
QString printerPort(const QString& printer)
{
    if (printer.isEmpty() || QStandardPaths::findExecutable("lpstat").isEmpty())
        return {};
    QProcess process;
    process.start("lpstat", {"-v", printer});
    if (!process.waitForFinished(5000))
        return {};
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    const int colon = int(out.indexOf(": "));
    return colon < 0 ? QString() : out.mid(colon + 2).trimmed();
}

bool runTemplate(const QString& command, const QString& file, const QString& printer, const QString& driver,
                 const QString& port)
{
    const PrintCommandLine line = SplitPrintCommand(command, file, printer, driver, port);
    const QString program = platform::findProgram(line.Program);
    if (program.isEmpty())
        return false;
    const platform::WaitResult r = platform::startAndWait(program, line.Arguments);
    return r.started && !r.crashed && r.exitCode == 0;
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

bool PrintDocumentFile(const QString& fileName, const QString& printer)
{
    const QString file = QFileInfo(fileName).absoluteFilePath();
    QString device = printer;
    if (!printer.isEmpty()) {
        if (!QPrinterInfo::availablePrinterNames().contains(printer)) {
            platform::showMessage("Unknown printer:" + printer);
            return false;
        }
    } else {
        // The printer chosen in the printer set-up, else the system's default.
        device = platform::CurrentPrinter().isEmpty() ? QPrinterInfo::defaultPrinterName() : platform::CurrentPrinter();
    }
    const QString driver = device.isEmpty() ? QString() : QPrinterInfo::printerInfo(device).makeAndModel();
    const QString port = printerPort(device);
    const QString extension = QFileInfo(file).suffix().isEmpty() ? QString() : "." + QFileInfo(file).suffix();

    const QString stored = GetPrintToCommand(extension);
    bool printed = false;
    if (!stored.isEmpty()) {
        printed = runTemplate(stored, file, printer, driver, port);
    } else {
        platform::PrintJob job;
        job.printer = device;
        printed = platform::printFile(file, job);
    }
    if (printed)
        return true;
    const QString builtIn = BuiltInPrintToCommand();
    if (!platform::findProgram(SplitPrintCommand(builtIn, {}, {}, {}, {}).Program).isEmpty()) {
        SetPrintToCommand(".PDF", builtIn);
        if (runTemplate(builtIn, file, device, driver, port))
            return true;
    }
    OpenDocumentFile(file);
    return false;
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
    for (const Choice& c : choices)
        if (text == c.name) {
            text = c.command;
            break;
        }
    SetPrintToCommand(extension, text);
}
