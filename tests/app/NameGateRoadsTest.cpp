// Every road by which a name read from a file reaches a program, a
// database, a document opener or a file, planted by a second real user in
// a shared folder and met by root's click or run: root's private files stay
// as they were, nothing another user could have written is started, a
// document is opened and never run, and what the data folder's owner set
// up works for every worker.

#include "app/HelpAndPrograms.h"
#include "app/SettingsDialogBehaviour.h"
#include "foundation/DataModule.h"
#include "foundation/LibFiles.h"
#include "masterdata/RecordForm.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"
#include "platform/NameGate.h"
#include "platform/Process.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "reports/LabelPrintDialog.h"
#include "workspace/OrderModel.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace testsupport;

namespace {

class NameGateRoads : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program().reset();
        Order().Reset();
        oldSettings = settings::setProvider(std::make_unique<settings::MemoryProvider>());
        ASSERT_TRUE(chmodPath(shared.path(), 0777));
        Program().HomeDirectory = shared.path();
        // The desktop's document opener: notes what it was handed.
        ASSERT_TRUE(own.writeFile("opener", ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + own.file("geoeffnet") + "'\n").toUtf8()));
        ASSERT_TRUE(chmodPath(own.file("opener"), 0755));
        platform::setDocumentOpener(own.file("opener"));
    }
    void TearDown() override
    {
        platform::setDocumentOpener(QStringLiteral("xdg-open"));
        settings::clearOrigins();
        SetDatabaseLogFile({});
        settings::setProvider(std::move(oldSettings));
        Order().Reset();
        Program().reset();
    }
    // A program that notes its start in `marker` (a file of root's folder).
    QByteArray programText(const QString& marker) const
    {
        return ("#!/bin/sh\necho gestartet >> '" + own.file(marker) + "'\nexit 1\n").toUtf8();
    }
    // What the opener was handed, once it was; waits a little for it.
    QStringList opened() const
    {
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(own.file("geoeffnet")) && t.elapsed() < 5000)
            QThread::msleep(20);
        return QString::fromUtf8(own.readFile("geoeffnet")).split('\n', Qt::SkipEmptyParts);
    }
    // The settings file `name` of the other user in the shared folder, as
    // the origin of every setting.
    QString plantSettings(const OtherUser& other, const QByteArray& text, const QString& name = "QUORIX.INI")
    {
        EXPECT_EQ(other.plant(shared.path(), {{name, text}}), "ok");
        settings::setOrigin({shared.file(name), writersOfFile(shared.file(name))});
        return shared.file(name);
    }
    TempHome shared; // the data folder every user writes into (0777, root's)
    TempHome own;    // root's own folder: the opener and the programs' notes
    ScriptedSeam scripted;
    platform::ScriptedDialogs* seam = scripted.seam;
    std::unique_ptr<settings::Provider> oldSettings;
};

} // namespace

