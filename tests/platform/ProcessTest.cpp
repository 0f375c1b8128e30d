/*
 * Tests the helpers that start other programs and the pieces around them. They cover how a
 * caller's parameter text is split into arguments, starting a program and waiting for its exit
 * code, and the document opener and print command. They also cover how a PrintJob becomes lp's
 * arguments, system names, the current folder, and registry keys kept as settings files. The last
 * test refuses programs owned by another user. Several tests replace the opener or the print
 * command and set them back to "xdg-open" and "lp" before they end, so the next test finds those
 * values.
 */
#include "platform/PrintSystem.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

TEST(SplitParameters, OneRuleForCallerQuotedTexts)
{
    struct Case {
        QString text;
        QStringList args;
    };
    // Whitespace, tabs included, separates arguments. Double quotes group text and are dropped,
    // even in mid-word: /TO="Max Muster" gives /TO=Max Muster. A doubled quote inside quotes gives
    // one quote, an unclosed quote runs to the end, and "" gives an empty argument. $ and ; are
    // plain characters.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b  c", {"a", "b", "c"}},
        {"\"C:\\Program Files\\x.pdf\" /t", {"C:\\Program Files\\x.pdf", "/t"}},
        {"/TO=\"Max Muster\" /NODELETEFILE", {"/TO=Max Muster", "/NODELETEFILE"}},
        {"\"\" x", {"", "x"}},
        {"\"er sagte \"\"ja\"\"\"", {"er sagte \"ja\""}},
        {"\"offen bis zum Ende", {"offen bis zum Ende"}},
        {"a\tb", {"a", "b"}},
        {"$HOME;rm *", {"$HOME;rm", "*"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitParameters(c.text), c.args) << c.text.toStdString();
}

TEST(Processes, StartAndWaitGivesTheExitCodeAndPolls)
{
    testsupport::TempHome home;
    int polls = 0;
    // While sleep runs about 0.2 s the callback is counted, and more than two calls are expected.
    WaitResult r = startAndWait("sleep", {"0.2"}, home.path(), 20, [&] { ++polls; });
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GT(polls, 2);
    // A program that runs and fails still counts as started, with its exit code of 1. Only a
    // program that cannot be found gives started false and an error text.
    r = startAndWait("false", {});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 1);
    r = startAndWait("gibts-nicht-xyz", {});
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.error.isEmpty());
    QString error;
    // A working folder that does not exist makes startProgram fail with "Verzeichnis nicht
    // gefunden".
    EXPECT_FALSE(startProgram("true", {}, home.file("fehlt"), &error));
    EXPECT_TRUE(error.startsWith("Verzeichnis nicht gefunden"));
}

TEST(Processes, DocumentsGoToTheOpenerFilesToThePrintCommand)
{
    testsupport::TempHome home;
    home.writeFile("plan.pdf", "%PDF");
    // Harmless programs stand in for the desktop's opener and for lp.
    setDocumentOpener("true");
    QString error;
    EXPECT_TRUE(openDocument(home.file("plan.pdf"), &error));
    EXPECT_FALSE(openDocument(home.file("fehlt.pdf"), &error));
    EXPECT_TRUE(error.startsWith("Datei nicht gefunden"));
    setDocumentOpener("xdg-open");
    // The print command's exit status decides the result: "true" succeeds, and "false" gives
    // "Drucken fehlgeschlagen".
    setPrintCommand("true");
    EXPECT_TRUE(printFile(home.file("plan.pdf"), PrintJob{"Werkstatt", 1, {}}, &error));
    setPrintCommand("false");
    EXPECT_FALSE(printFile(home.file("plan.pdf"), {}, &error));
    EXPECT_TRUE(error.startsWith("Drucken fehlgeschlagen"));
    setPrintCommand("lp");
}

