/*
 * Starts outside programs and documents and reports failures as errno-style numbers. It builds the
 * help menu from "Online-Hilfe.txt" in the home folder. Each entry remembers which file it came
 * from, so OpenHelpTarget can have namegate judge targets that are not addresses. The order-list
 * program is found through the "AuflistePfad" setting. It is asked for the order's state with
 * "/Status=" and waited for, and its exit code becomes an OrderListState. That state is passed to
 * whatever callback is stored in OrderListStatusView. The list exports build their file names from
 * settings, and the order list reads the same "AuflistePfad" as a folder.
 */
#include "app/HelpAndPrograms.h"

#include "app/Batch.h"
#include "app/OrderCommands.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "export/ListFiles.h"
#include "export/Services.h"
#include "foundation/MasterTable.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "foundation/Logs.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "platform/Codepage.h"
#include "platform/CrashReport.h"
#include "platform/FileHandle.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

// ---- starting programs ---------------------------------------------------------------------

int ShellExecuteProgram(const QString& file, const QString& parameters, const QString& directory)
{
    // Success gives 42. A failure gives errno, or 2 when ExecuteFile left errno at zero.
    if (ExecuteFile(file, parameters, directory, false))
        return 42;
    return errno == 0 ? 2 : errno;
}

// The result is the program's exit code. A missing folder or a program that could not start gives
// an errno value, and a refusal or a crash gives -1.
int RunAndWait(const namegate::Named& program, const QStringList& arguments, const QString& directory,
               QString* refused)
{
    // Empty: the program starts in the current folder, as this one runs.
    const QString folder = directory.isEmpty() ? QString() : ToDiskPath(directory);
    // The folder is checked before starting, so a missing folder is reported as ENOTDIR rather
    // than as a failed start.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        errno = ENOTDIR;
        return errno;
    }
    const ProgramRun r = StartProgram(program, arguments, folder, true);
    if (!r.refused.isEmpty()) {
        if (refused)
            *refused = r.refused;
        return -1;
    }
    if (!r.started) {
        // ENOENT when no program path was found; EACCES when a path was found but the program did
        // not start.
        errno = r.path.isEmpty() ? ENOENT : EACCES;
        return errno;
    }
    return r.crashed ? -1 : r.exitCode;
}

