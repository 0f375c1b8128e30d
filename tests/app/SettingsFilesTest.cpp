/*
 * Tests how the program reads its main settings file and per-user file at start-up and writes them
 * back. Each case writes INI text into a temporary program home and calls ReadSettings, with or
 * without command-line switches. It then checks the frame, order, main-settings and program
 * singletons that reading fills. The fixture resets those singletons and points both INI paths
 * into the home before every case. Questions to the user go to a scripted dialog seam that records
 * them, so cases can check the wording of messages and queue answers ahead. Cases that call
 * WriteSettings read the files back as ANSI text to check what a round trip keeps.
 */
#include "foundation/CommandLine.h"
#include "workspace/FrameState.h"
#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "workspace/SettingsFiles.h"
#include "app/StartUp.h"
#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "foundation/DataModule.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "platform/Dialogs.h"
#include "platform/PrinterSetup.h"
#include "masterdata/ImportForm.h"
#include "masterdata/OrderImport.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/Printers.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class SettingsFilesTest : public ::testing::Test {
protected:
    // Reading fills process-wide singletons, so each case starts from a fresh frame, order, forms
    // registry and hook set. The INI paths point into this case's own temporary home, so files
    // written there are the ones read() picks up.
    void SetUp() override
    {
        Frame().reset();
        Order().Reset();
        SettingsForms() = SettingsFormsRegistry();
        SettingsHooks() = SettingsFileHooks();
        Program().MainIniPath = home.file("QUORIX.INI");
        Program().UserIniPath = home.file("USER.INI");
    }
    // The hooks of a case capture its locals: none may outlive it and be
    // called by a later reading of the settings.
    void TearDown() override
    {
        SettingsHooks() = SettingsFileHooks();
        SettingsForms() = SettingsFormsRegistry();
    }
    // Text is converted to the ANSI codepage before writing, as the program stores it. A failed
    // write is recorded as a fatal failure, which returns from this helper.
    void writeMain(const QString& text) { ASSERT_TRUE(home.writeFile("QUORIX.INI", codepage::toAnsi(text))); }
    void writeUser(const QString& text) { ASSERT_TRUE(home.writeFile("USER.INI", codepage::toAnsi(text))); }
    QString mainText() const { return codepage::fromAnsi(home.readFile("QUORIX.INI")); }
    // Arguments are start-up switches such as "/NOUSERINI" or "/DB=lager"; an empty list means a
    // plain start.
    void read(const QStringList& args = {}) { ReadSettings(CommandLine(args)); }

    testsupport::ProgramHome home;
    // Records every question put to the user; cases may queue button answers ahead of the call
    // that asks.
    platform::ScriptedDialogs* dialogs = home.dialogs.seam;
};

} // namespace

// With only the version key, every other value comes from the built-in defaults. The version text
// "LFT 3" selects truck mode, the edition code LF and the caption suffix, and no question is
// asked.
TEST_F(SettingsFilesTest, DefaultsOfAFileWithOnlyTheVersion)
{
    writeMain("[Version]\r\nQuorix_Version=LFT 3\r\n");
    read();
    const MainSettingsValues& s = MainSettings();
    EXPECT_TRUE(Program().TruckMode);
    EXPECT_FALSE(Program().WaveMode);
    EXPECT_EQ(s.EditionCode, "LF");
    EXPECT_EQ(Frame().CaptionBase, "Morvi [LFT 3]");
    EXPECT_EQ(s.Timeout, 20);
    EXPECT_EQ(s.TimeoutStangen, 2);
    EXPECT_EQ(s.PalettenAblageAnzahl, 2);
    EXPECT_EQ(s.RollenBerechnungAufschlag, -2.0);
    EXPECT_EQ(s.Umleimer, "Uml");
    EXPECT_EQ(s.PTXAnschnitt, "LLQQQ");
    EXPECT_EQ(Frame().Startfenster, 2000);
    EXPECT_EQ(s.GenauigkeitAnz[10], 5);
    EXPECT_EQ(s.ColourRules.size(), 16);
    EXPECT_EQ(s.ColourRules.at(0).Colour, (1 << 29) - 1);
    EXPECT_EQ(s.Languages, QStringList{"Deutsch"});
    EXPECT_FALSE(Program().DatabaseMode);
    EXPECT_FALSE(Frame().TerminateRequested);
    EXPECT_TRUE(dialogs->asked().isEmpty());
}

