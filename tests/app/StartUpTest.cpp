/*
 * Tests the program's start-up and close sequence. The fixture replaces the start hooks with
 * lambdas that append to one trace list and keeps the master tables as in-memory FakeTable
 * entries, so tests compare the trace with an expected call order. start() runs
 * ResolveStartFolders and then StartUp with a TraceSurface that writes window events into the same
 * trace. FormCloseQuery then runs on the state StartUp left behind. Dialogs go through a scripted
 * seam: answers are queued before a call and asked() records each request. SetUp and TearDown
 * reset the Program(), Frame() and Order() state and save and restore the grid layouts, because
 * these persist between cases.
 */
#include "app/CloseQuery.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "app/StartUp.h"
#include "foundation/LibOrder.h"
#include "foundation/Logs.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/OrderImport.h"
#include "optimiser/FlawData.h"
#include "optimiser/FlawList.h"
#include "masterdata/Services.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <optional>

using platform::Button;

namespace {

// Records the window side of start-up into the shared trace.
class TraceSurface : public StartUpSurface {
public:
    // Holds a reference to the fixture's trace, so it must not outlive that list; start() builds
    // one on the stack for a single StartUp call.
    explicit TraceSurface(QStringList& trace) : trace_(trace) {}
    void showStartStatus(const QString& t) override { trace_ << "status " + t; }
    // Returns no widget; in master-data-only mode this entry must be the last one traced.
    QWidget* enterMasterDataOnlyMode() override
    {
        trace_ << "ui masterdata only";
        return nullptr;
    }
    void showMainWindow() override { trace_ << "ui show"; }
    void enterViewOnlyMode() override { trace_ << "ui view only"; }
    // The delay comes from Startfenster in the main settings file, so SetUp's file with
    // Startfenster=0 gives "ui start window 0".
    void showStartWindow(int ms) override { trace_ << QStringLiteral("ui start window %1").arg(ms); }

private:
    QStringList& trace_;
};

// A master table in memory: edits set the modified flag, a save writes when
// it is set (as the text tables do) and the table stays usable.
struct FakeTable {
    QString value;
    // Decides whether a save writes anything; SaveTable clears it only when the save succeeds.
    bool modified = false;
    // Only matters together with modified: an unchanged table still saves fine with this set.
    bool cannotSave = false; // held by another program, the wait ended
    // Each successful save of a modified table appends value, so two edits with a save after each
    // give two entries.
    QStringList written; // the values written to disk, in order
};

class StartUpTest : public ::testing::Test {
protected:
    // The current folder is recorded first because start() moves it to the home folder, and
    // TearDown puts it back.
    void SetUp() override
    {
        oldDir = QDir::currentPath();
        // Runs before the order is reset, so it captures the columns the program began with into
        // this case's temporary home.
        saveGridLayouts();
        Program().reset();
        Frame().reset();
        InstallDefaultHooks();
        Order().Reset();
        AssemblyModifiedFlags() = TAssemblyModifiedFlags();
        // A fresh in-memory provider per case keeps settings::set and settings::checked off the
        // disk and free of earlier cases' values.
        settings::setProvider(std::make_unique<settings::MemoryProvider>());
        StartHooks& h = Hooks();
        // A fixed computer name makes UserDirectory "WERKSTATT" in every case that gives no /user
        // switch.
        h.ComputerName = [] { return QStringLiteral("WERKSTATT"); };
        h.AppDataSettingsFile = [this] { return home.path() + "/appdata/Quorix/Quorix.INI"; };
        // operator[] creates a default entry for each table so SaveTable finds one; the map's
        // sorted order is not the save order under test.
        for (const char* t : {"Platten", "Rest", "Stangen", "Artikel", "Service", "Kanten", "Kunden"})
            tables[QString::fromLatin1(t)];
        h.OpenTable = [this](const QString& t) {
            trace << "open " + t;
            return true;
        };
        // The save is traced before its outcome, so a failed table still shows "save <name>". It
        // fails only when the table is both modified and cannot be saved, and the flag stays set
        // so the changes survive for a later close. Example: Platten modified to "Spanplatte 19"
        // gives written ["Spanplatte 19"] and modified false.
        h.SaveTable = [this](const QString& t) {
            trace << "save " + t;
            FakeTable& table = tables[t];
            if (table.modified && table.cannotSave)
                return false;
            if (table.modified)
                table.written << table.value;
            table.modified = false;
            return true;
        };
        // Calls the real ReadSettings with an empty command line, so effects of the settings file
        // such as IniVersion, MasterPassword and grid columns take place while the step is still
        // traced.
        h.ReadSettings = [this] {
            trace << "ReadSettings";
            ReadSettings(CommandLine());
        };
        h.LoadLanguageFile = [this] { trace << "LoadLanguageFile"; };
        h.CreateTables = [this] { trace << "CreateTables"; };
        h.LoadSelectionWindow = [this] { trace << "LoadSelectionWindow"; };
        h.SaveSelectionWindow = [this] { trace << "SaveSelectionWindow"; };
        h.TranslateAllForms = [this] { trace << "TranslateAllForms"; };
        // An empty lastFile stands for no last order, so "/OPEN=LAST" then leads to a new order.
        h.ReadLastFileName = [this] { return lastFile; };
        h.OrderFileRead = [this](const QString& f) { trace << "OrderFileRead " + f; };
        // The flag is traced as a number, giving "NewOrder 0" for a start without the dialog.
        h.NewOrder = [this](bool dialog) { trace << QStringLiteral("NewOrder %1").arg(dialog); };
        // Traced as ask, withCancel, force; a close traces "OrderFileWrite 1 1 0". Returning false
        // when cancelOrder is set acts as Cancel at the order question.
        h.OrderFileWrite = [this](bool ask, bool withCancel, bool force) {
            trace << QStringLiteral("OrderFileWrite %1 %2 %3").arg(ask).arg(withCancel).arg(force);
            return !cancelOrder;
        };
        h.CloseOrderFile = [this] { trace << "CloseOrderFile"; };
        h.RunBatchScript = [this](const QString& s) { trace << "RunBatchScript " + s; };
        h.WriteSettings = [this] { trace << "WriteSettings"; };
        h.SaveFormulaCollection = [this] { trace << "SaveFormulaCollection"; };
        h.SaveFlawData = [this] { trace << "SaveFlawData"; };
        // The minimal main settings file: version STD and a zero start-window delay. Cases
        // overwrite it to test other settings.
        home.writeFile("QUORIX.INI", "[Version]\r\nQuorix_Version=STD\r\n[Grundwerte]\r\nStartfenster=0\r\n");
    }
    void TearDown() override
    {
        QDir::setCurrent(oldDir);
        // The hooks capture this fixture; putting the defaults back keeps later code from calling
        // lambdas of a destroyed fixture.
        InstallDefaultHooks();
        Program().reset();
        Frame().reset();
        Order().Reset();
        BatchErrors.clear();
        OrderErrorFlag = false;
        restoreGridLayouts();
    }
    // Reading the settings lays the order grids out anew; the cases after
    // this one find the columns the program started with.
    QString layoutFile() const { return home.path() + "/Spalten.INI"; }
    // Writes every column of both order grids to Spalten.INI in the temporary home.
    void saveGridLayouts()
    {
        platform::IniFile ini(layoutFile());
        for (OrderGrid* g : {&Order().SG_Quorix, &Order().SG_Zusatz})
            for (int c = 0; c < g->ColCount(); ++c)
                SaveGridLayout(g->layoutName(), ini, *g, c);
    }
    // Shrinks each grid to one column, applies the stored column order if there is one, then loads
    // column 0, 1, … until LoadGridLayout returns false. The empty loop body is deliberate: all
    // the work happens in the condition.
    void restoreGridLayouts()
    {
        const platform::IniFile ini(layoutFile());
        for (OrderGrid* g : {&Order().SG_Quorix, &Order().SG_Zusatz}) {
            g->SetColCount(1);
            const QString order = ini.ReadString("Spalten", g->layoutName() + "-Anordnung", QString());
            if (!order.isEmpty())
                g->SetColumnOrder(order);
            for (int c = 0; LoadGridLayout(g->layoutName(), ini, *g, c); ++c) {
            }
        }
    }
    // Runs the creation step and StartUp with these parameters.
    void start(QStringList params)
    {
        // ResolveStartFolders must run first; it sets the Program() paths and the current folder
        // that StartUp reads.
        const CommandLine line(params);
        ResolveStartFolders(line);
        TraceSurface ui(trace);
        StartUp(line, ui);
    }
    // Drops the entries with that prefix; for example without("status") leaves only the hook and
    // window entries, so their order can be compared.
    QStringList without(const QString& prefix) const
    {
        QStringList out;
        for (const QString& t : trace)
            if (!t.startsWith(prefix))
                out << t;
        return out;
    }

