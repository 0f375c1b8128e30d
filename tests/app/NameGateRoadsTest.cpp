// Every road by which a name read from a file reaches a program, a
// database, a document opener or a file, planted by a second real user in
// a shared folder and met by root's click or run: root's private files stay
// as they were, nothing another user could have written is started, a
// document is opened and never run, and what the data folder's owner set
// up works for every worker.

#include "app/HelpAndPrograms.h"
#include "app/ProductionDocuments.h"
#include "app/SettingsDialogBehaviour.h"
#include "foundation/DataModule.h"
#include "foundation/LibFiles.h"
#include "masterdata/AssemblyFiles.h"
#include "masterdata/ImportForm.h"
#include "masterdata/OrderImport.h"
#include "masterdata/RecordForm.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"
#include "platform/NameGate.h"
#include "platform/Process.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "reports/LabelPrintDialog.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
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

// The order-list panel: a program another user's settings file (0644)
// names is refused, and the panel says why instead of going without a
// word - for root also where that user set the data folder up (a worker's
// own group folder): root trusts no one but root. Root's own settings file
// names it, and it starts.
TEST_F(NameGateRoads, TheOrderListPanelStartsNoProgramAnotherUserNamesForRoot)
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

    // The other user set the data folder up (his 2775 group folder): his
    // program still does not start for root, in the same words.
    ASSERT_EQ(::chown(QFile::encodeName(shared.path()).constData(), other.uid(), other.gid()), 0);
    ASSERT_TRUE(chmodPath(shared.path(), 02775));
    const OrderListStatus asHis = UpdateOrderListStatus();
    EXPECT_FALSE(asHis.programExists);
    EXPECT_EQ(asHis.refused, s.refused);
    EXPECT_FALSE(QFile::exists(own.file("liste")));

    // Root's own settings file names root's own program: it starts.
    ASSERT_TRUE(own.writeFile("auftragsliste", programText("liste")));
    ASSERT_TRUE(chmodPath(own.file("auftragsliste"), 0755));
    ASSERT_TRUE(own.writeFile("QUORIX.INI", "[Grundwerte]\r\n"));
    settings::setOrigin({own.file("QUORIX.INI"), writersOfFile(own.file("QUORIX.INI"))});
    settings::set("AuflistePfad", own.file("auftragsliste"));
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