// No QUORIX.INI was written, so reading reports the missing path once and sets the frame's
// terminate request rather than stopping at once. The caption then shows "?" as the version.
TEST_F(SettingsFilesTest, MissingFileEndsTheProgramAfterStartUp)
{
    read();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked().first().text, "Ich kann die Datei \"" + home.file("QUORIX.INI") + "\" nicht finden");
    EXPECT_TRUE(Frame().TerminateRequested);
    EXPECT_EQ(Frame().CaptionBase, "Morvi [?]");
}

// Section and key names match regardless of case, umlauts included. The expectations show scaling
// on reading: MinLänge 5 becomes 50, MinFläche 2 becomes 200, and the percentage 25 becomes 0.25,
// while 1,5 reads as 1.5.
TEST_F(SettingsFilesTest, KeysAreFoundWithoutRegardToCaseUmlautsIncluded)
{
    writeMain("[version]\r\nquorix_version=WELLE\r\n[grundwerte]\r\nminlänge=5\r\nMINFLÄCHE=2\r\nbaz-übermaß=1,5\r\n"
              "DezimalZeichen=,.\r\n[OPTIMIERUNG]\r\ngroßeplattenprozent=25\r\nFehlstellen=J\r\n");
    read();
    const MainSettingsValues& s = MainSettings();
    EXPECT_TRUE(Program().WaveMode);
    EXPECT_EQ(s.MinLaenge, 50);
    EXPECT_EQ(s.Minflaeche, 200);
    EXPECT_EQ(s.BAZUebermass, 1.5);
    EXPECT_EQ(s.GrossePlattenProzent, 0.25);
    EXPECT_TRUE(Program().FlawMode);
}

// The first of the two characters becomes the decimal separator, and the other then acts as the
// thousands separator, so "1,234.5" parses to 1234.5. A value of any other length leaves the
// separator as it was.
TEST_F(SettingsFilesTest, DecimalCharactersNeedExactlyTwo)
{
    writeMain("[Version]\r\nQuorix_Version=STD\r\n[Grundwerte]\r\nDezimalZeichen=.,\r\n");
    read();
    EXPECT_EQ(CurrentNumberFormat().DecimalSeparator, QChar('.'));
    EXPECT_EQ(ParseFloat("1,234.5", 0), 1234.5);
    writeMain("[Version]\r\nQuorix_Version=STD\r\n[Grundwerte]\r\nDezimalZeichen=,.;\r\n");
    read();
    EXPECT_EQ(CurrentNumberFormat().DecimalSeparator, QChar('.')); // three characters change nothing
}

// A value is "code:caption", a bare caption or empty. The expected tags fit codes of '+'-joined
// numbers, each taken plus one into four decimal places: "3+7" gives 4*10000 + 8 = 40008, "12+4"
// gives 130005 and "0+0" gives 10001.
TEST_F(SettingsFilesTest, ToolButtons)
{
    struct Case {
        QString value;
        int designTag;
        int tag;
        bool visible;
        QString caption;
    } cases[] = {
        {"12+4:Druck", 7, 130005, true, "Druck"},
        {"3+7:X", 0, 40008, true, "X"},
        {"Optimieren", 9, 9, true, "Optimieren"},
        {"", 5, 5, false, "Design"},
        {"21+1+1:Zu viel", 3, 3, true, "Zu viel"}, // beyond 32 bits: the design Tag stays
        {"20+4747+3646:Drei", 3, 2147483647, true, "Drei"}, // the largest Tag
        {"20+4747+3647:Drei", 3, 3, true, "Drei"},
        {"1+1+1+1+1+1+1:Sieben", 3, 3, true, "Sieben"},
        {"9999:Gross", 3, 3, true, "Gross"},          // a code wider than its four places
        {"4+-1:Negativ", 3, 3, true, "Negativ"},
        {"0+0:Null", 3, 10001, true, "Null"},
    };
    // Where the code fails, the design Tag stays but the caption is still taken. Failing codes
    // include sums above 2147483647 ("20+4747+3647" would be 2147483648), seven parts, 9999 (five
    // places after adding one) and negative parts. An empty value hides the button and keeps the
    // design caption.
    for (const Case& c : cases) {
        ToolButtonSetting b;
        b.DesignCaption = "Design";
        b.DesignTag = b.Tag = c.designTag;
        ConfigureToolButton(b, c.value);
        EXPECT_EQ(b.Tag, c.tag) << c.value.toStdString();
        EXPECT_EQ(b.Visible, c.visible) << c.value.toStdString();
        EXPECT_EQ(b.Caption, c.caption) << c.value.toStdString();
    }
    // Key 5 in [Office] sets ToolButtons index 4, whose widget name is ToolButton10; buttons the
    // file does not name keep their default captions.
    writeMain("[Version]\r\nQuorix_Version=STD\r\n[Office]\r\n5=3+7:Drucken\r\n");
    read();
    const ToolButtonSetting& b = MainSettings().ToolButtons.at(4);
    EXPECT_EQ(b.Name, "ToolButton10");
    EXPECT_EQ(b.Caption, "Drucken");
    EXPECT_EQ(b.Tag, 40008);
    EXPECT_EQ(MainSettings().ToolButtons.at(0).Caption, "Neu");
    EXPECT_FALSE(MainSettings().ToolButtons.at(10).Visible); // Report5: empty by default
}

