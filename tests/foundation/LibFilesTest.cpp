/*
 * Tests the path, text-file, search, registry, user-name, window-position and program-start
 * helpers. RegistryHome points the registry at a temporary folder and clears the command line and
 * chosen user name. Its destructor also resets the desktop, modifier and batch overrides, so tests
 * that change these globals leave nothing behind. Dialogs go through the scripted seam: tests
 * queue answers and then check the recorded requests, often that none were made. Temporary folders
 * hold the files that the path, text and search helpers work on.
 */
#include "foundation/CommandLine.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace testsupport;
using platform::Button;

namespace {

using SeamGuard = testsupport::ScriptedSeam;

// A registry of its own in a temporary folder, and a clean command line.
struct RegistryHome {
    TempHome home;
    RegistryHome()
    {
        // The user and machine roots get separate folders, so a test can show that values written
        // to one are not read from the other.
        platform::setRegistryFolder(home.file("user"), home.file("machine"));
        SetProgramCommandLine(CommandLine());
        SetChosenUserName({});
    }
    ~RegistryHome()
    {
        platform::setRegistryFolder({});
        SetProgramCommandLine(CommandLine());
        SetChosenUserName({});
        SetDesktopRectOverride(std::nullopt);
        SetHeldModifiersOverride(std::nullopt);
        Program().BatchRunning = false;
    }
};

} // namespace

// SwitchValue matches the name in any case and takes the first hit, "/user=Lager". ParamValue
// matches exact case and finds "/User=Buero". HasSwitch accepts the name with or without the
// slash, but only as a bare switch, so "/DEBUG=1" alone does not count. HasWholeParam needs an
// argument equal to the name: neither "/debug", "/DEBUG=1" nor a path containing "/TESTDB" is one.
TEST(CommandLineSwitches, FirstMatchAnyCaseOrExactCase)
{
    SetProgramCommandLine(CommandLine({"/user=Lager", "/User=Buero", "/debug", "/DEBUG=1", "/srv/TESTDB/x.INI"}));
    EXPECT_EQ(SwitchValue("/User"), "Lager");
    EXPECT_EQ(ParamValue("/User"), "Buero");
    EXPECT_EQ(SwitchValue("/HOME", "def"), "def");
    EXPECT_TRUE(HasSwitch("DEBUG"));
    EXPECT_TRUE(HasSwitch("/DEBUG"));
    EXPECT_FALSE(HasWholeParam("/DEBUG"));
    EXPECT_FALSE(HasWholeParam("/TESTDB"));
    SetProgramCommandLine(CommandLine({"/DEBUG=1"}));
    EXPECT_FALSE(HasSwitch("DEBUG"));
    SetProgramCommandLine(CommandLine({"/TESTDB"}));
    EXPECT_TRUE(HasWholeParam("/TESTDB"));
    // The empty command line is set back so later tests see no switches.
    SetProgramCommandLine(CommandLine());
}