// A list the settings dialog's buttons edit, a help entry and a document
// the program shows: each another user's executable file of the shared
// folder, each opened with the document opener and never run.
TEST_F(NameGateRoads, ADocumentIsOpenedAndNeverRunWhateverItsExecuteBit)
{
    OTHER_USER_OR_SKIP(other);
    ASSERT_EQ(other.plant(shared.path(), {{"Kennungen.TXT", programText("kennungen")},
                                          {"hilfe.sh", programText("hilfe")},
                                          {"Bericht.PDF", programText("bericht")},
                                          {"Online-Hilfe.txt", "Handbuch (PDF)=" + QFile::encodeName(shared.file("hilfe.sh")) + "\r\n"}}),
              "ok");
    for (const char* name : {"Kennungen.TXT", "hilfe.sh", "Bericht.PDF"})
        ASSERT_TRUE(chmodPath(shared.file(name), 0777));

    OpenHomeFile("Kennungen.TXT"); // "Liste Kennung"
    const QList<HelpMenuEntry> help = HelpMenuEntries(shared.path());
    ASSERT_EQ(help.size(), 1);
    EXPECT_EQ(help[0].caption, "Handbuch (PDF)");
    OpenHelpTarget(help[0]);
    EXPECT_TRUE(ExecuteFile(shared.file("Bericht.PDF"), QString(), QString(), true));

    QElapsedTimer t;
    t.start();
    while (opened().size() < 3 && t.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_EQ(opened(), (QStringList{shared.file("Kennungen.TXT"), shared.file("hilfe.sh"), shared.file("Bericht.PDF")}));
    for (const char* marker : {"kennungen", "hilfe", "bericht"})
        EXPECT_FALSE(QFile::exists(own.file(marker))) << marker;
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join('\n').toStdString();
}

// A help entry another user wrote that names root's private file opens
// nothing and says why, in the same words whether the file is there or
// not; root's own help file opens it.
TEST_F(NameGateRoads, AHelpEntryOpensOnlyWhatTheWritersOfTheHelpFileCouldRead)
{
    OTHER_USER_OR_SKIP(other);
    PrivateFile secret;
    const QString missing = secret.dir.file("fehlt.pdf");
    ASSERT_EQ(other.plant(shared.path(), {{"Online-Hilfe.txt", "Geheim=" + QFile::encodeName(secret.path()) +
                                                                   "\r\nFehlt=" + QFile::encodeName(missing) + "\r\n"}}),
              "ok");
    const QList<HelpMenuEntry> help = HelpMenuEntries(shared.path());
    ASSERT_EQ(help.size(), 2);
    OpenHelpTarget(help[0]);
    OpenHelpTarget(help[1]);
    ASSERT_EQ(seam->asked().size(), 2);
    QString first = seam->asked().at(0).text;
    QString second = seam->asked().at(1).text;
    EXPECT_TRUE(first.startsWith(secret.path() + " wird nicht gelesen")) << first.toStdString();
    EXPECT_TRUE(first.contains(other.name()));
    EXPECT_EQ(first.replace(secret.path(), "<Name>").replace("Geheim", "<Eintrag>"),
              second.replace(missing, "<Name>").replace("Fehlt", "<Eintrag>"));
    EXPECT_FALSE(QFile::exists(own.file("geoeffnet")));
    secret.expectUntouched();

    // Root's own help file.
    TempHome mine;
    ASSERT_TRUE(mine.writeFile("Online-Hilfe.txt", "Geheim=" + QFile::encodeName(secret.path()) + "\r\n"));
    OpenHelpTarget(HelpMenuEntries(mine.path()).value(0));
    EXPECT_EQ(opened(), QStringList{secret.path()});
}

// The master-data editor's "Formular-Designer": a FD.EXE another user left
// in the data folder, and a designer another user's settings file names,
// are not started; root's own designer is.
TEST_F(NameGateRoads, TheFormDesignerStartsOnlyWhereNoOtherUserCouldHaveWrittenOrNamedIt)
{
    OTHER_USER_OR_SKIP(other);
    ASSERT_EQ(other.plant(shared.path(), {{"fd.exe", programText("fremd")}}), "ok");
    ASSERT_TRUE(chmodPath(shared.file("fd.exe"), 0777));
    ASSERT_EQ(FormDesignerPath(), shared.file("fd.exe"));
    ProgramRun run = StartProgram(FormDesignerName().withText(FormDesignerPath()), {"Platten.FRM"}, shared.path(), true);
    EXPECT_FALSE(run.started);
    EXPECT_TRUE(run.refused.startsWith("Das Programm " + shared.file("fd.exe") + " wird nicht gestartet"))
        << run.refused.toStdString();
    EXPECT_TRUE(run.refused.contains(other.name()));
    ASSERT_TRUE(QFile::remove(shared.file("fd.exe")));

    // Root's designer, named by another user's settings file.
    ASSERT_TRUE(own.writeFile("fd-programm", programText("designer")));
    ASSERT_TRUE(chmodPath(own.file("fd-programm"), 0700));
    Program().MainIniPath =
        plantSettings(other, "[Programme]\r\nFormDesigner=" + QFile::encodeName(own.file("fd-programm")) + "\r\n");
    ASSERT_EQ(FormDesignerPath(), own.file("fd-programm"));
    run = StartProgram(FormDesignerName().withText(FormDesignerPath()), {"Platten.FRM"}, shared.path(), true);
    EXPECT_FALSE(run.started);
    EXPECT_TRUE(run.refused.contains("FormDesigner")) << run.refused.toStdString();
    EXPECT_TRUE(run.refused.contains(other.name())) << run.refused.toStdString();
    EXPECT_FALSE(QFile::exists(own.file("designer")));
    EXPECT_FALSE(QFile::exists(own.file("fremd")));

    // Root's own settings file names it: it starts.
    ASSERT_TRUE(QFile::remove(shared.file("QUORIX.INI")));
    ASSERT_TRUE(shared.writeFile("QUORIX.INI", "[Programme]\r\nFormDesigner=" + QFile::encodeName(own.file("fd-programm")) + "\r\n"));
    ASSERT_TRUE(chmodPath(shared.file("QUORIX.INI"), 0644));
    run = StartProgram(FormDesignerName().withText(FormDesignerPath()), {"Platten.FRM"}, shared.path(), true);
    EXPECT_TRUE(run.started) << run.refused.toStdString() << run.error.toStdString();
    EXPECT_EQ(QString::fromUtf8(own.readFile("designer")), "gestartet\n");
}

// The order-list panel: a program the data folder's owner names in his own
// settings file (0644) starts for root; the same name in a file of another
// user is refused, and the panel says why instead of going without a word.
TEST_F(NameGateRoads, TheOrderListPanelStartsTheAdministratorsProgramAndNamesAnyOtherRefusal)
{
    OTHER_USER_OR_SKIP(other);
    TempHome programs; // the administrator's folder of programs
    ASSERT_EQ(::chown(QFile::encodeName(programs.path()).constData(), other.uid(), other.gid()), 0);
    ASSERT_TRUE(chmodPath(programs.path(), 0755));
    ASSERT_EQ(other.plant(programs.path(), {{"auftragsliste", programText("liste")}}), "ok");
    ASSERT_TRUE(chmodPath(programs.file("auftragsliste"), 0755));
    Order().CurrentOrderFile = shared.file("Meier.WOP");
    QList<OrderListStatus> shown;
    OrderListStatusView() = [&shown](const OrderListStatus& s) { shown << s; };
    settings::set("AuflistePfad", programs.file("auftragsliste"));
    const QString ini = plantSettings(other, "[Grundwerte]\r\n");
    ASSERT_TRUE(chmodPath(ini, 0644));
    settings::setOrigin({ini, writersOfFile(ini)});

    // The data folder is root's: another user's file names no program.
    OrderListStatus s = UpdateOrderListStatus();
    EXPECT_FALSE(s.programExists);
    EXPECT_TRUE(s.refused.startsWith("Das Programm " + programs.file("auftragsliste") + " wird nicht gestartet"))
        << s.refused.toStdString();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().refused, s.refused); // the panel shows it
    EXPECT_TRUE(seam->askedTexts().contains(s.refused)); // and says it once
    EXPECT_FALSE(QFile::exists(own.file("liste")));

    // The other user set the data folder up: his program starts for root.
    ASSERT_EQ(::chown(QFile::encodeName(shared.path()).constData(), other.uid(), other.gid()), 0);
    s = UpdateOrderListStatus();
    EXPECT_TRUE(s.programExists);
    EXPECT_TRUE(s.refused.isEmpty()) << s.refused.toStdString();
    EXPECT_EQ(QString::fromUtf8(own.readFile("liste")), "gestartet\n");
    OrderListStatusView() = nullptr;
}