// The Datenbank value turns on database mode, and Refresh sets the data module's timer in seconds.
// DatenbankID is the connection text with the password hidden behind asterisks and the refresh
// period appended, so the password itself never appears in it.
TEST_F(SettingsFilesTest, DatabaseTextAndItsPassword)
{
    writeMain("[Version]\r\nQuorix_Version=STD\r\nDatenbank=Provider=PG;Data Source=<DB>;User ID=q;Password=Geheim1\r\n"
              "Refresh=5\r\n");
    read();
    EXPECT_TRUE(Program().DatabaseMode);
    EXPECT_EQ(Program().DatabaseString, "Provider=PG;Data Source=;User ID=q;Password=Geheim1");
    // The data module re-reads the master tables every 5 seconds.
    EXPECT_TRUE(QuorixDataModule().RefreshTimer.isActive());
    EXPECT_EQ(QuorixDataModule().RefreshTimer.interval(), 5000);
    EXPECT_FALSE(MainSettings().DatenbankID.contains("Geheim1"));
    EXPECT_EQ(MainSettings().DatenbankID, "Provider=PG;Data Source=;User ID=q;Password=****\r\nRefresh=5 Sec");
    // The /DB= switch supplies the data source of the connection text.
    read({"/DB=lager"});
    EXPECT_EQ(DataSourceOfConnection(Program().DatabaseString), "lager");
    // Without "Refresh" the timer stands.
    writeMain("[Version]\r\nQuorix_Version=STD\r\n");
    read();
    EXPECT_FALSE(QuorixDataModule().RefreshTimer.isActive());
    // A field named only Source is also taken as the data source, and text with no such field
    // gives an empty result.
    EXPECT_EQ(DataSourceOfConnection("Provider=X;Source=a.db"), "a.db");
    EXPECT_EQ(DataSourceOfConnection("Provider=X"), "");
}

// ChooseDatabase asks only when both data sources exist as files. The queued No selects the
// second, the unanswered question falls back to the first, and a missing first file yields the
// second.
TEST_F(SettingsFilesTest, ChooseDatabaseAsksOnlyWhenBothFilesExist)
{
    ASSERT_TRUE(home.writeFile("a.db", "x"));
    ASSERT_TRUE(home.writeFile("b.db", "x"));
    const QString d1 = "Data Source=" + home.file("a.db");
    const QString d2 = "Data Source=" + home.file("b.db");
    dialogs->queueButton(platform::Button::No); // "Datenbank 2"
    EXPECT_EQ(ChooseDatabase(d1, d2), d2);
    EXPECT_EQ(ChooseDatabase(d1, d2), d1); // closed: the first
    EXPECT_EQ(ChooseDatabase("Data Source=" + home.file("fehlt.db"), d2), d2);
    EXPECT_TRUE(dialogs->asked().at(0).text.startsWith("Datenbank auswahlen:\r\n1="));
    EXPECT_EQ(dialogs->asked().at(0).buttonCaptions, (QStringList{"Datenbank 1", "Datenbank 2"}));
}

