#pragma once
// The help menu, the starting of other programs (manual, web pages, remote
// support, the order-list program, the image editor), the list exports of two
// menu commands and the texts that printed documents put into their headers.
//
// Programs are always started with argument lists, never through a shell;
// paths and arguments are handed over whole, whatever their length.

#include "workspace/HeaderValues.h"
#include "platform/NameGate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// ---- starting programs ---------------------------------------------------------------------

// Opens a document or an address with Parameters in Directory (a file is
// never run, see ExecuteFile); above 32 when it was opened, else an error
// code (2 not found, 3 folder not found, 31 no program for the document).
int ShellExecuteProgram(const QString& file, const QString& parameters, const QString& directory);
// Starts the program `program` names with the arguments in Directory (the
// current folder when empty), where the name gate lets it (see
// StartProgram; `refused` says why not), and waits for its end keeping the
// windows responsive; the exit code, or when it could not be started the
// system error code (2: not found). A program that died or was refused
// gives -1.
int RunAndWait(const namegate::Named& program, const QStringList& arguments, const QString& directory,
               QString* refused = nullptr);
// The file name after the last "\", "/" or ":", without its extension.
QString BaseNameOf(const QString& path);

// The image editor standing in for MSPAINT.EXE: the program set by
// SetImageEditorProgram, else the first of a few common editors on PATH; ""
// when there is none.
QString ImageEditorProgram();
void SetImageEditorProgram(const QString& program);
// The file name of the remote-support program in the program's folder.
QString RemoteSupportProgramName();
// The maker's web address ("Home") and service mail address.
QString HomePageAddress();
QString ServiceMailAddress();

// ---- help menu -----------------------------------------------------------------------------

struct HelpMenuEntry {
    QString caption;
    QString target; // file or address; empty: the item does nothing
    // The help file the entry stands in, and who could have written it: a
    // file it names is opened only where each of them could read it.
    std::optional<namegate::Origin> from;
};
// The entries of "Online-Hilfe.txt": each line cut at its first "=", caption
// and target trimmed; lines without a caption are skipped.
QList<HelpMenuEntry> ParseHelpMenuText(const QString& text);
// The entries of the home folder's "Online-Hilfe.txt"; a missing or empty
// file gives the single entry "Online-Hilfe.txt nicht vorhanden!".
QList<HelpMenuEntry> HelpMenuEntries(const QString& homeFolder);
// Opens the target of a help entry (nothing for an empty one) with the
// document opener: a file is never run, whatever its execute bit, and a
// file is opened only where every user who could have written the help
// file could read it himself (namegate::Use::Read); else the refusal is
// said.
void OpenHelpTarget(const HelpMenuEntry& entry);
// F1: "QUORIX.PDF" of the program's folder.
void OpenManual();
void OpenHomePage();
// "Online Support": starts the remote-support program; when that fails the
// path and the reason are shown. True when started.
bool StartRemoteSupport();
// "Fehlerbericht senden": writes a crash report for "Beispiel Fehlermeldung"
// and offers to send it. The report's path ("" when it could not be written).
QString SendSampleErrorReport();

// ---- order-list program --------------------------------------------------------------------

enum class OrderListState { Unknown, NotDone, InWork, Done };
// Exit code of "/Status=": 1 not done, 2 in work, 3 done, anything else unknown.
OrderListState OrderListStateOfExitCode(int code);
QString OrderListStateHint(OrderListState state); // "Nicht fertig", "In Arbeit", "Fertig", ""

struct OrderListStatus {
    bool programExists = false; // AuflisteInfo shown, "WOP einfügen"/"Auftrag importieren" hidden
    OrderListState state = OrderListState::Unknown;
    // Why the program "AuflistePfad" names is not started (the name gate's
    // words): the panel shows it rather than going without a word.
    QString refused;
};
// The display of the status in the main window (installed by the window).
std::function<void(const OrderListStatus&)>& OrderListStatusView();
// Asks the order-list program (`AuflistePfad`) for the state of the current order.
OrderListStatus UpdateOrderListStatus();
// A click on the status panel: saves an unnamed order first, then runs the
// program with "/Administrator" and "/Auftrag=<name>" and updates the status.
void OrderListClick();

// ---- list exports --------------------------------------------------------------------------

// The order list and the cut list of the current order in the format chosen in
// the settings; the notice of the file when called from the menu. The path of
// the written file, "" when none was written.
QString ExportOrderListFile(bool fromMenu);
QString ExportCutListFile(bool fromMenu);
// ".XLS", ".CSV" or ".TXT" for the format item 0, 1, 2.
QString ListFileExtension(int formatIndex);