TEST(PathNames, JoinStripAndRelative)
{
    struct Join {
        QStringList parts;
        QString expected;
    };
    // The joins use the separator style the parts already show: backslash for drive paths, slash
    // otherwise. A leading ".\" or "./" on the next part is dropped, and an empty first part adds
    // nothing. An empty last part leaves a trailing separator, and separators on both sides of a
    // join stay doubled.
    const Join joins[] = {
        {{"C:\\Daten", ".\\Auftrag.WOP"}, "C:\\Daten\\Auftrag.WOP"},
        {{"C:\\Daten\\", "\\X"}, "C:\\Daten\\\\X"},
        {{"C:\\Daten", ""}, "C:\\Daten\\"},
        {{"", "x.WOP"}, "x.WOP"},
        {{"/home/werk", "./Auftrag.WOP"}, "/home/werk/Auftrag.WOP"},
        {{"Daten", "Sub", "a.DAT"}, "Daten/Sub/a.DAT"},
        {{"Daten\\Sub", "a.DAT"}, "Daten\\Sub\\a.DAT"},
    };
    for (const Join& j : joins)
        EXPECT_EQ(JoinPathParts(j.parts), j.expected) << j.parts.join('+').toStdString();
    EXPECT_EQ(JoinPath("C:\\Daten", ".\\Auftrag.WOP"), "C:\\Daten\\Auftrag.WOP");

    // Per these cases, an extension of up to three characters is removed, and the four-character
    // ".HTML" is kept. A dot inside a folder name is no extension, and a lone trailing dot is
    // removed.
    const std::pair<QString, QString> strips[] = {
        {"PLAN.WOP", "PLAN"}, {"PLAN.HTML", "PLAN.HTML"}, {"C:\\A.B\\PLAN", "C:\\A.B\\PLAN"},
        {"/a.b/PLAN", "/a.b/PLAN"}, {"x.c", "x"}, {"PLAN.", "PLAN"},
    };
    for (const auto& [in, out] : strips)
        EXPECT_EQ(StripExtension(in), out) << in.toStdString();

    // Only the last extension goes: "a.b.c" gives "a.b".
    EXPECT_EQ(FileNameNoExt("C:\\x\\a.b.c"), "a.b");
    EXPECT_EQ(FileNameNoExt("/x/PLAN"), "PLAN");
    // A path counts as absolute when it starts with a double backslash, a drive letter or a slash.
    EXPECT_FALSE(IsRelativePath("\\\\server\\x"));
    EXPECT_FALSE(IsRelativePath("C:\\x"));
    EXPECT_FALSE(IsRelativePath("/srv/x"));
    EXPECT_TRUE(IsRelativePath("Daten\\x"));
}

TEST(DiskPaths, StoredPathsAreFoundWithoutRegardToCase)
{
    TempHome home;
    QDir(home.path()).mkpath("Daten/Aufträge");
    home.writeFile("Daten/Aufträge/Kunde.WOP", "x");
    // Every component differs in case from the disk, and the stored path uses backslashes. The
    // found name comes back with the real case and slashes.
    const QString stored = home.path() + "\\DATEN\\aufträge\\kunde.wop";
    EXPECT_EQ(FindFileNoCase(stored), home.path() + "/Daten/Aufträge/Kunde.WOP");
    EXPECT_EQ(FindFileNoCase(home.path() + "\\daten\\fehlt.wop"), "");
    // A new file lands in the existing folder.
    EXPECT_EQ(ToDiskPath(home.path() + "\\DATEN\\Neu.WOP"), home.path() + "/Daten/Neu.WOP");
    EXPECT_TRUE(FolderExists(home.path() + "\\daten"));
    // FolderExists finds the folder regardless of case, but is false for a path that names a file.
    EXPECT_FALSE(FolderExists(stored));

    // Relative stored paths stay relative.
    const QString cwd = QDir::currentPath();
    // The working folder is changed and must be restored afterwards so later tests are unaffected.
    // Relative input gives a relative result.
    QDir::setCurrent(home.path());
    EXPECT_EQ(FindFileNoCase("daten\\AUFTRÄGE\\KUNDE.WOP"), "Daten/Aufträge/Kunde.WOP");
    QDir::setCurrent(cwd);
}