    testsupport::TempHome home;
    QString oldDir;
    testsupport::ScriptedSeam scripted;
    // Members are built in declaration order, so scripted already exists when its seam is read
    // here.
    platform::ScriptedDialogs* seam = scripted.seam;
    QStringList trace;
    QMap<QString, FakeTable> tables;
    QString lastFile;
    // Makes the OrderFileWrite hook report Cancel.
    bool cancelOrder = false;
};

} // namespace

TEST_F(StartUpTest, NoCommandLineUsesTheCurrentFolderAndTheComputerName)
{
    // With no switches, the home folder is the current folder and the user folder is the computer
    // name.
    QDir::setCurrent(home.path());
    ResolveStartFolders(CommandLine());
    EXPECT_EQ(Program().HomeDirectory, home.path());
    EXPECT_EQ(Program().MainIniPath, home.path() + "/QUORIX.INI");
    EXPECT_EQ(Program().UserDirectory, "WERKSTATT");
    // No folder of that name: the application-data file.
    EXPECT_EQ(Program().UserIniPath, home.path() + "/appdata/Quorix/Quorix.INI");
    EXPECT_FALSE(Program().BoardDataReadOnly);

    // With the folder under the home folder: its USER.INI.
    QDir(home.path()).mkdir("werkstatt");
    // The folder is written in lower case while the name is "WERKSTATT", and the expected path
    // uses the folder's own spelling, so the lookup ignores case here.
    ResolveStartFolders(CommandLine());
    EXPECT_EQ(Program().UserIniPath, home.path() + "/werkstatt/USER.INI");
}