// A stored password without the SHA256 prefix is compared with the entry ignoring case. The hashed
// form is "SHA256:salt:hex" and also matches entries in any case, so "geheim" matches a hash made
// from "Geheim".
TEST_F(SettingsFilesTest, PasswordsPlainOrAsSaltedHash)
{
    EXPECT_TRUE(PasswordMatches("abc", "ABC"));
    EXPECT_FALSE(PasswordMatches("abc", "abd"));
    const QString hashed = HashPassword("Geheim", "x7Q2");
    EXPECT_TRUE(hashed.startsWith("SHA256:x7Q2:"));
    EXPECT_FALSE(hashed.contains("Geheim", Qt::CaseInsensitive));
    EXPECT_TRUE(PasswordMatches(hashed, "geheim"));
    EXPECT_FALSE(PasswordMatches(hashed, "falsch"));
    // The recipe of docs/behaviour.md (sha256sum of salt + password in capitals).
    EXPECT_TRUE(PasswordMatches("SHA256:k3P9:ee99bb5f861e20bc3386dc8c4699dc49e1f9f6058feaba9b83d917f10a11fac5",
                                "werkstatt"));
}

// Key 0 of a NOTIZ section is the grid heading and the numbered keys fill rows; with no key 3, the
// row count of 3 leaves out 4=weg. A section holding only a heading stays hidden, while one filled
// section shows the notes tab.
TEST_F(SettingsFilesTest, NotesSectionsGiveHeadingsAndRows)
{
    writeMain("[Version]\r\nQuorix_Version=STD\r\n[NOTIZ1]\r\n0=Hinweise\r\n1=Lieferung\r\n2=Montage\r\n4=weg\r\n"
              "[NOTIZ2]\r\n0=Nur Kopf\r\n");
    read();
    EXPECT_EQ(Order().Notiz1.Heading(1), "Hinweise");
    EXPECT_EQ(Order().Notiz1.RowCount(), 3);
    EXPECT_EQ(Order().Notiz1.Cell(0, 2), "Montage");
    EXPECT_TRUE(MainSettings().Notiz1Visible);
    EXPECT_FALSE(MainSettings().Notiz2Visible);
    EXPECT_TRUE(MainSettings().NotesTabVisible);
}

// USER.INI overrides the main file: the open order, window height and accuracy come from it, and a
// Zusatzhöhe of 0 reads as 10. NachReihenfolge is taken from the per-user file even though it is
// absent there, which hides its panel. PalettenAnzahl, also absent there, keeps the main value 4.
TEST_F(SettingsFilesTest, PerUserFile)
{
    writeMain("[Version]\r\nQuorix_Version=STD\r\n[Optimierung]\r\nPalettenAnzahl=4\r\nNachReihenfolge=x\r\n");
    writeUser("[Version]\r\nAktuelle Datei=C:\\Auftraege\\Meier.WOP\r\n[Fenster]\r\nHöhe=600\r\nZusatzhöhe=0\r\n"
              "[Grundwerte]\r\nGenauigkeit=3\r\n[Optimierung]\r\nGruppenReihenfolge=A B\r\n");
    int accuracy = 0;
    // Reading hands the accuracy to this hook, which lets the case see it without building the
    // set-up dialog.
    SettingsHooks().SetAccuracyPosition = [&](int v) { accuracy = v; };
    read();
    const MainSettingsValues& s = MainSettings();
    EXPECT_EQ(Order().CurrentOrderFile, "C:\\Auftraege\\Meier.WOP");
    EXPECT_EQ(s.MainWindow.height(), 600);
    EXPECT_EQ(s.MainWindow.width(), 400);
    EXPECT_EQ(s.Zusatzhoehe, 10);
    EXPECT_EQ(accuracy, 3);
    EXPECT_EQ(s.GruppenReihenfolge, "A B");
    EXPECT_EQ(s.NachReihenfolge, ""); // replaced by the per-user file's (empty)
    EXPECT_FALSE(s.ReihenfolgePanelVisible);
    EXPECT_EQ(s.PalettenAnzahl, 4);
    // "/NOUSERINI": the set-up dialog's state only from the main file.
    read({"/NOUSERINI"});
    // 8 is what the accuracy reads as when neither file gives Genauigkeit.
    EXPECT_EQ(accuracy, 8);
    EXPECT_EQ(MainSettings().NachReihenfolge, "x");
    EXPECT_TRUE(MainSettings().ReihenfolgePanelVisible);
    // Skipping the per-user file does not clear the order file that the earlier reading set.
    EXPECT_EQ(Order().CurrentOrderFile, "C:\\Auftraege\\Meier.WOP");
}

