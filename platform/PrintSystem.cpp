/*
 * Puts the lpstat, lpoptions and lp programs behind a PrintSystem table of function slots. The lp
 * functions run those programs through runAndCapture and parse their text, and LpPrintSystem fills
 * the slots with them. active() holds the table in use, which UsePrintSystem swaps, and the public
 * functions forward to its slots. Each of them answers empty, 0 or false when its slot is unset.
 * printFile checks the file and the copy count before the Print slot is called.
 */
#include "platform/PrintSystem.h"

#include "platform/PrinterSetup.h"
#include "platform/Process.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QProcessEnvironment>

namespace platform {

namespace {

// The program lpPrint starts, made on first use; setPrintCommand replaces it, and an empty name
// gives "lp" back.
QString& printProgram()
{
    static QString p = QStringLiteral("lp");
    return p;
}

// Answers of lpstat are read in the C locale; what lp says to the user is
// left in the user's language.
const QStringList plainLocale = {QStringLiteral("LC_ALL=C")};
// Queries get ten seconds and a print job sixty; runAndCapture kills a program that takes longer.
const int askTimeoutMs = 10000;
const int printTimeoutMs = 60000;

// Empty when lpstat is not found, is refused, times out or exits with a nonzero code.
QStringList lpstatLines(const QStringList& arguments)
{
    const CapturedRun r = runAndCapture(QStringLiteral("lpstat"), arguments, askTimeoutMs, plainLocale);
    if (!r.finished || r.exitCode != 0)
        return {};
    return r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList lpPrinters()
{
    QStringList names;
    for (const QString& line : lpstatLines({QStringLiteral("-e")})) {
        const QString name = line.trimmed();
        // Only single-word lines are taken as names; any line with a blank is dropped.
        if (!name.isEmpty() && !name.contains(QLatin1Char(' ')))
            names << name;
    }
    return names;
}

QString lpDefault()
{
    // "system default destination: NAME" (or "no system default destination").
    for (const QString& line : lpstatLines({QStringLiteral("-d")})) {
        // Everything after the first ": " is the name, so "system default destination: P1" gives
        // "P1". The "no system default destination" line fails the prefix test and gives empty.
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (line.startsWith(QLatin1String("system default destination")) && colon > 0)
            return line.mid(colon + 2).trimmed();
    }
    return {};
}

QString lpDevice(const QString& printer)
{
    if (printer.isEmpty())
        return {};
    // "device for NAME: URI"
    for (const QString& line : lpstatLines({QStringLiteral("-v"), printer})) {
        // The first line holding ": " answers, and the text after it is the device.
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon > 0)
            return line.mid(colon + 2).trimmed();
    }
    return {};
}

QString lpDriver(const QString& printer)
{
    if (printer.isEmpty())
        return {};
    const CapturedRun r =
        runAndCapture(QStringLiteral("lpoptions"), {QStringLiteral("-p"), printer}, askTimeoutMs, plainLocale);
    if (!r.finished || r.exitCode != 0)
        return {};
    const QString key = QStringLiteral("printer-make-and-model=");
    const qsizetype at = r.output.indexOf(key);
    if (at < 0)
        return {};
    // A quoted value runs to its closing quote, or to the end if none follows, so
    // "printer-make-and-model='Generic Label' x=1" gives "Generic Label". An unquoted value ends
    // at the first blank.
    QString value = r.output.mid(at + key.size());
    if (value.startsWith(QLatin1Char('\''))) {
        const qsizetype end = value.indexOf(QLatin1Char('\''), 1);
        return end < 0 ? value.mid(1) : value.mid(1, end - 1);
    }
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    return blank < 0 ? value : value.left(blank);
}

int lpResolution(const QString& printer)
{
    if (printer.isEmpty())
        return 0;
    // "Resolution/Output Resolution: 150dpi *203dpi 300dpi": the starred
    // value is the one in use.
    const CapturedRun r = runAndCapture(QStringLiteral("lpoptions"), {QStringLiteral("-p"), printer, QStringLiteral("-l")},
                                        askTimeoutMs, plainLocale);
    if (!r.finished || r.exitCode != 0)
        return 0;
    for (const QString& line : r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Only the part before '/' is the key, so "Resolution/Output Resolution" matches. A line
        // without ':' is skipped by the colon check.
        const QString key = line.left(colon).section(QLatin1Char('/'), 0, 0).trimmed();
        if (colon < 0 || key.compare(QLatin1String("Resolution"), Qt::CaseInsensitive) != 0)
            continue;
        // Only the first Resolution line is read. The starred value wins, so "150dpi *203dpi
        // 300dpi" gives 203. A single value counts even without a star, but several unstarred
        // values give 0.
        const QStringList values = line.mid(colon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& v : values)
            if (v.startsWith(QLatin1Char('*')))
                return ResolutionOfOption(v);
        return values.size() == 1 ? ResolutionOfOption(values[0]) : 0;
    }
    return 0;
}

PrintOutcome lpPrint(const QString& path, const PrintJob& job, QString* error)
{
    const CapturedRun r = runAndCapture(printProgram(), printArguments(path, job), printTimeoutMs);
    if (r.finished && r.exitCode == 0)
        return PrintOutcome::Printed;
    if (error) {
        if (!r.started)
            *error = r.error;
        else if (!r.finished)
            *error = QStringLiteral("Das Drucksystem antwortet nicht: %1").arg(path);
        else if (!r.output.isEmpty()) {
            // lp names itself by the path it was started with; the user knows it as "lp".
            const QString full = findProgram(printProgram());
            *error = full.isEmpty() ? r.output
                                    : QString(r.output).replace(full + QLatin1Char(':'),
                                                                QFileInfo(full).fileName() + QLatin1Char(':'));
        }
        else
            *error = QStringLiteral("Drucken fehlgeschlagen (Fehler %1): %2").arg(r.exitCode).arg(path);
    }
    // Refused when lp ran to its end without success; NotReached when it never started or did not
    // end in time.
    return r.started && r.finished ? PrintOutcome::Refused : PrintOutcome::NotReached;
}

PrintSystem& active()
{
    // One table for the whole program, filled with the lp functions on first use.
    static PrintSystem system = LpPrintSystem();
    return system;
}

} // namespace

PrintSystem LpPrintSystem()
{
    PrintSystem s;
    s.Printers = lpPrinters;
    s.DefaultPrinter = lpDefault;
    s.Driver = lpDriver;
    s.Device = lpDevice;
    s.Resolution = lpResolution;
    s.Print = lpPrint;
    return s;
}

PrintSystem UsePrintSystem(const PrintSystem& system)
{
    // The previous table is returned so the caller can put it back later.
    PrintSystem old = active();
    active() = system;
    return old;
}

QStringList InstalledPrinters() { return active().Printers ? active().Printers() : QStringList(); }

// Asks the print system afresh on each call; an empty name is never installed.
bool IsInstalledPrinter(const QString& name) { return !name.isEmpty() && InstalledPrinters().contains(name); }

QString DefaultPrinterName() { return active().DefaultPrinter ? active().DefaultPrinter() : QString(); }

QString PrinterDriver(const QString& printer) { return active().Driver ? active().Driver(printer) : QString(); }

QString PrinterDevice(const QString& printer) { return active().Device ? active().Device(printer) : QString(); }

int PrinterResolution(const QString& printer)
{
    // An empty printer gives 0 without asking the print system.
    return active().Resolution && !printer.isEmpty() ? active().Resolution(printer) : 0;
}

int ResolutionOfOption(const QString& value)
{
    // An optional star, 2 to 5 digits, an optional "x" with a second number and an optional "dpi",
    // in any case. The first number is the answer: "*300x600dpi" gives 300, "600DPI" gives 600 and
    // "auto" gives 0.
    static const QRegularExpression form(QStringLiteral("^\\*?(\\d{2,5})(?:x\\d{2,5})?(?:dpi)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(value.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

CapturedRun runAndCapture(const QString& program, const QStringList& arguments, int timeoutMs,
                          const QStringList& environment)
{
    CapturedRun r;
    const QString exe = findProgram(program);
    if (exe.isEmpty()) {
        r.error = QStringLiteral("Programm nicht gefunden: %1").arg(program);
        return r;
    }
    // A nonempty refusal for the found program stops the run before anything is started.
    if (r.error = programRefusal(exe); !r.error.isEmpty())
        return r;
    QProcess p;
    p.setProgram(exe);
    p.setArguments(arguments);
    // Error output is merged into output, so lpPrint can show lp's complaints as the error text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Each "NAME=VALUE" entry is set on top of the system environment. An entry without '=' or
    // starting with it is ignored.
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& item : environment) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            if (eq > 0)
                env.insert(item.left(eq), item.mid(eq + 1));
        }
        p.setProcessEnvironment(env);
    }
    p.start();
    if (!p.waitForStarted(-1)) {
        r.error = p.errorString();
        return r;
    }
    r.started = true;
    // After a timeout the process is killed and given one second to end. Its output is still read,
    // but exitCode is set only for a finished, normal exit.
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(1000);
    }
    r.output = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (r.finished && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    return r;
}

QStringList printArguments(const QString& path, const PrintJob& job)
{
    QStringList args;
    // A job for printer "P1", 2 copies and media "A4" gives "-d P1 -n 2 -o media=A4 /abs/file".
    // One copy adds no -n. Without its own media the job takes PaperMedia of its printer, and with
    // no media at all no -o is added.
    if (!job.printer.isEmpty())
        args << QStringLiteral("-d") << job.printer;
    if (job.copies > 1)
        args << QStringLiteral("-n") << QString::number(job.copies);
    const QString media = job.media.isEmpty() ? PaperMedia(job.printer) : job.media;
    if (!media.isEmpty())
        args << QStringLiteral("-o") << QStringLiteral("media=") + media;
    args << QFileInfo(path).absoluteFilePath();
    return args;
}

bool printFile(const QString& path, const PrintJob& job, QString* error, PrintOutcome* outcome)
{
    // Set first, so every early return below reports that no print system was reached.
    if (outcome)
        *outcome = PrintOutcome::NotReached;
    const QFileInfo fi(path);
    if (!fi.isFile()) {
        if (error)
            *error = QStringLiteral("Datei nicht gefunden: %1").arg(path);
        return false;
    }
    if (job.copies < 1) {
        if (error)
            *error = QStringLiteral("Ungültige Anzahl Exemplare (%1): %2").arg(job.copies).arg(path);
        return false;
    }
    if (!active().Print) {
        if (error)
            *error = QStringLiteral("Kein Drucksystem vorhanden: %1").arg(path);
        return false;
    }
    // The print slot gets the absolute path of the checked file.
    const PrintOutcome result = active().Print(fi.absoluteFilePath(), job, error);
    if (outcome)
        *outcome = result;
    return result == PrintOutcome::Printed;
}

void setPrintCommand(const QString& program)
{
    printProgram() = program.isEmpty() ? QStringLiteral("lp") : program;
}

} // namespace platform
