/*
 * Tests of the order commands: starting a new order with or without the customer dialog, inserting
 * order and assembly files into the grids, the open command and the due-date text. The order
 * model, the hook sets, the open file, the last customer choice and the naming rule are
 * program-wide objects reached through functions returning references, so the fixture resets them
 * before and after each case. Each case runs against a temporary program home whose scripted
 * dialogs record every request in asked() and answer from queued texts or buttons. The assembly
 * cases replace AssemblyInsertExec to script the assembly form's answer and put the previous
 * function back afterwards.
 */
#include "app/OrderCommands.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "export/Services.h"
#include "masterdata/Services.h"
#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"
#include "tests/masterdata/AssemblyFixture.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Resets the shared order state in both SetUp and TearDown, so no case sees rows, hooks or a
// customer choice left behind by another.
class OrderCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Default-constructed hook sets drop any lambdas a case installed; the master-data calls
        // are installed after these resets, so the resets do not wipe them.
        OrderHooks() = OrderFileHooks();
        CommandHooks() = OrderCommandHooks();
        InstallOrderFileMasterDataCalls();
        // The file is closed before the model is reset, so no open order file carries into the
        // case.
        CloseOrderFile();
        Order().Reset();
        LastCustomerChoice().clear();
        OrderNameFromCustomer() = false;
        // Registry values such as the last file name go into the temporary home while the case
        // runs.
        platform::setRegistryFolder(home.file("registry"));
    }
    void TearDown() override
    {
        // An empty folder ends the redirection that SetUp made.
        platform::setRegistryFolder(QString());
        CloseOrderFile();
        // Hooks, the customer choice and the naming rule a case set stay with it.
        OrderHooks() = OrderFileHooks();
        CommandHooks() = OrderCommandHooks();
        LastCustomerChoice().clear();
        OrderNameFromCustomer() = false;
        Order().Reset();
    }
    // The shared fixture order; read, it fills 5 part-grid rows, 3 extra-item rows and the note
    // "Lieferung Freitag", which later cases rely on.
    QString fixture() const { return testsupport::dataPath("orderfile/Kueche.WOP"); }

    testsupport::ProgramHome home;
    // Every dialog the commands open is recorded here; a case clears the record before counting.
    platform::ScriptedDialogs* dialogs = home.dialogs.seam;
};

} // namespace

// false skips the customer dialog: the header, grids, oversize rows and export file names are
// emptied, while the notes stay.
TEST_F(OrderCommandsTest, NewOrderEmptiesTheOrderButKeepsTheNotes)
{
    OrderFileRead(fixture());
    // Set beforehand so the check below can show that NewOrder empties the list of created export
    // files.
    CreatedCpoutFiles() = "CPOUT.001";
    ASSERT_TRUE(NewOrder(false));
    OrderModel& o = Order();
    EXPECT_EQ(o.CurrentOrderFile, "");
    // An emptied grid still has one row, so 1 means no data rows.
    EXPECT_EQ(o.SG_Quorix.RowCount(), 1);
    EXPECT_EQ(o.SG_Zusatz.RowCount(), 1);
    EXPECT_TRUE(o.OptimisationResult.isEmpty());
    EXPECT_FALSE(o.OrderFileOpen);
    EXPECT_FALSE(o.Header.checked("Verbucht"));
    EXPECT_FALSE(o.Header.checked("ExportStatus"));
    EXPECT_EQ(o.Header.text("Kante1"), "");
    EXPECT_EQ(o.Header.text("Betreff"), "");
    EXPECT_EQ(o.Header.text("auftragstext"), "");
    EXPECT_EQ(o.Header.index("KalkAuswahl"), 0);
    EXPECT_TRUE(CurrentOversizeRows().isEmpty());
    EXPECT_EQ(CreatedCpoutFiles(), "");
    EXPECT_EQ(o.Notiz1.Cell(1, 1), "Lieferung Freitag");
    EXPECT_FALSE(o.OrderModified);
}

