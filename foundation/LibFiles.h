#pragma once
// The routine library's operating-system half: command-line switches, starting
// programs and documents, the user name, the registry, saved window positions,
// files, folders and path names, the folder picker and sending mail.
//
// Paths. Paths stored in files and settings keep "\" as written on Windows;
// the disk uses "/". The text routines (JoinPath, StripExtension,
// FileNameNoExt, IsRelativePath) treat "\" and "/" alike. Before a stored path
// touches the disk it goes through ToDiskPath or FindFileNoCase, which map "\"
// onto "/" and find every folder and file name without regard to case.
//
// Failures are shown to the user where they happen (through the dialog seam)
// and reach the caller only as a boolean or an empty result.

#include "platform/NameGate.h"
#include "platform/Registry.h"

#include <QFileInfo>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class QIODevice;
class QWidget;

// ---------------------------------------------------------------- command line

// The parameters of the command line, without the program itself. The
// program body hands them over once (SetCommandLineParams, done by
// SetProgramCommandLine); tests set their own.
QStringList CommandLineParams();
void SetCommandLineParams(const QStringList& params);

// Value of the first parameter that begins with Name + "=" (any case); Default
// when none does. Name includes the slash, as in "/User".
QString SwitchValue(const QString& name, const QString& def = {});
// True when some parameter is exactly "/" + Name (a leading "/" of Name is
// dropped), ignoring case.
bool HasSwitch(const QString& name);
// As SwitchValue, but Name + "=" is compared with regard to case.
QString ParamValue(const QString& name, const QString& def = {});
// True when some parameter is exactly Param, in exact case. The diagnosis
// switches ("/TESTDB", "/DEBUG", ...) count only as whole parameters, so a
// path such as "/srv/DEBUG/x.INI" switches nothing on.
bool HasWholeParam(const QString& param);

// ------------------------------------------------------------------- programs

// Opens a document (a list, a text, a help file, a PDF) or an address with
// the desktop's opener (Params are not handed on); a file is never run,
// whatever its execute bit - a program is started by StartProgram. True
// when the opener was started. On failure with ShowErrors: "Error <n> bei
// ExecuteFile", file and parameters, "DIR=" folder and the system's error
// text.
bool ExecuteFile(const QString& fileName, const QString& params = {}, const QString& folder = {},
                 bool showErrors = true);
// The same, returning when the opener has handed the document on.
bool ExecuteAndWait(const QString& fileName, const QString& params = {}, const QString& folder = {});

// What became of a program StartProgram was to start.
struct ProgramRun {
    QString path;       // the program found ("" where none was)
    bool started = false;
    int exitCode = -1;  // with `wait`, once it ended normally
    bool crashed = false;
    QString refused;    // why the name gate does not let it start (German)
    QString error;      // why it could not be started (German)
};
// The one way the program starts another program: the name a setting, a
// file or the program itself gives (see namegate::Named). A name with a
// folder is found without regard to case (a relative one in `folder`, a
// missing ".EXE" dropped); a bare name in `folder`, then on PATH. It is
// started with `arguments` in `folder` (the current folder when empty)
// only where the name gate lets it (namegate::Use::Program): otherwise
// `refused` says why, and nothing is started. With `wait` the call returns
// at the program's end, processing pending window messages every 50 ms.
ProgramRun StartProgram(const namegate::Named& program, const QStringList& arguments, const QString& folder,
                        bool wait);

// Opens a text file in the desktop's editor, creating it empty when missing;
// with Wait the call returns when the editor was handed the file.
void OpenInWordPad(const QString& fileName, bool wait);

// ----------------------------------------------------------------------- user

// The user name: with UseSwitch the value of "/User"; else (or when empty) the
// registry value "UserName" of "\Software\Tavmark" under the current user, then
// under the machine; then the computer name. A "?" in it is replaced by the
// name chosen once with AskUserName (asked with AskIfNeeded; never in a batch
// run, where the "?" stays).
QString CurrentUserName(bool askIfNeeded = true, bool useSwitch = true);
// Asks "Wer bist du?" until a name is given; the answer becomes the chosen name.
QString AskUserName();
// The names offered by AskUserName; "(Sonstige)" is always added last.
void SetUserNameChoices(const QStringList& names);
QStringList UserNameChoices();
// The name chosen with AskUserName ("" before); tests may reset it.
QString ChosenUserName();
void SetChosenUserName(const QString& name);
QString ComputerName();

// ------------------------------------------------------------------- registry

