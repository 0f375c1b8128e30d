#include "foundation/CommandLine.h"
#include "foundation/PathLookup.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(CommandLine, SwitchOrPath)
{
    struct Case {
        const char* param;
        bool isSwitch;
    };
    const Case cases[] = {
        {"/HOME=/srv/quorix", true},
        {"/home=/srv/quorix", true},    // value switch found without regard to case
        {"/HOME", true},                 // the name and then the end
        {"/HOMEX=1", false},             // another name
        {"/home/anna/QUORIX.INI", false}, // an absolute path
        {"/dat", true},
        {"/data/QUORIX.INI", false},
        {"/DAT/QUORIX.INI", false},
        {"/User=Lager", true},
        {"/OPEN=LAST", true},
        {"/open=x.WOP", false},          // "/OPEN" is found in exact case only
        {"/BATCH=run.txt", true},
        {"/batch=run.txt", true},        // "/BATCH" is found in any case, as a crontab may write it
        {"/TESTDB", true},
        {"/testdb", false},              // diagnosis switches: whole and exact
        {"/TESTDB=1", false},
        {"/srv/DEBUG/x", false},
        {"/DEBUG", true},
        {"/NODEBUG", true},
        {"QUORIX.INI", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLine::isSwitch(QString::fromUtf8(c.param)), c.isSwitch) << c.param;
}

TEST(CommandLine, FindersAndFirstMatch)
{
    const CommandLine line({"/user=Lager", "/User=Buero", "/OPEN=a.WOP", "/open=b.WOP", "/dat", "/DAT=1"});
    EXPECT_EQ(line.switchValue("/User"), "Lager");           // first match, any case
    EXPECT_EQ(line.paramValue("/User"), "Buero");             // exact case
    EXPECT_EQ(line.paramValue("/OPEN"), "a.WOP");
    EXPECT_EQ(line.switchValue("/HOME", "def"), "def");
    EXPECT_TRUE(line.hasSwitch("DAT"));
    EXPECT_TRUE(line.hasSwitch("/DAT"));
    EXPECT_FALSE(CommandLine({"/DAT=1"}).hasSwitch("DAT"));  // a value is not the flag
    EXPECT_TRUE(CommandLine({"/debug"}).hasSwitch("DEBUG"));
    // The diagnosis switches count only as whole parameters in exact case.
    EXPECT_FALSE(CommandLine({"/srv/DEBUG/x"}).hasExactParameter("/DEBUG"));
    EXPECT_FALSE(CommandLine({"/debug"}).hasExactParameter("/DEBUG"));
    EXPECT_TRUE(CommandLine({"x", "/DEBUG"}).hasExactParameter("/DEBUG"));
    // A value may hold "=" and blanks.
    EXPECT_EQ(CommandLine({"/DB=Data Source=a=b"}).switchValue("/DB"), "Data Source=a=b");
}

TEST(CommandLine, TheBatchScriptIsFoundOneWayEverywhere)
{
    EXPECT_EQ(CommandLine({"/HOME=/x"}).batchScript(), std::nullopt);
    EXPECT_EQ(CommandLine({"/HOME=/x", "/BATCH=a.bat"}).batchScript(), QString("a.bat"));
    EXPECT_EQ(CommandLine({"/batch=a.bat"}).batchScript(), QString("a.bat"));
    // An unset variable in a crontab line: the switch without a script.
    EXPECT_EQ(CommandLine({"/BATCH="}).batchScript(), QString());
    EXPECT_EQ(CommandLine({"/Batch"}).batchScript(), QString());
    // A path that only begins like the switch is none.
    EXPECT_EQ(CommandLine({"/BATCHES/a.bat"}).batchScript(), std::nullopt);
    // Named first, a lower-case switch is no settings file.
    EXPECT_EQ(CommandLine({"/batch=a.bat"}).mainSettingsParameter(), "");
}

TEST(CommandLine, MainSettingsParameter)
{
    EXPECT_EQ(CommandLine().mainSettingsParameter(), "");
    EXPECT_EQ(CommandLine({"my.ini", "/HOME=/x"}).mainSettingsParameter(), "my.ini");
    EXPECT_EQ(CommandLine({"/HOME=/x", "my.ini"}).mainSettingsParameter(), "");
    // On Linux an absolute path is a path, not a switch.
    EXPECT_EQ(CommandLine({"/etc/quorix/QUORIX.INI"}).mainSettingsParameter(), "/etc/quorix/QUORIX.INI");
    EXPECT_EQ(CommandLine({"/DAT"}).mainSettingsParameter(), "");
    EXPECT_EQ(CommandLine::fromArguments({"quorix", "a.ini"}).mainSettingsParameter(), "a.ini");
}

TEST(PathLookup, FindsNamesWithoutRegardToCase)
{
    testsupport::TempHome home;
    ASSERT_TRUE(home.writeFile("Daten/QUORIX.INI", "[Version]\r\n"));
    const QString expected = home.path() + "/Daten/QUORIX.INI";
    EXPECT_EQ(DiskPath(home.path() + "/Daten/Quorix.INI"), expected);
    EXPECT_EQ(DiskPath(home.path() + "\\daten\\quorix.ini"), expected);
    EXPECT_TRUE(DiskFileExists(home.path() + "\\DATEN\\Quorix.ini"));
    EXPECT_FALSE(DiskFileExists(home.path() + "/Daten/USER.INI"));
    // A missing part is kept as it stands.
    EXPECT_EQ(DiskPath(home.path() + "/daten/Neu/x.txt"), home.path() + "/Daten/Neu/x.txt");
    EXPECT_EQ(JoinDiskPath("/a/", "b"), "/a/b");
    EXPECT_EQ(JoinDiskPath("/a", "b"), "/a/b");
}