// The roads by which a setting leads an import or the assembly tab to a
// file or folder, one row each: the settings file of another user names
// root's private folder (or a file there), root's click goes nowhere
// there and is told why, naming the setting and the user; the same names
// in root's own settings file lead where they say.
TEST_F(NameGateRoads, ImportAndAssemblyNamesLeadNoFurtherThanTheSettingsFilesWriters)
{
    OTHER_USER_OR_SKIP(other);
    PrivateNames secret({"auftrag.csv"});
    // A formula file of root's in the private folder, as the start loads it.
    TAssemblyWorkspace& w = AssemblyWorkspace();
    ResetAssemblyGrids(w);
    w.BGRFormelGrid.SetCellText(1, w.BGRFormelGrid.AppendRow(), "2");
    ASSERT_TRUE(WriteAssemblyFormulas(secret.dir.file("Default.WKA")));
    ASSERT_TRUE(chmodPath(secret.dir.file("Default.WKA"), 0600));
    const QByteArray formulas = secret.dir.readFile("Default.WKA");
    ASSERT_FALSE(formulas.isEmpty());
    ASSERT_TRUE(own.writeFile("QUORIX.INI", "[Grundwerte]\r\n"));
    const settings::Origin mine{own.file("QUORIX.INI"), writersOfFile(own.file("QUORIX.INI"))};

    struct Road {
        const char* what;
        QString key;
        // Takes the road; whether it reached the private folder.
        std::function<bool(const std::optional<settings::Origin>& foreign)> take;
    };
    const Road roads[] = {
        {"the import dialog's start folder", "Importpfad",
         [&](const std::optional<settings::Origin>&) {
             settings::set("Importpfad", secret.path());
             TImportForm form;
             PrepareImportForm(form, TImportData{});
             return form.InitialFolder == secret.path();
         }},
        {"the import file the settings name", "Importdatei",
         [&](const std::optional<settings::Origin>& from) {
             import_dialog().FileName = secret.dir.file("auftrag.csv");
             import_dialog().From = from ? *from : mine;
             QString offered;
             ImportHooksInForce().ExecImportForm = [&offered](TImportForm& form) {
                 offered = form.FullFileName;
                 return 2;
             };
             RunOrderImport();
             ImportHooksInForce().ExecImportForm = nullptr;
             import_dialog() = TExportDialogState();
             return offered == secret.dir.file("auftrag.csv");
         }},
        {"the assembly files found in the assembly folder", "KelvaPfad",
         [&](const std::optional<settings::Origin>&) {
             settings::set("KelvaPfad", secret.path());
             ResetAssemblyGrids(w);
             LoadAssemblyFormulas("Default.WKA", false); // as the start loads it
             const bool read = w.BGRFormelGrid.Rows() == 1;
             ResetAssemblyGrids(w);
             return read;
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        plantSettings(other, "[Grundwerte]\r\n");
        const settings::Origin foreign = *settings::origin(road.key);
        const qsizetype asked = seam->askedTexts().size();
        EXPECT_FALSE(road.take(foreign));
        ASSERT_GT(seam->askedTexts().size(), asked);
        const QString said = seam->askedTexts().at(asked);
        EXPECT_TRUE(said.contains(road.key)) << said.toStdString();
        EXPECT_TRUE(said.contains(other.name())) << said.toStdString();
        ASSERT_TRUE(QFile::remove(shared.file("QUORIX.INI")));

        settings::setOrigin(mine);
        EXPECT_TRUE(road.take(std::nullopt));
        settings::set(road.key, QString());
    }
    // Root's files as they were, and nothing beside them.
    QStringList names = QDir(secret.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Default.WKA", "auftrag.csv"}));
    EXPECT_EQ(secret.dir.readFile("auftrag.csv"), QByteArray("nur für mich"));
    EXPECT_EQ(secret.dir.readFile("Default.WKA"), formulas);
    for (const char* name : {"Default.WKA", "auftrag.csv"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(secret.dir.file(name)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
        EXPECT_EQ(st.st_uid, 0u) << name;
    }
}

// A workshop's group folder (setgid 2775, its files the group's to write):
// the QUORIX.INI another member keeps there names the shared SQLite
// database of the folder, and root's batch run uses it; the same file
// naming root's private database (0600, in root's 0700 folder) is refused
// with the gate's words, and root's file stays as it was.
TEST_F(NameGateRoads, AGroupFoldersSettingsFileNamesItsSharedDatabaseAndNoPrivateOne)
{
    OTHER_USER_OR_SKIP(other);
    TempHome group;
    ASSERT_TRUE(group.copyFrom(demoPath()));
    const auto groupsToWrite = [&](const QString& path, mode_t mode) {
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 0, other.gid()), 0);
        EXPECT_TRUE(chmodPath(path, mode));
    };
    groupsToWrite(group.path(), 02775);
    QDirIterator it(group.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        groupsToWrite(path, it.fileInfo().isDir() ? 02775 : 0664);
    }
    ASSERT_TRUE(group.writeFile("Stammdaten.db3", QByteArray()));
    groupsToWrite(group.file("Stammdaten.db3"), 0664);
    ASSERT_TRUE(group.writeFile("a.bat", "LOGFILE=N\r\n"));
    PrivateFile database;
    const QByteArray demoIni = group.readFile("QUORIX.INI");
    ASSERT_TRUE(demoIni.contains("[Version]\r\n"));
    TempHome users;
    const auto runNaming = [&](const QByteArray& source) {
        QByteArray ini = demoIni;
        ini.replace("[Version]\r\n", "[Version]\r\nDatenbank=Provider=SQLite;Data Source=" + source + "\r\n");
        QFile::remove(group.file("QUORIX.INI"));
        EXPECT_EQ(other.plant(group.path(), {{"QUORIX.INI", ini}}), "ok");
        EXPECT_TRUE(chmodPath(group.file("QUORIX.INI"), 0664));
        QFile::remove(group.file("a.ERR"));
        QProcess p;
        startBatchProgram(p, group.path(), "a.bat", users.path());
        EXPECT_TRUE(p.waitForFinished(120000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    };

    EXPECT_EQ(runNaming("Stammdaten.db3"), 0) << codepage::fromAnsi(group.readFile("a.ERR")).toStdString();
    EXPECT_GT(QFileInfo(group.file("Stammdaten.db3")).size(), 0); // its tables were made

    EXPECT_EQ(runNaming(QFile::encodeName(database.path())), 1);
    const QString said = codepage::fromAnsi(group.readFile("a.ERR"));
    EXPECT_TRUE(said.contains("Die Datenbank wird nicht geöffnet")) << said.toStdString();
    EXPECT_TRUE(said.contains(other.name())) << said.toStdString();
    EXPECT_FALSE(said.contains(database.path())) << said.toStdString();
    database.expectUntouched();
}

// Rights are judged as their owner could make them. On every road of the
// table a file of the other user names what only root may read, write or
// start - his file made 0444, and his file in a folder of his made 0000:
// each road is refused as for his 0644 file and says so naming him, no
// program starts, and root's private files stay as they were.
TEST_F(NameGateRoads, EveryRoadCountsTheOwnerOfTheNamingFileWhateverItsRights)
{
    OTHER_USER_OR_SKIP(other);
    PrivateNames secret({"geheim.db3", "geheim.txt", "auftrag.csv"});
    const QString secretFile = secret.dir.file("geheim.txt");
    ASSERT_TRUE(own.writeFile("programm", programText("gestartet")));
    ASSERT_TRUE(chmodPath(own.file("programm"), 0700));
    TempHome his; // the other user's folder, made 0000 for the second planting
    ASSERT_TRUE(chmodPath(his.path(), 0755));
    ASSERT_EQ(::chown(QFile::encodeName(his.path()).constData(), other.uid(), other.gid()), 0);
    const QByteArray program = QFile::encodeName(own.file("programm"));
    const QByteArray ini = "[Programme]\r\nFormDesigner=" + program + "\r\nExportProgramm=" + program + "\r\n[Grundwerte]\r\n";
    const QByteArray help = "Geheim=" + QFile::encodeName(secretFile) + "\r\n";

    // Where the planted files stand, and their origin for the settings.
    QString folder;
    settings::Origin from;
    // Runs a road; what it said (its refusal), or "" where it went through.
    const auto said = [&](const std::function<QString()>& road) {
        const qsizetype asked = seam->askedTexts().size();
        QString text = road();
        const QStringList all = seam->askedTexts();
        for (qsizetype i = asked; i < all.size(); ++i)
            text += '\n' + all.at(i);
        return text.trimmed();
    };
    struct Road {
        const char* what;
        std::function<QString()> take;
    };
    const Road roads[] = {
        {"the database (SQLite file)",
         [&] {
             Program().DatabaseMode = true;
             Program().DatabaseString = "Provider=SQLite;Data Source=" + secret.dir.file("geheim.db3");
             Program().DatabaseFrom = from;
             QString text = DatabaseRefusal();
             QString error;
             EXPECT_FALSE(OpenDatabaseConnection(Program().DatabaseString, "quorix-probe", &error));
             ReleaseDatabaseConnection("quorix-probe");
             EXPECT_TRUE(error.startsWith("Die Datenbank wird nicht geöffnet")) << error.toStdString();
             Program().DatabaseMode = false;
             Program().DatabaseString.clear();
             Program().DatabaseFrom.reset();
             return text;
         }},
        {"the database (server)",
         [&] {
             Program().DatabaseString = "Provider=PostgreSQL;Host=127.0.0.1;Database=quorix";
             Program().DatabaseFrom = from;
             const QString text = DatabaseRefusal();
             Program().DatabaseString.clear();
             Program().DatabaseFrom.reset();
             return text;
         }},
        {"DatenbankLogfile",
         [&] {
             SetDatabaseLogFile(namegate::Named::from(secretFile, "DatenbankLogfile", from));
             WriteDatabaseLog("OPEN Platten");
             SetDatabaseLogFile({});
             return QString();
         }},
        {"AuflistePfad",
         [&] {
             settings::set("AuflistePfad", own.file("programm"));
             const QString text = UpdateOrderListStatus().refused;
             settings::set("AuflistePfad", QString());
             return text;
         }},
        {"[Programme] ExportProgramm", [&] { return RunExternalExport(QString()) == -1 ? QString() : QString("gestartet"); }},
        {"[Programme] FormDesigner",
         [&] { return StartProgram(FormDesignerName().withText(FormDesignerPath()), {}, shared.path(), true).refused; }},
        {"the \"?\" menu",
         [&] {
             const QList<HelpMenuEntry> entries = HelpMenuEntries(folder);
             EXPECT_EQ(entries.size(), 1);
             if (!entries.isEmpty())
                 OpenHelpTarget(entries.first());
             return QString();
         }},
        {"EtikettenDatei",
         [&] {
             settings::set("EtikettenDatei", secretFile);
             EXPECT_FALSE(ExportLabelsCsv(namegate::Named::setting("EtikettenDatei")));
             return QString();
         }},
        {"SDPlattenDateiname, ResteDateiname, Importdatei, Aktuelle Datei (Read)",
         [&] {
             QString text;
             for (const char* key : {"SDPlattenDateiname", "ResteDateiname", "Importdatei", "Aktuelle Datei"})
                 text += namegate::refusal(namegate::Named::from(secretFile, key, from), secretFile, namegate::Use::Read);
             return text;
         }},
        {"Datenpfad",
         [&] {
             settings::set("Datenpfad", secret.path());
             const QString text = DataFolderRefusal(secret.dir.file("Kueche.WOP"), filehandle::Access::Read) +
                                  DataFolderRefusal(secret.dir.file("Kueche.WOP"), filehandle::Access::Write);
             settings::set("Datenpfad", QString());
             return text;
         }},
        {"output folders, MitnehmenVerzeichnis",
         [&] {
             QString text;
             for (const char* key : {"PDF_Pfad", "Exportpfad", "BAZPfad", "MitnehmenVerzeichnis"}) {
                 settings::set(key, secret.path());
                 const QString refused = settings::folderRefusal(key, secret.path());
                 EXPECT_FALSE(refused.isEmpty()) << key;
                 text += refused;
                 settings::set(key, QString());
             }
             return text;
         }},
        {"Importpfad, KelvaPfad",
         [&] {
             settings::set("Importpfad", secret.path());
             TImportForm form;
             PrepareImportForm(form, TImportData{});
             EXPECT_NE(form.InitialFolder, secret.path());
             settings::set("Importpfad", QString());
             settings::set("KelvaPfad", secret.path());
             ResetAssemblyGrids(AssemblyWorkspace());
             LoadAssemblyFormulas("Default.WKA", false);
             settings::set("KelvaPfad", QString());
             return QString();
         }},
        {"pictures a file names",
         [&] {
             int handle = -1;
             const int error = filehandle::openNamedToRead(from.writers, secretFile, &handle);
             EXPECT_EQ(error, filehandle::kBeyondWriters);
             if (handle >= 0)
                 ::close(handle);
             return filehandle::openReason(error, secretFile);
         }},
    };
    for (const bool inClosedFolder : {false, true}) {
        // His settings file, and his help file beside it.
        folder = inClosedFolder ? his.path() : shared.path();
        for (const char* name : {"QUORIX.INI", "Online-Hilfe.txt"})
            QFile::remove(QDir(folder).filePath(name));
        ASSERT_EQ(other.plant(folder, {{"QUORIX.INI", ini}, {"Online-Hilfe.txt", help}}), "ok");
        for (const char* name : {"QUORIX.INI", "Online-Hilfe.txt"})
            ASSERT_TRUE(chmodPath(QDir(folder).filePath(name), inClosedFolder ? 0644 : 0444));
        if (inClosedFolder) {
            ASSERT_TRUE(chmodPath(his.path(), 0000));
        }
        Program().MainIniPath = QDir(folder).filePath("QUORIX.INI");
        from = {Program().MainIniPath, writersOfFile(Program().MainIniPath)};
        settings::setOrigin(from);
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(road.what) + (inClosedFolder ? ", his file in his folder made 0000" : ", his file made 0444"));
            const QString text = said(road.take);
            EXPECT_TRUE(text.contains(other.name())) << text.toStdString();
        }
        ASSERT_TRUE(chmodPath(his.path(), 0755));
    }
    EXPECT_FALSE(QFile::exists(own.file("gestartet")));
    EXPECT_FALSE(QFile::exists(own.file("geoeffnet")));
    secret.expectUntouched();
}

// Root's batch runs, met by files of the other user that only their rights
// would have passed before: his QUORIX.INI made 0444 naming root's private
// database, his script made 0444 copying root's private file into the
// shared folder ("DATEI KOPIEREN"), and his import definition (0644) in his
// own data folder made 0000 naming root's private list. Each run fails
// naming him, and nothing of root's ends up in the shared folder.
TEST_F(NameGateRoads, RootsBatchRunCountsTheOwnerOfAPlantedFileWhateverItsRights)
{
    OTHER_USER_OR_SKIP(other);
    PrivateNames secret({"geheim.db3", "geheim.txt"});
    TempHome lists; // root's private list
    ASSERT_TRUE(chmodPath(lists.path(), 0700));
    ASSERT_TRUE(lists.writeFile("liste.csv", "Geheimteil;2;MDF 19;700;300\r\n"));
    ASSERT_TRUE(chmodPath(lists.file("liste.csv"), 0600));
    TempHome users;
    const auto run = [&](const QString& home, const QString& script) {
        QProcess p;
        startBatchProgram(p, home, script, users.path());
        EXPECT_TRUE(p.waitForFinished(120000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    };
    const auto errorFile = [](const QString& home, const char* name) {
        QFile f(QDir(home).filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? codepage::fromAnsi(f.readAll()) : QString();
    };
    ASSERT_TRUE(shared.copyFrom(demoPath()));
    ASSERT_TRUE(OtherUser::share(shared.path()));
    const QByteArray demoIni = shared.readFile("QUORIX.INI");

    // His settings file, 0444, names root's private database.
    QByteArray ini = demoIni;
    ini.replace("[Version]\r\n", "[Version]\r\nDatenbank=Provider=SQLite;Data Source=" +
                                     QFile::encodeName(secret.dir.file("geheim.db3")) + "\r\n");
    ASSERT_TRUE(QFile::remove(shared.file("QUORIX.INI")));
    ASSERT_EQ(other.plant(shared.path(), {{"QUORIX.INI", ini}}), "ok");
    ASSERT_TRUE(chmodPath(shared.file("QUORIX.INI"), 0444));
    ASSERT_TRUE(shared.writeFile("a.bat", "LOGFILE=N\r\n"));
    EXPECT_EQ(run(shared.path(), "a.bat"), 1);
    QString said = errorFile(shared.path(), "a.ERR");
    EXPECT_TRUE(said.contains("Die Datenbank wird nicht geöffnet")) << said.toStdString();
    EXPECT_TRUE(said.contains("(" + other.name() + ")")) << said.toStdString();

    // The demo's settings again; his script, 0444, copies root's file.
    ASSERT_TRUE(QFile::remove(shared.file("QUORIX.INI")));
    ASSERT_TRUE(shared.writeFile("QUORIX.INI", demoIni));
    ASSERT_EQ(other.plant(shared.path(), {{"k.bat", "LOGFILE=N\r\nDATEI KOPIEREN=\"" +
                                                       QFile::encodeName(secret.dir.file("geheim.txt")) + "\" \"" +
                                                       QFile::encodeName(shared.file("kopie.txt")) + "\"\r\n"}}),
              "ok");
    ASSERT_TRUE(chmodPath(shared.file("k.bat"), 0444));
    EXPECT_EQ(run(shared.path(), "k.bat"), 1);
    said = errorFile(shared.path(), "k.ERR");
    EXPECT_TRUE(said.contains("(" + other.name() + ")")) << said.toStdString();
    EXPECT_FALSE(QFile::exists(shared.file("kopie.txt")));

    // His own data folder, made 0000, with his import definition naming
    // root's private list; root's script imports it and saves the order.
    TempHome his;
    ASSERT_TRUE(his.copyFrom(demoPath()));
    ASSERT_TRUE(OtherUser::share(his.path()));
    ASSERT_EQ(::chown(QFile::encodeName(his.path()).constData(), other.uid(), other.gid()), 0);
    ASSERT_EQ(other.plant(his.path(), {{"P.IMP", "[System]\r\nDatei=" + QFile::encodeName(lists.file("liste.csv")) +
                                                     "\r\nTrennzeichen=;\r\nStartzeile=1\r\n[Felder]\r\nFeld1=1\r\n"
                                                     "Feld2=2\r\nFeld3=4\r\nFeld4=5\r\nFeld5=6\r\n"}}),
              "ok");
    ASSERT_TRUE(his.writeFile("i.bat", "LOGFILE=N\r\nIMPORT IMP=P.IMP\r\nAUFTRAGSNUMMER=K1\r\nSPEICHERN\r\n"));
    ASSERT_TRUE(chmodPath(his.path(), 0000));
    EXPECT_NE(run(his.path(), "i.bat"), 0);
    ASSERT_TRUE(chmodPath(his.path(), 0755));
    said = errorFile(his.path(), "i.ERR");
    EXPECT_TRUE(said.contains("(" + other.name() + ")")) << said.toStdString();
    QDirIterator files(his.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_FALSE(f.readAll().contains("Geheimteil")) << file.toStdString();
    }
    EXPECT_EQ(lists.readFile("liste.csv"), QByteArray("Geheimteil;2;MDF 19;700;300\r\n"));
    secret.expectUntouched();
}