using RegRoot = platform::RegistryRoot;
// "" when the key or the value is missing.
QString RegReadString(RegRoot root, const QString& key, const QString& valueName);
// Writes an integer, floating-point, date-time, boolean or text value; other
// types write nothing. A failure shows "Registry Error: " + its message.
void RegWriteValue(RegRoot root, const QString& key, const QString& valueName, const QVariant& value);

// ----------------------------------------------------------- window positions

// Saved window position: "M" or "N", left/top/width/height/ and the caller's
// extra text, under "Software\Tavmark\" + Key as "WindowPos" and as
// "WindowPos<desktop width>x<desktop height>".
void SaveWindowPos(QWidget* form, const QString& key = {}, const QString& extra = {});
bool RestoreWindowPosEx(QWidget* form, const QString& key, QString& extra, bool askReset);
bool RestoreWindowPos(QWidget* form, const QString& key = {}, bool askReset = true);
// Places a dialog that is about to be shown, so that it opens where a worker
// expects it: where it stood (and at the size it had) when it was last
// hidden, in this run or an earlier one (kept in the registry under
// DialogPlaceKey), else centred on `over` (the main window; the screen when
// there is none). The same place each time, whatever the window manager
// added around it.
void PlaceDialog(QWidget* dialog, const QWidget* over);
// From now on every dialog of the program that has a name is placed so as
// it opens, however it is shown (the toolkit's own dialogs and pop-ups
// excepted, and those with the property kPlacesItself = true, which keep
// their place by their own key).
void PlaceEveryDialog(std::function<const QWidget*()> over);
inline constexpr char kPlacesItself[] = "placesItself";
// The registry key of a dialog's place: "Dialog " + its name.
QString DialogPlaceKey(const QWidget* dialog);
// Centres a window that was never shown on `over` (the screen when null).
void CentreWindowOn(QWidget* window, const QWidget* over);

// The rectangle enclosing every screen. Tests may fix it.
QRect DesktopRect();
void SetDesktopRectOverride(const std::optional<QRect>& rect);

// The placement a saved value gives, before it is applied to a window.
struct WindowPlacement {
    bool maximised = false;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool sizeApplied = false; // width and height apply (a sizeable window)
    QString extra;            // the caller's text after the fourth "/"
};
// Reads a saved value and keeps the window on the desktop: a window whose
// right edge would lie less than 100 pixels right of the desktop's left edge
// (or whose bottom less than 100 below its top), or whose left + 100 (top +
// 100) lies beyond the desktop's right (bottom) edge, goes to 0.
WindowPlacement PlaceWindow(const QString& value, const QRect& desktop, const QSize& currentSize,
                            bool sizeable);
// The registry key of a form's position ("Software\Tavmark\" + Key, Key "" =
// the program's base name).
QString WindowPosKey(const QString& key);

// The modifier keys held down now (Ctrl, Alt, ...). Tests may fix them.
Qt::KeyboardModifiers HeldModifiers();
void SetHeldModifiersOverride(const std::optional<Qt::KeyboardModifiers>& mods);

// ------------------------------------------------------- files and folders

// The path on disk for a stored path: "\" becomes "/", and each folder and file
// name is looked up without regard to case. Names that do not exist are kept
// as written, so a new file lands in the right (existing) folder. A name is
// taken as written, or found under another letter case only when that entry
// is no link.
QString ToDiskPath(const QString& path);
// The existing file or folder a stored path names, found without regard to
// case; "" when there is none.
QString FindFileNoCase(const QString& path);

// The whole file (Windows-1252); "" when it does not exist or cannot be
// read (a link another user planted at the name is not read through).
QString ReadFileText(const QString& fileName);
// Writes the text (Windows-1252); with Append added to an existing file,
// otherwise the file is replaced only once written completely. A failure
// shows "Fehler beim Speichern von " + file + CR LF + the reason.
bool WriteFileText(const QString& fileName, const QString& text, bool append = false);
// Reads one line from the stream's position (ended by CR LF, LF or a lone CR)
// and sets the position behind the line end; false at the end of the stream.
bool ReadStreamLine(QIODevice& stream, QString& line);