// The order "Aktuelle Datei" names is opened at the start only where each
// user who could have written the per-user file could read it himself and
// replace it (it is saved back there): an order beyond the other user's
// rights that his file names is not opened, and the start says why, naming
// the order, the file and the user; the running user's own file names any.
TEST_F(SettingsFilesTest, TheOrderAPerUserFileNamesIsOpenedOnlyWhereEveryWriterOfItCouldGo)
{
    OTHER_USER_OR_SKIP(other);
    // shared (0777) lets any user create and replace files. sticky (01777) lets any user create
    // files but replace only his own.
    testsupport::TempHome shared, sticky;
    ASSERT_TRUE(testsupport::chmodPath(shared.path(), 0777));
    ASSERT_TRUE(testsupport::chmodPath(sticky.path(), 01777));
    // home: only the running user may pass.
    ASSERT_TRUE(testsupport::chmodPath(home.path(), 0700));
    // Each folder gets a Meier.WOP owned by the running user, readable by others but writable only
    // by him.
    for (const testsupport::TempHome* folder : std::initializer_list<const testsupport::TempHome*>{&home, &shared, &sticky}) {
        ASSERT_TRUE(folder->writeFile("Meier.WOP", "[Kopf]\r\n"));
        ASSERT_TRUE(testsupport::chmodPath(folder->file("Meier.WOP"), 0644));
    }
    writeMain("[Version]\r\nQuorix_Version=STD\r\n");
    struct Case {
        QString order;
        bool byOther;     // the per-user file is the other user's
        const char* may;  // what he may not do with the order; "": opened
    };
    // Expected refusals follow from the modes: home is closed to the other user, so he can neither
    // read Meier.WOP nor create Neu.WOP there. In sticky he can read but not replace the running
    // user's file, and in shared he may do either.
    const Case cases[] = {
        {home.file("Meier.WOP"), true, "lesen"},
        {home.file("Neu.WOP"), true, "ersetzen"},
        {sticky.file("Meier.WOP"), true, "ersetzen"},
        {shared.file("Meier.WOP"), true, ""},
        {shared.file("Neu.WOP"), true, ""},
        {home.file("Meier.WOP"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.toStdString() + (c.byOther ? " by the other user" : " by the running user"));
        // Removing USER.INI first lets each case's named writer be the file's owner, whichever
        // user wrote it last.
        const QString userIni = shared.file("USER.INI");
        QFile::remove(userIni);
        // encodeName gives the path's bytes in the local file-name encoding, as the per-user file
        // holds them.
        const QByteArray text = "[Version]\r\nAktuelle Datei=" + QFile::encodeName(c.order) + "\r\n";
        if (c.byOther)
            ASSERT_EQ(other.plant(shared.path(), {{"USER.INI", text}}), "ok");
        else
            ASSERT_TRUE(shared.writeFile("USER.INI", text));
        Program().UserIniPath = userIni;
        // Only the questions asked by this reading are counted.
        dialogs->clearAsked();
        read();
        if (QString(c.may).isEmpty()) {
            EXPECT_EQ(Order().CurrentOrderFile, c.order);
            EXPECT_TRUE(dialogs->asked().isEmpty());
            continue;
        }
        EXPECT_EQ(Order().CurrentOrderFile, "");
        ASSERT_EQ(dialogs->asked().size(), 1);
        const QString words = dialogs->asked().first().text;
        EXPECT_TRUE(words.startsWith("Der Auftrag " + c.order + " wird nicht geöffnet")) << words.toStdString();
        // The refusal must name the per-user file, the other user and the right he lacks.
        for (const QString& part : {userIni, other.name(), QStringLiteral("selbst nicht %1 darf").arg(c.may)})
            EXPECT_TRUE(words.contains(part)) << part.toStdString() << " in " << words.toStdString();
    }
    // Clears the origins recorded for the files read here; SetUp does not reset them.
    settings::clearOrigins();
}

// Drucker in USER.INI selects that printer when the fake list has it. A name not in the list
// selects none, so the default ETIKETT prints, yet WriteSettings still writes the stored name
// back.
TEST_F(SettingsFilesTest, ThePrinterTheUserFileNamesIsTheCurrentPrinterAndIsKept)
{
    testsupport::FakePrinters printers({"ETIKETT", "PDF"}, "ETIKETT");
    writeMain("[Version]\r\nQuorix_Version=STD\r\n");
    writeUser("[Grundwerte]\r\nDrucker=PDF\r\n");
    read();
    EXPECT_EQ(platform::CurrentPrinter(), "PDF");
    WriteSettings();
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("USER.INI")).contains("Drucker=PDF"));

    // A printer that is gone: the default prints, the name stays for when it is back.
    writeUser("[Grundwerte]\r\nDrucker=Weg\r\n");
    read();
    EXPECT_EQ(platform::CurrentPrinter(), "");
    EXPECT_EQ(platform::EffectivePrinter(), "ETIKETT");
    WriteSettings();
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("USER.INI")).contains("Drucker=Weg"));
    // The printer selection is process-wide; an empty one returns to the default for later cases.
    platform::SelectPrinter({});
}

