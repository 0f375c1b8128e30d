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
#include "platform/CrashReport.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

// ---- starting programs ---------------------------------------------------------------------

int ShellExecuteProgram(const QString& file, const QString& parameters, const QString& directory)
{
    if (ExecuteFile(file, parameters, directory, false))
        return 42;
    return errno == 0 ? 2 : errno;
}

int RunAndWait(const QString& program, const QStringList& arguments, const QString& directory)
{
    const QString folder = directory.isEmpty() ? QDir::currentPath() : ToDiskPath(directory);
    const platform::WaitResult r = platform::startAndWait(ToDiskPath(program), arguments, folder, 100,
                                                          [] { QCoreApplication::processEvents(); });
    if (!r.started) {
        errno = QFileInfo(folder).isDir() ? ENOENT : ENOTDIR;
        return errno;
    }
    return r.crashed ? -1 : r.exitCode;
}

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
    QList<HelpMenuEntry> entries;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString caption = (eq < 0 ? line : line.left(eq)).trimmed();
        if (caption.isEmpty())
            continue;
        entries.append({caption, eq < 0 ? QString() : line.mid(eq + 1).trimmed()});
    }
    return entries;
}

QList<HelpMenuEntry> HelpMenuEntries(const QString& homeFolder)
{
    const QString file = JoinPath(homeFolder, QStringLiteral("Online-Hilfe.txt"));
    QString text = ReadFileText(file);
    LogDebug2(file, text);
    if (text.isEmpty())
        text = QStringLiteral("Online-Hilfe.txt nicht vorhanden!");
    return ParseHelpMenuText(text);
}

void OpenHelpTarget(const QString& target)
{
    if (target.isEmpty())
        return;
    ExecuteFile(target, QString(), QString(), true);
}

void OpenManual()
{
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
    const QString path = JoinPath(programFolder(), RemoteSupportProgramName());
    errno = 0;
    const int result = ShellExecuteProgram(path, QString(), QString());
    if (result > 32)
        return true;
    platform::showNotice(path + QStringLiteral("\r\nkonnte nicht gestartet werden. (ERROR %1)\r\n").arg(result)
                             + LastErrorText(result),
                         platform::Icon::Error);
    return false;
}

QString SendSampleErrorReport()
{
    const QString reason = QStringLiteral("Beispiel Fehlermeldung");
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
    if (answer == platform::Button::Yes)
        SendMail(ServiceMailAddress(), QStringLiteral("Fehlerbericht"), reason, false, true, {path});
    return path;
}

// ---- order-list program --------------------------------------------------------------------

OrderListState OrderListStateOfExitCode(int code)
{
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

std::function<void(const OrderListStatus&)>& OrderListStatusView()
{
    static std::function<void(const OrderListStatus&)> view;
    return view;
}

namespace {
// The order-list program "AuflistePfad" names; none where it is not there,
// or where the settings file that named it may not start it (`refused`
// says why).
QString orderListProgram(QString* refused = nullptr)
{
    QString path = settings::text(QStringLiteral("AuflistePfad"));
    if (OrderHooks().ResolvePathMacros)
        path = OrderHooks().ResolvePathMacros(path);
    if (path.isEmpty())
        return {};
    const QString disk = FindFileNoCase(path);
    if (disk.isEmpty() || !QFileInfo(disk).isFile())
        return {};
    if (const QString refusal = settings::programRefusal(QStringLiteral("AuflistePfad"), disk); !refusal.isEmpty()) {
        if (refused)
            *refused = refusal;
        return {};
    }
    return disk;
}
void show(const OrderListStatus& s)
{
    if (OrderListStatusView())
        OrderListStatusView()(s);
}
} // namespace

OrderListStatus UpdateOrderListStatus()
{
    OrderListStatus s;
    const QString program = orderListProgram();
    s.programExists = !program.isEmpty();
    if (s.programExists && !Order().CurrentOrderFile.isEmpty()) {
        show(s); // grey while the program answers
        const int code = RunAndWait(program, {QStringLiteral("/Status=") + BaseNameOf(Order().CurrentOrderFile)},
                                    programFolder());
        s.state = OrderListStateOfExitCode(code);
    }
    show(s);
    return s;
}

void OrderListClick()
{
    if (Order().CurrentOrderFile.isEmpty())
        SaveOrderAs();
    if (Order().CurrentOrderFile.isEmpty())
        return;
    QString refused;
    const QString program = orderListProgram(&refused);
    if (!refused.isEmpty()) {
        platform::showNotice(refused, platform::Icon::Error);
        return;
    }
    if (program.isEmpty()) {
        platform::showNotice(QStringLiteral("Das Auftragslisten-Programm wurde nicht gefunden:\r\n")
                                 + settings::text(QStringLiteral("AuflistePfad")),
                             platform::Icon::Error);
        return;
    }
    RunAndWait(program, {QStringLiteral("/Administrator"), QStringLiteral("/Auftrag=") + BaseNameOf(Order().CurrentOrderFile)},
               QFileInfo(program).absolutePath());
    UpdateOrderListStatus();
}

// ---- list exports --------------------------------------------------------------------------

QString ListFileExtension(int formatIndex)
{
    switch (formatIndex) {
    case 0: return QStringLiteral(".XLS");
    case 1: return QStringLiteral(".CSV");
    default: return QStringLiteral(".TXT");
    }
}

namespace {
QString exportList(bool cutList, bool fromMenu)
{
    const int format = settings::index(cutList ? QStringLiteral("ZuschnittDateiformat") : QStringLiteral("Dateiformat"), 0);
    const QString folder = settings::text(cutList ? QStringLiteral("ZuschnittlistePfad") : QStringLiteral("AuflistePfad"));
    const QString control = cutList ? QStringLiteral("ZuschnittlistePfad") : QStringLiteral("AuflistePfad");
    const QString pattern = cutList ? MainSettings().ZListe : MainSettings().AListe;
    QString file;
    BuildExportFileName(folder, pattern, ListFileExtension(format), file, Order().CurrentOrderFile, control);
    if (file.isEmpty())
        return {};
    const bool written = cutList ? ExportCutList(file, QString())
                                 : ExportOrderList(format, file, CommaText(SettingsListItems(QStringLiteral("ListBox2"))));
    // Only a file that the export wrote counts as exported.
    if (!written)
        return {};
    const QFileInfo after(ToDiskPath(cutList && format == 0 ? WithExtension(file, QStringLiteral(".XLS")) : file));
    if (fromMenu)
        platform::showMessage(cutList ? QStringLiteral(" Zuschnittliste wurde nach ") + after.absoluteFilePath()
                                            + QStringLiteral(" exportiert")
                                      : QStringLiteral(" Auftragsliste wurde nach ") + file + QStringLiteral(" exportiert"));
    return file;
}
} // namespace

QString ExportOrderListFile(bool fromMenu) { return exportList(false, fromMenu); }
QString ExportCutListFile(bool fromMenu) { return exportList(true, fromMenu); }
