#pragma once
// The commands of the main window as plain functions: the menu items and tool
// buttons call them, and so do the tests. Everything here works on the order
// model (Order()), the settings and the seams; the window only forwards.

#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>

class OrderGrid;
class QSplitter;
class QWidget;
class QObject;
namespace plans {
class PlanPager;
}

// ---- rows of the order grids ---------------------------------------------------------------

enum class RowCommand { Insert, Duplicate, Delete };

// "Zeile &Einfügen", "Zeile &Duplizieren", "Zeile &Löschen": only while the
// order tab is active, on SG_Zusatz when the command came from the
// extra-items grid or its menu, else on SG_Quorix; then the order is marked
// modified (the plans are discarded). False when nothing was done.
bool RunRowCommand(RowCommand command, bool fromExtraItems, bool orderTabActive);

// What the order grid's context menu shows when it opens.
struct OrderGridMenuState {
    bool continueVisible = false;      // "Weiter mit Leerzeile": the current row is the last
    bool swapMaterialVisible = false;  // "Tausche Material...": column 4 or 7 to 12
    bool swapLengthWidthEnabled = false;
    bool copySelectedEnabled = false;
    bool pasteSelectedEnabled = false; // the clipboard holds a tab
};
OrderGridMenuState OrderGridMenuStateFor(const OrderGrid& grid, bool rowsSelected, const QString& clipboardText);

// Double click: with "Eingaben mit Doppelklick kopieren" and a current row
// below the first, the cell above is copied into the current cell. True when
// a cell was written.
bool DoubleClickCopy(OrderGrid& grid, bool copyOnDoubleClick);

// ---- plans tab -----------------------------------------------------------------------------

// The choice list of the part search: the heading "Plan   Größe   TeileNr",
// then one entry per plan: number, three blanks, the board length, "x" and the
// width when above 0, two blanks, the order rows of its parts once each, ";"
// between them.
QStringList PartSearchList(const QStringList& result);
// What a chosen or typed text of the part search asks for.
struct PartSearchTarget {
    int number = 0;      // 0: nothing
    bool plan = false;   // true: a plan number (a list entry); false: an order row (typed)
};
PartSearchTarget ParsePartSearchChoice(const QString& text);
// "Suchen": shows the list in the choice dialog "Teilenummer suchen" and pages
// to the plan chosen or to the plan of the typed order row. True when it paged.
bool PartSearch(plans::PlanPager& pager, int plansPerPageIndex);

// ---- master-data page ----------------------------------------------------------------------

struct MasterDataButtons {
    bool convertVisible = false; // "DB Konvertieren"
    bool upgradeVisible = false; // "DB Upgrade"
};
// "DB Konvertieren" only in database mode while Alt is held as the page
// opens; "DB Upgrade" only in database mode when "Upgrade.SQL" is in the
// current folder.
MasterDataButtons MasterDataButtonsFor(bool databaseMode, bool altHeld, bool upgradeFileExists);
MasterDataButtons CurrentMasterDataButtons(bool altHeld);
// "DB Konvertieren": converts all master data, then "Konvertieren beendet!",
// or what could not be taken over.
void ConvertMasterDataCommand();
// "DB Upgrade": runs "Upgrade.SQL" of the current folder; true on success
// (the button is then hidden).
bool DatabaseUpgradeCommand();

// ---- commands of the menu and the tool bar -----------------------------------------------

// "Grundwerte": asks the settings password and shows the settings dialog on
// its first page.
bool SettingsCommand();
// "Einstellungen": shows the dialog on the page it was left on, without the
// password.
bool PreferencesCommand();
// "Drucken": the print selection (both with and without [Drucker] PDF, the
// print dialog of the lists being part of the documents).
void PrintCommand();
// "Druckereinrichtung": the printer set-up dialog when a person can be asked.
void PrinterSetupCommand();
// "MDM": the saw files (filter 10) and the PTX export (filter 4), automatic,
// then the notice of the result.
void MachineDataCommand();
// The notice text of "MDM": "Export nicht OK" when no file was written, else
// "Export beendet" and the files, one line each: the saw files, then the PTX
// file (in test mode with the full path in the home folder).
QString MachineDataNotice(const QString& createdFiles, bool testMode, const QString& homeFolder);
// "Mitnehmen": the take-along copy with [Grundwerte] MitnehmenTage and
// MitnehmenVerzeichnis.
void TakeAlongCommand();

// Tool bar of the order text: "Neu" empties it; "Öffnen" loads a text file
// chosen in the file dialog (filter "Textdateien|*.RTF|Alle Dateien|*.*").
void NewOrderText();
bool LoadOrderText(const QString& fileName);

// ---- the assemblies tab's drawings -----------------------------------------------------

// Mode 0 "Einzeln": the first image alone; 1 "Neben": the second beside it,
// half the width; 2 "Über": the second below, half the height.
void ArrangeDrawings(QSplitter* imagePanel, QWidget* secondImage, int mode);
// Edits the drawing file of an image (its hint) in the image editor and waits
// for it; a missing file is created empty first. True when the image should be
// reloaded.
bool EditDrawing(const QString& fileName);

// ---- hooks for commands of other parts of the workspace ------------------------------------

// Commands of the main window that other parts of the workspace provide.
struct MainCommandHooks {
    std::function<void()> ShowMaterialSwap;   // "Material tauschen"
    std::function<void()> CopyRecentOrders;   // "Mitnehmen"
    std::function<bool()> ShowPrinterSetup;   // instead of the platform's printer set-up (tests)
    // Seams with a fallback of their own; start-up fills every other member.
    static constexpr std::string_view Optional[] = {"ShowPrinterSetup"};
};
MainCommandHooks& MainHooks();
