#include "app/StartUp.h"

#include "app/Batch.h"
#include "foundation/BookingJournal.h"
#include "platform/AtomicFile.h"
#include "workspace/PathMacros.h"

#include "app/OrderCommands.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "workspace/OrderErrors.h"
#include "foundation/PathLookup.h"
#include "app/ServicePackage.h"
#include "export/Services.h"
#include "masterdata/OrderImport.h"
#include "masterdata/Services.h"
#include "optimiser/FlawData.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "foundation/MasterTableSql.h"
#include "foundation/SharedDatabase.h"
#include "foundation/Logs.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"
#include "reports/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

QStringList SawFileFolders()
{
    QStringList folders;
    const QString home = QDir::cleanPath(QFileInfo(DiskPath(Program().HomeDirectory)).absoluteFilePath());
    for (const char* key : {"Werkstattpfad", "Exportpfad", "CPOUT_Pfad", "BAZPfad"}) {
        const QString value = settings::text(QString::fromLatin1(key));
        if (value.trimmed().isEmpty())
            continue;
        const QFileInfo folder(DiskPath(ResolvePathMacros(value)));
        const QString path = QDir::cleanPath(folder.absoluteFilePath());
        // Only where the settings may lead the program's writes.
        if (folder.isDir() && path != home && !folders.contains(path) &&
            settings::folderRefusal(QString::fromLatin1(key), path).isEmpty())
            folders << path;
    }
    return folders;
}

StartHooks& Hooks()
{
    static StartHooks hooks;
    return hooks;
}

namespace {

QString translate(const QString& text)
{
    return Hooks().TranslateText ? Hooks().TranslateText(text) : text;
}

QString translateMessage(const QString& msg, const QString& arg)
{
    QString t = translate(msg);
    const int hash = t.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        t.replace(hash, 1, arg);
    return t;
}

QString defaultAppDataSettingsFile()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString folder = JoinDiskPath(base, QStringLiteral("Quorix"));
    QDir().mkpath(folder);
    return JoinDiskPath(folder, QStringLiteral("Quorix.INI"));
}

QString defaultComputerName()
{
    return QSysInfo::machineHostName();
}

void call(const std::function<void()>& f)
{
    if (f)
        f();
}

// Makes the folder the current one; false when it is not there (or cannot
// be entered).
bool enterFolder(const QString& folder)
{
    return !folder.isEmpty() && QDir(DiskPath(folder)).exists() && QDir::setCurrent(DiskPath(folder));
}

QString folderMissingText(const QString& folder)
{
    return QStringLiteral("Verzeichnis ") + folder + QStringLiteral(" nicht vorhanden!");
}

bool changeFolder(const QString& folder)
{
    if (!enterFolder(folder)) {
        platform::showMessage(folderMissingText(folder));
        return false;
    }
    return true;
}

bool hasFolderPart(const QString& path)
{
    return path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\'));
}

void openTable(const QString& table)
{
    if (!Hooks().OpenTable)
        return;
    Hooks().OpenTable(table);
}

} // namespace

void TellRefusedLinks()
{
    if (Program().BatchRunning)
        return;
    const QStringList links = filehandle::takeRefusedLinks();
    if (links.isEmpty())
        return;
    platform::showNotice(links.join(QStringLiteral("\r\n")), platform::Icon::Warning);
}

void WatchRefusedLinks()
{
    filehandle::setRefusedLinkWatch([] {
        // Told on the main thread, whichever thread read.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { TellRefusedLinks(); }, Qt::QueuedConnection);
    });
}