TEST_F(StartUpTest, CommandLineTable)
{
    home.writeFile("daten/my.ini", "");
    const QString d = home.path() + "/daten";
    struct Case {
        QStringList params;
        QString mainIni, userDir, userIni;
        bool dat;
    };
    // The cases check that a relative settings name resolves against /HOME, that "MY.INI" finds
    // my.ini, that switch names ignore case, that the first /user wins ("Lager", not "Buero"), and
    // that /USERINI replaces the user settings path.
    const QList<Case> cases = {
        {{"my.ini", "/HOME=" + d}, d + "/my.ini", "WERKSTATT", home.path() + "/appdata/Quorix/Quorix.INI", false},
        {{"MY.INI", "/home=" + d, "/DAT"}, d + "/my.ini", "WERKSTATT", home.path() + "/appdata/Quorix/Quorix.INI", true},
        {{"/HOME=" + d, "/user=Lager", "/User=Buero"}, d + "/QUORIX.INI", "Lager", home.path() + "/appdata/Quorix/Quorix.INI", false},
        {{"/HOME=" + d, "/USERINI=" + d + "/u.ini"}, d + "/QUORIX.INI", "WERKSTATT", d + "/u.ini", false},
        // An absolute path first: the main settings file, not a switch.
        {{home.path() + "/daten/MY.ini", "/HOME=" + home.path()}, d + "/my.ini", "WERKSTATT",
         home.path() + "/appdata/Quorix/Quorix.INI", false},
        // A switch first: no main settings file from it.
        {{"/DAT", "my.ini", "/HOME=" + d}, d + "/QUORIX.INI", "WERKSTATT", home.path() + "/appdata/Quorix/Quorix.INI", true},
    };
    for (const Case& c : cases) {
        ResolveStartFolders(CommandLine(c.params));
        // Only the case whose /HOME names the temporary home itself expects that folder; all the
        // others expect the daten folder.
        EXPECT_EQ(Program().HomeDirectory, c.params.contains("/HOME=" + home.path()) ? home.path() : d) << c.params.join(' ').toStdString();
        EXPECT_EQ(Program().MainIniPath, c.mainIni) << c.params.join(' ').toStdString();
        EXPECT_EQ(Program().UserDirectory, c.userDir);
        EXPECT_EQ(Program().UserIniPath, c.userIni);
        EXPECT_EQ(Program().BoardDataReadOnly, c.dat);
        // Resolving the folders also makes the home folder the current one.
        EXPECT_EQ(QDir::currentPath(), Program().HomeDirectory);
    }
    // Valid command lines open no dialog.
    EXPECT_TRUE(seam->asked().isEmpty());
}

TEST_F(StartUpTest, MissingHomeFolderIsReportedAndTheStartGoesOn)
{
    QDir::setCurrent(home.path());
    // A missing /HOME folder gives a message, and the current folder remains the home folder.
    ResolveStartFolders(CommandLine({"/HOME=/gibt/es/nicht"}));
    ASSERT_EQ(seam->askedTexts(), QStringList({"Verzeichnis /gibt/es/nicht nicht vorhanden!"}));
    EXPECT_EQ(Program().HomeDirectory, home.path());
    EXPECT_EQ(Program().MainIniPath, home.path() + "/QUORIX.INI");
}