TEST_F(OrderCommandsTest, NewOrderForACustomer)
{
    // The scripted dialog answers Ok with customer key K1, a date, a time and the due-date text
    // checked below.
    CommandHooks().ShowCustomerDialog = [] {
        return CustomerDialogResult{CustomerDialogResult::Ok, "K1", "18.12.2026", "14:00", "Fr 18.12.2026 14:00"};
    };
    // The customer table: K1 is "Meier/Söhne" with the second calculation scheme.
    Program().HomeDirectory = home.path();
    // Fields are '|'-separated in the ANSI code page: the name in field 1, key K1 in field 5 and
    // scheme 2 in field 11.
    ASSERT_TRUE(home.writeFile("Kunden.DAT", codepage::toAnsi("Meier/Söhne||||K1||||||2|\r\n")));
    CreateTables();
    ASSERT_TRUE(Kunden->Open());
    // The guard frees the tables even when an ASSERT below leaves the case early.
    struct Free {
        ~Free() { FreeTables(); }
    } free;
    ASSERT_TRUE(NewOrder(true));
    // The '/' of "Meier/Söhne" becomes '_', so the customer name yields a bare file name.
    EXPECT_EQ(Order().CurrentOrderFile, "Meier_Söhne"); // never a path into another folder
    EXPECT_EQ(Order().Header.text("Kunde"), "K1");
    // Scheme 2 from the customer row becomes the zero-based index 1.
    EXPECT_EQ(Order().Header.index("KalkAuswahl"), 1);
    EXPECT_EQ(DueDateText(), "Fr 18.12.2026 14:00");
    // Its first save writes the bare name into the order folder.
    Order().MarkOrderModified(false);
    ASSERT_TRUE(Speichern1Click());
    EXPECT_TRUE(QFileInfo::exists(home.file("Meier_Söhne")));
    // A second new order for the same customer does not overwrite it unasked:
    // the save dialog comes (here cancelled, so nothing is written).
    ASSERT_TRUE(NewOrder(true));
    Order().MarkOrderModified(false);
    // Earlier requests are cleared so that only the dialog of this save is counted.
    dialogs->clearAsked();
    // The save still returns true with the dialog cancelled; the checks below show that the dialog
    // offered the customer's name.
    EXPECT_TRUE(Speichern1Click());
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked().first().kind, platform::DialogRequest::Kind::SaveFile);
    EXPECT_EQ(dialogs->asked().first().fileName, "Meier_Söhne");
}

// "Neuer Kunde": the order is for the customer entered, under the key the
// customer entry gave it; when the entry kept no customer, for none (never
// for a name no customer has).
TEST_F(OrderCommandsTest, NewOrderForANewCustomerTakesTheKeyOfTheEntry)
{
    CommandHooks().ShowCustomerDialog = [] {
        return CustomerDialogResult{CustomerDialogResult::NewCustomer, "Walter", "18.12.2026", "14:00", "Fr 18.12.2026 14:00"};
    };
    Program().HomeDirectory = home.path();
    ASSERT_TRUE(home.writeFile("Kunden.DAT", codepage::toAnsi("Meier||||K1||||||0|\r\n")));
    CreateTables();
    ASSERT_TRUE(Kunden->Open());
    struct Free {
        ~Free() { FreeTables(); }
    } free;
    QString typed;
    bool keep = true;
    // Stands in for the new-customer entry: it records what NewOrder put into the Kunde field,
    // appends a customer with key WALTER-2 only while keep is true, and then sets the field to
    // that key either way.
    CommandHooks().NeuerKundeClick = [&typed, &keep] {
        typed = Order().Header.text("Kunde");
        if (keep) {
            Kunden->Append();
            Kunden->SetField(1, "Walter");
            Kunden->SetField(5, "WALTER-2");
            Kunden->Post();
        }
        Order().Header.set("Kunde", "WALTER-2");
    };
    ASSERT_TRUE(NewOrder(true));
    EXPECT_EQ(typed, "Walter");
    EXPECT_EQ(Order().Header.text("Kunde"), "WALTER-2");
    EXPECT_EQ(LastCustomerChoice(), "WALTER-2");
    // Unlike the Ok answer, a new customer gives the order no file name here.
    EXPECT_EQ(Order().CurrentOrderFile, "");

    // Second round: no row is posted, so "Wagner" names no customer and the order ends up with an
    // empty customer and no remembered choice.
    keep = false;
    CommandHooks().ShowCustomerDialog = [] {
        return CustomerDialogResult{CustomerDialogResult::NewCustomer, "Wagner", "18.12.2026", "14:00", "Fr 18.12.2026 14:00"};
    };
    CommandHooks().NeuerKundeClick = [] { Order().Header.set("Kunde", "Wagner"); };
    ASSERT_TRUE(NewOrder(true));
    EXPECT_EQ(Order().Header.text("Kunde"), "");
    EXPECT_EQ(LastCustomerChoice(), "");
}