void InstallDefaultHooks()
{
    StartHooks& h = Hooks();
    h = StartHooks();
    h.AppDataSettingsFile = defaultAppDataSettingsFile;
    h.ComputerName = defaultComputerName;
    h.ReadSettings = [] { ReadSettings(); };
    h.WriteSettings = WriteSettings;
    h.NewOrder = [](bool withCustomerDialog) { NewOrder(withCustomerDialog); };
    h.OrderFileRead = OrderFileRead;
    h.OrderFileWrite = OrderFileWrite;
    h.CloseOrderFile = CloseOrderFile;
    h.ReadLastFileName = ReadLastFileName;
    h.StopRefreshTimer = [] { QuorixDataModule().RefreshTimer.stop(); };
    h.CreateTables = [] { ::CreateTables(); };
    h.FinishInterruptedWrites = [] {
        booking::FinishedBeforeReading finished = booking::FinishInterruptedWritesBeforeReading();
        for (const QString& folder : SawFileFolders()) {
            const atomicfile::FinishedSets sets = atomicfile::finishInterruptedSets(folder);
            finished.notes << sets.notes;
            finished.errors << sets.errors;
        }
        return finished;
    };
    h.OpenTable = [](const QString& table) {
        TDatenBank* t = MasterTableByName(table);
        return t && t->Open();
    };
    // Written, not closed: a cancelled exit leaves the tables in use.
    h.SaveTable = [](const QString& table) {
        TDatenBank* t = MasterTableByName(table);
        return t && t->Close();
    };
    // The settings step's time goes to the diagnostic log (with "/DEBUG").
    h.LogElapsed = [](const QString& text) { LogElapsed(text, 0); };
    h.SaveFlawData = [] { flaw::ProgramFlawData().SaveFlawData(); };
    MasterDataCalls().PrintRemnantLabels = [] {
        PrintDocumentsByName(QStringLiteral("D"), QStringLiteral("RESTETIKETT"));
    };
    ExportCalls().CreateServicePackage = [] { CreateServicePackage(); };
    InstallOrderFileMasterDataCalls();
    InstallOrderFileExportCalls();
    OptFormCalls().ShowStammdaten = ShowStammdaten;
    OptFormCalls().ExportCutList = ExportCutList;
}

QString ProgramDateCaption(const std::optional<QDate>& fileDate, const QDate& today)
{
    if (!fileDate || !fileDate->isValid())
        return QStringLiteral("Ver. unbekannt");
    if (*fileDate == today)
        return QStringLiteral("Ver. aktuell");
    return QStringLiteral("Ver.") + fileDate->toString(QStringLiteral("ddMMyy"));
}

QString StartStatusText(const QString& tableName)
{
    return translateMessage(QStringLiteral("Lese #-Datei"), translate(tableName));
}

void TranslateGridHeadings(OrderGrid& grid)
{
    // Each display position names a data column; the heading at the display
    // position of that number is the one looked at (the same column while
    // the columns are in their natural order).
    for (int d = 0; d < grid.GetColCount(); ++d) {
        const int n = grid.DataColOf(d);
        if (n < 0 || grid.GetDisplayCell(n, 0) != QLatin1String("?"))
            continue;
        const QString key = grid.name() + QLatin1Char('.') + QString::number(n);
        const QString t = translate(key);
        // Without a translation (German) the heading stays "?".
        if (t != key && !t.isEmpty())
            grid.SetDisplayCell(n, 0, t);
    }
}

QString TestModeFoldersText()
{
    const ProgramState& p = Program();
    QString text = QStringLiteral("HOMEDIR=") + p.HomeDirectory + QStringLiteral("\r\n") +
                   QStringLiteral("QUORIX.INI=") + QFileInfo(p.MainIniPath).absoluteFilePath() + QStringLiteral("\r\n");
    if (Frame().UserIniUsed)
        text += QStringLiteral("USER.INI=") + QFileInfo(p.UserIniPath).absoluteFilePath();
    else
        text += QStringLiteral("USER.INI wird nicht verwendet");
    return text;
}

QString BatchStartRefusal(const CommandLine& line)
{
    const std::optional<QString> script = line.batchScript();
    if (!script)
        return {};
    if (script->trimmed().isEmpty())
        return QStringLiteral("Der Schalter /BATCH nennt keine Batch-Datei (/BATCH=<Datei>); der automatische Ablauf "
                              "wird nicht gestartet.");
    // The folders the start goes into, in its order: the home folder, then
    // the test folder (relative to the home folder). One given but not there
    // would make the run work, write its log and settings in another one.
    const QString saved = QDir::currentPath();
    QString refusal;
    for (const QString& name : {QStringLiteral("/HOME"), QStringLiteral("/TESTDIR")}) {
        const QString prefix = name + QLatin1Char('=');
        const auto given = std::find_if(line.params().begin(), line.params().end(),
                                        [&](const QString& p) { return p.startsWith(prefix, Qt::CaseInsensitive); });
        if (given == line.params().end())
            continue;
        const QString folder = given->mid(prefix.size());
        if (folder.trimmed().isEmpty()) {
            refusal = QStringLiteral("Der Schalter %1 nennt kein Verzeichnis; der automatische Ablauf wird nicht "
                                     "gestartet.")
                          .arg(name);
            break;
        }
        if (!enterFolder(folder)) {
            refusal = folderMissingText(folder) + QStringLiteral(" Der automatische Ablauf wird nicht gestartet.");
            break;
        }
    }
    QDir::setCurrent(saved);
    return refusal;
}