// Attributes of a file search, as the program's callers give them.
enum FileAttr : int {
    FileAttrReadOnly = 0x01,
    FileAttrHidden = 0x02,
    FileAttrSystem = 0x04,
    FileAttrFolder = 0x10,
    FileAttrArchive = 0x20,
    FileAttrAny = 0x3F,
};
// Adds the names matching Mask (wildcards "*" and "?", any case). Attr =
// FileAttrFolder gives folders only; other Attr give files, plus folders when
// it includes FileAttrFolder and hidden names when it includes
// FileAttrHidden. Without WithExt names lose their extension and a name
// already in List is skipped; with WithPath entries carry the mask's folder and
// subfolders are searched with the same file part of the mask.
void ListFiles(QStringList& list, const QString& mask, bool withExt, bool withPath, int attr);
using FileVisitor = std::function<void(const QString& fullName, const QFileInfo& info)>;
// Calls FileProc for every file matching Mask; with Recursive then FolderProc
// and the same search in every subfolder. Pending window messages are
// processed whenever more than 200 ms have passed.
void ForEachFile(const QString& mask, bool recursive, const FileVisitor& fileProc,
                 const FileVisitor& folderProc = {});
// The first match of Mask; an empty QFileInfo when there is none.
QFileInfo FindFileInfo(const QString& mask, int attr = FileAttrAny);
bool FolderExists(const QString& path);

// File name without folder and (last) extension: "a.b.c" gives "a.b".
QString FileNameNoExt(const QString& path);
// File name without folder ("\" and "/" alike): "C:\A\PLAN.WOP" gives "PLAN.WOP".
QString FileNameOnly(const QString& path);
// Removes an extension of up to three characters ("PLAN.WOP" -> "PLAN");
// "PLAN.HTML" and "C:\A.B\PLAN" stay as they are.
QString StripExtension(const QString& path);
// The file name with its last extension, of any length, replaced by the one
// given (or the one given added when there is none): "PLAN.HTML" with ".PDF"
// gives "PLAN.PDF", "C:\A.B\PLAN" gives "C:\A.B\PLAN.PDF".
QString WithExtension(const QString& fileName, const QString& extension);
// The n-th name of a file of that name in one folder, as a second file of a
// name is named beside the first: "auftrag 1.csv", "auftrag 1 (2).csv",
// "auftrag 1 (3).csv", ... (n 1 or less: the name itself).
QString NumberedFileName(const QString& name, int n);
// Joins the parts left to right. A leading ".\" (or "./") of a later part is
// removed; a separator is put between unless the result already ends with one
// or the part begins with one (an empty part gets a trailing separator). The
// separator put in is "\", or "/" when the text so far holds a "/" and no "\".
QString JoinPath(const QString& folder, const QString& name);
QString JoinPathParts(const QStringList& parts);
// False when the second character is ":" or the first is "\" or "/".
bool IsRelativePath(const QString& path);

// The program file's name without folder and extension, and its folder with a
// trailing "/".
QString ExeBaseName();
QString ExePath();

// Folders known by the Windows shell's identifiers; -1 is the user's roaming
// application-data folder. "" for an identifier without a counterpart here.
enum SpecialFolderId : int {
    FolderAppData = -1,
    FolderDesktop = 0x0000,
    FolderPersonal = 0x0005,
    FolderDesktopDirectory = 0x0010,
    FolderRoamingAppData = 0x001A,
    FolderLocalAppData = 0x001C,
    FolderCommonAppData = 0x0023,
    FolderProgramFiles = 0x0026,
};
QString SpecialFolder(int csidl);
// The user's temporary folder with a trailing "/".
QString TempFolder();
// The special folder joined with SubName ("" = ExeBaseName), created when
// missing; with FileName that name joined to it. "./" when the special folder
// is unknown. A folder that cannot be created throws std::runtime_error.
QString DataFolder(const QString& subName = {}, const QString& fileName = {}, int csidl = FolderAppData);
QString DataIniFileName(const QString& name = {}, int csidl = FolderAppData);

// The folder picker "Verzeichnis auswählen"; true and the path when one was
// chosen. Without a person to ask it returns false.
bool SelectFolder(QString& folder, const QString& root = {});

// Hands a mail to the desktop's mail program (xdg-email) with the attachments;
// with Fallback, when that fails, to MailFallbackProgram. 0 when handed over,
// else a non-zero code (2 = failure).
int SendMail(const QString& recipient, const QString& subject, const QString& body, bool fallback,
             bool restoreForeground, const QStringList& attachments);
// The fallback mail sender ("" = none); started with the arguments
// /TO=<recipient> /SUBJECT=<subject> /MESSAGE=<body> /NODELETEFILE <attachments...>,
// each one argument of its own.
void SetMailFallbackProgram(const QString& program);
