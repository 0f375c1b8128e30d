#include "app/HelpAndPrograms.h"
#include "workspace/OrderModel.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "platform/SettingsOrigin.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

namespace {

class HelpProgramsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program().reset();
        Order().Reset();
        oldSettings = settings::setProvider(std::make_unique<settings::MemoryProvider>());
    }
    void TearDown() override
    {
        settings::setProvider(std::move(oldSettings));
        Order().Reset();
        UserHeaderLines().clear();
    }
    // An executable shell script in the temp home.
    QString script(const QString& name, const QString& body)
    {
        EXPECT_TRUE(home.writeFile(name, ("#!/bin/sh\n" + body + "\n").toUtf8()));
        QFile::setPermissions(home.file(name), QFile::permissions(home.file(name)) | QFile::ExeOwner);
        return home.file(name);
    }
    testsupport::TempHome home;
    testsupport::ScriptedSeam scripted;
    platform::ScriptedDialogs* seam = scripted.seam;
    std::unique_ptr<settings::Provider> oldSettings;
};

} // namespace

TEST_F(HelpProgramsTest, BaseNameOfDropsFolderDriveAndLastExtension)
{
    struct Case { QString path, base; };
    const Case cases[] = {
        {"C:\\a\\b.c.WOP", "b.c"}, {"D:x.WOP", "x"}, {"/srv/auftraege/Kueche.WOP", "Kueche"},
        {"ohne", "ohne"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BaseNameOf(c.path), c.base) << c.path.toStdString();
}

TEST_F(HelpProgramsTest, HelpFileLinesBecomeMenuItems)
{
    const QList<HelpMenuEntry> e = ParseHelpMenuText("Handbuch = /x.pdf\r\n=y\r\nWeb=\r\n\r\nSeite=https://a.de/?q=1\r\n");
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0].caption, "Handbuch");
    EXPECT_EQ(e[0].target, "/x.pdf");
    EXPECT_EQ(e[1].caption, "Web");
    EXPECT_EQ(e[1].target, "");
    EXPECT_EQ(e[2].target, "https://a.de/?q=1"); // cut at the first "=" only

    // Missing file: the single line that says so; the file is found in the home folder.
    const QList<HelpMenuEntry> none = HelpMenuEntries(home.path());
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].caption, "Online-Hilfe.txt nicht vorhanden!");
    ASSERT_TRUE(home.writeFile("Online-Hilfe.txt", "Handbuch=" + home.file("h.pdf").toUtf8() + "\r\n"));
    EXPECT_EQ(HelpMenuEntries(home.path()).value(0).caption, "Handbuch");
    OpenHelpTarget(HelpMenuEntry{}); // an item without a target does nothing
    EXPECT_TRUE(seam->asked().isEmpty());
}

TEST_F(HelpProgramsTest, RunAndWaitGivesTheExitCodeAndPassesLongArgumentsWhole)
{
    const QString prog = script("prog", QString("printf '%s' \"$1\" > '%1'\nexit 3").arg(home.file("arg")));
    const QString longArg = "/Status=" + QString(3000, QChar('x')) + " mit Leerzeichen";
    EXPECT_EQ(RunAndWait(namegate::Named::own(prog), {longArg}, home.path()), 3);
    EXPECT_EQ(QString::fromUtf8(home.readFile("arg")), longArg);
    EXPECT_EQ(RunAndWait(namegate::Named::own(home.file("fehlt")), {}, home.path()), 2);
}