void ResolveStartFolders(const CommandLine& line)
{
    ProgramState& p = Program();
    Order().CurrentOrderFile.clear();
    // 2. The main settings file named first.
    p.MainIniPath = line.mainSettingsParameter();
    // 3. The import file dialog's filter.
    Frame().ImportFilter = BuildImportFilter(ImportTypeTable());
    // 4. "/DAT": the boards table is never saved.
    p.BoardDataReadOnly = line.hasSwitch(QStringLiteral("DAT"));
    // 5. The home folder.
    p.HomeDirectory = line.switchValue(QStringLiteral("/HOME"), QDir::currentPath());
    if (changeFolder(p.HomeDirectory))
        p.HomeDirectory = QDir::currentPath();
    else
        p.HomeDirectory = QDir::currentPath();
    // 6. Main settings file: "QUORIX.INI" in the home folder by default.
    if (p.MainIniPath.isEmpty())
        p.MainIniPath = QStringLiteral("QUORIX.INI");
    if (!hasFolderPart(p.MainIniPath))
        p.MainIniPath = JoinDiskPath(p.HomeDirectory, p.MainIniPath);
    p.MainIniPath = DiskPath(p.MainIniPath);
    // 7. The user's folder, relative to the home folder unless absolute.
    p.UserDirectory = line.switchValue(QStringLiteral("/User"));
    if (p.UserDirectory.isEmpty())
        p.UserDirectory = Hooks().ComputerName ? Hooks().ComputerName() : defaultComputerName();
    // 8. The per-user settings file.
    p.UserIniPath = line.switchValue(QStringLiteral("/USERINI"));
    if (p.UserIniPath.isEmpty()) {
        QString userFolder = DiskPath(p.UserDirectory);
        if (QDir::isRelativePath(userFolder))
            userFolder = DiskPath(JoinDiskPath(p.HomeDirectory, userFolder));
        if (QFileInfo(userFolder).isDir())
            p.UserIniPath = DiskPath(JoinDiskPath(userFolder, QStringLiteral("USER.INI")));
        else
            p.UserIniPath = Hooks().AppDataSettingsFile ? Hooks().AppDataSettingsFile() : defaultAppDataSettingsFile();
    } else {
        p.UserIniPath = DiskPath(p.UserIniPath);
    }
    // 9. The assemblies tab starts unmodified.
    AssemblyModifiedFlags() = TAssemblyModifiedFlags();
}