// An opener that ends with an error (a desktop without a viewer for the
// type) is told to the user, naming the file; one that ends well, or is
// still running, says nothing.
TEST(Processes, AnOpenerThatFailsIsToldNamingTheFile)
{
    testsupport::TempHome home;
    testsupport::ScriptedSeam dialogs;
    home.writeFile("plan.pdf", "%PDF");
    const struct {
        QByteArray script;
        QString told;
    } cases[] = {{"#!/bin/sh\nexit 3\n",
                  "OPEN ERROR: opener.sh: kein Programm zum Anzeigen dieser Datei gefunden (Fehler 3)\r\n" + home.file("plan.pdf")},
                 {"#!/bin/sh\nexit 0\n", {}},
                 {"#!/bin/sh\nsleep 1\n", {}}};
    // Each case clears the recorded messages and rewrites the opener script, so only this case's
    // message counts. openDocument returns true even when the script later exits 3, so the report
    // can only arrive while events are processed. The loop waits up to 1.5 s and stops at the
    // first message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        dialogs.seam->clearAsked();
        home.writeFile("opener.sh", c.script);
        QFile::setPermissions(home.file("opener.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setDocumentOpener(home.file("opener.sh"));
        QString error;
        EXPECT_TRUE(openDocument(home.file("plan.pdf"), &error)) << error.toStdString();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 1500 && dialogs.seam->asked().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The message names the opener by its file name with the exit code, then the document's
        // path after "\r\n".
        EXPECT_EQ(dialogs.seam->askedTexts().join("|").toStdString(), c.told.toStdString());
    }
    setDocumentOpener("xdg-open");
}

// Five documents shown at once whose viewer fails ("Anzeigen" of a print
// selection on a desktop without a viewer for PDF) are told in one message
// naming the five, not in five messages stacked over one another.
TEST(Processes, OpenersThatFailTogetherAreToldInOneMessage)
{
    testsupport::TempHome home;
    testsupport::ScriptedSeam dialogs;
    home.writeFile("opener.sh", "#!/bin/sh\nexit 3\n");
    QFile::setPermissions(home.file("opener.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setDocumentOpener(home.file("opener.sh"));
    QStringList files;
    // All five openDocument calls return true at once, because the failures are reported later.
    for (const char* name : {"Schnittplan.pdf", "Stueckliste.pdf", "Etiketten.pdf", "Kanten.pdf", "Lieferschein.pdf"}) {
        home.writeFile(name, "%PDF");
        files << home.file(name);
        QString error;
        EXPECT_TRUE(openDocument(home.file(name), &error)) << error.toStdString();
    }
    QElapsedTimer waited;
    waited.start();
    // Unlike the single-file test there is no early exit: the full 3 s pass, so a second, separate
    // message would also be caught. The one message lists the five paths in the order they were
    // opened.
    while (waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(dialogs.seam->askedTexts(),
              QStringList{"OPEN ERROR: opener.sh: kein Programm zum Anzeigen dieser Datei gefunden (Fehler 3)\r\n" +
                          files.join("\r\n")});
    setDocumentOpener("xdg-open");
    // Of several reasons each names its files.
    EXPECT_EQ(OpenFailuresText({{"a", "1.pdf"}, {"b", "2.pdf"}, {"a", "3.pdf"}}),
              "OPEN ERROR: a\r\n1.pdf\r\n3.pdf\r\n\r\nOPEN ERROR: b\r\n2.pdf");
}

TEST(Processes, PrintJobsBecomeLpArguments)
{
    struct Case {
        PrintJob job;
        QStringList args;
    };
    const QString file = QDir("/tmp/druck").absoluteFilePath("plan 1.pdf");
    // "-d" appears only with a printer name, "-n" only for the copy counts given here, and "-o
    // media=" only with a media name. The file always comes last, so an empty job gives just the
    // file.
    const Case cases[] = {
        {{}, {file}},
        {{"Werkstatt", 1, {}}, {"-d", "Werkstatt", file}},
        {{{}, 3, {}}, {"-n", "3", file}},
        {{{}, 1, "A3"}, {"-o", "media=A3", file}},
        {{"Etiketten", 2, "Custom.100x50mm"}, {"-d", "Etiketten", "-n", "2", "-o", "media=Custom.100x50mm", file}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printArguments(file, c.job), c.args) << c.args.join(' ').toStdString();
}

TEST(Processes, PrintFileHandsEachValueOverAsOneArgument)
{
    testsupport::TempHome home;
    home.writeFile("plan.pdf", "%PDF");
    // A stand-in for lp that writes each argument it was given on a line of its own.
    home.writeFile("lp.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n");
    QFile::setPermissions(home.file("lp.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setPrintCommand(home.file("lp.sh"));
    QString error;
    // The printer and media values hold shell characters. They must arrive unchanged, each as one
    // argument, which shows that no shell splits or expands them.
    PrintJob job{"Drucker; rm -rf $HOME", 2, "A4 `x`"};
    ASSERT_TRUE(printFile(home.file("plan.pdf"), job, &error)) << error.toStdString();
    QFile args(home.file("args.txt"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
              QStringList({"-d", "Drucker; rm -rf $HOME", "-n", "2", "-o", "media=A4 `x`",
                           QFileInfo(home.file("plan.pdf")).absoluteFilePath()}));
    // A copy count of 0 is refused with "Ungültige Anzahl".
    job.copies = 0;
    EXPECT_FALSE(printFile(home.file("plan.pdf"), job, &error));
    EXPECT_TRUE(error.startsWith(QString::fromUtf8("Ungültige Anzahl"))) << error.toStdString();
    setPrintCommand("lp");
}

TEST(SystemInfo, NamesAndFolder)
{
    EXPECT_FALSE(computerName().isEmpty());
    EXPECT_FALSE(loginName().isEmpty());
    testsupport::TempHome home;
    const QString cwd = currentFolder();
    ASSERT_TRUE(setCurrentFolder(home.path()));
    // Both paths are resolved before comparing, so a symbolic link inside the temporary path
    // cannot make equal folders differ.
    EXPECT_EQ(QDir(currentFolder()).canonicalPath(), QDir(home.path()).canonicalPath());
    EXPECT_FALSE(setCurrentFolder(home.file("fehlt")));
    setCurrentFolder(cwd);
}

TEST(RegistryStandIn, KeyPathsBecomeOrganisationApplicationAndGroups)
{
    testsupport::TempHome home;
    // A leading or trailing backslash is ignored and "/" is also accepted as a separator.
    // "Software\Tavmark" becomes user/Tavmark.conf, while deeper keys become a file under a
    // Tavmark folder (QUORIX.conf) with Import as a group. So a value under Import is not found at
    // QUORIX, and LocalMachine reads the other folder.
    setRegistryFolder(home.file("user"), home.file("machine"));
    ASSERT_TRUE(registryWrite(RegistryRoot::CurrentUser, "\\Software\\Tavmark", "UserName", "Werkstatt"));
    ASSERT_TRUE(registryWrite(RegistryRoot::CurrentUser, "Software\\Tavmark\\QUORIX\\Import", "Ordner", "/x"));
    EXPECT_EQ(registryRead(RegistryRoot::CurrentUser, "Software\\Tavmark\\", "UserName").toString(), "Werkstatt");
    EXPECT_EQ(registryRead(RegistryRoot::CurrentUser, "Software/Tavmark/QUORIX/Import", "Ordner").toString(), "/x");
    EXPECT_FALSE(registryRead(RegistryRoot::CurrentUser, "Software\\Tavmark\\QUORIX", "Ordner").isValid());
    EXPECT_FALSE(registryRead(RegistryRoot::LocalMachine, "\\Software\\Tavmark", "UserName").isValid());
    EXPECT_TRUE(QFile::exists(home.file("user/Tavmark.conf")));
    EXPECT_TRUE(QFile::exists(home.file("user/Tavmark/QUORIX.conf")));
    EXPECT_TRUE(registryRemove(RegistryRoot::CurrentUser, "\\Software\\Tavmark", "UserName"));
    EXPECT_FALSE(registryRead(RegistryRoot::CurrentUser, "\\Software\\Tavmark", "UserName").isValid());
    setRegistryFolder({});
}

// Every start of another program passes the gate's rule for a program
// itself: another user's program - in root's sticky folder, or made 0555 in
// root's own folder - is started by none of the starters (a program, one
// waited for, the document opener, the print system's runs and its print
// command), each saying why and naming him; root's own program in the same
// folders starts from each of them.
TEST(Processes, EveryStartOfAnotherProgramPassesTheGate)
{
    // The test needs a second user account and is skipped without one.
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    testsupport::TempHome sticky, plain, notes;
    // The sticky folder is shared (01777) and the plain one is 0755. Notes is private (0700) and
    // holds the document and the files that record each run.
    ASSERT_EQ(::chmod(QFile::encodeName(sticky.path()).constData(), 01777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(plain.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(notes.path()).constData(), 0700), 0);
    // Each script appends its arguments to a notes file named after its marker, so the file
    // existing proves the script ran.
    const auto script = [&](const char* marker) {
        return ("#!/bin/sh\necho \"$@\" >> '" + notes.file(marker) + "'\nexit 0\n").toUtf8();
    };
    // In the sticky folder, fremd is created by the other user. In the plain folder it is written
    // here, then given to him and made 0555.
    ASSERT_EQ(other.plant(sticky.path(), {{"fremd", script("fremd")}}), "ok");
    ASSERT_EQ(::chmod(QFile::encodeName(sticky.file("fremd")).constData(), 0755), 0);
    ASSERT_TRUE(plain.writeFile("fremd", script("fremd")));
    ASSERT_EQ(::chown(QFile::encodeName(plain.file("fremd")).constData(), other.uid(), other.gid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(plain.file("fremd")).constData(), 0555), 0);
    // Eigen belongs to the test's own user in both folders and is the program that must start.
    for (const testsupport::TempHome* folder : {&sticky, &plain}) {
        ASSERT_TRUE(folder->writeFile("eigen", script("eigen")));
        ASSERT_EQ(::chmod(QFile::encodeName(folder->file("eigen")).constData(), 0755), 0);
    }
    ASSERT_TRUE(notes.writeFile("plan.pdf", "%PDF"));

    struct Starter {
        const char* what;
        // Starts `program`; whether it was started, and what was said.
        std::function<bool(const QString& program, QString& said)> start;
    };
    // Every starter is reduced to the same shape: start the program, report whether it started,
    // and fill in what was said.
    const Starter starters[] = {
        {"startProgram", [](const QString& program, QString& said) { return startProgram(program, {"x"}, {}, &said); }},
        {"startAndWait",
         [](const QString& program, QString& said) {
             const WaitResult r = startAndWait(program, {"x"});
             said = r.error;
             return r.started;
         }},
        {"the document opener",
         [&](const QString& program, QString& said) {
             setDocumentOpener(program);
             const bool started = openDocument(notes.file("plan.pdf"), &said);
             setDocumentOpener("xdg-open");
             return started;
         }},
        {"runAndCapture",
         [](const QString& program, QString& said) {
             const CapturedRun r = runAndCapture(program, {"x"});
             said = r.error;
             return r.started;
         }},
        {"the print command",
         [&](const QString& program, QString& said) {
             setPrintCommand(program);
             const bool printed = printFile(notes.file("plan.pdf"), {}, &said);
             setPrintCommand("lp");
             return printed;
         }},
    };
    // The opener and some starters return before the script has run, so this polls up to 5 s for
    // the marker while processing events.
    const auto wrote = [&](const char* marker) {
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(notes.file(marker)) && t.elapsed() < 5000) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return QFile::exists(notes.file(marker));
    };
    // For every starter and folder, fremd is refused with a message that names its path and, in
    // parentheses, its owner. Eigen must start and leave its marker, which is removed so the next
    // round proves a fresh run.
    for (const Starter& s : starters) {
        for (const testsupport::TempHome* folder : {&sticky, &plain}) {
            SCOPED_TRACE(std::string(s.what) + " in " + folder->path().toStdString());
            QString said;
            EXPECT_FALSE(s.start(folder->file("fremd"), said));
            EXPECT_TRUE(said.startsWith("Das Programm " + folder->file("fremd") + " wird nicht gestartet"))
                << said.toStdString();
            EXPECT_TRUE(said.contains("(" + other.name() + ")")) << said.toStdString();
            said.clear();
            EXPECT_TRUE(s.start(folder->file("eigen"), said)) << said.toStdString();
            EXPECT_TRUE(wrote("eigen"));
            QFile::remove(notes.file("eigen"));
        }
    }
    // No starter ran fremd at any point, because its marker file was never written.
    EXPECT_FALSE(QFile::exists(notes.file("fremd")));
}