// Abort keeps the five loaded rows but closes the file, sets the scheme back to 0 (the fixture
// holds 1) and still takes the dialog's due date.
TEST_F(OrderCommandsTest, AbortedCustomerDialogKeepsTheRows)
{
    OrderFileRead(fixture());
    CommandHooks().ShowCustomerDialog = [] {
        return CustomerDialogResult{CustomerDialogResult::Abort, "K9", "01.01.2027", "08:00", "Fr 01.01.2027 08:00"};
    };
    EXPECT_TRUE(NewOrder(true));
    EXPECT_EQ(Order().SG_Quorix.RowCount(), 5);
    EXPECT_FALSE(Order().OrderFileOpen);
    EXPECT_EQ(Order().Header.index("KalkAuswahl"), 0);
    EXPECT_EQ(DueDateText(), "Fr 01.01.2027 08:00");
}

TEST_F(OrderCommandsTest, InsertionMultipliesQuantitiesAndPrefixesIdentifiers)
{
    Order().SG_Quorix.SetRowCount(2);
    Order().SG_Quorix.SetCell(ColKennung, 1, "vorher");
    // Row 1 is current, so the file's rows go in above it and "vorher" moves down.
    Order().SG_Quorix.SetCurrent(1, 1);
    ASSERT_TRUE(InsertOrderFileRows(fixture(), 3));
    const OrderGrid& q = Order().SG_Quorix;
    // The two existing rows plus the file's four part rows give 6; quantities are multiplied by 3,
    // so the file's 2 becomes 6 and its 3 becomes 9.
    ASSERT_EQ(q.RowCount(), 6);
    // Each identifier gets the file's base name and a blank in front; an empty identifier becomes
    // just "Kueche ".
    EXPECT_EQ(q.Cell(ColKennung, 1), "Kueche Seite links");
    EXPECT_EQ(q.Cell(ColMenge, 1), "6");
    EXPECT_EQ(q.Cell(ColMenge, 2), "9");
    EXPECT_EQ(q.Cell(ColKennung, 4), "Kueche ");
    EXPECT_EQ(q.Cell(ColKennung, 5), "vorher");
    const OrderGrid& z = Order().SG_Zusatz;
    ASSERT_EQ(z.RowCount(), 3);
    // Extra-item quantities are multiplied too (4 × 3 = 12), while the hand price 12,50 keeps its
    // value and its colour.
    EXPECT_EQ(z.Cell(2, 1), "12");
    EXPECT_EQ(z.Cell(4, 1), "12,50");
    EXPECT_EQ(z.CellColour(4, 1), HandPriceColour());
    EXPECT_TRUE(Order().OrderModified);

    // With this setting the base-name prefix is left off; factor 1.5 gives German decimals, so 3 ×
    // 1.5 is written "4,5".
    settings::set("AuftragEinfuegenOhneDateiiname", true);
    Order().SG_Quorix.SetCurrent(1, 1);
    ASSERT_TRUE(InsertOrderFileRows(fixture(), 1.5));
    EXPECT_EQ(Order().SG_Quorix.Cell(ColKennung, 1), "Seite links");
    EXPECT_EQ(Order().SG_Quorix.Cell(ColMenge, 1), "3");
    EXPECT_EQ(Order().SG_Quorix.Cell(ColMenge, 2), "4,5");
}

TEST_F(OrderCommandsTest, InsertingAFileThatCannotBeOpened)
{
    // A missing file returns false, names the system's reason in a single message and leaves the
    // grid at its one row.
    EXPECT_FALSE(InsertOrderFileRows(home.file("fehlt.WOP"), 1));
    ASSERT_EQ(dialogs->asked().size(), 1);
    // The message says why.
    EXPECT_EQ(dialogs->asked().first().text,
              home.file("fehlt.WOP") + " kann nicht geöffnet werden!\r\nDatei oder Verzeichnis nicht gefunden");
    EXPECT_EQ(Order().SG_Quorix.RowCount(), 1);
}