// The widgets form settings dialogs whose child object names are keys: reading sets them and
// writing takes their current values. Both forms hold a Gemeinsam field, and the expected text
// shows the OptForm value wins. Lines the program owns no widget for, such as the password, the
// [Office] key and all of [Eigenes] including %1, must come back unchanged.
TEST_F(SettingsFilesTest, MainFileRoundTripsWithUmlautKeysAndHandKeptSections)
{
    const QString original = "[Version]\r\nQuorix_Version=STD\r\n\r\n[grundwerte]\r\nminlänge=5\r\nPasswort=geheim\r\n"
                             "SE_Anzahl=3\r\n\r\n[Office]\r\n5=3+7:Drucken\r\n\r\n[Eigenes]\r\nSchlüssel=Wert %1\r\n";
    writeMain(original);
    QWidget grund, opt;
    auto* check = new QCheckBox(&grund);
    check->setObjectName("AutoSpeichern");
    auto* edit = new QLineEdit(&grund);
    edit->setObjectName("Gemeinsam");
    auto* spin = new QSpinBox(&opt);
    spin->setObjectName("SE_Anzahl");
    auto* optEdit = new QLineEdit(&opt);
    optEdit->setObjectName("Gemeinsam");
    SettingsForms().FO_Grundwerte = &grund;
    SettingsForms().OptForm = &opt;
    read({"/NOUSERINI"});
    EXPECT_EQ(spin->value(), 3);
    check->setChecked(true);
    edit->setText("vom Dialog");
    optEdit->setText("vom Optimieren");
    WriteSettings();
    const QString text = mainText();
    // The raw bytes show the codepage on disk: the key keeps its spelling and umlaut keys are not
    // percent-escaped.
    const QByteArray bytes = home.readFile("QUORIX.INI");
    EXPECT_TRUE(bytes.contains("minl\xe4nge=5\r\n"));            // 1252, spelling kept
    EXPECT_TRUE(bytes.contains("Gr\xf6\xdf" "e="));               // new umlaut key, unescaped
    EXPECT_FALSE(text.contains("%C3") || text.contains("%E4") || text.contains("[General]"));
    EXPECT_TRUE(text.contains("Passwort=geheim\r\n"));
    EXPECT_TRUE(text.contains("[Office]\r\n5=3+7:Drucken\r\n"));
    EXPECT_TRUE(text.contains("[Eigenes]\r\nSchlüssel=Wert %1\r\n"));
    EXPECT_TRUE(text.contains("AutoSpeichern=1\r\n"));
    EXPECT_TRUE(text.contains("Gemeinsam=vom Optimieren\r\n")); // the set-up dialog is written last
    // Auftrag 1= and the [Sprachen] list are written even though the source file had neither.
    EXPECT_TRUE(text.contains("Auftrag 1="));
    EXPECT_TRUE(text.contains("[Sprachen]\r\n0=Deutsch\r\n"));
    EXPECT_TRUE(dialogs->asked().isEmpty());
    // Read again and written again: nothing changes (once the running-number
    // column carries its kind, which reading adds to the designed layout).
    read({"/NOUSERINI"});
    WriteSettings();
    const QString second = mainText();
    read({"/NOUSERINI"});
    WriteSettings();
    EXPECT_EQ(mainText().toStdString(), second.toStdString());
    // The second file is also as long as the first write.
    EXPECT_EQ(second.size(), text.size());
}

// "blockiert" is a plain file, so QUORIX.INI cannot be created beneath it. The failure is reported
// once with the path, and USER.INI is still written with the current order file.
TEST_F(SettingsFilesTest, WriteFailureIsReportedAndTheOtherFileStillWritten)
{
    ASSERT_TRUE(home.writeFile("blockiert", "x"));
    writeMain("[Version]\r\nQuorix_Version=STD\r\n");
    read();
    Program().MainIniPath = home.file("blockiert/QUORIX.INI");
    ASSERT_TRUE(home.writeFile("Meier.WOP", "x"));
    Order().CurrentOrderFile = "Meier.WOP";
    WriteSettings();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_TRUE(dialogs->asked().first().text.startsWith("Fehler beim Schreiben der Quorix.INI (" + home.file("blockiert/QUORIX.INI") + ")\r\n"));
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("USER.INI")).contains("Aktuelle Datei=Meier.WOP\r\n"));
}