// The label file and the database log another user's settings file names
// ("EtikettenDatei", "DatenbankLogfile"): root's private file is neither
// replaced nor appended to, and nothing new is made in root's private
// folder; root's own settings lead both where they name.
TEST_F(NameGateRoads, LabelRowsAndTheDatabaseLogGoNowhereTheSettingsFilesWritersCouldNotWrite)
{
    OTHER_USER_OR_SKIP(other);
    PrivateFile secret;
    plantSettings(other, "[Grundwerte]\r\n");
    settings::set("EtikettenDatei", secret.path());
    EXPECT_FALSE(ExportLabelsCsv(namegate::Named::setting("EtikettenDatei")));
    ASSERT_FALSE(seam->askedTexts().isEmpty());
    EXPECT_TRUE(seam->askedTexts().last().contains(secret.path() + " wird nicht geschrieben"))
        << seam->askedTexts().last().toStdString();
    EXPECT_TRUE(seam->askedTexts().last().contains(other.name()));

    const settings::Origin foreign{shared.file("QUORIX.INI"), writersOfFile(shared.file("QUORIX.INI"))};
    for (const QString& log : {secret.path(), secret.dir.file("neu.log")}) {
        SetDatabaseLogFile(namegate::Named::from(log, "DatenbankLogfile", foreign));
        WriteDatabaseLog("OPEN Platten");
    }
    EXPECT_TRUE(seam->askedTexts().last().contains("DatenbankLogfile")) << seam->askedTexts().last().toStdString();
    secret.expectUntouched();

    // Root's own settings: the log is written where they say.
    ASSERT_TRUE(own.writeFile("QUORIX.INI", "[Grundwerte]\r\n"));
    SetDatabaseLogFile(namegate::Named::from(own.file("db.log"), "DatenbankLogfile",
                                             {own.file("QUORIX.INI"), writersOfFile(own.file("QUORIX.INI"))}));
    WriteDatabaseLog("OPEN Platten");
    EXPECT_TRUE(own.readFile("db.log").contains("OPEN Platten"));
}