TEST_F(StartUpTest, DefaultAndTestDirSettingsFileAreTheSameFile)
{
    // The file on disk is "QUORIX.INI"; "/TESTDIR" names "Quorix.INI".
    start({"/TESTDIR=" + home.path()});
    EXPECT_EQ(Program().MainIniPath, home.path() + "/QUORIX.INI");
    EXPECT_EQ(Program().IniVersion, "STD");
    // The caption carries the version read from the settings file in brackets.
    EXPECT_EQ(Frame().CaptionBase, "Morvi [STD]");
    // The section is upper case and the key lower case, yet "X1" is read, so these lookups ignore
    // case.
    home.writeFile("sub/Quorix.INI", "[VERSION]\r\nquorix_version=X1\r\n");
    Frame().reset();
    start({"/HOME=" + home.path() + "/sub"});
    EXPECT_EQ(Program().MainIniPath, home.path() + "/sub/Quorix.INI");
    EXPECT_EQ(Program().IniVersion, "X1");
}

TEST_F(StartUpTest, InteractiveStartRunsInOrder)
{
    start({"/HOME=" + home.path()});
    // Settings, language and tables come first. Each master table then shows its status before it
    // opens, and Kunden opens under "Adressen". The CNC status has no hook of its own. The window
    // appears before the new order, and the start window comes last.
    const QStringList expected = {
        "status INI-Files", "ReadSettings", "LoadLanguageFile", "CreateTables",
        "status Lese Platten-Datei", "open Platten", "status Lese Rest-Datei", "open Rest",
        "status Lese Stangen-Datei", "open Stangen", "status Lese Artikel-Datei", "open Artikel",
        "status Lese Service-Datei", "open Service", "status Lese Kanten-Datei", "open Kanten",
        "status Lese Adressen-Datei", "open Kunden", "status Lese Auswahl-Datei", "LoadSelectionWindow",
        "status Lese CNC-Datei", "status Programm starten", "TranslateAllForms", "ui show", "NewOrder 0",
        "ui start window 0"};
    EXPECT_EQ(trace, expected);
    EXPECT_FALSE(Program().BatchRunning);
    EXPECT_FALSE(Order().OrderModified);
    EXPECT_FALSE(settings::checked("Auto_Eintrag", true));
    EXPECT_EQ(Frame().HelpFile, home.path() + "/QUORIX");
    EXPECT_FALSE(Frame().TerminateRequested);
}

TEST_F(StartUpTest, MissingSettingsFileEndsTheProgram)
{
    // Without the main settings file, start-up shows a message and asks the frame to terminate.
    QFile::remove(home.file("QUORIX.INI"));
    start({"/HOME=" + home.path()});
    ASSERT_FALSE(seam->askedTexts().isEmpty());
    EXPECT_EQ(seam->askedTexts().first(), "Ich kann die Datei \"" + home.path() + "/QUORIX.INI\" nicht finden");
    EXPECT_TRUE(Frame().TerminateRequested);
}

TEST_F(StartUpTest, MasterDataOnlyModeEndsAfterEmbedding)
{
    // Master-data-only mode stops after the embedded window, so /OPEN and /BATCH have no effect
    // and leave no batch error.
    start({"/HOME=" + home.path(), "/stammdaten", "/OPEN=x.WOP", "/BATCH=s.txt"});
    EXPECT_EQ(trace.last(), "ui masterdata only");
    EXPECT_FALSE(trace.contains("TranslateAllForms"));
    EXPECT_FALSE(trace.contains("OrderFileRead x.WOP"));
    EXPECT_FALSE(BatchErrors.contains("Stammdaten"));
}

TEST_F(StartUpTest, OpenSwitchAfterTheNoOrderSetting)
{
    // With BeimStartKeinAuftrag set, a new order is made even though a current order file is
    // known; an /OPEN switch still reads its file.
    settings::set("BeimStartKeinAuftrag", true);
    Order().CurrentOrderFile = "letzter.WOP";
    start({"/HOME=" + home.path()});
    EXPECT_TRUE(trace.contains("NewOrder 0"));

    trace.clear();
    start({"/HOME=" + home.path(), "/OPEN=auftrag.WOP"});
    EXPECT_TRUE(trace.contains("OrderFileRead auftrag.WOP"));

    // "LAST" with no last order: a new order; "last" is a file name.
    trace.clear();
    settings::set("BeimStartKeinAuftrag", false);
    // Only the upper-case "LAST" means the last order; "last" is read as a file name.
    start({"/HOME=" + home.path(), "/OPEN=LAST"});
    EXPECT_TRUE(trace.contains("NewOrder 0"));
    trace.clear();
    lastFile = "/srv/a.WOP";
    start({"/HOME=" + home.path(), "/OPEN=LAST"});
    EXPECT_TRUE(trace.contains("OrderFileRead /srv/a.WOP"));
    trace.clear();
    start({"/HOME=" + home.path(), "/OPEN=last"});
    EXPECT_TRUE(trace.contains("OrderFileRead last"));
}