// The stored import path uses backslashes and another case than the folder on disk, yet the dialog
// must open in the real folder.
TEST_F(OrderCommandsTest, OpenCommandReadsTheChosenFile)
{
    // The import folder as stored ("\\", other case): the dialog opens in the
    // folder on disk with the mask as its name.
    ASSERT_TRUE(QDir(home.path()).mkpath("IMPORT/Neu"));
    QString stored = home.file("import/neu");
    stored.replace('/', '\\');
    // With Datenpfad "$IMPORT" the open dialog starts in the import folder, as r.folder below
    // shows.
    settings::set("Datenpfad", "$IMPORT");
    settings::set("Importpfad", stored);
    // The queued text is the file the open dialog returns.
    dialogs->queueText(fixture());
    OpenOrderCommand();
    ASSERT_EQ(dialogs->asked().size(), 1);
    const platform::DialogRequest& r = dialogs->asked().first();
    EXPECT_EQ(r.kind, platform::DialogRequest::Kind::OpenFile);
    EXPECT_EQ(r.caption, "Öffnen");
    EXPECT_EQ(r.filter, "WOP Auftrag|*.WOP|WOG Baugruppe|*.WOG|Alle Dateien|*.*");
    EXPECT_EQ(r.folder, home.file("IMPORT/Neu"));
    EXPECT_EQ(r.fileName, "*.WOP");
    EXPECT_EQ(Order().SG_Quorix.RowCount(), 5);
    // The chosen file's name is written to the redirected registry.
    EXPECT_EQ(ReadLastFileName(), fixture());
}

TEST_F(OrderCommandsTest, DueDateFormat)
{
    // The weekday is abbreviated and hours and minutes are zero-padded: 14:05 stays "14:05".
    EXPECT_EQ(DueDateFormat(QDateTime(QDate(2026, 12, 18), QTime(14, 5))), "Fr 18.12.2026 14:05");
    // The date picker's roll-up handler writes the picked date into the due-date text in the same
    // format.
    TerminEingabeDateTimeRollUp(QDateTime(QDate(2026, 12, 20), QTime(9, 0)));
    EXPECT_EQ(DueDateText(), "So 20.12.2026 09:00");
}

TEST_F(AssemblyInsertTest, AssemblyFileInsertedWithItsParameters)
{
    home.writeFile("Regal.WOG", "Kunde\r\nBetreff\r\n|\r\n"
                                "Boden|2|Regal <F01>|SPAN19|BREITE-2*19|300|\r\n"
                                "Weg|1||SPAN19|0|300|\r\n"
                                "Rueckwand|1||HDF|BREITE|M02*2|\r\n");
    settings::set("AuftragEinfuegenOhneDateiiname", true);
    auto old = AssemblyInsertExec();
    // The scripted form sets quantity 2 and identifier R1 and returns 1, which the insert takes as
    // accepted; further down, 3 makes it insert nothing.
    AssemblyInsertExec() = [](TFO_Baugruppe& f) {
        f.Menge->setValue(2);
        f.Kennung->setText("R1");
        return 1;
    };
    Order().SG_Quorix.SetCurrent(1, 1);
    EXPECT_TRUE(InsertOrderFileRows(home.file("Regal.WOG"), 1));
    AssemblyInsertExec() = old;
    const OrderGrid& q = Order().SG_Quorix;
    // The file's quantity 2 times the form's 2 gives 4; with BREITE at 600 (row 2 shows it),
    // BREITE-2*19 gives 562.
    EXPECT_EQ(orderRow(1), QStringList({"R1", "4", "Regal Eiche", "SPAN19", "562", "300"}));
    // The "Weg" row, whose length is 0, is left out, so Rueckwand follows directly.
    EXPECT_EQ(orderRow(2), QStringList({"R1", "2", "", "HDF", "600", "180"}));
    EXPECT_EQ(q.RowCount(), 4);
    // Abort inserts nothing.
    AssemblyInsertExec() = [](TFO_Baugruppe&) { return 3; };
    EXPECT_FALSE(InsertOrderFileRows(home.file("Regal.WOG"), 1));
    AssemblyInsertExec() = old;
    EXPECT_EQ(q.RowCount(), 4);
}

