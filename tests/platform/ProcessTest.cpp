#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace platform;

TEST(SplitParameters, OneRuleForCallerQuotedTexts)
{
    struct Case {
        QString text;
        QStringList args;
    };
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
    WaitResult r = startAndWait("sleep", {"0.2"}, home.path(), 20, [&] { ++polls; });
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GT(polls, 2);
    r = startAndWait("false", {});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 1);
    r = startAndWait("gibts-nicht-xyz", {});
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.error.isEmpty());
    QString error;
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
    setPrintCommand("true");
    EXPECT_TRUE(printFile(home.file("plan.pdf"), "Werkstatt", &error));
    setPrintCommand("false");
    EXPECT_FALSE(printFile(home.file("plan.pdf"), {}, &error));
    EXPECT_TRUE(error.startsWith("Drucken fehlgeschlagen"));
    setPrintCommand("lp");
}

TEST(SystemInfo, NamesAndFolder)
{
    EXPECT_FALSE(computerName().isEmpty());
    EXPECT_FALSE(loginName().isEmpty());
    testsupport::TempHome home;
    const QString cwd = currentFolder();
    ASSERT_TRUE(setCurrentFolder(home.path()));
    EXPECT_EQ(QDir(currentFolder()).canonicalPath(), QDir(home.path()).canonicalPath());
    EXPECT_FALSE(setCurrentFolder(home.file("fehlt")));
    setCurrentFolder(cwd);
}

TEST(RegistryStandIn, KeyPathsBecomeOrganisationApplicationAndGroups)
{
    testsupport::TempHome home;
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