TEST_F(StartUpTest, ViewOnlyBatchAndStartWindow)
{
    // View-only mode traces "ui view only" after "ui show" and before the new order. /ORDER and
    // /IMPORT are kept in Frame() for the batch.
    start({"/HOME=" + home.path(), "/anzeige", "/ORDER=4711", "/IMPORT=imp"});
    EXPECT_TRUE(Program().ViewOnlyMode);
    EXPECT_EQ(without("status").mid(without("status").indexOf("ui show")),
              QStringList({"ui show", "ui view only", "NewOrder 0", "ui start window 0"}));
    EXPECT_EQ(Frame().BatchOrderNumber, "4711");
    EXPECT_EQ(Frame().BatchImportName, "imp");

    // The batch runs instead of the start window.
    Program().reset();
    trace.clear();
    start({"/HOME=" + home.path(), "/BATCH=demo.txt"});
    // A /BATCH script runs last, in place of the start window.
    EXPECT_EQ(trace.mid(trace.size() - 2), QStringList({"NewOrder 0", "RunBatchScript demo.txt"}));

    // Startfenster -1: no start window.
    home.writeFile("QUORIX.INI", "[Version]\r\nQuorix_Version=STD\r\n[Grundwerte]\r\nStartfenster=-1\r\n");
    trace.clear();
    start({"/HOME=" + home.path()});
    EXPECT_EQ(trace.last(), "NewOrder 0");
}

TEST_F(StartUpTest, TestModeShowsTheFolders)
{
    // Test mode shows one dialog listing the home folder, the main settings path and the user
    // settings path, separated by CRLF. With UserIni=N the last line says the user file is not
    // used.
    Program().TestMode = true;
    start({"/HOME=" + home.path()});
    ASSERT_EQ(seam->asked().size(), 1);
    EXPECT_EQ(seam->asked().at(0).text, "HOMEDIR=" + home.path() + "\r\nQUORIX.INI=" + home.path() +
                                            "/QUORIX.INI\r\nUSER.INI=" + home.path() + "/appdata/Quorix/Quorix.INI");
    home.writeFile("QUORIX.INI", "[Version]\r\nQuorix_Version=STD\r\n[Optimierung]\r\nUserIni=N\r\n");
    seam->clearAsked();
    start({"/HOME=" + home.path()});
    EXPECT_TRUE(seam->asked().at(0).text.endsWith("\r\nUSER.INI wird nicht verwendet"));
}

TEST_F(StartUpTest, ColumnLayoutAndHeadingsFromTheSettings)
{
    // Each layout entry begins with the heading. "?" asks for a translation through TranslateText
    // with the key "<grid name>.<column>", so "SG_Quorix.2" becomes "Qty".
    home.writeFile("QUORIX.INI", "[Version]\r\nQuorix_Version=STD\r\n[Spalten]\r\nAuftrag 0=Nr|0|30|\r\n"
                                 "Auftrag 1=Kennung|1|80|\r\nAuftrag 2=?|0|40|\r\nZusatz 0=Nr|0|30|\r\n");
    Hooks().TranslateText = [](const QString& t) { return t == "SG_Quorix.2" ? QStringLiteral("Qty") : t; };
    start({"/HOME=" + home.path()});
    EXPECT_EQ(Order().SG_Quorix.GetCells(1, 0), "Kennung");
    EXPECT_EQ(Order().SG_Quorix.GetCells(2, 0), "Qty");
    // A layout of fewer columns than the program writes gets the missing
    // designed columns after its own, so that nothing written is lost.
    EXPECT_EQ(Order().SG_Quorix.GetColCount(), Order().SG_Quorix.DesignedColCount());
    EXPECT_EQ(Order().SG_Quorix.GetCells(ColLaenge, 0), "Länge");
    // The Zusatz layout names one column, yet the grid has 7 and designed headings follow it.
    EXPECT_EQ(Order().SG_Zusatz.GetColCount(), 7);
    EXPECT_EQ(Order().SG_Zusatz.GetCells(6, 0), "Kennung");
    // German: the heading stays "?".
    OrderGrid grid("SG_Quorix", "Auftrag");
    grid.SetDefaultLayout({"Nr", "?"});
    Hooks().TranslateText = nullptr;
    TranslateGridHeadings(grid);
    EXPECT_EQ(grid.GetCells(1, 0), "?");
}