// A file that gives no row changes nothing and says so by name: without
// its "|" line no line can be told to be a part; a file without parts; an
// assembly whose every row was left out names each row as not inserted.
// "Daten in neuem Auftrag speichern" empties the order only for rows that
// came in.
TEST_F(AssemblyInsertTest, AFileThatGivesNoRowChangesNothingAndSaysSo)
{
    home.writeFile("OhneStrich.WOG", "Kunde\r\nBetreff\r\nBoden|2||SPAN19|500|300|\r\n");
    home.writeFile("OhneStrich.WOP", "Kunde\r\nBetreff\r\nBoden|2||SPAN19|500|300|\r\n\"---\"\r\n");
    home.writeFile("Leer.WOP", "Kunde\r\nBetreff\r\n|\r\n\"---\"\r\nGriff|4|\r\n");
    home.writeFile("Keine.WOP", "Kunde\r\n|\r\n\"---\"\r\n\"---\"\r\n-\r\n");
    home.writeFile("Null.WOG", "|\r\nBoden|1||SPAN19|M01-600|300|\r\nDeckel|0||SPAN19|500|300|\r\n");
    OrderGrid& q = Order().SG_Quorix;
    q.SetRowCount(2);
    q.SetCell(ColKennung, 1, "vorher");
    q.SetCurrent(1, 1);
    // Cleared so that each case can show a refused file leaves the modified flag untouched.
    Order().OrderModified = false;
    const auto old = AssemblyInsertExec();
    AssemblyInsertExec() = [](TFO_Baugruppe&) { return 1; };
    const struct {
        const char* file;
        QStringList told;
    } cases[] = {
        {"OhneStrich.WOG",
         {"Die Datei " + home.file("OhneStrich.WOG") +
          " enthält keine Zeile \"|\", nach der die Teile stehen. Es wurde nichts eingefügt."}},
        {"OhneStrich.WOP",
         {"Die Datei " + home.file("OhneStrich.WOP") +
          " enthält keine Zeile \"|\", nach der die Teile stehen. Es wurde nichts eingefügt."}},
        {"Keine.WOP", {"Die Datei " + home.file("Keine.WOP") + " enthält keine Teile. Es wurde nichts eingefügt."}},
        {"Null.WOG",
         {"Import aus \"Null.WOG\":\n"
          "Datei-Zeile 2 (Boden): Länge \"M01-600\" ergibt 0; die Zeile wird nicht eingefügt.\n"
          "Datei-Zeile 3 (Deckel): Menge \"0\" ergibt 0; die Zeile wird nicht eingefügt."}},
    };
    for (const auto& c : cases) {
        // Each file is tried both ways; with replace=true the order would be emptied first, but
        // only when a row comes in, so neither way may change anything here.
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (replace ? " replacing" : ""));
            dialogs->clearAsked();
            EXPECT_FALSE(InsertOrderFileRows(home.file(c.file), 1, replace));
            EXPECT_EQ(dialogs->askedTexts(), c.told);
            EXPECT_EQ(q.RowCount(), 2);
            EXPECT_EQ(q.Cell(ColKennung, 1), "vorher");
            EXPECT_FALSE(Order().OrderModified);
        }
    }
    // Extra items alone are rows that came in.
    dialogs->clearAsked();
    // A single extra item is enough for replace to empty the part rows, so row 1 loses "vorher".
    EXPECT_TRUE(InsertOrderFileRows(home.file("Leer.WOP"), 1, true));
    AssemblyInsertExec() = old;
    EXPECT_TRUE(dialogs->asked().isEmpty());
    EXPECT_EQ(q.Cell(ColKennung, 1), "");
    EXPECT_EQ(Order().SG_Zusatz.Cell(1, 1), "Griff");
    EXPECT_TRUE(Order().OrderModified);
}