// No form is registered, so Datenpfad is held only by the settings seam and written back from
// there. Sprachen in [Grundwerte] picks the current language. The language list starts with
// Deutsch and adds entries 1 and 3, even though 2 is missing.
TEST_F(SettingsFilesTest, FormsNotBuiltLeaveTheirKeysToTheSettingsSeam)
{
    writeMain("[Version]\r\nQuorix_Version=STD\r\n[Grundwerte]\r\nDatenpfad=C:\\Auftraege\r\nSprachen=Englisch\r\n"
              "[Sprachen]\r\n1=Englisch\r\n3=Polnisch\r\n");
    read();
    EXPECT_EQ(settings::text("Datenpfad"), "C:\\Auftraege");
    EXPECT_EQ(Program().CurrentLanguage, "Englisch");
    EXPECT_EQ(MainSettings().Languages, (QStringList{"Deutsch", "Englisch", "Polnisch"}));
    WriteSettings();
    EXPECT_TRUE(mainText().contains("Datenpfad=C:\\Auftraege\r\n"));
}

// [Schriftart] sets the order grid's font; SG_Zusatz follows it and the
// settings dialog shows it.
TEST_F(SettingsFilesTest, GridFontGoesToBothGridsAndTheSettingsField)
{
    // The grids are shared program state that SetUp does not reset, so their font sizes and row
    // heights are saved here and restored at the end.
    OrderGrid& quorix = Order().SG_Quorix;
    OrderGrid& zusatz = Order().SG_Zusatz;
    const int oldSize = quorix.FontSize(), oldHeight = quorix.DefaultRowHeight();
    const int oldZusatzSize = zusatz.FontSize(), oldZusatzHeight = zusatz.DefaultRowHeight();
    QWidget window;
    auto* quorixView = new TMyGrid(&quorix, &window);
    quorixView->setObjectName("SG_Quorix");
    auto* zusatzView = new TMyGrid(&zusatz, &window);
    zusatzView->setObjectName("SG_Zusatz");
    QWidget grundwerte;
    auto* field = new QLineEdit(&grundwerte);
    field->setObjectName("ED_Schriftart");
    SettingsForms().FO_Grundwerte = &grundwerte;

    writeMain("[Version]\r\nQuorix_Version=STD\r\n[Schriftart]\r\nName=Arial\r\nGröße=12\r\n");
    read();
    // 12 points are 16 pixels on the 96-dpi screen; the row 8 more.
    EXPECT_EQ(FontPixelHeight(12), 16);
    for (OrderGrid* g : {&quorix, &zusatz}) {
        EXPECT_EQ(g->FontSize(), 12);
        EXPECT_EQ(g->DefaultRowHeight(), 24);
    }
    for (TMyGrid* v : {quorixView, zusatzView}) {
        EXPECT_EQ(v->font().family(), "Arial");
        EXPECT_EQ(v->font().pointSize(), 12);
        EXPECT_EQ(v->horizontalHeader()->font().pointSize(), 12);
        // Shown in the view's font: the stored height times the layout scale.
        EXPECT_EQ(v->verticalHeader()->defaultSectionSize(), TMyGrid::ScaledUnits(24, v->LayoutScale()));
    }
    EXPECT_EQ(field->text(), "Arial 12");
    WriteSettings();
    EXPECT_TRUE(mainText().contains("[Schriftart]\r\nName=Arial\r\nGröße=12\r\n"));

    // Without [Schriftart] the grid keeps its font; the field still shows it.
    quorix.SetFontSize(9);
    quorix.SetDefaultRowHeight(20);
    writeMain("[Version]\r\nQuorix_Version=STD\r\n");
    // The name from the first reading is cleared, so the name written next must come from the
    // grid's own font.
    MainSettings().FontName.clear();
    read();
    EXPECT_EQ(zusatz.FontSize(), 9);
    EXPECT_EQ(zusatz.DefaultRowHeight(), 20);
    EXPECT_EQ(field->text(), quorixView->font().family() + " 9");
    // The font the grids show is written, never an empty name or size 0;
    // Zeilenhöhe is the grid's row height.
    WriteSettings();
    EXPECT_TRUE(mainText().contains("[Schriftart]\r\nName=" + quorixView->font().family() + "\r\nGröße=9\r\n"))
        << mainText().toStdString();
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("USER.INI")).contains("Zeilenhöhe=20\r\n"));

    // Unregisters the local form before its widget is destroyed at the end of the case, ahead of
    // TearDown.
    SettingsForms() = SettingsFormsRegistry();
    quorix.SetFontSize(oldSize);
    quorix.SetDefaultRowHeight(oldHeight);
    zusatz.SetFontSize(oldZusatzSize);
    zusatz.SetDefaultRowHeight(oldZusatzHeight);
}