TEST_F(HelpProgramsTest, OrderListStatusFollowsTheProgramsExitCode)
{
    struct Case { int code; OrderListState state; QString hint; };
    const Case cases[] = {
        {1, OrderListState::NotDone, "Nicht fertig"}, {2, OrderListState::InWork, "In Arbeit"},
        {3, OrderListState::Done, "Fertig"}, {7, OrderListState::Unknown, ""}, {0, OrderListState::Unknown, ""},
    };
    QList<OrderListStatus> shown;
    OrderListStatusView() = [&shown](const OrderListStatus& s) { shown << s; };
    Order().CurrentOrderFile = home.path() + "/Küche Meier.WOP";
    for (const Case& c : cases) {
        const QString prog = script("liste", QString("echo \"$@\" > '%1'\nexit %2").arg(home.file("args")).arg(c.code));
        settings::set("AuflistePfad", prog);
        const OrderListStatus s = UpdateOrderListStatus();
        EXPECT_TRUE(s.programExists);
        EXPECT_EQ(s.state, c.state) << c.code;
        EXPECT_EQ(OrderListStateHint(s.state), c.hint);
        EXPECT_EQ(QString::fromUtf8(home.readFile("args")).trimmed(), "/Status=Küche Meier");
    }
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().state, OrderListState::Unknown);

    // A click runs the administration with the order's name, then asks again.
    script("liste", QString("echo \"$@\" >> '%1'\nexit 2").arg(home.file("log")));
    OrderListClick();
    EXPECT_EQ(QString::fromUtf8(home.readFile("log")), "/Administrator /Auftrag=Küche Meier\n/Status=Küche Meier\n");

    // No program there: the panel goes, nothing is run.
    settings::set("AuflistePfad", home.file("fehlt.exe"));
    EXPECT_FALSE(UpdateOrderListStatus().programExists);
    EXPECT_FALSE(shown.last().programExists);
    OrderListStatusView() = nullptr;
}

// The order-list program a settings file names starts only where no one
// but the running user (or root) could have written that file: one another
// user planted, one every user may write and one the other user's group
// may write are refused with words that name the program, the setting, the
// file and who else could have written it; the running user's own file
// starts it as ever.
TEST_F(HelpProgramsTest, TheOrderListProgramStartsOnlyFromASettingsFileNoOneElseCouldWrite)
{
    OTHER_USER_OR_SKIP(other);
    struct OriginsForgotten {
        ~OriginsForgotten() { settings::clearOrigins(); }
    } forgotten;
    testsupport::TempHome shared;
    ASSERT_TRUE(testsupport::chmodPath(shared.path(), 0777));
    const QString prog = script("liste", QString("echo \"$@\" >> '%1'\nexit 3").arg(home.file("gestartet")));
    settings::set("AuflistePfad", prog);
    Order().CurrentOrderFile = home.path() + "/Meier.WOP";
    const struct group* otherGroup = ::getgrgid(other.gid());
    ASSERT_NE(otherGroup, nullptr);
    ASSERT_EQ(other.plant(shared.path(), {{"FREMD.INI", "[Grundwerte]\r\n"}}), "ok");
    struct Case {
        const char* file;
        mode_t rights;   // of a file of the running user's; 0: the other user's file
        bool otherGroup; // the file belongs to the other user's group
        QString named;   // who could also have written it; empty: the program starts
    };
    const Case cases[] = {
        {"FREMD.INI", 0, false, other.name()},
        {"ALLE.INI", 0646, false, "jeder Benutzer"},
        {"GRUPPE.INI", 0664, true, QStringLiteral("jedes Mitglied der Gruppe %1").arg(otherGroup->gr_name)},
        {"EIGEN.INI", 0644, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = shared.file(c.file);
        if (c.rights != 0) {
            ASSERT_TRUE(shared.writeFile(c.file, "[Grundwerte]\r\n"));
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), ::geteuid(),
                              c.otherGroup ? gid_t(other.gid()) : ::getegid()), 0);
            ASSERT_TRUE(testsupport::chmodPath(file, c.rights));
        }
        settings::setOrigin({file, testsupport::writersOfFile(file)});
        QFile::remove(home.file("gestartet"));
        seam->clearAsked();
        OrderListClick();
        if (c.named.isEmpty()) {
            EXPECT_EQ(QString::fromUtf8(home.readFile("gestartet")), "/Administrator /Auftrag=Meier\n/Status=Meier\n");
            EXPECT_TRUE(seam->asked().isEmpty());
            continue;
        }
        EXPECT_FALSE(QFile::exists(home.file("gestartet")));
        ASSERT_EQ(seam->asked().size(), 1);
        const QString words = seam->asked().at(0).text;
        EXPECT_TRUE(words.startsWith("Das Programm " + prog + " wird nicht gestartet")) << words.toStdString();
        for (const QString& part : {QStringLiteral("AuflistePfad"), file, c.named})
            EXPECT_TRUE(words.contains(part)) << part.toStdString() << " in " << words.toStdString();
        // The state is not asked of it either.
        EXPECT_FALSE(UpdateOrderListStatus().programExists);
        EXPECT_FALSE(QFile::exists(home.file("gestartet")));
    }
}