TEST(TextFiles, ReadWriteAppendIn1252)
{
    SeamGuard g;
    TempHome home;
    // A missing file reads as empty text and shows no dialog.
    EXPECT_EQ(ReadFileText(home.file("fehlt.txt")), "");
    ASSERT_TRUE(WriteFileText(home.file("a.txt"), "Größe €"));
    // The seven characters are written as seven bytes, one per character, not as UTF-8.
    EXPECT_EQ(home.readFile("a.txt"), QByteArray("Gr\xF6\xDF" "e \x80"));
    ASSERT_TRUE(WriteFileText(home.file("a.txt"), "\r\nmehr", true));
    // The text was appended to the end. Reading through "A.TXT" finds "a.txt", so the name is
    // matched regardless of case.
    EXPECT_EQ(ReadFileText(home.file("A.TXT")), "Größe €\r\nmehr");
    ASSERT_TRUE(WriteFileText(home.file("a.txt"), "neu", false));
    EXPECT_EQ(ReadFileText(home.file("a.txt")), "neu");
    EXPECT_TRUE(g.seam->asked().isEmpty());

    // A write into a missing folder returns false and shows one error whose text starts with the
    // file name and CR LF. No earlier call had shown anything.
    EXPECT_FALSE(WriteFileText(home.file("kein/Ordner/x.txt"), "x"));
    ASSERT_EQ(g.seam->asked().size(), 1);
    EXPECT_TRUE(g.seam->asked().first().text.startsWith(
        "Fehler beim Speichern von " + home.file("kein/Ordner/x.txt") + "\r\n"));
}

TEST(TextFiles, StreamLinesEndAtCrLfLfOrCr)
{
    // The three line ends differ: CR LF, LF and a lone CR. The last line has no end mark, a byte
    // above 127 and 300 more characters, and still comes back whole as the fourth line.
    QByteArray data("erste\r\nzweite\ndritte\rvierte mit \xE4");
    data += QByteArray(300, 'x');
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QString line;
    QStringList lines;
    while (ReadStreamLine(buf, line))
        lines << line;
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(0), "erste");
    EXPECT_EQ(lines.at(1), "zweite");
    EXPECT_EQ(lines.at(2), "dritte");
    EXPECT_EQ(lines.at(3), "vierte mit ä" + QString(300, 'x'));
}

TEST(FileSearch, ListFilesWithAndWithoutExtensionAndPath)
{
    TempHome home;
    QDir(home.path()).mkpath("Sub/Tief");
    QDir(home.path()).mkpath(".versteckt");
    // Both cases of the extension, a hidden file, a hidden folder and files two folders deep.
    for (const char* f : {"a.WOP", "a.BAK", "b.wop", "c.txt", "Sub/d.WOP", "Sub/Tief/e.wop", ".x.wop"})
        home.writeFile(f, "");

    QStringList l;
    // The pattern matches the extension in any case. With the hidden and folder attributes masked
    // out, ".x.wop" and the folders are skipped, and the subfolders are not searched.
    ListFiles(l, home.path() + "/*.wop", true, false, FileAttrAny & ~FileAttrHidden & ~FileAttrFolder);
    EXPECT_EQ(l, QStringList({"a.WOP", "b.wop"}));

    l.clear();
    ListFiles(l, home.path() + "/*.*", false, false, 0);
    // Without extensions, "a.WOP" and "a.BAK" both give "a", which is listed only once. Attribute
    // 0 still leaves out the hidden file.
    EXPECT_EQ(l, QStringList({"a", "b", "c"}));   // "a" once

    l.clear();
    // Only folders are wanted here, and the hidden ".versteckt" is not among them.
    ListFiles(l, home.path() + "/*", true, false, FileAttrFolder);
    EXPECT_EQ(l, QStringList({"Sub"}));

    l.clear();
    // A backslash pattern with true as the fourth argument yields full paths joined with
    // backslashes and descends into Sub and Sub/Tief.
    ListFiles(l, home.path() + "\\*.WOP", true, true, 0);
    EXPECT_EQ(l, QStringList({home.path() + "\\a.WOP", home.path() + "\\b.wop", home.path() + "\\Sub\\d.WOP",
                              home.path() + "\\Sub\\Tief\\e.wop"}));

    QStringList files, folders;
    // ForEachFile reports files and folders to separate callbacks with full paths and includes
    // hidden entries. Folders are reported whatever the pattern. A folder's files come before its
    // subfolders.
    ForEachFile(home.path() + "/*.WOP", true,
                [&](const QString& full, const QFileInfo&) { files << full.mid(home.path().size() + 1); },
                [&](const QString& full, const QFileInfo&) { folders << full.mid(home.path().size() + 1); });
    EXPECT_EQ(files, QStringList({".x.wop", "a.WOP", "b.wop", "Sub/d.WOP", "Sub/Tief/e.wop"}));
    EXPECT_EQ(folders, QStringList({".versteckt", "Sub", "Sub/Tief"}));

    // FindFileInfo matches the pattern regardless of case, and its result does not exist when
    // nothing matches.
    EXPECT_EQ(FindFileInfo(home.path() + "/B.*").fileName(), "b.wop");
    EXPECT_FALSE(FindFileInfo(home.path() + "/z*").exists());
}