void StartUp(const CommandLine& line, StartUpSurface& ui)
{
    ProgramState& p = Program();
    StartHooks& h = Hooks();
    OrderModel& order = Order();

    // 1. The data module's connection is the program's: every master table
    //    reaches the database through it from here on.
    QuorixDataModule();
    // 2. "/TESTDIR": home folder and main settings file.
    const QString testDir = line.switchValue(QStringLiteral("/TESTDIR"));
    if (!testDir.isEmpty()) {
        p.HomeDirectory = testDir;
        if (changeFolder(testDir))
            p.HomeDirectory = QDir::currentPath();
        p.MainIniPath = DiskPath(JoinDiskPath(p.HomeDirectory, QStringLiteral("Quorix.INI")));
    }
    // 3. Grids, refresh timer, open dialog, cursor, help file.
    call(h.StopRefreshTimer);
    Frame().OrderOpenFolder = p.HomeDirectory;
    ui.setBusyCursor(true);
    Frame().HelpFile = JoinDiskPath(p.HomeDirectory, QStringLiteral("QUORIX"));
    // 4. An empty result; no order file open; nothing modified.
    order.OptimisationResult.clear();
    order.OrderFileOpen = false;
    order.OrderModified = false;
    // 5. The settings files.
    ui.showStartStatus(QStringLiteral("INI-Files"));
    call(h.ReadSettings);
    // 6. The folders in use, in test mode.
    if (p.TestMode)
        platform::showMessage(TestModeFoldersText());
    // 7. Language and master-table objects.
    call(h.LoadLanguageFile);
    call(h.CreateTables);
    // Nothing is read that a run cut off on this folder has still to write.
    if (h.FinishInterruptedWrites) {
        // A batch run waits for the tables as a batch does: no window, even
        // where a display is there.
        const bool batch = line.batchScript().has_value();
        const bool wasBatch = p.BatchRunning;
        p.BatchRunning = p.BatchRunning || batch;
        // The run's log is not open yet: its waits for the tables (with the
        // holder, and how long) are kept for it, ahead of the notes.
        QStringList waits;
        const std::function<void(const QString&)> waitLog = TableLockWaitLog();
        if (batch)
            TableLockWaitLog() = [&waits](const QString& text) { waits << text; };
        const booking::FinishedBeforeReading finished = h.FinishInterruptedWrites();
        if (batch)
            TableLockWaitLog() = waitLog;
        p.BatchRunning = wasBatch;
        if (batch) {
            BatchStartNotes() = waits + finished.notes;
            BatchStartErrors() = finished.errors;
        } else {
            // A batch run names the bookings that hold their orders as errors
            // of its own; the window says them here.
            for (const QString& error : finished.errors + finished.held)
                platform::showNotice(error, platform::Icon::Error);
            for (const QString& note : finished.notes)
                if (booking::FirstTelling(note))
                    platform::showNotice(note, platform::Icon::Warning);
            for (const QString& held : finished.held)
                booking::FirstTelling(held);
        }
    }
    // 8. The master tables.
    ui.showStartStatus(StartStatusText(QStringLiteral("Platten")));
    openTable(QStringLiteral("Platten"));
    ui.setBusyCursor(false);
    ui.showStartStatus(StartStatusText(QStringLiteral("Rest")));
    openTable(QStringLiteral("Rest"));
    ui.setBusyCursor(false);
    ui.showStartStatus(StartStatusText(QStringLiteral("Stangen")));
    // A bars table of the older name that cannot be opened is tried under
    // the newer one.
    if (h.OpenTable && !h.OpenTable(QStringLiteral("Stangen"))) {
        SqlTable* bars = Stangen ? Stangen->Table() : nullptr;
        if (bars && bars->TableName() == QStringLiteral("Längenwerkstoff")) {
            bars->SetTableName(QStringLiteral("Laengenwerkstoff"));
            h.OpenTable(QStringLiteral("Stangen"));
        }
    }
    ui.showStartStatus(StartStatusText(QStringLiteral("Artikel")));
    openTable(QStringLiteral("Artikel"));
    ui.showStartStatus(StartStatusText(QStringLiteral("Service")));
    openTable(QStringLiteral("Service"));
    ui.showStartStatus(StartStatusText(QStringLiteral("Kanten")));
    openTable(QStringLiteral("Kanten"));
    ui.showStartStatus(StartStatusText(QStringLiteral("Adressen")));
    openTable(QStringLiteral("Kunden"));
    ui.showStartStatus(StartStatusText(QStringLiteral("Auswahl")));
    call(h.LoadSelectionWindow);
    ui.showStartStatus(StartStatusText(QStringLiteral("CNC")));
    ui.showStartStatus(translate(QStringLiteral("Programm starten")));
    // 9.
    order.OrderModified = false;
    p.BatchRunning = false;
    // 10. Master-data editor only.
    if (line.hasSwitch(QStringLiteral("Stammdaten"))) {
        QWidget* panel = ui.enterMasterDataOnlyMode();
        EmbedStammdaten(panel);
        ui.setBusyCursor(false);
        return;
    }
    // 11. Interactive (with optional view-only restrictions) or batch.
    TranslateGridHeadings(order.SG_Quorix);
    call(h.TranslateAllForms);
    if (h.LogElapsed)
        h.LogElapsed(QStringLiteral("Grundwerte einstellen"));
    settings::set(QStringLiteral("Auto_Eintrag"), false);
    ui.showMainWindow();
    if (settings::checked(QStringLiteral("BeimStartKeinAuftrag")))
        order.CurrentOrderFile.clear();
    const QString open = line.paramValue(QStringLiteral("/OPEN"));
    if (!open.isEmpty()) {
        if (open == QLatin1String("LAST"))
            order.CurrentOrderFile = h.ReadLastFileName ? h.ReadLastFileName() : QString();
        else
            order.CurrentOrderFile = open;
    }
    if (line.hasSwitch(QStringLiteral("ANZEIGE"))) {
        p.ViewOnlyMode = true;
        ui.enterViewOnlyMode();
    }
    Frame().BatchOrderNumber = line.paramValue(QStringLiteral("/ORDER"));
    Frame().BatchImportName = line.paramValue(QStringLiteral("/IMPORT"));
    if (!order.CurrentOrderFile.isEmpty()) {
        if (h.OrderFileRead)
            h.OrderFileRead(order.CurrentOrderFile);
    } else if (h.NewOrder) {
        h.NewOrder(false);
    }
    const QString batch = line.batchScript().value_or(QString());
    if (!batch.isEmpty()) {
        CopyPrintSelection();
        if (h.RunBatchScript)
            h.RunBatchScript(batch);
    } else if (Frame().Startfenster >= 0) {
        ui.showStartWindow(Frame().Startfenster);
    }
    ui.setBusyCursor(false);
}
