/*
 * Gathers the program's command-line switches, program and document starts, user name lookup,
 * registry values, window and dialog placement, and file handling that ignores letter case. Paths
 * written with either separator and any letter case pass through ToDiskPath, which finds the
 * spelling on disk; FindFileNoCase, the listings, reads, writes and starts all build on it.
 * Process-wide state lives in function-local statics: the command line, the user-name choices and
 * chosen name, a mail fallback program, and overrides of the desktop rectangle and held keys.
 * Window places are stored as "M|N left/top/width/height/extra" strings under a per-window key,
 * once in general and once per desktop size, and read back preferring the one for the current
 * size. PlaceEveryDialog does nothing until the application object exists.
 */
#include "foundation/LibFiles.h"

#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/FileHandle.h"
#include "foundation/LibDialogs.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDialog>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both separators count, so Windows-style and Unix-style paths are split alike everywhere in this
// file.
bool isSep(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// True only when the application object is a QGuiApplication or a subclass; a console
// QCoreApplication, or none at all, gives false, and then cursors, screens and key state are left
// alone.
bool haveGui()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Guarded so the callback handed to waits and file walks does nothing before the application
// object exists.
void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// When set, DesktopRect returns this rectangle instead of the union of the screens;
// SetDesktopRectOverride sets or clears it.
std::optional<QRect>& desktopOverride()
{
    static std::optional<QRect> r;
    return r;
}

// When set, HeldModifiers returns these keys instead of asking the toolkit;
// SetHeldModifiersOverride sets or clears it.
std::optional<Qt::KeyboardModifiers>& modifiersOverride()
{
    static std::optional<Qt::KeyboardModifiers> m;
    return m;
}

// The name picked in AskUserName; CurrentUserName puts it in place of each "?" of the configured
// name.
QString& chosenUserName()
{
    static QString name;
    return name;
}

// The names SetUserNameChoices stored, never holding kOther, since UserNameChoices appends that
// itself as the last entry.
QStringList& userNameChoices()
{
    static QStringList names;
    return names;
}

// The program SendMail starts when xdg-email could not be started and the caller allows a
// fallback; empty means there is none.
QString& mailFallback()
{
    static QString p;
    return p;
}

// The key under which CurrentUserName reads "UserName", first for the current user, then for the
// machine.
const QString kTavmarkKey = QStringLiteral("\\Software\\Tavmark");
// Always the last entry of UserNameChoices; choosing it in AskUserName asks for a typed name
// instead.
const QString kOther = QStringLiteral("(Sonstige)");

// Splits a mask into its folder (as written, "" for none) and its file part.
void splitMask(const QString& mask, QString& folder, QString& pattern)
{
    // Scans back to the last separator. Example: "C:\data\*.txt" gives folder "C:\data\" and
    // pattern "*.txt"; "*.txt" gives folder "" and the pattern unchanged; "data\" gives an empty
    // pattern.
    qsizetype i = mask.size() - 1;
    while (i >= 0 && !isSep(mask.at(i)))
        --i;
    folder = i >= 0 ? mask.left(i + 1) : QString();
    pattern = mask.mid(i + 1);
}

bool matchMask(const QString& name, const QString& pattern)
{
    // An empty pattern, "*" and "*.*" are taken as match-all without calling MatchWildcard, so a
    // name with no dot also passes "*.*".
    if (pattern.isEmpty() || pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
        return true;
    return MatchWildcard(name, pattern, true);
}

bool isHiddenName(const QString& name)
{
    // A leading dot marks a hidden entry; the listing functions skip such names unless
    // FileAttrHidden is asked for.
    return name.startsWith(QLatin1Char('.'));
}

// Entries of a folder on disk in name order (any case), without "." and "..".
QFileInfoList folderEntries(const QString& diskFolder)
{
    // An empty folder means the current one. Hidden and system entries are always read, so each
    // caller decides about hidden names itself.
    return QDir(diskFolder.isEmpty() ? QStringLiteral(".") : diskFolder)
        .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDir::Name | QDir::IgnoreCase);
}

// Result codes of a start that failed (2 no such file, 3 no such folder, 5 access
// denied, 31 nothing to open the document with), the numbers callers test;
// errno is set to match.
int failCode(int code)
{
    // Example: failCode(3) sets ENOTDIR and returns 3; any code not listed, such as 31, sets
    // ENOEXEC.
    switch (code) {
    case 2: errno = ENOENT; break;
    case 3: errno = ENOTDIR; break;
    case 5: errno = EACCES; break;
    default: errno = ENOEXEC; break;
    }
    return code;
}

// What resolveTarget found for a name, carrying what startTarget needs; until resolved it is
// Missing with code 2.
struct Target {
    enum Kind { Document, Url, Missing } kind = Missing;
    QString path;     // the document on disk, or the URL
    QString folder;   // the working folder on disk ("" = the current one)
    // Looked at only when kind is Missing: 2 when the file is not found, 3 when the working folder
    // is not.
    int code = 2;     // why it is missing
};

// The working folder `folder` names on disk; false where it is none.
bool workingFolder(const QString& folder, QString& disk)
{
    // Cleared first, so an empty folder leaves disk "" and counts as found, meaning the current
    // folder.
    disk.clear();
    if (folder.isEmpty())
        return true;
    // The folder is looked up without regard to case; a name that exists but is a file counts as
    // no folder.
    disk = FindFileNoCase(folder);
    return !disk.isEmpty() && QFileInfo(disk).isDir();
}

// A document or an address: a file found is a document, whatever its
// execute bit.
Target resolveTarget(const QString& fileName, const QString& folder)
{
    Target t;
    // A missing working folder wins over everything else: code 3 is returned even for an address
    // or a file that exists.
    if (!workingFolder(folder, t.folder)) {
        t.code = 3;
        return t;
    }
    // A scheme is a letter and at least one more letter, digit, '+', '.' or '-', then ':' and
    // either "//" or a character other than a separator. Static, so it is compiled once.
    static const QRegularExpression urlRe(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:(//|[^\\/])"));
    if (urlRe.match(fileName).hasMatch() && !(fileName.size() >= 2 && fileName.at(1) == QLatin1Char(':'))) {
        t.kind = Target::Url;
        t.path = fileName;
        return t;
    }
    QString candidate = fileName;
    // A relative name is looked for inside the resolved working folder; an absolute name, or no
    // folder, leaves it as given, relative to the current folder.
    if (IsRelativePath(fileName) && !t.folder.isEmpty())
        candidate = JoinPath(t.folder, fileName);
    const QString found = FindFileNoCase(candidate);
    if (found.isEmpty()) {
        t.code = 2;
        return t;
    }
    t.kind = Target::Document;
    // Made absolute so the opener, started in another working folder, still finds the file.
    t.path = QFileInfo(found).absoluteFilePath();
    return t;
}

// The program a name leads to: a file found without regard to case (a
// missing ".EXE" dropped), else a bare name on PATH; "" where none is.
QString programPath(const QString& name, const QString& folder)
{
    QString candidate = name;
    if (IsRelativePath(name) && !folder.isEmpty())
        candidate = JoinPath(folder, name);
    QStringList candidates{candidate};
    // Example: "Tool.EXE" is tried as written and then as "Tool", so a Windows name still finds a
    // program stored without the extension.
    if (candidate.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        candidates << candidate.chopped(4);
    for (const QString& c : candidates) {
        // Only regular files count; a folder bearing the program's name is passed over.
        if (const QString found = FindFileNoCase(c); !found.isEmpty() && QFileInfo(found).isFile())
            return QFileInfo(found).absoluteFilePath();
    }
    // A name with a folder part that was not found on disk is not looked for on PATH.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return {};
    // A program named without a folder: looked for on PATH, also without a
    // Windows ".EXE".
    QString exe = platform::findProgram(name);
    if (exe.isEmpty() && name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        exe = platform::findProgram(name.chopped(4));
    // Last try is the name in lower case, so "TOOL" can find "tool" on PATH.
    if (exe.isEmpty())
        exe = platform::findProgram(name.toLower());
    return exe;
}

// Opens a resolved document or address; 0 on success, else one of the
// result codes above.
int startTarget(const Target& t)
{
    switch (t.kind) {
    case Target::Missing: return failCode(t.code);
    case Target::Document:
    case Target::Url:
        // With no document opener on PATH, only a document, and only with a GUI, is handed to
        // platform::openDocument; an address, or a failed open, returns code 31.
        if (platform::findProgram(platform::documentOpener()).isEmpty()) {
            if (t.kind == Target::Document && haveGui()
                && platform::openDocument(t.path))
                return 0;
            return failCode(31);
        }
        // The opener gets the document path or address as its only argument and runs in the
        // resolved working folder.
        return platform::startProgram(platform::documentOpener(), {t.path}, t.folder) ? 0 : failCode(31);
    }
    // Reached only when kind holds a value outside the three listed.
    return failCode(31);
}

} // namespace

// ---------------------------------------------------------------- command line

namespace {
// The parameters every switch function searches; empty until SetCommandLineParams is called.
QStringList& commandLineParams()
{
    static QStringList params;
    return params;
}
} // namespace

QStringList CommandLineParams()
{
    return commandLineParams();
}

void SetCommandLineParams(const QStringList& params)
{
    commandLineParams() = params;
}

QString SwitchValue(const QString& name, const QString& def)
{
    // The first parameter starting with "name=" wins, compared ignoring case; no '/' is added.
    // Example: name "/User" and parameter "/user=ab?" give "ab?"; with no match def is returned.
    const QString prefix = name + QLatin1Char('=');
    for (const QString& p : CommandLineParams())
        if (p.startsWith(prefix, Qt::CaseInsensitive))
            return p.mid(prefix.size());
    return def;
}

bool HasSwitch(const QString& name)
{
    // The leading '/' is optional in name but required in the parameter, and the whole parameter
    // must equal it ignoring case: "Batch" and "/Batch" both match "/BATCH", while "/Batch=1" does
    // not.
    QString n = name;
    if (n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    const QString sw = QLatin1Char('/') + n;
    for (const QString& p : CommandLineParams())
        if (p.compare(sw, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ParamValue(const QString& name, const QString& def)
{
    // Works like SwitchValue but compares the prefix with case, so "mode=" does not match
    // "MODE=x".
    const QString prefix = name + QLatin1Char('=');
    for (const QString& p : CommandLineParams())
        if (p.startsWith(prefix, Qt::CaseSensitive))
            return p.mid(prefix.size());
    return def;
}

bool HasWholeParam(const QString& param)
{
    // The whole parameter must equal param exactly, case included.
    return CommandLineParams().contains(param, Qt::CaseSensitive);
}

// ------------------------------------------------------------------- programs

bool ExecuteFile(const QString& fileName, const QString& params, const QString& folder, bool showErrors)
{
    // The wait cursor is set only with a GUI and is taken away before any error notice shows.
    const bool cursor = haveGui();
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // 0 means the document or address was handed to an opener; other codes come from failCode,
    // which also set errno.
    const int code = startTarget(resolveTarget(fileName, folder));
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    if (code == 0)
        return true;
    if (showErrors) {
        // errno is kept across building the text so ShowLastError reports the start's own error.
        const int err = errno;
        const QString text = QStringLiteral("Error %1 bei ExecuteFile\r\n%2 %3\r\nDIR=%4")
                                 .arg(code)
                                 .arg(fileName, params, folder);
        errno = err;
        ShowLastError(text);
    }
    return false;
}

bool ExecuteAndWait(const QString& fileName, const QString& params, const QString& folder)
{
    // Resolved like ExecuteFile, so the same missing-file and missing-folder codes set errno here.
    const Target t = resolveTarget(fileName, folder);
    platform::WaitResult r;
    if (t.kind == Target::Missing) {
        failCode(t.code);
    } else {
        // The opener is started and waited for, with processEvents as the callback handed to the
        // wait.
        r = platform::startAndWait(platform::documentOpener(), {t.path}, t.folder, 50, processEvents);
        if (!r.started)
            failCode(31);
    }
    // Success only means the opener started; its exit code is not looked at.
    if (r.started)
        return true;
    // Unlike ExecuteFile, every failure here shows a notice; there is no flag to keep quiet.
    const int err = errno;
    const QString text = QStringLiteral("%1 %2\r\nDIR=%3").arg(fileName, params, folder);
    errno = err;
    ShowLastError(text);
    return false;
}

ProgramRun StartProgram(const namegate::Named& program, const QStringList& arguments, const QString& folder, bool wait)
{
    ProgramRun run;
    QString disk;
    // The working folder is resolved first; a missing one ends the call with a message before the
    // program is looked for.
    if (!workingFolder(folder, disk)) {
        run.error = QStringLiteral("Der Ordner %1 ist nicht da").arg(QDir::toNativeSeparators(folder));
        return run;
    }
    // An empty program gives an empty path, which the refusal check judges and which otherwise
    // ends as "not found".
    run.path = program.isEmpty() ? QString() : programPath(program.text(), disk);
    // Judged before anything is said of the program: a name another user
    // gave learns nothing of what stands there.
    if (run.refused = namegate::refusal(program, run.path, namegate::Use::Program); !run.refused.isEmpty())
        return run;
    // Only a program that was not refused is reported missing, with errno ENOENT.
    if (run.path.isEmpty()) {
        run.error = QStringLiteral("Das Programm %1 wurde nicht gefunden").arg(QDir::toNativeSeparators(program.text()));
        errno = ENOENT;
        return run;
    }
    // No folder: the current one, as this program runs in it.
    const QString& in = disk;
    // Exit code, crash flag and error text are filled only when waiting; a plain start fills
    // started and error only.
    if (wait) {
        const platform::WaitResult r = platform::startAndWait(run.path, arguments, in, 50, processEvents);
        run.started = r.started;
        run.exitCode = r.exitCode;
        run.crashed = r.crashed;
        run.error = r.error;
    } else {
        run.started = platform::startProgram(run.path, arguments, in, &run.error);
    }
    // Any failed start sets errno to EACCES, whatever the reason in run.error says.
    if (!run.started)
        errno = EACCES;
    return run;
}

void OpenInWordPad(const QString& fileName, bool wait)
{
    // Resolved once, so the file created below and the one opened are the same spelling on disk.
    const QString disk = ToDiskPath(fileName);
    // A missing file is made empty (a link found there is left as it is).
    if (int handle = -1; filehandle::openPlain(disk, filehandle::Open::Read, filehandle::Missing::Create, &handle) == 0)
        ::close(handle);
    // The file goes through ExecuteAndWait or ExecuteFile, so the document opener shows it; both
    // branches show a notice on failure.
    if (wait)
        ExecuteAndWait(disk);
    else
        ExecuteFile(disk, {}, {}, true);
}

// ----------------------------------------------------------------------- user

QString ComputerName()
{
    return platform::computerName();
}

void SetUserNameChoices(const QStringList& names)
{
    // kOther is removed from the stored list because UserNameChoices always adds it itself, so it
    // never appears twice.
    userNameChoices() = names;
    userNameChoices().removeAll(kOther);
}

QStringList UserNameChoices()
{
    // With no choices set, the login name is offered when known; kOther always closes the list, so
    // it has at least one entry.
    QStringList out = userNameChoices();
    if (out.isEmpty()) {
        const QString login = platform::loginName();
        if (!login.isEmpty())
            out << login;
    }
    out << kOther;
    return out;
}

QString ChosenUserName()
{
    return chosenUserName();
}

void SetChosenUserName(const QString& name)
{
    chosenUserName() = name;
}

QString AskUserName()
{
    const QString caption = QStringLiteral("Wer bist du?");
    // Without a person to ask, a few scripted answers are taken and then the
    // question is given up rather than asked for ever.
    for (int attempt = 0;; ++attempt) {
        const QStringList items = UserNameChoices();
        // -1 preselects no item; ChooseFromList gives -1 on Cancel, which ends as an empty name
        // below.
        const int i = ChooseFromList(-1, items, caption);
        QString name;
        // The last entry is kOther: a typed name then counts only with at least two characters
        // after trimming, e.g. " x " is refused.
        if (i == items.size() - 1) {
            const std::optional<QString> typed = platform::inputText(caption, QStringLiteral("Name"));
            if (typed && typed->trimmed().size() >= 2)
                name = typed->trimmed();
        } else if (i >= 0) {
            name = items.at(i);
        }
        // The name is also kept for CurrentUserName, so later calls in this run do not ask again.
        if (!name.isEmpty()) {
            chosenUserName() = name;
            return name;
        }
        // An empty answer brings a message and the question again; unattended, the third failed
        // attempt (attempt 2) returns "", while with a person present the loop goes on until a
        // name is given.
        platform::showMessage(QStringLiteral("Bitte Benutzernamen auswählen"));
        if (Unattended() && attempt >= 2)
            return {};
    }
}

QString CurrentUserName(bool askIfNeeded, bool useSwitch)
{
    QString name;
    // Sources in order: the /User switch when useSwitch is set, the current user's registry, the
    // machine's registry, then the computer name.
    if (useSwitch)
        name = SwitchValue(QStringLiteral("/User"));
    if (name.isEmpty())
        name = RegReadString(RegRoot::CurrentUser, kTavmarkKey, QStringLiteral("UserName"));
    if (name.isEmpty())
        name = RegReadString(RegRoot::LocalMachine, kTavmarkKey, QStringLiteral("UserName"));
    if (name.isEmpty())
        name = ComputerName();
    // Each "?" in the name stands for the chosen user name: "PC-?" with chosen "ab" becomes
    // "PC-ab".
    if (name.contains(QLatin1Char('?'))) {
        // A batch run asks nobody: the "?" stays as it is.
        if (chosenUserName().isEmpty() && askIfNeeded && !Program().BatchRunning)
            AskUserName();
        // When no name was chosen, the "?" stays in the returned name.
        if (!chosenUserName().isEmpty())
            name.replace(QLatin1Char('?'), chosenUserName());
    }
    return name;
}

// ------------------------------------------------------------------- registry

QString RegReadString(RegRoot root, const QString& key, const QString& valueName)
{
    const QVariant v = platform::registryRead(root, key, valueName);
    // A missing value gives an empty string, the same as a stored empty one.
    return v.isValid() ? v.toString() : QString();
}

void RegWriteValue(RegRoot root, const QString& key, const QString& valueName, const QVariant& value)
{
    QVariant stored;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer type is written as a 64-bit integer, e.g. a short 5 is stored as qlonglong
        // 5.
        stored = value.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        stored = value.toDouble();
        break;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        // A date or time is written as a QDateTime when it converts to a valid one; otherwise it
        // is written as given.
        stored = value.toDateTime().isValid() ? value.toDateTime() : value;
        break;
    case QMetaType::Bool:
        stored = value.toBool();
        break;
    case QMetaType::QString:
        stored = value.toString();
        break;
    // Any other type, such as a list or byte array, writes nothing and shows no message.
    default:
        return;
    }
    QString error;
    // A failed write is reported with the platform's error text; the caller is not told.
    if (!platform::registryWrite(root, key, valueName, stored, &error))
        platform::showMessage(QStringLiteral("Registry Error: ") + error);
}

// ----------------------------------------------------------- window positions

QRect DesktopRect()
{
    // The override wins; otherwise the union of every screen's geometry, and with no GUI or no
    // screens, 1024 by 768 at the origin.
    if (desktopOverride())
        return *desktopOverride();
    QRect r;
    if (haveGui())
        for (QScreen* s : QGuiApplication::screens())
            r = r.united(s->geometry());
    return r.isEmpty() ? QRect(0, 0, 1024, 768) : r;
}

void SetDesktopRectOverride(const std::optional<QRect>& rect)
{
    desktopOverride() = rect;
}

Qt::KeyboardModifiers HeldModifiers()
{
    if (modifiersOverride())
        return *modifiersOverride();
    // Without a GUI no key counts as held, so the reset question in RestoreWindowPosEx never
    // appears.
    return haveGui() ? QGuiApplication::queryKeyboardModifiers() : Qt::NoModifier;
}

void SetHeldModifiersOverride(const std::optional<Qt::KeyboardModifiers>& mods)
{
    modifiersOverride() = mods;
}

QString WindowPosKey(const QString& key)
{
    // An empty key takes the program's base name: for a program "/opt/x/tool" it gives
    // "Software\Tavmark\tool".
    return QStringLiteral("Software\\Tavmark\\") + (key.isEmpty() ? ExeBaseName() : key);
}

namespace {
QString sizedValueName(const QRect& desktop)
{
    // Example: a 1920 by 1080 desktop gives "WindowPos1920x1080", so a place saved on one screen
    // layout is kept apart from another's.
    return QStringLiteral("WindowPos%1x%2").arg(desktop.width()).arg(desktop.height());
}
} // namespace

WindowPlacement PlaceWindow(const QString& value, const QRect& desktop, const QSize& currentSize, bool sizeable)
{
    WindowPlacement p;
    QString s = value;
    // A leading 'M' or 'N' is taken off before the numbers are read; only 'M' marks the window
    // maximised.
    if (s.startsWith(QLatin1Char('M')) || s.startsWith(QLatin1Char('N'))) {
        p.maximised = s.at(0) == QLatin1Char('M');
        s.remove(0, 1);
    }
    // FetchInt reads the four numbers from s in order, defaulting to 0; what is left of s becomes
    // extra.
    p.left = FetchInt(s, QLatin1Char('/'), 0);
    p.top = FetchInt(s, QLatin1Char('/'), 0);
    const int w = FetchInt(s, QLatin1Char('/'), 0);
    const int h = FetchInt(s, QLatin1Char('/'), 0);
    // A window of fixed size keeps its current size; the stored width and height apply only when
    // it is sizeable.
    p.sizeApplied = sizeable;
    p.width = sizeable ? w : currentSize.width();
    p.height = sizeable ? h : currentSize.height();
    p.extra = s;
    // A window must keep 100 pixels on the desktop, or that coordinate becomes 0. Example: desktop
    // 1920 wide at 0; left -900 with width 800 ends at -100, below 100, so left becomes 0; left
    // 1850 plus 100 exceeds 1920, so again 0.
    if (p.left + p.width < desktop.left() + 100)
        p.left = 0;
    if (p.top + p.height < desktop.top() + 100)
        p.top = 0;
    if (p.left + 100 > desktop.left() + desktop.width())
        p.left = 0;
    if (p.top + 100 > desktop.top() + desktop.height())
        p.top = 0;
    return p;
}

namespace {
// Writes a window's place and size, as the place "WindowPos" (and the one
// of this size of desktop) of `key` holds it.
void writeWindowPos(const QString& key, bool max, const QRect& g, const QString& extra)
{
    // Example: maximised, at (10, 20), 800 by 600, extra "" gives "M10/20/800/600/".
    const QString value = QStringLiteral("%1%2/%3/%4/%5/%6")
                              .arg(max ? QLatin1Char('M') : QLatin1Char('N'))
                              .arg(g.x())
                              .arg(g.y())
                              .arg(g.width())
                              .arg(g.height())
                              .arg(extra);
    const QString k = WindowPosKey(key);
    // Written twice: once as the general place and once under the name for the current desktop
    // size.
    RegWriteValue(RegRoot::CurrentUser, k, QStringLiteral("WindowPos"), value);
    RegWriteValue(RegRoot::CurrentUser, k, sizedValueName(DesktopRect()), value);
}

// The place stored for `key`: the one of this size of desktop, else the last.
QString storedWindowPos(const QString& key, const QRect& desktop)
{
    const QString k = WindowPosKey(key);
    // The place for this desktop size is preferred; the general one is used when that is missing.
    const QString value = RegReadString(RegRoot::CurrentUser, k, sizedValueName(desktop));
    return value.isEmpty() ? RegReadString(RegRoot::CurrentUser, k, QStringLiteral("WindowPos")) : value;
}
} // namespace

void SaveWindowPos(QWidget* form, const QString& key, const QString& extra)
{
    if (!form)
        return;
    // For a maximised window its normal geometry, the place it returns to, is saved when valid, so
    // restoring later brings back the former size.
    const bool max = form->isMaximized();
    writeWindowPos(key, max,
                   max && form->normalGeometry().isValid() ? form->normalGeometry() : QRect(form->pos(), form->size()),
                   extra);
}

bool RestoreWindowPosEx(QWidget* form, const QString& key, QString& extra, bool askReset)
{
    if (!form)
        return false;
    // The same name goes into the reset question; WindowPosKey would map an empty key to the
    // program's name too.
    const QString name = key.isEmpty() ? ExeBaseName() : key;
    const QRect desktop = DesktopRect();
    const QString value = storedWindowPos(name, desktop);
    if (value.isEmpty())
        return false;
    // Holding Ctrl offers a reset; answer 1, the first caption, returns false and leaves the
    // window where it is, while the stored values stay until the next save.
    if (askReset && (HeldModifiers() & Qt::ControlModifier)) {
        const int answer =
            MessageDlgCaptions(QStringLiteral("Soll die Fenster-Position für %1 zurückgesetzt werden?").arg(name),
                               DlgType::Question, {QStringLiteral("Rücksetzen"), QStringLiteral("Nicht ändern")});
        if (answer == 1)
            return false;
    }
    // Sizeable means the minimum and maximum sizes differ; only then is a stored size used.
    const bool sizeable = form->minimumSize() != form->maximumSize();
    const WindowPlacement p = PlaceWindow(value, desktop, form->size(), sizeable);
    // A stored width or height of 0 or less is ignored and the current size kept.
    if (p.sizeApplied && p.width > 0 && p.height > 0)
        form->resize(p.width, p.height);
    form->move(p.left, p.top);
    extra = p.extra;
    // Maximising comes last, after the normal place and size are set.
    if (p.maximised)
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
    return true;
}

namespace {

// A dialog's place is kept as the place of its inside, not of its frame:
// the toolkit knows the frame of a window only once it was shown, and a
// window made earlier would take a frame's place for its inside and open the
// title bar's height lower each time.
void saveDialogPlace(QWidget* dialog)
{
    // geometry() is the inside of the dialog, matching what restoreDialogPlace sets back.
    writeWindowPos(DialogPlaceKey(dialog), false, dialog->geometry(), QString());
}

bool restoreDialogPlace(QWidget* dialog)
{
    const QRect desktop = DesktopRect();
    const QString value = storedWindowPos(DialogPlaceKey(dialog), desktop);
    if (value.isEmpty())
        return false;
    const bool sizeable = dialog->minimumSize() != dialog->maximumSize();
    const WindowPlacement p = PlaceWindow(value, desktop, dialog->size(), sizeable);
    // The stored size is used only for a sizeable dialog with both sides above 0; otherwise the
    // current size is kept.
    const QSize size = p.sizeApplied && p.width > 0 && p.height > 0 ? QSize(p.width, p.height) : dialog->size();
    dialog->setGeometry(QRect(QPoint(p.left, p.top), size));
    return true;
}

// Writes a dialog's place (and size) to the registry each time it is
// hidden, under its own key: the next opening, in this run or the next,
// finds it there.
class PlaceKeeper : public QObject {
public:
    // A child of the dialog, so it goes with it; the object name lets placeNow find it and install
    // no second one.
    explicit PlaceKeeper(QWidget* dialog) : QObject(dialog)
    {
        setObjectName(QStringLiteral("PlaceKeeper"));
        dialog->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only hide events of its own dialog count, and only once its native window was created,
        // so a dialog never shown saves nothing.
        if (event->type() == QEvent::Hide && watched == parent()) {
            auto* dialog = static_cast<QWidget*>(watched);
            if (dialog->testAttribute(Qt::WA_WState_Created))
                saveDialogPlace(dialog);
        }
        // Returns false, so the hide goes on as usual.
        return false;
    }
};

void placeNow(QWidget* dialog, const QWidget* over)
{
    if (!dialog->findChild<QObject*>(QStringLiteral("PlaceKeeper"), Qt::FindDirectChildrenOnly))
        new PlaceKeeper(dialog);
    // The stored place wins; a dialog with none is centred over `over`.
    if (!restoreDialogPlace(dialog))
        CentreWindowOn(dialog, over);
}

// Every dialog of the program with a name of its own, shown in any way
// (shown, run modally, by its own code or a runner), is placed as it opens;
// the dialogs of the toolkit (messages, file, colour, font and print
// dialogs, inputs, progress) and pop-ups place themselves.
bool placedAsItOpens(QObject* o)
{
    auto* d = qobject_cast<QDialog*>(o);
    // Only a named top-level QDialog qualifies; names starting with "qt_" belong to the toolkit's
    // own objects.
    if (!d || !d->isWindow() || d->objectName().isEmpty() || d->objectName().startsWith(QLatin1String("qt_")))
        return false;
    // Pop-ups, tool tips and dialogs whose kPlacesItself property is true are left where they put
    // themselves.
    if (d->windowType() == Qt::Popup || d->windowType() == Qt::ToolTip || d->property(kPlacesItself).toBool())
        return false;
    // inherits() checks by class name, so subclasses of these toolkit dialogs are passed over too.
    for (const char* kind : {"QMessageBox", "QFileDialog", "QInputDialog", "QProgressDialog", "QColorDialog",
                             "QFontDialog", "QAbstractPrintDialog", "QPageSetupDialog", "QErrorMessage"})
        if (d->inherits(kind))
            return false;
    return true;
}

class DialogPlacer : public QObject {
public:
    // `over` is called at each show, so the window to centre over may change during a run.
    explicit DialogPlacer(std::function<const QWidget*()> over) : over_(std::move(over)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The show event comes before the window is put on the screen.
        if (event->type() == QEvent::Show && !event->spontaneous() && placedAsItOpens(watched))
            placeNow(static_cast<QWidget*>(watched), over_ ? over_() : nullptr);
        return false;
    }

private:
    std::function<const QWidget*()> over_;
};

} // namespace

QString DialogPlaceKey(const QWidget* dialog)
{
    // Two dialogs with the same object name share one stored place; a null dialog gives "".
    return dialog ? QStringLiteral("Dialog ") + dialog->objectName() : QString();
}

void CentreWindowOn(QWidget* window, const QWidget* over)
{
    if (!window)
        return;
    // The size it will show with: a window never shown takes its layout's,
    // and none is smaller than its layout needs.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QSize size = window->size().expandedTo(window->minimumSizeHint());
    QRect area;
    // A visible `over` is centred on by its frame; otherwise the available area of its screen, or
    // of the primary screen, is used.
    if (over && over->isVisible())
        area = over->frameGeometry();
    else if (QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // With no screen found the window is not moved.
    if (!area.isValid())
        return;
    // Example: area (0, 0, 1920 by 1040) has centre (959, 519); a 400 by 300 window goes to (759,
    // 369).
    QPoint place = area.center() - QPoint(size.width() / 2, size.height() / 2);
    // Never above or left of the screen it opens on.
    if (QScreen* screen = QGuiApplication::screenAt(area.center())) {
        const QRect avail = screen->availableGeometry();
        // Clamped into the available area where it fits; a window larger than the area is pinned
        // to the area's top-left.
        place.setX(std::max(avail.left(), std::min(place.x(), avail.right() - size.width())));
        place.setY(std::max(avail.top(), std::min(place.y(), avail.bottom() - size.height())));
    }
    window->move(place);
}

void PlaceDialog(QWidget* dialog, const QWidget* over)
{
    // A dialog already showing is not moved.
    if (!dialog || dialog->isVisible())
        return;
    placeNow(dialog, over);
}

void PlaceEveryDialog(std::function<const QWidget*()> over)
{
    // One placer at a time: a second call removes the old one and its `over` before installing the
    // new one.
    static QPointer<DialogPlacer> placer;
    if (!qApp)
        return;
    if (placer) {
        qApp->removeEventFilter(placer);
        delete placer;
    }
    placer = new DialogPlacer(std::move(over));
    // Parented to the application, so it is deleted with it and the QPointer then reads null.
    placer->setParent(qApp);
    qApp->installEventFilter(placer);
}

bool RestoreWindowPos(QWidget* form, const QString& key, bool askReset)
{
    // The extra text stored with the place is read and dropped.
    QString extra;
    return RestoreWindowPosEx(form, key, extra, askReset);
}

// ------------------------------------------------------- files and folders

QString ToDiskPath(const QString& path)
{
    // Each part of the path is kept when that exact spelling exists, else its folder is searched
    // ignoring case; once a part is found nowhere, the rest stays as written. Example:
    // "\tmp\Foo\bar.TXT" with /tmp/foo/bar.txt on disk gives "/tmp/foo/bar.txt", while
    // "/tmp/New/x" with no "new" in /tmp stays "/tmp/New/x".
    if (path.isEmpty())
        return path;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = p.startsWith(QLatin1Char('/'));
    // split drops a trailing separator, so it is remembered here and put back at the end; the root
    // "/" alone is left alone.
    const bool trailing = p.endsWith(QLatin1Char('/')) && p.size() > 1;
    // Empty parts vanish, so "a//b" becomes "a/b".
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString out = absolute ? QStringLiteral("/") : QString();
    // probe is the real path used for lookups; a relative path is probed from the current folder
    // while out stays relative.
    QString probe = absolute ? QStringLiteral("/") : QDir::currentPath() + QLatin1Char('/');
    bool lookup = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString c = parts.at(i);
        // "." and ".." are kept as written and not looked up; probe still carries them for the
        // next lookups.
        if (lookup && c != QLatin1String(".") && c != QLatin1String("..")) {
            if (!QFileInfo::exists(probe + c)) {
                // The folder is read unsorted (a folder of thousands of
                // files is read once per new file); of several spellings
                // the first in the order of character codes is taken. A
                // link is never taken for another spelling: in a folder
                // other users write into, a link planted under another
                // letter case would lead a write (or a folder of the path)
                // elsewhere.
                QString match;
                QDirIterator names(probe, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
                while (names.hasNext()) {
                    names.next();
                    const QString n = names.fileName();
                    if (n.compare(c, Qt::CaseInsensitive) == 0 && (match.isEmpty() || n < match) &&
                        !names.fileInfo().isSymLink())
                        match = n;
                }
                // A part not found ends the lookup for every later part.
                if (match.isEmpty())
                    lookup = false;
                else
                    c = match;
            }
        }
        out += c;
        probe += c;
        if (i + 1 < parts.size()) {
            out += QLatin1Char('/');
            probe += QLatin1Char('/');
        }
    }
    if (trailing && !out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    return out;
}

QString FindFileNoCase(const QString& path)
{
    // "" for an empty path or for nothing existing under the resolved spelling.
    if (path.isEmpty())
        return {};
    const QString disk = ToDiskPath(path);
    return QFileInfo::exists(disk) ? disk : QString();
}

QString ReadFileText(const QString& fileName)
{
    const QString disk = FindFileNoCase(fileName);
    // A missing file gives "", the same as an empty one.
    if (disk.isEmpty())
        return {};
    QString text;
    codepage::readAnsiFile(disk, &text);
    return text;
}

bool WriteFileText(const QString& fileName, const QString& text, bool append)
{
    const QString disk = ToDiskPath(fileName);
    QString error;
    struct stat st {};
    // Appending is done only when something exists at the name, lstat counting a link itself; a
    // new file, or any write that is not an append, goes through atomicfile as a whole.
    if (append && ::lstat(QFile::encodeName(disk).constData(), &st) == 0) {
        // Appending cannot cost what the file held before. The name itself
        // is appended to: a link found there is refused, not followed.
        int handle = -1;
        // Missing::Fail, so the file must already be there to be appended to.
        int code = filehandle::openPlain(disk, filehandle::Open::Append, filehandle::Missing::Fail, &handle);
        if (code == 0) {
            // The text is converted to the ANSI codepage before writing.
            code = filehandle::writeAll(handle, codepage::toAnsi(text));
            ::close(handle);
        }
        if (code != 0)
            error = filehandle::openReason(code, disk);
    } else if (const atomicfile::WriteResult written = atomicfile::writeText(disk, text); !written) {
        error = written.reason;
    }
    if (error.isEmpty())
        return true;
    // Any error shows a notice naming the file as the caller wrote it, and returns false.
    platform::showMessage(QStringLiteral("Fehler beim Speichern von %1\r\n%2").arg(fileName, error));
    return false;
}

bool ReadStreamLine(QIODevice& stream, QString& line)
{
    // A line ends at LF, CR or CR LF, which is taken from the stream but not kept: "a\r\nb" gives
    // "a", then "b". At the end of the stream false is returned; a last line without an ending is
    // returned with true.
    line.clear();
    if (stream.atEnd())
        return false;
    QByteArray bytes;
    char c = 0;
    while (stream.getChar(&c)) {
        if (c == '\n')
            break;
        if (c == '\r') {
            char next = 0;
            if (stream.peek(&next, 1) == 1 && next == '\n')
                stream.getChar(&next);
            break;
        }
        bytes += c;
    }
    line = codepage::fromAnsi(bytes);
    return true;
}

void ListFiles(QStringList& list, const QString& mask, bool withExt, bool withPath, int attr)
{
    QString folder, pattern;
    splitMask(mask, folder, pattern);
    // A mask with no folder lists the current folder; a named folder missing on disk adds nothing.
    const QString disk = folder.isEmpty() ? QStringLiteral(".") : FindFileNoCase(folder);
    if (disk.isEmpty())
        return;
    const QFileInfoList entries = folderEntries(disk);
    for (const QFileInfo& e : entries) {
        const QString fileName = e.fileName();
        if (!matchMask(fileName, pattern))
            continue;
        const bool dir = e.isDir();
        // attr equal to FileAttrFolder alone lists folders only; folders appear only when its bit
        // is set.
        if (attr == FileAttrFolder && !dir)
            continue;
        if (dir && !(attr & FileAttrFolder))
            continue;
        if (isHiddenName(fileName) && !(attr & FileAttrHidden))
            continue;
        const QString name = withExt ? fileName : FileNameNoExt(fileName);
        // Without extensions, names already in the list ignoring case are skipped, so "a.txt" and
        // "A.doc" add one "a"; this also checks entries the caller put in before.
        if (!withExt && list.contains(name, Qt::CaseInsensitive))
            continue;
        // With withPath the folder is prefixed as written in the mask, not in its spelling on
        // disk.
        list << (withPath ? folder + name : name);
    }
    if (!withPath)
        return;
    // Only with withPath does the listing recurse: every subfolder, hidden ones only with
    // FileAttrHidden, is listed with the same pattern whether or not its name matches.
    for (const QFileInfo& e : entries) {
        if (!e.isDir() || (isHiddenName(e.fileName()) && !(attr & FileAttrHidden)))
            continue;
        // The mask's separator style is kept; a mask without backslashes, or with no folder, joins
        // with '/'.
        const QChar sep = folder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
        ListFiles(list, folder + e.fileName() + sep + pattern, withExt, withPath, attr);
    }
}

namespace {
void forEachFileIn(const QString& diskFolder, const QString& pattern, bool recursive,
                   const FileVisitor& fileProc, const FileVisitor& folderProc, QElapsedTimer& clock)
{
    // Files of a folder are visited first in name order, then each subfolder depth-first,
    // folderProc before its contents.
    const QFileInfoList entries = folderEntries(diskFolder);
    // An empty folder gives an empty prefix, so the paths passed on stay relative to the current
    // folder.
    const QString prefix = diskFolder.isEmpty() || diskFolder.endsWith(QLatin1Char('/'))
                               ? diskFolder
                               : diskFolder + QLatin1Char('/');
    if (fileProc)
        for (const QFileInfo& e : entries) {
            if (e.isDir() || !matchMask(e.fileName(), pattern))
                continue;
            fileProc(prefix + e.fileName(), e);
            // One clock across all folders: events are handled after any file visit once 200 ms
            // passed since the last time.
            if (clock.elapsed() > 200) {
                processEvents();
                clock.restart();
            }
        }
    if (!recursive)
        return;
    for (const QFileInfo& e : entries) {
        if (!e.isDir())
            continue;
        const QString sub = prefix + e.fileName();
        // folderProc gets every subfolder, whatever the pattern, and only when recursing.
        if (folderProc)
            folderProc(sub, e);
        forEachFileIn(sub, pattern, recursive, fileProc, folderProc, clock);
    }
}
} // namespace

void ForEachFile(const QString& mask, bool recursive, const FileVisitor& fileProc, const FileVisitor& folderProc)
{
    QString folder, pattern;
    splitMask(mask, folder, pattern);
    // With no folder in the mask, "" is passed and folderEntries reads the current folder.
    QString disk = folder.isEmpty() ? QString() : FindFileNoCase(folder);
    // A named folder missing on disk visits nothing.
    if (!folder.isEmpty() && disk.isEmpty())
        return;
    QElapsedTimer clock;
    clock.start();
    forEachFileIn(disk, pattern, recursive, fileProc, folderProc, clock);
}

QFileInfo FindFileInfo(const QString& mask, int attr)
{
    QString folder, pattern;
    splitMask(mask, folder, pattern);
    const QString disk = folder.isEmpty() ? QStringLiteral(".") : FindFileNoCase(folder);
    if (disk.isEmpty())
        return {};
    // The first match in name order ignoring case wins; none gives an empty QFileInfo.
    for (const QFileInfo& e : folderEntries(disk)) {
        if (!matchMask(e.fileName(), pattern))
            continue;
        if (e.isDir() && !(attr & FileAttrFolder))
            continue;
        if (attr == FileAttrFolder && !e.isDir())
            continue;
        if (isHiddenName(e.fileName()) && !(attr & FileAttrHidden))
            continue;
        return e;
    }
    return {};
}

bool FolderExists(const QString& path)
{
    const QString disk = FindFileNoCase(path);
    return !disk.isEmpty() && QFileInfo(disk).isDir();
}

QString FileNameNoExt(const QString& path)
{
    // Example: "C:\a.b\c.tar.gz" gives "c.tar", "a.b\c" gives "c", and ".profile" gives "".
    qsizetype i = path.size() - 1;
    while (i >= 0 && !isSep(path.at(i)))
        --i;
    const QString name = path.mid(i + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString StripExtension(const QString& path)
{
    const qsizetype n = path.size();
    // Only a dot among the last four characters, after the last separator, counts: "x.txt" gives
    // "x", while "x.html" stays as it is.
    for (qsizetype i = n - 1; i >= 0 && i >= n - 4; --i) {
        if (isSep(path.at(i)))
            break;
        if (path.at(i) == QLatin1Char('.'))
            return path.left(i);
    }
    return path;
}

QString FileNameOnly(const QString& path)
{
    // Whichever separator comes last splits off the name; with none the whole path is returned.
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

QString WithExtension(const QString& fileName, const QString& extension)
{
    const int slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    // The extension is added as given, its dot included; a dot counts only after the last
    // separator: "c.doc" with ".txt" gives "c.txt", "a.b/c" gives "a.b/c.txt".
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return fileName.left(dot) + extension;
    return fileName + extension;
}

QString NumberedFileName(const QString& name, int n)
{
    // n of 1 or less keeps the name; "report.txt" with 3 gives "report (3).txt", and ".rc", whose
    // dot is first, gives ".rc (3)".
    if (n <= 1)
        return name;
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    return QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
}

QString JoinPathParts(const QStringList& parts)
{
    QString r;
    for (const QString& part : parts) {
        QString p = part;
        if (!r.isEmpty()) {
            // A "./" or ".\" starting a later part is dropped, so "a" and "./b" join to "a/b".
            if (p.startsWith(QLatin1String(".\\")) || p.startsWith(QLatin1String("./")))
                p.remove(0, 2);
            const bool endsWithSep = isSep(r.back());
            const bool beginsWithSep = !p.isEmpty() && isSep(p.front());
            if (!endsWithSep && !beginsWithSep) {
                // A backslash joins when the path so far holds one or starts with a drive letter,
                // else '/': "C:" and "x" give "C:\x", "/tmp" and "x" give "/tmp/x", and "a" with
                // "" gives "a/".
                const bool windows = r.contains(QLatin1Char('\\'))
                                     || (r.size() >= 2 && r.at(1) == QLatin1Char(':'));
                r += windows ? QLatin1Char('\\') : QLatin1Char('/');
            }
        }
        r += p;
    }
    return r;
}

QString JoinPath(const QString& folder, const QString& name)
{
    return JoinPathParts({folder, name});
}

bool IsRelativePath(const QString& path)
{
    // A drive letter or a leading separator makes a path absolute; an empty path counts as
    // relative.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return false;
    return path.isEmpty() || !isSep(path.at(0));
}

QString ExeBaseName()
{
    // "" when there is no application object yet.
    return QCoreApplication::instance() ? FileNameNoExt(QCoreApplication::applicationFilePath()) : QString();
}

QString ExePath()
{
    // Ends with '/', so a file name can be appended directly; "" without an application object.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() + QLatin1Char('/') : QString();
}

QString SpecialFolder(int csidl)
{
    // All three application-data ids map to one location; an unknown id gives "".
    switch (csidl) {
    case FolderAppData:
    case FolderRoamingAppData:
    case FolderLocalAppData:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case FolderPersonal:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case FolderDesktop:
    case FolderDesktopDirectory:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    default:
        return {};
    }
}

QString TempFolder()
{
    // Ends with '/', like ExePath.
    return QDir::tempPath() + QLatin1Char('/');
}

QString DataFolder(const QString& subName, const QString& fileName, int csidl)
{
    const QString base = SpecialFolder(csidl);
    // With no base folder nothing is created: the result lies in the current folder, "./" or "./"
    // joined with fileName.
    if (base.isEmpty())
        return fileName.isEmpty() ? QStringLiteral("./") : JoinPath(QStringLiteral("./"), fileName);
    // The subfolder is named after subName, else the program, and is made with all its parents;
    // failing that, a runtime_error is thrown.
    const QString folder = JoinPath(base, subName.isEmpty() ? ExeBaseName() : subName);
    if (!QDir().mkpath(ToDiskPath(folder)))
        throw std::runtime_error(
            QStringLiteral("Verzeichnis kann nicht angelegt werden: %1").arg(folder).toStdString());
    return fileName.isEmpty() ? folder : JoinPath(folder, fileName);
}

QString DataIniFileName(const QString& name, int csidl)
{
    const QString n = name.isEmpty() ? ExeBaseName() : name;
    // Example: name "tool" gives "tool.INI" inside the data folder "tool", which is created if
    // needed.
    return JoinPath(DataFolder(n, {}, csidl), n + QStringLiteral(".INI"));
}

bool SelectFolder(QString& folder, const QString& root)
{
    // The dialog starts at folder, or the current folder when empty; when that is no folder and
    // root is set, it starts at root.
    QString start = folder.isEmpty() ? QDir::currentPath() : ToDiskPath(folder);
    if (!QFileInfo(start).isDir() && !root.isEmpty())
        start = ToDiskPath(root);
    const std::optional<QString> chosen = platform::chooseFolder(QStringLiteral("Verzeichnis auswählen"), start);
    if (!chosen)
        return false;
    // Cancel leaves folder unchanged and returns false.
    folder = *chosen;
    return true;
}

void SetMailFallbackProgram(const QString& program)
{
    mailFallback() = program;
}

int SendMail(const QString& recipient, const QString& subject, const QString& body, bool fallback,
             bool restoreForeground, const QStringList& attachments)
{
    // The active window is remembered through QPointer, so if it is deleted meanwhile it is simply
    // not reactivated.
    QPointer<QWidget> foreground = haveGui() ? QApplication::activeWindow() : nullptr;
    // 2 stays the result until a start succeeds.
    int result = 2;
    QStringList args;
    if (!subject.isEmpty())
        args << QStringLiteral("--subject") << subject;
    if (!body.isEmpty())
        args << QStringLiteral("--body") << body;
    // Attachments go to xdg-email as absolute disk paths; the recipient comes last.
    for (const QString& a : attachments)
        args << QStringLiteral("--attach") << QFileInfo(ToDiskPath(a)).absoluteFilePath();
    if (!recipient.isEmpty())
        args << recipient;
    // Success only means xdg-email started, not that a mail was sent.
    if (platform::startProgram(QStringLiteral("xdg-email"), args))
        result = 0;
    // The fallback program gets "/TO=", "/SUBJECT=", "/MESSAGE=" and "/NODELETEFILE", then each
    // attachment's disk path as given, not made absolute.
    if (result != 0 && fallback && !mailFallback().isEmpty()) {
        QStringList fb{QStringLiteral("/TO=") + recipient, QStringLiteral("/SUBJECT=") + subject,
                       QStringLiteral("/MESSAGE=") + body, QStringLiteral("/NODELETEFILE")};
        for (const QString& a : attachments)
            fb << ToDiskPath(a);
        if (platform::startProgram(mailFallback(), fb)) {
            result = 0;
        } else {
            errno = ENOENT;
            ShowLastError(QStringLiteral("Error 2 bei ExecuteFile\r\n%1 %2\r\nDIR=").arg(mailFallback(), fb.join(QLatin1Char(' '))));
        }
    }
    // The general notice shows only when no fallback was allowed; with one allowed but none set, a
    // failure shows nothing.
    if (result != 0 && !fallback)
        platform::showNotice(QStringLiteral("Fehler beim Senden der e-Mail"), platform::Icon::Error,
                             QStringLiteral("Error %1").arg(result));
    // The window active before is brought back to the front only when asked and when it still
    // exists.
    if (restoreForeground && foreground)
        foreground->activateWindow();
    return result;
}
