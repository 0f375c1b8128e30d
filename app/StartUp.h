#pragma once
// The life of the program from its command line to the message loop: the
// main window's creation step that settles folders and settings files from
// the command line, and StartUp, which reads the settings, opens the master
// tables and chooses the start mode (master-data editor only, view only,
// batch, or interactive).
//
// Steps that belong to other parts of the program (settings files, language,
// master tables, order files, the batch runner) are called through
// StartHooks; an empty hook is a step that part does not take yet. The
// window side of each step goes through StartUpSurface, so the whole sequence
// runs headless in tests.

#include "foundation/BookingJournal.h"
#include "foundation/CommandLine.h"
#include "workspace/FrameState.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// The calls into other parts of the program. Table names are the master-table
// object names: "Platten", "Rest", "Stangen", "Artikel", "Service", "Kanten", "Kunden".
struct StartHooks {
    std::function<void()> StopRefreshTimer;
    std::function<void()> ReadSettings;
    std::function<void()> LoadLanguageFile;
    std::function<QString(const QString&)> TranslateText;
    std::function<void()> TranslateAllForms;
    std::function<void()> CreateTables;
    // Before the tables are read: what a program cut off on this folder and
    // the folders of saw files (a booking, a set of files) is finished or
    // undone; the notes for the user, and what could not be finished.
    std::function<booking::FinishedBeforeReading()> FinishInterruptedWrites;
    std::function<bool(const QString& table)> OpenTable;
    // Writes the table's changes (the table stays usable); true when written.
    std::function<bool(const QString& table)> SaveTable;
    std::function<void()> LoadSelectionWindow;
    std::function<void()> SaveSelectionWindow;
    std::function<void(const QString& text)> LogElapsed;
    std::function<QString()> ReadLastFileName;
    std::function<void(const QString& file)> OrderFileRead;
    std::function<void(bool withCustomerDialog)> NewOrder;
    // False when the user cancelled.
    std::function<bool(bool askWhenModified, bool withCancel, bool forceDialog)> OrderFileWrite;
    std::function<void()> CloseOrderFile;
    std::function<void(const QString& script)> RunBatchScript;
    std::function<void()> WriteSettings;
    std::function<void()> SaveFormulaCollection;
    std::function<void()> SaveFlawData;
    // The settings file of the application-data folder ("Quorix/Quorix.INI").
    std::function<QString()> AppDataSettingsFile;
    std::function<QString()> ComputerName;
};
StartHooks& Hooks();
// The folders other than the home folder that the settings name for saw
// and machine files (workshop, export, CPOUT and second PTX folder), as
// they exist on disk.
QStringList SawFileFolders();
// The hooks as the program starts with them: the parts built so far wired in.
void InstallDefaultHooks();

// Links of other users a read refused (a table, a settings file, an order
// planted as a link in a shared folder), named in one warning in front of
// the window, each once; nothing while a batch runs (its log names them).
void TellRefusedLinks();
// From now on the window tells each link a read refused as soon as it gets
// back to its events (in front of a message open then), not only where the
// read's own failure says so.
void WatchRefusedLinks();

// The window side of start-up; the main window implements it.
class StartUpSurface {
public:
    virtual ~StartUpSurface() = default;
    virtual void setProgramDateCaption(const QString&) {}
    virtual void showStartStatus(const QString&) {}
    virtual void setBusyCursor(bool) {}
    // Master-data editor only: no menu, no toolbar, only the master-data page
    // with the editor embedded in StammdatenPanel (returned).
    virtual QWidget* enterMasterDataOnlyMode() { return nullptr; }
    // Both pages created, the first active, SG_Zusatz's first column current,
    // the main window shown with its status bar at the bottom.
    virtual void showMainWindow() {}
    // "/ANZEIGE": pages and buttons hidden, only "Öffnen" left, no menu.
    virtual void enterViewOnlyMode() {}
    // Shows the start window, processes pending messages and waits.
    virtual void showStartWindow(int) {}
};

// The main window's creation step: folders and settings files from the
// command line. Changes the current folder to the home folder.
void ResolveStartFolders(const CommandLine& line);
// Why a batch run ("/BATCH=") cannot start at all, in German: no script
// named, a home or test folder given empty or not there. Empty when it can
// (or when this is no batch run). The program body says it on the error
// channel and ends with a code other than 0 before it writes anything.
QString BatchStartRefusal(const CommandLine& line);
// StartUp: run once after all forms exist.
void StartUp(const CommandLine& line, StartUpSurface& ui);

// Caption of the menu-bar item ExeVersion for the program file's date.
QString ProgramDateCaption(const std::optional<QDate>& fileDate, const QDate& today);
// "Lese #-Datei" with the translated table name, translated.
QString StartStatusText(const QString& tableName);
// Headings "?" of a grid become the translation of grid name + "." + column.
class OrderGrid;
void TranslateGridHeadings(OrderGrid& grid);

// The folders in use, as the test mode shows them.
QString TestModeFoldersText();