TEST_F(HelpProgramsTest, RemoteSupportMissingIsReportedByName)
{
    EXPECT_FALSE(StartRemoteSupport());
    ASSERT_EQ(seam->asked().size(), 1);
    const QString text = seam->asked().at(0).text;
    EXPECT_TRUE(text.contains(RemoteSupportProgramName()));
    EXPECT_TRUE(text.contains("konnte nicht gestartet werden. (ERROR 2)"));
}

// F1 without a manual beside the program names the missing file in German.
TEST_F(HelpProgramsTest, MissingManualIsNamed)
{
    ASSERT_FALSE(QFile::exists(QCoreApplication::applicationDirPath() + "/QUORIX.PDF"));
    OpenManual();
    ASSERT_EQ(seam->asked().size(), 1);
    const QString text = seam->asked().at(0).text;
    EXPECT_TRUE(text.startsWith("Das Handbuch wurde nicht gefunden:")) << text.toStdString();
    EXPECT_TRUE(text.contains("QUORIX.PDF"));
    EXPECT_FALSE(text.contains("Error"));
}

TEST_F(HelpProgramsTest, ListExportsReportOnlyWhatTheyWrote)
{
    Program().HomeDirectory = home.path();
    Order().CurrentOrderFile = "K123.WOP";
    // A target folder that does not exist: no file, no success notice.
    settings::set("AuflistePfad", home.file("fehlt"));
    settings::set("ZuschnittlistePfad", home.file("fehlt"));
    settings::set("Dateiformat", 1);
    settings::set("ZuschnittDateiformat", 1);
    EXPECT_EQ(ExportOrderListFile(true), "");
    EXPECT_EQ(ExportCutListFile(true), "");
    for (const platform::DialogRequest& r : seam->asked())
        EXPECT_FALSE(r.text.contains("exportiert")) << r.text.toStdString();
    // Written: the notice names the file.
    settings::set("AuflistePfad", home.path());
    const QString file = ExportOrderListFile(true);
    EXPECT_TRUE(file.endsWith("AListe_K123.CSV")) << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(seam->askedTexts().last(), " Auftragsliste wurde nach " + file + " exportiert");
    Order().CurrentOrderFile.clear();
    EXPECT_EQ(ListFileExtension(0), ".XLS");
    EXPECT_EQ(ListFileExtension(1), ".CSV");
    EXPECT_EQ(ListFileExtension(2), ".TXT");
}

TEST_F(HelpProgramsTest, HeaderTexts)
{
    EXPECT_EQ(UserHeaderText(), "            ");
    UserHeaderLines() = {"A", "B"};
    EXPECT_EQ(UserHeaderText(), "    A  B      ");
    UserHeaderLines() = {"1", "2", "3", "4", "5", "6"};
    EXPECT_EQ(UserHeaderText(), "    1  2  3  4  5");
    EXPECT_EQ(OrderAddressText(), "");
    Order().Header.set("Adresse", "Meier GmbH\nHauptstr. 1");
    EXPECT_EQ(OrderAddressText(), "Meier GmbH\r\nHauptstr. 1\r\n");
    EXPECT_EQ(CustomerNumberText(), ""); // no customer table
}

TEST_F(HelpProgramsTest, SampleErrorReportIsWrittenAndOfferedForSending)
{
    seam->queueButton(platform::Button::No);
    const QString path = SendSampleErrorReport();
    ASSERT_FALSE(path.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Beispiel Fehlermeldung"));
    ASSERT_EQ(seam->asked().size(), 1);
    EXPECT_TRUE(seam->asked().at(0).text.contains(path));
    f.remove();
}