// The cut falls after the last "\", "/" or ":", and only the last dot is removed. For example,
// "C:\Auftr\K100.auf" gives "K100", and "a.b.c" gives "a.b".
QString BaseNameOf(const QString& path)
{
    int cut = -1;
    for (QChar sep : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')})
        cut = std::max(cut, int(path.lastIndexOf(sep)));
    QString name = path.mid(cut + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

namespace {
QString& imageEditor()
{
    static QString p;
    return p;
}
QString programFolder() { return QCoreApplication::applicationDirPath(); }
} // namespace

void SetImageEditorProgram(const QString& program) { imageEditor() = program; }

QString ImageEditorProgram()
{
    // A name set with SetImageEditorProgram wins. Otherwise the result is the first of the listed
    // names that findProgram locates, or empty when none is found.
    if (!imageEditor().isEmpty())
        return imageEditor();
    for (const char* name : {"pinta", "kolourpaint", "mtpaint", "gimp"})
        if (const QString p = platform::findProgram(QString::fromLatin1(name)); !p.isEmpty())
            return p;
    return {};
}

QString RemoteSupportProgramName() { return QStringLiteral("QuorixFernwartung"); }
QString HomePageAddress() { return QStringLiteral("https://www.rv-quorix.de"); }
QString ServiceMailAddress() { return QStringLiteral("service@rv-quorix.de"); }

// ---- help menu -----------------------------------------------------------------------------

QList<HelpMenuEntry> ParseHelpMenuText(const QString& text)
{
    // Lines are split on CR LF only. The caption is the text before the first "=", the target the
    // text after it, both trimmed. For example, "Handbuch = h.pdf" gives caption "Handbuch" and
    // target "h.pdf". A line without "=" keeps an empty target; lines with an empty caption are
    // skipped.
    QList<HelpMenuEntry> entries;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString caption = (eq < 0 ? line : line.left(eq)).trimmed();
        if (caption.isEmpty())
            continue;
        entries.append({caption, eq < 0 ? QString() : line.mid(eq + 1).trimmed(), std::nullopt});
    }
    return entries;
}

QList<HelpMenuEntry> HelpMenuEntries(const QString& homeFolder)
{
    const QString file = JoinPath(homeFolder, QStringLiteral("Online-Hilfe.txt"));
    QString text;
    filehandle::Writers writers;
    // The file is found regardless of letter case. When it is missing or cannot be read, the text
    // stays empty.
    const QString disk = FindFileNoCase(file);
    if (!disk.isEmpty() && !codepage::readAnsiFile(disk, &text, nullptr, &writers))
        text.clear();
    LogDebug2(file, text);
    if (text.isEmpty())
        return ParseHelpMenuText(QStringLiteral("Online-Hilfe.txt nicht vorhanden!"));
    QList<HelpMenuEntry> entries = ParseHelpMenuText(text);
    // Every entry records the help file and its writers; OpenHelpTarget checks non-address targets
    // against that origin.
    for (HelpMenuEntry& e : entries)
        e.from = namegate::Origin{disk, writers};
    return entries;
}

void OpenHelpTarget(const HelpMenuEntry& entry)
{
    if (entry.target.isEmpty())
        return;
    // A scheme needs at least two characters before the colon, followed by "//" or a character
    // other than a slash. So "mailto:x" counts as an address, while "C:\x" does not.
    static const QRegularExpression address(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:(//|[^\\\\/])"));
    const bool isAddress = address.match(entry.target).hasMatch() && entry.target.at(1) != QLatin1Char(':');
    // Only file targets from the help file are checked. A relative target is resolved against the
    // help file's folder before namegate judges it.
    if (entry.from && !isAddress) {
        const namegate::Named name = namegate::Named::from(entry.target, entry.caption, *entry.from);
        QString disk = ToDiskPath(entry.target);
        if (IsRelativePath(entry.target))
            disk = QDir(QFileInfo(entry.from->file).absolutePath()).filePath(disk);
        if (const QString refused = namegate::refusal(name, disk, namegate::Use::Read); !refused.isEmpty()) {
            platform::showNotice(refused, platform::Icon::Error);
            return;
        }
    }
    // The target is passed on exactly as written in the help file, not the resolved disk path.
    ExecuteFile(entry.target, QString(), QString(), true);
}

void OpenManual()
{
    // The manual is looked for next to the executable, with any letter case.
    const QString manual = JoinPath(programFolder(), QStringLiteral("QUORIX.PDF"));
    if (FindFileNoCase(manual).isEmpty()) {
        // Said in plain words instead of a system error of the viewer.
        platform::showNotice(QStringLiteral("Das Handbuch wurde nicht gefunden:\r\n") + QDir::toNativeSeparators(manual),
                             platform::Icon::Information);
        return;
    }
    ExecuteFile(manual, QString(), QString(), true);
}

void OpenHomePage() { ShellExecuteProgram(HomePageAddress(), QString(), QString()); }

bool StartRemoteSupport()
{
    // errno is cleared first, and the program is started without waiting for it to end.
    const QString path = JoinPath(programFolder(), RemoteSupportProgramName());
    errno = 0;
    const ProgramRun run = StartProgram(namegate::Named::own(path), {}, QString(), false);
    if (run.started)
        return true;
    if (!run.refused.isEmpty()) {
        platform::showNotice(run.refused, platform::Icon::Error);
        return false;
    }
    // The code shown is 2 when no program file was found and 5 when one was found but did not
    // start; LastErrorText gives its text.
    const int result = run.path.isEmpty() ? 2 : 5;
    platform::showNotice(path + QStringLiteral("\r\nkonnte nicht gestartet werden. (ERROR %1)\r\n").arg(result)
                             + LastErrorText(result),
                         platform::Icon::Error);
    return false;
}

QString SendSampleErrorReport()
{
    const QString reason = QStringLiteral("Beispiel Fehlermeldung");
    // WriteCrashReport returns the report's path, or an empty string when nothing could be
    // written.
    const QString path = platform::WriteCrashReport(reason);
    if (path.isEmpty()) {
        platform::showNotice(reason + QStringLiteral("\r\nDer Fehlerbericht konnte nicht geschrieben werden."),
                             platform::Icon::Error);
        return {};
    }
    const auto answer = platform::confirm(reason + QStringLiteral("\r\n\r\nFehlerbericht: ") + path
                                              + QStringLiteral("\r\nSoll der Fehlerbericht per Mail versendet werden?"),
                                          platform::Icon::Error, {platform::Button::Yes, platform::Button::No},
                                          platform::Button::No);
    // The default button is "Nein", so mail is sent only after an explicit yes.
    if (answer == platform::Button::Yes)
        SendMail(ServiceMailAddress(), QStringLiteral("Fehlerbericht"), reason, false, true, {path});
    return path;
}

// ---- order-list program --------------------------------------------------------------------

OrderListState OrderListStateOfExitCode(int code)
{
    // Only the codes 1 to 3 mean a state. Every other value gives Unknown, including the -1 and
    // errno values from RunAndWait.
    switch (code) {
    case 1: return OrderListState::NotDone;
    case 2: return OrderListState::InWork;
    case 3: return OrderListState::Done;
    default: return OrderListState::Unknown;
    }
}

QString OrderListStateHint(OrderListState state)
{
    switch (state) {
    case OrderListState::NotDone: return QStringLiteral("Nicht fertig");
    case OrderListState::InWork: return QStringLiteral("In Arbeit");
    case OrderListState::Done: return QStringLiteral("Fertig");
    default: return {};
    }
}

// A single callback slot, empty until something stores a view; show() skips the call while it is
// empty.
std::function<void(const OrderListStatus&)>& OrderListStatusView()
{
    static std::function<void(const OrderListStatus&)> view;
    return view;
}

namespace {
// The order-list program "AuflistePfad" names: its name, and the program
// found there (none where no file stands there, or where the name gate
// does not let it start: `refused` says why).
struct OrderListProgram {
    namegate::Named name;
    QString path;
    QString refused;
};
OrderListProgram orderListProgram()
{
    OrderListProgram p;
    p.name = namegate::Named::setting(QStringLiteral("AuflistePfad"));
    // Path macros in the setting are resolved only when the order hooks provide a resolver.
    if (OrderHooks().ResolvePathMacros)
        p.name = p.name.withText(OrderHooks().ResolvePathMacros(p.name.text()));
    if (p.name.isEmpty())
        return p;
    // A folder there is where the order lists go, no program.
    const QString disk = FindFileNoCase(p.name.text());
    // A folder or a missing file gives neither a path nor a refusal, so the program counts as
    // absent without any notice.
    if (disk.isEmpty() || !QFileInfo(disk).isFile())
        return p;
    // A refusal leaves the path empty, so callers see a program that is there but may not start.
    p.refused = namegate::refusal(p.name, disk, namegate::Use::Program);
    if (p.refused.isEmpty())
        p.path = disk;
    return p;
}
void show(const OrderListStatus& s)
{
    if (OrderListStatusView())
        OrderListStatusView()(s);
}
// Says a refusal of the program where the worker sees it, once for each
// reason (the status is asked again at every change of the order).
void tellRefusal(const QString& refused)
{
    // Only the last refusal shown is remembered. For example, the reasons A, A, B, A are shown the
    // first, third and fourth time.
    static QString told;
    if (refused.isEmpty() || refused == told)
        return;
    told = refused;
    platform::showNotice(refused, platform::Icon::Warning);
}
} // namespace

OrderListStatus UpdateOrderListStatus()
{
    OrderListStatus s;
    const OrderListProgram program = orderListProgram();
    s.programExists = !program.path.isEmpty();
    s.refused = program.refused;
    // The program is asked only when it exists and the order already has a file name.
    if (s.programExists && !Order().CurrentOrderFile.isEmpty()) {
        // RunAndWait blocks until the program ends, so the view is updated before the call.
        show(s); // grey while the program answers
        // The argument is "/Status=" plus the order file's base name, for example "/Status=K100".
        const int code = RunAndWait(program.name.withText(program.path),
                                    {QStringLiteral("/Status=") + BaseNameOf(Order().CurrentOrderFile)},
                                    programFolder(), &s.refused);
        // A refusal overrides the exit code, because the program never ran.
        s.state = s.refused.isEmpty() ? OrderListStateOfExitCode(code) : OrderListState::Unknown;
    }
    show(s);
    tellRefusal(s.refused);
    return s;
}

void OrderListClick()
{
    // An order that has never been saved is offered "Save as" first. If that is cancelled, there
    // is still no file name and nothing is started.
    if (Order().CurrentOrderFile.isEmpty())
        SaveOrderAs();
    if (Order().CurrentOrderFile.isEmpty())
        return;
    const OrderListProgram program = orderListProgram();
    if (!program.refused.isEmpty()) {
        platform::showNotice(program.refused, platform::Icon::Error);
        return;
    }
    if (program.path.isEmpty()) {
        platform::showNotice(QStringLiteral("Das Auftragslisten-Programm wurde nicht gefunden:\r\n")
                                 + settings::text(QStringLiteral("AuflistePfad")),
                             platform::Icon::Error);
        return;
    }
    QString refused;
    // The program runs in its own folder with "/Administrator" and is waited for; afterwards the
    // status is asked for again.
    RunAndWait(program.name.withText(program.path),
               {QStringLiteral("/Administrator"), QStringLiteral("/Auftrag=") + BaseNameOf(Order().CurrentOrderFile)},
               QFileInfo(program.path).absolutePath(), &refused);
    if (!refused.isEmpty())
        platform::showNotice(refused, platform::Icon::Error);
    UpdateOrderListStatus();
}

// ---- list exports --------------------------------------------------------------------------

QString ListFileExtension(int formatIndex)
{
    // The stored format index: 0 gives ".XLS", 1 gives ".CSV", and any other value ".TXT".
    switch (formatIndex) {
    case 0: return QStringLiteral(".XLS");
    case 1: return QStringLiteral(".CSV");
    default: return QStringLiteral(".TXT");
    }
}

namespace {
QString exportList(bool cutList, bool fromMenu)
{
    // The cut list and the order list read separate settings. The order list's folder is
    // "AuflistePfad", the same setting that orderListProgram reads as a program path.
    const int format = settings::index(cutList ? QStringLiteral("ZuschnittDateiformat") : QStringLiteral("Dateiformat"), 0);
    const QString folder = settings::text(cutList ? QStringLiteral("ZuschnittlistePfad") : QStringLiteral("AuflistePfad"));
    const QString control = cutList ? QStringLiteral("ZuschnittlistePfad") : QStringLiteral("AuflistePfad");
    const QString pattern = cutList ? MainSettings().ZListe : MainSettings().AListe;
    QString file;
    BuildExportFileName(folder, pattern, ListFileExtension(format), file, Order().CurrentOrderFile, control);
    // An empty name from BuildExportFileName ends the export before anything is written.
    if (file.isEmpty())
        return {};
    const bool written = cutList ? ExportCutList(file, QString())
                                 : ExportOrderList(format, file, CommaText(SettingsListItems(QStringLiteral("ListBox2"))));
    // Only a file that the export wrote counts as exported.
    if (!written)
        return {};
    // For a cut list in format 0 the reported path carries ".XLS". The cut-list message shows the
    // absolute path; the order-list message shows the name as built.
    const QFileInfo after(ToDiskPath(cutList && format == 0 ? WithExtension(file, QStringLiteral(".XLS")) : file));
    if (fromMenu)
        platform::showMessage(cutList ? QStringLiteral(" Zuschnittliste wurde nach ") + after.absoluteFilePath()
                                            + QStringLiteral(" exportiert")
                                      : QStringLiteral(" Auftragsliste wurde nach ") + file + QStringLiteral(" exportiert"));
    // The returned name is the one that was built, without the ".XLS" applied for the message.
    return file;
}
} // namespace

QString ExportOrderListFile(bool fromMenu) { return exportList(false, fromMenu); }
QString ExportCutListFile(bool fromMenu) { return exportList(true, fromMenu); }