TEST(Registry, ValuesByTypeAndMissingOnes)
{
    RegistryHome r;
    SeamGuard g;
    const QString key = "Software\\Tavmark\\QUORIX";
    // A value that was never written reads as empty text.
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, key, "Fehlt"), "");
    RegWriteValue(RegRoot::CurrentUser, key, "Text", QString("Wert ä"));
    RegWriteValue(RegRoot::CurrentUser, key, "Zahl", 42);
    RegWriteValue(RegRoot::CurrentUser, key, "Ja", true);
    // A string list is not stored as a registry value, so reading it back gives empty text.
    RegWriteValue(RegRoot::CurrentUser, key, "Liste", QStringList{"x"}); // not a registry type
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, key, "Text"), "Wert ä");
    // Numbers and booleans come back as their text, "42" and "true".
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, key, "Zahl"), "42");
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, key, "Ja"), "true");
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, key, "Liste"), "");
    // Another key and the machine root are apart.
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, "Software\\Tavmark\\Andere", "Text"), "");
    EXPECT_EQ(RegReadString(RegRoot::LocalMachine, key, "Text"), "");
    EXPECT_TRUE(g.seam->asked().isEmpty());
}

TEST(UserName, SwitchRegistryMachineAndComputerName)
{
    RegistryHome r;
    SeamGuard g;
    // The order checked in this test is: the /USER switch, then the user root, then the machine
    // root, then the computer name. With false as the second argument the switch is ignored and
    // the user root wins.
    EXPECT_EQ(CurrentUserName(false, true), ComputerName());
    RegWriteValue(RegRoot::LocalMachine, "\\Software\\Tavmark", "UserName", QString("Maschine"));
    EXPECT_EQ(CurrentUserName(false, true), "Maschine");
    RegWriteValue(RegRoot::CurrentUser, "\\Software\\Tavmark", "UserName", QString("Benutzer"));
    EXPECT_EQ(CurrentUserName(false, true), "Benutzer");
    SetProgramCommandLine(CommandLine({"/USER=Lager"}));
    EXPECT_EQ(CurrentUserName(false, true), "Lager");
    EXPECT_EQ(CurrentUserName(false, false), "Benutzer");
    EXPECT_TRUE(g.seam->asked().isEmpty());
}

TEST(UserName, QuestionMarkIsReplacedByTheNameChosenOnce)
{
    RegistryHome r;
    SeamGuard g;
    RegWriteValue(RegRoot::CurrentUser, "\\Software\\Tavmark", "UserName", QString("Werkstatt ?"));
    SetUserNameChoices({"Meister", "Zuschnitt"});
    g.seam->queueIndex(1);
    // The "?" in the stored name is replaced by the entry picked at index 1. The choice is
    // remembered, so the second call asks nothing. The list offers an extra "(Sonstige)" entry
    // after the given choices.
    EXPECT_EQ(CurrentUserName(true, true), "Werkstatt Zuschnitt");
    EXPECT_EQ(CurrentUserName(true, true), "Werkstatt Zuschnitt");
    ASSERT_EQ(g.seam->asked().size(), 1);
    EXPECT_EQ(g.seam->asked().first().caption, "Wer bist du?");
    EXPECT_EQ(g.seam->asked().first().items, QStringList({"Meister", "Zuschnitt", "(Sonstige)"}));
    SetUserNameChoices({});
}