TEST(StartUpHelpers, ProgramDateAndImportFilter)
{
    const QDate today(2026, 12, 12);
    // The caption says "aktuell" when the program date is today, otherwise shows the date as
    // two-digit day, month and year, and says "unbekannt" when no date is known.
    EXPECT_EQ(ProgramDateCaption(today, today), "Ver. aktuell");
    EXPECT_EQ(ProgramDateCaption(QDate(2026, 3, 7), today), "Ver.070326");
    EXPECT_EQ(ProgramDateCaption(std::nullopt, today), "Ver. unbekannt");
    // As the example shows, the leading number and space are dropped from each entry, "-" becomes
    // " |-", and every field ends in "|".
    EXPECT_EQ(BuildImportFilter({"01 Quorix Auftrag|*.WOP", "-", "12 Excel|*.XLS;*.XLSX"}),
              "Quorix Auftrag|*.WOP| |-|Excel|*.XLS;*.XLSX|");
    EXPECT_EQ(StartStatusText("Platten"), "Lese Platten-Datei");
}

// ------------------------------------------------------------------ close

TEST_F(StartUpTest, CloseQueryRunsInOrder)
{
    // The close changes back to the home folder before it saves. Tables are saved in the close's
    // own order with Stangen last, then the selection window (because SelectionModified is set),
    // the order with question and Cancel, the order file closing, the settings and the formula
    // collection.
    start({"/HOME=" + home.path()});
    trace.clear();
    QDir::setCurrent("/");
    Order().OrderModified = true;
    Frame().SelectionModified = true;
    EXPECT_TRUE(FormCloseQuery());
    EXPECT_EQ(QDir::currentPath(), home.path());
    EXPECT_EQ(trace, QStringList({"save Platten", "save Rest", "save Artikel", "save Service", "save Kanten",
                                  "save Kunden", "save Stangen", "SaveSelectionWindow", "OrderFileWrite 1 1 0",
                                  "CloseOrderFile", "WriteSettings", "SaveFormulaCollection"}));
}

TEST_F(StartUpTest, CancelAtTheOrderQuestionKeepsTheProgramAndLaterEditsAreSaved)
{
    start({"/HOME=" + home.path()});
    trace.clear();
    tables["Platten"].value = "Spanplatte 19";
    tables["Platten"].modified = true;
    Order().OrderModified = true;
    cancelOrder = true;
    // Cancel at the order question comes after the tables were saved, so the edit is already
    // written, but the settings and the order file are left alone.
    EXPECT_FALSE(FormCloseQuery());
    EXPECT_EQ(tables["Platten"].written, QStringList({"Spanplatte 19"}));
    EXPECT_FALSE(trace.contains("WriteSettings"));
    EXPECT_FALSE(trace.contains("CloseOrderFile"));

    // The program stays open with usable tables: an edit, then the exit.
    tables["Platten"].value = "Spanplatte 22";
    tables["Platten"].modified = true;
    cancelOrder = false;
    // The second close saves the later edit, so written holds both values.
    EXPECT_TRUE(FormCloseQuery());
    EXPECT_EQ(tables["Platten"].written, QStringList({"Spanplatte 19", "Spanplatte 22"}));
    EXPECT_TRUE(trace.contains("WriteSettings"));
}

// A table that could not be saved: the close asks whether to go on without
// its changes, "Nein" first. "Nein" (also the answer nobody gives) keeps the
// program open before the order question and the settings; "Ja" goes on.
TEST_F(StartUpTest, ATableNotSavedAsksBeforeTheProgramClosesWithoutIt)
{
    struct Case {
        const char* name;
        std::optional<platform::Button> answer; // none: nobody answers
        bool closes;
    };
    // The dialog's default button is No, so with nothing queued the answer is No and the program
    // stays open.
    for (const Case& c : {Case{"Nein", platform::Button::No, false}, Case{"no answer", std::nullopt, false},
                          Case{"Ja", platform::Button::Yes, true}}) {
        SCOPED_TRACE(c.name);
        start({"/HOME=" + home.path()});
        trace.clear();
        seam->clearAsked();
        for (const char* t : {"Rest", "Stangen"}) {
            tables[t].value = "geändert";
            tables[t].modified = true;
            tables[t].cannotSave = true;
        }
        Order().OrderModified = true;
        if (c.answer)
            seam->queueButton(*c.answer);
        EXPECT_EQ(FormCloseQuery(), c.closes);
        // Both failed tables lead to a single question.
        ASSERT_EQ(seam->asked().size(), 1);
        const platform::DialogRequest& q = seam->asked().first();
        EXPECT_EQ(q.kind, platform::DialogRequest::Kind::Confirm);
        EXPECT_EQ(q.defaultButton, platform::Button::No);
        EXPECT_TRUE(q.text.startsWith("Die Änderungen an den Tabellen Rest, Stangen sind nicht gespeichert."))
            << q.text.toStdString();
        // Every table was tried; the others were saved.
        EXPECT_TRUE(trace.contains("save Stangen") && trace.contains("save Kunden"));
        EXPECT_EQ(trace.contains("OrderFileWrite 1 1 0"), c.closes);
        EXPECT_EQ(trace.contains("WriteSettings"), c.closes);
        // The failed table keeps its changes and nothing was written.
        EXPECT_TRUE(tables["Rest"].modified && tables["Rest"].written.isEmpty());
    }
    // One table: named alone.
    start({"/HOME=" + home.path()});
    seam->clearAsked();
    // Only Rest fails here; Stangen is reset so that it saves, and the text uses the singular.
    tables["Rest"] = FakeTable{"geändert", true, true, {}};
    tables["Stangen"] = FakeTable();
    EXPECT_FALSE(FormCloseQuery());
    ASSERT_EQ(seam->asked().size(), 1);
    EXPECT_TRUE(seam->asked().first().text.startsWith("Die Änderungen an der Tabelle Rest sind nicht gespeichert."))
        << seam->asked().first().text.toStdString();
}