// Root's ordinary batch run in a shared demo folder (0777) whose QUORIX.INI
// another user replaced with one naming root's private file as the
// database: the run opens no database, fails naming why, and the private
// file stays as it was. A script of that user naming an order number in
// root's private folder ("AUFTRAGSNUMMER") neither saves an order there nor
// removes or replaces root's error file there.
TEST_F(NameGateRoads, AnotherUsersSettingsAndScriptsLeadRootsBatchRunNowhereElse)
{
    OTHER_USER_OR_SKIP(other);
    ASSERT_TRUE(shared.copyFrom(demoPath()));
    ASSERT_TRUE(OtherUser::share(shared.path()));
    PrivateFile database;
    PrivateNames errors({"K1.ERR"});
    QByteArray ini = shared.readFile("QUORIX.INI");
    ASSERT_TRUE(ini.contains("[Version]\r\n"));
    ini.replace("[Version]\r\n", "[Version]\r\nDatenbank=Provider=SQLite;Data Source=" + QFile::encodeName(database.path()) + "\r\n");
    const QByteArray demoIni = shared.readFile("QUORIX.INI");
    ASSERT_TRUE(QFile::remove(shared.file("QUORIX.INI")));
    ASSERT_EQ(other.plant(shared.path(), {{"QUORIX.INI", ini}}), "ok");
    ASSERT_TRUE(shared.writeFile("a.bat", "LOGFILE=N\r\nAUFTRAGSNUMMER=A1\r\nSPEICHERN\r\n"));
    TempHome users;
    const auto run = [&](const QString& script) {
        QProcess p;
        startBatchProgram(p, shared.path(), script, users.path());
        EXPECT_TRUE(p.waitForFinished(120000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    };
    EXPECT_EQ(run("a.bat"), 1);
    const QString said = codepage::fromAnsi(shared.readFile("a.ERR"));
    EXPECT_TRUE(said.contains("Die Datenbank wird nicht geöffnet")) << said.toStdString();
    EXPECT_TRUE(said.contains(other.name())) << said.toStdString();
    EXPECT_FALSE(QFile::exists(shared.file("A1.WOP")));
    database.expectUntouched();

    // The demo's settings again; the other user's script.
    ASSERT_TRUE(QFile::remove(shared.file("QUORIX.INI")));
    ASSERT_TRUE(shared.writeFile("QUORIX.INI", demoIni));
    ASSERT_EQ(other.plant(shared.path(), {{"k.bat", "LOGFILE=N\r\nAUFTRAGSNUMMER=" + QFile::encodeName(errors.dir.file("K1")) +
                                                        "\r\n"}}),
              "ok");
    EXPECT_EQ(run("k.bat"), 1);
    const QString refused = codepage::fromAnsi(shared.readFile("k.ERR"));
    EXPECT_TRUE(refused.contains("Name aus der Batch-Datei nicht verwendet")) << refused.toStdString();
    EXPECT_TRUE(refused.contains(other.name())) << refused.toStdString();
    errors.expectUntouched();
}