TEST(UserName, NotAskedWithoutAskIfNeededNorInABatchRun)
{
    RegistryHome r;
    SeamGuard g;
    RegWriteValue(RegRoot::CurrentUser, "\\Software\\Tavmark", "UserName", QString("Werkstatt ?"));
    // With false as the first argument the "?" stays in the name. In a batch run nobody is asked
    // even with true.
    EXPECT_EQ(CurrentUserName(false, true), "Werkstatt ?");
    Program().BatchRunning = true;
    EXPECT_EQ(CurrentUserName(true, true), "Werkstatt ?");
    EXPECT_TRUE(g.seam->asked().isEmpty());
}

TEST(UserName, AskUntilANameIsGivenOtherNeedsTwoCharacters)
{
    RegistryHome r;
    SeamGuard g;
    SetUserNameChoices({"Meister"});
    // The queue plays three rounds. In the first, Cancel with nothing chosen brings a prompt to
    // pick a name. In the second, the extra entry opens an input, and a one-character name brings
    // the same prompt again. The third round accepts the input. The input dialog is therefore the
    // fourth request, index 3.
    g.seam->queueIndex(-1, Button::Cancel);        // nothing chosen
    g.seam->queueButton(Button::Ok);               // "Bitte Benutzernamen auswählen"
    g.seam->queueIndex(1);                         // "(Sonstige)"
    g.seam->queueText("X");                        // too short
    g.seam->queueButton(Button::Ok);
    g.seam->queueIndex(1);
    g.seam->queueText("Xaver");
    // The accepted name is returned and stored as ChosenUserName.
    EXPECT_EQ(AskUserName(), "Xaver");
    EXPECT_EQ(ChosenUserName(), "Xaver");
    const QStringList texts = g.seam->askedTexts();
    EXPECT_EQ(texts.count("Bitte Benutzernamen auswählen"), 2);
    EXPECT_EQ(g.seam->asked().at(3).kind, platform::DialogRequest::Kind::Input);
    EXPECT_EQ(g.seam->asked().at(3).caption, "Wer bist du?");
    EXPECT_EQ(g.seam->asked().at(3).text, "Name");
    // Without a person nor answers the question is given up after a few rounds.
    SetChosenUserName({});
    g.seam->clearAsked();
    // With the queue empty no dialog gives a name, and asking stops after six requests with an
    // empty result.
    EXPECT_EQ(AskUserName(), "");
    EXPECT_EQ(g.seam->asked().size(), 6);
    SetChosenUserName("Xaver");
    SetUserNameChoices({});
}

TEST(WindowPositions, PlacementKeepsTheWindowOnTheDesktop)
{
    const QRect desk(0, 0, 1920, 1080);
    // The stored text is a flag letter, then left, top, width and height separated by slashes,
    // then the rest kept as extra.
    WindowPlacement p = PlaceWindow("N120/80/800/600/rest/x", desk, QSize(300, 200), true);
    EXPECT_FALSE(p.maximised);
    EXPECT_EQ(p.left, 120);
    EXPECT_EQ(p.top, 80);
    EXPECT_EQ(p.width, 800);
    EXPECT_EQ(p.height, 600);
    EXPECT_EQ(p.extra, "rest/x");
    // M sets maximised. Left -2000 is moved to 0, while top -50 is kept because -50 + 600 = 550
    // still lies within 1080.
    p = PlaceWindow("M-2000/-50/800/600/", desk, QSize(300, 200), true);
    EXPECT_TRUE(p.maximised);
    EXPECT_EQ(p.left, 0);
    EXPECT_EQ(p.top, -50);   // its bottom stays well inside
    // At 1850/1000 an 800 by 600 window would leave the 1920 by 1080 desktop, so it moves to 0/0.
    // With false the stored size is not applied and the width stays the 300 passed in.
    p = PlaceWindow("N1850/1000/800/600/", desk, QSize(300, 200), false);
    EXPECT_EQ(p.left, 0);
    EXPECT_EQ(p.top, 0);
    EXPECT_FALSE(p.sizeApplied);
    EXPECT_EQ(p.width, 300);
}