TEST_F(StartUpTest, ViewOnlyClosesWithoutSaving)
{
    start({"/HOME=" + home.path(), "/ANZEIGE"});
    trace.clear();
    Order().OrderModified = true;
    // View-only mode closes with no save of any kind.
    EXPECT_TRUE(FormCloseQuery());
    EXPECT_TRUE(trace.isEmpty());
}

TEST_F(StartUpTest, DatKeepsTheBoardsAndSavesTheRest)
{
    start({"/HOME=" + home.path(), "/DAT"});
    trace.clear();
    EXPECT_TRUE(FormCloseQuery());
    // /DAT makes the board data read-only: Platten is skipped with a notice while the other tables
    // are saved.
    EXPECT_EQ(seam->askedTexts(), QStringList({"Plattendaten werden nicht gespeichert"}));
    EXPECT_FALSE(trace.contains("save Platten"));
    EXPECT_TRUE(trace.contains("save Stangen"));
}

TEST_F(StartUpTest, SettingsPasswordGuardsTheTables)
{
    home.writeFile("QUORIX.INI", "[Version]\r\nQuorix_Version=LFT\r\n[Grundwerte]\r\nPasswort=Meister\r\n"
                                 "[Optimierung]\r\nFehlstellen=J\r\n");
    start({"/HOME=" + home.path(), "/DAT"});
    trace.clear();
    seam->clearAsked();
    // Wrong, then right (any case): asked twice, the field shows the previous answer.
    seam->queueText("falsch");
    seam->queueText("MEISTER");
    EXPECT_TRUE(FormCloseQuery());
    ASSERT_EQ(seam->asked().size(), 3);
    EXPECT_EQ(seam->asked().at(0).caption, "Passwort zum Speichern der Grund-Daten");
    EXPECT_EQ(seam->asked().at(0).text, "Passwort");
    EXPECT_TRUE(seam->asked().at(0).masked);
    EXPECT_EQ(seam->asked().at(0).initialText, "");
    EXPECT_EQ(seam->asked().at(1).initialText, "falsch");
    EXPECT_EQ(seam->asked().at(2).text, "Plattendaten werden nicht gespeichert");
    EXPECT_TRUE(trace.contains("save Rest"));
    // "LFT": the flaw data are not saved.
    EXPECT_FALSE(trace.contains("SaveFlawData"));

    // Cancel: no table is saved, the exit goes on.
    trace.clear();
    seam->clearAsked();
    // No answer is queued, so the prompt is cancelled: the tables are skipped but the close still
    // completes.
    EXPECT_TRUE(FormCloseQuery());
    EXPECT_FALSE(trace.contains("save Rest"));
    EXPECT_TRUE(trace.contains("WriteSettings"));
}

TEST_F(StartUpTest, MasterPasswordIsASetting)
{
    Frame().SettingsPassword = "geheim";
    seam->queueText("travoln");
    // The master password, compared here without regard to case, opens the settings even when it
    // differs from SettingsPassword.
    EXPECT_TRUE(ConfirmSettingsPassword());
    Frame().MasterPassword = "";
    seam->queueText("travoln");
    // With an empty master password "travoln" is refused; the next prompt has no queued answer and
    // is cancelled.
    EXPECT_FALSE(ConfirmSettingsPassword()); // then cancelled
    Frame().MasterPassword = "Werk42";
    seam->queueText("WERK42");
    EXPECT_TRUE(ConfirmSettingsPassword());
    // Read from the settings, with the old value as default.
    home.writeFile("QUORIX.INI", "[Version]\r\nQuorix_Version=STD\r\n[Grundwerte]\r\nMasterPasswort=Neu1\r\n");
    start({"/HOME=" + home.path()});
    EXPECT_EQ(Frame().MasterPassword, "Neu1");
    home.writeFile("QUORIX.INI", "[Version]\r\nQuorix_Version=STD\r\n");
    Frame().reset();
    start({"/HOME=" + home.path()});
    // Without MasterPasswort in the file, the reset frame's value "TRAVOLN" stays.
    EXPECT_EQ(Frame().MasterPassword, "TRAVOLN");
}