// A file is read as it means: "|" with blanks after it is the "|" line; a
// first line "|" in a file whose sections follow is its customer line,
// never the start of the parts (the subject is no part); a text line
// written as " |" stays text; an empty line or another "|" among the rows
// inserts no empty row, among the extra items no empty item.
TEST_F(AssemblyInsertTest, BarsInOddPlacesAreReadAsTheFileMeansThem)
{
    home.writeFile("Leerzeichen.WOG", "Kunde\r\nBetreff\r\n\xA5\r\n\xA5\r\n\xA5\r\nText\r\n| \r\nBoden|2||SPAN19|500|300|\r\n");
    home.writeFile("Leerzeilen.WOP", "Kunde\r\nBetreff\r\n\xA5\r\n\xA5\r\n\xA5\r\n\r\n|\r\n\r\n|\r\n"
                                     "Boden|2||SPAN19|500|300|\r\n  |  |\r\n\"---\"\r\n\r\nGriff|4|\r\n|\r\n\"---\"\r\n");
    home.writeFile("Kundenstrich.WOP", "|\r\nBetreff\r\n\xA5\r\n\xA5\r\n\xA5\r\n\r\n|\r\nBoden|2||SPAN19|500|300|\r\n");
    home.writeFile("Textstrich.WOP", "Kunde\r\nBetreff\r\n\xA5\r\n\xA5\r\n\xA5\r\n |\r\n|\r\nBoden|2||SPAN19|500|300|\r\n");
    settings::set("AuftragEinfuegenOhneDateiiname", true);
    const auto old = AssemblyInsertExec();
    AssemblyInsertExec() = [](TFO_Baugruppe&) { return 1; };
    const struct {
        const char* file;
        int extraItems;
    } cases[] = {{"Leerzeichen.WOG", 0}, {"Leerzeilen.WOP", 1}, {"Kundenstrich.WOP", 0}, {"Textstrich.WOP", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Order().Reset();
        Order().SG_Quorix.SetRowCount(2);
        Order().SG_Zusatz.SetRowCount(2);
        Order().SG_Quorix.SetCurrent(1, 1);
        dialogs->clearAsked();
        EXPECT_TRUE(InsertOrderFileRows(home.file(c.file), 1));
        EXPECT_TRUE(dialogs->asked().isEmpty()) << dialogs->askedTexts().join("\n").toStdString();
        const OrderGrid& q = Order().SG_Quorix;
        // The one part row plus the two empty rows set above gives 3.
        ASSERT_EQ(q.RowCount(), 3);
        EXPECT_EQ(orderRow(1), QStringList({"Boden", "2", "", "SPAN19", "500", "300"}));
        // Row 2 is one of the two rows that were already there, not an empty row from the file.
        EXPECT_EQ(orderRow(2), QStringList({"", "", "", "", "", ""}));
        EXPECT_EQ(Order().SG_Zusatz.RowCount(), c.extraItems + 2);
        if (c.extraItems > 0) {
            EXPECT_EQ(Order().SG_Zusatz.Cell(1, 1), "Griff");
        }
    }
    AssemblyInsertExec() = old;
}

TEST_F(AssemblyInsertTest, DimensionLabelsAndAnotherFileChosenInTheDialog)
{
    TFO_Baugruppe& f = FO_Baugruppe();
    EXPECT_TRUE(f.RealEdits[2]->isHidden());
    dialogs->queueText("Tiefe");
    // Label 22 asks for a name; a non-empty answer is stored in the main settings, becomes the
    // label's text and shows the edit, while an empty answer hides the edit again.
    f.Label21Click(22);
    EXPECT_EQ(MainSettings().AssemblyLabels.at(1), "Tiefe");
    EXPECT_FALSE(f.RealEdits[2]->isHidden());
    EXPECT_EQ(f.Labels[22]->text(), "Tiefe");
    dialogs->queueText("");
    f.Label21Click(22);
    EXPECT_TRUE(f.RealEdits[2]->isHidden());

    // The button of ED_baugruppe: the dialog closes with Retry and the chosen file is read.
    home.writeFile("A.WOG", "|\r\nA|1||SPAN19|100|100|\r\n");
    home.writeFile("B.WOG", "|\r\nB|1||SPAN19|200|BREITE|\r\n");
    int shown = 0;
    const auto old = AssemblyInsertExec();
    // On the first showing the file button is clicked with B.WOG queued, and the form's result
    // makes the insert show the form again for B.WOG; the second showing accepts.
    AssemblyInsertExec() = [this, &shown](TFO_Baugruppe& form) {
        if (shown++ == 0) {
            dialogs->queueText(home.file("B.WOG"));
            form.findChild<QToolButton*>("ED_baugruppeButton")->click();
            return form.result();
        }
        return 1;
    };
    Order().SG_Quorix.SetCurrent(1, 1);
    EXPECT_TRUE(InsertOrderFileRows(home.file("A.WOG"), 1));
    AssemblyInsertExec() = old;
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(FO_Baugruppe().ED_baugruppe->text(), "B.WOG");
    // From the fourth column on come material, length and width; B.WOG's width BREITE became 600.
    EXPECT_EQ(orderRow(1).mid(3), QStringList({"SPAN19", "200", "600"}));
}