// Each save writes a value named after the desktop size and the general WindowPos value. Restoring
// prefers the value for the current desktop size and falls back to the general one.
TEST(WindowPositions, SavedPerDesktopSizeRestoredFromThatOrTheGeneralValue)
{
    RegistryHome r;
    SeamGuard g;
    QWidget w;
    w.resize(640, 480);
    w.move(200, 150);
    SetDesktopRectOverride(QRect(0, 0, 1920, 1080));
    SaveWindowPos(&w, "Drucken", "extra");
    const QString key = "Software\\Tavmark\\Drucken";
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, key, "WindowPos1920x1080"), "N200/150/640/480/extra");
    // The general value changes on another desktop, the 1920x1080 one stays.
    SetDesktopRectOverride(QRect(0, 0, 1280, 1024));
    w.move(10, 20);
    SaveWindowPos(&w, "Drucken");
    // Saving without extra text leaves the value ending in a slash.
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, key, "WindowPos"), "N10/20/640/480/");

    QWidget v;
    QString extra;
    SetDesktopRectOverride(QRect(0, 0, 1920, 1080));
    ASSERT_TRUE(RestoreWindowPosEx(&v, "Drucken", extra, true));
    EXPECT_EQ(v.pos(), QPoint(200, 150));
    EXPECT_EQ(v.size(), QSize(640, 480));
    EXPECT_EQ(extra, "extra");
    SetDesktopRectOverride(QRect(0, 0, 1600, 900));
    // No value exists for 1600x900, so the general value from the second save is used.
    ASSERT_TRUE(RestoreWindowPos(&v, "Drucken", true));
    EXPECT_EQ(v.pos(), QPoint(10, 20));
    // Nothing is stored under an unknown name, so the call returns false and leaves the widget
    // alone.
    EXPECT_FALSE(RestoreWindowPos(&v, "Unbekannt", true));
    EXPECT_TRUE(g.seam->asked().isEmpty());
}

TEST(WindowPositions, CtrlHeldOffersTheReset)
{
    RegistryHome r;
    SeamGuard g;
    QWidget w;
    w.move(300, 300);
    SaveWindowPos(&w, "Form");
    QWidget v;
    v.move(5, 5);
    SetHeldModifiersOverride(Qt::ControlModifier);
    g.seam->queueButton(Button::Yes);   // first caption: "Rücksetzen"
    // With Ctrl held, the restore first asks. The first caption leaves the widget where it was and
    // returns false. The second caption, on the next call, restores the saved position.
    EXPECT_FALSE(RestoreWindowPos(&v, "Form", true));
    EXPECT_EQ(v.pos(), QPoint(5, 5));
    ASSERT_EQ(g.seam->asked().size(), 1);
    EXPECT_EQ(g.seam->asked().first().text, "Soll die Fenster-Position für Form zurückgesetzt werden?");
    EXPECT_EQ(g.seam->asked().first().buttonCaptions, QStringList({"Rücksetzen", "Nicht ändern"}));
    g.seam->queueButton(Button::No);    // "Nicht ändern"
    EXPECT_TRUE(RestoreWindowPos(&v, "Form", true));
    EXPECT_EQ(v.pos(), QPoint(300, 300));
    // Without AskReset nothing is asked.
    EXPECT_TRUE(RestoreWindowPos(&v, "Form", false));
    EXPECT_EQ(g.seam->asked().size(), 2);
}