// [Grundwerte] Importdatei and Importindex are the import dialog's file and
// type: the dialog starts with them, "$IMPORT" is the folder of the file last
// chosen in it, and the file chosen is what the settings file gets back.
TEST_F(SettingsFilesTest, ImportDialogStartsWithTheFileOfTheSettingsAndGivesTheChosenOneBack)
{
    // The folder of Importdatei is what "$IMPORT" resolves to, with the trailing separator kept.
    writeMain("[Version]\r\nQuorix_Version=STD\r\n[Grundwerte]\r\nImportdatei=C:\\Import\\Kunde\\liste.xls\r\n"
              "Importindex=3\r\n");
    read();
    Program().HomeDirectory = home.path();
    EXPECT_EQ(ResolvePathMacros("$IMPORT"), "C:\\Import\\Kunde\\");
    EXPECT_TRUE(dialogs->asked().isEmpty());

    // The filter, the import hooks and entry 3's reader are process-wide, so they are saved here
    // and restored after the second import.
    Frame().ImportFilter = BuildImportFilter(ImportTypeTable());
    const ImportHooks savedHooks = ImportHooksInForce();
    const ImportReader savedReader = ImportReaderOfEntry(3);
    // Takes the first '|' field of entry 3, after its first three characters, to find that type's
    // place in the filter.
    const QString type = ImportTypeTable().at(3).mid(3).section('|', 0, 0);
    QString shownFile;
    int shownIndex = 0;
    // The first dialog only records what it was started with and returns 2, so the case checks the
    // start values alone.
    ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
        shownFile = form.FullFileName;
        shownIndex = form.FilterIndex;
        return 2;
    };
    RunOrderImport();
    EXPECT_EQ(shownFile, "C:\\Import\\Kunde\\liste.xls");
    EXPECT_EQ(shownIndex, 3);

    // A file chosen and read: "$IMPORT" is its folder, and it is kept.
    ASSERT_TRUE(home.writeFile("neu/Teile.txt", "x"));
    int filterIndex = 0;
    // The filter alternates description and pattern, so the description at parts[i] is dialog
    // index i/2 + 1; for example, a match at parts[4] gives index 3.
    const QStringList parts = Frame().ImportFilter.split('|');
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (parts.at(i) == type)
            filterIndex = i / 2 + 1;
    ASSERT_GT(filterIndex, 0);
    ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
        form.FullFileName = home.file("neu/Teile.txt");
        form.FilterIndex = filterIndex;
        return 1;
    };
    // This reader writes one cell and moves the row cursor, so the import leaves "Teil" in row 1
    // of the order grid.
    ImportReaderOfEntry(3) = [](const QString&) {
        SetImportCell(ColKennung, "Teil");
        ++ImportState().ImportRowCursor;
    };
    RunOrderImport();
    ImportHooksInForce() = savedHooks;
    ImportReaderOfEntry(3) = savedReader;
    EXPECT_EQ(Order().SG_Quorix.Cell(ColKennung, 1), "Teil");
    // After a successful import, "$IMPORT" follows the folder of the chosen file.
    EXPECT_EQ(ResolvePathMacros("$IMPORT"), home.file("neu") + "/");
    WriteSettings();
    EXPECT_TRUE(mainText().contains("Importdatei=" + home.file("neu/Teile.txt") + "\r\n")) << mainText().toStdString();
    EXPECT_TRUE(mainText().contains(QString("Importindex=%1\r\n").arg(filterIndex)));
    // Clears the shared filter and import dialog state for later cases.
    Frame().ImportFilter.clear();
    import_dialog() = TExportDialogState();
}