TEST_F(StartUpTest, AskPasswordAsksOnce)
{
    // An empty password grants access without a dialog.
    EXPECT_TRUE(AskPassword(""));
    EXPECT_TRUE(seam->asked().isEmpty());
    seam->queueText("stamm");
    EXPECT_TRUE(AskPassword("STAMM"));
    seam->queueText("TRAVOLN"); // the master password opens no dialog
    // AskPassword does not take the master password; this call and the cancelled one show
    // "Ungültiges Passwort" twice between them.
    EXPECT_FALSE(AskPassword("STAMM"));
    EXPECT_FALSE(AskPassword("STAMM")); // cancelled
    EXPECT_EQ(seam->askedTexts().count("Ungültiges Passwort"), 2);
}

TEST_F(StartUpTest, AssemblyQuestionAndFlawData)
{
    // Under LFT2 with Fehlstellen=J, the close saves the flaw data as its last step.
    home.writeFile("QUORIX.INI", "[Version]\r\nQuorix_Version=LFT2\r\n[Optimierung]\r\nFehlstellen=J\r\n");
    start({"/HOME=" + home.path()});
    trace.clear();
    // Both flags clear: true, nothing asked.
    EXPECT_TRUE(QuerySaveAssembly(false, false));
    EXPECT_TRUE(seam->asked().isEmpty());
    EXPECT_TRUE(FormCloseQuery());
    EXPECT_EQ(trace.last(), "SaveFlawData");
}

// The settings step's time goes to the diagnostic log, which only "/DEBUG" opens.
TEST_F(StartUpTest, SettingsStepTimeGoesToTheDiagnosticLog)
{
    // No switch writes no line, /DEBUG writes one, and /NODEBUG after /DEBUG writes none again.
    const struct {
        QStringList extra;
        int lines;
    } cases[] = {{{}, 0}, {{"/DEBUG"}, 1}, {{"/DEBUG", "/NODEBUG"}, 0}};
    for (const auto& c : cases) {
        const QStringList params = QStringList{"/HOME=" + home.path()} + c.extra;
        // The program's command line is set before the log is reset, so whether the log opens
        // follows these switches.
        SetProgramCommandLine(CommandLine(params));
        ResetDebugLog();
        StartStopwatch();
        start(params);
        const QStringList lines = DebugLogLines();
        ASSERT_EQ(lines.size(), c.lines) << c.extra.join(' ').toStdString();
        if (c.lines) {
            // The settings step logs its duration as "Grundwerte einstellen <n> mSec".
            EXPECT_TRUE(QRegularExpression("^Grundwerte einstellen \\d+ mSec$").match(lines.first()).hasMatch())
                << lines.first().toStdString();
        }
    }
    // Closes the log again so that later cases run without it.
    ResetDebugLog();
    SetProgramCommandLine(CommandLine());
}

// The start-up's end hook saves the flaw list the program holds, which lets
// the flaw file go.
TEST(StartUpHelpers, TheEndHookSavesTheFlawListAndLetsTheFileGo)
{
    testsupport::TempHome home;
    testsupport::ScriptedSeam scripted;
    const QString savedHome = Program().HomeDirectory;
    // This test has no fixture, so it points the home folder at its own temporary folder and puts
    // the old one back at the end.
    Program().HomeDirectory = home.path();
    flaw::ProgramFlawData().reset();
    flaw::InstallFlawHooks();
    ASSERT_TRUE(home.writeFile(QStringLiteral("Fehlstellen.DAT"), "B1|EICHE|N|2000|1000|0||N|10|0|N\r\n"));
    // Loading the one-line flaw file takes its lock, which the save must give up.
    ASSERT_TRUE(FlawListHooks().LoadFlawData());
    ASSERT_TRUE(flaw::ProgramFlawData().lockHeld());
    const StartHooks savedHooks = Hooks();
    // The default hooks supply the real end hook; the saved hooks are restored straight after the
    // call.
    InstallDefaultHooks();
    Hooks().SaveFlawData();
    Hooks() = savedHooks;
    // After the save the flaw file's lock is no longer held.
    EXPECT_FALSE(flaw::ProgramFlawData().lockHeld());
    ResetFlawListHooks();
    flaw::ProgramFlawData().reset();
    Program().HomeDirectory = savedHome;
}