TEST(Programs, StartProgramRunsAProgramOnPathInTheFolderGiven)
{
    SeamGuard g;
    TempHome home;
    home.writeFile("quelle.txt", "Inhalt");
    // "cp" is found on PATH and copies within the folder given.
    const ProgramRun run = StartProgram(namegate::Named::own("cp"), {"quelle.txt", "Ziel mit Blank.txt"}, home.path(), true);
    ASSERT_TRUE(run.started) << run.error.toStdString() << run.refused.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(home.readFile("Ziel mit Blank.txt"), QByteArray("Inhalt"));
    EXPECT_TRUE(g.seam->asked().isEmpty());
}

// A file handed to ExecuteFile is a document: an executable one is given
// to the document opener, never run.
TEST(Programs, ExecuteFileOpensAnExecutableFileAsADocument)
{
    SeamGuard g;
    TempHome home;
    // The opener writes its first argument into a file. The second script would leave a marker
    // file if it were run. Both are then made executable.
    home.writeFile("opener", ("#!/bin/sh\nprintf '%s' \"$1\" > '" + home.file("geoeffnet") + "'\n").toUtf8());
    home.writeFile("Liste.TXT", ("#!/bin/sh\ntouch '" + home.file("gelaufen") + "'\n").toUtf8());
    for (const char* name : {"opener", "Liste.TXT"})
        QFile::setPermissions(home.file(name), QFile::permissions(home.file(name)) | QFile::ExeOwner);
    platform::setDocumentOpener(home.file("opener"));
    // The executable Liste.TXT goes to the opener, which records its path. No marker appears, so
    // the file itself was not run. The opener is set back right after the call.
    EXPECT_TRUE(ExecuteAndWait(home.file("Liste.TXT")));
    platform::setDocumentOpener("xdg-open");
    EXPECT_EQ(home.readFile("geoeffnet"), QFile::encodeName(home.file("Liste.TXT")));
    EXPECT_FALSE(QFile::exists(home.file("gelaufen")));
}

TEST(Programs, FailuresShowFileParametersAndFolder)
{
    SeamGuard g;
    TempHome home;
    // A missing program shows one error with the error number and caller, the file with its
    // parameters, the folder after DIR= and the system text. With false as the last argument
    // nothing is shown. ExecuteAndWait shows the same details without the first line.
    EXPECT_FALSE(ExecuteFile("gibtsnicht.exe", "/a", home.path(), true));
    ASSERT_EQ(g.seam->asked().size(), 1);
    EXPECT_EQ(g.seam->asked().first().text,
              "Error 2 bei ExecuteFile\r\ngibtsnicht.exe /a\r\nDIR=" + home.path()
                  + "\r\nFehler 2 Datei oder Verzeichnis nicht gefunden");
    EXPECT_FALSE(ExecuteFile("gibtsnicht.exe", "", home.path(), false));
    EXPECT_EQ(g.seam->asked().size(), 1);
    EXPECT_FALSE(ExecuteAndWait("gibtsnicht.exe", "x", home.path()));
    ASSERT_EQ(g.seam->asked().size(), 2);
    EXPECT_TRUE(g.seam->asked().at(1).text.startsWith("gibtsnicht.exe x\r\nDIR=" + home.path() + "\r\nFehler "));
}

TEST(DataFolders, CreatedUnderTheApplicationData)
{
    TempHome home;
    // XDG_DATA_HOME moves the application data root into the temporary folder, and DataFolder
    // creates the named folder beneath it.
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString folder = DataFolder("Quorix");
    EXPECT_EQ(folder, home.path() + "/Quorix");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(DataIniFileName("Quorix"), home.path() + "/Quorix/Quorix.INI");
    EXPECT_EQ(DataFolder("X", "a.txt", 0x7777), "./a.txt");
    qunsetenv("XDG_DATA_HOME");
    // The temporary folder ends with a slash, and ExeBaseName is the test program's name without
    // path or extension.
    EXPECT_TRUE(TempFolder().endsWith('/'));
    EXPECT_EQ(ExeBaseName(), "test_foundation");
}
